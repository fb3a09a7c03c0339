// main.cpp -- the zevhost command line.
//
//   zevhost scan [options]          scan a page into a file
//   zevhost --script FILE [options] run a script of user actions
//
// Both load the scanner module, install the simulated scanner and run the
// window system on a virtual clock, so a scan with a two-minute warm-up
// takes as long as the computer needs, not two minutes.
#include "host.h"

#include <imageio/imageio.h>
#include <pmgpi.h>
#include <pmsim.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kUsage[] =
    "usage: zevhost scan [options]\n"
    "       zevhost --script FILE [options]\n"
    "\n"
    "Scan options:\n"
    "  -o, --output FILE     write the scanned image (.png, .tif, .bmp, .pnm)\n"
    "  --page FILE           the page under the scanner (default: the built-in test page)\n"
    "  --class N             scanner class 0..8 (64, 105, 128, 216 mm; b/w, grey, colour)\n"
    "  --family N            hardware family 1, 4 or 9\n"
    "  --mode NAME           mono-txt mono-ht gray16 gray64 gray256 color-ht color-txt\n"
    "                        color4k color256k color16m\n"
    "  --resolution DPI      the mode's resolution, for scanners that list several\n"
    "  --width MM, --length MM   the area to scan\n"
    "  --timeout S           scan time-out in seconds (4..120)\n"
    "  --warmup on|off|S     warm-up on or off, or on with a first warm-up of S seconds\n"
    "  --cut-warmup S        press Esc after S seconds of warm-up\n"
    "  --speed MM/S          sweep speed (0: instant)\n"
    "  --fault SPEC          inject a scanner fault (see --scanner-help), repeatable\n"
    "  --shot-during FILE, --shot-settings FILE, --shot-after FILE   screenshots (PNG)\n"
    "  -p, --progress        progress bar on standard error\n"
    "Common options:\n"
    "  --profile FILE        the profile file (default: zevhost.profile in the current folder);\n"
    "                        the recently used files are kept in FILE.user.ini\n"
    "  --module FILE         the scanner module (default: the built libZevSMstk.so)\n"
    "  --help-library FILE   the module's help library\n"
    "  --scanner-KEY=VALUE   any setting of the simulated scanner (--scanner-help lists them)\n"
    "  --device NAME         the scanner: sim (the simulated one, default) or sane:DEVICE,\n"
    "                        any SANE device (sane:test:0, sane:net:HOST:DEVICE); --resolution\n"
    "                        then sets the device's resolution\n"
    "  --sane-option NAME=VALUE   an option of the SANE device, as scanimage takes it\n"
    "  -L, --list-devices    the simulated models and every SANE device, as scanimage -L\n";

bool number(const char *s, int &out)
{
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < 0 || v > 100000) return false;
    out = static_cast<int>(v);
    return true;
}

std::string default_module(const char *argv0)
{
    namespace fs = std::filesystem;
    if (const char *env = std::getenv("ZEV_MODULE")) return env;
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    const fs::path dir = ec ? fs::path(argv0).parent_path() : exe.parent_path();
    for (const fs::path &p : {dir / "libZevSMstk.so", dir / "../lib/libZevSMstk.so",
                              dir / "../scnmustk/libZevSMstk.so"})
        if (fs::exists(p)) return p.string();
#ifdef ZEV_MODULE_BUILD_PATH
    return ZEV_MODULE_BUILD_PATH;
#else
    return "libZevSMstk.so";
#endif
}

std::string default_help(const std::string &module)
{
    namespace fs = std::filesystem;
    const fs::path beside = fs::path(module).replace_extension("HLP");
    if (fs::exists(beside)) return beside.string();
    const fs::path plain = fs::path(module).parent_path() / "ZevSMstk.HLP";
    if (fs::exists(plain)) return plain.string();
#ifdef ZEV_HELP_SOURCE_PATH
    return ZEV_HELP_SOURCE_PATH;
#else
    return beside.string();
#endif
}

// The output must be writable before a scan is worth starting.
bool output_writable(const std::string &path, std::string *why)
{
    namespace fs = std::filesystem;
    const fs::path p(path);
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        *why = "the folder " + dir.string() + " does not exist";
        return false;
    }
    if (fs::is_directory(p, ec)) {
        *why = path + " is a folder";
        return false;
    }
    if (::access(dir.c_str(), W_OK) != 0 || (fs::exists(p, ec) && ::access(p.c_str(), W_OK) != 0)) {
        *why = "no permission to write " + path;
        return false;
    }
    return true;
}

int usage_error(const std::string &text)
{
    std::fprintf(stderr, "zevhost: %s\n(zevhost --help shows the options)\n", text.c_str());
    return 2;
}

// As scanimage -L: the simulated models (the default first) and every SANE
// device the configuration reaches.
int list_devices()
{
    std::printf("device `sim' is the simulated Mustek hand-held scanner (class 7, family 4)\n");
    for (USHORT cls = 0; cls <= 8; ++cls)
        for (BYTE family : spimstk::kFamilies)
            std::printf("device `sim --class %u --family %u' is a simulated %s, family %u\n", cls,
                        family, spimstk::scanner_class(cls)->name, family);
#ifdef ZEV_HAVE_SANE
    std::vector<spisane::DeviceInfo> devices;
    std::string error;
    if (!spisane::list_devices(devices, &error)) {
        std::fprintf(stderr, "zevhost: SANE: %s\n", error.c_str());
        return 2;
    }
    for (const spisane::DeviceInfo &d : devices)
        std::printf("device `sane:%s' is a %s %s %s\n", d.name.c_str(), d.vendor.c_str(),
                    d.model.c_str(), d.type.c_str());
#endif
    return 0;
}

// The scanner the command line names: the simulated one, or a SANE device.
bool install_device(zevhost::Host &host, const std::string &device,
                    const std::vector<std::string> &saneOptions, const spimstk::Config &cfg,
                    zevhost::ScanOptions &opt, std::string *error)
{
    if (!device.starts_with("sane:")) return host.install_scanner(cfg, error) && error->empty();
#ifdef ZEV_HAVE_SANE
    spisane::Config sc;
    sc.device = device.substr(5);
    for (const std::string &o : saneOptions) spisane::apply_option(o, sc);
    // The SANE device lists each mode once, at the resolution the device
    // sets: --resolution chooses that, not a list entry.
    if (opt.resolution) sc.resolution = static_cast<USHORT>(opt.resolution);
    opt.resolution = 0;
    host.install_sane(sc);
    return true;
#else
    (void)saneOptions, (void)opt;
    *error = "this zevhost was built without SANE";
    return false;
#endif
}

} // namespace

int main(int argc, char **argv)
{
    spimstk::Config cfg;
    cfg.speedMMps = 40.0;
    std::string error;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--scanner-help") == 0) {
            std::printf("%s", spimstk::options_help().c_str());
            return 0;
        }
    if (!spimstk::parse_args(argc, argv, cfg, &error)) return usage_error(error);

    zevhost::ScanOptions opt;
    std::string script, profile = "zevhost.profile", module, help, device = "sim";
    std::vector<std::string> saneOptions;
    bool scan = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](const char *what) -> const char * {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        const char *v = nullptr;
        int n = 0;
        if (a == "-h" || a == "--help") {
            std::printf("%s", kUsage);
            return 0;
        } else if (a == "scan") {
            scan = true;
        } else if (a == "-L" || a == "--list-devices") {
            return list_devices();
        } else if (a == "--device") {
            if (!(v = value("NAME"))) return usage_error("--device needs a name");
            device = v;
            if (device != "sim" && !(device.starts_with("sane:") && device.size() > 5))
                return usage_error("--device takes sim or sane:DEVICE, not \"" + device + "\"");
        } else if (a == "--sane-option") {
            if (!(v = value("NAME=VALUE")) || !std::strchr(v, '=') || *v == '=')
                return usage_error("--sane-option needs NAME=VALUE");
            saneOptions.emplace_back(v);
        } else if (a == "--script") {
            if (!(v = value("FILE"))) return usage_error("--script needs a file");
            script = v;
        } else if (a == "-o" || a == "--output") {
            if (!(v = value("FILE"))) return usage_error("--output needs a file");
            opt.output = v;
        } else if (a == "--page") {
            if (!(v = value("FILE"))) return usage_error("--page needs a file");
            cfg.pagePath = v;
        } else if (a == "--class" || a == "--family" || a == "--speed") {
            if (!(v = value("N"))) return usage_error(a + " needs a value");
            if (!spimstk::apply_option(a.substr(2), v, cfg, &error)) return usage_error(error);
        } else if (a == "--fault") {
            if (!(v = value("SPEC"))) return usage_error("--fault needs a value");
            if (!spimstk::apply_option("fault", v, cfg, &error)) return usage_error(error);
        } else if (a == "--mode") {
            if (!(v = value("NAME"))) return usage_error("--mode needs a name");
            opt.mode = v;
            if (!zevhost::find_mode(opt.mode))
                return usage_error("unknown mode \"" + opt.mode + "\"");
        } else if (a == "--resolution" || a == "--width" || a == "--length" || a == "--timeout" ||
                   a == "--cut-warmup") {
            if (!(v = value("N")) || !number(v, n)) return usage_error(a + " needs a number");
            if (a == "--resolution") opt.resolution = n;
            if (a == "--width") opt.widthMM = n;
            if (a == "--length") opt.lengthMM = n;
            if (a == "--timeout") opt.timeout = n;
            if (a == "--cut-warmup") opt.cutWarmUpAfter = n;
        } else if (a == "--warmup") {
            if (!(v = value("on|off|S"))) return usage_error("--warmup needs on, off or seconds");
            if (std::strcmp(v, "on") == 0) {
                opt.warmUp = 1;
            } else if (std::strcmp(v, "off") == 0) {
                opt.warmUp = 0;
            } else if (number(v, n)) {
                opt.warmUp = 1;
                opt.warmUpFirst = n;
            } else {
                return usage_error("--warmup needs on, off or seconds");
            }
        } else if (a == "--shot-during" || a == "--shot-settings" || a == "--shot-after") {
            if (!(v = value("FILE"))) return usage_error(a + " needs a file");
            (a == "--shot-during"     ? opt.shotDuring
             : a == "--shot-settings" ? opt.shotSettings
                                      : opt.shotAfter) = v;
        } else if (a == "-p" || a == "--progress") {
            opt.progress = true;
        } else if (a == "--profile") {
            if (!(v = value("FILE"))) return usage_error("--profile needs a file");
            profile = v;
        } else if (a == "--module") {
            if (!(v = value("FILE"))) return usage_error("--module needs a file");
            module = v;
        } else if (a == "--help-library") {
            if (!(v = value("FILE"))) return usage_error("--help-library needs a file");
            help = v;
        } else {
            return usage_error("unknown argument \"" + a + "\"");
        }
    }
    if (scan == !script.empty()) return usage_error("say either scan or --script FILE");
    if (!opt.output.empty()) {
        std::string why;
        if (!imageio::format_from_path(opt.output))
            return usage_error("cannot tell the format of " + opt.output +
                               " (use .png, .tif, .bmp or .pnm)");
        if (!output_writable(opt.output, &why))
            return usage_error("cannot write " + opt.output + ": " + why);
    }

    zev::pm::use_virtual_clock(true);
    zevhost::Host host;
    if (!host.profile().load(profile, &error)) {
        std::fprintf(stderr, "zevhost: %s\n", error.c_str());
        return 2;
    }
    // The recently used files of the "Datei" menu, beside the profile.
    host.use_history_file(profile + ".user.ini");
    if (!install_device(host, device, saneOptions, cfg, opt, &error)) {
        std::fprintf(stderr, "zevhost: %s\n", error.c_str());
        return 2;
    }
    if (module.empty()) module = default_module(argv[0]);
    if (!host.load_module(module, &error)) {
        std::fprintf(stderr, "zevhost: %s\n", error.c_str());
        return 2;
    }
    if (help.empty()) help = default_help(module);
    host.create_help(help);

    const int rc =
        scan ? zevhost::run_scan(host, opt, &error) : zevhost::run_script(host, script, &error);
    if (rc != 0)
        std::fprintf(stderr, "zevhost: %s\n", error.empty() ? "failed" : error.c_str());
    else if (scan && !opt.output.empty())
        std::printf("zevhost: scanned image written to %s\n", opt.output.c_str());
    return rc;
}
