// script.cpp -- scripts of user actions for zevhost --script: one action a
// line, run in order. While a dialog of the module is open, the lines run
// inside it (the dialog's modal loop asks for the next action when it has
// nothing to do), so a script reads as what a person would do.
//
//   open                    ask the module for the scanner window
//   key [ctrl+|alt+|shift+]NAME   a key: esc, enter, tab, f1..f12, up, ... or
//                           one character (key ctrl+s)
//   type TEXT               characters into the focus window
//   menu ID                 choose an item of the scanner's system menu
//   click ID                click the control ID of the active window (a
//                           dialog's control, or one deeper down, such as
//                           the stop button 2 of the scanner's progress strip)
//   list ID INDEX           choose a drop-down list entry
//   spin ID VALUE           set a spin button by typing the value
//   focus ID                give the focus to a control of the active dialog
//   wait MS                 let time pass (the scanner sweeps, timers run)
//   idle                    wait until no warm-up or scan runs
//   screenshot PATH         the desktop as PNG
//   save PATH               write the last handed-over image
//   close                   close the scanner window
//   file PATH               open an image file as a document window
//   tile                    arrange the document windows side by side
//   activate N              bring document N (0 = the newest) to the top
//   closedoc N              close document N (0 = the newest)
//   mainmenu ID             choose an item of the main window's menu bar
//   echo TEXT               print a line
//   answer BUTTON           answer the open message box: ok, cancel, yes, no,
//                           help, retry, abort, ignore, enter
//
// While a message box is open, the lines that follow run inside it as long
// as they are screenshot, echo, comments or blank lines; `answer` ends the
// box with that button. Any other line means the script did not expect the
// box: it takes its default button and the line runs after it.
#include "host.h"

#include <pmdos.h>
#include <pmsim.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace zevhost {

namespace {

using namespace zev::pm;

struct Key
{
    const char *name;
    USHORT vk;
};
constexpr Key kKeys[] = {
    {"esc", VK_ESC},         {"enter", VK_ENTER},
    {"newline", VK_NEWLINE}, {"tab", VK_TAB},
    {"backtab", VK_BACKTAB}, {"space", VK_SPACE},
    {"up", VK_UP},           {"down", VK_DOWN},
    {"left", VK_LEFT},       {"right", VK_RIGHT},
    {"home", VK_HOME},       {"end", VK_END},
    {"pageup", VK_PAGEUP},   {"pagedown", VK_PAGEDOWN},
    {"delete", VK_DELETE},   {"backspace", VK_BACKSPACE},
    {"f1", VK_F1},           {"f2", VK_F2},
    {"f3", VK_F3},           {"f4", VK_F4},
    {"f5", VK_F5},           {"f6", VK_F6},
    {"f7", VK_F7},           {"f8", VK_F8},
    {"f9", VK_F9},           {"f10", VK_F10},
    {"f11", VK_F11},         {"f12", VK_F12},
};

class Runner
{
  public:
    Runner(Host &host, std::vector<std::string> lines) : host_(host), lines_(std::move(lines)) {}

    int run(std::string *error)
    {
        set_modal_driver([this](HWND) { step(); });
        set_message_box_policy([this](const MessageBoxRecord &rec) { return in_box(rec); });
        while (next_ < lines_.size() && !failed_) step();
        set_modal_driver(nullptr);
        set_message_box_policy(nullptr);
        if (failed_) {
            if (error) *error = error_;
            return 2;
        }
        return 0;
    }

  private:
    bool fail(std::string text)
    {
        failed_ = true;
        error_ = "line " + std::to_string(next_) + ": " + text;
        return false;
    }

    // A control of the active window by its id: among its children first,
    // then a level deeper at a time (the progress strip's stop button lies
    // in the strip, in the scanner window's client).
    HWND dialog_control(const std::string &id)
    {
        const HWND active = WinQueryActiveWindow(HWND_DESKTOP);
        const auto want = static_cast<USHORT>(number16(id));
        std::vector<HWND> level{active};
        while (active && !level.empty()) {
            std::vector<HWND> next;
            for (HWND parent : level) {
                HENUM he = WinBeginEnumWindows(parent);
                for (HWND h; (h = WinGetNextWindow(he));) next.push_back(h);
                WinEndEnumWindows(he);
            }
            for (HWND h : next)
                if (WinQueryWindowUShort(h, QWS_ID) == want && WinIsWindowVisible(h)) return h;
            level = std::move(next);
        }
        fail("no control " + id + " in the active window");
        return NULLHANDLE;
    }

    // ---- message boxes -------------------------------------------------------------
    struct Answer
    {
        const char *name;
        ULONG id;
    };
    static constexpr Answer kAnswers[] = {
        {"ok", MBID_OK},       {"cancel", MBID_CANCEL}, {"yes", MBID_YES},
        {"no", MBID_NO},       {"help", MBID_HELP},     {"retry", MBID_RETRY},
        {"abort", MBID_ABORT}, {"ignore", MBID_IGNORE}, {"enter", MBID_ENTER},
    };

    // The first word of the next line that is not blank or a comment
    // (those are passed over); empty at the end of the script.
    std::string next_action()
    {
        while (next_ < lines_.size()) {
            std::istringstream in(lines_[next_]);
            std::string cmd;
            in >> cmd;
            if (!cmd.empty() && cmd[0] != '#') return cmd;
            ++next_;
        }
        return {};
    }

    // Asked while a message box is open: runs the lines meant for it.
    ULONG in_box(const MessageBoxRecord &rec)
    {
        for (;;) {
            if (failed_) return 0;
            const std::string cmd = next_action();
            if (cmd == "screenshot" || cmd == "echo") {
                step();
                continue;
            }
            if (cmd != "answer") return 0; // not expected: the default button
            std::istringstream in(lines_[next_++]);
            std::string word, name;
            in >> word >> name;
            for (const Answer &a : kAnswers) {
                if (name != a.name) continue;
                if (std::find(rec.buttons.begin(), rec.buttons.end(), a.id) == rec.buttons.end()) {
                    fail("the message box has no button \"" + name + "\"");
                    return 0;
                }
                return a.id;
            }
            fail("unknown answer \"" + name + "\"");
            return 0;
        }
    }

    // The arguments an action takes from the rest of its line.
    enum class Args
    {
        None,
        One,  // a word
        Two,  // two words
        Rest, // the rest of the line, blanks included
    };
    struct Action
    {
        const char *name;
        Args args;
        void (Runner::*run)(const std::string &a, const std::string &b);
    };
    static const Action kActions[];
    static const Action *find_action(const std::string &name);

    void step()
    {
        if (failed_ || next_ >= lines_.size()) return;
        const std::string line = lines_[next_++];
        flush_boxes();
        std::istringstream in(line);
        std::string cmd, a, b;
        in >> cmd;
        if (cmd.empty() || cmd[0] == '#') return;
        const Action *action = find_action(cmd);
        if (!action) {
            fail("unknown action \"" + cmd + "\"");
            return;
        }
        if (action->args == Args::Rest)
            std::getline(in >> std::ws, a);
        else if (action->args != Args::None)
            in >> a >> b;
        try {
            (this->*action->run)(a, b);
        } catch (const std::exception &) {
            fail("bad number in \"" + line + "\"");
        }
        flush_boxes();
    }

    void flush_boxes()
    {
        for (const std::string &m : host_.take_message_boxes())
            std::fprintf(stderr, "zevhost: message: %s\n", m.c_str());
    }

    // ---- the actions -------------------------------------------------------------
    void open(const std::string &, const std::string &) { host_.open_scanner(); }
    void type(const std::string &text, const std::string &) { input::type(text); }
    void menu(const std::string &id, const std::string &)
    {
        const HWND frame = host_.scanner_frame();
        if (!frame) {
            fail("no scanner window");
            return;
        }
        if (!input::choose_menu_item(WinWindowFromID(frame, FID_SYSMENU), number16(id)))
            std::fprintf(stderr, "zevhost: menu item %s is not available\n", id.c_str());
    }
    void click(const std::string &id, const std::string &)
    {
        if (HWND h = dialog_control(id)) input::click(h);
    }
    void focus(const std::string &id, const std::string &)
    {
        if (HWND h = dialog_control(id)) WinSetFocus(HWND_DESKTOP, h);
    }
    void list(const std::string &id, const std::string &index)
    {
        if (HWND h = dialog_control(id)) input::choose_list_entry(h, std::stoi(index));
    }
    void spin(const std::string &id, const std::string &value)
    {
        if (HWND h = dialog_control(id)) {
            WinSetFocus(HWND_DESKTOP, h);
            input::type(value);
        }
    }
    void wait(const std::string &ms, const std::string &)
    {
        host_.advance(static_cast<unsigned>(std::stoul(ms)));
    }
    void idle_action(const std::string &, const std::string &) { idle(); }
    void shot(const std::string &path, const std::string &)
    {
        if (!screenshot(path)) fail("cannot write the screenshot " + path);
    }
    void save(const std::string &path, const std::string &)
    {
        std::string err;
        if (host_.images().empty())
            fail("no image was handed over");
        else if (!host_.write_image(host_.images().back(), path, &err))
            fail(err);
    }
    void close(const std::string &, const std::string &) { host_.close_scanner(); }
    void file(const std::string &path, const std::string &)
    {
        std::string err;
        if (!host_.open_file(path, &err)) fail(err);
    }
    void tile(const std::string &, const std::string &) { host_.tile_documents(); }
    void activate(const std::string &n, const std::string &)
    {
        if (!host_.activate_document(std::stoul(n))) fail("no document " + n);
    }
    void closedoc(const std::string &n, const std::string &)
    {
        if (!host_.close_document(std::stoul(n))) fail("no document " + n);
    }
    void mainmenu(const std::string &id, const std::string &)
    {
        if (!host_.choose_menu(number16(id)))
            std::fprintf(stderr, "zevhost: menu item %s is not available\n", id.c_str());
    }
    void echo(const std::string &text, const std::string &) { std::printf("%s\n", text.c_str()); }
    void answer(const std::string &, const std::string &) { fail("no message box is open"); }
    void key_action(const std::string &spec, const std::string &) { key(spec); }

    static USHORT number16(const std::string &text)
    {
        return static_cast<USHORT>(std::stoul(text));
    }

    void key(std::string spec)
    {
        unsigned mods = input::None;
        for (;;) {
            if (spec.starts_with("ctrl+")) {
                mods |= input::Ctrl;
                spec.erase(0, 5);
            } else if (spec.starts_with("alt+")) {
                mods |= input::Alt;
                spec.erase(0, 4);
            } else if (spec.starts_with("shift+")) {
                mods |= input::Shift;
                spec.erase(0, 6);
            } else {
                break;
            }
        }
        for (const Key &k : kKeys)
            if (spec == k.name) {
                input::key(k.vk, mods);
                return;
            }
        if (spec.size() == 1) {
            input::character(spec[0], mods);
            return;
        }
        fail("unknown key \"" + spec + "\"");
    }

    void idle()
    {
        for (unsigned t = 0; t < 3600u * 1000u; t += 100) {
            const HWND client = host_.scanner_client();
            const bool strip = client && WinWindowFromID(client, ID_PROGRESS);
            const bool reading =
                zev::dos::running_threads() > 0 || (host_.device() && host_.device()->scanning());
            if (!strip && !reading) return;
            host_.advance(100);
        }
    }

    Host &host_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
    bool failed_ = false;
    std::string error_;
};

const Runner::Action Runner::kActions[] = {
    {"open", Args::None, &Runner::open},        {"key", Args::One, &Runner::key_action},
    {"type", Args::Rest, &Runner::type},        {"menu", Args::One, &Runner::menu},
    {"click", Args::One, &Runner::click},       {"list", Args::Two, &Runner::list},
    {"spin", Args::Two, &Runner::spin},         {"focus", Args::One, &Runner::focus},
    {"wait", Args::One, &Runner::wait},         {"idle", Args::None, &Runner::idle_action},
    {"screenshot", Args::One, &Runner::shot},   {"save", Args::One, &Runner::save},
    {"close", Args::None, &Runner::close},      {"file", Args::Rest, &Runner::file},
    {"tile", Args::None, &Runner::tile},        {"activate", Args::One, &Runner::activate},
    {"closedoc", Args::One, &Runner::closedoc}, {"mainmenu", Args::One, &Runner::mainmenu},
    {"echo", Args::Rest, &Runner::echo},        {"answer", Args::One, &Runner::answer},
};

const Runner::Action *Runner::find_action(const std::string &name)
{
    for (const Action &a : kActions)
        if (name == a.name) return &a;
    return nullptr;
}

} // namespace

int run_script(Host &host, const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read the script " + path;
        return 2;
    }
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
    }
    Runner r(host, std::move(lines));
    return r.run(error);
}

} // namespace zevhost
