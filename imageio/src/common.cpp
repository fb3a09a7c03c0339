// common.cpp -- helpers shared by the format readers and writers.

#include "common.h"

#include <cstring>
#include <utility>

namespace imageio::detail {

Result fail(LONG code, std::string message)
{
    return Result{code, std::move(message)};
}

Result corrupt(Format format, const std::string &what)
{
    return fail(PYXERR_FORMAT, std::string(format_name(format)) + ": " + what);
}

// Rows are padded to whole 32-bit words, so a 10 x 3 image of 1 bit has (10 + 31) / 32 * 4 = 4
// bytes per row and 12 bytes in all. Sizes that are not positive or exceed INT32_MAX give -1.
std::int64_t data_size(std::int64_t cx, std::int64_t cy, LONG bitsperpixel)
{
    if (cx <= 0 || cy <= 0 || cx > INT32_MAX || cy > INT32_MAX) return -1;
    const std::int64_t bpl = ((cx * bitsperpixel + 31) / 32) * 4;
    // Checked before multiplying, so bpl * cy cannot overflow 64 bits.
    if (cy > INT64_MAX / bpl) return -1;
    return bpl * cy;
}

Result cancelled()
{
    return fail(PYXERR_CANCEL, "cancelled");
}

bool is_gray_ramp(const RGBCOLOR *map, LONG bits)
{
    const LONG n = LONG{1} << bits;
    for (LONG k = 0; k < n; ++k) {
        // The step is 255 / (2^bits - 1): 0 and 255 for 1 bit, multiples of 17 for 4 bits. The map
        // must hold 2^bits entries.
        const BYTE v = static_cast<BYTE>(k * 255 / (n - 1));
        if (map[k].blue != v || map[k].green != v || map[k].red != v) return false;
    }
    return true;
}

void set_palette(HIMAGE h, const RGBCOLOR *colors, LONG count)
{
    IMAGEINFO info;
    PyxGetImageInfo(h, &info);
    // Entries past 2^bitsperpixel are dropped, and a count of zero or less leaves the map as it
    // was.
    const LONG room = LONG{1} << info.bitsperpixel;
    if (count > room) count = room;
    if (count > 0) PyxSetColormapEntries(h, 0, count, colors);
}

Result describe(HIMAGE h, RowOrder order, Source &src)
{
    if (!h) return fail(PYXERR_PARAM, "no image to write");
    src.h = h;
    src.order = order;
    PyxGetImageInfo(h, &src.info);
    src.bits = src.info.bitsperpixel;
    switch (src.bits) {
    case 24:
        src.kind = Kind::TrueColor;
        src.entries = 0;
        return ok();
    case 1:
    case 4:
    case 8:
        break;
    default:
        return fail(PYXERR_TYPE,
                    "images of " + std::to_string(src.bits) + " bits per pixel cannot be written");
    }
    src.entries = LONG{1} << src.bits;
    // Gray images refuse colour-map reads only when they are true colour;
    // every image of at most 8 bits gives its map.
    PyxGetColormapEntries(h, 0, src.entries, src.map.data());
    // A bi-level or gray image whose map a caller recoloured falls to Palette, so writers keep its
    // colours.
    if (src.info.imagetype != PYX_IMAGETYPE_PALETTE && is_gray_ramp(src.map.data(), src.bits)) {
        src.kind = Kind::Gray;
    } else {
        src.kind = Kind::Palette;
    }
    return ok();
}

void row_to_gray8(const Source &src, const BYTE *row, BYTE *out)
{
    const LONG cx = src.info.cx;
    if (src.bits == 24) {
        for (LONG x = 0; x < cx; ++x, row += 3) {
            // Bytes are blue, green, red with weights 29, 150 and 77. These sum to 256, so white
            // gives 255 * 256 >> 8 = 255.
            out[x] = static_cast<BYTE>((row[0] * 29 + row[1] * 150 + row[2] * 77) >> 8);
        }
        return;
    }
    for (LONG x = 0; x < cx; ++x)
        out[x] = src.map[static_cast<std::size_t>(index_at(row, x, src.bits))].red;
}

void row_to_bgr(const Source &src, const BYTE *row, BYTE *out)
{
    const LONG cx = src.info.cx;
    if (src.bits == 24) {
        std::memcpy(out, row, static_cast<std::size_t>(cx) * 3);
        return;
    }
    // out must hold 3 * cx bytes; each index is looked up in the colour map filled by describe.
    for (LONG x = 0; x < cx; ++x, out += 3) {
        const RGBCOLOR &c = src.map[static_cast<std::size_t>(index_at(row, x, src.bits))];
        out[0] = c.blue;
        out[1] = c.green;
        out[2] = c.red;
    }
}

} // namespace imageio::detail
