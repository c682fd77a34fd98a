// A TIFF file in memory for the TIFF library's client procedures, so that the benchmarks write
// their inputs and the reference side reads them without touching the disc.
#pragma once

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <string>

// The bytes and the position the library reads or writes at.
struct BenchTiffMemory {
    std::string* bytes;
    std::size_t position = 0;
};

namespace bench_tiff_memory {

inline BenchTiffMemory* fileOf(thandle_t handle) {
    return static_cast<BenchTiffMemory*>(handle);
}

inline tmsize_t read(thandle_t handle, void* buffer, tmsize_t size) {
    BenchTiffMemory* f = fileOf(handle);
    const std::size_t left = f->position < f->bytes->size() ? f->bytes->size() - f->position : 0;
    const std::size_t n = std::size_t(size) < left ? std::size_t(size) : left;
    std::memcpy(buffer, f->bytes->data() + f->position, n);
    f->position += n;
    return tmsize_t(n);
}

inline tmsize_t write(thandle_t handle, void* buffer, tmsize_t size) {
    BenchTiffMemory* f = fileOf(handle);
    if (f->bytes->size() < f->position + std::size_t(size))
        f->bytes->resize(f->position + std::size_t(size));
    std::memcpy(f->bytes->data() + f->position, buffer, std::size_t(size));
    f->position += std::size_t(size);
    return size;
}

inline toff_t seek(thandle_t handle, toff_t offset, int whence) {
    BenchTiffMemory* f = fileOf(handle);
    const std::size_t base = whence == SEEK_CUR   ? f->position
                             : whence == SEEK_END ? f->bytes->size()
                                                  : 0;
    f->position = base + std::size_t(offset);
    return toff_t(f->position);
}

inline int close(thandle_t) {
    return 0;
}

inline toff_t size(thandle_t handle) {
    return toff_t(fileOf(handle)->bytes->size());
}

inline int map(thandle_t, void**, toff_t*) {
    return 0;
}

inline void unmap(thandle_t, void*, toff_t) {}

}  // namespace bench_tiff_memory

// Opens the memory as a TIFF file with the library's mode string ("r", "w", ...); a file only
// read is never written to, so its bytes may be a constant string's.
inline TIFF* bench_OpenTiffMemory(BenchTiffMemory* file, const char* mode) {
    namespace m = bench_tiff_memory;
    file->position = 0;
    return TIFFClientOpen("memory", mode, file, m::read, m::write, m::seek, m::close, m::size,
                          m::map, m::unmap);
}
