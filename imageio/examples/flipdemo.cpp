// flipdemo.cpp -- makes a test image of each kind (bi-level, 4-bit gray,
// 8-bit gray, 4-bit palette, 8-bit palette, true colour), flips it both
// ways and writes the original and both flips as PNG files.
//
//   flipdemo [OUTPUT_DIR]      (default: out)
//
// Every picture shows a large letter "F" and a marker square in its top-left
// corner over a background that runs from left to right and from top to
// bottom, so each flip is plain to see. The names of the files written go to
// standard output, one a line.

#include <imageio/imageio.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Kind
{
    const char *name;
    LONG type;
    LONG bits;
};

constexpr Kind kKinds[] = {
    {"bilevel", PYX_IMAGETYPE_BILEVEL, 1},  {"gray4", PYX_IMAGETYPE_GRAY, 4},
    {"gray8", PYX_IMAGETYPE_GRAY, 8},       {"palette4", PYX_IMAGETYPE_PALETTE, 4},
    {"palette8", PYX_IMAGETYPE_PALETTE, 8}, {"truecolor", PYX_IMAGETYPE_TRUECOLOR, 24},
};

constexpr LONG kWidth = 160, kHeight = 120;

// The letter, 5 x 7 cells.
constexpr std::array<const char *, 7> kLetter = {"#####", "#....", "#....", "####.",
                                                 "#....", "#....", "#...."};
constexpr LONG kCell = 12, kLetterX = 70, kLetterY = 18;

bool ink(LONG x, LONG y)
{
    if (x < 16 && y < 16) return true; // the corner marker
    const LONG cx = (x - kLetterX) / kCell, cy = (y - kLetterY) / kCell;
    if (x < kLetterX || y < kLetterY || cx >= 5 || cy >= 7) return false;
    return kLetter[static_cast<std::size_t>(cy)][cx] == '#';
}

BYTE clamp(LONG v)
{
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A colour for palette entry i of n: a walk around the colour wheel.
RGBCOLOR wheel(LONG i, LONG n)
{
    const LONG h = i * 1536 / n; // six sectors of 256
    const LONG f = h % 256;
    switch (h / 256) {
    case 0:
        return {0, clamp(f), 255};
    case 1:
        return {0, 255, clamp(255 - f)};
    case 2:
        return {clamp(f), 255, 0};
    case 3:
        return {255, clamp(255 - f), 0};
    case 4:
        return {255, 0, clamp(f)};
    default:
        return {clamp(255 - f), 0, 255};
    }
}

HIMAGE make_picture(const Kind &k)
{
    HIMAGE h = nullptr;
    if (PyxCreateImage(&h, kWidth, kHeight, k.bits, 3780, 3780, k.type) != 0) return nullptr;
    const LONG levels = k.bits == 24 ? 256 : LONG{1} << k.bits;
    if (k.type == PYX_IMAGETYPE_PALETTE) {
        std::array<RGBCOLOR, 256> map{};
        map[0] = RGBCOLOR{0, 0, 0}; // ink
        for (LONG i = 1; i < levels; ++i)
            map[static_cast<std::size_t>(i)] = wheel(i - 1, levels - 1);
        PyxSetColormapEntries(h, 0, levels, map.data());
    }
    for (LONG y = 0; y < kHeight; ++y) {
        for (LONG x = 0; x < kWidth; ++x) {
            LONG index = 0;
            RGBCOLOR color{0, 0, 0};
            if (!ink(x, y)) {
                switch (k.type) {
                case PYX_IMAGETYPE_BILEVEL:
                    index = ((x / 8 + y / 8) % 4 == 0) ? 0 : 1;
                    break;
                case PYX_IMAGETYPE_GRAY: // light at the top left, darker to the right and down
                    index =
                        (levels - 1) - (x * (levels / 2) / kWidth) - (y * (levels / 4) / kHeight);
                    break;
                case PYX_IMAGETYPE_PALETTE:
                    index = 1 + (x * (levels - 1) / kWidth);
                    break;
                default:
                    color = RGBCOLOR{clamp(255 - y * 2), clamp(100 + y), clamp(255 - x)};
                    break;
                }
            }
            PyxSetImagePixel(h, x, y, index, &color);
        }
    }
    return h;
}

bool write(HIMAGE h, const std::filesystem::path &path)
{
    const imageio::Result r = imageio::write_file(h, path.string());
    if (!r) {
        std::fprintf(stderr, "flipdemo: %s\n", r.message.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [OUTPUT_DIR]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argc == 2 ? argv[1] : "out";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "flipdemo: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    for (const Kind &k : kKinds) {
        HIMAGE original = make_picture(k);
        HIMAGE mirrored = nullptr, upsideDown = nullptr;
        bool ok = original && PyxCopyImage(original, &mirrored) == 0 &&
                  PyxCopyImage(original, &upsideDown) == 0 &&
                  PyxFlipImageHorizontal(nullptr, mirrored) == 0 &&
                  PyxFlipImageVertical(nullptr, upsideDown) == 0;
        if (!ok) std::fprintf(stderr, "flipdemo: cannot make the %s images\n", k.name);
        ok = ok && write(original, dir / (std::string(k.name) + ".png")) &&
             write(mirrored, dir / (std::string(k.name) + "_flipped_horizontal.png")) &&
             write(upsideDown, dir / (std::string(k.name) + "_flipped_vertical.png"));
        PyxDeleteImage(upsideDown);
        PyxDeleteImage(mirrored);
        PyxDeleteImage(original);
        if (!ok) return 1;
    }
    return 0;
}
