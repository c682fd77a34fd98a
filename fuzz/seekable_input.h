// The fuzz input as a seekable file stream over memory, for readers that seek (TIFF, the GTX
// header's data offset, rows read on demand): a receive buffer cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kernel/services/stream.h"

// Null for an empty input (or when memory runs out). The data must outlive the stream.
inline Stream* fuzz_OpenSeekable(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return nullptr;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return nullptr;
    Stream* stream = strm_Alloc();
    if (!stream) {
        std::fclose(file);
        return nullptr;
    }
    strm_InitFileOps(stream);
    stream->handle = file;
    return stream;
}
