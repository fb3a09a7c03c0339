// mosaic.cpp -- fill square blocks of an image with their mean.
//
// Blocks start at the top left; those at the right and bottom edges are cut
// short by the image. Each channel's mean is sum / count, truncating.

#include "window.h"

#include <algorithm>

using namespace pyx;

LONG PyxMosaic(PRGMON *pMon, HIMAGE hImage, LONG blockSize)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    std::size_t pix;
    if (img->imagetype == PYX_IMAGETYPE_GRAY && img->bitsperpixel == 8)
        pix = 1;
    else if (img->imagetype == PYX_IMAGETYPE_TRUECOLOR && img->bitsperpixel == 24)
        pix = 3;
    else
        return PYXERR_TYPE;
    // A block of less than one pixel cannot tile the image.
    if (blockSize < 1) return PYXERR_PARAM;

    Progress progress(pMon);
    const LONG W = img->cx, H = img->cy;
    const LONG bands =
        static_cast<LONG>((static_cast<std::int64_t>(H) + blockSize - 1) / blockSize);
    const std::size_t rowBytes = static_cast<std::size_t>(W) * pix;
    Buffer<std::uint64_t> sums(rowBytes);
    if (!sums) return PYXERR_NOMEM;

    for (LONG band = 0; band < bands; ++band) {
        const LONG y0 = static_cast<LONG>(static_cast<std::int64_t>(band) * blockSize);
        const LONG y1 =
            static_cast<LONG>(std::min<std::int64_t>(H, static_cast<std::int64_t>(y0) + blockSize));
        // Column sums over the band's rows, then block sums along the row.
        std::fill(sums.get(), sums.get() + rowBytes, 0);
        for (LONG yy = y0; yy < y1; ++yy) {
            const BYTE *r = row(img, yy);
            for (std::size_t i = 0; i < rowBytes; ++i) sums[i] += r[i];
        }
        for (LONG x0 = 0; x0 < W; x0 = static_cast<LONG>(std::min<std::int64_t>(
                                      W, static_cast<std::int64_t>(x0) + blockSize))) {
            const LONG x1 = static_cast<LONG>(
                std::min<std::int64_t>(W, static_cast<std::int64_t>(x0) + blockSize));
            const std::uint64_t count =
                static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
            BYTE mean[3] = {};
            for (std::size_t c = 0; c < pix; ++c) {
                std::uint64_t s = 0;
                for (LONG x = x0; x < x1; ++x) s += sums[static_cast<std::size_t>(x) * pix + c];
                mean[c] = static_cast<BYTE>(s / count);
            }
            for (LONG yy = y0; yy < y1; ++yy) {
                BYTE *p = row(img, yy) + static_cast<std::size_t>(x0) * pix;
                for (LONG x = x0; x < x1; ++x, p += pix)
                    for (std::size_t c = 0; c < pix; ++c) p[c] = mean[c];
            }
        }
        if (progress.step(static_cast<ULONG>(band + 1), static_cast<ULONG>(bands)))
            return PYXERR_CANCEL;
    }
    return 0;
}
