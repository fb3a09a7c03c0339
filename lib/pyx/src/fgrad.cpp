// fgrad.cpp -- gradient fills: a dithered linear gradient over the whole
// image, and a plain linear shading between two points.
//
// The dithered gradient works on 12-bit levels and spreads them over 0..255
// with a 64 x 64 ordered-dither matrix, one lookup per pixel; the position
// along the gradient advances by constant steps per column and row.

#include "draw.h"

using namespace pyx;

namespace {

// D[u][v] = 256 * k, k in 0..4095 each once: bit b of u and of v give the
// base-4 digit f(0,0)=0, f(0,1)=3, f(1,0)=2, f(1,1)=1 at weight 4^(5-b), so
// the lowest bits of row and column weigh most.
struct DitherMatrix
{
    LONG d[64][64];
    constexpr DitherMatrix() : d{}
    {
        constexpr LONG f[2][2] = {{0, 3}, {2, 1}};
        for (int u = 0; u < 64; ++u)
            for (int v = 0; v < 64; ++v) {
                LONG k = 0;
                for (int b = 0; b < 6; ++b) k += f[(u >> b) & 1][(v >> b) & 1] << (2 * (5 - b));
                d[u][v] = 256 * k;
            }
    }
};
constexpr DitherMatrix kDither;
static_assert(kDither.d[0][1] == 0xC0000 && kDither.d[0][5] == 0xCC000);
static_assert(kDither.d[1][0] == 0x80000 && kDither.d[1][3] == 0x70000);

inline std::int64_t scale12(std::int64_t v)
{
    return v * 4095 / 255;
}

} // namespace

LONG PyxLinearGradient(HIMAGE hImage, const LONG *pLine, const LONG *pGray, const RGBCOLOR *pColors)
{
    if (!hImage || !pLine) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const Wide x1 = pLine[0], y1 = pLine[1];
    const Wide dx = Wide{pLine[2]} - x1, dy = Wide{pLine[3]} - y1;
    const Wide r = dx * dx + dy * dy;
    // Two equal points give no direction; the steps would divide by zero.
    if (r == 0) return PYXERR_PARAM;
    const auto sx = static_cast<std::int64_t>(dx * 65536 / r);
    const auto sy = static_cast<std::int64_t>(dy * 65536 / r);
    const auto t0 = static_cast<std::int64_t>((-16 * (x1 * dx + y1 * dy) / r) * 4096);

    // Start and end levels of each channel in 12 bits: gray, or blue, green, red.
    std::int64_t start[3] = {}, end[3] = {};
    LONG channels = 0;
    if (img->bitsperpixel == 8) {
        channels = 1;
        if (pGray) {
            start[0] = scale12(pGray[0]);
            end[0] = scale12(pGray[1]);
        }
    } else if (img->bitsperpixel == 24) {
        channels = 3;
        if (pColors) {
            const RGBCOLOR a = pColors[0], b = pColors[1];
            start[0] = scale12(a.blue), start[1] = scale12(a.green), start[2] = scale12(a.red);
            end[0] = scale12(b.blue), end[1] = scale12(b.green), end[2] = scale12(b.red);
        }
    } else {
        return 0; // other formats are left as they are
    }

    for (LONG i = 0; i < img->cy; ++i) {
        BYTE *p = row(img, i);
        const LONG *dither = kDither.d[i & 63];
        std::int64_t t = t0 + i * sy;
        for (LONG j = 0; j < img->cx; ++j, t += sx) {
            const LONG dv = dither[j & 63];
            for (LONG c = 0; c < channels; ++c) {
                std::int64_t level;
                if (t <= 0)
                    level = start[c];
                else if (t >= 0x10000)
                    level = end[c];
                else
                    level = ((0x10000 - t) * start[c] + t * end[c]) >> 16;
                *p++ = static_cast<BYTE>((level * 3841 + dv) >> 16);
            }
        }
    }
    return 0;
}

LONG PyxGradientFill(PRGMON *pMon, HIMAGE hImage, LONG x1, LONG y1, LONG x2, LONG y2, LONG mode,
                     LONG value2, const RGBCOLOR *pColor2, LONG value1, const RGBCOLOR *pColor1)
{
    Progress progress(pMon); // only the closing call, on every way out
    if (!hImage) return PYXERR_PARAM;
    if (mode != 0) return 0;
    PYXIMAGE *img = image_of(hImage);
    const bool gray = img->imagetype == PYX_IMAGETYPE_GRAY && img->bitsperpixel == 8;
    // True colour is processed as three bytes a pixel; a type-4 image of
    // another depth is refused rather than overrun.
    const bool rgb = img->imagetype == PYX_IMAGETYPE_TRUECOLOR && img->bitsperpixel == 24;
    if (!gray && !rgb) return PYXERR_TYPE;
    if (rgb && (!pColor1 || !pColor2)) return PYXERR_PARAM;
    const std::int64_t dx = std::int64_t{x2} - x1, dy = std::int64_t{y2} - y1;
    // Equal points give no direction (and a division by zero below).
    if (dx == 0 && dy == 0) return PYXERR_PARAM;

    // Position along the gradient in 1/4096 pixel.
    const bool along_x = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    auto pos = [&](Wide x, Wide y) -> Wide {
        return along_x ? 4096 * x + (4096 * y * dy) / dx : 4096 * y + (4096 * x * dx) / dy;
    };
    const Wide a = pos(x1, y1), b = pos(x2, y2);
    const Wide lo = a < b ? a : b, hi = a < b ? b : a;
    const bool first_low = a < b;

    LONG lov[3], hiv[3];
    LONG channels;
    if (gray) {
        channels = 1;
        lov[0] = first_low ? value1 : value2;
        hiv[0] = first_low ? value2 : value1;
    } else {
        channels = 3;
        const RGBCOLOR l = first_low ? *pColor1 : *pColor2, h = first_low ? *pColor2 : *pColor1;
        lov[0] = l.blue, lov[1] = l.green, lov[2] = l.red;
        hiv[0] = h.blue, hiv[1] = h.green, hiv[2] = h.red;
    }

    for (LONG y = 0; y < img->cy; ++y) {
        BYTE *p = row(img, y);
        for (LONG x = 0; x < img->cx; ++x) {
            const Wide w = pos(x, y);
            for (LONG c = 0; c < channels; ++c) {
                Wide v;
                if (w <= lo)
                    v = lov[c];
                else if (w >= hi)
                    v = hiv[c];
                else
                    v = lov[c] + (w - lo) * (Wide{hiv[c]} - lov[c]) / (hi - lo);
                *p++ = static_cast<BYTE>(v);
            }
        }
    }
    return 0;
}
