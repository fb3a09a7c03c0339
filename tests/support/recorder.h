// recorder.h -- message orders as data, in the manner of Wine's conformance
// tests: windows write every message they receive into one log, and a test
// compares the log with a table of the messages it expects, with flags for
// the variations that are allowed.
//
//   const std::vector<Expected> create{{WM_CREATE, Sent}, {WM_SIZE, Sent | Optional}};
//   EXPECT_TRUE(sequence_matches(log_of(hwnd), create, {WM_PAINT}));
//
// Three ways to record a window: make it of the class "Recorded"
// (recorded_proc, the default procedure behind it); give a procedure of your
// own as recording<Proc>; or record_class() an existing class, which puts a
// recording procedure in front of the class's own for windows made from then
// on. Everything runs on the window thread.
#pragma once

#include <pmwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zevtest {

enum Flags : unsigned
{
    Sent = 1,     // came through WinSendMsg (a direct call)
    Posted = 2,   // came from the queue
    Optional = 4, // may be missing
    Mp1 = 8,      // mp1 must equal Expected::mp1 (command, timer or control id)
};

struct Msg
{
    HWND hwnd;
    ULONG msg;
    bool sent;
    MPARAM mp1;
    MPARAM mp2;
};

struct Expected
{
    ULONG msg;
    unsigned flags;
    ULONG mp1 = 0;          // compared with the flag Mp1
    HWND hwnd = NULLHANDLE; // the receiving window; NULLHANDLE: any
};

// WM_CONTROL's mp1: the control's id and the notification code.
constexpr ULONG control(USHORT id, USHORT code)
{
    return (ULONG{code} << 16) | id;
}

// The one log of all recorded windows.
std::vector<Msg> &log();
void clear_log();
// Only the messages of one window.
std::vector<Msg> log_of(HWND hwnd);
// Only the messages of these windows, in the order they came.
std::vector<Msg> log_of(const std::vector<HWND> &windows);
// Adds a message to the log, as the recording procedures do.
void record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Compares recorded messages with the table, in order: Optional entries may
// be missing; messages listed in `ignore` are skipped wherever they come.
// The failure names the first difference and shows what came.
::testing::AssertionResult sequence_matches(const std::vector<Msg> &got,
                                            const std::vector<Expected> &want,
                                            const std::vector<ULONG> &ignore = {});

// Names for the failure texts beside the window system's own (WM_*): the
// messages of a protocol above it.
void name_message(ULONG msg, const std::string &name);
std::string describe(ULONG msg);

// The procedure of the class "Recorded": records, then the default procedure.
MRESULT recorded_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Registers "Recorded" (8 bytes of window words).
void register_recorded_class();

// A procedure that records, then runs Proc: for WinRegisterClass, WinDlgBox
// and WinSubclassWindow.
template <PFNWP Proc> MRESULT recording(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    record(hwnd, msg, mp1, mp2);
    return Proc(hwnd, msg, mp1, mp2);
}

// Puts a recording procedure in front of a registered class's procedure
// (styles and window words stay). Windows made afterwards are recorded from
// their WM_CREATE on. FALSE for an unknown class.
BOOL record_class(PCSZ className);

} // namespace zevtest
