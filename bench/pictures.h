// Pictures and streams the benchmarks run on, made in memory so no run reads a file.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_cube.h"
#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"

// Smooth ramps in every component, so a picture has tens of thousands of colours.
inline void bench_RampColor(int x, int y, int width, int height, std::int32_t* rgb) {
    rgb[0] = 255 * x / width;
    rgb[1] = 255 * y / height;
    rgb[2] = ((rgb[0] + rgb[1]) / 2) ^ ((x ^ y) & 15);
}

inline Canvas* bench_MakeCanvas32(int width, int height) {
    Canvas* canvas = canvas_Create(width, height, 32);
    for (int y = 0; canvas && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::int32_t rgb[3];
            bench_RampColor(x, y, width, height, rgb);
            canvas_SetPixel32(canvas, x, y, rgb, 0);
        }
    }
    return canvas;
}

// Indexes into the 6 x 6 x 6 cube palette, in diagonal bands.
inline Canvas* bench_MakeCanvas8(int width, int height) {
    Canvas* canvas = canvas_Create(width, height, 8);
    Palette* cube = clr_CreateCube6();
    if (!canvas || !cube) {
        clr_ReleasePalette(cube);
        canvas_Release(canvas);
        return nullptr;
    }
    canvas_AttachPalette(canvas, cube);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            canvas_SetPixel(canvas, x, y, static_cast<std::uint32_t>((x / 4 + y / 4) % 216));
    return canvas;
}

// A finished memory stream holding a copy of the bytes.
inline Stream* bench_OpenStream(const std::string& bytes) {
    const long length = static_cast<long>(bytes.size());
    Stream* stream = strm_OpenMemory(mem_Alloc(bytes.size()), length);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        return nullptr;
    }
    rbuf_Append(buffer, bytes.data(), length);
    rbuf_SetDone(buffer);
    return stream;
}
