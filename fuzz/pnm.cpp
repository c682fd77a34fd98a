// Loads the input as a portable-map document through the factory, as a view opening it would.
#include <cstdint>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_LoadDocument(FT_PPM, data, size);
    return 0;
}
