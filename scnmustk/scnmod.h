// scnmod.h -- the scanner module's window side: its export and descriptor,
// the messages it exchanges with the host, the ids of its windows, menu
// items and dialogs, and the procedures of the frame client and the two
// dialogs.
#pragma once

#include "scnmustk.h"
#include "scnwin.h"

#include <pmproc.h>
#include <pmwin.h>

#include <cstddef>

// ---- messages between the module and host windows -------------------------
#define HOSTM_REGISTERCLIENT 0x8000 // to the profile window: mp1 the scanner client
#define HOSTM_QUERYPROFILE 0x8003   // to the profile window: mp1 key, mp2 64-byte buffer
#define HOSTM_WRITEPROFILE 0x8004   // to the profile window: mp1 key, mp2 text
#define HOSTM_PROFILECHANGED 0x8010 // to the scanner client: mp1 key
#define HOSTM_ADDFRAME 0x2230       // to the window given to pfnOpen: mp1 the frame
#define HOSTM_IMAGEREADY 0x2231     // to the window given to ZevInit: mp1 the HIMAGE

#define SCN_KEY_BACKGROUND "ImageBackground"
#define SCN_NAME "Mustek Handy Scanner"

// ---- windows and timers (the other ids are in scnwin.h) ---------------------
#define TID_WARMUP 6700

#define WC_MUSTEKFRAME "WC_MUSTEKFRAME"

// ---- menu 2003 ---------------------------------------------------------------
#define IDM_WINDOW 102
#define IDM_OPEN 103
#define IDM_INFO 160
#define IDM_FITSIZE 340
#define IDM_HELP 900
#define IDM_HELPFORHELP 910
#define MIS_CONDCASCADE 0x0100 // resource-only style bit: the submenu is a conditional cascade

// ---- dialogs -------------------------------------------------------------------
#define IDD_SETTINGS 6100
#define IDD_INFO 6200
#define DID_HELP 1001
#define DID_STANDARD 1005
#define IDC_REREAD 6101
#define IDC_MODES 6110
#define IDC_TIMEOUT 6111
#define IDC_WIDTH 6112
#define IDC_LENGTH 6113
#define IDC_DPI 6114
#define IDC_WARMUP 6120
#define IDC_WARMFIRST 6121
#define IDC_WARMNEXT 6122
#define IDC_WARMFIRSTTXT 6123
#define IDC_WARMFIRSTUNIT 6124
#define IDC_WARMNEXTTXT 6125
#define IDC_WARMNEXTUNIT 6126
#define IDC_DISPLAY 6130
#define IDC_SCROLL 6131
#define IDT_SPIVER 6201
#define IDT_DRVVER 6202
#define IDT_MANUFACT 6203
#define IDT_CLASS 6204
#define IDT_IOBASE 6205
#define IDT_IOLENGTH 6206
#define IDT_IRQ 6207
#define IDT_DMA 6208
#define IDT_WIDTH 6209

// ---- the descriptor the host hands to ZevInit --------------------------------
// The host reads its fields at fixed offsets; the procedure fields are
// 32-bit procedure handles (pmproc.h), 0 when not set.
#pragma pack(push, 1)
typedef struct _ZEVINFO
{
    USHORT cb;
    USHORT usVersion;
    USHORT usClass;
    USHORT usType;
    CHAR szExtension[8];
    CHAR szName[32];
    PFNHANDLE pfnLoad;
    PFNHANDLE pfnSave;
    PFNHANDLE pfnFileInfo;
    PFNHANDLE pfnCheck;
    PFNHANDLE pfnQuery;
    PFNHANDLE pfnSettings;
    PFNHANDLE pfnOpen;
    PFNHANDLE pfnClose;
    PFNHANDLE pfnTerminate;
} ZEVINFO;
#pragma pack(pop)
typedef ZEVINFO *PZEVINFO;

static_assert(sizeof(ZEVINFO) == 84);
static_assert(offsetof(ZEVINFO, usVersion) == 2);
static_assert(offsetof(ZEVINFO, usClass) == 4);
static_assert(offsetof(ZEVINFO, usType) == 6);
static_assert(offsetof(ZEVINFO, szExtension) == 8);
static_assert(offsetof(ZEVINFO, szName) == 16);
static_assert(offsetof(ZEVINFO, pfnLoad) == 48);
static_assert(offsetof(ZEVINFO, pfnSave) == 52);
static_assert(offsetof(ZEVINFO, pfnFileInfo) == 56);
static_assert(offsetof(ZEVINFO, pfnCheck) == 60);
static_assert(offsetof(ZEVINFO, pfnQuery) == 64);
static_assert(offsetof(ZEVINFO, pfnSettings) == 68);
static_assert(offsetof(ZEVINFO, pfnOpen) == 72);
static_assert(offsetof(ZEVINFO, pfnClose) == 76);
static_assert(offsetof(ZEVINFO, pfnTerminate) == 80);

// The procedures behind pfnOpen and pfnTerminate.
typedef ULONG (*PFNZEVOPEN)(HIMAGE hImage, HWND hwnd, HWND hwndProf, PSZ pszFName);
typedef ULONG (*PFNZEVTERMINATE)(HMODULE hModule);
typedef ULONG (*PFNZEVINIT)(PZEVINFO pzi, HMODULE hModule, HWND hwnd);

#ifdef __cplusplus
extern "C" {
#endif
// The module's only export.
ULONG ZevInit(PZEVINFO pzi, HMODULE hModule, HWND hwnd);
#ifdef __cplusplus
}
#endif

// The module's resources are registered under this name when the module
// is loaded (ScnRegisterResources); the host finds them with
// zev::res::find_module, as it would get a loaded module's handle.
#define SCN_MODULE_NAME "ZevSMstk"

ULONG ScnCreateInstance(HIMAGE hImage, HWND hwnd, HWND hwndProf, PSZ pszFName);
ULONG ScannerClose(HMODULE hModule);

MRESULT ClientWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Settings dialog 6100.
typedef struct _SETTINGS
{
    ULONG ulError;
    BOOL fWarmUp;
    USHORT usWarmUpFirst;
    USHORT usWarmUpNext;
    USHORT usTimeout;
    LONG cxSel;
    LONG cySel;
    USHORT usMode;
    BOOL fDisplay;
    BOOL fImageScroll;
} SETTINGS;

extern SETTINGS Settings;

MRESULT DlgProcScannerSettings(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void InitDlgControls(HWND hwnd, SCANNER *s);
void DispScanModes(HWND hwnd, SCANNER *s, SETTINGS *st);
void DispCurSettings(HWND hwnd, SETTINGS *st);
void ReadCurSettings(HWND hwnd, SCANNER *s, SETTINGS *st);
void WarmUpControlsEnable(HWND hwnd, BOOL fEnable);
void GetScanParams(SETTINGS *st, SCANNER *s);
void SaveScanParams(SETTINGS *st, SCANNER *s);

// Information dialog 6200.
MRESULT DlgProcScannerInfo(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void DispScanParams(HWND hwnd, SCANNER *s);
