// The driver client: what each operation sends, in which order, what lands
// in ulError, and the debug log.
#include "client.h"

#include <pmdos.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace zevtest;
using spimstk::Config;
using spimstk::kOpOpen;

// Matches the whole debug line: any source line number, but exactly the given return code and a
// closing dot, so a line for another code or with extra text does not match.
bool is_ioctl_line(const std::string &line, unsigned rc)
{
    return std::regex_match(line, std::regex(R"(MUSTEK: scnspi\.cpp\(\d+\): DosDevIOCtl\(\) rc )" +
                                             std::to_string(rc) + R"(\.)"));
}

// A successful open sends two requests, open then reset, and leaves ulError at 0 and a nonzero
// handle; close clears the handle and adds one close request.
TEST_F(Client, OpenSendsResetWithTheModulesOpenMode)
{
    install(model(7, 4));
    ScnSPIOpen(&s);
    EXPECT_EQ(s.ulError, 0u);
    // hScnDev is the module's shared handle. Nonzero means open, and later checks rely on close
    // setting it back to 0.
    EXPECT_NE(hScnDev.load(), 0u);
    EXPECT_EQ(requests(), (Names{"open", "reset"}));
    const auto log = dev->log();
    EXPECT_EQ(log[0].function, 0x0001u); // open if it exists
    EXPECT_EQ(log[0].arg, 0x2012u);      // fail-on-error, deny read-write, read-write
    // A successful open writes nothing to the debug file.
    EXPECT_TRUE(debug_log().empty());
    ScnSPIClose(&s);
    EXPECT_EQ(hScnDev.load(), 0u);
    EXPECT_EQ(requests(), (Names{"open", "reset", "close"}));
}

// Each case breaks the open in one way. Every case must end with SCNERR_OPEN, a zero handle and
// exactly one debug line, and the kind of line depends on whether DosOpen or the reset request
// failed.
TEST_F(Client, OpenFailures)
{
    struct Case
    {
        const char *what;
        Config cfg;
        Names order;
        bool ioctlLine;
    };
    Config refused = model(7, 4);
    // In a fault record the first field is the operation, the fourth the return code and the fifth
    // a status, as the tests below use them.
    refused.faults.push_back({kOpOpen, 0, 0, ERROR_OPEN_FAILED, 0});
    Config held = model(7, 4);
    held.heldElsewhere = true;
    Config reset = model(7, 4);
    // The open itself succeeds here, so the client must close the handle again after the failed
    // reset.
    reset.faults.push_back({SPI_RESET, 0, 0, ERROR_GEN_FAILURE, 0});
    const Case cases[] = {
        {"open refused", refused, {}, false},
        {"held elsewhere", held, {}, false},
        {"reset fails", reset, {"open", "reset", "close"}, true},
    };
    for (const Case &c : cases) {
        // The debug file is removed so that each case counts only its own lines.
        std::remove("mustek.dbg");
        install(c.cfg);
        // A value no operation sets, so the check below proves the open writes SCNERR_OPEN rather
        // than leaving a stale value.
        s.ulError = 77;
        ScnSPIOpen(&s);
        EXPECT_EQ(s.ulError, ULONG(SCNERR_OPEN)) << c.what;
        EXPECT_EQ(hScnDev.load(), 0u) << c.what;
        Names order = requests();
        // The open attempt shows up whether or not it was refused, so "open" is dropped from both
        // lists. What remains is empty for a refused open and reset then close when the reset
        // fails.
        std::erase(order, std::string("open")); // refused opens are logged too
        Names want = c.order;
        std::erase(want, std::string("open"));
        EXPECT_EQ(order, want) << c.what;
        const auto lines = debug_log();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        // A failed reset logs the ioctl line with its return code. A failed DosOpen logs its own
        // line with any code.
        if (c.ioctlLine)
            EXPECT_TRUE(is_ioctl_line(lines[0], ERROR_GEN_FAILURE)) << lines[0];
        else
            EXPECT_TRUE(std::regex_match(
                lines[0], std::regex(R"(MUSTEK: scnspi\.cpp\(\d+\): DosOpen\(\) rc \d+\.)")))
                << lines[0];
    }
}

// Opening again while the handle is open: the device is held (by this very
// module), so the open fails and the old handle is closed with it.
TEST_F(Client, OpenWhileOpenFailsAndCloses)
{
    install(model(7, 4));
    ScnSPIOpen(&s);
    ASSERT_EQ(s.ulError, 0u);
    ScnSPIOpen(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_OPEN));
    EXPECT_EQ(hScnDev.load(), 0u);
    // The device itself must be closed, not only the handle variable cleared.
    EXPECT_FALSE(dev->is_open());
    // Once the failure has closed everything, a plain open works again, so no stale state is left
    // behind.
    ScnSPIOpen(&s);
    EXPECT_EQ(s.ulError, 0u);
}

// A real second process holds the device.
TEST_F(Client, OpenFailsWhileAnotherProcessHoldsTheDevice)
{
    install(model(7, 4));
    // toParent carries the child's 'y' or 'n' after its open; toChild carries the parent's
    // go-ahead for the child to close.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SCANNER other{};
        // The child uses its own SCANNER record, so the parent's s stays untouched.
        ScnSPIOpen(&other);
        char c = other.ulError == 0 ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        ScnSPIClose(&other);
        // _exit ends the child without running the parent's test teardown and exit handlers a
        // second time.
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    // 'y' proves the child really holds the device, so the parent's failure below comes from that
    // hold.
    ASSERT_EQ(c, 'y');
    ScnSPIOpen(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_OPEN));
    EXPECT_EQ(hScnDev.load(), 0u);
    (void)!write(toChild[1], &c, 1);
    // Waiting for the child makes sure its close has happened before the parent opens again.
    waitpid(pid, nullptr, 0);
    ScnSPIOpen(&s);
    EXPECT_EQ(s.ulError, 0u);
    // Both processes hold copies of all four pipe ends; the parent closes its own here.
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

TEST_F(Client, QueriesFillTheRecordsAndPassStatusesOn)
{
    Config c = model(7, 4);
    // Fault number 1 of each query: the request succeeds with rc 0 but reports a status, and the
    // status goes straight into ulError.
    c.faults.push_back({SPI_QUERYSPIINFO, 1, 0, 0, 256});
    c.faults.push_back({SPI_QUERYDEVINFO, 1, 0, 0, 512});
    c.faults.push_back({SPI_QUERYDEVCAPAS, 1, 0, 0, 768});
    install(c);
    ScnSPIOpen(&s);
    ScnSPIGetSPIInfo(&s, &s.si);
    EXPECT_EQ(s.ulError, 256u);
    // The record is still filled when the request reports a status.
    EXPECT_STREQ(s.si.szManufactId, "Mustek");
    ScnSPIGetDevInfo(&s, &s.di);
    EXPECT_EQ(s.ulError, 512u);
    EXPECT_EQ(s.di.bScannerTypeMustek, 4);
    ScnSPIGetDevCapas(&s, 0, &s.dc);
    EXPECT_EQ(s.ulError, 768u);
    EXPECT_EQ(+s.dc.usScanWidthMM, 105);
    ScnSPIGetSPIInfo(&s, &s.si); // each call clears what the last one left
    EXPECT_EQ(s.ulError, 0u);
    // No request is repeated or added around the queries.
    EXPECT_EQ(requests(), (Names{"open", "reset", "spiinfo", "devinfo", "capas", "spiinfo"}));
    EXPECT_TRUE(debug_log().empty()); // statuses are not logged
}

// The row number picks the mode sent in the request. Row 0 sends mode 0 and gets the device's
// combined mode word back.
TEST_F(Client, CapabilitiesAskByTableRowAndRowZeroAsksForAll)
{
    install(model(7, 4));
    ScnSPIOpen(&s);
    DEVCAPAS dc{};
    ScnSPIGetDevCapas(&s, 0, &dc);
    EXPECT_EQ(+dc.usScanMode, 0x077F);
    ScnSPIGetDevCapas(&s, 4, &dc); // row 4: 16 grey levels
    EXPECT_EQ(s.ulError, 0u);
    const auto log = dev->log();
    ASSERT_GE(log.size(), 4u);
    // The third request, after open and reset, carries the mode little-endian in input bytes 4 and
    // 5; row 0 sends 0.
    EXPECT_EQ(log[2].in[4] | log[2].in[5] << 8, 0);
    // Row 4 sends SPIMODE_GRAY16, and the answer reports that single mode.
    EXPECT_EQ(log[3].in[4] | log[3].in[5] << 8, SPIMODE_GRAY16);
    EXPECT_EQ(+dc.usScanMode, SPIMODE_GRAY16);
    ScnSPIGetDevCapas(&s, 13, &dc); // beyond the table: no request
    EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER));
    // The log still holds four entries, so the out-of-range row sent nothing.
    EXPECT_EQ(dev->log().size(), 4u);
}

// The device fills its text fields without a terminator. A length of 79 shows that each text ended
// inside its field instead of running into the next one.
TEST_F(Client, UnterminatedDriverTextsAreCutAtTheirField)
{
    Config c = model(7, 4);
    c.unterminatedTexts = true;
    install(c);
    ScnSPIOpen(&s);
    ScnSPIGetSPIInfo(&s, &s.si);
    ScnSPIGetDevInfo(&s, &s.di);
    EXPECT_EQ(std::strlen(s.si.szManufactId), 79u);
    EXPECT_EQ(std::strlen(s.di.szInterfaceId), 79u);
    EXPECT_EQ(s.di.bScannerTypeMustek, 4); // the fields before are whole
}

// Every request operation on a failing request: SCNERR_DRIVER and one log
// line naming the return code.
TEST_F(Client, FailedRequestsGiveDriverErrorAndOneLogLine)
{
    struct Case
    {
        const char *what;
        // op is the request to fault. call is a captureless lambda or function, so it converts to
        // a plain function pointer.
        int op;
        void (*call)(SCANNER *);
    };
    const Case cases[] = {
        {"spiinfo", SPI_QUERYSPIINFO, [](SCANNER *p) { ScnSPIGetSPIInfo(p, &p->si); }},
        {"devinfo", SPI_QUERYDEVINFO, [](SCANNER *p) { ScnSPIGetDevInfo(p, &p->di); }},
        {"capas", SPI_QUERYDEVCAPAS, [](SCANNER *p) { ScnSPIGetDevCapas(p, 0, &p->dc); }},
        {"warm-up query", SPI_QUERYDEVPARAMS, ScnSPIWarmUp},
        {"warm-up set", SPI_SETDEVPARAMS, ScnSPIWarmUp},
        {"stop", SPI_STOPSCAN, ScnSPIStopScan},
    };
    for (const Case &c : cases) {
        std::remove("mustek.dbg");
        Config cfg = model(7, 4);
        // Only the return code fails, with no status, so SCNERR_DRIVER must come from the rc.
        cfg.faults.push_back({c.op, 0, 0, ERROR_GEN_FAILURE, 0});
        install(cfg);
        ScnSPIOpen(&s);
        ASSERT_EQ(s.ulError, 0u);
        c.call(&s);
        EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER)) << c.what;
        const auto lines = debug_log();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_TRUE(is_ioctl_line(lines[0], ERROR_GEN_FAILURE)) << lines[0];
        // Closing here means the next case's install starts with no open handle.
        ScnSPIClose(&s);
    }
}

TEST_F(Client, ResetFailsWithoutALogLine)
{
    Config c = model(7, 4);
    // Fault number 2 skips the reset sent inside the open and hits the one from ScnSPIReset.
    c.faults.push_back({SPI_RESET, 2, 0, ERROR_GEN_FAILURE, 0});
    install(c);
    ScnSPIOpen(&s);
    ScnSPIReset(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER));
    // Unlike the other failed requests, a failed reset leaves the debug file empty.
    EXPECT_TRUE(debug_log().empty());
    // The second explicit reset is past the faulted one, and a success clears ulError again.
    ScnSPIReset(&s);
    EXPECT_EQ(s.ulError, 0u);
}

TEST_F(Client, WarmUpSendsTheDevicesOwnParametersBack)
{
    Config c = model(7, 4);
    // The set request returns a status, and the warm-up passes it on as ulError.
    c.faults.push_back({SPI_SETDEVPARAMS, 0, 0, 0, 2048});
    install(c);
    ScnSPIOpen(&s);
    // Clearing the log leaves only the warm-up's own two requests.
    dev->clear_log();
    ScnSPIWarmUp(&s);
    EXPECT_EQ(s.ulError, 2048u);
    EXPECT_EQ(requests(), (Names{"query", "set"}));
    const auto log = dev->log();
    // Everything after the first four bytes of the set's input must equal the query's output, so
    // the client sends back what it read, unchanged.
    EXPECT_EQ(std::vector<BYTE>(log[1].in.begin() + 4, log[1].in.end()),
              std::vector<BYTE>(log[0].out.begin() + 4, log[0].out.end()));
}

TEST_F(Client, StopAfterCloseFailsWithOneLogLine)
{
    install(model(7, 4));
    ScnSPIOpen(&s);
    ScnSPIClose(&s);
    EXPECT_EQ(s.ulError, 0u);
    // The handle is already 0, so the stop request fails with ERROR_INVALID_HANDLE and logs that
    // code.
    ScnSPIStopScan(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER));
    const auto lines = debug_log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(is_ioctl_line(lines[0], ERROR_INVALID_HANDLE)) << lines[0];
    ScnSPIClose(&s); // closing twice is harmless
    EXPECT_EQ(s.ulError, 0u);
}

// The start closes and reopens the device, makes the mode current again and
// sends the start record; the log gets the line sizes every time.
TEST_F(Client, StartScanOrderAndLogEntry)
{
    install(model(4, 4));
    create();
    s.usMode = 6; // 256 grey levels
    // The mode table built by create() gives 1653 bytes per line for mode 6, and the image below
    // is that wide.
    ASSERT_EQ(+s.Mode[6].dp.u.cBytesPerLine, 1653);
    HIMAGE img = nullptr;
    ASSERT_EQ(PyxCreateImage(&img, 1653, 10, 8, 15748, 15748, PYX_IMAGETYPE_GRAY), 0);
    s.hImage = img;
    s.ss = {};
    s.ss.usScanCtrl = 0x1A;
    s.ss.usBytesPerLine = s.Mode[6].dp.u.cBytesPerLine;
    s.ss.usNumLinesTotal = 10;
    // Clearing the log leaves only the requests the start itself sends.
    dev->clear_log();
    ScnSPIStartScan(&s);
    EXPECT_EQ(s.ulError, 0u);
    EXPECT_EQ(+s.ss.usStatus, 1);
    // The start closes and reopens, resets, sets the mode's parameters, reads them back, stops any
    // running scan and only then starts.
    EXPECT_EQ(requests(), (Names{"close", "open", "reset", "set", "query", "stop", "start"}));
    // 1656 is 1653 rounded up to the next multiple of four.
    EXPECT_EQ(debug_log(),
              (Names{"# of bytes per scanline: 1653    # of bytes per bitmapline: 1656"}));

    // The lines come through the client's read.
    std::vector<BYTE> buf(65535);
    ULONG got = 0;
    // A single read returns all 10 lines, 16530 bytes, which fits the 65535-byte buffer; the next
    // read returns 0 to mark the end.
    EXPECT_EQ(ScnSPIRead(buf.data(), 65535, &got), NO_ERROR);
    EXPECT_EQ(got, 10u * 1653);
    EXPECT_EQ(ScnSPIRead(buf.data(), 65535, &got), NO_ERROR);
    EXPECT_EQ(got, 0u);
    PyxDeleteImage(img);
}

// These cases set the mode by hand without create(), so the line sizes stay 0, as the first log
// line shows in every case.
TEST_F(Client, StartScanFailures)
{
    struct Case
    {
        const char *what;
        spimstk::RequestFault fault;
        ULONG error;
        size_t logLines;
    };
    const Case cases[] = {
        {"start status", {SPI_STARTSCAN, 0, 0, 0, 256}, 256, 1},
        {"start rc", {SPI_STARTSCAN, 0, 0, ERROR_GEN_FAILURE, 0}, SCNERR_DRIVER, 2},
        // A failed reopen is noticed by the parameter set on the closed handle.
        {"reopen", {kOpOpen, 2, 0, ERROR_OPEN_FAILED, 0}, SCNERR_DRIVER, 4},
        {"mode", {SPI_QUERYDEVPARAMS, 0, 0, 0, 2560}, SCNERR_MODEMISMATCH, 1},
    };
    for (const Case &c : cases) {
        std::remove("mustek.dbg");
        Config cfg = model(4, 4);
        cfg.faults.push_back(c.fault);
        install(cfg);
        // A fresh record keeps the previous case's mode and scan fields out of this one.
        s = SCANNER{};
        ScnSPIOpen(&s);
        s.di.bScannerTypeMustek = 4;
        s.Mode[6].dp.usScanMode = SPIMODE_GRAY256;
        s.Mode[6].dp.usHRes = 400;
        s.usMode = 6;
        ScnSPIStartScan(&s);
        EXPECT_EQ(s.ulError, c.error) << c.what;
        EXPECT_EQ(debug_log().size(), c.logLines) << c.what;
        EXPECT_EQ(debug_log().at(0), "# of bytes per scanline: 0    # of bytes per bitmapline: 0")
            << c.what;
        ScnSPIClose(&s);
    }
}

// Nothing is logged where "mustek.dbg" cannot be created; the operations
// behave all the same.
TEST_F(Client, NoLogWhereTheFileCannotBeWritten)
{
    Config c = model(7, 4);
    c.faults.push_back({SPI_STOPSCAN, 0, 0, ERROR_GEN_FAILURE, 0});
    install(c);
    std::filesystem::create_directory("mustek.dbg"); // in the way of the file
    ScnSPIOpen(&s);
    ScnSPIStopScan(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER));
    // The directory is still there, so the client neither replaced it nor wrote into it.
    EXPECT_TRUE(std::filesystem::is_directory("mustek.dbg"));
}

TEST_F(Client, NoLogInAReadOnlyFolder)
{
    // Root ignores the missing write permission, so the file would be created anyway.
    if (geteuid() == 0) GTEST_SKIP() << "a read-only folder does not stop root";
    Config c = model(7, 4);
    c.faults.push_back({SPI_STOPSCAN, 0, 0, ERROR_GEN_FAILURE, 0});
    install(c);
    ScnSPIOpen(&s);
    const auto ro = dir.path() / "ro";
    std::filesystem::create_directory(ro);
    // 0555 removes write permission for everyone.
    chmod(ro.c_str(), 0555);
    // The debug file is named without a path, so it would land in the current directory, now the
    // read-only one.
    std::filesystem::current_path(ro);
    ScnSPIStopScan(&s);
    EXPECT_EQ(s.ulError, ULONG(SCNERR_DRIVER));
    EXPECT_FALSE(std::filesystem::exists(ro / "mustek.dbg"));
    // Going back keeps the read-only folder from being the working directory for the rest of the
    // test and its cleanup.
    std::filesystem::current_path(dir.path());
}

} // namespace

namespace {

// The reading thread blocks in ScnSPIRead while the window thread stops the
// scan: the read ends with no data and the thread ends by itself.
struct Reader
{
    // Both fields are atomic because the test thread polls them while the reader runs.
    std::atomic<ULONG> lines{0};
    std::atomic<bool> done{false};
    USHORT lineBytes = 0;
};

// Reads until a read fails or returns no bytes, counting whole lines, then sets done.
void read_until_the_end(void *arg)
{
    auto *r = static_cast<Reader *>(arg);
    // static keeps the 64 KiB buffer off the reader's 16384-byte thread stack.
    static BYTE buf[65535];
    for (;;) {
        ULONG got = 0;
        if (ScnSPIRead(buf, sizeof buf, &got) != NO_ERROR || got == 0) break;
        // Integer division counts only whole lines; lineBytes must not be 0.
        r->lines.fetch_add(got / r->lineBytes);
    }
    r->done = true;
}

TEST_F(Client, StopEndsTheReadingThreadsPendingRead)
{
    // With a manual clock the device releases lines only when the test advances the time.
    auto clock = std::make_shared<spimstk::ManualClock>();
    Config c = model(4, 4);
    c.speedMMps = 25.4; // 400 lines a second at 400 dpi
    c.clock = clock;
    install(c);
    create("6,30,105,100,1,120,55,1,1");
    ASSERT_EQ(s.usMode, 6);
    s.ss = {};
    s.ss.usScanCtrl = 0x1A;
    s.ss.usBytesPerLine = s.Mode[6].dp.u.cBytesPerLine;
    s.ss.usNumLinesTotal = 1574;
    ScnSPIStartScan(&s);
    ASSERT_EQ(s.ulError, 0u);

    Reader r;
    r.lineBytes = s.ss.usBytesPerLine;
    // The thread gets its own 16384-byte stack and the Reader as its argument.
    TID tid = static_cast<TID>(_beginthread(read_until_the_end, nullptr, 16384, &r));
    clock->advance(std::chrono::milliseconds(100)); // 40 lines
    // Waits up to about 5 s until the reader has 40 lines and is blocked in a further read, so the
    // stop below meets a read that is still pending.
    for (int i = 0; i < 5000 && (r.lines < 40 || dev->pending_reads() == 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(r.lines.load(), 40u);
    EXPECT_FALSE(r.done.load());

    ScnSPIStopScan(&s);
    EXPECT_EQ(s.ulError, 0u);
    // The wait returns only after the reader's loop has ended, which shows the stop ended the
    // blocked read.
    EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_TRUE(r.done.load());
    // The stop delivered no extra lines.
    EXPECT_EQ(r.lines.load(), 40u);
}

} // namespace
