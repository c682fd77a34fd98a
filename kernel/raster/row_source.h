// Canvases whose rows a reader produces on demand: the row-source callbacks, passes over the
// rows, the 64-row band checkpoints of sequential decoders, and scaling such canvases.
#pragma once

#include <cstdint>

#include "kernel/raster/canvas.h"

// Setters ignore a null canvas and answer 0.
int canvas_SetFetchRow(Canvas* canvas, CanvasFetchRowFn fetchRow, void* rowContext);
int canvas_SetBeginRows(Canvas* canvas, CanvasBeginRowsFn beginRows);
int canvas_SetEndRows(Canvas* canvas, CanvasEndRowsFn endRows);
int canvas_SetDestroyHook(Canvas* canvas, CanvasDestroyHookFn destroyHook);

// Band tables. A band's position is -1 until its checkpoint is recorded: a canvas whose
// checkpoints are not ready starts every pass with none recorded.
std::uint8_t** canvas_GetBandCheckpoints(const Canvas* canvas);
std::int32_t* canvas_GetBandPositions(const Canvas* canvas);
int canvas_SetBandPosition(Canvas* canvas, int band, int value);
int canvas_AreBandsReady(const Canvas* canvas);
int canvas_SetBandsReady(Canvas* canvas, int flag);
// 1 when the band's checkpoint was recorded.
int canvas_IsBandRecorded(const Canvas* canvas, int band);
// The nearest band at or before `band` whose checkpoint was recorded, or -1 for none (decode
// from the first row). A row source restarts there and decodes forward to the band it needs.
int canvas_FindRecordedBand(const Canvas* canvas, int band);

// A pass: BeginRowPass, rows asked in increasing order, EndRowPass. Passes do not nest.
int canvas_BeginRowPass(Canvas* canvas);
// Address of the byte holding pixel x of row y, or null for a row that is not there (a blank
// row): in the bits, or where the row source put the row.
std::uint8_t* canvas_RowAddressDepth1(Canvas* canvas, int x, int y);
std::uint8_t* canvas_RowAddressDepth8(Canvas* canvas, int x, int y);
int canvas_EndRowPass(Canvas* canvas);

// Nearest-pixel scaling of a row-source canvas of depth 1 or 8 (null for other depths), with
// the requests of the plain scalers.
Canvas* canvas_ScaleRowSource(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                              int angle, int flip);
Canvas* canvas_ScaleRowSourceDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                    int angle, int flip);
Canvas* canvas_ScaleRowSourceDepth8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                    int angle, int flip);
