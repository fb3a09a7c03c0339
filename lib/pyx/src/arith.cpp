// arith.cpp -- saturating addition of one image to another.
//
// The caller's source must have the destination's pixel format and at least
// its size; a source that does not is refused rather than read past its end
// (PYXERR_MISMATCH for another format, PYXERR_RANGE for a smaller image).
// Valid calls give the same bytes as the plain byte loop.

#include "image.h"

using namespace pyx;

namespace {

// min(255, d + s) in the form compilers turn into a saturating vector add.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void add_saturate(BYTE *d, const BYTE *s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const BYTE sum = static_cast<BYTE>(d[i] + s[i]);
        d[i] = sum < d[i] ? BYTE{255} : sum;
    }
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
