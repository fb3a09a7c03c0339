// Compatible images: the conversion picked by the model's image type, and
// the source's alpha plane carried over.

#include "colour_fixtures.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

Image compatible(HIMAGE model, HIMAGE src, LONG cx, LONG cy, LONG *rc = nullptr,
                 PRGMON *mon = nullptr)
{
    // A non-null start value shows whether the call wrote null when it made no image.
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    const LONG r = PyxCreateCompatibleImage(mon, model, src, &h, cx, cy);
    if (rc) *rc = r;
    return Image(h);
}

// A random 8-bit gray image of the same size is attached to the source as its alpha plane.
Image with_alpha(std::mt19937 &rng, Format f, LONG cx, LONG cy)
{
    Image src = random_image(rng, cx, cy, f);
    Image alpha = random_image(rng, cx, cy, {8, 2});
    PyxSetImageAlpha(src.h, alpha.h);
    return src;
}

} // namespace

// A bilevel model must give exactly the pixels of the monochrome conversion below, at the
// requested 30 × 9 size.
TEST(CompatibleImage, BilevelModelWithAlpha)
{
    std::mt19937 rng(1);
    Image src = with_alpha(rng, {24, 4}, 21, 13);
    Image model = make(2, 2, 1, PYX_IMAGETYPE_BILEVEL);
    LONG rc = -1;
    Image r = compatible(model.h, src.h, 30, 9, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(r->bitsperpixel, 1);
    EXPECT_EQ(r->imagetype, PYX_IMAGETYPE_BILEVEL);
    EXPECT_EQ(r->cx, 30);
    EXPECT_EQ(r->cy, 9);
    // Stucki at level 50, no damping or noise.
    HIMAGE direct = nullptr;
    ASSERT_EQ(PyxConvertToMonochrome(nullptr, src.h, &direct, 30, 9, 3, 50, 2, 0, 0), 0);
    EXPECT_EQ(std::memcmp(PyxGetImageDataAddr(r.h, 0), PyxGetImageDataAddr(direct, 0),
                          static_cast<std::size_t>(r->datasize)),
              0);
    PyxDeleteImage(direct);
    // The alpha plane is a copy of the source's.
    HIMAGE a = nullptr, b = nullptr;
    ASSERT_EQ(PyxGetImageAlpha(r.h, &a), 0);
    ASSERT_EQ(PyxGetImageAlpha(src.h, &b), 0);
    // Equal CRCs over the two fetched alpha records show the result carries the source's alpha
    // content.
    EXPECT_EQ(crc_image(a, 0), crc_image(b, 0));
    // Different addresses show the result holds its own alpha plane rather than pointing into the
    // source's.
    EXPECT_NE(PyxGetImageAlphaAddr(r.h, 0), PyxGetImageAlphaAddr(src.h, 0));
    PyxDeleteImage(a);
    PyxDeleteImage(b);
}

// For every pair of source and model formats, the result and its return code must equal the
// conversion that the model's type selects. Type 1 selects monochrome, type 2 gray with 2^bpp
// levels, type 3 palette with the model's colour map, and any other type RGB.
TEST(CompatibleImage, EveryModelTypeMatchesItsConversion)
{
    std::mt19937 rng(2);
    for (Format sf : kFormats)
        for (Format mf : kFormats) {
            Image src = random_image(rng, 1 + static_cast<LONG>(rng() % 20),
                                     1 + static_cast<LONG>(rng() % 12), sf);
            Image model = random_image(rng, 3, 3, mf);
            // Each dimension is 0 (keep the source's) half the time.
            const LONG cx = rng() % 2 ? 0 : 1 + static_cast<LONG>(rng() % 25);
            const LONG cy = rng() % 2 ? 0 : 1 + static_cast<LONG>(rng() % 15);
            LONG rc = -1;
            Image r = compatible(model.h, src.h, cx, cy, &rc);
            HIMAGE direct = nullptr;
            LONG want = 0;
            // n = 2^bpp: 2, 16, 256, or 2^24 for the 24-bit model.
            const LONG n = LONG{1} << mf.bpp;
            switch (mf.type) {
            case 1:
                want = PyxConvertToMonochrome(nullptr, src.h, &direct, cx, cy, 3, 50, 2, 0, 0);
                break;
            case 2:
                want = PyxConvertToGrayscale(nullptr, src.h, &direct, cx, cy, n);
                break;
            case 3:
                want = PyxConvertToPalette(nullptr, src.h, &direct, cx, cy, 3, 1, 0, n,
                                           model->colormap);
                break;
            default:
                want = PyxConvertToRgb(nullptr, src.h, &direct, cx, cy);
                break;
            }
            // Codes must match too, so a refused conversion must be refused in the same way.
            EXPECT_EQ(rc, want);
            EXPECT_EQ(crc_image(r.h, 0), crc_image(direct, 0))
                << sf.bpp << "/" << mf.bpp << "," << mf.type;
            if (r.h) {
                EXPECT_EQ(r->cx, cx ? cx : src->cx);
                EXPECT_EQ(r->cy, cy ? cy : src->cy);
                // The expected depth is 1 for bilevel and 24 for type 4. Otherwise 4 bits when n ≤
                // 16 and 8 bits above, so a 1-bit or 4-bit model gives 4 bits and an 8-bit one
                // gives 8.
                EXPECT_EQ(r->bitsperpixel, mf.type == 1 ? 1 : mf.type == 4 ? 24 : n <= 16 ? 4 : 8);
                EXPECT_EQ(PyxGetImageAlphaAddr(r.h, 0), nullptr); // the source has none
            }
            PyxDeleteImage(direct);
        }
}

TEST(CompatibleImage, UnknownModelTypeMakesNothing)
{
    Image src = make(4, 4, 24, PYX_IMAGETYPE_TRUECOLOR);
    Image model = make(4, 4, 8, PYX_IMAGETYPE_GRAY);
    // Types 0 and 5 select no conversion: the call reports success and writes null.
    for (LONG type : {0, 5}) {
        PyxSetImageAttr(model.h, PYXATTR_IMAGETYPE, type);
        LONG rc = -1;
        Image r = compatible(model.h, src.h, 0, 0, &rc);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(r.h, nullptr);
    }
}

TEST(CompatibleImage, FailuresPassThrough)
{
    std::mt19937 rng(3);
    Image src = with_alpha(rng, {8, 3}, 6, 6);
    // A 24-bit palette model asks for 2^24 colours: refused by the conversion.
    Image model = make(2, 2, 24, PYX_IMAGETYPE_PALETTE);
    LONG rc = -1;
    Image r = compatible(model.h, src.h, 0, 0, &rc);
    EXPECT_EQ(rc, PYXERR_PARAM);
    EXPECT_EQ(r.h, nullptr);
    // Cancel: the conversion's code, no image.
    Image gray = make(2, 2, 8, PYX_IMAGETYPE_GRAY);
    Monitor m;
    // The second monitor call cancels the gray conversion. Its code passes straight through and no
    // image is returned.
    m.cancelAt = 2;
    Image c = compatible(gray.h, src.h, 0, 0, &rc, &m.mon);
    EXPECT_EQ(rc, PYXERR_CANCEL);
    EXPECT_EQ(c.h, nullptr);
}

// Folded CRC over random sources (with and without alpha planes) and models
// of every format (each case equal to its conversion, above).
TEST(CompatibleGolden, FoldedChecksum)
{
    std::mt19937 rng(7474);
    std::uint32_t crc = 0;
    for (int round = 0; round < 3; ++round)
        for (Format sf : kFormats)
            for (Format mf : kFormats) {
                const LONG w = 1 + static_cast<LONG>(rng() % 30),
                           h = 1 + static_cast<LONG>(rng() % 20);
                // Half the sources get an alpha plane, so the checksum also covers alpha copying.
                Image src = rng() % 2 ? with_alpha(rng, sf, w, h) : random_image(rng, w, h, sf);
                Image model = random_image(rng, 2, 2, mf);
                // rng() % 35 can itself give 0, which also means keeping the source's size.
                const LONG cx = rng() % 2 ? 0 : static_cast<LONG>(rng() % 35);
                const LONG cy = rng() % 2 ? 0 : static_cast<LONG>(rng() % 25);
                LONG rc = -1;
                Image r = compatible(model.h, src.h, cx, cy, &rc);
                // The return code is folded, then the result record, then its alpha record or the
                // null marker.
                crc = crc_image(r.h, crc_value(rc, crc));
                if (r.h) {
                    HIMAGE a = nullptr;
                    // The return code of PyxGetImageAlpha is not checked. A null alpha handle
                    // folds the null marker.
                    PyxGetImageAlpha(r.h, &a);
                    crc = crc_image(a, crc);
                    PyxDeleteImage(a);
                }
            }
    // The constant depends on seed 7474 and on the order of every draw in the loops.
    EXPECT_EQ(crc, 0x87A774F5u);
}
