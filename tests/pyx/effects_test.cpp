// Effect filters and the alpha merge.
#include "geom_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace geomtest;

namespace {

using Calls = std::vector<std::pair<ULONG, ULONG>>;

Image gray8(LONG cx, LONG cy, BYTE v)
{
    // Image type 2 at 8 bits is gray, with every byte set to v.
    auto img = make_image(cx, cy, 8, 2);
    fill_bytes(img, v);
    return img;
}

bool same_bytes(const Image &a, const Image &b)
{
    // Compares the whole data block, padding included, and first requires equal sizes.
    return rec(a)->datasize == rec(b)->datasize &&
           std::memcmp(row(a, 0), row(b, 0), static_cast<std::size_t>(rec(a)->datasize)) == 0;
}

// --- water drop -----------------------------------------------------------

TEST(WaterDrop, PatternDependsOnlyOnTheSize)
{
    auto one = gray8(1, 1, 42);
    HIMAGE h = nullptr;
    // In a 1 x 1 image the only pixel is the centre, which keeps its value; a null monitor is
    // accepted.
    ASSERT_EQ(PyxFilterWaterDrop(nullptr, one.get(), &h), 0);
    Image d1(h);
    EXPECT_EQ(row(d1, 0)[0], 42);

    auto img = gray8(101, 101, 7);
    Monitor m;
    ASSERT_EQ(PyxFilterWaterDrop(m.get(), img.get(), &h), 0);
    Image d(h);
    EXPECT_EQ(row(d, 50)[51], 255); // 128 + 1500 sin(1 / 7.5) = 327, limited
    EXPECT_EQ(row(d, 50)[50], 7);   // the centre keeps its value
    // Away from the centre each pixel is 128 + 1500 sin(r / 7.5) / r, truncated toward zero and
    // limited to 0..255, whatever the source held.
    for (auto [x, y] : {std::pair<LONG, LONG>{0, 0}, {80, 13}, {50, 90}, {63, 50}}) {
        const double r = std::hypot(x - 50.0, y - 50.0);
        const auto want = static_cast<LONG>(128.0 + 1500.0 * std::sin(r / 7.5) / r);
        EXPECT_EQ(row(d, y)[x], std::clamp<LONG>(want, 0, 255)) << x << "," << y;
    }
    // A 101-row image gives 102 monitor calls.
    EXPECT_EQ(m.calls.size(), 102u);
    EXPECT_EQ(row(img, 0)[0], 7); // the source is not touched
}

TEST(WaterDrop, CancelLeavesThePartlyMadeCopy)
{
    auto img = gray8(20, 20, 1);
    Monitor m;
    // Cancelling on the third call still returns the output image, not null: rows 0..2 are
    // rewritten while row 3 still holds the copied source value 1.
    m.cancel_at = 3;
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxFilterWaterDrop(m.get(), img.get(), &h), PYXERR_CANCEL);
    Image d(h);
    ASSERT_TRUE(d);
    EXPECT_NE(row(d, 2)[0], 1);
    EXPECT_EQ(row(d, 3)[0], 1);
    auto bw = make_image(20, 20, 1, 1);
    // 1-bit images are refused, and the out handle is set to null.
    EXPECT_EQ(PyxFilterWaterDrop(nullptr, bw.get(), &h), PYXERR_TYPE);
    EXPECT_EQ(h, nullptr);
}

// --- hue and saturation -----------------------------------------------------

RGBCOLOR hs_by_hand(RGBCOLOR c, LONG hueShift, LONG satChange)
{
    HSBCOLOR h{};
    PyxConvertRgbToHsb(&c, &h, 1);
    // The hue wraps into 0..359: with shift -725, a hue of 10 becomes -715, then -355, then 5.
    LONG hue = h.hue + hueShift;
    while (hue < 0) hue += 360;
    while (hue > 359) hue -= 360;
    h.hue = static_cast<USHORT>(hue);
    // Saturation scales by (100 + change) / 100 and is capped at 100, so change 200 triples it and
    // -60 keeps 40 percent.
    h.saturation = static_cast<BYTE>(std::min<LONG>(100, h.saturation * (100 + satChange) / 100));
    PyxConvertHsbToRgb(&h, &c, 1);
    return c;
}

TEST(HueSaturation, PaletteAndTrueColourFollowTheColourModel)
{
    std::mt19937 rng(40);
    // A shift of 360 is a full turn and saturation change 0 leaves saturation alone; the other
    // pairs cover multiple wraps, cuts and the cap.
    for (auto [shift, sat] : {std::pair<LONG, LONG>{360, 0}, {-725, 30}, {45, -60}, {0, 200}}) {
        auto pal = random_image(rng, 4, 4, {8, 3});
        random_map(rng, pal);
        auto rgb = random_image(rng, 9, 3, {24, 4});
        RGBCOLOR want[256];
        // A palette image changes only its colour map, so the expected result is worked out entry
        // by entry.
        for (int k = 0; k < 256; ++k) want[k] = hs_by_hand(rec(pal)->colormap[k], shift, sat);
        auto rgb_want = copy_of(rgb);
        for (LONG y = 0; y < 3; ++y)
            for (LONG x = 0; x < 9; ++x) {
                // Each three-byte pixel is treated as an RGBCOLOR in place and converted by hand.
                auto *p = reinterpret_cast<RGBCOLOR *>(row(rgb_want, y) + 3 * x);
                *p = hs_by_hand(*p, shift, sat);
            }
        ASSERT_EQ(PyxFilterImageHS(nullptr, pal.get(), shift, sat), 0);
        ASSERT_EQ(PyxFilterImageHS(nullptr, rgb.get(), shift, sat), 0);
        EXPECT_EQ(std::memcmp(rec(pal)->colormap, want, sizeof want), 0) << shift;
        // The gray map is recomputed from the new colour as (150 g + 76 r + 29 b) >> 8.
        EXPECT_EQ(rec(pal)->graymap[9],
                  (want[9].green * 150 + want[9].red * 76 + want[9].blue * 29) >> 8);
        EXPECT_TRUE(same_bytes(rgb, rgb_want)) << shift;
    }
}

TEST(HueSaturation, RefusesGrayWithoutMonitorCall)
{
    auto g = gray8(3, 3, 5);
    auto bw = make_image(3, 3, 1, 1);
    Monitor m;
    // Gray and 1-bit images are refused before any monitor call, while a 4-bit palette reports
    // once per map entry.
    EXPECT_EQ(PyxFilterImageHS(m.get(), g.get(), 10, 0), PYXERR_TYPE);
    EXPECT_EQ(PyxFilterImageHS(m.get(), bw.get(), 10, 0), PYXERR_TYPE);
    EXPECT_TRUE(m.calls.empty());
    auto pal = make_image(3, 3, 4, 3);
    EXPECT_EQ(PyxFilterImageHS(m.get(), pal.get(), 10, 0), 0);
    EXPECT_EQ(m.calls.size(), 17u); // 16 entries and the closing call
}

// --- brightness and contrast ------------------------------------------------

TEST(BrightnessContrast, TableEnds)
{
    std::mt19937 rng(41);
    auto img = random_image(rng, 16, 16, {8, 2});
    auto hard = copy_of(img);
    // Contrast 100 thresholds at 128, with values below it going to 0 and the rest to 255.
    ASSERT_EQ(PyxFilterImageBC(nullptr, hard.get(), 0, 100), 0);
    for (LONG i = 0; i < 16; ++i) EXPECT_EQ(row(hard, 3)[i], row(img, 3)[i] < 128 ? 0 : 255);
    auto flatten = copy_of(img);
    // Contrast -100 flattens every pixel to 128, and brightness 100 takes every pixel to 255.
    ASSERT_EQ(PyxFilterImageBC(nullptr, flatten.get(), 0, -100), 0);
    EXPECT_EQ(row(flatten, 5)[5], 128);
    auto bright = copy_of(img);
    ASSERT_EQ(PyxFilterImageBC(nullptr, bright.get(), 100, 0), 0);
    for (LONG i = 0; i < 16; ++i) EXPECT_EQ(row(bright, 7)[i], 255);
}

TEST(BrightnessContrast, FactorsFromTheContrastTable)
{
    // contrast 0: F(50) = 1000, the identity; +2: F(51) = 1031;
    // -40: F(30) = 509. Brightness 10 adds 25.
    auto img = make_image(256, 1, 8, 2);
    for (LONG i = 0; i < 256; ++i) row(img, 0)[i] = static_cast<BYTE>(i);
    auto same = copy_of(img);
    ASSERT_EQ(PyxFilterImageBC(nullptr, same.get(), 0, 0), 0);
    EXPECT_TRUE(same_bytes(same, img));
    auto up = copy_of(img);
    ASSERT_EQ(PyxFilterImageBC(nullptr, up.get(), 10, 2), 0);
    auto down = copy_of(img);
    ASSERT_EQ(PyxFilterImageBC(nullptr, down.get(), 0, -40), 0);
    // Brightness is applied and limited before contrast: for 200, 225 - 128 = 97, then 1031 * 97 /
    // 1000 = 100, giving 228; for 0 with -40, 509 * -128 / 1000 = -65, giving 63.
    for (LONG i = 0; i < 256; ++i) {
        const LONG b = std::min<LONG>(255, i + 25);
        EXPECT_EQ(row(up, 0)[i], std::clamp<LONG>(1031 * (b - 128) / 1000 + 128, 0, 255)) << i;
        EXPECT_EQ(row(down, 0)[i], 509 * (i - 128) / 1000 + 128) << i;
    }
}

TEST(BrightnessContrast, NibblesPalettesAndTrueColour)
{
    auto g4 = make_image(3, 1, 4, 2);
    // The 3-pixel 4-bit row takes two bytes, and the low nibble of the second is spare.
    row(g4, 0)[0] = 0x7F;
    row(g4, 0)[1] = 0x30;
    ASSERT_EQ(PyxFilterImageBC(nullptr, g4.get(), 0, 100), 0);
    // A nibble is scaled by 17 before the table: 7 becomes 119, under 128, so it goes to 0; 15
    // becomes 255 and stays 15.
    EXPECT_EQ(row(g4, 0)[0], 0x0F); // 7 x 17 = 119 -> 0; 255 -> 15
    EXPECT_EQ(row(g4, 0)[1], 0x00); // the pixel's nibble; the spare one kept
    row(g4, 0)[1] = 0x3A;
    ASSERT_EQ(PyxFilterImageBC(nullptr, g4.get(), 0, 0), 0);
    EXPECT_EQ(row(g4, 0)[1], 0x3A); // the spare low nibble is left alone

    auto pal = make_image(2, 2, 4, 3);
    const RGBCOLOR c{10, 200, 130};
    // The entry's blue 10 and red 130 fall on either side of 128 under full contrast, giving 0 and
    // 255.
    PyxSetColormapEntries(pal.get(), 5, 1, &c);
    Monitor m;
    ASSERT_EQ(PyxFilterImageBC(m.get(), pal.get(), 0, 100), 0);
    EXPECT_EQ(rec(pal)->colormap[5].blue, 0);
    EXPECT_EQ(rec(pal)->colormap[5].green, 255);
    EXPECT_EQ(rec(pal)->colormap[5].red, 255);
    // (255 * 150 + 255 * 76) >> 8 = 57630 >> 8 = 225.
    EXPECT_EQ(rec(pal)->graymap[5], (255 * 150 + 255 * 76) >> 8);
    EXPECT_EQ(m.calls.size(), 17u);

    auto rgb = make_image(2, 1, 24, 4);
    row(rgb, 0)[4] = 200;
    ASSERT_EQ(PyxFilterImageBC(nullptr, rgb.get(), 0, -100), 0);
    // All six bytes go to 128 under contrast -100, including the 200 and the zeros.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row(rgb, 0)[i], 128);

    auto bw = make_image(8, 1, 1, 1);
    auto g1 = make_image(8, 1, 1, 2);
    Monitor quiet;
    // 1-bit images are refused whatever their type, before any monitor call.
    EXPECT_EQ(PyxFilterImageBC(quiet.get(), bw.get(), 0, 0), PYXERR_TYPE);
    EXPECT_EQ(PyxFilterImageBC(quiet.get(), g1.get(), 0, 0), PYXERR_TYPE);
    EXPECT_TRUE(quiet.calls.empty());
}

// --- mosaic -------------------------------------------------------------------

TEST(Mosaic, BlocksTakeTheirMean)
{
    std::mt19937 rng(43);
    auto img = random_image(rng, 7, 5, {24, 4});
    auto before = copy_of(img);
    // Blocks of size 1 leave the image unchanged.
    ASSERT_EQ(PyxMosaic(nullptr, img.get(), 1), 0);
    EXPECT_TRUE(same_bytes(img, before));

    auto g = make_image(5, 3, 8, 2);
    const BYTE v[3][5] = {{1, 2, 3, 4, 50}, {5, 6, 7, 8, 60}, {9, 9, 9, 9, 70}};
    for (LONG y = 0; y < 3; ++y) std::memcpy(row(g, y), v[y], 5);
    Monitor m;
    ASSERT_EQ(PyxMosaic(m.get(), g.get(), 2), 0);
    // Each 2 x 2 mean truncates: (1 + 2 + 5 + 6) / 4 = 3.5 gives 3, and (3 + 4 + 7 + 8) / 4 = 5.5
    // gives 5; the partial blocks at the right edge and bottom row average only the pixels they
    // hold.
    const BYTE want[3][5] = {{3, 3, 5, 5, 55}, {3, 3, 5, 5, 55}, {9, 9, 9, 9, 70}};
    for (LONG y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(row(g, y), want[y], 5), 0) << y;
    // One call per row of blocks, then a closing {0, 0}.
    EXPECT_EQ(m.calls, (Calls{{1, 2}, {2, 2}, {0, 0}}));

    ASSERT_EQ(PyxMosaic(nullptr, g.get(), 100), 0);
    // A block larger than the image covers it all, so every pixel takes the mean of the 15 values
    // the previous pass left: 248 / 15 = 16.
    const LONG mean = (3 * 4 + 5 * 4 + 55 * 2 + 9 * 4 + 70) / 15;
    EXPECT_EQ(row(g, 2)[4], mean);
    EXPECT_EQ(row(g, 0)[0], mean);

    auto pal = make_image(3, 3, 8, 3);
    Monitor quiet;
    // Palette images and block size 0 are refused before any monitor call.
    EXPECT_EQ(PyxMosaic(quiet.get(), pal.get(), 2), PYXERR_TYPE);
    EXPECT_EQ(PyxMosaic(quiet.get(), g.get(), 0), PYXERR_PARAM);
    EXPECT_TRUE(quiet.calls.empty());
}

// --- displacement -------------------------------------------------------------

TEST(Displace, FlatMapLeavesTheImageAndAShiftMovesIt)
{
    std::mt19937 rng(44);
    auto img = random_image(rng, 9, 4, {24, 4});
    auto before = copy_of(img);
    auto map = gray8(3, 2, 128);
    // A map of 128 everywhere means no displacement, with resampling off or on; the 3 x 2 map is
    // used with a 9 x 4 image.
    ASSERT_EQ(PyxDisplaceImage(nullptr, img.get(), map.get(), 80, -60, 0), 0);
    EXPECT_TRUE(same_bytes(img, before));
    ASSERT_EQ(PyxDisplaceImage(nullptr, img.get(), map.get(), 80, -60, 1), 0); // resampled
    EXPECT_TRUE(same_bytes(img, before));

    // m = 129, dispX 100: sx = 128, tx = j + 1. Column 0 is reached by none
    // and keeps its value; the last column is written last by itself.
    auto g = make_image(6, 2, 8, 2);
    for (LONG x = 0; x < 6; ++x) row(g, 0)[x] = row(g, 1)[x] = static_cast<BYTE>(10 + x);
    auto shift = gray8(1, 1, 129);
    Monitor m;
    ASSERT_EQ(PyxDisplaceImage(m.get(), g.get(), shift.get(), 100, 0, 0), 0);
    // Each pixel moves one column right; a target past the edge is limited to the last column, so
    // column 5 ends with its own 15, and column 0 keeps 10.
    const BYTE want[6] = {10, 10, 11, 12, 13, 15};
    EXPECT_EQ(std::memcmp(row(g, 1), want, 6), 0);
    EXPECT_EQ(m.calls, (Calls{{1, 2}, {2, 2}, {0, 0}}));

    // dispY 100 with m = 0: ty = i - 128 * (-128) / 128 = i + 128, limited.
    auto v = make_image(1, 3, 8, 2);
    for (LONG y = 0; y < 3; ++y) row(v, y)[0] = static_cast<BYTE>(y + 1);
    auto down = gray8(1, 1, 0);
    ASSERT_EQ(PyxDisplaceImage(nullptr, v.get(), down.get(), 0, 100, 0), 0);
    // Every pixel targets the last row, so row 0 keeps its 1 and row 2, written last, holds its
    // own 3.
    EXPECT_EQ(row(v, 0)[0], 1);
    EXPECT_EQ(row(v, 2)[0], 3);
}

TEST(Displace, MapMustBeEightBitGray)
{
    auto img = gray8(4, 4, 1);
    auto pal = make_image(4, 4, 8, 3);
    auto g4 = make_image(4, 4, 4, 2);
    Monitor m;
    // The map must be 8-bit gray: palette or 4-bit maps are PYXERR_PARAM, a 4-bit image is
    // PYXERR_TYPE, and none of them calls the monitor.
    EXPECT_EQ(PyxDisplaceImage(m.get(), img.get(), pal.get(), 10, 10, 0), PYXERR_PARAM);
    EXPECT_EQ(PyxDisplaceImage(m.get(), img.get(), g4.get(), 10, 10, 0), PYXERR_PARAM);
    EXPECT_EQ(PyxDisplaceImage(m.get(), g4.get(), img.get(), 10, 10, 0), PYXERR_TYPE);
    EXPECT_TRUE(m.calls.empty());
}

// --- diffusion ----------------------------------------------------------------

TEST(Diffuse, ZeroRangesLeaveTheImage)
{
    std::mt19937 rng(45);
    for (const Format f : kFormats) {
        auto img = random_image(rng, 11, 6, f);
        auto before = copy_of(img);
        // Zero ranges leave every format byte for byte, and a negative range is refused before any
        // monitor call.
        ASSERT_EQ(PyxDiffuseImage(nullptr, img.get(), 0, 0), 0);
        EXPECT_TRUE(same_bytes(img, before)) << f.bpp;
    }
    auto img = gray8(3, 3, 0);
    Monitor m;
    EXPECT_EQ(PyxDiffuseImage(m.get(), img.get(), -1, 0), PYXERR_PARAM);
    EXPECT_TRUE(m.calls.empty());
}

TEST(Diffuse, PixelsStayInTheirWindow)
{
    // Every value unique: each output pixel is its own old value or comes
    // from the source rows that may reach it (ty in i - 1 .. i + 2, same
    // column when rangeX is 0).
    auto img = make_image(8, 30, 8, 2);
    for (LONG y = 0; y < 30; ++y)
        for (LONG x = 0; x < 8; ++x) row(img, y)[x] = static_cast<BYTE>(y * 8 + x);
    PyxSrand(5);
    ASSERT_EQ(PyxDiffuseImage(nullptr, img.get(), 0, 2), 0);
    int moved = 0;
    for (LONG y = 0; y < 30; ++y)
        for (LONG x = 0; x < 8; ++x) {
            const LONG v = row(img, y)[x];
            const LONG sy = v / 8, sx = v % 8;
            if (x == 0) {
                EXPECT_EQ(v, y * 8); // column 0 never receives a pixel
                continue;
            }
            EXPECT_EQ(sx, x);
            // The target row is i + 2 - rand % 4, i.e. i - 1..i + 2, so the pixel seen at row y
            // came from rows y - 2..y + 1.
            EXPECT_TRUE(sy >= y - 2 && sy <= y + 1) << x << "," << y << " from row " << sy;
            moved += sy != y;
        }
    // Requiring over 20 moved pixels shows the seeded generator did shift rows rather than leave
    // the image as it was.
    EXPECT_GT(moved, 20);
}

TEST(Diffuse, FollowsTheGeneratorDraws)
{
    // The same rules spelled out with a full second image instead of a ring.
    std::mt19937 rng(46);
    for (const Format f : kFormats)
        for (auto [a, b] : {std::pair<LONG, LONG>{1, 1}, {3, 0}, {0, 1}, {2, 5}, {4, 40}}) {
            auto img = random_image(rng, uniform(rng, 1, 17), uniform(rng, 1, 12), f);
            auto want = copy_of(img);
            PyxSrand(static_cast<ULONG>(a * 100 + b));
            const LONG W = rec(img)->cx, H = rec(img)->cy;
            for (LONG i = 0; i < H; ++i)
                for (LONG j = 0; j < W; ++j) {
                    LONG tx = j, ty = i;
                    // Draws are taken per pixel, x before y, and only for a nonzero range, so this
                    // loop stays in step with the library's generator; a target is kept only for
                    // columns above 0 and rows inside the image.
                    if (a) tx = j + a - PyxRand() % (2 * a);
                    if (b) ty = i + b - PyxRand() % (2 * b);
                    if (tx > 0 && tx < W && ty >= 0 && ty < H) {
                        LONG index = 0;
                        RGBCOLOR c{};
                        // Reading from the unchanged image and writing into a separate copy means
                        // pixels moved earlier are never moved again.
                        PyxGetImagePixel(img.get(), j, i, &index, &c);
                        PyxSetImagePixel(want.get(), tx, ty, index, &c);
                    }
                }
            // Reseeding with the same value makes the library see the same draws as the loop
            // above.
            PyxSrand(static_cast<ULONG>(a * 100 + b));
            ASSERT_EQ(PyxDiffuseImage(nullptr, img.get(), a, b), 0);
            EXPECT_TRUE(same_bytes(img, want)) << f.bpp << " " << a << "," << b;
        }
}

// --- merge ----------------------------------------------------------------------

TEST(Merge, WithoutAlphaCopiesTheOverlap)
{
    std::mt19937 rng(47);
    for (const Format f : kFormats) {
        auto dst = random_image(rng, 12, 9, f);
        auto src = random_image(rng, 8, 7, f);
        auto before = copy_of(dst);
        Monitor m;
        // The 8 x 7 source at (-5, -5) overlaps only the destination's 3 x 2 corner, taking source
        // columns 5..7 and rows 5..6; every other pixel must keep its old value.
        ASSERT_EQ(PyxMergeImage(m.get(), dst.get(), src.get(), -5, -5), 0);
        for (LONG y = 0; y < 9; ++y)
            for (LONG x = 0; x < 12; ++x)
                if (x < 3 && y < 2)
                    ASSERT_EQ(pixel(dst, x, y), pixel(src, x + 5, y + 5)) << f.bpp;
                else
                    ASSERT_EQ(pixel(dst, x, y), pixel(before, x, y)) << f.bpp;
        EXPECT_EQ(m.calls, (Calls{{1, 2}, {2, 2}, {0, 0}}));
    }
}

TEST(Merge, AlphaWeightsBlendGrayAndTrueColour)
{
    auto dst = gray8(4, 2, 0);
    auto src = gray8(4, 2, 255);
    auto alpha = gray8(4, 2, 128);
    row(alpha, 1)[3] = 0;
    // Alpha 128 gives 255 * 128 / 255 = 128, and alpha 0 keeps the destination.
    ASSERT_EQ(PyxSetImageAlpha(src.get(), alpha.get()), 0);
    ASSERT_EQ(PyxMergeImage(nullptr, dst.get(), src.get(), 0, 0), 0);
    EXPECT_EQ(row(dst, 0)[0], 128);
    EXPECT_EQ(row(dst, 1)[3], 0);

    auto d24 = make_image(2, 1, 24, 4);
    fill_bytes(d24, 100);
    auto s24 = make_image(2, 1, 24, 4);
    fill_bytes(s24, 200);
    auto a2 = gray8(2, 1, 51);
    PyxSetImageAlpha(s24.get(), a2.get());
    ASSERT_EQ(PyxMergeImage(nullptr, d24.get(), s24.get(), 1, 0), 0);
    EXPECT_EQ(row(d24, 0)[0], 100);
    // Offset 1 leaves pixel 0 alone; pixel 1 weights the destination by 255 - 51 = 204: (20400 +
    // 10200) / 255 = 120.
    EXPECT_EQ(row(d24, 0)[3], (100 * 204 + 200 * 51) / 255);

    // Palette pixels are not blended: any weight copies.
    auto dp = make_image(3, 1, 8, 3);
    auto sp = make_image(3, 1, 8, 3);
    fill_bytes(sp, 9);
    auto ap = gray8(3, 1, 1);
    row(ap, 0)[1] = 0;
    PyxSetImageAlpha(sp.get(), ap.get());
    ASSERT_EQ(PyxMergeImage(nullptr, dp.get(), sp.get(), 0, 0), 0);
    EXPECT_EQ(row(dp, 0)[0], 9);
    EXPECT_EQ(row(dp, 0)[1], 0);
}

TEST(Merge, RefusesMismatchesAndBadAlphaPlanes)
{
    auto dst = gray8(4, 4, 0);
    auto pal = make_image(4, 4, 8, 3);
    auto src = gray8(4, 4, 1);
    Monitor m;
    // A palette source on a gray destination is a mismatch, as is an alpha plane narrower than its
    // source.
    EXPECT_EQ(PyxMergeImage(m.get(), dst.get(), pal.get(), 0, 0), PYXERR_MISMATCH);
    auto small = gray8(2, 4, 1);
    PyxSetImageAlpha(src.get(), small.get());
    EXPECT_EQ(PyxMergeImage(m.get(), dst.get(), src.get(), 0, 0), PYXERR_MISMATCH);
    PyxDeleteImageAlpha(src.get());
    // After the alpha is removed, offsets of 4 and -4 miss the 4-wide destination: 0 is returned,
    // the monitor is never called and the image is unchanged.
    EXPECT_EQ(PyxMergeImage(m.get(), dst.get(), src.get(), 4, 0), 0); // no overlap
    EXPECT_EQ(PyxMergeImage(m.get(), dst.get(), src.get(), -4, 0), 0);
    EXPECT_TRUE(m.calls.empty());
    EXPECT_EQ(row(dst, 0)[0], 0);
}

// Golden checksums, one per effect: seeded random images of every pixel
// format with random colour maps and random arguments. The constants come
// from runs whose pieces the tests above check against the rules.

template <class Op> std::uint32_t golden(std::uint32_t seed, Op op)
{
    std::mt19937 rng(seed);
    Crc32 crc;
    // Both generators start from the seed, so the image sizes and the library's own random draws
    // repeat on every run.
    PyxSrand(seed);
    for (int round = 0; round < 4; ++round)
        for (const Format f : kFormats) {
            auto img = random_image(rng, uniform(rng, 1, 30), uniform(rng, 1, 30), f);
            random_map(rng, img);
            crc.add_long(op(rng, img, crc));
            crc.add_image(img);
            // The colour and gray maps enter the CRC as well, so effects that change only the
            // palette still show in the result.
            crc.add(rec(img)->colormap, sizeof rec(img)->colormap);
            crc.add(rec(img)->graymap, sizeof rec(img)->graymap);
        }
    return crc.value();
}

TEST(EffectsGolden, WaterDrop)
{
    const auto crc = golden(21, [](std::mt19937 &, const Image &img, Crc32 &c) {
        HIMAGE h = nullptr;
        const LONG rc = PyxFilterWaterDrop(nullptr, img.get(), &h);
        Image drop(h);
        // Only a created image is folded in; the result code enters the CRC either way.
        if (drop) c.add_image(drop);
        return rc;
    });
    EXPECT_EQ(crc, 0x89DE1EB4u);
}

TEST(EffectsGolden, HueSaturation)
{
    const auto crc = golden(22, [](std::mt19937 &rng, const Image &img, Crc32 &) {
        // Shifts beyond one turn exercise the wrap, and saturation runs from removal to beyond the
        // cap.
        return PyxFilterImageHS(nullptr, img.get(), uniform(rng, -400, 400),
                                uniform(rng, -100, 150));
    });
    EXPECT_EQ(crc, 0xE5761DA3u);
}

TEST(EffectsGolden, BrightnessContrast)
{
    const auto crc = golden(23, [](std::mt19937 &rng, const Image &img, Crc32 &) {
        return PyxFilterImageBC(nullptr, img.get(), uniform(rng, -100, 100),
                                uniform(rng, -100, 100));
    });
    EXPECT_EQ(crc, 0xF2ACA045u);
}

TEST(EffectsGolden, Mosaic)
{
    const auto crc = golden(24, [](std::mt19937 &rng, const Image &img, Crc32 &) {
        return PyxMosaic(nullptr, img.get(), uniform(rng, 1, 9));
    });
    EXPECT_EQ(crc, 0x3F58C89Au);
}

TEST(EffectsGolden, Displace)
{
    const auto crc = golden(25, [](std::mt19937 &rng, const Image &img, Crc32 &) {
        // A random gray map of its own size; the last draw chooses resampling off or on.
        auto map = random_image(rng, uniform(rng, 1, 12), uniform(rng, 1, 12), {8, 2});
        return PyxDisplaceImage(nullptr, img.get(), map.get(), uniform(rng, -150, 150),
                                uniform(rng, -150, 150), uniform(rng, 0, 1));
    });
    EXPECT_EQ(crc, 0x4C543258u);
}

TEST(EffectsGolden, Diffuse)
{
    const auto crc = golden(26, [](std::mt19937 &rng, const Image &img, Crc32 &) {
        return PyxDiffuseImage(nullptr, img.get(), uniform(rng, 0, 5), uniform(rng, 0, 5));
    });
    EXPECT_EQ(crc, 0xBF858708u);
}

TEST(EffectsGolden, Merge)
{
    const auto crc = golden(27, [](std::mt19937 &rng, const Image &img, Crc32 &) {
        // The source shares the image's format, so most merges run rather than fail as mismatches.
        auto src = random_image(rng, uniform(rng, 1, 30), uniform(rng, 1, 30),
                                {rec(img)->bitsperpixel, rec(img)->imagetype});
        // This draw consumes a value whichever branch runs, so the arguments drawn after it depend
        // on it.
        if (rng() & 1) {
            auto alpha = random_image(rng, rec(src)->cx, rec(src)->cy, {8, 2});
            PyxSetImageAlpha(src.get(), alpha.get());
        }
        return PyxMergeImage(nullptr, img.get(), src.get(), uniform(rng, -20, 20),
                             uniform(rng, -20, 20));
    });
    EXPECT_EQ(crc, 0x496D688Cu);
}

} // namespace
