// docframe.cpp -- document frames: joining the chain, their window procedure,
// activation and tiling.
//
// A document frame is an ordinary frame, a child of the main client, whose
// procedure is replaced by MdiProcFrameDoc. That procedure reports
// activation, hiding and restoring to the main client and hands window-size
// commands and menu navigation to the main frame, so that a document behaves
// as a part of the main window rather than as a window of its own.

#include "mdi_internal.h"

#include <algorithm>
#include <vector>

namespace {

using namespace zev::mdi;

// The window system's frame procedure: every message a document does not
// answer itself goes there.
PFNWP frame_procedure()
{
    static PFNWP pfn = nullptr;
    if (!pfn) {
        CLASSINFO ci{};
        if (WinQueryClassInfo(WinQueryAnchorBlock(HWND_DESKTOP), WC_FRAME, &ci))
            pfn = ci.pfnWindowProc;
    }
    return pfn;
}

MRESULT pass_on(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    PFNWP pfn = frame_procedure();
    return pfn ? pfn(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND client_of_doc(HWND hwndFrame)
{
    return WinQueryWindow(hwndFrame, QW_PARENT);
}
HWND main_of_doc(HWND hwndFrame)
{
    return WinQueryWindow(client_of_doc(hwndFrame), QW_PARENT);
}

bool in_chain(HWND hwndMain, HWND hwndFrame)
{
    bool found = false;
    walk_chain(hwndMain, [&](HWND h, int) { return !(found = h == hwndFrame); });
    return found;
}

void unlink(HWND hwndFrame)
{
    HWND prev = main_of_doc(hwndFrame);
    if (!prev) return;
    for (int i = 0; i <= kMaxChain; ++i) {
        HWND cur = next_in_chain(prev);
        if (!cur) return;
        if (cur == hwndFrame) {
            WinSetWindowULong(prev, QWL_USER, next_in_chain(hwndFrame));
            WinSetWindowULong(hwndFrame, QWL_USER, 0);
            return;
        }
        prev = cur;
    }
}

bool is_minimized(HWND hwnd)
{
    return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MINIMIZED) != 0;
}

} // namespace

BOOL MdiInitSecondaryFrame(HWND hwndFrame)
{
    HWND client = client_of_doc(hwndFrame);
    HWND mainFrame = main_of_doc(hwndFrame);
    if (!client || !mainFrame || mainFrame == HWND_DESKTOP || mainFrame == HWND_OBJECT)
        return FALSE;
    // A frame made a document twice would point at itself and every walk of
    // the chain would loop.
    if (in_chain(mainFrame, hwndFrame)) return FALSE;
    WinSubclassWindow(hwndFrame, MdiProcFrameDoc);
    WinPostMsg(client, MDIM_CHILDCHANGE, MPFROMHWND(hwndFrame), MPVOID);
    WinSetWindowULong(hwndFrame, QWL_USER, WinQueryWindowULong(mainFrame, QWL_USER));
    WinSetWindowULong(mainFrame, QWL_USER, hwndFrame);
    return TRUE;
}

MRESULT MdiProcFrameDoc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_ACTIVATE: {
        MRESULT r = pass_on(hwnd, msg, mp1, mp2);
        if (SHORT1FROMMP(mp1))
            WinSendMsg(client_of_doc(hwnd), MDIM_CHILDCHANGE, MPFROMHWND(hwnd), MPVOID);
        return r;
    }
    case WM_ADJUSTWINDOWPOS: {
        if (const auto *swp = static_cast<const SWP *>(PVOIDFROMMP(mp1))) {
            if (swp->fl & (SWP_MINIMIZE | SWP_HIDE))
                WinSendMsg(client_of_doc(hwnd), MDIM_CHILDHIDE, MPFROMHWND(hwnd), MPVOID);
            if (swp->fl & SWP_RESTORE)
                WinPostMsg(client_of_doc(hwnd), MDIM_CHILDRESTORE, MPFROMHWND(hwnd), MPVOID);
        }
        return pass_on(hwnd, msg, mp1, mp2);
    }
    case WM_MENUSELECT:
        WinSendMsg(main_of_doc(hwnd), WM_MENUSELECT, MPFROMSHORT(SHORT1FROMMP(mp1)), MPVOID);
        return pass_on(hwnd, msg, mp1, mp2);
    case WM_INITMENU:
        // The document's client hears that one of the document's menus opens.
        // The window system's frame procedure would only pass the message to
        // the client as well, so it is not called: the client hears it once.
        if (HWND c = WinWindowFromID(hwnd, FID_CLIENT)) return WinSendMsg(c, msg, mp1, mp2);
        return pass_on(hwnd, msg, mp1, mp2);
    case WM_NEXTMENU:
        // Keyboard navigation leaves the document's menus for the main
        // window's: backwards into its system menu, forwards into its menu bar.
        if (!is_minimized(hwnd)) {
            HWND mainFrame = main_of_doc(hwnd);
            return MRFROMLONG(
                WinWindowFromID(mainFrame, SHORT1FROMMP(mp2) ? FID_SYSMENU : FID_MENU));
        }
        return pass_on(hwnd, msg, mp1, mp2);
    case WM_COMMAND:
        // Window-size commands from accelerators without AF_SYSCOMMAND (such
        // as Alt+F4) act on the main window, as the system's own keys do.
        switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE:
        case SC_RESTORE:
        case SC_MOVE:
        case SC_SIZE:
        case SC_MINIMIZE:
        case SC_MAXIMIZE:
            WinSendMsg(main_of_doc(hwnd), WM_SYSCOMMAND, mp1, mp2);
            return 0;
        default:
            break;
        }
        return pass_on(hwnd, msg, mp1, mp2);
    case WM_SYSCOMMAND:
        if (SHORT1FROMMP(mp1) == SC_SYSMENU || SHORT1FROMMP(mp1) == SC_APPMENU) {
            WinSendMsg(main_of_doc(hwnd), WM_SYSCOMMAND, mp1, mp2);
            return 0;
        }
        return pass_on(hwnd, msg, mp1, mp2);
    case WM_DESTROY:
        WinPostMsg(client_of_doc(hwnd), MDIM_CHILDCHANGE, MPVOID, MPVOID);
        unlink(hwnd);
        return pass_on(hwnd, msg, mp1, mp2);
    default:
        return pass_on(hwnd, msg, mp1, mp2);
    }
}

BOOL MdiActivate(HWND hwndFrame)
{
    HWND mainFrame = main_of_doc(hwndFrame);
    if (!WinIsWindow(WinQueryAnchorBlock(hwndFrame), hwndFrame) || !mainFrame) return FALSE;
    if (is_minimized(hwndFrame) && is_minimized(mainFrame)) {
        // Restoring now would act on a window nobody sees; the document comes
        // back unminimized with its main frame.
        WinSetWindowBits(hwndFrame, QWL_STYLE, 0, WS_MINIMIZED);
        return WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
    }
    if (is_minimized(hwndFrame))
        return WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0,
                               SWP_RESTORE | SWP_ACTIVATE | SWP_ZORDER);
    return WinSetWindowPos(hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_ACTIVATE | SWP_ZORDER);
}

BOOL MdiActivateIndex(HWND hwndClient, USHORT usIndex)
{
    HWND target = NULLHANDLE;
    walk_chain(main_frame_of_client(hwndClient), [&](HWND h, int i) {
        if (i != usIndex) return true;
        target = h;
        return false;
    });
    return target ? MdiActivate(target) : FALSE;
}

BOOL MdiTileWindows(HWND hwndClient)
{
    std::vector<HWND> frames;
    walk_chain(main_frame_of_client(hwndClient), [&](HWND h, int) {
        frames.push_back(h);
        return true;
    });
    RECTL rc{};
    if (!WinQueryWindowRect(hwndClient, &rc)) return FALSE;
    const LONG n = static_cast<LONG>(frames.size());
    if (n == 0) return TRUE;
    const LONG cx = rc.xRight - rc.xLeft, cy = rc.yTop - rc.yBottom;

    // The smallest square grid that holds every frame, then whole columns
    // taken away for as long as the frames still fill it: the first `extra`
    // rows keep `cols` columns, every later row has one more (with no column
    // taken away, extra stays 0 and every row has `cols`).
    LONG rows = 1;
    while (rows * rows < n) ++rows;
    LONG cols = rows, total = rows * rows, extra = 0;
    while (n < total) {
        extra = total - n;
        --cols;
        total -= cols + 1;
    }

    const LONG rowHeight = cy / rows;
    LONG top = cy; // upper edge of the current row
    size_t next = 0;
    for (LONG row = 0; row < rows && next < frames.size(); ++row) {
        const LONG inRow = (extra == 0 || row < extra) ? cols : cols + 1;
        const LONG height = row == 0 ? cy - (rows - 1) * rowHeight : rowHeight;
        const LONG colWidth = cx / inRow;
        for (LONG col = 0; col < inRow && next < frames.size(); ++col) {
            const LONG width = col == inRow - 1 ? cx - (inRow - 1) * colWidth : colWidth;
            WinSetWindowPos(frames[next++], NULLHANDLE, col * colWidth, top - height, width, height,
                            SWP_RESTORE | SWP_MOVE | SWP_SIZE);
        }
        top -= height;
    }
    return TRUE;
}
