// End to end: `zevhost scan` of a known page, in every mode of every
// family, gives back that page. The page has a red ramp from top to bottom
// and a green ramp from left to right, so a picture upside down or
// mirrored fails as surely as a wrong colour.

#include "scenario.h"

#include <imageio/imageio.h>

#include <cmath>

using namespace scenario;

namespace {

// Resolution of the test page, in dots per inch.
constexpr LONG kPageDpi = 300;

// Rounds dpi * 10000 / 254 to pels per metre. For example, 300 dpi gives 3000152 / 254 = 11811.
LONG pels_per_metre(LONG dpi)
{
    return (dpi * 10000 + 152) / 254;
}

// Turns pels per metre back into dpi, rounding to the nearest whole number. For example, 11811
// gives (2999994 + 5000) / 10000 = 300.
LONG dpi_of(LONG ppm)
{
    return (ppm * 254 + 5000) / 10000;
}

// Writes a 60 by 40 mm page at 300 dpi, which is 180000 / 254 = 708 by 120000 / 254 = 472 pels.
// Green rises with x, red rises with the row, and blue is fixed at 96.
std::string write_page(const std::filesystem::path &dir)
{
    const LONG cx = 60 * kPageDpi * 10 / 254, cy = 40 * kPageDpi * 10 / 254;
    HIMAGE h = nullptr;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, 24, pels_per_metre(kPageDpi), pels_per_metre(kPageDpi), 4),
              0);
    for (LONG y = 0; y < cy; ++y) {
        BYTE *row = PyxGetImageDataAddr(h, y);
        for (LONG x = 0; x < cx; ++x) {
            row[3 * x + 0] = 96;                                    // blue
            row[3 * x + 1] = static_cast<BYTE>(x * 255 / (cx - 1)); // green
            row[3 * x + 2] = static_cast<BYTE>(y * 255 / (cy - 1)); // red
        }
    }
    const std::string path = (dir / "page.png").string();
    EXPECT_TRUE(imageio::write_file(h, path));
    PyxDeleteImage(h);
    return path;
}

// Peak signal-to-noise ratio in dB: 10 log10(255² / mean squared error). For example, an MSE of
// 65.025 gives 10 log10(1000) = 30. Identical inputs give 99, since the log of a zero error is
// undefined.
double psnr(const std::vector<double> &a, const std::vector<double> &b)
{
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
    const double mse = se / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Case
{
    BYTE family;
    zevhost::ModeName mode;
    int dpi; // family 1 lists each resolution
};

// Family 1 gets only its three 100-dpi modes: 16M colours, 256 greys and mono text. Every other
// family gets each mode that offered_modes(family, 7) reports, with resolution 0.
std::vector<Case> cases()
{
    std::vector<Case> out;
    for (BYTE family : spimstk::kFamilies) {
        const USHORT offered = spimstk::offered_modes(family, 7);
        for (const zevhost::ModeName &m : zevhost::mode_names(&ZevQueryScanModes)) {
            if (family == 1) {
                if (m.bit == SPIMODE_COLOR16M || m.bit == SPIMODE_GRAY256 ||
                    m.bit == SPIMODE_MONO_TXT)
                    out.push_back({family, m, 100});
            } else if (offered & m.bit) {
                out.push_back({family, m, 0});
            }
        }
    }
    return out;
}

class EndToEnd : public Scenario
{
};

TEST_F(EndToEnd, EveryModeOfEveryFamilyGivesBackThePage)
{
    const std::string pagePath = write_page(dir.path());
    const auto page = spimstk::load_page(pagePath);
    ASSERT_TRUE(page);
    const auto all = cases();
    // A lower count would mean the mode tables lost entries.
    ASSERT_GE(all.size(), 10u);
    for (const Case &c : all) {
        SCOPED_TRACE("family " + std::to_string(c.family) + " mode " + c.mode.name);
        // Each case starts from a fresh fixture, so the single image checked below is this case's
        // own.
        TearDown();
        SetUp();
        auto cfg = config(7, c.family);
        cfg.pagePath = pagePath;
        // A family-9 scanner also gets the case's mode bit as its switchMode.
        if (c.family == 9) cfg.switchMode = c.mode.bit;
        ASSERT_NO_FATAL_FAILURE(start(cfg, false));
        zevhost::ScanOptions opt;
        opt.mode = c.mode.name;
        opt.resolution = c.dpi;
        opt.widthMM = 40;
        opt.lengthMM = 30;
        opt.warmUp = 0;
        opt.output = (dir.path() / "scan.png").string();
        std::string error;
        ASSERT_EQ(zevhost::run_scan(*host, opt, &error), 0) << error;
        ASSERT_EQ(host->images().size(), 1u);

        // The file holds the picture upright; read it back top-down.
        HIMAGE h = nullptr;
        ASSERT_TRUE(imageio::read_file(opt.output, &h));
        IMAGEINFO info{};
        ASSERT_EQ(PyxGetImageInfo(h, &info), 0);
        const LONG hdpi = dpi_of(info.xres), vdpi = dpi_of(info.yres);
        // The scan must be exactly 40 by 30 mm at the file's resolution. For example, 40 * 11811 /
        // 1000 = 472 columns.
        EXPECT_EQ(info.cx, 40 * info.xres / 1000);
        EXPECT_EQ(info.cy, 30 * info.yres / 1000);
        // The last four columns and the last two rows are not compared, and row 0 is skipped
        // because y starts at 1.
        const LONG width = info.cx - 4, height = info.cy - 2;
        std::vector<double> got, want;
        double meanGot = 0, meanWant = 0;
        long agree = 0, judged = 0;
        const bool lineArt = c.mode.bit == SPIMODE_MONO_TXT || c.mode.bit == SPIMODE_COLOR_TXT;
        // Line art thresholds at 128; a sample well away from it must land
        // on its side.
        auto judge = [&](double level, bool set) {
            if (std::abs(level - 128.0) < 24.0) return;
            ++judged;
            agree += (level >= 128.0) == set;
        };
        std::vector<BYTE> truth(3 * static_cast<size_t>(width));
        // Samples every third row. Rows and columns are turned into millimetres (25.4 / dpi each)
        // so the page can be sampled over the same band that the scan row covers.
        for (LONG y = 1; y < height; y += 3) {
            page->sample(y * 25.4 / vdpi, (y + 1) * 25.4 / vdpi, 0.0, 25.4 / hdpi, width,
                         truth.data());
            for (LONG x = 0; x < width; ++x) {
                LONG index = -1;
                RGBCOLOR col{};
                PyxGetImagePixel(h, x, y, &index, &col);
                const BYTE *t = &truth[3 * static_cast<size_t>(x)];
                // Grey is weighted 77, 150 and 29 out of 256 on t[0], t[1] and t[2]. t[0] is
                // compared with red in the 24-bit branch.
                const double g = (77.0 * t[0] + 150.0 * t[1] + 29.0 * t[2]) / 256.0;
                if (info.bitsperpixel == 24) {
                    got.insert(got.end(), {double(col.red), double(col.green), double(col.blue)});
                    want.insert(want.end(), {double(t[0]), double(t[1]), double(t[2])});
                } else if (info.imagetype == 2 && info.bitsperpixel >= 4) {
                    // A 4-bit grey index of 0 to 15 is scaled by 17 so that 15 becomes 255.
                    got.push_back(info.bitsperpixel == 4 ? index * 17.0 : index);
                    want.push_back(g);
                } else if (lineArt && info.imagetype == 3) {
                    judge(t[0], col.red != 0);
                    judge(t[1], col.green != 0);
                } else if (lineArt) {
                    judge(g, index != 0);
                } else if (info.imagetype == 3) {
                    // Dithered colours: their mean over the page follows it.
                    meanGot += col.red + col.green;
                    meanWant += t[0] + t[1];
                } else {
                    // In other modes each pel is treated as fully on or off, and only the mean
                    // over the page is compared.
                    meanGot += index ? 255.0 : 0.0;
                    meanWant += g;
                }
            }
        }
        // Line art must judge more than 1000 samples with over 97% on the right side. Grey and
        // colour must reach 30 dB, or 26 dB for 4K colours and 16 greys. The dithered means must
        // agree within 20%.
        if (lineArt) {
            ASSERT_GT(judged, 1000);
            EXPECT_GT(double(agree) / double(judged), 0.97);
        } else if (!got.empty()) {
            const bool coarse = c.mode.bit == SPIMODE_COLOR4K || c.mode.bit == SPIMODE_GRAY16;
            EXPECT_GT(psnr(got, want), coarse ? 26.0 : 30.0);
        } else {
            EXPECT_NEAR(meanGot / meanWant, 1.0, 0.2);
        }
        PyxDeleteImage(h);
    }
}

} // namespace
