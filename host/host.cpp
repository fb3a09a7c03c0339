// host.cpp -- the host's side of the module contract: the module's loading
// and descriptor, the profile strings, the frames and images the module
// hands over, the help instance, and the clock that the simulated scanner
// shares with the window system.
#include "host.h"

#include <imageio/imageio.h>
#include <mdi.h>
#include <pmdos.h>
#include <pmgpi.h>
#include <pmhelp.h>
#include <pmkit.h>
#include <pmres.h>
#include <pmsim.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace zevhost {

namespace {

// The main client's window class; the constructor registers it with 8 bytes of window words, where
// the Host pointer is kept for ClientProc.
constexpr const char *kHostClass = "ZevHostClient";
constexpr size_t kProfileValueMax = SCN_PROFILE_LEN - 1; // the module's buffer and its zero

// Stores the text in *error only when a target was given and always returns false, so callers can
// end with "return fail(...)".
bool fail(std::string *error, std::string text)
{
    if (error) *error = std::move(text);
    return false;
}

// "%d" numbers separated by commas, no blanks: at least min and at most max.
bool number_list(const std::string &text, int min, int max)
{
    int count = 0;
    size_t i = 0;
    // An empty text is a list of zero numbers, accepted only when min is 0: valid_background takes
    // "", valid_settings refuses it.
    if (text.empty()) return min == 0;
    while (true) {
        size_t start = i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        size_t digits = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // A sign with no digits ("-,3") or more than ten digits is refused before stoll.
        // "3000000000" has ten digits but still fails the 32-bit range check below.
        if (i == digits || i - digits > 10) return false;
        try {
            const long long v = std::stoll(text.substr(start, i - start));
            if (v < INT32_MIN || v > INT32_MAX) return false;
        } catch (...) {
            return false;
        }
        ++count;
        if (i == text.size()) break;
        // After a comma the loop must find another number. "1,2," fails because the third pass
        // finds no digits.
        if (text[i] != ',') return false;
        ++i;
    }
    return count >= min && count <= max;
}

} // namespace

// ---- profile ---------------------------------------------------------------------------

bool ProfileStore::valid_settings(const std::string &text)
{
    // Exactly nine numbers, e.g. "1,2,3,4,5,6,7,8,9"; eight or ten are refused.
    return number_list(text, 9, 9);
}

bool ProfileStore::valid_background(const std::string &text)
{
    // Zero to three numbers. The empty value and "255,255,255" pass; "1,2,3,4" does not.
    return number_list(text, 0, 3);
}

bool ProfileStore::load(const std::string &path, std::string *error)
{
    // The path is kept even when the file is missing, so a later save() creates it there.
    path_ = path;
    values_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A failed open of a missing file is an empty profile. A failed open of an existing file
        // is an error.
        if (!std::filesystem::exists(path)) return true;
        return fail(error, "cannot read the profile file " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

bool ProfileStore::parse(const std::string &text, std::string *error)
{
    values_.clear();
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Strips the carriage return of CRLF files, so values do not end in '\r' and fail the
        // control-character check.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Skipped lines still count in n, so messages give the file's own line numbers.
        if (line.empty() || line[0] == '#') continue;
        const auto eq = line.find('=');
        const std::string where = path_ + ":" + std::to_string(n) + ": ";
        // "=x" has an empty key and is refused; an empty value ("key=") is allowed.
        if (eq == std::string::npos || eq == 0)
            return fail(error, where + "not a \"key=value\" line");
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (value.size() > kProfileValueMax)
            return fail(error, where + "value longer than 63 characters");
        // The check covers the key as well as the value, so a tab anywhere in the line refuses the
        // whole file.
        for (unsigned char c : line)
            if (c < 0x20) return fail(error, where + "control character in the line");
        if (key == SCN_NAME && !valid_settings(value))
            return fail(error,
                        where + "the scanner settings are not nine numbers: \"" + value + "\"");
        if (key == SCN_KEY_BACKGROUND && !valid_background(value))
            return fail(error,
                        where + "the background is not up to three numbers: \"" + value + "\"");
        // A key given twice keeps its last value.
        values_[key] = value;
    }
    return true;
}

bool ProfileStore::save(std::string *error) const
{
    // Without a path the profile lives only in memory, and saving counts as success.
    if (path_.empty()) return true;
    // The process id in the temporary name keeps two processes from writing the same temporary
    // file.
    const std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return fail(error, "cannot write the profile file " + path_);
        out << "# zevhost profile\n";
        // The map writes keys in sorted order; comments and the order of the file that was loaded
        // are not kept.
        for (const auto &[k, v] : values_) out << k << '=' << v << '\n';
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return fail(error, "cannot write the profile file " + path_);
        }
    }
    // The rename replaces the old file in one step; on failure the temporary file is removed and
    // the old file stays.
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        std::remove(tmp.c_str());
        return fail(error, "cannot replace the profile file " + path_);
    }
    return true;
}

std::string ProfileStore::get(const std::string &key) const
{
    // A missing key and a key stored with an empty value both give "".
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

void ProfileStore::set(const std::string &key, const std::string &value)
{
    values_[key] = value;
}

// ---- host ------------------------------------------------------------------------------

HMODULE register_host_resources(HAB hab); // documents.cpp

Host::Host()
{
    // The client class must be registered, and the host's menu resource (id 1, from hmodHost_)
    // must be present, before the frame with FCF_MENU is created.
    const HAB hab = WinInitialize(0);
    WinRegisterClass(hab, kHostClass, &Host::ClientProc, CS_CLIPCHILDREN | CS_SIZEREDRAW, 8);
    ClsRegisterClassProcess(hab);
    hmodHost_ = register_host_resources(hab);
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINMAX | FCF_MENU;
    hwndFrame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kHostClass, "Halvorn Zidiv/2", 0,
                                    hmodHost_, 1, &hwndClient_);
    // Until this pointer is set, ClientProc finds null and passes messages to WinDefWindowProc.
    WinSetWindowPtr(hwndClient_, 0, this);
    const LONG cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN),
               cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    WinSetWindowPos(hwndFrame_, HWND_TOP, 0, 0, cx, cy,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
}

Host::~Host()
{
    // The scanner closes and its messages run before the module's terminate procedure, which gets
    // the module handle.
    if (scanner_frame()) close_scanner();
    zev::pm::run_until_idle();
    if (zi_.pfnTerminate) {
        if (auto term = zev::proc::procedure<ULONG(HMODULE)>(zi_.pfnTerminate)) term(hmod_);
    }
    save_history();
    if (hwndHelp_) WinDestroyHelpInstance(hwndHelp_);
    // The document windows show the images: the windows go first.
    if (hwndFrame_) WinDestroyWindow(hwndFrame_);
    for (HIMAGE h : images_) PyxDeleteImage(h);
    images_.clear();
    for (HIMAGE h : files_) PyxDeleteImage(h);
    files_.clear();
    // The module's classes point into it; the library stays loaded for the
    // rest of the process rather than leaving procedures that point nowhere.
    if (device_) spimstk::uninstall();
}

// ---- the module ------------------------------------------------------------------------

std::vector<ModeName> mode_names(PFNZEVQUERYSCANMODES query)
{
    std::vector<ModeName> out;
    const ZEVSCANMODE *rows = nullptr;
    // A null query or a null table gives no rows. Rows lacking an option name or a text are
    // skipped.
    const ULONG n = query ? query(&rows) : 0;
    for (ULONG i = 0; rows && i < n; ++i)
        if (rows[i].pszOption && rows[i].pszText)
            out.push_back({rows[i].pszOption, rows[i].usId, rows[i].pszText});
    return out;
}

std::vector<ModeName> module_mode_names(const std::string &path)
{
    // The handle is never closed, so the names and texts taken from the table stay valid.
    void *so = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return so ? mode_names(reinterpret_cast<PFNZEVQUERYSCANMODES>(dlsym(so, "ZevQueryScanModes")))
              : std::vector<ModeName>{};
}

bool Host::load_module(const std::string &path, std::string *error)
{
    so_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!so_) return fail(error, std::string("cannot load the module: ") + dlerror());
    auto init = reinterpret_cast<PFNZEVINIT>(dlsym(so_, "ZevInit"));
    if (!init) return fail(error, "the module " + path + " has no ZevInit");
    return init_module(
        init, reinterpret_cast<PFNZEVQUERYSCANMODES>(dlsym(so_, "ZevQueryScanModes")), error);
}

bool Host::init_module(PFNZEVINIT init, PFNZEVQUERYSCANMODES query, std::string *error)
{
    hmod_ = zev::res::find_module(SCN_MODULE_NAME);
    if (!hmod_) return fail(error, "the module's resources are not there");
    // zi_ is zeroed before ZevInit, so any procedure the module does not fill stays null; the
    // pfnOpen check here and the pfnTerminate check in the destructor rely on that.
    std::memset(&zi_, 0, sizeof zi_);
    zi_.cb = sizeof zi_;
    // Four bytes copy the three letters and their terminating zero.
    std::memcpy(zi_.szExtension, "SCN", 4);
    if (init(&zi_, hmod_, hwndClient_) != 0) return fail(error, "ZevInit failed");
    if (!zi_.pfnOpen) return fail(error, "the module gave no instance-creation procedure");
    modes_ = mode_names(query);
    return true;
}

const ModeName *Host::find_mode(const std::string &name) const
{
    for (const ModeName &m : modes_)
        if (name == m.name) return &m;
    return nullptr;
}

bool Host::create_help(const std::string &library)
{
    HELPINIT hi{};
    hi.cb = 44;
    hi.phtHelpTable = PHELPTABLE_FROM_RESOURCE(ID_SCANNER);
    hi.hmodHelpTableModule = hmod_;
    std::string title = "Hilfe für Halvorn Zidiv/2 - Scannen";
    // The HELPINIT fields take writable pointers, so local copies hand their data() over for the
    // call.
    std::string lib = library;
    hi.pszHelpWindowTitle = title.data();
    hi.pszHelpLibraryName = lib.data();
    hwndHelp_ = WinCreateHelpInstance(WinQueryAnchorBlock(hwndClient_), &hi);
    if (!hwndHelp_) return false;
    WinAssociateHelpInstance(hwndHelp_, hwndFrame_);
    return true;
}

void Host::open_scanner()
{
    // Without an open procedure nothing happens. The module announces its frame afterwards through
    // HOSTM_ADDFRAME.
    auto open = zev::proc::procedure<ULONG(HIMAGE, HWND, HWND, PSZ)>(zi_.pfnOpen);
    if (open) open(nullptr, hwndClient_, hwndClient_, nullptr);
    zev::pm::run_until_idle();
}

HWND Host::scanner_frame() const
{
    // hwndScanner_ is not cleared when the frame is destroyed; WinIsWindow turns a stale handle
    // into NULLHANDLE.
    return hwndScanner_ && WinIsWindow(0, hwndScanner_) ? hwndScanner_ : NULLHANDLE;
}

HWND Host::scanner_client() const
{
    const HWND f = scanner_frame();
    return f ? WinWindowFromID(f, FID_CLIENT) : NULLHANDLE;
}

void Host::close_scanner()
{
    if (const HWND f = scanner_frame()) WinSendMsg(f, WM_CLOSE, MPVOID, MPVOID);
    zev::pm::run_until_idle();
}

std::vector<std::string> Host::take_profile_errors()
{
    // Hands over the collected errors and leaves the list empty for the next look.
    return std::exchange(profileErrors_, {});
}

bool Host::write_image(HIMAGE hImage, const std::string &path, std::string *error) const
{
    if (!imageio::format_from_path(path))
        return fail(error, "cannot tell the format of " + path + " (use .png, .tif, .bmp or .pnm)");
    imageio::WriteOptions wo;
    wo.order = imageio::RowOrder::BottomUp;
    const imageio::Result r = imageio::write_file(hImage, path, wo);
    if (!r) return fail(error, "cannot write " + path + ": " + r.message);
    return true;
}

std::shared_ptr<spimstk::Device> Host::install_scanner(spimstk::Config cfg, std::string *error)
{
    // Each install makes a new clock and gives it to the device, so advance() moves the device's
    // time with the window system's.
    clock_ = std::make_shared<spimstk::ManualClock>();
    cfg.clock = clock_;
    device_ = spimstk::install(cfg, error);
    return device_;
}

// The reading thread has taken what the sweep gave when it waits in a read
// again (or has ended) and the line count stands still.
void Host::settle_reader()
{
    if (!device_) return;
    // Waits at most two seconds of real time. It returns early when no thread runs, or after three
    // 200-microsecond polls in a row in which the delivered line count stands still while a read
    // waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    ULONG last = device_->lines_delivered();
    int still = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (zev::dos::running_threads() == 0) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const ULONG now = device_->lines_delivered();
        // A still line count with no pending read means the reader is still busy, so the count of
        // still polls starts again.
        if (now == last && device_->pending_reads() > 0) {
            if (++still >= 3) return;
        } else {
            still = 0;
        }
        last = now;
    }
}

void Host::advance(unsigned ms)
{
    while (ms > 0) {
        // 250 ms go in steps of 100, 100 and 50.
        const unsigned step = ms > 100 ? 100 : ms;
        ms -= step;
        if (clock_) {
            clock_->advance(std::chrono::milliseconds(step));
            settle_reader();
        }
        // The window system's timers run only after the reader has taken the sweep's lines, so
        // they see the new data.
        zev::pm::advance(std::chrono::milliseconds(step));
    }
}

std::vector<std::string> Host::take_message_boxes()
{
    std::vector<std::string> out;
    const auto t = zev::pm::message_box_transcript();
    // boxesSeen_ marks how many transcript entries were reported before. Newlines become blanks so
    // each box is one line.
    for (size_t i = boxesSeen_; i < t.size(); ++i) {
        std::string text = t[i].text;
        for (char &c : text)
            if (c == '\n') c = ' ';
        out.push_back(t[i].title + ": " + text);
    }
    boxesSeen_ = t.size();
    return out;
}

MRESULT Host::ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // The pointer is null for messages sent while the constructor is still creating the frame.
    auto *self = static_cast<Host *>(WinQueryWindowPtr(hwnd, 0));
    if (self) return self->handle(hwnd, msg, mp1, mp2);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT Host::handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case HOSTM_QUERYPROFILE: {
        auto *buffer = static_cast<char *>(PVOIDFROMMP(mp2));
        // mp1 is the key and mp2 a buffer of SCN_PROFILE_LEN bytes. At most kProfileValueMax
        // characters are copied, plus the zero. A missing key answers TRUE with an empty string.
        if (!mp1 || !buffer) return 0;
        const std::string v = profile_.get(static_cast<const char *>(PVOIDFROMMP(mp1)));
        const size_t n = std::min(v.size(), kProfileValueMax);
        std::memcpy(buffer, v.data(), n);
        buffer[n] = '\0';
        return MRFROMLONG(TRUE);
    }
    case HOSTM_WRITEPROFILE: {
        // Overlong values are cut, not refused. Every write saves the file at once; a failed save
        // is kept for take_profile_errors and the message still answers TRUE.
        if (!mp1 || !mp2) return 0;
        std::string value(static_cast<const char *>(PVOIDFROMMP(mp2)));
        if (value.size() > kProfileValueMax) value.resize(kProfileValueMax);
        profile_.set(static_cast<const char *>(PVOIDFROMMP(mp1)), value);
        std::string error;
        if (!profile_.save(&error)) profileErrors_.push_back(error);
        return MRFROMLONG(TRUE);
    }
    // The module's own client announces itself; its frame arrives through HOSTM_ADDFRAME.
    case HOSTM_REGISTERCLIENT:
        hwndScannerClient_ = HWNDFROMMP(mp1);
        return 0;
    case HOSTM_ADDFRAME:
        hwndScanner_ = HWNDFROMMP(mp1);
        return 0;
    case HOSTM_IMAGEREADY:
        // The host owns the handed-over image. Its document opens without activation, titled "Scan
        // 1", "Scan 2", ... by the running count.
        if (mp1) {
            images_.push_back(static_cast<HIMAGE>(PVOIDFROMMP(mp1)));
            open_document(images_.back(), "Scan " + std::to_string(++scans_), false);
        }
        return 0;
    // Any change among the documents rebuilds the window menu.
    case MDIM_CHILDCHANGE:
    case MDIM_CHILDHIDE:
    case MDIM_CHILDRESTORE:
        documents_changed();
        return 0;
    case WM_COMMAND:
        // The low word of mp1 is the command id of the menu item.
        command(SHORT1FROMMP(mp1));
        return 0;
    case WM_PAINT: {
        RECTL rcl{};
        const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
        // Only the invalid rectangle is filled with the background colour.
        WinFillRect(hps, &rcl, SYSCLR_BACKGROUND);
        WinEndPaint(hps);
        return 0;
    }
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

} // namespace zevhost
