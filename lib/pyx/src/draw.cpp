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

// ---------------------------------------------------------------------------
// Painting.

namespace {

// Calls cell(px, py, w) for every covered cell of non-zero weight, row by row
// from the top, left to right, with (px, py) the image pixel under it.
template <class Cell> void for_cells(const PYXBRUSH *b, const Placement &pl, Cell &&cell)
{
    for (LONG py = pl.area.top; py < pl.area.bottom; ++py) {
        const LONG *wrow = b->weights[py - pl.y0];
        for (LONG px = pl.area.left; px < pl.area.right; ++px) {
            const LONG w = wrow[px - pl.x0];
            if (w != 0) cell(px, py, w);
        }
    }
}

// One stamp of the brush at (x, y): blend toward the brush colour (24 bit) or
// gray level (8-bit gray), put the value otherwise.
void stamp(PYXIMAGE *img, const PYXBRUSH *b, LONG x, LONG y)
{
    const Placement pl = place_brush(b, x, y, img->cx, img->cy);
    if (empty(pl.area)) return;
    switch (img->bitsperpixel) {
    case 24: {
        const RGBCOLOR c = b->color;
        for_cells(b, pl, [&](LONG px, LONG py, LONG w) {
            BYTE *p = row(img, py) + 3 * static_cast<std::size_t>(px);
            const LONG *t = b->blendtab[w];
            p[0] = blend(t, p[0], c.blue);
            p[1] = blend(t, p[1], c.green);
            p[2] = blend(t, p[2], c.red);
        });
        break;
    }
    case 8:
        if (img->imagetype == PYX_IMAGETYPE_GRAY) {
            // The gray level is taken as a byte, like the value stored into
            // other 8-bit images; a level outside 0..255 would index past the
            // blend table.
            const LONG level = static_cast<BYTE>(b->value);
            for_cells(b, pl, [&](LONG px, LONG py, LONG w) {
                BYTE &p = row(img, py)[px];
                p = blend(b->blendtab[w], p, level);
            });
        } else {
            const BYTE v = static_cast<BYTE>(b->value);
            for_cells(b, pl, [&](LONG px, LONG py, LONG) { row(img, py)[px] = v; });
        }
        break;
    case 4:
        for_cells(b, pl, [&](LONG px, LONG py, LONG) { put_nibble(row(img, py), px, b->value); });
        break;
    case 1: {
        const bool set = b->value != 0;
        for_cells(b, pl, [&](LONG px, LONG py, LONG) { put_bit(row(img, py), px, set); });
        break;
    }
    default:
        break;
    }
}

// The same stamps for a one-cell brush: one pixel a point, tested against
// the image directly instead of through a clipped placement.
void one_cell_line(PYXIMAGE *img, const PYXBRUSH *b, LONG x1, LONG y1, LONG x2, LONG y2)
{
    const LONG w = b->weights[0][0];
    if (w == 0) return;
    const LONG cx = img->cx, cy = img->cy;
    BYTE *base = pixels(img);
    const std::size_t bpl = static_cast<std::size_t>(img->bytesperline);
    const Window win{0, cx - 1, 0, cy - 1};
    auto each = [&](auto &&op) {
        walk_line(
            x1, y1, x2, y2,
            [&](LONG x, LONG y) {
                if (static_cast<ULONG>(x) < static_cast<ULONG>(cx) &&
                    static_cast<ULONG>(y) < static_cast<ULONG>(cy))
                    op(base + static_cast<std::size_t>(y) * bpl, x);
            },
            win);
    };
    const LONG *t = b->blendtab[w];
    switch (img->bitsperpixel) {
    case 24: {
        const RGBCOLOR c = b->color;
        each([&](BYTE *r, LONG x) {
            BYTE *p = r + 3 * static_cast<std::size_t>(x);
            p[0] = blend(t, p[0], c.blue);
            p[1] = blend(t, p[1], c.green);
            p[2] = blend(t, p[2], c.red);
        });
        break;
    }
    case 8:
        if (img->imagetype == PYX_IMAGETYPE_GRAY) {
            const LONG level = static_cast<BYTE>(b->value);
            each([&](BYTE *r, LONG x) { r[x] = blend(t, r[x], level); });
        } else {
            const BYTE v = static_cast<BYTE>(b->value);
            each([&](BYTE *r, LONG x) { r[x] = v; });
        }
        break;
    case 4:
        each([&](BYTE *r, LONG x) { put_nibble(r, x, b->value); });
        break;
    case 1: {
        const bool set = b->value != 0;
        each([&](BYTE *r, LONG x) { put_bit(r, x, set); });
        break;
    }
    default:
        break;
    }
}

} // namespace

LONG PyxDrawLine(HIMAGE hImage, LONG x1, LONG y1, LONG x2, LONG y2, const PYXBRUSH *pBrush)
{
    if (!hImage || !pBrush) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    // A line whose every stamp misses the image changes nothing; skipping it
    // saves walking lines that lie far outside.
    const std::int64_t reach_x = pBrush->cx, reach_y = pBrush->cy;
    if (std::max<std::int64_t>(x1, x2) + reach_x < 0 ||
        std::min<std::int64_t>(x1, x2) - reach_x >= img->cx ||
        std::max<std::int64_t>(y1, y2) + reach_y < 0 ||
        std::min<std::int64_t>(y1, y2) - reach_y >= img->cy)
        return 0;
    if (pBrush->cx == 1 && pBrush->cy == 1) {
        one_cell_line(img, pBrush, x1, y1, x2, y2);
        return 0;
    }
    // Only points whose stamp can reach the image are walked: a stamp at p
    // covers p - c/2 .. p - c/2 + c - 1 along each axis.
    const LONG hx = pBrush->cx / 2, hy = pBrush->cy / 2;
    const Window win{std::int64_t{hx} - pBrush->cx + 1, std::int64_t{img->cx} - 1 + hx,
                     std::int64_t{hy} - pBrush->cy + 1, std::int64_t{img->cy} - 1 + hy};
    walk_line(
        x1, y1, x2, y2, [&](LONG x, LONG y) { stamp(img, pBrush, x, y); }, win);
    return 0;
}

LONG PyxCopyPixels(HIMAGE hDst, HIMAGE hSrc, LONG xDst, LONG yDst, LONG xSrc, LONG ySrc,
                   const PYXBRUSH *pBrush)
{
    if (!hDst || !hSrc || !pBrush) return PYXERR_PARAM;
    PYXIMAGE *dst = image_of(hDst);
    const PYXIMAGE *src = image_of(hSrc);
    // Pixels are read in the destination's format; a source of another depth
    // would be read past its rows.
    if (src->bitsperpixel != dst->bitsperpixel) return PYXERR_MISMATCH;

    // Patch origins and the mask cells whose pixel exists in both images.
    const std::int64_t dx0 = std::int64_t{xDst} - pBrush->cx / 2;
    const std::int64_t dy0 = std::int64_t{yDst} - pBrush->cy / 2;
    const std::int64_t sx0 = std::int64_t{xSrc} - pBrush->cx / 2;
    const std::int64_t sy0 = std::int64_t{ySrc} - pBrush->cy / 2;
    const std::int64_t left = std::max<std::int64_t>({0, -dx0, -sx0});
    const std::int64_t right = std::min<std::int64_t>({pBrush->cx, dst->cx - dx0, src->cx - sx0});
    const std::int64_t top = std::max<std::int64_t>({0, -dy0, -sy0});
    const std::int64_t bottom = std::min<std::int64_t>({pBrush->cy, dst->cy - dy0, src->cy - sy0});
    if (left >= right || top >= bottom) return 0;

    const bool gray8 = dst->bitsperpixel == 8 && dst->imagetype == PYX_IMAGETYPE_GRAY;
    for (auto i = static_cast<LONG>(top); i < bottom; ++i) {
        const LONG *wrow = pBrush->weights[i];
        BYTE *drow = row(dst, static_cast<LONG>(dy0 + i));
        const BYTE *srow = row(const_cast<PYXIMAGE *>(src), static_cast<LONG>(sy0 + i));
        for (auto j = static_cast<LONG>(left); j < right; ++j) {
            const LONG w = wrow[j];
            if (w == 0) continue;
            const auto dx = static_cast<LONG>(dx0 + j), sx = static_cast<LONG>(sx0 + j);
            switch (dst->bitsperpixel) {
            case 24: {
                BYTE *p = drow + 3 * static_cast<std::size_t>(dx);
                const BYTE *s = srow + 3 * static_cast<std::size_t>(sx);
                const LONG *t = pBrush->blendtab[w];
                p[0] = blend(t, p[0], s[0]);
                p[1] = blend(t, p[1], s[1]);
                p[2] = blend(t, p[2], s[2]);
                break;
            }
            case 8:
                drow[dx] = gray8 ? blend(pBrush->blendtab[w], drow[dx], srow[sx]) : srow[sx];
                break;
            case 4:
                put_nibble(drow, dx, get_nibble(srow, sx));
                break;
            case 1:
                put_bit(drow, dx, get_bit(srow, sx) != 0);
                break;
            default:
                break;
            }
        }
    }
    return 0;
}

namespace {

// What the two-image brush tools share: the destination's placement, and the
// checks that keep source reads inside the source. Positions come from the
// destination only, so the source must be at least as large and of the same
// depth; a smaller or different source is refused rather than read outside.
LONG check_source(const PYXIMAGE *dst, const PYXIMAGE *src)
{
    if (src->bitsperpixel != dst->bitsperpixel || src->cx < dst->cx || src->cy < dst->cy)
        return PYXERR_MISMATCH;
    return 0;
}

// Bytes per pixel of the byte-wise tools (8 or 24 bits).
inline LONG byte_count(const PYXIMAGE *img)
{
    return img->bitsperpixel == 24 ? 3 : 1;
}

} // namespace

LONG PyxContrastRect(HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y, LONG amount, const PYXBRUSH *pBrush)
{
    if (!hDst || !hSrc || !pBrush) return PYXERR_PARAM;
    PYXIMAGE *dst = image_of(hDst);
    const PYXIMAGE *src = image_of(hSrc);
    const Placement pl = place_brush(pBrush, x, y, dst->cx, dst->cy);
    if (empty(pl.area)) return 0;
    if (dst->bitsperpixel != 8 && dst->bitsperpixel != 24) return PYXERR_TYPE;
    if (const LONG rc = check_source(dst, src)) return rc;

    const bool raise = amount >= 0;
    const LONG n = byte_count(dst);
    for_cells(pBrush, pl, [&](LONG px, LONG py, LONG w) {
        LONG t = 100 * w / 255;
        if (!raise) t = -t;
        const LONG f = kContrastFactor[static_cast<std::size_t>((t + 100) / 2)];
        BYTE *p = row(dst, py) + static_cast<std::size_t>(n) * static_cast<std::size_t>(px);
        const BYTE *s = row(const_cast<PYXIMAGE *>(src), py) +
                        static_cast<std::size_t>(n) * static_cast<std::size_t>(px);
        for (LONG k = 0; k < n; ++k) {
            const LONG sv = s[k];
            const LONG r = std::clamp(f * (sv - 128) / 1000 + 128, 0, 255);
            const LONG pv = p[k];
            // Raising moves away from mid-gray on the source's side, lowering
            // toward it; either way a pixel only ever moves further.
            const bool up = (sv >= 128) == raise;
            p[k] = static_cast<BYTE>(up ? std::max(pv, r) : std::min(pv, r));
        }
    });
    return 0;
}

LONG PyxBrightenRect(HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y, LONG amount, const PYXBRUSH *pBrush)
{
    if (!hDst || !hSrc || !pBrush) return PYXERR_PARAM;
    PYXIMAGE *dst = image_of(hDst);
    const PYXIMAGE *src = image_of(hSrc);
    const Placement pl = place_brush(pBrush, x, y, dst->cx, dst->cy);
    if (empty(pl.area)) return 0;
    const bool gray_pair = dst->bitsperpixel == 8 && dst->imagetype == PYX_IMAGETYPE_GRAY &&
                           src->imagetype == PYX_IMAGETYPE_GRAY;
    if (dst->bitsperpixel != 24 && !gray_pair) return PYXERR_TYPE;
    if (const LONG rc = check_source(dst, src)) return rc;

    const bool brighten = amount > 0;
    const LONG n = byte_count(dst);
    for_cells(pBrush, pl, [&](LONG px, LONG py, LONG w) {
        BYTE *p = row(dst, py) + static_cast<std::size_t>(n) * static_cast<std::size_t>(px);
        const BYTE *s = row(const_cast<PYXIMAGE *>(src), py) +
                        static_cast<std::size_t>(n) * static_cast<std::size_t>(px);
        for (LONG k = 0; k < n; ++k) {
            const LONG pv = p[k], sv = s[k];
            p[k] = static_cast<BYTE>(brighten ? std::max(pv, std::min(255, sv + w))
                                              : std::min(pv, std::max(0, sv - w)));
        }
    });
    return 0;
}

LONG PyxSwapColors(HIMAGE hImage, LONG x, LONG y, const PYXBRUSH *pBrush, LONG newValue,
                   LONG oldValue, const RGBCOLOR *pNewColor, const RGBCOLOR *pOldColor)
{
    if (!hImage || !pBrush) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const bool truecolor_type = img->imagetype == PYX_IMAGETYPE_TRUECOLOR;
    const bool rgb = img->bitsperpixel == 24;
    if ((truecolor_type || rgb) && (!pNewColor || !pOldColor)) return PYXERR_PARAM;
    if (truecolor_type) {
        if (pNewColor->blue == pOldColor->blue && pNewColor->green == pOldColor->green &&
            pNewColor->red == pOldColor->red)
            return PYXERR_PARAM;
    } else if (newValue == oldValue) {
        return PYXERR_PARAM;
    }

    const Placement pl = place_brush(pBrush, x, y, img->cx, img->cy);
    if (empty(pl.area)) return 0;
    switch (img->bitsperpixel) {
    case 24: {
        const RGBCOLOR from = *pOldColor, to = *pNewColor;
        for_cells(pBrush, pl, [&](LONG px, LONG py, LONG) {
            BYTE *p = row(img, py) + 3 * static_cast<std::size_t>(px);
            if (p[0] == from.blue && p[1] == from.green && p[2] == from.red) {
                p[0] = to.blue;
                p[1] = to.green;
                p[2] = to.red;
            }
        });
        break;
    }
    case 8:
        for_cells(pBrush, pl, [&](LONG px, LONG py, LONG) {
            BYTE &p = row(img, py)[px];
            if (p == oldValue) p = static_cast<BYTE>(newValue);
        });
        break;
    case 4:
        for_cells(pBrush, pl, [&](LONG px, LONG py, LONG) {
            BYTE *r = row(img, py);
            if (get_nibble(r, px) == oldValue) put_nibble(r, px, newValue);
        });
        break;
    case 1: {
        const bool set = newValue != 0;
        for_cells(pBrush, pl, [&](LONG px, LONG py, LONG) { put_bit(row(img, py), px, set); });
        break;
    }
    default:
        break;
    }
    return 0;
}

LONG PyxCopyImageRect(HIMAGE hDst, HIMAGE hSrc, LONG x, LONG y)
{
    if (!hDst || !hSrc) return PYXERR_PARAM;
    PYXIMAGE *dst = image_of(hDst);
    PYXIMAGE *src = image_of(hSrc);
    if (src->bitsperpixel != dst->bitsperpixel) return PYXERR_MISMATCH;
    // The destination's rectangle placed at (x, y) of the source, cut to it.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + dst->cx, src->cx);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + dst->cy, src->cy);
    if (left >= right || top >= bottom) return 0;

    const auto l = static_cast<LONG>(left), r = static_cast<LONG>(right);
    const auto dl = static_cast<LONG>(left - x);
    for (auto sy = static_cast<LONG>(top); sy < bottom; ++sy) {
        const BYTE *s = row(src, sy);
        BYTE *d = row(dst, static_cast<LONG>(sy - std::int64_t{y}));
        switch (dst->bitsperpixel) {
        case 24:
        case 8: {
            const std::size_t n = static_cast<std::size_t>(dst->bitsperpixel / 8);
            std::memcpy(d + n * static_cast<std::size_t>(dl), s + n * static_cast<std::size_t>(l),
                        n * static_cast<std::size_t>(r - l));
            break;
        }
        case 4:
            for (LONG sx = l; sx < r; ++sx) put_nibble(d, dl + (sx - l), get_nibble(s, sx));
            break;
        case 1:
            for (LONG sx = l; sx < r; ++sx) put_bit(d, dl + (sx - l), get_bit(s, sx) != 0);
            break;
        default:
            break;
        }
    }
    return 0;
}
