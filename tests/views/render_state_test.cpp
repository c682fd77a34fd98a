/*
 * Checks how the rend_Apply functions turn a RenderState into driver calls. Fixture tests work on
 * a rig whose recording driver logs the slots called; clearing that log between applies leaves the
 * calls of one apply to compare. What is sent depends on the device's lastState cache and its
 * force flags, so each fixture test starts from a reset. The later tests cover the getters on null
 * states, the reset itself, the ownership of decoration arrays and the scaled image cached in a
 * pattern.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/pattern.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/list.h"
#include "kernel/services/memory.h"
#include "tests/support/recording_driver.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/markers.h"
#include "views/render_attrs.h"
#include "views/view.h"

using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

std::vector<int> slotsOf(const RecordingDriver& driver) {
    return driver.slotSequence();
}

RenderState lineState(int type, double width, int r, int g, int b) {
    RenderState s;
    s.lineType = static_cast<std::int16_t>(type);
    s.lineWidth = width;
    s.lineColour[0] = r;
    s.lineColour[1] = g;
    s.lineColour[2] = b;
    s.lineVisible = 1;
    return s;
}

class RenderStateTest : public ::testing::Test {
  protected:
    // The reset raises the force flag of every group, so the first apply is not held back where
    // values equal the cleared cache.
    void SetUp() override { rend_ResetDeviceState(dev()); }
    OutputDevice* dev() { return rig.device(); }
    RecordingDriver& driver() { return rig.driver(); }
    RenderRig rig;
};

TEST_F(RenderStateTest, LineGroupIsForcedOnceThenSendsOnlyTheMode) {
    RenderState s = lineState(1, 1.0, 0, 0, 0);  // equal to the cleared cache but for the type
    // With the type at 0 too, no value differs from the cache, so the type, width and colour in
    // the first log can come only from the force flag.
    s.lineType = 0;
    rend_ApplyLineAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()),
              (std::vector<int>{DRV_LINE_MODE, DRV_LINE_TYPE, DRV_LINE_WIDTH, DRV_LINE_COLOUR}));
    EXPECT_EQ(driver().calls()[0].numbers, std::vector<double>{0});
    driver().clearCalls();
    rend_ApplyLineAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), std::vector<int>{DRV_LINE_MODE});
}

TEST_F(RenderStateTest, EdgeValuesInTheLineCacheAreResentForAPlainLine) {
    RenderState s = lineState(2, 3.0, 10, 20, 30);
    s.edgeType = 4;
    s.edgeWidth = 5.0;
    s.edgeColour[0] = 200;
    // useEdge makes the line group read the edge fields: type 4, width 5.0 and colour 200, 0, 0
    // are sent, not the line's 2, 3.0 and 10, 20, 30. The edge's green and blue were not set and
    // stay 0.
    s.useEdge = 1;
    rend_ApplyLineAttrs(dev(), &s, rig.view());
    ASSERT_EQ(driver().count(DRV_LINE_TYPE), 1);
    EXPECT_EQ(driver().callsTo(DRV_LINE_TYPE)[0].numbers, std::vector<double>{4});
    EXPECT_EQ(driver().callsTo(DRV_LINE_WIDTH)[0].numbers, std::vector<double>{5.0});
    EXPECT_EQ(driver().callsTo(DRV_LINE_COLOUR)[0].numbers, (std::vector<double>{200, 0, 0}));
    driver().clearCalls();
    // The line fields have not changed since the first apply. They are sent because the cache now
    // holds the edge's values, 4 against 2 for the type; without that, the device would go on
    // drawing plain lines in the edge's style.
    s.useEdge = 0;
    rend_ApplyLineAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()),
              (std::vector<int>{DRV_LINE_MODE, DRV_LINE_TYPE, DRV_LINE_WIDTH, DRV_LINE_COLOUR}));
    EXPECT_EQ(driver().callsTo(DRV_LINE_TYPE)[0].numbers, std::vector<double>{2});
}

TEST_F(RenderStateTest, EdgeGroupSendsTypeWidthColourVisibility) {
    RenderState s = lineState(3, 2.0, 1, 2, 3);
    rend_ApplyEdgeAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), (std::vector<int>{DRV_EDGE_TYPE, DRV_EDGE_WIDTH, DRV_EDGE_COLOUR,
                                                   DRV_EDGE_VISIBILITY}));
    driver().clearCalls();
    rend_ApplyEdgeAttrs(dev(), &s, rig.view());
    EXPECT_TRUE(driver().calls().empty());
}

TEST_F(RenderStateTest, UnfilledShapeSendsEmptyStyleOnceThenTheFilledStyle) {
    RenderState s;
    s.interiorStyle = 1;
    s.transparency = 1;
    s.useEdge = 0;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), (std::vector<int>{DRV_INTERIOR_STYLE, DRV_TRANSPARENCY}));
    EXPECT_EQ(driver().calls()[0].numbers, std::vector<double>{4});
    driver().clearCalls();
    // With useEdge 0 the fill group sends style 4 in place of the state's 1, and the cache has to
    // hold that 4. If it held 1, this repeat would send the style again, and the switch to a
    // filled shape below would find 1 already there and send no style.
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_TRUE(driver().calls().empty());
    s.useEdge = 1;
    s.fillColour[1] = 255;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), (std::vector<int>{DRV_INTERIOR_STYLE, DRV_FILL_COLOUR}));
    EXPECT_EQ(driver().calls()[0].numbers, std::vector<double>{1});
}

TEST_F(RenderStateTest, HatchIndexGoesOnlyWithTheHatchStyle) {
    RenderState s;
    s.useEdge = 1;
    s.interiorStyle = 1;
    s.hatchIndex = 5;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_EQ(driver().count(DRV_HATCH_INDEX), 0);
    s.interiorStyle = 3;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    ASSERT_EQ(driver().count(DRV_HATCH_INDEX), 1);
    EXPECT_EQ(driver().callsTo(DRV_HATCH_INDEX)[0].numbers, std::vector<double>{5});
}

TEST_F(RenderStateTest, HatchIndexesSwapAtQuarterTurns) {
    struct Case {
        int rotation;
        int hatch;
        int sent;
    };
    // Indexes 1 and 2 swap, as do 3 and 4, while 5 and 6 stay. An index outside 1 to 6 becomes 1
    // and is not swapped afterwards: 0 at 90 degrees gives 1, not 2. There is no swap at 0 and 180
    // degrees; 45 is treated like a quarter turn, so 2 gives 1.
    const Case cases[] = {{0, 2, 2},  {180, 3, 3}, {90, 1, 2}, {90, 2, 1}, {270, 3, 4}, {270, 4, 3},
                          {90, 5, 5}, {270, 6, 6}, {0, 7, 1},  {90, 0, 1}, {45, 2, 1}};
    for (const Case& c : cases) {
        dev()->rotation = c.rotation;
        EXPECT_EQ(rend_HatchForRotation(dev(), c.hatch), c.sent) << c.rotation << " " << c.hatch;
    }
}

TEST_F(RenderStateTest, EqualPatternsAreUnchangedAndTheSizeGoesWidthFirst) {
    Canvas* cell = canvas_Create(2, 2, 8);
    List* images = list_Create();
    list_Append(cell, images);
    Pattern* a = pat_New(cell, Point{4, 0}, Point{0, 6});
    Pattern* b = pat_New(cell, Point{4, 0}, Point{0, 6});
    RenderState s;
    s.useEdge = 1;
    s.interiorStyle = 2;
    s.transparency = 1;
    s.pattern = a;
    s.patternImages = images;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()),
              (std::vector<int>{DRV_INTERIOR_STYLE, DRV_PATTERN_INDEX, DRV_PATTERN_SIZE,
                                DRV_FILL_COLOUR, DRV_TRANSPARENCY}));
    EXPECT_EQ(driver().callsTo(DRV_PATTERN_INDEX)[0].numbers, std::vector<double>{1});
    // The width vector first, as the slot takes them.
    EXPECT_EQ(driver().callsTo(DRV_PATTERN_SIZE)[0].numbers, (std::vector<double>{4, 0, 0, 6}));
    driver().clearCalls();
    // b is another object with the same canvas and the same two vectors. No second size call
    // follows, so the patterns are compared by content and not by address.
    s.pattern = b;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_EQ(driver().count(DRV_PATTERN_SIZE), 0);
    pat_Release(a);
    pat_Release(b);
    list_Remove(cell, images);
    list_Free(images);
    canvas_Release(cell);
}

TEST_F(RenderStateTest, AuxiliaryColourIsComparedOnlyWhileOpaque) {
    RenderState s;
    s.useEdge = 1;
    s.interiorStyle = 1;
    s.transparency = 1;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    driver().clearCalls();
    // While the shape is transparent the auxiliary colour is not compared, so this change goes
    // unsent. It is not lost: setting transparency to 0 sends the colour right after the
    // transparency.
    s.auxColour[0] = 99;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_TRUE(driver().calls().empty());
    s.transparency = 0;
    rend_ApplyFillAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), (std::vector<int>{DRV_TRANSPARENCY, DRV_AUXILIARY_COLOUR}));
}

TEST_F(RenderStateTest, MarkerGroupSendsChangesOnly) {
    RenderState s;
    s.markerType = 3;
    s.markerSize = 7.5;
    s.markerColour[2] = 9;
    rend_ApplyMarkerAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()),
              (std::vector<int>{DRV_MARKER_TYPE, DRV_MARKER_SIZE, DRV_MARKER_COLOUR}));
    driver().clearCalls();
    rend_ApplyMarkerAttrs(dev(), &s, rig.view());
    EXPECT_TRUE(driver().calls().empty());
    s.markerSize = 8.0;
    rend_ApplyMarkerAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), std::vector<int>{DRV_MARKER_SIZE});
}

TEST_F(RenderStateTest, TextGroupSecondApplySendsOnlyFontAndOrientation) {
    RenderState s;
    s.charHeight = 12.0;
    s.charExpansion = 1.0;
    s.hAlign = 1;
    s.vAlign = 4;
    // A quarter turn in radians: the up vector is (cos, sin) = (0, 1), and the base vector, a
    // quarter turn clockwise from it, is (1, 0).
    s.upAngle = 1.5707963267948966;
    rend_ApplyTextAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()),
              (std::vector<int>{DRV_TEXT_FONT, DRV_CHAR_EXPANSION, DRV_CHAR_SPACING,
                                DRV_TEXT_COLOUR, DRV_CHAR_HEIGHT, DRV_CHAR_ORIENTATION,
                                DRV_TEXT_PATH, DRV_TEXT_ALIGNMENT}));
    EXPECT_EQ(driver().callsTo(DRV_TEXT_ALIGNMENT)[0].numbers,
              (std::vector<double>{1, 4, 1.0, 1.0}));
    const std::vector<Point> vectors = driver().callsTo(DRV_CHAR_ORIENTATION)[0].points;
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_NEAR(vectors[0].y, 1.0, 1e-12);  // the up vector first
    EXPECT_NEAR(vectors[1].x, 1.0, 1e-12);
    driver().clearCalls();
    // Font and orientation go out again though nothing changed, so the later change of vAlign adds
    // the alignment slot to those two.
    rend_ApplyTextAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), (std::vector<int>{DRV_TEXT_FONT, DRV_CHAR_ORIENTATION}));
    s.vAlign = 2;
    driver().clearCalls();
    rend_ApplyTextAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()),
              (std::vector<int>{DRV_TEXT_FONT, DRV_CHAR_ORIENTATION, DRV_TEXT_ALIGNMENT}));
}

TEST_F(RenderStateTest, EmptySlotsStillUpdateTheCache) {
    driver().empty(DRV_LINE_TYPE);
    RenderState s = lineState(2, 1.0, 0, 0, 0);
    // The type slot is empty here, yet the cache takes type 2 as if it had been sent. Once the
    // slot is filled again the same state sends the mode alone, so a driver that fills a slot late
    // needs a changed value or a reset to receive it.
    rend_ApplyLineAttrs(dev(), &s, rig.view());
    driver().fill({DRV_LINE_TYPE});
    driver().clearCalls();
    rend_ApplyLineAttrs(dev(), &s, rig.view());
    EXPECT_EQ(slotsOf(driver()), std::vector<int>{DRV_LINE_MODE});
}

TEST(RenderStateAccessors, FillStylesAndNullStates) {
    struct Case {
        int style;
        int hatch;
        int fill;
    };
    // Style 3 adds the hatch index, less one, to FILL_HATCH1: index 6 gives FILL_HATCH1 + 5.
    // Indexes 0 and 7 lie outside 1 to 6 and give 0. Style 4 and the out-of-range 9 both read as
    // FILL_EMPTY.
    const Case cases[] = {{-1, 1, 8},        {0, 1, FILL_HOLLOW}, {1, 1, FILL_SOLID},
                          {2, 1, 10},        {3, 1, FILL_HATCH1}, {3, 6, FILL_HATCH1 + 5},
                          {3, 7, 0},         {3, 0, 0},           {4, 1, FILL_EMPTY},
                          {9, 1, FILL_EMPTY}};
    for (const Case& c : cases) {
        RenderState s;
        s.interiorStyle = static_cast<std::int16_t>(c.style);
        s.hatchIndex = static_cast<std::int16_t>(c.hatch);
        EXPECT_EQ(rend_GetFillStyle(&s), c.fill) << c.style << " " << c.hatch;
    }
    // Starts at 7 so that the zero sum below proves the getter wrote black for a null state and
    // did not just hand the buffer back.
    std::int32_t rgb[3] = {7, 7, 7};
    EXPECT_EQ(rend_GetLineType(nullptr), 0);
    EXPECT_EQ(rend_GetLineWidth(nullptr), 1.0);
    EXPECT_EQ(rend_IsLineVisible(nullptr), 1);
    EXPECT_EQ(rend_GetFillStyle(nullptr), 0);
    EXPECT_EQ(rend_GetTransparency(nullptr), 0);
    EXPECT_EQ(rend_GetTextFont(nullptr), nullptr);
    EXPECT_EQ(rend_GetCharHeight(nullptr), 0.0);
    EXPECT_EQ(rend_GetCharExpansion(nullptr), 0.0);
    EXPECT_EQ(rend_GetCharBaseAngle(nullptr), 0.0);
    EXPECT_EQ(rend_GetLineColour(rgb, nullptr), rgb);
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 0);
    RenderState s = lineState(9, 2.0, 1, 2, 3);
    s.edgeType = 5;
    s.edgeWidth = 4.0;
    s.edgeColour[0] = 50;
    s.edgeVisible = 0;
    EXPECT_EQ(rend_GetLineType(&s), 0);
    s.useEdge = 1;
    EXPECT_EQ(rend_GetLineType(&s), 5);
    EXPECT_EQ(rend_GetLineWidth(&s), 4.0);
    EXPECT_EQ(rend_IsLineVisible(&s), 0);
    EXPECT_EQ(rend_GetLineColour(rgb, &s)[0], 50);
}

TEST_F(RenderStateTest, ResetClearsTheCacheAndForcesEveryGroup) {
    // A reference to the live cache, so the values read after the reset are the device's own.
    // SetUp has already reset it, so fields are spoiled first to give the second reset something
    // to undo.
    RenderState& c = dev()->lastState;
    c.lineType = 3;
    c.forceLine = 0;
    c.edgeVisible = 0;
    rend_ResetDeviceState(dev());
    EXPECT_EQ(c.lineType, 0);
    EXPECT_EQ(c.edgeVisible, 1);
    EXPECT_EQ(c.lineVisible, 1);
    EXPECT_EQ(c.applyAttributes, 1);
    EXPECT_EQ(c.forceMarker + c.forceLine + c.forceFill + c.forceEdge + c.forceText, 5);
}

// A copy of a state that holds decorations shares the arrays but never frees them: drawing a
// marker shape (a copy "without decorations") and the polygon of a decoration leave the
// working state's arrays alive, and the working state frees them once.
TEST_F(RenderStateTest, CopiesNeverFreeTheDecorations) {
    RenderState work = rend_CopyState(dev()->lastState);
    // rend_SetEndDecoration keeps this very pointer, so the array comes from mem_Alloc and is
    // given up to the working state; the test does not free it itself.
    auto* head = static_cast<Point*>(mem_Alloc(3 * sizeof(Point)));
    head[0] = {0, 0};
    head[1] = {4, 0};
    head[2] = {2, 3};
    rend_SetEndDecoration(&work, head, 3);
    RenderState copy = rend_CopyState(work);
    EXPECT_EQ(copy.endDecoration, nullptr);
    EXPECT_EQ(copy.endDecorationCount, 0);
    work.markerType = 2;
    work.markerSize = 4.0;
    Point at{10, 10};
    rend_DrawMarkerShape(dev(), &at, &work, rig.view());
    // The marker's segments carried no decoration; the polygon of one is drawn from the state.
    EXPECT_EQ(driver().count(DRV_POLYGON), 0);
    rend_DrawDecorations(dev(), &work, rig.view());
    ASSERT_EQ(driver().count(DRV_POLYGON), 1);
    EXPECT_EQ(work.endDecoration, head);
    EXPECT_EQ(work.endDecoration[2].y, 3.0);
    rend_FreeDecorations(&work);
    EXPECT_EQ(work.endDecoration, nullptr);
}

TEST_F(RenderStateTest, ScaledPatternImageIsCachedAndCapped) {
    // A 100 x 100 window on 200 x 100 pixels makes 2 pixels per unit across and 1 down, so the 10
    // x 30 pattern becomes 20 x 30.
    double window[4] = {0, 0, 100, 100};
    dev()->visibleWindow = window;
    dev()->drawSize = DeviceSize{200, 100};
    Canvas* cell = canvas_Create(2, 2, 8);
    Pattern* p = pat_New(cell, Point{10, 0}, Point{0, 30});
    Canvas* scaled = rend_GetScaledPatternImage(dev(), p);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->width, 20);
    EXPECT_EQ(scaled->height, 30);
    // Asking again at the same zoom returns the same canvas. It belongs to the pattern's cache, so
    // the test does not release it.
    EXPECT_EQ(rend_GetScaledPatternImage(dev(), p), scaled);
    // A zoom that makes the cell 5000 x 5000 pixels, past the cap: no device image is made.
    double deep[4] = {0, 0, 0.2, 0.6};
    dev()->visibleWindow = deep;
    EXPECT_EQ(rend_GetScaledPatternImage(dev(), p), nullptr);
    EXPECT_EQ(p->cachedImage, nullptr);
    pat_Release(p);
    canvas_Release(cell);
}

}  // namespace
