// Tests of the image object: creation, ramps, attributes, row and pixel
// access, colour maps, copies, alpha planes, memory images and 4:1:1 video.

#include <gtest/gtest.h>
#include <pyx/pyx.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Lets std::unique_ptr delete image handles through PyxDeleteImage.
struct ImageDeleter {
    void operator()(void *h) const { PyxDeleteImage(h); }
};
using Image = std::unique_ptr<void, ImageDeleter>;

// Creates an image with resolutions 0 and 0. If creation fails, the test records it and the handle
// is whatever PyxCreateImage left.
Image make(LONG cx, LONG cy, LONG bpp, LONG type)
{
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, bpp, 0, 0, type), 0);
    return Image(h);
}

const PYXIMAGE *rec(const Image &img) { return static_cast<const PYXIMAGE *>(img.get()); }

// Fills imagesize bytes, padding included, with bytes from a generator seeded with seed.
void fill_random(const Image &img, unsigned seed)
{
    std::mt19937 rng(seed);
    IMAGEINFO info;
    PyxGetImageInfo(img.get(), &info);
    BYTE *p = PyxGetImageDataAddr(img.get(), 0);
    for (LONG i = 0; i < info.imagesize; ++i) p[i] = static_cast<BYTE>(rng());
}

// Sizes the buffer from PYXATTR_MEMSIZE, which includes any alpha plane, then writes the image
// into it.
std::vector<BYTE> memory_image(HIMAGE h)
{
    LONG size = 0;
    EXPECT_EQ(PyxGetImageAttr(h, PYXATTR_MEMSIZE, &size), 0);
    std::vector<BYTE> mem(static_cast<size_t>(size));
    EXPECT_EQ(PyxCopyImageToMemory(h, mem.data()), 0);
    return mem;
}

TEST(CreateImage, BytesPerLineAndSizes)
{
    struct Case {
        LONG cx, bpp, bpl;
    } cases[] = {{1, 1, 4}, {1, 24, 4}, {3, 24, 12}, {33, 1, 8}, {32, 1, 4}, {9, 4, 8}, {5, 8, 8}, {4, 8, 4}};
    for (const auto &c : cases) {
        Image img = make(c.cx, 3, c.bpp, c.bpp == 24 ? 4 : 3);
        ASSERT_TRUE(img);
        EXPECT_EQ(rec(img)->bytesperline, c.bpl) << "cx=" << c.cx << " bpp=" << c.bpp;
        EXPECT_EQ(rec(img)->datasize, c.bpl * 3);
        // memsize is the header plus the data; an alpha plane is not counted here.
        EXPECT_EQ(rec(img)->memsize, PYX_HEADER_SIZE + c.bpl * 3);
        IMAGEINFO info;
        ASSERT_EQ(PyxGetImageInfo(img.get(), &info), 0);
        EXPECT_EQ(info.imagesize, c.bpl * 3);
        EXPECT_EQ(info.cx, c.cx);
        EXPECT_EQ(info.bitsperpixel, c.bpp);
        // The rows follow the header at once.
        EXPECT_EQ(PyxGetImageDataAddr(img.get(), 1),
                  static_cast<BYTE *>(img.get()) + PYX_HEADER_SIZE + c.bpl);
    }
}

TEST(CreateImage, RefusesBadArgumentsWithNullHandle)
{
    struct Case {
        LONG cx, cy, bpp, type;
    } cases[] = {{0, 5, 8, 2}, {5, -1, 8, 2}, {5, 5, 2, 3}, {5, 5, 16, 3}, {5, 5, 8, 0}, {5, 5, 8, 5}, {-3, 0, 0, 0}};
    for (const auto &c : cases) {
        // The non-null sentinel shows that a refusal sets the handle to null.
        HIMAGE h = reinterpret_cast<HIMAGE>(0x1234);
        EXPECT_EQ(PyxCreateImage(&h, c.cx, c.cy, c.bpp, 0, 0, c.type), PYXERR_PARAM);
        EXPECT_EQ(h, nullptr);
    }
}

TEST(CreateImage, HugeSizesAreRefusedNotWrapped)
{
    HIMAGE h = reinterpret_cast<HIMAGE>(0x1234);
    // 100000 pixels times 3 bytes times 100000 rows is 3e10 bytes, past 32 bits. The call returns
    // PYXERR_NOMEM instead of creating a smaller, wrapped size.
    EXPECT_EQ(PyxCreateImage(&h, 100000, 100000, 24, 0, 0, 4), PYXERR_NOMEM);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(PyxCreateImage(&h, 0x7fffffff, 1, 24, 0, 0, 4), PYXERR_NOMEM);
    EXPECT_EQ(h, nullptr);
}

TEST(CreateImage, GrayRampsAndZeroedBlock)
{
    // A 4-bit type 2 image gets a 16-entry ramp of k * 17, from 0 to 255, and entries past 15 stay
    // zero.
    Image gray4 = make(7, 2, 4, 2);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(rec(gray4)->colormap[k].red, k * 17);
        EXPECT_EQ(rec(gray4)->colormap[k].green, k * 17);
        EXPECT_EQ(rec(gray4)->colormap[k].blue, k * 17);
        EXPECT_EQ(rec(gray4)->graymap[k], k * 17);
    }
    EXPECT_EQ(rec(gray4)->colormap[16].red, 0);

    // The 1-bit ramp has entry 0 black and entry 1 white.
    Image bilevel = make(7, 2, 1, 1);
    EXPECT_EQ(rec(bilevel)->colormap[0].red, 0);
    EXPECT_EQ(rec(bilevel)->colormap[1].green, 255);
    EXPECT_EQ(rec(bilevel)->graymap[1], 255);

    Image gray8 = make(7, 2, 8, 2);
    EXPECT_EQ(rec(gray8)->colormap[128].blue, 128);

    // A type 3 image starts with all colours zero but a gray map equal to the index.
    Image palette = make(7, 2, 8, 3);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(rec(palette)->colormap[k].red, 0);
        EXPECT_EQ(rec(palette)->graymap[k], k);
    }

    // A 24-bit gray image has no map to ramp; nothing is written past it.
    Image gray24 = make(3, 2, 24, 2);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(rec(gray24)->graymap[k], 0);
    for (BYTE b : rec(gray24)->reserved) ASSERT_EQ(b, 0);

    for (BYTE b : rec(palette)->reserved) ASSERT_EQ(b, 0);
    // A fresh image has no alpha plane, compression 0 and zeroed pixel data.
    EXPECT_EQ(rec(palette)->alpha, 0u);
    EXPECT_EQ(rec(palette)->compression, 0);
    const BYTE *px = PyxGetImageDataAddr(palette.get(), 0);
    for (LONG i = 0; i < rec(palette)->datasize; ++i) ASSERT_EQ(px[i], 0);
}

TEST(ImageAccess, RowAddressesAreClamped)
{
    // Ten 8-bit pixels give 12 bytes a row. Rows below 0 clamp to row 0, and rows past cy - 1
    // clamp to row 5, at offset 5 * 12 = 60.
    Image img = make(10, 6, 8, 2);
    BYTE *row0 = PyxGetImageDataAddr(img.get(), 0);
    EXPECT_EQ(PyxGetImageDataAddr(img.get(), -5), row0);
    EXPECT_EQ(PyxGetImageDataAddr(img.get(), 6 + 3), row0 + 5 * 12);
    EXPECT_EQ(PyxGetImageDataAddr(img.get(), 5), row0 + 5 * 12);
}

TEST(ImageAccess, SetAndGetBitsRaw)
{
    Image img = make(10, 4, 8, 2);
    // 36 bytes make three rows of 12, with byte i holding i + 1.
    std::vector<BYTE> src(3 * 12);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i + 1);
    EXPECT_EQ(PyxSetImageBits(img.get(), 2, 3, src.data()), 0); // rows 2, 3 and 3 again (clamped)
    const BYTE *row2 = PyxGetImageDataAddr(img.get(), 2);
    EXPECT_EQ(row2[0], 1);
    // The third 12-byte block starts at byte 24 (value 25) and, clamped to row 3, overwrites what
    // the second block wrote there.
    EXPECT_EQ(PyxGetImageDataAddr(img.get(), 3)[0], 25);
    // Zero rows with a null buffer are accepted.
    EXPECT_EQ(PyxSetImageBits(img.get(), 0, 0, nullptr), 0);

    std::vector<BYTE> out(2 * 12, 0xEE);
    // Reads rows 2 and 3 back raw; row 3 starts at out[12].
    EXPECT_EQ(PyxGetImageBits(img.get(), 2, 2, out.data(), PYXBITS_RAW), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[12], 25);
    // Mode 3 is refused when rows are asked for, yet with zero rows the same mode returns 0.
    EXPECT_EQ(PyxGetImageBits(img.get(), 0, 1, out.data(), 3), PYXERR_PARAM);
    EXPECT_EQ(PyxGetImageBits(img.get(), 0, 0, out.data(), 3), 0);
    EXPECT_EQ(PyxGetImageBits(img.get(), 0, 0, out.data(), PYXBITS_GRAY), 0);
}

TEST(ImageAccess, GrayRowsFromEveryFormat)
{
    // True colour: luminance through the weighting tables; white gives 255.
    Image rgb = make(3, 1, 24, 4);
    // RGBCOLOR fields run blue, green, red, so red{0, 0, 255} is pure red.
    const RGBCOLOR white{255, 255, 255}, red{0, 0, 255}, mixed{10, 200, 30};
    PyxSetImagePixel(rgb.get(), 0, 0, 0, &white);
    PyxSetImagePixel(rgb.get(), 1, 0, 0, &red);
    PyxSetImagePixel(rgb.get(), 2, 0, 0, &mixed);
    BYTE gray[4] = {};
    ASSERT_EQ(PyxGetImageBits(rgb.get(), 0, 1, gray, PYXBITS_GRAY), 0);
    EXPECT_EQ(gray[0], 255);
    EXPECT_EQ(gray[1], (255 * 76 * 256 / 255) >> 8); // 76
    // Weights of 76 for red, 150 for green and 29 for blue, each scaled by 256/255 and summed,
    // then shifted right by 8. White gives 255.
    const int expect = (30 * 76 * 256 / 255 + 200 * 150 * 256 / 255 + 10 * 29 * 256 / 255) >> 8;
    EXPECT_EQ(gray[2], expect);

    // A palette entry set to white reads as 254 through the gray map.
    Image pal = make(2, 1, 8, 3);
    // The gray map entry becomes (255 * 150 + 255 * 76 + 255 * 29) >> 8 = 65025 >> 8 = 254.
    ASSERT_EQ(PyxSetColormapEntries(pal.get(), 7, 1, &white), 0);
    PyxSetImagePixel(pal.get(), 0, 0, 7, nullptr);
    PyxSetImagePixel(pal.get(), 1, 0, 3, nullptr);
    ASSERT_EQ(PyxGetImageBits(pal.get(), 0, 1, gray, PYXBITS_GRAY), 0);
    EXPECT_EQ(gray[0], 254);
    EXPECT_EQ(gray[1], 3); // untouched ramp

    // 1-bit and 4-bit rows come out one byte a pixel.
    Image bi = make(10, 1, 1, 1);
    // Gray rows give one byte per pixel. Pixel 9, with index 1, reads as graymap[1], which is 255.
    PyxSetImagePixel(bi.get(), 9, 0, 1, nullptr);
    BYTE wide[16] = {};
    ASSERT_EQ(PyxGetImageBits(bi.get(), 0, 1, wide, PYXBITS_GRAY), 0);
    EXPECT_EQ(wide[8], 0);
    EXPECT_EQ(wide[9], 255);

    Image g4 = make(3, 1, 4, 2);
    PyxSetImagePixel(g4.get(), 2, 0, 15, nullptr);
    PyxSetImagePixel(g4.get(), 1, 0, 2, nullptr);
    ASSERT_EQ(PyxGetImageBits(g4.get(), 0, 1, wide, PYXBITS_GRAY), 0);
    EXPECT_EQ(wide[0], 0);
    // Index 2 on the 4-bit gray ramp reads 2 * 17 = 34.
    EXPECT_EQ(wide[1], 34);
    EXPECT_EQ(wide[2], 255);
}

TEST(ImageAccess, ColourRowsAndMultiRowStride)
{
    // Five 4-bit pixels take 20 bits, which rounds to 4 bytes a row.
    Image pal = make(5, 2, 4, 3);
    const RGBCOLOR c{1, 2, 3};
    ASSERT_EQ(PyxSetColormapEntries(pal.get(), 15, 1, &c), 0);
    PyxSetImagePixel(pal.get(), 4, 0, 15, nullptr);
    PyxSetImagePixel(pal.get(), 0, 1, 15, nullptr);
    // A converted row (15 bytes) is longer than bytesperline (4): rows are
    // placed one after another without overlapping.
    std::vector<BYTE> out(2 * 15, 0xEE);
    ASSERT_EQ(PyxGetImageBits(pal.get(), 0, 2, out.data(), PYXBITS_RGB), 0);
    // Pixel 4 of row 0 starts at 4 * 3 = 12, and row 1 starts at 15.
    EXPECT_EQ(out[12], 1);
    EXPECT_EQ(out[13], 2);
    EXPECT_EQ(out[14], 3);
    EXPECT_EQ(out[15], 1);
    EXPECT_EQ(out[16], 2);
    EXPECT_EQ(out[17], 3);

    // True colour rows copy 3*cx bytes and advance by bytesperline.
    Image rgb = make(3, 2, 24, 4);
    fill_random(rgb, 3);
    std::vector<BYTE> rows(2 * 12, 0xEE);
    ASSERT_EQ(PyxGetImageBits(rgb.get(), 0, 2, rows.data(), PYXBITS_RGB), 0);
    // Only 3 * cx = 9 bytes per row are compared; destination bytes 9 to 11 are not checked.
    EXPECT_EQ(std::memcmp(rows.data(), PyxGetImageDataAddr(rgb.get(), 0), 9), 0);
    EXPECT_EQ(std::memcmp(rows.data() + 12, PyxGetImageDataAddr(rgb.get(), 1), 9), 0);
}

TEST(ImagePixel, RangeAndFormats)
{
    Image rgb = make(4, 3, 24, 4);
    LONG index = 99;
    RGBCOLOR col{};
    // x equal to cx is out of range. The index is set to -1 even though the call fails.
    EXPECT_EQ(PyxGetImagePixel(rgb.get(), 4, 0, &index, &col), PYXERR_RANGE);
    EXPECT_EQ(index, -1);
    index = 99;
    EXPECT_EQ(PyxGetImagePixel(rgb.get(), 0, -1, &index, &col), PYXERR_RANGE);
    EXPECT_EQ(index, -1);
    const RGBCOLOR c{10, 20, 30};
    EXPECT_EQ(PyxSetImagePixel(rgb.get(), 3, 2, 0, &c), 0);
    EXPECT_EQ(PyxGetImagePixel(rgb.get(), 3, 2, &index, &col), 0);
    // True colour pixels have no index, so it reads -1.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(col.blue, 10);
    EXPECT_EQ(col.green, 20);
    EXPECT_EQ(col.red, 30);
    EXPECT_EQ(PyxSetImagePixel(rgb.get(), 4, 2, 0, &c), PYXERR_RANGE);

    // 4 bit: the other nibble of the byte stays.
    Image g4 = make(4, 1, 4, 2);
    PyxSetImagePixel(g4.get(), 0, 0, 9, nullptr);
    PyxSetImagePixel(g4.get(), 1, 0, 5, nullptr);
    PyxSetImagePixel(g4.get(), 1, 0, 2, nullptr);
    // Pixel 0 sits in the high nibble. Pixel 1 was set to 5, then overwritten with 2, which gives
    // 0x92.
    EXPECT_EQ(PyxGetImageDataAddr(g4.get(), 0)[0], 0x92);
    PyxSetImagePixel(g4.get(), 0, 0, 0x1F, nullptr); // low four bits only
    // 0x1F is cut to 0xF, and the low nibble keeps pixel 1.
    EXPECT_EQ(PyxGetImageDataAddr(g4.get(), 0)[0], 0xF2);
    EXPECT_EQ(PyxGetImagePixel(g4.get(), 1, 0, &index, &col), 0);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(col.red, 34);

    // 1 bit: any non-zero index sets the bit, leftmost pixel in the top bit.
    Image bi = make(9, 1, 1, 1);
    // Index 7 counts as set. Pixel 8 is the top bit of the second byte.
    PyxSetImagePixel(bi.get(), 0, 0, 7, nullptr);
    PyxSetImagePixel(bi.get(), 8, 0, 1, nullptr);
    EXPECT_EQ(PyxGetImageDataAddr(bi.get(), 0)[0], 0x80);
    EXPECT_EQ(PyxGetImageDataAddr(bi.get(), 0)[1], 0x80);
    PyxSetImagePixel(bi.get(), 0, 0, 0, nullptr);
    EXPECT_EQ(PyxGetImageDataAddr(bi.get(), 0)[0], 0x00);

    Image p8 = make(2, 1, 8, 3);
    // Only the low byte of the index is stored.
    PyxSetImagePixel(p8.get(), 1, 0, 0x1AB, nullptr);
    EXPECT_EQ(PyxGetImageDataAddr(p8.get(), 0)[1], 0xAB);
}

TEST(ImageAttr, CodesReadAndWrite)
{
    Image img = make(5, 6, 8, 2);
    LONG v = 1234;
    // Unknown codes are refused and leave the output untouched.
    for (LONG bad : {0, 12, 29, 31, -1}) {
        EXPECT_EQ(PyxGetImageAttr(img.get(), bad, &v), PYXERR_PARAM) << bad;
        EXPECT_EQ(v, 1234);
    }
    // Codes 3, 4, 5, 6 and 11 refuse writes, and the width stays 5.
    for (LONG readOnly : {3, 4, 5, 6, 11}) EXPECT_EQ(PyxSetImageAttr(img.get(), readOnly, 77), PYXERR_PARAM);
    EXPECT_EQ(rec(img)->cx, 5);

    struct Case {
        LONG code;
        // A member pointer ties each writable code to the field it changes.
        LONG PYXIMAGE::*field;
    } fields[] = {{1, &PYXIMAGE::xres},        {2, &PYXIMAGE::yres},     {7, &PYXIMAGE::imagetype},
                  {8, &PYXIMAGE::filetype},    {9, &PYXIMAGE::compression}, {10, &PYXIMAGE::uservalue},
                  {30, &PYXIMAGE::uservalue}};
    LONG value = 100;
    for (const auto &f : fields) {
        ++value;
        ASSERT_EQ(PyxSetImageAttr(img.get(), f.code, value), 0);
        EXPECT_EQ(rec(img)->*f.field, value);
        LONG back = 0;
        ASSERT_EQ(PyxGetImageAttr(img.get(), f.code, &back), 0);
        EXPECT_EQ(back, value);
    }
    LONG uv = 0;
    // Codes 10 and 30 both reach uservalue.
    PyxSetImageAttr(img.get(), 10, 4242);
    PyxGetImageAttr(img.get(), 30, &uv);
    EXPECT_EQ(uv, 4242);

    PyxGetImageAttr(img.get(), 3, &v);
    EXPECT_EQ(v, 5);
    PyxGetImageAttr(img.get(), 4, &v);
    EXPECT_EQ(v, 6);
    PyxGetImageAttr(img.get(), 5, &v);
    EXPECT_EQ(v, 8);
    PyxGetImageAttr(img.get(), 6, &v);
    EXPECT_EQ(v, 8);
    PyxGetImageAttr(img.get(), 11, &v);
    // cx 5 and cy 6 read back as such, codes 5 and 6 both give 8 (8 bits, 8-byte rows), and
    // memsize is the header plus 8 * 6.
    EXPECT_EQ(v, PYX_HEADER_SIZE + 48);
}

TEST(Colormap, EntriesRangesAndRefusals)
{
    std::vector<RGBCOLOR> colours(7, RGBCOLOR{1, 2, 3});
    Image p8 = make(2, 2, 8, 3);
    // 250 + 7 = 257 runs past the 256 entries. The call is refused and nothing is written.
    EXPECT_EQ(PyxSetColormapEntries(p8.get(), 250, 7, colours.data()), PYXERR_PARAM);
    EXPECT_EQ(rec(p8)->colormap[250].blue, 0);
    EXPECT_EQ(PyxSetColormapEntries(p8.get(), 249, 7, colours.data()), 0);
    EXPECT_EQ(rec(p8)->colormap[255].red, 3);
    // The gray entry is recomputed from blue 1, green 2, red 3: (300 + 228 + 29) >> 8 = 2.
    EXPECT_EQ(rec(p8)->graymap[255], (2 * 150 + 3 * 76 + 1 * 29) >> 8);

    Image p4 = make(2, 2, 4, 3);
    EXPECT_EQ(PyxSetColormapEntries(p4.get(), 15, 1, colours.data()), 0);
    // A 4-bit map has 16 entries, and 15 + 2 overruns it.
    EXPECT_EQ(PyxSetColormapEntries(p4.get(), 15, 2, colours.data()), PYXERR_PARAM);
    EXPECT_EQ(PyxSetColormapEntries(p4.get(), -1, 1, colours.data()), PYXERR_PARAM);

    Image bi = make(2, 2, 1, 1);
    EXPECT_EQ(PyxSetColormapEntries(bi.get(), 0, 2, colours.data()), 0);
    // A bilevel map has two entries, so a write starting at 1 with two colours overruns it.
    EXPECT_EQ(PyxSetColormapEntries(bi.get(), 1, 2, colours.data()), PYXERR_PARAM);

    Image g8 = make(2, 2, 8, 2);
    // Gray maps refuse writes at any index and keep their ramp.
    EXPECT_EQ(PyxSetColormapEntries(g8.get(), 0, 1, colours.data()), PYXERR_PARAM);
    EXPECT_EQ(rec(g8)->colormap[0].red, 0);
    EXPECT_EQ(PyxSetColormapEntries(g8.get(), 10, 1, colours.data()), PYXERR_PARAM);
    EXPECT_EQ(rec(g8)->colormap[10].red, 10);

    std::vector<RGBCOLOR> out(16);
    // Reads are allowed on a gray map; entries 250 to 255 fit, and out[5] is entry 255.
    EXPECT_EQ(PyxGetColormapEntries(g8.get(), 250, 6, out.data()), 0);
    EXPECT_EQ(out[5].green, 255);
    EXPECT_EQ(PyxGetColormapEntries(g8.get(), 251, 6, out.data()), PYXERR_PARAM);
    Image rgb = make(2, 2, 24, 4);
    // A 24-bit image has no map to read or write.
    EXPECT_EQ(PyxGetColormapEntries(rgb.get(), 0, 1, out.data()), PYXERR_PARAM);
    EXPECT_EQ(PyxSetColormapEntries(rgb.get(), 0, 1, colours.data()), PYXERR_PARAM);
}

TEST(CopyImage, CopiesPixelsMapAndResolutionOnly)
{
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCreateImage(&h, 9, 4, 4, 300, 200, 3), 0);
    Image src(h);
    fill_random(src, 1);
    const RGBCOLOR c{9, 8, 7};
    PyxSetColormapEntries(src.get(), 3, 1, &c);
    PyxSetImageAttr(src.get(), PYXATTR_COMPRESSION, 5);
    PyxSetImageAttr(src.get(), PYXATTR_FILETYPE, 6);
    PyxSetImageAttr(src.get(), PYXATTR_USERVALUE, 7);
    Image alpha = make(9, 4, 8, 2);
    ASSERT_EQ(PyxSetImageAlpha(src.get(), alpha.get()), 0);

    HIMAGE hc = nullptr;
    ASSERT_EQ(PyxCopyImage(src.get(), &hc), 0);
    Image copy(hc);
    EXPECT_EQ(std::memcmp(PyxGetImageDataAddr(copy.get(), 0), PyxGetImageDataAddr(src.get(), 0),
                          static_cast<size_t>(rec(src)->datasize)),
              0);
    EXPECT_EQ(rec(copy)->colormap[3].blue, 9);
    EXPECT_EQ(rec(copy)->xres, 300);
    EXPECT_EQ(rec(copy)->yres, 200);
    // Compression, file type and user value come out as 0 in the copy.
    EXPECT_EQ(rec(copy)->compression, 0);
    EXPECT_EQ(rec(copy)->filetype, 0);
    EXPECT_EQ(rec(copy)->uservalue, 0);
    // The alpha plane is not copied.
    EXPECT_EQ(PyxGetImageAlphaAddr(copy.get(), 0), nullptr);
    // The copy's gray map follows its colours (an unset black entry gives 0).
    EXPECT_EQ(rec(copy)->graymap[5], 0);

    Image gray = make(5, 5, 8, 2);
    ASSERT_EQ(PyxCopyImage(gray.get(), &hc), 0);
    Image grayCopy(hc);
    // A gray copy keeps its ramp.
    EXPECT_EQ(rec(grayCopy)->colormap[200].red, 200);
    EXPECT_EQ(rec(grayCopy)->graymap[200], 200);
}

TEST(Alpha, SetGetDeleteAndSize)
{
    Image img = make(6, 5, 24, 4);
    // On PYXERR_NOALPHA the sentinel output is set to null.
    HIMAGE got = reinterpret_cast<HIMAGE>(0x1);
    EXPECT_EQ(PyxGetImageAlpha(img.get(), &got), PYXERR_NOALPHA);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(PyxDeleteImageAlpha(img.get()), PYXERR_NOALPHA);
    EXPECT_EQ(PyxGetImageAlphaAddr(img.get(), 0), nullptr);

    Image alpha = make(6, 5, 8, 2);
    fill_random(alpha, 5);
    ASSERT_EQ(PyxSetImageAlpha(img.get(), alpha.get()), 0);
    EXPECT_NE(rec(img)->alpha, 0u);
    // The image holds its own copy.
    BYTE *arow = PyxGetImageAlphaAddr(img.get(), 2);
    ASSERT_NE(arow, nullptr);
    // A different address with the same bytes shows that the image holds its own copy. Eight bytes
    // are one alpha row.
    EXPECT_NE(arow, PyxGetImageDataAddr(alpha.get(), 2));
    EXPECT_EQ(std::memcmp(arow, PyxGetImageDataAddr(alpha.get(), 2), 8), 0);
    // Alpha rows clamp like data rows.
    EXPECT_EQ(PyxGetImageAlphaAddr(img.get(), 99), PyxGetImageAlphaAddr(img.get(), 4));

    LONG size = 0;
    PyxGetImageAttr(img.get(), PYXATTR_MEMSIZE, &size);
    // The MEMSIZE attribute adds the alpha plane's memsize, while the record's own memsize
    // excludes it.
    EXPECT_EQ(size, rec(img)->memsize + static_cast<const PYXIMAGE *>(alpha.get())->memsize);

    // Returns a new image that the caller owns, which gotAlpha deletes. Forty bytes are 5 rows of
    // 8.
    ASSERT_EQ(PyxGetImageAlpha(img.get(), &got), 0);
    Image gotAlpha(got);
    EXPECT_EQ(std::memcmp(PyxGetImageDataAddr(got, 0), PyxGetImageDataAddr(alpha.get(), 0), 40), 0);

    // Replacing with the caller's own copy of the plane, then removing it.
    ASSERT_EQ(PyxSetImageAlpha(img.get(), got), 0);
    // A null plane removes the alpha.
    ASSERT_EQ(PyxSetImageAlpha(img.get(), nullptr), 0);
    EXPECT_EQ(rec(img)->alpha, 0u);
    EXPECT_EQ(PyxGetImageAlphaAddr(img.get(), 0), nullptr);
    ASSERT_EQ(PyxSetImageAlpha(img.get(), alpha.get()), 0);
    EXPECT_EQ(PyxDeleteImageAlpha(img.get()), 0);
    // A second delete finds no plane and returns PYXERR_NOALPHA.
    EXPECT_EQ(PyxDeleteImageAlpha(img.get()), PYXERR_NOALPHA);
}

TEST(MemoryImage, RoundTripKeepsEverything)
{
    struct Case {
        LONG cx, cy, bpp, type;
        bool alpha;
    } cases[] = {{13, 3, 1, 1, false}, {7, 5, 4, 2, true}, {3, 3, 8, 3, true}, {5, 2, 24, 4, true}};
    for (const auto &c : cases) {
        Image src = make(c.cx, c.cy, c.bpp, c.type);
        fill_random(src, 11);
        // Only types 1 and 3 accept map entries; gray and 24-bit maps refuse them.
        if (c.type != 2 && c.type != 4) {
            const RGBCOLOR col{40, 50, 60};
            PyxSetColormapEntries(src.get(), 1, 1, &col);
        }
        PyxSetImageAttr(src.get(), PYXATTR_XRES, 3937);
        PyxSetImageAttr(src.get(), PYXATTR_COMPRESSION, 2);
        PyxSetImageAttr(src.get(), PYXATTR_FILETYPE, 3);
        PyxSetImageAttr(src.get(), PYXATTR_USERVALUE, -9);
        if (c.alpha) {
            Image a = make(c.cx, c.cy, 8, 2);
            fill_random(a, 12);
            PyxSetImageAlpha(src.get(), a.get());
        }
        std::vector<BYTE> mem = memory_image(src.get());
        std::vector<BYTE> srcAlpha;
        if (c.alpha) {
            HIMAGE a = nullptr;
            PyxGetImageAlpha(src.get(), &a);
            srcAlpha = memory_image(a);
            PyxDeleteImage(a);
        }
        src.reset(); // the memory image stands alone

        IMAGEINFO info;
        ASSERT_EQ(PyxGetMemoryImageInfo(mem.data(), &info), 0);
        EXPECT_EQ(info.cx, c.cx);
        EXPECT_EQ(info.compression, 2);

        HIMAGE h = nullptr;
        ASSERT_EQ(PyxCopyImageFromMemory(&h, mem.data()), 0);
        Image back(h);
        // Writing the copy out again gives identical bytes, so the header, map, data and alpha all
        // survive the round trip.
        EXPECT_EQ(memory_image(back.get()), mem);
        EXPECT_EQ(rec(back)->uservalue, -9);
        EXPECT_EQ(rec(back)->xres, 3937);
        if (c.alpha) {
            HIMAGE a = nullptr;
            ASSERT_EQ(PyxGetImageAlpha(back.get(), &a), 0);
            EXPECT_EQ(memory_image(a), srcAlpha);
            PyxDeleteImage(a);
        } else {
            EXPECT_EQ(PyxGetImageAlphaAddr(back.get(), 0), nullptr);
        }
    }
}

// Memory images come from outside: a header that does not agree with itself
// is refused, and nothing is read past the sizes it claims.
TEST(MemoryImage, InconsistentHeadersAreRefused)
{
    // Nine 8-bit pixels give 12 bytes a row, 48 data bytes in all. The alpha record follows the
    // image record in the block.
    Image src = make(9, 4, 8, 3);
    Image a = make(9, 4, 8, 2);
    PyxSetImageAlpha(src.get(), a.get());
    const std::vector<BYTE> good = memory_image(src.get());

    struct Case {
        const char *what;
        size_t offset;
        LONG value;
    } cases[] = {
        {"bitsperpixel", 0, 16},    {"cx zero", 4, 0},         {"cx negative", 4, -9},
        {"cy too large", 8, 5},     {"bytesperline", 16, 9},   {"imagetype", 32, 5},
        {"memsize", 40, 3132 + 47}, {"datasize", 44, 47},      {"alpha cx", 3132 + 48 + 4, 100},
        {"alpha bpp", 3132 + 48, 2}, {"alpha memsize", 3132 + 48 + 40, 0x7fffffff},
    };
    for (const auto &c : cases) {
        std::vector<BYTE> bad = good;
        // Each case overwrites one 4-byte value at its offset in a copy of the good block.
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        HIMAGE h = reinterpret_cast<HIMAGE>(0x1);
        // This call is given the block length, so a size larger than the block can be refused.
        EXPECT_EQ(PyxCopyImageFromMemoryN(&h, bad.data(), bad.size()), PYXERR_PARAM) << c.what;
        EXPECT_EQ(h, nullptr) << c.what;
        // Only header cases are also checked with PyxGetMemoryImageInfo, which is given no length.
        if (c.offset < PYX_HEADER_SIZE) {
            IMAGEINFO info;
            EXPECT_EQ(PyxGetMemoryImageInfo(bad.data(), &info), PYXERR_PARAM) << c.what;
        }
    }

    // Truncated blocks: the record or the alpha record behind it is short.
    for (size_t len : {size_t{0}, size_t{100}, size_t{3132}, good.size() / 2, good.size() - 1}) {
        HIMAGE h = reinterpret_cast<HIMAGE>(0x1);
        // Lengths that cut off the record, or the alpha record behind it, are refused with the
        // handle set to null.
        EXPECT_EQ(PyxCopyImageFromMemoryN(&h, good.data(), len), PYXERR_PARAM) << len;
        EXPECT_EQ(h, nullptr);
    }
    HIMAGE h = nullptr;
    // The intact block with its exact length is accepted.
    ASSERT_EQ(PyxCopyImageFromMemoryN(&h, good.data(), good.size()), 0);
    PyxDeleteImage(h);
}

TEST(YUV411, WritesExactlyTheAskedPixels)
{
    // Zero chroma: every pixel is its luma with the lowest bit cleared.
    BYTE src[16] = {101, 0, 50, 0, 200, 0, 255, 0, 8, 0, 9, 0, 10, 0, 11, 0};
    BYTE dst[18];
    std::memset(dst, 0xEE, sizeof dst);
    // Five pixels write 15 bytes; the 18-byte buffer shows any overrun.
    ASSERT_EQ(PyxConvertYUV411ToRGB(src, 5, dst), 0);
    // Worked values: 101 becomes 100 and 255 becomes 254.
    const BYTE expect[15] = {100, 100, 100, 50, 50, 50, 200, 200, 200, 254, 254, 254, 8, 8, 8};
    EXPECT_EQ(std::memcmp(dst, expect, 15), 0);
    EXPECT_EQ(dst[15], 0xEE);
    EXPECT_EQ(dst[17], 0xEE);
}

TEST(YUV411, ChromaScaledAndLimited)
{
    // Blue component +64 (b1 bits 7-6 = 01), red component -128 (b1 bits 5-4 = 10).
    const BYTE src[8] = {100, 0x60, 100, 0, 100, 0, 100, 0};
    BYTE dst[12];
    ASSERT_EQ(PyxConvertYUV411ToRGB(src, 4, dst), 0);
    const int blue = 100 + ((64 * 361) >> 8);  // 190
    const int red = 100 + ((-128 * 456) >> 8); // -128
    // Traced: (43600 + 16640 - 9310) >> 8 = 198, which is within range.
    const int green = (436 * 100 - 130 * red - 49 * blue) >> 8;
    EXPECT_EQ(dst[0], blue);
    EXPECT_EQ(dst[1], green > 255 ? 255 : green);
    // Red comes out at -128 and is limited to 0.
    EXPECT_EQ(dst[2], 0);
}

TEST(Memory, AllocWrappers)
{
    void *p = _allocmem(16);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, 16);
    // The reallocation keeps the first 16 bytes.
    p = _reallocmem(p, 4096);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<BYTE *>(p)[15], 1);
    _freemem(p);
    // Freeing null is accepted.
    _freemem(nullptr);
    EXPECT_EQ(PyxDeleteImage(nullptr), 0);
    // Here PyxError of PYXERR_NOMEM is expected to return 0.
    EXPECT_EQ(PyxError(PYXERR_NOMEM), 0);
}

} // namespace
