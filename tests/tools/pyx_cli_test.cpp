// pyx_cli_test.cpp -- runs the built pyx program as a user would and
// compares what it writes with what the library gives directly.
//
// Every operation runs on small seeded fixtures (PNG files in the test's
// scratch folder); the expected result is the library call on the same
// image, encoded as PNG the way pyx encodes it, so the files must be equal
// byte for byte.
#include "../imageio/helpers.h"

#include <gtest/gtest.h>
#include <tempdir.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using imageio_test::Image;
using imageio_test::Kind;
using imageio_test::kKinds;
using imageio_test::make_image;

struct Outcome
{
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

// Runs pyx with the arguments; `input` goes to its standard input. With
// `interruptOn`, sends SIGINT as soon as that text appears on its standard
// error.
Outcome run_pyx(const std::vector<std::string> &args, const std::string &input = {},
                const std::string &interruptOn = {}, bool terminal = false)
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out)) return {};
    // Standard error on a pseudo-terminal where the test wants to see what
    // a person at a terminal sees; err[0] is then the master side.
    if (terminal ? openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0 : pipe(err) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(PYX_TOOL));
        for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(PYX_TOOL, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Outcome r;
    std::size_t written = 0;
    int toChild = in[1];
    if (input.empty()) {
        close(toChild);
        toChild = -1;
    } else {
        fcntl(toChild, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true, signalled = false;
    while (outOpen || errOpen) {
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {toChild, POLLOUT, 0}};
        poll(fds, toChild >= 0 ? 3 : 2, 5000);
        char buf[65536];
        for (int k = 0; k < 2; ++k) {
            if (!(fds[k].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n <= 0) {
                (k == 0 ? outOpen : errOpen) = false;
                continue;
            }
            (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
        }
        if (toChild >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(toChild, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(toChild);
                toChild = -1;
            }
        }
        if (!interruptOn.empty() && !signalled && r.err.find(interruptOn) != std::string::npos) {
            kill(pid, SIGINT);
            signalled = true;
        }
    }
    if (toChild >= 0) close(toChild);
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// The polygon fill prints a line per span; the test's own output does not
// need them.
LONG fill_polygon_quietly(HIMAGE h, LONG count, const POINTL *points)
{
    std::fflush(stdout);
    const int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    const LONG rc = PyxFillPolygon(h, count, points);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    return rc;
}

std::vector<BYTE> file_bytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<BYTE> png_of(HIMAGE h)
{
    std::vector<BYTE> out;
    EXPECT_TRUE(imageio::write_memory(h, imageio::Format::Png, out));
    return out;
}

Image read(const fs::path &p)
{
    HIMAGE h = nullptr;
    const auto r = imageio::read_file(p.string(), &h);
    EXPECT_TRUE(r) << p << ": " << r.message;
    return Image(h);
}

const Kind &kind(const char *name)
{
    for (const auto &k : kKinds)
        if (std::string(k.name) == name) return k;
    return kKinds[0];
}

class PyxTool : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // ctest runs the tests of this suite as parallel processes: each
        // makes its own fixtures.
        tmp_ = std::make_unique<zevtest::TempDir>("pyx_cli");
        dir_ = tmp_->path();
        // The fixtures: every kind of image, 23 x 17 (odd widths catch
        // partial bytes), a second true-colour and gray image, and a mask.
        for (const auto &k : kKinds) save(make_image(k, 23, 17, false, 5).get(), k.name);
        save(make_image(kind("truecolor"), 25, 19, false, 9).get(), "truecolor2");
        save(make_image(kind("gray8"), 12, 10, false, 11).get(), "gray8b");
        save(make_image(kind("gray8"), 25, 19, false, 13).get(), "alpha");
        HIMAGE mask = nullptr;
        PyxCreateImage(&mask, 40, 36, 8, 0, 0, PYX_IMAGETYPE_GRAY);
        PyxFillSubImage(nullptr, mask, 10, 10, 10, 10, 255, nullptr);
        const POINTL tri[] = {{25, 5}, {25, 30}, {38, 30}};
        fill_polygon_quietly(mask, 3, tri);
        save(mask, "mask");
        PyxDeleteImage(mask);
        std::ofstream(dir_ / "kernel.txt") << "# a 3 x 3 blur\n1 2 1\n2 4 2  # centre row\n1 2 1\n";
    }

    static void save(HIMAGE h, const std::string &name)
    {
        ASSERT_TRUE(imageio::write_file(h, (dir_ / (name + ".png")).string()));
    }

    static std::string in(const std::string &name) { return (dir_ / (name + ".png")).string(); }
    static std::string out(const std::string &name) { return (dir_ / ("out_" + name)).string(); }

    static void TearDownTestSuite() { tmp_.reset(); }

    static std::unique_ptr<zevtest::TempDir> tmp_;
    static fs::path dir_;
};

std::unique_ptr<zevtest::TempDir> PyxTool::tmp_;
fs::path PyxTool::dir_;

// One operation run through pyx and through the library.
struct Case
{
    const char *label;
    std::vector<std::string> args; // before INPUT OUTPUT
    const char *fixture;
    // Makes the expected image from the fixture (which it may change in
    // place and return).
    std::function<Image(Image)> expect;
};

template <class F> std::function<Image(Image)> in_place(F f)
{
    return [f](Image img) {
        EXPECT_EQ(f(img.get()), 0);
        return img;
    };
}

template <class F> std::function<Image(Image)> made(F f)
{
    return [f](Image img) {
        HIMAGE h = nullptr;
        EXPECT_EQ(f(img.get(), &h), 0);
        return Image(h);
    };
}

void seed(ULONG s)
{
    PyxSrand(s);
    std::srand(s);
}

TEST_F(PyxTool, EveryOperationGivesWhatTheLibraryGives)
{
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
             return PyxConvertToMonochrome(nullptr, s, d, 11, 8, 2, 50, 14, 0, 0);
         })},
        {"mono diffusion",
         {"mono", "-k", "jarvis", "--damping", "10", "--noise", "30", "--seed", "7"},
         "gray4",
         made([](HIMAGE s, HIMAGE *d) {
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
             return PyxConvertToPalette(nullptr, s, d, 0, 0, 2, 1, 0x040503, 256, nullptr);
         })},
        {"compatible",
         {"compatible", "--like", PyxTool::in("palette4")},
         "truecolor",
         made([](HIMAGE s, HIMAGE *d) {
             Image model = read(PyxTool::in("palette4"));
             return PyxCreateCompatibleImage(nullptr, model.get(), s, d, 0, 0);
         })},
        {"scale", {"scale", "--size", "7x5"}, "bilevel", made([](HIMAGE s, HIMAGE *d) {
             return PyxScaleImage(nullptr, s, d, 7, 5);
         })},
        {"scale keeps aspect", {"scale", "-s", "46x"}, "palette4", made([](HIMAGE s, HIMAGE *d) {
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
             return PyxFlipImageHorizontal(nullptr, h) | PyxFlipImageVertical(nullptr, h);
         })},
        {"flip default", {"flip"}, "bilevel", in_place([](HIMAGE h) {
             return PyxFlipImageHorizontal(nullptr, h);
         })},
        {"convolve named", {"convolve", "--kernel", "sharpen"}, "truecolor", in_place([](HIMAGE h) {
             const LONG k[] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
             return PyxConvolImage(nullptr, h, 3, k, 1, 0);
         })},
        {"convolve weights",
         {"convolve", "-k", "1,1,1 1,1,1 1,1,1", "--divisor", "8", "--offset", "3"},
         "gray8",
         in_place([](HIMAGE h) {
             const LONG k[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
             return PyxConvolImage(nullptr, h, 3, k, 8, 3);
         })},
        {"convolve file",
         {"convolve", "--kernel-file", (PyxTool::dir_ / "kernel.txt").string(), "--offset", "-4"},
         "truecolor",
         in_place([](HIMAGE h) {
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
             seed(5);
             return PyxAddNoise(nullptr, h, 20);
         })},
        {"add", {"add", "--with", PyxTool::in("truecolor2")}, "truecolor", in_place([](HIMAGE h) {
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
             EXPECT_EQ(PyxSetImageAlpha(src.get(), alpha.get()), 0);
             return PyxMergeImage(nullptr, h, src.get(), 3, -2);
         })},
        {"line",
         {"line", "--from", "1,2", "--to", "20,14", "--width", "3", "--color", "255,0,0"},
         "truecolor",
         in_place([&](HIMAGE h) {
             const LONG w[9] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
             PYXBRUSH *b = nullptr;
             EXPECT_EQ(PyxCreateBrush(&b, 3, 3, w), 0);
             PyxSetBrushColor(b, 0, &red);
             const LONG rc = PyxDrawLine(h, 1, 2, 20, 14, b);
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
             const RGBCOLOR c1{10, 10, 10}, c2{200, 200, 200};
             return PyxGradientFill(nullptr, h, 2, 3, 20, 10, 0, 200, &c2, 10, &c1);
         })},
        {"gradient dithered",
         {"gradient", "--dither", "--to", "0,16", "--start", "red", "--end", "blue"},
         "truecolor",
         in_place([&](HIMAGE h) {
             const LONG line[4] = {0, 0, 0, 16};
             const LONG gray[2] = {(lut_gr[255] + lut_gg[0] + lut_gb[0]) >> 8,
                                   (lut_gr[0] + lut_gg[0] + lut_gb[255]) >> 8};
             const RGBCOLOR colours[2] = {red, blue};
             return PyxLinearGradient(h, line, gray, colours);
         })},
        {"polygon",
         {"polygon", "--points", "2,2 20,3", "--points", "10,15"},
         "gray8",
         in_place([](HIMAGE h) {
             const POINTL p[] = {{2, 2}, {20, 3}, {10, 15}};
             return fill_polygon_quietly(h, 3, p);
         })},
        {"contours drawn", {"contours", "--draw", "--value", "128"}, "mask", in_place([](HIMAGE h) {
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
             return PyxDeleteContourList(list);
         })},
    };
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
        ASSERT_TRUE(expected.get());
        EXPECT_TRUE(png_of(expected.get()) == file_bytes(output));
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
        args.push_back(out("named.png"));
        const Outcome r = run_pyx(args);
        ASSERT_EQ(r.status, 0) << r.err;
        Image src = read(in("truecolor"));
        HIMAGE h = nullptr;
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
    ASSERT_EQ(PyxConvertToPalette(nullptr, src.get(), &h, 0, 0, 3, 1, 0, count, colours), 0);
    Image expected(h);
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
    for (PYXCONTOUR *c = list; c; c = c->next) {
        std::string line;
        for (PYXCONTOURPT *p = c->first; p; p = p->next)
            line += (line.empty() ? "" : " ") + std::to_string(p->x) + "," + std::to_string(p->y);
        expected += line + "\n";
    }
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 2);
    PyxDeleteContourList(list);
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.out.find("10,19 10,10 19,10 19,19 10,19"), std::string::npos) << r.out;

    const Outcome one = run_pyx({"contours", "--max", "1", in("mask")});
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1);
}

TEST_F(PyxTool, InfoDescribesTheImage)
{
    const Outcome r = run_pyx({"info", in("palette4")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("format: PNG\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("size: 23 x 17\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pixel format: 4-bit palette\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bytes per line: 12\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("resolution: 11811 x 3937 pixels per metre (300 x 100 dpi)"),
              std::string::npos)
        << r.out;
    const Outcome t = run_pyx({"info", in("truecolor")});
    EXPECT_NE(t.out.find("colours: 391\n"), std::string::npos) << t.out; // all pixels differ
}

TEST_F(PyxTool, StandardInputAndOutput)
{
    const auto png = file_bytes(in("gray8"));
    const Outcome r = run_pyx({"invert", "-", "-"}, std::string(png.begin(), png.end()));
    ASSERT_EQ(r.status, 0) << r.err;
    Image img = read(in("gray8"));
    PyxInvertImage(nullptr, img.get());
    const auto expected = png_of(img.get());
    EXPECT_TRUE(std::vector<BYTE>(r.out.begin(), r.out.end()) == expected);

    // --format picks the format on standard output; -o names the output.
    const Outcome bmp = run_pyx({"flip", "--format", "bmp", "-o", "-", in("gray8")});
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    EXPECT_EQ(bmp.out.substr(0, 2), "BM");
    // The polygon fill's span lines do not mix with the image.
    const Outcome poly = run_pyx({"polygon", "--points", "1,1 9,1 5,9", in("gray8"), "-"});
    ASSERT_EQ(poly.status, 0) << poly.err;
    EXPECT_EQ(poly.out.substr(1, 3), "PNG");
}

TEST_F(PyxTool, HelpListsOperationsAndRanges)
{
    const Outcome all = run_pyx({"--help"});
    ASSERT_EQ(all.status, 0);
    for (const char *op : {"info",
                           "gray",
                           "rgb",
                           "channel",
                           "invert",
                           "scale",
                           "resample",
                           "mono",
                           "dither-rgb",
                           "palette",
                           "compatible",
                           "rotate",
                           "crop",
                           "fill-rect",
                           "convolve",
                           "median",
                           "sigma",
                           "noise",
                           "add",
                           "water-drop",
                           "hue-saturation",
                           "brightness-contrast",
                           "mosaic",
                           "displace",
                           "diffuse",
                           "merge",
                           "line",
                           "flood",
                           "gradient",
                           "polygon",
                           "contours",
                           "flip"}) {
        EXPECT_NE(all.out.find(std::string("\n  ") + op + " "), std::string::npos) << op;
        const Outcome one = run_pyx({op, "--help"});
        EXPECT_EQ(one.status, 0) << op;
        EXPECT_EQ(one.out.rfind(std::string("Usage: pyx ") + op + " ", 0), 0u) << one.out;
    }
    const Outcome mono = run_pyx({"mono", "--help"});
    EXPECT_NE(mono.out.find("--level PERCENT"), std::string::npos);
    EXPECT_NE(mono.out.find("(0 to 100); default 50"), std::string::npos) << mono.out;
    EXPECT_NE(run_pyx({"gray", "-h"}).out.find("(2 to 256); default 256"), std::string::npos);
    EXPECT_NE(run_pyx({"help", "rotate"}).out.find("tenths of a degree"), std::string::npos);
}

struct BadCase
{
    std::vector<std::string> args;
    int status;
    const char *says;
};

TEST_F(PyxTool, BadArgumentsAreNamedAndNothingIsWritten)
{
    const std::string g = in("gray8"), o = out("never.png");
    const std::vector<BadCase> cases = {
        {{}, 2, "Usage: pyx OPERATION"},
        {{"blur", g, o}, 2, "unknown operation \"blur\""},
        {{"--level", "3"}, 2, "the operation comes first"},
        {{"mono", "--level", "101", g, o}, 2, "--level: 101 is out of range (0 to 100)"},
        {{"mono", "--level", "half", g, o}, 2, "--level: \"half\" is not a whole number"},
        {{"mono", "--method", "random", g, o},
         2,
         "--method: \"random\" is not one of threshold, ordered, diffusion"},
        {{"mono", "--bogus", g, o}, 2, "unknown option --bogus"},
        {{"rotate", g, o}, 2, "--angle is required"},
        {{"rotate", "--angle", g, o}, 2, "--angle: \""},
        {{"rotate", "-a", "10", "-b", "purple", g, o},
         2,
         "--background: \"purple\" is not a colour"},
        {{"invert", g}, 2, "the output is missing"},
        {{"invert"}, 2, "the input image is missing"},
        {{"invert", g, o, "extra"}, 2, "unexpected argument \"extra\""},
        {{"invert", g, out("x.gif")}, 2, "unknown extension"},
        {{"info", "-o", o, g}, 2, "writes no image"},
        {{"scale", "--size", "0x5", g, o}, 2, "--size (width): 0 is out of range"},
        {{"scale", "--size", "big", g, o}, 2, "is not a size"},
        {{"crop", "--rect", "10x10+20+0", g, o}, 1, "--rect: coordinate or area outside the image"},
        {{"median", "--size", "4", g, o}, 2, "--size: 4 is even"},
        {{"convolve", "--kernel", "1,2", g, o}, 2, "do not make a square"},
        {{"convolve", "-k", "box", "--divisor", "0", g, o}, 2, "--divisor: must not be 0"},
        {{"palette", "--cube", "7x7x7", g, o}, 2, "343 colours"},
        {{"palette", "--cube", "4x4x4", "--colors", "8", g, o}, 2, "--colors"},
        {{"polygon", "--points", "1,1 2,2", g, o}, 2, "at least three points"},
        {{"polygon", "--points", "1,1 2,2 30,3", g, o}, 1, "not inside the 23 x 17 image"},
        {{"polygon", "--points", "1,1 9,1 5,9", in("truecolor"), o}, 1, "takes 8-bit images"},
        {{"flood", "--at", "23,0", g, o}, 1, "the point 23,0 is not inside"},
        {{"fill-rect", "--rect", "2x2+0+0", "--value", "16", in("gray4"), o},
         1,
         "--value: 16 is out of range for a 4-bit gray image"},
        {{"gradient", "--from", "3,3", "--to", "3,3", g, o}, 2, "two different points"},
        {{"contours", "--draw", in("mask")}, 2, "the output is missing"},
        {{"contours", in("mask"), o}, 2, "only with --draw"},
        {{"add", "--with", in("truecolor"), g, o}, 1, "differ in pixel format"},
        {{"merge", "--image", in("truecolor2"), "--alpha", in("gray8b"), in("truecolor"), o},
         1,
         "is not the size of --image"},
        // Result codes of the library in words.
        {{"resample", "--size", "5x5", in("bilevel"), o},
         1,
         "resampling: not available for this pixel format or image type"},
        {{"hue-saturation", "--hue", "10", g, o},
         1,
         "hue and saturation: not available for this pixel format"},
        {{"mosaic", in("palette8"), o}, 1, "this operation takes 8-bit gray or true-colour images"},
        {{"displace", "--map", in("gray8b"), in("palette8"), o}, 1, "displacement: not available"},
    };
    fs::remove(o);
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const Outcome r = run_pyx(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(o));
    }
}

TEST_F(PyxTool, MissingOrUnreadableInput)
{
    const std::string o = out("never.png");
    fs::remove(o);
    const Outcome missing = run_pyx({"invert", out("no-such.png"), o});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such.png"), std::string::npos) << missing.err;

    const std::string text = out("notes.png");
    std::ofstream(text) << "not an image at all\n";
    const Outcome garbage = run_pyx({"invert", text, o});
    EXPECT_EQ(garbage.status, 1);
    EXPECT_NE(garbage.err.find("pyx invert: input"), std::string::npos) << garbage.err;

    const Outcome dir = run_pyx({"invert", dir_.string(), o});
    EXPECT_EQ(dir.status, 1) << dir.err;

    const Outcome empty = run_pyx({"invert", "-", o}, std::string());
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("standard input"), std::string::npos) << empty.err;

    const Outcome extra = run_pyx({"add", "--with", out("no-such.png"), in("gray8"), o});
    EXPECT_EQ(extra.status, 1);
    EXPECT_NE(extra.err.find("--with"), std::string::npos) << extra.err;

    const Outcome map = run_pyx({"palette", "--map", text, in("truecolor"), o});
    EXPECT_EQ(map.status, 1);
    EXPECT_NE(map.err.find("not a colour-map file"), std::string::npos) << map.err;
    EXPECT_FALSE(fs::exists(o));
}

TEST_F(PyxTool, UnwritableOutputLeavesNothingBehind)
{
    const Outcome noDir =
        run_pyx({"invert", in("gray8"), (dir_ / "no-such-dir" / "x.png").string()});
    EXPECT_EQ(noDir.status, 1);
    EXPECT_NE(noDir.err.find("cannot create"), std::string::npos) << noDir.err;

    // An existing directory of that name: the finished file cannot replace
    // it, and the temporary file goes away.
    const fs::path blocked = dir_ / "blocked.png";
    fs::create_directories(blocked);
    const Outcome r = run_pyx({"invert", in("gray8"), blocked.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot rename"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "blocked.png.part"));
    EXPECT_TRUE(fs::is_directory(blocked));

    // A bad option after the file names: nothing is written either.
    const Outcome jpeg = run_pyx({"invert", in("palette4"), out("p.jpg"), "--quality", "101"});
    EXPECT_EQ(jpeg.status, 2);
    EXPECT_FALSE(fs::exists(out("p.jpg")));
}

TEST_F(PyxTool, CtrlCCancelsThroughTheMonitorWithoutOutput)
{
    // A large image and a slow filter; Ctrl+C once the first row is done.
    HIMAGE big = nullptr;
    ASSERT_EQ(PyxCreateImage(&big, 600, 400, 8, 0, 0, PYX_IMAGETYPE_GRAY), 0);
    for (LONG y = 0; y < 400; ++y) {
        BYTE *row = PyxGetImageDataAddr(big, y);
        for (LONG x = 0; x < 600; ++x) row[x] = static_cast<BYTE>((x * 7 + y * 13) ^ (x * y));
    }
    ASSERT_TRUE(imageio::write_file(big, out("big.png")));
    PyxDeleteImage(big);

    const std::string o = out("cancelled.png");
    fs::remove(o);
    const Outcome r =
        run_pyx({"median", "--size", "15", "-p", out("big.png"), o}, {}, "pyx median: 0%");
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(o));
    EXPECT_FALSE(fs::exists(o + ".part"));
}

TEST_F(PyxTool, ProgressBarOnATerminal)
{
    const Outcome r =
        run_pyx({"rotate", "-a", "300", "-p", in("truecolor"), out("r.png")}, {}, {}, true);
    ASSERT_EQ(r.status, 0) << r.err;
    // Redrawn in place with carriage returns, ending at 100% and a new line.
    EXPECT_NE(r.err.find("\rrotate ["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("] 100%"), std::string::npos) << r.err;
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.find("pyx rotate: "), std::string::npos) << "no log lines on a terminal";
}

TEST_F(PyxTool, ProgressIsReportedOnlyWhenAsked)
{
    const Outcome quiet = run_pyx({"rotate", "-a", "300", in("truecolor"), out("r.png")});
    EXPECT_EQ(quiet.err, "");
    const Outcome shown = run_pyx({"rotate", "-a", "300", "-p", in("truecolor"), out("r.png")});
    EXPECT_NE(shown.err.find("pyx rotate: 0%"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("pyx rotate: 100%"), std::string::npos) << shown.err;
    const Outcome both = run_pyx({"rotate", "-a", "300", "-pq", in("truecolor"), out("r.png")});
    EXPECT_EQ(both.err, "");
}

} // namespace
