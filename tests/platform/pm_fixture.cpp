// pm_fixture.cpp -- the window-system tests' fixture and resources.

#include "pm_fixture.h"

namespace pmtest {

namespace {

using zev::res::MenuItem;

// The scanner's system menu, in short: two conditional cascades (style bit
// 0x0100 in the resource), a plain submenu, separators, commands.
const MenuItem kOpenItems[] = {
    {IDM_SETTINGS, "~Einstellungen...\tStrg+E", 0x2000, 0, nullptr},
    {IDM_INFO, "~Info...\tStrg+I", MIS_TEXT, 0, nullptr},
};
// The open cascade has no checked item, so choosing its parent item runs its first entry,
// IDM_SETTINGS, which is what ChoosingItemsAsAUser expects.
const zev::res::Menu kOpenMenu{kOpenItems};
const MenuItem kHelpItems[] = {
    {SC_HELPINDEX, "Hilfe~index...", MIS_SYSCOMMAND, MIA_CHECKED, nullptr},
    {SC_HELPEXTENDED, "~Erweiterte Hilfe...", MIS_SYSCOMMAND, 0, nullptr},
    {IDM_HELPFORHELP, "Hilfe für Hilfefunktion...", 0, 0, nullptr},
};
// SC_HELPINDEX carries MIA_CHECKED, which makes it the help cascade's default item.
// AttributeSearchThroughSubmenus reads that MIA_CHECKED back with a full 0xFFFF mask.
const zev::res::Menu kHelpMenu{kHelpItems};
const MenuItem kWindowItems[] = {
    {SC_RESTORE, "~Wiederherstellen\tStrg+F5", MIS_SYSCOMMAND, 0, nullptr},
    {SC_MINIMIZE, "~Sinnbild\tStrg+F9", MIS_SYSCOMMAND, 0, nullptr},
    {SC_CLOSE, "~Schließen\tStrg+F4", MIS_SYSCOMMAND, 0, nullptr},
};
// The parent item IDM_WINDOW in kSysItems has no 0x0100 bit, so replace_system_menu leaves this
// submenu a plain one.
const zev::res::Menu kWindowMenu{kWindowItems};
// The order of these items matters. ItemMessages expects 8 items and IDM_SCAN at position 3:
// position 0 is Open, 1 is Help, 2 is the first separator and 3 is Scan. Both separators share the
// id 0xFFFF.
const MenuItem kSysItems[] = {
    {IDM_OPEN, "~Öffnen", MIS_SUBMENU | 0x0100, 0, &kOpenMenu},
    {IDM_HELP, "~Hilfe", MIS_SUBMENU | 0x0100, 0, &kHelpMenu},
    {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {IDM_SCAN, "~Scannen\tStrg+S", MIS_TEXT, 0, nullptr},
    {IDM_TAKEOVER, "Über~nehmen\tStrg+N", MIS_TEXT, 0, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {IDM_WINDOW, "~Fenster", MIS_TEXT | MIS_SUBMENU, 0, &kWindowMenu},
    {SC_CLOSE, "Sch~ließen", MIS_SYSCOMMAND, 0, nullptr},
};
// Only IDM_OPEN and IDM_HELP combine MIS_SUBMENU with 0x0100. They are the two items that
// replace_system_menu turns into conditional cascades.
const zev::res::Menu kSysMenu{kSysItems};
// The single top item has the id SC_SYSMENU. replace_system_menu and ItemMessages query it by that
// id to lift out kSysMenu's window.
const MenuItem kTopItems[] = {{SC_SYSMENU, nullptr, MIS_TEXT | MIS_SUBMENU, 0, &kSysMenu}};
// WinLoadMenu with ID_RES finds the menu here, and so does a frame whose FRAMECDATA names ID_RES
// with FCF_MENU (MenuBarFromResources).
const zev::res::MenuResource kMenus[] = {{ID_RES, {kTopItems}}};

// Letters appear in both cases so that Ctrl with either case translates. Only the Ctrl+F4 row
// carries AF_SYSCOMMAND, so it arrives as SC_CLOSE at the frame. Alt+F4 becomes a plain WM_COMMAND
// with id 32772. Ctrl+x has no row and reaches the client as WM_CHAR.
const ACCEL kAccels[] = {
    {AF_VIRTUALKEY | AF_CONTROL | AF_SYSCOMMAND, VK_F4, SC_CLOSE},
    {AF_VIRTUALKEY | AF_ALT, VK_F4, 32772},
    {AF_CHAR | AF_CONTROL, 'e', IDM_SETTINGS},
    {AF_CHAR | AF_CONTROL, 'E', IDM_SETTINGS},
    {AF_CHAR | AF_CONTROL, 'S', IDM_SCAN},
    {AF_CHAR | AF_CONTROL, 's', IDM_SCAN},
    {AF_VIRTUALKEY, VK_ESC, DID_CANCEL},
};
// This table is registered under ID_RES, the resource id that make_frame's FRAMECDATA names. That
// is why the first test finds an accelerator table on the frame.
const zev::res::AccelResource kAccelTables[] = {{ID_RES, kAccels}};

// String 6100 is 25 characters long, which StringsFromResources checks both in full and cut to an
// 8-byte buffer. Id 9404 also has its own row in kHelpTable.
const zev::res::StringResource kStrings[] = {
    {6100, "Halvorn Zidiv/2 - Scannen"},
    {9404,
     "Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über Scanner nicht möglich."},
};

const zev::res::PresParam kValueColour[] = {{PP_FOREGROUNDCOLOR, -17}};
// Each row gives the class, text, id, x, y, cx, cy and style, followed by optional presentation
// parameters. Labels that nothing addresses use the id -1.
const zev::res::DialogItem kDlgItems[] = {
    {WC_STATIC, nullptr, -1, 8, 115, 240, 58, WS_VISIBLE | WS_GROUP | SS_GROUPBOX},
    {WC_STATIC, "Auflösung:", -1, 12, 155, 50, 8, WS_VISIBLE | WS_GROUP | SS_TEXT},
    {WC_STATIC, "dpi", 6114, 67, 155, 50, 8, WS_VISIBLE | WS_GROUP | SS_TEXT, kValueColour},
    {WC_COMBOBOX, nullptr, 6110, 67, 115, 150, 35, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST},
    {WC_BUTTON, "~Nachlesen", 6101, 12, 120, 50, 12, WS_VISIBLE | WS_TABSTOP},
    {WC_SPINBUTTON, nullptr, 6111, 67, 94, 30, 12, WS_VISIBLE | WS_TABSTOP | 0x0115},
    {WC_BUTTON, "~Scanner-Vorwärmen", 6120, 130, 95, 100, 10,
     WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
    {WC_BUTTON, nullptr, 6140, 230, 30, 12, 12, WS_VISIBLE | BS_USERBUTTON},
    {WC_BUTTON, "OK", DID_OK, 8, 4, 40, 12, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFAULT},
    {WC_BUTTON, "Abbruch", DID_CANCEL, 56, 4, 40, 12, WS_VISIBLE | WS_TABSTOP},
    {WC_BUTTON, "Hilfe", 1001, 104, 4, 40, 12,
     WS_VISIBLE | WS_TABSTOP | BS_HELP | BS_NOPOINTERFOCUS},
};
// ID_BADDLG is built from these two rows: a plain label and an item whose class is given as
// "NoSuchClass".
const zev::res::DialogItem kBadItems[] = {
    {WC_STATIC, "ok", -1, 8, 8, 40, 8, WS_VISIBLE | SS_TEXT},
    {"NoSuchClass", "x", 7, 8, 20, 40, 8, WS_VISIBLE},
};
// A label whose rectangle reaches into the value beside it, the top row
// 6 units under the template's top edge (as in the information dialog).
const zev::res::PresParam kRedValue[] = {{PP_FOREGROUNDCOLOR, CLR_RED}};
// The overlap is worked out as follows. The label starts at x 8 and is 90 wide, so it ends at 98,
// while the value starts at 95, giving 3 units of overlap. The top row sits at y 122 and is 8
// high, so its top is at 130, which is 6 under the template's height of 136.
const zev::res::DialogItem kInfoItems[] = {
    {WC_STATIC, "SPI-Version:", -1, 8, 122, 90, 8, WS_VISIBLE | SS_TEXT},
    {WC_STATIC, "2ABh", 6201, 95, 122, 100, 8, WS_VISIBLE | SS_TEXT, kRedValue},
    {WC_STATIC, "I/O Port-Adressraum:", -1, 8, 110, 90, 8, WS_VISIBLE | SS_TEXT},
    {WC_STATIC, "4", 6202, 95, 110, 100, 8, WS_VISIBLE | SS_TEXT, kRedValue},
    {WC_BUTTON, "OK", DID_OK, 10, 4, 40, 12, WS_VISIBLE | WS_TABSTOP | BS_DEFAULT},
};
// The fields are id, title, frame flags, style, font, x, y, cx, cy and items. The info dialog's cy
// of 136 gives the 6-unit top margin described above kRedValue.
const zev::res::DialogTemplate kDialogs[] = {
    {ID_INFODLG, "Scanner-Informationen", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, WS_VISIBLE,
     "10.Helv", 18, 20, 230, 136, kInfoItems},
    {ID_DLG, "Scanner-Einstellungen", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, WS_VISIBLE,
     "10.Helv", 5, 5, 256, 185, kDlgItems},
    {ID_BADDLG, "Kaputt", FCF_TITLEBAR | FCF_DLGBORDER, WS_VISIBLE, "10.Helv", 5, 5, 100, 50,
     kBadItems},
};

// ID_RES, ID_DLG and string 9404 each get a row. ID_DLG's row pairs with kSubDlg, which is
// registered under the same id below.
const zev::res::HelpTableEntry kHelpTable[] = {
    {ID_RES, ID_RES, ID_RES}, {ID_DLG, ID_DLG, ID_DLG}, {9404, 9404, 9404}, {0, 0, 0}};
const zev::res::HelpTableResource kHelpTables[] = {{ID_RES, kHelpTable}};
// The subtable lists the combo box (6110), the spin button (6111) and the check box (6120) from
// kDlgItems, each paired with its own id.
const zev::res::HelpSubtableEntry kSubDlg[] = {{6110, 6110}, {6111, 6111}, {6120, 6120}, {0, 0}};
const zev::res::HelpSubtableResource kHelpSubtables[] = {{ID_DLG, kSubDlg}};

// The designated initializers name only the tables this module fills; register_module takes the
// whole set in one call.
const zev::res::ResourceTable kTable{.menus = kMenus,
                                     .accelTables = kAccelTables,
                                     .strings = kStrings,
                                     .dialogs = kDialogs,
                                     .helpTables = kHelpTables,
                                     .helpSubtables = kHelpSubtables};

} // namespace

HMODULE test_module()
{
    // The returned handle is what WinLoadMenu, WinLoadString and the hmodResources field of
    // FRAMECDATA take.
    return zev::res::register_module("PmTestModule", kTable);
}

void PmTest::SetUp()
{
    // The window system is reset first so that no window or state from an earlier test remains.
    // After that the desktop is 1024 x 768, which MinimizeMaximizeRestore relies on when it checks
    // a maximized width of at least 1024.
    zev::pm::reset();
    zev::gpi::reset_desktop(1024, 768);
    zev::pm::use_virtual_clock(true);
    zev::clear_events();
    clear_log();
    // The "Recorded" class registered here is the client class that make_frame and the other tests
    // create.
    zevtest::register_recorded_class();
}

void PmTest::TearDown()
{
    // The reset and log clear here leave nothing behind for the next test's SetUp.
    zev::pm::reset();
    clear_log();
}

HWND PmTest::make_frame(HWND parent, LONG x, LONG y, LONG cx, LONG cy, HWND *client)
{
    // The fields are cb, the creation flags, the module and the resource id. The first FrameMenu
    // test checks that these flags give a system menu, a title bar, min/max buttons and an
    // accelerator table, but no menu bar.
    FRAMECDATA fcd{10, 0xD03B, static_cast<USHORT>(test_module()), ID_RES};
    // The frame is created with no size. It is placed only after the client exists, so that the
    // frame lays out its client at the final size.
    HWND frame = WinCreateWindow(parent, WC_FRAME, nullptr, 0, 0, 0, 0, 0, parent, HWND_TOP, ID_RES,
                                 &fcd, nullptr);
    // The FID_CLIENT id is what makes the frame treat this window as its client, placing it inside
    // the borders and showing it.
    HWND c = WinCreateWindow(frame, "Recorded", nullptr, WS_SYNCPAINT, 0, 0, 0, 0, frame, HWND_TOP,
                             FID_CLIENT, nullptr, nullptr);
    // client may be null for callers that only need the frame.
    if (client) *client = c;
    // SWP_ACTIVATE makes the frame the active window, and the focus goes to its client, as the
    // first test checks.
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    // Draining posted messages here means tests start from a settled window system, with paints
    // and activation already delivered.
    zev::pm::run_until_idle();
    return frame;
}

std::string PmTest::tmp_path(const std::string &name) const
{
    // tmp_ is mutable, so this const method can create the folder lazily. Tests that write no file
    // create none.
    if (!tmp_) tmp_ = std::make_unique<zevtest::TempDir>();
    return tmp_->file(name);
}

} // namespace pmtest
