// util.cpp -- nearest colour-map entry, and conversions between red, green,
// blue and hue, saturation, brightness.
//
// Distances are sums of squared component differences read from _sqr_table
// through its middle entry, so no multiplication is done per comparison.

#include "colour.h"
#include "draw.h"

#include <algorithm>

using namespace pyx;

extern "C" constexpr LONG _sqr_table[511] = {
    65025, 64516, 64009, 63504, 63001, 62500, 62001, 61504, 61009, 60516, 60025, 59536, 59049,
    58564, 58081, 57600, 57121, 56644, 56169, 55696, 55225, 54756, 54289, 53824, 53361, 52900,
    52441, 51984, 51529, 51076, 50625, 50176, 49729, 49284, 48841, 48400, 47961, 47524, 47089,
    46656, 46225, 45796, 45369, 44944, 44521, 44100, 43681, 43264, 42849, 42436, 42025, 41616,
    41209, 40804, 40401, 40000, 39601, 39204, 38809, 38416, 38025, 37636, 37249, 36864, 36481,
    36100, 35721, 35344, 34969, 34596, 34225, 33856, 33489, 33124, 32761, 32400, 32041, 31684,
    31329, 30976, 30625, 30276, 29929, 29584, 29241, 28900, 28561, 28224, 27889, 27556, 27225,
    26896, 26569, 26244, 25921, 25600, 25281, 24964, 24649, 24336, 24025, 23716, 23409, 23104,
    22801, 22500, 22201, 21904, 21609, 21316, 21025, 20736, 20449, 20164, 19881, 19600, 19321,
    19044, 18769, 18496, 18225, 17956, 17689, 17424, 17161, 16900, 16641, 16384, 16129, 15876,
    15625, 15376, 15129, 14884, 14641, 14400, 14161, 13924, 13689, 13456, 13225, 12996, 12769,
    12544, 12321, 12100, 11881, 11664, 11449, 11236, 11025, 10816, 10609, 10404, 10201, 10000,
    9801,  9604,  9409,  9216,  9025,  8836,  8649,  8464,  8281,  8100,  7921,  7744,  7569,
    7396,  7225,  7056,  6889,  6724,  6561,  6400,  6241,  6084,  5929,  5776,  5625,  5476,
    5329,  5184,  5041,  4900,  4761,  4624,  4489,  4356,  4225,  4096,  3969,  3844,  3721,
    3600,  3481,  3364,  3249,  3136,  3025,  2916,  2809,  2704,  2601,  2500,  2401,  2304,
    2209,  2116,  2025,  1936,  1849,  1764,  1681,  1600,  1521,  1444,  1369,  1296,  1225,
    1156,  1089,  1024,  961,   900,   841,   784,   729,   676,   625,   576,   529,   484,
    441,   400,   361,   324,   289,   256,   225,   196,   169,   144,   121,   100,   81,
    64,    49,    36,    25,    16,    9,     4,     1,     0,     1,     4,     9,     16,
    25,    36,    49,    64,    81,    100,   121,   144,   169,   196,   225,   256,   289,
    324,   361,   400,   441,   484,   529,   576,   625,   676,   729,   784,   841,   900,
    961,   1024,  1089,  1156,  1225,  1296,  1369,  1444,  1521,  1600,  1681,  1764,  1849,
    1936,  2025,  2116,  2209,  2304,  2401,  2500,  2601,  2704,  2809,  2916,  3025,  3136,
    3249,  3364,  3481,  3600,  3721,  3844,  3969,  4096,  4225,  4356,  4489,  4624,  4761,
    4900,  5041,  5184,  5329,  5476,  5625,  5776,  5929,  6084,  6241,  6400,  6561,  6724,
    6889,  7056,  7225,  7396,  7569,  7744,  7921,  8100,  8281,  8464,  8649,  8836,  9025,
    9216,  9409,  9604,  9801,  10000, 10201, 10404, 10609, 10816, 11025, 11236, 11449, 11664,
    11881, 12100, 12321, 12544, 12769, 12996, 13225, 13456, 13689, 13924, 14161, 14400, 14641,
    14884, 15129, 15376, 15625, 15876, 16129, 16384, 16641, 16900, 17161, 17424, 17689, 17956,
    18225, 18496, 18769, 19044, 19321, 19600, 19881, 20164, 20449, 20736, 21025, 21316, 21609,
    21904, 22201, 22500, 22801, 23104, 23409, 23716, 24025, 24336, 24649, 24964, 25281, 25600,
    25921, 26244, 26569, 26896, 27225, 27556, 27889, 28224, 28561, 28900, 29241, 29584, 29929,
    30276, 30625, 30976, 31329, 31684, 32041, 32400, 32761, 33124, 33489, 33856, 34225, 34596,
    34969, 35344, 35721, 36100, 36481, 36864, 37249, 37636, 38025, 38416, 38809, 39204, 39601,
    40000, 40401, 40804, 41209, 41616, 42025, 42436, 42849, 43264, 43681, 44100, 44521, 44944,
    45369, 45796, 46225, 46656, 47089, 47524, 47961, 48400, 48841, 49284, 49729, 50176, 50625,
    51076, 51529, 51984, 52441, 52900, 53361, 53824, 54289, 54756, 55225, 55696, 56169, 56644,
    57121, 57600, 58081, 58564, 59049, 59536, 60025, 60516, 61009, 61504, 62001, 62500, 63001,
    63504, 64009, 64516, 65025,
};

namespace {

constexpr bool sqr_matches()
{
    for (LONG i = 0; i < 511; ++i)
        if (_sqr_table[i] != (i - 255) * (i - 255)) return false;
    return true;
}
static_assert(sqr_matches());

const LONG *const kSquare = _sqr_table + 255; // kSquare[d] = d * d for d in -255..255

} // namespace

LONG PyxGetNearestColor(const RGBCOLOR *pColor, const RGBCOLOR *pColors, LONG count)
{
    if (count <= 0 || !pColor || !pColors) return 0;
    const LONG red = pColor->red, green = pColor->green, blue = pColor->blue;
    LONG best = 1000000;
    LONG index = 0;
    for (LONG i = 0; i < count; ++i) {
        const RGBCOLOR &c = pColors[i];
        const LONG d = kSquare[c.red - red] + kSquare[c.green - green] + kSquare[c.blue - blue];
        if (d < best) { // strictly smaller: the lowest index wins a tie
            best = d;
            index = i;
        }
    }
    return index;
}

// Integer arithmetic throughout; components outside 0..255 (from saturation
// or brightness above 100) keep their low eight bits, as a byte store does.
LONG PyxConvertHsbToRgb(const HSBCOLOR *pSrc, RGBCOLOR *pDst, LONG count)
{
    if (count <= 0) return 0;
    if (!pSrc || !pDst) return PYXERR_PARAM;
    for (LONG k = 0; k < count; ++k) {
        const HSBCOLOR &hsb = pSrc[k];
        const LONG h = hsb.hue;
        if (h >= 360) continue;
        const LONG s = hsb.saturation;
        const LONG v = hsb.brightness * 255 / 100;
        const LONG f = h % 60;
        const LONG p = (100 - s) * v / 100;
        const LONG q = (6000 - s * f) * v / 6000;
        const LONG t = (6000 - s * (60 - f)) * v / 6000;
        LONG r, g, b;
        switch (h / 60) {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
        pDst[k] = RGBCOLOR{static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r)};
    }
    return 0;
}

LONG PyxConvertRgbToHsb(const RGBCOLOR *pSrc, HSBCOLOR *pDst, LONG count)
{
    if (count <= 0) return 0;
    if (!pSrc || !pDst) return PYXERR_PARAM;
    for (LONG k = 0; k < count; ++k) {
        const LONG red = pSrc[k].red, green = pSrc[k].green, blue = pSrc[k].blue;
        const LONG mx = std::max({red, green, blue});
        const LONG mn = std::min({red, green, blue});
        const LONG d = mx - mn;
        const LONG s = mx == 0 ? 0 : d * 255 / mx;
        HSBCOLOR &out = pDst[k];
        if (s != 0) {
            const LONG cr = (mx - red) * 60 / d;
            const LONG cg = (mx - green) * 60 / d;
            const LONG cb = (mx - blue) * 60 / d;
            LONG hue;
            if (red == mx)
                hue = blue == mn ? 60 - cg : 300 + cb;
            else if (green == mx)
                hue = blue == mn ? 60 + cr : 180 - cb;
            else
                hue = red == mn ? 180 + cg : 300 - cr;
            out.hue = static_cast<USHORT>(hue);
        }
        out.saturation = static_cast<BYTE>(s * 100 / 255);
        out.brightness = static_cast<BYTE>(mx * 100 / 255);
    }
    return 0;
}

// The brush's cells of non-zero weight that lie over the image are counted;
// 8-bit gray pixels add their level to all three sums.
LONG PyxGetAverageColor(HIMAGE hImage, LONG x, LONG y, const PYXBRUSH *pBrush, RGBCOLOR *pColor)
{
    if (pColor) *pColor = RGBCOLOR{0, 0, 0};
    if (!hImage || !pBrush || !pColor) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const Placement at = place_brush(pBrush, x, y, img->cx, img->cy);
    if (empty(at.area)) return PYXERR_RANGE;
    const LONG bpp = img->bitsperpixel;
    const bool gray = bpp == 8 && img->imagetype == PYX_IMAGETYPE_GRAY;
    if (!gray && bpp != 24) return PYXERR_TYPE;

    std::uint64_t blue = 0, green = 0, red = 0, count = 0;
    for (LONG yy = at.area.top; yy < at.area.bottom; ++yy) {
        const LONG *weights = pBrush->weights[yy - at.y0];
        const BYTE *r = row(img, yy);
        for (LONG xx = at.area.left; xx < at.area.right; ++xx) {
            if (weights[xx - at.x0] == 0) continue;
            if (gray) {
                blue += r[xx];
                green += r[xx];
                red += r[xx];
            } else {
                const BYTE *p = r + 3 * static_cast<std::size_t>(xx);
                blue += p[0];
                green += p[1];
                red += p[2];
            }
            ++count;
        }
    }
    if (count)
        *pColor = RGBCOLOR{static_cast<BYTE>(blue / count), static_cast<BYTE>(green / count),
                           static_cast<BYTE>(red / count)};
    return 0;
}
