// operations.h -- the table of pyx operations, one per function group of
// the image library.
#pragma once

#include "options.h"
#include "session.h"

#include <string>
#include <vector>

namespace pyxcli {

enum class Output
{
    Image,   // writes an image: OUTPUT or -o is required
    None,    // prints text only (info)
    Optional // contours: text, or an image with --draw
};

struct Operation
{
    const char *name;
    const char *group;
    const char *summary; // one line for `pyx --help`
    const char *usage;   // the synopsis after "pyx NAME"
    const char *details; // a paragraph for `pyx NAME --help`, may be null
    std::vector<OptionSpec> options;
    Output output;
    void (*run)(Session &session);
};

const std::vector<Operation> &operations();
const Operation *find_operation(const std::string &name);

// The groups, each in its own source.
void add_colour_operations(std::vector<Operation> &ops);
void add_geometry_operations(std::vector<Operation> &ops);
void add_filter_operations(std::vector<Operation> &ops);
void add_drawing_operations(std::vector<Operation> &ops);

// --- Helpers shared by the operations -----------------------------------

// The painting options --color and --value (added to an operation's table).
std::vector<OptionSpec> paint_options(const char *defaultColour);

// What to paint with in this image: --value N is the pixel value of images of
// up to 8 bits (an index, or the gray level of an 8-bit gray image); --color
// is stored as it is in true-colour images and as the nearest colour-map entry
// in the others.
struct Paint
{
    LONG value = 0;
    RGBCOLOR colour{};
};
Paint paint_for(const Session &s, HIMAGE image, const char *colourOpt = "color",
                const char *valueOpt = "value");

// The gray level that stands for a colour (the library's luminance).
LONG gray_of(const RGBCOLOR &c);

// The output size from --size (0 x 0, "keep", when it was not given).
void output_size(const Session &s, const Image &input, LONG &cx, LONG &cy);

// Fails (naming the option) unless the rectangle lies inside the image.
void require_inside(const Session &s, const IMAGEINFO &info, long x, long y, long cx, long cy,
                    const std::string &what);

// A copy of an image as 8-bit gray, unless it is one already.
Image as_gray8(Session &s, Image image, const std::string &what);

} // namespace pyxcli
