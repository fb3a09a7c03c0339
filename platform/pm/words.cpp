// words.cpp -- what a window keeps for its owner: window words and pointers,
// the window text and presentation parameters.

#include "pm_internal.h"

#include <algorithm>
#include <cstring>

using namespace zev::pm::detail;

// ============================================================================
// window words

namespace {
// True only for a live window whose word bytes from index to index+size all lie inside its word
// area; with 8 bytes of words, index 4 with size 4 passes, index 5 fails, and any negative index
// fails.
bool word_range(Window *w, LONG index, size_t size)
{
    return w && index >= 0 && static_cast<size_t>(index) + size <= w->words.size();
}
} // namespace

// QWP_PFNWP swaps the window procedure and refuses null; any other index keeps the full pointer in
// ptrs, keyed by its offset.
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    Window *w = win(hwnd);
    if (!w) return FALSE;
    if (index == QWP_PFNWP) {
        if (!p) return FALSE;
        w->proc = reinterpret_cast<PFNWP>(p);
        return TRUE;
    }
    if (!word_range(w, index, 4)) return FALSE;
    w->ptrs[index] = p;
    // The slot's ULONG view shows the low half of the pointer.
    auto v = static_cast<ULONG>(reinterpret_cast<uintptr_t>(p));
    std::memcpy(&w->words[static_cast<size_t>(index)], &v, 4);
    return TRUE;
}

// A pointer kept in ptrs comes back whole; otherwise the four word bytes are widened into a
// pointer, such as a value stored by WinSetWindowULong.
PVOID WinQueryWindowPtr(HWND hwnd, LONG index)
{
    Window *w = win(hwnd);
    if (!w) return nullptr;
    if (index == QWP_PFNWP) return reinterpret_cast<PVOID>(w->proc);
    if (!word_range(w, index, 4)) return nullptr;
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
    if (index == QWL_STYLE) {
        ULONG old = w->style;
        w->style = ul;
        // Only a change of WS_VISIBLE repaints the parent, whose area the window appears in or
        // leaves; other style bits change without a redraw.
        if ((old ^ ul) & WS_VISIBLE) WinInvalidateRect(w->parent, nullptr, TRUE);
        return TRUE;
    }
    if (!word_range(w, index, 4)) return FALSE;
    // Drops every kept pointer whose four bytes overlap the four written here, so
    // WinQueryWindowPtr then reads the new bytes; writing at 4 drops pointers kept at 1 through 7.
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
    // Pointers kept at index-3 through index+1 overlap the two bytes written.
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

// The bits in flMask take flData's values and the rest stay as they are: v 0x0F, mask 0x03, data
// 0x01 gives 0x0D. Going through the ULONG calls keeps the style repaint.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    if (!win(hwnd)) return FALSE;
    ULONG v = WinQueryWindowULong(hwnd, index);
    return WinSetWindowULong(hwnd, index, (v & ~flMask) | (flData & flMask));
}

// ============================================================================
// text and presentation parameters

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    // The text goes through WM_SETWINDOWPARAMS, so the window procedure decides what to store;
    // null becomes an empty text.
    if (!win(hwnd)) return FALSE;
    std::string t = pszText ? pszText : "";
    WNDPARAMS wp{
        WPM_TEXT | WPM_CCHTEXT, static_cast<ULONG>(t.size()), t.data(), 0, nullptr, 0, nullptr};
    return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &wp, 0) ? TRUE : FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer)
{
    Window *w = win(hwnd);
    // Copies at most cchBufferMax-1 characters and always terminates: "Hello" into a 4-byte buffer
    // gives "Hel" and returns 3.
    if (!w || !pchBuffer || cchBufferMax <= 0) return 0;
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
    // A null pointer is accepted only with size 0, which stores an empty parameter.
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
        // On each window id1 is tried before id2, so a nearer window's id2 beats a farther owner's
        // id1.
        for (ULONG id : {id1, id2}) {
            if (!id) continue;
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) continue;
            if (pulId) *pulId = id;
            // Returns the bytes copied, cut to cbBuf, so a found parameter with cbBuf 0 returns 0
            // just like a missing one.
            ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(it->second.size()));
            if (pbBuf && n) std::memcpy(pbBuf, it->second.data(), n);
            return n;
        }
        // With no owner the parent is searched; the walk ends at the root or at a handle that is
        // no longer a window.
        h = w->owner ? w->owner : w->parent;
    }
    return 0;
}
