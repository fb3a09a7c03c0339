// bmp.cpp -- Windows and OS/2 bitmap files, our own code.
//
// Reading: core (12-byte) and info headers of 16 to 124 bytes; 1, 4, 8 and 24
// bits uncompressed, 16 and 32 bits (plain or with bit-field masks, made true
// colour), RLE8 and RLE4; bottom-up and top-down rows. Writing: an info
// header (40 bytes), bottom-up, 1/4/8 bits with a colour table or 24 bits.
//
// BMP rows are padded to 4 bytes exactly as the image's rows are, so pixel
// rows of 1, 4, 8 and 24 bits move with one copy each.

#include "formats.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace imageio::detail {
namespace {

constexpr Format kBmp = Format::Bmp;
constexpr std::size_t kFileHeader = 14;

enum : std::uint32_t
{
    BI_RGB = 0,
    BI_RLE8 = 1,
    BI_RLE4 = 2,
    BI_BITFIELDS = 3,
    BI_ALPHABITFIELDS = 6
};

std::uint16_t le16(const BYTE *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t le32(const BYTE *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put16(std::vector<BYTE> &out, std::uint32_t v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}
void put32(std::vector<BYTE> &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void set_index(BYTE *row, LONG x, LONG bits, unsigned v)
{
    if (bits == 8) {
        row[x] = static_cast<BYTE>(v);
    } else {
        BYTE &b = row[x >> 1];
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (v & 0x0F))
                    : static_cast<BYTE>((b & 0x0F) | (v & 0x0F) << 4);
    }
}

// Clears the bits past the last pixel and the padding of a copied row, so
// the image holds the same bytes whatever the file had there.
void clear_tail(BYTE *row, LONG cx, LONG bits, LONG bytesperline)
{
    const std::size_t used_bits = static_cast<std::size_t>(cx) * static_cast<std::size_t>(bits);
    const std::size_t full = used_bits / 8;
    if (used_bits % 8) {
        row[full] &= static_cast<BYTE>(0xFF << (8 - used_bits % 8));
        std::memset(row + full + 1, 0, static_cast<std::size_t>(bytesperline) - full - 1);
    } else {
        std::memset(row + full, 0, static_cast<std::size_t>(bytesperline) - full);
    }
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel
{
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint64_t max = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    BYTE operator()(std::uint32_t px) const
    {
        if (max == 0) return 0;
        const std::uint64_t v = (px & mask) >> shift;
        return static_cast<BYTE>((v * 255 + max / 2) / max);
    }
};

struct Header
{
    std::int64_t width = 0;
    std::int64_t height = 0; // positive; topDown says which way
    bool topDown = false;
    unsigned bitcount = 0;
    std::uint32_t compression = BI_RGB;
    std::uint32_t clrUsed = 0;
    LONG xres = 0, yres = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t paletteAt = 0; // offset of the colour table
    std::size_t entrySize = 4; // 3 in core headers
};

// Decodes RLE8 or RLE4 codes into h; with h null, only walks the codes, so
// that a file is judged before its image is allocated. The codes must reach
// the last row: a bitmap that ends early (or is only an end-of-bitmap code)
// is refused rather than read as a blank image of whatever size it claims.
Result decode_rle(std::span<const BYTE> d, std::size_t at, const Header &hd, HIMAGE h,
                  const ReadOptions &options)
{
    const RowOrder order = options.order;
    const LONG cx = static_cast<LONG>(hd.width);
    const LONG cy = static_cast<LONG>(hd.height);
    const LONG bits = hd.compression == BI_RLE8 ? 8 : 4;
    LONG x = 0, y = 0; // y counts from the bottom line
    auto row_of = [&](LONG yy) {
        return PyxGetImageDataAddr(h, image_row(cy - 1 - yy, cy, order));
    };
    auto truncated = [] { return corrupt(kBmp, "the compressed pixel data ends early"); };
    while (y < cy) {
        if (at + 2 > d.size()) return truncated();
        const unsigned n = d[at], c = d[at + 1];
        at += 2;
        if (n > 0) {
            if (!h) {
                x = std::min<LONG>(cx, x + static_cast<LONG>(n));
                continue;
            }
            BYTE *r = row_of(y);
            for (unsigned i = 0; i < n && x < cx; ++i, ++x) {
                const unsigned v = bits == 8 ? c : ((i & 1) ? (c & 0x0F) : (c >> 4));
                set_index(r, x, bits, v);
            }
            continue;
        }
        if (c == 0) { // end of line
            x = 0;
            ++y;
            if (h && cancel_asked(options)) return cancelled();
        } else if (c == 1) { // end of bitmap
            if (y + 1 < cy) {
                return corrupt(kBmp, "the compressed pixel data end at row " + std::to_string(y) +
                                         " of " + std::to_string(cy) +
                                         ": an RLE bitmap must hold its rows");
            }
            return ok();
        } else if (c == 2) { // move right and up
            if (at + 2 > d.size()) return truncated();
            x += d[at];
            y += d[at + 1];
            at += 2;
        } else { // c pixels as they are, padded to a 16-bit boundary
            const std::size_t bytes = bits == 8 ? c : (c + 1) / 2;
            if (at + bytes > d.size()) return truncated();
            if (!h) {
                x = std::min<LONG>(cx, x + static_cast<LONG>(c));
                at += bytes + (bytes & 1);
                continue;
            }
            BYTE *r = row_of(y);
            for (unsigned i = 0; i < c && x < cx; ++i, ++x) {
                const unsigned v = bits == 8
                                       ? d[at + i]
                                       : ((i & 1) ? (d[at + i / 2] & 0x0F) : (d[at + i / 2] >> 4));
                set_index(r, x, bits, v);
            }
            at += bytes + (bytes & 1);
        }
    }
    return ok();
}

// The info or core header at kFileHeader, and the bit-field masks: inside
// headers of 52 bytes and more, else right after a 40-byte header.
Result read_header(std::span<const BYTE> d, Header &hd)
{
    const std::size_t hsize = le32(&d[kFileHeader]);
    if (hsize < 12 || hsize > d.size() - kFileHeader) return corrupt(kBmp, "truncated header");
    const BYTE *p = &d[kFileHeader];
    if (hsize == 12) {
        hd.width = le16(p + 4);
        hd.height = le16(p + 6);
        hd.bitcount = le16(p + 10);
        hd.entrySize = 3;
    } else if (hsize >= 16) {
        hd.width = static_cast<std::int32_t>(le32(p + 4));
        const std::int32_t hgt = static_cast<std::int32_t>(le32(p + 8));
        hd.topDown = hgt < 0;
        hd.height = hd.topDown ? -static_cast<std::int64_t>(hgt) : hgt;
        hd.bitcount = le16(p + 14);
        if (hsize >= 20) hd.compression = le32(p + 16);
        if (hsize >= 32) {
            const auto xr = static_cast<std::int32_t>(le32(p + 24));
            const auto yr = static_cast<std::int32_t>(le32(p + 28));
            hd.xres = xr > 0 ? xr : 0;
            hd.yres = yr > 0 ? yr : 0;
        }
        if (hsize >= 36) hd.clrUsed = le32(p + 32);
    } else {
        return corrupt(kBmp, "unknown header of " + std::to_string(hsize) + " bytes");
    }
    hd.paletteAt = kFileHeader + hsize;

    if (hd.compression == BI_BITFIELDS || hd.compression == BI_ALPHABITFIELDS) {
        if (hd.bitcount != 16 && hd.bitcount != 32) {
            return corrupt(kBmp, "bit-field masks with " + std::to_string(hd.bitcount) + " bits");
        }
        const BYTE *m = p + 40;
        if (hsize < 52) {
            const std::size_t n = hd.compression == BI_ALPHABITFIELDS ? 16 : 12;
            if (hd.paletteAt + n > d.size()) return corrupt(kBmp, "truncated header");
            m = &d[hd.paletteAt];
            hd.paletteAt += n;
        }
        for (int i = 0; i < 3; ++i) hd.masks[i] = le32(m + 4 * (2 - i)); // blue, green, red
    } else if (hd.bitcount == 16) {
        hd.masks[0] = 0x001F, hd.masks[1] = 0x03E0, hd.masks[2] = 0x7C00;
    } else if (hd.bitcount == 32) {
        hd.masks[0] = 0x0000FF, hd.masks[1] = 0x00FF00, hd.masks[2] = 0xFF0000;
    }
    return ok();
}

bool is_rle(const Header &hd)
{
    return hd.compression == BI_RLE8 || hd.compression == BI_RLE4;
}

// What the reader can take: depth, compression, size and data offset.
Result check_header(const Header &hd, std::size_t offBits, std::size_t fileSize)
{
    switch (hd.bitcount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return corrupt(kBmp, std::to_string(hd.bitcount) + " bits per pixel are not supported");
    }
    const bool rle = is_rle(hd);
    if (hd.compression == BI_RLE8 && hd.bitcount != 8) return corrupt(kBmp, "RLE8 needs 8 bits");
    if (hd.compression == BI_RLE4 && hd.bitcount != 4) return corrupt(kBmp, "RLE4 needs 4 bits");
    if (!rle && hd.compression != BI_RGB && hd.compression != BI_BITFIELDS &&
        hd.compression != BI_ALPHABITFIELDS) {
        return corrupt(kBmp, "compression " + std::to_string(hd.compression) + " is not supported");
    }
    if (rle && hd.topDown) return corrupt(kBmp, "compressed files cannot be top-down");
    if (hd.width <= 0 || hd.height <= 0) {
        return corrupt(kBmp, "the image has no pixels (width " + std::to_string(hd.width) +
                                 ", height " + std::to_string(hd.height) + ")");
    }
    if (offBits < hd.paletteAt || offBits > fileSize) {
        return corrupt(kBmp, "the pixel data offset " + std::to_string(offBits) +
                                 " lies outside the file");
    }
    return ok();
}

// The colour table of up to 8 bits; returns its number of entries. Some
// writers claim more entries than they leave room for; what lies before the
// pixel data is the table.
LONG read_colour_table(std::span<const BYTE> d, const Header &hd, std::size_t offBits,
                       std::array<RGBCOLOR, 256> &table)
{
    if (hd.bitcount > 8) return 0;
    std::size_t count = hd.clrUsed ? hd.clrUsed : (std::size_t{1} << hd.bitcount);
    if (count > (std::size_t{1} << hd.bitcount)) count = std::size_t{1} << hd.bitcount;
    const std::size_t room = (offBits - hd.paletteAt) / hd.entrySize;
    if (count > room) count = room;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE *e = &d[hd.paletteAt + i * hd.entrySize];
        table[i] = RGBCOLOR{e[0], e[1], e[2]};
    }
    return static_cast<LONG>(count);
}

// The pixel data of an uncompressed file must all be there.
Result check_uncompressed_size(const Header &hd, std::size_t have)
{
    const std::int64_t need = data_size(hd.width, hd.height, static_cast<LONG>(hd.bitcount));
    if (need >= 0 && static_cast<std::uint64_t>(need) <= have) return ok();
    return corrupt(kBmp, "truncated: " + std::to_string(hd.width) + " x " +
                             std::to_string(hd.height) + " pixels need " +
                             (need < 0 ? std::string("too many") : std::to_string(need)) +
                             " bytes of pixel data, the file has " + std::to_string(have));
}

// Uncompressed rows: 16 and 32 bits through their bit-field masks into true
// colour, the other depths copied as they are.
Result copy_uncompressed(std::span<const BYTE> d, std::size_t offBits, const Header &hd, HIMAGE h,
                         const ReadOptions &options)
{
    const RowOrder order = options.order;
    const LONG cx = static_cast<LONG>(hd.width);
    const LONG cy = static_cast<LONG>(hd.height);
    const LONG bits = hd.bitcount <= 8 ? static_cast<LONG>(hd.bitcount) : 24;
    const std::int64_t fileStride = ((hd.width * hd.bitcount + 31) / 32) * 4;
    IMAGEINFO info;
    PyxGetImageInfo(h, &info);
    const Channel b(hd.masks[0]), g(hd.masks[1]), rr(hd.masks[2]);
    for (LONG i = 0; i < cy; ++i) {
        if (cancel_asked(options)) return cancelled();
        const BYTE *src =
            &d[offBits + static_cast<std::size_t>(i) * static_cast<std::size_t>(fileStride)];
        const LONG picRow = hd.topDown ? i : cy - 1 - i;
        BYTE *dst = PyxGetImageDataAddr(h, image_row(picRow, cy, order));
        if (hd.bitcount == 16 || hd.bitcount == 32) {
            for (LONG x = 0; x < cx; ++x, dst += 3) {
                const std::uint32_t px = hd.bitcount == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
                dst[0] = b(px);
                dst[1] = g(px);
                dst[2] = rr(px);
            }
        } else {
            std::memcpy(dst, src, static_cast<std::size_t>(info.bytesperline));
            clear_tail(dst, cx, bits, info.bytesperline);
        }
    }
    return ok();
}

} // namespace

Result read_bmp(std::span<const BYTE> d, const ReadOptions &options, ImageHolder &image)
{
    if (d.size() < kFileHeader + 4 || d[0] != 'B' || d[1] != 'M') {
        if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return corrupt(kBmp, "truncated header");
        return corrupt(kBmp, "not a BMP file");
    }
    const std::size_t offBits = le32(&d[10]);
    Header hd;
    if (Result r = read_header(d, hd); !r) return r;
    if (Result r = check_header(hd, offBits, d.size()); !r) return r;
    std::array<RGBCOLOR, 256> table{};
    const LONG entries = read_colour_table(d, hd, offBits, table);
    const bool rle = is_rle(hd);
    // What the file can hold is judged before the limits (a truncated file
    // says so, whatever size it claims); RLE codes are walked once without
    // an image, so that the image is allocated only for codes that fill it.
    if (!rle) {
        if (Result r = check_uncompressed_size(hd, d.size() - offBits); !r) return r;
    }
    if (Result r = check_size(kBmp, hd.width, hd.height, 1, options); !r) return r;
    if (rle) {
        if (Result r = decode_rle(d, offBits, hd, nullptr, options); !r) return r;
    }

    LONG bits = hd.bitcount <= 8 ? static_cast<LONG>(hd.bitcount) : 24;
    LONG type = PYX_IMAGETYPE_PALETTE;
    if (bits == 24) {
        type = PYX_IMAGETYPE_TRUECOLOR;
    } else if (entries == (LONG{1} << bits) && is_gray_ramp(table.data(), bits)) {
        type = bits == 1 ? PYX_IMAGETYPE_BILEVEL : PYX_IMAGETYPE_GRAY;
    }
    Result r =
        create_image(kBmp, hd.width, hd.height, bits, type, hd.xres, hd.yres, options, image);
    if (!r) return r;
    HIMAGE h = image.get();
    if (type == PYX_IMAGETYPE_PALETTE) set_palette(h, table.data(), entries);
    if (rle) return decode_rle(d, offBits, hd, h, options);
    return copy_uncompressed(d, offBits, hd, h, options);
}

Result write_bmp(const Source &src, const WriteOptions &, std::vector<BYTE> &out)
{
    const LONG bits = src.bits;
    const std::uint32_t entries =
        src.kind == Kind::TrueColor ? 0 : static_cast<std::uint32_t>(src.entries);
    const std::uint32_t stride = static_cast<std::uint32_t>(src.info.bytesperline);
    const std::uint32_t offBits = static_cast<std::uint32_t>(kFileHeader + 40 + 4 * entries);
    const std::uint64_t fileSize =
        offBits + static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(src.height());
    if (fileSize > UINT32_MAX)
        return fail(PYXERR_TYPE, "BMP: the image is too large for a BMP file");

    out.reserve(static_cast<std::size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(fileSize));
    put32(out, 0);
    put32(out, offBits);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(src.width()));
    put32(out, static_cast<std::uint32_t>(src.height())); // positive: bottom-up
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, BI_RGB);
    put32(out, static_cast<std::uint32_t>(stride * static_cast<std::uint32_t>(src.height())));
    put32(out, static_cast<std::uint32_t>(src.info.xres > 0 ? src.info.xres : 0));
    put32(out, static_cast<std::uint32_t>(src.info.yres > 0 ? src.info.yres : 0));
    put32(out, entries);
    put32(out, 0);
    for (std::uint32_t i = 0; i < entries; ++i) {
        out.push_back(src.map[i].blue);
        out.push_back(src.map[i].green);
        out.push_back(src.map[i].red);
        out.push_back(0);
    }
    for (LONG i = 0; i < src.height(); ++i) {
        const BYTE *row = src.row(src.height() - 1 - i);
        out.insert(out.end(), row, row + stride);
    }
    return ok();
}

} // namespace imageio::detail
