// bmp_fuzz.cpp -- BMP files from outside through imageio's bmp reader.

#include "imageio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return imageio_fuzz::run(imageio::Format::Bmp, data, size);
}
