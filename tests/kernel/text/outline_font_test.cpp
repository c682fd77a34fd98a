/*
 * Checks an outline font engine from file bytes to device points. Most tests describe a font in an
 * OutlineSpec, outlineFile() turns it into bytes, readOutline() loads them, and layout() runs one
 * glyph's program and copies out the points and the advance. The angle, scaling, snapping and
 * extremum steps are also called directly on a bare font or on plain numbers. A font carries state
 * from one layout to the next, namely the previous glyph for kerning and stem marks in the program
 * words, so the order of layouts on one font matters. Fonts are given back with
 * outl_DestroyFont().
 */
#include "kernel/text/outline_font.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "kernel/services/memory.h"
#include "tests/kernel/text/font_files.h"

namespace {

using fonttest::outlineFile;
using fonttest::OutlineGlyphSpec;
using fonttest::OutlineSpec;
using fonttest::readOutline;

struct Pt {
    double x;
    double y;
    bool operator==(const Pt&) const = default;
};

// Lets a failed expectation print coordinates instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Pt& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

struct Layout {
    std::vector<Pt> points;
    double advX = 0;
    double advY = 0;
};

// Lays out one character and returns its points and advance. The array from outl_LayoutChar
// belongs to the caller, so it is copied and then freed with mem_Free. With draw 0 the points stay
// empty but the advance is still filled in.
Layout layout(OutlineFont* font, int code, std::int32_t size, std::int32_t angle = 0,
              int kerning = 0, std::int32_t x = 0, std::int32_t y = 0, int draw = 1) {
    Layout out;
    // If the call left the count unwritten, -1 would keep the loop from running.
    std::int32_t count = -1;
    Point* points = outl_LayoutChar(font, x, y, code, size, 1.0, angle, 0, 0, kerning, draw,
                                    &out.advX, &out.advY, &count);
    for (std::int32_t i = 0; i < count; ++i)
        out.points.push_back({points[i].x, points[i].y});
    mem_Free(points);
    return out;
}

// A font of one glyph for code 'A' with the given program, 100 units per em, so that at size
// 100 a point (x, y) lands on the device point (x, -y).
OutlineFont* oneGlyph(const std::vector<int>& program, unsigned units = 100, int width = 120) {
    OutlineSpec shape;
    shape.units = units;
    shape.glyphs = {{'A', width, program}};
    return readOutline(outlineFile(shape));
}

TEST(OutlineDescramble, ParkMillerMinimalStandard) {
    // Each step multiplies the state by 16807 modulo 2^31 - 1, so a seed of 1 gives 16807 itself,
    // which also fits in the returned word.
    std::uint32_t state = 1;
    EXPECT_EQ(outl_NextDescrambleWord(&state), 16807);
    EXPECT_EQ(state, 16807u);
    // The call above was step 1 and this loop runs 9999 more, so the state checked is the one
    // after 10000 steps.
    for (int i = 1; i < 10000; ++i)
        outl_NextDescrambleWord(&state);
    EXPECT_EQ(state, 1043618065u);  // the generator's published check value
    EXPECT_EQ(outl_NextDescrambleWord(nullptr), 0);
}

TEST(OutlineDescramble, ScramblingTwiceGivesTheWordsBack) {
    const std::uint16_t words[] = {'m', 0, 0, 'b', 0xFFFF, 0x8000, 12345, 'd'};
    // Both states start from the same seed and must advance once per word, in step: xor with the
    // same generated word twice restores the original.
    std::uint32_t a = OUTL_SCRAMBLE_SEED, b = OUTL_SCRAMBLE_SEED;
    bool changed = false;
    for (std::uint16_t w : words) {
        const std::uint16_t scrambled = w ^ outl_NextDescrambleWord(&a);
        // Rules out a generator that yields only zeros, which would pass the round trip without
        // scrambling anything.
        changed |= scrambled != w;
        EXPECT_EQ(static_cast<std::uint16_t>(scrambled ^ outl_NextDescrambleWord(&b)), w);
    }
    EXPECT_TRUE(changed);
}

TEST(OutlineRotation, StoredAngleAndFlag) {
    OutlineFont* font = outl_CreateFont();
    // The stored angle is brought into 0 to 359, so -90 becomes 270 and 450 becomes 90. The flag
    // follows the angle as given: 360 and -720 store 0 and still set it.
    const struct {
        std::int32_t degrees, angle, rotated;
    } cases[] = {{0, 0, 0}, {360, 0, 1}, {-90, 270, 1}, {450, 90, 1}, {-720, 0, 1}, {45, 45, 1}};
    for (const auto& c : cases) {
        outl_SetRotation(c.degrees, font);
        EXPECT_EQ(font->angle, c.angle) << c.degrees;
        EXPECT_EQ(font->rotated, c.rotated) << c.degrees;
    }
    outl_SetRotation(30, font);
    // The degree factor is 3.141592 / 180, a little below pi / 180. The cosine is compared using
    // that same constant, the sine of 30 degrees only roughly with 0.5.
    EXPECT_NEAR(font->cosA, std::cos(30 * 0.01745328888888889), 1e-15);
    EXPECT_NEAR(font->sinA, 0.5, 1e-6);
    outl_DestroyFont(font);
}

TEST(OutlineScale, FontUnitsAndDeviceUnitsByQuadrant) {
    OutlineFont* font = outl_CreateFont();
    font->unitsPerEm = 1000;
    // 300 * 100 / 1000 is 30. Device y grows downwards, so the height of 200 comes out negative,
    // as -20.
    EXPECT_DOUBLE_EQ(outl_ScaleX(300, 200, 100, font), 30);
    EXPECT_DOUBLE_EQ(outl_ScaleY(300, 200, 100, font), -20);
    // Converting back does not flip y: 3 and 7 device units at size 100 are 30 and 70 font units.
    // A quarter turn swaps the two and changes one sign, so 90 degrees gives (-70, 30).
    const struct {
        std::int32_t angle, fx, fy;
    } quadrants[] = {{0, 30, 70}, {90, -70, 30}, {180, -30, -70}, {270, 70, -30}};
    for (const auto& q : quadrants) {
        outl_SetRotation(q.angle, font);
        EXPECT_EQ(outl_DeviceToFontX(3, 7, 100, font), q.fx) << q.angle;
        EXPECT_EQ(outl_DeviceToFontY(3, 7, 100, font), q.fy) << q.angle;
    }
    outl_SetRotation(90, font);
    EXPECT_NEAR(outl_ScaleX(300, 200, 100, font), -20, 1e-4);
    EXPECT_NEAR(outl_ScaleY(300, 200, 100, font), -30, 1e-4);
    outl_SetRotation(0, font);
    EXPECT_EQ(outl_DeviceToFontX(-3, 0, 100, font), -29);  // divisions truncate
    // Size 0 gives 0 instead of a division by zero, and huge results are held to 2^24. An em of 0
    // units makes the scaled value 0 as well.
    EXPECT_EQ(outl_DeviceToFontX(3, 7, 0, font), 0);
    EXPECT_EQ(outl_DeviceToFontX(INT_MAX, INT_MAX, 1, font), 1 << 24);
    font->unitsPerEm = 0;
    EXPECT_EQ(outl_ScaleX(1, 1, 100, font), 0.0);
    outl_DestroyFont(font);
}

TEST(OutlineZones, SnapWithinZonesAndAboveTheDescenderBound) {
    OutlineFont* font = outl_CreateFont();
    EXPECT_EQ(outl_SnapToZone(515, font), 515);  // no hinting, no snapping
    // The zone fields are set on the font itself, so this test needs no hinting block from a file.
    font->hasZones = 1;
    const std::int32_t bottoms[3] = {500, 700, 900}, tops[3] = {520, 720, 910};
    for (int k = 0; k < 3; ++k) {
        font->zoneBottom[k] = bottoms[k];
        font->zoneTop[k] = tops[k];
    }
    font->descenderBound = -20;
    font->descenderSnap = -3;
    // Zones include both ends and snap to their bottom: 500 and 520 give 500, while 521 stays.
    // Below zero, heights from -1 down to the bound of -20 become descenderSnap, here -3, while 0
    // and -21 stay.
    const std::int32_t cases[][2] = {{515, 500}, {500, 500}, {520, 500}, {521, 521}, {710, 700},
                                     {910, 900}, {0, 0},     {-1, -3},   {-20, -3},  {-21, -21}};
    for (const auto& c : cases)
        EXPECT_EQ(outl_SnapToZone(c[0], font), c[1]) << c[0];
    outl_DestroyFont(font);
}

TEST(OutlineExtremum, Classes) {
    // Read the six numbers as three x, y points. An x class needs the middle x beyond both
    // neighbours while y runs one way: (0, 0), (10, 10), (5, 20) bulges to the right going up and
    // is class 0. The y classes 4 to 7 do the same with the axes exchanged. When both coordinates
    // turn back, or nothing moves, the answer is 8, meaning no extremum.
    const struct {
        std::int32_t v[6];
        std::int32_t x, y;
    } cases[] = {
        {{0, 0, 10, 10, 5, 20}, 0, 8}, {{10, 0, 0, 10, 5, 20}, 3, 8}, {{0, 20, 10, 10, 5, 0}, 2, 8},
        {{10, 20, 0, 10, 5, 0}, 1, 8}, {{0, 0, 10, 10, 20, 5}, 8, 6}, {{0, 10, 10, 0, 20, 5}, 8, 5},
        {{20, 0, 10, 10, 0, 5}, 8, 4}, {{20, 10, 10, 0, 0, 5}, 8, 7}, {{0, 0, 10, 10, 5, 5}, 8, 8},
        {{0, 0, 0, 0, 0, 0}, 8, 8},
    };
    for (const auto& c : cases) {
        const auto& v = c.v;
        EXPECT_EQ(outl_ClassifyXExtremum(v[0], v[1], v[2], v[3], v[4], v[5]), c.x);
        EXPECT_EQ(outl_ClassifyYExtremum(v[0], v[1], v[2], v[3], v[4], v[5]), c.y);
    }
}

TEST(OutlineRead, PartsAsWritten) {
    OutlineSpec shape;
    shape.units = 2048;
    shape.glyphs = {{0, 300, {}}, {'A', 600, {'m', 0, 0, 'd', 10, -20}}, {'B', -5, {'d', 1, 2}}};
    // A kerning key holds the first character in the high byte and the second in the low byte.
    shape.kerns = {{'A' << 8 | 'B', -25}, {'B' << 8 | 'A', 7}};
    shape.hinting = true;
    shape.stemIndex = {{'A', 1}};
    shape.descenderBound = -30;
    shape.descenderSnap = -1;
    shape.zoneBottom[0] = 1000;
    shape.zoneTop[2] = 1500;
    // The bits of the single-precision float 0.5, read back below as smallSizeFactor.
    shape.smallFactorBits = 0x3F000000u;
    shape.stemWords = {1, 0, 100, 20};
    OutlineFont* font = readOutline(outlineFile(shape));
    ASSERT_NE(font, nullptr);
    // The programs share one word array and offsets count words in it: 'A' fills words 0 to 5, so
    // 'B' starts at 6 and the total is 9. Glyph 0 has no program and adds nothing.
    EXPECT_EQ(font->header[OUTL_H_DATA_WORDS], 9);
    EXPECT_EQ(font->header[OUTL_H_GLYPHS], 3);
    EXPECT_EQ(font->header[OUTL_H_KERN_PAIRS], 2);
    EXPECT_EQ(font->header[OUTL_H_STEM_WORDS], 4);
    EXPECT_EQ(font->unitsPerEm, 2048.0);
    EXPECT_EQ(font->glyphs[1].code, 'A');
    EXPECT_EQ(font->glyphs[1].width, 600);
    EXPECT_EQ(font->glyphs[1].offset, 0u);
    EXPECT_EQ(font->glyphs[2].width, -5);
    EXPECT_EQ(font->glyphs[2].offset, 6u);
    // Coordinates are stored as 16-bit two's complement, so -20 is 0xFFEC.
    const std::uint16_t words[] = {'m', 0, 0, 'd', 10, 0xFFEC, 'd', 1, 2};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(font->data[i], words[i]) << i;
    EXPECT_EQ(font->kerns[0].key, 'A' << 8 | 'B');
    EXPECT_EQ(font->kerns[0].value, -25);
    ASSERT_NE(font->hinting, nullptr);
    EXPECT_EQ(font->hinting->stemIndex['A'], 1u);
    EXPECT_EQ(font->hinting->descenderBound, -30);
    EXPECT_EQ(font->hinting->descenderSnap, -1);
    EXPECT_EQ(font->hinting->zoneBottom[0], 1000);
    EXPECT_EQ(font->hinting->zoneTop[2], 1500);
    EXPECT_EQ(font->hinting->smallSizeFactor, 0.5);
    EXPECT_EQ(font->hinting->stemWordCount, 4);
    EXPECT_EQ(font->hinting->stemWords[2], 100);
    // Not 0, since 0 is the index of a real glyph.
    EXPECT_EQ(font->previousGlyph, -1);
    EXPECT_EQ(font->flatness, 512);
    EXPECT_EQ(font->multiplier, 1);
    outl_DestroyFont(font);
}

TEST(OutlineRead, EveryTruncationAndNoUnitsGiveNull) {
    OutlineSpec shape;
    shape.glyphs = {{'A', 600, {'m', 0, 0, 'd', 10, 20}}};
    shape.kerns = {{'A' << 8 | 'A', 3}};
    // With kerning and hinting present, the cuts below fall inside those parts too.
    shape.hinting = true;
    const std::vector<std::uint8_t> bytes = outlineFile(shape);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + n);
        OutlineFont* font = readOutline(cut);
        EXPECT_EQ(font, nullptr) << n;
        // Null when the expectation above holds, so this relies on outl_DestroyFont accepting
        // null; it frees the font only if a cut file was read after all.
        outl_DestroyFont(font);
    }
    OutlineFont* whole = readOutline(bytes);
    EXPECT_NE(whole, nullptr);
    outl_DestroyFont(whole);
    shape.units = 0;
    EXPECT_EQ(readOutline(outlineFile(shape)), nullptr);
    EXPECT_EQ(outl_ReadFont(nullptr), nullptr);
}

// The return value says whether the file was opened into the slot, not whether a font came out:
// cut.ofn gives 1 and leaves the slot null. A filled slot is refused with 0 and keeps its font.
TEST(OutlineOpen, FileInTheFolder) {
    qvtest::TempDir dir;
    OutlineSpec shape;
    shape.glyphs = {{'A', 600, {}}};
    qvtest::writeFile(dir.file("a.ofn"), outlineFile(shape));
    // The length is passed because the text starts with a zero byte, which would otherwise end it
    // at once.
    qvtest::writeFile(dir.file("cut.ofn"), std::string("\x00\x01", 2));
    OutlineFont* slot = nullptr;
    EXPECT_EQ(outl_OpenFontFile(&slot, "none.ofn", dir.path().c_str()), 0);
    EXPECT_EQ(outl_OpenFontFile(&slot, "a.ofn", nullptr), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(outl_OpenFontFile(&slot, "cut.ofn", dir.path().c_str()), 1);  // opened, unreadable
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(outl_OpenFontFile(&slot, "a.ofn", dir.path().c_str()), 1);
    OutlineFont* first = slot;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(outl_OpenFontFile(&slot, "a.ofn", dir.path().c_str()), 0);  // slot filled
    EXPECT_EQ(slot, first);
    outl_DestroyFont(slot);
}

// An x of -64 marks a contour boundary. The opening marker has y 1; the one after a contour tells
// how that contour began, 1 for 'm' and 0 for 'l'. In the third font the middle marker therefore
// ends the 'm' contour and the last one ends the 'l' contour.
TEST(OutlineLayout, ContourMarkers) {
    OutlineFont* m = oneGlyph({'m', 0, 0, 'd', 100, 0, 'd', 100, 100});
    ASSERT_NE(m, nullptr);
    Layout a = layout(m, 'A', 100);
    const std::vector<Pt> square = {{-64, 1}, {0, 0}, {100, 0}, {100, -100}, {-64, 1}};
    EXPECT_EQ(a.points, square);
    EXPECT_EQ(a.advX, 120);
    EXPECT_EQ(a.advY, 0);
    EXPECT_EQ(m->previousGlyph, 0);
    EXPECT_EQ(m->rotated, 0);

    Layout moved = layout(m, 'A', 100, 0, 0, 7, 3);
    EXPECT_EQ(moved.points[1], (Pt{7, 3}));
    EXPECT_EQ(moved.points[3], (Pt{107, -97}));

    Layout measured = layout(m, 'A', 100, 0, 0, 0, 0, 0);
    EXPECT_TRUE(measured.points.empty());
    EXPECT_EQ(measured.advX, 120);
    outl_DestroyFont(m);

    OutlineFont* l = oneGlyph({'l', 0, 0, 'd', 100, 0});
    EXPECT_EQ(layout(l, 'A', 100).points, (std::vector<Pt>{{-64, 1}, {0, 0}, {100, 0}, {-64, 0}}));
    outl_DestroyFont(l);

    OutlineFont* two = oneGlyph({'m', 0, 0, 'd', 10, 0, 'l', 50, 50, 'd', 60, 50});
    EXPECT_EQ(
        layout(two, 'A', 100).points,
        (std::vector<Pt>{{-64, 1}, {0, 0}, {10, 0}, {-64, 1}, {50, -50}, {60, -50}, {-64, 0}}));
    outl_DestroyFont(two);
}

TEST(OutlineLayout, MissingCodesUseGlyphZero) {
    OutlineSpec shape;
    shape.units = 100;
    // Each program is a single move to (n, n), so points[1], after the opening marker, tells which
    // glyph was run.
    shape.glyphs = {{'A', 50, {'m', 1, 1}}, {'B', 60, {'m', 2, 2}}, {'C', 70, {'m', 3, 3}}};
    OutlineFont* font = readOutline(outlineFile(shape));
    EXPECT_EQ(layout(font, 'B', 100).points[1], (Pt{2, -2}));
    EXPECT_EQ(layout(font, 'C', 100).points[1], (Pt{3, -3}));
    EXPECT_EQ(layout(font, 'Z', 100).points[1], (Pt{1, -1}));
    EXPECT_EQ(layout(font, 'Z', 100).advX, 50);
    // A code above one byte also falls back to glyph 0, including its width of 50.
    EXPECT_EQ(layout(font, 300, 100).advX, 50);
    outl_DestroyFont(font);
    shape.glyphs.clear();
    OutlineFont* empty = readOutline(outlineFile(shape));
    ASSERT_NE(empty, nullptr);
    const Layout none = layout(empty, 'A', 100);
    EXPECT_TRUE(none.points.empty());
    EXPECT_EQ(none.advX, 0);
    outl_DestroyFont(empty);
}

TEST(OutlineLayout, KerningMovesTheSecondCharacter) {
    OutlineSpec shape;
    shape.units = 100;
    shape.glyphs = {{'A', 100, {'m', 0, 0, 'd', 10, 0}}, {'V', 100, {'m', 0, 0, 'd', 10, 0}}};
    shape.kerns = {{'A' << 8 | 'V', -30}};
    OutlineFont* font = readOutline(outlineFile(shape));
    // The result is dropped; the call is needed to make 'A' the previous glyph. The pair value of
    // -30 then shifts the points of 'V' and shortens its advance from 100 to 70.
    layout(font, 'A', 100, 0, 1);
    Layout v = layout(font, 'V', 100, 0, 1);
    EXPECT_EQ(v.points[1], (Pt{-30, 0}));
    EXPECT_EQ(v.points[2], (Pt{-20, 0}));
    EXPECT_EQ(v.advX, 70);
    // No pair for V then A; without the flag nothing moves either.
    EXPECT_EQ(layout(font, 'A', 100, 0, 1).advX, 100);
    // 'A' has just been laid out, so the pair would match here; only the kerning flag of 0 keeps
    // it out.
    Layout plain = layout(font, 'V', 100, 0, 0);
    EXPECT_EQ(plain.points[1], (Pt{0, 0}));
    EXPECT_EQ(plain.advX, 100);
    outl_DestroyFont(font);
}

OutlineSpec zoneFont(bool hinting) {
    OutlineSpec shape;
    // Besides the origin, the points cover a height inside the first zone (515), one inside the
    // descender range (-10) and one below that range (-30).
    shape.glyphs = {{'A', 500, {'m', 0, 0, 'd', 0, 515, 'd', 100, -10, 'd', 200, -30}}};
    shape.hinting = hinting;
    const int bottoms[3] = {500, 700, 900}, tops[3] = {520, 720, 910};
    for (int k = 0; k < 3; ++k) {
        shape.zoneBottom[k] = bottoms[k];
        shape.zoneTop[k] = tops[k];
    }
    shape.descenderBound = -20;
    shape.descenderSnap = 0;
    return shape;
}

TEST(OutlineLayout, ZonesSnapOnlyAtSmallSizes) {
    OutlineFont* hinted = readOutline(outlineFile(zoneFont(true)));
    // At size 100, 515 snaps to 500 and gives -50, and -10 snaps to 0. Without snapping, as in the
    // plain font below, 51.5 truncates to -51 and -10 gives 1. The height of -30 is under the
    // bound, so it gives 3 in both.
    EXPECT_EQ(layout(hinted, 'A', 100).points,
              (std::vector<Pt>{{-64, 1}, {0, 0}, {0, -50}, {10, 0}, {20, 3}, {-64, 1}}));
    // At 1052 device units per em and above (factor 1.0) the outline is left as it is.
    EXPECT_EQ(layout(hinted, 'A', 2000).points,
              (std::vector<Pt>{{-64, 1}, {0, 0}, {0, -1030}, {200, 20}, {400, 60}, {-64, 1}}));
    outl_DestroyFont(hinted);
    OutlineFont* plain = readOutline(outlineFile(zoneFont(false)));
    EXPECT_EQ(layout(plain, 'A', 100).points,
              (std::vector<Pt>{{-64, 1}, {0, 0}, {0, -51}, {10, 1}, {20, 3}, {-64, 1}}));
    outl_DestroyFont(plain);
}

// One point at (155, 155) and, when asked, a vertical and a horizontal stem whose edges lie
// exactly there: at size 10 the stems put it on (0, -2) instead of (1, -1).
OutlineSpec stemFont(bool stems) {
    OutlineSpec shape;
    shape.glyphs = {{'A', 500, {'m', 155, 155}}};
    shape.hinting = true;
    shape.smallFactorBits = 0;  // no zones at any size
    // The stem edges meet the point because 60 + 95 and 40 + 115 are both 155. Without stems, 155
    // units at size 10 are 1.55, truncated to 1.
    shape.stemWords = {1, 1, 60, 95, 40, 115};
    if (stems) shape.stemIndex = {{'A', 1}};
    return shape;
}

TEST(OutlineLayout, StemsPlacePointsOnTheGridAtRightAngles) {
    OutlineFont* stems = readOutline(outlineFile(stemFont(true)));
    OutlineFont* plain = readOutline(outlineFile(stemFont(false)));
    EXPECT_EQ(layout(stems, 'A', 10).points, (std::vector<Pt>{{-64, 1}, {0, -2}, {-64, 1}}));
    // Layout writes into the font's own program: the opcode keeps the low byte and the stem
    // numbers go into the two four-bit fields above it. The word must therefore be checked after a
    // layout.
    EXPECT_EQ(stems->data[0], 'm' | 1 << 12 | 1 << 8);  // the stem indices marked
    EXPECT_EQ(layout(plain, 'A', 10).points, (std::vector<Pt>{{-64, 1}, {1, -1}, {-64, 1}}));
    EXPECT_EQ(plain->data[0], 'm');
    // At 45 degrees the stems are not used.
    EXPECT_EQ(layout(stems, 'A', 10, 45).points, layout(plain, 'A', 10, 45).points);
    outl_DestroyFont(stems);
    outl_DestroyFont(plain);
}

TEST(OutlineLayout, StemRecordsOutsideTheStemWordsAreIgnored) {
    OutlineFont* plain = readOutline(outlineFile(stemFont(false)));
    const std::vector<Pt> expected = layout(plain, 'A', 10).points;
    outl_DestroyFont(plain);
    // Counts that are too large, negative or not backed by enough words, and a record of a single
    // word. Each must give the same points as a glyph without stems.
    const std::vector<std::vector<int>> words = {
        {1000, 0}, {1, 1000, 60, 95}, {-1, 1, 60, 95, 40, 115}, {1, -5, 0, 0}, {7}};
    for (const std::vector<int>& w : words) {
        OutlineSpec shape = stemFont(true);
        shape.stemWords = w;
        OutlineFont* font = readOutline(outlineFile(shape));
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(layout(font, 'A', 10).points, expected) << w[0];
        outl_DestroyFont(font);
    }
    OutlineSpec far = stemFont(true);
    // The record is in order here, but the index points far past its six words.
    far.stemIndex = {{'A', 99}};
    OutlineFont* font = readOutline(outlineFile(far));
    EXPECT_EQ(layout(font, 'A', 10).points, expected);
    outl_DestroyFont(font);
}

// Returns the whole point list, markers included, not just the end of the curve.
std::vector<Pt> curveEnd(const std::vector<int>& program, unsigned units = 1000) {
    OutlineFont* font = oneGlyph(program, units);
    std::vector<Pt> points = layout(font, 'A', 100).points;
    outl_DestroyFont(font);
    return points;
}

TEST(OutlineLayout, CurveEndsAndExtremumPlacement) {
    const std::vector<int> curve = {'m', 0, 0, 'b', 50, 0, 100, 155, 150, 155};
    // The last instruction: the end point, emitted again, is (15, -15.5) truncated.
    std::vector<Pt> last = curveEnd(curve);
    ASSERT_GE(last.size(), 5u);
    EXPECT_EQ(last[last.size() - 3], (Pt{15, -15}));
    EXPECT_EQ(last[last.size() - 2], (Pt{15, -15}));
    // A line follows: the horizontal tangent's end moves to the grid line (y 149 in font
    // units), and the point after it is the line's.
    std::vector<int> withLine = curve;
    withLine.insert(withLine.end(), {'d', 300, 0});
    std::vector<Pt> moved = curveEnd(withLine);
    // Counted from the back: closing marker, end of the line, then the end of the curve twice. A
    // height of 149 units gives 14.9, truncated to 14.
    EXPECT_EQ(moved[moved.size() - 4], (Pt{15, -14}));
    EXPECT_EQ(moved[moved.size() - 3], (Pt{15, -14}));
    EXPECT_EQ(moved[moved.size() - 2], (Pt{30, 0}));
    // A curve follows: the end point is not emitted twice.
    std::vector<int> withCurve = curve;
    withCurve.insert(withCurve.end(), {'b', 200, 155, 250, 100, 300, 0});
    std::vector<Pt> joined = curveEnd(withCurve);
    for (std::size_t i = 1; i + 1 < joined.size(); ++i)
        if (joined[i] == (Pt{15, -14})) {
            EXPECT_NE(joined[i + 1], joined[i]);
        }
}

TEST(OutlineLayout, FlatteningDepthAndFlatness) {
    // Within the flatness limit (51.2 units) a curve is its end point.
    EXPECT_EQ(curveEnd({'m', 0, 0, 'b', 10, 0, 20, 0, 30, 0}, 100),
              (std::vector<Pt>{{-64, 1}, {0, 0}, {30, 0}, {30, 0}, {-64, 1}}));
    OutlineFont* font = oneGlyph({'m', 0, 0, 'b', 0, 1000, 1000, 1000, 1000, 0}, 1000);
    const std::vector<Pt> arch = layout(font, 'A', 1000).points;
    EXPECT_GT(arch.size(), 10u);
    // Opening marker and start point, up to 2^6 = 64 flattened points, then the repeated end point
    // and the closing marker.
    EXPECT_LE(arch.size(), 2u + 64u + 2u);  // six halvings at most
    // A Bezier curve stays within the hull of its control points, here the square from 0 to 1000
    // with y negated.
    for (std::size_t i = 1; i + 1 < arch.size(); ++i) {
        EXPECT_GE(arch[i].x, 0);
        EXPECT_LE(arch[i].x, 1000);
        EXPECT_LE(arch[i].y, 0);
        EXPECT_GE(arch[i].y, -1000);
    }
    EXPECT_EQ(arch[arch.size() - 2], (Pt{1000, 0}));
    // Depth 0 emits the end point whatever the curve.
    const std::int32_t before = font->count;
    outl_FlattenCurve(0, 0, 0, 99990, 99990, 99990, 99990, 0, 0, 0, 0, 1000, font);
    EXPECT_EQ(font->count, before + 1);
    outl_DestroyFont(font);
}

TEST(OutlineLayout, ListGrowsPastItsFirstRoom) {
    // No 'm' or 'l' starts a contour, so there is no opening marker: 2000 line points and the
    // closing marker make 2001. The last line point is (199, -4).
    std::vector<int> program;
    for (int i = 0; i < 2000; ++i)
        program.insert(program.end(), {'d', i % 300, i % 7});
    OutlineFont* font = oneGlyph(program);
    const std::vector<Pt> points = layout(font, 'A', 100).points;
    ASSERT_EQ(points.size(), 2001u);
    EXPECT_EQ(points[1999], (Pt{1999 % 300, -(1999 % 7)}));
    EXPECT_EQ(points[2000], (Pt{-64, 1}));
    outl_DestroyFont(font);
}

TEST(OutlineLayout, CorruptProgramsStayWithinTheirWords) {
    struct Case {
        const char* what;
        std::vector<OutlineGlyphSpec> glyphs;
        std::vector<std::uint32_t> offsets;
        std::size_t points;
    };
    const std::vector<int> line = {'m', 0, 0, 'd', 5, 5};
    // The expected counts include markers. A bad word range leaves just the closing one. A curve
    // with three of its six operands is dropped, leaving marker, start point and marker. Unknown
    // words are stepped over until 'd', which adds its point before the closing marker. 0xFF6D has
    // 'm' in its low byte and the stem fields filled, and still runs as 'm'.
    const Case cases[] = {
        {"offset past the data", {{'A', 10, line}}, {1000}, 1},
        {"offsets going back", {{'A', 10, line}, {'B', 10, {}}}, {6, 0}, 1},
        {"instruction cut short", {{'A', 10, {'m', 0, 0, 'b', 1, 2, 3}}}, {}, 3},
        {"unknown opcode", {{'A', 10, {'x', 1, 2, 'd', 5, 5}}}, {}, 2},
        {"stem bits set in the file", {{'A', 10, {0xFF6D, 1, 2}}}, {}, 3},
    };
    for (const Case& c : cases) {
        OutlineSpec shape;
        shape.units = 100;
        shape.glyphs = c.glyphs;
        shape.offsets = c.offsets;
        OutlineFont* font = readOutline(outlineFile(shape));
        ASSERT_NE(font, nullptr) << c.what;
        EXPECT_EQ(layout(font, 'A', 100).points.size(), c.points) << c.what;
        // These results are not compared; the calls only have to finish. INT_MIN is included
        // because negating it overflows.
        for (std::int32_t size : {0, -400, INT_MAX, INT_MIN})
            for (std::int32_t angle : {0, 90, 45, INT_MIN})
                layout(font, 'A', size, angle, 1);
        outl_DestroyFont(font);
    }
    double advX = 1, advY = 2;
    // Starts nonzero so that the 0 expected below must have been written by the call.
    std::int32_t count = 3;
    EXPECT_EQ(outl_LayoutChar(nullptr, 0, 0, 'A', 10, 1, 0, 0, 0, 0, 1, &advX, &advY, &count),
              nullptr);
    EXPECT_EQ(count, 0);
}

TEST(OutlineLayout, ExtremeZoneValuesStayWithinTheLayoutBound) {
    OutlineSpec shape;
    shape.glyphs = {
        {'A', 500, {'m', 0, -5, 'b', 10, -5, 20, 30, 40, 30, 'b', 60, 30, 70, -5, 80, -5}}};
    shape.hinting = true;
    shape.descenderBound = INT_MIN;
    shape.descenderSnap = INT_MIN;
    // Zone 0 covers every height and the snap targets are the lowest int, so plain int arithmetic
    // on them could overflow. Coordinates must still stay within 2^24 on both axes, the limit the
    // device-to-font conversion also shows.
    shape.zoneBottom[0] = INT_MIN;
    shape.zoneTop[0] = INT_MAX;
    OutlineFont* font = readOutline(outlineFile(shape));
    ASSERT_NE(font, nullptr);
    for (std::int32_t angle : {0, 90, 45}) {
        const std::vector<Pt> points = layout(font, 'A', 100, angle).points;
        ASSERT_FALSE(points.empty());
        for (const Pt& p : points) {
            EXPECT_LE(std::fabs(p.x), 1 << 24);
            EXPECT_LE(std::fabs(p.y), 1 << 24);
        }
    }
    outl_DestroyFont(font);
}

TEST(OutlineLayout, RotatedAdvancesAndRotationReset) {
    OutlineFont* font = oneGlyph({'m', 0, 0});
    const Layout turned = layout(font, 'A', 100, 90);
    // The shortened degree factor leaves about 4e-5 of the 120 advance on x, which the tolerance
    // allows.
    EXPECT_NEAR(turned.advX, 0, 1e-4);
    EXPECT_NEAR(turned.advY, -120, 1e-4);
    // The angle passed to a layout does not stay on the font, so a later upright layout is not
    // turned.
    EXPECT_EQ(font->rotated, 0);
    EXPECT_EQ(font->angle, 0);
    outl_DestroyFont(font);
}

}  // namespace
