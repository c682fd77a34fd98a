#include "documents/readers/bmp.h"

#include <new>

#include "kernel/raster/canvas.h"

namespace {

// No BMP reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

}  // namespace

int bmpdoc_Init(BmpDocument* doc) {
    if (!doc) return -1;
    *doc = BmpDocument{};
    doc->kind = OBJ_DOC_BMP;
    doc->destroy = obj_DestroyThunk<BmpDocument, &bmpdoc_Destroy>;
    return 0;
}

int bmpdoc_SetSlots(BmpDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_BMP;
    doc->load = load;
    return 0;
}

int bmpdoc_Destroy(BmpDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    if (!doc_HoldsLayer(doc, doc->image)) canvas_Release(doc->image);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* bmpdoc_Create() {
    BmpDocument* doc = new (std::nothrow) BmpDocument;
    if (!doc) return nullptr;
    bmpdoc_Init(doc);
    bmpdoc_SetSlots(doc);
    return doc;
}
