// draw.h -- the plain look of the system's own windows (frames, title bars,
// menus, buttons, lists, spin fields, message boxes), drawn through the
// graphics library when it is built in and skipped otherwise.
#pragma once

#include "pmwin.h"

#include <string_view>
#include <vector>

namespace zev::pm::draw {

enum class Color
{
    Background, // desktop
    Dialog,     // dialog and frame interior
    Window,     // client, list and entry fields
    WindowText,
    Border,
    ActiveTitle,
    ActiveTitleText,
    InactiveTitle,
    InactiveTitleText,
    Menu,
    MenuText,
    ButtonLight,
    ButtonMiddle,
    ButtonDark,
    Black,
    White,
    Disabled,
    Highlight,
    HighlightText,
};

bool available();
// A colour from the old system's colour values (CLR_*, SYSCLR_*), for
// presentation parameters given by value.
LONG value(Color c);
void fill(HPS hps, const RECTL &r, Color c);
void fill_value(HPS hps, const RECTL &r, LONG colour);
void outline(HPS hps, const RECTL &r, Color c);
void line(HPS hps, LONG x1, LONG y1, LONG x2, LONG y2, Color c);
// A raised box (pressed: sunken): light top/left, dark bottom/right.
void box3d(HPS hps, const RECTL &r, bool pressed, bool fillInside = true);
// Text with '~' mnemonics, flags as for the text-drawing call (DT_*-like:
// left 0, centre 0x100, right 0x200, vertical centre 0x400).
enum : ULONG
{
    Left = 0,
    Center = 0x100,
    Right = 0x200,
    VCenter = 0x400,
    Top = 0,
    Mnemonic = 0x2000
};
// A vertical scroll bar in r: an arrow button at each end and, between them,
// a thumb whose size and place show which `visible` of `total` lines are
// shown from line `first`.
constexpr LONG kScrollBarWidth = 16;
void vscroll_bar(HPS hps, const RECTL &r, LONG first, LONG visible, LONG total);
// Where a point (y in r's coordinates) falls on such a bar: -1 the up arrow
// or the track above the thumb (-2), +1 the down arrow, +2 the track below.
int vscroll_part(const RECTL &r, LONG y, LONG first, LONG visible, LONG total);
void text(HPS hps, const RECTL &r, std::string_view s, LONG fgValue, ULONG flags);
void text(HPS hps, const RECTL &r, std::string_view s, Color fg, ULONG flags);
LONG text_width(HPS hps, std::string_view s);
LONG line_height(HPS hps);
void set_font(HPS hps, const char *font);
SIZEL desktop_size();
HPS create_ps(const RECTL &window, const std::vector<RECTL> &clip);
void release_ps(HPS hps);
bool screenshot(const char *path, const RECTL *area);

} // namespace zev::pm::draw
