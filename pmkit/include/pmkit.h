// pmkit.h -- the window helper library: the progress strip "QdProcess".
//
// A strip lies along the bottom edge of its parent, one menu bar high and
// as wide as the parent: a percentage box on the left, a text with a bar
// over it in the middle and a square stop button on the right, whose click
// reaches the strip's owner as WM_COMMAND 2 (DID_CANCEL). While a parent
// carries a strip, the library subclasses it so that its strips follow its
// width.
#pragma once

#include <pmgpi.h>
#include <pmwin.h>

// The class of the progress strip; the host registers it once.
#define WC_QDPROCESS "QdProcess"
// WM_USER: mp1's low word is the new percentage (above 100 counts as 100).
#define PRM_SETPERCENT WM_USER

#ifdef __cplusplus
extern "C" {
#endif

BOOL ClsRegisterClassProcess(HAB hab);
// The strip, or null when it cannot be made (for instance when the class is
// not registered).
HWND ClsCreateProcessWindow(HWND hwndParent, USHORT id, PCSZ pszText);
MRESULT ClsProcessWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT ClsProcessParentProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// A raised box over the rectangle (pressed: sunken).
void ClsDrawButtonBox(HPS hps, const RECTL *prcl, BOOL fPressed);

#ifdef __cplusplus
}
#endif

// For tests: the number of parents whose procedure the library has replaced.
int ClsProcessParentCount();
