// Contour extraction.
#include "draw_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace drawtest;

namespace {

using Vertices = std::vector<std::pair<LONG, LONG>>;

struct ListDeleter
{
    // Frees the whole chain through the head, which is the only pointer the list keeps.
    void operator()(PYXCONTOUR *l) const { PyxDeleteContourList(l); }
};
using List = std::unique_ptr<PYXCONTOUR, ListDeleter>;

Image mask(LONG cx, LONG cy)
{
    // An 8-bit gray mask. Its data is cleared across datasize, padding included, so only pixels
    // set later count.
    auto img = make_image(cx, cy, 8, 2);
    std::memset(row(img, 0), 0, static_cast<std::size_t>(rec(img)->datasize));
    return img;
}

void fill_rect(const Image &img, LONG x0, LONG y0, LONG x1, LONG y1, BYTE v = 255)
{
    for (LONG y = y0; y <= y1; ++y)
        for (LONG x = x0; x <= x1; ++x) row(img, y)[x] = v;
}

List extract(const Image &img, LONG maxCount = 0, LONG *rc = nullptr)
{
    // A non-null start value makes an empty result visible only if null is written.
    PYXCONTOUR *l = reinterpret_cast<PYXCONTOUR *>(8);
    const LONG r = PyxExtractContours(img.get(), &l, maxCount);
    // With rc given, the caller judges the code; without it, success is required.
    if (rc)
        *rc = r;
    else
        EXPECT_EQ(r, 0);
    return List(l);
}

std::vector<Vertices> contours(const List &l)
{
    std::vector<Vertices> out;
    // Walks the contours through next, and each contour's points likewise. Every point must have
    // code 0, each contour's points must match its list length, and reserved must be 0.
    for (const PYXCONTOUR *c = l.get(); c; c = c->next) {
        Vertices v;
        for (const PYXCONTOURPT *p = c->first; p; p = p->next) {
            EXPECT_EQ(p->code, 0u);
            v.emplace_back(p->x, p->y);
        }
        EXPECT_EQ(static_cast<LONG>(v.size()), c->points);
        EXPECT_EQ(c->reserved, 0u);
        // Only the head carries count, the number of contours in the list. Every later node holds
        // 0.
        if (c != l.get()) {
            EXPECT_EQ(c->count, 0);
        }
        out.push_back(v);
    }
    if (l) {
        EXPECT_EQ(l->count, static_cast<LONG>(out.size()));
    }
    return out;
}

TEST(Contours, EmptyAndTooShort)
{
    auto img = mask(30, 30);
    EXPECT_EQ(extract(img), nullptr);
    // The single pixel and the 5 × 5 square are both dropped, so the list stays null.
    row(img, 3)[3] = 1;             // one pixel: no step
    fill_rect(img, 10, 10, 14, 14); // 5 x 5: 16 steps
    EXPECT_EQ(extract(img), nullptr);
    // Deleting a null list returns 0.
    EXPECT_EQ(PyxDeleteContourList(nullptr), 0);
}

TEST(Contours, SquareAndTriangle)
{
    auto sq = mask(30, 30);
    fill_rect(sq, 10, 10, 19, 19);
    auto l = extract(sq);
    // Only corners are kept, and each contour starts and ends on its bottom-left vertex. Straight
    // runs collapse to their endpoints.
    EXPECT_EQ(contours(l),
              (std::vector<Vertices>{{{10, 19}, {10, 10}, {19, 10}, {19, 19}, {10, 19}}}));

    auto tri = mask(30, 30);
    // Row y fills columns 5..y, a right triangle whose hypotenuse from (5,5) to (24,24) comes out
    // as a single edge.
    for (LONG y = 5; y <= 24; ++y) fill_rect(tri, 5, y, 5 + (y - 5), y);
    auto t = extract(tri);
    EXPECT_EQ(contours(t), (std::vector<Vertices>{{{5, 24}, {5, 5}, {24, 24}, {5, 24}}}));
}

TEST(Contours, HoleGivesTheInnerRing)
{
    auto img = mask(30, 30);
    fill_rect(img, 5, 5, 24, 24);
    // The hole covers 12..17 in both directions, leaving a six-pixel ring of object on each side.
    fill_rect(img, 12, 12, 17, 17, 0);
    auto l = extract(img);
    const auto c = contours(l);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], (Vertices{{5, 24}, {5, 5}, {24, 5}, {24, 24}, {5, 24}}));
    ASSERT_EQ(c[1].size(), 9u);
    // The inner ring runs through object pixels around the hole. It starts and ends at (18,17),
    // just right of the hole's lower-right corner.
    EXPECT_EQ(c[1].front(), (std::pair<LONG, LONG>{18, 17}));
    EXPECT_EQ(c[1].back(), (std::pair<LONG, LONG>{18, 17}));
}

TEST(Contours, MaxCountKeepsTheLowestObject)
{
    auto img = mask(40, 40);
    fill_rect(img, 2, 2, 12, 30);  // reaches row 30
    fill_rect(img, 20, 2, 30, 35); // reaches row 35: scanned first
    // With maxCount 1 only the first contour found is kept, and its vertices start at the right
    // rectangle's bottom-left (20,35). maxCount 0 keeps every contour.
    auto one = extract(img, 1);
    const auto c = contours(one);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].front(), (std::pair<LONG, LONG>{20, 35}));
    EXPECT_EQ(contours(extract(img, 0)).size(), 2u);
}

// Redrawing every polygon edge with the line walk gives back exactly the
// pixels of the traced boundary: the outer boundary pixels of the object.
TEST(Contours, EdgesRedrawTheBoundary)
{
    auto img = mask(40, 40);
    for (LONG y = 4; y < 36; ++y)
        for (LONG x = 4; x < 36; ++x) {
            const LONG dx = x - 20, dy = y - 20;
            // The ellipse dx² + 2dy² < 240 is filled with 200. Any nonzero byte counts as object.
            if (dx * dx + 2 * dy * dy < 240) row(img, y)[x] = 200;
        }
    auto l = extract(img);
    const auto c = contours(l);
    ASSERT_EQ(c.size(), 1u);
    auto drawn = mask(40, 40);
    auto b = make_brush(1, 1, {255});
    PyxSetBrushColor(b.get(), 255, nullptr);
    // Each consecutive vertex pair is drawn. The list repeats its first vertex at the end, so this
    // closes the polygon.
    for (std::size_t k = 0; k + 1 < c[0].size(); ++k)
        PyxDrawLine(drawn.get(), c[0][k].first, c[0][k].second, c[0][k + 1].first,
                    c[0][k + 1].second, b.get());
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 40; ++x) {
            const bool obj = row(img, y)[x] != 0;
            bool edge = false;
            // A pixel is an edge when it is object and at least one 4-neighbour is 0. The ellipse
            // lies inside rows and columns 4..35, so y ± 1 and x ± 1 stay inside the mask.
            for (int d = 0; d < 8 && obj; ++d) {
                const int ox[8] = {1, 1, 0, -1, -1, -1, 0, 1}, oy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
                if (d % 2) continue; // 4-neighbours decide the outer boundary here
                edge |= row(img, y + oy[d])[x + ox[d]] == 0;
            }
            EXPECT_EQ(row(drawn, y)[x] != 0, edge) << x << "," << y;
        }
}

TEST(Contours, RefusesRowsNarrowerThanTheWidth)
{
    auto bits = make_image(40, 40, 1, 1);
    PYXCONTOUR *untouched = nullptr;
    // 1-bit rows hold fewer bytes than the width, so the call is refused and the output keeps its
    // null.
    EXPECT_EQ(PyxExtractContours(bits.get(), &untouched, 0), PYXERR_PARAM);
    EXPECT_EQ(untouched, nullptr);
    // A 24-bit image is read byte by byte as the mask it is given as.
    auto rgb = make_image(30, 30, 24, 4);
    std::memset(row(rgb, 0), 0, static_cast<std::size_t>(rec(rgb)->datasize));
    // Bytes 10..19 of rows 10..19 are set. Read as a one-byte-per-pixel mask, this is the same 10
    // × 10 square as the 8-bit case.
    for (LONG y = 10; y <= 19; ++y) std::memset(row(rgb, y) + 10, 1, 10);
    EXPECT_EQ(contours(extract(rgb)),
              (std::vector<Vertices>{{{10, 19}, {10, 10}, {19, 10}, {19, 19}, {10, 19}}}));
}

} // namespace

namespace {

// Random blob masks: every contour's vertices and counts in one CRC.
TEST(ContourGolden, RandomMasks)
{
    std::mt19937 rng(777);
    Crc32 crc;
    for (int k = 0; k < 60; ++k) {
        const LONG cx = uniform(rng, 1, 60), cy = uniform(rng, 1, 60);
        auto img = mask(cx, cy);
        const int blobs = uniform(rng, 1, 6);
        for (int b = 0; b < blobs; ++b) {
            const LONG x0 = uniform(rng, 0, cx - 1), y0 = uniform(rng, 0, cy - 1);
            const LONG x1 = uniform(rng, x0, cx - 1), y1 = uniform(rng, y0, cy - 1);
            // Values 0..3: a 0 blob erases earlier blobs, and any other value marks object.
            const BYTE v = static_cast<BYTE>(uniform(rng, 0, 3));
            fill_rect(img, x0, y0, x1, y1, v);
        }
        for (int n = uniform(rng, 0, 40); n > 0; --n)
            row(img, uniform(rng, 0, cy - 1))[uniform(rng, 0, cx - 1)] ^= 1;
        const LONG maxCount = uniform(rng, 0, 3);
        LONG rc = 0;
        auto l = extract(img, maxCount, &rc);
        // The return code and each contour's vertex count and coordinates are folded in order. The
        // constant depends on seed 777 and on every draw.
        crc.add_long(rc);
        for (const auto &c : contours(l)) {
            crc.add_long(static_cast<LONG>(c.size()));
            for (auto [x, y] : c) {
                crc.add_long(x);
                crc.add_long(y);
            }
        }
    }
    EXPECT_EQ(crc.value(), 0xD1A7FA86u);
}

} // namespace
