// Character devices, sharing, threads, priority and the speaker.
#include "testdir.h"

#include <eventlog.h>
#include <pmdos.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Deny-read-write with read-write access is the fixture's default open mode, and it keeps every
// other open of the device out.
constexpr ULONG kExclusive =
    OPEN_FLAGS_FAIL_ON_ERROR | OPEN_SHARE_DENYREADWRITE | OPEN_ACCESS_READWRITE;

// A character device that records the last open mode, counts opens and closes, can refuse opens
// with any return code, echoes its ioctl arguments and reads back a fixed byte.
class Echo : public zev::dos::CharDevice
{
  public:
    APIRET open(ULONG, ULONG mode) override
    {
        lastMode = mode;
        ++opens;
        return refuse;
    }
    APIRET ioctl(ULONG category, ULONG function, void *params, ULONG, ULONG *, void *, ULONG,
                 ULONG *) override
    {
        // The packet receives category * 256 + function, so 0x8F and 3 come back as 0x8F03, which
        // shows that the call reached the device unchanged.
        if (params) *static_cast<ULONG *>(params) = category * 256 + function;
        return NO_ERROR;
    }
    APIRET read(void *buffer, ULONG cb, ULONG *got) override
    {
        // A read of any nonzero size returns the single byte 42, and a zero-size read returns
        // nothing.
        if (cb) static_cast<BYTE *>(buffer)[0] = 42;
        *got = cb ? 1 : 0;
        return NO_ERROR;
    }
    void close() override { ++closes; }

    ULONG lastMode = 0;
    APIRET refuse = NO_ERROR;
    int opens = 0, closes = 0;
};

class DosDevices : public ::testing::Test
{
  protected:
    // The device is registered as "ECHO$" but opened as "echo$", so these tests rely on device
    // names matching regardless of case.
    void SetUp() override { zev::dos::register_device("ECHO$", dev); }
    void TearDown() override { zev::dos::unregister_device("ECHO$"); }

    // Opens with open-if-exists by default; the tests pass other actions and modes to see which
    // ones are refused.
    APIRET open(HFILE &h, ULONG mode = kExclusive, ULONG flags = OPEN_ACTION_OPEN_IF_EXISTS)
    {
        ULONG action = 0;
        return DosOpen("echo$", &h, &action, 0, 0, flags, mode, nullptr);
    }

    zevtest::TestDir dir;
    std::shared_ptr<Echo> dev = std::make_shared<Echo>();
};

TEST_F(DosDevices, OpensByNameCallsThroughAndCloses)
{
    HFILE h = 0;
    ASSERT_EQ(open(h), NO_ERROR);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(dev->lastMode, kExclusive);
    ULONG packet = 0, len = 4;
    EXPECT_EQ(DosDevIOCtl(h, 0x8F, 3, &packet, 4, &len, nullptr, 0, nullptr), NO_ERROR);
    EXPECT_EQ(packet, 0x8Fu * 256 + 3);
    BYTE b = 0;
    ULONG got = 0;
    EXPECT_EQ(DosRead(h, &b, 1, &got), NO_ERROR);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(b, 42);
    EXPECT_EQ(DosClose(h), NO_ERROR);
    EXPECT_EQ(dev->closes, 1);
    // After the close the handle is invalid: a second close, a read and an ioctl each give
    // ERROR_INVALID_HANDLE.
    EXPECT_EQ(DosClose(h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosRead(h, &b, 1, &got), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosDevIOCtl(h, 0x8F, 3, &packet, 4, &len, nullptr, 0, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(DosDevices, RefusedOpens)
{
    HFILE h = 0;
    ULONG action = 0;
    EXPECT_NE(
        DosOpen("NOSUCH$", &h, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, kExclusive, nullptr),
        NO_ERROR);
    // A device opens only with open-if-exists; failing if it exists and replacing it are both
    // refused.
    EXPECT_NE(open(h, kExclusive, OPEN_ACTION_FAIL_IF_EXISTS), NO_ERROR);
    EXPECT_NE(open(h, kExclusive, OPEN_ACTION_REPLACE_IF_EXISTS), NO_ERROR);
    EXPECT_EQ(open(h, OPEN_ACCESS_READWRITE), ERROR_INVALID_PARAMETER); // no sharing mode
    dev->refuse = ERROR_GEN_FAILURE;
    // The device's own refusal code is passed back to the caller unchanged.
    EXPECT_EQ(open(h), ERROR_GEN_FAILURE);
    dev->refuse = NO_ERROR;
    // A refused open leaves the device free.
    EXPECT_EQ(open(h), NO_ERROR);
    DosClose(h);
}

TEST_F(DosDevices, DenyReadWriteIsExclusiveInTheProcess)
{
    HFILE a = 0, b = 0;
    ASSERT_EQ(open(a), NO_ERROR);
    EXPECT_EQ(open(b), ERROR_SHARING_VIOLATION);
    // While the exclusive handle is open, even a deny-none read-only open is refused.
    EXPECT_EQ(open(b, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY), ERROR_SHARING_VIOLATION);
    DosClose(a);
    EXPECT_EQ(open(b), NO_ERROR);
    DosClose(b);

    // Shared opens live side by side and keep an exclusive one out.
    ASSERT_EQ(open(a, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY), NO_ERROR);
    ASSERT_EQ(open(b, OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY), NO_ERROR);
    HFILE c = 0;
    // With a deny-write handle held, both an exclusive open and a write-only open conflict with
    // it.
    EXPECT_EQ(open(c), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(open(c, OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY), ERROR_SHARING_VIOLATION);
    DosClose(a);
    DosClose(b);
}

TEST_F(DosDevices, ReadNeedsReadAccess)
{
    HFILE h = 0;
    ASSERT_EQ(open(h, OPEN_SHARE_DENYNONE | OPEN_ACCESS_WRITEONLY), NO_ERROR);
    BYTE b;
    ULONG got = 5;
    EXPECT_EQ(DosRead(h, &b, 1, &got), ERROR_ACCESS_DENIED);
    // The refused read sets got to 0, overwriting its earlier 5.
    EXPECT_EQ(got, 0u);
    DosClose(h);
}

// Another process holding the device keeps this one out until it lets go.
TEST_F(DosDevices, DenyReadWriteIsExclusiveAcrossProcesses)
{
    // The child opens the device, reports 'y' on one pipe and then holds its handle until the
    // parent writes on the other pipe, so the parent's opens are tested while the device is held.
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HFILE h = 0;
        char c = open(h) == NO_ERROR ? 'y' : 'n';
        (void)!write(toParent[1], &c, 1);
        (void)!read(toChild[0], &c, 1);
        DosClose(h);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    HFILE h = 0;
    EXPECT_EQ(open(h), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(open(h, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READONLY), ERROR_SHARING_VIOLATION);
    // The parent's Echo counted no open: the child opened its own copy after the fork, and the
    // parent's refused opens never reached the device.
    EXPECT_EQ(dev->opens, 0);
    (void)!write(toChild[1], &c, 1);
    int status = 0;
    // Waiting for the child to exit means its DosClose has run before the parent opens again.
    waitpid(pid, &status, 0);
    EXPECT_EQ(open(h), NO_ERROR);
    DosClose(h);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

// Counts its own destruction, so a test can see whether a thread's stack was unwound.
struct Guard
{
    std::atomic<int> *n;
    ~Guard() { n->fetch_add(1); }
};

TEST(DosThreads, BeginThreadRunsAndEndThreadUnwinds)
{
    // Static so that the captureless lambda can reach them and still convert to the plain function
    // pointer that _beginthread takes; they are reset in case the test runs more than once.
    static std::atomic<int> ran{0}, unwound{0};
    ran = unwound = 0;
    auto body = [](void *arg) {
        Guard g{&unwound};
        ran.fetch_add(*static_cast<int *>(arg));
        // _endthread leaves the body at once but unwinds it: Guard's destructor runs and the 1000
        // is never added, so ran ends at 7 and unwound at 1.
        _endthread();
        ran.fetch_add(1000); // not reached
    };
    int arg = 7;
    const int tid = _beginthread(body, nullptr, 16384, &arg);
    ASSERT_GT(tid, 1);
    TID t = static_cast<TID>(tid);
    EXPECT_EQ(DosWaitThread(&t, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(ran.load(), 7);
    EXPECT_EQ(unwound.load(), 1);
    // Once a thread has been waited for, its id is no longer known, so a second wait fails.
    EXPECT_EQ(DosWaitThread(&t, DCWW_WAIT), ERROR_INVALID_THREADID);
    EXPECT_EQ(zev::dos::running_threads(), 0);
}

TEST(DosThreads, PriorityIsKeptSilentlyWhereItMayNotBeRaised)
{
    zev::clear_events();
    static APIRET rc = 1;
    // Runs in a new thread and asks for time-critical with delta 10; the call reports NO_ERROR and
    // the request is recorded as a single DosSetPriority event.
    auto body = [](void *) { rc = DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 10, 0); };
    TID t = static_cast<TID>(_beginthread(body, nullptr, 16384, nullptr));
    DosWaitThread(&t, DCWW_WAIT);
    EXPECT_EQ(rc, NO_ERROR);
    const auto ev = zev::events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, "DosSetPriority");
    EXPECT_NE(ev[0].detail.find("class=3 delta=10"), std::string::npos);

    // A bad class, a bad scope and a bad delta each get their own error code.
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, 9, 0, 0), ERROR_INVALID_PCLASS);
    EXPECT_EQ(DosSetPriority(7, PRTYC_REGULAR, 0, 0), ERROR_INVALID_SCOPE);
    EXPECT_EQ(DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 32, 0), ERROR_INVALID_PDELTA);
}

TEST(DosSpeaker, BeepsAreRecorded)
{
    zev::clear_events();
    EXPECT_EQ(DosBeep(1500, 50), NO_ERROR);
    EXPECT_EQ(DosBeep(1600, 50), NO_ERROR);
    // 10 Hz is refused and leaves no event, so only the two good beeps are recorded.
    EXPECT_EQ(DosBeep(10, 50), ERROR_INVALID_FREQUENCY);
    const auto ev = zev::events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, "DosBeep");
    EXPECT_EQ(ev[0].detail, "frequency=1500 duration=50");
    EXPECT_EQ(ev[1].detail, "frequency=1600 duration=50");
}

} // namespace
