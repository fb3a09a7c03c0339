// menu.cpp -- menu windows and their MM_* messages, menus from resources,
// the frame's system menu, choosing an item as a user would, and the
// registry of module resources with the string loader.

#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <cstring>

namespace zev::pm::detail {

struct MenuData : ControlData
{
    std::vector<MenuItemData> items;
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

// Item rectangles of a visible menu (action bar or title buttons).
std::vector<RECTL> item_rects(HWND menu)
{
    std::vector<RECTL> out;
    Window *w = win(menu);
    MenuData *md = menu_data(menu);
    if (!w || !md) return out;
    LONG x = 0;
    for (const MenuItemData &it : md->items) {
        LONG width =
            (w->style & MS_TITLEBUTTON) ? w->cy : static_cast<LONG>(it.text.size()) * 7 + 16;
        out.push_back({x, 0, x + width, w->cy});
        x += width;
    }
    return out;
}

void paint_menu(HWND hwnd)
{
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    Window *w = win(hwnd);
    MenuData *md = menu_data(hwnd);
    if (w && md) {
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
            } else if (!(it.style & MIS_SEPARATOR)) {
                draw::text(hps, ir, it.text,
                           (it.attr & MIA_DISABLED) ? draw::Color::Disabled : draw::Color::MenuText,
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
                USHORT id = md->items[i].id;
                zev::pm::input::choose_menu_item(hwnd, id);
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

HWND menu_owner_frame(HWND menu)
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
    USHORT cmd = it->id;
    USHORT style = it->style;
    if (!owner) return FALSE;
    MRESULT post = WinSendMsg(owner, WM_MENUSELECT, MPFROM2SHORT(cmd, TRUE), MPFROMHWND(cont));
    if (post) {
        ULONG m = (style & MIS_SYSCOMMAND) ? WM_SYSCOMMAND
                  : (style & MIS_HELP)     ? WM_HELP
                                           : WM_COMMAND;
        WinPostMsg(owner, m, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    }
    WinSendMsg(owner, WM_MENUEND, MPFROMSHORT(cmd), MPFROMHWND(hwndMenu));
    zev::pm::run_until_idle();
    return TRUE;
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
