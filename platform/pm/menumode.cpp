// menumode.cpp -- keyboard menu mode: F10 or Alt on a frame's menu bar,
// walking items, popups opened and closed, WM_NEXTMENU between bars.

#include "draw.h"
#include "menu.h"
#include "pm_internal.h"

#include <algorithm>
#include <cctype>
#include <vector>

using namespace zev::pm::detail;

// ============================================================================
// keyboard menu mode
//
// F10 (or Alt pressed and released alone) makes the frame's menu bar -- or,
// without one, its system menu -- the active menu: Left/Right walk its items,
// Down/Enter open a submenu as a popup on the desktop, Up/Down walk the
// popup, Enter chooses, Esc closes one level. Past either end of the bar the
// frame is asked with WM_NEXTMENU (mp1 = the bar, low word of mp2 TRUE when
// moving left, backwards) which menu to go on in; its answer becomes the new
// bar, entered at its last item when moving left and at its first otherwise.
// A null answer keeps the bar and wraps around to its other end, as a menu
// does on its own. A click on a bar item with a submenu opens the same mode.

namespace {

struct MenuMode
{
    HWND frame = NULLHANDLE;
    // levels[0] is the bar; each further level is the popup opened from the
    // selected item of the level before.
    std::vector<HWND> levels;
    bool altAlone = false; // the last key down was Alt, nothing else since
};

MenuMode &mode()
{
    static MenuMode m;
    return m;
}

bool selectable(const MenuItemData &it)
{
    return !(it.style & MIS_SEPARATOR) && !(it.attr & MIA_DISABLED);
}

int selected_of(HWND menu)
{
    MenuData *md = menu_data(menu);
    return md ? md->selected : -1;
}

void set_selected(HWND menu, int index, bool notify)
{
    MenuData *md = menu_data(menu);
    if (!md) return;
    md->selected = index;
    WinInvalidateRect(menu, nullptr, FALSE);
    MenuItemData *it = index >= 0 ? menu_item(menu, static_cast<size_t>(index)) : nullptr;
    if (notify && it && win(mode().frame))
        WinSendMsg(mode().frame, WM_MENUSELECT, MPFROM2SHORT(it->id, FALSE), MPFROMHWND(menu));
}

// The next selectable item from `from` in direction dir (+1/-1), wrapping;
// -1 when there is none. With wrap off, -1 also past the end.
int step(HWND menu, int from, int dir, bool wrap)
{
    auto n = static_cast<int>(menu_count(menu));
    for (int k = 1; k <= n; ++k) {
        int i = from + dir * k;
        if (!wrap && (i < 0 || i >= n)) return -1;
        i = ((i % n) + n) % n;
        if (selectable(*menu_item(menu, static_cast<size_t>(i)))) return i;
    }
    return -1;
}

int first_selectable(HWND menu, bool fromEnd)
{
    auto n = static_cast<int>(menu_count(menu));
    return step(menu, fromEnd ? n : -1, fromEnd ? -1 : 1, false);
}

void close_popup(HWND popup, bool notify)
{
    if (!win(popup)) return;
    if (MenuData *md = menu_data(popup)) {
        md->popup = false;
        md->selected = -1;
    }
    WinShowWindow(popup, FALSE);
    WinSetParent(popup, HWND_OBJECT, FALSE);
    if (notify && win(mode().frame))
        WinSendMsg(mode().frame, WM_MENUEND, MPFROMSHORT(WinQueryWindowUShort(popup, QWS_ID)),
                   MPFROMHWND(popup));
}

// Closes the popups above level `keep`.
void close_to(size_t keep, bool notify)
{
    MenuMode &m = mode();
    while (m.levels.size() > keep + 1) {
        HWND p = m.levels.back();
        m.levels.pop_back();
        close_popup(p, notify);
    }
}

// Opens the submenu of the selected item of the top level as a popup below
// the bar item (or beside the popup item) and selects its first item.
bool open_selected()
{
    MenuMode &m = mode();
    HWND menu = m.levels.back();
    int sel = selected_of(menu);
    MenuItemData *it = sel >= 0 ? menu_item(menu, static_cast<size_t>(sel)) : nullptr;
    if (!it || !it->sub || !selectable(*it) || !win(it->sub)) return false;
    HWND sub = it->sub;
    USHORT id = it->id;
    WinSendMsg(m.frame, WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(sub));
    MenuData *sd = menu_data(sub);
    if (!sd || !win(menu)) return false;
    // The item's rectangle on the desktop decides where the popup goes.
    std::vector<RECTL> rects = item_rects(menu);
    if (static_cast<size_t>(sel) >= rects.size()) return false;
    RECTL mr = window_rect_desktop(menu);
    RECTL ir = rects[static_cast<size_t>(sel)];
    LONG cx = std::max<LONG>(80, popup_columns(sd->items).width()), cy = 4;
    for (const MenuItemData &s : sd->items) cy += popup_item_height(s);
    bool nested = m.levels.size() > 1;
    LONG x = nested ? mr.xRight - 2 : mr.xLeft + ir.xLeft;
    LONG y = nested ? mr.yBottom + ir.yTop + 2 - cy : mr.yBottom + ir.yBottom - cy;
    SIZEL d = zev::pm::draw::desktop_size();
    x = std::clamp<LONG>(x, 0, std::max<LONG>(d.cx - cx, 0));
    y = std::clamp<LONG>(y, 0, std::max<LONG>(d.cy - cy, 0));
    sd->popup = true;
    sd->selected = -1;
    WinSetParent(sub, HWND_DESKTOP, FALSE);
    WinSetWindowPos(sub, HWND_TOP, x, y, cx, cy, SWP_MOVE | SWP_SIZE | SWP_ZORDER | SWP_SHOW);
    m.levels.push_back(sub);
    int first = first_selectable(sub, false);
    if (first >= 0) set_selected(sub, first, true);
    return true;
}

// Left or Right on the bar: the neighbour item, or past the end the menu the
// frame names. A popup that was open opens again on the new item.
void move_on_bar(int dir)
{
    MenuMode &m = mode();
    bool wasOpen = m.levels.size() > 1;
    close_to(0, true);
    HWND bar = m.levels[0];
    int next = step(bar, selected_of(bar), dir, false);
    if (next < 0) {
        auto r = static_cast<HWND>(LONGFROMMR(WinSendMsg(m.frame, WM_NEXTMENU, MPFROMHWND(bar),
                                                         MPFROMSHORT(dir < 0 ? TRUE : FALSE))));
        if (!mode().frame) return; // the frame ended the mode meanwhile
        if (r && r != bar && has_class(r, WC_MENU) && first_selectable(r, dir < 0) >= 0) {
            set_selected(bar, -1, false);
            m.levels[0] = bar = r;
            WinSendMsg(m.frame, WM_INITMENU, MPFROMSHORT(WinQueryWindowUShort(r, QWS_ID)),
                       MPFROMHWND(r));
        }
        next = first_selectable(bar, dir < 0);
    }
    if (next >= 0) set_selected(bar, next, true);
    if (wasOpen) open_selected();
}

void choose_selected()
{
    MenuMode &m = mode();
    HWND menu = m.levels.back();
    int sel = selected_of(menu);
    MenuItemData *it = sel >= 0 ? menu_item(menu, static_cast<size_t>(sel)) : nullptr;
    if (!it || !selectable(*it)) return;
    if (it->sub) {
        // A conditional cascade runs its default item as a click would; a
        // plain submenu opens.
        if (WinQueryWindowULong(it->sub, QWL_STYLE) & MS_CONDITIONALCASCADE) {
            HWND frame = m.frame, sub = it->sub;
            WinSendMsg(frame, WM_INITMENU, MPFROMSHORT(it->id), MPFROMHWND(sub));
            auto def = SHORT1FROMMR(WinSendMsg(sub, MM_QUERYDEFAULTITEMID, 0, 0));
            HWND c2;
            size_t idx;
            if (!def || !menu_find(sub, def, false, &c2, &idx)) return;
            MenuItemData item = *menu_item(c2, idx);
            if (!selectable(item)) return;
            run_command(frame, c2, item, m.levels[0], false);
        } else {
            open_selected();
        }
        return;
    }
    MenuItemData item = *it;
    run_command(m.frame, menu, item, m.levels[0], false);
}

// One key in menu mode (a key down).
void menu_key(USHORT fs, USHORT ch, USHORT vk)
{
    MenuMode &m = mode();
    HWND top = m.levels.back();
    bool onBar = m.levels.size() == 1;
    if (!(fs & KC_VIRTUALKEY)) {
        // A character picks the item whose mnemonic ("~x") it is, in either
        // case; other characters are swallowed while the menu is active.
        if (!(fs & KC_CHAR) || ch == 0 || ch > 0x7F) return;
        auto want = static_cast<char>(std::tolower(ch));
        for (size_t i = 0; i < menu_count(top); ++i) {
            const MenuItemData &it = *menu_item(top, i);
            size_t t = it.text.find('~');
            if (t == std::string::npos || t + 1 >= it.text.size() || !selectable(it)) continue;
            if (std::tolower(static_cast<unsigned char>(it.text[t + 1])) != want) continue;
            set_selected(top, static_cast<int>(i), true);
            choose_selected();
            return;
        }
        return;
    }
    switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: {
        int dir = vk == VK_LEFT ? -1 : 1;
        if (!onBar && dir > 0) {
            int sel = selected_of(top);
            MenuItemData *it = sel >= 0 ? menu_item(top, static_cast<size_t>(sel)) : nullptr;
            if (it && it->sub && selectable(*it)) {
                open_selected();
                break;
            }
        }
        if (m.levels.size() > 2 && dir < 0) {
            close_to(m.levels.size() - 2, true);
            break;
        }
        move_on_bar(dir);
        break;
    }
    case VK_DOWN:
        if (onBar) {
            open_selected();
            break;
        }
        [[fallthrough]];
    case VK_UP: {
        if (onBar) break;
        int next = step(top, selected_of(top), vk == VK_DOWN ? 1 : -1, true);
        if (next >= 0 && next != selected_of(top)) set_selected(top, next, true);
        break;
    }
    case VK_ENTER:
    case VK_NEWLINE:
        choose_selected();
        break;
    case VK_ESC:
        if (onBar)
            zev::pm::detail::menu_mode_end(true);
        else
            close_to(m.levels.size() - 2, true);
        break;
    case VK_F10:
        zev::pm::detail::menu_mode_end(true);
        break;
    default:
        break;
    }
}

} // namespace

HWND zev::pm::detail::menu_owner_frame(HWND menu)
{
    // Up the owners from submenu to menu to the frame (or window) that owns the top menu.
    HWND h = menu;
    for (int guard = 0; guard < 32 && h; ++guard) {
        HWND o = WinQueryWindow(h, QW_OWNER);
        if (!o || !has_class(o, WC_MENU)) return o;
        h = o;
    }
    return NULLHANDLE;
}

void zev::pm::detail::menu_mode_open_from(HWND menu, int index)
{
    MenuMode &m = mode();
    for (size_t k = 0; k < m.levels.size(); ++k) {
        if (m.levels[k] != menu) continue;
        close_to(k, true);
        set_selected(menu, index, true);
        open_selected();
        zev::pm::run_until_idle();
        return;
    }
}

bool zev::pm::detail::menu_mode_active()
{
    MenuMode &m = mode();
    if (m.frame && (!win(m.frame) || m.levels.empty() || !win(m.levels[0]))) {
        // The frame or its menu went away: drop what is left.
        for (size_t i = 1; i < m.levels.size(); ++i) close_popup(m.levels[i], false);
        m = MenuMode{};
    }
    return m.frame != NULLHANDLE;
}

bool zev::pm::detail::menu_mode_start(HWND frame, HWND bar, int item, bool open)
{
    if (menu_mode_active()) menu_mode_end(true);
    if (!win(frame) || !win(bar) || !menu_data(bar)) return false;
    if (item < 0) item = first_selectable(bar, false);
    if (item < 0) return false;
    MenuMode &m = mode();
    m.frame = frame;
    m.levels = {bar};
    WinSendMsg(frame, WM_INITMENU, MPFROMSHORT(WinQueryWindowUShort(bar, QWS_ID)), MPFROMHWND(bar));
    if (!menu_mode_active()) return false;
    set_selected(bar, item, true);
    if (open) open_selected();
    zev::pm::run_until_idle();
    return true;
}

void zev::pm::detail::menu_mode_end(bool notify)
{
    MenuMode &m = mode();
    if (!m.frame) return;
    MenuMode old = m;
    m = MenuMode{};
    for (size_t i = old.levels.size(); i-- > 1;) {
        close_popup(old.levels[i], false);
    }
    if (!old.levels.empty() && win(old.levels[0])) {
        set_selected(old.levels[0], -1, false);
        if (notify && win(old.frame))
            WinSendMsg(old.frame, WM_MENUEND,
                       MPFROMSHORT(WinQueryWindowUShort(old.levels[0], QWS_ID)),
                       MPFROMHWND(old.levels[0]));
    }
}

HWND zev::pm::detail::menu_mode_frame()
{
    return menu_mode_active() ? mode().frame : NULLHANDLE;
}

bool zev::pm::detail::menu_mode_owns(HWND menu)
{
    if (!menu_mode_active()) return false;
    for (HWND h : mode().levels)
        if (h == menu) return true;
    return false;
}

// Keys on their way to the focus window: Alt alone enters menu mode; in
// menu mode every key goes to the menu.
bool zev::pm::detail::menu_mode_key(QMSG &q)
{
    MenuMode &m = mode();
    USHORT fs = SHORT1FROMMP(q.mp1);
    USHORT ch = SHORT1FROMMP(q.mp2), vk = SHORT2FROMMP(q.mp2);
    bool isAlt = (fs & KC_VIRTUALKEY) && vk == VK_ALT;
    if (fs & KC_KEYUP) {
        bool alone = isAlt && m.altAlone;
        m.altAlone = false;
        if (!alone) return menu_mode_active();
        if (menu_mode_active()) {
            menu_mode_end(true);
        } else {
            HWND f = frame_of(q.hwnd);
            while (f && win(WinQueryWindow(f, QW_PARENT)) && frame_of(WinQueryWindow(f, QW_PARENT)))
                f = frame_of(WinQueryWindow(f, QW_PARENT));
            if (!f) return false;
            q.hwnd = f;
            q.msg = WM_SYSCOMMAND;
            q.mp1 = MPFROMSHORT(SC_APPMENU);
            q.mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
            return true;
        }
        return true;
    }
    m.altAlone = isAlt;
    if (!menu_mode_active()) return false;
    if (!isAlt) menu_key(fs, ch, vk);
    return true;
}

void zev::pm::detail::reset_menu_mode()
{
    mode() = MenuMode{};
}

HWND zev::pm::system_submenu(HWND hwndFrame)
{
    HWND sys = WinWindowFromID(hwndFrame, FID_SYSMENU);
    MenuItemData *it = menu_item(sys, 0);
    return it ? it->sub : NULLHANDLE;
}
