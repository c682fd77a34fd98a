// The EPS document: shows the preview image an Encapsulated PostScript file carries (the
// PostScript itself is not interpreted).
#pragma once

#include <cstdint>

#include "documents/document.h"

struct EpsDocument : Document {
    Canvas* preview = nullptr;  // until it is handed to the picture
    // The section words of a binary EPS header.
    std::uint32_t postScriptOffset = 0;
    std::uint32_t postScriptLength = 0;
    std::uint32_t metafileOffset = 0;
    std::uint32_t metafileLength = 0;
    std::uint32_t tiffOffset = 0;
    std::uint32_t tiffLength = 0;
};

// The factory of doc_Create; null when memory runs out.
Document* epsdoc_Create();
int epsdoc_Init(EpsDocument* doc);
int epsdoc_SetSlots(EpsDocument* doc);
int epsdoc_Destroy(EpsDocument* doc);
