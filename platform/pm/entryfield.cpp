// entryfield.cpp -- the entry field: one line of text with a length limit and
// a changed flag.

#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

#include <memory>

namespace zev::pm::detail {

namespace {
// Per-field state kept in the window's data slot from WM_CREATE on. changed is set by each edit
// and cleared when queried. replaceOnType makes the first key after the field gains the focus
// replace the whole text.
struct EntryData : ControlData
{
    USHORT limit = 32;
    bool changed = false;
    bool replaceOnType = true;
};
} // namespace

MRESULT entry_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        win(hwnd)->data = std::make_unique<EntryData>();
        return 0;
    }
    Window *w = win(hwnd);
    auto *ed = w ? dynamic_cast<EntryData *>(w->data.get()) : nullptr;
    // Messages for a window without this data go to the default window procedure.
    if (!ed) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT: {
        RECTL upd;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
        font_of(hwnd, hps);
        RECTL all{0, 0, w->cx, w->cy};
        draw::fill(hps, all, draw::Color::Window);
        // A sunken border with no fill of its own, over the entry colour. Text is inset 3 pixels
        // and centred vertically.
        draw::box3d(hps, all, true, false);
        draw::text(hps, RECTL{3, 0, w->cx - 3, w->cy}, w->text, draw::Color::WindowText,
                   draw::VCenter);
        WinEndPaint(hps);
        return 0;
    }
    case EM_SETTEXTLIMIT:
        // Text already longer than the new limit is kept; only further typing is stopped.
        ed->limit = SHORT1FROMMP(mp1);
        return MRFROMLONG(TRUE);
    case EM_QUERYCHANGED: {
        bool c = ed->changed;
        // Reading the flag resets it, so each run of edits is reported once.
        ed->changed = false;
        return MRFROMLONG(c ? TRUE : FALSE);
    }
    case WM_SETFOCUS:
        // A nonzero mp2 means the field is gaining the focus.
        if (SHORT1FROMMP(mp2)) ed->replaceOnType = true;
        return 0;
    case WM_BUTTON1DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
        if (fs & KC_KEYUP) return 0;
        if ((fs & KC_VIRTUALKEY) && vk == VK_BACKSPACE) {
            // Backspace as the first key after gaining the focus clears the whole text.
            if (ed->replaceOnType)
                w->text.clear();
            else if (!w->text.empty())
                w->text.pop_back();
            ed->replaceOnType = false;
        } else if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch >= 0x20) {
            if (ed->replaceOnType) w->text.clear();
            ed->replaceOnType = false;
            // At the limit the character is dropped but still reported as handled, with no change
            // notice. With the default 32, the 33rd character is ignored.
            if (w->text.size() >= ed->limit) return MRFROMLONG(TRUE);
            w->text.push_back(static_cast<char>(ch));
        } else {
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        ed->changed = true;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        notify(hwnd, 4 /* EN_CHANGE */);
        return MRFROMLONG(TRUE);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail
