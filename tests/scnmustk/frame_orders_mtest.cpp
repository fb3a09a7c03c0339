// The scanner window's protocol with the host, as message orders: creation
// (the settings read before the window, the client registered and its
// background read while it is made, HOSTM_ADDFRAME once the frame has its
// title), the warm-up counting into the scan, the hand-over, the commands
// refused while busy, and the close (settings written, then the windows
// destroyed), also during a warm-up and during a scan.

#include "module.h"

using namespace zevtest;

namespace {

// Sizing, showing, focus and painting follow every change of the windows;
// the tables leave them out where they say nothing about the protocol.
const std::vector<ULONG> kLayout{WM_ADJUSTWINDOWPOS, WM_SHOW,   WM_SETFOCUS,
                                 WM_PAINT,           WM_ENABLE, WM_ACTIVATE};

// Settings string: mode row, time-out, width, length, warm-up, first and
// later warm-up seconds, live display, scrolling. No warm-up, 10 mm.
constexpr const char *kShortScan = "0,30,105,10,0,120,55,1,1";

} // namespace

TEST_F(Module, CreationReadsTheSettingsThenMakesTheWindowThenAddsTheFrame)
{
    g_host.profile[SCN_NAME] = kShortScan;
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(frame);

    // The view is the client's first act; the client registers with the
    // host, reads its background and sizes itself, all inside its creation.
    const std::vector<Expected> create{
        {HOSTM_QUERYPROFILE, Sent, 0, prof}, // the settings string
        {WM_CREATE, Sent, 0, client},
        {WM_CREATE, Sent, 0, view},
        {HOSTM_REGISTERCLIENT, Sent, 0, prof},
        {HOSTM_PROFILECHANGED, Sent, 0, client},
        {HOSTM_QUERYPROFILE, Sent, 0, prof}, // "ImageBackground"
        {WM_COMMAND, Sent | Mp1, IDM_FITSIZE, client},
        {WM_SIZE, Sent, 0, client},
        {WM_SIZE, Sent | Optional, 0, view},
        {WM_SIZE, Sent | Optional, 0, client},
        {HOSTM_ADDFRAME, Sent, 0, area},
    };
    EXPECT_TRUE(sequence_matches(messages(), create, kLayout));

    EXPECT_EQ(g_host.queried, (std::vector<std::string>{SCN_NAME, SCN_KEY_BACKGROUND}));
    for (const Msg &m : messages()) {
        if (m.msg == HOSTM_REGISTERCLIENT) {
            EXPECT_EQ(HWNDFROMMP(m.mp1), client);
        } else if (m.msg == HOSTM_ADDFRAME) {
            EXPECT_EQ(HWNDFROMMP(m.mp1), frame);
        }
    }
    // Added once, already titled.
    EXPECT_EQ(g_host.titleAtAddFrame, std::vector<std::string>{SCN_NAME});
    EXPECT_EQ(Scanner.cySel, 10);
}

// A refused open shows its message and tells the host nothing; a second
// request while the window is open brings that window forward and tells the
// host nothing either.
TEST_F(Module, NoWindowNoMessagesToTheHost)
{
    spimstk::Config refused = config();
    refused.heldElsewhere = true;
    ASSERT_NO_FATAL_FAILURE(open(refused));
    EXPECT_FALSE(frame);
    EXPECT_TRUE(sequence_matches(messages(), {}, kLayout));
    ASSERT_EQ(zev::pm::message_box_transcript().size(), 1u);
    EXPECT_EQ(zev::pm::message_box_transcript()[0].idWindow, ULONG{SCNERR_OPEN});

    spimstk::uninstall();
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(frame);
    const HWND first = frame;
    clear_log();
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(frame, first);
    EXPECT_TRUE(sequence_matches(log_of({main, area, prof, client}), {}, kLayout));
    EXPECT_EQ(g_host.titleAtAddFrame.size(), 1u);
}

// Command 192 with a warm-up of 2 s: the client counts three 1-s ticks (100 %
// after the second), the third ends the warm-up through command 2, which
// posts the scan's start; the view's 100-ms poll then finds the data ended
// and stops the scan.
TEST_F(Module, WarmUpTicksThenTheScanStartsAndEnds)
{
    g_host.profile[SCN_NAME] = "0,30,105,10,1,2,55,1,1";
    ASSERT_NO_FATAL_FAILURE(open());
    clear_log();

    command(IDM_SCAN);
    ASSERT_TRUE(Scanner.fWarmUpActive);
    while (!Scanner.fScanProcessActive && Scanner.fWarmUpActive)
        zev::pm::advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(Scanner.fScanProcessActive);
    // The page is 10 mm and comes at once: let the reading thread finish
    // before the first poll, so that one tick ends the scan.
    ASSERT_TRUE(wait_for_data_end());
    ASSERT_TRUE(run_until_idle());
    zev::pm::advance(std::chrono::seconds(2)); // and nothing ticks on

    const std::vector<Expected> scan{
        {WM_COMMAND, Sent | Mp1, IDM_SCAN, client},   {WM_TIMER, Posted | Mp1, TID_WARMUP, client},
        {WM_TIMER, Posted | Mp1, TID_WARMUP, client}, {WM_TIMER, Posted | Mp1, TID_WARMUP, client},
        {WM_COMMAND, Sent | Mp1, DID_CANCEL, client}, {SCNM_STARTSCAN, Posted, 0, client},
        {WM_TIMER, Posted | Mp1, TID_SCANPOLL, view}, {WM_COMMAND, Sent | Mp1, DID_CANCEL, view},
    };
    EXPECT_TRUE(sequence_matches(messages(), scan, kLayout));
    EXPECT_TRUE(Scanner.hImage);
}

// "Über~nehmen" hands the image to the window given to ZevInit (not to the
// frame's parent), once; the second command finds no image.
TEST_F(Module, HandOverGoesToTheMainWindowOnce)
{
    g_host.profile[SCN_NAME] = kShortScan;
    ASSERT_NO_FATAL_FAILURE(open());
    command(IDM_SCAN);
    ASSERT_TRUE(wait_for_data_end());
    ASSERT_TRUE(run_until_idle());
    const HIMAGE scanned = Scanner.hImage;
    ASSERT_TRUE(scanned);
    clear_log();

    command(IDM_TAKEOVER);
    command(IDM_TAKEOVER);
    const std::vector<Expected> handOver{
        {WM_COMMAND, Sent | Mp1, IDM_TAKEOVER, client},
        {HOSTM_IMAGEREADY, Sent, 0, main},
        {WM_COMMAND, Sent | Mp1, IDM_TAKEOVER, client},
    };
    EXPECT_TRUE(sequence_matches(messages(), handOver, kLayout));
    EXPECT_EQ(g_host.images, std::vector<HIMAGE>{scanned});
    EXPECT_EQ(Scanner.hImage, nullptr);
}

// While the client warms up or scans, settings, scan and hand-over do
// nothing: no dialog, no second timer, no image. The two busy states in one
// table of cases.
TEST_F(Module, BusyClientRefusesCommandsSilently)
{
    struct Case
    {
        const char *name;
        const char *settings;
        double speed; // mm/s: a real sweep keeps the scan running
    };
    const Case cases[] = {
        {"warming up", "0,30,105,10,1,120,55,1,1", 0},
        {"scanning", "0,30,105,100,0,120,55,1,1", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_host = HostLog{};
        g_host.profile[SCN_NAME] = c.settings;
        spimstk::Config slow = config();
        slow.speedMMps = c.speed;
        ASSERT_NO_FATAL_FAILURE(open(slow));
        command(IDM_SCAN);
        ASSERT_TRUE(Scanner.fWarmUpActive || Scanner.fScanProcessActive);
        clear_log();
        bool dialog = false;
        zev::pm::set_modal_driver([&](HWND dlg) {
            dialog = true;
            WinDismissDlg(dlg, DID_CANCEL);
        });
        for (int id : {IDM_SETTINGS, IDM_SCAN, IDM_TAKEOVER}) command(static_cast<USHORT>(id));
        zev::pm::set_modal_driver(nullptr);
        const std::vector<Expected> refused{
            {WM_COMMAND, Sent | Mp1, IDM_SETTINGS, client},
            {WM_COMMAND, Sent | Mp1, IDM_SCAN, client},
            {WM_COMMAND, Sent | Mp1, IDM_TAKEOVER, client},
        };
        EXPECT_TRUE(sequence_matches(messages(), refused, kLayout));
        EXPECT_FALSE(dialog);
        EXPECT_TRUE(g_host.images.empty());
        WinSendMsg(client, WM_CLOSE, MPVOID, MPVOID);
        ScnWaitReadThread();
        spimstk::uninstall();
    }
}

// Closing: a running scan is stopped through the view first, then the
// settings string goes to the profile window, then the windows go. A
// warm-up's timer goes with the window: nothing ticks afterwards.
TEST_F(Module, CloseStopsThenWritesTheSettingsThenDestroys)
{
    struct Case
    {
        const char *name;
        const char *settings;
        double speed;
        std::vector<Expected> close; // filled in below, with the windows
    };
    std::vector<Case> cases{
        {"idle", kShortScan, 0, {}},
        {"warming up", "0,30,105,10,1,120,55,1,1", 0, {}},
        {"scanning", "0,30,105,100,0,120,55,1,1", 10, {}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_host = HostLog{};
        g_host.profile[SCN_NAME] = c.settings;
        spimstk::Config cfg = config();
        cfg.speedMMps = c.speed;
        ASSERT_NO_FATAL_FAILURE(open(cfg));
        if (std::string(c.name) != "idle") command(IDM_SCAN);
        const bool scanning = Scanner.fScanProcessActive;
        char settings[SCN_PROFILE_LEN];
        ProfileStringBuild(&Scanner, settings);
        const HWND oldClient = client, oldView = view;
        clear_log();

        WinPostMsg(client, WM_CLOSE, MPVOID, MPVOID);
        zev::pm::run_until_idle();
        zev::pm::advance(std::chrono::seconds(3));

        std::vector<Expected> want{{WM_CLOSE, Posted, 0, oldClient}};
        if (scanning) want.push_back({WM_COMMAND, Sent | Mp1, DID_CANCEL, oldView});
        want.push_back({HOSTM_WRITEPROFILE, Sent, 0, prof});
        want.push_back({WM_DESTROY, Sent, 0, oldClient});
        want.push_back({WM_DESTROY, Sent, 0, oldView});
        EXPECT_TRUE(
            sequence_matches(log_of({main, area, prof, oldClient, oldView}), want, kLayout));
        ASSERT_EQ(g_host.written.size(), 1u);
        EXPECT_EQ(g_host.written[0].first, SCN_NAME);
        EXPECT_EQ(g_host.written[0].second, settings);
        EXPECT_FALSE(WinIsWindow(0, frame));
        EXPECT_EQ(Scanner.hImage, nullptr);
        client = view = frame = NULLHANDLE;
        spimstk::uninstall();
    }
}
