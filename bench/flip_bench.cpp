// flip_bench.cpp -- both flips and PyxCopyImage on 4096 x 4096 images of each
// pixel format, beside memcpy of the same bytes (the physical limit). Each
// benchmark reports bytes per second; the "vs_memcpy" counter is the ratio to
// a memcpy of the same size measured in the same run.

#include <benchmark/benchmark.h>
#include <pyx/pyx.h>

#include <chrono>
#include <cstring>
#include <map>
#include <vector>

namespace {

// At 24 bits per pixel one image is 48 MiB, well beyond the caches.
constexpr LONG kSide = 4096;

HIMAGE make_image(LONG bpp)
{
    HIMAGE h = nullptr;
    // The type code is picked from bits per pixel: 24, 1, or anything else.
    PyxCreateImage(&h, kSide, kSide, bpp, 0, 0, bpp == 24 ? 4 : (bpp == 1 ? 1 : 2));
    BYTE *p = PyxGetImageDataAddr(h, 0);
    const LONG size = static_cast<PYXIMAGE *>(h)->datasize;
    // Fills all of datasize, padding included, with the top byte of a 32-bit product of the index,
    // so the flips move varied bytes.
    for (LONG i = 0; i < size; ++i) p[i] = static_cast<BYTE>(i * 2654435761u >> 24);
    return h;
}

size_t data_size(HIMAGE h) { return static_cast<size_t>(static_cast<PYXIMAGE *>(h)->datasize); }

// memcpy bandwidth for a block of the given size, measured once per size.
double memcpy_bytes_per_second(size_t size)
{
    // Keyed by block size. Each size is measured once per process and reused by every benchmark
    // with that size.
    static std::map<size_t, double> cache;
    if (auto it = cache.find(size); it != cache.end()) return it->second;
    std::vector<BYTE> a(size, 1), b(size, 2);
    // An untimed copy first, so page faults stay out of the timed loop.
    std::memcpy(b.data(), a.data(), size); // fault the pages in first
    int reps = 0;
    const auto t0 = std::chrono::steady_clock::now();
    auto t1 = t0;
    do {
        std::memcpy(b.data(), a.data(), size);
        benchmark::DoNotOptimize(b.data());
        ++reps;
        t1 = std::chrono::steady_clock::now();
    } while (t1 - t0 < std::chrono::milliseconds(200));
    const double rate = static_cast<double>(size) * reps / std::chrono::duration<double>(t1 - t0).count();
    cache[size] = rate;
    return rate;
}

void report(benchmark::State &state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    // The value is memcpy's time for these bytes. kIsIterationInvariantRate multiplies it by the
    // iteration count and divides by elapsed time, giving memcpy time over this benchmark's time:
    // 1.0 means memcpy speed.
    state.counters["vs_memcpy"] = benchmark::Counter(
        static_cast<double>(bytes) / memcpy_bytes_per_second(bytes),
        benchmark::Counter::kIsIterationInvariantRate);
}

void BM_FlipVertical(benchmark::State &state)
{
    HIMAGE h = make_image(static_cast<LONG>(state.range(0)));
    // Flips in place. The image alternates between its two orientations across iterations.
    for (auto _ : state) PyxFlipImageVertical(nullptr, h);
    report(state, data_size(h));
    PyxDeleteImage(h);
}

void BM_FlipHorizontal(benchmark::State &state)
{
    HIMAGE h = make_image(static_cast<LONG>(state.range(0)));
    for (auto _ : state) PyxFlipImageHorizontal(nullptr, h);
    report(state, data_size(h));
    PyxDeleteImage(h);
}

void BM_CopyImage(benchmark::State &state)
{
    HIMAGE h = make_image(static_cast<LONG>(state.range(0)));
    for (auto _ : state) {
        HIMAGE copy = nullptr;
        // A new copy is made and freed each iteration, so allocation is part of the cost.
        PyxCopyImage(h, &copy);
        benchmark::DoNotOptimize(copy);
        PyxDeleteImage(copy);
    }
    report(state, data_size(h));
    PyxDeleteImage(h);
}

void BM_Memcpy(benchmark::State &state)
{
    HIMAGE h = make_image(static_cast<LONG>(state.range(0)));
    const size_t size = data_size(h);
    std::vector<BYTE> dst(size);
    for (auto _ : state) {
        // Counts the bytes once and adds no vs_memcpy counter.
        std::memcpy(dst.data(), PyxGetImageDataAddr(h, 0), size);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
    PyxDeleteImage(h);
}

} // namespace

// Each argument is bits per pixel.
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipVertical)->Arg(1)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlipHorizontal)->Arg(1)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyImage)->Arg(1)->Arg(4)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
