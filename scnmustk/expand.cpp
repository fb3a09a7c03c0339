// expand.cpp -- the scan-line conversion routines and their dispatch.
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

#include "expand.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEV_X86 1
#endif

// GCC's loop vectorizer turns the byte shuffles of the stream routines into
// vector spills that run at a third of the plain code's speed.
#if defined(__GNUC__) && !defined(__clang__)
#define SCALAR_LOOP [[gnu::optimize("no-tree-vectorize")]]
#else
#define SCALAR_LOOP
#endif

namespace {

// ---------------------------------------------------------------------------
// Sample access and writers.

// Direct access: the caller has made sure the index lies inside the line.
struct Direct {
    const BYTE *s;
    BYTE operator()(ULONG j) const { return s[j]; }
};

// Checked access for formats whose colours repeat with a fixed period.
template <ULONG Period>
struct Periodic {
    const BYTE *s;
    ULONG n;
    BYTE operator()(ULONG j) const
    {
        if (j < n) return s[j];
        const ULONG back = (j - n) / Period + 1; // smallest step count landing below n
        return back * Period <= j ? s[j - back * Period] : 0;
    }
};

// Checked access to the interleaved red, green, blue, green stream: green
// samples sit at every odd index, red and blue at every fourth.
struct Stream {
    const BYTE *s;
    ULONG n;
    BYTE operator()(ULONG j) const
    {
        if (j < n) return s[j];
        const ULONG period = (j & 1) ? 2 : 4;
        const ULONG back = (j - n) / period + 1;
        return back * period <= j ? s[j - back * period] : 0;
    }
};

struct DirectOut {
    BYTE *d;
    void pixel(BYTE b, BYTE g, BYTE r)
    {
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d += 3;
    }
    void put(BYTE v) { *d++ = v; }
};

struct CheckedOut {
    BYTE *d;
    ULONG pos;
    ULONG cap;
    void put(BYTE v)
    {
        if (pos < cap) d[pos++] = v;
    }
    void pixel(BYTE b, BYTE g, BYTE r)
    {
        put(b);
        put(g);
        put(r);
    }
};

inline BYTE mean(BYTE a, BYTE b) { return static_cast<BYTE>((a + b) >> 1); }

// ---------------------------------------------------------------------------
// Interleaved stream: pixel P(p) and in-between pixel A(p) at 400 dpi
// position p. `red` < 0 takes the rule's own red; otherwise that sample
// index (the end-of-line substitutions) without a mean.

// V is BYTE for real samples and Sym when a routine's groups are traced to
// build the vector shuffles (see below).
template <class V>
struct Rgb {
    V r, g, b;
};

template <class At>
using SampleOf = decltype(std::declval<const At &>()(ULONG{}));

// Positions are addressed by their first byte i = 2p; groups start at even
// positions, so each position's parity is known where it is used.
template <int Odd, class At>
[[gnu::always_inline]] inline Rgb<SampleOf<At>> P(const At &s, ULONG i)
{
    if constexpr (Odd) return {s(i + 2), s(i + 1), s(i)};
    else return {s(i), s(i + 1), s(i + 2)};
}

template <int Odd, class At>
[[gnu::always_inline]] inline Rgb<SampleOf<At>> A(const At &s, ULONG i)
{
    if constexpr (Odd) return {s(i + 2), mean(s(i + 1), s(i + 3)), mean(s(i), s(i + 4))};
    else return {mean(s(i), s(i + 4)), mean(s(i + 1), s(i + 3)), s(i + 2)};
}

template <class Out, class V>
[[gnu::always_inline]] inline void emit(Out &out, Rgb<V> c)
{
    out.pixel(c.b, c.g, c.r);
}

template <class At>
inline Rgb<SampleOf<At>> with_red(Rgb<SampleOf<At>> c, const At &s, ULONG j)
{
    c.r = s(j);
    return c;
}

// One group of each stream routine; i is the group's first byte, q = i / 2
// its first position, `last` marks the line's last whole group.
struct C8_300 {
    static constexpr ULONG G = 8, Pixels = 3, Lookahead = 0;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, P<1>(s, i + 2));
        emit(out, P<0>(s, i + 4));
    }
    template <class At, class Out>
    static void rest(const At &s, ULONG i, ULONG r, Out &out)
    {
        emit(out, P<0>(s, i));
        if (r >= 4) emit(out, with_red(P<1>(s, i + 2), s, i));
        if (r >= 5) emit(out, P<0>(s, i + 4));
    }
};

struct C8_400 {
    static constexpr ULONG G = 4, Pixels = 2, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, last ? with_red(P<1>(s, i + 2), s, i) : P<1>(s, i + 2));
    }
    template <class At, class Out>
    static void rest(const At &s, ULONG i, ULONG, Out &out)
    {
        emit(out, P<0>(s, i));
    }
};

struct C8_500 {
    static constexpr ULONG G = 8, Pixels = 5, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, A<0>(s, i));
        emit(out, P<1>(s, i + 2));
        emit(out, P<0>(s, i + 4));
        emit(out, last ? with_red(P<1>(s, i + 6), s, i + 4) : P<1>(s, i + 6));
    }
    template <class At, class Out>
    static void rest(const At &s, ULONG i, ULONG r, Out &out)
    {
        emit(out, P<0>(s, i));
        if (r >= 4) {
            emit(out, A<0>(s, i));
            emit(out, P<1>(s, i + 2));
        }
        if (r >= 5) emit(out, P<0>(s, i + 4));
    }
};

struct C8_600 {
    static constexpr ULONG G = 4, Pixels = 3, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, last ? with_red(A<0>(s, i), s, i) : A<0>(s, i));
        emit(out, last ? with_red(P<1>(s, i + 2), s, i) : P<1>(s, i + 2));
    }
    template <class At, class Out>
    static void rest(const At &s, ULONG i, ULONG, Out &out)
    {
        emit(out, P<0>(s, i));
    }
};

struct C8_700 {
    static constexpr ULONG G = 8, Pixels = 7, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, A<0>(s, i));
        emit(out, P<1>(s, i + 2));
        emit(out, A<1>(s, i + 2));
        emit(out, P<0>(s, i + 4));
        emit(out, last ? with_red(A<0>(s, i + 4), s, i + 4) : A<0>(s, i + 4));
        emit(out, last ? with_red(P<1>(s, i + 6), s, i + 4) : P<1>(s, i + 6));
    }
    template <class At, class Out>
    static void rest(const At &s, ULONG i, ULONG r, Out &out)
    {
        emit(out, P<0>(s, i));
        if (r >= 4) {
            emit(out, with_red(A<0>(s, i), s, i));
            emit(out, with_red(P<1>(s, i + 2), s, i));
        }
        if (r >= 5) emit(out, P<0>(s, i + 4));
    }
};

struct C8_800 {
    static constexpr ULONG G = 4, Pixels = 4, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        if (last) {
            const auto p1 = with_red(P<1>(s, i + 2), s, i);
            emit(out, with_red(A<0>(s, i), s, i));
            emit(out, p1);
            emit(out, p1);
        } else {
            emit(out, A<0>(s, i));
            emit(out, P<1>(s, i + 2));
            emit(out, A<1>(s, i + 2));
        }
    }
    template <class At, class Out>
    static void rest(const At &s, ULONG i, ULONG, Out &out)
    {
        emit(out, P<0>(s, i));
    }
};

// ---------------------------------------------------------------------------
// Vector path of the stream routines.
//
// Every output byte of a stream routine is a raw sample, the floor-mean of
// two samples 2 apart (green) or of two samples 4 apart (red, blue). Running
// a routine's groups once with symbolic samples gives, for every output
// byte of a period of groups, its kind and sample index; from that, per
// 16-byte output block, one load offset and a shuffle mask for each source
// vector (raw samples at the offset and 4 bytes further, means 2 and 4
// apart). The vector path therefore computes exactly the scalar groups'
// bytes; it is used only for groups the scalar code runs the direct way.

// Set by the tests to compare the fast paths with the plain scalar code.
bool g_fastPaths = true;

struct Sym {
    std::uint32_t kind; // 0 raw sample, 1 mean 2 apart, 2 mean 4 apart, 3 other
    ULONG j;            // the (first) sample's index
};

inline Sym mean(Sym a, Sym b)
{
    const ULONG lo = std::min(a.j, b.j), hi = std::max(a.j, b.j);
    if (a.kind != 0 || b.kind != 0) return {3, lo};
    return {hi - lo == 2 ? 1u : hi - lo == 4 ? 2u : 3u, lo};
}

struct SymAt {
    Sym operator()(ULONG j) const { return {0, j}; }
};

struct SymOut {
    std::vector<Sym> *v;
    void pixel(Sym b, Sym g, Sym r)
    {
        v->push_back(b);
        v->push_back(g);
        v->push_back(r);
    }
};

// The source vectors of a block: bits of StreamPlan::sources, rows of its
// masks.
enum : unsigned { kRaw0 = 0, kRaw4 = 1, kMean2 = 2, kMean4 = 3 };

// Blocks of two periods of the longest pattern (700 dpi: 21 a period).
constexpr ULONG kMaxBlocks = 48;

struct StreamPlan;
using StreamKernel = void (*)(const StreamPlan &, BYTE *, const BYTE *, ULONG);

struct StreamPlan {
    StreamKernel kernel = nullptr; // null: no vector path on this machine
    ULONG groups = 0;              // groups a period
    ULONG in = 0;                  // raw bytes a period
    ULONG blocks = 0;              // 16-byte output blocks a period
    ULONG reach = 0;               // bytes read from a period's start, at most
    unsigned sources = 0;
    // Two periods, so that the 32-byte kernel takes its blocks in pairs:
    // block b + blocks is block b one period on.
    ULONG offset[kMaxBlocks] = {};
    alignas(32) BYTE mask[4][kMaxBlocks][16] = {};
    // Where a block's samples and their partners all lie within 16 bytes
    // of its offset, the block is the floor mean of two shuffles of one load
    // (a raw sample is the mean of itself and itself).
    bool paired = false;
    alignas(32) BYTE pair[2][kMaxBlocks][16] = {};
};

#ifdef ZEV_X86
// The 256-bit helpers are inlined into functions built for AVX2 only; no
// vector crosses a call between differently built code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

// Floor of the mean: pavgb rounds up, so take the odd sums' half back.
[[gnu::target("ssse3"), gnu::always_inline]] inline __m128i floor_mean(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i floor_mean(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

template <unsigned Sources>
[[gnu::target("ssse3"), gnu::always_inline]] inline void stream_block(const StreamPlan &plan, ULONG b, BYTE *d,
                                                                       const BYTE *q)
{
    auto mask = [&](unsigned source) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(plan.mask[source][b]));
    };
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    __m128i r = _mm_shuffle_epi8(x0, mask(kRaw0));
    __m128i x4 = x0;
    if constexpr ((Sources & (1u << kRaw4 | 1u << kMean4)) != 0)
        x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 4));
    if constexpr ((Sources & 1u << kRaw4) != 0) r = _mm_or_si128(r, _mm_shuffle_epi8(x4, mask(kRaw4)));
    if constexpr ((Sources & 1u << kMean2) != 0) {
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 2));
        r = _mm_or_si128(r, _mm_shuffle_epi8(floor_mean(x0, x2), mask(kMean2)));
    }
    if constexpr ((Sources & 1u << kMean4) != 0)
        r = _mm_or_si128(r, _mm_shuffle_epi8(floor_mean(x0, x4), mask(kMean4)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), r);
}

template <unsigned Sources>
[[gnu::target("ssse3")]] void stream_ssse3(const StreamPlan &plan, BYTE *d, const BYTE *s, ULONG periods)
{
    for (ULONG p = 0; p < periods; ++p, s += plan.in)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) stream_block<Sources>(plan, b, d, s + plan.offset[b]);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_lanes(const BYTE *lo, const BYTE *hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// Two blocks at a time, one in each 128-bit lane (the byte shuffle works
// within lanes), so each lane loads from its own block's offset.
template <unsigned Sources>
[[gnu::target("avx2")]] void stream_avx2(const StreamPlan &plan, BYTE *d, const BYTE *s, ULONG periods)
{
    const ULONG blocks = 2 * plan.blocks;
    for (ULONG p = 0; p + 1 < periods; p += 2, s += 2 * plan.in) {
        for (ULONG t = 0; t < blocks; t += 2, d += 32) {
#define MASK(source) _mm256_load_si256(reinterpret_cast<const __m256i *>(plan.mask[source][t]))
            const BYTE *lo = s + plan.offset[t], *hi = s + plan.offset[t + 1];
            const __m256i x0 = load_lanes(lo, hi);
            __m256i r = _mm256_shuffle_epi8(x0, MASK(kRaw0));
            __m256i x4 = x0;
            if constexpr ((Sources & (1u << kRaw4 | 1u << kMean4)) != 0) x4 = load_lanes(lo + 4, hi + 4);
            if constexpr ((Sources & 1u << kRaw4) != 0) r = _mm256_or_si256(r, _mm256_shuffle_epi8(x4, MASK(kRaw4)));
            if constexpr ((Sources & 1u << kMean2) != 0)
                r = _mm256_or_si256(r, _mm256_shuffle_epi8(floor_mean(x0, load_lanes(lo + 2, hi + 2)), MASK(kMean2)));
            if constexpr ((Sources & 1u << kMean4) != 0)
                r = _mm256_or_si256(r, _mm256_shuffle_epi8(floor_mean(x0, x4), MASK(kMean4)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), r);
#undef MASK
        }
    }
    if (periods % 2 != 0)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) stream_block<Sources>(plan, b, d, s + plan.offset[b]);
}

[[gnu::target("ssse3")]] void c4_ssse3(BYTE *d, const BYTE *s, ULONG periods, const ULONG (&offset)[3],
                                       const BYTE (&high)[3][16], const BYTE (&low)[3][16])
{
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
    for (ULONG p = 0; p < periods; ++p, s += 24) {
        for (ULONG b = 0; b < 3; ++b, d += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + offset[b]));
            const __m128i hi = _mm_and_si128(x, top), lo = _mm_and_si128(_mm_slli_epi16(x, 4), top);
            const __m128i r =
                _mm_or_si128(_mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i *>(high[b]))),
                             _mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i *>(low[b]))));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), r);
        }
    }
}

[[gnu::target("ssse3")]] void paired_ssse3(const StreamPlan &plan, BYTE *d, const BYTE *s, ULONG periods)
{
    for (ULONG p = 0; p < periods; ++p, s += plan.in)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + plan.offset[b]));
            const __m128i a = _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i *>(plan.pair[0][b])));
            const __m128i c = _mm_shuffle_epi8(x, _mm_load_si128(reinterpret_cast<const __m128i *>(plan.pair[1][b])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), floor_mean(a, c));
        }
}

[[gnu::target("avx2")]] void paired_avx2(const StreamPlan &plan, BYTE *d, const BYTE *s, ULONG periods)
{
    const ULONG blocks = 2 * plan.blocks;
    for (ULONG p = 0; p + 1 < periods; p += 2, s += 2 * plan.in)
        for (ULONG t = 0; t < blocks; t += 2, d += 32) {
            const __m256i x = load_lanes(s + plan.offset[t], s + plan.offset[t + 1]);
            const __m256i a =
                _mm256_shuffle_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i *>(plan.pair[0][t])));
            const __m256i c =
                _mm256_shuffle_epi8(x, _mm256_load_si256(reinterpret_cast<const __m256i *>(plan.pair[1][t])));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), floor_mean(a, c));
        }
    if (periods % 2 != 0) paired_ssse3(plan, d, s, 1);
}

StreamKernel paired_kernel()
{
    if (__builtin_cpu_supports("avx2")) return paired_avx2;
    if (__builtin_cpu_supports("ssse3")) return paired_ssse3;
    return nullptr;
}

template <unsigned... S>
constexpr std::array<StreamKernel, sizeof...(S)> ssse3_kernels(std::integer_sequence<unsigned, S...>)
{
    return {stream_ssse3<S>...};
}

template <unsigned... S>
constexpr std::array<StreamKernel, sizeof...(S)> avx2_kernels(std::integer_sequence<unsigned, S...>)
{
    return {stream_avx2<S>...};
}

StreamKernel stream_kernel(unsigned sources)
{
    static constexpr auto ssse3 = ssse3_kernels(std::make_integer_sequence<unsigned, 16>{});
    static constexpr auto avx2 = avx2_kernels(std::make_integer_sequence<unsigned, 16>{});
    if (__builtin_cpu_supports("avx2")) return avx2[sources];
    if (__builtin_cpu_supports("ssse3")) return ssse3[sources];
    return nullptr;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
StreamKernel stream_kernel(unsigned) { return nullptr; }
StreamKernel paired_kernel() { return nullptr; }
#endif

// Traces a period of groups (the fewest whose output is whole 16-byte
// blocks) and turns it into the blocks' offsets and masks. A routine with a
// block that needs something the sources cannot give gets no vector path.
template <class R>
StreamPlan make_plan()
{
    StreamPlan plan;
    const ULONG out = 3 * R::Pixels;
    ULONG groups = 1;
    while ((groups * out) % 16 != 0) ++groups;
    plan.groups = groups;
    plan.in = groups * R::G;
    plan.blocks = groups * out / 16;
    if (2 * plan.blocks > kMaxBlocks) return plan;
    std::vector<Sym> trace;
    SymOut sym{&trace};
    for (ULONG g = 0; g < groups; ++g) R::group(SymAt{}, g * R::G, false, sym);
    std::memset(plan.mask, 0x80, sizeof plan.mask); // top bit set: a zero byte
    bool paired = true;
    for (ULONG b = 0; b < plan.blocks; ++b) {
        const Sym *e = &trace[16 * b];
        ULONG first = e[0].j;
        for (int q = 1; q < 16; ++q) first = std::min(first, e[q].j);
        plan.offset[b] = first;
        plan.offset[b + plan.blocks] = first + plan.in;
        for (int q = 0; q < 16; ++q) {
            ULONG at = e[q].j - first;
            unsigned source = kRaw0;
            switch (e[q].kind) {
            case 0:
                if (at >= 16) {
                    source = kRaw4;
                    at -= 4;
                }
                break;
            case 1: source = kMean2; break;
            case 2: source = kMean4; break;
            default: return plan;
            }
            if (at >= 16) return plan;
            plan.mask[source][b][q] = plan.mask[source][b + plan.blocks][q] = static_cast<BYTE>(at);
            plan.sources |= 1u << source;
        }
        plan.reach = std::max(plan.reach, first + 20); // loads at first, + 2 and + 4
        for (int q = 0; q < 16; ++q) {
            const ULONG at = e[q].j - first, partner = at + (e[q].kind == 1 ? 2 : e[q].kind == 2 ? 4 : 0);
            plan.pair[0][b][q] = plan.pair[0][b + plan.blocks][q] = static_cast<BYTE>(at);
            plan.pair[1][b][q] = plan.pair[1][b + plan.blocks][q] = static_cast<BYTE>(partner);
            paired = paired && partner < 16;
        }
    }
    plan.paired = paired;
    plan.kernel = paired ? paired_kernel() : stream_kernel(plan.sources);
    return plan;
}

// Runs the vector path over whole periods of the first `groups` groups
// whose reads stay inside the line; returns the number of groups done.
template <class R>
ULONG run_stream_vector(BYTE *dst, const BYTE *src, ULONG n, ULONG groups)
{
    static const StreamPlan plan = make_plan<R>();
    if (!plan.kernel || !g_fastPaths || n < plan.reach) return 0;
    const ULONG periods = std::min(groups / plan.groups, (n - plan.reach) / plan.in + 1);
    plan.kernel(plan, dst, src, periods);
    return periods * plan.groups;
}

// Runs a stream routine over a line: the groups whose output fits the row
// and whose look-ahead stays inside the line go the direct way; the rest,
// the last whole group and the incomplete one, the checked way.
template <class R>
SCALAR_LOOP ULONG run_stream(BYTE *dst, const BYTE *src, ULONG n, ULONG cap)
{
    const ULONG k = n / R::G;
    const ULONG fits = cap / (3 * R::Pixels);
    // Non-last groups of routines with look-ahead read the next group's
    // first bytes, which exist because a whole group follows.
    const ULONG fastGroups = std::min(fits, R::Lookahead ? (k > 0 ? k - 1 : 0) : k);
    const ULONG vectorGroups = run_stream_vector<R>(dst, src, n, fastGroups);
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

template <int Shift>
ULONG run_triplets(BYTE *dst, const BYTE *src, ULONG n, ULONG cap)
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
struct Nibbles {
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
// Gray patterns: per four input bytes, which of w x y z (0..3) are written.

template <ULONG Count>
struct Pattern {
    BYTE pick[Count];
};

// Per group of four pixels the pixels written, for 500, 600 and 700 dpi.
constexpr Pattern<5> kGray500{{0, 0, 1, 2, 3}};
constexpr Pattern<6> kGray600{{0, 0, 1, 1, 2, 3}};
constexpr Pattern<7> kGray700{{0, 0, 1, 1, 2, 2, 3}};

template <ULONG Count, class RestFn>
ULONG run_gray(BYTE *dst, const BYTE *src, ULONG n, ULONG cap, const Pattern<Count> &pat, RestFn rest)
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
// Scratch lines. Only the one reading thread converts lines, one at a time;
// these buffers are its working space and are never used concurrently.

BYTE g_scratch[3 * SCN_MAX_LINE];
BYTE g_unpacked[2 * SCN_MAX_LINE + 8];
BYTE g_widened[4 * SCN_MAX_LINE + 8];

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
    const bool was = g_fastPaths;
    g_fastPaths = enable;
    return was;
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

ULONG expand_c8_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return run_stream<C8_300>(d, s, n, cap); }
ULONG expand_c8_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return run_stream<C8_400>(d, s, n, cap); }
ULONG expand_c8_500(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return run_stream<C8_500>(d, s, n, cap); }
ULONG expand_c8_600(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return run_stream<C8_600>(d, s, n, cap); }
ULONG expand_c8_700(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return run_stream<C8_700>(d, s, n, cap); }
ULONG expand_c8_800(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return run_stream<C8_800>(d, s, n, cap); }

namespace {
// Vector path of expand_c4: each output byte is the high nibble of an input
// byte or its low nibble moved up. Eight triplets (24 bytes in, three
// 16-byte blocks out) a period; returns the triplets done.
ULONG c4_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG triplets)
{
#ifdef ZEV_X86
    struct Plan {
        ULONG offset[3] = {};
        ULONG reach = 0;
        alignas(16) BYTE high[3][16] = {}, low[3][16] = {};
        Plan()
        {
            // Output byte r of a triplet a b c: b & F0, a << 4, a & F0, c << 4, c & F0, b << 4.
            static constexpr BYTE kByte[6] = {1, 0, 0, 2, 2, 1};
            for (ULONG b = 0; b < 3; ++b) {
                offset[b] = 3 * ((16 * b) / 6);
                for (ULONG q = 0; q < 16; ++q) {
                    const ULONG o = 16 * b + q, at = 3 * (o / 6) + kByte[o % 6] - offset[b];
                    high[b][q] = o % 2 == 0 ? static_cast<BYTE>(at) : 0x80;
                    low[b][q] = o % 2 == 1 ? static_cast<BYTE>(at) : 0x80;
                }
                reach = std::max(reach, offset[b] + 16);
            }
        }
    };
    static const Plan plan;
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (!ssse3 || !g_fastPaths || n < plan.reach) return 0;
    const ULONG periods = std::min(triplets / 8, (n - plan.reach) / 24 + 1);
    c4_ssse3(dst, src, periods, plan.offset, plan.high, plan.low);
    return 8 * periods;
#else
    (void)dst, (void)src, (void)n, (void)triplets;
    return 0;
#endif
}
} // namespace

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
    const ULONG samples = unpack_nibbles(pSrc, n, g_unpacked, 4);
    return Stream8(pDst, g_unpacked, samples, cbDst);
}
} // namespace

ULONG expand_c4_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_c4_stream<expand_c8_300>(d, s, n, cap); }
ULONG expand_c4_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_c4_stream<expand_c8_400>(d, s, n, cap); }
ULONG expand_c4_500(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_c4_stream<expand_c8_500>(d, s, n, cap); }
ULONG expand_c4_600(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_c4_stream<expand_c8_600>(d, s, n, cap); }
ULONG expand_c4_700(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_c4_stream<expand_c8_700>(d, s, n, cap); }
ULONG expand_c4_800(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_c4_stream<expand_c8_800>(d, s, n, cap); }

namespace {
// Spreads the eight bits of a plane byte into the low bit of eight nibbles,
// leftmost pixel (top bit) into the first nibble of the four result bytes.
struct Spread {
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
        const std::uint32_t word = kSpread.v[p[0]] | (kSpread.v[p[1]] << 1) | (kSpread.v[p[2]] << 2);
        std::memcpy(pDst + 4 * t, &word, 4); // little-endian: byte 0 first
    }
    CheckedOut out{pDst, 4 * fast, cbDst};
    const Periodic<3> at{pSrc, n};
    for (ULONG j = 3 * fast; j < n; j += 3) {
        const std::uint32_t word = kSpread.v[at(j)] | (kSpread.v[at(j + 1)] << 1) | (kSpread.v[at(j + 2)] << 2);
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
    return run_gray(pDst, pSrc, cbSrc, cbDst, kGray500, [](const BYTE *s, ULONG r, CheckedOut &out) {
        for (ULONG j = 0; j < r; ++j) out.put(s[j]);
    });
}

ULONG expand_m8_600(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_gray(pDst, pSrc, cbSrc, cbDst, kGray600, [](const BYTE *s, ULONG r, CheckedOut &out) {
        static constexpr BYTE rest[4][5] = {{}, {0}, {0, 0, 1}, {0, 0, 1, 1, 2}};
        static constexpr ULONG len[4] = {0, 1, 3, 5};
        for (ULONG j = 0; j < len[r]; ++j) out.put(s[rest[r][j]]);
    });
}

ULONG expand_m8_700(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    return run_gray(pDst, pSrc, cbSrc, cbDst, kGray700, [](const BYTE *s, ULONG r, CheckedOut &out) {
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
ULONG expand_m4(BYTE *, const BYTE *, ULONG, ULONG) { return 0; }

namespace {
template <LINEPROC Gray8>
ULONG expand_m4_wide(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    const ULONG n = std::min(cbSrc, SCN_MAX_LINE);
    const ULONG pixels = unpack_nibbles(pSrc, n, g_unpacked, 0);
    const ULONG widened = Gray8(g_widened, g_unpacked, pixels, kNoCut);
    return pack_nibbles(g_widened, widened, pDst, cbDst);
}
} // namespace

namespace {
inline BYTE twice_high(BYTE r) { return static_cast<BYTE>((r & 0xF0) | (r >> 4)); }
inline BYTE twice_low(BYTE r) { return static_cast<BYTE>((r << 4) | (r & 0x0F)); }

// The 16-gray widenings work on whole groups of four pixels, so a prefix of
// whole units (In raw bytes giving Out bytes, the pixel pattern whole in
// both) can be converted straight from the packed pixels; the rest of the
// line, groups and end alike, goes the general way and gives the same bytes
// it gives as part of the whole line.
// Vector path of the 16-gray widenings: each output byte is two 4-bit
// pixels of the input, high and low nibbles picked by four shuffles. A
// period is the fewest groups of four pixels whose output is whole 16-byte
// blocks, laid out from the widening's pattern.
struct NibblePlan {
    bool ok = false;
    ULONG in = 0;     // raw bytes a period
    ULONG blocks = 0; // 16-byte output blocks a period
    ULONG reach = 0;  // bytes read from a period's start, at most
    ULONG offset[8] = {};
    // Rows: high nibbles to the top, low nibbles to the top, high nibbles
    // to the bottom, low nibbles to the bottom.
    alignas(16) BYTE mask[4][8][16] = {};
};

template <ULONG Count>
NibblePlan make_nibble_plan(const Pattern<Count> &pat)
{
    NibblePlan plan;
    ULONG groups = 1;
    while ((groups * Count) % 32 != 0) ++groups;
    plan.in = 2 * groups;
    plan.blocks = groups * Count / 32;
    if (plan.blocks > 8) return plan;
    std::memset(plan.mask, 0x80, sizeof plan.mask);
    auto input = [&](ULONG o) { return 4 * (o / Count) + pat.pick[o % Count]; }; // output pixel -> input pixel
    for (ULONG b = 0; b < plan.blocks; ++b) {
        const ULONG first = input(32 * b) / 2;
        plan.offset[b] = first;
        for (ULONG q = 0; q < 16; ++q)
            for (ULONG half = 0; half < 2; ++half) {
                const ULONG t = input(32 * b + 2 * q + half), at = t / 2 - first;
                if (at >= 16) return plan;
                plan.mask[2 * half + (t % 2)][b][q] = static_cast<BYTE>(at);
            }
        plan.reach = std::max(plan.reach, first + 16);
    }
    plan.ok = true;
    return plan;
}

#ifdef ZEV_X86
[[gnu::target("ssse3")]] void nibbles_ssse3(const NibblePlan &plan, BYTE *d, const BYTE *s, ULONG periods)
{
    const __m128i low = _mm_set1_epi8(0x0F);
    for (ULONG p = 0; p < periods; ++p, s += plan.in)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) {
            auto mask = [&](int k) { return _mm_load_si128(reinterpret_cast<const __m128i *>(plan.mask[k][b])); };
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + plan.offset[b]));
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low), lo = _mm_and_si128(x, low);
            const __m128i top = _mm_or_si128(_mm_shuffle_epi8(hi, mask(0)), _mm_shuffle_epi8(lo, mask(1)));
            const __m128i bottom = _mm_or_si128(_mm_shuffle_epi8(hi, mask(2)), _mm_shuffle_epi8(lo, mask(3)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(_mm_slli_epi16(top, 4), bottom));
        }
}
#endif

// Whole periods of the first `bytes` raw bytes whose reads stay inside the
// line; returns the raw bytes done.
ULONG nibbles_vector_prefix(const NibblePlan &plan, BYTE *dst, const BYTE *src, ULONG n, ULONG bytes)
{
#ifdef ZEV_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (!ssse3 || !plan.ok || !g_fastPaths || n < plan.reach) return 0;
    const ULONG periods = std::min(bytes / plan.in, (n - plan.reach) / plan.in + 1);
    nibbles_ssse3(plan, dst, src, periods);
    return periods * plan.in;
#else
    (void)plan, (void)dst, (void)src, (void)n, (void)bytes;
    return 0;
#endif
}

template <LINEPROC Gray8, ULONG In, ULONG Out, class Unit>
SCALAR_LOOP ULONG expand_m4_units(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst, const NibblePlan &plan,
                                  Unit unit)
{
    const ULONG n = std::min(cbSrc, SCN_MAX_LINE);
    const ULONG units = g_fastPaths ? std::min(n / In, cbDst / Out) : 0;
    // Periods are whole units: In divides plan.in.
    const ULONG from = nibbles_vector_prefix(plan, pDst, pSrc, n, In * units) / In;
    for (ULONG u = from; u < units; ++u) unit(pDst + Out * u, pSrc + In * u);
    return Out * units +
           expand_m4_wide<Gray8>(pDst + Out * units, pSrc + In * units, n - In * units, cbDst - Out * units);
}
} // namespace

// Pixels a b c d e f g h become a a b c d e e f g h.
ULONG expand_m4_500(BYTE *pDst, const BYTE *pSrc, ULONG cbSrc, ULONG cbDst)
{
    static const NibblePlan plan = make_nibble_plan(kGray500);
    return expand_m4_units<expand_m8_500, 4, 5>(pDst, pSrc, cbSrc, cbDst, plan, [](BYTE *d, const BYTE *s) {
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
    static const NibblePlan plan = make_nibble_plan(kGray600);
    return expand_m4_units<expand_m8_600, 4, 6>(pDst, pSrc, cbSrc, cbDst, plan, [](BYTE *d, const BYTE *s) {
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
    static const NibblePlan plan = make_nibble_plan(kGray700);
    return expand_m4_units<expand_m8_700, 4, 7>(pDst, pSrc, cbSrc, cbDst, plan, [](BYTE *d, const BYTE *s) {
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

ULONG expand_m4_800(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return expand_m4_wide<expand_m8_800>(d, s, n, cap); }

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
        for (ULONG g = 0; g < groups; ++g, d += 3 * unit) std::memcpy(d, line + 4 * g * unit, 3 * unit);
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

inline unsigned gray_of(const BYTE *p) { return (2 * p[0] + 9 * p[1] + 5 * p[2]) >> 4; }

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
template <class Emit>
void for_selected(ULONG step, ULONG from, ULONG units, Emit emit)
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
    if (!g_fastPaths) return 0;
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
    if (!g_fastPaths) return 0;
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
    if (!g_fastPaths) return 0;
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

// Vector path of type-1 lines at 400 and 300 dpi: every output byte is a
// value x of a pixel (a colour sample, or a pixel's gray), (3x + y) >> 2 or
// (x + 3y) >> 2 with y the same value of the next pixel; the two weighted
// means are floor means of x (or y) and the floor mean of x and y, exactly.
// As for the stream routines, a period of kept units is laid out once into
// per-block load offsets and shuffle masks.
struct InterpPlan {
    bool ok = false;
    ULONG units = 0;  // kept units a period
    ULONG in = 0;     // bytes a period reads on
    ULONG next = 0;   // distance from a value to the next pixel's
    ULONG pixels = 0; // raw pixels a period
    ULONG blocks = 0; // 16-byte output blocks a period
    ULONG reach = 0;  // bytes read from a period's start, at most
    ULONG offset[27] = {};
    alignas(16) BYTE mask[3][27][16] = {};
};

// step 1 keeps every unit, 2 every second, 0 three of every four (all but
// the one at position `drop`); a unit is a pixel of three bytes (colour:
// raw bytes 0, 2, 1) or one gray value.
ULONG kept_unit(ULONG u, ULONG step, ULONG drop)
{
    return step == 0 ? (u / 3) * 4 + u % 3 + (u % 3 >= drop ? 1 : 0) : step * u;
}

InterpPlan make_interp_plan(ULONG step, bool colour, ULONG drop = 3)
{
    InterpPlan plan;
    const ULONG unit = colour ? 3 : 1;
    plan.next = unit;
    plan.units = step == 0 ? 144 : 48; // whole pixels and whole 16-byte blocks
    plan.pixels = step == 0 ? 64 : 16 * step;
    plan.in = unit * plan.pixels;
    plan.blocks = unit * plan.units / 16;
    static constexpr BYTE kOrder[3] = {0, 2, 1}; // output byte c takes raw byte kOrder[c]
    for (ULONG b = 0; b < plan.blocks; ++b) {
        ULONG sample[16], slot[16];
        for (ULONG q = 0; q < 16; ++q) {
            const ULONG o = 16 * b + q, u = o / unit;
            const ULONG j = kept_unit(u, step, drop);
            sample[q] = unit * (j / 3) + (colour ? kOrder[o % 3] : 0);
            slot[q] = j % 3;
        }
        const ULONG first = *std::min_element(sample, sample + 16);
        plan.offset[b] = first;
        for (ULONG q = 0; q < 16; ++q) {
            if (sample[q] - first >= 16) return plan;
            for (ULONG k = 0; k < 3; ++k) plan.mask[k][b][q] = k == slot[q] ? static_cast<BYTE>(sample[q] - first) : 0x80;
        }
        plan.reach = std::max(plan.reach, first + plan.next + 16);
    }
    plan.ok = true;
    return plan;
}

#ifdef ZEV_X86
[[gnu::target("ssse3")]] void interp_ssse3(const InterpPlan &plan, BYTE *d, const BYTE *s, ULONG periods)
{
    for (ULONG p = 0; p < periods; ++p, s += plan.in) {
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) {
            auto mask = [&](int k) { return _mm_load_si128(reinterpret_cast<const __m128i *>(plan.mask[k][b])); };
            const BYTE *q = s + plan.offset[b];
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + plan.next));
            const __m128i half = floor_mean(x, y);
            __m128i r = _mm_shuffle_epi8(x, mask(0));
            r = _mm_or_si128(r, _mm_shuffle_epi8(floor_mean(x, half), mask(1)));
            r = _mm_or_si128(r, _mm_shuffle_epi8(floor_mean(y, half), mask(2)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), r);
        }
    }
}

// Grays of 16 pixels (48 bytes) at a time: per pixel 2a + 9b + 5c from one
// multiply-add of the bytes a b c 0 and a horizontal add, then >> 4.
[[gnu::target("ssse3")]] ULONG grays_ssse3(const BYTE *src, ULONG m, BYTE *g)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spreadLast = _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i weights = _mm_setr_epi8(2, 9, 5, 0, 2, 9, 5, 0, 2, 9, 5, 0, 2, 9, 5, 0);
#define PART(p, order) \
    _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), order), weights)
    ULONG k = 0;
    for (; k + 16 <= m; k += 16, src += 48, g += 16) {
        // 2a + 9b and 5c per pixel, added pairwise.
        const __m128i lo = _mm_hadd_epi16(PART(src, spread), PART(src + 12, spread));
        const __m128i hi = _mm_hadd_epi16(PART(src + 24, spread), PART(src + 32, spreadLast));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(g),
                         _mm_packus_epi16(_mm_srli_epi16(lo, 4), _mm_srli_epi16(hi, 4)));
    }
#undef PART
    return k;
}
#endif

inline unsigned gray_of(const BYTE *p);

// The grays of a line's m pixels.
void grays(const BYTE *src, ULONG m, BYTE *g)
{
    ULONG k = 0;
#ifdef ZEV_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) k = grays_ssse3(src, m, g);
#endif
    for (; k < m; ++k) g[k] = static_cast<BYTE>(gray_of(src + 3 * k));
}

// Runs the vector path over whole periods of the first `whole` kept units
// of a line of m pixels (`values` their colour samples or grays); returns
// the units done.
ULONG interp_vector_prefix(BYTE *dst, const BYTE *values, ULONG m, ULONG whole, ULONG step, bool colour,
                           ULONG drop = 3)
{
#ifdef ZEV_X86
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    static const InterpPlan plans[2][3] = {
        {make_interp_plan(0, false), make_interp_plan(1, false), make_interp_plan(2, false)},
        {make_interp_plan(0, true), make_interp_plan(1, true), make_interp_plan(2, true)}};
    // Gray, three of four with each position dropped in turn.
    static const InterpPlan dropping[3] = {make_interp_plan(0, false, 0), make_interp_plan(0, false, 1),
                                           make_interp_plan(0, false, 2)};
    const InterpPlan &plan = step == 0 && !colour && drop < 3 ? dropping[drop] : plans[colour][step];
    const ULONG bytes = colour ? 3 * m : m;
    if (!ssse3 || !plan.ok || !g_fastPaths || m == 0 || bytes < plan.reach) return 0;
    // Every pixel of a period needs the next one; the reads stay in the line.
    const ULONG periods =
        std::min({whole / plan.units, (m - 1) / plan.pixels, (bytes - plan.reach) / plan.in + 1});
    interp_ssse3(plan, dst, values, periods);
    return periods * plan.units;
#else
    (void)dst, (void)values, (void)m, (void)whole, (void)step, (void)colour, (void)drop;
    return 0;
#endif
}

// The grays of a type-1 line's pixels, for the gray and black and white
// fast paths.
BYTE g_grays[SCN_MAX_LINE / 3 + 1];

// The first `units` kept units (see kept_unit) of the interpolated gray
// line of m pixels; the fast way.
void gray_units(BYTE *dst, const BYTE *src, ULONG m, ULONG units, ULONG step, ULONG drop = 3)
{
    grays(src, m, g_grays);
    const BYTE *g = g_grays;
    for (ULONG u = interp_vector_prefix(dst, g, m, units, step, false, drop); u < units; ++u) {
        const ULONG j = kept_unit(u, step, drop), k = j / 3;
        switch (j % 3) {
        case 0: dst[u] = g[k]; break;
        case 1: dst[u] = static_cast<BYTE>((3 * g[k] + g[k + 1]) >> 2); break;
        default: dst[u] = static_cast<BYTE>((g[k] + 3 * g[k + 1]) >> 2); break;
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
            interpolate_c8(src, g_scratch, n);
            return pick_units(dst, cap, g_scratch, N, 3, step);
        }
        // The rest unit by unit, as 200 and 100 dpi do.
    } else {
        // 200 and 100 dpi compute only the pixels they keep.
        if (step == 2) from = interp_vector_prefix(dst, src, m, whole, step, true);
        if (from == 0)
            from = step == 2 ? color_200_prefix(dst, src, m, whole) : color_100_prefix(dst, src, m, whole);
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
    if (step <= 2 && g_fastPaths) {
        const ULONG units = std::min(step == 0 ? (N / 4) * 3 : N / step, cap);
        gray_units(dst, src, m, units, step);
        return units;
    }
    if (step == 1 && cap >= N) return interpolate_m8(src, dst, n);
    if (step <= 1) {
        interpolate_m8(src, g_scratch, n);
        return pick_units(dst, cap, g_scratch, N, 1, step);
    }
    const ULONG units = std::min(step == 0 ? (N / 4) * 3 : N / step, cap);
    const ULONG done = step == 4 ? gray_100_prefix(dst, src, m, units) : 0;
    BYTE *d = dst + done;
    for_selected(step, done, units, [&](ULONG j) { *d++ = gray_at(src, j); });
    return units;
}

// Black and white: selected values become bits (1 from 128 up), eight to a
// byte, first bit into the top; only whole bytes are written.
struct BitPacker {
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
    return static_cast<unsigned>((((x >> 7) & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56);
}

template <class Select>
ULONG cg_bits(BYTE *dst, const BYTE *src, ULONG n, ULONG cap, Select select)
{
    const ULONG m = std::min(n, SCN_MAX_LINE) / 3;
    ULONG N = 0;
    if (!g_fastPaths) N = interpolate_m8(src, g_scratch, n);
    else if (m > 0) gray_units(g_scratch, src, m, N = 3 * m - 2, 1);
    BitPacker out{dst, 0, cap};
    select(N, g_scratch, out);
    return out.pos;
}

} // namespace

ULONG cg8400t_c8_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_color(d, s, n, cap, 1); }
ULONG cg8400t_c8_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_color(d, s, n, cap, 0); }
ULONG cg8400t_c8_200(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_color(d, s, n, cap, 2); }
ULONG cg8400t_c8_100(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_color(d, s, n, cap, 4); }
ULONG cg8400t_m8_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_gray(d, s, n, cap, 1); }
ULONG cg8400t_m8_300(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_gray(d, s, n, cap, 0); }
ULONG cg8400t_m8_200(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_gray(d, s, n, cap, 2); }
ULONG cg8400t_m8_100(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_gray(d, s, n, cap, 4); }

ULONG cg8400t_m1_400(BYTE *d, const BYTE *s, ULONG n, ULONG cap)
{
    return cg_bits(d, s, n, cap, [](ULONG N, const BYTE *v, BitPacker &out) {
        const ULONG bytes = std::min(N / 8, out.cap);
        if (g_fastPaths) {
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
    if (g_fastPaths && m > 0) {
        // The kept values in a row, then eight at a time into bytes.
        const ULONG N = 3 * m - 2, skip = N % 4;
        const ULONG kept = N - (N > skip ? (N - 1 - skip) / 4 + 1 : 0);
        gray_units(g_scratch, s, m, kept, 0, skip);
        const ULONG bytes = std::min(kept / 8, cap);
        for (ULONG b = 0; b < bytes; ++b) d[b] = static_cast<BYTE>(top_bits8(g_scratch + 8 * b));
        return bytes;
    }
    return cg_bits(d, s, n, cap, [](ULONG N, const BYTE *v, BitPacker &out) {
        const ULONG skip = N % 4;
        for (ULONG j = 0; j < N; ++j)
            if ((j & 3) != skip) out.take(v[j]);
    });
}

// 200 dpi black and white keeps the interpolated values 1, 3, 5, ...: per
// raw pixels k, k + 1 (k even) the points a quarter of the way from k to
// k + 1, k + 1 itself and three quarters of the way to k + 2. Whole runs of
// 24 values (three bytes) while k + 2 lies inside the line; returns the
// values done.
SCALAR_LOOP ULONG bits_200_prefix(BYTE *dst, const BYTE *src, ULONG m, ULONG used, ULONG cap)
{
    if (!g_fastPaths) return 0;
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
    if (!g_fastPaths) return 0;
    ULONG b = 0;
    for (; 24 * (b + 1) <= used && 3 * (b + 1) <= cap && 32 * b + 32 < m; ++b) {
        const BYTE *p = src + 96 * b;
        std::uint32_t acc = 0;
        for (int q = 0; q < 8; ++q, p += 12) {
            const unsigned y = gray_of(p + 3), z = gray_of(p + 6), w = gray_of(p + 9), v = gray_of(p + 12);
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

ULONG cg8400t_m1_200(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_sparse_bits<2, 1>(d, s, n, cap); }
ULONG cg8400t_m1_100(BYTE *d, const BYTE *s, ULONG n, ULONG cap) { return cg_sparse_bits<4, 3>(d, s, n, cap); }

// ===========================================================================
// Colour halftone data of a whole image, and the dispatch.

const RGBCOLOR paletteCol1bit[16] = {
    {0, 0, 0},     {0, 0, 255},   {0, 255, 0},   {0, 255, 255}, {255, 0, 0}, {255, 0, 255},
    {255, 255, 0}, {255, 255, 255}, {0, 0, 0},   {0, 0, 0},     {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},     {0, 0, 0},     {0, 0, 0},     {0, 0, 0},
};

void ConvertDitherColorData(BYTE *pData, ULONG S)
{
    const BYTE *src = pData + (3ull * S) / 4;
    BYTE *res = pData + S;
    BYTE mask = 0, red = 0, green = 0, blue = 0;
    auto index = [&](BYTE m) {
        return static_cast<BYTE>(((red & m) ? 1 : 0) | ((green & m) ? 2 : 0) | ((blue & m) ? 4 : 0));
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

LINEPROC ScnLineProc(BYTE bScannerTypeMustek, USHORT usScanMode, USHORT usHRes)
{
    if (bScannerTypeMustek == 1) {
        const int column = usHRes == 100 ? 0 : usHRes == 200 ? 1 : usHRes == 300 ? 2 : usHRes == 400 ? 3 : -1;
        if (column < 0) return nullptr;
        static constexpr LINEPROC mono[4] = {cg8400t_m1_100, cg8400t_m1_200, cg8400t_m1_300, cg8400t_m1_400};
        static constexpr LINEPROC gray[4] = {cg8400t_m8_100, cg8400t_m8_200, cg8400t_m8_300, cg8400t_m8_400};
        static constexpr LINEPROC color[4] = {cg8400t_c8_100, cg8400t_c8_200, cg8400t_c8_300, cg8400t_c8_400};
        switch (usScanMode) {
        case 0x0001: return mono[column];
        case 0x0040: return gray[column];
        case 0x0400: return color[column];
        default: return nullptr;
        }
    }
    switch (usScanMode) {
    case 0x0001:
    case 0x0008: return copy_line;
    case 0x0010:
        switch (usHRes) {
        case 100:
        case 200:
        case 300:
        case 400: return copy_line;
        case 500: return expand_m4_500;
        case 600: return expand_m4_600;
        case 700: return expand_m4_700;
        case 800: return expand_m4_800;
        default: return nullptr;
        }
    case 0x0020: return expand_m6;
    case 0x0040:
        switch (usHRes) {
        case 100:
        case 200:
        case 300:
        case 400: return copy_line;
        case 500: return expand_m8_500;
        case 600: return expand_m8_600;
        case 700: return expand_m8_700;
        case 800: return expand_m8_800;
        default: return nullptr;
        }
    case 0x0002:
    case 0x0004: return expand_c1;
    case 0x0100:
        switch (usHRes) {
        case 50:
        case 100:
        case 150:
        case 200: return expand_c4;
        case 300: return expand_c4_300;
        case 400: return expand_c4_400;
        case 500: return expand_c4_500;
        case 600: return expand_c4_600;
        case 700: return expand_c4_700;
        case 800: return expand_c4_800;
        default: return nullptr;
        }
    case 0x0200: return expand_c6;
    case 0x0400:
        switch (usHRes) {
        case 100:
        case 200: return expand_c8;
        case 300: return expand_c8_300;
        case 400: return expand_c8_400;
        case 500: return expand_c8_500;
        case 600: return expand_c8_600;
        case 700: return expand_c8_700;
        case 800: return expand_c8_800;
        default: return nullptr;
        }
    default: return nullptr;
    }
}
