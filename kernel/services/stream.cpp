#include "kernel/services/stream.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/tempfile.h"

namespace {

constexpr std::size_t COPY_BLOCK = 1024;

std::FILE* asFile(void* handle) {
    return static_cast<std::FILE*>(handle);
}

std::size_t fileRead(void* buffer, std::size_t size, std::size_t count, void* handle) {
    return std::fread(buffer, size, count, asFile(handle));
}
std::size_t fileWrite(const void* buffer, std::size_t size, std::size_t count, void* handle) {
    return std::fwrite(buffer, size, count, asFile(handle));
}
int fileSeek(void* handle, long offset, int origin) {
    return std::fseek(asFile(handle), offset, origin);
}
long fileTell(void* handle) {
    return std::ftell(asFile(handle));
}
// Asks the system through the descriptor, so the read position does not move. A failure answers 0,
// not -1.
long fileGetSize(void* handle) {
    struct stat st;
    if (fstat(fileno(asFile(handle)), &st) != 0) return 0;
    return static_cast<long>(st.st_size);
}
int fileGetChar(void* handle) {
    return std::fgetc(asFile(handle));
}
int filePutChar(int byte, void* handle) {
    return std::fputc(byte, asFile(handle));
}
int fileUngetChar(int byte, void* handle) {
    return std::ungetc(byte, asFile(handle));
}
int fileClose(void* handle) {
    return std::fclose(asFile(handle));
}
int fileFlush(void* handle) {
    return std::fflush(asFile(handle));
}
// std::rewind returns nothing, while the slot needs a result. It also clears the end and error
// marks.
int fileRewind(void* handle) {
    std::rewind(asFile(handle));
    return 0;
}
int fileIsEof(void* handle) {
    return std::feof(asFile(handle));
}
int fileIsError(void* handle) {
    return std::ferror(asFile(handle));
}

// The runtime's white-space set in the "C" locale.
bool isWhite(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

// Skips white space; answers the first other character, or -1 at the end of the data.
int skipWhite(Stream* stream) {
    int c = strm_GetChar(stream);
    while (c != -1 && isWhite(c))
        c = strm_GetChar(stream);
    return c;
}

// The character that ended a word or number goes back, unless it is a line feed the caller
// wants eaten; an end of data is never pushed back.
void endWord(Stream* stream, int c, int eatNewline) {
    if (c == -1) return;
    if (eatNewline && c == '\n') return;
    strm_UngetChar(c, stream);
}

// Powers of two from 2^-7 to 2^7, for exponent fields 120 to 134; the entry at index 7 is 1.0, for
// field 127.
constexpr double EXACT_SCALES[] = {1.0 / 128, 1.0 / 64, 1.0 / 32, 1.0 / 16, 1.0 / 8,
                                   1.0 / 4,   1.0 / 2,  1.0,      2.0,      4.0,
                                   8.0,       16.0,     32.0,     64.0,     128.0};

}  // namespace

// Every slot starts as null, so the wrappers answer -1 until the slots are filled.
Stream* strm_Alloc() {
    void* block = mem_Alloc(sizeof(Stream));
    return block ? new (block) Stream{} : nullptr;
}

// Frees only the record; the handle must have been closed before, as strm_Close does.
void strm_Free(Stream* stream) {
    mem_Free(stream);
}

// Leaves the handle alone, so the caller must set it before the stream is used.
void strm_InitFileOps(Stream* stream) {
    if (!stream) return;
    stream->kind = STRM_FILE;
    stream->read = fileRead;
    stream->write = fileWrite;
    stream->seek = fileSeek;
    stream->tell = fileTell;
    stream->getSize = fileGetSize;
    stream->getChar = fileGetChar;
    stream->putChar = filePutChar;
    stream->ungetChar = fileUngetChar;
    stream->close = fileClose;
    stream->flush = fileFlush;
    stream->rewind = fileRewind;
    stream->isEof = fileIsEof;
    stream->isError = fileIsError;
    // A file has no count of bytes that have arrived, so this slot stays empty.
    stream->hasBytes = nullptr;
}

Stream* strm_OpenFile(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    std::FILE* file = std::fopen(path, mode);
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

// Closes the handle first, so that a temporary file is no longer open when its owner removes it.
// The stream is unusable afterwards, and the result of the close slot is not passed on.
int strm_Close(Stream* stream) {
    if (!stream) return -1;
    if (stream->close) stream->close(stream->handle);
    if (TempFile* owner = stream->owner) {
        // The owner must not close this stream a second time.
        owner->stream = nullptr;
        tmp_Destroy(owner);
    }
    strm_Free(stream);
    return 0;
}

int strm_CloseFile(Stream* stream) {
    return strm_Close(stream);
}

// The kind check keeps a caller from casting a FILE to a ReceiveBuffer or the reverse.
void* strm_GetHandle(const Stream* stream, int kind) {
    if (!stream || stream->kind != kind) return nullptr;
    return stream->handle;
}

// Answers whole items, not bytes; the copy loops below pass size 1 so that the two are the same.
long strm_Read(void* buffer, std::size_t size, std::size_t count, Stream* stream) {
    if (!stream || !stream->read) return -1;
    return static_cast<long>(stream->read(buffer, size, count, stream->handle));
}

long strm_Write(const void* buffer, std::size_t size, std::size_t count, Stream* stream) {
    if (!stream || !stream->write) return -1;
    return static_cast<long>(stream->write(buffer, size, count, stream->handle));
}

long strm_WriteData(const void* buffer, std::size_t size, std::size_t count, Stream* stream) {
    return strm_Write(buffer, size, count, stream);
}

int strm_Seek(Stream* stream, long offset, int origin) {
    if (!stream || !stream->seek) return -1;
    return stream->seek(stream->handle, offset, origin);
}

long strm_Tell(Stream* stream) {
    if (!stream || !stream->tell) return -1;
    return stream->tell(stream->handle);
}

long strm_GetSize(Stream* stream) {
    if (!stream || !stream->getSize) return -1;
    return stream->getSize(stream->handle);
}

long strm_BytesLeft(Stream* stream) {
    if (!stream) return -1;
    if (auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY)))
        return rbuf_IsDone(buffer) ? rbuf_GetUnread(buffer) : -1;
    // A position past the end (a seek may go there) has nothing left.
    const long size = strm_GetSize(stream), at = strm_Tell(stream);
    if (size < 0 || at < 0) return -1;
    return at < size ? size - at : 0;
}

int strm_GetChar(Stream* stream) {
    if (!stream || !stream->getChar) return -1;
    return stream->getChar(stream->handle);
}

int strm_UngetChar(int byte, Stream* stream) {
    if (!stream || !stream->ungetChar) return -1;
    return stream->ungetChar(byte, stream->handle);
}

// The -1 for a null stream counts as true in a plain test, so a loop that runs until the end stops
// there.
int strm_IsEof(Stream* stream) {
    if (!stream || !stream->isEof) return -1;
    return stream->isEof(stream->handle);
}

int strm_IsError(Stream* stream) {
    if (!stream || !stream->isError) return -1;
    return stream->isError(stream->handle);
}

int strm_Flush(Stream* stream) {
    if (!stream || !stream->flush) return -1;
    return stream->flush(stream->handle);
}

void strm_Rewind(Stream* stream) {
    if (stream && stream->rewind) stream->rewind(stream->handle);
}

// The first byte ends up highest: 00 00 01 02 gives 258. After a failure out holds only the bytes
// read so far, so the result must be checked first.
int strm_ReadU32BE(Stream* stream, std::uint32_t* out) {
    if (!stream || !out) return -1;
    *out = 0;
    for (int i = 0; i < 4; ++i) {
        int c = strm_GetChar(stream);
        if (c == -1) return -1;
        *out = (*out << 8) | static_cast<std::uint32_t>(c);
    }
    return 0;
}

int strm_ReadU16BE(Stream* stream, std::uint16_t* out) {
    if (!stream || !out) return -1;
    *out = 0;
    for (int i = 0; i < 2; ++i) {
        int c = strm_GetChar(stream);
        if (c == -1) return -1;
        *out = static_cast<std::uint16_t>((*out << 8) | c);
    }
    return 0;
}

// The end of the data answers 0xFFFF, which a stored FF FF gives as well. The bytes 02 01 give
// 0x0102.
std::uint16_t strm_ReadU16LE(Stream* stream) {
    int lo = strm_GetChar(stream);
    if (lo == -1) return 0xFFFF;
    int hi = strm_GetChar(stream);
    if (hi == -1) return 0xFFFF;
    return static_cast<std::uint16_t>(lo | (hi << 8));
}

// Like strm_ReadU16LE, uses the all-ones value for data cut short. Byte i is shifted by 8 * i
// bits, so the first byte is the lowest.
std::uint32_t strm_ReadU32LE(Stream* stream) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        int c = strm_GetChar(stream);
        if (c == -1) return 0xFFFFFFFFu;
        value |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return value;
}

void strm_SplitFloat32(std::uint32_t bits, int* sign, int* exponent, std::uint32_t* mantissa) {
    if (sign) *sign = static_cast<int>(bits >> 31);
    if (exponent) *exponent = static_cast<int>((bits >> 23) & 0xFF);
    if (mantissa) *mantissa = bits & 0x7FFFFF;
}

// The exponent is the stored field with its bias of 127: 130 picks index 10 of the table, 8.0.
// Fields outside the table go through pow.
double strm_ExponentScale(int exponent) {
    if (exponent >= 120 && exponent <= 134) return EXACT_SCALES[exponent - 120];
    return std::pow(2.0, exponent - 127);
}

// Bit 22 weighs 1/2, bit 21 weighs 1/4 and so on down. Mantissa 0x200000 with the hidden bit gives
// 1.25.
double strm_MantissaFraction(std::uint32_t mantissa, int hiddenBit) {
    double fraction = hiddenBit ? 1.0 : 0.0;
    double weight = 1.0 / 2;
    for (int bit = 22; bit >= 0; --bit, weight /= 2)
        if (mantissa & (1u << bit)) fraction += weight;
    return fraction;
}

// Scale times fraction gives the value: the bytes 41 20 00 00 have exponent field 130 and mantissa
// 0x200000, so 8 * 1.25 = 10.0.
int strm_ReadFloat32BE(Stream* stream, double* out) {
    if (!out) return -1;
    *out = 0.0;
    std::uint32_t bits;
    // A value cut short by the end of the data reads as 0.0 with a failure.
    if (strm_ReadU32BE(stream, &bits) != 0) return -1;
    int sign, exponent;
    std::uint32_t mantissa;
    strm_SplitFloat32(bits, &sign, &exponent, &mantissa);
    double value;
    // Field 255 marks infinity or not-a-number. Infinity becomes a large finite value of the same
    // sign, while not-a-number fails and leaves 0.0 in out.
    if (exponent == 255) {
        if (mantissa != 0) return -1;
        *out = sign ? -8388608.0 : 8388607.0;
        return 0;
    }
    // Field 0 with a non-zero mantissa is a subnormal number: it uses the scale of field 1 and has
    // no hidden bit.
    if (exponent == 0 && mantissa == 0)
        value = 0.0;
    else if (exponent == 0)
        value = strm_ExponentScale(1) * strm_MantissaFraction(mantissa, 0);
    else
        value = strm_ExponentScale(exponent) * strm_MantissaFraction(mantissa, 1);
    *out = (sign && value != 0.0) ? -value : value;
    return 0;
}

// The capacity includes the terminator. A longer word is cut but still read to its end, so with
// capacity 4 "width" gives "wid" and the next read does not start in the middle of it.
int strm_ReadToken(Stream* stream, char* buffer, int capacity, int eatNewline) {
    if (!stream || !buffer || capacity < 1) return -1;
    int c = skipWhite(stream);
    if (c == -1) {
        buffer[0] = '\0';
        return -1;
    }
    int length = 0;
    while (c != -1 && !isWhite(c)) {
        if (length < capacity - 1) buffer[length++] = static_cast<char>(c);
        c = strm_GetChar(stream);
    }
    buffer[length] = '\0';
    endWord(stream, c, eatNewline);
    return 0;
}

// Stops at the first character that is not a digit and puts it back: "12x" gives 12 and leaves x.
// A word that starts with another character gives 0 and still succeeds, with that character left
// unread.
int strm_ReadUInt(Stream* stream, std::uint32_t* out, int eatNewline) {
    if (!stream || !out) return -1;
    *out = 0;
    int c = skipWhite(stream);
    if (c == -1) return -1;
    std::uint32_t value = 0;
    while (c != -1 && isDigit(c)) {
        // Unsigned arithmetic wraps at 2^32, so 4294967297 reads as 1.
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
        c = strm_GetChar(stream);
    }
    *out = value;
    endWord(stream, c, eatNewline);
    return 0;
}

// The text comes from mem_Alloc and belongs to the caller. Null means the end of the data, no
// memory, or a line without characters.
char* strm_ReadLine(Stream* stream) {
    if (!stream) return nullptr;
    std::string line;
    try {
        line.reserve(100);
        int c = strm_GetChar(stream);
        // Line feeds before the text are skipped, so empty lines ended by LF are never returned.
        while (c == '\n')
            c = strm_GetChar(stream);
        for (; c != -1; c = strm_GetChar(stream)) {
            if (c == '\n') break;
            if (c == '\r') {
                // A CR LF pair ends the line together; anything else after the CR is data of
                // the next read (a raster byte after a header line, say).
                int next = strm_GetChar(stream);
                if (next != -1 && next != '\n') strm_UngetChar(next, stream);
                break;
            }
            // The backslash is dropped and the next character is kept as it is, so it cannot end
            // the line. After "ab", a backslash and a line feed add CR LF and reading goes on.
            if (c == '\\') {
                int next = strm_GetChar(stream);
                if (next == -1) break;
                // A continued line keeps a CR LF break.
                if (next == '\n' && !line.empty() && line.back() != '\r') line.push_back('\r');
                line.push_back(static_cast<char>(next));
                continue;
            }
            line.push_back(static_cast<char>(c));
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (line.empty()) return nullptr;
    char* text = static_cast<char*>(mem_Alloc(line.size() + 1));
    if (!text) return nullptr;
    mem_Copy(text, line.c_str(), line.size() + 1);
    return text;
}

// Answers 1 only when at least one byte was copied and no write fell short. An empty source gives
// 0 just like a failed write, and a failed write can leave earlier blocks in the destination.
int strm_CopyAll(Stream* destination, Stream* source) {
    unsigned char block[COPY_BLOCK];
    bool copied = false;
    for (;;) {
        long got = strm_Read(block, 1, COPY_BLOCK, source);
        if (got <= 0) break;
        if (strm_Write(block, 1, static_cast<std::size_t>(got), destination) != got) return 0;
        copied = true;
    }
    return copied ? 1 : 0;
}

// Each request is capped at what is left, so nothing beyond n bytes is taken from the source: 2500
// bytes go as 1024, 1024 and 452. A source that ends early still answers 1 if some bytes were
// copied.
int strm_CopyN(Stream* destination, Stream* source, long n) {
    unsigned char block[COPY_BLOCK];
    bool copied = false;
    while (n > 0) {
        std::size_t want =
            n < static_cast<long>(COPY_BLOCK) ? static_cast<std::size_t>(n) : COPY_BLOCK;
        long got = strm_Read(block, 1, want, source);
        if (got <= 0) break;
        if (strm_Write(block, 1, static_cast<std::size_t>(got), destination) != got) return 0;
        copied = true;
        n -= got;
    }
    return copied ? 1 : 0;
}
