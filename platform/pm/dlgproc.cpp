// dlgproc.cpp -- a dialog's keyboard: tab order, mnemonics, Enter and Esc in
// the default dialog procedure; and the functions on a dialog's items.

#include "dialog.h"
#include "pm_internal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zev::pm::detail;

namespace {

// Controls in tab order: the template's order, which is the z-order of the
// dialog's children from the bottom up (each control is made above the ones
// before it, dialog.cpp).
std::vector<HWND> dialog_controls(HWND hwndDlg)
{
    // The enumeration runs from the top of the z-order down, and the reverse at the end puts the
    // earliest-made control first.
    std::vector<HWND> out;
    HENUM he = WinBeginEnumWindows(hwndDlg);
    for (HWND h; (h = WinGetNextWindow(he));) {
        USHORT id = WinQueryWindowUShort(h, QWS_ID);
        // Frame controls (system menu through client) are left out, so they never enter the tab
        // order, the mnemonic search or the default-button search.
        if (id >= FID_SYSMENU && id <= FID_CLIENT) continue;
        out.push_back(h);
    }
    WinEndEnumWindows(he);
    std::reverse(out.begin(), out.end());
    return out;
}

// A control takes the focus only when it is visible and enabled and is not a static control, so
// labels are never focused even if visible.
bool can_focus(HWND h)
{
    Window *w = win(h);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return false;
    return w->cls->name != WC_STATIC;
}

} // namespace

// Two passes: first a focusable control marked WS_TABSTOP, and only if there is none, any
// focusable control. A dialog made only of labels gives NULLHANDLE, and WinLoadDlg then sends
// WM_INITDLG with no focus window.
HWND zev::pm::detail::first_tabstop(HWND hwndDlg)
{
    for (HWND h : dialog_controls(hwndDlg))
        if (can_focus(h) && (WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP)) return h;
    for (HWND h : dialog_controls(hwndDlg))
        if (can_focus(h)) return h;
    return NULLHANDLE;
}

namespace {

HWND next_tabstop(HWND hwndDlg, HWND from, bool back)
{
    std::vector<HWND> c = dialog_controls(hwndDlg);
    if (c.empty()) return NULLHANDLE;
    // Going backwards reverses the list, so the same forward walk below serves both directions.
    if (back) std::reverse(c.begin(), c.end());
    auto it = std::find(c.begin(), c.end(), from);
    // If `from` is not one of the controls (the focus is outside the dialog or on the dialog
    // itself), the walk starts at the first control.
    size_t start = it == c.end() ? 0 : static_cast<size_t>(it - c.begin()) + 1;
    // The walk visits every control once with wraparound, so `from` is checked last. With A, B, C
    // and B focused, forward tries C, A, B; backward tries A, C, B. There is no fallback to
    // controls without WS_TABSTOP.
    for (size_t k = 0; k < c.size(); ++k) {
        HWND h = c[(start + k) % c.size()];
        if (can_focus(h) && (WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP)) return h;
    }
    return NULLHANDLE;
}

HWND default_button(HWND hwndDlg)
{
    for (HWND h : dialog_controls(hwndDlg)) {
        if (!has_class(h, WC_BUTTON)) continue;
        ULONG st = WinQueryWindowULong(h, QWL_STYLE);
        // Only the primary style counts, so a check box or radio button carrying the BS_DEFAULT
        // bit is not taken. Whether the button is enabled is left to the caller.
        if ((st & BS_DEFAULT) && (st & BS_PRIMARYSTYLES) == BS_PUSHBUTTON) return h;
    }
    return NULLHANDLE;
}

// The letter after '~' in a control's text chooses that control: a button
// is pressed, a label moves the focus to the next control that takes it.
bool dialog_mnemonic(HWND hwndDlg, USHORT ch)
{
    // Only ASCII letters and digits can be mnemonics, and the 0x80 test keeps values above the
    // byte range away from std::isalnum.
    if (ch >= 0x80 || !std::isalnum(ch)) return false;
    std::vector<HWND> c = dialog_controls(hwndDlg);
    for (size_t i = 0; i < c.size(); ++i) {
        Window *w = win(c[i]);
        if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
        // Only the first '~' counts, and a '~' at the end of the text has no letter after it, so
        // it is skipped.
        size_t t = w->text.find('~');
        if (t == std::string::npos || t + 1 >= w->text.size()) continue;
        // The match ignores case, so typing 'o' chooses a control whose text is "~OK".
        if (std::toupper(static_cast<unsigned char>(w->text[t + 1])) != std::toupper(ch)) continue;
        if (w->cls->name == WC_BUTTON) {
            if (!(w->style & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, c[i]);
            WinSendMsg(c[i], BM_CLICK, 0, 0);
            return true;
        }
        // A label or other non-button moves the focus to the first focusable control after it in
        // tab order. If there is none, the search goes on with the mnemonics of later controls.
        for (size_t k = i + 1; k < c.size(); ++k) {
            if (can_focus(c[k])) {
                WinSetFocus(HWND_DESKTOP, c[k]);
                return true;
            }
        }
    }
    return false;
}

} // namespace

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!win(hwndDlg)) return 0;
    switch (msg) {
    case WM_INITDLG:
        // Returning FALSE makes WinLoadDlg put the focus on the first tab stop itself.
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        // Every command ends the dialog with its id, as on the old system; a
        // dialog procedure that keeps the dialog open handles the command itself.
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return 0;
    case WM_CLOSE:
        // Close becomes a posted DID_CANCEL command, so the dialog procedure sees it as WM_COMMAND
        // after the current message and may keep the dialog open.
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        // Key releases are ignored, so each key acts once.
        if (fs & KC_KEYUP) return 0;
        // A plain character goes to the mnemonic search, and the result tells the caller whether
        // it was used.
        if ((fs & KC_CHAR) && !(fs & KC_CTRL) && !(fs & KC_VIRTUALKEY))
            return MRFROMLONG(dialog_mnemonic(hwndDlg, SHORT1FROMMP(mp2)) ? TRUE : FALSE);
        if (!(fs & KC_VIRTUALKEY)) return 0;
        if (vk == VK_ESC) {
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return MRFROMLONG(TRUE);
        }
        // A focused push button inside the dialog wins over the default button. A disabled button
        // is not clicked, but the key still counts as handled.
        if (vk == VK_ENTER || vk == VK_NEWLINE) {
            HWND f = WinQueryFocus(HWND_DESKTOP);
            HWND b = NULLHANDLE;
            if (f && has_class(f, WC_BUTTON) &&
                (WinQueryWindowULong(f, QWL_STYLE) & BS_PRIMARYSTYLES) == BS_PUSHBUTTON &&
                WinIsChild(f, hwndDlg))
                b = f;
            if (!b) b = default_button(hwndDlg);
            if (b && WinIsWindowEnabled(b)) WinSendMsg(b, BM_CLICK, 0, 0);
            return MRFROMLONG(TRUE);
        }
        // Shift+Tab goes backwards as Backtab does. If no tab stop is found, the focus stays where
        // it is.
        if (vk == VK_TAB || vk == VK_BACKTAB) {
            HWND n = next_tabstop(hwndDlg, WinQueryFocus(HWND_DESKTOP),
                                  vk == VK_BACKTAB || (fs & KC_SHIFT));
            if (n) WinSetFocus(HWND_DESKTOP, n);
            return MRFROMLONG(TRUE);
        }
        return 0;
    }
    case WM_HELP:
        return MRFROMLONG(help_for_window(hwndDlg, false) ? TRUE : FALSE);
    default:
        // Everything else goes to the frame procedure, so the dialog keeps the behaviour of a
        // frame window.
        return frame_proc(hwndDlg, msg, mp1, mp2);
    }
}

HWND WinWindowFromIDDlg(HWND hwndDlg, ULONG id)
{
    return WinWindowFromID(hwndDlg, id);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND h = WinWindowFromID(hwndDlg, idItem);
    // A missing item gives 0, which cannot be told apart from an item that answers 0.
    if (!h) return 0;
    return WinSendMsg(h, msg, mp1, mp2);
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText)
{
    HWND h = WinWindowFromID(hwndDlg, idItem);
    return h ? WinSetWindowText(h, pszText) : FALSE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText)
{
    HWND h = WinWindowFromID(hwndDlg, idItem);
    if (!h) {
        // The buffer is emptied so the caller does not read old text for a missing item.
        if (pszText && lMaxText > 0) pszText[0] = 0;
        return 0;
    }
    return static_cast<ULONG>(WinQueryWindowText(h, lMaxText, pszText));
}

BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned)
{
    // With fSigned the same 16 bits are read as signed, so 65535 is written as "-1".
    std::string t = fSigned ? std::to_string(static_cast<SHORT>(usValue)) : std::to_string(usValue);
    return WinSetDlgItemText(hwndDlg, idItem, t.c_str());
}

BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned)
{
    char buf[32];
    if (!pResult || !WinWindowFromID(hwndDlg, idItem)) return FALSE;
    WinQueryDlgItemText(hwndDlg, idItem, sizeof buf, buf);
    char *end = nullptr;
    long v = std::strtol(buf, &end, 10);
    // The whole text must be a number: "" and "12a" fail, and so does trailing space, while
    // leading space is accepted by strtol.
    if (end == buf || *end) return FALSE;
    // An unsigned value is stored as the same 16 bits, so 65535 reads back as -1 through the
    // SHORT.
    if (fSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535)) return FALSE;
    *pResult = static_cast<SHORT>(v);
    return TRUE;
}
