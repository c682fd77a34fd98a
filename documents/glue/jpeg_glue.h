// The glue between the JPEG reader and the JPEG library: an error manager that turns the
// library's fatal errors into result codes, data sources over a Stream (a whole file, or a
// stream that may still be growing), and a memory manager whose system layer allocates from our
// heap and spills large arrays to temporary files. The library's jumps never leave this module.
#pragma once

#include <cstddef>
#include <cstdio>  // the library's header needs FILE

#include <jpeglib.h>

struct ReceiveBuffer;
struct Stream;
struct TempFile;

// The error manager of a decompressor, which also owns its data source.
struct JpegErrorManager;

// Bytes the streamed source buffers, and how many it wants before the header is parsed.
constexpr int JPEG_SOURCE_BUFFER = 4096;
constexpr int JPEG_SOURCE_ENOUGH = 2048;

// The memory the library may use before it spills virtual arrays to the backing store: what a
// 32-bit process can spare for one picture. A 24-megapixel progressive file read whole with
// two-pass colours keeps its coefficients and its full-image samples (about 140 MiB) in memory.
constexpr long JPEG_MEMORY_LIMIT = 192L * 1024 * 1024;

// The most bytes a streamed source holds when it must keep a whole file before decoding it.
constexpr long JPEG_HOLD_LIMIT = 64L * 1024 * 1024;

// The data source for a stream that may still be growing: when its buffer runs dry the library
// suspends, and the reader refills the buffer between steps.
struct JpegStreamSource {
    jpeg_source_mgr pub;  // first, so that the library's pointer is ours
    Stream* stream = nullptr;
    JOCTET* buffer = nullptr;          // `capacity` bytes
    long skipRemaining = 0;            // bytes of a skipped segment that have not arrived yet
    ReceiveBuffer* receive = nullptr;  // none for a file stream
    int delivered = 0;                 // a byte has arrived
    std::size_t capacity = 0;          // JPEG_SOURCE_BUFFER until the buffer is enlarged
    JOCTET* enlarged = nullptr;        // the buffer once enlarged; freed with the source
};

// 1 when the stream under the source has delivered its last byte and it has all been read.
int jpeggl_SourceAtEnd(const JpegStreamSource* source);
// Enlarges the streamed source's buffer to hold at least `capacity` bytes, keeping the unread
// ones at its start. 0, or 2 when memory runs out or the size passes JPEG_HOLD_LIMIT (the
// source is then as it was).
int jpeggl_EnlargeSource(JpegStreamSource* source, std::size_t capacity);

// Allocates both records and creates the decompressor with our memory manager. 0, or 2 when
// memory runs out (then nothing is left allocated).
int jpeggl_Create(jpeg_decompress_struct** decompress, JpegErrorManager** errorManager);
// Destroys the decompressor (also one that a fatal error already destroyed), frees the data
// source and both records. Null-tolerant.
void jpeggl_Destroy(jpeg_decompress_struct* decompress, JpegErrorManager* errorManager);
// The message number of the fatal error that ended the decompressor; 0 while there was none.
int jpeggl_ErrorCode(const JpegErrorManager* errorManager);
// Warnings the library has emitted (corrupt data, a file that ended early).
long jpeggl_WarningCount(const JpegErrorManager* errorManager);

// The whole-file source: reads the stream in JPEG_SOURCE_BUFFER blocks, never suspends; an
// empty input fails with JERR_INPUT_EMPTY, one that ends early gets an end-of-image marker.
// 0, or 2 when memory runs out.
int jpeggl_UseFileSource(jpeg_decompress_struct* decompress, Stream* stream);
// The streamed source; null when memory runs out. Its buffer starts empty.
JpegStreamSource* jpeggl_UseStreamSource(jpeg_decompress_struct* decompress, Stream* stream);

// The library's entry points. Each answers what the library answers; after a fatal error (now or
// earlier) it answers the error's message number instead, and jpeggl_ErrorCode says so.
int jpeggl_ReadHeader(jpeg_decompress_struct* decompress);            // 0 suspended, 1 header read
int jpeggl_CalcOutputDimensions(jpeg_decompress_struct* decompress);  // 0
int jpeggl_StartDecompress(jpeg_decompress_struct* decompress);       // 0 suspended, 1 started
int jpeggl_ReadScanlines(jpeg_decompress_struct* decompress, JSAMPROW row);  // rows read: 0, 1
int jpeggl_StartOutput(jpeg_decompress_struct* decompress, int scan);  // 0 suspended, 1 started
int jpeggl_FinishOutput(jpeg_decompress_struct* decompress);           // 0 suspended, 1 done
int jpeggl_FinishDecompress(jpeg_decompress_struct* decompress);       // 0 suspended, 1 done
int jpeggl_InputComplete(jpeg_decompress_struct* decompress);
// JPEG_SUSPENDED, JPEG_REACHED_SOS, JPEG_REACHED_EOI, JPEG_ROW_COMPLETED or JPEG_SCAN_COMPLETED.
int jpeggl_ConsumeInput(jpeg_decompress_struct* decompress);

// The backing store of one virtual array: a temporary file, or a copy in memory once the file
// could not be written.
struct JpegBackingStore {
    int (*read)(j_common_ptr info, JpegBackingStore* store, void* buffer, long offset,
                long count) = nullptr;
    int (*write)(j_common_ptr info, JpegBackingStore* store, const void* buffer, long offset,
                 long count) = nullptr;
    void (*close)(j_common_ptr info, JpegBackingStore* store) = nullptr;
    TempFile* file = nullptr;         // open "w+b"
    unsigned char* memory = nullptr;  // the copy in memory
    long memorySize = 0;
};

// The memory manager's system layer. A null info is allowed where no message is emitted.
long jmem_Init(j_common_ptr info);  // the memory limit, JPEG_MEMORY_LIMIT
void jmem_Term(j_common_ptr info);
void* jmem_GetSmall(j_common_ptr info, std::size_t size);
void jmem_FreeSmall(j_common_ptr info, void* object, std::size_t size);
void* jmem_GetLarge(j_common_ptr info, std::size_t size);
void jmem_FreeLarge(j_common_ptr info, void* object, std::size_t size);
// The memory limit minus what is already allocated (0 when nothing is left).
std::size_t jmem_MemAvailable(j_common_ptr info, std::size_t minNeeded, std::size_t maxNeeded,
                              std::size_t alreadyAllocated);
// Creates the temporary file and installs the functions below; 0, or JERR_TFILE_CREATE.
int jmem_OpenBackingStore(j_common_ptr info, JpegBackingStore* store, long totalBytesNeeded);
// 0, or -1 when the bytes cannot be read or written.
int jmem_ReadBackingStore(j_common_ptr info, JpegBackingStore* store, void* buffer, long offset,
                          long count);
int jmem_WriteBackingStore(j_common_ptr info, JpegBackingStore* store, const void* buffer,
                           long offset, long count);
void jmem_CloseBackingStore(j_common_ptr info, JpegBackingStore* store);
