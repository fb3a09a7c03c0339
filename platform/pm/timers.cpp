// timers.cpp -- the clock (real time, or virtual time that tests advance) and
// the timers that post WM_TIMER on it.

#include "clock.h"
#include "pm_internal.h"

#include <algorithm>
#include <chrono>

namespace zev::pm::detail {
namespace {

uint64_t real_now_ms()
{
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    // Milliseconds from a monotonic clock since the first call, which reads 0 and fixes the
    // origin.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

} // namespace

uint64_t clock_now()
{
    State &s = state();
    // Timer deadlines and WinGetCurrentTime both read this, so they switch clocks together.
    return s.virtualClock ? s.virtualNow : real_now_ms();
}

bool timer_due(Timer **out)
{
    State &s = state();
    uint64_t now = clock_now();
    Timer *best = nullptr;
    // Among due timers, the earliest deadline wins and ties go to the lower sequence number.
    // Timers due together therefore fire in the order they were started. Null is stored when none
    // is due.
    for (Timer &t : s.timers) {
        if (t.due <= now &&
            (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)))
            best = &t;
    }
    *out = best;
    return best != nullptr;
}

} // namespace zev::pm::detail

using namespace zev::pm::detail;

// ============================================================================
// timers

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout)
{
    State &s = state();
    // Ids must be 1..0x7FFF and the window must exist.
    if (!win(hwnd) || idTimer == 0 || idTimer > 0x7FFF) return 0;
    // Starting an id that already runs replaces it, with a fresh deadline and a new sequence
    // number.
    s.timers.erase(
        std::remove_if(s.timers.begin(), s.timers.end(),
                       [&](const Timer &t) { return t.hwnd == hwnd && t.id == idTimer; }),
        s.timers.end());
    // A zero timeout becomes 1 ms, so each firing in advance() moves the deadline forward.
    ULONG interval = std::max<ULONG>(dtTimeout, 1);
    s.timers.push_back(Timer{hwnd, idTimer, interval, clock_now() + interval, ++s.timerSeq});
    // Threads waiting on the queue's condition are woken so they can see the new deadline.
    queue_cv().notify_all();
    return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG ulTimer)
{
    State &s = state();
    if (!win(hwnd)) return FALSE;
    auto before = s.timers.size();
    s.timers.erase(
        std::remove_if(s.timers.begin(), s.timers.end(),
                       [&](const Timer &t) { return t.hwnd == hwnd && t.id == ulTimer; }),
        s.timers.end());
    // FALSE when no such timer existed.
    return before != s.timers.size() ? TRUE : FALSE;
}

ULONG WinGetCurrentTime(HAB)
{
    // Truncated to 32 bits, so the result wraps after about 49.7 days of clock time.
    return static_cast<ULONG>(clock_now());
}

namespace zev::pm {

void use_virtual_clock(bool on)
{
    State &s = state();
    if (on == s.virtualClock) return;
    uint64_t now = clock_now();
    s.virtualClock = on;
    uint64_t then = clock_now();
    if (on) s.virtualNow = now; // keep time continuous
    // Each deadline keeps its lead over the old clock's reading, re-based onto then. Overdue ones
    // are clamped by min and land exactly on then. For example, switching off at virtual 9000 with
    // a timer due at 9100, while real time reads 300, gives a deadline of 400.
    for (Timer &t : s.timers) t.due = t.due - std::min(t.due, now) + then;
}

bool virtual_clock()
{
    return state().virtualClock;
}
ULONG now_ms()
{
    return static_cast<ULONG>(clock_now());
}

void advance(std::chrono::milliseconds d)
{
    State &s = state();
    // Nothing happens on the real clock or for a negative span.
    if (!s.virtualClock || d.count() < 0) return;
    uint64_t target = s.virtualNow + static_cast<uint64_t>(d.count());
    // Pending messages run first, so timers they start are counted.
    run_until_idle();
    for (;;) {
        Timer *best = nullptr;
        // Due timers fire one at a time in deadline order, with the clock first moved to each
        // deadline. Each firing reschedules by its interval, so a 100 ms timer due at 100 fires at
        // 100, 200 and 300 within advance(350) from 0.
        for (Timer &t : s.timers) {
            if (t.due <= target &&
                (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)))
                best = &t;
        }
        if (!best) break;
        s.virtualNow = std::max(s.virtualNow, best->due);
        best->due += best->interval;
        HWND h = best->hwnd;
        ULONG id = best->id;
        ++s.activity;
        mark_next_from_queue();
        // WM_TIMER is a direct call, not a post. The queue is drained after each one, so messages
        // the handler posts run before the next timer fires.
        call_proc(h, WM_TIMER, MPFROMSHORT(id), 0);
        run_until_idle();
    }
    // The clock ends exactly at the target even when the last timer fired earlier.
    s.virtualNow = target;
    run_until_idle();
}

} // namespace zev::pm
