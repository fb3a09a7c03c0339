// expand.cpp -- the scan-line routines of scanner types 4 and 9, the colour
// halftone data of a whole image, and the dispatch by family, mode and
// resolution. The type-1 routines are in expand_type1.cpp, the vector paths
// in expand_simd.cpp.
//
// Each routine has a fast body for the part of the line whose output fits
// the row and whose samples all lie inside the line, written with direct
// indexing, and the same body instantiated with checked sample access and a
// checked writer for the line's end. Both instantiations compute the same
// bytes; the checked one only differs where the unchecked one would have
// read past the line or written past the row.
//
// On x86 machines with SSSE3 or AVX2 (checked at run time) most of a line of
// the interleaved-stream, type-1, 16-gray and 4096-colour routines goes
// through vector kernels whose byte shuffles are laid out at start-up from
// the scalar code's own patterns, and some routines have unrolled prefixes;
// the scalar code does the line's end. scn_line_fast_paths(false) turns all
// of that off, so the tests and the fuzzer compare the two to the byte.
//
// The routines are reentrant: their working lines are the calling thread's
// own (scratch()), and the vector plans are made once and only read, so
// several threads may convert lines at the same time.
//
// Raw formats of the modes that have no fixed conversion (see the scanner
// simulation's format notes, which produce the same):
//   4096 colours, 300 dpi and above: the interleaved red, green, blue, green
//     stream at 400 dpi as for 16M colours, but with 4-bit samples packed
//     two a byte, high nibble first; converted like the 16M-colour stream
//     of the same resolution with each sample v widened to 16 * v.
//   16 gray levels, 500 dpi and above: 4-bit pixels two a byte, high nibble
//     first, at 400 dpi; widened like 256 gray levels at that resolution and
//     packed back into two pixels a byte.
//   Colour halftone and colour line art: per eight pixels one byte of red,
//     one of green and one of blue bits, leftmost pixel in the top bit, at
//     the scan's resolution; each eight pixels become four bytes of 4-bit
//     indices into the eight-colour table.

#include "expand_internal.h"

#include <spi.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace scnline {

std::atomic<bool> g_fastPaths{true};

// Four vectors a thread, each grown to the longest line it has converted.
BYTE *scratch(Scratch kind, std::size_t bytes)
{
    thread_local std::array<std::vector<BYTE>, static_cast<std::size_t>(Scratch::Count)> lines;
    std::vector<BYTE> &line = lines[static_cast<std::size_t>(kind)];
    if (line.size() < bytes) line.resize(bytes);
    return line.data();
}

} // namespace scnline

using namespace scnline;

namespace {

// Checked access for formats whose colours repeat with a fixed period.
template <ULONG Period> struct Periodic
{
    const BYTE *s;
    ULONG n;
    BYTE operator()(ULONG j) const
    {
        if (j < n) return s[j];
        const ULONG back = (j - n) / Period + 1; // smallest step count landing below n
        return back * Period <= j ? s[j - back * Period] : 0;
    }
};

// ---------------------------------------------------------------------------
// Interleaved stream (the groups are in expand_internal.h).

// Runs a stream routine over a line: the groups whose output fits the row
// and whose look-ahead stays inside the line go the direct way; the rest,
// the last whole group and the incomplete one, the checked way.
template <class R> SCALAR_LOOP ULONG run_stream(BYTE *dst, const BYTE *src, ULONG n, ULONG cap)
{
    const ULONG k = n / R::G;
    const ULONG fits = cap / (3 * R::Pixels);
    // Non-last groups of routines with look-ahead read the next group's
    // first bytes, which exist because a whole group follows.
    const ULONG fastGroups = std::min(fits, R::Lookahead ? (k > 0 ? k - 1 : 0) : k);
    const ULONG vectorGroups = stream_vector_prefix<R>(dst, src, n, fastGroups);
    DirectOut fast{dst + vectorGroups * 3 * R::Pixels};
    const Direct direct{src};
    for (ULONG g = vectorGroups; g < fastGroups; ++g) R::group(direct, g * R::G, false, fast);

    CheckedOut out{dst, fastGroups * 3 * R::Pixels, cap};
    const Stream checked{src, n};
    for (ULONG g = fastGroups; g < k; ++g) R::group(checked, g * R::G, g + 1 == k, out);
    const ULONG r = n - k * R::G;
    if (r > 0) R::rest(checked, k * R::G, r, out);
    return out.pos;
}

// ---------------------------------------------------------------------------
// Triplet formats.

template <int Shift> ULONG run_triplets(BYTE *dst, const BYTE *src, ULONG n, ULONG cap)
{
    const ULONG whole = n / 3;
    const ULONG fast = std::min(whole, cap / 3);
    BYTE *d = dst;
    for (ULONG t = 0; t < fast; ++t, src += 3, d += 3) {
        d[0] = static_cast<BYTE>(src[2] << Shift);
        d[1] = static_cast<BYTE>(src[1] << Shift);
        d[2] = static_cast<BYTE>(src[0] << Shift);
    }
    CheckedOut out{dst, fast * 3, cap};
    const Periodic<3> at{src - fast * 3, n};
    for (ULONG j = fast * 3; j < n; j += 3)
        out.pixel(static_cast<BYTE>(at(j + 2) << Shift), static_cast<BYTE>(at(j + 1) << Shift),
                  static_cast<BYTE>(at(j) << Shift));
    return out.pos;
}

// 4-bit samples red, green, blue, red, green, blue packed two a byte.
struct Nibbles
{
    const BYTE *s;
    ULONG n;
    // Sample k (high nibble of byte k/2 first), widened to 16 * v. Past the
    // line: the nearest earlier sample of the same colour (period 3).
    BYTE operator()(ULONG k) const
    {
        const ULONG count = 2 * n;
        if (k >= count) {
            const ULONG back = (k - count) / 3 + 1;
            if (back * 3 > k) return 0;
            k -= back * 3;
        }
        const BYTE b = s[k / 2];
        return static_cast<BYTE>((k & 1) ? (b << 4) : (b & 0xF0));
    }
};

// ---------------------------------------------------------------------------
// Gray widening by pattern (kGray500 ... kGray700).

template <ULONG Count, class RestFn>
ULONG run_gray(BYTE *dst, const BYTE *src, ULONG n, ULONG cap, const Pattern<Count> &pat,
               RestFn rest)
{
    const ULONG k = n / 4;
    const ULONG fast = std::min(k, cap / Count);
    BYTE *d = dst;
    for (ULONG g = 0; g < fast; ++g, src += 4, d += Count)
        for (ULONG j = 0; j < Count; ++j) d[j] = src[pat.pick[j]];
    CheckedOut out{dst, fast * Count, cap};
    for (ULONG g = fast; g < k; ++g, src += 4)
        for (ULONG j = 0; j < Count; ++j) out.put(src[pat.pick[j]]);
    rest(src, n - k * 4, out);
    return out.pos;
}

// ---------------------------------------------------------------------------
// 4-bit samples.

// Unpacks 4-bit samples two a byte into one sample a byte, shifted left by
// `shift` (4 widens a sample v to 16 * v, 0 keeps it).
ULONG unpack_nibbles(const BYTE *src, ULONG n, BYTE *out, int shift)
{
    for (ULONG j = 0; j < n; ++j) {
        out[2 * j] = static_cast<BYTE>((src[j] >> 4) << shift);
        out[2 * j + 1] = static_cast<BYTE>((src[j] & 0x0F) << shift);
    }
    return 2 * n;
}

// Packs count values 0..15 two a byte, high nibble first, cut to the row.
ULONG pack_nibbles(const BYTE *values, ULONG count, BYTE *dst, ULONG cap)
{
    const ULONG bytes = std::min((count + 1) / 2, cap);
    const ULONG pairs = std::min(count / 2, bytes);
    for (ULONG j = 0; j < pairs; ++j)
        dst[j] = static_cast<BYTE>((values[2 * j] << 4) | (values[2 * j + 1] & 0x0F));
    if (pairs < bytes) dst[pairs] = static_cast<BYTE>(values[2 * pairs] << 4);
    return bytes;
}

// The widening buffers are sized for the longest line; no cut needed there.
constexpr ULONG kNoCut = 0xFFFFFFFFu;

} // namespace

// ===========================================================================
// Types 4 and 9.

bool scn_line_fast_paths(bool enable)
{
    return g_fastPaths.exchange(enable, std::memory_order_relaxed);
}

ULONG copy_line(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = std::min(cbSrc, cbDst);
    if (n > 0) std::memcpy(pDst, pSrc, n);
    return n;
}

ULONG expand_c8(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_triplets<0>(pDst, pSrc, cbSrc, cbDst);
}

ULONG expand_c6(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_triplets<2>(pDst, pSrc, cbSrc, cbDst);
}

ULONG expand_c8_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return run_stream<C8_300>(d, s, n, cap);
}
ULONG expand_c8_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return run_stream<C8_400>(d, s, n, cap);
}
ULONG expand_c8_500(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return run_stream<C8_500>(d, s, n, cap);
}
ULONG expand_c8_600(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return run_stream<C8_600>(d, s, n, cap);
}
ULONG expand_c8_700(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return run_stream<C8_700>(d, s, n, cap);
}
ULONG expand_c8_800(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return run_stream<C8_800>(d, s, n, cap);
}

ULONG expand_c4(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = cbSrc;
    const ULONG k = n / 3;
    const ULONG fast = std::min(k, cbDst / 6);
    const ULONG done = c4_vector_prefix(pDst, pSrc, n, fast);
    BYTE *d = pDst + 6 * done;
    const BYTE *s = pSrc + 3 * done;
    for (ULONG g = done; g < fast; ++g, s += 3, d += 6) {
        const BYTE a = s[0], b = s[1], c = s[2];
        d[0] = b & 0xF0;
        d[1] = static_cast<BYTE>(a << 4);
        d[2] = a & 0xF0;
        d[3] = static_cast<BYTE>(c << 4);
        d[4] = c & 0xF0;
        d[5] = static_cast<BYTE>(b << 4);
    }
    CheckedOut out{pDst, fast * 6, cbDst};
    const Nibbles nib{pSrc, n};
    for (ULONG g = fast; g < k; ++g) {
        const ULONG base = 6 * g; // sample index of the group's first nibble
        out.pixel(nib(base + 2), nib(base + 1), nib(base));
        out.pixel(nib(base + 5), nib(base + 4), nib(base + 3));
    }
    if (n - 3 * k > 0) {
        // One or two bytes left: one more pixel, as the first of a group.
        const ULONG base = 6 * k;
        out.pixel(nib(base + 2), nib(base + 1), nib(base));
    }
    return out.pos;
}

namespace {
template <LINEPROC Stream8>
ULONG expand_c4_stream(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = std::min(cbSrc, SCN_MAX_LINE);
    BYTE *samples = scratch(Scratch::Unpacked, 2 * n + 8);
    return Stream8(pDst, samples, unpack_nibbles(pSrc, n, samples, 4), cbDst);
}
} // namespace

ULONG expand_c4_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_c4_stream<expand_c8_300>(d, s, n, cap);
}
ULONG expand_c4_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_c4_stream<expand_c8_400>(d, s, n, cap);
}
ULONG expand_c4_500(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_c4_stream<expand_c8_500>(d, s, n, cap);
}
ULONG expand_c4_600(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_c4_stream<expand_c8_600>(d, s, n, cap);
}
ULONG expand_c4_700(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_c4_stream<expand_c8_700>(d, s, n, cap);
}
ULONG expand_c4_800(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_c4_stream<expand_c8_800>(d, s, n, cap);
}

namespace {
// Spreads the eight bits of a plane byte into the low bit of eight nibbles,
// leftmost pixel (top bit) into the first nibble of the four result bytes.
struct Spread
{
    std::uint32_t v[256];
    constexpr Spread() : v{}
    {
        for (unsigned b = 0; b < 256; ++b) {
            std::uint32_t word = 0; // result bytes 0..3 in memory order
            for (unsigned p = 0; p < 8; ++p) {
                const std::uint32_t bit = (b >> (7 - p)) & 1;
                const unsigned byte = p / 2, shift = (p & 1) ? 0 : 4;
                word |= bit << (8 * byte + shift);
            }
            v[b] = word;
        }
    }
};
constexpr Spread kSpread;
} // namespace

ULONG expand_c1(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = cbSrc;
    const ULONG whole = n / 3;
    const ULONG fast = std::min(whole, cbDst / 4);
    for (ULONG t = 0; t < fast; ++t) {
        const BYTE *p = pSrc + 3 * t;
        const std::uint32_t word =
            kSpread.v[p[0]] | (kSpread.v[p[1]] << 1) | (kSpread.v[p[2]] << 2);
        std::memcpy(pDst + 4 * t, &word, 4); // little-endian: byte 0 first
    }
    CheckedOut out{pDst, 4 * fast, cbDst};
    const Periodic<3> at{pSrc, n};
    for (ULONG j = 3 * fast; j < n; j += 3) {
        const std::uint32_t word =
            kSpread.v[at(j)] | (kSpread.v[at(j + 1)] << 1) | (kSpread.v[at(j + 2)] << 2);
        for (int b = 0; b < 4; ++b) out.put(static_cast<BYTE>(word >> (8 * b)));
    }
    return out.pos;
}

ULONG expand_m6(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = std::min(cbSrc, cbDst);
    for (ULONG j = 0; j < n; ++j) pDst[j] = static_cast<BYTE>(pSrc[j] << 2);
    return n;
}

ULONG expand_m8_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_gray(pDst, pSrc, cbSrc, cbDst, kGray500,
                    [](const BYTE *s, ULONG r, CheckedOut &out) {
                        for (ULONG j = 0; j < r; ++j) out.put(s[j]);
                    });
}

ULONG expand_m8_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_gray(pDst, pSrc, cbSrc, cbDst, kGray600,
                    [](const BYTE *s, ULONG r, CheckedOut &out) {
                        static constexpr BYTE rest[4][5] = {{}, {0}, {0, 0, 1}, {0, 0, 1, 1, 2}};
                        static constexpr ULONG len[4] = {0, 1, 3, 5};
                        for (ULONG j = 0; j < len[r]; ++j) out.put(s[rest[r][j]]);
                    });
}

ULONG expand_m8_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_gray(pDst, pSrc, cbSrc, cbDst, kGray700,
                    [](const BYTE *s, ULONG r, CheckedOut &out) {
                        static constexpr BYTE rest[4][5] = {{}, {0, 0}, {0, 0, 1}, {0, 0, 1, 1, 2}};
                        static constexpr ULONG len[4] = {0, 2, 3, 5};
                        for (ULONG j = 0; j < len[r]; ++j) out.put(s[rest[r][j]]);
                    });
}

// Every byte twice, then two more: the line's last sample twice (the
// nearest sample inside the line stands for the two that would follow it).
ULONG expand_m8_800(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = cbSrc;
    if (n == 0) return 0;
    const ULONG fast = std::min(n, cbDst / 2);
    for (ULONG j = 0; j < fast; ++j) pDst[2 * j] = pDst[2 * j + 1] = pSrc[j];
    CheckedOut out{pDst, 2 * fast, cbDst};
    for (ULONG j = fast; j < n; ++j) {
        out.put(pSrc[j]);
        out.put(pSrc[j]);
    }
    out.put(pSrc[n - 1]);
    out.put(pSrc[n - 1]);
    return out.pos;
}

// A routine that exists for the table but has no conversion of its own.
ULONG expand_m4(BYTE *, const BYTE *, ULONG, ULONG)
{
    return 0;
}

namespace {
template <LINEPROC Gray8>
ULONG expand_m4_wide(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = std::min(cbSrc, SCN_MAX_LINE);
    // Widened, 2n pixels give at most 4n + 2 (800 dpi).
    BYTE *pixels = scratch(Scratch::Unpacked, 2 * n + 8);
    BYTE *widened = scratch(Scratch::Widened, 4 * n + 8);
    const ULONG count = Gray8(widened, pixels, unpack_nibbles(pSrc, n, pixels, 0), kNoCut);
    return pack_nibbles(widened, count, pDst, cbDst);
}
} // namespace

namespace {
inline BYTE twice_high(BYTE r)
{
    return static_cast<BYTE>((r & 0xF0) | (r >> 4));
}
inline BYTE twice_low(BYTE r)
{
    return static_cast<BYTE>((r << 4) | (r & 0x0F));
}

// The 16-gray widenings work on whole groups of four pixels, so a prefix of
// whole units (In raw bytes giving Out bytes, the pixel pattern whole in
// both) can be converted straight from the packed pixels; the rest of the
// line, groups and end alike, goes the general way and gives the same bytes
// it gives as part of the whole line.
template <LINEPROC Gray8, ULONG In, ULONG Out, class Unit>
SCALAR_LOOP ULONG expand_m4_units(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst, Unit unit)
{
    const ULONG n = std::min(cbSrc, SCN_MAX_LINE);
    const ULONG units = fast_paths() ? std::min(n / In, cbDst / Out) : 0;
    // Vector periods are whole units.
    const ULONG from = nibbles_vector_prefix<Out>(pDst, pSrc, n, In * units) / In;
    for (ULONG u = from; u < units; ++u) unit(pDst + Out * u, pSrc + In * u);
    return Out * units + expand_m4_wide<Gray8>(pDst + Out * units, pSrc + In * units,
                                               n - In * units, cbDst - Out * units);
}
} // namespace

// Pixels a b c d e f g h become a a b c d e e f g h.
ULONG expand_m4_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return expand_m4_units<expand_m8_500, 4, 5>(
        pDst, pSrc, cbSrc, cbDst, [](BYTE *d, const BYTE *s) {
            const BYTE r0 = s[0], r1 = s[1], r2 = s[2], r3 = s[3];
            d[0] = twice_high(r0);
            d[1] = static_cast<BYTE>((r0 << 4) | (r1 >> 4));
            d[2] = static_cast<BYTE>((r1 << 4) | (r2 >> 4));
            d[3] = r2;
            d[4] = r3;
        });
}

// Pixels a b c d become a a b b c d.
ULONG expand_m4_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return expand_m4_units<expand_m8_600, 4, 6>(
        pDst, pSrc, cbSrc, cbDst, [](BYTE *d, const BYTE *s) {
            const BYTE r0 = s[0], r1 = s[1], r2 = s[2], r3 = s[3];
            d[0] = twice_high(r0);
            d[1] = twice_low(r0);
            d[2] = r1;
            d[3] = twice_high(r2);
            d[4] = twice_low(r2);
            d[5] = r3;
        });
}

// Pixels a b c d e f g h become a a b b c c d e e f f g g h.
ULONG expand_m4_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return expand_m4_units<expand_m8_700, 4, 7>(
        pDst, pSrc, cbSrc, cbDst, [](BYTE *d, const BYTE *s) {
            const BYTE r0 = s[0], r1 = s[1], r2 = s[2], r3 = s[3];
            d[0] = twice_high(r0);
            d[1] = twice_low(r0);
            d[2] = twice_high(r1);
            d[3] = static_cast<BYTE>((r1 << 4) | (r2 >> 4));
            d[4] = r2;
            d[5] = static_cast<BYTE>((r2 << 4) | (r3 >> 4));
            d[6] = r3;
        });
}

ULONG expand_m4_800(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return expand_m4_wide<expand_m8_800>(d, s, n, cap);
}

// ===========================================================================
// Colour halftone data of a whole image.

const RGBCOLOR paletteCol1bit[16] = {
    {0, 0, 0},     {0, 0, 255},     {0, 255, 0}, {0, 255, 255}, {255, 0, 0}, {255, 0, 255},
    {255, 255, 0}, {255, 255, 255}, {0, 0, 0},   {0, 0, 0},     {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},     {0, 0, 0},       {0, 0, 0},   {0, 0, 0},
};

void ConvertDitherColorData(BYTE *pData, ULONG S)
{
    const BYTE *src = pData + (3ull * S) / 4;
    BYTE *res = pData + S;
    BYTE mask = 0, red = 0, green = 0, blue = 0;
    auto index = [&](BYTE m) {
        return static_cast<BYTE>(((red & m) ? 1 : 0) | ((green & m) ? 2 : 0) |
                                 ((blue & m) ? 4 : 0));
    };
    for (ULONG i = 0; i < S; ++i) {
        mask = static_cast<BYTE>(mask << 1);
        if (mask == 0) {
            // A data area that is not a multiple of four bytes has no whole
            // triplet left for its first result bytes; those read as black.
            if (src - pData >= 3) {
                src -= 3;
                red = src[0];
                green = src[1];
                blue = src[2];
            } else {
                red = green = blue = 0;
            }
            mask = 1;
        }
        BYTE result = index(mask);
        mask = static_cast<BYTE>(mask << 1);
        result = static_cast<BYTE>(result | (index(mask) << 4));
        *--res = result;
    }
}

namespace {

// The hardware family (DEVINFO.bScannerTypeMustek) whose scanners deliver
// three bytes a raw pixel at a third of 400 dpi; every other family has the
// raw formats of types 4 and 9.
constexpr BYTE kFamilyType1 = 1;

struct ByResolution
{
    USHORT dpi;
    LINEPROC proc;
};

// A scan mode's routine: one for every resolution, or else one for each
// listed resolution and none for the others.
struct ModeRoutines
{
    USHORT mode; // one SPIMODE_* bit
    LINEPROC everyResolution;
    std::span<const ByResolution> byResolution;
};

constexpr ByResolution kType1Mono[] = {
    {100, cg8400t_m1_100}, {200, cg8400t_m1_200}, {300, cg8400t_m1_300}, {400, cg8400t_m1_400}};
constexpr ByResolution kType1Gray[] = {
    {100, cg8400t_m8_100}, {200, cg8400t_m8_200}, {300, cg8400t_m8_300}, {400, cg8400t_m8_400}};
constexpr ByResolution kType1Colour[] = {
    {100, cg8400t_c8_100}, {200, cg8400t_c8_200}, {300, cg8400t_c8_300}, {400, cg8400t_c8_400}};

constexpr ModeRoutines kType1[] = {
    {SPIMODE_MONO_TXT, nullptr, kType1Mono},
    {SPIMODE_GRAY256, nullptr, kType1Gray},
    {SPIMODE_COLOR16M, nullptr, kType1Colour},
};

// Up to 400 dpi the 16- and 256-gray lines are the rows already.
constexpr ByResolution kGray16[] = {
    {100, copy_line},     {200, copy_line},     {300, copy_line},     {400, copy_line},
    {500, expand_m4_500}, {600, expand_m4_600}, {700, expand_m4_700}, {800, expand_m4_800}};
constexpr ByResolution kGray256[] = {
    {100, copy_line},     {200, copy_line},     {300, copy_line},     {400, copy_line},
    {500, expand_m8_500}, {600, expand_m8_600}, {700, expand_m8_700}, {800, expand_m8_800}};
constexpr ByResolution kColour4K[] = {
    {50, expand_c4},      {100, expand_c4},     {150, expand_c4},     {200, expand_c4},
    {300, expand_c4_300}, {400, expand_c4_400}, {500, expand_c4_500}, {600, expand_c4_600},
    {700, expand_c4_700}, {800, expand_c4_800}};
constexpr ByResolution kColour16M[] = {
    {100, expand_c8},     {200, expand_c8},     {300, expand_c8_300}, {400, expand_c8_400},
    {500, expand_c8_500}, {600, expand_c8_600}, {700, expand_c8_700}, {800, expand_c8_800}};

constexpr ModeRoutines kTypes4And9[] = {
    {SPIMODE_MONO_TXT, copy_line, {}},    {SPIMODE_MONO_HT, copy_line, {}},
    {SPIMODE_GRAY16, nullptr, kGray16},   {SPIMODE_GRAY64, expand_m6, {}},
    {SPIMODE_GRAY256, nullptr, kGray256}, {SPIMODE_COLOR_HT, expand_c1, {}},
    {SPIMODE_COLOR_TXT, expand_c1, {}},   {SPIMODE_COLOR4K, nullptr, kColour4K},
    {SPIMODE_COLOR256K, expand_c6, {}},   {SPIMODE_COLOR16M, nullptr, kColour16M},
};

LINEPROC find_routine(std::span<const ModeRoutines> table, USHORT mode, USHORT dpi)
{
    for (const ModeRoutines &m : table) {
        if (m.mode != mode) continue;
        if (m.everyResolution) return m.everyResolution;
        for (const ByResolution &r : m.byResolution)
            if (r.dpi == dpi) return r.proc;
        return nullptr;
    }
    return nullptr;
}

} // namespace

LINEPROC ScnLineProc(BYTE bScannerTypeMustek, USHORT usScanMode, USHORT usHRes)
{
    return find_routine(bScannerTypeMustek == kFamilyType1
                            ? std::span<const ModeRoutines>(kType1)
                            : std::span<const ModeRoutines>(kTypes4And9),
                        usScanMode, usHRes);
}
