// static.cpp -- static controls: texts, icons and rectangles; the group box
// (also a static control) draws in groupbox.cpp.

#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

namespace zev::pm::detail {

MRESULT static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_HITTEST:
        // Static controls report themselves transparent to hit testing.
        return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        Window *w = win(hwnd);
        if (w) {
            font_of(hwnd, hps);
            RECTL all{0, 0, w->cx, w->cy};
            // SS_AUTOSIZE is masked out before the kind is compared, so an autosized text still
            // paints as text.
            ULONG kind = w->style & 0x7F & ~SS_AUTOSIZE;
            bool disabled = (w->style & WS_DISABLED) != 0;
            // A disabled control always uses the disabled colour and ignores any foreground colour
            // set for the window.
            LONG fg = disabled ? draw::value(draw::Color::Disabled)
                               : fg_colour(hwnd, draw::Color::WindowText);
            if (kind == SS_GROUPBOX) {
                paint_group_box(hps, *w, fg);
            } else if (kind == SS_ICON) {
                draw::fill(hps, all, draw::Color::Dialog);
                // Text naming a system icon draws that icon and stops. Any other text draws a
                // raised box with the text centred.
                if (paint_system_icon(hps, all, w->text)) {
                    WinEndPaint(hps);
                    return 0;
                }
                draw::box3d(hps, all, false);
                draw::text(hps, all, w->text, draw::value(draw::Color::Black),
                           draw::Center | draw::VCenter);
            } else if (kind == SS_FGNDRECT || kind == SS_FGNDFRAME) {
                if (kind == SS_FGNDRECT)
                    draw::fill_value(hps, all, fg);
                else
                    draw::outline(hps, all, draw::Color::WindowText);
            } else if (kind == SS_BKGNDRECT || kind == SS_HALFTONERECT) {
                draw::fill(hps, all, draw::Color::Dialog);
            } else {
                // Text statics fill only the update rectangle but lay the text out over the whole
                // window. The style's alignment bits are passed on as draw flags with mnemonic
                // underlining. Without vertical centring, the text sits at the top.
                draw::fill(hps, r, draw::Color::Dialog);
                ULONG flags =
                    (w->style & (SS_DT_CENTER | SS_DT_RIGHT | SS_DT_VCENTER)) | draw::Mnemonic;
                if (!(flags & draw::VCenter)) flags |= draw::Top;
                draw::text(hps, all, w->text, fg, flags);
            }
        }
        WinEndPaint(hps);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail
