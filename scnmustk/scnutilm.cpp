// scnutilm.cpp -- window utilities of the scanner window: making the frame
// and client, sizing frame and live view to the scan, fitting a window to an
// aspect, strings, row alignment and the menu items a scan disables.
//
// Every placement uses HWND_TOP with size, move, show and activate, so a
// window made invisible becomes visible when it is first placed.
#include "scnwin.h"

#include <cstring>

namespace {

constexpr ULONG kPlace = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE; // 0x008B

// Items of the system menu that a scan disables: settings and scan.
const USHORT SysItemID[] = {IDM_SETTINGS, IDM_SCAN, 0};

void set_item_attr(HWND hwndClient, USHORT id, BOOL fbDisable)
{
    HWND menu = WinWindowFromID(WinQueryWindow(hwndClient, QW_PARENT), FID_SYSMENU);
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, static_cast<USHORT>(fbDisable)));
}

// The size of a window that may be the desktop (which has no position
// record of its own).
SIZEL size_of(HWND hwnd)
{
    RECTL r{};
    WinQueryWindowRect(hwnd, &r);
    return SIZEL{r.xRight - r.xLeft, r.yTop - r.yBottom};
}

} // namespace

LONG ScnResolution(USHORT dpi)
{
    return (static_cast<LONG>(dpi) * 10000 + 152) / 254;
}

// The products are taken in 64 bits; the image holds its size as 16-bit
// numbers, and so does the view.
void ScnScanSize(const SCANNER *s, USHORT *pcx, USHORT *pcy)
{
    const DEVPARAMS &dp = s->Mode[s->usMode < SCN_MODES ? s->usMode : SCN_MODE_NONE].dp;
    *pcx = static_cast<USHORT>(static_cast<long long>(s->cxSel) * ScnResolution(dp.usHRes) / 1000);
    *pcy = static_cast<USHORT>(static_cast<long long>(s->cySel) * ScnResolution(dp.usVRes) / 1000);
}

HWND UTIL_WindowCreate(HWND hwndParent, ULONG ulWindowId, ULONG ulCreateFlags, HMODULE hModule,
                       PCSZ pszClassName, void *pData)
{
    FRAMECDATA fcd{};
    fcd.cb = 10;
    fcd.flCreateFlags = ulCreateFlags;
    fcd.hmodResources = static_cast<USHORT>(hModule);
    fcd.idResources = static_cast<USHORT>(ulWindowId);
    HWND frame = WinCreateWindow(hwndParent, WC_FRAME, nullptr, 0, 0, 0, 0, 0, hwndParent, HWND_TOP,
                                 ulWindowId, &fcd, nullptr);
    if (!frame) return NULLHANDLE;
    HWND client = WinCreateWindow(frame, pszClassName, nullptr, WS_SYNCPAINT, 0, 0, 0, 0, frame,
                                  HWND_TOP, FID_CLIENT, pData, nullptr);
    return client ? frame : NULLHANDLE;
}

void UTIL_ScanViewSet(HWND hwndClient, SCANNER *s)
{
    HWND frame = WinQueryWindow(hwndClient, QW_PARENT);
    const SIZEL host = size_of(WinQueryWindow(frame, QW_PARENT));
    USHORT ucx, ucy;
    ScnScanSize(s, &ucx, &ucy);
    const LONG cx = ucx, cy = ucy;
    const LONG fcx = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER) + cx + 8;
    const LONG fcy = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER) +
                     WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) + cy + 8;
    HWND view = WinWindowFromID(hwndClient, ID_SCANVIEW);

    if (fcx <= host.cx && fcy <= host.cy) {
        WinSetWindowPos(frame, HWND_TOP, (host.cx - fcx) / 2, (host.cy - fcy) / 2, fcx, fcy,
                        kPlace);
        const SIZEL c = size_of(hwndClient);
        WinSetWindowPos(view, HWND_TOP, (c.cx - cx) / 2, (c.cy - cy) / 2, cx, cy, kPlace);
        return;
    }
    const LONG w = fcx > host.cx ? host.cx : fcx;
    const LONG x = fcx > host.cx ? 0 : (host.cx - fcx) / 2;
    const LONG h = fcy > host.cy ? host.cy : fcy;
    const LONG y = fcy > host.cy ? 0 : (host.cy - fcy) / 2;
    WinSetWindowPos(frame, HWND_TOP, x, y, w, h, kPlace);
    const SIZEL c = size_of(hwndClient);
    // A view wider than the client keeps its width and is clipped at the
    // right; a view higher than the client is cut to the client's height.
    const LONG vx = cx < c.cx ? (c.cx - cx) / 2 : 0;
    LONG vy = 0, vcy = cy;
    if (cy < c.cy)
        vy = (c.cy - cy) / 2;
    else
        vcy = c.cy;
    WinSetWindowPos(view, HWND_TOP, vx, vy, cx, vcy, kPlace);
}

void UTIL_CenterViewWin(HWND hwndClient, SCANNER *)
{
    HWND view = WinWindowFromID(hwndClient, ID_SCANVIEW);
    SWP swp{};
    if (!WinQueryWindowPos(view, &swp)) return;
    const SIZEL c = size_of(hwndClient);
    WinSetWindowPos(view, HWND_TOP, (c.cx - swp.cx) / 2, (c.cy - swp.cy) / 2, swp.cx, swp.cy,
                    kPlace);
}

// An area no larger than its two borders would leave nothing to divide by:
// it counts as one pel.
void UTIL_ScanWinPosSet(HWND hwnd, SWP *pSwpWin, SWP *pSwpScan, USHORT cxBorder)
{
    if (pSwpScan->cx == 0 || pSwpScan->cy == 0) pSwpScan->cx = pSwpScan->cy = 1;
    if (pSwpWin->cx == 0) pSwpWin->cx = 1;
    if (pSwpWin->cy == 0) pSwpWin->cy = 1;
    pSwpWin->cx -= 2 * cxBorder;
    pSwpWin->cy -= 2 * cxBorder;
    if (pSwpWin->cx <= 0) pSwpWin->cx = 1;
    if (pSwpWin->cy <= 0) pSwpWin->cy = 1;

    const long long acx = pSwpScan->cx, acy = pSwpScan->cy;
    const auto kx = static_cast<ULONG>(acx * 10000 / pSwpWin->cx);
    const auto ky = static_cast<ULONG>(acy * 10000 / pSwpWin->cy);
    LONG w, h;
    if (kx >= ky) {
        w = pSwpWin->cx;
        h = static_cast<LONG>(pSwpWin->cx * acy / acx);
    } else {
        h = pSwpWin->cy;
        w = static_cast<LONG>(pSwpWin->cy * acx / acy);
    }
    const LONG x = cxBorder + pSwpWin->cx / 2 - w / 2;
    const LONG y = cxBorder + pSwpWin->cy / 2 - h / 2;
    WinSetWindowPos(hwnd, HWND_TOP, x, y, w, h, kPlace);
}

void ScannerWindowFit(HWND hwndClient)
{
    auto *s = static_cast<SCANNER *>(WinQueryWindowPtr(hwndClient, QWL_USER));
    if (!s) return;
    HWND frame = WinQueryWindow(hwndClient, QW_PARENT);
    const SIZEL host = size_of(WinQueryWindow(frame, QW_PARENT));
    SWP area{};
    area.cx = host.cx;
    area.cy = host.cy;
    SWP aspect{};
    aspect.cx = s->cxSel;
    aspect.cy = s->cySel;
    UTIL_ScanWinPosSet(frame, &area, &aspect, 0);
}

void UTIL_LoadString(HWND hwnd, HMODULE hModule, ULONG id, PSZ pszBuffer)
{
    char text[128];
    if (WinLoadString(WinQueryAnchorBlock(hwnd), hModule, id, sizeof text, text) == 0)
        pszBuffer[0] = '\0';
    else
        std::strcpy(pszBuffer, text);
}

void UTIL_AlignBitmapBits(BYTE *pbBuffer, USHORT cBitsPerPixel, ULONG cxPixel, ULONG cyPixel)
{
    const size_t bits = static_cast<size_t>(cBitsPerPixel) * cxPixel;
    const size_t packed = (bits + 7) / 8;
    const size_t aligned = (bits + 31) / 32 * 4;
    for (ULONG r = cyPixel; r-- > 1;)
        std::memmove(pbBuffer + r * aligned, pbBuffer + r * packed, packed);
}

void SystemMenuItemsDisable(HWND hwndClient, BOOL fbDisable)
{
    for (const USHORT *id = SysItemID; *id; ++id) set_item_attr(hwndClient, *id, fbDisable);
}

void Item_CreateImageDisable(HWND hwndClient, BOOL fbDisable)
{
    set_item_attr(hwndClient, IDM_TAKEOVER, fbDisable);
}
