// The text document: a placeholder type for text files, which the system does not read. It
// fills no slot, so it never loads and never has a picture.
#pragma once

#include "documents/document.h"

struct TextDocument : Document {};

// The factory of doc_Create for FT_TEXT and FT_ASCII alike; null when memory runs out.
Document* textdoc_Create();
int textdoc_Init(TextDocument* doc);
int textdoc_SetSlots(TextDocument* doc);
int textdoc_Destroy(TextDocument* doc);
