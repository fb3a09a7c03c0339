// The settings dialog 6100 and the information dialog 6200, opened from the
// scanner window through the host.

#include "scenario.h"

#include <platform/ink.h>

#include <cstring>

using namespace scenario;

namespace {

// Helpers that read the controls of a dialog while the steps passed to settings or in_dialog run
// inside it.
class Dialogs : public Scenario
{
  protected:
    // The buffer starts empty, so a query that fails gives "", and a longer text is cut to 255
    // characters and the terminator.
    std::string text(HWND dlg, ULONG id)
    {
        char b[256] = "";
        WinQueryDlgItemText(dlg, id, sizeof b, b);
        return b;
    }
    // Asks the IDC_MODES list for its item count, then for each item's text in list order. Each
    // entry is cut to 79 characters.
    std::vector<std::string> entries(HWND dlg)
    {
        std::vector<std::string> out;
        const HWND combo = WinWindowFromID(dlg, IDC_MODES);
        // SHORT1FROMMR keeps the low 16 bits of the reply, which hold the count.
        const auto n = SHORT1FROMMR(WinSendMsg(combo, LM_QUERYITEMCOUNT, 0, 0));
        for (USHORT i = 0; i < n; ++i) {
            char b[80] = "";
            WinSendMsg(combo, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof b), MPFROMP(b));
            out.push_back(b);
        }
        return out;
    }
    // LIT_FIRST asks for the first selected row. The cast to SHORT makes the LIT_NONE reply read
    // as -1 rather than as a large unsigned number.
    SHORT selection(HWND dlg)
    {
        return static_cast<SHORT>(SHORT1FROMMR(
            WinSendDlgItemMsg(dlg, IDC_MODES, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)));
    }
    // SPBM_QUERYLIMITS writes the upper limit through the first parameter and the lower through
    // the second. The pair is turned round to {low, high} so checks can compare it with
    // make_pair(low, high).
    std::pair<LONG, LONG> limits(HWND dlg, ULONG id)
    {
        LONG hi = 0, lo = 0;
        WinSendDlgItemMsg(dlg, id, SPBM_QUERYLIMITS, MPFROMP(&hi), MPFROMP(&lo));
        return {lo, hi};
    }
    // Opens the settings dialog with Ctrl+E, runs the steps and closes it with the end button,
    // which is OK unless the caller passes another. Returns in_dialog's result.
    bool settings(const std::function<void(HWND)> &steps, ULONG end = DID_OK)
    {
        return in_dialog([&] { ctrl('e'); }, steps, end);
    }
};

// With config(7, 1) the list has twelve entries, each led by its resolution. Choosing row 5 must
// update the IDC_DPI text at once, before OK is pressed.
TEST_F(Dialogs, FamilyOneListsTwelveEntriesWithTheirResolutions)
{
    ASSERT_NO_FATAL_FAILURE(start(config(7, 1)));
    std::vector<std::string> seen;
    std::string dpi;
    ASSERT_TRUE(settings([&](HWND dlg) {
        seen = entries(dlg);
        input::choose_list_entry(WinWindowFromID(dlg, IDC_MODES), 5);
        dpi = text(dlg, IDC_DPI);
    }));
    ASSERT_EQ(seen.size(), 12u);
    EXPECT_EQ(seen[0], "(400 dpi) 16M Colours (=> 24 Bit)");
    EXPECT_EQ(seen[5], "(300 dpi) 256 Grayscales (=> 8 Bit)");
    EXPECT_EQ(seen[11], "(100 dpi) Mono TXT (=> 1 Bit)");
    EXPECT_EQ(dpi, "300 dpi");
    EXPECT_EQ(Scanner.usMode, 5); // OK stores the chosen row
}

// Reads the five spin limits, then clicks IDC_WARMUP twice. The controls must be disabled after
// the first click and enabled again after the second. Cancel keeps the settings as they were.
TEST_F(Dialogs, LimitsAndTheWarmUpControls)
{
    ASSERT_NO_FATAL_FAILURE(start());
    std::map<ULONG, std::pair<LONG, LONG>> lim;
    std::vector<bool> enabledOff, enabledOn;
    ASSERT_TRUE(settings(
        [&](HWND dlg) {
            for (ULONG id : {IDC_TIMEOUT, IDC_WIDTH, IDC_LENGTH, IDC_WARMFIRST, IDC_WARMNEXT})
                lim[id] = limits(dlg, id);
            // In the default start warm-up is checked, so this first click clears it.
            input::click(WinWindowFromID(dlg, IDC_WARMUP));
            // This walks the ids from IDC_WARMFIRST to IDC_WARMNEXTUNIT. It relies on those ids
            // being consecutive, and the expected vectors of six pin the count.
            for (ULONG id = IDC_WARMFIRST; id <= IDC_WARMNEXTUNIT; ++id)
                enabledOff.push_back(WinIsWindowEnabled(WinWindowFromID(dlg, id)));
            input::click(WinWindowFromID(dlg, IDC_WARMUP));
            for (ULONG id = IDC_WARMFIRST; id <= IDC_WARMNEXTUNIT; ++id)
                enabledOn.push_back(WinIsWindowEnabled(WinWindowFromID(dlg, id)));
        },
        DID_CANCEL));
    EXPECT_EQ(lim[IDC_TIMEOUT], std::make_pair(4, 120));
    EXPECT_EQ(lim[IDC_WIDTH], std::make_pair(1, 105));
    EXPECT_EQ(lim[IDC_LENGTH], std::make_pair(1, 999));
    EXPECT_EQ(lim[IDC_WARMFIRST], std::make_pair(0, 999));
    EXPECT_EQ(lim[IDC_WARMNEXT], std::make_pair(0, 999));
    EXPECT_EQ(enabledOff, std::vector<bool>(6, false));
    EXPECT_EQ(enabledOn, std::vector<bool>(6, true));
}

TEST_F(Dialogs, StandardThenCancelChangesNothingAndOkResizes)
{
    // Stored values that the checks below expect back after Cancel: timeout 45, width 64, length
    // 150, and warm-up and image scroll off.
    host->profile().set("Mustek Handy Scanner", "0,45,64,150,0,90,30,0,0");
    ASSERT_NO_FATAL_FAILURE(start());
    SWP before{};
    WinQueryWindowPos(Scanner.hwndView, &before);
    std::string width;
    ASSERT_TRUE(settings(
        [&](HWND dlg) {
            // DID_STANDARD fills the defaults into the controls, so the width field reads 105.
            // Cancel then has to throw them away.
            input::click(WinWindowFromID(dlg, DID_STANDARD));
            width = text(dlg, IDC_WIDTH);
        },
        DID_CANCEL));
    EXPECT_EQ(width, "105");
    EXPECT_EQ(Scanner.usTimeout, 45);
    EXPECT_EQ(Scanner.cxSel, 64);
    EXPECT_EQ(Scanner.cySel, 150);
    EXPECT_EQ(Scanner.fWarmUp, 0u);
    EXPECT_EQ(Scanner.fImageScroll, 0u);
    SWP after{};
    WinQueryWindowPos(Scanner.hwndView, &after);
    // After Cancel the view keeps its width.
    EXPECT_EQ(after.cx, before.cx);

    // OK with width 32 stores it, and the view shrinks in proportion to the old width of 64. For
    // example, a view 400 wide becomes 400 * 32 / 64 = 200.
    ASSERT_TRUE(settings([&](HWND dlg) {
        WinSetFocus(HWND_DESKTOP, WinWindowFromID(dlg, IDC_WIDTH));
        input::type("32");
    }));
    EXPECT_EQ(Scanner.cxSel, 32);
    WinQueryWindowPos(Scanner.hwndView, &after);
    EXPECT_LT(after.cx, before.cx);
    // The multiply comes before the divide, which gives the integer result the code is expected to
    // produce.
    EXPECT_EQ(after.cx, before.cx * 32 / 64);
}

TEST_F(Dialogs, UnavailableStoredModeOpensWithTheFirstEntry)
{
    // The first stored field, 12, is a mode the default scanner does not list. The dialog must
    // open on row 0, and OK stores that row's mode.
    host->profile().set("Mustek Handy Scanner", "12,30,50,50,1,120,55,1,1");
    ASSERT_NO_FATAL_FAILURE(start());
    SHORT sel = -5;
    LONG handle = -1;
    ASSERT_TRUE(settings([&](HWND dlg) {
        sel = selection(dlg);
        // The row's item handle carries its mode value. Scanner.usMode is compared with that
        // handle, not with the row index.
        handle = static_cast<LONG>(
            LONGFROMMR(WinSendDlgItemMsg(dlg, IDC_MODES, LM_QUERYITEMHANDLE, MPFROMSHORT(sel), 0)));
    }));
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(Scanner.usMode, handle);
    EXPECT_LT(Scanner.usMode, 12);
}

// A stored row the scanner no longer offers: the rebuild has moved the mode
// to the first available row, which the list shows selected.
TEST_F(Dialogs, RefusedStoredModeOpensWithTheFirstAvailableRow)
{
    host->profile().set("Mustek Handy Scanner", "4,30,50,50,1,120,55,1,1");
    auto c = config();
    c.modeMask = 0x0451;
    c.refusedModes = SPIMODE_GRAY16;
    // Rows outside the mask keep what an earlier build left in the module's
    // record: start from the empty table of a fresh process.
    std::memset(Scanner.Mode, 0, sizeof Scanner.Mode);
    ASSERT_NO_FATAL_FAILURE(start(c));
    std::vector<std::string> seen;
    SHORT sel = -5;
    ASSERT_TRUE(settings(
        [&](HWND dlg) {
            seen = entries(dlg);
            sel = selection(dlg);
        },
        DID_CANCEL));
    EXPECT_EQ(seen, (std::vector<std::string>{"Mono TXT (=> 1 Bit)", "256 Grayscales (=> 8 Bit)",
                                              "16M Colours (=> 24 Bit)"}));
    EXPECT_EQ(sel, 0);
    EXPECT_EQ(Scanner.usMode, 0);
}

// One row of the information table: a trace name, a change to the default config, the text control
// to read, and the text it must show.
struct InfoCase
{
    const char *name;
    std::function<void(spimstk::Config &)> set;
    ULONG id;
    const char *want;
};

TEST_F(Dialogs, InformationTexts)
{
    // An empty manufacturer shows "keine Angaben". Versions show two decimals, so major 2 and
    // minor 1 read "2.10". The I/O base shows in hex with a trailing h, and class 9 shows an empty
    // class text.
    const InfoCase cases[] = {
        {"no manufacturer", [](spimstk::Config &c) { c.manufacturer = ""; }, IDT_MANUFACT,
         "keine Angaben"},
        {"manufacturer", [](spimstk::Config &) {}, IDT_MANUFACT, "Mustek"},
        {"spi 2.1", [](spimstk::Config &c) { c.spiMajor = 2, c.spiMinor = 1; }, IDT_SPIVER, "2.10"},
        {"spi 2.0", [](spimstk::Config &c) { c.spiMajor = 2, c.spiMinor = 0; }, IDT_SPIVER, "2.00"},
        {"driver 1.2", [](spimstk::Config &) {}, IDT_DRVVER, "1.20"},
        {"io base", [](spimstk::Config &c) { c.ioBase = 0x2AB; }, IDT_IOBASE, "2ABh"},
        {"io length", [](spimstk::Config &c) { c.ioLength = 8; }, IDT_IOLENGTH, "8"},
        {"irq", [](spimstk::Config &c) { c.irq = 11; }, IDT_IRQ, "11"},
        {"dma", [](spimstk::Config &c) { c.dma = 3; }, IDT_DMA, "3"},
        {"width", [](spimstk::Config &) {}, IDT_WIDTH, "105 mm"},
        {"class 7", [](spimstk::Config &) {}, IDT_CLASS, "105 mm Farb-Scanner"},
        {"class 9", [](spimstk::Config &c) { c.scannerClass = 9; }, IDT_CLASS, ""},
    };
    // Each case restarts the fixture. TearDown ends the previous case's start (or the SetUp run
    // before the test), and SetUp prepares a new one, so no case sees another's config.
    for (const InfoCase &ic : cases) {
        SCOPED_TRACE(ic.name);
        TearDown();
        SetUp();
        auto c = config();
        ic.set(c);
        ASSERT_NO_FATAL_FAILURE(start(c));
        std::string got = "?";
        ASSERT_TRUE(in_dialog([&] { ctrl('i'); }, [&](HWND dlg) { got = text(dlg, ic.id); }));
        EXPECT_EQ(got, ic.want);
    }
}

// What a user sees of the settings dialog: the mode list shows its entry
// when the dialog opens (no group box over it); Alt+Down opens it, and the
// twelve entries of a family-1 scanner scroll in it with a scroll bar.
TEST_F(Dialogs, ModeListIsVisibleAndOpensWithAltDown)
{
    ASSERT_NO_FATAL_FAILURE(start(config(7, 1)));
    inktest::Ink entry, openList;
    LONG closedCy = 0, openCy = 0;
    ASSERT_TRUE(settings(
        [&](HWND dlg) {
            HWND list = WinWindowFromID(dlg, IDC_MODES);
            // run_until_idle lets the dialog paint before pels are read.
            run_until_idle();
            SWP swp{};
            WinQueryWindowPos(list, &swp);
            closedCy = swp.cy;
            // The entry field inside a 3-pel border. The drop button is taken to be as wide as the
            // closed list is high, so its width swp.cy is cut off the right.
            const RECTL field{3, 3, swp.cx - swp.cy - 3, swp.cy - 3};
            // Counts the pels in the field that are not white. The entry's text must show and
            // start within 8 pels of the left edge.
            entry = inktest::ink(list, 0xFFFFFFu, field);
            WinSetFocus(HWND_DESKTOP, list);
            // Alt+Down opens the list only while the list has the focus, which is why the focus is
            // set first.
            input::key(VK_DOWN, input::Alt);
            run_until_idle();
            WinQueryWindowPos(list, &swp);
            openCy = swp.cy;
            // The scroll bar at the right edge of the list part.
            const RECTL bar{swp.cx - 17, 2, swp.cx - 2, swp.cy - closedCy - 2};
            openList = inktest::ink(list, 0xFFFFFFu, bar);
            // Esc closes the open list before Cancel ends the dialog.
            input::key(VK_ESC);
        },
        DID_CANCEL));
    EXPECT_TRUE(entry.any()) << "the mode list's entry field shows no text";
    EXPECT_LE(entry.left, 8);
    EXPECT_GT(openCy, closedCy);
    EXPECT_GT(openList.count, 100) << "no scroll bar in the open list";
}

// Every value of the information dialog lies wholly inside its field on the
// screen, its first character included; the labels end before the values.
TEST_F(Dialogs, InformationValuesAreReadable)
{
    struct Case
    {
        const char *name;
        std::function<void(spimstk::Config &)> set;
    };
    const Case cases[] = {
        {"105 mm colour", [](spimstk::Config &c) { c.ioBase = 0x2AB, c.irq = 5, c.dma = 1; }},
        {"216 mm colour, spi 2.1",
         [](spimstk::Config &c) {
             c.scannerClass = 8, c.spiMajor = 2, c.spiMinor = 1, c.ioLength = 8, c.irq = 11;
         }},
    };
    const ULONG values[] = {IDT_SPIVER, IDT_DRVVER,   IDT_MANUFACT, IDT_CLASS, IDT_WIDTH,
                            IDT_IOBASE, IDT_IOLENGTH, IDT_IRQ,      IDT_DMA};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        auto c = config();
        k.set(c);
        ASSERT_NO_FATAL_FAILURE(start(c));
        ASSERT_TRUE(in_dialog(
            [&] { ctrl('i'); },
            [&](HWND dlg) {
                run_until_idle();
                SWP title{};
                WinQueryWindowPos(WinWindowFromID(dlg, FID_TITLEBAR), &title);
                for (ULONG id : values) {
                    SCOPED_TRACE(text(dlg, id));
                    HWND value = WinWindowFromID(dlg, id);
                    // The label is taken to be the next window after its value. The checks rely on
                    // each label following its value in the dialog's window order.
                    HWND label = WinQueryWindow(value, QW_NEXT);
                    SWP v{}, l{};
                    WinQueryWindowPos(value, &v);
                    WinQueryWindowPos(label, &l);
                    EXPECT_LE(v.y + v.cy, title.y); // below the title bar
                    // The background colour comes from the value's bottom-right pel, which text is
                    // not expected to cover.
                    const ULONG bg = inktest::pel(value, v.cx - 1, 0);
                    const inktest::Ink in = inktest::ink(value, bg);
                    ASSERT_TRUE(in.any());
                    EXPECT_LE(in.left, 2); // the first character shows
                    // The ink must stop before the last column, so the text is not cut off at the
                    // right.
                    EXPECT_LT(in.right, v.cx - 1);
                    // The label is searched only over the part left of the value, v.x - l.x wide.
                    // Its ink must end at least two pels before the value begins.
                    const inktest::Ink lab = inktest::ink(label, bg, RECTL{0, 0, v.x - l.x, l.cy});
                    ASSERT_TRUE(lab.any());
                    EXPECT_LT(lab.right, v.x - l.x - 1);
                }
            }));
    }
}

} // namespace
