// memimage_fuzz.cpp -- memory images from outside: any block either becomes
// an image or is refused; nothing outside the block is read.

#include <pyx/pyx.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A private copy of exactly `size` bytes, so the address sanitizer sees
    // any read past the block.
    std::vector<uint8_t> block(data, data + size);
    HIMAGE h = nullptr;
    if (PyxCopyImageFromMemoryN(&h, block.data(), block.size()) == 0) {
        LONG size11 = 0;
        PyxGetImageAttr(h, PYXATTR_MEMSIZE, &size11);
        std::vector<uint8_t> out(static_cast<size_t>(size11));
        PyxCopyImageToMemory(h, out.data());
        HIMAGE again = nullptr;
        PyxCopyImageFromMemoryN(&again, out.data(), out.size());
        PyxFlipImageHorizontal(nullptr, again);
        PyxDeleteImage(again);
        PyxDeleteImage(h);
    }
    if (size >= PYX_HEADER_SIZE) {
        IMAGEINFO info;
        PyxGetMemoryImageInfo(block.data(), &info);
    }
    return 0;
}
