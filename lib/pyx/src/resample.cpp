// resample.cpp -- resize a gray or true-colour image by bilinear
// interpolation through the scaling tables.
//
// Each target pixel is top + (((bottom - top) * yweight) >> 12), where top
// and bottom are the horizontal blends of the two source rows. A horizontal
// blend depends on one source row only, so each source row is blended once
// and kept while consecutive target rows use it; the result is the same to
// the bit as blending every target pixel from scratch (blend_rows_hv), which
// the tests compare against.
//
// 4-bit gray sources are interpolated on their 16 levels (the nibble values)
// and give a 4-bit gray result; leaving such a result black would hand the
// caller a blank image with a success code.

#include "colour.h"

using namespace pyx;

namespace {

// Widens a 4-bit row to one byte (0-15) per pixel.
void unpack_nibbles(const BYTE *src, BYTE *dst, LONG cx)
{
    for (LONG i = 0; i < cx; ++i)
        dst[i] =
            (i & 1) ? static_cast<BYTE>(src[i >> 1] & 0x0F) : static_cast<BYTE>(src[i >> 1] >> 4);
}

void pack_nibbles(const BYTE *src, BYTE *dst, LONG cx)
{
    for (LONG i = 0; i + 1 < cx; i += 2)
        dst[i >> 1] = static_cast<BYTE>((src[i] << 4) | src[i + 1]);
    if (cx & 1) dst[cx >> 1] = static_cast<BYTE>(src[cx - 1] << 4);
}

} // namespace

LONG PyxResampleImage(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    const LONG bpp = src->bitsperpixel;
    const LONG type = src->imagetype;
    if (!image_size_fits(cx, cy, bpp)) return PYXERR_NOMEM;

    ScopedTables st;
    if (const LONG rc = PyxCreateScalingTables(src->cx, src->cy, cx, cy, &st.t)) return rc;
    const SCALETABLES &t = st.t;
    NewImage dst;
    if (const LONG rc = PyxCreateImage(dst.out(), cx, cy, bpp, src->xres, src->yres, type))
        return rc;

    int channels;
    if (type == PYX_IMAGETYPE_TRUECOLOR && bpp == 24)
        channels = 3;
    else if (type == PYX_IMAGETYPE_GRAY && (bpp == 8 || bpp == 4))
        channels = 1;
    else
        return PYXERR_TYPE;
    const bool nibbles = bpp == 4;

    const std::size_t n = static_cast<std::size_t>(cx) * static_cast<std::size_t>(channels);
    Mem<BYTE> blended(2 * n + (nibbles ? n : 0));
    if (!blended) return PYXERR_NOMEM;
    BYTE *buf[2] = {blended.get(), blended.get() + n};
    LONG held[2] = {-1, -1}; // source row blended into buf[k]
    BYTE *line = nibbles ? blended.get() + 2 * n : nullptr;
    HorizontalPlan plan;
    if (channels == 3 && !plan.build(t)) return PYXERR_NOMEM;

    // The horizontal blend of source row y, computed unless already held; the
    // buffer holding row `keep` is not reused.
    auto blended_row = [&](LONG y, LONG keep) -> const BYTE * {
        if (held[0] == y) return buf[0];
        if (held[1] == y) return buf[1];
        const int k = held[0] == keep ? 1 : 0;
        const BYTE *s = row(src, y);
        if (nibbles) {
            unpack_nibbles(s, t.row0, src->cx);
            s = t.row0;
        } else if (channels == 3 && y == src->cy - 1 && src->bytesperline == 3 * src->cx) {
            // The colour blend reads a byte past the last pixel; the last
            // row of the block has none, so it is blended from a copy.
            std::memcpy(t.row0, s, 3 * static_cast<std::size_t>(src->cx));
            s = t.row0;
        }
        blend_row_h(t, s, buf[k], channels, &plan);
        held[k] = y;
        return buf[k];
    };

    PYXIMAGE *out = dst.img();
    for (LONG j = 0; j < cy; ++j) {
        const BYTE *top = blended_row(t.y0[j], t.y1[j]);
        const LONG yw = t.yweight[j];
        const BYTE *bottom = yw ? blended_row(t.y1[j], t.y0[j]) : top;
        BYTE *d = nibbles ? line : row(out, j);
        blend_rows_v(top, bottom, d, n, yw);
        if (nibbles) pack_nibbles(line, row(out, j), cx);
        if (progress.step(static_cast<ULONG>(j + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}
