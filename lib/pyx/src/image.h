// image.h -- what the library's sources share about the image object.
//
// An image is one heap block: a small hidden prefix that holds what a 32-bit
// record cannot (the real handle of the alpha plane), then the 3132-byte
// PYXIMAGE header, then the pixel rows. The handle points at the header, so a
// row address is handle + 3132 + y * bytesperline, as callers expect.
#pragma once

#include <pyx/pyx.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(sizeof(RGBCOLOR) == 3);
static_assert(sizeof(IMAGEINFO) == 40);
static_assert(offsetof(PYXIMAGE, bitsperpixel) == 0);
static_assert(offsetof(PYXIMAGE, cx) == 4);
static_assert(offsetof(PYXIMAGE, cy) == 8);
static_assert(offsetof(PYXIMAGE, compression) == 12);
static_assert(offsetof(PYXIMAGE, bytesperline) == 16);
static_assert(offsetof(PYXIMAGE, xres) == 20);
static_assert(offsetof(PYXIMAGE, yres) == 24);
static_assert(offsetof(PYXIMAGE, uservalue) == 28);
static_assert(offsetof(PYXIMAGE, imagetype) == 32);
static_assert(offsetof(PYXIMAGE, filetype) == 36);
static_assert(offsetof(PYXIMAGE, memsize) == 40);
static_assert(offsetof(PYXIMAGE, datasize) == 44);
static_assert(offsetof(PYXIMAGE, colormap) == 48);
static_assert(offsetof(PYXIMAGE, graymap) == 816);
static_assert(offsetof(PYXIMAGE, reserved) == 1072);
static_assert(offsetof(PYXIMAGE, alpha) == 3128);
static_assert(sizeof(PYXIMAGE) == PYX_HEADER_SIZE);

namespace pyx {

// Lives right before the header inside the image's block.
struct ImagePrefix
{
    HIMAGE alpha; // the alpha plane, owned by the image, or null
    std::uint64_t pad;
};
inline constexpr std::size_t kPrefixSize = sizeof(ImagePrefix);
static_assert(kPrefixSize % alignof(std::max_align_t) == 0 || kPrefixSize == 16);

inline PYXIMAGE *image_of(HIMAGE h)
{
    return static_cast<PYXIMAGE *>(h);
}
inline ImagePrefix *prefix_of(HIMAGE h)
{
    return reinterpret_cast<ImagePrefix *>(static_cast<BYTE *>(h) - kPrefixSize);
}
inline HIMAGE alpha_of(HIMAGE h)
{
    return prefix_of(h)->alpha;
}

inline BYTE *pixels(PYXIMAGE *img)
{
    return reinterpret_cast<BYTE *>(img) + PYX_HEADER_SIZE;
}
inline const BYTE *pixels(const PYXIMAGE *img)
{
    return reinterpret_cast<const BYTE *>(img) + PYX_HEADER_SIZE;
}

// Row y, clamped into the image: below 0 gives row 0, at or past cy the last.
inline BYTE *row_clamped(PYXIMAGE *img, LONG y)
{
    if (y < 0) y = 0;
    if (y >= img->cy) y = img->cy - 1;
    return pixels(img) + static_cast<std::size_t>(y) * static_cast<std::size_t>(img->bytesperline);
}
inline BYTE *row(PYXIMAGE *img, LONG y)
{
    return pixels(img) + static_cast<std::size_t>(y) * static_cast<std::size_t>(img->bytesperline);
}

// Pixel access in rows of 1 and 4 bits.
inline LONG get_bit(const BYTE *row, LONG x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
inline void put_bit(BYTE *row, LONG x, bool set)
{
    const BYTE mask = static_cast<BYTE>(0x80u >> (x & 7));
    if (set)
        row[x >> 3] = static_cast<BYTE>(row[x >> 3] | mask);
    else
        row[x >> 3] = static_cast<BYTE>(row[x >> 3] & ~mask);
}
inline LONG get_nibble(const BYTE *row, LONG x)
{
    return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
}
inline void put_nibble(BYTE *row, LONG x, LONG v)
{
    BYTE &b = row[x >> 1];
    if (x & 1)
        b = static_cast<BYTE>((b & 0xF0) | (v & 0x0F));
    else
        b = static_cast<BYTE>((b & 0x0F) | ((v & 0x0F) << 4));
}

// Number of colour-map entries an image of this depth uses, at most 256.
inline LONG map_entries(LONG bitsperpixel)
{
    return bitsperpixel >= 8 ? 256 : LONG{1} << bitsperpixel;
}

// Bytes per row for a width and depth, or -1 when it does not fit 32 bits.
inline std::int64_t bytes_per_line(std::int64_t cx, std::int64_t bitsperpixel)
{
    std::int64_t bpl = ((cx * bitsperpixel + 31) / 32) * 4;
    return bpl > INT32_MAX ? -1 : bpl;
}

// Gray level of a colour-map entry as PyxSetColormapEntries stores it.
inline BYTE entry_gray(const RGBCOLOR &c)
{
    return static_cast<BYTE>((c.green * 150 + c.red * 76 + c.blue * 29) >> 8);
}

// The progress-monitor protocol. `step` reports and answers whether the
// caller asked to stop; the destructor makes the closing call, so every way
// out of an operation ends the protocol.
class Progress
{
  public:
    explicit Progress(PRGMON *mon) : mon_(mon) {}
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;
    ~Progress() { finish(); }

    bool step(ULONG current, ULONG total)
    {
        if (!mon_) return false;
        mon_->current = current;
        mon_->total = total;
        return mon_->watch && mon_->watch(mon_) != 0;
    }
    void finish()
    {
        if (!mon_) return;
        PRGMON *m = mon_;
        mon_ = nullptr;
        m->current = 0;
        m->total = 0;
        if (m->watch) m->watch(m);
    }

  private:
    PRGMON *mon_;
};

// Validates a memory image's record at p (at most `avail` bytes readable).
// Returns the record's memsize, or -1 when its fields do not agree.
std::int64_t check_record(const BYTE *p, std::size_t avail);

} // namespace pyx
