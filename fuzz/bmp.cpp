// Loads the input as a BMP document through the factory, as a view opening it would.
#include <cstdint>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_LoadDocument(FT_BMP, data, size);
    return 0;
}
