// Chooses a palette of at most 256 colours for a 32-bit canvas (variance-minimising box cuts on a
// 9 x 9 x 9 grid) and writes each pixel's palette index into the top byte of its word.
#pragma once

#include <cstdint>

#include "kernel/raster/canvas.h"

constexpr int CLR_QUANT_SIDE = 9;  // grid positions per component; position 0 stays empty
constexpr int CLR_QUANT_CELLS = CLR_QUANT_SIDE * CLR_QUANT_SIDE * CLR_QUANT_SIDE;
constexpr int CLR_QUANT_MAX_COLORS = 256;

// Cut directions.
constexpr int CLR_QUANT_BLUE = 0;
constexpr int CLR_QUANT_GREEN = 1;
constexpr int CLR_QUANT_RED = 2;

// A box of the grid: lower bounds exclusive, upper bounds inclusive; `vol` counts its cells.
struct ColorBox {
    std::int32_t r0 = 0;
    std::int32_t r1 = 0;
    std::int32_t g0 = 0;
    std::int32_t g1 = 0;
    std::int32_t b0 = 0;
    std::int32_t b1 = 0;
    std::int32_t vol = 0;
};

// 0 done; 1 the canvas is not 32-bit (nothing done); -1 out of memory or no pixels to read
// (the canvas and its palette are left as they were).
int clr_QuantizeCanvas(Canvas* canvas);

// The same work while a reader fills the canvas, so that each row is counted while it is still
// in the cache: begin, add the rows in order as each becomes final, and end; the palette, the
// indexes and the answer are those clr_QuantizeCanvas gives on the finished canvas. Beginning
// answers null when the canvas is not one to quantize or memory is short; ending with null (or
// with the rows of another canvas) then does the whole work on the canvas instead.
struct QuantRows;
QuantRows* clr_QuantBeginRows(const Canvas* canvas);
// Counts the rows not counted yet up to `end` (exclusive); their pixels must not change after.
void clr_QuantAddRows(QuantRows* rows, int end);
// Counts the rest of the rows, then chooses the palette and writes the indexes; frees `rows`.
int clr_QuantEndRows(QuantRows* rows, Canvas* canvas);
// Frees `rows` without touching their canvas.
void clr_QuantCancelRows(QuantRows* rows);

// The steps. Moment arrays have CLR_QUANT_CELLS entries and start zero-filled; pixel counts and
// component sums are 64-bit, since a large picture overflows 32-bit sums.
// Answers the cell tag of every pixel (row by row, mem_Free it) or null.
std::uint16_t* clr_QuantHistogram(const Canvas* canvas, std::int64_t* wt, std::int64_t* mr,
                                  std::int64_t* mg, std::int64_t* mb, float* m2);
// Turns the histogram into cumulative moments.
void clr_QuantMoments(std::int64_t* wt, std::int64_t* mr, std::int64_t* mg, std::int64_t* mb,
                      float* m2);
std::int64_t clr_QuantVolume(const ColorBox* box, const std::int64_t* moment);
std::int64_t clr_QuantBottom(const ColorBox* box, int direction, const std::int64_t* moment);
std::int64_t clr_QuantTop(const ColorBox* box, int direction, int position,
                          const std::int64_t* moment);
float clr_QuantVariance(const ColorBox* box, const std::int64_t* wt, const std::int64_t* mr,
                        const std::int64_t* mg, const std::int64_t* mb, const float* m2);
// Best cut of `box` along `direction` over positions first .. last - 1; `cut` gets -1 when no
// position splits the box's pixels.
float clr_QuantMaximize(const ColorBox* box, int direction, int first, int last, int* cut,
                        std::int64_t wholeR, std::int64_t wholeG, std::int64_t wholeB,
                        std::int64_t wholeW, const std::int64_t* wt, const std::int64_t* mr,
                        const std::int64_t* mg, const std::int64_t* mb);
// Splits `box1`, the upper part going to `box2`: 1 when split, else 0.
int clr_QuantCut(ColorBox* box1, ColorBox* box2, const std::int64_t* wt, const std::int64_t* mr,
                 const std::int64_t* mg, const std::int64_t* mb);
void clr_QuantMark(const ColorBox* box, int index, std::uint8_t* boxMap);
