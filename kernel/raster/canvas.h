// The raster image of the system: 1, 8 or 32 bits per pixel with per-depth pixel and scale
// slots, a polarity, an optional palette, and (for banded canvases) rows from a row source.
#pragma once

#include <cstdint>

#include "kernel/raster/palette.h"
#include "kernel/services/object.h"

// How a canvas's pixel values read.
enum CanvasPolarity : std::int32_t {
    CANVAS_POL_WHITE = 0,  // 1-bit: set bits are white
    CANVAS_POL_BLACK = 1,  // 1-bit: set bits are black (the default)
    CANVAS_POL_COLOR = 2,  // values go through the palette (the default of other depths)
    CANVAS_POL_GREY = 3,   // 8-bit grey ramp
};

// Rows per band of a banded canvas.
constexpr int CANVAS_BAND_ROWS = 64;

// The most bytes one row or one block of pixels may take.
constexpr std::int64_t CANVAS_MAX_BYTES = 0x7FFFFFFF;
// The most pixel bytes one canvas may hold: what a 32-bit process, which has 2 GB of address
// space for everything, can give one picture. A larger canvas is refused before anything is
// allocated, as if memory had run out.
constexpr std::int64_t CANVAS_PIXEL_BUDGET = 512LL * 1024 * 1024;

struct Canvas;

using CanvasSetPixelFn = int (*)(Canvas* canvas, int x, int y, std::uint32_t value);
using CanvasGetPixelFn = int (*)(const Canvas* canvas, int x, int y);
// A scale request: source rectangle, size of the result, quarter-turn angle, vertical flip.
using CanvasScaleFn = Canvas* (*)(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                  int angle, int flip);
// Row source of a banded canvas.
using CanvasFetchRowFn = int (*)(Canvas* canvas, void* rowContext, std::uint8_t** rowPointer, int y,
                                 int extra);
using CanvasBeginRowsFn = int (*)(Canvas* canvas, void* rowContext, int flags);
using CanvasEndRowsFn = int (*)(Canvas* canvas, void* rowContext);
using CanvasDestroyHookFn = int (*)(Canvas* canvas, void* rowContext);

struct Canvas : ObjectHeader {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // bytes from one row to the next
    std::int32_t polarity = 0;
    std::uint8_t* bits = nullptr;  // owned; null for a banded canvas and for depth 0
    std::int32_t resolution = 0;   // dots per inch, -1 when unknown
    CanvasSetPixelFn setPixel = nullptr;
    CanvasGetPixelFn getPixel = nullptr;
    CanvasScaleFn scaleReduce = nullptr;
    CanvasScaleFn scaleRegion = nullptr;
    Palette* palette = nullptr;  // one reference held
    std::int32_t depth = 0;
    std::int32_t refCount = 0;
    CanvasScaleFn scaleShrink = nullptr;
    CanvasScaleFn scaleSparse = nullptr;
    double xSkew = 0.0;
    double ySkew = 0.0;
    CanvasFetchRowFn fetchRow = nullptr;
    void* rowContext = nullptr;
    CanvasBeginRowsFn beginRows = nullptr;
    CanvasEndRowsFn endRows = nullptr;
    std::uint8_t** bandCheckpoints = nullptr;  // bandCount buffers of width * 4 + 40 bytes
    std::int32_t bandCount = 0;
    std::int32_t* bandPositions = nullptr;  // bandCount entries
    std::int32_t bandsReady = 0;
    std::int32_t alignBits = 0;
    std::int32_t scaleFlag = 0;
    std::int32_t rowBytes = 0;  // bytes one row's pixels occupy, without padding
    std::uint8_t* rowPointer = nullptr;
    CanvasDestroyHookFn destroyHook = nullptr;
    std::int32_t banded = 0;
    std::int32_t ownsRowBuffer = 0;
    std::int32_t sourceIndex = 0;  // the row source's own
    void* sourceBuffer = nullptr;  // the row source's own (it frees it)
    CanvasSetPixelFn setPixelUnclipped = nullptr;
    Palette* ditherPalette = nullptr;  // one reference held
    // The row buffer a pass allocated; a row source may point rowPointer elsewhere meanwhile.
    std::uint8_t* rowBuffer = nullptr;
};

// Creation: null for a width or height below 1, a pixel buffer above 2^31 - 1 bytes, or when
// memory runs out.
Canvas* canvas_CreateAligned(int width, int height, int depth, int alignBits);
Canvas* canvas_Create(int width, int height, int depth);
Canvas* canvas_CreateMonoAligned(int width, int height, int alignBits);
Canvas* canvas_CreateMono(int width, int height);
Canvas* canvas_CreateBandedAligned(int width, int height, int depth, int alignBits);
Canvas* canvas_CreateBanded(int width, int height, int depth);
Canvas* canvas_Alloc();
// 1 when the band tables of a banded canvas cannot be allocated.
int canvas_InitSlots(Canvas* canvas, int depth, int banded);
int canvas_ClearToWhite(Canvas* canvas);

void canvas_AddRef(Canvas* canvas);
int canvas_Release(Canvas* canvas);

// Per-depth pixel slots; the clipped ones ignore pixels outside the image.
int canvas_SetPixelDepth1(Canvas* canvas, int x, int y, std::uint32_t value);
int canvas_SetPixelDepth8(Canvas* canvas, int x, int y, std::uint32_t value);
int canvas_SetPixelDepth32(Canvas* canvas, int x, int y, std::uint32_t value);
int canvas_GetPixelDepth1(const Canvas* canvas, int x, int y);
int canvas_GetPixelDepth8(const Canvas* canvas, int x, int y);
int canvas_GetPixelDepth32(const Canvas* canvas, int x, int y);
int canvas_SetPixelUnclippedDepth1(Canvas* canvas, int x, int y, std::uint32_t value);
int canvas_SetPixelUnclippedDepth8(Canvas* canvas, int x, int y, std::uint32_t value);
int canvas_SetPixelUnclippedDepth32(Canvas* canvas, int x, int y, std::uint32_t value);

int canvas_SetPixel(Canvas* canvas, int x, int y, std::uint32_t value);
int canvas_GetPixel(const Canvas* canvas, int x, int y);
CanvasSetPixelFn canvas_GetSetPixelUnclipped(const Canvas* canvas);
// 32-bit pixels; `rgb` is three i32 (red, green, blue). No bounds test.
int canvas_SetPixel32(Canvas* canvas, int x, int y, const std::int32_t* rgb, int index);
int canvas_GetRgb32(const Canvas* canvas, int x, int y, std::int32_t* rgbOut);

// Writers that readers fill canvases with. `map` (may be null) translates each source value.
// An indexed source holds one packed row (column) of `srcDepth`-bit values.
int canvas_PutIndexedRow(Canvas* canvas, int y, int srcDepth, const std::uint8_t* src,
                         const std::uint32_t* map);
int canvas_PutIndexedColumn(Canvas* canvas, int x, int srcDepth, const std::uint8_t* src,
                            const std::uint32_t* map);
// A direct source holds packed red, green, blue components; nothing past `srcLength` is read.
int canvas_PutDirectRow(Canvas* canvas, int y, int bitsPerComponent, const std::uint8_t* src,
                        int srcLength);
int canvas_PutDirectColumn(Canvas* canvas, int x, int bitsPerComponent, const std::uint8_t* src,
                           int srcLength);
// The orders of a row of 8-bit samples for canvas_PutRgbRow.
enum CanvasSampleOrder : std::int32_t {
    CANVAS_SAMPLES_RGB = 0,  // red first
    CANVAS_SAMPLES_BGR = 1,  // blue first
};
// Row y of a 32-bit canvas from `canvas->width` pixels of 8-bit red, green and blue samples in
// `order`, `sampleStep` bytes from one sample to the next and `pixelStep` from one pixel to the
// next (what else a pixel holds is skipped): the words canvas_SetPixel32 would write with index
// 0, in one pass. The samples may be the start of row y itself, when a pixel takes at most four
// bytes: a decoder can fill the row and have it widened in place.
int canvas_PutRgbRow(Canvas* canvas, int y, const std::uint8_t* src, int pixelStep, int sampleStep,
                     int order);

int canvas_GetWidth(const Canvas* canvas);
int canvas_GetHeight(const Canvas* canvas);
int canvas_GetDepth(const Canvas* canvas);
int canvas_GetStride(const Canvas* canvas);
std::uint8_t* canvas_GetBits(const Canvas* canvas);
Palette* canvas_GetPalette(const Canvas* canvas);
int canvas_GetPolarity(const Canvas* canvas);
int canvas_GetResolution(const Canvas* canvas);
double canvas_GetSkewX(const Canvas* canvas);
double canvas_GetSkewY(const Canvas* canvas);
Palette* canvas_GetDitherPalette(const Canvas* canvas);
int canvas_GetSize(const Canvas* canvas, int* width, int* height);

// Setters answer the previous value.
int canvas_SetPolarity(Canvas* canvas, int value);
int canvas_SetResolution(Canvas* canvas, int dpi);
double canvas_SetSkewX(Canvas* canvas, double value);
double canvas_SetSkewY(Canvas* canvas, double value);
int canvas_SetScaleFlag(Canvas* canvas, int flag);

// Attaching adds a reference and does not release a palette already there: detach first.
int canvas_AttachPalette(Canvas* canvas, Palette* palette);
int canvas_DetachPalette(Canvas* canvas);
int canvas_CopyAttributes(const Canvas* source, Canvas* target);
Canvas* canvas_Clone(const Canvas* canvas);

int canvas_TogglePolarity(Canvas* canvas);
int canvas_InvertBits(Canvas* canvas);
int canvas_SetMonoPolarity(Canvas* canvas, int polarity);
int canvas_MakeBlackOnWhite(Canvas* canvas);
