// menu.cpp -- menu windows: their items and the MM_* messages, menus from
// resources, and the frame's system menu.

#include "menu.h"
#include "pm_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace zev::pm::detail {

// Keeps each menu window's items in a MenuData vector, and menu_proc hands each MM_* message to
// one helper. Most helpers resolve an item id through menu_find, which can search the submenus
// too, and then act on whichever menu holds the item. Submenus are menu windows of their own,
// created under HWND_OBJECT and owned by the menu above them. That owner destroys a submenu on
// WM_DESTROY, and on MM_DELETEITEM, only while it still owns it. create_menu_from builds such a
// tree from resource descriptions, both for WinLoadMenu and for create_system_menu. A click
// hit-tests item_rects and then either opens a submenu through menu mode or chooses the item.
MenuData *menu_data(HWND menu)
{
    Window *w = win(menu);
    if (!w || w->cls->name != WC_MENU) return nullptr;
    return dynamic_cast<MenuData *>(w->data.get());
}

namespace {

// Assumes the handle is a known window. Any data it already has is taken to be MenuData, so this
// is only called on windows just created with WC_MENU.
MenuData &ensure_data(HWND menu)
{
    Window *w = win(menu);
    if (!w->data) w->data = std::make_unique<MenuData>();
    return *static_cast<MenuData *>(w->data.get());
}

// The item text is not part of MENUITEM and is left out.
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
    // With no buffer, returns the full length. Otherwise it copies at most cchMax-1 characters and
    // terminates them: "Open" with cchMax 3 gives "Op" and returns 2.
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
    // Returns null for windows that are no menus and for out-of-range indices.
    if (!md || index >= md->items.size()) return nullptr;
    return &md->items[index];
}

bool menu_find(HWND menu, USHORT id, bool sub, HWND *containing, size_t *index)
{
    MenuData *md = menu_data(menu);
    if (!md) return false;
    // The menu's own items are searched first, so a match here wins over one in a submenu. The
    // outputs are written only on success.
    for (size_t i = 0; i < md->items.size(); ++i) {
        if (md->items[i].id == id) {
            *containing = menu;
            *index = i;
            return true;
        }
    }
    if (!sub) return false;
    // Then the submenus are searched depth-first, in item order. Skipping s == menu prevents
    // recursing into a menu listed as its own submenu.
    for (size_t i = 0; i < md->items.size(); ++i) {
        HWND s = md->items[i].sub;
        if (s && s != menu && menu_find(s, id, true, containing, index)) return true;
    }
    return false;
}

HWND create_menu_from(HWND parent, HWND owner, USHORT id, const zev::res::Menu &menu)
{
    // A zero-sized window; its later size comes from whoever lays it out.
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
        // Each submenu is built recursively as a child of HWND_OBJECT, owned by this menu, with
        // the item's id as its window id. If one cannot be created, the item is left without a
        // submenu.
        if (ri.submenu) it.sub = create_menu_from(HWND_OBJECT, h, ri.id, *ri.submenu);
        md.items.push_back(std::move(it));
    }
    return h;
}

HWND create_system_menu(HWND frame)
{
    // The tables are static, built once and shared by every frame's system menu.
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
    // A title-button bar holding a single SC_SYSMENU item, whose submenu lists the system
    // commands.
    static const zev::res::Menu bar{top, MS_TITLEBUTTON | WS_VISIBLE};
    return create_menu_from(frame, frame, FID_SYSMENU, bar);
}

namespace {

// ---- one helper per message ------------------------------------------------

// Submenus live under the object window and belong to the menu that owns
// them; a submenu handed to another menu goes with that one.
MRESULT menu_destroy(HWND hwnd, const MenuData &md)
{
    std::vector<HWND> subs;
    for (const MenuItemData &it : md.items)
        if (it.sub && WinQueryWindow(it.sub, QW_OWNER) == hwnd) subs.push_back(it.sub);
    for (HWND s : subs) WinDestroyWindow(s);
    return 0;
}

void menu_click_item(HWND hwnd, const MenuData &md, size_t i)
{
    const MenuItemData &it = md.items[i];
    USHORT id = it.id;
    // An item opens its submenu only when it is enabled, is no separator, and the submenu lacks
    // MS_CONDITIONALCASCADE. Every other click, on items with or without a submenu, chooses the
    // item's id.
    bool opens = it.sub && !(it.attr & MIA_DISABLED) && !(it.style & MIS_SEPARATOR) &&
                 !(WinQueryWindowULong(it.sub, QWL_STYLE) & MS_CONDITIONALCASCADE);
    if (opens && !md.popup) {
        // A bar item with a submenu opens it as a popup (and a second click
        // on the open item closes it again).
        bool wasOpen =
            menu_mode_owns(hwnd) && md.selected == static_cast<int>(i) && menu_mode_owns(it.sub);
        if (wasOpen)
            menu_mode_end(true);
        else if (HWND f = menu_owner_frame(hwnd))
            menu_mode_start(f, hwnd, static_cast<int>(i), true);
    } else if (opens) {
        // Inside a popup, a submenu opens only while menu mode owns this popup.
        if (menu_mode_owns(hwnd)) menu_mode_open_from(hwnd, static_cast<int>(i));
    } else {
        zev::pm::input::choose_menu_item(hwnd, id);
    }
}

MRESULT menu_button1down(HWND hwnd, const MenuData &md, MPARAM mp1)
{
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    std::vector<RECTL> rects = item_rects(hwnd);
    // The first rectangle containing the point wins. A click outside every item does nothing.
    for (size_t i = 0; i < rects.size(); ++i) {
        if (contains(rects[i], x, y)) {
            menu_click_item(hwnd, md, i);
            break;
        }
    }
    return 0;
}

MRESULT menu_insert_item(HWND hwnd, MenuData &md, MPARAM mp1, MPARAM mp2)
{
    auto *mi = static_cast<PMENUITEM>(mp1);
    if (!mi) return MRFROMSHORT(MIT_ERROR);
    MenuItemData it;
    it.style = mi->afStyle;
    it.attr = mi->afAttribute;
    it.id = mi->id;
    it.sub = mi->hwndSubMenu;
    it.hItem = mi->hItem;
    if (mp2) it.text = static_cast<const char *>(mp2);
    // The inserted submenu is taken over by this menu, so menu_destroy and MM_DELETEITEM will
    // destroy it.
    if (it.sub && win(it.sub)) WinSetOwner(it.sub, hwnd);
    // A negative position, or one past the end, appends. The returned position is where the item
    // actually went.
    size_t pos = (mi->iPosition < 0 || static_cast<size_t>(mi->iPosition) > md.items.size())
                     ? md.items.size()
                     : static_cast<size_t>(mi->iPosition);
    md.items.insert(md.items.begin() + static_cast<long>(pos), std::move(it));
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMSHORT(pos);
}

// MM_DELETEITEM destroys the item's submenu (when the menu owns it),
// MM_REMOVEITEM leaves it to the caller.
MRESULT menu_delete_item(HWND hwnd, ULONG msg, MPARAM mp1)
{
    HWND cont;
    size_t idx;
    // The low word of mp1 is the id and the high word says whether to search submenus. If the id
    // is not found, the count of this menu comes back unchanged.
    if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx))
        return MRFROMSHORT(menu_count(hwnd));
    MenuData *cd = menu_data(cont);
    // The submenu handle is read before the erase, which invalidates the item.
    HWND sub = cd->items[idx].sub;
    cd->items.erase(cd->items.begin() + static_cast<long>(idx));
    // The count returned is that of the menu that held the item, which may be a submenu.
    size_t left = cd->items.size();
    if (msg == MM_DELETEITEM && sub && WinQueryWindow(sub, QW_OWNER) == cont) WinDestroyWindow(sub);
    WinInvalidateRect(cont, nullptr, FALSE);
    return MRFROMSHORT(left);
}

MRESULT menu_query_item(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    HWND cont;
    size_t idx;
    auto *mi = static_cast<PMENUITEM>(mp2);
    if (!mi || !menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
    // The position reported is the index within the menu that holds the item, not within hwnd.
    fill_item(*menu_item(cont, idx), static_cast<SHORT>(idx), mi);
    return MRFROMLONG(TRUE);
}

MRESULT menu_set_item(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    HWND cont;
    size_t idx;
    auto *mi = static_cast<PMENUITEM>(mp2);
    // The item is found by the id inside the MENUITEM, not by mp1. Its id and text stay unchanged.
    if (!mi || !menu_find(hwnd, mi->id, SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
    MenuItemData *it = menu_item(cont, idx);
    it->style = mi->afStyle;
    it->attr = mi->afAttribute;
    it->hItem = mi->hItem;
    it->sub = mi->hwndSubMenu;
    // A newly given submenu becomes owned by the menu that holds the item.
    if (it->sub && win(it->sub)) WinSetOwner(it->sub, cont);
    WinInvalidateRect(cont, nullptr, FALSE);
    return MRFROMLONG(TRUE);
}

MRESULT menu_item_id_from_position(const MenuData &md, MPARAM mp1)
{
    auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // Only this menu's own items count here; submenus are not searched.
    if (pos < 0 || static_cast<size_t>(pos) >= md.items.size()) return MRFROMSHORT(MIT_ERROR);
    return MRFROMSHORT(md.items[static_cast<size_t>(pos)].id);
}

MRESULT menu_item_position_from_id(HWND hwnd, MPARAM mp1)
{
    HWND cont;
    size_t idx;
    if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx))
        return MRFROMSHORT(MIT_NONE);
    // The index is within whichever menu holds the item.
    return MRFROMSHORT(idx);
}

// MM_QUERYITEMATTR, MM_SETITEMATTR and MM_ISITEMVALID: the item is looked for
// in submenus when the message asks for it.
MRESULT menu_item_attr(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND cont;
    size_t idx;
    if (!menu_find(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) != 0, &cont, &idx)) return 0;
    MenuItemData *it = menu_item(cont, idx);
    // Returns only the requested bits: asking for MIA_CHECKED of a checked, disabled item gives
    // MIA_CHECKED alone.
    if (msg == MM_QUERYITEMATTR) return MRFROMSHORT(it->attr & SHORT1FROMMP(mp2));
    if (msg == MM_ISITEMVALID) return MRFROMLONG((it->attr & MIA_DISABLED) ? FALSE : TRUE);
    USHORT mask = SHORT1FROMMP(mp2), data = SHORT2FROMMP(mp2);
    // The bits in the mask are replaced from data and all others are kept. With mask
    // MIA_CHECKED|MIA_DISABLED and data MIA_CHECKED, the item becomes checked and enabled.
    it->attr = static_cast<USHORT>((it->attr & ~mask) | (data & mask));
    WinInvalidateRect(cont, nullptr, FALSE);
    return MRFROMLONG(TRUE);
}

// Item texts and handles are looked for in submenus as well.
MRESULT menu_item_text(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND cont;
    size_t idx;
    // Submenus are always searched, because for MM_QUERYITEMTEXT the high word of mp1 is the
    // buffer length and not a search flag.
    if (!menu_find(hwnd, SHORT1FROMMP(mp1), true, &cont, &idx)) {
        // A failed query still leaves an empty string when a buffer and a nonzero length are
        // given.
        if (msg == MM_QUERYITEMTEXT && mp2 && SHORT2FROMMP(mp1)) static_cast<char *>(mp2)[0] = 0;
        return 0;
    }
    MenuItemData *it = menu_item(cont, idx);
    switch (msg) {
    case MM_QUERYITEMTEXT:
        return MRFROMLONG(copy_text(it->text, SHORT2FROMMP(mp1), static_cast<PSZ>(mp2)));
    case MM_QUERYITEMTEXTLENGTH:
        return MRFROMLONG(it->text.size());
    case MM_SETITEMTEXT:
        it->text = mp2 ? static_cast<const char *>(mp2) : "";
        WinInvalidateRect(cont, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    default: // MM_SETITEMHANDLE
        it->hItem = LONGFROMMP(mp2);
        return MRFROMLONG(TRUE);
    }
}

// The default item of a conditional cascade is its checked item.
MRESULT menu_set_default(HWND hwnd, MenuData &md, MPARAM mp1)
{
    HWND cont;
    size_t idx;
    // The search stays in this menu, so cont is hwnd and idx indexes md.items.
    if (!menu_find(hwnd, SHORT1FROMMP(mp1), false, &cont, &idx)) return 0;
    // Clearing every other item first keeps at most one item checked as the default.
    for (MenuItemData &it : md.items) it.attr &= static_cast<USHORT>(~MIA_CHECKED);
    md.items[idx].attr |= MIA_CHECKED;
    return MRFROMLONG(TRUE);
}

MRESULT menu_query_default(const MenuData &md)
{
    // The checked item wins. Failing that, the first item that is no separator is used, and an
    // empty menu gives 0.
    for (const MenuItemData &it : md.items)
        if (it.attr & MIA_CHECKED) return MRFROMSHORT(it.id);
    for (const MenuItemData &it : md.items)
        if (!(it.style & MIS_SEPARATOR)) return MRFROMSHORT(it.id);
    return 0;
}

} // namespace

MRESULT menu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        // The data is created here so that later messages find a MenuData.
        ensure_data(hwnd);
        return 0;
    }
    MenuData *md = menu_data(hwnd);
    // Windows without menu data get default handling.
    if (!md) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_DESTROY:
        return menu_destroy(hwnd, *md);
    case WM_PAINT:
        paint_menu(hwnd);
        return 0;
    case WM_BUTTON1DOWN:
        return menu_button1down(hwnd, *md, mp1);
    case MM_INSERTITEM:
        return menu_insert_item(hwnd, *md, mp1, mp2);
    case MM_DELETEITEM:
    case MM_REMOVEITEM:
        return menu_delete_item(hwnd, msg, mp1);
    case MM_QUERYITEM:
        return menu_query_item(hwnd, mp1, mp2);
    case MM_SETITEM:
        return menu_set_item(hwnd, mp1, mp2);
    case MM_QUERYITEMCOUNT:
        return MRFROMSHORT(md->items.size());
    case MM_ITEMIDFROMPOSITION:
        return menu_item_id_from_position(*md, mp1);
    case MM_ITEMPOSITIONFROMID:
        return menu_item_position_from_id(hwnd, mp1);
    case MM_QUERYITEMATTR:
    case MM_SETITEMATTR:
    case MM_ISITEMVALID:
        return menu_item_attr(hwnd, msg, mp1, mp2);
    case MM_QUERYITEMTEXT:
    case MM_QUERYITEMTEXTLENGTH:
    case MM_SETITEMTEXT:
    case MM_SETITEMHANDLE:
        return menu_item_text(hwnd, msg, mp1, mp2);
    case MM_SETDEFAULTITEMID:
        return menu_set_default(hwnd, *md, mp1);
    case MM_QUERYDEFAULTITEMID:
        return menu_query_default(*md);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;

HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu)
{
    const zev::res::MenuResource *r = zev::res::find_menu(hmod, idMenu);
    // An unknown menu resource gives NULLHANDLE before the parent is checked.
    if (!r) return NULLHANDLE;
    // The parent must be the root or a known window.
    if (!is_root(hwndFrame) && !win(hwndFrame)) return NULLHANDLE;
    bool frame = win(hwndFrame) && has_class(hwndFrame, WC_FRAME);
    // The resource's description is copied, so the style changes below leave it as it was.
    zev::res::Menu m = r->menu;
    // Under a frame the menu becomes a visible action bar with id FID_MENU. Under any other parent
    // it keeps the resource's style and takes idMenu as its id.
    if (frame) m.style |= MS_ACTIONBAR | WS_VISIBLE;
    HWND h =
        create_menu_from(hwndFrame, hwndFrame,
                         frame ? static_cast<USHORT>(FID_MENU) : static_cast<USHORT>(idMenu), m);
    // The frame is laid out again so that the new action bar gets its place.
    if (h && frame) format_frame(hwndFrame);
    return h;
}
