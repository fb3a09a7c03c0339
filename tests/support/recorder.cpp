// recorder.cpp -- the message log and the comparison with tables.

#include "recorder.h"

#include <map>
#include <sstream>

namespace zevtest {

namespace {

// Every recorded message in the order record() was called; it only grows until clear_log(), and
// log_of() and the tests read from it.
std::vector<Msg> g_log;

std::map<ULONG, std::string> &names()
{
    // Built on first use; name_message() adds or overwrites entries, and describe() falls back to
    // hex for any message not in it.
    static std::map<ULONG, std::string> n{
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_HITTEST, "WM_HITTEST"},
        {WM_SIZE, "WM_SIZE"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SHOW, "WM_SHOW"},
        {WM_PAINT, "WM_PAINT"},
        {WM_TIMER, "WM_TIMER"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_ADJUSTWINDOWPOS, "WM_ADJUSTWINDOWPOS"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_CHAR, "WM_CHAR"},
        {WM_CONTROL, "WM_CONTROL"},
        {WM_INITDLG, "WM_INITDLG"},
        {WM_INITMENU, "WM_INITMENU"},
        {WM_MENUSELECT, "WM_MENUSELECT"},
        {WM_SETWINDOWPARAMS, "WM_SETWINDOWPARAMS"},
        {WM_BUTTON1DOWN, "WM_BUTTON1DOWN"},
        {WM_BUTTON1UP, "WM_BUTTON1UP"},
    };
    return n;
}

// Class name -> the procedure a recording one stands in front of.
std::map<std::string, PFNWP> &recorded_classes()
{
    static std::map<std::string, PFNWP> m;
    return m;
}

// Window procedure installed by record_class(): logs the message, then forwards it to the
// procedure saved for the window's class name, or to default processing when none is saved.
MRESULT class_recorder(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    record(hwnd, msg, mp1, mp2);
    char name[64] = "";
    WinQueryClassName(hwnd, sizeof name, name);
    const auto it = recorded_classes().find(name);
    if (it == recorded_classes().end()) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    return it->second(hwnd, msg, mp1, mp2);
}

// Formats a message for failure output: mp1 in hex for WM_COMMAND, WM_TIMER and WM_CONTROL, "(p)"
// when posted, then '@' and the window handle.
std::string describe_received(const Msg &m)
{
    std::ostringstream os;
    os << describe(m.msg);
    if (m.msg == WM_COMMAND || m.msg == WM_TIMER || m.msg == WM_CONTROL)
        os << "(0x" << std::hex << LONGFROMMP(m.mp1) << std::dec << ')';
    os << (m.sent ? "" : "(p)") << '@' << m.hwnd;
    return os.str();
}

// Sent or Posted alone restricts the delivery kind, while both or neither accept either; Mp1
// compares mp1 as a LONG; a NULLHANDLE window matches any window.
bool matches(const Msg &m, const Expected &e)
{
    if (m.msg != e.msg) return false;
    if ((e.flags & Sent) && !(e.flags & Posted) && !m.sent) return false;
    if ((e.flags & Posted) && !(e.flags & Sent) && m.sent) return false;
    if ((e.flags & Mp1) && LONGFROMMP(m.mp1) != e.mp1) return false;
    return e.hwnd == NULLHANDLE || e.hwnd == m.hwnd;
}

} // namespace

std::vector<Msg> &log()
{
    return g_log;
}

void clear_log()
{
    g_log.clear();
}

std::vector<Msg> log_of(HWND hwnd)
{
    return log_of(std::vector<HWND>{hwnd});
}

std::vector<Msg> log_of(const std::vector<HWND> &windows)
{
    std::vector<Msg> out;
    for (const Msg &m : g_log)
        for (HWND w : windows)
            if (m.hwnd == w) out.push_back(m);
    return out;
}

void record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Whether the message was sent comes from WinInSendMsg at call time, so record() must run
    // inside the receiving window procedure.
    g_log.push_back(Msg{hwnd, msg, WinInSendMsg(1) != 0, mp1, mp2});
}

void name_message(ULONG msg, const std::string &name)
{
    names()[msg] = name;
}

std::string describe(ULONG msg)
{
    const auto it = names().find(msg);
    if (it != names().end()) return it->second;
    std::ostringstream os;
    os << "0x" << std::hex << msg;
    return os.str();
}

::testing::AssertionResult sequence_matches(const std::vector<Msg> &got,
                                            const std::vector<Expected> &want,
                                            const std::vector<ULONG> &ignore)
{
    std::vector<Msg> g;
    for (const Msg &m : got) {
        bool skip = false;
        for (ULONG i : ignore) skip = skip || m.msg == i;
        if (!skip) g.push_back(m);
    }
    auto shown = [&g] {
        std::ostringstream os;
        for (const Msg &m : g) os << ' ' << describe_received(m);
        return os.str();
    };
    // Walks in order: each wanted entry must match the next unconsumed message, and an Optional
    // one that doesn't is passed without consuming it. With want [A, B optional, C] and got [A,
    // C], A takes index 0, B is skipped, C takes index 1, and index 2 equals the size, so it
    // succeeds.
    size_t gi = 0;
    for (const Expected &e : want) {
        if (gi < g.size() && matches(g[gi], e)) {
            ++gi;
            continue;
        }
        if (e.flags & Optional) continue;
        std::ostringstream os;
        os << "expected " << describe(e.msg) << ((e.flags & Posted) ? " (posted)" : " (sent)");
        if (e.flags & Mp1) os << " with mp1 0x" << std::hex << e.mp1 << std::dec;
        if (e.hwnd) os << " to window " << e.hwnd;
        os << " at " << gi << ", got:" << shown();
        return ::testing::AssertionFailure() << os.str();
    }
    // Messages left after the last wanted entry fail the match.
    if (gi != g.size()) {
        std::ostringstream os;
        os << "unexpected trailing messages from " << gi << ", got:" << shown();
        return ::testing::AssertionFailure() << os.str();
    }
    return ::testing::AssertionSuccess();
}

MRESULT recorded_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    record(hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void register_recorded_class()
{
    // Every window of this class logs each message and then gets default processing.
    WinRegisterClass(1, "Recorded", recorded_proc, CS_SIZEREDRAW, 8);
}

BOOL record_class(PCSZ className)
{
    CLASSINFO ci{};
    if (!WinQueryClassInfo(1, className, &ci)) return FALSE;
    // Saving class_recorder as the class's own procedure would make it forward to itself without
    // end.
    if (ci.pfnWindowProc == class_recorder) return TRUE; // already recorded
    // The original procedure is saved before the class is re-registered with class_recorder in its
    // place, keeping its style and window data size.
    recorded_classes()[className] = ci.pfnWindowProc;
    return WinRegisterClass(1, className, class_recorder, ci.flClassStyle, ci.cbWindowData);
}

} // namespace zevtest
