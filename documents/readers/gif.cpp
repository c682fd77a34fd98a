#include "documents/readers/gif.h"

#include <new>

namespace {

// No GIF reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

int loadIncremental(Document* doc) {
    if (!static_cast<GifDocument*>(doc)->incrend) return -1;
    return -1;  // no GIF reader yet
}

int stepIncremental(Document*) {
    return -1;
}

int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* gif = static_cast<GifDocument*>(doc);
    gif->progress = callback;
    gif->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return gifdoc_ApplyOptions(static_cast<GifDocument*>(doc), options);
}

}  // namespace

int gifdoc_Init(GifDocument* doc) {
    if (!doc) return -1;
    *doc = GifDocument{};
    doc->kind = OBJ_DOC_GIF;
    doc->destroy = obj_DestroyThunk<GifDocument, &gifdoc_Destroy>;
    return 0;
}

int gifdoc_SetSlots(GifDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_GIF;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    doc->stepIncremental = stepIncremental;
    return 0;
}

int gifdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_NOLZW, 1, "nolzw", "disable LZW support", "Disabling LZW support", 0,      //
                   OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   0});
}

int gifdoc_ApplyOptions(GifDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(gifdoc_RegisterOptions, options);
    doc->nolzw = doc_OptionGiven(registry, "nolzw");
    doc->incrend = doc_IncrendResult(registry);
    doc_FreeOptions(registry);
    return 0;
}

int gifdoc_Destroy(GifDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* gifdoc_Create() {
    GifDocument* doc = new (std::nothrow) GifDocument;
    if (!doc) return nullptr;
    gifdoc_Init(doc);
    gifdoc_SetSlots(doc);
    return doc;
}
