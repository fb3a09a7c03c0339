// ops_filters.cpp -- convolve, median, sigma, noise, add and the effects:
// water-drop, hue-saturation, brightness-contrast, mosaic, displace,
// diffuse, merge.
#include "operations.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pyxcli {

namespace {

// Builds the second half of a type error from kind_text: for example "the input is " +
// kind_text(info) + "; this operation takes 8-bit images".
std::string type_hint(const IMAGEINFO &info, const char *takes)
{
    return "the input is " + kind_text(info) + "; this operation takes " + takes;
}

// Library calls that refuse the image's type get a message that says which
// images they take.
void check_typed(Session &s, LONG rc, const std::string &what, const IMAGEINFO &info,
                 const char *takes)
{
    // Only PYXERR_TYPE gets the longer message naming the accepted images and the gray or rgb
    // conversion; every code, success included, is still passed to s.check with the bare operation
    // name.
    if (rc == PYXERR_TYPE)
        s.fail(what + ": " + result_text(rc) + ": " + type_hint(info, takes) +
               " (convert first with 'pyx gray' or 'pyx rgb')");
    s.check(rc, what);
}

// A built-in kernel: the weights of an n x n square, row by row, and the offset it adds to every
// result unless --offset replaces it.
struct NamedKernel
{
    const char *name;
    std::vector<long> weights;
    long offset;
};

const std::vector<NamedKernel> &named_kernels()
{
    // The table is built once, on the first call. Identity is a 1x1 kernel and the others are 3x3.
    // Their sums give the default divisors: box 9, blur 16, sharpen 1 and emboss 1, while edge
    // sums to 0, so run_convolve divides it by 1.
    static const std::vector<NamedKernel> k = {
        {"identity", {1}, 0},
        {"box", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0},
        {"blur", {1, 2, 1, 2, 4, 2, 1, 2, 1}, 0},
        {"sharpen", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 0},
        {"edge", {-1, -1, -1, -1, 8, -1, -1, -1, -1}, 0},
        {"emboss", {-2, -1, 0, -1, 1, 1, 0, 1, 2}, 128},
    };
    return k;
}

void run_convolve(Session &s)
{
    const auto &a = s.args();
    // Exactly one source of weights is required: giving both, or neither, makes the two has()
    // results equal and is refused.
    if (a.has("kernel") == a.has("kernel-file"))
        throw UsageError{"give the weights with either --kernel or --kernel-file"};
    std::vector<long> weights;
    long offset = 0;
    std::string what;
    if (a.has("kernel")) {
        what = "--kernel";
        const std::string k = a.text("kernel");
        bool named = false;
        // The names are compared exactly, so at most one entry matches even without a break; any
        // other text, such as "Blur", is parsed as a list of numbers.
        for (const auto &nk : named_kernels()) {
            if (k == nk.name) {
                weights = nk.weights;
                offset = nk.offset;
                named = true;
            }
        }
        // parse_numbers gets the option name, so its errors can say which option held the bad
        // number.
        if (!named) weights = parse_numbers(k, what);
    } else {
        what = "--kernel-file";
        const std::string file = a.text("kernel-file");
        // 625 weights are a few kilobytes: a larger file, a device or a
        // FIFO is refused before it is read.
        std::istringstream in(s.read_text_file(file, what, std::size_t{1} << 20));
        std::string line, all;
        while (std::getline(in, line)) all += line.substr(0, line.find('#')) + "\n";
        weights = parse_numbers(all, what + " \"" + file + "\"");
    }
    // The side is the rounded square root of the count, and the check below multiplies it back.
    // For example, 9 weights give 3 and are kept. 10 weights also give 3, but 9 is not 10, so they
    // are refused. 4 weights give 2, which is even and refused. 729 weights give 27, which is over
    // 25 and refused.
    const auto size =
        static_cast<long>(std::lround(std::sqrt(static_cast<double>(weights.size()))));
    if (weights.empty() || size * size != static_cast<long>(weights.size()) || size % 2 == 0 ||
        size > 25)
        throw UsageError{
            what + ": " + std::to_string(weights.size()) +
            " weights do not make a square of odd size (1, 9, 25, 49, ... up to 25x25)"};
    long sum = 0, magnitude = 0;
    // Each weight is bounded before it is added. With at most 625 weights, sum and magnitude stay
    // within 62,500,000, which fits a 32-bit long.
    for (long w : weights) {
        if (w < -100000 || w > 100000)
            throw UsageError{what + ": the weight " + std::to_string(w) +
                             " is out of range (-100000 to 100000)"};
        sum += w;
        magnitude += std::labs(w);
    }
    // When --divisor is absent, the weights' sum is used, so blur (sum 16) gives a weighted mean.
    // A sum of 0, as in edge, falls back to 1. A --divisor of 0 is refused on the next line.
    long divisor = a.has("divisor") ? a.integer("divisor") : (sum != 0 ? sum : 1);
    if (divisor == 0) throw UsageError{"--divisor: must not be 0"};
    // The filter adds weight * 4096 / divisor * value in 32 bits: the
    // weights' magnitudes over the divisor must stay well below 2048.
    if (magnitude / std::labs(divisor) >= 2000)
        throw UsageError{what + ": the weights are too large for the divisor " +
                         std::to_string(divisor) + " (their magnitudes add up to " +
                         std::to_string(magnitude) + "; keep that below 2000 x divisor)"};
    // An explicit --offset replaces a named kernel's offset too, including emboss's 128.
    if (a.has("offset")) offset = a.integer("offset");

    Image img = s.read_input();
    // The weights are copied into LONG because that is the element type the library call takes.
    std::vector<LONG> kernel(weights.begin(), weights.end());
    // The kernel is passed as its side length, for example 3, not as its weight count of 9.
    check_typed(s,
                PyxConvolImage(s.monitor(), img.get(), static_cast<LONG>(size), kernel.data(),
                               static_cast<LONG>(divisor), static_cast<LONG>(offset)),
                "convolution", img.info(), "8-bit gray or 24-bit images");
    s.write_output(img.get());
}

void run_median(Session &s)
{
    const auto &a = s.args();
    // The table entry bounds --size to 1 to 15 with default 3. Evenness is checked here, so the
    // accepted sizes are 1, 3, 5, ..., 15.
    const long size = a.integer("size");
    if (size % 2 == 0)
        throw UsageError{"--size: " + std::to_string(size) +
                         " is even; the window needs a centre (3, 5, 7, ...)"};
    Image img = s.read_input();
    // --threshold is a percentage of 255, with 0 meaning every pixel is replaced by its median.
    // The image is filtered in place and the same handle is written.
    check_typed(s,
                PyxFilterImage(s.monitor(), img.get(), static_cast<LONG>(size),
                               static_cast<LONG>(a.integer("threshold"))),
                "median filter", img.info(), "8-bit gray or 24-bit images");
    s.write_output(img.get());
}

void run_sigma(Session &s)
{
    const long size = s.args().integer("size");
    if (size % 2 == 0)
        throw UsageError{"--size: " + std::to_string(size) +
                         " is even; the window needs a centre (3, 5, 7, ...)"};
    Image img = s.read_input();
    // Only the bit depth is tested, not the image type, so any 8-bit image reaches the filter.
    const IMAGEINFO info = img.info();
    // The filter reads and writes one byte a pixel whatever the format.
    if (info.bitsperpixel != 8)
        s.fail("sigma filter: " + std::string(result_text(PYXERR_TYPE)) + ": " +
               type_hint(info, "8-bit images") + " (convert first with 'pyx gray')");
    // Since the type was tested above, s.check reports any remaining error with the plain name.
    s.check(PyxSigmaFilter8G(s.monitor(), img.get(), static_cast<LONG>(size)), "sigma filter");
    s.write_output(img.get());
}

void run_noise(Session &s)
{
    Image img = s.read_input();
    // --strength is the only argument read here; the image is changed in place.
    check_typed(
        s, PyxAddNoise(s.monitor(), img.get(), static_cast<LONG>(s.args().integer("strength"))),
        "noise", img.info(), "8-bit gray or true-colour images");
    s.write_output(img.get());
}

void run_add(Session &s)
{
    // The name is kept so the format and size errors below can quote the file as given.
    const std::string other = s.args().text("with");
    Image img = s.read_input();
    Image with = s.read_image(other, "--with");
    // The type and bit depth must match exactly, but the second image may be larger. Only its
    // top-left part, the input's size, is read at the input's positions.
    const IMAGEINFO a = img.info(), b = with.info();
    // The library reads the second image at the first one's positions
    // without testing them: the second must be as large and alike.
    if (a.bitsperpixel != b.bitsperpixel || a.imagetype != b.imagetype)
        s.fail("--with \"" + other + "\": " + result_text(PYXERR_MISMATCH) + " (" + kind_text(b) +
               ", the input is " + kind_text(a) + "; try 'pyx compatible --like INPUT')");
    if (b.cx < a.cx || b.cy < a.cy)
        s.fail("--with \"" + other + "\": " + std::to_string(b.cx) + " x " + std::to_string(b.cy) +
               " is smaller than the input (" + std::to_string(a.cx) + " x " +
               std::to_string(a.cy) + ")");
    // The type hint describes the input (a), because the input's format is the one the library
    // tests.
    check_typed(s, PyxAddImage(s.monitor(), img.get(), with.get()), "addition", a,
                "8-bit gray or true-colour images");
    s.write_output(img.get());
}

void run_water_drop(Session &s)
{
    // The ripple is made into a new image through out.out(), and that new image, not the input, is
    // written.
    Image in = s.read_input();
    const IMAGEINFO info = in.info();
    // The ripple is written one byte a pixel: only 8-bit images hold it.
    if (info.bitsperpixel != 8)
        s.fail("water drop: " + std::string(result_text(PYXERR_TYPE)) + ": " +
               type_hint(info, "8-bit images") + " (convert first with 'pyx gray')");
    Image out;
    // The depth test comes first, so the library only ever sees 8-bit input here.
    s.check(PyxFilterWaterDrop(s.monitor(), in.get(), out.out()), "water drop");
    s.write_output(out.get());
}

void run_hue_saturation(Session &s)
{
    const auto &a = s.args();
    Image img = s.read_input();
    // Per the help text, palette images change only their colour map, while true-colour images
    // change every pixel.
    check_typed(s,
                PyxFilterImageHS(s.monitor(), img.get(), static_cast<LONG>(a.integer("hue")),
                                 static_cast<LONG>(a.integer("saturation"))),
                "hue and saturation", img.info(), "palette or true-colour images");
    s.write_output(img.get());
}

void run_brightness_contrast(Session &s)
{
    const auto &a = s.args();
    Image img = s.read_input();
    // Both values are percentages that the table entry bounds to -100 to 100.
    check_typed(s,
                PyxFilterImageBC(s.monitor(), img.get(), static_cast<LONG>(a.integer("brightness")),
                                 static_cast<LONG>(a.integer("contrast"))),
                "brightness and contrast", img.info(), "gray, palette or true-colour images");
    s.write_output(img.get());
}

void run_mosaic(Session &s)
{
    Image img = s.read_input();
    // --block is the side of each square of one mean colour, from 1 to 65535 pixels.
    check_typed(s, PyxMosaic(s.monitor(), img.get(), static_cast<LONG>(s.args().integer("block"))),
                "mosaic", img.info(), "8-bit gray or true-colour images");
    s.write_output(img.get());
}

void run_displace(Session &s)
{
    const auto &a = s.args();
    const std::string mapName = a.text("map");
    Image img = s.read_input();
    const IMAGEINFO info = img.info();
    // The library leaves other images unchanged and reports success; say so
    // instead of writing an unchanged copy.
    if (!((info.imagetype == PYX_IMAGETYPE_GRAY && info.bitsperpixel == 8) ||
          info.imagetype == PYX_IMAGETYPE_TRUECOLOR))
        s.fail("displacement: " + std::string(result_text(PYXERR_TYPE)) + ": " +
               type_hint(info, "8-bit gray or true-colour images") +
               " (convert first with 'pyx gray' or 'pyx rgb')");
    // as_gray8 converts the map to 8-bit gray, so the library always gets one byte per map pixel.
    Image map = as_gray8(s, s.read_image(mapName, "--map"), "--map");
    check_typed(s,
                PyxDisplaceImage(s.monitor(), img.get(), map.get(),
                                 static_cast<LONG>(a.integer("dx")),
                                 static_cast<LONG>(a.integer("dy")), a.flag("stretch") ? 1 : 0),
                "displacement", img.info(), "8-bit gray or true-colour images");
    s.write_output(img.get());
}

void run_diffuse(Session &s)
{
    const auto &a = s.args();
    Image img = s.read_input();
    // No type test is made here, so any refusal from the library is reported by s.check with the
    // plain name.
    s.check(PyxDiffuseImage(s.monitor(), img.get(), static_cast<LONG>(a.integer("range-x")),
                            static_cast<LONG>(a.integer("range-y"))),
            "diffusion");
    s.write_output(img.get());
}

void run_merge(Session &s)
{
    const auto &a = s.args();
    const std::string srcName = a.text("image");
    Image dst = s.read_input();
    // Unlike add, the placed image may be any size: --at gives where its top-left pixel lands.
    Image src = s.read_image(srcName, "--image");
    const IMAGEINFO di = dst.info(), si = src.info();
    if (di.bitsperpixel != si.bitsperpixel || di.imagetype != si.imagetype)
        s.fail("--image \"" + srcName + "\": " + result_text(PYXERR_MISMATCH) + " (" +
               kind_text(si) + ", the input is " + kind_text(di) +
               "; try 'pyx compatible --like INPUT')");
    // Without --alpha, the image is merged as read; per the help text it is then copied whole.
    if (a.has("alpha")) {
        const std::string alphaName = a.text("alpha");
        // The alpha image goes through as_gray8, so any format is converted to one byte per pixel
        // before its size is compared.
        Image alpha = as_gray8(s, s.read_image(alphaName, "--alpha"), "--alpha");
        const IMAGEINFO ai = alpha.info();
        // The merge reads one alpha byte for every pixel of the image.
        if (ai.cx != si.cx || ai.cy != si.cy)
            s.fail("--alpha \"" + alphaName + "\": " + std::to_string(ai.cx) + " x " +
                   std::to_string(ai.cy) + " is not the size of --image (" + std::to_string(si.cx) +
                   " x " + std::to_string(si.cy) + ")");
        // The alpha plane is attached to src before the merge, which is the call that reads it.
        s.check(PyxSetImageAlpha(src.get(), alpha.get()), "setting the alpha plane");
    }
    // The default for --at is 0,0, the input's top left.
    const POINTL at = a.point("at");
    // The result is written into dst in place, and dst is the image written out.
    s.check(PyxMergeImage(s.monitor(), dst.get(), src.get(), at.x, at.y), "merging");
    s.write_output(dst.get());
}

} // namespace

// One table entry per operation, kept whole so the group reads as the help does.
void add_filter_operations(std::vector<Operation> &ops)
{
    // Each entry is listed in order: name, group, one-line summary, usage, longer help (nullptr
    // when there is none), options, output kind and runner. In an option, the fields are long
    // name, short letter (0 for none), kind, placeholder and help. Where present, these are
    // followed by the lower and upper bounds and the default text.
    const char *group = "Filters";
    ops.push_back(
        {"convolve",
         group,
         "filter with a square kernel of integer weights",
         "--kernel K | --kernel-file FILE [--divisor N] [--offset N] INPUT OUTPUT",
         "Each result is offset + sum(weight x value) / divisor, limited to 0-255, for 8-bit "
         "gray and 24-bit images. K is a named kernel (identity, box, blur, sharpen, edge, "
         "emboss) or n x n weights row by row, for example \"0,-1,0,-1,5,-1,0,-1,0\"; n is "
         "odd, up to 25. A kernel file holds the weights separated by spaces, commas or lines "
         "('#' starts a comment).",
         {{"kernel", 'k', Kind::Text, "K", "named kernel or the weights"},
          {"kernel-file", 0, Kind::Text, "FILE", "read the weights from a file"},
          {"divisor", 'd', Kind::Int, "N",
           "divisor, not 0; default: the sum of the weights (1 if 0)", -1000000, 1000000},
          {"offset", 0, Kind::Int, "N", "added to every result; default 0 (emboss: 128)", -1000,
           1000}},
         Output::Image,
         run_convolve});
    ops.push_back(
        {"median",
         group,
         "median filter (removes specks)",
         "[--size N] [--threshold PERCENT] INPUT OUTPUT",
         "A pixel takes the median of its N x N window where it differs from it by at "
         "least --threshold per cent of 255 (0: everywhere). 8-bit gray and 24-bit images.",
         {{"size", 's', Kind::Int, "N", "window size, odd", 1, 15, "3"},
          {"threshold", 't', Kind::Int, "PERCENT", "replace only pixels this far off", 0, 100,
           "0"}},
         Output::Image,
         run_median});
    ops.push_back({"sigma",
                   group,
                   "adaptive smoothing by the local deviation (8-bit images)",
                   "[--size N] INPUT OUTPUT",
                   nullptr,
                   {{"size", 's', Kind::Int, "N", "window size, odd", 1, 15, "3"}},
                   Output::Image,
                   run_sigma});
    // The usage line lists --seed, but only --strength is declared here.
    ops.push_back({"noise",
                   group,
                   "add random noise (8-bit gray and true colour)",
                   "[--strength N] [--seed N] INPUT OUTPUT",
                   "Each byte moves by up to 2 x strength, small moves the most frequent; the "
                   "same --seed gives the same noise.",
                   {{"strength", 'S', Kind::Int, "N", "strength of the noise", 0, 1000, "32"}},
                   Output::Image,
                   run_noise});
    // The format and minimum size are checked in run_add before the library is called.
    ops.push_back({"add",
                   group,
                   "add another image, byte by byte, limited to 255",
                   "--with IMAGE INPUT OUTPUT",
                   "IMAGE has the input's pixel format and is at least as large.",
                   {{"with", 'w', Kind::Text, "IMAGE", "the image to add"}},
                   Output::Image,
                   run_add});

    const char *fx = "Effects";
    // The empty option list leaves the input and output as the only arguments.
    ops.push_back({"water-drop",
                   fx,
                   "concentric ripples the size of the image (8-bit images)",
                   "INPUT OUTPUT",
                   nullptr,
                   {},
                   Output::Image,
                   run_water_drop});
    ops.push_back({"hue-saturation",
                   fx,
                   "turn the hue and change the saturation",
                   "[--hue DEGREES] [--saturation PERCENT] INPUT OUTPUT",
                   "Palette images change their colour map, true-colour images every pixel.",
                   {{"hue", 0, Kind::Int, "DEGREES", "hue shift", -3600, 3600, "0"},
                    {"saturation", 0, Kind::Int, "PERCENT", "saturation change", -100, 1000, "0"}},
                   Output::Image,
                   run_hue_saturation});
    ops.push_back({"brightness-contrast",
                   fx,
                   "change brightness and contrast",
                   "[--brightness PERCENT] [--contrast PERCENT] INPUT OUTPUT",
                   "--contrast 100 makes black and white at 128, -100 makes everything 128.",
                   {{"brightness", 0, Kind::Int, "PERCENT", "brightness change", -100, 100, "0"},
                    {"contrast", 0, Kind::Int, "PERCENT", "contrast change", -100, 100, "0"}},
                   Output::Image,
                   run_brightness_contrast});
    ops.push_back({"mosaic",
                   fx,
                   "blocks of one mean colour (8-bit gray and true colour)",
                   "[--block N] INPUT OUTPUT",
                   nullptr,
                   {{"block", 'B', Kind::Int, "N", "block size in pixels", 1, 65535, "8"}},
                   Output::Image,
                   run_mosaic});
    // The map is converted by as_gray8 in run_displace, and the input's type is checked before the
    // map is read.
    ops.push_back(
        {"displace",
         fx,
         "move pixels by a gray displacement map",
         "--map IMAGE [--dx PERCENT] [--dy PERCENT] [--stretch] INPUT OUTPUT",
         "Map value 128 keeps a pixel in place; darker and lighter values move it by up to the "
         "strengths. The map is tiled, or resampled to the image's size with --stretch; a map "
         "that is not 8-bit gray is converted to gray first. 8-bit gray and true-colour images.",
         {{"map", 'M', Kind::Text, "IMAGE", "the displacement map"},
          {"dx", 0, Kind::Int, "PERCENT", "horizontal strength", -1000, 1000, "10"},
          {"dy", 0, Kind::Int, "PERCENT", "vertical strength", -1000, 1000, "10"},
          {"stretch", 0, Kind::Flag, nullptr,
           "resample the map to the image's size instead of tiling it"}},
         Output::Image,
         run_displace});
    ops.push_back({"diffuse",
                   fx,
                   "scatter pixels at random within a range",
                   "[--range-x N] [--range-y N] [--seed N] INPUT OUTPUT",
                   nullptr,
                   {{"range-x", 'x', Kind::Int, "N", "horizontal range in pixels", 0, 1000, "3"},
                    {"range-y", 'y', Kind::Int, "N", "vertical range in pixels", 0, 1000, "3"}},
                   Output::Image,
                   run_diffuse});
    // --alpha has no default, so run_merge treats it as optional through has("alpha").
    ops.push_back(
        {"merge",
         fx,
         "lay another image over the input, through an alpha image",
         "--image IMAGE [--alpha ALPHA] [--at X,Y] INPUT OUTPUT",
         "IMAGE has the input's pixel format; ALPHA is a gray image of IMAGE's size whose "
         "bytes weigh IMAGE against the input (0 transparent, 255 opaque; gray and true-colour "
         "images blend, others take IMAGE where ALPHA is not 0). Without ALPHA, IMAGE is "
         "copied.",
         {{"image", 'i', Kind::Text, "IMAGE", "the image to lay over the input"},
          {"alpha", 'A', Kind::Text, "ALPHA", "its alpha plane (converted to 8-bit gray)"},
          {"at", 0, Kind::Point, "X,Y", "where IMAGE's top left pixel lands", 0, 0, "0,0"}},
         Output::Image,
         run_merge});
}

} // namespace pyxcli
