// Scans: the start answer, whole lines, the end of the data, stop requests
// against pending reads, the sweep on a manual clock, and the read faults.
#include "session.h"

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace spimstk;
using zevtest::instant;
using zevtest::Session;

// Waits (really) until a read is parked in the device.
void wait_for_pending(Device &d, int n = 1)
{
    for (int i = 0; i < 5000 && d.pending_reads() != n; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(d.pending_reads(), n);
}

TEST(Scan, StartAnswersRunningAndLinesComeWhole)
{
    Config c = instant();
    c.pageLengthMM = 2.54; // 40 lines at 400 dpi
    Session s(c);
    s.set(SPIMODE_GRAY256);
    const STARTSCAN ss = s.start();
    EXPECT_EQ(+ss.cp.usError, 0);
    EXPECT_EQ(+ss.usStatus, 1);
    EXPECT_EQ(s.dev->lines_total(), 40u);

    std::vector<BYTE> buf(65535);
    ULONG got = s.read(buf);
    EXPECT_EQ(got, 39u * 1653); // as many whole lines as fit
    got = s.read(buf);
    EXPECT_EQ(got, 1653u);
    EXPECT_EQ(s.read(buf), 0u); // end of the page
    EXPECT_EQ(s.read(buf), 0u);
}

TEST(Scan, LinesTotalOfTheStartRequestLimitsTheScan)
{
    Session s(instant());
    s.set(SPIMODE_MONO_TXT);
    s.start(10);
    std::vector<BYTE> buf(65535);
    EXPECT_EQ(s.read(buf), 10u * 207);
    EXPECT_EQ(s.read(buf), 0u);
}

TEST(Scan, SmallBuffersGetPartsOfALineAndLimitsHold)
{
    Config c = instant();
    c.maxLinesPerRead = 3;
    Session s(c);
    s.set(SPIMODE_MONO_TXT);
    s.start(20);
    std::vector<BYTE> small(100), big(65535);
    EXPECT_EQ(s.read(small), 100u);
    EXPECT_EQ(s.read(big), 107u + 2 * 207); // the rest of line 0, then whole lines
    EXPECT_EQ(s.dev->lines_delivered(), 3u);
    EXPECT_EQ(s.read(big), 3u * 207);
    EXPECT_EQ(s.dev->lines_delivered(), 6u);
    std::vector<BYTE> odd(300);
    EXPECT_EQ(s.read(odd), 207u); // a read ends at a line's end when it can
}

TEST(Scan, ReadsBeforeAStartOrAfterAStopBringNothing)
{
    Session s(instant());
    std::vector<BYTE> buf(4096);
    EXPECT_EQ(s.read(buf), 0u);
    s.set(SPIMODE_MONO_TXT);
    s.start();
    EXPECT_GT(s.read(buf), 0u);
    EXPECT_EQ(s.cmd(SPI_STOPSCAN), NO_ERROR);
    EXPECT_EQ(s.read(buf), 0u);
}

// The sweep at 25.4 mm/s and 100 dpi makes one line every 10 ms.
TEST(Scan, TheSweepPacesTheLinesOnTheClock)
{
    auto clock = std::make_shared<ManualClock>();
    Config c;
    c.speedMMps = 25.4;
    c.clock = clock;
    Session s(c);
    s.set(SPIMODE_GRAY256, 100, 100);
    s.start(50);
    std::vector<BYTE> buf(65535);

    ULONG got = 0;
    std::thread reader([&] { got = s.read(buf); });
    wait_for_pending(*s.dev);
    clock->advance(25ms);
    reader.join();
    EXPECT_EQ(got, 2u * 413);

    clock->advance(1s); // the whole rest is swept
    EXPECT_EQ(s.read(buf), 48u * 413);
    EXPECT_EQ(s.read(buf), 0u);
}

TEST(Scan, AStopEndsAPendingRead)
{
    auto clock = std::make_shared<ManualClock>();
    Config c;
    c.speedMMps = 10;
    c.clock = clock;
    Session s(c);
    s.set(SPIMODE_GRAY256);
    s.start();
    std::vector<BYTE> buf(65535);
    ULONG got = 99;
    APIRET rc = 99;
    std::thread reader([&] { got = s.read(buf, &rc); });
    wait_for_pending(*s.dev);
    EXPECT_EQ(s.cmd(SPI_STOPSCAN), NO_ERROR); // accepted while the read waits
    reader.join();
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_EQ(got, 0u);
}

TEST(Scan, ClosingTheHandleEndsAPendingRead)
{
    auto clock = std::make_shared<ManualClock>();
    Config c;
    c.speedMMps = 10;
    c.clock = clock;
    Session s(c);
    s.set(SPIMODE_GRAY256);
    s.start();
    std::vector<BYTE> buf(65535);
    const HFILE h = s.h;
    ULONG got = 99;
    std::thread reader([&] { DosRead(h, buf.data(), 65535, &got); });
    wait_for_pending(*s.dev);
    s.close();
    reader.join();
    EXPECT_EQ(got, 0u);
}

// On the real clock with a fast sweep: the read waits for the head and
// then gets its lines.
TEST(Scan, RealClockSweep)
{
    Config c;
    c.speedMMps = 1000;
    Session s(c);
    s.set(SPIMODE_GRAY256, 100, 100);
    s.start(20); // 20 lines of 0.254 mm: about 5 ms
    std::vector<BYTE> buf(65535);
    ULONG total = 0;
    for (ULONG got; (got = s.read(buf)) != 0;) total += got;
    EXPECT_EQ(total, 20u * 413);
}

TEST(Scan, ReadErrorAtLineN)
{
    Config c = instant();
    c.readErrorLine = 5;
    c.readErrorRc = ERROR_GEN_FAILURE;
    Session s(c);
    s.set(SPIMODE_MONO_TXT);
    s.start(20);
    std::vector<BYTE> buf(65535);
    EXPECT_EQ(s.read(buf), 5u * 207);
    APIRET rc = 0;
    EXPECT_EQ(s.read(buf, &rc), 0u);
    EXPECT_EQ(rc, ERROR_GEN_FAILURE);
    EXPECT_EQ(s.read(buf, &rc), 0u);
    EXPECT_EQ(rc, NO_ERROR);
}

TEST(Scan, StallHoldsTheHeadForAWhile)
{
    auto clock = std::make_shared<ManualClock>();
    Config c = instant();
    c.stallLine = 4;
    c.stallMs = 500;
    c.clock = clock;
    Session s(c);
    s.set(SPIMODE_MONO_TXT);
    s.start(10);
    std::vector<BYTE> buf(65535);
    EXPECT_EQ(s.read(buf), 4u * 207);
    ULONG got = 0;
    std::thread reader([&] { got = s.read(buf); });
    wait_for_pending(*s.dev);
    clock->advance(499ms);
    wait_for_pending(*s.dev); // still waiting
    clock->advance(1ms);
    reader.join();
    EXPECT_EQ(got, 6u * 207);
}

TEST(Scan, EndlessStallLastsUntilTheStop)
{
    Config c = instant(); // real clock: the stall must not depend on it
    c.stallLine = 2;
    Session s(c);
    s.set(SPIMODE_MONO_TXT);
    s.start(10);
    std::vector<BYTE> buf(65535);
    EXPECT_EQ(s.read(buf), 2u * 207);
    ULONG got = 99;
    std::thread reader([&] { got = s.read(buf); });
    wait_for_pending(*s.dev);
    s.cmd(SPI_STOPSCAN);
    reader.join();
    EXPECT_EQ(got, 0u);
}

TEST(Scan, ReportedLineLengthIsWhatIsDelivered)
{
    std::vector<BYTE> buf(65535);
    {
        Config c = instant();
        c.bytesPerLineOverride = 0;
        Session s(c);
        s.set(SPIMODE_GRAY256);
        s.start(5);
        EXPECT_EQ(s.read(buf), 0u); // lines of no bytes: no data at all
    }

    Config d = instant();
    d.bytesPerLineOverride = 2000; // longer than the head: zeros behind
    Session t(d);
    t.set(SPIMODE_GRAY256);
    t.start(2);
    EXPECT_EQ(t.read(buf), 4000u);
    EXPECT_EQ(buf[1999], 0);
    EXPECT_EQ(buf[1652], 255); // the page's top margin is white
}

TEST(Scan, StartIsRefusedWhileASetIsRefused)
{
    Config c = instant();
    c.family = 9;
    Session s(c);
    EXPECT_EQ(+s.set(SPIMODE_GRAY16).cp.usError, kStatusModeSwitch);
    STARTSCAN ss{};
    ASSERT_EQ(s.req(SPI_STARTSCAN, ss), NO_ERROR);
    EXPECT_EQ(+ss.cp.usError, kStatusModeSwitch);
    EXPECT_EQ(+ss.usStatus, 0);
    EXPECT_FALSE(s.dev->scanning());
}

} // namespace
