// eventlog.cpp -- the platform's event log, guarded by one mutex because the
// scanner's reading thread beeps while the window thread may be reading it.

#include "eventlog.h"

#include <mutex>
#include <utility>

namespace zev {
namespace {
std::mutex g_mutex;
std::vector<Event> g_events;
} // namespace

void record_event(std::string kind, std::string detail)
{
    std::lock_guard lock(g_mutex);
    g_events.push_back(Event{std::move(kind), std::move(detail)});
}

std::vector<Event> events()
{
    std::lock_guard lock(g_mutex);
    return g_events;
}

void clear_events()
{
    std::lock_guard lock(g_mutex);
    g_events.clear();
}

} // namespace zev
