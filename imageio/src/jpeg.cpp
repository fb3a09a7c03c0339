// jpeg.cpp -- JPEG through libjpeg (libjpeg-turbo's API).
//
// libjpeg reports errors by calling error_exit, which must not return; ours
// longjmps to the setjmp point of the stretch of libjpeg calls that failed.
// Those stretches live in small functions (jpeg_header, jpeg_rows,
// jpeg_encode) holding no C++ object with a destructor; the decompressor,
// the compressor and every buffer are owned by their callers, so an error
// releases everything on the ordinary way out. Messages are kept, not
// printed.
//
// Reading gives 8-bit gray for one-component files and true colour for the
// rest (CMYK and YCCK converted as Adobe writes them, inverted). A file that
// ends before its last row is truncated and refused, though libjpeg itself
// would fill the rest with gray. Writing holds 8-bit gray and true colour
// only: gray-ramp images of 1 and 4 bits widen to 8-bit gray, palette images
// (and bi-level or gray images with other colours) are written by colour as
// true colour.

#include "formats.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace imageio::detail {
namespace {

constexpr Format kJpeg = Format::Jpeg;
// A progressive file may ask for any number of scans, each a pass over the
// whole image; more than this is an attack, not a picture.
constexpr int kMaxScans = 500;

struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX + 32];
};

extern "C" void jpeg_on_error(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

extern "C" void jpeg_on_message(j_common_ptr) {}

// Warnings are kept quiet, except the two that say the entropy-coded data
// stopped before the image was complete (a marker in the middle of a scan,
// or the end of the data): libjpeg would fill the rest with gray, and a
// picture two thirds gray read as a success hides a damaged file, so these
// are errors ("premature end of data").
extern "C" void jpeg_on_emit(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code != JWRN_HIT_MARKER && code != JWRN_JPEG_EOF) return;
    auto *e = reinterpret_cast<JpegError *>(cinfo->err);
    std::snprintf(e->message, sizeof e->message,
                  "truncated file: premature end of data (the image is incomplete)");
    std::longjmp(e->jump, 1);
}

extern "C" void jpeg_on_progress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) {
        auto *e = reinterpret_cast<JpegError *>(cinfo->err);
        std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxScans);
        std::longjmp(e->jump, 1);
    }
}

struct JpegSource
{
    jpeg_source_mgr pub;
    bool ended; // all bytes used up: the rest is a made-up end marker
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

extern "C" void src_init(j_decompress_ptr) {}
extern "C" boolean src_fill(j_decompress_ptr cinfo)
{
    auto *s = reinterpret_cast<JpegSource *>(cinfo->src);
    s->ended = true;
    s->pub.next_input_byte = kEndOfImage;
    s->pub.bytes_in_buffer = 2;
    return TRUE;
}
extern "C" void src_skip(j_decompress_ptr cinfo, long n)
{
    auto *s = reinterpret_cast<JpegSource *>(cinfo->src);
    if (n <= 0) return;
    if (static_cast<std::size_t>(n) > s->pub.bytes_in_buffer) {
        src_fill(cinfo);
        return;
    }
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= static_cast<std::size_t>(n);
}
extern "C" void src_term(j_decompress_ptr) {}

struct JpegRead
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    JpegSource src;
    jpeg_progress_mgr progress;
    bool truncated;
    bool cancelled;
};

struct JpegReadOwner
{
    JpegRead j{};
    ~JpegReadOwner() { jpeg_destroy_decompress(&j.cinfo); }
};

bool jpeg_header(JpegRead *j, const BYTE *data, std::size_t size, long maxMemory)
{
    j->cinfo.err = jpeg_std_error(&j->err.pub);
    j->err.pub.error_exit = jpeg_on_error;
    j->err.pub.output_message = jpeg_on_message;
    j->err.pub.emit_message = jpeg_on_emit;
    if (setjmp(j->err.jump)) return false;
    jpeg_create_decompress(&j->cinfo);
    j->cinfo.mem->max_memory_to_use = maxMemory;
    j->progress.progress_monitor = jpeg_on_progress;
    j->cinfo.progress = &j->progress;
    j->src.pub.init_source = src_init;
    j->src.pub.fill_input_buffer = src_fill;
    j->src.pub.skip_input_data = src_skip;
    j->src.pub.resync_to_restart = jpeg_resync_to_restart;
    j->src.pub.term_source = src_term;
    j->src.pub.next_input_byte = data;
    j->src.pub.bytes_in_buffer = size;
    j->cinfo.src = &j->src.pub;
    jpeg_read_header(&j->cinfo, TRUE);
    if (j->src.ended) {
        std::snprintf(j->err.message, sizeof j->err.message, "truncated header");
        return false;
    }
    switch (j->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
        j->cinfo.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        j->cinfo.out_color_space = JCS_CMYK;
        break;
    default:
        j->cinfo.out_color_space = JCS_EXT_BGR;
        break;
    }
    return true;
}

// rows[r] is the image row that takes file row r; cmyk is a line of 4 x width
// bytes for CMYK files.
bool jpeg_rows(JpegRead *j, BYTE **rows, BYTE *cmyk, bool (*cancelled)())
{
    if (setjmp(j->err.jump)) return false;
    jpeg_start_decompress(&j->cinfo);
    const int want = j->cinfo.out_color_space == JCS_GRAYSCALE ? 1
                     : j->cinfo.out_color_space == JCS_CMYK    ? 4
                                                               : 3;
    if (j->cinfo.output_width != j->cinfo.image_width ||
        j->cinfo.output_height != j->cinfo.image_height || j->cinfo.output_components != want) {
        std::snprintf(j->err.message, sizeof j->err.message, "unexpected output layout");
        return false;
    }
    while (j->cinfo.output_scanline < j->cinfo.output_height) {
        if (cancelled && cancelled()) {
            j->cancelled = true;
            return false;
        }
        const JDIMENSION y = j->cinfo.output_scanline;
        JSAMPROW line = cmyk ? cmyk : rows[y];
        if (jpeg_read_scanlines(&j->cinfo, &line, 1) != 1) break;
        if (cmyk) {
            BYTE *dst = rows[y];
            for (JDIMENSION x = 0; x < j->cinfo.output_width; ++x) {
                const unsigned c = cmyk[4 * x], m = cmyk[4 * x + 1], yy = cmyk[4 * x + 2],
                               k = cmyk[4 * x + 3];
                // Adobe stores CMYK inverted: the samples are already 255 - ink.
                dst[3 * x] = static_cast<BYTE>(yy * k / 255);
                dst[3 * x + 1] = static_cast<BYTE>(m * k / 255);
                dst[3 * x + 2] = static_cast<BYTE>(c * k / 255);
            }
        }
    }
    j->truncated = j->src.ended || j->cinfo.output_scanline < j->cinfo.output_height;
    if (!j->truncated) jpeg_finish_decompress(&j->cinfo);
    return true;
}

// The least a file must hold for its frame: every 8 x 8 block of every
// component takes at least two bits in a sequential Huffman-coded scan (a DC
// difference and an end of block) and one bit in the first DC scan of a
// progressive file. Arithmetic coding can do with less; those files meet
// only the limits. Checked before libjpeg allocates its buffers (a
// progressive file's coefficients are kept whole) and before our image is.
Result check_jpeg_claim(const jpeg_decompress_struct &c, std::size_t size,
                        const ReadOptions &options)
{
    const std::int64_t cx = c.image_width, cy = c.image_height;
    if (Result r = check_size(kJpeg, cx, cy, c.out_color_space == JCS_GRAYSCALE ? 8 : 24, options);
        !r)
        return r;
    if (c.arith_code || c.max_h_samp_factor <= 0 || c.max_v_samp_factor <= 0) return ok();
    std::uint64_t blocks = 0;
    for (int i = 0; i < c.num_components; ++i) {
        const jpeg_component_info &ci = c.comp_info[i];
        const std::uint64_t w =
            (static_cast<std::uint64_t>(cx) * ci.h_samp_factor + c.max_h_samp_factor - 1) /
            c.max_h_samp_factor;
        const std::uint64_t h =
            (static_cast<std::uint64_t>(cy) * ci.v_samp_factor + c.max_v_samp_factor - 1) /
            c.max_v_samp_factor;
        blocks += ((w + 7) / 8) * ((h + 7) / 8);
    }
    const std::uint64_t bitsPerBlock = c.progressive_mode ? 1 : 2;
    return check_claim(kJpeg, cx, cy, (blocks * bitsPerBlock + 7) / 8, size);
}

} // namespace

Result read_jpeg(std::span<const BYTE> d, const ReadOptions &options, ImageHolder &image)
{
    JpegReadOwner owner;
    JpegRead &j = owner.j;
    // Coefficient buffers of progressive files take about twice the samples.
    const std::uint64_t memLimit =
        4 * static_cast<std::uint64_t>(options.maxImageBytes) + (64u << 20);
    const long maxMemory = static_cast<long>(std::min<std::uint64_t>(memLimit, LONG_MAX));
    if (!jpeg_header(&j, d.data(), d.size(), maxMemory)) return corrupt(kJpeg, j.err.message);

    const bool gray = j.cinfo.out_color_space == JCS_GRAYSCALE;
    LONG xres = 0, yres = 0;
    if (j.cinfo.saw_JFIF_marker && j.cinfo.X_density > 0 && j.cinfo.Y_density > 0) {
        if (j.cinfo.density_unit == 1) {
            xres = static_cast<LONG>(std::lround(j.cinfo.X_density / 0.0254));
            yres = static_cast<LONG>(std::lround(j.cinfo.Y_density / 0.0254));
        } else if (j.cinfo.density_unit == 2) {
            xres = j.cinfo.X_density * 100;
            yres = j.cinfo.Y_density * 100;
        }
    }
    if (Result r = check_jpeg_claim(j.cinfo, d.size(), options); !r) return r;
    Result r = create_image(kJpeg, j.cinfo.image_width, j.cinfo.image_height, gray ? 8 : 24,
                            gray ? PYX_IMAGETYPE_GRAY : PYX_IMAGETYPE_TRUECOLOR, xres, yres,
                            options, image);
    if (!r) return r;
    const LONG cy = static_cast<LONG>(j.cinfo.image_height);
    std::vector<BYTE *> rows(static_cast<std::size_t>(cy));
    for (LONG y = 0; y < cy; ++y)
        rows[static_cast<std::size_t>(y)] =
            PyxGetImageDataAddr(image.get(), image_row(y, cy, options.order));
    std::vector<BYTE> cmyk;
    if (j.cinfo.out_color_space == JCS_CMYK)
        cmyk.resize(4 * static_cast<std::size_t>(j.cinfo.image_width));
    if (!jpeg_rows(&j, rows.data(), cmyk.empty() ? nullptr : cmyk.data(), options.cancelled))
        return j.cancelled ? cancelled() : corrupt(kJpeg, j.err.message);
    if (j.truncated) return corrupt(kJpeg, "truncated file: the data end before the last row");
    return ok();
}

namespace {

// The compressed file grows in a malloc'd block that the owner frees, on
// success and after an error alike.
struct JpegDest
{
    jpeg_destination_mgr pub;
    BYTE *buffer;
    std::size_t capacity;
};

extern "C" void dest_init(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    d->capacity = 65536;
    d->buffer = static_cast<BYTE *>(std::malloc(d->capacity));
    if (!d->buffer) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = d->capacity;
}

extern "C" boolean dest_empty(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<JpegDest *>(cinfo->dest);
    const std::size_t grown = d->capacity * 2;
    void *p = std::realloc(d->buffer, grown);
    if (!p) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->buffer = static_cast<BYTE *>(p);
    d->pub.next_output_byte = d->buffer + d->capacity;
    d->pub.free_in_buffer = grown - d->capacity;
    d->capacity = grown;
    return TRUE;
}

extern "C" void dest_term(j_compress_ptr) {}

struct JpegWrite
{
    jpeg_compress_struct cinfo;
    JpegError err;
    JpegDest dest;
};

struct JpegWriteOwner
{
    JpegWrite j{};
    ~JpegWriteOwner()
    {
        jpeg_destroy_compress(&j.cinfo);
        std::free(j.dest.buffer);
    }
};

// Density as JFIF holds it: dots per inch or per centimetre, whichever gives
// the resolution back more closely (300 dpi comes back exactly).
void choose_density(LONG ppmX, LONG ppmY, UINT8 &unit, UINT16 &dx, UINT16 &dy)
{
    unit = 0;
    dx = dy = 1;
    if (ppmX <= 0 || ppmY <= 0) return;
    const double inchX = std::round(ppmX * 0.0254), inchY = std::round(ppmY * 0.0254);
    const double cmX = std::round(ppmX / 100.0), cmY = std::round(ppmY / 100.0);
    const double errInch =
        std::fabs(std::round(inchX / 0.0254) - ppmX) + std::fabs(std::round(inchY / 0.0254) - ppmY);
    const double errCm = std::fabs(cmX * 100 - ppmX) + std::fabs(cmY * 100 - ppmY);
    const bool inch = errInch <= errCm;
    const double x = inch ? inchX : cmX, y = inch ? inchY : cmY;
    if (x < 1 || y < 1 || x > 65535 || y > 65535) return;
    unit = inch ? 1 : 2;
    dx = static_cast<UINT16>(x);
    dy = static_cast<UINT16>(y);
}

bool jpeg_encode(JpegWrite *j, const Source *src, int quality, BYTE *line)
{
    j->cinfo.err = jpeg_std_error(&j->err.pub);
    j->err.pub.error_exit = jpeg_on_error;
    j->err.pub.output_message = jpeg_on_message;
    j->err.pub.emit_message = jpeg_on_emit;
    if (setjmp(j->err.jump)) return false;
    jpeg_create_compress(&j->cinfo);
    j->dest.pub.init_destination = dest_init;
    j->dest.pub.empty_output_buffer = dest_empty;
    j->dest.pub.term_destination = dest_term;
    j->cinfo.dest = &j->dest.pub;
    const bool gray = src->kind == Kind::Gray;
    j->cinfo.image_width = static_cast<JDIMENSION>(src->width());
    j->cinfo.image_height = static_cast<JDIMENSION>(src->height());
    j->cinfo.input_components = gray ? 1 : 3;
    j->cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&j->cinfo);
    jpeg_set_quality(&j->cinfo, quality, TRUE);
    if (!gray && quality >= 90) {
        // At high quality keep full colour resolution (4:4:4): scanned
        // documents have sharp colour edges that halved chroma smears.
        for (int c = 0; c < j->cinfo.num_components; ++c) {
            j->cinfo.comp_info[c].h_samp_factor = 1;
            j->cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    choose_density(src->info.xres, src->info.yres, j->cinfo.density_unit, j->cinfo.X_density,
                   j->cinfo.Y_density);
    jpeg_start_compress(&j->cinfo, TRUE);
    for (LONG y = 0; y < src->height(); ++y) {
        const BYTE *row = src->row(y);
        if (gray) {
            row_to_gray8(*src, row, line);
        } else {
            row_to_bgr(*src, row, line);
        }
        JSAMPROW p = line;
        jpeg_write_scanlines(&j->cinfo, &p, 1);
    }
    jpeg_finish_compress(&j->cinfo);
    return true;
}

} // namespace

Result write_jpeg(const Source &src, const WriteOptions &options, std::vector<BYTE> &out)
{
    if (src.width() > JPEG_MAX_DIMENSION || src.height() > JPEG_MAX_DIMENSION) {
        return fail(PYXERR_TYPE, "JPEG: the image is larger than 65500 pixels on a side");
    }
    const int quality = options.jpegQuality < 1     ? 1
                        : options.jpegQuality > 100 ? 100
                                                    : options.jpegQuality;
    std::vector<BYTE> line(static_cast<std::size_t>(src.width()) * 3);
    JpegWriteOwner owner;
    if (!jpeg_encode(&owner.j, &src, quality, line.data())) {
        return fail(PYXERR_NOMEM, std::string("JPEG: ") + owner.j.err.message);
    }
    const JpegDest &d = owner.j.dest;
    out.assign(d.buffer, d.buffer + (d.capacity - d.pub.free_in_buffer));
    return ok();
}

} // namespace imageio::detail
