/*
 * Checks how a character becomes a stroke glyph and how glyph files are read. A font number
 * selects letter and numeral sets and a punctuation style; the style turns a mark into an index in
 * the numerals, and marks it lacks come from the fallback set or the built-in glyphs. Sets are
 * shared between fonts, so the lookup tests load them from a temporary folder filled beforehand.
 * The last tests feed prepared bytes to the reader to pin down its answers for short data and
 * false counts.
 */
#include "kernel/text/hershey.h"

#include <gtest/gtest.h>

#include <string>

#include "kernel/services/memory.h"
#include "kernel/services/stream.h"
#include "tests/kernel/text/font_files.h"
#include "tests/support/support.h"

namespace {

using fonttest::codedStrokeFile;
using fonttest::memoryStream;
using fonttest::strokeFile;

struct PunctuationCase {
    int ch;
    std::int32_t style;
    std::int32_t index;
};

// Valid styles run from 0 to 8, and the rows with -1 and 9 check both edges. A mark's index
// depends on the style: '#' is 33 in style 0, 75 in style 2 and absent in style 5.
const PunctuationCase kPunctuationCases[] = {
    {'!', 0, 14}, {'!', 3, 14}, {'!', 8, 14},  {'"', 1, 17}, {'"', 4, 28}, {'#', 0, 33},
    {'#', 2, 75}, {'#', 5, -1}, {'%', 1, -1},  {'%', 3, 71}, {'&', 7, 18}, {'\'', 2, 51},
    {'*', 0, 28}, {'*', 3, 19}, {'*', 6, 23},  {'-', 3, 31}, {'<', 3, 41}, {'<', 0, -1},
    {'@', 3, 73}, {'[', 2, 23}, {'\\', 3, -1}, {'_', 0, -1}, {'`', 0, 30}, {'`', 3, 52},
    {'`', 7, 16}, {'`', 8, -1}, {'|', 1, 23},  {'|', 3, 29}, {'|', 4, -1}, {'~', 3, 46},
    {'a', 3, -1}, {' ', 3, -1}, {'!', -1, -1}, {'!', 9, -1}, {0, 3, -1},   {'$', 8, 19},
};

class PunctuationGlyph : public ::testing::TestWithParam<PunctuationCase> {};

TEST_P(PunctuationGlyph, ColumnOfTheStyle) {
    const PunctuationCase& c = GetParam();
    EXPECT_EQ(hershey_PunctuationGlyph(c.ch, c.style), c.index);
}

INSTANTIATE_TEST_SUITE_P(Table, PunctuationGlyph, ::testing::ValuesIn(kPunctuationCases));

TEST(PunctuationMap, EntriesOfTheColumnEndedByMinusOne) {
    // Each pair is a style and the number of marks in its column. Style -1 has no column, yet
    // still yields a map to free, holding just the end entry. That entry is needed because
    // hershey_MapPunctuation gets no count.
    const std::pair<std::int32_t, std::int32_t> counts[] = {{0, 20}, {1, 20}, {2, 30}, {3, 30},
                                                            {4, 18}, {8, 17}, {-1, 0}};
    for (const auto& [style, expected] : counts) {
        std::int32_t count = -1;
        PunctuationEntry* map = hershey_BuildPunctuationMap(style, &count);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(count, expected) << style;
        EXPECT_EQ(map[count].index, -1);
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(map[i].index, hershey_PunctuationGlyph(map[i].ch, style));
        mem_Free(map);
    }
    std::int32_t count;
    PunctuationEntry* map = hershey_BuildPunctuationMap(3, &count);
    EXPECT_EQ(hershey_MapPunctuation(map, '%'), 71);
    EXPECT_EQ(hershey_MapPunctuation(map, '\\'), -1);
    EXPECT_EQ(hershey_MapPunctuation(nullptr, '%'), -1);
    mem_Free(map);
    PunctuationEntry* empty = hershey_BuildPunctuationMap(-1, &count);
    EXPECT_EQ(hershey_MapPunctuation(empty, '!'), -1);
    mem_Free(empty);
}

TEST(StrokeStyles, SetsOfEachFontNumber) {
    struct Row {
        std::int32_t number;
        HersheyStyle style;
    };
    // Font 12 pairs triplex capitals with complex lower-case letters, so sets can't be derived
    // from the font name. Numbers outside 1 to 16, including outline fonts such as 54, get complex
    // roman with punctuation style 3.
    const Row rows[] = {
        {1, {HS_CARTOGRAPHIC_ROMAN, HS_NONE, HS_CARTOGRAPHIC_NUMERALS, 0}},
        {5, {HS_SIMPLEX_SCRIPT_UPPER, HS_SIMPLEX_SCRIPT_LOWER, HS_SIMPLEX_NUMERALS, 1}},
        {10, {HS_COMPLEX_CYRILLIC_UPPER, HS_COMPLEX_CYRILLIC_LOWER, HS_FALLBACK, -1}},
        {12, {HS_TRIPLEX_ROMAN_UPPER, HS_COMPLEX_ROMAN_LOWER, HS_TRIPLEX_ROMAN_NUMERALS, 6}},
        {16, {HS_GOTHIC_ITALIAN_UPPER, HS_GOTHIC_ITALIAN_LOWER, HS_FALLBACK, 8}},
        {0, {HS_COMPLEX_ROMAN_UPPER, HS_COMPLEX_ROMAN_LOWER, HS_FALLBACK, 3}},
        {54, {HS_COMPLEX_ROMAN_UPPER, HS_COMPLEX_ROMAN_LOWER, HS_FALLBACK, 3}},
        {-3, {HS_COMPLEX_ROMAN_UPPER, HS_COMPLEX_ROMAN_LOWER, HS_FALLBACK, 3}},
    };
    for (const Row& r : rows) {
        const HersheyStyle s = hershey_StyleFor(r.number);
        EXPECT_EQ(s.upper, r.style.upper) << r.number;
        EXPECT_EQ(s.lower, r.style.lower) << r.number;
        EXPECT_EQ(s.numerals, r.style.numerals) << r.number;
        EXPECT_EQ(s.punctuationStyle, r.style.punctuationStyle) << r.number;
    }
}

TEST(BuiltinGlyphs, DesignedStrokes) {
    const StrokeGlyph* backslash = hershey_BuiltinGlyph('\\');
    ASSERT_NE(backslash, nullptr);
    EXPECT_EQ(backslash->code, HERSHEY_BUILTIN_CODE);
    EXPECT_EQ(backslash->left, -10);
    EXPECT_EQ(backslash->right, 10);
    // y grows downwards: the stroke runs from upper left to lower right, and the underscore
    // further on sits at y 10. The pair (-64, -64) closes the glyph.
    const fonttest::Pairs diagonal = {{-10, -10}, {10, 10}, {-64, -64}};
    for (std::size_t i = 0; i < diagonal.size(); ++i) {
        EXPECT_EQ(backslash->strokes[i].x, diagonal[i].first);
        EXPECT_EQ(backslash->strokes[i].y, diagonal[i].second);
    }
    const StrokeGlyph* underscore = hershey_BuiltinGlyph('_');
    ASSERT_NE(underscore, nullptr);
    EXPECT_EQ(underscore->strokes[0].y, 10);
    EXPECT_EQ(underscore->strokes[1].x, 10);

    const StrokeGlyph* grave = hershey_AccentGlyph(HA_GRAVE);
    // The pair (-64, 0) lifts the pen, so the mark is two strokes from (-2, -18) to (3, -12), the
    // second by way of (-3, -17).
    const fonttest::Pairs gravePairs = {{-2, -18}, {3, -12}, {-64, 0},  {-2, -18},
                                        {-3, -17}, {3, -12}, {-64, -64}};
    ASSERT_EQ(grave->pairCount, static_cast<std::int32_t>(gravePairs.size()));
    for (std::size_t i = 0; i < gravePairs.size(); ++i) {
        EXPECT_EQ(grave->strokes[i].x, gravePairs[i].first);
        EXPECT_EQ(grave->strokes[i].y, gravePairs[i].second);
    }
    EXPECT_EQ(grave->left, -6);
    EXPECT_EQ(grave->right, 6);
    const StrokeGlyph* ring = hershey_AccentGlyph(HA_RING);
    EXPECT_EQ(ring->left, -1);
    EXPECT_EQ(ring->right, 1);
    EXPECT_EQ(ring->strokes[2].y, -14);

    EXPECT_EQ(hershey_BuiltinGlyph(145), grave);
    EXPECT_EQ(hershey_BuiltinGlyph(146), hershey_AccentGlyph(HA_ACUTE));
    EXPECT_EQ(hershey_BuiltinGlyph(180), hershey_AccentGlyph(HA_ACUTE));
    EXPECT_EQ(hershey_BuiltinGlyph(168), hershey_AccentGlyph(HA_DIAERESIS));
    for (int ch : {161, 166, 169, 175, 178, 179, 181, 191, 198, 199, 208, 215, 222, 223, 230, 231,
                   240, 254}) {
        const StrokeGlyph* g = hershey_BuiltinGlyph(ch);
        ASSERT_NE(g, nullptr) << ch;
        EXPECT_EQ(g->code, HERSHEY_BUILTIN_CODE);
        EXPECT_LT(g->left, g->right);
        // The search stays below pairCount, so a glyph without its end pair fails here; an index
        // outside the glyph would be answered with 1 and hide the gap.
        bool ends = false;
        for (std::int32_t i = 0; i < g->pairCount && !ends; ++i)
            ends = hershey_IsGlyphEnd(g, i);
        EXPECT_TRUE(ends) << ch;
    }
    // Null here doesn't mean the character can't be drawn: '~', 167 and 176 come from the fallback
    // set. The int{} wrappers give the list the single element type that the loop needs.
    for (int ch :
         {int{' '}, int{'A'}, int{'^'}, int{'~'}, int{'`'}, 128, 160, 167, 176, 200, 255, -1, 256})
        EXPECT_EQ(hershey_BuiltinGlyph(ch), nullptr) << ch;
}

// Pair 2 of the backslash is its end mark. A position after it, a negative one and a null glyph
// also count as the end, so a loop that asks first stops in time.
TEST(GlyphEnd, EndPairAndBounds) {
    const StrokeGlyph* g = hershey_BuiltinGlyph('\\');
    EXPECT_EQ(hershey_IsGlyphEnd(g, 0), 0);
    EXPECT_EQ(hershey_IsGlyphEnd(g, 2), 1);
    EXPECT_EQ(hershey_IsGlyphEnd(g, 3), 1);
    EXPECT_EQ(hershey_IsGlyphEnd(g, -1), 1);
    EXPECT_EQ(hershey_IsGlyphEnd(nullptr, 0), 1);
}

// A folder with the four files of font 3 (simplex roman) and the fallback set: each glyph's
// code says which file and index it came from.
class StrokeLookup : public fonttest::StrokeSetsTest {
  protected:
    // The bases lie 1000 apart and no file here holds more than 77 glyphs, so a code splits
    // cleanly: 3014 is glyph 14 of the simplex numerals.
    void SetUp() override {
        StrokeSetsTest::SetUp();
        write(HS_SIMPLEX_ROMAN_UPPER, 26, 1000);
        write(HS_SIMPLEX_ROMAN_LOWER, 26, 2000);
        write(HS_SIMPLEX_NUMERALS, 35, 3000);
        write(HS_FALLBACK, 77, 4000);
        write(HS_CARTOGRAPHIC_ROMAN, 26, 5000);
        write(HS_CARTOGRAPHIC_NUMERALS, 35, 6000);
    }
    void TearDown() override {
        for (Font* f : fonts_)
            font_Release(f);
        StrokeSetsTest::TearDown();
    }
    // Has to run before a font that uses the set is loaded, because a loaded set isn't read again.
    void write(HersheySetId id, int n, unsigned base) {
        qvtest::writeFile(dir_.file(HERSHEY_FILE_NAMES[id]), codedStrokeFile(n, base));
    }
    // The folder must be set before font_LoadGlyphs, which reads from it. The fixture owns the
    // font and releases it in TearDown, so tests must not.
    Font* font(const char* name) {
        Font* f = font_Create(name);
        font_SetFontDir(f, dir_.path().c_str());
        font_LoadGlyphs(f);
        fonts_.push_back(f);
        return f;
    }
    static int code(const StrokeGlyph* g) { return g ? g->code : -1; }

    qvtest::TempDir dir_;
    std::vector<Font*> fonts_;
};

TEST_F(StrokeLookup, CharactersFindTheirGlyphs) {
    Font* simplex = font("HERSHEY:SIMPLEX_ROMAN");
    ASSERT_EQ(simplex->punctuationStyle, 1);
    struct Case {
        int ch;
        int code;
    };
    // Letters and digits are offsets: 'Z' is 25 past 'A', giving 1025. '%' has no index in style
    // 1, so the fallback column supplies 71 and the code is 4071. The backslash is absent there
    // too and ends at the built-in glyph, while 167, 176, 177 and 247 have places of their own in
    // the fallback set.
    const Case cases[] = {
        {'A', 1000},
        {'Z', 1025},
        {'a', 2000},
        {'z', 2025},
        {'0', 3000},
        {'9', 3009},
        {'!', 3014},  // simplex numerals, style 0-1 column
        {'%', 4071},  // none in the style's column: the fallback's style 2-3 column
        {'<', 4041},
        {'@', 4073},
        {'\\', HERSHEY_BUILTIN_CODE},
        {'_', HERSHEY_BUILTIN_CODE},
        {' ', -1},
        {'\t', -1},
        {127, -1},
        {167, 4076},
        {247, 4037},
        {177, 4033},
        {176, 4018},
        {128, -1},
        {160, -1},
        {300, -1},
        {-5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(code(hershey_GlyphForChar(simplex, c.ch)), c.code) << c.ch;

    // An accented letter yields the accent mark alone, without its base letter: 233 gives the
    // acute. The slashed O has a separate mark for each case, and 198 is a complete built-in
    // glyph.
    EXPECT_EQ(hershey_GlyphForChar(simplex, 233), hershey_AccentGlyph(HA_ACUTE));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 192), hershey_AccentGlyph(HA_GRAVE));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 244), hershey_AccentGlyph(HA_CIRCUMFLEX));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 209), hershey_AccentGlyph(HA_TILDE));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 255), hershey_AccentGlyph(HA_DIAERESIS));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 229), hershey_AccentGlyph(HA_RING));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 216), hershey_AccentGlyph(HA_SLASH_UPPER));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 248), hershey_AccentGlyph(HA_SLASH_LOWER));
    EXPECT_EQ(hershey_GlyphForChar(simplex, 198), hershey_BuiltinGlyph(198));  // Æ
    EXPECT_EQ(hershey_GlyphForChar(nullptr, 'A'), nullptr);
}

TEST_F(StrokeLookup, CartographicHasNoLowerCase) {
    Font* carto = font("HERSHEY:CARTOGRAPHIC_ROMAN");
    EXPECT_EQ(carto->lowerSet, nullptr);
    EXPECT_EQ(code(hershey_GlyphForChar(carto, 'B')), 5001);
    EXPECT_EQ(hershey_GlyphForChar(carto, 'b'), nullptr);
    EXPECT_EQ(code(hershey_GlyphForChar(carto, '"')), 6017);
}

TEST_F(StrokeLookup, CyrillicTakesAllPunctuationFromTheFallback) {
    Font* cyrillic = font("HERSHEY:COMPLEX_CYRILLIC");
    EXPECT_EQ(cyrillic->punctuationStyle, -1);
    EXPECT_EQ(cyrillic->punctuationCount, 0);
    // With an empty column of its own, the font takes each index from the fallback's column, so
    // '*' is 19 and the code 4019. The digit 3 lands in the same file because this font's numerals
    // are the fallback set.
    EXPECT_EQ(code(hershey_GlyphForChar(cyrillic, '*')), 4019);
    EXPECT_EQ(code(hershey_GlyphForChar(cyrillic, '#')), 4075);
    EXPECT_EQ(code(hershey_GlyphForChar(cyrillic, '~')), 4046);
    EXPECT_EQ(code(hershey_GlyphForChar(cyrillic, '\\')), HERSHEY_BUILTIN_CODE);
    // Its letter files are missing: no letters, but the fallback still serves.
    EXPECT_EQ(hershey_GlyphForChar(cyrillic, 'A'), nullptr);
    EXPECT_EQ(code(hershey_GlyphForChar(cyrillic, '3')), 4003);
}

TEST_F(StrokeLookup, ShortFileHasNoGlyphPastItsCount) {
    write(HS_DUPLEX_ROMAN_UPPER, 3, 7000);
    Font* duplex = font("HERSHEY:DUPLEX_ROMAN");
    EXPECT_EQ(code(hershey_GlyphForChar(duplex, 'C')), 7002);
    EXPECT_EQ(hershey_GlyphForChar(duplex, 'D'), nullptr);
}

TEST_F(StrokeLookup, SetsAreSharedAndReadOnce) {
    Font* a = font("HERSHEY:SIMPLEX_ROMAN");
    write(HS_SIMPLEX_ROMAN_UPPER, 26, 9000);  // too late: the set is loaded already
    Font* b = font("HERSHEY:SIMPLEX_ROMAN");
    EXPECT_EQ(a->upperSet, b->upperSet);
    EXPECT_EQ(a->upperSet->refCount, 2);
    EXPECT_EQ(code(hershey_GlyphForChar(b, 'A')), 1000);
    // The fallback set is counted only by fonts that use it as their numerals.
    EXPECT_EQ(hershey_GetSet(HS_FALLBACK)->refCount, 0);
    Font* complex = font("HERSHEY:COMPLEX_ROMAN");
    EXPECT_EQ(complex->numeralSet, hershey_GetSet(HS_FALLBACK));
    EXPECT_EQ(hershey_GetSet(HS_FALLBACK)->refCount, 1);

    // The copy shares the glyph array with the original, and taking it adds no reference. It must
    // not be cleared, since the array belongs to the shared set.
    StrokeGlyphSet copy;
    hershey_GetFallbackSet(&copy);
    EXPECT_EQ(copy.count, 77);
    EXPECT_EQ(copy.glyphs, hershey_GetSet(HS_FALLBACK)->glyphs);
    EXPECT_EQ(copy.refCount, 1);
}

TEST_F(StrokeLookup, MissingFilesAreLookedForAgainFromAnotherFolder) {
    qvtest::TempDir empty;
    Font* lost = font_Create("HERSHEY:SIMPLEX_ROMAN");
    font_SetFontDir(lost, empty.path().c_str());
    font_LoadGlyphs(lost);
    fonts_.push_back(lost);
    // The set pointer exists although nothing was read, so a null check doesn't tell whether
    // glyphs are there. A failed read isn't remembered: the next font fills the same set, and lost
    // gains its glyphs without another load.
    EXPECT_EQ(hershey_IsSetLoaded(lost->upperSet), 0);
    EXPECT_EQ(hershey_GlyphForChar(lost, 'A'), nullptr);
    Font* found = font("HERSHEY:SIMPLEX_ROMAN");
    EXPECT_EQ(code(hershey_GlyphForChar(found, 'A')), 1000);
    EXPECT_EQ(code(hershey_GlyphForChar(lost, 'A')), 1000);  // the sets are shared
}

// The answer 1 means that this call read the file. 0 covers both failure and a set loaded earlier,
// so hershey_IsSetLoaded has to tell them apart.
TEST(StrokeFile, ReadFileAnswers) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("three.sfn"), codedStrokeFile(3, 10));
    StrokeGlyphSet set;
    EXPECT_EQ(hershey_ReadFile(&set, "three.sfn", dir.path().c_str()), 1);
    EXPECT_EQ(set.count, 3);
    EXPECT_EQ(hershey_IsSetLoaded(&set), 1);
    // Loaded already: nothing is read again.
    EXPECT_EQ(hershey_ReadFile(&set, "three.sfn", dir.path().c_str()), 0);
    EXPECT_EQ(set.count, 3);
    hershey_ClearSet(&set);
    EXPECT_EQ(hershey_ReadFile(&set, "none.sfn", dir.path().c_str()), 0);
    EXPECT_EQ(hershey_ReadFile(&set, "three.sfn", nullptr), 0);
    EXPECT_EQ(set.glyphs, nullptr);
    EXPECT_EQ(hershey_ReadFile(nullptr, "three.sfn", dir.path().c_str()), 0);
}

TEST(StrokeFile, RecordsAreReadAsWritten) {
    const std::vector<std::uint8_t> bytes =
        strokeFile({{0x1234, -7, 9, {{-3, 4}, {-64, 0}, {5, -6}, {-64, -64}}}});
    Stream* stream = memoryStream(bytes);
    StrokeGlyphSet set;
    ASSERT_EQ(hershey_ReadGlyphs(&set, stream), 1);
    strm_Close(stream);
    ASSERT_EQ(set.count, 1);
    const StrokeGlyph& g = set.glyphs[0];
    EXPECT_EQ(g.code, 0x1234);
    EXPECT_EQ(g.left, -7);
    EXPECT_EQ(g.right, 9);
    // pairCount is the fixed capacity of a record, not the four pairs written, so the end has to
    // be found by its end pair.
    ASSERT_EQ(g.pairCount, HERSHEY_PAIRS);
    EXPECT_EQ(g.strokes[0].x, -3);
    EXPECT_EQ(g.strokes[1].x, -64);
    EXPECT_EQ(g.strokes[1].y, 0);
    EXPECT_EQ(g.strokes[2].y, -6);
    EXPECT_EQ(hershey_IsGlyphEnd(&g, 3), 1);
    hershey_ClearSet(&set);
}

TEST(StrokeFile, TruncatedAndCorruptCounts) {
    const std::vector<std::uint8_t> two = codedStrokeFile(2, 1);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int answer;
        std::int32_t count;
    };
    // Four count bytes, one full record of 324 bytes (code and extents in 4, then 160 pairs) and
    // 100 bytes of the second.
    std::vector<std::uint8_t> cut(two.begin(), two.begin() + 4 + 324 + 100);
    std::vector<std::uint8_t> huge = codedStrokeFile(1, 1);
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    std::vector<std::uint8_t> zero = two;
    // The count is stored with its highest byte first, so clearing byte 3 turns 2 into 0 with both
    // records still present.
    zero[3] = 0;
    // The count is cut to what the data can supply, with a partial record included: 424 bytes
    // after the count make one full record and a remainder of 100, hence 2. A stated 30 with one
    // record gives 1. No record data at all gives the answer 0.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"short count", {0, 0}, 0, 0},
        {"count only", {0, 0, 0, 2}, 0, 0},
        {"zero count", zero, 0, 0},
        {"second record cut short", cut, 1, 2},
        {"count far beyond the data", huge, 1, 1},
        {"count beyond the data", strokeFile({{1, 0, 0, {{0, 0}, {-64, -64}}}}, 30), 1, 1},
    };
    for (const Case& c : cases) {
        Stream* stream = memoryStream(c.bytes);
        StrokeGlyphSet set;
        EXPECT_EQ(hershey_ReadGlyphs(&set, stream), c.answer) << c.what;
        EXPECT_EQ(set.count, c.count) << c.what;
        strm_Close(stream);
        hershey_ClearSet(&set);
    }
    // The bytes past the end of a short record read as -1.
    Stream* stream = memoryStream(cut);
    StrokeGlyphSet set;
    hershey_ReadGlyphs(&set, stream);
    strm_Close(stream);
    const StrokeGlyph& g = set.glyphs[1];
    EXPECT_EQ(g.code, 2);
    EXPECT_EQ(g.strokes[1].x, 1);  // the 100 bytes hold code, extents and 48 pairs
    EXPECT_EQ(g.strokes[47].x, 0);
    EXPECT_EQ(g.strokes[48].x, -1);
    EXPECT_EQ(g.strokes[159].y, -1);
    hershey_ClearSet(&set);
    EXPECT_EQ(hershey_ReadGlyphs(nullptr, nullptr), 0);
}

}  // namespace
