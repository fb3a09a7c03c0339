// Frames, menus (attribute search, conditional cascades, item messages),
// menu choice as a user, accelerators.

#include "pm_fixture.h"

#include <cstring>

using namespace pmtest;

namespace {

// Tests of frames, menus and accelerators. Tests that swap the system submenu keep the handles
// found there in submenu and sysmenu.
class FrameMenu : public PmTest
{
  protected:
    // Replaces the frame's system submenu by the test module's, as the
    // scanner module does, and turns 0x0100 items into conditional cascades.
    void replace_system_menu(HWND frame)
    {
        // The menu is loaded under HWND_OBJECT, so it never shows; only its SC_SYSMENU submenu is
        // moved into the frame.
        HWND loaded = WinLoadMenu(HWND_OBJECT, test_module(), ID_RES);
        ASSERT_TRUE(loaded);
        HWND sys = WinWindowFromID(frame, FID_SYSMENU);
        MENUITEM miSys, miNew;
        // FALSE limits the search to the top level, where both the frame's system menu and the
        // loaded menu hold their SC_SYSMENU item.
        ASSERT_TRUE(WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &miSys));
        ASSERT_TRUE(WinSendMsg(loaded, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &miNew));
        // The frame's own submenu is destroyed before its handle in miSys is overwritten.
        // Otherwise that window would no longer be reachable through the frame.
        WinDestroyWindow(miSys.hwndSubMenu);
        miSys.hwndSubMenu = miNew.hwndSubMenu;
        ASSERT_TRUE(WinSendMsg(sys, MM_SETITEM, MPFROM2SHORT(0, FALSE), &miSys));
        HWND sub = miSys.hwndSubMenu;
        // The loop walks the positions 0 to n-1 and looks up each item by the id found at that
        // position.
        auto n = SHORT1FROMMR(WinSendMsg(sub, MM_QUERYITEMCOUNT, 0, 0));
        for (USHORT i = 0; i < n; ++i) {
            auto id = SHORT1FROMMR(WinSendMsg(sub, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), 0));
            MENUITEM mi;
            WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), &mi);
            // Only items that have a submenu and carry the 0x0100 resource bit qualify. IDM_WINDOW
            // has a submenu without the bit and stays plain.
            if (mi.hwndSubMenu && (mi.afStyle & 0x0100)) {
                // The cascade style belongs to the submenu window, not to the item. The item's
                // 0x0100 bit is cleared afterwards, and SystemMenuReplacedWithConditionalCascades
                // checks that it is gone.
                WinSetWindowBits(mi.hwndSubMenu, QWL_STYLE, MS_CONDITIONALCASCADE,
                                 MS_CONDITIONALCASCADE);
                mi.afStyle &= static_cast<USHORT>(~0x0100);
                WinSendMsg(sub, MM_SETITEM, MPFROM2SHORT(0, FALSE), &mi);
            }
        }
        // These are set only after every ASSERT has passed. If an ASSERT fails, the method returns
        // early and both handles stay NULLHANDLE.
        submenu = sub;
        sysmenu = sys;
    }
    HWND submenu = NULLHANDLE;
    HWND sysmenu = NULLHANDLE;
};

TEST_F(FrameMenu, FrameControlsAndClientInsideTheBorders)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 100, 100, 300, 200, &client);
    ASSERT_TRUE(frame && client);
    EXPECT_TRUE(WinWindowFromID(frame, FID_SYSMENU));
    EXPECT_TRUE(WinWindowFromID(frame, FID_TITLEBAR));
    EXPECT_TRUE(WinWindowFromID(frame, FID_MINMAX));
    EXPECT_FALSE(WinWindowFromID(frame, FID_MENU));
    EXPECT_TRUE(WinQueryAccelTable(1, frame));
    LONG b = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER),
         t = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    SWP swp;
    WinQueryWindowPos(client, &swp);
    // With b the size border and t the title bar height, the client sits at (b, b). For example,
    // with b = 4 and t = 20 the client is 300 - 8 = 292 wide and 200 - 8 - 20 = 172 high.
    EXPECT_EQ(swp.x, b);
    EXPECT_EQ(swp.y, b);
    EXPECT_EQ(swp.cx, 300 - 2 * b);
    EXPECT_EQ(swp.cy, 200 - 2 * b - t);
    EXPECT_TRUE(WinIsWindowVisible(client)); // the frame shows its client
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), frame);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    // The title follows the frame's text.
    WinSetWindowText(frame, "Mustek Handy Scanner");
    char buf[64];
    WinQueryWindowText(WinWindowFromID(frame, FID_TITLEBAR), sizeof buf, buf);
    EXPECT_STREQ(buf, "Mustek Handy Scanner");
    RECTL r{0, 0, 300, 200};
    // With TRUE, the 300 x 200 frame rectangle is turned into the client rectangle, which must
    // match the size just measured for the client.
    WinCalcFrameRect(frame, &r, TRUE);
    EXPECT_EQ(r.xRight - r.xLeft, swp.cx);
    EXPECT_EQ(r.yTop - r.yBottom, swp.cy);
}

TEST_F(FrameMenu, MinimizeMaximizeRestore)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 100, 100, 300, 200, &client);
    // The log is cleared after make_frame, so the WM_SIZE count below only sees the size changes
    // of this test.
    clear_log();
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MAXIMIZE), 0);
    SWP swp;
    WinQueryWindowPos(frame, &swp);
    EXPECT_TRUE(swp.fl & SWP_MAXIMIZE);
    // The desktop from SetUp is 1024 wide, so a maximized frame covers at least that.
    EXPECT_GE(swp.cx, 1024);
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), 0);
    WinQueryWindowPos(frame, &swp);
    EXPECT_TRUE(swp.fl & SWP_MINIMIZE);
    EXPECT_FALSE(WinIsWindowVisible(client));
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), 0);
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ(swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE), 0u);
    // SC_RESTORE goes back to the place before maximizing, which is (100, 100) and 300 wide, not
    // to the maximized one.
    EXPECT_EQ(swp.x, 100);
    EXPECT_EQ(swp.cx, 300);
    EXPECT_TRUE(WinIsWindowVisible(client));
    // Restoring to a place given with the call takes that place.
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_MINIMIZE), 0);
    WinSetWindowPos(frame, HWND_TOP, 5, 6, 200, 100, SWP_RESTORE | SWP_MOVE | SWP_SIZE);
    WinQueryWindowPos(frame, &swp);
    EXPECT_EQ(swp.fl & SWP_MINIMIZE, 0u);
    EXPECT_EQ(swp.x, 5);
    EXPECT_EQ(swp.cy, 100);
    // The client heard of each size change.
    int sizes = 0;
    // At least the maximize and the first restore each send the client a WM_SIZE.
    for (const Msg &m : log_of(client)) sizes += m.msg == WM_SIZE;
    EXPECT_GE(sizes, 2);
}

TEST_F(FrameMenu, SystemMenuReplacedWithConditionalCascades)
{
    HWND frame = make_frame(HWND_DESKTOP, 100, 100, 300, 200, nullptr);
    replace_system_menu(frame);
    // After the swap, the system submenu that the frame reports is the loaded one.
    EXPECT_EQ(zev::pm::system_submenu(frame), submenu);
    MENUITEM mi;
    ASSERT_TRUE(WinSendMsg(submenu, MM_QUERYITEM, MPFROM2SHORT(IDM_OPEN, FALSE), &mi));
    EXPECT_EQ(mi.afStyle & 0x0100, 0);
    // IDM_OPEN had the 0x0100 bit; IDM_WINDOW below had none, so only the first gets
    // MS_CONDITIONALCASCADE.
    EXPECT_TRUE(WinQueryWindowULong(mi.hwndSubMenu, QWL_STYLE) & MS_CONDITIONALCASCADE);
    ASSERT_TRUE(WinSendMsg(submenu, MM_QUERYITEM, MPFROM2SHORT(IDM_WINDOW, FALSE), &mi));
    EXPECT_FALSE(WinQueryWindowULong(mi.hwndSubMenu, QWL_STYLE) & MS_CONDITIONALCASCADE);
    // The old submenu is gone, the loaded one survives the loaded menu window.
    EXPECT_TRUE(WinIsWindow(1, submenu));
}

TEST_F(FrameMenu, AttributeSearchThroughSubmenus)
{
    HWND frame = make_frame(HWND_DESKTOP, 100, 100, 300, 200, nullptr);
    replace_system_menu(frame);
    // Without search only the top level of the system menu is looked at.
    EXPECT_FALSE(WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_SETTINGS, FALSE),
                            MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
    // IDM_SETTINGS lies two levels down inside the open cascade, while IDM_SCAN lies one level
    // down. Search with TRUE reaches both.
    for (USHORT id : {IDM_SETTINGS, IDM_SCAN}) {
        EXPECT_TRUE(WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
                               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sysmenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                          MPFROMSHORT(MIA_DISABLED))),
                  MIA_DISABLED);
    }
    // IDM_INFO is a sibling of IDM_SETTINGS, and disabling IDM_SETTINGS leaves it untouched.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sysmenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_INFO, TRUE),
                                      MPFROMSHORT(MIA_DISABLED))),
              0);
    // The mask leaves other attributes alone.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sysmenu, MM_QUERYITEMATTR, MPFROM2SHORT(SC_HELPINDEX, TRUE),
                                      MPFROMSHORT(0xFFFF))),
              MIA_CHECKED);
    // A mask of MIA_DISABLED with the value 0 clears just that attribute.
    WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_SETTINGS, TRUE),
               MPFROM2SHORT(MIA_DISABLED, 0));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sysmenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_SETTINGS, TRUE),
                                      MPFROMSHORT(MIA_DISABLED))),
              0);
    // An id found at no depth makes MM_SETITEMATTR return FALSE.
    EXPECT_FALSE(WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(4711, TRUE),
                            MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED)));
}

TEST_F(FrameMenu, ItemMessages)
{
    HWND m = WinLoadMenu(HWND_OBJECT, test_module(), ID_RES);
    MENUITEM top;
    WinSendMsg(m, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &top);
    HWND sub = top.hwndSubMenu;
    // The menu is loaded without a frame, so its submenu still has the eight resource items,
    // numbered 0 to 7.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_QUERYITEMCOUNT, 0, 0)), 8);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_ITEMIDFROMPOSITION, MPFROMSHORT(3), 0)), IDM_SCAN);
    // Position 8 is one past the end and gives MIT_ERROR. The cast to SHORT makes the comparison
    // with that negative value work.
    EXPECT_EQ(
        static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(sub, MM_ITEMIDFROMPOSITION, MPFROMSHORT(8), 0))),
        MIT_ERROR);
    char buf[64];
    // The 15 counts every character of "~Info...\tStrg+I", including the tilde and the tab: 8 for
    // "~Info...", 1 for the tab and 6 for "Strg+I".
    EXPECT_EQ(
        LONGFROMMR(WinSendMsg(sub, MM_QUERYITEMTEXT, MPFROM2SHORT(IDM_INFO, sizeof buf), buf)),
        15u);
    EXPECT_STREQ(buf, "~Info...\tStrg+I");
    EXPECT_TRUE(WinSendMsg(sub, MM_SETITEMTEXT, MPFROMSHORT(IDM_INFO), MPFROMP("Neu")));
    WinSendMsg(sub, MM_QUERYITEMTEXT, MPFROM2SHORT(IDM_INFO, sizeof buf), buf);
    EXPECT_STREQ(buf, "Neu");
    // The fields are position, style, attribute, id, submenu and item handle. MIT_END appends the
    // item, so its position is 8.
    MENUITEM mi{MIT_END, MIS_TEXT, 0, 555, NULLHANDLE, 0};
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_INSERTITEM, &mi, MPFROMP("~Neu"))), 8);
    mi.iPosition = 0;
    mi.id = 556;
    // Inserting at position 0 shifts every other item up by one, so 556 is now first.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_INSERTITEM, &mi, MPFROMP("Erster"))), 0);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), 0)), 556);
    // The count after deletion is 8 resource items plus 555, which is 9.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_DELETEITEM, MPFROM2SHORT(556, FALSE), 0)), 9);
    // Removing keeps the submenu window; deleting destroys it.
    MENUITEM win;
    WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(IDM_WINDOW, FALSE), &win);
    WinSendMsg(sub, MM_REMOVEITEM, MPFROM2SHORT(IDM_WINDOW, FALSE), 0);
    EXPECT_TRUE(WinIsWindow(1, win.hwndSubMenu));
    WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(IDM_HELP, FALSE), &mi);
    // The message is sent to the top menu with TRUE, so IDM_HELP is found one level down in sub.
    WinSendMsg(m, MM_DELETEITEM, MPFROM2SHORT(IDM_HELP, TRUE), 0); // found through the submenu
    EXPECT_FALSE(WinIsWindow(1, mi.hwndSubMenu));
    EXPECT_FALSE(WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(IDM_HELP, FALSE), &mi));
    // Destroying the menu takes its submenus along.
    WinDestroyWindow(m);
    // sub was a submenu of m, so destroying m destroys sub as well.
    EXPECT_FALSE(WinIsWindow(1, sub));
}

TEST_F(FrameMenu, ChoosingItemsAsAUser)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 100, 100, 300, 200, &client);
    replace_system_menu(frame);
    clear_log();
    // A conditional cascade runs its default (checked) item, else its first.
    EXPECT_TRUE(zev::pm::input::choose_menu_item(sysmenu, IDM_OPEN));
    EXPECT_TRUE(zev::pm::input::choose_menu_item(sysmenu, IDM_SCAN));
    std::vector<USHORT> cmds;
    for (const Msg &m : log_of(client)) {
        if (m.msg == WM_COMMAND) {
            cmds.push_back(SHORT1FROMMP(m.mp1));
            EXPECT_EQ(SHORT1FROMMP(m.mp2), CMDSRC_MENU);
        }
    }
    EXPECT_EQ(cmds, (std::vector<USHORT>{IDM_SETTINGS, IDM_SCAN}));
    // WM_INITMENU reached the client (through the frame) before the command.
    EXPECT_EQ(log_of(client).front().msg, static_cast<ULONG>(WM_INITMENU));
    // A plain submenu only opens; disabled items do nothing.
    EXPECT_FALSE(zev::pm::input::choose_menu_item(sysmenu, IDM_WINDOW));
    WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_TAKEOVER, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    EXPECT_FALSE(zev::pm::input::choose_menu_item(sysmenu, IDM_TAKEOVER));
    // 4711 is in no menu of the frame, so nothing can be chosen.
    EXPECT_FALSE(zev::pm::input::choose_menu_item(sysmenu, 4711));
    // System commands go to the frame: the help cascade's default item, and close.
    clear_log();
    EXPECT_TRUE(zev::pm::input::choose_menu_item(sysmenu, SC_CLOSE));
    // (posted to the frame, which hands it to its client)
    EXPECT_TRUE(sequence_matches(log_of(client), {{WM_CLOSE, Sent}},
                                 {WM_INITMENU, WM_MENUSELECT, WM_PAINT}));
}

TEST_F(FrameMenu, AcceleratorsOfTheActiveFrame)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 100, 100, 300, 200, &client);
    replace_system_menu(frame);
    clear_log();
    using namespace zev::pm::input;
    // Both Ctrl+e and Ctrl+E hit IDM_SETTINGS rows and Ctrl+s hits IDM_SCAN. Esc gives DID_CANCEL,
    // and Alt+F4 gives WM_COMMAND 32772 because its row lacks AF_SYSCOMMAND.
    character('e', Ctrl);
    character('E', Ctrl);
    character('s', Ctrl);
    key(VK_ESC);
    key(VK_F4, Alt);
    character('x', Ctrl); // no entry: reaches the client as a key
    std::vector<std::pair<ULONG, USHORT>> got;
    for (const Msg &m : log_of(client)) {
        if (m.msg == WM_COMMAND || m.msg == WM_SYSCOMMAND || m.msg == WM_CHAR) {
            // For WM_CHAR the character is in the low word of mp2; for WM_COMMAND and
            // WM_SYSCOMMAND the id is in the low word of mp1.
            got.emplace_back(m.msg, m.msg == WM_CHAR ? SHORT1FROMMP(m.mp2) : SHORT1FROMMP(m.mp1));
            if (m.msg == WM_COMMAND) {
                EXPECT_EQ(SHORT1FROMMP(m.mp2), CMDSRC_ACCELERATOR);
            }
        }
    }
    const std::vector<std::pair<ULONG, USHORT>> want{
        {WM_COMMAND, IDM_SETTINGS}, {WM_COMMAND, IDM_SETTINGS}, {WM_COMMAND, IDM_SCAN},
        {WM_COMMAND, DID_CANCEL},   {WM_COMMAND, 32772},        {WM_CHAR, 'x'}};
    EXPECT_EQ(got, want);
    // A command whose menu item is disabled is not translated.
    WinSendMsg(sysmenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_SETTINGS, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    clear_log();
    character('e', Ctrl);
    for (const Msg &m : log_of(client)) EXPECT_NE(m.msg, static_cast<ULONG>(WM_COMMAND));
    // Ctrl+F4 is a system command: the frame closes through WM_CLOSE at the client.
    clear_log();
    // This row has AF_SYSCOMMAND, so SC_CLOSE goes to the frame, which passes WM_CLOSE on to its
    // client.
    key(VK_F4, Ctrl);
    bool closed = false;
    for (const Msg &m : log_of(client)) closed = closed || m.msg == WM_CLOSE;
    EXPECT_TRUE(closed);
}

TEST_F(FrameMenu, MenuBarFromResources)
{
    // FCF_MENU with the module and ID_RES makes the frame load kTopItems as its menu bar.
    FRAMECDATA fcd{10, FCF_TITLEBAR | FCF_MENU | FCF_SIZEBORDER, static_cast<USHORT>(test_module()),
                   ID_RES};
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "M", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP,
                                 1, &fcd, nullptr);
    HWND client = WinCreateWindow(frame, "Recorded", nullptr, 0, 0, 0, 0, 0, frame, HWND_TOP,
                                  FID_CLIENT, nullptr, nullptr);
    WinSetWindowPos(frame, HWND_TOP, 10, 10, 200, 150, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    HWND menu = WinWindowFromID(frame, FID_MENU);
    ASSERT_TRUE(menu);
    SWP sm, sc;
    WinQueryWindowPos(menu, &sm);
    WinQueryWindowPos(client, &sc);
    EXPECT_EQ(sm.cy, WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    // The top of the client meets the bottom of the bar, so the bar lies directly above the
    // client.
    EXPECT_EQ(sc.y + sc.cy, sm.y);
}

TEST_F(FrameMenu, StringsFromResources)
{
    char buf[128];
    // The returned length of 25 leaves out the terminator.
    EXPECT_EQ(WinLoadString(1, test_module(), 6100, sizeof buf, buf), 25);
    EXPECT_STREQ(buf, "Halvorn Zidiv/2 - Scannen");
    EXPECT_EQ(WinLoadString(1, test_module(), 4711, sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "");
    char small[8];
    // An 8-byte buffer holds 7 characters plus the terminator, and the length returned is that of
    // the cut string.
    EXPECT_EQ(WinLoadString(1, test_module(), 6100, sizeof small, small), 7);
    EXPECT_STREQ(small, "Halvorn");
    // The module handle 999 was not returned by register_module, so no string is found.
    EXPECT_EQ(WinLoadString(1, 999, 6100, sizeof buf, buf), 0);
}

} // namespace

namespace {

MRESULT green_client(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Every message except WM_PAINT goes to the default procedure, so the client's pels are green
    // once it has painted.
    if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    WinFillRect(hps, &r, CLR_GREEN);
    WinEndPaint(hps);
    return 0;
}

TEST_F(FrameMenu, FrameLayoutOnTheScreen)
{
    WinRegisterClass(1, "Green", green_client, CS_SIZEREDRAW, 0);
    FRAMECDATA fcd{10, 0xD03B, static_cast<USHORT>(test_module()), ID_RES};
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 0, 0, NULLHANDLE,
                                 HWND_TOP, ID_RES, &fcd, nullptr);
    WinCreateWindow(frame, "Green", nullptr, WS_SYNCPAINT, 0, 0, 0, 0, frame, HWND_TOP, FID_CLIENT,
                    nullptr, nullptr);
    // The size is 2 * 4 + 208 = 216 wide and 2 * 4 + 20 + 108 = 136 high, so with a 4-pel border
    // and a 20-pel title the client is 208 x 108 at (4, 4).
    WinSetWindowPos(frame, HWND_TOP, 100, 100, 2 * 4 + 208, 2 * 4 + 20 + 108, 0x008B);
    zev::pm::run_until_idle();
    auto pel = [](LONG x, LONG y) { return zev::gpi::desktop_pel(x, y); };
    // The client's colour is sampled at its lower-left pel, (104, 104), and compared against
    // below.
    ULONG client = pel(100 + 4, 100 + 4);
    // The client is 208 x 108 at (4, 4) inside the frame.
    EXPECT_EQ(pel(100 + 4 + 207, 100 + 4 + 107), client);
    EXPECT_NE(pel(100 + 3, 100 + 3), client);
    EXPECT_NE(pel(100 + 4 + 208, 100 + 4), client);
    EXPECT_NE(pel(100 + 4, 100 + 4 + 108), client);
    // The title bar of the active frame lies above the client.
    ULONG title = static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_ACTIVETITLE, 0));
    // y = 100 + 4 + 108 + 2 = 214 lies two pels above the client's top edge. Only the low 24 bits
    // are compared.
    EXPECT_EQ(pel(100 + 110, 100 + 4 + 108 + 2) & 0xFFFFFF, title & 0xFFFFFF);
    // Outside the frame: the desktop.
    EXPECT_EQ(pel(99, 99) & 0xFFFFFF,
              static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_BACKGROUND, 0)) & 0xFFFFFF);
    // The frame's screenshot is written.
    EXPECT_TRUE(zev::pm::screenshot(tmp_path("frame.png"), frame));
}

} // namespace

namespace {

TEST_F(FrameMenu, ActivationMovesBetweenFramesWithFocus)
{
    HWND c1, c2;
    HWND f1 = make_frame(HWND_DESKTOP, 0, 0, 200, 150, &c1);
    // Creating f2 last makes it the active frame, with the focus on its client.
    HWND f2 = make_frame(HWND_DESKTOP, 300, 0, 200, 150, &c2);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), f2);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c2);
    clear_log();
    // A click on the other frame's client brings it forward and active.
    zev::pm::input::click(c1, 10, 10);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), f1);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), c1);
    EXPECT_EQ(WinQueryWindow(HWND_DESKTOP, QW_TOP), f1);
    EXPECT_TRUE(sequence_matches(log_of(c2), {{WM_SETFOCUS, Sent}}, {WM_PAINT}));
    // The second parameter of WM_SETFOCUS is FALSE here because c2 is losing the focus.
    EXPECT_EQ(SHORT1FROMMP(log_of(c2)[0].mp2), FALSE);
    EXPECT_TRUE(sequence_matches(
        log_of(c1), {{WM_SETFOCUS, Sent}, {WM_BUTTON1DOWN, Posted}, {WM_BUTTON1UP, Posted}},
        {WM_PAINT, WM_HITTEST}));
    // Destroying the frame with the focus leaves no focus on a dead window.
    WinDestroyWindow(f1);
    EXPECT_NE(WinQueryFocus(HWND_DESKTOP), c1);
    EXPECT_NE(WinQueryActiveWindow(HWND_DESKTOP), f1);
}

} // namespace
