#include "documents/readers/png.h"

#include <new>

#include "kernel/raster/canvas.h"

namespace {

// No PNG reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

int loadIncremental(Document* doc) {
    if (!static_cast<PngDocument*>(doc)->incrend) return -1;
    return -1;  // no PNG reader yet
}

int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* png = static_cast<PngDocument*>(doc);
    png->progress = callback;
    png->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return pngdoc_ApplyOptions(static_cast<PngDocument*>(doc), options);
}

}  // namespace

int pngdoc_Init(PngDocument* doc) {
    if (!doc) return -1;
    *doc = PngDocument{};
    doc->kind = OBJ_DOC_PNG;
    doc->destroy = obj_DestroyThunk<PngDocument, &pngdoc_Destroy>;
    doc->incrend = 1;
    return 0;
}

int pngdoc_SetSlots(PngDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_PNG;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    return 0;
}

int pngdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   0});
}

int pngdoc_ApplyOptions(PngDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(pngdoc_RegisterOptions, options);
    doc->incrend = doc_IncrendResult(registry);
    doc_FreeOptions(registry);
    return 0;
}

int pngdoc_Destroy(PngDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* pngdoc_Create() {
    PngDocument* doc = new (std::nothrow) PngDocument;
    if (!doc) return nullptr;
    pngdoc_Init(doc);
    pngdoc_SetSlots(doc);
    return doc;
}
