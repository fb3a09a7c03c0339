// Colour histograms and the palette choice.

#include "colour_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace colourtest;

namespace {

// A computed palette together with the return code of the first call that failed.
struct Palette
{
    std::vector<RGBCOLOR> colors;
    LONG rc = 0;
};

// Builds the 3D histogram, asks PyxComputePalette for wanted colours into 256 slots, and frees the
// histogram. The colours are trimmed to the returned count, or to none on failure.
Palette compute(HIMAGE img, LONG wanted)
{
    ULONG *hist = nullptr;
    Palette p;
    p.rc = PyxCreateColorHist3D(img, &hist);
    // A histogram failure is returned as is, with no colours.
    if (p.rc) return p;
    // 256 is the most PyxComputePalette accepts; 257 is refused with PYXERR_PARAM.
    p.colors.resize(256);
    LONG n = wanted;
    p.rc = PyxComputePalette(hist, &n, p.colors.data());
    PyxDeleteColorHist3D(hist);
    p.colors.resize(p.rc ? 0 : static_cast<std::size_t>(n));
    return p;
}

// Writes the given colours pixel after pixel, row by row, starting over from the first colour when
// the list runs out.
Image rgb_image(LONG cx, LONG cy, std::initializer_list<RGBCOLOR> colours)
{
    Image img = make(cx, cy, 24, PYX_IMAGETYPE_TRUECOLOR);
    auto it = colours.begin();
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            // Pixel bytes are stored in blue, green, red order.
            BYTE *p = img.row(y) + 3 * x;
            p[0] = it->blue;
            p[1] = it->green;
            p[2] = it->red;
            if (++it == colours.end()) it = colours.begin();
        }
    return img;
}

bool same(const RGBCOLOR &a, const RGBCOLOR &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The palette choice written out from the rules, axis by axis (0 red,
// 1 green, 2 blue), over a copy of the histogram.
std::vector<RGBCOLOR> reference_palette(const std::vector<ULONG> &hist, LONG wanted)
{
    // Inclusive cell bounds per axis, plus the number of occupied cells inside them.
    struct Box
    {
        LONG lo[3], hi[3], ncells;
    };
    // The cell index is red * 2048 + green * 32 + blue, with red and blue cells 0 to 31 and green
    // cells 0 to 63.
    auto at = [&](const LONG c[3]) {
        return hist[static_cast<std::size_t>(c[0] * 2048 + c[1] * 32 + c[2])];
    };
    // Tells whether the slice of the box with axis fixed at v holds any occupied cell.
    auto any_in = [&](const Box &b, int axis, LONG v) {
        LONG lo[3] = {b.lo[0], b.lo[1], b.lo[2]}, hi[3] = {b.hi[0], b.hi[1], b.hi[2]};
        lo[axis] = hi[axis] = v;
        LONG c[3];
        for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
            for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
                for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2])
                    if (at(c)) return true;
        return false;
    };
    // On each axis that still spans more than one cell, raises lo to the first occupied slice and
    // lowers hi to the last one. It then recounts the occupied cells.
    auto shrink = [&](Box &b) {
        for (int a = 0; a < 3; ++a) {
            if (b.lo[a] < b.hi[a])
                for (LONG v = b.lo[a]; v <= b.hi[a]; ++v)
                    if (any_in(b, a, v)) {
                        b.lo[a] = v;
                        break;
                    }
            if (b.lo[a] < b.hi[a])
                for (LONG v = b.hi[a]; v >= b.lo[a]; --v)
                    if (any_in(b, a, v)) {
                        b.hi[a] = v;
                        break;
                    }
        }
        b.ncells = 0;
        LONG c[3];
        for (c[0] = b.lo[0]; c[0] <= b.hi[0]; ++c[0])
            for (c[1] = b.lo[1]; c[1] <= b.hi[1]; ++c[1])
                for (c[2] = b.lo[2]; c[2] <= b.hi[2]; ++c[2]) b.ncells += at(c) != 0;
    };
    // Cell widths in colour units: 5-bit red and blue cells span 8 values, and 6-bit green cells
    // span 4.
    const LONG scale[3] = {8, 4, 8};
    // For the full grid, red gives 31 * 8 = 248 and green gives 63 * 4 = 252.
    auto extent = [&](const Box &b, int a) { return (b.hi[a] - b.lo[a]) * scale[a]; };

    std::vector<Box> boxes{{{0, 0, 0}, {31, 63, 31}, 0}};
    shrink(boxes[0]);
    // Splits until there are wanted boxes, or until no box scores above zero.
    while (static_cast<LONG>(boxes.size()) < wanted) {
        const LONG m = static_cast<LONG>(boxes.size());
        LONG best = 0;
        int chosen = -1;
        for (int i = 0; i < m; ++i) {
            const Box &b = boxes[static_cast<std::size_t>(i)];
            const bool can = b.lo[0] < b.hi[0] || b.lo[1] < b.hi[1] || b.lo[2] < b.hi[2];
            LONG v;
            // While wanted is at least twice the box count, the score is the occupied cell count
            // of a splittable box. Otherwise it is the squared scaled diagonal. A box of one cell
            // scores 0 either way.
            if (wanted >= 2 * m)
                v = can ? b.ncells : 0;
            else
                v = extent(b, 0) * extent(b, 0) + extent(b, 1) * extent(b, 1) +
                    extent(b, 2) * extent(b, 2);
            // The strict comparison keeps the first of equal scores, and since best starts at 0, a
            // box scoring 0 is never chosen.
            if (v > best) best = v, chosen = i;
        }
        if (chosen < 0) break;
        Box nb = boxes[static_cast<std::size_t>(chosen)];
        Box &ob = boxes[static_cast<std::size_t>(chosen)];
        // Splits along the longest scaled extent. A tie between red and green goes to red, and
        // blue wins only when it is strictly longer than both. For the full grid, green (252)
        // beats red (248).
        int axis = extent(ob, 1) > extent(ob, 0) ? 1 : 0;
        if (extent(ob, 2) > std::max(extent(ob, 0), extent(ob, 1))) axis = 2;
        // The old box keeps lo to mid and the new box takes mid + 1 to hi. Because shrink left
        // occupied slices at both ends, neither half is empty.
        const LONG mid = (ob.lo[axis] + ob.hi[axis]) / 2;
        ob.hi[axis] = mid;
        nb.lo[axis] = mid + 1;
        shrink(ob);
        shrink(nb);
        // The new box is appended while the old one stays in place. This order decides ties both
        // in the next choice and in the final sort.
        boxes.push_back(nb);
    }
    std::vector<std::pair<std::uint64_t, RGBCOLOR>> work;
    for (const Box &b : boxes) {
        std::uint64_t n = 0, s[3] = {0, 0, 0};
        LONG c[3];
        for (c[0] = b.lo[0]; c[0] <= b.hi[0]; ++c[0])
            for (c[1] = b.lo[1]; c[1] <= b.hi[1]; ++c[1])
                for (c[2] = b.lo[2]; c[2] <= b.hi[2]; ++c[2]) {
                    n += at(c);
                    for (int a = 0; a < 3; ++a) s[a] += at(c) * static_cast<std::uint64_t>(c[a]);
                }
        // Each colour is the count-weighted mean cell index, rounded, times the cell width, using
        // 64-bit sums. Worked example: blue 200, green 150, red 100 fall in cells 25, 37 and 12,
        // which give 200, 148 and 96.
        RGBCOLOR col{static_cast<BYTE>((s[2] + n / 2) / n * 8),
                     static_cast<BYTE>((s[1] + n / 2) / n * 4),
                     static_cast<BYTE>((s[0] + n / 2) / n * 8)};
        work.emplace_back(n, col);
    }
    // Stable sort by pixel count, largest first, so boxes with equal counts keep their box order.
    std::stable_sort(work.begin(), work.end(), [](auto &a, auto &b) { return a.first > b.first; });
    std::vector<RGBCOLOR> out;
    for (auto &w : work) out.push_back(w.second);
    return out;
}

} // namespace

TEST(ColorHist3D, CellsOfTheGrid)
{
    // Six pixels cycle through the three colours twice, so each occupied cell counts 2.
    Image img = rgb_image(3, 2, {{7, 3, 255}, {8, 4, 0}, {255, 255, 255}});
    ULONG *hist = nullptr;
    ASSERT_EQ(PyxCreateColorHist3D(img.h, &hist), 0);
    // blue 7, green 3, red 255 -> (31, 0, 0); blue 8, green 4, red 0 -> (0, 1, 1).
    EXPECT_EQ(hist[31 * 2048 + 0 * 32 + 0], 2u);
    EXPECT_EQ(hist[0 * 2048 + 1 * 32 + 1], 2u);
    // Cell 65535 is (31, 63, 31), where white falls.
    EXPECT_EQ(hist[65535], 2u);
    EXPECT_EQ(hist[65536], 0u); // the spare word
    ULONG total = 0;
    for (int i = 0; i < 65536; ++i) total += hist[i];
    EXPECT_EQ(total, 6u);
    PyxDeleteColorHist3D(hist);
    // Deleting a null histogram returns 0.
    EXPECT_EQ(PyxDeleteColorHist3D(nullptr), 0);
}

TEST(ComputePalette, RulesExamples)
{
    // One colour: one palette colour, a cell corner, whatever the number wanted.
    Image one = rgb_image(5, 4, {{200, 150, 100}});
    // Only one cell is occupied, so 1, 2 and 256 wanted all give one colour.
    for (LONG wanted : {1, 2, 256}) {
        Palette p = compute(one.h, wanted);
        ASSERT_EQ(p.rc, 0);
        ASSERT_EQ(p.colors.size(), 1u);
        EXPECT_TRUE(same(p.colors[0], RGBCOLOR{200, 148, 96}));
    }
    // Black and white: black and (248, 252, 248), the more frequent first.
    Image bw = rgb_image(4, 1, {{255, 255, 255}, {0, 0, 0}, {255, 255, 255}, {255, 255, 255}});
    // Traced: black is in cell (0, 0, 0) and white in (31, 63, 31). Since 2 >= 2 * 1, the
    // cell-count rule picks the full box, green (252) is the longest axis, and mid 31 separates
    // the two. White has three pixels and so comes first.
    Palette p = compute(bw.h, 2);
    ASSERT_EQ(p.colors.size(), 2u);
    EXPECT_TRUE(same(p.colors[0], RGBCOLOR{248, 252, 248}));
    EXPECT_TRUE(same(p.colors[1], RGBCOLOR{0, 0, 0}));
    // More colours wanted than occupied cells: one per cell.
    Image five = rgb_image(5, 1, {{0, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {1, 1, 1}});
    // (0, 0, 0) and (1, 1, 1) fall in the same cell, so five pixels occupy four cells.
    EXPECT_EQ(compute(five.h, 50).colors.size(), 4u);
}

TEST(ComputePalette, ManyColoursGiveExactly256)
{
    std::mt19937 rng(3);
    Image img = random_image(rng, 64, 64, {24, 4});
    // 4096 random pixels occupy enough cells to give exactly the number wanted.
    EXPECT_EQ(compute(img.h, 256).colors.size(), 256u);
    EXPECT_EQ(compute(img.h, 17).colors.size(), 17u);
}

TEST(ComputePalette, MatchesRules)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        // Clustered colours so that boxes split on every axis and shrink.
        const LONG cx = 1 + static_cast<LONG>(rng() % 60), cy = 1 + static_cast<LONG>(rng() % 40);
        Image img = make(cx, cy, 24, PYX_IMAGETYPE_TRUECOLOR);
        const BYTE base[3] = {static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                              static_cast<BYTE>(rng())};
        const auto spread = static_cast<unsigned>(1 + rng() % 255);
        for (LONG y = 0; y < cy; ++y)
            for (LONG x = 0; x < 3 * cx; ++x)
                img.row(y)[x] = static_cast<BYTE>(base[x % 3] + rng() % spread);
        ULONG *hist = nullptr;
        ASSERT_EQ(PyxCreateColorHist3D(img.h, &hist), 0);
        // The copy is taken before PyxComputePalette runs, so the reference does not depend on
        // what the call leaves in the histogram.
        const std::vector<ULONG> copy(hist, hist + 65536);
        const LONG wanted = 1 + static_cast<LONG>(rng() % 256);
        std::vector<RGBCOLOR> got(256);
        LONG n = wanted;
        ASSERT_EQ(PyxComputePalette(hist, &n, got.data()), 0);
        PyxDeleteColorHist3D(hist);
        got.resize(static_cast<std::size_t>(n));
        const auto want = reference_palette(copy, wanted);
        ASSERT_EQ(got.size(), want.size()) << round;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(same(got[i], want[i])) << round << " " << i;
    }
}

TEST(ComputePalette, RefusesCountsOutside1To256)
{
    std::vector<ULONG> hist(65537, 1);
    RGBCOLOR out[256] = {};
    // 0, a negative count and 257 are refused, and n keeps the value passed in.
    for (LONG wanted : {0, -1, 257}) {
        LONG n = wanted;
        EXPECT_EQ(PyxComputePalette(hist.data(), &n, out), PYXERR_PARAM);
        EXPECT_EQ(n, wanted);
    }
    // An empty histogram makes no colours.
    std::vector<ULONG> empty(65537, 0);
    LONG n = 10;
    // A histogram with no counts returns success with n set to 0.
    EXPECT_EQ(PyxComputePalette(empty.data(), &n, out), 0);
    EXPECT_EQ(n, 0);
}

TEST(ColorHist, CountsAndPositions)
{
    // 4-bit, width 3: columns 0 and 2 from high nibbles, column 1 from a low one.
    Image img = make(3, 2, 4, PYX_IMAGETYPE_PALETTE);
    // Row 0 reads as pixels 2, 5, 5 and row 1 as 5, 5, 7, so index 5 counts 4 and indices 2 and 7
    // count 1 each.
    img.row(0)[0] = 0x25;
    img.row(0)[1] = 0x50;
    img.row(1)[0] = 0x55;
    img.row(1)[1] = 0x7F; // low nibble of the last byte lies past the row's pixels
    RGBCOLOR map[16];
    for (int i = 0; i < 16; ++i)
        map[i] = RGBCOLOR{static_cast<BYTE>(i), static_cast<BYTE>(2 * i), 0};
    PyxSetColormapEntries(img.h, 0, 16, map);
    COLORHISTENTRY *hist = nullptr;
    LONG n = 0;
    ASSERT_EQ(PyxCreateColorHist(img.h, &hist, &n), 0);
    // There is one entry for each of the 16 map entries, used or not.
    ASSERT_EQ(n, 16);
    EXPECT_EQ(hist[0].index, 5);
    EXPECT_EQ(hist[0].count, 4);
    EXPECT_EQ(hist[0].color.green, 10);
    EXPECT_EQ(hist[1].count, 1);
    EXPECT_EQ(hist[2].count, 1);
    LONG total = 0;
    for (LONG k = 0; k < n; ++k) {
        total += hist[k].count;
        // position is the inverse of the sort: the entry for index k sits at
        // hist[hist[k].position].
        EXPECT_EQ(hist[hist[k].position].index, k);
        if (k > 0) {
            // Entries come sorted by count, largest first.
            EXPECT_GE(hist[k - 1].count, hist[k].count);
        }
    }
    EXPECT_EQ(total, 6);
    EXPECT_EQ(hist[hist[7].position].count, 1);
    // Unused indices are still present, with count 0.
    EXPECT_EQ(hist[hist[3].position].count, 0);
    PyxDeleteColorHist(hist);

    // 1 bit: not counted, both entries 1.
    Image bi = make(17, 3, 1, PYX_IMAGETYPE_BILEVEL);
    // A bilevel image is not counted; both of its entries report 1.
    ASSERT_EQ(PyxCreateColorHist(bi.h, &hist, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(hist[0].count, 1);
    EXPECT_EQ(hist[1].count, 1);
    EXPECT_EQ(hist[1].color.red, 255);
    PyxDeleteColorHist(hist);
}

TEST(ColorHist, RefusedImages)
{
    Image rgb = make(2, 2, 24, PYX_IMAGETYPE_TRUECOLOR);
    Image odd = make(2, 2, 24, PYX_IMAGETYPE_PALETTE);
    COLORHISTENTRY *hist = reinterpret_cast<COLORHISTENTRY *>(1);
    LONG n = 0;
    // A 24-bit true colour image is refused with PYXERR_PARAM, and a 24-bit image of palette type
    // with PYXERR_TYPE. Both set the output to null.
    EXPECT_EQ(PyxCreateColorHist(rgb.h, &hist, &n), PYXERR_PARAM);
    EXPECT_EQ(hist, nullptr);
    EXPECT_EQ(PyxCreateColorHist(odd.h, &hist, &n), PYXERR_TYPE);
    EXPECT_EQ(hist, nullptr);
}

// Folded CRCs over random images: the 1-D histograms of every index format
// and the palettes computed for random colour counts (checked against the
// rules in MatchesRules and CountsAndPositions).
TEST(HistGolden, FoldedChecksums)
{
    // Both checksums depend on the generator sequence, which sets each image, its size and the
    // number of colours wanted.
    std::mt19937 rng(424242);
    std::uint32_t hist1 = 0, palette = 0;
    for (int round = 0; round < 30; ++round)
        for (Format f : kFormats) {
            const LONG cx = 1 + static_cast<LONG>(rng() % 70),
                       cy = 1 + static_cast<LONG>(rng() % 50);
            Image img = random_image(rng, cx, cy, f);
            COLORHISTENTRY *hist = nullptr;
            LONG n = 0;
            LONG rc = PyxCreateColorHist(img.h, &hist, &n);
            hist1 = crc_value(rc, crc_value(n, hist1));
            // On failure the histogram is null, and the loop folds nothing.
            for (LONG k = 0; hist && k < n; ++k) {
                // Folds the three colour bytes of each entry, then its count, index and position.
                hist1 = crc32(&hist[k].color, 3, hist1);
                hist1 = crc_value(hist[k].count,
                                  crc_value(hist[k].index, crc_value(hist[k].position, hist1)));
            }
            PyxDeleteColorHist(hist);
            const LONG wanted = 1 + static_cast<LONG>(rng() % 256);
            Palette p = compute(img.h, wanted);
            palette = crc_value(p.rc, crc_value(static_cast<LONG>(p.colors.size()), palette));
            // Folds three bytes per palette colour; an empty palette adds only its count and
            // return code.
            if (!p.colors.empty()) palette = crc32(p.colors.data(), p.colors.size() * 3, palette);
        }
    EXPECT_EQ(hist1, 0x64CBD5E1u);
    EXPECT_EQ(palette, 0x25FD6D07u);
}

// Count-weighted sums of large cells pass 32 bits; the colours stay right.
TEST(ComputePalette, LargeCountsDoNotWrap)
{
    std::vector<ULONG> hist(65537, 0);
    // Two neighbouring cells near the white corner each hold a count close to 2^32, so the
    // weighted sums need more than 32 bits.
    hist[31 * 2048 + 63 * 32 + 31] = 0xFFFFFFF0u;
    hist[30 * 2048 + 62 * 32 + 30] = 0xFFFFFFF0u;
    RGBCOLOR out[1];
    // Asking for one colour keeps both cells in a single box, whose colour is their mean.
    LONG n = 1;
    ASSERT_EQ(PyxComputePalette(hist.data(), &n, out), 0);
    ASSERT_EQ(n, 1);
    // Mean index 30.5 rounds up to 31 on every axis.
    EXPECT_TRUE(same(out[0], RGBCOLOR{248, 252, 248}));
}
