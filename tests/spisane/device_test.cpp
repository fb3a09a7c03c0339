// The device's answers to the driver requests on SANE's test backend,
// reached as the module reaches it (DosOpen, DosDevIOCtl, DosRead), and the
// module's driver client on it.

#include "../spimstk/testdir.h"
#include "sanetest.h"

#include <scnmustk.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include <sys/wait.h>

using namespace zevtest;

namespace {

// Each test installs and opens the device through open(); the TestDir member keeps lock files
// apart, and TearDown closes whatever handle is left and uninstalls.
class SaneDevice : public ::testing::Test
{
  protected:
    void SetUp() override { ZEV_REQUIRE_SANE_TEST_BACKEND(); }
    void TearDown() override
    {
        if (h) DosClose(h);
        spisane::uninstall();
    }

    // ASSERT_EQ here only returns from this helper, not from the test.
    void open(std::vector<std::pair<std::string, std::string>> options = {}, USHORT dpi = 0)
    {
        spisane::Config c;
        c.device = "test:0";
        c.resolution = dpi;
        c.options = std::move(options);
        dev = spisane::install(c);
        ULONG action = 0;
        ASSERT_EQ(DosOpen("SPI$MSTK", &h, &action, 0, 0, 0x0001, 0x2012, nullptr), NO_ERROR);
    }

    // Returns the packet's own status word; the call itself is expected to succeed, so a refusal
    // shows up only in the returned word.
    template <class Packet> USHORT request(ULONG function, Packet &p)
    {
        ULONG len = sizeof p;
        EXPECT_EQ(DosDevIOCtl(h, IOCTL_SPI, function, &p, sizeof p, &len, nullptr, 0, nullptr),
                  NO_ERROR);
        return p.cp.usError;
    }
    APIRET request(ULONG function)
    {
        return DosDevIOCtl(h, IOCTL_SPI, function, nullptr, 0, nullptr, nullptr, 0, nullptr);
    }

    // The query goes into a fresh packet, so the result holds only what the device reports,
    // including the status the set left.
    DEVPARAMS set(USHORT mode, USHORT dpi)
    {
        DEVPARAMS dp{};
        dp.usScanMode = mode;
        dp.usHRes = dp.usVRes = dpi;
        request(SPI_SETDEVPARAMS, dp);
        DEVPARAMS q{};
        request(SPI_QUERYDEVPARAMS, q);
        return q;
    }

    TestDir dir;
    std::shared_ptr<spisane::Device> dev;
    HFILE h = 0;
};

TEST_F(SaneDevice, InformationCapabilitiesAndModes)
{
    open();
    SPIINFO si{};
    EXPECT_EQ(request(SPI_QUERYSPIINFO, si), 0);
    EXPECT_STREQ(si.szManufactId, "Noname");
    DEVINFO di{};
    EXPECT_EQ(request(SPI_QUERYDEVINFO, di), 0);
    EXPECT_EQ(static_cast<int>(di.bScannerTypeMustek), 4);
    EXPECT_EQ(static_cast<int>(di.usScannerTypeSPI), 8);
    EXPECT_STREQ(di.szInterfaceId, "frontend-tester, virtual device (test:0)");
    DEVCAPAS dc{};
    EXPECT_EQ(request(SPI_QUERYDEVCAPAS, dc), 0);
    EXPECT_EQ(static_cast<int>(dc.usScanMode),
              SPIMODE_MONO_TXT | SPIMODE_GRAY256 | SPIMODE_COLOR16M);
    EXPECT_EQ(static_cast<int>(dc.usScanWidthMM), 200);
    EXPECT_EQ(static_cast<int>(dc.usScanLengthMM), 200);
    EXPECT_EQ(static_cast<int>(dc.usMinHRes), 100);
    EXPECT_EQ(static_cast<int>(dc.usMaxHRes), 800);
    // Asking for one mode narrows the answer: colour tops out at 200 dpi, where the whole device
    // reaches 800.
    DEVCAPAS colour{};
    colour.usScanMode = SPIMODE_COLOR16M;
    EXPECT_EQ(request(SPI_QUERYDEVCAPAS, colour), 0);
    EXPECT_EQ(static_cast<int>(colour.usMaxHRes), 200);
    // A mode the device lacks is refused through the status word.
    DEVCAPAS none{};
    none.usScanMode = SPIMODE_COLOR4K;
    EXPECT_EQ(request(SPI_QUERYDEVCAPAS, none), spisane::kStatusBadParams);
}

// Resolution: the nearest of the mode's list (the lower on a tie), the
// device's own for 0; the line length is SANE's for the whole width.
TEST_F(SaneDevice, ParametersFollowTheModesResolutionsAndSanesLineLength)
{
    // Configured at 200 dpi, which is what a request for 0 yields in the rows below.
    open({}, 200);
    struct Row
    {
        USHORT mode, asked, dpi, bytes;
    };
    // Gray at 250 lies 50 from both 200 and 300, so the lower 200 wins; 800 falls to gray's top,
    // 400; colour's list ends at 200. Gray at 200 dpi is 1574 bytes, twice the 787 pixels of a 100
    // dpi line, and colour triples that to 4722; line art packs 787 pixels into 99 bytes, as 787 /
    // 8 rounds up to 99.
    const Row rows[] = {
        {SPIMODE_GRAY256, 0, 200, 1574},    {SPIMODE_GRAY256, 250, 200, 1574},
        {SPIMODE_GRAY256, 400, 400, 3149},  {SPIMODE_GRAY256, 800, 400, 3149},
        {SPIMODE_COLOR16M, 400, 200, 4722}, {SPIMODE_COLOR16M, 100, 100, 3 * 787},
        {SPIMODE_MONO_TXT, 800, 800, 788},  {SPIMODE_MONO_TXT, 100, 100, 99},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " at " + std::to_string(r.asked));
        const DEVPARAMS q = set(r.mode, r.asked);
        EXPECT_EQ(static_cast<int>(q.cp.usError), 0);
        EXPECT_EQ(static_cast<int>(q.usScanMode), r.mode);
        EXPECT_EQ(static_cast<int>(q.usHRes), r.dpi);
        EXPECT_EQ(static_cast<int>(q.usVRes), r.dpi);
        EXPECT_EQ(static_cast<int>(q.usTimeOut), 30);
        EXPECT_EQ(static_cast<int>(q.u.cBytesPerLine), r.bytes);
    }
}

TEST_F(SaneDevice, ARefusedModeSticksUntilAGoodSet)
{
    open();
    const DEVPARAMS good = set(SPIMODE_GRAY256, 100);
    DEVPARAMS bad = set(SPIMODE_COLOR256K, 100);
    EXPECT_EQ(static_cast<int>(bad.cp.usError), spisane::kStatusBadParams);
    EXPECT_EQ(static_cast<int>(bad.usScanMode), good.usScanMode); // the last good parameters stay
    // The start is refused while the last set failed, though the earlier good parameters are still
    // in place, and usStatus stays 0.
    STARTSCAN ss{};
    ss.usNumLinesTotal = 10;
    EXPECT_EQ(request(SPI_STARTSCAN, ss), spisane::kStatusBadParams);
    EXPECT_EQ(static_cast<int>(ss.usStatus), 0);
    EXPECT_EQ(set(SPIMODE_GRAY256, 100).cp.usError, 0);
}

// A scan straight through the requests: whole lines, a read that begins
// inside a line finishes it, 0 bytes at the end.
TEST_F(SaneDevice, ReadsDeliverWholeLinesThenTheEnd)
{
    // The Grid picture is chosen so the lines can be compared with scanimage's below.
    open({{"test-picture", "Grid"}});
    const DEVPARAMS q = set(SPIMODE_GRAY256, 100);
    STARTSCAN ss{};
    ss.usNumLinesTotal = 40;
    ss.usBytesPerLine = q.u.cBytesPerLine;
    ASSERT_EQ(request(SPI_STARTSCAN, ss), 0);
    // A started scan reports 1 here, where the refused start in the test above left 0.
    EXPECT_EQ(static_cast<int>(ss.usStatus), 1);
    std::vector<BYTE> buf(65535), all;
    ULONG got = 0;
    // A gray line at 100 dpi is 787 bytes; the next read completes this line before any whole
    // ones, so after every later read the running total is a multiple of the line length.
    ASSERT_EQ(DosRead(h, buf.data(), 100, &got), NO_ERROR); // less than a line
    EXPECT_EQ(got, 100u);
    all.insert(all.end(), buf.begin(), buf.begin() + got);
    for (;;) {
        ASSERT_EQ(DosRead(h, buf.data(), static_cast<ULONG>(buf.size()), &got), NO_ERROR);
        if (got == 0) break;
        all.insert(all.end(), buf.begin(), buf.begin() + got);
        EXPECT_EQ(all.size() % q.u.cBytesPerLine, 0u);
    }
    EXPECT_EQ(all.size(), 40u * q.u.cBytesPerLine);
    EXPECT_EQ(dev->lines_delivered(), 40u);
    Pnm peer;
    // 11 mm at 100 dpi is about 43 lines, enough for the 40 read; the single memcmp spans 40 rows,
    // so it relies on Pnm keeping rows back to back at the same length.
    ASSERT_TRUE(scanimage(
        "test:0",
        {"--mode=Gray", "--resolution=100", "-x", "200", "-y", "11", "--test-picture=Grid"}, peer));
    ASSERT_GE(peer.height, 40);
    EXPECT_EQ(std::memcmp(all.data(), peer.row(0), all.size()), 0);
}

// The window thread's stop request ends a read that waits on the reading
// thread, at once, while SANE is in a slow read.
TEST_F(SaneDevice, StopEndsAPendingRead)
{
    // Each SANE read is held to 100 bytes and followed by a 200 000 µs delay, so 100 lines of 787
    // bytes would need about 787 reads, some 157 s.
    open({{"read-limit", "yes"},
          {"read-limit-size", "100"},
          {"read-delay", "yes"},
          {"read-delay-duration", "200000"}});
    const DEVPARAMS q = set(SPIMODE_GRAY256, 100);
    STARTSCAN ss{};
    ss.usNumLinesTotal = 100;
    ss.usBytesPerLine = q.u.cBytesPerLine;
    ASSERT_EQ(request(SPI_STARTSCAN, ss), 0);
    // Reads until a call fails or returns 0 bytes, and reports the last code with the bytes
    // gathered.
    auto reader = std::async(std::launch::async, [&] {
        std::vector<BYTE> buf(65535);
        ULONG got = 0, total = 0;
        APIRET rc;
        while ((rc = DosRead(h, buf.data(), 65535, &got)) == NO_ERROR && got) total += got;
        return std::make_pair(rc, total);
    });
    const auto waitEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls up to 10 s until a read is waiting, so the stop lands during a read and not before the
    // first one.
    while (dev->pending_reads() == 0 && std::chrono::steady_clock::now() < waitEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(dev->pending_reads(), 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(request(SPI_STOPSCAN), NO_ERROR);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    const auto [rc, total] = reader.get();
    // The stopped read ends as a normal end, with NO_ERROR and 0 bytes, not with an error code.
    EXPECT_EQ(rc, NO_ERROR);
    EXPECT_LT(total, 100u * q.u.cBytesPerLine);
    EXPECT_FALSE(dev->scanning());
}

// Opened exclusively: a second open in this process fails, and so does one
// from another process (a program of its own with its own SANE), which the
// module reports as its open error.
TEST_F(SaneDevice, OpenIsExclusiveAcrossProcesses)
{
    open();
    HFILE second = 0;
    ULONG action = 0;
    EXPECT_EQ(DosOpen("SPI$MSTK", &second, &action, 0, 0, 0x0001, 0x2012, nullptr),
              ERROR_SHARING_VIOLATION);
    // The probe runs as its own process against this test's directory, so it sees the same lock
    // files; its exit status is the code its open got.
    const std::string probe =
        std::string("'") + ZEV_OPEN_PROBE + "' '" + dir.path().string() + "' test:0";
    int status = std::system(probe.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ERROR_SHARING_VIOLATION);
    DosClose(h);
    h = 0;
    EXPECT_FALSE(dev->is_open());
    status = std::system(probe.c_str()); // free again
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), NO_ERROR);
}

// The module's driver client on the device: what instance creation does,
// then a device that is not there.
TEST_F(SaneDevice, ModuleClientBuildsItsModeTable)
{
    // Installed but not opened here: ScnSPIOpen opens the device itself.
    spisane::Config c;
    c.device = "test:0";
    c.resolution = 300;
    dev = spisane::install(c);
    SCANNER s{};
    ScnSPIOpen(&s);
    ASSERT_EQ(s.ulError, 0u);
    ScnSPIGetSPIInfo(&s, &s.si);
    ScnSPIGetDevInfo(&s, &s.di);
    ScnSPIGetDevCapas(&s, 0, &s.dc);
    ScnSPIGetDevParams(&s);
    EXPECT_EQ(s.ulError, 0u);
    std::vector<USHORT> available;
    // The table has 12 entries; the configured 300 dpi stays where a mode's list holds it, and
    // entry 10 falls to its nearest, 200.
    for (USHORT i = 0; i < 12; ++i)
        if (s.Mode[i].fAvailable) available.push_back(i);
    EXPECT_EQ(available, (std::vector<USHORT>{0, 6, 10}));
    EXPECT_EQ(static_cast<int>(s.Mode[6].dp.usHRes), 300);
    EXPECT_EQ(static_cast<int>(s.Mode[10].dp.usHRes), 200); // colour's nearest
    EXPECT_EQ(static_cast<int>(s.Mode[0].dp.usHRes), 300);
    s.usMode = 6;
    ScnSPISetDevParams(&s);
    EXPECT_EQ(s.ulError, 0u);
    ScnSPIClose(&s);

    spisane::Config missing;
    missing.device = "test:9";
    dev = spisane::install(missing);
    SCANNER t{};
    ScnSPIOpen(&t);
    EXPECT_EQ(t.ulError, static_cast<ULONG>(SCNERR_OPEN));
}

} // namespace
