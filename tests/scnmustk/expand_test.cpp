// Tests of the scan-line conversion routines: the worked examples, output
// lengths, the cut to the row, fast against plain paths, two threads
// against one, and the dispatch by family, mode and resolution.

#include <gtest/gtest.h>

#include "expand.h"

#include <spi.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// Runs a routine on a line held in a buffer of exactly its size (so the
// address sanitizer sees any read past it) into a generous row.
Bytes run(LINEPROC proc, const Bytes &line, ULONG cap = 1u << 20)
{
    Bytes src(line);
    Bytes dst(std::min<ULONG>(cap, 1u << 20), 0xEE);
    const ULONG written = proc(dst.data(), src.data(), static_cast<ULONG>(src.size()),
                               static_cast<ULONG>(dst.size()));
    EXPECT_LE(written, dst.size());
    dst.resize(written);
    return dst;
}

Bytes iota_line(ULONG n, BYTE start = 0)
{
    Bytes b(n);
    for (ULONG j = 0; j < n; ++j) b[j] = static_cast<BYTE>(start + j);
    return b;
}

struct Px
{
    BYTE b, g, r;
    bool operator==(const Px &) const = default;
};
Px px(const Bytes &row, size_t k)
{
    return {row[3 * k], row[3 * k + 1], row[3 * k + 2]};
}

TEST(ExpandColour, TripletExamples)
{
    EXPECT_EQ(run(expand_c8, {10, 20, 30, 40, 50, 60}), (Bytes{30, 20, 10, 60, 50, 40}));
    EXPECT_EQ(run(expand_c4, {0x12, 0x34, 0x56}), (Bytes{0x30, 0x20, 0x10, 0x60, 0x50, 0x40}));
    EXPECT_EQ(run(expand_c6, {63, 1, 0}), (Bytes{0, 4, 252}));
    // A last incomplete triplet still gives a pixel; its missing samples
    // repeat the nearest sample of the same colour inside the line.
    EXPECT_EQ(run(expand_c8, {1, 2, 3, 4}), (Bytes{3, 2, 1, 3, 2, 4}));
    // expand_c4 with one byte left: one more pixel as the first of a group;
    // its blue sample (past the line) is the previous group's last blue.
    EXPECT_EQ(run(expand_c4, {0x12, 0x34, 0x56, 0x78}),
              (Bytes{0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x60, 0x80, 0x70}));
}

TEST(ExpandColour, StreamExamples)
{
    const Bytes s = iota_line(24, 1); // s[j] = j + 1

    Bytes out = run(expand_c8_400, Bytes(s.begin(), s.begin() + 16));
    ASSERT_EQ(out.size(), 8u * 3);
    EXPECT_EQ(px(out, 7).r, s[12]); // last whole group: red from its first byte
    EXPECT_EQ(px(out, 7).g, s[15]);
    EXPECT_EQ(px(out, 7).b, s[14]);
    EXPECT_EQ(px(out, 1), (Px{s[2], s[3], s[4]})); // odd position: blue before, red after

    out = run(expand_c8_800, Bytes(s.begin(), s.begin() + 16));
    ASSERT_EQ(out.size(), 16u * 3);
    EXPECT_EQ(px(out, 14), px(out, 15));
    EXPECT_NE(px(out, 13), px(out, 14));

    out = run(expand_c8_500, s);
    ASSERT_EQ(out.size(), 15u * 3);
    EXPECT_EQ(px(out, 1), (Px{s[2], static_cast<BYTE>((s[1] + s[3]) / 2),
                              static_cast<BYTE>((s[0] + s[4]) / 2)}));
    EXPECT_EQ(px(out, 14).r, s[16 + 4]); // P(3) of the last group

    // 300 dpi drops every fourth position and needs no look-ahead.
    out = run(expand_c8_300, Bytes(s.begin(), s.begin() + 16));
    ASSERT_EQ(out.size(), 6u * 3);
    EXPECT_EQ(px(out, 3), (Px{s[10], s[9], s[8]}));

    // 600 dpi, last whole group: A(0) and P(1) take red s[i] without a mean.
    out = run(expand_c8_600, Bytes(s.begin(), s.begin() + 8));
    ASSERT_EQ(out.size(), 6u * 3);
    EXPECT_EQ(px(out, 1), (Px{s[2], static_cast<BYTE>((s[1] + s[3]) / 2),
                              static_cast<BYTE>((s[0] + s[4]) / 2)}));
    EXPECT_EQ(px(out, 4).r, s[4]);
    EXPECT_EQ(px(out, 5).r, s[4]);

    // 700 dpi: 7 pixels per group; A(1) of an odd position means blue.
    out = run(expand_c8_700, Bytes(s.begin(), s.begin() + 16));
    ASSERT_EQ(out.size(), 14u * 3);
    EXPECT_EQ(px(out, 3), (Px{static_cast<BYTE>((s[2] + s[6]) / 2),
                              static_cast<BYTE>((s[3] + s[5]) / 2), s[4]}));
    EXPECT_EQ(px(out, 12).r, s[12]);
    EXPECT_EQ(px(out, 13).r, s[12]);
}

TEST(ExpandColour, StreamRemainders)
{
    const Bytes s = iota_line(13, 1); // one whole 8-byte group, 5 left
    // 300: r = 5 gives P(0), P(1) with red from s[i], P(2) whose missing
    // blue (s[14]) is the nearest blue inside the line, s[10].
    Bytes out = run(expand_c8_300, s);
    ASSERT_EQ(out.size(), 6u * 3);
    EXPECT_EQ(px(out, 4), (Px{s[10], s[11], s[8]}));
    EXPECT_EQ(px(out, 5),
              (Px{s[10], s[11], s[12]})); // green s[13] and blue s[14] lie past the line

    // 700 with r = 4: P(0), then A(0) and P(1), both with red from s[i].
    out = run(expand_c8_700, iota_line(12, 1));
    ASSERT_EQ(out.size(), 10u * 3);
    EXPECT_EQ(px(out, 8).r, 9);
    EXPECT_EQ(px(out, 9).r, 9);

    // 400 with r = 1..3: one more P(0).
    EXPECT_EQ(run(expand_c8_400, iota_line(7, 1)).size(), 3u * 3);
    EXPECT_EQ(run(expand_c8_500, iota_line(12, 1)).size(), 8u * 3);
}

TEST(ExpandGray, Patterns)
{
    EXPECT_EQ(run(expand_m8_600, {1, 2, 3, 4, 5, 6, 7}), (Bytes{1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7}));
    EXPECT_EQ(run(expand_m8_500, {1, 2, 3, 4, 5, 6, 7}), (Bytes{1, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(run(expand_m8_700, {1, 2, 3, 4, 5}), (Bytes{1, 1, 2, 2, 3, 3, 4, 5, 5}));
    EXPECT_EQ(run(expand_m8_700, {1, 2, 3, 4, 5, 6, 7}),
              (Bytes{1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6, 7}));
    EXPECT_EQ(run(expand_m8_800, {1, 2, 3}), (Bytes{1, 1, 2, 2, 3, 3, 3, 3}));
    EXPECT_EQ(run(expand_m6, {63, 1, 0, 32}), (Bytes{252, 4, 0, 128}));
    EXPECT_EQ(run(expand_m4, {1, 2, 3}), Bytes{});
    // 16 gray levels above 400 dpi: nibbles widened like bytes.
    EXPECT_EQ(run(expand_m4_600, {0x12, 0x34}), (Bytes{0x11, 0x22, 0x34}));
    EXPECT_EQ(run(expand_m4_800, {0x12}), (Bytes{0x11, 0x22, 0x22}));
}

TEST(ExpandColour, FourBitStreamWidensSamples)
{
    // Samples 1..8 packed two a byte equal the 8-bit stream of 16 * v.
    const Bytes packed{0x12, 0x34, 0x56, 0x78};
    Bytes wide;
    for (int v = 1; v <= 8; ++v) wide.push_back(static_cast<BYTE>(16 * v));
    EXPECT_EQ(run(expand_c4_400, packed), run(expand_c8_400, wide));
    EXPECT_EQ(run(expand_c4_700, packed), run(expand_c8_700, wide));
}

TEST(ExpandColour, HalftoneBitPlanes)
{
    EXPECT_EQ(run(expand_c1, {0x80, 0x00, 0x00}), (Bytes{0x10, 0x00, 0x00, 0x00}));
    EXPECT_EQ(run(expand_c1, {0x01, 0x01, 0x01}), (Bytes{0x00, 0x00, 0x00, 0x07}));
    EXPECT_EQ(run(expand_c1, {0xFF, 0x00, 0xFF}), (Bytes{0x55, 0x55, 0x55, 0x55}));
}

TEST(DitherColor, WholeImageInPlace)
{
    struct Case
    {
        Bytes in, out;
    } cases[] = {
        {{0x80, 0x00, 0x00, 0xAA}, {0x10, 0x00, 0x00, 0x00}},
        {{0x01, 0x01, 0x01, 0x00}, {0x00, 0x00, 0x00, 0x07}},
        {{0xFF, 0x00, 0xFF, 0x00}, {0x55, 0x55, 0x55, 0x55}},
        {{0x80, 0, 0, 0x00, 0x00, 0x01, 0x99, 0x99}, {0x10, 0, 0, 0, 0, 0, 0, 0x04}},
    };
    for (auto &c : cases) {
        Bytes data = c.in;
        ConvertDitherColorData(data.data(), static_cast<ULONG>(data.size()));
        EXPECT_EQ(data, c.out);
    }
}

TEST(Type1, InterpolationExamples)
{
    Bytes out(64, 0xEE);
    const Bytes two{0, 0, 0, 4, 8, 12};
    ASSERT_EQ(interpolate_c8(two.data(), out.data(), 6), 12u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), (Bytes{0, 0, 0, 1, 3, 2, 3, 9, 6, 4, 12, 8}));

    const Bytes grays{255, 255, 255, 0, 127, 0};
    ASSERT_EQ(interpolate_m8(grays.data(), out.data(), 6), 4u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[3], 71);
    // The bits: 255 gives 1, 71 gives 0 (400 dpi keeps 8 * floor(N / 8)).
    Bytes line;
    for (int k = 0; k < 3; ++k) line.insert(line.end(), {255, 255, 255, 0, 127, 0});
    // Gray values 255 209 117 71 117 209 255 209 | 117 71 117 209 255 209 117 71.
    EXPECT_EQ(run(cg8400t_m1_400, line), (Bytes{0xC7, 0x1C}));
}

TEST(Type1, GraySelectionByResolution)
{
    // Raw pixels with gray values 0, 40, 80, 120 (b1 carries it: 9/16 weight
    // and 2/16 + 5/16 on the others, all the same value).
    Bytes line;
    for (int g : {0, 40, 80, 120})
        line.insert(line.end(), {static_cast<BYTE>(g), static_cast<BYTE>(g), static_cast<BYTE>(g)});
    const Bytes all = run(cg8400t_m8_400, line);
    ASSERT_EQ(all, (Bytes{0, 10, 30, 40, 50, 70, 80, 90, 110, 120}));
    EXPECT_EQ(run(cg8400t_m8_200, line), (Bytes{0, 30, 50, 80, 110}));
    EXPECT_EQ(run(cg8400t_m8_100, line), (Bytes{0, 50}));
    EXPECT_EQ(run(cg8400t_m8_300, line), (Bytes{0, 10, 30, 50, 70, 80}));

    // Black and white at 300 dpi with N = 22: 17 values kept, 2 bytes.
    const Bytes white(24, 255);
    EXPECT_EQ(run(cg8400t_m1_300, white), (Bytes{0xFF, 0xFF}));
    // 200 dpi uses 8 * floor(N / 16) odd values; 100 dpi 8 * floor(N / 32).
    EXPECT_EQ(run(cg8400t_m1_200, white).size(), 1u);
    EXPECT_EQ(run(cg8400t_m1_100, white).size(), 0u);
    EXPECT_EQ(run(cg8400t_m1_100, Bytes(12 * 3, 255)), (Bytes{0xFF})); // N = 34
    // Colour picks whole pixels, bytes reordered 0, 2, 1.
    EXPECT_EQ(run(cg8400t_c8_100, Bytes{1, 2, 3, 1, 2, 3}), (Bytes{1, 3, 2}));
}

// Every routine the dispatch can return, on random lines of many lengths:
// the output cut to a smaller row is exactly the start of the full output,
// and the row beyond what was written is left as it was.
const LINEPROC kAllRoutines[] = {
    copy_line,      expand_c8,      expand_c8_300,  expand_c8_400,  expand_c8_500,  expand_c8_600,
    expand_c8_700,  expand_c8_800,  expand_c6,      expand_c4,      expand_c4_300,  expand_c4_400,
    expand_c4_500,  expand_c4_600,  expand_c4_700,  expand_c4_800,  expand_c1,      expand_m8_500,
    expand_m8_600,  expand_m8_700,  expand_m8_800,  expand_m6,      expand_m4_500,  expand_m4_600,
    expand_m4_700,  expand_m4_800,  cg8400t_c8_100, cg8400t_c8_200, cg8400t_c8_300, cg8400t_c8_400,
    cg8400t_m8_100, cg8400t_m8_200, cg8400t_m8_300, cg8400t_m8_400, cg8400t_m1_100, cg8400t_m1_200,
    cg8400t_m1_300, cg8400t_m1_400,
};

TEST(LineRoutines, CutToTheRowAndNothingBeyond)
{
    std::mt19937 rng(7);
    for (LINEPROC proc : kAllRoutines) {
        for (ULONG n : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 100u, 333u}) {
            Bytes line(n);
            for (auto &b : line) b = static_cast<BYTE>(rng());
            const Bytes full = run(proc, line);
            for (ULONG cap : {0u, 1u, 5u, 12u, 48u, 1000u}) {
                Bytes src(line);
                Bytes row(cap + 16, 0xA5);
                const ULONG w = proc(row.data(), src.data(), n, cap);
                ASSERT_EQ(w, std::min<size_t>(full.size(), cap)) << "n=" << n << " cap=" << cap;
                ASSERT_TRUE(std::equal(row.begin(), row.begin() + w, full.begin()))
                    << "n=" << n << " cap=" << cap;
                for (size_t j = w; j < row.size(); ++j)
                    ASSERT_EQ(row[j], 0xA5) << "n=" << n << " cap=" << cap;
            }
        }
    }
}

// The vector and unrolled fast paths against the plain scalar code: random
// lines of every length up to a few periods of the widest vector pattern and
// some long ones, into rows that cut anywhere, must give the same bytes,
// the same count and leave the same bytes of the row untouched.
TEST(LineRoutines, FastPathsMatchScalarCode)
{
    struct Restore
    {
        ~Restore() { scn_line_fast_paths(true); }
    } restore;
    std::mt19937 rng(11);
    std::vector<ULONG> lengths;
    for (ULONG n = 0; n <= 700; ++n) lengths.push_back(n);
    for (ULONG n : {1000u, 1650u, 4097u, 65535u}) lengths.push_back(n);
    for (int t = 0; t < 20; ++t) lengths.push_back(700 + static_cast<ULONG>(rng() % 3000));
    for (LINEPROC proc : kAllRoutines) {
        for (ULONG n : lengths) {
            Bytes line(n);
            for (auto &b : line) b = static_cast<BYTE>(rng());
            const ULONG wide = 8 * n + 64;
            const ULONG cuts[] = {wide, static_cast<ULONG>(rng() % wide),
                                  static_cast<ULONG>(rng() % 64),
                                  static_cast<ULONG>(rng() % (3 * n + 1))};
            for (ULONG cap : cuts) {
                Bytes rows[2];
                ULONG written[2];
                for (int fast = 0; fast < 2; ++fast) {
                    scn_line_fast_paths(fast != 0);
                    Bytes src(line);
                    rows[fast].assign(cap + 32, 0x5A);
                    written[fast] = proc(rows[fast].data(), src.data(), n, cap);
                }
                ASSERT_EQ(written[0], written[1]) << "n=" << n << " cap=" << cap;
                ASSERT_EQ(rows[0], rows[1]) << "n=" << n << " cap=" << cap;
            }
        }
    }
}

// Two threads converting at the same time, each its own lines into its own
// rows with every routine in turn, get exactly the bytes one thread gets
// alone: no routine keeps working space that the threads would share. Both
// threads run the routines in the same order so that each routine (and its
// working lines) is busy in both at once.
TEST(LineRoutines, TwoThreadsConvertLikeOne)
{
    struct Job
    {
        LINEPROC proc;
        Bytes line;
        Bytes expect;
    };
    std::mt19937 rng(23);
    std::vector<Job> jobs[2];
    for (auto &list : jobs)
        for (LINEPROC proc : kAllRoutines)
            for (ULONG n : {17u, 333u, 1650u, 4097u}) {
                Bytes line(n);
                for (auto &b : line) b = static_cast<BYTE>(rng());
                Bytes expect = run(proc, line, 8 * n + 64); // room for any routine's output
                list.push_back({proc, std::move(line), std::move(expect)});
            }

    std::atomic<int> mismatches{0};
    std::latch start(2);
    auto convert = [&](const std::vector<Job> &list) {
        start.arrive_and_wait();
        for (int round = 0; round < 8; ++round)
            for (const Job &job : list) {
                Bytes row(job.expect.size() + 16, 0x5A);
                const ULONG written =
                    job.proc(row.data(), job.line.data(), static_cast<ULONG>(job.line.size()),
                             static_cast<ULONG>(job.expect.size()));
                row.resize(written);
                if (row != job.expect) ++mismatches;
            }
    };
    std::thread first(convert, std::cref(jobs[0])), second(convert, std::cref(jobs[1]));
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(LineRoutines, OutputLengths)
{
    struct Case
    {
        LINEPROC proc;
        ULONG n, bytes;
    } cases[] = {
        {expand_c8, 10, 12},      {expand_c6, 9, 9},        {expand_c4, 9, 18},
        {expand_c4, 10, 21},      {expand_c8_300, 16, 18},  {expand_c8_400, 16, 24},
        {expand_c8_500, 16, 30},  {expand_c8_600, 16, 36},  {expand_c8_700, 16, 42},
        {expand_c8_800, 16, 48},  {expand_m8_800, 5, 12},   {expand_m8_500, 8, 10},
        {cg8400t_c8_400, 12, 30}, {cg8400t_c8_200, 12, 15}, {cg8400t_m8_300, 30, 21},
        {expand_c1, 6, 8},        {expand_c4_400, 8, 24},   {expand_m4_500, 4, 5},
    };
    for (const auto &c : cases) EXPECT_EQ(run(c.proc, iota_line(c.n)).size(), c.bytes) << c.n;
}

TEST(Dispatch, ByFamilyModeAndResolution)
{
    struct Case
    {
        BYTE type;
        USHORT mode, dpi;
        LINEPROC expect;
    } cases[] = {
        {1, SPIMODE_MONO_TXT, 100, cg8400t_m1_100},
        {1, SPIMODE_MONO_TXT, 400, cg8400t_m1_400},
        {1, SPIMODE_MONO_TXT, 500, nullptr},
        {1, SPIMODE_GRAY256, 300, cg8400t_m8_300},
        {1, SPIMODE_COLOR16M, 200, cg8400t_c8_200},
        {1, SPIMODE_GRAY16, 100, nullptr},
        {4, SPIMODE_MONO_TXT, 777, copy_line},
        {9, SPIMODE_MONO_HT, 100, copy_line},
        {4, SPIMODE_GRAY16, 300, copy_line},
        {4, SPIMODE_GRAY16, 500, expand_m4_500},
        {4, SPIMODE_GRAY16, 900, nullptr},
        {4, SPIMODE_GRAY64, 123, expand_m6},
        {4, SPIMODE_GRAY256, 400, copy_line},
        {9, SPIMODE_GRAY256, 800, expand_m8_800},
        {4, SPIMODE_COLOR_HT, 100, expand_c1},
        {4, SPIMODE_COLOR_TXT, 300, expand_c1},
        {4, SPIMODE_COLOR4K, 150, expand_c4},
        {4, SPIMODE_COLOR4K, 300, expand_c4_300},
        {9, SPIMODE_COLOR4K, 800, expand_c4_800},
        {4, SPIMODE_COLOR4K, 250, nullptr},
        {4, SPIMODE_COLOR256K, 50, expand_c6},
        {4, SPIMODE_COLOR16M, 200, expand_c8},
        {4, SPIMODE_COLOR16M, 300, expand_c8_300},
        {9, SPIMODE_COLOR16M, 700, expand_c8_700},
        {4, SPIMODE_COLOR16M, 150, nullptr},
        {4, SPIMODE_0080, 100, nullptr},
        {4, SPIMODE_NONE, 100, nullptr},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScnLineProc(c.type, c.mode, c.dpi), c.expect)
            << "type " << int(c.type) << " mode " << c.mode << " dpi " << c.dpi;
}

TEST(Palette, EightColourTable)
{
    const RGBCOLOR expect[8] = {{0, 0, 0},   {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                {255, 0, 0}, {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(paletteCol1bit[k].blue, expect[k].blue);
        EXPECT_EQ(paletteCol1bit[k].green, expect[k].green);
        EXPECT_EQ(paletteCol1bit[k].red, expect[k].red);
    }
    for (int k = 8; k < 16; ++k)
        EXPECT_EQ(paletteCol1bit[k].red | paletteCol1bit[k].green | paletteCol1bit[k].blue, 0);
}

} // namespace
