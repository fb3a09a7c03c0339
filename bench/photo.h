// photo.h -- the picture the palette benchmarks share: smooth gradients, a
// few soft blobs of colour, hard edges and a little grain, a stand-in for a
// photograph with many colours in smooth regions.
#pragma once

#include <pyx/pyx.h>

#include <cmath>
#include <cstdint>

namespace bench {

constexpr LONG kPhotoSide = 2048;

inline HIMAGE make_photo()
{
    HIMAGE h = nullptr;
    PyxCreateImage(&h, kPhotoSide, kPhotoSide, 24, 0, 0, PYX_IMAGETYPE_TRUECOLOR);
    std::uint32_t seed = 12345;
    auto grain = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 9) - 4;
    };
    struct Blob
    {
        double x, y, r, c[3];
    } blobs[] = {{500, 600, 300, {40, 120, 220}},   {1500, 400, 450, {230, 180, 60}},
                 {1100, 1500, 380, {30, 160, 50}},  {300, 1700, 250, {200, 40, 70}},
                 {1800, 1800, 320, {120, 90, 200}}, {1000, 900, 200, {250, 250, 240}}};
    for (LONG y = 0; y < kPhotoSide; ++y) {
        BYTE *row = PyxGetImageDataAddr(h, y);
        for (LONG x = 0; x < kPhotoSide; ++x) {
            double c[3] = {90 + 60 * std::sin(x / 300.0) + 0.02 * y, 110 + 50 * std::cos(y / 260.0),
                           120 + 40 * std::sin((x + y) / 500.0)};
            for (const Blob &b : blobs) {
                const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                const double w = std::exp(-d2 * 2);
                for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - w) + b.c[k] * w;
            }
            if ((x / 256 + y / 256) % 7 == 0) c[0] *= 0.6; // hard edges
            for (int k = 0; k < 3; ++k) {
                const int v = static_cast<int>(c[k]) + grain();
                row[3 * x + k] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return h;
}

// The picture, made once per program, and its gray version.
inline HIMAGE photo()
{
    static HIMAGE h = make_photo();
    return h;
}

inline HIMAGE photo_gray()
{
    static HIMAGE h = [] {
        HIMAGE g = nullptr;
        PyxConvertToGrayscale(nullptr, photo(), &g, 0, 0, 256);
        return g;
    }();
    return h;
}

} // namespace bench
