// draw_bench.cpp -- seed fill, polygon fill, contour extraction and one-cell
// lines beside OpenCV on one thread, same input in the same run.
//
// Work that differs: PyxFillPolygon also prints one line per span (sent to
// /dev/null here) and draws the outline over the fill; fillPoly fills only.
// PyxExtractContours reduces each outline to digital straight lines where
// findContours(CHAIN_APPROX_SIMPLE) keeps the ends of straight chain runs,
// and it traces outer boundaries only (RETR_LIST is the nearest mode).

#include <benchmark/benchmark.h>
#include <pyx/pyx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

#ifdef ZEV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Side of every test image. Both `obstacles` and `blobs` also use it as the count of bytes in a
// row, which holds because each image is made with 8 bits per pixel.
constexpr LONG kSize = 1024;

// Owns one HIMAGE for its lifetime. Copying is deleted so the destructor frees the handle once.
struct Image
{
    HIMAGE h = nullptr;
    Image(LONG cx, LONG cy, LONG bpp, LONG type) { PyxCreateImage(&h, cx, cy, bpp, 0, 0, type); }
    ~Image() { PyxDeleteImage(h); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    // Row pointers come from the library's own row address. `bpl` reads the stride so that OpenCV
    // views step over whatever row length the image really has.
    BYTE *row(LONG y) const { return PyxGetImageDataAddr(h, y); }
    LONG bpl() const
    {
        LONG v = 0;
        PyxGetImageAttr(h, PYXATTR_BYTESPERLINE, &v);
        return v;
    }
};

// 8-bit mask: 0 open, 255 obstacle with the given density (percent).
void obstacles(const Image &img, int percent)
{
    // A fixed seed gives the Pyx and OpenCV fills the same mask for the same density. Each cell is
    // an obstacle when a draw modulo 100 falls below `percent`, so 0 leaves the whole image open.
    std::mt19937 rng(1);
    for (LONG y = 0; y < kSize; ++y)
        for (LONG x = 0; x < kSize; ++x)
            img.row(y)[x] = static_cast<int>(rng() % 100) < percent ? 255 : 0;
    // Forces the seed cell open, so every fill starts on a 0 pixel whatever the density.
    img.row(kSize / 2)[kSize / 2] = 0;
}

// Filled discs and rings, for contours.
void blobs(const Image &img)
{
    // Draws 60 shapes with radius 10 to 69. `hole` is 0 or r/2 with integer division (r = 25 gives
    // 12). A pixel is set when hole² ≤ d ≤ r², so 0 gives a filled disc and r/2 a ring. The loop
    // bounds are clamped to the image.
    std::mt19937 rng(2);
    // Clears the image first, since the shapes only ever write 255.
    for (LONG y = 0; y < kSize; ++y) std::memset(img.row(y), 0, kSize);
    for (int k = 0; k < 60; ++k) {
        const int cx = static_cast<int>(rng() % kSize), cy = static_cast<int>(rng() % kSize);
        const int r = 10 + static_cast<int>(rng() % 60), hole = static_cast<int>(rng() % 2) * r / 2;
        for (int y = std::max(0, cy - r); y < std::min<int>(kSize, cy + r + 1); ++y)
            for (int x = std::max(0, cx - r); x < std::min<int>(kSize, cx + r + 1); ++x) {
                const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d <= r * r && d >= hole * hole) img.row(y)[x] = 255;
            }
    }
}

// Gives 2·points vertices that alternate between radius 0.48·kSize and 0.2·kSize, stepping
// π/points around the centre. For k = 0: 512 + 491.52 truncates to (1003, 512), so every vertex
// stays inside the image.
std::vector<POINTL> star(int points)
{
    std::vector<POINTL> v;
    for (int k = 0; k < 2 * points; ++k) {
        const double a = k * M_PI / points, r = (k % 2 ? 0.2 : 0.48) * kSize;
        v.push_back(POINTL{static_cast<LONG>(kSize / 2 + r * std::cos(a)),
                           static_cast<LONG>(kSize / 2 + r * std::sin(a))});
    }
    return v;
}

// Each line is x0, y0, x1, y1 in [0, kSize). Seed 3 gives both line benchmarks the same 1000
// lines.
std::vector<std::array<LONG, 4>> random_lines(int n)
{
    std::mt19937 rng(3);
    std::vector<std::array<LONG, 4>> v(static_cast<size_t>(n));
    for (auto &l : v)
        for (auto &c : l) c = static_cast<LONG>(rng() % kSize);
    return v;
}

// Points descriptor 1 at /dev/null while the object lives, then restores the saved descriptor.
// stdout is flushed before each switch, so buffered text reaches the descriptor it was written
// for.
struct QuietStdout
{
    int saved = -1;
    QuietStdout()
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        saved = dup(1);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

#ifdef ZEV_HAVE_OPENCV
// An OpenCV header over the image's own pixels and stride. What OpenCV draws lands in the Pyx
// image.
cv::Mat view(const Image &img)
{
    return cv::Mat(kSize, kSize, CV_8UC1, img.row(0), static_cast<size_t>(img.bpl()));
}
// The global instance is built during static initialisation, so OpenCV is on one thread before any
// benchmark runs.
struct OneThread
{
    OneThread() { cv::setNumThreads(1); }
} one_thread;
#endif

// Filling alternately with 1 and 2 paints the same region every time.
void BM_FloodFill_Pyx(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 3);
    obstacles(img, static_cast<int>(state.range(0)));
    LONG v = 1;
    for (auto _ : state) {
        PyxFloodFill(nullptr, img.h, kSize / 2, kSize / 2, 0, 0, 0, v, nullptr);
        // Toggles the fill value 1 → 2 → 1.
        v = 3 - v;
    }
    // Counts kSize² items a call, whatever area was filled, so both fills get the same rate basis.
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_FloodFill_Pyx)->Arg(0)->Arg(30);

#ifdef ZEV_HAVE_OPENCV
void BM_FloodFill_OpenCV(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 3);
    obstacles(img, static_cast<int>(state.range(0)));
    cv::Mat m = view(img);
    int v = 1;
    for (auto _ : state) {
        // With both differences 0, only pixels equal to the seed value join the fill. Connectivity
        // is 4.
        cv::floodFill(m, cv::Point(kSize / 2, kSize / 2), cv::Scalar(v), nullptr, cv::Scalar(0),
                      cv::Scalar(0), 4);
        v = 3 - v;
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_FloodFill_OpenCV)->Arg(0)->Arg(30);
#endif

void BM_FillPolygon_Pyx(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 3);
    const auto pts = star(static_cast<int>(state.range(0)));
    QuietStdout quiet;
    // Draws the same star each iteration into the same image; the span lines go to /dev/null.
    for (auto _ : state) PyxFillPolygon(img.h, static_cast<LONG>(pts.size()), pts.data());
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
// The arguments 5 and 50 are star points, giving 10 and 100 vertices.
BENCHMARK(BM_FillPolygon_Pyx)->Arg(5)->Arg(50);

#ifdef ZEV_HAVE_OPENCV
void BM_FillPolygon_OpenCV(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 3);
    cv::Mat m = view(img);
    std::vector<cv::Point> pts;
    for (const auto &p : star(static_cast<int>(state.range(0)))) pts.emplace_back(p.x, p.y);
    // fillPoly takes arrays of polygon pointers and point counts; here there is a single polygon.
    const cv::Point *polys[] = {pts.data()};
    const int counts[] = {static_cast<int>(pts.size())};
    for (auto _ : state) cv::fillPoly(m, polys, counts, 1, cv::Scalar(255));
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_FillPolygon_OpenCV)->Arg(5)->Arg(50);
#endif

void BM_ExtractContours_Pyx(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 2);
    blobs(img);
    for (auto _ : state) {
        PYXCONTOUR *list = nullptr;
        // The list is deleted each iteration, so the cost of building it is measured without
        // memory growing.
        PyxExtractContours(img.h, &list, 0);
        benchmark::DoNotOptimize(list);
        PyxDeleteContourList(list);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ExtractContours_Pyx);

#ifdef ZEV_HAVE_OPENCV
void BM_ExtractContours_OpenCV(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 2);
    blobs(img);
    cv::Mat m = view(img);
    for (auto _ : state) {
        // Made inside the loop, so each iteration pays for allocating the result, as the Pyx
        // variant does.
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(m, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);
        benchmark::DoNotOptimize(contours.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}
BENCHMARK(BM_ExtractContours_OpenCV);
#endif

void BM_DrawLine_Pyx(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 3);
    PYXBRUSH *brush = nullptr;
    const LONG w = 255;
    // A brush made from the single value 255, then coloured 200, so both line benchmarks write the
    // value 200.
    PyxCreateBrush(&brush, 1, 1, &w);
    PyxSetBrushColor(brush, 200, nullptr);
    const auto lines = random_lines(1000);
    for (auto _ : state)
        for (const auto &l : lines) PyxDrawLine(img.h, l[0], l[1], l[2], l[3], brush);
    // Items are lines drawn: 1000 an iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
    PyxDeleteBrush(brush);
}
BENCHMARK(BM_DrawLine_Pyx);

#ifdef ZEV_HAVE_OPENCV
void BM_DrawLine_OpenCV(benchmark::State &state)
{
    Image img(kSize, kSize, 8, 3);
    cv::Mat m = view(img);
    const auto lines = random_lines(1000);
    for (auto _ : state)
        for (const auto &l : lines)
            cv::line(m, cv::Point(l[0], l[1]), cv::Point(l[2], l[3]), cv::Scalar(200), 1,
                     cv::LINE_8);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_DrawLine_OpenCV);
#endif

} // namespace
