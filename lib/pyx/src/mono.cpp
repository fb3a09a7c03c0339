// mono.cpp -- conversion of any image to a bi-level image: threshold, ordered
// dithering with seven matrices, or error diffusion (Floyd-Steinberg, Stucki,
// Jarvis-Judice-Ninke) with damped error and optional noise.
//
// Every method reads result row y as 8-bit gray of the result's width (scaled
// through the scaling tables when the size differs) and only sets bits of a
// result that starts all black; a set bit is index 1, white.
//
// Error diffusion runs serpentine (even rows left to right, odd rows right to
// left). The share a neighbour gets of an error e is a table entry
// T_k[e] = k * e * (100 - damping) / (D * 100), truncated toward zero, so the
// inner loop adds table entries only. Error rows have guard cells on both
// sides that take the shares pushed past an edge.
//
// Noise moves error between two neighbours without changing the total. It
// draws from the C run-time's rand(), the process's shared generator (seed it
// with srand for repeatable results); a draw is made only for a non-zero share
// in Floyd-Steinberg, and once per pixel in Jarvis-Judice-Ninke.

#include "reduce.h"

#include <algorithm>
#include <cstdlib>

using namespace pyx;

namespace {

inline void set_white(BYTE *r, LONG x)
{
    r[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// Runs one row-producing method over all result rows with the progress
// protocol: fill(y, gray, out) writes result row y.
template <typename Fill>
LONG for_each_row(Progress &progress, HIMAGE hSrc, HIMAGE hDst, Fill &&fill)
{
    PYXIMAGE *dst = image_of(hDst);
    const LONG cx = dst->cx;
    const LONG cy = dst->cy;
    SourceRows rows(hSrc, cx, cy);
    if (const LONG rc = rows.open(); rc != 0) return rc;
    Buffer<BYTE> gray(static_cast<std::size_t>(cx));
    if (!gray) return PYXERR_NOMEM;
    for (LONG y = 0; y < cy; ++y) {
        rows.read(y, gray.get(), PYXBITS_GRAY);
        fill(y, gray.get(), row(dst, y));
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    return 0;
}

LONG threshold(Progress &progress, HIMAGE hSrc, HIMAGE hDst, LONG level)
{
    const LONG cx = image_of(hDst)->cx;
    return for_each_row(progress, hSrc, hDst, [cx, level](LONG, const BYTE *gray, BYTE *out) {
        for (LONG x = 0; x < cx; ++x)
            if (gray[x] >= level) set_white(out, x);
    });
}

// White where t * scale + v * vmul > limit.
template <std::size_t N>
LONG ordered(Progress &progress, HIMAGE hSrc, HIMAGE hDst, const DitherMatrix<N> &m, LONG scale,
             LONG vmul, LONG limit)
{
    const LONG cx = image_of(hDst)->cx;
    return for_each_row(progress, hSrc, hDst, [&](LONG y, const BYTE *gray, BYTE *out) {
        const auto &mrow = m[static_cast<std::size_t>(y) % N];
        for (LONG x = 0; x < cx; ++x)
            if (mrow[static_cast<std::size_t>(x) % N] * scale + gray[x] * vmul > limit)
                set_white(out, x);
    });
}

// The four share tables of a kernel, indexed by the error -255..255.
struct Shares
{
    LONG t[4][511];
    const LONG *operator[](int k) const { return t[k] + 255; }
};

void build_shares(Shares &s, const LONG (&weights)[4], LONG divisor, LONG damping)
{
    for (int k = 0; k < 4; ++k)
        for (LONG e = -255; e <= 255; ++e)
            s.t[k][e + 255] = (weights[k] * e * (100 - damping)) / (divisor * 100);
}

// u(T) = (r mod 2T) - T with r >= 0; the remainder takes the sign of r.
inline LONG jitter(LONG share)
{
    return (std::rand() % (2 * share)) - share;
}

// One error-diffusion kernel: V 1 Floyd-Steinberg, 2 Stucki, 3 Jarvis-Judice-Ninke.
template <int V> struct Kernel;
template <> struct Kernel<1>
{
    static constexpr LONG weights[4] = {7, 5, 3, 1};
    static constexpr LONG divisor = 16;
    static constexpr std::size_t guard = 1, nrows = 2;
};
template <> struct Kernel<2>
{
    static constexpr LONG weights[4] = {8, 4, 2, 1};
    static constexpr LONG divisor = 42;
    static constexpr std::size_t guard = 2, nrows = 3;
};
template <> struct Kernel<3>
{
    static constexpr LONG weights[4] = {7, 5, 3, 1};
    static constexpr LONG divisor = 48;
    static constexpr std::size_t guard = 2, nrows = 3;
};

// Where one pixel's error e goes, in weight order: the tables Ta..Td give
// the shares (Floyd and Jarvis 7, 5, 3, 1; Stucki 8, 4, 2, 1). c is the
// pixel in the current error row, n1 and n2 the same column one and two rows
// down; d is the direction of the row's walk.
struct Spread
{
    const LONG *Ta, *Tb, *Tc, *Td;
    LONG noise;     // 0..100
    LONG noiseStep; // noise * 128 / 100, for Jarvis's jitter

    inline void floyd(LONG e, LONG *c, LONG *n1, LONG d) const
    {
        const LONG t7 = Ta[e], t5 = Tb[e], t3 = Tc[e], t1 = Td[e];
        LONG j5 = 0, j1 = 0;
        if (noise > 0) {
            if (t5 != 0) j5 = jitter(t5) * noise / 100;
            if (t1 != 0) j1 = jitter(t1) * noise / 100;
        }
        c[d] += t7 + j5;
        n1[-d] += t3 + j1;
        n1[0] += t5 - j5;
        n1[d] += t1 - j1;
    }

    inline void stucki(LONG e, LONG *c, LONG *n1, LONG *n2, LONG d) const
    {
        const LONG t8 = Ta[e], t4 = Tb[e], t2 = Tc[e], t1 = Td[e];
        c[d] += t8;
        c[2 * d] += t4;
        n1[-2 * d] += t2;
        n1[-d] += t4;
        n1[0] += t8;
        n1[d] += t4;
        n1[2 * d] += t2;
        n2[-2 * d] += t1;
        n2[-d] += t2;
        n2[0] += t4;
        n2[d] += t2;
        n2[2 * d] += t1;
    }

    inline void jarvis(LONG e, LONG *c, LONG *n1, LONG *n2, LONG d) const
    {
        const LONG t7 = Ta[e], t5 = Tb[e], t3 = Tc[e], t1 = Td[e];
        LONG j7 = 0, j5 = 0, j3 = 0, j1 = 0;
        if (noise > 0) {
            const LONG r = std::rand();
            const LONG s = noiseStep;
            if (t7 != 0) j7 = (((r % (2 * t7)) - t7) * s) >> 7;
            if (t5 != 0) j5 = (((r % (2 * t5)) - t5) * s) >> 7;
            if (t3 != 0) j3 = (((r % (2 * t3)) - t3) * s) >> 7;
            if (t1 != 0) j1 = (((r % (2 * t1)) - t1) * s) >> 7;
        }
        c[d] += t7 + j7;
        c[2 * d] += t5 - j5;
        n1[-2 * d] += t3 - j3;
        n1[-d] += t5 + j5;
        n1[0] += t7 - j7;
        n1[d] += t5 - j5;
        n1[2 * d] += t3 + j3;
        n2[-2 * d] += t1 + j1;
        n2[-d] += t3 - j3;
        n2[0] += t5 + j5;
        n2[d] += t3 + j3;
        n2[2 * d] += t1 - j1;
    }
};

// The error rows of a diffusion: K::nrows rows of the image's width with a
// guard of K::guard columns on each side.
template <class K> class ErrorRows
{
  public:
    explicit ErrorRows(LONG cx) : width_(static_cast<std::size_t>(cx) + 2 * K::guard)
    {
        if (!err_.allocate(width_ * K::nrows)) return;
        std::fill_n(err_.get(), width_ * K::nrows, 0);
        for (std::size_t k = 0; k < K::nrows; ++k) rows_[k] = err_.get() + k * width_;
    }
    explicit operator bool() const { return err_.get() != nullptr; }

    // Column x of row k lives at row(k)[x]; the guard lies before it.
    LONG *row(std::size_t k) const { return rows_[k] + K::guard; }

    // The rows move up by one; the new last row starts at zero.
    void advance()
    {
        LONG *first = rows_[0];
        for (std::size_t k = 0; k + 1 < K::nrows; ++k) rows_[k] = rows_[k + 1];
        rows_[K::nrows - 1] = first;
        std::fill_n(first, width_, 0);
    }

  private:
    std::size_t width_;
    Buffer<LONG> err_;
    LONG *rows_[K::nrows] = {};
};

template <int V>
LONG diffuse(Progress &progress, HIMAGE hSrc, HIMAGE hDst, LONG level, LONG damping, LONG noise)
{
    using K = Kernel<V>;
    Buffer<Shares> shares(1);
    if (!shares) return PYXERR_NOMEM;
    build_shares(*shares.get(), K::weights, K::divisor, damping);
    const Shares &T = *shares.get();
    const Spread spread{T[0], T[1], T[2], T[3], noise, noise * 128 / 100};

    const LONG cx = image_of(hDst)->cx;
    ErrorRows<K> rows(cx);
    if (!rows) return PYXERR_NOMEM;

    return for_each_row(progress, hSrc, hDst, [&](LONG y, const BYTE *gray, BYTE *out) {
        LONG *cur = rows.row(0);
        LONG *nx1 = rows.row(1);
        LONG *nx2 = rows.row(K::nrows - 1);
        const bool ltr = (y & 1) == 0;
        const LONG d = ltr ? 1 : -1;
        LONG x = ltr ? 0 : cx - 1;
        for (LONG i = 0; i < cx; ++i, x += d) {
            LONG L = std::clamp<LONG>(gray[x] + cur[x], 0, 255);
            if (L >= level) {
                set_white(out, x);
                L -= 255;
            }
            if constexpr (V == 1)
                spread.floyd(L, cur + x, nx1 + x, d);
            else if constexpr (V == 2)
                spread.stucki(L, cur + x, nx1 + x, nx2 + x, d);
            else
                spread.jarvis(L, cur + x, nx1 + x, nx2 + x, d);
        }
        rows.advance();
    });
}

} // namespace

LONG PyxConvertToMonochrome(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy, LONG method,
                            LONG level, LONG variant, LONG damping, LONG noise)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    default_size(hSrc, cx, cy);
    if (level < 0 || level > 100) return PYXERR_PARAM;
    level = level * 255 / 100;
    if (method == PYXMONO_DIFFUSION && (damping < 0 || damping > 100 || noise < 0 || noise > 100))
        return PYXERR_PARAM;

    const PYXIMAGE *src = image_of(hSrc);
    NewImage result;
    if (const LONG rc =
            PyxCreateImage(result.out(), cx, cy, 1, src->xres, src->yres, PYX_IMAGETYPE_BILEVEL);
        rc != 0)
        return rc;
    HIMAGE h = result.get();

    LONG rc = PYXERR_PARAM;
    switch (method) {
    case PYXMONO_THRESHOLD:
        rc = threshold(progress, hSrc, h, level);
        break;
    case PYXMONO_ORDERED:
        switch (variant) {
        case 1:
            rc = ordered(progress, hSrc, h, ddither2, 65536 / 3, 257, 65535);
            break;
        case 2:
            rc = ordered(progress, hSrc, h, ddither4, 65536 / 15, 257, 65535);
            break;
        case 3:
            rc = ordered(progress, hSrc, h, ddither8, 256, 65, 16383);
            break;
        case 4:
            rc = ordered(progress, hSrc, h, ddither16, 256, 257, 65535);
            break;
        case 12:
            rc = ordered(progress, hSrc, h, cdither4, 65536 / 15, 257, 65535);
            break;
        case 13:
            rc = ordered(progress, hSrc, h, cdither8, 256, 65, 16383);
            break;
        case 14:
            rc = ordered(progress, hSrc, h, cdither16, 256, 257, 65535);
            break;
        default:
            break;
        }
        break;
    case PYXMONO_DIFFUSION:
        switch (variant) {
        case 1:
            rc = diffuse<1>(progress, hSrc, h, level, damping, noise);
            break;
        case 2:
            rc = diffuse<2>(progress, hSrc, h, level, damping, noise);
            break;
        case 3:
            rc = diffuse<3>(progress, hSrc, h, level, damping, noise);
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    if (rc == 0) *phDst = result.release();
    return rc;
}
