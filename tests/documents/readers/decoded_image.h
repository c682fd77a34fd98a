// Helpers of the reader tests that compare a decoded canvas with an independent decode written
// by netpbm or libjpeg's tools: a binary portable-map reader and the colour of a canvas pixel.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"

namespace qvtest {

struct NetpbmImage {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1 or 3
    int maxval = 0;
    bool bitmap = false;       // a PBM, whose 1 is black
    std::vector<int> samples;  // row by row

    int at(int x, int y, int c) const {
        return samples[std::size_t((y * width + x) * channels + c)];
    }
    // The pixel's colour in 8 bits, each sample cut to its top byte for 16-bit maps.
    std::array<int, 3> colour(int x, int y) const {
        std::array<int, 3> rgb;
        for (int c = 0; c < 3; ++c) {
            int v = at(x, y, channels == 3 ? c : 0);
            if (bitmap)
                v = v ? 0 : 255;
            else if (maxval > 255)
                v >>= 8;
            else
                v = v * 255 / maxval;
            rgb[std::size_t(c)] = v;
        }
        return rgb;
    }
};

// A binary P4, P5 or P6 file; an empty image when it cannot be read.
inline NetpbmImage readNetpbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    NetpbmImage image;
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size() && (std::isspace(bytes[pos]) || bytes[pos] == '#')) {
            if (bytes[pos] == '#')
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            else
                ++pos;
        }
        std::string t;
        while (pos < bytes.size() && !std::isspace(bytes[pos]))
            t += char(bytes[pos++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") return image;
    image.width = std::stoi(token());
    image.height = std::stoi(token());
    image.bitmap = magic == "P4";
    image.maxval = image.bitmap ? 1 : std::stoi(token());
    image.channels = magic == "P6" ? 3 : 1;
    ++pos;  // the one blank after the header
    if (magic == "P4") {
        const int rowBytes = (image.width + 7) / 8;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                image.samples.push_back(
                    (bytes[pos + std::size_t(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1);
        return image;
    }
    const std::size_t count = std::size_t(image.width * image.height * image.channels);
    for (std::size_t i = 0; i < count; ++i) {
        if (image.maxval > 255) {
            image.samples.push_back(bytes[pos] << 8 | bytes[pos + 1]);
            pos += 2;
        } else {
            image.samples.push_back(bytes[pos++]);
        }
    }
    return image;
}

// The colour a pixel shows: through the palette where the canvas has one (a quantized 32-bit
// canvas keeps the index in its top byte), the word's components for a 32-bit canvas without
// one, and white or black by polarity for a 1-bit canvas.
inline std::array<int, 3> canvasColour(const Canvas* canvas, int x, int y) {
    std::int32_t rgb[3] = {};
    const int value = canvas_GetPixel(canvas, x, y);
    if (canvas_GetDepth(canvas) == 1) {
        const bool white = (value != 0) == (canvas_GetPolarity(canvas) == CANVAS_POL_WHITE);
        const int v = white ? 255 : 0;
        return {v, v, v};
    }
    const Palette* palette = canvas_GetPalette(canvas);
    if (canvas_GetDepth(canvas) == 32 && !palette)
        canvas_GetRgb32(canvas, x, y, rgb);
    else
        clr_GetColor(clr_GetTable(palette), value, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The largest component difference over the picture and the mean of the summed differences.
struct Difference {
    int largest = 0;
    double mean = 0.0;
};

inline Difference compare(const Canvas* canvas, const NetpbmImage& image) {
    Difference d;
    long total = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::array<int, 3> got = canvasColour(canvas, x, y);
            std::array<int, 3> want = image.colour(x, y);
            for (int c = 0; c < 3; ++c) {
                int diff = std::abs(got[std::size_t(c)] - want[std::size_t(c)]);
                if (diff > d.largest) d.largest = diff;
                total += diff;
            }
        }
    if (image.width && image.height) d.mean = double(total) / (image.width * image.height);
    return d;
}

}  // namespace qvtest
