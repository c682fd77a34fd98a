// The SGI image document: a whole-file type that reads one picture.
#pragma once

#include "documents/document.h"

struct SgiDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The factory of doc_Create; null when memory runs out.
Document* sgidoc_Create();
int sgidoc_Init(SgiDocument* doc);
int sgidoc_SetSlots(SgiDocument* doc);
int sgidoc_Destroy(SgiDocument* doc);
