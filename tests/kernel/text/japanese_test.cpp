/*
 * Checks the conversion of JIS text with escape sequences to Shift-JIS, and the test for whether a
 * string holds such escapes. The cases sit in tables of integers; bytes() turns a row into a
 * string, which the code under test reads as a C string. The conversion table is used twice, for
 * results and for reads past the end, so a new row is covered by both.
 */
#include "kernel/text/japanese.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/services/str.h"

namespace {

using ByteList = std::vector<int>;

constexpr int ESC = 27;

// Rows hold ints because values above 127 would be rejected as narrowing in a list of signed
// chars. A 0 in a row would end the text early, since callers pass c_str().
std::string bytes(const ByteList& list) {
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

struct PairCase {
    int c1, c2, s1, s2;
};

// Known characters and the corners of the mapping.
const PairCase kPairs[] = {
    {0x21, 0x21, 0x81, 0x40},  // ideographic space
    {0x21, 0x60, 0x81, 0x80},  // division sign: the second byte skips 0x7F
    {0x24, 0x22, 0x82, 0xA0},  // hiragana a
    {0x30, 0x21, 0x88, 0x9F},  // first level-1 kanji
    {0x30, 0x22, 0x88, 0xA0}, {0x5F, 0x21, 0xE0, 0x40},  // the first byte skips 0xA0 to 0xDF
    {0x7E, 0x7E, 0xEF, 0xFC},
};

// When ok is false the result must be null and out is not looked at.
struct ConvertCase {
    const char* what;
    ByteList in;
    bool ok;
    ByteList out;
};

// In two-byte mode a lead byte of '*' yields one byte, the second plus 128: 49 gives 177, while
// 0xC8 gives 328, kept as 0x48. Text may end without returning to ASCII, but not inside a pair or
// an escape.
const ConvertCase kConversions[] = {
    {"pair", {ESC, '$', 'B', 48, 34, ESC, '(', 'B'}, true, {136, 160}},
    {"half-width", {ESC, '$', 'B', '*', 49, ESC, '(', 'J'}, true, {177}},
    {"half-width wraps", {ESC, '$', 'B', '*', 0xC8}, true, {0x48}},
    {"ascii around",
     {'a', 'b', ESC, '$', 'B', 48, 34, 48, 33, ESC, '(', 'B', 'c'},
     true,
     {'a', 'b', 136, 160, 136, 159, 'c'}},
    {"four-byte escape", {ESC, '$', '(', 'B', 36, 34, ESC, '(', 'B', 'x'}, true, {0x82, 0xA0, 'x'}},
    {"ascii escape only", {ESC, '(', 'B', 'x'}, true, {'x'}},
    {"empty", {}, true, {}},
    {"unknown escape", {'a', ESC, '(', 'K', 'b'}, false, {}},
    {"escape then end", {'a', ESC}, false, {}},
    {"escape dollar then end", {ESC, '$'}, false, {}},
    {"escape dollar paren then end", {ESC, '$', '('}, false, {}},
    {"escape dollar paren other", {ESC, '$', '(', 'C', 33, 33}, false, {}},
    {"pair cut short", {ESC, '$', 'B', 48}, false, {}},
    {"half-width cut short", {ESC, '$', 'B', '*'}, false, {}},
};

struct EscapeCase {
    const char* what;
    ByteList in;
    int expected;
};

const EscapeCase kEscapes[] = {
    {"roman", {'a', ESC, '(', 'J'}, 1},
    {"kanji", {ESC, '$', 'B', 48, 34}, 1},
    {"kanji four-byte", {'x', ESC, '$', '(', 'B'}, 1},
    {"ascii alone", {ESC, '(', 'B', 'a'}, 0},
    {"unknown", {ESC, '(', 'K'}, 0},
    {"escape at the end", {'a', ESC}, 0},
    {"dollar paren at the end", {ESC, '$', '('}, 0},
    {"plain", {'a', 'b'}, 0},
    {"empty", {}, 0},
};

}  // namespace

TEST(JisPair, KnownCharacters) {
    for (const PairCase& c : kPairs) {
        // No row expects -1, so an output left unwritten fails.
        int s1 = -1, s2 = -1;
        EXPECT_EQ(jis_ToShiftJisPair(c.c1, c.c2, &s1, &s2), 0);
        EXPECT_EQ(s1, c.s1) << c.c1 << "," << c.c2;
        EXPECT_EQ(s2, c.s2) << c.c1 << "," << c.c2;
    }
}

TEST(JisConvert, Table) {
    for (const ConvertCase& c : kConversions) {
        const std::string in = bytes(c.in);
        char* out = jis_ToShiftJis(in.c_str());
        if (!c.ok) {
            EXPECT_EQ(out, nullptr) << c.what;
        } else {
            // Fatal, because building a string from null below is undefined.
            ASSERT_NE(out, nullptr) << c.what;
            EXPECT_EQ(std::string(out), bytes(c.out)) << c.what;
        }
        str_Free(out);
    }
}

TEST(JisConvert, NullGivesNull) {
    EXPECT_EQ(jis_ToShiftJis(nullptr), nullptr);
}

TEST(JisHasEscapes, Table) {
    for (const EscapeCase& c : kEscapes) {
        const std::string in = bytes(c.in);
        EXPECT_EQ(jis_HasEscapes(in.c_str()), c.expected) << c.what;
    }
    EXPECT_EQ(jis_HasEscapes(nullptr), 0);
}

// The input is copied into an exact-size heap buffer so that a read past the terminator shows.
TEST(JisConvert, NeverReadsPastTheTerminator) {
    for (const ConvertCase& c : kConversions) {
        std::vector<char> exact(c.in.begin(), c.in.end());
        exact.push_back('\0');
        // A vector may own spare capacity past its size, where an overrun would go unnoticed.
        auto* heap = new char[exact.size()];
        std::copy(exact.begin(), exact.end(), heap);
        str_Free(jis_ToShiftJis(heap));
        jis_HasEscapes(heap);
        delete[] heap;
    }
}
