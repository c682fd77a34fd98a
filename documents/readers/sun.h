// The Sun raster document: a whole-file type that reads one picture. It keeps the file's
// header words and, while a load runs, its colour map.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct SunDocument : Document {
    // The eight header words, in file order.
    std::uint32_t magic = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    std::uint32_t mapType = 0;
    std::uint32_t mapLength = 0;
    // The colour map: entries per channel and the three channels (owned while a load runs; a
    // raw map has one array that all three point at).
    std::uint32_t colorMapType = 0;
    std::uint32_t colorMapLength = 0;
    std::uint8_t* red = nullptr;
    std::uint8_t* green = nullptr;
    std::uint8_t* blue = nullptr;
};

// The factory of doc_Create; null when memory runs out.
Document* sundoc_Create();
int sundoc_Init(SunDocument* doc);
int sundoc_SetSlots(SunDocument* doc);
int sundoc_Destroy(SunDocument* doc);
// Frees the colour-map arrays (each once, however many channels share one).
void sundoc_FreeColorMap(SunDocument* doc);
