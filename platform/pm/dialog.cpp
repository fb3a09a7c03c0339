// dialog.cpp -- the dialog manager: dialogs from templates (modal and
// modeless), dialog units, the modal loop and dismissing.

#include "dialog.h"
#include "eventlog.h"
#include "pm_internal.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zev::pm::detail {

namespace {

std::map<HWND, DialogState> g_dialogs;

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

} // namespace zev::pm::detail

using namespace zev::pm::detail;

namespace {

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

// The frame control lowest in the dialog's z-order (HWND_TOP without any):
// a control made behind it lies above every control made before.
HWND lowest_frame_control(HWND dlg)
{
    HWND lowest = HWND_TOP;
    HENUM he = WinBeginEnumWindows(dlg);
    for (HWND h; (h = WinGetNextWindow(he));) {
        USHORT id = WinQueryWindowUShort(h, QWS_ID);
        if (id >= FID_SYSMENU && id <= FID_CLIENT) lowest = h;
    }
    WinEndEnumWindows(he);
    return lowest;
}

bool known_class(const char *cls)
{
    CLASSINFO ci;
    return cls && WinQueryClassInfo(1, cls, &ci);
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
    // The template's box is the dialog's working area, counted from its
    // bottom left corner; a title bar is added above it, so that the top row
    // of a template (the information dialog's first value, 6 units below its
    // top edge) is not hidden under the title bar.
    LONG titleBar =
        (t->frameFlags & FCF_TITLEBAR) ? WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) : 0;
    HWND dlg = WinCreateWindow(hwndParent, WC_FRAME, t->title, t->style & ~WS_VISIBLE,
                               du_to_px_x(t->x, font), du_to_px_y(t->y, font),
                               du_to_px_x(t->cx, font), du_to_px_y(t->cy, font) + titleBar,
                               hwndOwner, HWND_TOP, idDlg, &fcd, fpp.data());
    if (!dlg) return NULLHANDLE;
    // A dialog paints its background under its controls (group boxes are
    // only outlines), so it does not clip its children.
    WinSetWindowBits(dlg, QWL_STYLE, 0, WS_CLIPCHILDREN);
    g_dialogs[dlg] = DialogState{false, DID_ERROR, font};
    WinSubclassWindow(dlg, pfnDlgProc ? pfnDlgProc : WinDefDlgProc);
    // Controls are made in the template's order, each above the ones before
    // it and below the frame controls: a group box lies under the controls it
    // frames (a drop-down list clips itself against its upper siblings), a
    // value drawn beside its label paints after it, and the title bar stays
    // on top. The tab order follows the same order (dlgproc.cpp).
    HWND behind = lowest_frame_control(dlg);
    for (const auto &item : t->items) {
        std::vector<BYTE> pp = pres_params_blob(item.presParams, nullptr);
        HWND c = WinCreateWindow(dlg, item.cls, item.text, item.style, du_to_px_x(item.x, font),
                                 du_to_px_y(item.y, font), du_to_px_x(item.cx, font),
                                 du_to_px_y(item.cy, font), dlg, behind,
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
