// dialog.cpp -- dialogs from templates (modal and modeless), the default
// dialog procedure, and the controls dialogs are made of: static texts and
// group boxes, buttons (push, default, help, check box, user button),
// drop-down lists and list boxes, spin buttons and entry fields.

#include "draw.h"
#include "eventlog.h"
#include "pm_internal.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace zev::pm::detail {

namespace {

struct DialogState
{
    bool dismissed = false;
    ULONG result = DID_ERROR;
    std::string font = "10.Helv";
};
std::map<HWND, DialogState> g_dialogs;

DialogState *dlg_state(HWND hwnd)
{
    auto it = g_dialogs.find(hwnd);
    if (it == g_dialogs.end()) return nullptr;
    if (!win(hwnd)) {
        g_dialogs.erase(it);
        return nullptr;
    }
    return &it->second;
}

void notify(HWND hwnd, USHORT code, MPARAM mp2 = nullptr)
{
    Window *w = win(hwnd);
    if (!w) return;
    HWND owner = w->owner ? w->owner : w->parent;
    WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(w->id, code), mp2 ? mp2 : MPFROMHWND(hwnd));
}

LONG fg_colour(HWND hwnd, draw::Color def)
{
    LONG v;
    if (WinQueryPresParam(hwnd, PP_FOREGROUNDCOLOR, 0, nullptr, sizeof v, &v, 0) == sizeof v)
        return v;
    return draw::value(def);
}

void font_of(HWND hwnd, HPS hps)
{
    char buf[64] = {0};
    if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof buf - 1, buf, 0))
        draw::set_font(hps, buf);
}

void font_size(const char *font, LONG *cw, LONG *ch)
{
    // "10.Helv": character cell of the stand-in face at that size.
    int pt = font ? std::atoi(font) : 10;
    if (pt <= 8) {
        *cw = 6;
        *ch = 14;
    } else {
        *cw = 7;
        *ch = 16;
    }
}

} // namespace

LONG du_to_px_x(LONG du, const char *font)
{
    LONG cw, ch;
    font_size(font, &cw, &ch);
    return (du * cw + 2) / 4;
}

LONG du_to_px_y(LONG du, const char *font)
{
    LONG cw, ch;
    font_size(font, &cw, &ch);
    return (du * ch + 4) / 8;
}

bool dialog_is_dismissed(HWND hwnd)
{
    DialogState *d = dlg_state(hwnd);
    return !d || d->dismissed;
}

// ============================================================================
// static texts and group boxes

MRESULT static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_HITTEST:
        return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        Window *w = win(hwnd);
        if (w) {
            font_of(hwnd, hps);
            RECTL all{0, 0, w->cx, w->cy};
            ULONG kind = w->style & 0x7F & ~SS_AUTOSIZE;
            bool disabled = (w->style & WS_DISABLED) != 0;
            LONG fg = disabled ? draw::value(draw::Color::Disabled)
                               : fg_colour(hwnd, draw::Color::WindowText);
            if (kind == SS_GROUPBOX) {
                LONG lh = draw::line_height(hps);
                LONG top = w->cy - lh / 2;
                draw::outline(hps, RECTL{0, 0, w->cx, top + 1}, draw::Color::ButtonDark);
                draw::outline(hps, RECTL{1, 1, w->cx - 1, top}, draw::Color::ButtonLight);
                if (!w->text.empty()) {
                    LONG tw = draw::text_width(hps, w->text) + 6;
                    RECTL tr{6, w->cy - lh, 6 + tw, w->cy};
                    draw::fill(hps, tr, draw::Color::Dialog);
                    draw::text(hps, tr, w->text, fg, draw::Center | draw::VCenter | draw::Mnemonic);
                }
            } else if (kind == SS_ICON) {
                draw::fill(hps, all, draw::Color::Dialog);
                draw::box3d(hps, all, false);
                draw::text(hps, all, w->text, draw::value(draw::Color::Black),
                           draw::Center | draw::VCenter);
            } else if (kind == SS_FGNDRECT || kind == SS_FGNDFRAME) {
                if (kind == SS_FGNDRECT)
                    draw::fill_value(hps, all, fg);
                else
                    draw::outline(hps, all, draw::Color::WindowText);
            } else if (kind == SS_BKGNDRECT || kind == SS_HALFTONERECT) {
                draw::fill(hps, all, draw::Color::Dialog);
            } else {
                draw::fill(hps, r, draw::Color::Dialog);
                ULONG flags =
                    (w->style & (SS_DT_CENTER | SS_DT_RIGHT | SS_DT_VCENTER)) | draw::Mnemonic;
                if (!(flags & draw::VCenter)) flags |= draw::Top;
                draw::text(hps, all, w->text, fg, flags);
            }
        }
        WinEndPaint(hps);
        return 0;
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ============================================================================
// buttons

namespace {

struct ButtonData : ControlData
{
    USHORT check = 0;
    bool hilite = false;
    bool tracking = false;
    bool isDefault = false;
    ULONG lastState = 0;
};

ButtonData *button_data(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? dynamic_cast<ButtonData *>(w->data.get()) : nullptr;
}

void button_click(HWND hwnd)
{
    Window *w = win(hwnd);
    ButtonData *bd = button_data(hwnd);
    if (!w || !bd || (w->style & WS_DISABLED)) return;
    ULONG kind = w->style & BS_PRIMARYSTYLES;
    HWND owner = w->owner ? w->owner : w->parent;
    USHORT id = w->id;
    switch (kind) {
    case BS_AUTOCHECKBOX:
        bd->check = bd->check ? 0 : 1;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        [[fallthrough]];
    case BS_CHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        if (kind == BS_AUTORADIOBUTTON) {
            bd->check = 1;
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        notify(hwnd, BN_CLICKED);
        return;
    default: {
        // Push and user buttons: a command (or help, or a system command) to the owner.
        ULONG m = (w->style & BS_HELP)         ? WM_HELP
                  : (w->style & BS_SYSCOMMAND) ? WM_SYSCOMMAND
                                               : WM_COMMAND;
        WinPostMsg(owner, m, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        return;
    }
    }
}

void paint_button(HWND hwnd)
{
    Window *w = win(hwnd);
    ButtonData *bd = button_data(hwnd);
    if (!w || !bd) return;
    ULONG kind = w->style & BS_PRIMARYSTYLES;
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    font_of(hwnd, hps);
    RECTL all{0, 0, w->cx, w->cy};
    bool disabled = (w->style & WS_DISABLED) != 0;
    bool focused = WinQueryFocus(HWND_DESKTOP) == hwnd;
    draw::Color fg = disabled ? draw::Color::Disabled : draw::Color::WindowText;
    if (kind == BS_USERBUTTON) {
        ULONG st = (bd->hilite ? BDS_HILITED : 0) | (disabled ? BDS_DISABLED : 0) |
                   ((bd->isDefault || (w->style & BS_DEFAULT)) ? BDS_DEFAULT : 0);
        USERBUTTON ub{hwnd, hps, st, bd->lastState};
        bd->lastState = st;
        HWND owner = w->owner ? w->owner : w->parent;
        WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_PAINT), &ub);
    } else if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
               kind == BS_AUTO3STATE || kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON) {
        draw::fill(hps, all, draw::Color::Dialog);
        LONG s = std::min<LONG>(w->cy - 2, 12);
        LONG y0 = (w->cy - s) / 2;
        RECTL box{1, y0, 1 + s, y0 + s};
        draw::fill(hps, box, draw::Color::Window);
        draw::box3d(hps, box, true, false);
        if (bd->check) {
            draw::line(hps, box.xLeft + 3, box.yBottom + s / 2, box.xLeft + s / 2 - 1,
                       box.yBottom + 3, fg);
            draw::line(hps, box.xLeft + s / 2 - 1, box.yBottom + 3, box.xRight - 3, box.yTop - 3,
                       fg);
            draw::line(hps, box.xLeft + 3, box.yBottom + s / 2 + 1, box.xLeft + s / 2 - 1,
                       box.yBottom + 4, fg);
            draw::line(hps, box.xLeft + s / 2 - 1, box.yBottom + 4, box.xRight - 3, box.yTop - 2,
                       fg);
        }
        RECTL tr{s + 6, 0, w->cx, w->cy};
        draw::text(hps, tr, w->text, fg, draw::VCenter | draw::Mnemonic);
        if (focused) {
            LONG tw = draw::text_width(hps, w->text);
            draw::outline(hps, RECTL{s + 4, 0, std::min<LONG>(w->cx, s + 8 + tw), w->cy},
                          draw::Color::Border);
        }
    } else {
        bool def = bd->isDefault || (w->style & BS_DEFAULT);
        RECTL face = all;
        if (def) {
            draw::outline(hps, all, draw::Color::Black);
            face = RECTL{1, 1, w->cx - 1, w->cy - 1};
        }
        draw::box3d(hps, face, bd->hilite);
        RECTL tr = face;
        if (bd->hilite) {
            tr.xLeft += 1;
            tr.xRight += 1;
            tr.yBottom -= 1;
            tr.yTop -= 1;
        }
        draw::text(hps, tr, w->text, fg, draw::Center | draw::VCenter | draw::Mnemonic);
        if (focused)
            draw::outline(hps,
                          RECTL{face.xLeft + 3, face.yBottom + 3, face.xRight - 3, face.yTop - 3},
                          draw::Color::Border);
    }
    WinEndPaint(hps);
}

} // namespace

MRESULT button_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        win(hwnd)->data = std::make_unique<ButtonData>();
        return 0;
    }
    ButtonData *bd = button_data(hwnd);
    Window *w = win(hwnd);
    if (!bd || !w) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        paint_button(hwnd);
        return 0;
    case WM_BUTTON1DOWN:
        if (w->style & WS_DISABLED) return 0;
        if (!(w->style & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, hwnd);
        WinSetCapture(HWND_DESKTOP, hwnd);
        bd->tracking = true;
        bd->hilite = true;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP: {
        if (!bd->tracking) return 0;
        bd->tracking = false;
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        bool wasHilite = bd->hilite;
        bd->hilite = false;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        if (wasHilite && contains(RECTL{0, 0, w->cx, w->cy}, x, y)) button_click(hwnd);
        return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY) && vk == VK_SPACE) {
            button_click(hwnd);
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case WM_SETFOCUS:
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case BM_CLICK:
        button_click(hwnd);
        return 0;
    case BM_QUERYCHECK:
        return MRFROMSHORT(bd->check);
    case BM_SETCHECK: {
        USHORT old = bd->check;
        bd->check = SHORT1FROMMP(mp1);
        if (old != bd->check) WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMSHORT(old);
    }
    case BM_QUERYHILITE:
        return MRFROMLONG(bd->hilite ? TRUE : FALSE);
    case BM_SETHILITE: {
        bool old = bd->hilite;
        bd->hilite = SHORT1FROMMP(mp1) != 0;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(old ? TRUE : FALSE);
    }
    case BM_SETDEFAULT:
        bd->isDefault = SHORT1FROMMP(mp1) != 0;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ============================================================================
// drop-down lists and list boxes

namespace {

constexpr LONG kEntryHeight = 22;
constexpr LONG kItemHeight = 16;

struct ListData : ControlData
{
    std::vector<std::pair<std::string, ULONG>> items;
    LONG sel = -1;
    LONG top = 0;
    bool combo = false;
    bool open = false;
    RECTL full{}; // parent coordinates, the whole area with the list
};

ListData *list_data(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? dynamic_cast<ListData *>(w->data.get()) : nullptr;
}

LONG entry_height(const ListData &ld)
{
    return ld.combo ? std::min<LONG>(kEntryHeight, ld.full.yTop - ld.full.yBottom) : 0;
}

LONG visible_items(HWND hwnd, const ListData &ld)
{
    Window *w = win(hwnd);
    LONG h = (ld.full.yTop - ld.full.yBottom) - entry_height(ld);
    (void)w;
    return std::max<LONG>(h / kItemHeight, 1);
}

void set_open(HWND hwnd, bool open)
{
    ListData *ld = list_data(hwnd);
    if (!ld || !ld->combo || ld->open == open) return;
    ld->open = open;
    RECTL f = ld->full;
    WinSetWindowPos(hwnd, HWND_TOP, f.xLeft, f.yBottom, f.xRight - f.xLeft, f.yTop - f.yBottom,
                    SWP_MOVE | SWP_SIZE | SWP_ZORDER);
    if (open) notify(hwnd, CBN_SHOWLIST);
}

void select_item(HWND hwnd, LONG index, bool notifyOwner)
{
    ListData *ld = list_data(hwnd);
    Window *w = win(hwnd);
    if (!ld || !w) return;
    if (index < -1 || index >= static_cast<LONG>(ld->items.size())) return;
    bool changed = ld->sel != index;
    ld->sel = index;
    if (index >= 0) {
        LONG vis = visible_items(hwnd, *ld);
        if (index < ld->top) ld->top = index;
        if (index >= ld->top + vis) ld->top = index - vis + 1;
    }
    std::string newText = index >= 0 ? ld->items[static_cast<size_t>(index)].first : std::string();
    bool textChanged = ld->combo && w->text != newText;
    if (ld->combo) w->text = newText;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    if (!notifyOwner) return;
    if (ld->combo) {
        if (changed) notify(hwnd, CBN_LBSELECT);
        if (textChanged) notify(hwnd, CBN_EFCHANGE);
    } else if (changed) {
        notify(hwnd, LN_SELECT);
    }
}

void paint_list(HWND hwnd)
{
    Window *w = win(hwnd);
    ListData *ld = list_data(hwnd);
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (w && ld) {
        font_of(hwnd, hps);
        LONG eh = entry_height(*ld);
        draw::Color fg = (w->style & WS_DISABLED) ? draw::Color::Disabled : draw::Color::WindowText;
        if (ld->combo) {
            RECTL entry{0, w->cy - eh, w->cx, w->cy};
            RECTL field{0, entry.yBottom, w->cx - eh, w->cy};
            draw::fill(hps, field, draw::Color::Window);
            draw::box3d(hps, field, true, false);
            draw::text(hps, RECTL{field.xLeft + 4, field.yBottom, field.xRight - 2, field.yTop},
                       w->text, fg, draw::VCenter);
            RECTL btn{w->cx - eh, entry.yBottom, w->cx, w->cy};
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
        if (!ld->combo || ld->open) {
            RECTL area{0, 0, w->cx, w->cy - eh};
            draw::fill(hps, area, draw::Color::Window);
            draw::outline(hps, area, draw::Color::Border);
            LONG vis = visible_items(hwnd, *ld);
            for (LONG i = 0; i < vis; ++i) {
                LONG idx = ld->top + i;
                if (idx >= static_cast<LONG>(ld->items.size())) break;
                LONG yt = area.yTop - 1 - i * kItemHeight;
                RECTL ir{1, yt - kItemHeight, w->cx - 1, yt};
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
    if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
        for (LONG i = 0; i < n; ++i) {
            int c = std::strcmp(text.c_str(), ld.items[static_cast<size_t>(i)].first.c_str());
            if ((where == LIT_SORTASCENDING && c < 0) || (where == LIT_SORTDESCENDING && c > 0))
                return i;
        }
        return n;
    }
    if (where < 0 || where > n) return n;
    return where;
}

} // namespace

MRESULT list_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        Window *w = win(hwnd);
        auto ld = std::make_unique<ListData>();
        ld->combo = w->cls->name == WC_COMBOBOX;
        ld->full = RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy};
        if (ld->combo) {
            // Closed, the window is only the entry field at the top of its area.
            LONG eh = entry_height(*ld);
            w->y = w->y + w->cy - eh;
            w->cy = eh;
        }
        w->data = std::move(ld);
        return 0;
    }
    ListData *ld = list_data(hwnd);
    Window *w = win(hwnd);
    if (!ld || !w) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_ADJUSTWINDOWPOS: {
        auto *swp = static_cast<PSWP>(mp1);
        if (!swp || !ld->combo || !(swp->fl & (SWP_SIZE | SWP_MOVE))) return 0;
        RECTL f = ld->full;
        LONG fx = (swp->fl & SWP_MOVE) ? swp->x : f.xLeft;
        LONG fcx = (swp->fl & SWP_SIZE) ? swp->cx : f.xRight - f.xLeft;
        LONG fcy = (swp->fl & SWP_SIZE) ? swp->cy : f.yTop - f.yBottom;
        LONG fy = (swp->fl & SWP_MOVE) ? swp->y : f.yTop - fcy;
        if (!(swp->fl & SWP_MOVE) && (swp->fl & SWP_SIZE)) fy = f.yBottom;
        ld->full = RECTL{fx, fy, fx + fcx, fy + fcy};
        LONG eh = entry_height(*ld);
        swp->fl |= SWP_SIZE | SWP_MOVE;
        swp->x = fx;
        swp->cx = fcx;
        swp->y = ld->open ? fy : fy + fcy - eh;
        swp->cy = ld->open ? fcy : eh;
        return 0;
    }
    case WM_HITTEST:
        return MRFROMLONG(static_cast<ULONG>(HT_NORMAL));
    case WM_PAINT:
        paint_list(hwnd);
        return 0;
    case WM_SETFOCUS:
        if (!SHORT1FROMMP(mp2)) set_open(hwnd, false);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_BUTTON1DOWN: {
        if (w->style & WS_DISABLED) return 0;
        LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        (void)x;
        WinSetFocus(HWND_DESKTOP, hwnd);
        w = win(hwnd);
        ld = list_data(hwnd);
        if (!w || !ld) return 0;
        LONG eh = entry_height(*ld);
        if (ld->combo && y >= w->cy - eh) {
            set_open(hwnd, !ld->open);
            return MRFROMLONG(TRUE);
        }
        LONG listTop = w->cy - eh - 1;
        LONG i = (listTop - y) / kItemHeight;
        LONG idx = ld->top + i;
        if (y < listTop && idx >= 0 && idx < static_cast<LONG>(ld->items.size())) {
            select_item(hwnd, idx, true);
            if (ld->combo) set_open(hwnd, false);
        }
        return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DBLCLK:
        if (!ld->combo) notify(hwnd, LN_ENTER);
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if (!(fs & KC_KEYUP) && (fs & KC_VIRTUALKEY)) {
            LONG n = static_cast<LONG>(ld->items.size());
            if (vk == VK_DOWN && n) {
                select_item(hwnd, std::min(ld->sel + 1, n - 1), true);
                return MRFROMLONG(TRUE);
            }
            if (vk == VK_UP && n) {
                select_item(hwnd, std::max<LONG>(ld->sel - 1, 0), true);
                return MRFROMLONG(TRUE);
            }
            if (vk == VK_ENTER || vk == VK_NEWLINE) {
                if (ld->combo && ld->open) {
                    set_open(hwnd, false);
                    return MRFROMLONG(TRUE);
                }
                if (!ld->combo) notify(hwnd, LN_ENTER);
            }
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    case LM_QUERYITEMCOUNT:
        return MRFROMSHORT(ld->items.size());
    case LM_INSERTITEM: {
        std::string t = mp2 ? static_cast<const char *>(mp2) : "";
        LONG pos = insert_pos(*ld, static_cast<SHORT>(SHORT1FROMMP(mp1)), t);
        ld->items.insert(ld->items.begin() + pos, {t, 0});
        if (ld->sel >= pos) ++ld->sel;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMSHORT(pos);
    }
    case LM_DELETEITEM: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) return MRFROMSHORT(ld->items.size());
        ld->items.erase(ld->items.begin() + i);
        if (ld->sel == i)
            ld->sel = -1;
        else if (ld->sel > i)
            --ld->sel;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMSHORT(ld->items.size());
    }
    case LM_DELETEALL:
        ld->items.clear();
        ld->sel = -1;
        ld->top = 0;
        if (ld->combo) w->text.clear();
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    case LM_SELECTITEM: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        bool on = SHORT1FROMMP(mp2) != 0;
        if (i == LIT_NONE) {
            select_item(hwnd, -1, true);
            return MRFROMLONG(TRUE);
        }
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) return 0;
        select_item(hwnd, on ? i : (ld->sel == i ? -1 : ld->sel), true);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
        auto after = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (ld->sel < 0 || (after != LIT_FIRST && ld->sel <= after)) return MRFROMSHORT(LIT_NONE);
        return MRFROMSHORT(ld->sel);
    }
    case LM_SETITEMHANDLE: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) return 0;
        ld->items[static_cast<size_t>(i)].second = LONGFROMMP(mp2);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMHANDLE: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) return 0;
        return MRFROMLONG(ld->items[static_cast<size_t>(i)].second);
    }
    case LM_SETITEMTEXT: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) return 0;
        ld->items[static_cast<size_t>(i)].first = mp2 ? static_cast<const char *>(mp2) : "";
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMTEXTLENGTH: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) return MRFROMSHORT(LIT_ERROR);
        return MRFROMSHORT(ld->items[static_cast<size_t>(i)].first.size());
    }
    case LM_QUERYITEMTEXT: {
        auto i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        LONG cch = SHORT2FROMMP(mp1);
        auto *buf = static_cast<char *>(mp2);
        if (!buf || cch <= 0) return 0;
        if (i < 0 || i >= static_cast<LONG>(ld->items.size())) {
            buf[0] = 0;
            return 0;
        }
        const std::string &t = ld->items[static_cast<size_t>(i)].first;
        LONG n = std::min<LONG>(static_cast<LONG>(t.size()), cch - 1);
        std::memcpy(buf, t.data(), static_cast<size_t>(n));
        buf[n] = 0;
        return MRFROMSHORT(n);
    }
    case LM_SEARCHSTRING: {
        const char *s = static_cast<const char *>(mp2);
        if (!s) return MRFROMSHORT(LIT_ERROR);
        for (size_t i = 0; i < ld->items.size(); ++i)
            if (WinCompareStrings(1, 0, 0, ld->items[i].first.c_str(), s, 0) == WCS_EQ)
                return MRFROMSHORT(i);
        return MRFROMSHORT(LIT_NONE);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ============================================================================
// spin buttons

namespace {

struct SpinData : ControlData
{
    LONG lo = 0;
    LONG hi = 100;
    LONG value = 0;
    USHORT limit = 0; // 0: no limit
    bool replaceOnType = true;
};

SpinData *spin_data(HWND hwnd)
{
    Window *w = win(hwnd);
    return w ? dynamic_cast<SpinData *>(w->data.get()) : nullptr;
}

LONG arrow_width(const Window &w)
{
    return std::min<LONG>(std::max<LONG>(w.cy * 2 / 3, 8), 16);
}

void spin_set(HWND hwnd, LONG v, bool notifyOwner)
{
    SpinData *sd = spin_data(hwnd);
    Window *w = win(hwnd);
    if (!sd || !w) return;
    v = std::clamp(v, sd->lo, sd->hi);
    sd->value = v;
    std::string t = std::to_string(v);
    bool changed = w->text != t;
    w->text = t;
    WinInvalidateRect(hwnd, nullptr, FALSE);
    if (notifyOwner && changed) notify(hwnd, SPBN_CHANGE);
}

// The field's text as a number; false when it is none.
bool parse_field(const std::string &t, LONG *out)
{
    if (t.empty()) return false;
    char *end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (!end || *end) return false;
    *out = static_cast<LONG>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
    return true;
}

void paint_spin(HWND hwnd)
{
    Window *w = win(hwnd);
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    if (w) {
        font_of(hwnd, hps);
        LONG aw = arrow_width(*w);
        draw::Color fg = (w->style & WS_DISABLED) ? draw::Color::Disabled : draw::Color::WindowText;
        RECTL field{0, 0, w->cx - aw, w->cy};
        draw::fill(hps, field, draw::Color::Window);
        draw::box3d(hps, field, true, false);
        ULONG just = (w->style & SPBS_JUSTRIGHT)  ? draw::Right
                     : (w->style & SPBS_JUSTLEFT) ? draw::Left
                                                  : draw::Left;
        draw::text(hps, RECTL{field.xLeft + 3, field.yBottom, field.xRight - 3, field.yTop},
                   w->text, fg, just | draw::VCenter);
        RECTL up{w->cx - aw, w->cy / 2, w->cx, w->cy}, down{w->cx - aw, 0, w->cx, w->cy / 2};
        draw::box3d(hps, up, false);
        draw::box3d(hps, down, false);
        LONG cx = w->cx - aw / 2;
        LONG uy = (up.yBottom + up.yTop) / 2, dy = (down.yBottom + down.yTop) / 2;
        for (LONG i = 0; i < 3; ++i) {
            draw::line(hps, cx - 3 + i, uy - 1 + i, cx + 3 - i, uy - 1 + i, fg);
            draw::line(hps, cx - 3 + i, dy + 1 - i, cx + 3 - i, dy + 1 - i, fg);
        }
        if (WinQueryFocus(HWND_DESKTOP) == hwnd)
            draw::outline(
                hps, RECTL{field.xLeft + 2, field.yBottom + 2, field.xRight - 2, field.yTop - 2},
                draw::Color::Border);
    }
    WinEndPaint(hps);
}

void spin_by(HWND hwnd, LONG delta)
{
    SpinData *sd = spin_data(hwnd);
    Window *w = win(hwnd);
    if (!sd || !w) return;
    LONG cur;
    if (!parse_field(w->text, &cur)) cur = sd->value;
    cur = std::clamp(cur, sd->lo, sd->hi);
    // Arrows stop at the limits.
    LONG v =
        static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(cur) + delta, sd->lo, sd->hi));
    spin_set(hwnd, v, false);
    notify(hwnd, delta > 0 ? SPBN_UPARROW : SPBN_DOWNARROW);
    notify(hwnd, SPBN_CHANGE);
    notify(hwnd, SPBN_ENDSPIN);
}

} // namespace

MRESULT spin_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        auto sd = std::make_unique<SpinData>();
        Window *w = win(hwnd);
        w->data = std::move(sd);
        w->text.assign(1, '0'); // not = "0": GCC 12 warns falsely (-Wrestrict) at -O3
        return 0;
    }
    SpinData *sd = spin_data(hwnd);
    Window *w = win(hwnd);
    if (!sd || !w) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT:
        paint_spin(hwnd);
        return 0;
    case SPBM_SETLIMITS: {
        auto hi = static_cast<LONG>(LONGFROMMP(mp1));
        auto lo = static_cast<LONG>(LONGFROMMP(mp2));
        if (lo > hi) std::swap(lo, hi);
        sd->lo = lo;
        sd->hi = hi;
        spin_set(hwnd, sd->value, false);
        return MRFROMLONG(TRUE);
    }
    case SPBM_QUERYLIMITS:
        if (mp1) *static_cast<LONG *>(mp1) = sd->hi;
        if (mp2) *static_cast<LONG *>(mp2) = sd->lo;
        return MRFROMLONG(TRUE);
    case SPBM_SETTEXTLIMIT:
        sd->limit = SHORT1FROMMP(mp1);
        if (sd->limit && w->text.size() > sd->limit) w->text.resize(sd->limit);
        return MRFROMLONG(TRUE);
    case SPBM_SETCURRENTVALUE:
        spin_set(hwnd, static_cast<LONG>(LONGFROMMP(mp1)), true);
        return MRFROMLONG(TRUE);
    case SPBM_SPINUP:
        spin_by(hwnd, std::max<LONG>(static_cast<LONG>(LONGFROMMP(mp1)), 1));
        return MRFROMLONG(TRUE);
    case SPBM_SPINDOWN:
        spin_by(hwnd, -std::max<LONG>(static_cast<LONG>(LONGFROMMP(mp1)), 1));
        return MRFROMLONG(TRUE);
    case SPBM_QUERYVALUE: {
        // The value of the field within the limits. "Do not update" leaves
        // the field as typed; the other forms write the value back.
        USHORT how = SHORT2FROMMP(mp2);
        LONG v;
        bool valid = parse_field(w->text, &v);
        if (!valid) v = sd->value;
        bool inRange = valid && v >= sd->lo && v <= sd->hi;
        v = std::clamp(v, sd->lo, sd->hi);
        if (mp1) *static_cast<LONG *>(mp1) = v;
        if (how == SPBQ_ALWAYSUPDATE || (how == SPBQ_UPDATEIFVALID && valid))
            spin_set(hwnd, v, false);
        return MRFROMLONG(inRange ? TRUE : FALSE);
    }
    case WM_SETFOCUS:
        if (SHORT1FROMMP(mp2)) {
            sd->replaceOnType = true;
        } else {
            LONG v;
            if (!parse_field(w->text, &v)) v = sd->value;
            spin_set(hwnd, v, true);
        }
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_BUTTON1DOWN: {
        if (w->style & WS_DISABLED) return 0;
        LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1)), y = static_cast<SHORT>(SHORT2FROMMP(mp1));
        WinSetFocus(HWND_DESKTOP, hwnd);
        w = win(hwnd);
        if (!w) return 0;
        if (x >= w->cx - arrow_width(*w)) spin_by(hwnd, y >= w->cy / 2 ? 1 : -1);
        return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
        if (fs & KC_KEYUP) return 0;
        if (fs & KC_VIRTUALKEY) {
            if (vk == VK_UP) {
                spin_by(hwnd, 1);
                return MRFROMLONG(TRUE);
            }
            if (vk == VK_DOWN) {
                spin_by(hwnd, -1);
                return MRFROMLONG(TRUE);
            }
            if (vk == VK_BACKSPACE) {
                if (sd->replaceOnType)
                    w->text.clear();
                else if (!w->text.empty())
                    w->text.pop_back();
                sd->replaceOnType = false;
                WinInvalidateRect(hwnd, nullptr, FALSE);
                notify(hwnd, SPBN_CHANGE);
                return MRFROMLONG(TRUE);
            }
        }
        if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch >= 0x20 && ch < 0x7F) {
            bool numeric = (w->style & SPBS_NUMERICONLY) != 0;
            if (numeric && !std::isdigit(ch) &&
                !(ch == '-' && (sd->replaceOnType || w->text.empty()))) {
                WinAlarm(HWND_DESKTOP, WA_WARNING);
                return MRFROMLONG(TRUE);
            }
            std::string t = sd->replaceOnType ? std::string() : w->text;
            sd->replaceOnType = false;
            if (sd->limit && t.size() >= sd->limit) {
                WinAlarm(HWND_DESKTOP, WA_WARNING);
                return MRFROMLONG(TRUE);
            }
            t.push_back(static_cast<char>(ch));
            // A typed number above the upper limit can only grow: it becomes the limit.
            LONG v;
            if (numeric && parse_field(t, &v) && v > sd->hi) t = std::to_string(sd->hi);
            w->text = t;
            WinInvalidateRect(hwnd, nullptr, FALSE);
            notify(hwnd, SPBN_CHANGE);
            return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ============================================================================
// entry fields

namespace {
struct EntryData : ControlData
{
    USHORT limit = 32;
    bool changed = false;
    bool replaceOnType = true;
};
} // namespace

MRESULT entry_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        win(hwnd)->data = std::make_unique<EntryData>();
        return 0;
    }
    Window *w = win(hwnd);
    auto *ed = w ? dynamic_cast<EntryData *>(w->data.get()) : nullptr;
    if (!ed) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT: {
        RECTL upd;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
        font_of(hwnd, hps);
        RECTL all{0, 0, w->cx, w->cy};
        draw::fill(hps, all, draw::Color::Window);
        draw::box3d(hps, all, true, false);
        draw::text(hps, RECTL{3, 0, w->cx - 3, w->cy}, w->text, draw::Color::WindowText,
                   draw::VCenter);
        WinEndPaint(hps);
        return 0;
    }
    case EM_SETTEXTLIMIT:
        ed->limit = SHORT1FROMMP(mp1);
        return MRFROMLONG(TRUE);
    case EM_QUERYCHANGED: {
        bool c = ed->changed;
        ed->changed = false;
        return MRFROMLONG(c ? TRUE : FALSE);
    }
    case WM_SETFOCUS:
        if (SHORT1FROMMP(mp2)) ed->replaceOnType = true;
        return 0;
    case WM_BUTTON1DOWN:
        WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT ch = SHORT1FROMMP(mp2), vk = SHORT2FROMMP(mp2);
        if (fs & KC_KEYUP) return 0;
        if ((fs & KC_VIRTUALKEY) && vk == VK_BACKSPACE) {
            if (ed->replaceOnType)
                w->text.clear();
            else if (!w->text.empty())
                w->text.pop_back();
            ed->replaceOnType = false;
        } else if ((fs & KC_CHAR) && !(fs & (KC_CTRL | KC_ALT)) && ch >= 0x20) {
            if (ed->replaceOnType) w->text.clear();
            ed->replaceOnType = false;
            if (w->text.size() >= ed->limit) return MRFROMLONG(TRUE);
            w->text.push_back(static_cast<char>(ch));
        } else {
            return WinDefWindowProc(hwnd, msg, mp1, mp2);
        }
        ed->changed = true;
        WinInvalidateRect(hwnd, nullptr, FALSE);
        notify(hwnd, 4 /* EN_CHANGE */);
        return MRFROMLONG(TRUE);
    }
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

} // namespace zev::pm::detail

// ============================================================================
// dialogs

using namespace zev::pm::detail;

namespace {

// Controls in tab order: the z-order of the dialog's children, top first.
std::vector<HWND> dialog_controls(HWND hwndDlg)
{
    std::vector<HWND> out;
    HENUM he = WinBeginEnumWindows(hwndDlg);
    for (HWND h; (h = WinGetNextWindow(he));) {
        USHORT id = WinQueryWindowUShort(h, QWS_ID);
        if (id >= FID_SYSMENU && id <= FID_CLIENT) continue;
        out.push_back(h);
    }
    WinEndEnumWindows(he);
    return out;
}

bool can_focus(HWND h)
{
    Window *w = win(h);
    if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) return false;
    return w->cls->name != WC_STATIC;
}

HWND first_tabstop(HWND hwndDlg)
{
    for (HWND h : dialog_controls(hwndDlg))
        if (can_focus(h) && (WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP)) return h;
    for (HWND h : dialog_controls(hwndDlg))
        if (can_focus(h)) return h;
    return NULLHANDLE;
}

HWND next_tabstop(HWND hwndDlg, HWND from, bool back)
{
    std::vector<HWND> c = dialog_controls(hwndDlg);
    if (c.empty()) return NULLHANDLE;
    if (back) std::reverse(c.begin(), c.end());
    auto it = std::find(c.begin(), c.end(), from);
    size_t start = it == c.end() ? 0 : static_cast<size_t>(it - c.begin()) + 1;
    for (size_t k = 0; k < c.size(); ++k) {
        HWND h = c[(start + k) % c.size()];
        if (can_focus(h) && (WinQueryWindowULong(h, QWL_STYLE) & WS_TABSTOP)) return h;
    }
    return NULLHANDLE;
}

HWND default_button(HWND hwndDlg)
{
    for (HWND h : dialog_controls(hwndDlg)) {
        if (!has_class(h, WC_BUTTON)) continue;
        ULONG st = WinQueryWindowULong(h, QWL_STYLE);
        if ((st & BS_DEFAULT) && (st & BS_PRIMARYSTYLES) == BS_PUSHBUTTON) return h;
    }
    return NULLHANDLE;
}

std::vector<BYTE> pres_params_blob(std::span<const zev::res::PresParam> pp, const char *font)
{
    std::vector<BYTE> blob(4, 0);
    auto put = [&](ULONG v) {
        BYTE b[4];
        std::memcpy(b, &v, 4);
        blob.insert(blob.end(), b, b + 4);
    };
    for (const auto &p : pp) {
        put(p.id);
        if (p.text) {
            auto n = static_cast<ULONG>(std::strlen(p.text) + 1);
            put(n);
            blob.insert(blob.end(), p.text, p.text + n);
        } else {
            put(4);
            put(static_cast<ULONG>(p.value));
        }
    }
    if (font) {
        put(PP_FONTNAMESIZE);
        auto n = static_cast<ULONG>(std::strlen(font) + 1);
        put(n);
        blob.insert(blob.end(), font, font + n);
    }
    auto total = static_cast<ULONG>(blob.size() - 4);
    std::memcpy(blob.data(), &total, 4);
    return blob;
}

bool known_class(const char *cls)
{
    CLASSINFO ci;
    return cls && WinQueryClassInfo(1, cls, &ci);
}

// The letter after '~' in a control's text chooses that control: a button
// is pressed, a label moves the focus to the next control that takes it.
bool dialog_mnemonic(HWND hwndDlg, USHORT ch)
{
    if (ch >= 0x80 || !std::isalnum(ch)) return false;
    std::vector<HWND> c = dialog_controls(hwndDlg);
    for (size_t i = 0; i < c.size(); ++i) {
        Window *w = win(c[i]);
        if (!w || !(w->style & WS_VISIBLE) || (w->style & WS_DISABLED)) continue;
        size_t t = w->text.find('~');
        if (t == std::string::npos || t + 1 >= w->text.size()) continue;
        if (std::toupper(static_cast<unsigned char>(w->text[t + 1])) != std::toupper(ch)) continue;
        if (w->cls->name == WC_BUTTON) {
            if (!(w->style & BS_NOPOINTERFOCUS)) WinSetFocus(HWND_DESKTOP, c[i]);
            WinSendMsg(c[i], BM_CLICK, 0, 0);
            return true;
        }
        for (size_t k = i + 1; k < c.size(); ++k) {
            if (can_focus(c[k])) {
                WinSetFocus(HWND_DESKTOP, c[k]);
                return true;
            }
        }
    }
    return false;
}

} // namespace

HWND WinLoadDlg(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams)
{
    const zev::res::DialogTemplate *t = zev::res::find_dialog(hmod, idDlg);
    if (!t) {
        zev::record_event("WinLoadDlg", "no dialog template " + std::to_string(idDlg));
        return NULLHANDLE;
    }
    if (!is_root(hwndParent) && !win(hwndParent)) return NULLHANDLE;
    if (hwndOwner && !any_win(hwndOwner)) return NULLHANDLE;
    for (const auto &item : t->items) {
        if (!known_class(item.cls)) {
            std::string msg = "dialog " + std::to_string(idDlg) + ": unknown control class \"" +
                              (item.cls ? item.cls : "(null)") + "\" for control " +
                              std::to_string(item.id);
            zev::record_event("WinLoadDlg", msg);
            std::fprintf(stderr, "WinLoadDlg: %s\n", msg.c_str());
            return NULLHANDLE;
        }
    }
    const char *font = t->font ? t->font : "10.Helv";
    FRAMECDATA fcd{10, t->frameFlags, static_cast<USHORT>(hmod), static_cast<USHORT>(idDlg)};
    std::vector<BYTE> fpp = pres_params_blob({}, font);
    HWND dlg =
        WinCreateWindow(hwndParent, WC_FRAME, t->title, t->style & ~WS_VISIBLE,
                        du_to_px_x(t->x, font), du_to_px_y(t->y, font), du_to_px_x(t->cx, font),
                        du_to_px_y(t->cy, font), hwndOwner, HWND_TOP, idDlg, &fcd, fpp.data());
    if (!dlg) return NULLHANDLE;
    // A dialog paints its background under its controls (group boxes are
    // only outlines), so it does not clip its children.
    WinSetWindowBits(dlg, QWL_STYLE, 0, WS_CLIPCHILDREN);
    g_dialogs[dlg] = DialogState{false, DID_ERROR, font};
    WinSubclassWindow(dlg, pfnDlgProc ? pfnDlgProc : WinDefDlgProc);
    for (const auto &item : t->items) {
        std::vector<BYTE> pp = pres_params_blob(item.presParams, nullptr);
        HWND c = WinCreateWindow(dlg, item.cls, item.text, item.style, du_to_px_x(item.x, font),
                                 du_to_px_y(item.y, font), du_to_px_x(item.cx, font),
                                 du_to_px_y(item.cy, font), dlg, HWND_BOTTOM,
                                 static_cast<USHORT>(item.id), nullptr, pp.data());
        if (!c) {
            zev::record_event("WinLoadDlg", "dialog " + std::to_string(idDlg) + ": control " +
                                                std::to_string(item.id) + " could not be made");
            WinDestroyWindow(dlg);
            return NULLHANDLE;
        }
    }
    HWND focus = first_tabstop(dlg);
    MRESULT took = WinSendMsg(dlg, WM_INITDLG, MPFROMHWND(focus), pCreateParams);
    if (!win(dlg)) return NULLHANDLE;
    if (t->style & WS_VISIBLE) {
        WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
        if (!took && focus && win(focus)) WinSetFocus(HWND_DESKTOP, focus);
    } else if (!took && focus) {
        // Remembered for when the dialog is shown.
        if (auto *fd = win(dlg))
            fd->ptrs[-200] = reinterpret_cast<void *>(static_cast<uintptr_t>(focus));
    }
    return dlg;
}

ULONG WinProcessDlg(HWND hwndDlg)
{
    State &s = state();
    DialogState *d = dlg_state(hwndDlg);
    if (!d) return DID_ERROR;
    HWND owner = WinQueryWindow(hwndDlg, QW_OWNER);
    HWND oldFocus = WinQueryFocus(HWND_DESKTOP);
    bool ownerWasEnabled = owner && WinIsWindowEnabled(owner);
    if (!WinIsWindowVisible(hwndDlg) && !d->dismissed) {
        WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
        if (Window *w = win(hwndDlg)) {
            auto it = w->ptrs.find(-200);
            if (it != w->ptrs.end()) {
                auto f = static_cast<HWND>(reinterpret_cast<uintptr_t>(it->second));
                if (win(f)) WinSetFocus(HWND_DESKTOP, f);
            }
        }
    } else {
        WinSetWindowPos(hwndDlg, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER | SWP_ACTIVATE);
    }
    // The owner takes no input while the dialog runs.
    if (ownerWasEnabled) WinEnableWindow(owner, FALSE);
    int idleRounds = 0;
    while (!dialog_is_dismissed(hwndDlg)) {
        if (dispatch_next(true)) {
            idleRounds = 0;
            continue;
        }
        uint64_t before = s.activity;
        ULONG clockBefore = zev::pm::now_ms();
        if (s.modalDriver) {
            zev::pm::ModalDriver drv = s.modalDriver; // may be replaced while it runs
            drv(hwndDlg);
        }
        if (dialog_is_dismissed(hwndDlg)) break;
        bool progressed =
            s.activity != before || zev::pm::now_ms() != clockBefore || dispatch_next(true);
        if (progressed) {
            idleRounds = 0;
            continue;
        }
        if (!s.virtualClock && !s.timers.empty() && ++idleRounds < 1000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // Nobody will answer: the dialog ends as if cancelled.
        zev::record_event("WinDlgBox", "no input for dialog " +
                                           std::to_string(WinQueryWindowUShort(hwndDlg, QWS_ID)) +
                                           ": cancelled");
        WinDismissDlg(hwndDlg, DID_CANCEL);
        break;
    }
    ULONG result = DID_ERROR;
    if (DialogState *dd = dlg_state(hwndDlg)) result = dd->result;
    if (ownerWasEnabled && win(owner)) WinEnableWindow(owner, TRUE);
    // The focus goes back where it was, unless the dialog itself moved it to
    // another window on its way out (a dialog that activates a window).
    HWND nowFocus = WinQueryFocus(HWND_DESKTOP);
    bool focusLeftDialog =
        nowFocus && nowFocus != hwndDlg && !WinIsChild(nowFocus, hwndDlg) && nowFocus != oldFocus;
    if (!focusLeftDialog) {
        if (win(oldFocus))
            WinSetFocus(HWND_DESKTOP, oldFocus);
        else if (win(owner))
            WinSetFocus(HWND_DESKTOP, owner);
    }
    return result;
}

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg,
                PVOID pCreateParams)
{
    HWND dlg = WinLoadDlg(hwndParent, hwndOwner, pfnDlgProc, hmod, idDlg, pCreateParams);
    if (!dlg) return DID_ERROR;
    ULONG r = WinProcessDlg(dlg);
    WinDestroyWindow(dlg);
    g_dialogs.erase(dlg);
    return r;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult)
{
    DialogState *d = dlg_state(hwndDlg);
    if (!d) return FALSE;
    d->dismissed = true;
    d->result = usResult;
    WinSetWindowPos(hwndDlg, NULLHANDLE, 0, 0, 0, 0, SWP_HIDE);
    return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!win(hwndDlg)) return 0;
    switch (msg) {
    case WM_INITDLG:
        return MRFROMLONG(FALSE);
    case WM_COMMAND:
        // Every command ends the dialog with its id, as on the old system; a
        // dialog procedure that keeps the dialog open handles the command itself.
        WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
        return 0;
    case WM_CLOSE:
        WinPostMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return 0;
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = SHORT2FROMMP(mp2);
        if (fs & KC_KEYUP) return 0;
        if ((fs & KC_CHAR) && !(fs & KC_CTRL) && !(fs & KC_VIRTUALKEY))
            return MRFROMLONG(dialog_mnemonic(hwndDlg, SHORT1FROMMP(mp2)) ? TRUE : FALSE);
        if (!(fs & KC_VIRTUALKEY)) return 0;
        if (vk == VK_ESC) {
            WinSendMsg(hwndDlg, WM_COMMAND, MPFROMSHORT(DID_CANCEL),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            return MRFROMLONG(TRUE);
        }
        if (vk == VK_ENTER || vk == VK_NEWLINE) {
            HWND f = WinQueryFocus(HWND_DESKTOP);
            HWND b = NULLHANDLE;
            if (f && has_class(f, WC_BUTTON) &&
                (WinQueryWindowULong(f, QWL_STYLE) & BS_PRIMARYSTYLES) == BS_PUSHBUTTON &&
                WinIsChild(f, hwndDlg))
                b = f;
            if (!b) b = default_button(hwndDlg);
            if (b && WinIsWindowEnabled(b)) WinSendMsg(b, BM_CLICK, 0, 0);
            return MRFROMLONG(TRUE);
        }
        if (vk == VK_TAB || vk == VK_BACKTAB) {
            HWND n = next_tabstop(hwndDlg, WinQueryFocus(HWND_DESKTOP),
                                  vk == VK_BACKTAB || (fs & KC_SHIFT));
            if (n) WinSetFocus(HWND_DESKTOP, n);
            return MRFROMLONG(TRUE);
        }
        return 0;
    }
    case WM_HELP:
        return MRFROMLONG(help_for_window(hwndDlg, false) ? TRUE : FALSE);
    default:
        return frame_proc(hwndDlg, msg, mp1, mp2);
    }
}

HWND WinWindowFromIDDlg(HWND hwndDlg, ULONG id)
{
    return WinWindowFromID(hwndDlg, id);
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    HWND h = WinWindowFromID(hwndDlg, idItem);
    if (!h) return 0;
    return WinSendMsg(h, msg, mp1, mp2);
}

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText)
{
    HWND h = WinWindowFromID(hwndDlg, idItem);
    return h ? WinSetWindowText(h, pszText) : FALSE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText)
{
    HWND h = WinWindowFromID(hwndDlg, idItem);
    if (!h) {
        if (pszText && lMaxText > 0) pszText[0] = 0;
        return 0;
    }
    return static_cast<ULONG>(WinQueryWindowText(h, lMaxText, pszText));
}

BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned)
{
    std::string t = fSigned ? std::to_string(static_cast<SHORT>(usValue)) : std::to_string(usValue);
    return WinSetDlgItemText(hwndDlg, idItem, t.c_str());
}

BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned)
{
    char buf[32];
    if (!pResult || !WinWindowFromID(hwndDlg, idItem)) return FALSE;
    WinQueryDlgItemText(hwndDlg, idItem, sizeof buf, buf);
    char *end = nullptr;
    long v = std::strtol(buf, &end, 10);
    if (end == buf || *end) return FALSE;
    if (fSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535)) return FALSE;
    *pResult = static_cast<SHORT>(v);
    return TRUE;
}

BOOL WinMapDlgPoints(HWND hwndDlg, PPOINTL prgwptl, ULONG cwpt, BOOL fCalcWindowCoords)
{
    if (!win(hwndDlg) || !prgwptl) return FALSE;
    DialogState *d = dlg_state(hwndDlg);
    const char *font = d ? d->font.c_str() : "10.Helv";
    LONG cw, ch;
    font_size(font, &cw, &ch);
    for (ULONG i = 0; i < cwpt; ++i) {
        if (fCalcWindowCoords) {
            prgwptl[i].x = du_to_px_x(prgwptl[i].x, font);
            prgwptl[i].y = du_to_px_y(prgwptl[i].y, font);
        } else {
            prgwptl[i].x = (prgwptl[i].x * 4 + cw / 2) / cw;
            prgwptl[i].y = (prgwptl[i].y * 8 + ch / 2) / ch;
        }
    }
    return TRUE;
}

bool zev::pm::detail::list_item_point(HWND list, LONG index, POINTL *pt)
{
    Window *w = win(list);
    ListData *ld = list_data(list);
    if (!w || !ld || index < 0 || index >= static_cast<LONG>(ld->items.size())) return false;
    LONG vis = visible_items(list, *ld);
    if (index < ld->top) ld->top = index;
    if (index >= ld->top + vis) ld->top = index - vis + 1;
    WinInvalidateRect(list, nullptr, FALSE);
    LONG eh = entry_height(*ld);
    LONG fullCy = ld->full.yTop - ld->full.yBottom;
    LONG listTop = fullCy - eh - 1;
    pt->x = w->cx / 2;
    pt->y = listTop - (index - ld->top) * kItemHeight - kItemHeight / 2;
    return true;
}

bool zev::pm::detail::spin_arrow_point(HWND spin, bool up, POINTL *pt)
{
    Window *w = win(spin);
    if (!w || !spin_data(spin)) return false;
    pt->x = w->cx - arrow_width(*w) / 2;
    pt->y = up ? w->cy * 3 / 4 : w->cy / 4;
    return true;
}
