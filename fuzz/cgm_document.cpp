// The input as a CGM document, with the display-list builder making its pictures: loaded whole
// with every picture's elements, indexed with pictures loaded on demand, and streamed in
// blocks of 509 bytes with a step after each, as the plug-in feeds it.
#include <cstdint>

#include "cgm/document_types.h"
#include "fuzz/fuzz_input.h"
#include "kernel/model/vector_picture.h"
#include "kernel/services/object.h"

namespace {

// The plug-in's start-up puts these in the document factory's table.
[[maybe_unused]] const bool registered = (cgm_RegisterDocumentTypes(), true);

// Every vector picture of the document with its elements.
void loadPictures(Document* doc) {
    for (int n = 1; n <= doc_GetPictureCount(doc); ++n) {
        Picture* picture = doc_GetPicture(doc, n);
        for (int i = 0; i < doc_GetLayerCount(picture); ++i) {
            void* layer = doc_GetLayer(picture, i);
            if (layer && obj_Header(layer)->kind == OBJ_VECTOR_PICTURE)
                pic_Load(static_cast<VectorPicture*>(layer));
        }
    }
}

void loadWhole(const std::uint8_t* data, std::size_t size, const char* options) {
    Document* doc = doc_Create(FT_CGM);
    if (!doc) return;
    doc_ApplyOptions(doc, options);
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        doc_SetStream(doc, stream);
        // As a view opens a file: the interpreter is made by the first call, the rest of the
        // file is read by the second.
        if (doc_LoadIncremental(doc) == 0 && doc_Load(doc) == 0) loadPictures(doc);
    }
    obj_Destroy(doc);
}

void stream(const std::uint8_t* data, std::size_t size) {
    Document* doc = doc_Create(FT_CGM);
    if (!doc) return;
    doc_ApplyOptions(doc, nullptr);
    fuzz_StreamDocument(doc, data, size);
    loadPictures(doc);
    obj_Destroy(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    loadWhole(data, size, nullptr);
    loadWhole(data, size, "-dynamicpict");
    stream(data, size);
    return 0;
}
