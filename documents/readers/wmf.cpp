#include "documents/readers/wmf.h"

#include <new>

#include "kernel/raster/canvas.h"

namespace {

// No WMF reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

}  // namespace

int wmfdoc_Init(WmfDocument* doc) {
    if (!doc) return -1;
    *doc = WmfDocument{};
    doc->kind = OBJ_DOC_WMF;
    doc->destroy = obj_DestroyThunk<WmfDocument, &wmfdoc_Destroy>;
    return 0;
}

int wmfdoc_SetSlots(WmfDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_WMF;
    doc->load = load;
    return 0;
}

int wmfdoc_Destroy(WmfDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* wmfdoc_Create() {
    WmfDocument* doc = new (std::nothrow) WmfDocument;
    if (!doc) return nullptr;
    wmfdoc_Init(doc);
    wmfdoc_SetSlots(doc);
    return doc;
}
