// A known page swept through the simulated scanner and converted line by
// line comes back as that page, for every family, mode and resolution the
// scanner offers: exact on a flat page (after the mode's own quantisation),
// and close (PSNR) on a smooth one.

#include <gtest/gtest.h>

#include "expand.h"

#include <spimstk/spimstk.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ImageDeleter
{
    void operator()(void *h) const { PyxDeleteImage(h); }
};
using Image = std::unique_ptr<void, ImageDeleter>;

constexpr USHORT kModes[] = {
    SPIMODE_MONO_TXT, SPIMODE_COLOR_HT, SPIMODE_COLOR_TXT, SPIMODE_MONO_HT,   SPIMODE_GRAY16,
    SPIMODE_GRAY64,   SPIMODE_GRAY256,  SPIMODE_COLOR4K,   SPIMODE_COLOR256K, SPIMODE_COLOR16M};

struct Format
{
    LONG bpp, type;
};
Format format_of(USHORT mode)
{
    switch (mode) {
    case SPIMODE_MONO_TXT:
    case SPIMODE_MONO_HT:
        return {1, 1};
    case SPIMODE_GRAY16:
        return {4, 2};
    case SPIMODE_GRAY64:
    case SPIMODE_GRAY256:
        return {8, 2};
    case SPIMODE_COLOR_HT:
    case SPIMODE_COLOR_TXT:
        return {4, 3};
    default:
        return {24, 4};
    }
}

LONG pels_per_metre(LONG dpi)
{
    return (dpi * 10000 + 152) / 254;
}

// A page image: a flat colour, or a smooth left-to-right gradient.
Image make_page(bool flat)
{
    HIMAGE h = nullptr;
    const LONG cx = 1400, cy = 300; // at 300 dpi: 118 mm wide, 25 mm long
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, 24, pels_per_metre(300), pels_per_metre(300), 4), 0);
    for (LONG y = 0; y < cy; ++y) {
        BYTE *row = PyxGetImageDataAddr(h, y);
        for (LONG x = 0; x < cx; ++x) {
            if (flat) {
                row[3 * x] = 43;      // blue
                row[3 * x + 1] = 122; // green
                row[3 * x + 2] = 201; // red
            } else {
                row[3 * x] = static_cast<BYTE>(255 - x * 255 / cx);
                row[3 * x + 1] = static_cast<BYTE>(64 + x * 128 / cx);
                row[3 * x + 2] = static_cast<BYTE>(x * 255 / cx);
            }
        }
    }
    return Image(h);
}

struct Scan
{
    Image image;
    LONG cx = 0;
    LONG produced = 0; // pixels the converter wrote into the row
};

// Converts a raw line of the page into row 0 of an image of the mode, the
// way the reading thread does it.
Scan scan_line(const spimstk::Page &page, BYTE family, USHORT mode, USHORT dpi, USHORT widthMM,
               ULONG line = 10)
{
    DEVPARAMS dp{};
    dp.usScanMode = mode;
    dp.usHRes = dpi;
    dp.usVRes = dpi;
    const USHORT n = spimstk::bytes_per_line(family, mode, dpi, widthMM);
    std::vector<BYTE> raw(n);
    spimstk::encode_line(page, family, dp, widthMM, 0.0, line, raw.data());

    const Format f = format_of(mode);
    Scan s;
    s.cx = widthMM * pels_per_metre(dpi) / 1000;
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, s.cx, 1, f.bpp, 0, 0, f.type), 0);
    s.image.reset(h);
    LINEPROC proc = ScnLineProc(family, mode, dpi);
    EXPECT_NE(proc, nullptr) << "no conversion for family " << int(family) << " mode " << mode
                             << " at " << dpi;
    if (!proc) return s;
    IMAGEINFO info;
    PyxGetImageInfo(h, &info);
    const ULONG written =
        proc(PyxGetImageDataAddr(h, 0), raw.data(), n, static_cast<ULONG>(info.bytesperline));
    s.produced = static_cast<LONG>(written * 8 / static_cast<ULONG>(f.bpp));
    return s;
}

struct Combination
{
    BYTE family;
    USHORT mode, dpi, widthMM;
};

std::vector<Combination> offered()
{
    std::vector<Combination> all;
    for (BYTE family : spimstk::kFamilies)
        for (USHORT mode : kModes) {
            // The colour class of the widest head offers every mode of its family.
            const USHORT scannerClass = 7;
            if (family == 4 && !(spimstk::offered_modes(family, scannerClass) & mode)) continue;
            for (USHORT dpi : spimstk::resolutions(family, mode))
                all.push_back({family, mode, dpi, spimstk::scanner_class(scannerClass)->widthMM});
        }
    return all;
}

TEST(RoundTrip, EveryOfferedCombinationHasAConversion)
{
    const auto all = offered();
    ASSERT_GT(all.size(), 40u);
    for (const auto &c : all)
        EXPECT_NE(ScnLineProc(c.family, c.mode, c.dpi), nullptr)
            << "family " << int(c.family) << " mode " << c.mode << " dpi " << c.dpi;
}

// Flat page of red 201, green 122, blue 43 (luminance 137).
TEST(RoundTrip, FlatPageExactlyInEveryMode)
{
    const Image pageImage = make_page(true);
    const auto page = spimstk::make_image_page(pageImage.get());
    for (const auto &c : offered()) {
        SCOPED_TRACE("family " + std::to_string(c.family) + " mode " + std::to_string(c.mode) +
                     " dpi " + std::to_string(c.dpi));
        // Halftone dots follow a 4 x 4 threshold matrix: four lines hold
        // each threshold once.
        const bool halftone = c.mode == SPIMODE_MONO_HT || c.mode == SPIMODE_COLOR_HT;
        long ones = 0, dots = 0;
        for (ULONG line = 8; line < (halftone ? 12u : 9u); ++line) {
            const Scan s = scan_line(*page, c.family, c.mode, c.dpi, c.widthMM, line);
            // The line covers the row (a few pixels of slack at the right edge).
            EXPECT_GE(s.produced, s.cx - 8);
            // The last raw byte may end in a padding sample (an odd pixel count
            // packed two a byte), which the widening repeats: leave the right
            // edge's last pixels out.
            const LONG width = std::min(s.cx, s.produced) - 4;
            dots += width;
            for (LONG x = 0; x < width; ++x) {
                LONG index = -1;
                RGBCOLOR col{};
                PyxGetImagePixel(s.image.get(), x, 0, &index, &col);
                switch (c.mode) {
                case SPIMODE_COLOR16M:
                    ASSERT_EQ(col.red, 201) << x;
                    ASSERT_EQ(col.green, 122) << x;
                    ASSERT_EQ(col.blue, 43) << x;
                    break;
                case SPIMODE_COLOR256K:
                    ASSERT_EQ(col.red, 200) << x;
                    ASSERT_EQ(col.green, 120) << x;
                    ASSERT_EQ(col.blue, 40) << x;
                    break;
                case SPIMODE_COLOR4K:
                    ASSERT_EQ(col.red, 192) << x;
                    ASSERT_EQ(col.green, 112) << x;
                    ASSERT_EQ(col.blue, 32) << x;
                    break;
                case SPIMODE_GRAY256:
                    ASSERT_EQ(index, 137) << x;
                    break;
                case SPIMODE_GRAY64:
                    ASSERT_EQ(index, 136) << x;
                    break;
                case SPIMODE_GRAY16:
                    ASSERT_EQ(index, 8) << x;
                    break;
                case SPIMODE_MONO_TXT:
                    ASSERT_EQ(index, 1) << x;
                    break;
                case SPIMODE_COLOR_TXT:
                    ASSERT_EQ(index, 1) << x;
                    break; // red only
                case SPIMODE_MONO_HT:
                    ones += index;
                    break;
                case SPIMODE_COLOR_HT:
                    ones += index == 1 || index == 3 || index == 5 || index == 7;
                    break;
                default:
                    break;
                }
            }
        }
        // Halftones: the share of set dots follows the colour (137 of 255
        // for gray, red 201 of 255 for the red plane).
        if (c.mode == SPIMODE_MONO_HT) {
            EXPECT_NEAR(double(ones) / double(dots), 137 / 255.0, 0.08);
        }
        if (c.mode == SPIMODE_COLOR_HT) {
            EXPECT_NEAR(double(ones) / double(dots), 201 / 255.0, 0.08);
        }
    }
}

double psnr(const std::vector<double> &a, const std::vector<double> &b)
{
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = se / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Smooth page: the converted row against the page sampled at the scan's
// resolution. The bound allows for the interpolation of resolutions the
// head does not deliver itself (an in-between pixel is the mean of its
// neighbours) and for the mode's quantisation: 30 dB is an RMS error of
// about 8 levels; 4-bit samples quantise in steps of 16 (RMS about 9.5
// with the truncation bias), so those get 26 dB.
TEST(RoundTrip, SmoothPageWithinPsnr)
{
    const Image pageImage = make_page(false);
    const auto page = spimstk::make_image_page(pageImage.get());
    for (const auto &c : offered()) {
        const bool colour =
            c.mode == SPIMODE_COLOR16M || c.mode == SPIMODE_COLOR256K || c.mode == SPIMODE_COLOR4K;
        const bool gray =
            c.mode == SPIMODE_GRAY256 || c.mode == SPIMODE_GRAY64 || c.mode == SPIMODE_GRAY16;
        if (!colour && !gray) continue;
        SCOPED_TRACE("family " + std::to_string(c.family) + " mode " + std::to_string(c.mode) +
                     " dpi " + std::to_string(c.dpi));
        const Scan s = scan_line(*page, c.family, c.mode, c.dpi, c.widthMM);
        const LONG width = std::min(s.cx, s.produced) - 4; // the last pixels repeat the line's end
        ASSERT_GT(width, 100);
        const double y0 = 10 * 25.4 / c.dpi, y1 = 11 * 25.4 / c.dpi;
        std::vector<BYTE> truth(3 * static_cast<size_t>(width));
        page->sample(y0, y1, 0.0, 25.4 / c.dpi, width, truth.data());
        std::vector<double> got, want;
        for (LONG x = 0; x < width; ++x) {
            LONG index = -1;
            RGBCOLOR col{};
            PyxGetImagePixel(s.image.get(), x, 0, &index, &col);
            const BYTE *t = &truth[3 * static_cast<size_t>(x)];
            if (colour) {
                got.insert(got.end(), {double(col.red), double(col.green), double(col.blue)});
                want.insert(want.end(), {double(t[0]), double(t[1]), double(t[2])});
            } else {
                const double level = c.mode == SPIMODE_GRAY16 ? index * 17.0 : index;
                got.push_back(level);
                want.push_back((77.0 * t[0] + 150.0 * t[1] + 29.0 * t[2]) / 256.0);
            }
        }
        const bool coarse = c.mode == SPIMODE_COLOR4K || c.mode == SPIMODE_GRAY16;
        EXPECT_GT(psnr(got, want), coarse ? 26.0 : 30.0);
    }
}

} // namespace
