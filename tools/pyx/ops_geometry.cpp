// ops_geometry.cpp -- scale, resample, rotate, crop, fill-rect, flip.
#include "operations.h"

namespace pyxcli {

namespace {

// This option is shared by scale and resample. Unlike the optional options, it gives no default
// text.
const OptionSpec kRequiredSize = {"size", 's', Kind::Size, "WxH",
                                  "size of the result: WxH, Wx or xH (aspect kept) or P%"};

void run_scale(Session &s)
{
    const SizeArg size = s.args().size("size");
    Image in = s.read_input();
    const IMAGEINFO info = in.info();
    LONG cx, cy;
    // The request is turned into pixels from the input's size. For example, "200x" on a 400 x 300
    // input keeps the aspect and gives 200 x 150.
    size.resolve(info.cx, info.cy, cx, cy);
    Image out;
    // The scaled image is made as a new image through out.out(), and that new image is written.
    s.check(PyxScaleImage(s.monitor(), in.get(), out.out(), cx, cy), "scaling");
    s.write_output(out.get());
}

void run_resample(Session &s)
{
    const SizeArg size = s.args().size("size");
    Image in = s.read_input();
    const IMAGEINFO info = in.info();
    LONG cx, cy;
    size.resolve(info.cx, info.cy, cx, cy);
    Image out;
    // The return code is kept so that a type refusal can suggest 'pyx scale', which takes any
    // image, before s.check handles the rest.
    const LONG rc = PyxResampleImage(s.monitor(), in.get(), out.out(), cx, cy);
    if (rc == PYXERR_TYPE)
        s.fail("resampling: " + std::string(result_text(rc)) + ": the input is " + kind_text(info) +
               "; interpolation needs 8-bit gray or true colour (try 'pyx scale', or convert "
               "first with 'pyx gray' or 'pyx rgb')");
    s.check(rc, "resampling");
    s.write_output(out.get());
}

void run_rotate(Session &s)
{
    const auto &a = s.args();
    // The angle is in tenths of a degree: 900 is a quarter turn, and the table entry bounds it to
    // plus or minus 36000.
    const LONG angle = static_cast<LONG>(a.integer("angle"));
    const RGBCOLOR background = a.colour("background");
    Image in = s.read_input();
    Image out;
    // The background fills the corners that grow when the angle is not a multiple of 900.
    s.check(PyxRotateImage(s.monitor(), in.get(), out.out(), angle, &background), "rotation");
    s.write_output(out.get());
}

void run_crop(Session &s)
{
    const RectArg r = s.args().rect("rect");
    Image in = s.read_input();
    // The rectangle is checked against the input before the copy, so a bad one is reported under
    // --rect.
    require_inside(s, in.info(), r.x, r.y, r.cx, r.cy, "--rect");
    Image out;
    s.check(PyxCopySubImage(in.get(), out.out(), static_cast<LONG>(r.x), static_cast<LONG>(r.y),
                            static_cast<LONG>(r.cx), static_cast<LONG>(r.cy)),
            "cropping");
    s.write_output(out.get());
}

void run_fill_rect(Session &s)
{
    const RectArg r = s.args().rect("rect");
    Image img = s.read_input();
    require_inside(s, img.info(), r.x, r.y, r.cx, r.cy, "--rect");
    // paint_for takes both a value and a colour from the options that paint_options added. Both
    // are passed, and the library uses whichever suits the image.
    const Paint paint = paint_for(s, img.get());
    s.check(PyxFillSubImage(s.monitor(), img.get(), static_cast<LONG>(r.x), static_cast<LONG>(r.y),
                            static_cast<LONG>(r.cx), static_cast<LONG>(r.cy), paint.value,
                            &paint.colour),
            "filling");
    s.write_output(img.get());
}

void run_flip(Session &s)
{
    const auto &a = s.args();
    const bool vertical = a.flag("vertical");
    // Horizontal is on when it is asked for or when --vertical is absent. With no flags, only a
    // horizontal flip is made; with --vertical alone, only a vertical one; with both, both are
    // made, which is a half turn.
    const bool horizontal = a.flag("horizontal") || !vertical;
    Image img = s.read_input();
    // The two flips act on the same image in place, one after the other.
    if (horizontal) s.check(PyxFlipImageHorizontal(s.monitor(), img.get()), "horizontal flip");
    if (vertical) s.check(PyxFlipImageVertical(s.monitor(), img.get()), "vertical flip");
    s.write_output(img.get());
}

} // namespace

void add_geometry_operations(std::vector<Operation> &ops)
{
    const char *group = "Size and geometry";
    ops.push_back({"scale",
                   group,
                   "resize by point sampling (any image)",
                   "--size WxH INPUT OUTPUT",
                   nullptr,
                   {kRequiredSize},
                   Output::Image,
                   run_scale});
    ops.push_back({"resample",
                   group,
                   "resize by interpolation (8-bit gray and true colour)",
                   "--size WxH INPUT OUTPUT",
                   nullptr,
                   {kRequiredSize},
                   Output::Image,
                   run_resample});
    ops.push_back(
        {"rotate",
         group,
         "rotate by an angle in tenths of a degree",
         "--angle TENTHS [--background COLOUR] INPUT OUTPUT",
         "Positive angles turn the picture clockwise on screen (row 0 at the top). 900, 1800 and "
         "2700 are exact; other angles sample the nearest pixel and make the image larger, "
         "filling the corners with the background (in images of up to 8 bits, the nearest entry "
         "of the colour map).",
         {{"angle", 'a', Kind::Int, "TENTHS", "angle in tenths of a degree (900 = 90 degrees)",
           -36000, 36000},
          {"background", 'b', Kind::Colour, "COLOUR", "colour of the uncovered corners", 0, 0,
           "white"}},
         Output::Image,
         run_rotate});
    ops.push_back({"crop",
                   group,
                   "cut a rectangle out of the image",
                   "--rect WxH+X+Y INPUT OUTPUT",
                   nullptr,
                   {{"rect", 'r', Kind::Rect, "WxH+X+Y",
                     "the rectangle to keep (also X,Y,W,H); it must lie inside the image"}},
                   Output::Image,
                   run_crop});
    // The fill options are the rectangle followed by the shared paint options, with white as their
    // default.
    std::vector<OptionSpec> fill = {{"rect", 'r', Kind::Rect, "WxH+X+Y",
                                     "the rectangle to fill (also X,Y,W,H), inside the image"}};
    for (auto &o : paint_options("white")) fill.push_back(o);
    ops.push_back({"fill-rect", group, "fill a rectangle with one colour",
                   "--rect WxH+X+Y [--color C | --value N] INPUT OUTPUT", nullptr, fill,
                   Output::Image, run_fill_rect});
    ops.push_back({"flip",
                   group,
                   "mirror left to right (default) or top to bottom",
                   "[--horizontal] [--vertical] INPUT OUTPUT",
                   "Both flags: a half turn.",
                   {{"horizontal", 'H', Kind::Flag, nullptr, "mirror left and right"},
                    {"vertical", 'V', Kind::Flag, nullptr, "mirror top and bottom"}},
                   Output::Image,
                   run_flip});
}

} // namespace pyxcli
