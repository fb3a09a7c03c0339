// palette.cpp -- palette images: re-coding 1-, 4- and 8-bit images as 8-bit
// palette images, and reducing any image to at most 256 colours by ordered
// dithering onto a colour cube or by Floyd-Steinberg error diffusion onto a
// fixed, given, source or computed palette.
//
// Diffusion runs serpentine (even rows left to right) with the shares
// S_k[e] = k * e / 16 (truncated) for each channel. The palette search
// is the nearest entry by squared distance, lowest index on ties; a cache of
// 99989 slots keyed by the colour cut to 6-6-5 bits remembers the index found
// for the first colour met in each cell, so later colours of that cell take
// the same index (that is part of the result, not only a speed-up). Quadratic
// probing; when a probe sequence finds neither the key nor room, the cache is
// switched off for the rest of the conversion.
//
// The result's depth follows the colour count: 4 bits up to 16 colours,
// otherwise 8. Every method writes that depth (nibbles, high nibble first, or
// bytes); a palette that has more colours than the result can hold is refused
// with PYXERR_PARAM after the result was made (it is then deleted), rather
// than written as indices the colour map cannot hold.

#include "reduce.h"

#include <algorithm>
#include <cstdio>

using namespace pyx;

namespace {

constexpr LONG kCacheSlots = 99989;
constexpr ULONG kCacheMask = 0xFCFCF8;

// Correction tables read by 4-bit conversions with exactly eight colours.
constexpr const char *kCorrectionFile = "zevprint.lut";

struct Correction
{
    BYTE red[256], green[256], blue[256];
};

// The file's bytes 256-511, 512-767 and 768-1023 are the red, green and blue
// tables; without the file every table is the built-in curve. A file shorter
// than 1024 bytes supplies the entries it has; the entries it lacks keep the
// built-in curve.
void load_correction(Correction &c)
{
    std::copy_n(kGammaCurve, 256, c.red);
    std::copy_n(kGammaCurve, 256, c.green);
    std::copy_n(kGammaCurve, 256, c.blue);
    std::FILE *f = std::fopen(kCorrectionFile, "rb");
    if (!f) return;
    BYTE bytes[1024];
    const std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    for (std::size_t i = 256; i < n; ++i) {
        BYTE *table = i < 512 ? c.red : i < 768 ? c.green : c.blue;
        table[i % 256] = bytes[i];
    }
}

// Writes index `idx` at column x of a row of the result's depth.
struct Writer4
{
    static void put(BYTE *r, LONG x, LONG idx)
    {
        r[x >> 1] |= static_cast<BYTE>((x & 1) ? idx : idx << 4);
    }
};
struct Writer8
{
    static void put(BYTE *r, LONG x, LONG idx) { r[x] = static_cast<BYTE>(idx); }
};

// The R x G x B colour cube, entry (r * G + g) * B + b; an axis of one level
// is 0.
void make_cube(RGBCOLOR *pal, LONG R, LONG G, LONG B)
{
    auto level = [](LONG i, LONG n) { return static_cast<BYTE>(n > 1 ? i * 255 / (n - 1) : 0); };
    for (LONG r = 0; r < R; ++r)
        for (LONG g = 0; g < G; ++g)
            for (LONG b = 0; b < B; ++b)
                pal[(r * G + g) * B + b] = RGBCOLOR{level(b, B), level(g, G), level(r, R)};
}

// ---------------------------------------------------------------------------
// Ordered dithering onto a cube (mode 2).

template <typename W>
LONG ordered_cube(Progress &progress, HIMAGE hSrc, HIMAGE hDst, LONG R, LONG G, LONG B)
{
    PYXIMAGE *dst = image_of(hDst);
    const LONG cx = dst->cx, cy = dst->cy;
    RGBCOLOR pal[256];
    make_cube(pal, R, G, B);
    PyxSetColormapEntries(hDst, 0, R * G * B, pal);

    // L_n[v] = v * (257 n - 256); level = (256 t + L_n[v]) >> 16.
    LONG Lr[256], Lg[256], Lb[256];
    for (LONG v = 0; v < 256; ++v) {
        Lr[v] = v * (257 * R - 256);
        Lg[v] = v * (257 * G - 256);
        Lb[v] = v * (257 * B - 256);
    }
    SourceRows rows(hSrc, cx, cy);
    if (const LONG rc = rows.open(); rc != 0) return rc;
    Buffer<BYTE> rgb(3 * static_cast<std::size_t>(cx));
    if (!rgb) return PYXERR_NOMEM;
    for (LONG y = 0; y < cy; ++y) {
        rows.read(y, rgb.get(), PYXBITS_RGB);
        const auto &trow = ddither16[static_cast<std::size_t>(y & 15)];
        BYTE *out = row(dst, y);
        const BYTE *p = rgb.get();
        for (LONG x = 0; x < cx; ++x, p += 3) {
            const LONG t = trow[static_cast<std::size_t>(x & 15)] * 256;
            const LONG idx =
                (((t + Lr[p[2]]) >> 16) * G + ((t + Lg[p[1]]) >> 16)) * B + ((t + Lb[p[0]]) >> 16);
            W::put(out, x, idx);
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Error diffusion.

// S_k[e] = k * e / 16, truncated toward zero (no damping here, so the
// share is two instructions and needs no table).
template <LONG k> inline LONG share(LONG e)
{
    return k * e / 16;
}

// The nearest palette entry by squared distance; the first of equal
// distances wins (a search from index 0 that keeps only strictly smaller
// distances). `reference` is that search written plainly. The fast search
// gives the same answer: it visits the entries in order of their green
// distance from the colour, outward from the colour's green, and stops on a
// side once the green difference alone exceeds the best distance, since no
// entry further out can be nearer or equally near. Among equal distances it
// keeps the lowest index, as the plain search does.
class Nearest
{
  public:
    Nearest(const RGBCOLOR *pal, LONG count) : pal_(pal), count_(count)
    {
        for (LONG i = 0; i < count; ++i)
            sorted_[i] = Entry{pal[i].green, pal[i].red, pal[i].blue, i};
        std::stable_sort(sorted_, sorted_ + count,
                         [](const Entry &a, const Entry &b) { return a.g < b.g; });
        LONG k = 0;
        for (LONG v = 0; v < 256; ++v) {
            while (k < count && sorted_[k].g < v) ++k;
            first_[v] = k;
        }
    }

    LONG reference(LONG r, LONG g, LONG b) const
    {
        LONG best = 1000000, idx = 0;
        for (LONG i = 0; i < count_; ++i) {
            const LONG dr = r - pal_[i].red, dg = g - pal_[i].green, db = b - pal_[i].blue;
            const LONG dist = dr * dr + dg * dg + db * db;
            if (dist < best) {
                best = dist;
                idx = i;
            }
        }
        return idx;
    }

    LONG operator()(LONG r, LONG g, LONG b) const
    {
        LONG best = 1000000, idx = count_;
        auto consider = [&](const Entry &e) {
            const LONG dr = r - e.r, dg = g - e.g, db = b - e.b;
            const LONG dist = dr * dr + dg * dg + db * db;
            if (dist < best || (dist == best && e.idx < idx)) {
                best = dist;
                idx = e.idx;
            }
        };
        LONG up = first_[g], down = up - 1; // up: green >= g; down: green < g
        while (true) {
            const bool upOk = up < count_ && (sorted_[up].g - g) * (sorted_[up].g - g) <= best;
            const bool downOk = down >= 0 && (g - sorted_[down].g) * (g - sorted_[down].g) <= best;
            if (!upOk && !downOk) break;
            if (upOk && (!downOk || sorted_[up].g - g <= g - sorted_[down].g))
                consider(sorted_[up++]);
            else
                consider(sorted_[down--]);
        }
        return idx;
    }

  private:
    struct Entry
    {
        LONG g, r, b, idx;
    };
    const RGBCOLOR *pal_;
    LONG count_;
    Entry sorted_[256];
    LONG first_[256];
};

struct CacheSlot
{
    LONG key; // -1: empty
    BYTE index;
};
static_assert(sizeof(CacheSlot) == 8);

// Palette diffusion's pick: the nearest entry through the cache.
//
// A key, once in the cache, is found again by every later probe (slots are
// never emptied), so the probe sequence decides only where a new key goes and
// whether it still finds room. Lookups of known keys therefore go through a
// direct table over the 2^17 possible keys, which gives the same indices; the
// slots are probed only for keys met for the first time, to keep the cache's
// filling, and its switching off, exactly as they are.
class CachedPick
{
  public:
    explicit CachedPick(const RGBCOLOR *pal, LONG count) : nearest_(pal, count)
    {
        if (slots_.allocate(kCacheSlots)) std::fill_n(slots_.get(), kCacheSlots, CacheSlot{-1, 0});
        on_ = static_cast<bool>(slots_);
        if (on_ && known_.allocate(kKeys)) std::fill_n(known_.get(), kKeys, std::int16_t{-1});
    }
    LONG operator()(LONG r, LONG g, LONG b)
    {
        if (on_) {
            const std::size_t k17 = (static_cast<std::size_t>(r >> 2) << 11) |
                                    (static_cast<std::size_t>(g >> 2) << 5) |
                                    static_cast<std::size_t>(b >> 3);
            if (known_ && known_[k17] >= 0) return known_[k17];
            const LONG key =
                static_cast<LONG>(static_cast<ULONG>((r << 16) | (g << 8) | b) & kCacheMask);
            LONG slot = key % kCacheSlots;
            for (LONG step = 1; step < kCacheSlots; step += 2) {
                CacheSlot &s = slots_[static_cast<std::size_t>(slot)];
                if (s.key == key) return s.index;
                if (s.key == -1) {
                    const LONG idx = nearest_(r, g, b);
                    s.key = key;
                    s.index = static_cast<BYTE>(idx);
                    if (known_) known_[k17] = static_cast<std::int16_t>(idx);
                    return idx;
                }
                slot += step;
                if (slot >= kCacheSlots) slot -= kCacheSlots;
            }
            on_ = false; // no room on this key's probe sequence
        }
        return nearest_(r, g, b);
    }

  private:
    static constexpr std::size_t kKeys = std::size_t{1} << 17; // 6 + 6 + 5 bits
    Nearest nearest_;
    Buffer<CacheSlot> slots_;
    Buffer<std::int16_t> known_;
    bool on_ = false;
};

// The eight primaries, index r * 4 + g * 2 + b.
struct PrimaryPick
{
    LONG operator()(LONG r, LONG g, LONG b) const
    {
        return (r >= 128) * 4 + (g >= 128) * 2 + (b >= 128);
    }
};

// The 8-8-4 cube, index r * 32 + g * 4 + b.
struct Cube884Pick
{
    LONG operator()(LONG r, LONG g, LONG b) const
    {
        return (r >> 5) * 32 + (g >> 5) * 4 + (b >> 6);
    }
};

// Floyd-Steinberg onto `pal` with the given pick; `corr`, when given, maps
// every source component before use.
template <typename W, typename Pick>
LONG diffuse(Progress &progress, HIMAGE hSrc, HIMAGE hDst, const RGBCOLOR *pal,
             const Correction *corr, Pick &pick)
{
    PYXIMAGE *dst = image_of(hDst);
    const LONG cx = dst->cx, cy = dst->cy;
    SourceRows rows(hSrc, cx, cy);
    if (const LONG rc = rows.open(); rc != 0) return rc;
    Buffer<BYTE> rgb(3 * static_cast<std::size_t>(cx));
    // Errors: red, green, blue per column, one guard column on each side.
    const std::size_t width = 3 * (static_cast<std::size_t>(cx) + 2);
    Buffer<LONG> err(2 * width);
    if (!rgb || !err) return PYXERR_NOMEM;
    std::fill_n(err.get(), 2 * width, 0);
    LONG *cur = err.get();
    LONG *nxt = err.get() + width;

    for (LONG y = 0; y < cy; ++y) {
        rows.read(y, rgb.get(), PYXBITS_RGB);
        BYTE *src = rgb.get();
        if (corr) {
            for (LONG x = 0; x < cx; ++x, src += 3) {
                src[0] = corr->blue[src[0]];
                src[1] = corr->green[src[1]];
                src[2] = corr->red[src[2]];
            }
            src = rgb.get();
        }
        BYTE *out = row(dst, y);
        const bool ltr = (y & 1) == 0;
        const std::ptrdiff_t d = ltr ? 3 : -3; // one column, in error-row units
        LONG x = ltr ? 0 : cx - 1;
        // The shares travel in registers: `ahead` is what the previous pixel
        // passed along the row; `pend0` and `pend1` are what the next row
        // has so far at this pixel's column and at the one ahead. A column
        // of the next row is complete once the pixel ahead of it has passed
        // its share behind, and is then stored (the next row is written in
        // full, so it needs no clearing).
        LONG ahead[3] = {0, 0, 0}, pend0[3] = {0, 0, 0}, pend1[3] = {0, 0, 0};
        for (LONG i = 0; i < cx; ++i, x += ltr ? 1 : -1) {
            const BYTE *p = src + 3 * static_cast<std::size_t>(x);
            const LONG *c = cur + 3 * (static_cast<std::size_t>(x) + 1);
            LONG *n = nxt + 3 * (static_cast<std::size_t>(x) + 1);
            const LONG r = std::clamp<LONG>(p[2] + c[0] + ahead[0], 0, 255);
            const LONG g = std::clamp<LONG>(p[1] + c[1] + ahead[1], 0, 255);
            const LONG b = std::clamp<LONG>(p[0] + c[2] + ahead[2], 0, 255);
            const LONG idx = pick(r, g, b);
            W::put(out, x, idx);
            const LONG e[3] = {r - pal[idx].red, g - pal[idx].green, b - pal[idx].blue};
            for (int k = 0; k < 3; ++k) {
                const LONG ek = e[k];
                ahead[k] = share<7>(ek);
                n[-d + k] = pend0[k] + share<3>(ek); // behind, in the next row: complete
                pend0[k] = pend1[k] + share<5>(ek);  // below
                pend1[k] = share<1>(ek);             // ahead, in the next row
            }
        }
        // The last pixel's column below; its share ahead falls on the guard.
        LONG *last = nxt + 3 * (static_cast<std::size_t>(x - (ltr ? 1 : -1)) + 1);
        for (int k = 0; k < 3; ++k) last[k] = pend0[k];
        std::swap(cur, nxt);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    return 0;
}

template <typename Pick>
LONG diffuse_at_depth(Progress &progress, HIMAGE hSrc, HIMAGE hDst, const RGBCOLOR *pal, LONG count,
                      const Correction *corr, Pick &pick)
{
    PyxSetColormapEntries(hDst, 0, count, pal);
    if (image_of(hDst)->bitsperpixel == 4)
        return diffuse<Writer4>(progress, hSrc, hDst, pal, corr, pick);
    return diffuse<Writer8>(progress, hSrc, hDst, pal, corr, pick);
}

// Palette diffusion: nearest entry through the cache; for 4-bit results with
// exactly eight colours the source passes the correction tables first.
LONG diffuse_palette(Progress &progress, HIMAGE hSrc, HIMAGE hDst, const RGBCOLOR *pal, LONG count)
{
    const LONG capacity = LONG{1} << image_of(hDst)->bitsperpixel;
    if (count < 1 || count > capacity) return PYXERR_PARAM;
    Buffer<Correction> corr;
    if (image_of(hDst)->bitsperpixel == 4 && count == 8) {
        if (!corr.allocate(1)) return PYXERR_NOMEM;
        load_correction(*corr.get());
    }
    CachedPick pick(pal, count);
    return diffuse_at_depth(progress, hSrc, hDst, pal, count, corr.get(), pick);
}

LONG diffuse_primaries(Progress &progress, HIMAGE hSrc, HIMAGE hDst)
{
    RGBCOLOR pal[8];
    for (LONG i = 0; i < 8; ++i)
        pal[i] = RGBCOLOR{static_cast<BYTE>(i & 1 ? 255 : 0), static_cast<BYTE>(i & 2 ? 255 : 0),
                          static_cast<BYTE>(i & 4 ? 255 : 0)};
    Correction gamma;
    std::copy_n(kGammaCurve, 256, gamma.red);
    std::copy_n(kGammaCurve, 256, gamma.green);
    std::copy_n(kGammaCurve, 256, gamma.blue);
    PrimaryPick pick;
    return diffuse_at_depth(progress, hSrc, hDst, pal, 8, &gamma, pick);
}

LONG diffuse_cube884(Progress &progress, HIMAGE hSrc, HIMAGE hDst)
{
    if (image_of(hDst)->bitsperpixel != 8) return PYXERR_PARAM;
    RGBCOLOR pal[256];
    for (LONG r = 0; r < 8; ++r)
        for (LONG g = 0; g < 8; ++g)
            for (LONG b = 0; b < 4; ++b)
                pal[r * 32 + g * 4 + b] =
                    RGBCOLOR{static_cast<BYTE>(b * 85), static_cast<BYTE>(g * 255 / 7),
                             static_cast<BYTE>(r * 255 / 7)};
    Cube884Pick pick;
    return diffuse_at_depth(progress, hSrc, hDst, pal, 256, nullptr, pick);
}

LONG diffuse_cube(Progress &progress, HIMAGE hSrc, HIMAGE hDst, LONG R, LONG G, LONG B)
{
    RGBCOLOR pal[256];
    make_cube(pal, R, G, B);
    return diffuse_palette(progress, hSrc, hDst, pal, R * G * B);
}

// Palette 0x2000000: a true-colour source gets the palette computed from its
// colours; any other source keeps its own 2^n colours.
LONG diffuse_optimal(Progress &progress, HIMAGE hSrc, HIMAGE hDst, LONG count)
{
    const PYXIMAGE *src = image_of(hSrc);
    RGBCOLOR pal[256];
    if (src->bitsperpixel != 24) {
        const LONG n = map_entries(src->bitsperpixel);
        std::copy_n(src->colormap, n, pal);
        return diffuse_palette(progress, hSrc, hDst, pal, n);
    }
    ULONG *hist = nullptr;
    if (const LONG rc = PyxCreateColorHist3D(hSrc, &hist); rc != 0) return rc;
    LONG made = count;
    const LONG rc = PyxComputePalette(hist, &made, pal);
    PyxDeleteColorHist3D(hist);
    if (rc != 0) return rc;
    return diffuse_palette(progress, hSrc, hDst, pal, made);
}

LONG convert(Progress &progress, HIMAGE hSrc, HIMAGE hDst, LONG mode, LONG palspec, LONG count,
             const RGBCOLOR *pColors)
{
    const bool nibbles = image_of(hDst)->bitsperpixel == 4;
    switch (mode) {
    case PYXPAL_BLANK:
        return 0;
    case PYXPAL_ORDERED: {
        const LONG R = std::max<LONG>((palspec >> 16) & 0xFF, 1);
        const LONG G = std::max<LONG>((palspec >> 8) & 0xFF, 1);
        const LONG B = std::max<LONG>(palspec & 0xFF, 1);
        if (R * G * B > (nibbles ? 16 : 256)) return PYXERR_PARAM;
        return nibbles ? ordered_cube<Writer4>(progress, hSrc, hDst, R, G, B)
                       : ordered_cube<Writer8>(progress, hSrc, hDst, R, G, B);
    }
    case PYXPAL_DIFFUSION:
        switch (palspec) {
        case PYXPAL_PRIMARIES:
            return diffuse_primaries(progress, hSrc, hDst);
        case PYXPAL_CUBE884:
            return diffuse_cube884(progress, hSrc, hDst);
        case PYXPAL_CUBE676:
            return diffuse_cube(progress, hSrc, hDst, 6, 7, 6);
        case PYXPAL_CUBE595:
            return diffuse_cube(progress, hSrc, hDst, 5, 9, 5);
        case PYXPAL_CUBE666:
            return diffuse_cube(progress, hSrc, hDst, 6, 6, 6);
        case PYXPAL_OPTIMAL:
            return diffuse_optimal(progress, hSrc, hDst, count);
        default:
            if (!pColors) return PYXERR_PARAM;
            return diffuse_palette(progress, hSrc, hDst, pColors, count);
        }
    default:
        return PYXERR_PARAM;
    }
}

} // namespace

namespace pyx {
// The palette search, fast or plain, for the tests that hold them together.
LONG nearest_palette_entry(const RGBCOLOR *pal, LONG count, LONG r, LONG g, LONG b, bool plain)
{
    const Nearest n(pal, count);
    return plain ? n.reference(r, g, b) : n(r, g, b);
}
} // namespace pyx

// A true-colour source has no indices to re-code and is refused with
// PYXERR_TYPE, as is any depth other than 1, 4 and 8 bits.
LONG PyxCopyToPalette(PRGMON *pMon, HIMAGE *phDst, HIMAGE hSrc)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    const LONG bpp = src->bitsperpixel;
    if (bpp != 1 && bpp != 4 && bpp != 8) return PYXERR_TYPE;

    NewImage result;
    if (const LONG rc = PyxCreateImage(result.out(), src->cx, src->cy, 8, src->xres, src->yres,
                                       PYX_IMAGETYPE_PALETTE);
        rc != 0)
        return rc;
    PYXIMAGE *dst = image_of(result.get());
    PyxSetColormapEntries(result.get(), 0, map_entries(bpp), src->colormap);

    const LONG cx = src->cx;
    for (LONG y = 0; y < src->cy; ++y) {
        const BYTE *in = row(src, y);
        BYTE *out = row(dst, y);
        if (bpp == 8) {
            std::memcpy(out, in, static_cast<std::size_t>(src->bytesperline));
        } else if (bpp == 4) {
            for (LONG x = 0; x < cx; ++x)
                out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
        } else {
            for (LONG x = 0; x < cx; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1;
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(src->cy)))
            return PYXERR_CANCEL;
    }
    *phDst = result.release();
    return 0;
}

LONG PyxConvertToPalette(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy, LONG mode,
                         LONG, LONG palspec, LONG count, const RGBCOLOR *pColors)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    default_size(hSrc, cx, cy);
    if (count < 1 || count > 256) return PYXERR_PARAM;

    const PYXIMAGE *src = image_of(hSrc);
    NewImage result;
    if (const LONG rc = PyxCreateImage(result.out(), cx, cy, count <= 16 ? 4 : 8, src->xres,
                                       src->yres, PYX_IMAGETYPE_PALETTE);
        rc != 0)
        return rc;
    const LONG rc = convert(progress, hSrc, result.get(), mode, palspec, count, pColors);
    if (rc == 0) *phDst = result.release();
    return rc;
}
