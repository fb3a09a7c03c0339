// The window filters (convolution, median with threshold, sigma), noise and
// image addition.
#include "geom_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace geomtest;

namespace {

// Source value of channel c at column x, row y with edges repeated.
BYTE clamped(const Image &img, LONG x, LONG y, LONG c, LONG pix)
{
    // Coordinates outside the image are clamped, so the edge pixels repeat.
    x = std::clamp<LONG>(x, 0, rec(img)->cx - 1);
    y = std::clamp<LONG>(y, 0, rec(img)->cy - 1);
    // x·pix + c addresses channel c of a 1- or 3-byte pixel.
    return row(img, y)[x * pix + c];
}

LONG pix_of(const Image &img)
{
    // A 24-bit image is treated as three channels; anything else as one byte per pixel.
    return rec(img)->bitsperpixel == 24 ? 3 : 1;
}

// Convolution as the rules state it: per-cell tables of 256 products.
Image reference_convolve(const Image &src, LONG n, const std::vector<LONG> &k, LONG divisor,
                         LONG offset)
{
    Image out = copy_of(src);
    std::vector<std::vector<LONG>> tables(static_cast<std::size_t>(n * n), std::vector<LONG>(256));
    for (std::size_t cell = 0; cell < tables.size(); ++cell) {
        // Each weight is scaled to 12-bit fixed point in 64 bits, truncating toward zero. For
        // example, k = 1 with divisor 9 gives 455, and k = -1 gives -455.
        const LONG w = static_cast<LONG>(std::int64_t{k[cell]} * 4096 / divisor);
        // Products are formed in unsigned 32-bit arithmetic, so negative weights wrap instead of
        // overflowing. The wrapped sum is read back as signed before the shift.
        for (LONG v = 0; v < 256; ++v)
            tables[cell][static_cast<std::size_t>(v)] =
                static_cast<LONG>(static_cast<std::uint32_t>(w) * static_cast<std::uint32_t>(v));
    }
    const LONG pix = pix_of(src), half = n / 2;
    for (LONG y = 0; y < rec(src)->cy; ++y)
        for (LONG x = 0; x < rec(src)->cx; ++x)
            for (LONG c = 0; c < pix; ++c) {
                std::uint32_t s = 0;
                for (LONG e = 0; e < n; ++e)
                    for (LONG f = 0; f < n; ++f)
                        s += static_cast<std::uint32_t>(tables[static_cast<std::size_t>(
                            e * n + f)][clamped(src, x - half + f, y - half + e, c, pix)]);
                // The arithmetic right shift floors: -204750 >> 12 = -50. The offset is then added
                // and the result clamped to 0..255.
                const std::int64_t v = offset + (static_cast<std::int32_t>(s) >> 12);
                row(out, y)[x * pix + c] = static_cast<BYTE>(std::clamp<std::int64_t>(v, 0, 255));
            }
    return out;
}

Image reference_median(const Image &src, LONG n, LONG threshold)
{
    Image out = copy_of(src);
    // The threshold is clamped to 0..100 and then scaled to 0..255: 20 gives 51, 19 gives 48, and
    // 500 gives 255.
    const LONG t = std::clamp<LONG>(threshold, 0, 100) * 255 / 100;
    const LONG pix = pix_of(src), half = n / 2;
    std::vector<BYTE> v;
    for (LONG y = 0; y < rec(src)->cy; ++y)
        for (LONG x = 0; x < rec(src)->cx; ++x)
            for (LONG c = 0; c < pix; ++c) {
                v.clear();
                for (LONG e = 0; e < n; ++e)
                    for (LONG f = 0; f < n; ++f)
                        v.push_back(clamped(src, x - half + f, y - half + e, c, pix));
                std::sort(v.begin(), v.end());
                // The median is the middle of the n² sorted values, for example index 4 of 9.
                const LONG med = v[static_cast<std::size_t>(n * n / 2)];
                const LONG cur = row(src, y)[x * pix + c];
                // A value is replaced only when it differs from the median by at least t, so t = 0
                // replaces every value.
                if (std::abs(cur - med) >= t) row(out, y)[x * pix + c] = static_cast<BYTE>(med);
            }
    return out;
}

Image reference_sigma(const Image &src, LONG n)
{
    Image out = copy_of(src);
    // Sigma works on one byte per pixel at any depth.
    const LONG half = n / 2, N = n * n;
    for (LONG y = 0; y < rec(src)->cy; ++y)
        for (LONG x = 0; x < rec(src)->cx; ++x) {
            const LONG c = row(src, y)[x];
            LONG s1 = 0, s2 = 0;
            std::vector<LONG> nb;
            for (LONG e = 0; e < n; ++e)
                for (LONG f = 0; f < n; ++f) {
                    const LONG v = clamped(src, x - half + f, y - half + e, 0, 1);
                    s1 += v;
                    s2 += v * v;
                    if (e != half || f != half) nb.push_back(v);
                }
            // The variance uses truncated integer means. A flat window gives 0 and is left
            // unchanged.
            const LONG b = s2 / N - (s1 / N) * (s1 / N);
            if (b <= 0) continue;
            LONG m = 1;
            while (m * m <= b) ++m;
            const LONG sigma = std::min<LONG>(m - 1, 255);
            // The number of neighbours averaged grows with sigma. In a 3 × 3 window, sigma 20
            // gives 8 × 20 / 128 = 1, and sigma below 16 averages nothing.
            const LONG k = (N - 1) * sigma / 128;
            if (k <= 0) continue;
            // The stable sort keeps equal distances in window scan order, so ties pick neighbours
            // deterministically.
            std::stable_sort(nb.begin(), nb.end(),
                             [c](LONG a, LONG d) { return std::abs(a - c) < std::abs(d - c); });
            LONG sum = 0;
            for (LONG i = 0; i < k; ++i) sum += nb[static_cast<std::size_t>(i)];
            // The k closest neighbours (the centre excluded) are averaged with truncation.
            row(out, y)[x] = static_cast<BYTE>(sum / k);
        }
    return out;
}

bool same_bytes(const Image &a, const Image &b)
{
    // The comparison covers datasize bytes, so row padding must match too.
    return rec(a)->datasize == rec(b)->datasize &&
           std::memcmp(row(a, 0), row(b, 0), static_cast<std::size_t>(rec(a)->datasize)) == 0;
}

Image flat(LONG cx, LONG cy, BYTE v, LONG bpp = 8)
{
    // Type 4 is used for 24 bits and type 2 for 8 bits.
    auto img = make_image(cx, cy, bpp, bpp == 24 ? 4 : 2);
    fill_bytes(img, v);
    return img;
}

// --- convolution ---------------------------------------------------------

TEST(Convol, IdentityAndOffset)
{
    std::mt19937 rng(1);
    auto img = random_image(rng, 9, 4, {8, 2});
    auto before = copy_of(img);
    const LONG one = 1;
    ASSERT_EQ(PyxConvolImage(nullptr, img.get(), 1, &one, 1, 0), 0);
    EXPECT_TRUE(same_bytes(img, before));
    // A 1 × 1 kernel with weight 1 and divisor 1 scales to 4096, so each byte comes back unchanged
    // plus the offset, limited at 255.
    ASSERT_EQ(PyxConvolImage(nullptr, img.get(), 1, &one, 1, 10), 0);
    for (LONG x = 0; x < 9; ++x) EXPECT_EQ(row(img, 2)[x], std::min(255, row(before, 2)[x] + 10));
}

TEST(Convol, BoxFilterOfHundredGivesNinetyNine)
{
    // Each weight becomes 4096 / 9 = 455; 9 x 455 x 100 >> 12 = 99.
    for (LONG bpp : {8, 24}) {
        auto img = flat(6, 5, 100, bpp);
        const std::vector<LONG> box(9, 1);
        ASSERT_EQ(PyxConvolImage(nullptr, img.get(), 3, box.data(), 9, 0), 0);
        // 6 × bpp/8 bytes covers every channel byte of the row.
        for (LONG x = 0; x < 6 * (bpp / 8); ++x) EXPECT_EQ(row(img, 3)[x], 99);
    }
}

TEST(Convol, NegativeSumsRoundDownAndLimitAtZero)
{
    // w = -4096 / 9 = -455; 9 x -455 x 50 = -204750, >> 12 = -50 (floor of
    // -49.99).
    const std::vector<LONG> neg(9, -1);
    auto img = flat(4, 4, 50);
    ASSERT_EQ(PyxConvolImage(nullptr, img.get(), 3, neg.data(), 9, 200), 0);
    // -50 plus offset 200 gives 150.
    EXPECT_EQ(row(img, 1)[1], 150);
    auto zero = flat(4, 4, 50);
    ASSERT_EQ(PyxConvolImage(nullptr, zero.get(), 3, neg.data(), 9, 0), 0);
    // -50 with no offset is limited to 0.
    EXPECT_EQ(row(zero, 2)[2], 0);
}

TEST(Convol, EdgesRepeatTheirPixels)
{
    auto img = make_image(5, 5, 8, 2);
    row(img, 0)[0] = 90;
    const std::vector<LONG> box(9, 1);
    ASSERT_EQ(PyxConvolImage(nullptr, img.get(), 3, box.data(), 9, 0), 0);
    // The corner counts four times in its own window (itself and three
    // repeated copies), twice in its edge neighbours', once diagonally.
    EXPECT_EQ(row(img, 0)[0], (4 * 455 * 90) >> 12);
    EXPECT_EQ(row(img, 0)[1], (2 * 455 * 90) >> 12);
    EXPECT_EQ(row(img, 1)[0], (2 * 455 * 90) >> 12);
    EXPECT_EQ(row(img, 1)[1], (455 * 90) >> 12);
    // Row 0, column 2 has only zero pixels in its window.
    EXPECT_EQ(row(img, 0)[2], 0);
}

TEST(Convol, RefusalsComeBeforeAnyMonitorCall)
{
    auto gray = flat(4, 4, 1);
    auto pal = make_image(4, 4, 8, 3);
    auto g4 = make_image(4, 4, 4, 2);
    const std::vector<LONG> k(25, 1);
    Monitor m;
    // Size 4 (even), size -3 and divisor 0 are parameter errors.
    EXPECT_EQ(PyxConvolImage(m.get(), gray.get(), 4, k.data(), 1, 0), PYXERR_PARAM);
    EXPECT_EQ(PyxConvolImage(m.get(), gray.get(), -3, k.data(), 1, 0), PYXERR_PARAM);
    EXPECT_EQ(PyxConvolImage(m.get(), gray.get(), 3, k.data(), 0, 0), PYXERR_PARAM);
    EXPECT_EQ(PyxConvolImage(m.get(), pal.get(), 4, k.data(), 1, 0), PYXERR_TYPE); // type first
    // 4-bit gray is refused by type.
    EXPECT_EQ(PyxConvolImage(m.get(), g4.get(), 3, k.data(), 1, 0), PYXERR_TYPE);
    EXPECT_TRUE(m.calls.empty());
    // A 24-bit image of any type is accepted.
    auto odd = make_image(3, 3, 24, 3);
    EXPECT_EQ(PyxConvolImage(m.get(), odd.get(), 3, k.data(), 1, 0), 0);
    // One call per row for the 3 rows plus a closing call gives 4 calls.
    EXPECT_EQ(m.calls.size(), 4u);
}

TEST(Convol, MatchesTheProductTables)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 24; ++round) {
        const Format f = round % 2 ? Format{24, 4} : Format{8, 2};
        auto img = random_image(rng, uniform(rng, 1, 23), uniform(rng, 1, 9), f);
        // n is 1, 3, 5 or 7.
        const LONG n = 2 * uniform(rng, 0, 3) + 1;
        std::vector<LONG> k(static_cast<std::size_t>(n * n));
        // Small weights take the 16-bit path, large ones the 32-bit one.
        const LONG range = round % 3 == 0 ? 100000 : 20;
        for (auto &w : k) w = uniform(rng, -range, range);
        LONG divisor = uniform(rng, -40, 40);
        // Divisor 0 is refused, so it is replaced by 7.
        if (divisor == 0) divisor = 7;
        const LONG offset = uniform(rng, -300, 300);
        auto want = reference_convolve(img, n, k, divisor, offset);
        ASSERT_EQ(PyxConvolImage(nullptr, img.get(), n, k.data(), divisor, offset), 0);
        EXPECT_TRUE(same_bytes(img, want)) << "round " << round << " n " << n;
    }
}

TEST(Convol, EqualWeightsSummedFirstGiveTheSameSums)
{
    // Groups of equal weights: large ones (32-bit path), and more cells of
    // one weight than a 16-bit sum holds (17 x 17 = 289).
    std::mt19937 rng(10);
    const std::pair<LONG, LONG> cases[] = {{3, 70000}, {5, -123456}, {17, 1}, {17, 3000}};
    for (auto [n, weight] : cases) {
        auto img = random_image(rng, 40, 6, {24, 4});
        std::vector<LONG> k(static_cast<std::size_t>(n * n), weight);
        // k[0] is made to differ so the kernel is not all one weight.
        k[0] = weight + 1;
        auto want = reference_convolve(img, n, k, 7, 3);
        ASSERT_EQ(PyxConvolImage(nullptr, img.get(), n, k.data(), 7, 3), 0);
        EXPECT_TRUE(same_bytes(img, want)) << n << " " << weight;
    }
}

TEST(Convol, CancelKeepsFinishedRows)
{
    auto img = flat(4, 6, 100);
    const std::vector<LONG> box(9, 1);
    Monitor m;
    m.cancel_at = 2;
    EXPECT_EQ(PyxConvolImage(m.get(), img.get(), 3, box.data(), 9, 0), PYXERR_CANCEL);
    // The second call cancels. Row 1 already holds its filtered 99 while row 2 keeps 100, and the
    // final call still reports (0,0).
    EXPECT_EQ(row(img, 1)[0], 99);
    EXPECT_EQ(row(img, 2)[0], 100);
    EXPECT_EQ(m.calls.back(), (std::pair<ULONG, ULONG>{0, 0}));
}

// --- median and sigma ----------------------------------------------------

TEST(Median, RemovesAnIsolatedSpike)
{
    auto img = flat(7, 7, 40);
    row(img, 3)[3] = 250;
    // With threshold 0, every pixel whose value differs from its median is replaced, so the spike
    // becomes 40.
    ASSERT_EQ(PyxFilterImage(nullptr, img.get(), 3, 0), 0);
    for (LONG y = 0; y < 7; ++y)
        for (LONG x = 0; x < 7; ++x) EXPECT_EQ(row(img, y)[x], 40);
}

TEST(Median, ThresholdLeavesSmallDifferences)
{
    auto img = flat(5, 5, 40);
    row(img, 2)[2] = 90;                                     // differs by 50 from the median 40
    ASSERT_EQ(PyxFilterImage(nullptr, img.get(), 3, 20), 0); // t = 51
    EXPECT_EQ(row(img, 2)[2], 90);
    ASSERT_EQ(PyxFilterImage(nullptr, img.get(), 3, 19), 0); // t = 48
    EXPECT_EQ(row(img, 2)[2], 40);
    row(img, 2)[2] = 255;
    row(img, 0)[0] = 0;
    ASSERT_EQ(PyxFilterImage(nullptr, img.get(), 3, 500), 0); // limited to 100: t = 255
    EXPECT_EQ(row(img, 2)[2], 255);
}

TEST(Median, MatchesAFullSortForEverySize)
{
    std::mt19937 rng(12);
    for (LONG n : {1, 3, 5, 7, 9, 11})
        for (const Format f : {Format{8, 2}, Format{24, 4}, Format{24, 2}}) {
            auto img = random_image(rng, uniform(rng, 1, 150), uniform(rng, 1, 8), f);
            // Narrow value ranges make ties, wide ones spread the ranks.
            if (n % 4 == 1) {
                BYTE *p = row(img, 0);
                for (LONG i = 0; i < rec(img)->datasize; ++i)
                    p[i] = static_cast<BYTE>(100 + p[i] % 5);
            }
            // Negative thresholds are clamped to 0.
            const LONG threshold = uniform(rng, -5, 30);
            auto want = reference_median(img, n, threshold);
            ASSERT_EQ(PyxFilterImage(nullptr, img.get(), n, threshold), 0);
            EXPECT_TRUE(same_bytes(img, want)) << "n " << n << " bpp " << f.bpp;
        }
}

TEST(Median, RefusesEvenSizesBeforeTypes)
{
    auto pal = make_image(4, 4, 8, 3);
    Monitor m;
    EXPECT_EQ(PyxFilterImage(m.get(), pal.get(), 2, 0), PYXERR_PARAM);
    // Here the size is checked before the type, the reverse of the convolution: even size 2 on a
    // palette image gives PARAM, and size 3 gives TYPE.
    EXPECT_EQ(PyxFilterImage(m.get(), pal.get(), 3, 0), PYXERR_TYPE);
    EXPECT_TRUE(m.calls.empty());
}

TEST(Sigma, FlatImageStaysAndRulesHold)
{
    auto img = flat(6, 6, 77);
    // Zero variance everywhere leaves every pixel unchanged.
    ASSERT_EQ(PyxSigmaFilter8G(nullptr, img.get(), 5), 0);
    for (LONG y = 0; y < 6; ++y)
        for (LONG x = 0; x < 6; ++x) EXPECT_EQ(row(img, y)[x], 77);

    std::mt19937 rng(21);
    for (LONG n : {1, 3, 5, 7}) {
        auto src = random_image(rng, uniform(rng, 1, 30), uniform(rng, 1, 12), {8, 2});
        if (n == 5) { // a quieter image: few neighbours averaged
            BYTE *p = row(src, 0);
            for (LONG i = 0; i < rec(src)->datasize; ++i) p[i] = static_cast<BYTE>(120 + p[i] % 40);
        }
        auto want = reference_sigma(src, n);
        ASSERT_EQ(PyxSigmaFilter8G(nullptr, src.get(), n), 0);
        EXPECT_TRUE(same_bytes(src, want)) << n;
    }
}

TEST(Sigma, ReadsTwentyFourBitRowsAsBytesAndRefusesShortRows)
{
    std::mt19937 rng(22);
    auto img = random_image(rng, 8, 5, {24, 4});
    auto before = copy_of(img);
    ASSERT_EQ(PyxSigmaFilter8G(nullptr, img.get(), 3), 0);
    // With cx = 8, only the first 8 bytes of each 24-byte row are filtered. Bytes 8..23 must keep
    // their values.
    for (LONG y = 0; y < 5; ++y) EXPECT_EQ(std::memcmp(row(img, y) + 8, row(before, y) + 8, 16), 0);
    Monitor m;
    auto bw = make_image(64, 4, 1, 1);
    // 1-bit rows are refused by type and even size 4 by parameter, both before any monitor call.
    EXPECT_EQ(PyxSigmaFilter8G(m.get(), bw.get(), 3), PYXERR_TYPE);
    EXPECT_EQ(PyxSigmaFilter8G(m.get(), img.get(), 4), PYXERR_PARAM);
    EXPECT_TRUE(m.calls.empty());
}

// --- generator, noise and addition ---------------------------------------

TEST(Random, LinearCongruence)
{
    PyxSrand(1);
    EXPECT_EQ(PyxRand(), 16838);
    EXPECT_EQ(PyxRand(), 5758);
    EXPECT_EQ(PyxRand(), 10113);
    // Reseeding with the same value repeats the sequence from its start.
    PyxSrand(1);
    EXPECT_EQ(PyxRand(), 16838);
}

TEST(Noise, StrengthZeroChangesNothingButDrawsFourPerByte)
{
    std::mt19937 rng(30);
    auto img = random_image(rng, 5, 3, {24, 4});
    auto before = copy_of(img);
    PyxSrand(77);
    ASSERT_EQ(PyxAddNoise(nullptr, img.get(), 0), 0);
    EXPECT_TRUE(same_bytes(img, before));
    const LONG after = PyxRand();
    PyxSrand(77);
    // 5 × 3 pixels × 3 bytes × 4 draws = 180 draws, consumed even at strength 0.
    for (int i = 0; i < 5 * 3 * 3 * 4; ++i) PyxRand();
    EXPECT_EQ(after, PyxRand());
}

TEST(Noise, FollowsTheDrawsRedFirst)
{
    std::mt19937 rng(31);
    for (const Format f : {Format{8, 2}, Format{24, 4}}) {
        auto img = random_image(rng, 7, 4, f);
        auto want = copy_of(img);
        const LONG strength = 70;
        PyxSrand(1234);
        for (LONG y = 0; y < 4; ++y)
            for (LONG x = 0; x < 7; ++x)
                for (LONG c : f.bpp == 24 ? std::vector<LONG>{2, 1, 0} : std::vector<LONG>{0}) {
                    const LONG r1 = PyxRand(), r2 = PyxRand(), r3 = PyxRand(), r4 = PyxRand();
                    BYTE &b = row(want, y)[x * (f.bpp / 8) + c];
                    // Each byte gets ((r3 + r4 − r1 − r2) × strength) >> 15 added, limited to
                    // 0..255.
                    b = static_cast<BYTE>(
                        std::clamp<LONG>(b + (((r3 + r4 - r1 - r2) * strength) >> 15), 0, 255));
                }
        PyxSrand(1234);
        ASSERT_EQ(PyxAddNoise(nullptr, img.get(), strength), 0);
        EXPECT_TRUE(same_bytes(img, want)) << f.bpp;
    }
}

TEST(Noise, RefusesOtherImagesWithClosingCall)
{
    auto pal = make_image(3, 3, 8, 3);
    Monitor m;
    EXPECT_EQ(PyxAddNoise(m.get(), pal.get(), 10), PYXERR_TYPE);
    // A refused noise call still makes the closing (0,0) call, unlike the convolution refusals,
    // which make none.
    EXPECT_EQ(m.calls, (std::vector<std::pair<ULONG, ULONG>>{{0, 0}}));
}

TEST(AddImage, SaturatesAndChecksTheSource)
{
    auto a = flat(5, 3, 200);
    auto b = flat(5, 3, 100);
    Monitor m;
    ASSERT_EQ(PyxAddImage(m.get(), a.get(), b.get()), 0);
    EXPECT_EQ(row(a, 2)[4], 255);
    // 200 + 100 saturates to 255. The monitor gets one call per row (1..3 of 3), then (0,0).
    EXPECT_EQ(m.calls, (std::vector<std::pair<ULONG, ULONG>>{{1, 3}, {2, 3}, {3, 3}, {0, 0}}));

    auto c = flat(2, 2, 10, 24);
    auto d = flat(3, 2, 20, 24);
    ASSERT_EQ(PyxAddImage(nullptr, c.get(), d.get()), 0);
    // A wider source is accepted: row 1, byte 5 of the 2-pixel image gets 10 + 20 = 30.
    EXPECT_EQ(row(c, 1)[5], 30);

    auto pal = make_image(5, 3, 8, 3);
    auto small = flat(4, 3, 1);
    auto g4 = make_image(5, 3, 4, 2);
    Monitor quiet;
    EXPECT_EQ(PyxAddImage(quiet.get(), pal.get(), b.get()), PYXERR_TYPE);
    EXPECT_EQ(PyxAddImage(quiet.get(), g4.get(), g4.get()), PYXERR_TYPE);
    // A source narrower than the target gives RANGE, and a different depth gives MISMATCH.
    EXPECT_EQ(PyxAddImage(quiet.get(), b.get(), small.get()), PYXERR_RANGE);
    EXPECT_EQ(PyxAddImage(quiet.get(), b.get(), d.get()), PYXERR_MISMATCH);
    EXPECT_TRUE(quiet.calls.empty());

    // A cancel ends without the closing call.
    Monitor stop;
    stop.cancel_at = 1;
    EXPECT_EQ(PyxAddImage(stop.get(), b.get(), b.get()), PYXERR_CANCEL);
    EXPECT_EQ(stop.calls.size(), 1u);
    // The first call stops the addition after row 0 has doubled to 200, so row 1 keeps 100.
    EXPECT_EQ(row(b, 0)[0], 200);
    EXPECT_EQ(row(b, 1)[0], 100);
}

TEST(AddImage, EveryByteOfWideImagesWithAndWithoutMonitor)
{
    std::mt19937 rng(33);
    for (const Format f : {Format{8, 2}, Format{24, 4}})
        for (LONG cx : {64, 101, 333}) {
            auto a = random_image(rng, cx, 7, f);
            // The source is the same size or wider and taller, so only the target's n bytes per
            // row are compared.
            auto b = random_image(rng, cx == 64 ? cx : cx + 2, 8, f); // 64: one run
            auto want = copy_of(a);
            const LONG n = cx * f.bpp / 8;
            for (LONG y = 0; y < 7; ++y)
                for (LONG i = 0; i < n; ++i)
                    row(want, y)[i] = static_cast<BYTE>(std::min(255, row(a, y)[i] + row(b, y)[i]));
            auto c = copy_of(a);
            Monitor m;
            // The results must be identical with and without a monitor.
            ASSERT_EQ(PyxAddImage(nullptr, a.get(), b.get()), 0);
            ASSERT_EQ(PyxAddImage(m.get(), c.get(), b.get()), 0);
            EXPECT_TRUE(same_bytes(a, want)) << f.bpp << " " << cx;
            EXPECT_TRUE(same_bytes(c, want)) << f.bpp << " " << cx;
        }
}

// Golden checksums, one per operation: seeded random images of every pixel
// format (refusals fold in their codes) and random arguments. The constants
// come from runs whose pieces the tests above check against the rules.

template <class Op> std::uint32_t golden(std::uint32_t seed, Op op)
{
    std::mt19937 rng(seed);
    Crc32 crc;
    // Seeding the library generator with the same value makes the noise draws repeatable.
    PyxSrand(seed);
    for (int round = 0; round < 5; ++round)
        for (const Format f : kFormats) {
            auto img = random_image(rng, uniform(rng, 1, 48), uniform(rng, 1, 24), f);
            // The operation's code is folded before the image state it left.
            crc.add_long(op(rng, img));
            crc.add_image(img);
        }
    return crc.value();
}

LONG odd_size(std::mt19937 &rng, LONG most)
{
    // The result is odd, from 1 up to most: 7 gives 1, 3, 5 or 7.
    return 2 * uniform(rng, 0, most / 2) + 1;
}

TEST(FilterGolden, Convolution)
{
    const auto crc = golden(11, [](std::mt19937 &rng, const Image &img) {
        const LONG n = odd_size(rng, 7);
        std::vector<LONG> k(static_cast<std::size_t>(n * n));
        for (auto &w : k) w = uniform(rng, -9, 12);
        return PyxConvolImage(nullptr, img.get(), n, k.data(), uniform(rng, 1, 30),
                              uniform(rng, -50, 50));
    });
    EXPECT_EQ(crc, 0x77E4ECC2u);
}

TEST(FilterGolden, Median)
{
    const auto crc = golden(12, [](std::mt19937 &rng, const Image &img) {
        return PyxFilterImage(nullptr, img.get(), odd_size(rng, 11), uniform(rng, 0, 40));
    });
    EXPECT_EQ(crc, 0xE08BE349u);
}

TEST(FilterGolden, Sigma)
{
    const auto crc = golden(13, [](std::mt19937 &rng, const Image &img) {
        return PyxSigmaFilter8G(nullptr, img.get(), odd_size(rng, 7));
    });
    EXPECT_EQ(crc, 0xEFB72BB6u);
}

TEST(FilterGolden, Noise)
{
    const auto crc = golden(14, [](std::mt19937 &rng, const Image &img) {
        return PyxAddNoise(nullptr, img.get(), uniform(rng, 0, 200));
    });
    EXPECT_EQ(crc, 0xF99BFFD9u);
}

TEST(FilterGolden, AddImage)
{
    const auto crc = golden(15, [](std::mt19937 &rng, const Image &img) {
        // The other image has the same format and is up to one pixel larger in each dimension,
        // which never triggers RANGE.
        auto other =
            random_image(rng, rec(img)->cx + uniform(rng, 0, 1), rec(img)->cy + uniform(rng, 0, 1),
                         {rec(img)->bitsperpixel, rec(img)->imagetype});
        return PyxAddImage(nullptr, img.get(), other.get());
    });
    EXPECT_EQ(crc, 0x1CD73A97u);
}

} // namespace
