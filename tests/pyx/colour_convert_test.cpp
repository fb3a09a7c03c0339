// Conversions to gray and to true colour, channel extraction, inversion.

#include "colour_fixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace colourtest;

namespace {

// Gray level of pixel (x, y) by the rules: luminance tables for 24-bit
// pixels, the gray map for indices (the red byte of the ramp for 4-bit gray).
BYTE gray_of(HIMAGE h, LONG x, LONG y)
{
    // The handle is cast straight to the image record, so depth and type come from its header.
    // PyxGetImagePixel fills both the index and the colour, and the branches below pick which of
    // the two gives the level.
    const auto *img = static_cast<const PYXIMAGE *>(h);
    LONG index;
    RGBCOLOR c;
    PyxGetImagePixel(h, x, y, &index, &c);
    // The three table entries are summed and shifted right by 8. For white, 19456 + 38400 + 7424 =
    // 65280, and 65280 >> 8 = 255.
    if (img->bitsperpixel == 24)
        return BYTE((lut_gr[c.red] + lut_gg[c.green] + lut_gb[c.blue]) >> 8);
    // 8-bit gray takes the pixel index as the level itself. 4-bit gray falls through to the red
    // member of the colour the getter returned.
    if (img->imagetype == PYX_IMAGETYPE_GRAY) return img->bitsperpixel == 8 ? BYTE(index) : c.red;
    // Every other type reads the level from the record's gray map, indexed by the pixel index.
    return img->graymap[index];
}

// The image an operation stored through ph; read after the call has run.
HIMAGE take(LONG rc, HIMAGE *ph)
{
    // EXPECT rather than ASSERT, so a wrong code is recorded and the caller still wraps whatever
    // handle was stored.
    EXPECT_EQ(rc, 0);
    // The handle is read here, inside the body, because an argument is fully evaluated before the
    // body runs. Passing h by value next to the call would leave the order of evaluation
    // unspecified, so the old value could be read.
    return *ph;
}

} // namespace

// Each table holds its weight (76, 150 or 29 out of 256) times v times 256/255, truncated. Entry
// 255 is therefore weight × 256: 76 × 256 = 19456, 150 × 256 = 38400 and 29 × 256 = 7424.
TEST(Luminance, Tables)
{
    EXPECT_EQ(lut_gr[255], 19456);
    EXPECT_EQ(lut_gg[255], 38400);
    EXPECT_EQ(lut_gb[255], 7424);
    EXPECT_EQ(lut_gr[1], 76);
    EXPECT_EQ(lut_gg[1], 150);
    // 100 × 29 × 256 / 255 = 2911.37, which truncates to 2911.
    EXPECT_EQ(lut_gb[100], 100 * 29 * 256 / 255);
}

// The levels argument picks the output depth. At the shown boundaries, 16 gives 4 bits and 17
// gives 8 bits, while 1 and 257 are refused.
TEST(ConvertToGrayscale, LevelsChooseTheDepth)
{
    Image src = make(3, 2, 24, PYX_IMAGETYPE_TRUECOLOR);
    // Only the three pixels of row 0 (9 bytes) become white. Row 1 stays as created, which the
    // check on row 1 expects to be zero.
    std::memset(src.row(0), 255, 9);
    // A non-null start value lets the test see that a refused call writes null into the output.
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    EXPECT_EQ(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 1), PYXERR_PARAM);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 257), PYXERR_PARAM);

    ASSERT_EQ(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 16), 0);
    Image g4(h);
    EXPECT_EQ(g4->bitsperpixel, 4);
    EXPECT_EQ(g4->imagetype, PYX_IMAGETYPE_GRAY);
    // xres 72 is carried over from the source, which make creates with resolutions 72 and 96.
    EXPECT_EQ(g4->xres, 72);
    // Two 4-bit pixels share a byte, the first in the high nibble, so two white pixels (15, 15)
    // give 0xFF.
    EXPECT_EQ(g4.row(0)[0], 0xFF);
    EXPECT_EQ(g4.row(0)[1], 0xF0); // third pixel in the high nibble, low nibble clear
    EXPECT_EQ(g4.row(1)[0], 0);

    ASSERT_EQ(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 17), 0);
    Image g8(h);
    EXPECT_EQ(g8->bitsperpixel, 8);
    EXPECT_EQ(g8.row(0)[0], 255);
    EXPECT_EQ(g8.row(0)[2], 255);
}

// Level counts 256 and 2 are both checked against the same rule. The 4-bit result must equal the
// 8-bit level shifted right by 4, whatever count was asked for.
TEST(ConvertToGrayscale, EveryFormatFollowsTheGrayRules)
{
    std::mt19937 rng(23);
    for (Format f : kFormats) {
        Image src = random_image(rng, 11, 7, f);
        HIMAGE h = nullptr;
        Image g8(take(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 256), &h));
        Image g4(take(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 2), &h));
        for (LONG y = 0; y < 7; ++y)
            for (LONG x = 0; x < 11; ++x) {
                const BYTE want = gray_of(src.h, x, y);
                ASSERT_EQ(g8.row(y)[x], want) << f.bpp << "/" << f.type;
                // Even x sits in the high nibble of byte x/2 and odd x in the low one. For
                // example, x = 5 reads byte 2 & 15.
                const BYTE nib = (x & 1) ? g4.row(y)[x / 2] & 15 : g4.row(y)[x / 2] >> 4;
                ASSERT_EQ(nib, want >> 4);
            }
    }
}

TEST(ConvertToGrayscale, WideColourRowsMatchTheTables)
{
    // Rows long enough for the vector paths, with a tail that is not a
    // multiple of their step.
    std::mt19937 rng(41);
    // 1013 × 3 = 3039 bytes per row, so a vector loop of any power-of-two step leaves a tail.
    Image src = random_image(rng, 1013, 24, {24, 4});
    HIMAGE h = nullptr;
    Image g(take(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 256), &h));
    for (LONG y = 0; y < 24; ++y) {
        const BYTE *p = src.row(y);
        // Pixels are stored blue, green, red, so p[2] is red and p[0] is blue.
        for (LONG x = 0; x < 1013; ++x, p += 3)
            ASSERT_EQ(g.row(y)[x], (lut_gr[p[2]] + lut_gg[p[1]] + lut_gb[p[0]]) >> 8)
                << x << "," << y;
    }
}

// A scaled gray conversion must equal an 8-bit full-size conversion followed by PyxResampleImage.
// Level 200 still gives 8 bits, so rows compare one byte per pixel over cx bytes.
TEST(ConvertToGrayscale, ScaledEqualsResampledGray)
{
    std::mt19937 rng(29);
    for (Format f : kFormats) {
        Image src = random_image(rng, 1 + LONG(rng() % 30), 1 + LONG(rng() % 30), f);
        // Targets of 1..40 against sources of 1..30 cover both shrinking and enlarging.
        const LONG cx = 1 + LONG(rng() % 40), cy = 1 + LONG(rng() % 40);
        HIMAGE h = nullptr;
        Image full(take(PyxConvertToGrayscale(nullptr, src.h, &h, 0, 0, 256), &h));
        Image want(take(PyxResampleImage(nullptr, full.h, &h, cx, cy), &h));
        Image got(take(PyxConvertToGrayscale(nullptr, src.h, &h, cx, cy, 200), &h));
        for (LONG y = 0; y < cy; ++y)
            ASSERT_EQ(std::memcmp(got.row(y), want.row(y), size_t(cx)), 0);
        // Only one dimension given: the other keeps the source's.
        Image half(take(PyxConvertToGrayscale(nullptr, src.h, &h, cx, 0, 256), &h));
        EXPECT_EQ(half->cx, cx);
        EXPECT_EQ(half->cy, src->cy);
    }
}

// Each pixel's colour must come through unchanged, and the output header takes yres 96 from the
// source as created by make.
TEST(ConvertToRgb, EveryFormatGivesItsColours)
{
    std::mt19937 rng(31);
    for (Format f : kFormats) {
        Image src = random_image(rng, 13, 5, f);
        HIMAGE h = nullptr;
        Image rgb(take(PyxConvertToRgb(nullptr, src.h, &h, 0, 0), &h));
        EXPECT_EQ(rgb->bitsperpixel, 24);
        EXPECT_EQ(rgb->imagetype, PYX_IMAGETYPE_TRUECOLOR);
        EXPECT_EQ(rgb->yres, 96);
        for (LONG y = 0; y < 5; ++y)
            for (LONG x = 0; x < 13; ++x) {
                LONG i;
                RGBCOLOR a, b;
                PyxGetImagePixel(src.h, x, y, &i, &a);
                PyxGetImagePixel(rgb.h, x, y, &i, &b);
                // Only the first three bytes of each RGBCOLOR are compared.
                ASSERT_EQ(std::memcmp(&a, &b, 3), 0);
            }
        // Scaled: the interpolation of the unscaled result.
        Image want(take(PyxResampleImage(nullptr, rgb.h, &h, 21, 3), &h));
        Image got(take(PyxConvertToRgb(nullptr, src.h, &h, 21, 3), &h));
        // 63 bytes is 21 pixels × 3.
        for (LONG y = 0; y < 3; ++y) ASSERT_EQ(std::memcmp(got.row(y), want.row(y), 63), 0);
    }
}

TEST(ConvertToRgb, WidthsAroundTheEightPixelGroups)
{
    // Palette rows are expanded eight pixels at a time with a pixel-wise
    // tail; every width up to two groups past a multiple of eight must give
    // each pixel its map colour and leave the row padding zero.
    std::mt19937 rng(32);
    for (Format f : kFormats)
        for (LONG cx : {1, 3, 7, 8, 9, 15, 16, 17, 23, 33, 65}) {
            // For each format and width, a fresh random image has cleared row padding and cleared
            // unused low bits.
            Image src = random_image(rng, cx, 3, f);
            HIMAGE h = nullptr;
            Image rgb(take(PyxConvertToRgb(nullptr, src.h, &h, 0, 0), &h));
            for (LONG y = 0; y < 3; ++y) {
                for (LONG x = 0; x < cx; ++x) {
                    LONG i;
                    RGBCOLOR a;
                    PyxGetImagePixel(src.h, x, y, &i, &a);
                    ASSERT_EQ(std::memcmp(&a, rgb.row(y) + 3 * x, 3), 0)
                        << f.bpp << " " << cx << " " << x;
                }
                // Bytes from 3·cx to bytesperline are padding. For example, cx = 7 fills bytes
                // 0..20 and everything after them must be 0.
                for (LONG k = 3 * cx; k < rgb->bytesperline; ++k)
                    ASSERT_EQ(rgb.row(y)[k], 0) << f.bpp << " " << cx;
            }
        }
}

TEST(ConvertToRgb, RefusesOverflowingSizes)
{
    Image src = make(2, 2, 8, PYX_IMAGETYPE_GRAY);
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    // 30000 x 30000 x 3 bytes passes 2 GiB: refused before any table is built.
    EXPECT_EQ(PyxConvertToRgb(nullptr, src.h, &h, 30000, 30000), PYXERR_NOMEM);
    // A refused call still writes null to the output.
    EXPECT_EQ(h, nullptr);
    // A width of 0x7FFFFFFF is also reported as a memory failure rather than a parameter error. A
    // negative width is the parameter error.
    EXPECT_EQ(PyxConvertToGrayscale(nullptr, src.h, &h, 0x7FFFFFFF, 2, 256), PYXERR_NOMEM);
    EXPECT_EQ(PyxConvertToRgb(nullptr, src.h, &h, -1, 2), PYXERR_PARAM);
}

TEST(ConvertToRgb, CancelLeavesNoImage)
{
    Image src = make(4, 6, 1, PYX_IMAGETYPE_BILEVEL);
    // The unary + turns each capture-less lambda into a plain function pointer, so the four share
    // one type in the initializer list.
    for (auto *fn :
         {+[](PRGMON *m, HIMAGE s, HIMAGE *d) { return PyxConvertToRgb(m, s, d, 0, 0); },
          +[](PRGMON *m, HIMAGE s, HIMAGE *d) { return PyxConvertToRgb(m, s, d, 9, 9); },
          +[](PRGMON *m, HIMAGE s, HIMAGE *d) { return PyxConvertToGrayscale(m, s, d, 0, 0, 2); },
          +[](PRGMON *m, HIMAGE s, HIMAGE *d) { return PyxExtractChannel(m, s, d, 1); }}) {
        Monitor m;
        // The second monitor call answers stop.
        m.cancelAt = 2;
        HIMAGE h = reinterpret_cast<HIMAGE>(1);
        EXPECT_EQ(fn(&m.mon, src.h, &h), PYXERR_CANCEL);
        EXPECT_EQ(h, nullptr);
        // The call after the cancelling one reports current 0, which makes three calls in all, and
        // the output is still left null.
        EXPECT_EQ(m.calls, 3);
        EXPECT_EQ(m.lastCurrent, 0u);
    }
}

// Channel 0 takes byte 2 of each blue-green-red pixel (red), channel 1 green and channel 2 blue.
// Channel 3 is not a component, yet it still succeeds with an all-zero plane.
TEST(ExtractChannel, ComponentsAndUnknownChannel)
{
    Image src = make(2, 1, 24, PYX_IMAGETYPE_TRUECOLOR);
    const BYTE px[6] = {1, 2, 3, 4, 5, 6}; // blue, green, red
    std::memcpy(src.row(0), px, 6);
    const BYTE want[4][2] = {{3, 6}, {2, 5}, {1, 4}, {0, 0}};
    for (LONG channel = 0; channel < 4; ++channel) {
        HIMAGE h = nullptr;
        ASSERT_EQ(PyxExtractChannel(nullptr, src.h, &h, channel), 0);
        Image out(h);
        EXPECT_EQ(out->bitsperpixel, 8);
        EXPECT_EQ(out->imagetype, PYX_IMAGETYPE_GRAY);
        EXPECT_EQ(out.row(0)[0], want[channel][0]);
        EXPECT_EQ(out.row(0)[1], want[channel][1]);
    }
    // For a palette image the channel comes from the colour-map entry: channel 0 yields 30, the
    // third value in c's initializer.
    Image pal = make(1, 1, 8, PYX_IMAGETYPE_PALETTE);
    const RGBCOLOR c{10, 20, 30};
    PyxSetColormapEntries(pal.h, 0, 1, &c);
    HIMAGE h = nullptr;
    Image red(take(PyxExtractChannel(nullptr, pal.h, &h, 0), &h));
    EXPECT_EQ(red.row(0)[0], 30);
}

// Palette images keep their pixel bytes and invert the colour map, then rebuild the gray map with
// weights 150/76/29 >> 8. Other formats invert every data byte. Applying the inversion twice must
// restore the whole record.
TEST(InvertImage, BytesOrColourMap)
{
    std::mt19937 rng(37);
    for (Format f : kFormats) {
        Image img = random_image(rng, 9, 4, f);
        HIMAGE h = nullptr;
        Image orig(take(PyxCopyImage(img.h, &h), &h));
        const auto *rec = static_cast<const BYTE *>(img.h);
        // The snapshot spans memsize bytes (header, maps and pixels), so the second inversion is
        // checked against all of them.
        const std::vector<BYTE> before(rec, rec + img->memsize);
        ASSERT_EQ(PyxInvertImage(nullptr, img.h), 0);
        if (f.type == PYX_IMAGETYPE_PALETTE) {
            EXPECT_EQ(std::memcmp(img.row(0), orig.row(0), size_t(img->datasize)), 0);
            // n = 2^bpp entries: 2, 16 or 256 for the palette formats.
            const LONG n = 1 << f.bpp;
            for (LONG i = 0; i < n; ++i) {
                EXPECT_EQ(img->colormap[i].red, 255 - orig->colormap[i].red);
                EXPECT_EQ(img->graymap[i],
                          (img->colormap[i].green * 150 + img->colormap[i].red * 76 +
                           img->colormap[i].blue * 29) >>
                              8);
            }
        } else {
            for (LONG k = 0; k < img->datasize; ++k)
                ASSERT_EQ(img.row(0)[k], 255 - orig.row(0)[k]); // padding too
        }
        ASSERT_EQ(PyxInvertImage(nullptr, img.h), 0);
        EXPECT_EQ(std::memcmp(img.h, before.data(), before.size()), 0);
    }
}

TEST(InvertImage, ProgressTypeAndCancel)
{
    Image pal = make(2, 2, 4, PYX_IMAGETYPE_PALETTE);
    Monitor m;
    ASSERT_EQ(PyxInvertImage(&m.mon, pal.h), 0);
    EXPECT_EQ(m.calls, 17); // one per colour-map entry, then the closing call

    Image gray = make(2, 5, 8, PYX_IMAGETYPE_GRAY);
    m = Monitor{};
    // The second call stops the inversion of a 5-row image. Rows reached before that keep their
    // inverted bytes: row 1 goes from 0 to 255 while row 2 keeps 0.
    m.cancelAt = 2;
    EXPECT_EQ(PyxInvertImage(&m.mon, gray.h), PYXERR_CANCEL);
    EXPECT_EQ(gray.row(1)[0], 255); // what was done stays
    EXPECT_EQ(gray.row(2)[0], 0);

    // Image type 0 is refused with PYXERR_TYPE.
    PyxSetImageAttr(gray.h, PYXATTR_IMAGETYPE, 0);
    EXPECT_EQ(PyxInvertImage(nullptr, gray.h), PYXERR_TYPE);
}

// One folded CRC per conversion over random images of every format and
// random arguments; single cases checked against the rules above.
TEST(ColourGolden, Conversions)
{
    std::mt19937 rng(777);
    // Each conversion folds its return code first and then its result image (or the null marker),
    // so refusals change the checksum as well.
    std::uint32_t gray = 0, rgb = 0, channel = 0, invert = 0;
    for (int round = 0; round < 30; ++round)
        for (Format f : kFormats) {
            Image src = random_image(rng, 1 + LONG(rng() % 33), 1 + LONG(rng() % 33), f);
            // One round in three passes 0 × 0, which keeps the source size.
            const bool keep = rng() % 3 == 0;
            const LONG cx = keep ? 0 : 1 + LONG(rng() % 45), cy = keep ? 0 : 1 + LONG(rng() % 45);
            HIMAGE h = nullptr;
            // Levels 1..257 include both refused ends.
            LONG rc = PyxConvertToGrayscale(nullptr, src.h, &h, cx, cy, 1 + LONG(rng() % 257));
            gray = crc_image(h, crc_value(rc, gray));
            PyxDeleteImage(h);
            rc = PyxConvertToRgb(nullptr, src.h, &h, cx, cy);
            rgb = crc_image(h, crc_value(rc, rgb));
            PyxDeleteImage(h);
            // Channels -1..3 cover a negative channel and the non-component channel 3.
            rc = PyxExtractChannel(nullptr, src.h, &h, LONG(rng() % 5) - 1);
            channel = crc_image(h, crc_value(rc, channel));
            PyxDeleteImage(h);
            // The inversion works in place, so its CRC is taken over the source record itself.
            rc = PyxInvertImage(nullptr, src.h);
            invert = crc_image(src.h, crc_value(rc, invert));
        }
    // The constants depend on seed 777 and on the exact order of every rng() draw. Adding or
    // moving one draw changes every later image and all four sums.
    EXPECT_EQ(gray, 0xFB940E51u);
    EXPECT_EQ(rgb, 0x8C001E90u);
    EXPECT_EQ(channel, 0x97DC24CFu);
    EXPECT_EQ(invert, 0xB5CC6714u);
}
