// palette_bench.cpp -- colour reduction on a 2048 x 2048 photograph-like
// image, beside the peers users would pick instead, same input, same run:
//
//   bi-level, threshold           vs ImageMagick -threshold 50%
//   bi-level, ordered 8 x 8       vs ImageMagick -ordered-dither o8x8
//   bi-level, Floyd-Steinberg     vs ImageMagick -monochrome -dither FloydSteinberg
//   256 colours, computed palette
//   with Floyd-Steinberg          vs ImageMagick -colors 256 -dither FloydSteinberg
//                                 and libimagequant (pngquant's library, dithering 1.0)
//
// ImageMagick runs on one thread (its thread resource set to 1), as ours does.
// Each of our benchmarks carries a counter per peer: the peer's time divided
// by ours for the same work (above 1: we are faster; a ratio, printed with a
// "/s" unit). The peers also run as benchmarks of their own.
// GraphicsMagick's matching operations are in palette_gm_bench.

#include <benchmark/benchmark.h>
#include <pyx/pyx.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include "photo.h"

#include <map>
#include <string>
#include <vector>

#ifdef ZEV_HAVE_MAGICKWAND
#include <wand/MagickWand.h>
#endif
#ifdef ZEV_HAVE_IMAGEQUANT
#include <libimagequant.h>
#endif

namespace {

using bench::photo;
using bench::photo_gray;

constexpr LONG kSide = bench::kPhotoSide;

// Seconds one run of fn takes: the best of a few runs (after a warm-up),
// measured once per name and cached so every counter uses the same figure.
double peer_seconds(const std::string &name, const std::function<void()> &fn)
{
    static std::map<std::string, double> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    fn();
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    cache[name] = best;
    return best;
}

// Counter "vs_<peer>": peer time over our time per iteration.
void versus(benchmark::State &state, const std::string &peer, double seconds)
{
    state.counters["vs_" + peer] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

#ifdef ZEV_HAVE_MAGICKWAND
struct Magick
{
    Magick()
    {
        MagickWandGenesis();
        SetMagickResourceLimit(ThreadResource, 1);
    }
    // A wand holding the image's pixels: "BGR" for colour, "I" for gray.
    static MagickWand *wand(HIMAGE h)
    {
        const auto *img = static_cast<const PYXIMAGE *>(h);
        MagickWand *w = NewMagickWand();
        const bool rgb = img->bitsperpixel == 24;
        MagickConstituteImage(w, static_cast<size_t>(img->cx), static_cast<size_t>(img->cy),
                              rgb ? "BGR" : "I", CharPixel, PyxGetImageDataAddr(h, 0));
        return w;
    }
};

// Seconds op takes on a fresh copy of the wand (the copy itself untimed),
// best of three runs after a warm-up, cached per name.
double magick_seconds(const std::string &name, HIMAGE src,
                      const std::function<void(MagickWand *)> &op)
{
    static Magick init;
    static std::map<std::string, double> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    static std::map<HIMAGE, MagickWand *> wands;
    MagickWand *&base = wands[src];
    if (!base) base = Magick::wand(src);
    double best = 1e9;
    for (int i = 0; i < 4; ++i) {
        MagickWand *w = CloneMagickWand(base);
        const auto t0 = std::chrono::steady_clock::now();
        op(w);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        DestroyMagickWand(w);
        if (i > 0) best = std::min(best, s);
    }
    cache[name] = best;
    return best;
}

double im_threshold()
{
    return magick_seconds("im_threshold", photo_gray(),
                          [](MagickWand *w) { MagickThresholdImage(w, QuantumRange / 2); });
}
double im_ordered()
{
    return magick_seconds("im_ordered", photo_gray(),
                          [](MagickWand *w) { MagickOrderedPosterizeImage(w, "o8x8"); });
}
double im_monochrome_fs()
{
    return magick_seconds("im_mono_fs", photo_gray(), [](MagickWand *w) {
        MagickSetImageArtifact(w, "dither", "FloydSteinberg");
        MagickQuantizeImage(w, 2, GRAYColorspace, 0, MagickTrue, MagickFalse);
    });
}
double im_colors256()
{
    return magick_seconds("im_colors256", photo(), [](MagickWand *w) {
        MagickSetImageArtifact(w, "dither", "FloydSteinberg");
        MagickQuantizeImage(w, 256, sRGBColorspace, 0, MagickTrue, MagickFalse);
    });
}
#endif

#ifdef ZEV_HAVE_IMAGEQUANT
double liq_seconds()
{
    static std::vector<unsigned char> rgba = [] {
        std::vector<unsigned char> v(static_cast<size_t>(kSide) * kSide * 4);
        for (LONG y = 0; y < kSide; ++y) {
            const BYTE *row = PyxGetImageDataAddr(photo(), y);
            for (LONG x = 0; x < kSide; ++x) {
                unsigned char *p =
                    &v[(static_cast<size_t>(y) * kSide + static_cast<size_t>(x)) * 4];
                p[0] = row[3 * x + 2];
                p[1] = row[3 * x + 1];
                p[2] = row[3 * x];
                p[3] = 255;
            }
        }
        return v;
    }();
    static std::vector<unsigned char> out(static_cast<size_t>(kSide) * kSide);
    return peer_seconds("libimagequant", [] {
        liq_attr *attr = liq_attr_create();
        liq_set_max_colors(attr, 256);
        liq_image *img = liq_image_create_rgba(attr, rgba.data(), kSide, kSide, 0);
        liq_result *res = nullptr;
        if (liq_image_quantize(img, attr, &res) == LIQ_OK) {
            liq_set_dithering_level(res, 1.0f);
            liq_write_remapped_image(res, img, out.data(), out.size());
            liq_result_destroy(res);
        }
        liq_image_destroy(img);
        liq_attr_destroy(attr);
    });
}
#endif

void mono(benchmark::State &state, LONG method, LONG variant)
{
    HIMAGE src = photo_gray();
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxConvertToMonochrome(nullptr, src, &h, 0, 0, method, 50, variant, 0, 0);
        benchmark::DoNotOptimize(h);
        PyxDeleteImage(h);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void BM_MonoThreshold(benchmark::State &state)
{
    mono(state, 1, 0);
#ifdef ZEV_HAVE_MAGICKWAND
    versus(state, "im_threshold", im_threshold());
#endif
}

void BM_MonoOrdered8x8(benchmark::State &state)
{
    mono(state, 2, 3);
#ifdef ZEV_HAVE_MAGICKWAND
    versus(state, "im_ordered_o8x8", im_ordered());
#endif
}

void BM_MonoFloydSteinberg(benchmark::State &state)
{
    mono(state, 3, 1);
#ifdef ZEV_HAVE_MAGICKWAND
    versus(state, "im_monochrome_fs", im_monochrome_fs());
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
#ifdef ZEV_HAVE_MAGICKWAND
    versus(state, "im_colors256", im_colors256());
#endif
#ifdef ZEV_HAVE_IMAGEQUANT
    versus(state, "libimagequant", liq_seconds());
#endif
}

// The peers on their own, for the record.
void BM_Peer(benchmark::State &state, double (*seconds)())
{
    const double s = seconds();
    for (auto _ : state) state.SetIterationTime(s);
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

} // namespace

BENCHMARK(BM_MonoThreshold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonoOrdered8x8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonoFloydSteinberg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Palette256FloydSteinberg)->Unit(benchmark::kMillisecond);
#ifdef ZEV_HAVE_MAGICKWAND
BENCHMARK_CAPTURE(BM_Peer, im_threshold, im_threshold)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, im_ordered_o8x8, im_ordered)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, im_monochrome_fs, im_monochrome_fs)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Peer, im_colors256, im_colors256)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
#ifdef ZEV_HAVE_IMAGEQUANT
BENCHMARK_CAPTURE(BM_Peer, libimagequant, liq_seconds)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif
