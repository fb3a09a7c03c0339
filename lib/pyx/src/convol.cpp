// convol.cpp -- square-kernel convolution with integer weights.
//
// Each weight becomes w = weight * 4096 / divisor (12-bit fixed point,
// truncating); a byte's result is offset + (sum of w * v over the window >> 12)
// with an arithmetic shift, limited to 0..255. The sum is taken modulo 2^32,
// as 32-bit products and sums are. The products are computed by multiplying
// rather than through per-cell tables of the 256 products: the values are
// the same, and a vector multiply is cheaper than a table lookup per cell.
// Rows run through the window ring (window.h), so edges repeat their pixels.
//
// Bit-exact promise: the int16 path (taken when every w fits 16 bits), the
// generic 32-bit path and the grouping of equal weights give the same sums
// modulo 2^32; reference_convolve in the tests checks them against the
// product tables.

#include "simd.h"
#include "window.h"

#include <algorithm>
#include <limits>

#if PYX_X86_SIMD
#include <immintrin.h>
#endif

using namespace pyx;

namespace {

constexpr std::size_t kChunk = 512; // bytes of a row processed at a time

// The grouped path's loops, inlined into each build of grouped_row below
// (plain and AVX2), where the compiler vectorises them for that target.

// acc[i] += w * src[i] for i < n; 16-bit weights.
PYX_SIMD_INLINE void mac16(std::uint32_t *acc, const BYTE *src, std::int16_t w, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += static_cast<std::uint32_t>(static_cast<std::int32_t>(w) *
                                             static_cast<std::int16_t>(src[i]));
}

// The same modulo 2^32 for any weight.
PYX_SIMD_INLINE void mac32(std::uint32_t *acc, const BYTE *src, std::uint32_t w, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) acc[i] += w * static_cast<std::uint32_t>(src[i]);
}

// sum[i] = src[i] (first cell of a group) or sum[i] += src[i].
PYX_SIMD_INLINE void widen16(std::uint16_t *sum, const BYTE *src, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) sum[i] = src[i];
}
PYX_SIMD_INLINE void add16(std::uint16_t *sum, const BYTE *src, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + src[i]);
}

// acc[i] += w * sum[i] for a group's value sums; 16-bit weights.
PYX_SIMD_INLINE void mac16_sum(std::uint32_t *acc, const std::uint16_t *sum, std::int16_t w,
                               std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += static_cast<std::uint32_t>(static_cast<std::int32_t>(w) *
                                             static_cast<std::int32_t>(sum[i]));
}
PYX_SIMD_INLINE void mac32_sum(std::uint32_t *acc, const std::uint16_t *sum, std::uint32_t w,
                               std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) acc[i] += w * static_cast<std::uint32_t>(sum[i]);
}

PYX_SIMD_INLINE void store_result(BYTE *dst, const std::uint32_t *acc, LONG offset, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t v =
            static_cast<std::int64_t>(offset) + (static_cast<std::int32_t>(acc[i]) >> 12);
        dst[i] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// Small kernels in one pass: every cell's product summed in a register per
// byte, no intermediate arrays; the same sums modulo 2^32. The offset is held
// within +-2^21 first, which changes no result (a sum >> 12 lies within
// +-2^20, so beyond that the byte is 0 or 255 either way).
template <std::size_t Cells>
void convolve_fused_plain(BYTE *out, const BYTE *const *src, const std::uint32_t *w, LONG offset,
                          std::size_t n)
{
    const std::int32_t off = std::clamp<std::int32_t>(offset, -(1 << 21), 1 << 21);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t acc = 0;
        for (std::size_t c = 0; c < Cells; ++c) acc += w[c] * static_cast<std::uint32_t>(src[c][i]);
        const std::int32_t v = off + (static_cast<std::int32_t>(acc) >> 12);
        out[i] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

#if PYX_X86_SIMD
template <std::size_t Cells>
PYX_TARGET_AVX2 void convolve_fused_avx2(BYTE *out, const BYTE *const *src, const std::uint32_t *w,
                                         LONG offset, std::size_t n)
{
    const std::int32_t off = std::clamp<std::int32_t>(offset, -(1 << 21), 1 << 21);
    __m256i k[Cells];
    for (std::size_t c = 0; c < Cells; ++c) k[c] = _mm256_set1_epi32(static_cast<int>(w[c]));
    const __m256i voff = _mm256_set1_epi32(off);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i lo = zero, hi = zero;
        for (std::size_t c = 0; c < Cells; ++c) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src[c] + i));
            lo = _mm256_add_epi32(lo, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(v), k[c]));
            hi = _mm256_add_epi32(
                hi, _mm256_mullo_epi32(_mm256_cvtepu8_epi32(_mm_srli_si128(v, 8)), k[c]));
        }
        lo = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_srai_epi32(lo, 12), voff), zero), top);
        hi = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_srai_epi32(hi, 12), voff), zero), top);
        // Pack to 16 then 8 bits; the 256-bit pack interleaves lanes, the
        // permute puts the eight-byte halves back in order.
        const __m256i p16 = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        const __m128i p8 =
            _mm_packus_epi16(_mm256_castsi256_si128(p16), _mm256_extracti128_si256(p16, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), p8);
    }
    if (i < n) {
        const BYTE *rest[Cells];
        for (std::size_t c = 0; c < Cells; ++c) rest[c] = src[c] + i;
        convolve_fused_plain<Cells>(out + i, rest, w, offset, n - i);
    }
}
#endif

using FusedRow = void (*)(BYTE *, const BYTE *const *, const std::uint32_t *, LONG, std::size_t);

#if PYX_X86_SIMD
// The same with 16-bit weights: two cells at a time through the multiply-add
// of 16-bit pairs (each product and the pair's sum fit 32 bits; the running
// sum wraps as before). Cells beyond the last pair get weight 0.
template <std::size_t Cells>
PYX_TARGET_AVX2 void convolve_pairs_avx2(BYTE *out, const BYTE *const *src, const std::uint32_t *w,
                                         LONG offset, std::size_t n)
{
    constexpr std::size_t kPairs = (Cells + 1) / 2;
    const std::int32_t off = std::clamp<std::int32_t>(offset, -(1 << 21), 1 << 21);
    const BYTE *a[kPairs], *b[kPairs];
    __m256i k[kPairs];
    for (std::size_t p = 0; p < kPairs; ++p) {
        const std::size_t c0 = 2 * p, c1 = 2 * p + 1 < Cells ? 2 * p + 1 : 2 * p;
        const std::uint32_t w1 = 2 * p + 1 < Cells ? w[c1] : 0;
        a[p] = src[c0];
        b[p] = src[c1];
        k[p] = _mm256_set1_epi32(static_cast<int>((w[c0] & 0xFFFFu) | (w1 << 16)));
    }
    const __m256i voff = _mm256_set1_epi32(off);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m256i lo = zero, hi = zero; // bytes 0-3 and 8-11, and 4-7 and 12-15
        for (std::size_t p = 0; p < kPairs; ++p) {
            const __m256i va =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a[p] + i)));
            const __m256i vb =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b[p] + i)));
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(va, vb), k[p]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(va, vb), k[p]));
        }
        lo = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_srai_epi32(lo, 12), voff), zero), top);
        hi = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_add_epi32(_mm256_srai_epi32(hi, 12), voff), zero), top);
        // The in-lane pack puts bytes 0-3, 4-7 | 8-11, 12-15 back in order.
        const __m256i p16 = _mm256_packus_epi32(lo, hi);
        const __m128i p8 =
            _mm_packus_epi16(_mm256_castsi256_si128(p16), _mm256_extracti128_si256(p16, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), p8);
    }
    if (i < n) {
        const BYTE *rest[Cells];
        for (std::size_t c = 0; c < Cells; ++c) rest[c] = src[c] + i;
        convolve_fused_plain<Cells>(out + i, rest, w, offset, n - i);
    }
}
#endif

FusedRow fused_for(LONG size, bool fits16)
{
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) {
        if (size == 3) return fits16 ? convolve_pairs_avx2<9> : convolve_fused_avx2<9>;
        if (size == 5) return fits16 ? convolve_pairs_avx2<25> : convolve_fused_avx2<25>;
    }
#endif
    (void)size;
    (void)fits16;
    return nullptr; // the grouped path below
}

// The kernel in 12-bit fixed point, and its cells in order of weight: cells
// of equal weight form a group whose values are summed first (w * a + w * b
// = w * (a + b), also modulo 2^32), so a box or a symmetric kernel costs one
// multiply per distinct weight. Sums stay exact in 16 bits for up to 257
// cells.
struct Kernel
{
    static constexpr std::size_t kMaxGroup = 257;

    Kernel(LONG size, std::size_t pixel)
        : n(static_cast<std::size_t>(size)), cells(n * n), pix(pixel), weights(cells), order(cells)
    {
    }
    explicit operator bool() const { return weights && order; }

    // Converts the caller's weights; fits16 turns false when one does not
    // fit 16 bits.
    void convert(const LONG *pKernel, LONG divisor)
    {
        for (std::size_t k = 0; k < cells; ++k) {
            // 32-bit arithmetic as the fixed-point conversion has always used.
            const std::int64_t w = static_cast<std::int64_t>(static_cast<std::int32_t>(
                                       static_cast<std::uint32_t>(pKernel[k]) * 4096u)) /
                                   divisor;
            weights[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(w));
            if (weights[k] < std::numeric_limits<std::int16_t>::min() ||
                weights[k] > std::numeric_limits<std::int16_t>::max())
                fits16 = false;
        }
        for (std::size_t k = 0; k < cells; ++k) order[k] = static_cast<std::uint32_t>(k);
        std::sort(order.get(), order.get() + cells, [&](std::uint32_t a, std::uint32_t b) {
            return weights[a] != weights[b] ? weights[a] < weights[b] : a < b;
        });
    }

    std::size_t n, cells, pix;
    Buffer<std::int32_t> weights;
    Buffer<std::uint32_t> order;
    bool fits16 = true;
};

// Scratch rows of the grouped path, kChunk bytes of a row at a time.
struct Scratch
{
    Scratch() : acc(kChunk), sum(kChunk) {}
    explicit operator bool() const { return acc && sum; }
    Buffer<std::uint32_t> acc;
    Buffer<std::uint16_t> sum;
};

// acc += the products of the group of cells [g, end) for one chunk.
PYX_SIMD_INLINE void add_group(const Kernel &k, const WindowRing &ring, Scratch &s, std::size_t x0,
                               std::size_t len, std::size_t g, std::size_t end)
{
    auto cell_src = [&](std::size_t cell) {
        return ring.buffer(cell / k.n) + x0 + (cell % k.n) * k.pix;
    };
    const std::int32_t w = k.weights[k.order[g]];
    if (end - g == 1) {
        if (k.fits16)
            mac16(s.acc.get(), cell_src(k.order[g]), static_cast<std::int16_t>(w), len);
        else
            mac32(s.acc.get(), cell_src(k.order[g]), static_cast<std::uint32_t>(w), len);
        return;
    }
    widen16(s.sum.get(), cell_src(k.order[g]), len);
    for (std::size_t c = g + 1; c < end; ++c) add16(s.sum.get(), cell_src(k.order[c]), len);
    if (k.fits16)
        mac16_sum(s.acc.get(), s.sum.get(), static_cast<std::int16_t>(w), len);
    else
        mac32_sum(s.acc.get(), s.sum.get(), static_cast<std::uint32_t>(w), len);
}

// One output row of the grouped path, a chunk at a time.
PYX_SIMD_INLINE void grouped_row_body(const Kernel &k, const WindowRing &ring, Scratch &s,
                                      BYTE *out, std::size_t bytes, LONG offset)
{
    for (std::size_t x0 = 0; x0 < bytes; x0 += kChunk) {
        const std::size_t len = std::min(kChunk, bytes - x0);
        std::memset(s.acc.get(), 0, len * sizeof(std::uint32_t));
        for (std::size_t g = 0; g < k.cells;) {
            const std::int32_t w = k.weights[k.order[g]];
            std::size_t end = g + 1;
            while (end < k.cells && end - g < Kernel::kMaxGroup && k.weights[k.order[end]] == w)
                ++end;
            if (w != 0) add_group(k, ring, s, x0, len, g, end);
            g = end;
        }
        store_result(out + x0, s.acc.get(), offset, len);
    }
}

void grouped_row_plain(const Kernel &k, const WindowRing &ring, Scratch &s, BYTE *out,
                       std::size_t bytes, LONG offset)
{
    grouped_row_body(k, ring, s, out, bytes, offset);
}
#if PYX_X86_SIMD
PYX_TARGET_AVX2 void grouped_row_avx2(const Kernel &k, const WindowRing &ring, Scratch &s,
                                      BYTE *out, std::size_t bytes, LONG offset)
{
    grouped_row_body(k, ring, s, out, bytes, offset);
}
#endif

using GroupedRow = void (*)(const Kernel &, const WindowRing &, Scratch &, BYTE *, std::size_t,
                            LONG);

GroupedRow grouped_for()
{
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) return grouped_row_avx2;
#endif
    return grouped_row_plain;
}

} // namespace

LONG PyxConvolImage(PRGMON *pMon, HIMAGE hImage, LONG size, const LONG *pKernel, LONG divisor,
                    LONG offset)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    std::size_t pix;
    if (img->bitsperpixel == 24)
        pix = 3;
    else if (img->bitsperpixel == 8 && img->imagetype == PYX_IMAGETYPE_GRAY)
        pix = 1;
    else
        return PYXERR_TYPE;
    // A missing kernel, a size below 1 and a zero divisor cannot be carried
    // out; they are refused like an even size.
    if (size % 2 == 0 || size < 1 || !pKernel || divisor == 0) return PYXERR_PARAM;

    Progress progress(pMon);
    Kernel kernel(size, pix);
    if (!kernel) return PYXERR_NOMEM;
    kernel.convert(pKernel, divisor);
    WindowRing ring(img, size, pix, img->cx);
    Scratch scratch;
    if (!ring || !scratch) return PYXERR_NOMEM;

    const std::size_t bytes = static_cast<std::size_t>(img->cx) * pix;
    const FusedRow fused = fused_for(size, kernel.fits16);
    const GroupedRow grouped = grouped_for();
    const BYTE *src[25];
    std::uint32_t w[25];
    if (fused)
        for (std::size_t c = 0; c < kernel.cells; ++c)
            w[c] = static_cast<std::uint32_t>(kernel.weights[c]);
    for (LONG y = 0; y < img->cy; ++y) {
        ring.prepare(y);
        if (fused) {
            for (std::size_t c = 0; c < kernel.cells; ++c)
                src[c] = ring.buffer(c / kernel.n) + (c % kernel.n) * pix;
            fused(row(img, y), src, w, offset, bytes);
        } else
            grouped(kernel, ring, scratch, row(img, y), bytes, offset);
        ring.advance();
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
            return PYXERR_CANCEL;
    }
    return 0;
}
