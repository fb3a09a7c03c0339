// button.cpp -- the button control: push, default, help and user buttons, with
// the click tracking every button kind shares; check boxes draw in checkbox.cpp.

#include "button.h"
#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <memory>

namespace zev::pm::detail {

namespace {

// Returns null when the handle is dead or the window's data is not a ButtonData, as before
// WM_CREATE has run, so every caller below checks the result before use.
ButtonData *button_data(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? dynamic_cast<ButtonData *>(w->data.get()) : nullptr;
}

// Does nothing for a disabled button. Check-box kinds update their own state and notify through
// check_box_click; every other kind posts rather than sends to the owner (the parent when no owner
// is set), so the command runs only after the current message has returned.
void button_click(HWND hwnd)
{
    Window *w = win(hwnd);
    ButtonData *bd = button_data(hwnd);
    if (!w || !bd || (w->style & WS_DISABLED)) return;
    ULONG kind = w->style & BS_PRIMARYSTYLES;
    HWND owner = w->owner ? w->owner : w->parent;
    USHORT id = w->id;
    if (is_check_box(kind)) {
        check_box_click(hwnd, *bd, kind);
        return;
    }
    // Push and user buttons: a command (or help, or a system command) to the owner.
    ULONG m = (w->style & BS_HELP)         ? WM_HELP
              : (w->style & BS_SYSCOMMAND) ? WM_SYSCOMMAND
                                           : WM_COMMAND;
    // mp2 always names CMDSRC_PUSHBUTTON with TRUE as the second short, whether the click came
    // from the mouse, the space key or BM_CLICK.
    WinPostMsg(owner, m, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
}

// BS_USERBUTTON leaves drawing to the owner through WM_CONTROL with BN_PAINT; check-box kinds draw
// in checkbox.cpp; all other kinds are drawn here as a raised or sunken 3D box with centred text.
void paint_button(HWND hwnd)
{
    Window *w = win(hwnd);
    ButtonData *bd = button_data(hwnd);
    if (!w || !bd) return;
    ULONG kind = w->style & BS_PRIMARYSTYLES;
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    font_of(hwnd, hps);
    RECTL all{0, 0, w->cx, w->cy};
    bool disabled = (w->style & WS_DISABLED) != 0;
    bool focused = WinQueryFocus(HWND_DESKTOP) == hwnd;
    draw::Color fg = disabled ? draw::Color::Disabled : draw::Color::WindowText;
    if (kind == BS_USERBUTTON) {
        ULONG st = (bd->hilite ? BDS_HILITED : 0) | (disabled ? BDS_DISABLED : 0) |
                   ((bd->isDefault || (w->style & BS_DEFAULT)) ? BDS_DEFAULT : 0);
        USERBUTTON ub{hwnd, hps, st, bd->lastState};
        // The state is stored before the send, so the next paint reports this one as the previous
        // state even if the owner draws nothing.
        bd->lastState = st;
        HWND owner = w->owner ? w->owner : w->parent;
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_PAINT), &ub);
    } else if (is_check_box(kind)) {
        paint_check_box(hps, *w, *bd, fg, focused);
    } else {
        bool def = bd->isDefault || (w->style & BS_DEFAULT);
        RECTL face = all;
        // A default button gets a one-pixel black frame and its face shrinks by one pixel on every
        // side: on a 60 x 24 button the face is {1,1,59,23}.
        if (def) {
            draw::outline(hps, all, draw::Color::Black);
            face = RECTL{1, 1, w->cx - 1, w->cy - 1};
        }
        draw::box3d(hps, face, bd->hilite);
        RECTL tr = face;
        // While pressed the label moves one pixel right and one down (y grows upward), following
        // the sunken box.
        if (bd->hilite) {
            tr.xLeft += 1;
            tr.xRight += 1;
            tr.yBottom -= 1;
            tr.yTop -= 1;
        }
        draw::text(hps, tr, w->text, fg, draw::Center | draw::VCenter | draw::Mnemonic);
        // The focus rectangle sits three pixels inside the face.
        if (focused)
            draw::outline(hps,
                          RECTL{face.xLeft + 3, face.yBottom + 3, face.xRight - 3, face.yTop - 3},
                          draw::Color::Border);
    }
    WinEndPaint(hps);
}

} // namespace

// WM_CREATE installs the ButtonData; any message that arrives while no ButtonData is attached goes
// to the default procedure.
MRESULT button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        win(hwnd)->data = std::make_unique<ButtonData>();
        return 0;
    }
    ButtonData *bd = button_data(hwnd);
    Window *w = win(hwnd);
    if (!bd || !w) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        paint_button(hwnd);
        return 0;
    case WM_BUTTON1DOWN:
        if (w->style & WS_DISABLED) return 0;
        // Capture keeps WM_BUTTON1UP coming here even when the pointer leaves the button before
        // release.
        if (!(w->style & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, hwnd);
        WinSetCapture(HWND_DESKTOP, hwnd);
        bd->tracking = true;
        bd->hilite = true;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP: {
        if (!bd->tracking) return 0;
        bd->tracking = false;
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        bool wasHilite = bd->hilite;
        bd->hilite = false;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        // The coordinates are sign-extended from 16 bits, so a release left of or below the button
        // (x = 0xFFFF gives -1) fails contains and cancels the click.
        LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        if (wasHilite && contains(RECTL{0, 0, w->cx, w->cy}, x, y)) button_click(hwnd);
        return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        // Only the key-down of the virtual space key clicks; key-ups and other keys go to the
        // default procedure, which passes them to the parent.
        if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY) && vk == VK_SPACE) {
            button_click(hwnd);
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_SETFOCUS:
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case BM_CLICK:
        button_click(hwnd);
        return 0;
    case BM_QUERYCHECK:
        return MRFROMSHORT(bd->check);
    case BM_SETCHECK: {
        USHORT old = bd->check;
        bd->check = SHORT1FROMMP(mp1);
        // Repaints only when the state really changes, and returns the previous state either way.
        if (old != bd->check) WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMSHORT(old);
    }
    case BM_QUERYHILITE:
        return MRFROMLONG(bd->hilite ? TRUE : FALSE);
    case BM_SETHILITE: {
        bool old = bd->hilite;
        bd->hilite = SHORT1FROMMP(mp1) != 0;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(old ? TRUE : FALSE);
    }
    case BM_SETDEFAULT:
        // Painting treats a button as default when isDefault or the BS_DEFAULT style is set, so
        // BM_SETDEFAULT with FALSE does not undo the style bit.
        bd->isDefault = SHORT1FROMMP(mp1) != 0;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail
