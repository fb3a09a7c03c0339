// hist.cpp -- colour histograms and the palette choice.
//
// The 3-D histogram counts true-colour pixels on a 5-6-5-bit grid (red
// slowest). PyxComputePalette cuts the grid into boxes: each split halves a
// box at the middle of its longest scaled extent (red and blue x 8, green
// x 4) and both halves are shrunk to their occupied cells, so every box keeps
// at least one counted pixel. A box's colour is the count-weighted mean of
// its cell indices, rounded, as a cell corner (red and blue x 8, green x 4).
//
// The 1-D histogram counts the colour-map indices of an image of at most 8
// bits and sorts them by use.

#include "reduce.h"

#include <algorithm>

using namespace pyx;

namespace {

constexpr std::size_t kHistWords = PYX_HIST3D_CELLS + 1;

inline std::size_t cell(LONG r, LONG g, LONG b)
{
    return static_cast<std::size_t>(r) * 2048 + static_cast<std::size_t>(g) * 32 +
           static_cast<std::size_t>(b);
}

// Is there a non-empty cell in the given ranges?
bool occupied(const ULONG *h, LONG r0, LONG r1, LONG g0, LONG g1, LONG b0, LONG b1)
{
    for (LONG r = r0; r <= r1; ++r)
        for (LONG g = g0; g <= g1; ++g) {
            const ULONG *p = h + cell(r, g, 0);
            for (LONG b = b0; b <= b1; ++b)
                if (p[b]) return true;
        }
    return false;
}

// Narrows [lo, hi] to the first and last plane for which has(plane) holds;
// each end moves only while lo < hi, and a range without any such plane
// stays as it is.
template <typename Has> void narrow(LONG &lo, LONG &hi, Has &&has)
{
    if (lo < hi)
        for (LONG v = lo; v <= hi; ++v)
            if (has(v)) {
                lo = v;
                break;
            }
    if (lo < hi)
        for (LONG v = hi; v >= lo; --v)
            if (has(v)) {
                hi = v;
                break;
            }
}

void shrink(const ULONG *h, COLORBOX &b)
{
    narrow(b.rmin, b.rmax,
           [&](LONG r) { return occupied(h, r, r, b.gmin, b.gmax, b.bmin, b.bmax); });
    narrow(b.gmin, b.gmax,
           [&](LONG g) { return occupied(h, b.rmin, b.rmax, g, g, b.bmin, b.bmax); });
    narrow(b.bmin, b.bmax,
           [&](LONG v) { return occupied(h, b.rmin, b.rmax, b.gmin, b.gmax, v, v); });
    LONG n = 0;
    for (LONG r = b.rmin; r <= b.rmax; ++r)
        for (LONG g = b.gmin; g <= b.gmax; ++g) {
            const ULONG *p = h + cell(r, g, 0);
            for (LONG v = b.bmin; v <= b.bmax; ++v) n += p[v] != 0;
        }
    b.ncells = n;
}

inline LONG squared_extent(const COLORBOX &b)
{
    const LONG dr = (b.rmax - b.rmin) * 8, dg = (b.gmax - b.gmin) * 4, db = (b.bmax - b.bmin) * 8;
    return dr * dr + dg * dg + db * db;
}

inline bool splittable(const COLORBOX &b)
{
    return b.rmin < b.rmax || b.gmin < b.gmax || b.bmin < b.bmax;
}

// The box to split next, or -1. While there are at most half as many boxes as
// wanted, the one with the most occupied cells; then the one with the largest
// squared extent. The first of equal boxes wins; a value of 0 never does.
LONG choose_box(const COLORBOX *boxes, LONG m, LONG wanted)
{
    const bool by_cells = wanted >= 2 * m;
    LONG best = -1, best_value = 0;
    for (LONG i = 0; i < m; ++i) {
        const COLORBOX &b = boxes[i];
        LONG value;
        if (by_cells)
            value = splittable(b) ? b.ncells : 0;
        else
            value = squared_extent(b);
        if (value > best_value) {
            best_value = value;
            best = i;
        }
    }
    return best;
}

void split(COLORBOX &box, COLORBOX &other)
{
    other = box;
    const LONG dr = (box.rmax - box.rmin) * 8, dg = (box.gmax - box.gmin) * 4,
               db = (box.bmax - box.bmin) * 8;
    LONG *lo = &box.rmin, *hi = &box.rmax, *olo = &other.rmin;
    if (dg > dr) lo = &box.gmin, hi = &box.gmax, olo = &other.gmin;
    if (db > std::max(dr, dg)) lo = &box.bmin, hi = &box.bmax, olo = &other.bmin;
    const LONG mid = (*lo + *hi) / 2;
    *hi = mid;
    *olo = mid + 1;
}

struct WorkEntry
{
    RGBCOLOR color;
    ULONG count;
};

} // namespace

LONG PyxCreateColorHist3D(HIMAGE hImage, ULONG **ppHist)
{
    if (!ppHist) return PYXERR_PARAM;
    *ppHist = nullptr;
    if (!hImage) return PYXERR_PARAM;
    Buffer<ULONG> hist(kHistWords);
    if (!hist) return PYXERR_NOMEM;
    std::fill_n(hist.get(), kHistWords, 0U);
    PYXIMAGE *img = image_of(hImage);
    // Callers pass true-colour images; any other image is counted through
    // its colour map (one converted row at a time) instead of being read
    // past its rows.
    Buffer<BYTE> buf;
    if (img->bitsperpixel != 24 && !buf.allocate(3 * static_cast<std::size_t>(img->cx)))
        return PYXERR_NOMEM;
    ULONG *h = hist.get();
    const std::size_t w = static_cast<std::size_t>(img->cx);
    for (LONG y = 0; y < img->cy; ++y) {
        const BYTE *p = row(img, y);
        if (buf) {
            PyxGetImageBits(hImage, y, 1, buf.get(), PYXBITS_RGB);
            p = buf.get();
        }
        for (std::size_t x = 0; x < w; ++x, p += 3)
            ++h[(static_cast<std::size_t>(p[2] >> 3) << 11) |
                (static_cast<std::size_t>(p[1] >> 2) << 5) | static_cast<std::size_t>(p[0] >> 3)];
    }
    *ppHist = hist.release();
    return 0;
}

LONG PyxDeleteColorHist3D(ULONG *pHist)
{
    _freemem(pHist);
    return 0;
}

// At most 256 colours are served (the work list's size); a request outside
// 1 to 256 is refused with PYXERR_PARAM and changes nothing. A histogram
// without any counted pixel gives no colours.
LONG PyxComputePalette(ULONG *pHist, LONG *pCount, RGBCOLOR *pColors)
{
    if (!pHist || !pCount || !pColors) return PYXERR_PARAM;
    const LONG wanted = *pCount;
    if (wanted < 1 || wanted > 256) return PYXERR_PARAM;

    Buffer<WorkEntry> work(256);
    Buffer<COLORBOX> boxes(static_cast<std::size_t>(wanted));
    if (!work || !boxes) return PYXERR_NOMEM;

    COLORBOX *bx = boxes.get();
    bx[0] = COLORBOX{0, 31, 0, 63, 0, 31, 0};
    shrink(pHist, bx[0]);
    LONG m = 1;
    while (m < wanted) {
        const LONG i = choose_box(bx, m, wanted);
        if (i < 0) break;
        split(bx[i], bx[m]);
        shrink(pHist, bx[i]);
        shrink(pHist, bx[m]);
        ++m;
    }

    // Sums in 64 bits: a count-weighted index sum of a large image does not
    // fit 32.
    LONG made = 0;
    for (LONG i = 0; i < m; ++i) {
        const COLORBOX &b = bx[i];
        std::uint64_t n = 0, sr = 0, sg = 0, sb = 0;
        for (LONG r = b.rmin; r <= b.rmax; ++r)
            for (LONG g = b.gmin; g <= b.gmax; ++g) {
                ULONG *p = pHist + cell(r, g, 0);
                for (LONG v = b.bmin; v <= b.bmax; ++v) {
                    const std::uint64_t c = p[v];
                    n += c;
                    sr += c * static_cast<std::uint64_t>(r);
                    sg += c * static_cast<std::uint64_t>(g);
                    sb += c * static_cast<std::uint64_t>(v);
                    p[v] = static_cast<ULONG>(i); // the cell now names its box
                }
            }
        if (n == 0) continue;
        WorkEntry &w = work[static_cast<std::size_t>(made++)];
        w.color.red = static_cast<BYTE>((sr + n / 2) / n * 8);
        w.color.green = static_cast<BYTE>((sg + n / 2) / n * 4);
        w.color.blue = static_cast<BYTE>((sb + n / 2) / n * 8);
        w.count = static_cast<ULONG>(std::min<std::uint64_t>(n, UINT32_MAX));
    }

    // Equal counts keep box order.
    std::stable_sort(work.get(), work.get() + made,
                     [](const WorkEntry &a, const WorkEntry &b) { return a.count > b.count; });
    for (LONG i = 0; i < made; ++i) pColors[i] = work[static_cast<std::size_t>(i)].color;
    *pCount = made;
    return 0;
}

LONG PyxCreateColorHist(HIMAGE hImage, COLORHISTENTRY **ppHist, LONG *pCount)
{
    if (!ppHist || !pCount) return PYXERR_PARAM;
    *ppHist = nullptr;
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (img->imagetype == PYX_IMAGETYPE_TRUECOLOR) return PYXERR_PARAM;
    const LONG bpp = img->bitsperpixel;
    if (bpp != 1 && bpp != 4 && bpp != 8) return PYXERR_TYPE;

    const LONG n = LONG{1} << bpp;
    Buffer<COLORHISTENTRY> hist(static_cast<std::size_t>(n));
    if (!hist) return PYXERR_NOMEM;
    COLORHISTENTRY *e = hist.get();
    for (LONG k = 0; k < n; ++k) e[k] = COLORHISTENTRY{img->colormap[k], 0, k, 0};

    const LONG cx = img->cx;
    if (bpp == 8) {
        for (LONG y = 0; y < img->cy; ++y) {
            const BYTE *p = row(img, y);
            for (LONG x = 0; x < cx; ++x) ++e[p[x]].count;
        }
    } else if (bpp == 4) {
        for (LONG y = 0; y < img->cy; ++y) {
            const BYTE *p = row(img, y);
            for (LONG x = 0; x < cx; x += 2) ++e[p[x >> 1] >> 4].count;
            for (LONG x = 1; x < cx; x += 2) ++e[p[x >> 1] & 0x0F].count;
        }
    } else {
        e[0].count = 1;
        e[1].count = 1;
    }

    // Equal counts keep index order.
    std::stable_sort(e, e + n, [](const COLORHISTENTRY &a, const COLORHISTENTRY &b) {
        return a.count > b.count;
    });
    for (LONG i = 0; i < n; ++i) e[e[i].index].position = i;
    *pCount = n;
    *ppHist = hist.release();
    return 0;
}

LONG PyxDeleteColorHist(COLORHISTENTRY *pHist)
{
    _freemem(pHist);
    return 0;
}
