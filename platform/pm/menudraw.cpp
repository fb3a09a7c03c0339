// menudraw.cpp -- drawing menus: action bars, title buttons and popups, and
// where their items lie.

#include "draw.h"
#include "menu.h"
#include "pm_internal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zev::pm::detail {

LONG popup_item_height(const MenuItemData &it)
{
    return (it.style & MIS_SEPARATOR) ? kPopupSep : kPopupItem;
}

constexpr LONG kKeyGap = 24; // between an item's text and its key text

LONG PopupColumns::width() const
{
    // The right margin holds the arrow or cascade button of a submenu item.
    return kPopupMargin + label + (keys ? kKeyGap + keys : 0) + kPopupMargin + 8;
}

LONG PopupColumns::key_x() const
{
    return kPopupMargin + label + kKeyGap;
}

PopupColumns popup_columns(const std::vector<MenuItemData> &items)
{
    PopupColumns c;
    HPS hps = WinGetPS(HWND_DESKTOP);
    for (const MenuItemData &it : items) {
        if (it.style & MIS_SEPARATOR) continue;
        std::string_view t = it.text;
        size_t tab = t.find('\t');
        std::string label(t.substr(0, tab));
        label.erase(std::remove(label.begin(), label.end(), '~'), label.end());
        c.label = std::max(c.label, draw::text_width(hps, label));
        if (tab != std::string_view::npos)
            c.keys = std::max(c.keys, draw::text_width(hps, t.substr(tab + 1)));
    }
    WinReleasePS(hps);
    return c;
}

// Item rectangles of a visible menu (action bar or title buttons; an open
// popup stacks its items from the top down).
std::vector<RECTL> item_rects(HWND menu)
{
    std::vector<RECTL> out;
    Window *w = win(menu);
    MenuData *md = menu_data(menu);
    if (!w || !md) return out;
    if (md->popup) {
        LONG y = w->cy - 2;
        for (const MenuItemData &it : md->items) {
            LONG h = popup_item_height(it);
            out.push_back({2, y - h, w->cx - 2, y});
            y -= h;
        }
        return out;
    }
    LONG x = 0;
    for (const MenuItemData &it : md->items) {
        LONG width =
            (w->style & MS_TITLEBUTTON) ? w->cy : static_cast<LONG>(it.text.size()) * 7 + 16;
        out.push_back({x, 0, x + width, w->cy});
        x += width;
    }
    return out;
}

namespace {

// A popup: a raised box, each item's text left and its key text (after a
// tab) right, a check mark for checked items, grey for disabled ones, an
// arrow for items with a submenu, the selected item highlighted.
// The old system's cascade button: a small raised square with the arrow in
// it, at the right of an item whose submenu is a conditional cascade (the
// item itself runs the submenu's default; the button opens the submenu).
void cascade_button(HPS hps, const RECTL &ir, draw::Color fg)
{
    LONG cy = (ir.yBottom + ir.yTop) / 2;
    RECTL b{ir.xRight - 17, cy - 7, ir.xRight - 3, cy + 7};
    draw::box3d(hps, b, false);
    LONG x = b.xLeft + 5;
    for (LONG k = 0; k < 4; ++k) draw::line(hps, x + k, cy - 3 + k, x + k, cy + 3 - k, fg);
}

void paint_popup(HPS hps, const Window &w, const MenuData &md)
{
    const PopupColumns cols = popup_columns(md.items);
    RECTL all{0, 0, w.cx, w.cy};
    draw::fill(hps, all, draw::Color::Menu);
    draw::box3d(hps, all, false, false);
    std::vector<RECTL> rects = item_rects(w.hwnd);
    for (size_t i = 0; i < md.items.size() && i < rects.size(); ++i) {
        const MenuItemData &it = md.items[i];
        const RECTL &ir = rects[i];
        if (it.style & MIS_SEPARATOR) {
            LONG y = (ir.yBottom + ir.yTop) / 2;
            draw::line(hps, ir.xLeft + 2, y, ir.xRight - 3, y, draw::Color::ButtonDark);
            continue;
        }
        bool sel = static_cast<int>(i) == md.selected;
        if (sel) draw::fill(hps, ir, draw::Color::Highlight);
        draw::Color fg = (it.attr & MIA_DISABLED) ? draw::Color::Disabled
                         : sel                    ? draw::Color::HighlightText
                                                  : draw::Color::MenuText;
        if (it.attr & MIA_CHECKED) {
            LONG cy = (ir.yBottom + ir.yTop) / 2;
            draw::line(hps, ir.xLeft + 5, cy, ir.xLeft + 8, cy - 3, fg);
            draw::line(hps, ir.xLeft + 8, cy - 3, ir.xLeft + 14, cy + 4, fg);
        }
        std::string_view t = it.text;
        size_t tab = t.find('\t');
        RECTL tr{ir.xLeft + kPopupMargin, ir.yBottom, ir.xRight - kPopupMargin, ir.yTop};
        draw::text(hps, tr, t.substr(0, tab), fg, draw::Left | draw::VCenter | draw::Mnemonic);
        if (tab != std::string_view::npos)
            draw::text(hps, RECTL{ir.xLeft + cols.key_x() - 2, ir.yBottom, ir.xRight, ir.yTop},
                       t.substr(tab + 1), fg, draw::Left | draw::VCenter);
        Window *sub = it.sub ? win(it.sub) : nullptr;
        if (sub && (sub->style & MS_CONDITIONALCASCADE)) {
            cascade_button(hps, ir, fg);
        } else if (it.sub) {
            LONG cy = (ir.yBottom + ir.yTop) / 2, x = ir.xRight - 12;
            for (LONG k = 0; k < 4; ++k) draw::line(hps, x + k, cy - 3 + k, x + k, cy + 3 - k, fg);
        }
    }
}

} // namespace

void paint_menu(HWND hwnd)
{
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
    Window *w = win(hwnd);
    MenuData *md = menu_data(hwnd);
    if (w && md && md->popup) {
        paint_popup(hps, *w, *md);
    } else if (w && md) {
        draw::fill(hps, RECTL{0, 0, w->cx, w->cy}, draw::Color::Menu);
        std::vector<RECTL> rects = item_rects(hwnd);
        for (size_t i = 0; i < md->items.size(); ++i) {
            const MenuItemData &it = md->items[i];
            const RECTL &ir = rects[i];
            if (w->style & MS_TITLEBUTTON) {
                draw::box3d(hps, ir, false);
                LONG cx = (ir.xLeft + ir.xRight) / 2, cy = (ir.yBottom + ir.yTop) / 2;
                if (it.id == SC_SYSMENU) {
                    draw::fill(hps, RECTL{ir.xLeft + 4, cy - 1, ir.xRight - 4, cy + 2},
                               draw::Color::Black);
                } else if (it.id == SC_MINIMIZE) {
                    draw::fill(hps, RECTL{cx - 2, cy - 2, cx + 2, cy + 2}, draw::Color::Black);
                } else {
                    draw::outline(hps,
                                  RECTL{ir.xLeft + 4, ir.yBottom + 4, ir.xRight - 4, ir.yTop - 4},
                                  draw::Color::Black);
                }
                if (static_cast<int>(i) == md->selected)
                    draw::outline(hps,
                                  RECTL{ir.xLeft + 1, ir.yBottom + 1, ir.xRight - 1, ir.yTop - 1},
                                  draw::Color::Highlight);
            } else if (!(it.style & MIS_SEPARATOR)) {
                bool sel = static_cast<int>(i) == md->selected;
                if (sel) draw::fill(hps, ir, draw::Color::Highlight);
                draw::text(hps, ir, it.text,
                           (it.attr & MIA_DISABLED) ? draw::Color::Disabled
                           : sel                    ? draw::Color::HighlightText
                                                    : draw::Color::MenuText,
                           draw::Center | draw::VCenter | draw::Mnemonic);
            }
        }
    }
    WinEndPaint(hps);
}

} // namespace zev::pm::detail
