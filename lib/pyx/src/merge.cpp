// merge.cpp -- copy one image into another, through the source's alpha plane
// when it has one.
//
// The source lands with its top left pixel at (x, y) of the destination and
// is cut to the destination. Without an alpha plane pixels are copied; with
// one, pixels of weight 0 are skipped, and 8-bit gray and 24-bit pixels are
// blended byte by byte as (d * (255 - w) + s * w) / 255.
//
// The alpha plane is read as one byte per source pixel. A plane that is not
// an 8-bit image at least the source's size would be read past its end, so it
// is refused with PYXERR_MISMATCH.

#include "image.h"

#include <algorithm>

using namespace pyx;

LONG PyxMergeImage(PRGMON *pMon, HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y)
{
    if (!hDst || !hSrc) return PYXERR_PARAM;
    PYXIMAGE *dst = image_of(hDst);
    PYXIMAGE *src = image_of(hSrc);
    if (dst->bitsperpixel != src->bitsperpixel || dst->imagetype != src->imagetype)
        return PYXERR_MISMATCH;
    PYXIMAGE *alpha = alpha_of(hSrc) ? image_of(alpha_of(hSrc)) : nullptr;
    if (alpha && (alpha->bitsperpixel != 8 || alpha->cx < src->cx || alpha->cy < src->cy))
        return PYXERR_MISMATCH;

    // The source's rectangle placed at (x, y), cut to the destination.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right =
        std::min<std::int64_t>(static_cast<std::int64_t>(x) + src->cx, dst->cx);
    const std::int64_t bottom =
        std::min<std::int64_t>(static_cast<std::int64_t>(y) + src->cy, dst->cy);
    if (left >= right || top >= bottom) return 0;

    Progress progress(pMon);
    const LONG bpp = dst->bitsperpixel;
    const bool blend = bpp == 24 || (bpp == 8 && dst->imagetype == PYX_IMAGETYPE_GRAY);
    const LONG rows = static_cast<LONG>(bottom - top);
    const LONG x0 = static_cast<LONG>(left), x1 = static_cast<LONG>(right);
    for (LONG k = 0; k < rows; ++k) {
        const LONG dy = static_cast<LONG>(top) + k;
        const LONG sy = dy - y;
        BYTE *d = row(dst, dy);
        const BYTE *s = row(src, sy);
        const BYTE *a = alpha ? row(alpha, sy) : nullptr;
        for (LONG dx = x0; dx < x1; ++dx) {
            const LONG sx = dx - x;
            const LONG w = a ? a[sx] : 255;
            if (w == 0) continue;
            switch (bpp) {
            case 1:
                put_bit(d, dx, get_bit(s, sx));
                break;
            case 4:
                put_nibble(d, dx, get_nibble(s, sx));
                break;
            case 8:
                if (a && blend)
                    d[dx] = static_cast<BYTE>((d[dx] * (255 - w) + s[sx] * w) / 255);
                else
                    d[dx] = s[sx];
                break;
            case 24: {
                BYTE *pd = d + 3 * static_cast<std::size_t>(dx);
                const BYTE *ps = s + 3 * static_cast<std::size_t>(sx);
                for (int c = 0; c < 3; ++c)
                    pd[c] = a ? static_cast<BYTE>((pd[c] * (255 - w) + ps[c] * w) / 255) : ps[c];
                break;
            }
            default:
                break;
            }
        }
        if (progress.step(static_cast<ULONG>(k + 1), static_cast<ULONG>(rows)))
            return PYXERR_CANCEL;
    }
    return 0;
}
