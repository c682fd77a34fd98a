// The one read/write interface of every reader: a small record with a kind, a handle and
// fourteen operation slots, over a buffered file or over a receive buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct TempFile;

// Tells what the untyped handle points to: a FILE for STRM_FILE, a ReceiveBuffer for STRM_MEMORY.
enum StreamKind : int { STRM_FILE = 1, STRM_MEMORY = 2 };

// Each slot receives the handle and not the stream, so an implementation sees only its own data.
// Code that makes a stream must set the kind, the handle and the slots together.
struct Stream {
    int kind = 0;
    void* handle = nullptr;
    std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, void* handle) = nullptr;
    std::size_t (*write)(const void* buffer, std::size_t size, std::size_t count,
                         void* handle) = nullptr;
    int (*seek)(void* handle, long offset, int origin) = nullptr;
    long (*tell)(void* handle) = nullptr;
    long (*getSize)(void* handle) = nullptr;
    int (*getChar)(void* handle) = nullptr;
    int (*putChar)(int byte, void* handle) = nullptr;
    int (*ungetChar)(int byte, void* handle) = nullptr;
    int (*close)(void* handle) = nullptr;
    int (*flush)(void* handle) = nullptr;
    int (*rewind)(void* handle) = nullptr;
    int (*isEof)(void* handle) = nullptr;
    int (*isError)(void* handle) = nullptr;
    // Null for file streams, so test it before calling. For memory streams it answers 1 when at
    // least n bytes are unread.
    int (*hasBytes)(void* handle, long n) = nullptr;
    // Set while a TempFile has this stream open. strm_Close then destroys the owner and removes
    // its file, whereas tmp_Close clears this first and so keeps both.
    TempFile* owner = nullptr;
};

Stream* strm_OpenFile(const char* path, const char* mode);
int strm_Close(Stream* stream);
int strm_CloseFile(Stream* stream);
void* strm_GetHandle(const Stream* stream, int kind);

Stream* strm_Alloc();
void strm_Free(Stream* stream);
void strm_InitFileOps(Stream* stream);

// Each wrapper answers -1 for a null stream (or a stream without that slot).
long strm_Read(void* buffer, std::size_t size, std::size_t count, Stream* stream);
long strm_Write(const void* buffer, std::size_t size, std::size_t count, Stream* stream);
long strm_WriteData(const void* buffer, std::size_t size, std::size_t count, Stream* stream);
int strm_Seek(Stream* stream, long offset, int origin);
long strm_Tell(Stream* stream);
long strm_GetSize(Stream* stream);
// The bytes between the read position and the end of the data when that end is known (a file,
// or a memory stream whose sender is done); -1 while it is not.
long strm_BytesLeft(Stream* stream);
int strm_GetChar(Stream* stream);
int strm_UngetChar(int byte, Stream* stream);
int strm_IsEof(Stream* stream);
int strm_IsError(Stream* stream);
int strm_Flush(Stream* stream);
void strm_Rewind(Stream* stream);

int strm_ReadU32BE(Stream* stream, std::uint32_t* out);
int strm_ReadU16BE(Stream* stream, std::uint16_t* out);
std::uint16_t strm_ReadU16LE(Stream* stream);
std::uint32_t strm_ReadU32LE(Stream* stream);
int strm_ReadFloat32BE(Stream* stream, double* out);
// A non-zero eatNewline consumes a line feed that directly follows the word; any other white space
// goes back for the next read.
int strm_ReadToken(Stream* stream, char* buffer, int capacity, int eatNewline);
int strm_ReadUInt(Stream* stream, std::uint32_t* out, int eatNewline);
char* strm_ReadLine(Stream* stream);

// Both copies start at the current positions and leave the two streams open.
int strm_CopyAll(Stream* destination, Stream* source);
int strm_CopyN(Stream* destination, Stream* source, long n);

// Pieces of the big-endian single conversion.
void strm_SplitFloat32(std::uint32_t bits, int* sign, int* exponent, std::uint32_t* mantissa);
double strm_ExponentScale(int exponent);
double strm_MantissaFraction(std::uint32_t mantissa, int hiddenBit);
