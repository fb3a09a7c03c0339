// The mapping from SANE options to the scanner the module sees, the
// statuses, and raw lines made from SANE frames, without a SANE device.

#include <spisane/spisane.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace spisane;

namespace {

// Facts shaped like SANE's test backend: Gray and Color at depths 1, 8 and 16, any resolution from
// 1 to 1200, currently 50, on a 200 mm square.
OptionFacts test_backend_facts()
{
    OptionFacts f;
    f.modes = {"Gray", "Color"};
    f.depths = {1, 8, 16};
    f.resolutionRange = true;
    f.resMin = 1;
    f.resMax = 1200;
    f.resQuant = 1;
    f.current = 50;
    f.widthMM = 200;
    f.lengthMM = 200;
    return f;
}

TEST(Mapping, TestBackendIsA216mmColourScannerWithThreeModes)
{
    const Capabilities c = map_capabilities(test_backend_facts());
    // The range 1..1200 is not offered whole: each mode gets its own short list, line art 8
    // values, gray 100 to 400, colour 100 and 200.
    EXPECT_EQ(c.mask(), SPIMODE_MONO_TXT | SPIMODE_GRAY256 | SPIMODE_COLOR16M);
    EXPECT_EQ(c.widthMM, 200);
    EXPECT_EQ(c.lengthMM, 200);
    EXPECT_EQ(c.scannerClass, 8);
    EXPECT_EQ(c.currentResolution, 50);
    ASSERT_TRUE(c.find(SPIMODE_MONO_TXT));
    // Line art comes from SANE's Gray at depth 1, as these facts hold no line-art mode.
    EXPECT_EQ(c.find(SPIMODE_MONO_TXT)->saneMode, "Gray");
    EXPECT_EQ(c.find(SPIMODE_MONO_TXT)->depth, 1);
    EXPECT_EQ(c.find(SPIMODE_MONO_TXT)->resolutions.size(), 8u);
    EXPECT_EQ(c.find(SPIMODE_GRAY256)->depth, 8);
    EXPECT_EQ(c.find(SPIMODE_GRAY256)->resolutions, (std::vector<USHORT>{100, 200, 300, 400}));
    EXPECT_EQ(c.find(SPIMODE_COLOR16M)->saneMode, "Color");
    EXPECT_EQ(c.find(SPIMODE_COLOR16M)->resolutions, (std::vector<USHORT>{100, 200}));
}

// Real backends: their own line-art and halftone modes, 16-bit only,
// resolution lists, narrow heads, missing options.
struct MappingCase
{
    const char *name;
    std::vector<std::string> modes;
    std::vector<int> depths;
    std::vector<double> resList; // empty: range 75..600 step 75
    double width;
    USHORT mask;
    USHORT cls;
};

class MappingTable : public ::testing::TestWithParam<MappingCase>
{
};

TEST_P(MappingTable, OffersTheModesTheOptionsAllow)
{
    const MappingCase &m = GetParam();
    OptionFacts f;
    f.modes = m.modes;
    f.depths = m.depths;
    if (m.resList.empty()) {
        f.resolutionRange = true;
        f.resMin = 75;
        f.resMax = 600;
        f.resQuant = 75;
    } else {
        f.resList = m.resList;
    }
    f.current = 300;
    f.widthMM = m.width;
    const Capabilities c = map_capabilities(f);
    EXPECT_EQ(c.mask(), m.mask) << m.name;
    EXPECT_EQ(c.scannerClass, m.cls) << m.name;
}

// With a Halftone mode all four modes are offered; depth 16 alone still gives gray and colour but
// no line art; a missing depth option still allows gray; Binary serves as line art; Color Lineart
// offers nothing, though its class is 1; and a 300 mm head keeps class 8, as a 216 mm one does.
INSTANTIATE_TEST_SUITE_P(
    Devices, MappingTable,
    ::testing::Values(
        // 75..600 step 75 takes 300 and 600 only: gray at 300, no colour.
        MappingCase{"range_step_75",
                    {"Lineart", "Gray", "Color"},
                    {8},
                    {},
                    216,
                    SPIMODE_MONO_TXT | SPIMODE_GRAY256,
                    5},
        MappingCase{"list_100_to_600",
                    {"Lineart", "Halftone", "Gray", "Color"},
                    {8, 16},
                    {100, 150, 200, 300, 600},
                    216,
                    SPIMODE_MONO_TXT | SPIMODE_MONO_HT | SPIMODE_GRAY256 | SPIMODE_COLOR16M,
                    8},
        MappingCase{"sixteen_bit_only",
                    {"Gray", "Color"},
                    {16},
                    {100, 200},
                    100,
                    SPIMODE_GRAY256 | SPIMODE_COLOR16M,
                    7},
        MappingCase{"no_depth_option", {"Gray"}, {}, {100, 200}, 64, SPIMODE_GRAY256, 4},
        MappingCase{"binary_only_narrow", {"Binary"}, {}, {200}, 60, SPIMODE_MONO_TXT, 0},
        MappingCase{"colour_line_art_not_offered", {"Color Lineart"}, {1}, {100}, 105, 0, 1},
        MappingCase{"too_wide_for_any_class", {"Color"}, {8}, {100}, 300, SPIMODE_COLOR16M, 8}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(Mapping, WithoutResolutionOptionNothingIsOffered)
{
    OptionFacts f = test_backend_facts();
    // With the current resolution at 0 no mode is offered, though the range is still set.
    f.current = 0;
    EXPECT_EQ(map_capabilities(f).mask(), 0);
}

TEST(Statuses, MapToOpenCodesStatusWordsAndReadCodes)
{
    // One row per SANE status: its code for an open, its start status word and its read code.
    struct Row
    {
        SANE_Status st;
        APIRET open;
        USHORT start;
        APIRET read;
    };
    // Only GOOD succeeds at open; CANCELLED and EOF still fail an open, yet give 0 at start and
    // NO_ERROR at read, as GOOD does; INVAL at open is file-not-found, at read an invalid
    // parameter.
    const Row rows[] = {
        {SANE_STATUS_GOOD, NO_ERROR, 0, NO_ERROR},
        {SANE_STATUS_DEVICE_BUSY, ERROR_SHARING_VIOLATION, 2304, ERROR_SHARING_VIOLATION},
        {SANE_STATUS_ACCESS_DENIED, ERROR_ACCESS_DENIED, 2304, ERROR_ACCESS_DENIED},
        {SANE_STATUS_INVAL, ERROR_FILE_NOT_FOUND, 1792, ERROR_INVALID_PARAMETER},
        {SANE_STATUS_IO_ERROR, ERROR_OPEN_FAILED, 512, ERROR_READ_FAULT},
        {SANE_STATUS_JAMMED, ERROR_OPEN_FAILED, 768, ERROR_GEN_FAILURE},
        {SANE_STATUS_NO_DOCS, ERROR_OPEN_FAILED, 256, ERROR_GEN_FAILURE},
        {SANE_STATUS_COVER_OPEN, ERROR_OPEN_FAILED, 2048, ERROR_GEN_FAILURE},
        {SANE_STATUS_NO_MEM, ERROR_OPEN_FAILED, 1280, ERROR_GEN_FAILURE},
        {SANE_STATUS_UNSUPPORTED, ERROR_OPEN_FAILED, 1024, ERROR_BAD_COMMAND},
        {SANE_STATUS_CANCELLED, ERROR_OPEN_FAILED, 0, NO_ERROR},
        {SANE_STATUS_EOF, ERROR_OPEN_FAILED, 0, NO_ERROR},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(sane_strstatus(r.st));
        EXPECT_EQ(open_rc(r.st), r.open);
        EXPECT_EQ(start_status(r.st), r.start);
        EXPECT_EQ(read_rc(r.st), r.read);
    }
}

TEST(Config, DeviceResolutionAndSaneOptions)
{
    Config c;
    // resolution= sets Config::resolution and does not go into options; other key=value pairs are
    // kept in order as SANE options.
    EXPECT_TRUE(apply_option("resolution=200", c));
    EXPECT_TRUE(apply_option("test-picture=Color pattern", c));
    EXPECT_TRUE(apply_option("three-pass=yes", c));
    std::string error;
    // A bare word is refused and leaves a message in error.
    EXPECT_FALSE(apply_option("grid", c, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(c.resolution, 200);
    ASSERT_EQ(c.options.size(), 2u);
    EXPECT_EQ(c.options[0], (std::pair<std::string, std::string>{"test-picture", "Color pattern"}));
}

// ---------------------------------------------------------------------------
// Raw lines.

std::vector<std::vector<BYTE>> assemble(USHORT mode, ULONG rawBytes,
                                        const std::vector<SANE_Parameters> &frames,
                                        const std::vector<std::vector<BYTE>> &data,
                                        std::size_t chunk = 5)
{
    // Feeds each frame in pieces of chunk bytes, 5 by default, so lines and frames straddle feed
    // calls; every finished line, rawBytes long, is copied out.
    LineAssembler a(mode, rawBytes);
    std::vector<std::vector<BYTE>> out;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        a.begin_frame(frames[f]);
        for (std::size_t i = 0; i < data[f].size(); i += chunk) {
            const std::size_t n = std::min(chunk, data[f].size() - i);
            a.feed(data[f].data() + i, n, [&](const BYTE *line) {
                out.emplace_back(line, line + rawBytes);
                return true;
            });
        }
    }
    return out;
}

// Every frame is marked as the last unless the caller changes it, as the three-pass test does.
SANE_Parameters frame(SANE_Frame format, int depth, int px, int bpl, int lines)
{
    SANE_Parameters p{};
    p.format = format;
    p.depth = depth;
    p.pixels_per_line = px;
    p.bytes_per_line = bpl;
    p.lines = lines;
    p.last_frame = SANE_TRUE;
    return p;
}

TEST(Lines, OneBitGrayIsInvertedWithTheUnusedBitsClear)
{
    // 11 pixels: black white black ..., SANE's 1 is black.
    const std::vector<BYTE> line = {0xAA, 0xA0};
    // 0xA0 holds pixels 9 to 11 as 101; inverted that is 010, and the five unused bits stay clear,
    // giving 0x40, while 0xAA becomes 0x55.
    const auto out = assemble(SPIMODE_MONO_TXT, 2, {frame(SANE_FRAME_GRAY, 1, 11, 2, 1)}, {line});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (std::vector<BYTE>{0x55, 0x40}));
}

TEST(Lines, SixteenBitSamplesKeepTheirHighByte)
{
    std::vector<BYTE> gray(6), rgb(12);
    // Copied in host byte order, as SANE delivers 16-bit samples; 0x12FF becomes 0x12 and 0xE0FF
    // becomes 0xE0.
    const std::uint16_t g[3] = {0x12FF, 0xAB00, 0xFFFF};
    std::memcpy(gray.data(), g, 6);
    const std::uint16_t c[6] = {0x0100, 0x0200, 0x0300, 0xF000, 0xE0FF, 0xD080};
    std::memcpy(rgb.data(), c, 12);
    EXPECT_EQ(assemble(SPIMODE_GRAY256, 3, {frame(SANE_FRAME_GRAY, 16, 3, 6, 1)}, {gray})[0],
              (std::vector<BYTE>{0x12, 0xAB, 0xFF}));
    EXPECT_EQ(assemble(SPIMODE_COLOR16M, 6, {frame(SANE_FRAME_RGB, 16, 2, 12, 1)}, {rgb})[0],
              (std::vector<BYTE>{1, 2, 3, 0xF0, 0xE0, 0xD0}));
}

TEST(Lines, ThreePassFramesBecomeTripletsInAnyFrameOrder)
{
    // Two lines of two pixels; frames blue, red, green.
    auto f = [](SANE_Frame c) {
        auto p = frame(c, 8, 2, 2, 2);
        // Green is fed last, so only its frame is marked as the last.
        p.last_frame = c == SANE_FRAME_GREEN;
        return p;
    };
    const auto out =
        assemble(SPIMODE_COLOR16M, 6, {f(SANE_FRAME_BLUE), f(SANE_FRAME_RED), f(SANE_FRAME_GREEN)},
                 {{30, 31, 32, 33}, {10, 11, 12, 13}, {20, 21, 22, 23}});
    ASSERT_EQ(out.size(), 2u);
    // Each pixel comes out in red, green, blue order whatever the frame order: red 10, green 20,
    // blue 30.
    EXPECT_EQ(out[0], (std::vector<BYTE>{10, 20, 30, 11, 21, 31}));
    EXPECT_EQ(out[1], (std::vector<BYTE>{12, 22, 32, 13, 23, 33}));
}

TEST(Lines, LinesArePaddedOrCutToTheReportedLengthAndPaddingBytesSkipped)
{
    // bytes_per_line 4 for 3 pixels: the fourth byte is the frame's padding.
    const std::vector<BYTE> data = {1, 2, 3, 99, 4, 5, 6, 99};
    // Chunks of 3 bytes cut across the 4-byte frame lines; the padding byte 99 is dropped and the
    // 5-byte raw line is filled with zeros.
    const auto longer =
        assemble(SPIMODE_GRAY256, 5, {frame(SANE_FRAME_GRAY, 8, 3, 4, 2)}, {data}, 3);
    ASSERT_EQ(longer.size(), 2u);
    EXPECT_EQ(longer[1], (std::vector<BYTE>{4, 5, 6, 0, 0}));
    // A 2-byte raw line keeps only the first two pixels.
    const auto shorter = assemble(SPIMODE_GRAY256, 2, {frame(SANE_FRAME_GRAY, 8, 3, 4, 2)}, {data});
    EXPECT_EQ(shorter[0], (std::vector<BYTE>{1, 2}));
}

TEST(Lines, OtherFormatsAreConvertedToTheMode)
{
    // RGB into gray (luminance) and line art (luminance >= 128 is white);
    // gray into colour triplets.
    const std::vector<BYTE> rgb = {255, 255, 255, 0, 0, 0, 200, 100, 50};
    // The weights 77, 150 and 29 add up to 256; for 200, 100, 50 that is (15400 + 15000 + 1450 +
    // 128) >> 8 = 124.
    EXPECT_EQ(assemble(SPIMODE_GRAY256, 3, {frame(SANE_FRAME_RGB, 8, 3, 9, 1)}, {rgb})[0],
              (std::vector<BYTE>{255, 0, (77 * 200 + 150 * 100 + 29 * 50 + 128) >> 8}));
    // In the raw line a set bit is white: white gives 1, black 0, and luminance 124 falls below
    // 128, so 100 in the top bits is 0x80.
    EXPECT_EQ(assemble(SPIMODE_MONO_TXT, 1, {frame(SANE_FRAME_RGB, 8, 3, 9, 1)}, {rgb})[0],
              (std::vector<BYTE>{0x80}));
    EXPECT_EQ(assemble(SPIMODE_COLOR16M, 6, {frame(SANE_FRAME_GRAY, 8, 2, 2, 1)}, {{7, 9}})[0],
              (std::vector<BYTE>{7, 7, 7, 9, 9, 9}));
    // 127 is black and 128 white, so 0, 1, 1 in the top bits give 0x60.
    EXPECT_EQ(
        assemble(SPIMODE_MONO_TXT, 1, {frame(SANE_FRAME_GRAY, 8, 3, 3, 1)}, {{127, 128, 255}})[0],
        (std::vector<BYTE>{0x60}));
}

} // namespace
