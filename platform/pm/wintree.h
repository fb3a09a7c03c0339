// wintree.h -- the handle table and the window tree: handing out and taking
// back handles, linking windows into their parent's z-order, walking subtrees.
#pragma once

#include "pm_internal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zev::pm::detail {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kFirstFree = 5; // 1 desktop, 2 object, 3 and 4 are HWND_TOP/HWND_BOTTOM

HWND alloc_slot(std::unique_ptr<Window> w); // NULLHANDLE when the table is full
void free_slot(HWND h);
void remove_from_parent(Window &w);
void insert_in_parent(Window &w, HWND behind);        // HWND_TOP, HWND_BOTTOM or a sibling
void collect_subtree(HWND h, std::vector<HWND> &out); // h first, then its children, pre-order
bool in_subtree(HWND h, HWND root);
void reset_enums(); // forgets every open window enumeration

inline RECTL rect_of(const Window &w) // in the parent's coordinates
{
    return RECTL{w.x, w.y, w.x + w.cx, w.y + w.cy};
}

} // namespace zev::pm::detail
