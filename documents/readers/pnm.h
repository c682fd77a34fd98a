// The portable-map document and its reader: binary PBM ("P4") into a 1-bit canvas, PGM ("P5")
// and PPM ("P6") into 8-bit canvases with a palette of at most 256 colours; a PPM of more
// colours into a 32-bit canvas with its true colours and the quantizer's indexed form. The
// ASCII maps (P1 to P3) are not read.
#pragma once

#include "documents/document.h"

struct PnmDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The factory of doc_Create; null when memory runs out.
Document* pnmdoc_Create();
int pnmdoc_Init(PnmDocument* doc);
int pnmdoc_SetSlots(PnmDocument* doc);
int pnmdoc_Destroy(PnmDocument* doc);

// The load slot: reads the document's stream whole into one picture and closes the stream.
// 0, also with no picture for a magic it does not read or a file that ends in its comments;
// -1 with no picture for a size or maxval that is unreadable or below 1, or a canvas that
// cannot be made.
int pnmrd_Load(Document* doc);
