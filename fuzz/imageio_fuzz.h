// imageio_fuzz.h -- the body shared by the image-file harnesses: any block
// either becomes an image or is refused with a code and a message. An image
// that was read must write back in the same format and read again.
#pragma once

#include <imageio/imageio.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace imageio_fuzz {

inline int run(imageio::Format format, const std::uint8_t *data, std::size_t size)
{
    // A private copy of exactly `size` bytes, so the address sanitizer sees
    // any read past the block.
    const std::vector<BYTE> block(data, data + size);
    imageio::ReadOptions options;
    options.format = format;
    options.maxImageBytes = std::size_t{16} << 20; // keeps each run quick
    options.order = size % 2 ? imageio::RowOrder::BottomUp : imageio::RowOrder::TopDown;
    HIMAGE h = nullptr;
    const imageio::Result r = imageio::read_memory(block, &h, options);
    if (!r) {
        if (h || r.message.empty()) std::abort();
        return 0;
    }
    if (!h) std::abort();
    IMAGEINFO info;
    PyxGetImageInfo(h, &info);
    if (static_cast<std::size_t>(info.imagesize) <= (std::size_t{1} << 20)) {
        std::vector<BYTE> out;
        imageio::WriteOptions wo;
        wo.order = options.order;
        if (!imageio::write_memory(h, format, out, wo)) std::abort();
        HIMAGE again = nullptr;
        if (!imageio::read_memory(out, &again, options)) std::abort();
        IMAGEINFO info2;
        PyxGetImageInfo(again, &info2);
        if (info2.cx != info.cx || info2.cy != info.cy) std::abort();
        PyxDeleteImage(again);
    }
    PyxDeleteImage(h);
    return 0;
}

} // namespace imageio_fuzz
