// colormap.cpp -- colour cubes in a palette image's colour map, and colour
// maps saved to and loaded from files.
//
// A colour-map file is bytes, numbers little-endian: the magic 0x0983, a
// 16-bit entry count, then four bytes per entry (blue, green, red, 0). The
// loader reads the whole file into memory and parses it from there; a byte
// past the end of the file reads as 255, so a truncated file loads with
// white-ish tails and nothing outside the file's bytes is ever touched.
// Buffers are library memory, so running out is PYXERR_NOMEM rather than an
// exception through the C interface.

#include "colour.h"

#include <cstdio>

using namespace pyx;

LONG PyxSetColormap(HIMAGE hImage, LONG redLevels, LONG greenLevels, LONG blueLevels)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (img->imagetype != PYX_IMAGETYPE_PALETTE) return PYXERR_PARAM;
    // The product is taken in floating point so that it cannot wrap: its sign
    // and size are right for any three levels. A level of 0 or less makes an
    // empty cube (product 0 or negative), which fills nothing and succeeds;
    // two negative levels give a positive product, checked like any other.
    const double cube = static_cast<double>(redLevels) * greenLevels * blueLevels;
    // The map has 2^n entries, and never more than its 256 slots.
    if (cube > map_entries(img->bitsperpixel)) return PYXERR_PARAM;

    // One level on an axis has no spacing to divide by; that axis stays at 0,
    // so (1, 1, 2) is black and blue, and (1, 1, 1) is a single black entry.
    auto level = [](LONG k, LONG levels) {
        return static_cast<BYTE>(levels == 1 ? 0 : k * 255 / (levels - 1));
    };
    for (LONG r = 0; r < redLevels; ++r)
        for (LONG g = 0; g < greenLevels; ++g)
            for (LONG b = 0; b < blueLevels; ++b) {
                const RGBCOLOR c{level(b, blueLevels), level(g, greenLevels), level(r, redLevels)};
                PyxSetColormapEntries(hImage, (r * greenLevels + g) * blueLevels + b, 1, &c);
            }
    return 0;
}

LONG PyxSaveColorMap(const char *pszFile, LONG count, const RGBCOLOR *pColors)
{
    // The count is stored in 16 bits; a larger or negative one would write
    // a file that does not load back.
    if (!pszFile || count < 0 || count > 0xFFFF || (count > 0 && !pColors)) return PYXERR_PARAM;
    const std::size_t size = 4 + 4 * static_cast<std::size_t>(count);
    Mem<BYTE> bytes(size);
    if (!bytes) return PYXERR_NOMEM;
    bytes[0] = PYX_COLORMAP_MAGIC & 0xFF;
    bytes[1] = PYX_COLORMAP_MAGIC >> 8;
    bytes[2] = static_cast<BYTE>(count & 0xFF);
    bytes[3] = static_cast<BYTE>(count >> 8);
    for (LONG i = 0; i < count; ++i) {
        BYTE *e = bytes.get() + 4 + 4 * static_cast<std::size_t>(i);
        e[0] = pColors[i].blue;
        e[1] = pColors[i].green;
        e[2] = pColors[i].red;
        e[3] = 0;
    }
    std::FILE *f = std::fopen(pszFile, "wb");
    if (!f) return PYXERR_FILE;
    std::fwrite(bytes.get(), 1, size, f); // write errors are not reported
    std::fclose(f);
    return 0;
}

namespace {

// The file's bytes; reading past the end gives 255, as reading past the end
// of the file one byte at a time would.
class FileBytes
{
  public:
    FileBytes(const BYTE *data, std::size_t size) : data_(data), size_(size) {}
    BYTE at(std::size_t i) const { return i < size_ ? data_[i] : 255; }

  private:
    const BYTE *data_;
    std::size_t size_;
};

} // namespace

LONG PyxLoadColorMap(const char *pszFile, LONG *pCount, RGBCOLOR **ppColors)
{
    if (ppColors) *ppColors = nullptr;
    if (!pszFile || !pCount || !ppColors) return PYXERR_PARAM;
    std::FILE *f = std::fopen(pszFile, "rb");
    if (!f) return PYXERR_FILE;
    // At most the header and 65535 entries are ever looked at.
    constexpr std::size_t kMaxBytes = 4 + 4 * 0xFFFF;
    Mem<BYTE> data(kMaxBytes);
    if (!data) {
        std::fclose(f);
        return PYXERR_NOMEM;
    }
    const std::size_t got = std::fread(data.get(), 1, kMaxBytes, f);
    std::fclose(f);
    const FileBytes file(data.get(), got);

    const unsigned magic = file.at(0) | (file.at(1) << 8);
    if (magic != PYX_COLORMAP_MAGIC) return PYXERR_FORMAT;
    const LONG count = file.at(2) | (file.at(3) << 8);
    *pCount = count;
    auto *colors = static_cast<RGBCOLOR *>(_allocmem(3 * static_cast<std::size_t>(count)));
    if (!colors) return PYXERR_NOMEM;
    for (LONG i = 0; i < count; ++i) {
        const std::size_t at = 4 + 4 * static_cast<std::size_t>(i);
        colors[i] = RGBCOLOR{file.at(at), file.at(at + 1), file.at(at + 2)};
    }
    *ppColors = colors;
    return 0;
}
