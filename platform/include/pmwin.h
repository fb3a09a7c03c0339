// pmwin.h -- the window system of the platform stand-in: windows, classes,
// messages, frames, menus, accelerators, dialogs and their controls, message
// boxes, timers, pointers and system values.
//
// Message numbers, styles and flags that the module's code spells out keep
// those values; every other value is our own. Handles are table values, so a
// stale or null handle is refused with the call's failure value.
#pragma once

#include "pmtypes.h"

#include <cstdint>

// Calling-convention words of the old system's declarations; nothing here.
#ifndef EXPENTRY
#define EXPENTRY
#endif
#ifndef APIENTRY
#define APIENTRY
#endif

// Message parameters and results are pointer-sized; the packing macros below put integers in
// through uintptr_t and take them out by truncating, so only the low 32 bits ever carry integer
// data.
typedef void *MPARAM;
typedef void *MRESULT;
typedef LHANDLE HACCEL;
// A window procedure receives the window, the message number and both parameters, and its MRESULT
// goes back to the sender through WinSendMsg.
typedef MRESULT (*PFNWP)(HWND, ULONG, MPARAM, MPARAM);
typedef MPARAM *PMPARAM;
typedef HWND *PHWND;
typedef char *PCHAR;
typedef SHORT *PSHORT;

// ---- parameter packing -------------------------------------------------
#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(p))
// HWND is a 32-bit table value, so it is zero-extended here and HWNDFROMMP gets it back by
// truncating.
#define MPFROMHWND(h) ((MPARAM)(uintptr_t)(ULONG)(h))
// The cast goes through UCHAR before USHORT, so a char with the high bit set stays a small
// positive value: (char)0xE4 packs as 0x00E4, not as a sign-extended word, and CHAR1FROMMP returns
// 0xE4.
#define MPFROMCHAR(c) ((MPARAM)(uintptr_t)(USHORT)(UCHAR)(c))
// The USHORT cast drops the sign: MPFROMSHORT(-1) packs 0xFFFF, SHORT1FROMMP gives 65535, and a
// cast to SHORT brings back -1.
#define MPFROMSHORT(s) ((MPARAM)(uintptr_t)(USHORT)(s))
// s1 is the low word and s2 the high word: MPFROM2SHORT(5, 0x20) packs 0x00200005, and
// SHORT1FROMMP/SHORT2FROMMP read back 5 and 0x20.
#define MPFROM2SHORT(s1, s2)                                                                       \
    ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
// A negative LONG packs as its 32-bit pattern: MPFROMLONG(-1) is 0xFFFFFFFF, and LONGFROMMP
// returns that as the ULONG 4294967295, so a caller wanting the sign casts to LONG.
#define MPFROMLONG(l) ((MPARAM)(uintptr_t)(ULONG)(l))
// Word in bits 0-15, c1 in bits 16-23, c2 in bits 24-31: MPFROMSH2CH(0x0102, 3, 4) packs
// 0x04030102; CHAR3FROMMP gives 3 and CHAR4FROMMP gives 4.
#define MPFROMSH2CH(s, c1, c2)                                                                     \
    ((MPARAM)(uintptr_t)(((ULONG)(USHORT)(s)) | ((ULONG)(UCHAR)(c1) << 16) |                       \
                         ((ULONG)(UCHAR)(c2) << 24)))
#define PVOIDFROMMP(mp) ((void *)(mp))
#define HWNDFROMMP(mp) ((HWND)(uintptr_t)(mp))
// Despite the name, the result type is ULONG, not LONG.
#define LONGFROMMP(mp) ((ULONG)(uintptr_t)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(uintptr_t)(mp))
// Anything above bit 31 of the pointer value is dropped by the USHORT cast, so only bits 16-31
// come back.
#define SHORT2FROMMP(mp) ((USHORT)(((uintptr_t)(mp)) >> 16))
#define CHAR1FROMMP(mp) ((UCHAR)(uintptr_t)(mp))
// CHAR2FROMMP reads bits 8-15, the high byte of the low word, so it overlaps SHORT1FROMMP and does
// not touch the c1 byte of MPFROMSH2CH.
#define CHAR2FROMMP(mp) ((UCHAR)(((uintptr_t)(mp)) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)(((uintptr_t)(mp)) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)(((uintptr_t)(mp)) >> 24))
#define MRFROMP(p) ((MRESULT)(p))
#define MRFROMSHORT(s) ((MRESULT)(uintptr_t)(USHORT)(s))
// MPARAM and MRESULT are both void *, so a packed parameter serves as a result without conversion.
#define MRFROM2SHORT(s1, s2) ((MRESULT)MPFROM2SHORT(s1, s2))
#define MRFROMLONG(l) ((MRESULT)(uintptr_t)(ULONG)(l))
#define LONGFROMMR(mr) ((ULONG)(uintptr_t)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(uintptr_t)(mr))
#define SHORT2FROMMR(mr) ((USHORT)(((uintptr_t)(mr)) >> 16))
#define PVOIDFROMMR(mr) ((void *)(mr))
#define LOUSHORT(l) ((USHORT)((ULONG)(l)))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))
// l is the low word and h the high word: MAKEULONG(0x1234, 0xABCD) is 0xABCD1234, and
// LOUSHORT/HIUSHORT split it back.
#define MAKEULONG(l, h) ((ULONG)(((USHORT)(l)) | ((ULONG)((USHORT)(h))) << 16))
#define MAKELONG(l, h) ((LONG)MAKEULONG(l, h))

// ---- special windows -----------------------------------------------------
#define HWND_DESKTOP ((HWND)1)
#define HWND_OBJECT ((HWND)2)
// HWND_TOP and HWND_BOTTOM serve as hwndInsertBehind values for z-order placement, not as windows.
#define HWND_TOP ((HWND)3)
#define HWND_BOTTOM ((HWND)4)

// ---- messages --------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_ENABLE 0x0004
#define WM_SHOW 0x0005
#define WM_MOVE 0x0006
#define WM_SIZE 0x0007
#define WM_ADJUSTWINDOWPOS 0x0008
#define WM_SETWINDOWPARAMS 0x000A
#define WM_QUERYWINDOWPARAMS 0x000B
#define WM_HITTEST 0x000C
#define WM_ACTIVATE 0x000D
#define WM_SETFOCUS 0x000F
// The command id travels in the low word of mp1; the CMDSRC_* value below tells a menu choice from
// a button or an accelerator.
#define WM_COMMAND 0x0020
#define WM_SYSCOMMAND 0x0021
#define WM_HELP 0x0022
#define WM_PAINT 0x0023
#define WM_TIMER 0x0024
#define WM_CLOSE 0x0029
#define WM_QUIT 0x002A
#define WM_PRESPARAMCHANGED 0x002F
// The notification codes BN_*, CBN_*, LN_* and SPBN_* further down are the values a control
// reports with this message.
#define WM_CONTROL 0x0030
#define WM_INITMENU 0x0033
#define WM_MENUSELECT 0x0034
#define WM_MENUEND 0x0035
#define WM_INITDLG 0x003B
#define WM_FORMATFRAME 0x0041
#define WM_UPDATEFRAME 0x0042
#define WM_TRANSLATEACCEL 0x004B
#define WM_NEXTMENU 0x004E
#define WM_MOUSEMOVE 0x0070
#define WM_BUTTON1DOWN 0x0071
#define WM_BUTTON1UP 0x0072
#define WM_BUTTON1DBLCLK 0x0073
#define WM_BUTTON2DOWN 0x0074
#define WM_BUTTON2UP 0x0075
#define WM_CHAR 0x007A
// Application-defined messages start here; the help manager's HM_* numbers (0x0220 and up) lie
// below it, among the system's own messages.
#define WM_USER 0x1000

// WM_COMMAND sources (low word of mp2)
#define CMDSRC_PUSHBUTTON 1
#define CMDSRC_MENU 2
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER 0

// window parameter record of WM_SETWINDOWPARAMS / WM_QUERYWINDOWPARAMS
#define WPM_TEXT 0x0001
#define WPM_CCHTEXT 0x0008
// One record serves both setting and querying window parameters; fsStatus says which fields the
// call concerns.
typedef struct _WNDPARAMS
{
    ULONG fsStatus;
    // Text length without the terminating zero, the field WPM_CCHTEXT refers to.
    ULONG cchText;
    PSZ pszText;
    ULONG cbPresParams;
    PVOID pPresParams;
    ULONG cbCtlData;
    PVOID pCtlData;
} WNDPARAMS;
typedef WNDPARAMS *PWNDPARAMS;

// ---- window styles -------------------------------------------------------
#define WS_VISIBLE 0x80000000u
#define WS_DISABLED 0x40000000u
#define WS_CLIPCHILDREN 0x20000000u
#define WS_CLIPSIBLINGS 0x10000000u
#define WS_PARENTCLIP 0x08000000u
#define WS_SAVEBITS 0x04000000u
#define WS_SYNCPAINT 0x02000000u
#define WS_MINIMIZED 0x01000000u
#define WS_MAXIMIZED 0x00800000u
// WS_* bits take the upper half of the style word; the class styles below (BS_*, SS_*, CBS_*,
// SPBS_*) all fit in the low 16 bits, so one ULONG holds both.
#define WS_GROUP 0x00010000u
#define WS_TABSTOP 0x00020000u

#define CS_MOVENOTIFY 0x00000001u
#define CS_SIZEREDRAW 0x00000004u
#define CS_HITTEST 0x00000008u
#define CS_PUBLIC 0x00000010u
#define CS_FRAME 0x00000020u
// These class-style bits share the values of the WS_* bits with the same names, so the same mask
// tests either.
#define CS_CLIPCHILDREN 0x20000000u
#define CS_CLIPSIBLINGS 0x10000000u
#define CS_PARENTCLIP 0x08000000u
#define CS_SAVEBITS 0x04000000u
#define CS_SYNCPAINT 0x02000000u

// ---- system classes (names as the window system reports them) -----------------
#define WC_FRAME ((PCSZ) "#1")
// The class names are strings, so a match against WinQueryClassName's output compares the text,
// not the pointer.
#define WC_COMBOBOX ((PCSZ) "#2")
#define WC_BUTTON ((PCSZ) "#3")
#define WC_MENU ((PCSZ) "#4")
#define WC_STATIC ((PCSZ) "#5")
#define WC_ENTRYFIELD ((PCSZ) "#6")
#define WC_LISTBOX ((PCSZ) "#7")
#define WC_TITLEBAR ((PCSZ) "#9")
#define WC_SPINBUTTON ((PCSZ) "#32")

// ---- window words and queries ---------------------------------------------
#define QWL_USER 0
// Negative indexes address words the system keeps for every window; QWL_USER (0) starts the
// class's own cbWindowData bytes.
#define QWS_ID (-1)
#define QWL_STYLE (-2)
#define QWP_PFNWP (-3)
#define QWL_HMQ (-4)

// Values for WinQueryWindow's cmd argument.
#define QW_NEXT 0
#define QW_PREV 1
#define QW_TOP 2
#define QW_BOTTOM 3
#define QW_OWNER 4
#define QW_PARENT 5
#define QW_NEXTTOP 6
#define QW_PREVTOP 7
#define QW_FRAMEOWNER 8

typedef struct _CLASSINFO
{
    ULONG flClassStyle;
    PFNWP pfnWindowProc;
    ULONG cbWindowData;
} CLASSINFO;
typedef CLASSINFO *PCLASSINFO;

// The fields run in exactly the reverse order of WinCreateWindow's arguments, from pPresParams
// back to hwndParent; match fields to arguments by reading backwards.
typedef struct _CREATESTRUCT
{
    PVOID pPresParams;
    PVOID pCtlData;
    ULONG id;
    HWND hwndInsertBehind;
    HWND hwndOwner;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    ULONG flStyle;
    PCSZ pszText;
    PCSZ pszClass;
    HWND hwndParent;
} CREATESTRUCT;
typedef CREATESTRUCT *PCREATESTRUCT;

// ---- positions -------------------------------------------------------------
#define SWP_SIZE 0x0001
#define SWP_MOVE 0x0002
#define SWP_ZORDER 0x0004
// SWP_* are bits and combine: SWP_SIZE | SWP_MOVE | SWP_SHOW is 0x000B.
#define SWP_SHOW 0x0008
#define SWP_HIDE 0x0010
#define SWP_NOREDRAW 0x0020
#define SWP_NOADJUST 0x0040
#define SWP_ACTIVATE 0x0080
#define SWP_DEACTIVATE 0x0100
#define SWP_MINIMIZE 0x0400
#define SWP_MAXIMIZE 0x0800
#define SWP_RESTORE 0x1000

// Like CREATESTRUCT, the fields reverse WinSetWindowPos's argument order: fl first, hwnd last.
typedef struct _SWP
{
    ULONG fl;
    LONG cy;
    LONG cx;
    LONG y;
    LONG x;
    HWND hwndInsertBehind;
    HWND hwnd;
    ULONG ulReserved1;
    ULONG ulReserved2;
} SWP;
typedef SWP *PSWP;

// ---- queue -----------------------------------------------------------------
typedef struct _QMSG
{
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    // The time at which the message was queued.
    ULONG time;
    POINTL ptl;
    ULONG reserved;
} QMSG;
typedef QMSG *PQMSG;

// For WinPeekMsg's fl: PM_NOREMOVE leaves the message in the queue, so a later WinGetMsg still
// receives it.
#define PM_REMOVE 0x0001
#define PM_NOREMOVE 0x0000

// ---- frames ----------------------------------------------------------------
#define FCF_TITLEBAR 0x00000001u
#define FCF_SYSMENU 0x00000002u
#define FCF_MENU 0x00000004u
#define FCF_SIZEBORDER 0x00000008u
#define FCF_MINBUTTON 0x00000010u
#define FCF_MAXBUTTON 0x00000020u
// FCF_MINMAX is FCF_MINBUTTON | FCF_MAXBUTTON (0x10 | 0x20).
#define FCF_MINMAX 0x00000030u
#define FCF_DLGBORDER 0x00000100u
#define FCF_BORDER 0x00000200u
#define FCF_SHELLPOSITION 0x00000400u
#define FCF_TASKLIST 0x00000800u
#define FCF_NOBYTEALIGN 0x00001000u
#define FCF_ICON 0x00004000u
#define FCF_ACCELTABLE 0x00008000u
// 0xCC3F is the six bits 0x003F (title bar through max button) plus FCF_SHELLPOSITION 0x0400,
// FCF_TASKLIST 0x0800, FCF_ICON 0x4000 and FCF_ACCELTABLE 0x8000.
#define FCF_STANDARD 0x0000CC3Fu

// Frame creation data: 10 bytes on the old system (cb 10); the padding after
// cb is ours and no caller looks at it.
typedef struct _FRAMECDATA
{
    // The USHORT before a ULONG leaves padding, so sizeof(FRAMECDATA) differs from the 10 that cb
    // held on the old system.
    USHORT cb;
    ULONG flCreateFlags;
    // Only 16 bits, which is why module handles from zev::res::register_module must fit in 16
    // bits.
    USHORT hmodResources;
    USHORT idResources;
} FRAMECDATA;
typedef FRAMECDATA *PFRAMECDATA;

// Ids of the frame's standard children, so WinWindowFromID(hwndFrame, FID_MENU) finds the menu
// bar.
#define FID_SYSMENU 0x8002
#define FID_TITLEBAR 0x8003
#define FID_MINMAX 0x8004
#define FID_MENU 0x8005
#define FID_CLIENT 0x8008

// ---- system commands ---------------------------------------------------------
#define SC_SIZE 0x8000
// Command values carried by WM_SYSCOMMAND, chosen from system-menu items or accelerators.
#define SC_MOVE 0x8001
#define SC_MINIMIZE 0x8002
#define SC_MAXIMIZE 0x8003
#define SC_CLOSE 0x8004
#define SC_NEXT 0x8005
#define SC_APPMENU 0x8006
#define SC_SYSMENU 0x8007
#define SC_RESTORE 0x8008
#define SC_TASKMANAGER 0x8011
#define SC_HELPKEYS 0x8012
#define SC_HELPINDEX 0x8013
#define SC_HELPEXTENDED 0x8014
#define SC_HIDE 0x802A

// ---- system values -----------------------------------------------------------
#define SV_CXSCREEN 20
// Indexes for WinQuerySysValue.
#define SV_CYSCREEN 21
#define SV_CXBORDER 22
#define SV_CYBORDER 23
#define SV_CXDLGFRAME 24
#define SV_CYDLGFRAME 25
#define SV_CYTITLEBAR 26
#define SV_CXSIZEBORDER 29
#define SV_CYSIZEBORDER 30
#define SV_CYMENU 33
#define SV_CXICON 38
#define SV_CYICON 39
#define SV_CXPOINTER 40
#define SV_CYPOINTER 41
#define SV_CXMINMAXBUTTON 42
#define SV_CYMINMAXBUTTON 43

// ---- menus -------------------------------------------------------------------
#define MS_ACTIONBAR 0x00000001u
#define MS_TITLEBUTTON 0x00000002u
#define MS_VERTICALFLIP 0x00000004u
// A conditional-cascade submenu has a default item, set and read with
// MM_SETDEFAULTITEMID/MM_QUERYDEFAULTITEMID.
#define MS_CONDITIONALCASCADE 0x00000040u

#define MIS_TEXT 0x0001
#define MIS_BITMAP 0x0002
#define MIS_SEPARATOR 0x0004
#define MIS_OWNERDRAW 0x0008
// An item with MIS_SUBMENU carries its menu window in MENUITEM.hwndSubMenu.
#define MIS_SUBMENU 0x0010
#define MIS_SYSCOMMAND 0x0040
#define MIS_HELP 0x0080
#define MIS_STATIC 0x0100
#define MIS_BREAK 0x0400
#define MIS_GROUP 0x1000
#define MIS_SINGLE 0x2000

#define MIA_NODISMISS 0x0020
#define MIA_FRAMED 0x1000
#define MIA_CHECKED 0x2000
#define MIA_DISABLED 0x4000
#define MIA_HILITED 0x8000

// All six of these constants are -1, so a -1 result cannot say which of them it means.
#define MIT_END ((SHORT)(-1))
#define MIT_NONE ((SHORT)(-1))
#define MIT_MEMERROR ((SHORT)(-1))
#define MIT_ERROR ((SHORT)(-1))
#define MID_NONE MIT_NONE
#define MID_ERROR ((SHORT)(-1))

#define MM_INSERTITEM 0x0180
#define MM_DELETEITEM 0x0181
#define MM_QUERYITEM 0x0182
#define MM_SETITEM 0x0183
#define MM_QUERYITEMCOUNT 0x0184
#define MM_REMOVEITEM 0x0188
#define MM_QUERYITEMTEXT 0x018B
#define MM_QUERYITEMTEXTLENGTH 0x018C
#define MM_SETITEMHANDLE 0x018D
#define MM_SETITEMTEXT 0x018E
#define MM_ITEMPOSITIONFROMID 0x018F
#define MM_ITEMIDFROMPOSITION 0x0190
#define MM_QUERYITEMATTR 0x0191
#define MM_SETITEMATTR 0x0192
#define MM_ISITEMVALID 0x0193
#define MM_QUERYDEFAULTITEMID 0x0431
#define MM_SETDEFAULTITEMID 0x0432

// Record of one menu item for MM_INSERTITEM, MM_QUERYITEM and MM_SETITEM.
typedef struct _MENUITEM
{
    // Position within the menu; MIT_END appends.
    SHORT iPosition;
    USHORT afStyle;
    USHORT afAttribute;
    USHORT id;
    HWND hwndSubMenu;
    ULONG hItem;
} MENUITEM;
typedef MENUITEM *PMENUITEM;

// ---- accelerators --------------------------------------------------------------
#define AF_CHAR 0x0001
// AF_CHAR through AF_ALT have the same values as KC_CHAR through KC_ALT, so an accelerator's flags
// and a WM_CHAR key's flags compare bit for bit.
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE 0x0004
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define AF_LONEKEY 0x0040
#define AF_SYSCOMMAND 0x0100
#define AF_HELP 0x0200

// One accelerator: key is a character or a VK_* value as fs says, and cmd the command it produces.
typedef struct _ACCEL
{
    USHORT fs;
    USHORT key;
    USHORT cmd;
} ACCEL;
typedef ACCEL *PACCEL;

// ---- keyboard ------------------------------------------------------------------
#define KC_CHAR 0x0001
#define KC_VIRTUALKEY 0x0002
#define KC_SCANCODE 0x0004
#define KC_SHIFT 0x0008
#define KC_CTRL 0x0010
#define KC_ALT 0x0020
// KC_KEYUP marks the release of a key; KC_PREVDOWN a key that was already down (auto-repeat).
#define KC_KEYUP 0x0040
#define KC_PREVDOWN 0x0080

#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_BACKTAB 0x07
#define VK_NEWLINE 0x08
#define VK_SHIFT 0x09
#define VK_CTRL 0x0A
#define VK_ALT 0x0B
#define VK_ESC 0x0F
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
// The arrows run Left, Up, Right, Down over 0x15 to 0x18.
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1A
#define VK_DELETE 0x1B
#define VK_ENTER 0x1E
// F1 to F12 are contiguous: VK_F1 + (n - 1) is Fn, so F10 is 0x20 + 9 = 0x29.
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2A
#define VK_F12 0x2B

// ---- dialogs -----------------------------------------------------------------
#define DID_OK 1
// DID_OK and DID_CANCEL equal MBID_OK and MBID_CANCEL.
#define DID_CANCEL 2
// Same value as MBID_ERROR.
#define DID_ERROR 0xFFFF

#define FS_DLGBORDER 0x00000080u

// ---- buttons -------------------------------------------------------------------
#define BS_PUSHBUTTON 0u
// The primary styles are numbers, not bits: BS_AUTOCHECKBOX (2) is not BS_CHECKBOX (1) with an
// extra flag.
#define BS_CHECKBOX 1u
#define BS_AUTOCHECKBOX 2u
#define BS_RADIOBUTTON 3u
#define BS_AUTORADIOBUTTON 4u
#define BS_3STATE 5u
#define BS_AUTO3STATE 6u
#define BS_USERBUTTON 7u
// Mask for the kind of button: (BS_AUTOCHECKBOX | BS_DEFAULT) & BS_PRIMARYSTYLES is 0x0402 &
// 0x000F, that is 2.
#define BS_PRIMARYSTYLES 0x000Fu
#define BS_HELP 0x0100u
#define BS_SYSCOMMAND 0x0200u
// Same bit as BDS_DEFAULT, the default state reported to user buttons.
#define BS_DEFAULT 0x0400u
#define BS_NOPOINTERFOCUS 0x0800u
#define BS_NOBORDER 0x1000u

// Codes sent to the owner with WM_CONTROL.
#define BN_CLICKED 1
#define BN_DBLCLICKED 2
#define BN_PAINT 3

#define BDS_HILITED 0x0100
#define BDS_DISABLED 0x0200
#define BDS_DEFAULT 0x0400

#define BM_CLICK 0x0120
#define BM_QUERYHILITE 0x0122
#define BM_SETHILITE 0x0123
#define BM_QUERYCHECK 0x0124
#define BM_SETCHECK 0x0125
#define BM_SETDEFAULT 0x0126

// Drawing request of a BS_USERBUTTON: the button window, a presentation space to draw in, and its
// new and old BDS_* states.
typedef struct _USERBUTTON
{
    HWND hwnd;
    HPS hps;
    ULONG fsState;
    ULONG fsStateOld;
} USERBUTTON;
typedef USERBUTTON *PUSERBUTTON;

// ---- static texts ----------------------------------------------------------------
#define SS_TEXT 0x0001u
// The SS_* kinds are numbers: SS_ICON (3) has the bits of SS_TEXT and SS_GROUPBOX both set, so
// test kinds by equality, never with &.
#define SS_GROUPBOX 0x0002u
#define SS_ICON 0x0003u
#define SS_FGNDRECT 0x0005u
#define SS_HALFTONERECT 0x0006u
#define SS_BKGNDRECT 0x0007u
#define SS_FGNDFRAME 0x0008u
#define SS_AUTOSIZE 0x0040u
// Text placement of static texts (the same bits as the text-drawing call's).
#define SS_DT_LEFT 0x0000u
// Placement bits sit above the kind (0x0100 and up), so they can be ORed onto it.
#define SS_DT_CENTER 0x0100u
#define SS_DT_RIGHT 0x0200u
#define SS_DT_VCENTER 0x0400u
#define SS_DT_MNEMONIC 0x2000u
#define SS_DT_WORDBREAK 0x4000u

// ---- combination boxes and list boxes --------------------------------------------
#define CBS_SIMPLE 0x0001u
// CBS_* kinds are separate bits: simple, drop-down with entry field, or drop-down list only.
#define CBS_DROPDOWN 0x0002u
#define CBS_DROPDOWNLIST 0x0004u

#define CBN_EFCHANGE 1
// Reports a selection in the list part of a combination box; LN_SELECT is the same event for a
// list box.
#define CBN_LBSELECT 4
#define CBN_SHOWLIST 6
#define CBN_ENTER 7
#define LN_SELECT 1
#define LN_ENTER 5

#define LM_QUERYITEMCOUNT 0x0160
#define LM_INSERTITEM 0x0161
#define LM_DELETEITEM 0x0163
#define LM_SELECTITEM 0x0164
#define LM_QUERYSELECTION 0x0165
#define LM_SETITEMTEXT 0x0166
#define LM_QUERYITEMTEXTLENGTH 0x0167
#define LM_QUERYITEMTEXT 0x0168
#define LM_SETITEMHANDLE 0x0169
#define LM_QUERYITEMHANDLE 0x016A
#define LM_SEARCHSTRING 0x016B
#define LM_DELETEALL 0x016E

// LIT_END, LIT_FIRST and LIT_NONE are all -1, and LIT_SORTDESCENDING shares -3 with LIT_ERROR; the
// message decides which is meant.
#define LIT_END ((SHORT)(-1))
#define LIT_SORTASCENDING ((SHORT)(-2))
#define LIT_SORTDESCENDING ((SHORT)(-3))
#define LIT_FIRST ((SHORT)(-1))
#define LIT_NONE ((SHORT)(-1))
#define LIT_ERROR ((SHORT)(-3))

#define EM_QUERYCHANGED 0x0140
#define EM_SETTEXTLIMIT 0x0143

// ---- spin buttons ------------------------------------------------------------------
#define SPBS_ALLCHARACTERS 0x0000u
// Without SPBS_NUMERICONLY (SPBS_ALLCHARACTERS is 0) the spin button takes any text.
#define SPBS_NUMERICONLY 0x0001u
#define SPBS_READONLY 0x0002u
#define SPBS_JUSTRIGHT 0x0004u
#define SPBS_JUSTLEFT 0x0008u
#define SPBS_MASTER 0x0010u
#define SPBS_NOBORDER 0x0020u
#define SPBS_PADWITHZEROS 0x0080u
#define SPBS_FASTSPIN 0x0100u

#define SPBM_OVERRIDESETLIMITS 0x0200
#define SPBM_QUERYLIMITS 0x0201
#define SPBM_SETTEXTLIMIT 0x0202
#define SPBM_SPINUP 0x0203
#define SPBM_SPINDOWN 0x0204
#define SPBM_QUERYVALUE 0x0205
#define SPBM_SETLIMITS 0x0207
#define SPBM_SETCURRENTVALUE 0x0208

// Modes of SPBM_QUERYVALUE: whether querying also writes the shown value back.
#define SPBQ_UPDATEIFVALID 0
#define SPBQ_ALWAYSUPDATE 1
#define SPBQ_DONOTUPDATE 3

// Notifications reported with WM_CONTROL; they fit in the high word next to the control id.
#define SPBN_UPARROW 0x020A
#define SPBN_DOWNARROW 0x020B
#define SPBN_ENDSPIN 0x020C
#define SPBN_CHANGE 0x020D

// ---- presentation parameters --------------------------------------------------
#define PP_FOREGROUNDCOLOR 1u
// Ids for WinSetPresParam and WinQueryPresParam.
#define PP_FOREGROUNDCOLORINDEX 2u
#define PP_BACKGROUNDCOLOR 3u
#define PP_BACKGROUNDCOLORINDEX 4u
#define PP_FONTNAMESIZE 15u

// ---- message boxes -----------------------------------------------------------------
#define MB_OK 0x0000
// The button set is a number in bits 0-3, the icon in bits 4-6 and the default button in bits 8-9:
// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0114.
#define MB_OKCANCEL 0x0001
#define MB_RETRYCANCEL 0x0002
#define MB_ABORTRETRYIGNORE 0x0003
#define MB_YESNO 0x0004
#define MB_YESNOCANCEL 0x0005
#define MB_CANCEL 0x0006
#define MB_ENTER 0x0007
#define MB_ENTERCANCEL 0x0008
#define MB_NOICON 0x0000
#define MB_ICONQUESTION 0x0010
#define MB_ICONEXCLAMATION 0x0020
#define MB_ICONASTERISK 0x0030
#define MB_ICONHAND 0x0040
#define MB_INFORMATION MB_ICONASTERISK
#define MB_WARNING MB_ICONEXCLAMATION
#define MB_ERROR MB_ICONHAND
#define MB_DEFBUTTON1 0x0000
#define MB_DEFBUTTON2 0x0100
#define MB_DEFBUTTON3 0x0200
#define MB_APPLMODAL 0x0000
#define MB_SYSTEMMODAL 0x1000
// Adds a Help button; its press returns MBID_HELP to a message-box policy.
#define MB_HELP 0x2000
#define MB_MOVEABLE 0x4000

#define MBID_OK 1
#define MBID_CANCEL 2
#define MBID_ABORT 3
#define MBID_RETRY 4
#define MBID_IGNORE 5
#define MBID_YES 6
#define MBID_NO 7
#define MBID_HELP 8
#define MBID_ENTER 9
#define MBID_ERROR 0xFFFF

// ---- alarms and pointers ---------------------------------------------------------
#define WA_WARNING 0
// Kinds of sound for WinAlarm.
#define WA_NOTE 1
#define WA_ERROR 2

// Indexes for WinQuerySysPointer.
#define SPTR_ARROW 1
#define SPTR_TEXT 2
#define SPTR_WAIT 3
#define SPTR_SIZE 4
#define SPTR_MOVE 5

// ---- window procedure results ---------------------------------------------------
#define HT_NORMAL 0
// HT_* are WM_HITTEST results: HT_TRANSPARENT lets the point pass to what lies below, HT_DISCARD
// drops the input.
#define HT_TRANSPARENT (-1)
#define HT_DISCARD (-2)
#define HT_ERROR (-3)

#ifdef __cplusplus
extern "C" {
#endif

// anchor block and queue
HAB WinInitialize(ULONG flOptions);
BOOL WinTerminate(HAB hab);
// cmsg is the queue size the caller asks for.
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
HAB WinQueryAnchorBlock(HWND hwnd);

// classes and windows
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData);
BOOL WinQueryClassInfo(HAB hab, PCSZ pszClassName, PCLASSINFO pClassInfo);
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCHAR pch);
// x, y, cx and cy are in the parent's coordinates, origin at its bottom-left corner.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams);
// pflCreateFlags points to the FCF_* set; hmod and idResources name resources such as the menu and
// accelerator table, and the client window comes back through phwndClient.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinIsWindowEnabled(HWND hwnd);
BOOL WinShowWindow(HWND hwnd, BOOL fShow);
BOOL WinEnableWindow(HWND hwnd, BOOL fEnable);
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinWindowFromPoint(HWND hwnd, PPOINTL pptl, BOOL fChildren);
BOOL WinIsChild(HWND hwnd, HWND hwndParent);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner);
typedef LHANDLE HENUM;
// An enumeration runs Begin, then Next until it returns NULLHANDLE, then End to release the HENUM.
HENUM WinBeginEnumWindows(HWND hwnd);
HWND WinGetNextWindow(HENUM henum);
BOOL WinEndEnumWindows(HENUM henum);

// window words
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul);
ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);
// Only the bits set in flMask change: the result is (old & ~flMask) | (flData & flMask).
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask);

// position and size
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinQueryWindowPos(HWND hwnd, PSWP pswp);
BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl);
// Converts cwpt points in place from hwndFrom's coordinates to hwndTo's.
BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt);
BOOL WinCalcFrameRect(HWND hwndFrame, PRECTL prcl, BOOL fClient);

// text and presentation parameters
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
// Returns the text length copied; cchBufferMax counts the terminating zero.
LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, const void *pbParam);
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                        ULONG fs);

// messages
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// WinPostMsg queues and returns at once; WinSendMsg calls the window procedure and returns its
// result.
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast);
BOOL WinPeekMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl);
MRESULT WinDispatchMsg(HAB hab, PQMSG pqmsg);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2);
// TRUE while a window procedure processes a message that was sent, FALSE for
// one that came from the queue (posted, WM_PAINT, WM_TIMER).
BOOL WinInSendMsg(HAB hab);

// painting
HPS WinGetPS(HWND hwnd);
// A presentation space from WinGetPS goes back through WinReleasePS; one from WinBeginPaint ends
// with WinEndPaint.
BOOL WinReleasePS(HPS hps);
HPS WinBeginPaint(HWND hwnd, HPS hps, PRECTL prclPaint);
BOOL WinEndPaint(HPS hps);
BOOL WinInvalidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinValidateRect(HWND hwnd, PRECTL prcl, BOOL fIncludeChildren);
BOOL WinQueryUpdateRect(HWND hwnd, PRECTL prcl);
BOOL WinUpdateWindow(HWND hwnd);

// focus and activation
BOOL WinSetFocus(HWND hwndDesktop, HWND hwndSetFocus);
HWND WinQueryFocus(HWND hwndDesktop);
HWND WinQueryActiveWindow(HWND hwndDesktop);
BOOL WinSetActiveWindow(HWND hwndDesktop, HWND hwnd);
// While a window holds the capture, mouse input goes to it whatever lies under the pointer.
BOOL WinSetCapture(HWND hwndDesktop, HWND hwnd);
HWND WinQueryCapture(HWND hwndDesktop);

// menus and resources
HWND WinLoadMenu(HWND hwndFrame, HMODULE hmod, ULONG idMenu);
LONG WinLoadString(HAB hab, HMODULE hmod, ULONG id, LONG cchMax, PSZ pchBuffer);
HACCEL WinLoadAccelTable(HAB hab, HMODULE hmod, ULONG idAccelTable);
// Builds a table from caccel entries of the array; it lives until WinDestroyAccelTable.
HACCEL WinCreateAccelTable(HAB hab, const ACCEL *paccel, ULONG caccel);
BOOL WinDestroyAccelTable(HACCEL haccel);
BOOL WinSetAccelTable(HAB hab, HACCEL haccel, HWND hwndFrame);
HACCEL WinQueryAccelTable(HAB hab, HWND hwndFrame);
BOOL WinTranslateAccel(HAB hab, HWND hwnd, HACCEL haccel, PQMSG pqmsg);

// dialogs
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
// WinLoadDlg creates the dialog without running it; WinProcessDlg then runs the modal loop and
// returns the WinDismissDlg result.
HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams);
ULONG WinProcessDlg(HWND hwndDlg);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
HWND WinWindowFromIDDlg(HWND hwndDlg, ULONG id);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
// fSigned chooses whether the value is written and parsed as signed.
BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned);
BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords);

// message boxes, alarms, pointers
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);
BOOL WinSetPointer(HWND hwndDesktop, HPOINTER hptrNew);
HPOINTER WinQuerySysPointer(HWND hwndDesktop, LONG iptr, BOOL fCopy);
HPOINTER WinQueryPointer(HWND hwndDesktop);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);

// timers
ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG idTimer, ULONG dtTimeout);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG ulTimer);
// Milliseconds; with the virtual clock of pmsim.h it stands still until a test advances it.
ULONG WinGetCurrentTime(HAB hab);

// strings
#define WCS_ERROR 0
// Results of WinCompareStrings: WCS_ERROR, then equal, less or greater.
#define WCS_EQ 1
#define WCS_LT 2
#define WCS_GT 3
ULONG WinCompareStrings(HAB hab, ULONG idcp, ULONG idcc, PCSZ psz1, PCSZ psz2, ULONG reserved);

#ifdef __cplusplus
}
#endif

// Convenience forms of the old system over the calls above.
inline USHORT WinCheckButton(HWND hwndDlg, ULONG id, USHORT usChkstate)
{
    // Returns the BM_SETCHECK result truncated to its low 16 bits.
    return (USHORT)(uintptr_t)WinSendDlgItemMsg(hwndDlg, id, BM_SETCHECK, MPFROMSHORT(usChkstate),
                                                0);
}
inline USHORT WinQueryButtonCheckstate(HWND hwndDlg, ULONG id)
{
    // Both parameters are zero; the check state comes back in the low word of the result.
    return (USHORT)(uintptr_t)WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, 0, 0);
}
inline BOOL WinEnableControl(HWND hwndDlg, ULONG id, BOOL fEnable)
{
    // The control is looked up by id first; if WinWindowFromID finds none and returns NULLHANDLE,
    // WinEnableWindow gets a null handle and, as this header says, refuses it with its failure
    // value.
    return WinEnableWindow(WinWindowFromID(hwndDlg, id), fEnable);
}
