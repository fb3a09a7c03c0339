// A program outside the tree: make an image, flip it, read a pixel back.
#include <pyx/pyx.h>

int main()
{
    HIMAGE h = nullptr;
    if (PyxCreateImage(&h, 4, 2, 8, 0, 0, PYX_IMAGETYPE_GRAY) != 0) return 1;
    PyxSetImagePixel(h, 0, 0, 200, nullptr);
    PyxFlipImageHorizontal(nullptr, h);
    LONG index = -1;
    PyxGetImagePixel(h, 3, 0, &index, nullptr);
    PyxDeleteImage(h);
    return index == 200 ? 0 : 1;
}
