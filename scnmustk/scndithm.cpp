// scndithm.cpp -- colour halftone data of the instance's image: three
// packed bit planes (per eight pixels one byte of red, green and blue bits)
// in the first three quarters of the data area become 4-bit indices of
// paletteCol1bit, in place. A diagnostic block on standard output tells the
// data size of every conversion.
#include "expand.h"
#include "scnmustk.h"

#include <cstdio>

// Without an image (or with one the library does not know) there is no
// data area to convert and no size to tell: nothing is done.
void ConvertDitherColor(SCANNER *s)
{
    if (!s || !s->hImage) return;
    IMAGEINFO info{};
    if (PyxGetImageInfo(s->hImage, &info) != 0) return;
    BYTE *data = PyxGetImageDataAddr(s->hImage, 0);
    if (!data) return;
    const LONG S = info.imagesize;
    std::printf("\nConverting dithered color:\n\n-------------------------\nImage size: %d\n",
                static_cast<int>(S));
    std::fflush(stdout);
    if (S > 0) ConvertDitherColorData(data, static_cast<ULONG>(S));
}
