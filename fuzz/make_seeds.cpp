// make_seeds.cpp -- writes the seed corpora of the image-file harnesses:
// every kind of image at a few small sizes in each format, plus a few
// layouts our writers do not make (plain PNM, RLE and top-down BMP).
//
//   imageio_make_seeds DIR      writes DIR/png, DIR/tiff, DIR/jpeg, DIR/bmp, DIR/pnm

#include <imageio/imageio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One kind of test image: its name in the seed file names, and the type and depth given to
// PyxCreateImage unchanged; make gives a colour map only to rows of type 3.
struct Kind
{
    const char *name;
    LONG type, bits;
};
// Seven kinds, each written at two sizes in each of the five formats, so the main loop writes 70
// files before the hand-made ones.
constexpr Kind kKinds[] = {{"bilevel", 1, 1},   {"gray4", 2, 4},    {"gray8", 2, 8},
                           {"palette1", 3, 1},  {"palette4", 3, 4}, {"palette8", 3, 8},
                           {"truecolor", 4, 24}};

// Returns nullptr if the image cannot be created. Otherwise it fills every pixel with a pattern
// that varies along both axes, so a reader that swaps rows or columns gives different bytes.
HIMAGE make(const Kind &k, LONG cx, LONG cy)
{
    HIMAGE h = nullptr;
    if (PyxCreateImage(&h, cx, cy, k.bits, 2835, 2835, k.type) != 0) return nullptr;
    if (k.type == 3) {
        RGBCOLOR map[256];
        for (int i = 0; i < 256; ++i) {
            map[i] = RGBCOLOR{static_cast<BYTE>(i * 37), static_cast<BYTE>(i * 91),
                              static_cast<BYTE>(255 - i)};
        }
        // Loads 2 entries for 1 bit, 16 for 4 and 256 for 8. Each component wraps to a byte, so
        // entry 7 has red 7 * 37 = 259, which is stored as 3.
        PyxSetColormapEntries(h, 0, k.bits == 8 ? 256 : 1 << k.bits, map);
    }
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            // For example, x = 3 and y = 2 give v = 21 + 26 = 47.
            const LONG v = (x * 7 + y * 13) & 0xFF;
            const RGBCOLOR c{static_cast<BYTE>(v), static_cast<BYTE>(x * 20),
                             static_cast<BYTE>(y * 30)};
            // One-bit images get a checkerboard of indices 0 and 1; the other kinds get v as the
            // index, and c is passed as the colour as well.
            PyxSetImagePixel(h, x, y, k.bits == 1 ? ((x + y) & 1) : v, &c);
        }
    }
    return h;
}

void save(const std::filesystem::path &p, const std::vector<BYTE> &bytes)
{
    // Opens in output mode, so an existing file at p is replaced.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void save(const std::filesystem::path &p, const std::string &text)
{
    save(p, std::vector<BYTE>(text.begin(), text.end()));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::pair<imageio::Format, const char *> formats[] = {{imageio::Format::Png, "png"},
                                                                {imageio::Format::Tiff, "tiff"},
                                                                {imageio::Format::Jpeg, "jpeg"},
                                                                {imageio::Format::Bmp, "bmp"},
                                                                {imageio::Format::Pnm, "pnm"}};
    for (const auto &[format, dir] : formats) {
        std::filesystem::create_directories(root / dir);
        for (const Kind &k : kKinds) {
            // Size 1 makes a 1 x 1 image and size 9 makes a 9 x 5 one, so the file name shows only
            // the width.
            for (LONG size : {1, 9}) {
                HIMAGE h = make(k, size, size == 1 ? 1 : 5);
                std::vector<BYTE> bytes;
                const imageio::Result r = imageio::write_memory(h, format, bytes);
                PyxDeleteImage(h);
                if (!r) {
                    std::fprintf(stderr, "%s %s: %s\n", dir, k.name, r.message.c_str());
                    return 1;
                }
                // For example, "gray4_9.tiff" in the tiff folder; the folder name doubles as the
                // extension.
                save(root / dir / (std::string(k.name) + "_" + std::to_string(size) + "." + dir),
                     bytes);
            }
        }
    }
    // Plain PNM.
    save(root / "pnm" / "plain_p1.pbm", "P1\n# comment\n3 2\n1 0 1\n010\n");
    // The header and samples are all on one line: width 3, height 1, maxval 15, then three
    // samples. This tests a reader that expects newlines.
    save(root / "pnm" / "plain_p2.pgm", "P2 3 1 15 0 7 15\n");
    // A maxval above 255 with plain samples, up to the maxval itself.
    save(root / "pnm" / "plain_p3.ppm", "P3\n2 1\n1023\n1023 0 512 0 0 7\n");
    // The explicit length keeps the embedded zero bytes, which the const char * constructor alone
    // would cut off at the first zero. Maxval 65535 means two bytes per sample.
    save(root / "pnm" / "raw16_p5.pgm", std::string("P5\n2 1\n65535\n\xFF\xFF\x80\x00", 18));
    // BMP: RLE8 and a top-down 24-bit file.
    auto le = [](std::vector<BYTE> &v, std::uint32_t x, int n) {
        // Appends the n low bytes of x, least significant first; x = 0x1234 with n = 2 appends
        // 0x34, 0x12.
        for (int i = 0; i < n; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
    };
    // Builds a 14-byte file header and a 40-byte info header, then colors palette entries of 4
    // bytes each, then px unchanged.
    auto bmp = [&](std::int32_t w, std::int32_t h, int bpp, int comp, int colors,
                   const std::vector<BYTE> &px) {
        std::vector<BYTE> v{'B', 'M'};
        // For 16 colours the pixels start at 54 + 64 = 118.
        const auto off = static_cast<std::uint32_t>(54 + 4 * colors);
        le(v, off + static_cast<std::uint32_t>(px.size()), 4), le(v, 0, 4), le(v, off, 4);
        // A negative h is stored in two's complement, which BMP readers take as rows stored top
        // first.
        le(v, 40, 4), le(v, static_cast<std::uint32_t>(w), 4),
            le(v, static_cast<std::uint32_t>(h), 4);
        // The compression codes are BMP's: 0 none, 1 RLE8, 2 RLE4, 3 bit fields.
        le(v, 1, 2), le(v, static_cast<std::uint32_t>(bpp), 2),
            le(v, static_cast<std::uint32_t>(comp), 4);
        le(v, static_cast<std::uint32_t>(px.size()), 4), le(v, 2835, 4), le(v, 2835, 4);
        le(v, static_cast<std::uint32_t>(colors), 4), le(v, 0, 4);
        // Entry i is stored as blue, green, red, zero; for example i = 2 gives 06 04 02 00.
        for (int i = 0; i < colors; ++i) le(v, static_cast<std::uint32_t>(i * 0x010203), 4);
        v.insert(v.end(), px.begin(), px.end());
        return v;
    };
    // RLE8 pairs: a count and an index make a run. A zero followed by 0 ends a line, by 1 ends the
    // bitmap, by 2 moves by the next two bytes, and by n copies n literal bytes padded to an even
    // length.
    save(root / "bmp" / "rle8.bmp",
         bmp(4, 2, 8, 1, 16, {3, 5, 1, 7, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 2, 1, 0, 0, 1}));
    // The same escapes at 4 bits: the run 4, 0x12 gives pixels 1 2 1 2, and the literal run 0, 3
    // carries three nibbles in two bytes.
    save(root / "bmp" / "rle4.bmp",
         bmp(6, 1, 4, 2, 16, {4, 0x12, 0, 2, 1, 0, 0, 3, 0xAB, 0xC0, 0, 1}));
    // Each 24-bit row has 3 bytes and 1 padding byte, so that rows stay a multiple of 4 bytes.
    save(root / "bmp" / "topdown.bmp", bmp(1, -2, 24, 0, 0, {1, 2, 3, 0, 4, 5, 6, 0}));
    save(root / "bmp" / "bitfields32.bmp", [&] {
        // Built with no pixels, so the offset written is 54 and has to be moved past the masks
        // below.
        std::vector<BYTE> v = bmp(1, 1, 32, 3, 0, {});
        // Masks go between the header and the pixels.
        std::vector<BYTE> masks;
        le(masks, 0x00FF0000, 4), le(masks, 0x0000FF00, 4), le(masks, 0x000000FF, 4);
        v.insert(v.end(), masks.begin(), masks.end());
        // Read as a little-endian word this is 0x000A141E, so the masks give red 10, green 20 and
        // blue 30.
        v.insert(v.end(), {30, 20, 10, 0});
        // Byte 10 is the low byte of the pixel-data offset field, after 'BM', the 4-byte size and
        // 4 reserved bytes.
        v[10] = 66; // pixel data offset 54 + 12
        return v;
    }());
    std::printf("seeds written to %s\n", root.c_str());
    return 0;
}
