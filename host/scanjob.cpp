// scanjob.cpp -- the main job of the command line: open the scanner, set it
// up through its own settings dialog as a user would, scan, hand the image
// over and write it.
#include "host.h"

#include <pmdos.h>
#include <pmsim.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace zevhost {

namespace {

using namespace zev::pm;

bool fail(std::string *error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

std::string window_text(HWND hwnd)
{
    char buf[256] = "";
    WinQueryWindowText(hwnd, sizeof buf, buf);
    return buf;
}

bool item_disabled(HWND frame, USHORT id)
{
    const HWND sys = WinWindowFromID(frame, FID_SYSMENU);
    return SHORT1FROMMR(WinSendMsg(sys, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                   MPFROMSHORT(MIA_DISABLED))) != 0;
}

HWND strip_of(Host &host)
{
    const HWND client = host.scanner_client();
    return client ? WinWindowFromID(client, ID_PROGRESS) : NULLHANDLE;
}

// The strip carries the module's warm-up text while the scanner warms up.
bool warming_up(Host &host)
{
    const HWND strip = strip_of(host);
    if (!strip) return false;
    char warm[128] = "";
    WinLoadString(WinQueryAnchorBlock(strip), host.module(), IDS_WARMUP, sizeof warm, warm);
    return warm[0] && window_text(strip).starts_with(warm);
}

bool scanning(Host &host)
{
    const auto &dev = host.device();
    return (dev && dev->scanning()) || zev::dos::running_threads() > 0;
}

void activate(Host &host)
{
    const HWND frame = host.scanner_frame();
    WinSetActiveWindow(HWND_DESKTOP, frame);
    WinSetFocus(HWND_DESKTOP, host.scanner_client());
}

void flush_boxes(Host &host)
{
    for (const std::string &b : host.take_message_boxes())
        std::fprintf(stderr, "zevhost: message: %s\n", b.c_str());
}

// The entry of the dialog's mode list that shows the mode (at the asked
// resolution, for a scanner that lists a mode at several), or -1.
LONG find_mode_entry(HWND combo, const ModeName &m, int resolution)
{
    const auto n =
        static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(combo, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
    for (SHORT i = 0; i < n; ++i) {
        char text[80] = "";
        WinSendMsg(combo, LM_QUERYITEMTEXT, MPFROM2SHORT(i, sizeof text), MPFROMP(text));
        std::string t = text;
        if (t.starts_with("(")) {
            const auto close = t.find(") ");
            if (close == std::string::npos) continue;
            const int dpi = std::atoi(t.c_str() + 1);
            t = t.substr(close + 2);
            if (resolution && dpi != resolution) continue;
        } else if (resolution) {
            continue;
        }
        if (t == m.text) return i;
    }
    return -1;
}

bool choose_mode(Host &host, HWND dlg, const ScanOptions &opt, std::string *error)
{
    const ModeName *m = host.find_mode(opt.mode);
    if (!m) return fail(error, "unknown mode \"" + opt.mode + "\"");
    const HWND combo = WinWindowFromID(dlg, IDC_MODES);
    const LONG found = find_mode_entry(combo, *m, opt.resolution);
    if (found < 0)
        return fail(error,
                    "the scanner does not offer the mode \"" + opt.mode + "\"" +
                        (opt.resolution ? " at " + std::to_string(opt.resolution) + " dpi" : ""));
    input::choose_list_entry(combo, found);
    return true;
}

// Types a value into a spin button, within the limits the dialog gives it.
bool set_spin(HWND dlg, ULONG id, int value, const char *what, std::string *error)
{
    const HWND h = WinWindowFromID(dlg, id);
    LONG hi = 0, lo = 0;
    WinSendMsg(h, SPBM_QUERYLIMITS, MPFROMP(&hi), MPFROMP(&lo));
    if (value < lo || value > hi)
        return fail(error, std::string(what) + " " + std::to_string(value) + " is outside " +
                               std::to_string(lo) + " to " + std::to_string(hi));
    WinSetFocus(HWND_DESKTOP, h);
    input::type(std::to_string(value));
    return true;
}

// The user's part in the settings dialog.
bool fill_settings(Host &host, HWND dlg, const ScanOptions &opt, std::string *error)
{
    if (!opt.mode.empty() && !choose_mode(host, dlg, opt, error)) return false;
    if (opt.timeout > 0 && !set_spin(dlg, IDC_TIMEOUT, opt.timeout, "the time-out", error))
        return false;
    if (opt.widthMM > 0 && !set_spin(dlg, IDC_WIDTH, opt.widthMM, "the width", error)) return false;
    if (opt.lengthMM > 0 && !set_spin(dlg, IDC_LENGTH, opt.lengthMM, "the length", error))
        return false;
    if (opt.warmUp >= 0 && (WinQueryButtonCheckstate(dlg, IDC_WARMUP) != 0) != (opt.warmUp != 0))
        input::click(WinWindowFromID(dlg, IDC_WARMUP));
    if (opt.warmUpFirst >= 0 && opt.warmUp != 0 &&
        !set_spin(dlg, IDC_WARMFIRST, opt.warmUpFirst, "the first warm-up", error))
        return false;
    return true;
}

void show_progress(Host &host, bool warm, unsigned elapsedMs)
{
    const auto &dev = host.device();
    const HWND strip = strip_of(host);
    const USHORT percent = strip ? WinQueryWindowUShort(strip, 0) : 0;
    if (warm) {
        std::fprintf(stderr, "\rwarming up %3u%%  %5.1f s                              ", percent,
                     elapsedMs / 1000.0);
    } else if (dev) {
        const ULONG total = dev->lines_total(), done = dev->lines_delivered();
        char bar[31];
        const ULONG fill = total ? std::min<ULONG>(30, done * 30 / total) : 0;
        for (ULONG i = 0; i < 30; ++i) bar[i] = i < fill ? '#' : '.';
        bar[30] = '\0';
        std::fprintf(stderr, "\rscanning [%s] %5lu/%lu lines  time-out %3u%%", bar,
                     static_cast<unsigned long>(done), static_cast<unsigned long>(total), percent);
    }
    std::fflush(stderr);
}

// The settings through the module's own dialog, when any were asked for.
// Returns 0, or 2 when the dialog refused them (the scanner window is
// closed then).
int apply_settings(Host &host, const ScanOptions &opt, std::string *error)
{
    const bool wanted = !opt.mode.empty() || opt.widthMM || opt.lengthMM || opt.timeout ||
                        opt.warmUp >= 0 || opt.warmUpFirst >= 0 || !opt.shotSettings.empty();
    if (!wanted) return 0;
    bool done = false, ok = true;
    set_modal_driver([&](HWND dlg) {
        if (done) return;
        done = true;
        ok = fill_settings(host, dlg, opt, error);
        if (!opt.shotSettings.empty()) screenshot(opt.shotSettings);
        input::click(WinWindowFromID(dlg, ok ? DID_OK : DID_CANCEL));
    });
    activate(host);
    input::character('e', input::Ctrl);
    set_modal_driver(nullptr);
    if (!done) fail(error, "the settings dialog did not open");
    if (done && ok) return 0;
    host.close_scanner();
    return 2;
}

// Starts the scan and lets time pass until neither a warm-up nor the scan
// runs, cutting the warm-up short and taking the screenshot on the way.
void scan_page(Host &host, const ScanOptions &opt)
{
    activate(host);
    input::character('s', input::Ctrl);
    flush_boxes(host);
    unsigned elapsed = 0, idleAfter = 0;
    bool shot = opt.shotDuring.empty();
    bool cut = false;
    const auto &dev = host.device();
    while (elapsed < opt.maxSeconds * 1000u) {
        const bool warm = warming_up(host);
        const bool scan = scanning(host);
        if (!warm && !scan) {
            // The window stops the scan at its next poll tick.
            if (!item_disabled(host.scanner_frame(), IDM_SCAN) || idleAfter >= 1000) break;
            idleAfter += 100;
        }
        if (warm && !cut && opt.cutWarmUpAfter >= 0 &&
            elapsed >= static_cast<unsigned>(opt.cutWarmUpAfter) * 1000u) {
            cut = true;
            input::key(VK_ESC);
        }
        if (!shot && scan && dev && dev->lines_total() > 0 &&
            dev->lines_delivered() * 2 >= dev->lines_total()) {
            shot = true;
            screenshot(opt.shotDuring);
        }
        host.advance(100);
        elapsed += 100;
        if (opt.progress) show_progress(host, warm, elapsed);
        flush_boxes(host);
    }
    if (opt.progress) std::fprintf(stderr, "\n");
    if (!shot) screenshot(opt.shotDuring);
}

// Hands the image over (Ctrl+N) and writes it. Returns 0 or 1.
int hand_over(Host &host, const ScanOptions &opt, std::string *error)
{
    const size_t before = host.images().size();
    if (item_disabled(host.scanner_frame(), IDM_TAKEOVER)) {
        fail(error, "the scan gave no image");
        return 1;
    }
    activate(host);
    input::character('n', input::Ctrl);
    if (host.images().size() == before) {
        fail(error, "the scanner handed over no image");
        return 1;
    }
    if (!opt.output.empty() && !host.write_image(host.images().back(), opt.output, error)) return 1;
    return 0;
}

// While it lives, every message box is kept as a screenshot in a folder
// (message-01-9404.png: the first box, window id 9404) and then takes its
// default answer, as without it.
class MessageShots
{
  public:
    explicit MessageShots(const std::string &dir) : dir_(dir)
    {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        set_message_box_policy([this](const MessageBoxRecord &rec) {
            char name[64];
            std::snprintf(name, sizeof name, "message-%02u-%lu.png", ++count_,
                          static_cast<unsigned long>(rec.idWindow));
            const std::string path = (std::filesystem::path(dir_) / name).string();
            if (!screenshot(path, WinQueryActiveWindow(HWND_DESKTOP)))
                std::fprintf(stderr, "zevhost: cannot write the screenshot %s\n", path.c_str());
            return ULONG{0}; // the default button
        });
    }
    ~MessageShots()
    {
        if (!dir_.empty()) set_message_box_policy(nullptr);
    }
    MessageShots(const MessageShots &) = delete;
    MessageShots &operator=(const MessageShots &) = delete;

  private:
    std::string dir_;
    unsigned count_ = 0;
};

} // namespace

int run_scan(Host &host, const ScanOptions &opt, std::string *error)
{
    if (!opt.mode.empty() && !host.find_mode(opt.mode)) {
        fail(error, "unknown mode \"" + opt.mode + "\"");
        return 2;
    }
    const MessageShots shots(opt.shotMessages);
    host.open_scanner();
    flush_boxes(host);
    if (!host.scanner_frame()) {
        fail(error, "the scanner window did not open");
        return 1;
    }
    if (const int rc = apply_settings(host, opt, error); rc != 0) return rc;

    scan_page(host, opt);
    int rc = hand_over(host, opt, error);
    flush_boxes(host);
    if (!opt.shotAfter.empty()) screenshot(opt.shotAfter);
    host.close_scanner();
    // The window stored its settings on closing; a profile that could not
    // be written fails the job.
    for (const std::string &e : host.take_profile_errors()) {
        if (rc == 0) fail(error, e);
        rc = 1;
    }
    return rc;
}

} // namespace zevhost
