// Loads the input as a PNG document whole, and as a view with incremental rendering would: the
// header first, then the rows by the load that follows.
#include <cstdint>

#include "documents/document.h"
#include "fuzz/fuzz_input.h"

namespace {

void load(const std::uint8_t* data, std::size_t size, bool incremental) {
    Document* doc = doc_Create(FT_PNG);
    if (!doc) return;
    if (!incremental) doc_ApplyOptions(doc, nullptr);  // incrend off
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        doc_SetStream(doc, stream);
        if (!incremental || doc_LoadIncremental(doc) == 0) doc_Load(doc);
    }
    obj_Destroy(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    load(data, size, false);
    load(data, size, true);
    return 0;
}
