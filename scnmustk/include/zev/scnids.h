// scnids.h -- the ids of the scanner module's windows, menu items and
// dialog controls: what a host, a script or a test needs to drive the
// scanner window as a user would (choose a menu item, click a control,
// type into a spin button) and to find its parts.
//
// The module's own sources use these same definitions.
#pragma once

// ---- the scanner window ------------------------------------------------------
// The frame's window id and the resource id of its menu, accelerator
// table, icon and help table.
#define ID_SCANNER 2003
#define ID_PROGRESS 50   // the progress strip ("QdProcess") in the frame client
#define ID_SCANVIEW 6300 // the live view in the frame client

// ---- texts of the scanner window (string resources of the module) ---------------
#define IDS_WARMUP 6102  // the progress strip's title while the scanner warms up
#define IDS_TIMEOUT 6103 // the progress strip's title while a scan waits for lines

// ---- items of the scanner's system menu (menu 2003) ----------------------------
#define IDM_WINDOW 102   // submenu "~Fenster"
#define IDM_OPEN 103     // submenu "~Öffnen"
#define IDM_SETTINGS 104 // settings dialog (Ctrl+E); disabled during a scan
#define IDM_INFO 160     // information dialog (Ctrl+I)
#define IDM_TAKEOVER 190 // hand the image over (Ctrl+N); disabled until a scan gave one
#define IDM_SCAN 192     // scan (Ctrl+S); disabled while a warm-up or scan runs
#define IDM_FITSIZE 340  // fit the window to the scan size (Ctrl+A)
#define IDM_HELP 900     // submenu "~Hilfe"
#define IDM_HELPFORHELP 910

// ---- buttons shared by the dialogs ------------------------------------------------
// (DID_OK and DID_CANCEL are the window system's.)
#define DID_HELP 1001
#define DID_STANDARD 1005 // settings dialog: the defaults

// ---- settings dialog 6100 ------------------------------------------------------------
#define IDD_SETTINGS 6100
#define IDC_REREAD 6101 // read the modes from the driver again
#define IDC_MODES 6110  // drop-down list of the modes; item handles are mode-table rows
#define IDC_TIMEOUT 6111
#define IDC_WIDTH 6112
#define IDC_LENGTH 6113
#define IDC_DPI 6114 // the chosen mode's resolution (text)
#define IDC_WARMUP 6120
#define IDC_WARMFIRST 6121
#define IDC_WARMNEXT 6122
#define IDC_WARMFIRSTTXT 6123
#define IDC_WARMFIRSTUNIT 6124
#define IDC_WARMNEXTTXT 6125
#define IDC_WARMNEXTUNIT 6126
#define IDC_DISPLAY 6130
#define IDC_SCROLL 6131

// ---- information dialog 6200 -------------------------------------------------------
#define IDD_INFO 6200
#define IDT_SPIVER 6201
#define IDT_DRVVER 6202
#define IDT_MANUFACT 6203
#define IDT_CLASS 6204
#define IDT_IOBASE 6205
#define IDT_IOLENGTH 6206
#define IDT_IRQ 6207
#define IDT_DMA 6208
#define IDT_WIDTH 6209
