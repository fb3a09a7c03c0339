// pyx -- the image library on the command line.
//
//   pyx OPERATION [options] INPUT OUTPUT
//   pyx OPERATION --help
//   pyx --help
//
// One operation per function group of the library, each over image files
// read and written through imageio ('-' for standard input and output).
#include "operations.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

using namespace pyxcli;

namespace {

// Greedy word wrap to 78 columns, with every line starting with `indent` spaces. A word is moved
// to a new line when it would pass the width. For example, with indent 0, a line of 75 characters
// and a 5-letter word: 75 + 1 + 5 = 81 > 78, so the line is printed first.
void print_wrapped(std::FILE *f, const std::string &text, std::size_t indent)
{
    const std::size_t width = 78;
    std::string line(indent, ' ');
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        // line.size() > indent means the line already holds a word. The first word of a line is
        // always placed, so a word longer than the width stands alone unbroken.
        if (line.size() > indent && line.size() + 1 + word.size() > width) {
            std::fprintf(f, "%s\n", line.c_str());
            line.assign(indent, ' ');
        }
        if (line.size() > indent) line += ' ';
        line += word;
        // This steps over the space. After the last word, end equals the size, and pos goes one
        // past it to end the loop.
        pos = end + 1;
    }
    // This prints the last partial line. An empty text prints nothing.
    if (line.size() > indent) std::fprintf(f, "%s\n", line.c_str());
}

void global_help(std::FILE *f)
{
    std::fprintf(f, "pyx -- the pyx image library on the command line\n\n"
                    "Usage: pyx OPERATION [options] INPUT OUTPUT\n"
                    "       pyx OPERATION --help      options and ranges of one operation\n\n");
    print_wrapped(f,
                  "INPUT and OUTPUT are image files: PNG, TIFF, JPEG, BMP or PNM, read by their "
                  "contents and written by the output's extension (or --format). '-' stands for "
                  "standard input or output (PNG unless --format says otherwise).",
                  0);
    // A group heading is printed whenever op.group changes. Operations of one group must therefore
    // be adjacent in operations(), or their heading is printed again.
    std::string group;
    for (const auto &op : operations()) {
        if (group != op.group) {
            group = op.group;
            std::fprintf(f, "\n%s:\n", op.group);
        }
        // Names are padded to 21 columns after two spaces, the layout the usage tests search for.
        std::fprintf(f, "  %-21s %s\n", op.name, op.summary);
    }
    std::fprintf(f, "\nCommon options:\n%s", describe_options(common_options()).c_str());
    std::fprintf(f, "\nCtrl+C stops a running operation cleanly; nothing is written then.\n"
                    "Exit status: 0 done, 1 the operation or a file failed, 2 wrong command line,\n"
                    "130 cancelled.\n");
}

void operation_help(const Operation &op)
{
    std::printf("Usage: pyx %s %s\n\n", op.name, op.usage);
    // The appended period makes the string at least one character long, so index 0 always exists.
    std::string summary = std::string(op.summary) + ".";
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    print_wrapped(stdout, summary, 0);
    if (op.details) {
        std::printf("\n");
        print_wrapped(stdout, op.details, 0);
    }
    if (!op.options.empty()) std::printf("\nOptions:\n%s", describe_options(op.options).c_str());
    std::printf("\nCommon options:\n%s", describe_options(common_options()).c_str());
}

// Prints "pyx OP: message", or "pyx: message" when op is empty, then a hint to the matching
// --help, and returns kExitUsage for main to use as its exit status.
int usage_error(const std::string &op, const std::string &message)
{
    std::fprintf(stderr, "pyx%s%s: %s\n", op.empty() ? "" : " ", op.c_str(), message.c_str());
    std::fprintf(stderr, "Try 'pyx %s--help'.\n", op.empty() ? "" : (op + " ").c_str());
    return kExitUsage;
}

// The positional arguments an operation takes.
void check_positionals(const Operation &op, const Args &args)
{
    // With -o, the output comes from the option, so one positional (the input) is the most
    // allowed; otherwise input and output. For example, "invert g o extra" has 3 > 2 and names
    // "extra".
    const auto &pos = args.positional();
    const bool dashO = args.has("output");
    if (pos.empty()) throw UsageError{"the input image is missing"};
    std::size_t most = 1;
    switch (op.output) {
    case Output::None:
        // An operation without output refuses -o outright, as in "info -o o g".
        if (dashO) throw UsageError{"this operation writes no image (-o is not taken)"};
        break;
    case Output::Image:
        if (!dashO && pos.size() < 2)
            throw UsageError{"the output is missing (give OUTPUT or -o FILE)"};
        most = dashO ? 1 : 2;
        break;
    // The output is optional, so its absence is not an error here; only the count is limited.
    case Output::Optional:
        most = dashO ? 1 : 2;
        break;
    }
    if (pos.size() > most)
        throw UsageError{
            "unexpected argument \"" + pos[most] + "\"" +
            (dashO && pos.size() == 2 ? " (the output is given with -o already)" : "")};
}

// --limit-pixels and --limit-size over what the environment gave.
void apply_limits(const Args &args)
{
    // This starts from the current limits, which the tests show reflect IMAGEIO_LIMIT_* in the
    // environment. Each option replaces only its own field, so "--limit-pixels 1k" overrides
    // IMAGEIO_LIMIT_PIXELS=150.
    imageio::Limits l = imageio::limits();
    if (args.has("limit-pixels")) {
        const auto n = imageio::parse_limit(args.text("limit-pixels"), false);
        // The tests expect "lots" and "0" to end here with exit 2 and the option named.
        if (!n) throw UsageError{"--limit-pixels: give a positive number (k, M, G allowed)"};
        l.maxPixels = *n;
    }
    if (args.has("limit-size")) {
        const auto n = imageio::parse_limit(args.text("limit-size"), true);
        if (!n) throw UsageError{"--limit-size: give a positive number of bytes (k, M, G allowed)"};
        l.maxInputBytes = static_cast<std::size_t>(*n);
    }
    imageio::set_limits(l);
}

} // namespace

int main(int argc, char **argv)
{
    // The handler is installed before anything else, so a Ctrl+C at any later point is caught
    // rather than ending the process by the default action.
    install_interrupt_handler();
    if (argc < 2) {
        std::fprintf(stderr, "Usage: pyx OPERATION [options] INPUT OUTPUT\nTry 'pyx --help'.\n");
        return kExitUsage;
    }
    const std::string first = argv[1];
    // "--help", "-h" and "help" alike show global help, or one operation's help when a name
    // follows.
    if (first == "--help" || first == "-h" || first == "help") {
        if (argc > 2) {
            if (const Operation *op = find_operation(argv[2])) {
                operation_help(*op);
                return kExitOk;
            }
            return usage_error("", std::string("unknown operation \"") + argv[2] + "\"");
        }
        global_help(stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("pyx 0.1.0\n");
        return kExitOk;
    }
    const Operation *op = find_operation(first);
    if (!op) {
        // A first argument that looks like an option means the operation was put later; a lone "-"
        // is reported as an unknown operation.
        if (first.size() > 1 && first[0] == '-')
            return usage_error("", "the operation comes first, before \"" + first + "\"");
        return usage_error("", "unknown operation \"" + first + "\"");
    }

    Args args(op->options);
    try {
        // Parsing starts at index 2, after the program and operation names.
        args.parse(argc, argv, 2);
        // Checked before the positionals, so "pyx mono --help" needs no file names.
        if (args.flag("help")) {
            operation_help(*op);
            return kExitOk;
        }
        check_positionals(*op, args);
        // Limits are set after the command line is fully checked but before any file is read.
        apply_limits(args);
    } catch (const UsageError &e) {
        return usage_error(op->name, e.message);
    }

    // One seed for both generators the library draws from: its own (noise,
    // diffusion) and the C library's (noise of the bi-level diffusion).
    const auto seed = static_cast<ULONG>(std::strtoul(args.text("seed").c_str(), nullptr, 10));
    PyxSrand(seed);
    std::srand(seed);

    Session session(op->name, args);
    try {
        // The output's format is checked before any work.
        if (op->output == Output::Image || (op->output == Output::Optional && args.flag("draw")))
            session.output_format();
        op->run(session);
    } catch (const UsageError &e) {
        // Any progress display is ended before the message is printed.
        session.finish_progress();
        return usage_error(op->name, e.message);
    } catch (const Failure &f) {
        session.finish_progress();
        std::fprintf(stderr, "pyx %s: %s\n", op->name, f.message.c_str());
        // A Failure carries its own exit status, which is returned as is.
        return f.status;
    } catch (const std::bad_alloc &) {
        // Sizes from files are checked before they are allocated; this is
        // what is left (an operation's own buffers on a machine short of
        // memory): an error, never an abort.
        session.finish_progress();
        std::fprintf(stderr, "pyx %s: out of memory (the image is too large for this machine)\n",
                     op->name);
        return kExitFailed;
    } catch (const std::exception &e) {
        session.finish_progress();
        std::fprintf(stderr, "pyx %s: %s\n", op->name, e.what());
        return kExitFailed;
    }
    return kExitOk;
}
