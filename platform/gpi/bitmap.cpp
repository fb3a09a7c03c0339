// bitmap.cpp -- bitmaps: creation, selection into memory presentation spaces,
// scan lines in and out, and block transfers between presentation spaces.
//
// Colour bitmaps keep 0x00RRGGBB pels whatever bit count they were made with,
// so rows given with a colour table are resolved once, when they are set, and
// a block transfer is a plain copy. 1-bit bitmaps keep their bits, because a
// transfer colours them with the target's foreground and background colours.

#include "gpi_internal.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zev::gpi {
namespace {

constexpr LONG kMaxSide = 65535;
constexpr int64_t kMaxPels = int64_t{1} << 27; // 128 Mpel: 512 MB as colour

template <class T> T read_at(const BYTE *p, size_t offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

// What a BITMAPINFO2 (or BITMAPINFOHEADER2) says about rows of data.
struct DataFormat
{
    LONG cx = 0;
    LONG cy = 0;
    int bits = 0;
    size_t stride = 0; // bytes per scan line, padded to 4
    int table_size = 0;
    std::array<uint32_t, 256> table{}; // 0x00RRGGBB; missing entries black
};

bool read_header(const void *info, bool with_table, DataFormat &f)
{
    if (!info) return false;
    const auto *p = static_cast<const BYTE *>(info);
    const ULONG cbFix = read_at<ULONG>(p, 0);
    if (cbFix < 16 || cbFix > 64) return false;
    f.cx = static_cast<LONG>(std::min<ULONG>(read_at<ULONG>(p, 4), 0x7FFFFFFF));
    f.cy = static_cast<LONG>(std::min<ULONG>(read_at<ULONG>(p, 8), 0x7FFFFFFF));
    const USHORT planes = read_at<USHORT>(p, 12);
    f.bits = read_at<USHORT>(p, 14);
    const ULONG compression = cbFix >= 20 ? read_at<ULONG>(p, 16) : 0;
    const ULONG used = cbFix >= 40 ? read_at<ULONG>(p, 36) : 0;
    if (planes != 1 || compression != 0) return false;
    if (f.bits != 1 && f.bits != 4 && f.bits != 8 && f.bits != 24) return false;
    if (f.cx > kMaxSide || f.cy > kMaxSide) return false;
    f.stride = (static_cast<size_t>(f.cx) * f.bits + 31) / 32 * 4;
    f.table_size = 0;
    if (with_table && f.bits <= 8) {
        const int full = 1 << f.bits;
        f.table_size =
            (used != 0 && used < static_cast<ULONG>(full)) ? static_cast<int>(used) : full;
        for (int i = 0; i < f.table_size; ++i) {
            const BYTE *e = p + cbFix + 4 * static_cast<size_t>(i);
            f.table[i] = (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
        }
    }
    return true;
}

inline uint32_t index_of(const BYTE *row, LONG x, int bits)
{
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0Fu) : (row[x >> 1] >> 4);
    default:
        return row[x];
    }
}

// One scan line of data into row y of a surface.
void put_row(Surface &s, LONG y, const BYTE *src, const DataFormat &f, LONG n)
{
    if (s.mono) {
        uint8_t *dst = s.bit_row(y);
        if (f.bits == 1) {
            LONG x = 0;
            for (; x + 8 <= n; x += 8) {
                const unsigned b = src[x >> 3];
                for (int k = 0; k < 8; ++k) dst[x + k] = static_cast<uint8_t>((b >> (7 - k)) & 1u);
            }
            for (; x < n; ++x) dst[x] = static_cast<uint8_t>(index_of(src, x, 1));
        } else if (f.bits == 24) {
            for (LONG x = 0; x < n; ++x) {
                const BYTE *q = src + 3 * static_cast<size_t>(x);
                dst[x] = s.mono_bit((uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
            }
        } else {
            std::array<uint8_t, 256> lut{};
            for (int i = 0; i < f.table_size; ++i) lut[i] = s.mono_bit(f.table[i]);
            for (LONG x = 0; x < n; ++x) dst[x] = lut[index_of(src, x, f.bits)];
        }
        return;
    }
    uint32_t *dst = s.rgb_row(y);
    switch (f.bits) {
    case 24:
        for (LONG x = 0; x < n; ++x) {
            const BYTE *q = src + 3 * static_cast<size_t>(x);
            dst[x] = (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
        }
        break;
    case 8:
        for (LONG x = 0; x < n; ++x) dst[x] = f.table[src[x]];
        break;
    case 4: {
        LONG x = 0;
        for (; x + 1 < n; x += 2) {
            dst[x] = f.table[src[x >> 1] >> 4];
            dst[x + 1] = f.table[src[x >> 1] & 0x0F];
        }
        if (x < n) dst[x] = f.table[src[x >> 1] >> 4];
        break;
    }
    default:
        for (LONG x = 0; x < n; ++x) dst[x] = f.table[index_of(src, x, 1)];
        break;
    }
}

int nearest_entry(uint32_t c, const DataFormat &f)
{
    int best = 0;
    int best_d = 1 << 30;
    for (int i = 0; i < f.table_size; ++i) {
        const uint32_t e = f.table[i];
        const int dr = int((c >> 16) & 0xFF) - int((e >> 16) & 0xFF);
        const int dg = int((c >> 8) & 0xFF) - int((e >> 8) & 0xFF);
        const int db = int(c & 0xFF) - int(e & 0xFF);
        const int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

void get_row(const Surface &s, LONG y, BYTE *dst, const DataFormat &f, LONG n, bool mono_index)
{
    std::memset(dst, 0, f.stride);
    for (LONG x = 0; x < n; ++x) {
        const size_t i = static_cast<size_t>(y) * s.cx + x;
        if (f.bits == 24) {
            const uint32_t c = s.pel_rgb(x, y);
            BYTE *q = dst + 3 * static_cast<size_t>(x);
            q[0] = static_cast<BYTE>(c);
            q[1] = static_cast<BYTE>(c >> 8);
            q[2] = static_cast<BYTE>(c >> 16);
            continue;
        }
        const uint32_t idx =
            mono_index ? s.bits[i] : static_cast<uint32_t>(nearest_entry(s.rgb[i], f));
        switch (f.bits) {
        case 1:
            dst[x >> 3] = static_cast<BYTE>(dst[x >> 3] | ((idx & 1) << (7 - (x & 7))));
            break;
        case 4:
            dst[x >> 1] = static_cast<BYTE>(dst[x >> 1] | ((idx & 0x0F) << ((x & 1) ? 0 : 4)));
            break;
        default:
            dst[x] = static_cast<BYTE>(idx);
            break;
        }
    }
}

Bitmap *selected_bitmap(HPS hps)
{
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Memory) return nullptr;
    return state().bitmaps.get(ps->hbm);
}

LONG set_bits(Surface &s, LONG lScanStart, LONG lScans, const BYTE *pbBuffer, const DataFormat &f)
{
    const LONG data_cx = f.cx != 0 ? f.cx : s.cx;
    DataFormat g = f;
    g.stride = (static_cast<size_t>(data_cx) * f.bits + 31) / 32 * 4;
    const LONG n = std::min(data_cx, s.cx);
    const LONG lines = lScanStart >= s.cy ? 0 : std::min(lScans, s.cy - lScanStart);
    for (LONG i = 0; i < lines; ++i) put_row(s, lScanStart + i, pbBuffer + i * g.stride, g, n);
    return lines;
}

} // namespace
} // namespace zev::gpi

using namespace zev::gpi;

HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2 *pbmpNew, ULONG flOptions,
                        const BYTE *pbInitData, const BITMAPINFO2 *pbmiInfoTable)
{
    State &st = state();
    if (!ps_of(hps)) return NULLHANDLE;
    DataFormat f;
    if (!read_header(pbmpNew, false, f)) return NULLHANDLE;
    if (f.cx <= 0 || f.cy <= 0 || int64_t{f.cx} * f.cy > kMaxPels) return NULLHANDLE;
    DataFormat init;
    if (flOptions & CBM_INIT) {
        if (!pbInitData || !read_header(pbmiInfoTable, true, init)) return NULLHANDLE;
    }
    auto bm = std::unique_ptr<Bitmap>(new (std::nothrow) Bitmap);
    if (!bm) return NULLHANDLE;
    bm->bit_count = static_cast<USHORT>(f.bits);
    Surface &s = bm->surface;
    s.cx = f.cx;
    s.cy = f.cy;
    s.mono = f.bits == 1;
    try {
        // New bitmaps start black (all bits clear).
        if (s.mono) {
            s.bits.assign(static_cast<size_t>(f.cx) * f.cy, 0);
        } else {
            s.rgb.assign(static_cast<size_t>(f.cx) * f.cy, 0);
        }
    } catch (const std::bad_alloc &) {
        return NULLHANDLE;
    }
    if (flOptions & CBM_INIT) set_bits(s, 0, s.cy, pbInitData, init);
    return st.bitmaps.add(std::move(bm));
}

HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm)
{
    State &st = state();
    PresentationSpace *ps = ps_of(hps);
    if (!ps || ps->kind != PsKind::Memory || !st.dcs.get(ps->hdc)) return HBM_ERROR;
    const HBITMAP previous = ps->hbm;
    if (hbm == NULLHANDLE) {
        if (Bitmap *old = st.bitmaps.get(previous)) old->selected_in = NULLHANDLE;
        ps->hbm = NULLHANDLE;
        return previous;
    }
    Bitmap *bm = st.bitmaps.get(hbm);
    if (!bm) return HBM_ERROR;
    if (bm->selected_in == hps) return previous;
    if (bm->selected_in != NULLHANDLE) return HBM_ERROR; // one space at a time
    if (Bitmap *old = st.bitmaps.get(previous)) old->selected_in = NULLHANDLE;
    bm->selected_in = hps;
    ps->hbm = hbm;
    return previous;
}

BOOL GpiDeleteBitmap(HBITMAP hbm)
{
    State &st = state();
    Bitmap *bm = st.bitmaps.get(hbm);
    if (!bm || bm->selected_in != NULLHANDLE) return FALSE;
    return st.bitmaps.remove(hbm) ? TRUE : FALSE;
}

BOOL GpiQueryBitmapInfoHeader(HBITMAP hbm, BITMAPINFOHEADER2 *pbmpData)
{
    Bitmap *bm = state().bitmaps.get(hbm);
    if (!bm || !pbmpData) return FALSE;
    const ULONG cbFix = pbmpData->cbFix;
    if (cbFix < 16 || cbFix > 64) return FALSE;
    BITMAPINFOHEADER2 h{};
    h.cbFix = cbFix;
    h.cx = static_cast<ULONG>(bm->surface.cx);
    h.cy = static_cast<ULONG>(bm->surface.cy);
    h.cPlanes = 1;
    h.cBitCount = bm->bit_count;
    std::memcpy(pbmpData, &h, cbFix);
    return TRUE;
}

LONG GpiSetBitmapBits(HPS hps, LONG lScanStart, LONG lScans, const BYTE *pbBuffer,
                      const BITMAPINFO2 *pbmi)
{
    Bitmap *bm = selected_bitmap(hps);
    if (!bm || !pbBuffer || lScanStart < 0 || lScans < 0) return GPI_ALTERROR;
    DataFormat f;
    if (!read_header(pbmi, true, f)) return GPI_ALTERROR;
    return set_bits(bm->surface, lScanStart, lScans, pbBuffer, f);
}

LONG GpiQueryBitmapBits(HPS hps, LONG lScanStart, LONG lScans, BYTE *pbBuffer, BITMAPINFO2 *pbmi)
{
    Bitmap *bm = selected_bitmap(hps);
    if (!bm || !pbBuffer || lScanStart < 0 || lScans < 0) return GPI_ALTERROR;
    DataFormat f;
    if (!read_header(pbmi, true, f)) return GPI_ALTERROR;
    const Surface &s = bm->surface;
    const LONG data_cx = f.cx != 0 ? f.cx : s.cx;
    f.stride = (static_cast<size_t>(data_cx) * f.bits + 31) / 32 * 4;
    const LONG n = std::min(data_cx, s.cx);
    // A 1-bit bitmap hands out its bits and its two colours.
    if (s.mono && f.bits <= 8) {
        auto *table = reinterpret_cast<BYTE *>(pbmi) + pbmi->cbFix;
        for (int i = 0; i < 2 && i < f.table_size; ++i) {
            RGB2 e{static_cast<BYTE>(s.mono_table[i]), static_cast<BYTE>(s.mono_table[i] >> 8),
                   static_cast<BYTE>(s.mono_table[i] >> 16), 0};
            std::memcpy(table + 4 * i, &e, sizeof e);
        }
    }
    const LONG lines = lScanStart >= s.cy ? 0 : std::min(lScans, s.cy - lScanStart);
    for (LONG i = 0; i < lines; ++i)
        get_row(s, lScanStart + i, pbBuffer + i * f.stride, f, n, s.mono);
    return lines;
}

// --- block transfer ------------------------------------------------------------

namespace {

inline uint32_t rop3(unsigned rop, uint32_t p, uint32_t s, uint32_t d)
{
    uint32_t r = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if ((rop >> i) & 1u) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r & 0xFFFFFF;
}

// Where the source's pels are read: a surface, where the source space's
// origin lies in it, and the part that may be read (surface coordinates).
struct SourceView
{
    const Surface *surface = nullptr;
    LONG ox = 0, oy = 0;
    RECTL bounds{};
};

// The source space's rectangle (from the third point; as large as the target
// unless a fourth point gives its other corner, which stretches) and the view
// of its surface, limited to the part the rectangle covers. False when the
// source is no good.
bool open_source(const PresentationSpace *ps, const POINTL *aptl, LONG lCount, const RECTL &T,
                 RECTL &S, SourceView &sv)
{
    if (!ps || lCount < 3) return false;
    S.xLeft = aptl[2].x;
    S.yBottom = aptl[2].y;
    if (lCount == 4) {
        S.xRight = aptl[3].x;
        S.yTop = aptl[3].y;
    } else {
        S.xRight = S.xLeft + (T.xRight - T.xLeft);
        S.yTop = S.yBottom + (T.yTop - T.yBottom);
    }
    if (S.xRight < S.xLeft || S.yTop < S.yBottom) return false;
    Target st;
    if (!target_of(*ps, st)) return false;
    sv.surface = st.surface;
    sv.ox = st.origin.x;
    sv.oy = st.origin.y;
    sv.bounds = RECTL{0, 0, st.surface->cx, st.surface->cy};
    if (ps->kind == PsKind::Window) sv.bounds = intersect(sv.bounds, ps->area);
    // Only the part of the source the rectangle covers can be read.
    sv.bounds = intersect(
        sv.bounds, RECTL{S.xLeft + sv.ox, S.yBottom + sv.oy, S.xRight + sv.ox, S.yTop + sv.oy});
    return true;
}

// Overlapping copies within one surface read from a snapshot of the part of
// the source that may be read; the view then points at the snapshot.
void snapshot_source(SourceView &sv, Surface &copy)
{
    const RECTL &b = sv.bounds;
    copy.cx = b.xRight;
    copy.cy = b.yTop;
    copy.mono = sv.surface->mono;
    copy.mono_table = sv.surface->mono_table;
    const size_t n = static_cast<size_t>(b.xRight) * b.yTop;
    if (copy.mono) {
        copy.bits.resize(n);
    } else {
        copy.rgb.resize(n);
    }
    for (LONG y = b.yBottom; y < b.yTop; ++y) {
        const size_t from = static_cast<size_t>(y) * sv.surface->cx + b.xLeft;
        const size_t to = static_cast<size_t>(y) * b.xRight + b.xLeft;
        const size_t w = static_cast<size_t>(b.xRight - b.xLeft);
        if (copy.mono) {
            std::memcpy(&copy.bits[to], &sv.surface->bits[from], w);
        } else {
            std::memcpy(&copy.rgb[to], &sv.surface->rgb[from], w * 4);
        }
    }
    sv.surface = &copy;
}

// The target columns a blit draws: ux0..ux1 are those any clip rectangle
// touches, vx0..vx1 those whose source column is readable; sxmap holds the
// source column of each target column from ux0 on.
struct Columns
{
    LONG ux0 = 0, ux1 = 0, vx0 = 0, vx1 = 0;
    std::vector<LONG> sxmap;
};

// False when no column is left to draw.
bool map_columns(const Target &t, const RECTL &Td, bool uses_src, const SourceView &sv,
                 const RECTL &S, Columns &c)
{
    const LONG tw = Td.xRight - Td.xLeft, sw = S.xRight - S.xLeft;
    c.ux0 = Td.xRight;
    c.ux1 = Td.xLeft;
    for (const RECTL &clip : t.clips) {
        const RECTL r = intersect(clip, Td);
        if (empty(r)) continue;
        c.ux0 = std::min(c.ux0, r.xLeft);
        c.ux1 = std::max(c.ux1, r.xRight);
    }
    if (c.ux0 >= c.ux1) return false;
    c.vx0 = c.ux0;
    c.vx1 = c.ux1;
    if (!uses_src) return true;
    c.sxmap.resize(static_cast<size_t>(c.ux1 - c.ux0));
    c.vx0 = c.ux1;
    c.vx1 = c.ux0;
    for (LONG x = c.ux0; x < c.ux1; ++x) {
        const int64_t dx = x - Td.xLeft;
        const LONG sx = sv.ox + S.xLeft + static_cast<LONG>((2 * dx + 1) * sw / (2 * int64_t{tw}));
        c.sxmap[static_cast<size_t>(x - c.ux0)] = sx;
        if (sx >= sv.bounds.xLeft && sx < sv.bounds.xRight) {
            c.vx0 = std::min(c.vx0, x);
            c.vx1 = std::max(c.vx1, x + 1);
        }
    }
    return c.vx0 < c.vx1;
}

// What every row of one blit shares.
struct RowBlit
{
    Surface &dst;
    const Surface *src; // null when the operation reads no source
    unsigned rop;
    bool uses_src, uses_pat, straight;
    uint32_t fg, bg;
    std::array<uint32_t, 2> mono_lut;
    const std::array<uint8_t, 8> &pat;
    POINTL origin; // of the target space in its surface
};

// 1-bit pels (one byte each) to colours c0 and c1. Kept out of line: inlined
// into blit_row, GCC 12 leaves this loop scalar and 1-bit blits run 2-3 times
// slower.
[[gnu::noinline]] void expand_mono(uint32_t *d, const uint8_t *s, LONG n, uint32_t c0, uint32_t c1)
{
    for (LONG i = 0; i < n; ++i) d[i] = s[i] ? c1 : c0;
}

// n pels of target row y from column x0; map holds their source columns and
// sy is the source row (both unused when no source is read).
void blit_row(const RowBlit &b, LONG y, LONG x0, LONG n, const LONG *map, LONG sy)
{
    Surface &dst = b.dst;
    const Surface *src = b.src;
    // Fast paths: plain copies.
    if (b.rop == ROP_SRCCOPY && !dst.mono && !src->mono) {
        uint32_t *d = dst.rgb_row(y) + x0;
        const uint32_t *s = src->rgb.data() + static_cast<size_t>(sy) * src->cx;
        if (b.straight) {
            std::memcpy(d, s + map[0], static_cast<size_t>(n) * 4);
        } else {
            for (LONG i = 0; i < n; ++i) d[i] = s[map[i]];
        }
        return;
    }
    if (b.rop == ROP_SRCCOPY && src->mono) {
        const uint8_t *s = src->bits.data() + static_cast<size_t>(sy) * src->cx;
        if (dst.mono) {
            uint8_t *d = dst.bit_row(y) + x0;
            for (LONG i = 0; i < n; ++i) d[i] = s[map[i]];
        } else if (b.straight) {
            uint32_t *d = dst.rgb_row(y) + x0;
            const uint8_t *s0 = s + map[0];
            expand_mono(d, s0, n, b.mono_lut[0], b.mono_lut[1]);
        } else {
            uint32_t *d = dst.rgb_row(y) + x0;
            for (LONG i = 0; i < n; ++i) d[i] = b.mono_lut[s[map[i]]];
        }
        return;
    }

    // Any other operation, pel by pel.
    const uint8_t prow = b.pat[static_cast<size_t>((y - b.origin.y) & 7)];
    for (LONG i = 0; i < n; ++i) {
        const LONG x = x0 + i;
        uint32_t sp = 0, pp = 0;
        if (b.uses_src) {
            const size_t si = static_cast<size_t>(sy) * src->cx + map[i];
            sp = src->mono ? b.mono_lut[src->bits[si]] : src->rgb[si];
        }
        if (b.uses_pat) pp = ((prow >> ((x - b.origin.x) & 7)) & 1u) ? b.fg : b.bg;
        const size_t di = static_cast<size_t>(y) * dst.cx + x;
        if (dst.mono) {
            const uint32_t dp = dst.mono_table[dst.bits[di]];
            dst.bits[di] = dst.mono_bit(rop3(b.rop, pp, sp, dp));
        } else {
            dst.rgb[di] = rop3(b.rop, pp, sp, dst.rgb[di]);
        }
    }
}

// Every row of the target rectangle Td (surface coordinates) within the
// clip rectangles and the drawn columns; rows whose source row cannot be
// read are left alone.
void blit_rects(const RowBlit &b, const Target &t, const RECTL &Td, const RECTL &S,
                const SourceView &sv, const Columns &c)
{
    const LONG th = Td.yTop - Td.yBottom, sh = S.yTop - S.yBottom;
    for (const RECTL &clip : t.clips) {
        RECTL r = intersect(clip, Td);
        r.xLeft = std::max(r.xLeft, c.vx0);
        r.xRight = std::min(r.xRight, c.vx1);
        if (empty(r)) continue;
        for (LONG y = r.yBottom; y < r.yTop; ++y) {
            LONG sy = 0;
            if (b.uses_src) {
                const int64_t dy = y - Td.yBottom;
                sy = sv.oy + S.yBottom + static_cast<LONG>((2 * dy + 1) * sh / (2 * int64_t{th}));
                if (sy < sv.bounds.yBottom || sy >= sv.bounds.yTop) continue;
            }
            const LONG *map = b.uses_src ? &c.sxmap[static_cast<size_t>(r.xLeft - c.ux0)] : nullptr;
            blit_row(b, y, r.xLeft, r.xRight - r.xLeft, map, sy);
        }
    }
}

} // namespace

LONG GpiBitBlt(HPS hpsTarget, HPS hpsSource, LONG lCount, const POINTL *aptlPoints, LONG lRop,
               ULONG)
{
    PresentationSpace *pt = ps_of(hpsTarget);
    if (!pt || !aptlPoints || lCount < 2 || lCount > 4 || lRop < 0 || lRop > 0xFF) return GPI_ERROR;
    for (LONG i = 0; i < lCount; ++i)
        if (!sane(aptlPoints[i])) return GPI_ERROR;
    const unsigned rop = static_cast<unsigned>(lRop);
    const bool uses_src = (((rop >> 2) ^ rop) & 0x33u) != 0;
    const bool uses_pat = (((rop >> 4) ^ rop) & 0x0Fu) != 0;

    const RECTL T{aptlPoints[0].x, aptlPoints[0].y, aptlPoints[1].x, aptlPoints[1].y};
    if (T.xRight < T.xLeft || T.yTop < T.yBottom) return GPI_ERROR; // no mirroring
    RECTL S = T;
    SourceView sv;
    Surface source_copy;
    Target t;
    const bool has_target = target_of(*pt, t);
    if (uses_src) {
        if (!open_source(ps_of(hpsSource), aptlPoints, lCount, T, S, sv)) return GPI_ERROR;
        if (has_target && sv.surface == t.surface && !empty(sv.bounds))
            snapshot_source(sv, source_copy);
    }

    if (!has_target) return GPI_OK; // a memory space without bitmap: nothing to draw on
    const LONG tw = T.xRight - T.xLeft, th = T.yTop - T.yBottom;
    const LONG sw = S.xRight - S.xLeft, sh = S.yTop - S.yBottom;
    if (tw == 0 || th == 0 || (uses_src && (sw == 0 || sh == 0 || empty(sv.bounds)))) return GPI_OK;

    Surface &dst = *t.surface;
    const RECTL Td{T.xLeft + t.origin.x, T.yBottom + t.origin.y, T.xRight + t.origin.x,
                   T.yTop + t.origin.y};
    const uint32_t fg = resolve_color(*pt, pt->color, false);
    const uint32_t bg = resolve_color(*pt, pt->back_color, true);
    // A 1-bit source: set bits take the foreground, clear bits the background;
    // into a 1-bit target the bits are kept.
    std::array<uint32_t, 2> mono_lut{bg, fg};
    if (dst.mono) mono_lut = dst.mono_table;

    Columns columns;
    if (!map_columns(t, Td, uses_src, sv, S, columns)) return GPI_OK;
    const RowBlit b{dst,      sv.surface,
                    rop,      uses_src,
                    uses_pat, uses_src && sw == tw,
                    fg,       bg,
                    mono_lut, pattern_bits(pt->pattern),
                    t.origin};
    blit_rects(b, t, Td, S, sv, columns);
    return GPI_OK;
}
