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
#include <cstdint>
#include <cstdio>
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
// A file whose image is larger than the limits (see Limits) is refused with
// PYXERR_NOMEM before anything is allocated; one that claims more than its
// bytes can hold with PYXERR_FORMAT. A read stopped through
// ReadOptions::cancelled gives PYXERR_CANCEL.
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

// The limits every reader works within, in one place. The defaults let a
// 20000 x 20000 page through in true colour and refuse what only an attack
// claims (65535 x 32767 and more).
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 29; // 536,870,912
inline constexpr std::size_t kDefaultMaxImageBytes = std::size_t{2} << 30;
inline constexpr std::size_t kDefaultMaxInputBytes = std::size_t{1} << 30;

struct Limits
{
    std::uint64_t maxPixels = kDefaultMaxPixels;       // width x height
    std::size_t maxImageBytes = kDefaultMaxImageBytes; // pixel data of one image
    std::size_t maxInputBytes = kDefaultMaxInputBytes; // one input file or stream
};

// The process-wide limits new ReadOptions start from. On first use they are
// the defaults, changed by the environment: IMAGEIO_LIMIT_PIXELS and
// IMAGEIO_LIMIT_SIZE (bytes of input; both take a k, M or G suffix).
Limits limits();
void set_limits(const Limits &limits);
// Parses "500M", "2G", "123" (k, M, G as powers of 1000 for pixels, 1024 for
// bytes); nullopt for anything else or 0.
std::optional<std::uint64_t> parse_limit(const std::string &text, bool bytes);

struct ReadOptions
{
    RowOrder order = RowOrder::TopDown;
    // Read as this format instead of judging by the contents.
    std::optional<Format> format;
    // Largest pixel count (cx x cy), pixel data (bytesperline x cy) and
    // input a file may ask for.
    std::uint64_t maxPixels = limits().maxPixels;
    std::size_t maxImageBytes = limits().maxImageBytes;
    std::size_t maxInputBytes = limits().maxInputBytes;
    // Asked once per row while a file is decoded; true stops the read with
    // PYXERR_CANCEL (Ctrl+C in a command-line tool). A plain function so
    // that it may be called between libjpeg's setjmp and longjmp.
    bool (*cancelled)() = nullptr;
};

// The format for a file name's extension, if it names one we write.
std::optional<Format> format_from_path(const std::string &path);
// The format a block of file contents is in, judged by its signature.
std::optional<Format> sniff_format(std::span<const BYTE> data);
// "PNG", "TIFF", ... for messages.
const char *format_name(Format format);

Result read_file(const std::string &path, HIMAGE *phImage, RowOrder order = RowOrder::TopDown);
// Only regular files are read: a device, FIFO or folder is refused before
// anything is read, as is a file larger than options.maxInputBytes.
Result read_file(const std::string &path, HIMAGE *phImage, const ReadOptions &options);
// Reads a stream (standard input) to its end, at most options.maxInputBytes,
// and stops after its first block when that is no image file. `name` is for
// messages.
Result read_stream(std::FILE *stream, const std::string &name, HIMAGE *phImage,
                   const ReadOptions &options);
Result write_file(HIMAGE hImage, const std::string &path, const WriteOptions &options = {});
// Puts finished file contents at `path`: a regular file (or a new name) is
// written beside as path + ".part" and renamed over; a device, FIFO or
// symbolic link is written through. A failed write (ENOSPC too) is an error.
Result write_bytes(std::span<const BYTE> bytes, const std::string &path);

Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, RowOrder order = RowOrder::TopDown);
Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, const ReadOptions &options);
Result write_memory(HIMAGE hImage, Format format, std::vector<BYTE> &out,
                    const WriteOptions &options = {});

} // namespace imageio
