// Null-tolerant wrappers around the runtime heap and byte operations.
#pragma once

#include <cstddef>

void* mem_Alloc(std::size_t size);
// A zero-filled block; the cheap way to get a large cleared one.
void* mem_AllocZeroed(std::size_t size);
void mem_Free(void* p);
void* mem_Set(void* p, int byte, std::size_t n);
void mem_Zero(void* p, std::size_t n);
void* mem_Copy(void* destination, const void* source, std::size_t n);
void* mem_CopyBytes(const void* source, void* destination, std::size_t n);
void* mem_CopyBlock(const void* source, void* destination, std::size_t n);
int mem_Compare(const void* a, const void* b, std::size_t n);
int mem_Compact();
int mem_HostIsBigEndian();

// Allocates count * size bytes when the product fits below `cap`; null otherwise. Sizes that
// come from files go through this before any allocation.
void* mem_AllocArray(std::size_t count, std::size_t size, std::size_t cap);
