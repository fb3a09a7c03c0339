// filter.cpp -- the median filter with a threshold and the adaptive sigma
// filter, both on the window ring of window.h; hue and saturation, brightness
// and contrast.
//
// Median: for every byte the n x n window values are ranked and the one at
// index n*n / 2 is the median; the byte takes it when it differs from it by at
// least the threshold. Windows of up to 7 x 7 run through a sorting network
// (Batcher's odd-even merge, padded to a power of two and pruned to the one
// output needed), applied to a row chunk at a time with byte min/max; larger
// windows keep a sliding histogram per channel along the row. Both give the
// value a full ascending sort gives, which is all the result depends on.
//
// Sigma: the neighbours closest in value to the centre are averaged, as many
// as the local standard deviation asks for; ties in distance keep window
// order (a stable order), which the sort key below encodes.

#include "draw.h"
#include "window.h"

#include <algorithm>
#include <mutex>
#include <vector>

using namespace pyx;

namespace {

#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
#define PYX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PYX_VECTOR_CLONES
#endif

// ---------------------------------------------------------------------------
// Selection networks.

enum class OpKind : std::uint8_t { Both, MinOnly, MaxOnly };
struct Op {
    std::uint16_t a, b; // after the op: a holds the smaller value, b the larger
    OpKind kind;
};
struct Network {
    std::vector<Op> ops;
    std::size_t out = 0; // slot that ends up holding the median
};

Network build_median_network(std::size_t count)
{
    std::size_t p2 = 1;
    while (p2 < count) p2 <<= 1;
    // Wires beyond `count` carry +infinity; a comparator with an infinite
    // larger wire is a no-op, one with an infinite smaller wire only moves
    // the value, which renaming slots does for free.
    std::vector<std::size_t> slot(p2);
    std::vector<bool> inf(p2);
    for (std::size_t w = 0; w < p2; ++w) {
        slot[w] = w;
        inf[w] = w >= count;
    }
    Network net;
    auto comparator = [&](std::size_t i, std::size_t j) {
        if (inf[j]) return;
        if (inf[i]) {
            std::swap(slot[i], slot[j]);
            inf[i] = false;
            inf[j] = true;
            return;
        }
        net.ops.push_back({static_cast<std::uint16_t>(slot[i]), static_cast<std::uint16_t>(slot[j]), OpKind::Both});
    };
    for (std::size_t p = 1; p < p2; p <<= 1)
        for (std::size_t k = p; k >= 1; k >>= 1) {
            for (std::size_t j = k % p; j + k < p2; j += 2 * k)
                for (std::size_t i = 0; i < std::min(k, p2 - j - k); ++i)
                    if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) comparator(i + j, i + j + k);
            if (k == 1) break;
        }
    net.out = slot[count / 2];

    // Keep only what the median depends on.
    std::vector<bool> needed(count);
    needed[net.out] = true;
    std::vector<Op> kept;
    for (auto it = net.ops.rbegin(); it != net.ops.rend(); ++it) {
        const bool na = needed[it->a], nb = needed[it->b];
        if (!na && !nb) continue;
        Op op = *it;
        op.kind = na && nb ? OpKind::Both : (na ? OpKind::MinOnly : OpKind::MaxOnly);
        kept.push_back(op);
        needed[op.a] = needed[op.b] = true;
    }
    std::reverse(kept.begin(), kept.end());
    net.ops = std::move(kept);
    return net;
}

constexpr LONG kMaxNetworkSize = 7;

const Network &median_network(LONG n)
{
    static std::once_flag once;
    static Network nets[kMaxNetworkSize + 1];
    std::call_once(once, [] {
        for (LONG s = 1; s <= kMaxNetworkSize; s += 2)
            nets[s] = build_median_network(static_cast<std::size_t>(s * s));
    });
    return nets[n];
}

constexpr std::size_t kLanes = 128; // bytes of a row per network pass

PYX_VECTOR_CLONES
void run_network(BYTE *vals, const Op *ops, std::size_t nops)
{
    for (std::size_t k = 0; k < nops; ++k) {
        BYTE *a = vals + ops[k].a * kLanes;
        BYTE *b = vals + ops[k].b * kLanes;
        switch (ops[k].kind) {
        case OpKind::Both:
            for (std::size_t i = 0; i < kLanes; ++i) {
                const BYTE lo = std::min(a[i], b[i]);
                const BYTE hi = std::max(a[i], b[i]);
                a[i] = lo;
                b[i] = hi;
            }
            break;
        case OpKind::MinOnly:
            for (std::size_t i = 0; i < kLanes; ++i) a[i] = std::min(a[i], b[i]);
            break;
        case OpKind::MaxOnly:
            for (std::size_t i = 0; i < kLanes; ++i) b[i] = std::max(a[i], b[i]);
            break;
        }
    }
}

PYX_VECTOR_CLONES
void apply_threshold(BYTE *out, const BYTE *centre, const BYTE *median, std::size_t len, int t)
{
    for (std::size_t i = 0; i < len; ++i) {
        const int d = centre[i] > median[i] ? centre[i] - median[i] : median[i] - centre[i];
        out[i] = d >= t ? median[i] : centre[i];
    }
}

void median_row_network(const WindowRing &ring, const Network &net, BYTE *vals, BYTE *out, int t)
{
    const std::size_t n = ring.size();
    const std::size_t pix = ring.pix();
    const std::size_t bytes = ring.width() * pix;
    const BYTE *centre = ring.buffer(ring.half()) + ring.half() * pix;
    for (std::size_t x0 = 0; x0 < bytes; x0 += kLanes) {
        const std::size_t len = std::min(kLanes, bytes - x0);
        for (std::size_t e = 0; e < n; ++e)
            for (std::size_t f = 0; f < n; ++f)
                std::memcpy(vals + (e * n + f) * kLanes, ring.buffer(e) + x0 + f * pix, len);
        run_network(vals, net.ops.data(), net.ops.size());
        apply_threshold(out + x0, centre + x0, vals + net.out * kLanes, len, t);
    }
}

// Sliding-histogram median for windows beyond the networks' sizes.
void median_row_histogram(const WindowRing &ring, BYTE *out, int t)
{
    const std::size_t n = ring.size();
    const std::size_t pix = ring.pix();
    const std::size_t w = ring.width();
    const std::size_t h = n * n / 2; // rank of the median
    const BYTE *centre = ring.buffer(ring.half()) + ring.half() * pix;
    for (std::size_t c = 0; c < pix; ++c) {
        std::size_t hist[256] = {};
        for (std::size_t e = 0; e < n; ++e)
            for (std::size_t f = 0; f < n; ++f) ++hist[ring.buffer(e)[f * pix + c]];
        std::size_t m = 0, below = 0; // median candidate, count of values < m
        for (std::size_t x = 0;; ++x) {
            while (below > h) below -= hist[--m];
            while (below + hist[m] <= h) below += hist[m++];
            const std::size_t i = x * pix + c;
            const int d = centre[i] > m ? centre[i] - static_cast<int>(m) : static_cast<int>(m) - centre[i];
            out[i] = d >= t ? static_cast<BYTE>(m) : centre[i];
            if (x + 1 == w) break;
            for (std::size_t e = 0; e < n; ++e) {
                const BYTE gone = ring.buffer(e)[x * pix + c];
                const BYTE come = ring.buffer(e)[(x + n) * pix + c];
                --hist[gone];
                if (gone < m) --below;
                ++hist[come];
                if (come < m) ++below;
            }
        }
    }
}

} // namespace

LONG PyxFilterImage(PRGMON *pMon, HIMAGE hImage, LONG size, LONG threshold)
{
    if (size % 2 == 0 || size < 1) return PYXERR_PARAM;
    if (!hImage) return PYXERR_PARAM;
    threshold = std::clamp<LONG>(threshold, 0, 100);
    const int t = static_cast<int>(threshold * 255 / 100);
    PYXIMAGE *img = image_of(hImage);
    std::size_t pix;
    if (img->bitsperpixel == 24)
        pix = 3;
    else if (img->bitsperpixel == 8 && img->imagetype == PYX_IMAGETYPE_GRAY)
        pix = 1;
    else
        return PYXERR_TYPE;

    Progress progress(pMon);
    const bool network = size <= kMaxNetworkSize;
    const std::size_t cells = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    WindowRing ring(img, size, pix, img->cx);
    Buffer<BYTE> vals(network ? cells * kLanes : 1);
    if (!ring || !vals) return PYXERR_NOMEM;
    const Network *net = network ? &median_network(size) : nullptr;

    for (LONG y = 0; y < img->cy; ++y) {
        ring.prepare(y);
        if (net)
            median_row_network(ring, *net, vals.get(), row(img, y), t);
        else
            median_row_histogram(ring, row(img, y), t);
        ring.advance();
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy))) return PYXERR_CANCEL;
    }
    return 0;
}

LONG PyxSigmaFilter8G(PRGMON *pMon, HIMAGE hImage, LONG size)
{
    if (size % 2 == 0 || size < 1) return PYXERR_PARAM;
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    // Rows are read as cx bytes. 1- and 4-bit rows are shorter than that, so
    // those formats are refused instead of read and written past the image.
    if (img->bitsperpixel < 8) return PYXERR_TYPE;

    Progress progress(pMon);
    const std::size_t n = static_cast<std::size_t>(size);
    const std::size_t cells = n * n;
    const std::size_t half = n / 2;
    const std::size_t centre_cell = half * n + half;
    // Neighbour values and their sort keys: distance in the high bits, window
    // position in the low ones, so an ascending sort is the stable one.
    Buffer<BYTE> values(cells);
    Buffer<std::uint64_t> keys(cells);
    WindowRing ring(img, size, 1, img->cx);
    if (!values || !keys || !ring) return PYXERR_NOMEM;

    const std::int64_t N = static_cast<std::int64_t>(cells);
    for (LONG y = 0; y < img->cy; ++y) {
        ring.prepare(y);
        BYTE *out = row(img, y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(img->cx); ++x) {
            std::int64_t s1 = 0, s2 = 0;
            std::size_t k = 0;
            for (std::size_t e = 0; e < n; ++e) {
                const BYTE *b = ring.buffer(e) + x;
                for (std::size_t f = 0; f < n; ++f) {
                    const BYTE v = b[f];
                    s1 += v;
                    s2 += static_cast<std::int64_t>(v) * v;
                    if (e * n + f != centre_cell) values[k++] = v;
                }
            }
            const int c = ring.buffer(half)[x + half];
            const std::int64_t mean = s1 / N;
            const std::int64_t var = s2 / N - mean * mean;
            if (var <= 0) {
                out[x] = static_cast<BYTE>(c);
                continue;
            }
            std::int64_t m = 1;
            while (m * m <= var) ++m;
            const std::int64_t sigma = std::min<std::int64_t>(m - 1, 255);
            std::int64_t take = (N - 1) * sigma / 128;
            if (take <= 0) {
                out[x] = static_cast<BYTE>(c);
                continue;
            }
            take = std::min<std::int64_t>(take, N - 1);
            for (std::size_t i = 0; i < k; ++i) {
                const int d = values[i] > c ? values[i] - c : c - values[i];
                keys[i] = (static_cast<std::uint64_t>(d) << 32) | i;
            }
            std::sort(keys.get(), keys.get() + k);
            std::int64_t sum = 0;
            for (std::int64_t i = 0; i < take; ++i) sum += values[keys[static_cast<std::size_t>(i)] & 0xFFFFFFFFu];
            out[x] = static_cast<BYTE>(sum / take);
        }
        ring.advance();
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy))) return PYXERR_CANCEL;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Hue and saturation, brightness and contrast.

namespace {

// Brings a hue shifted by any amount back into 0..359.
inline USHORT wrap_hue(std::int64_t h)
{
    h %= 360;
    if (h < 0) h += 360;
    return static_cast<USHORT>(h);
}

// Saturation scaled by (100 + change) percent, at most 100. A change below
// -100 is outside the range callers may pass; the result is kept at 0 then.
inline BYTE scaled_saturation(std::int64_t s, LONG change)
{
    const std::int64_t v = s * (100 + static_cast<std::int64_t>(change)) / 100;
    return static_cast<BYTE>(std::clamp<std::int64_t>(v, 0, 100));
}

} // namespace

LONG PyxFilterImageHS(PRGMON *pMon, HIMAGE hImage, LONG hueShift, LONG satChange)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (img->imagetype == PYX_IMAGETYPE_BILEVEL || img->imagetype == PYX_IMAGETYPE_GRAY) return PYXERR_TYPE;
    // Pixels are read as three bytes; a true-colour image of another depth
    // has no such pixels.
    if (img->imagetype == PYX_IMAGETYPE_TRUECOLOR && img->bitsperpixel != 24) return PYXERR_TYPE;

    Progress progress(pMon);
    if (img->imagetype == PYX_IMAGETYPE_PALETTE) {
        const LONG entries = map_entries(img->bitsperpixel);
        for (LONG k = 0; k < entries; ++k) {
            RGBCOLOR c;
            HSBCOLOR h{};
            PyxGetColormapEntries(hImage, k, 1, &c);
            PyxConvertRgbToHsb(&c, &h, 1);
            h.hue = wrap_hue(static_cast<std::int64_t>(h.hue) + hueShift);
            h.saturation = std::min<BYTE>(100, scaled_saturation(h.saturation, satChange));
            PyxConvertHsbToRgb(&h, &c, 1);
            PyxSetColormapEntries(hImage, k, 1, &c);
            if (progress.step(static_cast<ULONG>(k + 1), static_cast<ULONG>(entries))) return PYXERR_CANCEL;
        }
        return 0;
    }
    if (img->imagetype != PYX_IMAGETYPE_TRUECOLOR) return 0;

    const std::size_t w = static_cast<std::size_t>(img->cx);
    Buffer<HSBCOLOR> hsb(w);
    Buffer<BYTE> sat(101);
    if (!hsb || !sat) return PYXERR_NOMEM;
    std::memset(hsb.get(), 0, w * sizeof(HSBCOLOR));
    for (LONG s = 0; s <= 100; ++s) sat[static_cast<std::size_t>(s)] = scaled_saturation(s, satChange);
    for (LONG y = 0; y < img->cy; ++y) {
        RGBCOLOR *r = reinterpret_cast<RGBCOLOR *>(row(img, y));
        PyxConvertRgbToHsb(r, hsb.get(), img->cx);
        for (std::size_t x = 0; x < w; ++x) {
            hsb[x].hue = wrap_hue(static_cast<std::int64_t>(hsb[x].hue) + hueShift);
            hsb[x].saturation = sat[std::min<std::size_t>(hsb[x].saturation, 100)];
        }
        PyxConvertHsbToRgb(hsb.get(), r, img->cx);
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy))) return PYXERR_CANCEL;
    }
    return 0;
}

LONG PyxFilterImageBC(PRGMON *pMon, HIMAGE hImage, LONG brightAdj, LONG contrastAdj)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const LONG type = img->imagetype;
    const LONG bpp = img->bitsperpixel;
    if (type == PYX_IMAGETYPE_BILEVEL) return PYXERR_TYPE;
    // Gray rows are read as bytes (8 bits) or nibbles (4 bits), true-colour
    // rows as three bytes a pixel; other depths of those types would be read
    // past their rows and are refused.
    if (type == PYX_IMAGETYPE_GRAY && bpp != 8 && bpp != 4) return PYXERR_TYPE;
    if (type == PYX_IMAGETYPE_TRUECOLOR && bpp != 24) return PYXERR_TYPE;

    // The lookup table. Contrast outside -100..100 is outside what callers
    // may pass; it is held at the nearest end so the factor table is never
    // read past its ends.
    const LONG k = std::clamp<LONG>(contrastAdj, -100, 100);
    std::array<LONG, 256> L;
    for (LONG i = 0; i < 256; ++i) {
        std::int64_t v = i;
        if (brightAdj != 0) v = std::clamp<std::int64_t>(i + static_cast<std::int64_t>(brightAdj) * 255 / 100, 0, 255);
        if (k == -100)
            v = 128;
        else if (k == 100)
            v = v < 128 ? 0 : 255;
        else {
            const std::int64_t F = kContrastFactor[static_cast<std::size_t>((k + 100) / 2)];
            v = std::clamp<std::int64_t>(F * (v - 128) / 1000 + 128, 0, 255);
        }
        L[static_cast<std::size_t>(i)] = static_cast<LONG>(v);
    }

    Progress progress(pMon);
    if (type == PYX_IMAGETYPE_PALETTE) {
        const LONG entries = map_entries(bpp);
        for (LONG e = 0; e < entries; ++e) {
            RGBCOLOR &c = img->colormap[e];
            c.blue = static_cast<BYTE>(L[c.blue]);
            c.green = static_cast<BYTE>(L[c.green]);
            c.red = static_cast<BYTE>(L[c.red]);
            if (progress.step(static_cast<ULONG>(e + 1), static_cast<ULONG>(entries))) return PYXERR_CANCEL;
        }
        RGBCOLOR map[256];
        std::memcpy(map, img->colormap, static_cast<std::size_t>(entries) * sizeof(RGBCOLOR));
        PyxSetColormapEntries(hImage, 0, entries, map);
        return 0;
    }
    if (type != PYX_IMAGETYPE_GRAY && type != PYX_IMAGETYPE_TRUECOLOR) return 0;

    std::array<BYTE, 256> lut8;
    for (std::size_t i = 0; i < 256; ++i) lut8[i] = static_cast<BYTE>(L[i]);
    const std::size_t w = static_cast<std::size_t>(img->cx);
    for (LONG y = 0; y < img->cy; ++y) {
        BYTE *r = row(img, y);
        if (bpp == 4) {
            for (std::size_t x = 0; x < w; ++x) {
                BYTE &p = r[x >> 1];
                if (x & 1)
                    p = static_cast<BYTE>((p & 0xF0) | (lut8[(p & 0x0F) * 17u] >> 4));
                else
                    p = static_cast<BYTE>((p & 0x0F) | (lut8[(p >> 4) * 17u] & 0xF0));
            }
        } else {
            const std::size_t n = bpp == 24 ? 3 * w : w;
            for (std::size_t i = 0; i < n; ++i) r[i] = lut8[r[i]];
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(img->cy))) return PYXERR_CANCEL;
    }
    return 0;
}
