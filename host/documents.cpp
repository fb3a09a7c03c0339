// documents.cpp -- zevhost's main window as a multiple-document window: the
// menu bar ("Datei", "Scanner", "Fenster"), a document window for every
// handed-over scan and every opened image file, the window menu with its
// list dialog, tiling, and the recently used files.
//
// The main client's answer to the document notifications: every change
// (a document joins, is activated, minimized, hidden, restored or destroyed)
// rebuilds the window menu, so its check mark follows the active document.

#include "host.h"

#include <imageio/imageio.h>
#include <mdi.h>
#include <pmgpi.h>
#include <pmprf.h>
#include <pmres.h>
#include <pmsim.h>

#include <array>
#include <filesystem>
#include <memory>

namespace zevhost {

namespace {

constexpr char kDocumentClass[] = "ZevHostDocument";
constexpr char kMoreWindows[] = "~Weitere Fenster...";

using zev::res::MenuItem;
const MenuItem kFileItems[] = {
    {IDM_HOSTOPEN, "Ö~ffnen...", MIS_TEXT, MIA_DISABLED, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_HOSTHISTORY, MDI_EMPTYHISTORY_TEXT, MIS_TEXT, MIA_DISABLED, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_HOSTQUIT, "~Beenden", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kFileMenu{kFileItems};
const MenuItem kScannerItems[] = {
    {IDM_HOSTSCANOPEN, "~Mustek Handy Scanner...", MIS_TEXT, 0, nullptr},
};
const zev::res::Menu kScannerMenu{kScannerItems};
const MenuItem kWindowItems[] = {
    {IDM_HOSTTILE, "~Nebeneinander", MIS_TEXT, 0, nullptr},
    {0xFFFF, nullptr, MIS_SEPARATOR, 0, nullptr},
    {IDM_HOSTWINDOWS, kMoreWindows, MIS_TEXT, MIA_DISABLED, nullptr},
};
const zev::res::Menu kWindowMenu{kWindowItems};
const MenuItem kBar[] = {
    {IDM_HOSTFILE, "~Datei", MIS_TEXT | MIS_SUBMENU, 0, &kFileMenu},
    {IDM_HOSTSCANNER, "~Scanner", MIS_TEXT | MIS_SUBMENU, 0, &kScannerMenu},
    {IDM_HOSTWINDOW, "~Fenster", MIS_TEXT | MIS_SUBMENU, 0, &kWindowMenu},
};
const zev::res::MenuResource kMenus[] = {{1, {kBar}}};
// The window-list dialog: its list box carries the dialog's own id.
const zev::res::DialogItem kListItems[] = {
    {WC_LISTBOX, "", ID_HOSTWINDOWLIST, 6, 26, 188, 80, WS_VISIBLE | WS_TABSTOP},
    {WC_BUTTON, "OK", DID_OK, 6, 4, 40, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT},
    {WC_BUTTON, "Abbrechen", DID_CANCEL, 52, 4, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};
const zev::res::DialogTemplate kDialogs[] = {
    {ID_HOSTWINDOWLIST, "Fenster", FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, WS_VISIBLE,
     "10.Helv", 0, 0, 200, 130, kListItems},
};
const zev::res::ResourceTable kResources{.menus = kMenus, .dialogs = kDialogs};

// A document's client keeps the bitmap drawn from its image (which it does
// not own).
struct Document
{
    HIMAGE image = nullptr;
    HDC hdc = NULLHANDLE;
    HPS hps = NULLHANDLE;
    HBITMAP hbm = NULLHANDLE;
    LONG cx = 0, cy = 0;
    // A 1-bit bitmap is drawn in the target's colours: set bits in fg,
    // clear bits in bg (0xRRGGBB, the image's two colours).
    bool oneBit = false;
    LONG fg = 0, bg = 0;

    ~Document()
    {
        if (hps) GpiSetBitmap(hps, NULLHANDLE);
        if (hbm) GpiDeleteBitmap(hbm);
        if (hps) GpiDestroyPS(hps);
        if (hdc) DevCloseDC(hdc);
    }
};

// The image's rows are bottom-up like a bitmap's scan lines (row 0 is the
// picture's bottom line, as handed over), padded to 4 bytes, with 24-bit
// pels in blue, green, red order: each row goes over as it is.
bool make_bitmap(Document &doc)
{
    IMAGEINFO info{};
    if (PyxGetImageInfo(doc.image, &info) != 0) return false;
    doc.cx = info.cx;
    doc.cy = info.cy;
    doc.hdc = DevOpenDC(1, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size{0, 0};
    doc.hps = GpiCreatePS(1, doc.hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    std::vector<BYTE> bmiBytes(sizeof(BITMAPINFO2) + 256 * sizeof(RGB2));
    auto *bmi = reinterpret_cast<BITMAPINFO2 *>(bmiBytes.data());
    bmi->cbFix = sizeof(BITMAPINFOHEADER2);
    bmi->cx = static_cast<ULONG>(info.cx);
    bmi->cy = static_cast<ULONG>(info.cy);
    bmi->cPlanes = 1;
    bmi->cBitCount = static_cast<USHORT>(info.bitsperpixel);
    if (info.bitsperpixel <= 8) {
        const LONG n = LONG{1} << info.bitsperpixel;
        std::array<RGBCOLOR, 256> map{};
        PyxGetColormapEntries(doc.image, 0, n, map.data());
        for (LONG i = 0; i < n; ++i) {
            const RGBCOLOR &c = map[static_cast<size_t>(i)];
            bmi->argbColor[i] = RGB2{c.blue, c.green, c.red, 0};
        }
        auto rgb = [](const RGBCOLOR &c) {
            return LONG{c.red} << 16 | LONG{c.green} << 8 | c.blue;
        };
        doc.oneBit = info.bitsperpixel == 1;
        doc.fg = rgb(map[1]);
        doc.bg = rgb(map[0]);
    }
    doc.hbm = GpiCreateBitmap(doc.hps, reinterpret_cast<const BITMAPINFOHEADER2 *>(bmi), 0, nullptr,
                              nullptr);
    if (!doc.hps || !doc.hbm || GpiSetBitmap(doc.hps, doc.hbm) == HBM_ERROR) return false;
    for (LONG y = 0; y < info.cy; ++y)
        GpiSetBitmapBits(doc.hps, y, 1, PyxGetImageDataAddr(doc.image, y), bmi);
    return true;
}

MRESULT document_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto *doc = static_cast<Document *>(WinQueryWindowPtr(hwnd, 0));
    switch (msg) {
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        RECTL all;
        WinQueryWindowRect(hwnd, &all);
        WinFillRect(hps, &all, CLR_DARKGRAY);
        if (doc && doc->hbm && doc->cx > 0 && doc->cy > 0 && all.xRight > 0 && all.yTop > 0) {
            // Scaled to fit, the aspect kept, centred.
            LONG w = all.xRight, h = doc->cy * all.xRight / doc->cx;
            if (h > all.yTop) {
                h = all.yTop;
                w = doc->cx * all.yTop / doc->cy;
            }
            const LONG x = (all.xRight - w) / 2, y = (all.yTop - h) / 2;
            const POINTL pts[4] = {{x, y}, {x + w, y + h}, {0, 0}, {doc->cx, doc->cy}};
            if (doc->oneBit) {
                GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
                GpiSetColor(hps, doc->fg);
                GpiSetBackColor(hps, doc->bg);
            }
            GpiBitBlt(hps, doc->hps, 4, pts, ROP_SRCCOPY, BBO_IGNORE);
        }
        WinEndPaint(hps);
        return 0;
    }
    case WM_DESTROY:
        delete doc;
        WinSetWindowPtr(hwnd, 0, nullptr);
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace

// Called once from the constructor: the classes and the host's resources.
HMODULE register_host_resources(HAB hab)
{
    WinRegisterClass(hab, kDocumentClass, document_proc, CS_SIZEREDRAW, 4);
    return zev::res::register_module("zevhost", kResources);
}

HWND Host::open_document(HIMAGE hImage, const std::string &title, bool activate)
{
    auto doc = std::make_unique<Document>();
    doc->image = hImage;
    if (!hImage || !make_bitmap(*doc)) return NULLHANDLE;
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX;
    HWND docClient = NULLHANDLE;
    HWND frame = WinCreateStdWindow(hwndClient_, 0, &fl, kDocumentClass, title.c_str(), 0,
                                    NULLHANDLE, 0, &docClient);
    if (!frame) return NULLHANDLE;
    WinSetWindowPtr(docClient, 0, doc.release());
    // A new document cascades a little below the previous one.
    RECTL rc{};
    WinQueryWindowRect(hwndClient_, &rc);
    const LONG step = 24 * static_cast<LONG>(documents().size() % 6);
    // A scan arrives behind the scanner window, which keeps the focus.
    WinSetWindowPos(frame, activate ? HWND_TOP : HWND_BOTTOM, 10 + step, rc.yTop - 310 - step, 360,
                    300,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | (activate ? SWP_ACTIVATE : 0));
    MdiInitSecondaryFrame(frame);
    zev::pm::run_until_idle();
    return frame;
}

bool Host::open_file(const std::string &path, std::string *error)
{
    HIMAGE h = nullptr;
    const imageio::Result r = imageio::read_file(path, &h, imageio::RowOrder::BottomUp);
    if (!r) {
        // A file that went away leaves the history as well.
        MdiMenuDel(hwndClient_, IDM_HOSTHISTORY, path.c_str());
        save_history();
        if (error) *error = path + ": " + r.message;
        return false;
    }
    files_.push_back(h);
    if (!open_document(h, std::filesystem::path(path).filename().string(), true)) {
        if (error) *error = path + ": cannot show the image";
        return false;
    }
    MdiMenuAdd(hwndClient_, IDM_HOSTHISTORY, path.c_str(), kHostHistoryLength);
    save_history();
    return true;
}

std::vector<HWND> Host::documents() const
{
    std::vector<HWND> out;
    for (HWND h = WinQueryWindowULong(hwndFrame_, QWL_USER); h && out.size() < 4096;
         h = WinQueryWindowULong(h, QWL_USER))
        out.push_back(h);
    return out;
}

void Host::tile_documents()
{
    MdiTileWindows(hwndClient_);
    zev::pm::run_until_idle();
}

bool Host::activate_document(size_t index)
{
    if (index > 0xFFFF) return false;
    const BOOL ok = MdiActivateIndex(hwndClient_, static_cast<USHORT>(index));
    zev::pm::run_until_idle();
    return ok != 0;
}

bool Host::close_document(size_t index)
{
    const std::vector<HWND> docs = documents();
    if (index >= docs.size()) return false;
    WinSendMsg(docs[index], WM_CLOSE, MPVOID, MPVOID);
    zev::pm::run_until_idle();
    return true;
}

bool Host::choose_menu(USHORT id)
{
    return zev::pm::input::choose_menu_item(WinWindowFromID(hwndFrame_, FID_MENU), id) != 0;
}

void Host::use_history_file(const std::string &path)
{
    zev::prf::set_user_profile_path(path);
    historyFile_ = true;
    MdiMenuRestore(hwndClient_, IDM_HOSTHISTORY, kHostApp);
}

void Host::save_history()
{
    if (historyFile_) MdiMenuSave(hwndClient_, IDM_HOSTHISTORY, kHostApp);
}

void Host::documents_changed()
{
    MdiListWindows(hwndClient_, IDM_HOSTWINDOWS, kMoreWindows);
}

void Host::command(USHORT id)
{
    if (id == IDM_HOSTTILE) {
        MdiTileWindows(hwndClient_);
    } else if (id == IDM_HOSTQUIT) {
        WinPostMsg(hwndFrame_, WM_CLOSE, MPVOID, MPVOID);
    } else if (id == IDM_HOSTSCANOPEN) {
        if (!scanner_frame()) open_scanner();
    } else if (id >= IDM_HOSTWINDOWS && id < IDM_HOSTWINDOWS + 9) {
        MdiActivateIndex(hwndClient_, static_cast<USHORT>(id - IDM_HOSTWINDOWS));
    } else if (id == IDM_HOSTWINDOWS + 9) {
        WinDlgBox(HWND_DESKTOP, hwndFrame_, MdiProcMoreWindows, hmodHost_, ID_HOSTWINDOWLIST,
                  nullptr);
    } else if (id >= IDM_HOSTHISTORY && id < IDM_HOSTHISTORY + MDI_MAXITEMS) {
        std::array<char, 1100> text{};
        WinSendMsg(WinWindowFromID(hwndFrame_, FID_MENU), MM_QUERYITEMTEXT,
                   MPFROM2SHORT(id, text.size()), MPFROMP(text.data()));
        const std::string item = text.data();
        const size_t blank = item.find(' ');
        if (blank != std::string::npos) {
            std::string error;
            if (!open_file(item.substr(blank + 1), &error))
                std::fprintf(stderr, "zevhost: %s\n", error.c_str());
        }
    }
}

} // namespace zevhost
