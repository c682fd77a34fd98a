// Tables of RGB colours behind every palette: plain tables with exact lookups (optionally
// growing), and hashed tables that map each 16 x 16 x 16 colour cell to one cached index.
#pragma once

#include <cstdint>

// One colour; every component 0..255.
struct ColorEntry {
    std::int32_t red = 0;
    std::int32_t green = 0;
    std::int32_t blue = 0;
};
static_assert(sizeof(ColorEntry) == 3 * sizeof(std::int32_t), "an entry is three i32");

constexpr int CLR_HASH_SLOTS = 4096;
// Entries added each time a full growable table meets a new colour.
constexpr int CLR_GROW_STEP = 256;

struct ColorTable {
    ColorEntry* entries = nullptr;  // `size` entries, owned
    std::int32_t size = 0;
    std::int32_t lastUsed = -1;     // -1 while empty
    std::int32_t firstUsed = 0;     // lowered only by clr_SetColor
    std::uint16_t* hash = nullptr;  // hashed tables: cached index per cell, 0 = empty
    std::int32_t hashed = 0;
    std::int32_t growable = 0;
};

// An `rgb` argument is three i32: red, green, blue.

// n entries, plain; n = -1 gives a growable table of 256 entries.
ColorTable* clr_CreateTable(int n);
ColorTable* clr_NewTable(int n);
ColorTable* clr_CreateHashedTable(int n);
void clr_ResetTable(ColorTable* table);
// Grows a plain table to n entries, the new ones cleared.
void clr_ResizeTable(ColorTable* table, int n);
void clr_DestroyTable(ColorTable* table);
int clr_IsHashed(const ColorTable* table);

int clr_AddColor(ColorTable* table, const std::int32_t* rgb);
int clr_FindOrAddColor(ColorTable* table, const std::int32_t* rgb);
int clr_SetColor(ColorTable* table, const std::int32_t* rgb, int i);
int clr_FindColor(const ColorTable* table, const std::int32_t* rgb);
int clr_FindColorLinear(const ColorTable* table, const std::int32_t* rgb);
int clr_FindNearestColor(const ColorTable* table, const std::int32_t* rgb);

// The colour of a pixel's palette index: an index outside the table reads entry 0, and a table
// without entries (or a null one) reads black. Answers the index read, or -1 for black.
// Everything that turns pixel values into colours goes through here, since the values come
// from files.
int clr_GetColor(const ColorTable* table, int index, std::int32_t* rgbOut);
