// menu.h -- a menu window's items and the pieces the menu sources share: item
// layout for drawing and hit tests, and the end of a choice.
#pragma once

#include "pm_internal.h"

#include <vector>

namespace zev::pm::detail {

struct MenuData : ControlData
{
    std::vector<MenuItemData> items;
    // While the menu takes part in menu mode: the highlighted item, and
    // whether it is open as a popup (drawn as a column of items on the desktop).
    int selected = -1;
    bool popup = false;
};

MenuData *menu_data(HWND menu); // null for windows that are no menus

constexpr LONG kPopupItem = 18;   // height of a popup's text item
constexpr LONG kPopupSep = 6;     // height of a separator
constexpr LONG kPopupMargin = 20; // room for the check mark, left and right

LONG popup_item_height(const MenuItemData &it);
// A popup's two text columns, measured in the menu font: the items' texts
// and, after a tab, their key texts, which start together in a column.
struct PopupColumns
{
    LONG label = 0; // widest text before a tab
    LONG keys = 0;  // widest key text (0 without any)
    LONG width() const;
    LONG key_x() const; // where the key column starts, from the popup's left edge
};
PopupColumns popup_columns(const std::vector<MenuItemData> &items);
// Item rectangles of a visible menu (action bar or title buttons; an open
// popup stacks its items from the top down).
std::vector<RECTL> item_rects(HWND menu);
void paint_menu(HWND hwnd); // WM_PAINT of a menu window

// The end of a choice: the owner confirms with WM_MENUSELECT, the command
// is posted (by pointer or by keyboard) and the menu ends. Open popups close
// first.
void run_command(HWND owner, HWND cont, const MenuItemData &item, HWND top, bool pointer);

} // namespace zev::pm::detail
