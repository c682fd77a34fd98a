/*
 * Bytes enter at fill through rbuf_Append and leave at readPos through the mem functions, which
 * strm_OpenMemory installs as a stream's slots. Read bytes keep their place until the next append
 * or reallocation moves the unread ones to the start. The stream's handle is the buffer itself, so
 * closing the stream destroys it. An empty buffer means the end of the data only after
 * rbuf_SetDone; until then more may come.
 */
#include "kernel/services/receive_buffer.h"

#include <cstring>
#include <new>

#include "kernel/services/memory.h"

namespace {

ReceiveBuffer* asBuffer(void* handle) {
    return static_cast<ReceiveBuffer*>(handle);
}

long unread(const ReceiveBuffer* b) {
    return b->fill - b->readPos;
}

// Moves the unread bytes to the start of the block, where the free space becomes one run.
void compact(ReceiveBuffer* b) {
    if (b->readPos == 0) return;
    // The two ranges can overlap, so this must be memmove. With readPos 6 and fill 10, four bytes
    // move to the start and fill becomes 4.
    std::memmove(b->data, b->data + b->readPos, static_cast<std::size_t>(unread(b)));
    b->fill -= b->readPos;
    b->readPos = 0;
}

std::size_t memRead(void* out, std::size_t size, std::size_t count, void* handle) {
    ReceiveBuffer* b = asBuffer(handle);
    if (!b || !out || size == 0 || count == 0 || !b->data) return 0;
    std::size_t available = static_cast<std::size_t>(unread(b));
    // Dividing instead of multiplying keeps size * count from overflowing. With 10 bytes unread,
    // size 4 and count 3, 3 > 10 / 4 holds, so all 10 bytes are taken and the answer is 2 items.
    std::size_t take = count > available / size ? available : size * count;
    if (take == 0) return 0;
    std::memcpy(out, b->data + b->readPos, take);
    b->readPos += static_cast<long>(take);
    b->consumed += static_cast<long>(take);
    // A last, partial item is consumed all the same.
    return take / size;
}

int memGetChar(void* handle) {
    ReceiveBuffer* b = asBuffer(handle);
    // -1 means only that nothing is unread now; memIsEof tells whether more can still come.
    if (!b || !b->data || unread(b) == 0) return -1;
    b->consumed += 1;
    return b->data[b->readPos++];
}

// Steps back over the byte read last, which then reads as the byte given.
int memUngetChar(int byte, void* handle) {
    ReceiveBuffer* b = asBuffer(handle);
    // With readPos 0 there is no byte to step back over, which is also the state right after an
    // append has compacted the block.
    if (!b || byte < 0 || byte > 255 || b->readPos == 0) return -1;
    b->readPos -= 1;
    b->consumed -= 1;
    b->data[b->readPos] = static_cast<unsigned char>(byte);
    return byte;
}

// Answers consumed and not readPos, because readPos falls back to 0 whenever the block is
// compacted or replaced.
long memTell(void* handle) {
    ReceiveBuffer* b = asBuffer(handle);
    return b ? b->consumed : -1;
}

long memGetSize(void* handle) {
    ReceiveBuffer* b = asBuffer(handle);
    return b ? b->fill : -1;
}

int memIsEof(void* handle) {
    return rbuf_AtEnd(asBuffer(handle));
}
int memHasBytes(void* handle, long n) {
    ReceiveBuffer* b = asBuffer(handle);
    return b && unread(b) >= n ? 1 : 0;
}
int memClose(void* handle) {
    return rbuf_Destroy(asBuffer(handle));
}

// Writing, seeking and putting are not part of a receive buffer; they fail plainly.
std::size_t memWrite(const void*, std::size_t, std::size_t, void*) {
    return 0;
}
int memSeek(void*, long, int) {
    return -1;
}
int memPutChar(int, void*) {
    return -1;
}
int memFlush(void*) {
    return 0;
}
// Reports success but moves nothing: bytes already read cannot be had again.
int memRewind(void*) {
    return 0;
}
int memIsError(void*) {
    return 0;
}

}  // namespace

ReceiveBuffer* rbuf_Create() {
    void* block = mem_Alloc(sizeof(ReceiveBuffer));
    return block ? new (block) ReceiveBuffer{} : nullptr;
}

int rbuf_Destroy(ReceiveBuffer* buffer) {
    if (!buffer) return 0;
    mem_Free(buffer->data);
    mem_Free(buffer);
    return 0;
}

// May take less than length, and the sender must offer the rest again later. With capacity 100,
// fill 90 and readPos 40, compacting leaves 50 bytes of room, so an append of 70 answers 50.
long rbuf_Append(ReceiveBuffer* buffer, const void* bytes, long length) {
    if (!buffer || !bytes || length <= 0) return 0;
    if (!buffer->data) {
        // A buffer fresh from rbuf_Create has capacity 0 and takes nothing until rbuf_Resize gives
        // it a block.
        if (buffer->capacity <= 0) return 0;
        buffer->data =
            static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(buffer->capacity)));
        if (!buffer->data) return 0;
        buffer->fill = 0;
        buffer->readPos = 0;
    } else {
        compact(buffer);
    }
    long room = buffer->capacity - buffer->fill;
    long take = length < room ? length : room;
    if (take <= 0) return 0;
    std::memcpy(buffer->data + buffer->fill, bytes, static_cast<std::size_t>(take));
    buffer->fill += take;
    return take;
}

long rbuf_GetCapacity(const ReceiveBuffer* buffer) {
    return buffer ? buffer->capacity : 0;
}
long rbuf_GetUnread(const ReceiveBuffer* buffer) {
    return buffer ? unread(buffer) : 0;
}
// Counts bytes already read as free, since the next append reclaims them.
long rbuf_GetFreeSpace(const ReceiveBuffer* buffer) {
    return buffer ? buffer->capacity - unread(buffer) : 0;
}
int rbuf_IsDone(const ReceiveBuffer* buffer) {
    return buffer ? buffer->done : 0;
}
int rbuf_AtEnd(const ReceiveBuffer* buffer) {
    return buffer && buffer->done && buffer->readPos == buffer->fill ? 1 : 0;
}

int rbuf_SetDone(ReceiveBuffer* buffer) {
    if (buffer) buffer->done = 1;
    return 0;
}

int rbuf_Resize(ReceiveBuffer* buffer, long n) {
    return buffer ? rbuf_Reallocate(buffer, n) : 1;
}

// Nothing in the buffer changes until the new block is in hand, so a refusal leaves the old bytes
// readable. The count in consumed is left alone, and memTell runs on across the change.
int rbuf_Reallocate(ReceiveBuffer* buffer, long n) {
    if (!buffer) return 1;
    if (n == 0) n = buffer->capacity;
    long keep = unread(buffer);
    if (n < keep || n <= 0 || n > RBUF_MAX_CAPACITY) return 1;
    auto* block = static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(n)));
    if (!block) return 1;
    // With nothing unread, data may still be null and must not reach memcpy.
    if (keep > 0)
        std::memcpy(block, buffer->data + buffer->readPos, static_cast<std::size_t>(keep));
    mem_Free(buffer->data);
    buffer->data = block;
    buffer->capacity = n;
    buffer->fill = keep;
    buffer->readPos = 0;
    return 0;
}

Stream* strm_OpenMemory(void* data, long capacity) {
    ReceiveBuffer* buffer = capacity >= 0 ? rbuf_Create() : nullptr;
    Stream* stream = buffer ? strm_Alloc() : nullptr;
    if (!stream) {
        // The buffer does not hold data yet at this point, so the two are freed separately.
        mem_Free(buffer);
        mem_Free(data);
        return nullptr;
    }
    // fill stays 0, so a block passed in serves as space only; what it already contains is not
    // readable.
    buffer->data = static_cast<unsigned char*>(data);
    buffer->capacity = capacity;
    stream->kind = STRM_MEMORY;
    stream->handle = buffer;
    stream->read = memRead;
    stream->write = memWrite;
    stream->seek = memSeek;
    stream->tell = memTell;
    stream->getSize = memGetSize;
    stream->getChar = memGetChar;
    stream->putChar = memPutChar;
    stream->ungetChar = memUngetChar;
    stream->close = memClose;
    stream->flush = memFlush;
    stream->rewind = memRewind;
    stream->isEof = memIsEof;
    stream->isError = memIsError;
    stream->hasBytes = memHasBytes;
    return stream;
}
