// expand_simd.cpp -- the vector paths of the scan-line routines.
//
// Bit-exact with the plain code: every plan here is laid out at start-up
// from the scalar routines' own patterns (the stream groups are traced with
// symbolic samples, the 16-gray widenings and type-1 selections are read off
// their pattern tables), so a vector block computes exactly the bytes the
// scalar code computes for it. Each prefix only takes whole periods whose
// reads stay inside the line; the callers do the rest of the line the plain
// way. scn_line_fast_paths(false) turns every prefix off, and the tests and
// the fuzzer compare the two to the byte.
//
// The kernels are built for SSSE3 or AVX2 and picked at run time; on other
// machines every prefix does nothing. The plans are made at load time and
// only read afterwards, so any number of threads may convert lines at once.

#include "expand_internal.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZEV_X86 1
#endif

namespace scnline {

namespace {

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

struct Sym
{
    std::uint32_t kind; // 0 raw sample, 1 mean 2 apart, 2 mean 4 apart, 3 other
    ULONG j;            // the (first) sample's index
};

inline Sym mean(Sym a, Sym b)
{
    const ULONG lo = std::min(a.j, b.j), hi = std::max(a.j, b.j);
    if (a.kind != 0 || b.kind != 0) return {3, lo};
    return {hi - lo == 2 ? 1u : hi - lo == 4 ? 2u : 3u, lo};
}

struct SymAt
{
    Sym operator()(ULONG j) const { return {0, j}; }
};

struct SymOut
{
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
enum : unsigned
{
    kRaw0 = 0,
    kRaw4 = 1,
    kMean2 = 2,
    kMean4 = 3
};

// Blocks of two periods of the longest pattern (700 dpi: 21 a period).
constexpr ULONG kMaxBlocks = 48;

struct StreamPlan;
using StreamKernel = void (*)(const StreamPlan &, BYTE *, const BYTE *, ULONG);

struct StreamPlan
{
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
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

template <unsigned Sources>
[[gnu::target("ssse3"), gnu::always_inline]] inline void
stream_block(const StreamPlan &plan, ULONG b, BYTE *d, const BYTE *q)
{
    auto mask = [&](unsigned source) {
        return _mm_load_si128(reinterpret_cast<const __m128i *>(plan.mask[source][b]));
    };
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    __m128i r = _mm_shuffle_epi8(x0, mask(kRaw0));
    __m128i x4 = x0;
    if constexpr ((Sources & (1u << kRaw4 | 1u << kMean4)) != 0)
        x4 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 4));
    if constexpr ((Sources & 1u << kRaw4) != 0)
        r = _mm_or_si128(r, _mm_shuffle_epi8(x4, mask(kRaw4)));
    if constexpr ((Sources & 1u << kMean2) != 0) {
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 2));
        r = _mm_or_si128(r, _mm_shuffle_epi8(floor_mean(x0, x2), mask(kMean2)));
    }
    if constexpr ((Sources & 1u << kMean4) != 0)
        r = _mm_or_si128(r, _mm_shuffle_epi8(floor_mean(x0, x4), mask(kMean4)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), r);
}

template <unsigned Sources>
[[gnu::target("ssse3")]] void stream_ssse3(const StreamPlan &plan, BYTE *d, const BYTE *s,
                                           ULONG periods)
{
    for (ULONG p = 0; p < periods; ++p, s += plan.in)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16)
            stream_block<Sources>(plan, b, d, s + plan.offset[b]);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i load_lanes(const BYTE *lo,
                                                                      const BYTE *hi)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(hi)), 1);
}

// Two blocks at a time, one in each 128-bit lane (the byte shuffle works
// within lanes), so each lane loads from its own block's offset.
template <unsigned Sources>
[[gnu::target("avx2")]] void stream_avx2(const StreamPlan &plan, BYTE *d, const BYTE *s,
                                         ULONG periods)
{
    const ULONG blocks = 2 * plan.blocks;
    for (ULONG p = 0; p + 1 < periods; p += 2, s += 2 * plan.in) {
        for (ULONG t = 0; t < blocks; t += 2, d += 32) {
#define MASK(source) _mm256_load_si256(reinterpret_cast<const __m256i *>(plan.mask[source][t]))
            const BYTE *lo = s + plan.offset[t], *hi = s + plan.offset[t + 1];
            const __m256i x0 = load_lanes(lo, hi);
            __m256i r = _mm256_shuffle_epi8(x0, MASK(kRaw0));
            __m256i x4 = x0;
            if constexpr ((Sources & (1u << kRaw4 | 1u << kMean4)) != 0)
                x4 = load_lanes(lo + 4, hi + 4);
            if constexpr ((Sources & 1u << kRaw4) != 0)
                r = _mm256_or_si256(r, _mm256_shuffle_epi8(x4, MASK(kRaw4)));
            if constexpr ((Sources & 1u << kMean2) != 0)
                r = _mm256_or_si256(
                    r,
                    _mm256_shuffle_epi8(floor_mean(x0, load_lanes(lo + 2, hi + 2)), MASK(kMean2)));
            if constexpr ((Sources & 1u << kMean4) != 0)
                r = _mm256_or_si256(r, _mm256_shuffle_epi8(floor_mean(x0, x4), MASK(kMean4)));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), r);
#undef MASK
        }
    }
    if (periods % 2 != 0)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16)
            stream_block<Sources>(plan, b, d, s + plan.offset[b]);
}

[[gnu::target("ssse3")]] void c4_ssse3(BYTE *d, const BYTE *s, ULONG periods,
                                       const ULONG (&offset)[3], const BYTE (&high)[3][16],
                                       const BYTE (&low)[3][16])
{
    const __m128i top = _mm_set1_epi8(static_cast<char>(0xF0));
    for (ULONG p = 0; p < periods; ++p, s += 24) {
        for (ULONG b = 0; b < 3; ++b, d += 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + offset[b]));
            const __m128i hi = _mm_and_si128(x, top), lo = _mm_and_si128(_mm_slli_epi16(x, 4), top);
            const __m128i r = _mm_or_si128(
                _mm_shuffle_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i *>(high[b]))),
                _mm_shuffle_epi8(lo, _mm_load_si128(reinterpret_cast<const __m128i *>(low[b]))));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), r);
        }
    }
}

[[gnu::target("ssse3")]] void paired_ssse3(const StreamPlan &plan, BYTE *d, const BYTE *s,
                                           ULONG periods)
{
    for (ULONG p = 0; p < periods; ++p, s += plan.in)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) {
            const __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + plan.offset[b]));
            const __m128i a = _mm_shuffle_epi8(
                x, _mm_load_si128(reinterpret_cast<const __m128i *>(plan.pair[0][b])));
            const __m128i c = _mm_shuffle_epi8(
                x, _mm_load_si128(reinterpret_cast<const __m128i *>(plan.pair[1][b])));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d), floor_mean(a, c));
        }
}

[[gnu::target("avx2")]] void paired_avx2(const StreamPlan &plan, BYTE *d, const BYTE *s,
                                         ULONG periods)
{
    const ULONG blocks = 2 * plan.blocks;
    for (ULONG p = 0; p + 1 < periods; p += 2, s += 2 * plan.in)
        for (ULONG t = 0; t < blocks; t += 2, d += 32) {
            const __m256i x = load_lanes(s + plan.offset[t], s + plan.offset[t + 1]);
            const __m256i a = _mm256_shuffle_epi8(
                x, _mm256_load_si256(reinterpret_cast<const __m256i *>(plan.pair[0][t])));
            const __m256i c = _mm256_shuffle_epi8(
                x, _mm256_load_si256(reinterpret_cast<const __m256i *>(plan.pair[1][t])));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(d), floor_mean(a, c));
        }
    if (periods % 2 != 0) paired_ssse3(plan, d, s, 1);
}

StreamKernel paired_kernel()
{
    __builtin_cpu_init(); // plans are made at load time, maybe before the run-time's own start-up
    if (__builtin_cpu_supports("avx2")) return paired_avx2;
    if (__builtin_cpu_supports("ssse3")) return paired_ssse3;
    return nullptr;
}

template <unsigned... S>
constexpr std::array<StreamKernel, sizeof...(S)>
ssse3_kernels(std::integer_sequence<unsigned, S...>)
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
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return avx2[sources];
    if (__builtin_cpu_supports("ssse3")) return ssse3[sources];
    return nullptr;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#else
StreamKernel stream_kernel(unsigned)
{
    return nullptr;
}
StreamKernel paired_kernel()
{
    return nullptr;
}
#endif

// Traces a period of groups (the fewest whose output is whole 16-byte
// blocks) and turns it into the blocks' offsets and masks. A routine with a
// block that needs something the sources cannot give gets no vector path.
// Plans are made once, at load time, off the lines' path.
template <class R> [[gnu::noinline, gnu::cold]] StreamPlan make_plan()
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
            case 1:
                source = kMean2;
                break;
            case 2:
                source = kMean4;
                break;
            default:
                return plan;
            }
            if (at >= 16) return plan;
            plan.mask[source][b][q] = plan.mask[source][b + plan.blocks][q] = static_cast<BYTE>(at);
            plan.sources |= 1u << source;
        }
        plan.reach = std::max(plan.reach, first + 20); // loads at first, + 2 and + 4
        for (int q = 0; q < 16; ++q) {
            const ULONG at = e[q].j - first, partner = at + (e[q].kind == 1   ? 2
                                                             : e[q].kind == 2 ? 4
                                                                              : 0);
            plan.pair[0][b][q] = plan.pair[0][b + plan.blocks][q] = static_cast<BYTE>(at);
            plan.pair[1][b][q] = plan.pair[1][b + plan.blocks][q] = static_cast<BYTE>(partner);
            paired = paired && partner < 16;
        }
    }
    plan.paired = paired;
    plan.kernel = paired ? paired_kernel() : stream_kernel(plan.sources);
    return plan;
}

// Vector path of expand_c4: each output byte is the high nibble of an input
// byte or its low nibble moved up. Eight triplets (24 bytes in, three
// 16-byte blocks out) a period.
struct C4Plan
{
    ULONG offset[3] = {};
    ULONG reach = 0;
    alignas(16) BYTE high[3][16] = {}, low[3][16] = {};
    [[gnu::noinline, gnu::cold]] C4Plan()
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

// The 16-gray widenings work on whole groups of four pixels, so a prefix of
// whole units (In raw bytes giving Out bytes, the pixel pattern whole in
// both) can be converted straight from the packed pixels.
struct NibblePlan
{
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
[[gnu::noinline, gnu::cold]] NibblePlan make_nibble_plan(const Pattern<Count> &pat)
{
    NibblePlan plan;
    ULONG groups = 1;
    while ((groups * Count) % 32 != 0) ++groups;
    plan.in = 2 * groups;
    plan.blocks = groups * Count / 32;
    if (plan.blocks > 8) return plan;
    std::memset(plan.mask, 0x80, sizeof plan.mask);
    auto input = [&](ULONG o) {
        return 4 * (o / Count) + pat.pick[o % Count];
    }; // output pixel -> input pixel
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
[[gnu::target("ssse3")]] void nibbles_ssse3(const NibblePlan &plan, BYTE *d, const BYTE *s,
                                            ULONG periods)
{
    const __m128i low = _mm_set1_epi8(0x0F);
    for (ULONG p = 0; p < periods; ++p, s += plan.in)
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) {
            auto mask = [&](int k) {
                return _mm_load_si128(reinterpret_cast<const __m128i *>(plan.mask[k][b]));
            };
            const __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + plan.offset[b]));
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), low), lo = _mm_and_si128(x, low);
            const __m128i top =
                _mm_or_si128(_mm_shuffle_epi8(hi, mask(0)), _mm_shuffle_epi8(lo, mask(1)));
            const __m128i bottom =
                _mm_or_si128(_mm_shuffle_epi8(hi, mask(2)), _mm_shuffle_epi8(lo, mask(3)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(d),
                             _mm_or_si128(_mm_slli_epi16(top, 4), bottom));
        }
}
#endif

// Vector path of type-1 lines at 400 and 300 dpi: every output byte is a
// value x of a pixel (a colour sample, or a pixel's gray), (3x + y) >> 2 or
// (x + 3y) >> 2 with y the same value of the next pixel; the two weighted
// means are floor means of x (or y) and the floor mean of x and y, exactly.
// As for the stream routines, a period of kept units is laid out once into
// per-block load offsets and shuffle masks.
struct InterpPlan
{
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

[[gnu::noinline, gnu::cold]] InterpPlan make_interp_plan(ULONG step, bool colour, ULONG drop = 3)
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
            for (ULONG k = 0; k < 3; ++k)
                plan.mask[k][b][q] = k == slot[q] ? static_cast<BYTE>(sample[q] - first) : 0x80;
        }
        plan.reach = std::max(plan.reach, first + plan.next + 16);
    }
    plan.ok = true;
    return plan;
}

#ifdef ZEV_X86
[[gnu::target("ssse3")]] void interp_ssse3(const InterpPlan &plan, BYTE *d, const BYTE *s,
                                           ULONG periods)
{
    for (ULONG p = 0; p < periods; ++p, s += plan.in) {
        for (ULONG b = 0; b < plan.blocks; ++b, d += 16) {
            auto mask = [&](int k) {
                return _mm_load_si128(reinterpret_cast<const __m128i *>(plan.mask[k][b]));
            };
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
    const __m128i spreadLast =
        _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i weights = _mm_setr_epi8(2, 9, 5, 0, 2, 9, 5, 0, 2, 9, 5, 0, 2, 9, 5, 0);
#define PART(p, order)                                                                             \
    _mm_maddubs_epi16(                                                                             \
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), order), weights)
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

// ---------------------------------------------------------------------------
// The plans. They are made at load time, before any line can be converted,
// and only read afterwards: the prefixes need no guard on the lines' path,
// and any number of threads may use them at once.

template <class R> const StreamPlan kStreamPlan = make_plan<R>();

#ifdef ZEV_X86
const bool kHasSsse3 = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
const C4Plan kC4Plan;
const NibblePlan kNibblePlans[3] = {make_nibble_plan(kGray500), make_nibble_plan(kGray600),
                                    make_nibble_plan(kGray700)};
const InterpPlan kInterpPlans[2][3] = {
    {make_interp_plan(0, false), make_interp_plan(1, false), make_interp_plan(2, false)},
    {make_interp_plan(0, true), make_interp_plan(1, true), make_interp_plan(2, true)}};
// Gray, three of four with each position dropped in turn.
const InterpPlan kDroppingPlans[3] = {make_interp_plan(0, false, 0), make_interp_plan(0, false, 1),
                                      make_interp_plan(0, false, 2)};
#endif

} // namespace

template <class R> ULONG stream_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG groups)
{
    const StreamPlan &plan = kStreamPlan<R>;
    if (!plan.kernel || !fast_paths() || n < plan.reach) return 0;
    const ULONG periods = std::min(groups / plan.groups, (n - plan.reach) / plan.in + 1);
    plan.kernel(plan, dst, src, periods);
    return periods * plan.groups;
}

template ULONG stream_vector_prefix<C8_300>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG stream_vector_prefix<C8_400>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG stream_vector_prefix<C8_500>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG stream_vector_prefix<C8_600>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG stream_vector_prefix<C8_700>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG stream_vector_prefix<C8_800>(BYTE *, const BYTE *, ULONG, ULONG);

ULONG c4_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG triplets)
{
#ifdef ZEV_X86
    const C4Plan &plan = kC4Plan;
    if (!kHasSsse3 || !fast_paths() || n < plan.reach) return 0;
    const ULONG periods = std::min(triplets / 8, (n - plan.reach) / 24 + 1);
    c4_ssse3(dst, src, periods, plan.offset, plan.high, plan.low);
    return 8 * periods;
#else
    (void)dst, (void)src, (void)n, (void)triplets;
    return 0;
#endif
}

template <ULONG Count> ULONG nibbles_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG bytes)
{
#ifdef ZEV_X86
    const NibblePlan &plan = kNibblePlans[Count - 5];
    if (!kHasSsse3 || !plan.ok || !fast_paths() || n < plan.reach) return 0;
    const ULONG periods = std::min(bytes / plan.in, (n - plan.reach) / plan.in + 1);
    nibbles_ssse3(plan, dst, src, periods);
    return periods * plan.in;
#else
    (void)dst, (void)src, (void)n, (void)bytes;
    return 0;
#endif
}

template ULONG nibbles_vector_prefix<5>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG nibbles_vector_prefix<6>(BYTE *, const BYTE *, ULONG, ULONG);
template ULONG nibbles_vector_prefix<7>(BYTE *, const BYTE *, ULONG, ULONG);

void grays(const BYTE *src, ULONG m, BYTE *g)
{
    ULONG k = 0;
#ifdef ZEV_X86
    if (kHasSsse3) k = grays_ssse3(src, m, g);
#endif
    for (; k < m; ++k) g[k] = static_cast<BYTE>(gray_of(src + 3 * k));
}

ULONG interp_vector_prefix(BYTE *dst, const BYTE *values, ULONG m, ULONG whole, ULONG step,
                           bool colour, ULONG drop)
{
#ifdef ZEV_X86
    const InterpPlan &plan =
        step == 0 && !colour && drop < 3 ? kDroppingPlans[drop] : kInterpPlans[colour][step];
    const ULONG bytes = colour ? 3 * m : m;
    if (!kHasSsse3 || !plan.ok || !fast_paths() || m == 0 || bytes < plan.reach) return 0;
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

} // namespace scnline
