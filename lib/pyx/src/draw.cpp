// draw.cpp -- brushes and the tools that paint with them: lines, pixel
// copies, local contrast and brightness, colour swaps; rectangle copies and
// the rectangle helpers the tools clip with.
//
// A brush carries one blend table per weight that occurs in its mask, so a
// stamped cell costs a subtraction, a lookup and an addition per byte. Every
// tool clips the placed brush against the image once, then runs over the
// covered cells without bounds tests.

#include "draw.h"

#include <algorithm>

using namespace pyx;

namespace pyx {

const std::array<LONG, 101> kContrastFactor = {
    0,    15,   31,   47,   62,    78,    94,    110,   126,   142,   158,   174,  190,  207,  223,
    240,  256,  273,  290,  307,   324,   342,   360,   377,   395,   414,   432,  451,  470,  489,
    509,  529,  549,  570,  591,   612,   634,   656,   679,   702,   726,   750,  775,  801,  827,
    854,  881,  909,  939,  969,   1000,  1031,  1064,  1098,  1134,  1170,  1208, 1248, 1289, 1331,
    1376, 1422, 1471, 1522, 1575,  1631,  1690,  1753,  1818,  1888,  1962,  2041, 2125, 2214, 2310,
    2414, 2525, 2646, 2777, 2920,  3077,  3250,  3442,  3655,  3894,  4165,  4473, 4828, 5242, 5729,
    6313, 7026, 7915, 9057, 10578, 12706, 15894, 21204, 31820, 63656, 128000};

} // namespace pyx

namespace {

constexpr int kBlendEntries = 511; // d = -255 .. 255

// 32-bit two's-complement arithmetic for the rectangle helpers: values far
// out of range wrap as the 32-bit original did instead of being undefined.
inline LONG wrap(std::int64_t v)
{
    return static_cast<LONG>(v);
}

// Releases whatever a brush holds; fields may be partly filled.
void free_brush(PYXBRUSH *b)
{
    if (!b) return;
    if (b->weights) {
        for (LONG i = 0; i < b->cy; ++i) _freemem(b->weights[i]);
        _freemem(b->weights);
    }
    if (b->blendtab) {
        for (int w = 0; w < 256; ++w)
            if (b->blendtab[w]) _freemem(b->blendtab[w] - 255);
        _freemem(b->blendtab);
    }
    _freemem(b);
}

} // namespace

// ---------------------------------------------------------------------------
// Brushes.

LONG PyxCreateBrush(PYXBRUSH **ppBrush, LONG cx, LONG cy, const LONG *pWeights)
{
    if (!ppBrush) return PYXERR_PARAM;
    *ppBrush = nullptr;
    // A mask without cells, or a weight outside 0..255, would make the tables
    // index outside themselves; such a brush is refused.
    if (cx <= 0 || cy <= 0 || !pWeights) return PYXERR_PARAM;
    const std::size_t cells = static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy);
    for (std::size_t k = 0; k < cells; ++k)
        if (pWeights[k] < 0 || pWeights[k] > 255) return PYXERR_PARAM;

    auto *b = static_cast<PYXBRUSH *>(_allocmem(sizeof(PYXBRUSH)));
    if (!b) return PYXERR_NOMEM;
    std::memset(b, 0, sizeof *b);
    // cy is set early so that the failure path knows how many rows to free;
    // rows not yet allocated are null.
    b->weights = static_cast<LONG **>(_allocmem(sizeof(LONG *) * static_cast<std::size_t>(cy)));
    if (!b->weights) {
        free_brush(b);
        return PYXERR_NOMEM;
    }
    std::memset(b->weights, 0, sizeof(LONG *) * static_cast<std::size_t>(cy));
    b->cy = cy;
    for (LONG i = 0; i < cy; ++i) {
        b->weights[i] = static_cast<LONG *>(_allocmem(sizeof(LONG) * static_cast<std::size_t>(cx)));
        if (!b->weights[i]) {
            free_brush(b);
            return PYXERR_NOMEM;
        }
        std::memcpy(b->weights[i],
                    pWeights + static_cast<std::size_t>(i) * static_cast<std::size_t>(cx),
                    sizeof(LONG) * static_cast<std::size_t>(cx));
    }

    b->blendtab = static_cast<LONG **>(_allocmem(sizeof(LONG *) * 256));
    if (!b->blendtab) {
        free_brush(b);
        return PYXERR_NOMEM;
    }
    std::memset(b->blendtab, 0, sizeof(LONG *) * 256);
    for (LONG i = 0; i < cy; ++i) {
        for (LONG j = 0; j < cx; ++j) {
            const LONG w = b->weights[i][j];
            if (b->blendtab[w]) continue;
            auto *tab = static_cast<LONG *>(_allocmem(sizeof(LONG) * kBlendEntries));
            if (!tab) {
                free_brush(b);
                return PYXERR_NOMEM;
            }
            // w * d / 255 with the remainder rounded away from zero.
            for (LONG d = -255; d < 0; ++d) tab[d + 255] = (w * d - 254) / 255;
            for (LONG d = 0; d <= 255; ++d) tab[d + 255] = (w * d + 254) / 255;
            b->blendtab[w] = tab + 255;
        }
    }
    b->cx = cx;
    *ppBrush = b;
    return 0;
}

LONG PyxSetBrushColor(PYXBRUSH *pBrush, LONG value, const RGBCOLOR *pColor)
{
    if (!pBrush) return PYXERR_PARAM;
    pBrush->value = value;
    if (pColor) pBrush->color = *pColor;
    return 0;
}

LONG PyxDeleteBrush(PYXBRUSH *pBrush)
{
    free_brush(pBrush);
    return 0;
}

// ---------------------------------------------------------------------------
// Rectangles.

LONG PyxEmptyRect(PYXRECT *pRect)
{
    if (!pRect) return PYXERR_PARAM;
    *pRect = PYXRECT{0, 0, 0, 0};
    return 0;
}

LONG PyxOffsetRect(PYXRECT *pRect, LONG dx, LONG dy)
{
    if (!pRect) return PYXERR_PARAM;
    pRect->left = wrap(std::int64_t{pRect->left} + dx);
    pRect->right = wrap(std::int64_t{pRect->right} + dx);
    pRect->top = wrap(std::int64_t{pRect->top} + dy);
    pRect->bottom = wrap(std::int64_t{pRect->bottom} + dy);
    return 0;
}

LONG PyxInflateRect(PYXRECT *pRect, LONG dx, LONG dy)
{
    if (!pRect) return PYXERR_PARAM;
    pRect->left = wrap(std::int64_t{pRect->left} - dx);
    pRect->right = wrap(std::int64_t{pRect->right} + dx);
    pRect->top = wrap(std::int64_t{pRect->top} - dy);
    pRect->bottom = wrap(std::int64_t{pRect->bottom} + dy);
    return 0;
}

LONG PyxIsRectEmpty(const PYXRECT *pRect)
{
    if (!pRect) return 1;
    return empty(*pRect) ? 1 : 0;
}

LONG PyxIntersectRect(PYXRECT *pOut, const PYXRECT *pA, const PYXRECT *pB)
{
    if (!pOut) return PYXERR_PARAM;
    if (!pA || !pB) {
        *pOut = PYXRECT{0, 0, 0, 0};
        return 0;
    }
    // Read both before writing, so that pOut may be one of the inputs.
    const PYXRECT a = *pA, b = *pB;
    *pOut = intersect(a, b);
    return 0;
}
