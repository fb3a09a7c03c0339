// pnm_fuzz.cpp -- PNM files from outside through imageio's pnm reader.

#include "imageio_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return imageio_fuzz::run(imageio::Format::Pnm, data, size);
}
