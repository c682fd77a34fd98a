// The PNG document: one picture, read whole or started incrementally (the canvas made from
// the header, its rows read by the following load).
#pragma once

#include "documents/document.h"

struct PngDocument : Document {
    int incrend = 1;  // "incrend"; on until options are applied
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    // The PNG library's work records, made on first use by the reader.
    void* readStruct = nullptr;
    void* info = nullptr;
    void* endInfo = nullptr;
    Canvas* image = nullptr;  // borrowed once handed to a picture
};

// The factory of doc_Create; null when memory runs out.
Document* pngdoc_Create();
int pngdoc_Init(PngDocument* doc);
int pngdoc_SetSlots(PngDocument* doc);
int pngdoc_Destroy(PngDocument* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int pngdoc_RegisterOptions(OptionRegistry* registry);
int pngdoc_ApplyOptions(PngDocument* doc, const char* options);
