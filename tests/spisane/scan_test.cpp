// Whole scans through the module with "SPI$MSTK" on SANE's test backend,
// each compared pixel for pixel with what scanimage writes for the same
// options: the test pictures in every mode at several resolutions, three-pass
// colour, the hand-scanner mode, the backend's pacing and fault options, and
// a stop during a slow read.

#include "saneframe.h"

#include <chrono>
#include <thread>

using namespace zevtest;

namespace {

struct ModeCase
{
    USHORT bit;
    const char *saneMode;
    int depth;
};

constexpr ModeCase kGray{SPIMODE_GRAY256, "Gray", 8};
constexpr ModeCase kColour{SPIMODE_COLOR16M, "Color", 8};
constexpr ModeCase kLineArt{SPIMODE_MONO_TXT, "Gray", 1};

struct PictureCase
{
    const char *picture;
    ModeCase mode;
    USHORT dpi;
};

class PictureTest : public SaneFrame, public ::testing::WithParamInterface<PictureCase>
{
};

TEST_P(PictureTest, ModuleImageEqualsScanimage)
{
    const PictureCase &c = GetParam();
    constexpr USHORT kLength = 20;
    open_sane(device("test:0", c.dpi, {{"test-picture", c.picture}}), c.mode.bit, kLength);
    ASSERT_TRUE(scan_to_end());
    EXPECT_TRUE(boxes().empty());
    const IMAGEINFO info = image_info();
    EXPECT_EQ(static_cast<int>(s.Mode[s.usMode].dp.usHRes), c.dpi);
    Pnm peer;
    ASSERT_TRUE(scanimage("test:0",
                          peer_args(c.mode.saneMode, c.mode.depth, c.dpi, kLength,
                                    {std::string("--test-picture=") + c.picture}),
                          peer));
    EXPECT_EQ(info.cx, peer.width);
    EXPECT_EQ(info.cy, peer.height);
    EXPECT_EQ(xferred(), info.cy);
    EXPECT_EQ(differing(peer, info.cy), 0);
}

std::vector<PictureCase> picture_cases()
{
    std::vector<PictureCase> out;
    for (const char *p : {"Solid black", "Solid white", "Color pattern", "Grid"}) {
        for (USHORT dpi : {USHORT{100}, USHORT{300}}) out.push_back({p, kGray, dpi});
        for (USHORT dpi : {USHORT{100}, USHORT{200}}) out.push_back({p, kColour, dpi});
        for (USHORT dpi : {USHORT{100}, USHORT{400}}) out.push_back({p, kLineArt, dpi});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureTest, ::testing::ValuesIn(picture_cases()),
                         [](const auto &p) {
                             std::string n = std::string(p.param.picture) + "_" +
                                             p.param.mode.saneMode +
                                             std::to_string(p.param.mode.depth) + "_" +
                                             std::to_string(p.param.dpi);
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// The backend's pacing and delivery options change how the data arrives,
// never what it is.
struct PacingCase
{
    const char *name;
    std::vector<std::pair<std::string, std::string>> options;
    ModeCase mode;
};

class PacingTest : public SaneFrame, public ::testing::WithParamInterface<PacingCase>
{
};

TEST_P(PacingTest, ImageEqualsScanimage)
{
    const PacingCase &c = GetParam();
    constexpr USHORT kLength = 15;
    auto options = c.options;
    options.emplace_back("test-picture", "Color pattern");
    open_sane(device("test:0", 100, options), c.mode.bit, kLength);
    ASSERT_TRUE(scan_to_end());
    EXPECT_TRUE(boxes().empty());
    std::vector<std::string> more = {"--test-picture=Color pattern"};
    for (const auto &[k, v] : c.options) more.push_back("--" + k + "=" + v);
    Pnm peer;
    ASSERT_TRUE(
        scanimage("test:0", peer_args(c.mode.saneMode, c.mode.depth, 100, kLength, more), peer));
    const IMAGEINFO info = image_info();
    EXPECT_EQ(info.cy, peer.height);
    EXPECT_EQ(xferred(), info.cy);
    EXPECT_EQ(differing(peer, info.cy), 0)
        << "raw line " << s.ss.usBytesPerLine << ", image " << info.cx << " x " << info.cy
        << ", peer " << peer.width << " x " << peer.height << " stride " << peer.stride;
}

INSTANTIATE_TEST_SUITE_P(
    Options, PacingTest,
    ::testing::Values(
        PacingCase{"three_pass", {{"three-pass", "yes"}}, kColour},
        PacingCase{"three_pass_bgr", {{"three-pass", "yes"}, {"three-pass-order", "BGR"}}, kColour},
        PacingCase{
            "read_limit_7_bytes", {{"read-limit", "yes"}, {"read-limit-size", "7"}}, kColour},
        PacingCase{
            "read_limit_line_art", {{"read-limit", "yes"}, {"read-limit-size", "3"}}, kLineArt},
        PacingCase{"read_delay",
                   {{"read-delay", "yes"},
                    {"read-delay-duration", "1000"},
                    {"read-limit", "yes"},
                    {"read-limit-size", "20000"}},
                   kGray},
        PacingCase{"non_blocking", {{"non-blocking", "yes"}}, kGray},
        PacingCase{"select_fd", {{"select-fd", "yes"}}, kColour},
        PacingCase{"fuzzy_parameters", {{"fuzzy-parameters", "yes"}}, kGray},
        PacingCase{"ppl_loss", {{"ppl-loss", "5"}}, kGray}),
    [](const auto &p) { return std::string(p.param.name); });

// A hand-held scanner does not know its height: the data ends when the
// module has its length (50 mm), or when the device says so (200 mm is more
// than the test backend's hand-held sweep).
class HandScannerTest : public SaneFrame, public ::testing::WithParamInterface<USHORT>
{
};

TEST_P(HandScannerTest, EndsAtTheLengthOrTheDevicesEnd)
{
    const USHORT length = GetParam();
    open_sane(device("test:0", 100, {{"hand-scanner", "yes"}, {"test-picture", "Grid"}}),
              SPIMODE_GRAY256, length);
    ASSERT_TRUE(scan_to_end());
    Pnm peer;
    ASSERT_TRUE(scanimage("test:0",
                          {"--mode=Gray", "--depth=8", "--resolution=100", "--hand-scanner=yes",
                           "--test-picture=Grid"},
                          peer));
    const IMAGEINFO info = image_info();
    const LONG want = std::min<LONG>(info.cy, peer.height);
    EXPECT_EQ(xferred(), want);
    EXPECT_EQ(differing(peer, want), 0);
    EXPECT_EQ(peer.height < info.cy, length == 200);
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Lengths, HandScannerTest, ::testing::Values(50, 200));

// A status the backend returns from its first read ends the start with the
// module's message for it; an end of data or a cancel at the device is an
// empty scan and no fault.
struct FaultCase
{
    const char *status;
    ULONG message; // 0: none
};

class FaultTest : public SaneFrame, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(FaultTest, FirstReadStatusShowsTheModulesMessage)
{
    const FaultCase &c = GetParam();
    // The start waits for the first read however loaded the machine is.
    spisane::Config cfg = device("test:0", 100, {{"read-return-value", c.status}});
    cfg.startWait = std::chrono::seconds(20);
    open_sane(cfg, SPIMODE_GRAY256, 10);
    start();
    if (c.message) {
        EXPECT_EQ(s.ulError, c.message);
        EXPECT_FALSE(s.fScanProcessActive);
        EXPECT_EQ(boxes(), std::vector<ULONG>{c.message});
    } else {
        ASSERT_TRUE(wait_for([&] { return ScnSharedLoad(&s, SS_STATUS) == 0; }));
        ScnWaitReadThread();
        tick();
        EXPECT_EQ(s.ulError, 0u);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(xferred(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, FaultTest,
    ::testing::Values(FaultCase{"SANE_STATUS_JAMMED", 768}, FaultCase{"SANE_STATUS_NO_DOCS", 256},
                      FaultCase{"SANE_STATUS_COVER_OPEN", 2048},
                      FaultCase{"SANE_STATUS_IO_ERROR", 512},
                      FaultCase{"SANE_STATUS_DEVICE_BUSY", 2304},
                      FaultCase{"SANE_STATUS_ACCESS_DENIED", 2304},
                      FaultCase{"SANE_STATUS_NO_MEM", 1280}, FaultCase{"SANE_STATUS_INVAL", 1792},
                      FaultCase{"SANE_STATUS_UNSUPPORTED", 1024},
                      FaultCase{"SANE_STATUS_CANCELLED", 0}, FaultCase{"SANE_STATUS_EOF", 0}),
    [](const auto &p) { return std::string(p.param.status).substr(12); });

// The user stops while the reading thread waits in a slow read: the read
// ends at once, the lines read so far stay, and they are the device's.
TEST_F(SaneFrame, StopDuringASlowReadEndsItAndKeepsTheLines)
{
    constexpr USHORT kLength = 100;
    open_sane(device("test:0", 100,
                     {{"test-picture", "Grid"},
                      {"read-limit", "yes"},
                      {"read-limit-size", "2000"},
                      {"read-delay", "yes"},
                      {"read-delay-duration", "200000"}}),
              SPIMODE_GRAY256, kLength);
    start();
    ASSERT_EQ(s.ulError, 0u);
    ASSERT_TRUE(wait_for([&] { return xferred() >= 5 && sdev->pending_reads() > 0; }));
    const auto t0 = std::chrono::steady_clock::now();
    WinSendMsg(view, WM_COMMAND, MPFROMSHORT(DID_CANCEL), 0);
    ASSERT_TRUE(wait_for([&] { return ScnSharedLoad(&s, SS_STATUS) == 0; }));
    ScnWaitReadThread();
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, std::chrono::seconds(2));
    tick();
    EXPECT_FALSE(s.fScanProcessActive);
    const LONG got = xferred();
    EXPECT_GE(got, 5);
    EXPECT_LT(got, image_info().cy);
    Pnm peer;
    ASSERT_TRUE(
        scanimage("test:0", peer_args("Gray", 8, 100, kLength, {"--test-picture=Grid"}), peer));
    EXPECT_EQ(differing(peer, got), 0);
    EXPECT_TRUE(boxes().empty());
}

} // namespace
