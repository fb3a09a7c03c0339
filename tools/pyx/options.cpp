// options.cpp -- reading and checking the options of an operation.
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace pyxcli {

namespace {

// Reads an operation's command line against tables of OptionSpec and checks each value as it
// arrives. Args::parse walks argv and looks each option up, first in the operation's own table and
// then in common_options(). It hands the option to set, which runs the parser for its Kind only to
// reject bad input and then keeps the text itself in values_. The typed accessors parse that
// stored text, or the spec's fallback, again when an operation asks for it. Every failure, in Args
// and in the shared parsers, leaves through usage as a UsageError naming the option.
[[noreturn]] void usage(const std::string &message)
{
    throw UsageError{message};
}

std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

// The cast to unsigned char keeps tolower defined for bytes above 127, which a plain char would
// pass as negative.
std::string lower(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Splits at any of the separators, dropping empty pieces.
std::vector<std::string> split(const std::string &text, const char *separators)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (std::strchr(separators, c)) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no separator after it, so it is flushed here. Runs of separators and
    // separators at either end yield no empty piece: "1,,2," gives {"1","2"}.
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// One entry of the name table, with its components in red, green, blue order; parse_colour
// reorders them when it builds an RGBCOLOR.
struct NamedColour
{
    const char *name;
    BYTE red, green, blue;
};

// Matched against the lowercased text, so "Red" finds red; gray and grey are both listed with the
// same 128,128,128.
constexpr NamedColour kColours[] = {
    {"black", 0, 0, 0},      {"white", 255, 255, 255}, {"red", 255, 0, 0},
    {"green", 0, 255, 0},    {"blue", 0, 0, 255},      {"yellow", 255, 255, 0},
    {"cyan", 0, 255, 255},   {"magenta", 255, 0, 255}, {"gray", 128, 128, 128},
    {"grey", 128, 128, 128}, {"orange", 255, 165, 0},  {"navy", 0, 0, 128},
};

// Accepts "50%" (a percent from 1 to 10000), "640x480", "640x" or "x480". A side left out stays 0
// for SizeArg::resolve to derive. Only the first x or X splits, so in "640x480x2" the height text
// is "480x2", and parse_long refuses it.
SizeArg parse_size(const std::string &text, const std::string &what)
{
    SizeArg s;
    const std::string bad = what + ": " + quoted(text) +
                            " is not a size (use WIDTHxHEIGHT, WIDTHx, xHEIGHT or PERCENT%)";
    if (!text.empty() && text.back() == '%') {
        s.percent = parse_int_in(text.substr(0, text.size() - 1), 1, 10000, what);
        return s;
    }
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos) usage(bad);
    const std::string w = text.substr(0, x), h = text.substr(x + 1);
    // A bare "x" has neither side and is refused; one empty side is allowed.
    if (w.empty() && h.empty()) usage(bad);
    if (!w.empty()) s.cx = parse_int_in(w, 1, 65535, what + " (width)");
    if (!h.empty()) s.cy = parse_int_in(h, 1, 65535, what + " (height)");
    return s;
}

POINTL parse_point(const std::string &text, const std::string &what)
{
    const auto parts = split(text, ",");
    // split drops empty pieces, so "3,,4" would come back as two pieces and pass the count; the
    // ",," test refuses it.
    if (parts.size() != 2 || text.find(",,") != std::string::npos)
        usage(what + ": " + quoted(text) + " is not a point (use X,Y)");
    const long lim = 1000000;
    return POINTL{static_cast<LONG>(parse_int_in(parts[0], -lim, lim, what + " (x)")),
                  static_cast<LONG>(parse_int_in(parts[1], -lim, lim, what + " (y)"))};
}

RectArg parse_rect(const std::string &text, const std::string &what)
{
    RectArg r;
    const long lim = 1000000;
    const auto commas = split(text, ",");
    // Exactly four comma-separated pieces take the X,Y,W,H form: offsets may be negative, but
    // width and height must be at least 1.
    if (commas.size() == 4) {
        r.x = parse_int_in(commas[0], -lim, lim, what + " (x)");
        r.y = parse_int_in(commas[1], -lim, lim, what + " (y)");
        r.cx = parse_int_in(commas[2], 1, lim, what + " (width)");
        r.cy = parse_int_in(commas[3], 1, lim, what + " (height)");
        return r;
    }
    // WxH+X+Y, the geometry of X11 and ImageMagick; offsets may be negative.
    const auto x = text.find_first_of("xX");
    // The sign of the offset is searched from the x onward, so a sign before the x is not taken.
    // With no x, the start 0 is only a placeholder, because the next test refuses the text anyway.
    const auto off = text.find_first_of("+-", x == std::string::npos ? 0 : x);
    if (x == std::string::npos || off == std::string::npos)
        usage(what + ": " + quoted(text) + " is not a rectangle (use WxH+X+Y or X,Y,W,H)");
    r.cx = parse_int_in(text.substr(0, x), 1, lim, what + " (width)");
    // The height lies between the x and the first sign. For "640x480+10-20", x is 3 and off is 7,
    // so the height is "480". off2 is 10, which gives x as "+10" and y as "-20", and strtol reads
    // these as 10 and -20.
    r.cy = parse_int_in(text.substr(x + 1, off - x - 1), 1, lim, what + " (height)");
    const auto off2 = text.find_first_of("+-", off + 1);
    if (off2 == std::string::npos)
        usage(what + ": " + quoted(text) + " is not a rectangle (use WxH+X+Y or X,Y,W,H)");
    r.x = parse_int_in(text.substr(off, off2 - off), -lim, lim, what + " (x)");
    r.y = parse_int_in(text.substr(off2), -lim, lim, what + " (y)");
    return r;
}

} // namespace

// A percentage wins over explicit sides. Otherwise a missing side follows the aspect ratio of w x
// h, rounded to nearest by adding half the divisor: for 640x480 and a width of 100, (100*480 +
// 320) / 640 = 75. A 50% request gives 320x240. The clamp keeps each side from 1 to 65535, so a
// tiny percentage still yields at least one pixel.
void SizeArg::resolve(long w, long h, LONG &outCx, LONG &outCy) const
{
    long rw = cx, rh = cy;
    if (percent) {
        rw = w * percent / 100;
        rh = h * percent / 100;
    } else if (rw == 0) {
        rw = (rh * w + h / 2) / h;
    } else if (rh == 0) {
        rh = (rw * h + w / 2) / w;
    }
    outCx = static_cast<LONG>(std::clamp(rw, 1L, 65535L));
    outCy = static_cast<LONG>(std::clamp(rh, 1L, 65535L));
}

// Base 10 only. strtol would skip leading blanks, so a text that starts with one is refused, and
// any trailing character leaves end short of the terminator. errno is cleared first because strtol
// sets it only on overflow. The result is held to the 32-bit signed range even where long is
// wider, so "3000000000" is refused as too large.
long parse_long(const std::string &text, const std::string &what)
{
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(text[0])))
        usage(what + ": " + quoted(text) + " is not a whole number");
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        usage(what + ": " + quoted(text) + " is far too large");
    return v;
}

// The out-of-range message shows the text as given, unquoted, together with both bounds.
long parse_int_in(const std::string &text, long min, long max, const std::string &what)
{
    const long v = parse_long(text, what);
    if (v < min || v > max)
        usage(what + ": " + text + " is out of range (" + std::to_string(min) + " to " +
              std::to_string(max) + ")");
    return v;
}

// A comma, semicolon, space, tab or line break separates numbers, and a run of them counts as one.
// An empty text gives an empty vector, not an error. No range is checked beyond parse_long's
// 32-bit bounds.
std::vector<long> parse_numbers(const std::string &text, const std::string &what)
{
    std::vector<long> out;
    for (const auto &piece : split(text, ", ;\t\n\r")) out.push_back(parse_long(piece, what));
    return out;
}

// Tries a name, then #rrggbb, then R,G,B, then a single gray level, all on the lowercased text.
// The final message quotes the text as given. Every branch builds RGBCOLOR with blue first, then
// green, then red.
RGBCOLOR parse_colour(const std::string &text, const std::string &what)
{
    const std::string t = lower(text);
    for (const auto &c : kColours)
        if (t == c.name) return RGBCOLOR{c.blue, c.green, c.red};
    if (t.size() == 7 && t[0] == '#' &&
        std::all_of(t.begin() + 1, t.end(), [](char c) { return std::isxdigit(c) != 0; })) {
        // strtoul cannot fail here, because the six characters were already checked as hex digits.
        // For "#ff8000", v is 0xff8000, so the first field gets 0x00, the second 0x80 and the
        // third 0xff.
        const unsigned long v = std::strtoul(t.c_str() + 1, nullptr, 16);
        return RGBCOLOR{static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                        static_cast<BYTE>(v >> 16)};
    }
    const auto parts = split(t, ",");
    if (parts.size() == 3 && t.find(",,") == std::string::npos) {
        const auto r = parse_int_in(parts[0], 0, 255, what + " (red)");
        const auto g = parse_int_in(parts[1], 0, 255, what + " (green)");
        const auto b = parse_int_in(parts[2], 0, 255, what + " (blue)");
        return RGBCOLOR{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r)};
    }
    // A lone number such as "128" is a gray level. The leading-digit test lets an unknown name
    // reach the final colour message instead of a number error.
    if (parts.size() == 1 && !t.empty() && (std::isdigit(static_cast<unsigned char>(t[0])))) {
        const auto v = static_cast<BYTE>(parse_int_in(t, 0, 255, what + " (gray level)"));
        return RGBCOLOR{v, v, v};
    }
    usage(what + ": " + quoted(text) +
          " is not a colour (use a name such as red, #rrggbb, R,G,B or a gray level 0-255)");
}

// Built once, on the first call, and kept for the whole run, so the pointers that Args::find
// returns into it stay valid. In this table --seed is the only Int whose maximum goes past 32
// bits, and set and describe_options treat it by name.
const std::vector<OptionSpec> &common_options()
{
    static const std::vector<OptionSpec> specs = {
        {"output", 'o', Kind::Text, "FILE", "write the result here ('-' for standard output)"},
        {"format",
         'f',
         Kind::Choice,
         "FORMAT",
         "file format of the output (default: by the extension; PNG on standard output)",
         0,
         0,
         nullptr,
         {"png", "tiff", "jpeg", "bmp", "pnm"}},
        {"quality", 0, Kind::Int, "N", "JPEG quality", 1, 100, "90"},
        {"progress", 'p', Kind::Flag, nullptr, "show a progress bar on standard error"},
        {"quiet", 'q', Kind::Flag, nullptr, "no progress and no notes, only errors"},
        {"verbose", 'v', Kind::Flag, nullptr, "say more about what is done"},
        {"seed", 0, Kind::Int, "N", "seed of the random generators", 0, 4294967295L, "1"},
        {"limit-pixels", 0, Kind::Text, "N",
         "refuse input images of more pixels (k, M, G suffixes; default 536870912, or "
         "IMAGEIO_LIMIT_PIXELS)"},
        {"limit-size", 0, Kind::Text, "BYTES",
         "refuse input files larger than this (k, M, G suffixes; default 1G, or "
         "IMAGEIO_LIMIT_SIZE)"},
        {"help", 'h', Kind::Flag, nullptr, "show this help and exit"},
    };
    return specs;
}

const OptionSpec *Args::find(const std::string &given) const
{
    // Both spellings of the colour options.
    std::string name = given;
    // Only the first "colour" is rewritten, to "color". A spec named with the color spelling is
    // therefore found under both spellings.
    if (const auto at = name.find("colour"); at != std::string::npos) name.replace(at, 6, "color");
    // The operation's table is searched before the common one, so an operation's option shadows a
    // common option of the same name.
    for (const auto *table : {specs_, &common_options()})
        for (const auto &s : *table)
            if (name == s.name) return &s;
    return nullptr;
}

const OptionSpec *Args::find(char letter) const
{
    for (const auto *table : {specs_, &common_options()})
        for (const auto &s : *table)
            if (s.letter && letter == s.letter) return &s;
    return nullptr;
}

void Args::set(const OptionSpec &spec, const std::string &value)
{
    // Each Kind is parsed only to reject a bad value. The parsed result is dropped and the text
    // itself is stored below.
    const std::string what = std::string("--") + spec.name;
    switch (spec.kind) {
    case Kind::Flag:
        break;
    case Kind::Int:
        // The seed's range reaches 4294967295, beyond parse_long's 32-bit limit, so it is checked
        // with strtoull. The leading '-' test is needed because strtoull accepts a minus sign and
        // wraps the value.
        if (std::string(spec.name) == "seed") {
            // The seed is an unsigned 32-bit word.
            errno = 0;
            char *end = nullptr;
            const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
            if (value.empty() || *end || value[0] == '-' || errno || v > 4294967295ULL)
                usage(what + ": " + quoted(value) + " is not a number from 0 to 4294967295");
            break;
        }
        parse_int_in(value, spec.min, spec.max, what);
        break;
    case Kind::Size:
        parse_size(value, what);
        break;
    case Kind::Point:
        parse_point(value, what);
        break;
    case Kind::Points:
        for (const auto &p : split(value, " ;\t\n")) parse_point(p, what);
        break;
    case Kind::Rect:
        parse_rect(value, what);
        break;
    case Kind::Colour:
        parse_colour(value, what);
        break;
    case Kind::Text:
        if (value.empty()) usage(what + ": the value is empty");
        break;
    case Kind::Choice:
        // The value is lowercased for the comparison, so --format PNG is accepted and stored as
        // png.
        if (std::none_of(spec.choices.begin(), spec.choices.end(),
                         [&](const char *c) { return lower(value) == c; })) {
            std::string list;
            for (const char *c : spec.choices) list += (list.empty() ? "" : ", ") + std::string(c);
            usage(what + ": " + quoted(value) + " is not one of " + list);
        }
        break;
    }
    // --points may be given several times; the points add up.
    if (spec.kind == Kind::Points && values_.count(spec.name))
        values_[spec.name] += " " + value;
    else
        values_[spec.name] = spec.kind == Kind::Choice ? lower(value) : value;
}

// Positional arguments may come before, between or after options. A lone "-" is positional, and so
// is any word not starting with '-', and so is everything after "--", even if it looks like an
// option.
void Args::parse(int argc, char **argv, int first)
{
    bool optionsDone = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsDone || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsDone = true;
            continue;
        }
        // Takes the next argv word as the value and advances i past it, so the loop does not read
        // that word again as an argument.
        auto value_for = [&](const OptionSpec &spec, const std::string &shown) -> std::string {
            if (i + 1 >= argc) usage(shown + ": a value is missing (" + spec.meta + ")");
            return argv[++i];
        };
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            // With no '=' the length npos takes the rest of the word; otherwise eq - 2 is the
            // length of the name after the two dashes. For "--output=a.png", eq is 8 and the name
            // is "output".
            const std::string name = arg.substr(2, eq == std::string::npos ? eq : eq - 2);
            const OptionSpec *spec = find(name);
            if (!spec) usage("unknown option --" + name + " (see --help)");
            if (spec->kind == Kind::Flag) {
                // A flag refuses --name=value. It is stored with an empty value, because has and
                // flag only test that the name is present.
                if (eq != std::string::npos) usage("--" + name + " takes no value");
                set(*spec, "");
            } else {
                set(*spec, eq != std::string::npos ? arg.substr(eq + 1) : value_for(*spec, arg));
            }
            continue;
        }
        // Short options: flags may be bundled (-pq); a value may follow
        // directly (-o out.png, -oout.png).
        for (std::size_t k = 1; k < arg.size(); ++k) {
            // Each letter after the dash is looked up in turn: with "-pqo out.png", p and q are
            // set as flags and o takes the next word.
            const OptionSpec *spec = find(arg[k]);
            if (!spec) {
                // A negative number where a positional argument is meant
                // is not an option, but we take none; say what it was.
                usage(std::string("unknown option -") + arg[k] + " (see --help)");
            }
            if (spec->kind == Kind::Flag) {
                set(*spec, "");
                continue;
            }
            const std::string shown = std::string("-") + arg[k];
            set(*spec, k + 1 < arg.size() ? arg.substr(k + 1) : value_for(*spec, shown));
            // Whatever follows a value-taking letter is its value, so the scan of letters ends
            // here: "-oout.png" gives o the value "out.png".
            break;
        }
    }
}

// A value given on the command line wins, then the spec's fallback string. An option with neither
// is reported as required, so each typed accessor below throws UsageError for such an option.
std::string Args::raw(const char *name) const
{
    const auto it = values_.find(name);
    if (it != values_.end()) return it->second;
    const OptionSpec *spec = find(name);
    if (spec && spec->fallback) return spec->fallback;
    usage(std::string("--") + name + " is required");
}

long Args::integer(const char *name) const
{
    // Parses the stored or fallback text with parse_long alone. Only values given on the command
    // line went through the range check in set.
    return parse_long(raw(name), std::string("--") + name);
}

std::string Args::text(const char *name) const
{
    return raw(name);
}

SizeArg Args::size(const char *name) const
{
    return parse_size(raw(name), std::string("--") + name);
}

POINTL Args::point(const char *name) const
{
    return parse_point(raw(name), std::string("--") + name);
}

std::vector<POINTL> Args::points(const char *name) const
{
    std::vector<POINTL> out;
    // set joins repeated --points values with spaces, so splitting on the same separators yields
    // every point given.
    for (const auto &p : split(raw(name), " ;\t\n"))
        out.push_back(parse_point(p, std::string("--") + name));
    return out;
}

RectArg Args::rect(const char *name) const
{
    return parse_rect(raw(name), std::string("--") + name);
}

RGBCOLOR Args::colour(const char *name) const
{
    return parse_colour(raw(name), std::string("--") + name);
}

// Each line is the flag part padded to column 30, then the help. A flag part of 30 characters or
// more gets a line of its own, with the help indented 30 spaces on the next line. For "  -o,
// --output FILE", the left part is 19 characters, so 11 spaces follow.
std::string describe_options(const std::vector<OptionSpec> &specs)
{
    std::string out;
    for (const auto &s : specs) {
        std::string left = "  ";
        // Options without a letter get four spaces, so their long names line up with the ones that
        // have a letter.
        left += s.letter ? std::string("-") + s.letter + ", " : "    ";
        left += std::string("--") + s.name;
        if (s.kind != Kind::Flag) left += std::string(" ") + (s.meta ? s.meta : "VALUE");
        std::string right = s.help;
        // The range is added for every Int except --seed.
        if (s.kind == Kind::Int && std::string(s.name) != "seed")
            right += " (" + std::to_string(s.min) + " to " + std::to_string(s.max) + ")";
        if (s.kind == Kind::Choice) {
            std::string list;
            for (const char *c : s.choices) list += (list.empty() ? "" : "|") + std::string(c);
            right += " (" + list + ")";
        }
        if (s.fallback) right += "; default " + std::string(s.fallback);
        if (left.size() < 30)
            out += left + std::string(30 - left.size(), ' ') + right + "\n";
        else
            out += left + "\n" + std::string(30, ' ') + right + "\n";
    }
    return out;
}

} // namespace pyxcli
