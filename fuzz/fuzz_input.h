// The fuzz input as a finished memory stream: what a reader sees once a browser has delivered
// the whole file, so no target needs a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "documents/document.h"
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

// Loads the input whole as a document of the type, as a view opening a file would, and reads
// every picture's extent.
inline void fuzz_LoadDocument(int typeCode, const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(typeCode);
    if (!doc) return;
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        doc_SetStream(doc, stream);
        doc_Load(doc);
        double x1, y1, x2, y2;
        for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
            doc_GetPictureExtent(doc_GetPicture(doc, n), &x1, &y1, &x2, &y2);
    }
    obj_Destroy(doc);
}
