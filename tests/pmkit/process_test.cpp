// The progress strip "QdProcess": layout on a screenshot, the percentage
// drawn incrementally, the stop button, following the parent's width, and
// the parent's subclassing.

#include <eventlog.h>
#include <pmgpi.h>
#include <pmkit.h>
#include <pmsim.h>
#include <pmwin.h>

#include <gtest/gtest.h>
#include <png.h>
#include <tempdir.h>

#include <string>
#include <vector>

namespace {

// Cleared in SetUp; only the stop-button test expects an entry, and exactly one DID_CANCEL.
std::vector<ULONG> g_commands; // WM_COMMAND ids the parent received
// Counts WM_SIZE reaching this procedure after the strip has subclassed the parent, so a rise
// shows the subclass passed the message on.
int g_parentSizes = 0;         // WM_SIZE messages that reached the parent's own procedure

// Window procedure of the test parent: it records commands and sizes for the checks, paints itself
// white, and hands everything else to WinDefWindowProc.
MRESULT parent_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) g_commands.push_back(SHORT1FROMMP(mp1));
    if (msg == WM_SIZE) ++g_parentSizes;
    // The invalid area is filled white and 0 returned without default processing, so only the
    // strip draws anything other than white inside the parent.
    if (msg == WM_PAINT) {
        RECTL r;
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &r);
        WinFillRect(hps, &r, CLR_WHITE);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Screenshot pixels as 8-bit RGB, three bytes per pel, rows stored top first as libpng returns
// them.
struct Png
{
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgb;
    // x from the left, y from the bottom (as the window system counts)
    ULONG at(png_uint_32 x, png_uint_32 y) const
    {
        // PNG rows run top down, so a y counted from the bottom maps to row height - 1 - y: with
        // height 20, y 0 is row 19 and y 19 is row 0.
        const png_byte *p = &rgb[(size_t{height - 1 - y} * width + x) * 3];
        // Packs the bytes red first into 0xRRGGBB, the form the tests compare with sys() and
        // inverted().
        return (ULONG{p[0]} << 16) | (ULONG{p[1]} << 8) | p[2];
    }
};

class Strip : public ::testing::Test
{
  protected:
    // Every test starts from a fresh window system with a 1024 x 768 desktop, empty records and
    // one 600 x 200 parent; the strip class must register before any ClsCreateProcessWindow.
    void SetUp() override
    {
        zev::pm::reset();
        zev::gpi::reset_desktop(1024, 768);
        zev::pm::use_virtual_clock(true);
        zev::clear_events();
        g_commands.clear();
        g_parentSizes = 0;
        ASSERT_TRUE(ClsRegisterClassProcess(1));
        // CS_SIZEREDRAW makes a resized parent repaint whole, and 8 bytes of window words are
        // reserved.
        WinRegisterClass(1, "StripParent", parent_proc, CS_SIZEREDRAW, 8);
        parent = make_parent(100, 100, 600, 200);
    }
    void TearDown() override { zev::pm::reset(); }

    // Running the queue until idle lets creation and the first paint finish before a test measures
    // or subclasses the window.
    HWND make_parent(LONG x, LONG y, LONG cx, LONG cy)
    {
        HWND p = WinCreateWindow(HWND_DESKTOP, "StripParent", nullptr, WS_VISIBLE, x, y, cx, cy,
                                 NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        zev::pm::run_until_idle();
        return p;
    }

    // The strip's area of the desktop, read back from a PNG screenshot.
    Png shot(HWND strip)
    {
        // Pending paints must run first, or the screenshot would miss the latest drawing.
        zev::pm::run_until_idle();
        SWP swp;
        WinQueryWindowPos(strip, &swp);
        POINTL org{0, 0};
        // The strip's origin in desktop coordinates, so the area below covers just the strip,
        // swp.cx by swp.cy pels.
        WinMapWindowPoints(strip, HWND_DESKTOP, &org, 1);
        const RECTL area{org.x, org.y, org.x + swp.cx, org.y + swp.cy};
        const std::string path = tmp.file("strip.png");
        Png png;
        // Any failure returns an empty Png of width 0, so the size assertions fail before at()
        // could index an empty vector.
        if (!zev::gpi::write_screenshot(path.c_str(), &area)) return png;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return png;
        // Set after begin_read so finish_read converts whatever the file holds to three bytes per
        // pel, the layout at() expects.
        image.format = PNG_FORMAT_RGB;
        png.width = image.width;
        png.height = image.height;
        png.rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) png = Png{};
        return png;
    }

    static ULONG sys(LONG clr)
    {
        return static_cast<ULONG>(WinQuerySysColor(HWND_DESKTOP, clr, 0));
    }
    // Flips the low 24 bits: the bar is drawn by inverting the button's middle colour, so a pel
    // under the bar reads sys(clr) ^ 0xFFFFFF.
    static ULONG inverted(LONG clr) { return sys(clr) ^ 0xFFFFFFu; }

    zevtest::TempDir tmp;
    HWND parent = NULLHANDLE;
};

TEST_F(Strip, LayoutOnAParent600PelsWide)
{
    // The strip takes the parent's full width at its bottom, 20 pels high; the stop button is a
    // 20-pel square at the right, 600 - 20 = 580.
    HWND strip = ClsCreateProcessWindow(parent, 50, "Timeout...");
    ASSERT_TRUE(strip);
    SWP swp;
    WinQueryWindowPos(strip, &swp);
    EXPECT_EQ(swp.x, 0);
    EXPECT_EQ(swp.y, 0);
    EXPECT_EQ(swp.cx, 600);
    EXPECT_EQ(swp.cy, 20);
    HWND button = WinWindowFromID(strip, DID_CANCEL);
    ASSERT_TRUE(button);
    WinQueryWindowPos(button, &swp);
    EXPECT_EQ(swp.x, 580);
    EXPECT_EQ(swp.cx, 20);
    EXPECT_EQ(swp.cy, 20);
    char font[16] = {};
    WinQueryPresParam(strip, PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0);
    EXPECT_STREQ(font, "8.Helv");

    // A WM_USER message carries the percentage in its first parameter.
    WinSendMsg(strip, WM_USER, MPFROMSHORT(50), 0);
    const Png png = shot(strip);
    ASSERT_EQ(png.width, 600u);
    ASSERT_EQ(png.height, 20u);
    const ULONG light = sys(SYSCLR_BUTTONLIGHT), dark = sys(SYSCLR_BUTTONDARK),
                middle = sys(SYSCLR_BUTTONMIDDLE);
    // Three raised boxes: 0-40, 40-580, 580-600.
    struct Edge
    {
        png_uint_32 x;
        ULONG colour;
    };
    // Each raised box shows a light left column and a dark right column: percentage box 0-40, bar
    // box 40-580, button 580-600.
    for (const Edge e : {Edge{0, light}, Edge{39, dark}, Edge{40, light}, Edge{579, dark},
                         Edge{580, light}, Edge{599, dark}}) {
        EXPECT_EQ(png.at(e.x, 10), e.colour) << "x=" << e.x;
    }
    EXPECT_EQ(png.at(300, 19), light); // top edge of the text box
    EXPECT_EQ(png.at(300, 0), dark);   // its bottom edge
    // The bar: from x = 42, 536 pels long, at 50 % up to x = 310; y 2 to 18.
    EXPECT_EQ(png.at(41, 3), middle);
    EXPECT_EQ(png.at(42, 3), inverted(SYSCLR_BUTTONMIDDLE));
    EXPECT_EQ(png.at(309, 3), inverted(SYSCLR_BUTTONMIDDLE));
    EXPECT_EQ(png.at(310, 3), middle);
    EXPECT_EQ(png.at(300, 1), middle);
    EXPECT_EQ(png.at(300, 2), inverted(SYSCLR_BUTTONMIDDLE));
    EXPECT_EQ(png.at(300, 17), inverted(SYSCLR_BUTTONMIDDLE));
    EXPECT_EQ(png.at(300, 18), middle);
    // The stop button: a square of window text in its middle third.
    EXPECT_EQ(png.at(590, 10), sys(SYSCLR_WINDOWTEXT));
    EXPECT_EQ(png.at(585, 10), middle);
    EXPECT_EQ(png.at(594, 10), middle);
    // Some text in the percentage box.
    int ink = 0;
    // Looks for non-background pels inside the percentage box, skipping its edges; any count above
    // zero shows the digits were drawn.
    for (png_uint_32 x = 1; x < 32; ++x)
        for (png_uint_32 y = 1; y < 19; ++y) ink += png.at(x, y) != middle;
    EXPECT_GT(ink, 0);
}

TEST_F(Strip, PercentageIsClampedAndOnlyTheChangeIsRedrawn)
{
    HWND strip = ClsCreateProcessWindow(parent, 50, "Timeout...");
    zev::pm::run_until_idle();
    const ULONG middle = sys(SYSCLR_BUTTONMIDDLE), inv = inverted(SYSCLR_BUTTONMIDDLE);

    // 150 is stored clamped to 100 as the USHORT at window word 0; 100 % fills all 536 pels,
    // ending before 42 + 536 = 578.
    WinSendMsg(strip, WM_USER, MPFROMSHORT(150), 0);
    EXPECT_EQ(WinQueryWindowUShort(strip, 0), 100);
    Png png = shot(strip);
    EXPECT_EQ(png.at(577, 3), inv);
    EXPECT_EQ(png.at(578, 3), middle);

    // Going from 60 to 20 checks that a shrinking bar un-inverts what it no longer covers, such as
    // x 300.
    WinSendMsg(strip, WM_USER, MPFROMSHORT(60), 0);
    WinSendMsg(strip, WM_USER, MPFROMSHORT(20), 0);
    png = shot(strip);
    EXPECT_EQ(png.at(148, 3), inv); // 42 + 20 * 536 / 100 = 149
    EXPECT_EQ(png.at(149, 3), middle);
    EXPECT_EQ(png.at(300, 3), middle);

    // An unchanged percentage draws nothing: a mark in the percentage box
    // survives it, and a change erases the box.
    POINTL org{0, 0};
    WinMapWindowPoints(strip, HWND_DESKTOP, &org, 1);
    const RECTL desk{0, 0, 1024, 768};
    // A presentation space over the whole desktop, so the red mark goes straight onto the screen
    // beneath the strip's percentage box.
    HPS d = zev::gpi::create_window_ps(desk, std::span<const RECTL>(&desk, 1));
    const RECTL mark{org.x + 3, org.y + 3, org.x + 5, org.y + 5};
    WinFillRect(d, &mark, CLR_RED);
    // Resending 20 must leave the red pels alone, while 21 repaints the box and covers them.
    WinSendMsg(strip, WM_USER, MPFROMSHORT(20), 0);
    EXPECT_EQ(zev::gpi::desktop_pel(org.x + 3, org.y + 3), 0xFF0000u);
    WinSendMsg(strip, WM_USER, MPFROMSHORT(21), 0);
    EXPECT_NE(zev::gpi::desktop_pel(org.x + 3, org.y + 3), 0xFF0000u);
    zev::gpi::release_window_ps(d);
}

TEST_F(Strip, NewTextGoesToTheButtonAndIsShown)
{
    HWND strip = ClsCreateProcessWindow(parent, 50, "Timeout...");
    HWND button = WinWindowFromID(strip, DID_CANCEL);
    char text[64];
    WinQueryWindowText(button, sizeof text, text);
    EXPECT_STREQ(text, "Timeout...");
    const Png before = shot(strip);
    // Text set on the strip is passed on to the stop button, and the strip redraws, so the two
    // screenshots differ.
    WinSetWindowText(strip, "Scanner wird vorgewärmt...");
    WinQueryWindowText(button, sizeof text, text);
    EXPECT_STREQ(text, "Scanner wird vorgewärmt...");
    const Png after = shot(strip);
    EXPECT_NE(before.rgb, after.rgb);
}

TEST_F(Strip, FollowsTheParentsWidth)
{
    HWND strip = ClsCreateProcessWindow(parent, 50, "x");
    const int sizesBefore = g_parentSizes;
    // SWP_SIZE applies only cx and cy, so only the size changes; the strip must match the new
    // width and move the button to 400 - 20 = 380.
    WinSetWindowPos(parent, HWND_TOP, 100, 100, 400, 150, SWP_SIZE);
    EXPECT_EQ(g_parentSizes, sizesBefore + 1); // the parent's own procedure still runs
    SWP swp;
    WinQueryWindowPos(strip, &swp);
    EXPECT_EQ(swp.cx, 400);
    EXPECT_EQ(swp.cy, 20);
    WinQueryWindowPos(WinWindowFromID(strip, DID_CANCEL), &swp);
    EXPECT_EQ(swp.x, 380);
    EXPECT_EQ(swp.cx, 20);
    EXPECT_EQ(swp.cy, 20);
}

TEST_F(Strip, StopButtonLooksPressedAndCommandsTheOwner)
{
    HWND strip = ClsCreateProcessWindow(parent, 50, "x");
    HWND button = WinWindowFromID(strip, DID_CANCEL);
    zev::pm::run_until_idle();
    // While pressed the button draws sunken: its edge colours swap and the square moves 3 pels
    // right, 590 to 593; no command is sent yet.
    zev::pm::input::press(button, 10, 10);
    zev::pm::run_until_idle();
    Png png = shot(strip);
    EXPECT_EQ(png.at(580, 10), sys(SYSCLR_BUTTONDARK)); // edges swapped
    EXPECT_EQ(png.at(599, 10), sys(SYSCLR_BUTTONLIGHT));
    EXPECT_EQ(png.at(593, 10), sys(SYSCLR_WINDOWTEXT)); // square shifted right
    EXPECT_TRUE(g_commands.empty());
    // Only the release sends WM_COMMAND with DID_CANCEL to the parent, and the button returns to
    // raised.
    zev::pm::input::release(button, 10, 10);
    zev::pm::run_until_idle();
    EXPECT_EQ(g_commands, std::vector<ULONG>{DID_CANCEL});
    png = shot(strip);
    EXPECT_EQ(png.at(580, 10), sys(SYSCLR_BUTTONLIGHT));
}

// Creating a strip replaces the parent's procedure with ClsProcessParentProc and adds one table
// entry; destroying the strip, or the parent with it, restores the procedure and removes the
// entry.
TEST_F(Strip, DestroyingGivesTheParentItsProcedureBack)
{
    const auto original = reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP));
    HWND strip = ClsCreateProcessWindow(parent, 50, "x");
    EXPECT_EQ(reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP)), ClsProcessParentProc);
    EXPECT_EQ(ClsProcessParentCount(), 1);
    WinDestroyWindow(strip);
    EXPECT_EQ(reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP)), original);
    EXPECT_EQ(ClsProcessParentCount(), 0);
    strip = ClsCreateProcessWindow(parent, 50, "y");
    EXPECT_EQ(reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP)), ClsProcessParentProc);
    WinDestroyWindow(parent); // with the parent, the strip and its entry go
    EXPECT_EQ(ClsProcessParentCount(), 0);
}

// Strips on one parent share a single entry, and the subclass stays until the last of them is
// gone.
TEST_F(Strip, TwoStripsOnOneParentAndAFullTable)
{
    const auto original = reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP));
    HWND a = ClsCreateProcessWindow(parent, 50, "a");
    HWND b = ClsCreateProcessWindow(parent, 51, "b");
    EXPECT_EQ(ClsProcessParentCount(), 1);
    WinDestroyWindow(a);
    // The other strip still follows the parent.
    EXPECT_EQ(reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP)), ClsProcessParentProc);
    WinSetWindowPos(parent, HWND_TOP, 0, 0, 300, 100, SWP_SIZE);
    SWP swp;
    WinQueryWindowPos(b, &swp);
    EXPECT_EQ(swp.cx, 300);
    WinDestroyWindow(b);
    EXPECT_EQ(reinterpret_cast<PFNWP>(WinQueryWindowPtr(parent, QWP_PFNWP)), original);

    // 50 parents fill the table; the 51st gets a strip but is not subclassed.
    std::vector<HWND> parents;
    // With the fixture's parent already restored, these 51 parents are the only ones subclassed;
    // the table holds 50, so the last one's strip is made but its width is not followed.
    for (int i = 0; i < 51; ++i) {
        parents.push_back(make_parent(0, 0, 100, 50));
        EXPECT_TRUE(ClsCreateProcessWindow(parents.back(), 50, "n"));
    }
    EXPECT_EQ(ClsProcessParentCount(), 50);
    EXPECT_NE(reinterpret_cast<PFNWP>(WinQueryWindowPtr(parents.back(), QWP_PFNWP)),
              ClsProcessParentProc);
    for (HWND p : parents) WinDestroyWindow(p);
    EXPECT_EQ(ClsProcessParentCount(), 0);
}

} // namespace
