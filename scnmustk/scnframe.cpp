// scnframe.cpp -- the client of the scanner frame ("WC_MUSTEKFRAME"): the
// patterned background with the border around the live view, the commands
// of the system menu and the accelerators, the warm-up countdown before a
// scan, the hand-over of the image to the host, and the close.
//
// The client is idle, warming up (fWarmUpActive) or scanning
// (fScanProcessActive), never two at once. Commands that change the
// settings or start a scan are refused, silently, while it is not idle.
#include "scnmod.h"

#include <pmgpi.h>
#include <pmhelp.h>
#include <pmkit.h>

#include <cstdio>
#include <cstring>

namespace {

void pointer(LONG iptr)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, iptr, FALSE));
}

bool busy(const SCANNER *s)
{
    return s->fScanProcessActive == 1 || s->fWarmUpActive == 1;
}

// The background setting "%d,%d,%d": base colour, pattern colour, pattern
// symbol. Numbers the text does not provide keep the defaults.
void read_background(HWND hwnd, SCANNER *s, PCSZ key)
{
    char buffer[SCN_PROFILE_LEN] = "";
    WinSendMsg(s->hwndProf, HOSTM_QUERYPROFILE, MPFROMP(const_cast<PSZ>(key)), MPFROMP(buffer));
    buffer[SCN_PROFILE_LEN - 1] = '\0';
    s->lColorBase = CLR_WHITE;
    s->lColorPat = CLR_BLACK;
    s->lPattern = PATSYM_DENSE8;
    int base = 0, pat = 0, sym = 0;
    const int n = std::sscanf(buffer, "%d,%d,%d", &base, &pat, &sym);
    if (n >= 1) s->lColorBase = base;
    if (n >= 2) s->lColorPat = pat;
    if (n >= 3) s->lPattern = sym;
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void paint(HWND hwnd, SCANNER *s)
{
    RECTL rcl{};
    const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
    WinFillRect(hps, &rcl, s->lColorBase);
    GpiSetPattern(hps, s->lPattern);
    GpiSetColor(hps, s->lColorPat);
    POINTL ptl{0, 0};
    GpiMove(hps, &ptl);
    ptl = {rcl.xRight, rcl.yTop};
    GpiBox(hps, DRO_FILL, &ptl, 0, 0);
    GpiSetPattern(hps, PATSYM_SOLID);

    // One pixel just outside the view: left and top light, right and
    // bottom dark.
    SWP swp{};
    WinQueryWindowPos(s->hwndView, &swp);
    GpiSetColor(hps, SYSCLR_BUTTONLIGHT);
    ptl = {swp.x - 1, swp.y - 1};
    GpiMove(hps, &ptl);
    ptl = {swp.x - 1, swp.y + swp.cy};
    GpiLine(hps, &ptl);
    ptl = {swp.x + swp.cx, swp.y + swp.cy};
    GpiLine(hps, &ptl);
    GpiSetColor(hps, SYSCLR_BUTTONDARK);
    ptl = {swp.x + swp.cx, swp.y - 1};
    GpiLine(hps, &ptl);
    ptl = {swp.x - 1, swp.y - 1};
    GpiLine(hps, &ptl);
    WinEndPaint(hps);
}

void fit_size(HWND hwnd, SCANNER *s)
{
    UTIL_ScanViewSet(hwnd, s);
    const HPS hps = WinGetPS(hwnd);
    GpiErase(hps);
    WinReleasePS(hps);
}

void start_warm_up(HWND hwnd, SCANNER *s)
{
    char text[128];
    UTIL_LoadString(hwnd, s->hModule, IDS_WARMUP, text);
    ClsCreateProcessWindow(hwnd, ID_PROGRESS, text);
    if (s->fFirstWarmUpDone == 0) {
        s->usWarmUpValue = s->usWarmUpFirst;
        s->fFirstWarmUpDone = 1;
    } else {
        s->usWarmUpValue = s->usWarmUpNext;
    }
    ScnSPIWarmUp(s);
    s->ulWarmUpCount = 0;
    s->fWarmUpActive = 1;
    WinStartTimer(WinQueryAnchorBlock(hwnd), hwnd, TID_WARMUP, 1000);
}

void start_scan(HWND hwnd, SCANNER *s)
{
    ScnSPISetDevParams(s);
    SystemMenuItemsDisable(hwnd, MIA_DISABLED);
    Item_CreateImageDisable(hwnd, MIA_DISABLED);
    if (s->ulError != 0) ScnMessage(hwnd, static_cast<USHORT>(s->ulError), FALSE, s->hModule);
    if (s->fWarmUp == 1 && s->ulError == 0)
        start_warm_up(hwnd, s);
    else
        WinSendMsg(hwnd, SCNM_STARTSCAN, MPVOID, MPVOID);
}

// Cutting the warm-up short starts the scan at once.
void end_warm_up(HWND hwnd, SCANNER *s)
{
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, TID_WARMUP);
    WinDestroyWindow(WinWindowFromID(hwnd, ID_PROGRESS));
    s->ulWarmUpCount = 0;
    s->fWarmUpActive = 0;
    WinPostMsg(hwnd, SCNM_STARTSCAN, MPVOID, MPVOID);
}

void warm_up_tick(HWND hwnd, SCANNER *s)
{
    if (s->ulWarmUpCount < s->usWarmUpValue) {
        ++s->ulWarmUpCount;
        const ULONG percent = s->ulWarmUpCount * 100u / s->usWarmUpValue;
        WinSendMsg(WinWindowFromID(hwnd, ID_PROGRESS), WM_USER, MPFROMSHORT(percent & 0xFFFF),
                   MPVOID);
    } else {
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
    }
}

// The image goes to the host upright in the library's sense: row 0 holds the
// picture's bottom line. From here on the host owns it.
void hand_over(HWND hwnd, SCANNER *s)
{
    ScnWaitReadThread();
    PyxFlipImageVertical(nullptr, s->hImage);
    const HIMAGE hImage = s->hImage;
    s->hImage = nullptr;
    WinSendMsg(s->hwndParent, HOSTM_IMAGEREADY, MPFROMP(hImage), MPVOID);
    Item_CreateImageDisable(hwnd, MIA_DISABLED);
}

void command(HWND hwnd, SCANNER *s, MPARAM mp1)
{
    switch (SHORT1FROMMP(mp1)) {
    case IDM_HELPFORHELP:
        WinSendMsg(s->hwndHelp, HM_DISPLAY_HELP, MPVOID, MPVOID);
        break;
    case DID_CANCEL:
        if (s->fScanProcessActive == 1)
            WinSendMsg(s->hwndView, WM_COMMAND, mp1, MPVOID);
        else if (s->fWarmUpActive == 1)
            end_warm_up(hwnd, s);
        break;
    case IDM_TAKEOVER:
        if (!busy(s) && s->hImage) hand_over(hwnd, s);
        break;
    case IDM_SCAN:
        if (!busy(s)) start_scan(hwnd, s);
        break;
    case IDM_FITSIZE:
        fit_size(hwnd, s);
        break;
    case IDM_SETTINGS:
        if (!busy(s) && WinDlgBox(HWND_DESKTOP, hwnd, DlgProcScannerSettings, s->hModule,
                                  IDD_SETTINGS, s) == DID_OK)
            fit_size(hwnd, s);
        break;
    case IDM_INFO:
        WinDlgBox(HWND_DESKTOP, hwnd, DlgProcScannerInfo, s->hModule, IDD_INFO, s);
        break;
    default:
        break;
    }
}

void close(HWND hwnd, SCANNER *s)
{
    ScnSPIClose(s);
    // The reading thread writes into the image until it ends.
    ScnWaitReadThread();
    if (s->hImage) {
        PyxDeleteImage(s->hImage);
        s->hImage = nullptr;
    }
    if (s->fScanProcessActive == 1)
        WinSendMsg(s->hwndView, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPVOID);
    if (s->fWarmUpActive == 1) {
        // A warm-up still counting has its timer on this window; the window
        // goes, and so does the countdown.
        WinStopTimer(WinQueryAnchorBlock(hwnd), hwnd, TID_WARMUP);
        s->fWarmUpActive = 0;
    }
    DlgDeleteMemoryPS(s->hwndView, s);
    char profile[SCN_PROFILE_LEN];
    ProfileStringBuild(s, profile);
    WinSendMsg(s->hwndProf, HOSTM_WRITEPROFILE, MPFROMP(s->pszFName), MPFROMP(profile));
    WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
    s->hwndView = NULLHANDLE;
}

} // namespace

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto *s = static_cast<SCANNER *>(WinQueryWindowPtr(hwnd, 0));

    switch (msg) {
    case WM_CREATE:
        s = static_cast<SCANNER *>(PVOIDFROMMP(mp1));
        if (!s) break;
        s->hwndView = WinCreateWindow(hwnd, WC_MUSTEKCLIENT, nullptr, 0, 0, 0, 0, 0, hwnd, HWND_TOP,
                                      ID_SCANVIEW, s, nullptr);
        s->ulError = 0;
        s->ulWarmUpCount = 0;
        WinSetWindowPtr(hwnd, 0, s);
        // Command 910 goes to the host's help instance, the one that serves
        // this window's chain.
        s->hwndHelp = WinQueryHelpInstance(hwnd);
        WinSendMsg(s->hwndProf, HOSTM_REGISTERCLIENT, MPFROMHWND(hwnd), MPVOID);
        WinSendMsg(hwnd, HOSTM_PROFILECHANGED, MPFROMP(const_cast<PSZ>(SCN_KEY_BACKGROUND)),
                   MPVOID);
        WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(IDM_FITSIZE), MPVOID);
        break;

    case HOSTM_PROFILECHANGED:
        if (s && mp1 && std::strcmp(static_cast<PCSZ>(PVOIDFROMMP(mp1)), SCN_KEY_BACKGROUND) == 0)
            read_background(hwnd, s, SCN_KEY_BACKGROUND);
        break;

    case WM_PAINT:
        // The default procedure follows, as for every message but WM_CLOSE;
        // the update region is empty by then.
        if (s) paint(hwnd, s);
        break;

    case WM_SIZE:
        if (s && mp2) UTIL_CenterViewWin(hwnd, s);
        break;

    case WM_COMMAND:
        if (s) command(hwnd, s, mp1);
        break;

    case WM_TIMER:
        if (s && SHORT1FROMMP(mp1) == TID_WARMUP) warm_up_tick(hwnd, s);
        break;

    case SCNM_STARTSCAN:
        if (s) {
            s->fWarmUpActive = 0;
            pointer(SPTR_WAIT);
            DlgStartScan(hwnd, s);
            pointer(SPTR_ARROW);
        }
        break;

    case WM_CLOSE:
        if (s) {
            close(hwnd, s);
            return 0;
        }
        break;

    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
