// Banded image drawing: a raster canvas put onto one or two device contexts at its own size,
// cut into horizontal bands of under 1,000,000 bytes of pixel data each.
#pragma once

// The record kinds come first: the system headers define OBJ_ macros of the same names.
#include "kernel/services/object.h"

#include <windows.h>

#include <cstdint>

struct Canvas;

constexpr std::int64_t GDI_BAND_BYTES = 1000000;

// How a canvas is cut: `count` bands of `rows` rows, then one band of `leftover` rows when that
// is not 0.
struct BandPlan {
    std::int32_t count = 0;
    std::int32_t rows = 0;
    std::int32_t leftover = 0;
};

// The plan for stride x height bytes (computed in 64 bits); count 0 when there is nothing to
// draw (no rows or a stride of 0).
BandPlan gdi_PlanBands(std::int64_t stride, std::int64_t height);

// Draws canvas with its top-left corner at position (two doubles, device pixels) on windowDC
// and memoryDC, either of which may be null. paletteIndexes asks for a colour table of indexes
// into the DC's selected logical palette. Answers 0.
int gdi_DrawImageBands(HDC windowDC, HDC memoryDC, Canvas* canvas, const double* position,
                       int paletteIndexes);
