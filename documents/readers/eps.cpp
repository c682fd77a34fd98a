#include "documents/readers/eps.h"

#include <new>

#include "kernel/raster/canvas.h"

namespace {

// No EPS preview reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

}  // namespace

int epsdoc_Init(EpsDocument* doc) {
    if (!doc) return -1;
    *doc = EpsDocument{};
    doc->kind = OBJ_DOC_EPS;
    doc->destroy = obj_DestroyThunk<EpsDocument, &epsdoc_Destroy>;
    return 0;
}

int epsdoc_SetSlots(EpsDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_EPSI;
    doc->load = load;
    return 0;
}

int epsdoc_Destroy(EpsDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->preview)) canvas_Release(doc->preview);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* epsdoc_Create() {
    EpsDocument* doc = new (std::nothrow) EpsDocument;
    if (!doc) return nullptr;
    epsdoc_Init(doc);
    epsdoc_SetSlots(doc);
    return doc;
}
