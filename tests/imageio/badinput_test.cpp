// Files that are not images, are cut short, lie about their size or ask for
// more than the size limit: each gives its error code and a message, a null
// handle, and never a crash (the sanitizer build runs these too).

#include "helpers.h"

#include <crc.h>
#include <tempdir.h>

#include <cstring>
#include <filesystem>

using namespace imageio;
using namespace imageio_test;

namespace {

// Encodes a seeded 40 x 30 image of the kind (by default the 24-bit truecolor kind) into format f.
// For JPEG the pattern is blocky so the lossy coder keeps it close; a failed write is reported by
// EXPECT_TRUE and returns whatever bytes were made.
std::vector<BYTE> encoded(Format f, const Kind &k = kKinds[6], LONG cx = 40, LONG cy = 30)
{
    Image img = make_image(k, cx, cy, f == Format::Jpeg);
    std::vector<BYTE> bytes;
    EXPECT_TRUE(write_memory(img.get(), f, bytes));
    return bytes;
}

std::vector<BYTE> text(const std::string &s)
{
    return {s.begin(), s.end()};
}

// Keeps the first n bytes; every caller passes an n below the size, so the result is a truncated
// file.
std::vector<BYTE> cut(std::vector<BYTE> v, std::size_t n)
{
    v.resize(n);
    return v;
}

// Most significant byte first, as PNG stores its numbers: 60000 = 0x0000EA60 becomes 00 00 EA 60.
void put_be32(BYTE *p, std::uint32_t v)
{
    p[0] = static_cast<BYTE>(v >> 24), p[1] = static_cast<BYTE>(v >> 16),
    p[2] = static_cast<BYTE>(v >> 8), p[3] = static_cast<BYTE>(v);
}
void put_le32(BYTE *p, std::uint32_t v)
{
    p[0] = static_cast<BYTE>(v), p[1] = static_cast<BYTE>(v >> 8),
    p[2] = static_cast<BYTE>(v >> 16), p[3] = static_cast<BYTE>(v >> 24);
}

// A PNG whose IHDR claims another size, with a correct CRC.
std::vector<BYTE> png_claiming(std::uint32_t w, std::uint32_t h)
{
    std::vector<BYTE> v = encoded(Format::Png);
    // PNG layout: an 8-byte signature, then the IHDR chunk's length at 8, its type at 12, width at
    // 16 and height at 20, followed by five one-byte fields ending at 28.
    put_be32(&v[16], w);
    put_be32(&v[20], h);
    // The CRC at 29 covers the chunk type and its 13 data bytes (17 bytes from offset 12).
    // Recomputing it leaves the chunk valid, so the reader must refuse the file for its size and
    // not for a checksum.
    put_be32(&v[29], zevtest::crc32(&v[12], 17));
    return v;
}

// A JPEG whose frame header claims another size.
std::vector<BYTE> jpeg_claiming(std::uint16_t w, std::uint16_t h)
{
    std::vector<BYTE> v = encoded(Format::Jpeg);
    // Looks for a baseline (C0) or progressive (C2) frame marker, starting after the 2-byte start
    // marker. After the marker come a 2-byte length, a precision byte, then height and width,
    // big-endian. The bound i + 9 keeps i + 8 inside the buffer; with no marker found the bytes
    // come back unchanged.
    for (std::size_t i = 2; i + 9 < v.size(); ++i) {
        if (v[i] == 0xFF && (v[i + 1] == 0xC0 || v[i + 1] == 0xC2)) {
            v[i + 5] = static_cast<BYTE>(h >> 8), v[i + 6] = static_cast<BYTE>(h);
            v[i + 7] = static_cast<BYTE>(w >> 8), v[i + 8] = static_cast<BYTE>(w);
            break;
        }
    }
    return v;
}

// Writes a little-endian 32-bit value into the BMP headers. The callers use offset 10 (pixel data
// offset), 14 (info header size), 18 (width) and 22 (height).
std::vector<BYTE> bmp_with(std::size_t offset, std::uint32_t value)
{
    std::vector<BYTE> v = encoded(Format::Bmp);
    put_le32(&v[offset], value);
    return v;
}

// One refused input: a name for the trace, the bytes, and the error code expected.
struct BadCase
{
    const char *name;
    std::vector<BYTE> data;
    LONG code;
};

} // namespace

TEST(ImageioBadInput, EachGivesItsErrorAndNoImage)
{
    const std::vector<BYTE> png = encoded(Format::Png), tiff = encoded(Format::Tiff),
                            jpeg = encoded(Format::Jpeg), bmp = encoded(Format::Bmp),
                            pnm = encoded(Format::Pnm);
    std::vector<BYTE> badCrc = png;
    // Byte 18 lies inside the IHDR width field, so flipping bit 6 leaves the stored CRC wrong for
    // the chunk.
    badCrc[18] ^= 0x40;
    std::vector<BYTE> tiffBadIfd = tiff;
    // Bytes 4 to 7 of a TIFF header hold the first directory's offset; 0x7FFFFFF0 points far past
    // the end of this small file.
    put_le32(&tiffBadIfd[4], 0x7FFFFFF0u);

    const BadCase cases[] = {
        {"empty", {}, PYXERR_FORMAT},
        {"garbage", text("this is not a picture at all"), PYXERR_FORMAT},
        {"png cut in half", cut(png, png.size() / 2), PYXERR_FORMAT},
        {"png cut in the header", cut(png, 20), PYXERR_FORMAT},
        {"png bad crc", badCrc, PYXERR_FORMAT},
        {"png claims 60000 x 60000", png_claiming(60000, 60000), PYXERR_FORMAT},
        {"png claims width 0", png_claiming(0, 30), PYXERR_FORMAT},
        {"tiff cut in half", cut(tiff, tiff.size() / 2), PYXERR_FORMAT},
        {"tiff directory outside the file", tiffBadIfd, PYXERR_FORMAT},
        {"tiff header only", cut(tiff, 8), PYXERR_FORMAT},
        {"jpeg cut in half", cut(jpeg, jpeg.size() / 2), PYXERR_FORMAT},
        {"jpeg cut in the header", cut(jpeg, 30), PYXERR_FORMAT},
        {"jpeg garbage after the start",
         [] {
             // A valid start-of-image marker, followed by bytes that form no JPEG segment.
             auto v = text("\xFF\xD8\xFF garbage garbage garbage");
             return v;
         }(),
         PYXERR_FORMAT},
        {"jpeg claims 60000 x 60000 (over 1 GiB)", jpeg_claiming(60000, 60000), PYXERR_NOMEM},
        {"bmp cut in half", cut(bmp, bmp.size() / 2), PYXERR_FORMAT},
        {"bmp cut in the header", cut(bmp, 20), PYXERR_FORMAT},
        {"bmp claims 100000 x 100000",
         [] {
             auto v = bmp_with(18, 100000);
             put_le32(&v[22], 100000);
             return v;
         }(),
         PYXERR_FORMAT},
        {"bmp width 0", bmp_with(18, 0), PYXERR_FORMAT},
        {"bmp 7 bits per pixel",
         [] {
             auto v = encoded(Format::Bmp);
             // Byte 28 is the low byte of the BMP bits-per-pixel field; 7 is a depth no BMP uses.
             v[28] = 7;
             return v;
         }(),
         PYXERR_FORMAT},
        {"bmp pixel data offset outside", bmp_with(10, 0x7FFFFFF0u), PYXERR_FORMAT},
        {"bmp header size beyond the file", bmp_with(14, 5000), PYXERR_FORMAT},
        {"pnm cut in half", cut(pnm, pnm.size() / 2), PYXERR_FORMAT},
        {"pnm claims 40000 x 40000", text("P5\n40000 40000\n255\nabc"), PYXERR_FORMAT},
        {"pnm maxval 0", text("P5\n1 1\n0\nx"), PYXERR_FORMAT},
        {"pnm width 0", text("P6\n0 5\n255\n"), PYXERR_FORMAT},
        {"pnm width too large", text("P4\n99999999999 1\n"), PYXERR_FORMAT},
        {"pnm plain with a letter", text("P2\n2 1\n255\n1 x\n"), PYXERR_FORMAT},
        {"pnm plain cut short", text("P1\n3 3\n1 0 1 0\n"), PYXERR_FORMAT},
        {"pnm no header end", text("P6\n1 1\n255"), PYXERR_FORMAT},
    };
    for (const BadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The handle starts non-null so that the expectation below proves the reader stores
        // nullptr on failure instead of leaving the handle as it found it.
        HIMAGE h = reinterpret_cast<HIMAGE>(0x1);
        Result r = read_memory(c.data, &h);
        EXPECT_EQ(r.code, c.code) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(h, nullptr);
        PyxDeleteImage(h);
    }
}

// The size limit: an image whose pixels would take more than the caller
// allows is refused with a message that says so, before it is allocated.
TEST(ImageioBadInput, SizeLimit)
{
    for (Format f : {Format::Png, Format::Tiff, Format::Jpeg, Format::Bmp, Format::Pnm}) {
        SCOPED_TRACE(format_name(f));
        const std::vector<BYTE> bytes = encoded(f);
        ReadOptions small;
        // 40 x 30 pixels at 3 bytes each need 3600 bytes.
        small.maxImageBytes = 1000; // 40 x 30 x 3 bytes do not fit
        HIMAGE h = nullptr;
        Result r = read_memory(bytes, &h, small);
        EXPECT_EQ(r.code, PYXERR_NOMEM);
        EXPECT_NE(r.message.find("limit"), std::string::npos) << r.message;
        EXPECT_EQ(h, nullptr);
        // 120 bytes per row (40 x 3) times 30 rows is 3600, so a limit equal to the size passes;
        // only a larger size is refused.
        small.maxImageBytes = 120 * 30; // exactly the image
        r = read_memory(bytes, &h, small);
        EXPECT_TRUE(r) << r.message;
        PyxDeleteImage(h);
    }
}

// Asked to read as one format, other contents are refused by that reader.
TEST(ImageioBadInput, ForcedFormatMismatch)
{
    // BMP bytes are forced through each of the other readers, which must refuse them by content.
    const std::vector<BYTE> bmp = encoded(Format::Bmp);
    for (Format f : {Format::Png, Format::Tiff, Format::Jpeg, Format::Pnm}) {
        SCOPED_TRACE(format_name(f));
        ReadOptions o;
        o.format = f;
        HIMAGE h = nullptr;
        Result r = read_memory(bmp, &h, o);
        EXPECT_EQ(r.code, PYXERR_FORMAT) << r.message;
        EXPECT_EQ(h, nullptr);
    }
}

TEST(ImageioBadInput, FilesAndArguments)
{
    HIMAGE h = nullptr;
    Result r = read_file("/nonexistent/dir/picture.png", &h);
    EXPECT_EQ(r.code, PYXERR_FILE);
    EXPECT_NE(r.message.find("picture.png"), std::string::npos);

    Image img = make_image(kKinds[2], 4, 4);
    // The .gif extension names no format the writer makes, so this is an argument error and not a
    // file error.
    r = write_file(img.get(), "/tmp/picture.gif");
    EXPECT_EQ(r.code, PYXERR_PARAM);
    r = write_file(img.get(), "/nonexistent/dir/picture.png");
    EXPECT_EQ(r.code, PYXERR_FILE);
    EXPECT_FALSE(r.message.empty());

    std::vector<BYTE> out{1, 2, 3};
    // The output vector starts with three bytes; a refused write must leave it empty.
    r = write_memory(nullptr, Format::Png, out);
    EXPECT_EQ(r.code, PYXERR_PARAM);
    EXPECT_TRUE(out.empty());
    r = read_memory(out, nullptr);
    EXPECT_EQ(r.code, PYXERR_PARAM);

    // A file that is not an image, read from disk.
    const zevtest::TempDir tmp;
    const auto path = tmp.path() / "not_an_image.png";
    {
        // The file has a .png name but holds text, so the reader goes by the content and answers
        // with a format error.
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("hello", f);
        std::fclose(f);
    }
    r = read_file(path.string(), &h);
    EXPECT_EQ(r.code, PYXERR_FORMAT);
    EXPECT_EQ(h, nullptr);
}
