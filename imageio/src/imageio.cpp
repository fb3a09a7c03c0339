// imageio.cpp -- choosing the format, and files to and from memory.
//
// Files are read whole into memory and written from a finished buffer, so
// every format has one reader (on memory) and one writer (into memory), and a
// failed write leaves no half-written file behind under the target name.

#include "formats.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace imageio {

using namespace detail;

const char *format_name(Format format)
{
    switch (format) {
    case Format::Png:
        return "PNG";
    case Format::Tiff:
        return "TIFF";
    case Format::Jpeg:
        return "JPEG";
    case Format::Bmp:
        return "BMP";
    case Format::Pnm:
        return "PNM";
    }
    return "image";
}

std::optional<Format> format_from_path(const std::string &path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".png") return Format::Png;
    if (ext == ".tif" || ext == ".tiff") return Format::Tiff;
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".jfif") return Format::Jpeg;
    if (ext == ".bmp" || ext == ".dib") return Format::Bmp;
    if (ext == ".pnm" || ext == ".pbm" || ext == ".pgm" || ext == ".ppm") return Format::Pnm;
    return std::nullopt;
}

std::optional<Format> sniff_format(std::span<const BYTE> d)
{
    auto starts = [&](std::initializer_list<BYTE> sig) {
        return d.size() >= sig.size() && std::equal(sig.begin(), sig.end(), d.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
        starts({'M', 'M', 0, 43})) {
        return Format::Tiff;
    }
    if (starts({0xFF, 0xD8, 0xFF})) return Format::Jpeg;
    if (starts({'B', 'M'}) && d.size() >= 14) return Format::Bmp;
    if (d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' && std::isspace(d[2])) {
        return Format::Pnm;
    }
    return std::nullopt;
}

Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, const ReadOptions &options)
{
    if (!phImage) return fail(PYXERR_PARAM, "no place for the image handle");
    *phImage = nullptr;
    std::optional<Format> format = options.format ? options.format : sniff_format(data);
    if (!format) {
        if (data.empty()) return fail(PYXERR_FORMAT, "the file is empty");
        return fail(PYXERR_FORMAT,
                    "not an image file of a known format (PNG, TIFF, JPEG, BMP, PNM)");
    }
    ImageHolder image;
    Result r;
    try {
        switch (*format) {
        case Format::Png:
            r = read_png(data, options, image);
            break;
        case Format::Tiff:
            r = read_tiff(data, options, image);
            break;
        case Format::Jpeg:
            r = read_jpeg(data, options, image);
            break;
        case Format::Bmp:
            r = read_bmp(data, options, image);
            break;
        case Format::Pnm:
            r = read_pnm(data, options, image);
            break;
        }
    } catch (const std::exception &) { // bad_alloc, or a length no vector can have
        r = fail(PYXERR_NOMEM, std::string(format_name(*format)) + ": out of memory");
    }
    if (!r) return r;
    *phImage = image.release();
    return r;
}

Result read_memory(std::span<const BYTE> data, HIMAGE *phImage, RowOrder order)
{
    ReadOptions options;
    options.order = order;
    return read_memory(data, phImage, options);
}

Result write_memory(HIMAGE hImage, Format format, std::vector<BYTE> &out,
                    const WriteOptions &options)
{
    out.clear();
    Source src;
    Result r = describe(hImage, options.order, src);
    if (!r) return r;
    try {
        switch (format) {
        case Format::Png:
            r = write_png(src, options, out);
            break;
        case Format::Tiff:
            r = write_tiff(src, options, out);
            break;
        case Format::Jpeg:
            r = write_jpeg(src, options, out);
            break;
        case Format::Bmp:
            r = write_bmp(src, options, out);
            break;
        case Format::Pnm:
            r = write_pnm(src, options, out);
            break;
        }
    } catch (const std::exception &) {
        r = fail(PYXERR_NOMEM, std::string(format_name(format)) + ": out of memory");
    }
    if (!r) out.clear();
    return r;
}

namespace {

struct FileCloser
{
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string os_error(const std::string &what, const std::string &path)
{
    return what + " \"" + path + "\": " + std::strerror(errno);
}

} // namespace

namespace {

// Reads `f` to its end into `data`, refusing more than `limit` bytes and,
// once the first block is in, contents that are no image file (so that
// /dev/zero on standard input ends at once).
Result read_bounded(std::FILE *f, const std::string &name, const ReadOptions &options,
                    std::vector<BYTE> &data)
{
    const std::size_t limit = options.maxInputBytes;
    try {
        BYTE chunk[65536];
        std::size_t n;
        bool sniffed = false;
        // fread hands back what it had when a read failed (EINTR from a
        // signal too) and would read on at the next call: stop there.
        while (!std::ferror(f) && !cancel_asked(options) &&
               (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
            if (n > limit - std::min(limit, data.size())) {
                return fail(PYXERR_NOMEM, name + ": the input is larger than the limit of " +
                                              std::to_string(limit) + " bytes");
            }
            data.insert(data.end(), chunk, chunk + n);
            if (!sniffed && data.size() >= 16) {
                sniffed = true;
                if (!sniff_format(data)) break; // read_memory says why
            }
        }
    } catch (const std::bad_alloc &) {
        return fail(PYXERR_NOMEM, "out of memory reading " + name + " (" +
                                      std::to_string(data.size()) + " bytes read)");
    }
    if (cancel_asked(options)) return cancelled();
    if (std::ferror(f)) return fail(PYXERR_FILE, os_error("cannot read", name));
    return ok();
}

} // namespace

Result read_file(const std::string &path, HIMAGE *phImage, const ReadOptions &options)
{
    if (!phImage) return fail(PYXERR_PARAM, "no place for the image handle");
    *phImage = nullptr;
    // Opened without waiting, so that a FIFO with no writer is refused at
    // once instead of hanging; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(PYXERR_FILE, os_error("cannot open", path));
    File f(::fdopen(fd, "rb"));
    if (!f) {
        ::close(fd);
        return fail(PYXERR_FILE, os_error("cannot open", path));
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) return fail(PYXERR_FILE, os_error("cannot read", path));
    if (!S_ISREG(st.st_mode)) {
        return fail(PYXERR_FILE,
                    "\"" + path + "\" is not a regular file (a device, FIFO or folder)");
    }
    if (static_cast<std::uint64_t>(st.st_size) > options.maxInputBytes) {
        return fail(PYXERR_NOMEM, "\"" + path + "\" is " + std::to_string(st.st_size) +
                                      " bytes, larger than the limit of " +
                                      std::to_string(options.maxInputBytes) + " bytes");
    }
    std::vector<BYTE> data;
    if (Result r = read_bounded(f.get(), "\"" + path + "\"", options, data); !r) return r;
    Result r = read_memory(data, phImage, options);
    if (!r) r.message = path + ": " + r.message;
    return r;
}

Result read_stream(std::FILE *stream, const std::string &name, HIMAGE *phImage,
                   const ReadOptions &options)
{
    if (!phImage || !stream) return fail(PYXERR_PARAM, "no stream or no place for the image");
    *phImage = nullptr;
    std::vector<BYTE> data;
    if (Result r = read_bounded(stream, name, options, data); !r) return r;
    return read_memory(data, phImage, options);
}

Result read_file(const std::string &path, HIMAGE *phImage, RowOrder order)
{
    ReadOptions options;
    options.order = order;
    return read_file(path, phImage, options);
}

Result write_file(HIMAGE hImage, const std::string &path, const WriteOptions &options)
{
    const std::optional<Format> format = format_from_path(path);
    if (!format) {
        return fail(PYXERR_PARAM,
                    "\"" + path + "\": unknown extension (use .png, .tif, .jpg, .bmp or .pnm)");
    }
    std::vector<BYTE> bytes;
    Result r = write_memory(hImage, *format, bytes, options);
    if (!r) return r;

    return write_bytes(bytes, path);
}

Result write_bytes(std::span<const BYTE> bytes, const std::string &path)
{
    // A device, FIFO or symbolic link is written through: replacing it would
    // turn /dev/null or a link into a plain file. Only a regular file (or a
    // new name) is written beside and renamed over, so a failed write never
    // leaves a damaged file under the target's name.
    struct stat st
    {
    };
    // (A folder is neither: the rename fails and says so.)
    const bool through =
        ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    const std::string target = through ? path : path + ".part";
    {
        File f(std::fopen(target.c_str(), "wb"));
        if (!f) return fail(PYXERR_FILE, os_error("cannot create", target));
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
        const bool flushed = std::fflush(f.get()) == 0;
        const int savedErrno = errno;
        const bool closed = std::fclose(f.release()) == 0;
        if (!written || !flushed || !closed) {
            if (!written || !flushed) errno = savedErrno;
            Result err = fail(PYXERR_FILE, os_error("cannot write", target));
            if (!through) std::remove(target.c_str());
            return err;
        }
    }
    if (through) return ok();
    if (std::rename(target.c_str(), path.c_str()) != 0) {
        Result err = fail(PYXERR_FILE, os_error("cannot rename to", path));
        std::remove(target.c_str());
        return err;
    }
    return ok();
}

} // namespace imageio
