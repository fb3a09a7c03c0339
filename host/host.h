// host.h -- zevhost, the host application of the scanner module: it loads
// the module, keeps the profile strings in a file, receives the scanner
// frame and the finished images, and offers the scan job and the script
// runner of its command line.
//
// The host knows the module only through its public headers: the contract
// (zev/zevhost.h) and the ids of its windows and controls (zev/scnids.h).
#pragma once

#include <pmwin.h>
#include <spimstk/spimstk.h>
#include <spisane/spisane.h>
#include <zev/scnids.h>
#include <zev/zevhost.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zevhost {

// ---- the main window's menus ------------------------------------------------------------
enum : USHORT
{
    IDM_HOSTFILE = 100,
    IDM_HOSTOPEN = 101,
    IDM_HOSTQUIT = 102,
    IDM_HOSTHISTORY = 110, // ... 119: recently used files
    IDM_HOSTSCANNER = 200,
    IDM_HOSTSCANOPEN = 201,
    IDM_HOSTWINDOW = 300,
    IDM_HOSTTILE = 301,
    IDM_HOSTWINDOWS = 310, // ... 319: the documents, the tenth opens the window list
    ID_HOSTWINDOWLIST = 400,
};
// The profile application under which the recently used files are kept.
inline constexpr char kHostApp[] = "zevhost";
inline constexpr USHORT kHostHistoryLength = 9;

// ---- profile ------------------------------------------------------------------------
// The host's profile strings in a text file of "key=value" lines ('#' starts
// a comment). Written to a temporary file beside it and renamed, so the file
// is never left half-written.
class ProfileStore
{
  public:
    // A missing file is an empty profile; a corrupt one is refused.
    bool load(const std::string &path, std::string *error);
    // The contents of a profile file (messages name the current path).
    bool parse(const std::string &text, std::string *error);
    bool save(std::string *error) const;
    std::string get(const std::string &key) const;
    void set(const std::string &key, const std::string &value);
    const std::string &path() const { return path_; }
    void set_path(const std::string &path) { path_ = path; }

    // The two values the scanner keeps: nine numbers, and up to three.
    static bool valid_settings(const std::string &text);
    static bool valid_background(const std::string &text);

  private:
    std::string path_;
    std::map<std::string, std::string> values_;
};

// ---- scan modes ---------------------------------------------------------------------------
// A mode of the module's table that the command line can name. The texts
// are the module's own and stay valid while it is loaded (for the rest of
// the process).
struct ModeName
{
    const char *name; // "gray256"
    USHORT bit;       // the mode bit
    const char *text; // the settings dialog's entry (without a "(N dpi) " prefix)
};
// The rows of the module's table that have a command-line name, in table
// order; none when the module has no table to give.
std::vector<ModeName> mode_names(PFNZEVQUERYSCANMODES query);
// The same from a module file, loaded for the rest of the process; none
// when it cannot be loaded.
std::vector<ModeName> module_mode_names(const std::string &path);

// ---- the host -------------------------------------------------------------------------
class Host
{
  public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The module: loaded from a file (dlopen), or linked in (tests). Its
    // scan-mode table is optional (a module without one offers no --mode).
    bool load_module(const std::string &path, std::string *error);
    bool init_module(PFNZEVINIT init, PFNZEVQUERYSCANMODES query, std::string *error);
    // The scan modes of the module, by their command-line names.
    const std::vector<ModeName> &modes() const { return modes_; }
    const ModeName *find_mode(const std::string &name) const;
    // A help instance on the module's help table with the given library;
    // message boxes of the module then get their Help button.
    bool create_help(const std::string &library);

    // Asks the module for the scanner window (pfnOpen).
    void open_scanner();
    // The scanner frame the module announced, while it exists.
    HWND scanner_frame() const;
    HWND scanner_client() const;
    // Closes the scanner window as the user would (WM_CLOSE to its frame).
    void close_scanner();

    ProfileStore &profile() { return profile_; }
    // Errors of writing the profile file since the last look.
    std::vector<std::string> take_profile_errors();

    // Handed-over images, owned by the host (row 0 is the bottom line).
    const std::vector<HIMAGE> &images() const { return images_; }
    bool write_image(HIMAGE hImage, const std::string &path, std::string *error) const;

    HWND main_frame() const { return hwndFrame_; }
    HWND main_client() const { return hwndClient_; }
    HMODULE module() const { return hmod_; }
    const ZEVINFO &info() const { return zi_; }

    // The simulated scanner, with a manual clock that moves with the window
    // system's virtual clock.
    std::shared_ptr<spimstk::Device> install_scanner(spimstk::Config cfg, std::string *error);
    const std::shared_ptr<spimstk::Device> &device() const { return device_; }
    // A SANE device instead (--device sane:NAME): its data comes in real
    // time, so advance() then also waits in real time while a scan runs.
    std::shared_ptr<spisane::Device> install_sane(const spisane::Config &cfg);
    const std::shared_ptr<spisane::Device> &sane_device() const { return sane_; }
    // Lets time pass in steps of at most 100 ms: the scanner's sweep first,
    // then, once the reading thread has taken what the sweep gave, the
    // window system's timers.
    void advance(unsigned ms);

    // Message boxes shown since the last call, as "title: text" lines.
    std::vector<std::string> take_message_boxes();

    // ---- documents: every handed-over scan and every opened image file is
    // a document window in the main client, showing the image scaled to fit.
    // The file's image belongs to the host; a scan stays in images().
    bool open_file(const std::string &path, std::string *error);
    HWND open_document(HIMAGE hImage, const std::string &title, bool activate);
    std::vector<HWND> documents() const; // newest first
    void tile_documents();
    bool activate_document(size_t index);
    bool close_document(size_t index);
    // Chooses an item of the main window's menu bar as a user would.
    bool choose_menu(USHORT id);
    // Keeps the recently used files in this profile file (restored now,
    // saved on every change); without it the list lives only in the menu.
    void use_history_file(const std::string &path);

    static MRESULT ClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

  private:
    MRESULT handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
    void settle_reader();
    void command(USHORT id);
    void documents_changed();
    void save_history();

    void *so_ = nullptr;
    HMODULE hmod_ = NULLHANDLE;
    ZEVINFO zi_{};
    std::vector<ModeName> modes_;
    HWND hwndFrame_ = NULLHANDLE;
    HWND hwndClient_ = NULLHANDLE;
    HWND hwndScanner_ = NULLHANDLE;
    HWND hwndScannerClient_ = NULLHANDLE;
    HWND hwndHelp_ = NULLHANDLE;
    ProfileStore profile_;
    std::vector<std::string> profileErrors_;
    std::vector<HIMAGE> images_;
    std::vector<HIMAGE> files_; // images of opened files
    int scans_ = 0;
    bool historyFile_ = false;
    HMODULE hmodHost_ = NULLHANDLE;
    std::shared_ptr<spimstk::Device> device_;
    std::shared_ptr<spimstk::ManualClock> clock_;
    std::shared_ptr<spisane::Device> sane_;
    size_t boxesSeen_ = 0;
};

// ---- the scan job ------------------------------------------------------------------------
struct ScanOptions
{
    std::string mode;   // "gray256", ...; empty: as the settings stand
    int resolution = 0; // dpi of the mode entry (family 1 lists each); 0: the first
    int widthMM = 0;    // 0: as the settings stand
    int lengthMM = 0;
    int timeout = 0;            // seconds; 0: as the settings stand
    int warmUp = -1;            // -1 as the settings stand, 0 off, 1 on
    int warmUpFirst = -1;       // seconds of the first warm-up, -1 as it stands
    int cutWarmUpAfter = -1;    // cut the warm-up short after this many seconds (Esc)
    std::string output;         // file to write; its extension names the format
    std::string shotDuring;     // screenshot while the scan runs
    std::string shotSettings;   // screenshot of the settings dialog
    std::string shotAfter;      // screenshot after the scan
    std::string shotMessages;   // folder for a screenshot of each message box
    bool progress = false;      // progress bar on standard error
    unsigned maxSeconds = 3600; // of virtual time, as a guard
};

// Runs the whole job: open, settings through the dialog, scan, hand-over,
// write, close. Returns the exit code (0 success, 1 failure) and says why
// in *error.
int run_scan(Host &host, const ScanOptions &opt, std::string *error);

// Runs a script of user actions (see README); returns the exit code.
int run_script(Host &host, const std::string &path, std::string *error);

} // namespace zevhost
