// scanframe.h -- a scanner window of the tests' own: a frame made with
// UTIL_WindowCreate whose system menu holds the scan's items (104 inside a
// conditional cascade, 192, 190), a small client that forwards the stop
// command to the live view and runs DlgStartScan on SCNM_STARTSCAN, and the
// live view itself; behind it the simulated scanner, on the virtual clock.
#pragma once

#include "../spimstk/testdir.h"

#include <eventlog.h>
#include <pmgpi.h>
#include <pmkit.h>
#include <pmres.h>
#include <pmsim.h>
#include <scnwin.h>
#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace zevtest {

inline constexpr const char *kScannerName = "Mustek Handy Scanner";

inline MRESULT test_client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    auto *s = static_cast<SCANNER *>(msg == WM_CREATE ? PVOIDFROMMP(mp1)
                                                      : WinQueryWindowPtr(hwnd, QWL_USER));
    switch (msg) {
    case WM_CREATE:
        WinSetWindowPtr(hwnd, QWL_USER, s);
        s->hwndView = WinCreateWindow(hwnd, WC_MUSTEKCLIENT, nullptr, 0, 0, 0, 0, 0, hwnd, HWND_TOP,
                                      ID_SCANVIEW, s, nullptr);
        break;
    case WM_COMMAND:
        if (s && SHORT1FROMMP(mp1) == DID_CANCEL && s->fScanProcessActive)
            WinSendMsg(s->hwndView, WM_COMMAND, mp1, 0);
        return 0;
    case SCNM_STARTSCAN:
        DlgStartScan(hwnd, s);
        return 0;
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline HMODULE test_menu_module()
{
    using zev::res::MenuItem;
    static const MenuItem open[] = {
        {IDM_SETTINGS, "~Einstellungen...\tStrg+E", 0x2000, 0, nullptr},
        {160, "~Info...\tStrg+I", MIS_TEXT, 0, nullptr},
    };
    static const zev::res::Menu openMenu{open};
    static const MenuItem sys[] = {
        {103, "~Öffnen", MIS_SUBMENU | 0x0100, 0, &openMenu},
        {IDM_SCAN, "~Scannen\tStrg+S", MIS_TEXT, 0, nullptr},
        {IDM_TAKEOVER, "Über~nehmen\tStrg+N", MIS_TEXT, 0, nullptr},
    };
    static const zev::res::Menu sysMenu{sys};
    static const MenuItem top[] = {{SC_SYSMENU, nullptr, MIS_TEXT | MIS_SUBMENU, 0, &sysMenu}};
    static const zev::res::MenuResource menus[] = {{ID_SCANNER, {top}}};
    static const zev::res::ResourceTable table{.menus = menus};
    return zev::res::register_module("ScanTestMenu", table);
}

class ScanFrame : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        zev::pm::reset();
        zev::gpi::reset_desktop(1024, 768);
        zev::pm::use_virtual_clock(true);
        zev::clear_events();
        zev::pm::clear_message_box_transcript();
        ClsRegisterClassProcess(1);
        WinRegisterClass(1, WC_MUSTEKCLIENT, ScannerWndProc, CS_SIZEREDRAW, 4);
        WinRegisterClass(1, "ScanTestClient", test_client_proc, 0, 4);
        WinRegisterClass(1, "ScanTestHost", WinDefWindowProc, 0, 0);
        hmod = ScnRegisterResources();
    }

    void TearDown() override
    {
        if (s.fScanProcessActive && view) WinSendMsg(view, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
        ScnWaitReadThread();
        ScnSPIClose(&s);
        if (view) DlgDeleteMemoryPS(view, &s);
        if (s.hImage) PyxDeleteImage(s.hImage);
        zev::pm::reset();
        spimstk::uninstall();
    }

    // Model 7 (105 mm colour), family 4; speed 0 is instant, a manual
    // clock lets the test decide when lines are ready.
    static spimstk::Config config(double speed = 0, bool manual = false)
    {
        spimstk::Config c;
        c.scannerClass = 7;
        c.family = 4;
        c.speedMMps = speed;
        if (manual) c.clock = std::make_shared<spimstk::ManualClock>();
        return c;
    }

    // What instance creation and the frame window do, in short, with the
    // row of the given mode bit selected.
    void open(const spimstk::Config &c, USHORT modeBit)
    {
        dev = spimstk::install(c);
        clock = std::dynamic_pointer_cast<spimstk::ManualClock>(c.clock);
        open_instance(modeBit, 100);
    }

    // The same on whatever device is installed as "SPI$MSTK": the scan area
    // is the device's whole width and `lengthMM`.
    void open_instance(USHORT modeBit, USHORT lengthMM)
    {
        ScnSPIOpen(&s);
        ASSERT_EQ(s.ulError, 0u);
        ScnSPIGetSPIInfo(&s, &s.si);
        ScnSPIGetDevInfo(&s, &s.di);
        ScnSPIGetDevCapas(&s, 0, &s.dc);
        s.hModule = hmod;
        s.pszFName = const_cast<PSZ>(kScannerName);
        s.cxScanner = s.dc.usScanWidthMM;
        s.cyScanner = lengthMM;
        s.cxSel = s.cxScanner;
        s.cySel = lengthMM;
        s.fDisplay = s.fImageScroll = 1;
        s.usTimeout = 30;
        ScnSPIGetDevParams(&s);
        ASSERT_EQ(s.ulError, 0u);
        bool found = false;
        for (USHORT i = 0; i < 12 && !found; ++i) {
            if (s.Mode[i].fAvailable && s.Mode[i].dp.usScanMode == modeBit) {
                s.usMode = i;
                found = true;
            }
        }
        ASSERT_TRUE(found) << "mode " << modeBit;

        frame = UTIL_WindowCreate(host, ID_SCANNER, FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER,
                                  hmod, "ScanTestClient", &s);
        ASSERT_TRUE(frame);
        client = WinWindowFromID(frame, FID_CLIENT);
        view = s.hwndView;
        ASSERT_TRUE(view);
        s.ulError = 0; // a failed memory space is never shown
        replace_system_menu();
        WinSetWindowText(frame, kScannerName);
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 700, 500, 0x8B);
        WinSetWindowPos(view, HWND_TOP, 10, 40, 400, 300, 0x8B);
        zev::pm::run_until_idle();
    }

    void replace_system_menu()
    {
        HWND loaded = WinLoadMenu(HWND_OBJECT, test_menu_module(), ID_SCANNER);
        ASSERT_TRUE(loaded);
        sysmenu = WinWindowFromID(frame, FID_SYSMENU);
        MENUITEM miSys, miNew;
        ASSERT_TRUE(WinSendMsg(sysmenu, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &miSys));
        ASSERT_TRUE(WinSendMsg(loaded, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &miNew));
        WinDestroyWindow(miSys.hwndSubMenu);
        miSys.hwndSubMenu = miNew.hwndSubMenu;
        ASSERT_TRUE(WinSendMsg(sysmenu, MM_SETITEM, MPFROM2SHORT(0, FALSE), &miSys));
    }

    // Command 192 without warm-up, as the frame client runs it.
    void start()
    {
        ScnSPISetDevParams(&s);
        SystemMenuItemsDisable(client, MIA_DISABLED);
        Item_CreateImageDisable(client, MIA_DISABLED);
        if (s.ulError) ScnMessage(client, static_cast<USHORT>(s.ulError), 0, hmod);
        WinSendMsg(client, SCNM_STARTSCAN, 0, 0);
    }

    bool disabled(USHORT id) const
    {
        return (SHORT1FROMMR(WinSendMsg(sysmenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                        MPFROMSHORT(MIA_DISABLED))) &
                MIA_DISABLED) != 0;
    }

    std::string title() const
    {
        char t[128] = {};
        WinQueryWindowText(frame, sizeof t, t);
        return t;
    }

    HWND strip() const { return WinWindowFromID(client, ID_PROGRESS); }
    USHORT xferred() { return ScnSharedLoad(&s, SS_XFERRED); }

    static void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i) zev::pm::advance(std::chrono::milliseconds(100));
    }

    // Waits (in real time, bounded) for the reading thread.
    template <class Pred> static bool wait_for(Pred pred)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Moves the sweep on and waits until the thread has converted every line
    // the device handed out.
    void sweep(std::chrono::milliseconds d)
    {
        clock->advance(d);
        // A read counts as pending from its start: the state must hold still
        // for a moment before it counts as settled.
        for (int settled = 0; settled < 3;) {
            const ULONG before = dev->lines_delivered();
            ASSERT_TRUE(wait_for(
                [&] { return dev->pending_reads() > 0 && xferred() == dev->lines_delivered(); }));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            settled = dev->lines_delivered() == before && xferred() == before ? settled + 1 : 0;
        }
    }

    std::vector<std::string> events(const std::string &kind) const
    {
        std::vector<std::string> out;
        for (const auto &e : zev::events())
            if (e.kind == kind) out.push_back(e.detail);
        return out;
    }

    std::vector<std::string> debug_log() const
    {
        std::ifstream in(dir.path() / "mustek.dbg");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    bool requested(ULONG function) const
    {
        for (ULONG f : dev->request_order())
            if (f == function) return true;
        return false;
    }

    HWND host = HWND_DESKTOP; // the frame's parent: the host's area
    TestDir dir;
    std::shared_ptr<spimstk::Device> dev;
    std::shared_ptr<spimstk::ManualClock> clock;
    SCANNER s{};
    HMODULE hmod = 0;
    HWND frame = NULLHANDLE, client = NULLHANDLE, view = NULLHANDLE, sysmenu = NULLHANDLE;
};

} // namespace zevtest
