// palette_gm_bench.cpp -- the colour reductions GraphicsMagick offers in the
// same form as ours, on the same 2048 x 2048 photograph-like image as
// palette_bench (kept apart because GraphicsMagick's headers do not mix with
// ImageMagick's in one source):
//
//   bi-level, threshold             vs gm -threshold 50%
//   256 colours, computed palette   vs gm -colors 256 (dithered; GraphicsMagick
//   with Floyd-Steinberg               dithers along a Hilbert curve, not
//                                      Floyd-Steinberg, so the work is close,
//                                      not equal)
//
// GraphicsMagick's thread limit is set to 1, as ours runs on one thread. The
// counter "vs_<peer>" is the peer's time over ours (above 1: we are faster);
// it is a ratio, printed with a "/s" unit.

#include <benchmark/benchmark.h>
#include <pyx/pyx.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include "photo.h"

#include <map>
#include <string>

#ifdef ZEV_HAVE_GRAPHICSMAGICK
#include <cstdio>
#include <magick/api.h>
#include <sys/types.h>
#endif

namespace {

using bench::photo;
using bench::photo_gray;

constexpr LONG kSide = bench::kPhotoSide;

void versus(benchmark::State &state, const std::string &peer, double seconds)
{
    state.counters["vs_" + peer] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef ZEV_HAVE_GRAPHICSMAGICK
// Seconds op takes on a fresh copy of the image (the copy untimed), best of
// three runs after a warm-up, cached per name.
double gm_seconds(const std::string &name, HIMAGE src, const std::function<void(Image *)> &op)
{
    static bool init = [] {
        InitializeMagick(nullptr);
        SetMagickResourceLimit(ThreadsResource, 1);
        return true;
    }();
    (void)init;
    static std::map<std::string, double> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    const auto *img = static_cast<const PYXIMAGE *>(src);
    const bool rgb = img->bitsperpixel == 24;
    ExceptionInfo ex;
    GetExceptionInfo(&ex);
    Image *base =
        ConstituteImage(static_cast<unsigned long>(img->cx), static_cast<unsigned long>(img->cy),
                        rgb ? "BGR" : "I", CharPixel, PyxGetImageDataAddr(src, 0), &ex);
    double best = 1e9;
    for (int i = 0; base && i < 4; ++i) {
        Image *c = CloneImage(base, 0, 0, 1, &ex);
        const auto t0 = std::chrono::steady_clock::now();
        op(c);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        DestroyImage(c);
        if (i > 0) best = std::min(best, s);
    }
    if (base) DestroyImage(base);
    DestroyExceptionInfo(&ex);
    cache[name] = best;
    return best;
}

double gm_threshold()
{
    return gm_seconds("gm_threshold", photo_gray(),
                      [](Image *img) { ThresholdImage(img, MaxRGB / 2.0); });
}

double gm_colors256()
{
    return gm_seconds("gm_colors256", photo(), [](Image *img) {
        QuantizeInfo qi;
        GetQuantizeInfo(&qi);
        qi.number_colors = 256;
        qi.dither = 1;
        QuantizeImage(&qi, img);
    });
}
#endif

void BM_MonoThreshold(benchmark::State &state)
{
    HIMAGE src = photo_gray();
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxConvertToMonochrome(nullptr, src, &h, 0, 0, 1, 50, 0, 0, 0);
        benchmark::DoNotOptimize(h);
        PyxDeleteImage(h);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
#ifdef ZEV_HAVE_GRAPHICSMAGICK
    versus(state, "gm_threshold", gm_threshold());
#endif
}

void BM_Palette256FloydSteinberg(benchmark::State &state)
{
    HIMAGE src = photo();
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxConvertToPalette(nullptr, src, &h, 0, 0, 3, 1, 0x2000000, 256, nullptr);
        benchmark::DoNotOptimize(h);
        PyxDeleteImage(h);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
#ifdef ZEV_HAVE_GRAPHICSMAGICK
    versus(state, "gm_colors256", gm_colors256());
#endif
}

#ifdef ZEV_HAVE_GRAPHICSMAGICK
void BM_Peer(benchmark::State &state, double (*seconds)())
{
    const double s = seconds();
    for (auto _ : state) state.SetIterationTime(s);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
#endif

} // namespace

BENCHMARK(BM_MonoThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Palette256FloydSteinberg)->Unit(benchmark::kMillisecond);
#ifdef ZEV_HAVE_GRAPHICSMAGICK
BENCHMARK_CAPTURE(BM_Peer, gm_threshold, gm_threshold)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, gm_colors256, gm_colors256)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
