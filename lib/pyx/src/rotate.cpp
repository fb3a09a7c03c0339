// rotate.cpp -- rotation by any angle in tenths of a degree into a new image.
//
// Quarter and half turns are exact copies. Every other angle (0 included)
// samples the source at the inverse rotation in 20.12 fixed point, nearest
// pixel below and to the left, no interpolation; the destination keeps one
// extra column and row at its low side, and pixels outside the source get the
// background. Four product tables (per destination row and per column) turn
// each source coordinate into an addition and a shift.
//
// Quarter turns walk the source in bands of rows so that each destination
// row is written in runs rather than a byte at a time; the monitor still hears
// of every source row in order, after each band. 8-bit bands of 256 rows go
// through 64-column tiles copied to a small buffer first: image rows lie a
// power of two apart, and transposing straight from them kept evicting the
// cache lines still in use. Half turns of 8- and 24-bit images reverse
// rows in one pass instead of a copy and two flips. Results equal the
// row-by-row walk and the flips; the vector transposes run as far as the
// level of simd.h allows, and the plain loop gives the same bytes.

#include "image.h"
#include "simd.h"
#include "window.h"

#include <algorithm>
#include <array>

#if PYX_X86_SIMD
#include <immintrin.h>
#endif

using namespace pyx;

namespace {

// 10000 x cos(i / 10 degrees), truncated toward zero, i = 0 to 900.
// clang-format off
constexpr std::array<LONG, 901> kCosine = {
    10000, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9999, 9998, 9998, 9998,
    9997, 9997, 9997, 9996, 9996, 9995, 9995, 9994, 9993, 9993, 9992, 9991,
    9991, 9990, 9989, 9988, 9988, 9987, 9986, 9985, 9984, 9983, 9982, 9981,
    9980, 9979, 9978, 9976, 9975, 9974, 9973, 9971, 9970, 9969, 9967, 9966,
    9964, 9963, 9961, 9960, 9958, 9957, 9955, 9953, 9952, 9950, 9948, 9947,
    9945, 9943, 9941, 9939, 9937, 9935, 9933, 9931, 9929, 9927, 9925, 9923,
    9921, 9918, 9916, 9914, 9912, 9909, 9907, 9905, 9902, 9900, 9897, 9895,
    9892, 9890, 9887, 9884, 9882, 9879, 9876, 9874, 9871, 9868, 9865, 9862,
    9859, 9857, 9854, 9851, 9848, 9845, 9841, 9838, 9835, 9832, 9829, 9826,
    9822, 9819, 9816, 9812, 9809, 9806, 9802, 9799, 9795, 9792, 9788, 9785,
    9781, 9777, 9774, 9770, 9766, 9762, 9759, 9755, 9751, 9747, 9743, 9739,
    9735, 9731, 9727, 9723, 9719, 9715, 9711, 9707, 9702, 9698, 9694, 9690,
    9685, 9681, 9677, 9672, 9668, 9663, 9659, 9654, 9650, 9645, 9640, 9636,
    9631, 9626, 9622, 9617, 9612, 9607, 9602, 9598, 9593, 9588, 9583, 9578,
    9573, 9568, 9563, 9557, 9552, 9547, 9542, 9537, 9531, 9526, 9521, 9515,
    9510, 9505, 9499, 9494, 9488, 9483, 9477, 9472, 9466, 9460, 9455, 9449,
    9443, 9438, 9432, 9426, 9420, 9414, 9408, 9402, 9396, 9390, 9384, 9378,
    9372, 9366, 9360, 9354, 9348, 9342, 9335, 9329, 9323, 9316, 9310, 9304,
    9297, 9291, 9284, 9278, 9271, 9265, 9258, 9252, 9245, 9238, 9232, 9225,
    9218, 9211, 9205, 9198, 9191, 9184, 9177, 9170, 9163, 9156, 9149, 9142,
    9135, 9128, 9121, 9114, 9106, 9099, 9092, 9085, 9077, 9070, 9063, 9055,
    9048, 9040, 9033, 9025, 9018, 9010, 9003, 8995, 8987, 8980, 8972, 8964,
    8957, 8949, 8941, 8933, 8925, 8917, 8910, 8902, 8894, 8886, 8878, 8870,
    8862, 8853, 8845, 8837, 8829, 8821, 8813, 8804, 8796, 8788, 8779, 8771,
    8763, 8754, 8746, 8737, 8729, 8720, 8712, 8703, 8694, 8686, 8677, 8668,
    8660, 8651, 8642, 8633, 8625, 8616, 8607, 8598, 8589, 8580, 8571, 8562,
    8553, 8544, 8535, 8526, 8517, 8508, 8498, 8489, 8480, 8471, 8461, 8452,
    8443, 8433, 8424, 8415, 8405, 8396, 8386, 8377, 8367, 8358, 8348, 8338,
    8329, 8319, 8309, 8300, 8290, 8280, 8270, 8260, 8251, 8241, 8231, 8221,
    8211, 8201, 8191, 8181, 8171, 8161, 8151, 8141, 8131, 8120, 8110, 8100,
    8090, 8079, 8069, 8059, 8048, 8038, 8028, 8017, 8007, 7996, 7986, 7975,
    7965, 7954, 7944, 7933, 7922, 7912, 7901, 7890, 7880, 7869, 7858, 7847,
    7836, 7826, 7815, 7804, 7793, 7782, 7771, 7760, 7749, 7738, 7727, 7716,
    7705, 7693, 7682, 7671, 7660, 7649, 7637, 7626, 7615, 7604, 7592, 7581,
    7569, 7558, 7547, 7535, 7524, 7512, 7501, 7489, 7477, 7466, 7454, 7443,
    7431, 7419, 7408, 7396, 7384, 7372, 7360, 7349, 7337, 7325, 7313, 7301,
    7289, 7277, 7265, 7253, 7241, 7229, 7217, 7205, 7193, 7181, 7169, 7156,
    7144, 7132, 7120, 7107, 7095, 7083, 7071, 7058, 7046, 7033, 7021, 7009,
    6996, 6984, 6971, 6959, 6946, 6934, 6921, 6908, 6896, 6883, 6870, 6858,
    6845, 6832, 6819, 6807, 6794, 6781, 6768, 6755, 6743, 6730, 6717, 6704,
    6691, 6678, 6665, 6652, 6639, 6626, 6613, 6600, 6586, 6573, 6560, 6547,
    6534, 6520, 6507, 6494, 6481, 6467, 6454, 6441, 6427, 6414, 6401, 6387,
    6374, 6360, 6347, 6333, 6320, 6306, 6293, 6279, 6266, 6252, 6238, 6225,
    6211, 6197, 6184, 6170, 6156, 6142, 6129, 6115, 6101, 6087, 6073, 6059,
    6045, 6032, 6018, 6004, 5990, 5976, 5962, 5948, 5934, 5920, 5906, 5891,
    5877, 5863, 5849, 5835, 5821, 5807, 5792, 5778, 5764, 5750, 5735, 5721,
    5707, 5692, 5678, 5664, 5649, 5635, 5620, 5606, 5591, 5577, 5562, 5548,
    5533, 5519, 5504, 5490, 5475, 5461, 5446, 5431, 5417, 5402, 5387, 5372,
    5358, 5343, 5328, 5313, 5299, 5284, 5269, 5254, 5239, 5224, 5210, 5195,
    5180, 5165, 5150, 5135, 5120, 5105, 5090, 5075, 5060, 5045, 5030, 5015,
    5000, 4984, 4969, 4954, 4939, 4924, 4909, 4893, 4878, 4863, 4848, 4832,
    4817, 4802, 4786, 4771, 4756, 4740, 4725, 4710, 4694, 4679, 4663, 4648,
    4632, 4617, 4601, 4586, 4570, 4555, 4539, 4524, 4508, 4493, 4477, 4461,
    4446, 4430, 4415, 4399, 4383, 4368, 4352, 4336, 4320, 4305, 4289, 4273,
    4257, 4241, 4226, 4210, 4194, 4178, 4162, 4146, 4131, 4115, 4099, 4083,
    4067, 4051, 4035, 4019, 4003, 3987, 3971, 3955, 3939, 3923, 3907, 3891,
    3875, 3859, 3842, 3826, 3810, 3794, 3778, 3762, 3746, 3729, 3713, 3697,
    3681, 3665, 3648, 3632, 3616, 3599, 3583, 3567, 3551, 3534, 3518, 3502,
    3485, 3469, 3452, 3436, 3420, 3403, 3387, 3370, 3354, 3338, 3321, 3305,
    3288, 3272, 3255, 3239, 3222, 3206, 3189, 3173, 3156, 3139, 3123, 3106,
    3090, 3073, 3056, 3040, 3023, 3007, 2990, 2973, 2957, 2940, 2923, 2907,
    2890, 2873, 2856, 2840, 2823, 2806, 2789, 2773, 2756, 2739, 2722, 2706,
    2689, 2672, 2655, 2638, 2621, 2605, 2588, 2571, 2554, 2537, 2520, 2503,
    2486, 2469, 2453, 2436, 2419, 2402, 2385, 2368, 2351, 2334, 2317, 2300,
    2283, 2266, 2249, 2232, 2215, 2198, 2181, 2164, 2147, 2130, 2113, 2096,
    2079, 2062, 2044, 2027, 2010, 1993, 1976, 1959, 1942, 1925, 1908, 1890,
    1873, 1856, 1839, 1822, 1805, 1788, 1770, 1753, 1736, 1719, 1702, 1684,
    1667, 1650, 1633, 1616, 1598, 1581, 1564, 1547, 1529, 1512, 1495, 1478,
    1460, 1443, 1426, 1409, 1391, 1374, 1357, 1339, 1322, 1305, 1287, 1270,
    1253, 1236, 1218, 1201, 1184, 1166, 1149, 1132, 1114, 1097, 1079, 1062,
    1045, 1027, 1010, 993, 975, 958, 941, 923, 906, 888, 871, 854,
    836, 819, 801, 784, 767, 749, 732, 714, 697, 680, 662, 645,
    627, 610, 593, 575, 558, 540, 523, 505, 488, 471, 453, 436,
    418, 401, 383, 366, 348, 331, 314, 296, 279, 261, 244, 226,
    209, 191, 174, 157, 139, 122, 104, 87, 69, 52, 34, 17,
    0,
};
// clang-format on

inline void or_nibble(BYTE *r, LONG x, LONG v)
{
    r[x >> 1] = static_cast<BYTE>(r[x >> 1] | ((x & 1) ? (v & 0x0F) : ((v & 0x0F) << 4)));
}

inline std::int64_t ceil_div4096(std::int64_t v)
{
    return -((-v) >> 12);
}

// Source rows per band of a quarter turn: 16 for 1 and 4 bits (and the
// 16 x 16 byte blocks), 64 for 8 and 24 bits, so that each band fills whole
// cache lines of every destination row.
constexpr LONG kBand = 16;
constexpr LONG kBand8 = 64;
// 8-bit quarter turns: source rows per band and source columns per tile.
constexpr LONG kBandByte = 256;
constexpr LONG kTile8 = 64;

#if PYX_X86_SIMD
// out[j][ox + k] = rows[k][x + j] for a block of 16 x 16 bytes: four rounds
// of interleaving bytes, then pairs, quads and halves of rows.
void transpose16(const BYTE *const rows[16], std::size_t x, BYTE *const out[16], std::size_t ox)
{
    __m128i r[16], b[16], c[16], d[16];
    for (int k = 0; k < 16; ++k)
        r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rows[k] + x));
    for (int p = 0; p < 8; ++p) {
        b[2 * p] = _mm_unpacklo_epi8(r[2 * p], r[2 * p + 1]);     // columns 0-7 of two rows
        b[2 * p + 1] = _mm_unpackhi_epi8(r[2 * p], r[2 * p + 1]); // columns 8-15
    }
    for (int q = 0; q < 4; ++q) { // c[4q + m]: columns 4m..4m+3, rows 4q..4q+3
        c[4 * q + 0] = _mm_unpacklo_epi16(b[4 * q], b[4 * q + 2]);
        c[4 * q + 1] = _mm_unpackhi_epi16(b[4 * q], b[4 * q + 2]);
        c[4 * q + 2] = _mm_unpacklo_epi16(b[4 * q + 1], b[4 * q + 3]);
        c[4 * q + 3] = _mm_unpackhi_epi16(b[4 * q + 1], b[4 * q + 3]);
    }
    for (int h = 0; h < 2; ++h) // d[8h + t]: columns 2t, 2t+1, rows 8h..8h+7
        for (int m = 0; m < 4; ++m) {
            d[8 * h + 2 * m] = _mm_unpacklo_epi32(c[8 * h + m], c[8 * h + 4 + m]);
            d[8 * h + 2 * m + 1] = _mm_unpackhi_epi32(c[8 * h + m], c[8 * h + 4 + m]);
        }
    for (int t = 0; t < 8; ++t) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2 * t] + ox),
                         _mm_unpacklo_epi64(d[t], d[8 + t]));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2 * t + 1] + ox),
                         _mm_unpackhi_epi64(d[t], d[8 + t]));
    }
}

// transpose16 on two neighbouring blocks at once: 16 rows of 32 bytes, the
// same interleaving rounds within each 128-bit lane, so the low lanes give
// out[0..15] (source columns x..x+15) and the high lanes out[16..31].
PYX_TARGET_AVX2 void transpose16x2(const BYTE *const rows[16], std::size_t x, BYTE *const out[32],
                                   std::size_t ox)
{
    __m256i r[16], b[16], c[16], d[16];
    for (int k = 0; k < 16; ++k)
        r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rows[k] + x));
    for (int p = 0; p < 8; ++p) {
        b[2 * p] = _mm256_unpacklo_epi8(r[2 * p], r[2 * p + 1]);
        b[2 * p + 1] = _mm256_unpackhi_epi8(r[2 * p], r[2 * p + 1]);
    }
    for (int q = 0; q < 4; ++q) {
        c[4 * q + 0] = _mm256_unpacklo_epi16(b[4 * q], b[4 * q + 2]);
        c[4 * q + 1] = _mm256_unpackhi_epi16(b[4 * q], b[4 * q + 2]);
        c[4 * q + 2] = _mm256_unpacklo_epi16(b[4 * q + 1], b[4 * q + 3]);
        c[4 * q + 3] = _mm256_unpackhi_epi16(b[4 * q + 1], b[4 * q + 3]);
    }
    for (int h = 0; h < 2; ++h)
        for (int m = 0; m < 4; ++m) {
            d[8 * h + 2 * m] = _mm256_unpacklo_epi32(c[8 * h + m], c[8 * h + 4 + m]);
            d[8 * h + 2 * m + 1] = _mm256_unpackhi_epi32(c[8 * h + m], c[8 * h + 4 + m]);
        }
    for (int t = 0; t < 8; ++t) {
        const __m256i lo = _mm256_unpacklo_epi64(d[t], d[8 + t]);
        const __m256i hi = _mm256_unpackhi_epi64(d[t], d[8 + t]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2 * t] + ox), _mm256_castsi256_si128(lo));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[2 * t + 1] + ox),
                         _mm256_castsi256_si128(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[16 + 2 * t] + ox),
                         _mm256_extracti128_si256(lo, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out[16 + 2 * t + 1] + ox),
                         _mm256_extracti128_si256(hi, 1));
    }
}

// 24-bit quarter turns in blocks of 4 x 4 pixels: each source row's four
// pixels are spread to 32-bit lanes, the 4 x 4 lanes transposed, and each
// column packed back to twelve bytes. brows[k] is the source row that lands
// in destination column dcol0 + k; nb is a multiple of 4. Returns the first
// column j left for the plain loop (16-byte loads stay inside each row).
PYX_TARGET_SSSE3 LONG quarter24_blocks(const BYTE *const *brows, LONG nb, LONG W, BYTE *dbase,
                                       std::size_t dbpl, LONG dcol0, bool ccw2700)
{
    const __m128i expand = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    LONG j0 = 0;
    for (; j0 + 6 <= W; j0 += 4) {
        BYTE *drow[4];
        for (LONG j = 0; j < 4; ++j)
            drow[j] = dbase + dbpl * static_cast<std::size_t>(ccw2700 ? W - 1 - (j0 + j) : j0 + j);
        const std::size_t so = 3 * static_cast<std::size_t>(j0);
        for (LONG b = 0; b < nb; b += 4) {
            __m128i r[4];
            for (LONG k = 0; k < 4; ++k)
                r[k] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i *>(brows[b + k] + so)), expand);
            const __m128i t0 = _mm_unpacklo_epi32(r[0], r[1]), t1 = _mm_unpacklo_epi32(r[2], r[3]);
            const __m128i t2 = _mm_unpackhi_epi32(r[0], r[1]), t3 = _mm_unpackhi_epi32(r[2], r[3]);
            const __m128i c[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                                  _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
            const std::size_t oo = 3 * static_cast<std::size_t>(dcol0 + b);
            for (LONG j = 0; j < 4; ++j) {
                const __m128i p = _mm_shuffle_epi8(c[j], pack);
                _mm_storel_epi64(reinterpret_cast<__m128i *>(drow[j] + oo), p);
                const int tail = _mm_cvtsi128_si32(_mm_srli_si128(p, 8));
                std::memcpy(drow[j] + oo + 8, &tail, 4);
            }
        }
    }
    return j0;
}
#endif

// Tells the monitor about source rows [from, to) of `total`; true to stop.
bool report_rows(Progress &progress, LONG from, LONG to, LONG total)
{
    for (LONG r = from; r < to; ++r)
        if (progress.step(static_cast<ULONG>(r + 1), static_cast<ULONG>(total))) return true;
    return false;
}

// Quarter turns. For 900 destination (row j, column i) takes source (row
// H - 1 - i, column j); for 2700 destination (row W - 1 - j, column i) takes
// source (row i, column j).
struct QuarterTurn
{
    PYXIMAGE *src, *dst;
    LONG W, H;
    bool ccw2700;
    SimdLevel level; // asked once for the whole turn

    BYTE *dst_row_of(LONG j) const { return row(dst, ccw2700 ? W - 1 - j : j); }
    LONG dst_col_of(LONG sy) const { return ccw2700 ? sy : H - 1 - sy; }
};

#if PYX_X86_SIMD
// 8-bit band of kBandByte rows [y0, y0 + kBandByte): whole tiles of 64 x 64
// pixels through two small buffers. The tile's source rows are copied in
// whole (each cache line read once), transposed there by 16 x 16 blocks, and
// the result written out as 64-byte runs of its destination rows. The image
// rows lie a power of two apart, so transposing in place would keep
// evicting the lines it still needs. Returns the first column left.
LONG quarter8_tiles(const QuarterTurn &q, const BYTE *const *srows, LONG y0)
{
    alignas(64) BYTE in[kBandByte][kTile8];
    alignas(64) BYTE out[kTile8][kBandByte];
    const BYTE *brows[kBandByte];
    BYTE *outs[kTile8];
    for (LONG k = 0; k < kBandByte; ++k) brows[k] = in[q.ccw2700 ? k : kBandByte - 1 - k];
    for (LONG k = 0; k < kTile8; ++k) outs[k] = out[k];
    const std::size_t ox = static_cast<std::size_t>(q.ccw2700 ? y0 : q.H - y0 - kBandByte);
    const bool avx2 = q.level >= SimdLevel::Avx2;
    LONG jstart = 0;
    for (; jstart + kTile8 <= q.W; jstart += kTile8) {
        for (LONG k = 0; k < kBandByte; ++k) std::memcpy(in[k], srows[k] + jstart, kTile8);
        for (LONG b0 = 0; b0 < kBandByte; b0 += kBand) {
            const std::size_t ob = static_cast<std::size_t>(b0);
            if (avx2)
                for (LONG t = 0; t < kTile8; t += 2 * kBand)
                    transpose16x2(brows + b0, static_cast<std::size_t>(t), outs + t, ob);
            else
                for (LONG t = 0; t < kTile8; t += kBand)
                    transpose16(brows + b0, static_cast<std::size_t>(t), outs + t, ob);
        }
        for (LONG j = 0; j < kTile8; ++j)
            std::memcpy(q.dst_row_of(jstart + j) + ox, out[j], kBandByte);
    }
    return jstart;
}

// 8-bit band of nb rows (a multiple of 16) from column jstart on: whole
// 16 x 16 blocks by vector transposition; for 900 each block's rows are
// taken bottom first, so the block lands in destination columns H - 16 -
// (its first row) onwards in order. Tiles of kTile8 source columns: each
// group of 16 source rows is read once for the whole tile while its lines
// are still in the first-level cache, and each of the tile's destination
// rows receives the band's nb bytes in one run. Returns the first column
// left.
LONG quarter8_blocks(const QuarterTurn &q, const BYTE *const *srows, LONG y0, LONG nb, LONG jstart)
{
    for (; jstart + kBand <= q.W; jstart += kTile8) {
        const LONG tile = std::min(kTile8, (q.W - jstart) / kBand * kBand);
        BYTE *outs[kTile8];
        for (LONG j = 0; j < tile; ++j) outs[j] = q.dst_row_of(jstart + j);
        for (LONG b0 = 0; b0 < nb; b0 += kBand) {
            const BYTE *brows[kBand];
            for (LONG k = 0; k < kBand; ++k)
                brows[k] = q.ccw2700 ? srows[b0 + k] : srows[b0 + kBand - 1 - k];
            const LONG first = y0 + b0;
            const std::size_t ox =
                static_cast<std::size_t>(q.ccw2700 ? first : q.H - kBand - first);
            for (LONG t = 0; t < tile; t += kBand)
                transpose16(brows, static_cast<std::size_t>(jstart + t), outs + t, ox);
        }
        if (tile < kTile8) return jstart + tile;
    }
    return jstart;
}
#endif

// Columns [jstart, W) of a band of 8- or 24-bit rows [y0, y0 + nb), a
// pixel at a time.
void quarter_bytes_plain(const QuarterTurn &q, const BYTE *const *srows, LONG y0, LONG nb,
                         std::size_t pix, LONG jstart)
{
    for (LONG j = jstart; j < q.W; ++j) {
        BYTE *d = q.dst_row_of(j);
        const std::size_t so = static_cast<std::size_t>(j) * pix;
        if (q.ccw2700) {
            BYTE *o = d + static_cast<std::size_t>(y0) * pix;
            if (pix == 1)
                for (LONG k = 0; k < nb; ++k) o[k] = srows[k][so];
            else
                for (LONG k = 0; k < nb; ++k) std::memcpy(o + 3 * k, srows[k] + so, 3);
        } else {
            // The column of source row y0 + nb - 1.
            BYTE *o = d + static_cast<std::size_t>(q.H - y0 - nb) * pix;
            if (pix == 1)
                for (LONG k = 0; k < nb; ++k) o[nb - 1 - k] = srows[k][so];
            else
                for (LONG k = 0; k < nb; ++k) std::memcpy(o + 3 * (nb - 1 - k), srows[k] + so, 3);
        }
    }
}

// A band of 8- or 24-bit rows [y0, y1): the vector blocks the level allows,
// then the plain loop for the columns they leave.
void quarter_band_bytes(const QuarterTurn &q, LONG y0, LONG y1)
{
    const std::size_t pix = static_cast<std::size_t>(q.src->bitsperpixel / 8);
    const BYTE *srows[std::max(kBand8, kBandByte)];
    for (LONG sy = y0; sy < y1; ++sy) srows[sy - y0] = row(q.src, sy);
    const LONG nb = y1 - y0;
    LONG jstart = 0;
#if PYX_X86_SIMD
    if (pix == 1 && q.level >= SimdLevel::Sse2) {
        if (nb == kBandByte) jstart = quarter8_tiles(q, srows, y0);
        if (nb % kBand == 0) jstart = quarter8_blocks(q, srows, y0, nb, jstart);
    }
    if (pix == 3 && nb % 4 == 0 && q.level >= SimdLevel::Ssse3) {
        const BYTE *brows[kBand8];
        for (LONG k = 0; k < nb; ++k) brows[k] = q.ccw2700 ? srows[k] : srows[nb - 1 - k];
        jstart = quarter24_blocks(brows, nb, q.W, pixels(q.dst),
                                  static_cast<std::size_t>(q.dst->bytesperline),
                                  q.ccw2700 ? y0 : q.H - y0 - nb, q.ccw2700);
    }
#endif
    quarter_bytes_plain(q, srows, y0, nb, pix, jstart);
}

void quarter_band4(const QuarterTurn &q, LONG y0, LONG y1)
{
    for (LONG sy = y0; sy < y1; ++sy) {
        const BYTE *s = row(q.src, sy);
        const LONG dx = q.dst_col_of(sy);
        for (LONG j = 0; j < q.W; ++j) or_nibble(q.dst_row_of(j), dx, get_nibble(s, j));
    }
}

// The destination starts all set; clear bits are cleared one by one.
void quarter_band1(const QuarterTurn &q, LONG y0, LONG y1)
{
    for (LONG sy = y0; sy < y1; ++sy) {
        const BYTE *s = row(q.src, sy);
        const LONG dx = q.dst_col_of(sy);
        const BYTE clear = static_cast<BYTE>(~(0x80 >> (dx & 7)));
        const std::size_t db = static_cast<std::size_t>(dx >> 3);
        for (LONG j = 0; j < q.W; ++j) {
            if ((j & 7) == 0 && j + 8 <= q.W && s[j >> 3] == 0xFF) {
                j += 7; // a byte of set bits leaves its eight rows alone
                continue;
            }
            if (!get_bit(s, j)) q.dst_row_of(j)[db] &= clear;
        }
    }
}

LONG quarter_turn(PRGMON *pMon, PYXIMAGE *src, PYXIMAGE *dst, bool ccw2700)
{
    Progress progress(pMon);
    const QuarterTurn q{src, dst, src->cx, src->cy, ccw2700, simd_level()};
    const LONG bpp = src->bitsperpixel;
    if (bpp == 1) std::memset(pixels(dst), 0xFF, static_cast<std::size_t>(dst->datasize));
    const LONG band = bpp == 8 ? kBandByte : bpp == 24 ? kBand8 : kBand;
    for (LONG y0 = 0; y0 < q.H; y0 += band) {
        const LONG y1 = std::min(q.H, y0 + band);
        if (bpp == 8 || bpp == 24)
            quarter_band_bytes(q, y0, y1);
        else if (bpp == 4)
            quarter_band4(q, y0, y1);
        else if (bpp == 1)
            quarter_band1(q, y0, y1);
        if (report_rows(progress, y0, y1, q.H)) return PYXERR_CANCEL;
    }
    return 0;
}

// Row y of the half turn: source row H - 1 - y with its pixels in reverse
// order; the bytes past the last pixel travel with their row, as the row
// swap of the vertical flip moves them and the horizontal flip leaves them.
void reverse_row8(BYTE *d, const BYTE *s, std::size_t w)
{
    std::size_t j = 0;
    for (; j + 8 <= w; j += 8) { // eight bytes at a time, reversed by a byte swap
        std::uint64_t v;
        std::memcpy(&v, s + w - j - 8, 8);
        v = __builtin_bswap64(v);
        std::memcpy(d + j, &v, 8);
    }
    for (; j < w; ++j) d[j] = s[w - 1 - j];
}
void reverse_row24(BYTE *d, const BYTE *s, std::size_t w)
{
    std::memcpy(d, s + 3 * (w - 1), 3);
    if (w == 1) return;
    // Four-byte moves: each spills one byte into the next pixel, which the
    // next move overwrites; the ends are copied exactly so nothing outside
    // the row's pixels is read or written.
    for (std::size_t j = 1; j + 1 < w; ++j) {
        std::uint32_t v;
        std::memcpy(&v, s + 3 * (w - 1 - j), 4);
        std::memcpy(d + 3 * j, &v, 4);
    }
    std::memcpy(d + 3 * (w - 1), s, 3);
}

LONG half_turn(PRGMON *pMon, PYXIMAGE *src, HIMAGE hDst)
{
    PYXIMAGE *dst = image_of(hDst);
    const LONG bpp = src->bitsperpixel;
    if (bpp == 8 || bpp == 24) {
        // In one pass, with the monitor calls of the horizontal flip.
        Progress progress(pMon);
        const std::size_t w = static_cast<std::size_t>(src->cx);
        const std::size_t used = w * static_cast<std::size_t>(bpp / 8);
        const std::size_t bpl = static_cast<std::size_t>(src->bytesperline);
        for (LONG y = 0; y < src->cy; ++y) {
            BYTE *d = row(dst, y);
            const BYTE *s = row(src, src->cy - 1 - y);
            if (bpp == 8)
                reverse_row8(d, s, w);
            else
                reverse_row24(d, s, w);
            std::memcpy(d + used, s + used, bpl - used);
            if (progress.step(static_cast<ULONG>(y + 1), static_cast<ULONG>(src->cy)))
                return PYXERR_CANCEL;
        }
        return 0;
    }
    std::memcpy(pixels(dst), pixels(src), static_cast<std::size_t>(src->datasize));
    const LONG rc = PyxFlipImageVertical(nullptr, hDst);
    if (rc != 0) return rc; // an unflipped copy is no half turn
    return PyxFlipImageHorizontal(pMon, hDst);
}

inline std::int64_t floor_div(std::int64_t a, std::int64_t b) // b > 0
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline std::int64_t ceil_div(std::int64_t a, std::int64_t b)
{
    return -floor_div(-a, b);
} // b > 0

// A run of columns [lo, hi), cut down to the columns j where
// 0 <= a * j + b < limit.
struct Span
{
    LONG lo, hi;
    Span within(std::int64_t a, std::int64_t b, std::int64_t limit) const
    {
        std::int64_t from = lo, to = hi; // to exclusive
        if (a == 0) {
            if (b < 0 || b >= limit) to = from;
        } else if (a > 0) {
            from = std::max(from, ceil_div(-b, a));
            to = std::min(to, floor_div(limit - 1 - b, a) + 1);
        } else {
            from = std::max(from, ceil_div(b - limit + 1, -a));
            to = std::min(to, floor_div(b, -a) + 1);
        }
        if (to < from) to = from;
        return Span{static_cast<LONG>(std::clamp<std::int64_t>(from, lo, hi)),
                    static_cast<LONG>(std::clamp<std::int64_t>(to, lo, hi))};
    }
};

struct Frame
{
    std::int64_t fc, fs;
    std::int64_t left, top;
    LONG width, height;
};

Frame general_frame(LONG W, LONG H, LONG cosine, LONG sine)
{
    Frame f{};
    f.fc = static_cast<std::int64_t>(cosine) * 4096 / 10000;
    f.fs = -(static_cast<std::int64_t>(sine) * 4096) / 10000;
    const std::int64_t cxs[4] = {0, W, 0, W};
    const std::int64_t cys[4] = {0, 0, H, H};
    std::int64_t minx = 0, maxx = 0, miny = 0, maxy = 0;
    for (int k = 0; k < 4; ++k) {
        const std::int64_t xp = f.fc * cxs[k] + f.fs * cys[k];
        const std::int64_t yp = -f.fs * cxs[k] + f.fc * cys[k];
        minx = std::min(minx, xp);
        maxx = std::max(maxx, xp);
        miny = std::min(miny, yp);
        maxy = std::max(maxy, yp);
    }
    f.left = ceil_div4096(minx) - 1;
    const std::int64_t right = ceil_div4096(maxx);
    f.top = ceil_div4096(miny) - 1;
    const std::int64_t bottom = ceil_div4096(maxy);
    f.width = static_cast<LONG>(std::min<std::int64_t>(right - f.left, INT32_MAX));
    f.height = static_cast<LONG>(std::min<std::int64_t>(bottom - f.top, INT32_MAX));
    return f;
}

// The inverse rotation's exact products, per destination row and column.
struct RotationTables
{
    RotationTables(const Frame &f, LONG w, LONG h)
        : rowFc(static_cast<std::size_t>(h)), rowFs(static_cast<std::size_t>(h)),
          colFc(static_cast<std::size_t>(w)), colFs(static_cast<std::size_t>(w))
    {
        if (!*this) return;
        for (LONG i = 0; i < h; ++i) {
            rowFc[static_cast<std::size_t>(i)] = f.fc * (f.top + i);
            rowFs[static_cast<std::size_t>(i)] = f.fs * (f.top + i);
        }
        for (LONG j = 0; j < w; ++j) {
            colFc[static_cast<std::size_t>(j)] = f.fc * (f.left + j);
            colFs[static_cast<std::size_t>(j)] = f.fs * (f.left + j);
        }
    }
    explicit operator bool() const { return rowFc && rowFs && colFc && colFs; }

    Buffer<std::int64_t> rowFc, rowFs, colFc, colFs;
};

// One destination row: where its columns [j0, j1) read the source; the
// other columns take the background.
struct RotatedRow
{
    const RotationTables &t;
    const BYTE *sbase;
    std::size_t sbpl;
    std::int64_t rfc, rfs;
    LONG j0, j1;

    const BYTE *source_row(LONG j, std::size_t &sx) const
    {
        sx = static_cast<std::size_t>((t.colFc[static_cast<std::size_t>(j)] - rfs) >> 12);
        const auto sy =
            static_cast<std::size_t>((t.colFs[static_cast<std::size_t>(j)] + rfc) >> 12);
        return sbase + sy * sbpl;
    }
};

void rotated_row24(const RotatedRow &r, BYTE *d, LONG w, const RGBCOLOR &bg)
{
    for (LONG j = 0; j < w; ++j) {
        if (j == r.j0) j = r.j1;
        if (j >= w) break;
        BYTE *o = d + 3 * static_cast<std::size_t>(j);
        o[0] = bg.blue;
        o[1] = bg.green;
        o[2] = bg.red;
    }
    for (LONG j = r.j0; j < r.j1; ++j) {
        std::size_t sx;
        const BYTE *s = r.source_row(j, sx);
        std::memcpy(d + 3 * static_cast<std::size_t>(j), s + 3 * sx, 3);
    }
}

void rotated_row8(const RotatedRow &r, BYTE *d, LONG w, BYTE bg)
{
    std::memset(d, bg, static_cast<std::size_t>(r.j0));
    std::memset(d + r.j1, bg, static_cast<std::size_t>(w - r.j1));
    for (LONG j = r.j0; j < r.j1; ++j) {
        std::size_t sx;
        d[j] = r.source_row(j, sx)[sx];
    }
}

void rotated_row4(const RotatedRow &r, BYTE *d, LONG w, LONG bgIndex)
{
    for (LONG j = 0; j < w; ++j) {
        if (j >= r.j0 && j < r.j1) {
            std::size_t sx;
            const BYTE *s = r.source_row(j, sx);
            or_nibble(d, j, get_nibble(s, static_cast<LONG>(sx)));
        } else
            or_nibble(d, j, bgIndex);
    }
}

// The row starts as the background (all set or all clear).
void rotated_row1(const RotatedRow &r, BYTE *d)
{
    for (LONG j = r.j0; j < r.j1; ++j) {
        std::size_t sx;
        const BYTE *s = r.source_row(j, sx);
        const BYTE mask = static_cast<BYTE>(0x80 >> (j & 7));
        if (get_bit(s, static_cast<LONG>(sx)))
            d[j >> 3] = static_cast<BYTE>(d[j >> 3] | mask);
        else
            d[j >> 3] = static_cast<BYTE>(d[j >> 3] & ~mask);
    }
}

LONG general_rotation(PRGMON *pMon, PYXIMAGE *src, PYXIMAGE *dst, const Frame &f, LONG bgIndex,
                      const RGBCOLOR &bg)
{
    const LONG W = src->cx, H = src->cy;
    const LONG w = dst->cx, h = dst->cy;
    const RotationTables tables(f, w, h);
    if (!tables) return PYXERR_NOMEM;
    const LONG bpp = src->bitsperpixel;
    if (bpp == 1 && bgIndex != 0)
        std::memset(pixels(dst), 0xFF, static_cast<std::size_t>(dst->datasize));

    for (LONG i = 0; i < h; ++i) {
        BYTE *d = row(dst, i);
        const std::int64_t rfc = tables.rowFc[static_cast<std::size_t>(i)];
        const std::int64_t rfs = tables.rowFs[static_cast<std::size_t>(i)];
        // Both source coordinates are linear in j (the tables hold exact
        // products), so the columns that land inside the source form one
        // run [j0, j1); the rest is background.
        Span run{0, w};
        run = run.within(f.fc, f.fc * f.left - rfs, std::int64_t{W} << 12);
        run = run.within(f.fs, f.fs * f.left + rfc, std::int64_t{H} << 12);
        const RotatedRow r{tables,
                           pixels(src),
                           static_cast<std::size_t>(src->bytesperline),
                           rfc,
                           rfs,
                           run.lo,
                           std::max(run.lo, run.hi)};
        switch (bpp) {
        case 24:
            rotated_row24(r, d, w, bg);
            break;
        case 8:
            rotated_row8(r, d, w, static_cast<BYTE>(bgIndex));
            break;
        case 4:
            rotated_row4(r, d, w, bgIndex);
            break;
        case 1:
            rotated_row1(r, d);
            break;
        default:
            break;
        }
        if (pMon) {
            pMon->current = static_cast<ULONG>(i + 1);
            pMon->total = static_cast<ULONG>(h);
            if (pMon->watch && pMon->watch(pMon) != 0) return PYXERR_CANCEL;
        }
    }
    return 0;
}

} // namespace

LONG PyxRotateImmediate(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG angle, LONG cosine,
                        LONG sine, const RGBCOLOR *pBackground)
{
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    Progress closing(pMon); // the closing call, on every path
    if (!hSrc) return PYXERR_PARAM;
    PYXIMAGE *src = image_of(hSrc);
    const LONG W = src->cx, H = src->cy;
    // A missing background is taken as black.
    const RGBCOLOR bg = pBackground ? *pBackground : RGBCOLOR{0, 0, 0};

    const bool exact = angle == 900 || angle == 1800 || angle == 2700;
    Frame frame{};
    LONG dw, dh;
    if (exact) {
        dw = angle == 1800 ? W : H;
        dh = angle == 1800 ? H : W;
    } else {
        frame = general_frame(W, H, cosine, sine);
        dw = frame.width;
        dh = frame.height;
    }
    HIMAGE hDst = nullptr;
    LONG rc =
        PyxCreateImage(&hDst, dw, dh, src->bitsperpixel, src->xres, src->yres, src->imagetype);
    if (rc != 0) return rc;
    PYXIMAGE *dst = image_of(hDst);

    // Images of up to 8 bits take the nearest map entry as background and
    // pass their colour map on. The choice goes by pixel format: a 24-bit
    // image has no map to search, whatever its type says.
    LONG bgIndex = 0;
    if (src->bitsperpixel <= 8 && src->imagetype != PYX_IMAGETYPE_TRUECOLOR) {
        const LONG entries = map_entries(src->bitsperpixel);
        bgIndex = PyxGetNearestColor(&bg, src->colormap, entries);
        for (LONG k = 0; k < entries; ++k) {
            RGBCOLOR c;
            if (PyxGetColormapEntries(hSrc, k, 1, &c) == 0) PyxSetColormapEntries(hDst, k, 1, &c);
        }
    }

    if (angle == 900 || angle == 2700)
        rc = quarter_turn(pMon, src, dst, angle == 2700);
    else if (angle == 1800)
        rc = half_turn(pMon, src, hDst);
    else
        rc = general_rotation(pMon, src, dst, frame, bgIndex, bg);
    if (rc != 0) {
        PyxDeleteImage(hDst);
        return rc;
    }
    *phDst = hDst;
    return 0;
}

LONG PyxRotateImage(PRGMON *pMon, HIMAGE hSrc, HIMAGE *phDst, LONG angle,
                    const RGBCOLOR *pBackground)
{
    while (angle < 0) angle += 3600;
    angle %= 3600;
    LONG c, s;
    if (angle <= 900) {
        c = kCosine[static_cast<std::size_t>(angle)];
        s = kCosine[static_cast<std::size_t>(900 - angle)];
    } else if (angle <= 1800) {
        c = -kCosine[static_cast<std::size_t>(1800 - angle)];
        s = kCosine[static_cast<std::size_t>(angle - 900)];
    } else if (angle <= 2700) {
        c = -kCosine[static_cast<std::size_t>(angle - 1800)];
        s = -kCosine[static_cast<std::size_t>(2700 - angle)];
    } else {
        c = kCosine[static_cast<std::size_t>(3600 - angle)];
        s = -kCosine[static_cast<std::size_t>(angle - 2700)];
    }
    return PyxRotateImmediate(pMon, hSrc, phDst, angle, c, s, pBackground);
}
