// session.cpp -- input, output, progress and errors of one pyx run.
#include "session.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyxcli {

namespace {

// Runs the shared parts of one operation: SIGINT, the progress bar, reading the input, writing the
// output and turning failures into Failure or UsageError. The handler only sets this sig_atomic_t
// flag. watch, the read options and check_interrupt poll it, so an operation stops at its next
// monitor call and a Failure with kExitCancel unwinds it. watch draws through draw and end_bar,
// which keep barOpen_ and lastPermille_ so an open bar line is ended before a note is printed.
// write_output encodes in memory first and leaves the part file name in gPartFile only while the
// bytes are written.
volatile std::sig_atomic_t gInterrupted = 0;
// The temporary output file while it is being written, for the second Ctrl+C.
const char *volatile gPartFile = nullptr;

// On the second SIGINT, the default action is restored and the signal is raised again. The process
// then ends as killed by SIGINT, so the shell sees the usual Ctrl+C status rather than an exit
// code.
extern "C" void on_interrupt(int)
{
    if (gInterrupted) {
        // Second Ctrl+C: the user does not want to wait for the operation
        // to reach its next monitor call. Still no half-written output.
        if (const char *part = gPartFile) unlink(part);
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    gInterrupted = 1;
}

// The names match the --format choices, which set stores lowercased; any other text gives nullopt.
std::optional<imageio::Format> format_named(const std::string &name)
{
    if (name == "png") return imageio::Format::Png;
    if (name == "tiff") return imageio::Format::Tiff;
    if (name == "jpeg") return imageio::Format::Jpeg;
    if (name == "bmp") return imageio::Format::Bmp;
    if (name == "pnm") return imageio::Format::Pnm;
    return std::nullopt;
}

} // namespace

// sa_flags stays zero, so SA_RESTART is not set and a blocking read that is in progress returns
// with EINTR on Ctrl+C. That is how a read from standard input gets cut short.
void install_interrupt_handler()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
}

bool interrupted()
{
    return gInterrupted != 0;
}

const char *result_text(LONG code)
{
    switch (code) {
    case 0:
        return "no error";
    case PYXERR_FILE:
        return "the file cannot be opened";
    case PYXERR_NOMEM:
        return "not enough memory";
    case PYXERR_TYPE:
        return "not available for this pixel format or image type";
    case PYXERR_PARAM:
        return "invalid argument";
    case PYXERR_FORMAT:
        return "the file is not a colour-map file";
    case PYXERR_CANCEL:
        return "cancelled";
    case PYXERR_RANGE:
        return "coordinate or area outside the image";
    case PYXERR_MISMATCH:
        return "the two images differ in pixel format or image type";
    case PYXERR_NOALPHA:
        return "the image has no alpha plane";
    default:
        return "unknown error";
    }
}

// An image type outside the four known ones still yields text, as "type N". A 24-bit true-colour
// image gives "24-bit true colour".
std::string kind_text(const IMAGEINFO &info)
{
    std::string type;
    switch (info.imagetype) {
    case PYX_IMAGETYPE_BILEVEL:
        type = "bi-level";
        break;
    case PYX_IMAGETYPE_GRAY:
        type = "gray";
        break;
    case PYX_IMAGETYPE_PALETTE:
        type = "palette";
        break;
    case PYX_IMAGETYPE_TRUECOLOR:
        type = "true colour";
        break;
    default:
        type = "type " + std::to_string(info.imagetype);
        break;
    }
    return std::to_string(info.bitsperpixel) + "-bit " + type;
}

// The monitor carries this Session as usrdata for the static watch callback, so the Session must
// stay at one address while an operation holds its monitor; copying is deleted. --quiet overrides
// --progress. Whether standard error is a terminal decides between the redrawn bar and the log
// lines in draw.
Session::Session(std::string operation, const Args &args)
    : operation_(std::move(operation)), args_(args)
{
    monitor_.watch = &Session::watch;
    monitor_.usrdata = this;
    showProgress_ = args.flag("progress") && !args.flag("quiet");
    terminal_ = isatty(STDERR_FILENO) != 0;
}

Session::~Session()
{
    end_bar();
}

// A call with current and total both zero marks the end of an operation and closes the bar. Any
// other call draws when asked and returns 1 once Ctrl+C was pressed, the answer that asks the
// operation to stop.
LONG Session::watch(PRGMON *mon)
{
    auto *self = static_cast<Session *>(mon->usrdata);
    if (mon->current == 0 && mon->total == 0) {
        self->end_bar(); // the closing call of an operation
        return 0;
    }
    if (self->showProgress_) self->draw(mon->current, mon->total);
    return interrupted() ? 1 : 0;
}

// Progress is kept in thousandths: for current 3 of total 7, permille is 3000 / 7 = 428, shown as
// 42%. The 64-bit product keeps current times 1000 from overflowing, and min holds an overshooting
// current at 1000.
void Session::draw(ULONG current, ULONG total)
{
    if (total == 0) return;
    const int permille =
        static_cast<int>(std::min<unsigned long long>(1000, 1000ULL * current / total));
    const auto now = std::chrono::steady_clock::now();
    if (terminal_) {
        // Redrawing costs a write to the terminal: at most every 50 ms,
        // except for the last step.
        if (permille == lastPermille_) return;
        // The barOpen_ test lets the first draw of a new bar through, even within 50 ms of the
        // last bar's time.
        if (permille < 1000 && barOpen_ && now - lastDraw_ < std::chrono::milliseconds(50)) return;
        winsize ws{};
        int columns = 80;
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) columns = ws.ws_col;
        const std::string label = operation_ + " ";
        char tail[32];
        std::snprintf(tail, sizeof tail, " %3d%%", permille / 10);
        // The bar gets what is left of the line after the label, the two brackets, the percentage
        // and one spare column, with a minimum of 10. At 80 columns for the label "resize " and
        // 42%, that is 80 - 1 - 7 - 2 - 5 = 65 cells, of which 65 * 428 / 1000 = 27 are filled.
        // The leading carriage return then redraws over the same line.
        const int width = std::max(10, columns - 1 - static_cast<int>(label.size()) - 2 -
                                           static_cast<int>(std::strlen(tail)));
        const int filled = width * permille / 1000;
        std::string line = "\r" + label + "[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(width - filled), '-') + "]" + tail;
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    } else {
        // Not a terminal (a log file): one line every ten per cent.
        if (permille / 100 == lastPermille_ / 100 && lastPermille_ >= 0) return;
        // The printed figure is rounded down to tens, and the skip test compares tens.
        // lastPermille_ is -1 before the first line, and -1 / 100 is 0 in C++, so the >= 0 test is
        // what lets the first 0% line through.
        std::fprintf(stderr, "pyx %s: %d%%\n", operation_.c_str(), permille / 100 * 10);
    }
    barOpen_ = true;
    lastPermille_ = permille;
    lastDraw_ = now;
}

void Session::finish_progress()
{
    end_bar();
}

// The method is const, with mutable fields, so that note and other const members can close the
// bar. A newline is printed only for a terminal bar, because log lines end in their own newline.
// Resetting lastPermille_ to -1 lets the next bar start fresh.
void Session::end_bar() const
{
    if (barOpen_ && terminal_) std::fputs("\n", stderr);
    barOpen_ = false;
    lastPermille_ = -1;
}

void Session::fail(const std::string &message, int status) const
{
    throw Failure{message, status};
}

void Session::check_interrupt() const
{
    if (interrupted()) fail("cancelled (Ctrl+C); nothing was written", kExitCancel);
}

// PYXERR_CANCEL after a Ctrl+C becomes the cancel Failure with kExitCancel. A cancel without a
// Ctrl+C falls through to the ordinary failure. The code is shown in upper-case hex after the
// words.
void Session::check(LONG rc, const std::string &what) const
{
    if (rc == 0) return;
    if (rc == PYXERR_CANCEL) check_interrupt();
    fail(what + ": " + result_text(rc) + " (code 0x" + [&] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(rc));
        return std::string(buf);
    }() + ")");
}

// end_bar runs first so the note does not continue the bar's line.
void Session::note(const std::string &text) const
{
    end_bar();
    if (!args_.flag("quiet"))
        std::fprintf(stderr, "pyx %s: %s\n", operation_.c_str(), text.c_str());
}

// The first positional argument is recorded as inputName_ before the read, so input_name() names
// it even when the read fails.
Image Session::read_input()
{
    const auto &pos = args_.positional();
    if (pos.empty())
        throw UsageError{"the input image is missing (see pyx " + operation_ + " --help)"};
    inputName_ = pos[0];
    return read_image(pos[0], "input");
}

imageio::ReadOptions Session::read_options() const
{
    imageio::ReadOptions ro;
    // The reader gets the interrupted function itself, so it can poll for Ctrl+C during a long
    // read.
    ro.cancelled = interrupted;
    return ro;
}

Image Session::read_image(const std::string &path, const std::string &what)
{
    Image img;
    const imageio::ReadOptions ro = read_options();
    const imageio::Result r = path == "-"
                                  ? imageio::read_stream(stdin, "standard input", img.out(), ro)
                                  : imageio::read_file(path, img.out(), ro);
    // The Ctrl+C check comes first, so a cancelled read is reported as a cancel, not as a read
    // error.
    if (!r) {
        // Ctrl+C during a read ends the read either way: a reader's cancel,
        // or a read from standard input cut short by the signal.
        check_interrupt();
        // The file name goes in front of the message only when the message does not already
        // contain it, quoted or bare.
        const std::string shown = path == "-" ? "standard input" : "\"" + path + "\"";
        std::string msg = r.message.empty() ? result_text(r.code) : r.message;
        // imageio's messages name the file themselves; don't say it twice.
        if (msg.find(shown) != std::string::npos ||
            (path != "-" && msg.find(path) != std::string::npos))
            fail(what + ": " + msg);
        fail(what + " " + shown + ": " + msg);
    }
    return img;
}

std::string Session::read_text_file(const std::string &path, const std::string &what,
                                    std::size_t limit) const
{
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO, and the fstat test
    // below then refuses it. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail(what + " \"" + path + "\": cannot be opened: " + std::strerror(errno));
    // Closer closes the descriptor on every exit, including the throws from fail below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        fail(what + " \"" + path + "\": not a regular file (a device, FIFO or folder)");
    // The size is checked before reading and again while reading, since the file may grow between
    // fstat and the reads.
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        fail(what + " \"" + path + "\": " + std::to_string(st.st_size) +
             " bytes, larger than the limit of " + std::to_string(limit));
    std::string text;
    char buf[4096];
    ssize_t n;
    // The loop ends at end of file (0) or at an error (-1), and the error is reported below with
    // errno.
    while ((n = ::read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > limit) fail(what + " \"" + path + "\": larger than the limit");
    }
    if (n < 0) fail(what + " \"" + path + "\": cannot be read: " + std::strerror(errno));
    return text;
}

std::string Session::output_name() const
{
    // An -o option wins over a second positional argument.
    if (args_.has("output")) return args_.text("output");
    const auto &pos = args_.positional();
    return pos.size() >= 2 ? pos[1] : std::string();
}

imageio::Format Session::output_format() const
{
    const std::string path = output_name();
    if (path.empty()) throw UsageError{"the output is missing (give OUTPUT or -o FILE)"};
    std::optional<imageio::Format> format;
    // --format holds one of the lowercased choices, so format_named finds it. A "-" without
    // --format means PNG; otherwise the extension decides, and an unknown extension is a usage
    // error.
    if (args_.has("format"))
        format = format_named(args_.text("format"));
    else if (path == "-")
        format = imageio::Format::Png;
    else
        format = imageio::format_from_path(path);
    if (!format)
        throw UsageError{"output \"" + path +
                         "\": unknown extension (use .png, .tif, .jpg, .bmp or .pnm, or --format)"};
    return *format;
}

void Session::write_output(HIMAGE image)
{
    const std::string path = output_name();
    if (path.empty()) throw UsageError{"the output is missing (give OUTPUT or -o FILE)"};

    // output_format repeats the empty-path test and can throw UsageError.
    const imageio::Format format = output_format();

    imageio::WriteOptions wo;
    wo.jpegQuality = static_cast<int>(args_.integer("quality"));
    std::vector<BYTE> bytes;
    // Encoding goes to memory first, so a failure of the encoder leaves the target untouched.
    const imageio::Result r = imageio::write_memory(image, format, bytes, wo);
    if (!r)
        fail("output \"" + path + "\": " + (r.message.empty() ? result_text(r.code) : r.message));
    // A Ctrl+C during encoding stops the run here, before any byte reaches the output.
    check_interrupt();

    if (path == "-") {
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
            std::fflush(stdout) != 0)
            fail(std::string("cannot write to standard output: ") + std::strerror(errno));
        return;
    }
    // A regular file (or a new name) is written as path.part and renamed
    // over; the second Ctrl+C removes the part file. Devices, FIFOs and
    // links are written through by imageio::write_bytes.
    struct stat st
    {
    };
    // lstat does not follow a symbolic link, so a link counts as written through rather than
    // replaced. A missing path makes lstat fail and does not count as written through.
    const bool through =
        ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    const std::string tmp = path + ".part";
    // The handler reads gPartFile, so it points into tmp. clear is declared after tmp and
    // destroyed first, so gPartFile is reset before tmp's storage goes away, on a return or a
    // throw.
    gPartFile = through ? nullptr : tmp.c_str();
    struct Clear
    {
        ~Clear() { gPartFile = nullptr; }
    } clear;
    const imageio::Result w = imageio::write_bytes(bytes, path);
    if (!w) fail("output: " + w.message);
}

} // namespace pyxcli
