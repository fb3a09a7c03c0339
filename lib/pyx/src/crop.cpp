// crop.cpp -- copy a rectangle of an image into a new image.
//
// The rectangle (x, y, cx, cy) must lie inside the source: one that does not
// is refused with PYXERR_RANGE before anything is made, since its pixels do
// not exist (the copy would read other rows or past the image).

#include "image.h"

using namespace pyx;

namespace {

// Copies cx one-bit pixels, starting at source column x, to the start of d, high bit first. When x
// is byte aligned, whole bytes are copied and the last partial byte is masked to its leading cx &
// 7 bits; for example, cx = 11 copies one byte, then keeps 0xFF00 >> 3 = 0xE0 of the next.
// Otherwise bits are moved one by one, and only ones are ORed in, so d's bits must start clear.
void copy_bits(BYTE *d, const BYTE *s, LONG x, LONG cx)
{
    if ((x & 7) == 0) {
        const std::size_t whole = static_cast<std::size_t>(cx >> 3);
        std::memcpy(d, s + (x >> 3), whole);
        if (cx & 7) {
            const BYTE keep = static_cast<BYTE>(0xFF00 >> (cx & 7));
            d[whole] = static_cast<BYTE>(s[(x >> 3) + static_cast<LONG>(whole)] & keep);
        }
        return;
    }
    for (LONG i = 0; i < cx; ++i) {
        const LONG sx = x + i;
        if ((s[sx >> 3] >> (7 - (sx & 7))) & 1)
            d[i >> 3] = static_cast<BYTE>(d[i >> 3] | (0x80 >> (i & 7)));
    }
}

// Copies cx four-bit pixels the same way: memcpy when x is even, keeping only the high nibble of a
// final odd pixel. An odd x shifts every pixel by half a byte; for example, with x = 3 the low
// nibble of source byte 1 becomes the high nibble of d[0], again ORed into a cleared row.
void copy_nibbles(BYTE *d, const BYTE *s, LONG x, LONG cx)
{
    if ((x & 1) == 0) {
        const std::size_t whole = static_cast<std::size_t>(cx >> 1);
        std::memcpy(d, s + (x >> 1), whole);
        if (cx & 1) d[whole] = static_cast<BYTE>(s[(x >> 1) + static_cast<LONG>(whole)] & 0xF0);
        return;
    }
    for (LONG i = 0; i < cx; ++i) {
        const LONG sx = x + i;
        const LONG v = (sx & 1) ? (s[sx >> 1] & 0x0F) : (s[sx >> 1] >> 4);
        d[i >> 1] = static_cast<BYTE>(d[i >> 1] | ((i & 1) ? v : (v << 4)));
    }
}

} // namespace

LONG PyxCopySubImage(HIMAGE hSrc, HIMAGE *phDst, LONG x, LONG y, LONG cx, LONG cy)
{
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    // The sums are taken in 64 bits so that x + cx cannot wrap. A zero or negative size skips this
    // test, and PyxCreateImage's result is returned for it.
    if (cx > 0 && cy > 0 &&
        (x < 0 || y < 0 || static_cast<std::int64_t>(x) + cx > src->cx ||
         static_cast<std::int64_t>(y) + cy > src->cy))
        return PYXERR_RANGE;

    HIMAGE hDst = nullptr;
    const LONG rc =
        PyxCreateImage(&hDst, cx, cy, src->bitsperpixel, src->xres, src->yres, src->imagetype);
    if (rc != 0) return rc;
    PYXIMAGE *dst = image_of(hDst);
    // The colour and gray maps are copied so that the copied indices keep their colours.
    if (src->imagetype == PYX_IMAGETYPE_PALETTE && src->bitsperpixel <= 8) {
        const std::size_t n = static_cast<std::size_t>(map_entries(src->bitsperpixel));
        std::memcpy(dst->colormap, src->colormap, n * sizeof(RGBCOLOR));
        std::memcpy(dst->graymap, src->graymap, n);
    }
    for (LONG i = 0; i < cy; ++i) {
        const BYTE *s = row(src, y + i);
        BYTE *d = row(dst, i);
        switch (src->bitsperpixel) {
        case 1:
            copy_bits(d, s, x, cx);
            break;
        case 4:
            copy_nibbles(d, s, x, cx);
            break;
        case 8:
            std::memcpy(d, s + x, static_cast<std::size_t>(cx));
            break;
        case 24:
            std::memcpy(d, s + 3 * static_cast<std::size_t>(x), 3 * static_cast<std::size_t>(cx));
            break;
        default:
            break;
        }
    }
    *phDst = hDst;
    return 0;
}
