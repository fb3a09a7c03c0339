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
#include <imageview.h>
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

} // namespace

// Called once from the constructor: the classes and the host's resources.
HMODULE register_host_resources(HAB hab)
{
    WinRegisterClass(hab, kDocumentClass, pmkit::ImageView::WndProc, CS_SIZEREDRAW, 4);
    return zev::res::register_module("zevhost", kResources);
}

HWND Host::open_document(HIMAGE hImage, const std::string &title, bool activate)
{
    // The view shows the image; the image stays the host's.
    auto view = std::make_unique<pmkit::ImageView>(hImage, false);
    if (!hImage || !view->valid()) return NULLHANDLE;
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX;
    HWND docClient = NULLHANDLE;
    HWND frame = WinCreateStdWindow(hwndClient_, 0, &fl, kDocumentClass, title.c_str(), 0,
                                    NULLHANDLE, 0, &docClient);
    if (!frame) return NULLHANDLE;
    WinSetWindowPtr(docClient, 0, view.release());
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
