// flip.cpp -- mirror an image in place, about the vertical axis or by row
// order.
//
// 1- and 4-bit rows are reversed a byte at a time through 256-entry tables
// (bit reversal, nibble swap). When the last byte of a row is only partly
// used, the reversed row starts with the spare pixels; one shift of the whole
// row by their width realigns it and leaves the spare bits of the last byte
// zero. Bytes beyond a row's last pixel are left alone.

#include "image.h"

#include <algorithm>
#include <array>

using namespace pyx;

namespace {

constexpr std::array<BYTE, 256> make_bit_reverse()
{
    std::array<BYTE, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1 << b)) r |= 0x80 >> b;
        t[static_cast<std::size_t>(v)] = static_cast<BYTE>(r);
    }
    return t;
}

constexpr std::array<BYTE, 256> make_nibble_swap()
{
    std::array<BYTE, 256> t{};
    for (int v = 0; v < 256; ++v) t[static_cast<std::size_t>(v)] = static_cast<BYTE>((v << 4) | (v >> 4));
    return t;
}

constexpr auto kBitReverse = make_bit_reverse();
constexpr auto kNibbleSwap = make_nibble_swap();

// Reverses n bytes in place, each byte mapped through the table.
void reverse_bytes_mapped(BYTE *p, std::size_t n, const std::array<BYTE, 256> &table)
{
    BYTE *lo = p;
    BYTE *hi = p + n - 1;
    for (; lo < hi; ++lo, --hi) {
        const BYTE a = table[*lo];
        *lo = table[*hi];
        *hi = a;
    }
    if (lo == hi) *lo = table[*lo];
}

// Shifts n bytes left by s bits (0 < s < 8) as one bit string; zeros enter.
void shift_row_left(BYTE *p, std::size_t n, unsigned s)
{
    for (std::size_t i = 0; i + 1 < n; ++i)
        p[i] = static_cast<BYTE>((p[i] << s) | (p[i + 1] >> (8 - s)));
    p[n - 1] = static_cast<BYTE>(p[n - 1] << s);
}

void flip_row(BYTE *r, LONG cx, LONG bpp)
{
    const std::size_t w = static_cast<std::size_t>(cx);
    switch (bpp) {
    case 24: {
        BYTE *lo = r;
        BYTE *hi = r + 3 * (w - 1);
        for (; lo < hi; lo += 3, hi -= 3) {
            std::swap(lo[0], hi[0]);
            std::swap(lo[1], hi[1]);
            std::swap(lo[2], hi[2]);
        }
        break;
    }
    case 8: std::reverse(r, r + w); break;
    case 4: {
        const std::size_t n = (w + 1) / 2;
        reverse_bytes_mapped(r, n, kNibbleSwap);
        if (w & 1) shift_row_left(r, n, 4);
        break;
    }
    case 1: {
        const std::size_t n = (w + 7) / 8;
        reverse_bytes_mapped(r, n, kBitReverse);
        if (w % 8) shift_row_left(r, n, static_cast<unsigned>(8 - w % 8));
        break;
    }
    default: break;
    }
}

} // namespace

LONG PyxFlipImageHorizontal(PRGMON *pMon, HIMAGE hImage)
{
    Progress progress(pMon);
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const LONG bpp = img->bitsperpixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return 0;
    for (LONG y = 0; y < img->cy; ++y) {
        flip_row(row(img, y), img->cx, bpp);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}

LONG PyxFlipImageVertical(PRGMON *pMon, HIMAGE hImage)
{
    Progress progress(pMon);
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const std::size_t bpl = static_cast<std::size_t>(img->bytesperline);
    BYTE *tmp = static_cast<BYTE *>(_allocmem(bpl));
    if (!tmp) return PYXERR_NOMEM;
    const LONG half = img->cy / 2;
    LONG rc = 0;
    for (LONG i = 0; i < half; ++i) {
        BYTE *a = row(img, i);
        BYTE *b = row(img, img->cy - 1 - i);
        std::memcpy(tmp, a, bpl);
        std::memcpy(a, b, bpl);
        std::memcpy(b, tmp, bpl);
        if (progress.step(static_cast<ULONG>(i + 1), static_cast<ULONG>(half))) {
            rc = PYXERR_CANCEL;
            break;
        }
    }
    _freemem(tmp);
    return rc;
}
