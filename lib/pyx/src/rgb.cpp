// rgb.cpp -- conversion of any image to true colour, and extraction of one
// colour channel as a gray image.

#include "colour.h"
#include "simd.h"

using namespace pyx;

namespace {

// Each byte repeated three times: the colours of an 8-bit image whose map is
// the identity gray ramp (entry k is k, k, k).
// Built plainly and for AVX2.
PYX_SIMD_INLINE void triple_bytes_body(const BYTE *src, BYTE *dst, LONG cx)
{
    for (LONG x = 0; x < cx; ++x) {
        dst[3 * x] = src[x];
        dst[3 * x + 1] = src[x];
        dst[3 * x + 2] = src[x];
    }
}
#if PYX_X86_SIMD
PYX_TARGET_AVX2 void triple_bytes_avx2(const BYTE *src, BYTE *dst, LONG cx)
{
    triple_bytes_body(src, dst, cx);
}
#endif
void triple_bytes(const BYTE *src, BYTE *dst, LONG cx)
{
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) return triple_bytes_avx2(src, dst, cx);
#endif
    triple_bytes_body(src, dst, cx);
}

// Eight pixels at a time from a table of 24-bit colours: the eight colours
// are packed into three 64-bit words by shifts, so that each group costs
// three stores instead of eight overlapping word stores. Returns the number
// of pixels done (a multiple of 8); nothing past 3 * that count is written.
// Kept out of the vectoriser's reach: its gathers were slower than the
// table reads.
__attribute__((optimize("no-tree-vectorize"))) LONG expand8(const BYTE *s, BYTE *dst, LONG cx,
                                                            const std::uint32_t *colour)
{
    LONG x = 0;
    for (; x + 8 <= cx; x += 8, s += 8, dst += 24) {
        const std::uint64_t p0 = colour[s[0]], p1 = colour[s[1]], p2 = colour[s[2]],
                            p3 = colour[s[3]], p4 = colour[s[4]], p5 = colour[s[5]],
                            p6 = colour[s[6]], p7 = colour[s[7]];
        const std::uint64_t q0 = p0 | p1 << 24 | p2 << 48;
        const std::uint64_t q1 = p2 >> 16 | p3 << 8 | p4 << 32 | p5 << 56;
        const std::uint64_t q2 = p5 >> 8 | p6 << 16 | p7 << 40;
        std::memcpy(dst, &q0, 8);
        std::memcpy(dst + 8, &q1, 8);
        std::memcpy(dst + 16, &q2, 8);
    }
    return x;
}

// The same for 4-bit sources from a table of byte pairs (six bytes each):
// four source bytes, eight pixels, three stores.
__attribute__((optimize("no-tree-vectorize"))) LONG expand4(const BYTE *s, BYTE *dst, LONG cx,
                                                            const std::uint64_t *pair)
{
    LONG x = 0;
    for (; x + 8 <= cx; x += 8, s += 4, dst += 24) {
        const std::uint64_t e0 = pair[s[0]], e1 = pair[s[1]], e2 = pair[s[2]], e3 = pair[s[3]];
        const std::uint64_t q0 = e0 | e1 << 48;
        const std::uint64_t q1 = e1 >> 16 | e2 << 32;
        const std::uint64_t q2 = e2 >> 32 | e3 << 16;
        std::memcpy(dst, &q0, 8);
        std::memcpy(dst + 8, &q1, 8);
        std::memcpy(dst + 16, &q2, 8);
    }
    return x;
}

} // namespace

RgbRows::RgbRows(HIMAGE h) : h_(h), identity_(image_of(h)->bitsperpixel == 8)
{
    const PYXIMAGE *img = image_of(h);
    for (int k = 0; k < 256; ++k) {
        const RGBCOLOR &c = img->colormap[k];
        colour_[k] = c.blue | (std::uint32_t{c.green} << 8) | (std::uint32_t{c.red} << 16);
        if (c.blue != k || c.green != k || c.red != k) identity_ = false;
    }
    if (img->bitsperpixel == 4)
        for (unsigned k = 0; k < 256; ++k)
            pair_[k] = colour_[k >> 4] | std::uint64_t{colour_[k & 0x0F]} << 24;
}

// Every pixel but the last is stored as a whole word whose fourth byte the
// next pixel overwrites; the last pixel is stored as three bytes, so nothing
// past 3 * cx is written.
void RgbRows::read(LONG y, BYTE *dst) const
{
    PYXIMAGE *img = image_of(h_);
    const LONG cx = img->cx;
    const BYTE *s = row_clamped(img, y);
    auto index = [&](LONG x) -> unsigned {
        switch (img->bitsperpixel) {
        case 1:
            return (s[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            return (x & 1) ? s[x >> 1] & 0x0Fu : unsigned(s[x >> 1] >> 4);
        default:
            return s[x];
        }
    };
    switch (img->bitsperpixel) {
    case 24:
        std::memcpy(dst, s, 3 * static_cast<std::size_t>(cx));
        return;
    case 8:
        if (identity_) {
            triple_bytes(s, dst, cx);
            return;
        }
        for (LONG x = expand8(s, dst, cx, colour_); x + 1 < cx; ++x)
            std::memcpy(dst + 3 * x, &colour_[s[x]], 4);
        break;
    case 4:
        for (LONG x = expand4(s, dst, cx, pair_); x + 1 < cx; ++x)
            std::memcpy(dst + 3 * x, &colour_[index(x)], 4);
        break;
    case 1:
        for (LONG x = 0; x + 1 < cx; ++x) std::memcpy(dst + 3 * x, &colour_[index(x)], 4);
        break;
    default:
        PyxGetImageBits(h_, y, 1, dst, PYXBITS_RGB);
        return;
    }
    const std::uint32_t last = colour_[index(cx - 1)];
    BYTE *d = dst + 3 * static_cast<std::size_t>(cx - 1);
    d[0] = static_cast<BYTE>(last);
    d[1] = static_cast<BYTE>(last >> 8);
    d[2] = static_cast<BYTE>(last >> 16);
}

LONG PyxConvertToRgb(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    if (cx == 0) cx = src->cx;
    if (cy == 0) cy = src->cy;
    if (!image_size_fits(cx, cy, 24)) return PYXERR_NOMEM;

    const bool scaled = cx != src->cx || cy != src->cy;
    ScopedTables st;
    if (scaled) {
        if (const LONG rc = PyxCreateScalingTables(src->cx, src->cy, cx, cy, &st.t)) return rc;
    }
    NewImage dst;
    if (const LONG rc =
            PyxCreateImage(dst.out(), cx, cy, 24, src->xres, src->yres, PYX_IMAGETYPE_TRUECOLOR))
        return rc;

    PYXIMAGE *out = dst.img();
    const RgbRows rows(hSrc);
    for (LONG y = 0; y < cy; ++y) {
        BYTE *d = row(out, y);
        if (scaled)
            PyxGetScaledImageBits(hSrc, &st.t, y, 1, d, PYXBITS_RGB);
        else
            rows.read(y, d);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}

LONG PyxExtractChannel(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG channel)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    const LONG cx = src->cx;
    const LONG cy = src->cy;

    Mem<BYTE> rgb(3 * static_cast<std::size_t>(cx));
    if (!rgb) return PYXERR_NOMEM;
    NewImage dst;
    if (const LONG rc =
            PyxCreateImage(dst.out(), cx, cy, 8, src->xres, src->yres, PYX_IMAGETYPE_GRAY))
        return rc;

    // Offset of the component within a blue, green, red triple; any other
    // channel leaves the image black.
    const int offset = channel == 0 ? 2 : channel == 1 ? 1 : channel == 2 ? 0 : -1;
    PYXIMAGE *out = dst.img();
    const RgbRows rows(hSrc);
    for (LONG y = 0; y < cy; ++y) {
        if (offset >= 0) {
            rows.read(y, rgb.get());
            const BYTE *s = rgb.get() + offset;
            BYTE *d = row(out, y);
            for (LONG x = 0; x < cx; ++x, s += 3) d[x] = *s;
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}
