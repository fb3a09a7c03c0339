// invert.cpp -- negative of an image, in place.
//
// Bi-level, gray and true-colour images have every byte of every row
// complemented, padding included. Palette images keep their pixels and have
// their colour map complemented instead, each entry's gray level recomputed.

#include "colour.h"
#include "simd.h"

using namespace pyx;

namespace {

// Complements n bytes; rows are whole 32-bit words, so n is a multiple of 4.
// Built plainly and for AVX2.
PYX_SIMD_INLINE void complement_body(BYTE *p, std::size_t n)
{
    for (std::size_t k = 0; k < n; ++k) p[k] = static_cast<BYTE>(~p[k]);
}
void complement_plain(BYTE *p, std::size_t n)
{
    complement_body(p, n);
}
#if PYX_X86_SIMD
PYX_TARGET_AVX2 void complement_avx2(BYTE *p, std::size_t n)
{
    complement_body(p, n);
}
#endif

using ComplementRow = void (*)(BYTE *, std::size_t);

ComplementRow complement_for()
{
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) return complement_avx2;
#endif
    return complement_plain;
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
        const ComplementRow complement = complement_for();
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
