// focus.cpp -- the focus window, the active frame and the mouse capture, with
// the WM_SETFOCUS and WM_ACTIVATE messages that follow their changes.

#include "pm_internal.h"
#include "wintree.h"

namespace zev::pm::detail {
// Stores the new active frame before sending anything, so both WM_ACTIVATE handlers already see it
// in place. The old frame gets FALSE with the new frame as partner, then the new one gets TRUE
// with the old. Asking again for the current frame sends nothing.
void set_active(HWND frame)
{
    State &s = state();
    if (s.active == frame) return;
    HWND old = s.active;
    s.active = frame;
    if (win(old)) {
        WinSendMsg(old, WM_ACTIVATE, MPFROMSHORT(FALSE), MPFROMHWND(frame));
    }
    if (win(frame)) {
        WinSendMsg(frame, WM_ACTIVATE, MPFROMSHORT(TRUE), MPFROMHWND(old));
    }
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;

// ============================================================================
// focus

HWND zev::pm::detail::focus_child_default(HWND frame)
{
    if (HWND client = WinWindowFromID(frame, FID_CLIENT)) return client;
    return frame;
}

BOOL WinSetFocus(HWND, HWND hwndSetFocus)
{
    State &s = state();
    if (hwndSetFocus && !win(hwndSetFocus)) return FALSE;
    // The state is updated before WM_SETFOCUS goes out, so the losing window's handler may itself
    // call WinSetFocus.
    if (s.focus == hwndSetFocus) return TRUE;
    HWND old = s.focus;
    s.focus = hwndSetFocus;
    if (win(old)) WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwndSetFocus), MPFROMSHORT(FALSE));
    // If that handler sent the focus somewhere else, this call stops here: the newer call has
    // already done the activation and notification.
    if (s.focus != hwndSetFocus) return TRUE; // moved on by the old window
    // Activating the frame can move the focus again, because a frame's WM_ACTIVATE may call
    // WinSetFocus, so the check is repeated before the gaining window hears TRUE.
    if (HWND f = frame_of(hwndSetFocus); f && f != s.active) set_active(f);
    if (s.focus == hwndSetFocus && win(hwndSetFocus))
        WinSendMsg(hwndSetFocus, WM_SETFOCUS, MPFROMHWND(old), MPFROMSHORT(TRUE));
    return TRUE;
}

HWND WinQueryFocus(HWND)
{
    State &s = state();
    return win(s.focus) ? s.focus : NULLHANDLE;
}

HWND WinQueryActiveWindow(HWND)
{
    State &s = state();
    return win(s.active) ? s.active : NULLHANDLE;
}

BOOL WinSetActiveWindow(HWND, HWND hwnd)
{
    HWND f = frame_of(hwnd);
    if (!f) return FALSE;
    set_active(f);
    State &s = state();
    // Focus that already lies inside f stays where it is; otherwise it goes to f's client, or to f
    // itself when there is no client.
    if (!s.focus || !in_subtree(s.focus, f)) WinSetFocus(HWND_DESKTOP, focus_child_default(f));
    return TRUE;
}

BOOL WinSetCapture(HWND, HWND hwnd)
{
    State &s = state();
    // A null hwnd releases the capture; a handle that names no live window is refused and the
    // capture is left unchanged.
    if (hwnd && !win(hwnd)) return FALSE;
    s.capture = hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND)
{
    State &s = state();
    return win(s.capture) ? s.capture : NULLHANDLE;
}
