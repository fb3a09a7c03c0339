// Keyboard menu mode (F10, Alt alone, arrows, Enter, Esc, WM_NEXTMENU
// between the menu bar and the system menu) and open submenus as popups.

#include "pm_fixture.h"

using namespace pmtest;
using namespace zev::pm::input;

namespace {

enum : USHORT
{
    ID_BAR = 300,
    IDM_FILE = 310,
    IDM_NEW = 311,
    IDM_LOAD = 312, // disabled
    IDM_QUIT = 313,
    IDM_VIEW = 320,
    IDM_GRID = 321, // checked
    IDM_RULER = 322,
    IDM_GREY = 330, // disabled, on the bar
    IDM_ABOUT = 340,
};

using zev::res::MenuItem;
const MenuItem kFileItems[] = {
    {IDM_NEW, "~Neu\tStrg+N", MIS_TEXT, 0, nullptr},
    {IDM_LOAD, "~Laden...", MIS_TEXT, MIA_DISABLED, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {IDM_QUIT, "~Beenden\tF3", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kFileMenu{kFileItems};
const MenuItem kViewItems[] = {
    {IDM_GRID, "~Raster", MIS_TEXT, MIA_CHECKED, nullptr},
    {IDM_RULER, "~Lineal", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kViewMenu{kViewItems};
const MenuItem kBarItems[] = {
    {IDM_FILE, "~Datei", MIS_TEXT | MIS_SUBMENU, 0, &kFileMenu},
    {IDM_VIEW, "~Ansicht", MIS_TEXT | MIS_SUBMENU, 0, &kViewMenu},
    {IDM_GREY, "~Grau", MIS_TEXT, MIA_DISABLED, nullptr},
    {IDM_ABOUT, "~Info", MIS_TEXT, 0, nullptr},
};
const zev::res::MenuResource kMenus[] = {{ID_BAR, {kBarItems}}};
const zev::res::ResourceTable kTable{kMenus};

// What the frame hears of its menus, in order.
struct Heard
{
    ULONG msg;
    USHORT id;
    MPARAM mp2; // the menu for WM_INITMENU/WM_MENUSELECT/WM_MENUEND, the flag for WM_NEXTMENU
    bool operator==(const Heard &) const = default;
};
std::vector<Heard> g_heard;
PFNWP g_frameProc = nullptr;
bool g_nextMenuAnswersNull = false;

MRESULT EXPENTRY listening_frame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITMENU:
    case WM_MENUEND:
        g_heard.push_back({msg, SHORT1FROMMP(mp1), mp2});
        break;
    case WM_MENUSELECT:
        // The flag "post the command" goes with the id.
        g_heard.push_back({msg, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1) ? MPFROMSHORT(1) : mp2});
        break;
    case WM_NEXTMENU:
        g_heard.push_back(
            {msg, static_cast<USHORT>(LONGFROMMP(mp1) & 0xFFFF), MPFROMSHORT(SHORT1FROMMP(mp2))});
        if (g_nextMenuAnswersNull) return 0;
        break;
    case WM_SYSCOMMAND:
        g_heard.push_back({msg, SHORT1FROMMP(mp1), 0});
        break;
    default:
        break;
    }
    return g_frameProc(hwnd, msg, mp1, mp2);
}

class MenuMode : public PmTest
{
  protected:
    void SetUp() override
    {
        PmTest::SetUp();
        g_heard.clear();
        g_nextMenuAnswersNull = false;
        HMODULE mod = zev::res::register_module("PmMenuModeTest", kTable);
        FRAMECDATA fcd{10, FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER,
                       static_cast<USHORT>(mod), ID_BAR};
        frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Menüs", 0, 0, 0, 0, 0, NULLHANDLE,
                                HWND_TOP, 1, &fcd, nullptr);
        client = WinCreateWindow(frame, "Recorded", nullptr, 0, 0, 0, 0, 0, frame, HWND_TOP,
                                 FID_CLIENT, nullptr, nullptr);
        WinSetWindowPos(frame, HWND_TOP, 100, 200, 400, 300,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
        zev::pm::run_until_idle();
        g_frameProc = WinSubclassWindow(frame, listening_frame);
        bar = WinWindowFromID(frame, FID_MENU);
        sys = WinWindowFromID(frame, FID_SYSMENU);
        fileMenu = submenu_of(bar, IDM_FILE);
        viewMenu = submenu_of(bar, IDM_VIEW);
        sysSub = zev::pm::system_submenu(frame);
        clear_log();
    }
    static HWND submenu_of(HWND menu, USHORT id)
    {
        MENUITEM mi{};
        WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), &mi);
        return mi.hwndSubMenu;
    }
    static bool open(HWND menu)
    {
        return WinIsWindowVisible(menu) && WinQueryWindow(menu, QW_PARENT) == HWND_DESKTOP;
    }
    std::vector<USHORT> client_commands(ULONG which = WM_COMMAND)
    {
        std::vector<USHORT> out;
        for (const Msg &m : log_of(client)) {
            if (m.msg != which) continue;
            out.push_back(SHORT1FROMMP(m.mp1));
            EXPECT_EQ(SHORT1FROMMP(m.mp2), CMDSRC_MENU);
            EXPECT_EQ(SHORT2FROMMP(m.mp2), FALSE); // by keyboard, not by pointer
        }
        return out;
    }
    std::vector<Heard> heard()
    {
        std::vector<Heard> h = g_heard;
        g_heard.clear();
        return h;
    }
    HWND frame = NULLHANDLE, client = NULLHANDLE, bar = NULLHANDLE, sys = NULLHANDLE;
    HWND fileMenu = NULLHANDLE, viewMenu = NULLHANDLE, sysSub = NULLHANDLE;
};

MPARAM mp(HWND h)
{
    return MPFROMHWND(h);
}

TEST_F(MenuMode, F10WalksTheBarAndOpensSubmenusEscClosesOneLevel)
{
    key(VK_F10);
    key(VK_RIGHT);
    key(VK_RIGHT); // the disabled bar item is passed over
    key(VK_LEFT);
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_SYSCOMMAND, SC_APPMENU, 0},
                           {WM_INITMENU, FID_MENU, mp(bar)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                           {WM_MENUSELECT, IDM_VIEW, mp(bar)},
                           {WM_MENUSELECT, IDM_ABOUT, mp(bar)},
                           {WM_MENUSELECT, IDM_VIEW, mp(bar)},
                       }));
    EXPECT_FALSE(open(viewMenu));
    key(VK_DOWN);
    EXPECT_TRUE(open(viewMenu));
    key(VK_DOWN);
    key(VK_DOWN); // wraps to the first item
    key(VK_UP);   // and back over the top
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_INITMENU, IDM_VIEW, mp(viewMenu)},
                           {WM_MENUSELECT, IDM_GRID, mp(viewMenu)},
                           {WM_MENUSELECT, IDM_RULER, mp(viewMenu)},
                           {WM_MENUSELECT, IDM_GRID, mp(viewMenu)},
                           {WM_MENUSELECT, IDM_RULER, mp(viewMenu)},
                       }));
    // Esc closes the popup, the bar stays; a second Esc leaves the menu.
    key(VK_ESC);
    EXPECT_FALSE(open(viewMenu));
    EXPECT_EQ(WinQueryWindow(viewMenu, QW_PARENT), HWND_OBJECT);
    character('q'); // swallowed by the bar
    key(VK_ESC);
    EXPECT_EQ(heard(), (std::vector<Heard>{{WM_MENUEND, IDM_VIEW, mp(viewMenu)},
                                           {WM_MENUEND, FID_MENU, mp(bar)}}));
    // The client heard the menus open (through the frame) but no key.
    EXPECT_TRUE(sequence_matches(log_of(client), {{WM_INITMENU, Sent}, {WM_INITMENU, Sent}},
                                 {WM_TRANSLATEACCEL, WM_PAINT}));
    // Keys reach the client again.
    clear_log();
    character('x');
    key(VK_ESC);
    EXPECT_TRUE(sequence_matches(log_of(client), {{WM_CHAR, Posted}, {WM_CHAR, Posted}},
                                 {WM_TRANSLATEACCEL}));
    EXPECT_TRUE(heard().empty());
}

TEST_F(MenuMode, EnterChoosesSkippingDisabledItems)
{
    // Down passes over the disabled item and the separator.
    key(VK_F10);
    key(VK_DOWN);
    key(VK_DOWN);
    EXPECT_TRUE(open(fileMenu));
    key(VK_ENTER);
    EXPECT_FALSE(open(fileMenu));
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_SYSCOMMAND, SC_APPMENU, 0},
                           {WM_INITMENU, FID_MENU, mp(bar)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                           {WM_INITMENU, IDM_FILE, mp(fileMenu)},
                           {WM_MENUSELECT, IDM_NEW, mp(fileMenu)},
                           {WM_MENUSELECT, IDM_QUIT, mp(fileMenu)},
                           {WM_MENUSELECT, IDM_QUIT, MPFROMSHORT(1)},
                           {WM_MENUEND, IDM_QUIT, mp(bar)},
                       }));
    EXPECT_EQ(client_commands(), (std::vector<USHORT>{IDM_QUIT}));
    // Up from the first item wraps to the last enabled one; Enter on a bar
    // item without submenu chooses it; Enter on a disabled one does nothing.
    clear_log();
    key(VK_F10);
    key(VK_DOWN);
    key(VK_UP);
    key(VK_ENTER);
    key(VK_F10);
    key(VK_RIGHT);
    key(VK_RIGHT);
    key(VK_ENTER);
    EXPECT_EQ(client_commands(), (std::vector<USHORT>{IDM_QUIT, IDM_ABOUT}));
    WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(IDM_NEW, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    WinSendMsg(bar, MM_SETITEMATTR, MPFROM2SHORT(IDM_QUIT, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    clear_log();
    key(VK_F10);
    key(VK_DOWN); // opens, nothing selectable inside
    key(VK_ENTER);
    key(VK_ESC);
    key(VK_ESC);
    EXPECT_TRUE(client_commands().empty());
}

TEST_F(MenuMode, MnemonicsChooseAndDeactivationEndsTheMenu)
{
    // "~Ansicht" opens by its letter, "~Lineal" is chosen by its capital.
    key(VK_F10);
    character('a');
    EXPECT_TRUE(open(viewMenu));
    character('L');
    EXPECT_FALSE(open(viewMenu));
    key(VK_F10);
    character('g'); // "~Grau" is disabled: nothing happens
    key(VK_ESC);
    EXPECT_EQ(client_commands(), (std::vector<USHORT>{IDM_RULER}));
    // Another frame taking the activation ends the menu and its popups.
    key(VK_F10);
    key(VK_DOWN);
    EXPECT_TRUE(open(fileMenu));
    HWND other = make_frame(HWND_DESKTOP, 600, 100, 200, 150, nullptr);
    EXPECT_FALSE(open(fileMenu));
    heard();
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    zev::pm::run_until_idle();
    key(VK_ESC);
    EXPECT_TRUE(heard().empty());
    WinDestroyWindow(other);
}

TEST_F(MenuMode, AltAloneTogglesTheBar)
{
    key(VK_ALT);
    key(VK_RIGHT);
    key(VK_ALT);
    character('x');
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_SYSCOMMAND, SC_APPMENU, 0},
                           {WM_INITMENU, FID_MENU, mp(bar)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                           {WM_MENUSELECT, IDM_VIEW, mp(bar)},
                           {WM_MENUEND, FID_MENU, mp(bar)},
                       }));
    // Alt with another key between is no menu key.
    key(VK_F4, Alt);
    EXPECT_TRUE(heard() == (std::vector<Heard>{{WM_SYSCOMMAND, SC_CLOSE, 0}}));
}

TEST_F(MenuMode, NextMenuAtBothEndsOfTheBar)
{
    // Left of the first item: the frame names its system menu (moving backwards).
    key(VK_F10);
    key(VK_LEFT);
    key(VK_DOWN);
    EXPECT_TRUE(open(sysSub));
    // Right in a popup item without submenu goes on to the next menu, which
    // opens again: past the system menu's end comes the bar.
    key(VK_RIGHT);
    EXPECT_FALSE(open(sysSub));
    EXPECT_TRUE(open(fileMenu));
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_SYSCOMMAND, SC_APPMENU, 0},
                           {WM_INITMENU, FID_MENU, mp(bar)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                           {WM_NEXTMENU, static_cast<USHORT>(bar), MPFROMSHORT(TRUE)},
                           {WM_INITMENU, FID_SYSMENU, mp(sys)},
                           {WM_MENUSELECT, SC_SYSMENU, mp(sys)},
                           {WM_INITMENU, SC_SYSMENU, mp(sysSub)},
                           // "Restore" is disabled in the normal state.
                           {WM_MENUSELECT, SC_MOVE, mp(sysSub)},
                           {WM_MENUEND, SC_SYSMENU, mp(sysSub)},
                           {WM_NEXTMENU, static_cast<USHORT>(sys), MPFROMSHORT(FALSE)},
                           {WM_INITMENU, FID_MENU, mp(bar)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                           {WM_INITMENU, IDM_FILE, mp(fileMenu)},
                           {WM_MENUSELECT, IDM_NEW, mp(fileMenu)},
                       }));
    // Right of the last item, forwards; a system command chosen there goes
    // to the frame as WM_SYSCOMMAND.
    key(VK_ESC);
    key(VK_RIGHT);
    key(VK_RIGHT);
    heard();
    key(VK_RIGHT);
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_NEXTMENU, static_cast<USHORT>(bar), MPFROMSHORT(FALSE)},
                           {WM_INITMENU, FID_SYSMENU, mp(sys)},
                           {WM_MENUSELECT, SC_SYSMENU, mp(sys)},
                       }));
    key(VK_ENTER);
    key(VK_UP); // from the first item to the last one, "Fensterliste"
    key(VK_UP); // over the separator to "Schließen"
    key(VK_ENTER);
    bool closed = false;
    for (const Heard &h : heard()) closed = closed || (h.msg == WM_SYSCOMMAND && h.id == SC_CLOSE);
    EXPECT_TRUE(closed);
}

TEST_F(MenuMode, NullNextMenuKeepsTheBarAndWraps)
{
    g_nextMenuAnswersNull = true;
    key(VK_F10);
    key(VK_LEFT);
    key(VK_RIGHT);
    EXPECT_EQ(heard(), (std::vector<Heard>{
                           {WM_SYSCOMMAND, SC_APPMENU, 0},
                           {WM_INITMENU, FID_MENU, mp(bar)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                           {WM_NEXTMENU, static_cast<USHORT>(bar), MPFROMSHORT(TRUE)},
                           {WM_MENUSELECT, IDM_ABOUT, mp(bar)},
                           {WM_NEXTMENU, static_cast<USHORT>(bar), MPFROMSHORT(FALSE)},
                           {WM_MENUSELECT, IDM_FILE, mp(bar)},
                       }));
}

TEST_F(MenuMode, ClickOpensThePopupDrawnOnTheScreen)
{
    SWP sb;
    WinQueryWindowPos(bar, &sb);
    // The second bar item ("~Ansicht") lies right of the first.
    press(bar, 70, sb.cy / 2);
    release(bar, 70, sb.cy / 2);
    ASSERT_TRUE(open(viewMenu));
    SWP sp;
    WinQueryWindowPos(viewMenu, &sp);
    RECTL rb;
    WinQueryWindowRect(bar, &rb);
    POINTL origin{0, 0};
    WinMapWindowPoints(bar, HWND_DESKTOP, &origin, 1);
    EXPECT_EQ(sp.y + sp.cy, origin.y); // right under the bar
    EXPECT_GT(sp.cy, 2 * 17);
    key(VK_DOWN);
    EXPECT_TRUE(zev::pm::screenshot(tmp_path("menu_popup.png")));
    // A click outside closes it again; a click on an item chooses it.
    click(client, 300, 20);
    EXPECT_FALSE(open(viewMenu));
    click(bar, 70, sb.cy / 2);
    ASSERT_TRUE(open(viewMenu));
    click(viewMenu, 30, sp.cy - 2 - 18 - 9); // the second item
    EXPECT_FALSE(open(viewMenu));
    std::vector<USHORT> cmds;
    for (const Msg &m : log_of(client))
        if (m.msg == WM_COMMAND) cmds.push_back(SHORT1FROMMP(m.mp1));
    EXPECT_EQ(cmds, (std::vector<USHORT>{IDM_RULER}));
    // The same bar item clicked twice closes its popup.
    click(bar, 70, sb.cy / 2);
    click(bar, 70, sb.cy / 2);
    EXPECT_FALSE(open(viewMenu));
}

} // namespace

namespace {

bool item_disabled(HWND menu, USHORT id)
{
    return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                   MPFROMSHORT(MIA_DISABLED))) != 0;
}

// Alt+Space and Shift+Esc open the system menu; its window items follow the
// frame's state when it opens.
TEST_F(MenuMode, SystemMenuKeysAndItemsThatFollowTheState)
{
    struct Case
    {
        const char *name;
        USHORT vk;
        unsigned mods;
        ULONG swp; // the state before the key
        std::vector<USHORT> disabled, enabled;
    };
    const Case cases[] = {
        {"Alt+Space, normal", VK_SPACE, Alt, 0, {SC_RESTORE}, {SC_MAXIMIZE, SC_MINIMIZE, SC_SIZE}},
        {"Shift+Esc, normal", VK_ESC, Shift, 0, {SC_RESTORE}, {SC_MOVE, SC_CLOSE}},
        {"Alt+Space, maximized",
         VK_SPACE,
         Alt,
         SWP_MAXIMIZE,
         {SC_MAXIMIZE, SC_SIZE, SC_MOVE},
         {SC_RESTORE, SC_MINIMIZE}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        if (k.swp) WinSetWindowPos(frame, NULLHANDLE, 0, 0, 0, 0, k.swp);
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
        WinSetFocus(HWND_DESKTOP, client);
        zev::pm::run_until_idle();
        heard();
        key(k.vk, k.mods);
        EXPECT_TRUE(open(sysSub));
        for (USHORT id : k.disabled) EXPECT_TRUE(item_disabled(sysSub, id)) << id;
        for (USHORT id : k.enabled) EXPECT_FALSE(item_disabled(sysSub, id)) << id;
        key(VK_ESC);
        key(VK_ESC);
        EXPECT_FALSE(open(sysSub));
        if (k.swp) WinSetWindowPos(frame, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    }
}

} // namespace
