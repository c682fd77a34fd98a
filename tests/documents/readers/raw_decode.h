// The binary portable maps (P4, P5, P6) that tifftopnm wrote beside the Group 4 and TIFF
// fixtures, read as one colour per pixel, and the colour a loaded canvas shows at a pixel.
#pragma once

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "tests/support/support.h"

namespace qvtest {

struct RawDecode {
    int width = 0;
    int height = 0;
    std::vector<std::array<int, 3>> pixels;  // row by row; levels scaled to 0..255
    std::array<int, 3> at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
    bool black(int x, int y) const { return at(x, y)[0] == 0; }
};

// An empty decode when the file is not a binary map.
inline RawDecode readRawDecode(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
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
    RawDecode d;
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") return d;
    d.width = std::stoi(token());
    d.height = std::stoi(token());
    const int maxval = magic == "P4" ? 1 : std::stoi(token());
    ++pos;
    const int bytesPerSample = maxval > 255 ? 2 : 1;
    auto sample = [&]() {
        int v = 0;
        for (int i = 0; i < bytesPerSample; ++i)
            v = v << 8 | (pos < bytes.size() ? bytes[pos++] : 0);
        return v * 255 / maxval;
    };
    for (int y = 0; y < d.height; ++y) {
        const std::size_t rowStart = pos;
        for (int x = 0; x < d.width; ++x) {
            if (magic == "P4") {
                std::size_t at = rowStart + std::size_t(x / 8);
                int v = at < bytes.size() && (bytes[at] >> (7 - x % 8)) & 1 ? 0 : 255;
                d.pixels.push_back({v, v, v});
            } else if (magic == "P5") {
                int v = sample();
                d.pixels.push_back({v, v, v});
            } else {
                int r = sample(), g = sample(), b = sample();
                d.pixels.push_back({r, g, b});
            }
        }
        if (magic == "P4") pos = rowStart + std::size_t((d.width + 7) / 8);
    }
    return d;
}

// Black for a set bit of a bilevel row (column 0 in the top bit).
inline bool bitSet(const std::uint8_t* row, int x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

}  // namespace qvtest
