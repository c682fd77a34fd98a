// The Sun raster document and its reader: raw or byte-encoded 1- and 8-bit images into a 1-bit
// or an 8-bit canvas with the file's colour map. Whole-file; the document keeps the file's
// header words and, while a load runs, its colour map.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Stream;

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

constexpr std::uint32_t SUN_MAGIC = 0x59A66A95;

// Raster types.
constexpr std::uint32_t SUN_TYPE_OLD = 0;
constexpr std::uint32_t SUN_TYPE_STANDARD = 1;
constexpr std::uint32_t SUN_TYPE_BYTE_ENCODED = 2;
constexpr std::uint32_t SUN_TYPE_RGB = 3;
constexpr std::uint32_t SUN_TYPE_TIFF = 4;
constexpr std::uint32_t SUN_TYPE_IFF = 5;
constexpr std::uint32_t SUN_TYPE_EXPERIMENTAL = 0xFFFF;

// Colour-map types.
constexpr std::uint32_t SUN_MAP_NONE = 0;
constexpr std::uint32_t SUN_MAP_RGB = 1;
constexpr std::uint32_t SUN_MAP_RAW = 2;

// The pixel data as read: rows padded to 16 bits, zero where the data did not reach.
struct SunImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t depth = 0;
    std::int64_t bytesPerRow = 0;
    // Owned; grows as the data arrives, up to bytesPerRow x height bytes. Bytes past `filled`
    // that it holds are 0; rows past it were never written.
    std::uint8_t* rows = nullptr;
    std::int64_t capacity = 0;
    std::int64_t filled = 0;
};

// The factory of doc_Create; null when memory runs out.
Document* sundoc_Create();
int sundoc_Init(SunDocument* doc);
int sundoc_SetSlots(SunDocument* doc);
int sundoc_Destroy(SunDocument* doc);
// Frees the colour-map arrays (each once, however many channels share one).
void sundoc_FreeColorMap(SunDocument* doc);

// The load slot: 0 (a picture, blank where the pixel data could not be read), -1 no stream,
// 1 no picture (no header, no canvas, or a depth other than 1 and 8). Closes the stream.
int sunrd_Load(Document* doc);
// The eight header words into the document: 0, or -1 when a word is missing or the magic is
// wrong.
int sunrd_ReadHeaderWords(Stream* stream, SunDocument* doc);
// Reads the header and makes the canvas: 1-bit for depth 1, else 8-bit; null when the header
// or the canvas cannot be had.
Canvas* sunrd_ReadHeader(Stream* stream, SunDocument* doc);
// Reads the colour map into the document's arrays: 0, or -1 when the data ends first or memory
// runs out (no arrays are kept then).
int sunrd_ReadMapData(Stream* stream, SunDocument* doc);
// Reads the colour map and gives the canvas a palette of it when there is one.
void sunrd_ReadColorMap(Stream* stream, SunDocument* doc, Canvas* canvas);
// Reads and converts the pixel data, then frees the map arrays: 0, or 1 for a depth other
// than 1 and 8.
int sunrd_ReadPixels(Stream* stream, SunDocument* doc, Canvas* canvas);
// The pixel data of the document's raster type; null when the raw rows are short or memory
// runs out. Unsupported types give a blank image.
SunImage* sunrd_ReadImageData(Stream* stream, SunDocument* doc);
// 0, or 1 for a depth other than 1 and 8; a null image leaves the canvas as it is.
int sunrd_ConvertPixels(const SunImage* image, const SunDocument* doc, Canvas* canvas);
// A zeroed image; null when its rows would pass the canvas size cap or memory runs out.
SunImage* sunrd_CreateImage(int width, int height, std::uint32_t depth);
void sunrd_FreeImage(SunImage* image);
