// ops_drawing.cpp -- line, flood, gradient, polygon, contours: brushes,
// fills and contour extraction.
#include "operations.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace pyxcli {

namespace {

struct BrushDeleter
{
    // The deleter lets Brush release the library's brush with PyxDeleteBrush when the unique_ptr
    // goes.
    void operator()(PYXBRUSH *b) const { PyxDeleteBrush(b); }
};
using Brush = std::unique_ptr<PYXBRUSH, BrushDeleter>;

// A round brush `size` pixels across: full weight inside the circle, or
// (soft) falling off linearly from the centre to the rim.
Brush make_brush(Session &s, long size, bool soft)
{
    // One weight per pixel, stored row by row in size x size cells.
    std::vector<LONG> weights(static_cast<std::size_t>(size * size));
    // r is the radius; each pixel is measured from its centre, hence the 0.5 below.
    const double r = static_cast<double>(size) / 2.0;
    for (long y = 0; y < size; ++y) {
        for (long x = 0; x < size; ++x) {
            const double dx = static_cast<double>(x) + 0.5 - r,
                         dy = static_cast<double>(y) + 0.5 - r;
            const double d = std::sqrt(dx * dx + dy * dy);
            LONG w = 0;
            // Size 3 (r = 1.5) keeps even the corners (d = 1.41), while size 4 (r = 2) drops them
            // (d = 2.12). Sizes 1 and 2 fill every cell.
            if (size <= 2 || d <= r)
                w = soft ? std::max<LONG>(1, static_cast<LONG>(std::lround(255.0 * (1.0 - d / r))))
                         : 255;
            weights[static_cast<std::size_t>(y * size + x)] = w;
        }
    }
    PYXBRUSH *b = nullptr;
    s.check(PyxCreateBrush(&b, static_cast<LONG>(size), static_cast<LONG>(size), weights.data()),
            "making the brush");
    return Brush(b);
}

void run_line(Session &s)
{
    const auto &a = s.args();
    const POINTL from = a.point("from"), to = a.point("to");
    Image img = s.read_input();
    // The paint is resolved against this image, so --color becomes a map index in images of up to
    // 8 bits.
    const Paint paint = paint_for(s, img.get());
    // --width is bounded to 1..255 by the option table, so the weight vector never has zero size.
    Brush brush = make_brush(s, a.integer("width"), a.flag("soft"));
    s.check(PyxSetBrushColor(brush.get(), paint.value, &paint.colour), "brush colour");
    s.check(PyxDrawLine(img.get(), from.x, from.y, to.x, to.y, brush.get()), "drawing");
    s.write_output(img.get());
}

void run_flood(Session &s)
{
    const auto &a = s.args();
    const POINTL at = a.point("at");
    const std::vector<long> tol = parse_numbers(a.text("tolerance"), "--tolerance");
    // One number serves all three channels; three give red, green and blue.
    if (tol.size() != 1 && tol.size() != 3)
        throw UsageError{"--tolerance: give one number or three (red,green,blue)"};
    for (long t : tol)
        if (t < 0 || t > 255)
            throw UsageError{"--tolerance: " + std::to_string(t) + " is out of range (0 to 255)"};
    Image img = s.read_input();
    const IMAGEINFO info = img.info();
    // The seed pixel must lie inside the image before any filling.
    require_inside(s, info, at.x, at.y, 1, 1, "--at");
    const Paint paint = paint_for(s, img.get());
    const LONG tr = static_cast<LONG>(tol[0]);
    // A single number is repeated, so --tolerance 10 becomes 10,10,10.
    const LONG tg = static_cast<LONG>(tol.size() == 3 ? tol[1] : tol[0]);
    const LONG tb = static_cast<LONG>(tol.size() == 3 ? tol[2] : tol[0]);
    s.check(
        PyxFloodFill(s.monitor(), img.get(), at.x, at.y, tr, tg, tb, paint.value, &paint.colour),
        "flood fill");
    s.check_interrupt();
    s.write_output(img.get());
}

void run_gradient(Session &s)
{
    const auto &a = s.args();
    Image img = s.read_input();
    const IMAGEINFO info = img.info();
    const POINTL from = a.has("from") ? a.point("from") : POINTL{0, 0};
    // By default the gradient runs along row 0 from the left to the right edge. In a 1-pixel-wide
    // image both defaults are 0,0, which the next check rejects.
    const POINTL to = a.has("to") ? a.point("to") : POINTL{info.cx - 1, 0};
    if (from.x == to.x && from.y == to.y)
        throw UsageError{"--from and --to: the gradient needs two different points"};
    const RGBCOLOR start = a.colour("start"), end = a.colour("end");
    if (a.flag("dither")) {
        // The dithered form takes only 8-bit and 24-bit images.
        if (info.bitsperpixel != 8 && info.bitsperpixel != 24)
            s.fail("dithered gradient: " + std::string(result_text(PYXERR_TYPE)) +
                   ": the input is " + kind_text(info) + "; this takes 8-bit or 24-bit images");
        const LONG line[4] = {from.x, from.y, to.x, to.y};
        const LONG gray[2] = {gray_of(start), gray_of(end)};
        const RGBCOLOR colours[2] = {start, end};
        s.check(PyxLinearGradient(img.get(), line, gray, colours), "gradient");
    } else {
        // The end colour and its gray come before the start colour in this call.
        const LONG rc = PyxGradientFill(s.monitor(), img.get(), from.x, from.y, to.x, to.y, 0,
                                        gray_of(end), &end, gray_of(start), &start);
        // A type error gets a message naming the accepted images; any other code goes to check.
        if (rc == PYXERR_TYPE)
            s.fail(
                "gradient: " + std::string(result_text(rc)) + ": the input is " + kind_text(info) +
                "; this takes 8-bit gray or true-colour images (--dither takes any 8-bit image)");
        s.check(rc, "gradient");
    }
    s.check_interrupt();
    s.write_output(img.get());
}

// Runs f with the C library's standard output sent to `fd`: the polygon fill
// prints a line per span there, which must not mix with an image written to
// standard output.
template <class F> void with_stdout_to(int fd, F f)
{
    // Pending output is flushed first, so nothing buffered before the call lands in fd.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    f();
    // Flushed again so everything f printed reaches fd before standard output is restored.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

void run_polygon(Session &s)
{
    // Several --points options collect into one list.
    const std::vector<POINTL> pts = s.args().points("points");
    if (pts.size() < 3)
        throw UsageError{"--points: a polygon needs at least three points (" +
                         std::to_string(pts.size()) + " given)"};
    Image img = s.read_input();
    const IMAGEINFO info = img.info();
    // The polygon fill takes only 8-bit images.
    if (info.bitsperpixel != 8)
        s.fail("polygon: " + std::string(result_text(PYXERR_TYPE)) + ": the input is " +
               kind_text(info) +
               "; the polygon fill takes 8-bit images (convert first with 'pyx gray')");
    // Every vertex is checked, and each message names the vertex that fails.
    for (const auto &p : pts)
        require_inside(s, info, p.x, p.y, 1, 1,
                       "--points " + std::to_string(p.x) + "," + std::to_string(p.y));
    // The fill reports each span it sets; that goes to standard error with
    // --verbose and nowhere otherwise.
    const int sink = s.verbose() ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY);
    LONG rc = 0;
    // rc is captured by reference to bring the fill's result out of the lambda.
    with_stdout_to(
        sink, [&] { rc = PyxFillPolygon(img.get(), static_cast<LONG>(pts.size()), pts.data()); });
    close(sink);
    s.check(rc, "polygon fill");
    s.check_interrupt();
    s.write_output(img.get());
}

void run_contours(Session &s)
{
    const auto &a = s.args();
    const bool draw = a.flag("draw");
    // The drawing options are refused without --draw rather than ignored.
    if (!draw && (a.has("on") || a.has("color") || a.has("value")))
        throw UsageError{"--on, --color and --value only act with --draw"};
    // Without --draw the contours go to standard output as text, so an output file is a usage
    // error.
    if (!draw && !s.output_name().empty())
        throw UsageError{"contours write an image only with --draw (without it they are printed)"};
    // The input is read as 8-bit gray when it is not already.
    Image mask = as_gray8(s, s.read_input(), "input");
    PYXCONTOUR *list = nullptr;
    s.check(PyxExtractContours(mask.get(), &list, static_cast<LONG>(a.integer("max"))),
            "contour extraction");
    // The list belongs to the unique_ptr, which frees it with PyxDeleteContourList on every way
    // out.
    std::unique_ptr<PYXCONTOUR, LONG (*)(PYXCONTOUR *)> owner(list, PyxDeleteContourList);
    s.check_interrupt();

    if (!draw) {
        // One contour a line, its vertices as X,Y (first vertex repeated at
        // the end), so a line can go straight back into 'pyx polygon --points'.
        for (const PYXCONTOUR *c = list; c; c = c->next) {
            std::string line;
            for (const PYXCONTOURPT *p = c->first; p; p = p->next)
                line +=
                    (line.empty() ? "" : " ") + std::to_string(p->x) + "," + std::to_string(p->y);
            std::printf("%s\n", line.c_str());
        }
        // The count is read from the head of the list, and 0 is used when no contour was found.
        if (s.verbose()) s.note(std::to_string(list ? list->count : 0) + " contours");
        return;
    }
    // Without --on the mask itself is drawn on and moved into target.
    Image target = a.has("on") ? s.read_image(a.text("on"), "--on") : std::move(mask);
    const IMAGEINFO ti = target.info();
    // The mask has been moved from when there is no --on, so its size is taken from target
    // instead.
    const IMAGEINFO mi = (a.has("on") ? mask.info() : ti);
    // Different sizes only bring a note; the drawing goes ahead.
    if (ti.cx != mi.cx || ti.cy != mi.cy)
        s.note("--on: the image is " + std::to_string(ti.cx) + " x " + std::to_string(ti.cy) +
               ", the mask " + std::to_string(mi.cx) + " x " + std::to_string(mi.cy) +
               "; outlines outside it are cut off");
    const Paint paint = paint_for(s, target.get());
    // A 1-pixel hard brush has the single weight 255, so the outlines are one pixel wide.
    Brush brush = make_brush(s, 1, false);
    s.check(PyxSetBrushColor(brush.get(), paint.value, &paint.colour), "brush colour");
    for (const PYXCONTOUR *c = list; c; c = c->next)
        for (const PYXCONTOURPT *p = c->first; p && p->next; p = p->next)
            s.check(PyxDrawLine(target.get(), p->x, p->y, p->next->x, p->next->y, brush.get()),
                    "drawing");
    s.write_output(target.get());
}

} // namespace

void add_drawing_operations(std::vector<Operation> &ops)
{
    const char *group = "Drawing and fills";
    // The line options are followed by the paint options appended below.
    std::vector<OptionSpec> line = {
        {"from", 0, Kind::Point, "X,Y", "start of the line"},
        {"to", 0, Kind::Point, "X,Y", "end of the line"},
        {"width", 'w', Kind::Int, "N", "brush diameter in pixels", 1, 255, "1"},
        {"soft", 0, Kind::Flag, nullptr,
         "brush fading toward its rim (gray and true colour blend)"}};
    // Lines and fills paint white by default, contours red.
    for (auto &o : paint_options("white")) line.push_back(o);
    ops.push_back({"line", group, "draw a line with a round brush",
                   "--from X,Y --to X,Y [--width N] [--color C | --value N] INPUT OUTPUT", nullptr,
                   line, Output::Image, run_line});

    std::vector<OptionSpec> flood = {
        {"at", 0, Kind::Point, "X,Y", "the seed pixel"},
        {"tolerance", 't', Kind::Text, "N|R,G,B",
         "how far a pixel may differ from the seed (0-255; 8-bit gray and 24-bit images)", 0, 0,
         "0"}};
    for (auto &o : paint_options("white")) flood.push_back(o);
    ops.push_back({"flood", group, "fill the connected area around a pixel",
                   "--at X,Y [--tolerance N] [--color C | --value N] INPUT OUTPUT",
                   "The area grows through left, right, upper and lower neighbours that match "
                   "the seed pixel (within the tolerance in 8-bit gray and 24-bit images, "
                   "exactly in the others).",
                   flood, Output::Image, run_flood});

    ops.push_back(
        {"gradient",
         group,
         "shade the whole image from one colour to another",
         "[--from X,Y] [--to X,Y] [--start C] [--end C] [--dither] INPUT OUTPUT",
         "Linear shading between two points, for 8-bit gray and true-colour images (a gray "
         "image takes the colours' gray levels). --dither spreads 4096 levels with a dither "
         "matrix instead (any 8-bit or 24-bit image).",
         {{"from", 0, Kind::Point, "X,Y", "where the start colour lies; default 0,0"},
          {"to", 0, Kind::Point, "X,Y",
           "where the end colour lies; default: the right end of row 0"},
          {"start", 0, Kind::Colour, "COLOUR", "start colour", 0, 0, "black"},
          {"end", 0, Kind::Colour, "COLOUR", "end colour", 0, 0, "white"},
          {"dither", 0, Kind::Flag, nullptr, "dithered gradient"}},
         Output::Image,
         run_gradient});

    ops.push_back({"polygon",
                   group,
                   "set a polygon's inside and outline to 255 (8-bit images)",
                   "--points \"X,Y X,Y X,Y ...\" INPUT OUTPUT",
                   "The inside follows the even-odd rule. Every vertex must lie inside the "
                   "image. The way to make a mask for 'contours' or 'merge --alpha'.",
                   {{"points", 'P', Kind::Points, "\"X,Y ...\"",
                     "the vertices (may be given several times)"}},
                   Output::Image,
                   run_polygon});

    // --max 0 extracts every contour.
    std::vector<OptionSpec> contours = {
        {"max", 'm', Kind::Int, "N", "stop after N contours (0: all)", 0, 1000000, "0"},
        {"draw", 0, Kind::Flag, nullptr, "draw the outlines into OUTPUT instead of printing them"},
        {"on", 0, Kind::Text, "IMAGE", "draw on this image instead of the mask"}};
    for (auto &o : paint_options("red")) contours.push_back(o);
    ops.push_back(
        {"contours", group, "outlines of the objects of a mask, as polygons",
         "[--max N] INPUT  |  --draw [--on IMAGE] [--color C] INPUT OUTPUT",
         "Objects are the non-zero pixels of the mask (images that are not 8-bit gray are read "
         "as 8-bit gray first). Outlines shorter than 24 steps are dropped. Each contour is "
         "printed as one line of X,Y vertices, the first repeated at the end.",
         contours, Output::Optional, run_contours});
}

} // namespace pyxcli
