// Round trips of every kind of image through every format, in both row
// orders and at odd widths: what the format can hold comes back exactly
// (kind, colour map, pixels, resolution); what it cannot comes back as the
// nearest kind with the same colours (JPEG: nearly the same).

#include "helpers.h"

#include <tempdir.h>

#include <cstdio>
#include <filesystem>

using namespace imageio;
using namespace imageio_test;

namespace {

struct Size
{
    LONG cx, cy;
};
constexpr Size kSizes[] = {{1, 1}, {3, 2}, {13, 7}, {33, 17}};

// What each format gives back for each kind: image type and bits, or 0 when
// the kind is kept as it is.
struct Expect
{
    LONG type = 0, bits = 0;
    bool kept() const { return type == 0; }
};

Expect expected(Format f, const Kind &k)
{
    const bool palette = k.type == PYX_IMAGETYPE_PALETTE;
    switch (f) {
    case Format::Png:
    case Format::Tiff:
    case Format::Bmp:
        return {};
    case Format::Pnm:
        return palette ? Expect{PYX_IMAGETYPE_TRUECOLOR, 24} : Expect{};
    case Format::Jpeg:
        if (palette) return {PYX_IMAGETYPE_TRUECOLOR, 24};
        if (k.type == PYX_IMAGETYPE_TRUECOLOR) return {PYX_IMAGETYPE_TRUECOLOR, 24};
        return {PYX_IMAGETYPE_GRAY, 8};
    }
    return {};
}

constexpr Format kFormats[] = {Format::Png, Format::Tiff, Format::Jpeg, Format::Bmp, Format::Pnm};

} // namespace

TEST(ImageioRoundTrip, EveryKindThroughEveryFormat)
{
    for (Format f : kFormats) {
        for (const Kind &k : kKinds) {
            for (Size s : kSizes) {
                for (RowOrder order : {RowOrder::TopDown, RowOrder::BottomUp}) {
                    SCOPED_TRACE(std::string(format_name(f)) + " " + k.name + " " +
                                 std::to_string(s.cx) + "x" + std::to_string(s.cy) +
                                 (order == RowOrder::TopDown ? " top-down" : " bottom-up"));
                    const bool lossy = f == Format::Jpeg;
                    Image src = make_image(k, s.cx, s.cy, lossy);
                    WriteOptions wo;
                    wo.order = order;
                    wo.jpegQuality = 100;
                    std::vector<BYTE> bytes;
                    Result w = write_memory(src.get(), f, bytes, wo);
                    ASSERT_TRUE(w) << w.message;
                    EXPECT_EQ(sniff_format(bytes), f);

                    HIMAGE h = nullptr;
                    Result r = read_memory(bytes, &h, order);
                    ASSERT_TRUE(r) << r.message;
                    Image back(h);
                    const IMAGEINFO info = info_of(h);
                    const Expect e = expected(f, k);
                    if (e.kept()) {
                        expect_same_image(src.get(), h);
                    } else {
                        EXPECT_EQ(info.imagetype, e.type);
                        EXPECT_EQ(info.bitsperpixel, e.bits);
                        const double diff = mean_difference(src.get(), h);
                        if (lossy) {
                            EXPECT_LT(diff, 6.0);
                        } else {
                            EXPECT_EQ(diff, 0.0);
                        }
                    }
                    if (f == Format::Pnm) {
                        EXPECT_EQ(info.xres, 0);
                    } else {
                        EXPECT_EQ(info.xres, 11811);
                        EXPECT_EQ(info.yres, 3937);
                    }
                }
            }
        }
    }
}

// Written in one row order and read in the other, the picture comes back
// upside down: the row order really reaches the file.
TEST(ImageioRoundTrip, RowOrderReachesTheFile)
{
    for (Format f : {Format::Png, Format::Tiff, Format::Bmp, Format::Pnm}) {
        for (const Kind &k : kKinds) {
            SCOPED_TRACE(std::string(format_name(f)) + " " + k.name);
            Image src = make_image(k, 13, 5);
            std::vector<BYTE> bytes;
            ASSERT_TRUE(write_memory(src.get(), f, bytes));
            HIMAGE h = nullptr;
            ASSERT_TRUE(read_memory(bytes, &h, RowOrder::BottomUp));
            Image back(h);
            EXPECT_EQ(mean_difference(src.get(), h, /*flipped=*/true), 0.0);
            EXPECT_GT(mean_difference(src.get(), h, /*flipped=*/false), 0.0);
        }
    }
}

// A bi-level or gray image whose colours a caller changed is no gray ramp:
// it is written as a palette so that its colours survive.
TEST(ImageioRoundTrip, BilevelWithOtherColoursKeepsThem)
{
    Image src = make_image(kKinds[0], 9, 4);
    const RGBCOLOR map[2] = {{0, 0, 255}, {255, 255, 0}};
    ASSERT_EQ(PyxSetColormapEntries(src.get(), 0, 2, map), 0);
    for (Format f : {Format::Png, Format::Tiff, Format::Bmp, Format::Pnm}) {
        SCOPED_TRACE(format_name(f));
        std::vector<BYTE> bytes;
        ASSERT_TRUE(write_memory(src.get(), f, bytes));
        HIMAGE h = nullptr;
        ASSERT_TRUE(read_memory(bytes, &h));
        Image back(h);
        EXPECT_EQ(mean_difference(src.get(), h), 0.0);
    }
}

TEST(ImageioRoundTrip, FilesByExtension)
{
    const zevtest::TempDir tmp;
    const auto &dir = tmp.path();
    Image src = make_image(kKinds[5], 20, 10);
    for (const char *name : {"a.png", "a.TIF", "a.tiff", "a.bmp", "a.ppm", "a.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        Result w = write_file(src.get(), path);
        ASSERT_TRUE(w) << w.message;
        EXPECT_FALSE(std::filesystem::exists(path + ".part"));
        HIMAGE h = nullptr;
        Result r = read_file(path, &h);
        ASSERT_TRUE(r) << r.message;
        Image back(h);
        EXPECT_EQ(info_of(h).cx, 20);
        EXPECT_EQ(format_from_path(path), sniff_format([&] {
                      std::vector<BYTE> d;
                      FILE *f = std::fopen(path.c_str(), "rb");
                      BYTE buf[16];
                      d.assign(buf, buf + std::fread(buf, 1, sizeof buf, f));
                      std::fclose(f);
                      return d;
                  }()));
    }
    EXPECT_EQ(format_from_path("x.pgm"), Format::Pnm);
    EXPECT_EQ(format_from_path("x.jpeg"), Format::Jpeg);
    EXPECT_EQ(format_from_path("x.gif"), std::nullopt);
    EXPECT_EQ(format_from_path("png"), std::nullopt);
}

// Resolutions that JPEG cannot hold in dots per inch come back through dots
// per centimetre, within what that unit can say.
TEST(ImageioRoundTrip, JpegResolutionUnits)
{
    struct Case
    {
        LONG ppm, expect;
    };
    for (Case c : {Case{11811, 11811}, Case{3937, 3937}, Case{1000, 1000}, Case{12345, 12362}}) {
        SCOPED_TRACE(c.ppm);
        Image src = make_image(kKinds[2], 8, 8, true, 1, c.ppm, c.ppm);
        std::vector<BYTE> bytes;
        ASSERT_TRUE(write_memory(src.get(), Format::Jpeg, bytes));
        HIMAGE h = nullptr;
        ASSERT_TRUE(read_memory(bytes, &h));
        Image back(h);
        EXPECT_EQ(info_of(h).xres, c.expect);
    }
}
