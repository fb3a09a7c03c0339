// imageio.h -- reading and writing image files to and from HIMAGE.
//
// The format follows the file's extension (.png, .tif/.tiff, .jpg/.jpeg,
// .bmp, .pnm/.pbm/.pgm/.ppm) when writing, and the file's contents when
// reading. Gray, palette, bi-level and true-colour images keep their kind
// where the format allows it.
//
// Row order: the library's images hold row 0 at the top unless the caller
// says the image is bottom-up (RowOrder::BottomUp: row 0 is the picture's
// bottom line, as in images handed over by the scanner).
//
// What each format keeps:
//   PNG   bi-level and gray (1, 4, 8 bit), palette (1, 4, 8 bit), true colour;
//         resolution (pHYs). 2-bit files read as 4-bit, 16-bit samples are
//         reduced to 8 bits, alpha and transparency are dropped.
//   TIFF  as PNG (minisblack / palette / RGB); resolution. Miniswhite files
//         are inverted into the gray ramp; layouts we do not read row by row
//         (tiles, planes, CMYK, YCbCr, ...) go through libtiff's RGBA reader.
//   JPEG  8-bit gray and true colour only. Other images are written as what
//         JPEG holds: bi-level, 1/4-bit gray and gray-ramp images as 8-bit
//         gray, palette images as true colour (their colours, not their
//         indices). Resolution as JFIF density (dpi or dots per cm,
//         whichever comes back closer).
//   BMP   1, 4, 8 bit with colour table, 24 bit; resolution. Reading also
//         takes 16/32-bit and RLE4/RLE8 files, top-down and bottom-up.
//         BMP does not tell gray from palette: a 1-bit file with the table
//         black, white reads as bi-level, a 4/8-bit file whose table is the
//         gray ramp as gray, anything else as palette.
//   PNM   P1-P6 read (maxval 15 gray as 4-bit gray, other maxvals scaled to
//         8 bits, 16-bit samples too); P4 for bi-level, P5 for gray (maxval
//         15 for 4-bit gray), P6 for the rest (palette images by colour).
//         No resolution.
//
// A bi-level or gray image whose colour map is not the gray ramp (a caller
// set other colours) is written as a palette where the format has one.
#pragma once

#include <pyx/pyx.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imageio {

enum class Format
{
    Png,
    Tiff,
    Jpeg,
    Bmp,
    Pnm
};
enum class RowOrder
{
    TopDown,
    BottomUp
};

// code is 0 on success, otherwise PYXERR_FILE (cannot open/write),
// PYXERR_FORMAT (not an image of a known format, truncated or corrupt),
// PYXERR_TYPE (the format cannot hold this image), PYXERR_NOMEM or
// PYXERR_PARAM; message says what went wrong in plain words.
// An image larger than ReadOptions::maxImageBytes (1 GiB of pixel data by
// default) is refused with PYXERR_NOMEM before anything is allocated.
struct Result
{
    LONG code = 0;
    std::string message;
    explicit operator bool() const { return code == 0; }
};

struct WriteOptions
{
    RowOrder order = RowOrder::TopDown;
    int jpegQuality = 90;
};

inline constexpr std::size_t kDefaultMaxImageBytes = std::size_t{1} << 30;

struct ReadOptions
{
    RowOrder order = RowOrder::TopDown;
    // Read as this format instead of judging by the contents.
    std::optional<Format> format;
    // Largest pixel data (bytesperline x cy) a file may ask for.
    std::size_t maxImageBytes = kDefaultMaxImageBytes;
};

// The format for a file name's extension, if it names one we write.
std::optional<Format> format_from_path(const std::string &path);
// The format a block of file contents is in, judged by its signature.
std::optional<Format> sniff_format(std::span<const BYTE> data);
// "PNG", "TIFF", ... for messages.
const char *format_name(Format format);

Result read_file(const std::string &path, HIMAGE *phImage, RowOrder order = RowOrder::TopDown);
Result read_file(const std::string &path, HIMAGE *phImage, const ReadOptions &options);
Result write_file(HIMAGE hImage, const std::string &path, const WriteOptions &options = {});

Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, RowOrder order = RowOrder::TopDown);
Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, const ReadOptions &options);
Result write_memory(HIMAGE hImage, Format format, std::vector<BYTE> &out,
                    const WriteOptions &options = {});

} // namespace imageio
