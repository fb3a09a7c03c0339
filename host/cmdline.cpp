// cmdline.cpp -- the table of zevhost's options and the reading of argv
// from it. Kept apart from main.cpp so that the tests read command lines
// through the same table.
#include "cmdline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zevhost {

namespace {

using Apply = bool (*)(CommandLine &, const std::string &, long, std::string *);

// The options of the simulated scanner that zevhost offers under its own
// names ("--class N" is "--scanner-class=N"): the scanner checks them.
bool scanner_option(const char *key, CommandLine &cl, const std::string &text, std::string *error)
{
    // zevhost does no checking of its own here. spimstk::apply_option decides whether text is
    // accepted for key, stores it in cl.cfg, and reports a refusal through error.
    return spimstk::apply_option(key, text, cl.cfg, error);
}

// Any "--scanner-KEY=VALUE" goes to the simulated scanner's own reader.
bool pass_through(CommandLine &cl, const std::string &text, long, std::string *error)
{
    // text is the whole argument, "--scanner-" prefix included, because find_option hands over the
    // full arg for the pass-through row. It is copied so that argv can hold a writable pointer to
    // it.
    std::string arg = text;
    char name[] = "zevhost";
    // A program name in front, so the scanner's reader sees the argument as argv[1], as on its own
    // command line. The list ends with a null like a real argv.
    char *argv[] = {name, arg.data(), nullptr};
    int argc = 2;
    return spimstk::parse_args(argc, argv, cl.cfg, error);
}

bool device_option(CommandLine &cl, const std::string &text, long, std::string *error)
{
    // Accepts exactly "sim", or "sane:" followed by at least one character, so "sane:" alone is
    // refused. "sim" is also the row's fallback, applied by set_defaults.
    if (text != "sim" && !(text.starts_with("sane:") && text.size() > 5)) {
        if (error) *error = "--device takes sim or sane:DEVICE, not \"" + text + "\"";
        return false;
    }
    cl.device = text;
    return true;
}

bool sane_option(CommandLine &cl, const std::string &text, long, std::string *error)
{
    // take_value refuses an empty Text value before apply runs, so front() always has a character
    // to read here. "=x" is refused, while "a=" is kept with an empty value.
    if (text.find('=') == std::string::npos || text.front() == '=') {
        if (error) *error = "--sane-option needs NAME=VALUE";
        return false;
    }
    // Appended, not replaced, so each use of the option adds one more entry.
    cl.saneOptions.push_back(text);
    return true;
}

// A lambda with no captures, so it converts to the row's apply pointer. The void casts keep unused
// parameters quiet. expr may be several statements, as in the --warmup row, and the value is never
// refused.
#define SET(expr)                                                                                  \
    [](CommandLine &c, const std::string &t, long n, std::string *) {                              \
        (void)c, (void)t, (void)n;                                                                 \
        expr;                                                                                      \
        return true;                                                                               \
    }
// Forwards the row's key string to scanner_option.
#define SCANNER(key)                                                                               \
    [](CommandLine &c, const std::string &t, long, std::string *e) {                               \
        return scanner_option(key, c, t, e);                                                       \
    }

// One row per option, in the order of the help text. A table reads better
// whole than cut into pieces, so it stays one.
const CliOption kOptions[] = {
    {"scan", 0, ArgKind::Word, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
     SET(c.scan = true)},
    {"--script", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, nullptr, nullptr,
     SET(c.script = t)},
    {"--output", 'o', ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Scan options",
     "write the scanned image (.png, .tif, .bmp, .pnm)", SET(c.opt.output = t)},
    {"--page", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Scan options",
     "the page under the scanner (default: the built-in test page)", SET(c.cfg.pagePath = t)},
    {"--class", 0, ArgKind::Scanner, "N", "a value", 0, 0, nullptr, "Scan options",
     "scanner class 0..8 (64, 105, 128, 216 mm; b/w, grey, colour)", SCANNER("class")},
    {"--family", 0, ArgKind::Scanner, "N", "a value", 0, 0, nullptr, "Scan options",
     "hardware family 1, 4 or 9", SCANNER("family")},
    {"--mode", 0, ArgKind::Text, "NAME", "a name", 0, 0, nullptr, "Scan options",
     "the scan mode, by its name in the module's table:", SET(c.opt.mode = t)},
    {"--resolution", 0, ArgKind::Number, "DPI", "a number", 1, 9600, nullptr, "Scan options",
     "the mode's resolution, for scanners that list several", SET(c.opt.resolution = int(n))},
    {"--width", 0, ArgKind::Number, "MM", "a number", 1, 999, nullptr, "Scan options",
     "the width to scan, up to the scanner's", SET(c.opt.widthMM = int(n))},
    {"--length", 0, ArgKind::Number, "MM", "a number", 1, 999, nullptr, "Scan options",
     "the length to scan", SET(c.opt.lengthMM = int(n))},
    {"--timeout", 0, ArgKind::Number, "S", "a number", 4, 120, nullptr, "Scan options",
     "scan time-out in seconds", SET(c.opt.timeout = int(n))},
    {"--warmup", 0, ArgKind::WarmUp, "on|off|S", "on, off or seconds", 0, 999, nullptr,
     "Scan options", "warm-up on or off, or on with a first warm-up of S seconds",
     SET(c.opt.warmUp = t != "off"; if (n >= 0) c.opt.warmUpFirst = int(n))},
    {"--cut-warmup", 0, ArgKind::Number, "S", "a number", 0, 999, nullptr, "Scan options",
     "press Esc after S seconds of warm-up", SET(c.opt.cutWarmUpAfter = int(n))},
    {"--speed", 0, ArgKind::Scanner, "MM/S", "a value", 0, 0, "40", "Scan options",
     "sweep speed (0: instant)", SCANNER("speed")},
    {"--fault", 0, ArgKind::Scanner, "SPEC", "a value", 0, 0, nullptr, "Scan options",
     "inject a scanner fault (see --scanner-help), repeatable", SCANNER("fault")},
    {"--shot-settings", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Scan options",
     "screenshot (PNG) of the settings dialog", SET(c.opt.shotSettings = t)},
    {"--shot-during", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Scan options",
     "screenshot (PNG) half way through the scan", SET(c.opt.shotDuring = t)},
    {"--shot-after", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Scan options",
     "screenshot (PNG) after the scan", SET(c.opt.shotAfter = t)},
    {"--shot-messages", 0, ArgKind::Text, "DIR", "a folder", 0, 0, nullptr, "Scan options",
     "keep a screenshot (PNG) of each message box in DIR (made if missing)",
     SET(c.opt.shotMessages = t)},
    {"--device", 0, ArgKind::Text, "NAME", "a name", 0, 0, "sim", "Scan options",
     "the scanner: sim (the simulated one) or sane:DEVICE, any SANE device (sane:test:0, "
     "sane:net:HOST:DEVICE); --resolution then sets the device's resolution",
     device_option},
    {"--sane-option", 0, ArgKind::Text, "NAME=VALUE", "NAME=VALUE", 0, 0, nullptr, "Scan options",
     "an option of the SANE device, as scanimage takes it; repeatable", sane_option},
    {"--list-devices", 'L', ArgKind::Flag, nullptr, nullptr, 0, 0, nullptr, "Common options",
     "the simulated models and every SANE device, as scanimage -L lists them",
     SET(c.listDevices = true)},
    {"--progress", 'p', ArgKind::Flag, nullptr, nullptr, 0, 0, nullptr, "Scan options",
     "progress bar on standard error", SET(c.opt.progress = true)},
    {"--profile", 0, ArgKind::Text, "FILE", "a file", 0, 0, "zevhost.profile", "Common options",
     "the profile file, in the current folder unless a path is given; the recently used "
     "files are kept in FILE.user.ini",
     SET(c.profile = t)},
    {"--module", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Common options",
     "the scanner module (default: the built libZevSMstk.so)", SET(c.module = t)},
    {"--help-library", 0, ArgKind::Text, "FILE", "a file", 0, 0, nullptr, "Common options",
     "the module's help library (default: beside the module)", SET(c.helpLibrary = t)},
    {"--scanner-help", 0, ArgKind::Flag, nullptr, nullptr, 0, 0, nullptr, "Common options",
     "list the settings of the simulated scanner", SET(c.scannerHelp = true)},
    {"--scanner-", 0, ArgKind::PassThrough, "KEY=VALUE", nullptr, 0, 0, nullptr, "Common options",
     "any setting of the simulated scanner (--scanner-help lists them)", pass_through},
    {"--help", 'h', ArgKind::Flag, nullptr, nullptr, 0, 0, nullptr, "Common options",
     "show this help", SET(c.help = true)},
};

#undef SET
#undef SCANNER

bool fail(std::string *error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// A whole number without sign or blanks; false for anything else.
bool whole_number(const std::string &text, long &out)
{
    // The first character must be a digit, because strtol alone would accept leading blanks and a
    // sign. "12x" fails because end stops at 'x', and a value too large for long fails through
    // errno (ERANGE).
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char *end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

// The row an argument names: exactly, by its letter, or by the prefix of
// the pass-through row. value is set for "--name=value".
const CliOption *find_option(const std::string &arg, std::string &value, bool &hasValue)
{
    // Only arguments starting with "--" are split, at their first '=': "--output=a=b" gives the
    // value "a=b", while "-o=x" is not split and matches nothing.
    hasValue = false;
    std::string name = arg;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
        name = arg.substr(0, arg.find('='));
        value = arg.substr(arg.find('=') + 1);
        hasValue = true;
    }
    for (const CliOption &o : kOptions) {
        // Pass-through rows are skipped in the first pass, so exact names win: "--scanner-help"
        // finds its own Flag row, while "--scanner-speed=3" falls to the prefix row with the whole
        // argument as its value.
        if (o.kind == ArgKind::PassThrough) continue;
        // Letters are matched against arg, so only an argument of exactly two characters such as
        // "-o" counts.
        if (name == o.name || (o.letter && arg.size() == 2 && arg[0] == '-' && arg[1] == o.letter))
            return &o;
    }
    for (const CliOption &o : kOptions)
        if (o.kind == ArgKind::PassThrough && arg.starts_with(o.name)) {
            value = arg;
            hasValue = true;
            return &o;
        }
    return nullptr;
}

// The value of one option, read and checked as its row says.
bool take_value(const CliOption &o, const std::string &text, CommandLine &cl, std::string *error)
{
    // Stays -1 unless a number is read, so "--warmup on" reaches apply with n = -1 and leaves
    // warmUpFirst as it was.
    long n = -1;
    const std::string name = o.name;
    // Only Text rows refuse an empty value here; an empty Scanner value goes on to the scanner's
    // own check.
    if (o.kind == ArgKind::Text && text.empty()) return fail(error, name + " needs " + o.needs);
    // For WarmUp, "on" and "off" skip the number check. "--warmup 30" gives n = 30, and the row
    // then sets warmUp (because t is not "off") and warmUpFirst = 30.
    if (o.kind == ArgKind::Number || (o.kind == ArgKind::WarmUp && text != "on" && text != "off")) {
        if (!whole_number(text, n)) return fail(error, name + " needs " + o.needs);
        // For example, "--timeout 3" gives "--timeout: 3 is outside 4 to 120".
        if (n < o.min || n > o.max)
            return fail(error, name + ": " + text + " is outside " + std::to_string(o.min) +
                                   " to " + std::to_string(o.max));
    }
    return o.apply(cl, text, n, error);
}

} // namespace

const std::vector<CliOption> &cli_options()
{
    // Built on the first call and kept for the life of the process.
    static const std::vector<CliOption> table(std::begin(kOptions), std::end(kOptions));
    return table;
}

void set_defaults(CommandLine &cl)
{
    // Only --speed, --device and --profile have fallbacks. They go through the same checks with no
    // error output, and they overwrite what is already in cl, so this has to run before the
    // arguments are read or it would undo them.
    for (const CliOption &o : kOptions)
        if (o.fallback) take_value(o, o.fallback, cl, nullptr);
}

bool parse_command_line(int argc, char *const *argv, CommandLine &cl, std::string *error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        const CliOption *o = find_option(arg, value, hasValue);
        if (!o) return fail(error, "unknown argument \"" + arg + "\"");
        // Word and Flag rows take no value. Any other row takes its value after '=' or from the
        // next argument, so a letter form like "-o" always uses the next argument.
        const bool takesValue = o->kind != ArgKind::Word && o->kind != ArgKind::Flag;
        if (hasValue && !takesValue) return fail(error, std::string(o->name) + " takes no value");
        if (takesValue && !hasValue) {
            // For example, "zevhost scan --output" ends with "--output needs a file".
            if (i + 1 >= argc) return fail(error, std::string(o->name) + " needs " + o->needs);
            value = argv[++i];
        }
        if (!take_value(*o, value, cl, error)) return false;
        // Stops as soon as help is asked for, so later arguments, even bad ones, are never
        // checked.
        if (cl.help || cl.scannerHelp) return true;
    }
    return true;
}

namespace {

// Help text starts at column 24, and wrapped lines stop at 80 characters.
constexpr size_t kHelpColumn = 24;
constexpr size_t kHelpWidth = 80;

// The module's mode names, for the help of --mode.
std::string mode_list(const std::vector<ModeName> &modes)
{
    if (modes.empty()) return "(the module could not be loaded to list them)";
    std::string out;
    for (const ModeName &m : modes) out += (out.empty() ? "" : " ") + std::string(m.name);
    return out;
}

// Words of text in lines of at most kHelpWidth characters from the help
// column on (the first line's indent is the caller's).
std::string wrapped(const std::string &text)
{
    std::string out, line, word;
    std::istringstream words(text);
    while (words >> word) {
        // For example, a 50-character line and a 6-character word give 24 + 50 + 1 + 6 = 81, so
        // the word starts a new line. A word too long for any line still goes on a line of its
        // own.
        if (!line.empty() && kHelpColumn + line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n" + std::string(kHelpColumn, ' ');
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // Always ends with a newline; empty text gives just "\n".
    return out + line + "\n";
}

std::string option_line(const CliOption &o, const std::vector<ModeName> &modes)
{
    std::string left = "  ";
    if (o.letter) left += std::string("-") + o.letter + ", ";
    left += o.name;
    // Pass-through rows put the meta right after the name ("--scanner-KEY=VALUE"); other rows put
    // a space between them.
    if (o.meta) left += (o.kind == ArgKind::PassThrough ? "" : " ") + std::string(o.meta);
    std::string right = o.help;
    // Ranged rows show their limits, for example " (4..120)", and rows with a fallback add ";
    // default 40".
    if (o.kind == ArgKind::Number || o.kind == ArgKind::WarmUp)
        right += " (" + std::to_string(o.min) + ".." + std::to_string(o.max) + ")";
    if (o.fallback) right += std::string("; default ") + o.fallback;
    if (std::strcmp(o.name, "--mode") == 0) right += " " + mode_list(modes);
    // A left part that leaves at least one space before column 24 is padded to it: "
    // --shot-messages DIR" has 21 characters and gets 3 spaces. "  --sane-option NAME=VALUE" has
    // 26, so its help moves to the next line, indented.
    left = left.size() + 1 < kHelpColumn ? left + std::string(kHelpColumn - left.size(), ' ')
                                         : left + "\n" + std::string(kHelpColumn, ' ');
    return left + wrapped(right);
}

} // namespace

std::string usage_text(const std::vector<ModeName> &modes)
{
    std::string out = "usage: zevhost scan [options]\n"
                      "       zevhost --script FILE [options]\n";
    const char *group = nullptr;
    for (const CliOption &o : kOptions) {
        // Rows with no group ("scan" and "--script") appear only in the two usage lines above.
        if (!o.group) continue;
        // A heading is written each time the group changes from the row before, so rows share a
        // heading only where the table keeps them next to each other.
        if (!group || std::strcmp(group, o.group) != 0) {
            group = o.group;
            out += std::string("\n") + group + ":\n";
        }
        out += option_line(o, modes);
    }
    return out;
}

} // namespace zevhost
