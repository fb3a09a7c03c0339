// options.h -- the options of one pyx operation: how they are declared, read
// from the command line, checked and shown in --help.
//
// Every value is checked while the command line is read (numbers against
// their range, sizes, points, rectangles and colours against their syntax),
// so a mistake is reported naming the option before any file is touched.
#pragma once

#include <pyx/pyx.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pyxcli {

enum class Kind
{
    Flag,   // no value
    Int,    // whole number within [min, max]
    Size,   // WxH, Wx, xH or P%
    Point,  // X,Y
    Points, // X,Y X,Y ... (spaces or semicolons between points)
    Rect,   // WxH+X+Y or X,Y,W,H
    Colour, // name, #rrggbb, R,G,B or a gray level
    Text,   // anything (file names, kernels)
    Choice  // one of `choices`
};

struct OptionSpec
{
    const char *name; // long name without the dashes
    char letter;      // short name, 0 for none
    Kind kind;
    const char *meta;               // placeholder shown in --help
    const char *help;               // one line
    long min = 0, max = 0;          // Int
    const char *fallback = nullptr; // shown as the default; parsed when absent
    std::vector<const char *> choices = {};
};

// A requested size: explicit pixels (0 = derive from the other side keeping
// the aspect ratio) or a percentage of the input.
struct SizeArg
{
    long cx = 0, cy = 0;
    long percent = 0;
    // The size for an image of w x h pixels; at least 1 x 1.
    void resolve(long w, long h, LONG &outCx, LONG &outCy) const;
};

struct RectArg
{
    long x = 0, y = 0, cx = 0, cy = 0;
};

// Raised while reading or checking the command line; main prints it and
// exits with the usage status.
struct UsageError
{
    std::string message;
};

// The options given for one operation, already checked.
class Args
{
  public:
    Args(const std::vector<OptionSpec> &specs) : specs_(&specs) {}

    // Reads argv[first..]: options of the operation's table and the common
    // ones, the rest as positional arguments. Throws UsageError.
    void parse(int argc, char **argv, int first);

    bool has(const char *name) const { return values_.count(name) != 0; }
    bool flag(const char *name) const { return has(name); }
    long integer(const char *name) const;
    std::string text(const char *name) const;
    SizeArg size(const char *name) const;
    POINTL point(const char *name) const;
    std::vector<POINTL> points(const char *name) const;
    RectArg rect(const char *name) const;
    RGBCOLOR colour(const char *name) const;

    const std::vector<std::string> &positional() const { return positional_; }

  private:
    const OptionSpec *find(const std::string &name) const;
    const OptionSpec *find(char letter) const;
    void set(const OptionSpec &spec, const std::string &value);
    std::string raw(const char *name) const;

    const std::vector<OptionSpec> *specs_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

// The options every operation takes (output, progress, quiet, ...).
const std::vector<OptionSpec> &common_options();

// Parsers shared with the operations (each throws UsageError naming `what`).
long parse_long(const std::string &text, const std::string &what);
long parse_int_in(const std::string &text, long min, long max, const std::string &what);
std::vector<long> parse_numbers(const std::string &text, const std::string &what);
RGBCOLOR parse_colour(const std::string &text, const std::string &what);

// The help text of one option table, one option a line.
std::string describe_options(const std::vector<OptionSpec> &specs);

} // namespace pyxcli
