// pnm.cpp -- portable bitmap, graymap and pixmap files, our own code.
//
// Reading: P1 to P6. Bitmaps become bi-level images (PBM's 1 is black, the
// image's index 1 is white, so bits are inverted), graymaps with maxval 15
// 4-bit gray, other graymaps 8-bit gray, pixmaps true colour. Samples of
// other maxvals (16-bit ones too) are scaled to 0..255 with rounding; a
// sample above maxval counts as maxval. Only the first image of a file is
// read. Writing: P4 for a 1-bit gray ramp, P5 for 4-bit (maxval 15) and
// 8-bit gray, P6 for everything else (palette images by their colours).

#include "formats.h"

#include <cstdio>

namespace imageio::detail {
namespace {

constexpr Format kPnm = Format::Pnm;

class Parser
{
  public:
    explicit Parser(std::span<const BYTE> d) : d_(d) {}

    bool at_end() const { return pos_ >= d_.size(); }
    std::size_t pos() const { return pos_; }
    std::size_t left() const { return d_.size() - pos_; }
    const BYTE *here() const { return d_.data() + pos_; }
    void skip(std::size_t n) { pos_ += n; }

    // Skips white space and comments.
    void skip_space()
    {
        while (pos_ < d_.size()) {
            const BYTE c = d_[pos_];
            if (c == '#') {
                while (pos_ < d_.size() && d_[pos_] != '\n' && d_[pos_] != '\r') ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos_;
            } else {
                return;
            }
        }
    }

    // A decimal number after optional white space; false when there is none
    // or it exceeds `max`.
    bool number(std::uint32_t &v, std::uint32_t max)
    {
        skip_space();
        if (pos_ >= d_.size() || d_[pos_] < '0' || d_[pos_] > '9') return false;
        std::uint64_t acc = 0;
        while (pos_ < d_.size() && d_[pos_] >= '0' && d_[pos_] <= '9') {
            acc = acc * 10 + (d_[pos_++] - '0');
            if (acc > max) return false;
        }
        v = static_cast<std::uint32_t>(acc);
        return true;
    }

    // A plain-PBM bit: a single 0 or 1, separators optional.
    bool bit(unsigned &v)
    {
        skip_space();
        if (pos_ >= d_.size() || (d_[pos_] != '0' && d_[pos_] != '1')) return false;
        v = d_[pos_++] - '0';
        return true;
    }

  private:
    std::span<const BYTE> d_;
    std::size_t pos_ = 0;
};

bool is_space(BYTE c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

struct PnmHeader
{
    bool plain = false, bitmap = false, pixmap = false;
    std::uint32_t width = 0, height = 0, maxval = 1;
};

// The header after the magic, up to the pixel data.
Result read_header(Parser &in, PnmHeader &hd)
{
    if (!in.number(hd.width, INT32_MAX) || !in.number(hd.height, INT32_MAX)) {
        return in.at_end() ? corrupt(kPnm, "truncated header")
                           : corrupt(kPnm, "bad width or height");
    }
    if (!hd.bitmap && !in.number(hd.maxval, 65535)) {
        return in.at_end() ? corrupt(kPnm, "truncated header") : corrupt(kPnm, "bad maxval");
    }
    if (hd.width == 0 || hd.height == 0) {
        return corrupt(kPnm, "the image has no pixels (width " + std::to_string(hd.width) +
                                 ", height " + std::to_string(hd.height) + ")");
    }
    if (hd.maxval == 0) return corrupt(kPnm, "maxval 0");
    if (!hd.plain) {
        // Exactly one white-space byte ends the header of a raw file.
        if (in.at_end()) return corrupt(kPnm, "truncated header");
        if (!is_space(*in.here())) return corrupt(kPnm, "no white space after the header");
        in.skip(1);
    }
    return ok();
}

// What the file must hold at the least: raw rows of bytes, or one character
// a bit in plain bitmaps and two a sample in other plain files.
Result check_data_size(const PnmHeader &hd, std::size_t have)
{
    const std::uint64_t channels = hd.pixmap ? 3 : 1;
    const std::uint64_t sampleBytes = hd.maxval > 255 ? 2 : 1;
    const std::uint64_t samples = static_cast<std::uint64_t>(hd.width) * hd.height * channels;
    std::uint64_t need;
    if (hd.plain) {
        need = hd.bitmap ? samples : samples * 2 - 1;
    } else {
        need = hd.bitmap ? (static_cast<std::uint64_t>(hd.width) + 7) / 8 * hd.height
                         : samples * sampleBytes;
    }
    if (need <= have) return ok();
    return corrupt(kPnm, "truncated: " + std::to_string(hd.width) + " x " +
                             std::to_string(hd.height) + " pixels need " + std::to_string(need) +
                             " bytes of pixel data, the file has " + std::to_string(have));
}

// The pixel data into the image's rows, a row at a time.
class PixelReader
{
  public:
    PixelReader(Parser &in, const PnmHeader &hd, LONG bits) : in_(in), hd_(hd), bits_(bits) {}

    Result row(BYTE *row, LONG cx)
    {
        if (hd_.bitmap && !hd_.plain) {
            const std::size_t n = (static_cast<std::size_t>(cx) + 7) / 8;
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<BYTE>(~in_.here()[i]);
            if (cx % 8) row[n - 1] &= static_cast<BYTE>(0xFF << (8 - cx % 8));
            in_.skip(n);
            return ok();
        }
        if (hd_.bitmap) return plain_bits(row, cx);
        if (hd_.pixmap) return colours(row, cx);
        return grays(row, cx);
    }

  private:
    Result plain_bits(BYTE *row, LONG cx)
    {
        for (LONG x = 0; x < cx; ++x) {
            unsigned v;
            if (!in_.bit(v)) {
                return in_.at_end() ? corrupt(kPnm, "truncated pixel data")
                                    : corrupt(kPnm, "bad bit");
            }
            if (!v) row[x >> 3] = static_cast<BYTE>(row[x >> 3] | 0x80 >> (x & 7));
        }
        return ok();
    }

    Result colours(BYTE *row, LONG cx)
    {
        for (LONG x = 0; x < cx; ++x) {
            BYTE rgb[3];
            for (BYTE &s : rgb) {
                if (Result e = sample(s); !e) return e;
            }
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
        return ok();
    }

    Result grays(BYTE *row, LONG cx)
    {
        for (LONG x = 0; x < cx; ++x) {
            BYTE v;
            if (Result e = sample(v); !e) return e;
            if (bits_ == 4) {
                row[x >> 1] = static_cast<BYTE>(row[x >> 1] | ((x & 1) ? v : v << 4));
            } else {
                row[x] = v;
            }
        }
        return ok();
    }

    BYTE scale(std::uint32_t v) const
    {
        if (v > hd_.maxval) v = hd_.maxval;
        if (hd_.maxval == 255 || (bits_ == 4)) return static_cast<BYTE>(v);
        return static_cast<BYTE>((static_cast<std::uint64_t>(v) * 255 + hd_.maxval / 2) /
                                 hd_.maxval);
    }

    Result sample(BYTE &out)
    {
        std::uint32_t v = 0;
        if (hd_.plain) {
            if (!in_.number(v, UINT32_MAX >> 1)) {
                return in_.at_end() ? corrupt(kPnm, "truncated pixel data")
                                    : corrupt(kPnm, "bad sample");
            }
        } else if (hd_.maxval > 255) {
            v = static_cast<std::uint32_t>(in_.here()[0] << 8 | in_.here()[1]);
            in_.skip(2);
        } else {
            v = *in_.here();
            in_.skip(1);
        }
        out = scale(v);
        return ok();
    }

    Parser &in_;
    const PnmHeader &hd_;
    LONG bits_;
};

} // namespace

Result read_pnm(std::span<const BYTE> d, const ReadOptions &options, ImageHolder &image)
{
    if (d.size() < 2 || d[0] != 'P' || d[1] < '1' || d[1] > '6')
        return corrupt(kPnm, "not a PNM file");
    const int kind = d[1] - '0';
    PnmHeader hd;
    hd.plain = kind <= 3;
    hd.bitmap = kind == 1 || kind == 4;
    hd.pixmap = kind == 3 || kind == 6;
    Parser in(d);
    in.skip(2);
    if (Result r = read_header(in, hd); !r) return r;
    if (Result r = check_data_size(hd, in.left()); !r) return r;

    LONG bits = 24, type = PYX_IMAGETYPE_TRUECOLOR;
    if (hd.bitmap) {
        bits = 1, type = PYX_IMAGETYPE_BILEVEL;
    } else if (!hd.pixmap) {
        bits = hd.maxval == 15 ? 4 : 8, type = PYX_IMAGETYPE_GRAY;
    }
    Result r = create_image(kPnm, hd.width, hd.height, bits, type, 0, 0, options, image);
    if (!r) return r;
    HIMAGE h = image.get();
    const LONG cx = static_cast<LONG>(hd.width), cy = static_cast<LONG>(hd.height);
    PixelReader pixels(in, hd, bits);
    for (LONG y = 0; y < cy; ++y) {
        if (cancel_asked(options)) return cancelled();
        if (Result e = pixels.row(PyxGetImageDataAddr(h, image_row(y, cy, options.order)), cx); !e)
            return e;
    }
    return ok();
}

Result write_pnm(const Source &src, const WriteOptions &, std::vector<BYTE> &out)
{
    const LONG cx = src.width(), cy = src.height();
    char head[64];
    int n;
    const bool gray = src.kind == Kind::Gray;
    if (gray && src.bits == 1) {
        n = std::snprintf(head, sizeof head, "P4\n%d %d\n", static_cast<int>(cx),
                          static_cast<int>(cy));
    } else if (gray) {
        n = std::snprintf(head, sizeof head, "P5\n%d %d\n%d\n", static_cast<int>(cx),
                          static_cast<int>(cy), src.bits == 4 ? 15 : 255);
    } else {
        n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", static_cast<int>(cx),
                          static_cast<int>(cy));
    }
    out.assign(head, head + n);

    std::vector<BYTE> line(static_cast<std::size_t>(cx) * 3);
    for (LONG y = 0; y < cy; ++y) {
        const BYTE *row = src.row(y);
        if (gray && src.bits == 1) {
            const std::size_t bytes = src.row_bytes();
            for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<BYTE>(~row[i]));
            if (cx % 8) out.back() &= static_cast<BYTE>(0xFF << (8 - cx % 8));
        } else if (gray && src.bits == 4) {
            for (LONG x = 0; x < cx; ++x) out.push_back(static_cast<BYTE>(index_at(row, x, 4)));
        } else if (gray) {
            out.insert(out.end(), row, row + cx);
        } else {
            row_to_bgr(src, row, line.data());
            for (LONG x = 0; x < cx; ++x) {
                out.push_back(line[3 * static_cast<std::size_t>(x) + 2]);
                out.push_back(line[3 * static_cast<std::size_t>(x) + 1]);
                out.push_back(line[3 * static_cast<std::size_t>(x)]);
            }
        }
    }
    return ok();
}

} // namespace imageio::detail
