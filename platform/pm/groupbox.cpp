// groupbox.cpp -- the group box, a static control drawn as a etched outline
// with its title set into the top edge.

#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

namespace zev::pm::detail {

void paint_group_box(HPS hps, const Window &w, LONG fg)
{
    LONG lh = draw::line_height(hps);
    LONG top = w.cy - lh / 2;
    draw::outline(hps, RECTL{0, 0, w.cx, top + 1}, draw::Color::ButtonDark);
    draw::outline(hps, RECTL{1, 1, w.cx - 1, top}, draw::Color::ButtonLight);
    if (!w.text.empty()) {
        LONG tw = draw::text_width(hps, w.text) + 6;
        RECTL tr{6, w.cy - lh, 6 + tw, w.cy};
        draw::fill(hps, tr, draw::Color::Dialog);
        draw::text(hps, tr, w.text, fg, draw::Center | draw::VCenter | draw::Mnemonic);
    }
}

} // namespace zev::pm::detail
