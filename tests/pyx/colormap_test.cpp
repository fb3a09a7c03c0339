// Colour cubes, nearest colour, average colour, colour models and colour-map
// files.

#include "colour_fixtures.h"

#include <gtest/gtest.h>
#include <tempdir.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace colourtest;

namespace {

// Compares the three channels one by one.
bool same(const RGBCOLOR &a, const RGBCOLOR &b)
{
    return a.blue == b.blue && a.green == b.green && a.red == b.red;
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// load that follows.
void write_file(const std::string &path, const std::vector<BYTE> &bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Owns a brush of cx by cy weights, created from the vector's data and deleted when the object
// goes out of scope.
struct Brush
{
    PYXBRUSH *b = nullptr;
    Brush(LONG cx, LONG cy, const std::vector<LONG> &w) { PyxCreateBrush(&b, cx, cy, w.data()); }
    ~Brush() { PyxDeleteBrush(b); }
};

} // namespace

// Six levels per axis give 216 entries in steps of 255 / 5 = 51; brace order is blue, green, red,
// as the hue tests below show, and blue varies fastest: index 1 is blue 51, 6 green 51, 36 red 51,
// and 215 = 5 + 5 × 6 + 5 × 36 is white.
TEST(SetColormap, CubeOfSixLevels)
{
    Image img = make(4, 4, 8, PYX_IMAGETYPE_PALETTE);
    ASSERT_EQ(PyxSetColormap(img.h, 6, 6, 6), 0);
    EXPECT_TRUE(same(img->colormap[215], RGBCOLOR{255, 255, 255}));
    EXPECT_TRUE(same(img->colormap[1], RGBCOLOR{51, 0, 0}));
    EXPECT_TRUE(same(img->colormap[6], RGBCOLOR{0, 51, 0}));
    EXPECT_TRUE(same(img->colormap[36], RGBCOLOR{0, 0, 51}));
    EXPECT_EQ(img->graymap[215], 254); // stored through PyxSetColormapEntries
    // Entries past the cube are not written.
    EXPECT_TRUE(same(img->colormap[216], RGBCOLOR{0, 0, 0}));

    // 8 × 8 × 8 = 512 entries do not fit a 256-entry map, and a gray image is refused whatever the
    // counts, its ramp left as it was.
    EXPECT_EQ(PyxSetColormap(img.h, 8, 8, 8), PYXERR_PARAM);
    Image gray = make(4, 4, 8, PYX_IMAGETYPE_GRAY);
    EXPECT_EQ(PyxSetColormap(gray.h, 2, 2, 2), PYXERR_PARAM);
    EXPECT_EQ(gray->colormap[255].red, 255); // ramp untouched
}

TEST(SetColormap, SmallMapsAndSingleLevels)
{
    // A 4-bit image holds 16 entries; with two levels, index 4 is red 1 of 0..1, so full red.
    Image img = make(4, 4, 4, PYX_IMAGETYPE_PALETTE);
    EXPECT_EQ(PyxSetColormap(img.h, 3, 3, 2), PYXERR_PARAM); // 18 > 16
    ASSERT_EQ(PyxSetColormap(img.h, 2, 2, 2), 0);
    EXPECT_TRUE(same(img->colormap[7], RGBCOLOR{255, 255, 255}));
    EXPECT_TRUE(same(img->colormap[4], RGBCOLOR{0, 0, 255}));
    // One level on an axis keeps that axis at 0.
    ASSERT_EQ(PyxSetColormap(img.h, 1, 1, 4), 0);
    EXPECT_TRUE(same(img->colormap[0], RGBCOLOR{0, 0, 0}));
    EXPECT_TRUE(same(img->colormap[3], RGBCOLOR{255, 0, 0}));
    EXPECT_TRUE(same(img->colormap[1], RGBCOLOR{85, 0, 0}));
    EXPECT_TRUE(same(img->colormap[4], RGBCOLOR{0, 0, 255})); // beyond the cube: kept
    // No level on an axis: an empty cube, nothing written, success. Two
    // negative counts multiply to a positive product, which is checked.
    const PYXIMAGE before = *static_cast<const PYXIMAGE *>(img.h);
    EXPECT_EQ(PyxSetColormap(img.h, 0, 2, 2), 0);
    EXPECT_EQ(PyxSetColormap(img.h, 2, -3, 2), 0);
    EXPECT_EQ(PyxSetColormap(img.h, -2, -2, 2), 0);
    EXPECT_EQ(std::memcmp(img->colormap, before.colormap, sizeof before.colormap), 0);
    EXPECT_EQ(std::memcmp(img->graymap, before.graymap, sizeof before.graymap), 0);
    EXPECT_EQ(PyxSetColormap(img.h, -5, -4, 1), PYXERR_PARAM);       // 20 > 16
    // 65536 × 65536 = 2^32 would wrap to 0 in 32 bits and pass as an empty cube; it is refused
    // instead.
    EXPECT_EQ(PyxSetColormap(img.h, 65536, 65536, 1), PYXERR_PARAM); // product passes 32 bits
}

TEST(NearestColor, LeastDistanceLowestIndexOnTies)
{
    const RGBCOLOR map[] = {{0, 0, 0}, {10, 10, 10}, {30, 30, 30}, {10, 10, 10}, {20, 20, 20}};
    const RGBCOLOR c{15, 15, 15};
    // Squared distance from 15: index 1 and index 4 both give 3 × 25 = 75, and the lowest index
    // wins; index 3 equals index 1 but comes later.
    EXPECT_EQ(PyxGetNearestColor(&c, map, 5), 1); // 1 and 4 tie, 3 equals 1
    const RGBCOLOR far{255, 255, 255};
    EXPECT_EQ(PyxGetNearestColor(&far, map, 5), 2);
    // A count of zero or less gives index 0.
    EXPECT_EQ(PyxGetNearestColor(&far, map, 0), 0);
    EXPECT_EQ(PyxGetNearestColor(&far, map, -3), 0);
    // The table holds (i - 255)², so a pointer at its middle can be indexed by a signed difference
    // from -255 to 255.
    EXPECT_EQ(_sqr_table[0], 65025);
    EXPECT_EQ(_sqr_table[255], 0);
    EXPECT_EQ(_sqr_table[510], 65025);
    EXPECT_EQ((_sqr_table + 255)[-3], 9);
}

TEST(NearestColor, MatchesBruteForce)
{
    std::mt19937 rng(5);
    std::vector<RGBCOLOR> map(256);
    for (int round = 0; round < 200; ++round) {
        const LONG n = 1 + static_cast<LONG>(rng() % 256);
        for (auto &m : map)
            m = RGBCOLOR{BYTE(rng() % 8 * 32), BYTE(rng() % 8 * 32), BYTE(rng() % 8 * 32)};
        const RGBCOLOR c{BYTE(rng()), BYTE(rng()), BYTE(rng())};
        LONG best = 0, bestd = 1 << 30;
        for (LONG i = 0; i < n; ++i) {
            const LONG d = (map[i].red - c.red) * (map[i].red - c.red) +
                           (map[i].green - c.green) * (map[i].green - c.green) +
                           (map[i].blue - c.blue) * (map[i].blue - c.blue);
            if (d < bestd) bestd = d, best = i;
        }
        ASSERT_EQ(PyxGetNearestColor(&c, map.data(), n), best);
    }
}

TEST(AverageColor, CountsNonZeroWeightsInsideTheImage)
{
    Image img = make(5, 5, 24, PYX_IMAGETYPE_TRUECOLOR);
    const RGBCOLOR a{200, 10, 1}, b{100, 20, 2};
    PyxSetImagePixel(img.h, 1, 1, 0, &a);
    PyxSetImagePixel(img.h, 2, 1, 0, &b);
    PyxSetImagePixel(img.h, 3, 1, 0, &a); // under a weight of 0
    // The brush starts cx / 2 left of the given point, so width 3 at x 2 covers x 1 to 3; a
    // nonzero weight counts its pel once whatever its size, giving (200 + 100) / 2 = 150, and the
    // 0 weight drops the pel at x 3.
    Brush brush(3, 1, {7, 255, 0});
    RGBCOLOR out{1, 1, 1};
    ASSERT_EQ(PyxGetAverageColor(img.h, 2, 1, brush.b, &out), 0);
    EXPECT_TRUE(same(out, RGBCOLOR{150, 15, 1}));

    // Partly outside: only the covered cells count.
    Brush big(5, 5, std::vector<LONG>(25, 1));
    ASSERT_EQ(PyxGetAverageColor(img.h, 0, 0, big.b, &out), 0);
    EXPECT_TRUE(same(out, RGBCOLOR{300 / 9, 30 / 9, 0}));

    out = RGBCOLOR{1, 1, 1};
    // A centre outside the image is PYXERR_RANGE and the result is cleared to black.
    EXPECT_EQ(PyxGetAverageColor(img.h, 40, 2, brush.b, &out), PYXERR_RANGE);
    EXPECT_TRUE(same(out, RGBCOLOR{0, 0, 0}));
    EXPECT_EQ(PyxGetAverageColor(img.h, 2, -1, brush.b, &out), PYXERR_RANGE);
}

TEST(AverageColor, GrayAndRefusedFormats)
{
    Image gray = make(4, 4, 8, PYX_IMAGETYPE_GRAY);
    gray.row(0)[0] = 10;
    gray.row(0)[1] = 21;
    // Width 2 at x 1 covers x 0 and 1: (10 + 21) / 2 = 15, spread to all three channels.
    Brush brush(2, 1, {1, 1});
    RGBCOLOR out{};
    ASSERT_EQ(PyxGetAverageColor(gray.h, 1, 0, brush.b, &out), 0);
    EXPECT_TRUE(same(out, RGBCOLOR{15, 15, 15}));
    // Each of these formats is refused with PYXERR_TYPE, and the output is still cleared to black.
    for (Format f : {Format{1, 1}, Format{4, 2}, Format{8, 3}, Format{4, 3}}) {
        Image img = make(4, 4, f.bpp, f.type);
        out = RGBCOLOR{9, 9, 9};
        EXPECT_EQ(PyxGetAverageColor(img.h, 1, 1, brush.b, &out), PYXERR_TYPE);
        EXPECT_TRUE(same(out, RGBCOLOR{0, 0, 0}));
    }
    // All weights zero: nothing counted, black, success.
    Brush none(2, 2, {0, 0, 0, 0});
    ASSERT_EQ(PyxGetAverageColor(gray.h, 1, 0, none.b, &out), 0);
    EXPECT_TRUE(same(out, RGBCOLOR{0, 0, 0}));
}

TEST(ColourModels, RgbToHsb)
{
    const RGBCOLOR src[] = {{0, 0, 255},   {128, 128, 128}, {0, 0, 0},
                            {0, 255, 0},   {255, 0, 0},     {0, 128, 255},
                            {128, 0, 255}, {255, 128, 0},   {128, 255, 0}};
    HSBCOLOR dst[9];
    // Prefilled with hue 77 so the gray and black entries, which have no hue, show that their hue
    // is left as it was.
    for (auto &d : dst) d = HSBCOLOR{77, 9, 9};
    ASSERT_EQ(PyxConvertRgbToHsb(src, dst, 9), 0);
    EXPECT_EQ(dst[0].hue, 0);
    EXPECT_EQ(dst[0].saturation, 100);
    EXPECT_EQ(dst[0].brightness, 100);
    EXPECT_EQ(dst[1].hue, 77); // gray keeps the hue
    EXPECT_EQ(dst[1].saturation, 0);
    // 128 × 100 / 255 = 50.2 truncates to 50.
    EXPECT_EQ(dst[1].brightness, 50);
    EXPECT_EQ(dst[2].hue, 77);
    EXPECT_EQ(dst[2].brightness, 0);
    EXPECT_EQ(dst[3].hue, 120);
    EXPECT_EQ(dst[4].hue, 240);
    // (max - other) * 60 / d with d = 255 and a middle value of 128: 29.
    EXPECT_EQ(dst[5].hue, 31);  // red max, blue min: 60 - cG
    EXPECT_EQ(dst[6].hue, 329); // red max, green min: 300 + cB
    EXPECT_EQ(dst[7].hue, 209); // blue max, red min: 180 + cG
    EXPECT_EQ(dst[8].hue, 151); // green max, red min: 180 - cB
}

TEST(ColourModels, HsbToRgb)
{
    const HSBCOLOR src[] = {
        {120, 100, 100}, {400, 100, 100}, {0, 0, 50}, {30, 100, 100}, {359, 50, 80}};
    RGBCOLOR dst[5];
    // Prefilled so an entry the conversion skips stays visibly {1, 2, 3}.
    for (auto &d : dst) d = RGBCOLOR{1, 2, 3};
    ASSERT_EQ(PyxConvertHsbToRgb(src, dst, 5), 0);
    EXPECT_TRUE(same(dst[0], RGBCOLOR{0, 255, 0}));
    EXPECT_TRUE(same(dst[1], RGBCOLOR{1, 2, 3})); // hue 400: unchanged
    // Brightness 50 % of 255 is 127.5, truncated to 127.
    EXPECT_TRUE(same(dst[2], RGBCOLOR{127, 127, 127}));
    // H 30: f 30, t = (6000 - 100 * 30) * 255 / 6000 = 127.
    EXPECT_TRUE(same(dst[3], RGBCOLOR{0, 127, 255}));
    // H 359, S 50, V 204: f 59, p 102, q = (6000 - 2950) * 204 / 6000 = 103.
    EXPECT_TRUE(same(dst[4], RGBCOLOR{103, 102, 204}));
}

TEST(ColourModels, RoundTripStaysClose)
{
    std::mt19937 rng(9);
    for (int i = 0; i < 2000; ++i) {
        const RGBCOLOR c{BYTE(rng()), BYTE(rng()), BYTE(rng())};
        HSBCOLOR h{0, 0, 0};
        RGBCOLOR back{};
        PyxConvertRgbToHsb(&c, &h, 1);
        // The forward conversion must keep hue below 360 and saturation at most 100, or the way
        // back would refuse or misplace the entry.
        ASSERT_LT(h.hue, 360);
        ASSERT_LE(h.saturation, 100);
        PyxConvertHsbToRgb(&h, &back, 1);
        // Percent steps lose up to a few levels; more means a wrong sector.
        ASSERT_NEAR(back.red, c.red, 12);
        ASSERT_NEAR(back.green, c.green, 12);
        ASSERT_NEAR(back.blue, c.blue, 12);
    }
}

TEST(ColorMapFile, SaveAndLoad)
{
    const zevtest::TempDir tmp;
    const std::string path = tmp.file("sixteen.pal");
    std::vector<RGBCOLOR> map(16);
    for (int i = 0; i < 16; ++i) map[i] = RGBCOLOR{BYTE(i), BYTE(i * 7), BYTE(255 - i)};
    ASSERT_EQ(PyxSaveColorMap(path.c_str(), 16, map.data()), 0);
    // Four bytes come before the entries and each entry takes four: 4 + 16 × 4 = 68.
    EXPECT_EQ(std::filesystem::file_size(path), 68u);
    std::ifstream in(path, std::ios::binary);
    BYTE head[8];
    in.read(reinterpret_cast<char *>(head), 8);
    const BYTE want[8] = {0x83, 0x09, 16, 0, 0, 0, 255, 0};
    EXPECT_EQ(std::memcmp(head, want, 8), 0);

    LONG count = -1;
    RGBCOLOR *loaded = nullptr;
    ASSERT_EQ(PyxLoadColorMap(path.c_str(), &count, &loaded), 0);
    ASSERT_EQ(count, 16);
    // 48 bytes are the 16 entries of three bytes each; the buffer comes from the library and is
    // released with _freemem.
    EXPECT_EQ(std::memcmp(loaded, map.data(), 48), 0);
    _freemem(loaded);

    // 70000 does not fit the two-byte count of the file and is refused.
    EXPECT_EQ(PyxSaveColorMap(path.c_str(), 70000, map.data()), PYXERR_PARAM);
    EXPECT_EQ(PyxSaveColorMap("/nonexistent-dir/x.pal", 1, map.data()), PYXERR_FILE);
    EXPECT_EQ(PyxLoadColorMap("/nonexistent-dir/x.pal", &count, &loaded), PYXERR_FILE);
    // A failed load leaves the pointer null.
    EXPECT_EQ(loaded, nullptr);
}

TEST(ColorMapFile, BadFiles)
{
    const zevtest::TempDir tmp;
    const std::string path = tmp.file("bad.pal");
    LONG count = -1;
    // A non-null dummy, so each failing load below must set it to null itself.
    RGBCOLOR *loaded = reinterpret_cast<RGBCOLOR *>(8);
    for (const std::vector<BYTE> &bytes :
         {std::vector<BYTE>{}, std::vector<BYTE>{0x83}, std::vector<BYTE>{0x09, 0x83, 1, 0},
          std::vector<BYTE>{'P', '6', ' ', '1'}}) {
        write_file(path, bytes);
        EXPECT_EQ(PyxLoadColorMap(path.c_str(), &count, &loaded), PYXERR_FORMAT);
        EXPECT_EQ(loaded, nullptr);
    }

    // Count larger than the file: the missing bytes read as 255.
    write_file(path, {0x83, 0x09, 3, 0, 1, 2, 3, 0, 4, 5});
    ASSERT_EQ(PyxLoadColorMap(path.c_str(), &count, &loaded), 0);
    ASSERT_EQ(count, 3);
    EXPECT_TRUE(same(loaded[0], RGBCOLOR{1, 2, 3}));
    EXPECT_TRUE(same(loaded[1], RGBCOLOR{4, 5, 255}));
    EXPECT_TRUE(same(loaded[2], RGBCOLOR{255, 255, 255}));
    _freemem(loaded);

    // Cut inside the count: its high byte reads as 255.
    write_file(path, {0x83, 0x09, 2});
    ASSERT_EQ(PyxLoadColorMap(path.c_str(), &count, &loaded), 0);
    EXPECT_EQ(count, 0xFF02);
    EXPECT_TRUE(same(loaded[0xFF01], RGBCOLOR{255, 255, 255}));
    _freemem(loaded);

    // An empty map.
    write_file(path, {0x83, 0x09, 0, 0});
    ASSERT_EQ(PyxLoadColorMap(path.c_str(), &count, &loaded), 0);
    EXPECT_EQ(count, 0);
    // _freemem is called here for a count of 0 as well.
    _freemem(loaded);
}

// Folded checksums over random arguments; cases checked above by hand.
TEST(ColourGolden, ColormapModelsNearestAverage)
{
    // Each result and each return code is folded into a running checksum, so a change in any
    // random case changes the final values.
    std::mt19937 rng(424242);
    std::uint32_t cube = 0, nearest = 0, hsb = 0, rgb = 0, average = 0;
    for (int round = 0; round < 200; ++round) {
        const Format f = kFormats[rng() % kFormats.size()];
        Image img = random_image(rng, 1 + LONG(rng() % 9), 1 + LONG(rng() % 9), f);
        const LONG r = 1 + LONG(rng() % 7), g = 1 + LONG(rng() % 7), b = 1 + LONG(rng() % 7);
        LONG rc = PyxSetColormap(img.h, r, g, b);
        // Random formats include ones PyxSetColormap refuses; their return code is folded along
        // with the maps as they stand.
        cube = crc32(img->colormap, 768, crc32(img->graymap, 256, crc_value(rc, cube)));

        std::vector<RGBCOLOR> map(1 + rng() % 256);
        for (auto &m : map) m = RGBCOLOR{BYTE(rng()), BYTE(rng()), BYTE(rng())};
        const RGBCOLOR c{BYTE(rng()), BYTE(rng()), BYTE(rng())};
        nearest = crc_value(PyxGetNearestColor(&c, map.data(), LONG(map.size())), nearest);

        std::vector<HSBCOLOR> h(map.size());
        PyxConvertRgbToHsb(map.data(), h.data(), LONG(map.size()));
        hsb = crc32(h.data(), h.size() * sizeof(HSBCOLOR), hsb);
        // Hues up to 399 include ones of 360 and above, whose entries stay {7, 7, 7}.
        for (auto &e : h) e = HSBCOLOR{USHORT(rng() % 400), BYTE(rng() % 101), BYTE(rng() % 101)};
        std::vector<RGBCOLOR> back(map.size(), RGBCOLOR{7, 7, 7});
        PyxConvertHsbToRgb(h.data(), back.data(), LONG(back.size()));
        rgb = crc32(back.data(), back.size() * 3, rgb);

        const LONG bw = 1 + LONG(rng() % 5), bh = 1 + LONG(rng() % 5);
        std::vector<LONG> w(static_cast<std::size_t>(bw * bh));
        for (auto &v : w) v = rng() % 3 == 0 ? 0 : LONG(rng() % 256);
        Brush brush(bw, bh, w);
        RGBCOLOR avg{};
        // Centres from -2 to 10 against images up to 9 pels wide include ones outside the image,
        // which fold in PYXERR_RANGE.
        rc = PyxGetAverageColor(img.h, LONG(rng() % 13) - 2, LONG(rng() % 13) - 2, brush.b, &avg);
        average = crc32(&avg, 3, crc_value(rc, average));
    }
    EXPECT_EQ(cube, 0x7548DC42u);
    EXPECT_EQ(nearest, 0xB5EFDD62u);
    EXPECT_EQ(hsb, 0xA46768E0u);
    EXPECT_EQ(rgb, 0x56D5EE41u);
    EXPECT_EQ(average, 0xA815EB2Du);
}

// Running out of memory in the colour-map file functions is PYXERR_NOMEM,
// never an exception through the C interface. The calls run in a child
// process whose address space is limited to what it already uses, with the
// heap's free blocks of 64 KiB and more taken first, so their 256 KiB buffers
// cannot be had (small ones, such as the FILE's, still can).
#include <sys/resource.h>
#include <unistd.h>

TEST(ColorMapFile, OutOfMemoryIsAnErrorCode)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit would leave";
#else
    const zevtest::TempDir tmp;
    const std::string path = tmp.file("full.pal");
    const std::vector<RGBCOLOR> map(0xFFFF, RGBCOLOR{1, 2, 3});
    // A full-size map on disk, so loading it needs one of the large buffers.
    ASSERT_EQ(PyxSaveColorMap(path.c_str(), 0xFFFF, map.data()), 0);
    const std::string again = tmp.file("full-again.pal");
    // Runs only inside the child process of EXPECT_EXIT, so the address-space limit and the blocks
    // taken never reach the test process.
    auto limited_calls = [&] {
        std::size_t pages = 0;
        // The first field of statm is the total program size in pages, so used is the address
        // space held so far in bytes.
        std::ifstream("/proc/self/statm") >> pages;
        const auto used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{used + (64 << 10), used + (64 << 10)};
        setrlimit(RLIMIT_AS, &limit);
        void *volatile taken = nullptr; // kept, so the loop is not optimised away
        // Takes 64 KiB blocks until malloc fails, using up what the limit still allows.
        do taken = std::malloc(64 << 10);
        while (taken);
        LONG count = -1;
        RGBCOLOR *loaded = nullptr;
        const LONG load = PyxLoadColorMap(path.c_str(), &count, &loaded);
        const LONG save = PyxSaveColorMap(again.c_str(), 0xFFFF, map.data());
        // _Exit skips destructors and atexit handlers, so the exit code is this result alone: 0
        // only if both calls report PYXERR_NOMEM and the load leaves the pointer null.
        std::_Exit(load == PYXERR_NOMEM && loaded == nullptr && save == PYXERR_NOMEM ? 0 : 1);
    };
    EXPECT_EXIT(limited_calls(), testing::ExitedWithCode(0), "");
#endif
}
