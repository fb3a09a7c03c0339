// Bitmaps: row placement, formats and colour tables, block transfers with and
// without stretching, clipping, and refusal of bad handles.

#include "gpi_fixture.h"

using namespace gpitest;

namespace {

// 24-bit rows where pel (x, y) has the colour code(x, y).
ULONG code(LONG x, LONG y)
{
    // Each pel gets its own colour: red 10+x, green 20+y, blue 0x30. For example code(2, 1) is
    // 0x0C1530.
    return 0x010000u * (10 + x) + 0x0100u * (20 + y) + 0x30u;
}

// Row y starts at y * stride, and each pel is stored blue, green, red, low byte first. Padding
// bytes stay zero.
std::vector<BYTE> rows24(const BmpInfo &bi)
{
    std::vector<BYTE> data(bi.stride() * bi.hdr.cy, 0);
    for (ULONG y = 0; y < bi.hdr.cy; ++y)
        for (ULONG x = 0; x < bi.hdr.cx; ++x) {
            const ULONG c = code(static_cast<LONG>(x), static_cast<LONG>(y));
            BYTE *p = &data[y * bi.stride() + 3 * x];
            p[0] = static_cast<BYTE>(c);
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c >> 16);
        }
    return data;
}

} // namespace

TEST_F(GpiTest, ScanLinesCountFromTheBottom)
{
    // A 3-line bitmap; set line 0 red and line 2 blue one line at a time.
    BmpInfo bi(5, 3, 24);
    // GpiSetBitmap returns the previously selected bitmap, which is none here. Erasing makes every
    // line white before any bits are set.
    HBITMAP hbm = GpiCreateBitmap(mem, &bi.hdr, 0, nullptr, nullptr);
    ASSERT_NE(hbm, NULLHANDLE);
    ASSERT_EQ(GpiSetBitmap(mem, hbm), NULLHANDLE);
    ASSERT_TRUE(GpiErase(mem));
    std::vector<BYTE> row(bi.stride());
    for (int x = 0; x < 5; ++x) row[3 * x + 2] = 0xFF; // red
    // The arguments are start line and count. The result is the number of lines actually written.
    EXPECT_EQ(GpiSetBitmapBits(mem, 0, 1, row.data(), bi.info()), 1);
    for (int x = 0; x < 5; ++x) {
        row[3 * x + 2] = 0;
        row[3 * x] = 0xFF; // blue
    }
    EXPECT_EQ(GpiSetBitmapBits(mem, 2, 1, row.data(), bi.info()), 1);
    EXPECT_EQ(mpel(mem, 0, 0), 0xFF0000u);
    EXPECT_EQ(mpel(mem, 4, 1), 0xFFFFFFu); // erased
    EXPECT_EQ(mpel(mem, 4, 2), 0x0000FFu);
    // Lines past the top are skipped and counted out.
    EXPECT_EQ(GpiSetBitmapBits(mem, 2, 5, row.data(), bi.info()), 1);
    EXPECT_EQ(GpiSetBitmapBits(mem, 3, 1, row.data(), bi.info()), 0);

    // On the screen the bottom line lies at the bottom.
    const POINTL pts[4] = {{0, 0}, {5, 3}, {0, 0}, {5, 3}};
    // The four points are target lower-left, target upper-right, source lower-left and source
    // upper-right.
    EXPECT_EQ(GpiBitBlt(win, mem, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(wpel(2, 0), 0xFF0000u);
    EXPECT_EQ(wpel(2, 2), 0x0000FFu);
}

TEST_F(GpiTest, LiveViewShowsTheFirstScannedLineOnTop)
{
    // Scan line i goes to bitmap line total - 1 - i; a view of height H shows
    // the top of the bitmap from source line total - H.
    const LONG total = 20, H = 5, W = 4;
    // 8-bit with a gray table: each line is filled with 10*i, and expected pels are that value in
    // all three channels.
    BmpInfo bi(W, total, 8);
    bi.gray_table();
    HBITMAP hbm = GpiCreateBitmap(mem, &bi.hdr, 0, nullptr, nullptr);
    ASSERT_NE(GpiSetBitmap(mem, hbm), HBM_ERROR);
    std::vector<BYTE> row(bi.stride());
    for (LONG i = 0; i < total; ++i) {
        std::fill(row.begin(), row.end(), static_cast<BYTE>(10 * i));
        ASSERT_EQ(GpiSetBitmapBits(mem, total - 1 - i, 1, row.data(), bi.info()), 1);
    }
    // The source runs from line total - H = 15 up to total. Window row H-1-i then shows scan line
    // i, so for i = 0 window row 4 reads 0.
    const POINTL pts[4] = {{0, 0}, {W, H}, {0, total - H}, {W, H + total - H}};
    ASSERT_EQ(GpiBitBlt(win, mem, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG i = 0; i < H; ++i) {
        const ULONG v = static_cast<ULONG>(10 * i);
        EXPECT_EQ(wpel(1, H - 1 - i), v * 0x010101u) << "scan line " << i;
    }
}

TEST_F(GpiTest, RowsOfEveryBitCountThroughTheirColourTable)
{
    struct Case
    {
        USHORT bits;
        std::vector<BYTE> row; // one scan line of 8 pels
        std::vector<ULONG> table;
        std::vector<ULONG> expect;
    };
    // In 1 bit, 0xA5 is 10100101. In 4 bits the nibbles run 0,1,2,3,15,0,0,15, and in 8 bits each
    // byte is its own index. An empty table means entry i is 0x010203*i.
    const std::vector<Case> cases = {
        {1, {0xA5, 0, 0, 0}, {0x102030, 0xC0B0A0}, {1, 0, 1, 0, 0, 1, 0, 1}},
        {4, {0x01, 0x23, 0xF0, 0x0F}, {}, {0, 1, 2, 3, 15, 0, 0, 15}},
        {8, {0, 1, 2, 3, 252, 253, 254, 255}, {}, {0, 1, 2, 3, 252, 253, 254, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        BmpInfo bi(8, 1, c.bits);
        // The table holds 2, 16 or 256 entries.
        const int n = 1 << c.bits;
        for (int i = 0; i < n; ++i)
            bi.set(i, c.table.empty() ? 0x010203u * static_cast<ULONG>(i) : c.table[i]);
        // Into a 24-bit bitmap: the table's colours.
        BmpInfo target(8, 1, 24);
        // The rows are written in bi's format into a 24-bit bitmap, so every pel passes through
        // bi's table.
        make_bitmap(target, std::vector<BYTE>(target.stride(), 0));
        ASSERT_EQ(GpiSetBitmapBits(mem, 0, 1, c.row.data(), bi.info()), 1);
        for (LONG x = 0; x < 8; ++x) {
            const ULONG idx = c.expect[static_cast<size_t>(x)];
            const ULONG want = c.table.empty() ? 0x010203u * idx : c.table[idx];
            // 0x010203*255 is 0x10100FD, past 24 bits, so only the low 24 bits of want are
            // compared.
            EXPECT_EQ(mpel(mem, x, 0), want & 0xFFFFFF) << "x " << x;
        }
    }
}

TEST_F(GpiTest, QueryBitmapBitsGivesBackWhatWasSet)
{
    BmpInfo bi(7, 3, 24);
    const auto data = rows24(bi);
    make_bitmap(bi, data);
    // Prefilling with 0xEE makes any line the call did not write show up.
    std::vector<BYTE> back(data.size(), 0xEE);
    EXPECT_EQ(GpiQueryBitmapBits(mem, 0, 3, back.data(), bi.info()), 3);
    for (ULONG y = 0; y < 3; ++y) // padding bytes are not compared
        EXPECT_EQ(0, std::memcmp(&back[y * bi.stride()], &data[y * bi.stride()], 21));

    // Read as 8 bits through a caller's table: the nearest entries.
    BmpInfo bi8(7, 3, 8);
    // Entries 1 and 2 match pels (3, 1) and (0, 0) exactly. Every entry from 3 to 255 is 0x800000,
    // so those two pels must pick 1 and 2.
    bi8.set(0, 0x000000);
    bi8.set(1, code(3, 1));
    bi8.set(2, code(0, 0));
    for (int i = 3; i < 256; ++i) bi8.set(i, 0x800000);
    std::vector<BYTE> idx(bi8.stride() * 3);
    EXPECT_EQ(GpiQueryBitmapBits(mem, 0, 3, idx.data(), bi8.info()), 3);
    EXPECT_EQ(idx[1 * bi8.stride() + 3], 1);
    EXPECT_EQ(idx[0], 2);

    BITMAPINFOHEADER2 h{};
    h.cbFix = sizeof h;
    // Deselecting returns the bitmap's handle, which is then queried. After this mem has no
    // bitmap.
    ASSERT_TRUE(GpiQueryBitmapInfoHeader(GpiSetBitmap(mem, NULLHANDLE), &h));
    EXPECT_EQ(h.cx, 7u);
    EXPECT_EQ(h.cy, 3u);
    EXPECT_EQ(h.cBitCount, 24);
}

TEST_F(GpiTest, BlitCopiesAndStretchesByNearestPels)
{
    BmpInfo bi(8, 6, 24);
    make_bitmap(bi, rows24(bi));

    // Same size, three points: a plain copy of a part, placed at (10, 20).
    const POINTL copy[3] = {{10, 20}, {14, 23}, {2, 1}};
    ASSERT_EQ(GpiBitBlt(win, mem, 3, copy, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(wpel(10 + x, 20 + y), code(2 + x, 1 + y));
    EXPECT_NE(wpel(14, 20), code(6, 1)); // the upper-right corner is exclusive
    EXPECT_NE(wpel(10, 23), code(2, 4));

    // Doubled: every source pel covers 2 x 2 target pels.
    const POINTL grow[4] = {{50, 50}, {66, 62}, {0, 0}, {8, 6}};
    ASSERT_EQ(GpiBitBlt(win, mem, 4, grow, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG y = 0; y < 12; ++y)
        for (LONG x = 0; x < 16; ++x) ASSERT_EQ(wpel(50 + x, 50 + y), code(x / 2, y / 2));

    // Halved: the centre pel of every 2 x 2 cell (the odd columns and rows).
    const POINTL shrink[4] = {{100, 100}, {104, 103}, {0, 0}, {8, 6}};
    ASSERT_EQ(GpiBitBlt(win, mem, 4, shrink, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 4; ++x) EXPECT_EQ(wpel(100 + x, 100 + y), code(2 * x + 1, 2 * y + 1));
}

TEST_F(GpiTest, BiLevelSourceTakesTheTargetsColours)
{
    BmpInfo bi(8, 2, 1);
    bi.set(0, 0x123456); // the table does not matter for a 1-bit source
    bi.set(1, 0x654321);
    make_bitmap(bi, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0});
    const POINTL pts[3] = {{0, 0}, {8, 2}, {0, 0}};

    struct Case
    {
        LONG fore, back;
        ULONG set, clear;
    };
    // Set bits take the foreground colour and clear bits the background colour, and the source
    // table is ignored.
    for (const Case &c : {Case{CLR_WHITE, CLR_BLACK, 0xFFFFFF, 0x000000},
                          Case{CLR_RED, CLR_BLUE, 0xFF0000, 0x0000FF}}) {
        ASSERT_TRUE(GpiSetColor(win, c.fore));
        ASSERT_TRUE(GpiSetBackColor(win, c.back));
        ASSERT_EQ(GpiBitBlt(win, mem, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
        for (LONG x = 0; x < 8; ++x) {
            EXPECT_EQ(wpel(x, 0), x < 4 ? c.set : c.clear) << x;
            EXPECT_EQ(wpel(x, 1), x < 4 ? c.clear : c.set) << x;
        }
    }

    // Stretched, the same holds: 8 x 2 onto 16 x 4.
    const POINTL grow[4] = {{20, 20}, {36, 24}, {0, 0}, {8, 2}};
    ASSERT_EQ(GpiBitBlt(win, mem, 4, grow, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(wpel(20 + 7, 20), 0xFF0000u);
    EXPECT_EQ(wpel(20 + 8, 20), 0x0000FFu);
    EXPECT_EQ(wpel(20 + 8, 23), 0xFF0000u);
}

TEST_F(GpiTest, BiLevelIntoBiLevelKeepsTheBits)
{
    BmpInfo bi(8, 1, 1);
    // 0xC3 is 11000011.
    make_bitmap(bi, {0xC3, 0, 0, 0});
    HDC dc2 = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    HPS ps2 = GpiCreatePS(0, dc2, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    HBITMAP hbm2 = GpiCreateBitmap(ps2, &bi.hdr, 0, nullptr, nullptr);
    ASSERT_EQ(GpiSetBitmap(ps2, hbm2), NULLHANDLE);
    GpiSetColor(ps2, CLR_RED);
    GpiSetBackColor(ps2, CLR_GREEN);
    const POINTL pts[3] = {{0, 0}, {8, 1}, {0, 0}};
    ASSERT_EQ(GpiBitBlt(ps2, mem, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    BYTE back[4] = {};
    EXPECT_EQ(GpiQueryBitmapBits(ps2, 0, 1, back, bi.info()), 1);
    // Between two 1-bit bitmaps the bits pass through unchanged, whatever the target space's red
    // and green colours are.
    EXPECT_EQ(back[0], 0xC3);
    // Inverting through the source.
    ASSERT_EQ(GpiBitBlt(ps2, mem, 3, pts, ROP_NOTSRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(GpiQueryBitmapBits(ps2, 0, 1, back, bi.info()), 1);
    EXPECT_EQ(back[0], 0x3C);
    // Cleanup order: the bitmap is deselected before it can be deleted, and the space is destroyed
    // before its context can close.
    GpiSetBitmap(ps2, NULLHANDLE);
    EXPECT_TRUE(GpiDeleteBitmap(hbm2));
    EXPECT_TRUE(GpiDestroyPS(ps2));
    EXPECT_EQ(DevCloseDC(dc2), DEV_OK);
}

TEST_F(GpiTest, BlitIsClippedToTheVisibleParts)
{
    // The window is visible only in two strips: its left 20 columns and its
    // top 10 rows (desktop coordinates).
    const RECTL visible[2] = {{100, 100, 120, 250}, {100, 240, 300, 250}};
    // The window's origin sits at desktop (100, 100). The strips therefore cover window columns 0
    // to 19 and rows 140 to 149, and (50, 50) lies in neither.
    ASSERT_TRUE(zev::gpi::set_window_ps_clip(win, kWindow, visible));
    const RECTL all{0, 0, 200, 150};
    ASSERT_TRUE(WinFillRect(win, &all, CLR_BLUE));
    EXPECT_EQ(wpel(5, 5), 0x0000FFu);
    EXPECT_EQ(wpel(150, 145), 0x0000FFu);
    EXPECT_EQ(wpel(50, 50), zev::gpi::desktop_pel(0, 0)); // untouched desktop
    // Nothing leaks outside the window either.
    EXPECT_EQ(zev::gpi::desktop_pel(99, 150), zev::gpi::desktop_pel(0, 0));
    const POINTL outside[2] = {{-50, -50}, {0, 0}};
    GpiMove(win, &outside[0]);
    EXPECT_EQ(GpiLine(win, &outside[1]), GPI_OK);
    // The line ends at window (0, 0), which is desktop (100, 100), so the desktop pel at (99, 99)
    // just outside the window must not change.
    EXPECT_EQ(zev::gpi::desktop_pel(99, 99), zev::gpi::desktop_pel(0, 0));

    // An empty clip list: nothing is visible.
    ASSERT_TRUE(zev::gpi::set_window_ps_clip(win, kWindow, {}));
    ASSERT_TRUE(WinFillRect(win, &all, CLR_GREEN));
    // With nothing visible, the green fill leaves the earlier blue.
    EXPECT_EQ(wpel(5, 5), 0x0000FFu);
}

TEST_F(GpiTest, OverlappingBlitWithinOneSurfaceReadsTheOldPels)
{
    const RECTL all{0, 0, 200, 150};
    // Columns 0 to 9 alternate blue (even) and red (odd). The copy onto itself, shifted 3 right,
    // overlaps its source. Each target pel must show the old column, as if the whole source were
    // read before anything was written.
    WinFillRect(win, &all, CLR_WHITE);
    for (LONG x = 0; x < 10; ++x) {
        const RECTL col{x, 0, x + 1, 10};
        WinFillRect(win, &col, x % 2 ? CLR_RED : CLR_BLUE);
    }
    // Scroll right by 3 within the window.
    const POINTL pts[3] = {{3, 0}, {13, 10}, {0, 0}};
    ASSERT_EQ(GpiBitBlt(win, win, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG x = 0; x < 10; ++x) EXPECT_EQ(wpel(x + 3, 5), x % 2 ? 0xFF0000u : 0x0000FFu) << x;
}

TEST_F(GpiTest, RasterOperations)
{
    BmpInfo bi(1, 1, 24);
    // The bytes are stored blue, green, red, so the pel is 0x33F00F.
    make_bitmap(bi, {0x0F, 0xF0, 0x33, 0}); // 0x33F00F
    const RECTL px{0, 0, 1, 1};
    const POINTL pts[3] = {{0, 0}, {1, 1}, {0, 0}};
    struct Case
    {
        LONG rop;
        ULONG want; // with destination 0x5555AA
    };
    for (const Case &c :
         {Case{ROP_SRCCOPY, 0x33F00F}, Case{ROP_SRCINVERT, 0x33F00F ^ 0x5555AA},
          Case{ROP_SRCAND, 0x33F00F & 0x5555AA}, Case{ROP_SRCPAINT, 0x33F00F | 0x5555AA},
          Case{ROP_NOTSRCCOPY, ~0x33F00Fu & 0xFFFFFF}, Case{ROP_DSTINVERT, ~0x5555AAu & 0xFFFFFF},
          Case{ROP_ZERO, 0}, Case{ROP_ONE, 0xFFFFFF}}) {
        // Resetting the window's colour table to RGB mode before each fill makes 0x5555AA an RGB
        // value rather than an index.
        GpiCreateLogColorTable(win, LCOL_RESET, LCOLF_RGB, 0, 0, nullptr);
        WinFillRect(win, &px, 0x5555AA);
        EXPECT_EQ(GpiBitBlt(win, mem, 3, pts, c.rop, BBO_IGNORE), GPI_OK);
        EXPECT_EQ(wpel(0, 0), c.want) << std::hex << c.rop;
    }
}

TEST_F(GpiTest, StaleNullAndForeignHandlesAreRefused)
{
    BmpInfo bi(4, 4, 24);
    HBITMAP hbm = GpiCreateBitmap(mem, &bi.hdr, 0, nullptr, nullptr);
    ASSERT_NE(hbm, NULLHANDLE);
    // Types do not mix: a presentation space is not a bitmap and so on.
    EXPECT_EQ(GpiSetBitmap(mem, mem), HBM_ERROR);
    EXPECT_FALSE(GpiDeleteBitmap(mem));
    EXPECT_FALSE(GpiSetColor(hbm, CLR_RED));
    EXPECT_EQ(DevCloseDC(mem), DEV_ERROR);

    // A selected bitmap is neither deleted nor selected elsewhere.
    ASSERT_EQ(GpiSetBitmap(mem, hbm), NULLHANDLE);
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    HDC dc2 = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    HPS ps2 = GpiCreatePS(0, dc2, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    EXPECT_EQ(GpiSetBitmap(ps2, hbm), HBM_ERROR);
    // The context is busy while its space lives.
    EXPECT_EQ(DevCloseDC(dc2), DEV_ERROR);
    EXPECT_EQ(GpiCreatePS(0, dc2, nullptr, PU_PELS | GPIT_MICRO | GPIA_ASSOC), NULLHANDLE);
    EXPECT_TRUE(GpiDestroyPS(ps2));
    EXPECT_EQ(DevCloseDC(dc2), DEV_OK);

    // Gone handles stay gone, even when their slots are reused.
    EXPECT_EQ(GpiSetBitmap(mem, NULLHANDLE), hbm);
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
    HBITMAP again = GpiCreateBitmap(mem, &bi.hdr, 0, nullptr, nullptr);
    ASSERT_NE(again, NULLHANDLE);
    EXPECT_NE(again, hbm);
    EXPECT_FALSE(GpiDeleteBitmap(hbm));
    EXPECT_EQ(GpiSetBitmap(mem, hbm), HBM_ERROR);
    EXPECT_FALSE(GpiQueryBitmapInfoHeader(hbm, nullptr));
    EXPECT_TRUE(GpiDeleteBitmap(again));
    EXPECT_FALSE(GpiSetColor(ps2, CLR_RED));
    EXPECT_FALSE(GpiErase(ps2));
    EXPECT_EQ(GpiBitBlt(ps2, mem, 3, std::array<POINTL, 3>{}.data(), ROP_SRCCOPY, 0), GPI_ERROR);
    EXPECT_EQ(DevCloseDC(dc2), DEV_ERROR);
    EXPECT_EQ(GpiSetBitmapBits(ps2, 0, 1, reinterpret_cast<const BYTE *>("x"), bi.info()),
              GPI_ALTERROR);

    // Null handles.
    EXPECT_FALSE(GpiErase(NULLHANDLE));
    EXPECT_EQ(GpiSetBitmap(NULLHANDLE, NULLHANDLE), HBM_ERROR);
    EXPECT_EQ(GpiCreateBitmap(NULLHANDLE, &bi.hdr, 0, nullptr, nullptr), NULLHANDLE);
    RECTL r{0, 0, 10, 10};
    EXPECT_EQ(WinDrawText(NULLHANDLE, -1, "x", &r, 0, 0, 0), 0);
    EXPECT_FALSE(zev::gpi::release_window_ps(NULLHANDLE));
    // A window space is not destroyed by GpiDestroyPS, nor a memory one released as a window's.
    EXPECT_FALSE(GpiDestroyPS(win));
    EXPECT_FALSE(zev::gpi::release_window_ps(mem));
}

TEST_F(GpiTest, BadBitmapDescriptionsAreRefused)
{
    struct Case
    {
        const char *what;
        ULONG cbFix, cx, cy;
        USHORT planes, bits;
        ULONG compression;
    };
    // Each case changes one field of a header that is otherwise valid: 64 bytes, 4×4, one plane, 8
    // bits, uncompressed. The bit counts accepted elsewhere in these tests are 1, 4, 8 and 24. The
    // huge case would need about 12.9 GB.
    for (const Case &c :
         {Case{"bit count 2", 64, 4, 4, 1, 2, 0}, Case{"bit count 32", 64, 4, 4, 1, 32, 0},
          Case{"two planes", 64, 4, 4, 2, 8, 0}, Case{"compressed", 64, 4, 4, 1, 8, 1},
          Case{"zero width", 64, 0, 4, 1, 8, 0}, Case{"short header", 12, 4, 4, 1, 8, 0},
          Case{"huge", 64, 65535, 65535, 1, 24, 0}}) {
        BITMAPINFOHEADER2 h{};
        h.cbFix = c.cbFix;
        h.cx = c.cx;
        h.cy = c.cy;
        h.cPlanes = c.planes;
        h.cBitCount = c.bits;
        h.ulCompression = c.compression;
        EXPECT_EQ(GpiCreateBitmap(mem, &h, 0, nullptr, nullptr), NULLHANDLE) << c.what;
    }
    // CBM_INIT without data.
    BmpInfo bi(4, 4, 8);
    // CBM_INIT needs a data pointer.
    EXPECT_EQ(GpiCreateBitmap(mem, &bi.hdr, CBM_INIT, nullptr, bi.info()), NULLHANDLE);
}

TEST_F(GpiTest, CreateBitmapWithInitialData)
{
    BmpInfo bi(3, 2, 4);
    bi.gray_table();
    const std::vector<BYTE> data = {0x0F, 0x80, 0, 0, 0x11, 0x10, 0, 0};
    HBITMAP hbm = GpiCreateBitmap(mem, &bi.hdr, CBM_INIT, data.data(), bi.info());
    ASSERT_NE(hbm, NULLHANDLE);
    ASSERT_EQ(GpiSetBitmap(mem, hbm), NULLHANDLE);
    EXPECT_EQ(mpel(mem, 0, 0), 0x000000u);
    EXPECT_EQ(mpel(mem, 1, 0), 0xFFFFFFu);
    EXPECT_EQ(mpel(mem, 2, 0), 0x888888u); // 8 * 17
    EXPECT_EQ(mpel(mem, 2, 1), 0x111111u);
}

TEST_F(GpiTest, AssociateAndDissociate)
{
    HDC dc2 = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    // A space made without a context can create a bitmap but cannot select one until it is
    // associated.
    HPS ps2 = GpiCreatePS(0, NULLHANDLE, nullptr, PU_PELS | GPIT_MICRO);
    ASSERT_NE(ps2, NULLHANDLE);
    BmpInfo bi(2, 2, 24);
    HBITMAP hbm = GpiCreateBitmap(ps2, &bi.hdr, 0, nullptr, nullptr);
    EXPECT_EQ(GpiSetBitmap(ps2, hbm), HBM_ERROR); // no device context yet
    ASSERT_TRUE(GpiAssociate(ps2, dc2));
    EXPECT_FALSE(GpiAssociate(mem, dc2)); // taken
    EXPECT_EQ(GpiSetBitmap(ps2, hbm), NULLHANDLE);
    // Dissociating lets go of the bitmap and the context.
    ASSERT_TRUE(GpiAssociate(ps2, NULLHANDLE));
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
    EXPECT_EQ(DevCloseDC(dc2), DEV_OK);
    EXPECT_TRUE(GpiDestroyPS(ps2));
    // Type 5 is refused, and the call without PU_PELS on the next line is refused too.
    EXPECT_EQ(DevOpenDC(0, 5, "*", 0, nullptr, NULLHANDLE), NULLHANDLE); // only memory contexts
    EXPECT_EQ(GpiCreatePS(0, hdc, nullptr, GPIT_MICRO | GPIA_ASSOC), NULLHANDLE); // only pels
}

TEST_F(GpiTest, OperationsWithoutSourceUseThePattern)
{
    const RECTL all{0, 0, 200, 150};
    WinFillRect(win, &all, CLR_WHITE);
    // The halftone alternates foreground and background, so pel (0, 0) is red and (1, 0) blue. The
    // target's upper-right corner is exclusive, so (8, 0) stays white.
    GpiSetPattern(win, PATSYM_HALFTONE);
    GpiSetColor(win, CLR_RED);
    GpiSetBackColor(win, CLR_BLUE);
    const POINTL pts[2] = {{0, 0}, {8, 8}};
    ASSERT_EQ(GpiBitBlt(win, NULLHANDLE, 2, pts, ROP_PATCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(wpel(0, 0), 0xFF0000u);
    EXPECT_EQ(wpel(1, 0), 0x0000FFu);
    EXPECT_EQ(wpel(8, 0), 0xFFFFFFu);
    ASSERT_EQ(GpiBitBlt(win, NULLHANDLE, 2, pts, ROP_DSTINVERT, BBO_IGNORE), GPI_OK);
    // DSTINVERT turns red 0xFF0000 into 0x00FFFF.
    EXPECT_EQ(wpel(0, 0), 0x00FFFFu);
    // A source operation needs a source.
    EXPECT_EQ(GpiBitBlt(win, NULLHANDLE, 2, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_ERROR);
    EXPECT_EQ(GpiBitBlt(win, NULLHANDLE, 2, pts, 0x1CC, BBO_IGNORE), GPI_ERROR);
    const POINTL mirrored[2] = {{8, 0}, {0, 8}};
    // A target whose corners are swapped in x is refused.
    EXPECT_EQ(GpiBitBlt(win, NULLHANDLE, 2, mirrored, ROP_PATCOPY, BBO_IGNORE), GPI_ERROR);
}

TEST_F(GpiTest, RandomBlitsAgreeWithNearestPelSampling)
{
    // Random sources, rectangles partly outside the source and the window,
    // and random visible parts: every target pel is either the source pel at
    // the centre of its cell or untouched.
    uint32_t seed = 2024;
    // A linear congruential step. The low 8 bits are dropped because in such generators they
    // repeat with short periods.
    auto rnd = [&seed](LONG n) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<LONG>((seed >> 8) % static_cast<uint32_t>(n));
    };
    int drawn = 0;
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // Every third round uses a 1-bit source. With white foreground and black background, its
        // set bits read 0xFFFFFF, as src_pel assumes.
        const USHORT bits = round % 3 == 0 ? 1 : 24;
        BmpInfo bi(static_cast<ULONG>(1 + rnd(40)), static_cast<ULONG>(1 + rnd(30)), bits);
        std::vector<BYTE> data(bi.stride() * bi.hdr.cy);
        for (BYTE &b : data) b = static_cast<BYTE>(rnd(256));
        make_bitmap(bi, data);
        auto src_pel = [&](LONG x, LONG y) -> ULONG {
            const BYTE *row = &data[static_cast<size_t>(y) * bi.stride()];
            if (bits == 1) return ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFFFFFF : 0x000000;
            const BYTE *p = row + 3 * x;
            return (ULONG{p[2]} << 16) | (ULONG{p[1]} << 8) | p[0];
        };
        GpiSetColor(win, CLR_WHITE);
        GpiSetBackColor(win, CLR_BLACK);

        // The clips are in desktop coordinates. The second rectangle can come out empty or
        // inverted, and then the check below finds no pel inside it.
        const RECTL clips[2] = {{100 + rnd(100), 100 + rnd(75), 200 + rnd(100), 175 + rnd(75)},
                                {100 + rnd(200), 100 + rnd(150), 100 + rnd(200), 100 + rnd(150)}};
        const size_t nclips = 1 + static_cast<size_t>(rnd(2));
        const RECTL all{0, 0, 200, 150};
        // The clip is first widened to the whole window so the pink fill covers every pel. Any pel
        // still pink after the blit is one the blit left untouched.
        ASSERT_TRUE(
            zev::gpi::set_window_ps_clip(win, kWindow, std::span<const RECTL>(&kWindow, 1)));
        WinFillRect(win, &all, CLR_PINK);
        ASSERT_TRUE(
            zev::gpi::set_window_ps_clip(win, kWindow, std::span<const RECTL>(clips, nclips)));

        // Targets may start up to 10 pels outside the window and run past it. Sources may start 5
        // pels before the bitmap and run past its end.
        const LONG tx = rnd(220) - 10, ty = rnd(170) - 10, tw = 1 + rnd(90), th = 1 + rnd(70);
        const LONG sx = rnd(50) - 5, sy = rnd(40) - 5, sw = 1 + rnd(50), sh = 1 + rnd(40);
        const POINTL pts[4] = {{tx, ty}, {tx + tw, ty + th}, {sx, sy}, {sx + sw, sy + sh}};
        ASSERT_EQ(GpiBitBlt(win, mem, 4, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);

        for (LONG y = 0; y < 150; ++y)
            for (LONG x = 0; x < 200; ++x) {
                bool visible = false;
                for (size_t k = 0; k < nclips; ++k) {
                    const RECTL &c = clips[k];
                    const LONG dx = 100 + x, dy = 100 + y;
                    if (dx >= c.xLeft && dx < c.xRight && dy >= c.yBottom && dy < c.yTop)
                        visible = true;
                }
                ULONG want = 0xFF00FF;
                if (visible && x >= tx && x < tx + tw && y >= ty && y < ty + th) {
                    // The source pel under the centre of the target pel's cell.
                    const LONG px =
                        sx + static_cast<LONG>((2 * int64_t{x - tx} + 1) * sw / (2 * int64_t{tw}));
                    const LONG py =
                        sy + static_cast<LONG>((2 * int64_t{y - ty} + 1) * sh / (2 * int64_t{th}));
                    // A cell whose source pel lies outside the bitmap leaves its target pel
                    // untouched.
                    if (px >= 0 && py >= 0 && px < static_cast<LONG>(bi.hdr.cx) &&
                        py < static_cast<LONG>(bi.hdr.cy))
                        want = src_pel(px, py);
                }
                ASSERT_EQ(wpel(x, y), want) << x << "," << y;
                drawn += want != 0xFF00FF;
            }
    }
    // Requires enough changed pels that the random geometry actually exercises drawing.
    EXPECT_GT(drawn, 1000); // the cases do reach the window
}
