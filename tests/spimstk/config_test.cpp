// The device's configuration from text and from command-line flags.
#include "testdir.h"

#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace spimstk;

TEST(Config, TextFileKeys)
{
    Config c;
    std::string err;
    ASSERT_TRUE(parse_config_text("# a grey hand-held on a mode switch\n"
                                  "class = 4\nfamily=9\nswitch=0x40\n"
                                  "speed=0  # instant\nlength=25.4\nlines-per-read=8\n"
                                  "manufacturer=Acme Optics\nspi-version=2.1\n"
                                  "read-error=100:31\nstall=50:2000\n"
                                  "fault=set:nth=2:rc=31\nfault=start:status=768\n",
                                  c, &err))
        << err;
    EXPECT_EQ(c.scannerClass, 4);
    EXPECT_EQ(c.family, 9);
    EXPECT_EQ(c.switchMode, 0x40);
    EXPECT_EQ(c.speedMMps, 0);
    EXPECT_EQ(c.pageLengthMM, 25.4);
    EXPECT_EQ(c.maxLinesPerRead, 8u);
    EXPECT_EQ(c.manufacturer, "Acme Optics");
    EXPECT_EQ(c.spiMajor, 2);
    EXPECT_EQ(c.spiMinor, 1);
    EXPECT_EQ(c.readErrorLine, 100);
    EXPECT_EQ(c.readErrorRc, 31u);
    EXPECT_EQ(c.stallLine, 50);
    EXPECT_EQ(c.stallMs, 2000);
    ASSERT_EQ(c.faults.size(), 2u);
    EXPECT_EQ(c.faults[0].op, SPI_SETDEVPARAMS);
    EXPECT_EQ(c.faults[0].nth, 2u);
    EXPECT_EQ(c.faults[0].rc, 31u);
    EXPECT_EQ(c.faults[1].op, SPI_STARTSCAN);
    EXPECT_EQ(c.faults[1].status, 768);
}

TEST(Config, BadLinesAreReportedWithTheirNumber)
{
    const char *bad[] = {"class=65536\n", "family=3\n",     "speed=-1\n",
                         "colour=1\n",    "mask=0x1FFFF\n", "justtext\n",
                         "fault=warp\n",  "fault=set:rc\n", "read-error=x\n"};
    for (const char *text : bad) {
        Config c;
        std::string err;
        EXPECT_FALSE(parse_config_text(std::string("irq=5\n") + text, c, &err)) << text;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    }
}

TEST(Config, FlagsAndAFileFromTheCommandLine)
{
    zevtest::TestDir dir;
    {
        std::ofstream f("spimstk-test.conf");
        f << "family=1\nclass=6\n";
    }
    std::string a0 = "host", a1 = "--scanner-config=spimstk-test.conf", a2 = "scan.png",
                a3 = "--scanner-held", a4 = "--scanner-stall=3", a5 = "-o";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    int argc = 6;
    Config c;
    std::string err;
    ASSERT_TRUE(parse_args(argc, argv, c, &err)) << err;
    EXPECT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "scan.png");
    EXPECT_STREQ(argv[2], "-o");
    EXPECT_EQ(argv[3], nullptr);
    EXPECT_EQ(c.family, 1);
    EXPECT_EQ(c.scannerClass, 6);
    EXPECT_TRUE(c.heldElsewhere);
    EXPECT_EQ(c.stallLine, 3);
    EXPECT_EQ(c.stallMs, -1); // until stopped

    std::string b1 = "--scanner-nosuch=1";
    char *argv2[] = {a0.data(), b1.data(), nullptr};
    argc = 2;
    EXPECT_FALSE(parse_args(argc, argv2, c, &err));
}

} // namespace
