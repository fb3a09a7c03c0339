// process.cpp -- the progress strip "QdProcess".
//
// Layout for a strip W wide and H high (H = the menu bar height):
//   [0, 2H)       raised box with the percentage, right-aligned to 2H - 8
//   [2H, W - H)   raised box with the text from 2H + 8; the bar over it runs
//                 from 2H + 2 over L = W - 3H - 4 pels, y from 2 to H - 2,
//                 drawn by inverting, so the text under it shows inverted
//   [W - H, W)    the stop button, a user-drawn button with id 2
// A new percentage redraws only the percentage and inverts only the part of
// the bar between the old and the new value.

#include "pmkit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace {

constexpr ULONG kWindowWords = 10;
constexpr LONG kPercentWord = 0; // USHORT: the current percentage
constexpr char kFont[] = "8.Helv";

// Parents whose procedure a strip replaced. A parent may carry more than one
// strip: the entry counts them, and the parent gets its procedure back when
// the last one goes. With every entry in use a new parent is not subclassed;
// its strips then work but do not follow the parent's width.
struct ParentEntry
{
    HWND hwnd;
    PFNWP pfnPrev;
    int strips;
};
std::array<ParentEntry, 50> g_parents{};

// The entry of a parent; with NULLHANDLE, the first free entry.
ParentEntry *entry_of(HWND hwnd)
{
    for (ParentEntry &e : g_parents)
        if (e.hwnd == hwnd) return &e;
    return nullptr;
}

LONG bar_height()
{
    return WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
}

void apply_font(HWND hwnd, HPS hps)
{
    char font[64] = {};
    if (WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font - 1, font, 0))
        zev::gpi::set_font(hps, font);
}

// The bar's end for a percentage, with L = W - 3H - 4.
LONG bar_end(LONG W, LONG H, USHORT percent)
{
    const LONG L = W - 3 * H - 4;
    return 2 * H + 2 + static_cast<LONG>(percent) * L / 100;
}

void invert_bar(HPS hps, LONG W, LONG H, USHORT from, USHORT to)
{
    LONG x0 = bar_end(W, H, from), x1 = bar_end(W, H, to);
    if (x0 > x1) std::swap(x0, x1);
    if (x0 == x1) return;
    RECTL r{x0, 2, x1, H - 2};
    WinInvertRect(hps, &r);
}

void draw_percent(HPS hps, LONG H, USHORT percent)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(percent));
    RECTL r{1, 1, 2 * H - 8, H - 1};
    WinFillRect(hps, &r, SYSCLR_BUTTONMIDDLE);
    WinDrawText(hps, -1, text, &r, SYSCLR_WINDOWTEXT, SYSCLR_BUTTONMIDDLE, DT_RIGHT | DT_VCENTER);
}

void paint(HWND hwnd)
{
    RECTL upd;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &upd);
    apply_font(hwnd, hps);
    RECTL rc;
    WinQueryWindowRect(hwnd, &rc);
    const LONG W = rc.xRight, H = rc.yTop;
    const USHORT percent = WinQueryWindowUShort(hwnd, kPercentWord);

    RECTL box{0, 0, 2 * H, H};
    ClsDrawButtonBox(hps, &box, FALSE);
    draw_percent(hps, H, percent);

    box = RECTL{2 * H, 0, W - H, H};
    ClsDrawButtonBox(hps, &box, FALSE);
    char text[256] = {};
    const LONG n = WinQueryWindowText(hwnd, sizeof text, text);
    RECTL tr{2 * H + 8, 1, W - H - 4, H - 1};
    if (n > 0 && tr.xRight > tr.xLeft)
        WinDrawText(hps, n, text, &tr, SYSCLR_WINDOWTEXT, SYSCLR_BUTTONMIDDLE,
                    DT_LEFT | DT_VCENTER);
    invert_bar(hps, W, H, 0, percent);
    WinEndPaint(hps);
}

void set_percent(HWND hwnd, USHORT percent)
{
    percent = std::min<USHORT>(percent, 100);
    const USHORT old = WinQueryWindowUShort(hwnd, kPercentWord);
    if (percent == old) return;
    WinSetWindowUShort(hwnd, kPercentWord, percent);
    HPS hps = WinGetPS(hwnd);
    apply_font(hwnd, hps);
    RECTL rc;
    WinQueryWindowRect(hwnd, &rc);
    draw_percent(hps, rc.yTop, percent);
    invert_bar(hps, rc.xRight, rc.yTop, old, percent);
    WinReleasePS(hps);
}

void paint_stop_button(const USERBUTTON *ub)
{
    RECTL r;
    WinQueryWindowRect(ub->hwnd, &r);
    const BOOL pressed = (ub->fsState & BDS_HILITED) != 0;
    ClsDrawButtonBox(ub->hps, &r, pressed);
    const LONG third = r.yTop / 3;
    RECTL sq{r.xLeft + third, r.yBottom + third, r.xRight - third, r.yTop - third};
    if (pressed) {
        sq.xLeft += 1;
        sq.xRight += 1;
        sq.yBottom -= 1;
        sq.yTop -= 1;
    }
    if (sq.xRight > sq.xLeft && sq.yTop > sq.yBottom) WinFillRect(ub->hps, &sq, SYSCLR_WINDOWTEXT);
}

} // namespace

extern "C" {

BOOL ClsRegisterClassProcess(HAB hab)
{
    return WinRegisterClass(hab, WC_QDPROCESS, ClsProcessWndProc, CS_SYNCPAINT | CS_SIZEREDRAW,
                            kWindowWords);
}

HWND ClsCreateProcessWindow(HWND hwndParent, USHORT id, PCSZ pszText)
{
    RECTL rc{};
    WinQueryWindowRect(hwndParent, &rc);
    HWND hwnd = WinCreateWindow(hwndParent, WC_QDPROCESS, pszText, WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                                0, rc.xRight - rc.xLeft, bar_height(), hwndParent, HWND_TOP, id,
                                nullptr, nullptr);
    if (!hwnd) return NULLHANDLE;
    if (ParentEntry *e = entry_of(hwndParent)) {
        ++e->strips; // already subclassed for another strip
    } else if (ParentEntry *freeEntry = entry_of(NULLHANDLE)) {
        if (PFNWP prev = WinSubclassWindow(hwndParent, ClsProcessParentProc))
            *freeEntry = ParentEntry{hwndParent, prev, 1};
    }
    return hwnd;
}

MRESULT ClsProcessWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE: {
        RECTL rc;
        WinQueryWindowRect(hwnd, &rc);
        const LONG W = rc.xRight, H = rc.yTop;
        const auto *cs = static_cast<const CREATESTRUCT *>(PVOIDFROMMP(mp2));
        WinCreateWindow(hwnd, WC_BUTTON, cs ? cs->pszText : nullptr,
                        WS_VISIBLE | BS_USERBUTTON | BS_NOPOINTERFOCUS, W - H, 0, H, H, hwnd,
                        HWND_BOTTOM, DID_CANCEL, nullptr, nullptr);
        WinSetPresParam(hwnd, PP_FONTNAMESIZE, sizeof kFont, const_cast<char *>(kFont));
        WinSetWindowUShort(hwnd, kPercentWord, 0);
        break;
    }
    case WM_SIZE: {
        const LONG cx = SHORT1FROMMP(mp2), cy = SHORT2FROMMP(mp2);
        WinSetWindowPos(WinWindowFromID(hwnd, DID_CANCEL), NULLHANDLE, cx - cy, 0, cy, cy,
                        SWP_MOVE | SWP_SIZE);
        break;
    }
    case WM_SETWINDOWPARAMS: {
        const auto *wp = static_cast<const WNDPARAMS *>(PVOIDFROMMP(mp1));
        if (wp && (wp->fsStatus & WPM_TEXT)) {
            // The text is taken with its length when one is given.
            char text[256] = {};
            if (wp->pszText) {
                const size_t n =
                    (wp->fsStatus & WPM_CCHTEXT) ? wp->cchText : std::strlen(wp->pszText);
                std::memcpy(text, wp->pszText, std::min(n, sizeof text - 1));
            }
            WinSetWindowText(WinWindowFromID(hwnd, DID_CANCEL), text);
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
        break;
    }
    case PRM_SETPERCENT:
        set_percent(hwnd, SHORT1FROMMP(mp1));
        break;
    case WM_PAINT:
        paint(hwnd);
        return 0; // painted: the default procedure would only validate again
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_CANCEL)
            WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_COMMAND, mp1, mp2);
        break;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == DID_CANCEL && SHORT2FROMMP(mp1) == BN_PAINT) {
            paint_stop_button(static_cast<const USERBUTTON *>(PVOIDFROMMP(mp2)));
            return 0;
        }
        break;
    case WM_DESTROY:
        if (const HWND parent = WinQueryWindow(hwnd, QW_PARENT); parent == NULLHANDLE) {
            // no parent, nothing was subclassed
        } else if (ParentEntry *e = entry_of(parent); e && --e->strips <= 0) {
            WinSubclassWindow(e->hwnd, e->pfnPrev);
            *e = ParentEntry{};
        }
        break;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT ClsProcessParentProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_SIZE) {
        const LONG cx = SHORT1FROMMP(mp2);
        const LONG cy = bar_height();
        HENUM henum = WinBeginEnumWindows(hwnd);
        for (HWND child; (child = WinGetNextWindow(henum)) != NULLHANDLE;) {
            char cls[32] = {};
            WinQueryClassName(child, sizeof cls, cls);
            if (std::strcmp(cls, WC_QDPROCESS) == 0)
                WinSetWindowPos(child, NULLHANDLE, 0, 0, cx, cy, SWP_SIZE | SWP_MOVE);
        }
        WinEndEnumWindows(henum);
    }
    const ParentEntry *e = entry_of(hwnd);
    return e ? e->pfnPrev(hwnd, msg, mp1, mp2) : MRESULT{};
}

void ClsDrawButtonBox(HPS hps, const RECTL *prcl, BOOL fPressed)
{
    if (!prcl) return;
    const RECTL r = *prcl;
    if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return;
    const LONG light = fPressed ? SYSCLR_BUTTONDARK : SYSCLR_BUTTONLIGHT;
    const LONG dark = fPressed ? SYSCLR_BUTTONLIGHT : SYSCLR_BUTTONDARK;
    RECTL inner{r.xLeft + 1, r.yBottom + 1, r.xRight - 1, r.yTop - 1};
    if (inner.xRight > inner.xLeft && inner.yTop > inner.yBottom)
        WinFillRect(hps, &inner, SYSCLR_BUTTONMIDDLE);
    const RECTL left{r.xLeft, r.yBottom, r.xLeft + 1, r.yTop};
    const RECTL top{r.xLeft, r.yTop - 1, r.xRight, r.yTop};
    const RECTL bottom{r.xLeft, r.yBottom, r.xRight, r.yBottom + 1};
    const RECTL right{r.xRight - 1, r.yBottom, r.xRight, r.yTop};
    WinFillRect(hps, &left, light);
    WinFillRect(hps, &top, light);
    WinFillRect(hps, &bottom, dark);
    WinFillRect(hps, &right, dark);
}

} // extern "C"

int ClsProcessParentCount()
{
    return static_cast<int>(
        std::count_if(g_parents.begin(), g_parents.end(),
                      [](const ParentEntry &e) { return e.hwnd != NULLHANDLE; }));
}
