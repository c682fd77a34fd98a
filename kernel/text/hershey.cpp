/*
 * Loads stroke glyph sets from files into one shared table and finds the glyph that draws a
 * character. hershey_LoadStyle turns a font number into three sets and a punctuation style, reads
 * those not yet in memory along with the fallback set, and attaches them to the font.
 * hershey_GlyphForChar then looks in the font's sets, the fallback set and the glyphs built into
 * this code, depending on the character. Loading has to come first, since lookups read no files.
 * Glyph pointers are borrowed from the sets or from static data, and those from a set die when it
 * is cleared.
 */
#include "kernel/text/hershey.h"

#include <initializer_list>
#include <new>

#include "kernel/services/memory.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

// One entry per set id, shared by all fonts. A refCount tells how many font slots point at the
// set; reaching 0 frees nothing, so the glyphs stay ready for the next font until hershey_ClearSet
// runs.
StrokeGlyphSet g_sets[HS_SET_COUNT];

// Font numbers 1 to 16; every other number draws with the complex roman row.
constexpr HersheyStyle kStyles[FONT_LAST_STROKE] = {
    {HS_CARTOGRAPHIC_ROMAN, HS_NONE, HS_CARTOGRAPHIC_NUMERALS, 0},
    {HS_CARTOGRAPHIC_GREEK, HS_NONE, HS_CARTOGRAPHIC_NUMERALS, 0},
    {HS_SIMPLEX_ROMAN_UPPER, HS_SIMPLEX_ROMAN_LOWER, HS_SIMPLEX_NUMERALS, 1},
    {HS_SIMPLEX_GREEK_UPPER, HS_SIMPLEX_GREEK_LOWER, HS_SIMPLEX_NUMERALS, 1},
    {HS_SIMPLEX_SCRIPT_UPPER, HS_SIMPLEX_SCRIPT_LOWER, HS_SIMPLEX_NUMERALS, 1},
    {HS_COMPLEX_ROMAN_UPPER, HS_COMPLEX_ROMAN_LOWER, HS_COMPLEX_ROMAN_NUMERALS, 3},
    {HS_COMPLEX_GREEK_UPPER, HS_COMPLEX_GREEK_LOWER, HS_COMPLEX_ROMAN_NUMERALS, 3},
    {HS_COMPLEX_SCRIPT_UPPER, HS_COMPLEX_SCRIPT_LOWER, HS_COMPLEX_ROMAN_NUMERALS, 3},
    {HS_COMPLEX_ITALIC_UPPER, HS_COMPLEX_ITALIC_LOWER, HS_COMPLEX_ROMAN_NUMERALS, 3},
    {HS_COMPLEX_CYRILLIC_UPPER, HS_COMPLEX_CYRILLIC_LOWER, HS_COMPLEX_ROMAN_NUMERALS, -1},
    {HS_DUPLEX_ROMAN_UPPER, HS_DUPLEX_ROMAN_LOWER, HS_DUPLEX_ROMAN_NUMERALS, 4},
    {HS_TRIPLEX_ROMAN_UPPER, HS_COMPLEX_ROMAN_LOWER, HS_TRIPLEX_ROMAN_NUMERALS, 6},
    {HS_TRIPLEX_ITALIC_UPPER, HS_TRIPLEX_ITALIC_LOWER, HS_TRIPLEX_ITALIC_NUMERALS, 7},
    {HS_GOTHIC_GERMAN_UPPER, HS_GOTHIC_GERMAN_LOWER, HS_GOTHIC_NUMERALS, 8},
    {HS_GOTHIC_ENGLISH_UPPER, HS_GOTHIC_ENGLISH_LOWER, HS_GOTHIC_NUMERALS, 8},
    {HS_GOTHIC_ITALIAN_UPPER, HS_GOTHIC_ITALIAN_LOWER, HS_COMPLEX_ROMAN_NUMERALS, 8},
};
// Row 5 is font number 6, as the rows start at number 1.
constexpr std::int32_t kDefaultStyleRow = 5;

// The 32 ASCII punctuation characters and their glyph index in the numerals set, one column
// for styles 0-1, one for 2-3 and one for 4-8; -1 means none.
constexpr char kPunctuation[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
// Each row runs parallel to kPunctuation, so a character's position there is the column here. '%'
// at position 4 has -1 in the first and third rows but 71 in the second, which is how the fallback
// set comes to supply it.
constexpr std::int8_t kPunctuationColumns[3][32] = {
    {14, 17, 33, 19, -1, 34, 31, 21, 22, 28, 25, 11, 24, 10, 20, 12,
     13, -1, 26, -1, 15, -1, -1, -1, -1, -1, -1, 30, -1, 23, -1, -1},
    {14, 17, 75, 74, 71, 72, 51, 21, 22, 19, 32, 11, 31, 10, 20, 12,
     13, 41, 38, 42, 15, 73, 23, -1, 24, 47, -1, 52, 25, 29, 26, 46},
    {14, 28, -1, 19, -1, 18, 17, 21, 22, 23, 25, 11, 24, 10, 20, 12,
     13, -1, 26, -1, 15, -1, -1, -1, -1, -1, -1, 16, -1, -1, -1, -1},
};
// The 1 taken off is the string's terminator.
static_assert(sizeof kPunctuation - 1 == 32);

// Takes the pair count from the array itself, so the two cannot disagree. The glyph points into
// static storage and must never be put in a set, because hershey_ClearSet would try to free its
// strokes.
template <std::size_t N>
constexpr StrokeGlyph builtin(StrokePair (&pairs)[N], int left, int right) {
    // The edges are stored as signed bytes, so they must lie between -128 and 127.
    return StrokeGlyph{HERSHEY_BUILTIN_CODE, static_cast<std::int8_t>(left),
                       static_cast<std::int8_t>(right), pairs, static_cast<std::int32_t>(N)};
}

// Accent marks and slashes, in HersheyAccent order.
StrokePair kAccentGrave[] = {{-2, -18}, {3, -12}, {-64, 0},  {-2, -18},
                             {-3, -17}, {3, -12}, {-64, -64}};
// In these lists a pair is x, y with y growing downwards. {-64, 0} lifts the pen before the next
// point and {-64, -64} ends the glyph, so every list must finish with the latter.
StrokePair kAccentAcute[] = {{2, -18}, {-3, -12}, {-64, 0},  {2, -18},
                             {3, -17}, {-3, -12}, {-64, -64}};
// The accents lie between y -18 and -12, at or above the default cap line of -12. This one is a
// single line from (-5, -14) up to (0, -18) and down to (5, -14).
StrokePair kAccentCircumflex[] = {{-5, -14}, {0, -18}, {5, -14}, {-64, -64}};
StrokePair kAccentTilde[] = {{-6, -14}, {-4, -16}, {-2, -16}, {2, -14},
                             {4, -14},  {6, -16},  {-64, -64}};
StrokePair kAccentDiaeresis[] = {{-4, -16}, {-3, -16}, {-3, -15}, {-4, -15}, {-4, -16}, {-64, 0},
                                 {3, -16},  {4, -16},  {4, -15},  {3, -15},  {3, -16},  {-64, -64}};
StrokePair kAccentRing[] = {{0, -16}, {-1, -15}, {0, -14}, {1, -15}, {0, -16}, {-64, -64}};
// The slashes cross the body of the letter instead of sitting above it, so each case has its own
// length and height.
StrokePair kAccentSlashUpper[] = {{10, -9}, {-9, 8}, {-64, -64}};
StrokePair kAccentSlashLower[] = {{8, -7}, {-10, 11}, {-64, -64}};
// Whole glyphs, by character.
StrokePair kGlyph92[] = {{-10, -10}, {10, 10}, {-64, -64}};
// Lies at y 10, one unit below the default baseline of 9. It spans exactly its edges of -10 and
// 10, so with kerning neighbouring ones join into one line.
StrokePair kGlyph95[] = {{-10, 10}, {10, 10}, {-64, -64}};
// The first stroke returns to its starting point, which closes the small box; the pen is then
// lifted for the vertical line.
StrokePair kGlyph161[] = {{0, -5},  {1, -5}, {1, -4}, {0, -4},   {0, -5},
                          {-64, 0}, {0, -1}, {0, 14}, {-64, -64}};
StrokePair kGlyph162[] = {{4, -1}, {3, -3},  {0, -4}, {-2, -3}, {-4, -1},
                          {-5, 2}, {-4, 5},  {-3, 7}, {0, 8},   {3, 7},
                          {4, 5},  {-64, 0}, {0, -7}, {0, 11},  {-64, -64}};
StrokePair kGlyph163[] = {{6, -10}, {4, -12}, {0, -12}, {-2, -10}, {-3, -6}, {-3, 5},   {-5, 8},
                          {-6, 9},  {6, 9},   {-64, 0}, {-6, -2},  {3, -2},  {-64, -64}};
StrokePair kGlyph164[] = {{4, -1},  {3, 1},   {2, 2},   {0, 3},  {-2, 2},   {-3, 1},  {-4, -1},
                          {-3, -3}, {-2, -4}, {0, -5},  {2, -4}, {3, -3},   {4, -1},  {-64, 0},
                          {-6, -7}, {-3, -4}, {-64, 0}, {6, -7}, {3, -4},   {-64, 0}, {-6, 5},
                          {-3, 2},  {-64, 0}, {6, 5},   {3, 2},  {-64, -64}};
StrokePair kGlyph165[] = {{-7, -12}, {0, -3}, {7, -12}, {-64, 0}, {0, -3}, {0, 9},    {-64, 0},
                          {-5, -1},  {5, -1}, {-64, 0}, {-5, 3},  {5, 3},  {-64, -64}};
StrokePair kGlyph166[] = {{0, -13}, {0, -3}, {-64, 0}, {0, 1}, {0, 11}, {-64, -64}};
// The ring made by the first 19 points is repeated in kGlyph174, so a change of shape has to be
// made in both.
StrokePair kGlyph169[] = {{10, -1}, {9, 2},   {8, 5},    {5, 8},    {2, 9},   {-2, 9},   {-5, 8},
                          {-8, 5},  {-9, 2},  {-10, -1}, {-9, -5},  {-8, -8}, {-5, -11}, {-2, -12},
                          {2, -12}, {5, -11}, {8, -8},   {9, -5},   {10, -2}, {-64, 0},  {3, -4},
                          {1, -6},  {0, -6},  {-2, -5},  {-4, -4},  {-4, -2}, {-4, 1},   {-2, 2},
                          {0, 3},   {1, 3},   {3, 1},    {-64, -64}};
// The first 13 points are the same as in kGlyph186; this glyph adds the vertical stroke at x 3.
StrokePair kGlyph170[] = {{3, -9},   {3, -7},   {2, -6},  {0, -6},  {-1, -6}, {-3, -7},  {-3, -9},
                          {-3, -10}, {-2, -12}, {0, -12}, {2, -12}, {3, -11}, {3, -9},   {-64, 0},
                          {3, -12},  {3, -6},   {-64, 0}, {-3, -3}, {3, -3},  {-64, -64}};
StrokePair kGlyph171[] = {{-1, -5}, {-5, -1}, {-1, 3}, {-64, 0},
                          {5, -5},  {1, -1},  {5, 3},  {-64, -64}};
StrokePair kGlyph172[] = {{-7, -3}, {7, -3}, {7, 2}, {-64, -64}};
StrokePair kGlyph173[] = {{-4, -1}, {4, -1}, {-64, -64}};
StrokePair kGlyph174[] = {{10, -1}, {9, 2},   {8, 5},    {5, 8},   {2, 9},   {-2, 9},   {-5, 8},
                          {-8, 5},  {-9, 2},  {-10, -1}, {-9, -5}, {-8, -8}, {-5, -11}, {-2, -12},
                          {2, -12}, {5, -11}, {8, -8},   {9, -5},  {10, -2}, {-64, 0},  {-3, 4},
                          {-3, -7}, {1, -7},  {2, -7},   {3, -6},  {4, -4},  {3, -3},   {2, -2},
                          {1, -2},  {-3, -2}, {-64, 0},  {0, -2},  {3, 4},   {-64, -64}};
StrokePair kGlyph175[] = {{-6, -15}, {6, -15}, {-64, -64}};
StrokePair kGlyph178[] = {{-3, -11}, {-2, -12}, {-1, -13}, {1, -13}, {2, -12},  {3, -12},
                          {3, -10},  {3, -9},   {-3, -5},  {3, -5},  {-64, -64}};
StrokePair kGlyph179[] = {{-3, -12}, {-1, -13}, {0, -13}, {2, -13}, {3, -12}, {3, -11},
                          {3, -10},  {2, -9},   {0, -9},  {2, -9},  {3, -8},  {4, -7},
                          {3, -6},   {2, -5},   {0, -5},  {-2, -5}, {-3, -6}, {-64, -64}};
StrokePair kGlyph181[] = {{-6, -5}, {-6, 16}, {-64, 0}, {-6, 3},  {-5, 6}, {-3, 8}, {0, 9},
                          {3, 8},   {5, 6},   {6, 3},   {-64, 0}, {6, -5}, {6, 9},  {-64, -64}};
StrokePair kGlyph182[] = {{6, 9},   {6, -12}, {-1, -12}, {-3, -11}, {-5, -9}, {-6, -7}, {-5, -4},
                          {-4, -3}, {-1, -2}, {2, -2},   {-64, 0},  {2, -12}, {2, 9},   {-64, -64}};
StrokePair kGlyph183[] = {{0, -2}, {1, -2}, {1, -1}, {0, -1}, {0, -2}, {-64, -64}};
StrokePair kGlyph184[] = {{0, 9}, {0, 11}, {2, 12}, {1, 14}, {-2, 14}, {-64, -64}};
StrokePair kGlyph185[] = {{-2, -11}, {0, -13}, {0, -5}, {-64, -64}};
StrokePair kGlyph186[] = {{3, -9},  {3, -7},   {2, -6},   {0, -6},  {-1, -6},  {-3, -7},
                          {-3, -9}, {-3, -10}, {-2, -12}, {0, -12}, {2, -12},  {3, -11},
                          {3, -9},  {-64, 0},  {-3, -3},  {3, -3},  {-64, -64}};
StrokePair kGlyph187[] = {{1, -5},  {5, -1},  {1, 3},  {-64, 0},
                          {-5, -5}, {-1, -1}, {-5, 3}, {-64, -64}};
// kGlyph189 begins with the same two strokes, and kGlyph190 ends with the same last one.
StrokePair kGlyph188[] = {{-8, -9}, {-6, -11}, {-6, -3}, {-64, 0}, {6, -12}, {-6, 9},
                          {-64, 0}, {5, 9},    {5, 1},   {1, 6},   {7, 6},   {-64, -64}};
StrokePair kGlyph189[] = {{-8, -9}, {-6, -11}, {-6, -3}, {-64, 0}, {6, -12}, {-6, 9},
                          {-64, 0}, {1, 2},    {2, 1},   {3, 0},   {5, 0},   {6, 1},
                          {7, 1},   {7, 3},    {7, 4},   {1, 9},   {7, 9},   {-64, -64}};
StrokePair kGlyph190[] = {{-9, -12}, {-7, -13}, {-6, -13}, {-4, -13}, {-3, -12}, {-3, -11},
                          {-3, -10}, {-4, -9},  {-6, -9},  {-4, -9},  {-3, -8},  {-2, -7},
                          {-3, -6},  {-4, -5},  {-6, -5},  {-8, -5},  {-9, -6},  {-64, 0},
                          {6, -12},  {-6, 9},   {-64, 0},  {5, 9},    {5, 1},    {1, 6},
                          {7, 6},    {-64, -64}};
StrokePair kGlyph191[] = {{0, -5},  {1, -5},  {1, -4}, {0, -4}, {0, -5}, {-64, 0},
                          {0, -1},  {0, 3},   {-2, 4}, {-4, 5}, {-5, 7}, {-5, 10},
                          {-3, 12}, {-1, 13}, {1, 13}, {3, 12}, {5, 10}, {-64, -64}};
StrokePair kGlyph198[] = {{-10, 9}, {0, -12}, {9, -12}, {-64, 0}, {0, -12}, {0, 9}, {9, 9},
                          {-64, 0}, {0, -2},  {7, -2},  {-64, 0}, {-6, 1},  {0, 1}, {-64, -64}};
// The last stroke is the shape of kGlyph184. Drawing the letter and its mark as one glyph means
// that font_RenderStrokeChar has no base letter to add, which also holds for kGlyph231.
StrokePair kGlyph199[] = {{6, -9}, {2, -12}, {-2, -12}, {-6, -9}, {-8, -4},  {-8, 1},
                          {-6, 6}, {-2, 9},  {2, 9},    {6, 6},   {-64, 0},  {0, 9},
                          {0, 11}, {2, 12},  {1, 14},   {-2, 14}, {-64, -64}};
StrokePair kGlyph208[] = {{-6, -12}, {-6, 9},  {-64, 0}, {-6, -12}, {-1, -12}, {3, -11},
                          {5, -7},   {6, -1},  {5, 4},   {3, 8},    {-1, 9},   {-6, 9},
                          {-64, 0},  {-9, -2}, {-2, -2}, {-64, -64}};
StrokePair kGlyph215[] = {{-5, -6}, {5, 4}, {-64, 0}, {5, -6}, {-5, 4}, {-64, -64}};
StrokePair kGlyph222[] = {{-6, -12}, {-6, 9}, {-64, 0}, {-6, -7}, {1, -7}, {3, -6},   {5, -5},
                          {6, -2},   {5, 0},  {3, 1},   {1, 2},   {-6, 2}, {-64, -64}};
StrokePair kGlyph223[] = {{-6, 9}, {-6, -8}, {-5, -10}, {-4, -11}, {-1, -12}, {2, -11}, {3, -10},
                          {4, -8}, {3, -6},  {1, -5},   {-1, -4},  {2, -3},   {4, -1},  {5, 3},
                          {4, 6},  {2, 8},   {-1, 9},   {-3, 9},   {-64, -64}};
StrokePair kGlyph230[] = {
    {-1, -1}, {-2, -4}, {-4, -5}, {-6, -4}, {-7, -1}, {-8, 2}, {-7, 6}, {-6, 8}, {-4, 9},   {-2, 8},
    {-1, 6},  {-64, 0}, {0, -5},  {0, 9},   {-64, 0}, {0, 2},  {8, 2},  {8, -1}, {6, -4},   {4, -5},
    {2, -4},  {1, -2},  {0, 1},   {0, 4},   {1, 7},   {3, 9},  {5, 9},  {7, 7},  {-64, -64}};
StrokePair kGlyph231[] = {{5, -1}, {3, -4}, {0, -5}, {-3, -4}, {-5, -1}, {-6, 2},
                          {-5, 6}, {-3, 8}, {0, 9},  {3, 8},   {5, 6},   {-64, 0},
                          {0, 9},  {0, 11}, {2, 12}, {1, 14},  {-2, 14}, {-64, -64}};
StrokePair kGlyph240[] = {{6, 2},   {5, 6},    {3, 8},   {0, 9},    {-3, 8}, {-5, 6},
                          {-6, 2},  {-5, -2},  {-3, -4}, {0, -5},   {3, -4}, {5, -2},
                          {6, 2},   {-64, 0},  {6, 2},   {5, -4},   {2, -9}, {-3, -12},
                          {-64, 0}, {-2, -10}, {4, -7},  {-64, -64}};
StrokePair kGlyph254[] = {{-6, -12}, {-6, 16}, {-64, 0}, {-5, -1},  {-4, -4}, {-1, -5},
                          {2, -5},   {4, -3},  {6, 0},   {6, 4},    {4, 7},   {2, 9},
                          {-1, 9},   {-4, 8},  {-5, 5},  {-64, -64}};

// hershey_AccentGlyph uses the accent number as an index here, so a new accent needs the same
// place in both. The edges are those of the mark alone; the base letter's wider edges are merged
// in when rendering.
StrokeGlyph kAccents[] = {
    builtin(kAccentGrave, -6, 6),        builtin(kAccentAcute, -6, 6),
    builtin(kAccentCircumflex, -6, 6),   builtin(kAccentTilde, -7, 7),
    builtin(kAccentDiaeresis, -6, 6),    builtin(kAccentRing, -1, 1),
    builtin(kAccentSlashUpper, -10, 10), builtin(kAccentSlashLower, -10, 10),
};
// Pairs a character code with its glyph. The table is searched from the front, so its order
// carries no meaning as long as each code appears once.
struct BuiltinEntry {
    int ch;
    StrokeGlyph glyph;
};
// Codes 145, 146, 168 and 180 are missing because hershey_BuiltinGlyph answers them with accents,
// and 167, 176, 177 and 247 because they come from the fallback set.
BuiltinEntry kBuiltins[] = {
    {92, builtin(kGlyph92, -10, 10)},   {95, builtin(kGlyph95, -10, 10)},
    {161, builtin(kGlyph161, -4, 4)},   {162, builtin(kGlyph162, -7, 6)},
    {163, builtin(kGlyph163, -8, 8)},   {164, builtin(kGlyph164, -8, 8)},
    {165, builtin(kGlyph165, -9, 9)},   {166, builtin(kGlyph166, -4, 4)},
    {169, builtin(kGlyph169, -12, 12)}, {170, builtin(kGlyph170, -5, 5)},
    {171, builtin(kGlyph171, -7, 7)},   {172, builtin(kGlyph172, -9, 9)},
    {173, builtin(kGlyph173, -6, 6)},   {174, builtin(kGlyph174, -12, 12)},
    {175, builtin(kGlyph175, -8, 8)},   {178, builtin(kGlyph178, -5, 5)},
    {179, builtin(kGlyph179, -5, 6)},   {181, builtin(kGlyph181, -8, 8)},
    {182, builtin(kGlyph182, -8, 8)},   {183, builtin(kGlyph183, -4, 4)},
    {184, builtin(kGlyph184, -4, 4)},   {185, builtin(kGlyph185, -5, 3)},
    {186, builtin(kGlyph186, -5, 5)},   {187, builtin(kGlyph187, -7, 7)},
    {188, builtin(kGlyph188, -10, 9)},  {189, builtin(kGlyph189, -10, 9)},
    {190, builtin(kGlyph190, -11, 9)},  {191, builtin(kGlyph191, -7, 7)},
    {198, builtin(kGlyph198, -12, 11)}, {199, builtin(kGlyph199, -10, 8)},
    {208, builtin(kGlyph208, -11, 8)},  {215, builtin(kGlyph215, -7, 7)},
    {222, builtin(kGlyph222, -8, 8)},   {223, builtin(kGlyph223, -8, 7)},
    {230, builtin(kGlyph230, -10, 10)}, {231, builtin(kGlyph231, -8, 7)},
    {240, builtin(kGlyph240, -8, 8)},   {254, builtin(kGlyph254, -8, 8)},
};

// The one place where set indexes are checked. An index of -1, meaning no such glyph, an unloaded
// set and an index past a short file all come out as null.
const StrokeGlyph* glyphAt(const StrokeGlyphSet* set, std::int32_t index) {
    if (!set || !hershey_IsSetLoaded(set) || index < 0 || index >= set->count) return nullptr;
    return &set->glyphs[index];
}

bool inList(int ch, std::initializer_list<int> codes) {
    for (int c : codes)
        if (c == ch) return true;
    return false;
}

// Gives back the font's use of its sets before others are attached, so that loading a font twice
// does not count it twice. The test for 0 keeps a count from going negative after hershey_ClearSet
// has reset it.
void dropSets(Font* font) {
    for (StrokeGlyphSet** set : {&font->upperSet, &font->lowerSet, &font->numeralSet}) {
        if (*set && (*set)->refCount != 0) --(*set)->refCount;
        *set = nullptr;
    }
}

}  // namespace

// Number 1 takes row 0 and number 16 takes row 15. Number 0 and the outline numbers take the
// default row.
HersheyStyle hershey_StyleFor(std::int32_t fontNumber) {
    if (fontNumber >= FONT_FIRST_STROKE && fontNumber <= FONT_LAST_STROKE)
        return kStyles[fontNumber - FONT_FIRST_STROKE];
    return kStyles[kDefaultStyleRow];
}

// The pointer stays valid for the whole run, as the sets are static; only their contents come and
// go.
StrokeGlyphSet* hershey_GetSet(std::int32_t id) {
    return id >= 0 && id < HS_SET_COUNT ? &g_sets[id] : nullptr;
}

// The first glyph's strokes stand for the whole set. If their allocation failed, the set counts as
// unloaded and hershey_ReadFile tries again, whereas a later glyph without strokes merely draws
// nothing.
int hershey_IsSetLoaded(const StrokeGlyphSet* set) {
    return set && set->glyphs && set->count > 0 && set->glyphs[0].strokes ? 1 : 0;
}

// The strokes have to go before the array that holds their pointers. Fonts attached to the set
// keep a valid pointer to it and simply find no glyphs, but glyph pointers taken from it earlier
// are dead.
int hershey_ClearSet(StrokeGlyphSet* set) {
    if (!set) return 0;
    for (std::int32_t i = 0; set->glyphs && i < set->count; ++i)
        mem_Free(set->glyphs[i].strokes);
    mem_Free(set->glyphs);
    set->glyphs = nullptr;
    set->count = 0;
    set->refCount = 0;
    return 0;
}

int hershey_FreeSets() {
    for (StrokeGlyphSet& set : g_sets)
        hershey_ClearSet(&set);
    return 0;
}

// A shallow copy: the glyph array still belongs to the fallback set. The copy must not be passed
// to hershey_ClearSet, and it goes stale once the original is cleared.
void hershey_GetFallbackSet(StrokeGlyphSet* set) {
    if (!set) return;
    set->count = g_sets[HS_FALLBACK].count;
    set->glyphs = g_sets[HS_FALLBACK].glyphs;
    set->refCount = g_sets[HS_FALLBACK].refCount;
}

// The stream holds a big-endian 32-bit count and then records of fixed size: two bytes of code,
// the left and right edges, and HERSHEY_PAIRS pairs. Answers 1 when the set was filled; on 0 the
// set is unchanged. Glyphs already in the set are overwritten without being freed, so the caller
// clears it first.
int hershey_ReadGlyphs(StrokeGlyphSet* set, Stream* stream) {
    if (!set || !stream) return 0;
    std::uint32_t count;
    if (strm_ReadU32BE(stream, &count) != 0) return 0;
    // Records past the end of the data would read as nothing but -1 bytes: the count is cut
    // to the records that start inside the file (the last one may be short).
    std::uint64_t limit = HERSHEY_MAX_GLYPHS;
    const long size = strm_GetSize(stream);
    const long position = strm_Tell(stream);
    // If either value is unknown, only HERSHEY_MAX_GLYPHS limits the count.
    if (size >= 0 && position >= 0) {
        const std::uint64_t rest =
            size > position ? static_cast<std::uint64_t>(size - position) : 0;
        // Rounds up, so two full records and one byte of a third count as 3.
        const std::uint64_t records = (rest + HERSHEY_RECORD_SIZE - 1) / HERSHEY_RECORD_SIZE;
        if (records < limit) limit = records;
    }
    // The smaller value wins, so a damaged count cannot cause a huge allocation.
    const std::uint64_t n = count < limit ? count : limit;
    if (n == 0) return 0;
    void* memory = mem_AllocArray(n, sizeof(StrokeGlyph), n * sizeof(StrokeGlyph));
    if (!memory) return 0;
    auto* glyphs = static_cast<StrokeGlyph*>(memory);
    for (std::uint64_t g = 0; g < n; ++g) {
        std::uint8_t record[HERSHEY_RECORD_SIZE];
        long got = strm_Read(record, 1, sizeof record, stream);
        if (got < 0) got = 0;
        // Missing bytes become 0xFF, which reads as -1 in a signed byte, so a short last record
        // has defined contents.
        for (long i = got; i < HERSHEY_RECORD_SIZE; ++i)
            record[i] = 0xFF;
        StrokeGlyph* glyph = new (&glyphs[g]) StrokeGlyph{};
        // The high byte comes first: 0x01 and 0xF5 give 501.
        glyph->code = static_cast<std::uint16_t>(record[0] << 8 | record[1]);
        // The bytes are signed: 0xF0 is -16, and in the pairs 0xC0 is -64, the mark.
        glyph->left = static_cast<std::int8_t>(record[2]);
        glyph->right = static_cast<std::int8_t>(record[3]);
        auto* pairs = static_cast<StrokePair*>(
            mem_AllocArray(HERSHEY_PAIRS, sizeof(StrokePair), HERSHEY_PAIRS * sizeof(StrokePair)));
        // The record has already been read, so skipping this glyph leaves the stream at the next
        // one. The glyph keeps its place in the array without strokes, and later indexes do not
        // shift.
        if (!pairs) continue;
        for (std::int32_t i = 0; i < HERSHEY_PAIRS; ++i) {
            // Pairs start after the 4 bytes of header: pair 3 is in bytes 10 and 11.
            pairs[i].x = static_cast<std::int8_t>(record[4 + 2 * i]);
            pairs[i].y = static_cast<std::int8_t>(record[5 + 2 * i]);
        }
        glyph->strokes = pairs;
        glyph->pairCount = HERSHEY_PAIRS;
    }
    // The set is changed only now, once all the glyphs are in place.
    set->count = static_cast<std::int32_t>(n);
    set->glyphs = glyphs;
    return 1;
}

// Answers 1 only when glyphs were read by this call. A set already in memory gives 0 as well, so 0
// does not by itself mean failure.
int hershey_ReadFile(StrokeGlyphSet* set, const char* fileName, const char* folder) {
    if (!set || hershey_IsSetLoaded(set)) return 0;
    // A set left without its first glyph's strokes is read again from scratch.
    hershey_ClearSet(set);
    if (!folder || !fileName) return 0;
    char* path = path_JoinNew(folder, fileName);
    Stream* stream = strm_OpenFile(path, "rb");
    str_Free(path);
    if (!stream) return 0;
    const int read = hershey_ReadGlyphs(set, stream);
    strm_Close(stream);
    return read;
}

// Can be called again on the same font, since the old sets and map are given up first. A missing
// file is not reported: the answer is 0 regardless, and the font still points at the empty set.
// upperSet is then no longer null, so the renderer does not retry the file for every character.
int hershey_LoadStyle(Font* font) {
    if (!font) return 0;
    dropSets(font);
    const HersheyStyle style = hershey_StyleFor(font->fontNumber);
    // HS_NONE has to be skipped before it is used as an index. The fallback set is read with every
    // style because any font may need it for punctuation, yet no font counts as its user.
    for (HersheySetId id : {style.upper, style.lower, style.numerals, HS_FALLBACK})
        if (id != HS_NONE) hershey_ReadFile(&g_sets[id], HERSHEY_FILE_NAMES[id], font->fontFolder);
    font->upperSet = hershey_GetSet(style.upper);
    font->lowerSet = hershey_GetSet(style.lower);
    font->numeralSet = hershey_GetSet(style.numerals);
    // Every count added here is taken back by dropSets or font_UnloadGlyphs. Font numbers 1 and 2
    // have no set for lower case.
    for (StrokeGlyphSet* set : {font->upperSet, font->lowerSet, font->numeralSet})
        if (set) ++set->refCount;
    font->punctuationStyle = style.punctuationStyle;
    mem_Free(font->punctuationMap);
    font->punctuationMap =
        hershey_BuildPunctuationMap(style.punctuationStyle, &font->punctuationCount);
    return 0;
}

// Answers an index into a glyph set, or -1. '#' is at position 2, so style 2 gives 75 and style 6
// gives -1. Style -1 matches no row and has no punctuation at all.
std::int32_t hershey_PunctuationGlyph(int ch, std::int32_t style) {
    std::int32_t position = -1;
    for (std::int32_t i = 0; i < 32; ++i)
        if (kPunctuation[i] == ch) position = i;
    if (position < 0 || ch == 0) return -1;
    if (style == 0 || style == 1) return kPunctuationColumns[0][position];
    if (style == 2 || style == 3) return kPunctuationColumns[1][position];
    if (style >= 4 && style <= 8) {
        // Style 8 shares its row with styles 4 to 7, but the 16 stored there for the grave accent
        // does not apply to it.
        if (style == 8 && ch == '`') return -1;
        return kPunctuationColumns[2][position];
    }
    return -1;
}

// The caller owns the map and frees it with mem_Free. Style -1 gives a map with only the end
// entry, not null.
PunctuationEntry* hershey_BuildPunctuationMap(std::int32_t style, std::int32_t* count) {
    if (count) *count = 0;
    // 33 is the 32 characters and the end entry, so even a full map has room for its end.
    void* memory = mem_AllocArray(33, sizeof(PunctuationEntry), 33 * sizeof(PunctuationEntry));
    if (!memory) return nullptr;
    auto* map = static_cast<PunctuationEntry*>(memory);
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < 32; ++i) {
        const std::int32_t index = hershey_PunctuationGlyph(kPunctuation[i], style);
        if (index >= 0) new (&map[n++]) PunctuationEntry{kPunctuation[i], index};
    }
    // hershey_MapPunctuation stops only at this entry; the count answered leaves it out.
    new (&map[n]) PunctuationEntry{0, -1};
    if (count) *count = n;
    return map;
}

// The map must have its end entry, as no length is passed. -1 also means that the character is not
// listed, and glyphAt turns that into null.
std::int32_t hershey_MapPunctuation(const PunctuationEntry* map, int ch) {
    if (!map) return -1;
    for (const PunctuationEntry* e = map; e->index != -1; ++e)
        if (e->ch == ch) return e->index;
    return -1;
}

const StrokeGlyph* hershey_AccentGlyph(std::int32_t accent) {
    constexpr std::int32_t n = sizeof kAccents / sizeof *kAccents;
    return accent >= 0 && accent < n ? &kAccents[accent] : nullptr;
}

// These codes are accents standing alone, so they reuse the marks drawn over letters. Null means
// that the character has no built-in drawing.
const StrokeGlyph* hershey_BuiltinGlyph(int ch) {
    switch (ch) {
        case 145:
            return hershey_AccentGlyph(HA_GRAVE);
        case 146:
        case 180:
            return hershey_AccentGlyph(HA_ACUTE);
        case 168:
            return hershey_AccentGlyph(HA_DIAERESIS);
        default:
            break;
    }
    for (const BuiltinEntry& e : kBuiltins)
        if (e.ch == ch) return &e.glyph;
    return nullptr;
}

// Letters and digits come only from the font's own sets: if one is not loaded the answer is null,
// with no substitute. Other ASCII characters are tried in the font, then in the fallback set, then
// among the built-in glyphs. Accented Latin-1 letters give only their mark, and
// font_RenderStrokeChar adds the letter.
const StrokeGlyph* hershey_GlyphForChar(const Font* font, int ch) {
    if (!font) return nullptr;
    const StrokeGlyphSet* fallback = &g_sets[HS_FALLBACK];
    if (ch >= 0 && ch <= 127) {
        // Sets are indexed from the first letter, so 'C' is glyph 2. Digits work alike from '0'.
        if (ch >= 'A' && ch <= 'Z') return glyphAt(font->upperSet, ch - 'A');
        if (ch >= 'a' && ch <= 'z') return glyphAt(font->lowerSet, ch - 'a');
        if (ch >= '0' && ch <= '9') return glyphAt(font->numeralSet, ch - '0');
        if (font->punctuationStyle != -1) {
            const std::int32_t index = hershey_MapPunctuation(font->punctuationMap, ch);
            // Punctuation shares the numerals set with the digits. A null here, whether from the
            // map or from a set that is too short, leads on to the fallback.
            if (const StrokeGlyph* glyph = glyphAt(font->numeralSet, index)) return glyph;
        }
        // Style 2 is the numbering of the fallback set, whatever the font's own style. The
        // backslash and the underscore are -1 there too, so they reach the built-in glyphs.
        const std::int32_t index = hershey_PunctuationGlyph(ch, 2);
        if (index >= 0) return glyphAt(fallback, index);
        return hershey_BuiltinGlyph(ch);
    }
    // Only single-byte codes have glyphs; a negative value ends here as well.
    if (ch < 128 || ch > 255) return nullptr;
    switch (ch) {
        // These four are signs, not letters, and their indexes are glyph positions in the fallback
        // set.
        case 167:
            return glyphAt(fallback, 76);
        case 247:
            return glyphAt(fallback, 37);
        case 177:
            return glyphAt(fallback, 33);
        case 176:
            return glyphAt(fallback, 18);
        case 197:
        case 229:
            return hershey_AccentGlyph(HA_RING);
        case 216:
            return hershey_AccentGlyph(HA_SLASH_UPPER);
        case 248:
            return hershey_AccentGlyph(HA_SLASH_LOWER);
        default:
            break;
    }
    // The lists hold upper and lower case together, since both use the same mark: 200 and 232 both
    // give the grave accent.
    if (inList(ch, {192, 200, 204, 210, 217, 224, 232, 236, 242, 249}))
        return hershey_AccentGlyph(HA_GRAVE);
    if (inList(ch, {193, 201, 205, 211, 218, 221, 225, 233, 237, 243, 250, 253}))
        return hershey_AccentGlyph(HA_ACUTE);
    if (inList(ch, {194, 202, 206, 212, 219, 226, 234, 238, 244, 251}))
        return hershey_AccentGlyph(HA_CIRCUMFLEX);
    if (inList(ch, {195, 209, 213, 227, 241, 245})) return hershey_AccentGlyph(HA_TILDE);
    if (inList(ch, {196, 203, 207, 214, 220, 228, 235, 239, 246, 252, 255}))
        return hershey_AccentGlyph(HA_DIAERESIS);
    // What is left is either a complete glyph, such as 198 or 223, or has none: 160 gives null and
    // so takes an empty cell when rendered.
    return hershey_BuiltinGlyph(ch);
}

// An index out of range or a glyph without strokes counts as the end, so a loop that relies on
// this test cannot run past the pairs. A pen-up, {-64, 0}, is not an end: both values have to be
// the mark.
int hershey_IsGlyphEnd(const StrokeGlyph* glyph, std::int32_t i) {
    if (!glyph || !glyph->strokes || i < 0 || i >= glyph->pairCount) return 1;
    return glyph->strokes[i].x == HERSHEY_MARK && glyph->strokes[i].y == HERSHEY_MARK ? 1 : 0;
}
