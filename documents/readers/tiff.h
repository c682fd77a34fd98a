// The TIFF document: every image of a TIFF file as one picture, read whole or, in the
// "dynamic" mode, row by row on demand.
#pragma once

#include "documents/document.h"

struct TiffDocument : Document {
    int imagesHanded = 0;  // images handed to pictures
    int dynamic = 0;       // "dynamic"
    int nolzw = 0;         // "nolzw"
};

// The factory of doc_Create; null when memory runs out.
Document* tiffdoc_Create();
int tiffdoc_Init(TiffDocument* doc);
int tiffdoc_SetSlots(TiffDocument* doc);
int tiffdoc_Destroy(TiffDocument* doc);
// Registers the type's options, in order; 1, or 0 when that fails.
int tiffdoc_RegisterOptions(OptionRegistry* registry);
int tiffdoc_ApplyOptions(TiffDocument* doc, const char* options);
