// paint.cpp -- invalidation, update regions, presentation spaces on windows
// and WM_PAINT: painting now or when the queue is idle.

#include "paint.h"
#include "clock.h"
#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <map>

namespace zev::pm::detail {
namespace {

// Bounding box of two rectangles. An empty one is ignored, so a cleared (0,0,0,0) update does not
// stretch the box to the origin. For example, (10,10,20,20) with (30,5,40,15) gives (10,5,40,20).
RECTL unite(const RECTL &a, const RECTL &b)
{
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
            std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

} // namespace

void sync_paint_if_needed(HWND hwnd)
{
    Window *w = win(hwnd);
    // Only created windows with a pending update qualify.
    if (!w || !w->created || !w->invalid) return;
    // WS_SYNCPAINT may come from the window or its class. is_showing also checks ancestors, which
    // find_paint does not, so a window under a hidden parent is not painted here.
    if (((w->style | w->cls->style) & WS_SYNCPAINT) && is_showing(hwnd)) paint_now(hwnd);
}

void invalidate_rect(HWND hwnd, const RECTL &rcIn, bool includeChildren)
{
    Window *w = any_win(hwnd);
    if (!w || hwnd == HWND_OBJECT) return;
    // The rectangle is clipped to the window's own area in window coordinates. With cx=100 and
    // cy=50, (-10,20,200,80) becomes (0,20,100,50); an empty result changes nothing and wakes no
    // one.
    RECTL rc = intersect(rcIn, RECTL{0, 0, w->cx, w->cy});
    if (empty(rc)) return;
    // When the window is not invalid, any old update rectangle is stale, so it is replaced instead
    // of united.
    w->update = w->invalid ? unite(w->update, rc) : rc;
    w->invalid = true;
    // Children are reached when the caller asks for them or the window does not clip them, and
    // includeChildren passes on down the tree.
    if (includeChildren || !(w->style & WS_CLIPCHILDREN)) {
        std::vector<HWND> kids = w->children;
        for (HWND k : kids) {
            Window *c = win(k);
            if (!c || !(c->style & WS_VISIBLE)) continue;
            // Moves the rectangle into the child's coordinates. For a child at (30,10),
            // (0,20,100,50) becomes (-30,10,70,40), which the recursive call then clips to the
            // child's size.
            RECTL cr{rc.xLeft - c->x, rc.yBottom - c->y, rc.xRight - c->x, rc.yTop - c->y};
            invalidate_rect(k, cr, includeChildren);
        }
    }
    // Wakes a WinGetMsg waiting on the queue lock so the new paint gets dispatched.
    queue_cv().notify_all();
}

// Pre-order walk, siblings from the bottom of the z-order to the top, so that
// parents paint before children and upper siblings after lower ones.
HWND find_paint(HWND h)
{
    Window *w = any_win(h);
    // A hidden window hides its whole subtree from the search.
    if (!w || !(w->style & WS_VISIBLE)) return NULLHANDLE;
    if (w->invalid) return h;
    // Reverse iteration starts at the back of children, which is the bottom of the z-order.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        if (HWND f = find_paint(*it)) return f;
    }
    return NULLHANDLE;
}

void paint_now(HWND hwnd)
{
    // At most 1000 paints per call, so a procedure that invalidates again while painting cannot
    // loop forever.
    for (int guard = 0; guard < 1000; ++guard) {
        HWND h = find_paint(hwnd);
        if (!h) return;
        call_proc(h, WM_PAINT, 0, 0);
        // The window is found again by handle because the procedure may have destroyed it. Without
        // this reset, find_paint would return the same window every time.
        if (Window *w = any_win(h)) w->invalid = false; // a procedure that did not validate
    }
}

void paint_all_pending()
{
    // Searches the whole desktop tree.
    paint_now(HWND_DESKTOP);
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;
namespace draw = zev::pm::draw;

// ============================================================================
// painting

namespace {
// Each outstanding presentation space, with its window and whether it came from WinBeginPaint
// (paint true) or WinGetPS.
struct PsRecord
{
    HWND hwnd;
    bool paint;
};
std::map<HPS, PsRecord> g_ps;
} // namespace

HPS WinGetPS(HWND hwnd)
{
    if (!any_win(hwnd)) return NULLHANDLE;
    // Covers the whole window, clipped only to its visible region; the update area plays no part.
    HPS hps = draw::create_ps(window_rect_desktop(hwnd), visible_region(hwnd));
    if (hps) g_ps[hps] = {hwnd, false};
    return hps;
}

BOOL WinReleasePS(HPS hps)
{
    auto it = g_ps.find(hps);
    // An unknown or already released handle returns FALSE without touching the drawing layer.
    if (it == g_ps.end()) return FALSE;
    g_ps.erase(it);
    draw::release_ps(hps);
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    Window *w = any_win(hwnd);
    if (!w) return NULLHANDLE;
    // The update is taken and cleared before painting starts, so invalidations made during
    // painting start a new update region.
    RECTL upd = w->invalid ? w->update : RECTL{0, 0, 0, 0};
    w->invalid = false;
    w->update = RECTL{};
    if (prclPaint) *prclPaint = upd;
    RECTL wr = window_rect_desktop(hwnd);
    // Update rectangle in desktop coordinates: for a window at (100,200), (0,0,50,20) becomes
    // (100,200,150,220).
    RECTL ud{upd.xLeft + wr.xLeft, upd.yBottom + wr.yBottom, upd.xRight + wr.xLeft,
             upd.yTop + wr.yBottom};
    std::vector<RECTL> clip = visible_region(hwnd);
    // Each visible piece is cut down to the update rectangle and empty pieces are dropped. A
    // window with nothing pending gets an empty clip list.
    for (RECTL &r : clip) r = intersect(r, ud);
    clip.erase(std::remove_if(clip.begin(), clip.end(), [](const RECTL &r) { return empty(r); }),
               clip.end());
    HPS hps = draw::create_ps(wr, clip);
    if (hps) g_ps[hps] = {hwnd, true};
    return hps;
}

BOOL WinEndPaint(HPS hps)
{
    return WinReleasePS(hps);
}

BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren)
{
    Window *w = any_win(hwnd);
    if (!w) return FALSE;
    // A null rectangle means the whole window.
    RECTL r = prcl ? *prcl : RECTL{0, 0, w->cx, w->cy};
    invalidate_rect(hwnd, r, fIncludeChildren != 0);
    // WS_SYNCPAINT windows are painted before this returns.
    sync_paint_if_needed(hwnd);
    return TRUE;
}

BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL)
{
    Window *w = any_win(hwnd);
    if (!w) return FALSE;
    if (!prcl) {
        // The update rectangle is left in place, but it is ignored while invalid is false and
        // replaced by the next invalidation.
        w->invalid = false;
        return TRUE;
    }
    // A partial validation keeps the bounding rectangle unless it is covered.
    RECTL i = intersect(*prcl, w->update);
    // Validation happens only when prcl covers the whole update rectangle. With update
    // (0,0,100,50) and prcl (0,0,60,50) the intersection differs, so the window stays invalid with
    // the same rectangle.
    if (i.xLeft == w->update.xLeft && i.yBottom == w->update.yBottom &&
        i.xRight == w->update.xRight && i.yTop == w->update.yTop)
        w->invalid = false;
    return TRUE;
}

BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    Window *w = any_win(hwnd);
    if (!w) return FALSE;
    // Reports an empty rectangle and FALSE when nothing is pending.
    if (prcl) *prcl = w->invalid ? w->update : RECTL{};
    return w->invalid ? TRUE : FALSE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    if (!any_win(hwnd)) return FALSE;
    paint_now(hwnd);
    return TRUE;
}

namespace zev::pm::detail {
void reset_paint_spaces()
{
    // Releases every space, whether it came from WinGetPS or WinBeginPaint; erase returns the next
    // iterator.
    for (auto it = g_ps.begin(); it != g_ps.end();) {
        draw::release_ps(it->first);
        it = g_ps.erase(it);
    }
}
} // namespace zev::pm::detail
