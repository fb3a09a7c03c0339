// mapping.cpp -- what a SANE device looks like to the module: scanner class,
// family, the modes it offers with their resolutions, and how SANE's
// statuses become the driver's return codes and status words. MAPPING.md
// gives the reasons; the tables here are the rules.
#include "spisane/spisane.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace spisane {

namespace {

// Resolutions at which the module takes a mode's raw line as it is (a plain
// copy or the one-byte-a-colour triplets): the device offers only these, so
// that an image is what SANE scanned, pixel for pixel.
constexpr USHORT kGrayResolutions[] = {100, 200, 300, 400};
constexpr USHORT kLineArtResolutions[] = {100, 200, 300, 400, 500, 600, 700, 800};
constexpr USHORT kColourResolutions[] = {100, 200};

std::string lower(std::string s)
{
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool has(const std::string &s, const char *part)
{
    return s.find(part) != std::string::npos;
}

bool takes(const OptionFacts &f, USHORT dpi)
{
    if (f.current <= 0) return false; // no resolution option: nothing known to be taken
    if (f.resolutionRange) {
        if (dpi < f.resMin - 1e-6 || dpi > f.resMax + 1e-6) return false;
        if (f.resQuant <= 0) return true;
        const double steps = (dpi - f.resMin) / f.resQuant;
        return std::abs(steps - std::round(steps)) < 1e-6;
    }
    return std::any_of(f.resList.begin(), f.resList.end(),
                       [dpi](double r) { return std::abs(r - dpi) < 1e-6; });
}

template <std::size_t N>
std::vector<USHORT> resolutions(const OptionFacts &f, const USHORT (&candidates)[N])
{
    std::vector<USHORT> out;
    for (USHORT r : candidates)
        if (takes(f, r)) out.push_back(r);
    return out;
}

int pick_depth(const OptionFacts &f, std::initializer_list<int> wanted)
{
    if (f.depths.empty()) return 0;
    for (int d : wanted)
        if (std::find(f.depths.begin(), f.depths.end(), d) != f.depths.end()) return d;
    return -1;
}

void offer(Capabilities &c, ModeOffer m)
{
    if (m.depth < 0 || m.resolutions.empty() || c.find(m.bit)) return;
    c.modes.push_back(std::move(m));
}

} // namespace

USHORT Capabilities::mask() const
{
    USHORT m = 0;
    for (const ModeOffer &o : modes) m = static_cast<USHORT>(m | o.bit);
    return m;
}

const ModeOffer *Capabilities::find(USHORT bit) const
{
    for (const ModeOffer &o : modes)
        if (o.bit == bit) return &o;
    return nullptr;
}

USHORT scanner_class_for(USHORT mask, USHORT widthMM)
{
    // The SPI's classes by kind, narrowest first: {class, width}.
    static constexpr USHORT bw[][2] = {{0, 64}, {1, 105}, {2, 128}, {3, 216}};
    static constexpr USHORT gray[][2] = {{4, 105}, {5, 216}};
    static constexpr USHORT col[][2] = {{6, 64}, {7, 105}, {8, 216}};
    auto choose = [widthMM](const auto &table) {
        for (const auto &row : table)
            if (widthMM <= row[1]) return row[0];
        return std::end(table)[-1][0];
    };
    if (mask & SPIMODE_COLOR16M) return choose(col);
    if (mask & SPIMODE_GRAY256) return choose(gray);
    return choose(bw);
}

// Mode strings follow SANE's well-known values ("Lineart", "Halftone",
// "Gray", "Color") in any case and spelling a backend uses; gray with a
// 1-bit depth is line art where the device has no line-art mode of its own.
Capabilities map_capabilities(const OptionFacts &f)
{
    Capabilities c;
    std::vector<std::string> modes = f.modes;
    const bool modeOption = !modes.empty();
    if (!modeOption) modes.push_back(f.frameFormat == SANE_FRAME_GRAY ? "gray" : "color");
    bool lineArtMode = false;
    for (const std::string &m : modes) {
        const std::string l = lower(m);
        lineArtMode |= has(l, "lineart") || has(l, "binary") || l == "black & white";
    }
    for (const std::string &m : modes) {
        const std::string l = lower(m);
        const std::string name = modeOption ? m : std::string();
        if (has(l, "color") || has(l, "colour")) {
            if (has(l, "lineart") || has(l, "halftone")) continue; // one bit a colour: not offered
            offer(c, {SPIMODE_COLOR16M, name, pick_depth(f, {8, 16}),
                      resolutions(f, kColourResolutions)});
        } else if (has(l, "gray") || has(l, "grey")) {
            offer(c, {SPIMODE_GRAY256, name, pick_depth(f, {8, 16}),
                      resolutions(f, kGrayResolutions)});
            if (!lineArtMode && pick_depth(f, {1}) == 1)
                offer(c, {SPIMODE_MONO_TXT, name, 1, resolutions(f, kLineArtResolutions)});
        } else if (has(l, "lineart") || has(l, "binary") || l == "black & white") {
            offer(c, {SPIMODE_MONO_TXT, name, 0, resolutions(f, kLineArtResolutions)});
        } else if (has(l, "halftone") || has(l, "dither")) {
            offer(c, {SPIMODE_MONO_HT, name, 0, resolutions(f, kLineArtResolutions)});
        }
    }
    std::sort(c.modes.begin(), c.modes.end(),
              [](const ModeOffer &a, const ModeOffer &b) { return a.bit < b.bit; });
    c.widthMM = static_cast<USHORT>(std::clamp(std::floor(f.widthMM + 1e-6), 0.0, 65535.0));
    c.lengthMM = static_cast<USHORT>(std::clamp(std::floor(f.lengthMM + 1e-6), 0.0, 65535.0));
    c.scannerClass = scanner_class_for(c.mask(), c.widthMM);
    c.currentResolution = static_cast<USHORT>(std::clamp(std::round(f.current), 0.0, 65535.0));
    return c;
}

// Statuses at the open: a device another program holds is the "held
// elsewhere" case of the exclusive open.
APIRET open_rc(SANE_Status st)
{
    switch (st) {
    case SANE_STATUS_GOOD:
        return NO_ERROR;
    case SANE_STATUS_DEVICE_BUSY:
        return ERROR_SHARING_VIOLATION;
    case SANE_STATUS_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case SANE_STATUS_INVAL:
        return ERROR_FILE_NOT_FOUND;
    default:
        return ERROR_OPEN_FAILED;
    }
}

// A start that fails (or whose first data is a failure) answers a status
// word: the module shows the string of that id.
USHORT start_status(SANE_Status st)
{
    switch (st) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:       // an empty scan, not a fault
    case SANE_STATUS_CANCELLED: // ended at the device, as a stop would
        return 0;
    case SANE_STATUS_NO_DOCS:
        return kStatusAreaTooLarge;
    case SANE_STATUS_IO_ERROR:
        return kStatusInterface;
    case SANE_STATUS_JAMMED:
        return kStatusScanner;
    case SANE_STATUS_UNSUPPORTED:
        return kStatusBadCommand;
    case SANE_STATUS_NO_MEM:
        return kStatusDriver;
    case SANE_STATUS_INVAL:
        return kStatusBadParams;
    case SANE_STATUS_COVER_OPEN:
        return kStatusScannerFault;
    case SANE_STATUS_DEVICE_BUSY:
    case SANE_STATUS_ACCESS_DENIED:
        return kStatusAddressing;
    default:
        return kStatusDriverState;
    }
}

// During a scan a failure ends the reading with a return code, after the
// lines that came before it.
APIRET read_rc(SANE_Status st)
{
    switch (st) {
    case SANE_STATUS_GOOD:
    case SANE_STATUS_EOF:
    case SANE_STATUS_CANCELLED:
        return NO_ERROR;
    case SANE_STATUS_IO_ERROR:
        return ERROR_READ_FAULT;
    case SANE_STATUS_DEVICE_BUSY:
        return ERROR_SHARING_VIOLATION;
    case SANE_STATUS_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case SANE_STATUS_UNSUPPORTED:
        return ERROR_BAD_COMMAND;
    case SANE_STATUS_INVAL:
        return ERROR_INVALID_PARAMETER;
    default: // jammed, no documents, cover open, out of memory
        return ERROR_GEN_FAILURE;
    }
}

bool apply_option(const std::string &text, Config &cfg, std::string *error)
{
    const auto eq = text.find('=');
    if (eq == std::string::npos || eq == 0) {
        if (error) *error = "\"" + text + "\" is not NAME=VALUE";
        return false;
    }
    std::string name = text.substr(0, eq);
    const std::string value = text.substr(eq + 1);
    if (name == "resolution" && !value.empty() &&
        std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        cfg.resolution = static_cast<USHORT>(std::min(std::stoul(value), 65535ul));
        return true;
    }
    cfg.options.emplace_back(std::move(name), value);
    return true;
}

} // namespace spisane
