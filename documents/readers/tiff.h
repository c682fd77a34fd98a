// The TIFF document: every image of a TIFF file as one picture, read whole or, in the
// "dynamic" mode, row by row on demand.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Canvas;
struct Stream;
typedef struct tiff TIFF;  // the TIFF library's handle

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

// The load slot: dynamic first when the flag is set, else whole, falling back to the other
// mode once. 0, or the first failure's code.
int tiffrd_Load(TiffDocument* doc);
// Every directory as a banded canvas read on demand (one library handle each, kept by the
// canvas), except one stored in another orientation than top left, which is read through and
// turned upright; 0 after the last directory, -1 when the stream cannot be opened or a directory
// is refused. The stream stays open.
int tiffrd_LoadDynamic(TiffDocument* doc);
// Every directory converted into a canvas, turned upright; 0, or the code of the first
// directory that fails. Closes the stream.
int tiffrd_LoadWhole(TiffDocument* doc);
// Conversion results: 0 converted, 1 memory exhausted, 2 bits per sample, 3 photometric
// interpretation, 4 sample layout, -1 the file or a strip cannot be read.
int tiffrd_ConvertColor(TIFF* tif, Canvas* canvas);
int tiffrd_ConvertBilevel(TIFF* tif, Canvas* canvas);
// Dots per inch, -1 when unknown.
int tiffrd_Resolution(TIFF* tif);
// A new document on the stream (which it then owns), already loaded; null when memory runs out.
Document* tiffrd_OpenPreview(Stream* stream, int dynamic);

// Row source of a dynamic canvas; the row context is the directory's library handle.
int tiffrd_BeginRows(Canvas* canvas, void* rowContext, int flags);
int tiffrd_FetchRow(Canvas* canvas, void* rowContext, std::uint8_t** rowPointer, int y, int extra);
int tiffrd_EndRows(Canvas* canvas, void* rowContext);
int tiffrd_CloseHandle(Canvas* canvas, void* rowContext);
