#include "documents/readers/tiff.h"

#include <new>

namespace {

// No TIFF reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

int isDynamic(Document* doc) {
    return static_cast<TiffDocument*>(doc)->dynamic;
}

int applyOptions(Document* doc, const char* options) {
    return tiffdoc_ApplyOptions(static_cast<TiffDocument*>(doc), options);
}

}  // namespace

int tiffdoc_Init(TiffDocument* doc) {
    if (!doc) return -1;
    *doc = TiffDocument{};
    doc->kind = OBJ_DOC_TIFF;
    doc->destroy = obj_DestroyThunk<TiffDocument, &tiffdoc_Destroy>;
    return 0;
}

int tiffdoc_SetSlots(TiffDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_TIFF;
    doc->load = load;
    doc->isDynamic = isDynamic;
    doc->applyOptions = applyOptions;
    return 0;
}

int tiffdoc_RegisterOptions(OptionRegistry* registry) {
    return opt_Register(
        registry, {OPT_DYNAMIC, 1, "dynamic", "dynamic TIFF", "Using dynamic TIFF", 0,        //
                   OPT_NOLZW, 1, "nolzw", "disable LZW support", "Disabling LZW support", 0,  //
                   0});
}

int tiffdoc_ApplyOptions(TiffDocument* doc, const char* options) {
    if (!doc) return -1;
    OptionRegistry* registry = doc_ParseOptions(tiffdoc_RegisterOptions, options);
    doc->dynamic = doc_OptionGiven(registry, "dynamic");
    doc->nolzw = doc_OptionGiven(registry, "nolzw");
    doc_FreeOptions(registry);
    return 0;
}

int tiffdoc_Destroy(TiffDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* tiffdoc_Create() {
    TiffDocument* doc = new (std::nothrow) TiffDocument;
    if (!doc) return nullptr;
    tiffdoc_Init(doc);
    tiffdoc_SetSlots(doc);
    return doc;
}
