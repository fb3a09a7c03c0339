// operations.cpp -- the operation table and the helpers the operations share.
#include "operations.h"

#include <array>

namespace pyxcli {

// The table is built on the first call through a function-local static, so each group's add
// function runs only once and every later call returns the same vector. Entries appear in the
// order the four groups add them, and since the vector is const afterwards, pointers into it stay
// valid.
const std::vector<Operation> &operations()
{
    static const std::vector<Operation> ops = [] {
        std::vector<Operation> v;
        add_colour_operations(v);
        add_geometry_operations(v);
        add_filter_operations(v);
        add_drawing_operations(v);
        return v;
    }();
    return ops;
}

// Linear search on the exact name; the first match wins, and nullptr comes back when no operation
// has that name.
const Operation *find_operation(const std::string &name)
{
    for (const auto &op : operations())
        if (name == op.name) return &op;
    return nullptr;
}

// The colour option takes its default from the caller (drawing uses "white" or "red"); --value has
// no default and is bounded to 0..255 here, which paint_for narrows further to the image's map
// size.
std::vector<OptionSpec> paint_options(const char *defaultColour)
{
    return {{"color", 'c', Kind::Colour, "COLOUR",
             "paint colour (images of up to 8 bits: the nearest map entry)", 0, 0, defaultColour},
            {"value", 0, Kind::Int, "N",
             "pixel value for images of up to 8 bits instead of --color (an index or gray level)",
             0, 255}};
}

// Other colours sum three lookup tables indexed by the channel values. Only an exact gray such as
// 128,128,128 skips the tables and gives 128.
LONG gray_of(const RGBCOLOR &c)
{
    // A gray given as a gray is that level (the luminance tables would make
    // some levels one darker).
    if (c.red == c.green && c.green == c.blue) return c.red;
    // The table sum is divided by 256 with the shift.
    return (lut_gr[c.red] + lut_gg[c.green] + lut_gb[c.blue]) >> 8;
}

Paint paint_for(const Session &s, HIMAGE image, const char *colourOpt, const char *valueOpt)
{
    Paint p;
    const auto &a = s.args();
    IMAGEINFO info{};
    PyxGetImageInfo(image, &info);
    // --value decides the paint when given, and giving --color as well is a usage error.
    if (a.has(valueOpt)) {
        if (a.has(colourOpt))
            throw UsageError{std::string("give either --") + colourOpt + " or --" + valueOpt};
        p.value = static_cast<LONG>(a.integer(valueOpt));
        // Images of up to 8 bits allow values below 2 to the power of the depth: a 4-bit image
        // takes 0..15. Deeper images skip the range check.
        const LONG entries = info.bitsperpixel <= 8 ? LONG{1} << info.bitsperpixel : 256;
        if (info.bitsperpixel <= 8 && p.value >= entries)
            s.fail(std::string("--") + valueOpt + ": " + std::to_string(p.value) +
                   " is out of range for a " + kind_text(info) + " image (0 to " +
                   std::to_string(entries - 1) + ")");
        // The value also becomes a gray colour, so a true-colour image painted with --value 200
        // gets 200,200,200.
        const auto v = static_cast<BYTE>(p.value);
        p.colour = RGBCOLOR{v, v, v};
        return p;
    }
    // For images deeper than 8 bits only the colour is set, and value stays 0.
    p.colour = a.colour(colourOpt);
    if (info.bitsperpixel <= 8) {
        const LONG n = LONG{1} << info.bitsperpixel;
        // 256 entries cover the largest map (8 bits); only the first n are read, e.g. 2 for a
        // 1-bit image.
        std::array<RGBCOLOR, 256> map{};
        PyxGetColormapEntries(image, 0, n, map.data());
        p.value = PyxGetNearestColor(&p.colour, map.data(), n);
    }
    return p;
}

void output_size(const Session &s, const Image &input, LONG &cx, LONG &cy)
{
    // Zero for both sizes is the "keep the input's size" result when --size is absent.
    cx = cy = 0;
    if (!s.args().has("size")) return;
    const IMAGEINFO info = input.info();
    // resolve gets the input's size so that the Wx, xH and P% forms can be worked out from it.
    s.args().size("size").resolve(info.cx, info.cy, cx, cy);
}

void require_inside(const Session &s, const IMAGEINFO &info, long x, long y, long cx, long cy,
                    const std::string &what)
{
    // The rectangle covers columns x to x+cx-1, so in a 100 x 50 image the point 99,49 passes and
    // 100,0 fails, since 100 + 1 > 100.
    if (x < 0 || y < 0 || x + cx > info.cx || y + cy > info.cy) {
        // A 1 x 1 area is named as a point, anything larger as WxH+X+Y.
        std::string area = cx == 1 && cy == 1
                               ? "the point " + std::to_string(x) + "," + std::to_string(y)
                               : "the rectangle " + std::to_string(cx) + "x" + std::to_string(cy) +
                                     "+" + std::to_string(x) + "+" + std::to_string(y);
        s.fail(what + ": " + result_text(PYXERR_RANGE) + ": " + area + " is not inside the " +
               std::to_string(info.cx) + " x " + std::to_string(info.cy) + " image");
    }
}

// The image is taken by value, so an input already 8-bit gray is handed back without conversion.
Image as_gray8(Session &s, Image image, const std::string &what)
{
    const IMAGEINFO info = image.info();
    if (info.bitsperpixel == 8 && info.imagetype == PYX_IMAGETYPE_GRAY) return image;
    if (s.verbose()) s.note(what + ": " + kind_text(info) + " read as 8-bit gray");
    Image gray;
    // Width and height 0 keep the input's size and 256 gives the full gray range.
    s.check(PyxConvertToGrayscale(s.monitor(), image.get(), gray.out(), 0, 0, 256),
            what + ": conversion to gray");
    return gray;
}

} // namespace pyxcli
