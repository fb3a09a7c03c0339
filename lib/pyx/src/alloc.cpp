// alloc.cpp -- the library's memory: thin wrappers over the process heap.

#include <pyx/pyx.h>

#include <cstdlib>

void *_allocmem(size_t size) { return std::malloc(size == 0 ? 1 : size); }

void *_reallocmem(void *block, size_t size) { return std::realloc(block, size == 0 ? 1 : size); }

void _freemem(void *block) { std::free(block); }
