// acq_tmp.cpp -- TEMPORARY stand-ins for the window utilities, messages,
// live view and scan start that the acquisition side of the module provides;
// removed when that work is merged. Only what the frame, the dialogs and the
// entry need to run; a scan started with these does nothing.
#include "scnmod.h"

#include <pmkit.h>

#include <cstdio>
#include <cstring>

HMODULE ScnRegisterResources();

LONG ScnResolution(USHORT dpi)
{
    // Converts dots per inch to dots per metre (an inch is 0.0254 m), adding 152 before dividing:
    // 300 dpi gives 3000152 / 254 = 11811.
    return (static_cast<LONG>(dpi) * 10000 + 152) / 254;
}

void ScnScanSize(const SCANNER *s, USHORT *pcx, USHORT *pcy)
{
    // A mode index at or past SCN_MODES falls back to the SCN_MODE_NONE entry, so a bad usMode
    // never indexes past Mode.
    const SCNMODE &m = s->Mode[s->usMode < SCN_MODES ? s->usMode : SCN_MODE_NONE];
    *pcx = static_cast<USHORT>(s->cxSel * ScnResolution(m.dp.usHRes) / 1000);
    *pcy = static_cast<USHORT>(s->cySel * ScnResolution(m.dp.usVRes) / 1000);
}

HWND UTIL_WindowCreate(HWND hwndParent, ULONG ulWindowId, ULONG ulCreateFlags, HMODULE hModule, PCSZ pszClassName,
                       void *pData)
{
    FRAMECDATA fcd{};
    fcd.cb = 10;
    fcd.flCreateFlags = ulCreateFlags;
    fcd.hmodResources = static_cast<USHORT>(hModule);
    fcd.idResources = static_cast<USHORT>(ulWindowId);
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, nullptr, 0, 0, 0, 0, 0, hwndParent, HWND_TOP, ulWindowId,
                                 &fcd, nullptr);
    if (!frame) return NULLHANDLE;
    // pData reaches the client as its WM_CREATE mp1, which ScannerWndProc keeps in window word 0.
    HWND client = WinCreateWindow(frame, pszClassName, nullptr, WS_SYNCPAINT, 0, 0, 0, 0, frame, HWND_TOP,
                                  FID_CLIENT, pData, nullptr);
    // The caller gets the frame, not the client, and NULLHANDLE if either window fails.
    return client ? frame : NULLHANDLE;
}

void UTIL_ScanViewSet(HWND hwndClient, SCANNER *s)
{
    HWND frame = WinQueryWindow(hwndClient, QW_PARENT);
    RECTL host{};
    WinQueryWindowRect(WinQueryWindow(frame, QW_PARENT), &host);
    USHORT cx, cy;
    ScnScanSize(s, &cx, &cy);
    // The frame must hold the scan image plus two sizing borders, the title bar and an 8-pixel
    // margin.
    LONG fcx = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER) + cx + 8;
    LONG fcy = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) +
               cy + 8;
    LONG hcx = host.xRight, hcy = host.yTop;
    // A frame larger than its host is placed at the host's corner and cut to the host's size by
    // the min below; a smaller one is centred.
    LONG x = fcx > hcx ? 0 : (hcx - fcx) / 2, y = fcy > hcy ? 0 : (hcy - fcy) / 2;
    WinSetWindowPos(frame, HWND_TOP, x, y, std::min(fcx, hcx), std::min(fcy, hcy), 0x8B);
    RECTL rc{};
    WinQueryWindowRect(hwndClient, &rc);
    // The view keeps the full scan width but its height is cut to the client; it is centred only
    // along the axes where it is smaller.
    LONG vx = cx < rc.xRight ? (rc.xRight - cx) / 2 : 0;
    LONG vy = cy < rc.yTop ? (rc.yTop - cy) / 2 : 0;
    LONG vcy = cy < rc.yTop ? cy : rc.yTop;
    WinSetWindowPos(s->hwndView, HWND_TOP, vx, vy, cx, vcy, 0x8B);
}

void UTIL_CenterViewWin(HWND hwndClient, SCANNER *s)
{
    SWP swp{};
    WinQueryWindowPos(s->hwndView, &swp);
    RECTL rc{};
    WinQueryWindowRect(hwndClient, &rc);
    // Keeps the view's size; a view larger than the client gets a negative offset.
    WinSetWindowPos(s->hwndView, HWND_TOP, (rc.xRight - swp.cx) / 2, (rc.yTop - swp.cy) / 2, swp.cx, swp.cy, 0x8B);
}

// pszBuffer must hold 128 bytes; a string that fails to load leaves it empty.
void UTIL_LoadString(HWND hwnd, HMODULE hModule, ULONG id, PSZ pszBuffer)
{
    char buf[128];
    if (WinLoadString(WinQueryAnchorBlock(hwnd), hModule, id, 128, buf) <= 0)
        pszBuffer[0] = '\0';
    else
        std::strcpy(pszBuffer, buf);
}

namespace {
void set_attr(HWND hwndClient, USHORT id, BOOL f)
{
    HWND sys = WinWindowFromID(WinQueryWindow(hwndClient, QW_PARENT), FID_SYSMENU);
    WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE), MPFROM2SHORT(MIA_DISABLED, f));
}
} // namespace

void SystemMenuItemsDisable(HWND hwndClient, BOOL fbDisable)
{
    set_attr(hwndClient, 104, fbDisable);
    set_attr(hwndClient, 192, fbDisable);
}

void Item_CreateImageDisable(HWND hwndClient, BOOL fbDisable)
{
    set_attr(hwndClient, 190, fbDisable);
}

USHORT ScnMessage(HWND hwndOwner, USHORT usID, BOOL fbAsk, HMODULE hModule)
{
    char title[80] = "", text[128] = "";
    WinLoadString(0, hModule, 6100, 80, title);
    // A missing message text shows as MSG_ followed by the id, so the box still appears.
    if (WinLoadString(0, hModule, usID, 128, text) <= 0) std::snprintf(text, sizeof text, "MSG_%d", usID);
    // usID is also passed as the box's help id; the result is the button pressed.
    ULONG style = fbAsk ? 0x0012 : 0x0020;
    style |= MB_MOVEABLE;
    return static_cast<USHORT>(WinMessageBox(HWND_DESKTOP, hwndOwner, text, title, usID, style));
}

MRESULT ScannerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) WinSetWindowPtr(hwnd, 0, mp1);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// These do nothing, so a started scan produces no data and nothing waits.
void DlgStartScan(HWND, SCANNER *) {}
void DlgDeleteMemoryPS(HWND, SCANNER *) {}
void ScnWaitReadThread() {}

HWND ClsCreateProcessWindow(HWND, USHORT, PCSZ)
{
    // Always returns no window.
    return NULLHANDLE;
}
