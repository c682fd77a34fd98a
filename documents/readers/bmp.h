// The Windows bitmap document: a whole-file type that reads one picture.
#pragma once

#include "documents/document.h"

struct BmpDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The factory of doc_Create; null when memory runs out.
Document* bmpdoc_Create();
int bmpdoc_Init(BmpDocument* doc);
int bmpdoc_SetSlots(BmpDocument* doc);
int bmpdoc_Destroy(BmpDocument* doc);
