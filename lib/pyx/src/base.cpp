// base.cpp -- the image object: creation, description, attributes, row and
// pixel access, colour-map entries, copies, and the 4:1:1 video conversion.

#include "alloc.h"
#include "image.h"

#include <algorithm>
#include <cstdarg>

using namespace pyx;

namespace {

// Only these four depths are accepted; PyxCreateImage refuses any other with PYXERR_PARAM, and the
// row and pixel code below has no case for other widths.
bool valid_depth(LONG bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24; }

// Luminance tables of the gray conversion: T[v] = floor(v * weight * 256 / 255).
struct LumaTables {
    // One table per channel so that each pixel costs three lookups and a shift. The weights 76 +
    // 150 + 29 add up to 255, so white maps to (19456 + 38400 + 7424) >> 8 = 255.
    ULONG r[256], g[256], b[256];
    constexpr LumaTables() : r{}, g{}, b{}
    {
        for (ULONG v = 0; v < 256; ++v) {
            r[v] = v * 76 * 256 / 255;
            g[v] = v * 150 * 256 / 255;
            b[v] = v * 29 * 256 / 255;
        }
    }
};
// Built at compile time; the constructor's loop runs in constant evaluation.
constexpr LumaTables kLuma;

inline BYTE luma(BYTE blue, BYTE green, BYTE red)
{
    // Each table entry floors on its own, so the sum never passes 255 << 8 and the shifted result
    // always fits a byte.
    return static_cast<BYTE>((kLuma.r[red] + kLuma.g[green] + kLuma.b[blue]) >> 8);
}

// Index of pixel x in a row of 1, 4 or 8 bits.
inline LONG index_at(const BYTE *row, LONG bpp, LONG x)
{
    // Bits are packed most significant first. At 1 bit, x = 10 reads byte 1, bit 5. At 4 bits,
    // even x is the high nibble. Every other depth reads a whole byte.
    switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default: return row[x];
    }
}

} // namespace

LONG PyxCreateImage(HIMAGE *phImage, LONG cx, LONG cy, LONG bitsperpixel, LONG xres, LONG yres,
                    LONG imagetype)
{
    if (!phImage) return PYXERR_PARAM;
    *phImage = nullptr;
    if (cx <= 0 || cy <= 0) return PYXERR_PARAM;
    // Image types run from 1 to 4.
    if (!valid_depth(bitsperpixel) || imagetype < 1 || imagetype > 4) return PYXERR_PARAM;

    // A block whose size does not fit the record's 32-bit memsize cannot be
    // described, so it counts as memory that cannot be had.
    const std::int64_t bpl = bytes_per_line(cx, bitsperpixel);
    if (bpl < 0) return PYXERR_NOMEM;
    // The size is computed in 64 bits so that the INT32_MAX test below sees sizes that a 32-bit
    // product would wrap.
    const std::int64_t datasize = bpl * cy;
    const std::int64_t memsize = PYX_HEADER_SIZE + datasize;
    if (memsize > INT32_MAX) return PYXERR_NOMEM;

    // The block is the prefix (which holds the alpha handle) followed by the record and its
    // pixels. Because it arrives zeroed, pixels start black, and every field not set below starts
    // at 0: compression, file type, user value, the alpha flag, and the colour map of palette and
    // true-colour images.
    void *block = alloc_zeroed(kPrefixSize + static_cast<std::size_t>(memsize));
    if (!block) return PYXERR_NOMEM;
    // The handle points just past the prefix. PyxDeleteImage gets back to the block's start
    // through prefix_of.
    HIMAGE h = static_cast<BYTE *>(block) + kPrefixSize;
    *phImage = h;

    PYXIMAGE *img = image_of(h);
    img->cx = cx;
    img->cy = cy;
    img->bitsperpixel = bitsperpixel;
    img->imagetype = imagetype;
    img->xres = xres;
    img->yres = yres;
    img->bytesperline = static_cast<LONG>(bpl);
    img->memsize = static_cast<LONG>(memsize);
    img->datasize = static_cast<LONG>(datasize);

    // Gray ramps. A 24-bit image has no map to fill: its ramp would need 2^24
    // entries, so a 24-bit bi-level or gray image keeps an all-zero map.
    if (bitsperpixel <= 8) {
        const LONG n = LONG{1} << bitsperpixel;
        for (LONG k = 0; k < n; ++k) {
            // This is an even ramp from 0 to 255. At 4 bits (n = 16), k = 1 gives 17 and k = 15
            // gives 255; at 1 bit the ramp is 0 and 255.
            const BYTE v = static_cast<BYTE>(k * 255 / (n - 1));
            img->graymap[k] = v;
            // Palette and true-colour images get the gray ramp too, but their colour map stays
            // zero.
            if (imagetype == PYX_IMAGETYPE_BILEVEL || imagetype == PYX_IMAGETYPE_GRAY)
                img->colormap[k] = RGBCOLOR{v, v, v};
        }
    }
    return 0;
}

LONG PyxDeleteImage(HIMAGE hImage)
{
    if (!hImage) return 0;
    // The alpha handle lives in the prefix that is about to be freed, so the plane is deleted
    // first.
    if (HIMAGE alpha = alpha_of(hImage)) PyxDeleteImage(alpha);
    _freemem(prefix_of(hImage));
    return 0;
}

LONG PyxGetImageInfo(HIMAGE hImage, IMAGEINFO *pInfo)
{
    if (!hImage || !pInfo) return PYXERR_PARAM;
    const PYXIMAGE *img = image_of(hImage);
    pInfo->bitsperpixel = img->bitsperpixel;
    pInfo->bytesperline = img->bytesperline;
    pInfo->cx = img->cx;
    pInfo->cy = img->cy;
    pInfo->xres = img->xres;
    pInfo->yres = img->yres;
    pInfo->compression = img->compression;
    pInfo->filetype = img->filetype;
    pInfo->imagetype = img->imagetype;
    pInfo->imagesize = img->bytesperline * img->cy;
    return 0;
}

LONG PyxGetImageAttr(HIMAGE hImage, LONG code, ...)
{
    if (!hImage) return PYXERR_PARAM;
    va_list ap;
    va_start(ap, code);
    // The pointer is taken before the code is looked at, so every call must pass one.
    LONG *pValue = va_arg(ap, LONG *);
    va_end(ap);

    const PYXIMAGE *img = image_of(hImage);
    LONG value;
    switch (code) {
    case PYXATTR_XRES: value = img->xres; break;
    case PYXATTR_YRES: value = img->yres; break;
    case PYXATTR_CX: value = img->cx; break;
    case PYXATTR_CY: value = img->cy; break;
    case PYXATTR_BITSPERPIXEL: value = img->bitsperpixel; break;
    case PYXATTR_BYTESPERLINE: value = img->bytesperline; break;
    case PYXATTR_IMAGETYPE: value = img->imagetype; break;
    case PYXATTR_FILETYPE: value = img->filetype; break;
    case PYXATTR_COMPRESSION: value = img->compression; break;
    case PYXATTR_USERVALUE:
    // Both codes share the single uservalue field.
    case PYXATTR_USERVALUE2: value = img->uservalue; break;
    case PYXATTR_MEMSIZE: {
        // The reported size includes the alpha plane's record.
        LONG size = img->memsize;
        if (HIMAGE alpha = alpha_of(hImage)) size += image_of(alpha)->memsize;
        value = size;
        break;
    }
    // An unknown code fails before the null-pointer test, so the result is PYXERR_PARAM either
    // way.
    default: return PYXERR_PARAM;
    }
    if (!pValue) return PYXERR_PARAM;
    *pValue = value;
    return 0;
}

LONG PyxSetImageAttr(HIMAGE hImage, LONG code, ...)
{
    if (!hImage) return PYXERR_PARAM;
    va_list ap;
    va_start(ap, code);
    const LONG value = va_arg(ap, LONG);
    va_end(ap);

    PYXIMAGE *img = image_of(hImage);
    // Size, depth, bytes per line and memsize cannot be set; they are fixed at creation. Changing
    // imagetype rewrites only the field and leaves both maps as they are.
    switch (code) {
    case PYXATTR_XRES: img->xres = value; break;
    case PYXATTR_YRES: img->yres = value; break;
    case PYXATTR_IMAGETYPE: img->imagetype = value; break;
    case PYXATTR_FILETYPE: img->filetype = value; break;
    case PYXATTR_COMPRESSION: img->compression = value; break;
    case PYXATTR_USERVALUE:
    case PYXATTR_USERVALUE2: img->uservalue = value; break;
    default: return PYXERR_PARAM;
    }
    return 0;
}

BYTE *PyxGetImageDataAddr(HIMAGE hImage, LONG y)
{
    if (!hImage) return nullptr;
    return row_clamped(image_of(hImage), y);
}

LONG PyxSetImageBits(HIMAGE hImage, LONG first, LONG count, const void *pSrc)
{
    if (!hImage) return PYXERR_PARAM;
    if (count <= 0) return 0;
    if (!pSrc) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    const auto *src = static_cast<const BYTE *>(pSrc);
    // The source advances by bytesperline for each row, so it must hold count * bytesperline
    // bytes.
    const std::size_t bpl = static_cast<std::size_t>(img->bytesperline);
    for (LONG i = 0; i < count; ++i, src += bpl) {
        // first + i may pass LONG's range for absurd arguments; clamp first.
        const std::int64_t y = static_cast<std::int64_t>(first) + i;
        // Clamping in 64 bits to [-1, cy] keeps the row number from wrapping when it is narrowed
        // to LONG. With first = INT32_MAX, the second row asks for 2^31, which becomes cy.
        std::memcpy(row_clamped(img, static_cast<LONG>(std::clamp<std::int64_t>(y, -1, img->cy))),
                    src, bpl);
    }
    return 0;
}

// Rows are converted one at a time. Converted rows of formats 1 and 2 may be
// longer than bytesperline (1- and 4-bit rows as gray, any palette row as
// colour); the destination then advances by the converted row's length so
// that no row overwrites the one before, and by bytesperline otherwise.
LONG PyxGetImageBits(HIMAGE hImage, LONG first, LONG count, void *pDst, LONG format)
{
    if (!hImage) return PYXERR_PARAM;
    if (count <= 0) return 0;
    if (format < PYXBITS_RAW || format > PYXBITS_RGB || !pDst) return PYXERR_PARAM;

    PYXIMAGE *img = image_of(hImage);
    const LONG cx = img->cx;
    const LONG bpp = img->bitsperpixel;
    const std::size_t bpl = static_cast<std::size_t>(img->bytesperline);
    std::size_t converted = bpl;
    if (format == PYXBITS_GRAY) converted = static_cast<std::size_t>(cx);
    if (format == PYXBITS_RGB) converted = 3 * static_cast<std::size_t>(cx);
    // The destination stride is the longer of the stored and converted row lengths. With
    // bytesperline 52, a 100-pixel 4-bit row read as gray advances 100 bytes, while a raw read
    // advances 52.
    const std::size_t stride = std::max(bpl, converted);

    auto *dst = static_cast<BYTE *>(pDst);
    for (LONG i = 0; i < count; ++i, dst += stride) {
        const std::int64_t yy = static_cast<std::int64_t>(first) + i;
        const BYTE *src = row_clamped(img, static_cast<LONG>(std::clamp<std::int64_t>(yy, -1, img->cy)));
        if (format == PYXBITS_RAW) {
            std::memcpy(dst, src, bpl);
            continue;
        }
        // Rows of any other depth are skipped: their destination bytes are left untouched, but the
        // stride still advances.
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) continue;
        if (format == PYXBITS_GRAY) {
            if (bpp == 24) {
                // Stored 24-bit pixels are blue, green, red.
                for (LONG x = 0; x < cx; ++x, src += 3) dst[x] = luma(src[0], src[1], src[2]);
            } else if (bpp == 8 && img->imagetype == PYX_IMAGETYPE_GRAY) {
                std::memcpy(dst, src, static_cast<std::size_t>(cx));
            } else if (bpp == 4 && img->imagetype == PYX_IMAGETYPE_GRAY) {
                // For a gray image the colour map holds the creation ramp (its entries cannot be
                // set), so the red channel is the gray value.
                for (LONG x = 0; x < cx; ++x) dst[x] = img->colormap[index_at(src, 4, x)].red;
            } else {
                // graymap follows the colour map, because PyxSetColormapEntries rewrites both
                // together.
                for (LONG x = 0; x < cx; ++x) dst[x] = img->graymap[index_at(src, bpp, x)];
            }
        } else {
            if (bpp == 24) {
                std::memcpy(dst, src, 3 * static_cast<std::size_t>(cx));
            } else {
                BYTE *out = dst;
                for (LONG x = 0; x < cx; ++x, out += 3) {
                    const RGBCOLOR &c = img->colormap[index_at(src, bpp, x)];
                    // Output uses the same blue, green, red order as a 24-bit row, so both paths
                    // give the same layout.
                    out[0] = c.blue;
                    out[1] = c.green;
                    out[2] = c.red;
                }
            }
        }
    }
    return 0;
}

LONG PyxGetImagePixel(HIMAGE hImage, LONG x, LONG y, LONG *pIndex, RGBCOLOR *pColor)
{
    // Preset so that every failure, and every 24-bit pixel, reports an index of -1.
    if (pIndex) *pIndex = -1;
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (x < 0 || x >= img->cx || y < 0 || y >= img->cy) return PYXERR_RANGE;
    const BYTE *r = row(img, y);
    switch (img->bitsperpixel) {
    case 1:
    case 4:
    case 8: {
        const LONG index = index_at(r, img->bitsperpixel, x);
        if (pIndex) *pIndex = index;
        // The colour comes straight from the map. On a true-colour image that uses a palette
        // depth, it is an entry left at zero.
        if (pColor) *pColor = img->colormap[index];
        break;
    }
    case 24:
        if (pColor) {
            const BYTE *p = r + 3 * static_cast<std::size_t>(x);
            *pColor = RGBCOLOR{p[0], p[1], p[2]};
        }
        break;
    default: break;
    }
    return 0;
}

LONG PyxSetImagePixel(HIMAGE hImage, LONG x, LONG y, LONG index, const RGBCOLOR *pColor)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    if (x < 0 || x >= img->cx || y < 0 || y >= img->cy) return PYXERR_RANGE;
    BYTE *r = row(img, y);
    switch (img->bitsperpixel) {
    case 1: {
        // Any nonzero index sets the bit. At x = 10 the mask is 0x20 in byte 1.
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        if (index) r[x >> 3] |= bit;
        else r[x >> 3] &= static_cast<BYTE>(~bit);
        break;
    }
    case 4: {
        BYTE &b = r[x >> 1];
        // Only the low four bits of the index are kept; at 8 bits the value truncates to its low
        // byte.
        const BYTE nib = static_cast<BYTE>(index & 0x0F);
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | nib) : static_cast<BYTE>((b & 0x0F) | (nib << 4));
        break;
    }
    case 8: r[x] = static_cast<BYTE>(index); break;
    case 24: {
        // Only 24-bit pixels need a colour; the palette depths ignore pColor, and 24-bit ignores
        // the index.
        if (!pColor) return PYXERR_PARAM;
        BYTE *p = r + 3 * static_cast<std::size_t>(x);
        p[0] = pColor->blue;
        p[1] = pColor->green;
        p[2] = pColor->red;
        break;
    }
    default: break;
    }
    return 0;
}

namespace {
bool map_range_ok(const PYXIMAGE *img, LONG first, LONG count)
{
    if (first < 0 || count < 0) return false;
    // The 4-bit limit is 16: first 10 with count 6 passes, count 7 fails. The sum is taken in 64
    // bits so that it cannot wrap past the limit.
    const std::int64_t limit = img->bitsperpixel >= 8 ? 256 : (1 << img->bitsperpixel);
    return static_cast<std::int64_t>(first) + count <= limit;
}
} // namespace

LONG PyxGetColormapEntries(HIMAGE hImage, LONG first, LONG count, RGBCOLOR *pColors)
{
    if (!hImage) return PYXERR_PARAM;
    const PYXIMAGE *img = image_of(hImage);
    if (img->imagetype == PYX_IMAGETYPE_TRUECOLOR || !map_range_ok(img, first, count))
        return PYXERR_PARAM;
    // A count of 0 is allowed with a null array and copies nothing.
    if (count > 0 && !pColors) return PYXERR_PARAM;
    std::copy_n(img->colormap + first, count, pColors);
    return 0;
}

LONG PyxSetColormapEntries(HIMAGE hImage, LONG first, LONG count, const RGBCOLOR *pColors)
{
    if (!hImage) return PYXERR_PARAM;
    PYXIMAGE *img = image_of(hImage);
    // Only bi-level and palette images accept new entries; the other two types have no map that
    // can be set.
    if (img->imagetype == PYX_IMAGETYPE_GRAY || img->imagetype == PYX_IMAGETYPE_TRUECOLOR ||
        !map_range_ok(img, first, count))
        return PYXERR_PARAM;
    if (count > 0 && !pColors) return PYXERR_PARAM;
    for (LONG i = 0; i < count; ++i) {
        img->colormap[first + i] = pColors[i];
        // The gray value is recomputed from the colour rather than copied, so PYXBITS_GRAY reads
        // stay consistent with the map.
        img->graymap[first + i] = entry_gray(pColors[i]);
    }
    return 0;
}

LONG PyxCopyImage(HIMAGE hSrc, HIMAGE *phDst)
{
    if (!phDst) return PYXERR_PARAM;
    *phDst = nullptr;
    if (!hSrc) return PYXERR_PARAM;
    const PYXIMAGE *src = image_of(hSrc);
    HIMAGE h = nullptr;
    // The copy is a fresh image: geometry, resolutions, type, pixels and (below) the map carry
    // over. File type, compression, user value and any alpha plane stay at zero.
    const LONG rc = PyxCreateImage(&h, src->cx, src->cy, src->bitsperpixel, src->xres, src->yres,
                                   src->imagetype);
    if (rc != 0) return rc;
    PYXIMAGE *dst = image_of(h);
    std::memcpy(pixels(dst), pixels(src), static_cast<std::size_t>(src->datasize));
    if (src->imagetype != PYX_IMAGETYPE_TRUECOLOR) {
        // Refused (and ignored) for gray images, which already have the ramp.
        PyxSetColormapEntries(h, 0, map_entries(src->bitsperpixel), src->colormap);
    }
    *phDst = h;
    return 0;
}

// 4:1:1 video: 8 bytes carry 4 pixels. The even bytes are the luma values
// (lowest bit cleared). The chroma of the group is spread over the top bits of
// the odd bytes; we gather them into two signed 8-bit components, most
// significant bits first:
//   blue component:  b1 bits 7-6, b3 bits 7-6, b5 bits 7-6, b7 bit 7, then 0
//   red component:   b1 bits 5-4, b3 bits 5-4, b5 bits 5-4, b7 bits 5-4
// Each is read as two's complement (-128..127) around zero chroma and scaled
// by 361/256 (blue) and 456/256 (red), products shifted right arithmetically.
LONG PyxConvertYUV411ToRGB(const void *pSrc, LONG count, void *pDst)
{
    if (count <= 0) return 0;
    if (!pSrc || !pDst) return PYXERR_PARAM;
    const auto *src = static_cast<const BYTE *>(pSrc);
    auto *dst = static_cast<BYTE *>(pDst);
    // Each channel is clamped into 0 to 255 before it is stored as a byte.
    auto limit = [](LONG v) { return static_cast<BYTE>(std::clamp<LONG>(v, 0, 255)); };

    // Each pass reads 8 source bytes and writes up to 4 pixels. A count of 5 reads 16 bytes and
    // writes 15.
    for (LONG done = 0; done < count; src += 8) {
        const LONG cbBits = ((src[1] >> 6) << 6) | ((src[3] >> 6) << 4) | ((src[5] >> 6) << 2) |
                            ((src[7] >> 7) << 1);
        const LONG crBits = (((src[1] >> 4) & 3) << 6) | (((src[3] >> 4) & 3) << 4) |
                            (((src[5] >> 4) & 3) << 2) | ((src[7] >> 4) & 3);
        // Reading the byte as signed centres chroma on zero: cbBits 0xC0 gives -64, so addBlue =
        // (-64 * 361) >> 8 = -91, because the arithmetic shift rounds down.
        const LONG cb = static_cast<std::int8_t>(static_cast<BYTE>(cbBits));
        const LONG cr = static_cast<std::int8_t>(static_cast<BYTE>(crBits));
        const LONG addBlue = (cb * 361) >> 8;
        const LONG addRed = (cr * 456) >> 8;
        for (int k = 0; k < 4 && done < count; ++k, ++done, dst += 3) {
            const LONG y = src[2 * k] & 0xFE;
            const LONG blue = y + addBlue;
            const LONG red = y + addRed;
            // Zero chroma keeps the pixel gray: y = 128 gives red = blue = 128, and green = (436 -
            // 130 - 49) * 128 >> 8 = 128.
            const LONG green = (436 * y - 130 * red - 49 * blue) >> 8;
            dst[0] = limit(blue);
            dst[1] = limit(green);
            dst[2] = limit(red);
        }
    }
    return 0;
}

// The argument is ignored and the result is always 0.
LONG PyxError(LONG) { return 0; }
