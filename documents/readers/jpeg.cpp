#include "documents/readers/jpeg.h"

#include <new>

#include "kernel/raster/canvas.h"

namespace {

// "24bit" has no number of its own; any non-zero id registers it.
constexpr int kUnnumbered = 1;

// No JPEG reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

int loadIncremental(Document* doc) {
    if (!static_cast<JpegDocument*>(doc)->incrend) return -1;
    return -1;  // no JPEG reader yet
}

int stepIncremental(Document*) {
    return -1;
}

int setProgressCallback(Document* doc, ProgressCallback callback, void* context) {
    auto* jpeg = static_cast<JpegDocument*>(doc);
    jpeg->progress = callback;
    jpeg->progressContext = context;
    return 0;
}

int applyOptions(Document* doc, const char* options) {
    return jpegdoc_ApplyOptions(static_cast<JpegDocument*>(doc), options);
}

}  // namespace

int jpegdoc_Init(JpegDocument* doc) {
    if (!doc) return -1;
    *doc = JpegDocument{};
    doc->kind = OBJ_DOC_JPEG;
    doc->destroy = obj_DestroyThunk<JpegDocument, &jpegdoc_Destroy>;
    return 0;
}

int jpegdoc_SetSlots(JpegDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_JPEG;
    doc->load = load;
    doc->setProgressCallback = setProgressCallback;
    doc->loadIncremental = loadIncremental;
    doc->applyOptions = applyOptions;
    doc->stepIncremental = stepIncremental;
    return 0;
}

int jpegdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_INCREND, 1, "incrend", "incremental redering", "Rendering Incrementally",  //
                   OPTVAL_CHOICE, "mode", "on", "off", OPTVAL_CHOICE_END, 0,                      //
                   kUnnumbered, 1, "24bit", "24 Bit", "Using 24 Bit", 0,                          //
                   0});
}

int jpegdoc_ApplyOptions(JpegDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(jpegdoc_RegisterOptions, options);
    doc->incrend = doc_IncrendResult(registry);
    doc->use24Bit = doc_OptionGiven(registry, "24bit");
    doc_FreeOptions(registry);
    return 0;
}

int jpegdoc_Destroy(JpegDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* jpegdoc_Create() {
    JpegDocument* doc = new (std::nothrow) JpegDocument;
    if (!doc) return nullptr;
    jpegdoc_Init(doc);
    jpegdoc_SetSlots(doc);
    return doc;
}
