// Window utilities, messages and help of the scanner window.

#include "scanframe.h"

#include <pmhelp.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace zevtest;

namespace {

// Adds a helper for reading window positions to the scan frame fixture.
class ScanWindow : public ScanFrame
{
  protected:
    // Returns a zeroed SWP filled with the window's current position and size.
    SWP pos(HWND h) const
    {
        SWP swp{};
        WinQueryWindowPos(h, &swp);
        return swp;
    }
};

TEST_F(ScanWindow, ViewOfTheScanSizeCentredInALargeHostArea)
{
    // A host area larger than the desktop (the desktop window keeps the size
    // it was made with).
    host = WinCreateWindow(HWND_DESKTOP, "ScanTestHost", nullptr, WS_VISIBLE, 0, 0, 2000, 1800,
                           NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    open(config(), SPIMODE_GRAY256);
    UTIL_ScanViewSet(client, &s);
    const SWP v = pos(view), f = pos(frame), c = pos(client);
    // The view takes exactly the scan's size, 1653 x 1574.
    EXPECT_EQ(v.cx, 1653);
    EXPECT_EQ(v.cy, 1574);
    // The frame is the view plus fixed amounts on each axis. The client keeps a 4-pixel margin
    // around the view on every side, as the last checks show.
    EXPECT_EQ(f.cx, 2 * 4 + 1653 + 8);
    EXPECT_EQ(f.cy, 2 * 4 + 20 + 1574 + 8);
    // Frame 1669 x 1610 in a 2000 x 1800 host: x = 331 / 2 = 165 and y = 190 / 2 = 95.
    EXPECT_EQ(f.x, (2000 - f.cx) / 2);
    EXPECT_EQ(f.y, (1800 - f.cy) / 2);
    EXPECT_EQ(v.x, 4);
    EXPECT_EQ(v.y, 4);
    EXPECT_EQ(c.cx - v.x - v.cx, 4);
    EXPECT_EQ(c.cy - v.y - v.cy, 4);
    EXPECT_TRUE(WinIsWindowVisible(view));
}

TEST_F(ScanWindow, ViewInASmallerHostAreaKeepsItsWidthAndIsCutInHeight)
{
    open(config(), SPIMODE_GRAY256); // desktop 1024 x 768
    UTIL_ScanViewSet(client, &s);
    const SWP v = pos(view), f = pos(frame), c = pos(client);
    // The frame fills the 1024 x 768 desktop from its origin.
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 0);
    EXPECT_EQ(f.cx, 1024);
    EXPECT_EQ(f.cy, 768);
    EXPECT_EQ(v.x, 0);
    // The view keeps its full 1653-pixel width, wider than the client, and only its height is cut
    // to the client's.
    EXPECT_EQ(v.cx, 1653);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.cy, c.cy);
}

TEST_F(ScanWindow, CentreAndFit)
{
    open(config(), SPIMODE_GRAY256);
    // The frame height is 100 plus the amounts the frame adds, so the client ends up 100 high, as
    // the assertion below checks.
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 300, 100 + 2 * 4 + 20, SWP_SIZE | SWP_MOVE);
    WinSetWindowPos(view, HWND_TOP, 0, 0, 100, 300, SWP_SIZE | SWP_MOVE);
    UTIL_CenterViewWin(client, &s);
    const SWP c = pos(client);
    ASSERT_EQ(c.cy, 100);
    // The view is centred on both axes even when larger than the client: (100 - 300) / 2 = -100.
    EXPECT_EQ(pos(view).y, -100);
    EXPECT_EQ(pos(view).x, (c.cx - 100) / 2);

    struct Case
    {
        LONG areaCx, areaCy, aspectCx, aspectCy;
        USHORT border;
        LONG x, y, cx, cy;
    };
    for (const Case k :
         {Case{400, 300, 105, 100, 0, 43, 0, 315, 300}, Case{400, 300, 0, 5, 0, 50, 0, 300, 300},
          Case{400, 300, 200, 50, 10, 10, 103, 380, 95},
          Case{10, 10, 1, 1, 20, 20, 20, 1, 1}}) { // borders wider than the area
        SWP area{}, aspect{};
        area.cx = k.areaCx;
        area.cy = k.areaCy;
        aspect.cx = k.aspectCx;
        aspect.cy = k.aspectCy;
        UTIL_ScanWinPosSet(frame, &area, &aspect, k.border);
        const SWP f = pos(frame);
        EXPECT_EQ(f.x, k.x);
        EXPECT_EQ(f.y, k.y);
        EXPECT_EQ(f.cx, k.cx);
        EXPECT_EQ(f.cy, k.cy);
    }
    // ScannerWindowFit: the desktop with the aspect of 105 x 100 mm.
    WinSetWindowPtr(client, QWL_USER, &s);
    ScannerWindowFit(client);
    EXPECT_EQ(pos(frame).cy, 768);
    // The frame takes the desktop's full height and a width of 768 * 105 / 100 = 806.
    EXPECT_EQ(pos(frame).cx, 768 * 105 / 100);
}

TEST_F(ScanWindow, AlignBitmapBitsWidensRowsInPlace)
{
    // Three rows of two bytes are spread so that each row starts four bytes after the previous
    // one.
    std::array<BYTE, 12> buf{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0};
    UTIL_AlignBitmapBits(buf.data(), 1, 10, 3);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(buf[4], 3); // row 1 from 2 to 4
    EXPECT_EQ(buf[5], 4);
    EXPECT_EQ(buf[8], 5); // row 2 from 4 to 8
    EXPECT_EQ(buf[9], 6);
}

TEST_F(ScanWindow, MenuItemsOfAScanAreDisabledAndEnabled)
{
    open(config(), SPIMODE_GRAY256);
    SystemMenuItemsDisable(client, MIA_DISABLED);
    EXPECT_TRUE(disabled(IDM_SETTINGS)); // inside the conditional cascade
    EXPECT_TRUE(disabled(IDM_SCAN));
    // The system menu call leaves IDM_TAKEOVER alone; only Item_CreateImageDisable changes it.
    EXPECT_FALSE(disabled(IDM_TAKEOVER));
    Item_CreateImageDisable(client, MIA_DISABLED);
    EXPECT_TRUE(disabled(IDM_TAKEOVER));
    // Passing 0 instead of MIA_DISABLED enables the items again.
    SystemMenuItemsDisable(client, 0);
    Item_CreateImageDisable(client, 0);
    EXPECT_FALSE(disabled(IDM_SETTINGS));
    EXPECT_FALSE(disabled(IDM_SCAN));
    EXPECT_FALSE(disabled(IDM_TAKEOVER));
}

// Every text of the string table as a message box shows it.
TEST_F(ScanWindow, MessageBoxTexts)
{
    const std::map<USHORT, std::string> texts = {
        {256, "Scan-Bereich zu groß;\ngegebenenfalls Länge verkleinern!"},
        {512, "Fehler an Schnittstellenkarte."},
        {768, "Fehler an Scanner."},
        {1024, "Interner Fehler: Falscher Befehl."},
        {1280, "Interner Fehler: Gerätetreiber."},
        {1536, "Interner Fehler: Gerätetreiber."},
        {1792, "Interner Fehler: Parameter stimmen nicht überein."},
        {2048, "Fehler beim Scanner."},
        {2304, "Fehler bei Scanner-Adressierung."},
        {2560, "Der ausgewählte Scan-Modus stimmt nicht mit der Schalterstellung des Scanners "
               "überein."},
        {9404, "Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über Scanner "
               "nicht möglich."},
        {9400, "MSG_9400"},
        {4104, "MSG_4104"},
    };
    HWND owner = WinCreateWindow(HWND_DESKTOP, WC_STATIC, nullptr, 0, 0, 0, 10, 10, NULLHANDLE,
                                 HWND_TOP, 1, nullptr, nullptr);
    // With the default policy every box is answered with MBID_OK.
    for (const auto &[id, text] : texts) EXPECT_EQ(ScnMessage(owner, id, 0, hmod), MBID_OK);
    const auto boxes = zev::pm::message_box_transcript();
    // Each call shows exactly one box, in the order of the map's ids.
    ASSERT_EQ(boxes.size(), texts.size());
    size_t i = 0;
    for (const auto &[id, text] : texts) {
        const auto &b = boxes[i++];
        EXPECT_EQ(b.text, text) << id;
        EXPECT_EQ(b.title, "Halvorn Zidiv/2 - Scannen");
        EXPECT_EQ(b.style, static_cast<ULONG>(MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE));
        // The box's window id is the message number, which ties it to a help panel.
        EXPECT_EQ(b.idWindow, id);
        EXPECT_EQ(b.hwndOwner, owner);
        EXPECT_EQ(b.buttons, std::vector<ULONG>{MBID_OK});
    }
    zev::pm::clear_message_box_transcript();
    // A nonzero third argument turns the box into a retry/cancel question.
    ScnMessage(owner, 768, TRUE, hmod);
    EXPECT_EQ(zev::pm::message_box_transcript().at(0).style,
              static_cast<ULONG>(MB_RETRYCANCEL | MB_ICONQUESTION | MB_MOVEABLE));

    // The other strings, through UTIL_LoadString; a missing one is empty.
    const std::map<ULONG, std::string> strings = {
        {0, "64 mm Schwarz/weiß-Scanner"},
        {1, "105 mm Schwarz/weiß-Scanner"},
        {2, "128 mm Schwarz/weiß-Scanner"},
        {3, "216 mm Schwarz/weiß-Scanner"},
        {4, "105 mm Graustufen-Scanner"},
        {5, "216 mm Graustufen-Scanner"},
        {6, "64 mm Farb-Scanner"},
        {7, "105 mm Farb-Scanner"},
        {8, "216 mm Farb-Scanner"},
        {6102, "Scanner wird vorgewärmt..."},
        {6103, "Timeout..."},
        {9037, "Hilfe für Halvorn Zidiv/2 - Scannen"},
        {9400, ""},
    };
    for (const auto &[id, text] : strings) {
        // The buffer starts as "x", so an empty result proves the call wrote a terminator for a
        // missing string.
        char buf[128] = "x";
        UTIL_LoadString(owner, hmod, id, buf);
        EXPECT_EQ(std::string(buf), text) << id;
    }
}

TEST_F(ScanWindow, HelpLibraryAndTheHelpButton)
{
    namespace fs = std::filesystem;
    const fs::path src = fs::path(ZEV_TEST_DATA_DIR) / "../../scnmustk/res/ZevSMstk.HLP";
    // Three copies under different names test how the help file name is derived from a module
    // name.
    fs::copy_file(src, dir.path() / "ZevSMstk.HLP");
    fs::copy_file(src, dir.path() / "zev.mstk.HLP");
    fs::copy_file(src, dir.path() / "noext.HLP");
    HWND owner = WinCreateWindow(HWND_DESKTOP, WC_FRAME, nullptr, 0, 0, 0, 10, 10, NULLHANDLE,
                                 HWND_TOP, 1, nullptr, nullptr);
    // The extension becomes HLP; with two dots everything up to the last one stays.
    EXPECT_FALSE(ScnLoadHelp("missing.DLL", hmod, owner));
    HWND h1 = ScnLoadHelp("zev.mstk.dll", hmod, owner);
    EXPECT_TRUE(h1);
    EXPECT_TRUE(ScnLoadHelp("noext", hmod, owner));
    // A full path to a module in the test directory finds ZevSMstk.HLP beside it.
    HWND help = ScnLoadHelp((dir.path() / "ZevSMstk.DLL").c_str(), hmod, owner);
    ASSERT_TRUE(help);

    // With a help instance the box gets a Help button, which shows the panel
    // of the message's number.
    ASSERT_TRUE(WinAssociateHelpInstance(help, owner));
    // The first press is Help. Once help has been shown, the box is answered with OK, so the loop
    // ends.
    zev::pm::set_message_box_policy(
        [](const zev::pm::MessageBoxRecord &r) { return r.helpShown ? MBID_OK : MBID_HELP; });
    zev::clear_events();
    ScnMessage(owner, 9404, 0, hmod);
    const auto box = zev::pm::message_box_transcript().back();
    EXPECT_EQ(box.style & MB_HELP, static_cast<ULONG>(MB_HELP));
    EXPECT_EQ(box.buttons, (std::vector<ULONG>{MBID_OK, MBID_HELP}));
    EXPECT_TRUE(box.helpShown);
    bool shown = false;
    // The help call must name panel 9404, the message number, with its German title.
    for (const auto &e : zev::events())
        shown |=
            e.kind == "HM_DISPLAY_HELP" && e.detail == "panel=9404 title=Scanner nicht verfügbar";
    EXPECT_TRUE(shown);
    zev::pm::set_message_box_policy(nullptr);
}

// The help library has a German panel for every panel the tables name.
TEST_F(ScanWindow, HelpLibraryHasAPanelForEveryId)
{
    std::ifstream in(std::string(ZEV_TEST_DATA_DIR) + "/../../scnmustk/res/ZevSMstk.HLP");
    ASSERT_TRUE(in);
    std::map<USHORT, std::string> panels;
    USHORT current = 0;
    // Text before the first ":panel" line is dropped, because current is still 0 there; lines
    // starting with '#' are skipped.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(":panel ", 0) == 0) {
            std::istringstream ls(line.substr(7));
            ls >> current;
            // Creates the panel even with no text, so an empty panel fails the size check below
            // instead of the lookup.
            panels[current];
        } else if (!line.empty() && line[0] != '#' && current) {
            panels[current] += line;
        }
    }
    std::set<USHORT> wanted;
    const auto *table = zev::res::find_help_table(hmod, ID_SCANNER);
    ASSERT_TRUE(table);
    for (const auto &e : table->entries) {
        // The table ends at the first entry with a zero window id.
        if (!e.idWindow) break;
        wanted.insert(e.idExtPanel);
        if (const auto *sub = zev::res::find_help_subtable(hmod, e.idSubtable))
            for (const auto &x : sub->entries)
                if (x.idItem) wanted.insert(x.idPanel);
    }
    // At least 30 ids, so a broken table lookup cannot pass with an empty set.
    EXPECT_GE(wanted.size(), 30u);
    for (USHORT id : wanted) {
        ASSERT_TRUE(panels.count(id)) << id;
        // Every panel needs more than 30 characters of text, not only a heading.
        EXPECT_GT(panels[id].size(), 30u) << id;
    }
}

} // namespace
