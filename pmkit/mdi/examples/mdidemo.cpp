// mdidemo -- document windows with the window helper library: a main window
// with "Datei" and "Fenster" menus, one document window per image file
// (scaled to fit, rows kept bottom-up as the scanner hands them over), the
// window menu, tiling and the list of recently used files, all driven through
// the input calls as a user would, with a screenshot after each step.
//
//   mdidemo OUTPUT_DIR [IMAGE ...]
//
// Without images the demo writes three test pictures to OUTPUT_DIR and opens
// those. The recently used files live in OUTPUT_DIR/mdidemo.ini, so a second
// run finds the first run's files in the "Datei" menu.
//
// What the main client does with the notifications is the application's
// choice; here:
//   MDIM_CHILDCHANGE   rebuilds the window menu (the check follows the active
//                      document, destroyed ones leave) and names the active
//                      document in the main window's title;
//   MDIM_CHILDHIDE     rebuilds the window menu;
//   MDIM_CHILDRESTORE  rebuilds the window menu.

#include <imageio/imageio.h>
#include <imageview.h>
#include <mdi.h>
#include <pmgpi.h>
#include <pmprf.h>
#include <pmres.h>
#include <pmsim.h>
#include <pmwin.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

enum : USHORT
{
    ID_MAIN = 100,
    IDM_FILE = 110,
    IDM_OPEN = 111,
    IDM_QUIT = 112,
    IDM_HISTORY = 120, // ... 129
    IDM_WINDOW = 130,
    IDM_TILE = 131,
    IDM_WINDOWS = 140, // ... 149
    ID_WINDOWLIST = 300,
};
constexpr char kApp[] = "MdiDemo";
constexpr char kMoreWindows[] = "~Weitere Fenster...";
constexpr USHORT kHistoryLength = 5;

using zev::res::MenuItem;
const MenuItem kFileItems[] = {
    {IDM_OPEN, "~Öffnen...", MIS_TEXT, MIA_DISABLED, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_HISTORY, MDI_EMPTYHISTORY_TEXT, MIS_TEXT, MIA_DISABLED, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_QUIT, "~Beenden", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kFileMenu{kFileItems};
const MenuItem kWindowItems[] = {
    {IDM_TILE, "~Nebeneinander", MIS_TEXT, 0, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_WINDOWS, kMoreWindows, MIS_TEXT, MIA_DISABLED, nullptr},
};
const zev::res::Menu kWindowMenu{kWindowItems};
const MenuItem kBar[] = {
    {IDM_FILE, "~Datei", MIS_TEXT | MIS_SUBMENU, 0, &kFileMenu},
    {IDM_WINDOW, "~Fenster", MIS_TEXT | MIS_SUBMENU, 0, &kWindowMenu},
};
const zev::res::MenuResource kMenus[] = {{ID_MAIN, {kBar}}};
// The window-list dialog: its list box carries the dialog's own id.
const zev::res::DialogItem kListItems[] = {
    {WC_LISTBOX, "", ID_WINDOWLIST, 6, 26, 188, 80, WS_VISIBLE | WS_TABSTOP},
    {WC_BUTTON, "OK", DID_OK, 6, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
    {WC_BUTTON, "Abbrechen", DID_CANCEL, 52, 4, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
const zev::res::DialogTemplate kDialogs[] = {
    {ID_WINDOWLIST, "Fenster", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, WS_VISIBLE, "10.Helv", 0,
     0, 200, 130, kListItems},
};
const zev::res::ResourceTable kResources{.menus = kMenus, .dialogs = kDialogs};

HMODULE g_hmod = NULLHANDLE;
HWND g_main = NULLHANDLE, g_client = NULLHANDLE;

// ---- document windows: pmkit's picture view as their client ---------------------

bool open_document(const std::string &path)
{
    // Bottom-up, as images handed over by the scanner are.
    HIMAGE image = nullptr;
    const imageio::Result r = imageio::read_file(path, &image, imageio::RowOrder::BottomUp);
    auto view = std::make_unique<pmkit::ImageView>(image, true);
    if (!r || !view->valid()) {
        std::fprintf(stderr, "mdidemo: %s: %s\n", path.c_str(),
                     r ? "kein Bild" : r.message.c_str());
        MdiMenuDel(g_client, IDM_HISTORY, path.c_str());
        return false;
    }
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX;
    HWND docClient = NULLHANDLE;
    const std::string title = std::filesystem::path(path).filename().string();
    HWND frame =
        WinCreateStdWindow(g_client, 0, &fl, "MdiDemoDocument", title.c_str(), 0, 0, 0, &docClient);
    if (!frame) return false;
    WinSetWindowPtr(docClient, 0, view.release());
    // A new document cascades a little below the previous one.
    static LONG offset = 0;
    RECTL rc;
    WinQueryWindowRect(g_client, &rc);
    WinSetWindowPos(frame, HWND_TOP, 10 + offset, rc.yTop - 260 - offset, 320, 250,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    offset = (offset + 24) % 120;
    MdiInitSecondaryFrame(frame);
    MdiMenuAdd(g_client, IDM_HISTORY, path.c_str(), kHistoryLength);
    return true;
}

// ---- the main window --------------------------------------------------------------

void list_windows()
{
    MdiListWindows(g_client, IDM_WINDOWS, kMoreWindows);
}

MRESULT main_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case MDIM_CHILDCHANGE: {
        list_windows();
        std::string title = "MDI-Beispiel";
        if (HWND active = WinQueryWindow(hwnd, QW_TOP)) {
            char buf[100] = {};
            WinQueryWindowText(active, sizeof buf, buf);
            title += std::string(" - ") + buf;
        }
        WinSetWindowText(g_main, title.c_str());
        return 0;
    }
    case MDIM_CHILDHIDE:
    case MDIM_CHILDRESTORE:
        list_windows();
        return 0;
    case WM_COMMAND: {
        const USHORT id = SHORT1FROMMP(mp1);
        if (id == IDM_TILE)
            MdiTileWindows(hwnd);
        else if (id == IDM_QUIT)
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        else if (id >= IDM_WINDOWS && id < IDM_WINDOWS + 9)
            MdiActivateIndex(hwnd, static_cast<USHORT>(id - IDM_WINDOWS));
        else if (id == IDM_WINDOWS + 9)
            WinDlgBox(HWND_DESKTOP, g_main, MdiProcMoreWindows, g_hmod, ID_WINDOWLIST, nullptr);
        else if (id >= IDM_HISTORY && id < IDM_HISTORY + MDI_MAXITEMS) {
            char text[1100] = {};
            WinSendMsg(WinWindowFromID(g_main, FID_MENU), MM_QUERYITEMTEXT,
                       MPFROM2SHORT(id, sizeof text), MPFROMP(text));
            const std::string name = text;
            const size_t blank = name.find(' ');
            if (blank != std::string::npos) open_document(name.substr(blank + 1));
        }
        return 0;
    }
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, SYSCLR_BACKGROUND);
        WinEndPaint(hps);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---- test pictures ------------------------------------------------------------------

BYTE clamp(LONG v)
{
    return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Three pictures of different kinds and shapes, each with a bright marker at
// its top-left corner (so a picture shown upside down is plain to see).
std::vector<std::string> write_test_pictures(const std::filesystem::path &dir)
{
    struct Kind
    {
        const char *name;
        LONG cx, cy, bits, type;
    };
    const Kind kinds[] = {
        {"farbverlauf.png", 240, 160, 24, PYX_IMAGETYPE_TRUECOLOR},
        {"graustufen.png", 160, 200, 8, PYX_IMAGETYPE_GRAY},
        {"streifen.bmp", 300, 120, 24, PYX_IMAGETYPE_TRUECOLOR},
    };
    std::vector<std::string> files;
    for (const Kind &k : kinds) {
        HIMAGE h = nullptr;
        if (PyxCreateImage(&h, k.cx, k.cy, k.bits, 3780, 3780, k.type) != 0) continue;
        for (LONG y = 0; y < k.cy; ++y) {
            for (LONG x = 0; x < k.cx; ++x) {
                const bool marker = x < 24 && y < 24;
                RGBCOLOR c{};
                LONG index = 0;
                if (k.bits == 8) {
                    index = marker ? 255 : clamp(x * 200 / k.cx + y * 40 / k.cy);
                } else if (k.cx == 240) {
                    c = marker ? RGBCOLOR{255, 255, 255}
                               : RGBCOLOR{clamp(255 - x), clamp(y * 255 / k.cy), clamp(x + 20)};
                } else {
                    const bool stripe = (x / 20) % 2 == 0;
                    c = marker   ? RGBCOLOR{0, 255, 255}
                        : stripe ? RGBCOLOR{40, 40, 200}
                                 : RGBCOLOR{clamp(200 - y), 160, 40};
                }
                PyxSetImagePixel(h, x, y, index, &c);
            }
        }
        const std::string path = (dir / k.name).string();
        if (imageio::write_file(h, path)) files.push_back(path);
        PyxDeleteImage(h);
    }
    return files;
}

void shot(const std::filesystem::path &dir, const char *name)
{
    zev::pm::run_until_idle();
    const std::string file = (dir / name).string();
    if (zev::pm::screenshot(file))
        std::printf("%s\n", file.c_str());
    else
        std::fprintf(stderr, "mdidemo: cannot write %s\n", file.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [IMAGE ...]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "mdidemo: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    std::vector<std::string> files(argv + 2, argv + argc);
    if (files.empty()) files = write_test_pictures(dir);
    zev::prf::set_user_profile_path((dir / "mdidemo.ini").string());

    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    zev::pm::use_virtual_clock(true);
    g_hmod = zev::res::register_module(kApp, kResources);
    WinRegisterClass(hab, "MdiDemoMain", main_proc, CS_SIZEREDRAW | CS_CLIPCHILDREN, 0);
    WinRegisterClass(hab, "MdiDemoDocument", pmkit::ImageView::WndProc, CS_SIZEREDRAW, 4);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_MENU;
    g_main = WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "MdiDemoMain", "MDI-Beispiel", 0, g_hmod,
                                ID_MAIN, &g_client);
    if (!g_main) {
        std::fprintf(stderr, "mdidemo: no main window\n");
        return 1;
    }
    WinSetWindowPos(g_main, HWND_TOP, 40, 40, 900, 680,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE | SWP_ZORDER);
    MdiMenuRestore(g_client, IDM_HISTORY, kApp);

    int opened = 0;
    for (const std::string &f : files) opened += open_document(f) ? 1 : 0;
    shot(dir, "mdidemo_1_opened.png");

    HWND bar = WinWindowFromID(g_main, FID_MENU);
    zev::pm::input::choose_menu_item(bar, IDM_TILE);
    shot(dir, "mdidemo_2_tiled.png");

    // The oldest document from the window menu, as a user would pick it.
    if (opened > 1)
        zev::pm::input::choose_menu_item(bar, static_cast<USHORT>(IDM_WINDOWS + opened - 1));
    shot(dir, "mdidemo_3_activated.png");

    MdiMenuSave(g_client, IDM_HISTORY, kApp);
    zev::pm::input::choose_menu_item(bar, IDM_QUIT);
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    WinDestroyWindow(g_main);
    return opened == static_cast<int>(files.size()) && opened > 0 ? 0 : 1;
}
