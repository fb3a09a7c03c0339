// gray.cpp -- conversion of any image to gray, and the luminance tables.
//
// The gray level of a true-colour pixel is three table reads, an addition and
// a shift: (lut_gr[red] + lut_gg[green] + lut_gb[blue]) >> 8 with
// lut[v] = floor(v * weight * 256 / 255) for the weights 76, 150 and 29, so
// white gives 255. The tables are written out as constant data and checked
// against that formula at compile time.

#include "colour.h"
#include "simd.h"

#if PYX_X86_SIMD
#include <immintrin.h>
#endif

using namespace pyx;

extern "C" constexpr LONG lut_gr[256] = {
    0,     76,    152,   228,   305,   381,   457,   534,   610,   686,   762,   839,   915,
    991,   1068,  1144,  1220,  1297,  1373,  1449,  1525,  1602,  1678,  1754,  1831,  1907,
    1983,  2060,  2136,  2212,  2288,  2365,  2441,  2517,  2594,  2670,  2746,  2823,  2899,
    2975,  3051,  3128,  3204,  3280,  3357,  3433,  3509,  3586,  3662,  3738,  3814,  3891,
    3967,  4043,  4120,  4196,  4272,  4348,  4425,  4501,  4577,  4654,  4730,  4806,  4883,
    4959,  5035,  5111,  5188,  5264,  5340,  5417,  5493,  5569,  5646,  5722,  5798,  5874,
    5951,  6027,  6103,  6180,  6256,  6332,  6409,  6485,  6561,  6637,  6714,  6790,  6866,
    6943,  7019,  7095,  7172,  7248,  7324,  7400,  7477,  7553,  7629,  7706,  7782,  7858,
    7934,  8011,  8087,  8163,  8240,  8316,  8392,  8469,  8545,  8621,  8697,  8774,  8850,
    8926,  9003,  9079,  9155,  9232,  9308,  9384,  9460,  9537,  9613,  9689,  9766,  9842,
    9918,  9995,  10071, 10147, 10223, 10300, 10376, 10452, 10529, 10605, 10681, 10758, 10834,
    10910, 10986, 11063, 11139, 11215, 11292, 11368, 11444, 11521, 11597, 11673, 11749, 11826,
    11902, 11978, 12055, 12131, 12207, 12283, 12360, 12436, 12512, 12589, 12665, 12741, 12818,
    12894, 12970, 13046, 13123, 13199, 13275, 13352, 13428, 13504, 13581, 13657, 13733, 13809,
    13886, 13962, 14038, 14115, 14191, 14267, 14344, 14420, 14496, 14572, 14649, 14725, 14801,
    14878, 14954, 15030, 15107, 15183, 15259, 15335, 15412, 15488, 15564, 15641, 15717, 15793,
    15869, 15946, 16022, 16098, 16175, 16251, 16327, 16404, 16480, 16556, 16632, 16709, 16785,
    16861, 16938, 17014, 17090, 17167, 17243, 17319, 17395, 17472, 17548, 17624, 17701, 17777,
    17853, 17930, 18006, 18082, 18158, 18235, 18311, 18387, 18464, 18540, 18616, 18693, 18769,
    18845, 18921, 18998, 19074, 19150, 19227, 19303, 19379, 19456,
};

extern "C" constexpr LONG lut_gg[256] = {
    0,     150,   301,   451,   602,   752,   903,   1054,  1204,  1355,  1505,  1656,  1807,
    1957,  2108,  2258,  2409,  2560,  2710,  2861,  3011,  3162,  3312,  3463,  3614,  3764,
    3915,  4065,  4216,  4367,  4517,  4668,  4818,  4969,  5120,  5270,  5421,  5571,  5722,
    5872,  6023,  6174,  6324,  6475,  6625,  6776,  6927,  7077,  7228,  7378,  7529,  7680,
    7830,  7981,  8131,  8282,  8432,  8583,  8734,  8884,  9035,  9185,  9336,  9487,  9637,
    9788,  9938,  10089, 10240, 10390, 10541, 10691, 10842, 10992, 11143, 11294, 11444, 11595,
    11745, 11896, 12047, 12197, 12348, 12498, 12649, 12800, 12950, 13101, 13251, 13402, 13552,
    13703, 13854, 14004, 14155, 14305, 14456, 14607, 14757, 14908, 15058, 15209, 15360, 15510,
    15661, 15811, 15962, 16112, 16263, 16414, 16564, 16715, 16865, 17016, 17167, 17317, 17468,
    17618, 17769, 17920, 18070, 18221, 18371, 18522, 18672, 18823, 18974, 19124, 19275, 19425,
    19576, 19727, 19877, 20028, 20178, 20329, 20480, 20630, 20781, 20931, 21082, 21232, 21383,
    21534, 21684, 21835, 21985, 22136, 22287, 22437, 22588, 22738, 22889, 23040, 23190, 23341,
    23491, 23642, 23792, 23943, 24094, 24244, 24395, 24545, 24696, 24847, 24997, 25148, 25298,
    25449, 25600, 25750, 25901, 26051, 26202, 26352, 26503, 26654, 26804, 26955, 27105, 27256,
    27407, 27557, 27708, 27858, 28009, 28160, 28310, 28461, 28611, 28762, 28912, 29063, 29214,
    29364, 29515, 29665, 29816, 29967, 30117, 30268, 30418, 30569, 30720, 30870, 31021, 31171,
    31322, 31472, 31623, 31774, 31924, 32075, 32225, 32376, 32527, 32677, 32828, 32978, 33129,
    33280, 33430, 33581, 33731, 33882, 34032, 34183, 34334, 34484, 34635, 34785, 34936, 35087,
    35237, 35388, 35538, 35689, 35840, 35990, 36141, 36291, 36442, 36592, 36743, 36894, 37044,
    37195, 37345, 37496, 37647, 37797, 37948, 38098, 38249, 38400,
};

extern "C" constexpr LONG lut_gb[256] = {
    0,    29,   58,   87,   116,  145,  174,  203,  232,  262,  291,  320,  349,  378,  407,  436,
    465,  494,  524,  553,  582,  611,  640,  669,  698,  727,  756,  786,  815,  844,  873,  902,
    931,  960,  989,  1018, 1048, 1077, 1106, 1135, 1164, 1193, 1222, 1251, 1281, 1310, 1339, 1368,
    1397, 1426, 1455, 1484, 1513, 1543, 1572, 1601, 1630, 1659, 1688, 1717, 1746, 1775, 1805, 1834,
    1863, 1892, 1921, 1950, 1979, 2008, 2037, 2067, 2096, 2125, 2154, 2183, 2212, 2241, 2270, 2299,
    2329, 2358, 2387, 2416, 2445, 2474, 2503, 2532, 2562, 2591, 2620, 2649, 2678, 2707, 2736, 2765,
    2794, 2824, 2853, 2882, 2911, 2940, 2969, 2998, 3027, 3056, 3086, 3115, 3144, 3173, 3202, 3231,
    3260, 3289, 3318, 3348, 3377, 3406, 3435, 3464, 3493, 3522, 3551, 3580, 3610, 3639, 3668, 3697,
    3726, 3755, 3784, 3813, 3843, 3872, 3901, 3930, 3959, 3988, 4017, 4046, 4075, 4105, 4134, 4163,
    4192, 4221, 4250, 4279, 4308, 4337, 4367, 4396, 4425, 4454, 4483, 4512, 4541, 4570, 4599, 4629,
    4658, 4687, 4716, 4745, 4774, 4803, 4832, 4861, 4891, 4920, 4949, 4978, 5007, 5036, 5065, 5094,
    5124, 5153, 5182, 5211, 5240, 5269, 5298, 5327, 5356, 5386, 5415, 5444, 5473, 5502, 5531, 5560,
    5589, 5618, 5648, 5677, 5706, 5735, 5764, 5793, 5822, 5851, 5880, 5910, 5939, 5968, 5997, 6026,
    6055, 6084, 6113, 6142, 6172, 6201, 6230, 6259, 6288, 6317, 6346, 6375, 6405, 6434, 6463, 6492,
    6521, 6550, 6579, 6608, 6637, 6667, 6696, 6725, 6754, 6783, 6812, 6841, 6870, 6899, 6929, 6958,
    6987, 7016, 7045, 7074, 7103, 7132, 7161, 7191, 7220, 7249, 7278, 7307, 7336, 7365, 7394, 7424,
};

namespace {

constexpr bool lut_matches(const LONG *lut, LONG weight)
{
    for (LONG v = 0; v < 256; ++v)
        if (lut[v] != v * weight * 256 / 255) return false;
    return true;
}
static_assert(lut_matches(lut_gr, 76) && lut_matches(lut_gg, 150) && lut_matches(lut_gb, 29));
static_assert(lut_gr[255] == 19456 && lut_gg[255] == 38400 && lut_gb[255] == 7424);

} // namespace

namespace pyx {

// Gray levels of a row of blue, green, red pixels, equal to the table form:
// lut[v] = floor(v * w * 256 / 255) = v * w + floor(v * w / 255), and for
// v up to 255 the division is the high half of a 16-bit product,
// floor(v * w / 255) = (v * K) >> 16 with K = ceil(w * 65536 / 255) (checked
// below for every v). The whole sum fits 16 bits (at most 65280), so the
// loop vectorises on 16-bit lanes; an AVX2 copy is taken at that level.
constexpr std::uint32_t kDivR = 19533, kDivG = 38551, kDivB = 7454;

constexpr bool division_matches(std::uint32_t w, std::uint32_t k)
{
    for (std::uint32_t v = 0; v < 256; ++v)
        if (v * w + ((v * k) >> 16) != v * w * 256 / 255) return false;
    return true;
}
static_assert(division_matches(76, kDivR) && division_matches(150, kDivG) &&
              division_matches(29, kDivB));

#if PYX_X86_SIMD
// The same sum for 16 pixels of each 128-bit lane: 16-bit lanes of blue,
// green and red, result in the low byte of each lane.
PYX_TARGET_AVX2 inline __m256i gray16(__m256i b, __m256i g, __m256i r)
{
    const __m256i products =
        _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, _mm256_set1_epi16(29)),
                                          _mm256_mullo_epi16(g, _mm256_set1_epi16(150))),
                         _mm256_mullo_epi16(r, _mm256_set1_epi16(76)));
    const __m256i quotients = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(b, _mm256_set1_epi16(static_cast<short>(kDivB))),
                         _mm256_mulhi_epu16(g, _mm256_set1_epi16(static_cast<short>(kDivG)))),
        _mm256_mulhi_epu16(r, _mm256_set1_epi16(static_cast<short>(kDivR))));
    return _mm256_srli_epi16(_mm256_add_epi16(products, quotients), 8);
}

PYX_TARGET_AVX2 inline __m256i lanes(const char (&m)[16])
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(m)));
}

PYX_TARGET_AVX2 inline __m256i load(const BYTE *hi, const BYTE *lo)
{
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i *>(hi),
                               reinterpret_cast<const __m128i *>(lo));
}

// 32 pixels a step: each 128-bit lane takes 16 pixels (48 bytes) and sorts
// their bytes into blue, green and red with byte shuffles. Returns the
// number of pixels done; the rest is left to the plain loop.
PYX_TARGET_AVX2 LONG gray_row_bgr_avx2(const BYTE *src, BYTE *dst, LONG cx)
{
    // Positions of one component in the three 16-byte pieces of 16 pixels.
    static const char kB0[16] = {0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    static const char kB1[16] = {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1};
    static const char kB2[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13};
    static const char kG0[16] = {1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    static const char kG1[16] = {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1};
    static const char kG2[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14};
    static const char kR0[16] = {2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    static const char kR1[16] = {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1};
    static const char kR2[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15};
    const __m256i b0 = lanes(kB0), b1 = lanes(kB1), b2 = lanes(kB2);
    const __m256i g0 = lanes(kG0), g1 = lanes(kG1), g2 = lanes(kG2);
    const __m256i r0 = lanes(kR0), r1 = lanes(kR1), r2 = lanes(kR2);
    const __m256i zero = _mm256_setzero_si256();
    LONG i = 0;
    for (; i + 32 <= cx; i += 32) {
        const BYTE *p = src + 3 * static_cast<std::size_t>(i);
        const __m256i v0 = load(p + 48, p);
        const __m256i v1 = load(p + 64, p + 16);
        const __m256i v2 = load(p + 80, p + 32);
        const __m256i b = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(v0, b0), _mm256_shuffle_epi8(v1, b1)),
            _mm256_shuffle_epi8(v2, b2));
        const __m256i g = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(v0, g0), _mm256_shuffle_epi8(v1, g1)),
            _mm256_shuffle_epi8(v2, g2));
        const __m256i r = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(v0, r0), _mm256_shuffle_epi8(v1, r1)),
            _mm256_shuffle_epi8(v2, r2));
        const __m256i lo = gray16(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(g, zero),
                                  _mm256_unpacklo_epi8(r, zero));
        const __m256i hi = gray16(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(g, zero),
                                  _mm256_unpackhi_epi8(r, zero));
        _mm256_storeu2_m128i(reinterpret_cast<__m128i *>(dst + i + 16),
                             reinterpret_cast<__m128i *>(dst + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

// The plain loop, which the compiler vectorises as it can; it also finishes
// the pixels the AVX2 loop leaves.
void gray_row_bgr_plain(const BYTE *src, BYTE *dst, LONG cx)
{
    for (LONG i = 0; i < cx; ++i) {
        const std::uint16_t b = src[3 * i], g = src[3 * i + 1], r = src[3 * i + 2];
        const std::uint16_t fb = static_cast<std::uint16_t>((std::uint32_t{b} * kDivB) >> 16);
        const std::uint16_t fg = static_cast<std::uint16_t>((std::uint32_t{g} * kDivG) >> 16);
        const std::uint16_t fr = static_cast<std::uint16_t>((std::uint32_t{r} * kDivR) >> 16);
        const std::uint16_t sum =
            static_cast<std::uint16_t>(b * 29 + g * 150 + r * 76 + fb + fg + fr);
        dst[i] = static_cast<BYTE>(sum >> 8);
    }
}

void gray_row_bgr(const BYTE *src, BYTE *dst, LONG cx)
{
    LONG done = 0;
#if PYX_X86_SIMD
    if (simd_at_least(SimdLevel::Avx2)) done = gray_row_bgr_avx2(src, dst, cx);
#endif
    gray_row_bgr_plain(src + 3 * static_cast<std::size_t>(done), dst + done, cx - done);
}

// Row y of an image as 8-bit gray (cx bytes), as PyxGetImageBits format 1.
void gray_row(HIMAGE h, LONG y, BYTE *dst)
{
    PYXIMAGE *img = image_of(h);
    if (img->bitsperpixel == 24)
        gray_row_bgr(row_clamped(img, y), dst, img->cx);
    else
        PyxGetImageBits(h, y, 1, dst, PYXBITS_GRAY);
}

} // namespace pyx

LONG PyxConvertToGrayscale(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG cx, LONG cy, LONG levels)
{
    Progress progress(pMon);
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    if (levels < 2 || levels > 256) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    if (cx == 0) cx = src->cx;
    if (cy == 0) cy = src->cy;
    const LONG bpp = levels <= 16 ? 4 : 8;
    if (!image_size_fits(cx, cy, bpp)) return PYXERR_NOMEM;

    NewImage dst;
    if (const LONG rc =
            PyxCreateImage(dst.out(), cx, cy, bpp, src->xres, src->yres, PYX_IMAGETYPE_GRAY))
        return rc;
    Mem<BYTE> gray(static_cast<std::size_t>(cx));
    if (!gray) return PYXERR_NOMEM;
    // A source of unknown depth yields no gray values; keep the buffer black.
    std::memset(gray.get(), 0, static_cast<std::size_t>(cx));
    const bool scaled = cx != src->cx || cy != src->cy;
    ScopedTables st;
    if (scaled) {
        if (const LONG rc = PyxCreateScalingTables(src->cx, src->cy, cx, cy, &st.t)) return rc;
    }

    PYXIMAGE *out = dst.img();
    for (LONG y = 0; y < cy; ++y) {
        BYTE *d = row(out, y);
        BYTE *g = bpp == 8 ? d : gray.get(); // an 8-bit row takes the gray values directly
        if (scaled)
            PyxGetScaledImageBits(hSrc, &st.t, y, 1, g, PYXBITS_GRAY);
        else
            gray_row(hSrc, y, g);
        if (bpp == 4) {
            // Top four bits; even columns in the high nibble.
            for (LONG x = 0; x + 1 < cx; x += 2)
                d[x >> 1] = static_cast<BYTE>((g[x] & 0xF0) | (g[x + 1] >> 4));
            if (cx & 1) d[cx >> 1] = static_cast<BYTE>(g[cx - 1] & 0xF0);
        }
        if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(cy))) return PYXERR_CANCEL;
    }
    *phDst = dst.release();
    return 0;
}
