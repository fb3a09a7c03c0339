// scninfom.cpp -- the information dialog 6200: what the driver reported
// about itself and the scanner when the instance was created. It sends no
// request and changes no setting.
#include "scnmod.h"

#include <cstdio>
#include <cstring>

namespace {

void pointer(LONG iptr)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, iptr, FALSE));
}

// A driver text field need not be terminated; it is shown up to its end.
template <size_t N> void copy_field(char (&dst)[256], const CHAR (&src)[N])
{
    const size_t n = strnlen(src, N);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

void DispScanParams(HWND hwnd, SCANNER *s)
{
    char text[256];
    std::snprintf(text, sizeof text, "%u.%u0", s->si.bSpiMajorVer, s->si.bSpiMinorVer);
    WinSetDlgItemText(hwnd, IDT_SPIVER, text);
    std::snprintf(text, sizeof text, "%u.%u0", s->si.bDrvMajorVer, s->si.bDrvMinorVer);
    WinSetDlgItemText(hwnd, IDT_DRVVER, text);
    if (s->si.szManufactId[0] != '\0')
        copy_field(text, s->si.szManufactId);
    else
        std::snprintf(text, sizeof text, "keine Angaben");
    WinSetDlgItemText(hwnd, IDT_MANUFACT, text);

    // The string loader gives an empty text for a class without an entry.
    char name[128] = "";
    UTIL_LoadString(hwnd, s->hModule, s->di.usScannerTypeSPI, name);
    WinSetDlgItemText(hwnd, IDT_CLASS, name);

    std::snprintf(text, sizeof text, "%Xh", s->di.usIOBase);
    WinSetDlgItemText(hwnd, IDT_IOBASE, text);
    std::snprintf(text, sizeof text, "%u", s->di.usIOLength);
    WinSetDlgItemText(hwnd, IDT_IOLENGTH, text);
    std::snprintf(text, sizeof text, "%u", s->di.bIRQLvl);
    WinSetDlgItemText(hwnd, IDT_IRQ, text);
    std::snprintf(text, sizeof text, "%u", s->di.bDMAChan);
    WinSetDlgItemText(hwnd, IDT_DMA, text);
    std::snprintf(text, sizeof text, "%d mm", s->dc.usScanWidthMM);
    WinSetDlgItemText(hwnd, IDT_WIDTH, text);
}

MRESULT DlgProcScannerInfo(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG) {
        auto *s = static_cast<SCANNER *>(PVOIDFROMMP(mp2));
        if (s) {
            s->ulError = 0;
            pointer(SPTR_WAIT);
            DispScanParams(hwnd, s);
            pointer(SPTR_ARROW);
        }
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}
