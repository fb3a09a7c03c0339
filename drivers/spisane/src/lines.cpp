// lines.cpp -- raw lines of the scanner's formats made from SANE frames.
//
// A frame line is first brought to 8-bit samples (gray or RGB; 16-bit
// samples keep their high byte, 1-bit samples become 0 for SANE's black and
// 255 for white), then written in the raw format of the mode
// (drivers/spimstk/FORMATS.md, family 4): a byte a pixel for 256 grey
// levels, R G B triplets for 16M colours, eight pixels a byte with a set bit
// for white in line art. Lines longer than the reported raw length are cut,
// shorter ones filled with zeros, as the simulated scanner does. 1-bit gray
// into line art is the common case and skips the detour: the bits are only
// inverted.
#include "spisane/spisane.h"

#include <algorithm>
#include <cstring>

namespace spisane {

namespace {

bool mono(USHORT mode)
{
    return mode == SPIMODE_MONO_TXT || mode == SPIMODE_MONO_HT;
}

bool colour(USHORT mode)
{
    return mode == SPIMODE_COLOR16M;
}

// Samples of one channel (every `step`-th, starting at `first`) as 8 bits.
void to8(const BYTE *line, int depth, std::size_t first, std::size_t step, std::size_t n, BYTE *out)
{
    if (depth == 16) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint16_t v;
            std::memcpy(&v, line + 2 * (first + i * step), 2); // native byte order
            out[i] = static_cast<BYTE>(v >> 8);
        }
    } else if (depth == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = first + i * step;
            out[i] = (line[k / 8] >> (7 - k % 8)) & 1 ? 0 : 255;
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) out[i] = line[first + i * step];
    }
}

BYTE luminance(const BYTE *rgb)
{
    return static_cast<BYTE>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2] + 128) >> 8);
}

} // namespace

LineAssembler::LineAssembler(USHORT modeBit, ULONG rawBytes)
    : mode_(modeBit), rawBytes_(rawBytes), raw_(rawBytes)
{
}

void LineAssembler::begin_frame(const SANE_Parameters &p)
{
    params_ = p;
    stride_ = p.bytes_per_line > 0 ? static_cast<std::size_t>(p.bytes_per_line) : 1;
    frameLine_.assign(stride_, 0);
    have_ = 0;
}

bool LineAssembler::feed(const BYTE *data, std::size_t n, const Emit &emit)
{
    for (std::size_t i = 0; i < n;) {
        const std::size_t take = std::min(n - i, stride_ - have_);
        std::memcpy(frameLine_.data() + have_, data + i, take);
        have_ += take;
        i += take;
        if (have_ == stride_) {
            have_ = 0;
            if (!line_done(emit)) return false;
        }
    }
    return true;
}

bool LineAssembler::line_done(const Emit &emit)
{
    const auto px = static_cast<std::size_t>(std::max(params_.pixels_per_line, 0));
    const int depth = params_.depth;
    const BYTE *line = frameLine_.data();
    switch (params_.format) {
    case SANE_FRAME_GRAY:
        if (depth == 1 && mono(mode_)) {
            // SANE's 1 is black, ours is white: invert, unused bits 0.
            std::fill(raw_.begin(), raw_.end(), BYTE{0});
            const std::size_t bytes = std::min<std::size_t>((px + 7) / 8, rawBytes_);
            for (std::size_t i = 0; i < bytes; ++i) raw_[i] = static_cast<BYTE>(~line[i]);
            if (bytes == (px + 7) / 8 && px % 8)
                raw_[bytes - 1] &= static_cast<BYTE>(0xFF00u >> (px % 8));
            return emit(raw_.data());
        }
        samples_.resize(px);
        to8(line, depth, 0, 1, px, samples_.data());
        encode_gray(samples_.data(), px);
        return emit(raw_.data());
    case SANE_FRAME_RGB:
        samples_.resize(3 * px);
        to8(line, depth, 0, 1, 3 * px, samples_.data());
        encode_rgb(samples_.data(), px);
        return emit(raw_.data());
    case SANE_FRAME_RED:
    case SANE_FRAME_GREEN:
    case SANE_FRAME_BLUE: {
        auto &plane = planes_[params_.format - SANE_FRAME_RED];
        plane.emplace_back(px);
        to8(line, depth, 0, 1, px, plane.back().data());
        // A line is whole once all three colours have it; the frames come
        // one after the other, so that is while the last one arrives.
        while (planeNext_ < planes_[0].size() && planeNext_ < planes_[1].size() &&
               planeNext_ < planes_[2].size()) {
            const std::size_t n =
                std::min({planes_[0][planeNext_].size(), planes_[1][planeNext_].size(),
                          planes_[2][planeNext_].size()});
            samples_.resize(3 * n);
            for (std::size_t i = 0; i < n; ++i)
                for (int c = 0; c < 3; ++c) samples_[3 * i + c] = planes_[c][planeNext_][i];
            for (auto &p : planes_) std::vector<BYTE>().swap(p[planeNext_]);
            ++planeNext_;
            encode_rgb(samples_.data(), n);
            if (!emit(raw_.data())) return false;
        }
        return true;
    }
    default:
        return true; // formats of no use to a scanner of this kind
    }
}

void LineAssembler::encode_gray(const BYTE *gray, std::size_t n)
{
    std::fill(raw_.begin(), raw_.end(), BYTE{0});
    if (mono(mode_)) {
        n = std::min<std::size_t>(n, std::size_t{rawBytes_} * 8);
        for (std::size_t i = 0; i < n; ++i)
            if (gray[i] >= 128) raw_[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
    } else if (colour(mode_)) {
        n = std::min<std::size_t>(n, rawBytes_ / 3);
        for (std::size_t i = 0; i < n; ++i)
            raw_[3 * i] = raw_[3 * i + 1] = raw_[3 * i + 2] = gray[i];
    } else {
        std::memcpy(raw_.data(), gray, std::min<std::size_t>(n, rawBytes_));
    }
}

void LineAssembler::encode_rgb(const BYTE *rgb, std::size_t n)
{
    std::fill(raw_.begin(), raw_.end(), BYTE{0});
    if (colour(mode_)) {
        std::memcpy(raw_.data(), rgb, std::min<std::size_t>(3 * n, rawBytes_));
    } else if (mono(mode_)) {
        n = std::min<std::size_t>(n, std::size_t{rawBytes_} * 8);
        for (std::size_t i = 0; i < n; ++i)
            if (luminance(rgb + 3 * i) >= 128) raw_[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
    } else {
        n = std::min<std::size_t>(n, rawBytes_);
        for (std::size_t i = 0; i < n; ++i) raw_[i] = luminance(rgb + 3 * i);
    }
}

} // namespace spisane
