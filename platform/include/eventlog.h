// eventlog.h -- a record of the platform's side effects that a person would
// notice but a test cannot see: beeps, alarms, pointer changes. Tests read it
// and clear it; it is safe to use from any thread.
#pragma once

#include <string>
#include <vector>

namespace zev {

struct Event {
    std::string kind;   // "DosBeep", "WinAlarm", "WinSetPointer", ...
    std::string detail; // e.g. "frequency=1000 duration=100"
};

void record_event(std::string kind, std::string detail);
std::vector<Event> events();
void clear_events();

} // namespace zev
