// ink.h -- what a window shows on the desktop, read back pixel by pixel: the
// columns and rows where its "ink" (pixels unlike a background colour) lies,
// and how many pixels of a colour it holds. The screenshot checks of the
// dialogs, menus and message boxes use it: a control's pixels present, a
// value's text wholly inside its field.
#pragma once

#include "pmgpi.h"
#include "pmwin.h"

#include <algorithm>

namespace inktest {

struct Ink
{
    LONG left = -1, right = -1, bottom = -1, top = -1; // window coordinates, inclusive
    LONG count = 0;
    bool any() const { return count > 0; }
};

// The desktop pixel at a point of a window (window coordinates).
inline ULONG pel(HWND hwnd, LONG x, LONG y)
{
    POINTL p{x, y};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
    return zev::gpi::desktop_pel(p.x, p.y);
}

// The ink of a window's rectangle r (window coordinates; the whole window
// when r is empty) against the colour `background`.
inline Ink ink(HWND hwnd, ULONG background, RECTL r = RECTL{})
{
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) {
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        r = RECTL{0, 0, swp.cx, swp.cy};
    }
    Ink k;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        for (LONG x = r.xLeft; x < r.xRight; ++x) {
            if (pel(hwnd, x, y) == background) continue;
            if (!k.count++) {
                k.left = k.right = x;
                k.bottom = k.top = y;
            }
            k.left = std::min(k.left, x);
            k.right = std::max(k.right, x);
            k.bottom = std::min(k.bottom, y);
            k.top = std::max(k.top, y);
        }
    return k;
}

// How many pixels of a window's rectangle have exactly the colour c.
inline LONG count(HWND hwnd, ULONG c, RECTL r = RECTL{})
{
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) {
        SWP swp{};
        WinQueryWindowPos(hwnd, &swp);
        r = RECTL{0, 0, swp.cx, swp.cy};
    }
    LONG n = 0;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        for (LONG x = r.xLeft; x < r.xRight; ++x) n += pel(hwnd, x, y) == c;
    return n;
}

} // namespace inktest
