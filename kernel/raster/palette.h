// The reference-counted holder of a colour table that canvases, vector pictures and the display
// share, with the display's pixel values and its system-palette block.
#pragma once

#include <cstdint>

#include "kernel/raster/color_table.h"

constexpr int CLR_PALETTE_PIXEL_VALUES = 1024;
// The system-palette block: a 16-bit version and a 16-bit count, then 4 bytes per colour.
constexpr int CLR_SYSTEM_PALETTE_HEADER = 4;
constexpr int CLR_SYSTEM_PALETTE_ENTRY = 4;

struct Palette {
    std::int32_t refCount = 0;              // 0 at creation; every holder adds one
    std::uint8_t* systemPalette = nullptr;  // owned; built and filled by the window code
    std::int32_t numColors = 0;             // as of the last clr_SyncPalette
    ColorTable* table = nullptr;            // owned
    std::uint32_t* pixelValues = nullptr;   // owned, one display value per colour
    std::int32_t pixelCapacity = 0;
    std::int32_t copiedCount = 0;  // colours already copied into systemPalette
};

Palette* clr_CreatePalette();
Palette* clr_NewPalette();
void clr_AddRefPalette(Palette* palette);
// 1 while references remain (and for null), 0 once freed.
int clr_ReleasePalette(Palette* palette);
ColorTable* clr_GetTable(const Palette* palette);
// 1 when numColors changed.
int clr_SyncPalette(Palette* palette);
void clr_SetPaletteSize(Palette* palette, int n);
Palette* clr_CreateBilevelPalette(int whiteFirst);
