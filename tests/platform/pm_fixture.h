// pm_fixture.h -- shared pieces of the window-system tests: a fixture that
// starts every test from a fresh window system on the virtual clock (with
// the message recorder of the test support, tests/support/recorder.h), and a
// small resource module shaped like the scanner's (system menu with
// conditional cascades, accelerators, a dialog with every control, help
// tables, strings).
#pragma once

#include "eventlog.h"
#include "pmgpi.h"
#include "pmhelp.h"
#include "pmres.h"
#include "pmsim.h"
#include "pmwin.h"

#include <recorder.h>
#include <tempdir.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pmtest {

// The message recorder of the test support, under the names these tests
// have always used.
using zevtest::clear_log;
using zevtest::Expected;
using zevtest::Flags;
using zevtest::log;
using zevtest::log_of;
using zevtest::Msg;
using zevtest::Optional;
using zevtest::Posted;
using zevtest::recorded_proc;
using zevtest::Sent;
using zevtest::sequence_matches;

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
    ID_INFODLG = 6200,
};

class PmTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // A frame of the test module's kind with a "Recorded" client, shown.
    HWND make_frame(HWND parent, LONG x, LONG y, LONG cx, LONG cy, HWND *client);
    // A file in the test's private folder (made at the first call).
    std::string tmp_path(const std::string &name) const;

  private:
    mutable std::unique_ptr<zevtest::TempDir> tmp_;
};

} // namespace pmtest
