// Loads the input as a Sun raster document through the factory, as a view opening it would.
#include <cstdint>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_LoadDocument(FT_SUN_RASTER, data, size);
    return 0;
}
