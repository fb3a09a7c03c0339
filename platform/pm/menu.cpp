// menu.cpp -- menu windows: their items and the MM_* messages, menus from
// resources, and the frame's system menu.

#include "menu.h"
#include "pm_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zev::pm::detail {

MenuData *menu_data(HWND menu)
{
    Window *w = win(menu);
    if (!w || w->cls->name != WC_MENU) return nullptr;
    return dynamic_cast<MenuData *>(w->data.get());
}

namespace {

MenuData &ensure_data(HWND menu)
{
    Window *w = win(menu);
    if (!w->data) w->data = std::make_unique<MenuData>();
    return *static_cast<MenuData *>(w->data.get());
}

void fill_item(const MenuItemData &it, SHORT pos, PMENUITEM mi)
{
    mi->iPosition = pos;
    mi->afStyle = it.style;
    mi->afAttribute = it.attr;
    mi->id = it.id;
    mi->hwndSubMenu = it.sub;
    mi->hItem = it.hItem;
}

LONG copy_text(const std::string &t, LONG cchMax, PSZ buf)
{
    if (!buf || cchMax <= 0) return static_cast<LONG>(t.size());
    LONG n = std::min<LONG>(static_cast<LONG>(t.size()), cchMax - 1);
    std::memcpy(buf, t.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

} // namespace

size_t menu_count(HWND menu)
{
    MenuData *md = menu_data(menu);
    return md ? md->items.size() : 0;
}

MenuItemData *menu_item(HWND menu, size_t index)
{
    MenuData *md = menu_data(menu);
    if (!md || index >= md->items.size()) return nullptr;
    return &md->items[index];
}

bool menu_find(HWND menu, USHORT id, bool sub, HWND *containing, size_t *index)
{
    MenuData *md = menu_data(menu);
    if (!md) return false;
    for (size_t i = 0; i < md->items.size(); ++i) {
        if (md->items[i].id == id) {
            *containing = menu;
            *index = i;
            return true;
        }
    }
    if (!sub) return false;
    for (size_t i = 0; i < md->items.size(); ++i) {
        HWND s = md->items[i].sub;
        if (s && s != menu && menu_find(s, id, true, containing, index)) return true;
    }
    return false;
}

HWND create_menu_from(HWND parent, HWND owner, USHORT id, const zev::res::Menu &menu)
{
    HWND h = WinCreateWindow(parent, WC_MENU, nullptr, menu.style, 0, 0, 0, 0, owner, HWND_TOP, id,
                             nullptr, nullptr);
    if (!h) return NULLHANDLE;
    MenuData &md = ensure_data(h);
    for (const zev::res::MenuItem &ri : menu.items) {
        MenuItemData it;
        it.id = ri.id;
        it.style = ri.style;
        it.attr = ri.attribute;
        it.text = ri.text ? ri.text : "";
        if (ri.submenu) it.sub = create_menu_from(HWND_OBJECT, h, ri.id, *ri.submenu);
        md.items.push_back(std::move(it));
    }
    return h;
}

HWND create_system_menu(HWND frame)
{
    static const zev::res::MenuItem items[] = {
        {SC_RESTORE, "~Wiederherstellen\tAlt+F5", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {SC_MOVE, "~Verschieben\tAlt+F7", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {SC_SIZE, "~Größe ändern\tAlt+F8", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {SC_MINIMIZE, "Mi~nimieren\tAlt+F9", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {SC_MAXIMIZE, "Ma~ximieren\tAlt+F10", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {SC_HIDE, "~Ausblenden\tAlt+F11", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
        {SC_CLOSE, "~Schließen\tAlt+F4", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
        {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
        {SC_TASKMANAGER, "Fenster~liste\tStrg+Esc", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr},
    };
    static const zev::res::Menu sub{items};
    static const zev::res::MenuItem top[] = {
        {SC_SYSMENU, nullptr, MIS_SUBMENU | MIS_SYSCOMMAND, 0, &sub}};
    static const zev::res::Menu bar{top, MS_TITLEBUTTON | WS_VISIBLE};
    return create_menu_from(frame, frame, FID_SYSMENU, bar);
}

MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        ensure_data(hwnd);
        return 0;
    }
    MenuData *md = menu_data(hwnd);
    if (!md) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    HWND cont;
    size_t idx;
    switch (msg) {
    case WM_DESTROY: {
        // Submenus live under the object window and belong to the menu that
        // owns them; a submenu handed to another menu goes with that one.
        std::vector<HWND> subs;
        for (const MenuItemData &it : md->items)
            if (it.sub && WinQueryWindow(it.sub, QW_OWNER) == hwnd) subs.push_back(it.sub);
        for (HWND s : subs) WinDestroyWindow(s);
        return 0;
    }
    case WM_PAINT:
        paint_menu(hwnd);
        return 0;
    case WM_BUTTON1DOWN: {
        LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        std::vector<RECTL> rects = item_rects(hwnd);
        for (size_t i = 0; i < rects.size(); ++i) {
            if (contains(rects[i], x, y)) {
                const MenuItemData &it = md->items[i];
                USHORT id = it.id;
                bool opens = it.sub && !(it.attr & MIA_DISABLED) && !(it.style & MIS_SEPARATOR) &&
                             !(WinQueryWindowULong(it.sub, QWL_STYLE) & MS_CONDITIONALCASCADE);
                if (opens && !md->popup) {
                    // A bar item with a submenu opens it as a popup (and a
                    // second click on the open item closes it again).
                    bool wasOpen = menu_mode_owns(hwnd) && md->selected == static_cast<int>(i) &&
                                   menu_mode_owns(it.sub);
                    if (wasOpen)
                        menu_mode_end(true);
                    else if (HWND f = menu_owner_frame(hwnd))
                        menu_mode_start(f, hwnd, static_cast<int>(i), true);
                } else if (opens) {
                    if (menu_mode_owns(hwnd)) {
                        menu_mode_open_from(hwnd, static_cast<int>(i));
                    }
                } else {
                    zev::pm::input::choose_menu_item(hwnd, id);
                }
                break;
            }
        }
        return 0;
    }
    case MM_INSERTITEM: {
        auto *mi = static_cast<PMENUITEM>(mp1);
        if (!mi) return MRFROMSHORT(MIT_ERROR);
        MenuItemData it;
        it.style = mi->afStyle;
        it.attr = mi->afAttribute;
        it.id = mi->id;
        it.sub = mi->hwndSubMenu;
        it.hItem = mi->hItem;
        if (mp2) it.text = static_cast<const char *>(mp2);
        if (it.sub && win(it.sub)) WinSetOwner(it.sub, hwnd);
        size_t pos = (mi->iPosition < 0 || static_cast<size_t>(mi->iPosition) > md->items.size())
                         ? md->items.size()
                         : static_cast<size_t>(mi->iPosition);
        md->items.insert(md->items.begin() + static_cast<long>(pos), std::move(it));
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMSHORT(pos);
    }
    case MM_DELETEITEM:
    case MM_REMOVEITEM: {
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx))
            return MRFROMSHORT(menu_count(hwnd));
        MenuData *cd = menu_data(cont);
        HWND sub = cd->items[idx].sub;
        cd->items.erase(cd->items.begin() + static_cast<long>(idx));
        size_t left = cd->items.size();
        if (msg == MM_DELETEITEM && sub && WinQueryWindow(sub, QW_OWNER) == cont)
            WinDestroyWindow(sub);
        WinInvalidateRect(cont, nullptr, FALSE);
        return MRFROMSHORT(left);
    }
    case MM_QUERYITEM: {
        auto *mi = static_cast<PMENUITEM>(mp2);
        if (!mi || !menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx))
            return 0;
        fill_item(*menu_item(cont, idx), static_cast<SHORT>(idx), mi);
        return MRFROMLONG(TRUE);
    }
    case MM_SETITEM: {
        auto *mi = static_cast<PMENUITEM>(mp2);
        if (!mi || !menu_find(hwnd, mi->id, SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
        MenuItemData *it = menu_item(cont, idx);
        it->style = mi->afStyle;
        it->attr = mi->afAttribute;
        it->hItem = mi->hItem;
        it->sub = mi->hwndSubMenu;
        if (it->sub && win(it->sub)) WinSetOwner(it->sub, cont);
        WinInvalidateRect(cont, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(md->items.size());
    case MM_ITEMIDFROMPOSITION: {
        auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (pos < 0 || static_cast<size_t>(pos) >= md->items.size()) return MRFROMSHORT(MIT_ERROR);
        return MRFROMSHORT(md->items[static_cast<size_t>(pos)].id);
    }
    case MM_ITEMPOSITIONFROMID:
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx))
            return MRFROMSHORT(MIT_NONE);
        return MRFROMSHORT(idx);
    case MM_QUERYITEMATTR:
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
        return MRFROMSHORT(menu_item(cont, idx)->attr & SHORT1FROMMP(mp2));
    case MM_SETITEMATTR: {
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
        MenuItemData *it = menu_item(cont, idx);
        USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
        it->attr = static_cast<USHORT>((it->attr & ~mask) | (data & mask));
        WinInvalidateRect(cont, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }
    case MM_ISITEMVALID: {
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
        return MRFROMLONG((menu_item(cont, idx)->attr & MIA_DISABLED) ? FALSE : TRUE);
    }
    // Item texts are looked for in submenus as well.
    case MM_QUERYITEMTEXT:
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), true, &cont, &idx)) {
            if (mp2 && SHORT2FROMMP(mp1)) static_cast<char *>(mp2)[0] = 0;
            return 0;
        }
        return MRFROMLONG(
            copy_text(menu_item(cont, idx)->text, SHORT2FROMMP(mp1), static_cast<PSZ>(mp2)));
    case MM_QUERYITEMTEXTLENGTH:
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), true, &cont, &idx)) return 0;
        return MRFROMLONG(menu_item(cont, idx)->text.size());
    case MM_SETITEMTEXT:
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), true, &cont, &idx)) return 0;
        menu_item(cont, idx)->text = mp2 ? static_cast<const char *>(mp2) : "";
        WinInvalidateRect(cont, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case MM_SETITEMHANDLE:
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), true, &cont, &idx)) return 0;
        menu_item(cont, idx)->hItem = LONGFROMMP(mp2);
        return MRFROMLONG(TRUE);
    case MM_SETDEFAULTITEMID: {
        // The default item of a conditional cascade is its checked item.
        if (!menu_find(hwnd, SHORT1FROMMP(mp1), false, &cont, &idx)) return 0;
        for (MenuItemData &it : md->items) it.attr &= static_cast<USHORT>(~MIA_CHECKED);
        md->items[idx].attr |= MIA_CHECKED;
        return MRFROMLONG(TRUE);
    }
    case MM_QUERYDEFAULTITEMID:
        for (const MenuItemData &it : md->items)
            if (it.attr & MIA_CHECKED) return MRFROMSHORT(it.id);
        for (const MenuItemData &it : md->items)
            if (!(it.style & MIS_SEPARATOR)) return MRFROMSHORT(it.id);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;

HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu)
{
    const zev::res::MenuResource *r = zev::res::find_menu(hmod, idMenu);
    if (!r) return NULLHANDLE;
    if (!is_root(hwndFrame) && !win(hwndFrame)) return NULLHANDLE;
    bool frame = win(hwndFrame) && has_class(hwndFrame, WC_FRAME);
    zev::res::Menu m = r->menu;
    if (frame) m.style |= MS_ACTIONBAR | WS_VISIBLE;
    HWND h =
        create_menu_from(hwndFrame, hwndFrame,
                         frame ? static_cast<USHORT>(FID_MENU) : static_cast<USHORT>(idMenu), m);
    if (h && frame) format_frame(hwndFrame);
    return h;
}
