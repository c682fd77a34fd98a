#include "documents/document.h"

#include <array>
#include <new>

#include "documents/readers/bmp.h"
#include "documents/readers/eps.h"
#include "documents/readers/g4.h"
#include "documents/readers/gif.h"
#include "documents/readers/jpeg.h"
#include "documents/readers/png.h"
#include "documents/readers/pnm.h"
#include "documents/readers/sgi.h"
#include "documents/readers/sun.h"
#include "documents/readers/text.h"
#include "documents/readers/tiff.h"
#include "documents/readers/wmf.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

constexpr int kFirstCode = FT_CGM;
constexpr int kLastCode = FT_PNG;
using TypeTable = std::array<DocCreateFn, kLastCode - kFirstCode + 1>;

template <Document* (*Create)()>
Document* withoutCode(int) {
    return Create();
}

// The document types of this layer, there from the start; the ones above it are registered.
constexpr TypeTable ownTypes() {
    TypeTable table{};
    auto set = [&table](int code, DocCreateFn create) { table[code - kFirstCode] = create; };
    set(FT_EPSI, withoutCode<epsdoc_Create>);
    set(FT_SUN_RASTER, withoutCode<sundoc_Create>);
    set(FT_TIFF, withoutCode<tiffdoc_Create>);
    set(FT_G4, withoutCode<g4doc_Create>);
    set(FT_TG4, withoutCode<tg4doc_Create>);
    set(FT_SGIRGB, withoutCode<sgidoc_Create>);
    set(FT_PPM, withoutCode<pnmdoc_Create>);
    set(FT_TEXT, withoutCode<textdoc_Create>);
    set(FT_ASCII, withoutCode<textdoc_Create>);
    set(FT_GIF, withoutCode<gifdoc_Create>);
    set(FT_BMP, withoutCode<bmpdoc_Create>);
    set(FT_JPEG, withoutCode<jpegdoc_Create>);
    set(FT_WMF, withoutCode<wmfdoc_Create>);
    set(FT_PNG, withoutCode<pngdoc_Create>);
    return table;
}

// Constant-initialised, so a registration made by any static initialiser finds it ready.
constinit TypeTable types = ownTypes();
constinit DocCreateFn fallback = nullptr;

bool isFormat(int typeCode) {
    return typeCode >= kFirstCode && typeCode <= kLastCode;
}

}  // namespace

int doc_RegisterType(int typeCode, DocCreateFn create) {
    if (!isFormat(typeCode)) return 1;
    types[typeCode - kFirstCode] = create;
    return 0;
}

void doc_RegisterFallback(DocCreateFn create) {
    fallback = create;
}

Document* doc_Create(int typeCode) {
    DocCreateFn create = isFormat(typeCode) ? types[typeCode - kFirstCode] : nullptr;
    if (!create) create = fallback;
    return create ? create(typeCode) : nullptr;
}

void doc_SetStream(Document* doc, Stream* stream) {
    if (doc) doc->stream = stream;
}

Stream* doc_GetStream(const Document* doc) {
    return doc ? doc->stream : nullptr;
}

int doc_CloseStream(Document* doc) {
    if (!doc) return 0;
    strm_Close(doc->stream);
    // Cleared so that doc_GetStream cannot hand out the closed stream.
    doc->stream = nullptr;
    return 0;
}

int doc_Load(Document* doc) {
    if (!doc || !doc->load) return -1;
    int result = doc->load(doc);
    doc->complete = result == 0;
    doc->loadResult = result;
    return result;
}

int doc_LoadIncremental(Document* doc) {
    // Neither state flag changes here; during an incremental load they are kept by
    // doc_StepIncremental.
    if (!doc || !doc->loadIncremental) return -1;
    return doc->loadIncremental(doc);
}

int doc_StepIncremental(Document* doc) {
    if (!doc || !doc->stepIncremental) return -1;
    doc->incrementalActive = 1;
    int result = doc->stepIncremental(doc);
    if (result != 0) {
        doc->incrementalActive = 0;
        doc->complete = 1;
    }
    if (result < 0) doc->loadResult = result;
    return result;
}

int doc_ApplyOptions(Document* doc, const char* options) {
    if (!doc || !doc->applyOptions) return -1;
    return doc->applyOptions(doc, options);
}

int doc_SetProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    // A missing slot answers 0 here, not -1 as in doc_Load: the callback is simply not installed.
    if (!doc || !doc->setProgressCallback) return 0;
    return doc->setProgressCallback(doc, callback, context);
}

Palette* doc_GetPalette(Document* doc, int pictureNumber) {
    if (!doc || !doc->getPalette) return nullptr;
    return doc->getPalette(doc, pictureNumber);
}

int doc_IsComplete(const Document* doc) {
    return doc ? doc->complete : 0;
}

int doc_IsLoadingIncrementally(const Document* doc) {
    return doc ? doc->incrementalActive : 0;
}

int doc_AddPicture(Document* doc, Picture* picture) {
    if (!doc || !picture) return 1;
    // Creating the list on the first add is what lets doc_GetPictureCount tell a document that
    // never had a picture (-1) from one whose list was emptied (0).
    if (!doc->pictures && !(doc->pictures = list_Create())) return 1;
    if (!list_Append(picture, doc->pictures)) return 1;
    // The count rises only once the append has worked, so a failed add uses up no number. It
    // starts at 0, which gives the first picture number 1.
    doc_SetPictureNumber(picture, ++doc->pictureCount);
    return 0;
}

int doc_RemovePicture(Document* doc, Picture* picture) {
    // The picture is taken out of the list but not destroyed; from here on the caller has to
    // destroy it.
    if (!doc || !list_Remove(picture, doc->pictures)) return 1;
    --doc->pictureCount;
    return 0;
}

Picture* doc_GetPicture(const Document* doc, int n) {
    // Picture numbers start at 1 and list positions at 0: picture 1 is at position 0, and an n of
    // 0 or less is refused before the subtraction.
    if (!doc || n < 1) return nullptr;
    return static_cast<Picture*>(list_GetAt(doc->pictures, n - 1));
}

int doc_GetPictureCount(const Document* doc) {
    if (!doc || !doc->pictures) return -1;
    return list_Count(doc->pictures);
}

// The cache is only pointed at: counting references needs the font cache record (kernel/text),
// which the documents do not have yet, and a release without the matching reference would free
// another holder's cache.
void doc_SetFontCache(Document* doc, FontCache* cache) {
    if (!doc || doc->fontCache == cache) return;
    doc_ReleaseFontCache(doc);
    doc->fontCache = cache;
}

FontCache* doc_GetFontCache(const Document* doc) {
    return doc ? doc->fontCache : nullptr;
}

int doc_ReleaseFontCache(Document* doc) {
    if (!doc) return 0;
    doc->fontCache = nullptr;
    return 0;
}

int doc_SetDescription(Document* doc, const char* description) {
    if (!doc) return 0;
    // The copy is made before the old text is freed, so a caller may pass the document's own
    // description.
    char* copy = str_Dup(description);
    str_Free(doc->description);
    doc->description = copy;
    return 0;
}

int doc_SetVdcType(Document* doc, int vdcType) {
    if (doc) doc->vdcType = vdcType;
    return 0;
}

Picture* doc_NewPicture() {
    Picture* picture = new (std::nothrow) Picture;
    if (!picture) return nullptr;
    // Lets code that knows the picture only as an object destroy it through its header.
    picture->destroy = obj_DestroyThunk<Picture, &doc_DestroyPicture>;
    picture->layers = list_Create();
    picture->overlays = list_Create();
    // Checked after both attempts, because doc_DestroyPicture cleans up the record and whichever
    // list was made.
    if (!picture->layers || !picture->overlays) {
        doc_DestroyPicture(picture);
        return nullptr;
    }
    return picture;
}

Picture* doc_MakePicture(void* layer) {
    Picture* picture = doc_NewPicture();
    // doc_AddLayer answers nonzero for success. A null layer skips the step and yields an empty
    // picture, which is not a failure.
    if (picture && layer && !doc_AddLayer(picture, layer)) {
        // The layer stays with the caller.
        doc_DestroyPicture(picture);
        return nullptr;
    }
    return picture;
}

int doc_DestroyPicture(Picture* picture) {
    if (!picture) return 0;
    // The layers are destroyed along with their list, so a layer that must survive has to be taken
    // out with doc_RemoveLayer first.
    list_Destroy(picture->layers);
    list_Destroy(picture->overlays);
    str_Free(picture->name);
    delete picture;
    return 0;
}

void* doc_GetLayer(const Picture* picture, int n) {
    return picture ? list_GetAt(picture->layers, n) : nullptr;
}

int doc_GetLayerCount(const Picture* picture) {
    return picture ? list_Count(picture->layers) : 0;
}

int doc_AddLayer(Picture* picture, void* layer) {
    return list_Append(layer, picture ? picture->layers : nullptr);
}

int doc_RemoveLayer(Picture* picture, void* layer) {
    return list_Remove(layer, picture ? picture->layers : nullptr);
}

List* doc_GetOverlays(const Picture* picture) {
    return picture ? picture->overlays : nullptr;
}

int doc_SetPictureNumber(Picture* picture, int n) {
    if (picture) picture->number = n;
    return 0;
}

int doc_GetPictureExtent(const Picture* picture, double* x1, double* y1, double* x2, double* y2) {
    double ignored = 0.0;
    // Null outputs are pointed at one local variable, so the code below can write all four values
    // without testing each pointer again.
    if (!x1) x1 = &ignored;
    if (!y1) y1 = &ignored;
    if (!x2) x2 = &ignored;
    if (!y2) y2 = &ignored;
    *x1 = *y1 = *x2 = *y2 = 0.0;
    // The outputs are already zero here: a picture without layers answers 0 with an empty extent,
    // and an unknown kind answers -1 with zeros.
    void* first = doc_GetLayer(picture, 0);
    if (!first) return 0;
    switch (obj_Header(first)->kind) {
        case OBJ_CANVAS: {
            // A canvas of 640 by 480 gives 0, 0, 640, 480; the origin keeps the zeros set above.
            const Canvas* canvas = static_cast<const Canvas*>(first);
            *x2 = canvas_GetWidth(canvas);
            *y2 = canvas_GetHeight(canvas);
            return 0;
        }
        case OBJ_VECTOR_PICTURE: {
            double extent[4] = {0.0, 0.0, 0.0, 0.0};
            pic_GetVdcExtent(static_cast<const VectorPicture*>(first), extent);
            *x1 = extent[0];
            *y1 = extent[1];
            *x2 = extent[2];
            *y2 = extent[3];
            return 0;
        }
        default:
            return -1;
    }
}

int doc_HandOverCanvas(Document* doc, Canvas** slot) {
    // Having nothing to hand over counts as success, so a format may call this without checking
    // whether it ever made a canvas.
    if (!doc || !slot || !*slot) return 0;
    Picture* picture = doc_MakePicture(*slot);
    if (!picture) return 1;
    if (doc_AddPicture(doc, picture) != 0) {
        // The layer must leave the picture first: destroying the picture with it would leave *slot
        // pointing at a destroyed canvas.
        doc_RemoveLayer(picture, *slot);
        doc_DestroyPicture(picture);
        return 1;
    }
    *slot = nullptr;
    return 0;
}

int doc_HoldsLayer(const Document* doc, const void* layer) {
    // The list head is read directly below, so a document without a list has to be caught here.
    if (!doc || !layer || !doc->pictures) return 0;
    for (ListNode* n = doc->pictures->head; n; n = n->next)
        if (list_IndexOf(static_cast<Picture*>(n->item)->layers, layer) >= 0) return 1;
    return 0;
}

void doc_ReleaseCanvas(Document* doc, Canvas** slot) {
    if (!slot) return;
    if (!doc_HoldsLayer(doc, *slot)) canvas_Release(*slot);
    *slot = nullptr;
}

void doc_ReleaseBase(Document* doc) {
    if (!doc) return;
    // A format that asks doc_HoldsLayer about its canvas must do so before this step; afterwards
    // the list is gone and the answer is 0 even for a canvas destroyed here.
    list_Destroy(doc->pictures);
    doc->pictures = nullptr;
    doc->pictureCount = 0;
    str_Free(doc->description);
    doc->description = nullptr;
    doc_ReleaseFontCache(doc);
    str_Free(doc->name);
    doc->name = nullptr;
}

OptionRegistry* doc_ParseOptions(int (*registerOptions)(OptionRegistry* registry),
                                 const char* text) {
    OptionRegistry* registry = list_Create();
    if (!registry) return nullptr;
    // Registration reports failure as 0. The partly filled registry is then freed, so the caller
    // gets a complete one or null.
    if (!registerOptions(registry)) {
        doc_FreeOptions(registry);
        return nullptr;
    }
    opt_EnableAll(registry);
    // Nothing that parsing may report is passed on: the registry comes back whatever the text
    // holds.
    if (text) opt_ParseString(registry, text);
    return registry;
}

void doc_FreeOptions(OptionRegistry* registry) {
    // The options are cleared while the list that holds them still exists; the list itself goes
    // last.
    opt_Clear(registry);
    list_Free(registry);
}

int doc_OptionGiven(OptionRegistry* registry, const char* name) {
    return opt_IsGiven(registry, name) ? 1 : 0;
}

const char* doc_OptionChoice(OptionRegistry* registry, const char* name) {
    const char* choice = nullptr;
    // Null stands for two cases: the option was not given, or it has no value at position 0.
    if (!opt_IsGiven(registry, name) || !opt_GetValue(registry, name, 0, &choice)) return nullptr;
    return choice;
}

int doc_IncrendResult(OptionRegistry* registry) {
    // An "incrend" of "off" gives 0, and so does a missing one, which reaches the comparison as
    // null.
    return str_Compare(doc_OptionChoice(registry, "incrend"), "on") == 0 ? 1 : 0;
}
