#include "documents/readers/jpeg.h"

#include <cstring>
#include <new>

#include "documents/document_type.h"
#include "documents/glue/jpeg_glue.h"
#include "kernel/model/box.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/quantizer.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"

namespace {

// "24bit" has no number of its own; any non-zero id registers it.
constexpr int kUnnumbered = 1;

constexpr int kColours = 256;
constexpr int kMinRowsPerUpdate = 10;
constexpr int kReportOverlap = 5;
// The most pixel bytes a canvas holds.
constexpr std::int64_t kCanvasCap = CANVAS_PIXEL_BUDGET;

// The callback hears of the canvas only with "incrend" on, and only while there is one.
void report(JpegStepState* s, int code, Box* box) {
    JpegDocument* doc = s->doc;
    if (s->incrend && doc->progress && doc->image)
        doc->progress(code, doc->progressContext, doc->image, box);
}

bool libraryFailed(const JpegStepState* s) {
    return jpeggl_ErrorCode(s->doc->errorManager) != 0;
}

int failStep(JpegStepState* s) {
    s->failed = 1;
    return -1;
}

// Doubles the source's buffer, up to the hold limit; false when it cannot grow.
bool doubleBuffer(JpegStreamSource* source) {
    std::size_t larger = source->capacity * 2;
    if (larger > std::size_t(JPEG_HOLD_LIMIT)) larger = std::size_t(JPEG_HOLD_LIMIT);
    return larger > source->capacity && jpeggl_EnlargeSource(source, larger) == 0;
}

// Keeps the unread bytes at the start of the source's buffer and reads behind them what the
// stream has: as much as fits or, holding, all of it (the buffer grows). Answers the bytes taken
// from the stream, those a skip dropped included; -1 when a held file passes the hold limit or
// memory runs out.
long takeBytes(JpegStreamSource* source, bool hold) {
    std::size_t kept = source->pub.bytes_in_buffer;
    if (kept && source->pub.next_input_byte != source->buffer)
        std::memmove(source->buffer, source->pub.next_input_byte, kept);
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = kept;
    long taken = 0;
    // A skip that ran past the buffer drops the bytes as they arrive.
    while (source->skipRemaining > 0 && kept < source->capacity) {
        const long room = long(source->capacity - kept);
        const long want = source->skipRemaining < room ? source->skipRemaining : room;
        const long got = strm_Read(source->buffer + kept, 1, std::size_t(want), source->stream);
        if (got <= 0) break;
        source->delivered = 1;
        source->skipRemaining -= got;
        taken += got;
    }
    while (source->skipRemaining == 0) {
        if (kept == source->capacity) {
            if (!hold) break;
            if (!doubleBuffer(source)) return -1;
        }
        const long got =
            strm_Read(source->buffer + kept, 1, source->capacity - kept, source->stream);
        if (got <= 0) break;
        kept += std::size_t(got);
        source->pub.bytes_in_buffer = kept;
        source->delivered = 1;
        taken += got;
    }
    return taken;
}

// What a decode does after the library suspended for want of bytes.
enum Resume : int {
    RESUME_FAILED = -1,  // it never can go on
    RESUME_WAIT = 0,     // nothing more has arrived: the next block is needed
    RESUME_GO_ON = 1,    // bytes came: the library is called again in the same step
};

// Refills the source after a suspension, so that a step takes everything that has arrived
// before it waits. A buffer full of unread bytes holds a segment longer than itself: it grows.
// A whole load never waits.
int resumeAfterSuspend(JpegStepState* s) {
    JpegStreamSource* source = s->source;
    if (!source) return RESUME_FAILED;
    if (source->pub.bytes_in_buffer >= source->capacity) {
        if (!doubleBuffer(source)) return RESUME_FAILED;
    }
    const long taken = takeBytes(source, s->holdAll != 0);
    if (taken < 0) return RESUME_FAILED;
    return taken > 0 ? RESUME_GO_ON : RESUME_WAIT;
}

// Ink to light, in place: the cyan, magenta, yellow and black of a pixel become blue, green, red
// and a spare byte, red being (255 - C)(255 - K) / 255. Files with an Adobe marker store every
// ink inverted (255 is none), others plainly. Rounded as the library's own tools round it.
void inkToLight(std::uint8_t* pixel, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, pixel += 4) {
        const unsigned flip = inverted ? 0 : 255;
        const unsigned k = pixel[3] ^ flip;
        auto light = [k, flip](unsigned ink) {
            return std::uint8_t(((ink ^ flip) * k * 2 + 255) / 510);
        };
        const std::uint8_t red = light(pixel[0]);
        pixel[0] = light(pixel[2]);
        pixel[1] = light(pixel[1]);
        pixel[2] = red;
        pixel[3] = 0xFF;
    }
}

// Gives the canvas a palette when it has none yet: a grey ramp for a greyscale file, else the
// colours the quantizer chose. A 32-bit canvas of a colour file keeps none.
void jpegrd_BuildPalette(JpegStepState* s) {
    Canvas* canvas = s->doc->image;
    jpeg_decompress_struct* d = s->decompress;
    if (!canvas || canvas_GetPalette(canvas)) return;
    ColorTable* table = nullptr;
    if (d->out_color_space == JCS_GRAYSCALE) {
        table = clr_CreateTable(kColours);
        for (int i = 0; table && i < kColours; ++i) {
            const std::int32_t rgb[3] = {i, i, i};
            clr_SetColor(table, rgb, i);
        }
    } else if (d->quantize_colors && d->colormap && d->actual_number_of_colors > 0) {
        const int count =
            d->actual_number_of_colors < kColours ? d->actual_number_of_colors : kColours;
        // A map with fewer than three rows gives every component from its first row.
        auto row = [d](int wanted) {
            return d->colormap[wanted < d->out_color_components ? wanted : 0];
        };
        JSAMPROW red = row(jpegrd_RedComponent());
        JSAMPROW green = row(jpegrd_GreenComponent());
        JSAMPROW blue = row(jpegrd_BlueComponent());
        table = clr_CreateTable(count);
        for (int i = 0; table && i < count; ++i) {
            const std::int32_t rgb[3] = {red[i], green[i], blue[i]};
            clr_SetColor(table, rgb, i);
        }
    }
    if (!table) return;
    Palette* palette = clr_CreatePalette();
    if (!palette) {
        clr_DestroyTable(table);
        return;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);
    clr_SyncPalette(palette);
}

// Makes the canvas for the output size and hands it to a new picture; the document keeps a
// borrowed pointer while the rows come. 0, -1 when the library's rows would not fit a canvas
// row, 2 when memory runs out or the canvas would be too large.
int makeCanvas(JpegStepState* s) {
    JpegDocument* doc = s->doc;
    jpeg_decompress_struct* d = s->decompress;
    const bool ink = d->out_color_space == JCS_CMYK;
    const int depth = ink || (doc->use24Bit && d->output_components > 1) ? 32 : 8;
    const int bytesPerPixel = depth / 8;
    if (d->output_components > bytesPerPixel) return -1;
    const std::int64_t bytes =
        std::int64_t(d->output_width) * bytesPerPixel * std::int64_t(d->output_height);
    if (d->output_width < 1 || d->output_height < 1 || bytes > kCanvasCap) return 2;
    Canvas* canvas = canvas_Create(int(d->output_width), int(d->output_height), depth);
    if (!canvas) return 2;
    doc->image = canvas;
    s->rowBase = canvas_GetBits(canvas);
    Canvas* slot = canvas;
    return doc_HandOverCanvas(doc, &slot) == 0 ? 0 : 2;
}

// The header stages: 1 when decompression has started, 0 when more data is needed, -1 when the
// header fails, 2 when memory runs out.
int jpegrd_ReadHeader(JpegStepState* s) {
    jpeg_decompress_struct* d = s->decompress;
    while (s->stage == JPEG_STAGE_HEADER) {
        if (s->source && !jpegrd_Refill(s->source)) return 0;
        int r = jpeggl_ReadHeader(d);
        if (libraryFailed(s)) return -1;
        if (r == JPEG_SUSPENDED) {
            const int resume = resumeAfterSuspend(s);
            if (resume != RESUME_GO_ON) return resume;
            continue;
        }
        if (r != JPEG_HEADER_OK) return -1;
        jpegrd_SetDecodeMode(d, s->doc->use24Bit ? JPEG_MODE_24BIT
                                : s->incrend     ? JPEG_MODE_ONE_PASS
                                                 : JPEG_MODE_TWO_PASS);
        s->progressive = d->progressive_mode ? 1 : 0;
        // A streamed progressive file is shown scan by scan; read whole, it is decoded once
        // from its finished coefficients, which also gives its colours from the whole image.
        s->buffered = s->progressive && s->source ? 1 : 0;
        if (s->buffered) {
            d->do_block_smoothing = FALSE;
            d->buffered_image = TRUE;
        }
        // The arithmetic decoder cannot suspend inside a scan: such a stream is held whole
        // before decompression starts.
        s->holdAll = d->arith_code && s->source ? 1 : 0;
        jpeggl_CalcOutputDimensions(d);
        if (libraryFailed(s)) return -1;
        const int step = int(std::int64_t(d->output_height) * 3 / 100);
        s->rowsPerUpdate = step > kMinRowsPerUpdate ? step : kMinRowsPerUpdate;
        s->rowMark = s->rowsPerUpdate;
        s->rowsReported = 0;
        r = makeCanvas(s);
        if (r) return r;
        s->stage = JPEG_STAGE_START;
    }
    while (s->stage == JPEG_STAGE_START) {
        if (s->holdAll) {
            if (takeBytes(s->source, true) < 0) return -1;
            if (!jpeggl_SourceAtEnd(s->source)) return 0;
        }
        int r = jpeggl_StartDecompress(d);
        if (libraryFailed(s)) return -1;
        if (r == 0) {
            const int resume = resumeAfterSuspend(s);
            if (resume != RESUME_GO_ON) return resume;
            continue;
        }
        s->stage = JPEG_STAGE_STARTED;
        jpegrd_BuildPalette(s);
    }
    return 1;
}

// Reads the row at the output scanline into the canvas: 1 a row, 0 the library suspended, -1 a
// library error. Reports the rows every rowsPerUpdate rows and at the last row.
int jpegrd_ReadRow(JpegStepState* s) {
    jpeg_decompress_struct* d = s->decompress;
    Canvas* canvas = s->doc->image;
    if (!canvas || d->output_scanline >= d->output_height) return -1;
    JSAMPROW row =
        s->rowBase + std::size_t(canvas_GetStride(canvas)) * std::size_t(d->output_scanline);
    int r = jpeggl_ReadScanlines(d, row);
    if (libraryFailed(s) || (r != 0 && r != 1)) return -1;
    if (r == 0) return 0;
    if (d->out_color_space == JCS_CMYK) inkToLight(row, d->output_width, d->saw_Adobe_marker);
    const int line = int(d->output_scanline);
    if (line > s->rowMark || line == int(d->output_height)) {
        const int top = s->rowsReported - kReportOverlap;
        Box box;
        box.xmin = 0;
        box.xmax = double(d->output_width);
        box.ymin = top > 0 ? top : 0;
        box.ymax = s->rowsReported + s->rowsPerUpdate;
        report(s, PROGRESS_UPDATE, &box);
        s->rowsReported += s->rowsPerUpdate;
        s->rowMark += s->rowsPerUpdate;
    }
    return 1;
}

// In buffered-image mode the rows come the same way; each pass counts them from the top.
int jpegrd_ReadProgressiveRow(JpegStepState* s) {
    return jpegrd_ReadRow(s);
}

// Reads the rest of the running pass. 1 when it has ended, 0 waiting, -1 failure.
int readPass(JpegStepState* s) {
    jpeg_decompress_struct* d = s->decompress;
    while (d->output_scanline < d->output_height) {
        int r = s->buffered ? jpegrd_ReadProgressiveRow(s) : jpegrd_ReadRow(s);
        if (r < 0) return -1;
        if (r == 0 && (r = resumeAfterSuspend(s)) != RESUME_GO_ON) return r;
    }
    return 1;
}

// Starts an output pass on the latest scan that has arrived. 1, 0 waiting, -1 failure.
int startPass(JpegStepState* s) {
    jpeg_decompress_struct* d = s->decompress;
    for (;;) {
        int r = jpeggl_StartOutput(d, d->input_scan_number);
        if (libraryFailed(s)) return -1;
        if (r) break;
        if ((r = resumeAfterSuspend(s)) != RESUME_GO_ON) return r;
    }
    s->passRunning = 1;
    s->rowsReported = 0;
    s->rowMark = s->rowsPerUpdate;
    jpegrd_BuildPalette(s);
    return 1;
}

// Ends the running pass, which reads on to the start of the next scan. 1, 0 waiting, -1.
int finishPass(JpegStepState* s) {
    jpeg_decompress_struct* d = s->decompress;
    for (;;) {
        int r = jpeggl_FinishOutput(d);
        if (libraryFailed(s)) return -1;
        if (r) break;
        if ((r = resumeAfterSuspend(s)) != RESUME_GO_ON) return r;
    }
    s->passRunning = 0;
    s->shownScan = d->output_scan_number;
    return 1;
}

// Reads everything that has arrived into the coefficients. 1 when the input is complete, 0 when
// it is all read and more is to come, -1 failure.
int absorbInput(JpegStepState* s) {
    for (;;) {
        int r = jpeggl_ConsumeInput(s->decompress);
        if (libraryFailed(s)) return -1;
        if (r == JPEG_REACHED_EOI) return 1;
        if (r == JPEG_SUSPENDED && (r = resumeAfterSuspend(s)) != RESUME_GO_ON) return r;
    }
}

// A streamed progressive file: every output pass shows the latest scan over the whole image,
// and the last shows the finished picture. A step reads all that has arrived; it begins at most
// one pass on an unfinished input, so that a file of many small scans is not redrawn for each.
// 1 when the finished picture is shown, 0 waiting, -1 failure.
int progressiveStep(JpegStepState* s) {
    jpeg_decompress_struct* d = s->decompress;
    bool begun = false;
    for (;;) {
        if (s->passRunning) {
            int r = readPass(s);
            if (r == 1) r = finishPass(s);
            if (r != 1) return r;
        }
        const int complete = absorbInput(s);
        if (complete < 0) return -1;
        if (complete && s->shownScan >= d->input_scan_number) return 1;
        if (!complete && (begun || d->input_scan_number <= s->shownScan)) return 0;
        const int r = startPass(s);
        if (r != 1) return r;
        begun = true;
    }
}

int loadWhole(JpegStepState* s) {
    int r = jpegrd_ReadHeader(s);
    if (r != 1) return r == 0 ? -1 : r;
    report(s, PROGRESS_PICTURE_START, nullptr);
    s->stage = JPEG_STAGE_ROWS;
    if (readPass(s) != 1) return -1;
    s->stage = JPEG_STAGE_FINISH;
    clr_QuantizeCanvas(s->doc->image);  // only a 32-bit canvas changes
    return 0;
}

// Ends the decode: the picture keeps the canvas; the library state and the stream go. Colours
// that a streamed 8-bit decode could not reduce row by row (ink) are reduced now.
int finish(JpegStepState* s) {
    JpegDocument* doc = s->doc;
    if (doc->image && !doc->use24Bit) clr_QuantizeCanvas(doc->image);
    doc->image = nullptr;
    for (;;) {
        int r = jpeggl_FinishDecompress(s->decompress);
        if (libraryFailed(s)) return failStep(s);
        if (r) break;
        r = resumeAfterSuspend(s);
        if (r == RESUME_WAIT) return 0;
        if (r == RESUME_FAILED) return failStep(s);
    }
    jpeggl_Destroy(doc->decompress, doc->errorManager);
    doc->decompress = nullptr;
    doc->errorManager = nullptr;
    s->decompress = nullptr;
    s->source = nullptr;
    doc_CloseStream(doc);
    s->stage = JPEG_STAGE_FINISHED;
    return 1;
}

// Creates the decompressor over the stream and the step state. 0, or 2 when memory runs out.
int createDecoder(JpegDocument* doc, Stream* stream, int incrend, bool streamed) {
    jpeggl_Destroy(doc->decompress, doc->errorManager);
    doc->decompress = nullptr;
    doc->errorManager = nullptr;
    if (jpeggl_Create(&doc->decompress, &doc->errorManager)) return 2;
    JpegStreamSource* source = nullptr;
    if (streamed) {
        source = jpeggl_UseStreamSource(doc->decompress, stream);
        if (!source) return 2;
    } else if (jpeggl_UseFileSource(doc->decompress, stream)) {
        return 2;
    }
    auto* s = new (std::nothrow) JpegStepState{};
    if (!s) return 2;
    s->decompress = doc->decompress;
    s->doc = doc;
    s->source = source;
    s->incrend = incrend;
    doc->stepState = s;
    return 0;
}

int load(Document* doc) {
    auto* jpeg = static_cast<JpegDocument*>(doc);
    return jpegrd_Load(jpeg, doc->stream, jpeg->incrend, 1);
}

int loadIncremental(Document* doc) {
    auto* jpeg = static_cast<JpegDocument*>(doc);
    if (!jpeg->incrend) return -1;
    return jpegrd_Load(jpeg, doc->stream, jpeg->incrend, 0);
}

int stepIncremental(Document* doc) {
    return jpegrd_Step(static_cast<JpegDocument*>(doc));
}

int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* jpeg = static_cast<JpegDocument*>(doc);
    jpeg->progress = callback;
    jpeg->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return jpegdoc_ApplyOptions(static_cast<JpegDocument*>(doc), options);
}

}  // namespace

int jpegrd_RedComponent() {
    return 2;
}

int jpegrd_GreenComponent() {
    return 1;
}

int jpegrd_BlueComponent() {
    return 0;
}

// Colour files come out blue, green, red: three bytes a pixel for the quantizer, four for a
// 32-bit canvas. Ink (CMYK, and YCCK, which the library turns into CMYK) comes out as four bytes
// a pixel in every mode and is turned into light row by row; the reader reduces its colours
// once the picture is whole.
void jpegrd_SetDecodeMode(jpeg_decompress_struct* decompress, int mode) {
    if (!decompress) return;
    const J_COLOR_SPACE space = decompress->jpeg_color_space;
    if (space == JCS_CMYK || space == JCS_YCCK) {
        decompress->quantize_colors = FALSE;
        decompress->out_color_space = JCS_CMYK;
        return;
    }
    const bool colour = space == JCS_YCbCr || space == JCS_RGB;
    if (mode == JPEG_MODE_24BIT) {
        decompress->quantize_colors = FALSE;
        if (colour) decompress->out_color_space = JCS_EXT_BGRX;
        return;
    }
    decompress->quantize_colors = TRUE;
    decompress->two_pass_quantize = mode == JPEG_MODE_TWO_PASS ? TRUE : FALSE;
    decompress->desired_number_of_colors = kColours;
    if (colour) decompress->out_color_space = JCS_EXT_BGR;
}

int jpegrd_Refill(JpegStreamSource* source) {
    if (!source || !source->buffer) return 0;
    takeBytes(source, false);
    return source->pub.bytes_in_buffer > std::size_t(JPEG_SOURCE_ENOUGH) || !source->receive ||
           rbuf_IsDone(source->receive);
}

int jpegrd_Load(JpegDocument* doc, Stream* stream, int incrend, int whole) {
    if (!doc || doc->stepState) return -1;
    int r = createDecoder(doc, stream, incrend, !whole);
    if (r) return r;
    JpegStepState* s = doc->stepState;
    if (whole)
        r = loadWhole(s);
    else if ((r = jpegrd_ReadHeader(s)) == 1)
        r = 0;
    if (r) s->failed = 1;
    return r;
}

int jpegrd_Step(JpegDocument* doc) {
    if (!doc) return -1;
    if (!doc->stepState && createDecoder(doc, doc->stream, doc->incrend, true)) return -1;
    JpegStepState* s = doc->stepState;
    if (s->failed) return -1;
    if (s->stage == JPEG_STAGE_FINISHED) return 1;
    if (s->stage <= JPEG_STAGE_START) {
        const int r = jpegrd_ReadHeader(s);
        if (r == 0) return 0;
        if (r != 1) return failStep(s);
    }
    if (s->stage == JPEG_STAGE_STARTED) {
        report(s, PROGRESS_PICTURE_START, nullptr);
        s->stage = JPEG_STAGE_ROWS;
    }
    if (s->stage == JPEG_STAGE_ROWS) {
        const int r = s->buffered ? progressiveStep(s) : readPass(s);
        if (r < 0) return failStep(s);
        if (r == 0) return 0;
        s->stage = JPEG_STAGE_FINISH;
    }
    return finish(s);
}

int jpegdoc_Init(JpegDocument* doc) {
    return doc_InitType<JpegDocument, OBJ_DOC_JPEG, jpegdoc_Destroy>(doc);
}

int jpegdoc_SetSlots(JpegDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_JPEG;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    doc->stepIncremental = stepIncremental;
    return 0;
}

int jpegdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   kUnnumbered, 1, "24bit", "24 Bit", "Using 24 Bit", 0,                          //
                   0});
}

int jpegdoc_ApplyOptions(JpegDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(jpegdoc_RegisterOptions, options);
    doc->incrend = doc_IncrendResult(registry);
    doc->use24Bit = doc_OptionGiven(registry, "24bit");
    doc_FreeOptions(registry);
    return 0;
}

int jpegdoc_Destroy(JpegDocument* doc) {
    return doc_DestroyType(doc, [](JpegDocument* own) {
        jpeggl_Destroy(own->decompress, own->errorManager);
        delete own->stepState;
        own->stepState = nullptr;
        doc_ReleaseCanvas(own, &own->image);
    });
}

Document* jpegdoc_Create() {
    return doc_CreateType<JpegDocument, jpegdoc_Init, jpegdoc_SetSlots>();
}
