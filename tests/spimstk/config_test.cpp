// The device's configuration from text and from command-line flags.
#include "testdir.h"

#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace spimstk;

TEST(Config, TextFileKeys)
{
    Config c;
    std::string err;
    // Comments after '#', spaces around '=' and hexadecimal values are all accepted. Fault lines
    // can repeat and append in order.
    ASSERT_TRUE(parse_config_text("# a grey hand-held on a mode switch\n"
                                  "class = 4\nfamily=9\nswitch=0x40\n"
                                  "speed=0  # instant\nlength=25.4\nlines-per-read=8\n"
                                  "manufacturer=Acme Optics\nspi-version=2.1\n"
                                  "read-error=100:31\nstall=50:2000\n"
                                  "fault=set:nth=2:rc=31\nfault=start:status=768\n",
                                  c, &err))
        << err;
    EXPECT_EQ(c.scannerClass, 4);
    EXPECT_EQ(c.family, 9);
    EXPECT_EQ(c.switchMode, 0x40);
    EXPECT_EQ(c.speedMMps, 0);
    EXPECT_EQ(c.pageLengthMM, 25.4);
    EXPECT_EQ(c.maxLinesPerRead, 8u);
    EXPECT_EQ(c.manufacturer, "Acme Optics");
    // spi-version "2.1" is split into major 2 and minor 1.
    EXPECT_EQ(c.spiMajor, 2);
    EXPECT_EQ(c.spiMinor, 1);
    // read-error and stall take LINE:VALUE, as with "100:31" and "50:2000".
    EXPECT_EQ(c.readErrorLine, 100);
    EXPECT_EQ(c.readErrorRc, 31u);
    EXPECT_EQ(c.stallLine, 50);
    EXPECT_EQ(c.stallMs, 2000);
    ASSERT_EQ(c.faults.size(), 2u);
    // Fault operations given by name map to their request codes: "set" and "start".
    EXPECT_EQ(c.faults[0].op, SPI_SETDEVPARAMS);
    EXPECT_EQ(c.faults[0].nth, 2u);
    EXPECT_EQ(c.faults[0].rc, 31u);
    EXPECT_EQ(c.faults[1].op, SPI_STARTSCAN);
    EXPECT_EQ(c.faults[1].status, 768);
}

TEST(Config, BadLinesAreReportedWithTheirNumber)
{
    // Out-of-range numbers, unknown keys, a line without '=', an unknown fault operation, a fault
    // field without a value and a non-number.
    const char *bad[] = {"class=65536\n", "family=3\n",     "speed=-1\n",
                         "colour=1\n",    "mask=0x1FFFF\n", "justtext\n",
                         "fault=warp\n",  "fault=set:rc\n", "read-error=x\n"};
    for (const char *text : bad) {
        Config c;
        std::string err;
        EXPECT_FALSE(parse_config_text(std::string("irq=5\n") + text, c, &err)) << text;
        EXPECT_NE(err.find("line 2"), std::string::npos) << err;
    }
}

TEST(Config, FlagsAndAFileFromTheCommandLine)
{
    zevtest::TestDir dir;
    {
        // The relative path in --scanner-config is read from the current directory.
        std::ofstream f("spimstk-test.conf");
        f << "family=1\nclass=6\n";
    }
    std::string a0 = "host", a1 = "--scanner-config=spimstk-test.conf", a2 = "scan.png",
                a3 = "--scanner-held", a4 = "--scanner-stall=3", a5 = "-o";
    char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data(), nullptr};
    int argc = 6;
    Config c;
    std::string err;
    ASSERT_TRUE(parse_args(argc, argv, c, &err)) << err;
    // The scanner flags are taken out and the remaining arguments move up in their order, with
    // argv[argc] set to null.
    EXPECT_EQ(argc, 3);
    EXPECT_STREQ(argv[1], "scan.png");
    EXPECT_STREQ(argv[2], "-o");
    EXPECT_EQ(argv[3], nullptr);
    EXPECT_EQ(c.family, 1);
    EXPECT_EQ(c.scannerClass, 6);
    EXPECT_TRUE(c.heldElsewhere);
    EXPECT_EQ(c.stallLine, 3);
    EXPECT_EQ(c.stallMs, -1); // until stopped

    std::string b1 = "--scanner-nosuch=1";
    char *argv2[] = {a0.data(), b1.data(), nullptr};
    argc = 2;
    // An unknown --scanner- flag is an error, not passed through.
    EXPECT_FALSE(parse_args(argc, argv2, c, &err));
}

// Help, keys and parsing come from one table. Every key has its entry in the
// help; it takes the default its entry shows, and the ends of the range the
// entry shows but not one past them. Each entry of the help is a key.
TEST(Config, HelpKeysAndParsingAgree)
{
    // The help with each entry on one line.
    const std::string help =
        std::regex_replace(options_help(), std::regex("\n {3,}"), std::string(" "));
    // Captures what follows "default " up to the closing ']'.
    const std::regex shownDefault(R"(default ([^\]]+)\])");
    // Optionally a "LINE n; word " prefix, then lo..hi in decimal or hexadecimal, with lo allowed
    // to be negative.
    const std::regex shownRange(R"(\[(LINE [0-9.]+; \w+ )?(-?[0-9a-fx]+)\.\.([0-9a-fx]+))");
    const auto keys = option_keys();
    ASSERT_FALSE(keys.empty());
    int defaults = 0, ranges = 0;
    for (std::string_view key : keys) {
        const std::string k(key);
        // An entry starts on its own line with two spaces and "key=".
        const auto at = help.find("\n  " + k + "=");
        ASSERT_NE(at, std::string::npos) << k;
        const std::string entry = help.substr(at + 1, help.find('\n', at + 1) - at - 1);
        std::smatch m;
        std::string err;
        if (std::regex_search(entry, m, shownDefault)) {
            ++defaults;
            Config c;
            // The shown default must itself be a value the option accepts.
            EXPECT_TRUE(apply_option(k, m[1].str(), c, &err)) << entry << ": " << err;
        }
        if (std::regex_search(entry, m, shownRange)) {
            ++ranges;
            // LINE[:N] ranges are those of N, after a line number.
            const std::string prefix = m[1].matched ? "0:" : "";
            // Base 0 lets stoll read the "0x" values the help shows.
            const long long lo = std::stoll(m[2].str(), nullptr, 0);
            const long long hi = std::stoll(m[3].str(), nullptr, 0);
            Config c;
            EXPECT_TRUE(apply_option(k, prefix + std::to_string(lo), c, &err)) << entry;
            EXPECT_TRUE(apply_option(k, prefix + std::to_string(hi), c, &err)) << entry;
            // One past either end must be rejected, so the help shows the exact range.
            EXPECT_FALSE(apply_option(k, prefix + std::to_string(lo - 1), c, &err)) << entry;
            EXPECT_FALSE(apply_option(k, prefix + std::to_string(hi + 1), c, &err)) << entry;
        }
    }
    EXPECT_GE(defaults, 15); // all but the page and the faults
    EXPECT_GE(ranges, 10);
    // The number of entries equals the number of keys, so the help has no entry without a key.
    const std::regex entryStart("\n  [a-z-]+=");
    EXPECT_EQ(std::distance(std::sregex_iterator(help.begin(), help.end(), entryStart),
                            std::sregex_iterator()),
              static_cast<std::ptrdiff_t>(keys.size()));
}

// The spellings that keep working: flags as words, numbers in hexadecimal,
// fault operations by name or number, a fault's fields in any order.
TEST(Config, AcceptedSpellings)
{
    struct Case
    {
        const char *key, *value;
        bool ok;
    } cases[] = {
        {"held", "yes", true},
        {"held", "off", true},
        {"held", "maybe", false},
        {"mask", "0x0706", true},
        {"io-base", "0X2AB", true},
        {"irq", "256", false},
        {"family", "4", true},
        {"family", "5", false},
        {"speed", "12.5", true},
        {"speed", "fast", false},
        {"spi-version", "2.1", true},
        {"spi-version", "2", false},
        {"fault", "6:status=768", true},
        {"fault", "8", false},
        {"fault", "set:rc=31:nth=2", true},
        {"fault", "set:colour=1", false},
        {"stall", "5:0", true},
        {"read-error", "7:0", false},
    };
    for (const Case &c : cases) {
        Config cfg;
        std::string err;
        EXPECT_EQ(apply_option(c.key, c.value, cfg, &err), c.ok) << c.key << "=" << c.value;
        if (!c.ok) {
            // A rejected value gives exactly this message, with key and value as written.
            EXPECT_EQ(err, std::string("bad value for scanner option: ") + c.key + "=" + c.value);
        }
    }
    Config cfg;
    std::string err;
    EXPECT_FALSE(apply_option("colour", "1", cfg, &err));
    // An unknown key gets its own message instead of the bad-value one.
    EXPECT_EQ(err, "unknown scanner option: colour=1");
}

} // namespace
