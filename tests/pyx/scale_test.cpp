// Scaling tables, point sampling and resampling.

#include "colour_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace colourtest;

namespace {

struct Tables
{
    // Value-initialised, so the destructor always has a defined record to hand to
    // PyxDeleteScalingTables, including when the default constructor was used.
    SCALETABLES t{};
    Tables() = default;
    // Keeps the return code instead of asserting, so each test decides how to check it; the
    // destructor still runs after a refused create, which SizesBelowOneAreRefusedWithAnEmptyRecord
    // shows is harmless on the cleared record.
    Tables(LONG sw, LONG sh, LONG dw, LONG dh) { rc = PyxCreateScalingTables(sw, sh, dw, dh, &t); }
    ~Tables() { PyxDeleteScalingTables(&t); }
    LONG rc = 0;
};

// One axis of the tables, written out from the rules in 32-bit arithmetic.
struct Axis
{
    // For each target position, c0 and c1 are the two source indices blended and w is the share of
    // c1 in units of 1/4096; in a reduction c0 and c1 can be more than one index apart.
    std::vector<LONG> c0, c1, w;
};
Axis reference_axis(LONG src, LONG dst)
{
    Axis a;
    // Fixed-point step with 12 fraction bits; using src - 1 keeps the last target at or before the
    // last source index. Example: 10 to 5 gives 9 * 4096 / 5 = 7372, about 1.8 columns per target,
    // while a one-pixel source gives step 0.
    const LONG step = ((src - 1) * 4096) / dst;
    LONG p = 0;
    for (LONG i = 0; i < dst; ++i, p += step) {
        const LONG lo = p & ~4095;
        // hi is lo + step rounded up to a multiple of 4096, so c1 never passes src - 1: lo + step
        // is at most (i + 1) * step, which is at most (src - 1) * 4096. With step 0, hi equals lo.
        const LONG hi = (lo + step + 4095) & ~4095;
        // The weight is how far p lies between lo and hi. For 2 to 4 the step is 1024, lo is 0 and
        // hi is 4096, so p = 0, 1024, 2048 and 3072 give weights 0, 1024, 2048 and 3072.
        a.w.push_back(hi == lo ? 0 : ((p - lo) * 4096) / (hi - lo));
        a.c0.push_back(lo / 4096);
        a.c1.push_back(hi / 4096);
    }
    return a;
}

// Interpolated image from the rules, pixel by pixel through the public
// pixel and row access, for gray (1 channel) or true colour (3 channels).
std::vector<BYTE> reference_resample(HIMAGE src, LONG cx, LONG cy)
{
    const auto *img = static_cast<const PYXIMAGE *>(src);
    // 24-bit samples hold three interleaved bytes; 8-bit and 4-bit gray hold one.
    const int ch = img->bitsperpixel == 24 ? 3 : 1;
    const Axis ax = reference_axis(img->cx, cx), ay = reference_axis(img->cy, cy);
    auto value = [&](LONG x, LONG y, int c) -> int {
        const BYTE *r = PyxGetImageDataAddr(src, y);
        // Two 4-bit pixels share a byte, with the even column in the high nibble.
        if (img->bitsperpixel == 4) return (x & 1) ? r[x / 2] & 15 : r[x / 2] >> 4;
        return r[x * ch + c];
    };
    std::vector<BYTE> out;
    for (LONG j = 0; j < cy; ++j)
        for (LONG i = 0; i < cx; ++i)
            for (int c = 0; c < ch; ++c) {
                // P and Q are the two source columns on the upper row; R and S are the same
                // columns on the lower row.
                const int P = value(ax.c0[i], ay.c0[j], c), Q = value(ax.c1[i], ay.c0[j], c);
                const int R = value(ax.c0[i], ay.c1[j], c), S = value(ax.c1[i], ay.c1[j], c);
                // The shift floors the scaled difference. With P 0, Q 255 and weight 1024, 255 *
                // 1024 >> 12 = 63. The mask keeps the value in one byte.
                const int top = (P + (((Q - P) * ax.w[i]) >> 12)) & 255;
                const int bottom = (R + (((S - R) * ax.w[i]) >> 12)) & 255;
                // Blends the two horizontal results by the row weight, giving one byte per channel
                // in row-major order.
                out.push_back(static_cast<BYTE>((top + (((bottom - top) * ay.w[j]) >> 12)) & 255));
            }
    return out;
}

// Flattens an image to the layout reference_resample produces: one byte per 4-bit pixel, otherwise
// the pixel bytes of each row with nothing past the last pixel.
std::vector<BYTE> pixels_of(HIMAGE h)
{
    const auto *img = static_cast<const PYXIMAGE *>(h);
    std::vector<BYTE> out;
    for (LONG y = 0; y < img->cy; ++y) {
        const BYTE *r = PyxGetImageDataAddr(h, y);
        if (img->bitsperpixel == 4) {
            for (LONG x = 0; x < img->cx; ++x)
                out.push_back((x & 1) ? r[x / 2] & 15 : r[x / 2] >> 4);
        } else {
            out.insert(out.end(), r, r + img->cx * img->bitsperpixel / 8);
        }
    }
    return out;
}

} // namespace

TEST(ScalingTables, EnlargementBlendsNeighbours)
{
    Tables t(2, 1, 4, 1);
    ASSERT_EQ(t.rc, 0);
    // These match the reference trace: the step is (2 - 1) * 4096 / 4 = 1024, every target lies
    // between columns 0 and 1, and the weights are 0, 1024, 2048 and 3072.
    for (LONG i = 0; i < 4; ++i) {
        EXPECT_EQ(t.t.x0[i], 0);
        EXPECT_EQ(t.t.x1[i], 1);
        EXPECT_EQ(t.t.xweight[i], 1024 * i);
    }
    // A source of one row: every target row takes row 0 with weight 0.
    EXPECT_EQ(t.t.y0[0], 0);
    EXPECT_EQ(t.t.y1[0], 0);
    EXPECT_EQ(t.t.yweight[0], 0);
}

TEST(ScalingTables, ReductionAndWidthOne)
{
    Tables t(10, 1, 5, 3);
    ASSERT_EQ(t.rc, 0);
    // step 7372: column 1 at p = 7372 blends columns 1 and 3.
    EXPECT_EQ(t.t.x0[1], 1);
    EXPECT_EQ(t.t.x1[1], 3);
    EXPECT_EQ(t.t.xweight[1], (7372 - 4096) * 4096 / 8192);
    // The other four columns must follow the same rule as column 1.
    const Axis ref = reference_axis(10, 5);
    for (LONG i = 0; i < 5; ++i) {
        EXPECT_EQ(t.t.x0[i], ref.c0[i]);
        EXPECT_EQ(t.t.x1[i], ref.c1[i]);
        EXPECT_EQ(t.t.xweight[i], ref.w[i]);
    }
    // Source height 1 to 3 rows: column 0, weight 0 everywhere.
    for (LONG j = 0; j < 3; ++j) {
        EXPECT_EQ(t.t.y0[j], 0);
        EXPECT_EQ(t.t.y1[j], 0);
        EXPECT_EQ(t.t.yweight[j], 0);
    }
}

TEST(ScalingTables, MatchRulesAcrossSizes)
{
    for (LONG src : {1, 2, 3, 7, 64, 333, 1000})
        for (LONG dst : {1, 2, 5, 63, 64, 65, 999, 2048}) {
            // Height 1 keeps the y tables trivial, so only x is compared; the sizes include a
            // one-pixel source (step 0), equal sizes, and targets far larger than the source.
            Tables t(src, 1, dst, 1);
            ASSERT_EQ(t.rc, 0);
            const Axis ref = reference_axis(src, dst);
            for (LONG i = 0; i < dst; ++i) {
                ASSERT_EQ(t.t.x0[i], ref.c0[i]) << src << "->" << dst << " @" << i;
                ASSERT_EQ(t.t.x1[i], ref.c1[i]) << src << "->" << dst << " @" << i;
                ASSERT_EQ(t.t.xweight[i], ref.w[i]) << src << "->" << dst << " @" << i;
                // The upper column stays inside the source row for every size pair, as the
                // reference derivation bounds it.
                ASSERT_LT(t.t.x1[i], src);
            }
        }
}

TEST(ScalingTables, WideSourcesStayInside)
{
    // (width - 1) * 4096 passes 32 bits here; columns must stay in the row.
    Tables t(600000, 1, 7, 1);
    ASSERT_EQ(t.rc, 0);
    for (LONG i = 0; i < 7; ++i) {
        EXPECT_GE(t.t.x0[i], 0);
        EXPECT_LE(t.t.x0[i], t.t.x1[i]);
        EXPECT_LT(t.t.x1[i], 600000);
        EXPECT_GE(t.t.xweight[i], 0);
        // The weight is a fraction of one source span, so it stays below 4096.
        EXPECT_LT(t.t.xweight[i], 4096);
    }
    // The expected column is the same rule done in 64-bit: step 599999 * 4096 / 7 = 351085129,
    // times 6 is 2106510774, and divided by 4096 that gives column 514284.
    EXPECT_EQ(t.t.x0[6], static_cast<LONG>((6LL * ((599999LL * 4096) / 7)) / 4096));
}

TEST(ScalingTables, SizesBelowOneAreRefusedWithAnEmptyRecord)
{
    // Each set has exactly one size below 1, either zero or negative.
    for (auto sizes : std::vector<std::array<LONG, 4>>{
             {0, 1, 1, 1}, {1, -1, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, -5}}) {
        SCALETABLES t;
        // Filling with garbage first means the zero comparison proves the refused call cleared the
        // record rather than found it clear.
        std::memset(&t, 0xAB, sizeof t);
        EXPECT_EQ(PyxCreateScalingTables(sizes[0], sizes[1], sizes[2], sizes[3], &t), PYXERR_PARAM);
        const SCALETABLES zero{};
        EXPECT_EQ(std::memcmp(&t, &zero, sizeof t), 0);
        EXPECT_EQ(PyxDeleteScalingTables(&t), 0); // harmless on the emptied record
    }
}

TEST(ScaledImageBits, FormatsAndInterpolation)
{
    Image src = make(2, 1, 8, PYX_IMAGETYPE_GRAY);
    src.row(0)[0] = 0;
    src.row(0)[1] = 255;
    Tables t(2, 1, 4, 1);
    BYTE out[16];
    // Sentinel bytes, so any byte the call writes shows up as a change.
    std::memset(out, 0x5A, sizeof out);
    // Format 5 is refused; formats 0 and 3 return 0 but, as the loop below checks, write nothing.
    EXPECT_EQ(PyxGetScaledImageBits(src.h, &t.t, 0, 1, out, 5), PYXERR_PARAM);
    EXPECT_EQ(PyxGetScaledImageBits(src.h, &t.t, 0, 1, out, 0), 0);
    EXPECT_EQ(PyxGetScaledImageBits(src.h, &t.t, 0, 1, out, 3), 0);
    for (BYTE b : out) EXPECT_EQ(b, 0x5A);

    // Gray writes one byte per target pixel and stops there, so out[4] keeps the sentinel; the
    // values follow the floored blend 255 * w >> 12.
    ASSERT_EQ(PyxGetScaledImageBits(src.h, &t.t, 0, 1, out, PYXBITS_GRAY), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 63);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[3], 191);
    EXPECT_EQ(out[4], 0x5A);

    ASSERT_EQ(PyxGetScaledImageBits(src.h, &t.t, 0, 1, out, PYXBITS_RGB), 0);
    // RGB repeats the gray value in all three channels.
    const BYTE rgb[12] = {0, 0, 0, 63, 63, 63, 127, 127, 127, 191, 191, 191};
    EXPECT_EQ(std::memcmp(out, rgb, 12), 0);

    // Tables made for another source width would overrun the row buffers.
    Image wide = make(9, 1, 8, PYX_IMAGETYPE_GRAY);
    EXPECT_EQ(PyxGetScaledImageBits(wide.h, &t.t, 0, 1, out, PYXBITS_GRAY), PYXERR_PARAM);
}

TEST(ScaledImageBits, AgreesWithResampleOnRandomImages)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        // Sizes start at 1, so sources one pixel wide or high (step 0) are included.
        const LONG sw = 1 + static_cast<LONG>(rng() % 40), sh = 1 + static_cast<LONG>(rng() % 40);
        const LONG dw = 1 + static_cast<LONG>(rng() % 60), dh = 1 + static_cast<LONG>(rng() % 60);
        Image src = random_image(rng, sw, sh, {24, 4});
        Tables t(sw, sh, dw, dh);
        const std::vector<BYTE> ref = reference_resample(src.h, dw, dh);
        // Room for one RGB target row, compared with the matching slice of the reference, which
        // also uses three bytes per pixel for a 24-bit source.
        std::vector<BYTE> row(3 * static_cast<std::size_t>(dw));
        for (LONG j = 0; j < dh; ++j) {
            ASSERT_EQ(PyxGetScaledImageBits(src.h, &t.t, j, 1, row.data(), PYXBITS_RGB), 0);
            ASSERT_EQ(std::memcmp(row.data(), ref.data() + 3 * static_cast<std::size_t>(dw * j),
                                  row.size()),
                      0)
                << sw << "x" << sh << " -> " << dw << "x" << dh << " row " << j;
        }
    }
}

TEST(ScaleImage, PointSamplingPicksColumns)
{
    Image src = make(10, 3, 8, PYX_IMAGETYPE_GRAY);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 10; ++x) src.row(y)[x] = static_cast<BYTE>(10 * y + x);
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxScaleImage(nullptr, src.h, &h, 5, 2), 0);
    Image dst(h);
    // xstep 7372: columns 0, 2, 4, 6, 8; ystep 4096: rows 0, 1.
    const BYTE want[2][5] = {{0, 2, 4, 6, 8}, {10, 12, 14, 16, 18}};
    for (LONG y = 0; y < 2; ++y) EXPECT_EQ(std::memcmp(dst.row(y), want[y], 5), 0);
    EXPECT_EQ(dst->xres, 72);
    EXPECT_EQ(dst->yres, 96);
}

TEST(ScaleImage, EveryFormatAndPaletteCarriesItsMap)
{
    std::mt19937 rng(3);
    for (Format f : kFormats) {
        Image src = random_image(rng, 13, 5, f);
        HIMAGE h = nullptr;
        ASSERT_EQ(PyxScaleImage(nullptr, src.h, &h, 29, 11), 0);
        Image dst(h);
        EXPECT_EQ(dst->bitsperpixel, f.bpp);
        EXPECT_EQ(dst->imagetype, f.type);
        if (f.type == PYX_IMAGETYPE_PALETTE) {
            // The palette has 2^bpp entries of three bytes each.
            EXPECT_EQ(std::memcmp(dst->colormap, src->colormap, 3u << f.bpp), 0);
        }
        // Each target pixel equals the source pixel ceil(i * step / 4096).
        const LONG xstep = (12 * 4096) / 29, ystep = (4 * 4096) / 11;
        for (LONG y = 0; y < 11; ++y)
            for (LONG x = 0; x < 29; ++x) {
                LONG a, b;
                RGBCOLOR ca{}, cb{};
                PyxGetImagePixel(dst.h, x, y, &a, &cb);
                PyxGetImagePixel(src.h, (x * xstep + 4095) / 4096, (y * ystep + 4095) / 4096, &b,
                                 &ca);
                // Both the returned value and the colour must match.
                ASSERT_EQ(a, b);
                ASSERT_EQ(std::memcmp(&ca, &cb, 3), 0);
            }
    }
}

TEST(ScaleImage, RefusalsAndCancel)
{
    Image src = make(4, 4, 8, PYX_IMAGETYPE_GRAY);
    // Starts non-null, so the test can see the refused call set the result to null.
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    EXPECT_EQ(PyxScaleImage(nullptr, src.h, &h, 0, 4), PYXERR_PARAM);
    EXPECT_EQ(h, nullptr);
    // An image type outside the known set gives PYXERR_TYPE; the next line puts back 2, the type
    // the 8-bit gray formats use in this file.
    PyxSetImageAttr(src.h, PYXATTR_IMAGETYPE, 9);
    EXPECT_EQ(PyxScaleImage(nullptr, src.h, &h, 4, 4), PYXERR_TYPE);
    PyxSetImageAttr(src.h, PYXATTR_IMAGETYPE, 2);

    Monitor m;
    m.cancelAt = 3;
    h = reinterpret_cast<HIMAGE>(1);
    EXPECT_EQ(PyxScaleImage(&m.mon, src.h, &h, 8, 8), PYXERR_CANCEL);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(m.calls, 4); // three rows, then the closing call
    // The closing call reports 0 of 0.
    EXPECT_EQ(m.lastCurrent, 0u);
    EXPECT_EQ(m.lastTotal, 0u);
}

TEST(ResampleImage, TwoPixelsToFour)
{
    Image src = make(2, 1, 8, PYX_IMAGETYPE_GRAY);
    src.row(0)[1] = 255;
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxResampleImage(nullptr, src.h, &h, 4, 1), 0);
    Image dst(h);
    const BYTE want[4] = {0, 63, 127, 191};
    EXPECT_EQ(std::memcmp(dst.row(0), want, 4), 0);
}

TEST(ResampleImage, MatchesRulesForGrayAndColour)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        // Cycles through 8-bit gray, 24-bit true colour and 4-bit gray.
        const Format f = std::array<Format, 3>{{{8, 2}, {24, 4}, {4, 2}}}[round % 3];
        const LONG sw = 1 + static_cast<LONG>(rng() % 50), sh = 1 + static_cast<LONG>(rng() % 50);
        const LONG dw = 1 + static_cast<LONG>(rng() % 70), dh = 1 + static_cast<LONG>(rng() % 70);
        Image src = random_image(rng, sw, sh, f);
        HIMAGE h = nullptr;
        ASSERT_EQ(PyxResampleImage(nullptr, src.h, &h, dw, dh), 0);
        Image dst(h);
        EXPECT_EQ(dst->bitsperpixel, f.bpp);
        // pixels_of unpacks 4-bit results to one value per byte, matching the reference layout.
        ASSERT_EQ(pixels_of(dst.h), reference_resample(src.h, dw, dh))
            << f.bpp << ": " << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
}

TEST(ResampleImage, EveryRowWeight)
{
    // Two source rows stretched to 4096: step 1, so every row weight 0..4095
    // meets every top value 0..255 against a spread of bottom values.
    for (Format f : {Format{8, 2}, Format{24, 4}}) {
        Image src = make(256, 2, f.bpp, f.type);
        // Bytes per row: 256 for gray, 768 for true colour.
        const LONG n = f.bpp / 8 * 256;
        for (LONG x = 0; x < n; ++x) {
            src.row(0)[x] = static_cast<BYTE>(x);
            // 97 is odd, so x * 97 + 13 modulo 256 runs through every byte value once in each 256
            // bytes.
            src.row(1)[x] = static_cast<BYTE>(x * 97 + 13);
        }
        HIMAGE h = nullptr;
        // The row step is (2 - 1) * 4096 / 4096 = 1, so target row j has lo 0, hi 4096 and weight
        // j.
        ASSERT_EQ(PyxResampleImage(nullptr, src.h, &h, 256, 4096), 0);
        Image dst(h);
        ASSERT_EQ(pixels_of(dst.h), reference_resample(src.h, 256, 4096));
    }
}

TEST(ResampleImage, RefusesBilevelAndPalette)
{
    // Sources are 1-bit bilevel, 8-bit palette and 4-bit palette.
    for (Format f : {Format{1, 1}, Format{8, 3}, Format{4, 3}}) {
        Image src = make(4, 4, f.bpp, f.type);
        HIMAGE h = reinterpret_cast<HIMAGE>(1);
        EXPECT_EQ(PyxResampleImage(nullptr, src.h, &h, 8, 8), PYXERR_TYPE);
        EXPECT_EQ(h, nullptr);
    }
}

TEST(ResampleImage, OverflowingSizesAreRefused)
{
    Image src = make(4, 4, 24, PYX_IMAGETYPE_TRUECOLOR);
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    // 40000 * 40000 pixels at three bytes each is 4.8e9 bytes, past 32 bits, and the call is
    // refused as out of memory rather than as a bad size.
    EXPECT_EQ(PyxResampleImage(nullptr, src.h, &h, 40000, 40000), PYXERR_NOMEM);
    EXPECT_EQ(h, nullptr);
    // A width of 0x7FFFFFFF at three bytes per pixel overflows on a single row.
    EXPECT_EQ(PyxResampleImage(nullptr, src.h, &h, 0x7FFFFFFF, 1), PYXERR_NOMEM);
    // A negative size is a parameter error instead.
    EXPECT_EQ(PyxResampleImage(nullptr, src.h, &h, -3, 1), PYXERR_PARAM);
}

TEST(ResampleImage, ProgressOnePerRow)
{
    Image src = make(4, 4, 8, PYX_IMAGETYPE_GRAY);
    Monitor m;
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxResampleImage(&m.mon, src.h, &h, 3, 7), 0);
    Image dst(h);
    // Seven target rows plus the closing call.
    EXPECT_EQ(m.calls, 8);
    m = Monitor{};
    // Cancelling on the last of the seven row calls still fails the whole operation and leaves no
    // result.
    m.cancelAt = 7;
    EXPECT_EQ(PyxResampleImage(&m.mon, src.h, &h, 3, 7), PYXERR_CANCEL);
    EXPECT_EQ(h, nullptr);
}

// One folded CRC per operation over seeded random images of every format
// and random target sizes. Results checked case by case against the rules
// above (ScaleImage.EveryFormat..., ResampleImage.MatchesRules...).
TEST(ScaleGolden, FoldedChecksums)
{
    std::mt19937 rng(20240601);
    // Three checksums, one per entry point, each folding every return code and result in sequence.
    std::uint32_t scale = 0, resample = 0, scaled = 0;
    for (int round = 0; round < 40; ++round)
        for (Format f : kFormats) {
            const LONG sw = 1 + static_cast<LONG>(rng() % 37),
                       sh = 1 + static_cast<LONG>(rng() % 23);
            const LONG dw = 1 + static_cast<LONG>(rng() % 53),
                       dh = 1 + static_cast<LONG>(rng() % 31);
            Image src = random_image(rng, sw, sh, f);
            HIMAGE h = nullptr;
            LONG rc = PyxScaleImage(nullptr, src.h, &h, dw, dh);
            // The return code is folded in before the image, so a changed code alters the sum even
            // when the image bytes do not.
            scale = crc_image(h, crc_value(rc, scale));
            PyxDeleteImage(h);
            rc = PyxResampleImage(nullptr, src.h, &h, dw, dh);
            resample = crc_image(h, crc_value(rc, resample));
            PyxDeleteImage(h);
            Tables t(sw, sh, dw, dh);
            std::vector<BYTE> row(3 * static_cast<std::size_t>(dw));
            // The output format is drawn for each case, either 1 or 2.
            const LONG format = 1 + static_cast<LONG>(rng() % 2);
            for (LONG j = 0; j < dh; ++j) {
                rc = PyxGetScaledImageBits(src.h, &t.t, j, 1, row.data(), format);
                // The whole 3 * dw buffer is folded, even when the call fails, including bytes a
                // narrower format leaves over from earlier rows.
                scaled = crc32(row.data(), row.size(), crc_value(rc, scaled));
            }
        }
    // These hold only for this seed and this exact order of rng draws; drawing sizes, pixels or
    // formats in another order changes all three.
    EXPECT_EQ(scale, 0xF32012DCu);
    EXPECT_EQ(resample, 0x0A69A5A8u);
    EXPECT_EQ(scaled, 0xA2272B66u);
}
