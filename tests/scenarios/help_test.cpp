// The help window as a user reads it: a panel's text broken at the window's
// width, a scroll bar where it is longer than the window, the index with
// each title once, and the keys help listing the scanner window's keys.

#include "scenario.h"

#include <platform/ink.h>
#include <pmhelp.h>

#include <cstdio>
#include <string>

using namespace scenario;

namespace {

class Help : public Scenario
{
  protected:
    void SetUp() override
    {
        Scenario::SetUp();
        const std::string lib = (dir.path() / "ZevSMstk.HLP").string();
        std::FILE *f = std::fopen(lib.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs(":panel 2003 Scanner\n"
                   "Das Scanner-Fenster zeigt die Vorlage, während Sie den Scanner über das "
                   "Papier führen. Über das Systemmenü des Fensters stellen Sie den Scanner "
                   "ein, starten einen Scan und übernehmen das fertige Bild in die "
                   "Anwendung.\n"
                   "- Strg+S scannt.\n"
                   ":panel 1280 Interner Fehler im Gerätetreiber\nA\n"
                   ":panel 1536 Interner Fehler im Gerätetreiber\nB\n"
                   ":panel 999 Anzeige\nC\n:panel 6100 Überblick\nD\n",
                   f);
        std::fclose(f);
        ASSERT_NO_FATAL_FAILURE(start(config(), false));
        ASSERT_TRUE(host->create_help(lib));
        host->open_scanner();
        ASSERT_TRUE(frame());
    }

    // The help window's text area (null while no help window is open).
    HWND help_text()
    {
        HENUM he = WinBeginEnumWindows(HWND_DESKTOP);
        HWND found = NULLHANDLE;
        for (HWND h; (h = WinGetNextWindow(he));) {
            char t[128] = "";
            WinQueryWindowText(h, sizeof t, t);
            if (std::string(t) == "Hilfe für Halvorn Zidiv/2 - Scannen")
                found = WinWindowFromID(h, FID_CLIENT);
        }
        WinEndEnumWindows(he);
        return found;
    }
    std::string shown(ULONG sc)
    {
        WinSendMsg(frame(), WM_SYSCOMMAND, MPFROMSHORT(sc), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        run_until_idle();
        char b[4096] = "";
        if (HWND t = help_text()) WinQueryWindowText(t, sizeof b, b);
        return b;
    }
    // Bands of rows with ink in the text part (lines of text on the screen).
    static int text_lines(HWND t, LONG right)
    {
        SWP swp{};
        WinQueryWindowPos(t, &swp);
        const ULONG bg = inktest::pel(t, 2, 2);
        int bands = 0;
        bool in = false;
        for (LONG y = swp.cy - 1; y >= 0; --y) {
            const bool ink = inktest::ink(t, bg, RECTL{0, y, right, y + 1}).any();
            bands += ink && !in;
            in = ink;
        }
        return bands;
    }
    static size_t count(const std::string &s, const std::string &what)
    {
        size_t n = 0;
        for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
        return n;
    }
};

TEST_F(Help, PanelTextIsBrokenAtTheWindowsWidth)
{
    shown(SC_HELPEXTENDED);
    HWND t = help_text();
    ASSERT_TRUE(t);
    SWP swp{};
    WinQueryWindowPos(t, &swp);
    // The title and a paragraph of about 220 characters on one line of the
    // library in a window about 400 pixels wide, then a list item: five
    // lines or more on the screen, none running into the margin.
    EXPECT_GE(text_lines(t, swp.cx), 5);
    const ULONG bg = inktest::pel(t, 2, 2);
    EXPECT_FALSE(inktest::ink(t, bg, RECTL{swp.cx - 6, 0, swp.cx, swp.cy}).any());
}

TEST_F(Help, KeysHelpListsTheWindowsKeysWithAScrollBar)
{
    const std::string keys = shown(SC_HELPKEYS);
    for (const char *k :
         {"Strg+E: Einstellungen", "Strg+I: Info", "Strg+S: Scannen", "Strg+N: Übernehmen",
          "Strg+A: Größe anpassen", "Esc: Abbrechen", "Strg+F4: Schließen", "Alt+F4: Schließen"}) {
        EXPECT_EQ(count(keys, k), 1u) << k;
    }
    EXPECT_EQ(count(keys, "Strg+E:"), 1u); // Ctrl+e and Ctrl+E are one key
    HWND t = help_text();
    ASSERT_TRUE(t);
    SWP swp{};
    WinQueryWindowPos(t, &swp);
    const RECTL bar{swp.cx - 16, 0, swp.cx, swp.cy};
    const RECTL track{swp.cx - 14, 17, swp.cx - 12, swp.cy - 17};
    const ULONG middle = inktest::pel(t, swp.cx - 8, 20); // the track, under the thumb
    const inktest::Ink before = inktest::ink(t, middle, track);
    EXPECT_GT(inktest::ink(t, inktest::pel(t, 2, 2), bar).count, 200) << "no scroll bar";
    ASSERT_TRUE(before.any());
    input::click(t, swp.cx - 8, 4); // the down arrow
    input::click(t, swp.cx - 8, 4);
    const inktest::Ink after = inktest::ink(t, middle, track);
    EXPECT_LT(after.top, before.top);
}

TEST_F(Help, IndexListsEachTitleOnceInOrder)
{
    const std::string idx = shown(SC_HELPINDEX);
    EXPECT_EQ(count(idx, "Interner Fehler im Gerätetreiber"), 1u);
    const size_t a = idx.find("Anzeige"), i = idx.find("Interner"), s = idx.find("Scanner\n"),
                 u = idx.find("Überblick");
    ASSERT_NE(u, std::string::npos);
    EXPECT_LT(a, i);
    EXPECT_LT(i, s);
    EXPECT_LT(s, u);
}

} // namespace
