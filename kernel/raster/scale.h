// Scaling a region of a canvas to a given size, turned by quarter turns and optionally flipped,
// by the per-depth methods behind the canvas's scale slots; and shearing by the skew fields.
#pragma once

#include <cstdint>

#include "kernel/raster/canvas.h"

// The limit of an index table that has none.
constexpr int CANVAS_NO_LIMIT = 999999999;

// Entry points: choose the method through the canvas's scale slots. Canvases with a row source
// go to the row-source scaler. Every scaler answers a new canvas (refCount 1) or null.
Canvas* canvas_ScaleRegionAuto(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                               int angle, int flip);
Canvas* canvas_ScaleRegion(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                           int angle, int flip);
Canvas* canvas_ScaleRegionSparse(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip);

// The single factor of a request on a canvas with its scale flag set; 0.0 for an angle that is
// not a quarter turn. Answers 0.
int canvas_FitFactor(int w, int h, int outW, int outH, int angle, double* factor);

// Source offsets for *count output positions, plus one entry after the last (the limit minus
// 1). Stops early, shortening *count, where an offset reaches the limit. A factor of 0.0 means
// *count / sourceLength without a limit. The caller frees the table with mem_Free.
std::int32_t* canvas_BuildIndexTable(int sourceLength, int* count, double factor, int limit);

// The per-depth methods.
Canvas* canvas_ScaleNearestDepth8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                  int angle, int flip);
Canvas* canvas_ScaleNearestDepth32(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                   int angle, int flip);
Canvas* canvas_ScaleRegionDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip);
// OR of blocks: an output pixel is set when any source bit of its block is. Runs on words when
// the stride allows, else on bytes; both forms give the same result.
Canvas* canvas_ScaleReduceDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip);
Canvas* canvas_ScaleReduceBytesDepth1(Canvas* canvas, int x, int y, int w, int h, int outW,
                                      int outH, int angle, int flip);
// Null when the stride is not a multiple of 4.
Canvas* canvas_ScaleReduceWordsDepth1(Canvas* canvas, int x, int y, int w, int h, int outW,
                                      int outH, int angle, int flip);
// Every second line, every second pixel along it; the rest stays 0.
Canvas* canvas_ScaleSparseDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip);
Canvas* canvas_ScaleSparseDepth8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip);

// A mask written most significant bit first, put into the byte order of the host's words.
std::uint32_t canvas_SwapWordBytes(std::uint32_t mask);
std::uint32_t canvas_KeepWordBytes(std::uint32_t mask);

// Scaling with ordered dithering to the 6 x 6 x 6 colour cube: an 8-bit result of cube indexes
// whose palette is the source's cube palette (made on first use). The 8-bit source needs a
// palette and may have a row source; the 32-bit one has its colour in the low three bytes.
// Mode CLR_DITHER_DIFFUSE adds error diffusion at angle 0.
Canvas* clr_DitherRegion8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH, int angle,
                          int flip, int mode);
Canvas* clr_DitherRegion32(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                           int angle, int flip, int mode);

// Shears the whole canvas by its skew fields; null when both shears are below a pixel's
// fraction.
Canvas* canvas_Skew(const Canvas* canvas);

// ---- The preparation every scaler shares (also the dithering and row-source scalers) -------

// How the column table of a plan is laid out.
enum CanvasColumnForm : std::int32_t {
    CANVAS_COLUMNS_INDEX = 0,         // offsets, shortened at the limit (8 and 32 bits)
    CANVAS_COLUMNS_BITS = 1,          // byte and mask of the source column, shortened
    CANVAS_COLUMNS_BITS_CLAMPED = 2,  // the same with each offset clamped to the limit - 1
    CANVAS_COLUMNS_BOUNDS = 3,        // block boundaries of the OR-reducer
};

// Byte (of the row) and bit mask of one sampled 1-bit column.
struct CanvasBitColumn {
    std::int32_t byte = 0;
    std::uint8_t mask = 0;
};

// Output pixel (X, Y) of column-table entry i and row-table entry j:
// X = x0 + xi * i + xj * j, Y = y0 + yi * i + yj * j.
struct CanvasMapping {
    int x0 = 0, xi = 0, xj = 0;
    int y0 = 0, yi = 0, yj = 0;
};

struct CanvasScalePlan {
    int x = 0, y = 0, w = 0, h = 0;  // the region after clamping
    int angle = 0;
    int flip = 0;
    double factor = 0.0;  // 0.0: each table takes its count over its source length
    int limitX = CANVAS_NO_LIMIT;
    int limitY = CANVAS_NO_LIMIT;
    int columns = 0;                        // entries of the column table
    int rows = 0;                           // entries of the row table
    std::int32_t* columnTable = nullptr;    // index and bounds forms: columns + 1 entries
    CanvasBitColumn* bitColumns = nullptr;  // bits forms: columns entries
    std::int32_t* rowTable = nullptr;       // rows + 1 entries, offsets from the region's top
    int outWidth = 0;                       // W'
    int outHeight = 0;                      // H'
    CanvasMapping mapping;
};

// Region preparation, index tables and mapping; 0 when the request is refused (the plan then
// holds nothing). Release a prepared plan with canvas_FreeScalePlan.
int canvas_PrepareScale(const Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                        int angle, int flip, int columnForm, CanvasScalePlan* plan);
void canvas_FreeScalePlan(CanvasScalePlan* plan);
