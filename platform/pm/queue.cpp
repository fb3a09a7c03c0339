// queue.cpp -- the anchor block, the message queue, sending, posting and
// dispatching, and the idle pass that dispatches posts, paints and timers.

#include "clock.h"
#include "paint.h"
#include "pm_internal.h"
#include "wintree.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace zev::pm::detail {
namespace {
// Woken by posts and invalidations; WinGetMsg waits on it while holding queueLock.
std::condition_variable g_queueCv;
bool g_nextFromQueue = false; // the next procedure call delivers a queued message
bool g_currentSent = false;   // the message being processed was sent
} // namespace

std::condition_variable &queue_cv()
{
    return g_queueCv;
}

void mark_next_from_queue()
{
    g_nextFromQueue = true;
}

MRESULT call_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    Window *w = any_win(hwnd);
    // A call counts as sent unless mark_next_from_queue came right before it. The flag is consumed
    // even when the window is gone, so it never leaks into a later send.
    bool sent = !g_nextFromQueue;
    g_nextFromQueue = false;
    if (!w || !w->proc) return 0;
    // The procedure pointer is read once before the call.
    PFNWP proc = w->proc;
    // Saved and restored so that nested sends inside a dispatched message report "sent" and the
    // outer value returns afterwards.
    bool prev = g_currentSent;
    g_currentSent = sent;
    MRESULT r = proc(hwnd, msg, mp1, mp2);
    g_currentSent = prev;
    return r;
}

bool current_message_sent()
{
    return g_currentSent;
}

// Priority is posted messages, then paints, then a due timer; returns false when none of them is
// waiting.
bool dispatch_next(bool allowTimers)
{
    State &s = state();
    QMSG q{};
    bool got = false;
    {
        std::lock_guard lock(s.queueLock);
        // A WM_QUIT stays for the main loop; what was posted after it still runs.
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            // Skipping WM_QUIT here leaves it for WinGetMsg.
            if (it->msg == WM_QUIT) continue;
            q = *it;
            s.queue.erase(it);
            got = true;
            break;
        }
    }
    if (got) {
        // Translation and dispatch happen outside the lock, so procedures may post.
        translate(q);
        ++s.activity;
        WinDispatchMsg(1, &q);
        return true;
    }
    if (HWND h = find_paint(HWND_DESKTOP)) {
        ++s.activity;
        mark_next_from_queue();
        call_proc(h, WM_PAINT, 0, 0);
        // Cleared after the call as in paint_now, in case the procedure did not validate.
        if (Window *w = any_win(h)) w->invalid = false;
        return true;
    }
    Timer *t;
    // The timer is rescheduled before its procedure runs, at least 1 ms ahead so a zero interval
    // cannot fire again at once. Timers are skipped entirely on the virtual clock.
    if (allowTimers && !s.virtualClock && timer_due(&t)) {
        t->due = clock_now() + std::max<ULONG>(t->interval, 1);
        // Handle and id are copied out and t is not used after the call, since the procedure may
        // change the timer list.
        HWND hw = t->hwnd;
        ULONG id = t->id;
        ++s.activity;
        mark_next_from_queue();
        call_proc(hw, WM_TIMER, MPFROMSHORT(id), 0);
        return true;
    }
    return false;
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;

// ============================================================================
// anchor block and queue

HAB WinInitialize(ULONG)
{
    // Creates the shared state on first use; every anchor block is 1.
    state();
    return 1;
}
BOOL WinTerminate(HAB)
{
    return TRUE;
}
HMQ WinCreateMsgQueue(HAB, LONG)
{
    state();
    return 1;
}
BOOL WinDestroyMsgQueue(HMQ)
{
    return TRUE;
}
HAB WinQueryAnchorBlock(HWND hwnd)
{
    // Returns 1 for any known window, including desktop and object windows.
    return any_win(hwnd) ? 1 : 0;
}

// ============================================================================
// messages

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (!any_win(hwnd)) return 0;
    // Sends bypass the queue and call the procedure directly.
    return call_proc(hwnd, msg, mp1, mp2);
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    State &s = state();
    // On the window thread a dead window is refused at once; from another
    // thread the message is queued and dropped at dispatch if the window has
    // gone by then (the handle table belongs to the window thread).
    if (hwnd && std::this_thread::get_id() == s.windowThread && !any_win(hwnd)) return FALSE;
    {
        std::lock_guard lock(s.queueLock);
        // Stamped with clock_now; the point is left zero.
        QMSG q{hwnd, msg, mp1, mp2, static_cast<ULONG>(clock_now()), {0, 0}, 0};
        s.queue.push_back(q);
    }
    // Notified after the lock is released.
    g_queueCv.notify_all();
    return TRUE;
}

BOOL WinPostQueueMsg(HMQ, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinPostMsg(NULLHANDLE, msg, mp1, mp2);
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl)
{
    State &s = state();
    if (!pqmsg) return FALSE;
    auto matches = [&](const QMSG &q) {
        // A window filter also matches that window's descendants.
        if (hwndFilter && q.hwnd != hwndFilter && !in_subtree(q.hwnd, hwndFilter)) return false;
        // Both limits zero means no message range.
        if (msgFilterFirst || msgFilterLast)
            return q.msg >= msgFilterFirst && q.msg <= msgFilterLast;
        return true;
    };
    bool found = false;
    {
        std::lock_guard lock(s.queueLock);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (!matches(*it)) continue;
            *pqmsg = *it;
            found = true;
            if (fl & PM_REMOVE) s.queue.erase(it);
            break;
        }
    }
    if (found) {
        // Only removed messages are translated.
        if (fl & PM_REMOVE) translate(*pqmsg);
        return TRUE;
    }
    auto inRange = [&](ULONG m) {
        return !(msgFilterFirst || msgFilterLast) || (m >= msgFilterFirst && m <= msgFilterLast);
    };
    // Paints are never queued: each is made up from the window tree when found, and the window
    // stays invalid until dispatch.
    if (inRange(WM_PAINT)) {
        HWND h = find_paint(hwndFilter ? hwndFilter : HWND_DESKTOP);
        if (h) {
            *pqmsg = QMSG{h, WM_PAINT, 0, 0, static_cast<ULONG>(clock_now()), {0, 0}, 0};
            return TRUE;
        }
    }
    Timer *t;
    // Timers match the filter window exactly, not its subtree. Without PM_REMOVE the due time
    // stays, so the next peek returns the same timer.
    if (inRange(WM_TIMER) && !s.virtualClock && timer_due(&t) &&
        (!hwndFilter || t->hwnd == hwndFilter)) {
        *pqmsg = QMSG{t->hwnd, WM_TIMER, MPFROMSHORT(t->id), 0, static_cast<ULONG>(clock_now()),
                      {0, 0},  0};
        if (fl & PM_REMOVE) t->due = clock_now() + std::max<ULONG>(t->interval, 1);
        return TRUE;
    }
    *pqmsg = QMSG{};
    return FALSE;
}

BOOL WinGetMsg(HAB hab, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast)
{
    State &s = state();
    if (!pqmsg) return FALSE;
    for (;;) {
        *pqmsg = QMSG{};
        // WM_QUIT is returned with FALSE, which ends the caller's loop.
        if (WinPeekMsg(hab, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, PM_REMOVE))
            return pqmsg->msg != WM_QUIT;
        // Nothing to do: ask the idle driver, else wait for a post or the next timer.
        if (s.idleDriver) {
            // The driver is copied before being called. When it returns false, the loop ends with
            // a made-up WM_QUIT.
            zev::pm::IdleDriver drv = s.idleDriver;
            if (!drv()) {
                *pqmsg =
                    QMSG{NULLHANDLE, WM_QUIT, 0, 0, static_cast<ULONG>(clock_now()), {0, 0}, 0};
                return FALSE;
            }
            continue;
        }
        std::unique_lock lock(s.queueLock);
        // Checked under the lock so that a post landing between the peek and the wait is not
        // missed.
        if (!s.queue.empty()) continue;
        if (!s.virtualClock && !s.timers.empty()) {
            uint64_t next = UINT64_MAX;
            for (const Timer &t : s.timers) next = std::min(next, t.due);
            uint64_t now = clock_now();
            // Sleeps until the earliest timer is due and loops at once if one already is. Without
            // timers, or on the virtual clock, it waits 50 ms at a time.
            if (next > now) g_queueCv.wait_for(lock, std::chrono::milliseconds(next - now));
        } else {
            g_queueCv.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg)
{
    if (!pqmsg) return 0;
    // A message whose window has gone by now is dropped.
    if (!any_win(pqmsg->hwnd)) return 0;
    mark_next_from_queue();
    MRESULT r = call_proc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
    if (pqmsg->msg == WM_PAINT) {
        // Peeking left the window invalid, so dispatch clears it.
        if (Window *w = any_win(pqmsg->hwnd)) w->invalid = false;
    }
    return r;
}

BOOL WinInSendMsg(HAB)
{
    // TRUE while the procedure now running was reached by a send.
    return current_message_sent() ? TRUE : FALSE;
}
