// scenario.h -- the host with the scanner module linked in, the simulated
// scanner on a manual clock and the window system on the virtual clock, in
// a private folder per test process. The host sees only the module's public
// headers; the tests look into the module's record as well (scnmod.h).
#pragma once

#include "spimstk/testdir.h"

#include <eventlog.h>
#include <host.h>
#include <pmgpi.h>
#include <pmsim.h>
#include <scnmod.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace scenario {

using namespace zev::pm;

class Scenario : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        zev::pm::reset();
        zev::gpi::reset_desktop(1024, 768);
        use_virtual_clock(true);
        zev::clear_events();
        clear_message_box_transcript();
        host = std::make_unique<zevhost::Host>();
        host->profile().set_path((dir.path() / "zevhost.profile").string());
    }

    void TearDown() override
    {
        host.reset();
        zev::pm::reset();
    }

    static spimstk::Config config(USHORT cls = 7, BYTE family = 4)
    {
        spimstk::Config c;
        c.scannerClass = cls;
        c.family = family;
        c.speedMMps = 40;
        return c;
    }

    // Installs the scanner and the module and opens the scanner window.
    void start(const spimstk::Config &c = config(), bool open = true)
    {
        std::string error;
        ASSERT_TRUE(host->install_scanner(c, &error)) << error;
        ASSERT_TRUE(host->init_module(&ZevInit, &ZevQueryScanModes, &error)) << error;
        if (open) {
            host->open_scanner();
            ASSERT_TRUE(host->scanner_frame());
        }
    }

    HWND frame() { return host->scanner_frame(); }
    HWND client() { return host->scanner_client(); }
    HWND sysmenu() { return WinWindowFromID(frame(), FID_SYSMENU); }
    HWND strip() { return client() ? WinWindowFromID(client(), ID_PROGRESS) : NULLHANDLE; }
    USHORT strip_percent() { return strip() ? WinQueryWindowUShort(strip(), 0) : 0xFFFF; }
    std::string strip_text()
    {
        char b[128] = "";
        if (strip()) WinQueryWindowText(strip(), sizeof b, b);
        return b;
    }
    bool disabled(USHORT id)
    {
        return SHORT1FROMMR(WinSendMsg(sysmenu(), MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                       MPFROMSHORT(MIA_DISABLED))) != 0;
    }

    void activate()
    {
        WinSetActiveWindow(HWND_DESKTOP, frame());
        WinSetFocus(HWND_DESKTOP, client());
    }
    // A key with Ctrl on the scanner window, as the accelerators see it.
    void ctrl(char ch)
    {
        activate();
        input::character(ch, input::Ctrl);
    }
    void esc()
    {
        activate();
        input::key(VK_ESC);
    }

    // Runs a dialog opened by the action; `steps` acts in it once, then the
    // button `end` closes it. Returns whether a dialog opened.
    bool in_dialog(const std::function<void()> &action, const std::function<void(HWND)> &steps,
                   ULONG end = DID_OK)
    {
        bool opened = false;
        set_modal_driver([&](HWND dlg) {
            if (opened) return;
            opened = true;
            steps(dlg);
            input::click(WinWindowFromID(dlg, end));
        });
        action();
        set_modal_driver(nullptr);
        return opened;
    }

    // Waits (virtual time) until neither a warm-up nor a scan runs.
    void run_to_idle(unsigned maxMs = 600000)
    {
        for (unsigned t = 0; t < maxMs; t += 100) {
            if (!Scanner.fScanProcessActive && !Scanner.fWarmUpActive) return;
            host->advance(100);
        }
        FAIL() << "still busy";
    }

    zevtest::TestDir dir;
    std::unique_ptr<zevhost::Host> host;
};

} // namespace scenario
