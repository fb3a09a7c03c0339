// png.cpp -- PNG through libpng.
//
// libpng reports errors by longjmp to the setjmp point of the call that
// failed. Every stretch of libpng calls therefore lives in a small function
// (png_header, png_rows, png_encode) that holds no C++ object with a
// destructor; buffers are owned by the caller of that function, so an error
// releases everything on the ordinary way out.
//
// Reading keeps gray 1 (as bi-level), 4 and 8 bits, palette 1, 4 and 8 bits
// and true colour; 2-bit files widen to 4 bits (gray levels x 5, so the ramp
// stays exact), 16-bit samples are scaled to 8 bits, alpha channels and
// transparency are dropped.

#include "formats.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace imageio::detail {
namespace {

constexpr Format kPng = Format::Png;

struct PngContext
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = "";
    // Reading: the file.
    const BYTE *data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool (*cancelled)() = nullptr; // asked after every row
    bool wasCancelled = false;
    // Writing: a malloc'd buffer (libpng must not see a C++ exception).
    BYTE *out = nullptr;
    std::size_t outSize = 0;
    std::size_t outCap = 0;
};

extern "C" void png_on_error(png_structp png, png_const_charp msg)
{
    auto *c = static_cast<PngContext *>(png_get_error_ptr(png));
    std::snprintf(c->message, sizeof c->message, "%s", msg ? msg : "unknown error");
    png_longjmp(png, 1);
}

extern "C" void png_on_warning(png_structp, png_const_charp) {}

extern "C" void png_read_data(png_structp png, png_bytep dst, png_size_t n)
{
    auto *c = static_cast<PngContext *>(png_get_io_ptr(png));
    if (n > c->size - c->pos) png_error(png, "truncated file");
    std::memcpy(dst, c->data + c->pos, n);
    c->pos += n;
}

// Called by libpng after each row; a cancel ends the read as an error does.
extern "C" void png_row_done(png_structp png, png_uint_32, int)
{
    auto *c = static_cast<PngContext *>(png_get_io_ptr(png));
    if (c->cancelled && c->cancelled()) {
        c->wasCancelled = true;
        png_error(png, "cancelled");
    }
}

extern "C" void png_write_data(png_structp png, png_bytep src, png_size_t n)
{
    auto *c = static_cast<PngContext *>(png_get_io_ptr(png));
    if (n > c->outCap - c->outSize) {
        std::size_t cap = c->outCap ? c->outCap : 65536;
        while (cap - c->outSize < n) cap *= 2;
        void *p = std::realloc(c->out, cap);
        if (!p) png_error(png, "out of memory");
        c->out = static_cast<BYTE *>(p);
        c->outCap = cap;
    }
    std::memcpy(c->out + c->outSize, src, n);
    c->outSize += n;
}

extern "C" void png_flush_data(png_structp) {}

struct PngHeader
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0, interlace = 0;
    png_uint_32 xres = 0, yres = 0;
    std::size_t rawRowBytes = 0; // before transforms
    std::size_t rowBytes = 0;    // after transforms
    int palette = 0;
    png_colorp colors = nullptr;
};

// Reads the header and sets up the transforms. No C++ objects live here.
bool png_header(PngContext *c, PngHeader *h)
{
    if (setjmp(png_jmpbuf(c->png))) return false;
    png_read_info(c->png, c->info);
    png_get_IHDR(c->png, c->info, &h->width, &h->height, &h->depth, &h->color, &h->interlace,
                 nullptr, nullptr);
    h->rawRowBytes = png_get_rowbytes(c->png, c->info);
    int unit = 0;
    if (png_get_pHYs(c->png, c->info, &h->xres, &h->yres, &unit) && unit != PNG_RESOLUTION_METER) {
        h->xres = h->yres = 0;
    }
    if (h->color == PNG_COLOR_TYPE_PALETTE) {
        if (!png_get_PLTE(c->png, c->info, &h->colors, &h->palette)) h->palette = 0;
    }
    if (h->depth == 16) png_set_scale_16(c->png);
    if (h->depth == 2) png_set_packing(c->png);
    if (h->color & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(c->png);
    if (h->color & PNG_COLOR_MASK_COLOR && h->color != PNG_COLOR_TYPE_PALETTE) png_set_bgr(c->png);
    png_set_interlace_handling(c->png);
    png_read_update_info(c->png, c->info);
    h->rowBytes = png_get_rowbytes(c->png, c->info);
    return true;
}

bool png_rows(PngContext *c, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(c->png))) return false;
    png_read_image(c->png, rows);
    return true;
}

class PngReader
{
  public:
    PngReader(PngContext &c) : c_(c)
    {
        c_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &c_, png_on_error, png_on_warning);
        if (c_.png) c_.info = png_create_info_struct(c_.png);
    }
    ~PngReader() { png_destroy_read_struct(&c_.png, &c_.info, nullptr); }
    bool ready() const { return c_.png && c_.info; }

  private:
    PngContext &c_;
};

class PngWriter
{
  public:
    PngWriter(PngContext &c) : c_(c)
    {
        c_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &c_, png_on_error, png_on_warning);
        if (c_.png) c_.info = png_create_info_struct(c_.png);
    }
    ~PngWriter()
    {
        png_destroy_write_struct(&c_.png, &c_.info);
        std::free(c_.out);
    }
    bool ready() const { return c_.png && c_.info; }

  private:
    PngContext &c_;
};

// The image's depth and type for a PNG's colour type and bit depth: 2-bit
// pixels become 4-bit ones.
void image_format(const PngHeader &h, LONG &bits, LONG &type)
{
    bits = 8;
    type = PYX_IMAGETYPE_GRAY;
    if (h.color == PNG_COLOR_TYPE_PALETTE) {
        type = PYX_IMAGETYPE_PALETTE;
        bits = h.depth == 2 ? 4 : h.depth;
    } else if (h.color & PNG_COLOR_MASK_COLOR) {
        type = PYX_IMAGETYPE_TRUECOLOR;
        bits = 24;
    } else if (h.depth == 1) {
        type = PYX_IMAGETYPE_BILEVEL;
        bits = 1;
    } else if (h.depth == 2 || h.depth == 4) {
        bits = 4;
    }
}

void copy_palette(const PngHeader &h, HIMAGE img)
{
    std::array<RGBCOLOR, 256> map{};
    for (int i = 0; i < h.palette && i < 256; ++i) {
        map[static_cast<std::size_t>(i)] =
            RGBCOLOR{h.colors[i].blue, h.colors[i].green, h.colors[i].red};
    }
    set_palette(img, map.data(), h.palette);
}

// 2-bit rows, read one byte a pixel, packed into the image's 4-bit rows;
// gray levels 0..3 become 0, 5, 10, 15.
void pack_2bit(const std::vector<png_bytep> &rows, HIMAGE img, const IMAGEINFO &info, LONG type,
               RowOrder order)
{
    const int mul = type == PYX_IMAGETYPE_GRAY ? 5 : 1;
    const LONG cy = info.cy;
    for (LONG y = 0; y < cy; ++y) {
        const BYTE *src = rows[static_cast<std::size_t>(y)];
        BYTE *dst = PyxGetImageDataAddr(img, image_row(y, cy, order));
        for (LONG x = 0; x < info.cx; ++x) {
            const auto v = static_cast<BYTE>((src[x] & 3) * mul);
            dst[x >> 1] = static_cast<BYTE>(dst[x >> 1] | ((x & 1) ? v : v << 4));
        }
    }
}

// The pixel rows, straight into the image's rows (2-bit files through a
// buffer of one byte a pixel).
Result read_pixels(PngContext &c, const PngHeader &h, HIMAGE img, LONG type, RowOrder order)
{
    IMAGEINFO info;
    PyxGetImageInfo(img, &info);
    const LONG cy = info.cy;
    std::vector<png_bytep> rows(static_cast<std::size_t>(cy));
    std::vector<BYTE> packed;
    if (h.depth == 2) {
        if (h.rowBytes != h.width) return corrupt(kPng, "unexpected row size");
        packed.resize(static_cast<std::size_t>(h.width) * h.height);
        for (LONG y = 0; y < cy; ++y)
            rows[static_cast<std::size_t>(y)] = &packed[static_cast<std::size_t>(y) * h.width];
    } else {
        if (h.rowBytes > static_cast<std::size_t>(info.bytesperline))
            return corrupt(kPng, "unexpected row size");
        for (LONG y = 0; y < cy; ++y)
            rows[static_cast<std::size_t>(y)] = PyxGetImageDataAddr(img, image_row(y, cy, order));
    }
    if (!png_rows(&c, rows.data())) return c.wasCancelled ? cancelled() : corrupt(kPng, c.message);
    if (h.depth == 2) pack_2bit(rows, img, info, type, order);
    return ok();
}

} // namespace

Result read_png(std::span<const BYTE> d, const ReadOptions &options, ImageHolder &image)
{
    PngContext c;
    c.data = d.data();
    c.size = d.size();
    PngReader reader(c);
    if (!reader.ready()) return fail(PYXERR_NOMEM, "PNG: out of memory");
    png_set_read_fn(c.png, &c, png_read_data);
    c.cancelled = options.cancelled;
    png_set_read_status_fn(c.png, png_row_done);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Mutated chunks would nearly always fail their CRC and stop there.
    png_set_crc_action(c.png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif

    PngHeader h;
    if (!png_header(&c, &h)) return corrupt(kPng, c.message);

    // A deflate stream expands at most 1032 times; a header whose rows could
    // not come out of the bytes the file has lies about its size.
    const std::uint64_t raw = (static_cast<std::uint64_t>(h.rawRowBytes) + 1) * h.height;
    if (raw / 1032 > d.size()) {
        return corrupt(kPng, "truncated: " + std::to_string(h.width) + " x " +
                                 std::to_string(h.height) + " pixels cannot come from " +
                                 std::to_string(d.size()) + " bytes");
    }

    LONG bits, type;
    image_format(h, bits, type);
    const auto xres = static_cast<LONG>(h.xres > INT32_MAX ? 0 : h.xres);
    const auto yres = static_cast<LONG>(h.yres > INT32_MAX ? 0 : h.yres);
    Result r = create_image(kPng, h.width, h.height, bits, type, xres, yres, options, image);
    if (!r) return r;
    if (type == PYX_IMAGETYPE_PALETTE && h.palette > 0) copy_palette(h, image.get());
    return read_pixels(c, h, image.get(), type, options.order);
}

namespace {

bool png_encode(PngContext *c, const Source *src, png_colorp palette)
{
    if (setjmp(png_jmpbuf(c->png))) return false;
    png_set_write_fn(c->png, c, png_write_data, png_flush_data);
    const auto width = static_cast<png_uint_32>(src->width());
    const auto height = static_cast<png_uint_32>(src->height());
    int color = PNG_COLOR_TYPE_RGB, depth = 8;
    if (src->kind == Kind::Gray) {
        color = PNG_COLOR_TYPE_GRAY;
        depth = src->bits;
    } else if (src->kind == Kind::Palette) {
        color = PNG_COLOR_TYPE_PALETTE;
        depth = src->bits;
    }
    png_set_IHDR(c->png, c->info, width, height, depth, color, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (src->kind == Kind::Palette) png_set_PLTE(c->png, c->info, palette, src->entries);
    if (src->info.xres > 0 && src->info.yres > 0) {
        png_set_pHYs(c->png, c->info, static_cast<png_uint_32>(src->info.xres),
                     static_cast<png_uint_32>(src->info.yres), PNG_RESOLUTION_METER);
    }
    png_write_info(c->png, c->info);
    if (src->kind == Kind::TrueColor) png_set_bgr(c->png);
    for (LONG y = 0; y < src->height(); ++y) png_write_row(c->png, src->row(y));
    png_write_end(c->png, c->info);
    return true;
}

} // namespace

Result write_png(const Source &src, const WriteOptions &, std::vector<BYTE> &out)
{
    png_color palette[256];
    for (std::size_t i = 0; i < 256; ++i) {
        palette[i] = png_color{src.map[i].red, src.map[i].green, src.map[i].blue};
    }
    PngContext c;
    PngWriter writer(c);
    if (!writer.ready()) return fail(PYXERR_NOMEM, "PNG: out of memory");
    if (!png_encode(&c, &src, palette)) return fail(PYXERR_NOMEM, std::string("PNG: ") + c.message);
    out.assign(c.out, c.out + c.outSize);
    return ok();
}

} // namespace imageio::detail
