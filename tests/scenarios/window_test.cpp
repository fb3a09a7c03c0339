// The scanner window through the host: module entry and instance creation,
// the system menu, warm-up, scan, hand-over, refused commands, background,
// close.

#include "scenario.h"

#include <platform/ink.h>
#include <pmdos.h>
#include <pmhelp.h>
#include <pmkit.h>
#include <pmres.h>

#include <array>
#include <cstring>
#include <vector>

using namespace scenario;

namespace {

// Empty subclass of the fixture; all setup, teardown and helpers come from Scenario, and it only
// gives these tests the suite name Window.
class Window : public Scenario
{
};

// Counts the "WinAlarm" entries in the event log, which SetUp cleared, so the result is the number
// of beeps since the test began. Each comparison adds 0 or 1.
int alarms()
{
    int n = 0;
    for (const auto &e : zev::events()) n += e.kind == "WinAlarm";
    return n;
}

// The window is not opened (open = false), so ZevInit can be called directly on a structure filled
// with 0xAB bytes. Any field it leaves alone keeps that pattern and still equals the copy in
// before.
TEST_F(Window, ZevInitFillsOnlyItsFieldsAndRegistersTheClasses)
{
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    ZEVINFO zi;
    std::memset(&zi, 0xAB, sizeof zi);
    const ZEVINFO before = zi;
    EXPECT_EQ(ZevInit(&zi, host->module(), host->main_client()), 0u);
    EXPECT_EQ(zi.cb, before.cb);
    EXPECT_EQ(zi.usVersion, 120);
    EXPECT_EQ(zi.usClass, 2);
    EXPECT_EQ(zi.usType, 2003);
    // Only the listed fields may be written. The extension, the 11 bytes after the 21-byte name
    // (20 characters plus terminator) and the 24 bytes from pfnLoad must keep the fill pattern.
    EXPECT_EQ(std::memcmp(zi.szExtension, before.szExtension, 8), 0);
    EXPECT_EQ(std::memcmp(zi.szName, "Mustek Handy Scanner", 21), 0);
    EXPECT_EQ(std::memcmp(zi.szName + 21, before.szName + 21, 11), 0);
    EXPECT_EQ(std::memcmp(&zi.pfnLoad, &before.pfnLoad, 24), 0);
    EXPECT_EQ(zi.pfnClose, before.pfnClose);
    // zev::proc::procedure turns the stored procedure values back into typed function pointers, so
    // they can be compared with the module's exported functions.
    EXPECT_EQ(zev::proc::procedure<ULONG(HIMAGE, HWND, HWND, PSZ)>(zi.pfnOpen), &ScnCreateInstance);
    EXPECT_EQ(zev::proc::procedure<ULONG(HMODULE)>(zi.pfnTerminate), &ScannerClose);

    // ZevInit also registers the frame and client window classes. Their styles and their
    // window-data sizes (4 bytes for the frame, 8 for the client) are checked.
    CLASSINFO ci{};
    ASSERT_TRUE(WinQueryClassInfo(1, "WC_MUSTEKFRAME", &ci));
    EXPECT_EQ(ci.flClassStyle, CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_SIZEREDRAW);
    EXPECT_EQ(ci.cbWindowData, 4u);
    ASSERT_TRUE(WinQueryClassInfo(1, "WC_MUSTEKCLIENT", &ci));
    EXPECT_EQ(ci.flClassStyle, CS_CLIPSIBLINGS | CS_SIZEREDRAW);
    EXPECT_EQ(ci.cbWindowData, 8u);
}

// The profile is new and empty, so these are the values the instance takes when it has no saved
// entry.
TEST_F(Window, NewInstanceHasTheDefaultsAndTheReplacedSystemMenu)
{
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(Scanner.cxSel, 105);
    EXPECT_EQ(Scanner.cySel, 100);
    EXPECT_EQ(Scanner.usTimeout, 30);
    EXPECT_EQ(Scanner.fWarmUp, 1u);
    EXPECT_EQ(Scanner.usWarmUpFirst, 120);
    EXPECT_EQ(Scanner.usWarmUpNext, 55);
    EXPECT_EQ(Scanner.fDisplay, 1u);
    EXPECT_EQ(Scanner.fImageScroll, 1u);
    char title[64] = "";
    WinQueryWindowText(frame(), sizeof title, title);
    EXPECT_STREQ(title, "Mustek Handy Scanner");

    // Hand-over starts disabled because no image exists yet, while scanning is available at once.
    EXPECT_TRUE(disabled(IDM_TAKEOVER));
    EXPECT_FALSE(disabled(IDM_SCAN));
    const HWND sub = system_submenu(frame());
    // Each of the three items carries a submenu, and only the two other than IDM_WINDOW have the
    // conditional-cascade style.
    for (USHORT id : {USHORT{IDM_OPEN}, USHORT{IDM_HELP}, USHORT{IDM_WINDOW}}) {
        MENUITEM mi{};
        ASSERT_TRUE(WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi)));
        ASSERT_TRUE(mi.hwndSubMenu);
        EXPECT_EQ(mi.afStyle & 0x0100, 0);
        const bool cascade =
            (WinQueryWindowULong(mi.hwndSubMenu, QWL_STYLE) & MS_CONDITIONALCASCADE) != 0;
        EXPECT_EQ(cascade, id != IDM_WINDOW) << id;
    }
    // The replaced system submenu holds 10 items, separators included. This matches the row list
    // in SystemMenuItemsAndAcceleratorTable.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_QUERYITEMCOUNT, 0, 0)), 10);
}

TEST_F(Window, DriverThatCannotBeOpenedGivesTheMessageAndNoWindow)
{
    auto c = config();
    // The fault makes the simulated scanner's open operation fail with ERROR_OPEN_FAILED. The
    // second open_scanner call below succeeds, so the fault does not persist.
    c.faults.push_back({spimstk::kOpOpen, 1, 0, ERROR_OPEN_FAILED, 0});
    ASSERT_NO_FATAL_FAILURE(start(c, false));
    host->open_scanner();
    EXPECT_FALSE(host->scanner_frame());
    const auto boxes = message_box_transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Halvorn Zidiv/2 - Scannen");
    EXPECT_EQ(boxes[0].text, "Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über "
                             "Scanner nicht möglich.");
    // Exactly one box appears, with window id 9404; HelpForHelpReachesTheHostsHelpInstance writes
    // a help panel with that same id.
    EXPECT_EQ(boxes[0].idWindow, 9404u);
    // A second attempt opens the driver again.
    host->open_scanner();
    EXPECT_TRUE(host->scanner_frame());
    EXPECT_EQ(message_box_transcript().size(), 1u);
}

// A second request must not create another window. The frame handle and the total window count
// stay the same, and the old frame is active again even though the main frame was activated first.
TEST_F(Window, SecondRequestBringsTheOpenWindowForward)
{
    ASSERT_NO_FATAL_FAILURE(start());
    const HWND first = frame();
    const size_t windows = window_count();
    WinSetActiveWindow(HWND_DESKTOP, host->main_frame());
    host->open_scanner();
    EXPECT_EQ(frame(), first);
    EXPECT_EQ(window_count(), windows);
    EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), first);
}

TEST_F(Window, ThreeSecondWarmUpCountsAndStartsTheScanAtTheFourthTick)
{
    // The sixth and seventh values in these entries are the first and later warm-up times in
    // seconds: here 3 and 2. The default entry's times, 120 and 55, match usWarmUpFirst and
    // usWarmUpNext in the defaults test.
    host->profile().set("Mustek Handy Scanner", "0,30,40,20,1,3,2,1,1");
    ASSERT_NO_FATAL_FAILURE(start());
    // Esc while idle is ignored and sounds no alarm.
    esc(); // idle: nothing
    EXPECT_EQ(alarms(), 0);
    // Ctrl+S starts the warm-up. While it runs, settings, scan and hand-over are all disabled in
    // the system menu.
    ctrl('s');
    EXPECT_TRUE(Scanner.fWarmUpActive);
    EXPECT_EQ(strip_text(), "Scanner wird vorgewärmt...");
    EXPECT_TRUE(disabled(IDM_SETTINGS));
    EXPECT_TRUE(disabled(IDM_SCAN));
    EXPECT_TRUE(disabled(IDM_TAKEOVER));
    std::vector<USHORT> seen;
    // Each virtual second moves the strip one third of the way through the 3 s warm-up: 1/3 gives
    // 33, 2/3 gives 66 and 3/3 gives 100, as truncated integer percents.
    for (int i = 0; i < 3; ++i) {
        host->advance(1000);
        seen.push_back(strip_percent());
    }
    EXPECT_EQ(seen, (std::vector<USHORT>{33, 66, 100}));
    EXPECT_TRUE(Scanner.fWarmUpActive);
    EXPECT_FALSE(Scanner.fScanProcessActive);
    // The tick after the strip reaches 100 ends the warm-up and starts the scan. That start sounds
    // one alarm and shows the timeout text.
    host->advance(1000);
    EXPECT_FALSE(Scanner.fWarmUpActive);
    EXPECT_TRUE(Scanner.fScanProcessActive);
    EXPECT_EQ(strip_text(), "Timeout...");
    EXPECT_EQ(alarms(), 1);
    run_to_idle();
    // Hand-over is enabled only after the scan has ended on its own and left an image.
    EXPECT_FALSE(disabled(IDM_TAKEOVER));
}

TEST_F(Window, FirstWarmUpThenLaterWarmUps)
{
    host->profile().set("Mustek Handy Scanner", "0,30,20,10,1,3,1,1,1");
    ASSERT_NO_FATAL_FAILURE(start());
    // Counts one-second steps until the warm-up flag drops, capped at 100. It then lets the scan
    // finish, so the next call starts from idle.
    auto warm_ticks = [&] {
        ctrl('s');
        int ticks = 0;
        while (Scanner.fWarmUpActive && ticks < 100) {
            host->advance(1000);
            ++ticks;
        }
        run_to_idle();
        return ticks;
    };
    // With 3 s for the first warm-up and 1 s for later ones, the count is seconds plus one,
    // because the scan starts on the tick after the strip reaches 100. That gives 4, then 2 and 2.
    EXPECT_EQ(warm_ticks(), 4);
    EXPECT_EQ(warm_ticks(), 2);
    EXPECT_EQ(warm_ticks(), 2);
    // A new window starts with the first warm-up again.
    host->close_scanner();
    host->open_scanner();
    EXPECT_EQ(warm_ticks(), 4);
}

TEST_F(Window, ZeroSecondWarmUpEndsAtTheFirstTick)
{
    // With both warm-up times 0, the first tick already ends the warm-up and starts the scan.
    host->profile().set("Mustek Handy Scanner", "0,30,20,10,1,0,0,1,1");
    ASSERT_NO_FATAL_FAILURE(start());
    ctrl('s');
    EXPECT_TRUE(Scanner.fWarmUpActive);
    host->advance(1000);
    EXPECT_FALSE(Scanner.fWarmUpActive);
    EXPECT_TRUE(Scanner.fScanProcessActive);
    run_to_idle();
}

TEST_F(Window, EscDuringWarmUpStartsTheScanAndEscDuringTheScanStopsIt)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ctrl('s');
    // Two seconds into the default 120 s first warm-up the flag is still set. Esc then cuts it
    // short and starts the scan at once, with its alarm.
    host->advance(2000);
    EXPECT_TRUE(Scanner.fWarmUpActive);
    esc();
    EXPECT_FALSE(Scanner.fWarmUpActive);
    EXPECT_TRUE(Scanner.fScanProcessActive);
    EXPECT_EQ(strip_text(), "Timeout...");
    EXPECT_EQ(alarms(), 1);
    host->advance(500);
    // Esc during the scan stops it and sounds a second alarm. It also removes the progress strip,
    // so strip() returns NULLHANDLE, and scan and hand-over become enabled again.
    esc();
    EXPECT_FALSE(Scanner.fScanProcessActive);
    EXPECT_EQ(alarms(), 2);
    EXPECT_FALSE(strip());
    EXPECT_FALSE(disabled(IDM_SCAN));
    EXPECT_FALSE(disabled(IDM_TAKEOVER));
}

TEST_F(Window, RefusedCommandsWhileBusyButInfoStillOpens)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ctrl('s');
    ASSERT_TRUE(Scanner.fWarmUpActive);
    // The same checks run during warm-up and during the scan. Settings (Ctrl+E) opens no dialog, a
    // repeated Ctrl+S leaves the warm-up counter unchanged, info opens both by key and by menu,
    // and Ctrl+N adds no image.
    auto check = [&] {
        EXPECT_FALSE(in_dialog([&] { ctrl('e'); }, [](HWND) {}));
        const USHORT value = Scanner.usWarmUpValue;
        ctrl('s');
        EXPECT_EQ(Scanner.usWarmUpValue, value);
        EXPECT_TRUE(in_dialog([&] { ctrl('i'); }, [](HWND) {}));
        EXPECT_TRUE(in_dialog([&] { input::choose_menu_item(sysmenu(), IDM_INFO); }, [](HWND) {}));
        const size_t images = host->images().size();
        ctrl('n');
        EXPECT_EQ(host->images().size(), images);
    };
    check();
    esc(); // now scanning
    ASSERT_TRUE(Scanner.fScanProcessActive);
    check();
    // The refusals are silent: no message box appears in either busy state.
    EXPECT_TRUE(message_box_transcript().empty());
    run_to_idle();
}

TEST_F(Window, HandOverFlipsTheImageAndDisablesItself)
{
    host->profile().set("Mustek Handy Scanner", "6,30,30,20,0,120,55,1,1");
    ASSERT_NO_FATAL_FAILURE(start());
    // Hand-over before any scan does nothing, and the host still has no images.
    ctrl('n');
    EXPECT_TRUE(host->images().empty()); // no image yet
    ctrl('s');
    run_to_idle();
    ASSERT_TRUE(Scanner.hImage);
    // Copies one scan line of bytesperline bytes, so rows can still be compared after the image
    // handle has passed to the host.
    auto row = [](HIMAGE h, LONG y) {
        IMAGEINFO info{};
        PyxGetImageInfo(h, &info);
        const BYTE *p = PyxGetImageDataAddr(h, y);
        return std::vector<BYTE>(p, p + info.bytesperline);
    };
    IMAGEINFO info{};
    ASSERT_EQ(PyxGetImageInfo(Scanner.hImage, &info), 0);
    const auto top = row(Scanner.hImage, 0), bottom = row(Scanner.hImage, info.cy - 1);
    // The top and bottom rows must differ, otherwise the flip check below would prove nothing.
    ASSERT_NE(top, bottom);
    // Hand-over moves the image to the host and clears Scanner.hImage. The host image's first row
    // equals the old last row and its last row equals the old first, so the image is flipped
    // vertically.
    ctrl('n');
    ASSERT_EQ(host->images().size(), 1u);
    EXPECT_EQ(Scanner.hImage, nullptr);
    EXPECT_TRUE(disabled(IDM_TAKEOVER));
    EXPECT_EQ(row(host->images()[0], 0), bottom);
    EXPECT_EQ(row(host->images()[0], info.cy - 1), top);
    // A second hand-over with no image left adds nothing.
    ctrl('n');
    EXPECT_EQ(host->images().size(), 1u);
}

TEST_F(Window, BackgroundSettingFromTheProfile)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // With no ImageBackground entry, the base colour is -2, the pattern colour -1 and the pattern
    // 8.
    EXPECT_EQ(Scanner.lColorBase, -2);
    EXPECT_EQ(Scanner.lColorPat, -1);
    EXPECT_EQ(Scanner.lPattern, 8);
    host->profile().set("ImageBackground", "5");
    // HOSTM_PROFILECHANGED carries the changed key's name. A one-value entry sets only the base
    // colour, and the other two keep their values.
    WinSendMsg(client(), HOSTM_PROFILECHANGED, MPFROMP(const_cast<char *>("ImageBackground")), 0);
    EXPECT_EQ(Scanner.lColorBase, 5);
    EXPECT_EQ(Scanner.lColorPat, -1);
    EXPECT_EQ(Scanner.lPattern, 8);
    host->profile().set("ImageBackground", "3,4,2");
    // A notice for a different key is ignored, so the new three-value entry has not been read yet.
    WinSendMsg(client(), HOSTM_PROFILECHANGED, MPFROMP(const_cast<char *>("Other")), 0);
    EXPECT_EQ(Scanner.lColorBase, 5);
    // Once the matching notice arrives, the second and third values of "3,4,2" become the pattern
    // colour 4 and the pattern 2.
    WinSendMsg(client(), HOSTM_PROFILECHANGED, MPFROMP(const_cast<char *>("ImageBackground")), 0);
    EXPECT_EQ(Scanner.lColorPat, 4);
    EXPECT_EQ(Scanner.lPattern, 2);
}

TEST_F(Window, CloseWritesTheSettingsAndWaitsForTheScan)
{
    host->profile().set("Mustek Handy Scanner", "3,45,64,150,0,90,30,0,1");
    ASSERT_NO_FATAL_FAILURE(start());
    ctrl('s');
    // The fifth value is 0 here and no warm-up runs, so the scan is already active after 300 ms
    // when the window closes.
    host->advance(300);
    ASSERT_TRUE(Scanner.fScanProcessActive);
    const HWND f = frame();
    // Closing waits for the scan to end. Afterwards the frame is destroyed, no threads are left
    // running, and the image and bitmap are released.
    host->close_scanner();
    EXPECT_FALSE(WinIsWindow(1, f));
    EXPECT_EQ(zev::dos::running_threads(), 0);
    EXPECT_EQ(Scanner.hImage, nullptr);
    EXPECT_EQ(Scanner.hbm, 0u);
    char expect[64];
    // The first value written back is the current mode index Scanner.usMode. The other eight are
    // the values read at start, unchanged.
    std::snprintf(expect, sizeof expect, "%u,45,64,150,0,90,30,0,1", Scanner.usMode);
    EXPECT_EQ(host->profile().get("Mustek Handy Scanner"), expect);
    EXPECT_TRUE(host->take_profile_errors().empty());
    // Loading the file into a separate ProfileStore proves the entry reached the file, not only
    // the host's copy in memory.
    zevhost::ProfileStore reread;
    std::string error;
    ASSERT_TRUE(reread.load(host->profile().path(), &error)) << error;
    EXPECT_EQ(reread.get("Mustek Handy Scanner"), expect);
}

TEST_F(Window, HelpForHelpReachesTheHostsHelpInstance)
{
    const std::string lib = (dir.path() / "ZevSMstk.HLP").string();
    {
        // Writes a small help library into the test folder, with panels for ids 2003 and 9404, so
        // create_help has a file to load.
        std::FILE *f = std::fopen(lib.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(":panel 2003 Scanner\nText\n:panel 9404 Fehler\nText\n", f);
        std::fclose(f);
    }
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    // The help instance is created before the window opens. The new instance then takes the help
    // instance of the host's main frame.
    ASSERT_TRUE(host->create_help(lib));
    host->open_scanner();
    ASSERT_TRUE(frame());
    EXPECT_EQ(Scanner.hwndHelp, WinQueryHelpInstance(host->main_frame()));
    // A message box of the module now gets its Help button.
    ScnMessage(client(), 9404, FALSE, host->module());
    const auto boxes = message_box_transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_TRUE(boxes.back().style & MB_HELP);
}

} // namespace

namespace {

// The client draws a one-pixel border just outside the view: light on the
// left and top, dark on the right and bottom; the background around it is
// the pattern over the base colour.
TEST_F(Window, BorderAroundTheView)
{
    host->profile().set("Mustek Handy Scanner", "6,30,20,10,0,120,55,1,1");
    ASSERT_NO_FATAL_FAILURE(start());
    run_until_idle();
    SWP swp{};
    WinQueryWindowPos(Scanner.hwndView, &swp);
    ASSERT_GT(swp.cx, 10);
    POINTL org{0, 0};
    WinMapWindowPoints(Scanner.hwndView, HWND_DESKTOP, &org, 1);
    const auto light =
        static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONLIGHT, 0)) & 0xFFFFFF;
    const auto dark =
        static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0)) & 0xFFFFFF;
    ASSERT_NE(light, dark);
    auto pel = [](LONG x, LONG y) { return zev::gpi::desktop_pel(x, y) & 0xFFFFFF; };
    // x0 and y0 lie one pixel left of and below the view's origin; x1 and y1 lie one pixel past
    // its right and top edges, in desktop coordinates with y upward. Each side is sampled at its
    // midpoint.
    const LONG x0 = org.x - 1, y0 = org.y - 1, x1 = org.x + swp.cx, y1 = org.y + swp.cy;
    EXPECT_EQ(pel(x0, org.y + swp.cy / 2), light); // left
    EXPECT_EQ(pel(org.x + swp.cx / 2, y1), light); // top
    EXPECT_EQ(pel(x1, org.y + swp.cy / 2), dark);  // right
    EXPECT_EQ(pel(org.x + swp.cx / 2, y0), dark);  // bottom
    // The view lies 4 pixels in from the client's edges.
    SWP client{};
    WinQueryWindowPos(this->client(), &client);
    // The view is centred horizontally with 4 pixels on each side: client.cx - swp.cx = 8, and 8 /
    // 2 = 4.
    EXPECT_EQ(swp.x, (client.cx - swp.cx) / 2);
    EXPECT_EQ(client.cx - swp.cx, 8);
}

} // namespace

namespace {

// The system submenu after creation holds menu 2003 item by item: ids,
// texts, styles (the conditional-cascade bit cleared) and attributes, with
// "Über~nehmen" disabled.
TEST_F(Window, SystemMenuItemsAndAcceleratorTable)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // One expected menu row: item id, text, style and attribute, in top-down order.
    struct Row
    {
        USHORT id;
        const char *text;
        USHORT style;
        USHORT attribute;
    };
    // First requires the exact item count, then walks the positions in order comparing ids. For
    // non-separator ids it also compares style, attribute and text, with a null text expected as
    // an empty string.
    auto check = [](HWND menu, std::initializer_list<Row> rows) {
        ASSERT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, 0, 0)),
                  static_cast<SHORT>(rows.size()));
        SHORT pos = 0;
        for (const Row &r : rows) {
            const auto id = static_cast<USHORT>(
                SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(pos), 0)));
            EXPECT_EQ(id, r.id) << pos;
            MENUITEM mi{};
            WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
            if (id != 0xFFFF) {
                // Separators share one id; their style is checked by position.
                EXPECT_EQ(mi.afStyle, r.style) << id;
                EXPECT_EQ(mi.afAttribute, r.attribute) << id;
                char text[64] = "";
                WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
                EXPECT_STREQ(text, r.text ? r.text : "") << id;
            }
            ++pos;
        }
    };
    const HWND sub = zev::pm::system_submenu(frame());
    ASSERT_TRUE(sub);
    check(sub, {{103, "~Öffnen", MIS_SUBMENU, 0},
                {900, "~Hilfe", MIS_SUBMENU, 0},
                {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED},
                {192, "~Scannen\tStrg+S", MIS_TEXT, 0},
                {190, "Über~nehmen\tStrg+N", MIS_TEXT, MIA_DISABLED},
                {340, "~Größe anpassen\tStrg+A", MIS_TEXT, 0},
                {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED},
                {102, "~Fenster", MIS_TEXT | MIS_SUBMENU, 0},
                {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED},
                {32772, "Sch~ließen", MIS_SYSCOMMAND, 0}});
    // Returns the submenu window of an item in the system submenu, for the three cascades checked
    // next.
    auto submenu = [&](USHORT id) {
        MENUITEM mi{};
        WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
        return mi.hwndSubMenu;
    };
    check(submenu(103),
          {{104, "~Einstellungen...\tStrg+E", 0x2000, 0}, {160, "~Info...\tStrg+I", MIS_TEXT, 0}});
    check(submenu(900), {{32787, "Hilfe~index...", MIS_SYSCOMMAND, MIA_CHECKED},
                         {32788, "~Erweiterte Hilfe...", MIS_SYSCOMMAND, 0},
                         {910, "Hilfe für Hilfefunktion...", 0, 0},
                         {32786, "Hilfe für ~Tasten..", MIS_SYSCOMMAND, 0}});
    check(submenu(102), {{32776, "~Wiederherstellen\tStrg+F5", MIS_SYSCOMMAND, 0},
                         {32769, "~Bewegen\tStrg+F7", MIS_SYSCOMMAND, 0},
                         {32768, "~Größe ändern\tStrg+F8", MIS_SYSCOMMAND, 0},
                         {32770, "~Sinnbild\tStrg+F9", MIS_SYSCOMMAND, 0},
                         {32771, "~Vollbild\tStrg+F10", MIS_SYSCOMMAND, 0},
                         {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED},
                         {32772, "~Schließen\tStrg+F4", MIS_SYSCOMMAND, 0},
                         {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED},
                         {32773, "~Nächstes Fenster\tStrg+F6", MIS_SYSCOMMAND, 0}});

    // Takes the accelerator table with id 2003 from the module's resources; if several tables
    // share that id, the last one wins.
    const zev::res::ResourceTable *res = zev::res::module_resources(host->module());
    ASSERT_TRUE(res);
    const zev::res::AccelResource *table = nullptr;
    for (const auto &a : res->accelTables)
        if (a.id == 2003) table = &a;
    ASSERT_TRUE(table);
    EXPECT_EQ(table->codepage, 437);
    constexpr USHORT cs = AF_VIRTUALKEY | AF_CONTROL | AF_SYSCOMMAND, alt = AF_VIRTUALKEY | AF_ALT,
                     ch = AF_CHAR | AF_CONTROL;
    // Expected entries in stored order. Ctrl and Alt with function keys map to system commands,
    // Ctrl with letters of either case maps to the menu commands, and plain Esc maps to command 2.
    const std::vector<std::array<USHORT, 3>> expect = {
        {cs, VK_F6, 32773},   {cs, VK_F4, 32772},  {cs, VK_F5, 32776},  {cs, VK_F7, 32769},
        {cs, VK_F8, 32768},   {cs, VK_F9, 32770},  {cs, VK_F10, 32771}, {alt, VK_F4, 32772},
        {alt, VK_F5, 32776},  {alt, VK_F7, 32769}, {alt, VK_F8, 32768}, {alt, VK_F9, 32770},
        {alt, VK_F10, 32771}, {ch, 'A', 340},      {ch, 'a', 340},      {ch, 'i', 160},
        {ch, 'I', 160},       {ch, 'e', 104},      {ch, 'E', 104},      {ch, 'S', 192},
        {ch, 's', 192},       {ch, 'N', 190},      {ch, 'n', 190},      {AF_VIRTUALKEY, VK_ESC, 2}};
    std::vector<std::array<USHORT, 3>> got;
    for (const ACCEL &a : table->entries) got.push_back({a.fs, a.key, a.cmd});
    EXPECT_EQ(got, expect);
}

} // namespace

namespace {

// Setting the device parameters fails: the error is shown, no warm-up runs
// and the start that follows does nothing.
TEST_F(Window, FailedDeviceParametersShowTheErrorAndSkipTheWarmUp)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(Scanner.fWarmUp, 1u);
    // A resolution the device does not keep: its answer no longer matches.
    Scanner.Mode[Scanner.usMode].dp.usHRes =
        static_cast<USHORT>(Scanner.Mode[Scanner.usMode].dp.usHRes + 1);
    // Ctrl+S now fails while setting the device parameters. ulError is set, and the one message
    // box uses that error as its window id.
    ctrl('s');
    EXPECT_NE(Scanner.ulError, 0u);
    const auto boxes = message_box_transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].idWindow, Scanner.ulError);
    EXPECT_FALSE(Scanner.fWarmUpActive);
    EXPECT_FALSE(Scanner.fScanProcessActive);
    // The failure comes before any warm-up: the first-warm-up flag stays 0 and no image is
    // created.
    EXPECT_EQ(Scanner.fFirstWarmUpDone, 0u);
    EXPECT_EQ(Scanner.hImage, nullptr);
    // Two seconds later no scan has started and no further box has appeared.
    host->advance(2000);
    EXPECT_FALSE(Scanner.fScanProcessActive);
    EXPECT_EQ(message_box_transcript().size(), 1u);
}

} // namespace

namespace {

// Opening the window places the view where the sizing puts it: centred when
// it is narrower than the client, at the left edge (x = 0) when a 216 mm
// scan is wider; nothing after the creation moves it again.
TEST_F(Window, ViewStartsWhereTheSizingPlacesIt)
{
    for (const USHORT cls : {USHORT{7}, USHORT{8}}) {
        SCOPED_TRACE(cls);
        // TearDown and SetUp are called by hand so each scanner class gets a fresh host, profile
        // and desktop within this one test. gtest still calls them once more around the whole
        // test.
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(start(config(cls, 4)));
        run_until_idle();
        SWP v{}, c{};
        WinQueryWindowPos(Scanner.hwndView, &v);
        WinQueryWindowPos(client(), &c);
        // For each axis, a view smaller than the client sits at half the difference (for example a
        // client 500 wide and a view 300 wide gives x = 100), otherwise at 0.
        EXPECT_EQ(v.x, v.cx < c.cx ? (c.cx - v.cx) / 2 : 0);
        EXPECT_EQ(v.y, v.cy < c.cy ? (c.cy - v.cy) / 2 : 0);
    }
}

} // namespace

namespace {

// The rows of an open popup menu, top down (items 18 pixels high,
// separators 6), as rectangles in the popup's coordinates; separators are
// left out.
std::vector<RECTL> popup_rows(HWND popup)
{
    SWP swp{};
    WinQueryWindowPos(popup, &swp);
    std::vector<RECTL> rows;
    // Rows begin 2 pixels below the popup's top. In a popup 100 high with no separators, y starts
    // at 98: row 0 spans y 80 to 98 and row 1 spans 62 to 80.
    LONG y = swp.cy - 2;
    const auto n = SHORT1FROMMR(WinSendMsg(popup, MM_QUERYITEMCOUNT, 0, 0));
    for (SHORT i = 0; i < n; ++i) {
        const auto id = SHORT1FROMMR(WinSendMsg(popup, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), 0));
        MENUITEM mi{};
        WinSendMsg(popup, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), &mi);
        const LONG h = (mi.afStyle & MIS_SEPARATOR) ? 6 : 18;
        // Separators move y down but add no rectangle, so indexes into the result count only
        // items.
        if (!(mi.afStyle & MIS_SEPARATOR)) rows.push_back(RECTL{2, y - h, swp.cx - 2, y});
        y -= h;
    }
    return rows;
}

// Where a row's second text (the key text after the tab) starts: the first
// ink after a gap of at least 12 empty columns behind the item's text.
LONG key_column(HWND popup, const RECTL &row, ULONG bg)
{
    LONG gap = 0;
    bool text = false;
    // Scans the columns from 4 pixels in to 20 short of the right edge, which leaves out the
    // cascade-button area. Each column is tested between 2 pixels inside the row's bottom and top.
    for (LONG x = row.xLeft + 4; x < row.xRight - 20; ++x) {
        const bool ink =
            inktest::ink(popup, bg, RECTL{x, row.yBottom + 2, x + 1, row.yTop - 2}).any();
        // Ink counts as the key text only after some item text was seen and then at least 12 blank
        // columns followed. The result is -1 when no column qualifies.
        if (ink && text && gap >= 12) return x;
        if (ink)
            text = true, gap = 0;
        else
            ++gap;
    }
    return -1;
}

// The scanner's system menu as a user sees it (Alt+Space): the conditional
// cascades "Öffnen" and "Hilfe" carry the cascade button; the key texts of
// the "Fenster" submenu start in one column; "Wiederherstellen" is grey in
// the normal state.
TEST_F(Window, SystemMenuAsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(start());
    activate();
    input::key(VK_SPACE, input::Alt);
    // The character selects the window item by its mnemonic, opening its submenu below the system
    // submenu.
    input::character('f');
    MENUITEM mi{};
    WinSendMsg(sysmenu(), MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi);
    const HWND sub = mi.hwndSubMenu;
    WinSendMsg(sub, MM_QUERYITEM, MPFROM2SHORT(IDM_WINDOW, FALSE), &mi);
    const HWND windowMenu = mi.hwndSubMenu;
    ASSERT_TRUE(WinIsWindowVisible(sub) && WinIsWindowVisible(windowMenu));
    // Restore is grey because the frame is in its normal state.
    EXPECT_TRUE(disabled(SC_RESTORE));

    const auto light =
        static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONLIGHT, 0)) & 0xFFFFFF;
    const std::vector<RECTL> rows = popup_rows(sub);
    ASSERT_GE(rows.size(), 2u);
    for (size_t i : {0u, 1u}) { // "Öffnen", "Hilfe"
        const RECTL &r = rows[i];
        // More than 10 pixels in the light colour within the 20 rightmost columns of a row count
        // as a drawn cascade button.
        EXPECT_GT(inktest::count(sub, light, RECTL{r.xRight - 20, r.yBottom, r.xRight, r.yTop}), 10)
            << "no cascade button in row " << i;
    }

    const std::vector<RECTL> wrows = popup_rows(windowMenu);
    // The background colour is sampled at (3,3), inside the popup's margin and above its first
    // row.
    const ULONG bg = inktest::pel(windowMenu, 3, 3);
    std::vector<LONG> starts;
    for (size_t i = 2; i < wrows.size(); ++i) // rows 0 and 1: grey, highlighted
        starts.push_back(key_column(windowMenu, wrows[i], bg));
    ASSERT_FALSE(starts.empty());
    for (LONG x : starts) {
        EXPECT_GT(x, 0);
        // All key texts must start in the same column, within one pixel.
        EXPECT_NEAR(x, starts[0], 1);
    }
    // Closes the menus opened above, so the test ends with none showing.
    input::key(VK_ESC);
    input::key(VK_ESC);
    input::key(VK_ESC);
}

} // namespace
