// Document windows: the chain in window words, the notifications, the
// document frame procedure, activation, tiling, the window menu and its list
// dialog, and the file history in the user profile.

#include <mdi.h>
#include <pmgpi.h>
#include <pmprf.h>
#include <pmres.h>
#include <pmsim.h>
#include <pmwin.h>

#include <gtest/gtest.h>
#include <tempdir.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Ids shared by the menu resources, the dialog template and the tests; the two ranges below are
// filled with consecutive ids, so no other id may fall inside them.
enum : USHORT
{
    ID_MAIN = 100,
    IDM_FILE = 1,
    IDM_WINDOW = 2,
    IDM_OPEN = 101,
    IDM_EXPORT = 150,
    IDM_EXPORT_PNG = 151,
    IDM_QUIT = 199,
    // History entries take IDM_HISTORY, IDM_HISTORY + 1 and so on, newest first; at most ten are
    // kept, so 110 to 119. With no entries this id carries the disabled placeholder.
    IDM_HISTORY = 110, // ... 119
    IDM_TILE = 201,
    // The first nine ids list documents, newest first; IDM_WINDOWS + 9 is the "more windows" item.
    // With no documents the placeholder text sits on IDM_WINDOWS itself and is disabled.
    IDM_WINDOWS = 300, // ... 309
    // Used both as the dialog's resource id and as the id of its list box, which the tests look up
    // with WinWindowFromID.
    ID_WINDOWLIST = 400,
};

using zev::res::MenuItem;
// A submenu one level below the file menu, so that MdiFindSubMenu is shown to search nested menus
// and not only the bar's direct submenus.
const MenuItem kExportItems[] = {{IDM_EXPORT_PNG, "~PNG", MIS_TEXT, 0, nullptr}};
const zev::res::Menu kExportMenu{kExportItems};
// The history sits between other items, so that its place in the menu counts.
const MenuItem kFileItems[] = {
    {IDM_OPEN, "~Öffnen...", MIS_TEXT, 0, nullptr},
    {IDM_EXPORT, "~Exportieren", MIS_TEXT | MIS_SUBMENU, 0, &kExportMenu},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_HISTORY, MDI_EMPTYHISTORY_TEXT, MIS_TEXT, MIA_DISABLED, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_QUIT, "~Beenden", MIS_TEXT, 0, nullptr},
};
// The history placeholder sits between two separators after Open and Export, so the tests can see
// that added names replace it in place.
const zev::res::Menu kFileMenu{kFileItems};
const MenuItem kWindowItems[] = {
    {IDM_TILE, "~Nebeneinander", MIS_TEXT, 0, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_WINDOWS, "~Weitere Fenster...", MIS_TEXT, MIA_DISABLED, nullptr},
};
// The window menu's list of documents is built between the separator and the "more" item, which
// MdiListWindows is given the text of.
const zev::res::Menu kWindowMenu{kWindowItems};
const MenuItem kBar[] = {
    {IDM_FILE, "~Datei", MIS_TEXT | MIS_SUBMENU, 0, &kFileMenu},
    {IDM_WINDOW, "~Fenster", MIS_TEXT | MIS_SUBMENU, 0, &kWindowMenu},
};
// The main window's menu bar, loaded by WinCreateStdWindow through the module handle and ID_MAIN.
const zev::res::MenuResource kMenus[] = {{ID_MAIN, {kBar}}};
// A list box above OK and Cancel; the dialog procedure under test fills the list box it finds by
// ID_WINDOWLIST.
const zev::res::DialogItem kListItems[] = {
    {WC_LISTBOX, "", ID_WINDOWLIST, 6, 26, 168, 70, WS_VISIBLE | WS_TABSTOP},
    {WC_BUTTON, "OK", DID_OK, 6, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
    {WC_BUTTON, "Abbrechen", DID_CANCEL, 52, 4, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
// A dialog with title bar and system menu; ListDialogActivatesTheChosenDocument expects that
// system menu cut down to three items once WM_INITMENU has been handled.
const zev::res::DialogTemplate kDialogs[] = {
    {ID_WINDOWLIST, "Fenster", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, WS_VISIBLE, "10.Helv", 0,
     0, 180, 120, kListItems},
};
// The only resources registered for the "MdiTest" module: the main menu bar and the window list
// dialog.
const zev::res::ResourceTable kResources{.menus = kMenus, .dialogs = kDialogs};

// One notification heard by the main client: which message, the frame taken from mp1, and whether
// it arrived sent or posted; count() matches on all three.
struct Note
{
    ULONG msg;
    HWND frame;
    bool sent;
};
// Globals because the window procedures are plain functions; make_main clears every one of them
// before each main window is built.
std::vector<Note> g_notes;          // notifications the main client heard
int g_mainCloses = 0;               // WM_CLOSE at the main client
std::vector<USHORT> g_mainSysCmds;  // WM_SYSCOMMAND at the main frame
std::vector<USHORT> g_mainMenuSels; // WM_MENUSELECT at the main frame
int g_docInitMenus = 0;             // WM_INITMENU at document clients
// The main frame's own procedure as returned by WinSubclassWindow; main_frame_spy passes every
// message on to it.
PFNWP g_mainFrameProc = nullptr;

// Records the three document notifications, counts WM_CLOSE without passing it on, and paints the
// client dark grey.
MRESULT main_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case MDIM_CHILDCHANGE:
    case MDIM_CHILDHIDE:
    case MDIM_CHILDRESTORE:
        // WinInSendMsg is nonzero only while a sent message is being handled, so sent tells a
        // synchronous notification from a posted one; joining and restoring are expected posted,
        // activation and hiding sent.
        g_notes.push_back({msg, HWNDFROMMP(mp1), WinInSendMsg(1) != 0});
        return 0;
    // Returning 0 instead of calling WinDefWindowProc keeps the main window alive, so a close
    // forwarded from a document can be counted and nothing is destroyed.
    case WM_CLOSE:
        ++g_mainCloses;
        return 0;
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, CLR_DARKGRAY);
        WinEndPaint(hps);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Records system commands and menu selections that reach the main frame, then lets the frame
// handle them as usual.
MRESULT main_frame_spy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SYSCOMMAND) g_mainSysCmds.push_back(SHORT1FROMMP(mp1));
    if (msg == WM_MENUSELECT) g_mainMenuSels.push_back(SHORT1FROMMP(mp1));
    return g_mainFrameProc(hwnd, msg, mp1, mp2);
}

// The client of every document frame: counts WM_INITMENU and paints with the colour index stored
// in its window word 0 by add_doc.
MRESULT doc_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITMENU:
        ++g_docInitMenus;
        return 0;
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        // The screenshot test reads this colour back at the middle of each client.
        WinFillRect(hps, &r, static_cast<LONG>(WinQueryWindowULong(hwnd, 0)));
        WinEndPaint(hps);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Each test gets its own profile file, a main frame of known size with the test menus, and helpers
// to build documents and to read menus, the chain and notifications.
class Mdi : public ::testing::Test
{
  protected:
    // Holds the profile file and the screenshot; both go away with the test.
    zevtest::TempDir tmp;
    // Document frames are created as children of client, so client is the handle every Mdi
    // function of the tests is given.
    HWND main = NULLHANDLE, client = NULLHANDLE;
    std::string profile;

    void SetUp() override
    {
        // One profile per test: ctest runs the tests side by side.
        profile = tmp.file("mdi.ini");
        // Set before make_main, and make_main never touches it, so a second make_main in a test
        // sees what the first main window saved.
        zev::prf::set_user_profile_path(profile);
        make_main();
    }

    // A fresh window system with the main window; the profile stays.
    void make_main()
    {
        // Starts an empty window system; without it windows and classes of the previous case would
        // remain.
        zev::pm::reset();
        zev::gpi::reset_desktop(1024, 768);
        zev::pm::use_virtual_clock(true);
        g_notes.clear();
        g_mainCloses = 0;
        g_mainSysCmds.clear();
        g_mainMenuSels.clear();
        g_docInitMenus = 0;

        // Returns the module handle that WinCreateStdWindow needs to load the ID_MAIN menu bar.
        HMODULE hmod = zev::res::register_module("MdiTest", kResources);
        ASSERT_TRUE(WinRegisterClass(1, "MdiTestMain", main_client_proc, CS_SIZEREDRAW, 0));
        // Four bytes of window words hold the document's colour index.
        ASSERT_TRUE(WinRegisterClass(1, "MdiTestDoc", doc_client_proc, CS_SIZEREDRAW, 4));
        ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_MENU;
        main = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "MdiTestMain", "Haupt", 0, hmod, ID_MAIN,
                                  &client);
        ASSERT_TRUE(main && client);
        // Must follow creation, since the spy wraps the procedure the frame already has.
        g_mainFrameProc = WinSubclassWindow(main, main_frame_spy);
        // Borders 4, title and menu bars 20 each: a client of 601 x 403, so
        // that tiling has remainders in both directions.
        WinSetWindowPos(main, HWND_TOP, 10, 20, 609, 451,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
        // Lets posted messages from sizing and activating run before the test starts.
        zev::pm::run_until_idle();
    }

    // Clearing the profile path keeps a later test from writing into this test's temporary file.
    void TearDown() override
    {
        zev::pm::reset();
        zev::prf::set_user_profile_path("");
    }

    // Creates a document frame in the main client, stores its colour, places it at (20, 20) at 200
    // x 150 and activates it, and only then joins it to the chain.
    HWND add_doc(const std::string &title, LONG colour = CLR_WHITE)
    {
        ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX;
        HWND docClient = NULLHANDLE;
        HWND f =
            WinCreateStdWindow(client, 0, &fl, "MdiTestDoc", title.c_str(), 0, 0, 0, &docClient);
        EXPECT_TRUE(f);
        WinSetWindowULong(docClient, 0, static_cast<ULONG>(colour));
        WinSetWindowPos(f, HWND_TOP, 20, 20, 200, 150,
                        SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
        // Joining puts the frame at the head of the chain and posts MDIM_CHILDCHANGE, so callers
        // see the note only after run_until_idle.
        EXPECT_TRUE(MdiInitSecondaryFrame(f));
        return f;
    }

    // Walks the chain from the main frame's QWL_USER word through each frame's own word until a
    // zero; the cap of 100 ends the walk should a word point back into the chain.
    std::vector<HWND> chain() const
    {
        std::vector<HWND> out;
        for (HWND h = WinQueryWindowULong(main, QWL_USER); h && out.size() < 100;
             h = WinQueryWindowULong(h, QWL_USER))
            out.push_back(h);
        return out;
    }

    // The submenu holding the item with this id, at any depth below the main menu bar.
    HWND menu(USHORT id) const { return MdiFindSubMenu(client, id); }

    // Large enough for the 600-character names of the history tests plus their "~1 " prefix.
    static std::string text(HWND m, USHORT id)
    {
        char buf[1100] = {};
        WinSendMsg(m, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof buf), MPFROMP(buf));
        return buf;
    }
    // Nonzero when any of the mask's attributes is set on the item.
    static USHORT attr(HWND m, USHORT id, USHORT mask)
    {
        return SHORT1FROMMR(
            WinSendMsg(m, MM_QUERYITEMATTR, MPFROM2SHORT(id, FALSE), MPFROMSHORT(mask)));
    }
    // FALSE limits the search to this menu, not its submenus; a nonzero reply means the item
    // exists.
    static bool exists(HWND m, USHORT id)
    {
        MENUITEM mi{};
        return WinSendMsg(m, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi)) != 0;
    }
    // The texts of a menu's items in order, separators as "-".
    static std::vector<std::string> texts(HWND m)
    {
        std::vector<std::string> out;
        auto n = SHORT1FROMMR(WinSendMsg(m, MM_QUERYITEMCOUNT, MPVOID, MPVOID));
        for (SHORT pos = 0; pos < static_cast<SHORT>(n); ++pos) {
            auto id = SHORT1FROMMR(WinSendMsg(m, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), MPVOID));
            MENUITEM mi{};
            WinSendMsg(m, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
            // Separators have no text, so they are written as "-" to keep positions visible in
            // comparisons.
            out.push_back((mi.afStyle & MIS_SEPARATOR) ? "-" : text(m, id));
        }
        return out;
    }
    // Reads history items from IDM_HISTORY upward until the first missing id; 12 is above the ten
    // that may be kept, so an eleventh entry would show. With no entries it returns the
    // placeholder's text, which has IDM_HISTORY as its id.
    std::vector<std::string> history() const
    {
        std::vector<std::string> out;
        for (USHORT i = 0; i < 12 && exists(menu(IDM_OPEN), static_cast<USHORT>(IDM_HISTORY + i));
             ++i)
            out.push_back(text(menu(IDM_OPEN), static_cast<USHORT>(IDM_HISTORY + i)));
        return out;
    }
    // The saved history as one string; empty when nothing was written.
    std::string stored() const
    {
        char buf[4096] = {};
        PrfQueryProfileString(HINI_USERPROFILE, "MdiTest", "LastFiles", "", buf, sizeof buf);
        return buf;
    }
    // How many notes match message, frame and sent-or-posted exactly.
    int count(ULONG msg, HWND frame, bool sent) const
    {
        int n = 0;
        for (const Note &note : g_notes)
            n += note.msg == msg && note.frame == frame && note.sent == sent;
        return n;
    }
    static SWP pos(HWND h)
    {
        SWP swp{};
        WinQueryWindowPos(h, &swp);
        return swp;
    }
};

// ---- the chain and the notifications ---------------------------------------

TEST_F(Mdi, ChainRunsNewestFirstAndLosesDestroyedFrames)
{
    // Each join goes to the head, so the chain reads newest first: c, b, a.
    HWND a = add_doc("A"), b = add_doc("B"), c = add_doc("C");
    EXPECT_EQ(chain(), (std::vector<HWND>{c, b, a}));
    // Joining is posted, not sent.
    zev::pm::run_until_idle();
    // Exactly one posted change note per frame, none lost or doubled.
    for (HWND f : {a, b, c}) EXPECT_EQ(count(MDIM_CHILDCHANGE, f, false), 1);
    // A frame cannot join twice (its word would point at itself).
    EXPECT_FALSE(MdiInitSecondaryFrame(b));
    EXPECT_EQ(chain(), (std::vector<HWND>{c, b, a}));

    g_notes.clear();
    // Destroying a middle frame links c straight to a.
    WinDestroyWindow(b);
    EXPECT_EQ(chain(), (std::vector<HWND>{c, a}));
    WinDestroyWindow(c);
    EXPECT_EQ(chain(), (std::vector<HWND>{a}));
    // The notes for destroyed frames carry a null frame and are posted only: none while
    // destroying, two after the queue runs.
    EXPECT_EQ(count(MDIM_CHILDCHANGE, NULLHANDLE, true), 0);
    zev::pm::run_until_idle();
    EXPECT_EQ(count(MDIM_CHILDCHANGE, NULLHANDLE, false), 2);
    WinDestroyWindow(a);
    EXPECT_TRUE(chain().empty());
    // With the last frame gone the main frame's word is zero again.
    EXPECT_EQ(WinQueryWindowULong(main, QWL_USER), 0u);
}

TEST_F(Mdi, ActivationHidingAndRestoringAreReported)
{
    // After add_doc b is active; the queue is emptied so only the notes of the steps below count.
    HWND a = add_doc("A"), b = add_doc("B");
    zev::pm::run_until_idle();
    g_notes.clear();
    ASSERT_TRUE(MdiActivate(a));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
    // Activation is reported at once, as a sent note for a.
    EXPECT_EQ(count(MDIM_CHILDCHANGE, a, true), 1);

    WinSetWindowPos(b, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    EXPECT_EQ(count(MDIM_CHILDHIDE, b, true), 1);
    WinSetWindowPos(a, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE);
    EXPECT_EQ(count(MDIM_CHILDHIDE, a, true), 1);
    WinSetWindowPos(b, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    // Restoring is reported by a posted note, so none is there before the queue runs.
    EXPECT_EQ(count(MDIM_CHILDRESTORE, b, false), 0);
    zev::pm::run_until_idle();
    EXPECT_EQ(count(MDIM_CHILDRESTORE, b, false), 1);
}

// ---- activation ---------------------------------------------------------------

TEST_F(Mdi, MinimizedDocumentUnderNormalMainFrameIsRestored)
{
    HWND a = add_doc("A"), b = add_doc("B");
    (void)b;
    // A known rectangle before minimizing, so restoring can be checked against it; b is then made
    // active so a is not.
    WinSetWindowPos(a, HWND_TOP, 30, 40, 250, 120, SWP_MOVE | SWP_SIZE);
    WinSetWindowPos(a, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    MdiActivate(b);
    zev::pm::run_until_idle();
    g_notes.clear();

    ASSERT_TRUE(MdiActivate(a));
    SWP swp = pos(a);
    EXPECT_FALSE(WinQueryWindowULong(a, QWL_STYLE) & WS_MINIMIZED);
    // Back at x = 30, 250 x 120: restored to the rectangle it had before it was minimized, on top
    // and active, with a posted restore note.
    EXPECT_EQ(swp.x, 30);
    EXPECT_EQ(swp.cx, 250);
    EXPECT_EQ(swp.cy, 120);
    EXPECT_EQ(WinQueryWindow(client, QW_TOP), a);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
    zev::pm::run_until_idle();
    EXPECT_EQ(count(MDIM_CHILDRESTORE, a, false), 1);
}

TEST_F(Mdi, MinimizedDocumentUnderMinimizedMainFrameOnlyLosesItsFlag)
{
    HWND a = add_doc("A"), b = add_doc("B");
    (void)b;
    // Size of a's icon, kept to show that activation under a minimized main frame leaves it as it
    // is.
    WinSetWindowPos(a, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    const SWP iconic = pos(a);
    WinSetWindowPos(main, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    zev::pm::run_until_idle();
    g_notes.clear();

    ASSERT_TRUE(MdiActivate(a));
    zev::pm::run_until_idle();
    EXPECT_FALSE(WinQueryWindowULong(a, QWL_STYLE) & WS_MINIMIZED);
    EXPECT_EQ(WinQueryWindow(client, QW_TOP), a);
    // Not restored: neither moved nor sized, and no restore reported.
    EXPECT_EQ(pos(a).cx, iconic.cx);
    EXPECT_EQ(pos(a).cy, iconic.cy);
    // Only the minimized flag is cleared; no restore is reported.
    EXPECT_EQ(count(MDIM_CHILDRESTORE, a, false), 0);
}

TEST_F(Mdi, ActivateIndexFollowsTheChain)
{
    HWND a = add_doc("A"), b = add_doc("B"), c = add_doc("C");
    (void)c;
    // Index 0 is the newest: 0 is c, 1 is b, 2 is a; 3 lies past the end and fails.
    ASSERT_TRUE(MdiActivateIndex(client, 2));
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), a);
    ASSERT_TRUE(MdiActivateIndex(client, 1));
    EXPECT_EQ(WinQueryWindow(client, QW_TOP), b);
    EXPECT_FALSE(MdiActivateIndex(client, 3));
}

// ---- the document frame procedure ---------------------------------------------

TEST_F(Mdi, CloseFromAnAcceleratorReachesTheMainFrame)
{
    HWND a = add_doc("A");
    // A table of the document's own, without AF_SYSCOMMAND: the frame gets
    // WM_COMMAND SC_CLOSE.
    const ACCEL keys[] = {{AF_VIRTUALKEY | AF_ALT, VK_F4, SC_CLOSE}};
    // The table is attached to the document frame, so Alt+F4 is translated there and not by the
    // main frame.
    ASSERT_TRUE(WinSetAccelTable(1, WinCreateAccelTable(1, keys, 1), a));
    MdiActivate(a);
    // The key goes to the window with focus, which must lie inside a for its table to apply.
    ASSERT_TRUE(WinIsChild(WinQueryFocus(HWND_DESKTOP), a));

    zev::pm::input::key(VK_F4, zev::pm::input::Alt);
    // SC_CLOSE reaches the main frame as WM_SYSCOMMAND and its client sees one WM_CLOSE; the
    // document survives because main_client_proc does not destroy anything.
    EXPECT_EQ(g_mainSysCmds, (std::vector<USHORT>{SC_CLOSE}));
    EXPECT_EQ(g_mainCloses, 1);
    EXPECT_TRUE(WinIsWindow(1, a));
}

TEST_F(Mdi, WindowCommandsAndMenuNavigationGoToTheMainFrame)
{
    HWND a = add_doc("A");
    // Each command sent to the document as WM_COMMAND reaches the main frame once as WM_SYSCOMMAND
    // with the same code, and the document replies zero.
    for (USHORT cmd : std::vector<USHORT>{SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
        g_mainSysCmds.clear();
        EXPECT_EQ(
            WinSendMsg(a, WM_COMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE)),
            MRESULT{});
        EXPECT_EQ(g_mainSysCmds, (std::vector<USHORT>{cmd})) << cmd;
    }
    // The loop's minimize and maximize commands reached the main frame; restoring it comes before
    // the menu keys are tried.
    WinSetWindowPos(main, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    g_mainSysCmds.clear();
    WinSendMsg(a, WM_SYSCOMMAND, MPFROMSHORT(SC_SYSMENU), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    WinSendMsg(a, WM_SYSCOMMAND, MPFROMSHORT(SC_APPMENU), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
    EXPECT_EQ(g_mainSysCmds, (std::vector<USHORT>{SC_SYSMENU, SC_APPMENU}));

    // mp2 of 0 hands keyboard menu navigation over to the main frame's menu bar, 1 to its system
    // menu.
    EXPECT_EQ(HWNDFROMMP(WinSendMsg(a, WM_NEXTMENU, MPVOID, MPFROMSHORT(0))),
              WinWindowFromID(main, FID_MENU));
    EXPECT_EQ(HWNDFROMMP(WinSendMsg(a, WM_NEXTMENU, MPVOID, MPFROMSHORT(1))),
              WinWindowFromID(main, FID_SYSMENU));
    WinSetWindowPos(a, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
    // A minimized document gives no next menu.
    EXPECT_EQ(HWNDFROMMP(WinSendMsg(a, WM_NEXTMENU, MPVOID, MPFROMSHORT(0))), NULLHANDLE);

    // Choosing from the document's system menu: the main frame hears the
    // selection, the document's client hears the menu open once. (The two
    // menu commands above left the main frame's keyboard menu mode open and
    // its highlights recorded.)
    WinSetWindowPos(a, NULLHANDLE, 0, 0, 0, 0, SWP_RESTORE);
    g_mainSysCmds.clear();
    g_mainMenuSels.clear();
    // Choosing Move from the document's own system menu: the main frame sees the selection
    // highlight, the document client one WM_INITMENU, and no system command is forwarded.
    ASSERT_TRUE(zev::pm::input::choose_menu_item(WinWindowFromID(a, FID_SYSMENU), SC_MOVE));
    EXPECT_EQ(g_mainMenuSels, (std::vector<USHORT>{SC_MOVE}));
    EXPECT_EQ(g_docInitMenus, 1);
    EXPECT_TRUE(g_mainSysCmds.empty()); // SC_MOVE from the menu stays with the document
}

// ---- tiling ---------------------------------------------------------------------

TEST_F(Mdi, TilingFillsRowsFromTheTop)
{
    // Frame count and the expected number of frames in each row, top row first.
    struct Case
    {
        int frames;
        std::vector<int> rows; // frames per row from the top
    };
    // Rows fill from the top with the fewer frames: 5 gives 1, 2, 2 and 8 gives 2, 3, 3.
    const Case cases[] = {
        {1, {1}}, {2, {1, 1}}, {4, {2, 2}}, {5, {1, 2, 2}}, {7, {2, 2, 3}}, {8, {2, 3, 3}},
    };
    RECTL rc;
    WinQueryWindowRect(client, &rc);
    // 601 x 403, the client left by the 609 x 451 main frame in make_main.
    ASSERT_EQ(rc.xRight, 601);
    ASSERT_EQ(rc.yTop, 403);
    for (const Case &tc : cases) {
        // A fresh main window per case so earlier frames do not take part.
        make_main();
        std::vector<HWND> docs;
        for (int i = 0; i < tc.frames; ++i)
            docs.insert(docs.begin(), add_doc("D" + std::to_string(i)));
        // One of them minimized: tiling restores it into its place.
        WinSetWindowPos(docs.back(), NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
        ASSERT_TRUE(MdiTileWindows(client));
        const LONG rows = static_cast<LONG>(tc.rows.size());
        // Every row gets 403 / rows and the top row takes the remainder: 3 rows give 134 each and
        // 135 on top.
        const LONG rowH = 403 / rows;
        LONG top = 403;
        size_t k = 0;
        for (LONG r = 0; r < rows; ++r) {
            // Only the top row can differ from rowH, and all rows together cover exactly 403.
            const LONG h = r == 0 ? 403 - (rows - 1) * rowH : rowH;
            const LONG n = tc.rows[static_cast<size_t>(r)];
            for (LONG c = 0; c < n; ++c, ++k) {
                SWP swp = pos(docs[k]);
                SCOPED_TRACE(testing::Message()
                             << tc.frames << " frames, row " << r << " column " << c);
                // Columns are 601 / n wide and the last takes the remainder: with n = 2, 300 and
                // 301 starting at 0 and 300.
                EXPECT_EQ(swp.x, c * (601 / n));
                // y counts from the client's bottom, so a row starts its height below the previous
                // row's bottom.
                EXPECT_EQ(swp.y, top - h);
                EXPECT_EQ(swp.cx, c == n - 1 ? 601 - (n - 1) * (601 / n) : 601 / n);
                EXPECT_EQ(swp.cy, h);
                // The frame minimized before tiling is restored into its place.
                EXPECT_FALSE(swp.fl & SWP_MINIMIZE);
            }
            top -= h;
        }
        // Every frame was checked, none left untiled.
        EXPECT_EQ(k, docs.size());
    }
}

TEST_F(Mdi, TilingFiveFramesInNumbers)
{
    std::vector<HWND> d;
    for (int i = 0; i < 5; ++i) d.insert(d.begin(), add_doc("D"));
    MdiTileWindows(client);
    // 403 = 3 x 134 + 1: the top row is 135 high; 601 = 2 x 300 + 1.
    const LONG want[5][4] = {{0, 268, 601, 135},
                             {0, 134, 300, 134},
                             {300, 134, 301, 134},
                             {0, 0, 300, 134},
                             {300, 0, 301, 134}};
    // The oldest four fill the two lower rows; the newest alone spans the top row.
    for (size_t i = 0; i < 5; ++i) {
        SWP s = pos(d[i]);
        EXPECT_EQ((std::vector<LONG>{s.x, s.y, s.cx, s.cy}),
                  (std::vector<LONG>{want[i][0], want[i][1], want[i][2], want[i][3]}))
            << i;
    }
    // Without documents nothing happens.
    for (HWND h : d) WinDestroyWindow(h);
    // With no documents tiling still reports success.
    EXPECT_TRUE(MdiTileWindows(client));
}

// ---- the window menu and the list dialog ---------------------------------------------

TEST_F(Mdi, WindowMenuWithTwelveDocuments)
{
    std::vector<HWND> docs; // newest first
    // Twelve documents, "Bild 1" oldest, "Bild 12" newest and active.
    for (int i = 1; i <= 12; ++i) docs.insert(docs.begin(), add_doc("Bild " + std::to_string(i)));
    HWND m = menu(IDM_WINDOWS);
    ASSERT_TRUE(m);
    // Nine are listed, "~1 Bild 12" down to "~9 Bild 4"; the other three are reached through the
    // "more" item at IDM_WINDOWS + 9.
    EXPECT_EQ(MdiListWindows(client, IDM_WINDOWS, "~Weitere Fenster..."), 9);
    std::vector<std::string> want = {"~Nebeneinander", "-"};
    for (int i = 1; i <= 9; ++i)
        want.push_back("~" + std::to_string(i) + " Bild " + std::to_string(13 - i));
    want.push_back("~Weitere Fenster...");
    EXPECT_EQ(texts(m), want);
    // The newest is active and checked; the tenth item is not.
    EXPECT_TRUE(attr(m, IDM_WINDOWS, MIA_CHECKED));
    for (USHORT id = IDM_WINDOWS + 1; id <= IDM_WINDOWS + 9; ++id)
        EXPECT_FALSE(attr(m, id, MIA_CHECKED)) << id;

    // With an old document active, only the tenth item is checked.
    MdiActivate(docs[11]);
    EXPECT_EQ(MdiListWindows(client, IDM_WINDOWS, "~Weitere Fenster..."), 9);
    for (USHORT id = IDM_WINDOWS; id < IDM_WINDOWS + 9; ++id)
        EXPECT_FALSE(attr(m, id, MIA_CHECKED)) << id;
    EXPECT_TRUE(attr(m, IDM_WINDOWS + 9, MIA_CHECKED));
    // The third newest active: its item checked.
    MdiActivate(docs[2]);
    MdiListWindows(client, IDM_WINDOWS, "~Weitere Fenster...");
    EXPECT_TRUE(attr(m, IDM_WINDOWS + 2, MIA_CHECKED));
    EXPECT_FALSE(attr(m, IDM_WINDOWS + 9, MIA_CHECKED));
}

TEST_F(Mdi, WindowMenuCutsTitlesAndShowsAPlaceholderWhenEmpty)
{
    HWND m = menu(IDM_WINDOWS);
    // No documents: zero listed, and the placeholder text sits disabled at IDM_WINDOWS.
    EXPECT_EQ(MdiListWindows(client, IDM_WINDOWS, "Mehr..."), 0);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"~Nebeneinander", "-", "Mehr..."}));
    EXPECT_TRUE(attr(m, IDM_WINDOWS, MIA_DISABLED));

    // A title of 100 characters is shown cut to 80 after its "~1 " prefix.
    add_doc(std::string(100, 'x'));
    EXPECT_EQ(MdiListWindows(client, IDM_WINDOWS, "Mehr..."), 1);
    EXPECT_EQ(text(m, IDM_WINDOWS), "~1 " + std::string(80, 'x'));
    EXPECT_FALSE(attr(m, IDM_WINDOWS, MIA_DISABLED));
    // With every document listed no "more" item is added.
    EXPECT_FALSE(exists(m, IDM_WINDOWS + 1));
    // Unknown id: no submenu, nothing made.
    EXPECT_EQ(MdiListWindows(client, 999, "Mehr..."), 0);
}

TEST_F(Mdi, ListDialogActivatesTheChosenDocument)
{
    // b is made active so the dialog must select a document other than the newest.
    HWND a = add_doc("Erstes"), b = add_doc("Zweites"), c = add_doc("Drittes");
    (void)a;
    MdiActivate(b);
    HMODULE hmod = zev::res::find_module("MdiTest");
    bool driven = false;
    // Called with the dialog once it is up; driven keeps the checks from running a second time.
    zev::pm::set_modal_driver([&](HWND dlg) {
        if (driven) return;
        driven = true;
        HWND list = WinWindowFromID(dlg, ID_WINDOWLIST);
        ASSERT_TRUE(list);
        // Titles in chain order, the active one selected.
        ASSERT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)), 3);
        char buf[64];
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(0, sizeof buf), MPFROMP(buf));
        EXPECT_STREQ(buf, "Drittes");
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)),
                  1);
        // Under the owner's title and menu bars, centred: owner at (10, 20),
        // 609 x 451.
        SWP d = pos(dlg);
        // Centred across the owner: x = 10 + (609 - cx) / 2; its top edge sits 44 below the
        // owner's top, under title bar 20, border 4 and menu bar 20.
        EXPECT_EQ(d.x, 10 + (609 - d.cx) / 2);
        EXPECT_EQ(d.y, 20 + 451 - d.cy - 20 - 4 - 20);
        // The system menu loses what a dialog cannot do.
        HWND sys = zev::pm::system_submenu(dlg);
        // Handling WM_INITMENU leaves the system menu with Move, a separator and Close.
        WinSendMsg(dlg, WM_INITMENU, MPFROMSHORT(SC_SYSMENU), MPFROMHWND(sys));
        std::vector<std::string> items = texts(sys);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[1], "-");
        EXPECT_TRUE(exists(sys, SC_MOVE));
        EXPECT_TRUE(exists(sys, SC_CLOSE));
        // A double click on the first entry acts as OK.
        ASSERT_TRUE(zev::pm::input::choose_list_entry(list, 0));
        WinSendMsg(list, WM_BUTTON1DBLCLK, MPVOID, MPVOID);
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, main, MdiProcMoreWindows, hmod, ID_WINDOWLIST, nullptr),
              ULONG{DID_OK});
    EXPECT_TRUE(driven);
    EXPECT_EQ(WinQueryWindow(client, QW_TOP), c);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), c);

    // Cancel changes nothing.
    zev::pm::set_modal_driver([&](HWND dlg) {
        // Selects "Erstes", then cancels; c stays on top.
        zev::pm::input::choose_list_entry(WinWindowFromID(dlg, ID_WINDOWLIST), 2);
        WinSendMsg(dlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, main, MdiProcMoreWindows, hmod, ID_WINDOWLIST, nullptr),
              ULONG{DID_CANCEL});
    EXPECT_EQ(WinQueryWindow(client, QW_TOP), c);
    // Clearing the driver keeps later modal dialogs from being driven by this lambda.
    zev::pm::set_modal_driver(nullptr);
}

TEST_F(Mdi, CenteredDialogStaysOnTheDesktop)
{
    HMODULE hmod = zev::res::find_module("MdiTest");
    // A modeless copy of the dialog, centred again for each owner position below.
    HWND dlg = WinLoadDlg(HWND_DESKTOP, main, WinDefDlgProc, hmod, ID_WINDOWLIST, nullptr);
    ASSERT_TRUE(dlg);
    const SWP d = pos(dlg);
    struct Case
    {
        LONG x, y, cx, cy, wantX, wantY;
    };
    // Off the right edge x becomes 1024 - cx; left of and below the desktop both are clamped to 0;
    // above the top y becomes 768 - cy while x stays centred.
    const Case cases[] = {
        {900, 300, 300, 400, 1024 - d.cx, 300 + 400 - d.cy - 44}, // past the right edge
        {-200, 20, 100, 100, 0, 0},                               // left of and below the desktop
        {100, 700, 400, 400, 100 + (400 - d.cx) / 2, 768 - d.cy}, // above the top
    };
    for (const Case &tc : cases) {
        WinSetWindowPos(main, NULLHANDLE, tc.x, tc.y, tc.cx, tc.cy, SWP_MOVE | SWP_SIZE);
        ASSERT_TRUE(MdiCenterDlg(dlg));
        EXPECT_EQ(pos(dlg).x, tc.wantX) << tc.x;
        EXPECT_EQ(pos(dlg).y, tc.wantY) << tc.x;
        // Centring moves the dialog but never changes its size.
        EXPECT_EQ(pos(dlg).cx, d.cx);
    }
    WinDestroyWindow(dlg);
}

TEST_F(Mdi, FindSubMenuLooksAtEveryDepth)
{
    // The expected submenus are read from the bar directly and compared with what MdiFindSubMenu
    // finds.
    HWND bar = WinWindowFromID(main, FID_MENU);
    MENUITEM mi{};
    WinSendMsg(bar, MM_QUERYITEM, MPFROM2SHORT(IDM_FILE, FALSE), MPFROMP(&mi));
    EXPECT_EQ(MdiFindSubMenu(client, IDM_OPEN), mi.hwndSubMenu);
    HWND file = mi.hwndSubMenu;
    WinSendMsg(file, MM_QUERYITEM, MPFROM2SHORT(IDM_EXPORT, FALSE), MPFROMP(&mi));
    EXPECT_EQ(MdiFindSubMenu(client, IDM_EXPORT_PNG), mi.hwndSubMenu);
    // An item of the bar itself lies in no submenu and gives a null handle, as does an unknown id.
    EXPECT_EQ(MdiFindSubMenu(client, IDM_FILE), NULLHANDLE); // an item of the bar itself
    EXPECT_EQ(MdiFindSubMenu(client, 4711), NULLHANDLE);
}

// ---- the file history --------------------------------------------------------------------

TEST_F(Mdi, HistoryMovesAKnownNameToTheTopAndDropsTheOldest)
{
    // 0 means added; the placeholder is replaced at its place between the separators.
    EXPECT_EQ(MdiMenuAdd(client, IDM_HISTORY, "a.png", 4), 0);
    // The placeholder gave way, in its place between the separators.
    EXPECT_EQ(texts(menu(IDM_OPEN)), (std::vector<std::string>{"~Öffnen...", "~Exportieren", "-",
                                                               "~1 a.png", "-", "~Beenden"}));
    MdiMenuAdd(client, IDM_HISTORY, "b.png", 4);
    MdiMenuAdd(client, IDM_HISTORY, "c.png", 4);
    // Newest first, each numbered from 1 with a mnemonic tilde.
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 c.png", "~2 b.png", "~3 a.png"}));
    // Third moves to the top, names compared without regard to case.
    MdiMenuAdd(client, IDM_HISTORY, "A.PNG", 4);
    // A known name compared without case moves to the top and keeps the new spelling; nothing is
    // added.
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 A.PNG", "~2 c.png", "~3 b.png"}));
    MdiMenuAdd(client, IDM_HISTORY, "d.png", 4);
    MdiMenuAdd(client, IDM_HISTORY, "e.png", 4);
    // With a limit of 4, adding e drops b, the oldest.
    EXPECT_EQ(history(),
              (std::vector<std::string>{"~1 e.png", "~2 d.png", "~3 A.PNG", "~4 c.png"}));
    // Items after the history are never dropped along with old entries.
    EXPECT_EQ(texts(menu(IDM_OPEN)).back(), "~Beenden");
    // An id found in no submenu gives MDI_NOTFOUND.
    EXPECT_EQ(MdiMenuAdd(client, 999, "x", 4), MDI_NOTFOUND);
}

TEST_F(Mdi, HistoryOfTenKeepsTheTwoDigitPrefixApart)
{
    for (int i = 0; i < 10; ++i)
        MdiMenuAdd(client, IDM_HISTORY, ("f" + std::to_string(i)).c_str(), 10);
    // The tenth entry gets a two-digit number, "~10".
    EXPECT_EQ(history().back(), "~10 f0");
    MdiMenuAdd(client, IDM_HISTORY, "f0", 10);
    EXPECT_EQ(history().front(), "~1 f0");
    // Re-adding f0 moves it up, renumbers the rest, and f1 becomes tenth; the count stays ten.
    EXPECT_EQ(history().back(), "~10 f1");
    EXPECT_EQ(history().size(), 10u);
    // More than ten are never kept: the restore covers ten.
    MdiMenuAdd(client, IDM_HISTORY, "g", 12);
    EXPECT_EQ(history().size(), 10u);
    MdiMenuSave(client, IDM_HISTORY, "MdiTest");
    // Saved newest first, each name followed by ';'.
    EXPECT_EQ(stored(), "g;f0;f9;f8;f7;f6;f5;f4;f3;f2;");
}

TEST_F(Mdi, HistoryDeletionRenumbers)
{
    for (const char *f : {"a", "b", "c"}) MdiMenuAdd(client, IDM_HISTORY, f, 9);
    // A name not in the history gives MDI_NOTFOUND; deleting "B" finds b without regard to case
    // and renumbers the rest.
    EXPECT_EQ(MdiMenuDel(client, IDM_HISTORY, "x"), MDI_NOTFOUND);
    EXPECT_EQ(MdiMenuDel(client, IDM_HISTORY, "B"), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 c", "~2 a"}));
    EXPECT_EQ(MdiMenuDel(client, IDM_HISTORY, "c"), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 a"}));
    // The last one leaves the placeholder, and the history can grow again.
    EXPECT_EQ(MdiMenuDel(client, IDM_HISTORY, "a"), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{MDI_EMPTYHISTORY_TEXT}));
    EXPECT_TRUE(attr(menu(IDM_OPEN), IDM_HISTORY, MIA_DISABLED));
    // The placeholder's text is not a history name and cannot be deleted.
    EXPECT_EQ(MdiMenuDel(client, IDM_HISTORY, MDI_EMPTYHISTORY_TEXT), MDI_NOTFOUND);
    MdiMenuSave(client, IDM_HISTORY, "MdiTest");
    // An empty history saves an empty string.
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(MdiMenuAdd(client, IDM_HISTORY, "z", 9), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 z"}));
}

TEST_F(Mdi, HistorySavesAndRestoresThroughTheProfile)
{
    // Nothing stored: the menu keeps its placeholder.
    EXPECT_EQ(MdiMenuRestore(client, IDM_HISTORY, "MdiTest"), MDI_NOTFOUND);
    EXPECT_EQ(history(), (std::vector<std::string>{MDI_EMPTYHISTORY_TEXT}));

    // The stored format: each name followed by ';'.
    ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "MdiTest", "LastFiles", "a;b;"));
    EXPECT_EQ(MdiMenuRestore(client, IDM_HISTORY, "MdiTest"), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 a", "~2 b"}));
    EXPECT_EQ(texts(menu(IDM_OPEN)), (std::vector<std::string>{"~Öffnen...", "~Exportieren", "-",
                                                               "~1 a", "~2 b", "-", "~Beenden"}));

    MdiMenuAdd(client, IDM_HISTORY, "/bilder/scan 3.tif", 9);
    EXPECT_EQ(MdiMenuSave(client, IDM_HISTORY, "MdiTest"), 0);
    // Slashes and spaces are kept in names as they are.
    EXPECT_EQ(stored(), "/bilder/scan 3.tif;a;b;");
    // Disabled items are not saved; a fresh menu restores what was saved.
    WinSendMsg(menu(IDM_OPEN), MM_SETITEMATTR, MPFROM2SHORT(IDM_HISTORY + 1, FALSE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    MdiMenuSave(client, IDM_HISTORY, "MdiTest");
    // The disabled item, a, is skipped when saving.
    EXPECT_EQ(stored(), "/bilder/scan 3.tif;b;");
    // A new main window with a fresh menu; the profile still holds what was saved.
    make_main();
    EXPECT_EQ(MdiMenuRestore(client, IDM_HISTORY, "MdiTest"), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 /bilder/scan 3.tif", "~2 b"}));
    // Both give MDI_NOTFOUND for an id that is in no submenu.
    EXPECT_EQ(MdiMenuSave(client, 999, "MdiTest"), MDI_NOTFOUND);
    EXPECT_EQ(MdiMenuRestore(client, 999, "MdiTest"), MDI_NOTFOUND);
}

TEST_F(Mdi, HistoryLongerThanItsBufferIsCutAtWholeNames)
{
    // Ten names of 150 characters: 1510 bytes do not fit 1024.
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i)
        names.push_back(std::string(149, static_cast<char>('a' + i)) + std::to_string(i));
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        MdiMenuAdd(client, IDM_HISTORY, it->c_str(), 10);
    MdiMenuSave(client, IDM_HISTORY, "MdiTest");
    const std::string s = stored();
    // The saved string stays below the 1024-byte buffer.
    EXPECT_LT(s.size(), 1024u);
    std::string want;
    for (int i = 0; i < 6; ++i)
        want += names[static_cast<size_t>(i)] + ";"; // 6 x 151 = 906; a seventh is 1057
    EXPECT_EQ(s, want);

    // A longer list written by someone else: the unfinished name at the
    // buffer's end is dropped, empty names are skipped.
    std::string written = ";" + std::string(600, 'x') + ";;" + std::string(600, 'y') + ";";
    PrfWriteProfileString(HINI_USERPROFILE, "MdiTest", "LastFiles", written.c_str());
    EXPECT_EQ(MdiMenuRestore(client, IDM_HISTORY, "MdiTest"), 0);
    EXPECT_EQ(history(), (std::vector<std::string>{"~1 " + std::string(600, 'x')}));
    // A name with ';' cannot be stored as one name and is left out.
    MdiMenuAdd(client, IDM_HISTORY, "a;b", 9);
    MdiMenuSave(client, IDM_HISTORY, "MdiTest");
    // Only the x name remains; "a;b" is not saved.
    EXPECT_EQ(stored(), std::string(600, 'x') + ";");
}

// ---- a look at the result ----------------------------------------------------------------

TEST_F(Mdi, ScreenshotOfThreeTiledDocuments)
{
    // Added red, green, blue, so blue is newest and first in the chain.
    HWND red = add_doc("Scan 1", CLR_RED), green = add_doc("Scan 2", CLR_GREEN),
         blue = add_doc("Scan 3", CLR_BLUE);
    MdiTileWindows(client);
    MdiActivate(blue);
    MdiListWindows(client, IDM_WINDOWS, "~Weitere Fenster...");
    zev::pm::run_until_idle();
    const std::string path = tmp.file("mdi_tiled.png");
    // Writes the desktop as a PNG into the temporary directory.
    ASSERT_TRUE(zev::pm::screenshot(path));
    EXPECT_TRUE(std::filesystem::exists(path));

    // 3 frames: one on top across the client, two below. The middle of each
    // client shows its colour.
    auto centre_colour = [](HWND frame) {
        RECTL r;
        HWND c = WinWindowFromID(frame, FID_CLIENT);
        WinQueryWindowRect(c, &r);
        POINTL p{r.xRight / 2, r.yTop / 2};
        WinMapWindowPoints(c, HWND_DESKTOP, &p, 1);
        return zev::gpi::desktop_pel(p.x, p.y);
    };
    // Blue, first in the chain, spans the whole 601-wide top row; green lies in the bottom row at
    // y = 0.
    EXPECT_EQ(pos(blue).cx, 601);
    EXPECT_EQ(pos(green).y, 0);
    // The pel at the middle of each client shows the colour its client painted.
    EXPECT_EQ(centre_colour(blue), 0x0000FFu);
    EXPECT_EQ(centre_colour(green), 0x00FF00u);
    EXPECT_EQ(centre_colour(red), 0xFF0000u);
}

} // namespace
