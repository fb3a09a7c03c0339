// gpi_fixture.h -- shared set-up for the graphics tests: a fresh desktop, a
// window presentation space, and a memory presentation space with helpers to
// make bitmaps from rows.
#pragma once

#include "pmgpi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace gpitest {

// A BITMAPINFO2 with room for a full colour table.
struct BmpInfo
{
    BITMAPINFOHEADER2 hdr{};
    RGB2 table[256]{};

    BmpInfo(ULONG cx, ULONG cy, USHORT bits)
    {
        hdr.cbFix = sizeof(BITMAPINFOHEADER2);
        hdr.cx = cx;
        hdr.cy = cy;
        hdr.cPlanes = 1;
        hdr.cBitCount = bits;
    }
    void gray_table()
    {
        const int n = 1 << hdr.cBitCount;
        for (int i = 0; i < n; ++i) {
            const BYTE v = static_cast<BYTE>(i * (255 / (n - 1)));
            table[i] = RGB2{v, v, v, 0};
        }
    }
    void set(int i, ULONG rgb)
    {
        table[i] = RGB2{static_cast<BYTE>(rgb), static_cast<BYTE>(rgb >> 8),
                        static_cast<BYTE>(rgb >> 16), 0};
    }
    const BITMAPINFO2 *info() const { return reinterpret_cast<const BITMAPINFO2 *>(this); }
    BITMAPINFO2 *info() { return reinterpret_cast<BITMAPINFO2 *>(this); }
    size_t stride() const { return (size_t{hdr.cx} * hdr.cBitCount + 31) / 32 * 4; }
};

class GpiTest : public ::testing::Test
{
  protected:
    static constexpr RECTL kWindow{100, 100, 300, 250}; // 200 x 150 on the desktop
    HDC hdc = NULLHANDLE;
    HPS mem = NULLHANDLE;
    HPS win = NULLHANDLE;

    void SetUp() override
    {
        zev::gpi::reset_desktop(1024, 768);
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        ASSERT_NE(hdc, NULLHANDLE);
        SIZEL size{0, 0};
        mem = GpiCreatePS(0, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        ASSERT_NE(mem, NULLHANDLE);
        win = zev::gpi::create_window_ps(kWindow, std::span<const RECTL>(&kWindow, 1));
        ASSERT_NE(win, NULLHANDLE);
    }

    void TearDown() override
    {
        HBITMAP hbm = GpiSetBitmap(mem, NULLHANDLE);
        if (hbm != NULLHANDLE && hbm != HBM_ERROR) GpiDeleteBitmap(hbm);
        GpiDestroyPS(mem);
        DevCloseDC(hdc);
        zev::gpi::release_window_ps(win);
    }

    // Makes a bitmap from data rows (bottom row first), selects it into mem.
    HBITMAP make_bitmap(const BmpInfo &bi, const std::vector<BYTE> &rows)
    {
        HBITMAP hbm = GpiCreateBitmap(mem, &bi.hdr, 0, nullptr, nullptr);
        EXPECT_NE(hbm, NULLHANDLE);
        HBITMAP old = GpiSetBitmap(mem, hbm);
        if (old != NULLHANDLE && old != HBM_ERROR) GpiDeleteBitmap(old);
        EXPECT_EQ(GpiSetBitmapBits(mem, 0, static_cast<LONG>(bi.hdr.cy), rows.data(), bi.info()),
                  static_cast<LONG>(bi.hdr.cy));
        return hbm;
    }

    // The colour at a point of the window, in window coordinates.
    static ULONG wpel(LONG x, LONG y)
    {
        return zev::gpi::desktop_pel(kWindow.xLeft + x, kWindow.yBottom + y);
    }
    static ULONG mpel(HPS hps, LONG x, LONG y)
    {
        POINTL p{x, y};
        return static_cast<ULONG>(GpiQueryPel(hps, &p));
    }
};

} // namespace gpitest
