// The picture view of document windows: every pixel format drawn in the
// image's own colours, row 0 at the bottom, scaled to fit with its aspect
// kept and centred on dark grey.

#include <imageview.h>
#include <pmgpi.h>
#include <pmsim.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr char kClass[] = "ImageViewTest";
constexpr LONG kX = 100, kY = 100, kCx = 200, kCy = 100; // the window on the desktop

ULONG rgb(const RGBCOLOR &c)
{
    return ULONG{c.red} << 16 | ULONG{c.green} << 8 | c.blue;
}

class ImageViewTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        zev::pm::reset();
        zev::gpi::reset_desktop(640, 480);
        WinRegisterClass(WinInitialize(0), kClass, pmkit::ImageView::WndProc, CS_SIZEREDRAW, 4);
    }
    void TearDown() override { zev::pm::reset(); }

    // A window of the class showing the view (or none), painted.
    HWND show(std::unique_ptr<pmkit::ImageView> view)
    {
        const HWND hwnd = WinCreateWindow(HWND_DESKTOP, kClass, "", WS_VISIBLE, kX, kY, kCx, kCy,
                                          NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        WinSetWindowPtr(hwnd, 0, view.release());
        WinInvalidateRect(hwnd, nullptr, FALSE);
        zev::pm::run_until_idle();
        return hwnd;
    }
    static ULONG pel(LONG x, LONG y) { return zev::gpi::desktop_pel(kX + x, kY + y); }
};

// An image whose left half is colour `left` and right half `right`, its
// bottom row (row 0) a third colour so that the row order shows.
HIMAGE two_halves(LONG cx, LONG cy, LONG bits, RGBCOLOR left, RGBCOLOR right, RGBCOLOR bottom)
{
    HIMAGE h = nullptr;
    const LONG type = bits == 24 ? PYX_IMAGETYPE_TRUECOLOR : PYX_IMAGETYPE_PALETTE;
    EXPECT_EQ(PyxCreateImage(&h, cx, cy, bits, 3780, 3780, type), 0);
    const RGBCOLOR map[3] = {left, right, bottom};
    if (bits <= 8) PyxSetColormapEntries(h, 0, bits == 1 ? 2 : 3, map);
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x) {
            const LONG index = y < 2 && bits > 1 ? 2 : x < cx / 2 ? 0 : 1;
            PyxSetImagePixel(h, x, y, index, &map[index]);
        }
    return h;
}

TEST_F(ImageViewTest, EveryPixelFormatInItsOwnColours)
{
    const RGBCOLOR navy{128, 0, 0}, yellow{0, 255, 255}, green{0, 200, 0};
    for (LONG bits : {1, 4, 8, 24}) {
        SCOPED_TRACE(bits);
        HIMAGE h = two_halves(40, 20, bits, navy, yellow, green);
        auto view = std::make_unique<pmkit::ImageView>(h, true);
        ASSERT_TRUE(view->valid());
        EXPECT_EQ(view->image(), h);
        const HWND hwnd = show(std::move(view));
        // The image has the window's aspect and fills it.
        EXPECT_EQ(pel(50, 50), rgb(navy));
        EXPECT_EQ(pel(150, 50), rgb(yellow));
        EXPECT_EQ(pel(1, 98), rgb(navy));
        EXPECT_EQ(pel(198, 98), rgb(yellow));
        if (bits > 1) {
            EXPECT_EQ(pel(100, 2), rgb(green)); // row 0 is at the bottom
        }
        WinDestroyWindow(hwnd);
    }
}

TEST_F(ImageViewTest, ScaledToFitWithItsAspectAndCentred)
{
    const HWND empty = show(nullptr);
    const ULONG grey = pel(100, 50);
    WinDestroyWindow(empty);

    const RGBCOLOR red{0, 0, 255}, blue{255, 0, 0};
    // A square picture in the 200 x 100 window: 100 x 100 in the middle.
    const HWND hwnd =
        show(std::make_unique<pmkit::ImageView>(two_halves(30, 30, 24, red, blue, red), true));
    EXPECT_EQ(pel(10, 50), grey);
    EXPECT_EQ(pel(190, 50), grey);
    EXPECT_EQ(pel(60, 50), rgb(red));
    EXPECT_EQ(pel(140, 50), rgb(blue));
    WinDestroyWindow(hwnd);
}

TEST_F(ImageViewTest, NoImageGivesNoViewAndAnOwnedImageGoesWithTheView)
{
    EXPECT_FALSE(pmkit::ImageView(nullptr, false).valid());
    // Not owned: the image outlives the view.
    HIMAGE h = nullptr;
    ASSERT_EQ(PyxCreateImage(&h, 4, 4, 8, 3780, 3780, PYX_IMAGETYPE_GRAY), 0);
    {
        pmkit::ImageView view(h, false);
        EXPECT_TRUE(view.valid());
    }
    IMAGEINFO info{};
    EXPECT_EQ(PyxGetImageInfo(h, &info), 0);
    EXPECT_EQ(info.cx, 4);
    PyxDeleteImage(h);
}

} // namespace
