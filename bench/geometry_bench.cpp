// geometry_bench.cpp -- rotation, window filters, addition, sub-image copy
// and the horizontal flip beside OpenCV on one thread, same input, same run.
//
// Each pair reports time per call; compare BM_Pyx* with BM_Cv* of the same
// arguments. Streaming operations (quarter turns, addition, copy, flip) also
// report "vs_memcpy": their bytes per second over memcpy's for the same bytes.
// Operations that make a new image (rotations, sub-image copy) let OpenCV
// make a new Mat each time too; in-place ones (filters, addition, flip) let
// OpenCV write into a Mat made once, its fastest form.
//
// Arguments: bits per pixel (8 gray, 24 true colour); for the filters the
// window size; for the convolution 0 for a kernel of two distinct weights
// (ones around a heavier centre) or 1 for all weights different.

#include <benchmark/benchmark.h>
#include <pyx/pyx.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

#if ZEV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// 2048 × 2048 gives 4 MiB at 8 bits and 12 MiB at 24.
constexpr LONG kWidth = 2048, kHeight = 2048;

HIMAGE make_image(LONG bpp, unsigned seed = 1)
{
    HIMAGE h = nullptr;
    // The type code depends only on whether bpp is 24.
    PyxCreateImage(&h, kWidth, kHeight, bpp, 0, 0, bpp == 24 ? 4 : 2);
    BYTE *p = PyxGetImageDataAddr(h, 0);
    const LONG size = static_cast<PYXIMAGE *>(h)->datasize;
    for (LONG i = 0; i < size; ++i)
        p[i] = static_cast<BYTE>((static_cast<unsigned>(i) + seed) * 2654435761u >> 24);
    return h;
}

std::size_t pixel_bytes(LONG bpp)
{
    // Packed size without row padding, so Pyx and OpenCV report the same byte counts.
    return static_cast<std::size_t>(kWidth) * kHeight * (bpp / 8);
}

// The same measurement as in the flip benchmark: an untimed warm-up, then at least 200 ms of
// copies, cached per size.
double memcpy_bytes_per_second(std::size_t size)
{
    static std::map<std::size_t, double> cache;
    if (auto it = cache.find(size); it != cache.end()) return it->second;
    std::vector<BYTE> a(size, 1), b(size, 2);
    std::memcpy(b.data(), a.data(), size);
    int reps = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto t1 = t0;
    do {
        std::memcpy(b.data(), a.data(), size);
        benchmark::DoNotOptimize(b.data());
        ++reps;
        t1 = std::chrono::steady_clock::now();
    } while (t1 - t0 < std::chrono::milliseconds(200));
    const double rate =
        static_cast<double>(size) * reps / std::chrono::duration<double>(t1 - t0).count();
    cache[size] = rate;
    return rate;
}

void report(benchmark::State &state, std::size_t bytes, bool streaming)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    // Non-streaming benchmarks report only bytes per second.
    if (streaming)
        state.counters["vs_memcpy"] =
            benchmark::Counter(static_cast<double>(bytes) / memcpy_bytes_per_second(bytes),
                               benchmark::Counter::kIsIterationInvariantRate);
}

LONG bpp_arg(const benchmark::State &state)
{
    return static_cast<LONG>(state.range(0));
}

// --- ours ----------------------------------------------------------------------

void BM_PyxRotate(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    // The angle is in tenths of a degree: 900 is a quarter turn, and 300 is 30°.
    const LONG angle = static_cast<LONG>(state.range(1));
    HIMAGE src = make_image(bpp);
    const RGBCOLOR bg{0, 0, 0};
    for (auto _ : state) {
        HIMAGE dst = nullptr;
        PyxRotateImage(nullptr, src, &dst, angle, &bg);
        benchmark::DoNotOptimize(dst);
        PyxDeleteImage(dst);
    }
    // Only exact quarter turns count as streaming and get vs_memcpy.
    report(state, pixel_bytes(bpp), angle % 900 == 0);
    PyxDeleteImage(src);
}

void BM_PyxConvol(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    const LONG n = static_cast<LONG>(state.range(1));
    HIMAGE img = make_image(bpp);
    // n² ones with a centre of 4. For n = 3 the weights sum to 12, which is n² + 3.
    std::vector<LONG> k(static_cast<std::size_t>(n * n), 1);
    k[static_cast<std::size_t>(n * n / 2)] = 4; // a sharpening-like centre
    if (state.range(2)) // every weight different: no two cells share a multiply
        for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<LONG>(i + 1);
    // The divisor equals the weight sum in both cases: for the distinct case 45 (n = 3) or 325 (n
    // = 5); otherwise 12 or 28.
    const LONG divisor = state.range(2) ? n * n * (n * n + 1) / 2 : n * n + 3;
    for (auto _ : state) PyxConvolImage(nullptr, img, n, k.data(), divisor, 0);
    report(state, pixel_bytes(bpp), false);
    PyxDeleteImage(img);
}

void BM_PyxMedian(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    const LONG n = static_cast<LONG>(state.range(1));
    HIMAGE img = make_image(bpp);
    // Filters in place with window n, set against cv::medianBlur with the same n.
    for (auto _ : state) PyxFilterImage(nullptr, img, n, 0);
    report(state, pixel_bytes(bpp), false);
    PyxDeleteImage(img);
}

void BM_PyxAdd(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    HIMAGE a = make_image(bpp), b = make_image(bpp, 7);
    // Adds b into a in place each iteration; b never changes.
    for (auto _ : state) PyxAddImage(nullptr, a, b);
    report(state, pixel_bytes(bpp), true);
    PyxDeleteImage(a);
    PyxDeleteImage(b);
}

void BM_PyxCopySub(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    HIMAGE src = make_image(bpp);
    for (auto _ : state) {
        HIMAGE dst = nullptr;
        // Copies a quarter-area window, 1024 × 1024, from (3, 5). The report therefore divides the
        // bytes by 4.
        PyxCopySubImage(src, &dst, 3, 5, kWidth / 2, kHeight / 2);
        benchmark::DoNotOptimize(dst);
        PyxDeleteImage(dst);
    }
    report(state, pixel_bytes(bpp) / 4, true);
    PyxDeleteImage(src);
}

void BM_PyxFlipH(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    HIMAGE img = make_image(bpp);
    for (auto _ : state) PyxFlipImageHorizontal(nullptr, img);
    report(state, pixel_bytes(bpp), true);
    PyxDeleteImage(img);
}

// --- OpenCV ----------------------------------------------------------------------

#if ZEV_HAVE_OPENCV
const bool kOneThread = [] {
    // The immediately invoked lambda runs during static initialisation, so OpenCV is on one thread
    // before any benchmark.
    cv::setNumThreads(1);
    return true;
}();

cv::Mat make_mat(LONG bpp, unsigned seed = 1)
{
    cv::Mat m(kHeight, kWidth, bpp == 24 ? CV_8UC3 : CV_8UC1);
    for (int y = 0; y < m.rows; ++y) {
        BYTE *p = m.ptr<BYTE>(y);
        const std::size_t n = m.cols * m.elemSize();
        // Applies the same byte formula by packed position y·n + i, so the matrix matches
        // make_image wherever the image rows have no padding.
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<BYTE>((static_cast<unsigned>(y * n + i) + seed) * 2654435761u >> 24);
    }
    return m;
}

void BM_CvRotate(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    const LONG angle = static_cast<LONG>(state.range(1));
    cv::Mat src = make_mat(bpp);
    // The same 20.12 rotation our general path samples, same destination size.
    cv::Mat warp;
    cv::Size size;
    // For angles that are not quarter turns, a throwaway 8-bit image is rotated only to learn the
    // library's destination size. The matrix turns about the source centre. The angle is negated
    // because OpenCV's positive angle turns counter-clockwise. The shift by half the growth maps
    // the source centre to the destination centre.
    if (angle % 900 != 0) {
        HIMAGE probe = nullptr, dst = nullptr;
        PyxCreateImage(&probe, kWidth, kHeight, 8, 0, 0, 2);
        const RGBCOLOR bg{0, 0, 0};
        PyxRotateImage(nullptr, probe, &dst, angle, &bg);
        size = cv::Size(static_cast<PYXIMAGE *>(dst)->cx, static_cast<PYXIMAGE *>(dst)->cy);
        PyxDeleteImage(probe);
        PyxDeleteImage(dst);
        warp =
            cv::getRotationMatrix2D(cv::Point2f(kWidth / 2.0f, kHeight / 2.0f), -angle / 10.0, 1.0);
        warp.at<double>(0, 2) += (size.width - kWidth) / 2.0;
        warp.at<double>(1, 2) += (size.height - kHeight) / 2.0;
    }
    // A new dst each iteration, matching PyxRotateImage making a new image.
    for (auto _ : state) {
        cv::Mat dst;
        if (angle == 900)
            cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
        else if (angle == 1800)
            cv::rotate(src, dst, cv::ROTATE_180);
        else if (angle == 2700)
            cv::rotate(src, dst, cv::ROTATE_90_COUNTERCLOCKWISE);
        else
            cv::warpAffine(src, dst, warp, size, cv::INTER_NEAREST, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
    }
    report(state, pixel_bytes(bpp), angle % 900 == 0);
}

void BM_CvFilter2D(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    const int n = static_cast<int>(state.range(1));
    cv::Mat src = make_mat(bpp), dst;
    // Weights are divided beforehand by the same divisors as in BM_PyxConvol: n² + 3, or n²(n² +
    // 1)/2 when all weights differ.
    cv::Mat k(n, n, CV_32F, cv::Scalar(1.0f / static_cast<float>(n * n + 3)));
    k.at<float>(n / 2, n / 2) = 4.0f / static_cast<float>(n * n + 3);
    if (state.range(2))
        for (int i = 0; i < n * n; ++i)
            k.at<float>(i / n, i % n) =
                static_cast<float>(i + 1) / static_cast<float>(n * n * (n * n + 1) / 2);
    for (auto _ : state) {
        // ddepth -1 keeps 8-bit output. Replicated borders extend the edge pixels.
        cv::filter2D(src, dst, -1, k, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(dst.data);
    }
    report(state, pixel_bytes(bpp), false);
}

void BM_CvMedianBlur(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    cv::Mat src = make_mat(bpp), dst;
    for (auto _ : state) {
        cv::medianBlur(src, dst, static_cast<int>(state.range(1)));
        benchmark::DoNotOptimize(dst.data);
    }
    report(state, pixel_bytes(bpp), false);
}

void BM_CvAdd(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    cv::Mat a = make_mat(bpp), b = make_mat(bpp, 7);
    for (auto _ : state) {
        cv::add(a, b, a); // saturating for 8-bit data
        benchmark::DoNotOptimize(a.data);
    }
    report(state, pixel_bytes(bpp), true);
}

void BM_CvCopySub(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    cv::Mat src = make_mat(bpp);
    for (auto _ : state) {
        cv::Mat dst;
        // The ROI is a view; copyTo into a fresh Mat makes the allocation part of each iteration.
        src(cv::Rect(3, 5, kWidth / 2, kHeight / 2)).copyTo(dst);
        benchmark::DoNotOptimize(dst.data);
    }
    report(state, pixel_bytes(bpp) / 4, true);
}

void BM_CvFlipH(benchmark::State &state)
{
    const LONG bpp = bpp_arg(state);
    // The clone gives dst its final size and type beforehand, so flip writes into memory made
    // once.
    cv::Mat src = make_mat(bpp), dst = src.clone();
    for (auto _ : state) {
        cv::flip(src, dst, 1);
        benchmark::DoNotOptimize(dst.data);
    }
    report(state, pixel_bytes(bpp), true);
}
#endif

void BM_Memcpy(benchmark::State &state)
{
    const std::size_t size = pixel_bytes(bpp_arg(state));
    std::vector<BYTE> a(size, 1), b(size, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), size);
        benchmark::DoNotOptimize(b.data());
    }
    // memcpy is the reference itself, so no vs_memcpy counter is added.
    report(state, size, false);
}

void rotations(benchmark::internal::Benchmark *b)
{
    // 8 and 24 bits, each with 90°, 180°, 270° and 30°: eight cases.
    for (int bpp : {8, 24})
        for (int angle : {900, 1800, 2700, 300}) b->Args({bpp, angle});
}
void convolutions(benchmark::internal::Benchmark *b)
{
    // Both kernel kinds × two depths × windows 3 and 5: eight cases.
    for (int distinct : {0, 1})
        for (int bpp : {8, 24})
            for (int n : {3, 5}) b->Args({bpp, n, distinct});
}
void medians(benchmark::internal::Benchmark *b)
{
    // Both depths × odd windows 3, 5 and 7: six cases.
    for (int bpp : {8, 24})
        for (int n : {3, 5, 7}) b->Args({bpp, n});
}

} // namespace

// Registered at namespace scope after the anonymous namespace. The OpenCV peers reuse the same
// argument sets.
BENCHMARK(BM_Memcpy)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyxRotate)->Apply(rotations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyxConvol)->Apply(convolutions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyxMedian)->Apply(medians)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyxAdd)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyxCopySub)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PyxFlipH)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
#if ZEV_HAVE_OPENCV
BENCHMARK(BM_CvRotate)->Apply(rotations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFilter2D)->Apply(convolutions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvMedianBlur)->Apply(medians)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvAdd)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvCopySub)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvFlipH)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
#endif
