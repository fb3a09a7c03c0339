// tiff.cpp -- TIFF through libtiff, on memory (TIFFClientOpenExt) both ways.
//
// Errors and warnings go to per-file handlers that keep the first error's
// text for the Result; nothing is printed.
//
// Reading row by row keeps the kind: min-is-black/min-is-white 1, 4, 8 bits
// (bi-level, gray; min-is-white is inverted into the ramp), palette 1, 4, 8
// bits, RGB 8 bits. 2-bit files widen to 4 bits, 16-bit samples are scaled to
// 8 bits, extra samples (alpha) are dropped. Layouts we do not take apart
// ourselves (tiles, separate planes, YCbCr, CMYK, Lab, other depths) go
// through libtiff's RGBA reader and become true colour, or 8-bit gray when
// the file is a gray one. The orientation tag is not applied to rows read
// row by row: row 0 of the file is taken as the top. Only the first
// directory (page) is read.

#include "formats.h"

#include <tiffio.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace imageio::detail {
namespace {

constexpr Format kTiff = Format::Tiff;

struct TiffMemory
{
    // Reading.
    const BYTE *data = nullptr;
    std::size_t size = 0;
    // Writing.
    std::vector<BYTE> *out = nullptr;
    std::size_t pos = 0;
    std::string error;
};

extern "C" int tiff_on_error(TIFF *, void *user, const char *module, const char *fmt, va_list ap)
{
    auto *m = static_cast<TiffMemory *>(user);
    if (m && m->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, fmt, ap);
        try {
            m->error = module && *module ? std::string(module) + ": " + text : text;
        } catch (...) { // no exception may cross libtiff
        }
    }
    return 1; // handled: libtiff prints nothing
}

extern "C" int tiff_on_warning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

std::size_t total_size(const TiffMemory *m)
{
    return m->out ? m->out->size() : m->size;
}

extern "C" tmsize_t tiff_read(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<TiffMemory *>(h);
    const std::size_t size = total_size(m);
    if (n <= 0 || m->pos >= size) return 0;
    std::size_t k = std::min(static_cast<std::size_t>(n), size - m->pos);
    std::memcpy(buf, (m->out ? m->out->data() : m->data) + m->pos, k);
    m->pos += k;
    return static_cast<tmsize_t>(k);
}

extern "C" tmsize_t tiff_write(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<TiffMemory *>(h);
    if (!m->out || n < 0) return -1;
    const std::size_t k = static_cast<std::size_t>(n);
    try {
        if (m->pos + k > m->out->size()) m->out->resize(m->pos + k);
    } catch (...) {
        return -1; // libtiff reports the failed write
    }
    std::memcpy(m->out->data() + m->pos, buf, k);
    m->pos += k;
    return n;
}

extern "C" toff_t tiff_seek(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<TiffMemory *>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = m->pos;
    if (whence == SEEK_END) base = total_size(m);
    const std::uint64_t target = base + off;
    // Reading never goes past the end; writing may, the gap is filled with
    // zeros by the next write's resize.
    if (target > (m->out ? std::uint64_t{1} << 40 : total_size(m))) return static_cast<toff_t>(-1);
    m->pos = static_cast<std::size_t>(target);
    return target;
}

extern "C" int tiff_close(thandle_t)
{
    return 0;
}
extern "C" toff_t tiff_size(thandle_t h)
{
    return total_size(static_cast<TiffMemory *>(h));
}
// Reading maps the file's memory: libtiff then reads strips and tiles in
// place (and its unmapped tile path of this version miscounts tile sizes).
extern "C" int tiff_map(thandle_t h, void **base, toff_t *size)
{
    auto *m = static_cast<TiffMemory *>(h);
    if (m->out) return 0;
    *base = const_cast<BYTE *>(m->data);
    *size = m->size;
    return 1;
}
extern "C" void tiff_unmap(thandle_t, void *, toff_t) {}

struct TiffCloser
{
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFree
{
    void operator()(TIFFOpenOptions *o) const { TIFFOpenOptionsFree(o); }
};

TiffPtr open_memory(TiffMemory &m, const char *mode, tmsize_t maxAlloc)
{
    std::unique_ptr<TIFFOpenOptions, OptionsFree> opts(TIFFOpenOptionsAlloc());
    if (!opts) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), tiff_on_error, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), tiff_on_warning, &m);
    if (maxAlloc > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), maxAlloc);
    return TiffPtr(TIFFClientOpenExt("memory", mode, &m, tiff_read, tiff_write, tiff_seek,
                                     tiff_close, tiff_size, tiff_map, tiff_unmap, opts.get()));
}

Result tiff_error(const TiffMemory &m, const char *what)
{
    return corrupt(kTiff, m.error.empty() ? std::string(what) : m.error);
}

BYTE scale16(std::uint16_t v)
{
    return static_cast<BYTE>((v * 255u + 32767u) / 65535u);
}

// Sample i of a row of 16-bit samples (libtiff gives them in native order).
BYTE sample16(const BYTE *row, std::size_t i)
{
    std::uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    return scale16(v);
}

// How many times its stored size a chunk can grow when it is decoded, for
// the compressions whose worst case is known; 0 where it is not (fax codes,
// LZMA, ZSTD, ...), which then meet only the limits.
std::uint64_t max_expansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // two bytes give at most 128
    case COMPRESSION_LZW:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_JPEG:
        return 2048; // LZW about 1400, deflate 1032, JPEG 768 at two bits a block
    default:
        return 0;
    }
}

// Every strip or tile must lie inside the file and, together, the stored
// chunks must be able to hold the decoded image: checked before the image
// and libtiff's raster are allocated, so that a small file claiming a huge
// tiled image is refused at once instead of being decoded into gigabytes.
Result check_chunks(TIFF *t, const TiffMemory &m, std::uint32_t w, std::uint32_t hgt)
{
    const bool tiled = TIFFIsTiled(t) != 0;
    const std::uint32_t n = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    const char *kind = tiled ? "tile" : "strip";
    if (n == 0) return corrupt(kTiff, std::string("no ") + kind + "s");
    std::uint64_t stored = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t off = TIFFGetStrileOffset(t, i);
        const std::uint64_t count = TIFFGetStrileByteCount(t, i);
        if (count == 0 || off > m.size || count > m.size - off) {
            return corrupt(kTiff, std::string(kind) + " " + std::to_string(i) + " of " +
                                      std::to_string(n) + " lies outside the file");
        }
        stored += count;
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    const std::uint64_t ratio = max_expansion(compression);
    // Tiles are stored whole, edge tiles too; the last strip of a plane
    // holds only the rows that are left.
    std::uint16_t planar = PLANARCONFIG_CONTIG, spp = 1;
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    const std::uint64_t decoded =
        tiled ? TIFFTileSize64(t) * n
              : TIFFVStripSize64(t, hgt) * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
    if (ratio == 0 || decoded == 0) return ok();
    const std::uint64_t need = (decoded + ratio - 1) / ratio;
    return check_claim(kTiff, w, hgt, need, static_cast<std::size_t>(stored));
}

// libtiff's RGBA reader for every layout the row reader does not take.
Result read_rgba(TIFF *tif, TiffMemory &m, std::uint32_t w, std::uint32_t hgt, bool gray, LONG xres,
                 LONG yres, const ReadOptions &options, ImageHolder &image)
{
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif, why)) return corrupt(kTiff, std::string("not supported: ") + why);
    const std::int64_t rasterBytes = data_size(w, hgt, 32);
    if (rasterBytes < 0 || static_cast<std::uint64_t>(rasterBytes) > options.maxImageBytes) {
        return fail(PYXERR_NOMEM, "TIFF: an image of " + std::to_string(w) + " x " +
                                      std::to_string(hgt) + " pixels is larger than the limit of " +
                                      std::to_string(options.maxImageBytes) + " bytes");
    }
    if (Result r = check_size(kTiff, w, hgt, gray ? 8 : 24, options); !r) return r;
    if (Result r = check_chunks(tif, m, w, hgt); !r) return r;
    if (cancel_asked(options)) return cancelled();
    Result r = create_image(kTiff, w, hgt, gray ? 8 : 24,
                            gray ? PYX_IMAGETYPE_GRAY : PYX_IMAGETYPE_TRUECOLOR, xres, yres,
                            options, image);
    if (!r) return r;
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * hgt);
    if (!TIFFReadRGBAImageOriented(tif, w, hgt, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        return tiff_error(m, "cannot decode the image");
    }
    const LONG cy = static_cast<LONG>(hgt);
    for (LONG y = 0; y < cy; ++y) {
        BYTE *row = PyxGetImageDataAddr(image.get(), image_row(y, cy, options.order));
        const std::uint32_t *px = &raster[static_cast<std::size_t>(y) * w];
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = px[x];
            if (gray) {
                row[x] = static_cast<BYTE>(TIFFGetR(p));
            } else {
                row[3 * x] = static_cast<BYTE>(TIFFGetB(p));
                row[3 * x + 1] = static_cast<BYTE>(TIFFGetG(p));
                row[3 * x + 2] = static_cast<BYTE>(TIFFGetR(p));
            }
        }
    }
    return ok();
}

LONG to_ppm(float res, std::uint16_t unit)
{
    if (!(res > 0) || !std::isfinite(res)) return 0;
    double ppm;
    if (unit == RESUNIT_INCH) {
        ppm = res / 0.0254;
    } else if (unit == RESUNIT_CENTIMETER) {
        ppm = res * 100.0;
    } else {
        return 0;
    }
    return ppm < 1 || ppm > INT32_MAX ? 0 : static_cast<LONG>(std::lround(ppm));
}

// What the directory says about the image, and how the reader takes it:
// rows of gray, palette or RGB samples directly, anything else through
// libtiff's RGBA reader.
struct Layout
{
    std::uint32_t w = 0, hgt = 0;
    std::uint16_t bps = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG;
    LONG xres = 0, yres = 0;
    bool grayFile = false, gray = false, palette = false, rgb = false;
    LONG bits = 24, type = PYX_IMAGETYPE_TRUECOLOR;
};

Result read_layout(TIFF *t, const TiffMemory &m, Layout &l)
{
    std::uint16_t unit = RESUNIT_INCH;
    float xr = 0, yr = 0;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.w) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.hgt)) {
        return tiff_error(m, "no image size");
    }
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &l.bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &l.planar);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric)) {
        l.photometric = l.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    }
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr)) l.xres = to_ppm(xr, unit);
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr)) l.yres = to_ppm(yr, unit);
    if (l.w == 0 || l.hgt == 0) {
        return corrupt(kTiff, "the image has no pixels (width " + std::to_string(l.w) +
                                  ", height " + std::to_string(l.hgt) + ")");
    }

    const std::uint16_t bps = l.bps, spp = l.spp;
    l.grayFile = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    const bool rows = !TIFFIsTiled(t) && (l.planar == PLANARCONFIG_CONTIG || spp == 1);
    l.gray = rows && l.grayFile &&
             ((spp == 1 && (bps == 1 || bps == 2 || bps == 4 || bps == 8 || bps == 16)) ||
              (spp > 1 && (bps == 8 || bps == 16)));
    l.palette = rows && l.photometric == PHOTOMETRIC_PALETTE && spp == 1 &&
                (bps == 1 || bps == 2 || bps == 4 || bps == 8);
    l.rgb = rows && l.photometric == PHOTOMETRIC_RGB && spp >= 3 && (bps == 8 || bps == 16);
    if (l.gray) {
        l.bits = spp > 1 || bps >= 8 ? 8 : (bps == 1 ? 1 : 4);
        l.type = l.bits == 1 ? PYX_IMAGETYPE_BILEVEL : PYX_IMAGETYPE_GRAY;
    } else if (l.palette) {
        l.bits = bps == 2 ? 4 : bps;
        l.type = PYX_IMAGETYPE_PALETTE;
    }
    return ok();
}

Result copy_colour_map(TIFF *t, const TiffMemory &m, std::uint16_t bps, HIMAGE img)
{
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue))
        return tiff_error(m, "palette file without a colour map");
    const std::size_t n = std::size_t{1} << bps;
    // Some writers store 8-bit values in the 16-bit map.
    bool eight = true;
    for (std::size_t i = 0; i < n; ++i)
        eight = eight && red[i] < 256 && green[i] < 256 && blue[i] < 256;
    std::array<RGBCOLOR, 256> map{};
    auto v = [&](std::uint16_t s) { return static_cast<BYTE>(eight ? s : s >> 8); };
    for (std::size_t i = 0; i < n; ++i) map[i] = RGBCOLOR{v(blue[i]), v(green[i]), v(red[i])};
    set_palette(img, map.data(), static_cast<LONG>(n));
    return ok();
}

// One scanline s of `expect` bytes into an image row.
void convert_row(const Layout &l, const BYTE *s, std::size_t expect, BYTE *row)
{
    const std::uint32_t w = l.w;
    const std::uint16_t bps = l.bps, spp = l.spp;
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE;
    if (l.rgb) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) * spp;
            for (int c = 0; c < 3; ++c) {
                row[3 * x + 2 - static_cast<std::uint32_t>(c)] =
                    bps == 8 ? s[i + static_cast<std::size_t>(c)]
                             : sample16(s, i + static_cast<std::size_t>(c));
            }
        }
    } else if (l.bits == 8 && (spp > 1 || bps == 16)) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(x) * spp;
            const BYTE v = bps == 16 ? sample16(s, i) : s[i];
            row[x] = invert ? static_cast<BYTE>(255 - v) : v;
        }
    } else if (bps == 2) {
        const int mul = l.gray ? 5 : 1;
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned v2 = (s[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            auto v = static_cast<BYTE>((invert ? 3 - v2 : v2) * static_cast<unsigned>(mul));
            row[x >> 1] = static_cast<BYTE>(row[x >> 1] | ((x & 1) ? v : v << 4));
        }
    } else {
        for (std::size_t i = 0; i < expect; ++i) row[i] = invert ? static_cast<BYTE>(~s[i]) : s[i];
        const std::uint64_t usedBits =
            static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(l.bits);
        if (usedBits % 8) row[expect - 1] &= static_cast<BYTE>(0xFF << (8 - usedBits % 8));
    }
}

Result read_scanlines(TIFF *t, const TiffMemory &m, const Layout &l, HIMAGE img,
                      const ReadOptions &options)
{
    const RowOrder order = options.order;
    const tmsize_t lineSize = TIFFScanlineSize(t);
    const std::uint64_t expect = (static_cast<std::uint64_t>(l.w) * l.bps * l.spp + 7) / 8;
    if (lineSize <= 0 || static_cast<std::uint64_t>(lineSize) < expect)
        return tiff_error(m, "bad row size");
    std::vector<BYTE> line(static_cast<std::size_t>(lineSize));
    const LONG cy = static_cast<LONG>(l.hgt);
    for (LONG y = 0; y < cy; ++y) {
        if (cancel_asked(options)) return cancelled();
        if (TIFFReadScanline(t, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            return tiff_error(m, "cannot read the rows");
        }
        convert_row(l, line.data(), static_cast<std::size_t>(expect),
                    PyxGetImageDataAddr(img, image_row(y, cy, order)));
    }
    return ok();
}

} // namespace

Result read_tiff(std::span<const BYTE> d, const ReadOptions &options, ImageHolder &image)
{
    TiffMemory m;
    m.data = d.data();
    m.size = d.size();
    // libtiff's own buffers (a strip, a colour map) stay within about twice
    // the largest image we accept.
    const auto maxAlloc = static_cast<tmsize_t>(std::min<std::uint64_t>(
        2 * static_cast<std::uint64_t>(options.maxImageBytes) + (1u << 20), INT64_MAX));
    TiffPtr tif = open_memory(m, "r", maxAlloc);
    if (!tif) return tiff_error(m, "not a TIFF file");
    TIFF *t = tif.get();

    Layout l;
    if (Result r = read_layout(t, m, l); !r) return r;
    if (!l.gray && !l.palette && !l.rgb) {
        return read_rgba(t, m, l.w, l.hgt, l.grayFile, l.xres, l.yres, options, image);
    }
    // The rows must be there (or compressed from what is there).
    if (Result r = check_size(kTiff, l.w, l.hgt, l.bits, options); !r) return r;
    if (Result r = check_chunks(t, m, l.w, l.hgt); !r) return r;
    Result r = create_image(kTiff, l.w, l.hgt, l.bits, l.type, l.xres, l.yres, options, image);
    if (!r) return r;
    HIMAGE img = image.get();
    if (l.palette) {
        if (Result e = copy_colour_map(t, m, l.bps, img); !e) return e;
    }
    return read_scanlines(t, m, l, img, options);
}

Result write_tiff(const Source &src, const WriteOptions &, std::vector<BYTE> &out)
{
    TiffMemory m;
    m.out = &out;
    TiffPtr tif = open_memory(m, "w", 0);
    if (!tif)
        return fail(PYXERR_NOMEM,
                    "TIFF: " + (m.error.empty() ? std::string("cannot start the file") : m.error));
    TIFF *t = tif.get();

    const auto w = static_cast<std::uint32_t>(src.width());
    const auto hgt = static_cast<std::uint32_t>(src.height());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, hgt);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    const std::uint16_t compression = TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE)
                                          ? COMPRESSION_ADOBE_DEFLATE
                                          : COMPRESSION_LZW;
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);

    std::vector<std::uint16_t> red, green, blue;
    if (src.kind == Kind::TrueColor) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    } else {
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, src.bits);
        if (src.kind == Kind::Gray) {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            if (src.bits == 8) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        } else {
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            for (LONG i = 0; i < src.entries; ++i) {
                const RGBCOLOR &c = src.map[static_cast<std::size_t>(i)];
                red.push_back(static_cast<std::uint16_t>(c.red * 257));
                green.push_back(static_cast<std::uint16_t>(c.green * 257));
                blue.push_back(static_cast<std::uint16_t>(c.blue * 257));
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        }
    }
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    if (src.info.xres > 0 && src.info.yres > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
        TIFFSetField(t, TIFFTAG_XRESOLUTION, static_cast<double>(src.info.xres) / 100.0);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, static_cast<double>(src.info.yres) / 100.0);
    }

    std::vector<BYTE> line(static_cast<std::size_t>(src.info.bytesperline));
    for (LONG y = 0; y < src.height(); ++y) {
        const BYTE *row = src.row(y);
        if (src.kind == Kind::TrueColor) {
            for (std::uint32_t x = 0; x < w; ++x) {
                line[3 * x] = row[3 * x + 2];
                line[3 * x + 1] = row[3 * x + 1];
                line[3 * x + 2] = row[3 * x];
            }
        } else {
            std::memcpy(line.data(), row, line.size());
        }
        if (TIFFWriteScanline(t, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            return fail(PYXERR_NOMEM,
                        "TIFF: " + (m.error.empty() ? std::string("cannot write a row") : m.error));
        }
    }
    if (!TIFFWriteDirectory(t)) {
        return fail(PYXERR_NOMEM,
                    "TIFF: " + (m.error.empty() ? std::string("cannot finish the file") : m.error));
    }
    tif.reset();
    return ok();
}

} // namespace imageio::detail
