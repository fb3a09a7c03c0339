// scan_bench.cpp -- a whole scan of 105 x 100 mm at 400 dpi in 16M colours
// through the scan start, the reading thread and the simulated scanner.
//
//   BM_ScanInstant       wall time from the start request to the end of the
//                        data, scanner at "instant" speed (1574 lines)
//   BM_ReadOnly          the same scan read from the device without
//                        converting: what the simulated driver costs
//   BM_ConvertOnly       converting the same 1574 raw lines into the image
//                        rows, nothing else: the limit
//   BM_WindowThreadCpu   a scan at the realistic sweep speed (40 mm/s) with
//                        live display on the real clock: the window thread's
//                        CPU time against the wall time ("cpu_share", goal
//                        under 0.05 of one core)
// The goal for the scan is BM_ScanInstant within 1.5 times BM_ReadOnly +
// BM_ConvertOnly: the thread adds no copies and no waiting of its own.

#include <benchmark/benchmark.h>

#include "expand.h"
#include "scnwin.h"

#include <pmdos.h>
#include <pmgpi.h>
#include <pmkit.h>
#include <pmsim.h>
#include <spimstk/spimstk.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

SCANNER s;

MRESULT client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE) {
        s.hwndView = WinCreateWindow(hwnd, WC_MUSTEKCLIENT, nullptr, 0, 0, 0, 0, 0, hwnd, HWND_TOP,
                                     ID_SCANVIEW, &s, nullptr);
    } else if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_CANCEL && s.fScanProcessActive) {
        WinSendMsg(s.hwndView, WM_COMMAND, mp1, 0);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

struct Session
{
    HWND frame = NULLHANDLE, client = NULLHANDLE;

    explicit Session(double speed)
    {
        static bool once = [] {
            // Lock files and the debug log go to a private folder.
            std::filesystem::path dir =
                std::filesystem::temp_directory_path() / ("scan_bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(dir);
            std::filesystem::current_path(dir);
            zev::dos::set_lock_directory(dir.string());
            return true;
        }();
        (void)once;
        zev::pm::reset();
        zev::gpi::reset_desktop(1024, 768);
        ClsRegisterClassProcess(1);
        WinRegisterClass(1, WC_MUSTEKCLIENT, ScannerWndProc, CS_SIZEREDRAW, 4);
        WinRegisterClass(1, "BenchClient", client_proc, 0, 4);
        spimstk::Config c;
        c.scannerClass = 7;
        c.family = 4;
        c.speedMMps = speed;
        spimstk::install(c);
        s = SCANNER{};
        s.hModule = ScnRegisterResources();
        s.pszFName = const_cast<PSZ>("Mustek Handy Scanner");
        ScnSPIOpen(&s);
        ScnSPIGetSPIInfo(&s, &s.si);
        ScnSPIGetDevInfo(&s, &s.di);
        ScnSPIGetDevCapas(&s, 0, &s.dc);
        s.cxSel = 105;
        s.cySel = 100;
        s.usTimeout = 30;
        s.fDisplay = s.fImageScroll = 1;
        ScnSPIGetDevParams(&s);
        for (USHORT i = 0; i < 12; ++i)
            if (s.Mode[i].fAvailable && s.Mode[i].dp.usScanMode == SPIMODE_COLOR16M) s.usMode = i;
        frame = UTIL_WindowCreate(HWND_DESKTOP, ID_SCANNER, FCF_TITLEBAR | FCF_SIZEBORDER,
                                  s.hModule, "BenchClient", &s);
        client = WinWindowFromID(frame, FID_CLIENT);
        s.ulError = 0;
        WinSetWindowPos(frame, HWND_TOP, 0, 0, 700, 500, 0x8B);
        WinSetWindowPos(s.hwndView, HWND_TOP, 4, 4, 600, 400, 0x8B);
        zev::pm::run_until_idle();
    }
    ~Session()
    {
        if (s.fScanProcessActive) WinSendMsg(s.hwndView, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
        ScnWaitReadThread();
        ScnSPIClose(&s);
        DlgDeleteMemoryPS(s.hwndView, &s);
        if (s.hImage) PyxDeleteImage(s.hImage);
        s.hImage = nullptr;
        zev::pm::reset();
        spimstk::uninstall();
    }
    void start()
    {
        ScnSPISetDevParams(&s);
        DlgStartScan(client, &s);
    }
};

void BM_ScanInstant(benchmark::State &state)
{
    Session session(0);
    for (auto _ : state) {
        session.start();
        if (s.ulError) {
            state.SkipWithError("the scan did not start");
            break;
        }
        ScnWaitReadThread(); // the end of the data
        state.PauseTiming();
        WinSendMsg(s.hwndView, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
        state.ResumeTiming();
    }
    state.counters["lines"] = s.ss.usNumLinesTotal;
}
BENCHMARK(BM_ScanInstant)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reads run on a thread of their own at the reading thread's priority,
// so that both see the same scheduling.
void read_all(void *)
{
    static std::vector<BYTE> buf(65535);
    DosSetPriority(PRTYS_THREAD, PRTYC_TIMECRITICAL, 10, 0);
    ULONG got = 0;
    while (ScnSPIRead(buf.data(), 65535, &got) == NO_ERROR && got)
        benchmark::DoNotOptimize(buf.data());
}

void BM_ReadOnly(benchmark::State &state)
{
    Session session(0);
    for (auto _ : state) {
        s.ss.usScanCtrl = 0x1A;
        s.ss.usBytesPerLine = s.Mode[s.usMode].dp.u.cBytesPerLine;
        s.ss.usNumLinesTotal = 1574;
        ScnSPIStartScan(&s);
        TID tid = static_cast<TID>(_beginthread(read_all, nullptr, 16384, nullptr));
        DosWaitThread(&tid, DCWW_WAIT);
    }
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConvertOnly(benchmark::State &state)
{
    Session session(0);
    const DEVPARAMS dp = s.Mode[s.usMode].dp;
    const ULONG w = dp.u.cBytesPerLine;
    const auto page = spimstk::make_test_page();
    std::vector<BYTE> raw(static_cast<size_t>(w) * 1574);
    for (ULONG r = 0; r < 1574; ++r)
        spimstk::encode_line(*page, 4, dp, 105, 0, r, raw.data() + r * w);
    HIMAGE h = nullptr;
    PyxCreateImage(&h, 1653, 1574, 24, 15748, 15748, PYX_IMAGETYPE_TRUECOLOR);
    IMAGEINFO info{};
    PyxGetImageInfo(h, &info);
    const LINEPROC proc = ScnLineProc(4, SPIMODE_COLOR16M, dp.usHRes);
    for (auto _ : state) {
        BYTE *row = PyxGetImageDataAddr(h, 0);
        for (ULONG r = 0; r < 1574; ++r, row += info.bytesperline)
            proc(row, raw.data() + r * w, w, static_cast<ULONG>(info.bytesperline));
        benchmark::ClobberMemory();
    }
    PyxDeleteImage(h);
}
BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

double thread_cpu_seconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_WindowThreadCpu(benchmark::State &state)
{
    Session session(40.0);
    zev::pm::use_virtual_clock(false);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_seconds();
        session.start();
        while (s.fScanProcessActive) {
            zev::pm::run_until_idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        cpu += thread_cpu_seconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
    state.counters["window_cpu_ms"] = cpu * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WindowThreadCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
