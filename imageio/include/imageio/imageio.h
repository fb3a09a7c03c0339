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
#pragma once

#include <pyx/pyx.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imageio {

enum class Format { Png, Tiff, Jpeg, Bmp, Pnm };
enum class RowOrder { TopDown, BottomUp };

// code is 0 on success, otherwise PYXERR_FILE (cannot open/write),
// PYXERR_FORMAT (not an image of a known format, truncated or corrupt),
// PYXERR_TYPE (the format cannot hold this image), PYXERR_NOMEM or
// PYXERR_PARAM; message says what went wrong in plain words.
struct Result {
    LONG code = 0;
    std::string message;
    explicit operator bool() const { return code == 0; }
};

struct WriteOptions {
    RowOrder order = RowOrder::TopDown;
    int jpegQuality = 90;
};

// The format for a file name's extension, if it names one we write.
std::optional<Format> format_from_path(const std::string &path);
// The format a block of file contents is in, judged by its signature.
std::optional<Format> sniff_format(std::span<const BYTE> data);

Result read_file(const std::string &path, HIMAGE *phImage, RowOrder order = RowOrder::TopDown);
Result write_file(HIMAGE hImage, const std::string &path, const WriteOptions &options = {});

Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, RowOrder order = RowOrder::TopDown);
Result write_memory(HIMAGE hImage, Format format, std::vector<BYTE> &out,
                    const WriteOptions &options = {});

} // namespace imageio
