// colour_fixtures.h -- seeded random images and checksums for the colour and
// scaling tests.
#pragma once

#include <crc.h>
#include <pyx/pyx.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace colourtest {

// Deleted at the end of the scope.
struct Image
{
    HIMAGE h = nullptr;
    Image() = default;
    explicit Image(HIMAGE img) : h(img) {}
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    Image(Image &&o) noexcept : h(o.h) { o.h = nullptr; }
    ~Image() { PyxDeleteImage(h); }
    PYXIMAGE *operator->() const { return static_cast<PYXIMAGE *>(h); }
    BYTE *row(LONG y) const { return PyxGetImageDataAddr(h, y); }
};

inline Image make(LONG cx, LONG cy, LONG bpp, LONG type)
{
    HIMAGE h = nullptr;
    PyxCreateImage(&h, cx, cy, bpp, 72, 96, type);
    return Image(h);
}

// The (bitsperpixel, imagetype) pairs the library works with.
struct Format
{
    LONG bpp;
    LONG type;
};
inline constexpr std::array<Format, 7> kFormats = {
    {{1, 1}, {4, 2}, {8, 2}, {1, 3}, {4, 3}, {8, 3}, {24, 4}}};

// A random image: random pixel bytes (row padding left zero) and, for
// palette images, a random colour map set through the library.
inline Image random_image(std::mt19937 &rng, LONG cx, LONG cy, Format f)
{
    Image img = make(cx, cy, f.bpp, f.type);
    const LONG used = (cx * f.bpp + 7) / 8;
    for (LONG y = 0; y < cy; ++y) {
        BYTE *r = img.row(y);
        for (LONG i = 0; i < used; ++i) r[i] = static_cast<BYTE>(rng());
        // Clear the unused low bits of a partly used last byte.
        const LONG bits = (cx * f.bpp) % 8;
        if (bits) r[used - 1] &= static_cast<BYTE>(0xFF << (8 - bits));
    }
    if (f.type == PYX_IMAGETYPE_PALETTE) {
        std::vector<RGBCOLOR> map(256);
        for (auto &c : map)
            c = RGBCOLOR{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                         static_cast<BYTE>(rng())};
        const LONG n = f.bpp >= 8 ? 256 : 1 << f.bpp;
        PyxSetColormapEntries(img.h, 0, n, map.data());
    }
    return img;
}

using zevtest::crc32;

// CRC of everything an operation's result is made of: the whole record
// (header, colour map, gray map, pixel rows), or a marker for "no image".
inline std::uint32_t crc_image(HIMAGE h, std::uint32_t crc)
{
    if (!h) return crc32("null", 4, crc);
    const auto *img = static_cast<const PYXIMAGE *>(h);
    return crc32(h, static_cast<std::size_t>(img->memsize), crc);
}

inline std::uint32_t crc_value(std::int64_t v, std::uint32_t crc)
{
    return zevtest::crc_of(v, crc);
}

// A monitor that counts its calls and cancels at a chosen call.
struct Monitor
{
    PRGMON mon{};
    int calls = 0;
    int cancelAt = -1; // 1-based call that answers "stop"
    ULONG lastCurrent = 1, lastTotal = 1;
    Monitor()
    {
        mon.watch = [](PRGMON *m) -> LONG {
            auto *self = reinterpret_cast<Monitor *>(m);
            ++self->calls;
            self->lastCurrent = m->current;
            self->lastTotal = m->total;
            return self->calls == self->cancelAt ? 1 : 0;
        };
    }
};
static_assert(offsetof(Monitor, mon) == 0);

} // namespace colourtest
