// paint.h -- invalidation and the search for windows that need painting,
// shared by the queue, the window functions and reset.
#pragma once

#include "pm_internal.h"

namespace zev::pm::detail {

// Adds rc (window coordinates) to the window's update area and, unless the
// window clips its children, to its visible children's.
void invalidate_rect(HWND hwnd, const RECTL &rc, bool includeChildren);
void sync_paint_if_needed(HWND hwnd); // paints at once for WS_SYNCPAINT windows
HWND find_paint(HWND h);              // the first window in h's tree that needs WM_PAINT
void reset_paint_spaces();            // releases every presentation space still out

} // namespace zev::pm::detail
