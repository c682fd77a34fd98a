// The Windows metafile and enhanced-metafile document: a whole-file type that reads one picture.
#pragma once

#include "documents/document.h"

struct WmfDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The factory of doc_Create; null when memory runs out.
Document* wmfdoc_Create();
int wmfdoc_Init(WmfDocument* doc);
int wmfdoc_SetSlots(WmfDocument* doc);
int wmfdoc_Destroy(WmfDocument* doc);
