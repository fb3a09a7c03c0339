// dump.cpp -- memory images: an image record followed by its alpha record,
// as one contiguous block for hand-over to other programs and files.
//
// Memory images come from outside, so a block is believed only when its
// header agrees with itself: known depth and image type, positive sizes,
// bytesperline, datasize and memsize as they follow from cx, cy and the depth.

#include "image.h"

#include <cstring>

using namespace pyx;

namespace pyx {
void attach_alpha(HIMAGE hImage, HIMAGE hAlpha);

std::int64_t check_record(const BYTE *p, std::size_t avail)
{
    if (avail < PYX_HEADER_SIZE) return -1;
    PYXIMAGE hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    const LONG bpp = hdr.bitsperpixel;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) return -1;
    if (hdr.imagetype < 1 || hdr.imagetype > 4) return -1;
    if (hdr.cx <= 0 || hdr.cy <= 0) return -1;
    const std::int64_t bpl = bytes_per_line(hdr.cx, bpp);
    if (bpl < 0 || hdr.bytesperline != bpl) return -1;
    const std::int64_t datasize = bpl * hdr.cy;
    if (datasize > INT32_MAX || hdr.datasize != datasize) return -1;
    const std::int64_t memsize = PYX_HEADER_SIZE + datasize;
    if (memsize > INT32_MAX || hdr.memsize != memsize) return -1;
    if (static_cast<std::uint64_t>(memsize) > avail) return -1;
    return memsize;
}
} // namespace pyx

LONG PyxCopyImageToMemory(HIMAGE hImage, void *pDst)
{
    if (!hImage || !pDst) return PYXERR_PARAM;
    const PYXIMAGE *img = image_of(hImage);
    auto *dst = static_cast<BYTE *>(pDst);
    std::memcpy(dst, img, static_cast<std::size_t>(img->memsize));
    if (HIMAGE alpha = alpha_of(hImage)) {
        const PYXIMAGE *a = image_of(alpha);
        std::memcpy(dst + img->memsize, a, static_cast<std::size_t>(a->memsize));
    }
    return 0;
}

LONG PyxGetMemoryImageInfo(const void *pMem, IMAGEINFO *pInfo)
{
    if (!pMem || !pInfo) return PYXERR_PARAM;
    const auto *p = static_cast<const BYTE *>(pMem);
    // Only the header is read, so only the header's own fields are checked.
    if (check_record(p, SIZE_MAX) < 0) return PYXERR_PARAM;
    PYXIMAGE hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    pInfo->bitsperpixel = hdr.bitsperpixel;
    pInfo->bytesperline = hdr.bytesperline;
    pInfo->cx = hdr.cx;
    pInfo->cy = hdr.cy;
    pInfo->xres = hdr.xres;
    pInfo->yres = hdr.yres;
    pInfo->compression = hdr.compression;
    pInfo->filetype = hdr.filetype;
    pInfo->imagetype = hdr.imagetype;
    pInfo->imagesize = hdr.bytesperline * hdr.cy;
    return 0;
}

namespace {

// Makes an image from one checked record; the record's bytes replace the
// whole new record, header, maps and pixels.
LONG image_from_record(const BYTE *p, HIMAGE *phImage)
{
    PYXIMAGE hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    LONG rc = PyxCreateImage(phImage, hdr.cx, hdr.cy, hdr.bitsperpixel, 0, 0, hdr.imagetype);
    if (rc != 0) return rc;
    std::memcpy(*phImage, p, static_cast<std::size_t>(hdr.memsize));
    return 0;
}

} // namespace

LONG PyxCopyImageFromMemoryN(HIMAGE *phImage, const void *pMem, size_t cbMem)
{
    if (!phImage) return PYXERR_PARAM;
    *phImage = nullptr;
    if (!pMem) return PYXERR_PARAM;
    const auto *p = static_cast<const BYTE *>(pMem);

    const std::int64_t memsize = check_record(p, cbMem);
    if (memsize < 0) return PYXERR_PARAM;
    PYXIMAGE hdr;
    std::memcpy(&hdr, p, sizeof hdr);
    const BYTE *alphaRecord = nullptr;
    if (hdr.alpha != 0) {
        alphaRecord = p + memsize;
        if (check_record(alphaRecord, cbMem - static_cast<std::size_t>(memsize)) < 0)
            return PYXERR_PARAM;
    }

    HIMAGE h = nullptr;
    LONG rc = image_from_record(p, &h);
    if (rc != 0) return rc;
    if (alphaRecord) {
        HIMAGE a = nullptr;
        rc = image_from_record(alphaRecord, &a);
        if (rc != 0) {
            image_of(h)->alpha = 0;
            PyxDeleteImage(h);
            return rc;
        }
        // One level only: a plane's own alpha word describes nothing here.
        image_of(a)->alpha = 0;
        attach_alpha(h, a);
    } else {
        image_of(h)->alpha = 0;
    }
    *phImage = h;
    return 0;
}

LONG PyxCopyImageFromMemory(HIMAGE *phImage, const void *pMem)
{
    return PyxCopyImageFromMemoryN(phImage, pMem, SIZE_MAX);
}
