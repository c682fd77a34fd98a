// The GIF document and its reader: the first image of a GIF87a or GIF89a file as one 8-bit
// picture, decoded whole or step by step while the data arrives.
#pragma once

#include <cstdint>

#include "documents/document.h"
#include "kernel/raster/canvas.h"

struct Canvas;
struct ColorTable;
struct GifCodeTable;
struct ReceiveBuffer;
struct Stream;

// Decoder stages. Each stage first makes sure that the bytes it reads have arrived.
enum GifStage : int {
    GIF_STAGE_NEW = -4,
    GIF_STAGE_SIGNATURE = -3,
    GIF_STAGE_SCREEN = -2,
    GIF_STAGE_GLOBAL_TABLE = -1,
    GIF_STAGE_BLOCK = 0,      // a block separator is expected
    GIF_STAGE_SEPARATOR = 1,  // the separator has been read
    GIF_STAGE_EXTENSION = 2,  // the extension label has been read
    GIF_STAGE_DESCRIPTOR = 7,
    GIF_STAGE_LOCAL_TABLE = 8,  // local colour table and code size
    GIF_STAGE_FIRST_BLOCK = 9,
    GIF_STAGE_IMAGE_START = 10,
    GIF_STAGE_CODES = 11,     // the image's codes are being decoded
    GIF_STAGE_FINISHED = 13,  // the decode has ended; later calls answer its result again
};

// Sub-stages of skipping an extension (and the data of an image after the first).
enum GifExtensionStage : int {
    GIF_EXT_BLOCK_SIZE = 3,
    GIF_EXT_FIRST_DATA = 4,
    GIF_EXT_NEXT_SIZE = 5,
    GIF_EXT_DATA = 6,
};

// Sub-stages of fetching an image data sub-block.
enum GifSubBlockStage : int {
    GIF_SUB_SIZE = 11,
    GIF_SUB_DATA = 12,
};

constexpr int GIF_SEPARATOR_EXTENSION = 0x21;
constexpr int GIF_SEPARATOR_IMAGE = 0x2C;
constexpr int GIF_SEPARATOR_TRAILER = 0x3B;
constexpr int GIF_LABEL_PLAIN_TEXT = 0x01;
constexpr int GIF_LABEL_GRAPHIC_CONTROL = 0xF9;

constexpr int GIF_MAX_CODE_BITS = 12;
constexpr int GIF_MAX_CODES = 1 << GIF_MAX_CODE_BITS;  // 4,096
constexpr int GIF_SUB_BLOCK_BUFFER = 1024;
// Pixels of a canvas at most (one byte each), as canvas_Create takes them.
constexpr std::int64_t GIF_MAX_CANVAS_BYTES = CANVAS_PIXEL_BUDGET;

// Entry i of the 256-entry table of a file without a global colour table is entry i mod 16.
extern const std::uint8_t gifrd_DefaultPalette[16][3];

struct GifDecoderState {
    int stage = GIF_STAGE_NEW;
    int extensionStage = GIF_EXT_BLOCK_SIZE;
    long extensionPending = 0;  // bytes of the current extension block still to skip
    int subBlockStage = GIF_SUB_SIZE;
    long subBlockPending = 0;  // size of the data sub-block being fetched
    int result = 0;            // of a finished decode

    Stream* stream = nullptr;
    ReceiveBuffer* receive = nullptr;  // of a memory stream; null for a file

    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    int incrend = 0;

    int gif89a = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    int globalTable = 0;
    int colorCount = 0;
    int colorMask = 0;
    ColorTable* colorTable = nullptr;  // owned until a canvas's palette holds it

    int separator = 0;
    int label = 0;

    Canvas* image = nullptr;  // borrowed: a picture holds it
    int imageDone = 0;
    int pictureMade = 0;
    int skipping = 0;  // image data that is not decoded is being passed over

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    int interlaced = 0;
    int descriptorRead = 0;     // the first image's descriptor, before its colours and canvas
    int transparentIndex = -1;  // of the first image's graphic control; -1 for none

    int codeSize = 0;
    int initialCodeSize = 0;
    int clearCode = 0;
    int endCode = 0;
    int firstFree = 0;
    int nextFree = 0;
    int codeLimit = 0;
    int codeMask = 0;
    int oldCode = 0;
    int firstChar = 0;   // the first byte of oldCode's string
    int afterClear = 0;  // the code after a clear code is awaited
    int dataEnded = 0;   // the image's zero-size terminator has been read
    std::int64_t bitPosition = 0;
    std::uint8_t* subBlock = nullptr;  // GIF_SUB_BLOCK_BUFFER bytes
    long subBlockFill = 0;
    std::int64_t consumedBefore = 0;  // bytes dropped from the front of subBlock
    GifCodeTable* table = nullptr;    // the string table, while the image is decoded

    std::int64_t writePosition = 0;
    std::int64_t pixelsWritten = 0;
    std::int64_t totalPixels = 0;
    int pass = 0;
    int row = 0;
    int column = 0;

    int rowsPerUpdate = 0;
    std::int64_t pixelMark = 0;
    int rowsReported = 0;
};

struct GifDocument : Document {
    int nolzw = 0;  // "nolzw"
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    GifDecoderState* state = nullptr;  // owned
    int incrend = 0;                   // "incrend"
};

// The factory of doc_Create; null when memory runs out.
Document* gifdoc_Create();
int gifdoc_Init(GifDocument* doc);
int gifdoc_SetSlots(GifDocument* doc);
int gifdoc_Destroy(GifDocument* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int gifdoc_RegisterOptions(OptionRegistry* registry);
int gifdoc_ApplyOptions(GifDocument* doc, const char* options);

// A state at GIF_STAGE_NEW without buffers; null when memory runs out.
GifDecoderState* gifrd_CreateState();
// Frees the state with its buffers, tables and a colour table no palette holds yet; the
// canvas is left to the picture that holds it.
int gifrd_DestroyState(GifDecoderState* state);
// 1 when the next n bytes can be read: always without a receive buffer (a file), when the
// buffer is done or holds n unread bytes. Otherwise 0, after enlarging a buffer whose
// capacity is below n, so that the run can ever arrive.
int gifrd_HaveBytes(ReceiveBuffer* buffer, long n);
// Runs the decoder as far as the data allows. 0 when an image has been decoded and the
// trailer or the end of the data has been reached; 1 when more data is needed (the state is
// kept, and with firstCall also right after the canvas is made); -1 on failure. The canvas
// is handed to the document as a picture in the call that makes it.
int gifrd_Decode(GifDocument* doc, Stream* stream, GifDecoderState* state, int nolzw,
                 int firstCall);
