// geometry.cpp -- rectangles, a window's place on the desktop, what of it is
// visible under its siblings and over its children, and its frame.

#include "pm_internal.h"

#include <algorithm>

namespace zev::pm::detail {
namespace {

// Each rectangle is replaced by the parts outside cut. Full-width bands go above and below the
// overlap, and side strips go only at the overlap's height, so the pieces never overlap. Cutting
// (4,4,6,6) from (0,0,10,10) gives (0,6,10,10), (0,0,10,4), (0,4,4,6) and (6,4,10,6).
void subtract(std::vector<RECTL> &rects, const RECTL &cut)
{
    std::vector<RECTL> out;
    for (const RECTL &r : rects) {
        RECTL i = intersect(r, cut);
        if (empty(i)) {
            out.push_back(r);
            continue;
        }
        if (r.yTop > i.yTop) out.push_back({r.xLeft, i.yTop, r.xRight, r.yTop});
        if (i.yBottom > r.yBottom) out.push_back({r.xLeft, r.yBottom, r.xRight, i.yBottom});
        if (i.xLeft > r.xLeft) out.push_back({r.xLeft, i.yBottom, i.xLeft, i.yTop});
        if (r.xRight > i.xRight) out.push_back({i.xRight, i.yBottom, r.xRight, i.yTop});
    }
    rects.swap(out);
}

} // namespace

RECTL intersect(const RECTL &a, const RECTL &b)
{
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
            std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)};
    // Disjoint rectangles give zero width or height instead of an inverted rectangle, so empty()
    // reports them.
    if (r.xRight < r.xLeft) r.xRight = r.xLeft;
    if (r.yTop < r.yBottom) r.yTop = r.yBottom;
    return r;
}

bool empty(const RECTL &r)
{
    return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}
bool contains(const RECTL &r, LONG x, LONG y)
{
    // Half-open: points on the right or top edge are outside.
    return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
}

RECTL window_rect_desktop(HWND hwnd)
{
    LONG ox = 0, oy = 0;
    Window *w = any_win(hwnd);
    if (!w) return {};
    LONG cx = w->cx, cy = w->cy;
    // Adds the offsets of the window and each ancestor below a root; roots sit at the origin.
    for (HWND h = hwnd; h && !is_root(h);) {
        Window *p = win(h);
        if (!p) break;
        ox += p->x;
        oy += p->y;
        h = p->parent;
    }
    return {ox, oy, ox + cx, oy + cy};
}

bool is_showing(HWND hwnd)
{
    // Showing only if every window up to the desktop has WS_VISIBLE. A chain that ends at the
    // object window or at a dead handle is not showing.
    for (HWND h = hwnd; h;) {
        if (h == HWND_DESKTOP) return true;
        if (h == HWND_OBJECT) return false;
        Window *w = win(h);
        if (!w || !(w->style & WS_VISIBLE)) return false;
        h = w->parent;
    }
    return false;
}

// Starts from the window's desktop rectangle and clips it to each ancestor. Where siblings clip
// (always under the desktop), visible siblings in front are subtracted; with WS_CLIPCHILDREN, the
// window's own visible children are subtracted too. The result is empty when the window is not
// showing.
std::vector<RECTL> visible_region(HWND hwnd)
{
    std::vector<RECTL> rects;
    if (!is_showing(hwnd)) return rects;
    Window *target = any_win(hwnd);
    rects.push_back(window_rect_desktop(hwnd));
    for (HWND h = hwnd; h && h != HWND_DESKTOP;) {
        Window *w = win(h);
        if (!w) break;
        HWND parent = w->parent;
        RECTL pr = window_rect_desktop(parent);
        for (RECTL &r : rects) r = intersect(r, pr);
        bool clipSiblings = (w->style & WS_CLIPSIBLINGS) || parent == HWND_DESKTOP;
        if (clipSiblings) {
            Window *p = any_win(parent);
            for (HWND sib : p->children) {
                // A children list has the top window first, so reaching h means every window in
                // front has been handled.
                if (sib == h) break; // only siblings above
                Window *sw = win(sib);
                if (sw && (sw->style & WS_VISIBLE)) subtract(rects, window_rect_desktop(sib));
            }
        }
        h = parent;
    }
    if (target && (target->style & WS_CLIPCHILDREN)) {
        for (HWND k : target->children) {
            Window *c = win(k);
            if (c && (c->style & WS_VISIBLE)) subtract(rects, window_rect_desktop(k));
        }
    }
    rects.erase(std::remove_if(rects.begin(), rects.end(), [](const RECTL &r) { return empty(r); }),
                rects.end());
    return rects;
}

// The window itself counts when it is a frame. Returns NULLHANDLE if no frame appears before a
// root or a dead handle.
HWND frame_of(HWND hwnd)
{
    for (HWND h = hwnd; h && !is_root(h);) {
        Window *w = win(h);
        if (!w) return NULLHANDLE;
        if (w->cls->name == WC_FRAME) return h;
        h = w->parent;
    }
    return NULLHANDLE;
}

} // namespace zev::pm::detail
