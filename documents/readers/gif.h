// The GIF document: the first image of a GIF file as one picture, decoded whole or step by
// step as the data arrives.
#pragma once

#include "documents/document.h"

struct GifDecoderState;

struct GifDocument : Document {
    int nolzw = 0;  // "nolzw"
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    GifDecoderState* state = nullptr;  // owned
    int incrend = 0;                   // "incrend"
};

// The factory of doc_Create; null when memory runs out.
Document* gifdoc_Create();
int gifdoc_Init(GifDocument* doc);
int gifdoc_SetSlots(GifDocument* doc);
int gifdoc_Destroy(GifDocument* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int gifdoc_RegisterOptions(OptionRegistry* registry);
int gifdoc_ApplyOptions(GifDocument* doc, const char* options);
