// gpi_bench.cpp -- the live view's drawing costs: handing one scan line to the
// bitmap, and the paint's 600 x 400 block transfer onto the desktop, from a
// 24-bit and from a 1-bit bitmap (plus 8-bit with a colour table). The
// LiveViewTick cases do what one 100-ms poll tick does at most (100 new rows
// and one paint); their "core_%" counter is the share of one core that costs.
// memcpy of the same 600 x 400 x 4 bytes is the physical limit beside them.

#include "pmgpi.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr LONG kScanWidth = 1653; // a 400-dpi hand-held scan line
constexpr LONG kScanLines = 2000;
constexpr LONG kViewW = 600, kViewH = 400;

struct Info
{
    BITMAPINFOHEADER2 hdr{};
    RGB2 table[256]{};
    Info(USHORT bits)
    {
        hdr.cbFix = sizeof hdr;
        hdr.cx = kScanWidth;
        hdr.cy = kScanLines;
        hdr.cPlanes = 1;
        hdr.cBitCount = bits;
        if (bits <= 8) {
            const int n = 1 << bits;
            for (int i = 0; i < n; ++i) {
                const BYTE v = static_cast<BYTE>(i * (255 / (n - 1)));
                table[i] = RGB2{v, v, v, 0};
            }
        }
    }
    const BITMAPINFO2 *info() const { return reinterpret_cast<const BITMAPINFO2 *>(this); }
    size_t stride() const { return (size_t{hdr.cx} * hdr.cBitCount + 31) / 32 * 4; }
};

// A memory space with a scan-sized bitmap, a window space for the view, and
// scan rows of noise.
struct LiveView
{
    Info bi;
    HDC hdc;
    HPS mem;
    HBITMAP hbm;
    HPS view;
    std::vector<BYTE> rows;

    explicit LiveView(USHORT bits) : bi(bits)
    {
        zev::gpi::reset_desktop(1024, 768);
        hdc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size{0, 0};
        mem = GpiCreatePS(0, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        hbm = GpiCreateBitmap(mem, &bi.hdr, 0, nullptr, nullptr);
        GpiSetBitmap(mem, hbm);
        GpiErase(mem);
        const RECTL area{200, 200, 200 + kViewW, 200 + kViewH};
        view = zev::gpi::create_window_ps(area, std::span<const RECTL>(&area, 1));
        GpiSetColor(view, CLR_WHITE);
        GpiSetBackColor(view, CLR_BLACK);
        rows.resize(bi.stride() * 100);
        uint32_t seed = 12345;
        for (BYTE &b : rows) {
            seed = seed * 1103515245u + 12345u;
            b = static_cast<BYTE>(seed >> 24);
        }
    }
    ~LiveView()
    {
        GpiSetBitmap(mem, NULLHANDLE);
        GpiDeleteBitmap(hbm);
        GpiDestroyPS(mem);
        DevCloseDC(hdc);
        zev::gpi::release_window_ps(view);
    }
    void set_row(LONG line, int k)
    {
        GpiSetBitmapBits(mem, line, 1, rows.data() + static_cast<size_t>(k % 100) * bi.stride(),
                         bi.info());
    }
    void paint(LONG source_y)
    {
        const POINTL pts[4] = {
            {0, 0}, {kViewW, kViewH}, {0, source_y}, {kViewW, kViewH + source_y}};
        GpiBitBlt(view, mem, 4, pts, ROP_SRCCOPY, BBO_IGNORE);
    }
};

void BM_SetBitmapBitsRow(benchmark::State &state)
{
    LiveView lv(static_cast<USHORT>(state.range(0)));
    LONG line = 0;
    for (auto _ : state) {
        lv.set_row(line, line);
        line = (line + 1) % kScanLines;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(lv.bi.stride()));
}
BENCHMARK(BM_SetBitmapBitsRow)->Arg(24)->Arg(8)->Arg(1);

void BM_BitBlt600x400(benchmark::State &state)
{
    LiveView lv(static_cast<USHORT>(state.range(0)));
    for (auto _ : state) {
        lv.paint(kScanLines - kViewH);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kViewW * kViewH * 4);
}
BENCHMARK(BM_BitBlt600x400)->Arg(24)->Arg(8)->Arg(1);

void BM_LiveViewTick(benchmark::State &state)
{
    LiveView lv(static_cast<USHORT>(state.range(0)));
    LONG processed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int k = 0; k < 100; ++k) {
            lv.set_row(kScanLines - 1 - processed, k);
            processed = (processed + 1) % kScanLines;
        }
        lv.paint(kScanLines - kViewH);
        benchmark::ClobberMemory();
    }
    // Percent of one core at one tick per 100 ms.
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["core_%"] =
        spent.count() / static_cast<double>(state.iterations()) / 0.100 * 100.0;
}
BENCHMARK(BM_LiveViewTick)->Arg(24)->Arg(8)->Arg(1);

void BM_Memcpy600x400(benchmark::State &state)
{
    std::vector<uint32_t> a(size_t{kViewW} * kViewH, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kViewW * kViewH * 4);
}
BENCHMARK(BM_Memcpy600x400);

} // namespace
