// scnmod.h -- the scanner module's window side: the procedures behind the
// descriptor, the frame client and the two dialogs. The contract with the
// host (export, descriptor, messages, profile keys) is zev/zevhost.h; the
// ids of windows, menu items and controls are zev/scnids.h.
#pragma once

#include "scnmustk.h"
#include "scnwin.h"

#include <pmproc.h>
#include <pmwin.h>
#include <zev/scnids.h>
#include <zev/zevhost.h>

// ---- the frame client's timer and class ------------------------------------
#define TID_WARMUP 6700

#define WC_MUSTEKFRAME "WC_MUSTEKFRAME"

// ---- menu 2003 (the item ids are in zev/scnids.h) ------------------------------
#define MIS_CONDCASCADE 0x0100 // resource-only style bit: the submenu is a conditional cascade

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
