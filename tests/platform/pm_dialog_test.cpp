// Dialogs and their controls, driven by user input; message boxes; help.

#include "ink.h"
#include "pm_fixture.h"

#include <fstream>

using namespace pmtest;
using namespace zev::pm;

namespace {

class Dialogs : public PmTest
{
};

struct DlgSeen
{
    HWND dlg = NULLHANDLE;
    PVOID createParams = nullptr;
    std::vector<std::pair<USHORT, USHORT>> controls; // (id, notification)
    int userPaintsHilited = 0;
    int userPaints = 0;
};
DlgSeen g_seen;
int g_params = 7;

MRESULT test_dlg_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        g_seen.dlg = hwnd;
        g_seen.createParams = mp2;
        WinSendDlgItemMsg(hwnd, 6111, SPBM_SETLIMITS, MPFROMLONG(120), MPFROMLONG(4));
        WinSendDlgItemMsg(hwnd, 6111, SPBM_SETTEXTLIMIT, MPFROMSHORT(3), 0);
        WinSendDlgItemMsg(hwnd, 6111, SPBM_SETCURRENTVALUE, MPFROMLONG(30), 0);
        for (int i = 0; i < 12; ++i) {
            std::string t = "Modus " + std::to_string(i);
            auto idx = SHORT1FROMMR(WinSendDlgItemMsg(hwnd, 6110, LM_INSERTITEM,
                                                      MPFROMSHORT(LIT_END), MPFROMP(t.c_str())));
            WinSendDlgItemMsg(hwnd, 6110, LM_SETITEMHANDLE, MPFROMSHORT(idx), MPFROMLONG(100 + i));
        }
        WinSendDlgItemMsg(hwnd, 6110, LM_SELECTITEM, MPFROMSHORT(2), MPFROMSHORT(TRUE));
        WinCheckButton(hwnd, 6120, 1);
        break;
    case WM_CONTROL:
        g_seen.controls.emplace_back(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        if (SHORT1FROMMP(mp1) == 6140 && SHORT2FROMMP(mp1) == BN_PAINT) {
            auto *ub = static_cast<PUSERBUTTON>(mp2);
            ++g_seen.userPaints;
            if (ub->fsState & BDS_HILITED) ++g_seen.userPaintsHilited;
            return 0;
        }
        if (SHORT1FROMMP(mp1) == 6110 && SHORT2FROMMP(mp1) == CBN_EFCHANGE) {
            auto sel = static_cast<SHORT>(SHORT1FROMMR(
                WinSendDlgItemMsg(hwnd, 6110, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)));
            auto h =
                LONGFROMMR(WinSendDlgItemMsg(hwnd, 6110, LM_QUERYITEMHANDLE, MPFROMSHORT(sel), 0));
            std::string t = std::to_string(h) + " dpi";
            WinSetDlgItemText(hwnd, 6114, t.c_str());
        }
        break;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == 6101 || SHORT1FROMMP(mp1) == 6140) return 0; // kept open
        break;
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Runs one modal dialog; the driver does what the test says once, then OK.
ULONG run_dialog(std::function<void(HWND)> steps, HWND owner = NULLHANDLE)
{
    g_seen = DlgSeen{};
    int calls = 0;
    set_modal_driver([&](HWND dlg) {
        if (calls++ == 0) steps(dlg);
    });
    ULONG r = WinDlgBox(HWND_DESKTOP, owner, test_dlg_proc, test_module(), ID_DLG, &g_params);
    set_modal_driver(nullptr);
    return r;
}

TEST_F(Dialogs, ModalResultFromButtonsAndKeys)
{
    ULONG r = run_dialog([](HWND dlg) { input::click(WinWindowFromID(dlg, DID_OK)); });
    EXPECT_EQ(r, static_cast<ULONG>(DID_OK));
    EXPECT_EQ(g_seen.createParams, &g_params);
    EXPECT_EQ(run_dialog([](HWND dlg) { input::click(WinWindowFromID(dlg, DID_CANCEL)); }),
              static_cast<ULONG>(DID_CANCEL));
    EXPECT_EQ(run_dialog([](HWND) { input::key(VK_ESC); }), static_cast<ULONG>(DID_CANCEL));
    // Enter presses the default button wherever the focus is.
    EXPECT_EQ(run_dialog([](HWND) { input::key(VK_ENTER); }), static_cast<ULONG>(DID_OK));
    // A button the procedure handles itself keeps the dialog open; nobody
    // answering afterwards ends it as cancelled.
    EXPECT_EQ(run_dialog([](HWND dlg) { input::click(WinWindowFromID(dlg, 6101)); }),
              static_cast<ULONG>(DID_CANCEL));
    bool cancelledEvent = false;
    for (const auto &e : zev::events()) cancelledEvent = cancelledEvent || e.kind == "WinDlgBox";
    EXPECT_TRUE(cancelledEvent);
    EXPECT_EQ(window_count(), 0u);
}

TEST_F(Dialogs, OwnerIsDisabledWhileTheDialogRuns)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 0, 0, 300, 200, &client);
    BOOL enabledInside = TRUE;
    run_dialog(
        [&](HWND dlg) {
            enabledInside = WinIsWindowEnabled(client);
            EXPECT_EQ(WinQueryWindow(dlg, QW_OWNER), client);
            EXPECT_EQ(WinQueryActiveWindow(HWND_DESKTOP), dlg);
            input::key(VK_ESC);
        },
        client);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(WinIsWindowEnabled(client));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), client);
    EXPECT_TRUE(WinIsWindow(1, frame));
}

TEST_F(Dialogs, SpinButtonLimitsAndTextLimit)
{
    run_dialog([](HWND dlg) {
        HWND spin = WinWindowFromID(dlg, 6111);
        LONG v = 0;
        auto query = [&](USHORT how) {
            return WinSendMsg(spin, SPBM_QUERYVALUE, &v, MPFROM2SHORT(0, how)) != nullptr;
        };
        EXPECT_TRUE(query(SPBQ_DONOTUPDATE));
        EXPECT_EQ(v, 30);
        WinSendMsg(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(500), 0);
        query(SPBQ_DONOTUPDATE);
        EXPECT_EQ(v, 120);
        input::spin_arrow(spin, true); // stays at the upper limit
        query(SPBQ_DONOTUPDATE);
        EXPECT_EQ(v, 120);
        input::spin_arrow(spin, false);
        query(SPBQ_DONOTUPDATE);
        EXPECT_EQ(v, 119);
        // Typing replaces the field; a number above the limit becomes the limit.
        input::click(spin, 5, 5);
        input::type("150");
        char buf[8];
        WinQueryWindowText(spin, sizeof buf, buf);
        EXPECT_STREQ(buf, "120");
        // Three characters at most.
        input::key(VK_TAB);
        input::key(VK_BACKTAB);
        input::type("0099");
        WinQueryWindowText(spin, sizeof buf, buf);
        EXPECT_STREQ(buf, "009");
        // Below the lower limit: the query reports the limit, the field keeps the typing.
        input::key(VK_BACKSPACE);
        input::key(VK_BACKSPACE);
        EXPECT_FALSE(query(SPBQ_DONOTUPDATE));
        EXPECT_EQ(v, 4);
        WinQueryWindowText(spin, sizeof buf, buf);
        EXPECT_STREQ(buf, "0");
        EXPECT_FALSE(query(SPBQ_ALWAYSUPDATE));
        WinQueryWindowText(spin, sizeof buf, buf);
        EXPECT_STREQ(buf, "4");
        // Letters are refused in a numeric field.
        input::type("a");
        WinQueryWindowText(spin, sizeof buf, buf);
        EXPECT_STREQ(buf, "4");
        input::key(VK_ESC);
    });
}

TEST_F(Dialogs, DropDownListItemHandlesAndChangeNotification)
{
    run_dialog([](HWND dlg) {
        HWND list = WinWindowFromID(dlg, 6110);
        char buf[32];
        WinQueryDlgItemText(dlg, 6114, sizeof buf, buf);
        EXPECT_STREQ(buf, "102 dpi"); // the selection at opening notified the dialog
        EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0)), 12);
        EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(11), 0)), 111u);
        EXPECT_EQ(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMHANDLE, MPFROMSHORT(12), 0)), 0u);
        EXPECT_FALSE(WinSendMsg(list, LM_SETITEMHANDLE, MPFROMSHORT(12), MPFROMLONG(1)));
        // A user opens the list and clicks the tenth entry (scrolled into view).
        g_seen.controls.clear();
        EXPECT_TRUE(input::choose_list_entry(list, 9));
        EXPECT_EQ(static_cast<SHORT>(
                      SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0))),
                  9);
        WinQueryDlgItemText(dlg, 6114, sizeof buf, buf);
        EXPECT_STREQ(buf, "109 dpi");
        bool efchange = false;
        for (auto &[id, code] : g_seen.controls)
            efchange = efchange || (id == 6110 && code == CBN_EFCHANGE);
        EXPECT_TRUE(efchange);
        // Closed again: the list's area no longer takes clicks.
        SWP swp;
        WinQueryWindowPos(list, &swp);
        EXPECT_LE(swp.cy, 22);
        WinQueryWindowText(list, sizeof buf, buf);
        EXPECT_STREQ(buf, "Modus 9");
        EXPECT_TRUE(WinSendMsg(list, LM_DELETEALL, 0, 0));
        EXPECT_EQ(static_cast<SHORT>(
                      SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0))),
                  LIT_NONE);
        input::key(VK_ESC);
    });
}

TEST_F(Dialogs, CheckBoxAndEnabling)
{
    run_dialog([](HWND dlg) {
        HWND box = WinWindowFromID(dlg, 6120);
        EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6120), 1);
        g_seen.controls.clear();
        input::click(box, 5, 5);
        EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6120), 0);
        ASSERT_EQ(g_seen.controls.size(), 1u);
        EXPECT_EQ(g_seen.controls[0], (std::pair<USHORT, USHORT>{6120, BN_CLICKED}));
        // Space on the focused box toggles it back.
        EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), box);
        input::key(VK_SPACE);
        EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6120), 1);
        // Its mnemonic letter (with Alt or alone) presses it as well.
        input::character('s', input::Alt);
        EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6120), 0);
        input::character('S');
        EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6120), 1);
        // A disabled control takes no clicks.
        WinEnableWindow(box, FALSE);
        input::click(box, 5, 5);
        EXPECT_EQ(WinQueryButtonCheckstate(dlg, 6120), 1);
        input::key(VK_ESC);
    });
}

TEST_F(Dialogs, UserButtonPaintsPressedWhileHeld)
{
    run_dialog([](HWND dlg) {
        HWND ub = WinWindowFromID(dlg, 6140);
        EXPECT_GT(g_seen.userPaints, 0);
        EXPECT_EQ(g_seen.userPaintsHilited, 0);
        input::press(ub, 3, 3);
        EXPECT_EQ(g_seen.userPaintsHilited, 1);
        int before = g_seen.userPaints;
        input::release(ub, 3, 3);
        EXPECT_GT(g_seen.userPaints, before);
        input::key(VK_ESC);
    });
}

TEST_F(Dialogs, TemplateWithUnknownClassIsRefused)
{
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, nullptr, test_module(), ID_BADDLG, nullptr),
              static_cast<ULONG>(DID_ERROR));
    bool reported = false;
    for (const auto &e : zev::events())
        reported = reported ||
                   (e.kind == "WinLoadDlg" && e.detail.find("NoSuchClass") != std::string::npos);
    EXPECT_TRUE(reported);
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, NULLHANDLE, nullptr, test_module(), 4711, nullptr),
              static_cast<ULONG>(DID_ERROR));
    EXPECT_EQ(window_count(), 0u);
}

TEST_F(Dialogs, DialogUnitsForHelv)
{
    HWND dlg = WinLoadDlg(HWND_DESKTOP, NULLHANDLE, nullptr, test_module(), ID_DLG, nullptr);
    ASSERT_TRUE(dlg);
    SWP swp;
    WinQueryWindowPos(dlg, &swp);
    POINTL pt[2] = {{5, 5}, {256, 185}};
    WinMapDlgPoints(dlg, pt, 2, TRUE);
    EXPECT_EQ(swp.x, pt[0].x);
    EXPECT_EQ(swp.cx, pt[1].x);
    // The template's box is the working area; the title bar comes on top.
    EXPECT_EQ(swp.cy, pt[1].y + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR));
    EXPECT_GT(pt[1].x, 256); // a dialog unit is a quarter of an average character
    WinDestroyWindow(dlg);
}

// Controls lie in the template's order, each above the ones before it: the
// drop-down list that follows a group box shows, and the tab order is the
// template's, also after the list was open (it lies on top while open).
TEST_F(Dialogs, ControlsLieInTemplateOrderAndTheListShows)
{
    run_dialog([](HWND dlg) {
        HWND list = WinWindowFromID(dlg, 6110);
        zev::pm::run_until_idle();
        SWP swp{};
        WinQueryWindowPos(list, &swp);
        // The entry field is white with the selected entry's text in it.
        const ULONG white = inktest::pel(list, swp.cx - swp.cy - 6, swp.cy / 2);
        EXPECT_EQ(white, 0xFFFFFFu);
        EXPECT_TRUE(inktest::ink(list, white, RECTL{4, 4, swp.cx - swp.cy - 4, swp.cy - 4}).any());

        const std::vector<USHORT> order{6110, 6101, 6111, 6120, DID_OK, DID_CANCEL, 1001};
        auto tab_walk = [&] {
            std::vector<USHORT> seen;
            WinSetFocus(HWND_DESKTOP, list);
            for (size_t i = 0; i < order.size(); ++i) {
                seen.push_back(WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID));
                input::key(VK_TAB);
            }
            return seen;
        };
        EXPECT_EQ(tab_walk(), order);
        // Alt+Down opens the list over its siblings, Esc closes it and keeps
        // the dialog; the tab order is what it was.
        WinSetFocus(HWND_DESKTOP, list);
        input::key(VK_DOWN, input::Alt);
        SWP open{};
        WinQueryWindowPos(list, &open);
        EXPECT_GT(open.cy, swp.cy);
        input::key(VK_ESC);
        WinQueryWindowPos(list, &open);
        EXPECT_EQ(open.cy, swp.cy);
        EXPECT_TRUE(WinIsWindowVisible(dlg)); // Esc closed only the list
        EXPECT_EQ(tab_walk(), order);
    });
}

// Twelve entries in a list three entries high: the open list has a scroll
// bar whose thumb shows which part is shown, and its arrows scroll.
TEST_F(Dialogs, OpenListLongerThanItsBoxScrolls)
{
    run_dialog([](HWND dlg) {
        HWND list = WinWindowFromID(dlg, 6110);
        WinSendMsg(list, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
        WinSetFocus(HWND_DESKTOP, list);
        input::key(VK_DOWN, input::Alt);
        zev::pm::run_until_idle();
        SWP swp{};
        WinQueryWindowPos(list, &swp);
        const LONG bar = swp.cx - 1 - 16; // the bar's left edge
        // The track between the arrows (16 pixels each); its colour where
        // the thumb, at the top, is not.
        const RECTL track{bar + 2, 17, bar + 4, swp.cy - 22 - 17};
        const ULONG trackColour = inktest::pel(list, bar + 8, 18);
        auto thumb = [&] { return inktest::ink(list, trackColour, track); };
        const inktest::Ink atTop = thumb();
        ASSERT_TRUE(atTop.any()) << "no thumb in the list's scroll bar";
        // The down arrow, three times: the thumb moves down.
        for (int i = 0; i < 3; ++i) input::click(list, bar + 8, 5);
        const inktest::Ink lower = thumb();
        EXPECT_LT(lower.top, atTop.top);
        input::key(VK_ESC);
    });
}

// A label whose rectangle reaches into its value: the value's first
// character shows, also after the label was repainted on its own; the top
// row lies below the title bar.
TEST_F(Dialogs, ValueBesideAnOverlappingLabelStaysReadable)
{
    HWND dlg = WinLoadDlg(HWND_DESKTOP, NULLHANDLE, nullptr, test_module(), ID_INFODLG, nullptr);
    ASSERT_TRUE(dlg);
    zev::pm::run_until_idle();
    const ULONG red = 0xFF0000u;
    for (ULONG id : {6201u, 6202u}) {
        SCOPED_TRACE(id);
        HWND value = WinWindowFromID(dlg, id);
        HWND label = WinQueryWindow(value, QW_NEXT);
        ASSERT_TRUE(label);
        SWP v{};
        WinQueryWindowPos(value, &v);
        const RECTL firstChar{0, 0, 6, v.cy};
        EXPECT_GT(inktest::count(value, red, firstChar), 0);
        WinInvalidateRect(label, nullptr, FALSE);
        WinEnableWindow(label, FALSE);
        zev::pm::run_until_idle();
        EXPECT_GT(inktest::count(value, red, firstChar), 0);
    }
    SWP title{}, top{};
    WinQueryWindowPos(WinWindowFromID(dlg, FID_TITLEBAR), &title);
    WinQueryWindowPos(WinWindowFromID(dlg, 6201), &top);
    EXPECT_LE(top.y + top.cy, title.y);
    WinDestroyWindow(dlg);
}

// What a message box shows, read from the screen while it is open: long
// lines broken between words into a box of moderate width, short lines
// kept; the icon drawn as the system's sign (a yellow warning triangle, a
// red error disc), not a box with a character in it.
TEST_F(Dialogs, MessageBoxWrapsLongTextsAndDrawsTheSystemIcons)
{
    struct Case
    {
        const char *text;
        ULONG style;
        size_t lines;  // text lines shown
        ULONG iconPel; // a colour the icon must hold
    };
    const Case cases[] = {
        {"Der ausgewählte Scan-Modus stimmt nicht mit der Schalterstellung des Scanners überein.",
         MB_OK | MB_ICONEXCLAMATION, 2, 0xFFFF00u},
        {"Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über Scanner nicht "
         "möglich.",
         MB_OK | MB_ICONEXCLAMATION, 2, 0xFFFF00u},
        {"Kurz.", MB_OK | MB_ICONHAND, 1, 0xFF0000u},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        size_t lines = 0;
        SWP box{};
        LONG iconPels = -1;
        bool textInside = true;
        set_message_box_policy([&](const MessageBoxRecord &) {
            HWND frame = WinQueryActiveWindow(HWND_DESKTOP);
            WinQueryWindowPos(frame, &box);
            HENUM he = WinBeginEnumWindows(frame);
            for (HWND h; (h = WinGetNextWindow(he));) {
                if (WinQueryWindowUShort(h, QWS_ID) != 0xFFFF) continue;
                const ULONG st = WinQueryWindowULong(h, QWL_STYLE) & 0x7F;
                if (st == SS_ICON) {
                    iconPels = inktest::count(h, k.iconPel);
                    continue;
                }
                ++lines;
                SWP l{};
                WinQueryWindowPos(h, &l);
                const ULONG bg = inktest::pel(h, l.cx - 1, 0);
                const inktest::Ink in = inktest::ink(h, bg);
                textInside = textInside && in.any() && in.right < l.cx - 1 && l.x + l.cx <= box.cx;
            }
            WinEndEnumWindows(he);
            return static_cast<ULONG>(MBID_OK);
        });
        WinMessageBox(HWND_DESKTOP, NULLHANDLE, k.text, "Halvorn Zidiv/2 - Scannen", 2560, k.style);
        set_message_box_policy(nullptr);
        EXPECT_EQ(lines, k.lines);
        EXPECT_TRUE(textInside);
        EXPECT_LE(box.cx, 520);
        EXPECT_GT(iconPels, 40);
    }
}

TEST_F(Dialogs, MessageBoxTranscriptAndPolicy)
{
    ULONG r = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Zeile eins;\nZeile zwei.", "Titel", 9404,
                            MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE);
    EXPECT_EQ(r, static_cast<ULONG>(MBID_OK));
    set_message_box_policy([](const MessageBoxRecord &rec) {
        EXPECT_EQ(rec.buttons, (std::vector<ULONG>{MBID_RETRY, MBID_CANCEL}));
        return static_cast<ULONG>(MBID_CANCEL);
    });
    r = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Nochmal?", "Titel", 7,
                      MB_RETRYCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(r, static_cast<ULONG>(MBID_CANCEL));
    // An answer that the box has no button for falls back to the default button.
    set_message_box_policy([](const MessageBoxRecord &) { return static_cast<ULONG>(MBID_YES); });
    r = WinMessageBox(HWND_DESKTOP, NULLHANDLE, "x", "y", 8, MB_OKCANCEL | MB_DEFBUTTON2);
    EXPECT_EQ(r, static_cast<ULONG>(MBID_CANCEL));
    auto t = message_box_transcript();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].title, "Titel");
    EXPECT_EQ(t[0].text, "Zeile eins;\nZeile zwei.");
    EXPECT_EQ(t[0].style, static_cast<ULONG>(MB_OK | MB_ICONEXCLAMATION | MB_MOVEABLE));
    EXPECT_EQ(t[0].idWindow, 9404u);
    EXPECT_EQ(t[0].answer, static_cast<ULONG>(MBID_OK));
    EXPECT_EQ(t[1].answer, static_cast<ULONG>(MBID_CANCEL));
    EXPECT_EQ(window_count(), 0u); // the box is gone again
}

TEST_F(Dialogs, MessageBoxIsDrawnWhileThePolicyDecides)
{
    ULONG titlePel = 0, desk = zev::gpi::desktop_pel(5, 5);
    set_message_box_policy([&](const MessageBoxRecord &) {
        titlePel = zev::gpi::desktop_pel(512, 384);
        return static_cast<ULONG>(MBID_OK);
    });
    WinMessageBox(HWND_DESKTOP, NULLHANDLE, "Text", "Titel", 1, MB_OK);
    EXPECT_NE(titlePel, desk);
}

class Help : public PmTest
{
  protected:
    HWND make_instance()
    {
        std::string lib = tmp_path("test.hlp");
        std::ofstream(lib)
            << "# test library\n:panel 2003 Scanner\nDas Scanner-Fenster.\n"
               ":panel 6100 Einstellungen\nDer Dialog.\n:panel 6111 Time-Out\nSekunden.\n"
               ":panel 9404 Initialisierung\nDer Treiber fehlt.\n";
        static std::string title = "Hilfe für Test";
        HELPINIT hi{};
        hi.cb = sizeof hi;
        hi.phtHelpTable = PHELPTABLE_FROM_RESOURCE(ID_RES);
        hi.hmodHelpTableModule = test_module();
        hi.pszHelpWindowTitle = title.data();
        static std::string path;
        path = lib;
        hi.pszHelpLibraryName = path.data();
        HWND h = WinCreateHelpInstance(1, &hi);
        EXPECT_EQ(hi.ulReturnCode, 0u);
        return h;
    }
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        for (const auto &e : zev::events())
            if (e.kind == "HM_DISPLAY_HELP") out.push_back(e.detail);
        return out;
    }
};

TEST_F(Help, InstanceFoundUpTheOwnerChainAndPanelsShown)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 0, 0, 300, 200, &client);
    HWND hi = make_instance();
    ASSERT_TRUE(hi);
    EXPECT_EQ(WinQueryHelpInstance(client), NULLHANDLE);
    ASSERT_TRUE(WinAssociateHelpInstance(hi, frame));
    EXPECT_EQ(WinQueryHelpInstance(client), hi);
    WinSendMsg(hi, HM_DISPLAY_HELP, MPFROMSHORT(2003), MPFROMSHORT(HM_RESOURCEID));
    WinSendMsg(hi, HM_DISPLAY_HELP, 0, 0);
    WinSendMsg(hi, HM_DISPLAY_HELP, MPFROMSHORT(77), MPFROMSHORT(HM_RESOURCEID));
    auto s = shown();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], "panel=2003 title=Scanner");
    EXPECT_EQ(s[1].rfind("panel=0", 0), 0u);
    EXPECT_EQ(s[2], "panel=77 missing");
    // A missing library is refused.
    HELPINIT bad{};
    static char nofile[] = "/nonexistent/x.hlp";
    bad.pszHelpLibraryName = nofile;
    EXPECT_EQ(WinCreateHelpInstance(1, &bad), NULLHANDLE);
    EXPECT_EQ(bad.ulReturnCode, HMERR_OPEN_LIB_FILE);
}

TEST_F(Help, HelpButtonAndMessageBoxHelp)
{
    HWND client;
    HWND frame = make_frame(HWND_DESKTOP, 0, 0, 300, 200, &client);
    HWND hi = make_instance();
    WinAssociateHelpInstance(hi, frame);
    // The help button asks for help on the control that has the focus.
    run_dialog(
        [](HWND dlg) {
            input::click(WinWindowFromID(dlg, 6111), 3, 3);
            input::click(WinWindowFromID(dlg, 1001));
            EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), WinWindowFromID(dlg, 6111)); // no pointer focus
            input::click(WinWindowFromID(dlg, 6101)); // a control without panel: the dialog's
            input::click(WinWindowFromID(dlg, 1001));
            input::key(VK_ESC);
        },
        client);
    auto s = shown();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "panel=6111 title=Time-Out");
    EXPECT_EQ(s[1], "panel=6100 title=Einstellungen");
    // A message box with a Help button shows the panel of its window id.
    zev::clear_events();
    set_message_box_policy([](const MessageBoxRecord &r) {
        return static_cast<ULONG>(r.helpShown ? MBID_OK : MBID_HELP);
    });
    EXPECT_TRUE(WinQueryHelpInstance(client));
    ULONG r = WinMessageBox(HWND_DESKTOP, client, "x", "y", 9404, MB_OK | MB_HELP);
    EXPECT_EQ(r, static_cast<ULONG>(MBID_OK));
    EXPECT_EQ(shown(), (std::vector<std::string>{"panel=9404 title=Initialisierung"}));
    EXPECT_TRUE(message_box_transcript().back().helpShown);
    // System-menu help commands reach the instance as well.
    zev::clear_events();
    WinSendMsg(frame, WM_SYSCOMMAND, MPFROMSHORT(SC_HELPEXTENDED), 0);
    EXPECT_EQ(shown(), (std::vector<std::string>{"panel=2003 title=Scanner"}));
    WinDestroyHelpInstance(hi);
    EXPECT_EQ(WinQueryHelpInstance(client), NULLHANDLE);
}

} // namespace

namespace {

TEST_F(Dialogs, ListBoxSelectsAndEntersOnDoubleClick)
{
    HWND owner = WinCreateWindow(HWND_DESKTOP, "Recorded", nullptr, WS_VISIBLE, 100, 100, 300, 300,
                                 NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    HWND list = WinCreateWindow(owner, WC_LISTBOX, nullptr, WS_VISIBLE, 10, 10, 200, 100, owner,
                                HWND_TOP, 77, nullptr, nullptr);
    for (const char *t : {"c", "a", "b"})
        WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(t));
    char buf[8];
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(1, sizeof buf), buf);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_SEARCHSTRING, 0, MPFROMP("C"))), 2);
    zev::pm::run_until_idle();
    clear_log();
    input::double_click(list, 20, 100 - 1 - 16 - 8); // the second entry
    std::vector<USHORT> codes;
    for (const Msg &m : log_of(owner))
        if (m.msg == WM_CONTROL && SHORT1FROMMP(m.mp1) == 77) codes.push_back(SHORT2FROMMP(m.mp1));
    EXPECT_EQ(codes, (std::vector<USHORT>{LN_SELECT, LN_ENTER}));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)), 1);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_DELETEITEM, MPFROMSHORT(0), 0)), 2);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0)), 0);
}

} // namespace
