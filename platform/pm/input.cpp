// input.cpp -- input that acts as a user would: keys go to the focus window
// through the queue (and so through the accelerator tables), mouse buttons to
// the window under the pointer (or the one holding the capture).

#include "pm_internal.h"

#include <cctype>

using namespace zev::pm::detail;

namespace {

USHORT mod_flags(unsigned mods)
{
    USHORT fs = 0;
    if (mods & zev::pm::input::Shift) fs |= KC_SHIFT;
    if (mods & zev::pm::input::Ctrl) fs |= KC_CTRL;
    if (mods & zev::pm::input::Alt) fs |= KC_ALT;
    return fs;
}

HWND key_target()
{
    if (HWND f = WinQueryFocus(HWND_DESKTOP)) return f;
    return WinQueryActiveWindow(HWND_DESKTOP);
}

void post_char(USHORT fs, USHORT ch, USHORT vk)
{
    HWND t = key_target();
    if (!t) return;
    WinPostMsg(t, WM_CHAR, MPFROMSH2CH(fs, 1, 0), MPFROM2SHORT(ch, vk));
    zev::pm::run_until_idle();
}

// The deepest visible window under a desktop point that does not let the
// mouse through.
HWND hit(HWND parent, LONG dx, LONG dy)
{
    Window *p = any_win(parent);
    if (!p) return NULLHANDLE;
    std::vector<HWND> kids = p->children;
    for (HWND k : kids) {
        Window *c = win(k);
        if (!c || !(c->style & WS_VISIBLE)) continue;
        RECTL r = window_rect_desktop(k);
        if (!contains(r, dx, dy)) continue;
        auto ht = static_cast<LONG>(
            LONGFROMMR(WinSendMsg(k, WM_HITTEST, MPFROM2SHORT(dx - r.xLeft, dy - r.yBottom), 0)));
        if (ht == HT_TRANSPARENT) continue;
        if (HWND deeper = hit(k, dx, dy)) return deeper;
        return k;
    }
    return NULLHANDLE;
}

} // namespace

HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren)
{
    if (!any_win(hwnd) || !pptl) return NULLHANDLE;
    RECTL r = window_rect_desktop(hwnd);
    LONG dx = r.xLeft + pptl->x, dy = r.yBottom + pptl->y;
    if (!contains(r, dx, dy)) return NULLHANDLE;
    if (!fChildren) {
        // Only the direct child under the point.
        HWND deep = hit(hwnd, dx, dy);
        while (deep && WinQueryWindow(deep, QW_PARENT) != hwnd)
            deep = WinQueryWindow(deep, QW_PARENT);
        return deep ? deep : hwnd;
    }
    HWND deep = hit(hwnd, dx, dy);
    return deep ? deep : hwnd;
}

void zev::pm::detail::mouse_event(ULONG msg, LONG dx, LONG dy)
{
    HWND target = WinQueryCapture(HWND_DESKTOP);
    if (!target) target = hit(HWND_DESKTOP, dx, dy);
    if (!target) return;
    if (!WinIsWindowEnabled(target)) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    // A disabled frame above it (the owner of a modal dialog) takes no clicks either.
    for (HWND h = WinQueryWindow(target, QW_PARENT); h && !is_root(h);
         h = WinQueryWindow(h, QW_PARENT)) {
        if (!WinIsWindowEnabled(h)) {
            WinAlarm(HWND_DESKTOP, WA_WARNING);
            return;
        }
    }
    if (msg == WM_BUTTON1DOWN && menu_mode_active() && !menu_mode_owns(target)) {
        // A click anywhere else ends an active menu; a click on another
        // menu (another bar item of the same bar included) goes on below.
        if (!has_class(target, WC_MENU)) {
            menu_mode_end(true);
            zev::pm::run_until_idle();
        }
    }
    if (msg == WM_BUTTON1DOWN) {
        HWND f = frame_of(target);
        if (f && f != WinQueryActiveWindow(HWND_DESKTOP) && f != target)
            WinSetWindowPos(f, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    }
    RECTL r = window_rect_desktop(target);
    WinPostMsg(target, msg, MPFROM2SHORT(dx - r.xLeft, dy - r.yBottom), MPFROM2SHORT(HT_NORMAL, 0));
    zev::pm::run_until_idle();
}

namespace zev::pm::input {

void key(USHORT vk, unsigned mods)
{
    USHORT fs = static_cast<USHORT>(KC_VIRTUALKEY | mod_flags(mods));
    USHORT ch = 0;
    switch (vk) {
    case VK_ESC:
        ch = 0x1B;
        break;
    case VK_ENTER:
    case VK_NEWLINE:
        ch = '\r';
        break;
    case VK_TAB:
        ch = '\t';
        break;
    case VK_SPACE:
        ch = ' ';
        break;
    case VK_BACKSPACE:
        ch = 8;
        break;
    default:
        break;
    }
    if (ch && !(mods & (Ctrl | Alt))) fs |= KC_CHAR;
    if (vk == VK_ALT) {
        // Alt on its own is pressed and released: the release, with no other
        // key between, is what activates the menu bar.
        post_char(static_cast<USHORT>(fs | KC_ALT), 0, vk);
        post_char(static_cast<USHORT>(KC_VIRTUALKEY | KC_KEYUP | mod_flags(mods)), 0, vk);
        return;
    }
    post_char(fs, ch, vk);
}

void character(char c, unsigned mods)
{
    auto uc = static_cast<unsigned char>(c);
    USHORT fs = static_cast<USHORT>(KC_CHAR | mod_flags(mods));
    if (std::isupper(uc)) fs |= KC_SHIFT;
    USHORT vk = 0;
    if (c == ' ') {
        vk = VK_SPACE;
        fs |= KC_VIRTUALKEY;
    }
    post_char(fs, uc, vk);
}

void type(const std::string &text)
{
    for (char c : text) {
        if (c == '\n')
            key(VK_NEWLINE);
        else if (c == '\t')
            key(VK_TAB);
        else if (c == '\b')
            key(VK_BACKSPACE);
        else
            character(c);
    }
}

void press(HWND hwnd, LONG x, LONG y)
{
    if (!any_win(hwnd)) return;
    RECTL r = window_rect_desktop(hwnd);
    mouse_event(WM_BUTTON1DOWN, r.xLeft + x, r.yBottom + y);
}

void release(HWND hwnd, LONG x, LONG y)
{
    if (!any_win(hwnd)) return;
    RECTL r = window_rect_desktop(hwnd);
    mouse_event(WM_BUTTON1UP, r.xLeft + x, r.yBottom + y);
}

void click(HWND hwnd, LONG x, LONG y)
{
    press(hwnd, x, y);
    release(hwnd, x, y);
}

void double_click(HWND hwnd, LONG x, LONG y)
{
    click(hwnd, x, y);
    if (!any_win(hwnd)) return;
    RECTL r = window_rect_desktop(hwnd);
    mouse_event(WM_BUTTON1DBLCLK, r.xLeft + x, r.yBottom + y);
    release(hwnd, x, y);
}

void click(HWND hwnd)
{
    RECTL r;
    if (!WinQueryWindowRect(hwnd, &r)) return;
    click(hwnd, r.xRight / 2, r.yTop / 2);
}

BOOL choose_list_entry(HWND hwndCombo, LONG index)
{
    if (!win(hwndCombo)) return FALSE;
    bool combo = has_class(hwndCombo, WC_COMBOBOX);
    if (!combo && !has_class(hwndCombo, WC_LISTBOX)) return FALSE;
    if (index < 0 ||
        index >= static_cast<LONG>(LONGFROMMR(WinSendMsg(hwndCombo, LM_QUERYITEMCOUNT, 0, 0))))
        return FALSE;
    if (combo) {
        // Open the list with a click on the entry field's button.
        RECTL r;
        WinQueryWindowRect(hwndCombo, &r);
        click(hwndCombo, r.xRight - 4, r.yTop - 4);
        if (!win(hwndCombo)) return FALSE;
    }
    POINTL pt;
    if (!list_item_point(hwndCombo, index, &pt)) return FALSE;
    click(hwndCombo, pt.x, pt.y);
    return TRUE;
}

BOOL spin_arrow(HWND hwndSpin, bool up)
{
    POINTL pt;
    if (!spin_arrow_point(hwndSpin, up, &pt)) return FALSE;
    click(hwndSpin, pt.x, pt.y);
    return TRUE;
}

} // namespace zev::pm::input
