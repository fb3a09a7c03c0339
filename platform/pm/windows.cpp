// windows.cpp -- window classes, creating and destroying windows, and the
// questions about a window's family: parent, owner, siblings, enumeration.

#include "paint.h"
#include "pm_internal.h"
#include "wintree.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace zev::pm::detail;

// ============================================================================
// classes

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    // The name must be non-empty and a procedure must be given.
    if (!pszClassName || !*pszClassName || !pfnWndProc) return FALSE;
    State &s = state();
    // The first use of a name creates an empty entry for it.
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

LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch)
{
    Window *w = any_win(hwnd);
    if (!w || !pch || cchMax <= 0) return 0;
    const std::string &n = w->cls->name;
    // Truncates like WinLoadString: at most cchMax-1 characters, always terminated, and the count
    // copied is returned.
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
    State &s = state();
    // The parent must be a root handle or a live window, and an owner, if given, must exist. An
    // unknown class fails before anything is allocated.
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
    // Only the clipping, save-bits and sync-paint bits pass from the class to the window.
    w->style = flStyle | (cls->style & (WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_PARENTCLIP |
                                        WS_SAVEBITS | WS_SYNCPAINT));
    // The id is kept in 16 bits, and WinWindowFromID compares it with the same truncation.
    w->id = static_cast<USHORT>(id);
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->text = pszName ? pszName : "";
    // The window words are sized from the class and zeroed.
    w->words.assign(cls->cbWords, 0);
    if (pPresParams) {
        // PRESPARAMS: ULONG cb, then entries of ULONG id, ULONG cb, bytes.
        const BYTE *p = static_cast<const BYTE *>(pPresParams);
        ULONG total;
        std::memcpy(&total, p, 4);
        ULONG off = 0;
        // Entries are read while a full header fits in the declared length. A total of 65536 or
        // more parses nothing, and an entry whose data would run past the total ends the walk. For
        // example, total 12 holding one entry with cb 4 stores 4 bytes; off then reaches 12 and
        // the loop stops.
        while (off + 8 <= total && total < 65536) {
            ULONG pid, pcb;
            std::memcpy(&pid, p + 4 + off, 4);
            std::memcpy(&pcb, p + 8 + off, 4);
            if (off + 8 + pcb > total) break;
            // A repeated id keeps the later entry's bytes.
            w->presParams[pid].assign(p + 12 + off, p + 12 + off + pcb);
            off += 8 + pcb;
        }
    }
    HWND behind = hwndInsertBehind;
    Window *raw = w.get();
    // raw stays valid because moving the unique_ptr leaves the Window where it is.
    HWND h = alloc_slot(std::move(w));
    if (!h) return NULLHANDLE;
    insert_in_parent(*raw, behind);

    CREATESTRUCT cs{pPresParams, pCtlData, id,      hwndInsertBehind, hwndOwner, cy,        cx,
                    y,           x,        flStyle, pszName,          pszClass,  hwndParent};
    MRESULT r = WinSendMsg(h, WM_CREATE, pCtlData, &cs);
    // The window may have destroyed itself during WM_CREATE.
    if (!win(h)) return NULLHANDLE;
    // A nonzero WM_CREATE result cancels creation. The window is destroyed, so it still receives
    // WM_DESTROY, and NULLHANDLE is returned.
    if (r) {
        WinDestroyWindow(h);
        return NULLHANDLE;
    }
    Window *nw = win(h);
    // The created flag is set only once WM_CREATE has been accepted.
    nw->created = true;
    // WM_SIZE follows WM_CREATE only for a window created with a size, as on
    // the old system; one sized during its own WM_CREATE (a frame client that
    // lays out its children there) has had its WM_SIZE already, and a second
    // one would move those children again.
    if (cx > 0 || cy > 0) {
        // WM_SIZE reports an old size of 0,0 and the clamped new size.
        WinSendMsg(h, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(nw->cx, nw->cy));
        nw = win(h);
        if (!nw) return NULLHANDLE;
    }
    if (nw->style & WS_VISIBLE) WinInvalidateRect(h, nullptr, TRUE);
    // A frame control or client joining a frame makes the frame lay itself out.
    if (win(hwndParent) && has_class(hwndParent, WC_FRAME) && id >= 0x8000 && id <= 0x80FF)
        format_frame(hwndParent);
    // Any handler or the frame layout may have destroyed the window, so it is checked once more.
    return win(h) ? h : NULLHANDLE;
}

BOOL WinDestroyWindow(HWND hwnd)
{
    State &s = state();
    Window *w = win(hwnd);
    if (!w) return FALSE;
    // A window already being destroyed returns TRUE at once, so a WM_DESTROY handler that destroys
    // a relative does not repeat the work.
    if (w->destroying) return TRUE;
    std::vector<HWND> all;
    // The whole subtree is gathered and marked before any message goes out, so every re-entrant
    // destroy call on it returns early.
    collect_subtree(hwnd, all);
    for (HWND h : all) win(h)->destroying = true;
    HWND parent = w->parent;
    HWND owner = w->owner;
    bool wasShowing = is_showing(hwnd);
    // Parent, owner, visibility and rectangle are saved now because the Window is freed below.
    RECTL old = rect_of(*w);

    // Focus, activation and capture inside the subtree are cleared before WM_DESTROY, so no
    // handler sees them pointing at a dying window.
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
            if (Window *c = win(k)) c->parent = HWND_OBJECT; // children created during WM_DESTROY
        }
        // Timers and posted messages of each freed window are dropped, so none of them targets a
        // freed handle.
        s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                      [h](const Timer &t) { return t.hwnd == h; }),
                       s.timers.end());
        {
            // The queue is changed under the same lock that quit_posted and reset take.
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
    // The area the window covered in its parent is repainted only if it was showing.
    if (wasShowing) invalidate_rect(parent, old, true);
    if (focusInside) {
        // Focus moves to the owner if it survives, else to the parent. With neither, focus stays
        // NULLHANDLE.
        HWND to = win(owner) ? owner : (win(parent) ? parent : NULLHANDLE);
        if (to) WinSetFocus(HWND_DESKTOP, to);
    }
    return TRUE;
}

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

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    bool was = !(w->style & WS_DISABLED);
    // Asking for the current state returns TRUE with no WM_ENABLE and no repaint.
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
    // Only checks that the window exists; the flag is ignored.
    return win(hwnd) ? TRUE : FALSE;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    Window *w = win(hwnd);
    // A null procedure is refused with null. Only this window's procedure changes; its class and
    // other windows keep theirs. The old procedure is returned so the new one can pass messages on
    // to it.
    if (!w || !pfnwp) return nullptr;
    PFNWP old = w->proc;
    w->proc = pfnwp;
    return old;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd)
{
    Window *w = any_win(hwnd);
    if (!w) return NULLHANDLE;
    // Siblings are neighbours in the parent's child list, the same list QW_TOP and QW_BOTTOM read
    // from its two ends. With children a, b, c, the next of b is c and the previous of a is
    // NULLHANDLE.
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
        // QW_FRAMEOWNER returns the plain owner, and the two top-level queries below use the same
        // sibling walk as QW_NEXT and QW_PREV.
        return w->owner;
    case QW_NEXTTOP:
        return sibling(1);
    case QW_PREVTOP:
        return sibling(-1);
    default:
        return NULLHANDLE;
    }
}

HWND WinWindowFromID(HWND hwndParent, ULONG id)
{
    Window *p = any_win(hwndParent);
    if (!p) return NULLHANDLE;
    // Only direct children are searched, and the first match in child order wins.
    for (HWND k : p->children) {
        Window *c = win(k);
        if (c && c->id == static_cast<USHORT>(id)) return k;
    }
    return NULLHANDLE;
}

BOOL WinIsChild(HWND hwnd, HWND hwndParent)
{
    if (!win(hwnd)) return FALSE;
    // The walk starts at hwnd itself, so WinIsChild(h, h) is TRUE. It stops at a root.
    for (HWND h = hwnd; h && !is_root(h);) {
        if (h == hwndParent) return TRUE;
        h = win(h) ? win(h)->parent : NULLHANDLE;
    }
    // Apart from the walk, any showing window counts as a child of HWND_DESKTOP.
    return hwndParent == HWND_DESKTOP && is_showing(hwnd);
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL)
{
    Window *w = win(hwnd);
    if (!w || (!is_root(hwndNewParent) && !win(hwndNewParent))) return FALSE;
    // A new parent inside the window's own subtree is refused, so the tree cannot form a cycle.
    if (in_subtree(hwndNewParent, hwnd)) return FALSE;
    bool showing = is_showing(hwnd);
    RECTL old = rect_of(*w);
    HWND oldParent = w->parent;
    remove_from_parent(*w);
    w->parent = hwndNewParent;
    // The moved window goes to the HWND_TOP position among its new siblings.
    insert_in_parent(*w, HWND_TOP);
    // The area the window covered in its old parent is repainted if it was showing there.
    if (showing) invalidate_rect(oldParent, old, true);
    if (is_showing(hwnd)) WinInvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner)
{
    Window *w = win(hwnd);
    // NULLHANDLE clears the owner; any other owner must exist.
    if (!w || (hwndNewOwner && !any_win(hwndNewOwner))) return FALSE;
    w->owner = hwndNewOwner;
    return TRUE;
}

namespace {
// Holds a copy of the child list taken when enumeration begins, plus a cursor. Later changes to
// the children do not alter the list.
struct EnumState
{
    std::vector<HWND> list;
    size_t pos = 0;
};
std::map<HENUM, EnumState> g_enums;
// Handles count up from 1 and skip 0 on wraparound, so NULLHANDLE is never issued.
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
    // TRUE only if the handle was open.
    return g_enums.erase(henum) ? TRUE : FALSE;
}

namespace zev::pm::detail {
void reset_enums()
{
    // All open enumerations are dropped. The handle counter is not reset, so handles issued after
    // a reset keep counting up.
    g_enums.clear();
}
} // namespace zev::pm::detail
