// ops_colour.cpp -- info, gray, rgb, channel, invert, mono, dither-rgb,
// palette, compatible: the image object, colour conversions and colour
// reduction.
#include "operations.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pyxcli {

namespace {

// Shared by gray, rgb, mono and compatible, which pass the resolved size to their conversion.
const OptionSpec kSizeOption = {"size", 's', Kind::Size, "WxH",
                                "size of the result: WxH, Wx or xH (aspect kept) or P%; "
                                "default: the input's size"};

void run_info(Session &s)
{
    Image img = s.read_input();
    const IMAGEINFO info = img.info();
    const std::string &name = s.input_name();
    std::printf("file: %s\n", name == "-" ? "(standard input)" : name.c_str());
    // The file is opened again only to read its first 16 bytes for the format line. Standard input
    // cannot be read twice, so it gets no format line, and a file that fails to open or whose
    // format is not recognised just omits it.
    if (name != "-") {
        if (std::FILE *f = std::fopen(name.c_str(), "rb")) {
            BYTE head[16] = {};
            const std::size_t n = std::fread(head, 1, sizeof head, f);
            std::fclose(f);
            if (auto fmt = imageio::sniff_format({head, n}))
                std::printf("format: %s\n", imageio::format_name(*fmt));
        }
    }
    std::printf("size: %d x %d\n", info.cx, info.cy);
    std::printf("pixel format: %s\n", kind_text(info).c_str());
    std::printf("bytes per line: %d\n", info.bytesperline);
    // Resolutions are kept in pixels per metre; 1 inch = 0.0254 m.
    std::printf("resolution: %d x %d pixels per metre (%d x %d dpi)\n", info.xres, info.yres,
                static_cast<int>(info.xres * 0.0254 + 0.5),
                static_cast<int>(info.yres * 0.0254 + 0.5));
    LONG memsize = 0;
    PyxGetImageAttr(img.get(), PYXATTR_MEMSIZE, &memsize);
    std::printf("memory image: %d bytes\n", memsize);

    // True-colour images count their distinct colours with a hash. Images with a map count the map
    // entries a histogram finds in use. 1-bit images are reported without counting.
    if (info.imagetype == PYX_IMAGETYPE_TRUECOLOR) {
        COLORHASH *hash = nullptr;
        LONG colours = 0;
        s.check(PyxCreateColorHash(s.monitor(), img.get(), &hash, &colours), "counting colours");
        // Only the count is needed, so the hash is freed at once.
        PyxDeleteColorHash(hash);
        std::printf("colours: %d\n", colours);
    } else if (info.bitsperpixel > 1) {
        COLORHISTENTRY *hist = nullptr;
        LONG count = 0;
        s.check(PyxCreateColorHist(img.get(), &hist, &count), "counting colours");
        LONG used = 0;
        // Entries with no pixels are skipped, so an 8-bit image using three colours prints "3 of
        // 256".
        for (LONG i = 0; i < count; ++i) used += hist[i].count > 0 ? 1 : 0;
        PyxDeleteColorHist(hist);
        std::printf("colours: %d of %d map entries\n", used, count);
    } else {
        std::printf("colours: 2 map entries\n");
    }
}

void run_gray(Session &s)
{
    Image in = s.read_input();
    LONG cx, cy;
    output_size(s, in, cx, cy);
    Image out;
    // --levels runs 2 to 256; from 2 to 16 the result is a 4-bit image, as the operation's details
    // say.
    s.check(PyxConvertToGrayscale(s.monitor(), in.get(), out.out(), cx, cy,
                                  static_cast<LONG>(s.args().integer("levels"))),
            "conversion to gray");
    s.write_output(out.get());
}

void run_rgb(Session &s)
{
    Image in = s.read_input();
    LONG cx, cy;
    output_size(s, in, cx, cy);
    Image out;
    s.check(PyxConvertToRgb(s.monitor(), in.get(), out.out(), cx, cy), "conversion to true colour");
    s.write_output(out.get());
}

void run_channel(Session &s)
{
    const std::string c = s.args().text("channel");
    // The choice option allows only the three names, so anything other than red or green is blue.
    const LONG channel = c == "red" ? 0 : c == "green" ? 1 : 2;
    Image in = s.read_input();
    Image out;
    s.check(PyxExtractChannel(s.monitor(), in.get(), out.out(), channel), "channel extraction");
    s.write_output(out.get());
}

void run_invert(Session &s)
{
    Image img = s.read_input();
    // The inversion works on the input image itself, which is then written unchanged in identity.
    s.check(PyxInvertImage(s.monitor(), img.get()), "inversion");
    s.write_output(img.get());
}

void run_mono(Session &s)
{
    const auto &a = s.args();
    const std::string method = a.text("method");
    // These defaults stand for error diffusion with the first kernel, floyd.
    LONG m = PYXMONO_DIFFUSION, variant = 1;
    if (method == "threshold") {
        m = PYXMONO_THRESHOLD;
    } else if (method == "ordered") {
        m = PYXMONO_ORDERED;
        const std::string mx = a.text("matrix");
        // Matrix names map to the library's variant numbers, and c16, the last choice left, falls
        // through to 14.
        variant = mx == "2"    ? 1
                  : mx == "4"  ? 2
                  : mx == "8"  ? 3
                  : mx == "16" ? 4
                  : mx == "c4" ? 12
                  : mx == "c8" ? 13
                               : 14;
    } else {
        const std::string k = a.text("kernel");
        // floyd is 1, stucki 2, and jarvis, the remaining choice, 3.
        variant = k == "floyd" ? 1 : k == "stucki" ? 2 : 3;
    }
    // This is only a note; --damping and --noise are passed to the conversion whatever the method.
    if (m != PYXMONO_DIFFUSION && (a.has("damping") || a.has("noise")))
        s.note("--damping and --noise only act with --method diffusion");
    // Variant 2 is the Stucki kernel chosen above.
    if (m == PYXMONO_DIFFUSION && variant == 2 && a.has("noise"))
        s.note("the Stucki kernel adds no noise");
    Image in = s.read_input();
    LONG cx, cy;
    output_size(s, in, cx, cy);
    Image out;
    // --level, --damping and --noise are percentages (0 to 100) as the option table bounds them.
    s.check(PyxConvertToMonochrome(s.monitor(), in.get(), out.out(), cx, cy, m,
                                   static_cast<LONG>(a.integer("level")), variant,
                                   static_cast<LONG>(a.integer("damping")),
                                   static_cast<LONG>(a.integer("noise"))),
            "conversion to bi-level");
    s.write_output(out.get());
}

void run_dither_rgb(Session &s)
{
    Image in = s.read_input();
    Image out;
    s.check(PyxDitherRgb(s.monitor(), in.get(), out.out()), "colour dithering");
    s.write_output(out.get());
}

// The levels of --cube: RxGxB, each 1 to 256, at most 256 colours in all.
void parse_cube(const std::string &text, LONG &r, LONG &g, LONG &b)
{
    // An x is appended so the loop flushes the last field too: "6x6x6" becomes "6x6x6x" and yields
    // 6, 6, 6.
    std::vector<long> v;
    std::string cur;
    for (char c : text + "x") {
        if (c == 'x' || c == 'X') {
            v.push_back(parse_int_in(cur, 1, 256, "--cube"));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Any count of fields but three is rejected, e.g. "4x4x4x4" or "16x16".
    if (v.size() != 3)
        throw UsageError{"--cube: \"" + text + "\" is not RxGxB (for example 6x6x6)"};
    // Each field is at most 256, so the product fits in a long. 6x6x6 gives 216 and passes; 7x7x7
    // gives 343 and is refused.
    if (v[0] * v[1] * v[2] > 256)
        throw UsageError{"--cube: " + text + " makes " + std::to_string(v[0] * v[1] * v[2]) +
                         " colours; at most 256 fit a palette"};
    r = static_cast<LONG>(v[0]);
    g = static_cast<LONG>(v[1]);
    b = static_cast<LONG>(v[2]);
}

// The palette a conversion aims at: mode, which palette and how many colours
// as PyxConvertToPalette takes them, and the colours of a --map file.
struct PaletteChoice
{
    // The defaults are error diffusion onto a computed palette of 256 colours, the --palette
    // optimal case.
    LONG mode = PYXPAL_DIFFUSION, spec = PYXPAL_OPTIMAL, count = 256;
    // This is filled only by choose_map. Copying is deleted so that the destructor's _freemem runs
    // once for the memory.
    RGBCOLOR *mapColours = nullptr; // library memory

    PaletteChoice() = default;
    PaletteChoice(const PaletteChoice &) = delete;
    PaletteChoice &operator=(const PaletteChoice &) = delete;
    ~PaletteChoice() { _freemem(mapColours); }
};

void check_palette_options(const Args &a)
{
    // At most one palette source may be named, so the three has() checks are summed.
    const int chosen =
        (a.has("palette") ? 1 : 0) + (a.has("cube") ? 1 : 0) + (a.has("map") ? 1 : 0);
    if (chosen > 1) throw UsageError{"give only one of --palette, --cube and --map"};
    // A count belongs only to the computed palette, so --colors together with --cube, --map or a
    // fixed named palette is a usage error.
    if (a.has("colors") &&
        (a.has("cube") || a.has("map") || (a.has("palette") && a.text("palette") != "optimal")))
        throw UsageError{"--colors: only the computed palette (--palette optimal) takes a count"};
}

void choose_cube(const Args &a, PaletteChoice &c)
{
    LONG r, g, b;
    parse_cube(a.text("cube"), r, g, b);
    c.mode = PYXPAL_ORDERED;
    // The levels are packed one per byte: 6x7x6 becomes (6<<16)|(7<<8)|6 = 0x060706.
    c.spec = (r << 16) | (g << 8) | b;
    // The cube's indices are written one byte a pixel, so the result is
    // always an 8-bit palette image (a count above 16).
    c.count = 256;
}

void choose_map(Session &s, const Args &a, PaletteChoice &c)
{
    const std::string file = a.text("map");
    LONG n = 0;
    // The library allocates the colours into c.mapColours, which PaletteChoice then frees.
    const LONG rc = PyxLoadColorMap(file.c_str(), &n, &c.mapColours);
    // A file error also gets the system's reason from errno.
    if (rc == PYXERR_FILE)
        s.fail("--map \"" + file + "\": " + result_text(rc) + ": " + std::strerror(errno));
    if (rc != 0) s.fail("--map \"" + file + "\": " + result_text(rc));
    // A palette must hold 1 to 256 colours, so a map outside that count stops the run.
    if (n < 1 || n > 256)
        s.fail("--map \"" + file + "\": holds " + std::to_string(n) +
               " colours; a palette takes 1 to 256");
    // The file may end before its count says; what was read past its end is
    // not a colour the user chose.
    c.mode = PYXPAL_DIFFUSION;
    c.spec = 0; // the caller's colours
    c.count = n;
}

void choose_named(const Args &a, PaletteChoice &c)
{
    // With no --palette the computed palette is used, taking its size from --colors.
    const std::string p = a.has("palette") ? a.text("palette") : "optimal";
    if (p == "optimal") {
        c.spec = PYXPAL_OPTIMAL;
        c.count = static_cast<LONG>(a.integer("colors"));
    } else if (p == "primaries") {
        c.spec = PYXPAL_PRIMARIES;
        // Eight colours fit in 4 bits, so the result is a 4-bit image.
        c.count = 8; // nibbles: a 4-bit result
    } else if (p == "8-8-4") {
        c.spec = PYXPAL_CUBE884;
        c.count = 256;
    } else if (p == "6-7-6") {
        c.spec = PYXPAL_CUBE676;
        // 6 x 7 x 6 = 252 colours; 5-9-5 below gives 225.
        c.count = 252;
    } else if (p == "5-9-5") {
        c.spec = PYXPAL_CUBE595;
        c.count = 225;
    } else {
        // 6-6-6, the last choice left, ends here with 6 x 6 x 6 = 216 colours.
        c.spec = PYXPAL_CUBE666;
        c.count = 216;
    }
}

// --save-map: the result's colour map, written beside the target and renamed
// over it, like the image.
void save_map(Session &s, const Image &out, const std::string &file)
{
    const IMAGEINFO info = out.info();
    // The map is read whole for the result's depth: 16 entries for a 4-bit result, 256 for an
    // 8-bit one.
    const LONG n = LONG{1} << info.bitsperpixel;
    std::vector<RGBCOLOR> colours(static_cast<std::size_t>(n));
    s.check(PyxGetColormapEntries(out.get(), 0, n, colours.data()), "reading the palette");
    s.check_interrupt();
    // The map is written to FILE.part and renamed over FILE, so FILE itself is never left half
    // written.
    const std::string tmp = file + ".part";
    if (PyxSaveColorMap(tmp.c_str(), n, colours.data()) != 0)
        s.fail("--save-map \"" + file + "\": cannot create \"" + tmp +
               "\": " + std::strerror(errno));
    if (std::rename(tmp.c_str(), file.c_str()) != 0) {
        // errno is copied before remove() can change it, so the message gives the rename's reason.
        const std::string why = std::strerror(errno);
        std::remove(tmp.c_str());
        s.fail("--save-map \"" + file + "\": cannot rename the finished file: " + why);
    }
}

void run_palette(Session &s)
{
    const auto &a = s.args();
    // The options are checked before the input is read, so usage errors come first.
    check_palette_options(a);
    PaletteChoice c;
    // After the check at most one source is set; cube wins, then map, and otherwise a named or
    // default palette.
    if (a.has("cube"))
        choose_cube(a, c);
    else if (a.has("map"))
        choose_map(s, a, c);
    else
        choose_named(a, c);

    Image in = s.read_input();
    Image out;
    // 0, 0 keeps the input's size; mode, spec, count and map colours come from the chosen
    // PaletteChoice.
    s.check(PyxConvertToPalette(s.monitor(), in.get(), out.out(), 0, 0, c.mode, 1, c.spec, c.count,
                                c.mapColours),
            "conversion to palette");
    // The map is saved before the image is written.
    if (a.has("save-map")) save_map(s, out, a.text("save-map"));
    s.write_output(out.get());
}

void run_compatible(Session &s)
{
    const std::string like = s.args().text("like");
    // The model is read first, from the file named by --like.
    Image model = s.read_image(like, "--like");
    Image in = s.read_input();
    LONG cx, cy;
    output_size(s, in, cx, cy);
    Image out;
    s.check(PyxCreateCompatibleImage(s.monitor(), model.get(), in.get(), out.out(), cx, cy),
            "conversion");
    // The call can succeed and still leave no image, which is reported as a model type the library
    // does not convert to.
    if (!out)
        s.fail("--like \"" + like +
               "\": the model's image type is not one the library converts to");
    s.write_output(out.get());
}

} // namespace

// One table entry per operation, kept whole so the group reads as the help does.
void add_colour_operations(std::vector<Operation> &ops)
{
    const char *group = "Image and colour";
    // info only prints, so it takes Output::None and no options.
    ops.push_back({"info",
                   group,
                   "describe an image: size, pixel format, resolution, colours",
                   "[options] INPUT",
                   nullptr,
                   {},
                   Output::None,
                   run_info});
    ops.push_back(
        {"gray",
         group,
         "convert to a gray image (4 bits for 16 levels or fewer, else 8)",
         "[--levels N] [--size WxH] INPUT OUTPUT",
         "Between 2 and 16 levels the result is a 4-bit image with 16 gray levels.",
         {{"levels", 'l', Kind::Int, "N", "number of gray levels", 2, 256, "256"}, kSizeOption},
         Output::Image,
         run_gray});
    ops.push_back({"rgb",
                   group,
                   "convert to a 24-bit true-colour image",
                   "[--size WxH] INPUT OUTPUT",
                   nullptr,
                   {kSizeOption},
                   Output::Image,
                   run_rgb});
    ops.push_back({"channel",
                   group,
                   "one colour channel as an 8-bit gray image",
                   "--channel red|green|blue INPUT OUTPUT",
                   nullptr,
                   {{"channel",
                     'c',
                     Kind::Choice,
                     "NAME",
                     "the channel to keep",
                     0,
                     0,
                     nullptr,
                     {"red", "green", "blue"}}},
                   Output::Image,
                   run_channel});
    ops.push_back({"invert",
                   group,
                   "negative: complement every pixel (palette images: the map)",
                   "INPUT OUTPUT",
                   nullptr,
                   {},
                   Output::Image,
                   run_invert});
    ops.push_back(
        {"mono",
         group,
         "convert to bi-level: threshold, ordered dithering or error diffusion",
         "[--method M] [options] INPUT OUTPUT",
         "Ordered matrices: 2, 4, 8, 16 (dispersed) and c4, c8, c16 (clustered). Diffusion "
         "kernels: floyd (Floyd-Steinberg), stucki, jarvis (Jarvis-Judice-Ninke). --level is the "
         "threshold for threshold and diffusion; --damping shrinks the diffused error (100 makes "
         "diffusion a threshold); --noise moves error at random (floyd and jarvis only, drawn "
         "from the --seed generator).",
         {{"method",
           'm',
           Kind::Choice,
           "M",
           "how to reduce",
           0,
           0,
           "diffusion",
           {"threshold", "ordered", "diffusion"}},
          {"level", 'l', Kind::Int, "PERCENT", "white from this brightness on", 0, 100, "50"},
          {"matrix",
           0,
           Kind::Choice,
           "M",
           "ordered-dither matrix",
           0,
           0,
           "8",
           {"2", "4", "8", "16", "c4", "c8", "c16"}},
          {"kernel",
           'k',
           Kind::Choice,
           "K",
           "error-diffusion kernel",
           0,
           0,
           "floyd",
           {"floyd", "stucki", "jarvis"}},
          {"damping", 0, Kind::Int, "PERCENT", "error damping", 0, 100, "0"},
          {"noise", 0, Kind::Int, "PERCENT", "noise in the error diffusion", 0, 100, "0"},
          kSizeOption},
         Output::Image,
         run_mono});
    ops.push_back({"dither-rgb",
                   group,
                   "ordered dithering onto the 6x6x6 colour cube (8-bit palette result)",
                   "INPUT OUTPUT",
                   nullptr,
                   {},
                   Output::Image,
                   run_dither_rgb});
    ops.push_back(
        {"palette",
         group,
         "reduce to a palette image of at most 256 colours",
         "[--palette P [--colors N] | --cube RxGxB | --map FILE] INPUT OUTPUT",
         "Error diffusion onto a palette: 'optimal' is computed from the image's colours "
         "(--colors of them; for images that have a colour map, that map), 'primaries' the eight "
         "corner colours (a 4-bit result), '8-8-4' 8 reds x 8 greens x 4 blues, '6-7-6', "
         "'5-9-5' and '6-6-6' even colour cubes. --cube RxGxB dithers (ordered) onto an even "
         "cube of that many levels per channel instead, --map FILE diffuses onto the colours of "
         "a colour-map file (as written by --save-map). Results of up to 16 colours are 4-bit "
         "images.",
         {{"palette",
           'P',
           Kind::Choice,
           "P",
           "the palette for error diffusion",
           0,
           0,
           "optimal",
           {"optimal", "primaries", "8-8-4", "6-7-6", "5-9-5", "6-6-6"}},
          {"colors", 'n', Kind::Int, "N", "colours of the computed palette", 1, 256, "256"},
          {"cube", 0, Kind::Text, "RxGxB",
           "ordered dithering onto a cube of R x G x B levels (at most 256 colours)"},
          {"map", 0, Kind::Text, "FILE", "diffuse onto the colours of this colour-map file"},
          {"save-map", 0, Kind::Text, "FILE",
           "also write the result's colours as a colour-map file"}},
         Output::Image,
         run_palette});
    ops.push_back(
        {"compatible",
         group,
         "convert into the pixel format and image type of another image",
         "--like MODEL [--size WxH] INPUT OUTPUT",
         "Bi-level models: error diffusion at 50%; gray models: as many levels as the "
         "model holds; palette models: diffusion onto the model's colour map; "
         "true-colour models: true colour.",
         {{"like", 'L', Kind::Text, "MODEL", "the image whose format to take"}, kSizeOption},
         Output::Image,
         run_compatible});
}

} // namespace pyxcli
