// The plain (ASCII) maps that netpbm wrote beside the raster fixtures, read as one colour per
// pixel, and the colour a loaded canvas shows at a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"

namespace qvtest {

using Rgb = std::array<int, 3>;

struct PlainDecode {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // row by row, top row first
    Rgb at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};

// P1 (a set bit is black), P2 and P3; levels are scaled to 0..255.
inline PlainDecode readPlainDecode(const std::string& path) {
    std::ifstream in(path);
    std::string magic;
    PlainDecode d;
    in >> magic >> d.width >> d.height;
    if (magic == "P1") {
        char c;
        while (in >> c) {
            int v = c == '1' ? 0 : 255;
            d.pixels.push_back({v, v, v});
        }
        return d;
    }
    int maxval = 255;
    in >> maxval;
    const int channels = magic == "P3" ? 3 : 1;
    std::vector<int> samples;
    for (int v; in >> v;)
        samples.push_back(v * 255 / maxval);
    for (std::size_t i = 0; i + std::size_t(channels) <= samples.size(); i += std::size_t(channels))
        d.pixels.push_back({samples[i], samples[i + (channels == 3 ? 1 : 0)],
                            samples[i + (channels == 3 ? 2 : 0)]});
    return d;
}

// The colour through the canvas's palette (8-bit), its own (32-bit), or black and white
// (1-bit, by polarity).
inline Rgb colourAt(const Canvas* canvas, int x, int y) {
    std::int32_t rgb[3] = {};
    switch (canvas_GetDepth(canvas)) {
        case 1: {
            bool set = canvas_GetPixel(canvas, x, y) != 0;
            bool black = canvas_GetPolarity(canvas) == CANVAS_POL_BLACK ? set : !set;
            int v = black ? 0 : 255;
            return {v, v, v};
        }
        case 32:
            canvas_GetRgb32(canvas, x, y, rgb);
            break;
        default:
            clr_GetColor(clr_GetTable(canvas_GetPalette(canvas)), canvas_GetPixel(canvas, x, y),
                         rgb);
    }
    return {rgb[0], rgb[1], rgb[2]};
}

// A true-colour canvas's indexed form against its own colours: the pixels whose index shows a
// colour more than `tolerance` off their true one on some channel (0 when every index is near).
inline int indexedFormMisses(const Canvas* canvas, int tolerance) {
    const ColorTable* table = clr_GetTable(canvas_GetPalette(canvas));
    if (!table) return canvas_GetWidth(canvas) * canvas_GetHeight(canvas);
    int misses = 0;
    for (int y = 0; y < canvas_GetHeight(canvas); ++y)
        for (int x = 0; x < canvas_GetWidth(canvas); ++x) {
            std::int32_t truth[3], shown[3];
            canvas_GetRgb32(canvas, x, y, truth);
            clr_GetColor(table, canvas_GetPixel(canvas, x, y), shown);
            for (int k = 0; k < 3; ++k)
                if (std::abs(truth[k] - shown[k]) > tolerance) {
                    ++misses;
                    break;
                }
        }
    return misses;
}

}  // namespace qvtest
