// jpeg_fuzz.cpp -- JPEG files from outside through imageio's jpeg reader.

#include "imageio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return imageio_fuzz::run(imageio::Format::Jpeg, data, size);
}
