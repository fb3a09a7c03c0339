// frect.cpp -- fill a rectangle of an image with one value or colour.
//
// A non-empty rectangle must lie inside the image (PYXERR_RANGE otherwise,
// nothing changed, no monitor call): its pixels would otherwise be other
// rows' or lie past the image. An empty one changes nothing but still walks
// its rows for the monitor, as it always has.

#include "image.h"

#include <algorithm>

using namespace pyx;

LONG PyxFillSubImage(PRGMON *pMon, HIMAGE hImage, LONG x, LONG y, LONG cx, LONG cy, LONG value,
                     const RGBCOLOR *pColor)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const bool empty = cx <= 0 || cy <= 0;
    if (!empty && (x < 0 || y < 0 || static_cast<std::int64_t>(x) + cx > img->cx ||
                   static_cast<std::int64_t>(y) + cy > img->cy))
        return PYXERR_RANGE;
    if (!empty && img->bitsperpixel == 24 && !pColor) return PYXERR_PARAM;

    Progress progress(pMon);
    const BYTE b = static_cast<BYTE>(value);
    for (LONG i = 0; i < cy; ++i) {
        if (!empty) {
            BYTE *r = row(img, y + i);
            switch (img->bitsperpixel) {
            case 1:
                for (LONG k = x; k < x + cx; ++k) {
                    const BYTE mask = static_cast<BYTE>(0x80 >> (k & 7));
                    r[k >> 3] = static_cast<BYTE>(value ? (r[k >> 3] | mask) : (r[k >> 3] & ~mask));
                }
                break;
            case 4:
                for (LONG k = x; k < x + cx; ++k) {
                    BYTE &p = r[k >> 1];
                    p = (k & 1) ? static_cast<BYTE>((p & 0xF0) | (b & 0x0F))
                                : static_cast<BYTE>((p & 0x0F) | (b << 4));
                }
                break;
            case 8:
                std::memset(r + x, b, static_cast<std::size_t>(cx));
                break;
            case 24: {
                BYTE *p = r + 3 * static_cast<std::size_t>(x);
                for (LONG k = 0; k < cx; ++k, p += 3) {
                    p[0] = pColor->blue;
                    p[1] = pColor->green;
                    p[2] = pColor->red;
                }
                break;
            }
            default:
                break;
            }
        }
        if (progress.step(static_cast<ULONG>(i + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    return 0;
}
