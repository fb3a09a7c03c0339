// tiff_fuzz.cpp -- TIFF files from outside through imageio's tiff reader.

#include "imageio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return imageio_fuzz::run(imageio::Format::Tiff, data, size);
}
