// colour.h -- helpers shared by the colour and scaling sources: owned library
// memory, an image that is deleted unless handed out, and size checks that
// keep 32-bit record fields from wrapping.
#pragma once

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace pyx {

// A block of library memory (_allocmem) released when it goes out of scope.
template <typename T> class Mem
{
  public:
    Mem() = default;
    explicit Mem(std::size_t count) : p_(static_cast<T *>(_allocmem(count * sizeof(T)))) {}
    Mem(const Mem &) = delete;
    Mem &operator=(const Mem &) = delete;
    Mem(Mem &&o) noexcept : p_(o.release()) {}
    Mem &operator=(Mem &&o) noexcept
    {
        if (this != &o) {
            _freemem(p_);
            p_ = o.release();
        }
        return *this;
    }
    ~Mem() { _freemem(p_); }

    explicit operator bool() const { return p_ != nullptr; }
    T *get() const { return p_; }
    T &operator[](std::size_t i) const { return p_[i]; }
    T *release() { return std::exchange(p_, nullptr); }

  private:
    T *p_ = nullptr;
};

// The image an operation is making: deleted on every way out unless the
// operation hands it to the caller with release().
class NewImage
{
  public:
    NewImage() = default;
    NewImage(const NewImage &) = delete;
    NewImage &operator=(const NewImage &) = delete;
    ~NewImage() { PyxDeleteImage(h_); }

    HIMAGE *out() { return &h_; }
    HIMAGE get() const { return h_; }
    PYXIMAGE *img() const { return image_of(h_); }
    HIMAGE release() { return std::exchange(h_, nullptr); }

  private:
    HIMAGE h_ = nullptr;
};

// True when an image of cx x cy pixels at this depth has a record whose
// 32-bit sizes do not wrap. Checked before any table or buffer is sized from
// the request, so an absurd size is refused instead of half-allocated.
inline bool image_size_fits(LONG cx, LONG cy, LONG bitsperpixel)
{
    if (cx <= 0 || cy <= 0) return true; // creation refuses these itself
    const std::int64_t bpl = bytes_per_line(cx, bitsperpixel);
    return bpl >= 0 && PYX_HEADER_SIZE + bpl * cy <= INT32_MAX;
}

// Interpolation passes of the scaling tables (scale.cpp). blend_row_h blends
// one source row of 1 or 3 bytes per pixel horizontally into dstwidth
// pixels; blend_rows_v blends two horizontally blended rows with a row
// weight; blend_rows_hv does both for one target row.
// Byte offsets and packed weights (4096 - w | w << 16) of the target
// columns, prepared once when many rows are blended with the same tables.
struct HorizontalPlan
{
    std::uint32_t *off0 = nullptr;
    std::uint32_t *off1 = nullptr;
    std::uint32_t *wpair = nullptr;
    bool build(const SCALETABLES &t); // false when memory runs out

  private:
    Mem<std::uint32_t> block_;
};

void blend_row_h(const SCALETABLES &t, const BYTE *src, BYTE *out, int channels,
                 const HorizontalPlan *plan = nullptr);
void blend_rows_v(const BYTE *top, const BYTE *bottom, BYTE *out, std::size_t n, LONG weight);
void blend_rows_hv(const SCALETABLES &t, const BYTE *r0, const BYTE *r1, BYTE *out, int channels,
                   LONG yw);

// Fast row readers, equal to PyxGetImageBits formats 1 and 2 for one row
// (gray.cpp, rgb.cpp).
void gray_row_bgr(const BYTE *src, BYTE *dst, LONG cx);
void gray_row(HIMAGE h, LONG y, BYTE *dst);

// Reads rows as blue, green, red triples (3 * cx bytes); the colour map of
// an image of up to 8 bits is packed into words once.
class RgbRows
{
  public:
    explicit RgbRows(HIMAGE h);
    void read(LONG y, BYTE *dst) const;

  private:
    HIMAGE h_;
    bool identity_; // 8-bit image whose map is the gray ramp k, k, k
    std::uint32_t colour_[256];
    // 4-bit images: the two colours of each source byte as six bytes, high
    // nibble first.
    std::uint64_t pair_[256];
};

// Scaling tables released when they go out of scope.
struct ScopedTables
{
    SCALETABLES t{};
    ScopedTables() = default;
    ScopedTables(const ScopedTables &) = delete;
    ScopedTables &operator=(const ScopedTables &) = delete;
    ~ScopedTables() { PyxDeleteScalingTables(&t); }
};

inline bool valid_depth(LONG bpp)
{
    return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24;
}

} // namespace pyx
