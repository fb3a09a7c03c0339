// Conversion to palette images: re-coding, ordered dithering onto a cube and
// error diffusion onto fixed, given, source and computed palettes.

#include "colour_fixtures.h"

#include <gtest/gtest.h>
#include <tempdir.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace colourtest;

namespace {

// Runs the test inside a fresh, empty directory (the conversions read
// "zevprint.lut" from the current directory) and goes back afterwards.
class InTempDir : public zevtest::TempDir
{
  public:
    InTempDir() : TempDir(MakeCurrent) {}
    // Writes the bytes as they are, replacing any earlier file, so each call sets the whole table
    // file; an empty vector leaves an empty file. ASSERT_TRUE in a void helper only returns from
    // the helper, so a failed open skips the write and the test goes on.
    static void write_lut(const std::vector<BYTE> &bytes)
    {
        std::FILE *f = std::fopen("zevprint.lut", "wb");
        ASSERT_TRUE(f);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

// Seeds the result handle with a non-null value so that the EXPECT below shows a failing call
// really set it to null. The result is wrapped in an Image whether or not the call succeeded, so
// failures still yield an object; callers that pass rc read the code from it.
Image convert(HIMAGE src, LONG cx, LONG cy, LONG mode, LONG palspec, LONG count,
              const RGBCOLOR *pal = nullptr, LONG *rc = nullptr)
{
    HIMAGE h = reinterpret_cast<HIMAGE>(1);
    const LONG r = PyxConvertToPalette(nullptr, src, &h, cx, cy, mode, 1, palspec, count, pal);
    if (rc) *rc = r;
    if (r != 0) {
        EXPECT_EQ(h, nullptr);
    }
    return Image(h);
}

// Four-bit rows pack two pixels per byte, the even x in the high nibble: for byte 0x9C, x = 0
// gives 9 and x = 1 gives 12. Every other depth is read as one byte per pixel.
LONG index_at(HIMAGE h, LONG x, LONG y)
{
    const auto *img = static_cast<const PYXIMAGE *>(h);
    const BYTE *r = PyxGetImageDataAddr(h, y);
    if (img->bitsperpixel == 4) return (x & 1) ? r[x / 2] & 15 : r[x / 2] >> 4;
    return r[x];
}

// Row-major order (y * cx + x), the same order reference_diffusion writes, so the two vectors
// compare directly.
std::vector<LONG> indices_of(HIMAGE h)
{
    const auto *img = static_cast<const PYXIMAGE *>(h);
    std::vector<LONG> out;
    for (LONG y = 0; y < img->cy; ++y)
        for (LONG x = 0; x < img->cx; ++x) out.push_back(index_at(h, x, y));
    return out;
}

// Bytes go in blue, green, red order, the layout the other helpers assume for 24-bit true-colour
// rows.
Image uniform_rgb(LONG cx, LONG cy, RGBCOLOR c)
{
    Image img = make(cx, cy, 24, PYX_IMAGETYPE_TRUECOLOR);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            BYTE *p = img.row(y) + 3 * x;
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
    return img;
}

// The colour rows a conversion to cx x cy sees (blue, green, red).
std::vector<std::vector<BYTE>> colour_rows(HIMAGE src, LONG cx, LONG cy)
{
    const auto *img = static_cast<const PYXIMAGE *>(src);
    std::vector<std::vector<BYTE>> rows(static_cast<std::size_t>(cy),
                                        std::vector<BYTE>(3 * static_cast<std::size_t>(cx)));
    SCALETABLES t{};
    // Scaling tables are built only when the asked size differs from the source, so unscaled
    // conversions are compared against the source rows as read.
    const bool scaled = img->cx != cx || img->cy != cy;
    if (scaled) PyxCreateScalingTables(img->cx, img->cy, cx, cy, &t);
    for (LONG y = 0; y < cy; ++y) {
        if (scaled)
            PyxGetScaledImageBits(src, &t, y, 1, rows[y].data(), 2);
        else
            PyxGetImageBits(src, y, 1, rows[y].data(), 2);
    }
    PyxDeleteScalingTables(&t);
    return rows;
}

// floor(255 * (v / 255)^0.45): v = 1 gives 21, v = 2 gives 28, v = 120 gives 181, and 0 and 255
// map to themselves. The tests below rely on these values.
std::vector<BYTE> gamma_curve()
{
    std::vector<BYTE> g(256);
    for (int v = 0; v < 256; ++v)
        g[v] = static_cast<BYTE>(std::floor(255.0 * std::pow(v / 255.0, 0.45)));
    return g;
}

// How reference_diffusion chooses an index: a cached nearest search, one threshold bit per channel
// for the eight primaries, or bit truncation onto an 8 x 8 x 4 cube.
enum class Pick
{
    Palette,
    Primaries,
    Cube884
};

// Floyd-Steinberg onto a palette, written out from the rules; the cache is a
// map from the 6-6-5-bit key to the index found for the first colour of that
// key (small images never fill the real one).
std::vector<LONG> reference_diffusion(const std::vector<std::vector<BYTE>> &rows,
                                      const std::vector<RGBCOLOR> &pal, Pick pick,
                                      const std::vector<BYTE> *corr /* red, green, blue tables */)
{
    // Width comes from the byte length of the first row, so rows must hold at least one row.
    const LONG cy = static_cast<LONG>(rows.size()), cx = static_cast<LONG>(rows[0].size() / 3);
    // cur carries the error spread into the current row and nxt the error for the next, three
    // entries per pixel in red, green, blue order.
    std::vector<LONG> cur(3 * static_cast<std::size_t>(cx)), nxt(cur.size()),
        out(static_cast<std::size_t>(cx * cy));
    std::map<LONG, LONG> cache;
    // Squared distance with a strict less-than, so among equally near entries the lowest index
    // wins. The start value exceeds the largest possible distance, 3 * 255 * 255 = 195075.
    auto nearest = [&](LONG r, LONG g, LONG b) {
        LONG best = 1000000, idx = 0;
        for (std::size_t i = 0; i < pal.size(); ++i) {
            const LONG d = (r - pal[i].red) * (r - pal[i].red) +
                           (g - pal[i].green) * (g - pal[i].green) +
                           (b - pal[i].blue) * (b - pal[i].blue);
            if (d < best) best = d, idx = static_cast<LONG>(i);
        }
        return idx;
    };
    // Error pushed past either end of the row is dropped, not wrapped.
    auto add = [&](std::vector<LONG> &row, LONG x, int ch, LONG v) {
        if (x >= 0 && x < cx) row[static_cast<std::size_t>(3 * x + ch)] += v;
    };
    for (LONG y = 0; y < cy; ++y) {
        // Serpentine scan: even rows run left to right, odd rows right to left, and d also mirrors
        // where the error goes.
        const LONG d = y % 2 == 0 ? 1 : -1;
        for (LONG i = 0; i < cx; ++i) {
            const LONG x = d == 1 ? i : cx - 1 - i;
            // Source rows are blue, green, red. They are turned into red, green, blue so that ch
            // indexes the correction tables (red at 0, green at 256, blue at 512) and the palette
            // channels alike.
            LONG src[3] = {rows[y][3 * x + 2], rows[y][3 * x + 1],
                           rows[y][3 * x]}; // red, green, blue
            // The correction applies to the source value only, before the carried error is added.
            if (corr)
                for (int ch = 0; ch < 3; ++ch)
                    src[ch] = (*corr)[static_cast<std::size_t>(ch * 256 + src[ch])];
            LONG v[3];
            for (int ch = 0; ch < 3; ++ch)
                v[ch] =
                    std::clamp<LONG>(src[ch] + cur[static_cast<std::size_t>(3 * x + ch)], 0, 255);
            LONG idx;
            if (pick == Pick::Primaries) {
                // Red gives bit 4, green bit 2 and blue bit 1, matching the order the test builds
                // its primaries in.
                idx = (v[0] >= 128) * 4 + (v[1] >= 128) * 2 + (v[2] >= 128);
            } else if (pick == Pick::Cube884) {
                // Top three bits of red and green and top two of blue: (200, 100, 50) gives 6 * 32
                // + 3 * 4 + 0 = 204, matching the red-outer, blue-inner order of the test's 8 x 8
                // x 4 palette.
                idx = (v[0] >> 5) * 32 + (v[1] >> 5) * 4 + (v[2] >> 6);
            } else {
                // Keeps six bits of red and green and five of blue. (201, 101, 55) and (200, 100,
                // 48) share a key, so the second reuses the first one's index even when another
                // entry is nearer to it.
                const LONG key = ((v[0] << 16) | (v[1] << 8) | v[2]) & 0xFCFCF8;
                auto it = cache.find(key);
                if (it != cache.end())
                    idx = it->second;
                else
                    idx = cache[key] = nearest(v[0], v[1], v[2]);
            }
            out[static_cast<std::size_t>(y * cx + x)] = idx;
            const LONG pc[3] = {pal[idx].red, pal[idx].green, pal[idx].blue};
            for (int ch = 0; ch < 3; ++ch) {
                // Integer division truncates toward zero, so the four shares need not add up to e.
                // For e = 15 they are 6, 2, 4 and 0, and 3 is lost; for e = -5 the right-hand
                // share is -2.
                const LONG e = v[ch] - pc[ch];
                add(cur, x + d, ch, 7 * e / 16);
                add(nxt, x - d, ch, 3 * e / 16);
                add(nxt, x, ch, 5 * e / 16);
                add(nxt, x + d, ch, e / 16);
            }
        }
        // The next row's error becomes current, and nxt is cleared so it can collect the row
        // after.
        cur.swap(nxt);
        std::fill(nxt.begin(), nxt.end(), 0);
    }
    return out;
}

// Entries run red outermost and blue innermost, so colour (r, g, b) sits at (r * G + g) * B + b.
// Each channel's levels spread evenly over 0..255 (six levels: 0, 51, 102, 153, 204, 255), and a
// single level is 0. The initialiser fills blue, green, red in that order.
std::vector<RGBCOLOR> cube(LONG R, LONG G, LONG B)
{
    std::vector<RGBCOLOR> c;
    for (LONG r = 0; r < R; ++r)
        for (LONG g = 0; g < G; ++g)
            for (LONG b = 0; b < B; ++b)
                c.push_back(RGBCOLOR{static_cast<BYTE>(B > 1 ? b * 255 / (B - 1) : 0),
                                     static_cast<BYTE>(G > 1 ? g * 255 / (G - 1) : 0),
                                     static_cast<BYTE>(R > 1 ? r * 255 / (R - 1) : 0)});
    return c;
}

// Copies the first n colour-map entries of the image.
std::vector<RGBCOLOR> map_of(HIMAGE h, LONG n)
{
    const auto *img = static_cast<const PYXIMAGE *>(h);
    return std::vector<RGBCOLOR>(img->colormap, img->colormap + n);
}

// Compares the three colour channels only.
bool same(const RGBCOLOR &a, const RGBCOLOR &b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

// The bilevel bytes 0xA5 and 0xE0 give the pixels 1,0,1,0,0,1,0,1 and then 1,1,1 for the last
// three of the eleven. The colour map is expected to make entry 1 red 255 and entries 0 and 2 red
// 0.
TEST(CopyToPalette, RecodesIndices)
{
    Image bi = make(11, 2, 1, PYX_IMAGETYPE_BILEVEL);
    bi.row(0)[0] = 0xA5;
    bi.row(0)[1] = 0xE0;
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCopyToPalette(nullptr, &h, bi.h), 0);
    Image r(h);
    EXPECT_EQ(r->bitsperpixel, 8);
    EXPECT_EQ(r->imagetype, PYX_IMAGETYPE_PALETTE);
    const BYTE want[11] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1};
    for (LONG x = 0; x < 11; ++x) EXPECT_EQ(r.row(0)[x], want[x]);
    EXPECT_EQ(r->colormap[1].red, 255);
    EXPECT_EQ(r->colormap[0].red, 0);
    EXPECT_EQ(r->colormap[2].red, 0);

    // 4 bit, odd width: the last pixel comes from a high nibble.
    Image four = make(3, 1, 4, PYX_IMAGETYPE_GRAY);
    // With width 3, 0x9C gives pixels 9 and 12 and 0x4F gives only its high nibble, 4; the low
    // nibble lies past the row.
    four.row(0)[0] = 0x9C;
    four.row(0)[1] = 0x4F;
    ASSERT_EQ(PyxCopyToPalette(nullptr, &h, four.h), 0);
    Image r4(h);
    EXPECT_EQ(r4.row(0)[0], 9);
    EXPECT_EQ(r4.row(0)[1], 12);
    EXPECT_EQ(r4.row(0)[2], 4);
    EXPECT_EQ(r4->colormap[15].green, 255);
    EXPECT_EQ(r4->colormap[1].green, 17);
    EXPECT_EQ(r4->graymap[15], 254);

    std::mt19937 rng(1);
    Image eight = random_image(rng, 13, 5, {8, 3});
    // An eight-bit source is expected to come through with its bytes and colour map unchanged.
    ASSERT_EQ(PyxCopyToPalette(nullptr, &h, eight.h), 0);
    Image r8(h);
    EXPECT_EQ(std::memcmp(PyxGetImageDataAddr(r8.h, 0), PyxGetImageDataAddr(eight.h, 0), 16 * 5),
              0);
    EXPECT_EQ(std::memcmp(r8->colormap, eight->colormap, sizeof eight->colormap), 0);

    Image rgb = make(3, 3, 24, PYX_IMAGETYPE_TRUECOLOR);
    // True colour has no indices to re-code: the call must fail and clear the seeded handle.
    h = reinterpret_cast<HIMAGE>(1);
    EXPECT_EQ(PyxCopyToPalette(nullptr, &h, rgb.h), PYXERR_TYPE);
    EXPECT_EQ(h, nullptr);
}

TEST(CopyToPalette, ProgressAndCancel)
{
    Image src = make(5, 4, 4, PYX_IMAGETYPE_PALETTE);
    Monitor m;
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCopyToPalette(&m.mon, &h, src.h), 0);
    PyxDeleteImage(h);
    // A four-row source is expected to give five monitor calls. With a cancel at call 2 the
    // conversion stops after three calls and leaves no image.
    EXPECT_EQ(m.calls, 5);
    Monitor c;
    c.cancelAt = 2;
    EXPECT_EQ(PyxCopyToPalette(&c.mon, &h, src.h), PYXERR_CANCEL);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(c.calls, 3);
    EXPECT_EQ(c.lastTotal, 0u);
}

TEST(ConvertToPalette, CountsModesAndDepth)
{
    Image src = uniform_rgb(6, 5, {10, 20, 30});
    LONG rc = 0;
    // Counts 0, 257 and -3 all fall outside 1..256 and are refused.
    for (LONG count : {0, 257, -3}) {
        Image r = convert(src.h, 0, 0, 1, 0, count, nullptr, &rc);
        EXPECT_EQ(rc, PYXERR_PARAM);
    }
    // Sixteen colours still fit four bits; seventeen need eight.
    EXPECT_EQ(convert(src.h, 0, 0, 1, 0, 16)->bitsperpixel, 4);
    EXPECT_EQ(convert(src.h, 0, 0, 1, 0, 17)->bitsperpixel, 8);
    for (LONG mode : {0, 4, -1}) {
        Image r = convert(src.h, 0, 0, mode, 0x060606, 256, nullptr, &rc);
        EXPECT_EQ(rc, PYXERR_PARAM);
    }
    // Mode 1: a blank palette image of the asked size.
    Image blank = convert(src.h, 9, 0, 1, 0, 256, nullptr, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(blank->cx, 9);
    EXPECT_EQ(blank->cy, 5);
    EXPECT_EQ(blank->imagetype, PYX_IMAGETYPE_PALETTE);
    EXPECT_EQ(blank->xres, 72);
    for (LONG i : indices_of(blank.h)) EXPECT_EQ(i, 0);
    EXPECT_EQ(blank->colormap[5].red, 0);
    // Absurd sizes are refused, never wrapped.
    Image big = convert(src.h, 0x40000000, 0x40000000, 2, 0x060606, 256, nullptr, &rc);
    // Either error code is accepted, as long as the sizes are not wrapped into a small image.
    EXPECT_TRUE(rc == PYXERR_NOMEM || rc == PYXERR_PARAM);
}

TEST(ConvertToPalette, OrderedCube)
{
    Image src = make(40, 20, 24, PYX_IMAGETYPE_TRUECOLOR);
    std::mt19937 rng(4);
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 120; ++x) src.row(y)[x] = static_cast<BYTE>(rng());
    // The first row starts with three white pixels and three black ones. White must land on 215,
    // the last of 6 * 6 * 6 entries, and black on 0.
    for (LONG x = 0; x < 6; ++x) std::fill_n(src.row(0) + 3 * x, 3, x < 3 ? 255 : 0);

    LONG rc = 0;
    Image r = convert(src.h, 0, 0, 2, 0x060606, 256, nullptr, &rc);
    ASSERT_EQ(rc, 0);
    for (LONG x = 0; x < 6; ++x) EXPECT_EQ(r.row(0)[x], x < 3 ? 215 : 0);
    // 7 * 7 * 7 = 343 colours exceed 256, so this cube is refused.
    Image refused = convert(src.h, 0, 0, 2, 0x070707, 256, nullptr, &rc);
    EXPECT_EQ(rc, PYXERR_PARAM);

    // Every cube against the rules, also scaled and as a 4-bit result.
    auto bayer = [](LONG y, LONG x) {
        LONG v = 0;
        for (int k = 0; k < 4; ++k) v = v * 4 + (((x >> k) ^ (y >> k)) & 1) * 2 + ((y >> k) & 1);
        return v;
    };
    struct Case
    {
        LONG palspec, count, cx, cy;
    } cases[] = {{0x060606, 256, 0, 0},  {0x040804, 200, 33, 17}, {0x000302, 64, 0, 0},
                 {0x020202, 16, 41, 22}, {0x010F01, 16, 0, 0},    {0x100101, 8, 7, 3},
                 {0x0A0A02, 200, 0, 0}};
    for (const Case &c : cases) {
        Image out = convert(src.h, c.cx, c.cy, 2, c.palspec, c.count, nullptr, &rc);
        ASSERT_EQ(rc, 0) << std::hex << c.palspec;
        // Each palspec byte gives the levels of one channel, and a zero byte counts as one level:
        // 0x000302 is 1 x 3 x 2 = 6 colours.
        const LONG R = std::max<LONG>((c.palspec >> 16) & 255, 1),
                   G = std::max<LONG>((c.palspec >> 8) & 255, 1),
                   B = std::max<LONG>(c.palspec & 255, 1);
        const auto map = cube(R, G, B);
        for (std::size_t i = 0; i < map.size(); ++i)
            ASSERT_TRUE(same(out->colormap[i], map[i])) << i;
        const auto rows = colour_rows(src.h, out->cx, out->cy);
        for (LONG y = 0; y < out->cy; ++y)
            for (LONG x = 0; x < out->cx; ++x) {
                const LONG t = bayer(y % 16, x % 16) * 256;
                // The level never exceeds n - 1: v = 255, n = 6 and t = 0 give 327930 >> 16 = 5,
                // and the largest t, 65280, gives 393210 >> 16, still 5.
                auto level = [&](LONG v, LONG n) { return (t + v * (257 * n - 256)) >> 16; };
                const BYTE *p = &rows[y][3 * x];
                const LONG want = (level(p[2], R) * G + level(p[1], G)) * B + level(p[0], B);
                ASSERT_EQ(index_at(out.h, x, y), want)
                    << std::hex << c.palspec << std::dec << " " << x << "," << y;
            }
    }
}

TEST(ConvertToPalette, DiffusionMatchesRules)
{
    InTempDir tmp;
    std::mt19937 rng(8);
    const auto gamma = gamma_curve();
    std::vector<BYTE> gamma3;
    // One curve copied three times, laid out like the red, green and blue tables
    // reference_diffusion expects.
    for (int k = 0; k < 3; ++k) gamma3.insert(gamma3.end(), gamma.begin(), gamma.end());
    for (int round = 0; round < 4; ++round)
        for (Format f : kFormats) {
            Image src = random_image(rng, 1 + static_cast<LONG>(rng() % 30),
                                     1 + static_cast<LONG>(rng() % 20), f);
            // Odd rounds keep the source size; even rounds scale to a random size, which also
            // checks colour_rows against the scaled reads.
            const LONG cx = round % 2 ? 0 : 1 + static_cast<LONG>(rng() % 40);
            const LONG cy = round % 2 ? 0 : 1 + static_cast<LONG>(rng() % 25);
            std::vector<RGBCOLOR> own(200);
            for (auto &c : own)
                c = RGBCOLOR{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                             static_cast<BYTE>(rng())};
            struct Case
            {
                LONG palspec, count;
                std::vector<RGBCOLOR> pal;
                Pick pick;
                bool gamma;
            };
            std::vector<RGBCOLOR> prim;
            for (int i = 0; i < 8; ++i)
                prim.push_back(RGBCOLOR{static_cast<BYTE>(i & 1 ? 255 : 0),
                                        static_cast<BYTE>(i & 2 ? 255 : 0),
                                        static_cast<BYTE>(i & 4 ? 255 : 0)});
            std::vector<RGBCOLOR> c884;
            for (LONG r = 0; r < 8; ++r)
                for (LONG g = 0; g < 8; ++g)
                    for (LONG b = 0; b < 4; ++b)
                        c884.push_back(RGBCOLOR{static_cast<BYTE>(b * 85),
                                                static_cast<BYTE>(g * 255 / 7),
                                                static_cast<BYTE>(r * 255 / 7)});
            // Each case gives the palette the result must carry and the way the rules pick an
            // index. 0x020202 means the eight primaries with the curve, whether 8 or 100 colours
            // are asked. 0x080804 means the truncated 8 x 8 x 4 cube, and the other cubes a cached
            // search. The last four cases expect the first count entries of the caller's palette,
            // with the curve only for the four-bit, eight-colour one.
            const Case cases[] = {
                {0x020202, 8, prim, Pick::Primaries, true},
                {0x020202, 100, prim, Pick::Primaries, true},
                {0x080804, 256, c884, Pick::Cube884, false},
                {0x060706, 256, cube(6, 7, 6), Pick::Palette, false},
                {0x050905, 17, cube(5, 9, 5), Pick::Palette, false},
                {0x060606, 256, cube(6, 6, 6), Pick::Palette, false},
                {0x123456, 200, own, Pick::Palette, false},
                {0, 16, std::vector<RGBCOLOR>(own.begin(), own.begin() + 16), Pick::Palette, false},
                {7, 8, std::vector<RGBCOLOR>(own.begin(), own.begin() + 8), Pick::Palette, true},
                {7, 1, std::vector<RGBCOLOR>(own.begin(), own.begin() + 1), Pick::Palette, false},
            };
            for (const Case &c : cases) {
                LONG rc = 0;
                Image out = convert(src.h, cx, cy, 3, c.palspec, c.count, own.data(), &rc);
                ASSERT_EQ(rc, 0) << std::hex << c.palspec;
                // Up to sixteen colours the result is four bits deep, otherwise eight.
                EXPECT_EQ(out->bitsperpixel, c.count <= 16 ? 4 : 8);
                for (std::size_t i = 0; i < c.pal.size(); ++i)
                    ASSERT_TRUE(same(out->colormap[i], c.pal[i])) << i;
                const auto rows = colour_rows(src.h, out->cx, out->cy);
                EXPECT_EQ(indices_of(out.h),
                          reference_diffusion(rows, c.pal, c.pick, c.gamma ? &gamma3 : nullptr))
                    << std::hex << c.palspec << std::dec << " count " << c.count;
            }
        }
}

TEST(ConvertToPalette, OptimalPalette)
{
    // Three colours, 256 wanted: a palette of three colours, indices 0-2.
    Image src = make(7, 5, 24, PYX_IMAGETYPE_TRUECOLOR);
    const RGBCOLOR cols[3] = {{0, 0, 248}, {0, 252, 0}, {248, 0, 0}};
    for (LONG y = 0; y < 5; ++y)
        for (LONG x = 0; x < 7; ++x) {
            // Pixels where (x + y) % 3 is zero take the first colour, the rest alternate by the
            // parity of x * y. The channel values 248 and 252 have no bits below the 6-6-5 key, so
            // each colour is exactly representable.
            const RGBCOLOR &c = cols[(x + y) % 3 == 0 ? 0 : (x * y) % 2 + 1];
            BYTE *p = src.row(y) + 3 * x;
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
    LONG rc = 0;
    Image r = convert(src.h, 0, 0, 3, 0x2000000, 256, nullptr, &rc);
    ASSERT_EQ(rc, 0);
    std::vector<LONG> seen(3);
    for (LONG i : indices_of(r.h)) {
        ASSERT_GE(i, 0);
        ASSERT_LE(i, 2);
        ++seen[static_cast<std::size_t>(i)];
    }
    // The palette holds the three colours (exact cell corners), most used first.
    for (LONG i = 0; i < 3; ++i) {
        const RGBCOLOR &p = r->colormap[i];
        EXPECT_TRUE(same(p, cols[0]) || same(p, cols[1]) || same(p, cols[2])) << i;
    }
    EXPECT_GE(seen[0], seen[1]);
    EXPECT_GE(seen[1], seen[2]);
    // Entries past the three used colours stay zero.
    EXPECT_EQ(r->colormap[3].red, 0);

    // Other sources keep their own colours.
    std::mt19937 rng(2);
    Image pal4 = random_image(rng, 9, 9, {4, 3});
    // A four-bit palette source fits sixteen entries, so its own colour map is expected unchanged.
    Image r4 = convert(pal4.h, 0, 0, 3, 0x2000000, 16, nullptr, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(map_of(r4.h, 16).size(), 16u);
    EXPECT_EQ(std::memcmp(r4->colormap, pal4->colormap, 16 * 3), 0);
    // An 8-bit source's 256 colours do not fit a 4-bit result.
    Image pal8 = random_image(rng, 9, 9, {8, 3});
    Image refused = convert(pal8.h, 0, 0, 3, 0x2000000, 16, nullptr, &rc);
    EXPECT_EQ(rc, PYXERR_PARAM);
}

TEST(ConvertToPalette, UniformColourInThePalette)
{
    // Entry 3, grey 77, is the only exact match for the source. An exact match leaves no error to
    // diffuse, so every pixel must get 3 whether 5 or 100 colours are given.
    RGBCOLOR pal[100] = {{0, 0, 0}, {10, 200, 30}, {255, 255, 255}, {77, 77, 77}, {9, 9, 9}};
    for (int i = 5; i < 100; ++i) pal[i] = RGBCOLOR{static_cast<BYTE>(i), 0, 0};
    Image src = uniform_rgb(13, 6, pal[3]);
    InTempDir tmp;
    for (LONG count : {5, 100}) {
        Image r = convert(src.h, 0, 0, 3, 0, count, pal);
        ASSERT_TRUE(r.h);
        for (LONG i : indices_of(r.h)) ASSERT_EQ(i, 3);
    }
    // A 6 x 6 x 6 cube colour through the 6 x 6 x 6 palette.
    Image cubeSrc = uniform_rgb(10, 4, {153, 51, 255});
    Image c = convert(cubeSrc.h, 0, 0, 3, 0x060606, 256);
    for (LONG i : indices_of(c.h)) ASSERT_EQ(i, 5 * 36 + 1 * 6 + 3);
}

// Mismatched method and result size: methods write the result's depth; a
// palette larger than the result can index is refused.
TEST(ConvertToPalette, MethodAndDepthPairs)
{
    std::mt19937 rng(6);
    Image src = random_image(rng, 12, 7, {24, 4});
    struct Case
    {
        // Mode 2 must fit its cube in the count: 2 * 2 * 4 = 16 fits, 27 does not. Mode 3 refuses
        // cubes of 256 or 216 colours into 16 and 252 into 2, but takes the eight primaries into
        // 256 and a computed palette of 5.
        LONG mode, palspec, count, rc;
    } cases[] = {
        {2, 0x020202, 16, 0},
        {2, 0x020204, 16, 0},
        {2, 0x030303, 16, PYXERR_PARAM},
        {3, 0x020202, 256, 0},
        {3, 0x080804, 16, PYXERR_PARAM},
        {3, 0x060606, 16, PYXERR_PARAM},
        {3, 0x060706, 2, PYXERR_PARAM},
        {3, 0x2000000, 5, 0},
    };
    for (const Case &c : cases) {
        LONG rc = -1;
        Image r = convert(src.h, 0, 0, c.mode, c.palspec, c.count, nullptr, &rc);
        EXPECT_EQ(rc, c.rc) << c.mode << " " << std::hex << c.palspec << std::dec << " " << c.count;
        if (rc == 0) {
            // The bound each accepted case must keep: the cube size for mode 2, eight for the
            // primaries, and otherwise the count.
            const LONG colours = c.mode == 2 ? ((c.palspec >> 16) & 255) *
                                                   ((c.palspec >> 8) & 255) * (c.palspec & 255)
                                 : c.palspec == 0x020202 ? 8
                                                         : c.count;
            for (LONG i : indices_of(r.h)) ASSERT_LT(i, colours);
        }
    }
    // A caller palette without colours is refused.
    LONG rc = 0;
    // This palspec needs the caller's colours, and none are given.
    Image none = convert(src.h, 0, 0, 3, 0x123, 20, nullptr, &rc);
    EXPECT_EQ(rc, PYXERR_PARAM);
}

// 4-bit results with eight colours read the correction tables from
// "zevprint.lut" in the current directory, or use the gamma curve.
TEST(ConvertToPalette, CorrectionTables)
{
    InTempDir tmp;
    // Palette: entry 0 black, entry 1 (1, 1, 1), entry 2 (21, 21, 21), others far away.
    RGBCOLOR pal[8] = {{0, 0, 0}, {1, 1, 1}, {21, 21, 21}};
    // Entries 3 to 7 have blue 255 and red 0, far from the dark source, so only entries 0 to 2 can
    // win.
    for (int i = 3; i < 8; ++i) pal[i] = RGBCOLOR{255, static_cast<BYTE>(i * 20), 0};
    Image src = uniform_rgb(4, 3, {1, 1, 1});

    // No file: a source value of 1 counts as 21.
    Image g = convert(src.h, 0, 0, 3, 0, 8, pal);
    // Without a file, the curve turns source 1 into 21, nearest to entry 2.
    for (LONG i : indices_of(g.h)) EXPECT_EQ(i, 2);
    // With nine colours, or an 8-bit result, no correction.
    RGBCOLOR pal9[9];
    std::copy_n(pal, 8, pal9);
    // Nine colours switch the correction off, so the source's (1, 1, 1) matches entry 1 exactly;
    // the ninth entry repeats the eighth.
    pal9[8] = pal[7];
    Image n9 = convert(src.h, 0, 0, 3, 0, 9, pal9);
    for (LONG i : indices_of(n9.h)) EXPECT_EQ(i, 1);

    // A file mapping 1 to 0 in every table.
    std::vector<BYTE> lut(1024);
    for (int i = 0; i < 1024; ++i) lut[i] = static_cast<BYTE>(i % 256);
    // The bytes at 257, 513 and 769 are entry 1 of the tables starting at 256, 512 and 768. The
    // short-file case below treats these as red, green and blue, so 1 becomes 0 and entry 0 wins.
    lut[256 + 1] = lut[512 + 1] = lut[768 + 1] = 0;
    InTempDir::write_lut(lut);
    Image f = convert(src.h, 0, 0, 3, 0, 8, pal);
    for (LONG i : indices_of(f.h)) EXPECT_EQ(i, 0);
    // The primaries always use the built-in curve.
    Image prim = convert(uniform_rgb(4, 3, {0, 0, 120}).h, 0, 0, 3, 0x020202, 8);
    // The file maps red 120 to itself, which would stay below 128 and give index 0; index 4 shows
    // the curve was used instead.
    EXPECT_EQ(index_at(prim.h, 0, 0), 4); // red 120 -> 181 >= 128

    // A short file (513 bytes: the red table and green entry 0): the entries
    // it has come from it, the others from the curve. Source red 2, green 0,
    // blue 2 becomes (2, 30, 28); read as missing it would be (28, 0, 28), with
    // the unread entries zero (2, 30, 0).
    lut.resize(513);
    lut[512] = 30;
    InTempDir::write_lut(lut);
    // Entries 0, 1 and 2 are the three readings the comment above names, in red, green, blue
    // order; only the first may win.
    RGBCOLOR pal3[8] = {{28, 30, 2}, {28, 0, 28}, {0, 30, 2}};
    for (int i = 3; i < 8; ++i) pal3[i] = RGBCOLOR{255, 255, static_cast<BYTE>(i * 30)};
    Image s = convert(uniform_rgb(3, 2, {2, 0, 2}).h, 0, 0, 3, 0, 8, pal3);
    for (LONG i : indices_of(s.h)) EXPECT_EQ(i, 0);
    // An empty file: every table is the curve.
    lut.clear();
    InTempDir::write_lut(lut);
    // With zero bytes read, every channel falls back to the curve, as with no file.
    Image e = convert(src.h, 0, 0, 3, 0, 8, pal);
    for (LONG i : indices_of(e.h)) EXPECT_EQ(i, 2);
}

// A source with every 6-6-5 key: the cache fills up and the conversion goes
// on with direct searches; every index stays inside the palette.
TEST(ConvertToPalette, CacheOverflowKeepsGoing)
{
    // 512 * 256 = 131072 = 2^17 pixels, one for each key.
    Image src = make(512, 256, 24, PYX_IMAGETYPE_TRUECOLOR);
    for (LONG y = 0; y < 256; ++y)
        for (LONG x = 0; x < 512; ++x) {
            const LONG k = y * 512 + x; // 17 bits: 6 red, 6 green, 5 blue
            BYTE *p = src.row(y) + 3 * x;
            // Bits that the key drops are left zero. For example k = 2049 gives red 4, green 0 and
            // blue 8.
            p[2] = static_cast<BYTE>((k >> 11) << 2);
            p[1] = static_cast<BYTE>(((k >> 5) & 63) << 2);
            p[0] = static_cast<BYTE>((k & 31) << 3);
        }
    std::vector<RGBCOLOR> pal(200);
    std::mt19937 rng(12);
    for (auto &c : pal)
        c = RGBCOLOR{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng())};
    LONG rc = 0;
    Image r = convert(src.h, 0, 0, 3, 0, 200, pal.data(), &rc);
    ASSERT_EQ(rc, 0);
    for (LONG i : indices_of(r.h)) ASSERT_LT(i, 200);
    // The first rows run with the cache as the rules say.
    Image top = make(512, 8, 24, PYX_IMAGETYPE_TRUECOLOR);
    // Only the first eight rows, 4096 distinct keys, are checked against reference_diffusion.
    for (LONG y = 0; y < 8; ++y) std::memcpy(top.row(y), src.row(y), 512 * 3);
    Image rt = convert(top.h, 0, 0, 3, 0, 200, pal.data(), &rc);
    EXPECT_EQ(indices_of(rt.h),
              reference_diffusion(colour_rows(top.h, 512, 8), pal, Pick::Palette, nullptr));
}

TEST(ConvertToPalette, ProgressAndCancel)
{
    std::mt19937 rng(7);
    Image src = random_image(rng, 8, 6, {24, 4});
    const RGBCOLOR pal[2] = {{0, 0, 0}, {255, 255, 255}};
    const LONG palettes[][2] = {
        {2, 0x060606}, {3, 0x020202}, {3, 0x080804}, {3, 0x2000000}, {3, 5}};
    for (const auto &ms : palettes) {
        Monitor m;
        HIMAGE h = nullptr;
        // cx 0 keeps the source width and cy 4 scales to four rows, so each method is expected to
        // make five monitor calls. Palspec 5 takes the two-colour caller palette with a count of
        // 2; the others ask for 256.
        ASSERT_EQ(PyxConvertToPalette(&m.mon, src.h, &h, 0, 4, ms[0], 1, ms[1],
                                      ms[1] == 5 ? 2 : 256, pal),
                  0);
        PyxDeleteImage(h);
        EXPECT_EQ(m.calls, 5);
        EXPECT_EQ(m.lastTotal, 0u);
        Monitor c;
        c.cancelAt = 4;
        // A cancel at call 4 must fail, leave no image and still count five calls.
        EXPECT_EQ(PyxConvertToPalette(&c.mon, src.h, &h, 0, 4, ms[0], 1, ms[1],
                                      ms[1] == 5 ? 2 : 256, pal),
                  PYXERR_CANCEL);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(c.calls, 5);
    }
}

// One folded CRC per operation over seeded random images of every format,
// random sizes, modes, palette arguments and counts, without and with a correction file
// (results checked against the rules in DiffusionMatchesRules, OrderedCube
// and RecodesIndices).
TEST(PaletteGolden, FoldedChecksums)
{
    InTempDir tmp;
    std::mt19937 rng(1216);
    // Both the return code and the image go into the checksums, so a change in which inputs are
    // refused changes them as much as a change in pixels.
    std::uint32_t copyCrc = 0, convertCrc = 0;
    const LONG palettes[] = {0x020202, 0x080804,  0x060706, 0x050905,
                             0x060606, 0x2000000, 0x010203, 0};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            std::vector<BYTE> lut(1024);
            // The second pass repeats the whole run with a random correction file. All draws come
            // from one generator, so adding or reordering any rng() call changes both expected
            // values.
            for (auto &b : lut) b = static_cast<BYTE>(rng());
            InTempDir::write_lut(lut);
        }
        for (int round = 0; round < 8; ++round)
            for (Format f : kFormats) {
                Image src = random_image(rng, 1 + static_cast<LONG>(rng() % 37),
                                         1 + static_cast<LONG>(rng() % 21), f);
                HIMAGE h = nullptr;
                LONG rc = PyxCopyToPalette(nullptr, &h, src.h);
                copyCrc = crc_image(h, crc_value(rc, copyCrc));
                PyxDeleteImage(h);
                std::vector<RGBCOLOR> pal(256);
                for (auto &c : pal)
                    c = RGBCOLOR{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                                 static_cast<BYTE>(rng())};
                for (int k = 0; k < 10; ++k) {
                    // Mode draws include 0, which is refused, and mode 2 palspecs reach byte
                    // values up to 6 per channel.
                    const LONG mode = static_cast<LONG>(rng() % 4);
                    const LONG palspec =
                        mode == 2 ? static_cast<LONG>(rng() % 0x070707) : palettes[rng() % 8];
                    const LONG counts[] = {8, 16, 256, 1 + static_cast<LONG>(rng() % 256)};
                    const LONG count = counts[rng() % 4];
                    const LONG cx = rng() % 3 ? 0 : static_cast<LONG>(rng() % 45);
                    const LONG cy = rng() % 3 ? 0 : static_cast<LONG>(rng() % 25);
                    rc = PyxConvertToPalette(nullptr, src.h, &h, cx, cy, mode, 1, palspec, count,
                                             pal.data());
                    convertCrc = crc_image(h, crc_value(rc, convertCrc));
                    PyxDeleteImage(h);
                }
            }
    }
    EXPECT_EQ(copyCrc, 0xC9679332u);
    EXPECT_EQ(convertCrc, 0xC82AB0C9u);
}

namespace pyx {
// The flag selects between the two searches compared below; false is the pruned one.
LONG nearest_palette_entry(const RGBCOLOR *pal, LONG count, LONG r, LONG g, LONG b, bool plain);
}

// The pruned palette search against the plain one: random palettes, palettes
// full of duplicates and ties (few distinct values), every count.
TEST(PaletteSearch, FastEqualsPlain)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 120; ++round) {
        const LONG count = 1 + static_cast<LONG>(rng() % 256);
        // Spreads of 4 and 2 limit each channel to the values 0, 85, 170, 255 or 0, 255. Many
        // entries then repeat or tie, so the two searches must agree on ties too, not only on
        // distance.
        const unsigned spread = round % 3 == 0 ? 256 : round % 3 == 1 ? 4 : 2;
        std::vector<RGBCOLOR> pal(static_cast<std::size_t>(count));
        for (auto &c : pal)
            c = RGBCOLOR{static_cast<BYTE>(rng() % spread * (255 / (spread - 1))),
                         static_cast<BYTE>(rng() % spread * (255 / (spread - 1))),
                         static_cast<BYTE>(rng() % spread * (255 / (spread - 1)))};
        for (int q = 0; q < 250; ++q) {
            const LONG r = static_cast<LONG>(rng() % 256), g = static_cast<LONG>(rng() % 256),
                       b = static_cast<LONG>(rng() % 256);
            ASSERT_EQ(pyx::nearest_palette_entry(pal.data(), count, r, g, b, false),
                      pyx::nearest_palette_entry(pal.data(), count, r, g, b, true))
                << round << " " << r << "," << g << "," << b;
        }
    }
}
