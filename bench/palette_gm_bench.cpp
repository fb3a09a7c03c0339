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
#include <map>
#include <string>

#ifdef ZEV_HAVE_GRAPHICSMAGICK
#include <cstdio>
#include <magick/api.h>
#include <sys/types.h>
#endif

namespace {

constexpr LONG kSide = 2048;

// The same picture as palette_bench's: gradients, soft blobs, edges, grain.
HIMAGE make_photo()
{
    HIMAGE h = nullptr;
    PyxCreateImage(&h, kSide, kSide, 24, 0, 0, PYX_IMAGETYPE_TRUECOLOR);
    std::uint32_t seed = 12345;
    auto grain = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 9) - 4;
    };
    struct Blob
    {
        double x, y, r, c[3];
    } blobs[] = {{500, 600, 300, {40, 120, 220}},   {1500, 400, 450, {230, 180, 60}},
                 {1100, 1500, 380, {30, 160, 50}},  {300, 1700, 250, {200, 40, 70}},
                 {1800, 1800, 320, {120, 90, 200}}, {1000, 900, 200, {250, 250, 240}}};
    for (LONG y = 0; y < kSide; ++y) {
        BYTE *row = PyxGetImageDataAddr(h, y);
        for (LONG x = 0; x < kSide; ++x) {
            double c[3] = {90 + 60 * std::sin(x / 300.0) + 0.02 * y, 110 + 50 * std::cos(y / 260.0),
                           120 + 40 * std::sin((x + y) / 500.0)};
            for (const Blob &b : blobs) {
                const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                const double w = std::exp(-d2 * 2);
                for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - w) + b.c[k] * w;
            }
            if ((x / 256 + y / 256) % 7 == 0) c[0] *= 0.6;
            for (int k = 0; k < 3; ++k) {
                const int v = static_cast<int>(c[k]) + grain();
                row[3 * x + k] = static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return h;
}

HIMAGE photo()
{
    static HIMAGE h = make_photo();
    return h;
}

HIMAGE photo_gray()
{
    static HIMAGE h = [] {
        HIMAGE g = nullptr;
        PyxConvertToGrayscale(nullptr, photo(), &g, 0, 0, 256);
        return g;
    }();
    return h;
}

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
