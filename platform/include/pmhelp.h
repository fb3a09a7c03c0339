// pmhelp.h -- the help manager: help instances made from a help library
// file of our own simple format, associated with frame windows, showing
// panels in a help window.
//
// Help library format (text, UTF-8 or code page 437 bytes kept as they are):
//   # comment lines start with '#'
//   :panel 2003 Title of the panel
//   text lines of the panel, shown as they stand
//   :panel 6100 ...
// A panel ends at the next ":panel" line or at the end of the file.
#pragma once

#include "pmwin.h"

// In-memory help table (the resource form is zev::res::HelpTableResource).
typedef struct _HELPTABLE
{
    USHORT idAppWindow;
    void *phstHelpSubTable;
    USHORT idExtPanel;
} HELPTABLE;
typedef HELPTABLE *PHELPTABLE;

// A help table given by resource id is passed as the pointer value
// 0xFFFF0000 | id, as the old system did.
#define PHELPTABLE_FROM_RESOURCE(id) ((PHELPTABLE)(uintptr_t)(0xFFFF0000u | (USHORT)(id)))

typedef struct _HELPINIT
{
    ULONG cb;
    ULONG ulReturnCode;
    PSZ pszTutorialName;
    PHELPTABLE phtHelpTable;
    HMODULE hmodHelpTableModule;
    HMODULE hmodAccelActionBarModule;
    ULONG idAccelTable;
    ULONG idActionBar;
    PSZ pszHelpWindowTitle;
    ULONG fShowPanelId;
    PSZ pszHelpLibraryName;
} HELPINIT;
typedef HELPINIT *PHELPINIT;

#define HM_MSG_BASE 0x0220
#define HM_DISMISS_WINDOW 0x0221
#define HM_DISPLAY_HELP 0x0222
#define HM_EXT_HELP 0x0223
#define HM_SET_ACTIVE_WINDOW 0x0224
#define HM_LOAD_HELP_TABLE 0x0225
#define HM_HELP_INDEX 0x0227
#define HM_KEYS_HELP 0x022B
#define HM_QUERY 0x022F
#define HM_ERROR 0x0233

#define HM_RESOURCEID 0
#define HM_PANELNAME 1

#define HMERR_NO_FRAME_WND_IN_CHAIN 0x00001001u
#define HMERR_LOAD_DLL 0x00001010u
#define HMERR_OPEN_LIB_FILE 0x00001011u
#define HMERR_NO_HELP_TABLE 0x00001013u

#ifdef __cplusplus
extern "C" {
#endif

HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinitHMInitStructure);
BOOL WinDestroyHelpInstance(HWND hwndHelpInstance);
BOOL WinAssociateHelpInstance(HWND hwndHelpInstance, HWND hwndApp);
HWND WinQueryHelpInstance(HWND hwndApp);

#ifdef __cplusplus
}
#endif
