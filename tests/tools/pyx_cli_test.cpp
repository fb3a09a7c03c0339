// pyx_cli_test.cpp -- runs the built pyx program as a user would and
// compares what it writes with what the library gives directly.
//
// Every operation runs on small seeded fixtures (PNG files in the test's
// scratch folder); the expected result is the library call on the same
// image, encoded as PNG the way pyx encodes it, so the files must be equal
// byte for byte.
#include "pyx_tool.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace pyxtest;

// One operation run through pyx and through the library.
struct Case
{
    // Shown by SCOPED_TRACE and used for the output file's name, "<label>.png".
    const char *label;
    // The loop appends the fixture's path and then the output path after these.
    std::vector<std::string> args; // before INPUT OUTPUT
    // A fixture name for in(); expect gets its own fresh read of the same file.
    const char *fixture;
    // Makes the expected image from the fixture (which it may change in
    // place and return).
    std::function<Image(Image)> expect;
};

// Wraps a library call that changes the image in place: the call must return 0, and the same
// image, changed, becomes the expected result.
template <class F> std::function<Image(Image)> in_place(F f)
{
    return [f](Image img) {
        EXPECT_EQ(f(img.get()), 0);
        return img;
    };
}

// Wraps a library call that makes a new image through its last argument, and returns an Image
// holding that handle; if the call fails, h stays null and the loop's ASSERT_TRUE on the expected
// image stops the test.
template <class F> std::function<Image(Image)> made(F f)
{
    return [f](Image img) {
        HIMAGE h = nullptr;
        EXPECT_EQ(f(img.get(), &h), 0);
        return Image(h);
    };
}

// Seeds the library's generator and the C runtime's alike, so whichever one an operation draws
// from repeats the sequence pyx was given with --seed; it is called right before each library call
// so that no earlier call has moved it.
void seed(ULONG s)
{
    PyxSrand(s);
    std::srand(s);
}

TEST_F(PyxTool, EveryOperationGivesWhatTheLibraryGives)
{
    // RGBCOLOR's fields run blue, green, red, so red is {0, 0, 255} and blue {255, 0, 0}.
    const RGBCOLOR red{0, 0, 255}, blue{255, 0, 0};
    const std::vector<Case> cases = {
        {"gray",
         {"gray", "--levels", "16", "--size", "11x9"},
         "truecolor",
         made([](HIMAGE s, HIMAGE *d) { return PyxConvertToGrayscale(nullptr, s, d, 11, 9, 16); })},
        {"rgb", {"rgb"}, "palette8", made([](HIMAGE s, HIMAGE *d) {
             return PyxConvertToRgb(nullptr, s, d, 0, 0);
         })},
        {"channel", {"channel", "--channel", "green"}, "truecolor", made([](HIMAGE s, HIMAGE *d) {
             return PyxExtractChannel(nullptr, s, d, 1);
         })},
        {"invert", {"invert"}, "palette4", in_place([](HIMAGE h) {
             return PyxInvertImage(nullptr, h);
         })},
        {"mono threshold",
         {"mono", "-m", "threshold", "--level", "40"},
         "gray8",
         made([](HIMAGE s, HIMAGE *d) {
             return PyxConvertToMonochrome(nullptr, s, d, 0, 0, 1, 40, 1, 0, 0);
         })},
        {"mono ordered",
         {"mono", "--method=ordered", "--matrix", "c16", "--size", "50%"},
         "truecolor",
         made([](HIMAGE s, HIMAGE *d) {
             // --size 50% gives 11 x 8: half of 23 x 17 (391 pixels, the truecolor fixture's
             // count) is 11.5 x 8.5, rounded down.
             return PyxConvertToMonochrome(nullptr, s, d, 11, 8, 2, 50, 14, 0, 0);
         })},
        {"mono diffusion",
         {"mono", "-k", "jarvis", "--damping", "10", "--noise", "30", "--seed", "7"},
         "gray4",
         made([](HIMAGE s, HIMAGE *d) {
             // --seed 7 is repeated here before the library call, so the result with --noise can
             // be equal byte for byte.
             seed(7);
             return PyxConvertToMonochrome(nullptr, s, d, 0, 0, 3, 50, 3, 10, 30);
         })},
        {"dither-rgb", {"dither-rgb"}, "truecolor", made([](HIMAGE s, HIMAGE *d) {
             return PyxDitherRgb(nullptr, s, d);
         })},
        {"palette optimal",
         {"palette", "--colors", "5"},
         "truecolor",
         made([](HIMAGE s, HIMAGE *d) {
             return PyxConvertToPalette(nullptr, s, d, 0, 0, 3, 1, PYXPAL_OPTIMAL, 5, nullptr);
         })},
        {"palette primaries",
         {"palette", "--palette", "primaries"},
         "truecolor",
         made([](HIMAGE s, HIMAGE *d) {
             return PyxConvertToPalette(nullptr, s, d, 0, 0, 3, 1, PYXPAL_PRIMARIES, 8, nullptr);
         })},
        {"palette 8-8-4", {"palette", "--palette", "8-8-4"}, "gray8", made([](HIMAGE s, HIMAGE *d) {
             return PyxConvertToPalette(nullptr, s, d, 0, 0, 3, 1, PYXPAL_CUBE884, 256, nullptr);
         })},
        {"palette cube", {"palette", "--cube", "4x5x3"}, "truecolor", made([](HIMAGE s, HIMAGE *d) {
             // --cube 4x5x3 becomes 0x040503, one byte for each count in the same order.
             return PyxConvertToPalette(nullptr, s, d, 0, 0, 2, 1, 0x040503, 256, nullptr);
         })},
        {"compatible",
         {"compatible", "--like", PyxTool::in("palette4")},
         "truecolor",
         made([](HIMAGE s, HIMAGE *d) {
             // The model is read inside the lambda from the same path that pyx gets with --like.
             Image model = read(PyxTool::in("palette4"));
             return PyxCreateCompatibleImage(nullptr, model.get(), s, d, 0, 0);
         })},
        {"scale", {"scale", "--size", "7x5"}, "bilevel", made([](HIMAGE s, HIMAGE *d) {
             return PyxScaleImage(nullptr, s, d, 7, 5);
         })},
        {"scale keeps aspect", {"scale", "-s", "46x"}, "palette4", made([](HIMAGE s, HIMAGE *d) {
             // -s 46x leaves the height open: palette4 is 23 x 17, so doubling the width to 46
             // doubles the height to 34.
             return PyxScaleImage(nullptr, s, d, 46, 34);
         })},
        {"resample", {"resample", "--size", "40x30"}, "gray8", made([](HIMAGE s, HIMAGE *d) {
             return PyxResampleImage(nullptr, s, d, 40, 30);
         })},
        {"rotate",
         {"rotate", "--angle", "450", "--background", "red"},
         "palette8",
         made([&](HIMAGE s, HIMAGE *d) { return PyxRotateImage(nullptr, s, d, 450, &red); })},
        {"rotate quarter", {"rotate", "-a", "-900"}, "bilevel", made([](HIMAGE s, HIMAGE *d) {
             const RGBCOLOR white{255, 255, 255};
             return PyxRotateImage(nullptr, s, d, -900, &white);
         })},
        {"crop", {"crop", "--rect", "5x4+3+2"}, "gray4", made([](HIMAGE s, HIMAGE *d) {
             // --rect WxH+X+Y: 5x4+3+2 gives x 3, y 2, width 5, height 4; this call takes no
             // leading null argument.
             return PyxCopySubImage(s, d, 3, 2, 5, 4);
         })},
        {"fill-rect value",
         {"fill-rect", "--rect", "2,3,6,5", "--value", "9"},
         "gray4",
         in_place([](HIMAGE h) { return PyxFillSubImage(nullptr, h, 2, 3, 6, 5, 9, nullptr); })},
        {"fill-rect colour",
         {"fill-rect", "--rect", "6x5+2+3", "--colour", "#0000ff"},
         "truecolor",
         in_place([&](HIMAGE h) { return PyxFillSubImage(nullptr, h, 2, 3, 6, 5, 0, &blue); })},
        {"flip", {"flip", "--horizontal", "--vertical"}, "palette4", in_place([](HIMAGE h) {
             // The two results are joined with |, which runs both flips and fails the expectation
             // if either returns nonzero.
             return PyxFlipImageHorizontal(nullptr, h) | PyxFlipImageVertical(nullptr, h);
         })},
        {"flip default", {"flip"}, "bilevel", in_place([](HIMAGE h) {
             // Without a direction option, flip flips horizontally.
             return PyxFlipImageHorizontal(nullptr, h);
         })},
        {"convolve named", {"convolve", "--kernel", "sharpen"}, "truecolor", in_place([](HIMAGE h) {
             // The sharpen kernel's weights in row order, with divisor 1 and offset 0.
             const LONG k[] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
             return PyxConvolImage(nullptr, h, 3, k, 1, 0);
         })},
        {"convolve weights",
         {"convolve", "-k", "1,1,1 1,1,1 1,1,1", "--divisor", "8", "--offset", "3"},
         "gray8",
         in_place([](HIMAGE h) {
             // "1,1,1 1,1,1 1,1,1" is read as rows separated by spaces, nine weights in all.
             const LONG k[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
             return PyxConvolImage(nullptr, h, 3, k, 8, 3);
         })},
        {"convolve file",
         {"convolve", "--kernel-file", (PyxTool::dir_ / "kernel.txt").string(), "--offset", "-4"},
         "truecolor",
         in_place([](HIMAGE h) {
             // The divisor 16 is the sum of these nine weights, 1+2+1+2+4+2+1+2+1.
             const LONG k[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
             return PyxConvolImage(nullptr, h, 3, k, 16, -4);
         })},
        {"median", {"median", "--size", "3", "--threshold", "10"}, "gray8", in_place([](HIMAGE h) {
             return PyxFilterImage(nullptr, h, 3, 10);
         })},
        {"sigma", {"sigma", "--size", "5"}, "gray8", in_place([](HIMAGE h) {
             return PyxSigmaFilter8G(nullptr, h, 5);
         })},
        {"noise", {"noise", "--strength", "20", "--seed", "5"}, "truecolor", in_place([](HIMAGE h) {
             // Seeded with 5, as --seed 5 seeds pyx.
             seed(5);
             return PyxAddNoise(nullptr, h, 20);
         })},
        {"add", {"add", "--with", PyxTool::in("truecolor2")}, "truecolor", in_place([](HIMAGE h) {
             // The second image is read from the same path that is given to --with.
             Image with = read(PyxTool::in("truecolor2"));
             return PyxAddImage(nullptr, h, with.get());
         })},
        {"water-drop", {"water-drop"}, "gray8", made([](HIMAGE s, HIMAGE *d) {
             return PyxFilterWaterDrop(nullptr, s, d);
         })},
        {"hue-saturation",
         {"hue-saturation", "--hue", "90", "--saturation", "-30"},
         "palette8",
         in_place([](HIMAGE h) { return PyxFilterImageHS(nullptr, h, 90, -30); })},
        {"brightness-contrast",
         {"brightness-contrast", "--brightness", "10", "--contrast", "30"},
         "truecolor",
         in_place([](HIMAGE h) { return PyxFilterImageBC(nullptr, h, 10, 30); })},
        {"mosaic", {"mosaic", "--block", "4"}, "truecolor", in_place([](HIMAGE h) {
             return PyxMosaic(nullptr, h, 4);
         })},
        {"displace",
         {"displace", "--map", PyxTool::in("gray8b"), "--dx", "30", "--dy", "-20", "--stretch"},
         "truecolor",
         in_place([](HIMAGE h) {
             Image map = read(PyxTool::in("gray8b"));
             return PyxDisplaceImage(nullptr, h, map.get(), 30, -20, 1);
         })},
        {"diffuse",
         {"diffuse", "--range-x", "2", "--range-y", "1", "--seed", "3"},
         "palette8",
         in_place([](HIMAGE h) {
             seed(3);
             return PyxDiffuseImage(nullptr, h, 2, 1);
         })},
        {"merge",
         {"merge", "--image", PyxTool::in("truecolor2"), "--alpha", PyxTool::in("alpha"), "--at",
          "3,-2"},
         "truecolor",
         in_place([](HIMAGE h) {
             Image src = read(PyxTool::in("truecolor2"));
             Image alpha = read(PyxTool::in("alpha"));
             // The alpha fixture is attached to the source before merging, as --alpha asks; --at
             // 3,-2 becomes the offset (3, -2).
             EXPECT_EQ(PyxSetImageAlpha(src.get(), alpha.get()), 0);
             return PyxMergeImage(nullptr, h, src.get(), 3, -2);
         })},
        {"line",
         {"line", "--from", "1,2", "--to", "20,14", "--width", "3", "--color", "255,0,0"},
         "truecolor",
         in_place([&](HIMAGE h) {
             // --width 3 corresponds to a 3 x 3 brush of nine full weights, coloured with the
             // shared red.
             const LONG w[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
             PYXBRUSH *b = nullptr;
             EXPECT_EQ(PyxCreateBrush(&b, 3, 3, w), 0);
             PyxSetBrushColor(b, 0, &red);
             const LONG rc = PyxDrawLine(h, 1, 2, 20, 14, b);
             // The brush is deleted before returning, whatever PyxDrawLine returned.
             PyxDeleteBrush(b);
             return rc;
         })},
        {"flood",
         {"flood", "--at", "4,5", "--tolerance", "90", "--value", "3"},
         "gray8",
         in_place([](HIMAGE h) { return PyxFloodFill(nullptr, h, 4, 5, 90, 90, 90, 3, nullptr); })},
        {"flood colour",
         {"flood", "--at", "0,0", "-t", "60,80,100", "-c", "blue"},
         "truecolor",
         in_place([&](HIMAGE h) { return PyxFloodFill(nullptr, h, 0, 0, 60, 80, 100, 0, &blue); })},
        {"gradient",
         {"gradient", "--from", "2,3", "--to", "20,10", "--start", "10", "--end", "200"},
         "gray8",
         in_place([](HIMAGE h) {
             // --start 10 and --end 200 on a gray image become gray colours whose three components
             // are equal.
             const RGBCOLOR c1{10, 10, 10}, c2{200, 200, 200};
             return PyxGradientFill(nullptr, h, 2, 3, 20, 10, 0, 200, &c2, 10, &c1);
         })},
        {"gradient dithered",
         {"gradient", "--dither", "--to", "0,16", "--start", "red", "--end", "blue"},
         "truecolor",
         in_place([&](HIMAGE h) {
             // The expected line starts at 0,0 because no --from is given; --to 0,16 ends it.
             const LONG line[4] = {0, 0, 0, 16};
             // Each end colour's gray level is the sum of the three lut_* entries for its
             // components, shifted right by 8: red takes lut_gr[255], blue lut_gb[255].
             const LONG gray[2] = {(lut_gr[255] + lut_gg[0] + lut_gb[0]) >> 8,
                                   (lut_gr[0] + lut_gg[0] + lut_gb[255]) >> 8};
             const RGBCOLOR colours[2] = {red, blue};
             return PyxLinearGradient(h, line, gray, colours);
         })},
        {"polygon",
         {"polygon", "--points", "2,2 20,3", "--points", "10,15"},
         "gray8",
         in_place([](HIMAGE h) {
             // The two --points options are joined into one list of three points.
             const POINTL p[] = {{2, 2}, {20, 3}, {10, 15}};
             return fill_polygon_quietly(h, 3, p);
         })},
        {"contours drawn", {"contours", "--draw", "--value", "128"}, "mask", in_place([](HIMAGE h) {
             // The contours are drawn by joining consecutive points with a 1 x 1 brush of value
             // 128; the inner loop stops at the last point, which has no next.
             PYXCONTOUR *list = nullptr;
             EXPECT_EQ(PyxExtractContours(h, &list, 0), 0);
             const LONG w = 255;
             PYXBRUSH *b = nullptr;
             PyxCreateBrush(&b, 1, 1, &w);
             PyxSetBrushColor(b, 128, nullptr);
             for (PYXCONTOUR *c = list; c; c = c->next)
                 for (PYXCONTOURPT *p = c->first; p && p->next; p = p->next)
                     PyxDrawLine(h, p->x, p->y, p->next->x, p->next->y, b);
             PyxDeleteBrush(b);
             // The list's deletion result becomes the call's result, so a failure there fails the
             // case.
             return PyxDeleteContourList(list);
         })},
    };
    // Each case runs pyx on the fixture, then compares standard output and the output file's bytes
    // with the PNG encoding of the library's result.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string output = out(std::string(c.label) + ".png");
        std::vector<std::string> args = c.args;
        args.push_back(in(c.fixture));
        args.push_back(output);
        const Outcome r = run_pyx(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "nothing but the image is written";
        Image expected = c.expect(read(in(c.fixture)));
        // A made() call that failed leaves a null image; stopping here keeps png_of from getting
        // it.
        ASSERT_TRUE(expected.get());
        EXPECT_TRUE(png_of(expected.get()) == file_bytes(output));
        // HasFailure covers the whole test, so once any case has failed, every later case also
        // gets this pixel-by-pixel comparison.
        if (HasFailure()) imageio_test::expect_same_image(expected.get(), read(output).get());
    }
}

// The names of matrices, kernels and fixed palettes against the library's
// numbers: each must give what its number gives.
TEST_F(PyxTool, EveryMatrixKernelAndPaletteName)
{
    struct Named
    {
        std::vector<std::string> args;
        std::function<LONG(HIMAGE, HIMAGE *)> call;
    };
    std::vector<Named> named;
    // Matrix names against the variant numbers the library takes as the eighth argument.
    const std::pair<const char *, LONG> matrices[] = {{"2", 1},   {"4", 2},   {"8", 3},   {"16", 4},
                                                      {"c4", 12}, {"c8", 13}, {"c16", 14}};
    for (const auto &[name, variant] : matrices)
        named.push_back(
            {{"mono", "-m", "ordered", "--matrix", name}, [v = variant](HIMAGE s, HIMAGE *d) {
                 return PyxConvertToMonochrome(nullptr, s, d, 0, 0, 2, 50, v, 0, 0);
             }});
    const std::pair<const char *, LONG> kernels[] = {{"floyd", 1}, {"stucki", 2}, {"jarvis", 3}};
    for (const auto &[name, variant] : kernels)
        named.push_back(
            {{"mono", "--kernel", name, "--level", "60", "--noise", "50", "--seed", "9"},
             [v = variant](HIMAGE s, HIMAGE *d) {
                 seed(9);
                 return PyxConvertToMonochrome(nullptr, s, d, 0, 0, 3, 60, v, 0, 50);
             }});
    // Each count is the cube's product: 6*7*6 = 252, 5*9*5 = 225, 6*6*6 = 216.
    const std::tuple<const char *, LONG, LONG> palettes[] = {{"6-7-6", PYXPAL_CUBE676, 252},
                                                             {"5-9-5", PYXPAL_CUBE595, 225},
                                                             {"6-6-6", PYXPAL_CUBE666, 216}};
    for (const auto &[name, spec, count] : palettes)
        named.push_back(
            {{"palette", "--palette", name}, [sp = spec, n = count](HIMAGE s, HIMAGE *d) {
                 return PyxConvertToPalette(nullptr, s, d, 0, 0, 3, 1, sp, n, nullptr);
             }});
    for (const auto &n : named) {
        std::string shown;
        for (const auto &a : n.args) shown += " " + a;
        SCOPED_TRACE(shown);
        auto args = n.args;
        args.push_back(in("truecolor"));
        // Every name writes the same named.png; each run replaces it before it is compared.
        args.push_back(out("named.png"));
        const Outcome r = run_pyx(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Image src = read(in("truecolor"));
        HIMAGE h = nullptr;
        // The library call runs on a separately read copy of the fixture.
        ASSERT_EQ(n.call(src.get(), &h), 0);
        Image expected(h);
        EXPECT_TRUE(png_of(expected.get()) == file_bytes(out("named.png")));
    }
}

TEST_F(PyxTool, PaletteFromAColourMapFileAndSavedMap)
{
    // --save-map writes the result's colours; --map diffuses onto them.
    const std::string map = out("five.map");
    const Outcome made =
        run_pyx({"palette", "--colors", "5", "--save-map", map, in("truecolor"), out("p5.png")});
    ASSERT_EQ(made.status, 0) << made.err;
    LONG count = 0;
    RGBCOLOR *colours = nullptr;
    ASSERT_EQ(PyxLoadColorMap(map.c_str(), &count, &colours), 0);
    EXPECT_EQ(count, 16); // a 4-bit result keeps 16 map entries
    const Outcome r = run_pyx({"palette", "--map", map, in("truecolor2"), out("pmap.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    Image src = read(in("truecolor2"));
    HIMAGE h = nullptr;
    // The expected image maps truecolor2 onto the loaded colours, with spec 0 and the map's own
    // count, matching what --map is given.
    ASSERT_EQ(PyxConvertToPalette(nullptr, src.get(), &h, 0, 0, 3, 1, 0, count, colours), 0);
    Image expected(h);
    // The colours are freed only after the expected image has been made from them.
    _freemem(colours);
    EXPECT_TRUE(png_of(expected.get()) == file_bytes(out("pmap.png")));
}

TEST_F(PyxTool, ContoursArePrintedAsPolygons)
{
    const Outcome r = run_pyx({"contours", in("mask")});
    ASSERT_EQ(r.status, 0) << r.err;
    Image mask = read(in("mask"));
    PYXCONTOUR *list = nullptr;
    ASSERT_EQ(PyxExtractContours(mask.get(), &list, 0), 0);
    std::string expected;
    // The expected text has one line per contour, its points as "x,y" separated by spaces, in the
    // library's order.
    for (PYXCONTOUR *c = list; c; c = c->next) {
        std::string line;
        for (PYXCONTOURPT *p = c->first; p; p = p->next)
            line += (line.empty() ? "" : " ") + std::to_string(p->x) + "," + std::to_string(p->y);
        expected += line + "\n";
    }
    // The list is checked only after the text is built, since the loops handle an empty list.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2);
    PyxDeleteContourList(list);
    EXPECT_EQ(r.out, expected);
    // Besides matching the library, the output must hold this closed square, whose first point
    // comes again at the end.
    EXPECT_NE(r.out.find("10,19 10,10 19,10 19,19 10,19"), std::string::npos) << r.out;

    const Outcome one = run_pyx({"contours", "--max", "1", in("mask")});
    // --max 1 limits the output to one contour, so one line.
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1);
}

TEST_F(PyxTool, InfoDescribesTheImage)
{
    const Outcome r = run_pyx({"info", in("palette4")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("format: PNG\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("size: 23 x 17\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pixel format: 4-bit palette\n"), std::string::npos) << r.out;
    // 23 pixels at 4 bits are 92 bits, 11.5 bytes, so a line takes 12.
    EXPECT_NE(r.out.find("bytes per line: 12\n"), std::string::npos) << r.out;
    // 300 / 0.0254 ≈ 11811 pixels per metre, and 100 / 0.0254 ≈ 3937.
    EXPECT_NE(r.out.find("resolution: 11811 x 3937 pixels per metre (300 x 100 dpi)"),
              std::string::npos)
        << r.out;
    const Outcome t = run_pyx({"info", in("truecolor")});
    EXPECT_NE(t.out.find("colours: 391\n"), std::string::npos) << t.out; // all pixels differ
}

TEST_F(PyxTool, StandardInputAndOutput)
{
    const auto png = file_bytes(in("gray8"));
    // "-" for input and output: the fixture's bytes go to standard input and the image comes back
    // on standard output.
    const Outcome r = run_pyx({"invert", "-", "-"}, std::string(png.begin(), png.end()));
    ASSERT_EQ(r.status, 0) << r.err;
    Image img = read(in("gray8"));
    PyxInvertImage(nullptr, img.get());
    const auto expected = png_of(img.get());
    EXPECT_TRUE(std::vector<BYTE>(r.out.begin(), r.out.end()) == expected);

    // --format picks the format on standard output; -o names the output.
    const Outcome bmp = run_pyx({"flip", "--format", "bmp", "-o", "-", in("gray8")});
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    // A BMP file starts with the bytes "BM".
    EXPECT_EQ(bmp.out.substr(0, 2), "BM");
    // The polygon fill's span lines do not mix with the image.
    const Outcome poly = run_pyx({"polygon", "--points", "1,1 9,1 5,9", in("gray8"), "-"});
    ASSERT_EQ(poly.status, 0) << poly.err;
    // A PNG signature has one byte before "PNG", so bytes 1 to 3 show that no span lines came
    // before the image.
    EXPECT_EQ(poly.out.substr(1, 3), "PNG");
}

} // namespace
