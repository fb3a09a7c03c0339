// rgb.cpp -- conversion of any image to true colour, and extraction of one
// colour channel as a gray image.

#include "colour.h"

using namespace pyx;

LONG PyxConvertToRgb(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    if (cx == 0) cx = src->cx;
    if (cy == 0) cy = src->cy;
    if (!image_size_fits(cx, cy, 24)) return PYXERR_NOMEM;

    const bool scaled = cx != src->cx || cy != src->cy;
    ScopedTables st;
    if (scaled) {
        if (const LONG rc = PyxCreateScalingTables(src->cx, src->cy, cx, cy, &st.t)) return rc;
    }
    NewImage dst;
    if (const LONG rc = PyxCreateImage(dst.out(), cx, cy, 24, src->xres, src->yres,
                                       PYX_IMAGETYPE_TRUECOLOR))
        return rc;

    PYXIMAGE *out = dst.img();
    for (LONG y = 0; y < cy; ++y) {
        BYTE *d = row(out, y);
        if (scaled) PyxGetScaledImageBits(hSrc, &st.t, y, 1, d, PYXBITS_RGB);
        else PyxGetImageBits(hSrc, y, 1, d, PYXBITS_RGB);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}

LONG PyxExtractChannel(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG channel)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    const LONG cx = src->cx;
    const LONG cy = src->cy;

    Mem<BYTE> rgb(3 * static_cast<std::size_t>(cx));
    if (!rgb) return PYXERR_NOMEM;
    NewImage dst;
    if (const LONG rc = PyxCreateImage(dst.out(), cx, cy, 8, src->xres, src->yres, PYX_IMAGETYPE_GRAY))
        return rc;

    // Offset of the component within a blue, green, red triple; any other
    // channel leaves the image black.
    const int offset = channel == 0 ? 2 : channel == 1 ? 1 : channel == 2 ? 0 : -1;
    PYXIMAGE *out = dst.img();
    for (LONG y = 0; y < cy; ++y) {
        if (offset >= 0) {
            PyxGetImageBits(hSrc, y, 1, rgb.get(), PYXBITS_RGB);
            const BYTE *s = rgb.get() + offset;
            BYTE *d = row(out, y);
            for (LONG x = 0; x < cx; ++x, s += 3) d[x] = *s;
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}
