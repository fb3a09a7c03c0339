// scale.cpp -- point-sampled scaling of any image, and the scaling tables
// that the conversions use to read a source row already scaled to a target
// size.
//
// All positions are 20.12 fixed point. The position arithmetic is done in 64
// bits: for every width up to 524288 pixels it gives the same numbers as
// 32-bit arithmetic, and beyond that it stays correct instead of wrapping to
// negative columns.

#include "colour.h"
#include "simd.h"

#include <algorithm>

#if PYX_X86_SIMD
#include <immintrin.h>
#endif

using namespace pyx;

namespace {

constexpr std::int64_t kOne = 4096;
constexpr std::int64_t kFrac = kOne - 1;

// One axis of the tables: for target position i the two source positions to
// blend and the weight of the second.
void fill_axis(LONG src, LONG dst, LONG *c0, LONG *c1, LONG *weight)
{
    const std::int64_t step = (static_cast<std::int64_t>(src - 1) * kOne) / dst;
    std::int64_t p = 0;
    for (LONG i = 0; i < dst; ++i, p += step) {
        const std::int64_t a = p & ~kFrac;
        const std::int64_t b = (a + step + kFrac) & ~kFrac;
        weight[i] = b == a ? 0 : static_cast<LONG>(((p - a) * kOne) / (b - a));
        c0[i] = static_cast<LONG>(a / kOne);
        c1[i] = static_cast<LONG>(b / kOne);
    }
}

// Source position of target position i under point sampling: i * step / 4096
// rounded up.
inline LONG sample_at(std::int64_t i, std::int64_t step)
{
    return static_cast<LONG>((i * step + kFrac) / kOne);
}

} // namespace

LONG PyxCreateScalingTables(LONG srcwidth, LONG srcheight, LONG dstwidth, LONG dstheight,
                            SCALETABLES *pTables)
{
    if (!pTables) return PYXERR_PARAM;
    *pTables = SCALETABLES{};
    // The positions divide by the target sizes and index the source from 0;
    // a size below 1 describes no table at all.
    if (srcwidth < 1 || srcheight < 1 || dstwidth < 1 || dstheight < 1) return PYXERR_PARAM;
    pTables->srcwidth = srcwidth;
    pTables->srcheight = srcheight;
    pTables->dstwidth = dstwidth;
    pTables->dstheight = dstheight;

    const std::size_t w = static_cast<std::size_t>(dstwidth);
    const std::size_t h = static_cast<std::size_t>(dstheight);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(srcwidth);
    pTables->x0 = static_cast<LONG *>(_allocmem(w * sizeof(LONG)));
    pTables->x1 = static_cast<LONG *>(_allocmem(w * sizeof(LONG)));
    pTables->xweight = static_cast<LONG *>(_allocmem(w * sizeof(LONG)));
    pTables->y0 = static_cast<LONG *>(_allocmem(h * sizeof(LONG)));
    pTables->y1 = static_cast<LONG *>(_allocmem(h * sizeof(LONG)));
    pTables->yweight = static_cast<LONG *>(_allocmem(h * sizeof(LONG)));
    pTables->row0 = static_cast<BYTE *>(_allocmem(rowBytes));
    pTables->row1 = static_cast<BYTE *>(_allocmem(rowBytes));
    if (!pTables->x0 || !pTables->x1 || !pTables->xweight || !pTables->y0 || !pTables->y1 ||
        !pTables->yweight || !pTables->row0 || !pTables->row1) {
        PyxDeleteScalingTables(pTables);
        return PYXERR_NOMEM;
    }
    // Defined contents even before the first row is read into them.
    std::memset(pTables->row0, 0, rowBytes);
    std::memset(pTables->row1, 0, rowBytes);
    fill_axis(srcwidth, dstwidth, pTables->x0, pTables->x1, pTables->xweight);
    fill_axis(srcheight, dstheight, pTables->y0, pTables->y1, pTables->yweight);
    return 0;
}

LONG PyxDeleteScalingTables(SCALETABLES *pTables)
{
    if (!pTables) return 0;
    _freemem(pTables->x0);
    _freemem(pTables->x1);
    _freemem(pTables->xweight);
    _freemem(pTables->y0);
    _freemem(pTables->y1);
    _freemem(pTables->yweight);
    _freemem(pTables->row0);
    _freemem(pTables->row1);
    *pTables = SCALETABLES{};
    return 0;
}

namespace pyx {

// The blends use P + ((Q - P) * w >> 12) == (P * (4096 - w) + Q * w) >> 12:
// P is whole, so adding it inside the floor changes nothing, and the second
// form has no negative terms, which lets the vector code multiply-add
// 16-bit pairs.

#if PYX_X86_SIMD
// Three-byte pixels, two target pixels a step. Each source pixel is fetched
// as a 4-byte word (its fourth byte unused), so `src` must have one readable
// byte past its last pixel; each target pixel is stored as a word whose
// fourth byte the next store overwrites, and the last pixel is left to the
// plain loop so that nothing past the row is written.
PYX_TARGET_SSE41 LONG blend_row_h3_sse41(const SCALETABLES &t, const BYTE *src, BYTE *out)
{
    const LONG w = t.dstwidth;
    const LONG *x0 = t.x0;
    const LONG *x1 = t.x1;
    const LONG *xw = t.xweight;
    auto pixel = [&](LONG x) {
        std::uint32_t v;
        std::memcpy(&v, src + 3 * static_cast<std::size_t>(x), 4);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    };
    auto weights = [&](LONG i) {
        return _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(4096 - xw[i]) |
                                               (static_cast<std::uint32_t>(xw[i]) << 16)));
    };
    LONG i = 0;
    for (; i + 2 < w; i += 2, out += 6) {
        const __m128i p0 = _mm_cvtepu8_epi16(_mm_unpacklo_epi8(pixel(x0[i]), pixel(x1[i])));
        const __m128i p1 = _mm_cvtepu8_epi16(_mm_unpacklo_epi8(pixel(x0[i + 1]), pixel(x1[i + 1])));
        const __m128i r0 = _mm_srai_epi32(_mm_madd_epi16(p0, weights(i)), 12);
        const __m128i r1 = _mm_srai_epi32(_mm_madd_epi16(p1, weights(i + 1)), 12);
        __m128i packed = _mm_packs_epi32(r0, r1);
        packed = _mm_packus_epi16(packed, packed);
        const std::uint64_t two = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
        const std::uint32_t first = static_cast<std::uint32_t>(two);
        const std::uint32_t second = static_cast<std::uint32_t>(two >> 32);
        std::memcpy(out, &first, 4);
        std::memcpy(out + 3, &second, 4);
    }
    return i;
}

// Four target pixels a step, with the byte offsets and packed weights of a
// HorizontalPlan; the same arithmetic and the same edge rules as above, and
// exactly 12 bytes stored per step.
PYX_TARGET_SSE41 LONG blend_row_h3_plan_sse41(const SCALETABLES &t, const HorizontalPlan &plan,
                                              const BYTE *src, BYTE *out)
{
    const LONG w = t.dstwidth;
    const std::uint32_t *o0 = plan.off0;
    const std::uint32_t *o1 = plan.off1;
    auto word = [&](std::uint32_t off) {
        std::uint32_t v;
        std::memcpy(&v, src + off, 4);
        return static_cast<int>(v);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i squeeze = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    LONG i = 0;
    for (; i + 4 < w; i += 4, out += 12) {
        __m128i a = _mm_cvtsi32_si128(word(o0[i]));
        a = _mm_insert_epi32(a, word(o0[i + 1]), 1);
        a = _mm_insert_epi32(a, word(o0[i + 2]), 2);
        a = _mm_insert_epi32(a, word(o0[i + 3]), 3);
        __m128i b = _mm_cvtsi32_si128(word(o1[i]));
        b = _mm_insert_epi32(b, word(o1[i + 1]), 1);
        b = _mm_insert_epi32(b, word(o1[i + 2]), 2);
        b = _mm_insert_epi32(b, word(o1[i + 3]), 3);
        const __m128i wt = _mm_loadu_si128(reinterpret_cast<const __m128i *>(plan.wpair + i));
        const __m128i lo = _mm_unpacklo_epi8(a, b); // pixels i, i+1 as (P, Q) byte pairs
        const __m128i hi = _mm_unpackhi_epi8(a, b); // pixels i+2, i+3
        const __m128i r0 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), _mm_shuffle_epi32(wt, 0x00)), 12);
        const __m128i r1 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), _mm_shuffle_epi32(wt, 0x55)), 12);
        const __m128i r2 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), _mm_shuffle_epi32(wt, 0xAA)), 12);
        const __m128i r3 = _mm_srai_epi32(
            _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), _mm_shuffle_epi32(wt, 0xFF)), 12);
        const __m128i packed = _mm_shuffle_epi8(
            _mm_packus_epi16(_mm_packs_epi32(r0, r1), _mm_packs_epi32(r2, r3)), squeeze);
        const std::uint64_t first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(packed));
        const std::uint32_t last = static_cast<std::uint32_t>(_mm_extract_epi32(packed, 2));
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &last, 4);
    }
    return i;
}
#endif

bool HorizontalPlan::build(const SCALETABLES &t)
{
    const std::size_t n = static_cast<std::size_t>(t.dstwidth);
    block_ = Mem<std::uint32_t>(3 * n);
    if (!block_) return false;
    off0 = block_.get();
    off1 = off0 + n;
    wpair = off1 + n;
    for (std::size_t i = 0; i < n; ++i) {
        off0[i] = 3 * static_cast<std::uint32_t>(t.x0[i]);
        off1[i] = 3 * static_cast<std::uint32_t>(t.x1[i]);
        wpair[i] = static_cast<std::uint32_t>(4096 - t.xweight[i]) |
                   (static_cast<std::uint32_t>(t.xweight[i]) << 16);
    }
    return true;
}

// Horizontal pass of the interpolation for one source row of `channels`
// bytes per pixel: out[i] = P + (((Q - P) * xweight[i]) >> 12). A row of
// three-byte pixels must have one readable byte past its last pixel.
void blend_row_h(const SCALETABLES &t, const BYTE *src, BYTE *out, int channels,
                 const HorizontalPlan *plan)
{
    const LONG w = t.dstwidth;
    const LONG *x0 = t.x0;
    const LONG *x1 = t.x1;
    const LONG *xw = t.xweight;
    if (channels == 1) {
        for (LONG i = 0; i < w; ++i)
            out[i] = static_cast<BYTE>((src[x0[i]] * (4096 - xw[i]) + src[x1[i]] * xw[i]) >> 12);
        return;
    }
    LONG i = 0;
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Sse41))
        i = plan && plan->off0 ? blend_row_h3_plan_sse41(t, *plan, src, out)
                               : blend_row_h3_sse41(t, src, out);
#endif
    for (out += 3 * static_cast<std::size_t>(i); i < w; ++i, out += 3) {
        const BYTE *a = src + 3 * static_cast<std::size_t>(x0[i]);
        const BYTE *b = src + 3 * static_cast<std::size_t>(x1[i]);
        const LONG wt = xw[i];
        out[0] = static_cast<BYTE>(a[0] + (((b[0] - a[0]) * wt) >> 12));
        out[1] = static_cast<BYTE>(a[1] + (((b[1] - a[1]) * wt) >> 12));
        out[2] = static_cast<BYTE>(a[2] + (((b[2] - a[2]) * wt) >> 12));
    }
}

// Vertical pass: out[k] = top + (((bottom - top) * weight) >> 12).
// floor((b - a) * weight / 4096) as the high half of a 16-bit product:
// (b - a) * 2 fits 16 bits and weight * 8 is at most 32760, so the loop
// runs on 16-bit lanes, built plainly and for AVX2.
PYX_SIMD_INLINE void blend_rows_v_body(const BYTE *top, const BYTE *bottom, BYTE *out,
                                       std::size_t n, LONG weight)
{
    const std::int16_t m = static_cast<std::int16_t>(weight << 3);
    for (std::size_t k = 0; k < n; ++k) {
        const std::int16_t d2 = static_cast<std::int16_t>((bottom[k] - top[k]) * 2);
        const std::int16_t hi =
            static_cast<std::int16_t>((static_cast<std::int32_t>(d2) * m) >> 16);
        out[k] = static_cast<BYTE>(top[k] + hi);
    }
}
#if PYX_X86_SIMD
PYX_TARGET_AVX2 void blend_rows_v_avx2(const BYTE *top, const BYTE *bottom, BYTE *out,
                                       std::size_t n, LONG weight)
{
    blend_rows_v_body(top, bottom, out, n, weight);
}
#endif
void blend_rows_v(const BYTE *top, const BYTE *bottom, BYTE *out, std::size_t n, LONG weight)
{
    if (weight == 0) {
        std::memcpy(out, top, n);
        return;
    }
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) return blend_rows_v_avx2(top, bottom, out, n, weight);
#endif
    blend_rows_v_body(top, bottom, out, n, weight);
}

// Both passes for one target row from two source rows, pixel by pixel.
void blend_rows_hv(const SCALETABLES &t, const BYTE *r0, const BYTE *r1, BYTE *out, int channels,
                   LONG yw)
{
    const LONG w = t.dstwidth;
    for (LONG i = 0; i < w; ++i) {
        const std::size_t a =
            static_cast<std::size_t>(t.x0[i]) * static_cast<std::size_t>(channels);
        const std::size_t b =
            static_cast<std::size_t>(t.x1[i]) * static_cast<std::size_t>(channels);
        const LONG xw = t.xweight[i];
        for (int ch = 0; ch < channels; ++ch, ++out) {
            const LONG p = r0[a + ch], q = r0[b + ch], r = r1[a + ch], s = r1[b + ch];
            const LONG top = static_cast<BYTE>(p + (((q - p) * xw) >> 12));
            const LONG bottom = static_cast<BYTE>(r + (((s - r) * xw) >> 12));
            *out = static_cast<BYTE>(top + (((bottom - top) * yw) >> 12));
        }
    }
}

} // namespace pyx

LONG PyxGetScaledImageBits(HIMAGE hSrc, SCALETABLES *pTables, LONG row, LONG, void *pDst,
                           LONG format)
{
    // Formats 0 and 3 have no scaled form; anything outside 0..3 is refused.
    if (format < 0 || format > 3) return PYXERR_PARAM;
    if (format != PYXBITS_GRAY && format != PYXBITS_RGB) return 0;
    if (!hSrc || !pTables || !pDst || !pTables->x0 || !pTables->row0) return PYXERR_PARAM;
    const SCALETABLES &t = *pTables;
    PYXIMAGE *img = image_of(hSrc);
    // The row buffers hold rows of the tables' source width; a wider image
    // would overrun them and a narrower one would blend columns it lacks.
    if (img->cx != t.srcwidth) return PYXERR_PARAM;

    // Row numbers outside the target are clamped like image rows.
    const LONG j = std::clamp<LONG>(row, 0, t.dstheight - 1);
    const int channels = format == PYXBITS_GRAY ? 1 : 3;
    auto *out = static_cast<BYTE *>(pDst);

    auto read = [&](LONG y, BYTE *dst) {
        if (format == PYXBITS_GRAY)
            gray_row(hSrc, y, dst);
        else if (img->bitsperpixel == 24)
            std::memcpy(dst, row_clamped(img, y), 3 * static_cast<std::size_t>(img->cx));
        else
            RgbRows(hSrc).read(y, dst);
    };
    read(t.y0[j], t.row0);
    const LONG yw = t.yweight[j];
    if (yw == 0) {
        blend_row_h(t, t.row0, out, channels);
        return 0;
    }
    read(t.y1[j], t.row1);
    // Blend each row across, then the two rows; without memory for the
    // second blended row, both passes go pixel by pixel.
    const std::size_t n = static_cast<std::size_t>(t.dstwidth) * static_cast<std::size_t>(channels);
    Mem<BYTE> bottom(n);
    if (!bottom) {
        blend_rows_hv(t, t.row0, t.row1, out, channels, yw);
        return 0;
    }
    blend_row_h(t, t.row0, out, channels);
    blend_row_h(t, t.row1, bottom.get(), channels);
    blend_rows_v(out, bottom.get(), out, n, yw);
    return 0;
}

LONG PyxScaleImage(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    const LONG type = src->imagetype;
    if (type < PYX_IMAGETYPE_BILEVEL || type > PYX_IMAGETYPE_TRUECOLOR) return PYXERR_TYPE;
    // Pixels are picked by the stored depth, which is what the rows hold.
    const LONG bpp = src->bitsperpixel;
    if (!valid_depth(bpp)) return PYXERR_TYPE;

    NewImage dst;
    if (const LONG rc = PyxCreateImage(dst.out(), cx, cy, bpp, src->xres, src->yres, type))
        return rc;
    if (type == PYX_IMAGETYPE_GRAY || type == PYX_IMAGETYPE_PALETTE)
        PyxSetColormapEntries(dst.get(), 0, map_entries(bpp), src->colormap); // refused for gray

    const std::int64_t xstep = (static_cast<std::int64_t>(src->cx - 1) * kOne) / cx;
    const std::int64_t ystep = (static_cast<std::int64_t>(src->cy - 1) * kOne) / cy;
    Mem<LONG> cols(static_cast<std::size_t>(cx));
    if (!cols) return PYXERR_NOMEM;
    for (LONG i = 0; i < cx; ++i) cols[static_cast<std::size_t>(i)] = sample_at(i, xstep);

    PYXIMAGE *out = dst.img();
    const LONG *c = cols.get();
    for (LONG j = 0; j < cy; ++j) {
        const BYTE *s = row(src, sample_at(j, ystep));
        BYTE *d = row(out, j);
        switch (bpp) {
        case 1:
            for (LONG i = 0; i < cx; ++i)
                if ((s[c[i] >> 3] >> (7 - (c[i] & 7))) & 1)
                    d[i >> 3] |= static_cast<BYTE>(0x80 >> (i & 7));
            break;
        case 4:
            for (LONG i = 0; i < cx; ++i) {
                const BYTE v = (c[i] & 1) ? (s[c[i] >> 1] & 0x0F) : (s[c[i] >> 1] >> 4);
                d[i >> 1] |= (i & 1) ? v : static_cast<BYTE>(v << 4);
            }
            break;
        case 8:
            for (LONG i = 0; i < cx; ++i) d[i] = s[c[i]];
            break;
        default: {
            // Whole words where a byte past the pixel may be read (every row
            // but a last row without padding) and written (every target
            // pixel but the last, whose fourth byte the next one overwrites).
            LONG i = 0;
            const bool spare = sample_at(j, ystep) < src->cy - 1 || src->bytesperline > 3 * src->cx;
            if (spare) {
                for (; i + 1 < cx; ++i)
                    std::memcpy(d + 3 * static_cast<std::size_t>(i),
                                s + 3 * static_cast<std::size_t>(c[i]), 4);
            }
            for (; i < cx; ++i) {
                const BYTE *p = s + 3 * static_cast<std::size_t>(c[i]);
                BYTE *q = d + 3 * static_cast<std::size_t>(i);
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
            break;
        }
        }
        if (progress.step(static_cast<ULONG>(j + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}
