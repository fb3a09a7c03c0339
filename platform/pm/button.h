// button.h -- the state of a button control, shared by the push button and the
// check box sources.
#pragma once

#include "draw.h"
#include "pm_internal.h"

namespace zev::pm::detail {

struct ButtonData : ControlData
{
    USHORT check = 0;
    bool hilite = false;
    bool tracking = false;
    bool isDefault = false;
    ULONG lastState = 0;
};

// Check boxes and radio buttons (2- and 3-state, manual and automatic).
bool is_check_box(ULONG kind);
void check_box_click(HWND hwnd, ButtonData &bd, ULONG kind); // new state, then BN_CLICKED
void paint_check_box(HPS hps, const Window &w, const ButtonData &bd, draw::Color fg, bool focused);

} // namespace zev::pm::detail
