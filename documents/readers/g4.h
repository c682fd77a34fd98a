// The Group 4 documents: one bilevel image behind a header (FT_G4), or cut into tiles
// (FT_TG4). Both types share one record.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Canvas;
struct G4Decoder;

// Tiled Group 4: tiles of 512 by 512 pixels, at most 999 of them (the slot after the last tile
// holds the file's size), described by a container nesting at most 20 levels of BER elements.
constexpr int TG4_TILE_SIZE = 512;
constexpr int TG4_TILE_SLOTS = 1000;
constexpr int TG4_MAX_TILES = TG4_TILE_SLOTS - 1;
constexpr int TG4_BER_DEPTHS = 20;
constexpr int TG4_BER_CONTENT = 132;  // primitive contents shorter than this are kept

struct G4Document : Document {
    Canvas* image = nullptr;  // borrowed once handed to a picture
    int headerKind = -1;      // 0 text header, 1 CALS, 2 GTX, -1 none (3 and 4: tiled)
    std::uint8_t magic[8] = {};
    int width = 0;
    int height = 0;
    int bitOrder = 0;  // 0 most significant bit first
    long dataOffset = 0;
    int dynamic = 0;  // "dynamic"
    int incrend = 0;  // "incrend"
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    G4Decoder* decoder = nullptr;  // the dynamic mode's row decoder
    int headerType = -1;           // tiled: "t"; -1 finds the header from the data
    int resolution = -1;           // dots per inch (CALS density), -1 unknown

    // Tiled Group 4 (FT_TG4).
    int tiledKind = 0;  // 0, 1 BER (rules A, B); 2 binary; 3 CALS and BER; 4 GTX; 5 text; 6 C4
    int tilesAcross = 0;
    int tilesDown = 0;
    int tileCount = 0;
    int tilesRecorded = 0;
    std::uint32_t tileOffsets[TG4_TILE_SLOTS] = {};
    std::uint32_t tileTypes[TG4_TILE_SLOTS] = {};  // 0 white, 1 black, 2 coded, 5 absent
    int byteSwap = 0;
    std::uint8_t* file = nullptr;  // the whole file while the tiles are decoded (mem_Free)
    std::uint32_t fileSize = 0;
    int berTags[TG4_BER_DEPTHS] = {};
    int berCounts[TG4_BER_DEPTHS] = {};
    std::uint8_t berContent[TG4_BER_CONTENT + 1] = {};
    int berContentLength = -1;  // -1: the last primitive was not kept
    long berPosition = 0;       // stream position of the walk
    int berRules = 0;           // 0 rules A, 1 rules B
};

// The factories of doc_Create; null when memory runs out.
Document* g4doc_Create();
Document* tg4doc_Create();
int g4doc_Init(G4Document* doc);
int g4doc_SetSlots(G4Document* doc);
int tg4doc_SetSlots(G4Document* doc);
int g4doc_Destroy(G4Document* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int g4doc_RegisterOptions(OptionRegistry* registry);
int g4doc_ApplyOptions(G4Document* doc, const char* options);
// Registers the type's options, in order; 1, or 0 when that fails.
int tg4doc_RegisterOptions(OptionRegistry* registry);
int tg4doc_ApplyOptions(G4Document* doc, const char* options);

// The plain Group 4 reader.
int g4rd_ReadHeader(Stream* stream, G4Document* doc, int dynamic);
int g4rd_Decode(Stream* stream, G4Document* doc, int headerOnly);
int g4rd_Load(G4Document* doc, int incremental);
int g4rd_BeginRows(Canvas* canvas, void* rowContext, int flags);
int g4rd_FetchRow(Canvas* canvas, void* rowContext, std::uint8_t** rowPointer, int y, int extra);
int g4rd_EndRows(Canvas* canvas, void* rowContext);

// The tiled Group 4 reader: the container (C4, binary, CALS and BER, or BER alone) and the
// tiles into one 1-bit canvas. 0, or -1 when the container is refused or the canvas cannot be
// made.
int tg4rd_Load(G4Document* doc);
int tg4rd_ReadHeader(G4Document* doc, int headerType);
