// dialog.h -- the record the dialog manager keeps per dialog, shared by its
// template loading and modal loop and its keyboard handling.
#pragma once

#include "pm_internal.h"

#include <string>

namespace zev::pm::detail {

struct DialogState
{
    bool dismissed = false;
    ULONG result = DID_ERROR;
    std::string font = "10.Helv";
};

DialogState *dlg_state(HWND hwnd); // null for windows that are no dialogs (any more)
HWND first_tabstop(HWND hwndDlg);  // the control that takes the focus first

} // namespace zev::pm::detail
