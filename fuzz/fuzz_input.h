// The fuzz input as a finished memory stream: what a reader sees once a browser has delivered
// the whole file, so no target needs a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Loads the stream whole as a document of the type, as a view opening a file would, and reads
// every picture's extent. The document takes the stream (none: nothing is done).
inline void fuzz_LoadDocumentFrom(int typeCode, Stream* stream) {
    if (!stream) return;
    Document* doc = doc_Create(typeCode);
    if (!doc) {
        strm_Close(stream);
        return;
    }
    doc_SetStream(doc, stream);
    doc_Load(doc);
    double x1, y1, x2, y2;
    for (int n = 1; n <= doc_GetPictureCount(doc); ++n)
        doc_GetPictureExtent(doc_GetPicture(doc, n), &x1, &y1, &x2, &y2);
    obj_Destroy(doc);
}

// The same for the input as a finished memory stream.
inline void fuzz_LoadDocument(int typeCode, const std::uint8_t* data, std::size_t size) {
    fuzz_LoadDocumentFrom(typeCode, fuzz_OpenStream(data, size));
}

// Streams the input into the document as the plug-in feeds it: blocks of 509 bytes with a step
// after each, then steps on the finished stream until the document is done. A reader that takes
// nothing for 100 blocks in a row is given the end; one that never finishes is a fault. The
// document's stream is set here.
inline void fuzz_StreamDocument(Document* doc, const std::uint8_t* data, std::size_t size) {
    Stream* stream = strm_OpenMemory(nullptr, 8192);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        return;
    }
    doc_SetStream(doc, stream);
    constexpr std::size_t kBlock = 509;
    std::size_t sent = 0;
    int r = doc_LoadIncremental(doc);
    for (int stalled = 0; r == 0 && sent < size && stalled < 100;) {
        const std::size_t want = size - sent < kBlock ? size - sent : kBlock;
        const long taken = rbuf_Append(buffer, data + sent, static_cast<long>(want));
        sent += static_cast<std::size_t>(taken);
        stalled = taken > 0 ? 0 : stalled + 1;
        r = doc_StepIncremental(doc);
    }
    // A document that has finished has closed its stream, and the buffer with it.
    if (r == 0) rbuf_SetDone(buffer);
    for (int steps = 0; r == 0; ++steps) {
        if (steps > 1000000) std::abort();
        r = doc_StepIncremental(doc);
    }
}
