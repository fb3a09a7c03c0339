// sim.cpp -- the stand-in's own controls: running the queue until idle, the
// drivers of modal loops and idle waits, reset between tests, screenshots.

#include "draw.h"
#include "paint.h"
#include "pm_internal.h"
#include "wintree.h"

using namespace zev::pm::detail;
namespace draw = zev::pm::draw;

// ============================================================================
// the stand-in's own controls

namespace zev::pm {

int run_until_idle()
{
    int n = 0;
    while (dispatch_next(true)) {
        if (++n > 1000000) break; // a window that keeps posting to itself
    }
    return n;
}

bool quit_posted()
{
    State &s = state();
    std::lock_guard lock(s.queueLock);
    for (const QMSG &q : s.queue)
        if (q.msg == WM_QUIT) return true;
    return false;
}

void set_modal_driver(ModalDriver driver)
{
    state().modalDriver = std::move(driver);
}

void set_idle_driver(IdleDriver driver)
{
    state().idleDriver = std::move(driver);
}

size_t window_count()
{
    size_t n = 0;
    for (auto &slot : state().slots)
        if (slot && !is_root(slot->hwnd)) ++n;
    return n;
}

void reset()
{
    State &s = state();
    reset_menu_mode();
    std::vector<HWND> tops;
    for (HWND root : {HWND_DESKTOP, HWND_OBJECT}) {
        for (HWND h : s.slots[root]->children) tops.push_back(h);
    }
    for (HWND h : tops) WinDestroyWindow(h);
    // Anything left (windows parked under a destroyed parent) goes too.
    for (size_t i = kFirstFree; i < s.slots.size(); ++i) {
        if (s.slots[i]) WinDestroyWindow(s.slots[i]->hwnd);
    }
    {
        std::lock_guard lock(s.queueLock);
        s.queue.clear();
    }
    s.timers.clear();
    s.focus = s.active = s.capture = NULLHANDLE;
    s.pointer = 0;
    s.virtualClock = false;
    s.virtualNow = 0;
    s.modalDriver = nullptr;
    s.idleDriver = nullptr;
    s.mbPolicy = nullptr;
    s.transcript.clear();
    reset_accels();
    reset_help();
    reset_paint_spaces();
    reset_enums();
    s.slots[HWND_DESKTOP]->invalid = false;
    s.slots[HWND_DESKTOP]->children.clear();
    s.slots[HWND_OBJECT]->children.clear();
    WinInvalidateRect(HWND_DESKTOP, nullptr, FALSE);
}

BOOL screenshot(const std::string &path, HWND hwnd)
{
    paint_all_pending();
    if (hwnd) {
        if (!win(hwnd)) return FALSE;
        RECTL r = window_rect_desktop(hwnd);
        return draw::screenshot(path.c_str(), &r) ? TRUE : FALSE;
    }
    return draw::screenshot(path.c_str(), nullptr) ? TRUE : FALSE;
}

} // namespace zev::pm
