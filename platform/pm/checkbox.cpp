// checkbox.cpp -- check boxes and radio buttons (button styles with a check
// state): what a click does to the state, and the box with its tick.

#include "button.h"
#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

#include <algorithm>

namespace zev::pm::detail {

bool is_check_box(ULONG kind)
{
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}

// Only the automatic kinds change state here: a check box flips between 0 and 1 (a 2 becomes 0)
// and a radio button always becomes 1; manual kinds keep their state for the owner to set. Every
// kind then notifies with BN_CLICKED.
void check_box_click(HWND hwnd, ButtonData &bd, ULONG kind)
{
    if (kind == BS_AUTOCHECKBOX) {
        bd.check = bd.check ? 0 : 1;
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }
    if (kind == BS_AUTORADIOBUTTON) {
        bd.check = 1;
        WinInvalidateRect(hwnd, nullptr, FALSE);
    }
    notify(hwnd, BN_CLICKED);
}

void paint_check_box(HPS hps, const Window &w, const ButtonData &bd, draw::Color fg, bool focused)
{
    RECTL all{0, 0, w.cx, w.cy};
    draw::fill(hps, all, draw::Color::Dialog);
    // The box side is the height less two, at most 12, centred vertically: for cy = 20, s = 12 and
    // the box is {1,4,13,16}.
    LONG s = std::min<LONG>(w.cy - 2, 12);
    LONG y0 = (w.cy - s) / 2;
    RECTL box{1, y0, 1 + s, y0 + s};
    draw::fill(hps, box, draw::Color::Window);
    draw::box3d(hps, box, true, false);
    // Any non-zero check draws the same tick: two strokes, each drawn twice one pixel apart to
    // thicken it.
    if (bd.check) {
        draw::line(hps, box.xLeft + 3, box.yBottom + s / 2, box.xLeft + s / 2 - 1, box.yBottom + 3,
                   fg);
        draw::line(hps, box.xLeft + s / 2 - 1, box.yBottom + 3, box.xRight - 3, box.yTop - 3, fg);
        draw::line(hps, box.xLeft + 3, box.yBottom + s / 2 + 1, box.xLeft + s / 2 - 1,
                   box.yBottom + 4, fg);
        draw::line(hps, box.xLeft + s / 2 - 1, box.yBottom + 4, box.xRight - 3, box.yTop - 2, fg);
    }
    RECTL tr{s + 6, 0, w.cx, w.cy};
    draw::text(hps, tr, w.text, fg, draw::VCenter | draw::Mnemonic);
    if (focused) {
        LONG tw = draw::text_width(hps, w.text);
        draw::outline(hps, RECTL{s + 4, 0, std::min<LONG>(w.cx, s + 8 + tw), w.cy},
                      draw::Color::Border);
    }
}

} // namespace zev::pm::detail
