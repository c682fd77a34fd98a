// The text readers of streams on the input: strm_ReadLine and strm_ReadToken (with
// strm_ReadUInt, which header readers mix with them). The first byte picks the order of the
// calls and the token buffer's size, the rest is the stream.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "kernel/services/str.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned pattern = data[0];
    Stream* stream = fuzz_OpenStream(data + 1, size - 1);
    if (!stream) return 0;
    // Small buffers reach the cut of long tokens.
    const int capacity = 1 + static_cast<int>(pattern >> 4);
    char token[16];
    // Each step takes at least one byte while any is left (strm_ReadUInt may leave a non-digit
    // in place, the token after it takes it), so one step per byte is enough; a step that took
    // nothing would loop a header reader forever, and traps here.
    for (std::size_t step = 0; step < size && !strm_IsEof(stream); ++step) {
        switch ((pattern >> (2 * (step % 2))) & 3) {
            case 0:
                str_Free(strm_ReadLine(stream));
                break;
            case 1:
                strm_ReadToken(stream, token, capacity, 0);
                break;
            case 2:
                strm_ReadToken(stream, token, capacity, 1);
                break;
            default: {
                std::uint32_t value;
                strm_ReadUInt(stream, &value, static_cast<int>(step & 1));
                strm_ReadToken(stream, token, capacity, 1);
                break;
            }
        }
    }
    if (!strm_IsEof(stream)) __builtin_trap();
    strm_Close(stream);
    return 0;
}
