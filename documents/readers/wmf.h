// The Windows metafile and enhanced-metafile document and its reader: the file goes to the
// platform's graphics interface as a metafile, is played into an 8-bit bitmap whose longer side
// is 512 pixels, and comes back as an 8-bit canvas with the bitmap's colours. Whole-file.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Stream;
// The platform's device context and rectangle, as its headers declare them.
struct HDC__;
struct tagRECT;

struct WmfDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The picture's bounds as the file gives them; only their aspect ratio is used.
struct MetafileBounds {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

constexpr std::uint32_t WMF_PLACEABLE_KEY = 0x9AC6CDD7;
constexpr std::uint32_t WMF_ENHANCED_TYPE = 1;
constexpr int WMF_PLACEABLE_HEADER = 22;
constexpr int WMF_METAFILE_HEADER = 18;
constexpr int WMF_ENHANCED_HEADER = 88;
constexpr int WMF_READ_BLOCK = 1024;
constexpr int WMF_SIDE = 512;  // the longer side of the bitmap

// The factory of doc_Create; null when memory runs out.
Document* wmfdoc_Create();
int wmfdoc_Init(WmfDocument* doc);
int wmfdoc_SetSlots(WmfDocument* doc);
int wmfdoc_Destroy(WmfDocument* doc);

// Reads, renders and stores the canvas in doc->image: 0 when a canvas was made, else 1.
int wmfrd_Load(WmfDocument* doc, Stream* stream);
// The metafile of the stream as a handle of the platform (a metafile, or an enhanced metafile
// when *enhanced is set), with its bounds; null when the file is too short for its header or
// the platform refuses it.
void* wmfrd_ReadMetafile(Stream* stream, int* enhanced, MetafileBounds* bounds);
// A new 8-bit canvas of the played metafile, or null.
Canvas* wmfrd_Render(void* handle, int enhanced, const MetafileBounds* bounds);
// The mapping set before a plain or placeable metafile plays: anisotropic, window and viewport
// from 0, 0 with extents width and height. The rectangle is not used.
void wmfrd_SetMapping(HDC__* dc, const tagRECT* rect, int width, int height);
