// config.cpp -- the device's settings from a small text file or from
// command-line flags, in the manner of a scanner test backend.
//
// Every setting is one row of kSettings: its key, the kind of value, the
// accepted range, the help line and where it goes in Config. The parsing,
// the help text (options_help, shown by `zevhost --scanner-help`) and the
// list of keys are all read from that table, so none of them can name a
// key, a range or a default the others do not know. The default a row shows
// is read from a default Config, not written down twice.
#include "spimstk/spimstk.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>

namespace spimstk {

namespace {

// Always returns false, so a parser can end with `ok || fail(error, ...)` and report and fail in
// one expression; error may be null.
bool fail(std::string *error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// Strips spaces, tabs and carriage returns only; lines are already split on newlines, and the \r
// handles files with CRLF endings.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// ---------------------------------------------------------------------------
// Values.

template <class T> bool number(std::string_view s, T &out, long long lo, long long hi)
{
    s = trim(s);
    int base = 10;
    bool neg = false;
    if (!s.empty() && s.front() == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    // The sign is taken before the prefix, so "-0x10" reads as -16. A bare "0x" is too short to
    // count as a prefix and then fails as a decimal with trailing characters.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The whole text must be digits: "12k", an empty value, a lone "-" and a number too large for
    // long long are all rejected.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return false;
    if (neg) v = -v;
    // The range is checked on the long long before the narrowing cast, so a value such as 70000
    // for a USHORT fails instead of wrapping.
    if (v < lo || v > hi) return false;
    out = static_cast<T>(v);
    return true;
}

// Reads a non-negative double with the stream's own syntax; the eof check requires the whole text
// to be consumed, so "1.5mm" fails.
bool real(std::string_view s, double &out)
{
    std::string t(trim(s));
    if (t.empty()) return false;
    std::istringstream in(t);
    in >> out;
    return in && in.eof() && out >= 0;
}

bool boolean(std::string_view s, bool &out)
{
    s = trim(s);
    // The comma expression stores the flag and then reports success.
    if (s == "1" || s == "yes" || s == "on" || s == "true") return out = true, true;
    if (s == "0" || s == "no" || s == "off" || s == "false") return out = false, true;
    return false;
}

// "LINE[:X]" into two numbers; the second keeps its value when absent.
constexpr long long kMaxLine = 0xFFFFFF;

// Reads "LINE[:X]": "120:5" sets a to 120 and b to 5; "120" sets a only, leaving b as it was. The
// line is limited to 0..kMaxLine, the second number to [blo, bhi].
template <class A, class B>
bool pair_of(std::string_view s, A &a, B &b, long long blo, long long bhi)
{
    const auto colon = s.find(':');
    if (!number(s.substr(0, colon), a, 0, kMaxLine)) return false;
    return colon == std::string_view::npos || number(s.substr(colon + 1), b, blo, bhi);
}

// ---------------------------------------------------------------------------
// The fault setting: OP[:KEY=N]..., its operations and its fields.

struct FaultOp
{
    const char *name;
    int op;
};

// The names a fault setting takes for its operation; the help lists them in this order.
constexpr FaultOp kFaultOps[] = {
    {"open", kOpOpen},         {"spiinfo", SPI_QUERYSPIINFO}, {"devinfo", SPI_QUERYDEVINFO},
    {"reset", SPI_RESET},      {"capas", SPI_QUERYDEVCAPAS},  {"query", SPI_QUERYDEVPARAMS},
    {"set", SPI_SETDEVPARAMS}, {"start", SPI_STARTSCAN},      {"stop", SPI_STOPSCAN}};

struct FaultField
{
    const char *name;
    long long max; // each field takes 0..max
    bool (*apply)(std::string_view value, long long max, RequestFault &f);
};

// Instantiated once per RequestFault field through a member pointer, so every field is parsed by
// the same range-checked number().
template <auto Member> bool fault_number(std::string_view v, long long max, RequestFault &f)
{
    return number(v, f.*Member, 0, max);
}

// Each field is range-checked against its max; the help prints these same limits.
constexpr FaultField kFaultFields[] = {
    {"nth", 1000000, fault_number<&RequestFault::nth>},
    {"mode", 0xFFFF, fault_number<&RequestFault::mode>},
    {"rc", 0xFFFF, fault_number<&RequestFault::rc>},
    {"status", 0xFFFF, fault_number<&RequestFault::status>},
};

// Names are tried first, then a plain function number 0..SPI_STOPSCAN; -1 means neither.
int op_of(std::string_view s)
{
    for (const FaultOp &f : kFaultOps)
        if (s == f.name) return f.op;
    int v;
    return number(s, v, 0, SPI_STOPSCAN) ? v : -1;
}

// Handles one "KEY=N" item of a fault; an item without '=' or with a key not in kFaultFields fails
// the whole fault.
bool fault_field(std::string_view item, RequestFault &f)
{
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = trim(item.substr(0, eq)), value = item.substr(eq + 1);
    for (const FaultField &field : kFaultFields)
        if (key == field.name) return field.apply(value, field.max, f);
    return false;
}

// "set:nth=2:status=1792" gives op SPI_SETDEVPARAMS, nth 2 and status 1792; fields that are not
// named keep the RequestFault defaults. A trailing colon adds no item, but an empty item between
// two colons has no '=' and fails.
bool parse_fault(std::string_view value, RequestFault &f)
{
    const auto colon = value.find(':');
    f.op = op_of(trim(value.substr(0, colon)));
    if (f.op < 0) return false;
    std::string_view rest =
        colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
    while (!rest.empty()) {
        const auto next = rest.find(':');
        if (!fault_field(rest.substr(0, next), f)) return false;
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The table.

constexpr long long kAnyLength = std::numeric_limits<long long>::max();

// The kind picks how range_of() describes a setting in the help; the parsing itself is done by
// each row's apply function.
enum class ValueKind
{
    Number,  // a whole number in [min, max], decimal or 0x-hexadecimal
    Choice,  // a number of those the value's form lists
    Bits,    // a mode bit or mask, shown in hexadecimal
    Real,    // a number >= 0, with a fraction if need be
    Flag,    // 1, yes, on, true or 0, no, off, false; the flag alone means 1
    Text,    // anything, cut to max characters
    Version, // MAJOR.MINOR, each 0..255
    AtLine,  // LINE[:N] with N in [min, max]
    Fault    // OP[:nth=N][:mode=BIT][:rc=RC][:status=ST], one more fault each time
};

// One row per setting: apply parses a value into Config and returns false when it cannot be taken;
// show is null for a setting with no single value to show.
struct Setting
{
    const char *name;
    ValueKind kind;
    const char *meta;   // the value's form in the help
    long long min, max; // Number, Bits: the range; AtLine: the second number's; Text: the length
    const char *help;
    bool (*apply)(const Setting &, std::string_view value, Config &);
    // The value in a Config as the setting would be written, or empty where
    // no value stands for it; the help shows the default Config's.
    std::string (*show)(const Config &);
};

// to_chars writes lowercase digits, so hex(0x2AB) gives "0x2ab".
std::string hex(unsigned long long v)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
    return "0x" + std::string(buf, end);
}

// The stream's default formatting drops a zero fraction: 40.0 shows as "40".
std::string decimal(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}

// The row's min and max are the range, so the help and the parser share one limit.
template <auto M> bool set_number(const Setting &s, std::string_view v, Config &c)
{
    return number(v, c.*M, s.min, s.max);
}
template <auto M> std::string show_number(const Config &c)
{
    return std::to_string(c.*M);
}
template <auto M> std::string show_bits(const Config &c)
{
    return hex(c.*M);
}
template <auto M> bool set_real(const Setting &, std::string_view v, Config &c)
{
    return real(v, c.*M);
}
template <auto M> std::string show_real(const Config &c)
{
    return decimal(c.*M);
}
template <auto M> bool set_flag(const Setting &, std::string_view v, Config &c)
{
    return boolean(v, c.*M);
}
template <auto M> std::string show_flag(const Config &c)
{
    return c.*M ? "1" : "0";
}
template <auto M> bool set_text(const Setting &s, std::string_view v, Config &c)
{
    // Text longer than the row's max is cut, not refused; the manufacturer and interface rows keep
    // 79 characters.
    c.*M = std::string(v).substr(0, static_cast<std::size_t>(s.max));
    return true;
}
template <auto M> std::string show_text(const Config &c)
{
    return c.*M;
}
// "1.2" gives 1 and 2; a missing dot, or a minor part such as "2.3" that is not one number, fails,
// and neither field changes.
template <auto Major, auto Minor> bool set_version(const Setting &, std::string_view v, Config &c)
{
    const auto dot = v.find('.');
    BYTE ma = 0, mi = 0;
    if (dot == std::string_view::npos || !number(v.substr(0, dot), ma, 0, 255) ||
        !number(v.substr(dot + 1), mi, 0, 255))
        return false;
    c.*Major = ma;
    c.*Minor = mi;
    return true;
}
template <auto Major, auto Minor> std::string show_version(const Config &c)
{
    return std::to_string(c.*Major) + "." + std::to_string(c.*Minor);
}

// A value inside 1..9 is accepted only when it is one of the three listed families.
bool set_family(const Setting &s, std::string_view v, Config &c)
{
    return number(v, c.family, s.min, s.max) &&
           std::find(std::begin(kFamilies), std::end(kFamilies), c.family) != std::end(kFamilies);
}
// The row's min of 1 applies to the return code only, so a read error cannot be given code 0.
bool set_read_error(const Setting &s, std::string_view v, Config &c)
{
    return pair_of(v, c.readErrorLine, c.readErrorRc, s.min, s.max);
}
// An empty text for an unset line makes the help show no default for this setting.
std::string show_read_error(const Config &c)
{
    return c.readErrorLine < 0
               ? ""
               : std::to_string(c.readErrorLine) + ":" + std::to_string(c.readErrorRc);
}
// A stall given without its length lasts until the scan is stopped.
bool set_stall(const Setting &s, std::string_view v, Config &c)
{
    // Reset first, so "stall=300" means until stopped even after an earlier setting gave a length.
    c.stallMs = -1;
    return pair_of(v, c.stallLine, c.stallMs, s.min, s.max);
}
// Written back in the same LINE[:MS] form the setting reads.
std::string show_stall(const Config &c)
{
    if (c.stallLine < 0) return {};
    return std::to_string(c.stallLine) + (c.stallMs < 0 ? "" : ":" + std::to_string(c.stallMs));
}
// Every fault setting appends one more fault; none replaces an earlier one.
bool add_fault(const Setting &, std::string_view v, Config &c)
{
    RequestFault f;
    if (!parse_fault(v, f)) return false;
    c.faults.push_back(f);
    return true;
}

// The order is the help's.
constexpr Setting kSettings[] = {
    // The model.
    {"class", ValueKind::Number, "N", 0, 0xFFFF,
     "scanner class 0..8 (64 to 216 mm; b/w, grey, colour); others are reported as they are and "
     "work like class 7",
     set_number<&Config::scannerClass>, show_number<&Config::scannerClass>},
    {"family", ValueKind::Choice, "1|4|9", 1, 9,
     "hardware family: fixed list, capability mask, mode switch", set_family,
     show_number<&Config::family>},
    {"mask", ValueKind::Bits, "BITS", 0, 0xFFFF,
     "family 4: modes offered; family 9: switch positions (0: the class's)",
     set_number<&Config::modeMask>, show_bits<&Config::modeMask>},
    {"refuse", ValueKind::Bits, "BITS", 0, 0xFFFF,
     "family 4: offered modes that are refused all the same", set_number<&Config::refusedModes>,
     show_bits<&Config::refusedModes>},
    {"switch", ValueKind::Bits, "BIT", 0, 0xFFFF,
     "family 9: the mode the switch stands at (0: the class's)", set_number<&Config::switchMode>,
     show_bits<&Config::switchMode>},
    // The page and the sweep.
    {"page", ValueKind::Text, "FILE", 0, kAnyLength,
     "page image (without one: the built-in test page)", set_text<&Config::pagePath>,
     show_text<&Config::pagePath>},
    {"speed", ValueKind::Real, "MM/S", 0, 0, "sweep speed, 0 = instant",
     set_real<&Config::speedMMps>, show_real<&Config::speedMMps>},
    {"length", ValueKind::Real, "MM", 0, 0, "page length to scan (0: the page's)",
     set_real<&Config::pageLengthMM>, show_real<&Config::pageLengthMM>},
    {"offset", ValueKind::Real, "MM", 0, 0, "scanner's left edge on the page",
     set_real<&Config::xOffsetMM>, show_real<&Config::xOffsetMM>},
    {"lines-per-read", ValueKind::Number, "N", 0, 0xFFFF, "at most N lines per read (0: any)",
     set_number<&Config::maxLinesPerRead>, show_number<&Config::maxLinesPerRead>},
    // What the driver and the card report.
    {"manufacturer", ValueKind::Text, "TEXT", 0, 79, "the driver's manufacturer text",
     set_text<&Config::manufacturer>, show_text<&Config::manufacturer>},
    {"interface", ValueKind::Text, "TEXT", 0, 79, "the card's interface text",
     set_text<&Config::interfaceId>, show_text<&Config::interfaceId>},
    {"spi-version", ValueKind::Version, "M.N", 0, 255, "version of the scanner interface",
     set_version<&Config::spiMajor, &Config::spiMinor>,
     show_version<&Config::spiMajor, &Config::spiMinor>},
    {"driver-version", ValueKind::Version, "M.N", 0, 255, "version of the driver",
     set_version<&Config::drvMajor, &Config::drvMinor>,
     show_version<&Config::drvMajor, &Config::drvMinor>},
    {"unterminated", ValueKind::Flag, "0|1", 0, 1,
     "fill both texts to their last byte, no terminator", set_flag<&Config::unterminatedTexts>,
     show_flag<&Config::unterminatedTexts>},
    {"io-base", ValueKind::Bits, "N", 0, 0xFFFF, "the card's I/O address",
     set_number<&Config::ioBase>, show_bits<&Config::ioBase>},
    {"io-length", ValueKind::Number, "N", 0, 0xFFFF, "the card's I/O ports",
     set_number<&Config::ioLength>, show_number<&Config::ioLength>},
    {"irq", ValueKind::Number, "N", 0, 255, "the card's interrupt line", set_number<&Config::irq>,
     show_number<&Config::irq>},
    {"dma", ValueKind::Number, "N", 0, 255, "the card's DMA channel", set_number<&Config::dma>,
     show_number<&Config::dma>},
    {"bytes-per-line", ValueKind::Number, "N", -1, 0xFFFF,
     "report and deliver lines of N bytes (-1: the mode's own length)",
     set_number<&Config::bytesPerLineOverride>, show_number<&Config::bytesPerLineOverride>},
    // Faults.
    {"held", ValueKind::Flag, "0|1", 0, 1, "the device is held by another process",
     set_flag<&Config::heldElsewhere>, show_flag<&Config::heldElsewhere>},
    {"read-error", ValueKind::AtLine, "LINE[:RC]", 1, 0xFFFF,
     "the read of that line fails with RC (a DOS error code; a read fault unless given)",
     set_read_error, show_read_error},
    {"stall", ValueKind::AtLine, "LINE[:MS]", 0, 3600000,
     "the sweep stops there (for MS ms; without MS until stopped)", set_stall, show_stall},
    {"fault", ValueKind::Fault, "OP[:nth=N][:mode=BIT][:rc=RC][:status=ST]", 0, 0,
     "a request fails: with return code RC, or answered with status ST; only the Nth such "
     "request, only for mode BIT; repeatable",
     add_fault, nullptr},
};

// A linear search of the table, matched against the exact name.
const Setting *find_setting(std::string_view key)
{
    for (const Setting &s : kSettings)
        if (key == s.name) return &s;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The help.

constexpr std::size_t kHelpColumn = 24, kHelpWidth = 100;

// Words of text from `column` on, wrapped; further lines start at `indent`.
void wrap(std::string &out, std::string_view text, std::size_t column, std::size_t indent)
{
    // Each pass emits one line of at most kHelpWidth columns where possible. With column 24 and
    // width 100 the cut is the last space at index 76 or earlier; a word with no space before that
    // limit is emitted whole on a longer line.
    while (!text.empty()) {
        std::size_t cut = text.size();
        if (column + cut > kHelpWidth) {
            cut = text.rfind(' ', kHelpWidth - column);
            if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
            if (cut == std::string_view::npos) cut = text.size();
        }
        out.append(text.substr(0, cut)).append("\n");
        // Trimming drops the space the line was cut at, so the next line starts with a word.
        text = trim(text.substr(cut));
        if (!text.empty()) {
            out.append(indent, ' ');
            column = indent;
        }
    }
}

// For Bits the help reads "0x0..0xffff"; kinds with no numeric range (Real, Flag, Choice, Version,
// Fault) add nothing.
std::string range_of(const Setting &s)
{
    switch (s.kind) {
    case ValueKind::Number:
        return std::to_string(s.min) + ".." + std::to_string(s.max);
    case ValueKind::Bits:
        return hex(static_cast<unsigned long long>(s.min)) + ".." + hex(s.max);
    case ValueKind::AtLine: {
        // LINE[:X]: the name of the second number from the value's form.
        const std::string_view meta = s.meta, second = meta.substr(meta.find(':') + 1);
        return "LINE 0.." + std::to_string(kMaxLine) + "; " +
               std::string(second.substr(0, second.find(']'))) + " " + std::to_string(s.min) +
               ".." + std::to_string(s.max);
    }
    case ValueKind::Text:
        // Text of unlimited length gets no note at all.
        return s.max == kAnyLength ? std::string{}
                                   : "up to " + std::to_string(s.max) + " characters";
    default:
        return {};
    }
}

// Builds "  key=FORM", pads it to column 24, then the wrapped help text with a bracketed note of
// range and default, e.g. "[0x0..0xffff; default 0x0]" for the mask.
std::string help_line(const Setting &s, const Config &defaults)
{
    std::string line = "  " + std::string(s.name) + "=" + s.meta;
    // The + 1 keeps at least one space between the form and the text; a form reaching column 23
    // moves the text to its own line.
    if (line.size() + 1 > kHelpColumn) // a long key and value: the text on the next line
        line.append("\n").append(kHelpColumn, ' ');
    else
        line.append(kHelpColumn - line.size(), ' ');
    std::string text = s.help;
    std::string notes = range_of(s);
    // The default is what a freshly constructed Config holds, so it cannot disagree with the
    // struct's initialisers.
    if (const std::string value = s.show ? s.show(defaults) : ""; !value.empty())
        notes += (notes.empty() ? "" : "; ") + std::string("default ") + value;
    if (!notes.empty()) text += " [" + notes + "]";
    wrap(line, text, kHelpColumn, kHelpColumn);
    return line;
}

} // namespace

// Both key and value are trimmed, and the error quotes them as "key=value"; on failure Config may
// already hold part of the value.
bool apply_option(std::string_view key, std::string_view value, Config &c, std::string *error)
{
    key = trim(key);
    value = trim(value);
    const std::string what = std::string(key) + "=" + std::string(value);
    const Setting *s = find_setting(key);
    if (!s) return fail(error, "unknown scanner option: " + what);
    // An unknown key and a bad value are told apart by the message text alone; both return false.
    return s->apply(*s, value, c) || fail(error, "bad value for scanner option: " + what);
}

// Applies lines in order and stops at the first bad one; settings applied before it stay in
// Config.
bool parse_config_text(std::string_view text, Config &c, std::string *error)
{
    int lineNo = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        // A '#' anywhere starts a comment, so no value can contain a '#'.
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        std::string err;
        // lineNo counts blank and comment lines too, so the reported number matches the file's own
        // line.
        if (eq == std::string_view::npos)
            err = "missing '=' in \"" + std::string(line) + "\"";
        else if (apply_option(line.substr(0, eq), line.substr(eq + 1), c, &err))
            continue;
        return fail(error, "line " + std::to_string(lineNo) + ": " + err);
    }
    return true;
}

// The whole file is read first, then parsed as text; both kinds of error are prefixed with the
// path.
bool load_config_file(const std::string &path, Config &c, std::string *error)
{
    std::ifstream in(path);
    if (!in) return fail(error, path + ": cannot be read");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string err;
    if (!parse_config_text(ss.str(), c, &err)) return fail(error, path + ": " + err);
    return true;
}

// Compacts argv in place: arguments without the prefix move down to keep their order, and prefixed
// ones are dropped whether or not they could be applied.
bool parse_args(int &argc, char **argv, Config &c, std::string *error)
{
    static constexpr std::string_view prefix = "--scanner-";
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        // argv[0] is never tested, since kept and i both start at 1.
        if (a.substr(0, prefix.size()) != prefix) {
            argv[kept++] = argv[i];
            continue;
        }
        a.remove_prefix(prefix.size());
        const auto eq = a.find('=');
        const std::string_view key = a.substr(0, eq);
        // A flag without a value means "1", so "--scanner-held" turns the flag on.
        const std::string_view value = eq == std::string_view::npos ? "1" : a.substr(eq + 1);
        // After the first failure later prefixed arguments are still removed but not applied, so
        // error keeps the first message. "config" is handled only here; a config file's own
        // "config=" line is reported as unknown.
        if (ok) {
            if (key == "config")
                ok = load_config_file(std::string(value), c, error);
            else
                ok = apply_option(key, value, c, error);
        }
    }
    // argv is terminated again after the shortened list, matching the null that follows the
    // arguments of main.
    argc = kept;
    argv[argc] = nullptr;
    return ok;
}

// Keys in table order, the same order the help lists them.
std::vector<std::string_view> option_keys()
{
    std::vector<std::string_view> keys;
    for (const Setting &s : kSettings) keys.emplace_back(s.name);
    return keys;
}

// Every row's line comes from help_line with one default Config, followed by a paragraph listing
// the fault operations and the fault fields' ranges.
std::string options_help()
{
    const Config defaults;
    std::string out = "Simulated scanner (--scanner-KEY=VALUE, or KEY=VALUE lines in "
                      "--scanner-config=FILE):\n";
    for (const Setting &s : kSettings) out += help_line(s, defaults);
    std::string ops = "OP is one of";
    for (const FaultOp &f : kFaultOps) ops += std::string(" ") + f.name;
    ops += " or a function number 0.." + std::to_string(SPI_STOPSCAN) + "; a fault's fields take";
    for (const FaultField &f : kFaultFields)
        ops += std::string(" ") + f.name + "=0.." + std::to_string(f.max);
    // The indent is written here because wrap() only indents the lines after its first.
    out += "  ";
    wrap(out, ops + ".", 2, 2);
    return out;
}

} // namespace spimstk
