// mdi.h -- multiple-document windows on the window system: document frames
// that are children of the main window's client, chained in window words,
// tiled, listed in a window menu and chosen from a list dialog, plus a list
// of recently used files in a submenu and in the user profile.
//
// The document chain: the main frame's window word QWL_USER holds the newest
// document frame, each document frame's QWL_USER the next older one, 0 ends
// it. Document frames therefore keep their own data in their client, never
// in the frame's QWL_USER.
//
// Everything runs on the window thread.
#pragma once

#include <pmwin.h>

// Notifications to the main client; mp1 is the document frame concerned
// (0 after one was destroyed), mp2 is 0.
#define MDIM_CHILDCHANGE                                                                           \
    0x4900                    // posted on joining, sent on activation, posted with 0 on destruction
#define MDIM_CHILDHIDE 0x4901 // sent when a document is about to be minimized or hidden
#define MDIM_CHILDRESTORE 0x4902 // posted when a document is about to be restored

// The profile key under the caller's application name that holds the file
// history: every name followed by ';', newest first, at most
// MDI_HISTORY_BUFFER bytes with the terminating zero.
#define MDI_HISTORY_KEY "LastFiles"
#define MDI_HISTORY_BUFFER 1024

// Items of the window menu and of the file history use ids idFirst ...
// idFirst + MDI_MAXITEMS - 1.
#define MDI_MAXITEMS 10
// Characters of a document's title shown in the window menu.
#define MDI_MAXTITLE 80
// The text of the disabled item left in the history's place when its last
// name is deleted, so that the history can grow again from there.
#define MDI_EMPTYHISTORY_TEXT "(leer)"

#define MDI_NOTFOUND 0xFFFF

#ifdef __cplusplus
extern "C" {
#endif

// Makes a frame (a child of the main client) a document window: subclasses
// it, posts MDIM_CHILDCHANGE and puts it at the head of the chain. FALSE for
// a frame that is already a document or whose parent has no frame above it.
BOOL MdiInitSecondaryFrame(HWND hwndFrame);
// The document frames' window procedure.
MRESULT MdiProcFrameDoc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Brings a document to the top, activated (restored when it is minimized
// and the main frame is not).
BOOL MdiActivate(HWND hwndFrame);
// The same for the frame at an index of the chain (0 = newest); FALSE when
// the chain is shorter.
BOOL MdiActivateIndex(HWND hwndClient, USHORT usIndex);
// Tiles every document over the main client, newest top left.
BOOL MdiTileWindows(HWND hwndClient);

// Rebuilds the window menu (items idFirst ... idFirst + 9 in the submenu
// that holds idFirst): up to nine documents, the tenth item opens the list
// dialog with the caller's text. Returns the number of items that name a
// document (0 to 9).
USHORT MdiListWindows(HWND hwndClient, USHORT idFirst, PCSZ pszMoreText);
// Dialog procedure of the window-list dialog. Its owner is the main frame,
// and its list box carries the dialog's own id.
MRESULT MdiProcMoreWindows(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Places a dialog under the title and menu bars of its owner, centred.
BOOL MdiCenterDlg(HWND hwndDlg);
// Removes the items a dialog has no use for from a system submenu.
BOOL MdiClearSysMenu(HWND hwndSysSubMenu);

// The file history. Each returns 0, or MDI_NOTFOUND (0xFFFF) when the
// submenu or the item is not found or nothing is stored.
USHORT MdiMenuAdd(HWND hwndClient, USHORT idFirst, PCSZ pszFile, USHORT usMaxFiles);
USHORT MdiMenuDel(HWND hwndClient, USHORT idFirst, PCSZ pszFile);
USHORT MdiMenuSave(HWND hwndClient, USHORT idFirst, PCSZ pszApp);
USHORT MdiMenuRestore(HWND hwndClient, USHORT idFirst, PCSZ pszApp);

// The submenu of the main frame's menu bar that directly holds the item, or
// null (also for an item of the menu bar itself).
HWND MdiFindSubMenu(HWND hwndClient, USHORT idItem);

#ifdef __cplusplus
}
#endif
