// listbox.cpp -- the drop-down list (combination box) and the list box: items
// with handles, selection, the LM_* messages and their notifications.

#include "controls.h"
#include "draw.h"
#include "pm_internal.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zev::pm::detail {

namespace {

// Runs both the list box and the drop-down list through one window procedure. Each window keeps a
// ListData holding item text/handle pairs, the single selected index and the first visible row,
// and list_proc hands each message to one helper. A drop-down list remembers its whole rectangle
// in `full` and shrinks the real window to the entry strip while closed. set_open grows the window
// back and raises it, and list_adjust_pos keeps `full` in step with later moves and resizes.
// Painting, mouse hits and list_item_point all use one layout: the entry strip on top, then rows
// of kItemHeight counted down from the top of the list area, with a scroll bar once the items
// outnumber the rows.
constexpr LONG kEntryHeight = 22;
constexpr LONG kItemHeight = 16;

struct ListData : ControlData
{
    // Each item's text and the value stored by LM_SETITEMHANDLE, which starts at 0. Item indices
    // are positions in this vector.
    std::vector<std::pair<std::string, ULONG>> items;
    // Index of the one selected item, or -1 for none; there is never more than one.
    LONG sel = -1;
    // Index of the item drawn in the first row. scroll_to clamps it to 0..items-rows.
    LONG top = 0;
    // Set once at WM_CREATE from the class name.
    bool combo = false;
    bool open = false;
    RECTL full{};            // parent coordinates, the whole area with the list
    HWND above = NULLHANDLE; // the sibling above a drop-down list before it opened
};

// Null when the handle is unknown or the window's data is no ListData, so every caller checks the
// result.
ListData *list_data(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? dynamic_cast<ListData *>(w->data.get()) : nullptr;
}

LONG entry_height(const ListData &ld)
{
    // Is 0 for a list box. For a drop-down it is capped by the full height: a full area 15 pixels
    // tall gives 15, which leaves no list rows.
    return ld.combo ? std::min<LONG>(kEntryHeight, ld.full.yTop - ld.full.yBottom) : 0;
}

LONG visible_items(HWND hwnd, const ListData &ld)
{
    Window *w = win(hwnd);
    // Uses the full height, not the current window height, so a closed drop-down still counts the
    // rows it shows when open. With a full height of 120 it gets (120-22)/16 = 6 rows, and it
    // never returns less than 1.
    LONG h = (ld.full.yTop - ld.full.yBottom) - entry_height(ld);
    (void)w;
    return std::max<LONG>(h / kItemHeight, 1);
}

// An open drop-down list lies above its siblings; closed, it goes back to
// its place in the z-order, which is also the dialog's tab order.
void set_open(HWND hwnd, bool open)
{
    ListData *ld = list_data(hwnd);
    // Returning on an unchanged state means CBN_SHOWLIST goes out once per opening, and a plain
    // list box never moves.
    if (!ld || !ld->combo || ld->open == open) return;
    ld->open = open;
    HWND behind = HWND_TOP;
    if (open) {
        // The previous sibling is remembered so that closing can put the list back right behind
        // it. Opening uses HWND_TOP, so the open list covers all its siblings.
        ld->above = WinQueryWindow(hwnd, QW_PREV);
    } else if (ld->above &&
               WinQueryWindow(ld->above, QW_PARENT) == WinQueryWindow(hwnd, QW_PARENT)) {
        // If the remembered sibling has since moved to another parent, the closed list stays on
        // top.
        behind = ld->above;
    }
    RECTL f = ld->full;
    // The window is always asked for the full rectangle. Because ld->open is set first,
    // list_adjust_pos (through WM_ADJUSTWINDOWPOS) cuts the rectangle down to the entry strip when
    // closing.
    WinSetWindowPos(hwnd, behind, f.xLeft, f.yBottom, f.xRight - f.xLeft, f.yTop - f.yBottom,
                    SWP_MOVE | SWP_SIZE | SWP_ZORDER);
    if (!open) {
        // What the open list covered shows again.
        RECTL area{f.xLeft, f.yBottom, f.xRight, f.yTop};
        // `full` is in parent coordinates, so the parent is invalidated there, children included.
        WinInvalidateRect(WinQueryWindow(hwnd, QW_PARENT), &area, TRUE);
    }
    if (open) notify(hwnd, CBN_SHOWLIST);
}

// The list part of the window (below the entry field of a drop-down list)
// and, when the entries do not all fit, the scroll bar at its right edge.
RECTL list_area(const Window &w, const ListData &ld)
{
    // Window coordinates, full width. For a closed drop-down the window height equals the entry
    // height, so the area is empty.
    return RECTL{0, 0, w.cx, w.cy - entry_height(ld)};
}

bool has_scroll_bar(HWND hwnd, const ListData &ld)
{
    // With 7 items and 6 rows the bar appears; with 6 items it does not.
    return static_cast<LONG>(ld.items.size()) > visible_items(hwnd, ld);
}

RECTL scroll_bar_rect(const RECTL &area)
{
    // The bar sits one pixel inside the list outline on the right, top and bottom edges.
    return RECTL{area.xRight - 1 - draw::kScrollBarWidth, area.yBottom + 1, area.xRight - 1,
                 area.yTop - 1};
}

void scroll_to(HWND hwnd, ListData &ld, LONG top)
{
    LONG n = static_cast<LONG>(ld.items.size());
    LONG vis = visible_items(hwnd, ld);
    // With 10 items and 6 rows, top stays within 0..4. When the items fit, top is always 0.
    top = std::clamp<LONG>(top, 0, std::max<LONG>(n - vis, 0));
    // An unchanged top causes no repaint.
    if (top == ld.top) return;
    ld.top = top;
    WinInvalidateRect(hwnd, nullptr, FALSE);
}

void select_item(HWND hwnd, LONG index, bool notifyOwner)
{
    ListData *ld = list_data(hwnd);
    Window *w = win(hwnd);
    if (!ld || !w) return;
    // Index -1 clears the selection. Any other out-of-range index is ignored without a repaint or
    // a notification.
    if (index < -1 || index >= static_cast<LONG>(ld->items.size())) return;
    bool changed = ld->sel != index;
    ld->sel = index;
    if (index >= 0) {
        LONG vis = visible_items(hwnd, *ld);
        // Scrolls just enough to show the selection: with top 0, 6 rows and index 8, top becomes
        // 3.
        if (index < ld->top) ld->top = index;
        if (index >= ld->top + vis) ld->top = index - vis + 1;
    }
    std::string newText = index >= 0 ? ld->items[static_cast<size_t>(index)].first : std::string();
    bool textChanged = ld->combo && w->text != newText;
    // A drop-down shows the selected text as its window text; clearing the selection empties it.
    if (ld->combo) w->text = newText;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    // Without notifyOwner only the state and the picture change.
    if (!notifyOwner) return;
    if (ld->combo) {
        // CBN_LBSELECT goes out when the index changes and CBN_EFCHANGE when the shown text
        // changes. Moving to another item with the same text sends only CBN_LBSELECT.
        if (changed) notify(hwnd, CBN_LBSELECT);
        if (textChanged) notify(hwnd, CBN_EFCHANGE);
    } else if (changed) {
        // Selecting the index that is already selected sends nothing.
        notify(hwnd, LN_SELECT);
    }
}

void paint_list(HWND hwnd)
{
    Window *w = win(hwnd);
    ListData *ld = list_data(hwnd);
    RECTL upd;
    // WinBeginPaint and WinEndPaint stay paired even when the data is gone, so the update region
    // is still validated.
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (w && ld) {
        font_of(hwnd, hps);
        LONG eh = entry_height(*ld);
        draw::Color fg = (w->style & WS_DISABLED) ? draw::Color::Disabled : draw::Color::WindowText;
        if (ld->combo) {
            RECTL entry{0, w->cy - eh, w->cx, w->cy};
            // The entry strip is the top eh pixels; the text field leaves a square button eh wide
            // at the right.
            RECTL field{0, entry.yBottom, w->cx - eh, w->cy};
            draw::fill(hps, field, draw::Color::Window);
            draw::box3d(hps, field, true, false);
            draw::text(hps, RECTL{field.xLeft + 4, field.yBottom, field.xRight - 2, field.yTop},
                       w->text, fg, draw::VCenter);
            RECTL btn{w->cx - eh, entry.yBottom, w->cx, w->cy};
            // The button is drawn pressed while the list is open.
            draw::box3d(hps, btn, ld->open);
            LONG cx = (btn.xLeft + btn.xRight) / 2, cy = (btn.yBottom + btn.yTop) / 2;
            for (LONG i = 0; i < 4; ++i)
                draw::line(hps, cx - 4 + i, cy + 2 - i, cx + 4 - i, cy + 2 - i, fg);
            if (WinQueryFocus(HWND_DESKTOP) == hwnd)
                draw::outline(
                    hps,
                    RECTL{field.xLeft + 2, field.yBottom + 2, field.xRight - 2, field.yTop - 2},
                    draw::Color::Border);
        }
        // A list box always paints its rows; a drop-down paints them only while open.
        if (!ld->combo || ld->open) {
            RECTL area = list_area(*w, *ld);
            draw::fill(hps, area, draw::Color::Window);
            draw::outline(hps, area, draw::Color::Border);
            LONG vis = visible_items(hwnd, *ld);
            // Rows end one pixel inside the outline, or at the scroll bar's left edge when a bar
            // is shown.
            LONG right = w->cx - 1;
            if (has_scroll_bar(hwnd, *ld)) {
                RECTL sb = scroll_bar_rect(area);
                draw::vscroll_bar(hps, sb, ld->top, vis, static_cast<LONG>(ld->items.size()));
                right = sb.xLeft;
            }
            for (LONG i = 0; i < vis; ++i) {
                LONG idx = ld->top + i;
                if (idx >= static_cast<LONG>(ld->items.size())) break;
                // Row i lies below the outline's top line: with area.yTop 98, row 0 spans 81..97
                // and row 1 spans 65..81.
                LONG yt = area.yTop - 1 - i * kItemHeight;
                RECTL ir{1, yt - kItemHeight, right, yt};
                bool sel = idx == ld->sel;
                if (sel) draw::fill(hps, ir, draw::Color::Highlight);
                draw::text(hps, RECTL{ir.xLeft + 3, ir.yBottom, ir.xRight, ir.yTop},
                           ld->items[static_cast<size_t>(idx)].first,
                           sel ? draw::Color::HighlightText : draw::Color::WindowText,
                           draw::VCenter);
            }
        }
    }
    WinEndPaint(hps);
}

LONG insert_pos(const ListData &ld, SHORT where, const std::string &text)
{
    LONG n = static_cast<LONG>(ld.items.size());
    // The sorted modes scan for the first item the new text goes before, compared by strcmp (byte
    // order, case-sensitive). Ascending inserts before the first greater text and descending
    // before the first smaller one, so equal texts land after the existing ones.
    if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
        for (LONG i = 0; i < n; ++i) {
            int c = std::strcmp(text.c_str(), ld.items[static_cast<size_t>(i)].first.c_str());
            if ((where == LIT_SORTASCENDING && c < 0) || (where == LIT_SORTDESCENDING && c > 0))
                return i;
        }
        return n;
    }
    // Any other negative value, or a position past the end, appends. A position equal to the count
    // also appends.
    if (where < 0 || where > n) return n;
    return where;
}

// ---- one helper per message ------------------------------------------------

MRESULT list_create(HWND hwnd)
{
    Window *w = win(hwnd);
    auto ld = std::make_unique<ListData>();
    // Everything else about the list follows from this flag.
    ld->combo = w->cls->name == WC_COMBOBOX;
    // The creation rectangle, in parent coordinates, becomes the full area.
    ld->full = RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy};
    if (ld->combo) {
        // Closed, the window is only the entry field at the top of its area.
        LONG eh = entry_height(*ld);
        // The top edge stays put: y=10 with cy=120 becomes y=108 with cy=22, while `full` stays
        // 10..130.
        w->y = w->y + w->cy - eh;
        w->cy = eh;
    }
    w->data = std::move(ld);
    return 0;
}

// A drop-down list keeps its whole area (with the list) and shows only the
// entry field at its top while closed.
MRESULT list_adjust_pos(ListData &ld, PSWP swp)
{
    // List boxes and pure z-order changes pass through unchanged.
    if (!swp || !ld.combo || !(swp->fl & (SWP_SIZE | SWP_MOVE))) return 0;
    RECTL f = ld.full;
    LONG fx = (swp->fl & SWP_MOVE) ? swp->x : f.xLeft;
    LONG fcx = (swp->fl & SWP_SIZE) ? swp->cx : f.xRight - f.xLeft;
    LONG fcy = (swp->fl & SWP_SIZE) ? swp->cy : f.yTop - f.yBottom;
    LONG fy = (swp->fl & SWP_MOVE) ? swp->y : f.yTop - fcy;
    // A size without a move keeps the bottom edge of the full area.
    if (!(swp->fl & SWP_MOVE) && (swp->fl & SWP_SIZE)) fy = f.yBottom;
    // With full 10..130 and a new cy of 200, full becomes 10..210. A closed list is then placed at
    // y=188 with cy=22.
    ld.full = RECTL{fx, fy, fx + fcx, fy + fcy};
    LONG eh = entry_height(ld);
    // Both flags are forced so that the cut rectangle is applied even when only one of them was
    // requested.
    swp->fl |= SWP_SIZE | SWP_MOVE;
    swp->x = fx;
    swp->cx = fcx;
    swp->y = ld.open ? fy : fy + fcy - eh;
    swp->cy = ld.open ? fcy : eh;
    return 0;
}

MRESULT list_button1down(HWND hwnd, MPARAM mp1)
{
    // mp1 holds the pointer position, x in the low word and y in the high word, both signed.
    LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
    WinSetFocus(HWND_DESKTOP, hwnd);
    // The focus change may have run any procedure: find the list again.
    Window *w = win(hwnd);
    ListData *ld = list_data(hwnd);
    if (!w || !ld) return 0;
    LONG eh = entry_height(*ld);
    // A click anywhere in the entry strip, text field included, toggles the list.
    if (ld->combo && y >= w->cy - eh) {
        set_open(hwnd, !ld->open);
        return MRFROMLONG(TRUE);
    }
    LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
    RECTL sb = scroll_bar_rect(list_area(*w, *ld));
    if (has_scroll_bar(hwnd, *ld) && x >= sb.xLeft) {
        LONG vis = visible_items(hwnd, *ld);
        int part = draw::vscroll_part(sb, y, ld->top, vis, static_cast<LONG>(ld->items.size()));
        // A part of ±1 moves one row and ±2 moves a page of `vis` rows. Any other result does not
        // scroll.
        LONG step = part == -1 ? -1 : part == 1 ? 1 : part == -2 ? -vis : part == 2 ? vis : 0;
        scroll_to(hwnd, *ld, ld->top + step);
        return MRFROMLONG(TRUE);
    }
    LONG listTop = w->cy - eh - 1;
    // listTop matches the painted area's top less its outline. With cy 120 and eh 22, listTop is
    // 97, and y=60 gives row (97-60)/16 = 2.
    LONG i = (listTop - y) / kItemHeight;
    LONG idx = ld->top + i;
    if (y < listTop && idx >= 0 && idx < static_cast<LONG>(ld->items.size())) {
        select_item(hwnd, idx, true);
        // Picking an item closes a drop-down. A click that hits no item leaves it open. Every path
        // returns TRUE.
        if (ld->combo) set_open(hwnd, false);
    }
    return MRFROMLONG(TRUE);
}

MRESULT list_char(HWND hwnd, ListData &ld, MPARAM mp1, MPARAM mp2)
{
    USHORT fs = SHORT1FROMMP(mp1);
    USHORT vk = SHORT2FROMMP(mp2);
    // Only key-down presses of virtual keys are handled here; everything else goes to the default
    // procedure.
    if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY)) {
        LONG n = static_cast<LONG>(ld.items.size());
        // Alt+Down or Alt+Up opens and closes a drop-down list; Esc closes
        // an open one without ending the dialog.
        if (ld.combo && (fs & KC_ALT) && (vk == VK_DOWN || vk == VK_UP)) {
            set_open(hwnd, !ld.open);
            return MRFROMLONG(TRUE);
        }
        if (ld.combo && ld.open && vk == VK_ESC) {
            set_open(hwnd, false);
            return MRFROMLONG(TRUE);
        }
        // With nothing selected, both Down and Up select item 0, because -1+1 = 0 and max(-2, 0) =
        // 0.
        if (vk == VK_DOWN && n) {
            select_item(hwnd, std::min(ld.sel + 1, n - 1), true);
            return MRFROMLONG(TRUE);
        }
        if (vk == VK_UP && n) {
            select_item(hwnd, std::max<LONG>(ld.sel - 1, 0), true);
            return MRFROMLONG(TRUE);
        }
        // Enter closes an open drop-down and is consumed. On a list box it sends LN_ENTER and
        // still reaches the default procedure. On a closed drop-down it passes through.
        if (vk == VK_ENTER || vk == VK_NEWLINE) {
            if (ld.combo && ld.open) {
                set_open(hwnd, false);
                return MRFROMLONG(TRUE);
            }
            if (!ld.combo) notify(hwnd, LN_ENTER);
        }
    }
    return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
}

bool valid_index(const ListData &ld, LONG i)
{
    return i >= 0 && i < static_cast<LONG>(ld.items.size());
}

MRESULT list_insert(HWND hwnd, ListData &ld, MPARAM mp1, MPARAM mp2)
{
    // A null text inserts an empty item.
    std::string t = mp2 ? static_cast<const char *>(mp2) : "";
    LONG pos = insert_pos(ld, static_cast<SHORT>(SHORT1FROMMP(mp1)), t);
    ld.items.insert(ld.items.begin() + pos, {t, 0});
    // The selection follows its item: with sel 3 and an insert at 2, sel becomes 4. Nothing is
    // notified.
    if (ld.sel >= pos) ++ld.sel;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMSHORT(pos);
}

MRESULT list_delete(HWND hwnd, ListData &ld, MPARAM mp1)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // An invalid index deletes nothing and returns the unchanged count.
    if (!valid_index(ld, i)) return MRFROMSHORT(ld.items.size());
    ld.items.erase(ld.items.begin() + i);
    // Deleting the selected item clears the selection without a notification.
    if (ld.sel == i)
        ld.sel = -1;
    else if (ld.sel > i)
        --ld.sel;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMSHORT(ld.items.size());
}

MRESULT list_delete_all(HWND hwnd, Window &w, ListData &ld)
{
    ld.items.clear();
    ld.sel = -1;
    ld.top = 0;
    // A drop-down's shown text is emptied as well. No notification is sent.
    if (ld.combo) w.text.clear();
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMLONG(TRUE);
}

MRESULT list_select(HWND hwnd, ListData &ld, MPARAM mp1, MPARAM mp2)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // The low word of mp2 says whether to select or deselect.
    bool on = SHORT1FROMMP(mp2) != 0;
    if (i == LIT_NONE) {
        select_item(hwnd, -1, true);
        return MRFROMLONG(TRUE);
    }
    if (!valid_index(ld, i)) return 0;
    // Deselecting the selected item clears it. Deselecting any other item keeps the current
    // selection, which still gets scrolled into view without a notification because the index is
    // unchanged.
    select_item(hwnd, on ? i : (ld.sel == i ? -1 : ld.sel), true);
    return MRFROMLONG(TRUE);
}

MRESULT list_query_selection(const ListData &ld, MPARAM mp1)
{
    auto after = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // With single selection, LIT_FIRST returns sel. Any other start returns sel only if it lies
    // after it: with sel 4, a start of 2 gives 4 and a start of 4 gives LIT_NONE, which ends a
    // caller's loop.
    if (ld.sel < 0 || (after != LIT_FIRST && ld.sel <= after)) return MRFROMSHORT(LIT_NONE);
    return MRFROMSHORT(ld.sel);
}

MRESULT list_set_handle(ListData &ld, MPARAM mp1, MPARAM mp2)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // Returns 0 (FALSE) for a bad index.
    if (!valid_index(ld, i)) return 0;
    ld.items[static_cast<size_t>(i)].second = LONGFROMMP(mp2);
    return MRFROMLONG(TRUE);
}

MRESULT list_query_handle(const ListData &ld, MPARAM mp1)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // A bad index and a stored handle of 0 both return 0.
    if (!valid_index(ld, i)) return 0;
    return MRFROMLONG(ld.items[static_cast<size_t>(i)].second);
}

MRESULT list_set_text(HWND hwnd, ListData &ld, MPARAM mp1, MPARAM mp2)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    if (!valid_index(ld, i)) return 0;
    ld.items[static_cast<size_t>(i)].first = mp2 ? static_cast<const char *>(mp2) : "";
    WinInvalidateRect(hwnd, nullptr, FALSE);
    return MRFROMLONG(TRUE);
}

MRESULT list_query_text_length(const ListData &ld, MPARAM mp1)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    if (!valid_index(ld, i)) return MRFROMSHORT(LIT_ERROR);
    return MRFROMSHORT(ld.items[static_cast<size_t>(i)].first.size());
}

MRESULT list_query_text(const ListData &ld, MPARAM mp1, MPARAM mp2)
{
    auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
    // The high word of mp1 is the buffer size in bytes, terminator included.
    LONG cch = SHORT2FROMMP(mp1);
    auto *buf = static_cast<char *>(mp2);
    if (!buf || cch <= 0) return 0;
    if (!valid_index(ld, i)) {
        buf[0] = 0;
        return 0;
    }
    const std::string &t = ld.items[static_cast<size_t>(i)].first;
    // At most cch-1 characters are copied: "Hello" with cch 4 gives "Hel" and returns 3.
    LONG n = std::min<LONG>(static_cast<LONG>(t.size()), cch - 1);
    std::memcpy(buf, t.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return MRFROMSHORT(n);
}

MRESULT list_search(const ListData &ld, MPARAM mp2)
{
    const char *s = static_cast<const char *>(mp2);
    if (!s) return MRFROMSHORT(LIT_ERROR);
    // Returns the index of the first item WinCompareStrings reports equal, or LIT_NONE if none is.
    // A null string gives LIT_ERROR.
    for (size_t i = 0; i < ld.items.size(); ++i)
        if (WinCompareStrings(1, 0, 0, ld.items[i].first.c_str(), s, 0) == WCS_EQ)
            return MRFROMSHORT(i);
    return MRFROMSHORT(LIT_NONE);
}

} // namespace

MRESULT list_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // WM_CREATE is handled before any ListData exists, because list_create makes it.
    if (msg == WM_CREATE) return list_create(hwnd);
    ListData *ld = list_data(hwnd);
    Window *w = win(hwnd);
    if (!ld || !w) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_ADJUSTWINDOWPOS:
        return list_adjust_pos(*ld, static_cast<PSWP>(mp1));
    case WM_HITTEST:
        return MRFROMLONG(static_cast<ULONG>(HT_NORMAL));
    case WM_PAINT:
        paint_list(hwnd);
        return 0;
    case WM_SETFOCUS:
        // Losing the focus (low word of mp2 FALSE) closes a drop-down. The repaint redraws the
        // focus outline in either case.
        if (!SHORT1FROMMP(mp2)) set_open(hwnd, false);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_BUTTON1DOWN:
        // A disabled list ignores clicks.
        if (w->style & WS_DISABLED) return 0;
        return list_button1down(hwnd, mp1);
    case WM_BUTTON1DBLCLK:
        // The first click of a double click has already selected the item through WM_BUTTON1DOWN.
        if (!ld->combo) notify(hwnd, LN_ENTER);
        return MRFROMLONG(TRUE);
    case WM_CHAR:
        return list_char(hwnd, *ld, mp1, mp2);
    case LM_QUERYITEMCOUNT:
        return MRFROMSHORT(ld->items.size());
    case LM_INSERTITEM:
        return list_insert(hwnd, *ld, mp1, mp2);
    case LM_DELETEITEM:
        return list_delete(hwnd, *ld, mp1);
    case LM_DELETEALL:
        return list_delete_all(hwnd, *w, *ld);
    case LM_SELECTITEM:
        return list_select(hwnd, *ld, mp1, mp2);
    case LM_QUERYSELECTION:
        return list_query_selection(*ld, mp1);
    case LM_SETITEMHANDLE:
        return list_set_handle(*ld, mp1, mp2);
    case LM_QUERYITEMHANDLE:
        return list_query_handle(*ld, mp1);
    case LM_SETITEMTEXT:
        return list_set_text(hwnd, *ld, mp1, mp2);
    case LM_QUERYITEMTEXTLENGTH:
        return list_query_text_length(*ld, mp1);
    case LM_QUERYITEMTEXT:
        return list_query_text(*ld, mp1, mp2);
    case LM_SEARCHSTRING:
        return list_search(*ld, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

bool list_item_point(HWND list, LONG index, POINTL *pt)
{
    Window *w = win(list);
    ListData *ld = list_data(list);
    // Returns false, leaving pt untouched, for an unknown window or a bad index.
    if (!w || !ld || index < 0 || index >= static_cast<LONG>(ld->items.size())) return false;
    LONG vis = visible_items(list, *ld);
    // Scrolls the item into view as select_item does, but leaves the selection as it is.
    if (index < ld->top) ld->top = index;
    if (index >= ld->top + vis) ld->top = index - vis + 1;
    WinInvalidateRect(list, nullptr, FALSE);
    LONG eh = entry_height(*ld);
    LONG fullCy = ld->full.yTop - ld->full.yBottom;
    // Measured from the full height, so the point is where the row shows once the list is open.
    LONG listTop = fullCy - eh - 1;
    pt->x = w->cx / 2;
    // The middle of the item's row: with a full height of 120, eh 22 and the item two rows below
    // top, y = 97 - 32 - 8 = 57. x is the middle of the window's width.
    pt->y = listTop - (index - ld->top) * kItemHeight - kItemHeight / 2;
    return true;
}

} // namespace zev::pm::detail
