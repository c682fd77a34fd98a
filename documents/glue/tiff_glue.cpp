/*
 * Lets libtiff read a Stream through callbacks that receive a TiffClient as their handle. Seeking
 * changes only the client's own position; the stream itself is moved just before a read or to
 * measure its size. Small reads are copied from the block read ahead, and large ones go straight
 * into the library's buffer. tiffglue_Open allocates the client, and tiffglue_Close frees it
 * together with the block and the decoder.
 */
#include "documents/glue/tiff_glue.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "documents/readers/g4_decode.h"
#include "kernel/services/memory.h"
#include "kernel/services/message.h"
#include "kernel/services/stream.h"

namespace {

TiffClient* clientOf(thandle_t handle) {
    return static_cast<TiffClient*>(handle);
}

// Up to `size` bytes from the stream at `offset` into `buffer`: how many it gave, 0 at the end
// or on failure.
long readAt(Stream* stream, std::int64_t offset, void* buffer, std::int64_t size) {
    // The stream is sought before each read, because another handle may have moved it.
    if (offset > LONG_MAX || strm_Seek(stream, static_cast<long>(offset), SEEK_SET)) return 0;
    const long n = strm_Read(buffer, 1, static_cast<std::size_t>(size), stream);
    return n > 0 ? n : 0;
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffClient* c = clientOf(handle);
    if (!c || size <= 0) return 0;
    const std::int64_t wanted = size;
    // The block is made at the first small read; if that fails, the read goes straight to the
    // stream and the next small read tries again.
    if (wanted < TIFFGLUE_READ_AHEAD && !c->ahead)
        c->ahead = static_cast<std::uint8_t*>(mem_Alloc(TIFFGLUE_READ_AHEAD));
    if (wanted >= TIFFGLUE_READ_AHEAD || !c->ahead) {
        const long n = readAt(c->stream, c->position, buffer, wanted);
        c->position += n;
        return n;
    }
    // The block must hold the whole request. With 65536 bytes from offset 0, a read of 10 at 65530
    // would end at 65540, so the block is read again from 65530.
    if (c->position < c->aheadStart || c->position + wanted > c->aheadStart + c->aheadLength) {
        c->aheadStart = c->position;
        c->aheadLength = readAt(c->stream, c->position, c->ahead, TIFFGLUE_READ_AHEAD);
    }
    std::int64_t n = c->aheadStart + c->aheadLength - c->position;
    if (n > wanted) n = wanted;
    if (n <= 0) return 0;
    std::memcpy(buffer, c->ahead + (c->position - c->aheadStart), static_cast<std::size_t>(n));
    c->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}

// The stream's size; a stream that cannot say (a FILE without a descriptor) is measured.
std::int64_t sizeOf(TiffClient* c) {
    long size = strm_GetSize(c->stream);
    if (size > 0) return size;
    long here = strm_Tell(c->stream);
    if (strm_Seek(c->stream, 0, SEEK_END) != 0) return 0;
    long end = strm_Tell(c->stream);
    if (here >= 0) strm_Seek(c->stream, here, SEEK_SET);
    return end > 0 ? end : 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    TiffClient* c = clientOf(handle);
    if (!c) return static_cast<toff_t>(-1);
    // Offsets come from the file: anything outside 0..LONG_MAX is refused.
    std::int64_t base = whence == SEEK_CUR ? c->position : whence == SEEK_END ? sizeOf(c) : 0;
    // toff_t is unsigned, so a step back arrives as a huge number and the cast makes it negative:
    // from 100, a step of -10 gives 90.
    std::int64_t delta = static_cast<std::int64_t>(offset);
    if (whence == SEEK_SET && offset > static_cast<toff_t>(LONG_MAX))
        return static_cast<toff_t>(-1);
    // The limit is tested by subtraction, since base + delta could overflow.
    if (delta > LONG_MAX - base || base + delta < 0) return static_cast<toff_t>(-1);
    c->position = base + delta;
    return static_cast<toff_t>(c->position);
}

int closeProc(thandle_t) {
    return 0;  // the stream is the document's
}

toff_t sizeProc(thandle_t handle) {
    TiffClient* c = clientOf(handle);
    return c ? static_cast<toff_t>(sizeOf(c)) : 0;
}

// Answering 0 means no mapping, so the library reads through readProc.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

int logMessage(TIFF*, void*, const char* module, const char* format, va_list args) {
    char text[MSG_LOG_BUFFER_SIZE];
    std::vsnprintf(text, sizeof text, format, args);
    msg_Log("TIFF %s: %s", module ? module : "", text);
    return 1;  // handled: the library prints nothing itself
}

}  // namespace

TIFF* tiffglue_Open(Stream* stream) {
    if (!stream) return nullptr;
    auto* client = static_cast<TiffClient*>(mem_Alloc(sizeof(TiffClient)));
    if (!client) return nullptr;
    // Sets the member defaults in the raw memory, such as decoderStrip at -1.
    new (client) TiffClient{};
    client->stream = stream;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        mem_Free(client);
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, TIFFGLUE_MAX_ALLOC);
    TIFFOpenOptionsSetErrorHandlerExtR(options, logMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, logMessage, nullptr);
    TIFF* tif = TIFFClientOpenExt("TIFF File", "rb", client, readProc, writeProc, seekProc,
                                  closeProc, sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    // After a failed open the client is still ours to free, and reading the file's header may
    // already have made the block.
    if (!tif) {
        mem_Free(client->ahead);
        mem_Free(client);
    }
    return tif;
}

int tiffglue_Close(TIFF* tif) {
    if (!tif) return 0;
    // Fetched before TIFFClose frees the handle; the client itself goes only afterwards, as the
    // library may use it until then.
    TiffClient* client = clientOf(TIFFClientdata(tif));
    TIFFClose(tif);
    if (client) {
        g4dec_Destroy(client->decoder);
        mem_Free(client->ahead);
        mem_Free(client);
    }
    return 0;
}

TiffClient* tiffglue_Client(TIFF* tif) {
    return tif ? clientOf(TIFFClientdata(tif)) : nullptr;
}
