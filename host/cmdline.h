// cmdline.h -- zevhost's command line as one table: every option with its
// value, range, default, help and what it sets. Reading the arguments, the
// messages for bad ones and the --help text all come from the table.
#pragma once

#include "host.h"

#include <string>
#include <vector>

namespace zevhost {

// What the command line asks for.
struct CommandLine
{
    bool scan = false;       // the word "scan"
    std::string script;      // --script FILE
    ScanOptions opt;         // the scan job
    spimstk::Config cfg;     // the simulated scanner
    std::string profile;     // --profile FILE
    std::string module;      // --module FILE; empty: the built module
    std::string helpLibrary; // --help-library FILE; empty: beside the module
    bool help = false;
    bool scannerHelp = false;
};

enum class ArgKind
{
    Word,        // a bare word ("scan")
    Flag,        // no value
    Text,        // a file or a name
    Number,      // a whole number from min to max
    WarmUp,      // on, off, or a number of seconds from min to max
    Scanner,     // handed to the simulated scanner, which checks it
    PassThrough, // --scanner-KEY=VALUE: the simulated scanner's own settings
};

struct CliOption
{
    const char *name; // "--output", "scan", or the prefix "--scanner-"
    char letter;      // 'o', or 0
    ArgKind kind;
    const char *meta;     // "FILE"; for a Word or Flag null
    const char *needs;    // a missing value: "--output needs a file"
    long min, max;        // Number and WarmUp
    const char *fallback; // set before the arguments are read; shown in the help
    const char *group;    // the help's heading
    const char *help;
    // Stores the value (number: the value read as a number, when there is
    // one). false with *error when the value is refused.
    bool (*apply)(CommandLine &cl, const std::string &text, long number, std::string *error);
};

const std::vector<CliOption> &cli_options();

// The table's defaults.
void set_defaults(CommandLine &cl);
// Reads argv[1] ... argv[argc - 1] into cl, left to right; stops after
// --help or --scanner-help. false with *error at the first bad argument.
bool parse_command_line(int argc, char *const *argv, CommandLine &cl, std::string *error);
// The --help text; modes are the module's names for --mode (none when the
// module could not be asked).
std::string usage_text(const std::vector<ModeName> &modes);

} // namespace zevhost
