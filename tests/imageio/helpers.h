// helpers.h -- test images of every kind and ways to compare them.
#pragma once

#include <imageio/imageio.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imageio_test {

// Deletes the image when the test ends.
struct ImageDeleter
{
    void operator()(void *h) const { PyxDeleteImage(h); }
};
using Image = std::unique_ptr<void, ImageDeleter>;

struct Kind
{
    const char *name;
    LONG type;
    LONG bits;
};

inline constexpr Kind kKinds[] = {
    {"bilevel", PYX_IMAGETYPE_BILEVEL, 1},      {"gray4", PYX_IMAGETYPE_GRAY, 4},
    {"gray8", PYX_IMAGETYPE_GRAY, 8},           {"palette1", PYX_IMAGETYPE_PALETTE, 1},
    {"palette4", PYX_IMAGETYPE_PALETTE, 4},     {"palette8", PYX_IMAGETYPE_PALETTE, 8},
    {"truecolor", PYX_IMAGETYPE_TRUECOLOR, 24},
};

inline std::uint32_t next_random(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// An image of the kind with a seeded pattern. `blocky` gives areas of 4 x 4
// equal pixels (for JPEG, which keeps such areas nearly exact); otherwise
// every pixel is random. Palette images get colours that are no gray ramp.
inline Image make_image(const Kind &kind, LONG cx, LONG cy, bool blocky = false,
                        std::uint32_t seed = 1, LONG xres = 11811, LONG yres = 3937)
{
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, kind.bits, xres, yres, kind.type), 0);
    Image img(h);
    std::uint32_t state = seed;
    if (kind.type == PYX_IMAGETYPE_PALETTE) {
        std::array<RGBCOLOR, 256> map{};
        for (auto &c : map) {
            const std::uint32_t v = next_random(state);
            c = RGBCOLOR{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                         static_cast<BYTE>(v >> 16)};
        }
        EXPECT_EQ(PyxSetColormapEntries(h, 0, kind.bits == 8 ? 256 : 1 << kind.bits, map.data()),
                  0);
    }
    std::vector<std::uint32_t> blocks(static_cast<std::size_t>((cx + 3) / 4 * ((cy + 3) / 4)));
    for (auto &b : blocks) b = next_random(state);
    for (LONG y = 0; y < cy; ++y) {
        for (LONG x = 0; x < cx; ++x) {
            const std::uint32_t v =
                blocky ? blocks[static_cast<std::size_t>((y / 4) * ((cx + 3) / 4) + x / 4)]
                       : next_random(state);
            const RGBCOLOR c{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                             static_cast<BYTE>(v >> 16)};
            const LONG mask = kind.bits >= 8 ? 0xFF : (LONG{1} << kind.bits) - 1;
            PyxSetImagePixel(h, x, y, static_cast<LONG>(v) & mask, &c);
        }
    }
    return img;
}

inline IMAGEINFO info_of(HIMAGE h)
{
    IMAGEINFO info{};
    PyxGetImageInfo(h, &info);
    return info;
}

// The colour of a pixel as the image shows it.
inline RGBCOLOR color_at(HIMAGE h, LONG x, LONG y)
{
    LONG index;
    RGBCOLOR c{};
    PyxGetImagePixel(h, x, y, &index, &c);
    return c;
}

// Same size and the same colour at every pixel; `flipped` compares row y of
// a with row cy - 1 - y of b. Returns the mean absolute difference per
// channel when `tolerance` is allowed, else requires equality.
inline double mean_difference(HIMAGE a, HIMAGE b, bool flipped = false)
{
    const IMAGEINFO ia = info_of(a), ib = info_of(b);
    if (ia.cx != ib.cx || ia.cy != ib.cy) return 1e9;
    double sum = 0;
    for (LONG y = 0; y < ia.cy; ++y) {
        for (LONG x = 0; x < ia.cx; ++x) {
            const RGBCOLOR ca = color_at(a, x, y);
            const RGBCOLOR cb = color_at(b, x, flipped ? ia.cy - 1 - y : y);
            sum += std::abs(ca.red - cb.red) + std::abs(ca.green - cb.green) +
                   std::abs(ca.blue - cb.blue);
        }
    }
    return sum / (3.0 * ia.cx * ia.cy);
}

// Exactly the same image: size, pixel format, type, colour map and pixel
// bytes (the padding bits after the last pixel excluded).
inline void expect_same_image(HIMAGE a, HIMAGE b)
{
    const IMAGEINFO ia = info_of(a), ib = info_of(b);
    ASSERT_EQ(ia.cx, ib.cx);
    ASSERT_EQ(ia.cy, ib.cy);
    ASSERT_EQ(ia.bitsperpixel, ib.bitsperpixel);
    EXPECT_EQ(ia.imagetype, ib.imagetype);
    if (ia.bitsperpixel <= 8) {
        const LONG n = 1L << ia.bitsperpixel;
        std::vector<RGBCOLOR> ma(static_cast<std::size_t>(n)), mb(static_cast<std::size_t>(n));
        PyxGetColormapEntries(a, 0, n, ma.data());
        PyxGetColormapEntries(b, 0, n, mb.data());
        for (LONG i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_TRUE(ma[k].red == mb[k].red && ma[k].green == mb[k].green &&
                        ma[k].blue == mb[k].blue)
                << "colour-map entry " << i;
        }
    }
    const std::size_t bits =
        static_cast<std::size_t>(ia.cx) * static_cast<std::size_t>(ia.bitsperpixel);
    for (LONG y = 0; y < ia.cy; ++y) {
        const BYTE *ra = PyxGetImageDataAddr(a, y), *rb = PyxGetImageDataAddr(b, y);
        for (std::size_t i = 0; i < bits / 8; ++i)
            ASSERT_EQ(ra[i], rb[i]) << "row " << y << " byte " << i;
        if (bits % 8) {
            const BYTE mask = static_cast<BYTE>(0xFF << (8 - bits % 8));
            ASSERT_EQ(ra[bits / 8] & mask, rb[bits / 8] & mask) << "row " << y << " last byte";
        }
    }
}

} // namespace imageio_test
