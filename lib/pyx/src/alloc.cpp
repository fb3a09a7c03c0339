// alloc.cpp -- the library's memory: thin wrappers over the process heap.
//
// Every block carries a 16-byte header with its size and origin. Small
// blocks come from malloc. Large ones (image rows of whole pages) are mapped
// directly and advised to use huge pages: a fresh 48 MB picture then costs a
// few dozen page faults instead of twelve thousand, and its memory is known
// to be zero, which image creation relies on to skip clearing it.

#include "alloc.h"

#include <pyx/pyx.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHeader = 16;
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;
constexpr std::uint64_t kFromMalloc = 0x6d616c6c6f63ULL;
constexpr std::uint64_t kFromMap = 0x6d6d6170ULL;

struct Header {
    std::size_t size; // bytes usable by the caller
    std::uint64_t origin;
};
static_assert(sizeof(Header) == kHeader);

Header *header_of(void *block) { return reinterpret_cast<Header *>(static_cast<char *>(block) - kHeader); }

// Huge pages need a mapping that starts on a 2 MB boundary: map 2 MB more
// than needed and give back the unaligned head and the tail.
void *from_map(std::size_t size)
{
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    const std::size_t total = size + kHeader;
    if (total > SIZE_MAX - kHuge) return nullptr;
    void *raw = mmap(nullptr, total + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t end = start + total + kHuge;
    const std::uintptr_t aligned = (start + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
    const std::uintptr_t keptEnd = (aligned + total + kPage - 1) & ~(kPage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    if (keptEnd < end) munmap(reinterpret_cast<void *>(keptEnd), end - keptEnd);
    void *p = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, total, MADV_HUGEPAGE);
#endif
    auto *h = static_cast<Header *>(p);
    h->size = size;
    h->origin = kFromMap;
    return static_cast<char *>(p) + kHeader;
}

void *from_malloc(std::size_t size, bool zero)
{
    if (size > SIZE_MAX - kHeader) return nullptr;
    void *p = zero ? std::calloc(1, size + kHeader) : std::malloc(size + kHeader);
    if (!p) return nullptr;
    auto *h = static_cast<Header *>(p);
    h->size = size;
    h->origin = kFromMalloc;
    return static_cast<char *>(p) + kHeader;
}

} // namespace

namespace pyx {

void *alloc_zeroed(std::size_t size)
{
    if (size >= kLargeBlock) return from_map(size); // mapped memory is zero
    return from_malloc(size, true);
}

} // namespace pyx

void *_allocmem(size_t size)
{
    if (size >= kLargeBlock) return from_map(size);
    return from_malloc(size, false);
}

void _freemem(void *block)
{
    if (!block) return;
    Header *h = header_of(block);
    if (h->origin == kFromMap) munmap(h, h->size + kHeader);
    else std::free(h);
}

void *_reallocmem(void *block, size_t size)
{
    if (!block) return _allocmem(size);
    Header *h = header_of(block);
    if (h->origin == kFromMalloc && size < kLargeBlock) {
        void *p = std::realloc(h, size + kHeader);
        if (!p) return nullptr;
        static_cast<Header *>(p)->size = size;
        return static_cast<char *>(p) + kHeader;
    }
    void *fresh = _allocmem(size);
    if (!fresh) return nullptr;
    std::memcpy(fresh, block, h->size < size ? h->size : size);
    _freemem(block);
    return fresh;
}
