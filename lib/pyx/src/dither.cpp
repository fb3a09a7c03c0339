// dither.cpp -- ordered dithering of true-colour pixels onto the 6 x 6 x 6
// colour cube (index r * 36 + g * 6 + b, component = level * 51).
//
// The level of a component v at threshold t (the 16 x 16 Bayer element) is
// (1286 * v + 256 * t) >> 16: 0 to 5, and 5 for v = 255 at every position.
//
// Sources are read as blue, green, red rows; images of other depths are read
// through their colour map (PyxGetImageBits format 2), so no read ever runs
// past a row.

#include "reduce.h"

#include <algorithm>

using namespace pyx;

namespace {

inline LONG cube_level(BYTE v, LONG t)
{
    return (1286 * v + t * 256) >> 16;
}

// Dithers columns x0 to x1 - 1 of one source row (three bytes a pixel,
// starting at column 0) into the index row `dst` (one byte a pixel).
void dither_row(const BYTE *rgb, BYTE *dst, LONG y, LONG x0, LONG x1)
{
    const auto &trow = ddither16[static_cast<std::size_t>(y & 15)];
    for (LONG x = x0; x < x1; ++x) {
        const BYTE *p = rgb + 3 * static_cast<std::size_t>(x);
        const LONG t = trow[static_cast<std::size_t>(x & 15)];
        dst[x] = static_cast<BYTE>((cube_level(p[2], t) * 6 + cube_level(p[1], t)) * 6 +
                                   cube_level(p[0], t));
    }
}

// Row y of the source as colour triples: the row itself for 24-bit images,
// otherwise converted into `buf`.
const BYTE *colour_row(HIMAGE src, LONG y, BYTE *buf)
{
    PYXIMAGE *img = image_of(src);
    if (img->bitsperpixel == 24) return row(img, y);
    PyxGetImageBits(src, y, 1, buf, PYXBITS_RGB);
    return buf;
}

} // namespace

LONG PyxDitherRgb(PRGMON *, HIMAGE hSrc, HIMAGE *phDst)
{
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);

    NewImage result;
    const LONG rc = PyxCreateImage(result.out(), src->cx, src->cy, 8, src->xres, src->yres,
                                   PYX_IMAGETYPE_PALETTE);
    if (rc != 0) return rc;

    RGBCOLOR cube[216];
    for (LONG i = 0; i < 216; ++i)
        cube[i] = RGBCOLOR{static_cast<BYTE>(i % 6 * 51), static_cast<BYTE>(i / 6 % 6 * 51),
                           static_cast<BYTE>(i / 36 * 51)};
    PyxSetColormapEntries(result.get(), 0, 216, cube);

    Buffer<BYTE> buf;
    if (src->bitsperpixel != 24 && !buf.allocate(3 * static_cast<std::size_t>(src->cx)))
        return PYXERR_NOMEM;
    PYXIMAGE *dst = image_of(result.get());
    for (LONG y = 0; y < src->cy; ++y)
        dither_row(colour_row(hSrc, y, buf.get()), row(dst, y), y, 0, src->cx);
    *phDst = result.release();
    return 0;
}

// Only the part of the rectangle that lies inside both images is dithered.
// A destination that is not one byte a pixel cannot hold cube indices and is
// refused (PYXERR_TYPE) rather than overrun.
LONG PyxDitherRgbRect(HIMAGE hSrc, HIMAGE hDst, LONG x, LONG y, LONG cx, LONG cy)
{
    if (!hSrc || !hDst) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    PYXIMAGE *dst = image_of(hDst);
    if (dst->bitsperpixel != 8) return PYXERR_TYPE;

    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>({std::int64_t{x} + cx, src->cx, dst->cx});
    const std::int64_t bottom = std::min<std::int64_t>({std::int64_t{y} + cy, src->cy, dst->cy});
    if (left >= right || top >= bottom) return 0;

    Buffer<BYTE> buf;
    if (src->bitsperpixel != 24 && !buf.allocate(3 * static_cast<std::size_t>(src->cx)))
        return PYXERR_NOMEM;
    for (auto yy = static_cast<LONG>(top); yy < bottom; ++yy)
        dither_row(colour_row(hSrc, yy, buf.get()), row(dst, yy), yy, static_cast<LONG>(left),
                   static_cast<LONG>(right));
    return 0;
}
