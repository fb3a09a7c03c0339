// Drawing: colours, lines, boxes, fill patterns, erasing and inverting.

#include "gpi_fixture.h"

using namespace gpitest;

namespace {

// How many pels of the window's rectangle r have the colour c.
int count_color(const RECTL &r, ULONG c)
{
    int n = 0;
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        for (LONG x = r.xLeft; x < r.xRight; ++x)
            if (zev::gpi::desktop_pel(100 + x, 100 + y) == c) ++n;
    return n;
}

} // namespace

TEST_F(GpiTest, ColoursOfTheIndexAndRgbModes)
{
    EXPECT_EQ(GpiQueryRGBColor(win, 0, CLR_WHITE), 0xFFFFFF);
    EXPECT_EQ(GpiQueryRGBColor(win, 0, CLR_BLACK), 0x000000);
    EXPECT_EQ(GpiQueryRGBColor(win, 0, CLR_BACKGROUND), WinQuerySysColor(1, SYSCLR_WINDOW, 0));
    EXPECT_EQ(GpiQueryRGBColor(win, 0, CLR_NEUTRAL), WinQuerySysColor(1, SYSCLR_WINDOWTEXT, 0));
    EXPECT_EQ(GpiQueryRGBColor(win, 0, CLR_RED), 0xFF0000);
    EXPECT_EQ(GpiQueryRGBColor(win, 0, CLR_PALEGRAY), 0xCCCCCC);
    // The three-dimensional edges: light above middle above dark.
    const LONG light = GpiQueryRGBColor(win, 0, SYSCLR_BUTTONLIGHT);
    const LONG middle = GpiQueryRGBColor(win, 0, SYSCLR_BUTTONMIDDLE);
    const LONG dark = GpiQueryRGBColor(win, 0, SYSCLR_BUTTONDARK);
    EXPECT_GT(light & 0xFF, middle & 0xFF);
    EXPECT_GT(middle & 0xFF, dark & 0xFF);
    // Unknown values are refused and leave the colour as it was.
    EXPECT_TRUE(GpiSetColor(win, CLR_BLUE));
    EXPECT_FALSE(GpiSetColor(win, 16));
    EXPECT_FALSE(GpiSetColor(win, -16));
    EXPECT_FALSE(GpiSetColor(win, -48));
    EXPECT_EQ(GpiQueryColor(win), CLR_BLUE);
    const RECTL r{0, 0, 1, 1};
    EXPECT_FALSE(WinFillRect(win, &r, 0x123456));

    // RGB mode: non-negative values are 0xRRGGBB, the negative ones stay.
    ASSERT_TRUE(GpiCreateLogColorTable(win, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr));
    EXPECT_TRUE(WinFillRect(win, &r, 0x123456));
    EXPECT_EQ(wpel(0, 0), 0x123456u);
    EXPECT_TRUE(WinFillRect(win, &r, CLR_WHITE));
    EXPECT_EQ(wpel(0, 0), 0xFFFFFFu);
    EXPECT_FALSE(GpiSetColor(win, 0x1000000));
}

TEST_F(GpiTest, LinesIncludeBothEndPoints)
{
    const RECTL all{0, 0, 200, 150};
    WinFillRect(win, &all, CLR_WHITE);
    GpiSetColor(win, CLR_BLACK);
    POINTL p{10, 10};
    GpiMove(win, &p);
    p = POINTL{20, 10};
    EXPECT_EQ(GpiLine(win, &p), GPI_OK);
    EXPECT_EQ(count_color(RECTL{0, 10, 200, 11}, 0), 11);
    EXPECT_EQ(wpel(9, 10), 0xFFFFFFu);
    EXPECT_EQ(wpel(21, 10), 0xFFFFFFu);
    POINTL at{};
    GpiQueryCurrentPosition(win, &at);
    EXPECT_EQ(at.x, 20);
    EXPECT_EQ(at.y, 10);
    // A diagonal of 45 degrees: one pel per row and column.
    p = POINTL{30, 20};
    EXPECT_EQ(GpiLine(win, &p), GPI_OK);
    EXPECT_EQ(count_color(RECTL{21, 11, 31, 21}, 0), 10);
    for (LONG i = 0; i <= 10; ++i) EXPECT_EQ(wpel(20 + i, 10 + i), 0u);
    // Steep and backwards.
    p = POINTL{27, 0};
    EXPECT_EQ(GpiLine(win, &p), GPI_OK);
    for (LONG y = 0; y <= 20; ++y)
        EXPECT_EQ(count_color(RECTL{20, y, 31, y + 1}, 0), y >= 10 && y < 20 ? 2 : 1) << y;
}

TEST_F(GpiTest, ThreeDimensionalBorderAroundAView)
{
    // The frame client draws a one-pel border just outside its view at
    // (x, y, cx, cy): left and top light, right and bottom dark.
    const LONG x = 40, y = 30, cx = 60, cy = 50;
    const RECTL all{0, 0, 200, 150};
    WinFillRect(win, &all, CLR_PALEGRAY);
    POINTL p{x - 1, y - 1};
    GpiSetColor(win, SYSCLR_BUTTONLIGHT);
    GpiMove(win, &p);
    p = POINTL{x - 1, y + cy};
    GpiLine(win, &p);
    p = POINTL{x + cx, y + cy};
    GpiLine(win, &p);
    GpiSetColor(win, SYSCLR_BUTTONDARK);
    p = POINTL{x + cx, y - 1};
    GpiLine(win, &p);
    p = POINTL{x - 1, y - 1};
    GpiLine(win, &p);
    const ULONG light = static_cast<ULONG>(WinQuerySysColor(1, SYSCLR_BUTTONLIGHT, 0));
    const ULONG dark = static_cast<ULONG>(WinQuerySysColor(1, SYSCLR_BUTTONDARK, 0));
    EXPECT_EQ(wpel(x - 1, y + 10), light);
    EXPECT_EQ(wpel(x + 10, y + cy), light);
    EXPECT_EQ(wpel(x + cx, y + 10), dark);
    EXPECT_EQ(wpel(x + 10, y - 1), dark);
    EXPECT_EQ(wpel(x - 1, y + cy), light);
    EXPECT_EQ(wpel(x + cx, y + cy), dark);
    EXPECT_EQ(wpel(x - 1, y - 1), dark);
    // The view itself is untouched.
    EXPECT_EQ(count_color(RECTL{x, y, x + cx, y + cy}, 0xCCCCCC), cx * cy);
}

TEST_F(GpiTest, BoxesFillAndOutlineWithBothCornersIncluded)
{
    const RECTL all{0, 0, 200, 150};
    WinFillRect(win, &all, CLR_WHITE);
    POINTL a{10, 10}, b{19, 14};
    GpiSetColor(win, CLR_RED);
    GpiMove(win, &a);
    EXPECT_EQ(GpiBox(win, DRO_FILL, &b, 0, 0), GPI_OK);
    EXPECT_EQ(count_color(all, 0xFF0000), 10 * 5);
    EXPECT_EQ(count_color(RECTL{10, 10, 20, 15}, 0xFF0000), 10 * 5);

    GpiSetColor(win, CLR_BLUE);
    EXPECT_EQ(GpiBox(win, DRO_OUTLINE, &b, 0, 0), GPI_OK);
    EXPECT_EQ(count_color(all, 0x0000FF), 2 * 10 + 2 * 3);
    EXPECT_EQ(count_color(RECTL{11, 11, 19, 14}, 0xFF0000), 8 * 3);

    // Inverting an outline inverts every edge pel once, corners included.
    GpiSetMix(win, FM_INVERT);
    EXPECT_EQ(GpiBox(win, DRO_OUTLINE, &b, 0, 0), GPI_OK);
    EXPECT_EQ(count_color(all, 0xFFFF00), 2 * 10 + 2 * 3);
    GpiSetMix(win, FM_OVERPAINT);

    // Fill and outline at once; corners given in either order.
    GpiMove(win, &b);
    GpiSetColor(win, CLR_GREEN);
    EXPECT_EQ(GpiBox(win, DRO_OUTLINEFILL, &a, 0, 0), GPI_OK);
    EXPECT_EQ(count_color(RECTL{10, 10, 20, 15}, 0x00FF00), 10 * 5);
    EXPECT_EQ(GpiBox(win, 0, &a, 0, 0), GPI_ERROR);
}

TEST_F(GpiTest, FillPatternsCoverTheirShareAndLeaveTheRestAlone)
{
    struct Case
    {
        LONG symbol;
        int per_16x16; // foreground pels in a 16 x 16 block
    };
    const RECTL block{16, 16, 32, 32};
    for (const Case &c :
         {Case{PATSYM_SOLID, 256}, Case{PATSYM_DEFAULT, 256}, Case{PATSYM_DENSE1, 240},
          Case{PATSYM_DENSE2, 208}, Case{PATSYM_DENSE4, 144}, Case{PATSYM_DENSE8, 16},
          Case{PATSYM_HALFTONE, 128}, Case{PATSYM_VERT, 64}, Case{PATSYM_HORIZ, 64},
          Case{PATSYM_DIAG1, 64}, Case{PATSYM_DIAG4, 128}, Case{PATSYM_NOSHADE, 0},
          Case{PATSYM_BLANK, 0}}) {
        SCOPED_TRACE(c.symbol);
        const RECTL all{0, 0, 200, 150};
        WinFillRect(win, &all, CLR_WHITE);
        ASSERT_TRUE(GpiSetPattern(win, c.symbol));
        GpiSetColor(win, CLR_BLACK);
        POINTL a{0, 0}, b{199, 149};
        GpiMove(win, &a);
        ASSERT_EQ(GpiBox(win, DRO_FILL, &b, 0, 0), GPI_OK);
        EXPECT_EQ(count_color(block, 0x000000), c.per_16x16);
        EXPECT_EQ(count_color(block, 0xFFFFFF), 256 - c.per_16x16); // left alone
    }
    // With an overpainting background mix the clear bits take the back colour.
    GpiSetPattern(win, PATSYM_DENSE8);
    GpiSetBackColor(win, CLR_RED);
    GpiSetBackMix(win, BM_OVERPAINT);
    POINTL a{0, 0}, b{199, 149};
    GpiMove(win, &a);
    GpiBox(win, DRO_FILL, &b, 0, 0);
    EXPECT_EQ(count_color(block, 0xFF0000), 240);
    EXPECT_FALSE(GpiSetPattern(win, 18));
    EXPECT_EQ(GpiQueryPattern(win), PATSYM_DENSE8);
}

TEST_F(GpiTest, PatternIsAnchoredAtTheSpacesOrigin)
{
    // Two windows whose origins differ by 3 pels show the pattern shifted by 3.
    const RECTL other{300, 100, 400, 250};
    HPS win2 = zev::gpi::create_window_ps(other, std::span<const RECTL>(&other, 1));
    for (HPS h : {win, win2}) {
        const RECTL all{0, 0, 100, 100};
        WinFillRect(h, &all, CLR_WHITE);
        GpiSetPattern(h, PATSYM_DIAG1);
        GpiSetColor(h, CLR_BLACK);
        POINTL a{0, 0}, b{99, 99};
        GpiMove(h, &a);
        GpiBox(h, DRO_FILL, &b, 0, 0);
    }
    for (LONG y = 0; y < 16; ++y)
        for (LONG x = 0; x < 16; ++x)
            ASSERT_EQ(zev::gpi::desktop_pel(100 + x, 100 + y),
                      zev::gpi::desktop_pel(300 + x, 100 + y));
    zev::gpi::release_window_ps(win2);
}

TEST_F(GpiTest, PatternedBackgroundOverTheBaseColour)
{
    // The frame client's paint: fill with the base colour, then a box with
    // the pattern in the pattern colour from the origin to the top-right.
    const RECTL update{0, 0, 200, 150};
    ASSERT_TRUE(WinFillRect(win, &update, CLR_CYAN));
    GpiSetPattern(win, PATSYM_DENSE8);
    GpiSetColor(win, CLR_BLACK);
    POINTL origin{0, 0}, corner{update.xRight, update.yTop};
    GpiMove(win, &origin);
    ASSERT_EQ(GpiBox(win, DRO_FILL, &corner, 0, 0), GPI_OK);
    const int black = count_color(update, 0x000000);
    const int cyan = count_color(update, 0x00FFFF);
    EXPECT_EQ(black + cyan, 200 * 150);
    EXPECT_NEAR(black, 200 * 150 / 16, 200);
}

TEST_F(GpiTest, EraseInvertAndFill)
{
    const RECTL all{0, 0, 200, 150};
    WinFillRect(win, &all, CLR_RED);
    // GpiErase paints the window background, whatever the colour mode.
    GpiCreateLogColorTable(win, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr);
    ASSERT_TRUE(GpiErase(win));
    const ULONG window = static_cast<ULONG>(WinQuerySysColor(1, SYSCLR_WINDOW, 0));
    EXPECT_EQ(count_color(all, window), 200 * 150);
    EXPECT_NE(zev::gpi::desktop_pel(99, 99), window); // only the window

    // Inverting twice gives the old picture back; once, every pel inverted.
    const RECTL bar{42, 2, 310 - 100, 18};
    WinFillRect(win, &all, 0x336699);
    ASSERT_TRUE(WinInvertRect(win, &bar));
    EXPECT_EQ(wpel(42, 2), 0xCC9966u);
    EXPECT_EQ(wpel(41, 2), 0x336699u);
    EXPECT_EQ(wpel(42, 18), 0x336699u);
    ASSERT_TRUE(WinInvertRect(win, &bar));
    EXPECT_EQ(count_color(all, 0x336699), 200 * 150);

    // A memory space draws into its bitmap, bi-level ones by the nearer colour.
    BmpInfo bi(16, 4, 1);
    make_bitmap(bi, std::vector<BYTE>(bi.stride() * 4, 0));
    ASSERT_TRUE(GpiErase(mem)); // white: set bits
    EXPECT_EQ(mpel(mem, 3, 3), 0xFFFFFFu);
    const RECTL left{0, 0, 8, 4};
    ASSERT_TRUE(WinFillRect(mem, &left, CLR_DARKBLUE));
    EXPECT_EQ(mpel(mem, 3, 3), 0x000000u);
    EXPECT_EQ(mpel(mem, 8, 3), 0xFFFFFFu);
}

TEST_F(GpiTest, MemorySpaceWithoutBitmapDrawsNothingAndFailsNothing)
{
    EXPECT_TRUE(GpiErase(mem));
    const RECTL r{0, 0, 10, 10};
    EXPECT_TRUE(WinFillRect(mem, &r, CLR_RED));
    POINTL p{5, 5};
    EXPECT_EQ(GpiLine(mem, &p), GPI_OK);
    EXPECT_EQ(GpiQueryPel(mem, &p), CLR_ERROR);
    // But it cannot be the source of a transfer.
    const POINTL pts[3] = {{0, 0}, {5, 5}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(win, mem, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
}

TEST_F(GpiTest, CirclesAndPolylines)
{
    const RECTL all{0, 0, 200, 150};
    WinFillRect(win, &all, CLR_WHITE);
    POINTL c{50, 50};
    GpiMove(win, &c);
    const ARCPARAMS arc{1, 1, 0, 0};
    ASSERT_TRUE(GpiSetArcParams(win, &arc));
    GpiSetColor(win, CLR_BLUE);
    ASSERT_EQ(GpiFullArc(win, DRO_FILL, MAKEFIXED(10, 0)), GPI_OK);
    // Area close to pi r^2, symmetric, reaching exactly r in each direction.
    const int n = count_color(all, 0x0000FF);
    EXPECT_NEAR(n, 314, 20);
    EXPECT_EQ(wpel(60, 50), 0x0000FFu);
    EXPECT_EQ(wpel(61, 50), 0xFFFFFFu);
    EXPECT_EQ(wpel(50, 40), 0x0000FFu);
    EXPECT_EQ(wpel(50, 39), 0xFFFFFFu);
    GpiSetColor(win, CLR_RED);
    ASSERT_EQ(GpiFullArc(win, DRO_OUTLINE, MAKEFIXED(10, 0)), GPI_OK);
    EXPECT_EQ(wpel(60, 50), 0xFF0000u);
    EXPECT_EQ(wpel(50, 50), 0x0000FFu);

    const POINTL poly[3] = {{100, 10}, {110, 10}, {110, 20}};
    GpiMove(win, &poly[0]);
    ASSERT_EQ(GpiPolyLine(win, 3, poly), GPI_OK);
    EXPECT_EQ(count_color(RECTL{100, 10, 111, 21}, 0xFF0000), 21);
}

TEST_F(GpiTest, FarAwayCoordinatesAreClampedOrRefused)
{
    const LONG big = 0x7FFFFFFF, small = -0x7FFFFFFF - 1;
    // Rectangles are clamped: this one covers the whole window.
    const RECTL huge{small, small, big, big};
    ASSERT_TRUE(WinFillRect(win, &huge, CLR_RED));
    EXPECT_EQ(wpel(0, 0), 0xFF0000u);
    EXPECT_EQ(wpel(199, 149), 0xFF0000u);
    EXPECT_EQ(zev::gpi::desktop_pel(99, 99), zev::gpi::desktop_pel(0, 0));
    EXPECT_TRUE(WinInvertRect(win, &huge));
    // Points are refused.
    const POINTL far{big, small};
    EXPECT_FALSE(GpiMove(win, &far));
    EXPECT_EQ(GpiLine(win, &far), GPI_ERROR);
    EXPECT_EQ(GpiBox(win, DRO_FILL, &far, 0, 0), GPI_ERROR);
    EXPECT_EQ(GpiCharStringAt(win, &far, 1, "x"), GPI_ERROR);
    const POINTL pts[3] = {{0, 0}, {big, big}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(win, win, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
    RECTL r = huge;
    EXPECT_EQ(WinDrawText(win, -1, "x", &r, CLR_BLACK, CLR_WHITE, 0), 0);
    EXPECT_EQ(zev::gpi::create_window_ps(huge, {}), NULLHANDLE);
}
