/*
 * Checks character drawing and string layout against points, advances and extents worked out by
 * hand from small fonts. The fixtures write font files to a temporary folder and point a Font at
 * it before the first draw; the stroke fixture also empties the shared glyph sets around each
 * test, as those outlive a font. Single characters mostly go through render(), which turns the
 * returned point array into a Drawn value, while strings go to font_LayoutString, where a draw
 * hook may take the place of the glyphs.
 */
#include "kernel/text/font_render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/services/memory.h"
#include "kernel/text/hershey.h"
#include "kernel/text/outline_font.h"
#include "tests/kernel/text/font_files.h"
#include "tests/support/support.h"

namespace {

using fonttest::StrokeSpec;

struct Pt {
    double x;
    double y;
};

// The advances start at -1 so that a test can tell one left untouched from one set to 0; null
// records whether an array came back at all, which an empty vector could not show.
struct Drawn {
    std::vector<Pt> points;
    bool null = true;
    double advX = -1;
    double advY = -1;
};

// Draws at the origin and owns the result: the points are copied, then freed. The count starts at
// -1, so if the call left it unset the loop would not run.
Drawn render(Font* font, int ch, int kerning, int path, double width, double height,
             double expansion = 1.0, double angle = 0.0) {
    Drawn d;
    std::int32_t count = -1;
    Point* points = font_RenderText(font, ch, &count, angle, 0, 0, kerning, path, width, height,
                                    &d.advX, &d.advY, expansion);
    d.null = points == nullptr;
    for (std::int32_t i = 0; i < count; ++i)
        d.points.push_back({points[i].x, points[i].y});
    mem_Free(points);
    return d;
}

// Font 3 (simplex roman) from hand-made files: 'A' as drawn below with extents -10..10, 'B'
// a glyph without an end pair, 'a' to 'e' narrow strokes with extents -9..9.
class StrokeRender : public fonttest::StrokeSetsTest {
  protected:
    void SetUp() override {
        StrokeSetsTest::SetUp();
        std::vector<StrokeSpec> upper(26, StrokeSpec{1, -5, 5, {{0, 0}, {-64, -64}}});
        upper[0] = {1, -10, 10, {{-8, 9}, {0, -12}, {8, 9}, {-64, 0}, {-5, 2}, {5, 2}, {-64, -64}}};
        upper[1] = {2, -4, 4, fonttest::Pairs(HERSHEY_PAIRS, {1, 1})};
        std::vector<StrokeSpec> lower(26, StrokeSpec{3, -9, 9, {{-6, 2}, {6, 2}, {-64, -64}}});
        qvtest::writeFile(dir_.file(HERSHEY_FILE_NAMES[HS_SIMPLEX_ROMAN_UPPER]),
                          fonttest::strokeFile(upper));
        qvtest::writeFile(dir_.file(HERSHEY_FILE_NAMES[HS_SIMPLEX_ROMAN_LOWER]),
                          fonttest::strokeFile(lower));
        font_ = font_Create("HERSHEY:SIMPLEX_ROMAN");
        font_SetFontDir(font_, dir_.path().c_str());
    }
    void TearDown() override {
        font_Release(font_);
        StrokeSetsTest::TearDown();
    }
    qvtest::TempDir dir_;
    Font* font_ = nullptr;
};

struct StrokeCase {
    // With 0 a glyph takes a fixed cell; with 1 it takes its own extents, right minus left.
    int kerning;
    double width;
    // Path 1 shifts the glyph left by its advance, 5.6 - 22.4 = -16.8, and path 3 moves it down by
    // the height, -7 + 32 = 25.
    int path;
    double expansion;
    double advance;
    Pt first;  // where the glyph's first pair (-8, 9) lands
};

const StrokeCase kStrokeCases[] = {
    {0, 0, 0, 1, 22.4, {5.6, -7}},   {1, 0, 0, 1, 20, {2, -7}},       {0, 20, 0, 1, 14, {5, -7}},
    {1, 20, 0, 1, 12.5, {1.25, -7}}, {0, 0, 1, 1, 22.4, {-16.8, -7}}, {1, 0, 1, 1, 20, {-18, -7}},
    {0, 0, 2, 1, 22.4, {2.1, -7}},   {1, 0, 2, 1, 20, {8, -7}},       {0, 0, 3, 1, 22.4, {2.1, 25}},
    {1, 0, 3, 1, 20, {8, 25}},       {0, 0, 0, 2, 44.8, {11.2, -7}},
};

TEST_F(StrokeRender, AdvancesAndPlacementByPathAndSpacing) {
    for (const StrokeCase& c : kStrokeCases) {
        const std::string what = "kerning " + std::to_string(c.kerning) + " width " +
                                 std::to_string(c.width) + " path " + std::to_string(c.path);
        const Drawn d = render(font_, 'A', c.kerning, c.path, c.width, 32, c.expansion);
        ASSERT_EQ(d.points.size(), 7u) << what;
        EXPECT_DOUBLE_EQ(d.advX, c.advance) << what;
        EXPECT_DOUBLE_EQ(d.points[0].x, c.first.x) << what;
        EXPECT_DOUBLE_EQ(d.points[0].y, c.first.y) << what;
        EXPECT_EQ(d.advY, -1) << what;  // stroke fonts leave it alone
        // Markers are copied as they are.
        EXPECT_EQ(d.points[3].x, -64);
        EXPECT_EQ(d.points[3].y, 0);
        EXPECT_EQ(d.points[6].x, -64);
        EXPECT_EQ(d.points[6].y, -64);
    }
    // Twice the height doubles both scales: (0, -12) lands at x = 16 * 1.4 = 22.4 and y = (-12 -
    // 16) * 2 = -56.
    const Drawn tall = render(font_, 'A', 0, 0, 0, 64);
    EXPECT_DOUBLE_EQ(tall.points[1].x, 16 * 1.4);
    EXPECT_DOUBLE_EQ(tall.points[1].y, -56);
}

TEST_F(StrokeRender, CharactersWithoutGlyphsOnlyAdvance) {
    // A space has no glyph: 32 * scaleX in every spacing mode.
    const struct {
        int kerning;
        double width, advance;
    } cases[] = {{0, 0, 22.4}, {1, 0, 32}, {0, 20, 20}, {1, 20, 20}};
    // The x scales are 0.7, 1, 0.625 and 0.625. At width 20 with fixed cells the space advances
    // 20, where 'A' advances only 14.
    for (const auto& c : cases) {
        const Drawn d = render(font_, ' ', c.kerning, 0, c.width, 32);
        EXPECT_TRUE(d.null);
        EXPECT_TRUE(d.points.empty());
        EXPECT_DOUBLE_EQ(d.advX, c.advance) << c.kerning << " " << c.width;
    }
    Font* carto = font_Create("HERSHEY:CARTOGRAPHIC_ROMAN");
    font_SetFontDir(carto, dir_.path().c_str());
    const Drawn lower = render(carto, 'a', 1, 0, 0, 32);
    EXPECT_TRUE(lower.null);
    EXPECT_DOUBLE_EQ(lower.advX, 32);
    font_Release(carto);
}

TEST_F(StrokeRender, GlyphWithoutEndPairEndsAfterItsLastPair) {
    // Reading stops at the array's bound and no end marker is added; the advance, 4 - (-4) = 8, is
    // unaffected.
    const Drawn d = render(font_, 'B', 1, 0, 0, 32);
    EXPECT_EQ(d.points.size(), static_cast<std::size_t>(HERSHEY_PAIRS));
    EXPECT_DOUBLE_EQ(d.advX, 8);
}

TEST_F(StrokeRender, AccentedLetterDrawsAccentPenUpAndBase) {
    const Drawn d = render(font_, 233, 1, 0, 0, 32);  // e acute
    const StrokeGlyph* acute = hershey_AccentGlyph(HA_ACUTE);
    ASSERT_EQ(d.points.size(), static_cast<std::size_t>(acute->pairCount + 3));
    const std::size_t penUp = acute->pairCount - 1;
    // The accent's end pair is turned into a pen-up in the joined glyph; left as an end, it would
    // cut the letter off.
    EXPECT_EQ(d.points[penUp].x, -64);
    EXPECT_EQ(d.points[penUp].y, 0);
    EXPECT_EQ(d.points.back().x, -64);
    EXPECT_EQ(d.points.back().y, -64);
    // The wider extents (the e's, -9..9) give the advance; the reference offset is the
    // accent's right extent (6).
    EXPECT_DOUBLE_EQ(d.advX, 18);
    EXPECT_DOUBLE_EQ(d.points[penUp + 1].x, 6 - 6);
    EXPECT_DOUBLE_EQ(d.points[penUp + 1].y, -16 + 2);
    // Without its base letter (the cartographic font has no lower case) the accent stands
    // alone.
    Font* carto = font_Create("HERSHEY:CARTOGRAPHIC_ROMAN");
    font_SetFontDir(carto, dir_.path().c_str());
    const Drawn alone = render(carto, 233, 1, 0, 0, 32);
    EXPECT_EQ(alone.points.size(), static_cast<std::size_t>(acute->pairCount));
    // With nothing to follow, the accent keeps its end pair, and its own extents give the advance.
    EXPECT_EQ(alone.points.back().y, -64);
    EXPECT_DOUBLE_EQ(alone.advX, 12);
    font_Release(carto);
}

TEST_F(StrokeRender, MeasuringDrawsNothing) {
    double advX = 0, advY = -1;
    std::int32_t count = -1;
    EXPECT_EQ(
        font_RenderStrokeChar(font_, 'A', &count, 0, 0, 0, 1, 0, 0, 32, &advX, &advY, 1, 0, 1),
        nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_DOUBLE_EQ(advX, 20);
    EXPECT_EQ(font_RenderTextHooked(font_, 'A', 0, 0, 0, 0, 0, 0, 32, &advX, &advY, 0, 1), 0);
    EXPECT_DOUBLE_EQ(advX, 22.4);
}

TEST_F(StrokeRender, LayoutStringExtents) {
    double w = -1, h = -1;
    std::vector<double> advances(6, -1);
    EXPECT_EQ(
        font_LayoutString(font_, "ab\ncde", 0, 0, 0, 0, 0, 0, 32, &w, &h, 0, advances.data(), 1),
        0);
    // A newline starts a new line and the widest one counts: "cde", 3 * 22.4 = 67.2. The height
    // stays that of one line.
    EXPECT_DOUBLE_EQ(w, 3 * 22.4);
    EXPECT_DOUBLE_EQ(h, 32);
    // Each character has a slot, the newline too, with 0, so the array must be as long as the
    // string.
    const double expected[] = {22.4, 22.4, 0, 22.4, 22.4, 22.4};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(advances[i], expected[i]) << i;

    // Carriage return and backspace add no advance and, unlike the newline, do not restart the
    // sum.
    EXPECT_EQ(font_LayoutString(font_, "a\rb\bc", 0, 0, 0, 0, 1, 0, 32, &w, &h, 0, nullptr, 1), 0);
    EXPECT_DOUBLE_EQ(w, 3 * 22.4);

    EXPECT_EQ(font_LayoutString(font_, "ab", 0, 0, 0, 1, 3, 0, 32, &w, &h, 0, nullptr, 1), 0);
    // Downward text swaps the roles: the widest glyph, 9 - (-9) = 18, gives the width, and two
    // heights of 32 give 64.
    EXPECT_DOUBLE_EQ(w, 18);
    EXPECT_DOUBLE_EQ(h, 64);

    EXPECT_EQ(font_LayoutString(font_, nullptr, 0, 0, 0, 0, 0, 0, 32, &w, &h, 0, nullptr, 1), 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 32);
}

struct HookLog {
    std::string seen;
    int refuseAt = 0;
};

int hook(Font*, int ch, double, int, int, int, int, double, double height, double, double* advX,
         double* advY, void* context) {
    auto* log = static_cast<HookLog*>(context);
    log->seen += static_cast<char>(ch);
    if (ch == log->refuseAt) return 7;
    *advX = height / 4;
    *advY = 0;
    return 0;
}

TEST_F(StrokeRender, DrawHookMeasuresInsteadOfTheGlyphs) {
    HookLog log;
    font_SetDrawHook(font_, hook, &log);
    double w = -1, h = -1;
    EXPECT_EQ(font_LayoutString(font_, "abc", 0, 0, 0, 0, 0, 0, 32, &w, &h, 0, nullptr, 1), 0);
    EXPECT_EQ(log.seen, "abc");
    EXPECT_DOUBLE_EQ(w, 24);

    log.seen.clear();
    log.refuseAt = 'b';
    // The hook's non-zero result ends the layout and is passed on as it is; 'c' is not asked for.
    EXPECT_EQ(font_LayoutString(font_, "abc", 0, 0, 0, 0, 0, 0, 32, &w, &h, 0, nullptr, 1), 7);
    EXPECT_EQ(log.seen, "ab");
    EXPECT_EQ(w, 0);  // the extents keep their starting values
    EXPECT_EQ(h, 32);

    log.seen.clear();
    // The 1 after the extents bypasses the hook, so refuseAt has no effect and the glyphs give the
    // advances again.
    EXPECT_EQ(font_LayoutString(font_, "abc", 0, 0, 0, 0, 0, 0, 32, &w, &h, 1, nullptr, 1), 0);
    EXPECT_EQ(log.seen, "");
    EXPECT_DOUBLE_EQ(w, 3 * 22.4);
}

// An outline font file in the place of Helvetica's: 'A' is the path (0,0) (100,0) (100,700)
// in a 1000-unit em, 500 units wide.
class OutlineRender : public ::testing::Test {
  protected:
    void SetUp() override {
        fonttest::OutlineSpec shape;
        // At the layout size of 400 the em of 1000 shrinks by 0.4: (100, 700) becomes (40, -280),
        // y down, and the width 500 becomes 200.
        shape.glyphs = {{'A', 500, {'m', 0, 0, 'd', 100, 0, 'd', 100, 700}}};
        qvtest::writeFile(dir_.file(font_LookupOutlineFile(54)), fonttest::outlineFile(shape));
        font_ = font_Create("Helvetica");
        font_SetFontDir(font_, dir_.path().c_str());
    }
    void TearDown() override { font_Release(font_); }
    qvtest::TempDir dir_;
    Font* font_ = nullptr;
};

TEST_F(OutlineRender, ScaledFromTheLayoutSizeAndMovedByPath) {
    // Height 100: laid out at 400, then scaled by 0.7 * 100 * 0.0025 = 0.175.
    const Drawn right = render(font_, 'A', 0, 0, 0, 100);
    ASSERT_EQ(right.points.size(), 5u);
    EXPECT_EQ(right.points[0].x, -64);
    EXPECT_EQ(right.points[0].y, 1);
    EXPECT_DOUBLE_EQ(right.points[3].x, 40 * 0.175);
    EXPECT_DOUBLE_EQ(right.points[3].y, -280 * 0.175);
    EXPECT_DOUBLE_EQ(right.advX, 200 * 0.175);
    EXPECT_EQ(right.advY, 0);

    // Path 1: the glyph ends at the reference point, moved left by its advance.
    const Drawn left = render(font_, 'A', 0, 1, 0, 100);
    EXPECT_DOUBLE_EQ(left.points[1].x, -200 * 0.175);
    EXPECT_DOUBLE_EQ(left.points[3].x, (40 - 200) * 0.175);
    // Path 3: moved down by 400 layout units, 0.7 times the height.
    const Drawn down = render(font_, 'A', 0, 3, 0, 100);
    EXPECT_DOUBLE_EQ(down.points[1].y, 70);
    EXPECT_DOUBLE_EQ(down.points[3].y, (-280 + 400) * 0.175);

    // A width of 50 sets the x scale from the width instead: 0.7 * 50 * 0.0025 = 0.0875.
    const Drawn narrow = render(font_, 'A', 0, 0, 50, 100);
    EXPECT_DOUBLE_EQ(narrow.advX, 200 * 0.0875);
    EXPECT_DOUBLE_EQ(narrow.points[3].x, 40 * 0.0875);
    const Drawn wide = render(font_, 'A', 0, 0, 0, 100, 2.0);
    EXPECT_DOUBLE_EQ(wide.advX, 200 * 0.35);

    const Drawn turned = render(font_, 'A', 0, 0, 0, 100, 1.0, 1.6);  // 91 degrees
    // Turned by about a quarter, the advance of 35 points up, which is negative y; its x part, 35
    // * cos 91, is about -0.6.
    EXPECT_LT(turned.advY, -34);
    EXPECT_NEAR(turned.advX, 0, 1);

    double advX = 0, advY = 0;
    EXPECT_EQ(font_RenderTextHooked(font_, 'A', 1.6, 0, 0, 0, 0, 0, 100, &advX, &advY, 1, 1), 0);
    EXPECT_DOUBLE_EQ(advX, right.advX);  // measured without rotation
}

TEST_F(OutlineRender, MissingFileDrawsNothingAndLeavesTheAdvances) {
    qvtest::TempDir empty;
    font_SetFontDir(font_, empty.path().c_str());
    const Drawn d = render(font_, 'A', 0, 0, 0, 100);
    EXPECT_TRUE(d.null);
    // Unlike a stroke font lacking a glyph, which still advances, a missing outline file leaves
    // the caller's values alone.
    EXPECT_EQ(d.advX, -1);
    EXPECT_EQ(d.advY, -1);
    // The file is looked for again on every character.
    font_SetFontDir(font_, dir_.path().c_str());
    EXPECT_FALSE(render(font_, 'A', 0, 0, 0, 100).null);
}

TEST(FontRender, NullAndNativeFonts) {
    // Starts non-zero to show that the call clears it even without a font.
    std::int32_t count = 5;
    double advX = 1, advY = 2;
    EXPECT_EQ(font_RenderText(nullptr, 'A', &count, 0, 0, 0, 0, 0, 0, 32, &advX, &advY, 1),
              nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(font_RenderTextHooked(nullptr, 'A', 0, 0, 0, 0, 0, 0, 32, &advX, &advY, 0, 1), 0);
    Font* native = font_Create("Times");
    native->fontKind = FONT_NATIVE;
    count = 5;
    EXPECT_EQ(font_RenderText(native, 'A', &count, 0, 0, 0, 0, 0, 0, 32, &advX, &advY, 1), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(advX, 1);
    font_Release(native);
}

}  // namespace
