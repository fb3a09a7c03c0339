// draw.cpp -- the system windows' look, drawn with the graphics library.

#include "draw.h"

#include <algorithm>

#include "pmgpi.h"

#include <string>

namespace zev::pm::draw {

bool available()
{
    return true;
}

// Maps each drawing colour to a system colour index or a fixed colour value, which is what
// WinFillRect and WinDrawText are given below.
LONG value(Color c)
{
    switch (c) {
    case Color::Background:
        return SYSCLR_BACKGROUND;
    case Color::Dialog:
        return SYSCLR_DIALOGBACKGROUND;
    case Color::Window:
        return SYSCLR_ENTRYFIELD;
    case Color::WindowText:
        return SYSCLR_WINDOWTEXT;
    case Color::Border:
        return SYSCLR_WINDOWFRAME;
    case Color::ActiveTitle:
        return SYSCLR_ACTIVETITLE;
    case Color::ActiveTitleText:
        return SYSCLR_ACTIVETITLETEXT;
    case Color::InactiveTitle:
        return SYSCLR_INACTIVETITLE;
    case Color::InactiveTitleText:
        return SYSCLR_INACTIVETITLETEXT;
    case Color::Menu:
        return SYSCLR_MENU;
    case Color::MenuText:
        return SYSCLR_MENUTEXT;
    case Color::ButtonLight:
        return SYSCLR_BUTTONLIGHT;
    case Color::ButtonMiddle:
        return SYSCLR_BUTTONMIDDLE;
    case Color::ButtonDark:
        return SYSCLR_BUTTONDARK;
    case Color::Black:
        return CLR_BLACK;
    case Color::White:
        return CLR_WHITE;
    case Color::Disabled:
        return SYSCLR_MENUDISABLEDTEXT;
    case Color::Highlight:
        return SYSCLR_HILITEBACKGROUND;
    case Color::HighlightText:
        return SYSCLR_HILITEFOREGROUND;
    }
    // Reached only for a value outside the enumerators, such as one made by a cast.
    return CLR_BLACK;
}

void fill_value(HPS hps, const RECTL &r, LONG colour)
{
    // A null presentation space or an empty or inverted rectangle draws nothing. Right and top
    // edges are exclusive, as outline and box3d rely on.
    if (!hps || r.xRight <= r.xLeft || r.yTop <= r.yBottom) return;
    WinFillRect(hps, &r, colour);
}

void fill(HPS hps, const RECTL &r, Color c)
{
    fill_value(hps, r, value(c));
}

void outline(HPS hps, const RECTL &r, Color c)
{
    // Four one-pixel strips inside r, so a 10 by 10 rectangle keeps its inner 8 by 8 untouched.
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return;
    LONG v = value(c);
    fill_value(hps, RECTL{r.xLeft, r.yBottom, r.xRight, r.yBottom + 1}, v);
    fill_value(hps, RECTL{r.xLeft, r.yTop - 1, r.xRight, r.yTop}, v);
    fill_value(hps, RECTL{r.xLeft, r.yBottom, r.xLeft + 1, r.yTop}, v);
    fill_value(hps, RECTL{r.xRight - 1, r.yBottom, r.xRight, r.yTop}, v);
}

void line(HPS hps, LONG x1, LONG y1, LONG x2, LONG y2, Color c)
{
    if (!hps) return;
    // The presentation space keeps this colour and the end point as its current position after the
    // call.
    GpiSetColor(hps, value(c));
    POINTL a{x1, y1}, b{x2, y2};
    GpiMove(hps, &a);
    GpiLine(hps, &b);
}

void box3d(HPS hps, const RECTL &r, bool pressed, bool fillInside)
{
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return;
    // The fill is inset by one pixel so it stays inside the edges drawn next.
    if (fillInside)
        fill(hps, RECTL{r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1}, Color::ButtonMiddle);
    LONG light = value(pressed ? Color::ButtonDark : Color::ButtonLight);
    LONG dark = value(pressed ? Color::ButtonLight : Color::ButtonDark);
    // The light edges own three corners. The dark bottom starts one pixel right and the dark right
    // edge stops one pixel short of the top, so only the bottom-right corner is dark.
    fill_value(hps, RECTL{r.xLeft, r.yTop - 1, r.xRight, r.yTop}, light);
    fill_value(hps, RECTL{r.xLeft, r.yBottom, r.xLeft + 1, r.yTop}, light);
    fill_value(hps, RECTL{r.xLeft + 1, r.yBottom, r.xRight, r.yBottom + 1}, dark);
    fill_value(hps, RECTL{r.xRight - 1, r.yBottom, r.xRight, r.yTop - 1}, dark);
}

namespace {

// The thumb's extent in the track between the two arrow buttons.
void thumb_span(const RECTL &r, LONG first, LONG visible, LONG total, LONG *top, LONG *bottom)
{
    // Each arrow button is a square of the bar's width at the two ends. Track, total and
    // scrollable are kept at least 1 so the divisions below never divide by zero.
    LONG w = r.xRight - r.xLeft;
    LONG trackTop = r.yTop - w, trackBottom = r.yBottom + w;
    LONG track = std::max<LONG>(trackTop - trackBottom, 1);
    total = std::max<LONG>(total, 1);
    // The thumb's length is proportional but never below 8 pixels (or the whole track if that is
    // shorter). For example, with a 200-pixel bar 16 wide, track = 168; visible 10 of total 100
    // gives len 16, room 152, and first 45 of scrollable 90 gives off 76.
    LONG len = std::clamp<LONG>(track * visible / total, std::min<LONG>(8, track), track);
    LONG room = track - len;
    LONG scrollable = std::max<LONG>(total - visible, 1);
    LONG off = room * std::clamp<LONG>(first, 0, scrollable) / scrollable;
    *top = trackTop - off;
    *bottom = *top - len;
}

void arrow(HPS hps, const RECTL &b, bool up)
{
    LONG cx = (b.xLeft + b.xRight) / 2, cy = (b.yBottom + b.yTop) / 2;
    for (LONG i = 0; i < 4; ++i) {
        // Four rows narrowing by a pixel at each end. Going up, the widest row is at cy - 2, so
        // the tip points up.
        LONG y = up ? cy - 2 + i : cy + 2 - i;
        line(hps, cx - 3 + i, y, cx + 3 - i, y, Color::WindowText);
    }
}

} // namespace

void vscroll_bar(HPS hps, const RECTL &r, LONG first, LONG visible, LONG total)
{
    LONG w = r.xRight - r.xLeft;
    // A light track, so that the thumb (a raised button) stands out on it.
    fill(hps, r, Color::ButtonLight);
    RECTL up{r.xLeft, r.yTop - w, r.xRight, r.yTop};
    RECTL down{r.xLeft, r.yBottom, r.xRight, r.yBottom + w};
    box3d(hps, up, false);
    box3d(hps, down, false);
    arrow(hps, up, true);
    arrow(hps, down, false);
    LONG top, bottom;
    thumb_span(r, first, visible, total, &top, &bottom);
    // The thumb is drawn last, over the track.
    box3d(hps, RECTL{r.xLeft, bottom, r.xRight, top}, false);
}

int vscroll_part(const RECTL &r, LONG y, LONG first, LONG visible, LONG total)
{
    LONG w = r.xRight - r.xLeft;
    // The arrows are tested before the thumb, so a point in an arrow button counts as the arrow
    // even when the thumb is at that end. A point on the thumb itself gives 0.
    if (y >= r.yTop - w) return -1;
    if (y < r.yBottom + w) return 1;
    LONG top, bottom;
    thumb_span(r, first, visible, total, &top, &bottom);
    if (y >= top) return -2;
    if (y < bottom) return 2;
    return 0;
}

void text(HPS hps, const RECTL &r, std::string_view s, LONG fgValue, ULONG flags)
{
    if (!hps || s.empty()) return;
    // The copy supplies the terminating NUL that a string_view may lack. The background passed is
    // always the dialog background.
    std::string t(s);
    RECTL rc = r;
    WinDrawText(hps, static_cast<LONG>(t.size()), t.c_str(), &rc, fgValue, SYSCLR_DIALOGBACKGROUND,
                flags);
}

void text(HPS hps, const RECTL &r, std::string_view s, Color fg, ULONG flags)
{
    text(hps, r, s, value(fg), flags);
}

LONG text_width(HPS hps, std::string_view s)
{
    std::string t;
    for (size_t i = 0; i < s.size(); ++i) {
        // A single '~' is left out as it is not drawn. "a~~b" measures as "a~b", and a trailing
        // '~' is kept.
        if (s[i] == '~' && i + 1 < s.size() && s[i + 1] != '~') continue;
        t += s[i];
    }
    // Without a presentation space, 7 pixels per character (and 16 for line_height) match the
    // 10-point character cell that dialog.cpp's font_size uses.
    return hps ? zev::gpi::text_width(hps, static_cast<LONG>(t.size()), t.c_str())
               : static_cast<LONG>(t.size()) * 7;
}

LONG line_height(HPS hps)
{
    return hps ? zev::gpi::text_height(hps) : 16;
}

void set_font(HPS hps, const char *font)
{
    if (hps && font) zev::gpi::set_font(hps, font);
}

SIZEL desktop_size()
{
    return zev::gpi::desktop_size();
}

HPS create_ps(const RECTL &window, const std::vector<RECTL> &clip)
{
    return zev::gpi::create_window_ps(window, std::span<const RECTL>(clip.data(), clip.size()));
}

void release_ps(HPS hps)
{
    zev::gpi::release_window_ps(hps);
}

bool screenshot(const char *path, const RECTL *area)
{
    return zev::gpi::write_screenshot(path, area);
}

} // namespace zev::pm::draw
