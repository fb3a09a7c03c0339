// alpha.cpp -- the alpha plane: a second, independent image owned by its
// image, deleted with it and copied in and out whole.

#include "image.h"

using namespace pyx;

namespace {
// The record's 32-bit word only says whether a plane is there; the handle
// itself lives in the block's prefix.
void attach(HIMAGE hImage, HIMAGE hAlpha)
{
    prefix_of(hImage)->alpha = hAlpha;
    PYXIMAGE *img = image_of(hImage);
    if (!hAlpha) img->alpha = 0;
    else if (img->alpha == 0) img->alpha = 1;
}
} // namespace

namespace pyx {
void attach_alpha(HIMAGE hImage, HIMAGE hAlpha) { attach(hImage, hAlpha); }
} // namespace pyx

BYTE *PyxGetImageAlphaAddr(HIMAGE hImage, LONG y)
{
    if (!hImage) return nullptr;
    HIMAGE alpha = alpha_of(hImage);
    return alpha ? row_clamped(image_of(alpha), y) : nullptr;
}

LONG PyxGetImageAlpha(HIMAGE hImage, HIMAGE *phAlpha)
{
    if (!phAlpha) return PYXERR_PARAM;
    *phAlpha = nullptr;
    if (!hImage) return PYXERR_PARAM;
    HIMAGE alpha = alpha_of(hImage);
    if (!alpha) return PYXERR_NOALPHA;
    return PyxCopyImage(alpha, phAlpha);
}

LONG PyxDeleteImageAlpha(HIMAGE hImage)
{
    if (!hImage) return PYXERR_PARAM;
    HIMAGE alpha = alpha_of(hImage);
    if (!alpha) return PYXERR_NOALPHA;
    PyxDeleteImage(alpha);
    attach(hImage, nullptr);
    return 0;
}

LONG PyxSetImageAlpha(HIMAGE hImage, HIMAGE hAlpha)
{
    if (!hImage) return PYXERR_PARAM;
    if (hAlpha == hImage) return PYXERR_PARAM; // an image cannot own itself
    if (HIMAGE old = alpha_of(hImage)) {
        // The caller may pass the plane the image already owns; copy before
        // the old one goes.
        if (old == hAlpha) {
            HIMAGE copy = nullptr;
            const LONG rc = PyxCopyImage(hAlpha, &copy);
            PyxDeleteImage(old);
            attach(hImage, copy);
            return rc;
        }
        PyxDeleteImage(old);
        attach(hImage, nullptr);
    }
    if (!hAlpha) return 0;
    HIMAGE copy = nullptr;
    const LONG rc = PyxCopyImage(hAlpha, &copy);
    attach(hImage, copy);
    return rc;
}
