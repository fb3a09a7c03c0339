// handles.cpp -- the window system's state, the handle table with its two
// roots (desktop and object window), and the window tree links.

#include "draw.h"
#include "pm_internal.h"
#include "wintree.h"

#include <algorithm>
#include <thread>

namespace zev::pm::detail {
namespace {

MRESULT desktop_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT) {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        // Fills only the update rectangle with the background colour.
        draw::fill(hps, r, draw::Color::Background);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Indices below kFirstFree are reserved, and the roots live in the slots that any_win indexes by
// their handles directly. Each root gets its own class record.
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

State *g_state = nullptr;
} // namespace

// The only way to reach the roots, since win() refuses indices below kFirstFree. The desktop's
// size is refreshed on every call.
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

HWND alloc_slot(std::unique_ptr<Window> w)
{
    State &s = state();
    uint32_t index;
    // New slots are appended with generation 1. A freed slot is reused, oldest first, only once
    // more than 64 are waiting, or when the table has reached kIndexMask.
    if (s.freeSlots.size() > 64 || (!s.freeSlots.empty() && s.slots.size() >= kIndexMask)) {
        index = s.freeSlots.front();
        s.freeSlots.pop_front();
    } else {
        // Returns NULLHANDLE when the table is full and no freed slot is waiting.
        if (s.slots.size() >= kIndexMask) return NULLHANDLE;
        index = static_cast<uint32_t>(s.slots.size());
        s.slots.emplace_back();
        s.gens.push_back(1);
    }
    // The generation sits above the index bits. For example, generation 3 at index 70 gives (3 <<
    // kIndexBits) | 70.
    HWND h = (static_cast<uint32_t>(s.gens[index] & 0xFFF) << kIndexBits) | index;
    w->hwnd = h;
    s.slots[index] = std::move(w);
    return h;
}

void free_slot(HWND h)
{
    State &s = state();
    uint32_t index = h & kIndexMask;
    s.slots[index].reset();
    // The generation moves on, so the next handle issued from this slot differs from the freed one
    // and win() rejects the old one.
    s.gens[index] = static_cast<uint16_t>((s.gens[index] + 1) & 0xFFF);
    s.freeSlots.push_back(index);
}

void remove_from_parent(Window &w)
{
    // The parent may be a root, which win() refuses, so root parents are found through their
    // slots.
    if (Window *p = win(w.parent); p || is_root(w.parent)) {
        Window *pp = p ? p : state().slots[w.parent].get();
        auto &c = pp->children;
        c.erase(std::remove(c.begin(), c.end(), w.hwnd), c.end());
    }
}

// Children are kept top first. HWND_TOP and NULLHANDLE insert at the front, HWND_BOTTOM at the
// back, and any other value right after behind. A behind that is not among the children puts the
// window on top.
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

// Pre-order, parent before descendants. A copy of the children is walked, so the list may change
// during the walk.
void collect_subtree(HWND h, std::vector<HWND> &out)
{
    Window *w = win(h);
    if (!w) return;
    out.push_back(h);
    std::vector<HWND> kids = w->children;
    for (HWND k : kids) collect_subtree(k, out);
}

bool in_subtree(HWND h, HWND root)
{
    // True when root is h or one of its ancestors. The walk stops at a root, so a root is never
    // reported as in a subtree.
    for (HWND w = h; w && !is_root(w);) {
        if (w == root) return true;
        Window *p = win(w);
        if (!p) return false;
        w = p->parent;
    }
    return false;
}

State &state()
{
    if (!g_state) {
        // g_state is set before the roots and classes are built, so calls back into state() from
        // register_system_classes find it and do not start over.
        g_state = new State();
        g_state->windowThread = std::this_thread::get_id();
        make_roots(*g_state);
        register_system_classes();
    }
    return *g_state;
}

Window *win(HWND hwnd)
{
    State &s = state();
    uint32_t index = hwnd & kIndexMask;
    // Reserved indices, which include the roots, and indices past the table never resolve here.
    if (index < kFirstFree || index >= s.slots.size()) return nullptr;
    Window *w = s.slots[index].get();
    // A stale handle whose slot was freed or reissued under a newer generation no longer matches
    // the stored hwnd.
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

} // namespace zev::pm::detail
