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
// Bit-exact promise: the int16 path (taken when every w fits 16 bits) and the
// generic 32-bit path give the same sums; reference_convolve in the tests
// checks both against a plain loop.

#include "window.h"

#include <limits>
#include <vector>

using namespace pyx;

namespace {

constexpr std::size_t kChunk = 512; // bytes of a row processed at a time

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define PYX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PYX_VECTOR_CLONES
#endif

// acc[i] += w * src[i] for i < n; 16-bit weights.
PYX_VECTOR_CLONES
void mac16(std::uint32_t *acc, const BYTE *src, std::int16_t w, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += static_cast<std::uint32_t>(static_cast<std::int32_t>(w) * static_cast<std::int16_t>(src[i]));
}

// The same modulo 2^32 for any weight.
PYX_VECTOR_CLONES
void mac32(std::uint32_t *acc, const BYTE *src, std::uint32_t w, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) acc[i] += w * static_cast<std::uint32_t>(src[i]);
}

PYX_VECTOR_CLONES
void store_result(BYTE *dst, const std::uint32_t *acc, LONG offset, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t v = static_cast<std::int64_t>(offset) + (static_cast<std::int32_t>(acc[i]) >> 12);
        dst[i] = static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

} // namespace

LONG PyxConvolImage(PRGMON *pMon, HIMAGE hImage, LONG size, const LONG *pKernel, LONG divisor, LONG offset)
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
    const std::size_t n = static_cast<std::size_t>(size);
    const std::size_t cells = n * n;
    Buffer<std::int32_t> weights(cells);
    if (!weights) return PYXERR_NOMEM;
    bool fits16 = true;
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
    WindowRing ring(img, size, pix, img->cx);
    Buffer<std::uint32_t> acc(kChunk);
    if (!ring || !acc) return PYXERR_NOMEM;

    const std::size_t bytes = static_cast<std::size_t>(img->cx) * pix;
    for (LONG y = 0; y < img->cy; ++y) {
        ring.prepare(y);
        BYTE *out = row(img, y);
        for (std::size_t x0 = 0; x0 < bytes; x0 += kChunk) {
            const std::size_t len = std::min(kChunk, bytes - x0);
            std::memset(acc.get(), 0, len * sizeof(std::uint32_t));
            for (std::size_t e = 0; e < n; ++e) {
                const BYTE *buf = ring.buffer(e) + x0;
                for (std::size_t f = 0; f < n; ++f) {
                    const std::int32_t w = weights[e * n + f];
                    if (w == 0) continue;
                    if (fits16)
                        mac16(acc.get(), buf + f * pix, static_cast<std::int16_t>(w), len);
                    else
                        mac32(acc.get(), buf + f * pix, static_cast<std::uint32_t>(w), len);
                }
            }
            store_result(out + x0, acc.get(), offset, len);
        }
        ring.advance();
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy))) return PYXERR_CANCEL;
    }
    return 0;
}
