// defproc.cpp -- the default window procedure: what a window does with a
// message its own procedure passes on.

#include "pm_internal.h"

#include <cstring>

using namespace zev::pm::detail;

// ============================================================================
// default window procedure

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window *w = any_win(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return 0;
    }
    case WM_CLOSE: {
        // A top window (or the client of one) ends the application; any
        // other window is destroyed with its frame.
        HWND f = has_class(hwnd, WC_FRAME) ? hwnd : NULLHANDLE;
        if (!f && win(w->parent) && has_class(w->parent, WC_FRAME) && w->id == FID_CLIENT)
            f = w->parent;
        HWND target = f ? f : hwnd;
        Window *t = win(target);
        if (t && t->parent == HWND_DESKTOP)
            WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
        else
            WinDestroyWindow(target);
        return 0;
    }
    case WM_SETWINDOWPARAMS: {
        auto *wp = static_cast<PWNDPARAMS>(mp1);
        if (!wp) return 0;
        if (wp->fsStatus & WPM_TEXT) {
            w->text = wp->pszText ? std::string(wp->pszText, (wp->fsStatus & WPM_CCHTEXT)
                                                                 ? wp->cchText
                                                                 : std::strlen(wp->pszText))
                                  : std::string();
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        return MRFROMLONG(TRUE);
    }
    case WM_QUERYWINDOWPARAMS: {
        auto *wp = static_cast<PWNDPARAMS>(mp1);
        if (!wp) return 0;
        if (wp->fsStatus & WPM_CCHTEXT) wp->cchText = static_cast<ULONG>(w->text.size());
        if ((wp->fsStatus & WPM_TEXT) && wp->pszText) std::strcpy(wp->pszText, w->text.c_str());
        return MRFROMLONG(TRUE);
    }
    case WM_CHAR:
    case WM_TRANSLATEACCEL:
        // Keys nobody took travel up to the parent (the frame, the dialog).
        if (win(w->parent)) return WinSendMsg(w->parent, msg, mp1, mp2);
        return 0;
    case WM_HELP:
        return MRFROMLONG(help_for_window(hwnd, false) ? TRUE : FALSE);
    case WM_HITTEST:
        return MRFROMLONG(static_cast<ULONG>(HT_NORMAL));
    case WM_MENUSELECT:
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
    case WM_BUTTON2DOWN:
        return 0;
    default:
        return 0;
    }
}
