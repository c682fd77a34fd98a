// Loads the input as a metafile document through the factory, as a view opening it would: the
// reader hands it to the platform as a Windows metafile or an enhanced metafile and plays it.
#include <cstdint>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_LoadDocument(FT_WMF, data, size);
    return 0;
}
