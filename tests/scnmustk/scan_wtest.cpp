// Scans through the test frame and the simulated scanner: a whole scan,
// the live view, the time-out, the stop, and failed starts.

#include "scanframe.h"

#include <expand.h>

#include <cstdio>

using namespace zevtest;

namespace {

// Fixture that adds to the scan frame a way to check the live view's pels against the image rows
// the reading thread has filled.
class Scan : public ScanFrame
{
  protected:
    // The pel the view shows for pixel x of an image row: grays for 1, 4
    // and 8 bits (palette indices too, in steps of 17), colours for 24 bits.
    static ULONG shown(const BYTE *row, LONG x, LONG bits)
    {
        // Decodes by depth: bytes hold blue, green, red, so the 24-bit case reorders them to
        // 0xRRGGBB; any depth other than 1, 4 or 24 reads one byte per pixel as a gray level
        // copied into all three channels.
        switch (bits) {
        case 1:
            // Pixels pack eight to a byte, leftmost in the most significant bit: x = 10 reads byte
            // 1 and shifts right by 5.
            return (row[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFu : 0u; // set bits white
        case 4:
            // Even x takes the high nibble and odd x the low one; times 17 maps 0..15 onto 0..255,
            // so a nibble of 8 shows as 136, 0x888888.
            return ((row[x / 2] >> (x % 2 ? 0 : 4)) & 15) * 17 * 0x010101u;
        case 24:
            return (ULONG{row[3 * x + 2]} << 16) | (ULONG{row[3 * x + 1]} << 8) | row[3 * x];
        default:
            return row[x] * 0x010101u;
        }
    }

    // Runs on the manual clock at 40 mm/s, so only the sweep below hands the thread lines;
    // `scroll` picks which rows the view must show.
    void check_view(BOOL scroll, USHORT mode = SPIMODE_GRAY256)
    {
        open(config(40, true), mode);
        s.fImageScroll = scroll;
        start();
        ASSERT_EQ(s.ulError, 0u);
        sweep(std::chrono::milliseconds(800)); // 32 mm: more than 500 lines
        const USHORT n = xferred();
        ASSERT_GT(n, 500);
        // One 100 ms tick lets the view take up every transferred line, so the processed count
        // must then equal the transfer count.
        tick();
        EXPECT_EQ(s.ss.usNumLinesProcessed, n);
        // Lets the paint messages run before the desktop pels are read.
        zev::pm::run_until_idle();
        IMAGEINFO info{};
        PyxGetImageInfo(s.hImage, &info);
        POINTL org{0, 0};
        // The view's origin, its lower-left corner, in desktop coordinates, where desktop_pel
        // reads.
        WinMapWindowPoints(view, HWND_DESKTOP, &org, 1);
        int wrong = 0;
        for (LONG y = 0; y < 300; ++y) {
            // y counts up from the view's bottom edge: scrolling puts the newest row at the bottom
            // (n = 520, y = 0 reads row 519); without it the view holds rows 0..299, with row 0 at
            // the top.
            const LONG row = scroll ? n - 1 - y : 299 - y;
            const BYTE *p = PyxGetImageDataAddr(s.hImage, row);
            // Every third column of the view's 400 is enough to catch a shifted or misdecoded row.
            for (LONG x = 0; x < 400; x += 3)
                wrong +=
                    zev::gpi::desktop_pel(org.x + x, org.y + y) != shown(p, x, info.bitsperpixel);
        }
        // Counting mismatches instead of asserting each pel keeps a broken view to one failure.
        EXPECT_EQ(wrong, 0);
    }
};

// Each mode's image holds, row by row, the device's raw lines converted by
// the mode's line routine, cut to the row.
class ScanModesTest : public ScanFrame, public ::testing::WithParamInterface<USHORT>
{
};

// Speed 0 delivers every line at once, so the scan runs to its end without the test moving a
// clock.
TEST_P(ScanModesTest, WholeScanFillsTheImageWithThePage)
{
    const USHORT mode = GetParam();
    open(config(), mode);
    start();
    ASSERT_EQ(s.ulError, 0u);
    ASSERT_TRUE(s.fScanProcessActive);
    // The reading thread runs on real time, so the wait polls in real time until the shared status
    // drops to 0.
    ASSERT_TRUE(wait_for([&] { return ScnSharedLoad(&s, SS_STATUS) == 0; }));
    ScnWaitReadThread();
    // Exactly three beeps of rising pitch, 50 ms each, mark the scan.
    EXPECT_EQ(events("DosBeep"),
              (std::vector<std::string>{"frequency=1500 duration=50", "frequency=1600 duration=50",
                                        "frequency=1700 duration=50"}));
    tick(); // the view sees the end
    EXPECT_FALSE(s.fScanProcessActive);
    EXPECT_EQ(s.ss.usNumLinesProcessed, 0); // rows of the last 100 ms are not drawn
    EXPECT_EQ(events("WinAlarm"), std::vector<std::string>{"WA_NOTE"});

    IMAGEINFO info{};
    ASSERT_EQ(PyxGetImageInfo(s.hImage, &info), 0);
    const DEVPARAMS dp = dev->current_params();
    // The image spans the device's 105 mm width and the 100 mm length set by open_instance, each
    // scaled by ScnResolution of that axis over 1000.
    EXPECT_EQ(info.cx, 105 * ScnResolution(dp.usHRes) / 1000);
    EXPECT_EQ(info.cy, 100 * ScnResolution(dp.usVRes) / 1000);
    EXPECT_EQ(s.ss.usNumLinesTotal, info.cy);
    EXPECT_EQ(xferred(), info.cy);
    const LINEPROC proc = ScnLineProc(s.di.bScannerTypeMustek, mode, dp.usHRes);
    ASSERT_TRUE(proc);
    const auto page = spimstk::make_test_page();
    // `want` is one image row; `raw` one device line of the size the scan reported.
    std::vector<BYTE> raw(s.ss.usBytesPerLine), want(static_cast<size_t>(info.bytesperline));
    int differing = 0;
    // Each row is re-encoded from the same test page, family 4 as in config(), and converted by
    // the mode's own routine; any byte that differs counts the row.
    for (LONG r = 0; r < info.cy; ++r) {
        spimstk::encode_line(*page, 4, dp, 105, 0, static_cast<ULONG>(r), raw.data());
        // Zeroed each time so bytes the routine leaves untouched are zero in the expected row.
        std::fill(want.begin(), want.end(), BYTE{0});
        proc(want.data(), raw.data(), static_cast<ULONG>(raw.size()),
             static_cast<ULONG>(want.size()));
        differing += std::memcmp(want.data(), PyxGetImageDataAddr(s.hImage, r), want.size()) != 0;
    }
    EXPECT_EQ(differing, 0);

    // The colour halftone is a 4-bit palette whose first eight entries give each index bit a full
    // channel: bit 0 red, bit 1 green, bit 2 blue (index 4 is pure blue, 7 white).
    if (mode == SPIMODE_COLOR_HT) {
        EXPECT_EQ(info.imagetype, PYX_IMAGETYPE_PALETTE);
        EXPECT_EQ(info.bitsperpixel, 4);
        RGBCOLOR map[16];
        ASSERT_EQ(PyxGetColormapEntries(s.hImage, 0, 16, map), 0);
        const BYTE want8[8][3] = {{0, 0, 0},   {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                  {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(map[i].blue, want8[i][0]) << i;
            EXPECT_EQ(map[i].green, want8[i][1]) << i;
            EXPECT_EQ(map[i].red, want8[i][2]) << i;
        }
    }
}

// Eight modes are run; the mono halftone is not among them.
INSTANTIATE_TEST_SUITE_P(Modes, ScanModesTest,
                         ::testing::Values(SPIMODE_MONO_TXT, SPIMODE_GRAY16, SPIMODE_GRAY64,
                                           SPIMODE_GRAY256, SPIMODE_COLOR_HT, SPIMODE_COLOR4K,
                                           SPIMODE_COLOR256K, SPIMODE_COLOR16M));

// Each start writes one line to mustek.dbg with the device's raw line size and the image's line
// size.
TEST_F(Scan, EveryStartLogsTheLineSizes)
{
    open(config(), SPIMODE_GRAY256);
    start();
    ScnWaitReadThread();
    tick();
    char want[128];
    std::snprintf(want, sizeof want,
                  "# of bytes per scanline: %d    # of bytes per bitmapline: 1656",
                  static_cast<int>(s.Mode[s.usMode].dp.u.cBytesPerLine));
    EXPECT_EQ(debug_log(), std::vector<std::string>{want});
    EXPECT_EQ(s.ss.usNumLinesTotal, 1574);
    // A second scan without hand-over replaces the image.
    start();
    ScnWaitReadThread();
    tick();
    EXPECT_EQ(debug_log(), (std::vector<std::string>{want, want}));
}

// The view's rows: with scrolling the newest row at the bottom edge, without
// it the first rows throughout.
TEST_F(Scan, LiveViewFollowsTheNewestRows)
{
    check_view(TRUE);
}
TEST_F(Scan, LiveViewWithoutScrollingShowsTheFirstRows)
{
    check_view(FALSE);
}
TEST_F(Scan, LiveViewShowsPaletteIndicesAsGrays)
{
    check_view(TRUE, SPIMODE_COLOR_HT);
}
TEST_F(Scan, LiveViewShowsTrueColour)
{
    check_view(TRUE, SPIMODE_COLOR16M);
}
TEST_F(Scan, LiveViewShowsSetBitsWhite)
{
    check_view(FALSE, SPIMODE_MONO_TXT);
}

// Deleting the drawing resources when the bitmap cannot be deleted: the alarm sounds and the
// bitmap handle stays, but the presentation space and device context are still released.
TEST_F(Scan, ReleasingTheDrawingResources)
{
    open(config(), SPIMODE_GRAY256);
    start();
    ScnWaitReadThread();
    tick();
    ASSERT_TRUE(s.hbm && s.hpsMem && s.hdcMem);
    zev::clear_events();
    const HBITMAP real = s.hbm;
    s.hbm = 0xBAD0; // a bitmap that cannot be deleted keeps its handle
    DlgDeleteMemoryPS(view, &s);
    EXPECT_EQ(events("WinAlarm"), std::vector<std::string>{"WA_ERROR"});
    EXPECT_EQ(s.hbm, 0xBAD0u);
    EXPECT_FALSE(s.hpsMem);
    EXPECT_FALSE(s.hdcMem);
    // The real bitmap can still be deleted, which shows it was taken out of the memory space
    // before the failed delete.
    EXPECT_TRUE(GpiDeleteBitmap(real)); // it was taken out of the space first
    s.hbm = NULLHANDLE;
    zev::pm::run_until_idle(); // without them the view paints white
    POINTL org{0, 0};
    WinMapWindowPoints(view, HWND_DESKTOP, &org, 1);
    WinInvalidateRect(view, nullptr, FALSE);
    zev::pm::run_until_idle();
    EXPECT_EQ(zev::gpi::desktop_pel(org.x + 5, org.y + 5), 0xFFFFFFu);
}

// With live display off, the title shows the next line to come against the total: after n lines it
// reads n + 1.
TEST_F(Scan, WithoutLiveDisplayTheTitleCountsTheLines)
{
    open(config(40, true), SPIMODE_GRAY256);
    s.fDisplay = 0;
    start();
    tick();
    EXPECT_EQ(title(), "[0001] -> [1574]");
    sweep(std::chrono::milliseconds(200));
    const USHORT n = xferred();
    ASSERT_GT(n, 0);
    tick();
    char want[32];
    std::snprintf(want, sizeof want, "[%04d] -> [1574]", n + 1);
    EXPECT_EQ(title(), want);
    EXPECT_EQ(s.ss.usNumLinesProcessed, n);
    EXPECT_FALSE(s.hbm); // the view stays white
    // Cancelling puts the scanner's name back as the title.
    WinSendMsg(client, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
    EXPECT_EQ(title(), kScannerName);
}

// A time-out of 30 runs for 300 ticks of 100 ms, and the strip shows the share used: 150 ticks
// show 50.
TEST_F(Scan, TimeOutWithoutLinesAndTheStripFallsWhenLinesCome)
{
    open(config(40, true), SPIMODE_GRAY256);
    ASSERT_EQ(s.usTimeout, 30);
    start();
    HWND bar = strip();
    ASSERT_TRUE(bar);
    tick(150); // 15 s without a line
    EXPECT_EQ(WinQueryWindowUShort(bar, 0), 50);
    sweep(std::chrono::milliseconds(100));
    tick();
    // A line resets both the strip and the tick count, so the full 300 ticks start over.
    EXPECT_EQ(WinQueryWindowUShort(bar, 0), 0);
    EXPECT_EQ(s.usTimer, 0);
    tick(299);
    EXPECT_TRUE(s.fScanProcessActive);
    // 299 of 300 ticks shows as 99; the scan still runs.
    EXPECT_EQ(WinQueryWindowUShort(bar, 0), 99);
    tick(); // the 300th tick without a line
    EXPECT_FALSE(s.fScanProcessActive);
    EXPECT_FALSE(strip());
    EXPECT_TRUE(requested(SPI_STOPSCAN));
    ScnWaitReadThread(); // the stop ends the pending read
    // The time-out ends the scan with the same three beeps as a whole scan.
    EXPECT_EQ(events("DosBeep").size(), 3u);
}

// With a time-out of 0 the strip stays at 0 and the scan keeps running, here for 50 ticks.
TEST_F(Scan, TimeOutOfZeroNeverEndsTheScan)
{
    open(config(40, true), SPIMODE_GRAY256);
    s.usTimeout = 0;
    start();
    tick(50);
    EXPECT_TRUE(s.fScanProcessActive);
    EXPECT_EQ(WinQueryWindowUShort(strip(), 0), 0);
}

// While the scan runs, settings, scan and hand-over are disabled; the stop re-enables all three.
TEST_F(Scan, StopButtonStopsTheScan)
{
    open(config(40, true), SPIMODE_GRAY256);
    start();
    EXPECT_TRUE(disabled(IDM_SETTINGS));
    EXPECT_TRUE(disabled(IDM_SCAN));
    EXPECT_TRUE(disabled(IDM_TAKEOVER));
    sweep(std::chrono::milliseconds(100));
    tick();
    dev->clear_log();
    zev::clear_events();
    zev::pm::input::click(WinWindowFromID(strip(), DID_CANCEL));
    EXPECT_FALSE(s.fScanProcessActive);
    EXPECT_EQ(events("WinAlarm"), std::vector<std::string>{"WA_NOTE"});
    // The stop sends the device a single request, SPI_STOPSCAN.
    EXPECT_EQ(dev->request_order(), std::vector<ULONG>{SPI_STOPSCAN});
    EXPECT_FALSE(disabled(IDM_SETTINGS));
    EXPECT_FALSE(disabled(IDM_SCAN));
    EXPECT_FALSE(disabled(IDM_TAKEOVER));
    EXPECT_EQ(title(), kScannerName);
    EXPECT_FALSE(strip());
    ScnWaitReadThread();
    EXPECT_EQ(events("DosBeep").size(), 3u);
    // Five more ticks raise no further alarm, since the poll timer no longer runs.
    tick(5); // the poll timer is gone
    EXPECT_EQ(events("WinAlarm").size(), 1u);
}

// A failed image comes before any device request or thread; unlike a failed start request, nothing
// is logged, and hand-over stays disabled.
TEST_F(Scan, ImageThatCannotBeMadeIsReported)
{
    open(config(), SPIMODE_COLOR16M);
    s.cxSel = 2000; // 31496 x 31496 pixels of 24 bits: more than an image can hold
    s.cySel = 2000;
    start();
    EXPECT_EQ(s.ulError, static_cast<ULONG>(SCNERR_DRIVER));
    const auto boxes = zev::pm::message_box_transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "MSG_4104");
    EXPECT_EQ(boxes[0].title, "Halvorn Zidiv/2 - Scannen");
    EXPECT_FALSE(requested(SPI_STARTSCAN));
    EXPECT_FALSE(s.hImage);
    EXPECT_FALSE(s.fScanProcessActive);
    EXPECT_EQ(zev::dos::running_threads(), 0);
    EXPECT_FALSE(strip());
    EXPECT_FALSE(disabled(IDM_SETTINGS));
    EXPECT_FALSE(disabled(IDM_SCAN));
    EXPECT_TRUE(disabled(IDM_TAKEOVER));
    EXPECT_TRUE(debug_log().empty());
}

TEST_F(Scan, FailedStartRequestShowsTheDriversText)
{
    spimstk::Config c = config();
    // The device answers SPI_STARTSCAN with 768, which becomes ulError and the message box's
    // window id.
    c.faults.push_back({SPI_STARTSCAN, 0, 0, 0, 768});
    open(c, SPIMODE_GRAY256);
    start();
    EXPECT_EQ(s.ulError, 768u);
    const auto boxes = zev::pm::message_box_transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Fehler an Scanner.");
    EXPECT_EQ(boxes[0].idWindow, 768u);
    EXPECT_EQ(zev::dos::running_threads(), 0);
    EXPECT_FALSE(s.fScanProcessActive);
    EXPECT_FALSE(strip());
    EXPECT_FALSE(disabled(IDM_SCAN));
    EXPECT_EQ(debug_log().size(), 1u); // the start was logged all the same
    EXPECT_NE(debug_log()[0].find("# of bytes per scanline"), std::string::npos);
}

// With ulError already set, SCNM_STARTSCAN makes no image, strip or request, and re-enables the
// items disabled just before.
TEST_F(Scan, ErrorBeforeTheStartDoesNothing)
{
    open(config(), SPIMODE_GRAY256);
    s.ulError = SCNERR_MODEMISMATCH;
    SystemMenuItemsDisable(client, MIA_DISABLED);
    WinSendMsg(client, SCNM_STARTSCAN, 0, 0);
    EXPECT_FALSE(s.hImage);
    EXPECT_FALSE(strip());
    EXPECT_FALSE(requested(SPI_STARTSCAN));
    EXPECT_FALSE(disabled(IDM_SCAN)); // enabled again
}

} // namespace
