// page.cpp -- what lies under the scanner: the built-in test page or an
// image, and the raw lines the sensor makes of it (FORMATS.md).
#include "spimstk/spimstk.h"

#include <imageio/imageio.h>
#include <pyx/pyx.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace spimstk {

namespace {

// A 5 x 7 dot font: seven rows of five bits, the leftmost dot in bit 4.
struct Glyph
{
    char c;
    BYTE rows[7];
};

constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
};

const Glyph *glyph(char c)
{
    for (const Glyph &g : kFont)
        if (g.c == c) return &g;
    return nullptr; // a blank
}

struct Rgb
{
    BYTE r, g, b;
};

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// The test page, in millimetres from its top-left corner. Every band
// repeats across the width every 64 mm at most, so that the narrowest
// scanner still sees each kind of detail.
class TestPage final : public Page
{
  public:
    double width_mm() const override { return 216.0; }
    double height_mm() const override { return 160.0; }

    void sample(double y0, double y1, double x0, double pitch, int n, BYTE *rgb) const override
    {
        // Two by two points per area: fine lines thinner than an area
        // still darken it, as they would on a sensor element.
        const double dy = y1 - y0;
        for (int i = 0; i < n; ++i) {
            unsigned r = 0, g = 0, b = 0;
            for (int sy = 0; sy < 2; ++sy)
                for (int sx = 0; sx < 2; ++sx) {
                    const Rgb c =
                        at(x0 + (i + 0.25 + 0.5 * sx) * pitch, y0 + (0.25 + 0.5 * sy) * dy);
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            rgb[3 * i] = static_cast<BYTE>((r + 2) / 4);
            rgb[3 * i + 1] = static_cast<BYTE>((g + 2) / 4);
            rgb[3 * i + 2] = static_cast<BYTE>((b + 2) / 4);
        }
    }

  private:
    static Rgb at(double x, double y)
    {
        if (x < 0 || y < 0 || x >= 216.0 || y >= 160.0) return kWhite;
        // Colour bars: eight stripes of 5 mm.
        if (y >= 6 && y < 46) {
            static constexpr Rgb bars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255},
                                            {0, 255, 0},     {255, 0, 255}, {255, 0, 0},
                                            {0, 0, 255},     {0, 0, 0}};
            return bars[static_cast<int>((y - 6) / 5)];
        }
        // Gray ramp: black to white over 64 mm, again and again.
        if (y >= 50 && y < 70) {
            const double f = std::fmod(x, 64.0) / 64.0;
            const auto v = static_cast<BYTE>(std::min(255.0, std::floor(f * 256.0)));
            return {v, v, v};
        }
        // Fine lines, in four 16-mm groups of 1, 0.5, 0.25 and 0.125 mm
        // lines and gaps; vertical above, horizontal below.
        if (y >= 74 && y < 94) {
            const int group = static_cast<int>(std::fmod(x, 64.0) / 16.0);
            const double w = 1.0 / static_cast<double>(1 << group);
            const double t = y < 84 ? x : y;
            return std::fmod(t, 2 * w) < w ? kBlack : kWhite;
        }
        // Large text: dots of 1.5 mm, three lines.
        if (y >= 100 && y < 148) {
            static constexpr const char *lines[3] = {"ZEV SCAN TEST", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                                     "0123456789 -."};
            constexpr double dot = 1.5, lineStep = 16.0, left = 2.0;
            const int line = static_cast<int>((y - 100) / lineStep);
            const double ly = (y - 100) - line * lineStep;
            if (ly >= 7 * dot || x < left) return kWhite;
            const int col = static_cast<int>((x - left) / dot);
            const int ch = col / 6, dx = col % 6;
            const char *text = lines[line];
            if (dx == 5 || ch >= static_cast<int>(std::strlen(text))) return kWhite;
            const Glyph *gl = glyph(text[ch]);
            const int row = static_cast<int>(ly / dot);
            return gl && (gl->rows[row] >> (4 - dx) & 1) ? kBlack : kWhite;
        }
        // A checker strip of 2-mm squares.
        if (y >= 150 && y < 158) {
            const int cx = static_cast<int>(x / 2), cy = static_cast<int>((y - 150) / 2);
            return (cx + cy) % 2 ? kBlack : kWhite;
        }
        return kWhite;
    }
};

// A page from the pixels of an image: each area is the mean of the source
// pixels whose centres fall into it (the nearest one when none does).
class ImagePage final : public Page
{
  public:
    ImagePage(std::vector<BYTE> rgb, int cx, int cy, double dpmm)
        : rgb_(std::move(rgb)), cx_(cx), cy_(cy), dpmm_(dpmm)
    {
    }
    double width_mm() const override { return cx_ / dpmm_; }
    double height_mm() const override { return cy_ / dpmm_; }

    void sample(double y0, double y1, double x0, double pitch, int n, BYTE *rgb) const override
    {
        int ya, yb;
        span(y0, y1, cy_, ya, yb);
        for (int i = 0; i < n; ++i) {
            BYTE *o = rgb + 3 * i;
            int xa, xb;
            span(x0 + i * pitch, x0 + (i + 1) * pitch, cx_, xa, xb);
            if (xa >= xb || ya >= yb) {
                o[0] = o[1] = o[2] = 255;
                continue;
            }
            unsigned long r = 0, g = 0, b = 0, cnt = 0;
            for (int y = ya; y < yb; ++y) {
                const BYTE *p = &rgb_[(static_cast<std::size_t>(y) * cx_ + xa) * 3];
                for (int x = xa; x < xb; ++x, p += 3, ++cnt) {
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            }
            o[0] = static_cast<BYTE>((r + cnt / 2) / cnt);
            o[1] = static_cast<BYTE>((g + cnt / 2) / cnt);
            o[2] = static_cast<BYTE>((b + cnt / 2) / cnt);
        }
    }

  private:
    // Source pixels [a, b) for [m0, m1) millimetres; empty outside.
    void span(double m0, double m1, int limit, int &a, int &b) const
    {
        const double p0 = m0 * dpmm_ - 0.5, p1 = m1 * dpmm_ - 0.5;
        a = static_cast<int>(std::ceil(p0));
        b = static_cast<int>(std::ceil(p1));
        if (b <= a) { // narrower than a pixel: take the nearest
            a = static_cast<int>(std::floor((m0 + m1) / 2 * dpmm_));
            b = a + 1;
        }
        if (m0 < 0 && m1 <= 0) a = b = 0;
        a = std::clamp(a, 0, limit);
        b = std::clamp(b, 0, limit);
        if (m0 >= limit / dpmm_) a = b = limit;
    }

    std::vector<BYTE> rgb_;
    int cx_, cy_;
    double dpmm_;
};

// The resolution of an image that gives none.
constexpr double kImageDpi = 300.0;

// Luminance Y = (77 R + 150 G + 29 B + 128) >> 8, the weights of FORMATS.md.
BYTE luma(const BYTE *p)
{
    return static_cast<BYTE>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
}

// Line art thresholds at the middle gray; the halftone modes dither with a
// 4 x 4 ordered matrix, threshold 16 B + 8 (FORMATS.md).
constexpr int kLineArtThreshold = 128;
constexpr BYTE kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

bool ink_off(BYTE v, unsigned x, ULONG line, bool halftone)
{
    const int threshold = halftone ? kBayer[line & 3][x & 3] * 16 + 8 : kLineArtThreshold;
    return v >= threshold; // a set bit is white
}

unsigned pixels(unsigned widthMM, unsigned dpi)
{
    return widthMM * dpi * 10u / 254u;
}

// The page's colours along one line: n sample areas side by side at a
// resolution, red, green and blue each.
struct LineSampler
{
    const Page &page;
    double y0, y1, xOffsetMM;
    std::vector<BYTE> rgb;

    const BYTE *take(unsigned count, double dpi)
    {
        rgb.assign(3 * static_cast<std::size_t>(count), 255);
        page.sample(y0, y1, xOffsetMM, kMmPerInch / dpi, static_cast<int>(count), rgb.data());
        return rgb.data();
    }
};

// 16M colours deliver bytes per pixel up to this resolution, the
// interleaved stream above it.
constexpr USHORT kColour16MTripletDpi = 200;

// Family 1: blue, red, green per raw pixel at a third of the optical
// resolution; the grey and line-art modes put the luminance into all three.
void encode_type1(LineSampler &sampler, bool colour, USHORT n, BYTE *out)
{
    const unsigned m = n / 3u;
    const BYTE *rgb = sampler.take(m, kOpticalDpi / 3.0);
    for (unsigned k = 0; k < m; ++k) {
        const BYTE *p = &rgb[3 * k];
        if (colour) {
            out[3 * k] = p[2];
            out[3 * k + 1] = p[0];
            out[3 * k + 2] = p[1];
        } else {
            out[3 * k] = out[3 * k + 1] = out[3 * k + 2] = luma(p);
        }
    }
}

// Line art and halftone: a bit a pixel, leftmost in the top bit.
void encode_bits(const BYTE *rgb, unsigned px, ULONG line, bool halftone, BYTE *out)
{
    for (unsigned x = 0; x < px; ++x)
        if (ink_off(luma(&rgb[3 * x]), x, line, halftone))
            out[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
}

// Colour line art and halftone: red, green and blue bytes per eight pixels.
void encode_colour_bits(const BYTE *rgb, unsigned px, ULONG line, bool halftone, BYTE *out)
{
    for (unsigned x = 0; x < px; ++x)
        for (unsigned c = 0; c < 3; ++c)
            if (ink_off(rgb[3 * x + c], x, line, halftone))
                out[3 * (x / 8) + c] |= static_cast<BYTE>(0x80 >> (x % 8));
}

// 16 grey levels: two pixels a byte, the left one in the high nibble.
void encode_gray16(const BYTE *rgb, unsigned px, BYTE *out)
{
    for (unsigned x = 0; x < px; ++x)
        out[x / 2] |= static_cast<BYTE>((luma(&rgb[3 * x]) >> 4) << (x % 2 ? 0 : 4));
}

// A byte a pixel: the luminance shifted down by `shift` bits.
void encode_gray(const BYTE *rgb, unsigned px, int shift, BYTE *out)
{
    for (unsigned x = 0; x < px; ++x) out[x] = static_cast<BYTE>(luma(&rgb[3 * x]) >> shift);
}

// 4096 colours: red, green, blue, red, green, blue as nibbles, high first.
void encode_colour4k(const BYTE *rgb, unsigned px, BYTE *out)
{
    unsigned nib = 0;
    for (unsigned x = 0; x < px; ++x)
        for (unsigned c = 0; c < 3; ++c, ++nib)
            out[nib / 2] |= static_cast<BYTE>((rgb[3 * x + c] >> 4) << (nib % 2 ? 0 : 4));
}

// 256K colours: 6-bit samples, a byte each.
void encode_colour256k(const BYTE *rgb, unsigned px, BYTE *out)
{
    for (unsigned i = 0; i < 3 * px; ++i) out[i] = static_cast<BYTE>(rgb[i] >> 2);
}

// The interleaved stream of n bytes at the optical resolution: green of
// position p at 2p + 1; red between positions 2j - 1 and 2j at 4j; blue
// between 2j and 2j + 1 at 4j + 2.
void encode_colour_stream(LineSampler &sampler, unsigned n, BYTE *out)
{
    const unsigned positions = n / 2u;
    const BYTE *rgb = sampler.take(positions, kOpticalDpi);
    for (unsigned p = 0; p < positions; ++p) out[2 * p + 1] = rgb[3 * p + 1];
    for (unsigned i = 0; i < n; i += 4) {
        const unsigned p = i / 2; // even position
        const unsigned left = p ? p - 1 : 0;
        out[i] = static_cast<BYTE>((rgb[3 * left] + rgb[3 * p] + 1) / 2);
        if (i + 2 < n) {
            const unsigned right = std::min(p + 1, positions - 1);
            out[i + 2] = static_cast<BYTE>((rgb[3 * p + 2] + rgb[3 * right + 2] + 1) / 2);
        }
    }
}

} // namespace

std::unique_ptr<Page> make_test_page()
{
    return std::make_unique<TestPage>();
}

std::unique_ptr<Page> make_image_page(HIMAGE hImage)
{
    IMAGEINFO info{};
    if (!hImage || PyxGetImageInfo(hImage, &info) != 0 || info.cx <= 0 || info.cy <= 0)
        return nullptr;
    const std::size_t cx = static_cast<std::size_t>(info.cx),
                      cy = static_cast<std::size_t>(info.cy);
    const std::size_t stride =
        std::max<std::size_t>(3 * cx, static_cast<std::size_t>(info.bytesperline));
    std::vector<BYTE> row(stride);
    std::vector<BYTE> rgb(3 * cx * cy);
    for (std::size_t y = 0; y < cy; ++y) {
        if (PyxGetImageBits(hImage, static_cast<LONG>(y), 1, row.data(), PYXBITS_RGB) != 0)
            return nullptr;
        BYTE *o = &rgb[3 * cx * y];
        for (std::size_t x = 0; x < cx; ++x) { // blue, green, red -> red, green, blue
            o[3 * x] = row[3 * x + 2];
            o[3 * x + 1] = row[3 * x + 1];
            o[3 * x + 2] = row[3 * x];
        }
    }
    const double dpmm = info.xres > 0 ? info.xres / 1000.0 : kImageDpi / kMmPerInch;
    return std::make_unique<ImagePage>(std::move(rgb), info.cx, info.cy, dpmm);
}

std::unique_ptr<Page> load_page(const std::string &path, std::string *error)
{
    HIMAGE h = nullptr;
    imageio::Result res = imageio::read_file(path, &h);
    if (!res) {
        if (error) *error = path + ": " + res.message;
        return nullptr;
    }
    auto page = make_image_page(h);
    PyxDeleteImage(h);
    if (!page && error) *error = path + ": cannot take the image's pixels";
    return page;
}

void encode_line(const Page &page, BYTE family, const DEVPARAMS &dp, USHORT widthMM,
                 double xOffsetMM, ULONG line, BYTE *out)
{
    const USHORT mode = dp.usScanMode;
    const unsigned vres = dp.usVRes ? dp.usVRes : unsigned{kOpticalDpi};
    LineSampler sampler{
        page, line * kMmPerInch / vres, (line + 1) * kMmPerInch / vres, xOffsetMM, {}};
    const USHORT n = bytes_per_line(family, mode, dp.usHRes, widthMM);
    if (family == kFamilyFixed) return encode_type1(sampler, mode == SPIMODE_COLOR16M, n, out);

    const unsigned px = pixels(widthMM, dp.usHRes);
    // Modes that deliver lines above the optical resolution at that resolution.
    const bool optical = dp.usHRes > kOpticalDpi;
    const unsigned grayPx = optical ? pixels(widthMM, kOpticalDpi) : px;
    const unsigned grayDpi = optical ? kOpticalDpi : dp.usHRes;
    std::memset(out, 0, n);
    switch (mode) {
    case SPIMODE_MONO_TXT:
    case SPIMODE_MONO_HT:
        return encode_bits(sampler.take(px, dp.usHRes), px, line, mode == SPIMODE_MONO_HT, out);
    case SPIMODE_COLOR_HT:
    case SPIMODE_COLOR_TXT:
        return encode_colour_bits(sampler.take(px, dp.usHRes), px, line, mode == SPIMODE_COLOR_HT,
                                  out);
    case SPIMODE_GRAY16:
        return encode_gray16(sampler.take(grayPx, grayDpi), grayPx, out);
    case SPIMODE_GRAY256:
        return encode_gray(sampler.take(grayPx, grayDpi), grayPx, 0, out);
    case SPIMODE_COLOR4K:
        return encode_colour4k(sampler.take(px, dp.usHRes), px, out);
    case SPIMODE_COLOR256K:
        return encode_colour256k(sampler.take(px, dp.usHRes), px, out);
    case SPIMODE_COLOR16M:
        if (dp.usHRes <= kColour16MTripletDpi) {
            std::memcpy(out, sampler.take(px, dp.usHRes), 3 * static_cast<std::size_t>(px));
            return;
        }
        return encode_colour_stream(sampler, n, out);
    default: // 64 grey levels: 6-bit samples; the unnamed modes: 8-bit grey
        return encode_gray(sampler.take(px, dp.usHRes), px, mode == SPIMODE_GRAY64 ? 2 : 0, out);
    }
}

} // namespace spimstk
