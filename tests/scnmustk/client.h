// client.h -- the module's driver client against a simulated scanner in a
// private folder, with the request log as names and the debug log as lines.
#pragma once

#include "../spimstk/testdir.h"

#include <scnmustk.h>
#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zevtest {

inline spimstk::Config model(USHORT cls, BYTE family)
{
    spimstk::Config c;
    c.scannerClass = cls;
    c.family = family;
    c.speedMMps = 0;
    return c;
}

class Client : public ::testing::Test
{
  protected:
    ~Client() override
    {
        SCANNER tmp{};
        ScnSPIClose(&tmp);
        spimstk::uninstall();
    }

    void install(const spimstk::Config &c) { dev = spimstk::install(c); }

    // What instance creation does with the driver, with the defaults of
    // the record in between.
    void create(const char *settings = nullptr)
    {
        ScnSPIOpen(&s);
        ASSERT_EQ(s.ulError, 0u);
        ScnSPIGetSPIInfo(&s, &s.si);
        ScnSPIGetDevInfo(&s, &s.di);
        ScnSPIGetDevCapas(&s, 0, &s.dc);
        ASSERT_EQ(s.ulError, 0u);
        s.cxScanner = s.dc.usScanWidthMM;
        s.cyScanner = 100;
        s.cxSel = s.cxScanner;
        s.cySel = 100;
        s.fDisplay = s.fImageScroll = 1;
        s.usTimeout = 30;
        s.fWarmUp = 1;
        s.usWarmUpFirst = 120;
        s.usWarmUpNext = 55;
        if (settings) {
            char buf[SCN_PROFILE_LEN] = {};
            std::strncpy(buf, settings, sizeof buf - 1);
            ProfileStringExtract(&s, buf);
        }
        ScnSPIGetDevParams(&s);
    }

    // The device's log as names: open, close, read, and the SPI requests.
    std::vector<std::string> requests(bool withReads = false) const
    {
        static const char *names[] = {"spiinfo", "devinfo", "reset", "capas",
                                      "query",   "set",     "start", "stop"};
        std::vector<std::string> out;
        for (const auto &e : dev->log()) switch (e.kind) {
            case spimstk::LogEntry::Open:
                out.push_back("open");
                break;
            case spimstk::LogEntry::Close:
                out.push_back("close");
                break;
            case spimstk::LogEntry::Read:
                if (withReads) out.push_back("read");
                break;
            case spimstk::LogEntry::IOCtl:
                out.push_back(e.function < 8 ? names[e.function] : "?");
                break;
            }
        return out;
    }

    std::vector<std::string> debug_log() const
    {
        std::ifstream in(dir.path() / "mustek.dbg");
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    TestDir dir;
    std::shared_ptr<spimstk::Device> dev;
    SCANNER s{};
};

using Names = std::vector<std::string>;

} // namespace zevtest
