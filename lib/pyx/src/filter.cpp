// filter.cpp -- the median filter with a threshold and the adaptive sigma
// filter, both on the window ring of window.h; hue and saturation, brightness
// and contrast.
//
// Median: for every byte the n x n window values are ranked and the one at
// index n*n / 2 is the median; the byte takes it when it differs from it by at
// least the threshold. Windows of up to 7 x 7 run through selection networks
// on vectors of bytes (below); larger windows keep a sliding histogram per
// channel along the row. Both give the
// value a full ascending sort gives, which is all the result depends on.
//
// Sigma: the neighbours closest in value to the centre are averaged, as many
// as the local standard deviation asks for; ties in distance keep window
// order (a stable order), which the sort key below encodes.

#include "draw.h"
#include "simd.h"
#include "window.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace pyx;

namespace {

// ---------------------------------------------------------------------------
// Selection networks, built at compile time.
//
// Each column of the window (n values from the n ring rows) is sorted once
// per row position and shared by the n windows that contain it. The n sorted
// columns of a window are then merged by the merge stages of Batcher's
// odd-even merge sort (columns padded to a power of two with +infinity, and
// the number of columns likewise), pruned to the comparators the median
// depends on. Comparators that meet an infinite wire are resolved while the
// network is built (no-op, or a renaming of slots), so only real compares
// are left. The networks run on 32 bytes at a time in vector registers.

enum class OpKind : std::uint8_t
{
    Both,
    MinOnly,
    MaxOnly
};
struct Op
{
    std::uint8_t a, b; // after the op: a holds the smaller value, b the larger
    OpKind kind;
};
template <std::size_t Max> struct Network
{
    std::array<Op, Max> ops{};
    std::size_t count = 0;
    std::uint8_t out = 0; // slot holding the wanted rank
};

constexpr std::size_t pow2_at_least(std::size_t n)
{
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Batcher's network over `wires` wires whose runs of length `run` are
// already sorted; wire w starts in slot slot[w] (inf when slot[w] < 0).
// With want >= 0 only the comparators that rank `want` depends on are kept.
template <std::size_t Max, std::size_t Wires>
constexpr Network<Max> batcher(std::array<int, Wires> slot, std::size_t run, std::size_t real,
                               int want)
{
    Network<Max> net;
    std::array<Op, 1024> all{};
    std::size_t n = 0;
    for (std::size_t p = run; p < Wires; p <<= 1)
        for (std::size_t k = p; k >= 1; k >>= 1) {
            for (std::size_t j = k % p; j + k < Wires; j += 2 * k)
                for (std::size_t i = 0; i < std::min(k, Wires - j - k); ++i) {
                    const std::size_t lo = i + j, hi = i + j + k;
                    if ((lo / (2 * p)) != (hi / (2 * p))) continue;
                    if (slot[hi] < 0) continue; // max(x, inf) stays put
                    if (slot[lo] < 0) {         // the real value moves down
                        std::swap(slot[lo], slot[hi]);
                        continue;
                    }
                    all[n++] = Op{static_cast<std::uint8_t>(slot[lo]),
                                  static_cast<std::uint8_t>(slot[hi]), OpKind::Both};
                }
            if (k == 1) break;
        }
    if (want < 0) {
        for (std::size_t i = 0; i < n; ++i) net.ops[i] = all[i];
        net.count = n;
        return net;
    }
    net.out = static_cast<std::uint8_t>(slot[static_cast<std::size_t>(want)]);
    std::array<bool, 256> needed{};
    needed[net.out] = true;
    std::array<Op, 1024> kept{};
    std::size_t m = 0;
    for (std::size_t i = n; i-- > 0;) {
        Op op = all[i];
        const bool na = needed[op.a], nb = needed[op.b];
        if (!na && !nb) continue;
        op.kind = na && nb ? OpKind::Both : (na ? OpKind::MinOnly : OpKind::MaxOnly);
        kept[m++] = op;
        needed[op.a] = needed[op.b] = true;
    }
    for (std::size_t i = 0; i < m; ++i) net.ops[i] = kept[m - 1 - i];
    net.count = m;
    (void)real;
    return net;
}

// Full sort of one column of N values (slots 0..N-1).
template <std::size_t N> constexpr auto column_sort()
{
    constexpr std::size_t P = pow2_at_least(N);
    std::array<int, P> slot{};
    for (std::size_t w = 0; w < P; ++w) slot[w] = w < N ? static_cast<int>(w) : -1;
    return batcher<64, P>(slot, 1, N, -1);
}

// Median of N sorted columns of N values; slot f * N + k is rank k of
// column f.
template <std::size_t N> constexpr auto column_merge()
{
    constexpr std::size_t P = pow2_at_least(N);
    std::array<int, P * P> slot{};
    for (std::size_t w = 0; w < P * P; ++w) {
        const std::size_t f = w / P, k = w % P;
        slot[w] = (f < N && k < N) ? static_cast<int>(f * N + k) : -1;
    }
    return batcher<512, P * P>(slot, P, N * N, static_cast<int>(N * N / 2));
}

template <std::size_t N> constexpr auto kColumnSort = column_sort<N>();
template <std::size_t N> constexpr auto kColumnMerge = column_merge<N>();

// The vector helpers are always inlined into one translation unit, so the
// note about passing 32-byte vectors between differently built functions
// does not apply (the note comes when templates are instantiated, at the end
// of the file, so it stays off from here on).
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

typedef BYTE Vec __attribute__((vector_size(32)));
constexpr std::size_t kVec = sizeof(Vec);

#define PYX_INLINE inline __attribute__((always_inline))

// Unaligned access through a vector type of alignment 1 (a memcpy here is
// split into halves on some compilers, which stalls the next full load).
typedef BYTE VecU __attribute__((vector_size(32), aligned(1), may_alias));

// By reference: a 32-byte vector by value would change the calling
// convention between the plain and the AVX2 build of the same template.
PYX_INLINE void load(Vec &v, const BYTE *p)
{
    v = *reinterpret_cast<const VecU *>(p);
}
PYX_INLINE void store(BYTE *p, const Vec &v)
{
    *reinterpret_cast<VecU *>(p) = v;
}

template <Op o> PYX_INLINE void apply(Vec *v)
{
    const Vec a = v[o.a], b = v[o.b];
    if constexpr (o.kind != OpKind::MaxOnly) v[o.a] = a < b ? a : b;
    if constexpr (o.kind != OpKind::MinOnly) v[o.b] = a < b ? b : a;
}
template <const auto &net, std::size_t... I>
PYX_INLINE void run([[maybe_unused]] Vec *v, std::index_sequence<I...>)
{
    (apply<net.ops[I]>(v), ...);
}

PYX_INLINE Vec vmin(const Vec &a, const Vec &b)
{
    return a < b ? a : b;
}
PYX_INLINE Vec vmax(const Vec &a, const Vec &b)
{
    return a < b ? b : a;
}
PYX_INLINE Vec min3(const Vec &a, const Vec &b, const Vec &c)
{
    return vmin(vmin(a, b), c);
}
PYX_INLINE Vec max3(const Vec &a, const Vec &b, const Vec &c)
{
    return vmax(vmax(a, b), c);
}
PYX_INLINE Vec med3(const Vec &a, const Vec &b, const Vec &c)
{
    return vmax(vmin(a, b), vmin(vmax(a, b), c));
}

// One output row of an N x N median. `sorted` holds N rows of `stride`
// bytes for the sorted columns; every row buffer and sorted row may be read
// up to 32 bytes past its end.
template <std::size_t N>
PYX_INLINE void median_row_impl(const WindowRing &ring, BYTE *sorted, std::size_t stride, BYTE *out,
                                BYTE t)
{
    constexpr auto &sort = kColumnSort<N>;
    constexpr auto &merge = kColumnMerge<N>;
    const std::size_t pix = ring.pix();
    const std::size_t bytes = ring.width() * pix;
    const std::size_t wide = bytes + 2 * ring.half() * pix;
    for (std::size_t q = 0; q < wide; q += kVec) {
        Vec v[N];
        for (std::size_t e = 0; e < N; ++e) load(v[e], ring.buffer(e) + q);
        run<sort>(v, std::make_index_sequence<sort.count>{});
        for (std::size_t e = 0; e < N; ++e) store(sorted + e * stride + q, v[e]);
    }
    const BYTE *centre = ring.buffer(ring.half()) + ring.half() * pix;
    Vec tv;
    for (std::size_t i = 0; i < kVec; ++i) tv[i] = t;
    for (std::size_t x0 = 0; x0 < bytes; x0 += kVec) {
        Vec m;
        if constexpr (N == 3) {
            // Three sorted columns: the median of nine is the median of the
            // largest low, the middle middle and the smallest high.
            Vec lo[3], mid[3], hi[3];
            for (std::size_t f = 0; f < 3; ++f) {
                load(lo[f], sorted + x0 + f * pix);
                load(mid[f], sorted + stride + x0 + f * pix);
                load(hi[f], sorted + 2 * stride + x0 + f * pix);
            }
            m = med3(max3(lo[0], lo[1], lo[2]), med3(mid[0], mid[1], mid[2]),
                     min3(hi[0], hi[1], hi[2]));
        } else {
            Vec v[N * N];
            for (std::size_t f = 0; f < N; ++f)
                for (std::size_t k = 0; k < N; ++k)
                    load(v[f * N + k], sorted + k * stride + x0 + f * pix);
            run<merge>(v, std::make_index_sequence<merge.count>{});
            m = v[merge.out];
        }
        Vec r = m; // a threshold of 0 takes every median
        if (t != 0) {
            Vec c;
            load(c, centre + x0);
            const Vec d = (c < m ? m : c) - (c < m ? c : m);
            r = d < tv ? c : m;
        }
        if (x0 + kVec <= bytes)
            store(out + x0, r);
        else {
            BYTE tail[kVec];
            store(tail, r);
            std::memcpy(out + x0, tail, bytes - x0);
        }
    }
}

#if PYX_X86_SIMD
template <std::size_t N>
PYX_TARGET_AVX2 void median_row_avx2(const WindowRing &ring, BYTE *sorted, std::size_t stride,
                                     BYTE *out, BYTE t)
{
    median_row_impl<N>(ring, sorted, stride, out, t);
}
#endif
template <std::size_t N>
void median_row_plain(const WindowRing &ring, BYTE *sorted, std::size_t stride, BYTE *out, BYTE t)
{
    median_row_impl<N>(ring, sorted, stride, out, t);
}

using MedianRow = void (*)(const WindowRing &, BYTE *, std::size_t, BYTE *, BYTE);

template <std::size_t N> MedianRow median_row_at_level()
{
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) return median_row_avx2<N>;
#endif
    return median_row_plain<N>;
}

MedianRow median_row_for(LONG n)
{
    switch (n) {
    case 1:
        return median_row_at_level<1>();
    case 3:
        return median_row_at_level<3>();
    case 5:
        return median_row_at_level<5>();
    case 7:
        return median_row_at_level<7>();
    default:
        return nullptr;
    }
}

// Sliding-histogram median for windows beyond the networks' sizes.
void median_row_histogram(const WindowRing &ring, BYTE *out, int t)
{
    const std::size_t n = ring.size();
    const std::size_t pix = ring.pix();
    const std::size_t w = ring.width();
    const std::size_t h = n * n / 2; // rank of the median
    const BYTE *centre = ring.buffer(ring.half()) + ring.half() * pix;
    for (std::size_t c = 0; c < pix; ++c) {
        std::size_t hist[256] = {};
        for (std::size_t e = 0; e < n; ++e)
            for (std::size_t f = 0; f < n; ++f) ++hist[ring.buffer(e)[f * pix + c]];
        std::size_t m = 0, below = 0; // median candidate, count of values < m
        for (std::size_t x = 0;; ++x) {
            while (below > h) below -= hist[--m];
            while (below + hist[m] <= h) below += hist[m++];
            const std::size_t i = x * pix + c;
            const int d =
                centre[i] > m ? centre[i] - static_cast<int>(m) : static_cast<int>(m) - centre[i];
            out[i] = d >= t ? static_cast<BYTE>(m) : centre[i];
            if (x + 1 == w) break;
            for (std::size_t e = 0; e < n; ++e) {
                const BYTE gone = ring.buffer(e)[x * pix + c];
                const BYTE come = ring.buffer(e)[(x + n) * pix + c];
                --hist[gone];
                if (gone < m) --below;
                ++hist[come];
                if (come < m) ++below;
            }
        }
    }
}

} // namespace

LONG PyxFilterImage(PRGMON *pMon, HIMAGE hImage, LONG size, LONG threshold)
{
    if (size % 2 == 0 || size < 1) return PYXERR_PARAM;
    if (!hImage) return PYXERR_PARAM;
    threshold = std::clamp<LONG>(threshold, 0, 100);
    const int t = static_cast<int>(threshold * 255 / 100);
    PYXIMAGE *img = image_of(hImage);
    std::size_t pix;
    if (img->bitsperpixel == 24)
        pix = 3;
    else if (img->bitsperpixel == 8 && img->imagetype == PYX_IMAGETYPE_GRAY)
        pix = 1;
    else
        return PYXERR_TYPE;

    Progress progress(pMon);
    const MedianRow network = median_row_for(size);
    WindowRing ring(img, size, pix, img->cx);
    // Sorted columns: one row per window row, with room for vector reads
    // past the widened row.
    const std::size_t stride =
        (static_cast<std::size_t>(img->cx) + static_cast<std::size_t>(size)) * pix + 2 * kVec;
    Buffer<BYTE> sorted(network ? static_cast<std::size_t>(size) * stride : 1);
    if (!ring || !sorted) return PYXERR_NOMEM;

    for (LONG y = 0; y < img->cy; ++y) {
        ring.prepare(y);
        if (network)
            network(ring, sorted.get(), stride, row(img, y), static_cast<BYTE>(t));
        else
            median_row_histogram(ring, row(img, y), t);
        ring.advance();
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}

LONG PyxSigmaFilter8G(PRGMON *pMon, HIMAGE hImage, LONG size)
{
    if (size % 2 == 0 || size < 1) return PYXERR_PARAM;
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    // Rows are read as cx bytes. 1- and 4-bit rows are shorter than that, so
    // those formats are refused instead of read and written past the image.
    if (img->bitsperpixel < 8) return PYXERR_TYPE;

    Progress progress(pMon);
    const std::size_t n = static_cast<std::size_t>(size);
    const std::size_t cells = n * n;
    const std::size_t half = n / 2;
    const std::size_t centre_cell = half * n + half;
    // Neighbour values and their sort keys: distance in the high bits, window
    // position in the low ones, so an ascending sort is the stable one.
    Buffer<BYTE> values(cells);
    Buffer<std::uint64_t> keys(cells);
    WindowRing ring(img, size, 1, img->cx);
    if (!values || !keys || !ring) return PYXERR_NOMEM;

    const std::int64_t N = static_cast<std::int64_t>(cells);
    for (LONG y = 0; y < img->cy; ++y) {
        ring.prepare(y);
        BYTE *out = row(img, y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(img->cx); ++x) {
            std::int64_t s1 = 0, s2 = 0;
            std::size_t k = 0;
            for (std::size_t e = 0; e < n; ++e) {
                const BYTE *b = ring.buffer(e) + x;
                for (std::size_t f = 0; f < n; ++f) {
                    const BYTE v = b[f];
                    s1 += v;
                    s2 += static_cast<std::int64_t>(v) * v;
                    if (e * n + f != centre_cell) values[k++] = v;
                }
            }
            const int c = ring.buffer(half)[x + half];
            const std::int64_t mean = s1 / N;
            const std::int64_t var = s2 / N - mean * mean;
            if (var <= 0) {
                out[x] = static_cast<BYTE>(c);
                continue;
            }
            std::int64_t m = 1;
            while (m * m <= var) ++m;
            const std::int64_t sigma = std::min<std::int64_t>(m - 1, 255);
            std::int64_t take = (N - 1) * sigma / 128;
            if (take <= 0) {
                out[x] = static_cast<BYTE>(c);
                continue;
            }
            take = std::min<std::int64_t>(take, N - 1);
            for (std::size_t i = 0; i < k; ++i) {
                const int d = values[i] > c ? values[i] - c : c - values[i];
                keys[i] = (static_cast<std::uint64_t>(d) << 32) | i;
            }
            std::sort(keys.get(), keys.get() + k);
            std::int64_t sum = 0;
            for (std::int64_t i = 0; i < take; ++i)
                sum += values[keys[static_cast<std::size_t>(i)] & 0xFFFFFFFFu];
            out[x] = static_cast<BYTE>(sum / take);
        }
        ring.advance();
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Hue and saturation, brightness and contrast.

namespace {

// Brings a hue shifted by any amount back into 0..359.
inline USHORT wrap_hue(std::int64_t h)
{
    h %= 360;
    if (h < 0) h += 360;
    return static_cast<USHORT>(h);
}

// Saturation scaled by (100 + change) percent, at most 100. A change below
// -100 is outside the range callers may pass; the result is kept at 0 then.
inline BYTE scaled_saturation(std::int64_t s, LONG change)
{
    const std::int64_t v = s * (100 + static_cast<std::int64_t>(change)) / 100;
    return static_cast<BYTE>(std::clamp<std::int64_t>(v, 0, 100));
}

} // namespace

LONG PyxFilterImageHS(PRGMON *pMon, HIMAGE hImage, LONG hueShift, LONG satChange)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (img->imagetype == PYX_IMAGETYPE_BILEVEL || img->imagetype == PYX_IMAGETYPE_GRAY)
        return PYXERR_TYPE;
    // Pixels are read as three bytes; a true-colour image of another depth
    // has no such pixels.
    if (img->imagetype == PYX_IMAGETYPE_TRUECOLOR && img->bitsperpixel != 24) return PYXERR_TYPE;

    Progress progress(pMon);
    if (img->imagetype == PYX_IMAGETYPE_PALETTE) {
        const LONG entries = map_entries(img->bitsperpixel);
        for (LONG k = 0; k < entries; ++k) {
            RGBCOLOR c;
            HSBCOLOR h{};
            PyxGetColormapEntries(hImage, k, 1, &c);
            PyxConvertRgbToHsb(&c, &h, 1);
            h.hue = wrap_hue(static_cast<std::int64_t>(h.hue) + hueShift);
            h.saturation = std::min<BYTE>(100, scaled_saturation(h.saturation, satChange));
            PyxConvertHsbToRgb(&h, &c, 1);
            PyxSetColormapEntries(hImage, k, 1, &c);
            if (progress.step(static_cast<ULONG>(k + 1), static_cast<ULONG>(entries)))
                return PYXERR_CANCEL;
        }
        return 0;
    }
    if (img->imagetype != PYX_IMAGETYPE_TRUECOLOR) return 0;

    const std::size_t w = static_cast<std::size_t>(img->cx);
    Buffer<HSBCOLOR> hsb(w);
    Buffer<BYTE> sat(101);
    if (!hsb || !sat) return PYXERR_NOMEM;
    std::memset(hsb.get(), 0, w * sizeof(HSBCOLOR));
    for (LONG s = 0; s <= 100; ++s)
        sat[static_cast<std::size_t>(s)] = scaled_saturation(s, satChange);
    for (LONG y = 0; y < img->cy; ++y) {
        RGBCOLOR *r = reinterpret_cast<RGBCOLOR *>(row(img, y));
        PyxConvertRgbToHsb(r, hsb.get(), img->cx);
        for (std::size_t x = 0; x < w; ++x) {
            hsb[x].hue = wrap_hue(static_cast<std::int64_t>(hsb[x].hue) + hueShift);
            hsb[x].saturation = sat[std::min<std::size_t>(hsb[x].saturation, 100)];
        }
        PyxConvertHsbToRgb(hsb.get(), r, img->cx);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}

LONG PyxFilterImageBC(PRGMON *pMon, HIMAGE hImage, LONG brightAdj, LONG contrastAdj)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const LONG type = img->imagetype;
    const LONG bpp = img->bitsperpixel;
    if (type == PYX_IMAGETYPE_BILEVEL) return PYXERR_TYPE;
    // Gray rows are read as bytes (8 bits) or nibbles (4 bits), true-colour
    // rows as three bytes a pixel; other depths of those types would be read
    // past their rows and are refused.
    if (type == PYX_IMAGETYPE_GRAY && bpp != 8 && bpp != 4) return PYXERR_TYPE;
    if (type == PYX_IMAGETYPE_TRUECOLOR && bpp != 24) return PYXERR_TYPE;

    // The lookup table. Contrast outside -100..100 is outside what callers
    // may pass; it is held at the nearest end so the factor table is never
    // read past its ends.
    const LONG k = std::clamp<LONG>(contrastAdj, -100, 100);
    std::array<LONG, 256> L;
    for (LONG i = 0; i < 256; ++i) {
        std::int64_t v = i;
        if (brightAdj != 0)
            v = std::clamp<std::int64_t>(i + static_cast<std::int64_t>(brightAdj) * 255 / 100, 0,
                                         255);
        if (k == -100)
            v = 128;
        else if (k == 100)
            v = v < 128 ? 0 : 255;
        else {
            const std::int64_t F = kContrastFactor[static_cast<std::size_t>((k + 100) / 2)];
            v = std::clamp<std::int64_t>(F * (v - 128) / 1000 + 128, 0, 255);
        }
        L[static_cast<std::size_t>(i)] = static_cast<LONG>(v);
    }

    Progress progress(pMon);
    if (type == PYX_IMAGETYPE_PALETTE) {
        const LONG entries = map_entries(bpp);
        for (LONG e = 0; e < entries; ++e) {
            RGBCOLOR &c = img->colormap[e];
            c.blue = static_cast<BYTE>(L[c.blue]);
            c.green = static_cast<BYTE>(L[c.green]);
            c.red = static_cast<BYTE>(L[c.red]);
            if (progress.step(static_cast<ULONG>(e + 1), static_cast<ULONG>(entries)))
                return PYXERR_CANCEL;
        }
        RGBCOLOR map[256];
        std::memcpy(map, img->colormap, static_cast<std::size_t>(entries) * sizeof(RGBCOLOR));
        PyxSetColormapEntries(hImage, 0, entries, map);
        return 0;
    }
    if (type != PYX_IMAGETYPE_GRAY && type != PYX_IMAGETYPE_TRUECOLOR) return 0;

    std::array<BYTE, 256> lut8;
    for (std::size_t i = 0; i < 256; ++i) lut8[i] = static_cast<BYTE>(L[i]);
    const std::size_t w = static_cast<std::size_t>(img->cx);
    for (LONG y = 0; y < img->cy; ++y) {
        BYTE *r = row(img, y);
        if (bpp == 4) {
            for (std::size_t x = 0; x < w; ++x) {
                BYTE &p = r[x >> 1];
                if (x & 1)
                    p = static_cast<BYTE>((p & 0xF0) | (lut8[(p & 0x0F) * 17u] >> 4));
                else
                    p = static_cast<BYTE>((p & 0x0F) | (lut8[(p >> 4) * 17u] & 0xF0));
            }
        } else {
            const std::size_t n = bpp == 24 ? 3 * w : w;
            for (std::size_t i = 0; i < n; ++i) r[i] = lut8[r[i]];
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}
