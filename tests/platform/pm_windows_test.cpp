// Windows, messages, window words, subclassing, timers and stale handles.

#include "pm_fixture.h"

#include <chrono>
#include <thread>

using namespace pmtest;
using namespace std::chrono_literals;

namespace {

// The fixture only inherits PmTest, whose message log (log, log_of, clear_log) the tests read to
// check what each window received.
class Windows : public PmTest
{
};

// The window is placed at (10,10) and titled "t", with no owner, on top of its siblings. The id
// defaults to 1, which later tests read back through QWS_ID.
HWND make_recorded(HWND parent, ULONG style, LONG cx, LONG cy, USHORT id = 1)
{
    return WinCreateWindow(parent, "Recorded", "t", style, 10, 10, cx, cy, NULLHANDLE, HWND_TOP, id,
                           nullptr, nullptr);
}

TEST_F(Windows, CreationSendsCreateAndSizeThenPostsPaint)
{
    // The address of this local is the creation data and must come back as mp1 of WM_CREATE.
    int data = 42;
    HWND h = WinCreateWindow(HWND_DESKTOP, "Recorded", "x", WS_VISIBLE, 10, 20, 100, 50, NULLHANDLE,
                             HWND_TOP, 7, &data, nullptr);
    ASSERT_TRUE(h);
    // WM_CREATE is sent inside WinCreateWindow, so it is logged before any message loop runs.
    ASSERT_FALSE(log().empty());
    EXPECT_EQ(log()[0].msg, static_cast<ULONG>(WM_CREATE));
    EXPECT_EQ(log()[0].mp1, &data); // creation data arrives in mp1
    zev::pm::run_until_idle();
    // Both sent messages happen during creation, while WM_PAINT only arrives when run_until_idle
    // drains the queue.
    const std::vector<Expected> create{
        {WM_CREATE, Sent}, {WM_SIZE, Sent | Optional}, {WM_PAINT, Posted}};
    EXPECT_TRUE(sequence_matches(log_of(h), create));
    // WM_SIZE carries old and new size.
    EXPECT_EQ(SHORT1FROMMP(log()[1].mp2), 100);
    EXPECT_EQ(SHORT2FROMMP(log()[1].mp2), 50);
}

TEST_F(Windows, InvisibleWindowGetsNoPaintUntilShown)
{
    // Style 0 leaves out WS_VISIBLE, so the window is hidden.
    HWND h = make_recorded(HWND_DESKTOP, 0, 30, 30);
    zev::pm::run_until_idle();
    // Even after the queue is drained, a hidden window has no WM_PAINT.
    EXPECT_TRUE(sequence_matches(log_of(h), {{WM_CREATE, Sent}, {WM_SIZE, Sent}}));
    clear_log();
    // Showing sends WM_ADJUSTWINDOWPOS and WM_SHOW and only then queues the first paint.
    WinShowWindow(h, TRUE);
    zev::pm::run_until_idle();
    EXPECT_TRUE(sequence_matches(
        log_of(h), {{WM_ADJUSTWINDOWPOS, Sent}, {WM_SHOW, Sent}, {WM_PAINT, Posted}}));
}

TEST_F(Windows, SizingAdjustsThenSizesThenRepaints)
{
    HWND h = make_recorded(HWND_DESKTOP, WS_VISIBLE, 30, 30);
    zev::pm::run_until_idle();
    clear_log();
    // With SWP_SIZE alone only the size changes: the 0,0 position is ignored, so x stays 10.
    WinSetWindowPos(h, HWND_TOP, 0, 0, 60, 40, SWP_SIZE);
    zev::pm::run_until_idle();
    EXPECT_TRUE(sequence_matches(
        log_of(h), {{WM_ADJUSTWINDOWPOS, Sent}, {WM_SIZE, Sent}, {WM_PAINT, Posted}}));
    // Entry 1 is WM_SIZE, after WM_ADJUSTWINDOWPOS. Its mp1 holds the old width 30 and its mp2 the
    // new width 60.
    const Msg size = log_of(h)[1];
    EXPECT_EQ(SHORT1FROMMP(size.mp1), 30);
    EXPECT_EQ(SHORT1FROMMP(size.mp2), 60);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(h, &swp));
    EXPECT_EQ(swp.cx, 60);
    EXPECT_EQ(swp.cy, 40);
    EXPECT_EQ(swp.x, 10);
}

TEST_F(Windows, PaintingParentsFirstAndSyncPaintAtOnce)
{
    HWND p = make_recorded(HWND_DESKTOP, WS_VISIBLE, 100, 100, 1); // does not clip its children
    HWND c = make_recorded(p, WS_VISIBLE, 10, 10, 2);
    HWND s = make_recorded(p, WS_VISIBLE | WS_SYNCPAINT, 10, 10, 3);
    zev::pm::run_until_idle();
    clear_log();
    // The snapshot is taken before the loop runs. It must stay empty, because invalidating the
    // parent sends nothing at once, not even to the WS_SYNCPAINT child.
    WinInvalidateRect(p, nullptr, FALSE); // children are painted over, so they repaint too
    std::vector<Msg> early = log();
    zev::pm::run_until_idle();
    std::vector<HWND> order;
    for (const Msg &m : log())
        if (m.msg == WM_PAINT) order.push_back(m.hwnd);
    EXPECT_TRUE(early.empty());
    // The parent paints before its children. Of the siblings, c was created first and so lies
    // lower, and it paints before s.
    EXPECT_EQ(order, (std::vector<HWND>{p, c, s})); // the lower sibling first
    clear_log();
    // s is invalidated directly, so WS_SYNCPAINT delivers WM_PAINT inside this call, and its
    // update region is already empty afterwards.
    WinInvalidateRect(s, nullptr, FALSE);
    EXPECT_TRUE(sequence_matches(log(), {{WM_PAINT, Sent}})); // at once, without the queue
    RECTL r;
    EXPECT_FALSE(WinQueryUpdateRect(s, &r));
    // RECTL is xLeft, yBottom, xRight, yTop, so the update rectangle reports xLeft 2 and yTop 5.
    // WinUpdateWindow then paints c at once, which empties it.
    RECTL part{2, 2, 5, 5};
    WinInvalidateRect(c, &part, FALSE);
    EXPECT_TRUE(WinQueryUpdateRect(c, &r));
    EXPECT_EQ(r.xLeft, 2);
    EXPECT_EQ(r.yTop, 5);
    WinUpdateWindow(c);
    EXPECT_FALSE(WinQueryUpdateRect(c, &r));
}

TEST_F(Windows, DestroyReachesParentBeforeChildrenAndLeavesStaleHandles)
{
    HWND p = make_recorded(HWND_DESKTOP, WS_VISIBLE, 100, 100, 1);
    HWND a = make_recorded(p, WS_VISIBLE, 10, 10, 2);
    HWND b = make_recorded(p, WS_VISIBLE, 10, 10, 3);
    HWND aa = make_recorded(a, WS_VISIBLE, 5, 5, 4);
    zev::pm::run_until_idle();
    clear_log();
    // Destroying p takes its whole subtree with it. WM_DESTROY reaches the parent first, then the
    // children from the top of the z-order down, then their children.
    ASSERT_TRUE(WinDestroyWindow(p));
    std::vector<HWND> order;
    for (const Msg &m : log())
        if (m.msg == WM_DESTROY) order.push_back(m.hwnd);
    // Children in z-order (b was created last, so it is on top).
    EXPECT_EQ(order, (std::vector<HWND>{p, b, a, aa}));
    // Every call with a destroyed handle must fail or return null or zero.
    for (HWND h : {p, a, b, aa}) {
        EXPECT_FALSE(WinIsWindow(1, h));
        EXPECT_EQ(WinSendMsg(h, WM_USER, 0, 0), nullptr);
        EXPECT_FALSE(WinSetWindowPos(h, HWND_TOP, 0, 0, 1, 1, SWP_SIZE));
        EXPECT_EQ(WinQueryWindowPtr(h, 0), nullptr);
        EXPECT_EQ(WinQueryWindow(h, QW_PARENT), NULLHANDLE);
        EXPECT_FALSE(WinDestroyWindow(h));
    }
    // A new window does not take the old handle's value.
    HWND n = make_recorded(HWND_DESKTOP, 0, 5, 5);
    // Handle values are not reused, so a stale handle can't reach the new window by accident.
    EXPECT_NE(n, p);
    EXPECT_NE(n, a);
}

TEST_F(Windows, NullAndStaleHandlesAreRefused)
{
    HWND stale = make_recorded(HWND_DESKTOP, 0, 5, 5);
    WinDestroyWindow(stale);
    // The loop checks the null handle, a destroyed handle and a value that was never handed out.
    for (HWND h : {static_cast<HWND>(NULLHANDLE), stale, static_cast<HWND>(0x7FFFF)}) {
        SWP swp{};
        RECTL r{};
        char buf[8] = "x";
        EXPECT_FALSE(WinSetWindowText(h, "a"));
        EXPECT_EQ(WinQueryWindowText(h, sizeof buf, buf), 0);
        EXPECT_FALSE(WinQueryWindowPos(h, &swp));
        EXPECT_FALSE(WinShowWindow(h, TRUE));
        EXPECT_FALSE(WinEnableWindow(h, TRUE));
        EXPECT_EQ(WinSubclassWindow(h, recorded_proc), nullptr);
        EXPECT_FALSE(WinSetWindowULong(h, 0, 1));
        EXPECT_EQ(WinQueryWindowULong(h, 0), 0u);
        EXPECT_EQ(WinWindowFromID(h, 1), NULLHANDLE);
        EXPECT_EQ(WinStartTimer(1, h, 1, 100), 0u);
        EXPECT_EQ(WinBeginPaint(h, NULLHANDLE, &r), NULLHANDLE);
        EXPECT_EQ(WinGetPS(h), NULLHANDLE);
        EXPECT_EQ(WinLoadMenu(h, test_module(), ID_RES), NULLHANDLE);
        EXPECT_EQ(WinCreateWindow(h, "Recorded", nullptr, 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP, 1,
                                  nullptr, nullptr),
                  NULLHANDLE);
        EXPECT_EQ(WinQueryHelpInstance(h), NULLHANDLE);
        EXPECT_FALSE(WinInvalidateRect(h, nullptr, TRUE));
        EXPECT_EQ(WinQueryAnchorBlock(h), NULLHANDLE);
        EXPECT_FALSE(WinDestroyWindow(h));
        EXPECT_FALSE(WinSetParent(h, HWND_DESKTOP, FALSE));
        EXPECT_FALSE(WinQueryWindowRect(h, &r));
        EXPECT_FALSE(WinSetActiveWindow(HWND_DESKTOP, h));
        EXPECT_FALSE(WinDismissDlg(h, 1));
        // With an invalid owner the message box is not shown and MBID_ERROR is returned.
        EXPECT_EQ(WinMessageBox(h, NULLHANDLE, "t", "c", 1, MB_OK), static_cast<ULONG>(MBID_ERROR));
        EXPECT_EQ(WinQueryWindowPtr(h, QWP_PFNWP), nullptr);
        // Posting to NULLHANDLE is left out because NULLHANDLE is used as a queue-level target, as
        // in the WM_QUIT posts elsewhere in this file.
        if (h) {
            EXPECT_FALSE(WinPostMsg(h, WM_USER, 0, 0));
        }
    }
    zev::pm::run_until_idle(); // messages posted to dead windows are dropped quietly
}

TEST_F(Windows, SendCallsAtOncePostWaitsForTheLoop)
{
    HWND h = make_recorded(HWND_DESKTOP, 0, 5, 5);
    zev::pm::run_until_idle();
    clear_log();
    // Posts wait in the queue while the send runs the procedure inside the call, so after these
    // three calls only WM_USER+2 is logged.
    WinPostMsg(h, WM_USER + 1, MPFROMLONG(1), 0);
    WinSendMsg(h, WM_USER + 2, MPFROMLONG(2), 0);
    WinPostMsg(h, WM_USER + 3, MPFROMLONG(3), 0);
    EXPECT_TRUE(sequence_matches(log_of(h), {{WM_USER + 2, Sent}}));
    // run_until_idle returns the number of messages it dispatched, here the two posts, in the
    // order they were posted.
    EXPECT_EQ(zev::pm::run_until_idle(), 2);
    EXPECT_TRUE(sequence_matches(
        log_of(h), {{WM_USER + 2, Sent}, {WM_USER + 1, Posted}, {WM_USER + 3, Posted}}));
}

TEST_F(Windows, GetMsgDispatchLoopEndsWithQuit)
{
    HWND h = make_recorded(HWND_DESKTOP, 0, 5, 5);
    WinPostMsg(h, WM_USER, 0, 0);
    // Posting to NULLHANDLE queues WM_QUIT without a target window.
    WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
    QMSG q;
    int n = 0;
    // WinGetMsg returns false once it takes WM_QUIT. The loop therefore dispatches only the
    // WM_USER, and q is left holding the quit.
    while (WinGetMsg(1, &q, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(1, &q);
        ++n;
    }
    EXPECT_EQ(q.msg, static_cast<ULONG>(WM_QUIT));
    EXPECT_EQ(n, 1);
}

// These are globals because sub_proc is a plain function and can't capture anything. g_old keeps
// the procedure it replaced.
MRESULT g_sub_seen = nullptr;
PFNWP g_old = nullptr;
// Every message goes on to the previous procedure. For WM_USER it first records mp1 and replaces
// mp2 with 99, so the test can see the subclass ran first.
MRESULT sub_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_USER) {
        g_sub_seen = mp1;
        return g_old(hwnd, msg, mp1, MPFROMLONG(99));
    }
    return g_old(hwnd, msg, mp1, mp2);
}

TEST_F(Windows, IdleDriverPlaysTheUserUntilItHasNothingLeft)
{
    HWND h = make_recorded(HWND_DESKTOP, 0, 5, 5);
    // Timer 9 has a 1000 ms period, so each advance by the driver makes exactly one tick due.
    WinStartTimer(1, h, 9, 1000);
    int steps = 0;
    // Each call moves the virtual clock one period ahead and returns true. The fourth call returns
    // false, after which the loop below receives WM_QUIT, giving exactly three ticks.
    zev::pm::set_idle_driver([&] {
        if (steps == 3) return false;
        ++steps;
        zev::pm::advance(std::chrono::milliseconds(1000)); // each step one tick
        return true;
    });
    clear_log();
    QMSG q;
    while (WinGetMsg(1, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(1, &q);
    EXPECT_EQ(q.msg, static_cast<ULONG>(WM_QUIT));
    int ticks = 0;
    for (const Msg &m : log_of(h)) ticks += m.msg == WM_TIMER;
    EXPECT_EQ(ticks, 3);
    // The lambda captures steps by reference, so it is removed before that local goes out of
    // scope.
    zev::pm::set_idle_driver(nullptr);
}

TEST_F(Windows, SubclassingAndUndoing)
{
    HWND h = make_recorded(HWND_DESKTOP, 0, 5, 5);
    clear_log();
    // WinSubclassWindow returns the procedure it replaces, here the class's recorded_proc.
    g_old = WinSubclassWindow(h, sub_proc);
    EXPECT_EQ(g_old, recorded_proc);
    EXPECT_EQ(WinQueryWindowPtr(h, QWP_PFNWP), reinterpret_cast<PVOID>(sub_proc));
    WinSendMsg(h, WM_USER, MPFROMLONG(5), 0);
    EXPECT_EQ(g_sub_seen, MPFROMLONG(5));
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].mp2, MPFROMLONG(99)); // the subclass changed what the old procedure saw
    // The class keeps its procedure; undoing restores the window's.
    CLASSINFO ci;
    ASSERT_TRUE(WinQueryClassInfo(1, "Recorded", &ci));
    EXPECT_EQ(ci.pfnWindowProc, recorded_proc);
    // Subclassing again with g_old returns the current sub_proc and restores recorded_proc, so the
    // next WM_USER skips sub_proc.
    EXPECT_EQ(WinSubclassWindow(h, g_old), sub_proc);
    g_sub_seen = nullptr;
    WinSendMsg(h, WM_USER, MPFROMLONG(6), 0);
    EXPECT_EQ(g_sub_seen, nullptr);
    char name[32];
    // The return is the number of characters copied without the NUL: "Recorded" has 8.
    EXPECT_EQ(WinQueryClassName(h, sizeof name, name), 8);
    EXPECT_STREQ(name, "Recorded");
}

TEST_F(Windows, WindowWordsHoldPointersAndNumbersWithinTheirSize)
{
    HWND h = make_recorded(HWND_DESKTOP, 0, 5, 5); // 8 bytes of words
    int object = 0;
    EXPECT_TRUE(WinSetWindowPtr(h, 0, &object));
    EXPECT_TRUE(WinSetWindowULong(h, 4, 0xDEADBEEF));
    EXPECT_EQ(WinQueryWindowPtr(h, 0), &object);
    EXPECT_EQ(WinQueryWindowULong(h, 4), 0xDEADBEEFu);
    EXPECT_TRUE(WinSetWindowUShort(h, 6, 7));
    EXPECT_EQ(WinQueryWindowUShort(h, 6), 7);
    EXPECT_EQ(WinQueryWindowPtr(h, 0), &object); // untouched by the write behind it
    // Offset 8 is past the eight bytes, and a ULONG at offset 5 would end at byte 9, so both
    // writes fail and leave the words unchanged.
    EXPECT_FALSE(WinSetWindowPtr(h, 8, &object));
    EXPECT_FALSE(WinSetWindowULong(h, 5, 1));
    EXPECT_EQ(WinQueryWindowPtr(h, 8), nullptr);
    // QWS_ID reads the id given at creation, 1 from make_recorded, not the window's own word
    // bytes.
    EXPECT_EQ(WinQueryWindowUShort(h, QWS_ID), 1);
    // WinSetWindowBits changes only the bits in the mask, here turning on the one style flag.
    EXPECT_TRUE(WinSetWindowBits(h, QWL_STYLE, MS_CONDITIONALCASCADE, MS_CONDITIONALCASCADE));
    EXPECT_TRUE(WinQueryWindowULong(h, QWL_STYLE) & MS_CONDITIONALCASCADE);
}

TEST_F(Windows, RelativesChildrenAndEnumeration)
{
    HWND p = make_recorded(HWND_DESKTOP, WS_VISIBLE, 100, 100, 1);
    HWND owner = make_recorded(HWND_DESKTOP, 0, 5, 5, 9);
    // a gets a separate owner and goes on top. b is owned by its own parent and is placed at the
    // bottom.
    HWND a = WinCreateWindow(p, "Recorded", nullptr, WS_VISIBLE, 0, 0, 5, 5, owner, HWND_TOP, 10,
                             nullptr, nullptr);
    HWND b = WinCreateWindow(p, "Recorded", nullptr, WS_VISIBLE, 0, 0, 5, 5, p, HWND_BOTTOM, 11,
                             nullptr, nullptr);
    EXPECT_EQ(WinQueryWindow(a, QW_PARENT), p);
    EXPECT_EQ(WinQueryWindow(a, QW_OWNER), owner);
    // a is on top and b at the bottom, so QW_NEXT from a is b, and the enumeration returns them
    // top to bottom.
    EXPECT_EQ(WinQueryWindow(p, QW_TOP), a);
    EXPECT_EQ(WinQueryWindow(p, QW_BOTTOM), b);
    EXPECT_EQ(WinQueryWindow(a, QW_NEXT), b);
    EXPECT_EQ(WinWindowFromID(p, 11), b);
    EXPECT_EQ(WinWindowFromID(p, 12), NULLHANDLE);
    HENUM he = WinBeginEnumWindows(p);
    std::vector<HWND> kids;
    for (HWND h; (h = WinGetNextWindow(he));) kids.push_back(h);
    WinEndEnumWindows(he);
    EXPECT_EQ(kids, (std::vector<HWND>{a, b}));
    EXPECT_TRUE(WinIsChild(b, p));
    // Destroying the owner leaves the owned window without owner.
    WinDestroyWindow(owner);
    EXPECT_EQ(WinQueryWindow(a, QW_OWNER), NULLHANDLE);
}

TEST_F(Windows, TextGoesThroughSetWindowParams)
{
    HWND h = make_recorded(HWND_DESKTOP, 0, 5, 5);
    clear_log();
    // Setting the text sends WM_SETWINDOWPARAMS to the window, and it is the only message logged.
    EXPECT_TRUE(WinSetWindowText(h, "Mustek Handy Scanner"));
    ASSERT_EQ(log_of(h).size(), 1u);
    EXPECT_EQ(log_of(h)[0].msg, static_cast<ULONG>(WM_SETWINDOWPARAMS));
    char buf[8];
    // An eight-byte buffer holds seven characters plus the NUL, so the 20-character title is cut
    // and 7 is returned. The length query still reports the full 20.
    EXPECT_EQ(WinQueryWindowText(h, sizeof buf, buf), 7);
    EXPECT_STREQ(buf, "Mustek ");
    EXPECT_EQ(WinQueryWindowTextLength(h), 20);
}

TEST_F(Windows, TimersFireInTimeOrderOnTheVirtualClock)
{
    HWND a = make_recorded(HWND_DESKTOP, 0, 5, 5, 1);
    HWND b = make_recorded(HWND_DESKTOP, 0, 5, 5, 2);
    clear_log();
    // now_ms reads the virtual clock, which moves only when advance is called.
    ULONG t0 = zev::pm::now_ms();
    // On success WinStartTimer returns the timer id it was given.
    EXPECT_EQ(WinStartTimer(1, a, 6600, 100), 6600u);
    EXPECT_EQ(WinStartTimer(1, b, 6700, 250), 6700u);
    std::vector<std::pair<HWND, ULONG>> fired;
    std::vector<ULONG> when;
    // 99 ms is one short of a's first 100 ms period, so nothing is due yet.
    zev::pm::advance(99ms);
    EXPECT_TRUE(log().empty());
    // At 500 ms in all, a has fired at 100 through 500 and b at 250 and 500. The ticks are
    // delivered during advance and are logged as posted, not sent.
    zev::pm::advance(401ms);
    for (const Msg &m : log()) {
        if (m.msg != WM_TIMER) continue;
        fired.emplace_back(m.hwnd, SHORT1FROMMP(m.mp1));
        EXPECT_FALSE(m.sent);
    }
    const std::vector<std::pair<HWND, ULONG>> want{{a, 6600}, {a, 6600}, {b, 6700}, {a, 6600},
                                                   {a, 6600}, {a, 6600}, {b, 6700}};
    EXPECT_EQ(fired,
              want); // 100 200 250 300 400 500 500 (equal times: the earlier-started timer first)
    EXPECT_EQ(zev::pm::now_ms() - t0, 500u);
    clear_log();
    EXPECT_TRUE(WinStopTimer(1, a, 6600));
    // The second stop fails because timer 6600 on a no longer exists.
    EXPECT_FALSE(WinStopTimer(1, a, 6600));
    zev::pm::advance(500ms);
    for (const Msg &m : log()) EXPECT_EQ(m.hwnd, b);
    // Over the next 500 ms only b fires, twice, at its 250 ms period.
    EXPECT_EQ(log().size(), 2u);
    // Destroying a window stops its timers.
    WinDestroyWindow(b);
    clear_log();
    zev::pm::advance(1000ms);
    EXPECT_TRUE(log().empty());
}

// This counter is reset in the test because globals keep their values from one test to the next.
int g_ticks = 0;
MRESULT stopper(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // On the third tick the procedure stops its own timer during that tick's delivery, and advance
    // must keep running after the timer is removed.
    if (msg == WM_TIMER && ++g_ticks == 3) WinStopTimer(1, hwnd, SHORT1FROMMP(mp1));
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(Windows, ThirtySecondsOfTicksRunInstantly)
{
    // The class has no style and no window words.
    WinRegisterClass(1, "Stopper", stopper, 0, 0);
    g_ticks = 0;
    HWND h = WinCreateWindow(HWND_DESKTOP, "Stopper", nullptr, 0, 0, 0, 1, 1, NULLHANDLE, HWND_TOP,
                             1, nullptr, nullptr);
    WinStartTimer(1, h, 5, 100);
    zev::pm::advance(30s);
    EXPECT_EQ(g_ticks, 3); // stopped from its own tick
    HWND h2 = make_recorded(HWND_DESKTOP, 0, 1, 1);
    clear_log();
    WinStartTimer(1, h2, 6600, 100);
    zev::pm::advance(30s);
    // 30 s at a 100 ms period gives 300 WM_TIMER messages. They are the only messages logged since
    // clear_log, and no real time passes.
    EXPECT_EQ(log().size(), 300u);
}

TEST_F(Windows, QueueHandsOutPostedThenPaintThenTimerOnTheRealClock)
{
    // On the real clock the 1 ms timer becomes due only through the actual sleep below.
    zev::pm::use_virtual_clock(false);
    HWND h = make_recorded(HWND_DESKTOP, WS_VISIBLE, 20, 20);
    zev::pm::run_until_idle();
    clear_log();
    WinStartTimer(1, h, 3, 1);
    std::this_thread::sleep_for(5ms);
    WinInvalidateRect(h, nullptr, FALSE);
    WinPostMsg(h, WM_USER, 0, 0);
    QMSG q;
    // The timer came due first and the paint was queued before the post, yet WinGetMsg returns the
    // post first, then WM_PAINT, then WM_TIMER.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WinGetMsg(1, &q, NULLHANDLE, 0, 0));
        WinDispatchMsg(1, &q);
    }
    // The timer is stopped so it leaves no further ticks for the rest of the test.
    WinStopTimer(1, h, 3);
    EXPECT_TRUE(
        sequence_matches(log_of(h), {{WM_USER, Posted}, {WM_PAINT, Posted}, {WM_TIMER, Posted}}));
}

TEST_F(Windows, WindowFromPointSkipsHiddenAndTransparentWindows)
{
    // The points given below are in p's coordinates. child and label both cover 10..60, so (20,20)
    // falls in both.
    HWND p = WinCreateWindow(HWND_DESKTOP, "Recorded", nullptr, WS_VISIBLE, 100, 100, 200, 200,
                             NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    HWND child = WinCreateWindow(p, "Recorded", nullptr, WS_VISIBLE, 10, 10, 50, 50, NULLHANDLE,
                                 HWND_TOP, 2, nullptr, nullptr);
    HWND label = WinCreateWindow(p, WC_STATIC, "x", WS_VISIBLE | SS_TEXT, 10, 10, 50, 50,
                                 NULLHANDLE, HWND_TOP, 3, nullptr, nullptr);
    // This window is hidden and covers (120,120). WinWindowFromPoint skips it, so p is returned.
    WinCreateWindow(p, "Recorded", nullptr, 0, 100, 100, 50, 50, NULLHANDLE, HWND_TOP, 4, nullptr,
                    nullptr);
    POINTL pt{20, 20};
    EXPECT_EQ(WinWindowFromPoint(p, &pt, TRUE),
              child); // the static text above lets the mouse through
    pt = {120, 120};
    EXPECT_EQ(WinWindowFromPoint(p, &pt, TRUE), p);
    pt = {500, 500};
    // (500,500) lies outside p's 200 by 200, so no window is found.
    EXPECT_EQ(WinWindowFromPoint(p, &pt, TRUE), NULLHANDLE);
    EXPECT_TRUE(WinIsWindow(1, label));
}

TEST_F(Windows, DefaultCloseQuitsForTopFramesAndDestroysOthers)
{
    HWND top = WinCreateWindow(HWND_DESKTOP, "Recorded", nullptr, 0, 0, 0, 5, 5, NULLHANDLE,
                               HWND_TOP, 1, nullptr, nullptr);
    // For a window whose parent is the desktop, default handling of WM_CLOSE posts WM_QUIT rather
    // than destroying the window.
    WinSendMsg(top, WM_CLOSE, 0, 0);
    EXPECT_TRUE(zev::pm::quit_posted());
    zev::pm::run_until_idle();
    WinPostMsg(top, WM_USER, 0, 0);
    clear_log();
    // The quit is not taken from the queue. Only the WM_USER is dispatched and counted, and the
    // quit is still reported as posted.
    EXPECT_EQ(zev::pm::run_until_idle(), 1); // behind the quit
    EXPECT_TRUE(zev::pm::quit_posted());
    EXPECT_TRUE(WinIsWindow(1, top));
    HWND child = WinCreateWindow(top, "Recorded", nullptr, 0, 0, 0, 5, 5, NULLHANDLE, HWND_TOP, 2,
                                 nullptr, nullptr);
    // For a child window, default WM_CLOSE destroys it during the send.
    WinSendMsg(child, WM_CLOSE, 0, 0);
    EXPECT_FALSE(WinIsWindow(1, child));
}

TEST_F(Windows, AlarmsAndPointersGoToTheEventLog)
{
    HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
    // The two pointers must be distinct non-null handles, or the event details below could not
    // tell them apart.
    ASSERT_TRUE(wait && arrow && wait != arrow);
    WinSetPointer(HWND_DESKTOP, wait);
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), wait);
    WinSetPointer(HWND_DESKTOP, arrow);
    WinAlarm(HWND_DESKTOP, WA_NOTE);
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    // Each WinSetPointer and WinAlarm adds one event, with the pointer or alarm name as its
    // detail. WinQueryPointer adds none, so there are four events.
    auto ev = zev::events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, "WinSetPointer");
    EXPECT_EQ(ev[0].detail, "SPTR_WAIT");
    EXPECT_EQ(ev[1].detail, "SPTR_ARROW");
    EXPECT_EQ(ev[2].kind, "WinAlarm");
    EXPECT_EQ(ev[2].detail, "WA_NOTE");
    EXPECT_EQ(ev[3].detail, "WA_ERROR");
}

TEST_F(Windows, SystemValuesFitTheDesktop)
{
    SWP desk;
    ASSERT_TRUE(WinQueryWindowPos(HWND_DESKTOP, &desk));
    EXPECT_EQ(desk.cx, 1024);
    EXPECT_EQ(desk.cy, 768);
    // The desktop window can't be resized.
    EXPECT_FALSE(WinSetWindowPos(HWND_DESKTOP, HWND_TOP, 0, 0, 10, 10, SWP_SIZE));
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN), 1024);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN), 768);
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER), 0);
    EXPECT_GT(WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR), 0);
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CYMENU), 20);
}

TEST_F(Windows, PaintingClipsToVisibleParts)
{
    // A parent that clips its children paints around a child; the child
    // paints itself; an upper sibling hides part of a lower one.
    WinRegisterClass(
        1, "Filler",
        [](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) -> MRESULT {
            // The procedure fills the update rectangle with the color number stored as the
            // window's id, so each window's pixels show which window painted them.
            if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
            RECTL r;
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
            WinFillRect(hps, &r, static_cast<LONG>(WinQueryWindowUShort(hwnd, QWS_ID)));
            WinEndPaint(hps);
            return 0;
        },
        CS_CLIPCHILDREN, 0);
    HWND p = WinCreateWindow(HWND_DESKTOP, "Filler", nullptr, WS_VISIBLE, 100, 100, 200, 200,
                             NULLHANDLE, HWND_TOP, CLR_BLUE, nullptr, nullptr);
    // red is placed at the bottom with WS_CLIPSIBLINGS, so green above it keeps the area where
    // they overlap.
    WinCreateWindow(p, "Filler", nullptr, WS_VISIBLE | WS_CLIPSIBLINGS, 10, 10, 50, 50, NULLHANDLE,
                    HWND_BOTTOM, CLR_RED, nullptr, nullptr);
    WinCreateWindow(p, "Filler", nullptr, WS_VISIBLE, 40, 40, 50, 50, NULLHANDLE, HWND_TOP,
                    CLR_GREEN, nullptr, nullptr);
    zev::pm::run_until_idle();
    auto pel = [](LONG x, LONG y) { return zev::gpi::desktop_pel(x, y); };
    // desktop_pel takes desktop coordinates, so p's origin of 100 is added. (150,150) lies only in
    // p, (15,15) only in red, and (45,45) in green.
    ULONG blue = pel(100 + 150, 100 + 150), red = pel(100 + 15, 100 + 15),
          green = pel(100 + 45, 100 + 45);
    EXPECT_NE(blue, red);
    EXPECT_NE(red, green);
    EXPECT_EQ(pel(100 + 55, 100 + 55), green); // overlap: the upper sibling
    EXPECT_EQ(pel(100 + 85, 100 + 85), green);
    EXPECT_EQ(pel(100 + 5, 100 + 5), blue);
    // (50,50) lies below and to the left of p, so it must match another uncovered desktop point.
    EXPECT_EQ(pel(50, 50), zev::gpi::desktop_pel(1000, 700)); // desktop background
}

} // namespace
