// clock.h -- the clock behind timers (real or virtual) and the queue's wake-up,
// shared by the queue and the timer functions.
#pragma once

#include "pm_internal.h"

#include <condition_variable>
#include <cstdint>

namespace zev::pm::detail {

uint64_t clock_now();                // milliseconds, real or virtual
bool timer_due(Timer **out);         // the earliest due timer (ties: the first started)
std::condition_variable &queue_cv(); // woken by posts, invalidation and new timers

} // namespace zev::pm::detail
