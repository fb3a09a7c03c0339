// text.cpp -- text in a "Helv"-like face: FreeType renders DejaVu Sans, the
// glyphs are blended into the target in the text colour.
//
// Point sizes become pels at 96 pels per inch (8 points: 11 pels, 10 points:
// 13 pels), which keeps dialog layouts in dialog units close to the old
// system's proportions. Glyphs are rendered with anti-aliasing; tests check
// text by its extent and ink, never pixel by pixel.

#include "gpi_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#ifndef ZEV_FONT_DIR
// The directory where font_for looks for DejaVuSans.ttf and DejaVuSans-Bold.ttf unless the build
// sets another.
#define ZEV_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace zev::gpi {
namespace {

// A glyph that fails to load, or renders in a pixel mode other than gray, keeps no coverage and so
// draws no ink; a failed load also has zero advance.
struct Glyph
{
    LONG width = 0, rows = 0;
    LONG left = 0, top = 0; // offset of the bitmap's top-left from the pen, y up
    LONG advance = 0;
    std::vector<uint8_t> coverage; // rows * width, top row first
};

struct Font
{
    FT_Face face = nullptr;
    FONTMETRICS metrics{};
    std::unordered_map<uint32_t, Glyph> glyphs;

    const Glyph &glyph(uint32_t cp)
    {
        auto it = glyphs.find(cp);
        if (it != glyphs.end()) return it->second;
        Glyph g;
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap &b = slot->bitmap;
            // The advance comes in 26.6 fixed point. Adding 32 before the shift rounds to the
            // nearest pel, so 800 (12.5 pels) becomes 13.
            g.advance = static_cast<LONG>((slot->advance.x + 32) >> 6);
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g.width = static_cast<LONG>(b.width);
                g.rows = static_cast<LONG>(b.rows);
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
                // Rows are copied one at a time by pitch, because a FreeType row may hold more
                // bytes than the glyph is wide.
                for (LONG r = 0; r < g.rows; ++r)
                    std::memcpy(&g.coverage[static_cast<size_t>(r) * g.width],
                                b.buffer + static_cast<ptrdiff_t>(r) * b.pitch,
                                static_cast<size_t>(g.width));
            }
        }
        // unordered_map keeps element references valid as it grows, so a returned glyph stays
        // usable while later glyphs are added.
        return glyphs.emplace(cp, std::move(g)).first->second;
    }
};

// The library is created on first use. failed latches after any init or face-load failure, so
// uncached fonts are never retried while fonts already loaded keep working.
struct FontCache
{
    FT_Library library = nullptr;
    bool failed = false;
    std::map<std::pair<LONG, bool>, std::unique_ptr<Font>> fonts;
};

FontCache &cache()
{
    static FontCache *c = new FontCache; // lives with the process
    return *c;
}

// Converts points to pels at 96 per inch, rounding half up: 8 points gives 804 / 72 = 11 and 10
// points gives 996 / 72 = 13.
LONG pels_for_points(LONG points)
{
    return (points * 96 + 36) / 72;
}

Font *font_for(LONG points, bool bold)
{
    FontCache &c = cache();
    auto key = std::make_pair(points, bold);
    auto it = c.fonts.find(key);
    if (it != c.fonts.end()) return it->second.get();
    if (c.failed) return nullptr;
    if (!c.library && FT_Init_FreeType(&c.library) != 0) {
        c.failed = true;
        return nullptr;
    }
    std::string path =
        std::string(ZEV_FONT_DIR) + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
    auto font = std::make_unique<Font>();
    if (FT_New_Face(c.library, path.c_str(), 0, &font->face) != 0) {
        std::fprintf(stderr, "pmgpi: cannot load the font %s\n", path.c_str());
        c.failed = true;
        return nullptr;
    }
    const LONG ppem = pels_for_points(points);
    // A width of 0 asks FreeType to use the same size as the height.
    FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(ppem));

    FONTMETRICS &m = font->metrics;
    const FT_Size_Metrics &sm = font->face->size->metrics;
    std::snprintf(m.szFacename, sizeof m.szFacename, "%s", bold ? "Helv Bold" : "Helv");
    m.lEmHeight = ppem;
    // Both values are 26.6 and are rounded up to whole pels. The descender is negated because
    // FreeType gives it as negative.
    m.lMaxAscender = static_cast<LONG>((sm.ascender + 63) >> 6);
    m.lMaxDescender = static_cast<LONG>((-sm.descender + 63) >> 6);
    m.lMaxBaselineExt = m.lMaxAscender + m.lMaxDescender;
    // Any excess of ascent plus descent over the em is internal leading, never below 0. External
    // leading is the rounded line height beyond that extent.
    m.lInternalLeading = std::max<LONG>(0, m.lMaxBaselineExt - ppem);
    m.lExternalLeading =
        std::max<LONG>(0, static_cast<LONG>((sm.height + 32) >> 6) - m.lMaxBaselineExt);
    m.sNominalPointSize = points * 10;
    LONG sum = 0;
    for (uint32_t ch = 'a'; ch <= 'z'; ++ch) sum += font->glyph(ch).advance;
    for (uint32_t ch = 'A'; ch <= 'Z'; ++ch) sum += font->glyph(ch).advance;
    // The average is taken over the advances of the 52 ASCII letters, rounded; these loads also
    // fill the glyph cache.
    m.lAveCharWidth = (sum + 26) / 52;
    // The widest advance over printable Latin-1, skipping 127..159.
    for (uint32_t ch = 32; ch < 256; ++ch)
        if (ch < 127 || ch >= 160) m.lMaxCharInc = std::max(m.lMaxCharInc, font->glyph(ch).advance);
    // The top of x's bitmap above the baseline serves as the x-height.
    m.lXHeight = font->glyph('x').top;
    Font *result = font.get();
    c.fonts.emplace(key, std::move(font));
    return result;
}

Font *font_of(const PresentationSpace &ps)
{
    return font_for(ps.font_points, ps.font_bold);
}

// UTF-8 to code points; a byte that does not begin a valid sequence is taken
// as Latin-1, so texts in an 8-bit code page still show something sensible.
struct Char
{
    uint32_t cp;
    LONG offset; // of its first byte
    LONG length; // in bytes
};

std::vector<Char> decode(const char *s, LONG n)
{
    std::vector<Char> out;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    LONG i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        int len = 1;
        uint32_t cp = b;
        // Only 0xC2..0xF4 can start a sequence. need is the count of continuation bytes, and the
        // mask keeps the lead byte's 5, 4 or 3 payload bits.
        if (b >= 0xC2 && b <= 0xF4) {
            const int need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            uint32_t v = b & (0x3Fu >> need);
            bool ok = true;
            for (int k = 1; k <= need; ++k) {
                if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                v = (v << 6) | (p[i + k] & 0x3Fu);
            }
            const uint32_t min = need == 1 ? 0x80 : need == 2 ? 0x800 : 0x10000;
            // Overlong forms, values above 0x10FFFF and surrogates are refused. E0 80 80 decodes
            // to 0, which is below 0x800, so E0 is taken alone as Latin-1 and each 80 byte follows
            // as its own char. C3 A9 becomes 0xE9 with length 2.
            if (ok && v >= min && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
                len = need + 1;
            }
        }
        out.push_back(Char{cp, i, len});
        i += len;
    }
    return out;
}

// A plain sum of advances over [from, to) with no kerning, matching how draw_run moves the pen.
LONG run_width(Font &f, const std::vector<Char> &chars, size_t from, size_t to)
{
    LONG w = 0;
    for (size_t i = from; i < to; ++i) w += f.glyph(chars[i].cp).advance;
    return w;
}

// Mixes each channel of d toward c by a/255, rounded: a = 255 gives c exactly, a = 0 gives d, and
// the top byte ends up 0.
inline uint32_t blend(uint32_t d, uint32_t c, unsigned a)
{
    uint32_t r = 0;
    for (int sh = 0; sh <= 16; sh += 8) {
        const unsigned dv = (d >> sh) & 0xFF, cv = (c >> sh) & 0xFF;
        r |= ((dv * (255 - a) + cv * a + 127) / 255) << sh;
    }
    return r;
}

struct InkStyle
{
    uint32_t color = 0;
    LONG mix = FM_OVERPAINT;
    bool halftone = false;
};

bool inside(const std::vector<RECTL> &clips, LONG x, LONG y)
{
    for (const RECTL &c : clips)
        if (x >= c.xLeft && x < c.xRight && y >= c.yBottom && y < c.yTop) return true;
    return false;
}

// The steps run in order: clip, then the halftone checkerboard (pels where x + y is odd are
// skipped), then the mix. Mono surfaces take a pel only at coverage 128 or more; invert and XOR
// also act only from 128 up, while all other mixes blend by coverage.
void ink(const Target &t, LONG x, LONG y, unsigned a, const InkStyle &s)
{
    if (a == 0 || !inside(t.clips, x, y)) return;
    if (s.halftone && ((x + y) & 1)) return;
    Surface &surf = *t.surface;
    const size_t i = static_cast<size_t>(y) * surf.cx + x;
    if (surf.mono) {
        if (a < 128) return;
        const uint8_t bit = surf.mono_bit(s.color);
        surf.bits[i] = s.mix == FM_INVERT       ? static_cast<uint8_t>(surf.bits[i] ^ 1)
                       : s.mix == FM_LEAVEALONE ? surf.bits[i]
                                                : bit;
        return;
    }
    switch (s.mix) {
    case FM_INVERT:
        if (a >= 128) surf.rgb[i] ^= 0xFFFFFF;
        break;
    case FM_XOR:
        if (a >= 128) surf.rgb[i] ^= s.color;
        break;
    case FM_LEAVEALONE:
        break;
    default:
        surf.rgb[i] = blend(surf.rgb[i], s.color, a);
        break;
    }
}

// Draws chars[from, to) with the pen at (x, y) on the base line (surface
// coordinates); returns the advance.
LONG draw_run(const Target &t, Font &f, const std::vector<Char> &chars, size_t from, size_t to,
              LONG x, LONG y, const InkStyle &s)
{
    const LONG x0 = x;
    for (size_t i = from; i < to; ++i) {
        const Glyph &g = f.glyph(chars[i].cp);
        for (LONG r = 0; r < g.rows; ++r) {
            // The glyph's top row sits top - 1 rows above the baseline, and later rows go down.
            // With top 9, row 0 lands on y + 8 and row 8 on the baseline.
            const LONG py = y + g.top - 1 - r;
            const uint8_t *cov = &g.coverage[static_cast<size_t>(r) * g.width];
            for (LONG c = 0; c < g.width; ++c) ink(t, x + g.left + c, py, cov[c], s);
        }
        x += g.advance;
    }
    return x - x0;
}

void hline(const Target &t, LONG x0, LONG x1, LONG y, const InkStyle &s)
{
    // Covers [x0, x1) at full coverage, passing through ink so that clip, halftone and mix still
    // apply.
    for (LONG x = x0; x < x1; ++x) ink(t, x, y, 255, s);
}

bool parse_count(LONG &n, PCSZ text)
{
    // A null text is accepted only with a count of 0. A negative count means the text ends at its
    // nul.
    if (!text) return n == 0;
    if (n < 0) n = static_cast<LONG>(std::strlen(text));
    return true;
}

} // namespace

BOOL set_font(HPS hps, PCSZ pszFontNameSize)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pszFontNameSize) return FALSE;
    char *end = nullptr;
    // Expects a decimal point size followed by '.', as in "10.Helv Bold". Only 1..144 points are
    // accepted, bold is chosen by "Bold" anywhere after the number, and the face name is otherwise
    // ignored.
    const long points = std::strtol(pszFontNameSize, &end, 10);
    if (end == pszFontNameSize || *end != '.' || points < 1 || points > 144) return FALSE;
    ps->font_points = static_cast<LONG>(points);
    ps->font_bold = std::strstr(end, "Bold") != nullptr;
    return TRUE;
}

LONG text_width(HPS hps, LONG cch, PCSZ psz)
{
    PresentationSpace *ps = ps_of(hps);
    // Every failure returns 0, the same value as an empty text.
    if (!ps || !parse_count(cch, psz)) return 0;
    Font *f = font_of(*ps);
    if (!f) return 0;
    const auto chars = decode(psz, cch);
    return run_width(*f, chars, 0, chars.size());
}

LONG text_height(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return 0;
    Font *f = font_of(*ps);
    return f ? f->metrics.lMaxBaselineExt : 0;
}

} // namespace zev::gpi

using namespace zev::gpi;

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, FONTMETRICS *pfmMetrics)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pfmMetrics || lMetricsLength < 0) return FALSE;
    Font *f = font_of(*ps);
    if (!f) return FALSE;
    // A shorter length copies only that prefix of FONTMETRICS; a longer one is capped at its size.
    std::memcpy(pfmMetrics, &f->metrics,
                std::min<size_t>(static_cast<size_t>(lMetricsLength), sizeof(FONTMETRICS)));
    return TRUE;
}

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCSZ pchString, LONG lCount2, POINTL *aptlPoints)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !aptlPoints || lCount2 < 0 || lCount2 > TXTBOX_COUNT) return FALSE;
    if (!parse_count(lCount1, pchString)) return FALSE;
    Font *f = font_of(*ps);
    if (!f) return FALSE;
    const auto chars = decode(pchString, lCount1);
    const LONG w = run_width(*f, chars, 0, chars.size());
    const LONG asc = f->metrics.lMaxAscender, desc = f->metrics.lMaxDescender;
    // The points run top-left, bottom-left, top-right, bottom-right, then the pen's end on the
    // baseline, and lCount2 takes a prefix. The box uses the font's maximum ascent and descent,
    // not the string's ink.
    const POINTL box[TXTBOX_COUNT] = {{0, asc}, {0, -desc}, {w, asc}, {w, -desc}, {w, 0}};
    std::copy(box, box + lCount2, aptlPoints);
    return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL *pptl, LONG lCount, PCSZ pchString)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pptl || !sane(*pptl) || !parse_count(lCount, pchString)) return GPI_ERROR;
    Font *f = font_of(*ps);
    if (!f) return GPI_ERROR;
    const auto chars = decode(pchString, lCount);
    const LONG w = run_width(*f, chars, 0, chars.size());
    Target t;
    // A memory space without a bitmap draws nothing, yet the call still returns GPI_OK and moves
    // the position.
    if (target_of(*ps, t)) {
        const LONG x = pptl->x + t.origin.x, y = pptl->y + t.origin.y;
        if (ps->back_mix == BM_OVERPAINT) {
            const uint32_t bg = resolve_color(*ps, ps->back_color, true);
            // The background spans from the descender to the ascender across the run's advance
            // width, and it is painted first so the glyphs blend over it.
            for (LONG yy = y - f->metrics.lMaxDescender; yy < y + f->metrics.lMaxAscender; ++yy)
                for (LONG xx = x; xx < x + w; ++xx) ink(t, xx, yy, 255, InkStyle{bg, FM_OVERPAINT});
        }
        draw_run(t, *f, chars, 0, chars.size(), x, y,
                 InkStyle{resolve_color(*ps, ps->color, false), ps->mix});
    }
    // The position moves by the run's width along the baseline, in space coordinates.
    ps->pos = POINTL{pptl->x + w, pptl->y};
    return GPI_OK;
}

LONG GpiCharString(HPS hps, LONG lCount, PCSZ pchString)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return GPI_ERROR;
    const POINTL at = ps->pos;
    return GpiCharStringAt(hps, &at, lCount, pchString);
}

namespace {

// The first line of the text: it ends before index end; a line end (CR, LF
// or CR LF) counts as processed, and the next line starts at after.
size_t first_line(const std::vector<Char> &all, size_t *after)
{
    size_t end = 0;
    while (end < all.size() && all[end].cp != '\n' && all[end].cp != '\r') ++end;
    size_t a = end;
    if (a < all.size() && all[a].cp == '\r') ++a;
    // CR, LF or CR LF is consumed as one line end. For "ab\r\ncd", end is 2 and after is 4; in
    // "ab\n\rcd" only the LF is taken, and the CR starts an empty next line.
    if (a < all.size() && all[a].cp == '\n' && (a == end || all[end].cp == '\r')) ++a;
    *after = a;
    return end;
}

// The characters a line shows. Mnemonics: "~x" shows x underlined, "~~" a tilde.
struct ShownLine
{
    std::vector<Char> chars;
    std::vector<size_t> src_index; // for each shown char, where it starts in all ("~" included)
    size_t mnemonic = SIZE_MAX;    // index into chars
};

ShownLine shown_chars(const std::vector<Char> &all, size_t end, bool mnemonics)
{
    ShownLine line;
    for (size_t i = 0; i < end; ++i) {
        const size_t start = i;
        // A tilde starts an escape only if a char follows within the line, so a tilde at the
        // line's end is shown. "~File" shows "File" with mnemonic 0, and its src_index 0 points at
        // the tilde; "a~~b" shows "a~b".
        if (mnemonics && all[i].cp == '~' && i + 1 < end) {
            ++i;
            if (all[i].cp != '~' && line.mnemonic == SIZE_MAX) line.mnemonic = line.chars.size();
        }
        line.chars.push_back(all[i]);
        line.src_index.push_back(start);
    }
    return line;
}

// A line wider than the box breaks after the longest run of whole words that
// fits (the first word always): fewer chars are shown, and the text is
// processed up to the next word.
void break_words(Font &f, const ShownLine &line, const std::vector<Char> &all, LONG box_w,
                 size_t *count, LONG *consumed)
{
    const std::vector<Char> &shown = line.chars;
    size_t best = 0;
    for (size_t i = 1; i <= shown.size(); ++i) {
        // A break point is the line's end or a space, directly after a non-space char.
        const bool at_break = (i == shown.size() || shown[i].cp == ' ') && shown[i - 1].cp != ' ';
        if (!at_break) continue;
        const LONG w = run_width(f, shown, 0, i);
        // The first break is always kept, so an over-wide first word stays whole, and the loop
        // stops at the first break that does not fit. With 6-pel chars and a 50-pel box, "one two
        // three" breaks at widths 18, 42 and 78, so 7 chars are shown.
        if (w <= box_w || best == 0) best = i;
        if (w > box_w) break;
    }
    if (best != 0 && best < shown.size()) {
        *count = best;
        size_t next = best;
        while (next < shown.size() && shown[next].cp == ' ') ++next;
        // consumed becomes the byte offset of the next word's first source char (its tilde if
        // any), which is 8 in the example above. When only spaces follow, the line's own end
        // offset stays.
        if (next < shown.size()) *consumed = all[line.src_index[next]].offset;
    }
}

// Where the line's baseline starts in the rectangle, by the alignment flags.
POINTL text_origin(const FONTMETRICS &m, const RECTL &rc, LONG width, ULONG flCmd)
{
    // External leading counts only with DT_EXTERNALLEADING, and only for vertical centring.
    const LONG line_h = m.lMaxBaselineExt + ((flCmd & DT_EXTERNALLEADING) ? m.lExternalLeading : 0);
    LONG x = rc.xLeft;
    if (flCmd & DT_RIGHT) {
        x = rc.xRight - width;
    } else if (flCmd & DT_CENTER) {
        // Centring floors, so a 41-pel line in 0..100 starts at x = 29.
        x = rc.xLeft + (rc.xRight - rc.xLeft - width) / 2;
    }
    LONG base = rc.yTop - m.lMaxAscender;
    if (flCmd & DT_BOTTOM) {
        base = rc.yBottom + m.lMaxDescender;
    } else if (flCmd & DT_VCENTER) {
        // For y 0..30 with a line height of 15 and a descender of 3, base = 0 + 7 + 3 = 10.
        base = rc.yBottom + (rc.yTop - rc.yBottom - line_h) / 2 + m.lMaxDescender;
    }
    return POINTL{x, base};
}

// Draws count chars of the line at org (space coordinates) with the erase,
// underscore, strike-out and mnemonic flags. Text stays inside the rectangle.
void paint_line(PresentationSpace &ps, Font &f, const ShownLine &line, size_t count, LONG width,
                const RECTL &rc, POINTL org, LONG clrFore, LONG clrBack, ULONG flCmd)
{
    Target t;
    if (!target_of(ps, t)) return;
    // The rectangle in surface coordinates; cutting the clips to it keeps all drawing, erase
    // included, inside the text rectangle.
    const RECTL box{rc.xLeft + t.origin.x, rc.yBottom + t.origin.y, rc.xRight + t.origin.x,
                    rc.yTop + t.origin.y};
    std::vector<RECTL> clips;
    for (const RECTL &c : t.clips) {
        const RECTL r = intersect(c, box);
        if (!empty(r)) clips.push_back(r);
    }
    t.clips = std::move(clips);
    // Erasing overpaints the clipped rectangle in the back colour and ignores the space's pattern
    // and mixes.
    if (flCmd & DT_ERASERECT) {
        const uint32_t bg = resolve_color(ps, clrBack, true);
        for (const RECTL &c : t.clips)
            for (LONG y = c.yBottom; y < c.yTop; ++y)
                fill_span(*t.surface, y, c.xLeft, c.xRight, bg, FM_OVERPAINT);
    }
    const InkStyle style{resolve_color(ps, clrFore, false),
                         (flCmd & DT_TEXTATTRS) ? ps.mix : FM_OVERPAINT,
                         (flCmd & DT_HALFTONE) != 0};
    const FONTMETRICS &m = f.metrics;
    const LONG sx = org.x + t.origin.x, sy = org.y + t.origin.y;
    draw_run(t, f, line.chars, 0, count, sx, sy, style);
    // The underline sits half the descender below the baseline, and at least 1 pel down: a
    // descender of 3 puts it 1 pel down.
    const LONG under_y = sy - std::max<LONG>(1, m.lMaxDescender / 2);
    if (flCmd & DT_UNDERSCORE) hline(t, sx, sx + width, under_y, style);
    if (flCmd & DT_STRIKEOUT) hline(t, sx, sx + width, sy + m.lXHeight / 2, style);
    // The mnemonic is underlined only if it is among the count chars shown, with a line one pel
    // shorter than that char's advance.
    if (line.mnemonic < count) {
        const LONG mx = sx + run_width(f, line.chars, 0, line.mnemonic);
        hline(t, mx, mx + f.glyph(line.chars[line.mnemonic].cp).advance - 1, under_y, style);
    }
}

} // namespace

// Draws only the first line and returns the bytes processed, so a caller can draw the rest by
// calling again from that offset.
LONG WinDrawText(HPS hps, LONG cchText, PCSZ lpchText, RECTL *prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !prcl || !parse_count(cchText, lpchText) || cchText == 0) return 0;
    if (!sane(POINTL{prcl->xLeft, prcl->yBottom}) || !sane(POINTL{prcl->xRight, prcl->yTop}))
        return 0;
    // With DT_TEXTATTRS the space's colours replace the arguments without a check. Otherwise both
    // arguments must be valid in the space's colour mode.
    if (flCmd & DT_TEXTATTRS) {
        clrFore = ps->color;
        clrBack = ps->back_color;
    } else if (!color_valid(*ps, clrFore) || !color_valid(*ps, clrBack)) {
        return 0;
    }
    Font *f = font_of(*ps);
    if (!f) return 0;
    const auto all = decode(lpchText, cchText);
    size_t after;
    const size_t end = first_line(all, &after);
    const ShownLine line = shown_chars(all, end, (flCmd & DT_MNEMONIC) != 0);

    const LONG box_w = prcl->xRight - prcl->xLeft;
    size_t count = line.chars.size(); // chars shown on this line
    // Without a word break this is the next line's start offset, or the whole text when no line
    // follows.
    LONG consumed = after < all.size() ? all[after].offset : cchText;
    if ((flCmd & DT_WORDBREAK) && run_width(*f, line.chars, 0, line.chars.size()) > box_w)
        break_words(*f, line, all, box_w, &count, &consumed);

    const FONTMETRICS &m = f->metrics;
    const LONG width = run_width(*f, line.chars, 0, count);
    const POINTL org = text_origin(m, *prcl, width, flCmd);
    // DT_QUERYEXTENT writes the line's box back into prcl and draws nothing.
    if (flCmd & DT_QUERYEXTENT) {
        *prcl = RECTL{org.x, org.y - m.lMaxDescender, org.x + width, org.y + m.lMaxAscender};
        return consumed;
    }
    paint_line(*ps, *f, line, count, width, *prcl, org, clrFore, clrBack, flCmd);
    return consumed;
}
