// The switch for the library's vector paths: names, clamping, the PYX_SIMD
// variable, and every fast path giving the plain path's bytes at every level
// the machine has.
//
// The same program runs the golden checksums once per level (see
// CMakeLists.txt): PYX_SIMD names the level, and a level the machine lacks
// skips the whole run.

#include "simd.h"

#include <pyx/pyx.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using pyx::SimdLevel;

namespace {

// Listed from the plainest level up, matching the name list in NamesAndClamping.
constexpr SimdLevel kLevels[] = {SimdLevel::Plain, SimdLevel::Sse2, SimdLevel::Ssse3,
                                 SimdLevel::Sse41, SimdLevel::Avx2};

// A run asked for with PYX_SIMD: the level must be known, and a level the
// machine lacks skips every test (ctest reports the run as skipped).
class RequestedLevel : public testing::Environment
{
  public:
    void SetUp() override
    {
        // Without the variable the run uses the best level the machine has, and nothing is checked
        // here.
        const char *env = std::getenv("PYX_SIMD");
        if (!env) return;
        SimdLevel wanted;
        ASSERT_TRUE(pyx::parse_simd_level(env, wanted)) << "PYX_SIMD=" << env;
        // Skipping from the environment's SetUp skips every test in the run.
        if (wanted > pyx::simd_level_supported())
            GTEST_SKIP() << "this machine has no " << env
                         << " (best: " << pyx::simd_level_name(pyx::simd_level_supported()) << ")";
    }
};
// Registered during static initialisation so it is in place before the tests start; gtest takes
// ownership of the object.
[[maybe_unused]] testing::Environment *const kRequested =
    testing::AddGlobalTestEnvironment(new RequestedLevel);

TEST(SimdLevel, NamesAndClamping)
{
    const char *names[] = {"plain", "sse2", "ssse3", "sse41", "avx2"};
    for (std::size_t k = 0; k < std::size(kLevels); ++k) {
        // Preset to another level so that a parse that wrote nothing fails the next check, except
        // for avx2, whose preset already matches.
        SimdLevel parsed = SimdLevel::Avx2;
        EXPECT_TRUE(pyx::parse_simd_level(names[k], parsed)) << names[k];
        EXPECT_EQ(parsed, kLevels[k]);
        EXPECT_STREQ(pyx::simd_level_name(kLevels[k]), names[k]);
    }
    // Parsing is exact: empty, upper-case, unknown, dotted and trailing-space names all fail.
    for (const char *bad : {"", "AVX2", "avx512", "sse4.1", "avx2 "}) {
        SimdLevel parsed = SimdLevel::Sse41;
        EXPECT_FALSE(pyx::parse_simd_level(bad, parsed)) << '"' << bad << '"';
        EXPECT_EQ(parsed, SimdLevel::Sse41) << "a refused name leaves the level alone";
    }

    const SimdLevel before = pyx::simd_level();
    for (SimdLevel level : kLevels) {
        const pyx::ScopedSimdLevel scoped(level);
        // Asking for more than the machine has clamps to the best supported level.
        const SimdLevel expected = std::min(level, pyx::simd_level_supported());
        EXPECT_EQ(scoped.level(), expected);
        EXPECT_EQ(pyx::simd_level(), expected);
    }
    EXPECT_EQ(pyx::simd_level(), before) << "the scope puts the level back";
}

TEST(SimdLevel, EnvironmentChoosesTheStartingLevel)
{
    const char *env = std::getenv("PYX_SIMD");
    SimdLevel wanted = pyx::simd_level_supported();
    if (env) {
        ASSERT_TRUE(pyx::parse_simd_level(env, wanted));
    }
    EXPECT_EQ(pyx::simd_level(), std::min(wanted, pyx::simd_level_supported()));
}

struct ImageDeleter
{
    void operator()(void *h) const { PyxDeleteImage(h); }
};
using Image = std::unique_ptr<void, ImageDeleter>;

// Fills every byte of each row up to bytesperline with the top 8 bits of one rng draw, so a given
// seed always gives the same image; a failed create is recorded as a test failure and returns an
// empty Image.
Image random_image(std::mt19937 &rng, LONG cx, LONG cy, LONG bpp, LONG type)
{
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, bpp, 0, 0, type), 0);
    Image img(h);
    if (!h) return img;
    const auto bpl = static_cast<std::size_t>(static_cast<PYXIMAGE *>(h)->bytesperline);
    for (LONG y = 0; y < cy; ++y) {
        BYTE *r = PyxGetImageDataAddr(h, y);
        for (std::size_t k = 0; k < bpl; ++k) r[k] = static_cast<BYTE>(rng() >> 24);
    }
    return img;
}

// Every byte of every row, with the size in front.
std::vector<BYTE> bytes_of(HIMAGE h)
{
    std::vector<BYTE> out;
    if (!h) return out;
    const PYXIMAGE *img = static_cast<const PYXIMAGE *>(h);
    const auto bpl = static_cast<std::size_t>(img->bytesperline);
    // Only the low byte of each size goes in, and both sides of a comparison truncate alike, so a
    // width of 333 becomes 77.
    for (LONG v : {img->cx, img->cy, img->bitsperpixel}) out.push_back(static_cast<BYTE>(v));
    for (LONG y = 0; y < img->cy; ++y) {
        const BYTE *r = PyxGetImageDataAddr(h, y);
        // Whole lines, padding included, so a fast path must leave padding bytes exactly as the
        // plain path does.
        out.insert(out.end(), r, r + bpl);
    }
    return out;
}

// One operation on seeded random input; returns the result's bytes (and the
// return code in front).
using Operation = std::function<std::vector<BYTE>(std::mt19937 &)>;

std::vector<BYTE> with_code(LONG rc, HIMAGE h)
{
    std::vector<BYTE> out = bytes_of(h);
    // The low byte of the code goes first; 0 means the call succeeded.
    out.insert(out.begin(), static_cast<BYTE>(rc));
    return out;
}

// A new image made from a source of the given format.
Operation making(LONG cx, LONG cy, LONG bpp, LONG type, std::function<LONG(HIMAGE, HIMAGE *)> op)
{
    return [=](std::mt19937 &rng) {
        const Image src = random_image(rng, cx, cy, bpp, type);
        HIMAGE dst = nullptr;
        const LONG rc = op(src.get(), &dst);
        // Owns the result, so it is freed only after with_code has copied its bytes.
        const Image result(dst);
        return with_code(rc, dst);
    };
}

// An operation in place.
Operation in_place(LONG cx, LONG cy, LONG bpp, LONG type, std::function<LONG(HIMAGE)> op)
{
    return [=](std::mt19937 &rng) {
        const Image img = random_image(rng, cx, cy, bpp, type);
        return with_code(op(img.get()), img.get());
    };
}

Operation convolution(LONG cx, LONG bpp, LONG type, LONG size, LONG spread, LONG divisor)
{
    return [=](std::mt19937 &rng) {
        // 37 rows for every width.
        const Image img = random_image(rng, cx, 37, bpp, type);
        std::vector<LONG> kernel(static_cast<std::size_t>(size * size));
        for (LONG &w : kernel)
            w = static_cast<LONG>(rng() % static_cast<unsigned>(2 * spread + 1)) - spread;
        const LONG rc = PyxConvolImage(nullptr, img.get(), size, kernel.data(), divisor, 7);
        return with_code(rc, img.get());
    };
}

struct Case
{
    const char *name;
    Operation run;
};

std::vector<Case> fast_path_cases()
{
    constexpr LONG kGray = PYX_IMAGETYPE_GRAY, kTrue = PYX_IMAGETYPE_TRUECOLOR;
    auto rotate = [](LONG angle) {
        return
            [angle](HIMAGE s, HIMAGE *d) { return PyxRotateImage(nullptr, s, d, angle, nullptr); };
    };
    auto median = [](LONG size, LONG threshold) {
        return [=](HIMAGE h) { return PyxFilterImage(nullptr, h, size, threshold); };
    };
    auto add = [](std::mt19937 &rng) {
        std::vector<BYTE> out;
        for (LONG bpp : {8, 24}) {
            const LONG type = bpp == 8 ? kGray : kTrue;
            const Image a = random_image(rng, 301, 9, bpp, type);
            const Image b = random_image(rng, 301, 9, bpp, type);
            // The result is read from a; both depths are run and their bytes concatenated.
            const std::vector<BYTE> r = with_code(PyxAddImage(nullptr, a.get(), b.get()), a.get());
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    };
    // Sizes cross the quarter turns' 256-row bands, 64-column tiles and
    // 16 x 16 blocks with remainders on both sides.
    return {
        {"quarter turn 8-bit 900", making(333, 530, 8, kGray, rotate(900))},
        {"quarter turn 8-bit 2700", making(333, 530, 8, kGray, rotate(2700))},
        {"quarter turn 24-bit 900", making(70, 133, 24, kTrue, rotate(900))},
        {"quarter turn 24-bit 2700", making(70, 133, 24, kTrue, rotate(2700))},
        {"gray from true colour", making(231, 5, 24, kTrue,
                                         [](HIMAGE s, HIMAGE *d) {
                                             return PyxConvertToGrayscale(nullptr, s, d, 0, 0, 256);
                                         })},
        {"true colour from gray",
         making(231, 5, 8, kGray,
                [](HIMAGE s, HIMAGE *d) { return PyxConvertToRgb(nullptr, s, d, 0, 0); })},
        {"resample true colour",
         making(97, 61, 24, kTrue,
                [](HIMAGE s, HIMAGE *d) { return PyxResampleImage(nullptr, s, d, 151, 83); })},
        {"resample gray",
         making(97, 61, 8, kGray,
                [](HIMAGE s, HIMAGE *d) { return PyxResampleImage(nullptr, s, d, 60, 119); })},
        {"invert true colour",
         in_place(123, 7, 24, kTrue, [](HIMAGE h) { return PyxInvertImage(nullptr, h); })},
        {"median 3 gray", in_place(157, 23, 8, kGray, median(3, 0))},
        {"median 5 true colour", in_place(77, 23, 24, kTrue, median(5, 20))},
        {"median 7 gray", in_place(157, 23, 8, kGray, median(7, 10))},
        {"convolution 3 small weights", convolution(199, 24, kTrue, 3, 4, 9)},
        {"convolution 3 wide weights", convolution(199, 8, kGray, 3, 100000, 3)},
        {"convolution 5 small weights", convolution(199, 8, kGray, 5, 3, 25)},
        {"convolution 7 grouped", convolution(1100, 24, kTrue, 7, 2, 49)},
        {"convolution 7 wide weights", convolution(300, 8, kGray, 7, 90000, 7)},
        {"add", add},
    };
}

TEST(SimdLevels, EveryFastPathGivesThePlainBytes)
{
    // Each case runs once at Plain and once for each higher supported level with the same seed
    // 2718, so every run sees identical input.
    for (const Case &c : fast_path_cases()) {
        std::vector<BYTE> plain;
        {
            const pyx::ScopedSimdLevel scoped(SimdLevel::Plain);
            std::mt19937 rng(2718);
            plain = c.run(rng);
        }
        // Anything beyond the code byte means a result image was read.
        ASSERT_GT(plain.size(), 1u) << c.name;
        EXPECT_EQ(plain[0], 0) << c.name << ": the operation failed";
        for (SimdLevel level : kLevels) {
            // Levels the machine lacks are skipped, not failed.
            if (level == SimdLevel::Plain || level > pyx::simd_level_supported()) continue;
            const pyx::ScopedSimdLevel scoped(level);
            std::mt19937 rng(2718);
            // Whole vectors are compared: code, size header and every row byte.
            EXPECT_TRUE(c.run(rng) == plain) << c.name << " at " << pyx::simd_level_name(level);
        }
    }
}

} // namespace
