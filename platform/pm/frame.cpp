// frame.cpp -- frame windows and their frame controls (system menu, title
// bar, min/max buttons, menu bar, client), accelerator tables, and the table
// of system classes.

#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <cstring>

namespace zev::pm::detail {

// Per-frame data held in the frame Window's data: the FCF_ create flags, the accelerator table
// (NULLHANDLE for none) and the focused descendant saved when the frame was deactivated.
struct FrameData : ControlData
{
    ULONG flags = 0;
    HACCEL accel = NULLHANDLE;
    HWND lastFocus = NULLHANDLE;
};

namespace {

// Accelerator tables by handle. Handles count up from 1, so NULLHANDLE never names a table.
std::map<HACCEL, std::vector<ACCEL>> g_accels;
HACCEL g_nextAccel = 1;

// The system's own table, tried after every frame's table.
const ACCEL kSystemAccels[] = {
    {AF_VIRTUALKEY | AF_ALT | AF_SYSCOMMAND, VK_F4, SC_CLOSE},
    {AF_VIRTUALKEY | AF_ALT | AF_SYSCOMMAND, VK_F5, SC_RESTORE},
    {AF_VIRTUALKEY | AF_ALT | AF_SYSCOMMAND, VK_F9, SC_MINIMIZE},
    {AF_VIRTUALKEY | AF_ALT | AF_SYSCOMMAND, VK_F10, SC_MAXIMIZE},
    {AF_VIRTUALKEY | AF_HELP, VK_F1, 0},
    {AF_VIRTUALKEY | AF_SYSCOMMAND, VK_F10, SC_APPMENU},
};

// Returns null for anything that is not a live WC_FRAME window, or whose data is not FrameData.
FrameData *frame_data(HWND frame)
{
    Window *w = win(frame);
    if (!w || w->cls->name != WC_FRAME) return nullptr;
    return dynamic_cast<FrameData *>(w->data.get());
}

// The WM_CHAR carries its KC_ flags in the low word of mp1, and the character and virtual key in
// the low and high words of mp2. A key release never matches. Ctrl and Alt must agree exactly, so
// an Alt+F4 entry does not fire on Ctrl+Alt+F4. An entry with neither AF_VIRTUALKEY nor AF_CHAR
// never matches.
bool match_accel(const ACCEL &a, const QMSG &q)
{
    USHORT fs = SHORT1FROMMP(q.mp1);
    USHORT ch = SHORT1FROMMP(q.mp2);
    USHORT vk = SHORT2FROMMP(q.mp2);
    if (fs & KC_KEYUP) return false;
    bool ctrl = fs & KC_CTRL, alt = fs & KC_ALT, shift = fs & KC_SHIFT;
    if (((a.fs & AF_CONTROL) != 0) != ctrl) return false;
    if (((a.fs & AF_ALT) != 0) != alt) return false;
    if (a.fs & AF_VIRTUALKEY) {
        if (!(fs & KC_VIRTUALKEY) || vk != a.key) return false;
        // For virtual keys Shift must agree both ways, so Alt+F4 is not Alt+Shift+F4.
        return ((a.fs & AF_SHIFT) != 0) == shift;
    }
    if (a.fs & AF_CHAR) {
        // The case of the character decides; shift only counts when asked for.
        if (!(fs & KC_CHAR) || ch != a.key) return false;
        // For example, an entry for 'a' without AF_SHIFT matches with or without Shift, and with
        // AF_SHIFT it needs Shift held.
        return !(a.fs & AF_SHIFT) || shift;
    }
    return false;
}

// The menu bar is searched before the system menu, and the first menu that holds cmd decides. A
// command found in neither menu counts as enabled.
bool item_disabled_in_menus(HWND frame, USHORT cmd)
{
    for (ULONG fid : {FID_MENU, FID_SYSMENU}) {
        HWND m = WinWindowFromID(frame, fid);
        if (!m) continue;
        HWND cont;
        size_t idx;
        if (menu_find(m, cmd, true, &cont, &idx)) {
            MenuItemData *it = menu_item(cont, idx);
            return it && (it->attr & MIA_DISABLED);
        }
    }
    return false;
}

// The first matching entry wins, so table order matters. On a match q is rewritten in place into a
// message for the frame, with mp2 naming the accelerator as its source.
bool translate_with(HWND frame, const ACCEL *tab, size_t n, PQMSG q)
{
    for (size_t i = 0; i < n; ++i) {
        if (!match_accel(tab[i], *q)) continue;
        if (item_disabled_in_menus(frame, tab[i].cmd)) {
            // A command whose menu item is disabled is swallowed.
            q->msg = WM_NULL;
            q->hwnd = frame;
            return true;
        }
        q->hwnd = frame;
        q->msg = (tab[i].fs & AF_SYSCOMMAND) ? WM_SYSCOMMAND
                 : (tab[i].fs & AF_HELP)     ? WM_HELP
                                             : WM_COMMAND;
        q->mp1 = MPFROMSHORT(tab[i].cmd);
        q->mp2 = MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE);
        return true;
    }
    return false;
}

// Fills the update rectangle, then draws the border from the flags. A border wider than 2 gets a
// bevel between an outer outline and an inner one at b - 1. For b = 4 the bevel spans 1..cx-1 and
// the inner outline spans 3..cx-3.
void paint_frame(HWND hwnd)
{
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    Window *w = win(hwnd);
    FrameData *fd = frame_data(hwnd);
    if (w && fd) {
        RECTL all{0, 0, w->cx, w->cy};
        draw::fill(hps, r, draw::Color::Dialog);
        LONG b = (fd->flags & FCF_SIZEBORDER)  ? WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER)
                 : (fd->flags & FCF_DLGBORDER) ? WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME)
                 : (fd->flags & FCF_BORDER)    ? 1
                                               : 0;
        if (b > 0) {
            draw::outline(hps, all, draw::Color::Border);
            if (b > 2) {
                draw::box3d(hps, RECTL{1, 1, w->cx - 1, w->cy - 1}, false, false);
                draw::outline(hps, RECTL{b - 1, b - 1, w->cx - b + 1, w->cy - b + 1},
                              draw::Color::Border);
            }
        }
    }
    WinEndPaint(hps);
}

} // namespace

// Forgets every table and restarts the numbering at 1.
void reset_accels()
{
    g_accels.clear();
    g_nextAccel = 1;
}

// A size border takes precedence over a dialog border, which takes precedence over a plain one;
// with none of them the width is 0.
LONG border_of(ULONG flags)
{
    if (flags & FCF_SIZEBORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    if (flags & FCF_DLGBORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    if (flags & FCF_BORDER) return WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER);
    return 0;
}

// Runs on WM_SIZE and lays the controls out top-down inside the border. For cx=300, cy=200, b=4,
// th=20 and a menu height of 18, with all controls present: system menu (4,176,20,20), min/max
// (256,176,40,20), title (24,176,232,20), menu (4,158,292,18), client (4,4,292,154).
void format_frame(HWND frame)
{
    Window *w = win(frame);
    FrameData *fd = frame_data(frame);
    if (!w || !fd) return;
    LONG cx = w->cx, cy = w->cy;
    bool minimized = (w->style & WS_MINIMIZED) != 0;
    LONG b = border_of(fd->flags);
    LONG th = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    HWND sys = WinWindowFromID(frame, FID_SYSMENU);
    HWND title = WinWindowFromID(frame, FID_TITLEBAR);
    HWND minmax = WinWindowFromID(frame, FID_MINMAX);
    HWND menu = WinWindowFromID(frame, FID_MENU);
    HWND client = WinWindowFromID(frame, FID_CLIENT);
    const ULONG place = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_NOADJUST;
    // A minimized frame hides every control rather than squeezing it to nothing; they reappear on
    // the next layout that is not minimized.
    if (minimized) {
        for (HWND h : {sys, title, minmax, menu, client})
            if (h) WinSetWindowPos(h, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE | SWP_NOADJUST);
        return;
    }
    LONG top = cy - b;
    bool titleZone = sys || title || minmax;
    LONG left = b, right = cx - b;
    if (titleZone) {
        if (sys) {
            WinSetWindowPos(sys, NULLHANDLE, left, top - th, th, th, place);
            left += th;
        }
        if (minmax) {
            // Each button is a title-height square: th=20 with two buttons gives a 40-wide strip
            // ending at the right border.
            LONG n = static_cast<LONG>(menu_count(minmax));
            LONG mw = n * th;
            WinSetWindowPos(minmax, NULLHANDLE, right - mw, top - th, mw, th, place);
            right -= mw;
        }
        // Clamped at 0 so that a frame too narrow for its buttons gives the title zero width, not
        // a negative one.
        if (title)
            WinSetWindowPos(title, NULLHANDLE, left, top - th, std::max<LONG>(right - left, 0), th,
                            place);
        top -= th;
    }
    if (menu) {
        LONG mh = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
        WinSetWindowPos(menu, NULLHANDLE, b, top - mh, std::max<LONG>(cx - 2 * b, 0), mh, place);
        top -= mh;
    }
    // The frame shows its client when it lays it out: clients are made
    // without WS_VISIBLE and appear with their frame.
    if (client)
        WinSetWindowPos(client, NULLHANDLE, b, b, std::max<LONG>(cx - 2 * b, 0),
                        std::max<LONG>(top - b, 0), place);
}

// Runs on WM_CREATE. Without fcd the flags are 0, so no controls are made. The min and max buttons
// are built as one title-button menu with one item per button.
void create_frame_controls(HWND frame, const FRAMECDATA *fcd)
{
    Window *w = win(frame);
    if (!w) return;
    auto fd = std::make_unique<FrameData>();
    fd->flags = fcd ? fcd->flCreateFlags : 0;
    HMODULE hmod = fcd ? fcd->hmodResources : 0;
    ULONG idRes = fcd ? fcd->idResources : 0;
    // The data is installed before any control is made, because the accelerator step at the end
    // finds it again through frame_data.
    w->data = std::move(fd);
    ULONG flags = fcd ? fcd->flCreateFlags : 0;
    if (flags & FCF_SYSMENU) create_system_menu(frame);
    if (flags & FCF_TITLEBAR)
        WinCreateWindow(frame, WC_TITLEBAR, w->text.c_str(), WS_VISIBLE, 0, 0, 0, 0, frame,
                        HWND_TOP, FID_TITLEBAR, nullptr, nullptr);
    if (flags & (FCF_MINBUTTON | FCF_MAXBUTTON)) {
        std::vector<zev::res::MenuItem> items;
        if (flags & FCF_MINBUTTON)
            items.push_back({SC_MINIMIZE, "_", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr});
        if (flags & FCF_MAXBUTTON)
            items.push_back({SC_MAXIMIZE, "^", MIS_TEXT | MIS_SYSCOMMAND, 0, nullptr});
        zev::res::Menu m{items, MS_TITLEBUTTON};
        HWND mm = create_menu_from(frame, frame, FID_MINMAX, m);
        if (mm) WinSetWindowBits(mm, QWL_STYLE, WS_VISIBLE, WS_VISIBLE);
    }
    if (flags & FCF_MENU) WinLoadMenu(frame, hmod, idRes);
    if (flags & FCF_ACCELTABLE) {
        // If no table resource is found, the frame keeps NULLHANDLE and translates only through
        // its parents and the system tables.
        HACCEL ha = WinLoadAccelTable(1, hmod, idRes);
        if (FrameData *d = frame_data(frame)) d->accel = ha;
    }
}

namespace {

// ---- one helper per message ------------------------------------------------

// The text goes to the frame and on to its title bar.
MRESULT frame_set_window_params(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    // The frame stores the parameters first. Only a text change is passed on to the title bar,
    // with the same mp1 and mp2.
    MRESULT r = WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, mp1, mp2);
    auto *wp = static_cast<PWNDPARAMS>(mp1);
    if (wp && (wp->fsStatus & WPM_TEXT)) {
        if (HWND t = WinWindowFromID(hwnd, FID_TITLEBAR))
            WinSendMsg(t, WM_SETWINDOWPARAMS, mp1, mp2);
    }
    return r;
}

void frame_help_command(HWND hwnd, USHORT cmd)
{
    // Without a help instance every help command does nothing. SC_HELPINDEX and SC_HELPKEYS go to
    // the instance as messages; anything else is extended help for this window.
    HWND hi = WinQueryHelpInstance(hwnd);
    if (!hi) return;
    ULONG m = cmd == SC_HELPINDEX ? HM_HELP_INDEX : cmd == SC_HELPKEYS ? HM_KEYS_HELP : HM_EXT_HELP;
    if (m == HM_EXT_HELP)
        help_for_window(hwnd, true);
    else
        WinSendMsg(hi, m, 0, 0);
}

// SC_NEXT: the next visible frame among the siblings comes to the top.
void frame_next(HWND hwnd)
{
    Window *w = win(hwnd);
    if (!w) return;
    Window *p = win(w->parent);
    // A child frame's siblings are its parent's children. win() gives the desktop no record, so
    // for a top-level frame the list comes from enumerating the desktop.
    std::vector<HWND> sibs = p ? p->children : std::vector<HWND>{};
    if (!p && w->parent == HWND_DESKTOP) {
        HENUM he = WinBeginEnumWindows(HWND_DESKTOP);
        for (HWND h; (h = WinGetNextWindow(he));) sibs.push_back(h);
        WinEndEnumWindows(he);
    }
    // A parent's children list has the top window first, so for a child frame this walk starts at
    // the bottom. The lowest other showing frame is raised and activated.
    for (auto it = sibs.rbegin(); it != sibs.rend(); ++it) {
        if (*it != hwnd && has_class(*it, WC_FRAME) && is_showing(*it)) {
            WinSetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
            break;
        }
    }
}

// Menu mode: F10 and Alt go to the menu bar (the system menu when there is
// none), SC_SYSMENU opens the system menu.
void frame_menu_mode(HWND hwnd, USHORT cmd)
{
    HWND bar = WinWindowFromID(hwnd, FID_MENU);
    HWND sys = WinWindowFromID(hwnd, FID_SYSMENU);
    // SC_APPMENU falls back to the system menu when the frame has no menu bar.
    if (cmd == SC_SYSMENU || !bar) bar = sys;
    if (bar) menu_mode_start(hwnd, bar, -1, cmd == SC_SYSMENU);
}

// Answers 0 to every command; commands not listed are ignored.
MRESULT frame_syscommand(HWND hwnd, MPARAM mp1)
{
    USHORT cmd = SHORT1FROMMP(mp1);
    switch (cmd) {
    case SC_CLOSE:
        // Posted rather than sent, so the key or menu handling under way finishes before WM_CLOSE
        // runs.
        WinPostMsg(hwnd, WM_CLOSE, 0, 0);
        break;
    case SC_MINIMIZE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
        break;
    case SC_MAXIMIZE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);
        break;
    case SC_RESTORE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
        break;
    case SC_HIDE:
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE);
        break;
    case SC_HELPINDEX:
    case SC_HELPEXTENDED:
    case SC_HELPKEYS:
        frame_help_command(hwnd, cmd);
        break;
    case SC_NEXT:
        frame_next(hwnd);
        break;
    case SC_APPMENU:
    case SC_SYSMENU:
        frame_menu_mode(hwnd, cmd);
        break;
    default:
        break;
    }
    return 0;
}

// The menu bar and the system menu follow each other, either way.
MRESULT frame_next_menu(HWND hwnd, MPARAM mp1)
{
    HWND cur = HWNDFROMMP(mp1);
    HWND bar = WinWindowFromID(hwnd, FID_MENU);
    HWND sys = WinWindowFromID(hwnd, FID_SYSMENU);
    // Returns 0 when there is no other menu to switch to, for example when the frame has only a
    // menu bar.
    if (cur && cur == bar && sys) return MRFROMLONG(sys);
    if (cur && cur == sys && bar) return MRFROMLONG(bar);
    return 0;
}

MRESULT frame_activate(HWND hwnd, MPARAM mp1)
{
    // The title bar's colour depends on whether its frame is active, so it is repainted on both
    // activation and deactivation.
    if (HWND t = WinWindowFromID(hwnd, FID_TITLEBAR)) WinInvalidateRect(t, nullptr, FALSE);
    FrameData *fd = frame_data(hwnd);
    if (SHORT1FROMMP(mp1)) {
        HWND f = WinQueryFocus(HWND_DESKTOP);
        if (!f || !WinIsChild(f, hwnd)) {
            // The saved descendant is used only if it is still live and still inside this frame;
            // otherwise the client, or the frame itself.
            HWND to = (fd && win(fd->lastFocus) && WinIsChild(fd->lastFocus, hwnd))
                          ? fd->lastFocus
                          : focus_child_default(hwnd);
            WinSetFocus(HWND_DESKTOP, to);
        }
    } else if (fd) {
        // A frame that loses the activation leaves its menu.
        if (menu_mode_frame() == hwnd) menu_mode_end(true);
        HWND f = WinQueryFocus(HWND_DESKTOP);
        // Saves the focused descendant so that the next activation can return the focus to it.
        if (f && WinIsChild(f, hwnd)) fd->lastFocus = f;
    }
    return 0;
}

// The system menu's window items follow the frame's state: "Restore" only
// for a minimized or maximized frame, "Maximize" and "Minimize" not in
// their own state, "Size" only in the normal state, "Move" not maximized.
void sync_system_menu(HWND frame)
{
    // Applied on every call, so the attributes always match the current style. For a maximized
    // frame: Restore is enabled, Maximize is disabled, Minimize is enabled, and Size and Move are
    // disabled. Items missing from the menu are skipped.
    Window *w = win(frame);
    HWND sys = WinWindowFromID(frame, FID_SYSMENU);
    if (!w || !sys) return;
    const bool mini = (w->style & WS_MINIMIZED) != 0, maxi = (w->style & WS_MAXIMIZED) != 0;
    const std::pair<USHORT, bool> off[] = {{SC_RESTORE, !mini && !maxi},
                                           {SC_MAXIMIZE, maxi},
                                           {SC_MINIMIZE, mini},
                                           {SC_SIZE, mini || maxi},
                                           {SC_MOVE, maxi}};
    for (const auto &[id, disabled] : off) {
        HWND cont;
        size_t idx;
        if (!menu_find(sys, id, true, &cont, &idx)) continue;
        // TRUE in the high word of mp1 makes the search include submenus, as menu_find does with
        // true.
        WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                   MPFROM2SHORT(MIA_DISABLED, disabled ? MIA_DISABLED : 0));
    }
}

// Alt+Space and Shift+Esc open the system menu of the innermost frame that
// has one: the frame the key reaches first.
const ACCEL kSystemMenuKeys[] = {
    {AF_VIRTUALKEY | AF_ALT | AF_SYSCOMMAND, VK_SPACE, SC_SYSMENU},
    {AF_VIRTUALKEY | AF_SHIFT | AF_SYSCOMMAND, VK_ESC, SC_SYSMENU},
};

// The frame's own accelerator table first, then the parent's; a top frame
// ends with the system's table.
MRESULT frame_translate_accel(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    auto *q = static_cast<PQMSG>(mp1);
    FrameData *fd = frame_data(hwnd);
    // Syncing first lets translate_with judge the disabled items by the frame's present state.
    if (q && fd) sync_system_menu(hwnd);
    if (q && fd && fd->accel) {
        auto it = g_accels.find(fd->accel);
        if (it != g_accels.end() && translate_with(hwnd, it->second.data(), it->second.size(), q))
            return MRFROMLONG(TRUE);
    }
    // Only a frame with a system menu takes these keys. Since the innermost frame is asked first,
    // it claims them before its parents.
    if (q && WinWindowFromID(hwnd, FID_SYSMENU) &&
        translate_with(hwnd, kSystemMenuKeys, std::size(kSystemMenuKeys), q))
        return MRFROMLONG(TRUE);
    Window *w = win(hwnd);
    // A frame whose parent is a live window passes the message up and returns the parent's answer.
    // Only a frame whose parent has no record, such as the desktop, falls back to the system
    // table.
    if (w && win(w->parent)) return WinSendMsg(w->parent, WM_TRANSLATEACCEL, mp1, mp2);
    if (q)
        return MRFROMLONG(translate_with(hwnd, kSystemAccels, std::size(kSystemAccels), q) ? TRUE
                                                                                           : FALSE);
    return 0;
}

} // namespace

// Command, control and init-menu messages go on to the client; anything else not handled here goes
// to the default procedure.
MRESULT frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        create_frame_controls(hwnd, static_cast<const FRAMECDATA *>(mp1));
        return 0;
    case WM_SIZE:
        format_frame(hwnd);
        return 0;
    case WM_PAINT:
        paint_frame(hwnd);
        return 0;
    case WM_SETWINDOWPARAMS:
        return frame_set_window_params(hwnd, mp1, mp2);
    case WM_INITMENU:
        sync_system_menu(hwnd);
        // The client sees WM_INITMENU only after the system menu has been synced.
        if (HWND c = WinWindowFromID(hwnd, FID_CLIENT)) return WinSendMsg(c, msg, mp1, mp2);
        return 0;
    case WM_COMMAND:
    case WM_CONTROL:
        if (HWND c = WinWindowFromID(hwnd, FID_CLIENT)) return WinSendMsg(c, msg, mp1, mp2);
        return 0;
    case WM_CLOSE:
        // With a client, the client decides what closing means; without one, the default handling
        // applies.
        if (HWND c = WinWindowFromID(hwnd, FID_CLIENT)) return WinSendMsg(c, WM_CLOSE, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_SYSCOMMAND:
        return frame_syscommand(hwnd, mp1);
    case WM_NEXTMENU:
        return frame_next_menu(hwnd, mp1);
    case WM_ACTIVATE:
        return frame_activate(hwnd, mp1);
    case WM_TRANSLATEACCEL:
        return frame_translate_accel(hwnd, mp1, mp2);
    case WM_BUTTON1DOWN:
        // A click on the frame's own area brings it to the top and activates it.
        WinSetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
        return 0;
    case WM_MENUSELECT:
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        // Keys end at the frame; they do not wander into the parent's window.
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT titlebar_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        Window *w = win(hwnd);
        if (w) {
            HWND f = w->parent;
            // The active frame is read at paint time, which is why frame_activate invalidates the
            // title bar.
            bool active = WinQueryActiveWindow(HWND_DESKTOP) == f;
            RECTL all{0, 0, w->cx, w->cy};
            draw::fill(hps, all, active ? draw::Color::ActiveTitle : draw::Color::InactiveTitle);
            draw::text(hps, all, w->text,
                       active ? draw::Color::ActiveTitleText : draw::Color::InactiveTitleText,
                       draw::Center | draw::VCenter);
        }
        WinEndPaint(hps);
        return 0;
    }
    case WM_BUTTON1DOWN:
        if (Window *w = win(hwnd))
            WinSetWindowPos(w->parent, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Runs once, from the first call to state(). The frame class reserves 8 bytes of window words;
// every other class reserves none.
void register_system_classes()
{
    WinRegisterClass(1, WC_FRAME, frame_proc,
                     CS_FRAME | CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_SAVEBITS, 8);
    WinRegisterClass(1, WC_TITLEBAR, titlebar_proc, CS_CLIPSIBLINGS, 0);
    WinRegisterClass(1, WC_MENU, menu_proc, CS_CLIPSIBLINGS, 0);
    // A static control paints clipped to the siblings above it: a label
    // repainted on its own (disabled, retitled) never covers the value that
    // a template places over its rectangle's end.
    WinRegisterClass(1, WC_STATIC, static_proc, CS_CLIPSIBLINGS, 0);
    WinRegisterClass(1, WC_BUTTON, button_proc, 0, 0);
    WinRegisterClass(1, WC_COMBOBOX, list_proc, CS_CLIPSIBLINGS, 0);
    WinRegisterClass(1, WC_LISTBOX, list_proc, 0, 0);
    WinRegisterClass(1, WC_SPINBUTTON, spin_proc, 0, 0);
    WinRegisterClass(1, WC_ENTRYFIELD, entry_proc, 0, 0);
    WinRegisterClass(1, "#HelpInstance", help_instance_proc, 0, 0);
    WinRegisterClass(1, "#HelpText", help_text_proc, 0, 0);
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;

// The frame is created hidden, so its controls and client exist and are laid out before it first
// shows. *phwndClient is NULLHANDLE when no client class is given or the client fails to be
// created.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient)
{
    FRAMECDATA fcd{10, pflCreateFlags ? *pflCreateFlags : 0, static_cast<USHORT>(hmod),
                   static_cast<USHORT>(idResources)};
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle, flStyle & ~WS_VISIBLE, 0, 0, 0, 0,
                                 NULLHANDLE, HWND_TOP, idResources, &fcd, nullptr);
    if (!frame) return NULLHANDLE;
    HWND client = NULLHANDLE;
    if (pszClientClass && *pszClientClass) {
        client = WinCreateWindow(frame, pszClientClass, nullptr, flClientStyle, 0, 0, 0, 0, frame,
                                 HWND_BOTTOM, FID_CLIENT, nullptr, nullptr);
    }
    if (phwndClient) *phwndClient = client;
    if (fcd.flCreateFlags & FCF_SHELLPOSITION) {
        LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
             cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
        // The shell position keeps an eighth of the screen on each side. For example, 1024x768
        // gives (128,96) with a size of 768x576.
        WinSetWindowPos(frame, HWND_TOP, cx / 8, cy / 8, cx * 3 / 4, cy * 3 / 4,
                        SWP_SIZE | SWP_MOVE);
    }
    // Shown, raised and activated only when the caller asked for WS_VISIBLE.
    if (flStyle & WS_VISIBLE)
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    return frame;
}

// fClient TRUE shrinks a frame rectangle to its client; FALSE grows a client rectangle to its
// frame. The title row counts if any title-row flag is set; the menu counts only if a menu window
// exists. With b=4, th=20 and a menu of 18, the frame (0,0,300,200) gives the client
// (4,4,296,158), matching format_frame.
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient)
{
    FrameData *fd = frame_data(hwndFrame);
    if (!fd || !prcl) return FALSE;
    LONG b = border_of(fd->flags);
    LONG top = b;
    if (fd->flags & (FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_MAXBUTTON))
        top += WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    if (WinWindowFromID(hwndFrame, FID_MENU)) top += WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    LONG s = fClient ? 1 : -1;
    prcl->xLeft += s * b;
    prcl->yBottom += s * b;
    prcl->xRight -= s * b;
    prcl->yTop -= s * top;
    return TRUE;
}

// ============================================================================
// accelerator tables

HACCEL WinCreateAccelTable(HAB, const ACCEL *paccel, ULONG caccel)
{
    // A null pointer with a zero count gives an empty table. Every call returns a new handle, even
    // for identical entries.
    if (!paccel && caccel) return NULLHANDLE;
    HACCEL h = g_nextAccel++;
    g_accels[h].assign(paccel, paccel + caccel);
    return h;
}

HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, ULONG idAccelTable)
{
    const zev::res::AccelResource *r = zev::res::find_accel(hmod, idAccelTable);
    if (!r) return NULLHANDLE;
    return WinCreateAccelTable(hab, r->entries.data(), static_cast<ULONG>(r->entries.size()));
}

BOOL WinDestroyAccelTable(HACCEL haccel)
{
    // Answers FALSE for an unknown handle. A frame still holding an erased handle finds no table
    // and skips straight to its other tables.
    return g_accels.erase(haccel) ? TRUE : FALSE;
}

BOOL WinSetAccelTable(HAB, HACCEL haccel, HWND hwndFrame)
{
    FrameData *fd = frame_data(hwndFrame);
    // NULLHANDLE detaches the frame's table; a handle with no table behind it is refused.
    if (!fd || (haccel && !g_accels.count(haccel))) return FALSE;
    fd->accel = haccel;
    return TRUE;
}

std::vector<ACCEL> zev::pm::detail::frame_accel_entries(HWND frame)
{
    FrameData *fd = frame_data(frame);
    if (!fd || !fd->accel) return {};
    auto it = g_accels.find(fd->accel);
    // Returns a copy, so callers cannot change the stored table through it.
    return it == g_accels.end() ? std::vector<ACCEL>{} : it->second;
}

HACCEL WinQueryAccelTable(HAB, HWND hwndFrame)
{
    FrameData *fd = frame_data(hwndFrame);
    return fd ? fd->accel : NULLHANDLE;
}

BOOL WinTranslateAccel(HAB, HWND hwnd, HACCEL haccel, PQMSG pqmsg)
{
    auto it = g_accels.find(haccel);
    // Only a WM_CHAR for a live window and a known table is translated. The rewritten message is
    // addressed to hwnd.
    if (!win(hwnd) || it == g_accels.end() || !pqmsg || pqmsg->msg != WM_CHAR) return FALSE;
    return translate_with(hwnd, it->second.data(), it->second.size(), pqmsg) ? TRUE : FALSE;
}

// Menu mode sees every key first, releases included, because a lone Alt release starts it.
// Accelerators are then tried on a copy.
void zev::pm::detail::translate(QMSG &q)
{
    if (q.msg != WM_CHAR || !win(q.hwnd)) return;
    bool keyUp = (SHORT1FROMMP(q.mp1) & KC_KEYUP) != 0;
    if (menu_mode_key(q)) {
        // Keys of an active menu do not reach the window; Alt released
        // alone has become the frame's SC_APPMENU.
        if (q.msg == WM_CHAR) {
            q.msg = WM_NULL;
            q.hwnd = NULLHANDLE;
        }
        return;
    }
    if (keyUp) return;
    QMSG copy = q;
    // Working on a copy means a handler that changes the message but answers FALSE leaves q as it
    // was.
    if (WinSendMsg(q.hwnd, WM_TRANSLATEACCEL, &copy, 0)) q = copy;
}
