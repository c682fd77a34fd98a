// The Group 4 documents: one bilevel image behind a header (FT_G4), or cut into tiles
// (FT_TG4). Both types share one record.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct G4Decoder;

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
