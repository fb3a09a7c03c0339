// scnsetm.cpp -- the settings dialog 6100: scan mode and resolution, scan
// size, time-out, warm-up and live display.
//
// The dialog works on the static copy Settings and writes the nine values
// back into the instance only on OK. Opening it and "~Nachlesen" rebuild
// the mode table from the driver, so the list shows what the scanner
// offers now; that rebuild reaches the instance even when the dialog is
// cancelled.
#include "scnmod.h"

#include <cstdio>

// Runs the scanner settings dialog. WM_INITDLG stores the static Settings and the SCANNER passed
// in mp2 in the frame's window words, refreshes the driver's mode table, copies the scanner's
// values into Settings, sets the spin limits, fills the mode list and shows the values. The
// controls change nothing until DID_OK, when ReadCurSettings pulls the controls into Settings and
// SaveScanParams copies them into the scanner. The mode list maps each entry back to its row of
// SCANNER::Mode through the entry's item handle.
SETTINGS Settings;

namespace {

// The dialog keeps its two records in the frame's window words.
constexpr LONG kQwlSettings = 0;
constexpr LONG kQwlScanner = 4;

void pointer(LONG iptr)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, iptr, FALSE));
}

void set_spin(HWND hwnd, ULONG id, LONG value)
{
    WinSendDlgItemMsg(hwnd, id, SPBM_SETCURRENTVALUE, MPFROMLONG(value), MPVOID);
}

// The value as the field holds it, clamped to its limits, without
// correcting the field.
LONG query_spin(HWND hwnd, ULONG id)
{
    LONG v = 0;
    WinSendDlgItemMsg(hwnd, id, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
    return v;
}

void set_limits(HWND hwnd, ULONG id, LONG lo, LONG hi)
{
    // SPBM_SETLIMITS takes the upper limit in mp1 and the lower in mp2, hence the swapped order;
    // the three-character text limit matches the largest limit, 999.
    WinSendDlgItemMsg(hwnd, id, SPBM_SETLIMITS, MPFROMLONG(hi), MPFROMLONG(lo));
    WinSendDlgItemMsg(hwnd, id, SPBM_SETTEXTLIMIT, MPFROMSHORT(3), MPVOID);
}

SHORT selected_entry(HWND hwnd)
{
    return static_cast<SHORT>(SHORT1FROMMR(
        WinSendDlgItemMsg(hwnd, IDC_MODES, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
}

USHORT low16(LONG v)
{
    // Keeps only the low 16 bits, so an out-of-range value wraps rather than saturates: 70000
    // (0x11170) becomes 4464 (0x1170).
    return static_cast<USHORT>(static_cast<ULONG>(v) & 0xFFFF);
}

void standard_settings(SETTINGS *st, const SCANNER *s)
{
    // The selection becomes the whole scanner area; usMode is left as it was, so the defaults
    // never change the chosen mode.
    st->cxSel = s->cxScanner;
    st->cySel = s->cyScanner;
    st->fDisplay = 1;
    st->fImageScroll = 1;
    st->usTimeout = 30;
    st->fWarmUp = 1;
    st->usWarmUpFirst = 120;
    st->usWarmUpNext = 55;
}

} // namespace

void GetScanParams(SETTINGS *st, SCANNER *s)
{
    st->usTimeout = s->usTimeout;
    st->fWarmUp = s->fWarmUp;
    st->usWarmUpFirst = s->usWarmUpFirst;
    st->usWarmUpNext = s->usWarmUpNext;
    st->cxSel = s->cxSel;
    st->cySel = s->cySel;
    st->usMode = s->usMode;
    st->fDisplay = s->fDisplay;
    st->fImageScroll = s->fImageScroll;
}

void SaveScanParams(SETTINGS *st, SCANNER *s)
{
    s->usTimeout = st->usTimeout;
    s->fWarmUp = st->fWarmUp;
    s->usWarmUpFirst = st->usWarmUpFirst;
    s->usWarmUpNext = st->usWarmUpNext;
    s->cxSel = st->cxSel;
    s->cySel = st->cySel;
    s->usMode = st->usMode;
    s->fDisplay = st->fDisplay;
    s->fImageScroll = st->fImageScroll;
}

void InitDlgControls(HWND hwnd, SCANNER *s)
{
    set_limits(hwnd, IDC_TIMEOUT, 4, 120);
    set_limits(hwnd, IDC_WIDTH, 1, s->cxScanner);
    set_limits(hwnd, IDC_LENGTH, 1, 999);
    set_limits(hwnd, IDC_WARMFIRST, 0, 999);
    set_limits(hwnd, IDC_WARMNEXT, 0, 999);
}

void DispScanModes(HWND hwnd, SCANNER *s, SETTINGS *st)
{
    WinSendDlgItemMsg(hwnd, IDC_MODES, LM_DELETEALL, MPVOID, MPVOID);
    bool selected = false;
    // Row SCN_MODE_NONE, the empty row, is never listed. Skipped rows make list positions differ
    // from row numbers, so each entry's handle records its row.
    for (USHORT i = 0; i < SCN_MODE_NONE; ++i) {
        if (s->Mode[i].fAvailable != 1) continue;
        const auto entry = static_cast<SHORT>(SHORT1FROMMR(WinSendDlgItemMsg(
            hwnd, IDC_MODES, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(s->Mode[i].szName))));
        WinSendDlgItemMsg(hwnd, IDC_MODES, LM_SETITEMHANDLE, MPFROMSHORT(entry), MPFROMLONG(i));
        // The entry whose row is the current mode is selected. If that row is unavailable or not
        // listed, the check below selects the first entry instead.
        if (i == st->usMode) {
            WinSendDlgItemMsg(hwnd, IDC_MODES, LM_SELECTITEM, MPFROMSHORT(entry),
                              MPFROMSHORT(TRUE));
            selected = true;
        }
    }
    if (!selected)
        WinSendDlgItemMsg(hwnd, IDC_MODES, LM_SELECTITEM, MPFROMSHORT(0), MPFROMSHORT(TRUE));
}

void WarmUpControlsEnable(HWND hwnd, BOOL fEnable)
{
    // Every control whose id lies between IDC_WARMFIRST and IDC_WARMNEXTUNIT is switched, so the
    // warm-up controls must keep consecutive ids.
    for (ULONG id = IDC_WARMFIRST; id <= IDC_WARMNEXTUNIT; ++id)
        WinEnableControl(hwnd, id, fEnable);
}

void DispCurSettings(HWND hwnd, SETTINGS *st)
{
    set_spin(hwnd, IDC_TIMEOUT, st->usTimeout);
    // Only the low 16 bits of the 32-bit selection size reach the spin field.
    set_spin(hwnd, IDC_WIDTH, low16(st->cxSel));
    set_spin(hwnd, IDC_LENGTH, low16(st->cySel));
    set_spin(hwnd, IDC_WARMFIRST, st->usWarmUpFirst);
    set_spin(hwnd, IDC_WARMNEXT, st->usWarmUpNext);
    WinCheckButton(hwnd, IDC_WARMUP, st->fWarmUp ? 1 : 0);
    WarmUpControlsEnable(hwnd, st->fWarmUp ? TRUE : FALSE);
    WinCheckButton(hwnd, IDC_DISPLAY, st->fDisplay ? 1 : 0);
    WinCheckButton(hwnd, IDC_SCROLL, st->fImageScroll ? 1 : 0);
}

// An empty mode list has no selection to read: the mode row then stays as it
// was, rather than taking the list's "no selection" answer as a row index.
void ReadCurSettings(HWND hwnd, SCANNER *, SETTINGS *st)
{
    // The spin limits keep these values small enough that low16 does not wrap them.
    st->usTimeout = low16(query_spin(hwnd, IDC_TIMEOUT));
    st->cxSel = query_spin(hwnd, IDC_WIDTH);
    st->cySel = query_spin(hwnd, IDC_LENGTH);
    st->usWarmUpFirst = low16(query_spin(hwnd, IDC_WARMFIRST));
    st->usWarmUpNext = low16(query_spin(hwnd, IDC_WARMNEXT));
    st->fWarmUp = WinQueryButtonCheckstate(hwnd, IDC_WARMUP) ? 1 : 0;
    st->fDisplay = WinQueryButtonCheckstate(hwnd, IDC_DISPLAY) ? 1 : 0;
    st->fImageScroll = WinQueryButtonCheckstate(hwnd, IDC_SCROLL) ? 1 : 0;
    const SHORT sel = selected_entry(hwnd);
    if (sel != LIT_NONE)
        st->usMode = low16(static_cast<LONG>(LONGFROMMR(
            WinSendDlgItemMsg(hwnd, IDC_MODES, LM_QUERYITEMHANDLE, MPFROMSHORT(sel), MPVOID))));
}

MRESULT DlgProcScannerSettings(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Before WM_INITDLG stores them, the window words hold no records, so st and s may be null
    // here; every later case checks both.
    auto *st = static_cast<SETTINGS *>(WinQueryWindowPtr(hwnd, kQwlSettings));
    auto *s = static_cast<SCANNER *>(WinQueryWindowPtr(hwnd, kQwlScanner));

    switch (msg) {
    case WM_INITDLG:
        st = &Settings;
        s = static_cast<SCANNER *>(PVOIDFROMMP(mp2));
        // Without a scanner in mp2 the window words stay empty, and every later message goes
        // straight to WinDefDlgProc.
        if (!s) break;
        st->ulError = 0;
        s->ulError = 0;
        WinSetWindowPtr(hwnd, kQwlSettings, st);
        WinSetWindowPtr(hwnd, kQwlScanner, s);
        pointer(SPTR_WAIT);
        // The table is rebuilt before GetScanParams copies usMode, so the copied mode is the one
        // keep_or_choose_mode left available.
        ScnSPIGetDevParams(s);
        GetScanParams(st, s);
        InitDlgControls(hwnd, s);
        DispScanModes(hwnd, s, st);
        DispCurSettings(hwnd, st);
        pointer(SPTR_ARROW);
        break;

    case WM_CONTROL:
        if (!st || !s) break;
        if (SHORT1FROMMP(mp1) == IDC_MODES && SHORT2FROMMP(mp1) == CBN_EFCHANGE) {
            const SHORT sel = selected_entry(hwnd);
            if (sel != LIT_NONE) {
                // The handle is the Mode row set by DispScanModes; the bound check keeps a stray
                // handle from indexing past the table.
                const ULONG row = LONGFROMMR(WinSendDlgItemMsg(hwnd, IDC_MODES, LM_QUERYITEMHANDLE,
                                                               MPFROMSHORT(sel), MPVOID));
                if (row < SCN_MODES) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%d dpi", s->Mode[row].dp.usHRes);
                    WinSetDlgItemText(hwnd, IDC_DPI, text);
                }
            }
        } else if (SHORT1FROMMP(mp1) == IDC_WARMUP) {
            WarmUpControlsEnable(hwnd, WinQueryButtonCheckstate(hwnd, IDC_WARMUP) ? TRUE : FALSE);
        }
        break;

    case WM_COMMAND:
        if (!st || !s) break;
        switch (SHORT1FROMMP(mp1)) {
        case DID_OK:
            pointer(SPTR_WAIT);
            ReadCurSettings(hwnd, s, st);
            // The break hands DID_OK on to WinDefDlgProc, which ends the dialog. Cancel also
            // reaches WinDefDlgProc, but skips this save, so the scanner keeps its values.
            SaveScanParams(st, s);
            pointer(SPTR_ARROW);
            break;
        case IDC_REREAD:
            pointer(SPTR_WAIT);
            ScnSPIGetDevParams(s);
            // Rebuilding the table may change which rows are available. Only the list is redrawn:
            // the other controls keep their edits.
            DispScanModes(hwnd, s, st);
            pointer(SPTR_ARROW);
            // Returning 0 keeps WinDefDlgProc from seeing the command, so the dialog stays open.
            return 0;
        case DID_STANDARD:
            // The defaults are written into Settings and shown; they reach the scanner only if OK
            // follows.
            standard_settings(st, s);
            DispCurSettings(hwnd, st);
            return 0;
        default:
            break;
        }
        break;

    default:
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
