// png_fuzz.cpp -- PNG files from outside through imageio's png reader.

#include "imageio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return imageio_fuzz::run(imageio::Format::Png, data, size);
}
