// winmenu.cpp -- the window menu, the window-list dialog and the placing and
// trimming of that dialog.
//
// The window menu names up to nine documents, newest first, with the mnemonic
// digits 1 to 9; a tenth document is represented by an item that opens the
// window-list dialog, which lists them all. The application decides the
// dialog's template and that item's text.

#include "mdi_internal.h"

#include <algorithm>
#include <string>

namespace {

using namespace zev::mdi;

// The document that is active within the main client: its topmost child.
HWND active_document(HWND hwndClient)
{
    return WinQueryWindow(hwndClient, QW_TOP);
}

bool is_separator_at(HWND hwndMenu, SHORT position)
{
    // The first item with the id at the position: separators that share an
    // id are all separators, so the answer holds for the one at the position.
    const USHORT id =
        SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(position), MPVOID));
    MENUITEM mi{};
    return WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi)) &&
           (mi.afStyle & MIS_SEPARATOR);
}

} // namespace

USHORT MdiListWindows(HWND hwndClient, USHORT idFirst, PCSZ pszMoreText)
{
    HWND menu = MdiFindSubMenu(hwndClient, idFirst);
    if (!menu) return 0;
    for (USHORT i = 0; i < MDI_MAXITEMS; ++i) delete_item(menu, static_cast<USHORT>(idFirst + i));

    const std::string more = pszMoreText ? pszMoreText : "";
    const HWND active = active_document(hwndClient);
    USHORT documents = 0;
    bool checked = false;
    int frames = walk_chain(main_frame_of_client(hwndClient), [&](HWND h, int i) {
        const auto id = static_cast<USHORT>(idFirst + i);
        if (i == MDI_MAXITEMS - 1) {
            insert_text_item(menu, MIT_END, id, more, checked ? 0 : MIA_CHECKED);
            return false;
        }
        const bool isActive = h == active;
        checked = checked || isActive;
        insert_text_item(menu, MIT_END, id,
                         "~" + std::to_string(i + 1) + " " + window_text(h, MDI_MAXTITLE),
                         isActive ? MIA_CHECKED : 0);
        ++documents;
        return true;
    });
    if (frames == 0) insert_text_item(menu, MIT_END, idFirst, more, MIA_DISABLED);
    return documents;
}

MRESULT MdiProcMoreWindows(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: {
        const USHORT idList = WinQueryWindowUShort(hwnd, QWS_ID);
        HWND mainFrame = WinQueryWindow(hwnd, QW_OWNER);
        HWND active = active_document(WinWindowFromID(mainFrame, FID_CLIENT));
        walk_chain(mainFrame, [&](HWND h, int i) {
            const std::string title = window_text(h, 255);
            WinSendDlgItemMsg(hwnd, idList, LM_INSERTITEM, MPFROMSHORT(LIT_END),
                              MPFROMP(title.c_str()));
            if (h == active)
                WinSendDlgItemMsg(hwnd, idList, LM_SELECTITEM, MPFROMSHORT(i), MPFROMSHORT(TRUE));
            return true;
        });
        MdiCenterDlg(hwnd);
        return MRFROMLONG(FALSE);
    }
    case WM_CONTROL:
        if (SHORT2FROMMP(mp1) == LN_ENTER) {
            WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return 0;
        }
        break;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_OK) {
            const USHORT idList = WinQueryWindowUShort(hwnd, QWS_ID);
            const auto sel = static_cast<SHORT>(SHORT1FROMMR(WinSendDlgItemMsg(
                hwnd, idList, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
            WinDismissDlg(hwnd, DID_OK);
            if (sel >= 0)
                MdiActivateIndex(WinWindowFromID(WinQueryWindow(hwnd, QW_OWNER), FID_CLIENT),
                                 static_cast<USHORT>(sel));
            return 0;
        }
        break;
    case WM_INITMENU:
        if (SHORT1FROMMP(mp1) == SC_SYSMENU) MdiClearSysMenu(HWNDFROMMP(mp2));
        break;
    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

BOOL MdiCenterDlg(HWND hwndDlg)
{
    HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
    SWP dlg{}, own{};
    if (!owner || !WinQueryWindowPos(hwndDlg, &dlg) || !WinQueryWindowPos(owner, &own))
        return FALSE;
    // The owner's corner in the coordinates the dialog is placed in.
    POINTL at{own.x, own.y};
    WinMapWindowPoints(WinQueryWindow(owner, QW_PARENT), WinQueryWindow(hwndDlg, QW_PARENT), &at,
                       1);

    LONG x = at.x + (own.cx - dlg.cx) / 2;
    LONG y = at.y + own.cy - dlg.cy - WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) -
             WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    if (WinWindowFromID(owner, FID_MENU)) y -= WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    // Kept on the desktop: the right and top edges stay inside where the
    // dialog fits, the left and bottom edges always.
    const LONG cxDesk = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    const LONG cyDesk = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    x = std::max<LONG>(std::min<LONG>(x, cxDesk - dlg.cx), 0);
    y = std::max<LONG>(std::min<LONG>(y, cyDesk - dlg.cy), 0);
    return WinSetWindowPos(hwndDlg, NULLHANDLE, x, y, 0, 0, SWP_MOVE);
}

BOOL MdiClearSysMenu(HWND hwndSysSubMenu)
{
    if (!hwndSysSubMenu) return FALSE;
    const SHORT pos = item_position(hwndSysSubMenu, SC_TASKMANAGER);
    if (pos > 0 && is_separator_at(hwndSysSubMenu, static_cast<SHORT>(pos - 1)))
        delete_at(hwndSysSubMenu, static_cast<SHORT>(pos - 1));
    for (int id : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE, SC_TASKMANAGER})
        delete_item(hwndSysSubMenu, static_cast<USHORT>(id));
    return TRUE;
}
