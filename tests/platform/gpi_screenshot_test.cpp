// Screenshots: the desktop or a rectangle of it as PNG, top row first.

#include "gpi_fixture.h"

#include <png.h>
#include <tempdir.h>

#include <cstdio>
#include <string>

using namespace gpitest;

namespace {

// Holds decoded pixels as tightly packed 8-bit RGB triplets, with row 0 the picture's top row.
struct Png
{
    png_uint_32 width = 0, height = 0;
    std::vector<png_byte> rgb;
    ULONG at(png_uint_32 x, png_uint_32 row) const
    {
        // Each pel takes three bytes and rows have no padding, so (4, 0) starts at byte 12.
        const png_byte *p = &rgb[(size_t{row} * width + x) * 3];
        // Packs the bytes as 0xRRGGBB so they compare directly with the colour constants used
        // below.
        return (ULONG{p[0]} << 16) | (ULONG{p[1]} << 8) | p[2];
    }
};

bool read_png(const std::string &path, Png &out)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set after the header is read, so finish_read converts any stored format to RGB
    // and PNG_IMAGE_SIZE gives width * height * 3.
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

} // namespace

TEST_F(GpiTest, ScreenshotOfTheDesktopAndOfARectangle)
{
    const zevtest::TempDir tmp;
    zev::gpi::reset_desktop(320, 200);
    const RECTL whole{0, 0, 320, 200};
    HPS d = zev::gpi::create_window_ps(whole, std::span<const RECTL>(&whole, 1));
    WinFillRect(d, &whole, CLR_WHITE);
    const RECTL bottom_left{0, 0, 10, 5};
    WinFillRect(d, &bottom_left, CLR_RED);
    const RECTL top_right{310, 195, 320, 200};
    WinFillRect(d, &top_right, CLR_BLUE);

    const std::string path = tmp.file("desktop.png");
    ASSERT_TRUE(zev::gpi::write_screenshot(path.c_str()));
    Png png;
    ASSERT_TRUE(read_png(path, png));
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, 200u);
    // Desktop y 0 is the bottom, so it lands in the last of the 200 rows.
    EXPECT_EQ(png.at(0, 199), 0xFF0000u); // the desktop's bottom is the picture's last row
    EXPECT_EQ(png.at(319, 0), 0x0000FFu);
    EXPECT_EQ(png.at(100, 100), 0xFFFFFFu);

    // One rectangle (one window), clipped to the desktop.
    const RECTL part{5, 2, 400, 4};
    const std::string part_path = tmp.file("part.png");
    ASSERT_TRUE(zev::gpi::write_screenshot(part_path.c_str(), &part));
    ASSERT_TRUE(read_png(part_path, png));
    // Clipped to the desktop: width 320 - 5 = 315, height 4 - 2 = 2.
    EXPECT_EQ(png.width, 315u);
    EXPECT_EQ(png.height, 2u);
    // Column 4 is desktop x 9, inside the red 10-pel-wide block; column 5 is desktop x 10, just
    // past it.
    EXPECT_EQ(png.at(4, 0), 0xFF0000u);
    EXPECT_EQ(png.at(5, 0), 0xFFFFFFu);

    // Nothing to write, or nowhere to write it.
    const RECTL outside{400, 400, 500, 500};
    // A rectangle wholly outside the desktop leaves nothing to write, so the call fails.
    EXPECT_FALSE(zev::gpi::write_screenshot(tmp.file("none.png").c_str(), &outside));
    EXPECT_FALSE(zev::gpi::write_screenshot("/nonexistent-dir/x.png"));
    EXPECT_FALSE(zev::gpi::write_screenshot(nullptr));
    zev::gpi::release_window_ps(d);
}
