// invert.cpp -- negative of an image, in place.
//
// Bi-level, gray and true-colour images have every byte of every row
// complemented, padding included. Palette images keep their pixels and have
// their colour map complemented instead, each entry's gray level recomputed.

#include "colour.h"

using namespace pyx;

namespace {

// Complements n bytes; rows are whole 32-bit words, so n is a multiple of 4.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
PYX_CLONES_AVX2
#endif
void complement(BYTE *p, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<BYTE>(~p[k]);
}

} // namespace

LONG PyxInvertImage(PRGMON *pMon, HIMAGE hImage)
{
    Progress progress(pMon);
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    switch (img->imagetype) {
    case PYX_IMAGETYPE_BILEVEL:
    case PYX_IMAGETYPE_GRAY:
    case PYX_IMAGETYPE_TRUECOLOR: {
        const std::size_t bpl = static_cast<std::size_t>(img->bytesperline);
        for (LONG y = 0; y < img->cy; ++y) {
            complement(row(img, y), bpl);
            if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy)))
                return PYXERR_CANCEL;
        }
        return 0;
    }
    case PYX_IMAGETYPE_PALETTE: {
        const LONG n = map_entries(img->bitsperpixel);
        for (LONG i = 0; i < n; ++i) {
            RGBCOLOR &c = img->colormap[i];
            c = RGBCOLOR{static_cast<BYTE>(255 - c.blue), static_cast<BYTE>(255 - c.green),
                         static_cast<BYTE>(255 - c.red)};
            img->graymap[i] = entry_gray(c);
            if (progress.step(static_cast<ULONG>(i + 1), static_cast<ULONG>(n)))
                return PYXERR_CANCEL;
        }
        return 0;
    }
    default:
        return PYXERR_TYPE;
    }
}
