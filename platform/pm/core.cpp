// core.cpp -- windows, classes, window words, positions, the queue, painting,
// focus and timers.

#include "draw.h"
#include "eventlog.h"
#include "pm_internal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace zev::pm::detail {
namespace {

// A window handle packs a slot index into its low kIndexBits bits and a 12-bit generation above
// them; win() compares the whole handle, so a handle kept after its window died stops matching
// once the slot holds a window of a newer generation.
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kFirstFree = 5; // 1 desktop, 2 object, 3 and 4 are HWND_TOP/HWND_BOTTOM

// Waited on by WinGetMsg under queueLock; posting, invalidating and starting a timer notify it, so
// a waiting loop rechecks the queue.
std::condition_variable g_queueCv;

// The desktop fills only its update rectangle with the background colour; every other message gets
// the default handling.
MRESULT desktop_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        draw::fill(hps, r, draw::Color::Background);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Rebuilds the slot table with kFirstFree empty entries of generation 0, then places the desktop
// at index 1 and the object window at index 2; indices 0, 3 and 4 stay empty. The roots are marked
// created directly and never receive WM_CREATE.
void make_roots(State &s)
{
    s.slots.clear();
    s.gens.clear();
    s.slots.resize(kFirstFree);
    s.gens.resize(kFirstFree, 0);
    auto *deskCls = new ClassRec{"#32766", desktop_proc, WS_CLIPCHILDREN, 0};
    s.classes["#32766"].reset(deskCls);
    auto *objCls = new ClassRec{"#32767", WinDefWindowProc, 0, 0};
    s.classes["#32767"].reset(objCls);
    SIZEL size = draw::desktop_size();
    auto desk = std::make_unique<Window>();
    desk->hwnd = HWND_DESKTOP;
    desk->cls = deskCls;
    desk->proc = desktop_proc;
    desk->style = WS_VISIBLE | WS_CLIPCHILDREN;
    desk->cx = size.cx;
    desk->cy = size.cy;
    desk->created = true;
    s.slots[1] = std::move(desk);
    auto obj = std::make_unique<Window>();
    obj->hwnd = HWND_OBJECT;
    obj->cls = objCls;
    obj->proc = WinDefWindowProc;
    obj->created = true;
    s.slots[2] = std::move(obj);
}

// Created by the first call to state() and kept for the life of the process; reset() empties it
// rather than freeing it.
State *g_state = nullptr;
} // namespace

// win() refuses indices below kFirstFree, so code that must also reach the desktop or the object
// window uses this; the desktop's size is refreshed from draw::desktop_size on every lookup.
Window *any_win(HWND h) // including the two roots
{
    if (h == HWND_DESKTOP) {
        // The desktop is as large as the framebuffer, which tests may resize.
        Window *d = state().slots[h].get();
        SIZEL size = draw::desktop_size();
        d->cx = size.cx;
        d->cy = size.cy;
        return d;
    }
    if (h == HWND_OBJECT) return state().slots[h].get();
    return win(h);
}

namespace {

// Milliseconds since the first call, which therefore returns 0; the steady clock never goes
// backwards.
uint64_t real_now_ms()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

// The virtual time set through use_virtual_clock and advance() while the virtual clock is on, else
// the real time.
uint64_t clock_now()
{
    State &s = state();
    return s.virtualClock ? s.virtualNow : real_now_ms();
}

// The window's rectangle in its parent's coordinates.
RECTL rect_of(const Window &w)
{
    return RECTL{w.x, w.y, w.x + w.cx, w.y + w.cy};
}

// Replaces each rectangle that overlaps cut by up to four pieces: full-width bands above and below
// the overlap, then left and right pieces within its height, so the pieces never overlap. Example:
// r = {0,0,10,10} and cut = {3,3,6,6} give {0,6,10,10}, {0,0,10,3}, {0,3,3,6} and {6,3,10,6}.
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

// Bounding box of both; an empty rectangle does not stretch it, so uniting with {0,0,0,0} returns
// the other unchanged.
RECTL unite(const RECTL &a, const RECTL &b)
{
    if (empty(a)) return b;
    if (empty(b)) return a;
    return {std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
            std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

// New indices are appended with generation 1 until the table reaches kIndexMask entries, after
// which NULLHANDLE is returned if nothing is free. A freed index waits in a first-in, first-out
// list and is handed out again only when more than 64 indices wait there or the table is full, so
// normally at least 64 later frees pass before a dead handle's index comes back.
HWND alloc_slot(std::unique_ptr<Window> w)
{
    State &s = state();
    uint32_t index;
    if (s.freeSlots.size() > 64 || (!s.freeSlots.empty() && s.slots.size() >= kIndexMask)) {
        index = s.freeSlots.front();
        s.freeSlots.pop_front();
    } else {
        if (s.slots.size() >= kIndexMask) return NULLHANDLE;
        index = static_cast<uint32_t>(s.slots.size());
        s.slots.emplace_back();
        s.gens.push_back(1);
    }
    // Example: index 7 with generation 1 gives the handle 0x00100007.
    HWND h = (static_cast<uint32_t>(s.gens[index] & 0xFFF) << kIndexBits) | index;
    w->hwnd = h;
    s.slots[index] = std::move(w);
    return h;
}

// The generation grows by one and wraps within 12 bits (4095 becomes 0), so the next handle for
// this index differs from the one just freed.
void free_slot(HWND h)
{
    State &s = state();
    uint32_t index = h & kIndexMask;
    s.slots[index].reset();
    s.gens[index] = static_cast<uint16_t>((s.gens[index] + 1) & 0xFFF);
    s.freeSlots.push_back(index);
}

// A root parent is not found by win(), so its window is taken straight from the slot table.
void remove_from_parent(Window &w)
{
    if (Window *p = win(w.parent); p || is_root(w.parent)) {
        Window *pp = p ? p : state().slots[w.parent].get();
        auto &c = pp->children;
        c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
    }
}

// children runs from the top of the z-order down. HWND_BOTTOM appends, HWND_TOP or NULLHANDLE puts
// the window first, any other handle places it just below that sibling, and an unknown sibling
// falls back to the top.
void insert_in_parent(Window &w, HWND behind)
{
    Window *p = any_win(w.parent);
    if (!p) return;
    auto &c = p->children;
    if (behind == HWND_BOTTOM) {
        c.push_back(w.hwnd);
    } else if (behind == HWND_TOP || behind == NULLHANDLE) {
        c.insert(c.begin(), w.hwnd);
    } else {
        auto it = std::find(c.begin(), c.end(), behind);
        if (it == c.end())
            c.insert(c.begin(), w.hwnd);
        else
            c.insert(it + 1, w.hwnd);
    }
}

// Pre-order: each window precedes its descendants. The child list is copied so the walk does not
// depend on the list staying unchanged.
void collect_subtree(HWND h, std::vector<HWND> &out)
{
    Window *w = win(h);
    if (!w) return;
    out.push_back(h);
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) collect_subtree(k, out);
}

// Walks up the parent chain from h, counting h itself; the walk stops at a root, so a root passed
// as root never matches and in_subtree(x, HWND_DESKTOP) is false.
bool in_subtree(HWND h, HWND root)
{
    for (HWND w = h; w && !is_root(w);) {
        if (w == root) return true;
        Window *p = win(w);
        if (!p) return false;
        w = p->parent;
    }
    return false;
}

void invalidate_rect(HWND hwnd, const RECTL &rc, bool includeChildren);

// A window whose own or class style has WS_SYNCPAINT is painted at once when invalidated and
// showing, instead of waiting for the queue.
void sync_paint_if_needed(HWND hwnd)
{
    Window *w = win(hwnd);
    if (!w || !w->created || !w->invalid) return;
    if (((w->style | w->cls->style) & WS_SYNCPAINT) && is_showing(hwnd)) paint_now(hwnd);
}

// The rectangle is clipped to the window, and repeated calls grow one bounding rectangle rather
// than a region. Visible children receive the same area in their own coordinates when
// includeChildren is set or the window does not clip children: for a child at (10,20), {0,0,50,50}
// becomes {-10,-20,40,30} and is then clipped to the child.
void invalidate_rect(HWND hwnd, const RECTL &rcIn, bool includeChildren)
{
    Window *w = any_win(hwnd);
    if (!w || hwnd == HWND_OBJECT) return;
    RECTL rc = intersect(rcIn, RECTL{0, 0, w->cx, w->cy});
    if (empty(rc)) return;
    w->update = w->invalid ? unite(w->update, rc) : rc;
    w->invalid = true;
    if (includeChildren || !(w->style & WS_CLIPCHILDREN)) {
        std::vector<HWND> kids = w->children;
        for (HWND k : kids) {
            Window *c = win(k);
            if (!c || !(c->style & WS_VISIBLE)) continue;
            RECTL cr{rc.xLeft - c->x, rc.yBottom - c->y, rc.xRight - c->x, rc.yTop - c->y};
            invalidate_rect(k, cr, includeChildren);
        }
    }
    g_queueCv.notify_all();
}

// Pre-order walk, siblings from the bottom of the z-order to the top, so that
// parents paint before children and upper siblings after lower ones.
HWND find_paint(HWND h)
{
    Window *w = any_win(h);
    // A hidden window hides its whole subtree from painting, and an invalid window is returned
    // before any of its children are searched.
    if (!w || !(w->style & WS_VISIBLE)) return NULLHANDLE;
    if (w->invalid) return h;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        if (HWND f = find_paint(*it)) return f;
    }
    return NULLHANDLE;
}

// Among timers already due, picks the one with the earliest due time, ties going to the lowest
// seq; *out is null when none is due.
bool timer_due(Timer **out)
{
    State &s = state();
    uint64_t now = clock_now();
    Timer *best = nullptr;
    for (Timer &t : s.timers) {
        if (t.due <= now &&
            (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)))
            best = &t;
    }
    *out = best;
    return best != nullptr;
}

} // namespace

// The first call also records the calling thread as the window thread, which WinPostMsg checks,
// and registers the system classes once the roots exist.
State &state()
{
    if (!g_state) {
        g_state = new State();
        g_state->windowThread = std::this_thread::get_id();
        make_roots(*g_state);
        register_system_classes();
    }
    return *g_state;
}

// Rejects root and out-of-range indices, and compares the full handle, so a stale generation
// yields null.
Window *win(HWND hwnd)
{
    State &s = state();
    uint32_t index = hwnd & kIndexMask;
    if (index < kFirstFree || index >= s.slots.size()) return nullptr;
    Window *w = s.slots[index].get();
    if (!w || w->hwnd != hwnd) return nullptr;
    return w;
}

bool is_root(HWND hwnd)
{
    return hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT;
}
HWND desktop()
{
    return HWND_DESKTOP;
}

std::string class_name_of(HWND hwnd)
{
    Window *w = any_win(hwnd);
    return w ? w->cls->name : std::string();
}

bool has_class(HWND hwnd, PCSZ cls)
{
    return class_name_of(hwnd) == cls;
}

// When a and b do not overlap, the far edge is pulled back onto the near one, giving a zero-width
// or zero-height rectangle that empty() reports, never an inverted one.
RECTL intersect(const RECTL &a, const RECTL &b)
{
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
            std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)};
    if (r.xRight < r.xLeft) r.xRight = r.xLeft;
    if (r.yTop < r.yBottom) r.yTop = r.yBottom;
    return r;
}

bool empty(const RECTL &r)
{
    return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}
// Half-open: the right and top edges lie outside, so a point at x = cx is not in {0,0,cx,cy}.
bool contains(const RECTL &r, LONG x, LONG y)
{
    return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
}

// Adds each window's x and y up to the first root, giving the window's rectangle in desktop
// coordinates; a root itself maps to {0,0,cx,cy}.
RECTL window_rect_desktop(HWND hwnd)
{
    LONG ox = 0, oy = 0;
    Window *w = any_win(hwnd);
    if (!w) return {};
    LONG cx = w->cx, cy = w->cy;
    for (HWND h = hwnd; h && !is_root(h);) {
        Window *p = win(h);
        if (!p) break;
        ox += p->x;
        oy += p->y;
        h = p->parent;
    }
    return {ox, oy, ox + cx, oy + cy};
}

// True only if every window up to the desktop has WS_VISIBLE; anything under the object window is
// never showing.
bool is_showing(HWND hwnd)
{
    for (HWND h = hwnd; h;) {
        if (h == HWND_DESKTOP) return true;
        if (h == HWND_OBJECT) return false;
        Window *w = win(h);
        if (!w || !(w->style & WS_VISIBLE)) return false;
        h = w->parent;
    }
    return false;
}

// Starts from the window's desktop rectangle and, at each ancestor level, clips it to the parent's
// rectangle and cuts out visible siblings above it when that level clips siblings (top windows
// always do). Last, visible children are cut out if the window has WS_CLIPCHILDREN. The result is
// a list of non-overlapping desktop rectangles, empty when the window is not showing.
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

// The nearest WC_FRAME window on the parent chain, the window itself included.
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

namespace {
bool g_nextFromQueue = false; // the next procedure call delivers a queued message
bool g_currentSent = false;   // the message being processed was sent
} // namespace

void mark_next_from_queue()
{
    g_nextFromQueue = true;
}

// A call counts as sent unless mark_next_from_queue ran just before it; the flag is consumed by
// this call even when the window is gone. g_currentSent is saved and restored, so a message sent
// from inside a queued message's handler does not change what WinInSendMsg reports once it
// returns.
MRESULT call_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window *w = any_win(hwnd);
    bool sent = !g_nextFromQueue;
    g_nextFromQueue = false;
    if (!w || !w->proc) return 0;
    PFNWP proc = w->proc;
    bool prev = g_currentSent;
    g_currentSent = sent;
    MRESULT r = proc(hwnd, msg, mp1, mp2);
    g_currentSent = prev;
    return r;
}

bool current_message_sent()
{
    return g_currentSent;
}

// Paints the first invalid window of the subtree, in find_paint order, until none is left. The
// invalid flag is cleared after each WM_PAINT in case the procedure never called WinBeginPaint,
// and the 1000-round guard ends a loop whose painting keeps invalidating.
void paint_now(HWND hwnd)
{
    for (int guard = 0; guard < 1000; ++guard) {
        HWND h = find_paint(hwnd);
        if (!h) return;
        call_proc(h, WM_PAINT, 0, 0);
        if (Window *w = any_win(h)) w->invalid = false; // a procedure that did not validate
    }
}

void paint_all_pending()
{
    paint_now(HWND_DESKTOP);
}

// One unit of work, in priority order: a queued message other than WM_QUIT, then a pending paint,
// then a due timer. Timers are served here only on the real clock; under the virtual clock
// advance() fires them. Returns false when nothing ran.
bool dispatch_next(bool allowTimers)
{
    State &s = state();
    QMSG q{};
    bool got = false;
    {
        std::lock_guard lock(s.queueLock);
        // A WM_QUIT stays for the main loop; what was posted after it still runs.
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (it->msg == WM_QUIT) continue;
            q = *it;
            // The message leaves the queue under the lock before it is dispatched, so its
            // procedure may post again.
            s.queue.erase(it);
            got = true;
            break;
        }
    }
    if (got) {
        translate(q);
        ++s.activity;
        WinDispatchMsg(1, &q);
        return true;
    }
    if (HWND h = find_paint(HWND_DESKTOP)) {
        ++s.activity;
        mark_next_from_queue();
        call_proc(h, WM_PAINT, 0, 0);
        if (Window *w = any_win(h)) w->invalid = false;
        return true;
    }
    Timer *t;
    if (allowTimers && !s.virtualClock && timer_due(&t)) {
        // The timer is rescheduled from now before its procedure runs, so a handler that stops or
        // restarts it is not overwritten afterwards; an interval of 0 counts as 1 ms.
        t->due = clock_now() + std::max<ULONG>(t->interval, 1);
        HWND hw = t->hwnd;
        ULONG id = t->id;
        ++s.activity;
        mark_next_from_queue();
        call_proc(hw, WM_TIMER, MPFROMSHORT(id), 0);
        return true;
    }
    return false;
}

// s.active changes before any message, so both WM_ACTIVATE handlers already see the new active
// frame; the old frame hears first, with the new frame in mp2.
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
namespace draw = zev::pm::draw;

// ============================================================================
// anchor block and queue

HAB WinInitialize(ULONG)
{
    // There is one anchor block and one queue; these calls only make sure the state exists and
    // return 1.
    state();
    return 1;
}
BOOL WinTerminate(HAB)
{
    return TRUE;
}
HMQ WinCreateMsgQueue(HAB, LONG)
{
    state();
    return 1;
}
BOOL WinDestroyMsgQueue(HMQ)
{
    return TRUE;
}
HAB WinQueryAnchorBlock(HWND hwnd)
{
    return any_win(hwnd) ? 1 : 0;
}

// ============================================================================
// classes

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    // A null name, an empty name or a null procedure fails.
    if (!pszClassName || !*pszClassName || !pfnWndProc) return FALSE;
    State &s = state();
    auto &slot = s.classes[pszClassName];
    if (!slot) slot = std::make_unique<ClassRec>();
    // Re-registering a class replaces its procedure and styles, as the old
    // system did for private classes; windows that exist keep theirs.
    slot->name = pszClassName;
    slot->proc = pfnWndProc;
    slot->style = flStyle;
    slot->cbWords = cbWindowData;
    return TRUE;
}

BOOL WinQueryClassInfo(HAB, PCSZ pszClassName, PCLASSINFO pClassInfo)
{
    if (!pszClassName || !pClassInfo) return FALSE;
    State &s = state();
    auto it = s.classes.find(pszClassName);
    if (it == s.classes.end()) return FALSE;
    pClassInfo->flClassStyle = it->second->style;
    pClassInfo->pfnWindowProc = it->second->proc;
    pClassInfo->cbWindowData = it->second->cbWords;
    return TRUE;
}

// Copies at most cchMax - 1 characters and always terminates: a 10-character name with cchMax = 4
// gives 3 characters and returns 3.
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch)
{
    Window *w = any_win(hwnd);
    if (!w || !pch || cchMax <= 0) return 0;
    const std::string &n = w->cls->name;
    LONG len = std::min<LONG>(static_cast<LONG>(n.size()), cchMax - 1);
    std::memcpy(pch, n.data(), static_cast<size_t>(len));
    pch[len] = 0;
    return len;
}

// ============================================================================
// windows

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams)
{
    // The parent must be a root or a live window, the owner if given must exist, and the class
    // must be registered.
    State &s = state();
    if (!pszClass || (!is_root(hwndParent) && !win(hwndParent))) return NULLHANDLE;
    if (hwndOwner && !any_win(hwndOwner)) return NULLHANDLE;
    auto it = s.classes.find(pszClass);
    if (it == s.classes.end()) return NULLHANDLE;
    ClassRec *cls = it->second.get();

    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    w->parent = hwndParent;
    w->owner = hwndOwner;
    // The class's clipping, save-bits and sync-paint styles are added to the window's own.
    w->style = flStyle | (cls->style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_PARENTCLIP |
                                        WS_SAVEBITS | WS_SYNCPAINT));
    w->id = static_cast<USHORT>(id);
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->text = pszName ? pszName : "";
    w->words.assign(cls->cbWords, 0);
    if (pPresParams) {
        // PRESPARAMS: ULONG cb, then entries of ULONG id, ULONG cb, bytes.
        const BYTE *p = static_cast<const BYTE *>(pPresParams);
        // total counts the entry bytes after itself; each entry is an 8-byte header plus pcb
        // bytes. Parsing stops at an entry that would overrun total, and a total of 65536 or more
        // is ignored. Example: total = 12 with one entry of pcb = 4 stores those 4 bytes and ends
        // at off = 12.
        ULONG total;
        std::memcpy(&total, p, 4);
        ULONG off = 0;
        while (off + 8 <= total && total < 65536) {
            ULONG pid, pcb;
            std::memcpy(&pid, p + 4 + off, 4);
            std::memcpy(&pcb, p + 8 + off, 4);
            if (off + 8 + pcb > total) break;
            w->presParams[pid].assign(p + 12 + off, p + 12 + off + pcb);
            off += 8 + pcb;
        }
    }
    HWND behind = hwndInsertBehind;
    Window *raw = w.get();
    // The handle is allocated and linked into the parent's z-order before WM_CREATE, so the
    // procedure can already use it.
    HWND h = alloc_slot(std::move(w));
    if (!h) return NULLHANDLE;
    insert_in_parent(*raw, behind);

    CREATESTRUCT cs{pPresParams, pCtlData, id,      hwndInsertBehind, hwndOwner, cy,        cx,
                    y,           x,        flStyle, pszName,          pszClass,  hwndParent};
    MRESULT r = WinSendMsg(h, WM_CREATE, pCtlData, &cs);
    // A non-zero reply to WM_CREATE aborts creation and destroys the window; if the procedure
    // destroyed the window itself, NULLHANDLE is returned as well.
    if (!win(h)) return NULLHANDLE;
    if (r) {
        WinDestroyWindow(h);
        return NULLHANDLE;
    }
    Window *nw = win(h);
    nw->created = true;
    // WM_SIZE goes out only for a non-empty size, reporting the change from 0 x 0; its handler may
    // destroy the window, hence the second lookup.
    if (nw->cx || nw->cy) {
        WinSendMsg(h, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(nw->cx, nw->cy));
        nw = win(h);
        if (!nw) return NULLHANDLE;
    }
    if (nw->style & WS_VISIBLE) WinInvalidateRect(h, nullptr, TRUE);
    // A frame control or client joining a frame makes the frame lay itself out.
    if (win(hwndParent) && has_class(hwndParent, WC_FRAME) && id >= 0x8000 && id <= 0x80FF)
        format_frame(hwndParent);
    return win(h) ? h : NULLHANDLE;
}

// Flags the whole subtree as destroying first, so a nested destroy of any of these windows returns
// TRUE at once. Focus, active frame and capture inside it are cleared before any WM_DESTROY, so
// its handlers find them gone. WM_DESTROY then goes out in pre-order, and windows are freed in
// reverse order so children go before parents, each taking its timers and queued messages with it.
BOOL WinDestroyWindow(HWND hwnd)
{
    State &s = state();
    Window *w = win(hwnd);
    if (!w) return FALSE;
    if (w->destroying) return TRUE;
    std::vector<HWND> all;
    collect_subtree(hwnd, all);
    for (HWND h : all) win(h)->destroying = true;
    HWND parent = w->parent;
    HWND owner = w->owner;
    bool wasShowing = is_showing(hwnd);
    RECTL old = rect_of(*w);

    bool focusInside = s.focus && in_subtree(s.focus, hwnd);
    bool activeInside = s.active && in_subtree(s.active, hwnd);
    if (focusInside) s.focus = NULLHANDLE;
    if (activeInside) s.active = NULLHANDLE;
    if (s.capture && in_subtree(s.capture, hwnd)) s.capture = NULLHANDLE;

    // WM_DESTROY goes to the window first, then to its children; all of them
    // are still valid while it runs.
    for (HWND h : all) {
        if (win(h)) WinSendMsg(h, WM_DESTROY, 0, 0);
    }
    // Free children before parents.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        HWND h = *it;
        Window *d = win(h);
        if (!d) continue;
        remove_from_parent(*d);
        for (HWND k : d->children) {
            // Such a child stays alive but is parked under the object window, which never shows.
            if (Window *c = win(k)) c->parent = HWND_OBJECT; // children created during WM_DESTROY
        }
        s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                      [h](const Timer &t) { return t.hwnd == h; }),
                       s.timers.end());
        {
            std::lock_guard lock(s.queueLock);
            s.queue.erase(std::remove_if(s.queue.begin(), s.queue.end(),
                                         [h](const QMSG &q) { return q.hwnd == h; }),
                          s.queue.end());
        }
        free_slot(h);
    }
    // Windows owned by the destroyed ones lose their owner.
    for (auto &slot : s.slots) {
        if (!slot) continue;
        if (std::find(all.begin(), all.end(), slot->owner) != all.end()) slot->owner = NULLHANDLE;
    }
    // The area the window covered is repainted in the parent, children included.
    if (wasShowing) invalidate_rect(parent, old, true);
    if (focusInside) {
        // Focus that was inside moves to the owner if it still lives, else to the parent, else
        // stays cleared.
        HWND to = win(owner) ? owner : (win(parent) ? parent : NULLHANDLE);
        if (to) WinSetFocus(HWND_DESKTOP, to);
    }
    return TRUE;
}

// Roots count as windows here, unlike the many calls that go through win().
BOOL WinIsWindow(HAB, HWND hwnd)
{
    return any_win(hwnd) ? TRUE : FALSE;
}
BOOL WinIsWindowVisible(HWND hwnd)
{
    return is_showing(hwnd) ? TRUE : FALSE;
}
BOOL WinIsWindowEnabled(HWND hwnd)
{
    Window *w = win(hwnd);
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow)
{
    if (!win(hwnd)) return FALSE;
    return WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

// Returns TRUE without a message when the state already matches; otherwise the style changes
// before WM_ENABLE is sent.
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    bool was = !(w->style & WS_DISABLED);
    if (was == !!fEnable) return TRUE;
    if (fEnable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(fEnable ? 1 : 0), 0);
    if (!fEnable && state().focus == hwnd) {
        // Focus does not stay on a disabled control.
    }
    WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WinEnableWindowUpdate(HWND hwnd, BOOL)
{
    return win(hwnd) ? TRUE : FALSE;
}

// Returns the previous procedure so the new one can chain to it; a null procedure is refused and
// nothing changes.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    Window *w = win(hwnd);
    if (!w || !pfnwp) return nullptr;
    PFNWP old = w->proc;
    w->proc = pfnwp;
    return old;
}

// children runs from top to bottom, so QW_NEXT is the sibling just below and QW_PREV the one just
// above; QW_NEXTTOP, QW_PREVTOP and QW_FRAMEOWNER answer the same as QW_NEXT, QW_PREV and
// QW_OWNER.
HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    Window *w = any_win(hwnd);
    if (!w) return NULLHANDLE;
    auto sibling = [&](int delta) -> HWND {
        Window *p = any_win(w->parent);
        if (!p) return NULLHANDLE;
        auto &c = p->children;
        auto it = std::find(c.begin(), c.end(), hwnd);
        if (it == c.end()) return NULLHANDLE;
        auto pos = it - c.begin() + delta;
        if (pos < 0 || pos >= static_cast<long>(c.size())) return NULLHANDLE;
        return c[static_cast<size_t>(pos)];
    };
    switch (cmd) {
    case QW_NEXT:
        return sibling(1);
    case QW_PREV:
        return sibling(-1);
    case QW_TOP:
        return w->children.empty() ? NULLHANDLE : w->children.front();
    case QW_BOTTOM:
        return w->children.empty() ? NULLHANDLE : w->children.back();
    case QW_OWNER:
        return w->owner;
    case QW_PARENT:
        return w->parent;
    case QW_FRAMEOWNER:
        return w->owner;
    case QW_NEXTTOP:
        return sibling(1);
    case QW_PREVTOP:
        return sibling(-1);
    default:
        return NULLHANDLE;
    }
}

// Searches only direct children, top first; the id is compared as 16 bits.
HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    Window *p = any_win(hwndParent);
    if (!p) return NULLHANDLE;
    for (HWND k : p->children) {
        Window *c = win(k);
        if (c && c->id == static_cast<USHORT>(id)) return k;
    }
    return NULLHANDLE;
}

// A window counts as its own child. For HWND_DESKTOP the answer is whether the window is showing,
// so a hidden top window is not a child of the desktop.
BOOL WinIsChild(HWND hwnd, HWND hwndParent)
{
    if (!win(hwnd)) return FALSE;
    for (HWND h = hwnd; h && !is_root(h);) {
        if (h == hwndParent) return TRUE;
        h = win(h) ? win(h)->parent : NULLHANDLE;
    }
    return hwndParent == HWND_DESKTOP && is_showing(hwnd);
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL)
{
    Window *w = win(hwnd);
    if (!w || (!is_root(hwndNewParent) && !win(hwndNewParent))) return FALSE;
    // Refuses a move under the window's own subtree, which would make a cycle; the window becomes
    // the new parent's top child.
    if (in_subtree(hwndNewParent, hwnd)) return FALSE;
    bool showing = is_showing(hwnd);
    RECTL old = rect_of(*w);
    HWND oldParent = w->parent;
    remove_from_parent(*w);
    w->parent = hwndNewParent;
    insert_in_parent(*w, HWND_TOP);
    if (showing) invalidate_rect(oldParent, old, true);
    if (is_showing(hwnd)) WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner)
{
    Window *w = win(hwnd);
    // A null owner is accepted and clears the owner; only an unknown non-null owner fails.
    if (!w || (hwndNewOwner && !any_win(hwndNewOwner))) return FALSE;
    w->owner = hwndNewOwner;
    return TRUE;
}

namespace {
// A copy of the children taken at WinBeginEnumWindows, so later z-order changes do not disturb the
// walk.
struct EnumState
{
    std::vector<HWND> list;
    size_t pos = 0;
};
std::map<HENUM, EnumState> g_enums;
// Enumeration handles start at 1 and skip 0 when the counter wraps.
HENUM g_nextEnum = 1;
} // namespace

HENUM WinBeginEnumWindows(HWND hwnd)
{
    Window *w = any_win(hwnd);
    if (!w) return NULLHANDLE;
    HENUM h = g_nextEnum++;
    if (g_nextEnum == 0) g_nextEnum = 1;
    g_enums[h] = EnumState{w->children, 0};
    return h;
}

HWND WinGetNextWindow(HENUM henum)
{
    auto it = g_enums.find(henum);
    if (it == g_enums.end()) return NULLHANDLE;
    while (it->second.pos < it->second.list.size()) {
        HWND h = it->second.list[it->second.pos++];
        if (win(h)) return h; // windows destroyed since the start are skipped
    }
    return NULLHANDLE;
}

BOOL WinEndEnumWindows(HENUM henum)
{
    return g_enums.erase(henum) ? TRUE : FALSE;
}

// ============================================================================
// window words

namespace {
// True when the bytes [index, index + size) lie inside the window words.
bool word_range(Window *w, LONG index, size_t size)
{
    return w && index >= 0 && static_cast<size_t>(index) + size <= w->words.size();
}
} // namespace

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    // QWP_PFNWP replaces the window procedure without a range check.
    if (index == QWP_PFNWP) {
        if (!p) return FALSE;
        w->proc = reinterpret_cast<PFNWP>(p);
        return TRUE;
    }
    if (!word_range(w, index, 4)) return FALSE;
    // The full pointer is kept in ptrs, so a pointer wider than 32 bits comes back whole from
    // WinQueryWindowPtr.
    w->ptrs[index] = p;
    // The slot's ULONG view shows the low half of the pointer.
    auto v = static_cast<ULONG>(reinterpret_cast<uintptr_t>(p));
    std::memcpy(&w->words[static_cast<size_t>(index)], &v, 4);
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index)
{
    Window *w = win(hwnd);
    if (!w) return nullptr;
    if (index == QWP_PFNWP) return reinterpret_cast<PVOID>(w->proc);
    if (!word_range(w, index, 4)) return nullptr;
    // A pointer stored by WinSetWindowPtr wins over the 32-bit words; without one, the word is
    // widened back into a pointer.
    auto it = w->ptrs.find(index);
    if (it != w->ptrs.end()) return it->second;
    ULONG v;
    std::memcpy(&v, &w->words[static_cast<size_t>(index)], 4);
    return reinterpret_cast<PVOID>(static_cast<uintptr_t>(v));
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    // Style changes bypass the words and send no message; only a change of WS_VISIBLE repaints, by
    // invalidating the parent.
    if (index == QWL_STYLE) {
        ULONG old = w->style;
        w->style = ul;
        if ((old ^ ul) & WS_VISIBLE) WinInvalidateRect(w->parent, nullptr, TRUE);
        return TRUE;
    }
    if (!word_range(w, index, 4)) return FALSE;
    // Drops every saved pointer whose four bytes overlap the ones written: for index 8 that is
    // keys 5 to 11, so a later WinQueryWindowPtr reads the new words.
    for (LONG o = index - 3; o < index + 4; ++o) w->ptrs.erase(o);
    std::memcpy(&w->words[static_cast<size_t>(index)], &ul, 4);
    return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index)
{
    Window *w = win(hwnd);
    if (!w) return 0;
    if (index == QWL_STYLE) return w->style;
    if (index == QWS_ID) return w->id;
    if (!word_range(w, index, 4)) return 0;
    ULONG v;
    std::memcpy(&v, &w->words[static_cast<size_t>(index)], 4);
    return v;
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    if (index == QWS_ID) {
        w->id = us;
        return TRUE;
    }
    if (!word_range(w, index, 2)) return FALSE;
    // The same for two bytes: for index 8, pointers at keys 5 to 9 are dropped.
    for (LONG o = index - 3; o < index + 2; ++o) w->ptrs.erase(o);
    std::memcpy(&w->words[static_cast<size_t>(index)], &us, 2);
    return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index)
{
    Window *w = win(hwnd);
    if (!w) return 0;
    if (index == QWS_ID) return w->id;
    if (!word_range(w, index, 2)) return 0;
    USHORT v;
    std::memcpy(&v, &w->words[static_cast<size_t>(index)], 2);
    return v;
}

// Read-modify-write through the ULONG calls, so QWL_STYLE works too: v = 0x0F, data 0xF0 and mask
// 0x3C give 0x33.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    if (!win(hwnd)) return FALSE;
    ULONG v = WinQueryWindowULong(hwnd, index);
    return WinSetWindowULong(hwnd, index, (v & ~flMask) | (flData & flMask));
}

// ============================================================================
// position and size

namespace {
struct FrameState : ControlData
{
};
} // namespace

// WM_ADJUSTWINDOWPOS may rewrite swp, flags included, before anything changes; SWP_NOADJUST skips
// it.
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    SWP swp{fl, cy, cx, y, x, hwndInsertBehind, hwnd, 0, 0};
    if (!(fl & SWP_NOADJUST) && (fl & (SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_HIDE | SWP_MINIMIZE |
                                       SWP_MAXIMIZE | SWP_RESTORE)))
        WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, &swp, 0);
    w = win(hwnd);
    if (!w) return FALSE;
    fl = swp.fl;
    bool isFrame = w->cls->name == WC_FRAME;
    bool oldShowing = is_showing(hwnd);
    RECTL old = rect_of(*w);
    LONG oldcx = w->cx, oldcy = w->cy;
    bool stateChange = false;

    // Frames keep minimized and maximized states as style bits; minimize, maximize and restore
    // turn into an explicit move and size.
    if (isFrame && (fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE))) {
        // The restore position lives in window words of our own (ptrs at
        // negative keys do not clash with the caller's words).
        auto saveRestore = [&] {
            // The restore rectangle is saved only from the normal state, so maximizing a minimized
            // frame keeps the normal-state rectangle.
            if (!(w->style & (WS_MINIMIZED | WS_MAXIMIZED))) {
                w->ptrs[-100] = reinterpret_cast<void *>(static_cast<intptr_t>(w->x));
                w->ptrs[-101] = reinterpret_cast<void *>(static_cast<intptr_t>(w->y));
                w->ptrs[-102] = reinterpret_cast<void *>(static_cast<intptr_t>(w->cx));
                w->ptrs[-103] = reinterpret_cast<void *>(static_cast<intptr_t>(w->cy));
            }
        };
        if (fl & SWP_MINIMIZE) {
            saveRestore();
            w->style = (w->style & ~WS_MAXIMIZED) | WS_MINIMIZED;
            // A minimized frame takes the icon size plus 8 in each direction and stays at its
            // current position.
            swp.cx = WinQuerySysValue(HWND_DESKTOP, SV_CXICON) + 8;
            swp.cy = WinQuerySysValue(HWND_DESKTOP, SV_CYICON) + 8;
            swp.x = w->x;
            swp.y = w->y;
            fl |= SWP_SIZE | SWP_MOVE;
        } else if (fl & SWP_MAXIMIZE) {
            saveRestore();
            w->style = (w->style & ~WS_MINIMIZED) | WS_MAXIMIZED;
            RECTL pr{0, 0, 0, 0};
            WinQueryWindowRect(w->parent, &pr);
            // Maximizing covers the parent and pushes the sizing border outside it: with a 1024 x
            // 768 parent and b = 4 the frame lands at (-4,-4) with size 1032 x 776.
            LONG b = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
            swp.x = -b;
            swp.y = -b;
            swp.cx = pr.xRight + 2 * b;
            swp.cy = pr.yTop + 2 * b;
            fl |= SWP_SIZE | SWP_MOVE;
        } else if ((fl & SWP_RESTORE) && (w->style & (WS_MINIMIZED | WS_MAXIMIZED))) {
            // Back to the saved place, unless the caller gives a new one.
            w->style &= ~(WS_MINIMIZED | WS_MAXIMIZED);
            // Restore uses the saved place only for the parts the caller did not give.
            if (!(fl & SWP_MOVE)) {
                swp.x = static_cast<LONG>(reinterpret_cast<intptr_t>(w->ptrs[-100]));
                swp.y = static_cast<LONG>(reinterpret_cast<intptr_t>(w->ptrs[-101]));
            }
            if (!(fl & SWP_SIZE)) {
                swp.cx = static_cast<LONG>(reinterpret_cast<intptr_t>(w->ptrs[-102]));
                swp.cy = static_cast<LONG>(reinterpret_cast<intptr_t>(w->ptrs[-103]));
            }
            fl |= SWP_SIZE | SWP_MOVE;
        }
        // Any minimize, maximize or restore request on a frame, even a restore of a normal frame,
        // leads to format_frame after the size message.
        stateChange = true;
    }
    if (fl & SWP_MOVE) {
        w->x = swp.x;
        w->y = swp.y;
    }
    if (fl & SWP_SIZE) {
        w->cx = std::max<LONG>(swp.cx, 0);
        w->cy = std::max<LONG>(swp.cy, 0);
    }
    // A request to go behind itself leaves the z-order alone.
    if ((fl & SWP_ZORDER) && swp.hwndInsertBehind != hwnd) {
        remove_from_parent(*w);
        insert_in_parent(*w, swp.hwndInsertBehind);
    }
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    if (fl & SWP_SHOW) w->style |= WS_VISIBLE;
    if (fl & SWP_HIDE) w->style &= ~WS_VISIBLE;
    bool visChange = wasVisible != ((w->style & WS_VISIBLE) != 0);
    bool moved = old.xLeft != w->x || old.yBottom != w->y;
    bool sized = oldcx != w->cx || oldcy != w->cy;
    HWND parent = w->parent;

    // WM_SIZE reports old then new size; any handler may destroy the window, so it is looked up
    // again after each message.
    if (sized) WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(oldcx, oldcy), MPFROM2SHORT(w->cx, w->cy));
    if (!win(hwnd)) return TRUE;
    if (stateChange) format_frame(hwnd);
    w = win(hwnd);
    if (!w) return TRUE;
    // WM_MOVE is sent only to windows of classes with CS_MOVENOTIFY.
    if (moved && (w->cls->style & CS_MOVENOTIFY)) WinSendMsg(hwnd, WM_MOVE, 0, 0);
    if (visChange) WinSendMsg(hwnd, WM_SHOW, MPFROMSHORT((fl & SWP_SHOW) ? 1 : 0), 0);
    if (visChange && (fl & SWP_HIDE)) {
        // The focus does not stay in a hidden window: it goes to the owner.
        State &s = state();
        if (s.focus && in_subtree(s.focus, hwnd)) {
            Window *hw = win(hwnd);
            HWND to = hw && win(hw->owner) && !in_subtree(hw->owner, hwnd) ? hw->owner : NULLHANDLE;
            if (!to && hw && win(hw->parent)) to = hw->parent;
            WinSetFocus(HWND_DESKTOP, to);
        }
    }
    if (!win(hwnd)) return TRUE;
    // The old area in the parent and the whole window at its new place are repainted, unless
    // SWP_NOREDRAW is given.
    if (!(fl & SWP_NOREDRAW) && (moved || sized || visChange || (fl & SWP_ZORDER))) {
        if (oldShowing) invalidate_rect(parent, old, true);
        if (is_showing(hwnd)) {
            WinInvalidateRect(hwnd, nullptr, TRUE);
        }
    }
    // SWP_ACTIVATE activates the enclosing frame if it is showing and, unless focus is already
    // inside, moves focus to its client or to the frame itself.
    if (fl & SWP_ACTIVATE) {
        HWND f = frame_of(hwnd);
        if (f && is_showing(f)) {
            set_active(f);
            State &s = state();
            if (!s.focus || !in_subtree(s.focus, f))
                WinSetFocus(HWND_DESKTOP, focus_child_default(f));
        }
    }
    return TRUE;
}

// hwndInsertBehind reports the sibling just above, or HWND_TOP for the topmost window.
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    Window *w = any_win(hwnd); // the desktop answers too: it is the host area of top windows
    if (!w || !pswp) return FALSE;
    pswp->fl = 0;
    if (w->style & WS_MINIMIZED) pswp->fl |= SWP_MINIMIZE;
    if (w->style & WS_MAXIMIZED) pswp->fl |= SWP_MAXIMIZE;
    if (!(w->style & WS_VISIBLE)) pswp->fl |= SWP_HIDE;
    pswp->x = w->x;
    pswp->y = w->y;
    pswp->cx = w->cx;
    pswp->cy = w->cy;
    pswp->hwnd = hwnd;
    pswp->hwndInsertBehind = WinQueryWindow(hwnd, QW_PREV);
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

// Points move by the difference of the two desktop origins: from a window at (100,50) to one at
// (90,40), (5,5) becomes (15,15).
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt)
{
    if (!any_win(hwndFrom) || !any_win(hwndTo) || !prgptl) return FALSE;
    RECTL a = window_rect_desktop(hwndFrom), b = window_rect_desktop(hwndTo);
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += a.xLeft - b.xLeft;
        prgptl[i].y += a.yBottom - b.yBottom;
    }
    return TRUE;
}

// ============================================================================
// text and presentation parameters

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    // The text goes through WM_SETWINDOWPARAMS so a class procedure can take it; the result is
    // that procedure's reply.
    if (!win(hwnd)) return FALSE;
    std::string t = pszText ? pszText : "";
    WNDPARAMS wp{
        WPM_TEXT | WPM_CCHTEXT, static_cast<ULONG>(t.size()), t.data(), 0, nullptr, 0, nullptr};
    return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &wp, 0) ? TRUE : FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer)
{
    Window *w = win(hwnd);
    if (!w || !pchBuffer || cchBufferMax <= 0) return 0;
    // Truncates to cchBufferMax - 1 characters and always terminates.
    LONG len = std::min<LONG>(static_cast<LONG>(w->text.size()), cchBufferMax - 1);
    std::memcpy(pchBuffer, w->text.data(), static_cast<size_t>(len));
    pchBuffer[len] = 0;
    return len;
}

LONG WinQueryWindowTextLength(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? static_cast<LONG>(w->text.size()) : 0;
}

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, const void *pbParam)
{
    Window *w = win(hwnd);
    // A null buffer is allowed only with zero length, which stores an empty value; the window then
    // gets WM_PRESPARAMCHANGED and a repaint.
    if (!w || (!pbParam && cbParam)) return FALSE;
    const BYTE *p = static_cast<const BYTE *>(pbParam);
    w->presParams[id].assign(p, p + cbParam);
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(id), 0);
    WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                        ULONG)
{
    // Looked up on the window and then on its owners, as inherited parameters.
    for (HWND h = hwnd; h && !is_root(h);) {
        Window *w = win(h);
        if (!w) return 0;
        // id1 is tried before id2 on each window and a zero id is skipped. The first hit returns
        // the number of bytes copied, at most cbBuf, so a caller can compare it with the size it
        // expects.
        for (ULONG id : {id1, id2}) {
            if (!id) continue;
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) continue;
            if (pulId) *pulId = id;
            ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
            if (pbBuf && n) std::memcpy(pbBuf, it->second.data(), n);
            return n;
        }
        // The search climbs through owners, or parents where no owner is set, and stops at a root.
        h = w->owner ? w->owner : w->parent;
    }
    return 0;
}

// ============================================================================
// messages

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // A sent message calls the procedure directly and synchronously, with no queueing.
    if (!any_win(hwnd)) return 0;
    return call_proc(hwnd, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    State &s = state();
    // On the window thread a dead window is refused at once; from another
    // thread the message is queued and dropped at dispatch if the window has
    // gone by then (the handle table belongs to the window thread).
    if (hwnd && std::this_thread::get_id() == s.windowThread && !any_win(hwnd)) return FALSE;
    {
        std::lock_guard lock(s.queueLock);
        // The time stamp is the millisecond clock cut to 32 bits.
        QMSG q{hwnd, msg, mp1, mp2, static_cast<ULONG>(clock_now()), {0, 0}, 0};
        s.queue.push_back(q);
    }
    g_queueCv.notify_all();
    return TRUE;
}

BOOL WinPostQueueMsg(HMQ, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Posts with a null window: dispatch skips such a message, but WinGetMsg and WinPeekMsg still
    // return it.
    return WinPostMsg(NULLHANDLE, msg, mp1, mp2);
}

// Serves, in order, the first queued message that passes the filters, then a synthesized WM_PAINT
// for the first invalid window, then a due timer. A window filter also accepts its descendants,
// and 0,0 as message range means all. Unlike dispatch_next, a queued WM_QUIT is returned here.
BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl)
{
    State &s = state();
    if (!pqmsg) return FALSE;
    auto matches = [&](const QMSG &q) {
        if (hwndFilter && q.hwnd != hwndFilter && !in_subtree(q.hwnd, hwndFilter)) return false;
        if (msgFilterFirst || msgFilterLast)
            return q.msg >= msgFilterFirst && q.msg <= msgFilterLast;
        return true;
    };
    bool found = false;
    {
        std::lock_guard lock(s.queueLock);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (!matches(*it)) continue;
            *pqmsg = *it;
            found = true;
            if (fl & PM_REMOVE) s.queue.erase(it);
            break;
        }
    }
    if (found) {
        if (fl & PM_REMOVE) translate(*pqmsg);
        return TRUE;
    }
    auto inRange = [&](ULONG m) {
        return !(msgFilterFirst || msgFilterLast) || (m >= msgFilterFirst && m <= msgFilterLast);
    };
    if (inRange(WM_PAINT)) {
        HWND h = find_paint(hwndFilter ? hwndFilter : HWND_DESKTOP);
        // The WM_PAINT stays pending even with PM_REMOVE; it ends when the window validates or
        // WinDispatchMsg clears the flag.
        if (h) {
            *pqmsg = QMSG{h, WM_PAINT, 0, 0, static_cast<ULONG>(clock_now()), {0, 0}, 0};
            return TRUE;
        }
    }
    Timer *t;
    if (inRange(WM_TIMER) && !s.virtualClock && timer_due(&t) &&
        (!hwndFilter || t->hwnd == hwndFilter)) {
        *pqmsg = QMSG{t->hwnd, WM_TIMER, MPFROMSHORT(t->id), 0, static_cast<ULONG>(clock_now()),
                      {0, 0},  0};
        // Removing a timer message reschedules the timer from now; a peek without PM_REMOVE
        // returns the same timer again.
        if (fl & PM_REMOVE) t->due = clock_now() + std::max<ULONG>(t->interval, 1);
        return TRUE;
    }
    *pqmsg = QMSG{};
    // On failure the output holds a zeroed message.
    return FALSE;
}

// Returns FALSE only for WM_QUIT. When nothing is pending, an idle driver is asked to make
// progress and its false reply acts as WM_QUIT; without one, the thread sleeps until notified,
// until the nearest real-clock timer is due, or for at most 50 ms otherwise.
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    State &s = state();
    if (!pqmsg) return FALSE;
    for (;;) {
        *pqmsg = QMSG{};
        if (WinPeekMsg(hab, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, PM_REMOVE))
            return pqmsg->msg != WM_QUIT;
        // Nothing to do: ask the idle driver, else wait for a post or the next timer.
        if (s.idleDriver) {
            zev::pm::IdleDriver drv = s.idleDriver;
            if (!drv()) {
                *pqmsg =
                    QMSG{NULLHANDLE, WM_QUIT, 0, 0, static_cast<ULONG>(clock_now()), {0, 0}, 0};
                return FALSE;
            }
            continue;
        }
        std::unique_lock lock(s.queueLock);
        // The queue is checked again under the lock, so a post made since the peek is not slept
        // through.
        if (!s.queue.empty()) continue;
        if (!s.virtualClock && !s.timers.empty()) {
            uint64_t next = UINT64_MAX;
            for (const Timer &t : s.timers) next = std::min(next, t.due);
            uint64_t now = clock_now();
            if (next > now) g_queueCv.wait_for(lock, std::chrono::milliseconds(next - now));
        } else {
            g_queueCv.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
}

// Marks the call as queued for WinInSendMsg, and clears the invalid flag after WM_PAINT in case
// the procedure did not validate.
MRESULT WinDispatchMsg(HAB, PQMSG pqmsg)
{
    if (!pqmsg) return 0;
    if (!any_win(pqmsg->hwnd)) return 0;
    mark_next_from_queue();
    MRESULT r = call_proc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
    if (pqmsg->msg == WM_PAINT) {
        if (Window *w = any_win(pqmsg->hwnd)) w->invalid = false;
    }
    return r;
}

// ============================================================================
// painting

namespace {
// Records whether a presentation space came from WinBeginPaint (paint) or from WinGetPS; both
// kinds are released through WinReleasePS.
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
    HPS hps = draw::create_ps(window_rect_desktop(hwnd), visible_region(hwnd));
    if (hps) g_ps[hps] = {hwnd, false};
    return hps;
}

BOOL WinReleasePS(HPS hps)
{
    auto it = g_ps.find(hps);
    if (it == g_ps.end()) return FALSE;
    g_ps.erase(it);
    draw::release_ps(hps);
    return TRUE;
}

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint)
{
    Window *w = any_win(hwnd);
    if (!w) return NULLHANDLE;
    // The update rectangle is taken and cleared at once; without pending invalidation it is empty,
    // so the clip list ends up empty and nothing drawn shows.
    RECTL upd = w->invalid ? w->update : RECTL{0, 0, 0, 0};
    w->invalid = false;
    w->update = RECTL{};
    if (prclPaint) *prclPaint = upd;
    RECTL wr = window_rect_desktop(hwnd);
    // The update rectangle moves into desktop coordinates: for a window at (100,100), {0,0,10,10}
    // becomes {100,100,110,110}, and each visible piece is cut to it.
    RECTL ud{upd.xLeft + wr.xLeft, upd.yBottom + wr.yBottom, upd.xRight + wr.xLeft,
             upd.yTop + wr.yBottom};
    std::vector<RECTL> clip = visible_region(hwnd);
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
    sync_paint_if_needed(hwnd);
    return TRUE;
}

BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL)
{
    Window *w = any_win(hwnd);
    if (!w) return FALSE;
    // With no rectangle only the flag clears; update keeps its old value, which is ignored while
    // the window is valid.
    if (!prcl) {
        w->invalid = false;
        return TRUE;
    }
    // A partial validation keeps the bounding rectangle unless it is covered.
    RECTL i = intersect(*prcl, w->update);
    if (i.xLeft == w->update.xLeft && i.yBottom == w->update.yBottom &&
        i.xRight == w->update.xRight && i.yTop == w->update.yTop)
        w->invalid = false;
    return TRUE;
}

BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl)
{
    Window *w = any_win(hwnd);
    if (!w) return FALSE;
    if (prcl) *prcl = w->invalid ? w->update : RECTL{};
    return w->invalid ? TRUE : FALSE;
}

BOOL WinUpdateWindow(HWND hwnd)
{
    if (!any_win(hwnd)) return FALSE;
    paint_now(hwnd);
    return TRUE;
}

// ============================================================================
// focus

HWND zev::pm::detail::focus_child_default(HWND frame)
{
    // The frame's client if there is one, otherwise the frame itself.
    if (HWND client = WinWindowFromID(frame, FID_CLIENT)) return client;
    return frame;
}

BOOL WinSetFocus(HWND, HWND hwndSetFocus)
{
    State &s = state();
    // A null window clears the focus; any other must be alive.
    if (hwndSetFocus && !win(hwndSetFocus)) return FALSE;
    if (s.focus == hwndSetFocus) return TRUE;
    HWND old = s.focus;
    s.focus = hwndSetFocus;
    if (win(old)) WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwndSetFocus), MPFROMSHORT(FALSE));
    // If the old window's WM_SETFOCUS handler moved the focus elsewhere, that move stands and this
    // one stops.
    if (s.focus != hwndSetFocus) return TRUE; // moved on by the old window
    // Focus entering a window of another frame activates that frame before the new window hears
    // WM_SETFOCUS.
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
    if (!s.focus || !in_subtree(s.focus, f)) WinSetFocus(HWND_DESKTOP, focus_child_default(f));
    return TRUE;
}

BOOL WinSetCapture(HWND, HWND hwnd)
{
    State &s = state();
    // A null window releases the capture.
    if (hwnd && !win(hwnd)) return FALSE;
    s.capture = hwnd;
    return TRUE;
}

HWND WinQueryCapture(HWND)
{
    State &s = state();
    return win(s.capture) ? s.capture : NULLHANDLE;
}

// ============================================================================
// default window procedure

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window *w = any_win(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_PAINT: {
        // Beginning and ending a paint validates the window, so default painting draws nothing but
        // stops further WM_PAINT.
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
            // With WPM_CCHTEXT the length comes from cchText, so the text need not be terminated
            // and may contain zero bytes.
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
        // The length is filled in before the text is copied.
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

// ============================================================================
// timers

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    State &s = state();
    // Timer ids must be 1 to 0x7FFF; starting an existing id replaces it, restarting its interval
    // from now with a new sequence number, which puts it behind earlier-started timers when due
    // times tie.
    if (!win(hwnd) || idTimer == 0 || idTimer > 0x7FFF) return 0;
    s.timers.erase(
        std::remove_if(s.timers.begin(), s.timers.end(),
                       [&](const Timer &t) { return t.hwnd == hwnd && t.id == idTimer; }),
        s.timers.end());
    // A zero timeout is treated as 1 ms.
    ULONG interval = std::max<ULONG>(dtTimeout, 1);
    s.timers.push_back(Timer{hwnd, idTimer, interval, clock_now() + interval, ++s.timerSeq});
    g_queueCv.notify_all();
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG ulTimer)
{
    State &s = state();
    if (!win(hwnd)) return FALSE;
    auto before = s.timers.size();
    s.timers.erase(
        std::remove_if(s.timers.begin(), s.timers.end(),
                       [&](const Timer &t) { return t.hwnd == hwnd && t.id == ulTimer; }),
        s.timers.end());
    // TRUE only if a timer was actually removed.
    return before != s.timers.size() ? TRUE : FALSE;
}

ULONG WinGetCurrentTime(HAB)
{
    return static_cast<ULONG>(clock_now());
}

BOOL WinInSendMsg(HAB)
{
    return current_message_sent() ? TRUE : FALSE;
}

// ============================================================================
// system values, alarms, pointers, strings

LONG WinQuerySysValue(HWND, LONG iSysValue)
{
    // Sizes chosen for a 1024 x 768 desktop with the "Helv" stand-in font.
    switch (iSysValue) {
    case SV_CXSCREEN:
        return draw::desktop_size().cx;
    case SV_CYSCREEN:
        return draw::desktop_size().cy;
    case SV_CXBORDER:
    case SV_CYBORDER:
        return 1;
    case SV_CXDLGFRAME:
    case SV_CYDLGFRAME:
        return 3;
    case SV_CYTITLEBAR:
        return 20;
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
        return 4;
    case SV_CYMENU:
        return 20;
    case SV_CXICON:
    case SV_CYICON:
        return 32;
    case SV_CXPOINTER:
    case SV_CYPOINTER:
        return 32;
    case SV_CXMINMAXBUTTON:
    case SV_CYMINMAXBUTTON:
        return 20;
    default:
        return 0;
    }
}

BOOL WinAlarm(HWND, ULONG rgfType)
{
    // Only the three listed types are recorded in the event log, under their names; any other type
    // fails.
    const char *name = rgfType == WA_NOTE      ? "WA_NOTE"
                       : rgfType == WA_ERROR   ? "WA_ERROR"
                       : rgfType == WA_WARNING ? "WA_WARNING"
                                               : nullptr;
    if (!name) return FALSE;
    zev::record_event("WinAlarm", name);
    return TRUE;
}

namespace {
// System pointer handles are this base plus an SPTR_ id; pointer_name knows only five of them and
// returns null for anything else.
constexpr HPOINTER kSysPointerBase = 0x7F000000;
const char *pointer_name(HPOINTER h)
{
    switch (h - kSysPointerBase) {
    case SPTR_ARROW:
        return "SPTR_ARROW";
    case SPTR_TEXT:
        return "SPTR_TEXT";
    case SPTR_WAIT:
        return "SPTR_WAIT";
    case SPTR_SIZE:
        return "SPTR_SIZE";
    case SPTR_MOVE:
        return "SPTR_MOVE";
    default:
        return nullptr;
    }
}
} // namespace

HPOINTER WinQuerySysPointer(HWND, LONG iptr, BOOL)
{
    HPOINTER h = kSysPointerBase + static_cast<ULONG>(iptr);
    // Refuses ids that are not positive or not among the five named pointers.
    return (iptr > 0 && pointer_name(h)) ? h : NULLHANDLE;
}

BOOL WinSetPointer(HWND, HPOINTER hptrNew)
{
    const char *name = pointer_name(hptrNew);
    // NULLHANDLE is accepted and recorded as none; any other handle must be one of the system
    // pointers.
    if (hptrNew && !name) return FALSE;
    state().pointer = hptrNew;
    zev::record_event("WinSetPointer", name ? name : "none");
    return TRUE;
}

HPOINTER WinQueryPointer(HWND)
{
    return state().pointer;
}

ULONG WinCompareStrings(HAB, ULONG, ULONG, PCSZ psz1, PCSZ psz2, ULONG)
{
    if (!psz1 || !psz2) return WCS_ERROR;
    // Case-blind comparison of the Latin letters, as file names are compared.
    for (;; ++psz1, ++psz2) {
        int a = std::toupper(static_cast<unsigned char>(*psz1));
        int b = std::toupper(static_cast<unsigned char>(*psz2));
        if (a != b) return a < b ? WCS_LT : WCS_GT;
        if (!a) return WCS_EQ;
    }
}

// ============================================================================
// the stand-in's own controls

namespace zev::pm {

// Timers are rebased as due - min(due, now) + then, where now is read on the old clock and then on
// the new one; an overdue timer becomes due at once. Example, switching off at virtual time 8000
// with real time 12000: a timer due at 8200 becomes due at 12200.
void use_virtual_clock(bool on)
{
    State &s = state();
    if (on == s.virtualClock) return;
    uint64_t now = clock_now();
    s.virtualClock = on;
    uint64_t then = clock_now();
    if (on) s.virtualNow = now; // keep time continuous
    for (Timer &t : s.timers) t.due = t.due - std::min(t.due, now) + then;
}

bool virtual_clock()
{
    return state().virtualClock;
}
ULONG now_ms()
{
    return static_cast<ULONG>(clock_now());
}

// Runs pending work first, then fires each timer due up to the target in time order, moving the
// virtual clock to its due time, rescheduling it by its interval and running until idle after
// each. Example: at 0 with a 100 ms timer due at 100, advance(250) fires at 100 and 200 and leaves
// the clock at 250 with the timer due at 300. A negative step or the real clock does nothing.
void advance(std::chrono::milliseconds d)
{
    State &s = state();
    if (!s.virtualClock || d.count() < 0) return;
    uint64_t target = s.virtualNow + static_cast<uint64_t>(d.count());
    run_until_idle();
    for (;;) {
        Timer *best = nullptr;
        for (Timer &t : s.timers) {
            if (t.due <= target &&
                (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)))
                best = &t;
        }
        if (!best) break;
        // std::max keeps the clock from going back for a timer that was already overdue.
        s.virtualNow = std::max(s.virtualNow, best->due);
        best->due += best->interval;
        HWND h = best->hwnd;
        ULONG id = best->id;
        ++s.activity;
        mark_next_from_queue();
        call_proc(h, WM_TIMER, MPFROMSHORT(id), 0);
        run_until_idle();
    }
    s.virtualNow = target;
    run_until_idle();
}

int run_until_idle()
{
    // Returns how many units of work ran.
    int n = 0;
    while (dispatch_next(true)) {
        if (++n > 1000000) break; // a window that keeps posting to itself
    }
    return n;
}

bool quit_posted()
{
    // Looks only at the queue; a WM_QUIT already taken by WinGetMsg or WinPeekMsg is not seen.
    State &s = state();
    std::lock_guard lock(s.queueLock);
    for (const QMSG &q : s.queue)
        if (q.msg == WM_QUIT) return true;
    return false;
}

void set_modal_driver(ModalDriver driver)
{
    state().modalDriver = std::move(driver);
}

void set_idle_driver(IdleDriver driver)
{
    state().idleDriver = std::move(driver);
}

size_t window_count()
{
    // Counts live windows other than the two roots.
    size_t n = 0;
    for (auto &slot : state().slots)
        if (slot && !is_root(slot->hwnd)) ++n;
    return n;
}

// Destroys the top windows under both roots, then anything still allocated, and then clears the
// queue, timers, focus state, clock, drivers, transcript, accelerators, help, open presentation
// spaces and enumerations. The roots' child lists are emptied last and the whole desktop
// invalidated, so the next paint redraws it from scratch.
void reset()
{
    State &s = state();
    reset_menu_mode();
    std::vector<HWND> tops;
    for (HWND root : {HWND_DESKTOP, HWND_OBJECT}) {
        for (HWND h : s.slots[root]->children) tops.push_back(h);
    }
    for (HWND h : tops) WinDestroyWindow(h);
    // Anything left (windows parked under a destroyed parent) goes too.
    for (size_t i = kFirstFree; i < s.slots.size(); ++i) {
        if (s.slots[i]) WinDestroyWindow(s.slots[i]->hwnd);
    }
    {
        std::lock_guard lock(s.queueLock);
        s.queue.clear();
    }
    s.timers.clear();
    s.focus = s.active = s.capture = NULLHANDLE;
    s.pointer = 0;
    s.virtualClock = false;
    s.virtualNow = 0;
    s.modalDriver = nullptr;
    s.idleDriver = nullptr;
    s.mbPolicy = nullptr;
    s.transcript.clear();
    reset_accels();
    reset_help();
    for (auto it = g_ps.begin(); it != g_ps.end();) {
        draw::release_ps(it->first);
        it = g_ps.erase(it);
    }
    g_enums.clear();
    // The flag is cleared first, so the invalidation below starts a fresh update rectangle instead
    // of growing an old one.
    s.slots[HWND_DESKTOP]->invalid = false;
    s.slots[HWND_DESKTOP]->children.clear();
    s.slots[HWND_OBJECT]->children.clear();
    WinInvalidateRect(HWND_DESKTOP, nullptr, FALSE);
}

BOOL screenshot(const std::string &path, HWND hwnd)
{
    // Pending paints run first so the picture is current; with a window, the picture is limited to
    // that window's desktop rectangle.
    paint_all_pending();
    if (hwnd) {
        if (!win(hwnd)) return FALSE;
        RECTL r = window_rect_desktop(hwnd);
        return draw::screenshot(path.c_str(), &r) ? TRUE : FALSE;
    }
    return draw::screenshot(path.c_str(), nullptr) ? TRUE : FALSE;
}

} // namespace zev::pm
