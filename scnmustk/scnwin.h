// scnwin.h -- the scanner module's window part: window utilities, messages
// and help, the live view, and the start of a scan with its reading thread.
//
// Everything here runs on the window thread except ScanReadThread. The two
// threads share the line counters of Scanner.ss without a lock: the reading
// thread publishes a block's rows with a release store of
// ss.usNumLinesXferred and, after its last block, ss.usStatus; the window
// reads both with acquire loads (ScnSharedLoad) and touches only rows below
// the counter it read.
#pragma once

#include "scnmustk.h"

#include <pmwin.h>
#include <zev/scnids.h>

#include <atomic>
#include <cstddef>

// Timers and messages of the scanner window (its window and menu ids are in
// zev/scnids.h).
#define TID_SCANPOLL 6600   // the live view's 100-ms poll timer
#define SCNM_STARTSCAN 5096 // frame client: start the scan now

// String ids (those a host looks for are in zev/scnids.h).
#define IDS_TITLE 6100
#define IDS_HELPTITLE 9037

// The module's resources (strings and help tables), registered once under
// the module name "ZevSMstk"; returns the module handle.
HMODULE ScnRegisterResources();

// ---- shared counters ------------------------------------------------------------
// offsetof(STARTSCAN, field) of a 16-bit field of Scanner.ss.
inline std::atomic_ref<USHORT> ScnShared(SCANNER *s, std::size_t offset)
{
    return std::atomic_ref<USHORT>(
        *reinterpret_cast<USHORT *>(reinterpret_cast<BYTE *>(&s->ss) + offset));
}
#define SS_XFERRED offsetof(STARTSCAN, usNumLinesXferred)
#define SS_STATUS offsetof(STARTSCAN, usStatus)
inline USHORT ScnSharedLoad(SCANNER *s, std::size_t offset)
{
    return ScnShared(s, offset).load(std::memory_order_acquire);
}

// ---- scan size ------------------------------------------------------------------
// Pixels per metre for dots per inch: (dpi * 10000 + 152) / 254.
LONG ScnResolution(USHORT dpi);
// The scan's size in pixels for the chosen mode, width and length, as the
// image holds it (16-bit numbers).
void ScnScanSize(const SCANNER *s, USHORT *pcx, USHORT *pcy);

// ---- window utilities ---------------------------------------------------------------
HWND UTIL_WindowCreate(HWND hwndParent, ULONG ulWindowId, ULONG ulCreateFlags, HMODULE hModule,
                       PCSZ pszClassName, void *pData);
void UTIL_ScanViewSet(HWND hwndClient, SCANNER *s);
void UTIL_CenterViewWin(HWND hwndClient, SCANNER *s);
void UTIL_ScanWinPosSet(HWND hwnd, SWP *pSwpWin, SWP *pSwpScan, USHORT cxBorder);
void ScannerWindowFit(HWND hwndClient);
void UTIL_LoadString(HWND hwnd, HMODULE hModule, ULONG id, PSZ pszBuffer);
void UTIL_AlignBitmapBits(BYTE *pbBuffer, USHORT cBitsPerPixel, ULONG cxPixel, ULONG cyPixel);
void SystemMenuItemsDisable(HWND hwndClient, BOOL fbDisable);
void Item_CreateImageDisable(HWND hwndClient, BOOL fbDisable);

// ---- messages and help ----------------------------------------------------------------
USHORT ScnMessage(HWND hwndOwner, USHORT usID, BOOL fbAsk, HMODULE hModule);
HWND ScnLoadHelp(PCSZ pszName, HMODULE hModule, HWND hwnd);

// ---- live view ---------------------------------------------------------------------
#define WC_MUSTEKCLIENT "WC_MUSTEKCLIENT"
MRESULT ScannerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
void ImageLinesDisplay(HWND hwndView, SCANNER *s);
void DlgCreateMemoryPS(HWND hwndView, SCANNER *s);
void DlgCreateBitmap(SCANNER *s);
void DlgDeleteMemoryPS(HWND hwnd, SCANNER *s);

// ---- scan start and reading thread ------------------------------------------------------
void DlgStartScan(HWND hwndClient, SCANNER *s);
void ScanReadThread(void *pScanner);
// Waits until the reading thread of the last scan has ended (at once when
// there is none). The image and the read buffer are the thread's until then:
// a new scan, a hand-over and closing the window wait here first.
void ScnWaitReadThread();
