// draw.cpp -- pels, lines, boxes, fill patterns, erasing, filling and
// inverting rectangles.

#include "gpi_internal.h"

#include <algorithm>
#include <cstdlib>

namespace zev::gpi {
namespace {

// 4x4 ordered-dither thresholds; DENSEn sets the pels below its threshold.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// kBayer holds each of 0..15 exactly once, so a threshold of t sets exactly t pels of every 4x4
// block. For example, DENSE5 at index 4 uses 7 and sets the pels whose kBayer values are 0 to 6.
constexpr int kDenseCoverage[8] = {15, 13, 11, 9, 7, 5, 3, 1}; // of 16, DENSE1..DENSE8

using Pattern = std::array<uint8_t, 8>;

// Bit x of row y is set when set(x, y) is true. pattern_fill reads bit (x - origin.x) & 7, so bit
// 0 is the column at the space's origin.
template <class F> Pattern make_pattern(F set)
{
    Pattern p{};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (set(x, y)) p[y] = static_cast<uint8_t>(p[y] | (1u << x));
    return p;
}

// The table is built once, on the first call, as a function-local static. Entries 1 to 8 are the
// dense patterns, and any entry left unassigned stays all clear.
const std::array<Pattern, 18> &patterns()
{
    static const std::array<Pattern, 18> table = [] {
        std::array<Pattern, 18> t{};
        // The index is k + 1, so k = 0 fills entry 1 (DENSE1) with threshold 15.
        for (int k = 0; k < 8; ++k)
            t[static_cast<size_t>(k + 1)] = make_pattern(
                [k](int x, int y) { return kBayer[y & 3][x & 3] < kDenseCoverage[k]; });
        t[PATSYM_VERT] = make_pattern([](int x, int) { return x % 4 == 0; });
        t[PATSYM_HORIZ] = make_pattern([](int, int y) { return y % 4 == 0; });
        // x - y is never below -7, so adding 8 keeps the operand of % non-negative. Pels where x -
        // y is a multiple of 4 form one-pel diagonals.
        t[PATSYM_DIAG1] = make_pattern([](int x, int y) { return (x - y + 8) % 4 == 0; });
        t[PATSYM_DIAG2] = make_pattern([](int x, int y) { return (x - y + 8) % 4 < 2; });
        t[PATSYM_DIAG3] = make_pattern([](int x, int y) { return (x + y) % 4 == 0; });
        t[PATSYM_DIAG4] = make_pattern([](int x, int y) { return (x + y) % 4 < 2; });
        t[PATSYM_NOSHADE] = Pattern{};
        t[PATSYM_SOLID] = make_pattern([](int, int) { return true; });
        t[PATSYM_HALFTONE] = make_pattern([](int x, int y) { return (x + y) % 2 == 0; });
        // Pattern symbol 0 draws like solid.
        t[0] = t[PATSYM_SOLID];
        return t;
    }();
    return table;
}

// Mixes not listed overpaint. FM_INVERT ignores c and flips only the low 24 bits, so a 0x00RRGGBB
// pel stays in that form.
inline uint32_t mix_rgb(uint32_t d, uint32_t c, LONG mix)
{
    switch (mix) {
    case FM_OR:
        return d | c;
    case FM_XOR:
        return d ^ c;
    case FM_AND:
        return d & c;
    case FM_INVERT:
        return d ^ 0xFFFFFF;
    case FM_LEAVEALONE:
        return d;
    default:
        return c;
    }
}

// Operands are 0 or 1, so every result stays 0 or 1, and FM_INVERT toggles the bit.
inline uint8_t mix_bit(uint8_t d, uint8_t c, LONG mix)
{
    switch (mix) {
    case FM_OR:
        return d | c;
    case FM_XOR:
        return d ^ c;
    case FM_AND:
        return d & c;
    case FM_INVERT:
        return d ^ 1;
    case FM_LEAVEALONE:
        return d;
    default:
        return c;
    }
}

// The index is computed unchecked, so x and y must lie inside the surface; callers keep them
// within clip rectangles.
inline void mix_pel(Surface &s, LONG x, LONG y, uint32_t color, LONG mix)
{
    const size_t i = static_cast<size_t>(y) * s.cx + x;
    if (s.mono) {
        s.bits[i] = mix_bit(s.bits[i], s.mono_bit(color), mix);
    } else {
        s.rgb[i] = mix_rgb(s.rgb[i], color, mix);
    }
}

// A rectangle of the space in surface coordinates.
RECTL to_surface(const Target &t, const RECTL &r)
{
    return RECTL{r.xLeft + t.origin.x, r.yBottom + t.origin.y, r.xRight + t.origin.x,
                 r.yTop + t.origin.y};
}

void line(const Target &t, POINTL a, POINTL b, uint32_t color, LONG mix)
{
    // Bresenham, both end points drawn.
    LONG x = a.x + t.origin.x, y = a.y + t.origin.y;
    const LONG x1 = b.x + t.origin.x, y1 = b.y + t.origin.y;
    // The differences are taken in 64 bits so that far-apart LONG end points cannot overflow. dy
    // is negated so that err = dx + dy carries both error terms.
    const int64_t dx = std::abs(int64_t{x1} - x), dy = -std::abs(int64_t{y1} - y);
    const LONG sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    int64_t err = dx + dy;
    // Pels outside every clip rectangle are skipped; a line far outside the
    // surface is cut to the surface's bounding box first so the loop stays short.
    RECTL box{0, 0, 0, 0};
    // box grows to the bounding box of all clip rectangles, starting from the first non-empty one.
    for (const RECTL &c : t.clips) {
        if (empty(box)) {
            box = c;
        } else {
            box = RECTL{std::min(box.xLeft, c.xLeft), std::min(box.yBottom, c.yBottom),
                        std::max(box.xRight, c.xRight), std::max(box.yTop, c.yTop)};
        }
    }
    if (empty(box)) return;
    // A line whose extent misses that box is dropped whole. Otherwise every pel from a to b is
    // walked, and plot filters them.
    if (std::max(x, x1) < box.xLeft || std::min(x, x1) >= box.xRight ||
        std::max(y, y1) < box.yBottom || std::min(y, y1) >= box.yTop)
        return;
    for (;;) {
        plot(t, x, y, color, mix);
        if (x == x1 && y == y1) break;
        // When both tests pass, x and y both step, which is a diagonal step. For a = (0,0) and b =
        // (2,1): dx = 2, dy = -1, err = 1, and the pels drawn are (0,0), (1,1), (2,1).
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// r_space is in space coordinates. A pel lying in two overlapping clip rectangles is mixed once
// for each.
void fill_rect(const Target &t, const RECTL &r_space, uint32_t color, LONG mix)
{
    const RECTL r = to_surface(t, r_space);
    for (const RECTL &c : t.clips) {
        const RECTL q = intersect(c, r);
        if (empty(q)) continue;
        for (LONG y = q.yBottom; y < q.yTop; ++y)
            fill_span(*t.surface, y, q.xLeft, q.xRight, color, mix);
    }
}

// The rectangle of a box from two corner points, both corners included.
RECTL box_rect(POINTL a, POINTL b)
{
    // Inclusive corners become an exclusive right and top edge. For example, (3,5) and (1,2) give
    // {1, 2, 4, 6}, a box of 3 by 4 pels.
    return RECTL{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                 std::max(a.y, b.y) + 1};
}

} // namespace

// The reference is to the static table and stays valid for the rest of the run. Any symbol outside
// 0..17 gets the all-clear pattern.
const std::array<uint8_t, 8> &pattern_bits(LONG symbol)
{
    const auto &t = patterns();
    if (symbol >= 0 && symbol < static_cast<LONG>(t.size())) return t[static_cast<size_t>(symbol)];
    return t[PATSYM_NOSHADE]; // PATSYM_BLANK
}

// Spans are half-open [x0, x1); nothing happens when x0 >= x1. Neither y nor the columns are
// checked against the surface.
void fill_span(Surface &s, LONG y, LONG x0, LONG x1, uint32_t color, LONG mix)
{
    if (x0 >= x1) return;
    if (s.mono) {
        uint8_t *row = s.bit_row(y);
        const uint8_t bit = s.mono_bit(color);
        for (LONG x = x0; x < x1; ++x) row[x] = mix_bit(row[x], bit, mix);
        return;
    }
    uint32_t *row = s.rgb_row(y);
    if (mix == FM_OVERPAINT) {
        std::fill(row + x0, row + x1, color);
        return;
    }
    for (LONG x = x0; x < x1; ++x) row[x] = mix_rgb(row[x], color, mix);
}

// x and y are surface coordinates, unlike fill_rect's input. The first clip rectangle containing
// the pel wins, so a pel is mixed at most once.
void plot(const Target &t, LONG x, LONG y, uint32_t color, LONG mix)
{
    for (const RECTL &c : t.clips) {
        if (x >= c.xLeft && x < c.xRight && y >= c.yBottom && y < c.yTop) {
            mix_pel(*t.surface, x, y, color, mix);
            return;
        }
    }
}

// Set bits take the foreground with the space's mix. Clear bits are overpainted with the
// background only when the background mix is BM_OVERPAINT. Rows with all bits set use the span
// fast path, and all-clear rows are skipped when no background is painted.
void pattern_fill(const PresentationSpace &ps, const Target &t, const RECTL &r_space)
{
    const uint32_t fg = resolve_color(ps, ps.color, false);
    const uint32_t bg = resolve_color(ps, ps.back_color, true);
    const bool paint_back = ps.back_mix == BM_OVERPAINT;
    const auto &pat = pattern_bits(ps.pattern);
    const RECTL r = to_surface(t, r_space);
    for (const RECTL &c : t.clips) {
        const RECTL q = intersect(c, r);
        if (empty(q)) continue;
        for (LONG y = q.yBottom; y < q.yTop; ++y) {
            // The pattern is anchored at the space's origin.
            const uint8_t row = pat[static_cast<size_t>((y - t.origin.y) & 7)];
            if (row == 0xFF) {
                fill_span(*t.surface, y, q.xLeft, q.xRight, fg, ps.mix);
                continue;
            }
            if (row == 0 && !paint_back) continue;
            for (LONG x = q.xLeft; x < q.xRight; ++x) {
                // For example, with origin.x = 3, pel x = 10 reads bit 7.
                if ((row >> ((x - t.origin.x) & 7)) & 1u) {
                    mix_pel(*t.surface, x, y, fg, ps.mix);
                } else if (paint_back) {
                    mix_pel(*t.surface, x, y, bg, FM_OVERPAINT);
                }
            }
        }
    }
}

} // namespace zev::gpi

using namespace zev::gpi;

// Every clip rectangle is filled whole, in surface coordinates. The colour comes from a
// default-constructed space, so this space's colour settings do not affect it.
BOOL GpiErase(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return FALSE;
    Target t;
    if (!target_of(*ps, t)) return TRUE; // a memory space without bitmap
    // The reset colour, whatever colour mode the space is in.
    const uint32_t color = resolve_color(PresentationSpace{}, CLR_BACKGROUND, true);
    for (const RECTL &c : t.clips)
        for (LONG y = c.yBottom; y < c.yTop; ++y)
            fill_span(*t.surface, y, c.xLeft, c.xRight, color, FM_OVERPAINT);
    return TRUE;
}

// The current position moves to the end point even when there is no target to draw on. It stays
// put when the point is rejected.
LONG GpiLine(HPS hps, const POINTL *pptl)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pptl || !sane(*pptl)) return GPI_ERROR;
    Target t;
    if (target_of(*ps, t)) line(t, ps->pos, *pptl, resolve_color(*ps, ps->color, false), ps->mix);
    ps->pos = *pptl;
    return GPI_OK;
}

// The fill and outline steps are chosen by testing the DRO_FILL and DRO_OUTLINE bits. The current
// position is not changed.
LONG GpiBox(HPS hps, LONG lControl, const POINTL *pptl, LONG, LONG)
{
    // Rounded corners are not drawn; every box is square-cornered.
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pptl || !sane(*pptl)) return GPI_ERROR;
    if (lControl != DRO_FILL && lControl != DRO_OUTLINE && lControl != DRO_OUTLINEFILL)
        return GPI_ERROR;
    Target t;
    if (!target_of(*ps, t)) return GPI_OK;
    const RECTL r = box_rect(ps->pos, *pptl);
    // The fill goes first, so the outline is drawn over it.
    if (lControl & DRO_FILL) pattern_fill(*ps, t, r);
    if (lControl & DRO_OUTLINE) {
        const uint32_t color = resolve_color(*ps, ps->color, false);
        // Each edge pel once, so that an inverting mix inverts the corners once.
        fill_rect(t, RECTL{r.xLeft, r.yBottom, r.xRight, r.yBottom + 1}, color, ps->mix);
        if (r.yTop - r.yBottom > 1)
            fill_rect(t, RECTL{r.xLeft, r.yTop - 1, r.xRight, r.yTop}, color, ps->mix);
        if (r.yTop - r.yBottom > 2) {
            fill_rect(t, RECTL{r.xLeft, r.yBottom + 1, r.xLeft + 1, r.yTop - 1}, color, ps->mix);
            // A box one pel wide has only its left column, so that column is not drawn twice.
            if (r.xRight - r.xLeft > 1)
                fill_rect(t, RECTL{r.xRight - 1, r.yBottom + 1, r.xRight, r.yTop - 1}, color,
                          ps->mix);
        }
    }
    return GPI_OK;
}

LONG GpiSetPel(HPS hps, const POINTL *pptl)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pptl || !sane(*pptl)) return GPI_ERROR;
    Target t;
    if (target_of(*ps, t))
        plot(t, pptl->x + t.origin.x, pptl->y + t.origin.y, resolve_color(*ps, ps->color, false),
             ps->mix);
    return GPI_OK;
}

// The result is the 0x00RRGGBB colour as a LONG. Clip rectangles are ignored here; only the
// surface bounds are checked.
LONG GpiQueryPel(HPS hps, const POINTL *pptl)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pptl || !sane(*pptl)) return CLR_ERROR;
    Target t;
    if (!target_of(*ps, t)) return CLR_ERROR;
    const LONG x = pptl->x + t.origin.x, y = pptl->y + t.origin.y;
    if (x < 0 || y < 0 || x >= t.surface->cx || y >= t.surface->cy) return CLR_ERROR;
    return static_cast<LONG>(t.surface->pel_rgb(x, y));
}

// The fill always overpaints, whatever the space's mix.
BOOL WinFillRect(HPS hps, const RECTL *prcl, LONG lColor)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !prcl || !color_valid(*ps, lColor)) return FALSE;
    Target t;
    if (target_of(*ps, t))
        fill_rect(t, clamp_rect(*prcl), resolve_color(*ps, lColor, false), FM_OVERPAINT);
    return TRUE;
}

BOOL WinInvertRect(HPS hps, const RECTL *prcl)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !prcl) return FALSE;
    Target t;
    // The colour 0 is ignored by FM_INVERT, which flips all 24 colour bits or the single 1-bit
    // value.
    if (target_of(*ps, t)) fill_rect(t, clamp_rect(*prcl), 0, FM_INVERT);
    return TRUE;
}

LONG GpiPolyLine(HPS hps, LONG lCount, const POINTL *aptlPoints)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || lCount < 0 || (lCount > 0 && !aptlPoints)) return GPI_ERROR;
    // GpiLine's result is ignored. A rejected point leaves the current position where it was, so
    // the next segment starts from the last accepted point, and the position ends at that point.
    for (LONG i = 0; i < lCount; ++i) GpiLine(hps, &aptlPoints[i]);
    return GPI_OK;
}

BOOL GpiSetArcParams(HPS hps, const ARCPARAMS *parcpArcParams)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !parcpArcParams) return FALSE;
    ps->arc = *parcpArcParams;
    return TRUE;
}

// The ellipse is centred on the current position, and the current position is not moved.
LONG GpiFullArc(HPS hps, LONG lControl, FIXED fxMultiplier)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || fxMultiplier < 0) return GPI_ERROR;
    if (lControl != DRO_FILL && lControl != DRO_OUTLINE && lControl != DRO_OUTLINEFILL)
        return GPI_ERROR;
    Target t;
    if (!target_of(*ps, t)) return GPI_OK;
    // Half axes in pels, rounded; the ellipse is the set of pel centres inside.
    const int64_t a = (std::abs(int64_t{ps->arc.lP}) * fxMultiplier + 0x8000) >> 16;
    const int64_t b = (std::abs(int64_t{ps->arc.lQ}) * fxMultiplier + 0x8000) >> 16;
    // The cap bounds the loop to at most 8193 by 8193 pels and keeps a*a*b*b within 2^48.
    if (a > 4096 || b > 4096) return GPI_ERROR;
    const uint32_t color = resolve_color(*ps, ps->color, false);
    auto inside = [a, b](int64_t x, int64_t y) {
        // A zero half axis leaves only the centre column or row inside, so the shape is a straight
        // run; both zero gives one pel.
        if (a == 0 || b == 0) return (a == 0 ? x == 0 : true) && (b == 0 ? y == 0 : true);
        return x * x * b * b + y * y * a * a <= a * a * b * b;
    };
    const POINTL c = ps->pos;
    for (int64_t y = -b; y <= b; ++y) {
        for (int64_t x = -a; x <= a; ++x) {
            if (!inside(x, y)) continue;
            // A pel inside the ellipse with any of its four neighbours outside counts as outline.
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            const LONG px = c.x + static_cast<LONG>(x), py = c.y + static_cast<LONG>(y);
            // With DRO_FILL alone, edge pels fall to the fill branch, so the filled shape keeps
            // its full extent.
            if (edge && (lControl & DRO_OUTLINE)) {
                plot(t, px + t.origin.x, py + t.origin.y, color, ps->mix);
            } else if (lControl & DRO_FILL) {
                // One pel of the pattern fill.
                pattern_fill(*ps, t, RECTL{px, py, px + 1, py + 1});
            }
        }
    }
    return GPI_OK;
}
