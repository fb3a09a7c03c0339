// contour_fuzz.cpp -- contour extraction on any mask: nothing outside the
// image is read, every trace ends, and every returned vertex lies inside the
// image with each polygon closed.

#include <pyx/pyx.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4) return 0;
    const LONG cx = 1 + data[0] % 64;
    const LONG cy = 1 + data[1] % 64;
    const LONG bpp = (data[2] & 3) == 1 ? 24 : (data[2] & 3) == 2 ? 4 : 8;
    const LONG maxCount = data[3] % 4;
    data += 4;
    size -= 4;

    HIMAGE h = nullptr;
    if (PyxCreateImage(&h, cx, cy, bpp, 0, 0, bpp == 24 ? 4 : 2) != 0) return 0;
    IMAGEINFO info;
    PyxGetImageInfo(h, &info);
    // The mask: input bytes, repeated, sparse enough to give many objects.
    BYTE *pixels = PyxGetImageDataAddr(h, 0);
    for (LONG i = 0; size && i < info.imagesize; ++i) {
        const BYTE b = data[static_cast<size_t>(i) % size];
        pixels[i] = (b & 0x80) ? b : 0;
    }

    PYXCONTOUR *list = nullptr;
    const LONG rc = PyxExtractContours(h, &list, maxCount);
    if (bpp == 4 && info.bytesperline < cx) {
        if (rc != PYXERR_PARAM) std::abort();
    } else if (rc != 0) {
        std::abort();
    }
    LONG n = 0;
    for (const PYXCONTOUR *c = list; c; c = c->next, ++n) {
        const PYXCONTOURPT *first = c->first, *last = nullptr;
        LONG points = 0;
        for (const PYXCONTOURPT *p = first; p; p = p->next, ++points) {
            if (p->x < 0 || p->y < 0 || p->x >= cx || p->y >= cy) std::abort();
            last = p;
        }
        if (points != c->points || points < 2 || last->x != first->x || last->y != first->y)
            std::abort();
    }
    if (list && list->count != n) std::abort();
    if (maxCount && n > maxCount) std::abort();
    PyxDeleteContourList(list);
    PyxDeleteImage(h);
    return 0;
}
