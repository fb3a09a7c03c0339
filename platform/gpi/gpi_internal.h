// gpi_internal.h -- the objects behind the graphics handles: surfaces (the
// desktop and bitmaps), device contexts, presentation spaces, and the tables
// that hand out their 32-bit handles.
#pragma once

#include "pmgpi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zev::gpi {

// A table of objects behind 32-bit handles. A handle is
// tag (4 bits) | generation (12 bits) | slot index + 1 (16 bits),
// so it is never 0, a handle of another table carries another tag, and a
// released slot's handles stop matching once the slot's generation moves on.
template <class T, uint32_t Tag> class HandleTable
{
  public:
    LHANDLE add(std::unique_ptr<T> obj)
    {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= 0xFFFF) return NULLHANDLE;
            index = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        slots_[index].obj = std::move(obj);
        return (Tag << 28) | (uint32_t{slots_[index].gen} << 16) | (index + 1);
    }

    T *get(LHANDLE h) const
    {
        if ((h >> 28) != Tag) return nullptr;
        uint32_t index = (h & 0xFFFF);
        if (index == 0 || index > slots_.size()) return nullptr;
        const Slot &s = slots_[index - 1];
        if (s.gen != ((h >> 16) & 0xFFF) || !s.obj) return nullptr;
        return s.obj.get();
    }

    bool remove(LHANDLE h)
    {
        if (!get(h)) return false;
        uint32_t index = (h & 0xFFFF) - 1;
        slots_[index].obj.reset();
        slots_[index].gen = static_cast<uint16_t>(slots_[index].gen % 0xFFF + 1);
        free_.push_back(index);
        return true;
    }

  private:
    struct Slot
    {
        uint16_t gen = 1; // 1..0xFFF
        std::unique_ptr<T> obj;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

// Pixels of the desktop or of a bitmap, row 0 at the bottom. Colour surfaces
// hold 0x00RRGGBB; 1-bit bitmaps keep one byte (0 or 1) per pel so that a
// block transfer can colour them with the target's colours.
struct Surface
{
    LONG cx = 0;
    LONG cy = 0;
    bool mono = false;
    std::vector<uint32_t> rgb; // colour: cx * cy
    std::vector<uint8_t> bits; // mono: cx * cy
    std::array<uint32_t, 2> mono_table{0x000000, 0xFFFFFF};

    uint32_t *rgb_row(LONG y) { return rgb.data() + static_cast<size_t>(y) * cx; }
    uint8_t *bit_row(LONG y) { return bits.data() + static_cast<size_t>(y) * cx; }
    uint32_t pel_rgb(LONG x, LONG y) const
    {
        size_t i = static_cast<size_t>(y) * cx + x;
        return mono ? mono_table[bits[i]] : rgb[i];
    }
    // The bit that a colour takes in a 1-bit surface: the nearer table entry.
    uint8_t mono_bit(uint32_t color) const;
};

struct Bitmap
{
    Surface surface;
    USHORT bit_count = 24; // as created: 1, 4, 8 or 24
    HPS selected_in = NULLHANDLE;
};

struct DeviceContext
{
    HPS associated = NULLHANDLE;
};

// Window spaces draw on the desktop, memory spaces into their bitmap.
enum class PsKind
{
    Window,
    Memory
};

struct PresentationSpace
{
    PsKind kind = PsKind::Memory;
    // Window spaces: the window's rectangle and its visible parts, desktop
    // coordinates.
    RECTL area{};
    std::vector<RECTL> clips;
    // Memory spaces
    HDC hdc = NULLHANDLE;
    HBITMAP hbm = NULLHANDLE;

    // Attributes
    bool rgb_mode = false;
    LONG color = CLR_DEFAULT;
    LONG back_color = CLR_DEFAULT;
    LONG mix = FM_OVERPAINT;
    LONG back_mix = BM_LEAVEALONE;
    LONG pattern = PATSYM_SOLID;
    POINTL pos{0, 0};
    ARCPARAMS arc{1, 1, 0, 0};
    LONG font_points = 10;
    bool font_bold = false;
};

// The drawing target of a presentation space resolved for one call: the
// surface, the origin of the space in surface coordinates and the clip
// rectangles in surface coordinates (already inside the surface).
struct Target
{
    Surface *surface = nullptr;
    POINTL origin{0, 0};
    std::vector<RECTL> clips;
};

struct State
{
    Surface desktop;
    HandleTable<DeviceContext, 0x1> dcs;
    HandleTable<PresentationSpace, 0x2> pss;
    HandleTable<Bitmap, 0x3> bitmaps;
    std::array<uint32_t, 31> sys_colors{}; // indexed by -lColor - 17
};

State &state();

PresentationSpace *ps_of(HPS hps);
// Resolves the target of a space; false when the space has nothing to draw on
// (a memory space without a bitmap).
bool target_of(const PresentationSpace &ps, Target &t);

// Coordinates are kept to +-2^24 pels, far beyond any surface, so that sums
// with origins and sizes never overflow; rectangles are clamped to that
// range, points beyond it refused.
constexpr LONG kCoordLimit = 1 << 24;
inline bool sane(const POINTL &p)
{
    return p.x >= -kCoordLimit && p.x <= kCoordLimit && p.y >= -kCoordLimit && p.y <= kCoordLimit;
}
inline LONG clamp_coord(LONG v)
{
    return v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v;
}
inline RECTL clamp_rect(const RECTL &r)
{
    return RECTL{clamp_coord(r.xLeft), clamp_coord(r.yBottom), clamp_coord(r.xRight),
                 clamp_coord(r.yTop)};
}

// Colours
bool color_valid(const PresentationSpace &ps, LONG color);
uint32_t resolve_color(const PresentationSpace &ps, LONG color, bool background);

// Raster helpers (surface coordinates, inside the surface).
RECTL intersect(const RECTL &a, const RECTL &b);
inline bool empty(const RECTL &r)
{
    return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}

// Fills a span of one row with a colour using a foreground mix.
void fill_span(Surface &s, LONG y, LONG x0, LONG x1, uint32_t color, LONG mix);
// Fills a rectangle of the space (its coordinates) with its pattern, colours
// and mixes, clipped.
void pattern_fill(const PresentationSpace &ps, const Target &t, const RECTL &r);
// Plots one pel of the space (its coordinates) if it lies inside the clip.
void plot(const Target &t, LONG x, LONG y, uint32_t color, LONG mix);
// The 8x8 pattern of a symbol: bit x of row y set takes the foreground.
const std::array<uint8_t, 8> &pattern_bits(LONG symbol);

} // namespace zev::gpi
