// Brushes, rectangles and the painting tools.
#include "draw_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace drawtest;

namespace {

// The brush keeps its mask as weights[row][column], so weights[0][1] is the second entry, 128, and
// weights[1][1] is the fifth, 1; a new brush starts with value 0 and a black colour.
TEST(Brush, HoldsMaskAndOneBlendTablePerWeight)
{
    auto b = make_brush(3, 2, {0, 128, 255, 128, 1, 0});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->cx, 3);
    EXPECT_EQ(b->cy, 2);
    EXPECT_EQ(b->weights[0][1], 128);
    EXPECT_EQ(b->weights[1][1], 1);
    EXPECT_EQ(b->value, 0);
    EXPECT_EQ(b->color.blue | b->color.green | b->color.red, 0);
    int tables = 0;
    // Only the distinct weights 0, 1, 128 and 255 get tables: the repeated 128 and the repeated 0
    // share one, so six cells give four tables and an unused weight such as 7 stays null.
    for (int w = 0; w < 256; ++w) tables += b->blendtab[w] != nullptr;
    EXPECT_EQ(tables, 4); // 0, 1, 128, 255
    ASSERT_EQ(b->blendtab[7], nullptr);

    // w * d / 255, remainder rounded away from zero.
    const LONG *t128 = b->blendtab[128];
    // The table is indexed by a signed difference from -255 to 255, so the pointer sits
    // mid-storage and negative indices like t128[-255] are valid.
    EXPECT_EQ(t128[0], 0);
    EXPECT_EQ(t128[255], 128);
    EXPECT_EQ(t128[-255], -128);
    // 128 * 1 / 255 is about 0.5, and any remainder rounds away from zero, so the smallest
    // difference still moves the pixel by one.
    EXPECT_EQ(t128[1], 1);
    EXPECT_EQ(t128[-1], -1);
    EXPECT_EQ(t128[2], 2);    // 256 / 255 -> 2
    EXPECT_EQ(t128[127], 64); // 16256 / 255 = 63.7 -> 64
    // Over the whole signed range, weight 255 gives the difference unchanged, weight 0 gives
    // nothing, and weight 1 gives only the sign, because every nonzero remainder rounds up in
    // magnitude.
    for (int d = -255; d <= 255; ++d) {
        EXPECT_EQ(b->blendtab[255][d], d);
        EXPECT_EQ(b->blendtab[0][d], 0);
        EXPECT_EQ(b->blendtab[1][d], d > 0 ? 1 : d < 0 ? -1 : 0);
    }
}

TEST(Brush, RefusesMasksItCannotTabulate)
{
    // Preset to a non-null value so the refusal can be seen writing null into the out pointer.
    PYXBRUSH *b = reinterpret_cast<PYXBRUSH *>(1);
    const LONG w[] = {10, 256};
    // Weight 256 cannot be tabulated, since tables are indexed 0..255; a negative weight, a zero
    // width or a negative height are refused the same way.
    EXPECT_EQ(PyxCreateBrush(&b, 2, 1, w), PYXERR_PARAM);
    EXPECT_EQ(b, nullptr);
    const LONG neg[] = {-1};
    EXPECT_EQ(PyxCreateBrush(&b, 1, 1, neg), PYXERR_PARAM);
    EXPECT_EQ(PyxCreateBrush(&b, 0, 1, w), PYXERR_PARAM);
    EXPECT_EQ(PyxCreateBrush(&b, 1, -2, w), PYXERR_PARAM);
    // Deleting a null brush is accepted and returns 0.
    EXPECT_EQ(PyxDeleteBrush(nullptr), 0);
}

TEST(Brush, SetColorKeepsColourWhenNoneGiven)
{
    auto b = make_brush(1, 1, {255});
    const RGBCOLOR c{1, 2, 3};
    // A null colour changes only the value, so the colour set by the first call survives the
    // second.
    EXPECT_EQ(PyxSetBrushColor(b.get(), 7, &c), 0);
    EXPECT_EQ(PyxSetBrushColor(b.get(), 9, nullptr), 0);
    EXPECT_EQ(b->value, 9);
    EXPECT_EQ(b->color.blue, 1);
    EXPECT_EQ(b->color.green, 2);
    EXPECT_EQ(b->color.red, 3);
}

TEST(Rect, Helpers)
{
    // PYXRECT fields run left, right, top, bottom, as the offset shows: 1,5 moves to 11,15 and 2,6
    // to 0,4.
    PYXRECT r{1, 5, 2, 6};
    EXPECT_EQ(PyxOffsetRect(&r, 10, -2), 0);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.right, 15);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 4);
    // Inflating moves every edge outward: 11..15 by 1 gives 10..16, and 0..4 by 2 gives -2..6.
    EXPECT_EQ(PyxInflateRect(&r, 1, 2), 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(r.bottom, 6);
    EXPECT_EQ(PyxIsRectEmpty(&r), 0);
    EXPECT_EQ(PyxEmptyRect(&r), 0);
    EXPECT_EQ(PyxIsRectEmpty(&r), 1);
    // Equal left and right make the rectangle empty even though its height is 9.
    const PYXRECT flat{3, 3, 0, 9};
    EXPECT_EQ(PyxIsRectEmpty(&flat), 1);
}

TEST(Rect, Intersect)
{
    // Rectangles that only touch at an edge give all zeros rather than a zero-width strip, so
    // right and bottom act as exclusive bounds.
    struct Case
    {
        PYXRECT a, b, want;
    } cases[] = {
        {{0, 10, 0, 10}, {5, 15, 3, 4}, {5, 10, 3, 4}},
        {{0, 10, 0, 10}, {10, 20, 0, 10}, {0, 0, 0, 0}}, // touching at an edge
        {{0, 10, 0, 10}, {0, 10, 10, 20}, {0, 0, 0, 0}},
        {{-5, 3, -5, 3}, {-10, 0, 1, 30}, {-5, 0, 1, 3}},
        {{0, 10, 0, 10}, {20, 30, 20, 30}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        // Every field is preset to 9, so a field the call did not write would fail the comparison.
        PYXRECT out{9, 9, 9, 9};
        EXPECT_EQ(PyxIntersectRect(&out, &c.a, &c.b), 0);
        EXPECT_EQ(out.left, c.want.left);
        EXPECT_EQ(out.right, c.want.right);
        EXPECT_EQ(out.top, c.want.top);
        EXPECT_EQ(out.bottom, c.want.bottom);
        PYXRECT in_place = c.a;
        // The output may alias the first input, and the result must match the separate-output
        // case.
        PyxIntersectRect(&in_place, &in_place, &c.b);
        EXPECT_EQ(in_place.left, c.want.left);
        EXPECT_EQ(in_place.bottom, c.want.bottom);
    }
}

} // namespace

namespace {

using Points = std::vector<std::pair<LONG, LONG>>;

// The pixels a one-cell brush sets on an empty 8-bit palette image.
Points line_pixels(LONG x1, LONG y1, LONG x2, LONG y2, LONG size = 16)
{
    // The image starts zeroed, so each nonzero byte afterwards is a pixel the line set; the
    // one-cell full-weight brush writes value 1 unblended, and anything off the image is clipped
    // away.
    auto img = make_image(size, size, 8, 3);
    auto b = make_brush(1, 1, {255});
    PyxSetBrushColor(b.get(), 1, nullptr);
    EXPECT_EQ(PyxDrawLine(img.get(), x1, y1, x2, y2, b.get()), 0);
    Points pts;
    // The row-major scan yields the points already sorted by row and then column, the order the
    // expected lists use.
    for (LONG y = 0; y < size; ++y)
        for (LONG x = 0; x < size; ++x)
            if (row(img, y)[x]) pts.emplace_back(x, y);
    return pts;
}

TEST(DrawLine, WalkAndTieRules)
{
    struct Case
    {
        LONG x1, y1, x2, y2;
        Points want; // sorted by row, then column
    } cases[] = {
        {5, 5, 5, 5, {{5, 5}}},
        // Rising (y grows with x): a decision value of 0 moves y.
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        // Falling: a decision value of 0 keeps y.
        {0, 2, 4, 0, {{4, 0}, {2, 1}, {3, 1}, {0, 2}, {1, 2}}},
        // |dx| = |dy| walks along y and moves x at every point.
        {3, 0, 0, 3, {{3, 0}, {2, 1}, {1, 2}, {0, 3}}},
        // Steep lines move x by the same rules.
        {0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {2, 0, 0, 4, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}},
        {1, 3, 6, 3, {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
    };
    // Each case is drawn from both ends, so the tie rules must pick the same pixels whichever
    // endpoint the walk starts from.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2);
        EXPECT_EQ(line_pixels(c.x1, c.y1, c.x2, c.y2), c.want);
        EXPECT_EQ(line_pixels(c.x2, c.y2, c.x1, c.y1), c.want);
    }
}

TEST(DrawLine, BothDirectionsCoverTheSamePixels)
{
    std::mt19937 rng(7);
    // Endpoints range from -3 to 20 on an 18-pixel image, so lines often start, end or run
    // entirely outside it on every side.
    for (int k = 0; k < 200; ++k) {
        const LONG x1 = uniform(rng, -3, 20), y1 = uniform(rng, -3, 20);
        const LONG x2 = uniform(rng, -3, 20), y2 = uniform(rng, -3, 20);
        EXPECT_EQ(line_pixels(x1, y1, x2, y2, 18), line_pixels(x2, y2, x1, y1, 18));
    }
}

TEST(DrawLine, BlendsOnceAtEveryPoint)
{
    auto img = make_image(4, 4, 24, 4);
    auto b = make_brush(1, 1, {128});
    const RGBCOLOR white{255, 255, 255};
    PyxSetBrushColor(b.get(), 0, &white);
    // A zero-length line stamps its point exactly once; a second stamp there would change the
    // pixel again.
    PyxDrawLine(img.get(), 1, 1, 1, 1, b.get());
    EXPECT_EQ(pixel(img, 1, 1), 0x808080); // one stamp: 255 * 128 / 255
    PyxDrawLine(img.get(), 1, 1, 1, 1, b.get());
    // The second stroke blends the remaining difference: 255 - 128 = 127, and 127 * 128 / 255 =
    // 63.75, rounded up to 64, gives 192 = 0xC0.
    EXPECT_EQ(pixel(img, 1, 1), 0xC0C0C0); // 128 + 127 * 128 / 255 rounded up
    EXPECT_EQ(pixel(img, 0, 1), 0);
}

TEST(DrawLine, StampsByFormat)
{
    // A 3 x 1 brush with a hole: cell weights 255, 0, 64, centred on x.
    auto b = make_brush(3, 1, {255, 0, 64});
    // RGBCOLOR lists blue, green, red, so this colour reads back through pixel() as 0xF02010.
    const RGBCOLOR c{0x10, 0x20, 0xF0};
    PyxSetBrushColor(b.get(), 0x1B, &c);

    auto rgb = make_image(5, 1, 24, 4);
    PyxDrawLine(rgb.get(), 2, 0, 2, 0, b.get());
    // Weight 255 copies the colour outright, while the weight-0 centre leaves its pixel black.
    EXPECT_EQ(pixel(rgb, 1, 0), 0xF02010);
    EXPECT_EQ(pixel(rgb, 2, 0), 0);
    EXPECT_EQ(pixel(rgb, 3, 0), 0x3D0905); // (240, 32, 16) * 64 / 255, rounded up

    auto gray = make_image(5, 1, 8, 2);
    row(gray, 0)[3] = 200;
    PyxDrawLine(gray.get(), 2, 0, 2, 0, b.get());
    EXPECT_EQ(row(gray, 0)[1], 0x1B);
    // A weight-64 blend toward 0x1B = 27 from 200 gives 64 * -173 = -11072; dividing by 255 gives
    // -43.4, which rounds away from zero to -44, so the pixel ends at 156.
    EXPECT_EQ(row(gray, 0)[3], 200 + (64 * (0x1B - 200) - 254) / 255);

    auto pal = make_image(5, 1, 8, 3);
    // Palette pixels are not blended: any nonzero weight, even 64, writes the brush value
    // outright.
    PyxDrawLine(pal.get(), 2, 0, 2, 0, b.get());
    EXPECT_EQ(row(pal, 0)[1], 0x1B);
    EXPECT_EQ(row(pal, 0)[2], 0);
    EXPECT_EQ(row(pal, 0)[3], 0x1B);

    auto nib = make_image(5, 1, 4, 3);
    row(nib, 0)[0] = 0x77;
    row(nib, 0)[1] = 0x77;
    // With 4 bits, the value 0x1B writes only its low nibble, B, into pixels 1 and 3; both are low
    // nibbles, so the high nibbles 7 stay and each byte becomes 0x7B.
    PyxDrawLine(nib.get(), 2, 0, 2, 0, b.get());
    EXPECT_EQ(row(nib, 0)[0], 0x7B);
    EXPECT_EQ(row(nib, 0)[1], 0x7B);

    auto bits = make_image(5, 1, 1, 1);
    PyxDrawLine(bits.get(), 2, 0, 2, 0, b.get());
    // Bits are numbered from the top of the byte, so pixels 1 and 3 are 0x40 | 0x10 = 0x50; value
    // 0 clears those same two bits, turning 0xFF into 0xAF.
    EXPECT_EQ(row(bits, 0)[0], 0x50);
    PyxSetBrushColor(b.get(), 0, nullptr);
    row(bits, 0)[0] = 0xFF;
    PyxDrawLine(bits.get(), 2, 0, 2, 0, b.get());
    EXPECT_EQ(row(bits, 0)[0], 0xAF);
}

TEST(DrawLine, ClipsAtEveryEdge)
{
    auto img = make_image(6, 5, 8, 3);
    // A full 3 x 3 brush reaches one pixel around each point of the walk, so a line from (-1,-1)
    // to (6,5) still paints the corners (0,0) and (5,4).
    auto b = make_brush(3, 3, std::vector<LONG>(9, 255));
    PyxSetBrushColor(b.get(), 9, nullptr);
    EXPECT_EQ(PyxDrawLine(img.get(), -1, -1, 6, 5, b.get()), 0);
    // A line near the bottom of the 32-bit range lies far left of the image; it returns 0 and
    // leaves the checked pixels as they were.
    EXPECT_EQ(PyxDrawLine(img.get(), INT32_MIN, 0, INT32_MIN + 3, 2, b.get()), 0);
    EXPECT_EQ(row(img, 0)[0], 9);
    EXPECT_EQ(row(img, 4)[5], 9);
    EXPECT_EQ(row(img, 4)[0], 0);
}

TEST(CopyPixels, ClipsBothPatchesAndBlendsByFormat)
{
    auto src = make_image(4, 4, 8, 3);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) row(src, y)[x] = static_cast<BYTE>(10 * y + x + 1);
    auto dst = make_image(6, 6, 8, 3);
    auto b = make_brush(3, 3, {255, 255, 255, 255, 0, 255, 255, 255, 255});
    // Source patch centred on (0, 0): its left column and top row lie outside.
    EXPECT_EQ(PyxCopyPixels(dst.get(), src.get(), 3, 3, 0, 0, b.get()), 0);
    EXPECT_EQ(row(dst, 2)[2], 0);
    EXPECT_EQ(row(dst, 2)[3], 0);
    EXPECT_EQ(row(dst, 3)[2], 0);
    EXPECT_EQ(row(dst, 3)[3], 0); // weight 0 in the middle
    EXPECT_EQ(row(dst, 3)[4], 2);
    EXPECT_EQ(row(dst, 4)[3], 11);
    EXPECT_EQ(row(dst, 4)[4], 12);

    // Gray destinations blend toward the source.
    auto gsrc = make_image(1, 1, 8, 2), gdst = make_image(1, 1, 8, 2);
    row(gsrc, 0)[0] = 255;
    auto half = make_brush(1, 1, {128});
    // Weight 128 blends the gray destination from 0 toward 255: 255 * 128 / 255 = 128.
    PyxCopyPixels(gdst.get(), gsrc.get(), 0, 0, 0, 0, half.get());
    EXPECT_EQ(row(gdst, 0)[0], 128);

    // Sub-byte pixels land at their own positions.
    auto bsrc = make_image(9, 1, 1, 1), bdst = make_image(9, 1, 1, 1);
    row(bsrc, 0)[0] = 0x01;
    row(bsrc, 0)[1] = 0x80;
    auto wide = make_brush(2, 1, {255, 255});
    // A two-cell brush covers the centre and the pixel to its left, so destination pixels 0..1
    // take source pixels 7..8, one from each source byte.
    PyxCopyPixels(bdst.get(), bsrc.get(), 1, 0, 8, 0, wide.get());
    EXPECT_EQ(row(bdst, 0)[0], 0xC0); // source bits 7 and 8 to 0 and 1

    auto rgb = make_image(4, 4, 24, 4);
    // An 8-bit palette source cannot paint a 24-bit destination.
    EXPECT_EQ(PyxCopyPixels(rgb.get(), src.get(), 1, 1, 1, 1, b.get()), PYXERR_MISMATCH);
}

TEST(ContrastRect, RaisesAndLowersAwayFromTheSource)
{
    auto src = make_image(3, 1, 8, 2);
    row(src, 0)[0] = 100;
    row(src, 0)[1] = 128;
    row(src, 0)[2] = 200;
    auto dst = make_image(3, 1, 8, 2);
    std::memcpy(row(dst, 0), row(src, 0), 3);
    auto full = make_brush(3, 1, {255, 255, 255});
    // Amount -1 at full weight takes every pixel to mid-gray 128, while amount 0 at full weight
    // drives 100 to 0 and 200 to 255 and leaves 128 alone.
    EXPECT_EQ(PyxContrastRect(dst.get(), src.get(), 1, 0, -1, full.get()), 0);
    EXPECT_EQ(row(dst, 0)[0], 128);
    EXPECT_EQ(row(dst, 0)[1], 128);
    EXPECT_EQ(row(dst, 0)[2], 128);

    std::memcpy(row(dst, 0), row(src, 0), 3);
    EXPECT_EQ(PyxContrastRect(dst.get(), src.get(), 1, 0, 0, full.get()), 0);
    EXPECT_EQ(row(dst, 0)[0], 0);
    EXPECT_EQ(row(dst, 0)[1], 128);
    EXPECT_EQ(row(dst, 0)[2], 255);

    // Weight 128: t = 50, factor F(75) = 2414 when raising, F(25) = 414 when
    // lowering; the destination never moves back.
    std::memcpy(row(dst, 0), row(src, 0), 3);
    auto mid = make_brush(1, 1, {128});
    PyxContrastRect(dst.get(), src.get(), 2, 0, 5, mid.get());
    // 200 - 128 = 72 is scaled by 2414 / 1000 to 173, and 173 + 128 = 301 is limited to 255.
    EXPECT_EQ(row(dst, 0)[2], 255); // 2414 * 72 / 1000 + 128 = 301 -> 255
    PyxContrastRect(dst.get(), src.get(), 0, 0, 5, mid.get());
    // -28 * 2414 / 1000 = -67.6, which truncates toward zero to -67, so the pixel becomes 61.
    EXPECT_EQ(row(dst, 0)[0], 128 - 67); // 2414 * -28 / 1000 = -67
    PyxContrastRect(dst.get(), src.get(), 0, 0, 5, mid.get());
    // The result is worked out from the source pixel, not the destination, so repeating the stroke
    // gives the same 61 again instead of moving further.
    EXPECT_EQ(row(dst, 0)[0], 128 - 67); // a second stroke does not go further
    // Lowering pulls toward mid-gray: 414 * -28 / 1000 + 128 = 117.
    PyxContrastRect(dst.get(), src.get(), 0, 0, -5, mid.get());
    EXPECT_EQ(row(dst, 0)[0], 117);
    row(dst, 0)[0] = 120;
    PyxContrastRect(dst.get(), src.get(), 0, 0, -5, mid.get());
    // Lowering from 120 would give 117, which lies farther from mid-gray than 120, so the
    // destination keeps 120.
    EXPECT_EQ(row(dst, 0)[0], 120);
}

TEST(ContrastRect, RefusesFormatsAndSmallSources)
{
    auto b = make_brush(1, 1, {255});
    auto bits = make_image(4, 4, 1, 1);
    EXPECT_EQ(PyxContrastRect(bits.get(), bits.get(), 1, 1, 1, b.get()), PYXERR_TYPE);
    // A point outside the image returns 0 before the format is checked, so even a 1-bit image
    // passes here.
    EXPECT_EQ(PyxContrastRect(bits.get(), bits.get(), 10, 1, 1, b.get()), 0); // outside first
    auto dst = make_image(4, 4, 8, 2), small = make_image(3, 4, 8, 2),
         rgb = make_image(4, 4, 24, 4);
    // A source narrower than the destination, or of another format, is refused, and the brighten
    // tool refuses the same cases.
    EXPECT_EQ(PyxContrastRect(dst.get(), small.get(), 0, 0, 1, b.get()), PYXERR_MISMATCH);
    EXPECT_EQ(PyxContrastRect(dst.get(), rgb.get(), 0, 0, 1, b.get()), PYXERR_MISMATCH);
    EXPECT_EQ(PyxBrightenRect(dst.get(), small.get(), 0, 0, 1, b.get()), PYXERR_MISMATCH);
    EXPECT_EQ(PyxBrightenRect(rgb.get(), dst.get(), 0, 0, 1, b.get()), PYXERR_MISMATCH);
}

TEST(BrightenRect, MovesByTheWeightAndNeverBack)
{
    auto src = make_image(2, 1, 8, 2), dst = make_image(2, 1, 8, 2);
    row(src, 0)[0] = 230;
    row(src, 0)[1] = 30;
    std::memcpy(row(dst, 0), row(src, 0), 2);
    auto b = make_brush(1, 1, {40});
    // Weight 40 moves the source value by 40: amount 1 raises 230 to 270, limited to 255, and
    // amount 0 lowers 30 to -10, limited to 0.
    PyxBrightenRect(dst.get(), src.get(), 0, 0, 1, b.get());
    EXPECT_EQ(row(dst, 0)[0], 255);
    // The result is worked out from the source and the destination does not move back, so a second
    // stroke leaves 255.
    PyxBrightenRect(dst.get(), src.get(), 0, 0, 1, b.get());
    EXPECT_EQ(row(dst, 0)[0], 255);
    PyxBrightenRect(dst.get(), src.get(), 1, 0, 0, b.get());
    EXPECT_EQ(row(dst, 0)[1], 0);
    PyxBrightenRect(dst.get(), src.get(), 1, 0, 1, b.get());
    // Raising is again computed from the source's 30, giving 70, not from the 0 the previous
    // stroke left.
    EXPECT_EQ(row(dst, 0)[1], 70);

    auto pal = make_image(2, 1, 8, 3);
    // Palette images are refused as destination or as source, while a point outside the image
    // still returns 0.
    EXPECT_EQ(PyxBrightenRect(pal.get(), pal.get(), 0, 0, 1, b.get()), PYXERR_TYPE);
    EXPECT_EQ(PyxBrightenRect(dst.get(), pal.get(), 0, 0, 1, b.get()), PYXERR_TYPE);
    EXPECT_EQ(PyxBrightenRect(pal.get(), pal.get(), 5, 5, 1, b.get()), 0);
}

TEST(SwapColors, ReplacesOnlyTheOldValue)
{
    auto b = make_brush(3, 1, {255, 255, 255});
    auto img = make_image(3, 1, 8, 3);
    row(img, 0)[0] = 5;
    row(img, 0)[1] = 6;
    row(img, 0)[2] = 5;
    // Only pixels equal to the old value 5 under the 3-wide brush become 9; the 6 between them
    // stays.
    EXPECT_EQ(PyxSwapColors(img.get(), 1, 0, b.get(), 9, 5, nullptr, nullptr), 0);
    EXPECT_EQ(row(img, 0)[0], 9);
    EXPECT_EQ(row(img, 0)[1], 6);
    EXPECT_EQ(row(img, 0)[2], 9);
    // Equal new and old values are refused.
    EXPECT_EQ(PyxSwapColors(img.get(), 1, 0, b.get(), 3, 3, nullptr, nullptr), PYXERR_PARAM);

    auto bits = make_image(8, 1, 1, 1);
    row(bits, 0)[0] = 0x40;
    // The brush centred on pixel 1 covers pixels 0..2; old 0 becomes 1 at pixels 0 and 2, and with
    // the existing 0x40 the byte reads 0x80 | 0x40 | 0x20 = 0xE0.
    EXPECT_EQ(PyxSwapColors(bits.get(), 1, 0, b.get(), 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(row(bits, 0)[0], 0xE0);

    auto rgb = make_image(2, 1, 24, 4);
    const RGBCOLOR black{0, 0, 0}, red{0, 0, 255};
    // In 24-bit images the colours decide, not the values: red to red is refused although the
    // values 1 and 2 differ.
    EXPECT_EQ(PyxSwapColors(rgb.get(), 0, 0, b.get(), 1, 2, &red, &red), PYXERR_PARAM);
    // Centred on pixel 0, the brush reaches pixel 1 too, so both black pixels turn red.
    EXPECT_EQ(PyxSwapColors(rgb.get(), 0, 0, b.get(), 1, 1, &red, &black), 0);
    EXPECT_EQ(pixel(rgb, 0, 0), 0xFF0000);
    EXPECT_EQ(pixel(rgb, 1, 0), 0xFF0000);
}

TEST(CopyImageRect, RealignsSubBytePixelsAndKeepsTheRest)
{
    auto src = make_image(12, 3, 4, 3);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 12; ++x) PyxSetImagePixel(src.get(), x, y, (x + y) & 15, nullptr);
    auto dst = make_image(5, 3, 4, 3);
    std::memset(row(dst, 0), 0xEE, static_cast<std::size_t>(rec(dst)->datasize));
    // Destination (x, y) takes source (x + 9, y - 1); the odd start column 9 shifts every nibble
    // by one position, and pixels outside the source keep the 0xE fill.
    EXPECT_EQ(PyxCopyImageRect(dst.get(), src.get(), 9, -1), 0);
    for (LONG y = 0; y < 3; ++y)
        for (LONG x = 0; x < 5; ++x) {
            const bool inside = x + 9 < 12 && y - 1 >= 0;
            EXPECT_EQ(pixel(dst, x, y), inside ? (x + 9 + y - 1) & 15 : 0xE) << x << "," << y;
        }
    auto other = make_image(5, 3, 8, 3);
    EXPECT_EQ(PyxCopyImageRect(other.get(), src.get(), 0, 0), PYXERR_MISMATCH);
    // A rectangle starting past the source's right edge copies nothing and still returns 0.
    EXPECT_EQ(PyxCopyImageRect(dst.get(), src.get(), 12, 0), 0);
}

} // namespace

namespace {

Brush random_brush(std::mt19937 &rng)
{
    // About a quarter of the cells get weight 0, a quarter 255 and half a partial weight, so the
    // skip, copy and blend paths all occur on every format.
    const LONG cx = uniform(rng, 1, 5), cy = uniform(rng, 1, 5);
    std::vector<LONG> w(static_cast<std::size_t>(cx * cy));
    for (auto &v : w) {
        const LONG kind = uniform(rng, 0, 3);
        v = kind == 0 ? 0 : kind == 1 ? 255 : uniform(rng, 1, 254);
    }
    auto b = make_brush(cx, cy, w);
    const RGBCOLOR c{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng())};
    PyxSetBrushColor(b.get(), uniform(rng, 0, 255), &c);
    return b;
}

// Every painting tool on seeded random images of every format; one CRC of all
// results and result codes.
TEST(DrawGolden, AllToolsAllFormats)
{
    // With a fixed seed the sequence of sizes, brushes and coordinates is fixed too: 6 formats
    // times 40 images, each taking every tool in the same order.
    std::mt19937 rng(20261216);
    Crc32 crc;
    for (const Format f : kFormats) {
        for (int k = 0; k < 40; ++k) {
            const LONG cx = uniform(rng, 1, 24), cy = uniform(rng, 1, 24);
            auto img = random_image(rng, cx, cy, f);
            // The source is 0..3 pixels larger than the image in each direction, so both sources
            // that fit and sources that do not occur.
            const LONG scx = cx + uniform(rng, 0, 3), scy = cy + uniform(rng, 0, 3);
            auto src = random_image(rng, scx, scy, f);
            auto b = random_brush(rng);
            // Coordinates run 4 pixels past each edge, so some strokes fall fully or partly
            // outside the image.
            auto rx = [&] { return uniform(rng, -4, cx + 4); };
            auto ry = [&] { return uniform(rng, -4, cy + 4); };
            for (int n = 0; n < 3; ++n) {
                const LONG x1 = rx(), y1 = ry(), x2 = rx(), y2 = ry();
                crc.add_long(PyxDrawLine(img.get(), x1, y1, x2, y2, b.get()));
            }
            {
                const LONG xd = rx(), yd = ry(), xs = rx(), ys = ry();
                crc.add_long(PyxCopyPixels(img.get(), src.get(), xd, yd, xs, ys, b.get()));
            }
            for (int n = 0; n < 2; ++n) {
                const LONG x = rx(), y = ry(), amount = uniform(rng, -2, 2);
                crc.add_long(PyxContrastRect(img.get(), src.get(), x, y, amount, b.get()));
            }
            for (int n = 0; n < 2; ++n) {
                const LONG x = rx(), y = ry(), amount = uniform(rng, -1, 1);
                crc.add_long(PyxBrightenRect(img.get(), src.get(), x, y, amount, b.get()));
            }
            {
                // Values stay within 0..15 so they fit 4-bit pixels, and the colours differ only
                // in blue; when both draws are equal the call is refused, and that result code
                // enters the CRC as well.
                const LONG x = rx(), y = ry(), nv = uniform(rng, 0, 15), ov = uniform(rng, 0, 15);
                const RGBCOLOR nc{static_cast<BYTE>(nv), 1, 2}, oc{static_cast<BYTE>(ov), 1, 2};
                crc.add_long(PyxSwapColors(img.get(), x, y, b.get(), nv, ov, &nc, &oc));
            }
            // The CRC covers every data byte, padding included, after all the tools have run on
            // the image.
            crc.add_image(img);
            const LONG pcx = uniform(rng, 1, 10), pcy = uniform(rng, 1, 10);
            auto part = random_image(rng, pcx, pcy, f);
            const LONG px = rx(), py = ry();
            // The part is random before the copy, so the bytes the copy leaves untouched are
            // checked as well.
            crc.add_long(PyxCopyImageRect(part.get(), src.get(), px, py));
            crc.add_image(part);
        }
    }
    // The constant depends on every result code and byte above and on the order of the random
    // draws; reordering any draw changes it.
    EXPECT_EQ(crc.value(), 0x15E672A5u);
}

} // namespace

namespace {

// Lines reaching far beyond the image are walked only where they can touch
// it; the pixels set are those of the whole walk, which a larger image that
// holds the line entirely shows.
TEST(DrawLine, FarEndsGiveTheSamePixelsAsTheWholeWalk)
{
    std::mt19937 rng(31);
    for (int k = 0; k < 300; ++k) {
        const LONG bx = uniform(rng, 1, 3), by = uniform(rng, 1, 3);
        auto b = make_brush(bx, by, std::vector<LONG>(static_cast<std::size_t>(bx * by), 255));
        PyxSetBrushColor(b.get(), 1, nullptr);
        // Endpoints from -350 to 370 become 50 to 770 in the big image, so even a 3 x 3 brush
        // stays inside it, and its window at (400, 400) must equal the small image.
        const LONG off = 400; // the small image is the big one's window at (off, off)
        const LONG x1 = uniform(rng, -350, 370), y1 = uniform(rng, -350, 370);
        const LONG x2 = uniform(rng, -350, 370), y2 = uniform(rng, -350, 370);
        auto small = make_image(20, 16, 8, 3), big = make_image(800, 800, 8, 3);
        PyxDrawLine(small.get(), x1, y1, x2, y2, b.get());
        PyxDrawLine(big.get(), x1 + off, y1 + off, x2 + off, y2 + off, b.get());
        for (LONG y = 0; y < 16; ++y)
            ASSERT_EQ(std::memcmp(row(small, y), row(big, y + off) + off, 20), 0)
                << x1 << "," << y1 << " -> " << x2 << "," << y2 << " row " << y;
    }
    // The whole 32-bit range, quickly: a diagonal through the image.
    auto img = make_image(8, 8, 8, 3);
    auto one = make_brush(1, 1, {255});
    PyxSetBrushColor(one.get(), 7, nullptr);
    // A slope-1 line across the whole range passes through each (i, i) of the 8 x 8 image and
    // nothing beside it, such as (1, 0).
    EXPECT_EQ(PyxDrawLine(img.get(), INT32_MIN + 1, INT32_MIN + 1, INT32_MAX, INT32_MAX, one.get()),
              0);
    for (LONG i = 0; i < 8; ++i) EXPECT_EQ(row(img, i)[i], 7);
    EXPECT_EQ(row(img, 0)[1], 0);
}

} // namespace
