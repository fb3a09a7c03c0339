// expand_type1.cpp -- the scan-line routines of scanner type 1.
//
// A type-1 line has three bytes a raw pixel at a third of 400 dpi. It is
// interpolated to 400 dpi first (3m - 2 pixels or grays for m raw pixels)
// and then thinned to the resolution of the scan: 400 dpi keeps every
// interpolated unit, 300 dpi three of every four, 200 dpi every second and
// 100 dpi every fourth; black and white takes the top bit of each kept gray.
//
// The plain code interpolates the whole line and selects; the fast paths
// compute only the units they keep, straight from the raw pixels (unrolled
// prefixes here, vector plans in expand_simd.cpp). Both give the same bytes;
// scn_line_fast_paths(false) leaves only the plain code.

#include "expand_internal.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

using namespace scnline;

// ===========================================================================
// Type 1.

SCALAR_LOOP ULONG interpolate_c8(const BYTE *pSrc, BYTE *pDst, ULONG cbSrc)
{
    const ULONG m = std::min(cbSrc, SCN_MAX_LINE) / 3;
    if (m == 0) return 0;
    const BYTE *__restrict x = pSrc;
    BYTE *__restrict d = pDst;
    // The samples live in locals: stores through d may not be assumed to
    // leave the source alone, and reloading them costs more than the sums.
    unsigned x0 = x[0], x1 = x[1], x2 = x[2];
    for (ULONG k = 0; k + 1 < m; ++k, d += 9) {
        const unsigned y0 = x[3 * k + 3], y1 = x[3 * k + 4], y2 = x[3 * k + 5];
        d[0] = static_cast<BYTE>(x0);
        d[1] = static_cast<BYTE>(x2);
        d[2] = static_cast<BYTE>(x1);
        d[3] = static_cast<BYTE>((3 * x0 + y0) >> 2);
        d[4] = static_cast<BYTE>((3 * x2 + y2) >> 2);
        d[5] = static_cast<BYTE>((3 * x1 + y1) >> 2);
        d[6] = static_cast<BYTE>((x0 + 3 * y0) >> 2);
        d[7] = static_cast<BYTE>((x2 + 3 * y2) >> 2);
        d[8] = static_cast<BYTE>((x1 + 3 * y1) >> 2);
        x0 = y0;
        x1 = y1;
        x2 = y2;
    }
    d[0] = static_cast<BYTE>(x0);
    d[1] = static_cast<BYTE>(x2);
    d[2] = static_cast<BYTE>(x1);
    return 3 * (3 * m - 2);
}

SCALAR_LOOP ULONG interpolate_m8(const BYTE *pSrc, BYTE *pDst, ULONG cbSrc)
{
    const ULONG m = std::min(cbSrc, SCN_MAX_LINE) / 3;
    if (m == 0) return 0;
    auto gray = [](const BYTE *p) { return (2 * p[0] + 9 * p[1] + 5 * p[2]) >> 4; };
    int prev = gray(pSrc);
    pDst[0] = static_cast<BYTE>(prev);
    BYTE *d = pDst + 1;
    for (ULONG k = 1; k < m; ++k, d += 3) {
        const int g = gray(pSrc + 3 * k);
        d[0] = static_cast<BYTE>((3 * prev + g) >> 2);
        d[1] = static_cast<BYTE>((prev + 3 * g) >> 2);
        d[2] = static_cast<BYTE>(g);
        prev = g;
    }
    return 3 * m - 2;
}

namespace {

// The calling thread's working line for a type-1 line of n bytes: room for
// the whole interpolated colour line (3 (3m - 2) bytes for m = n / 3).
BYTE *line_scratch(ULONG n)
{
    return scratch(Scratch::Line, 3 * static_cast<std::size_t>(std::min(n, SCN_MAX_LINE)) + 8);
}

// Picks units (pixels of `unit` bytes) from the interpolated line of N
// units: every `step`-th from 0, or from each whole group of four the
// first three (step 0 stands for that selection); cut to the row.
ULONG pick_units(BYTE *dst, ULONG cap, const BYTE *line, ULONG N, ULONG unit, ULONG step)
{
    const ULONG units = step == 0 ? (N / 4) * 3 : N / step;
    const ULONG bytes = std::min(units * unit, cap);
    const ULONG whole = bytes / unit;
    BYTE *d = dst;
    if (step == 1) {
        std::memcpy(d, line, bytes);
        return bytes;
    }
    if (step == 0) {
        // Three units of every four: whole groups first, then the rest.
        const ULONG groups = whole / 3;
        for (ULONG g = 0; g < groups; ++g, d += 3 * unit)
            std::memcpy(d, line + 4 * g * unit, 3 * unit);
        for (ULONG u = 3 * groups; u < whole; ++u, d += unit)
            std::memcpy(d, line + ((u / 3) * 4 + u % 3) * unit, unit);
    } else if (unit == 1) {
        for (ULONG u = 0; u < whole; ++u) d[u] = line[u * step];
        d += whole;
    } else {
        for (ULONG u = 0; u < whole; ++u, d += unit) std::memcpy(d, line + u * step * unit, unit);
    }
    if (const ULONG part = bytes - whole * unit) {
        const ULONG j = step == 0 ? (whole / 3) * 4 + whole % 3 : whole * step;
        std::memcpy(d, line + j * unit, part);
    }
    return bytes;
}

// Interpolated pixel j of a type-1 line computed on its own, without the
// whole line: j = 3k is raw pixel k, 3k + 1 and 3k + 2 lie a quarter and
// three quarters of the way to raw pixel k + 1 (j < 3m - 2 keeps k + 1
// inside the line).
inline void color_at(const BYTE *src, ULONG j, BYTE *out)
{
    const ULONG k = j / 3, r = j % 3;
    const BYTE *x = src + 3 * k;
    if (r == 0) {
        out[0] = x[0];
        out[1] = x[2];
        out[2] = x[1];
        return;
    }
    const BYTE *y = x + 3;
    const unsigned wx = r == 1 ? 3 : 1, wy = 4 - wx;
    out[0] = static_cast<BYTE>((wx * x[0] + wy * y[0]) >> 2);
    out[1] = static_cast<BYTE>((wx * x[2] + wy * y[2]) >> 2);
    out[2] = static_cast<BYTE>((wx * x[1] + wy * y[1]) >> 2);
}

inline BYTE gray_at(const BYTE *src, ULONG j)
{
    const ULONG k = j / 3, r = j % 3;
    const unsigned g = gray_of(src + 3 * k);
    if (r == 0) return static_cast<BYTE>(g);
    const unsigned h = gray_of(src + 3 * k + 3);
    return static_cast<BYTE>(r == 1 ? (3 * g + h) >> 2 : (g + 3 * h) >> 2);
}

// The interpolated units a selection keeps, in order: every `step`-th from
// 0, or (step 0) the first three of every whole group of four.
template <class Emit> void for_selected(ULONG step, ULONG from, ULONG units, Emit emit)
{
    if (step == 0) {
        for (ULONG u = from; u < units; ++u) emit((u / 3) * 4 + u % 3);
    } else {
        for (ULONG u = from; u < units; ++u) emit(u * step);
    }
}

// 200 dpi keeps every second interpolated unit: per two raw pixels k, k + 1
// (k even) the pixel k itself, the point three quarters of the way to k + 1
// and the point a quarter of the way from k + 1 to k + 2. The fast prefixes
// below go by those triples while k + 2 lies inside the line and return the
// units done; the general code does the rest.
SCALAR_LOOP ULONG color_200_prefix(BYTE *dst, const BYTE *src, ULONG m, ULONG units)
{
    if (!fast_paths()) return 0;
    ULONG t = 0;
    for (; 3 * t + 3 <= units && 2 * t + 2 < m; ++t, dst += 9) {
        const BYTE *x = src + 6 * t, *y = x + 3, *z = x + 6;
        dst[0] = x[0];
        dst[1] = x[2];
        dst[2] = x[1];
        dst[3] = static_cast<BYTE>((x[0] + 3 * y[0]) >> 2);
        dst[4] = static_cast<BYTE>((x[2] + 3 * y[2]) >> 2);
        dst[5] = static_cast<BYTE>((x[1] + 3 * y[1]) >> 2);
        dst[6] = static_cast<BYTE>((3 * y[0] + z[0]) >> 2);
        dst[7] = static_cast<BYTE>((3 * y[2] + z[2]) >> 2);
        dst[8] = static_cast<BYTE>((3 * y[1] + z[1]) >> 2);
    }
    return 3 * t;
}

// 100 dpi keeps every fourth: per four raw pixels k .. k + 3 (k a multiple
// of four) the pixel k, the point a quarter of the way from k + 1 to k + 2
// and three quarters of the way from k + 2 to k + 3.
SCALAR_LOOP ULONG color_100_prefix(BYTE *dst, const BYTE *src, ULONG m, ULONG units)
{
    if (!fast_paths()) return 0;
    ULONG t = 0;
    for (; 3 * t + 3 <= units && 4 * t + 3 < m; ++t, dst += 9) {
        const BYTE *x = src + 12 * t, *y = x + 3, *z = x + 6, *w = x + 9;
        dst[0] = x[0];
        dst[1] = x[2];
        dst[2] = x[1];
        dst[3] = static_cast<BYTE>((3 * y[0] + z[0]) >> 2);
        dst[4] = static_cast<BYTE>((3 * y[2] + z[2]) >> 2);
        dst[5] = static_cast<BYTE>((3 * y[1] + z[1]) >> 2);
        dst[6] = static_cast<BYTE>((z[0] + 3 * w[0]) >> 2);
        dst[7] = static_cast<BYTE>((z[2] + 3 * w[2]) >> 2);
        dst[8] = static_cast<BYTE>((z[1] + 3 * w[1]) >> 2);
    }
    return 3 * t;
}

SCALAR_LOOP ULONG gray_100_prefix(BYTE *dst, const BYTE *src, ULONG m, ULONG units)
{
    if (!fast_paths()) return 0;
    ULONG t = 0;
    for (; 3 * t + 3 <= units && 4 * t + 3 < m; ++t, dst += 3) {
        const BYTE *x = src + 12 * t;
        const unsigned y = gray_of(x + 3), z = gray_of(x + 6), w = gray_of(x + 9);
        dst[0] = static_cast<BYTE>(gray_of(x));
        dst[1] = static_cast<BYTE>((3 * y + z) >> 2);
        dst[2] = static_cast<BYTE>((z + 3 * w) >> 2);
    }
    return 3 * t;
}

// The first `units` kept units (see kept_unit) of the interpolated gray
// line of m pixels; the fast way.
void gray_units(BYTE *dst, const BYTE *src, ULONG m, ULONG units, ULONG step, ULONG drop = 3)
{
    BYTE *g = scratch(Scratch::Grays, m + 1);
    grays(src, m, g);
    for (ULONG u = interp_vector_prefix(dst, g, m, units, step, false, drop); u < units; ++u) {
        const ULONG j = kept_unit(u, step, drop), k = j / 3;
        switch (j % 3) {
        case 0:
            dst[u] = g[k];
            break;
        case 1:
            dst[u] = static_cast<BYTE>((3 * g[k] + g[k + 1]) >> 2);
            break;
        default:
            dst[u] = static_cast<BYTE>((g[k] + 3 * g[k + 1]) >> 2);
            break;
        }
    }
}

ULONG cg_color(BYTE *dst, const BYTE *src, ULONG n, ULONG cap, ULONG step)
{
    const ULONG m = std::min(n, SCN_MAX_LINE) / 3;
    if (m == 0) return 0;
    const ULONG N = 3 * m - 2;
    const ULONG units = step == 0 ? (N / 4) * 3 : N / step;
    const ULONG whole = std::min(units, cap / 3);
    ULONG from = 0;
    if (step <= 1) {
        from = interp_vector_prefix(dst, src, m, whole, step, true);
        if (from == 0) {
            if (step == 1 && cap >= 3 * N) return interpolate_c8(src, dst, n);
            BYTE *line = line_scratch(n);
            interpolate_c8(src, line, n);
            return pick_units(dst, cap, line, N, 3, step);
        }
        // The rest unit by unit, as 200 and 100 dpi do.
    } else {
        // 200 and 100 dpi compute only the pixels they keep.
        if (step == 2) from = interp_vector_prefix(dst, src, m, whole, step, true);
        if (from == 0)
            from = step == 2 ? color_200_prefix(dst, src, m, whole)
                             : color_100_prefix(dst, src, m, whole);
    }
    BYTE *d = dst + 3 * from;
    for_selected(step, from, whole, [&](ULONG j) {
        color_at(src, j, d);
        d += 3;
    });
    ULONG written = 3 * whole;
    if (whole < units && written < cap) {
        BYTE last[3];
        color_at(src, step == 0 ? (whole / 3) * 4 + whole % 3 : whole * step, last);
        const ULONG part = std::min<ULONG>(3, cap - written);
        std::memcpy(d, last, part);
        written += part;
    }
    return written;
}

ULONG cg_gray(BYTE *dst, const BYTE *src, ULONG n, ULONG cap, ULONG step)
{
    const ULONG m = std::min(n, SCN_MAX_LINE) / 3;
    if (m == 0) return 0;
    const ULONG N = 3 * m - 2;
    if (step <= 2 && fast_paths()) {
        const ULONG units = std::min(step == 0 ? (N / 4) * 3 : N / step, cap);
        gray_units(dst, src, m, units, step);
        return units;
    }
    if (step == 1 && cap >= N) return interpolate_m8(src, dst, n);
    if (step <= 1) {
        BYTE *line = line_scratch(n);
        interpolate_m8(src, line, n);
        return pick_units(dst, cap, line, N, 1, step);
    }
    const ULONG units = std::min(step == 0 ? (N / 4) * 3 : N / step, cap);
    const ULONG done = step == 4 ? gray_100_prefix(dst, src, m, units) : 0;
    BYTE *d = dst + done;
    for_selected(step, done, units, [&](ULONG j) { *d++ = gray_at(src, j); });
    return units;
}

// Black and white: selected values become bits (1 from 128 up), eight to a
// byte, first bit into the top; only whole bytes are written.
struct BitPacker
{
    BYTE *d;
    ULONG pos, cap;
    ULONG acc = 0, bits = 0;
    void take(BYTE value)
    {
        acc = (acc << 1) | (value >> 7);
        if (++bits == 8) {
            if (pos < cap) d[pos++] = static_cast<BYTE>(acc);
            acc = 0;
            bits = 0;
        }
    }
};

// The top bits of eight values, the first value's into the top bit.
inline unsigned top_bits8(const BYTE *v)
{
    std::uint64_t x;
    std::memcpy(&x, v, 8);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    // Bit 8i holds value i's top bit; the factor moves it to bit 63 - i,
    // and no two partial products meet, so nothing carries.
    return static_cast<unsigned>((((x >> 7) & 0x0101010101010101ull) * 0x8040201008040201ull) >>
                                 56);
}

template <class Select> ULONG cg_bits(BYTE *dst, const BYTE *src, ULONG n, ULONG cap, Select select)
{
    const ULONG m = std::min(n, SCN_MAX_LINE) / 3;
    ULONG N = 0;
    BYTE *line = line_scratch(n);
    if (!fast_paths())
        N = interpolate_m8(src, line, n);
    else if (m > 0)
        gray_units(line, src, m, N = 3 * m - 2, 1);
    BitPacker out{dst, 0, cap};
    select(N, line, out);
    return out.pos;
}

// 200 dpi black and white keeps the interpolated values 1, 3, 5, ...: per
// raw pixels k, k + 1 (k even) the points a quarter of the way from k to
// k + 1, k + 1 itself and three quarters of the way to k + 2. Whole runs of
// 24 values (three bytes) while k + 2 lies inside the line; returns the
// values done.
SCALAR_LOOP ULONG bits_200_prefix(BYTE *dst, const BYTE *src, ULONG m, ULONG used, ULONG cap)
{
    if (!fast_paths()) return 0;
    ULONG b = 0;
    for (; 24 * (b + 1) <= used && 3 * (b + 1) <= cap && 16 * b + 16 < m; ++b) {
        const BYTE *p = src + 48 * b;
        unsigned g = gray_of(p);
        std::uint32_t acc = 0;
        for (int q = 0; q < 8; ++q) {
            const unsigned h = gray_of(p + 6 * q + 3), i = gray_of(p + 6 * q + 6);
            acc = (acc << 3) | (((3 * g + h) >> 9) << 2) | ((h >> 7) << 1) | ((h + 3 * i) >> 9);
            g = i;
        }
        dst[3 * b] = static_cast<BYTE>(acc >> 16);
        dst[3 * b + 1] = static_cast<BYTE>(acc >> 8);
        dst[3 * b + 2] = static_cast<BYTE>(acc);
    }
    return 24 * b;
}

// 100 dpi black and white keeps the values 3, 7, 11, ...: per raw pixels
// k .. k + 4 (k a multiple of four) the pixel k + 1, the point a quarter of
// the way from k + 2 to k + 3 and three quarters of the way from k + 3 to
// k + 4. Whole runs of 24 values as above.
SCALAR_LOOP ULONG bits_100_prefix(BYTE *dst, const BYTE *src, ULONG m, ULONG used, ULONG cap)
{
    if (!fast_paths()) return 0;
    ULONG b = 0;
    for (; 24 * (b + 1) <= used && 3 * (b + 1) <= cap && 32 * b + 32 < m; ++b) {
        const BYTE *p = src + 96 * b;
        std::uint32_t acc = 0;
        for (int q = 0; q < 8; ++q, p += 12) {
            const unsigned y = gray_of(p + 3), z = gray_of(p + 6), w = gray_of(p + 9),
                           v = gray_of(p + 12);
            acc = (acc << 3) | ((y >> 7) << 2) | (((3 * z + w) >> 9) << 1) | ((w + 3 * v) >> 9);
        }
        dst[3 * b] = static_cast<BYTE>(acc >> 16);
        dst[3 * b + 1] = static_cast<BYTE>(acc >> 8);
        dst[3 * b + 2] = static_cast<BYTE>(acc);
    }
    return 24 * b;
}

// The sparse selections compute only the values they keep.
template <ULONG Step, ULONG First>
ULONG cg_sparse_bits(BYTE *dst, const BYTE *src, ULONG n, ULONG cap)
{
    const ULONG m = std::min(n, SCN_MAX_LINE) / 3;
    if (m == 0) return 0;
    const ULONG N = 3 * m - 2;
    const ULONG used = 8 * (N / (8 * Step));
    ULONG t = 0;
    if constexpr (Step == 2 && First == 1) t = bits_200_prefix(dst, src, m, used, cap);
    if constexpr (Step == 4 && First == 3) t = bits_100_prefix(dst, src, m, used, cap);
    BitPacker out{dst, t / 8, cap};
    for (; t < used && out.pos < cap; ++t) out.take(gray_at(src, First + Step * t));
    return out.pos;
}

} // namespace

ULONG cg8400t_c8_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_color(d, s, n, cap, 1);
}
ULONG cg8400t_c8_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_color(d, s, n, cap, 0);
}
ULONG cg8400t_c8_200(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_color(d, s, n, cap, 2);
}
ULONG cg8400t_c8_100(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_color(d, s, n, cap, 4);
}
ULONG cg8400t_m8_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_gray(d, s, n, cap, 1);
}
ULONG cg8400t_m8_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_gray(d, s, n, cap, 0);
}
ULONG cg8400t_m8_200(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_gray(d, s, n, cap, 2);
}
ULONG cg8400t_m8_100(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_gray(d, s, n, cap, 4);
}

ULONG cg8400t_m1_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_bits(d, s, n, cap, [](ULONG N, const BYTE *v, BitPacker &out) {
        const ULONG bytes = std::min(N / 8, out.cap);
        if (fast_paths()) {
            for (ULONG b = 0; b < bytes; ++b, v += 8) out.d[b] = static_cast<BYTE>(top_bits8(v));
            out.pos = bytes;
            return;
        }
        for (ULONG b = 0; b < bytes; ++b, v += 8) {
            unsigned acc = 0;
            for (int i = 0; i < 8; ++i) acc = (acc << 1) | (v[i] >> 7);
            out.d[b] = static_cast<BYTE>(acc);
        }
        out.pos = bytes;
    });
}

// Every value except those whose distance to the line's end is a multiple
// of four.
ULONG cg8400t_m1_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    const ULONG m = std::min(n, SCN_MAX_LINE) / 3;
    if (fast_paths() && m > 0) {
        // The kept values in a row, then eight at a time into bytes.
        const ULONG N = 3 * m - 2, skip = N % 4;
        const ULONG kept = N - (N > skip ? (N - 1 - skip) / 4 + 1 : 0);
        BYTE *values = line_scratch(n);
        gray_units(values, s, m, kept, 0, skip);
        const ULONG bytes = std::min(kept / 8, cap);
        for (ULONG b = 0; b < bytes; ++b) d[b] = static_cast<BYTE>(top_bits8(values + 8 * b));
        return bytes;
    }
    return cg_bits(d, s, n, cap, [](ULONG N, const BYTE *v, BitPacker &out) {
        const ULONG skip = N % 4;
        for (ULONG j = 0; j < N; ++j)
            if ((j & 3) != skip) out.take(v[j]);
    });
}

ULONG cg8400t_m1_200(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_sparse_bits<2, 1>(d, s, n, cap);
}
ULONG cg8400t_m1_100(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_sparse_bits<4, 3>(d, s, n, cap);
}
