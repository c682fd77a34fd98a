/*
 * Manages the lifetime of palettes and keeps their per-colour display data in step with the colour
 * table. A palette starts with no references and no table; the creator supplies the table, then
 * holders add and release references until the last release frees everything it owns. Colours
 * written to the table do not change numColors until clr_SyncPalette is called.
 */
#include "kernel/raster/palette.h"

#include <new>

#include "kernel/services/memory.h"

namespace {

constexpr std::size_t kMaxBytes = 0x7FFFFFFF;

}  // namespace

Palette* clr_CreatePalette() {
    auto* palette = static_cast<Palette*>(mem_Alloc(sizeof(Palette)));
    if (!palette) return nullptr;
    new (palette) Palette{};
    palette->pixelValues = static_cast<std::uint32_t*>(
        mem_AllocArray(CLR_PALETTE_PIXEL_VALUES, sizeof(std::uint32_t), kMaxBytes));
    if (!palette->pixelValues) {
        mem_Free(palette);
        return nullptr;
    }
    mem_Zero(palette->pixelValues, CLR_PALETTE_PIXEL_VALUES * sizeof(std::uint32_t));
    palette->pixelCapacity = CLR_PALETTE_PIXEL_VALUES;
    return palette;
}

Palette* clr_NewPalette() {
    return clr_CreatePalette();
}

void clr_AddRefPalette(Palette* palette) {
    if (palette) ++palette->refCount;
}

int clr_ReleasePalette(Palette* palette) {
    if (!palette) return 1;
    // A palette nobody has referenced goes from 0 to -1 and is freed too, which is how creators
    // discard one after a failure.
    if (--palette->refCount > 0) return 1;
    mem_Free(palette->pixelValues);
    mem_Free(palette->systemPalette);
    clr_DestroyTable(palette->table);
    mem_Free(palette);
    return 0;
}

ColorTable* clr_GetTable(const Palette* palette) {
    return palette ? palette->table : nullptr;
}

int clr_SyncPalette(Palette* palette) {
    if (!palette || !palette->table) return 0;
    const ColorTable* table = palette->table;
    // Counts up to the highest used entry: a 216-colour cube in a 256-entry table gives 216, an
    // empty table 0.
    int n = table->lastUsed + 1 < table->size ? table->lastUsed + 1 : table->size;
    if (n < 0) n = 0;
    if (n > palette->pixelCapacity) {
        auto* grown = static_cast<std::uint32_t*>(
            mem_AllocArray(static_cast<std::size_t>(n), sizeof(std::uint32_t), kMaxBytes));
        // Without room for a pixel value per colour the display must not see the new colours.
        if (!grown) return 0;
        std::size_t kept = static_cast<std::size_t>(palette->pixelCapacity);
        mem_Copy(grown, palette->pixelValues, kept * sizeof(std::uint32_t));
        mem_Zero(grown + kept, (static_cast<std::size_t>(n) - kept) * sizeof(std::uint32_t));
        mem_Free(palette->pixelValues);
        palette->pixelValues = grown;
        palette->pixelCapacity = n;
    }
    // Only a change in the count is reported; a colour replaced in place still answers 0. The
    // pixel values never shrink, so a lower count keeps the larger array.
    if (n == palette->numColors) return 0;
    palette->numColors = n;
    return 1;
}

void clr_SetPaletteSize(Palette* palette, int n) {
    if (!palette) return;
    // Table pointers obtained earlier from clr_GetTable are invalid from here on.
    clr_DestroyTable(palette->table);
    mem_Free(palette->systemPalette);
    palette->systemPalette = nullptr;
    palette->copiedCount = 0;
    palette->table = clr_NewTable(n);
    if (!palette->table) return;
    // Uses the table's actual size, not n, because n = -1 creates 256 entries. That makes 4 + 256
    // * 4 = 1028 bytes.
    std::size_t bytes = CLR_SYSTEM_PALETTE_HEADER +
                        static_cast<std::size_t>(palette->table->size) * CLR_SYSTEM_PALETTE_ENTRY;
    palette->systemPalette = static_cast<std::uint8_t*>(mem_Alloc(bytes));
    mem_Zero(palette->systemPalette, bytes);
}

Palette* clr_CreateBilevelPalette(int whiteFirst) {
    Palette* palette = clr_NewPalette();
    if (!palette) return nullptr;
    clr_SetPaletteSize(palette, 256);
    if (!palette->table) {
        clr_ReleasePalette(palette);  // no references yet: this frees it
        return nullptr;
    }
    const std::int32_t white[3] = {255, 255, 255};
    const std::int32_t black[3] = {0, 0, 0};
    // Only entries 0 and 1 are set, so a sync counts two colours although the table has room for
    // 256.
    clr_SetColor(palette->table, whiteFirst ? white : black, 0);
    clr_SetColor(palette->table, whiteFirst ? black : white, 1);
    return palette;
}
