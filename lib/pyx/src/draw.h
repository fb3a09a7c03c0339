// draw.h -- what the drawing, fill and contour sources share: the contrast
// factor table, rectangle clipping of a placed brush, and the integer line
// walk whose tie rules the polygon fill and the contour reduction repeat.
#pragma once

#include "image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace pyx {

// Wide enough for products of 32-bit coordinates with 32-bit differences
// and scale factors, where 64 bits could overflow.
__extension__ typedef __int128 Wide;

// F(i) = floor(1000 * tan(0.9 * i degrees)) for i = 0..99, F(50) = 1000 and
// F(100) = 128000: contrast factors in thousandths.
extern const std::array<LONG, 101> kContrastFactor;

inline PYXRECT image_rect(const PYXIMAGE *img)
{
    return PYXRECT{0, img->cx, 0, img->cy};
}

// A brush placed at (x, y) of an image, cut to the image. (x0, y0) is the
// image position of mask cell (0, 0); `area` is the covered part of the image
// (image coordinates, empty when the brush misses the image). The origin is
// 64-bit, so a placement anywhere in the 32-bit plane is safe.
struct Placement
{
    std::int64_t x0, y0;
    PYXRECT area;
};
inline Placement place_brush(const PYXBRUSH *b, LONG x, LONG y, LONG cx, LONG cy)
{
    Placement p{};
    p.x0 = std::int64_t{x} - b->cx / 2;
    p.y0 = std::int64_t{y} - b->cy / 2;
    const std::int64_t l = std::max<std::int64_t>(p.x0, 0);
    const std::int64_t r = std::min<std::int64_t>(p.x0 + b->cx, cx);
    const std::int64_t t = std::max<std::int64_t>(p.y0, 0);
    const std::int64_t btm = std::min<std::int64_t>(p.y0 + b->cy, cy);
    if (l >= r || t >= btm) return p; // area stays all zero
    p.area = PYXRECT{static_cast<LONG>(l), static_cast<LONG>(r), static_cast<LONG>(t),
                     static_cast<LONG>(btm)};
    return p;
}

inline PYXRECT intersect(const PYXRECT &a, const PYXRECT &b)
{
    if (b.left >= a.right || a.left >= b.right || b.top >= a.bottom || a.top >= b.bottom)
        return PYXRECT{0, 0, 0, 0};
    return PYXRECT{a.left > b.left ? a.left : b.left, a.right < b.right ? a.right : b.right,
                   a.top > b.top ? a.top : b.top, a.bottom < b.bottom ? a.bottom : b.bottom};
}
inline bool empty(const PYXRECT &r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// Blend p toward t with the table of one weight: p + table[t - p].
inline BYTE blend(const LONG *table, LONG p, LONG t)
{
    return static_cast<BYTE>(p + table[t - p]);
}

// Inclusive ranges of x and y outside which a caller has no use for points.
struct Window
{
    std::int64_t x0 = INT64_MIN / 4, x1 = INT64_MAX / 4, y0 = INT64_MIN / 4, y1 = INT64_MAX / 4;
};

// The line walk of PyxDrawLine. Calls point(x, y) for every point from one end
// to the other, both included; the walk always runs along the major axis in
// increasing order. A line is "rising" when (dx > 0) differs from (dy < 0);
// a rising line moves its minor coordinate on a decision value of 0, a
// falling one does not. Arithmetic is 64-bit, so any two 32-bit ends work.
// A callback that returns bool stops the walk by answering false; walk_line
// then answers whether the walk reached the other end.
//
// With a window, points whose major coordinate lies outside it are skipped
// without being walked: the state at the first point inside is computed
// directly. The decision value stays in a window of width 2|major| and moves
// the minor coordinate each time it wraps, so after j steps the moves are
// floor((|major| - t + 2 j |minor|) / (2 |major|)), t the tie threshold.
template <class Point>
bool walk_line(LONG x1, LONG y1, LONG x2, LONG y2, Point &&point, const Window &win = Window{})
{
    auto visit = [&](std::int64_t x, std::int64_t y) {
        if constexpr (std::is_void_v<decltype(point(LONG{}, LONG{}))>) {
            point(static_cast<LONG>(x), static_cast<LONG>(y));
            return true;
        } else {
            return static_cast<bool>(point(static_cast<LONG>(x), static_cast<LONG>(y)));
        }
    };
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const bool rising = (dx > 0) != (dy < 0);
    const bool x_major = adx > ady;
    // Major and minor coordinates of the start, the major end, and the sizes.
    std::int64_t major, minor, major_end, amaj, amin;
    if (x_major) {
        major = dx > 0 ? x1 : x2;
        minor = dx > 0 ? y1 : y2;
        major_end = dx > 0 ? x2 : x1;
        amaj = adx;
        amin = ady;
    } else {
        major = dy > 0 ? y1 : y2;
        minor = dy > 0 ? x1 : x2;
        major_end = dy > 0 ? y2 : y1;
        amaj = ady;
        amin = adx;
    }
    std::int64_t d = 2 * amin - amaj;
    const std::int64_t inc_move = 2 * (amin - amaj), inc_stay = 2 * amin;
    const std::int64_t minor_step = rising ? 1 : -1;
    // The tie rule as a threshold (d > 0 is d >= 1), so the step needs no
    // branch: rising lines move at d >= 0, falling ones at d >= 1.
    const std::int64_t threshold = rising ? 0 : 1;

    const std::int64_t lo = x_major ? win.x0 : win.y0, hi = x_major ? win.x1 : win.y1;
    if (major_end > hi) major_end = hi;
    if (major < lo) {
        if (lo > major_end) return true;
        // amaj >= 1 here: a single point never starts before the window's end.
        const Wide j = lo - major;
        const Wide e = Wide{amaj - threshold} + 2 * j * amin;
        const Wide span = 2 * Wide{amaj};
        minor += static_cast<std::int64_t>(e / span) * minor_step;
        d = static_cast<std::int64_t>(e % span) + threshold - 2 * (amaj - amin);
        major = lo;
    }
    for (; major <= major_end; ++major) {
        if (!(x_major ? visit(major, minor) : visit(minor, major))) return false;
        const bool move = d >= threshold;
        minor += move ? minor_step : 0;
        d += move ? inc_move : inc_stay;
    }
    return true;
}


} // namespace pyx
