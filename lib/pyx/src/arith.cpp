// arith.cpp -- saturating addition of one image to another.
//
// The caller's source must have the destination's pixel format and at least
// its size; a source that does not is refused rather than read past its end
// (PYXERR_MISMATCH for another format, PYXERR_RANGE for a smaller image).
// Valid calls give the same bytes as the plain byte loop.

#include "image.h"
#include "simd.h"

#if PYX_X86_SIMD
#include <immintrin.h>
#endif

using namespace pyx;

namespace {

// min(255, d + s): the byte-saturating add of the vector units, 32 or 16
// bytes at a time, the rest by the plain rule.
void add_plain(BYTE *d, const BYTE *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned v = static_cast<unsigned>(d[i]) + s[i];
        d[i] = static_cast<BYTE>(v > 255 ? 255 : v);
    }
}

#if PYX_X86_SIMD
PYX_TARGET_AVX2 void add_avx2(BYTE *d, const BYTE *s, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(d + i), _mm256_adds_epu8(a, b));
    }
    add_plain(d + i, s + i, n - i);
}
void add_sse2(BYTE *d, const BYTE *s, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d + i), _mm_adds_epu8(a, b));
    }
    add_plain(d + i, s + i, n - i);
}
#endif

using AddRow = void (*)(BYTE *, const BYTE *, std::size_t);

AddRow add_saturate_for()
{
#if PYX_X86_SIMD
    const SimdLevel level = simd_level();
    if (level >= SimdLevel::Avx2) return add_avx2;
    if (level >= SimdLevel::Sse2) return add_sse2;
#endif
    return add_plain;
}

} // namespace

LONG PyxAddImage(PRGMON *pMon, HIMAGE hDst, HIMAGE hSrc)
{
    if (!hDst || !hSrc) return PYXERR_PARAM;
    PYXIMAGE *dst = image_of(hDst);
    PYXIMAGE *src = image_of(hSrc);
    std::size_t bytes = 0;
    if (dst->imagetype == PYX_IMAGETYPE_GRAY && dst->bitsperpixel == 8)
        bytes = static_cast<std::size_t>(dst->cx);
    else if (dst->imagetype == PYX_IMAGETYPE_TRUECOLOR && dst->bitsperpixel == 24)
        bytes = 3 * static_cast<std::size_t>(dst->cx);
    else
        return PYXERR_TYPE;
    if (src->bitsperpixel != dst->bitsperpixel || src->imagetype != dst->imagetype)
        return PYXERR_MISMATCH;
    if (src->cx < dst->cx || src->cy < dst->cy) return PYXERR_RANGE;

    const AddRow add_saturate = add_saturate_for();
    // Rows without padding that follow one another in both images are one
    // run when nobody watches.
    if (!pMon && bytes == static_cast<std::size_t>(dst->bytesperline) &&
        dst->bytesperline == src->bytesperline && dst->cy <= src->cy) {
        add_saturate(row(dst, 0), row(src, 0), bytes * static_cast<std::size_t>(dst->cy));
        return 0;
    }
    // A cancel ends without the closing monitor call; only a finished run
    // makes it.
    for (LONG y = 0; y < dst->cy; ++y) {
        add_saturate(row(dst, y), row(src, y), bytes);
        if (pMon) {
            pMon->current = static_cast<ULONG>(y + 1);
            pMon->total = static_cast<ULONG>(dst->cy);
            if (pMon->watch && pMon->watch(pMon) != 0) return PYXERR_CANCEL;
        }
    }
    Progress(pMon).finish();
    return 0;
}
