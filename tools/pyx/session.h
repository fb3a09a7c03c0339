// session.h -- what every pyx operation shares: its images, the progress
// monitor with its bar and Ctrl+C, reading the input and writing the output,
// and turning result codes into words.
#pragma once

#include "options.h"

#include <imageio/imageio.h>
#include <pyx/pyx.h>

#include <chrono>
#include <string>
#include <utility>

namespace pyxcli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // the operation or a file failed
inline constexpr int kExitUsage = 2;    // the command line was wrong
inline constexpr int kExitCancel = 130; // Ctrl+C (128 + SIGINT, as shells report it)

// Owns one image; deleted with its owner.
class Image
{
  public:
    Image() = default;
    explicit Image(HIMAGE h) : h_(h) {}
    Image(Image &&o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Image &operator=(Image &&o) noexcept
    {
        std::swap(h_, o.h_);
        return *this;
    }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    ~Image() { PyxDeleteImage(h_); }

    HIMAGE get() const { return h_; }
    // For functions that store a new image: the old one goes first.
    HIMAGE *out()
    {
        PyxDeleteImage(h_);
        h_ = nullptr;
        return &h_;
    }
    explicit operator bool() const { return h_ != nullptr; }
    IMAGEINFO info() const
    {
        IMAGEINFO i{};
        PyxGetImageInfo(h_, &i);
        return i;
    }

  private:
    HIMAGE h_ = nullptr;
};

// The words for a result code of the library.
const char *result_text(LONG code);
// "8-bit gray", "24-bit true colour", ... for messages.
std::string kind_text(const IMAGEINFO &info);

// Raised by an operation that cannot go on; main prints "pyx: OP: message"
// and exits with `status`.
struct Failure
{
    std::string message;
    int status = kExitFailed;
};

class Session
{
  public:
    Session(std::string operation, const Args &args);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    const std::string &operation() const { return operation_; }
    const Args &args() const { return args_; }

    // The progress monitor every long operation gets: it draws the bar (with
    // --progress) and answers "stop" once Ctrl+C was pressed.
    PRGMON *monitor() { return &monitor_; }

    // The input image (first positional argument; '-' is standard input).
    Image read_input();
    // Another image named by an option (--with, --map, ...).
    Image read_image(const std::string &path, const std::string &what);
    const std::string &input_name() const { return inputName_; }
    // A small text file named by an option: only a regular file of at most
    // `limit` bytes is read (not a device or FIFO that never ends).
    std::string read_text_file(const std::string &path, const std::string &what,
                               std::size_t limit) const;
    // The read options of every image read: the limits, and Ctrl+C.
    imageio::ReadOptions read_options() const;
    // The output path: -o, or the positional argument after the input;
    // empty when the operation writes no image.
    std::string output_name() const;

    // Writes the image to the output: encoded in memory, then written beside
    // the target and renamed over it, so that an interrupted or failed run
    // never leaves a half-written file. A device, FIFO or symbolic link is
    // written through instead (never replaced by a file); a full device is
    // an error. Nothing is written after Ctrl+C.
    void write_output(HIMAGE image);
    // The output's format; throws UsageError when neither --format nor the
    // name's extension tells it. Checked before the work starts.
    imageio::Format output_format() const;

    // Throws Failure for a non-zero result code, naming the operation's step.
    void check(LONG rc, const std::string &what) const;
    // Throws Failure with the message.
    [[noreturn]] void fail(const std::string &message, int status = kExitFailed) const;
    // Throws the cancel Failure once Ctrl+C was pressed.
    void check_interrupt() const;

    // Ends a progress bar left open (an operation that stopped without its
    // closing monitor call), before a message is printed.
    void finish_progress();

    // A note on standard error (not with --quiet).
    void note(const std::string &text) const;
    bool verbose() const { return args_.flag("verbose") && !args_.flag("quiet"); }

  private:
    static LONG watch(PRGMON *mon);
    void draw(ULONG current, ULONG total);
    void end_bar() const;

    std::string operation_;
    const Args &args_;
    PRGMON monitor_{};
    std::string inputName_;
    bool showProgress_ = false;
    bool terminal_ = false;
    mutable bool barOpen_ = false;
    mutable int lastPermille_ = -1;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// Installs the Ctrl+C handler: the first Ctrl+C asks the running operation
// to stop through its monitor; a second one ends the program at once.
void install_interrupt_handler();
bool interrupted();

} // namespace pyxcli
