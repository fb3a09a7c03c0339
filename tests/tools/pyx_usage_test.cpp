// pyx_usage_test.cpp -- the pyx program's help, its errors, and how it
// behaves at a terminal and under Ctrl+C.
#include "pyx_tool.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pyxtest;

// The global help must list every operation, and each operation's own help must start with its
// usage line. Each operation is started twice here, once for the list check and once with --help.
TEST_F(PyxTool, HelpListsOperationsAndRanges)
{
    const Outcome all = run_pyx({"--help"});
    ASSERT_EQ(all.status, 0);
    for (const char *op : {"info",
                           "gray",
                           "rgb",
                           "channel",
                           "invert",
                           "scale",
                           "resample",
                           "mono",
                           "dither-rgb",
                           "palette",
                           "compatible",
                           "rotate",
                           "crop",
                           "fill-rect",
                           "convolve",
                           "median",
                           "sigma",
                           "noise",
                           "add",
                           "water-drop",
                           "hue-saturation",
                           "brightness-contrast",
                           "mosaic",
                           "displace",
                           "diffuse",
                           "merge",
                           "line",
                           "flood",
                           "gradient",
                           "polygon",
                           "contours",
                           "flip"}) {
        // "\n  " ties the name to the start of a line in the indented operation list that
        // global_help prints with "  %-21s". The trailing space keeps a name from matching only as
        // the first part of a longer one.
        EXPECT_NE(all.out.find(std::string("\n  ") + op + " "), std::string::npos) << op;
        const Outcome one = run_pyx({op, "--help"});
        EXPECT_EQ(one.status, 0) << op;
        // rfind with position 0 is a starts-with test. The usage line must be the very first text
        // on standard output, not just somewhere in it.
        EXPECT_EQ(one.out.rfind(std::string("Usage: pyx ") + op + " ", 0), 0u) << one.out;
    }
    // The ranges in an option's help come from the option table, so this checks the text of one
    // integer option and its default.
    const Outcome mono = run_pyx({"mono", "--help"});
    EXPECT_NE(mono.out.find("--level PERCENT"), std::string::npos);
    EXPECT_NE(mono.out.find("(0 to 100); default 50"), std::string::npos) << mono.out;
    // "-h" is the short form of --help after an operation, and "help rotate" is main's other way
    // to reach one operation's help.
    EXPECT_NE(run_pyx({"gray", "-h"}).out.find("(2 to 256); default 256"), std::string::npos);
    EXPECT_NE(run_pyx({"help", "rotate"}).out.find("tenths of a degree"), std::string::npos);
}

// One wrong command: its arguments, the exit status expected (2 for a wrong command line, 1 when
// an image or file makes the operation fail), and a fragment that standard error must contain.
struct BadCase
{
    std::vector<std::string> args;
    int status;
    const char *says;
};

// Every case must fail with its status, name the problem, and leave the output `o` unwritten,
// including the cases that fail only after the input has been read.
TEST_F(PyxTool, BadArgumentsAreNamedAndNothingIsWritten)
{
    const std::string g = in("gray8"), o = out("never.png");
    // The fixtures are 23 x 17, so x = 23 in the flood case is one past the last column, 22. A
    // 7x7x7 cube is 7 * 7 * 7 = 343 colours. A 4-bit gray image holds 0 to 15, so 16 is out of
    // range.
    const std::vector<BadCase> cases = {
        {{}, 2, "Usage: pyx OPERATION"},
        {{"blur", g, o}, 2, "unknown operation \"blur\""},
        {{"--level", "3"}, 2, "the operation comes first"},
        {{"mono", "--level", "101", g, o}, 2, "--level: 101 is out of range (0 to 100)"},
        {{"mono", "--level", "half", g, o}, 2, "--level: \"half\" is not a whole number"},
        {{"mono", "--method", "random", g, o},
         2,
         "--method: \"random\" is not one of threshold, ordered, diffusion"},
        {{"mono", "--bogus", g, o}, 2, "unknown option --bogus"},
        {{"rotate", g, o}, 2, "--angle is required"},
        {{"rotate", "--angle", g, o}, 2, "--angle: \""},
        {{"rotate", "-a", "10", "-b", "purple", g, o},
         2,
         "--background: \"purple\" is not a colour"},
        {{"invert", g}, 2, "the output is missing"},
        {{"invert"}, 2, "the input image is missing"},
        {{"invert", g, o, "extra"}, 2, "unexpected argument \"extra\""},
        {{"invert", g, out("x.gif")}, 2, "unknown extension"},
        {{"info", "-o", o, g}, 2, "writes no image"},
        {{"scale", "--size", "0x5", g, o}, 2, "--size (width): 0 is out of range"},
        {{"scale", "--size", "big", g, o}, 2, "is not a size"},
        {{"crop", "--rect", "10x10+20+0", g, o}, 1, "--rect: coordinate or area outside the image"},
        {{"median", "--size", "4", g, o}, 2, "--size: 4 is even"},
        {{"convolve", "--kernel", "1,2", g, o}, 2, "do not make a square"},
        {{"convolve", "-k", "box", "--divisor", "0", g, o}, 2, "--divisor: must not be 0"},
        {{"palette", "--cube", "7x7x7", g, o}, 2, "343 colours"},
        {{"palette", "--cube", "4x4x4", "--colors", "8", g, o}, 2, "--colors"},
        {{"polygon", "--points", "1,1 2,2", g, o}, 2, "at least three points"},
        {{"polygon", "--points", "1,1 2,2 30,3", g, o}, 1, "not inside the 23 x 17 image"},
        {{"polygon", "--points", "1,1 9,1 5,9", in("truecolor"), o}, 1, "takes 8-bit images"},
        {{"flood", "--at", "23,0", g, o}, 1, "the point 23,0 is not inside"},
        {{"fill-rect", "--rect", "2x2+0+0", "--value", "16", in("gray4"), o},
         1,
         "--value: 16 is out of range for a 4-bit gray image"},
        {{"gradient", "--from", "3,3", "--to", "3,3", g, o}, 2, "two different points"},
        {{"contours", "--draw", in("mask")}, 2, "the output is missing"},
        {{"contours", in("mask"), o}, 2, "only with --draw"},
        {{"add", "--with", in("truecolor"), g, o}, 1, "differ in pixel format"},
        {{"merge", "--image", in("truecolor2"), "--alpha", in("gray8b"), in("truecolor"), o},
         1,
         "is not the size of --image"},
        // Result codes of the library in words.
        {{"resample", "--size", "5x5", in("bilevel"), o},
         1,
         "resampling: not available for this pixel format or image type"},
        {{"hue-saturation", "--hue", "10", g, o},
         1,
         "hue and saturation: not available for this pixel format"},
        {{"mosaic", in("palette8"), o}, 1, "this operation takes 8-bit gray or true-colour images"},
        {{"displace", "--map", in("gray8b"), in("palette8"), o}, 1, "displacement: not available"},
    };
    // Removed first so that only a file written by one of these cases can fail the existence check
    // below.
    fs::remove(o);
    for (const auto &c : cases) {
        std::string shown;
        for (const auto &a : c.args) shown += " " + a;
        // Every failure message then carries the whole command line of its case.
        SCOPED_TRACE(shown);
        const Outcome r = run_pyx(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(o));
    }
}

// Inputs that cannot be read end with exit 1. The message names the file, or the option that gave
// it, and no output is written.
TEST_F(PyxTool, MissingOrUnreadableInput)
{
    const std::string o = out("never.png");
    fs::remove(o);
    const Outcome missing = run_pyx({"invert", out("no-such.png"), o});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-such.png"), std::string::npos) << missing.err;

    // The ".png" name does not help, since inputs are recognised by their contents.
    const std::string text = out("notes.png");
    std::ofstream(text) << "not an image at all\n";
    const Outcome garbage = run_pyx({"invert", text, o});
    EXPECT_EQ(garbage.status, 1);
    EXPECT_NE(garbage.err.find("pyx invert: input"), std::string::npos) << garbage.err;

    // A folder given as the input must also fail with exit 1.
    const Outcome dir = run_pyx({"invert", dir_.string(), o});
    EXPECT_EQ(dir.status, 1) << dir.err;

    // An empty input makes run_pyx close the pipe at once, so pyx sees end of file before any
    // byte.
    const Outcome empty = run_pyx({"invert", "-", o}, std::string());
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("standard input"), std::string::npos) << empty.err;

    const Outcome extra = run_pyx({"add", "--with", out("no-such.png"), in("gray8"), o});
    EXPECT_EQ(extra.status, 1);
    EXPECT_NE(extra.err.find("--with"), std::string::npos) << extra.err;

    // The same text file given where a colour map is expected has its own message.
    const Outcome map = run_pyx({"palette", "--map", text, in("truecolor"), o});
    EXPECT_EQ(map.status, 1);
    EXPECT_NE(map.err.find("not a colour-map file"), std::string::npos) << map.err;
    EXPECT_FALSE(fs::exists(o));
}

// Output paths that cannot be written end with exit 1 and leave neither the output nor a partial
// file.
TEST_F(PyxTool, UnwritableOutputLeavesNothingBehind)
{
    const Outcome noDir =
        run_pyx({"invert", in("gray8"), (dir_ / "no-such-dir" / "x.png").string()});
    EXPECT_EQ(noDir.status, 1);
    EXPECT_NE(noDir.err.find("cannot create"), std::string::npos) << noDir.err;

    // An existing directory of that name: the finished file cannot replace
    // it, and the temporary file goes away.
    const fs::path blocked = dir_ / "blocked.png";
    fs::create_directories(blocked);
    const Outcome r = run_pyx({"invert", in("gray8"), blocked.string()});
    EXPECT_EQ(r.status, 1);
    // "cannot rename" shows that the image was written to the temporary file and only the last
    // step failed.
    EXPECT_NE(r.err.find("cannot rename"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "blocked.png.part"));
    EXPECT_TRUE(fs::is_directory(blocked));

    // A bad option after the file names: nothing is written either.
    const Outcome jpeg = run_pyx({"invert", in("palette4"), out("p.jpg"), "--quality", "101"});
    // Exit 2 for an option given after the file names shows that the whole command line is checked
    // before any output exists.
    EXPECT_EQ(jpeg.status, 2);
    EXPECT_FALSE(fs::exists(out("p.jpg")));
}

// Ctrl+C during a slow median must end with status 130, a "cancelled" message, and neither the
// output nor its ".part" file.
TEST_F(PyxTool, CtrlCCancelsThroughTheMonitorWithoutOutput)
{
    // A large image and a slow filter; Ctrl+C once the first row is done.
    HIMAGE big = nullptr;
    ASSERT_EQ(PyxCreateImage(&big, 600, 400, 8, 0, 0, PYX_IMAGETYPE_GRAY), 0);
    for (LONG y = 0; y < 400; ++y) {
        BYTE *row = PyxGetImageDataAddr(big, y);
        // This makes varied pixel values over all 600 x 400 = 240000 pixels, so the 15 x 15 median
        // has real work in every row.
        for (LONG x = 0; x < 600; ++x) row[x] = static_cast<BYTE>((x * 7 + y * 13) ^ (x * y));
    }
    ASSERT_TRUE(imageio::write_file(big, out("big.png")));
    PyxDeleteImage(big);

    const std::string o = out("cancelled.png");
    fs::remove(o);
    // With -p, progress goes to standard error as "pyx median: N%" lines. run_pyx sends SIGINT as
    // soon as the 0% line appears, while the filter is running.
    const Outcome r =
        run_pyx({"median", "--size", "15", "-p", out("big.png"), o}, {}, "pyx median: 0%");
    // run_pyx would also report 130 (128 + SIGINT) if the default action had killed pyx. The
    // "cancelled" text below shows that pyx caught the signal and exited itself.
    EXPECT_EQ(r.status, 130) << r.err;
    EXPECT_NE(r.err.find("cancelled"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(o));
    EXPECT_FALSE(fs::exists(o + ".part"));
}

// With `terminal` set, standard error is a pseudo-terminal, so pyx draws a bar instead of writing
// log lines.
TEST_F(PyxTool, ProgressBarOnATerminal)
{
    const Outcome r =
        run_pyx({"rotate", "-a", "300", "-p", in("truecolor"), out("r.png")}, {}, {}, true);
    ASSERT_EQ(r.status, 0) << r.err;
    // Redrawn in place with carriage returns, ending at 100% and a new line.
    EXPECT_NE(r.err.find("\rrotate ["), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("] 100%"), std::string::npos) << r.err;
    // Checked first because back() on an empty string is undefined.
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.back(), '\n');
    EXPECT_EQ(r.err.find("pyx rotate: "), std::string::npos) << "no log lines on a terminal";
}

// Without -p standard error stays empty, with -p it gets the 0% and 100% log lines, and -q bundled
// with -p silences them again.
TEST_F(PyxTool, ProgressIsReportedOnlyWhenAsked)
{
    const Outcome quiet = run_pyx({"rotate", "-a", "300", in("truecolor"), out("r.png")});
    EXPECT_EQ(quiet.err, "");
    const Outcome shown = run_pyx({"rotate", "-a", "300", "-p", in("truecolor"), out("r.png")});
    EXPECT_NE(shown.err.find("pyx rotate: 0%"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("pyx rotate: 100%"), std::string::npos) << shown.err;
    const Outcome both = run_pyx({"rotate", "-a", "300", "-pq", in("truecolor"), out("r.png")});
    EXPECT_EQ(both.err, "");
}

} // namespace
