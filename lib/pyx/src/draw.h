// draw.h -- what the drawing, fill and contour sources share: the contrast
// factor table, rectangle clipping of a placed brush, and the integer line
// walk whose tie rules the polygon fill and the contour reduction repeat.
#pragma once

#include "image.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace pyx {

// F(i) = floor(1000 * tan(0.9 * i degrees)) for i = 0..99, F(50) = 1000 and
// F(100) = 128000: contrast factors in thousandths.
extern const std::array<LONG, 101> kContrastFactor;

inline PYXRECT image_rect(const PYXIMAGE *img)
{
    return PYXRECT{0, img->cx, 0, img->cy};
}

// The image rectangle a brush covers when placed at (x, y).
inline PYXRECT brush_rect(const PYXBRUSH *b, LONG x, LONG y)
{
    const LONG l = x - b->cx / 2;
    const LONG t = y - b->cy / 2;
    return PYXRECT{l, l + b->cx, t, t + b->cy};
}

// Intersection as PyxIntersectRect computes it: all zero when the two do not
// overlap (touching edges do not overlap).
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

// The line walk of PyxDrawLine. Calls point(x, y) for every point from one end
// to the other, both included; the walk always runs along the major axis in
// increasing order. A line is "rising" when (dx > 0) differs from (dy < 0);
// a rising line moves its minor coordinate on a decision value of 0, a
// falling one does not. Arithmetic is 64-bit, so any two 32-bit ends work.
template <class Point> void walk_line(LONG x1, LONG y1, LONG x2, LONG y2, Point &&point)
{
    const std::int64_t dx = std::int64_t{x2} - x1;
    const std::int64_t dy = std::int64_t{y2} - y1;
    const std::int64_t adx = dx < 0 ? -dx : dx;
    const std::int64_t ady = dy < 0 ? -dy : dy;
    const bool rising = (dx > 0) != (dy < 0);
    if (adx > ady) {
        std::int64_t x = dx > 0 ? x1 : x2;
        std::int64_t y = dx > 0 ? y1 : y2;
        const std::int64_t xend = dx > 0 ? x2 : x1;
        std::int64_t d = 2 * ady - adx;
        const std::int64_t inc_move = 2 * (ady - adx), inc_stay = 2 * ady;
        for (; x <= xend; ++x) {
            point(static_cast<LONG>(x), static_cast<LONG>(y));
            if (rising ? d >= 0 : d > 0) {
                y += rising ? 1 : -1;
                d += inc_move;
            } else {
                d += inc_stay;
            }
        }
    } else {
        std::int64_t x = dy > 0 ? x1 : x2;
        std::int64_t y = dy > 0 ? y1 : y2;
        const std::int64_t yend = dy > 0 ? y2 : y1;
        std::int64_t d = 2 * adx - ady;
        const std::int64_t inc_move = 2 * (adx - ady), inc_stay = 2 * adx;
        for (; y <= yend; ++y) {
            point(static_cast<LONG>(x), static_cast<LONG>(y));
            if (rising ? d >= 0 : d > 0) {
                x += rising ? 1 : -1;
                d += inc_move;
            } else {
                d += inc_stay;
            }
        }
    }
}

} // namespace pyx
