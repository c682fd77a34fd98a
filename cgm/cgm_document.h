// The document of binary CGM files: drives the interpreter with the output builder's table,
// whole, step by step over a growing memory stream, or picture by picture on demand.
#pragma once

#include <cstdint>

#include "cgm/interpreter.h"
#include "documents/document.h"
#include "kernel/model/element.h"
#include "kernel/model/vector_picture.h"

// Option id of "verbose", which has no id of its own elsewhere.
constexpr int OPT_CGM_VERBOSE = 1;
constexpr int OPT_FONTDIR = 121;

struct CgmStepState {
    std::int32_t state = 0;  // 0 to 3
    std::int32_t pictureNumber = 0;
};

struct CgmDocument : Document {
    List* vectorPictures = nullptr;  // every picture made, in file order; not owned
    VectorPicture* currentVectorPicture = nullptr;
    std::int32_t built = 0;
    std::int32_t verbose = 0;
    std::int32_t layerMode = 0;             // set by ESCAPE -301: later pictures become layers
    CgmInterpreter* interpreter = nullptr;  // owned
    char* metafileName = nullptr;           // owned
    Palette* palette = nullptr;             // one reference held
    ProgressCallback progressCallback = nullptr;
    void* progressContext = nullptr;
    std::int32_t dynamicPictures = 0;
    char* fontDir = nullptr;            // owned
    CgmStepState* stepState = nullptr;  // owned
};

CgmDocument* cgmdoc_Alloc();
CgmDocument* cgmdoc_Create();
void cgmdoc_SetSlots(CgmDocument* doc);
void cgmdoc_SetSlotFunctions(CgmDocument* doc, DocGetMetafileNameFn getMetafileName, DocLoadFn load,
                             DocSetProgressCallbackFn setProgressCallback,
                             DocSetFontDirFn setFontDir, DocLoadFn loadIncremental,
                             DocApplyOptionsFn applyOptions, DocGetPaletteFn getPalette,
                             DocLoadFn stepIncremental, DocLoadFn interrupt);
int cgmdoc_Destroy(CgmDocument* doc);

// The slots.
const char* cgmdoc_GetMetafileName(Document* doc);
int cgmdoc_Load(Document* doc);
int cgmdoc_SetProgressCallback(Document* doc, ProgressCallback callback, void* context);
int cgmdoc_SetFontDir(Document* doc, const char* folder);
int cgmdoc_LoadIncremental(Document* doc);
int cgmdoc_ApplyOptions(Document* doc, const char* options);
Palette* cgmdoc_GetPalette(Document* doc, int pictureNumber);
int cgmdoc_StepIncremental(Document* doc);
int cgmdoc_Interrupt(Document* doc);

// Options.
int cgmdoc_RegisterOptions(OptionRegistry* registry);
// The given flags and the font folder (null when not given; it belongs to the registry).
void cgmdoc_ReadOptions(OptionRegistry* registry, int* dynamicPictures, int* verbose,
                        const char** fontDir);
void cgmdoc_SetVerbose(CgmDocument* doc, int verbose);
void cgmdoc_SetDynamicPictures(CgmDocument* doc, int dynamicPictures);

// The interpreter and the resources it shares with the document.
// 0 when it made the interpreter; 1 when there is one already or none can be made.
int cgmdoc_CreateInterpreter(CgmDocument* doc);
void cgmdoc_DestroyInterpreter(CgmDocument* doc);
void cgmdoc_TakePalette(CgmDocument* doc, Palette* palette);
void cgmdoc_ReleasePalette(CgmDocument* doc);
void cgmdoc_ShareFontCache(CgmDocument* doc, FontCache* cache);
void cgmdoc_ReleaseFontCache(CgmDocument* doc);

// Pictures, as the builder makes them.
int cgmdoc_SetMetafileName(CgmDocument* doc, const char* name);
int cgmdoc_SetDescription(CgmDocument* doc, const char* text);
VectorPicture* cgmdoc_CreateVectorPicture(CgmInterpreter* interp, const char* identifier);
int cgmdoc_SetVectorPicturePalette(VectorPicture* picture, Palette* palette);
int cgmdoc_DestroyVectorPicture(VectorPicture* picture);
int cgmdoc_AddPicture(CgmDocument* doc, VectorPicture* picture);
// Answers -1 whatever happened.
int cgmdoc_AddElement(VectorPicture* picture, DisplayElement* element);
// n counts from 1.
VectorPicture* cgmdoc_GetVectorPicture(const CgmDocument* doc, int n);
int cgmdoc_LoadElements(VectorPicture* picture);
int cgmdoc_FreeElements(VectorPicture* picture);
int cgmdoc_UnloadVectorPicture(VectorPicture* picture);
int cgmdoc_ClearElements(VectorPicture* picture);
int cgmdoc_SetLoadProgress(VectorPicture* picture, PicProgressFn callback, void* context);
int cgmdoc_LoadVectorPicture(CgmDocument* doc, VectorPicture* picture);
void cgmdoc_FreePictures(CgmDocument* doc);
void cgmdoc_FreePicturesIfLoading(CgmDocument* doc);

// The load's stages.
int cgmdoc_OpenFirstPicture(CgmDocument* doc);
int cgmdoc_IndexPictures(CgmDocument* doc);
