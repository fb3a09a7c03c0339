// colour_bench.cpp -- the colour conversions, scaling and the colour hash
// beside the peers users would pick instead, same input, same run.
//
// Peers run on one thread (cv::setNumThreads(1), vips_concurrency_set(1)),
// as the library does. Each benchmark reports bytes processed (source plus
// result), so the per-pixel table conversions can be read against memcpy.
//
// A run on an 8-core x86-64 with AVX2 (shared and busy, so +-20%), CPU time
// medians of 5; "in cache" is 2048 x 2048 (12 MiB of colour), "large" is
// 6144 x 6144:
//   gray from colour     in cache 42% of memcpy, 1.29x OpenCV cvtColor;
//                        large 63% of memcpy, 1.19x OpenCV
//   colour from gray     in cache 50% of memcpy, 0.40x OpenCV (OpenCV
//                        writes a fixed ramp; ours goes through the image's
//                        map, taking a byte-tripling path only when the map
//                        is the identity ramp); large 62%, 0.93x OpenCV
//   colour from palette  in cache 8 bits 22-27% of memcpy (was 15-21%: one
//                        table read and one word store a pixel; now eight
//                        pixels packed into three 64-bit stores), 4 bits 24%
//                        (was 6%; a table of pixel pairs); AVX2 gathers were
//                        no faster. The fresh 12 MiB result alone (kernel
//                        clearing its pages, then written once) costs about
//                        as much as the memcpy it is read against.
//   invert               above memcpy (in place), 0.85x OpenCV in cache,
//                        0.93x large
//   resample (bilinear)  3000^2: 1.11x OpenCV INTER_LINEAR; 1000^2: 1.02x;
//                        libvips (wall time, its own threads) far slower
//   scale (nearest)      3000^2: 1.30x OpenCV INTER_NEAREST; 1000^2: 0.94x
//   colour hash          1.09x a std::unordered_map count (49150 colours)
// A new result image costs a fresh allocation that the kernel must fault in
// and clear; OpenCV reusing its result avoids that (the "/1" runs make a new
// OpenCV result each time: large gray 3.2 GB/s against our 10.1 GB/s).

#include <pyx/pyx.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <unordered_map>
#include <vector>

#ifdef ZEV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#ifdef ZEV_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr LONG kSide = 2048;

// A photograph-like image: smooth gradients with noise, so that colours
// repeat locally as in a scan.
HIMAGE photo(LONG bpp, LONG type, LONG side = kSide)
{
    HIMAGE h = nullptr;
    PyxCreateImage(&h, side, side, bpp, 0, 0, type);
    std::mt19937 rng(1);
    for (LONG y = 0; y < side; ++y) {
        BYTE *r = PyxGetImageDataAddr(h, y);
        const LONG n = side * bpp / 8;
        for (LONG x = 0; x < n; ++x)
            r[x] = static_cast<BYTE>(((x / 3) * 7 + y * 3 + (x % 3) * 60) / 16 + (rng() & 7));
    }
    if (type == PYX_IMAGETYPE_PALETTE) PyxSetColormap(h, 6, 6, 6);
    return h;
}

struct Images
{
    HIMAGE rgb = photo(24, PYX_IMAGETYPE_TRUECOLOR);
    HIMAGE gray = photo(8, PYX_IMAGETYPE_GRAY);
    HIMAGE pal = photo(8, PYX_IMAGETYPE_PALETTE);
    HIMAGE pal4 = photo(4, PYX_IMAGETYPE_PALETTE);
    Images()
    {
#ifdef ZEV_HAVE_OPENCV
        cv::setNumThreads(1);
#endif
#ifdef ZEV_HAVE_VIPS
        VIPS_INIT("colour_bench");
        vips_concurrency_set(1);
        vips_cache_set_max(0);
#endif
    }
};
Images &images()
{
    static Images im;
    return im;
}

// The same pictures too large for the caches (6144 x 6144: 108 MiB of
// colour), so that the streaming conversions meet memory bandwidth.
constexpr LONG kLarge = 6144;
struct LargeImages
{
    HIMAGE rgb = photo(24, PYX_IMAGETYPE_TRUECOLOR, kLarge);
    HIMAGE gray = photo(8, PYX_IMAGETYPE_GRAY, kLarge);
};
LargeImages &large()
{
    static LargeImages im;
    return im;
}
// Pictures by side length (benchmark argument): 2048 fits the last-level
// cache, 6144 does not.
HIMAGE rgb_image(int64_t side)
{
    return side == kLarge ? large().rgb : images().rgb;
}
HIMAGE gray_image(int64_t side)
{
    return side == kLarge ? large().gray : images().gray;
}

std::size_t bytes_of(HIMAGE h)
{
    return static_cast<std::size_t>(static_cast<PYXIMAGE *>(h)->datasize);
}

#ifdef ZEV_HAVE_OPENCV
// A view of the image's rows, no copy.
cv::Mat mat_of(HIMAGE h)
{
    auto *img = static_cast<PYXIMAGE *>(h);
    return cv::Mat(img->cy, img->cx, img->bitsperpixel == 24 ? CV_8UC3 : CV_8UC1,
                   PyxGetImageDataAddr(h, 0), static_cast<std::size_t>(img->bytesperline));
}
#endif

void BM_Memcpy(benchmark::State &state)
{
    const std::size_t n = bytes_of(rgb_image(state.range(0)));
    std::vector<BYTE> dst(n);
    const BYTE *src = PyxGetImageDataAddr(rgb_image(state.range(0)), 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src, n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * n));
}
BENCHMARK(BM_Memcpy)->Arg(kSide)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// ---- gray ------------------------------------------------------------------

void BM_PyxGrayFromRgb(benchmark::State &state)
{
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxConvertToGrayscale(nullptr, rgb_image(state.range(0)), &h, 0, 0, 256);
        PyxDeleteImage(h);
    }
    state.SetBytesProcessed(state.iterations() * 4 * state.range(0) * state.range(0));
}
BENCHMARK(BM_PyxGrayFromRgb)->Arg(kSide)->Arg(kLarge)->Unit(benchmark::kMillisecond);

#ifdef ZEV_HAVE_OPENCV
void BM_CvGrayFromRgb(benchmark::State &state)
{
    // Second argument 1: a new result each time, as the library makes one.
    cv::Mat src = mat_of(rgb_image(state.range(0))), dst;
    for (auto _ : state) {
        if (state.range(1)) dst = cv::Mat();
        cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetBytesProcessed(state.iterations() * 4 * state.range(0) * state.range(0));
}
BENCHMARK(BM_CvGrayFromRgb)->ArgsProduct({{kSide, kLarge}, {0, 1}})->Unit(benchmark::kMillisecond);
#endif

// ---- true colour -------------------------------------------------------------

void BM_PyxRgbFromGray(benchmark::State &state)
{
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxConvertToRgb(nullptr, gray_image(state.range(0)), &h, 0, 0);
        PyxDeleteImage(h);
    }
    state.SetBytesProcessed(state.iterations() * 4 * state.range(0) * state.range(0));
}
BENCHMARK(BM_PyxRgbFromGray)->Arg(kSide)->Arg(kLarge)->Unit(benchmark::kMillisecond);

void BM_PyxRgbFromPalette(benchmark::State &state)
{
    // Argument: bits per pixel of the source (8 or 4).
    HIMAGE src = state.range(0) == 4 ? images().pal4 : images().pal;
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxConvertToRgb(nullptr, src, &h, 0, 0);
        PyxDeleteImage(h);
    }
    // Source (one byte or half a byte a pixel) plus result.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (state.range(0) + 24) *
                            kSide * kSide / 8);
}
BENCHMARK(BM_PyxRgbFromPalette)->Arg(8)->Arg(4)->Unit(benchmark::kMillisecond);

#ifdef ZEV_HAVE_OPENCV
void BM_CvRgbFromGray(benchmark::State &state)
{
    // Second argument 1: a new result each time, as the library makes one.
    cv::Mat src = mat_of(gray_image(state.range(0))), dst;
    for (auto _ : state) {
        if (state.range(1)) dst = cv::Mat();
        cv::cvtColor(src, dst, cv::COLOR_GRAY2BGR);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetBytesProcessed(state.iterations() * 4 * state.range(0) * state.range(0));
}
BENCHMARK(BM_CvRgbFromGray)->ArgsProduct({{kSide, kLarge}, {0, 1}})->Unit(benchmark::kMillisecond);
#endif

// ---- invert ------------------------------------------------------------------

void BM_PyxInvert(benchmark::State &state)
{
    HIMAGE h = rgb_image(state.range(0));
    for (auto _ : state) PyxInvertImage(nullptr, h);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes_of(h)));
}
BENCHMARK(BM_PyxInvert)->Arg(kSide)->Arg(kLarge)->Unit(benchmark::kMillisecond);

#ifdef ZEV_HAVE_OPENCV
void BM_CvInvert(benchmark::State &state)
{
    HIMAGE h = rgb_image(state.range(0));
    cv::Mat src = mat_of(h);
    for (auto _ : state) cv::bitwise_not(src, src);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * bytes_of(h)));
}
BENCHMARK(BM_CvInvert)->Arg(kSide)->Arg(kLarge)->Unit(benchmark::kMillisecond);
#endif

// ---- resampling (args: target width and height) ------------------------------

void BM_PyxResample(benchmark::State &state)
{
    const LONG cx = static_cast<LONG>(state.range(0)), cy = static_cast<LONG>(state.range(1));
    HIMAGE src = images().rgb;
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxResampleImage(nullptr, src, &h, cx, cy);
        PyxDeleteImage(h);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cx * cy);
}
BENCHMARK(BM_PyxResample)->Args({3000, 3000})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

#ifdef ZEV_HAVE_OPENCV
void BM_CvResizeLinear(benchmark::State &state)
{
    const int cx = static_cast<int>(state.range(0)), cy = static_cast<int>(state.range(1));
    cv::Mat src = mat_of(images().rgb), dst;
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(cx, cy), 0, 0, cv::INTER_LINEAR);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cx * cy);
}
BENCHMARK(BM_CvResizeLinear)->Args({3000, 3000})->Args({1000, 1000})->Unit(benchmark::kMillisecond);
#endif

#ifdef ZEV_HAVE_VIPS
void BM_VipsResizeLinear(benchmark::State &state)
{
    const int cx = static_cast<int>(state.range(0)), cy = static_cast<int>(state.range(1));
    auto *img = static_cast<PYXIMAGE *>(images().rgb);
    // libvips wants packed rows; the 2048-pixel rows of the input have no padding.
    VipsImage *src = vips_image_new_from_memory(PyxGetImageDataAddr(images().rgb, 0),
                                                static_cast<std::size_t>(img->datasize), img->cx,
                                                img->cy, 3, VIPS_FORMAT_UCHAR);
    for (auto _ : state) {
        VipsImage *out = nullptr;
        vips_resize(src, &out, static_cast<double>(cx) / img->cx, "vscale",
                    static_cast<double>(cy) / img->cy, "kernel", VIPS_KERNEL_LINEAR, nullptr);
        void *mem = nullptr;
        std::size_t len = 0;
        if (out) mem = vips_image_write_to_memory(out, &len); // force the pixels
        g_free(mem);
        if (out) g_object_unref(out);
    }
    g_object_unref(src);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cx * cy);
}
// libvips computes in worker threads even with a concurrency of 1: wall time.
BENCHMARK(BM_VipsResizeLinear)
    ->Args({3000, 3000})
    ->Args({1000, 1000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif

// ---- point sampling ------------------------------------------------------------

void BM_PyxScale(benchmark::State &state)
{
    const LONG cx = static_cast<LONG>(state.range(0)), cy = static_cast<LONG>(state.range(1));
    HIMAGE src = images().rgb;
    for (auto _ : state) {
        HIMAGE h = nullptr;
        PyxScaleImage(nullptr, src, &h, cx, cy);
        PyxDeleteImage(h);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cx * cy);
}
BENCHMARK(BM_PyxScale)->Args({3000, 3000})->Args({1000, 1000})->Unit(benchmark::kMillisecond);

#ifdef ZEV_HAVE_OPENCV
void BM_CvResizeNearest(benchmark::State &state)
{
    const int cx = static_cast<int>(state.range(0)), cy = static_cast<int>(state.range(1));
    cv::Mat src = mat_of(images().rgb), dst;
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(cx, cy), 0, 0, cv::INTER_NEAREST);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * cx * cy);
}
BENCHMARK(BM_CvResizeNearest)
    ->Args({3000, 3000})
    ->Args({1000, 1000})
    ->Unit(benchmark::kMillisecond);
#endif

// ---- colour histogram ----------------------------------------------------------

void BM_PyxColorHash(benchmark::State &state)
{
    HIMAGE src = images().rgb;
    for (auto _ : state) {
        COLORHASH *h = nullptr;
        LONG colors = 0;
        PyxCreateColorHash(nullptr, src, &h, &colors);
        benchmark::DoNotOptimize(colors);
        PyxDeleteColorHash(h);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_PyxColorHash)->Unit(benchmark::kMillisecond);

void BM_UnorderedMapCount(benchmark::State &state)
{
    HIMAGE src = images().rgb;
    for (auto _ : state) {
        std::unordered_map<std::uint32_t, std::uint32_t> count;
        for (LONG y = 0; y < kSide; ++y) {
            const BYTE *p = PyxGetImageDataAddr(src, y);
            for (LONG x = 0; x < kSide; ++x, p += 3) ++count[p[0] | (p[1] << 8) | (p[2] << 16)];
        }
        benchmark::DoNotOptimize(count.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_UnorderedMapCount)->Unit(benchmark::kMillisecond);

} // namespace
