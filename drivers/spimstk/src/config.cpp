// config.cpp -- the device's settings from a small text file or from
// command-line flags, in the manner of a scanner test backend.
#include "spimstk/spimstk.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace spimstk {

namespace {

bool fail(std::string *error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <class T> bool number(std::string_view s, T &out, long long lo, long long hi)
{
    s = trim(s);
    int base = 10;
    bool neg = false;
    if (!s.empty() && s.front() == '-') {
        neg = true;
        s.remove_prefix(1);
    }
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return false;
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    out = static_cast<T>(v);
    return true;
}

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
    if (s == "1" || s == "yes" || s == "on" || s == "true") return out = true, true;
    if (s == "0" || s == "no" || s == "off" || s == "false") return out = false, true;
    return false;
}

int op_of(std::string_view s)
{
    static constexpr std::pair<std::string_view, int> names[] = {
        {"open", kOpOpen},         {"spiinfo", SPI_QUERYSPIINFO}, {"devinfo", SPI_QUERYDEVINFO},
        {"reset", SPI_RESET},      {"capas", SPI_QUERYDEVCAPAS},  {"query", SPI_QUERYDEVPARAMS},
        {"set", SPI_SETDEVPARAMS}, {"start", SPI_STARTSCAN},      {"stop", SPI_STOPSCAN}};
    for (auto [n, op] : names)
        if (s == n) return op;
    int v;
    return number(s, v, 0, 7) ? v : -1;
}

// "LINE[:X]" into two numbers; the second keeps its value when absent.
template <class A, class B>
bool pair_of(std::string_view s, A &a, B &b, long long blo, long long bhi)
{
    const auto colon = s.find(':');
    if (!number(s.substr(0, colon), a, 0, 0xFFFFFF)) return false;
    return colon == std::string_view::npos || number(s.substr(colon + 1), b, blo, bhi);
}

} // namespace

bool apply_option(std::string_view key, std::string_view value, Config &c, std::string *error)
{
    key = trim(key);
    value = trim(value);
    const std::string what = std::string(key) + "=" + std::string(value);
    bool ok = true;
    if (key == "class")
        ok = number(value, c.scannerClass, 0, 0xFFFF);
    else if (key == "family")
        ok = number(value, c.family, 1, 9) && (c.family == 1 || c.family == 4 || c.family == 9);
    else if (key == "mask")
        ok = number(value, c.modeMask, 0, 0xFFFF);
    else if (key == "refuse")
        ok = number(value, c.refusedModes, 0, 0xFFFF);
    else if (key == "switch")
        ok = number(value, c.switchMode, 0, 0xFFFF);
    else if (key == "spi-version" || key == "driver-version") {
        const auto dot = value.find('.');
        BYTE ma = 0, mi = 0;
        ok = dot != std::string_view::npos && number(value.substr(0, dot), ma, 0, 255) &&
             number(value.substr(dot + 1), mi, 0, 255);
        if (ok && key == "spi-version") c.spiMajor = ma, c.spiMinor = mi;
        if (ok && key == "driver-version") c.drvMajor = ma, c.drvMinor = mi;
    } else if (key == "manufacturer")
        c.manufacturer = std::string(value).substr(0, 79);
    else if (key == "interface")
        c.interfaceId = std::string(value).substr(0, 79);
    else if (key == "unterminated")
        ok = boolean(value, c.unterminatedTexts);
    else if (key == "io-base")
        ok = number(value, c.ioBase, 0, 0xFFFF);
    else if (key == "io-length")
        ok = number(value, c.ioLength, 0, 0xFFFF);
    else if (key == "irq")
        ok = number(value, c.irq, 0, 255);
    else if (key == "dma")
        ok = number(value, c.dma, 0, 255);
    else if (key == "bytes-per-line")
        ok = number(value, c.bytesPerLineOverride, -1, 0xFFFF);
    else if (key == "page")
        c.pagePath = std::string(value);
    else if (key == "speed")
        ok = real(value, c.speedMMps);
    else if (key == "length")
        ok = real(value, c.pageLengthMM);
    else if (key == "offset")
        ok = real(value, c.xOffsetMM);
    else if (key == "lines-per-read")
        ok = number(value, c.maxLinesPerRead, 0, 0xFFFF);
    else if (key == "held")
        ok = boolean(value, c.heldElsewhere);
    else if (key == "read-error")
        ok = pair_of(value, c.readErrorLine, c.readErrorRc, 1, 0xFFFF);
    else if (key == "stall") {
        c.stallMs = -1;
        ok = pair_of(value, c.stallLine, c.stallMs, 0, 3600000);
    } else if (key == "fault") {
        RequestFault f;
        std::string_view rest = value;
        const auto colon = rest.find(':');
        f.op = op_of(trim(rest.substr(0, colon)));
        ok = f.op >= 0;
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        while (ok && !rest.empty()) {
            const auto next = rest.find(':');
            const std::string_view item = rest.substr(0, next);
            rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
            const auto eq = item.find('=');
            if (eq == std::string_view::npos) {
                ok = false;
                break;
            }
            const std::string_view k = trim(item.substr(0, eq)), v = item.substr(eq + 1);
            if (k == "nth")
                ok = number(v, f.nth, 0, 1000000);
            else if (k == "mode")
                ok = number(v, f.mode, 0, 0xFFFF);
            else if (k == "rc")
                ok = number(v, f.rc, 0, 0xFFFF);
            else if (k == "status")
                ok = number(v, f.status, 0, 0xFFFF);
            else
                ok = false;
        }
        if (ok) c.faults.push_back(f);
    } else
        return fail(error, "unknown scanner option: " + what);
    return ok || fail(error, "bad value for scanner option: " + what);
}

bool parse_config_text(std::string_view text, Config &c, std::string *error)
{
    int lineNo = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        std::string err;
        if (eq == std::string_view::npos)
            err = "missing '=' in \"" + std::string(line) + "\"";
        else if (apply_option(line.substr(0, eq), line.substr(eq + 1), c, &err))
            continue;
        return fail(error, "line " + std::to_string(lineNo) + ": " + err);
    }
    return true;
}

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

bool parse_args(int &argc, char **argv, Config &c, std::string *error)
{
    static constexpr std::string_view prefix = "--scanner-";
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.substr(0, prefix.size()) != prefix) {
            argv[kept++] = argv[i];
            continue;
        }
        a.remove_prefix(prefix.size());
        const auto eq = a.find('=');
        const std::string_view key = a.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? "1" : a.substr(eq + 1);
        if (ok) {
            if (key == "config")
                ok = load_config_file(std::string(value), c, error);
            else
                ok = apply_option(key, value, c, error);
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return ok;
}

std::string options_help()
{
    return "Simulated scanner (--scanner-KEY=VALUE, or KEY=VALUE lines in --scanner-config=FILE):\n"
           "  class=N              scanner class 0..8 (64 to 216 mm; b/w, grey, colour); others\n"
           "                       are reported as they are and work like class 7\n"
           "  family=1|4|9         hardware family: fixed list, capability mask, mode switch\n"
           "  mask=BITS            family 4: modes offered; family 9: switch positions\n"
           "  refuse=BITS          family 4: offered modes that are refused all the same\n"
           "  switch=BIT           family 9: the mode the switch stands at\n"
           "  page=FILE            page image (default: the built-in test page)\n"
           "  speed=MM/S           sweep speed, 0 = instant (default 40)\n"
           "  length=MM            page length to scan (default: the page's)\n"
           "  offset=MM            scanner's left edge on the page\n"
           "  lines-per-read=N     at most N lines per read\n"
           "  manufacturer=TEXT, interface=TEXT, spi-version=M.N, driver-version=M.N,\n"
           "  io-base=N, io-length=N, irq=N, dma=N, unterminated=1, bytes-per-line=N\n"
           "  held=1               the device is held by another process\n"
           "  read-error=LINE[:RC] the read of that line fails\n"
           "  stall=LINE[:MS]      the sweep stops there (for MS ms; default until stopped)\n"
           "  fault=OP[:nth=N][:mode=BIT][:rc=RC][:status=ST]\n"
           "                       OP: open spiinfo devinfo reset capas query set start stop\n";
}

} // namespace spimstk
