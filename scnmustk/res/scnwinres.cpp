// scnwinres.cpp -- menu 2003, accelerator table 2003, icon 2003 and the
// dialog templates 6100 and 6200. The texts are UTF-8 forms of the code
// page 437 originals.
#include "scnwinres.h"

#include "../scnmod.h"

using zev::res::DialogItem;
using zev::res::Menu;
using zev::res::MenuItem;
using zev::res::PresParam;

namespace {

// Every separator carries this id, so no separator is looked up by id.
constexpr USHORT kSep = 0xFFFF;

// ---- menu 2003: its one top item carries the submenu that replaces the
// frame's system submenu.
const MenuItem kOpenItems[] = {
    {IDM_SETTINGS, "~Einstellungen...\tStrg+E", 0x2000, 0, nullptr},
    {IDM_INFO, "~Info...\tStrg+I", MIS_TEXT, 0, nullptr},
};
const Menu kOpenMenu{kOpenItems};

// Three items are MIS_SYSCOMMAND and go to the frame's help handling. IDM_HELPFORHELP is an
// ordinary command id.
const MenuItem kHelpItems[] = {
    {SC_HELPINDEX, "Hilfe~index...", MIS_SYSCOMMAND, MIA_CHECKED, nullptr},
    {SC_HELPEXTENDED, "~Erweiterte Hilfe...", MIS_SYSCOMMAND, 0, nullptr},
    {IDM_HELPFORHELP, "Hilfe für Hilfefunktion...", 0, 0, nullptr},
    {SC_HELPKEYS, "Hilfe für ~Tasten..", MIS_SYSCOMMAND, 0, nullptr},
};
const Menu kHelpMenu{kHelpItems};

// System commands in place of the frame's own system submenu, which replace_system_menu destroys.
// The key texts match the Ctrl+F-key rows of kAccels.
const MenuItem kWindowItems[] = {
    {SC_RESTORE, "~Wiederherstellen\tStrg+F5", MIS_SYSCOMMAND, 0, nullptr},
    {SC_MOVE, "~Bewegen\tStrg+F7", MIS_SYSCOMMAND, 0, nullptr},
    {SC_SIZE, "~Größe ändern\tStrg+F8", MIS_SYSCOMMAND, 0, nullptr},
    {SC_MINIMIZE, "~Sinnbild\tStrg+F9", MIS_SYSCOMMAND, 0, nullptr},
    {SC_MAXIMIZE, "~Vollbild\tStrg+F10", MIS_SYSCOMMAND, 0, nullptr},
    {kSep, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {SC_CLOSE, "~Schließen\tStrg+F4", MIS_SYSCOMMAND, 0, nullptr},
    {kSep, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {SC_NEXT, "~Nächstes Fenster\tStrg+F6", MIS_SYSCOMMAND, 0, nullptr},
};
const Menu kWindowMenu{kWindowItems};

// MIS_CONDCASCADE on the two submenus is a marker for replace_system_menu. It sets
// MS_CONDITIONALCASCADE on each marked submenu and clears the marker. It also disables
// IDM_TAKEOVER after the menu is swapped in.
const MenuItem kSysItems[] = {
    {IDM_OPEN, "~Öffnen", MIS_SUBMENU | MIS_CONDCASCADE, 0, &kOpenMenu},
    {IDM_HELP, "~Hilfe", MIS_SUBMENU | MIS_CONDCASCADE, 0, &kHelpMenu},
    {kSep, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {IDM_SCAN, "~Scannen\tStrg+S", MIS_TEXT, 0, nullptr},
    {IDM_TAKEOVER, "Über~nehmen\tStrg+N", MIS_TEXT, 0, nullptr},
    {IDM_FITSIZE, "~Größe anpassen\tStrg+A", MIS_TEXT, 0, nullptr},
    {kSep, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {IDM_WINDOW, "~Fenster", MIS_TEXT | MIS_SUBMENU, 0, &kWindowMenu},
    {kSep, nullptr, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {SC_CLOSE, "Sch~ließen", MIS_SYSCOMMAND, 0, nullptr},
};
const Menu kSysMenu{kSysItems};

// The one top item, SC_SYSMENU, carries kSysMenu. replace_system_menu queries this item in the
// loaded menu and moves its submenu into the frame's system menu.
const MenuItem kTopItems[] = {{SC_SYSMENU, nullptr, MIS_TEXT | MIS_SUBMENU, 0, &kSysMenu}};
// Menu 2003, loaded with WinLoadMenu by ID_SCANNER.
const zev::res::MenuResource kMenus[] = {{ID_SCANNER, {kTopItems}}};

// ---- accelerator table 2003 ------------------------------------------------------
constexpr USHORT kCtrlSys = AF_VIRTUALKEY | AF_CONTROL | AF_SYSCOMMAND;
constexpr USHORT kAlt = AF_VIRTUALKEY | AF_ALT;
// AF_CHAR matches the typed character, so each letter needs one row for upper case and one for
// lower case.
constexpr USHORT kCtrlChar = AF_CHAR | AF_CONTROL;
// Ctrl+F-key rows send system commands, the letter rows send the module's menu ids, and Esc sends
// DID_CANCEL.
const ACCEL kAccels[] = {
    {kCtrlSys, VK_F6, SC_NEXT},
    {kCtrlSys, VK_F4, SC_CLOSE},
    {kCtrlSys, VK_F5, SC_RESTORE},
    {kCtrlSys, VK_F7, SC_MOVE},
    {kCtrlSys, VK_F8, SC_SIZE},
    {kCtrlSys, VK_F9, SC_MINIMIZE},
    {kCtrlSys, VK_F10, SC_MAXIMIZE},
    {kAlt, VK_F4, 32772},
    {kAlt, VK_F5, 32776},
    {kAlt, VK_F7, 32769},
    {kAlt, VK_F8, 32768},
    {kAlt, VK_F9, 32770},
    {kAlt, VK_F10, 32771},
    {kCtrlChar, 'A', IDM_FITSIZE},
    {kCtrlChar, 'a', IDM_FITSIZE},
    {kCtrlChar, 'i', IDM_INFO},
    {kCtrlChar, 'I', IDM_INFO},
    {kCtrlChar, 'e', IDM_SETTINGS},
    {kCtrlChar, 'E', IDM_SETTINGS},
    {kCtrlChar, 'S', IDM_SCAN},
    {kCtrlChar, 's', IDM_SCAN},
    {kCtrlChar, 'N', IDM_TAKEOVER},
    {kCtrlChar, 'n', IDM_TAKEOVER},
    {AF_VIRTUALKEY, VK_ESC, DID_CANCEL},
};
// Pins the row count: 7 Ctrl+F-key rows + 6 Alt rows + 10 letter rows + 1 Esc row = 24.
static_assert(std::size(kAccels) == 24);
// The frame picks this table up through FCF_ACCELTABLE under ID_SCANNER.
const zev::res::AccelResource kAccelTables[] = {{ID_SCANNER, kAccels, 437}};

// The icon carries only its id; FCF_ICON in the frame flags fetches it by ID_SCANNER.
const zev::res::IconResource kIcons[] = {{ID_SCANNER}};

// ---- dialog 6100 -----------------------------------------------------------------------
constexpr ULONG kText = WS_VISIBLE | WS_GROUP | SS_TEXT | SS_DT_LEFT;
// Group boxes are static frames with id -1; nothing addresses them.
constexpr ULONG kGroup = WS_VISIBLE | WS_GROUP | SS_GROUPBOX;
constexpr ULONG kSpin =
    WS_VISIBLE | WS_TABSTOP | SPBS_NUMERICONLY | SPBS_JUSTRIGHT | SPBS_MASTER | SPBS_FASTSPIN;
// Pins the low 16 bits, the spin button's own style bits, at 0x0115. A changed flag definition
// then fails at compile time.
static_assert((kSpin & 0xFFFF) == 0x0115);
constexpr ULONG kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr ULONG kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// BS_HELP turns a press into a help request instead of a command. BS_NOPOINTERFOCUS leaves the
// focus where it was when the button is clicked.
constexpr ULONG kHelpButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP | BS_NOPOINTERFOCUS;

// Positions are dialog units from the lower left, so a larger y sits higher. For example, the top
// group box spans y 115 to 173. Labels have id -1, but the warm-up texts and units carry IDC_WARM*
// ids so code can reach them.
const DialogItem kSettingsItems[] = {
    {WC_STATIC, nullptr, -1, 8, 115, 240, 58, kGroup},
    {WC_STATIC, "Auflösung:", -1, 12, 155, 50, 8, kText},
    {WC_STATIC, "dpi", IDC_DPI, 67, 155, 50, 8, kText},
    {WC_STATIC, "Scan-Modus:", -1, 12, 140, 52, 8, kText},
    {WC_COMBOBOX, nullptr, IDC_MODES, 67, 115, 150, 35, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST},
    {WC_BUTTON, "~Nachlesen", IDC_REREAD, 12, 120, 107, 12, kPush},
    {WC_STATIC, nullptr, -1, 8, 25, 240, 90, kGroup},
    {WC_STATIC, "Time-Out:", -1, 12, 95, 50, 8, kText},
    {WC_STATIC, "Sek.", -1, 99, 95, 20, 8, kText},
    {WC_SPINBUTTON, nullptr, IDC_TIMEOUT, 67, 94, 30, 12, kSpin},
    {WC_STATIC, "Scan-Breite:", -1, 12, 80, 50, 8, kText},
    {WC_STATIC, "mm", -1, 99, 80, 20, 8, kText},
    {WC_SPINBUTTON, nullptr, IDC_WIDTH, 67, 79, 30, 12, kSpin},
    {WC_STATIC, "Scan-Länge:", -1, 12, 65, 50, 8, kText},
    {WC_STATIC, "mm", -1, 99, 65, 20, 8, kText},
    {WC_SPINBUTTON, nullptr, IDC_LENGTH, 67, 64, 30, 12, kSpin},
    {WC_STATIC, nullptr, -1, 125, 60, 115, 50, kGroup},
    {WC_BUTTON, "~Scanner-Vorwärmen", IDC_WARMUP, 130, 95, 100, 10, kCheck},
    {WC_STATIC, "Erstes Mal:", IDC_WARMFIRSTTXT, 142, 80, 47, 8, kText},
    {WC_STATIC, "Sek.", IDC_WARMFIRSTUNIT, 219, 80, 17, 8, kText},
    {WC_SPINBUTTON, nullptr, IDC_WARMFIRST, 187, 79, 30, 12, kSpin},
    {WC_STATIC, "Weitere:", IDC_WARMNEXTTXT, 142, 65, 47, 8, kText},
    {WC_STATIC, "Sek.", IDC_WARMNEXTUNIT, 219, 65, 17, 8, kText},
    {WC_SPINBUTTON, nullptr, IDC_WARMNEXT, 187, 64, 30, 12, kSpin},
    {WC_STATIC, nullptr, -1, 125, 30, 115, 30, kGroup},
    {WC_BUTTON, "~Echtzeit-Anzeige", IDC_DISPLAY, 130, 44, 80, 10, kCheck},
    {WC_BUTTON, "~Bild scrollen", IDC_SCROLL, 130, 32, 80, 10, kCheck},
    {WC_BUTTON, "~Standard", DID_STANDARD, 12, 30, 107, 12, kPush},
    {WC_BUTTON, "OK", DID_OK, 8, 4, 40, 12, kPush | BS_DEFAULT | WS_GROUP},
    {WC_BUTTON, "Abbruch", DID_CANCEL, 56, 4, 40, 12, kPush},
    {WC_BUTTON, "Hilfe", DID_HELP, 104, 4, 40, 12, kHelpButton},
};
// Pins the control count of dialog 6100.
static_assert(std::size(kSettingsItems) == 31);

// ---- dialog 6200 -----------------------------------------------------------------------
const PresParam kValueColour[] = {{PP_FOREGROUNDCOLOR, -17}};
// Unlike kText, this style has no WS_GROUP.
constexpr ULONG kInfoText = WS_VISIBLE | SS_TEXT | SS_DT_LEFT;
// Label and value statics in pairs. Each value has an IDT_* id, starts without text and is drawn
// with kValueColour.
const DialogItem kInfoItems[] = {
    {WC_STATIC, "SPI-Version:", -1, 8, 122, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_SPIVER, 95, 122, 100, 8, kInfoText, kValueColour},
    {WC_STATIC, "Treiber Version:", -1, 8, 110, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_DRVVER, 95, 110, 100, 8, kInfoText, kValueColour},
    {WC_STATIC, "Hersteller:", -1, 8, 98, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_MANUFACT, 95, 98, 125, 8, kInfoText, kValueColour},
    {WC_STATIC, "Scanner-Typ:", -1, 8, 86, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_CLASS, 95, 86, 125, 8, kInfoText, kValueColour},
    {WC_STATIC, "max. Scan-Breite", -1, 8, 74, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_WIDTH, 95, 74, 100, 8, kInfoText, kValueColour},
    {WC_STATIC, "I/O Port-Adresse:", -1, 8, 62, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_IOBASE, 95, 62, 100, 8, kInfoText, kValueColour},
    {WC_STATIC, "I/O Port-Adressraum:", -1, 8, 50, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_IOLENGTH, 95, 50, 100, 8, kInfoText, kValueColour},
    {WC_STATIC, "IRQ Nummer:", -1, 8, 38, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_IRQ, 95, 38, 100, 8, kInfoText, kValueColour},
    {WC_STATIC, "DMA Kanal:", -1, 8, 26, 90, 8, kInfoText},
    {WC_STATIC, nullptr, IDT_DMA, 95, 26, 100, 8, kInfoText, kValueColour},
    {WC_BUTTON, "OK", DID_OK, 10, 4, 40, 12, kPush | BS_DEFAULT},
    {WC_BUTTON, "Hilfe", DID_HELP, 56, 4, 40, 12, kHelpButton},
};
// Nine label/value pairs plus OK and Help give 20.
static_assert(std::size(kInfoItems) == 20);

// A title bar, a system menu and a fixed dialog border, with no sizing border.
constexpr ULONG kDlgFrame = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
// Fields: id, title, frame flags, style, font, x, y, cx, cy, items. Dialog 6100's groups at x 8
// with width 240 end at 248, inside its width of 256.
const zev::res::DialogTemplate kDialogs[] = {
    {IDD_SETTINGS, "Scanner-Einstellungen", kDlgFrame, WS_VISIBLE, "10.Helv", 5, 5, 256, 185,
     kSettingsItems},
    {IDD_INFO, "Scanner-Informationen", kDlgFrame, WS_VISIBLE, "10.Helv", 18, 20, 230, 136,
     kInfoItems},
};

} // namespace

namespace scnres {
// These spans view the arrays above. scnres_tmp.cpp and register_resources in scnentry.cpp place
// them in a ResourceTable.
const std::span<const zev::res::MenuResource> menus{kMenus};
const std::span<const zev::res::AccelResource> accelTables{kAccelTables};
const std::span<const zev::res::DialogTemplate> dialogs{kDialogs};
const std::span<const zev::res::IconResource> icons{kIcons};
} // namespace scnres
