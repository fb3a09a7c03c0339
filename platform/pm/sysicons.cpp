// sysicons.cpp -- the system's message-box icons, drawn as shapes in a
// 32 x 32 cell: the warning a black "!" on a yellow triangle, the question
// a "?" and the information an "i" in a blue disc, the error a white cross
// in a red disc. A static control of style SS_ICON whose text is "!", "?",
// "i" or "X" shows the matching icon (message boxes make them so).

#include "draw.h"
#include "pm_internal.h"
#include "pmgpi.h"

#include <algorithm>

namespace zev::pm::detail {

namespace {

void disc(HPS hps, LONG cx, LONG cy, LONG r, LONG colour)
{
    GpiSetColor(hps, colour);
    POINTL c{cx, cy};
    GpiMove(hps, &c);
    GpiFullArc(hps, DRO_FILL, MAKEFIXED(r, 0));
}

// An upright triangle filled row by row, with a dark edge.
void triangle(HPS hps, const RECTL &r, LONG colour)
{
    LONG h = r.yTop - r.yBottom, w = r.xRight - r.xLeft, mid = (r.xLeft + r.xRight) / 2;
    for (LONG y = 0; y < h; ++y) {
        LONG half = (w / 2) * (h - y) / h;
        draw::fill_value(hps, RECTL{mid - half, r.yBottom + y, mid + half + 1, r.yBottom + y + 1},
                         colour);
    }
    GpiSetColor(hps, CLR_BROWN);
    POINTL a{r.xLeft, r.yBottom}, b{r.xRight - 1, r.yBottom}, t{mid, r.yTop - 1};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
    GpiLine(hps, &t);
    GpiLine(hps, &a);
}

// A sign in bold: drawn twice, a pixel apart.
void sign(HPS hps, const RECTL &r, const char *s, LONG colour)
{
    draw::text(hps, r, s, colour, draw::Center | draw::VCenter);
    draw::text(hps, RECTL{r.xLeft + 1, r.yBottom, r.xRight + 1, r.yTop}, s, colour,
               draw::Center | draw::VCenter);
}

} // namespace

bool paint_system_icon(HPS hps, const RECTL &cell, const std::string &kind)
{
    LONG size = std::min(cell.xRight - cell.xLeft, cell.yTop - cell.yBottom);
    RECTL r{cell.xLeft, cell.yTop - size, cell.xLeft + size, cell.yTop};
    LONG cx = (r.xLeft + r.xRight) / 2, cy = (r.yBottom + r.yTop) / 2, rad = size / 2 - 1;
    if (kind == "!") {
        triangle(hps, RECTL{r.xLeft, r.yBottom + 2, r.xRight, r.yTop - 1}, CLR_YELLOW);
        sign(hps, RECTL{r.xLeft, r.yBottom + 2, r.xRight, r.yTop - 8}, "!", CLR_BLACK);
    } else if (kind == "?" || kind == "i") {
        disc(hps, cx, cy, rad, CLR_DARKBLUE);
        sign(hps, r, kind.c_str(), CLR_WHITE);
    } else if (kind == "X") {
        disc(hps, cx, cy, rad, CLR_RED);
        GpiSetColor(hps, CLR_WHITE);
        for (LONG d = -1; d <= 1; ++d) {
            POINTL a{cx - rad / 2 + d, cy - rad / 2}, b{cx + rad / 2 + d, cy + rad / 2};
            POINTL c{cx - rad / 2 + d, cy + rad / 2}, e{cx + rad / 2 + d, cy - rad / 2};
            GpiMove(hps, &a);
            GpiLine(hps, &b);
            GpiMove(hps, &c);
            GpiLine(hps, &e);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace zev::pm::detail
