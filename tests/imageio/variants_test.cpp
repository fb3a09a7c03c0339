// Layouts other programs write and ours do not: 16-bit samples, alpha,
// 2-bit PNGs, interlacing, min-is-white and tiled TIFFs, top-down, RLE and
// bit-field BMPs, OS/2 core headers, plain and 16-bit PNM. Each comes back
// as the nearest kind the image library has, with the expected pixels.

#include "helpers.h"

#include <png.h>
#include <tempdir.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace imageio;
using namespace imageio_test;

namespace {

// Wraps the read in EXPECT rather than ASSERT because a gtest ASSERT can only return from a void
// function. A failed read is recorded with its message and the null handle is still passed to
// Image, so callers go on and expect_kind reports the null handle.
Image read_ok(const std::vector<BYTE> &bytes)
{
    HIMAGE h = nullptr;
    Result r = read_memory(bytes, &h);
    EXPECT_TRUE(r) << r.message;
    return Image(h);
}

// The ASSERT_NE leaves only this helper on a null handle, not the calling test. The type and
// bit-count checks after it are skipped so that info_of is never called on null.
void expect_kind(HIMAGE h, LONG type, LONG bits)
{
    ASSERT_NE(h, nullptr);
    const IMAGEINFO info = info_of(h);
    EXPECT_EQ(info.imagetype, type);
    EXPECT_EQ(info.bitsperpixel, bits);
}

// Each channel is compared with EXPECT_NEAR, so the default tolerance of 0 demands an exact match.
// A tolerance of 1 allows a reader to either round or truncate when it narrows 16-bit samples. The
// pel position goes into every failure message.
void expect_color(HIMAGE h, LONG x, LONG y, int r, int g, int b, int tolerance = 0)
{
    const RGBCOLOR c = color_at(h, x, y);
    EXPECT_NEAR(c.red, r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(c.green, g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(c.blue, b, tolerance) << "at " << x << "," << y;
}

// ---- PNG files made with libpng directly.

extern "C" void append_png(png_structp png, png_bytep p, png_size_t n)
{
    // libpng write callback: the io pointer is the vector that make_png passes to
    // png_set_write_fn, and each chunk of n bytes is appended to its end.
    auto *out = static_cast<std::vector<BYTE> *>(png_get_io_ptr(png));
    out->insert(out->end(), p, p + n);
}
// The output is an in-memory vector, so there is nothing to flush.
extern "C" void flush_png(png_structp) {}

// Builds a complete PNG in memory. Each entry of rows must already be packed as PNG stores it at
// this depth, for example 16-bit samples high byte first or four 2-bit pels per byte.
// png_write_image takes the full rows and does the Adam7 passes itself when interlace is true.
std::vector<BYTE> make_png(std::uint32_t w, std::uint32_t h, int color, int depth, bool interlace,
                           const std::vector<std::vector<BYTE>> &rows,
                           const std::vector<png_color> &palette = {})
{
    std::vector<BYTE> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append_png, flush_png);
    png_set_IHDR(png, info, w, h, depth, color,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // PLTE has to be set before png_write_info writes the header chunks. It is set only when a
    // palette is given, so only the palette cases pass one.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    std::vector<png_bytep> ptrs;
    // png_bytep is non-const, so pointers into the const rows are cast to fit png_write_image.
    for (const auto &r : rows) ptrs.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, ptrs.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- TIFF files made with libtiff directly.

std::vector<BYTE> slurp(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tests fill this positionally, for example {10, 1, 1, 1, PHOTOMETRIC_MINISWHITE}: width, height,
// bits per sample, samples per pixel and photometric. The two defaulted fields are left out when
// not needed.
struct TiffSpec
{
    std::uint32_t w, h;
    std::uint16_t bps, spp, photometric;
    std::uint16_t extra = 0; // extra samples (alpha) among spp
    std::uint32_t tile = 0;  // tile size, 0 for strips
};

// libtiff is given a path here, so the image is written to a file in a temporary directory and
// read back. slurp runs while tmp is still in scope. pixels holds the rows packed back to back,
// rowBytes apart.
std::vector<BYTE> make_tiff(const TiffSpec &s, const std::vector<BYTE> &pixels)
{
    const zevtest::TempDir tmp;
    const auto path = tmp.path() / "variant.tif";
    TIFF *t = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bps);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Any non-zero extra records a single extra sample, of the unassociated-alpha kind.
    if (s.extra) {
        const std::uint16_t kinds[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, kinds);
    }
    // Bits per row rounded up to whole bytes. For example 10 pels × 1 bit gives 10 bits, so 2
    // bytes; 20 × 8 × 3 gives 60 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(s.w) * s.bps * s.spp + 7) / 8;
    if (s.tile) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tile);
        TIFFSetField(t, TIFFTAG_TILELENGTH, s.tile);
        // Bytes per pel. Integer division makes this 0 for sub-byte samples, so the tiled path
        // only suits 8- and 16-bit samples.
        const std::size_t px = static_cast<std::size_t>(s.bps) * s.spp / 8;
        // Size of one full square tile, for example 16 × 16 × 3 = 768 bytes for 8-bit RGB.
        std::vector<BYTE> tile(static_cast<std::size_t>(TIFFTileSize(t)));
        for (std::uint32_t ty = 0; ty < s.h; ty += s.tile) {
            for (std::uint32_t tx = 0; tx < s.w; tx += s.tile) {
                // Edge tiles reach past the image. A 20-wide image in 16-pel tiles has a second
                // tile column with only 4 real columns, and the rest must be zero rather than left
                // over from the previous tile.
                std::fill(tile.begin(), tile.end(), BYTE{0});
                // Both loops stop at the tile edge or the image edge, whichever comes first.
                for (std::uint32_t y = 0; y < s.tile && ty + y < s.h; ++y) {
                    for (std::uint32_t x = 0; x < s.tile && tx + x < s.w; ++x) {
                        std::memcpy(&tile[(y * s.tile + x) * px],
                                    &pixels[(ty + y) * rowBytes + (tx + x) * px], px);
                    }
                }
                // Tiles are addressed by the pel coordinates of their corner, stepping s.tile at a
                // time.
                TIFFWriteTile(t, tile.data(), tx, ty, 0, 0);
            }
        }
    } else {
        // Strip layout: one scanline per call, row y starting at y * rowBytes.
        for (std::uint32_t y = 0; y < s.h; ++y) {
            TIFFWriteScanline(t, const_cast<BYTE *>(&pixels[y * rowBytes]), y, 0);
        }
    }
    // TIFFClose flushes the directory, so it must come before the file is read back.
    TIFFClose(t);
    return slurp(path);
}

// ---- BMP files by hand.

void le(std::vector<BYTE> &v, std::uint32_t x, int n)
{
    for (int i = 0; i < n; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}

// A file header, an info header of 40 bytes, then `extra` (masks or colour
// table) and the pixel data.
std::vector<BYTE> make_bmp(std::int32_t w, std::int32_t h, int bpp, int compression,
                           const std::vector<BYTE> &extra, const std::vector<BYTE> &pixels)
{
    // The pixel data starts after the 14-byte file header, the 40-byte info header and extra. With
    // no extra that offset is 54.
    std::vector<BYTE> v{'B', 'M'};
    const std::uint32_t off = 14 + 40 + static_cast<std::uint32_t>(extra.size());
    // The file size field: the pixel offset plus the pixel bytes.
    le(v, off + static_cast<std::uint32_t>(pixels.size()), 4);
    le(v, 0, 4);
    le(v, off, 4);
    le(v, 40, 4);
    le(v, static_cast<std::uint32_t>(w), 4);
    // The cast keeps a negative height's two's-complement bits, and a negative height marks
    // top-down rows.
    le(v, static_cast<std::uint32_t>(h), 4);
    le(v, 1, 2);
    le(v, static_cast<std::uint32_t>(bpp), 2);
    // The values used in the tests are the standard BMP codes: 0 uncompressed, 1 RLE8, 2 RLE4, 3
    // bit fields.
    le(v, static_cast<std::uint32_t>(compression), 4);
    le(v, static_cast<std::uint32_t>(pixels.size()), 4);
    // 2835 pels per metre on both axes. The top-down case checks that xres comes back as this
    // number.
    le(v, 2835, 4);
    le(v, 2835, 4);
    // Colours used and colours important are both 0, so the table size follows from the bit count.
    le(v, 0, 4);
    le(v, 0, 4);
    v.insert(v.end(), extra.begin(), extra.end());
    v.insert(v.end(), pixels.begin(), pixels.end());
    return v;
}

// Builds n entries of 4 bytes in BMP order: blue, green, red, reserved. With v = i*255/(n-1) each
// entry is (255-v, v, v/2), so for n = 16 and i = 1 the entry is (238, 17, 8). Such a table is no
// gray ramp, so the reader keeps a palette. n must be at least 2, because the formula divides by n
// - 1.
std::vector<BYTE> gray_table(int n)
{
    std::vector<BYTE> t;
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<BYTE>(i * 255 / (n - 1));
        t.insert(t.end(),
                 {static_cast<BYTE>(255 - v), v, static_cast<BYTE>(v / 2), 0}); // not a ramp
    }
    return t;
}

// The string's bytes, with no terminating zero.
std::vector<BYTE> text(const std::string &s)
{
    return {s.begin(), s.end()};
}

} // namespace

TEST(ImageioVariants, Png)
{
    // 16-bit RGBA: alpha dropped, samples reduced to 8 bits.
    {
        // One pel with R = 0x1234, G = 0xFFFF, B = 0x0000 and alpha 0x8000. Keeping the high bytes
        // gives 0x12, 0xFF and 0x00.
        std::vector<std::vector<BYTE>> rows{{0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00}};
        Image img = read_ok(make_png(1, 1, PNG_COLOR_TYPE_RGBA, 16, false, rows));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        expect_color(img.get(), 0, 0, 0x12, 0xFF, 0x00, 1);
    }
    // Gray + alpha: 8-bit gray.
    {
        // Two pels: gray 10 with alpha 0 and gray 200 with alpha 255. The fully transparent pel
        // still reads 10, so alpha is ignored rather than blended.
        std::vector<std::vector<BYTE>> rows{{10, 0, 200, 255}};
        Image img = read_ok(make_png(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, rows));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 8);
        expect_color(img.get(), 0, 0, 10, 10, 10);
        expect_color(img.get(), 1, 0, 200, 200, 200);
    }
    // 16-bit gray: 8-bit gray.
    {
        std::vector<std::vector<BYTE>> rows{{0xAB, 0xCD}};
        Image img = read_ok(make_png(1, 1, PNG_COLOR_TYPE_GRAY, 16, false, rows));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 8);
        expect_color(img.get(), 0, 0, 0xAB, 0xAB, 0xAB, 1);
    }
    // 2-bit gray: 4-bit gray with the same levels (0, 85, 170, 255).
    {
        // The first byte packs 00 01 10 11, which is levels 0 to 3. The top pair of the second
        // byte is 11, and its low six bits are padding. Each level times 85 gives the expected
        // values.
        std::vector<std::vector<BYTE>> rows{{0b00011011, 0b11000000}};
        Image img = read_ok(make_png(5, 1, PNG_COLOR_TYPE_GRAY, 2, false, rows));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 4);
        const int levels[5] = {0, 85, 170, 255, 255};
        for (LONG x = 0; x < 5; ++x) expect_color(img.get(), x, 0, levels[x], levels[x], levels[x]);
    }
    // 2-bit palette: 4-bit palette with the same colours.
    {
        // 0b11100100 holds the indices 3, 2, 1 and 0 from the most significant pair down. So pel 0
        // is entry 3 (9, 8, 7), pel 1 is blue and pel 3 is red.
        std::vector<png_color> pal{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 8, 7}};
        std::vector<std::vector<BYTE>> rows{{0b11100100}};
        Image img = read_ok(make_png(4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, rows, pal));
        expect_kind(img.get(), PYX_IMAGETYPE_PALETTE, 4);
        expect_color(img.get(), 0, 0, 9, 8, 7);
        expect_color(img.get(), 1, 0, 0, 0, 255);
        expect_color(img.get(), 3, 0, 255, 0, 0);
    }
    // Interlaced true colour: the same pixels as written.
    {
        // Seven rows of 13 RGB pels filled from next_random with a fixed seed. The expected pels
        // are the rows as written, so interlaced output is checked without a second reference.
        std::vector<std::vector<BYTE>> rows(7, std::vector<BYTE>(13 * 3));
        std::uint32_t state = 5;
        for (auto &r : rows) {
            for (auto &b : r) b = static_cast<BYTE>(next_random(state));
        }
        Image img = read_ok(make_png(13, 7, PNG_COLOR_TYPE_RGB, 8, true, rows));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        for (LONG y = 0; y < 7; ++y) {
            for (LONG x = 0; x < 13; ++x) {
                const BYTE *p = &rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x) * 3];
                expect_color(img.get(), x, y, p[0], p[1], p[2]);
            }
        }
    }
}

TEST(ImageioVariants, Tiff)
{
    // Min-is-white bitmap: 1 is black, inverted into the bi-level ramp.
    {
        // Ten 1-bit pels, where 1 means black. Byte 0 is 10100000, so pel 0 is black and pel 1 is
        // white. Pel 9 is bit 6 of byte 1 (01000000), which is 1, so it is black.
        Image img =
            read_ok(make_tiff({10, 1, 1, 1, PHOTOMETRIC_MINISWHITE}, {0b10100000, 0b01000000}));
        expect_kind(img.get(), PYX_IMAGETYPE_BILEVEL, 1);
        expect_color(img.get(), 0, 0, 0, 0, 0);
        expect_color(img.get(), 1, 0, 255, 255, 255);
        expect_color(img.get(), 9, 0, 0, 0, 0);
        // Byte 1 holds pels 8 and 9 in its top two bits. The mask 0x3F covers the six bits past
        // width 10.
        EXPECT_EQ(PyxGetImageDataAddr(img.get(), 0)[1] & 0x3F, 0); // bits past the width stay clear
    }
    // Min-is-white 8-bit gray.
    {
        // Min-is-white inverts the gray: 0 reads 255 and 200 reads 255 - 200 = 55.
        Image img = read_ok(make_tiff({2, 1, 8, 1, PHOTOMETRIC_MINISWHITE}, {0, 200}));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 8);
        expect_color(img.get(), 0, 0, 255, 255, 255);
        expect_color(img.get(), 1, 0, 55, 55, 55);
    }
    // 16-bit gray (native byte order as libtiff takes it).
    {
        // memcpy stores the host's byte order, which libtiff takes as native and records in the
        // file. 0xFFFF reads as 255 and 0x8000 as 128.
        std::vector<BYTE> px(4);
        const std::uint16_t v[2] = {0xFFFF, 0x8000};
        std::memcpy(px.data(), v, 4);
        Image img = read_ok(make_tiff({2, 1, 16, 1, PHOTOMETRIC_MINISBLACK}, px));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 8);
        expect_color(img.get(), 0, 0, 255, 255, 255);
        expect_color(img.get(), 1, 0, 128, 128, 128);
    }
    // RGBA: alpha dropped.
    {
        // extra = 1 marks the fourth sample as alpha. The alphas 0 and 255 do not change the
        // colours read back.
        Image img =
            read_ok(make_tiff({2, 1, 8, 4, PHOTOMETRIC_RGB, 1}, {1, 2, 3, 0, 200, 100, 50, 255}));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        expect_color(img.get(), 0, 0, 1, 2, 3);
        expect_color(img.get(), 1, 0, 200, 100, 50);
    }
    // Tiled RGB through libtiff's RGBA reader.
    {
        // A 20×10 image in 16×16 tiles is two tiles across, the second only partly filled. Byte i
        // holds i*7 mod 256. Columns 17 and 19 and rows 0 and 9 probe the second tile and the last
        // row.
        std::vector<BYTE> px(20 * 10 * 3);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>(i * 7);
        Image img = read_ok(make_tiff({20, 10, 8, 3, PHOTOMETRIC_RGB, 0, 16}, px));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        for (LONG y : {0, 9}) {
            for (LONG x : {0, 17, 19}) {
                const BYTE *p =
                    &px[(static_cast<std::size_t>(y) * 20 + static_cast<std::size_t>(x)) * 3];
                expect_color(img.get(), x, y, p[0], p[1], p[2]);
            }
        }
    }
    // Tiled gray: stays gray.
    {
        std::vector<BYTE> px(20 * 3);
        for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<BYTE>(i * 3);
        Image img = read_ok(make_tiff({20, 3, 8, 1, PHOTOMETRIC_MINISBLACK, 0, 16}, px));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 8);
        // Pel (19, 2) is byte 2*20 + 19 = 59, and 59*3 = 177.
        expect_color(img.get(), 19, 2, 177, 177, 177);
    }
}

TEST(ImageioVariants, Bmp)
{
    // Top-down 24-bit (negative height): the first stored row is the top.
    {
        // Each row is 3 bytes plus 1 byte of padding to reach 4. The bytes are stored blue, green,
        // red, so 1, 2, 3 reads as (3, 2, 1).
        Image img = read_ok(make_bmp(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        expect_color(img.get(), 0, 0, 3, 2, 1);
        expect_color(img.get(), 0, 1, 6, 5, 4);
        const IMAGEINFO info = info_of(img.get());
        EXPECT_EQ(info.xres, 2835);
    }
    // RLE8: runs, an absolute run with padding, end of line, end of bitmap.
    {
        // In bottom-up order this decodes as follows. 3,5 gives three 5s and 1,7 gives one 7; then
        // 0,0 ends the bottom row. 0,3 is an absolute run of 1,2,3 padded to an even length, then
        // 1,9 gives one 9, then 0,0 and 0,1 end the bitmap. So the top row, which is image row 0,
        // is 1,2,3,9.
        const std::vector<BYTE> rle{3, 5, 1, 7, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 0, 1};
        Image img = read_ok(make_bmp(4, 2, 8, 1, gray_table(256), rle));
        expect_kind(img.get(), PYX_IMAGETYPE_PALETTE, 8);
        const BYTE *top = PyxGetImageDataAddr(img.get(), 0);
        const BYTE *bottom = PyxGetImageDataAddr(img.get(), 1);
        EXPECT_EQ(std::vector<BYTE>(top, top + 4), (std::vector<BYTE>{1, 2, 3, 9}));
        EXPECT_EQ(std::vector<BYTE>(bottom, bottom + 4), (std::vector<BYTE>{5, 5, 5, 7}));
    }
    // RLE4 with a delta: alternating nibbles, then a skip.
    {
        // 4,0x12 makes four pels alternating 1,2,1,2. 0,2,1,0 is a delta of one pel right and none
        // up, so pel 4 stays 0. 1,0xFF sets pel 5 from the high nibble, 15, and 0,1 ends the
        // bitmap. The packed 4-bit row is 0x12, 0x12, 0x0F.
        const std::vector<BYTE> rle{4, 0x12, 0, 2, 1, 0, 1, 0xFF, 0, 1};
        Image img = read_ok(make_bmp(6, 1, 4, 2, gray_table(16), rle));
        expect_kind(img.get(), PYX_IMAGETYPE_PALETTE, 4);
        const BYTE *row = PyxGetImageDataAddr(img.get(), 0);
        EXPECT_EQ(row[0], 0x12);
        EXPECT_EQ(row[1], 0x12);
        EXPECT_EQ(row[2], 0x0F); // pixel 4 skipped by the delta, pixel 5 = 15
    }
    // 32 bits with bit fields, and 16 bits 5-6-5.
    {
        std::vector<BYTE> masks;
        // Red, green and blue masks. The little-endian pel 30,20,10,0 is 0x000A141E, so red is 10,
        // green 20 and blue 30.
        le(masks, 0x00FF0000, 4), le(masks, 0x0000FF00, 4), le(masks, 0x000000FF, 4);
        Image img = read_ok(make_bmp(1, 1, 32, 3, masks, {30, 20, 10, 0}));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        expect_color(img.get(), 0, 0, 10, 20, 30);

        std::vector<BYTE> m565;
        le(m565, 0xF800, 4), le(m565, 0x07E0, 4), le(m565, 0x001F, 4);
        // The 5-6-5 values are little-endian: 0xF800 is full red and 0x07E0 is full green, and
        // each full field reads as 255.
        Image img16 = read_ok(make_bmp(2, 1, 16, 3, m565, {0x00, 0xF8, 0xE0, 0x07}));
        expect_color(img16.get(), 0, 0, 255, 0, 0);
        expect_color(img16.get(), 1, 0, 0, 255, 0);
    }
    // 16 bits without masks: 5-5-5.
    {
        // With no masks, 16 bits mean 5-5-5. 0x7FFF fills all three fields, so the pel reads
        // white.
        Image img = read_ok(make_bmp(1, 1, 16, 0, {}, {0xFF, 0x7F, 0, 0}));
        expect_color(img.get(), 0, 0, 255, 255, 255);
    }
    // OS/2 core header: 12 bytes, colour table of 3-byte entries.
    {
        // The file has a 14-byte file header, a 12-byte core header, 6 bytes of table and 4 bytes
        // of pixels. That makes the pixel offset 32 and the file size 36.
        std::vector<BYTE> v{'B', 'M'};
        le(v, 14 + 12 + 6 + 4, 4), le(v, 0, 4), le(v, 14 + 12 + 6, 4);
        // Core header fields: size 12, then 2-byte width 2, height 1, planes 1 and bits 1. The
        // commas only chain the calls.
        le(v, 12, 4), le(v, 2, 2), le(v, 1, 2), le(v, 1, 2), le(v, 1, 2);
        v.insert(v.end(), {0, 0, 255, 255, 0, 0}); // red, blue
        // 0x40 is 01000000, so pel 0 is entry 0 (red) and pel 1 is entry 1 (blue).
        v.insert(v.end(), {0x40, 0, 0, 0});
        Image img = read_ok(v);
        expect_kind(img.get(), PYX_IMAGETYPE_PALETTE, 1);
        expect_color(img.get(), 0, 0, 255, 0, 0);
        expect_color(img.get(), 1, 0, 0, 0, 255);
    }
    // A colour table that is the gray ramp makes a gray image.
    {
        std::vector<BYTE> ramp;
        // Entry i is gray i*17, so the 16 entries run from 0 to 255 in even steps.
        for (int i = 0; i < 16; ++i)
            ramp.insert(ramp.end(), {BYTE(i * 17), BYTE(i * 17), BYTE(i * 17), 0});
        Image img = read_ok(make_bmp(2, 1, 4, 0, ramp, {0x3F, 0, 0, 0}));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 4);
    }
}

TEST(ImageioVariants, Pnm)
{
    {
        // In P1, 1 is black and 0 is white. The comment line is skipped before the size.
        Image img = read_ok(text("P1\n# a comment\n3 2\n1 0 1\n0 1 0\n"));
        expect_kind(img.get(), PYX_IMAGETYPE_BILEVEL, 1);
        expect_color(img.get(), 0, 0, 0, 0, 0);
        expect_color(img.get(), 1, 0, 255, 255, 255);
        expect_color(img.get(), 1, 1, 0, 0, 0);
    }
    {
        // P1 digits need no separators, so 011 is three pels.
        Image img = read_ok(text("P1\n3 1\n011"));
        expect_color(img.get(), 0, 0, 255, 255, 255);
    }
    {
        // Everything on one line, with maxval 15, gives 4-bit gray. 7 scales to 7*17 = 119 and 15
        // to 255.
        Image img = read_ok(text("P2 3 1 15 0 7 15"));
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 4);
        expect_color(img.get(), 1, 0, 119, 119, 119);
        expect_color(img.get(), 2, 0, 255, 255, 255);
    }
    {
        // Samples are scaled by 255/1023: 1023 reads 255, and 512 reads 128 once rounded.
        Image img = read_ok(text("P3\n2 1\n1023\n1023 0 512 0 0 2000\n"));
        expect_kind(img.get(), PYX_IMAGETYPE_TRUECOLOR, 24);
        expect_color(img.get(), 0, 0, 255, 0, 128);
        expect_color(img.get(), 1, 0, 0, 0, 255); // above maxval counts as maxval
    }
    {
        // Maxval 65535 means two big-endian bytes per sample, so FF FF reads 255 and 80 00 reads
        // 128.
        std::vector<BYTE> v = text("P5\n2 1\n65535\n");
        v.insert(v.end(), {0xFF, 0xFF, 0x80, 0x00});
        Image img = read_ok(v);
        expect_kind(img.get(), PYX_IMAGETYPE_GRAY, 8);
        expect_color(img.get(), 0, 0, 255, 255, 255);
        expect_color(img.get(), 1, 0, 128, 128, 128);
    }
}
