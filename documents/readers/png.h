// The PNG document and its reader: one picture, read whole or started incrementally (the canvas
// made from the header, its rows read by the following load), into a 1-bit canvas, an 8-bit
// canvas with a palette, or a 32-bit canvas reduced to a palette after the last row.
#pragma once

#include "documents/document.h"

struct Stream;
struct png_struct_def;
struct png_info_def;

struct PngDocument : Document {
    int incrend = 1;  // "incrend"; on until options are applied
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    // The PNG library's work records, made on first use by the reader.
    png_struct_def* readStruct = nullptr;
    png_info_def* info = nullptr;
    png_info_def* endInfo = nullptr;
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

// The first call (no image yet) reads the header and makes the canvas with its palette; without
// the whole flag it answers there. With it, or on a later call, it reads every row, reports
// progress (with incrend on) and frees the library's records. 0; 1 when the header cannot be
// read (or the rows were read already); 2 when memory runs out or the canvas would be too large.
// Damaged data after the header keeps what was decoded and still answers 0.
int pngrd_Load(PngDocument* doc, Stream* stream, int incrend, int whole);
