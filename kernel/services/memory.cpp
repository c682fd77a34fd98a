#include "kernel/services/memory.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

void* mem_Alloc(std::size_t size) {
    // A size of 0 still asks for one byte, so null means failure alone.
    return std::malloc(size ? size : 1);
}

void* mem_AllocZeroed(std::size_t size) {
    // The runtime hands over fresh pages already zeroed, so a large block costs no fill.
    return std::calloc(size ? size : 1, 1);
}

void mem_Free(void* p) {
    std::free(p);
}

void* mem_Set(void* p, int byte, std::size_t n) {
    if (!p) return nullptr;
    return std::memset(p, byte, n);
}

void mem_Zero(void* p, std::size_t n) {
    if (p) std::memset(p, 0, n);
}

void* mem_Copy(void* destination, const void* source, std::size_t n) {
    if (!destination || !source) return nullptr;
    return std::memcpy(destination, source, n);
}

void* mem_CopyBytes(const void* source, void* destination, std::size_t n) {
    return mem_Copy(destination, source, n);
}

void* mem_CopyBlock(const void* source, void* destination, std::size_t n) {
    return mem_Copy(destination, source, n);
}

int mem_Compare(const void* a, const void* b, std::size_t n) {
    if (!a || !b) return 0;
    int r = std::memcmp(a, b, n);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Hands the C runtime's free memory back to the system.
int mem_Compact() {
#ifdef _WIN32
    _heapmin();
#else
    malloc_trim(0);
#endif
    return 0;
}

int mem_HostIsBigEndian() {
    const std::uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0 ? 1 : 0;
}

void* mem_AllocArray(std::size_t count, std::size_t size, std::size_t cap) {
    // Dividing avoids an overflowing product: with cap 100 and size 8 the limit is 12, so 13 is
    // refused.
    if (size != 0 && count > cap / size) return nullptr;
    return mem_Alloc(count * size);
}
