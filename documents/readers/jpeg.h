// The JPEG document and its reader: one picture, baseline or progressive, read whole or decoded
// step by step as the data arrives, into an 8-bit canvas with a palette or a 32-bit canvas.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct JpegErrorManager;
struct JpegStepState;
struct JpegStreamSource;
struct Stream;
struct jpeg_decompress_struct;

struct JpegDocument : Document {
    int incrend = 0;  // "incrend"
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    // The JPEG library's decompression and error-manager records.
    jpeg_decompress_struct* decompress = nullptr;
    JpegErrorManager* errorManager = nullptr;
    Canvas* image = nullptr;             // borrowed once handed to a picture
    JpegStepState* stepState = nullptr;  // the streamed decoder's state
    int use24Bit = 0;                    // "24bit"
};

// Stages of a decode; they only advance.
enum JpegStage : int {
    JPEG_STAGE_HEADER = 0,    // header not yet read
    JPEG_STAGE_START = 1,     // header read, canvas and picture made
    JPEG_STAGE_STARTED = 2,   // decompression started and palette made
    JPEG_STAGE_ROWS = 3,      // rows being decoded; the picture start has been reported
    JPEG_STAGE_FINISH = 4,    // all rows decoded, finishing
    JPEG_STAGE_FINISHED = 5,  // library state destroyed, stream closed
};

struct JpegStepState {
    int rowsPerUpdate = 0;
    int rowMark = 0;  // an update is due once the output scanline passes it
    int rowsReported = 0;
    jpeg_decompress_struct* decompress = nullptr;
    JpegDocument* doc = nullptr;
    std::uint8_t* rowBase = nullptr;  // the canvas bits
    int stage = JPEG_STAGE_HEADER;
    JpegStreamSource* source = nullptr;  // the streamed source; none for a whole load
    int progressive = 0;
    int buffered = 0;     // a streamed progressive file, shown scan by scan
    int passRunning = 0;  // buffered: an output pass has started and not finished
    int shownScan = 0;    // buffered: the scan that the last finished pass showed
    int holdAll = 0;      // arithmetic-coded: the stream is held whole before decompression
    int failed = 0;       // the decode ended with a failure
    int incrend = 0;      // the decode mode and the progress reports follow it
};

// Decode modes: 24-bit output; one-pass quantization to 256 colours; two-pass quantization.
constexpr int JPEG_MODE_24BIT = 0;
constexpr int JPEG_MODE_ONE_PASS = 1;
constexpr int JPEG_MODE_TWO_PASS = 2;

// The factory of doc_Create; null when memory runs out.
Document* jpegdoc_Create();
int jpegdoc_Init(JpegDocument* doc);
int jpegdoc_SetSlots(JpegDocument* doc);
int jpegdoc_Destroy(JpegDocument* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int jpegdoc_RegisterOptions(OptionRegistry* registry);
int jpegdoc_ApplyOptions(JpegDocument* doc, const char* options);

// Runs the header stages on the stream and, with the whole flag, decodes every row. 0; 2 when
// memory runs out; -1 when the header (or, whole, the decode) fails, or a decode was already
// begun on the document. Without the whole flag the rows follow in jpegrd_Step.
int jpegrd_Load(JpegDocument* doc, Stream* stream, int incrend, int whole);
// One step of the streamed decoder: 0 waiting for data, 1 finished, -1 failed.
int jpegrd_Step(JpegDocument* doc);
void jpegrd_SetDecodeMode(jpeg_decompress_struct* decompress, int mode);
// Rows of the library's colour map that hold each component.
int jpegrd_RedComponent();
int jpegrd_GreenComponent();
int jpegrd_BlueComponent();
// Keeps the unread bytes and reads what fits behind them; 1 when there is enough to parse with.
int jpegrd_Refill(JpegStreamSource* source);
