#include "documents/readers/sun.h"

#include <new>

#include "kernel/services/memory.h"

namespace {

// No Sun raster reader yet: nothing can be loaded.
int load(Document*) {
    return -1;
}

}  // namespace

int sundoc_Init(SunDocument* doc) {
    if (!doc) return -1;
    *doc = SunDocument{};
    doc->kind = OBJ_DOC_SUN;
    doc->destroy = obj_DestroyThunk<SunDocument, &sundoc_Destroy>;
    return 0;
}

int sundoc_SetSlots(SunDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_SUN_RASTER;
    doc->load = load;
    return 0;
}

void sundoc_FreeColorMap(SunDocument* doc) {
    if (!doc) return;
    if (doc->green == doc->red) doc->green = nullptr;
    if (doc->blue == doc->red || doc->blue == doc->green) doc->blue = nullptr;
    mem_Free(doc->red);
    mem_Free(doc->green);
    mem_Free(doc->blue);
    doc->red = doc->green = doc->blue = nullptr;
    doc->colorMapType = 0;
    doc->colorMapLength = 0;
}

int sundoc_Destroy(SunDocument* doc) {
    if (!doc) return 0;
    doc_CloseStream(doc);
    sundoc_FreeColorMap(doc);
    doc_ReleaseBase(doc);
    delete doc;
    return 0;
}

Document* sundoc_Create() {
    SunDocument* doc = new (std::nothrow) SunDocument;
    if (!doc) return nullptr;
    sundoc_Init(doc);
    sundoc_SetSlots(doc);
    return doc;
}
