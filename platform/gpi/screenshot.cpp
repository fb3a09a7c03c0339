// screenshot.cpp -- the desktop, or a rectangle of it, as an 8-bit RGB PNG.

#include "gpi_internal.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace zev::gpi {
namespace {

struct File
{
    std::FILE *f = nullptr;
    ~File()
    {
        if (f) std::fclose(f);
    }
};

// libpng reports errors by longjmp; nothing with a destructor may live
// between setjmp and the calls that can fail, hence the plain buffers here.
bool write_png(std::FILE *f, const Surface &d, const RECTL &r, std::vector<png_byte> &row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    const auto w = static_cast<png_uint_32>(r.xRight - r.xLeft);
    const auto h = static_cast<png_uint_32>(r.yTop - r.yBottom);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG rows run from the top down; the desktop's from the bottom up.
    for (LONG y = r.yTop - 1; y >= r.yBottom; --y) {
        png_byte *q = row.data();
        for (LONG x = r.xLeft; x < r.xRight; ++x) {
            const uint32_t c = d.pel_rgb(x, y);
            *q++ = static_cast<png_byte>(c >> 16);
            *q++ = static_cast<png_byte>(c >> 8);
            *q++ = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_screenshot(const char *path, const RECTL *rect)
{
    if (!path) return false;
    const Surface &d = state().desktop;
    RECTL r{0, 0, d.cx, d.cy};
    if (rect) r = intersect(r, *rect);
    if (empty(r)) return false;
    std::vector<png_byte> row(static_cast<size_t>(r.xRight - r.xLeft) * 3);
    bool ok = false;
    {
        File file;
        file.f = std::fopen(path, "wb");
        if (!file.f) return false;
        ok = write_png(file.f, d, r, row);
        if (std::fflush(file.f) != 0) ok = false;
        if (std::fclose(file.f) != 0) ok = false;
        file.f = nullptr;
    }
    if (!ok) std::remove(path);
    return ok;
}

} // namespace zev::gpi
