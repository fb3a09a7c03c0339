// The raw line formats (drivers/spimstk/FORMATS.md), byte by byte, on
// pages whose colours are known, and the built-in test page.
#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace spimstk;

class Uniform final : public Page
{
  public:
    Uniform(BYTE r, BYTE g, BYTE b) : c_{r, g, b} {}
    double width_mm() const override { return 300; }
    double height_mm() const override { return 300; }
    void sample(double, double, double, double, int n, BYTE *rgb) const override
    {
        for (int i = 0; i < n; ++i) std::copy(c_, c_ + 3, rgb + 3 * i);
    }

  private:
    BYTE c_[3];
};

// Every 400-dpi position p has its own colour: red p, green 3p, blue 255 - p.
class Positions final : public Page
{
  public:
    double width_mm() const override { return 300; }
    double height_mm() const override { return 300; }
    void sample(double, double, double x0, double pitch, int n, BYTE *rgb) const override
    {
        for (int i = 0; i < n; ++i) {
            const auto p = static_cast<unsigned>(std::floor((x0 + (i + 0.5) * pitch) * 400 / 25.4));
            rgb[3 * i] = static_cast<BYTE>(p);
            rgb[3 * i + 1] = static_cast<BYTE>(3 * p);
            rgb[3 * i + 2] = static_cast<BYTE>(255 - (p & 0xFF));
        }
    }
};

std::vector<BYTE> line_of(const Page &page, BYTE family, USHORT mode, USHORT dpi, ULONG n = 0,
                          USHORT width = 105)
{
    DEVPARAMS dp{};
    dp.usScanMode = mode;
    dp.usHRes = dp.usVRes = dpi;
    std::vector<BYTE> out(bytes_per_line(family, mode, dpi, width), 0xEE);
    encode_line(page, family, dp, width, 0, n, out.data());
    return out;
}

// (200, 100, 50) has the luminance 124.
const Uniform kBrown(200, 100, 50);
const Uniform kWhitePage(255, 255, 255);

TEST(RawFormats, ColourTripletsAndSamples)
{
    auto l = line_of(kBrown, 4, SPIMODE_COLOR16M, 100);
    ASSERT_EQ(l.size(), 1239u);
    EXPECT_EQ(std::vector<BYTE>(l.begin(), l.begin() + 6),
              (std::vector<BYTE>{200, 100, 50, 200, 100, 50}));
    l = line_of(kBrown, 4, SPIMODE_COLOR256K, 300);
    EXPECT_EQ(std::vector<BYTE>(l.end() - 3, l.end()), (std::vector<BYTE>{50, 25, 12}));
    l = line_of(kBrown, 4, SPIMODE_COLOR4K, 200);
    EXPECT_EQ(std::vector<BYTE>(l.begin(), l.begin() + 3), (std::vector<BYTE>{0xC6, 0x3C, 0x63}));
    // An odd number of pixels ends in red and green, then blue in a high nibble.
    l = line_of(kBrown, 4, SPIMODE_COLOR4K, 100, 0, 64);
    ASSERT_EQ(l.size(), 377u);
    EXPECT_EQ(l[375], 0xC6);
    EXPECT_EQ(l[376], 0x30);
}

TEST(RawFormats, GreyLevels)
{
    auto l = line_of(kBrown, 4, SPIMODE_GRAY256, 400);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](BYTE b) { return b == 124; }));
    EXPECT_EQ(line_of(kBrown, 4, SPIMODE_GRAY256, 700).size(), 1653u); // taken at 400 dpi
    l = line_of(kBrown, 4, SPIMODE_GRAY64, 200);
    EXPECT_EQ(l.front(), 31);
    l = line_of(kBrown, 9, SPIMODE_GRAY16, 400);
    EXPECT_EQ(l.front(), 0x77);
    EXPECT_EQ(l.back(), 0x70); // 1653 pixels: the last byte holds one
}

TEST(RawFormats, BitsWithWhiteSet)
{
    auto l = line_of(kWhitePage, 4, SPIMODE_MONO_TXT, 400);
    EXPECT_EQ(l.front(), 0xFF);
    EXPECT_EQ(l.back(), 0xF8); // 1653 = 206 * 8 + 5
    l = line_of(kBrown, 4, SPIMODE_MONO_TXT, 400);
    EXPECT_EQ(l.front(), 0x00);
    // Halftone of mid-grey: the ordered dither's first row sets every other pixel.
    const Uniform grey(128, 128, 128);
    l = line_of(grey, 4, SPIMODE_MONO_HT, 400);
    EXPECT_EQ(l.front(), 0xAA);
    // Colour line art: a red, a green and a blue byte per eight pixels.
    l = line_of(kBrown, 4, SPIMODE_COLOR_TXT, 400);
    EXPECT_EQ(std::vector<BYTE>(l.begin(), l.begin() + 6),
              (std::vector<BYTE>{0xFF, 0, 0, 0xFF, 0, 0}));
}

TEST(RawFormats, InterleavedStreamAt400Dpi)
{
    const Positions page;
    for (USHORT dpi : {USHORT(300), USHORT(400), USHORT(800)}) {
        const auto s = line_of(page, 4, SPIMODE_COLOR16M, dpi);
        ASSERT_EQ(s.size(), 3304u);
        for (unsigned p = 0; p < s.size() / 2; ++p)
            ASSERT_EQ(s[2 * p + 1], static_cast<BYTE>(3 * p)) << "green of position " << p;
        // Red between positions 2j - 1 and 2j, blue between 2j and 2j + 1.
        EXPECT_EQ(s[0], 0);
        EXPECT_EQ(s[4], (1 + 2 + 1) / 2);
        EXPECT_EQ(s[2], (255 + 254 + 1) / 2);
        EXPECT_EQ(s[6], (253 + 252 + 1) / 2);
    }
}

TEST(RawFormats, Family1TripletsBlueRedGreen)
{
    auto l = line_of(kBrown, 1, SPIMODE_COLOR16M, 300);
    ASSERT_EQ(l.size(), 1650u);
    EXPECT_EQ(std::vector<BYTE>(l.begin(), l.begin() + 3), (std::vector<BYTE>{50, 200, 100}));
    for (USHORT mode : {USHORT(SPIMODE_GRAY256), USHORT(SPIMODE_MONO_TXT)}) {
        l = line_of(kBrown, 1, mode, 100);
        EXPECT_EQ(std::vector<BYTE>(l.begin(), l.begin() + 3), (std::vector<BYTE>{124, 124, 124}));
    }
}

TEST(TestPage, BarsRampLinesAndText)
{
    auto page = make_test_page();
    BYTE rgb[3 * 64];
    page->sample(32, 33, 10, 1, 1, rgb); // the red bar
    EXPECT_EQ((std::vector<BYTE>(rgb, rgb + 3)), (std::vector<BYTE>{255, 0, 0}));
    page->sample(43, 44, 60, 1, 1, rgb); // the black bar
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    page->sample(60, 60.1, 0, 1, 64, rgb); // the ramp rises
    EXPECT_LT(rgb[0], 10);
    EXPECT_GT(rgb[3 * 63], 245);
    EXPECT_LT(rgb[3 * 20], rgb[3 * 40]);
    page->sample(78, 78.1, 0.0, 0.5, 32, rgb); // 1-mm lines at 0.5-mm steps: pairs
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[3], 0);
    EXPECT_EQ(rgb[6], 255);
    // The text band has ink and paper.
    int ink = 0, paper = 0;
    for (double y = 100; y < 110; y += 0.5) {
        page->sample(y, y + 0.5, 2, 0.5, 64, rgb);
        for (int i = 0; i < 64; ++i) (rgb[3 * i] < 64 ? ink : paper)++;
    }
    EXPECT_GT(ink, 50);
    EXPECT_GT(paper, 50);
    page->sample(159.5, 170, 0, 1, 1, rgb); // past the end: white paper
    EXPECT_EQ(rgb[0], 255);
}

TEST(ImagePageTest, SamplesAnImageAtItsResolution)
{
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCreateImage(&h, 8, 4, 24, 15748, 15748, PYX_IMAGETYPE_TRUECOLOR), 0);
    const RGBCOLOR blue{200, 0, 0}, red{0, 0, 200};
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 8; ++x) PyxSetImagePixel(h, x, y, 0, x < 4 ? &blue : &red);
    auto page = make_image_page(h);
    PyxDeleteImage(h);
    ASSERT_NE(page, nullptr);
    EXPECT_NEAR(page->width_mm(), 8 * 25.4 / 400, 1e-3);
    BYTE rgb[9];
    const double px = 25.4 / 400;
    page->sample(0, px, 0, px * 4, 3, rgb); // four source pixels per area, then paper
    EXPECT_EQ((std::vector<BYTE>(rgb, rgb + 9)),
              (std::vector<BYTE>{0, 0, 200, 200, 0, 0, 255, 255, 255}));
}

} // namespace
