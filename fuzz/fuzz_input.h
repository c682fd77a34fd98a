// The fuzz input as a finished memory stream: what a reader sees once a browser has delivered
// the whole file, so no target needs a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"

// Null when the input is larger than a receive buffer takes (or memory runs out).
inline Stream* fuzz_OpenStream(const std::uint8_t* data, std::size_t size) {
    if (size > static_cast<std::size_t>(RBUF_MAX_CAPACITY)) return nullptr;
    const long length = static_cast<long>(size);
    Stream* stream = strm_OpenMemory(mem_Alloc(size), length);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        return nullptr;
    }
    rbuf_Append(buffer, data, length);
    rbuf_SetDone(buffer);
    return stream;
}
