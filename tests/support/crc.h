// crc.h -- the one CRC of the tests: CRC-32 as zlib and PNG compute it
// (reflected polynomial 0xEDB88320, register preset to all ones, result
// inverted). Every golden checksum of the suites folds its results with it.
//
// crc32(b, crc32(a)) equals the CRC of a followed by b, so results can be
// folded in one call at a time; Crc32 is the same running value as a class.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zevtest {

std::uint32_t crc32(const void *data, std::size_t n, std::uint32_t crc = 0);

// The CRC of an integer's bytes as they lie in memory (the golden constants
// were taken on a little-endian machine).
template <class Int> std::uint32_t crc_of(Int v, std::uint32_t crc)
{
    return crc32(&v, sizeof v, crc);
}

class Crc32
{
  public:
    void add(const void *data, std::size_t n) { crc_ = crc32(data, n, crc_); }
    template <class Int> void add_int(Int v) { crc_ = crc_of(v, crc_); }
    std::uint32_t value() const { return crc_; }

  private:
    std::uint32_t crc_ = 0;
};

} // namespace zevtest
