// pm_fixture.h -- shared pieces of the window-system tests: a fixture that
// starts every test from a fresh window system on the virtual clock, a
// message recorder in the Wine manner, and a small resource module shaped
// like the scanner's (system menu with conditional cascades, accelerators,
// a dialog with every control, help tables, strings).
#pragma once

#include "eventlog.h"
#include "pmgpi.h"
#include "pmhelp.h"
#include "pmres.h"
#include "pmsim.h"
#include "pmwin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pmtest {

enum Flags : unsigned
{
    Sent = 1,
    Posted = 2,
    Optional = 4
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
};

// Every window of the class "Recorded" writes what it receives here.
std::vector<Msg> &log();
void clear_log();
// Only messages of one window, and without the noise of paints unless asked.
std::vector<Msg> log_of(HWND hwnd);

// Compares the recorded messages of hwnd with the table; Optional entries may
// be missing. Messages not in the table at all (ignore list) are skipped.
::testing::AssertionResult sequence_matches(const std::vector<Msg> &got,
                                            const std::vector<Expected> &want,
                                            const std::vector<ULONG> &ignore = {});

MRESULT recorded_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The test module's resources.
HMODULE test_module();

enum : USHORT
{
    IDM_OPEN = 103,
    IDM_SETTINGS = 104,
    IDM_INFO = 160,
    IDM_HELP = 900,
    IDM_HELPFORHELP = 910,
    IDM_SCAN = 192,
    IDM_TAKEOVER = 190,
    IDM_WINDOW = 102,
    ID_RES = 2003,
    ID_DLG = 6100,
    ID_BADDLG = 6199,
};

class PmTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // A frame of the test module's kind with a "Recorded" client, shown.
    HWND make_frame(HWND parent, LONG x, LONG y, LONG cx, LONG cy, HWND *client);
    std::string tmp_path(const std::string &name) const;
};

} // namespace pmtest
