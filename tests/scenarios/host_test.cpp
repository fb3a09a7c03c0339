// The host's own duties and its refusals of bad input: the profile file,
// the page, the output, the mode, a scanner that fails, and scripts.

#include "scenario.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace scenario;
namespace fs = std::filesystem;

namespace {

class HostTest : public Scenario
{
  protected:
    // Binary mode keeps "\r\n" and control bytes exactly as given.
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Sorted names in the temporary folder, used to show that a save leaves no extra file.
    std::vector<std::string> files()
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The scanner key needs exactly nine plain numbers, and a space, a letter or an overflowing number
// is refused. ImageBackground takes three numbers, a line needs a name before '=', and a
// 64-character value or a control byte is refused. Empty files, comments and CRLF endings load.
TEST_F(HostTest, ProfileFileRefusesCorruptContents)
{
    const struct
    {
        std::string text;
        bool ok;
    } cases[] = {
        {"", true},
        {"# nothing\n\nImageBackground=1,2,3\n", true},
        {"Mustek Handy Scanner=0,30,105,100,1,120,55,1,1\r\n", true},
        {"Mustek Handy Scanner=0,30,105,100,1,120,55,1\n", false},     // eight numbers
        {"Mustek Handy Scanner=0,30,105,100,1,120,55,1,1,1\n", false}, // ten
        {"Mustek Handy Scanner=0,30,abc,100,1,120,55,1,1\n", false},
        {"Mustek Handy Scanner=0, 30,105,100,1,120,55,1,1\n", false},
        {"Mustek Handy Scanner=0,30,99999999999,100,1,120,55,1,1\n", false},
        {"ImageBackground=1,2,3,4\n", false},
        {"ImageBackground=red\n", false},
        {"just text\n", false},
        {"=value\n", false},
        {"Other=" + std::string(64, 'x') + "\n", false},
        {"Other=a\x01"
         "b\n",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        zevhost::ProfileStore p;
        std::string error;
        EXPECT_EQ(p.load(write("p.ini", c.text), &error), c.ok) << error;
        if (!c.ok) {
            // Every refusal must name the file in its message.
            EXPECT_NE(error.find("p.ini"), std::string::npos) << error;
        }
    }
}

// After a save only p.ini exists. A new load sees the key just set and still keeps the
// ImageBackground line read before.
TEST_F(HostTest, ProfileWritesWholeFilesOnly)
{
    zevhost::ProfileStore p;
    std::string error;
    const std::string path = write("p.ini", "ImageBackground=5\n");
    ASSERT_TRUE(p.load(path, &error));
    p.set("Mustek Handy Scanner", "1,2,3,4,5,6,7,8,9");
    ASSERT_TRUE(p.save(&error)) << error;
    EXPECT_EQ(files(), (std::vector<std::string>{"p.ini"})); // no temporary left
    zevhost::ProfileStore q;
    ASSERT_TRUE(q.load(path, &error));
    EXPECT_EQ(q.get("Mustek Handy Scanner"), "1,2,3,4,5,6,7,8,9");
    EXPECT_EQ(q.get("ImageBackground"), "5");

    // A folder that is not there: the save fails and says so.
    p.set_path((dir.path() / "missing" / "p.ini").string());
    // A save into a folder that does not exist fails, and the message names that folder.
    EXPECT_FALSE(p.save(&error));
    EXPECT_NE(error.find("missing"), std::string::npos);
}

// The reply is cut to 63 characters plus the terminator. The buffer is filled with 'z' first, so a
// missing terminator would show in the comparison. A key that is not there leaves an empty string.
TEST_F(HostTest, ProfileQueryGivesAtMost63Characters)
{
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    host->profile().set("Long", std::string(80, 'y'));
    char buffer[64];
    std::memset(buffer, 'z', sizeof buffer);
    WinSendMsg(host->main_client(), HOSTM_QUERYPROFILE, MPFROMP(const_cast<char *>("Long")),
               MPFROMP(buffer));
    EXPECT_EQ(std::string(buffer), std::string(63, 'y'));
    WinSendMsg(host->main_client(), HOSTM_QUERYPROFILE, MPFROMP(const_cast<char *>("Absent")),
               MPFROMP(buffer));
    EXPECT_EQ(buffer[0], '\0');
}

// Refused options return 2 and open no scanner window. A run that starts and then fails returns 1,
// as the unwritable output below shows.
TEST_F(HostTest, BadPageOutputAndModeAreRefused)
{
    std::string error;
    auto c = config();
    c.pagePath = write("page.png", "not an image");
    host->install_scanner(c, &error);
    EXPECT_FALSE(error.empty());

    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    zevhost::ScanOptions opt;
    opt.mode = "sepia";
    EXPECT_EQ(zevhost::run_scan(*host, opt, &error), 2);
    EXPECT_NE(error.find("sepia"), std::string::npos);
    EXPECT_FALSE(host->scanner_frame());

    // The family-1 scanner offers no 16 grey levels.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(start(config(7, 1), false));
    opt.mode = "gray16";
    EXPECT_EQ(zevhost::run_scan(*host, opt, &error), 2);
    EXPECT_NE(error.find("does not offer"), std::string::npos) << error;
    EXPECT_FALSE(host->scanner_frame());

    // A width beyond the scanner's.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    // Resets the options, so the gray16 mode from the case before does not carry over.
    opt = {};
    opt.widthMM = 300;
    EXPECT_EQ(zevhost::run_scan(*host, opt, &error), 2);
    EXPECT_NE(error.find("width"), std::string::npos) << error;

    // An output that cannot be written.
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    opt = {};
    opt.warmUp = 0;
    opt.lengthMM = 10;
    opt.output = (dir.path() / "missing" / "scan.png").string();
    EXPECT_EQ(zevhost::run_scan(*host, opt, &error), 1);
    EXPECT_NE(error.find("scan.png"), std::string::npos) << error;
}

// A scanner held elsewhere makes the scan return 1 after exactly one message box.
TEST_F(HostTest, FailingScannerGivesAMessageAndAFailure)
{
    auto c = config();
    c.heldElsewhere = true;
    ASSERT_NO_FATAL_FAILURE(start(c, false));
    std::string error;
    EXPECT_EQ(zevhost::run_scan(*host, {}, &error), 1);
    EXPECT_EQ(message_box_transcript().size(), 1u);

    // A start request the device refuses: the error is shown and no image
    // comes.
    TearDown();
    SetUp();
    c = config();
    // A fault given for SPI_STARTSCAN, with the number 768.
    c.faults.push_back({SPI_STARTSCAN, 0, 0, 0, 768});
    ASSERT_NO_FATAL_FAILURE(start(c, false));
    zevhost::ScanOptions opt;
    opt.warmUp = 0;
    opt.maxSeconds = 60;
    EXPECT_EQ(zevhost::run_scan(*host, opt, &error), 1);
    const auto boxes = message_box_transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Fehler an Scanner.");
}

// The scan job presses Esc in a long warm-up when told to, and the scan
// follows at once; without the cut the warm-up outlasts the job's time.
TEST_F(HostTest, ScanJobCutsTheWarmUpShort)
{
    // A cut after 3 lets the scan finish with one image. With -1 nothing cuts the 120-second first
    // warm-up, which outlasts maxSeconds of 60, so the job returns 1 with no image.
    for (const int cut : {3, -1}) {
        SCOPED_TRACE(cut);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(start(config(), false));
        zevhost::ScanOptions opt;
        opt.warmUp = 1;
        opt.warmUpFirst = 120;
        opt.cutWarmUpAfter = cut;
        opt.lengthMM = 10;
        opt.maxSeconds = 60;
        std::string error;
        EXPECT_EQ(zevhost::run_scan(*host, opt, &error), cut >= 0 ? 0 : 1) << error;
        EXPECT_EQ(host->images().size(), cut >= 0 ? 1u : 0u);
    }
}

TEST_F(HostTest, ScriptOfUserActions)
{
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    const std::string out = (dir.path() / "s.bmp").string();
    // The checks below show that the width of 30 was taken and warm-up ended off, and that the
    // saved file exists after the window is closed.
    const std::string script = write("s.txt", "# a scan by hand\n"
                                              "open\n"
                                              "key ctrl+e\n"
                                              "spin 6112 30\n"
                                              "spin 6113 20\n"
                                              "click 6120\n"
                                              "click 1\n"
                                              "key ctrl+s\n"
                                              "wait 200\n"
                                              "idle\n"
                                              "key ctrl+n\n"
                                              "save " +
                                                  out +
                                                  "\n"
                                                  "close\n");
    std::string error;
    EXPECT_EQ(zevhost::run_script(*host, script, &error), 0) << error;
    EXPECT_EQ(Scanner.cxSel, 30);
    EXPECT_EQ(Scanner.fWarmUp, 0u);
    ASSERT_TRUE(fs::exists(out));
    EXPECT_FALSE(host->scanner_frame());

    // An unknown command returns 2 with the word in the message, and so does a script file that
    // does not exist.
    EXPECT_EQ(zevhost::run_script(*host, write("bad.txt", "open\nfly away\n"), &error), 2);
    EXPECT_NE(error.find("fly"), std::string::npos);
    EXPECT_EQ(zevhost::run_script(*host, (dir.path() / "none.txt").string(), &error), 2);
}

// A script sees a message box while it is open: it takes a screenshot of it
// and answers it; an answer the box has no button for, or one without a box,
// fails the script.
TEST_F(HostTest, ScriptScreenshotsAndAnswersMessageBoxes)
{
    struct Case
    {
        const char *name;
        std::string lines; // after the scan start that shows "Fehler an Scanner."
        int rc;
        const char *error;
    };
    const std::string shot = (dir.path() / "box.png").string();
    // An answer the box has no button for fails with 2. So does an answer after idle, when no box
    // is open any more.
    const Case cases[] = {
        {"screenshot, answer", "# the box\nscreenshot " + shot + "\nanswer ok\nidle\n", 0, ""},
        {"no such button", "answer yes\n", 2, "no button \"yes\""},
        {"not expected", "idle\nanswer ok\n", 2, "no message box is open"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        auto c = config();
        c.faults.push_back({SPI_STARTSCAN, 0, 0, 0, 768});
        ASSERT_NO_FATAL_FAILURE(start(c, false));
        // Removing the old screenshot makes the exists check prove that this case wrote it.
        fs::remove(shot);
        std::string error;
        const std::string script =
            write("s.txt", "open\nkey ctrl+e\nclick 6120\nclick 1\nkey ctrl+s\n" + k.lines);
        EXPECT_EQ(zevhost::run_script(*host, script, &error), k.rc) << error;
        // For the first case the expected error is "", which find always matches at position 0.
        EXPECT_NE(error.find(k.error), std::string::npos) << error;
        const auto boxes = message_box_transcript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Fehler an Scanner.");
        if (k.rc == 0) {
            EXPECT_EQ(boxes.back().answer, static_cast<ULONG>(MBID_OK));
            ASSERT_TRUE(fs::exists(shot));
            EXPECT_GT(fs::file_size(shot), 1000u);
        }
    }
}

// zevhost scan --shot-messages DIR keeps a screenshot of each message box.
TEST_F(HostTest, ScanJobKeepsAScreenshotOfEachMessageBox)
{
    auto c = config();
    c.faults.push_back({SPI_STARTSCAN, 0, 0, 0, 768});
    ASSERT_NO_FATAL_FAILURE(start(c, false));
    zevhost::ScanOptions opt;
    opt.warmUp = 0;
    opt.maxSeconds = 60;
    opt.shotMessages = (dir.path() / "boxes").string();
    std::string error;
    EXPECT_EQ(zevhost::run_scan(*host, opt, &error), 1);
    // Screenshots are numbered from 01, and the name carries the same 768 that was given with the
    // fault.
    const fs::path first = fs::path(opt.shotMessages) / "message-01-768.png";
    ASSERT_TRUE(fs::exists(first));
    EXPECT_GT(fs::file_size(first), 1000u);
}

// "click 2" reaches the stop button of the progress strip, which lies in
// the scanner window's client: the scan stops.
TEST_F(HostTest, ScriptClicksTheStripsStopButton)
{
    ASSERT_NO_FATAL_FAILURE(start(config(), false));
    const std::string script = write(
        "s.txt", "open\nkey ctrl+e\nclick 6120\nspin 6113 200\nclick 1\nkey ctrl+s\nwait 500\n"
                 "click 2\nwait 200\n");
    std::string error;
    ASSERT_EQ(zevhost::run_script(*host, script, &error), 0) << error;
    // After the click the scan is no longer active and the progress strip is gone.
    EXPECT_FALSE(Scanner.fScanProcessActive);
    EXPECT_FALSE(strip());
}

} // namespace
