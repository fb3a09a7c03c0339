// flip.cpp -- mirror an image in place, about the vertical axis or by row
// order.
//
// 1- and 4-bit rows are reversed a byte at a time through 256-entry maps
// (bit reversal, nibble swap), eight bytes to a machine word where the row is
// long enough; the word forms compute the same maps with masks. When the last byte of a row is only partly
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

inline std::uint64_t load64(const BYTE *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void store64(BYTE *p, std::uint64_t v) { std::memcpy(p, &v, 8); }

// The same byte maps as the tables, on the eight bytes of a word at once.
struct BitReverse {
    static BYTE byte(BYTE b) { return kBitReverse[b]; }
    static std::uint64_t word(std::uint64_t x)
    {
        x = ((x >> 1) & 0x5555555555555555ULL) | ((x & 0x5555555555555555ULL) << 1);
        x = ((x >> 2) & 0x3333333333333333ULL) | ((x & 0x3333333333333333ULL) << 2);
        return ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    }
};
struct NibbleSwap {
    static BYTE byte(BYTE b) { return kNibbleSwap[b]; }
    static std::uint64_t word(std::uint64_t x)
    {
        return ((x >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((x & 0x0F0F0F0F0F0F0F0FULL) << 4);
    }
};
struct Identity {
    static BYTE byte(BYTE b) { return b; }
    static std::uint64_t word(std::uint64_t x) { return x; }
};

// Reverses the order of n bytes in place, mapping each byte: eight bytes at
// a time from both ends, then byte by byte through the table in the middle.
template <class Map>
void reverse_bytes_mapped(BYTE *p, std::size_t n)
{
    BYTE *lo = p;
    BYTE *hi = p + n; // exclusive
    while (hi - lo >= 16) {
        const std::uint64_t a = load64(lo);
        const std::uint64_t b = load64(hi - 8);
        store64(lo, Map::word(__builtin_bswap64(b)));
        store64(hi - 8, Map::word(__builtin_bswap64(a)));
        lo += 8;
        hi -= 8;
    }
    for (--hi; lo < hi; ++lo, --hi) {
        const BYTE a = Map::byte(*lo);
        *lo = Map::byte(*hi);
        *hi = a;
    }
    if (lo == hi) *lo = Map::byte(*lo);
}

// Shifts n bytes left by s bits (0 < s < 8) as one bit string, the first
// byte's top bit first; zeros enter at the end.
void shift_row_left(BYTE *p, std::size_t n, unsigned s)
{
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) {
        const std::uint64_t w = __builtin_bswap64(load64(p + i));
        store64(p + i, __builtin_bswap64((w << s) | (p[i + 8] >> (8 - s))));
    }
    for (; i + 1 < n; ++i) p[i] = static_cast<BYTE>((p[i] << s) | (p[i + 1] >> (8 - s)));
    p[n - 1] = static_cast<BYTE>(p[n - 1] << s);
}

void flip_row(BYTE *r, LONG cx, LONG bpp)
{
    const std::size_t w = static_cast<std::size_t>(cx);
    switch (bpp) {
    case 24: {
        // Reversing the row's bytes reverses the pixels and the byte order
        // inside each pixel; swapping blue and red back restores the pixels.
        reverse_bytes_mapped<Identity>(r, 3 * w);
        for (BYTE *p = r, *end = r + 3 * w; p < end; p += 3) std::swap(p[0], p[2]);
        break;
    }
    case 8: reverse_bytes_mapped<Identity>(r, w); break;
    case 4: {
        const std::size_t n = (w + 1) / 2;
        reverse_bytes_mapped<NibbleSwap>(r, n);
        if (w & 1) shift_row_left(r, n, 4);
        break;
    }
    case 1: {
        const std::size_t n = (w + 7) / 8;
        reverse_bytes_mapped<BitReverse>(r, n);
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
