// controls.h -- what the dialog controls share: telling the owner about a
// change, and the colours and font a control takes from its parameters.
#pragma once

#include "draw.h"
#include "pm_internal.h"

namespace zev::pm::detail {

inline void notify(HWND hwnd, USHORT code, MPARAM mp2 = nullptr)
{
    Window *w = win(hwnd);
    if (!w) return;
    HWND owner = w->owner ? w->owner : w->parent;
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(w->id, code), mp2 ? mp2 : MPFROMHWND(hwnd));
}

inline LONG fg_colour(HWND hwnd, draw::Color def)
{
    LONG v;
    if (WinQueryPresParam(hwnd, PP_FOREGROUNDCOLOR, 0, nullptr, sizeof v, &v, 0) == sizeof v)
        return v;
    return draw::value(def);
}

inline void font_of(HWND hwnd, HPS hps)
{
    char buf[64] = {0};
    if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof buf - 1, buf, 0))
        draw::set_font(hps, buf);
}

// The message-box icon for "!", "?", "i" or "X" in cell (sysicons.cpp);
// false for any other text.
bool paint_system_icon(HPS hps, const RECTL &cell, const std::string &kind);

// The group box face (a static control with SS_GROUPBOX) in colour fg.
void paint_group_box(HPS hps, const Window &w, LONG fg);

} // namespace zev::pm::detail
