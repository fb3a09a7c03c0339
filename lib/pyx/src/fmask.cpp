// fmask.cpp -- fill through a mask: every image pixel under a non-zero byte
// of an 8-bit mask image gets the fill value or colour.

#include "draw.h"

using namespace pyx;

LONG PyxMaskFill(PRGMON *pMon, HIMAGE hImage, HIMAGE hMask, LONG x, LONG y, LONG value,
                 const RGBCOLOR *pColor)
{
    if (!hImage || !hMask) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    PYXIMAGE *mask = image_of(hMask);
    if (mask->bitsperpixel != 8) return PYXERR_PARAM; // before any monitor call
    Progress progress(pMon);
    if (img->bitsperpixel == 24 && !pColor) return PYXERR_PARAM;

    // The mask's top left pixel lies at (x, y). The covered area is cut to the
    // image on every side: a mask hanging over the left or top edge fills
    // only what lies inside, as one over the right or bottom edge does.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + mask->cx, img->cx);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + mask->cy, img->cy);
    if (left >= right || top >= bottom) return 0;

    const auto total = static_cast<ULONG>(bottom - top);
    const bool set = value != 0;
    const RGBCOLOR c = pColor ? *pColor : RGBCOLOR{0, 0, 0};
    for (std::int64_t iy = top; iy < bottom; ++iy) {
        BYTE *r = row(img, static_cast<LONG>(iy));
        const BYTE *m = row(mask, static_cast<LONG>(iy - y)) + (left - x); // over column left
        for (auto ix = static_cast<LONG>(left); ix < right; ++ix) {
            if (*m++ == 0) continue;
            switch (img->bitsperpixel) {
            case 1:
                put_bit(r, ix, set);
                break;
            case 4:
                put_nibble(r, ix, value);
                break;
            case 8:
                r[ix] = static_cast<BYTE>(value);
                break;
            case 24: {
                BYTE *p = r + 3 * static_cast<std::size_t>(ix);
                p[0] = c.blue;
                p[1] = c.green;
                p[2] = c.red;
                break;
            }
            default:
                break;
            }
        }
        if (progress.step(static_cast<ULONG>(iy - top + 1), total)) return PYXERR_CANCEL;
    }
    return 0;
}
