// zevhost's command line: the table's reading of arguments, its messages
// for bad ones, its help, and the README's option table against it.

#include <cmdline.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace {

using zevhost::CommandLine;

// One command line, with either the expected error text or a check on what it set.
struct Case
{
    std::vector<std::string> args;
    const char *error; // a part of the message; null when the line is good
    // Used only for good lines; null in the bad ones.
    std::function<void(const CommandLine &)> check;
};

// Resets the record to its defaults, then builds a null-terminated argv with the program name
// first; argc leaves out the terminator. args is taken by value, so its char buffers stay valid
// through the parse.
bool read_args(std::vector<std::string> args, CommandLine &cl, std::string *error)
{
    zevhost::set_defaults(cl);
    std::vector<char *> argv{const_cast<char *>("zevhost")};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return zevhost::parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), cl, error);
}

// Good lines with what they set, and bad ones with their messages.
const Case kCases[] = {
    {{"scan"},
     nullptr,
     [](const CommandLine &c) {
         EXPECT_TRUE(c.scan);
         EXPECT_EQ(c.profile, "zevhost.profile");
         // Defaults when the options are absent: speed 40, warm-up -1, timeout 0.
         EXPECT_EQ(c.cfg.speedMMps, 40.0);
         EXPECT_EQ(c.opt.warmUp, -1);
         EXPECT_EQ(c.opt.timeout, 0);
     }},
    {{"scan", "--mode", "gray256", "--width", "80", "--length", "60", "--warmup", "off", "-p", "-o",
      "page.tif"},
     nullptr,
     [](const CommandLine &c) {
         EXPECT_EQ(c.opt.mode, "gray256");
         EXPECT_EQ(c.opt.widthMM, 80);
         EXPECT_EQ(c.opt.lengthMM, 60);
         // off gives 0.
         EXPECT_EQ(c.opt.warmUp, 0);
         EXPECT_TRUE(c.opt.progress);
         EXPECT_EQ(c.opt.output, "page.tif");
     }},
    {{"scan", "--warmup", "on", "--timeout", "4", "--cut-warmup", "0"},
     nullptr,
     [](const CommandLine &c) {
         // on gives 1 with no first warm-up time, stored as -1.
         EXPECT_EQ(c.opt.warmUp, 1);
         EXPECT_EQ(c.opt.warmUpFirst, -1);
         EXPECT_EQ(c.opt.timeout, 4);
         EXPECT_EQ(c.opt.cutWarmUpAfter, 0);
     }},
    {{"scan", "--warmup", "12", "--timeout=120", "--output=a b.png"},
     nullptr,
     [](const CommandLine &c) {
         // A number turns warm-up on and becomes the first warm-up time.
         EXPECT_EQ(c.opt.warmUp, 1);
         EXPECT_EQ(c.opt.warmUpFirst, 12);
         // The name=value form reads the same as two arguments, and the value may contain spaces.
         EXPECT_EQ(c.opt.timeout, 120);
         EXPECT_EQ(c.opt.output, "a b.png");
     }},
    {{"--script", "s.txt", "--profile", "p.ini", "--module", "m.so", "--help-library", "h"},
     nullptr,
     [](const CommandLine &c) {
         // Without the scan word, scan stays off.
         EXPECT_FALSE(c.scan);
         EXPECT_EQ(c.script, "s.txt");
         EXPECT_EQ(c.profile, "p.ini");
         EXPECT_EQ(c.module, "m.so");
         EXPECT_EQ(c.helpLibrary, "h");
     }},
    // The simulated scanner's settings, under zevhost's names and its own.
    {{"scan", "--class", "5", "--family", "9", "--speed", "0", "--fault", "open:rc=110", "--page",
      "p.png"},
     nullptr,
     [](const CommandLine &c) {
         EXPECT_EQ(c.cfg.scannerClass, 5);
         EXPECT_EQ(c.cfg.family, 9);
         EXPECT_EQ(c.cfg.speedMMps, 0.0);
         EXPECT_EQ(c.cfg.faults.size(), 1u);
         EXPECT_EQ(c.cfg.pagePath, "p.png");
     }},
    {{"scan", "--speed", "5", "--scanner-speed=7", "--scanner-class=3"},
     nullptr,
     [](const CommandLine &c) {
         // --speed and --scanner-speed set the same field, and the later one wins.
         EXPECT_EQ(c.cfg.speedMMps, 7.0);
         EXPECT_EQ(c.cfg.scannerClass, 3);
     }},
    // Help stops the reading: what follows is not looked at.
    {{"--help", "--fly"}, nullptr, [](const CommandLine &c) { EXPECT_TRUE(c.help); }},
    {{"--scanner-help", "--fly"},
     nullptr,
     [](const CommandLine &c) { EXPECT_TRUE(c.scannerHelp); }},

    {{"scan", "--timeout", "200"}, "--timeout: 200 is outside 4 to 120", nullptr},
    {{"scan", "--timeout", "3"}, "--timeout: 3 is outside 4 to 120", nullptr},
    {{"scan", "--width", "0"}, "--width: 0 is outside 1 to 999", nullptr},
    {{"scan", "--warmup", "1000"}, "--warmup: 1000 is outside 0 to 999", nullptr},
    {{"scan", "--width", "abc"}, "--width needs a number", nullptr},
    {{"scan", "--width", "-5"}, "--width needs a number", nullptr},
    {{"scan", "--width", "5mm"}, "--width needs a number", nullptr},
    {{"scan", "--resolution", "99999999999999999999"}, "--resolution needs a number", nullptr},
    {{"scan", "--length"}, "--length needs a number", nullptr},
    {{"scan", "--output"}, "--output needs a file", nullptr},
    {{"scan", "--output="}, "--output needs a file", nullptr},
    {{"scan", "--mode"}, "--mode needs a name", nullptr},
    {{"scan", "--class"}, "--class needs a value", nullptr},
    {{"scan", "--warmup", "maybe"}, "--warmup needs on, off or seconds", nullptr},
    {{"scan", "--fly"}, "unknown argument \"--fly\"", nullptr},
    {{"scan", "-x"}, "unknown argument \"-x\"", nullptr},
    {{"scan", "--progress=yes"}, "--progress takes no value", nullptr},
    {{"scan", "--class", "x"}, "class", nullptr},
    {{"scan", "--scanner-nonsense=1"}, "nonsense", nullptr},
};

TEST(CommandLine, ReadsEveryKindOfOption)
{
    for (const Case &c : kCases) {
        std::string line;
        for (const std::string &a : c.args) line += a + " ";
        // Failures are labelled with the joined arguments.
        SCOPED_TRACE(line);
        CommandLine cl;
        std::string error;
        const bool ok = read_args(c.args, cl, &error);
        if (c.error) {
            EXPECT_FALSE(ok);
            // Only a part of the message has to appear.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_TRUE(ok) << error;
            c.check(cl);
        }
    }
}

TEST(CommandLine, HelpNamesEveryOptionAndTheModulesModes)
{
    const std::vector<zevhost::ModeName> modes = {{"gray256", 0x0040, "256 Grayscales"},
                                                  {"color16m", 0x0400, "16M Colours"}};
    const std::string help = zevhost::usage_text(modes);
    for (const zevhost::CliOption &o : zevhost::cli_options()) {
        // Options with no group are not required to appear in the help.
        if (!o.group) continue;
        EXPECT_NE(help.find(std::string(o.name)), std::string::npos) << o.name;
        if (o.kind == zevhost::ArgKind::Number) {
            // Numeric options must show their range, such as "(4..120)" for --timeout.
            const std::string range =
                "(" + std::to_string(o.min) + ".." + std::to_string(o.max) + ")";
            EXPECT_NE(help.find(range), std::string::npos) << o.name;
        }
    }
    // The mode names appear in the given order, separated by a space.
    EXPECT_NE(help.find("gray256 color16m"), std::string::npos);
    EXPECT_NE(help.find("; default zevhost.profile"), std::string::npos);
    std::istringstream lines(help);
    // No help line may be longer than 80 characters.
    for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 80u) << l;

    // An empty mode list must make the help say the modules could not be loaded.
    EXPECT_NE(zevhost::usage_text({}).find("could not be loaded"), std::string::npos);
}

// The README's table of zevhost's options names only options the command
// line has.
TEST(CommandLine, ReadmeOptionsAreTheTables)
{
    // The README lies two levels above the test data directory.
    std::ifstream in(std::string(ZEV_TEST_DATA_DIR) + "/../../README.md");
    ASSERT_TRUE(in);
    std::string line;
    bool inSection = false;
    int seen = 0;
    // Group 2 is an option beginning with one or two dashes; the first group requires the start of
    // the line or a character other than a letter or dash, so a dash inside a hyphenated word does
    // not start a match.
    const std::regex option("(^|[^a-z-])(--?[a-z][a-z-]*)");
    while (std::getline(in, line)) {
        // Every level-two heading resets the flag, which is true only under the zevhost section.
        if (line.starts_with("## ")) inSection = line == "## Scanning with zevhost";
        if (!inSection || !line.starts_with("| `")) continue;
        // First cell only: the text up to the first " | " after the opening bar.
        const std::string first = line.substr(0, line.find(" | ", 2));
        for (std::sregex_iterator it(first.begin(), first.end(), option), end; it != end; ++it) {
            const std::string name = (*it)[2];
            CommandLine cl;
            std::string error;
            std::vector<std::string> args = {"scan", name};
            // Scanner options are left out of this check.
            if (name.starts_with("--scanner-")) continue;
            // An option the table lacks is "unknown"; any other complaint
            // is about the missing value.
            read_args(args, cl, &error);
            EXPECT_EQ(error.find("unknown argument"), std::string::npos) << name;
            ++seen;
        }
    }
    // A floor on the number of matches, so a renamed heading or reshaped table cannot pass with
    // nothing checked.
    EXPECT_GE(seen, 20);
}

} // namespace
