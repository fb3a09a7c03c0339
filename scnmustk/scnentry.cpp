// scnentry.cpp -- the module's front door: the export ZevInit, which
// registers the two window classes and fills the host's descriptor, the
// instance creation behind pfnOpen, which opens the scanner and builds the
// scanner window with its replaced system menu, and pfnTerminate.
#include "scnmod.h"

#include "res/scnwinres.h"

#include <pmres.h>

#include <cstring>

namespace {

// The module's one resource table: the strings and help tables of
// ScnRegisterResources with the window resources (menu, accelerator table,
// icon, dialogs) beside them, under the same module handle.
HMODULE register_resources()
{
    const HMODULE hmod = ScnRegisterResources();
    const zev::res::ResourceTable *base = zev::res::module_resources(hmod);
    static zev::res::ResourceTable all;
    if (base && base != &all) all = *base;
    all.menus = scnres::menus;
    all.accelTables = scnres::accelTables;
    all.dialogs = scnres::dialogs;
    all.icons = scnres::icons;
    return zev::res::register_module(SCN_MODULE_NAME, all);
}

// Loading the module makes its resources available, as loading a module
// did on the old system.
[[maybe_unused]] const HMODULE kResources = register_resources();

constexpr ULONG kFrameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON |
                              FCF_MAXBUTTON | FCF_NOBYTEALIGN | FCF_ICON | FCF_ACCELTABLE;
static_assert(kFrameFlags == 0xD03B);

void pointer(LONG iptr)
{
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, iptr, FALSE));
}

// The defaults of a new instance; usMode keeps what it held.
void set_defaults(SCANNER *s)
{
    s->hImage = nullptr;
    s->cxScanner = s->dc.usScanWidthMM;
    s->cyScanner = 100;
    s->cxSel = s->cxScanner;
    s->cySel = 100;
    s->fFirstWarmUpDone = 0;
    s->fWarmUpActive = 0;
    s->fScanProcessActive = 0;
    s->fDisplay = 1;
    s->fImageScroll = 1;
    s->usTimeout = 30;
    s->fWarmUp = 1;
    s->usWarmUpFirst = 120;
    s->usWarmUpNext = 55;
}

// Puts the module's menu 2003 in place of the frame's system submenu and
// turns the submenus marked in the resource into conditional cascades.
void replace_system_menu(HWND hwndFrame, HMODULE hModule)
{
    const HWND hwndSys = WinWindowFromID(hwndFrame, FID_SYSMENU);
    const HWND hwndLoaded = WinLoadMenu(HWND_OBJECT, hModule, ID_SCANNER);
    MENUITEM miSys{}, miNew{};
    WinSendMsg(hwndSys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&miSys));
    WinSendMsg(hwndLoaded, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), MPFROMP(&miNew));
    if (miSys.hwndSubMenu) WinDestroyWindow(miSys.hwndSubMenu);
    miSys.hwndSubMenu = miNew.hwndSubMenu;
    WinSendMsg(hwndSys, MM_SETITEM, MPFROM2SHORT(0, FALSE), MPFROMP(&miSys));
    pointer(SPTR_ARROW);

    const HWND hwndSub = miSys.hwndSubMenu;
    const SHORT n =
        static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndSub, MM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (SHORT i = 0; i < n; ++i) {
        const USHORT id =
            SHORT1FROMMR(WinSendMsg(hwndSub, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID));
        MENUITEM mi{};
        WinSendMsg(hwndSub, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
        if (mi.hwndSubMenu && (mi.afStyle & MIS_CONDCASCADE)) {
            WinSetWindowBits(mi.hwndSubMenu, QWL_STYLE, MS_CONDITIONALCASCADE,
                             MS_CONDITIONALCASCADE);
            mi.afStyle = static_cast<USHORT>(mi.afStyle & ~MIS_CONDCASCADE);
            WinSendMsg(hwndSub, MM_SETITEM, MPFROM2SHORT(0, FALSE), MPFROMP(&mi));
        }
    }
    WinSendMsg(hwndSys, MM_SETITEMATTR, MPFROM2SHORT(IDM_TAKEOVER, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
}

// The frame of the scanner window while one exists (the module has one
// instance record and serves one window).
HWND open_frame(const SCANNER *s)
{
    if (!s->hwndView) return NULLHANDLE;
    const HWND hwndClient = WinQueryWindow(s->hwndView, QW_PARENT);
    if (!hwndClient || !WinIsWindow(0, hwndClient)) return NULLHANDLE;
    const HWND hwndFrame = WinQueryWindow(hwndClient, QW_PARENT);
    return WinIsWindow(0, hwndFrame) ? hwndFrame : NULLHANDLE;
}

} // namespace

extern "C" ULONG ZevInit(PZEVINFO pzi, HMODULE hModule, HWND hwnd)
{
    const HAB hab = WinQueryAnchorBlock(hwnd);
    Scanner.ulError = 0;
    Scanner.hModule = hModule;
    Scanner.hwndParent = hwnd;
    WinRegisterClass(hab, WC_MUSTEKFRAME, ClientWndProc,
                     CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_SIZEREDRAW, 4);
    WinRegisterClass(hab, WC_MUSTEKCLIENT, ScannerWndProc, CS_CLIPSIBLINGS | CS_SIZEREDRAW, 8);
    if (pzi) {
        pzi->usVersion = 120;
        pzi->usClass = 2;
        pzi->usType = 2003;
        pzi->pfnOpen = zev::proc::handle(&ScnCreateInstance);
        pzi->pfnTerminate = zev::proc::handle(&ScannerClose);
        static_assert(sizeof SCN_NAME == 21);
        std::memcpy(pzi->szName, SCN_NAME, sizeof SCN_NAME);
    }
    return 0;
}

ULONG ScnCreateInstance(HIMAGE, HWND hwnd, HWND hwndProf, PSZ)
{
    SCANNER *s = &Scanner;

    // One record, one window: a second request while the window is open
    // brings that window forward instead of reopening the driver under it.
    if (const HWND hwndOpen = open_frame(s)) {
        WinSetWindowPos(hwndOpen, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE | SWP_SHOW);
        return 0;
    }

    s->hwndProf = hwndProf;
    s->pszFName = const_cast<PSZ>(SCN_NAME);
    s->ulError = 0;

    pointer(SPTR_WAIT);
    ScnSPIOpen(s);
    pointer(SPTR_ARROW);

    if (s->ulError != 0) {
        ScnMessage(hwnd, static_cast<USHORT>(s->ulError), FALSE, s->hModule);
    } else {
        pointer(SPTR_WAIT);
        ScnSPIGetSPIInfo(s, &s->si);
        ScnSPIGetDevInfo(s, &s->di);
        ScnSPIGetDevCapas(s, 0, &s->dc);
        pointer(SPTR_ARROW);
    }

    if (s->ulError == 0) {
        set_defaults(s);
        char szProfile[SCN_PROFILE_LEN] = "";
        WinSendMsg(s->hwndProf, HOSTM_QUERYPROFILE, MPFROMP(s->pszFName), MPFROMP(szProfile));
        szProfile[SCN_PROFILE_LEN - 1] = '\0';
        if (szProfile[0] != '\0') ProfileStringExtract(s, szProfile);
        ScnSPIGetDevParams(s);
    }

    if (s->ulError == 0) {
        const HWND hwndFrame =
            UTIL_WindowCreate(hwnd, ID_SCANNER, kFrameFlags, s->hModule, WC_MUSTEKFRAME, s);
        if (hwndFrame) {
            WinSetWindowText(hwndFrame, s->pszFName);
            WinSendMsg(hwnd, HOSTM_ADDFRAME, MPFROMHWND(hwndFrame), MPVOID);
            replace_system_menu(hwndFrame, s->hModule);
        }
    }
    return 0;
}

ULONG ScannerClose(HMODULE)
{
    return 0;
}
