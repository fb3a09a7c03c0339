// pmdemo -- a small program on the window-system stand-in: a frame with a
// client and a menu bar, a dialog with every control, a message box, all
// driven through the input calls as a user would, with a screenshot after
// each step.
//
//   pmdemo [output-folder]     (default: the current folder)

#include "pmgpi.h"
#include "pmhelp.h"
#include "pmres.h"
#include "pmsim.h"
#include "pmwin.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Resource and command ids. ID_MAIN names the main window's menu, accelerator table and help table
// and is the resource id passed to WinCreateStdWindow; ID_DLG names the settings dialog template
// and its help subtable.
enum : USHORT
{
    ID_MAIN = 100,
    IDM_FILE = 110,
    IDM_SETTINGS = 111,
    IDM_QUIT = 112,
    IDM_HELPMENU = 120,
    IDM_ABOUT = 121,
    ID_DLG = 200,
};

using zev::res::MenuItem;
// In item texts, the tilde marks the mnemonic letter and the text after the tab shows the
// accelerator key. The separator item has no text.
const MenuItem kFileItems[] = {
    {IDM_SETTINGS, "~Einstellungen...\tStrg+E", MIS_TEXT, 0, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_QUIT, "~Beenden", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kFileMenu{kFileItems};
const MenuItem kHelpItems[] = {{IDM_ABOUT, "Produkt~information", MIS_TEXT, 0, nullptr}};
const zev::res::Menu kHelpMenu{kHelpItems};
// Each bar entry carries MIS_SUBMENU and points to its own Menu, so the items nest in the resource
// table instead of being built at run time.
const MenuItem kBar[] = {
    {IDM_FILE, "~Datei", MIS_TEXT | MIS_SUBMENU, 0, &kFileMenu},
    {IDM_HELPMENU, "~Hilfe", MIS_TEXT | MIS_SUBMENU, 0, &kHelpMenu},
};
const zev::res::MenuResource kMenus[] = {{ID_MAIN, {kBar}}};
// Both cases of the letter are bound to IDM_SETTINGS, so Ctrl+e opens the settings dialog whether
// the character arrives as 'e' or 'E'.
const ACCEL kAccels[] = {{AF_CHAR | AF_CONTROL, 'e', IDM_SETTINGS},
                         {AF_CHAR | AF_CONTROL, 'E', IDM_SETTINGS}};
const zev::res::AccelResource kAccelTables[] = {{ID_MAIN, kAccels}};

// Presentation parameter that draws the dpi label (item 11) in blue.
const zev::res::PresParam kBlue[] = {{PP_FOREGROUNDCOLOR, CLR_BLUE}};
// Item ids are the numbers dlg_proc and work_settings_dialog use: 10 combo box, 11 dpi label, 20
// spin button, 30 and 31 check boxes, 40 user button, 50 Standard, 1001 help. Items with id -1 are
// never addressed.
const zev::res::DialogItem kItems[] = {
    {WC_STATIC, "Scan-Modus", -1, 8, 100, 200, 60, WS_VISIBLE | SS_GROUPBOX},
    {WC_STATIC, "Modus:", -1, 14, 136, 40, 8, WS_VISIBLE | SS_TEXT},
    {WC_COMBOBOX, nullptr, 10, 60, 96, 120, 48, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST},
    {WC_STATIC, "Auflösung:", -1, 14, 112, 40, 8, WS_VISIBLE | SS_TEXT},
    {WC_STATIC, "dpi", 11, 60, 112, 60, 8, WS_VISIBLE | SS_TEXT, kBlue},
    {WC_STATIC, "Time-Out:", -1, 14, 80, 40, 8, WS_VISIBLE | SS_TEXT},
    {WC_SPINBUTTON, nullptr, 20, 60, 78, 30, 12, WS_VISIBLE | WS_TABSTOP | 0x0115},
    {WC_STATIC, "Sek.", -1, 94, 80, 20, 8, WS_VISIBLE | SS_TEXT},
    {WC_BUTTON, "~Vorwärmen", 30, 14, 60, 80, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {WC_BUTTON, "~Echtzeit-Anzeige", 31, 100, 60, 90, 10,
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {WC_BUTTON, nullptr, 40, 180, 26, 14, 14, WS_VISIBLE | BS_USERBUTTON},
    {WC_BUTTON, "~Standard", 50, 14, 40, 60, 12, WS_VISIBLE | WS_TABSTOP},
    {WC_BUTTON, "OK", DID_OK, 8, 6, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_DEFAULT},
    {WC_BUTTON, "Abbruch", DID_CANCEL, 56, 6, 40, 12, WS_VISIBLE | WS_TABSTOP},
    {WC_BUTTON, "Hilfe", 1001, 104, 6, 40, 12,
     WS_VISIBLE | WS_TABSTOP | BS_HELP | BS_NOPOINTERFOCUS},
};
const zev::res::DialogTemplate kDialogs[] = {{ID_DLG, "Einstellungen",
                                              FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
                                              WS_VISIBLE, "10.Helv", 60, 40, 216, 176, kItems}};
// The ids in this table match the panel numbers 100 and 200 that make_help writes into the help
// file.
const zev::res::HelpTableEntry kHelpTable[] = {
    {ID_MAIN, ID_MAIN, ID_MAIN}, {ID_DLG, ID_DLG, ID_DLG}, {0, 0, 0}};
const zev::res::HelpTableResource kHelpTables[] = {{ID_MAIN, kHelpTable}};
// Dialog subtable: control 20, the spin button, maps to panel 20 (Time-Out). So help asked for
// while the spin field has the focus shows that panel.
const zev::res::HelpSubtableEntry kDlgHelp[] = {{20, 20}, {0, 0}};
const zev::res::HelpSubtableResource kHelpSubtables[] = {{ID_DLG, kDlgHelp}};
// Members left out keep their defaults. main registers this table under "pmdemo", and client_proc
// finds the module again by that name.
const zev::res::ResourceTable kTable{.menus = kMenus,
                                     .accelTables = kAccelTables,
                                     .dialogs = kDialogs,
                                     .helpTables = kHelpTables,
                                     .helpSubtables = kHelpSubtables};

// Output folder for screenshots and the help file. g_shot numbers the screenshots in the order
// they are taken.
std::filesystem::path g_out;
int g_shot = 0;

// Uses a pre-increment, so the first call, shot("frame"), writes "1-frame.png". A failed write is
// reported on stderr and the demo carries on.
void shot(const char *name)
{
    std::string file = (g_out / (std::to_string(++g_shot) + "-" + name + ".png")).string();
    if (!zev::pm::screenshot(file))
        std::fprintf(stderr, "pmdemo: cannot write %s\n", file.c_str());
    else
        std::printf("%s\n", file.c_str());
}

// Declared ahead because client_proc passes dlg_proc to WinDlgBox.
MRESULT dlg_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

MRESULT client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    // Fills only the update rectangle white, then hatches the whole client with a diagonal
    // pattern. The pattern is reset before the text, and the text band is 40 high around the
    // middle. For example, yTop 300 gives a band from 130 to 170, erased to white behind the text.
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, CLR_WHITE);
        RECTL all;
        WinQueryWindowRect(hwnd, &all);
        GpiSetColor(hps, CLR_DARKCYAN);
        GpiSetPattern(hps, PATSYM_DIAG1);
        POINTL origin{0, 0}, corner{all.xRight - 1, all.yTop - 1};
        GpiMove(hps, &origin);
        GpiBox(hps, DRO_FILL, &corner, 0, 0);
        GpiSetPattern(hps, PATSYM_DEFAULT);
        RECTL t{20, all.yTop / 2 - 20, all.xRight - 20, all.yTop / 2 + 20};
        WinDrawText(hps, -1, "Client: Strg+E öffnet die Einstellungen", &t, CLR_BLACK, CLR_WHITE,
                    DT_CENTER | DT_VCENTER | DT_ERASERECT);
        WinEndPaint(hps);
        return 0;
    }
    // Commands come from the menu bar or the Ctrl+E accelerator. WinDlgBox returns only after the
    // modal dialog ends. Its result picks the message box text. 300 is the message box window id,
    // which main prints from the transcript.
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDM_SETTINGS: {
            HMODULE hmod = zev::res::find_module("pmdemo");
            ULONG r = WinDlgBox(HWND_DESKTOP, hwnd, dlg_proc, hmod, ID_DLG, nullptr);
            WinMessageBox(
                HWND_DESKTOP, hwnd,
                r == DID_OK
                    ? "Die Einstellungen wurden übernommen.\nDer nächste Scan verwendet sie."
                    : "Abgebrochen.",
                "pmdemo", 300, MB_OK | MB_ICONASTERISK | MB_MOVEABLE);
            return 0;
        }
        // The posted WM_CLOSE reaches WinDefWindowProc. There, the client of a frame whose parent
        // is the desktop posts WM_QUIT, which ends the loop in main.
        case IDM_QUIT:
            WinPostMsg(hwnd, WM_CLOSE, 0, 0);
            return 0;
        // Other commands, such as IDM_ABOUT, are consumed without action.
        default:
            return 0;
        }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT dlg_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    // Each mode's item handle stores its dpi, so a later selection can show the matching
    // resolution without a second table. The spin limits are passed upper first: 120, then 4. The
    // text limit is 3 digits and the start value is 30. Check box 30 starts checked.
    case WM_INITDLG: {
        const char *modes[] = {"Strich", "Graustufen", "16M Farben", "Halbton"};
        const ULONG dpi[] = {400, 200, 300, 100};
        for (int i = 0; i < 4; ++i) {
            WinSendDlgItemMsg(hwnd, 10, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(modes[i]));
            WinSendDlgItemMsg(hwnd, 10, LM_SETITEMHANDLE, MPFROMSHORT(i), MPFROMLONG(dpi[i]));
        }
        WinSendDlgItemMsg(hwnd, 10, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
        WinSendDlgItemMsg(hwnd, 20, SPBM_SETLIMITS, MPFROMLONG(120), MPFROMLONG(4));
        WinSendDlgItemMsg(hwnd, 20, SPBM_SETTEXTLIMIT, MPFROMSHORT(3), 0);
        WinSendDlgItemMsg(hwnd, 20, SPBM_SETCURRENTVALUE, MPFROMLONG(30), 0);
        WinCheckButton(hwnd, 30, 1);
        break;
    }
    case WM_CONTROL:
        // Draws the user button: a dark square inset 8 from each edge. While the button is
        // hilited, the square shifts one pixel right and down. For a 0..40 button, the square
        // spans 8..32 when up; when down, x spans 9..33 and y spans 7..31.
        if (SHORT1FROMMP(mp1) == 40 && SHORT2FROMMP(mp1) == BN_PAINT) {
            auto *ub = static_cast<PUSERBUTTON>(mp2);
            RECTL r;
            WinQueryWindowRect(ub->hwnd, &r);
            bool down = ub->fsState & BDS_HILITED;
            WinFillRect(ub->hps, &r, SYSCLR_BUTTONMIDDLE);
            RECTL in{r.xLeft + 8 + down, r.yBottom + 8 - down, r.xRight - 8 + down,
                     r.yTop - 8 - down};
            WinFillRect(ub->hps, &in, SYSCLR_WINDOWTEXT);
            return 0;
        }
        // Reads the selected index, then the dpi stored in that item's handle. Selecting index 2
        // ("16M Farben") sets label 11 to "300 dpi".
        if (SHORT1FROMMP(mp1) == 10 && SHORT2FROMMP(mp1) == CBN_EFCHANGE) {
            auto sel = SHORT1FROMMR(
                WinSendDlgItemMsg(hwnd, 10, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), 0));
            auto dpi =
                LONGFROMMR(WinSendDlgItemMsg(hwnd, 10, LM_QUERYITEMHANDLE, MPFROMSHORT(sel), 0));
            WinSetDlgItemText(hwnd, 11, (std::to_string(dpi) + " dpi").c_str());
        }
        break;
    // Standard (50) and the user button (40) are answered here and never reach WinDefDlgProc.
    // Other commands, such as OK and Cancel, pass on.
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == 50 || SHORT1FROMMP(mp1) == 40) return 0;
        break;
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The help file and the help instance that serves the main window.
HWND make_help(HAB hab, HMODULE hmod)
{
    // Written into the output folder before the help instance is created. Its panels 100, 200 and
    // 20 match ID_MAIN, ID_DLG and spin button 20.
    std::string helpFile = (g_out / "pmdemo.hlp").string();
    std::ofstream(helpFile)
        << ":panel 100 Das Fenster\nDas Hauptfenster des Beispiels.\n"
           ":panel 200 Einstellungen\nHier werden Modus, Time-Out und Anzeige gewählt.\n"
           ":panel 20 Time-Out\nSekunden ohne neue Zeile, nach denen ein Scan endet.\n"
           "Erlaubt sind 4 bis 120 Sekunden.\n";
    // Static, so the title array stays valid for the life of the program.
    static char title[] = "Hilfe für pmdemo";
    HELPINIT hi{};
    hi.cb = sizeof hi;
    hi.phtHelpTable = PHELPTABLE_FROM_RESOURCE(ID_MAIN);
    hi.hmodHelpTableModule = hmod;
    hi.pszHelpWindowTitle = title;
    hi.pszHelpLibraryName = helpFile.data(); // read while the instance is made
    return WinCreateHelpInstance(hab, &hi);
}

// FCF_MENU and FCF_ACCELTABLE load the ID_MAIN menu and accelerators from hmod. The "DemoClient"
// class must already be registered, as main does. run_until_idle lets the frame paint before the
// screenshot.
HWND make_main_window(HMODULE hmod, HWND help)
{
    ULONG fcf =
        FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_ACCELTABLE;
    HWND client = NULLHANDLE;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "DemoClient", "pmdemo - Fenster", 0,
                                    hmod, ID_MAIN, &client);
    WinAssociateHelpInstance(help, frame);
    WinSetWindowPos(frame, HWND_TOP, 40, 60, 640, 420,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    zev::pm::run_until_idle();
    shot("frame");
    return frame;
}

// What the user does inside the settings dialog: every control in turn.
void work_settings_dialog(HWND dlg)
{
    using namespace zev::pm::input;
    // Selecting entry 2 triggers the dpi update. The first click on the drop-down button opens the
    // list and the second closes it again.
    HWND list = WinWindowFromID(dlg, 10);
    choose_list_entry(list, 2);
    auto clickEntry = [&] { // the drop-down button at the top right
        RECTL r;
        WinQueryWindowRect(list, &r);
        click(list, r.xRight - 5, r.yTop - 5);
    };
    clickEntry(); // open the list to show it
    shot("dialog-list-open");
    clickEntry();
    // Two up-arrow steps on the time-out. Clicking check box 31 checks it.
    spin_arrow(WinWindowFromID(dlg, 20), true);
    spin_arrow(WinWindowFromID(dlg, 20), true);
    click(WinWindowFromID(dlg, 31), 4, 4);
    // The user button is held between press and release, so the screenshot shows its hilited
    // drawing.
    press(WinWindowFromID(dlg, 40), 5, 5);
    shot("dialog-userbutton-held");
    release(WinWindowFromID(dlg, 40), 5, 5);
    // Clicking the spin field first gives it the focus, so the help button shows the subtable
    // entry for 20.
    click(WinWindowFromID(dlg, 20), 5, 5); // the help button tells about the focus field
    click(WinWindowFromID(dlg, 1001));
    shot("dialog-help");
    // Releasing OK ends the dialog, and WinDlgBox returns DID_OK.
    press(WinWindowFromID(dlg, DID_OK), 5, 5);
    shot("dialog-ok-pressed");
    release(WinWindowFromID(dlg, DID_OK), 5, 5);
}

// The settings dialog through the accelerator; the user works every control.
void run_settings_dialog()
{
    // The modal driver runs while WinDlgBox holds the dialog. The message box policy stands in for
    // the user: it takes a screenshot and answers OK. Ctrl+e reaches the accelerator table and
    // becomes IDM_SETTINGS in client_proc. The driver is cleared afterwards so no later modal loop
    // reruns it.
    zev::pm::set_modal_driver(work_settings_dialog);
    zev::pm::set_message_box_policy([](const zev::pm::MessageBoxRecord &) {
        shot("messagebox");
        return static_cast<ULONG>(MBID_OK);
    });
    zev::pm::input::character('e', zev::pm::input::Ctrl);
    zev::pm::set_modal_driver(nullptr);
    zev::pm::run_until_idle();
    shot("after");
}

// The file menu's quit item ends the loop, chosen by keyboard: F10, the file
// menu opens, Up wraps to its last item, Enter.
void quit_by_menu(HWND frame)
{
    // If the keyboard path did not post the quit, the item is chosen directly on the menu, so the
    // loop in main still ends.
    zev::pm::input::key(VK_F10);
    zev::pm::input::key(VK_DOWN);
    shot("menu-file-open");
    zev::pm::input::key(VK_UP);
    shot("menu-quit-selected");
    zev::pm::input::key(VK_ENTER);
    if (!zev::pm::quit_posted())
        zev::pm::input::choose_menu_item(WinWindowFromID(frame, FID_MENU), IDM_QUIT);
}

} // namespace

int main(int argc, char **argv)
{
    // Order matters: the module is registered before find_module and WinCreateStdWindow use it,
    // and the client class is registered before the frame is made. The help instance exists before
    // the frame so it can be associated with it.
    g_out = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(g_out);
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    zev::pm::use_virtual_clock(true);
    HMODULE hmod = zev::res::register_module("pmdemo", kTable);
    WinRegisterClass(hab, "DemoClient", client_proc, CS_SIZEREDRAW, 0);
    HWND help = make_help(hab, hmod);
    HWND frame = make_main_window(hmod, help);
    run_settings_dialog();
    quit_by_menu(frame);
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    WinDestroyWindow(frame);
    WinDestroyHelpInstance(help);
    for (const auto &m : zev::pm::message_box_transcript())
        std::printf("message box %lu \"%s\": answer %lu\n", static_cast<unsigned long>(m.idWindow),
                    m.title.c_str(), static_cast<unsigned long>(m.answer));
    WinTerminate(hab);
    // Exits with 0 only when exactly one message box was recorded, the one after the settings
    // dialog.
    return zev::pm::message_box_transcript().size() == 1 ? 0 : 1;
}
