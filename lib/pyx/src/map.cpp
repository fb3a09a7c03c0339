// map.cpp -- compatible images: a copy of an image in the pixel format and
// image type of a model image, made by the conversion that fits the model's
// type, with the source's alpha plane carried over.

#include "reduce.h"

using namespace pyx;

LONG PyxCreateCompatibleImage(PRGMON *pMon, HIMAGE hModel, HIMAGE hSrc, HIMAGE *phDst, LONG cx,
                              LONG cy)
{
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hModel || !hSrc) return PYXERR_PARAM;
    const PYXIMAGE *model = image_of(hModel);
    // 2^n for the model's depth; a depth without a colour map (24 bits) asks
    // for more levels or colours than the conversions take, and they refuse.
    const LONG n = model->bitsperpixel;
    const LONG colours = n >= 1 && n <= 24 ? LONG{1} << n : 0;

    LONG rc = 0;
    switch (model->imagetype) {
    case PYX_IMAGETYPE_BILEVEL:
        rc = PyxConvertToMonochrome(pMon, hSrc, phDst, cx, cy, PYXMONO_DIFFUSION, 50, 2, 0, 0);
        break;
    case PYX_IMAGETYPE_GRAY:
        rc = PyxConvertToGrayscale(pMon, hSrc, phDst, cx, cy, colours);
        break;
    case PYX_IMAGETYPE_PALETTE:
        rc = PyxConvertToPalette(pMon, hSrc, phDst, cx, cy, PYXPAL_DIFFUSION, 1, 0, colours,
                                 model->colormap);
        break;
    case PYX_IMAGETYPE_TRUECOLOR:
        rc = PyxConvertToRgb(pMon, hSrc, phDst, cx, cy);
        break;
    default:
        return 0;
    }
    if (rc != 0 || !*phDst) return rc;

    // A result that silently lacked the source's alpha plane would be a
    // failure reported as success: when the copy cannot be made, the result
    // goes and the copy's code is returned.
    if (const LONG arc = PyxSetImageAlpha(*phDst, alpha_of(hSrc)); arc != 0) {
        PyxDeleteImage(*phDst);
        *phDst = nullptr;
        return arc;
    }
    return 0;
}
