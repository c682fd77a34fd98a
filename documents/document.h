// The document base that every format's document record starts with, its numbered pictures
// and their layers, the progress callback of loading, and the factory by file-type code.
#pragma once

#include "documents/file_type.h"
#include "kernel/services/list.h"
#include "kernel/services/object.h"
#include "kernel/services/options.h"

struct Canvas;
struct FontCache;
struct Palette;
struct Stream;

// Progress codes. With PROGRESS_UPDATE the image is the canvas being filled (extra: a Box of
// the changed rows in pixels, or null for the whole canvas) or a finished display element.
constexpr int PROGRESS_UPDATE = 0;
constexpr int PROGRESS_PICTURE_START = 11;
constexpr int PROGRESS_PICTURE_END = 12;

// (code, context, image, extra); the documents ignore the result.
using ProgressCallback = int (*)(int code, void* context, void* image, void* extra);

// Option identities of the document types.
constexpr int OPT_DYNAMIC = 117;
constexpr int OPT_NOLZW = 124;
constexpr int OPT_INCREND = 131;

// One picture of a document: layers drawn in list order (the first gives the extent and says
// raster or vector) and vector overlays drawn on top. Numbered from 1.
struct Picture : ObjectHeader {
    List* layers = nullptr;    // owned, with its items
    List* overlays = nullptr;  // owned, with its items
    int number = 0;
};

struct Document;

// Operation slots; an empty one makes its doc_ operation answer as for a null document.
using DocGetMetafileNameFn = const char* (*)(Document* doc);
using DocLoadFn = int (*)(Document* doc);
using DocSetProgressCallbackFn = int (*)(Document* doc, ProgressCallback callback, void* context);
using DocSetFontDirFn = int (*)(Document* doc, const char* folder);
using DocIsDynamicFn = int (*)(Document* doc);
using DocApplyOptionsFn = int (*)(Document* doc, const char* options);
using DocGetPaletteFn = Palette* (*)(Document* doc, int pictureNumber);

struct Document : ObjectHeader {
    DocGetMetafileNameFn getMetafileName = nullptr;
    DocLoadFn load = nullptr;
    DocSetProgressCallbackFn setProgressCallback = nullptr;
    DocSetFontDirFn setFontDir = nullptr;
    DocIsDynamicFn isDynamic = nullptr;
    DocLoadFn loadIncremental = nullptr;
    DocApplyOptionsFn applyOptions = nullptr;
    DocGetPaletteFn getPalette = nullptr;
    DocLoadFn stepIncremental = nullptr;  // 0: more data awaited; else finished
    DocLoadFn interrupt = nullptr;
    List* pictures = nullptr;  // of Picture, owned; created by the first doc_AddPicture
    int pictureCount = 0;
    Picture* currentPicture = nullptr;
    int complete = 0;
    char* description = nullptr;  // owned
    int vdcType = 0;
    Stream* stream = nullptr;        // owned from doc_SetStream on
    FontCache* fontCache = nullptr;  // one reference held
    int typeCode = FT_NONE;
    int incrementalActive = 0;
    int loadResult = 0;  // the whole load's answer, or a step's that ended in failure
};

// The factory: a new document of the type for the code; null when memory runs out or when
// the code's document type is not available.
Document* doc_Create(int typeCode);

// A type's constructor in the factory's table, given the code asked for.
using DocCreateFn = Document* (*)(int typeCode);
// The types of this layer are in the table from the start. The ones built on it (the CGM and
// converted documents, cgm/document_types.h) are put there by the program's start-up, before
// its first doc_Create: this layer cannot name them. 0, or 1 for a code that is no format's.
int doc_RegisterType(int typeCode, DocCreateFn create);
// The constructor for every code without a type of its own (the converted documents).
void doc_RegisterFallback(DocCreateFn create);

void doc_SetStream(Document* doc, Stream* stream);
Stream* doc_GetStream(const Document* doc);
int doc_CloseStream(Document* doc);

int doc_Load(Document* doc);
int doc_LoadIncremental(Document* doc);
int doc_StepIncremental(Document* doc);
int doc_ApplyOptions(Document* doc, const char* options);
int doc_SetProgressCallback(Document* doc, ProgressCallback callback, void* context);
Palette* doc_GetPalette(Document* doc, int pictureNumber);
int doc_IsComplete(const Document* doc);
int doc_IsLoadingIncrementally(const Document* doc);

// 1 when the picture was not added (the caller still owns it).
int doc_AddPicture(Document* doc, Picture* picture);
int doc_RemovePicture(Document* doc, Picture* picture);
// n counts from 1.
Picture* doc_GetPicture(const Document* doc, int n);
// -1 when no picture was ever added.
int doc_GetPictureCount(const Document* doc);

void doc_SetFontCache(Document* doc, FontCache* cache);
FontCache* doc_GetFontCache(const Document* doc);
int doc_ReleaseFontCache(Document* doc);
int doc_SetDescription(Document* doc, const char* description);
int doc_SetVdcType(Document* doc, int vdcType);

Picture* doc_NewPicture();
// The layer's creator reference passes to the picture.
Picture* doc_MakePicture(void* layer);
int doc_DestroyPicture(Picture* picture);
// n counts from 0.
void* doc_GetLayer(const Picture* picture, int n);
int doc_GetLayerCount(const Picture* picture);
int doc_AddLayer(Picture* picture, void* layer);
int doc_RemoveLayer(Picture* picture, void* layer);
List* doc_GetOverlays(const Picture* picture);
int doc_SetPictureNumber(Picture* picture, int n);
// 0, 0, width, height for a canvas; the VDC extent for a vector picture; -1 for another kind.
int doc_GetPictureExtent(const Picture* picture, double* x1, double* y1, double* x2, double* y2);

// Shared by the document types.

// Gives the canvas in *slot (when there is one) to a new picture and clears the slot; the
// canvas stays in the slot when the picture cannot be made. 0, or 1 when it stayed.
int doc_HandOverCanvas(Document* doc, Canvas** slot);
// Whether one of the document's pictures holds the layer, so a type releases only a canvas
// that it never handed over.
int doc_HoldsLayer(const Document* doc, const void* layer);
// Releases the canvas in *slot unless one of the pictures holds it, and clears the slot.
void doc_ReleaseCanvas(Document* doc, Canvas** slot);
// Destroys the pictures with their layers, frees the description and releases the font cache:
// the last steps of every type's destroy before the record itself.
void doc_ReleaseBase(Document* doc);

// The option handler's registry: a fresh one with the type's options registered and enabled
// and the string parsed into it (a null string is not parsed); null when memory runs out.
OptionRegistry* doc_ParseOptions(int (*registerOptions)(OptionRegistry* registry),
                                 const char* text);
void doc_FreeOptions(OptionRegistry* registry);
// 1 for a flag option that was given.
int doc_OptionGiven(OptionRegistry* registry, const char* name);
// The current choice of a given option's first value; null when it was not given.
const char* doc_OptionChoice(OptionRegistry* registry, const char* name);
// The "incrend" rule: 1 only when given with "on".
int doc_IncrendResult(OptionRegistry* registry);
