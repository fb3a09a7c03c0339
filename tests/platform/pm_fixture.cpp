// pm_fixture.cpp -- the window-system tests' fixture, recorder and resources.

#include "pm_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace pmtest {

namespace {
std::vector<Msg> g_log;

using zev::res::MenuItem;

// The scanner's system menu, in short: two conditional cascades (style bit
// 0x0100 in the resource), a plain submenu, separators, commands.
const MenuItem kOpenItems[] = {
    {IDM_SETTINGS, "~Einstellungen...\tStrg+E", 0x2000, 0, nullptr},
    {IDM_INFO, "~Info...\tStrg+I", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kOpenMenu{kOpenItems};
const MenuItem kHelpItems[] = {
    {SC_HELPINDEX, "Hilfe~index...", MIS_SYSCOMMAND, MIA_CHECKED, nullptr},
    {SC_HELPEXTENDED, "~Erweiterte Hilfe...", MIS_SYSCOMMAND, 0, nullptr},
    {IDM_HELPFORHELP, "Hilfe für Hilfefunktion...", 0, 0, nullptr},
};
const zev::res::Menu kHelpMenu{kHelpItems};
const MenuItem kWindowItems[] = {
    {SC_RESTORE, "~Wiederherstellen\tStrg+F5", MIS_SYSCOMMAND, 0, nullptr},
    {SC_MINIMIZE, "~Sinnbild\tStrg+F9", MIS_SYSCOMMAND, 0, nullptr},
    {SC_CLOSE, "~Schließen\tStrg+F4", MIS_SYSCOMMAND, 0, nullptr},
};
const zev::res::Menu kWindowMenu{kWindowItems};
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
const zev::res::Menu kSysMenu{kSysItems};
const MenuItem kTopItems[] = {{SC_SYSMENU, nullptr, MIS_TEXT | MIS_SUBMENU, 0, &kSysMenu}};
const zev::res::MenuResource kMenus[] = {{ID_RES, {kTopItems}}};

const ACCEL kAccels[] = {
    {AF_VIRTUALKEY | AF_CONTROL | AF_SYSCOMMAND, VK_F4, SC_CLOSE},
    {AF_VIRTUALKEY | AF_ALT, VK_F4, 32772},
    {AF_CHAR | AF_CONTROL, 'e', IDM_SETTINGS},
    {AF_CHAR | AF_CONTROL, 'E', IDM_SETTINGS},
    {AF_CHAR | AF_CONTROL, 'S', IDM_SCAN},
    {AF_CHAR | AF_CONTROL, 's', IDM_SCAN},
    {AF_VIRTUALKEY, VK_ESC, DID_CANCEL},
};
const zev::res::AccelResource kAccelTables[] = {{ID_RES, kAccels}};

const zev::res::StringResource kStrings[] = {
    {6100, "Halvorn Zidiv/2 - Scannen"},
    {9404,
     "Fehler in Initialisierung der Scanner-Unterstützung;\nErfassen über Scanner nicht möglich."},
};

const zev::res::PresParam kValueColour[] = {{PP_FOREGROUNDCOLOR, -17}};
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
const zev::res::DialogItem kBadItems[] = {
    {WC_STATIC, "ok", -1, 8, 8, 40, 8, WS_VISIBLE | SS_TEXT},
    {"NoSuchClass", "x", 7, 8, 20, 40, 8, WS_VISIBLE},
};
const zev::res::DialogTemplate kDialogs[] = {
    {ID_DLG, "Scanner-Einstellungen", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, WS_VISIBLE,
     "10.Helv", 5, 5, 256, 185, kDlgItems},
    {ID_BADDLG, "Kaputt", FCF_TITLEBAR | FCF_DLGBORDER, WS_VISIBLE, "10.Helv", 5, 5, 100, 50,
     kBadItems},
};

const zev::res::HelpTableEntry kHelpTable[] = {
    {ID_RES, ID_RES, ID_RES}, {ID_DLG, ID_DLG, ID_DLG}, {9404, 9404, 9404}, {0, 0, 0}};
const zev::res::HelpTableResource kHelpTables[] = {{ID_RES, kHelpTable}};
const zev::res::HelpSubtableEntry kSubDlg[] = {{6110, 6110}, {6111, 6111}, {6120, 6120}, {0, 0}};
const zev::res::HelpSubtableResource kHelpSubtables[] = {{ID_DLG, kSubDlg}};

const zev::res::ResourceTable kTable{.menus = kMenus,
                                     .accelTables = kAccelTables,
                                     .strings = kStrings,
                                     .dialogs = kDialogs,
                                     .helpTables = kHelpTables,
                                     .helpSubtables = kHelpSubtables};

const char *name_of(ULONG m)
{
    switch (m) {
    case WM_CREATE:
        return "WM_CREATE";
    case WM_DESTROY:
        return "WM_DESTROY";
    case WM_SIZE:
        return "WM_SIZE";
    case WM_MOVE:
        return "WM_MOVE";
    case WM_SHOW:
        return "WM_SHOW";
    case WM_PAINT:
        return "WM_PAINT";
    case WM_TIMER:
        return "WM_TIMER";
    case WM_COMMAND:
        return "WM_COMMAND";
    case WM_SYSCOMMAND:
        return "WM_SYSCOMMAND";
    case WM_ADJUSTWINDOWPOS:
        return "WM_ADJUSTWINDOWPOS";
    case WM_ACTIVATE:
        return "WM_ACTIVATE";
    case WM_SETFOCUS:
        return "WM_SETFOCUS";
    case WM_CLOSE:
        return "WM_CLOSE";
    case WM_CHAR:
        return "WM_CHAR";
    case WM_CONTROL:
        return "WM_CONTROL";
    case WM_INITMENU:
        return "WM_INITMENU";
    case WM_MENUSELECT:
        return "WM_MENUSELECT";
    case WM_SETWINDOWPARAMS:
        return "WM_SETWINDOWPARAMS";
    default:
        return nullptr;
    }
}

std::string describe(ULONG m)
{
    const char *n = name_of(m);
    if (n) return n;
    std::ostringstream os;
    os << "0x" << std::hex << m;
    return os.str();
}

} // namespace

std::vector<Msg> &log()
{
    return g_log;
}
void clear_log()
{
    g_log.clear();
}

std::vector<Msg> log_of(HWND hwnd)
{
    std::vector<Msg> out;
    for (const Msg &m : g_log)
        if (m.hwnd == hwnd) out.push_back(m);
    return out;
}

::testing::AssertionResult sequence_matches(const std::vector<Msg> &got,
                                            const std::vector<Expected> &want,
                                            const std::vector<ULONG> &ignore)
{
    std::vector<Msg> g;
    for (const Msg &m : got) {
        bool skip = false;
        for (ULONG i : ignore) skip = skip || m.msg == i;
        if (!skip) g.push_back(m);
    }
    size_t gi = 0;
    for (const Expected &e : want) {
        bool sentOk = !(e.flags & (Sent | Posted)) ||
                      (e.flags & Sent && gi < g.size() && g[gi].sent) ||
                      (e.flags & Posted && gi < g.size() && !g[gi].sent);
        if (gi < g.size() && g[gi].msg == e.msg && sentOk) {
            ++gi;
            continue;
        }
        if (e.flags & Optional) continue;
        std::ostringstream os;
        os << "expected " << describe(e.msg) << ((e.flags & Posted) ? " (posted)" : " (sent)")
           << " at " << gi << ", got:";
        for (const Msg &m : g) os << ' ' << describe(m.msg) << (m.sent ? "" : "(p)");
        return ::testing::AssertionFailure() << os.str();
    }
    if (gi != g.size()) {
        std::ostringstream os;
        os << "unexpected trailing messages:";
        for (size_t i = gi; i < g.size(); ++i) os << ' ' << describe(g[i].msg);
        return ::testing::AssertionFailure() << os.str();
    }
    return ::testing::AssertionSuccess();
}

MRESULT recorded_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    g_log.push_back(Msg{hwnd, msg, WinInSendMsg(1) != 0, mp1, mp2});
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HMODULE test_module()
{
    return zev::res::register_module("PmTestModule", kTable);
}

void PmTest::SetUp()
{
    zev::pm::reset();
    zev::gpi::reset_desktop(1024, 768);
    zev::pm::use_virtual_clock(true);
    zev::clear_events();
    clear_log();
    WinRegisterClass(1, "Recorded", recorded_proc, CS_SIZEREDRAW, 8);
}

void PmTest::TearDown()
{
    zev::pm::reset();
    clear_log();
}

HWND PmTest::make_frame(HWND parent, LONG x, LONG y, LONG cx, LONG cy, HWND *client)
{
    FRAMECDATA fcd{10, 0xD03B, static_cast<USHORT>(test_module()), ID_RES};
    HWND frame = WinCreateWindow(parent, WC_FRAME, nullptr, 0, 0, 0, 0, 0, parent, HWND_TOP, ID_RES,
                                 &fcd, nullptr);
    HWND c = WinCreateWindow(frame, "Recorded", nullptr, WS_SYNCPAINT, 0, 0, 0, 0, frame, HWND_TOP,
                             FID_CLIENT, nullptr, nullptr);
    if (client) *client = c;
    WinSetWindowPos(frame, HWND_TOP, x, y, cx, cy, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
    zev::pm::run_until_idle();
    return frame;
}

std::string PmTest::tmp_path(const std::string &name) const
{
    const char *base = std::getenv("ZEV_TEST_TMP");
    std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path().string();
    dir /= "pm";
    std::filesystem::create_directories(dir);
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return (dir / (std::string(info->name()) + "_" + name)).string();
}

} // namespace pmtest
