// The buffer between a sender that delivers bytes in blocks (the browser) and a reader that
// consumes them as they arrive, and the memory stream that reads from it.
#pragma once

#include "kernel/services/stream.h"

// Always 0 <= readPos <= fill <= capacity; the unread bytes are data[readPos .. fill).
struct ReceiveBuffer {
    unsigned char* data = nullptr;  // null until the first append
    long fill = 0;
    long readPos = 0;
    long capacity = 0;
    int done = 0;       // the sender has delivered its last byte
    long consumed = 0;  // bytes read through the memory stream since it was opened
};

// The largest block a buffer accepts; larger requests are refused like a failed allocation.
constexpr long RBUF_MAX_CAPACITY = 1L << 30;

ReceiveBuffer* rbuf_Create();
int rbuf_Destroy(ReceiveBuffer* buffer);
// Stores as many of the bytes as fit and answers how many it took.
long rbuf_Append(ReceiveBuffer* buffer, const void* bytes, long length);
long rbuf_GetCapacity(const ReceiveBuffer* buffer);
long rbuf_GetUnread(const ReceiveBuffer* buffer);
long rbuf_GetFreeSpace(const ReceiveBuffer* buffer);
int rbuf_IsDone(const ReceiveBuffer* buffer);
int rbuf_AtEnd(const ReceiveBuffer* buffer);
int rbuf_SetDone(ReceiveBuffer* buffer);
int rbuf_Resize(ReceiveBuffer* buffer, long n);
// A new block of n bytes (the current capacity for 0) holding the unread bytes at its start.
// 1, changing nothing, when more than n bytes are unread or no block can be had; else 0.
int rbuf_Reallocate(ReceiveBuffer* buffer, long n);

// A memory stream over a new buffer of the given capacity. A non-null block must come from
// mem_Alloc, holds at least capacity bytes and belongs to the buffer from then on (it is
// freed with it, even when the stream cannot be made).
Stream* strm_OpenMemory(void* data, long capacity);
