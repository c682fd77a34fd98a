// Hand-made stroke and outline font files for the text tests, written byte by byte in the
// files' formats, and the memory stream and fixture the tests read them with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kernel/services/memory.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"
#include "kernel/text/hershey.h"
#include "kernel/text/outline_font.h"
#include "tests/support/support.h"

namespace fonttest {

using Pairs = std::vector<std::pair<int, int>>;

struct StrokeSpec {
    unsigned code = 0;
    int left = 0;
    int right = 0;
    Pairs pairs;  // written as given; add the end pair (-64, -64) yourself
};

// A stroke font file; count overrides the glyph count written in the header.
inline std::vector<std::uint8_t> strokeFile(const std::vector<StrokeSpec>& glyphs,
                                            long long count = -1) {
    qvtest::Bytes b;
    b.u32be(static_cast<std::uint32_t>(count < 0 ? glyphs.size() : count));
    for (const StrokeSpec& g : glyphs) {
        b.u16be(g.code)
            .u8(static_cast<std::uint8_t>(g.left))
            .u8(static_cast<std::uint8_t>(g.right));
        for (int i = 0; i < HERSHEY_PAIRS; ++i) {
            const bool used = i < static_cast<int>(g.pairs.size());
            b.u8(used ? static_cast<std::uint8_t>(g.pairs[i].first) : 0);
            b.u8(used ? static_cast<std::uint8_t>(g.pairs[i].second) : 0);
        }
    }
    return b.data();
}

// n glyphs, glyph i with code base + i and one short stroke, so that each tells where it
// came from.
inline std::vector<std::uint8_t> codedStrokeFile(int n, unsigned base) {
    std::vector<StrokeSpec> glyphs;
    for (int i = 0; i < n; ++i)
        glyphs.push_back({base + i, -5, 5, {{-1, 0}, {1, 0}, {-64, -64}}});
    return strokeFile(glyphs);
}

struct OutlineGlyphSpec {
    int code = 0;
    int width = 0;
    std::vector<int> program;  // instruction words and coordinates, unscrambled
};

struct OutlineSpec {
    unsigned units = 1000;
    std::vector<OutlineGlyphSpec> glyphs;
    std::vector<std::pair<unsigned, int>> kerns;
    bool hinting = false;
    std::vector<std::pair<int, unsigned>> stemIndex;  // (code, 1-based index)
    int descenderBound = 0;
    int descenderSnap = 0;
    int zoneBottom[3] = {};
    int zoneTop[3] = {};
    std::uint32_t smallFactorBits = 0x3F800000u;  // 1.0
    std::vector<int> stemWords = {0, 0};
    // Offsets written instead of the ones the programs give (for corrupt tables).
    std::vector<std::uint32_t> offsets;
};

inline std::vector<std::uint8_t> outlineFile(const OutlineSpec& s) {
    std::vector<int> data;
    std::vector<std::uint32_t> offsets;
    for (const OutlineGlyphSpec& g : s.glyphs) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), g.program.begin(), g.program.end());
    }
    if (!s.offsets.empty()) offsets = s.offsets;
    qvtest::Bytes b;
    unsigned header[OUTL_HEADER_WORDS] = {};
    header[OUTL_H_DATA_WORDS] = static_cast<unsigned>(data.size());
    header[OUTL_H_GLYPHS] = static_cast<unsigned>(s.glyphs.size());
    header[OUTL_H_KERN_PAIRS] = static_cast<unsigned>(s.kerns.size());
    header[OUTL_H_STEM_WORDS] = s.hinting ? static_cast<unsigned>(s.stemWords.size()) : 0;
    header[OUTL_H_UNITS_PER_EM] = s.units;
    for (unsigned w : header)
        b.u16be(w & 0xFFFF);
    for (std::size_t g = 0; g < s.glyphs.size(); ++g)
        b.u8(static_cast<unsigned>(s.glyphs[g].code))
            .u16be(static_cast<unsigned>(s.glyphs[g].width) & 0xFFFF)
            .u16be(0)
            .u32be(offsets[g]);
    std::uint32_t state = OUTL_SCRAMBLE_SEED;
    for (int w : data)
        b.u16be((static_cast<unsigned>(w) & 0xFFFF) ^ outl_NextDescrambleWord(&state));
    for (const auto& [key, value] : s.kerns)
        b.u16be(key).u16be(static_cast<unsigned>(value) & 0xFFFF);
    if (s.hinting) {
        std::vector<std::uint32_t> index(OUTL_STEM_CODES, 0);
        for (const auto& [code, i] : s.stemIndex)
            index[code] = i;
        for (std::uint32_t i : index)
            b.u32be(i);
        b.u32be(static_cast<std::uint32_t>(s.descenderBound));
        b.u32be(static_cast<std::uint32_t>(s.descenderSnap));
        for (int v : s.zoneBottom)
            b.u32be(static_cast<std::uint32_t>(v));
        for (int v : s.zoneTop)
            b.u32be(static_cast<std::uint32_t>(v));
        b.u32be(s.smallFactorBits);
        for (int w : s.stemWords)
            b.u32be(static_cast<std::uint32_t>(w));
    }
    return b.data();
}

// A finished memory stream over the bytes.
inline Stream* memoryStream(const std::vector<std::uint8_t>& bytes) {
    const long length = static_cast<long>(bytes.size());
    Stream* stream = strm_OpenMemory(mem_Alloc(bytes.size() + 1), length + 1);
    auto* buffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    if (!buffer) {
        strm_Close(stream);
        return nullptr;
    }
    if (length) rbuf_Append(buffer, bytes.data(), length);
    rbuf_SetDone(buffer);
    return stream;
}

inline OutlineFont* readOutline(const std::vector<std::uint8_t>& bytes) {
    Stream* stream = memoryStream(bytes);
    OutlineFont* font = outl_ReadFont(stream);
    strm_Close(stream);
    return font;
}

// The shared stroke glyph sets live for the whole program; each test starts and ends with
// them empty, so that files written by one test are not seen by another.
class StrokeSetsTest : public ::testing::Test {
  protected:
    void SetUp() override { hershey_FreeSets(); }
    void TearDown() override { hershey_FreeSets(); }
};

}  // namespace fonttest
