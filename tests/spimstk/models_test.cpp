// The models' widths, mode offers, resolutions and raw line lengths.
#include <spimstk/spimstk.h>

#include <gtest/gtest.h>

namespace {

using namespace spimstk;

// Classes are indexed 0 to 8, and index 9 gives a null pointer.
TEST(Models, NineClassesWithTheirWidthsAndKinds)
{
    struct Row
    {
        USHORT width;
        Kind kind;
    };
    // One row per class, in index order.
    const Row rows[9] = {{64, Kind::BlackWhite},  {105, Kind::BlackWhite}, {128, Kind::BlackWhite},
                         {216, Kind::BlackWhite}, {105, Kind::Gray},       {216, Kind::Gray},
                         {64, Kind::Colour},      {105, Kind::Colour},     {216, Kind::Colour}};
    for (USHORT t = 0; t < 9; ++t) {
        const ScannerClass *c = scanner_class(t);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->widthMM, rows[t].width) << t;
        EXPECT_EQ(c->kind, rows[t].kind) << t;
    }
    EXPECT_STREQ(scanner_class(7)->name, "105 mm Farb-Scanner");
    EXPECT_EQ(scanner_class(9), nullptr);
}

TEST(Models, ModeOffersByFamilyAndKind)
{
    // offered_modes takes the family first and the class second; family 4 offers more modes for
    // class 4 than for class 1, and more again for class 7.
    EXPECT_EQ(offered_modes(4, 1), 0x0009);
    EXPECT_EQ(offered_modes(4, 4), 0x0079);
    EXPECT_EQ(offered_modes(4, 7), 0x077F);
    EXPECT_EQ(offered_modes(9, 5), 0x0079);
    EXPECT_EQ(offered_modes(1, 0), 0x0441); // the fixed list whatever the class
    // Family 2 offers no mode at all, even for a colour class.
    EXPECT_EQ(offered_modes(2, 7), 0);
    EXPECT_EQ(offered_modes(4, 9), 0x077F); // a class without a text: like class 7
    // Classes 0, 4 and 8, one of each kind, stand in MONO_TXT, GRAY256 and COLOR16M.
    EXPECT_EQ(default_switch_mode(0), SPIMODE_MONO_TXT);
    EXPECT_EQ(default_switch_mode(4), SPIMODE_GRAY256);
    EXPECT_EQ(default_switch_mode(8), SPIMODE_COLOR16M);
}

TEST(Models, Resolutions)
{
    EXPECT_EQ(resolutions(1, SPIMODE_GRAY256), (std::vector<USHORT>{100, 200, 300, 400}));
    EXPECT_TRUE(resolutions(1, SPIMODE_GRAY16).empty());
    // 4096 colours stop at 200 dpi, which is also their default, while full colour on family 9
    // goes up to 800.
    EXPECT_EQ(resolutions(4, SPIMODE_COLOR4K), (std::vector<USHORT>{50, 100, 150, 200}));
    EXPECT_EQ(resolutions(9, SPIMODE_COLOR16M).back(), 800);
    EXPECT_EQ(resolutions(4, SPIMODE_MONO_HT).back(), 400);
    EXPECT_EQ(default_resolution(4, SPIMODE_COLOR4K), 200);
    EXPECT_EQ(default_resolution(4, SPIMODE_GRAY256), 400);
}

// A 105-mm head: 1653 pixels at 400 dpi, 826 at 200, 413 at 100.
TEST(Models, RawLineLengthsOfA105mmHead)
{
    struct Row
    {
        BYTE family;
        USHORT mode, dpi, bytes;
    };
    // Worked lengths: MONO_TXT at 400 dpi packs 1653 pixels into 207 bytes; GRAY16 at 800 is taken
    // at 400 with two pixels a byte, giving 827; COLOR4K at 200 has 826 pixels at a byte and a
    // half each, giving 1239; COLOR_TXT at 200 needs 104 bytes per colour, giving 312.
    const Row rows[] = {
        {4, SPIMODE_MONO_TXT, 400, 207},  {4, SPIMODE_MONO_HT, 100, 52},
        {4, SPIMODE_COLOR_HT, 400, 621},  {4, SPIMODE_COLOR_TXT, 200, 312},
        {4, SPIMODE_GRAY16, 400, 827},    {4, SPIMODE_GRAY16, 800, 827},
        {4, SPIMODE_GRAY64, 300, 1240},   {4, SPIMODE_GRAY256, 400, 1653},
        {4, SPIMODE_GRAY256, 600, 1653},  {4, SPIMODE_COLOR4K, 200, 1239},
        {4, SPIMODE_COLOR4K, 50, 309},    {4, SPIMODE_COLOR256K, 100, 1239},
        {4, SPIMODE_COLOR16M, 100, 1239}, {4, SPIMODE_COLOR16M, 200, 2478},
        {4, SPIMODE_COLOR16M, 300, 3304}, {4, SPIMODE_COLOR16M, 800, 3304},
        {1, SPIMODE_COLOR16M, 400, 1650}, {1, SPIMODE_MONO_TXT, 100, 1650},
    };
    for (const Row &r : rows)
        EXPECT_EQ(bytes_per_line(r.family, r.mode, r.dpi, 105), r.bytes)
            << "family " << int(r.family) << " mode " << r.mode << " at " << r.dpi;
    // An odd pixel count ends in two bytes: 64 mm at 100 dpi is 251 pixels.
    EXPECT_EQ(bytes_per_line(4, SPIMODE_COLOR4K, 100, 64), 3 * 125 + 2);
}

} // namespace
