// sane_bench.cpp -- a scan from SANE's test backend at the largest area
// (200 x 200 mm) and the highest resolution the mapping offers for the mode
// (256 grey levels at 400 dpi, 16M colours at 200 dpi), beside scanimage.
//
//   BM_Scanimage      scanimage -d test:0 with the same options writing PNM
//                     to /dev/null: the peer a user would run instead
//   BM_DeviceScan     the same scan through "SPI$MSTK" on SANE as the module
//                     drives it: set, start, reads until the end, each raw
//                     line converted into an image row by the module's line
//                     routine
//   BM_Zevhost        the whole host: zevhost scan --device sane:test:0 with
//                     the same area, mode and resolution, no output file
//                     (module, window system, settings dialog, live view,
//                     hand-over; the program's start included)
//   BM_AssembleOnly   our own conversion alone: the scan's SANE frame lines
//                     made into raw lines, nothing else (its share of the
//                     scan is this time over BM_DeviceScan's)
// Goal: BM_DeviceScan no slower than BM_Scanimage.
//
// A run on the 8-core build machine under load (release build): the device
// path takes gray 400 dpi in 36 to 64 ms and colour 200 dpi in 20 to 27 ms,
// against scanimage's 110 to 140 ms (which includes starting the program and
// libsane): that goal is met. Our conversion takes 1.0 and 0.7 ms of it,
// 2 to 4 %. Through the whole host (BM_Zevhost) a scan takes 1.2 s and 0.5 s:
// the host's own work (module, dialogs, the live view painting every row)
// dominates, as it does with the simulated scanner at instant speed; that
// goal is not met yet.

#include <benchmark/benchmark.h>

#include "expand.h"

#include <pmdos.h>
#include <spisane/spisane.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Mode
{
    USHORT bit;
    const char *saneMode;
    USHORT dpi;
};
constexpr Mode kModes[] = {{SPIMODE_GRAY256, "Gray", 400}, {SPIMODE_COLOR16M, "Color", 200}};
constexpr int kLengthMM = 200;

void prepare()
{
    static const bool once = [] {
        ::setenv("SANE_CONFIG_DIR", ZEV_SOURCE_DIR "/tests/spisane/sane.d/client", 1);
        ::setenv("SANE_NET_TIMEOUT", "2", 1);
        const auto dir =
            std::filesystem::temp_directory_path() / ("sane_bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        zev::dos::set_lock_directory(dir.string());
        return true;
    }();
    (void)once;
}

void BM_Scanimage(benchmark::State &state)
{
    prepare();
    const Mode &m = kModes[state.range(0)];
    const std::string cmd = std::string("scanimage -d test:0 --format=pnm --mode=") + m.saneMode +
                            " --depth=8 --resolution=" + std::to_string(m.dpi) +
                            " --test-picture=Grid -l 0 -t 0 -x 200 -y " +
                            std::to_string(kLengthMM) + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("scanimage failed");
    state.SetLabel(m.saneMode);
}

void BM_DeviceScan(benchmark::State &state)
{
    prepare();
    const Mode &m = kModes[state.range(0)];
    spisane::Config c;
    c.device = "test:0";
    c.options = {{"test-picture", "Grid"}};
    spisane::install(c);
    HFILE h = 0;
    ULONG action = 0;
    if (DosOpen("SPI$MSTK", &h, &action, 0, 0, 1, 0x2012, nullptr) != NO_ERROR) {
        state.SkipWithError("no SANE test backend");
        spisane::uninstall();
        return;
    }
    auto ioctl = [&](ULONG f, auto *p) {
        ULONG len = sizeof *p;
        DosDevIOCtl(h, IOCTL_SPI, f, p, sizeof *p, &len, nullptr, 0, nullptr);
    };
    DEVPARAMS dp{};
    dp.usScanMode = m.bit;
    dp.usHRes = dp.usVRes = m.dpi;
    ioctl(SPI_SETDEVPARAMS, &dp);
    ioctl(SPI_QUERYDEVPARAMS, &dp);
    const ULONG w = dp.u.cBytesPerLine;
    const auto lines = static_cast<USHORT>(kLengthMM * m.dpi * 10 / 254);
    const LINEPROC proc = ScnLineProc(4, m.bit, dp.usHRes);
    const ULONG rowBytes = m.bit == SPIMODE_COLOR16M ? w : (w + 3) / 4 * 4;
    std::vector<BYTE> image(static_cast<std::size_t>(rowBytes) * lines), buf(65535);
    ULONG got = 0, total = 0;
    for (auto _ : state) {
        STARTSCAN ss{};
        ss.usScanCtrl = 0x1A;
        ss.usBytesPerLine = static_cast<USHORT>(w);
        ss.usNumLinesTotal = lines;
        ioctl(SPI_STARTSCAN, &ss);
        ULONG row = 0;
        while (DosRead(h, buf.data(), 65535, &got) == NO_ERROR && got) {
            for (ULONG i = 0; i + w <= got && row < lines; i += w, ++row)
                proc(image.data() + row * rowBytes, buf.data() + i, w, rowBytes);
        }
        total = row;
        DosDevIOCtl(h, IOCTL_SPI, SPI_STOPSCAN, nullptr, 0, nullptr, nullptr, 0, nullptr);
    }
    DosClose(h);
    spisane::uninstall();
    state.counters["lines"] = static_cast<double>(total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * total);
    state.SetLabel(m.saneMode);
}

void BM_AssembleOnly(benchmark::State &state)
{
    const Mode &m = kModes[state.range(0)];
    const int px = 200 * m.dpi * 10 / 254, lines = kLengthMM * m.dpi * 10 / 254;
    const int channels = m.bit == SPIMODE_COLOR16M ? 3 : 1;
    SANE_Parameters p{};
    p.format = channels == 3 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
    p.depth = 8;
    p.pixels_per_line = px;
    p.bytes_per_line = px * channels;
    p.lines = lines;
    p.last_frame = SANE_TRUE;
    std::vector<BYTE> frame(static_cast<std::size_t>(p.bytes_per_line) * lines);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i * 7);
    long sum = 0;
    for (auto _ : state) {
        spisane::LineAssembler a(m.bit, static_cast<ULONG>(p.bytes_per_line));
        a.begin_frame(p);
        for (std::size_t i = 0; i < frame.size(); i += 32768)
            a.feed(frame.data() + i, std::min<std::size_t>(32768, frame.size() - i),
                   [&](const BYTE *line) {
                       sum += line[0];
                       return true;
                   });
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame.size()));
    state.SetLabel(m.saneMode);
}

#ifdef ZEV_ZEVHOST
void BM_Zevhost(benchmark::State &state)
{
    prepare();
    const Mode &m = kModes[state.range(0)];
    const auto dir =
        std::filesystem::temp_directory_path() / ("sane_bench-" + std::to_string(getpid()));
    const std::string cmd = std::string("ZEV_DOS_LOCKDIR='") + dir.string() + "' '" + ZEV_ZEVHOST +
                            "' scan --device sane:test:0 --sane-option test-picture=Grid --mode " +
                            (m.bit == SPIMODE_COLOR16M ? "color16m" : "gray256") +
                            " --resolution " + std::to_string(m.dpi) + " --width 200 --length " +
                            std::to_string(kLengthMM) + " --warmup off --profile '" +
                            (dir / "zevhost.profile").string() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("zevhost failed");
    state.SetLabel(m.saneMode);
}
#endif

BENCHMARK(BM_Scanimage)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeviceScan)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef ZEV_ZEVHOST
BENCHMARK(BM_Zevhost)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_AssembleOnly)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace
