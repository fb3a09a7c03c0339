// main.cpp -- the zevhost command line.
//
//   zevhost scan [options]          scan a page into a file
//   zevhost --script FILE [options] run a script of user actions
//
// Both load the scanner module, install the simulated scanner and run the
// window system on a virtual clock, so a scan with a two-minute warm-up
// takes as long as the computer needs, not two minutes. The options are a
// table (cmdline.cpp); this file sets up the host and runs the job.
#include "cmdline.h"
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

int fatal(const std::string &text)
{
    std::fprintf(stderr, "zevhost: %s\n", text.c_str());
    return 2;
}

// The job must be one of the two, and its output writable, before anything
// starts.
bool check_job(const zevhost::CommandLine &cl, std::string *error)
{
    if (cl.scan == !cl.script.empty()) {
        *error = "say either scan or --script FILE";
        return false;
    }
    const std::string &out = cl.opt.output;
    std::string why;
    if (out.empty()) return true;
    if (!imageio::format_from_path(out)) {
        *error = "cannot tell the format of " + out + " (use .png, .tif, .bmp or .pnm)";
        return false;
    }
    if (!output_writable(out, &why)) {
        *error = "cannot write " + out + ": " + why;
        return false;
    }
    return true;
}

// Sets the host up (profile, scanner, module, help) and runs the job.
int run(zevhost::CommandLine &cl, const char *argv0)
{
    zev::pm::use_virtual_clock(true);
    zevhost::Host host;
    std::string error;
    if (!host.profile().load(cl.profile, &error)) return fatal(error);
    if (!host.install_scanner(cl.cfg, &error) || !error.empty()) return fatal(error);
    if (cl.module.empty()) cl.module = default_module(argv0);
    if (!host.load_module(cl.module, &error)) return fatal(error);
    // The module names the modes, so a name is checked once it is loaded.
    if (!cl.opt.mode.empty() && !host.find_mode(cl.opt.mode))
        return usage_error("unknown mode \"" + cl.opt.mode + "\"");
    // The recently used files of the "Datei" menu, beside the profile.
    host.use_history_file(cl.profile + ".user.ini");
    host.create_help(cl.helpLibrary.empty() ? default_help(cl.module) : cl.helpLibrary);

    const int rc = cl.scan ? zevhost::run_scan(host, cl.opt, &error)
                           : zevhost::run_script(host, cl.script, &error);
    if (rc != 0)
        std::fprintf(stderr, "zevhost: %s\n", error.empty() ? "failed" : error.c_str());
    else if (cl.scan && !cl.opt.output.empty())
        std::printf("zevhost: scanned image written to %s\n", cl.opt.output.c_str());
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    zevhost::CommandLine cl;
    zevhost::set_defaults(cl);
    std::string error;
    if (!zevhost::parse_command_line(argc, argv, cl, &error)) return usage_error(error);
    if (cl.scannerHelp) {
        std::printf("%s", spimstk::options_help().c_str());
        return 0;
    }
    if (cl.help) {
        const std::string module = cl.module.empty() ? default_module(argv[0]) : cl.module;
        std::printf("%s", zevhost::usage_text(zevhost::module_mode_names(module)).c_str());
        return 0;
    }
    if (!check_job(cl, &error)) return usage_error(error);
    return run(cl, argv[0]);
}
