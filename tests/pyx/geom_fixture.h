// Helpers of the rotation, filter and effect tests: a recording progress
// monitor, random colour maps, and pixel comparisons on top of draw_fixture.h.
#pragma once

#include "draw_fixture.h"

#include <cstddef>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace geomtest {

using namespace drawtest;

// Records every (current, total) the operation reports; answers non-zero on
// the call numbered `cancel_at` (1-based; 0 never).
struct Monitor
{
    PRGMON mon{};
    std::vector<std::pair<ULONG, ULONG>> calls;
    int cancel_at = 0;

    Monitor()
    {
        mon.watch = [](PRGMON *p) -> LONG {
            auto *self = reinterpret_cast<Monitor *>(p);
            self->calls.emplace_back(p->current, p->total);
            return self->cancel_at != 0 && static_cast<int>(self->calls.size()) == self->cancel_at;
        };
    }
    PRGMON *get() { return &mon; }
    std::size_t closing_calls() const
    {
        std::size_t n = 0;
        for (const auto &c : calls) n += c.first == 0 && c.second == 0;
        return n;
    }
};
static_assert(offsetof(Monitor, mon) == 0);

// Random colour map entries for palette images (bi-level and palette types
// accept them; gray images keep their ramp).
inline void random_map(std::mt19937 &rng, const Image &img)
{
    const LONG n = rec(img)->bitsperpixel >= 8 ? 256 : (LONG{1} << rec(img)->bitsperpixel);
    std::vector<RGBCOLOR> map(static_cast<std::size_t>(n));
    for (auto &c : map)
        c = RGBCOLOR{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng())};
    PyxSetColormapEntries(img.get(), 0, n, map.data());
}

inline Image copy_of(const Image &img)
{
    HIMAGE h = nullptr;
    PyxCopyImage(img.get(), &h);
    return Image(h);
}

// Pixel data equal, padding ignored.
inline bool same_pixels(const Image &a, const Image &b)
{
    if (rec(a)->cx != rec(b)->cx || rec(a)->cy != rec(b)->cy) return false;
    for (LONG y = 0; y < rec(a)->cy; ++y)
        for (LONG x = 0; x < rec(a)->cx; ++x)
            if (pixel(a, x, y) != pixel(b, x, y)) return false;
    return true;
}

inline void fill_bytes(const Image &img, BYTE v)
{
    std::memset(row(img, 0), v, static_cast<std::size_t>(rec(img)->datasize));
}

} // namespace geomtest
