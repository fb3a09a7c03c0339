// Text: placement by the DT_* flags, extents, line and word breaks,
// mnemonics, sizes. Glyph shapes are the font's business; these tests look at
// where ink falls, never at single pels of a glyph.

#include "gpi_fixture.h"

#include <string>

using namespace gpitest;

namespace {

// Bounds start out of range (left and bottom at 1 << 30, right and top at -1), so the first
// differing pel sets all four through min and max; with no ink they keep these values, so check
// any() before reading them.
struct Ink
{
    LONG left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
    int count = 0;
    bool any() const { return count > 0; }
};

// The extent of pels that differ from `paper` in the window's rectangle r.
Ink ink_in(const RECTL &r, ULONG paper)
{
    Ink k;
    // The rectangle is half-open and the window is read at desktop offset (100, 100): kAll scans x
    // 0..199 and y 0..149, and a pel at window (5, 7) is read from desktop (105, 107).
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        for (LONG x = r.xLeft; x < r.xRight; ++x)
            if (zev::gpi::desktop_pel(100 + x, 100 + y) != paper) {
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.bottom = std::min(k.bottom, y);
                k.top = std::max(k.top, y);
                ++k.count;
            }
    return k;
}

constexpr RECTL kAll{0, 0, 200, 150};

} // namespace

class GpiTextTest : public GpiTest
{
  protected:
    void SetUp() override
    {
        GpiTest::SetUp();
        // Every test starts on white paper, so comparing against 0xFFFFFF finds only what the test
        // itself drew.
        WinFillRect(win, &kAll, CLR_WHITE);
    }
};

TEST_F(GpiTextTest, AlignmentPlacesTheTextInItsRectangle)
{
    const RECTL box{20, 40, 180, 80};
    const char *text = "Scanner";
    const LONG w = zev::gpi::text_width(win, -1, text);
    ASSERT_GT(w, 20);
    struct Case
    {
        ULONG flags;
        LONG left_min, left_max; // where the ink starts
    };
    // The box is 160 wide from x 20; for w = 50 the centred case accepts a left edge of 74..77 and
    // the right-aligned case 129..132, a pel or two either way for the glyph's side bearing.
    for (const Case &c :
         {Case{DT_LEFT | DT_VCENTER, 20, 22},
          Case{DT_CENTER | DT_VCENTER, 20 + (160 - w) / 2 - 1, 20 + (160 - w) / 2 + 2},
          Case{DT_RIGHT | DT_VCENTER, 180 - w - 1, 180 - w + 2}}) {
        SCOPED_TRACE(c.flags);
        WinFillRect(win, &kAll, CLR_WHITE);
        RECTL r = box;
        // The result is the count of characters consumed, here all 7 of "Scanner".
        EXPECT_EQ(WinDrawText(win, -1, text, &r, CLR_BLACK, CLR_WHITE, c.flags), 7);
        const Ink k = ink_in(kAll, 0xFFFFFF);
        ASSERT_TRUE(k.any());
        EXPECT_GE(k.left, c.left_min);
        EXPECT_LE(k.left, c.left_max);
        EXPECT_LE(k.right, k.left + w);
        // Vertically centred: the ink's middle near the box's middle.
        EXPECT_NEAR((k.bottom + k.top) / 2, 60, 4);
    }
    // Top and bottom.
    WinFillRect(win, &kAll, CLR_WHITE);
    RECTL r = box;
    WinDrawText(win, -1, text, &r, CLR_BLACK, CLR_WHITE, DT_TOP);
    // DT_TOP puts the ink's top within 5 pels of the box's top edge at 80; DT_BOTTOM below puts
    // its bottom within 4 of 40.
    EXPECT_GE(ink_in(kAll, 0xFFFFFF).top, 75);
    WinFillRect(win, &kAll, CLR_WHITE);
    WinDrawText(win, -1, text, &r, CLR_BLACK, CLR_WHITE, DT_BOTTOM);
    EXPECT_LE(ink_in(kAll, 0xFFFFFF).bottom, 44);
}

TEST_F(GpiTextTest, QueryExtentMeasuresWithoutDrawing)
{
    RECTL r{10, 10, 190, 140};
    const char *text = "Hilfe für Hilfefunktion...";
    // strlen counts bytes, so a multi-byte umlaut counts more than once, and the call's result is
    // compared with that byte count.
    const LONG n = static_cast<LONG>(std::strlen(text));
    EXPECT_EQ(
        WinDrawText(win, -1, text, &r, CLR_BLACK, CLR_WHITE, DT_LEFT | DT_TOP | DT_QUERYEXTENT), n);
    EXPECT_EQ(r.xLeft, 10);
    EXPECT_EQ(r.xRight - r.xLeft, zev::gpi::text_width(win, -1, text));
    // The query keeps the left and top edges and moves xRight and yBottom in to the text's extent,
    // drawing nothing.
    EXPECT_EQ(r.yTop, 140);
    EXPECT_EQ(r.yTop - r.yBottom, zev::gpi::text_height(win));
    EXPECT_FALSE(ink_in(kAll, 0xFFFFFF).any());

    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(win, n, text, TXTBOX_COUNT, box));
    EXPECT_EQ(box[TXTBOX_CONCAT].x, r.xRight - r.xLeft);
    EXPECT_EQ(box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y, zev::gpi::text_height(win));
    FONTMETRICS fm{};
    ASSERT_TRUE(GpiQueryFontMetrics(win, sizeof fm, &fm));
    EXPECT_EQ(fm.lMaxBaselineExt, zev::gpi::text_height(win));
    EXPECT_EQ(fm.lMaxAscender + fm.lMaxDescender, fm.lMaxBaselineExt);
    EXPECT_GT(fm.lAveCharWidth, 3);
    // The nominal size is in tenths of a point, so 100 is the 10-point font that
    // set_font("10.Helv") selects again below.
    EXPECT_EQ(fm.sNominalPointSize, 100);
}

TEST_F(GpiTextTest, WordBreakDrawsOneLineOfWholeWordsPerCall)
{
    const std::string text = "Der Scanner wird vorgewärmt, bitte warten Sie einen Moment.";
    const RECTL box{10, 10, 110, 140};
    RECTL r = box;
    const LONG line_h = zev::gpi::text_height(win);
    size_t done = 0;
    int lines = 0;
    // Each call draws one line into r and returns how many bytes it used; the loop skips those
    // bytes and lowers r's top by one line height before drawing the rest.
    while (done < text.size()) {
        const LONG n = WinDrawText(win, static_cast<LONG>(text.size() - done), text.data() + done,
                                   &r, CLR_BLACK, CLR_WHITE, DT_LEFT | DT_TOP | DT_WORDBREAK);
        ASSERT_GT(n, 0);
        const std::string line = text.substr(done, static_cast<size_t>(n));
        // Each piece ends at a word's end (with its blanks) or at the text's end.
        if (done + static_cast<size_t>(n) < text.size()) {
            EXPECT_EQ(line.back(), ' ') << line;
        }
        // The allowance of one blank's width covers the trailing blank that each piece keeps.
        EXPECT_LE(zev::gpi::text_width(win, -1, line.c_str()),
                  100 + zev::gpi::text_width(win, -1, " "))
            << line;
        done += static_cast<size_t>(n);
        r.yTop -= line_h;
        ++lines;
    }
    EXPECT_GE(lines, 3);
    const Ink k = ink_in(kAll, 0xFFFFFF);
    EXPECT_GE(k.left, 10);
    EXPECT_LT(k.right, 110); // clipped to the rectangle at worst
    // With at least three lines drawn from the top at 140, the lowest ink lies at or below the
    // third line's top.
    EXPECT_LE(k.bottom, 140 - 2 * line_h);

    // A word longer than the line is drawn whole (clipped), never split.
    r = RECTL{10, 10, 30, 140};
    // 22 is the 20 letters of the long word plus its two blanks; "x" is left for a following call.
    EXPECT_EQ(WinDrawText(win, -1, "Supercalifragilistic  x", &r, CLR_BLACK, CLR_WHITE,
                          DT_LEFT | DT_WORDBREAK),
              22);

    // Line ends count as consumed: "\n" and "\r\n".
    r = box;
    // The line end is consumed with the text before it, one byte for "\n" and two for "\r\n"; a
    // length of 0 draws nothing and returns 0.
    EXPECT_EQ(WinDrawText(win, -1, "ab\ncd", &r, CLR_BLACK, CLR_WHITE, DT_LEFT), 3);
    EXPECT_EQ(WinDrawText(win, -1, "ab\r\ncd", &r, CLR_BLACK, CLR_WHITE, DT_LEFT), 4);
    EXPECT_EQ(WinDrawText(win, 0, "ab", &r, CLR_BLACK, CLR_WHITE, DT_LEFT), 0);
}

TEST_F(GpiTextTest, MnemonicTildeIsNotDrawnButUnderlines)
{
    RECTL a{0, 0, 100, 30}, b{0, 60, 100, 90};
    // 8 counts the tilde as well, plus the "Ö" and the 5 letters after it, as bytes.
    EXPECT_EQ(WinDrawText(win, -1, "~Öffnen", &a, CLR_BLACK, CLR_WHITE, DT_MNEMONIC | DT_VCENTER),
              8);
    WinDrawText(win, -1, "Öffnen", &b, CLR_BLACK, CLR_WHITE, DT_VCENTER);
    const Ink with = ink_in(RECTL{0, 0, 100, 30}, 0xFFFFFF);
    const Ink without = ink_in(RECTL{0, 60, 100, 90}, 0xFFFFFF);
    EXPECT_EQ(with.right, without.right); // no room taken by the tilde
    EXPECT_GT(with.count, without.count); // the underline
    // The bottoms are compared relative to each rectangle's base (0 and 60): the underline reaches
    // at least as low as the plain text.
    EXPECT_LE(with.bottom - 0, without.bottom - 60);
}

TEST_F(GpiTextTest, SizesAndEncodings)
{
    const char *text = "Einstellungen";
    const LONG w10 = zev::gpi::text_width(win, -1, text);
    const LONG h10 = zev::gpi::text_height(win);
    // Fonts are named as size, dot, face; a name without a size, or with size 0, is refused below.
    ASSERT_TRUE(zev::gpi::set_font(win, "8.Helv"));
    EXPECT_LT(zev::gpi::text_width(win, -1, text), w10);
    EXPECT_LT(zev::gpi::text_height(win), h10);
    EXPECT_FALSE(zev::gpi::set_font(win, "Helv"));
    EXPECT_FALSE(zev::gpi::set_font(win, "0.Helv"));
    ASSERT_TRUE(zev::gpi::set_font(win, "10.Helv"));
    EXPECT_EQ(zev::gpi::text_width(win, -1, text), w10);

    // "Ö" in UTF-8 is one character; the same byte alone is taken as Latin-1.
    const LONG o = zev::gpi::text_width(win, -1, "Ö");
    EXPECT_GT(o, 0);
    // A lone 0xD6 byte is not valid UTF-8, so it is read as a Latin-1 character and measures like
    // "Ö"; a following "x" adds only its own width.
    EXPECT_EQ(zev::gpi::text_width(win, -1, "\xD6"), o);
    EXPECT_EQ(zev::gpi::text_width(win, -1, "\xD6x"), o + zev::gpi::text_width(win, -1, "x"));
}

TEST_F(GpiTextTest, CharStringAtDrawsOnTheBaseLineAndMovesOn)
{
    GpiSetColor(win, CLR_BLUE);
    POINTL at{10, 50};
    // The point is the baseline's start; the current position then moves on by the text's width on
    // the same baseline.
    ASSERT_EQ(GpiCharStringAt(win, &at, 4, "Info"), GPI_OK);
    POINTL now{};
    GpiQueryCurrentPosition(win, &now);
    EXPECT_EQ(now.x, 10 + zev::gpi::text_width(win, 4, "Info"));
    EXPECT_EQ(now.y, 50);
    const Ink k = ink_in(kAll, 0xFFFFFF);
    ASSERT_TRUE(k.any());
    EXPECT_EQ(k.bottom, 50); // no descenders in "Info"
    EXPECT_GT(k.top, 55);
    // More than 10 pels of ink lie at or above y 50, so the glyphs stand on the baseline rather
    // than hanging below it.
    EXPECT_GT(ink_in(kAll, 0xFFFFFF).count - ink_in(RECTL{0, 0, 200, 50}, 0xFFFFFF).count, 10);
    ASSERT_EQ(GpiCharString(win, 1, "!"), GPI_OK);
    GpiQueryCurrentPosition(win, &now);
    EXPECT_EQ(now.x, 10 + zev::gpi::text_width(win, 5, "Info!"));
}

TEST_F(GpiTextTest, TextStaysInsideItsRectangleAndErasesIt)
{
    // The text is far wider than this 20 by 10 rectangle; DT_ERASERECT fills all of it with
    // yellow, so the ink's bounds equal the rectangle exactly (right and top are inclusive, hence
    // 69 and 59).
    RECTL r{50, 50, 70, 60};
    WinDrawText(win, -1, "Ein sehr langer Text, der nicht passt", &r, CLR_BLACK, CLR_YELLOW,
                DT_LEFT | DT_VCENTER | DT_ERASERECT);
    const Ink k = ink_in(kAll, 0xFFFFFF);
    EXPECT_EQ(k.left, 50);
    EXPECT_EQ(k.right, 69);
    EXPECT_EQ(k.bottom, 50);
    EXPECT_EQ(k.top, 59);
    EXPECT_GT(ink_in(RECTL{50, 50, 70, 60}, 0xFFFF00).count, 0);
    // Colours from the space with DT_TEXTATTRS, and bad colours refused.
    EXPECT_EQ(WinDrawText(win, -1, "x", &r, 99, CLR_WHITE, DT_LEFT), 0);
    GpiSetColor(win, 99);
    EXPECT_EQ(WinDrawText(win, -1, "x", &r, 99, 99, DT_LEFT | DT_TEXTATTRS), 1);
}
