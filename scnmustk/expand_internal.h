// expand_internal.h -- what the scan-line routines (expand.cpp,
// expand_type1.cpp) and their vector plans (expand_simd.cpp) share: the
// fast-path switch, the groups of the interleaved-stream routines, the gray
// widening patterns, the per-thread working lines and the vector prefixes.
//
// The vector plans are laid out by running the scalar groups below with
// symbolic samples, so both sides must see the same group code; that is why
// the groups live in a header and not beside the plain routines.
#pragma once

#include "expand.h"

#include <atomic>
#include <cstddef>
#include <utility>

// GCC's loop vectorizer turns the byte shuffles of the stream routines into
// vector spills that run at a third of the plain code's speed.
#if defined(__GNUC__) && !defined(__clang__)
#define SCALAR_LOOP [[gnu::optimize("no-tree-vectorize")]]
#else
#define SCALAR_LOOP
#endif

namespace scnline {

// ---------------------------------------------------------------------------
// The fast-path switch (scn_line_fast_paths). Atomic so that a test may flip
// it while no line is converted without a data race on the flag itself; a
// routine that sees it change half-way still computes the same bytes, since
// both paths do.

extern std::atomic<bool> g_fastPaths;
inline bool fast_paths()
{
    return g_fastPaths.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Per-thread working lines. Each routine takes the kinds it needs for the
// length of one call; no routine holds a kind while calling another routine
// that takes the same kind. They grow to the longest line the thread has
// converted and stay, so a scan allocates once.

enum class Scratch
{
    Line,     // an interpolated or selected line (type 1)
    Unpacked, // 4-bit samples one a byte
    Widened,  // a widened 16-gray line before packing
    Grays,    // the grays of a type-1 line's pixels
    Count
};

BYTE *scratch(Scratch kind, std::size_t bytes);

// ---------------------------------------------------------------------------
// Sample access and writers.

// Direct access: the caller has made sure the index lies inside the line.
struct Direct
{
    const BYTE *s;
    BYTE operator()(ULONG j) const { return s[j]; }
};

// Checked access to the interleaved red, green, blue, green stream: green
// samples sit at every odd index, red and blue at every fourth.
struct Stream
{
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

struct DirectOut
{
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

struct CheckedOut
{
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

inline BYTE mean(BYTE a, BYTE b)
{
    return static_cast<BYTE>((a + b) >> 1);
}

// ---------------------------------------------------------------------------
// Interleaved stream: pixel P(p) and in-between pixel A(p) at 400 dpi
// position p. `red` < 0 takes the rule's own red; otherwise that sample
// index (the end-of-line substitutions) without a mean.

// V is BYTE for real samples and the vector plans' symbolic sample when a
// routine's groups are traced to build the vector shuffles.
template <class V> struct Rgb
{
    V r, g, b;
};

template <class At> using SampleOf = decltype(std::declval<const At &>()(ULONG{}));

// Positions are addressed by their first byte i = 2p; groups start at even
// positions, so each position's parity is known where it is used.
template <int Odd, class At> [[gnu::always_inline]] inline Rgb<SampleOf<At>> P(const At &s, ULONG i)
{
    if constexpr (Odd)
        return {s(i + 2), s(i + 1), s(i)};
    else
        return {s(i), s(i + 1), s(i + 2)};
}

template <int Odd, class At> [[gnu::always_inline]] inline Rgb<SampleOf<At>> A(const At &s, ULONG i)
{
    if constexpr (Odd)
        return {s(i + 2), mean(s(i + 1), s(i + 3)), mean(s(i), s(i + 4))};
    else
        return {mean(s(i), s(i + 4)), mean(s(i + 1), s(i + 3)), s(i + 2)};
}

template <class Out, class V> [[gnu::always_inline]] inline void emit(Out &out, Rgb<V> c)
{
    out.pixel(c.b, c.g, c.r);
}

template <class At> inline Rgb<SampleOf<At>> with_red(Rgb<SampleOf<At>> c, const At &s, ULONG j)
{
    c.r = s(j);
    return c;
}

// One group of each stream routine; i is the group's first byte, q = i / 2
// its first position, `last` marks the line's last whole group.
struct C8_300
{
    static constexpr ULONG G = 8, Pixels = 3, Lookahead = 0;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, P<1>(s, i + 2));
        emit(out, P<0>(s, i + 4));
    }
    template <class At, class Out>
    [[gnu::always_inline]] static void rest(const At &s, ULONG i, ULONG r, Out &out)
    {
        emit(out, P<0>(s, i));
        if (r >= 4) emit(out, with_red(P<1>(s, i + 2), s, i));
        if (r >= 5) emit(out, P<0>(s, i + 4));
    }
};

struct C8_400
{
    static constexpr ULONG G = 4, Pixels = 2, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, last ? with_red(P<1>(s, i + 2), s, i) : P<1>(s, i + 2));
    }
    template <class At, class Out>
    [[gnu::always_inline]] static void rest(const At &s, ULONG i, ULONG, Out &out)
    {
        emit(out, P<0>(s, i));
    }
};

struct C8_500
{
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
    [[gnu::always_inline]] static void rest(const At &s, ULONG i, ULONG r, Out &out)
    {
        emit(out, P<0>(s, i));
        if (r >= 4) {
            emit(out, A<0>(s, i));
            emit(out, P<1>(s, i + 2));
        }
        if (r >= 5) emit(out, P<0>(s, i + 4));
    }
};

struct C8_600
{
    static constexpr ULONG G = 4, Pixels = 3, Lookahead = 1;
    template <class At, class Out>
    [[gnu::always_inline]] static void group(const At &s, ULONG i, bool last, Out &out)
    {
        emit(out, P<0>(s, i));
        emit(out, last ? with_red(A<0>(s, i), s, i) : A<0>(s, i));
        emit(out, last ? with_red(P<1>(s, i + 2), s, i) : P<1>(s, i + 2));
    }
    template <class At, class Out>
    [[gnu::always_inline]] static void rest(const At &s, ULONG i, ULONG, Out &out)
    {
        emit(out, P<0>(s, i));
    }
};

struct C8_700
{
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
    [[gnu::always_inline]] static void rest(const At &s, ULONG i, ULONG r, Out &out)
    {
        emit(out, P<0>(s, i));
        if (r >= 4) {
            emit(out, with_red(A<0>(s, i), s, i));
            emit(out, with_red(P<1>(s, i + 2), s, i));
        }
        if (r >= 5) emit(out, P<0>(s, i + 4));
    }
};

struct C8_800
{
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
    [[gnu::always_inline]] static void rest(const At &s, ULONG i, ULONG, Out &out)
    {
        emit(out, P<0>(s, i));
    }
};

// ---------------------------------------------------------------------------
// Gray patterns: per four input bytes, which of w x y z (0..3) are written.

template <ULONG Count> struct Pattern
{
    BYTE pick[Count];
};

// Per group of four pixels the pixels written, for 500, 600 and 700 dpi.
inline constexpr Pattern<5> kGray500{{0, 0, 1, 2, 3}};
inline constexpr Pattern<6> kGray600{{0, 0, 1, 1, 2, 3}};
inline constexpr Pattern<7> kGray700{{0, 0, 1, 1, 2, 2, 3}};

// The gray of a type-1 raw pixel (three bytes).
inline unsigned gray_of(const BYTE *p)
{
    return (2 * p[0] + 9 * p[1] + 5 * p[2]) >> 4;
}

// Type 1 keeps, of the interpolated line, every unit (step 1), every second
// (step 2) or three of every four (step 0: all but the one at position
// `drop`); kept unit u is interpolated unit kept_unit(u). A unit is a pixel
// of three bytes (colour: raw bytes 0, 2, 1) or one gray value.
inline ULONG kept_unit(ULONG u, ULONG step, ULONG drop)
{
    return step == 0 ? (u / 3) * 4 + u % 3 + (u % 3 >= drop ? 1 : 0) : step * u;
}

// ---------------------------------------------------------------------------
// Vector prefixes (expand_simd.cpp). Each converts the longest prefix of a
// line it can do with whole vector periods whose reads stay inside the line
// and returns how much it did, in the unit its caller counts in; 0 when the
// fast paths are off or the machine has no suitable vector unit. The bytes
// it writes are exactly those the scalar code writes for that prefix.

// Stream routine R (C8_300 ... C8_800): of the first `groups` groups.
template <class R> ULONG stream_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG groups);

// expand_c4: of the first `triplets` triplets.
ULONG c4_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG triplets);

// The 16-gray widening with pattern kGray<Count>00: raw bytes done of the
// first `bytes`.
template <ULONG Count>
ULONG nibbles_vector_prefix(BYTE *dst, const BYTE *src, ULONG n, ULONG bytes);

// Type 1 at 400, 300 and 200 dpi (step 1, 0, 2): kept units done of the
// first `whole` of a line of m pixels, `values` their colour samples
// (colour) or grays; `drop` picks which of four units step 0 leaves out.
ULONG interp_vector_prefix(BYTE *dst, const BYTE *values, ULONG m, ULONG whole, ULONG step,
                           bool colour, ULONG drop = 3);

// The grays of a type-1 line's m pixels into g.
void grays(const BYTE *src, ULONG m, BYTE *g);

} // namespace scnline
