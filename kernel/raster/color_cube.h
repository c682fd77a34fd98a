// The 6 x 6 x 6 colour cube that 8-bit displays show pictures through, and the ordered dithering
// (optionally with error diffusion) that turns colours into cube indexes.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/raster/canvas.h"
#include "kernel/raster/palette.h"

constexpr int CLR_CUBE_LEVELS = 6;
constexpr int CLR_CUBE_STEP = 51;  // 255 / 5
constexpr int CLR_CUBE_COLORS = 216;
constexpr int CLR_DITHER_SIZE = 16;
// Dither mode that adds error diffusion (at angle 0); any other mode is ordered dithering.
constexpr int CLR_DITHER_DIFFUSE = 2;

using DitherTable = std::array<std::int32_t, 256>;
using DitherMatrix = std::array<std::array<std::int32_t, CLR_DITHER_SIZE>, CLR_DITHER_SIZE>;

namespace clr_detail {

constexpr DitherTable levelTable(int step, int multiplier, bool remainder) {
    DitherTable t{};
    for (int v = 0; v < 256; ++v)
        t[v] = remainder ? v % step : multiplier * (v / step);
    return t;
}

constexpr DitherMatrix thresholdMatrix() {
    constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    DitherMatrix d{};
    for (int r = 0; r < CLR_DITHER_SIZE; ++r) {
        for (int c = 0; c < CLR_DITHER_SIZE; ++c) {
            double fine = bayer[r % 4][c % 4];
            double coarse = bayer[r / 4][c / 4] / 16.0;
            d[r][c] = static_cast<std::int32_t>(0.5 + 3.125 * (fine + coarse));
        }
    }
    return d;
}

}  // namespace clr_detail

// Indexed by a component value 0..255.
inline constexpr DitherTable clr_ditherLevel = clr_detail::levelTable(CLR_CUBE_STEP, 1, false);
inline constexpr DitherTable clr_ditherRemainder = clr_detail::levelTable(CLR_CUBE_STEP, 1, true);
inline constexpr DitherTable clr_ditherLevel6 = clr_detail::levelTable(CLR_CUBE_STEP, 6, false);
inline constexpr DitherTable clr_ditherLevel36 = clr_detail::levelTable(CLR_CUBE_STEP, 36, false);
// Thresholds 0..50.
inline constexpr DitherMatrix clr_ditherMatrix = clr_detail::thresholdMatrix();

// A palette (no references) whose table has max(n^3, 256) entries, the first n^3 the cube of n
// levels; `outEntries` (n^3 entries of three i32) may be null. Null for n below 2, a gamma not
// above 0, or when memory runs out.
Palette* clr_CreateColorCube(int n, double gamma, std::int32_t* outEntries);
// The 6-level cube, gamma 1.0, synced: 216 colours.
Palette* clr_CreateCube6();

// The ordered rule: cube index of (r, g, b), each 0..255, against threshold t.
int clr_DitherIndex(int r, int g, int b, int t);
// Threshold of pixel p along output line q (both counted in the order they are produced).
int clr_DitherThreshold(int p, int q);

// Error diffusion of output row q: dithers the `width` colours of `current` into `out` and
// spreads each error to the right and into `next`. Both buffers hold width + 1 colours of three
// i32; the extra one catches shares that fall off either end and is never read as a pixel.
// `next` is null for the last row, which passes only the right-hand share along the row.
void clr_DiffuseRow(std::int32_t* current, std::int32_t* next, int width, int q, std::uint8_t* out);

// Gives `result` the cube palette of `source`, making it (one reference kept by the source) on
// the first call: the palette the attribute copy attached to `result` is detached first.
// Answers 0, or 1 when the cube cannot be made (`result` is then left as it was).
int clr_UseDitherPalette(Canvas* source, Canvas* result);
