// Bi-level conversion (threshold, ordered dithering, error diffusion) and the
// colour-cube dithering.

#include "colour_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace colourtest;

namespace {

// Reads pixel (x, y) of a 1-bit image: byte x >> 3 of row y, bit 7 - (x & 7), so the leftmost
// pixel is the most significant bit; x = 10 reads byte 1, shift 5. A set bit is white, since
// ThresholdLevels checks that colormap[1] has red 255.
bool bit(HIMAGE h, LONG x, LONG y)
{
    return (PyxGetImageDataAddr(h, y)[x >> 3] >> (7 - (x & 7))) & 1;
}

// Flattens row by row, y outer and x inner, so index y * cx + x matches the layout that
// reference_diffusion and reference_ordered produce and whole images compare with one EXPECT_EQ.
std::vector<bool> bits_of(HIMAGE h)
{
    const auto *img = static_cast<const PYXIMAGE *>(h);
    std::vector<bool> out;
    for (LONG y = 0; y < img->cy; ++y)
        for (LONG x = 0; x < img->cx; ++x) out.push_back(bit(h, x, y));
    return out;
}

Image gray_image(LONG cx, LONG cy, BYTE v)
{
    Image img = make(cx, cy, 8, PYX_IMAGETYPE_GRAY);
    for (LONG y = 0; y < cy; ++y) std::fill_n(img.row(y), cx, v);
    return img;
}

// Runs PyxConvertToMonochrome with no monitor and hands the result to an Image, which holds a null
// handle when the call is refused; tests that need the error code pass rc.
Image mono(HIMAGE src, LONG cx, LONG cy, LONG method, LONG level, LONG variant, LONG damping = 0,
           LONG noise = 0, LONG *rc = nullptr)
{
    HIMAGE h = nullptr;
    const LONG r =
        PyxConvertToMonochrome(nullptr, src, &h, cx, cy, method, level, variant, damping, noise);
    if (rc) *rc = r;
    return Image(h);
}

// The gray rows a conversion to cx x cy sees.
std::vector<std::vector<BYTE>> gray_rows(HIMAGE src, LONG cx, LONG cy)
{
    const auto *img = static_cast<const PYXIMAGE *>(src);
    std::vector<std::vector<BYTE>> rows(static_cast<std::size_t>(cy),
                                        std::vector<BYTE>(static_cast<std::size_t>(cx)));
    SCALETABLES t{};
    // Scaling tables are built only when the target size differs, so an unscaled conversion is
    // read with plain PyxGetImageBits. Callers must pass the real result size, never 0.
    const bool scaled = img->cx != cx || img->cy != cy;
    if (scaled) PyxCreateScalingTables(img->cx, img->cy, cx, cy, &t);
    for (LONG y = 0; y < cy; ++y) {
        if (scaled)
            PyxGetScaledImageBits(src, &t, y, 1, rows[y].data(), 1);
        else
            PyxGetImageBits(src, y, 1, rows[y].data(), 1);
    }
    // Reached in both branches; when nothing was scaled the tables are still the zero-initialised
    // t.
    PyxDeleteScalingTables(&t);
    return rows;
}

// Error diffusion written out from the rules, without guard cells: shares
// that fall outside the image are dropped. Noise draws from rand() in the
// order the rules give.
std::vector<bool> reference_diffusion(const std::vector<std::vector<BYTE>> &gray, LONG level,
                                      int variant, LONG damping, LONG noise)
{
    const LONG cy = static_cast<LONG>(gray.size()), cx = static_cast<LONG>(gray[0].size());
    // Weights for the same-row, near and far shares: 8, 4, 2, 1 for variant 2 and 7, 5, 3, 1
    // otherwise.
    const LONG w[4] = {variant == 2 ? 8 : 7, variant == 2 ? 4 : 5, variant == 2 ? 2 : 3, 1};
    // D is the sum of every share the variant spreads. Variant 1: 7 + 5 + 3 + 1 = 16. Variant 2: 8
    // + 4, then 2 + 4 + 8 + 4 + 2, then 1 + 2 + 4 + 2 + 1, which is 42. Variant 3: 7 + 5 + 23 + 13
    // = 48.
    const LONG D = variant == 1 ? 16 : variant == 2 ? 42 : 48;
    // Share k of error e, reduced by damping percent and truncated toward zero. Variant 1, e =
    // 120, damping 0: 7 * 120 * 100 / 1600 = 52. Damping 100 makes every share 0. The product is
    // at most 8 * 255 * 100, so it cannot overflow.
    auto T = [&](int k, LONG e) { return (w[k] * e * (100 - damping)) / (D * 100); };
    std::vector<std::vector<LONG>> err(static_cast<std::size_t>(cy),
                                       std::vector<LONG>(static_cast<std::size_t>(cx)));
    // Drops shares that fall below the last row or outside the columns. Targets are only rows y, y
    // + 1 and y + 2, so no row check below 0 is needed.
    auto add = [&](LONG y, LONG x, LONG v) {
        if (y < cy && x >= 0 && x < cx) err[y][x] += v;
    };
    // For a positive T0 this maps r into [-T0, T0 - 1]. It is only called with a nonzero T0,
    // because % by zero is undefined.
    auto u = [](LONG T0, LONG r) { return (r % (2 * T0)) - T0; };
    std::vector<bool> out(static_cast<std::size_t>(cx * cy));
    for (LONG y = 0; y < cy; ++y) {
        // Serpentine order: even rows run left to right and odd rows right to left. d mirrors
        // every column offset below, so "ahead" always means the next pixel processed.
        const LONG d = (y % 2 == 0) ? 1 : -1;
        for (LONG i = 0; i < cx; ++i) {
            const LONG x = d == 1 ? i : cx - 1 - i;
            // The accumulated error is added and then clamped to 0..255, so error beyond that
            // range is lost before the comparison.
            LONG L = std::clamp<LONG>(gray[y][x] + err[y][x], 0, 255);
            // level is already on the 0..255 scale; callers convert percent with level * 255 /
            // 100, so 50 becomes 127.
            if (L >= level) {
                out[static_cast<std::size_t>(y * cx + x)] = true;
                // A white pixel passes on L - 255, which is zero or negative; a black pixel passes
                // on L itself.
                L -= 255;
            }
            const LONG e = L;
            if (variant == 1) {
                const LONG t7 = T(0, e), t5 = T(1, e), t3 = T(2, e), t1 = T(3, e);
                LONG n5 = 0, n1 = 0;
                // rand() is drawn only when noise is on and the share is nonzero, n5 before n1.
                // The library must consume the shared rand() sequence in exactly this order or
                // every later pixel differs.
                if (noise > 0 && t5 != 0) n5 = u(t5, std::rand()) * noise / 100;
                if (noise > 0 && t1 != 0) n1 = u(t1, std::rand()) * noise / 100;
                // Each noise term is added to one target and subtracted from another (n5 between
                // ahead and below, n1 between behind-below and ahead-below), so noise moves error
                // without changing its total.
                add(y, x + d, t7 + n5);
                add(y + 1, x - d, t3 + n1);
                add(y + 1, x, t5 - n5);
                add(y + 1, x + d, t1 - n1);
            } else if (variant == 2) {
                const LONG t8 = T(0, e), t4 = T(1, e), t2 = T(2, e), t1 = T(3, e);
                add(y, x + d, t8);
                add(y, x + 2 * d, t4);
                const LONG next[5] = {t2, t4, t8, t4, t2}, after[5] = {t1, t2, t4, t2, t1};
                for (int k = -2; k <= 2; ++k) {
                    add(y + 1, x + k * d, next[k + 2]);
                    add(y + 2, x + k * d, after[k + 2]);
                }
            } else {
                const LONG t7 = T(0, e), t5 = T(1, e), t3 = T(2, e), t1 = T(3, e);
                LONG n7 = 0, n5 = 0, n3 = 0, n1 = 0;
                if (noise > 0) {
                    // One draw per pixel serves all four noise terms. s rescales noise percent to
                    // 128ths: at noise 100, s = 128 and >> 7 leaves u unchanged. With t7 = 10, r =
                    // 37 and noise 50: u = 37 % 20 - 10 = 7, s = 64, and 7 * 64 >> 7 = 3.
                    const LONG r = std::rand(), s = noise * 128 / 100;
                    if (t7) n7 = (u(t7, r) * s) >> 7;
                    if (t5) n5 = (u(t5, r) * s) >> 7;
                    if (t3) n3 = (u(t3, r) * s) >> 7;
                    if (t1) n1 = (u(t1, r) * s) >> 7;
                }
                add(y, x + d, t7 + n7);
                add(y, x + 2 * d, t5 - n5);
                // Summed over all twelve shares the noise cancels: the same row gives n7 - n5, the
                // next row -n7, and the row after +n5.
                const LONG next[5] = {t3 - n3, t5 + n5, t7 - n7, t5 - n5, t3 + n3};
                const LONG after[5] = {t1 + n1, t3 - n3, t5 + n5, t3 + n3, t1 - n1};
                for (int k = -2; k <= 2; ++k) {
                    add(y + 1, x + k * d, next[k + 2]);
                    add(y + 2, x + k * d, after[k + 2]);
                }
            }
        }
    }
    return out;
}

// Ordered dithering from the rules for a matrix given as a function.
template <typename M>
std::vector<bool> reference_ordered(const std::vector<std::vector<BYTE>> &gray, LONG N, M m)
{
    const LONG cy = static_cast<LONG>(gray.size()), cx = static_cast<LONG>(gray[0].size());
    std::vector<bool> out;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            // The matrix is indexed (row, column), matching bayer16(y, x).
            const LONG t = m(y % N, x % N), v = gray[y][x];
            bool white;
            // For N = 8, v = 255 gives 16575, which exceeds 16383 for any t, so all white. v = 0
            // with t at most 63 gives at most 16128, so black. For N = 16, v = 255 gives 65535, so
            // white only where t > 0.
            if (N == 8)
                white = t * 256 + v * 65 > 16383;
            else if (N == 16)
                white = t * 256 + v * 257 > 65535;
            else
                white = t * (65536 / (N * N - 1)) + v * 257 > 65535;
            out.push_back(white);
        }
    return out;
}

// Interleaves the bits of x and y from the lowest up, each pair giving the base-4 digit 2 * (x ^
// y) + y, so the lowest bits become the most significant digit. (0, 1) gives digit 2 followed by
// three zeros, so 128; (0, 15) gives 2222 in base 4, so 170; (0, 0) gives 0.
LONG bayer16(LONG y, LONG x)
{
    LONG v = 0;
    for (int k = 0; k < 4; ++k) {
        const LONG xb = (x >> k) & 1, yb = (y >> k) & 1;
        v = v * 4 + (xb ^ yb) * 2 + yb;
    }
    return v;
}

} // namespace

// Threshold method 1: level percent becomes level * 255 / 100. At 50 the bound is 127, so 126 is
// black and 127 white. At 0 everything is white, and at 100 only 255 is.
TEST(Monochrome, ThresholdLevels)
{
    Image src = make(4, 1, 8, PYX_IMAGETYPE_GRAY);
    const BYTE v[4] = {126, 127, 254, 255};
    std::copy_n(v, 4, src.row(0));
    struct Case
    {
        LONG level;
        bool white[4];
    } cases[] = {{50, {false, true, true, true}},
                 {0, {true, true, true, true}},
                 {100, {false, false, false, true}}};
    for (const Case &c : cases) {
        // A size of 0, 0 keeps the source size.
        Image r = mono(src.h, 0, 0, 1, c.level, 0);
        ASSERT_TRUE(r.h);
        EXPECT_EQ(r->bitsperpixel, 1);
        EXPECT_EQ(r->imagetype, PYX_IMAGETYPE_BILEVEL);
        EXPECT_EQ(r->xres, 72);
        EXPECT_EQ(r->yres, 96);
        EXPECT_EQ(r->colormap[1].red, 255);
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(bit(r.h, x, 0), c.white[x]) << c.level << " " << x;
    }
}

TEST(Monochrome, OrderedOnWhiteAndBlack)
{
    Image white = gray_image(40, 35, 255), black = gray_image(40, 35, 0);
    // Black stays black for every accepted ordered variant; 0 and 5 are refused in
    // RefusedArguments.
    for (LONG variant : {1, 2, 3, 4, 12, 13, 14}) {
        Image b = mono(black.h, 0, 0, 2, 50, variant);
        ASSERT_TRUE(b.h);
        for (bool on : bits_of(b.h)) ASSERT_FALSE(on) << variant;
    }
    // 16 x 16 Bayer: white except where x and y are both multiples of 16.
    Image w = mono(white.h, 0, 0, 2, 50, 4);
    for (LONG y = 0; y < 35; ++y)
        for (LONG x = 0; x < 40; ++x)
            EXPECT_EQ(bit(w.h, x, y), x % 16 != 0 || y % 16 != 0) << x << "," << y;
    // 8 x 8: all white.
    for (bool on : bits_of(mono(white.h, 0, 0, 2, 50, 3).h)) ASSERT_TRUE(on);
    // 2 x 2 and 4 x 4: black where the matrix holds 0 ((1,1) and (2,2)).
    Image w2 = mono(white.h, 0, 0, 2, 50, 1), w4 = mono(white.h, 0, 0, 2, 50, 2);
    for (LONG y = 0; y < 35; ++y)
        for (LONG x = 0; x < 40; ++x) {
            EXPECT_EQ(bit(w2.h, x, y), !(x % 2 == 1 && y % 2 == 1));
            EXPECT_EQ(bit(w4.h, x, y), !(x % 4 == 2 && y % 4 == 2));
        }
}

// Gray ramps reveal every matrix threshold: the result at each position is
// compared with the rule for the matrix as the rules write it (a few entries
// of each table quoted, the 16 x 16 ones built from their definitions).
TEST(Monochrome, OrderedMatchesMatrices)
{
    const LONG d2[2][2] = {{1, 2}, {3, 0}};
    const LONG d4[4][4] = {{1, 15, 2, 12}, {9, 5, 10, 6}, {3, 13, 0, 14}, {11, 7, 8, 4}};
    const LONG c4[4][4] = {{10, 9, 5, 7}, {14, 13, 1, 2}, {4, 6, 11, 8}, {0, 3, 15, 12}};
    const LONG d8[8][8] = {{1, 59, 15, 55, 2, 56, 12, 52}, {33, 17, 47, 31, 34, 18, 44, 28},
                           {9, 49, 5, 63, 10, 50, 6, 60},  {41, 25, 37, 21, 42, 26, 38, 22},
                           {3, 57, 13, 53, 0, 58, 14, 54}, {35, 19, 45, 29, 32, 16, 46, 30},
                           {11, 51, 7, 61, 8, 48, 4, 62},  {43, 27, 39, 23, 40, 24, 36, 20}};
    const LONG c8[8][8] = {{34, 48, 40, 32, 29, 15, 23, 31}, {42, 58, 56, 53, 21, 5, 7, 10},
                           {50, 62, 61, 45, 13, 1, 2, 18},   {38, 46, 54, 37, 25, 17, 9, 26},
                           {28, 14, 22, 30, 35, 49, 41, 33}, {20, 4, 6, 11, 43, 59, 57, 52},
                           {12, 0, 3, 19, 51, 63, 60, 44},   {24, 16, 8, 27, 39, 47, 55, 36}};
    const LONG q[8][8] = {
        {128, 118, 102, 82, 84, 104, 120, 122}, {116, 68, 56, 38, 40, 58, 70, 106},
        {100, 54, 28, 24, 26, 32, 60, 90},      {80, 36, 10, 8, 6, 20, 42, 86},
        {78, 34, 12, 2, 4, 22, 44, 88},         {98, 52, 18, 14, 16, 30, 62, 92},
        {114, 66, 50, 48, 46, 64, 72, 108},     {126, 112, 96, 76, 74, 94, 110, 124}};
    // Builds the 16 x 16 matrix from the 8 x 8 quadrant q. The top left is q, the top right 257 -
    // q, the bottom left 258 - q capped at 255, and the bottom right q - 1. For q = 128 these are
    // 128, 129, 130 and 127.
    auto c16 = [&](LONG y, LONG x) -> LONG {
        const LONG v = q[y % 8][x % 8];
        if (y < 8) return x < 8 ? v : 257 - v;
        return x < 8 ? std::min<LONG>(258 - v, 255) : v - 1;
    };
    EXPECT_EQ(bayer16(0, 1), 128);
    EXPECT_EQ(bayer16(0, 15), 170);

    // Each column of the source is a different gray; rows repeat so every
    // matrix position meets every value.
    Image src = make(256, 16, 8, PYX_IMAGETYPE_GRAY);
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 256; ++x) src.row(y)[x] = static_cast<BYTE>((x * 37 + y * 11) & 255);
    // The source is already 256 x 16, so gray_rows reads it unscaled.
    const auto gray = gray_rows(src.h, 256, 16);
    struct Case
    {
        LONG variant, N;
        std::function<LONG(LONG, LONG)> m;
    };
    const Case cases[] = {
        {1, 2, [&](LONG y, LONG x) { return d2[y][x]; }},
        {2, 4, [&](LONG y, LONG x) { return d4[y][x]; }},
        {3, 8, [&](LONG y, LONG x) { return d8[y][x]; }},
        {4, 16, bayer16},
        {12, 4, [&](LONG y, LONG x) { return c4[y][x]; }},
        {13, 8, [&](LONG y, LONG x) { return c8[y][x]; }},
        {14, 16, c16},
    };
    for (const Case &c : cases) {
        // The reference takes no level, so level 0 must still give the exact matrix pattern.
        Image r = mono(src.h, 0, 0, 2, 0, c.variant);
        ASSERT_TRUE(r.h);
        EXPECT_EQ(bits_of(r.h), reference_ordered(gray, c.N, c.m)) << "variant " << c.variant;
    }
}

TEST(Monochrome, DiffusionUniformGray)
{
    // Uniform 128 at level 50: about half the pixels white.
    Image src = gray_image(64, 64, 128);
    // Level 50 sets the bound at 127, just under 128, so white and black should alternate to
    // within 2 percent of half.
    Image r = mono(src.h, 0, 0, 3, 50, 1);
    ASSERT_TRUE(r.h);
    const auto b = bits_of(r.h);
    const auto white = std::count(b.begin(), b.end(), true);
    EXPECT_NEAR(static_cast<double>(white) / static_cast<double>(b.size()), 0.5, 0.02);
}

// Serpentine order shows in a single pixel of error: on an odd row the error
// of the first pixel processed (the rightmost) travels left.
TEST(Monochrome, DiffusionOddRowsRunRightToLeft)
{
    // Row 0 is all zero, so it passes no error down, and row 1 sees only its own values. Left to
    // right, pixel 2 would see only the zero error of pixels 0 and 1 and stay black; white there
    // shows the row ran right to left.
    Image src = gray_image(5, 2, 0);
    src.row(1)[4] = 120; // below level 127: black, error 120 goes ahead (left)
    src.row(1)[3] = 10;  // 10 + 120 * 7 / 16 = 62: still black, error 62 ahead
    src.row(1)[2] = 100; // 100 + 62 * 7 / 16 = 127: white
    Image r = mono(src.h, 0, 0, 3, 50, 1);
    ASSERT_TRUE(r.h);
    EXPECT_FALSE(bit(r.h, 4, 1));
    EXPECT_FALSE(bit(r.h, 3, 1));
    EXPECT_TRUE(bit(r.h, 2, 1));
}

TEST(Monochrome, DiffusionMatchesRules)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 6; ++round)
        for (Format f : kFormats) {
            // Odd rounds keep the source size; even rounds pick a random target size, so the
            // scaled read path in gray_rows is compared too.
            const LONG sw = 1 + static_cast<LONG>(rng() % 29),
                       sh = 1 + static_cast<LONG>(rng() % 17);
            Image src = random_image(rng, sw, sh, f);
            const LONG cx = round % 2 ? sw : 1 + static_cast<LONG>(rng() % 40);
            const LONG cy = round % 2 ? sh : 1 + static_cast<LONG>(rng() % 20);
            const auto gray = gray_rows(src.h, cx, cy);
            for (int variant = 1; variant <= 3; ++variant) {
                const LONG level = static_cast<LONG>(rng() % 101),
                           damping = static_cast<LONG>(rng() % 101);
                const LONG noise = variant == 2 ? 0 : static_cast<LONG>(rng() % 101);
                // Both runs start from the same seed, so the library and the reference draw the
                // same rand() values; a different draw order shows up as mismatched bits.
                std::srand(1234u + static_cast<unsigned>(round));
                Image r = mono(src.h, cx, cy, 3, level, variant, damping, noise);
                ASSERT_TRUE(r.h);
                std::srand(1234u + static_cast<unsigned>(round));
                // The percent level is converted as in the library, for example 37 to 94.
                EXPECT_EQ(bits_of(r.h),
                          reference_diffusion(gray, level * 255 / 100, variant, damping, noise))
                    << "variant " << variant << " level " << level << " damping " << damping
                    << " noise " << noise;
            }
        }
}

TEST(Monochrome, FullDampingIsThreshold)
{
    std::mt19937 rng(5);
    Image src = random_image(rng, 33, 9, {24, 4});
    for (int variant = 1; variant <= 3; ++variant) {
        // Damping 100 zeroes every share and noise is 0, so each diffusion variant must equal
        // plain thresholding at the same level.
        Image a = mono(src.h, 0, 0, 3, 40, variant, 100, 0), b = mono(src.h, 0, 0, 1, 40, 0);
        EXPECT_EQ(bits_of(a.h), bits_of(b.h)) << variant;
    }
}

TEST(Monochrome, RefusedArguments)
{
    Image src = gray_image(8, 8, 100);
    struct Case
    {
        LONG method, level, variant, damping, noise;
    } cases[] = {
        {3, 50, 4, 0, 0}, {0, 50, 1, 0, 0},   {4, 50, 1, 0, 0},
        {2, 50, 5, 0, 0}, {2, 50, 0, 0, 0},   {1, 101, 0, 0, 0},
        {1, -1, 0, 0, 0}, {3, 50, 1, 101, 0}, {3, 50, 1, 0, -1},
    };
    for (const Case &c : cases) {
        // The handle starts non-null so the test shows that a refusal writes nullptr back.
        HIMAGE h = reinterpret_cast<HIMAGE>(1);
        EXPECT_EQ(PyxConvertToMonochrome(nullptr, src.h, &h, 0, 0, c.method, c.level, c.variant,
                                         c.damping, c.noise),
                  PYXERR_PARAM)
            << c.method << " " << c.variant;
        EXPECT_EQ(h, nullptr);
    }
    // Damping and noise are checked for error diffusion only.
    LONG rc = 0;
    // The threshold method accepts a damping of 500 and a noise of -7 and succeeds.
    Image ok = mono(src.h, 0, 0, 1, 50, 0, 500, -7, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(ok.h);
}

TEST(Monochrome, SizeAndScaling)
{
    Image src = gray_image(10, 6, 200);
    // A height of 4 with a width of 0 keeps the width at 10 and takes 4 rows; a width of 33 keeps
    // the height. Gray 200 lies above the 127 bound, so every scaled pixel is white.
    Image r = mono(src.h, 0, 4, 1, 50, 0);
    ASSERT_TRUE(r.h);
    EXPECT_EQ(r->cx, 10);
    EXPECT_EQ(r->cy, 4);
    Image s = mono(src.h, 33, 0, 1, 50, 0);
    EXPECT_EQ(s->cx, 33);
    EXPECT_EQ(s->cy, 6);
    for (bool on : bits_of(s.h)) EXPECT_TRUE(on);
    // Sizes whose rows would overflow the record are refused, not wrapped.
    LONG rc = 0;
    // A size near the LONG maximum has to fail with either error code rather than allocate a
    // wrapped-around size.
    Image big = mono(src.h, 0x7FFFFFF0, 0x7FFFFFF0, 1, 50, 0, 0, 0, &rc);
    EXPECT_EQ(big.h, nullptr);
    EXPECT_TRUE(rc == PYXERR_NOMEM || rc == PYXERR_PARAM);
}

TEST(Monochrome, ProgressAndCancel)
{
    Image src = gray_image(9, 7, 90);
    for (LONG method : {1, 2, 3}) {
        Monitor m;
        HIMAGE h = nullptr;
        // A five-row result is expected to make six monitor calls, the last reporting 0 of 0.
        ASSERT_EQ(PyxConvertToMonochrome(&m.mon, src.h, &h, 0, 5, method, 50, 1, 0, 0), 0);
        PyxDeleteImage(h);
        EXPECT_EQ(m.calls, 6); // five rows and the closing call
        EXPECT_EQ(m.lastCurrent, 0u);
        EXPECT_EQ(m.lastTotal, 0u);

        Monitor c;
        // The test expects the cancelled run to return PYXERR_CANCEL, release no image and make
        // four calls ending with a total of 0.
        c.cancelAt = 3;
        EXPECT_EQ(PyxConvertToMonochrome(&c.mon, src.h, &h, 0, 5, method, 50, 1, 0, 0),
                  PYXERR_CANCEL);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(c.calls, 4);
        EXPECT_EQ(c.lastTotal, 0u);
    }
}

TEST(DitherRgb, CubeAndLevels)
{
    Image src = make(20, 18, 24, PYX_IMAGETYPE_TRUECOLOR);
    for (LONG y = 0; y < 18; ++y)
        for (LONG x = 0; x < 20; ++x) {
            BYTE *p = src.row(y) + 3 * x;
            const BYTE v = x < 5    ? 255
                           : x < 10 ? 0
                           : x < 15 ? 51
                                    : static_cast<BYTE>(x * 13 + y * 7);
            p[0] = v;
            p[1] = static_cast<BYTE>(x < 15 ? v : 255 - v);
            p[2] = static_cast<BYTE>(x < 15 ? v : v / 2);
        }
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxDitherRgb(nullptr, src.h, &h), 0);
    Image r(h);
    EXPECT_EQ(r->bitsperpixel, 8);
    EXPECT_EQ(r->imagetype, PYX_IMAGETYPE_PALETTE);
    // The palette is a 6 x 6 x 6 cube in steps of 51, index (c2 * 6 + c1) * 6 + c0 for the pixel
    // bytes p[2], p[1], p[0]. Index 1 has blue 51 and index 36 red 51, so p[0] feeds blue; 215 is
    // the top corner, and entry 216 lies past the cube.
    EXPECT_EQ(r->colormap[215].red, 255);
    EXPECT_EQ(r->colormap[1].blue, 51);
    EXPECT_EQ(r->colormap[1].red, 0);
    EXPECT_EQ(r->colormap[36].red, 51);
    EXPECT_EQ(r->graymap[215], 254);
    EXPECT_EQ(r->colormap[216].red, 0);
    // Maps v to a level 0..5 with threshold t. For v = 255: 1286 * 255 = 327930, and adding at
    // most 65280 gives under 6 * 65536, so always 5. For v = 0: at most 65280, so 0. For v = 51:
    // 65586, up to 130866, so always 1, and (1 * 6 + 1) * 6 + 1 = 43.
    auto level = [](LONG v, LONG t) { return (1286 * v + t * 256) >> 16; };
    for (LONG y = 0; y < 18; ++y)
        for (LONG x = 0; x < 20; ++x) {
            const BYTE *p = src.row(y) + 3 * x;
            const LONG t = bayer16(y % 16, x % 16);
            const LONG want = (level(p[2], t) * 6 + level(p[1], t)) * 6 + level(p[0], t);
            ASSERT_EQ(r.row(y)[x], want) << x << "," << y;
            if (x < 5) {
                EXPECT_EQ(want, 215);
            } else if (x < 10) {
                EXPECT_EQ(want, 0);
            } else if (x < 15) {
                EXPECT_EQ(want, 43); // level 1 everywhere
            }
        }
}

TEST(DitherRgb, RectangleAndOtherSources)
{
    std::mt19937 rng(9);
    Image src = random_image(rng, 23, 19, {24, 4});
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxDitherRgb(nullptr, src.h, &h), 0);
    Image full(h);

    // The rectangle repeats the dithering where it overlaps both images.
    Image part = make(23, 19, 8, PYX_IMAGETYPE_PALETTE);
    // The rectangle starts at x -3 and is 12 wide, so after clipping it covers columns 0..8; rows
    // from 5 run to the bottom. Pixels outside it keep their initial 0.
    EXPECT_EQ(PyxDitherRgbRect(src.h, part.h, -3, 5, 12, 100), 0);
    for (LONG y = 0; y < 19; ++y)
        for (LONG x = 0; x < 23; ++x)
            EXPECT_EQ(part.row(y)[x], (x < 9 && y >= 5) ? full.row(y)[x] : 0) << x << "," << y;
    // A rectangle lying wholly outside the image still returns 0.
    EXPECT_EQ(PyxDitherRgbRect(src.h, part.h, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0), 0);
    Image four = make(23, 19, 4, PYX_IMAGETYPE_PALETTE);
    // A 4-bit destination is refused with PYXERR_TYPE.
    EXPECT_EQ(PyxDitherRgbRect(src.h, four.h, 0, 0, 23, 19), PYXERR_TYPE);

    // Sources of other depths are read as their colours.
    Image pal = random_image(rng, 23, 19, {4, 3});
    HIMAGE hp = nullptr;
    HIMAGE hc = nullptr;
    // Dithering a palette image must give the same result as dithering its RGB conversion; both
    // are compared by CRC.
    ASSERT_EQ(PyxConvertToRgb(nullptr, pal.h, &hc, 0, 0), 0);
    Image rgb(hc);
    ASSERT_EQ(PyxDitherRgb(nullptr, pal.h, &hp), 0);
    Image a(hp);
    ASSERT_EQ(PyxDitherRgb(nullptr, rgb.h, &hp), 0);
    Image b(hp);
    EXPECT_EQ(crc_image(a.h, 0), crc_image(b.h, 0));
}

// One folded CRC per operation over seeded random images of every format,
// random result sizes and random arguments. The cases agree with the rules
// case by case (DiffusionMatchesRules, OrderedMatchesMatrices, CubeAndLevels).
TEST(DitherGolden, FoldedChecksums)
{
    std::mt19937 rng(20261216);
    std::uint32_t monoCrc = 0, rgbCrc = 0;
    // Covers each threshold, ordered and diffusion pair plus the combinations {3, 9} and {5, 1}.
    // Levels reach 101 and damping and noise vary for all methods, so refused calls occur as well.
    const LONG methods[][2] = {{1, 0},  {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 12}, {2, 13},
                               {2, 14}, {3, 1}, {3, 2}, {3, 3}, {3, 9}, {5, 1}};
    for (int round = 0; round < 12; ++round)
        for (Format f : kFormats) {
            const LONG sw = 1 + static_cast<LONG>(rng() % 41),
                       sh = 1 + static_cast<LONG>(rng() % 23);
            Image src = random_image(rng, sw, sh, f);
            for (const auto &mv : methods) {
                // Two draws in three leave a dimension at 0, meaning the source size; the third
                // takes a random size that may also be 0.
                const LONG cx = rng() % 3 ? 0 : static_cast<LONG>(rng() % 50);
                const LONG cy = rng() % 3 ? 0 : static_cast<LONG>(rng() % 30);
                const LONG level = static_cast<LONG>(rng() % 102);
                const LONG damping = static_cast<LONG>(rng() % 101),
                           noise = static_cast<LONG>(rng() % 101);
                // Seeding per round and variant keeps the noise draws reproducible.
                std::srand(static_cast<unsigned>(round * 100 + mv[1]));
                HIMAGE h = nullptr;
                const LONG rc = PyxConvertToMonochrome(nullptr, src.h, &h, cx, cy, mv[0], level,
                                                       mv[1], damping, noise);
                // The return code is folded in before the image, so refusals also change the
                // checksum.
                monoCrc = crc_image(h, crc_value(rc, monoCrc));
                PyxDeleteImage(h);
            }
            HIMAGE h = nullptr;
            const LONG rc = PyxDitherRgb(nullptr, src.h, &h);
            rgbCrc = crc_image(h, crc_value(rc, rgbCrc));
            PyxDeleteImage(h);
        }
    EXPECT_EQ(monoCrc, 0xBA9B1C97u);
    EXPECT_EQ(rgbCrc, 0xA2C28690u);
}
