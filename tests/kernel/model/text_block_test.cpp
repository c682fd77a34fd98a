/*
 * Exercises text blocks from single runs up to the outline stored in a display element. A block
 * holds closed runs, counted by runCount, and one open run just past them that the setters write
 * to, so most cases fill the open run, close it by raising runCount, and then measure. Measuring
 * asks the font's draw hook for each character's advance, and the fixture installs a hook with a
 * simple formula so that widths can be worked out by hand. Later cases feed such boxes through
 * path and alignment handling, then through the attributes and element calls built on top.
 */
#include "kernel/model/text_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/model/element.h"
#include "kernel/model/primitive.h"
#include "kernel/services/str.h"
#include "kernel/text/font.h"

namespace {

// Tolerance for coordinates that pass through angles such as TEXT_PI / 2, where rounding keeps the
// result from being exact. Values that are merely stored and read back are compared with EXPECT_EQ
// instead.
constexpr double kEps = 1e-9;

// A device hook that measures every character as half its height times the expansion wide,
// recording what it was asked, or refusing when told to.
struct HookLog {
    // Counts refused requests too, because the hook logs before it looks at refuse.
    int calls = 0;
    bool refuse = false;
    std::vector<double> heights;
    std::vector<int> kernings;
};

// A return of 0 means the advance was supplied; 1 refuses and leaves advX and advY unwritten. At
// height 2 and expansion 1 each character is 0.5 * 2 * 1 = 1 wide, so "AB" measures 2, and at
// height 4 it measures 4.
int measuringHook(Font*, int, double, int, int, int kerning, int, double, double height,
                  double expansion, double* advX, double* advY, void* context) {
    auto* log = static_cast<HookLog*>(context);
    ++log->calls;
    log->heights.push_back(height);
    log->kernings.push_back(kerning);
    if (log->refuse) return 1;
    *advX = 0.5 * height * expansion;
    *advY = 0.0;
    return 0;
}

// Gives each test a block with no closed runs, horizontal base and vertical up vectors, and a font
// whose hook reports into log_.
class TextBlockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        block_ = tblk_Create();
        ASSERT_NE(block_, nullptr);
        block_->baseVector = {1, 0};
        block_->upVector = {0, 1};
        font_ = font_Create("HERSHEY:COMPLEX_ROMAN");
        ASSERT_NE(font_, nullptr);
        // The hook receives the address of log_ as its context, so a test can change log_.refuse
        // or reset log_.calls between measurements and the next call sees it.
        font_SetDrawHook(font_, measuringHook, &log_);
    }
    void TearDown() override {
        // The block goes first, since its runs may still point at font_.
        tblk_Destroy(block_);
        font_Release(font_);
    }
    // Sets the open run and closes it.
    void addRun(const char* text, double height, double spacing = 0.0, double expansion = 1.0) {
        // The setters take no index: they write to the run at runCount. Raising the count
        // therefore has to come last, or the remaining settings would land in the following run.
        tblk_SetRunText(block_, text);
        tblk_SetRunHeight(block_, height);
        tblk_SetRunSpacing(block_, spacing);
        tblk_SetRunExpansion(block_, expansion);
        tblk_SetRunFont(block_, font_);
        ++block_->runCount;
    }
    // The box of path 0 with base angle 0 and up angle pi/2.
    void glyphBox(Point* box, std::int32_t* hookFlag) {
        // The hookFlag may be null, in which case the caller neither forbids the hook nor learns
        // whether it refused.
        text_GlyphBox(box, block_, TEXTPATH_RIGHT, 0.0, TEXT_PI / 2, 0, hookFlag);
    }

    TextBlock* block_ = nullptr;
    Font* font_ = nullptr;
    HookLog log_;
};

// The label is printed on failure, which tells table-driven cases apart.
void expectPoint(const Point& p, double x, double y, const std::string& what = "") {
    EXPECT_NEAR(p.x, x, kEps) << what;
    EXPECT_NEAR(p.y, y, kEps) << what;
}

}  // namespace

TEST_F(TextBlockTest, CreateGivesRoomForOneRun) {
    EXPECT_EQ(block_->runCount, 0);
    EXPECT_EQ(block_->runCapacity, 1);
    EXPECT_NE(block_->runs, nullptr);
    // Capacity has to exceed runCount by one for the open run. With 0 closed runs and capacity 1
    // that already holds, so the call succeeds without growing.
    EXPECT_EQ(tblk_GrowRuns(block_), 0);
    EXPECT_EQ(block_->runCapacity, 1);  // the open run already has room
}

TEST_F(TextBlockTest, GrowingKeepsTheClosedRuns) {
    addRun("AB", 2);
    // One closed run fills the capacity of 1, so this call has to make room for the open run and
    // move to 2.
    EXPECT_EQ(tblk_GrowRuns(block_), 0);
    EXPECT_EQ(block_->runCapacity, 2);
    EXPECT_STREQ(tblk_GetRunText(block_, 0), "AB");
    addRun("CD", 4);  // the setters grow the array themselves
    // Run 1 went into the slot made above. Closing it leaves runCount equal to capacity, and
    // growth waits until the next setter or explicit call.
    EXPECT_EQ(block_->runCapacity, 2);
    EXPECT_STREQ(tblk_GetRunText(block_, 1), "CD");
    EXPECT_EQ(tblk_GetRunHeight(block_, 1), 4.0);
}

TEST_F(TextBlockTest, GettersReachTheOpenRunAndNoFurther) {
    addRun("AB", 2);
    const ColorSpec red{CLR_DIRECT, 0, 255, 0, 0};
    tblk_SetRunText(block_, "open");
    tblk_SetRunHeight(block_, 3);
    tblk_SetRunSpacing(block_, 0.25);
    tblk_SetRunExpansion(block_, 2);
    tblk_SetRunColor(block_, &red);
    // Passing null keeps the colour already set, which the checks for red below confirm.
    tblk_SetRunColor(block_, nullptr);  // ignored
    EXPECT_STREQ(tblk_GetRunText(block_, 1), "open");
    EXPECT_EQ(tblk_GetRunHeight(block_, 1), 3.0);
    EXPECT_EQ(tblk_GetRunSpacing(block_, 1), 0.25);
    EXPECT_EQ(tblk_GetRunExpansion(block_, 1), 2.0);
    EXPECT_EQ(tblk_GetRunFont(block_, 0), font_);
    ASSERT_NE(tblk_GetRunColor(block_, 1), nullptr);
    EXPECT_EQ(tblk_GetRunColor(block_, 1)->red, 255);
    EXPECT_EQ(tblk_GetRunColor(block_, 1)->mode, CLR_DIRECT);
    // With one closed run the open run is index 1, so 2 is the first index out of range. Pointer
    // getters answer null and numeric ones 0.0, which a caller can't tell from a stored zero.
    for (std::int32_t i : {2, 100, -1}) {
        EXPECT_EQ(tblk_GetRunText(block_, i), nullptr) << i;
        EXPECT_EQ(tblk_GetRunAdvances(block_, i), nullptr) << i;
        EXPECT_EQ(tblk_GetRunFont(block_, i), nullptr) << i;
        EXPECT_EQ(tblk_GetRunColor(block_, i), nullptr) << i;
        EXPECT_EQ(tblk_GetRunHeight(block_, i), 0.0) << i;
        EXPECT_EQ(tblk_GetRunSpacing(block_, i), 0.0) << i;
        EXPECT_EQ(tblk_GetRunExpansion(block_, i), 0.0) << i;
    }
}

// Calls that return a status report 0 here, the same as success, so a null block is not signalled
// as an error.
TEST_F(TextBlockTest, NullBlockIsIgnored) {
    EXPECT_EQ(tblk_Clone(nullptr), nullptr);
    EXPECT_EQ(tblk_Destroy(nullptr), 0);
    EXPECT_EQ(tblk_GrowRuns(nullptr), 0);
    EXPECT_EQ(tblk_SetRunText(nullptr, "x"), 0);
    EXPECT_EQ(tblk_GetRunText(nullptr, 0), nullptr);
    EXPECT_EQ(tblk_GetRunHeight(nullptr, 0), 0.0);
    EXPECT_EQ(tblk_GetText(nullptr), nullptr);
    EXPECT_EQ(tblk_GetTotalHeight(nullptr), 0.0);
    EXPECT_EQ(text_LongestLine(nullptr, 1), 0);
}

TEST_F(TextBlockTest, SettingTheTextDropsTheAdvances) {
    addRun("AB", 2);
    Point box[4];
    // Boxing the block is what stores the advances in the run; the box itself is not looked at
    // here.
    glyphBox(box, nullptr);
    ASSERT_NE(tblk_GetRunAdvances(block_, 0), nullptr);
    EXPECT_EQ(tblk_GetRunAdvances(block_, 0)[1], 1.0);
    // Lowering the count makes run 0 the open run again, so the next setter changes it instead of
    // starting run 1. Its stored advances belong to "AB" and would not fit the three characters of
    // "XYZ".
    --block_->runCount;  // reopen run 0
    tblk_SetRunText(block_, "XYZ");
    EXPECT_EQ(tblk_GetRunAdvances(block_, 0), nullptr);
    tblk_SetRunText(block_, nullptr);
    EXPECT_EQ(tblk_GetRunText(block_, 0), nullptr);
}

TEST_F(TextBlockTest, CloneCopiesTheClosedRunsAndLeavesTheOpenOneOut) {
    addRun("AB", 2);
    addRun("CD", 4);
    block_->textPath = TEXTPATH_UP;
    block_->restrictedWidth = 7;
    Point box[4];
    // Fills in the advances before cloning, so that there is something to copy.
    glyphBox(box, nullptr);
    tblk_SetRunText(block_, "open");
    TextBlock* copy = tblk_Clone(block_);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->runCount, 2);
    // Two closed runs plus room for an open one.
    EXPECT_EQ(copy->runCapacity, 3);
    EXPECT_EQ(copy->textPath, TEXTPATH_UP);
    EXPECT_EQ(copy->restrictedWidth, 7.0);
    EXPECT_STREQ(tblk_GetRunText(copy, 1), "CD");
    // Text and advances are separate copies in the clone, while the font pointer is shared with
    // the source.
    EXPECT_NE(tblk_GetRunText(copy, 1), tblk_GetRunText(block_, 1));
    EXPECT_EQ(tblk_GetRunFont(copy, 1), font_);
    ASSERT_NE(tblk_GetRunAdvances(copy, 1), nullptr);
    EXPECT_NE(tblk_GetRunAdvances(copy, 1), tblk_GetRunAdvances(block_, 1));
    // 0.5 * height 4 * expansion 1 = 2.
    EXPECT_EQ(tblk_GetRunAdvances(copy, 1)[1], 2.0);
    // Index 2 is the clone's own open run, which starts without text even though the source's open
    // run held "open".
    EXPECT_EQ(tblk_GetRunText(copy, 2), nullptr);
    tblk_Destroy(copy);
}

TEST_F(TextBlockTest, TextJoinsTheClosedRuns) {
    // Without closed runs the result is null, not an empty string.
    EXPECT_EQ(tblk_GetText(block_), nullptr);
    addRun("AB", 2);
    addRun(nullptr, 2);  // adds nothing
    addRun("CD", 2);
    tblk_SetRunText(block_, "open");
    char* text = tblk_GetText(block_);
    EXPECT_STREQ(text, "ABCD");
    // The joined text is a new string owned by the caller, to be given back with str_Free.
    str_Free(text);
}

TEST_F(TextBlockTest, TotalHeight) {
    EXPECT_EQ(tblk_GetTotalHeight(block_), 0.0);
    addRun("a", 2);
    addRun("b", 3.5);
    EXPECT_EQ(tblk_GetTotalHeight(block_), 5.5);
    // Once restricted is set, restrictedHeight replaces the sum of 2 + 3.5.
    block_->restricted = 1;
    block_->restrictedHeight = 9;
    EXPECT_EQ(tblk_GetTotalHeight(block_), 9.0);
}

// The count is the number of newlines plus one, so a trailing newline opens another, empty line:
// "a\nb\n" gives 3. Null and empty text still count as one line.
TEST(TextLines, CountLines) {
    const struct {
        const char* text;
        int lines;
    } cases[] = {{nullptr, 1}, {"", 1}, {"abc", 1}, {"a\nb\n", 3}, {"\n\n", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(text_CountLines(c.text), c.lines) << (c.text ? c.text : "null");
}

// A run boundary does not end a line. With 1, newlines break lines and "cd" joins "ef" for 4
// characters. With 0, a newline is just another character, giving 5 + 2 = 7.
TEST_F(TextBlockTest, LongestLineRunsOnAcrossRuns) {
    EXPECT_EQ(text_LongestLine(block_, 1), 0);
    addRun("ab\ncd", 1);
    addRun("ef", 1);
    EXPECT_EQ(text_LongestLine(block_, 1), 4);
    EXPECT_EQ(text_LongestLine(block_, 0), 7);
}

// An alignment of 0 asks for the path's default, and a nonzero one is kept. The two are resolved
// separately and written back through the pointers.
TEST(TextAlignment, DefaultsByPath) {
    const struct {
        int path, h, v, wantH, wantV;
    } cases[] = {
        {TEXTPATH_RIGHT, 0, 0, HALIGN_LEFT, VALIGN_BASE},
        {TEXTPATH_LEFT, 0, 0, HALIGN_RIGHT, VALIGN_BASE},
        {TEXTPATH_UP, 0, 0, HALIGN_CENTRE, VALIGN_BASE},
        {TEXTPATH_DOWN, 0, 0, HALIGN_CENTRE, VALIGN_TOP},
        {TEXTPATH_DOWN, HALIGN_RIGHT, VALIGN_HALF, HALIGN_RIGHT, VALIGN_HALF},
        {TEXTPATH_RIGHT, HALIGN_CONTINUOUS, VALIGN_CONTINUOUS, HALIGN_CONTINUOUS,
         VALIGN_CONTINUOUS},
    };
    for (const auto& c : cases) {
        std::int32_t h = c.h, v = c.v;
        EXPECT_EQ(text_DefaultAlignment(c.path, &h, &v), 0);
        EXPECT_EQ(h, c.wantH) << c.path;
        EXPECT_EQ(v, c.wantV) << c.path;
    }
}

// The advance angle follows the text and the cross angle runs across it, so vertical paths swap
// base and up. The left and down paths turn the advance by half a circle but leave the cross angle
// alone. Comparison is exact, so the half turn added must be the same double as the literal here.
TEST(TextAlignment, ApplyPathGivesAdvanceAndCrossAngles) {
    const double base = 0.25, up = 1.75;
    const struct {
        int path;
        double advance, cross;
    } cases[] = {
        {TEXTPATH_RIGHT, base, up},
        {TEXTPATH_LEFT, base + 3.1415926535892, up},
        {TEXTPATH_UP, up, base},
        {TEXTPATH_DOWN, up + 3.1415926535892, base},
    };
    for (const auto& c : cases) {
        std::int32_t path = c.path, h = 0, v = 0;
        double advance = -1, cross = -1;
        EXPECT_EQ(text_ApplyPath(&path, &h, &v, base, up, &advance, &cross), 0);
        EXPECT_EQ(advance, c.advance) << c.path;
        EXPECT_EQ(cross, c.cross) << c.path;
        // Both went in as 0, so the path's default alignments must have been filled in by the same
        // call.
        EXPECT_NE(h, 0);
        EXPECT_NE(v, 0);
    }
}

// Width is 1 + 1 + 2 + 2 = 6 and height is the larger of 2 and 4. Corners start at the origin, go
// up the cross direction, then to the opposite corner, and end along the advance.
TEST_F(TextBlockTest, BoxAddsRunWidthsAndTakesTheTallestHeight) {
    addRun("AB", 2);  // two characters of 1
    addRun("CD", 4);  // two characters of 2
    Point box[4];
    glyphBox(box, nullptr);
    expectPoint(box[0], 0, 0);
    expectPoint(box[1], 0, 4);
    expectPoint(box[2], 6, 4);
    expectPoint(box[3], 6, 0);
}

TEST_F(TextBlockTest, SpacingWidensTheBoxButNotTheMeasure) {
    addRun("AB", 2, 0.5);
    Point box[4];
    glyphBox(box, nullptr);
    // Spacing is added after each character, the last included: 2 * (1 + 0.5) = 3. The plain
    // measure below leaves it out and stays at 2.
    expectPoint(box[3], 3, 0);
    double w = -1, h = -1;
    text_MeasureBlock(block_, &w, &h, 0, nullptr, nullptr);
    EXPECT_EQ(w, 2.0);
    EXPECT_EQ(h, 2.0);
}

TEST_F(TextBlockTest, TwoLinesAreAsWideAsTheWiderAndOneLineHigh) {
    addRun("AB\nABCD", 2);
    Point box[4];
    glyphBox(box, nullptr);
    // The wider line has 4 characters of width 1. The second line adds nothing to the height,
    // which remains the run's 2.
    expectPoint(box[2], 4, 2);
}

// The two runs hold three lines together, since the second run's newline starts the third. Each
// line gets 6 / 3 = 2 of the restricted height, and the runs' own height of 5 is ignored.
TEST_F(TextBlockTest, MeasureOfRestrictedLinesUsesAShareOfTheHeight) {
    addRun("a\nb", 5);
    addRun("\nc", 5);
    block_->restricted = 1;
    block_->restrictedHeight = 6;
    double w = -1, h = -1;
    text_MeasureBlock(block_, &w, &h, 0, nullptr, nullptr);
    for (double asked : log_.heights)
        EXPECT_EQ(asked, 2.0);
    EXPECT_EQ(w, 2.0);  // widest line of each run: 1 + 1
    EXPECT_EQ(h, 2.0);
}

TEST_F(TextBlockTest, RestrictedBoxMeasuresAtTheRestrictedHeight) {
    addRun("AB", 10, 0.5, 3);
    block_->restricted = 1;
    block_->restrictedHeight = 4;
    Point box[4];
    glyphBox(box, nullptr);
    // Each character is 0.5 * 4 = 2 wide, so two make 4. The run's height 10, spacing 0.5 and
    // expansion 3 play no part.
    expectPoint(box[2], 4, 4);  // spacing 0, expansion 1, height 4
    // Unlike the glyph box, this one takes its size straight from the restricted fields.
    text_ExtentBox(box, block_, TEXTPATH_RIGHT, 0.0, TEXT_PI / 2, 0, nullptr, nullptr);
    expectPoint(box[2], 0, 4);  // restrictedWidth 0: nothing measured
}

TEST_F(TextBlockTest, MeasureWithAGivenFontReplacesTheRunsFont) {
    HookLog other;
    Font* font = font_Create("HERSHEY:SIMPLEX_ROMAN");
    font_SetDrawHook(font, measuringHook, &other);
    addRun("AB", 2);
    text_MeasureBlock(block_, nullptr, nullptr, 0, font, nullptr);
    // Two characters give two calls, all on the given font's hook, although the run still names
    // font_.
    EXPECT_EQ(other.calls, 2);
    EXPECT_EQ(log_.calls, 0);
    font_Release(font);
}

TEST_F(TextBlockTest, HookFlagSaysWhetherTheHookMayMeasure) {
    addRun("AB", 2);
    Point box[4];
    // A nonzero flag on entry forbids the hook, so the box is laid out without calling it.
    std::int32_t flag = 1;
    glyphBox(box, &flag);
    EXPECT_EQ(log_.calls, 0);

    // Zero permits the hook, and the flag stays 0 when it answers for both characters.
    flag = 0;
    glyphBox(box, &flag);
    EXPECT_EQ(log_.calls, 2);
    EXPECT_EQ(flag, 0);

    log_.refuse = true;
    log_.calls = 0;
    glyphBox(box, &flag);
    EXPECT_EQ(log_.calls, 1);  // refused at once, then laid out with the kernel's glyphs
    // The refusal is written back, so passing the same flag on would keep later calls away from
    // the hook.
    EXPECT_EQ(flag, 1);

    // The hook is still refusing. With a null flag there is nowhere to remember that, so each box
    // asks once, is turned down, and the next box asks again.
    log_.calls = 0;
    glyphBox(box, nullptr);
    glyphBox(box, nullptr);
    EXPECT_EQ(log_.calls, 2);  // asked every time
}

TEST_F(TextBlockTest, OutlineFontsAreBoxedWithKerningOn) {
    addRun("A", 2);
    // The run shares font_, so this marks the fixture's font itself as one whose glyphs are
    // measured.
    block_->runs[0].font->measureGlyphs = 1;
    Point box[4];
    glyphBox(box, nullptr);
    text_MeasureBlock(block_, nullptr, nullptr, 0, nullptr, nullptr);
    // One character and two measurements, in call order: the box asks with kerning 1, the plain
    // measure with 0.
    EXPECT_EQ(log_.kernings, (std::vector<int>{1, 0}));
}

namespace {

// The box of a 6 by 4 block on each path, base angle 0, up angle pi/2.
void pathBox(std::int32_t path, Point* box) {
    TextBlock* block = tblk_Create();
    block->restrictedWidth = 6;
    block->restrictedHeight = 4;
    std::int32_t h = 0, v = 0, p = path;
    double advance = 0, cross = 0;
    text_ApplyPath(&p, &h, &v, 0.0, TEXT_PI / 2, &advance, &cross);
    text_ExtentBox(box, block, path, advance, cross, 0, nullptr, nullptr);
    tblk_Destroy(block);
}

}  // namespace

TEST(TextAlignment, OffsetTable) {
    const struct {
        const char* what;
        int path, h, v;
        double ch, cv;
        double x, y;
    } cases[] = {
        {"left base", 0, HALIGN_LEFT, VALIGN_BASE, 0, 0, 0, 0},
        {"default", 0, 0, 0, 0, 0, 0, 0},
        {"centre half", 0, HALIGN_CENTRE, VALIGN_HALF, 0, 0, 3, 2},
        {"right top", 0, HALIGN_RIGHT, VALIGN_TOP, 0, 0, 6, 4},
        {"right cap", 0, HALIGN_RIGHT, VALIGN_CAP, 0, 0, 6, 4},
        {"right bottom", 0, HALIGN_RIGHT, VALIGN_BOTTOM, 0, 0, 6, 0},
        {"continuous quarter", 0, HALIGN_LEFT, VALIGN_CONTINUOUS, 0, 0.25, 0, 1},
        {"continuous across", 0, HALIGN_CONTINUOUS, VALIGN_BASE, 0.5, 0, 3, 0},
        {"continuous both", 0, HALIGN_CONTINUOUS, VALIGN_CONTINUOUS, 0.25, 0.5, 1.5, 2},
        {"left path default", 1, 0, 0, 0, 0, 0, 0},
        {"left path left", 1, HALIGN_LEFT, VALIGN_BASE, 0, 0, -6, 0},
        {"left path centre top", 1, HALIGN_CENTRE, VALIGN_TOP, 0, 0, -3, 4},
        // Paths 2 and 3 have the 4 along the advance and the 6 across.
        {"up default", 2, 0, 0, 0, 0, 3, 0},
        {"up left", 2, HALIGN_LEFT, VALIGN_BASE, 0, 0, 0, 0},
        {"up right top", 2, HALIGN_RIGHT, VALIGN_TOP, 0, 0, 6, 4},
        {"down default", 3, 0, 0, 0, 0, 3, 0},
        {"down base", 3, 0, VALIGN_BASE, 0, 0, 3, -4},
        {"down left", 3, HALIGN_LEFT, VALIGN_BASE, 0, 0, 0, -4},
        {"down right", 3, HALIGN_RIGHT, VALIGN_BASE, 0, 0, 6, -4},
    };
    for (const auto& c : cases) {
        Point box[4];
        pathBox(c.path, box);
        // Values no case expects, so an offset left unwritten would fail, even where the answer is
        // 0, 0.
        Point offset{-99, -99};
        EXPECT_EQ(text_AlignmentOffset(box, &offset, c.h, c.v, c.ch, c.cv, c.path), 0);
        expectPoint(offset, c.x, c.y, c.what);
    }
}

TEST_F(TextBlockTest, AlignPositionAndAlignedBounds) {
    addRun("AB", 2);
    addRun("CD", 4);
    Point position{10, 20};
    text_AlignPosition(block_, TEXTPATH_RIGHT, HALIGN_CENTRE, VALIGN_HALF, 0, 0, 0.0, TEXT_PI / 2,
                       &position, 0, nullptr);
    // The box is 6 by 4, so the centre half offset is (3, 2), and (10, 20) becomes (7, 18).
    expectPoint(position, 7, 18);

    Point box[4];
    glyphBox(box, nullptr);
    // The previous call moved the position in place, so it is reset first.
    position = {10, 20};
    double bounds[4];
    // Right top subtracts (6, 4) from the position, giving (4, 16). The bounds are the box at that
    // place, in the order xmin, ymin, xmax, ymax.
    text_AlignedBounds(box, &position, bounds, TEXTPATH_RIGHT, HALIGN_RIGHT, VALIGN_TOP, 0, 0);
    expectPoint(position, 4, 16);
    EXPECT_NEAR(bounds[0], 4, kEps);
    EXPECT_NEAR(bounds[1], 16, kEps);
    EXPECT_NEAR(bounds[2], 10, kEps);
    EXPECT_NEAR(bounds[3], 20, kEps);
    expectPoint(box[2], 6, 4);  // the box itself is left alone
}

namespace {

// Text attributes holding a restricted 6 by 4 block at (10, 20).
TextAttributes* restrictedText(std::int32_t path, std::int32_t h = 0, std::int32_t v = 0) {
    TextAttributes* a = attr_NewText("some text that measures nothing like 6 by 4");
    TextBlock* b = a->textBlock;
    b->position = {10, 20};
    b->textPath = path;
    b->horizontalAlignment = h;
    b->verticalAlignment = v;
    b->restricted = 1;
    b->restrictedWidth = 6;
    b->restrictedHeight = 4;
    // Far from the restricted height, so a result based on the run's own size would stand out.
    b->runs[0].height = 100;
    return a;
}

}  // namespace

// The alignment offset is subtracted from (10, 20) to place the 6 by 4 box. For "down", the
// defaults are centre and top: x runs from 10 - 3 = 7 to 13 and y from 20 - 4 = 16 to 20. For
// "continuous quarter", 0.25 * 4 = 1 lowers the box to 19. Corners are listed lower left, upper
// left, upper right, lower right on each path.
TEST(TextOutline, ByPathAndAlignment) {
    const struct {
        const char* what;
        int path, h, v;
        double cv;
        Point corners[4];
        double extent[4];
    } cases[] = {
        {"right", 0, 0, 0, 0, {{10, 20}, {10, 24}, {16, 24}, {16, 20}}, {10, 20, 16, 24}},
        // Ends at the position; point 0 is the far end.
        {"left", 1, 0, 0, 0, {{4, 20}, {4, 24}, {10, 24}, {10, 20}}, {4, 20, 10, 24}},
        {"up", 2, 0, 0, 0, {{7, 20}, {7, 24}, {13, 24}, {13, 20}}, {7, 20, 13, 24}},
        // Hangs below the position, centred across it.
        {"down", 3, 0, 0, 0, {{7, 16}, {7, 20}, {13, 20}, {13, 16}}, {7, 16, 13, 20}},
        {"top",
         0,
         HALIGN_LEFT,
         VALIGN_TOP,
         0,
         {{10, 16}, {10, 20}, {16, 20}, {16, 16}},
         {10, 16, 16, 20}},
        {"cap",
         0,
         HALIGN_LEFT,
         VALIGN_CAP,
         0,
         {{10, 16}, {10, 20}, {16, 20}, {16, 16}},
         {10, 16, 16, 20}},
        {"bottom",
         0,
         HALIGN_LEFT,
         VALIGN_BOTTOM,
         0,
         {{10, 20}, {10, 24}, {16, 24}, {16, 20}},
         {10, 20, 16, 24}},
        {"continuous quarter",
         0,
         HALIGN_LEFT,
         VALIGN_CONTINUOUS,
         0.25,
         {{10, 19}, {10, 23}, {16, 23}, {16, 19}},
         {10, 19, 16, 23}},
    };
    for (const auto& c : cases) {
        TextAttributes* a = restrictedText(c.path, c.h, c.v);
        a->textBlock->continuousVerticalAlignment = c.cv;
        Point corners[4];
        double extent[4];
        EXPECT_EQ(attr_GetTextOutline(a, corners, extent), 0);
        for (int i = 0; i < 4; ++i) {
            expectPoint(corners[i], c.corners[i].x, c.corners[i].y,
                        std::string(c.what) + " corner " + std::to_string(i));
            EXPECT_NEAR(extent[i], c.extent[i], kEps) << c.what << " extent " << i;
        }
        // Default alignments have to be resolved on local copies; written back into the block, a 0
        // would turn into a fixed alignment and no longer follow the path.
        EXPECT_EQ(a->textBlock->textPath, c.path);  // the block is not changed
        EXPECT_EQ(a->textBlock->horizontalAlignment, c.h);
        attr_Release(a);
    }
}

TEST(TextOutline, MeasuredWithTheKernelsGlyphs) {
    HookLog log;
    Font* font = font_Create("HERSHEY:COMPLEX_ROMAN");
    font_SetDrawHook(font, measuringHook, &log);
    TextAttributes* a = attr_NewText("AB");
    a->textBlock->runs[0].font = font;
    a->textBlock->runs[0].height = 3;
    a->textBlock->position = {1, 2};
    Point corners[4];
    // The extent may be null when only the corners are wanted.
    EXPECT_EQ(attr_GetTextOutline(a, corners, nullptr), 0);
    EXPECT_EQ(log.calls, 0);  // never the device's hook
    expectPoint(corners[0], 1, 2);
    // The position's y of 2 plus height 3. The width is not checked, because it depends on the
    // font's own glyphs and not on the hook's formula.
    EXPECT_NEAR(corners[1].y, 5, kEps);  // one line of the run's height
    attr_Release(a);
    font_Release(font);
}

// Covers attributes before a block is attached, a block with only its open run, and null
// attributes. Each returns 0 and leaves both output arrays alone, so callers must fill them
// beforehand or check for closed runs.
TEST(TextOutline, NothingWithoutClosedRuns) {
    TextAttributes* a = attr_AllocText();
    Point corners[4] = {{7, 7}, {7, 7}, {7, 7}, {7, 7}};
    double extent[4] = {9, 9, 9, 9};
    EXPECT_EQ(attr_GetTextOutline(a, corners, extent), 0);
    a->textBlock = tblk_Create();
    EXPECT_EQ(attr_GetTextOutline(a, corners, extent), 0);
    expectPoint(corners[2], 7, 7);
    EXPECT_EQ(extent[3], 9.0);
    EXPECT_EQ(attr_GetTextOutline(nullptr, corners, extent), 0);
    attr_Release(a);
}

TEST(TextAttributes, NewTextDefaults) {
    // Null text still yields attributes, only without a block, so textBlock has to be checked
    // before use.
    TextAttributes* empty = attr_NewText(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->textBlock, nullptr);
    attr_Release(empty);

    TextAttributes* a = attr_NewText("hello");
    ASSERT_NE(a, nullptr);
    const TextBlock* b = a->textBlock;
    ASSERT_NE(b, nullptr);
    // The text is already in a closed run, ready to measure; only the font is left null.
    EXPECT_EQ(b->runCount, 1);
    EXPECT_STREQ(tblk_GetRunText(b, 0), "hello");
    EXPECT_EQ(b->textPath, TEXTPATH_RIGHT);
    EXPECT_EQ(b->horizontalAlignment, HALIGN_LEFT);
    EXPECT_EQ(b->verticalAlignment, VALIGN_BASE);
    expectPoint(b->baseVector, 1, 0);
    expectPoint(b->upVector, 0, 1);
    EXPECT_EQ(b->continuousHorizontalAlignment, 1.0);
    EXPECT_EQ(b->continuousVerticalAlignment, 1.0);
    EXPECT_EQ(tblk_GetRunHeight(b, 0), 1.0);
    EXPECT_EQ(tblk_GetRunExpansion(b, 0), 1.0);
    EXPECT_EQ(tblk_GetRunSpacing(b, 0), 0.0);
    EXPECT_EQ(tblk_GetRunFont(b, 0), nullptr);
    EXPECT_EQ(tblk_GetRunColor(b, 0)->mode, CLR_DIRECT);
    EXPECT_EQ(tblk_GetRunColor(b, 0)->red, 0);
    attr_Release(a);
}

// The replacement block takes over placement, path, alignment and restriction, and its single run
// takes the font, height, spacing, expansion and colour of the old first run.
TEST(TextAttributes, SetTextKeepsTheSettingsOfTheBlockItReplaces) {
    Font* font = font_Create("Courier");
    TextAttributes* a = attr_NewText("old");
    TextBlock* old = a->textBlock;
    old->position = {3, 4};
    old->baseVector = {0, 1};
    old->upVector = {-1, 0};
    old->textPath = TEXTPATH_DOWN;
    old->horizontalAlignment = HALIGN_RIGHT;
    old->verticalAlignment = VALIGN_HALF;
    old->continuousHorizontalAlignment = 0.3;
    old->restricted = 1;
    old->restrictedWidth = 8;
    old->restrictedHeight = 9;
    old->runs[0].font = font;
    old->runs[0].height = 5;
    old->runs[0].spacing = 0.5;
    old->runs[0].expansion = 2;
    old->runs[0].color = {CLR_INDEXED, 7, 1, 2, 3};
    EXPECT_EQ(attr_SetText(a, "new"), 0);
    // Fetched again because the call replaces the block, so the old pointer must not be used from
    // here on.
    const TextBlock* b = a->textBlock;
    EXPECT_EQ(b->runCount, 1);
    EXPECT_STREQ(tblk_GetRunText(b, 0), "new");
    expectPoint(b->position, 3, 4);
    expectPoint(b->baseVector, 0, 1);
    expectPoint(b->upVector, -1, 0);
    EXPECT_EQ(b->textPath, TEXTPATH_DOWN);
    EXPECT_EQ(b->horizontalAlignment, HALIGN_RIGHT);
    EXPECT_EQ(b->verticalAlignment, VALIGN_HALF);
    // The exception: the 0.3 set above is not carried over, and the value returns to the default
    // of 1.0.
    EXPECT_EQ(b->continuousHorizontalAlignment, 1.0);
    EXPECT_EQ(b->restricted, 1);
    EXPECT_EQ(b->restrictedWidth, 8.0);
    EXPECT_EQ(b->restrictedHeight, 9.0);
    EXPECT_EQ(tblk_GetRunFont(b, 0), font);
    EXPECT_EQ(tblk_GetRunHeight(b, 0), 5.0);
    EXPECT_EQ(tblk_GetRunSpacing(b, 0), 0.5);
    EXPECT_EQ(tblk_GetRunExpansion(b, 0), 2.0);
    EXPECT_EQ(tblk_GetRunColor(b, 0)->index, 7);
    EXPECT_EQ(tblk_GetRunColor(b, 0)->blue, 3);
    attr_Release(a);
    font_Release(font);
}

TEST(TextAttributes, CloneCopiesTheBlock) {
    TextAttributes* a = attr_NewText("copy me");
    auto* copy = static_cast<TextAttributes*>(attr_Clone(a));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->textBlock, nullptr);
    EXPECT_NE(copy->textBlock, a->textBlock);
    EXPECT_STREQ(tblk_GetRunText(copy->textBlock, 0), "copy me");
    // Releasing the source before reading the copy again shows that the copy's text does not
    // depend on it.
    attr_Release(a);
    EXPECT_STREQ(tblk_GetRunText(copy->textBlock, 0), "copy me");
    attr_Release(copy);
}

// The default alignment of the down path centres the box across (10, 20) and hangs it below, so it
// spans 7 to 13 and 16 to 20. The corners go into the element's quad, and the same limits into the
// primitive's box, which is then marked valid.
TEST(TextElement, ComputeTextBoxStoresTheOutlineAndBox) {
    DisplayElement* element = elem_Create();
    element->primitive = prim_NewQuad(nullptr);
    TextAttributes* a = restrictedText(TEXTPATH_DOWN);
    element->attributes = a;
    attr_AddRef(a);
    EXPECT_EQ(elem_ComputeTextBox(element), 0);
    const auto* quad = static_cast<const PrimQuad*>(element->primitive);
    expectPoint(quad->corners[0], 7, 16);
    expectPoint(quad->corners[2], 13, 20);
    EXPECT_EQ(prim_IsBoxValid(element->primitive), 1);
    EXPECT_NEAR(element->primitive->box.xmin, 7, kEps);
    EXPECT_NEAR(element->primitive->box.ymin, 16, kEps);
    EXPECT_NEAR(element->primitive->box.xmax, 13, kEps);
    EXPECT_NEAR(element->primitive->box.ymax, 20, kEps);
    elem_Release(element);
    EXPECT_EQ(elem_ComputeTextBox(nullptr), 0);
}
