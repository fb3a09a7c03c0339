// Hostile files: a few hundred bytes that claim huge images, hold only an
// end code, or were cut and given an end marker. Each is refused quickly
// with the error that says why, before the image it claims is allocated
// (the sanitizer build would report the gigabytes otherwise). Also the
// limits' settings, reading only regular files, writing through devices and
// links, and stopping a read through the cancel hook.

#include "helpers.h"

#include <tempdir.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <jpeglib.h>
#include <tiffio.h>

#include <sys/stat.h>

using namespace imageio;
using namespace imageio_test;

namespace {

namespace fs = std::filesystem;

void le(std::vector<BYTE> &v, std::uint32_t x, int n)
{
    for (int i = 0; i < n; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}

// A bottom-up BMP with a 40-byte header, the table and the pixel data given.
std::vector<BYTE> bmp(std::uint32_t w, std::uint32_t h, int bpp, int compression,
                      const std::vector<BYTE> &pixels)
{
    const std::uint32_t entries = 1u << bpp;
    std::vector<BYTE> v{'B', 'M'};
    const std::uint32_t off = 14 + 40 + 4 * entries;
    le(v, off + static_cast<std::uint32_t>(pixels.size()), 4);
    le(v, 0, 4);
    le(v, off, 4);
    for (std::uint32_t x : {40u, w, h}) le(v, x, 4);
    le(v, 1, 2);
    le(v, static_cast<std::uint32_t>(bpp), 2);
    for (std::uint32_t x : {static_cast<std::uint32_t>(compression),
                            static_cast<std::uint32_t>(pixels.size()), 2835u, 2835u, 0u, 0u})
        le(v, x, 4);
    for (std::uint32_t i = 0; i < entries; ++i) le(v, i * 0x010101u, 4);
    v.insert(v.end(), pixels.begin(), pixels.end());
    return v;
}

// RLE codes that fill `rows` rows of runs of 255 pixels, then end.
std::vector<BYTE> rle_rows(int rows, int runsPerRow)
{
    std::vector<BYTE> v;
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < runsPerRow; ++k) v.insert(v.end(), {255, 0x11});
        v.insert(v.end(), {0, 0});
    }
    v.insert(v.end(), {0, 1});
    return v;
}

// A JPEG of a small noisy image made by libjpeg itself (so CMYK and
// progressive files too), its frame then made to claim w x h.
// Noisy pictures give scans long enough to cut; smooth ones small files.
std::vector<BYTE> jpeg(int components, bool progressive, std::uint16_t w = 0, std::uint16_t h = 0,
                       bool noisy = true)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = 64;
    c.image_height = 64;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&c);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<BYTE> row(64 * static_cast<std::size_t>(components));
    std::uint32_t state = 7;
    while (c.next_scanline < c.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<BYTE>(noisy ? next_random(state) : c.next_scanline * 4 + i / 16);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<BYTE> v(buf, buf + size);
    std::free(buf);
    for (std::size_t i = 2; w && i + 9 < v.size(); ++i) {
        if (v[i] == 0xFF && (v[i + 1] == 0xC0 || v[i + 1] == 0xC1 || v[i + 1] == 0xC2)) {
            v[i + 5] = static_cast<BYTE>(h >> 8), v[i + 6] = static_cast<BYTE>(h);
            v[i + 7] = static_cast<BYTE>(w >> 8), v[i + 8] = static_cast<BYTE>(w);
            break;
        }
    }
    return v;
}

// The first 30 % of a JPEG, and an end-of-image marker.
std::vector<BYTE> jpeg_cut_with_end(std::vector<BYTE> v)
{
    v.resize(v.size() * 3 / 10);
    v.insert(v.end(), {0xFF, 0xD9});
    return v;
}

std::vector<BYTE> slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t rd32(const std::vector<BYTE> &v, std::size_t at)
{
    return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | static_cast<std::uint32_t>(v[at + 3]) << 24;
}

// A little-endian TIFF whose tile byte counts all say `count`.
std::vector<BYTE> with_tile_counts(std::vector<BYTE> v, std::uint32_t count)
{
    const std::uint32_t ifd = rd32(v, 4);
    const unsigned entries = v[ifd] | v[ifd + 1] << 8;
    for (unsigned e = 0; e < entries; ++e) {
        const std::size_t at = ifd + 2 + 12 * e;
        if ((v[at] | v[at + 1] << 8) != TIFFTAG_TILEBYTECOUNTS) continue;
        const std::uint32_t n = rd32(v, at + 4);
        const std::size_t values = n == 1 ? at + 8 : rd32(v, at + 8);
        for (std::uint32_t i = 0; i < n; ++i)
            for (int b = 0; b < 4; ++b) v[values + 4 * i + b] = static_cast<BYTE>(count >> (8 * b));
    }
    return v;
}

// A deflate-tiled RGB TIFF claiming w x h in tiles of 4096 x 4096, each
// stored as the same ten bytes: a few hundred bytes in all.
std::vector<BYTE> tiled_tiff(std::uint32_t w, std::uint32_t h)
{
    zevtest::TempDir dir("hostile");
    const fs::path path = dir.path() / "t.tif";
    TIFF *t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 4096);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 4096);
    BYTE junk[10] = {0x78, 0x9C, 1, 2, 3, 4, 5, 6, 7, 8};
    for (std::uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) TIFFWriteRawTile(t, i, junk, 10);
    TIFFWriteDirectory(t);
    TIFFClose(t);
    return slurp(path);
}

struct Hostile
{
    const char *name;
    std::vector<BYTE> data;
    LONG code;
    const char *says; // part of the message
};

std::vector<Hostile> hostile_files()
{
    return {
        {"rle8 claims 65535 x 32767", bmp(65535, 32767, 8, 1, rle_rows(4, 4)), PYXERR_NOMEM,
         "limit of 536870912 pixels"},
        {"rle4 claims 65535 x 32767", bmp(65535, 32767, 4, 2, {0, 0, 0, 1}), PYXERR_NOMEM,
         "limit of 536870912 pixels"},
        {"rle8 only an end-of-bitmap code", bmp(4000, 4000, 8, 1, {0, 1}), PYXERR_FORMAT,
         "an RLE bitmap must hold its rows"},
        {"rle4 ends after 3 of 500 rows", bmp(500, 500, 4, 2, rle_rows(3, 2)), PYXERR_FORMAT,
         "end at row 3 of 500"},
        {"progressive jpeg claims 30000 x 30000", jpeg(3, true, 30000, 30000, false), PYXERR_NOMEM,
         "limit of 536870912 pixels"},
        {"progressive jpeg claims 20000 x 20000", jpeg(3, true, 20000, 20000, false), PYXERR_FORMAT,
         "cannot hold an image of 20000 x 20000"},
        {"cmyk jpeg claims 16000 x 16000", jpeg(4, false, 16000, 16000, false), PYXERR_FORMAT,
         "cannot hold an image of 16000 x 16000"},
        {"gray jpeg claims 20000 x 20000", jpeg(1, false, 20000, 20000, false), PYXERR_FORMAT,
         "cannot hold"},
        {"jpeg cut at 30 % with an end marker", jpeg_cut_with_end(jpeg(3, false)), PYXERR_FORMAT,
         "premature end of data"},
        {"progressive jpeg cut at 30 % with an end marker", jpeg_cut_with_end(jpeg(3, true)),
         PYXERR_FORMAT, "premature end of data"},
        {"cmyk jpeg cut at 30 % with an end marker", jpeg_cut_with_end(jpeg(4, false)),
         PYXERR_FORMAT, "premature end of data"},
        {"tiled tiff of 16384 x 16384 from ten-byte tiles", tiled_tiff(16384, 16384), PYXERR_FORMAT,
         "cannot hold an image of 16384 x 16384"},
        {"tiled tiff whose tiles lie beyond its end",
         with_tile_counts(tiled_tiff(16384, 16384), 0x10000000u), PYXERR_FORMAT,
         "lies outside the file"},
    };
}

} // namespace

TEST(ImageioHostile, RefusedBeforeTheClaimedImageIsAllocated)
{
    for (const Hostile &c : hostile_files()) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.data.size(), 4000u); // a few hundred bytes, not the image they claim
        HIMAGE h = reinterpret_cast<HIMAGE>(0x1);
        const Result r = read_memory(c.data, &h);
        EXPECT_EQ(r.code, c.code) << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(h, nullptr);
    }
}

// The fixtures' honest siblings still read: the checks refuse claims, not
// files.
TEST(ImageioHostile, HonestSiblingsRead)
{
    const std::vector<BYTE> files[] = {
        bmp(4 * 255, 4, 8, 1, rle_rows(4, 4)),
        bmp(510, 3, 4, 2, rle_rows(3, 2)),
        jpeg(3, true),
        jpeg(4, false),
        jpeg(1, false),
        jpeg(3, false),
    };
    for (const auto &f : files) {
        HIMAGE h = nullptr;
        const Result r = read_memory(f, &h);
        EXPECT_TRUE(r) << r.message;
        PyxDeleteImage(h);
    }
}

TEST(ImageioLimits, SetByCallEnvironmentOrOptions)
{
    const Limits saved = limits();
    // The defaults: a 20000 x 20000 page passes, 65535 x 32767 does not.
    EXPECT_GE(kDefaultMaxPixels, 20000ull * 20000ull);
    EXPECT_LT(kDefaultMaxPixels, 65535ull * 32767ull);
    EXPECT_GE(kDefaultMaxImageBytes, 20000ull * 20000ull * 3ull);

    const std::vector<BYTE> small = bmp(4 * 255, 4, 8, 1, rle_rows(4, 4)); // 1020 x 4
    Limits tight = saved;
    tight.maxPixels = 4000;
    set_limits(tight);
    HIMAGE h = nullptr;
    Result r = read_memory(small, &h);
    EXPECT_EQ(r.code, PYXERR_NOMEM);
    EXPECT_NE(r.message.find("limit of 4000 pixels"), std::string::npos) << r.message;
    ReadOptions wide; // made after set_limits, so it starts from them
    EXPECT_EQ(wide.maxPixels, 4000u);
    wide.maxPixels = 4080;
    r = read_memory(small, &h, wide);
    EXPECT_TRUE(r) << r.message;
    PyxDeleteImage(h);
    set_limits(saved);

    struct Parse
    {
        const char *text;
        bool bytes;
        std::uint64_t want; // 0: refused
    };
    const Parse parses[] = {
        {"123", false, 123},      {"5k", false, 5000},
        {"2M", false, 2000000},   {"1G", true, 1u << 30},
        {"64M", true, 64u << 20}, {"0", false, 0},
        {"", false, 0},           {"-5", false, 0},
        {"12x", true, 0},         {"99999999999999999999", false, 0},
    };
    for (const Parse &p : parses) {
        SCOPED_TRACE(p.text);
        const auto got = parse_limit(p.text, p.bytes);
        EXPECT_EQ(got.value_or(0), p.want);
    }
}

// Only regular files are read: a device or a FIFO would never end (or hang
// before the first byte); a file over the size limit is refused unread.
TEST(ImageioLimits, OnlyRegularFilesWithinTheSizeLimit)
{
    zevtest::TempDir dir("hostile");
    const fs::path fifo = dir.path() / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {std::string("/dev/zero"), fifo.string(), dir.path().string()}) {
        SCOPED_TRACE(path);
        HIMAGE h = nullptr;
        const Result r = read_file(path, &h);
        EXPECT_EQ(r.code, PYXERR_FILE);
        EXPECT_NE(r.message.find("not a regular file"), std::string::npos) << r.message;
    }
    const fs::path big = dir.path() / "big.bmp";
    {
        const std::vector<BYTE> v = bmp(4 * 255, 4, 8, 1, rle_rows(4, 4));
        std::ofstream(big, std::ios::binary)
            .write(reinterpret_cast<const char *>(v.data()),
                   static_cast<std::streamsize>(v.size()));
    }
    ReadOptions ro;
    ro.maxInputBytes = 100;
    HIMAGE h = nullptr;
    Result r = read_file(big.string(), &h, ro);
    EXPECT_EQ(r.code, PYXERR_NOMEM);
    EXPECT_NE(r.message.find("larger than the limit of 100 bytes"), std::string::npos);

    // A stream of zeros ends after its first block: it is no image file.
    std::FILE *zero = std::fopen("/dev/zero", "rb");
    ASSERT_NE(zero, nullptr);
    r = read_stream(zero, "standard input", &h, ReadOptions{});
    EXPECT_EQ(r.code, PYXERR_FORMAT);
    std::fclose(zero);
}

// A regular file is replaced whole; a link is written through to its target
// (and stays a link); a full device is an error.
TEST(ImageioLimits, WriteThroughDevicesAndLinks)
{
    zevtest::TempDir dir("hostile");
    const std::vector<BYTE> bytes = {1, 2, 3, 4, 5};
    const fs::path target = dir.path() / "target.bin", link = dir.path() / "link.bin";
    fs::create_symlink(target, link);
    ASSERT_TRUE(write_bytes(bytes, link.string()));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(target), bytes);
    EXPECT_FALSE(fs::exists(dir.path() / "link.bin.part"));

    ASSERT_TRUE(write_bytes(bytes, "/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    const Result full = write_bytes(bytes, "/dev/full");
    EXPECT_EQ(full.code, PYXERR_FILE);
    EXPECT_NE(full.message.find("No space left"), std::string::npos) << full.message;
    EXPECT_FALSE(fs::exists("/dev/full.part"));
}

// A reader asked to stop does so at its next row, for every format.
TEST(ImageioLimits, CancelStopsEveryReader)
{
    for (Format f : {Format::Png, Format::Tiff, Format::Jpeg, Format::Bmp, Format::Pnm}) {
        SCOPED_TRACE(format_name(f));
        Image img = make_image(kKinds[6], 40, 30, f == Format::Jpeg);
        std::vector<BYTE> bytes;
        ASSERT_TRUE(write_memory(img.get(), f, bytes));
        ReadOptions ro;
        ro.cancelled = [] { return true; };
        HIMAGE h = nullptr;
        const Result r = read_memory(bytes, &h, ro);
        EXPECT_EQ(r.code, PYXERR_CANCEL) << r.message;
        EXPECT_EQ(h, nullptr);
        PyxDeleteImage(h);
    }
}
