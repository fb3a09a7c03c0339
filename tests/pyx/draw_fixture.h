// Helpers of the drawing, fill and contour tests: owned images and brushes,
// seeded random images of every pixel format, and a CRC to fold results into.
#pragma once

#include <crc.h>
#include <pyx/pyx.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace drawtest {

struct ImageDeleter
{
    void operator()(void *h) const { PyxDeleteImage(h); }
};
using Image = std::unique_ptr<void, ImageDeleter>;

struct BrushDeleter
{
    void operator()(PYXBRUSH *b) const { PyxDeleteBrush(b); }
};
using Brush = std::unique_ptr<PYXBRUSH, BrushDeleter>;

inline Image make_image(LONG cx, LONG cy, LONG bpp, LONG type)
{
    HIMAGE h = nullptr;
    PyxCreateImage(&h, cx, cy, bpp, 0, 0, type);
    return Image(h);
}

inline Brush make_brush(LONG cx, LONG cy, const std::vector<LONG> &weights)
{
    PYXBRUSH *b = nullptr;
    PyxCreateBrush(&b, cx, cy, weights.data());
    return Brush(b);
}

inline PYXIMAGE *rec(const Image &img)
{
    return static_cast<PYXIMAGE *>(img.get());
}
inline BYTE *row(const Image &img, LONG y)
{
    return PyxGetImageDataAddr(img.get(), y);
}

// Pixel value as an integer: index for up to 8 bits, 0xRRGGBB for 24 bits.
inline LONG pixel(const Image &img, LONG x, LONG y)
{
    LONG index = 0;
    RGBCOLOR c{};
    PyxGetImagePixel(img.get(), x, y, &index, &c);
    if (rec(img)->bitsperpixel == 24) return (c.red << 16) | (c.green << 8) | c.blue;
    return index;
}

// The pixel formats the library works with, as (bits, image type).
struct Format
{
    LONG bpp, type;
};
inline constexpr Format kFormats[] = {{1, 1}, {4, 2}, {4, 3}, {8, 2}, {8, 3}, {24, 4}};

// A random image of the given format; every byte of the pixel data random
// (padding included, which the operations must leave as it is).
inline Image random_image(std::mt19937 &rng, LONG cx, LONG cy, Format f)
{
    Image img = make_image(cx, cy, f.bpp, f.type);
    BYTE *p = row(img, 0);
    const auto n = static_cast<std::size_t>(rec(img)->datasize);
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<BYTE>(rng() >> 24);
    return img;
}

inline LONG uniform(std::mt19937 &rng, LONG lo, LONG hi) // lo..hi inclusive
{
    return lo + static_cast<LONG>(rng() % static_cast<std::uint32_t>(hi - lo + 1));
}

// The tests' one CRC, with the pieces a drawing result is made of.
class Crc32 : public zevtest::Crc32
{
  public:
    void add_long(LONG v) { add_int(v); }
    void add_image(const Image &img)
    {
        add(row(img, 0), static_cast<std::size_t>(rec(img)->datasize));
    }
};

} // namespace drawtest
