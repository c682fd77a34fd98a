// Content detection over the input: once through a memory stream, whose rewind stays put so
// each test reads on from where the last one stopped, and once through a file stream over
// the same bytes, where every test starts from the first byte.
#include <cstdint>
#include <cstdio>

#include "documents/file_type.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (Stream* stream = fuzz_OpenStream(data, size)) {
        ftype_DetectStream(stream);
        strm_Close(stream);
    }
    if (size == 0) return 0;  // a memory file needs a byte
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    Stream* stream = strm_Alloc();
    if (!stream) {
        std::fclose(file);
        return 0;
    }
    strm_InitFileOps(stream);
    stream->handle = file;
    ftype_DetectStream(stream);
    strm_Close(stream);
    return 0;
}
