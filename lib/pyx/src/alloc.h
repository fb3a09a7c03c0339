// alloc.h -- allocation helpers the library's sources share.
#pragma once

#include <cstddef>

namespace pyx {

// A block from _allocmem's family, cleared to zero (released with _freemem).
void *alloc_zeroed(std::size_t size);

} // namespace pyx
