// common.h -- what the format readers and writers of imageio share: result
// helpers, the owner of an image being built, the checked creation of an
// image from a file's claimed size, and a description of an image to write.
#pragma once

#include <imageio/imageio.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace imageio::detail {

inline Result ok()
{
    return {};
}
Result fail(LONG code, std::string message);
// PYXERR_FORMAT with the format's name in front: "PNG: truncated file".
Result corrupt(Format format, const std::string &what);

// Owns an image until the reader hands it out; deletes it on every other path.
class ImageHolder
{
  public:
    ImageHolder() = default;
    ImageHolder(const ImageHolder &) = delete;
    ImageHolder &operator=(const ImageHolder &) = delete;
    ~ImageHolder() { reset(); }
    HIMAGE get() const { return h_; }
    HIMAGE release()
    {
        HIMAGE h = h_;
        h_ = nullptr;
        return h;
    }
    void reset(HIMAGE h = nullptr)
    {
        if (h_) PyxDeleteImage(h_);
        h_ = h;
    }
    HIMAGE *out() { return &h_; }

  private:
    HIMAGE h_ = nullptr;
};

// Pixel data size of a cx x cy image of `bitsperpixel`, or -1 when it does
// not fit 63 bits.
std::int64_t data_size(std::int64_t cx, std::int64_t cy, LONG bitsperpixel);

// Checks a file's claimed size against the limits: sizes that are not
// positive are corrupt files (PYXERR_FORMAT); more pixels than
// options.maxPixels or pixel data above options.maxImageBytes are refused
// with PYXERR_NOMEM.
Result check_size(Format format, std::int64_t cx, std::int64_t cy, LONG bitsperpixel,
                  const ReadOptions &options);
// A file of haveBytes that needs at least needBytes for its claimed size is
// corrupt (PYXERR_FORMAT), refused before anything is allocated from it.
Result check_claim(Format format, std::int64_t cx, std::int64_t cy, std::uint64_t needBytes,
                   std::size_t haveBytes);
// The cancel answer of a reader asked to stop.
inline bool cancel_asked(const ReadOptions &options)
{
    return options.cancelled && options.cancelled();
}
Result cancelled();

// check_size, then creates the image.
Result create_image(Format format, std::int64_t cx, std::int64_t cy, LONG bitsperpixel,
                    LONG imagetype, LONG xres, LONG yres, const ReadOptions &options,
                    ImageHolder &image);

// The image row that holds file row r (r = 0 is the picture's top line).
inline LONG image_row(LONG r, LONG cy, RowOrder order)
{
    return order == RowOrder::TopDown ? r : cy - 1 - r;
}

// Gray ramp of n bits: entry k is k * 255 / (2^n - 1).
bool is_gray_ramp(const RGBCOLOR *map, LONG bits);
// Sets a palette image's colour map (entries beyond the image's map are
// dropped).
void set_palette(HIMAGE h, const RGBCOLOR *colors, LONG count);

// What a writer needs to know about an image.
enum class Kind
{
    Gray,      // bits 1, 4 or 8, colour map is the gray ramp
    Palette,   // bits 1, 4 or 8, any colour map
    TrueColor, // bits 24, blue, green, red
};

struct Source
{
    HIMAGE h = nullptr;
    IMAGEINFO info{};
    Kind kind = Kind::TrueColor;
    LONG bits = 24;
    LONG entries = 0; // colour-map entries in use (2^bits), 0 for true colour
    std::array<RGBCOLOR, 256> map{};
    RowOrder order = RowOrder::TopDown;

    LONG width() const { return info.cx; }
    LONG height() const { return info.cy; }
    // Row r of the picture, top first.
    const BYTE *row(LONG r) const { return PyxGetImageDataAddr(h, image_row(r, info.cy, order)); }
    // Bytes of pixel data in a row, without padding.
    std::size_t row_bytes() const
    {
        return (static_cast<std::size_t>(info.cx) * static_cast<std::size_t>(bits) + 7) / 8;
    }
};

// Fills `src` for writing; refuses a null handle (PYXERR_PARAM) and pixel
// formats no format can hold (PYXERR_TYPE).
Result describe(HIMAGE h, RowOrder order, Source &src);

inline LONG index_at(const BYTE *row, LONG x, LONG bits)
{
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
        return row[x];
    }
}

// One row as 8-bit gray (the colour map's red byte, which for a gray ramp is
// the level) or as blue, green, red through the colour map.
void row_to_gray8(const Source &src, const BYTE *row, BYTE *out);
void row_to_bgr(const Source &src, const BYTE *row, BYTE *out);

} // namespace imageio::detail
