// module.h -- the whole scanner module as a host meets it: ZevInit, then
// pfnOpen, with three windows of the test's own in the host's places (the
// main window that receives images, the area the frame is made in, the
// profile window). Those windows and the module's two window classes are
// recorded (recorder.h), so the tests compare what went where, in which
// order, with tables. Behind the module, the simulated scanner; the window
// system runs on the virtual clock.
#pragma once

#include "../spimstk/testdir.h"

#include <eventlog.h>
#include <pmgpi.h>
#include <pmkit.h>
#include <pmproc.h>
#include <pmres.h>
#include <pmsim.h>
#include <recorder.h>
#include <scnmod.h>
#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zevtest {

// What the host's windows were told.
struct HostLog
{
    std::map<std::string, std::string> profile; // what HOSTM_QUERYPROFILE answers
    std::vector<std::string> queried;           // keys of HOSTM_QUERYPROFILE, in order
    std::vector<std::pair<std::string, std::string>> written; // HOSTM_WRITEPROFILE
    std::vector<std::string> titleAtAddFrame;                 // the frame's title when it was added
    std::vector<HIMAGE> images;                               // HOSTM_IMAGEREADY, now the host's
};

inline HostLog g_host;

inline MRESULT host_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case HOSTM_QUERYPROFILE: {
        const std::string key = static_cast<const char *>(PVOIDFROMMP(mp1));
        g_host.queried.push_back(key);
        const std::string value = g_host.profile[key].substr(0, SCN_PROFILE_LEN - 1);
        std::memcpy(PVOIDFROMMP(mp2), value.c_str(), value.size() + 1);
        return MRFROMLONG(TRUE);
    }
    case HOSTM_WRITEPROFILE:
        g_host.written.emplace_back(static_cast<const char *>(PVOIDFROMMP(mp1)),
                                    static_cast<const char *>(PVOIDFROMMP(mp2)));
        return MRFROMLONG(TRUE);
    case HOSTM_ADDFRAME: {
        char title[64] = "";
        WinQueryWindowText(HWNDFROMMP(mp1), sizeof title, title);
        g_host.titleAtAddFrame.push_back(title);
        return 0;
    }
    case HOSTM_IMAGEREADY:
        g_host.images.push_back(static_cast<HIMAGE>(PVOIDFROMMP(mp1)));
        return 0;
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

class Module : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        zev::pm::reset();
        zev::gpi::reset_desktop(1024, 768);
        zev::pm::use_virtual_clock(true);
        zev::clear_events();
        zev::pm::clear_message_box_transcript();
        clear_log();
        g_host = HostLog{};
        name_message(HOSTM_REGISTERCLIENT, "HOSTM_REGISTERCLIENT");
        name_message(HOSTM_QUERYPROFILE, "HOSTM_QUERYPROFILE");
        name_message(HOSTM_WRITEPROFILE, "HOSTM_WRITEPROFILE");
        name_message(HOSTM_PROFILECHANGED, "HOSTM_PROFILECHANGED");
        name_message(HOSTM_ADDFRAME, "HOSTM_ADDFRAME");
        name_message(HOSTM_IMAGEREADY, "HOSTM_IMAGEREADY");
        name_message(SCNM_STARTSCAN, "SCNM_STARTSCAN");

        ASSERT_TRUE(ClsRegisterClassProcess(1));
        WinRegisterClass(1, "TestHost", recording<host_proc>, CS_SIZEREDRAW, 0);
        main = host_window(0, 0, 1024, 768);
        area = WinCreateWindow(main, "TestHost", nullptr, WS_VISIBLE, 0, 0, 1024, 740, main,
                               HWND_TOP, 2, nullptr, nullptr);
        prof = WinCreateWindow(HWND_OBJECT, "TestHost", nullptr, 0, 0, 0, 0, 0, NULLHANDLE,
                               HWND_TOP, 3, nullptr, nullptr);

        hmod = zev::res::find_module(SCN_MODULE_NAME);
        ASSERT_TRUE(hmod);
        zi.cb = sizeof zi;
        ASSERT_EQ(ZevInit(&zi, hmod, main), 0u);
        ASSERT_TRUE(record_class(WC_MUSTEKFRAME));
        ASSERT_TRUE(record_class(WC_MUSTEKCLIENT));
        clear_log();
    }

    void TearDown() override
    {
        if (client && WinIsWindow(0, client)) WinSendMsg(client, WM_CLOSE, MPVOID, MPVOID);
        ScnWaitReadThread();
        ScnSPIClose(&Scanner);
        for (HIMAGE h : g_host.images) PyxDeleteImage(h);
        g_host = HostLog{};
        zev::pm::reset();
        spimstk::uninstall();
    }

    static HWND host_window(LONG x, LONG y, LONG cx, LONG cy)
    {
        return WinCreateWindow(HWND_DESKTOP, "TestHost", nullptr, WS_VISIBLE, x, y, cx, cy,
                               NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    }

    // Model 7 (105 mm colour), family 4, delivering at once.
    static spimstk::Config config()
    {
        spimstk::Config c;
        c.scannerClass = 7;
        c.family = 4;
        c.speedMMps = 0;
        return c;
    }

    // pfnOpen as the host calls it; the frame and its windows afterwards.
    void open(const spimstk::Config &c = config())
    {
        dev = spimstk::install(c);
        auto pfnOpen = zev::proc::procedure<ULONG(HIMAGE, HWND, HWND, PSZ)>(zi.pfnOpen);
        ASSERT_TRUE(pfnOpen);
        EXPECT_EQ(pfnOpen(nullptr, area, prof, nullptr), 0u);
        zev::pm::run_until_idle();
        view = Scanner.hwndView;
        client = view ? WinQueryWindow(view, QW_PARENT) : NULLHANDLE;
        frame = client ? WinQueryWindow(client, QW_PARENT) : NULLHANDLE;
    }

    void command(USHORT id) { WinSendMsg(client, WM_COMMAND, MPFROMSHORT(id), MPVOID); }

    // Runs the virtual clock in 100-ms steps until neither a warm-up nor a
    // scan runs; the reading thread gets real time in between.
    bool run_until_idle(int maxTicks = 6000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            if (!Scanner.fScanProcessActive && !Scanner.fWarmUpActive) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            zev::pm::advance(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Waits (real time, bounded) until the reading thread has seen the end
    // of the data; the scan still runs until the view's next poll.
    static bool wait_for_data_end()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Scanner.fScanProcessActive && ScnSharedLoad(&Scanner, SS_STATUS) != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // The windows whose messages the tables speak of.
    std::vector<Msg> messages() const { return log_of({main, area, prof, client, view}); }

    TestDir dir;
    std::shared_ptr<spimstk::Device> dev;
    ZEVINFO zi{};
    HMODULE hmod = 0;
    HWND main = NULLHANDLE, area = NULLHANDLE, prof = NULLHANDLE;
    HWND frame = NULLHANDLE, client = NULLHANDLE, view = NULLHANDLE;
};

} // namespace zevtest
