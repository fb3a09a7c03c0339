// scnmustk.h -- the scanner module's window-free core: the instance record,
// the settings string, and the client of the "SPI$MSTK" driver with the
// scan-mode table.
//
// Every driver operation clears Scanner.ulError first and leaves its
// outcome there: 0, a module error code (SCNERR_*) or the driver's status
// word from the reply. All of them run on the window thread, except
// ScnSPIRead, which the reading thread of a scan calls.
#pragma once

#include <pmtypes.h>
#include <pyx/pyx.h>
#include <spi.h>
#include <zev/zevhost.h>

#include <atomic>
#include <cstddef>

typedef LONG COLOR;

// Module error codes; each is a string id and a help id as well.
#define SCNERR_DRIVER 9400
#define SCNERR_MEMPS 9401
#define SCNERR_OPEN 9404
#define SCNERR_MODEMISMATCH 2560

#define SCN_MODES 13     // rows of the scan-mode table
#define SCN_MODE_NONE 12 // the row that stands for "no mode"

// The name of a scan-mode bit.
typedef struct _SCANMODE
{
    USHORT usId;
    PCSZ szName;
} SCANMODE;

// One row of the instance's scan-mode table; its dp travels to and from the
// driver in place.
typedef struct _SCNMODE
{
    BYTE fAvailable;
    CHAR szName[64];
    DEVPARAMS dp;
} SCNMODE;

typedef struct _SCANNER
{
    ULONG ulError;
    HIMAGE hImage;
    HMODULE hModule;
    HWND hwndParent;
    HWND hwndView;
    HWND hwndHelp;
    HBITMAP hbm;
    HDC hdcMem;
    HPS hpsMem;
    PSZ pszFName;
    LONG cxScanner;
    LONG cyScanner;
    LONG cxSel;
    LONG cySel;
    LONG lPattern;
    COLOR lColorBase;
    COLOR lColorPat;
    HWND hwndProf;
    USHORT usTimeout;
    BOOL fWarmUp;
    USHORT usWarmUpFirst;
    USHORT usWarmUpNext;
    USHORT usWarmUpValue;
    ULONG ulWarmUpCount;
    BOOL fFirstWarmUpDone;
    USHORT usXferedOld;
    BOOL fWarmUpActive;
    BOOL fScanProcessActive;
    USHORT usTimer;
    BOOL fDisplay;
    BOOL fImageScroll;
    SPIINFO si;
    DEVINFO di;
    DEVCAPAS dc;
    // Aligned so that the line counters the reading thread shares with the
    // window can be read and written as whole atomic words (std::atomic_ref).
    alignas(4) STARTSCAN ss;
    SCNMODE Mode[SCN_MODES];
    USHORT usMode;
} SCANNER;
typedef SCANNER *PSCANNER;

static_assert(offsetof(SCANNER, ss) % 4 == 0);
static_assert(sizeof(SCNMODE) == 99);

// The one instance record of the module.
extern SCANNER Scanner;

// The scan-mode bits and their display names, in table order.
extern const SCANMODE ScanModes[SCN_MODES];
// The command-line name of each row of ScanModes (the host's --mode), NULL
// for the rows that are no mode to ask for. Hosts read both columns through
// ZevQueryScanModes (zev/zevhost.h).
extern const PCSZ ScanModeOptions[SCN_MODES];

// The driver handle, 0 when closed. Atomic only so that the reading thread's
// read and a close on the window thread do not race; there is still no lock.
extern std::atomic<HFILE> hScnDev;

// Settings string: nine decimal numbers "%d,%d,%d,%d,%d,%d,%d,%d,%d".
void ProfileStringExtract(SCANNER *s, PSZ psz);
void ProfileStringBuild(SCANNER *s, PSZ psz);

// Driver client.
void ScnSPIOpen(SCANNER *s);
void ScnSPIGetSPIInfo(SCANNER *s, SPIINFO *si);
void ScnSPIGetDevInfo(SCANNER *s, DEVINFO *di);
void ScnSPIGetDevCapas(SCANNER *s, USHORT usScanMode, DEVCAPAS *dc);
void ScnSPIGetDevParams(SCANNER *s);
void ScnSPISetDevParams(SCANNER *s);
void ScnSPIWarmUp(SCANNER *s);
void ScnSPIStartScan(SCANNER *s);
void ScnSPIStopScan(SCANNER *s);
void ScnSPIReset(SCANNER *s);
APIRET ScnSPIRead(BYTE *buf, ULONG bufSize, ULONG *ioBytes);
void ScnSPIClose(SCANNER *s);

// Colour halftone data: turns the raw bit planes in the data area of
// s->hImage into 4-bit indices of paletteCol1bit, in place, and writes a
// diagnostic block with the data size to standard output.
void ConvertDitherColor(SCANNER *s);

// The module's own debug logger, not the POSIX dprintf(fd, ...): appends
// one formatted entry to "mustek.dbg" in the current directory; does nothing
// when the file cannot be opened.
void dprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
