// The JPEG document: one picture, read whole or decoded step by step as the data arrives.
#pragma once

#include "documents/document.h"

struct JpegDocument : Document {
    int incrend = 0;  // "incrend"
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    // The JPEG library's decompression and error-manager records.
    void* decompress = nullptr;
    void* errorManager = nullptr;
    Canvas* image = nullptr;    // borrowed once handed to a picture
    void* stepState = nullptr;  // the streamed decoder's state
    int use24Bit = 0;           // "24bit"
};

// The factory of doc_Create; null when memory runs out.
Document* jpegdoc_Create();
int jpegdoc_Init(JpegDocument* doc);
int jpegdoc_SetSlots(JpegDocument* doc);
int jpegdoc_Destroy(JpegDocument* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int jpegdoc_RegisterOptions(OptionRegistry* registry);
int jpegdoc_ApplyOptions(JpegDocument* doc, const char* options);
