// Stroke fonts: glyph sets read from the stroke font files and shared by every font, the sets
// and punctuation style of each font number, and the glyph that draws a character.
#pragma once

#include <cstdint>

#include "kernel/text/font.h"

struct Stream;

// One (x, y) stroke pair in stroke units, y down. x == -64 is a marker: (-64, -64) ends the
// glyph, any other y lifts the pen.
struct StrokePair {
    std::int8_t x = 0;
    std::int8_t y = 0;
};

constexpr std::int8_t HERSHEY_MARK = -64;
constexpr std::int32_t HERSHEY_PAIRS = 160;        // pairs of a glyph read from a file
constexpr std::int32_t HERSHEY_RECORD_SIZE = 324;  // bytes of a glyph record
constexpr std::uint16_t HERSHEY_BUILTIN_CODE = 0xFFFF;
// More glyphs than any file needs; a count above this is cut to it.
constexpr std::int32_t HERSHEY_MAX_GLYPHS = 4096;

struct StrokeGlyph {
    std::uint16_t code = 0;
    std::int8_t left = 0;
    std::int8_t right = 0;
    StrokePair* strokes = nullptr;  // 160 pairs for a file glyph, null when memory ran out
    std::int32_t pairCount = 0;     // pairs that strokes holds
};

struct StrokeGlyphSet {
    std::int32_t count = 0;
    StrokeGlyph* glyphs = nullptr;
    std::int32_t refCount = 0;
};

// The shared sets, one per stroke font file. The complex roman numerals set is also the
// fallback set.
enum HersheySetId : std::int32_t {
    HS_CARTOGRAPHIC_ROMAN,
    HS_CARTOGRAPHIC_GREEK,
    HS_CARTOGRAPHIC_NUMERALS,
    HS_SIMPLEX_ROMAN_UPPER,
    HS_SIMPLEX_ROMAN_LOWER,
    HS_SIMPLEX_NUMERALS,
    HS_SIMPLEX_GREEK_UPPER,
    HS_SIMPLEX_GREEK_LOWER,
    HS_SIMPLEX_SCRIPT_UPPER,
    HS_SIMPLEX_SCRIPT_LOWER,
    HS_COMPLEX_ROMAN_UPPER,
    HS_COMPLEX_ROMAN_LOWER,
    HS_COMPLEX_ROMAN_NUMERALS,
    HS_COMPLEX_GREEK_UPPER,
    HS_COMPLEX_GREEK_LOWER,
    HS_COMPLEX_SCRIPT_UPPER,
    HS_COMPLEX_SCRIPT_LOWER,
    HS_COMPLEX_ITALIC_UPPER,
    HS_COMPLEX_ITALIC_LOWER,
    HS_COMPLEX_CYRILLIC_UPPER,
    HS_COMPLEX_CYRILLIC_LOWER,
    HS_DUPLEX_ROMAN_UPPER,
    HS_DUPLEX_ROMAN_LOWER,
    HS_DUPLEX_ROMAN_NUMERALS,
    HS_TRIPLEX_ROMAN_UPPER,
    HS_TRIPLEX_ROMAN_NUMERALS,
    HS_TRIPLEX_ITALIC_UPPER,
    HS_TRIPLEX_ITALIC_LOWER,
    HS_TRIPLEX_ITALIC_NUMERALS,
    HS_GOTHIC_GERMAN_UPPER,
    HS_GOTHIC_GERMAN_LOWER,
    HS_GOTHIC_NUMERALS,
    HS_GOTHIC_ENGLISH_UPPER,
    HS_GOTHIC_ENGLISH_LOWER,
    HS_GOTHIC_ITALIAN_UPPER,
    HS_GOTHIC_ITALIAN_LOWER,
    HS_SET_COUNT,
    HS_NONE = -1,
    HS_FALLBACK = HS_COMPLEX_ROMAN_NUMERALS,
};

// The file of each set, in the font folder.
inline constexpr const char* HERSHEY_FILE_NAMES[HS_SET_COUNT] = {
    "cartrom.sfn",  "cartgrk.sfn",  "cartnum.sfn",  "simpromu.sfn", "simproml.sfn", "simpnum.sfn",
    "simpgrku.sfn", "simpgrkl.sfn", "simpscru.sfn", "simpscrl.sfn", "comromu.sfn",  "comroml.sfn",
    "comnum.sfn",   "comgrku.sfn",  "comgrkl.sfn",  "comscru.sfn",  "comscrl.sfn",  "comitau.sfn",
    "comital.sfn",  "comcyru.sfn",  "comcyrl.sfn",  "dupromu.sfn",  "duproml.sfn",  "dupnum.sfn",
    "triromu.sfn",  "trinum.sfn",   "triitau.sfn",  "triital.sfn",  "triinum.sfn",  "gothgeru.sfn",
    "gothgerl.sfn", "gothnum.sfn",  "gothengu.sfn", "gothengl.sfn", "gothitau.sfn", "gothital.sfn",
};

// The sets and punctuation style of a font number (0 and unknown numbers: complex roman).
struct HersheyStyle {
    HersheySetId upper;
    HersheySetId lower;
    HersheySetId numerals;
    std::int32_t punctuationStyle;
};
HersheyStyle hershey_StyleFor(std::int32_t fontNumber);

int hershey_LoadStyle(Font* font);
int hershey_ReadFile(StrokeGlyphSet* set, const char* fileName, const char* folder);
// Reads the count and the glyph records from an open stream into an empty set: 1 when the
// glyph array was allocated. The count is cut to the records the stream can hold.
int hershey_ReadGlyphs(StrokeGlyphSet* set, Stream* stream);
// Frees a set's glyphs and empties it.
int hershey_ClearSet(StrokeGlyphSet* set);
int hershey_IsSetLoaded(const StrokeGlyphSet* set);
// The shared set of an id, null for an id out of range.
StrokeGlyphSet* hershey_GetSet(std::int32_t id);
void hershey_GetFallbackSet(StrokeGlyphSet* set);
// Empties every shared set: for the library's unloading (fonts must no longer use them).
int hershey_FreeSets();

const StrokeGlyph* hershey_GlyphForChar(const Font* font, int ch);
std::int32_t hershey_PunctuationGlyph(int ch, std::int32_t style);
PunctuationEntry* hershey_BuildPunctuationMap(std::int32_t style, std::int32_t* count);
std::int32_t hershey_MapPunctuation(const PunctuationEntry* map, int ch);
const StrokeGlyph* hershey_BuiltinGlyph(int ch);
// The accent marks and slashes that accented letters draw over their base letter.
enum HersheyAccent : std::int32_t {
    HA_GRAVE,
    HA_ACUTE,
    HA_CIRCUMFLEX,
    HA_TILDE,
    HA_DIAERESIS,
    HA_RING,
    HA_SLASH_UPPER,
    HA_SLASH_LOWER,
};
const StrokeGlyph* hershey_AccentGlyph(std::int32_t accent);
// 1 when pair i is the end pair (-64, -64), or lies past the glyph's pairs.
int hershey_IsGlyphEnd(const StrokeGlyph* glyph, std::int32_t i);
