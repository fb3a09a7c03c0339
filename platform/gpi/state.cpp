// state.cpp -- the graphics state: the desktop framebuffer, the handle tables,
// colours, device contexts and presentation spaces and their attributes.

#include "gpi_internal.h"

#include <algorithm>

namespace zev::gpi {
namespace {

// Copied into State::sys_colors when the state is first built. Entry i holds system colour -(i +
// 17), so SYSCLR_BACKGROUND (-18) lands at entry 1, which state() uses for the first desktop fill.
constexpr uint32_t kDefaultSysColors[31] = {
    0x000000, // -17 SYSCLR_WINDOWTEXT
    0x3A6EA5, // -18 SYSCLR_BACKGROUND (desktop)
    0xFFFFFF, // -19 SYSCLR_WINDOW
    0x000000, // -20 SYSCLR_WINDOWSTATICTEXT
    0x000000, // -21 SYSCLR_WINDOWFRAME
    0x24487C, // -22 SYSCLR_ACTIVETITLE
    0xA0A0A0, // -23 SYSCLR_INACTIVETITLE
    0xFFFFFF, // -24 SYSCLR_ACTIVETITLETEXT
    0xE0E0E0, // -25 SYSCLR_INACTIVETITLETEXT
    0xCCCCCC, // -26 SYSCLR_ACTIVEBORDER
    0xCCCCCC, // -27 SYSCLR_INACTIVEBORDER
    0xCCCCCC, // -28 SYSCLR_MENU
    0x000000, // -29 SYSCLR_MENUTEXT
    0xFFFFFF, // -30 SYSCLR_MENUHILITE
    0x808080, // -31 SYSCLR_MENUHILITEBGND
    0x808080, // -32 SYSCLR_MENUDISABLEDTEXT
    0xCCCCCC, // -33 SYSCLR_DIALOGBACKGROUND
    0xFFFFFF, // -34 SYSCLR_ENTRYFIELD
    0x24487C, // -35 SYSCLR_HILITEBACKGROUND
    0xFFFFFF, // -36 SYSCLR_HILITEFOREGROUND
    0xC0C0C0, // -37 SYSCLR_SCROLLBAR
    0x808080, // -38 SYSCLR_SHADOW
    0x808080, // -39 SYSCLR_BUTTONDARK
    0xCCCCCC, // -40 SYSCLR_BUTTONMIDDLE
    0xFFFFFF, // -41 SYSCLR_BUTTONLIGHT
    0x000000, // -42 SYSCLR_BUTTONDEFAULT
    0xFFFFFF, // -43 SYSCLR_TITLETEXT
    0xFFFFFF, // -44 SYSCLR_HELPBACKGROUND
    0x000080, // -45 SYSCLR_HELPTEXT
    0xFFFFFF, // -46 SYSCLR_ICONTEXT
    0xF0F0E8, // -47 SYSCLR_APPWORKSPACE
};

// The sixteen colour indices; 0 and 7 follow the system colours instead.
constexpr uint32_t kIndexColors[16] = {
    0xFFFFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x000000,
    0x808080, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0xCCCCCC,
};

// This is the guard for every lookup in sys_colors: set_system_color, WinQuerySysColor and
// resolve_color all check it before indexing.
bool is_sys_color(LONG c)
{
    return c <= SYSCLR_LAST && c >= SYSCLR_FIRST;
}

// Precondition: c passes is_sys_color. The slot is -c - 17, so SYSCLR_WINDOWTEXT (-17) reads entry
// 0 and SYSCLR_APPWORKSPACE (-47) reads entry 30, the last of the 31.
uint32_t sys_color(LONG c)
{
    return state().sys_colors[static_cast<size_t>(-c - 17)];
}

// Replaces the whole surface: old pels are discarded and every pel gets one colour. mono is
// cleared so that pel_rgb reads rgb; bits and mono_table are left as they are.
void fill_desktop(Surface &d, LONG cx, LONG cy, uint32_t color)
{
    d.cx = cx;
    d.cy = cy;
    d.mono = false;
    d.rgb.assign(static_cast<size_t>(cx) * cy, color);
}

} // namespace

State &state()
{
    // Lives as long as the process and is never destroyed, so that windows
    // torn down by other static destructors still find it.
    static State *s = [] {
        auto *st = new State;
        // The colours must be in place before the fill below, which reads entry 1 as the colour of
        // the first 1024 by 768 desktop.
        std::copy(std::begin(kDefaultSysColors), std::end(kDefaultSysColors),
                  st->sys_colors.begin());
        fill_desktop(st->desktop, 1024, 768, st->sys_colors[1]);
        return st;
    }();
    return *s;
}

// Picks the nearer of the two table colours by squared RGB distance, with ties going to 0. With
// the default table, 0x808080 is 3·127² = 48387 from white and 3·128² = 49152 from black, so it
// becomes 1.
uint8_t Surface::mono_bit(uint32_t color) const
{
    auto dist = [](uint32_t a, uint32_t b) {
        int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
        int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
        int db = int(a & 0xFF) - int(b & 0xFF);
        return dr * dr + dg * dg + db * db;
    };
    return dist(color, mono_table[1]) < dist(color, mono_table[0]) ? 1 : 0;
}

// Returns null for NULLHANDLE, for handles of the other tables (their tag differs) and for spaces
// already released (their slot's generation has moved on).
PresentationSpace *ps_of(HPS hps)
{
    return state().pss.get(hps);
}

// An empty overlap is normalised to {0,0,0,0}. For example, {0,0,10,10} with {20,20,30,30} first
// gives the inverted {20,20,10,10}.
RECTL intersect(const RECTL &a, const RECTL &b)
{
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom),
            std::min(a.xRight, b.xRight), std::min(a.yTop, b.yTop)};
    if (empty(r)) r = RECTL{0, 0, 0, 0};
    return r;
}

// Window spaces draw on the desktop, with their origin at the window's bottom-left corner. Memory
// spaces draw on their selected bitmap at origin 0. A window space whose parts all fall outside
// still returns true with no clips, so callers draw nothing but carry on.
bool target_of(const PresentationSpace &ps, Target &t)
{
    State &st = state();
    t.clips.clear();
    if (ps.kind == PsKind::Window) {
        t.surface = &st.desktop;
        t.origin = POINTL{ps.area.xLeft, ps.area.yBottom};
        // Each visible part is cut to both the window and the desktop, so the kept clips lie
        // inside the surface, as the raster helpers require.
        const RECTL bounds = intersect(ps.area, RECTL{0, 0, st.desktop.cx, st.desktop.cy});
        for (const RECTL &c : ps.clips) {
            const RECTL r = intersect(c, bounds);
            if (!empty(r)) t.clips.push_back(r);
        }
        return true;
    }
    // A space without a bitmap holds NULLHANDLE, whose tag matches no table, so get fails and the
    // call reports nothing to draw on.
    Bitmap *bm = st.bitmaps.get(ps.hbm);
    if (!bm) return false;
    t.surface = &bm->surface;
    t.origin = POINTL{0, 0};
    if (bm->surface.cx > 0 && bm->surface.cy > 0)
        t.clips.push_back(RECTL{0, 0, bm->surface.cx, bm->surface.cy});
    return true;
}

// CLR_DEFAULT, CLR_WHITE, CLR_BLACK and system colours pass in either mode. Otherwise RGB mode
// takes any 24-bit value and index mode only 0..15.
bool color_valid(const PresentationSpace &ps, LONG color)
{
    if (color == CLR_DEFAULT || color == CLR_WHITE || color == CLR_BLACK) return true;
    if (is_sys_color(color)) return true;
    if (ps.rgb_mode) return color >= 0 && color <= 0xFFFFFF;
    return color >= 0 && color <= 15;
}

// CLR_DEFAULT becomes CLR_BACKGROUND for a background and CLR_NEUTRAL for a foreground. In index
// mode these two resolve to SYSCLR_WINDOW and SYSCLR_WINDOWTEXT, indices 1..15 go through
// kIndexColors, and any other value gives 0.
uint32_t resolve_color(const PresentationSpace &ps, LONG color, bool background)
{
    if (color == CLR_DEFAULT) color = background ? CLR_BACKGROUND : CLR_NEUTRAL;
    if (color == CLR_WHITE) return 0xFFFFFF;
    if (color == CLR_BLACK) return 0x000000;
    if (is_sys_color(color)) return sys_color(color);
    if (ps.rgb_mode) return static_cast<uint32_t>(color) & 0xFFFFFF;
    if (color == CLR_BACKGROUND) return sys_color(SYSCLR_WINDOW);
    if (color == CLR_NEUTRAL) return sys_color(SYSCLR_WINDOWTEXT);
    if (color > 0 && color < 16) return kIndexColors[color];
    return 0;
}

// --- for the window system and tests -----------------------------------------

HPS create_window_ps(const RECTL &window, std::span<const RECTL> clip)
{
    // Equal edges are allowed, so a window of zero width or height is accepted; only inverted
    // rectangles fail.
    if (window.xRight < window.xLeft || window.yTop < window.yBottom) return NULLHANDLE;
    // Keeping both corners within kCoordLimit stops later sums of origin and coordinates from
    // overflowing.
    if (!sane(POINTL{window.xLeft, window.yBottom}) || !sane(POINTL{window.xRight, window.yTop}))
        return NULLHANDLE;
    auto ps = std::make_unique<PresentationSpace>();
    ps->kind = PsKind::Window;
    ps->area = window;
    // The visible parts are stored as given, in desktop coordinates; target_of trims them at each
    // draw.
    ps->clips.assign(clip.begin(), clip.end());
    // add returns NULLHANDLE once the table holds 0xFFFF slots, and the new space is then freed
    // along with its unique_ptr.
    return state().pss.add(std::move(ps));
}

// Works only on window spaces. The same checks as create_window_ps apply, and the area and clip
// list are replaced together.
BOOL set_window_ps_clip(HPS hps, const RECTL &window, std::span<const RECTL> clip)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Window) return FALSE;
    if (window.xRight < window.xLeft || window.yTop < window.yBottom) return FALSE;
    if (!sane(POINTL{window.xLeft, window.yBottom}) || !sane(POINTL{window.xRight, window.yTop}))
        return FALSE;
    ps->area = window;
    ps->clips.assign(clip.begin(), clip.end());
    return TRUE;
}

// Memory spaces are refused here and must go through GpiDestroyPS. Removal advances the slot's
// generation, so the old handle then fails ps_of.
BOOL release_window_ps(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Window) return FALSE;
    return state().pss.remove(hps) ? TRUE : FALSE;
}

BOOL query_window_ps(HPS hps, RECTL *window)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Window || !window) return FALSE;
    *window = ps->area;
    return TRUE;
}

// Only the low 24 bits are kept. The desktop is not repainted; the new value shows in later colour
// lookups and at the next reset_desktop.
BOOL set_system_color(LONG lSysColor, ULONG rgb)
{
    if (!is_sys_color(lSysColor)) return FALSE;
    state().sys_colors[static_cast<size_t>(-lSysColor - 17)] = rgb & 0xFFFFFF;
    return TRUE;
}

void reset_desktop(LONG cx, LONG cy)
{
    // Sizes are clamped to 1..16384 pels, so reset_desktop(0, 20000) yields a 1 by 16384 desktop
    // filled with the current SYSCLR_BACKGROUND.
    cx = std::clamp<LONG>(cx, 1, 16384);
    cy = std::clamp<LONG>(cy, 1, 16384);
    fill_desktop(state().desktop, cx, cy, sys_color(SYSCLR_BACKGROUND));
}

SIZEL desktop_size()
{
    const Surface &d = state().desktop;
    return SIZEL{d.cx, d.cy};
}

ULONG desktop_pel(LONG x, LONG y)
{
    const Surface &d = state().desktop;
    // Pels outside the desktop read as 0, the same value as a black pel.
    if (x < 0 || y < 0 || x >= d.cx || y >= d.cy) return 0;
    return d.pel_rgb(x, y);
}

} // namespace zev::gpi

using namespace zev::gpi;

// --- device contexts and presentation spaces -----------------------------------

HDC DevOpenDC(HAB, LONG lType, PCSZ, LONG, PDEVOPENDATA, HDC)
{
    // Only memory device contexts; the screen is reached through window areas.
    if (lType != OD_MEMORY) return NULLHANDLE;
    return state().dcs.add(std::make_unique<DeviceContext>());
}

LONG DevCloseDC(HDC hdc)
{
    State &st = state();
    DeviceContext *dc = st.dcs.get(hdc);
    if (!dc) return DEV_ERROR;
    // Closing a context under a live presentation space would leave the space
    // drawing on nothing; the space must be destroyed or dissociated first.
    if (dc->associated != NULLHANDLE && st.pss.get(dc->associated)) return DEV_ERROR;
    // Also reached when associated names a space that no longer exists, because the check above
    // looks the handle up rather than trusting the field.
    st.dcs.remove(hdc);
    return DEV_OK;
}

HPS GpiCreatePS(HAB, HDC hdc, const SIZEL *, ULONG flOptions)
{
    State &st = state();
    // The unit bits must equal PU_PELS; any other unit makes creation fail.
    if ((flOptions & 0x00FCu) != PU_PELS) return NULLHANDLE; // only pels are done
    DeviceContext *dc = nullptr;
    // Without GPIA_ASSOC the hdc argument is ignored. With it, the context must exist and be free.
    if (flOptions & GPIA_ASSOC) {
        dc = st.dcs.get(hdc);
        if (!dc || dc->associated != NULLHANDLE) return NULLHANDLE;
    }
    auto ps = std::make_unique<PresentationSpace>();
    ps->kind = PsKind::Memory;
    HPS hps = st.pss.add(std::move(ps));
    // The link is written on both sides only after add succeeds, so a full table leaves the
    // context untouched.
    if (hps != NULLHANDLE && dc) {
        dc->associated = hps;
        st.pss.get(hps)->hdc = hdc;
    }
    return hps;
}

namespace {
// Clears the bitmap's back link if the bitmap still exists, then the space's own handle; a stale
// hbm is simply dropped.
void deselect_bitmap(PresentationSpace &ps)
{
    if (Bitmap *bm = state().bitmaps.get(ps.hbm)) bm->selected_in = NULLHANDLE;
    ps.hbm = NULLHANDLE;
}

void dissociate(PresentationSpace &ps)
{
    // Deselection comes first, so a memory space loses its bitmap whenever it loses its context.
    deselect_bitmap(ps);
    if (DeviceContext *dc = state().dcs.get(ps.hdc)) dc->associated = NULLHANDLE;
    ps.hdc = NULLHANDLE;
}
} // namespace

BOOL GpiAssociate(HPS hps, HDC hdc)
{
    State &st = state();
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Memory) return FALSE;
    if (hdc == NULLHANDLE) {
        dissociate(*ps);
        return TRUE;
    }
    DeviceContext *dc = st.dcs.get(hdc);
    if (!dc) return FALSE;
    if (ps->hdc == hdc) return TRUE;
    // A context tied to another space, or a space tied to another context, is refused; one side
    // must be dissociated first.
    if (dc->associated != NULLHANDLE || ps->hdc != NULLHANDLE) return FALSE;
    dc->associated = hps;
    ps->hdc = hdc;
    return TRUE;
}

// Window spaces are refused. The context and bitmap links are undone before the slot is freed.
BOOL GpiDestroyPS(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Memory) return FALSE;
    dissociate(*ps);
    return state().pss.remove(hps) ? TRUE : FALSE;
}

// --- attributes --------------------------------------------------------------------

BOOL GpiCreateLogColorTable(HPS hps, ULONG flOptions, LONG lFormat, LONG, LONG, const LONG *)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return FALSE;
    // Only the switch between the default index table and direct RGB values.
    if (lFormat == LCOLF_RGB) {
        ps->rgb_mode = true;
    } else if (lFormat == LCOLF_DEFAULT || (flOptions & LCOL_RESET)) {
        ps->rgb_mode = false;
    } else {
        return FALSE;
    }
    // Colours that the new mode rejects fall back to CLR_DEFAULT. RGB 0x123456 is dropped on the
    // way back to index mode, while index 5 stays and is then read as RGB 5.
    if (!color_valid(*ps, ps->color)) ps->color = CLR_DEFAULT;
    if (!color_valid(*ps, ps->back_color)) ps->back_color = CLR_DEFAULT;
    return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG lColor)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !color_valid(*ps, lColor)) return FALSE;
    ps->color = lColor;
    return TRUE;
}

LONG GpiQueryColor(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    return ps ? ps->color : CLR_ERROR;
}

BOOL GpiSetBackColor(HPS hps, LONG lColor)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !color_valid(*ps, lColor)) return FALSE;
    ps->back_color = lColor;
    return TRUE;
}

LONG GpiQueryBackColor(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    return ps ? ps->back_color : CLR_ERROR;
}

BOOL GpiSetMix(HPS hps, LONG lMixMode)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return FALSE;
    switch (lMixMode) {
    case FM_DEFAULT:
        // FM_DEFAULT is stored as FM_OVERPAINT; unlisted mixes are refused and the old mix is
        // kept.
        ps->mix = FM_OVERPAINT;
        return TRUE;
    case FM_OR:
    case FM_OVERPAINT:
    case FM_XOR:
    case FM_LEAVEALONE:
    case FM_AND:
    case FM_INVERT:
        ps->mix = lMixMode;
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL GpiSetBackMix(HPS hps, LONG lMixMode)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return FALSE;
    // Default and leave-alone are both stored as BM_LEAVEALONE, so only BM_OVERPAINT makes
    // GpiCharStringAt paint a background.
    if (lMixMode == BM_DEFAULT || lMixMode == BM_LEAVEALONE) {
        ps->back_mix = BM_LEAVEALONE;
    } else if (lMixMode == BM_OVERPAINT) {
        ps->back_mix = BM_OVERPAINT;
    } else {
        return FALSE;
    }
    return TRUE;
}

BOOL GpiSetPattern(HPS hps, LONG lPatternSymbol)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps) return FALSE;
    // PATSYM_DEFAULT is stored as PATSYM_SOLID. Besides the DENSE1..HALFTONE range, only
    // PATSYM_BLANK is accepted.
    if (lPatternSymbol == PATSYM_DEFAULT) lPatternSymbol = PATSYM_SOLID;
    if (!(lPatternSymbol >= PATSYM_DENSE1 && lPatternSymbol <= PATSYM_HALFTONE) &&
        lPatternSymbol != PATSYM_BLANK)
        return FALSE;
    ps->pattern = lPatternSymbol;
    return TRUE;
}

LONG GpiQueryPattern(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    return ps ? ps->pattern : GPI_ALTERROR;
}

LONG GpiQueryRGBColor(HPS hps, ULONG, LONG lColor)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !color_valid(*ps, lColor)) return CLR_ERROR;
    // The colour is resolved as a foreground, so CLR_DEFAULT yields the neutral colour.
    return static_cast<LONG>(resolve_color(*ps, lColor, false));
}

LONG WinQuerySysColor(HWND, LONG clr, LONG)
{
    if (!is_sys_color(clr)) return CLR_ERROR;
    return static_cast<LONG>(sys_color(clr));
}

BOOL GpiMove(HPS hps, const POINTL *pptl)
{
    PresentationSpace *ps = ps_of(hps);
    // Points beyond kCoordLimit are refused, which keeps the current position usable in later
    // sums.
    if (!ps || !pptl || !sane(*pptl)) return FALSE;
    ps->pos = *pptl;
    return TRUE;
}

BOOL GpiQueryCurrentPosition(HPS hps, POINTL *pptl)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || !pptl) return FALSE;
    *pptl = ps->pos;
    return TRUE;
}
