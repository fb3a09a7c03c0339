// crc.cpp -- CRC-32 a byte at a time through a 256-entry table.

#include "crc.h"

#include <array>

namespace zevtest {

namespace {

// Each entry is its index shifted right eight times, XORing in the reflected polynomial whenever
// the bit shifted out is 1.
constexpr std::array<std::uint32_t, 256> make_table()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kTable = make_table();

static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);

} // namespace

std::uint32_t crc32(const void *data, std::size_t n, std::uint32_t crc)
{
    // Inverting in and out lets an earlier result come back in as the running value; the default 0
    // presets all ones.
    crc = ~crc;
    const auto *p = static_cast<const std::uint8_t *>(data);
    for (std::size_t i = 0; i < n; ++i) crc = kTable[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace zevtest
