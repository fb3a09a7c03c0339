// position.cpp -- position, size, z-order and visibility of windows
// (WinSetWindowPos and its queries) and mapping points between windows.

#include "paint.h"
#include "pm_internal.h"
#include "wintree.h"

#include <algorithm>
#include <cstdint>

using namespace zev::pm::detail;

// ============================================================================
// position and size

namespace {

// The restore position of a frame lives in window words of our own (ptrs at
// negative keys do not clash with the caller's words).
void save_restore_pos(Window &w)
{
    // Saved only from the normal state, so going from minimized to maximized keeps the position
    // from before minimizing.
    if (!(w.style & (WS_MINIMIZED | WS_MAXIMIZED))) {
        // The LONG is widened through intptr_t to fit a void* slot; restore_value reverses this.
        w.ptrs[-100] = reinterpret_cast<void *>(static_cast<intptr_t>(w.x));
        w.ptrs[-101] = reinterpret_cast<void *>(static_cast<intptr_t>(w.y));
        w.ptrs[-102] = reinterpret_cast<void *>(static_cast<intptr_t>(w.cx));
        w.ptrs[-103] = reinterpret_cast<void *>(static_cast<intptr_t>(w.cy));
    }
}

LONG restore_value(Window &w, LONG key)
{
    // std::map::operator[] inserts a null pointer for a missing key, so a frame never saved
    // restores to zeros.
    return static_cast<LONG>(reinterpret_cast<intptr_t>(w.ptrs[key]));
}

// Minimizing, maximizing or restoring a frame: its new state goes into its
// style, its new place into swp, and fl gains SWP_SIZE | SWP_MOVE.
void apply_frame_state(Window &w, SWP &swp, ULONG &fl)
{
    if (fl & SWP_MINIMIZE) {
        save_restore_pos(w);
        w.style = (w.style & ~WS_MAXIMIZED) | WS_MINIMIZED;
        // A minimized frame becomes icon-sized plus 8 in each direction and stays where it is.
        swp.cx = WinQuerySysValue(HWND_DESKTOP, SV_CXICON) + 8;
        swp.cy = WinQuerySysValue(HWND_DESKTOP, SV_CYICON) + 8;
        swp.x = w.x;
        swp.y = w.y;
        fl |= SWP_SIZE | SWP_MOVE;
    } else if (fl & SWP_MAXIMIZE) {
        save_restore_pos(w);
        w.style = (w.style & ~WS_MINIMIZED) | WS_MAXIMIZED;
        RECTL pr{0, 0, 0, 0};
        // Maximizing fills the parent with the sizing border pushed outside it on every side. For
        // a parent of 800x600 and b=4, the frame becomes x=y=-4, cx=808, cy=608.
        WinQueryWindowRect(w.parent, &pr);
        LONG b = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        swp.x = -b;
        swp.y = -b;
        swp.cx = pr.xRight + 2 * b;
        swp.cy = pr.yTop + 2 * b;
        fl |= SWP_SIZE | SWP_MOVE;
    } else if ((fl & SWP_RESTORE) && (w.style & (WS_MINIMIZED | WS_MAXIMIZED))) {
        // Back to the saved place, unless the caller gives a new one.
        w.style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
        // A position or size the caller passes with SWP_MOVE or SWP_SIZE wins over the saved one.
        if (!(fl & SWP_MOVE)) {
            swp.x = restore_value(w, -100);
            swp.y = restore_value(w, -101);
        }
        if (!(fl & SWP_SIZE)) {
            swp.cx = restore_value(w, -102);
            swp.cy = restore_value(w, -103);
        }
        fl |= SWP_SIZE | SWP_MOVE;
    }
}

// Size before the change, plus which of three kinds of change took place.
struct PosChange
{
    LONG oldcx, oldcy;
    bool moved, sized, visChange;
};

// The window record itself: place, size, z-order and visibility.
PosChange apply_pos(HWND hwnd, Window &w, const SWP &swp, ULONG fl, const RECTL &old)
{
    PosChange c{w.cx, w.cy, false, false, false};
    if (fl & SWP_MOVE) {
        w.x = swp.x;
        w.y = swp.y;
    }
    if (fl & SWP_SIZE) {
        // Negative sizes are clamped to zero.
        w.cx = std::max<LONG>(swp.cx, 0);
        w.cy = std::max<LONG>(swp.cy, 0);
    }
    // Placing a window behind itself leaves the z-order unchanged.
    if ((fl & SWP_ZORDER) && swp.hwndInsertBehind != hwnd) {
        remove_from_parent(w);
        insert_in_parent(w, swp.hwndInsertBehind);
    }
    bool wasVisible = (w.style & WS_VISIBLE) != 0;
    if (fl & SWP_SHOW) w.style |= WS_VISIBLE;
    if (fl & SWP_HIDE) w.style &= ~WS_VISIBLE;
    // Counts as a change only when WS_VISIBLE actually flips, so SWP_SHOW on a visible window
    // sends no WM_SHOW. If both flags are given, SWP_HIDE wins.
    c.visChange = wasVisible != ((w.style & WS_VISIBLE) != 0);
    // Compares the new origin against the rectangle captured before the change.
    c.moved = old.xLeft != w.x || old.yBottom != w.y;
    c.sized = c.oldcx != w.cx || c.oldcy != w.cy;
    return c;
}

// The focus does not stay in a hidden window: it goes to the owner.
void move_focus_out_of(HWND hwnd)
{
    State &s = state();
    if (s.focus && in_subtree(s.focus, hwnd)) {
        Window *hw = win(hwnd);
        // The owner is preferred if it exists and is not inside the window being hidden; otherwise
        // the parent. With neither, the focus is set to NULLHANDLE.
        HWND to = hw && win(hw->owner) && !in_subtree(hw->owner, hwnd) ? hw->owner : NULLHANDLE;
        if (!to && hw && win(hw->parent)) to = hw->parent;
        WinSetFocus(HWND_DESKTOP, to);
    }
}

void activate_frame_of(HWND hwnd)
{
    HWND f = frame_of(hwnd);
    if (f && is_showing(f)) {
        set_active(f);
        State &s = state();
        // Focus moves to the frame's default child only if it is not already somewhere inside the
        // frame.
        if (!s.focus || !in_subtree(s.focus, f)) WinSetFocus(HWND_DESKTOP, focus_child_default(f));
    }
}

} // namespace

BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    SWP swp{fl, cy, cx, y, x, hwndInsertBehind, hwnd, 0, 0};
    // WM_ADJUSTWINDOWPOS lets the procedure edit swp, flags included. A pure z-order change, or
    // any call with SWP_NOADJUST, skips it.
    if (!(fl & SWP_NOADJUST) && (fl & (SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_HIDE | SWP_MINIMIZE |
                                       SWP_MAXIMIZE | SWP_RESTORE)))
        WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, &swp, 0);
    // Looked up again because the procedure may have destroyed the window.
    w = win(hwnd);
    if (!w) return FALSE;
    fl = swp.fl;
    // Showing state and rectangle are captured before the change so the old area can be
    // invalidated in the parent.
    bool oldShowing = is_showing(hwnd);
    RECTL old = rect_of(*w);
    bool stateChange = false;
    // Minimize, maximize and restore apply only to frame-class windows; other windows keep their
    // style bits.
    if (w->cls->name == WC_FRAME && (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE))) {
        apply_frame_state(*w, swp, fl);
        stateChange = true;
    }
    PosChange c = apply_pos(hwnd, *w, swp, fl, old);
    HWND parent = w->parent;

    if (c.sized)
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(c.oldcx, c.oldcy), MPFROM2SHORT(w->cx, w->cy));
    if (!win(hwnd)) return TRUE;
    // Lays out the frame's controls for its new state.
    if (stateChange) format_frame(hwnd);
    w = win(hwnd);
    if (!w) return TRUE;
    // WM_MOVE goes only to classes with CS_MOVENOTIFY.
    if (c.moved && (w->cls->style & CS_MOVENOTIFY)) WinSendMsg(hwnd, WM_MOVE, 0, 0);
    if (c.visChange) WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT((fl & SWP_SHOW) ? 1 : 0), 0);
    if (c.visChange && (fl & SWP_HIDE)) move_focus_out_of(hwnd);
    if (!win(hwnd)) return TRUE;
    // Redraws the old area in the parent, including siblings, and all of the window at its new
    // place; SWP_NOREDRAW skips both.
    if (!(fl & SWP_NOREDRAW) && (c.moved || c.sized || c.visChange || (fl & SWP_ZORDER))) {
        if (oldShowing) invalidate_rect(parent, old, true);
        if (is_showing(hwnd)) WinInvalidateRect(hwnd, nullptr, TRUE);
    }
    if (fl & SWP_ACTIVATE) activate_frame_of(hwnd);
    return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    Window *w = any_win(hwnd); // the desktop answers too: it is the host area of top windows
    if (!w || !pswp) return FALSE;
    pswp->fl = 0;
    if (w->style & WS_MINIMIZED) pswp->fl |= SWP_MINIMIZE;
    if (w->style & WS_MAXIMIZED) pswp->fl |= SWP_MAXIMIZE;
    // Hidden windows get SWP_HIDE; SWP_SHOW is never reported.
    if (!(w->style & WS_VISIBLE)) pswp->fl |= SWP_HIDE;
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    pswp->hwndInsertBehind = WinQueryWindow(hwnd, QW_PREV);
    // With no window above it, the window reports HWND_TOP.
    if (!pswp->hwndInsertBehind) pswp->hwndInsertBehind = HWND_TOP;
    pswp->ulReserved1 = pswp->ulReserved2 = 0;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl)
{
    Window *w = any_win(hwnd);
    if (!w || !prcl) return FALSE;
    *prcl = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt)
{
    if (!any_win(hwndFrom) || !any_win(hwndTo) || !prgptl) return FALSE;
    // Points go through desktop coordinates. With hwndFrom at (100,50) and hwndTo at (20,10),
    // (5,5) becomes (85,45); a cwpt of zero or less maps nothing.
    RECTL a = window_rect_desktop(hwndFrom), b = window_rect_desktop(hwndTo);
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += a.xLeft - b.xLeft;
        prgptl[i].y += a.yBottom - b.yBottom;
    }
    return TRUE;
}
