/*
 * Stores palette colours in an array and finds them again, either by exact comparison or, in
 * hashed tables, through a cache of one index per coarse colour cell. Creation and reset leave all
 * entries black and lastUsed at -1; adding a colour puts it right after lastUsed, while
 * clr_SetColor writes at a chosen index and widens the used range to include it. Exact search
 * covers just the used range, but nearest-colour search covers the whole allocation. Only growable
 * tables enlarge themselves when full.
 */
#include "kernel/raster/color_table.h"

#include <cstdint>
#include <new>

#include "kernel/services/memory.h"

namespace {

constexpr std::size_t kMaxBytes = 0x7FFFFFFF;

std::uint32_t magnitude(std::int32_t v) {
    // Negating as unsigned also works for the lowest 32-bit value, whose positive counterpart does
    // not fit in an int32.
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

int hashKey(const std::int32_t* rgb) {
    // Each component contributes 4 bits: (200, 100, 50) gives 12, 6, 3 and key 3171. The modulo
    // keeps the key inside the 4096 slots even for components outside 0..255.
    return static_cast<int>(((magnitude(rgb[0]) >> 4) % 16) * 256 +
                            ((magnitude(rgb[1]) >> 4) % 16) * 16 + (magnitude(rgb[2]) >> 4) % 16);
}

// Sum of absolute component differences, in 64 bits so that extreme component values cannot
// overflow.
std::int64_t distance(const ColorEntry& e, const std::int32_t* rgb) {
    auto d = [](std::int64_t a, std::int64_t b) { return a > b ? a - b : b - a; };
    return d(rgb[0], e.red) + d(rgb[1], e.green) + d(rgb[2], e.blue);
}

ColorTable* newTable(int n, bool hashed, bool growable) {
    if (n < 0) return nullptr;
    auto* table = static_cast<ColorTable*>(mem_Alloc(sizeof(ColorTable)));
    if (!table) return nullptr;
    new (table) ColorTable{};
    table->entries = static_cast<ColorEntry*>(
        mem_AllocArray(static_cast<std::size_t>(n), sizeof(ColorEntry), kMaxBytes));
    if (hashed) {
        table->hash =
            static_cast<std::uint16_t*>(mem_Alloc(CLR_HASH_SLOTS * sizeof(std::uint16_t)));
    }
    if (!table->entries || (hashed && !table->hash)) {
        // The members start out null, so the table can be destroyed whichever of the two
        // allocations failed.
        clr_DestroyTable(table);
        return nullptr;
    }
    table->size = n;
    table->hashed = hashed ? 1 : 0;
    table->growable = growable ? 1 : 0;
    // Reset reads size and hashed to decide what to clear, so both must be set first.
    clr_ResetTable(table);
    return table;
}

// Step 3 of adding a colour: store it after the last used entry, growing a growable table.
int append(ColorTable* table, const std::int32_t* rgb) {
    if (table->lastUsed + 1 >= table->size && table->growable) {
        clr_ResizeTable(table, table->size + CLR_GROW_STEP);
    }
    // Tested again because a failed resize leaves the size as it was; a full table then answers
    // -1.
    if (table->lastUsed + 1 >= table->size) return -1;
    int i = table->lastUsed + 1;
    table->entries[i] = ColorEntry{rgb[0], rgb[1], rgb[2]};
    table->lastUsed = i;
    return i;
}

}  // namespace

ColorTable* clr_CreateTable(int n) {
    if (n == -1) return newTable(256, false, true);
    return newTable(n, false, false);
}

ColorTable* clr_NewTable(int n) {
    return clr_CreateTable(n);
}

ColorTable* clr_CreateHashedTable(int n) {
    return newTable(n, true, false);
}

void clr_ResetTable(ColorTable* table) {
    if (!table) return;
    // The size is kept, so a table that has grown stays large after a reset.
    table->firstUsed = 0;
    table->lastUsed = -1;
    if (table->hashed) {
        mem_Zero(table->hash, CLR_HASH_SLOTS * sizeof(std::uint16_t));
    } else {
        mem_Free(table->hash);
        table->hash = nullptr;
    }
    mem_Zero(table->entries, static_cast<std::size_t>(table->size) * sizeof(ColorEntry));
}

void clr_ResizeTable(ColorTable* table, int n) {
    if (!table || table->hashed || n <= table->size) return;
    // The new array is complete before the old one is freed, so running out of memory leaves the
    // table usable at its old size. Pointers into the old array are invalid after a successful
    // call.
    auto* grown = static_cast<ColorEntry*>(
        mem_AllocArray(static_cast<std::size_t>(n), sizeof(ColorEntry), kMaxBytes));
    if (!grown) return;
    std::size_t kept = static_cast<std::size_t>(table->size) * sizeof(ColorEntry);
    mem_Copy(grown, table->entries, kept);
    // The nearest-colour search runs over every allocated entry, so new ones must be black.
    mem_Zero(reinterpret_cast<unsigned char*>(grown) + kept,
             static_cast<std::size_t>(n) * sizeof(ColorEntry) - kept);
    mem_Free(table->entries);
    table->entries = grown;
    table->size = n;
}

void clr_DestroyTable(ColorTable* table) {
    if (!table) return;
    mem_Free(table->entries);
    mem_Free(table->hash);
    mem_Free(table);
}

int clr_IsHashed(const ColorTable* table) {
    return table ? table->hashed : 0;
}

// A plain table appends without looking for duplicates. A hashed one answers with the index cached
// for the colour's cell, which may belong to a merely similar colour: (200, 100, 50) and (205,
// 110, 60) share a cell.
int clr_AddColor(ColorTable* table, const std::int32_t* rgb) {
    if (!table || !rgb) return -1;
    if (table->hashed && table->hash) {
        int key = hashKey(rgb);
        if (table->hash[key] != 0) return table->hash[key];
        // While there is room, this is the index append will use below, so the cell can be filled
        // before the entry is stored.
        int slot = table->lastUsed < table->size - 1 ? table->lastUsed + 1
                                                     : clr_FindNearestColor(table, rgb);
        // Index 0 cannot be cached: 0 marks an empty slot.
        if (slot > 0 && slot <= 0xFFFF) table->hash[key] = static_cast<std::uint16_t>(slot);
    }
    return append(table, rgb);
}

int clr_FindOrAddColor(ColorTable* table, const std::int32_t* rgb) {
    if (!table || !rgb) return -1;
    int found = clr_FindColor(table, rgb);
    if (found >= 0) return found;
    return append(table, rgb);
}

int clr_SetColor(ColorTable* table, const std::int32_t* rgb, int i) {
    if (!table || !rgb || i < 0 || i >= table->size) return 0;
    table->entries[i] = ColorEntry{rgb[0], rgb[1], rgb[2]};
    // Setting entry 10 of an empty table makes entries 0 to 10 count as used, the first ten of
    // them black. The hash cells are not updated here.
    if (i > table->lastUsed) table->lastUsed = i;
    if (i < table->firstUsed) table->firstUsed = i;
    return 0;
}

int clr_FindColor(const ColorTable* table, const std::int32_t* rgb) {
    if (!table || !rgb) return -1;
    if (table->hashed) {
        if (!table->hash) return -1;
        // No comparison with the stored colour follows, so a hit means the same cell, not the same
        // colour.
        int cached = table->hash[hashKey(rgb)];
        return cached != 0 ? cached : -1;
    }
    return clr_FindColorLinear(table, rgb);
}

int clr_FindColorLinear(const ColorTable* table, const std::int32_t* rgb) {
    if (!table || !rgb) return -1;
    int first = table->firstUsed < 0 ? 0 : table->firstUsed;
    // In an empty table last is -1 and the loop does not run.
    int last = table->lastUsed < table->size ? table->lastUsed : table->size - 1;
    for (int i = first; i <= last; ++i) {
        const ColorEntry& e = table->entries[i];
        if (e.red == rgb[0] && e.green == rgb[1] && e.blue == rgb[2]) return i;
    }
    return -1;
}

int clr_FindNearestColor(const ColorTable* table, const std::int32_t* rgb) {
    if (!table || !rgb || !table->entries) return -1;
    // 765 is the distance between black and white, 3 * 255. Only a strictly smaller distance
    // replaces the best so far, so the lowest index wins a tie.
    std::int64_t best = 765;
    int kept = -1;
    for (int i = 0; i < table->size; ++i) {
        std::int64_t d = distance(table->entries[i], rgb);
        if (d < best) {
            best = d;
            kept = i;
        }
    }
    return kept;
}

int clr_GetColor(const ColorTable* table, int index, std::int32_t* rgbOut) {
    if (!rgbOut) return -1;
    if (!table || !table->entries || table->size < 1) {
        rgbOut[0] = rgbOut[1] = rgbOut[2] = 0;
        return -1;
    }
    if (index < 0 || index >= table->size) index = 0;
    const ColorEntry& e = table->entries[index];
    rgbOut[0] = e.red;
    rgbOut[1] = e.green;
    rgbOut[2] = e.blue;
    return index;
}
