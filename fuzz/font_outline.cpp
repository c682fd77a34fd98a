// Reads the input as an outline font file and lays every character code out, drawing, at a
// small and the usual layout size, upright, at a right angle and slanted, with kerning on.
#include <cstdint>
#include <initializer_list>

#include "fuzz/fuzz_input.h"
#include "kernel/text/outline_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stream* stream = fuzz_OpenStream(data, size);
    if (!stream) return 0;
    OutlineFont* font = outl_ReadFont(stream);
    strm_Close(stream);
    if (!font) return 0;
    for (std::int32_t fontSize : {12, 400})
        for (std::int32_t angle : {0, 90, 30})
            for (int code = 0; code < 256; ++code) {
                double advX = 0, advY = 0;
                std::int32_t count = 0;
                mem_Free(outl_LayoutChar(font, 3, -2, code, fontSize, 1.0, angle, 0, 0, 1, 1, &advX,
                                         &advY, &count));
            }
    outl_DestroyFont(font);
    return 0;
}
