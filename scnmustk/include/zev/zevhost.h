// zevhost.h -- the contract between a host application and the scanner
// module libZevSMstk.so: the module's exports, the descriptor the host hands
// to ZevInit, the messages the module sends to host windows and the host may
// send back, the profile keys, and the module's scan modes by the names a
// host's command line takes.
//
// A host needs nothing else of the module: this header, the window ids of
// <zev/scnids.h> to drive the module's windows as a user would, and the
// platform headers. Everything here runs on the host's window thread.
#pragma once

#include <pmproc.h>
#include <pmtypes.h>
#include <pyx/pyx.h>

#include <stddef.h>

// ---- messages between the module and host windows, all sent ----------------
#define HOSTM_REGISTERCLIENT 0x8000 // to the profile window: mp1 the scanner client
#define HOSTM_QUERYPROFILE 0x8003   // to the profile window: mp1 key, mp2 SCN_PROFILE_LEN buffer
#define HOSTM_WRITEPROFILE 0x8004   // to the profile window: mp1 key, mp2 text
#define HOSTM_PROFILECHANGED 0x8010 // to the scanner client: mp1 key
#define HOSTM_ADDFRAME 0x2230       // to the window given to pfnOpen: mp1 the frame
#define HOSTM_IMAGEREADY 0x2231 // to the window given to ZevInit: mp1 the HIMAGE, now the host's

// ---- profile keys ----------------------------------------------------------------
// The scanner's settings (nine numbers) are kept under the scanner's name,
// which is also the descriptor's szName and the scanner window's title.
#define SCN_NAME "Mustek Handy Scanner"
// The live view's background: "%d,%d,%d" colour, pattern colour, pattern.
#define SCN_KEY_BACKGROUND "ImageBackground"
// The buffer of HOSTM_QUERYPROFILE: at most 63 characters and the zero.
#define SCN_PROFILE_LEN 64

// The module's resources are registered under this name when the module is
// loaded; a host finds the module handle with zev::res::find_module, as it
// would get a loaded module's handle.
#define SCN_MODULE_NAME "ZevSMstk"

// ---- the descriptor the host hands to ZevInit ------------------------------------
// The host reads its fields at fixed offsets; the procedure fields are
// 32-bit procedure handles (pmproc.h), 0 when not set. ZevInit sets
// usVersion, usClass, usType, szName, pfnOpen and pfnTerminate and leaves
// the rest as the host put it.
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

static_assert(sizeof(ZEVINFO) == 84, "the descriptor is 84 bytes");
static_assert(offsetof(ZEVINFO, usVersion) == 2, "");
static_assert(offsetof(ZEVINFO, usClass) == 4, "");
static_assert(offsetof(ZEVINFO, usType) == 6, "");
static_assert(offsetof(ZEVINFO, szExtension) == 8, "");
static_assert(offsetof(ZEVINFO, szName) == 16, "");
static_assert(offsetof(ZEVINFO, pfnLoad) == 48, "");
static_assert(offsetof(ZEVINFO, pfnSave) == 52, "");
static_assert(offsetof(ZEVINFO, pfnFileInfo) == 56, "");
static_assert(offsetof(ZEVINFO, pfnCheck) == 60, "");
static_assert(offsetof(ZEVINFO, pfnQuery) == 64, "");
static_assert(offsetof(ZEVINFO, pfnSettings) == 68, "");
static_assert(offsetof(ZEVINFO, pfnOpen) == 72, "");
static_assert(offsetof(ZEVINFO, pfnClose) == 76, "");
static_assert(offsetof(ZEVINFO, pfnTerminate) == 80, "");

// The procedures behind pfnOpen and pfnTerminate. pfnOpen creates the
// scanner window in hwnd and keeps its settings through hwndProf; it
// always returns 0 and announces a window only with HOSTM_ADDFRAME.
typedef ULONG (*PFNZEVOPEN)(HIMAGE hImage, HWND hwnd, HWND hwndProf, PSZ pszFName);
typedef ULONG (*PFNZEVTERMINATE)(HMODULE hModule);

// ---- the module's scan modes -------------------------------------------------------
// One row of the module's scan-mode table as a host sees it, in the
// module's row order. pszText is the settings dialog's text for the mode; a
// scanner that lists a mode at several resolutions puts "(N dpi) " before
// it. pszOption is the short name a command line takes ("gray256"), NULL
// for the rows that are no mode to ask for (the modes without an image
// format and the row that stands for "no mode").
typedef struct _ZEVSCANMODE
{
    USHORT usId;    // the mode bit the driver knows
    PCSZ pszOption; // the command-line name, or NULL
    PCSZ pszText;   // the dialog's text for the mode
} ZEVSCANMODE;

typedef ULONG (*PFNZEVINIT)(PZEVINFO pzi, HMODULE hModule, HWND hwnd);
typedef ULONG (*PFNZEVQUERYSCANMODES)(const ZEVSCANMODE **ppModes);

#ifdef __cplusplus
extern "C" {
#endif
// The module's entry: registers its window classes and fills the
// descriptor. Returns 0. The host calls it once after loading the module.
ULONG ZevInit(PZEVINFO pzi, HMODULE hModule, HWND hwnd);
// The module's scan-mode table, read-only and valid while the module is
// loaded: points *ppModes at the first row and returns the number of rows.
// Needs no ZevInit before it.
ULONG ZevQueryScanModes(const ZEVSCANMODE **ppModes);
#ifdef __cplusplus
}
#endif
