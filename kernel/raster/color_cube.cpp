/*
 * Builds colour-cube palettes and turns RGB values into indexes of the 6-level cube. Red varies
 * fastest: entry r + n * g + n * n * b holds levels (r, g, b), and the dithering functions pack
 * their levels in the same order, so their indexes read the matching palette colour. Dithering
 * raises a component one level when its remainder exceeds the threshold of the pixel's position.
 * clr_DiffuseRow also hands the rounding error on to neighbouring pixels.
 */
#include "kernel/raster/color_cube.h"

#include <cmath>
#include <cstdint>

#include "kernel/raster/color_table.h"

namespace {

// Keeps the table's byte size within what every other buffer of the raster code may take.
constexpr std::int64_t kMaxBytes = 0x7FFFFFFF;

struct Levels {
    int r, g, b;
};

// Cube levels of one colour under the ordered rule.
Levels orderedLevels(int r, int g, int b, int t) {
    // A component of 100 is level 1 with remainder 49, so it rises to 2 for thresholds below 49.
    // 255 is level 5 with remainder 0 and cannot rise, which keeps levels within 0..5.
    return Levels{clr_ditherLevel[r] + (t < clr_ditherRemainder[r] ? 1 : 0),
                  clr_ditherLevel[g] + (t < clr_ditherRemainder[g] ? 1 : 0),
                  clr_ditherLevel[b] + (t < clr_ditherRemainder[b] ? 1 : 0)};
}

std::int32_t clamp255(std::int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

}  // namespace

Palette* clr_CreateColorCube(int n, double gamma, std::int32_t* outEntries) {
    // One level would divide by zero, and gamma must keep every value inside 0..255.
    if (n < 2 || !(gamma > 0.0)) return nullptr;
    std::int64_t count = static_cast<std::int64_t>(n) * n * n;
    if (count * static_cast<std::int64_t>(sizeof(ColorEntry)) > kMaxBytes) return nullptr;
    int entries = static_cast<int>(count);

    int g[256];
    for (int v = 0; v < 256; ++v) {
        double x = v / 255.0;
        if (gamma != 1.0) x = std::pow(x, 1.0 / gamma);
        g[v] = static_cast<int>(x * 255 + 0.5);
    }
    auto level = [&](int j) { return g[static_cast<int>(j * (255.0 / (n - 1)) + 0.5)]; };

    Palette* palette = clr_NewPalette();
    // At least 256 entries, so that every 8-bit index has one; those past the cube stay black.
    ColorTable* table = palette ? clr_CreateTable(entries > 256 ? entries : 256) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);  // no references yet: this frees it
        return nullptr;
    }
    palette->table = table;
    for (int i = 0; i < entries; ++i) {
        // The base-n digits of i are the levels: for n = 6, entry 47 has digits 5, 1, 1 and is
        // (255, 51, 51).
        const std::int32_t rgb[3] = {level(i % n), level((i / n) % n), level((i / n / n) % n)};
        clr_SetColor(table, rgb, i);
        if (outEntries) {
            for (int c = 0; c < 3; ++c)
                outEntries[3 * static_cast<std::int64_t>(i) + c] = rgb[c];
        }
    }
    return palette;
}

Palette* clr_CreateCube6() {
    Palette* palette = clr_CreateColorCube(CLR_CUBE_LEVELS, 1.0, nullptr);
    clr_SyncPalette(palette);
    return palette;
}

int clr_DitherIndex(int r, int g, int b, int t) {
    int index = clr_ditherLevel[r] + clr_ditherLevel6[g] + clr_ditherLevel36[b];
    if (t < clr_ditherRemainder[r]) index += 1;
    if (t < clr_ditherRemainder[g]) index += 6;
    if (t < clr_ditherRemainder[b]) index += 36;
    return index;
}

int clr_DitherThreshold(int p, int q) {
    return clr_ditherMatrix[p & (CLR_DITHER_SIZE - 1)][q & (CLR_DITHER_SIZE - 1)];
}

void clr_DiffuseRow(std::int32_t* current, std::int32_t* next, int width, int q,
                    std::uint8_t* out) {
    if (!current || !out || width < 1) return;
    std::int32_t* sink = current + 3 * static_cast<std::int64_t>(width);
    std::int32_t* nextSink = next ? next + 3 * static_cast<std::int64_t>(width) : nullptr;
    for (int p = 0; p < width; ++p) {
        std::int32_t* here = current + 3 * static_cast<std::int64_t>(p);
        // Shares from earlier pixels can push a value outside 0..255, where it would index past
        // the dither tables. The error below is taken from the clamped value, so the excess is
        // dropped.
        std::int32_t c[3] = {clamp255(here[0]), clamp255(here[1]), clamp255(here[2])};
        Levels lv = orderedLevels(c[0], c[1], c[2], clr_DitherThreshold(p, q));
        out[p] = static_cast<std::uint8_t>(lv.r + 6 * lv.g + 36 * lv.b);
        const std::int32_t cube[3] = {lv.r * CLR_CUBE_STEP, lv.g * CLR_CUBE_STEP,
                                      lv.b * CLR_CUBE_STEP};
        bool last = p == width - 1;
        std::int32_t* right = last ? sink : here + 3;
        for (int k = 0; k < 3; ++k) {
            std::int32_t e = c[k] - cube[k];
            // The shifts round down, so the last share is whatever remains and the four add up to
            // e: 10 splits into 4, 3, 1 and 2, and -10 into -5, -4, -2 and 1.
            std::int32_t seven = e * 7 >> 4;
            if (!next) {
                if (!last) right[k] += seven;
                continue;
            }
            std::int32_t five = e * 5 >> 4;
            std::int32_t three = e * 3 >> 4;
            right[k] += seven;
            next[3 * static_cast<std::int64_t>(p) + k] += five;
            (p == 0 ? nextSink : next + 3 * static_cast<std::int64_t>(p - 1))[k] += three;
            if (!last) next[3 * static_cast<std::int64_t>(p + 1) + k] += e - seven - five - three;
        }
    }
}

int clr_UseDitherPalette(Canvas* source, Canvas* result) {
    if (!source || !result) return 1;
    if (!source->ditherPalette) {
        // Made before the old palette is detached, so a failure leaves the result untouched.
        Palette* cube = clr_CreateColorCube(CLR_CUBE_LEVELS, 1.0, nullptr);
        if (!cube) return 1;
        clr_AddRefPalette(cube);
        source->ditherPalette = cube;
    }
    canvas_DetachPalette(result);
    canvas_AttachPalette(result, source->ditherPalette);
    return 0;
}
