// window.h -- the row ring shared by the window filters (convolution, median,
// sigma).
//
// A ring of n widened row buffers: each holds one source row with `half`
// copies of its first pixel in front and `half` copies of its last pixel
// behind, so a window never needs an edge test. Rows outside the image are
// the nearest edge row. Every source row is copied into the ring before the
// output row that replaces it is written, so the filters may write their
// results straight into the image they read.
#pragma once

#include "image.h"

#include <algorithm>

namespace pyx {

class WindowRing
{
  public:
    // n odd and at least 1; pix bytes per pixel (1 or 3); width pixels per
    // row taken from the image.
    WindowRing(PYXIMAGE *img, LONG n, std::size_t pix, LONG width)
        : img_(img), n_(static_cast<std::size_t>(n)), half_(static_cast<std::size_t>(n / 2)),
          pix_(pix), width_(static_cast<std::size_t>(width))
    {
        stride_ = (width_ + 2 * half_) * pix_;
        // A little slack behind the last buffer lets vector loops overread
        // by a few bytes without leaving the block.
        if (stride_ > (SIZE_MAX - 64) / n_) return; // cannot be had
        block_ = static_cast<BYTE *>(_allocmem(n_ * stride_ + 64));
        rows_ = static_cast<BYTE **>(_allocmem(n_ * sizeof(BYTE *)));
        if (!block_ || !rows_) return;
        for (std::size_t e = 0; e < n_; ++e) rows_[e] = block_ + e * stride_;
        std::memset(block_ + n_ * stride_, 0, 64);
        for (std::size_t e = 0; e + 1 < n_; ++e)
            load(e, static_cast<LONG>(e) - static_cast<LONG>(half_));
    }
    WindowRing(const WindowRing &) = delete;
    WindowRing &operator=(const WindowRing &) = delete;
    ~WindowRing()
    {
        _freemem(block_);
        _freemem(rows_);
    }

    explicit operator bool() const { return block_ && rows_; }

    // Makes the ring hold source rows y - half to y + half.
    void prepare(LONG y) { load(n_ - 1, y + static_cast<LONG>(half_)); }
    // Moves on by one row once output row y is written.
    void advance() { std::rotate(rows_, rows_ + 1, rows_ + n_); }

    // Buffer e: source row y - half + e; its byte k * pix + c is column
    // k - half of the source, byte c.
    const BYTE *buffer(std::size_t e) const { return rows_[e]; }
    std::size_t size() const { return n_; }
    std::size_t half() const { return half_; }
    std::size_t pix() const { return pix_; }
    std::size_t width() const { return width_; }

  private:
    void load(std::size_t e, LONG y)
    {
        const BYTE *src = row_clamped(img_, y);
        BYTE *dst = rows_[e];
        const std::size_t lead = half_ * pix_;
        std::memcpy(dst + lead, src, width_ * pix_);
        for (std::size_t k = 0; k < half_; ++k) {
            std::memcpy(dst + k * pix_, src, pix_);
            std::memcpy(dst + lead + width_ * pix_ + k * pix_, src + (width_ - 1) * pix_, pix_);
        }
    }

    PYXIMAGE *img_;
    std::size_t n_, half_, pix_, width_, stride_ = 0;
    BYTE *block_ = nullptr;
    BYTE **rows_ = nullptr;
};

// A buffer from _allocmem, released on every path.
template <class T> class Buffer
{
  public:
    // A count whose byte size does not fit is memory that cannot be had.
    explicit Buffer(std::size_t n)
        : p_(n > SIZE_MAX / sizeof(T) ? nullptr : static_cast<T *>(_allocmem(n * sizeof(T))))
    {
    }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    ~Buffer() { _freemem(p_); }
    explicit operator bool() const { return p_ != nullptr; }
    T *get() const { return p_; }
    T &operator[](std::size_t i) const { return p_[i]; }

  private:
    T *p_;
};

inline BYTE clamp_byte(std::int64_t v)
{
    return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace pyx
