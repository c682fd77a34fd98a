/*
 * Builds the CGM document object, fills its function slots and drives the interpreter that turns
 * the stream into pictures. Loading takes one of three paths: cgmdoc_LoadIncremental followed by
 * cgmdoc_Load reads the whole metafile; with dynamic pictures on, cgmdoc_LoadIncremental only
 * indexes later pictures, which are read on demand; cgmdoc_StepIncremental does the work in small
 * steps. Document and interpreter share a palette and a font cache, and the document takes its own
 * references so that both outlive the interpreter. Options must be applied before loading starts,
 * because the path and the font folder are read when it begins.
 */
#include "cgm/cgm_document.h"

#include <new>

#include "cgm/builder.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"
#include "kernel/text/font.h"

namespace {

// Slots receive a plain Document, so the kind is checked before the downcast. Null or another kind
// of document gives null, which the slots answer with a harmless result or -1.
CgmDocument* asCgm(Document* doc) {
    return doc && doc->kind == OBJ_DOC_CGM ? static_cast<CgmDocument*>(doc) : nullptr;
}

// The interpreter must exist here. A null palette drops the one the document holds, whereas a null
// font cache leaves the document's cache as it was.
void takeSharedResources(CgmDocument* doc) {
    cgmdoc_TakePalette(doc, doc->interpreter->palette);
    cgmdoc_ShareFontCache(doc, doc->interpreter->fontCache);
}

}  // namespace

// ---- Creation ----

CgmDocument* cgmdoc_Alloc() {
    void* block = mem_Alloc(sizeof(CgmDocument));
    if (!block) return nullptr;
    // The object is constructed in a block from mem_Alloc, so it must end with an explicit
    // destructor call and mem_Free, as cgmdoc_Destroy does, and not with delete.
    auto* doc = new (block) CgmDocument{};
    doc->kind = OBJ_DOC_CGM;
    doc->destroy = obj_DestroyThunk<CgmDocument, &cgmdoc_Destroy>;
    doc->typeCode = FT_CGM;
    doc->vectorPictures = list_Create();
    if (!doc->vectorPictures) {
        cgmdoc_Destroy(doc);
        return nullptr;
    }
    return doc;
}

// A failed allocation passes straight through as null, since cgmdoc_SetSlotFunctions ignores a
// null document.
CgmDocument* cgmdoc_Create() {
    CgmDocument* doc = cgmdoc_Alloc();
    cgmdoc_SetSlots(doc);
    return doc;
}

void cgmdoc_SetSlots(CgmDocument* doc) {
    cgmdoc_SetSlotFunctions(doc, cgmdoc_GetMetafileName, cgmdoc_Load, cgmdoc_SetProgressCallback,
                            cgmdoc_SetFontDir, cgmdoc_LoadIncremental, cgmdoc_ApplyOptions,
                            cgmdoc_GetPalette, cgmdoc_StepIncremental, cgmdoc_Interrupt);
}

// Four of the parameters, load, loadIncremental, stepIncremental and interrupt, have the same
// type, so the compiler does not notice if two of them are swapped in a call.
void cgmdoc_SetSlotFunctions(CgmDocument* doc, DocGetMetafileNameFn getMetafileName, DocLoadFn load,
                             DocSetProgressCallbackFn setProgressCallback,
                             DocSetFontDirFn setFontDir, DocLoadFn loadIncremental,
                             DocApplyOptionsFn applyOptions, DocGetPaletteFn getPalette,
                             DocLoadFn stepIncremental, DocLoadFn interrupt) {
    if (!doc) return;
    doc->getMetafileName = getMetafileName;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->setFontDir = setFontDir;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    doc->getPalette = getPalette;
    doc->stepIncremental = stepIncremental;
    doc->interrupt = interrupt;
}

int cgmdoc_Destroy(CgmDocument* doc) {
    if (!doc) return 0;
    // Pictures go first, while the document's lists are still whole; the vectorPictures list
    // itself is freed further down.
    cgmdoc_FreePictures(doc);
    // The interpreter goes before the resources it shares with the document.
    cgmdoc_DestroyInterpreter(doc);
    cgmdoc_ReleaseFontCache(doc);
    cgmdoc_ReleasePalette(doc);
    doc_CloseStream(doc);
    doc_ReleaseBase(doc);
    str_Free(doc->metafileName);
    str_Free(doc->fontDir);
    mem_Free(doc->stepState);
    list_Free(doc->vectorPictures);
    doc->~CgmDocument();
    mem_Free(doc);
    return 0;
}

// ---- Slots ----

const char* cgmdoc_GetMetafileName(Document* doc) {
    CgmDocument* cgm = asCgm(doc);
    return cgm ? cgm->metafileName : nullptr;
}

int cgmdoc_SetProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    CgmDocument* cgm = asCgm(doc);
    if (!cgm) return 0;
    cgm->progressCallback = callback;
    cgm->progressContext = context;
    return 0;
}

int cgmdoc_SetFontDir(Document* doc, const char* folder) {
    CgmDocument* cgm = asCgm(doc);
    if (!cgm) return 0;
    // The copy is made before the old string is freed, so the folder passed in may be the
    // document's current one. An interpreter that already exists is not told:
    // cgmdoc_CreateInterpreter reads fontDir once, when it makes a new one.
    char* copy = str_Dup(folder);
    str_Free(cgm->fontDir);
    cgm->fontDir = copy;
    return 0;
}

Palette* cgmdoc_GetPalette(Document* doc, int) {
    CgmDocument* cgm = asCgm(doc);
    return cgm ? cgm->palette : nullptr;
}

// Does nothing when no interpreter exists, which is the case before loading and after cgmdoc_Load
// has finished.
int cgmdoc_Interrupt(Document* doc) {
    CgmDocument* cgm = asCgm(doc);
    if (cgm && cgm->interpreter) cgm_Interrupt(cgm->interpreter);
    return 0;
}

// ---- Options ----

int cgmdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(registry, {OPT_DYNAMIC,
                                   1,
                                   "dynamicpict",
                                   "dynamic CGM pictures",
                                   "Using dynamic CGM pictures",
                                   0,  //
                                   OPT_CGM_VERBOSE,
                                   1,
                                   "verbose",
                                   "verbose",
                                   "Verbose is on",
                                   0,  //
                                   OPT_FONTDIR,
                                   1,
                                   "fontdir",
                                   nullptr,
                                   nullptr,  //
                                   OPTVAL_FILE,
                                   "file",
                                   nullptr,
                                   0,  //
                                   0});
}

// The names looked up here must match those registered in cgmdoc_RegisterOptions.
void cgmdoc_ReadOptions(OptionRegistry* registry, int* dynamicPictures, int* verbose,
                        const char** fontDir) {
    *dynamicPictures = doc_OptionGiven(registry, "dynamicpict");
    *verbose = doc_OptionGiven(registry, "verbose");
    *fontDir = doc_OptionChoice(registry, "fontdir");
}

void cgmdoc_SetVerbose(CgmDocument* doc, int verbose) {
    if (doc) doc->verbose = verbose;
}

void cgmdoc_SetDynamicPictures(CgmDocument* doc, int dynamicPictures) {
    if (doc) doc->dynamicPictures = dynamicPictures;
}

// Both flags are set anew by each call: an options string without "verbose" turns verbose off
// again, even if an earlier call had turned it on. The font folder differs, as it is replaced only
// when the string gives one.
int cgmdoc_ApplyOptions(Document* doc, const char* options) {
    CgmDocument* cgm = asCgm(doc);
    if (!cgm) return 0;
    OptionRegistry* registry = doc_ParseOptions(cgmdoc_RegisterOptions, options);
    int dynamicPictures = 0, verbose = 0;
    const char* fontDir = nullptr;
    if (registry) cgmdoc_ReadOptions(registry, &dynamicPictures, &verbose, &fontDir);
    // The value lives in the registry: copy it before the registry goes.
    char* folder = str_Dup(fontDir);
    doc_FreeOptions(registry);
    cgmdoc_SetVerbose(cgm, verbose);
    cgmdoc_SetDynamicPictures(cgm, dynamicPictures);
    if (folder) cgmdoc_SetFontDir(cgm, folder);
    str_Free(folder);
    return 0;
}

// ---- Interpreter and shared resources ----

int cgmdoc_CreateInterpreter(CgmDocument* doc) {
    // Answers 1 for an interpreter that already exists as well as for a failure.
    // cgmdoc_OpenFirstPicture and cgmdoc_IndexPictures take 1 as nothing to do and answer 0, while
    // cgmdoc_StepIncremental treats it as an error.
    if (!doc || doc->interpreter) return 1;
    Stream* stream = doc_GetStream(doc);
    CgmOutputTable* table = cgmdrv_Create();
    if (!table) return 1;
    CgmInterpreter* interp = cgm_Create(stream, table);
    // The table serves only for the creation call and is destroyed whether or not that succeeded.
    cgmdrv_Destroy(table);
    if (!interp) return 1;
    if (doc->fontDir) cgm_SetFontDir(interp, doc->fontDir);
    interp->outputKeepsArrays = 1;
    // After a restart the document still holds the cache of the earlier interpreter. The new one
    // is switched to it, so that both go on using a single cache.
    if (doc->fontCache && interp->fontCache != doc->fontCache) {
        cgm_ReleaseFontCache(interp);
        cgm_SetFontCache(interp, doc->fontCache);
    }
    interp->document = doc;
    doc->interpreter = interp;
    return 0;
}

void cgmdoc_DestroyInterpreter(CgmDocument* doc) {
    if (!doc || !doc->interpreter) return;
    cgm_Destroy(doc->interpreter);
    doc->interpreter = nullptr;
}

void cgmdoc_TakePalette(CgmDocument* doc, Palette* palette) {
    // The equality test matters: releasing a palette and then adding a reference to the same one
    // could free it in between, if the document held the last reference.
    if (!doc || doc->palette == palette) return;
    cgmdoc_ReleasePalette(doc);
    if (!palette) return;
    clr_AddRefPalette(palette);
    doc->palette = palette;
}

void cgmdoc_ReleasePalette(CgmDocument* doc) {
    if (!doc || !doc->palette) return;
    clr_ReleasePalette(doc->palette);
    doc->palette = nullptr;
}

void cgmdoc_ShareFontCache(CgmDocument* doc, FontCache* cache) {
    if (!doc || !cache) return;
    CgmInterpreter* interp = doc->interpreter;
    // Brings the interpreter over to the given cache too, so that it and the document do not end
    // up with different ones.
    if (interp && interp->fontCache != cache) {
        cgm_ReleaseFontCache(interp);
        cgm_SetFontCache(interp, cache);
    }
    if (doc->fontCache == cache) return;
    cgmdoc_ReleaseFontCache(doc);
    // Counts the document's own reference, which cgmdoc_ReleaseFontCache gives back.
    ++cache->refCount;
    doc->fontCache = cache;
}

// The base only drops its pointer; the document holds a reference of its own.
void cgmdoc_ReleaseFontCache(CgmDocument* doc) {
    if (!doc || !doc->fontCache) return;
    font_ReleaseCache(doc->fontCache);
    doc->fontCache = nullptr;
}

// ---- Pictures ----

int cgmdoc_SetMetafileName(CgmDocument* doc, const char* name) {
    if (!doc || !name) return 0;
    char* copy = str_Dup(name);
    str_Free(doc->metafileName);
    doc->metafileName = copy;
    return 0;
}

int cgmdoc_SetDescription(CgmDocument* doc, const char* text) {
    if (!doc || !text) return 0;
    return doc_SetDescription(doc, text);
}

// The picture starts out as loaded because its elements arrive while the interpreter runs;
// cgmdoc_IndexPictures clears the mark for pictures it skips over. Null is returned if either name
// could not be copied. A null interpreter is allowed and means a null palette.
VectorPicture* cgmdoc_CreateVectorPicture(CgmInterpreter* interp, const char* identifier) {
    VectorPicture* picture = pic_Create();
    if (!picture) return nullptr;
    picture->destroy = obj_DestroyThunk<VectorPicture, &cgmdoc_DestroyVectorPicture>;
    picture->loadElements = cgmdoc_LoadElements;
    picture->freeElements = cgmdoc_FreeElements;
    picture->setLoadProgress = cgmdoc_SetLoadProgress;
    picture->loaded = 1;
    picture->pictureName = str_Dup(identifier ? identifier : "<unnamed>");
    obj_SetName(picture, "background");
    if (!picture->pictureName || !picture->name) {
        cgmdoc_DestroyVectorPicture(picture);
        return nullptr;
    }
    cgmdoc_SetVectorPicturePalette(picture, interp ? interp->palette : nullptr);
    return picture;
}

int cgmdoc_SetVectorPicturePalette(VectorPicture* picture, Palette* palette) {
    return pic_SetPalette(picture, palette);
}

int cgmdoc_DestroyVectorPicture(VectorPicture* picture) {
    return pic_Destroy(picture);
}

// Puts the picture into the document and makes it current. On -1 the picture has not been
// destroyed and still belongs to the caller.
int cgmdoc_AddPicture(CgmDocument* doc, VectorPicture* picture) {
    if (!doc || !picture) return -1;
    // Layer mode needs a picture to stack on, so the first one gets a holder of its own even when
    // the mode is already on.
    if (doc->layerMode && doc->currentPicture) {
        if (!doc_AddLayer(doc->currentPicture, picture)) return -1;
    } else {
        Picture* holder = doc_MakePicture(picture);
        if (!holder) return -1;
        if (doc_AddPicture(doc, holder) != 0) {
            // The picture is taken out of the holder first, so that destroying the holder does not
            // touch it.
            doc_RemoveLayer(holder, picture);
            doc_DestroyPicture(holder);
            return -1;
        }
        doc->currentPicture = holder;
    }
    doc->currentVectorPicture = picture;
    // Layers are listed here as well, so these numbers can run ahead of the document's pages: two
    // pictures stacked in one holder are vector pictures 1 and 2, but a single Picture.
    list_Append(picture, doc->vectorPictures);
    return 0;
}

int cgmdoc_AddElement(VectorPicture* picture, DisplayElement* element) {
    pic_AddElement(picture, element);
    return -1;
}

// Numbers start at 1, so n = 1 reads list index 0; zero and negative numbers give null.
VectorPicture* cgmdoc_GetVectorPicture(const CgmDocument* doc, int n) {
    if (!doc || n < 1) return nullptr;
    return static_cast<VectorPicture*>(list_GetAt(doc->vectorPictures, n - 1));
}

int cgmdoc_LoadElements(VectorPicture* picture) {
    if (picture && picture->owner) cgmdoc_LoadVectorPicture(picture->owner, picture);
    return 0;
}

int cgmdoc_FreeElements(VectorPicture* picture) {
    return cgmdoc_UnloadVectorPicture(picture);
}

int cgmdoc_UnloadVectorPicture(VectorPicture* picture) {
    return cgmdoc_ClearElements(picture);
}

// Clearing the loaded mark is what lets cgmdoc_LoadVectorPicture read the elements again later;
// the picture itself stays in the document.
int cgmdoc_ClearElements(VectorPicture* picture) {
    if (!picture) return 0;
    list_DestroyItems(picture->elements);
    picture->loaded = 0;
    return 0;
}

// The callback is kept on the owning document, so setting it through one picture replaces it for
// all pictures of that document.
int cgmdoc_SetLoadProgress(VectorPicture* picture, PicProgressFn callback, void* context) {
    if (picture && picture->owner) cgmdoc_SetProgressCallback(picture->owner, callback, context);
    return 0;
}

// Reads one indexed picture on demand. It needs the interpreter that cgmdoc_IndexPictures leaves
// alive, and a picture already loaded is skipped, so its elements are not added twice.
int cgmdoc_LoadVectorPicture(CgmDocument* doc, VectorPicture* picture) {
    if (!doc || !picture || picture->loaded || !doc->interpreter) return 0;
    cgm_SeekPicture(doc->interpreter, picture->fileOffset);
    // Must be set before the run, so that the elements decoded go to this picture and not to the
    // one read last.
    doc->currentVectorPicture = picture;
    cgm_RunToEndPicture(doc->interpreter);
    picture->loaded = 1;
    return 0;
}

void cgmdoc_FreePictures(CgmDocument* doc) {
    if (!doc) return;
    // This list only refers to the pictures, so it is emptied without destroying anything; they
    // are destroyed below through their holders.
    while (list_Count(doc->vectorPictures) > 0)
        list_Remove(list_GetAt(doc->vectorPictures, 0), doc->vectorPictures);
    doc->currentVectorPicture = nullptr;
    // Picture 1 is asked for each time, because removing it moves the next one into its place.
    while (Picture* picture = doc_GetPicture(doc, 1)) {
        doc_RemovePicture(doc, picture);
        void* layer = doc_GetLayer(picture, 0);
        if (layer) {
            // The layer is detached before it is destroyed, so that the holder is not left
            // pointing at it when its own turn comes.
            doc_RemoveLayer(picture, layer);
            if (obj_Header(layer)->kind == OBJ_VECTOR_PICTURE) {
                auto* vector = static_cast<VectorPicture*>(layer);
                cgmdoc_ClearElements(vector);
                cgmdoc_DestroyVectorPicture(vector);
            } else {
                obj_Destroy(obj_Header(layer));
            }
        }
        doc_DestroyPicture(picture);
    }
    doc->currentPicture = nullptr;
    doc->pictureCount = 0;
}

void cgmdoc_FreePicturesIfLoading(CgmDocument* doc) {
    if (doc && (doc->built || doc->dynamicPictures)) cgmdoc_FreePictures(doc);
}

// ---- Loading ----

int cgmdoc_OpenFirstPicture(CgmDocument* doc) {
    if (cgmdoc_CreateInterpreter(doc) == 1) return 0;
    if (cgm_OpenFirstPicture(doc->interpreter) != 0) {
        doc->interpreter->status = -2;
        return 1;
    }
    takeSharedResources(doc);
    return 0;
}

// Loads the first picture in full and notes only the stream offset of the later ones, marking them
// unloaded. The interpreter is kept afterwards, since cgmdoc_LoadVectorPicture seeks and reads
// with it.
int cgmdoc_IndexPictures(CgmDocument* doc) {
    if (cgmdoc_CreateInterpreter(doc) == 1) return 0;
    CgmInterpreter* interp = doc->interpreter;
    if (cgm_RunToBeginPicture(interp) != 0) {
        interp->status = -2;
        return 1;
    }
    if (cgm_RunToPictureBody(interp) != 0) return 0;
    int number = 1;
    if (VectorPicture* first = cgmdoc_GetVectorPicture(doc, number)) {
        // The first offset is taken once the picture body has been reached; those of later
        // pictures are taken before the run to the body.
        first->fileOffset = static_cast<std::int32_t>(strm_Tell(interp->stream));
        first->loaded = 1;
    }
    takeSharedResources(doc);
    if (cgm_RunToEndPicture(interp) == 0) {
        while (cgm_RunOneElement(interp) == 0) {
            // Noted before the run to the body, so a later load from here passes again through the
            // elements that come ahead of it.
            long position = strm_Tell(interp->stream);
            if (cgm_RunToPictureBody(interp) != 0) break;
            // The number follows the order in which pictures were added: the second picture met in
            // the stream is looked up as vector picture 2, at list index 1.
            ++number;
            if (VectorPicture* picture = cgmdoc_GetVectorPicture(doc, number)) {
                picture->fileOffset = static_cast<std::int32_t>(position);
                picture->loaded = 0;
            }
            cgm_SkipToEndPicture(interp);
        }
    }
    doc->built = 1;
    return 0;
}

int cgmdoc_LoadIncremental(Document* doc) {
    CgmDocument* cgm = asCgm(doc);
    if (!cgm) return -1;
    return cgm->dynamicPictures ? cgmdoc_IndexPictures(cgm) : cgmdoc_OpenFirstPicture(cgm);
}

// Runs the rest of the metafile after cgmdoc_LoadIncremental has opened it. Answers 0 when done,
// -1 on failure, 1 when there is no interpreter, and 10 when loading was started over. With
// dynamic pictures there is nothing left to do, as the index is already built.
int cgmdoc_Load(Document* doc) {
    CgmDocument* cgm = asCgm(doc);
    if (!cgm) return -1;
    if (cgm->dynamicPictures) return 0;
    CgmInterpreter* interp = cgm->interpreter;
    if (!interp) return 1;
    cgm_InstallErrorReporter(interp, cgm->verbose);
    cgm_SetLoadMode(interp, 1);
    if (interp->insidePicture) {
        if (cgm->progressCallback)
            cgm->progressCallback(PROGRESS_PICTURE_START, cgm->progressContext, nullptr, nullptr);
        // Cleared so that the start of the picture opened earlier is reported once only.
        interp->insidePicture = 0;
    }
    // Set before the run because the restart below relies on it: cgmdoc_FreePicturesIfLoading
    // frees nothing unless built or dynamicPictures is set, and dynamicPictures was found to be 0
    // above.
    cgm->built = 1;
    int r = cgm_RunToEnd(interp);
    if (r == -1) {
        cgm->built = 0;
        return -1;
    }
    // The interpreter asks for a fresh start. Pictures and interpreter are dropped and the stream
    // is rewound before reopening, since the new interpreter reads the same stream and would
    // otherwise begin where the old one stopped.
    if (r == 10) {
        cgmdoc_FreePicturesIfLoading(cgm);
        cgm->built = 0;
        cgmdoc_DestroyInterpreter(cgm);
        strm_Rewind(doc_GetStream(cgm));
        int again = cgmdoc_LoadIncremental(cgm);
        return again != 0 ? again : 10;
    }
    // The pictures' text keeps the interpreter's fonts: the document holds them from here on.
    takeSharedResources(cgm);
    cgmdoc_DestroyInterpreter(cgm);
    return 0;
}

// Does one small piece of loading per call: 0 means call again, 1 means finished, -1 means
// failure. The state kept on the document goes from 0 (no interpreter) to 1 (seeking the first
// picture), 2 (seeking its body) and 3 (reading the rest).
int cgmdoc_StepIncremental(Document* doc) {
    CgmDocument* cgm = asCgm(doc);
    if (!cgm) return -1;
    if (!cgm->stepState) {
        void* block = mem_Alloc(sizeof(CgmStepState));
        if (!block) return -1;
        cgm->stepState = new (block) CgmStepState{};
    }
    CgmStepState* step = cgm->stepState;
    // State 0 does not use up a call: once the interpreter exists, the same call goes on with
    // state 1.
    if (step->state == 0) {
        if (cgmdoc_CreateInterpreter(cgm) != 0) return -1;
        step->state = 1;
    }
    CgmInterpreter* interp = cgm->interpreter;
    // Once the sequence has ended a further step finds no interpreter and ends it again.
    if (!interp && (step->state == 1 || step->state == 2)) return -1;
    int r = 0;
    switch (step->state) {
        case 1:
            r = cgm_StepToBeginPicture(interp);
            if (r < 0) {
                interp->status = -2;
                return -1;
            }
            // A positive answer means the picture has not been reached yet, so the state stays at
            // 1 and the next call goes on from there.
            if (r == 0) step->state = 2;
            return 0;
        case 2: {
            r = cgm_StepToPictureBody(interp);
            if (r < 0) return -1;
            if (r == 1) return 0;
            step->pictureNumber = 1;
            VectorPicture* first = cgmdoc_GetVectorPicture(cgm, 1);
            if (first) {
                first->fileOffset = static_cast<std::int32_t>(strm_Tell(interp->stream));
                first->loaded = 1;
            }
            takeSharedResources(cgm);
            step->state = 3;
            cgm_CopyPictureSettings(interp, cgm, first);
            return 0;
        }
        case 3:
            r = cgm_StepToEnd(interp);
            // Only 1 means there is more to read; any other answer ends the sequence, marks the
            // document built and drops the interpreter.
            if (r == 1) return 0;
            cgm->built = 1;
            cgmdoc_DestroyInterpreter(cgm);
            return 1;
        default:
            return 0;
    }
}
