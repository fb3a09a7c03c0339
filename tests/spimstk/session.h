// session.h -- a simulated scanner installed and opened the way the module
// opens it, with typed requests.
#pragma once

#include "testdir.h"

#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

namespace zevtest {

// Passed to DosOpen unchanged by open(); device_test.cpp opens the device with the same two
// literal values.
constexpr ULONG kModuleOpenFlags = 0x0001;
constexpr ULONG kModuleOpenMode = 0x2012;

class Session
{
  public:
    // Installs before opening so that the device name exists for DosOpen; with openNow false, h
    // stays 0 until the test calls open().
    explicit Session(spimstk::Config cfg = {}, bool openNow = true)
    {
        dev = spimstk::install(cfg);
        if (openNow) {
            EXPECT_EQ(open(), NO_ERROR);
        }
    }
    // Closes a handle still open before uninstalling; close() resets h, so a handle already closed
    // is not closed again here.
    ~Session()
    {
        if (h) DosClose(h);
        spimstk::uninstall();
    }
    APIRET open()
    {
        ULONG action = 0;
        return DosOpen(spimstk::kDeviceName, &h, &action, 0, 0, kModuleOpenFlags, kModuleOpenMode,
                       nullptr);
    }
    void close()
    {
        if (h) DosClose(h);
        h = 0;
    }
    // The packet is the parameter area, with no data area; the device answers into it, and the
    // return value is the call's code, not the packet's status.
    template <class T> APIRET req(ULONG fn, T &packet)
    {
        ULONG len = sizeof(T);
        return DosDevIOCtl(h, IOCTL_SPI, fn, &packet, sizeof(T), &len, nullptr, 0, nullptr);
    }
    APIRET cmd(ULONG fn)
    {
        ULONG len = 0;
        return DosDevIOCtl(h, IOCTL_SPI, fn, nullptr, 0, &len, nullptr, 0, nullptr);
    }
    // Set, then query: the parameters the device ended up with.
    DEVPARAMS set(USHORT mode, USHORT hres = 0, USHORT vres = 0)
    {
        DEVPARAMS dp{};
        dp.usScanMode = mode;
        dp.usHRes = hres;
        dp.usVRes = vres;
        EXPECT_EQ(req(SPI_SETDEVPARAMS, dp), NO_ERROR);
        // The query must report the same error word the set left.
        const USHORT setStatus = dp.cp.usError;
        EXPECT_EQ(req(SPI_QUERYDEVPARAMS, dp), NO_ERROR);
        EXPECT_EQ(+dp.cp.usError, setStatus);
        return dp;
    }
    STARTSCAN start(USHORT lines = 0)
    {
        STARTSCAN ss{};
        ss.usScanCtrl = 0x1A;
        // Taken from the device's current parameters, so set() should run first.
        ss.usBytesPerLine = dev->current_params().u.cBytesPerLine;
        ss.usNumLinesTotal = lines;
        EXPECT_EQ(req(SPI_STARTSCAN, ss), NO_ERROR);
        return ss;
    }
    ULONG read(std::vector<BYTE> &buf, APIRET *rc = nullptr)
    {
        ULONG got = 0;
        const APIRET r = DosRead(h, buf.data(), static_cast<ULONG>(buf.size()), &got);
        // With rc given, the caller judges the code itself; the byte count is returned either way.
        if (rc)
            *rc = r;
        else
            EXPECT_EQ(r, NO_ERROR);
        return got;
    }

    TestDir dir;
    std::shared_ptr<spimstk::Device> dev;
    HFILE h = 0;
};

inline spimstk::Config instant(spimstk::Config c = {})
{
    c.speedMMps = 0;
    return c;
}

} // namespace zevtest
