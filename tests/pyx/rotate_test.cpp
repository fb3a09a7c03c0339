// Rotation by any angle, the exact quarter and half turns, sub-image copies
// and rectangle fills.
#include "geom_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace geomtest;

namespace {

// Runs PyxRotateImage with the angle in tenths of a degree and an optional monitor, and expects
// status 0. The handle starts non-null, so the returned Image only wraps a real image if the call
// writes one.
Image rotate(const Image &src, LONG angle, RGBCOLOR bg = {0, 0, 0}, PRGMON *mon = nullptr)
{
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    const LONG rc = PyxRotateImage(mon, src.get(), &h, angle, &bg);
    EXPECT_EQ(rc, 0);
    return Image(h);
}

// The general path written out per pixel from the rules, with no tables.
Image reference_rotation(const Image &src, LONG cosine, LONG sine, LONG bgIndex, RGBCOLOR bg)
{
    // Rebuilds the general rotation from its fixed-point rules. The cosine and sine arrive scaled
    // by 10000 and become 12-bit fractions. For example, cosine 7071 gives 7071 * 4096 / 10000 =
    // 2896, truncated.
    const LONG W = rec(src)->cx, H = rec(src)->cy;
    const std::int64_t fc = std::int64_t{cosine} * 4096 / 10000;
    // The sine is negated after the division, so truncation happens on the magnitude and +7071 and
    // -7071 give -2896 and +2896.
    const std::int64_t fs = -(std::int64_t{sine} * 4096) / 10000;
    std::int64_t minx = 0, maxx = 0, miny = 0, maxy = 0;
    // Only three corners are mapped, because the origin corner maps to (0, 0), which the zero
    // starting bounds already hold.
    for (auto [x, y] : {std::pair<std::int64_t, std::int64_t>{W, 0}, {0, H}, {W, H}}) {
        minx = std::min(minx, fc * x + fs * y);
        maxx = std::max(maxx, fc * x + fs * y);
        miny = std::min(miny, -fs * x + fc * y);
        maxy = std::max(maxy, -fs * x + fc * y);
    }
    auto ceil4096 = [](std::int64_t v) {
        return static_cast<std::int64_t>(std::ceil(static_cast<double>(v) / 4096.0));
    };
    // The box runs from one less than the rounded-up minimum to the rounded-up maximum. At angle 0
    // (fc = 4096, fs = 0) a W-wide source gives left = -1 and right = W, so the result is W + 1
    // wide.
    const std::int64_t left = ceil4096(minx) - 1, right = ceil4096(maxx);
    const std::int64_t top = ceil4096(miny) - 1, bottom = ceil4096(maxy);
    Image dst = make_image(static_cast<LONG>(right - left), static_cast<LONG>(bottom - top),
                           rec(src)->bitsperpixel, rec(src)->imagetype);
    for (LONG i = 0; i < rec(dst)->cy; ++i)
        for (LONG j = 0; j < rec(dst)->cx; ++j) {
            // Each destination pixel is mapped back into the source with the inverse rotation. X
            // and Y are offset by left and top, so column 0 is coordinate left.
            const std::int64_t X = left + j, Y = top + i;
            // The shift drops the 12 fraction bits. At angle 0, X = -1 gives sx = -1, which falls
            // outside the source and picks the background.
            const std::int64_t sx = (fc * X - fs * Y) >> 12, sy = (fs * X + fc * Y) >> 12;
            // Pixels outside the source keep the background index and colour. Inside ones take
            // both from PyxGetImagePixel.
            LONG index = bgIndex;
            RGBCOLOR c = bg;
            if (sx >= 0 && sx < W && sy >= 0 && sy < H)
                PyxGetImagePixel(src.get(), static_cast<LONG>(sx), static_cast<LONG>(sy), &index,
                                 &c);
            PyxSetImagePixel(dst.get(), j, i, index, &c);
        }
    return dst;
}

// Each of 900, 2700, -900 and 4500 swaps the 7x3 size, so negative angles and angles past a full
// turn fold onto a quarter turn. A half turn keeps the size.
TEST(Rotate, QuarterTurnsSwapTheSizeAndNegativeAnglesNormalise)
{
    auto src = make_image(7, 3, 8, 2);
    for (LONG angle : {900, 2700, -900, 4500}) {
        auto d = rotate(src, angle);
        EXPECT_EQ(rec(d)->cx, 3) << angle;
        EXPECT_EQ(rec(d)->cy, 7) << angle;
    }
    auto h = rotate(src, 1800);
    EXPECT_EQ(rec(h)->cx, 7);
    EXPECT_EQ(rec(h)->cy, 3);
}

TEST(Rotate, QuarterTurnsPlaceRowsAsColumns)
{
    // 3 x 2 gray image: row 0 = 1 2 3, row 1 = 4 5 6.
    auto src = make_image(3, 2, 8, 2);
    const BYTE v[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (LONG y = 0; y < 2; ++y) std::memcpy(row(src, y), v[y], 3);
    // 900: destination (row j, column i) = source (row H - 1 - i, column j).
    auto a = rotate(src, 900);
    const LONG want900[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    // 2700: destination (row W - 1 - j, column i) = source (row i, column j).
    auto b = rotate(src, 2700);
    const LONG want2700[3][2] = {{3, 6}, {2, 5}, {1, 4}};
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 2; ++x) {
            // pixel takes the column before the row, so the want arrays are indexed [row][column].
            EXPECT_EQ(pixel(a, x, y), want900[y][x]) << x << "," << y;
            EXPECT_EQ(pixel(b, x, y), want2700[y][x]) << x << "," << y;
        }
}

TEST(Rotate, QuarterTurnsMapEveryPixelOfLargeImages)
{
    // Sizes that take the banded, tiled and vector paths and their
    // remainders: 8-bit images are turned in tiles of 256 source rows by 64
    // columns, with narrower edges and shorter last bands done by blocks of
    // 16 and single pixels.
    std::mt19937 rng(8);
    for (const Format f : kFormats)
        for (auto [W, H] : {std::pair<LONG, LONG>{70, 150},
                            {16, 64},
                            {47, 129},
                            {65, 257},
                            {131, 513},
                            {3, 256},
                            {64, 1},
                            {1, 17},
                            {33, 512}}) {
            auto src = random_image(rng, W, H, f);
            auto a = rotate(src, 900);
            auto b = rotate(src, 2700);
            // Only the width is asserted. The pixel loop below reads W rows of both results.
            ASSERT_EQ(rec(a)->cx, H);
            // Row padding stays zero (8- and 24-bit rows; the 1- and 4-bit
            // turns keep their own padding rules).
            if (f.bpp >= 8)
                for (const Image *img : {&a, &b}) {
                    // Bytes in use per destination row are H source rows times bytes per pixel.
                    // For example, H = 150 at 24 bits gives 450, and every later byte up to
                    // bytesperline must be zero.
                    const std::size_t used = static_cast<std::size_t>(H) * (f.bpp / 8);
                    for (LONG y = 0; y < W; ++y)
                        for (std::size_t k = used;
                             k < static_cast<std::size_t>(rec(*img)->bytesperline); ++k)
                            ASSERT_EQ(row(*img, y)[k], 0) << f.bpp << " " << W << "x" << H;
                }
            for (LONG y = 0; y < H; ++y)
                for (LONG x = 0; x < W; ++x) {
                    // A 900 turn sends source (x, y) to column H - 1 - y, row x.
                    ASSERT_EQ(pixel(a, H - 1 - y, x), pixel(src, x, y))
                        << f.bpp << " " << x << "," << y;
                    // A 2700 turn sends source (x, y) to column y, row W - 1 - x.
                    ASSERT_EQ(pixel(b, y, W - 1 - x), pixel(src, x, y))
                        << f.bpp << " " << x << "," << y;
                }
        }
}

TEST(Rotate, ExactTurnsGiveBackEveryPixelInEveryFormat)
{
    std::mt19937 rng(7);
    for (const Format f : kFormats)
        for (auto [w, h] : {std::pair<LONG, LONG>{1, 1}, {13, 7}, {9, 40}, {33, 17}}) {
            auto src = random_image(rng, w, h, f);
            auto there = rotate(src, 900);
            // A 900 turn followed by 2700 must give back the source bit for bit, including the 1x1
            // and odd widths that end mid-byte.
            auto back = rotate(there, 2700);
            EXPECT_TRUE(same_pixels(src, back)) << f.bpp << " " << w << "x" << h;
            auto half = rotate(rotate(src, 1800), 1800);
            EXPECT_TRUE(same_pixels(src, half)) << f.bpp << " " << w << "x" << h;
            auto q = rotate(src, 2700);
            auto q2 = rotate(rotate(q, 900), 900);
            // 2700, then 900 twice, is one quarter turn by 900.
            EXPECT_TRUE(same_pixels(q2, rotate(src, 900))) << f.bpp;
        }
}

// A 5x3 all-zero 1-bit image turns into 3 pixels per row. The top three bits of byte 0 hold them
// and are zero; the five low bits and the later bytes checked are set, so 0x1F and 0xFF.
TEST(Rotate, OneBitQuarterTurnLeavesRowEndsSet)
{
    auto src = make_image(5, 3, 1, 1); // all zero
    auto d = rotate(src, 900);
    // 3 pixels a row, 4 bytes a row: the pixels are 0, everything else set.
    for (LONG y = 0; y < 5; ++y) {
        EXPECT_EQ(row(d, y)[0], 0x1F) << y;
        EXPECT_EQ(row(d, y)[1], 0xFF);
        EXPECT_EQ(row(d, y)[3], 0xFF);
    }
}

// Angles 0 and ±3600 are not sent to the exact turns. The general box adds one column on the left
// and one row on the top, so 6x4 becomes 7x5 with the background there and the source shifted by
// one.
TEST(Rotate, ZeroAndFullTurnTakeTheGeneralPath)
{
    std::mt19937 rng(3);
    auto src = random_image(rng, 6, 4, {24, 4});
    const RGBCOLOR bg{1, 2, 3};
    for (LONG angle : {0, 3600, -3600}) {
        auto d = rotate(src, angle, bg);
        ASSERT_EQ(rec(d)->cx, 7);
        ASSERT_EQ(rec(d)->cy, 5);
        // pixel returns the first colour component in its lowest byte, so bg {1, 2, 3} reads back
        // as 0x030201.
        for (LONG x = 0; x < 7; ++x) EXPECT_EQ(pixel(d, x, 0), 0x030201);
        for (LONG y = 0; y < 5; ++y) EXPECT_EQ(pixel(d, 0, y), 0x030201);
        for (LONG y = 1; y < 5; ++y)
            for (LONG x = 1; x < 7; ++x) EXPECT_EQ(pixel(d, x, y), pixel(src, x - 1, y - 1));
    }
}

TEST(Rotate, AnglesTakeTheirCosineAndSineFromTheTable)
{
    // (angle, cosine, sine) from the table: T[450] = 7071, T[300] = 8660,
    // T[600] = 5000, T[1] = 9999, T[899] = 17, T[200] = 9396, T[700] = 3420.
    const LONG cases[][3] = {{450, 7071, 7071},    {300, 8660, 5000},   {1, 9999, 17},
                             {2000, -9396, -3420}, {1200, -5000, 8660}, {3300, 8660, -5000}};
    std::mt19937 rng(11);
    auto src = random_image(rng, 9, 5, {8, 3});
    random_map(rng, src);
    for (const auto &c : cases) {
        // Rotating by the angle must give the same bytes as PyxRotateImmediate given that angle
        // with the cosine and sine above. Whole data blocks are compared from row 0 onward.
        auto a = rotate(src, c[0]);
        HIMAGE h = nullptr;
        const RGBCOLOR bg{0, 0, 0};
        ASSERT_EQ(PyxRotateImmediate(nullptr, src.get(), &h, c[0], c[1], c[2], &bg), 0);
        Image b(h);
        EXPECT_EQ(rec(a)->datasize, rec(b)->datasize) << c[0];
        EXPECT_EQ(std::memcmp(row(a, 0), row(b, 0), static_cast<std::size_t>(rec(a)->datasize)), 0)
            << c[0];
    }
}

TEST(Rotate, GeneralPathMatchesThePerPixelRules)
{
    std::mt19937 rng(5);
    for (const Format f : kFormats)
        for (LONG angle : {1, 450, 1234, 2000, 3001, 3599}) {
            auto src = random_image(rng, uniform(rng, 1, 19), uniform(rng, 1, 19), f);
            random_map(rng, src);
            const RGBCOLOR bg{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                              static_cast<BYTE>(rng())};
            auto got = rotate(src, angle, bg);
            const double rad = angle / 10.0 * M_PI / 180.0;
            // The casts truncate toward zero, which reproduces the table values. For example, 450
            // gives 7071.07 → 7071, and angle 1 gives 9999 and 17.
            const LONG c = static_cast<LONG>(10000 * std::cos(rad)),
                       s = static_cast<LONG>(10000 * std::sin(rad));
            // A 24-bit image has no index, so it uses 0. Other formats pick the map entry nearest
            // the background among 2^bpp entries (2, 16 or 256).
            const LONG bgIndex = f.bpp == 24 ? 0
                                             : PyxGetNearestColor(&bg, rec(src)->colormap,
                                                                  f.bpp == 8 ? 256 : 1 << f.bpp);
            auto want = reference_rotation(src, c, s, bgIndex, bg);
            EXPECT_TRUE(same_pixels(got, want)) << f.bpp << " angle " << angle;
            // The colour map passes on (palette and bi-level), gray keeps its ramp.
            EXPECT_EQ(
                std::memcmp(rec(got)->colormap, rec(src)->colormap, sizeof rec(src)->colormap), 0);
        }
}

TEST(Rotate, OneBitBackgroundIsTheNearestMapEntry)
{
    auto src = make_image(16, 16, 1, 1); // map 0 black, 1 white; pixels 0
    // Near-white 250 is nearest to entry 1 (white), and 5 is nearest to entry 0. The centre still
    // shows a source pixel, which is 0.
    auto d = rotate(src, 450, RGBCOLOR{250, 250, 250});
    EXPECT_EQ(pixel(d, 0, 0), 1); // a corner no source pixel covers
    EXPECT_EQ(pixel(d, rec(d)->cx / 2, rec(d)->cy / 2), 0);
    auto k = rotate(src, 450, RGBCOLOR{5, 5, 5});
    EXPECT_EQ(pixel(k, 0, 0), 0);
}

TEST(Rotate, MonitorAndCancel)
{
    std::mt19937 rng(1);
    auto src = random_image(rng, 5, 3, {8, 2});
    {
        // Quarter turn: a step per source row, its own closing call, then
        // the rotation's.
        Monitor m;
        auto d = rotate(src, 900, {}, m.get());
        // Three source rows give calls (1,3), (2,3) and (3,3), then one closing call from the
        // quarter-turn step and one from the rotation.
        const std::vector<std::pair<ULONG, ULONG>> want = {{1, 3}, {2, 3}, {3, 3}, {0, 0}, {0, 0}};
        EXPECT_EQ(m.calls, want);
    }
    {
        Monitor m;
        auto d = rotate(src, 100, {}, m.get());
        // The general path reports once per destination row, starting at (1, cy), then makes a
        // single closing call.
        ASSERT_EQ(m.calls.size(), static_cast<std::size_t>(rec(d)->cy) + 1);
        EXPECT_EQ(m.calls.front(), (std::pair<ULONG, ULONG>{1, static_cast<ULONG>(rec(d)->cy)}));
        EXPECT_EQ(m.closing_calls(), 1u);
    }
    for (LONG angle : {900, 1800, 2700, 300}) {
        Monitor m;
        // Cancelling at the second call must return PYXERR_CANCEL, set the handle to null even
        // though it started non-null, and still close the monitor. This holds for each exact turn
        // and for the general angle 300.
        m.cancel_at = 2;
        HIMAGE h = reinterpret_cast<HIMAGE>(1);
        const RGBCOLOR bg{};
        EXPECT_EQ(PyxRotateImage(m.get(), src.get(), &h, angle, &bg), PYXERR_CANCEL) << angle;
        EXPECT_EQ(h, nullptr);
        EXPECT_GE(m.closing_calls(), 1u);
    }
}

// --- sub-images and fills ------------------------------------------------

TEST(CopySubImage, CopiesPixelsAtAnyAlignment)
{
    std::mt19937 rng(2);
    for (const Format f : kFormats) {
        auto src = random_image(rng, 37, 9, f);
        random_map(rng, src);
        for (int k = 0; k < 12; ++k) {
            const LONG x = uniform(rng, 0, 36), y = uniform(rng, 0, 8);
            // cx and cy are drawn so that x + cx ≤ 37 and y + cy ≤ 9, so every rectangle fits. The
            // odd width 37 makes starts fall at every bit offset within a byte.
            const LONG cx = uniform(rng, 1, 37 - x), cy = uniform(rng, 1, 9 - y);
            HIMAGE h = nullptr;
            ASSERT_EQ(PyxCopySubImage(src.get(), &h, x, y, cx, cy), 0);
            Image d(h);
            for (LONG i = 0; i < cy; ++i)
                for (LONG j = 0; j < cx; ++j)
                    ASSERT_EQ(pixel(d, j, i), pixel(src, x + j, y + i)) << f.bpp;
            // Padding of the new rows stays zero.
            const LONG used = (cx * f.bpp + 7) / 8;
            for (LONG i = 0; i < cy; ++i)
                for (LONG b = used; b < rec(d)->bytesperline; ++b) ASSERT_EQ(row(d, i)[b], 0);
            if (f.bpp < 24 && (cx * f.bpp) % 8) {
                // When the last used byte is only partly filled, its low bits past the pixels must
                // be zero. For example, 20 bits give 20 % 8 = 4 and spare = 0x0F, because pixels
                // fill a byte from its high bits.
                const BYTE spare = static_cast<BYTE>(0xFF >> ((cx * f.bpp) % 8));
                for (LONG i = 0; i < cy; ++i) ASSERT_EQ(row(d, i)[used - 1] & spare, 0);
            }
        }
    }
}

TEST(CopySubImage, PaletteKeepsItsMapGrayGetsTheRamp)
{
    std::mt19937 rng(4);
    auto pal = random_image(rng, 8, 8, {8, 3});
    random_map(rng, pal);
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCopySubImage(pal.get(), &h, 2, 2, 3, 3), 0);
    Image p(h);
    // A palette copy keeps both the colour map and the gray map as they are in the source.
    EXPECT_EQ(std::memcmp(rec(p)->colormap, rec(pal)->colormap, sizeof rec(pal)->colormap), 0);
    EXPECT_EQ(std::memcmp(rec(p)->graymap, rec(pal)->graymap, 256), 0);

    auto gray = random_image(rng, 8, 8, {4, 2});
    // A gray copy does not take the changed entry 3 from its source. It gets the ramp again, and
    // 51 is 3 × 17, the step of 16 levels over 0..255.
    rec(gray)->colormap[3] = RGBCOLOR{9, 9, 9}; // not what creation gives
    ASSERT_EQ(PyxCopySubImage(gray.get(), &h, 0, 0, 2, 2), 0);
    Image g(h);
    EXPECT_EQ(rec(g)->colormap[3].red, 51);
}

TEST(CopySubImage, RefusesRectanglesOutsideTheSource)
{
    auto src = make_image(10, 6, 8, 2);
    const LONG bad[][4] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {9, 0, 2, 1},
                           {0, 5, 1, 2},  {0, 0, 11, 1}, {2147483000, 0, 1000, 1}};
    for (const auto &r : bad) {
        HIMAGE h = reinterpret_cast<HIMAGE>(1);
        EXPECT_EQ(PyxCopySubImage(src.get(), &h, r[0], r[1], r[2], r[3]), PYXERR_RANGE);
        EXPECT_EQ(h, nullptr);
    }
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    // Zero width passes the range check but image creation refuses it. The handle is still
    // cleared.
    EXPECT_EQ(PyxCopySubImage(src.get(), &h, 0, 0, 0, 3), PYXERR_PARAM); // creation refuses
    EXPECT_EQ(h, nullptr);
}

TEST(FillSubImage, SetsPixelsOfEveryFormat)
{
    const RGBCOLOR c{10, 20, 30};
    auto bw = make_image(20, 3, 1, 1);
    // The arguments are monitor, image, x, y, width, height, index and colour. Here pixels 3..11
    // of row 1 are filled, and an index wider than one bit still reads back as a set pixel.
    ASSERT_EQ(PyxFillSubImage(nullptr, bw.get(), 3, 1, 9, 1, 5, nullptr), 0);
    for (LONG x = 0; x < 20; ++x) EXPECT_EQ(pixel(bw, x, 1), x >= 3 && x < 12 ? 1 : 0);
    ASSERT_EQ(PyxFillSubImage(nullptr, bw.get(), 4, 1, 2, 1, 0, nullptr), 0);
    EXPECT_EQ(pixel(bw, 4, 1), 0);
    EXPECT_EQ(pixel(bw, 6, 1), 1);

    auto nib = make_image(5, 2, 4, 3);
    fill_bytes(nib, 0x77);
    // With every byte at 0x77, pixels 1 and 2 are the low nibble of byte 0 and the high nibble of
    // byte 1. Only the low nibble A of 0x1A is written.
    ASSERT_EQ(PyxFillSubImage(nullptr, nib.get(), 1, 0, 2, 1, 0x1A, nullptr), 0);
    EXPECT_EQ(row(nib, 0)[0], 0x7A);
    EXPECT_EQ(row(nib, 0)[1], 0xA7);

    auto rgb = make_image(4, 4, 24, 4);
    Monitor m;
    // A 24-bit fill uses the colour and ignores index 0. Columns 1..2 of rows 1..3 are set, so
    // column 3 stays 0, and three rows give three progress calls and one closing call.
    ASSERT_EQ(PyxFillSubImage(m.get(), rgb.get(), 1, 1, 2, 3, 0, &c), 0);
    EXPECT_EQ(pixel(rgb, 1, 3), 0x1E140A);
    EXPECT_EQ(pixel(rgb, 3, 3), 0);
    const std::vector<std::pair<ULONG, ULONG>> want = {{1, 3}, {2, 3}, {3, 3}, {0, 0}};
    EXPECT_EQ(m.calls, want);
}

TEST(FillSubImage, RefusesRectanglesOutsideTheImageAndStopsOnCancel)
{
    auto img = make_image(8, 8, 8, 2);
    Monitor m;
    // 5 + 4 = 9 passes the 8-pixel width and y = -2 is negative. Both are refused before any
    // monitor call or write.
    EXPECT_EQ(PyxFillSubImage(m.get(), img.get(), 5, 0, 4, 1, 9, nullptr), PYXERR_RANGE);
    EXPECT_EQ(PyxFillSubImage(m.get(), img.get(), 0, -2, 1, 3, 9, nullptr), PYXERR_RANGE);
    EXPECT_TRUE(m.calls.empty());
    for (LONG y = 0; y < 8; ++y) EXPECT_EQ(pixel(img, 0, y), 0);

    m.cancel_at = 2;
    // The second monitor call cancels the fill. Rows 0 and 1 are already written and stay written,
    // and row 2 is never touched.
    EXPECT_EQ(PyxFillSubImage(m.get(), img.get(), 0, 0, 8, 8, 9, nullptr), PYXERR_CANCEL);
    EXPECT_EQ(pixel(img, 0, 1), 9);
    EXPECT_EQ(pixel(img, 0, 2), 0);
}

// Golden checksums: seeded random images of every pixel format (padding
// and colour maps included) and random arguments, one folded CRC per
// operation. The constants come from runs whose pieces the tests above check
// against the rules.

Image golden_source(std::mt19937 &rng, Format f)
{
    // Sizes 1..40 and random colour maps come from the shared generator. Every golden test
    // therefore depends on the exact order of its rng draws.
    auto src = random_image(rng, uniform(rng, 1, 40), uniform(rng, 1, 40), f);
    random_map(rng, src);
    return src;
}

RGBCOLOR random_colour(std::mt19937 &rng)
{
    return RGBCOLOR{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng())};
}

std::uint32_t golden_rotation(std::uint32_t seed, bool exact)
{
    std::mt19937 rng(seed);
    Crc32 crc;
    for (int round = 0; round < 4; ++round)
        for (const Format f : kFormats) {
            auto src = golden_source(rng, f);
            const RGBCOLOR bg = random_colour(rng);
            const std::vector<LONG> angles =
                exact ? std::vector<LONG>{900, 1800, 2700, -900}
                      : std::vector<LONG>{uniform(rng, -7200, 7200), uniform(rng, 1, 899), 0};
            for (LONG angle : angles) {
                HIMAGE h = nullptr;
                // The status, size, pixels and colour map of each result are all folded in, so any
                // change to them changes the value.
                crc.add_long(PyxRotateImage(nullptr, src.get(), &h, angle, &bg));
                Image d(h);
                crc.add_long(rec(d)->cx);
                crc.add_long(rec(d)->cy);
                crc.add_image(d);
                crc.add(rec(d)->colormap, sizeof rec(d)->colormap);
            }
        }
    return crc.value();
}

TEST(GeometryGolden, QuarterAndHalfTurns)
{
    // The expected constants hold only for these seeds, the format list and the draw order above.
    EXPECT_EQ(golden_rotation(1216, true), 0x87225E46u);
}

TEST(GeometryGolden, GeneralRotation)
{
    EXPECT_EQ(golden_rotation(2026, false), 0x3C67D09Du);
}

TEST(GeometryGolden, CopySubImage)
{
    std::mt19937 rng(77);
    Crc32 crc;
    for (int round = 0; round < 6; ++round)
        for (const Format f : kFormats) {
            auto src = golden_source(rng, f);
            // x, y and the sizes are drawn so that every rectangle lies inside the source. The
            // golden value therefore covers successful copies.
            const LONG x = uniform(rng, 0, rec(src)->cx - 1), y = uniform(rng, 0, rec(src)->cy - 1);
            HIMAGE h = nullptr;
            crc.add_long(PyxCopySubImage(src.get(), &h, x, y, uniform(rng, 1, rec(src)->cx - x),
                                         uniform(rng, 1, rec(src)->cy - y)));
            Image sub(h);
            crc.add_image(sub);
            crc.add(rec(sub)->colormap, sizeof rec(sub)->colormap);
            crc.add(rec(sub)->graymap, sizeof rec(sub)->graymap);
        }
    EXPECT_EQ(crc.value(), 0x535DC466u);
}

TEST(GeometryGolden, FillSubImage)
{
    std::mt19937 rng(78);
    Crc32 crc;
    for (int round = 0; round < 6; ++round)
        for (const Format f : kFormats) {
            auto img = golden_source(rng, f);
            const LONG x = uniform(rng, 0, rec(img)->cx - 1), y = uniform(rng, 0, rec(img)->cy - 1);
            const RGBCOLOR c = random_colour(rng);
            crc.add_long(
                PyxFillSubImage(nullptr, img.get(), x, y, uniform(rng, 1, rec(img)->cx - x),
                                uniform(rng, 1, rec(img)->cy - y), uniform(rng, 0, 300), &c));
            crc.add_image(img);
        }
    EXPECT_EQ(crc.value(), 0xF3C9801Du);
}

} // namespace
