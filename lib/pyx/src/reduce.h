// reduce.h -- what the colour-reduction sources (dither, mono, hist, palette,
// map) share: the dither matrices, the gamma curve, owned buffers and the
// reader that delivers each result row from the source, scaled when the
// result's size differs.
#pragma once

#include "colour.h"
#include "image.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace pyx {

// Ordered-dither matrices, [y mod N][x mod N], and the built-in correction
// curve G[v] = floor(255 * (v / 255)^0.45).
template <std::size_t N> using DitherMatrix = std::array<std::array<LONG, N>, N>;

inline constexpr DitherMatrix<2> ddither2 = {{{1, 2}, {3, 0}}};

inline constexpr DitherMatrix<4> ddither4 = {
    {{1, 15, 2, 12}, {9, 5, 10, 6}, {3, 13, 0, 14}, {11, 7, 8, 4}}};

inline constexpr DitherMatrix<8> ddither8 = {{
    {1, 59, 15, 55, 2, 56, 12, 52},
    {33, 17, 47, 31, 34, 18, 44, 28},
    {9, 49, 5, 63, 10, 50, 6, 60},
    {41, 25, 37, 21, 42, 26, 38, 22},
    {3, 57, 13, 53, 0, 58, 14, 54},
    {35, 19, 45, 29, 32, 16, 46, 30},
    {11, 51, 7, 61, 8, 48, 4, 62},
    {43, 27, 39, 23, 40, 24, 36, 20},
}};

namespace detail {
// Bayer index: the bits of the element, most significant first, are
// x0^y0, y0, x1^y1, y1, x2^y2, y2, x3^y3, y3.
constexpr DitherMatrix<16> make_ddither16()
{
    DitherMatrix<16> t{};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            LONG v = 0;
            for (int k = 0; k < 4; ++k) {
                const int xb = (x >> k) & 1;
                const int yb = (y >> k) & 1;
                v |= ((xb ^ yb) << (7 - 2 * k)) | (yb << (6 - 2 * k));
            }
            t[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = v;
        }
    return t;
}

// Quadrant Q of the clustered 16 x 16 matrix (even values 2-128): top left
// Q, bottom right Q - 1, top right 257 - Q, bottom left min(258 - Q, 255).
inline constexpr DitherMatrix<8> kClusterQuadrant = {{
    {128, 118, 102, 82, 84, 104, 120, 122},
    {116, 68, 56, 38, 40, 58, 70, 106},
    {100, 54, 28, 24, 26, 32, 60, 90},
    {80, 36, 10, 8, 6, 20, 42, 86},
    {78, 34, 12, 2, 4, 22, 44, 88},
    {98, 52, 18, 14, 16, 30, 62, 92},
    {114, 66, 50, 48, 46, 64, 72, 108},
    {126, 112, 96, 76, 74, 94, 110, 124},
}};

constexpr DitherMatrix<16> make_cdither16()
{
    DitherMatrix<16> t{};
    for (std::size_t r = 0; r < 8; ++r)
        for (std::size_t c = 0; c < 8; ++c) {
            const LONG q = kClusterQuadrant[r][c];
            t[r][c] = q;
            t[r + 8][c + 8] = q - 1;
            t[r][c + 8] = 257 - q;
            t[r + 8][c] = 258 - q < 255 ? 258 - q : 255;
        }
    return t;
}
} // namespace detail

inline constexpr DitherMatrix<16> ddither16 = detail::make_ddither16();
inline constexpr DitherMatrix<16> cdither16 = detail::make_cdither16();
static_assert(ddither16[0][1] == 128 && ddither16[0][15] == 170 && ddither16[15][15] == 85);

inline constexpr DitherMatrix<4> cdither4 = {
    {{10, 9, 5, 7}, {14, 13, 1, 2}, {4, 6, 11, 8}, {0, 3, 15, 12}}};

inline constexpr DitherMatrix<8> cdither8 = {{
    {34, 48, 40, 32, 29, 15, 23, 31},
    {42, 58, 56, 53, 21, 5, 7, 10},
    {50, 62, 61, 45, 13, 1, 2, 18},
    {38, 46, 54, 37, 25, 17, 9, 26},
    {28, 14, 22, 30, 35, 49, 41, 33},
    {20, 4, 6, 11, 43, 59, 57, 52},
    {12, 0, 3, 19, 51, 63, 60, 44},
    {24, 16, 8, 27, 39, 47, 55, 36},
}};

inline constexpr BYTE kGammaCurve[256] = {
    0,   21,  28,  34,  39,  43,  47,  50,  53,  56,  59,  61,  64,  66,  69,  71,  73,  75,  77,
    79,  81,  82,  84,  86,  88,  89,  91,  92,  94,  95,  97,  98,  100, 101, 102, 104, 105, 106,
    108, 109, 110, 112, 113, 114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128,
    129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147,
    147, 148, 149, 150, 151, 152, 153, 153, 154, 155, 156, 157, 157, 158, 159, 160, 161, 161, 162,
    163, 164, 165, 165, 166, 167, 168, 168, 169, 170, 171, 171, 172, 173, 173, 174, 175, 176, 176,
    177, 178, 178, 179, 180, 180, 181, 182, 183, 183, 184, 185, 185, 186, 186, 187, 188, 188, 189,
    190, 190, 191, 192, 192, 193, 194, 194, 195, 195, 196, 197, 197, 198, 199, 199, 200, 200, 201,
    202, 202, 203, 203, 204, 204, 205, 206, 206, 207, 207, 208, 209, 209, 210, 210, 211, 211, 212,
    213, 213, 214, 214, 215, 215, 216, 216, 217, 218, 218, 219, 219, 220, 220, 221, 221, 222, 222,
    223, 223, 224, 224, 225, 226, 226, 227, 227, 228, 228, 229, 229, 230, 230, 231, 231, 232, 232,
    233, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238, 238, 239, 239, 240, 240, 241, 241, 241,
    242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247, 247, 248, 248, 249, 249, 249, 250, 250,
    251, 251, 252, 252, 253, 253, 254, 254, 255,
};

// A block from _allocmem, released on every path. Unlike Mem it refuses a
// count whose byte size would wrap, and it is zero-filled, so a row that a
// reader leaves alone holds zeros, never stale heap bytes.
template <typename T> class Buffer
{
  public:
    Buffer() = default;
    explicit Buffer(std::size_t n) { allocate(n); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() { _freemem(p_); }

    // Fails (returns false) on exhaustion and when n elements would not fit
    // a size_t.
    bool allocate(std::size_t n)
    {
        _freemem(p_);
        p_ = nullptr;
        if (n > SIZE_MAX / sizeof(T)) return false;
        p_ = static_cast<T *>(_allocmem(n * sizeof(T)));
        if (p_) std::memset(static_cast<void *>(p_), 0, n * sizeof(T));
        return p_ != nullptr;
    }
    T *release()
    {
        T *p = p_;
        p_ = nullptr;
        return p;
    }
    explicit operator bool() const { return p_ != nullptr; }
    T *get() const { return p_; }
    T &operator[](std::size_t i) const { return p_[i]; }

  private:
    T *p_ = nullptr;
};

// Delivers result row y of a cx x cy result as 8-bit gray (format 1) or blue,
// green, red triples (format 2): the source row itself when the sizes agree,
// otherwise the row interpolated through the scaling tables.
class SourceRows
{
  public:
    SourceRows(HIMAGE src, LONG cx, LONG cy) : src_(src), cx_(cx), cy_(cy) {}
    SourceRows(const SourceRows &) = delete;
    SourceRows &operator=(const SourceRows &) = delete;
    ~SourceRows()
    {
        if (scaled_) PyxDeleteScalingTables(&tables_);
    }

    // Builds the scaling tables when they are needed; their code on failure.
    LONG open()
    {
        const PYXIMAGE *img = image_of(src_);
        if (img->cx == cx_ && img->cy == cy_) return 0;
        const LONG rc = PyxCreateScalingTables(img->cx, img->cy, cx_, cy_, &tables_);
        if (rc == 0) scaled_ = true;
        return rc;
    }
    // dst holds at least cx (gray) or 3 * cx (colour) bytes.
    void read(LONG y, BYTE *dst, LONG format)
    {
        if (scaled_)
            PyxGetScaledImageBits(src_, &tables_, y, 1, dst, format);
        else
            PyxGetImageBits(src_, y, 1, dst, format);
    }

  private:
    HIMAGE src_;
    LONG cx_, cy_;
    SCALETABLES tables_{};
    bool scaled_ = false;
};

// The nearest of count palette entries to (r, g, b): least squared distance,
// lowest index among equals. `plain` picks the straightforward search that
// the fast one must agree with.
LONG nearest_palette_entry(const RGBCOLOR *pal, LONG count, LONG r, LONG g, LONG b, bool plain);

// The size defaults of the conversions: 0 keeps the source's extent.
inline void default_size(HIMAGE src, LONG &cx, LONG &cy)
{
    if (cx == 0) cx = image_of(src)->cx;
    if (cy == 0) cy = image_of(src)->cy;
}

} // namespace pyx
