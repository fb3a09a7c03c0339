// Seed fill, gradients, mask fill and polygon fill.
#include "draw_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

using namespace drawtest;

namespace {

// Progress monitor for the fills: the watch callback records each (current, total) pair it is
// handed and counts calls. It answers 1, which the cancel test treats as a request to stop, only
// on the call whose zero-based index equals cancel_at, so the default of -1 never cancels.
struct Monitor : PRGMON
{
    int calls = 0;
    int cancel_at = -1; // answer non-zero on this call
    std::vector<std::pair<ULONG, ULONG>> seen;
    // PRGMON{} value-initialises the base, so every base field except watch starts at zero.
    Monitor() : PRGMON{}
    {
        // The lambda captures nothing, so it converts to a plain function pointer. The cast back
        // to Monitor is valid only because the PRGMON handed to watch is the base of this Monitor.
        watch = [](PRGMON *m) -> LONG {
            auto *self = static_cast<Monitor *>(m);
            self->seen.emplace_back(m->current, m->total);
            // The post-increment compares the count before this call, so cancel_at = 0 cancels the
            // first call and cancel_at = 1 the second.
            return self->calls++ == self->cancel_at ? 1 : 0;
        };
    }
};

// ---------------------------------------------------------------------------
// Seed fill.

// A plain breadth-first fill by the matching rule, to compare against.
void reference_flood(const Image &img, LONG sx, LONG sy, LONG tr, LONG tg, LONG tb, LONG value,
                     RGBCOLOR c)
{
    // The seed value is read once, before anything is painted, so every candidate is compared with
    // the seed and never with its neighbour.
    const PYXIMAGE *r = rec(img);
    const LONG seed = pixel(img, sx, sy);
    auto matches = [&](LONG v) {
        // For 24-bit pixels each byte has its own tolerance: tr for bits 16-23, tg for bits 8-15
        // and tb for the low byte. Example: seed 0x646464 and pixel 0x666464 differ by 2 in bits
        // 16-23, so they match only if tr >= 2.
        if (r->bitsperpixel == 24) {
            return std::abs(((v >> 16) & 255) - ((seed >> 16) & 255)) <= tr &&
                   std::abs(((v >> 8) & 255) - ((seed >> 8) & 255)) <= tg &&
                   std::abs((v & 255) - (seed & 255)) <= tb;
        }
        // 8-bit images of type 2 use tr alone as the tolerance, and every other format needs an
        // exact match, so tg and tb are ignored there.
        if (r->bitsperpixel == 8 && r->imagetype == 2) return std::abs(v - seed) <= tr;
        return v == seed;
    };
    // One flag per pixel, cx * cy in all. A pixel is flagged when it is queued rather than when it
    // is taken off the queue, so no pixel enters the queue twice.
    std::vector<char> seen(static_cast<std::size_t>(r->cx * r->cy));
    std::deque<std::pair<LONG, LONG>> todo{{sx, sy}};
    std::vector<std::pair<LONG, LONG>> region;
    seen[static_cast<std::size_t>(sy * r->cx + sx)] = 1;
    while (!todo.empty()) {
        auto [x, y] = todo.front();
        todo.pop_front();
        region.emplace_back(x, y);
        // Only the four edge neighbours are tried, so pixels that touch the region only at a
        // corner never join; the checkerboard test relies on this.
        const LONG nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (auto &n : nb) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= r->cx || n[1] >= r->cy) continue;
            char &s = seen[static_cast<std::size_t>(n[1] * r->cx + n[0])];
            if (s || !matches(pixel(img, n[0], n[1]))) continue;
            s = 1;
            todo.emplace_back(n[0], n[1]);
        }
    }
    // Painting waits until the search is done and uses the same PyxSetImagePixel call with both
    // value and colour, so each format stores whichever of the two it uses, just as the fill under
    // test would.
    for (auto [x, y] : region) PyxSetImagePixel(img.get(), x, y, value, &c);
}

// Duplicates the image through PyxCopyImage and wraps the new handle in an Image, so the reference
// fill can work on its own copy.
Image copy_of(const Image &img)
{
    HIMAGE h = nullptr;
    PyxCopyImage(img.get(), &h);
    return Image(h);
}

bool same_pixels(const Image &a, const Image &b)
{
    // Only a's datasize is used, starting at row 0, so the result means something only for two
    // images of the same size and format, as copy_of produces.
    return std::memcmp(row(a, 0), row(b, 0), static_cast<std::size_t>(rec(a)->datasize)) == 0;
}

TEST(FloodFill, CheckerboardPaintsOnlyTheSeed)
{
    // Each cell holds (x + y) & 1, so (4, 4) holds 0 and all four of its edge neighbours hold 1.
    // With zero tolerance the fill can paint nothing but the seed itself.
    for (const Format f : kFormats) {
        auto img = make_image(9, 9, f.bpp, f.type);
        const RGBCOLOR white{255, 255, 255}, black{0, 0, 0};
        for (LONG y = 0; y < 9; ++y)
            for (LONG x = 0; x < 9; ++x)
                PyxSetImagePixel(img.get(), x, y, (x + y) & 1, ((x + y) & 1) ? &white : &black);
        // (4, 4) is 0 like its diagonal neighbours; none of them joins.
        EXPECT_EQ(PyxFloodFill(nullptr, img.get(), 4, 4, 0, 0, 0, 1, &white), 0);
        int changed = 0;
        for (LONG y = 0; y < 9; ++y)
            for (LONG x = 0; x < 9; ++x)
                changed += pixel(img, x, y) != (((x + y) & 1) ? (f.bpp == 24 ? 0xFFFFFF : 1) : 0);
        EXPECT_EQ(changed, 1) << f.bpp;
        EXPECT_NE(pixel(img, 4, 4), 0);
    }
}

TEST(FloodFill, GrayToleranceFollowsTheSeedNotTheNeighbours)
{
    // Every row holds 0..255 from left to right. The seed at (100, 1) with tolerance 10 accepts
    // 90..110. A rule based on neighbours would spread along the whole row, because adjacent
    // pixels differ by only 1.
    auto img = make_image(256, 3, 8, 2);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 256; ++x) row(img, y)[x] = static_cast<BYTE>(x);
    row(img, 1)[95] = 0; // a hole in the middle row that the fill goes round
    EXPECT_EQ(PyxFloodFill(nullptr, img.get(), 100, 1, 10, 0, 0, 255, nullptr), 0);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 256; ++x) {
            const bool in = x >= 90 && x <= 110 && !(y == 1 && x == 95);
            const BYTE before = (y == 1 && x == 95) ? 0 : static_cast<BYTE>(x);
            // Rows 0 and 2 carry the fill around the hole at (95, 1), which stays 0 because 0 is
            // more than 10 below the seed value of 100.
            EXPECT_EQ(row(img, y)[x], in ? 255 : before) << x << "," << y;
        }
}

TEST(FloodFill, SameValueEndsAndRgbUsesEachTolerance)
{
    auto img = make_image(4, 1, 8, 3);
    std::memset(row(img, 0), 7, 4);
    // Filling a run of 7s with 7 leaves pixels that still match after they are painted; the call
    // must still return rather than repeat the work forever.
    EXPECT_EQ(PyxFloodFill(nullptr, img.get(), 0, 0, 0, 0, 0, 7, nullptr), 0);
    EXPECT_EQ(row(img, 0)[3], 7);

    auto rgb = make_image(4, 1, 24, 4);
    // Traced from column 0 (tr 1, tg 3, tb 4): column 1 differs by 4 in the low byte, column 2 by
    // 3 in the middle byte, and column 3 by 2 in bits 16-23, which is more than tr.
    const RGBCOLOR px[4] = {{100, 100, 100}, {104, 100, 100}, {100, 103, 100}, {100, 100, 102}};
    for (LONG x = 0; x < 4; ++x) PyxSetImagePixel(rgb.get(), x, 0, 0, &px[x]);
    const RGBCOLOR paint{1, 2, 3};
    // blue within 4, green within 3, red not within 1: stops before column 3.
    EXPECT_EQ(PyxFloodFill(nullptr, rgb.get(), 0, 0, 1, 3, 4, 0, &paint), 0);
    // The paint {1, 2, 3} is stored with its first field in the low byte.
    EXPECT_EQ(pixel(rgb, 2, 0), 0x030201);
    EXPECT_EQ(pixel(rgb, 3, 0), 0x666464);
}

TEST(FloodFill, RefusesSeedsOutsideAndClosesTheMonitor)
{
    auto img = make_image(5, 5, 8, 3);
    // The four seeds lie just outside each edge of the 5x5 image: left, top, right and bottom.
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {5, 0}, {0, 5}}) {
        Monitor mon;
        EXPECT_EQ(PyxFloodFill(&mon, img.get(), x, y, 0, 0, 0, 1, nullptr), PYXERR_RANGE);
        // The monitor is still called once even though the seed is refused.
        EXPECT_EQ(mon.calls, 1);
    }
    Monitor mon;
    mon.cancel_at = 0; // the closing call cannot cancel
    EXPECT_EQ(PyxFloodFill(&mon, img.get(), 2, 2, 0, 0, 0, 1, nullptr), 0);
    // The fill sends just one report, the closing (0, 0), and it goes through even though
    // cancel_at = 0 answers it with 1.
    ASSERT_EQ(mon.seen.size(), 1u);
    EXPECT_EQ(mon.seen[0], (std::pair<ULONG, ULONG>{0, 0}));
    // The new image is all zeros, so the exact-match fill reaches the far corner (4, 4).
    EXPECT_EQ(row(img, 4)[4], 1);
}

// Random images of few values (so regions are large and winding) in every
// format; the fill must give the plain breadth-first result.
TEST(FloodFill, MatchesBreadthFirstFillOnRandomImages)
{
    // Fixed seeds make every run, and so any failure message, reproducible.
    std::mt19937 rng(99);
    for (const Format f : kFormats) {
        for (int k = 0; k < 30; ++k) {
            const LONG cx = uniform(rng, 1, 40), cy = uniform(rng, 1, 40);
            auto img = make_image(cx, cy, f.bpp, f.type);
            for (LONG y = 0; y < cy; ++y)
                for (LONG x = 0; x < cx; ++x) {
                    // About two pixels in three are 0 and the rest are 0..5, which gives large,
                    // winding regions to fill.
                    const LONG v = rng() % 3 ? 0 : uniform(rng, 0, 5);
                    // The colour is derived from v, so 24-bit images get the same few distinct
                    // values as the indexed formats.
                    const RGBCOLOR c{static_cast<BYTE>(v * 3), static_cast<BYTE>(v), 0};
                    PyxSetImagePixel(img.get(), x, y, v, &c);
                }
            const LONG sx = uniform(rng, 0, cx - 1), sy = uniform(rng, 0, cy - 1);
            // The same tolerance goes to all three channels, for both the reference fill and the
            // fill under test.
            const LONG tol = uniform(rng, 0, 3), value = uniform(rng, 0, 15);
            const RGBCOLOR paint{9, 8, 7};
            auto want = copy_of(img);
            reference_flood(want, sx, sy, tol, tol, tol, value, paint);
            EXPECT_EQ(PyxFloodFill(nullptr, img.get(), sx, sy, tol, tol, tol, value, &paint), 0);
            EXPECT_TRUE(same_pixels(img, want)) << f.bpp << " " << cx << "x" << cy;
        }
    }
}

// ---------------------------------------------------------------------------
// Gradients.

TEST(LinearGradient, GrayColumnsAndTheDitherMatrix)
{
    auto img = make_image(300, 64, 8, 2);
    // A horizontal line from x = 0 to x = 255 with levels 0 and 255, so each level step is about
    // one column.
    const LONG line[4] = {0, 0, 255, 0};
    const LONG gray[2] = {0, 255};
    EXPECT_EQ(PyxLinearGradient(img.get(), line, gray, nullptr), 0);
    EXPECT_EQ(row(img, 0)[0], 0);
    for (LONG y = 0; y < 64; ++y)
        for (LONG x = 256; x < 300; ++x) {
            // Columns past the end of the line stay near the top level; the lower bound of 240
            // leaves room for the dither offset.
            EXPECT_GE(row(img, y)[x], 240);
            EXPECT_LE(row(img, y)[x], 255);
        }
    // The level rises along x: column averages do not fall.
    int last = 0;
    for (LONG x = 0; x < 256; x += 16) {
        int sum = 0;
        for (LONG y = 0; y < 64; ++y) sum += row(img, y)[x];
        EXPECT_GE(sum, last);
        last = sum;
    }

    auto rgb = make_image(64, 64, 24, 4);
    // With no colours given, the 24-bit result at each pixel is a single byte repeated in all
    // three bytes, taken from a 4x4 pattern: row 0 starts 0, 12, 3 and row 1 starts 8.
    EXPECT_EQ(PyxLinearGradient(rgb.get(), line, nullptr, nullptr), 0);
    EXPECT_EQ(pixel(rgb, 0, 0), 0);
    EXPECT_EQ(pixel(rgb, 1, 0), 0x0C0C0C);
    EXPECT_EQ(pixel(rgb, 2, 0), 0x030303);
    EXPECT_EQ(pixel(rgb, 0, 1), 0x080808);
    EXPECT_EQ(pixel(rgb, 3, 1), 0x070707);
    std::vector<int> count(16);
    for (LONG y = 0; y < 64; ++y)
        for (LONG x = 0; x < 64; ++x) ++count[static_cast<std::size_t>(pixel(rgb, x, y) & 255)];
    // A 64x64 image tiles the 4x4 pattern 256 times, and each of its 16 entries is a distinct
    // value from 0 to 15.
    for (int c : count) EXPECT_EQ(c, 256); // every matrix entry once: 4096 / 16 a value

    const LONG point[4] = {3, 3, 3, 3};
    // A line whose two ends are the same point has no direction, so it is refused.
    EXPECT_EQ(PyxLinearGradient(img.get(), point, gray, nullptr), PYXERR_PARAM);
}

TEST(GradientFill, ColumnsBetweenTheTwoPoints)
{
    auto img = make_image(120, 2, 8, 2);
    Monitor mon;
    // The 8th and 9th arguments belong to the second point and the 10th and 11th to the first, so
    // 0 sits at x = 0 and 200 at x = 100.
    EXPECT_EQ(PyxGradientFill(&mon, img.get(), 0, 0, 100, 0, 0, 200, nullptr, 0, nullptr), 0);
    EXPECT_EQ(mon.calls, 1);
    EXPECT_EQ(row(img, 1)[0], 0);
    // The level rises linearly: x = 25 gives 200 * 25 / 100 = 50 and x = 50 gives 100. Columns
    // past the second point keep its value.
    EXPECT_EQ(row(img, 1)[50], 100);
    EXPECT_EQ(row(img, 1)[25], 50);
    for (LONG x = 100; x < 120; ++x) EXPECT_EQ(row(img, 0)[x], 200);

    // Reversed ends: the pair belongs to its point.
    EXPECT_EQ(PyxGradientFill(nullptr, img.get(), 100, 0, 0, 0, 0, 200, nullptr, 0, nullptr), 0);
    EXPECT_EQ(row(img, 0)[0], 200);
    EXPECT_EQ(row(img, 0)[100], 0);
    EXPECT_EQ(row(img, 0)[75], 50);

    // Steep gradients run along y; colours per channel.
    auto rgb = make_image(3, 11, 24, 4);
    const RGBCOLOR top{0, 100, 250}, bottom{250, 0, 0};
    // The line runs down column 1 from (1, 0) to (1, 10). top belongs to the first point and
    // bottom, passed 9th, to the second.
    EXPECT_EQ(PyxGradientFill(nullptr, rgb.get(), 1, 0, 1, 10, 0, 0, &bottom, 0, &top), 0);
    EXPECT_EQ(pixel(rgb, 1, 0), 0xFA6400);
    // Halfway down, each channel sits midway between its two ends: (0+250)/2 = 125 (0x7D),
    // (100+0)/2 = 50 (0x32) and (250+0)/2 = 125.
    EXPECT_EQ(pixel(rgb, 1, 5), 0x7D327D);
    EXPECT_EQ(pixel(rgb, 1, 10), 0x0000FA);
}

// Off the axes and away from the origin every division truncates toward zero;
// the values were worked out by hand from the rules (floor division would give
// the second number in each comment).
TEST(Gradients, PositionsTruncateTowardZero)
{
    const LONG gray[2] = {0, 255};
    auto img = make_image(32, 16, 8, 2);
    // t0 = (-16 * 21 / 49) * 4096 = -6 * 4096, so column 3 is already past the
    // start: L = 3510 * 4095 >> 16 = 219, byte (219 * 3841 + D[0][3]) >> 16.
    const LONG late[4] = {3, 0, 10, 0};
    ASSERT_EQ(PyxLinearGradient(img.get(), late, gray, nullptr), 0);
    EXPECT_EQ(row(img, 0)[3], 27); // 15
    EXPECT_EQ(row(img, 0)[4], 47); // 32
    EXPECT_EQ(row(img, 0)[5], 94); // 79
    const LONG mid[4] = {10, 0, 20, 0};
    ASSERT_EQ(PyxLinearGradient(img.get(), mid, gray, nullptr), 0);
    EXPECT_EQ(row(img, 0)[15], 135); // t = -65536 + 15 * 6553
    // This line runs from (7, 12) to (-5, 3), so both its x and y steps are negative and each
    // division meets negative operands.
    const LONG slant[4] = {7, 12, -5, 3};
    const LONG levels[2] = {40, 220};
    ASSERT_EQ(PyxLinearGradient(img.get(), slant, levels, nullptr), 0);
    EXPECT_EQ(row(img, 0)[0], 175);
    EXPECT_EQ(row(img, 7)[6], 82);
    EXPECT_EQ(row(img, 5)[2], 134);
    EXPECT_EQ(row(img, 15)[15], 42);
    EXPECT_EQ(row(img, 1)[12], 69); // 68
    EXPECT_EQ(row(img, 9)[4], 87);  // 86

    // Falling along x from (0, 5) with 200 to (10, 2) with 0: the y term
    // (4096 * y * -3) / 10 truncates toward zero.
    auto g = make_image(12, 8, 8, 2);
    ASSERT_EQ(PyxGradientFill(nullptr, g.get(), 0, 5, 10, 2, 0, 0, nullptr, 200, nullptr), 0);
    EXPECT_EQ(row(g, 0)[0], 173); // 172
    EXPECT_EQ(row(g, 0)[9], 8);   // 7
    EXPECT_EQ(row(g, 1)[3], 123);
    EXPECT_EQ(row(g, 3)[5], 98);
    EXPECT_EQ(row(g, 7)[11], 10);
}

TEST(GradientFill, ModeTypeAndEqualPoints)
{
    auto img = make_image(4, 4, 8, 2);
    Monitor mon;
    // In mode 1 the pixel at the second point stays 0, where mode 0 would paint 200; the call
    // still succeeds and reports to the monitor once.
    EXPECT_EQ(PyxGradientFill(&mon, img.get(), 0, 0, 3, 0, 1, 200, nullptr, 0, nullptr), 0);
    EXPECT_EQ(row(img, 0)[3], 0);
    EXPECT_EQ(mon.calls, 1);
    auto pal = make_image(4, 4, 8, 3);
    // An 8-bit image of type 3 is refused with PYXERR_TYPE, and the monitor is still called, which
    // takes the shared count to 2.
    EXPECT_EQ(PyxGradientFill(&mon, pal.get(), 0, 0, 3, 0, 0, 200, nullptr, 0, nullptr),
              PYXERR_TYPE);
    EXPECT_EQ(mon.calls, 2);
    // Two equal points give no direction, as with PyxLinearGradient.
    EXPECT_EQ(PyxGradientFill(nullptr, img.get(), 2, 2, 2, 2, 0, 200, nullptr, 0, nullptr),
              PYXERR_PARAM);
}

// ---------------------------------------------------------------------------
// Mask fill.

TEST(MaskFill, ClipsTheMaskOnEverySide)
{
    auto mask = make_image(4, 3, 8, 2);
    std::memset(row(mask, 0), 0, static_cast<std::size_t>(rec(mask)->datasize));
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) row(mask, y)[x] = static_cast<BYTE>((x + y) % 2 ? 9 : 0);

    auto img = make_image(6, 5, 8, 3);
    Monitor mon;
    // Placed at (4, 3) in a 6x5 image, only mask columns 0-1 and rows 0-1 fall inside; the rest is
    // clipped.
    EXPECT_EQ(PyxMaskFill(&mon, img.get(), mask.get(), 4, 3, 5, nullptr), 0); // over right edge
    EXPECT_EQ(row(img, 3)[5], 5);                                             // mask (1, 0)
    EXPECT_EQ(row(img, 3)[4], 0);                                             // mask (0, 0) is 0
    EXPECT_EQ(row(img, 4)[4], 5);                                             // mask (0, 1)
    ASSERT_EQ(mon.seen.size(), 3u);
    // The first report is (1, 2) and the third is the closing (0, 0).
    EXPECT_EQ(mon.seen[0], (std::pair<ULONG, ULONG>{1, 2}));
    EXPECT_EQ(mon.seen[2], (std::pair<ULONG, ULONG>{0, 0}));

    auto img2 = make_image(3, 3, 24, 4);
    const RGBCOLOR c{1, 2, 3};
    // With the offset (-2, -1), image pixel (x, y) lies under mask cell (x + 2, y + 1); the mask's
    // top row and left two columns are clipped.
    EXPECT_EQ(PyxMaskFill(nullptr, img2.get(), mask.get(), -2, -1, 0, &c), 0);
    // Image (0, 0) lies under mask (2, 1): 9; image (1, 0) under mask (3, 1): 0.
    EXPECT_EQ(pixel(img2, 0, 0), 0x030201);
    EXPECT_EQ(pixel(img2, 1, 0), 0);
    // Image (1, 1) lies under mask (3, 2), where 3 + 2 is odd, so the cell holds 9 and the pixel
    // gets the colour c.
    EXPECT_EQ(pixel(img2, 1, 1), 0x030201);

    auto bits = make_image(4, 3, 1, 1);
    Monitor none;
    // A 1-bit mask is refused before any progress report, unlike the type error in GradientFill,
    // which still reported.
    EXPECT_EQ(PyxMaskFill(&none, img.get(), bits.get(), 0, 0, 5, nullptr), PYXERR_PARAM);
    EXPECT_EQ(none.calls, 0);
}

TEST(MaskFill, CancelKeepsTheRowsDone)
{
    auto mask = make_image(2, 3, 8, 3);
    std::memset(row(mask, 0), 1, static_cast<std::size_t>(rec(mask)->datasize));
    // A 4-bit image two pixels wide keeps each row in one byte, so the value 0xA in both pixels
    // reads as 0xAA.
    auto img = make_image(2, 3, 4, 3);
    Monitor mon;
    mon.cancel_at = 1;
    // The second report (index 1) answers cancel. By then rows 0 and 1 are written, row 2 is never
    // touched, and one more call follows the cancelling one.
    EXPECT_EQ(PyxMaskFill(&mon, img.get(), mask.get(), 0, 0, 0xA, nullptr), PYXERR_CANCEL);
    EXPECT_EQ(row(img, 0)[0], 0xAA);
    EXPECT_EQ(row(img, 1)[0], 0xAA);
    EXPECT_EQ(row(img, 2)[0], 0);
    EXPECT_EQ(mon.calls, 3);
}

// ---------------------------------------------------------------------------
// Polygon fill.

std::string fill_polygon(const Image &img, std::vector<POINTL> pts, LONG *rc)
{
    // PyxFillPolygon prints one line per span to stdout, so the capture turns the printed spans
    // into a string the tests can compare.
    testing::internal::CaptureStdout();
    *rc = PyxFillPolygon(img.get(), static_cast<LONG>(pts.size()), pts.data());
    // Flushing the C stdio buffer makes sure text still buffered by printf is in the capture
    // before it is read back.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(FillPolygon, SquareSpansAndOutline)
{
    auto img = make_image(32, 32, 8, 2);
    LONG rc = -1;
    const std::string out = fill_polygon(img, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, &rc);
    EXPECT_EQ(rc, 0);
    std::string want;
    char line[64];
    // The spans cover rows 10..19, each running from x = 10 to x = 20. Row 20 is painted without a
    // printed span, as the pixel check below shows.
    for (int y = 10; y < 20; ++y) {
        std::snprintf(line, sizeof line, "filling span : (%4d, %4d) -> %4d\n", 10, y, 20);
        want += line;
    }
    EXPECT_EQ(out, want);
    // %4d pads each coordinate to four characters, which gives the fixed 36-character line.
    EXPECT_EQ(out.substr(0, 36), "filling span : (  10,   10) ->   20\n");
    for (LONG y = 0; y < 32; ++y)
        for (LONG x = 0; x < 32; ++x)
            EXPECT_EQ(row(img, y)[x], (x >= 10 && x <= 20 && y >= 10 && y <= 20) ? 255 : 0)
                << x << "," << y;
}

TEST(FillPolygon, EvenOddTriangleAndBatches)
{
    // A tall thin triangle: 250 spans, so more than one batch of 200.
    auto img = make_image(40, 260, 8, 3);
    LONG rc = -1;
    // Each row y from 0 to 249 prints one span that starts at x = 5. The bottom edge at y = 250 is
    // painted without a span line.
    const std::string out = fill_polygon(img, {{5, 0}, {30, 250}, {5, 250}}, &rc);
    EXPECT_EQ(rc, 0);
    std::vector<std::string> lines;
    for (std::size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos; p = q + 1)
        lines.push_back(out.substr(p, q - p));
    ASSERT_EQ(lines.size(), 250u);
    EXPECT_EQ(lines[0], "filling span : (   5,    0) ->    5");
    EXPECT_EQ(lines[249].substr(0, 28), "filling span : (   5,  249) ");
    for (std::size_t k = 0; k < lines.size(); ++k) {
        int x = 0, y = 0, x2 = 0;
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "filling span : (%d, %d) -> %d", &x, &y, &x2), 3);
        EXPECT_EQ(y, static_cast<int>(k));
        for (LONG c = x; c <= x2; ++c) EXPECT_EQ(row(img, y)[c], 255);
        // The pixel just right of each span must stay 0, so spans may not run past their printed
        // end.
        EXPECT_EQ(row(img, y)[x2 + 1], 0);
    }
    for (LONG x = 5; x <= 30; ++x) EXPECT_EQ(row(img, 250)[x], 255); // outline

    // A bow tie of two triangles meeting at (5, 5), left and right.
    auto bow = make_image(12, 12, 8, 3);
    // The edges (0,0)-(10,10) and (10,0)-(0,10) cross at (5, 5), giving left and right triangles.
    // The top and bottom wedges stay outside.
    fill_polygon(bow, {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, &rc);
    EXPECT_EQ(row(bow, 5)[1], 255);
    EXPECT_EQ(row(bow, 1)[5], 0);
    EXPECT_EQ(row(bow, 5)[5], 255);
    EXPECT_EQ(row(bow, 5)[9], 255);
}

TEST(FillPolygon, WideCoordinatesPrintInFull)
{
    auto img = make_image(10005, 3, 8, 3);
    LONG rc = -1;
    // The left edge runs from (9998, 2) to (10000, 0), so row 1 starts at 9999. Numbers wider than
    // %4d print in full.
    const std::string out = fill_polygon(img, {{10000, 0}, {10004, 0}, {10004, 2}, {9998, 2}}, &rc);
    EXPECT_EQ(rc, 0);
    char want[128];
    std::snprintf(want, sizeof want,
                  "filling span : (%4d, %4d) -> %4d\nfilling span : (%4d, %4d) -> %4d\n", 10000, 0,
                  10004, 9999, 1, 10004);
    EXPECT_EQ(out, want);
}

TEST(FillPolygon, RefusesWhatWouldWriteOutside)
{
    auto img = make_image(16, 16, 8, 3);
    LONG rc = 0;
    // A two-point polygon returns 1 and prints nothing.
    EXPECT_EQ(fill_polygon(img, {{1, 1}, {5, 5}}, &rc), "");
    EXPECT_EQ(rc, 1);
    // x = 16 is one past the last column of a 16-wide image, so the polygon is refused before
    // anything is printed or painted.
    EXPECT_EQ(fill_polygon(img, {{1, 1}, {5, 5}, {16, 3}}, &rc), "");
    EXPECT_EQ(rc, PYXERR_RANGE);
    EXPECT_EQ(fill_polygon(img, {{1, -1}, {5, 5}, {3, 3}}, &rc), "");
    EXPECT_EQ(rc, PYXERR_RANGE);
    auto gray4 = make_image(16, 16, 4, 2);
    // 4-bit images are refused with PYXERR_PARAM.
    EXPECT_EQ(fill_polygon(gray4, {{1, 1}, {5, 5}, {1, 5}}, &rc), "");
    EXPECT_EQ(rc, PYXERR_PARAM);
    // None of the refused calls may have painted anything: the image is still all zeros.
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x) ASSERT_EQ(row(img, y)[x], 0);
}

} // namespace

namespace {

// Every fill on seeded random images of every format with random arguments;
// one CRC of all results, result codes and printed spans.
TEST(FillGolden, AllFillsAllFormats)
{
    std::mt19937 rng(4242);
    Crc32 crc;
    std::string printed;
    for (const Format f : kFormats) {
        for (int k = 0; k < 25; ++k) {
            const LONG cx = uniform(rng, 1, 30), cy = uniform(rng, 1, 30);
            auto img = random_image(rng, cx, cy, f);
            // Few distinct values, so that seed fills reach far.
            BYTE *p = row(img, 0);
            // Masking every byte with 0x11 leaves at most four distinct values per byte, so seed
            // fills reach far.
            for (LONG i = 0; i < rec(img)->datasize; ++i) p[i] &= 0x11;
            const RGBCOLOR c{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                             static_cast<BYTE>(rng())};
            const RGBCOLOR c2{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                              static_cast<BYTE>(rng())};
            {
                const LONG x = uniform(rng, 0, cx - 1), y = uniform(rng, 0, cy - 1);
                const LONG tr = uniform(rng, 0, 20), tg = uniform(rng, 0, 20),
                           tb = uniform(rng, 0, 20), v = uniform(rng, 0, 255);
                crc.add_long(PyxFloodFill(nullptr, img.get(), x, y, tr, tg, tb, v, &c));
                crc.add_image(img);
            }
            {
                const LONG line[4] = {uniform(rng, -10, 40), uniform(rng, -10, 40),
                                      uniform(rng, -10, 40), uniform(rng, -10, 40)};
                const LONG gray[2] = {uniform(rng, 0, 255), uniform(rng, 0, 255)};
                // The two colours are used by 24-bit images; the indexed formats take the gray
                // levels.
                const RGBCOLOR colors[2] = {c, c2};
                crc.add_long(PyxLinearGradient(img.get(), line, gray, colors));
                crc.add_image(img);
            }
            {
                const LONG x1 = uniform(rng, -10, 40), y1 = uniform(rng, -10, 40);
                const LONG x2 = uniform(rng, -10, 40), y2 = uniform(rng, -10, 40);
                const LONG v1 = uniform(rng, 0, 255), v2 = uniform(rng, 0, 255);
                crc.add_long(
                    PyxGradientFill(nullptr, img.get(), x1, y1, x2, y2, 0, v2, &c2, v1, &c));
                crc.add_image(img);
            }
            {
                const LONG mcx = uniform(rng, 1, 20), mcy = uniform(rng, 1, 20);
                auto m = random_image(rng, mcx, mcy, Format{8, 2});
                BYTE *mp = row(m, 0);
                // Mask bytes become 0 or 1, so about half the cells paint.
                for (LONG i = 0; i < rec(m)->datasize; ++i) mp[i] &= 1;
                const LONG x = uniform(rng, -10, 30), y = uniform(rng, -10, 30),
                           v = uniform(rng, 0, 255);
                crc.add_long(PyxMaskFill(nullptr, img.get(), m.get(), x, y, v, &c));
                crc.add_image(img);
            }
            // Polygons are drawn only on 8-bit formats, and every vertex lies inside the image.
            if (f.bpp == 8) {
                std::vector<POINTL> pts(static_cast<std::size_t>(uniform(rng, 3, 9)));
                for (auto &pt : pts) {
                    pt.x = uniform(rng, 0, cx - 1);
                    pt.y = uniform(rng, 0, cy - 1);
                }
                LONG rc = 0;
                printed += fill_polygon(img, pts, &rc);
                crc.add_long(rc);
                crc.add_image(img);
            }
        }
    }
    // The printed spans go into the CRC as well, so a change in the output text changes the final
    // value just as a change in pixels or result codes does.
    crc.add(printed.data(), printed.size());
    EXPECT_EQ(crc.value(), 0x3C48BF2Fu);
}

} // namespace

namespace {

// Coordinates at the ends of the 32-bit range: no overflow (the sanitizer
// build checks), results limited to the two end values.
TEST(Gradients, ExtremeCoordinates)
{
    auto gray = make_image(5, 3, 8, 2);
    // Both ends sit at opposite corners of the 32-bit range, so every difference and product the
    // gradient takes is as large as possible.
    const LONG far[4] = {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN};
    const LONG levels[2] = {10, 250};
    EXPECT_EQ(PyxLinearGradient(gray.get(), far, levels, nullptr), 0);
    EXPECT_EQ(PyxGradientFill(nullptr, gray.get(), INT32_MIN, 0, INT32_MAX, 1, 0, 200, nullptr, 100,
                              nullptr),
              0);
    // The later GradientFill writes every pixel, so each byte must lie between its end values 100
    // and 200.
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 5; ++x) {
            EXPECT_GE(row(gray, y)[x], 100);
            EXPECT_LE(row(gray, y)[x], 200);
        }
    PYXRECT r{INT32_MAX, INT32_MIN, 0, 0};
    // The expected left edge is INT32_MIN: moving one step past INT32_MAX wraps around.
    EXPECT_EQ(PyxOffsetRect(&r, 1, 0), 0);
    EXPECT_EQ(r.left, INT32_MIN);
    auto b = make_brush(3, 3, std::vector<LONG>(9, 255));
    // Only the result codes of these calls are checked; the coordinates lie far outside the 5x3
    // image.
    EXPECT_EQ(PyxDrawLine(gray.get(), INT32_MAX, INT32_MAX, INT32_MAX - 2, INT32_MAX, b.get()), 0);
    EXPECT_EQ(PyxCopyPixels(gray.get(), gray.get(), INT32_MIN, 0, INT32_MAX, 0, b.get()), 0);
    EXPECT_EQ(PyxMaskFill(nullptr, gray.get(), gray.get(), INT32_MAX, INT32_MIN, 1, nullptr), 0);
    EXPECT_EQ(PyxCopyImageRect(gray.get(), gray.get(), INT32_MIN, INT32_MAX), 0);
}

} // namespace
