#include "documents/readers/sgi.h"

#include <new>

#include "kernel/raster/canvas.h"

namespace {

// No SGI reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

}  // namespace

int sgidoc_Init(SgiDocument* doc) {
    if (!doc) return -1;
    *doc = SgiDocument{};
    doc->kind = OBJ_DOC_SGI;
    doc->destroy = obj_DestroyThunk<SgiDocument, &sgidoc_Destroy>;
    return 0;
}

int sgidoc_SetSlots(SgiDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_SGIRGB;
    doc->load = load;
    return 0;
}

int sgidoc_Destroy(SgiDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* sgidoc_Create() {
    SgiDocument* doc = new (std::nothrow) SgiDocument;
    if (!doc) return nullptr;
    sgidoc_Init(doc);
    sgidoc_SetSlots(doc);
    return doc;
}
