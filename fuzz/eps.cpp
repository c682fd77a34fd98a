// Loads the input as an EPS document through the factory, as a view opening a file would: the
// reader rewinds and seeks, and a binary file's TIFF section goes through a temporary file.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/seekable_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_LoadDocumentFrom(FT_EPSI, fuzz_OpenSeekable(data, size));
    return 0;
}
