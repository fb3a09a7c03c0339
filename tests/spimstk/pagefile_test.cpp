// A page image from a file: the device scans what the file shows, and a
// file that cannot be read leaves the test page in place with a reason.
#include "session.h"

#include <imageio/imageio.h>

namespace {

using namespace spimstk;

TEST(PageFile, TheDeviceScansTheImageInTheFile)
{
    zevtest::TestDir dir;
    // 200 x 40 pixels at 400 dpi: red on the left half, blue on the right.
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCreateImage(&h, 200, 40, 24, 15748, 15748, PYX_IMAGETYPE_TRUECOLOR), 0);
    const RGBCOLOR red{0, 0, 255}, blue{255, 0, 0};
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 200; ++x) PyxSetImagePixel(h, x, y, 0, x < 100 ? &red : &blue);
    ASSERT_TRUE(imageio::write_file(h, (dir.path() / "page.png").string()));
    PyxDeleteImage(h);

    Config c = zevtest::instant();
    c.pagePath = (dir.path() / "page.png").string();
    std::string err;
    auto dev = install(c, &err);
    EXPECT_EQ(err, "");
    HFILE hf = 0;
    ULONG action = 0;
    ASSERT_EQ(DosOpen(kDeviceName, &hf, &action, 0, 0, 1, 0x2012, nullptr), NO_ERROR);
    DEVPARAMS dp{};
    dp.usScanMode = SPIMODE_COLOR16M;
    dp.usHRes = dp.usVRes = 100;
    ULONG len = sizeof dp;
    DosDevIOCtl(hf, IOCTL_SPI, SPI_SETDEVPARAMS, &dp, sizeof dp, &len, nullptr, 0, nullptr);
    STARTSCAN ss{};
    len = sizeof ss;
    DosDevIOCtl(hf, IOCTL_SPI, SPI_STARTSCAN, &ss, sizeof ss, &len, nullptr, 0, nullptr);
    EXPECT_EQ(dev->lines_total(), 10u); // 40 rows at 400 dpi are 10 lines at 100
    std::vector<BYTE> buf(65535);
    ULONG got = 0;
    ASSERT_EQ(DosRead(hf, buf.data(), 65535, &got), NO_ERROR);
    EXPECT_EQ(got, 10u * 1239);
    // 100 dpi: four file pixels an element; element 24 is red, 26 blue, 60 paper.
    EXPECT_EQ((std::vector<BYTE>(buf.begin() + 3 * 24, buf.begin() + 3 * 24 + 3)),
              (std::vector<BYTE>{255, 0, 0}));
    EXPECT_EQ((std::vector<BYTE>(buf.begin() + 3 * 26, buf.begin() + 3 * 26 + 3)),
              (std::vector<BYTE>{0, 0, 255}));
    EXPECT_EQ((std::vector<BYTE>(buf.begin() + 3 * 60, buf.begin() + 3 * 60 + 3)),
              (std::vector<BYTE>{255, 255, 255}));
    DosClose(hf);
    uninstall();
}

TEST(PageFile, AnUnreadableFileFallsBackToTheTestPage)
{
    zevtest::TestDir dir;
    Config c = zevtest::instant();
    c.pagePath = "no-such-page.png";
    std::string err;
    install(c, &err);
    EXPECT_NE(err.find("no-such-page.png"), std::string::npos);
    uninstall();
}

} // namespace
