// Brushes, rectangles and the painting tools.
#include <gtest/gtest.h>
#include <pyx/pyx.h>

#include <memory>
#include <vector>

namespace {

struct BrushDeleter
{
    void operator()(PYXBRUSH *b) const { PyxDeleteBrush(b); }
};
using Brush = std::unique_ptr<PYXBRUSH, BrushDeleter>;

Brush make_brush(LONG cx, LONG cy, std::vector<LONG> weights)
{
    PYXBRUSH *b = nullptr;
    EXPECT_EQ(PyxCreateBrush(&b, cx, cy, weights.data()), 0);
    return Brush(b);
}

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
    for (int w = 0; w < 256; ++w) tables += b->blendtab[w] != nullptr;
    EXPECT_EQ(tables, 4); // 0, 1, 128, 255
    ASSERT_EQ(b->blendtab[7], nullptr);

    // w * d / 255, remainder rounded away from zero.
    const LONG *t128 = b->blendtab[128];
    EXPECT_EQ(t128[0], 0);
    EXPECT_EQ(t128[255], 128);
    EXPECT_EQ(t128[-255], -128);
    EXPECT_EQ(t128[1], 1);
    EXPECT_EQ(t128[-1], -1);
    EXPECT_EQ(t128[2], 2);    // 256 / 255 -> 2
    EXPECT_EQ(t128[127], 64); // 16256 / 255 = 63.7 -> 64
    for (int d = -255; d <= 255; ++d) {
        EXPECT_EQ(b->blendtab[255][d], d);
        EXPECT_EQ(b->blendtab[0][d], 0);
        EXPECT_EQ(b->blendtab[1][d], d > 0 ? 1 : d < 0 ? -1 : 0);
    }
}

TEST(Brush, RefusesMasksItCannotTabulate)
{
    PYXBRUSH *b = reinterpret_cast<PYXBRUSH *>(1);
    const LONG w[] = {10, 256};
    EXPECT_EQ(PyxCreateBrush(&b, 2, 1, w), PYXERR_PARAM);
    EXPECT_EQ(b, nullptr);
    const LONG neg[] = {-1};
    EXPECT_EQ(PyxCreateBrush(&b, 1, 1, neg), PYXERR_PARAM);
    EXPECT_EQ(PyxCreateBrush(&b, 0, 1, w), PYXERR_PARAM);
    EXPECT_EQ(PyxCreateBrush(&b, 1, -2, w), PYXERR_PARAM);
    EXPECT_EQ(PyxDeleteBrush(nullptr), 0);
}

TEST(Brush, SetColorKeepsColourWhenNoneGiven)
{
    auto b = make_brush(1, 1, {255});
    const RGBCOLOR c{1, 2, 3};
    EXPECT_EQ(PyxSetBrushColor(b.get(), 7, &c), 0);
    EXPECT_EQ(PyxSetBrushColor(b.get(), 9, nullptr), 0);
    EXPECT_EQ(b->value, 9);
    EXPECT_EQ(b->color.blue, 1);
    EXPECT_EQ(b->color.green, 2);
    EXPECT_EQ(b->color.red, 3);
}

TEST(Rect, Helpers)
{
    PYXRECT r{1, 5, 2, 6};
    EXPECT_EQ(PyxOffsetRect(&r, 10, -2), 0);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.right, 15);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 4);
    EXPECT_EQ(PyxInflateRect(&r, 1, 2), 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 16);
    EXPECT_EQ(r.top, -2);
    EXPECT_EQ(r.bottom, 6);
    EXPECT_EQ(PyxIsRectEmpty(&r), 0);
    EXPECT_EQ(PyxEmptyRect(&r), 0);
    EXPECT_EQ(PyxIsRectEmpty(&r), 1);
    const PYXRECT flat{3, 3, 0, 9};
    EXPECT_EQ(PyxIsRectEmpty(&flat), 1);
}

TEST(Rect, Intersect)
{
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
        PYXRECT out{9, 9, 9, 9};
        EXPECT_EQ(PyxIntersectRect(&out, &c.a, &c.b), 0);
        EXPECT_EQ(out.left, c.want.left);
        EXPECT_EQ(out.right, c.want.right);
        EXPECT_EQ(out.top, c.want.top);
        EXPECT_EQ(out.bottom, c.want.bottom);
        PYXRECT in_place = c.a;
        PyxIntersectRect(&in_place, &in_place, &c.b);
        EXPECT_EQ(in_place.left, c.want.left);
        EXPECT_EQ(in_place.bottom, c.want.bottom);
    }
}

} // namespace
