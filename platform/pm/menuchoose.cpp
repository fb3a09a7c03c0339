// menuchoose.cpp -- choosing a menu item as a user would: the submenus on
// the way open, conditional cascades run their default, the command goes out.

#include "menu.h"
#include "pm_internal.h"

#include <utility>
#include <vector>

using namespace zev::pm::detail;

// ============================================================================
// choosing a menu item

namespace {

// The path of menus from the top menu down to the one holding the item.
bool menu_path(HWND menu, USHORT id, std::vector<std::pair<HWND, size_t>> &path)
{
    size_t n = menu_count(menu);
    for (size_t i = 0; i < n; ++i) {
        if (menu_item(menu, i)->id == id) {
            path.emplace_back(menu, i);
            return true;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        HWND s = menu_item(menu, i)->sub;
        if (!s) continue;
        path.emplace_back(menu, i);
        if (menu_path(s, id, path)) return true;
        path.pop_back();
    }
    return false;
}

} // namespace

void zev::pm::detail::run_command(HWND owner, HWND cont, const MenuItemData &item, HWND top,
                                  bool pointer)
{
    USHORT cmd = item.id;
    USHORT style = item.style;
    menu_mode_end(false);
    MRESULT post = WinSendMsg(owner, WM_MENUSELECT, MPFROM2SHORT(cmd, TRUE), MPFROMHWND(cont));
    if (post) {
        ULONG m = (style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND
                  : (style & MIS_HELP)     ? WM_HELP
                                           : WM_COMMAND;
        WinPostMsg(owner, m, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_MENU, pointer ? TRUE : FALSE));
    }
    WinSendMsg(owner, WM_MENUEND, MPFROMSHORT(cmd), MPFROMHWND(top));
    zev::pm::run_until_idle();
}

BOOL zev::pm::input::choose_menu_item(HWND hwndMenu, USHORT id)
{
    if (!win(hwndMenu) || !has_class(hwndMenu, WC_MENU)) return FALSE;
    std::vector<std::pair<HWND, size_t>> path;
    if (!menu_path(hwndMenu, id, path)) return FALSE;
    HWND owner = menu_owner_frame(hwndMenu);
    // The submenus along the way open: their owner hears WM_INITMENU first.
    for (size_t k = 0; k + 1 < path.size(); ++k) {
        MenuItemData *it = menu_item(path[k].first, path[k].second);
        if (!it || (it->attr & MIA_DISABLED)) return FALSE;
        if (owner) WinSendMsg(owner, WM_INITMENU, MPFROMSHORT(it->id), MPFROMHWND(it->sub));
    }
    HWND cont = path.back().first;
    MenuItemData *it = menu_item(cont, path.back().second);
    if (!it || (it->attr & MIA_DISABLED) || (it->style & MIS_SEPARATOR)) return FALSE;
    if (it->sub) {
        // A conditional cascade runs its default item; a plain submenu only opens.
        HWND sub = it->sub;
        if (!(WinQueryWindowULong(sub, QWL_STYLE) & MS_CONDITIONALCASCADE)) return FALSE;
        if (owner) WinSendMsg(owner, WM_INITMENU, MPFROMSHORT(it->id), MPFROMHWND(sub));
        auto def = SHORT1FROMMR(WinSendMsg(sub, MM_QUERYDEFAULTITEMID, 0, 0));
        size_t idx;
        HWND c2;
        if (!def || !menu_find(sub, def, false, &c2, &idx)) return FALSE;
        cont = c2;
        it = menu_item(cont, idx);
        if (!it || (it->attr & MIA_DISABLED)) return FALSE;
    }
    if (!owner) return FALSE;
    run_command(owner, cont, *it, hwndMenu, true);
    return TRUE;
}
