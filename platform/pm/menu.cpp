// menu.cpp -- menu windows and their MM_* messages, menus from resources,
// the frame's system menu, choosing an item as a user would, and the
// registry of module resources with the string loader.

#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zev::pm::detail {

struct MenuData : ControlData
{
    std::vector<MenuItemData> items;
    // While the menu takes part in menu mode: the highlighted item, and
    // whether it is open as a popup (drawn as a column of items on the desktop).
    int selected = -1;
    bool popup = false;
};

namespace {

MenuData *menu_data(HWND menu)
{
    Window *w = win(menu);
    if (!w || w->cls->name != WC_MENU) return nullptr;
    return dynamic_cast<MenuData *>(w->data.get());
}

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

constexpr LONG kPopupItem = 18;   // height of a popup's text item
constexpr LONG kPopupSep = 6;     // height of a separator
constexpr LONG kPopupMargin = 20; // room for the check mark, left and right

LONG popup_item_height(const MenuItemData &it)
{
    return (it.style & MIS_SEPARATOR) ? kPopupSep : kPopupItem;
}

// Item rectangles of a visible menu (action bar or title buttons; an open
// popup stacks its items from the top down).
std::vector<RECTL> item_rects(HWND menu)
{
    std::vector<RECTL> out;
    Window *w = win(menu);
    MenuData *md = menu_data(menu);
    if (!w || !md) return out;
    if (md->popup) {
        LONG y = w->cy - 2;
        for (const MenuItemData &it : md->items) {
            LONG h = popup_item_height(it);
            out.push_back({2, y - h, w->cx - 2, y});
            y -= h;
        }
        return out;
    }
    LONG x = 0;
    for (const MenuItemData &it : md->items) {
        LONG width =
            (w->style & MS_TITLEBUTTON) ? w->cy : static_cast<LONG>(it.text.size()) * 7 + 16;
        out.push_back({x, 0, x + width, w->cy});
        x += width;
    }
    return out;
}

// A popup: a raised box, each item's text left and its key text (after a
// tab) right, a check mark for checked items, grey for disabled ones, an
// arrow for items with a submenu, the selected item highlighted.
void paint_popup(HPS hps, const Window &w, const MenuData &md)
{
    RECTL all{0, 0, w.cx, w.cy};
    draw::fill(hps, all, draw::Color::Menu);
    draw::box3d(hps, all, false, false);
    std::vector<RECTL> rects = item_rects(w.hwnd);
    for (size_t i = 0; i < md.items.size() && i < rects.size(); ++i) {
        const MenuItemData &it = md.items[i];
        const RECTL &ir = rects[i];
        if (it.style & MIS_SEPARATOR) {
            LONG y = (ir.yBottom + ir.yTop) / 2;
            draw::line(hps, ir.xLeft + 2, y, ir.xRight - 3, y, draw::Color::ButtonDark);
            continue;
        }
        bool sel = static_cast<int>(i) == md.selected;
        if (sel) draw::fill(hps, ir, draw::Color::Highlight);
        draw::Color fg = (it.attr & MIA_DISABLED) ? draw::Color::Disabled
                         : sel                    ? draw::Color::HighlightText
                                                  : draw::Color::MenuText;
        if (it.attr & MIA_CHECKED) {
            LONG cy = (ir.yBottom + ir.yTop) / 2;
            draw::line(hps, ir.xLeft + 5, cy, ir.xLeft + 8, cy - 3, fg);
            draw::line(hps, ir.xLeft + 8, cy - 3, ir.xLeft + 14, cy + 4, fg);
        }
        std::string_view t = it.text;
        size_t tab = t.find('\t');
        RECTL tr{ir.xLeft + kPopupMargin, ir.yBottom, ir.xRight - kPopupMargin, ir.yTop};
        draw::text(hps, tr, t.substr(0, tab), fg, draw::Left | draw::VCenter | draw::Mnemonic);
        if (tab != std::string_view::npos)
            draw::text(hps, tr, t.substr(tab + 1), fg, draw::Right | draw::VCenter);
        if (it.sub) {
            LONG cy = (ir.yBottom + ir.yTop) / 2, x = ir.xRight - 12;
            for (LONG k = 0; k < 4; ++k) draw::line(hps, x + k, cy - 3 + k, x + k, cy + 3 - k, fg);
        }
    }
}

void paint_menu(HWND hwnd)
{
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    Window *w = win(hwnd);
    MenuData *md = menu_data(hwnd);
    if (w && md && md->popup) {
        paint_popup(hps, *w, *md);
    } else if (w && md) {
        draw::fill(hps, RECTL{0, 0, w->cx, w->cy}, draw::Color::Menu);
        std::vector<RECTL> rects = item_rects(hwnd);
        for (size_t i = 0; i < md->items.size(); ++i) {
            const MenuItemData &it = md->items[i];
            const RECTL &ir = rects[i];
            if (w->style & MS_TITLEBUTTON) {
                draw::box3d(hps, ir, false);
                LONG cx = (ir.xLeft + ir.xRight) / 2, cy = (ir.yBottom + ir.yTop) / 2;
                if (it.id == SC_SYSMENU) {
                    draw::fill(hps, RECTL{ir.xLeft + 4, cy - 1, ir.xRight - 4, cy + 2},
                               draw::Color::Black);
                } else if (it.id == SC_MINIMIZE) {
                    draw::fill(hps, RECTL{cx - 2, cy - 2, cx + 2, cy + 2}, draw::Color::Black);
                } else {
                    draw::outline(hps,
                                  RECTL{ir.xLeft + 4, ir.yBottom + 4, ir.xRight - 4, ir.yTop - 4},
                                  draw::Color::Black);
                }
                if (static_cast<int>(i) == md->selected)
                    draw::outline(hps,
                                  RECTL{ir.xLeft + 1, ir.yBottom + 1, ir.xRight - 1, ir.yTop - 1},
                                  draw::Color::Highlight);
            } else if (!(it.style & MIS_SEPARATOR)) {
                bool sel = static_cast<int>(i) == md->selected;
                if (sel) draw::fill(hps, ir, draw::Color::Highlight);
                draw::text(hps, ir, it.text,
                           (it.attr & MIA_DISABLED) ? draw::Color::Disabled
                           : sel                    ? draw::Color::HighlightText
                                                    : draw::Color::MenuText,
                           draw::Center | draw::VCenter | draw::Mnemonic);
            }
        }
    }
    WinEndPaint(hps);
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

// The end of a choice: the owner confirms with WM_MENUSELECT, the command
// is posted (by pointer or by keyboard) and the menu ends. Open popups close
// first.
void run_command(HWND owner, HWND cont, const MenuItemData &item, HWND top, bool pointer)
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

} // namespace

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
    LONG cx = 80, cy = 4;
    for (const MenuItemData &s : sd->items) {
        cx = std::max<LONG>(cx, static_cast<LONG>(s.text.size()) * 7 + 2 * kPopupMargin);
        cy += popup_item_height(s);
    }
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

// ============================================================================
// resources

namespace {
struct ModuleRec
{
    std::string name;
    const zev::res::ResourceTable *table;
};
std::vector<ModuleRec> &modules()
{
    static std::vector<ModuleRec> m;
    return m;
}
} // namespace

namespace zev::res {

HMODULE register_module(const char *name, const ResourceTable &table)
{
    auto &m = modules();
    std::string n = name ? name : "";
    for (size_t i = 0; i < m.size(); ++i) {
        if (m[i].name == n) {
            m[i].table = &table;
            return static_cast<HMODULE>(i + 1);
        }
    }
    if (m.size() >= 0xFFFE) return NULLHANDLE;
    m.push_back({n, &table});
    return static_cast<HMODULE>(m.size());
}

HMODULE find_module(const char *name)
{
    auto &m = modules();
    for (size_t i = 0; i < m.size(); ++i)
        if (name && m[i].name == name) return static_cast<HMODULE>(i + 1);
    return NULLHANDLE;
}

const ResourceTable *module_resources(HMODULE hmod)
{
    auto &m = modules();
    if (hmod == 0 || hmod > m.size()) return nullptr;
    return m[hmod - 1].table;
}

template <typename T> static const T *find_in(std::span<const T> s, ULONG id)
{
    for (const T &t : s)
        if (t.id == id) return &t;
    return nullptr;
}

const MenuResource *find_menu(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->menus, id) : nullptr;
}
const AccelResource *find_accel(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->accelTables, id) : nullptr;
}
const char *find_string(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    const StringResource *s = t ? find_in(t->strings, id) : nullptr;
    return s ? s->text : nullptr;
}
const DialogTemplate *find_dialog(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->dialogs, id) : nullptr;
}
const HelpTableResource *find_help_table(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->helpTables, id) : nullptr;
}
const HelpSubtableResource *find_help_subtable(HMODULE hmod, ULONG id)
{
    auto *t = module_resources(hmod);
    return t ? find_in(t->helpSubtables, id) : nullptr;
}

} // namespace zev::res

LONG WinLoadString(HAB, HMODULE hmod, ULONG id, LONG cchMax, PSZ pchBuffer)
{
    if (!pchBuffer || cchMax <= 0) return 0;
    const char *s = zev::res::find_string(hmod, id);
    if (!s) {
        pchBuffer[0] = 0;
        return 0;
    }
    LONG n = std::min<LONG>(static_cast<LONG>(std::strlen(s)), cchMax - 1);
    std::memcpy(pchBuffer, s, static_cast<size_t>(n));
    pchBuffer[n] = 0;
    return n;
}
