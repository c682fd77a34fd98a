// Reads the input as a stroke font file into a glyph set and draws every character of a font
// that uses it for its upper case, lower case and numerals.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "kernel/text/font.h"
#include "kernel/text/font_render.h"
#include "kernel/text/hershey.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Stream* stream = fuzz_OpenStream(data, size);
    if (!stream) return 0;
    StrokeGlyphSet set;
    hershey_ReadGlyphs(&set, stream);
    strm_Close(stream);
    if (Font* font = font_Create("HERSHEY:SIMPLEX_ROMAN")) {
        // The font draws from the fuzzed set alone; its folder is never read.
        font->upperSet = font->lowerSet = font->numeralSet = &set;
        font->punctuationStyle = 1;
        font->punctuationMap = hershey_BuildPunctuationMap(1, &font->punctuationCount);
        for (int ch = 0; ch < 256; ++ch)
            for (int kerning = 0; kerning < 2; ++kerning) {
                std::int32_t count = 0;
                double advX = 0, advY = 0;
                mem_Free(font_RenderText(font, ch, &count, 0, 0, 0, kerning, ch & 3, 0, 32, &advX,
                                         &advY, 1));
            }
        font->upperSet = font->lowerSet = font->numeralSet = nullptr;
        font_Release(font);
    }
    hershey_ClearSet(&set);
    return 0;
}
