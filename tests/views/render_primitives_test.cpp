/*
 * Checks how primitives are turned into driver calls: the fallback when a driver cannot draw a
 * curve, the attribute groups sent before a slot, the state built from graphic attributes, and the
 * mapping from picture to device coordinates. The fixture sets up a device with one pixel per unit
 * and a copied render state; a test then draws either through a curve function or through
 * rend_DrawGraphic and reads the recorded calls. Those calls keep the state they were given, so
 * temporary changes such as a hidden edge can be seen even after the shared state has been put
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/primitive.h"
#include "kernel/model/vector_picture.h"
#include "tests/support/recording_driver.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/primitives.h"
#include "views/render_attrs.h"
#include "views/render_map.h"
#include "views/view.h"

using qvtest::DriverCall;
using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

// Relies on the attribute slots lying next to each other from DRV_LINE_TYPE to DRV_LINE_MODE.
bool isAttributeSlot(int slot) {
    return slot >= DRV_LINE_TYPE && slot <= DRV_LINE_MODE;
}

// The drawing calls, without the attribute slots around them.
std::vector<std::string> drawingLog(const RecordingDriver& driver) {
    std::vector<std::string> out;
    for (const DriverCall& c : driver.calls())
        if (!isAttributeSlot(c.slot)) out.push_back(c.text);
    return out;
}

// Holds one reference to fresh graphic attributes for the length of a scope, so they are released
// even when an ASSERT leaves the test early. The member is initialised before the constructor body
// runs, so the reference is taken on an existing object.
struct Attrs {
    GraphicAttributes* a = attr_NewGraphic();
    Attrs() { attr_AddRef(a); }
    ~Attrs() { attr_Release(a); }
};

class PrimitivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One device pixel per picture unit, picture y down, window 0..100.
        OutputDevice* d = dev();
        // The device points at the fixture's own array, so a test that later writes to window
        // changes what the device sees without setting it again.
        d->visibleWindow = window;
        d->drawSize = DeviceSize{100, 100};
        d->scaleX = d->scaleY = 1.0;
        d->rotation = 0;
        d->mirrorX = d->mirrorY = 0;
        rend_ResetDeviceState(d);
        state = rend_CopyState(d->lastState);
        // Lines, edges and a solid interior are switched on so that neither outlines nor fills are
        // suppressed unless a test asks for it.
        state.lineVisible = state.edgeVisible = 1;
        state.interiorStyle = 1;
    }
    void TearDown() override {
        rend_FreeDecorations(&state);
        qvtest::expectFiniteCalls(rig.driver());
    }
    OutputDevice* dev() { return rig.device(); }
    RecordingDriver& driver() { return rig.driver(); }
    double window[4] = {0, 0, 100, 100};
    RenderRig rig;
    RenderState state;
};

// A curve drawn by a driver whose slot is empty, answers 1, or is skipped for primitivesOff:
// the same approximation each time.
struct CurveCase {
    // Becomes the suffix of the generated test name, so it has to be unique and made of characters
    // that GoogleTest accepts there.
    const char* name;
    int slot;
    const char* approximation;  // the drawing slot of the fallback
    std::function<void(OutputDevice*, RenderState*, View*)> draw;
};

class CurveFallbackTest : public PrimitivesTest, public ::testing::WithParamInterface<CurveCase> {};

const Point kC{50, 50};
// For the ellipses these are points on the outline, 20 to the right of the centre and 10 below it
// in device terms, not lengths or directions. The arcs take kRight and kUp as directions from the
// centre.
const Point kD1{70, 50};
const Point kD2{50, 60};
const Point kRight{1, 0};
const Point kUp{0, 1};
// The three arc points each lie 20 away from (50,50), so the circle through them has that centre
// and radius.
const Point kA{30, 50};
const Point kM{50, 30};
const Point kB{70, 50};

// The integer before the state chooses the form: -1 draws an open arc, which falls back to a
// polyline, while 0 and 1 close it and fall back to a polygon. Circle and ellipse have no open
// form.
const CurveCase kCurves[] = {
    {"circle", DRV_CIRCLE, "POLYGON",
     [](OutputDevice* d, RenderState* s, View* v) { rend_Circle(d, &kC, 10.0, s, v); }},
    {"ellipse", DRV_ELLIPSE, "POLYGON",
     [](OutputDevice* d, RenderState* s, View* v) { rend_Ellipse(d, &kC, &kD1, &kD2, s, v); }},
    {"ellipticalArc", DRV_ELLIPTICAL_ARC, "POLYLINE",
     [](OutputDevice* d, RenderState* s, View* v) {
         rend_EllipticalArc(d, &kC, &kD1, &kD2, &kRight, &kUp, -1, s, v);
     }},
    {"ellipticalArcClosed", DRV_ELLIPTICAL_ARC_CLOSE, "POLYGON",
     [](OutputDevice* d, RenderState* s, View* v) {
         rend_EllipticalArc(d, &kC, &kD1, &kD2, &kRight, &kUp, 0, s, v);
     }},
    {"arcCentre", DRV_ARC_CENTRE, "POLYLINE",
     [](OutputDevice* d, RenderState* s, View* v) {
         rend_ArcCentre(d, &kC, 10.0, &kRight, &kUp, -1, s, v);
     }},
    {"arcCentreClosed", DRV_ARC_CENTRE_CLOSE, "POLYGON",
     [](OutputDevice* d, RenderState* s, View* v) {
         rend_ArcCentre(d, &kC, 10.0, &kRight, &kUp, 1, s, v);
     }},
};

TEST_P(CurveFallbackTest, EmptySlotAnswerOneAndPrimitivesOffApproximateAlike) {
    const CurveCase& c = GetParam();
    driver().empty(c.slot);
    c.draw(dev(), &state, rig.view());
    std::vector<std::string> empty = drawingLog(driver());
    ASSERT_EQ(empty.size(), 1u);
    // A search with rfind from position 0 can match at the very start alone, so this tests that
    // the text begins with the expected slot name.
    EXPECT_EQ(empty[0].rfind(c.approximation, 0), 0u) << empty[0];

    driver().clearCalls();
    driver().fill({c.slot}).answer(c.slot, 1);
    c.draw(dev(), &state, rig.view());
    std::vector<std::string> refused = drawingLog(driver());
    // The refused call is recorded as well, so the log holds the curve slot first and the
    // approximation second. The latter has to equal the one made for an empty slot.
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(driver().calls().empty() ? -1 : driver().count(c.slot), 1);
    EXPECT_EQ(refused[1], empty[0]);

    driver().clearCalls();
    driver().answer(c.slot, 0);
    // The slot would now answer 0 and draw, so an unchanged approximation proves that
    // primitivesOff keeps it from being called.
    dev()->primitivesOff = 1;
    c.draw(dev(), &state, rig.view());
    EXPECT_EQ(drawingLog(driver()), empty);

    driver().clearCalls();
    dev()->primitivesOff = 0;
    // The counter-check: with the flag cleared and a driver that draws, the curve slot is called
    // once and no approximation follows.
    c.draw(dev(), &state, rig.view());
    std::vector<std::string> drawn = drawingLog(driver());
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(driver().count(c.slot), 1);
}

INSTANTIATE_TEST_SUITE_P(Curves, CurveFallbackTest, ::testing::ValuesIn(kCurves),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrimitivesTest, CurveSlotsApplyTheirGroupsInOrder) {
    struct Case {
        int slot;
        std::vector<int> groups;  // the first attribute slot of each group sent, in order
        std::function<void(OutputDevice*, RenderState*, View*)> draw;
    };
    // The order of the groups differs between slots: circle and closed centre arc send the
    // interior first, while closed elliptical and three-point arcs send the edge first. An open
    // arc has neither and sends the line group.
    const std::vector<Case> cases = {
        {DRV_CIRCLE,
         {DRV_INTERIOR_STYLE, DRV_EDGE_TYPE},
         [](OutputDevice* d, RenderState* s, View* v) { rend_Circle(d, &kC, 5, s, v); }},
        {DRV_ELLIPTICAL_ARC_CLOSE,
         {DRV_EDGE_TYPE, DRV_INTERIOR_STYLE},
         [](OutputDevice* d, RenderState* s, View* v) {
             rend_EllipticalArc(d, &kC, &kD1, &kD2, &kRight, &kUp, 1, s, v);
         }},
        {DRV_ARC_3PT_CLOSE,
         {DRV_EDGE_TYPE, DRV_INTERIOR_STYLE},
         [](OutputDevice* d, RenderState* s, View* v) {
             rend_Arc3Point(d, &kA, &kM, &kB, 0, s, v);
         }},
        {DRV_ARC_CENTRE_CLOSE,
         {DRV_INTERIOR_STYLE, DRV_EDGE_TYPE},
         [](OutputDevice* d, RenderState* s, View* v) {
             rend_ArcCentre(d, &kC, 5, &kRight, &kUp, 0, s, v);
         }},
        {DRV_ARC_3PT,
         {DRV_LINE_MODE},
         [](OutputDevice* d, RenderState* s, View* v) {
             rend_Arc3Point(d, &kA, &kM, &kB, -1, s, v);
         }},
    };
    for (const Case& c : cases) {
        // Without the reset a case would start from the attributes the previous case left on the
        // device, and the groups it is expected to send would depend on the order of the table.
        rend_ResetDeviceState(dev());
        driver().clearCalls();
        c.draw(dev(), &state, rig.view());
        std::vector<int> sequence = driver().slotSequence();
        ASSERT_FALSE(sequence.empty());
        // The drawing call comes last, after the attributes it depends on.
        EXPECT_EQ(sequence.back(), c.slot);
        std::vector<int> firsts;
        // One slot stands for each group, so the long sequence shrinks to the order of the groups,
        // with a group that was sent twice showing up twice.
        for (int s : sequence)
            if (s == DRV_INTERIOR_STYLE || s == DRV_EDGE_TYPE || s == DRV_LINE_MODE)
                firsts.push_back(s);
        EXPECT_EQ(firsts, c.groups) << RecordingDriver::slotName(c.slot);
    }
}

TEST_F(PrimitivesTest, ThreePointArcTriesTheCentreFormThenPolyline) {
    driver().empty(DRV_ARC_3PT);
    rend_Arc3Point(dev(), &kA, &kM, &kB, -1, &state, rig.view());
    ASSERT_EQ(driver().count(DRV_ARC_CENTRE), 1);
    // The recorded numbers are the centre at 0 and 1, the start and end vectors at 2 to 5, and the
    // radius at 6.
    std::vector<double> n = driver().callsTo(DRV_ARC_CENTRE)[0].numbers;
    EXPECT_NEAR(n[0], 50.0, 1e-9);  // centre
    EXPECT_NEAR(n[1], 50.0, 1e-9);
    EXPECT_NEAR(n[6], 20.0, 1e-9);  // radius
    driver().clearCalls();
    // Now both arc slots are empty, so the last stage is left: a single polyline and no other
    // drawing call.
    driver().empty(DRV_ARC_CENTRE);
    rend_Arc3Point(dev(), &kA, &kM, &kB, -1, &state, rig.view());
    EXPECT_EQ(drawingLog(driver()).size(), 1u);
    EXPECT_EQ(driver().count(DRV_POLYLINE), 1);
    // Points on one line make no arc once the first slot did not draw it.
    driver().clearCalls();
    Point onLine[3] = {{0, 0}, {10, 10}, {20, 20}};
    rend_Arc3Point(dev(), &onLine[0], &onLine[1], &onLine[2], -1, &state, rig.view());
    EXPECT_TRUE(drawingLog(driver()).empty());
}

TEST_F(PrimitivesTest, CentreArcWithEqualVectorsIsACircle) {
    // Equal start and end directions are taken as a full turn and not as an arc of no length, even
    // though -1 asks for an open arc.
    rend_ArcCentre(dev(), &kC, 8.0, &kRight, &kRight, -1, &state, rig.view());
    EXPECT_EQ(driver().count(DRV_CIRCLE), 1);
    EXPECT_EQ(driver().count(DRV_ARC_CENTRE), 0);
}

TEST_F(PrimitivesTest, OneMirrorFlagExchangesTheCentreArcVectors) {
    Attrs attrs;
    PrimArcCentre* arc = prim_NewArcCentre(Point{50, 50}, 10.0, Point{1, 0}, Point{0, 1}, -1);
    rend_DrawGraphic(rig.view(), dev(), nullptr, arc, attrs.a, nullptr, &state);
    std::vector<double> plain = driver().callsTo(DRV_ARC_CENTRE)[0].numbers;
    EXPECT_EQ((std::vector<double>{plain[2], plain[3], plain[4], plain[5]}),
              (std::vector<double>{1, 0, 0, 1}));
    driver().clearCalls();
    dev()->mirrorY = 1;
    // Mirroring one axis reverses the sense in which an arc runs. Exchanging the two vectors makes
    // the driver sweep the same part of the circle again; otherwise it would draw the remainder.
    // The -0.0 in the expected values compares equal to 0.0, so the sign of the zero does not
    // matter.
    rend_DrawGraphic(rig.view(), dev(), nullptr, arc, attrs.a, nullptr, &state);
    std::vector<double> mirrored = driver().callsTo(DRV_ARC_CENTRE)[0].numbers;
    // Turned by the mirror (y negated), then start and end exchanged.
    EXPECT_EQ((std::vector<double>{mirrored[2], mirrored[3], mirrored[4], mirrored[5]}),
              (std::vector<double>{0, -1, 1, -0.0}));
    prim_Destroy(arc);
}

TEST_F(PrimitivesTest, FilledPolylineIsAPolygonWithoutEdgesThenTheLine) {
    Attrs attrs;
    attrs.a->interiorStyle = FILL_SOLID;
    const Point pts[] = {{10, 10}, {40, 10}, {40, 40}};
    PrimPoints* line = prim_NewPolyline(pts, 3);
    rend_DrawGraphic(rig.view(), dev(), nullptr, line, attrs.a, nullptr, &state);
    std::vector<DriverCall> polygons = driver().callsTo(DRV_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    // The fill closes the shape from (40,40) back to (10,10), but the polyline has no such side.
    // Hiding the edge keeps it from being stroked, and the separate line call then draws the two
    // real segments.
    EXPECT_EQ(polygons[0].state.edgeVisible, 0);
    EXPECT_EQ(drawingLog(driver()),
              (std::vector<std::string>{"POLYGON n=3 (10,10) (40,10) (40,40) state",
                                        "POLYLINE n=3 (10,10) (40,10) (40,40) state"}));
    // The edge was hidden for the polygon call alone; the caller's state has its old value back.
    EXPECT_EQ(state.edgeVisible, 1);
    prim_Destroy(line);
}

TEST_F(PrimitivesTest, RectanglesAreFivePointOutlinesOrPolygons) {
    Attrs attrs;
    // Four corners become five points because the first is repeated to close the outline. The
    // filled form passes the same five points to the polygon slot.
    const Point corners[4] = {{10, 10}, {10, 20}, {30, 20}, {30, 10}};
    PrimQuad* quad = prim_NewQuad(corners);
    rend_DrawGraphic(rig.view(), dev(), nullptr, quad, attrs.a, nullptr, &state);
    EXPECT_EQ(
        drawingLog(driver()),
        std::vector<std::string>{"POLYLINE n=5 (10,10) (10,20) (30,20) (30,10) (10,10) state"});
    driver().clearCalls();
    attrs.a->interiorStyle = 4;  // hatch code: filled
    rend_DrawGraphic(rig.view(), dev(), nullptr, quad, attrs.a, nullptr, &state);
    EXPECT_EQ(
        drawingLog(driver()),
        std::vector<std::string>{"POLYGON n=5 (10,10) (10,20) (30,20) (30,10) (10,10) state"});
    prim_Destroy(quad);
}

TEST_F(PrimitivesTest, StateFromGraphicAttributes) {
    struct Case {
        int fill;
        int style;
        int hatch;
    };
    // Fill codes 2 and 7 give style 3 with a hatch index one lower than the code, so 7 becomes
    // hatch 6. Code 1 gives style 1, 8 gives -1 and 9 gives 0. Codes 0 and 11 both end at style 4,
    // and outside the hatches the index stays 1.
    const Case cases[] = {{1, 1, 1}, {2, 3, 1}, {7, 3, 6}, {8, -1, 1},
                          {9, 0, 1}, {0, 4, 1}, {11, 4, 1}};
    Attrs attrs;
    attrs.a->lineType = 7;
    attrs.a->lineWidth = 3.0;
    attrs.a->lineColor = ColorSpec{CLR_INDEXED, 4, 10, 20, 30};
    attrs.a->fillColor = ColorSpec{CLR_DIRECT, 0, 1, 2, 3};
    attrs.a->edgeVisible = 0;
    for (const Case& c : cases) {
        attrs.a->interiorStyle = c.fill;
        rend_SetStateFromAttributes(dev(), nullptr, attrs.a, &state, 1);
        EXPECT_EQ(state.interiorStyle, c.style) << c.fill;
        EXPECT_EQ(state.hatchIndex, c.hatch) << c.fill;
    }
    // The line type of 7 is not passed on; line and edge both come out as type 1.
    EXPECT_EQ(state.lineType, 1);
    EXPECT_EQ(state.edgeType, 1);
    EXPECT_EQ(state.lineWidth, 3.0);
    // The edge has no colour of its own here: red, green, blue and index are taken over from the
    // line colour.
    EXPECT_EQ(state.edgeColour[2], 30);
    EXPECT_EQ(state.edgeColourIndex, 4);
    EXPECT_EQ(state.fillColour[1], 2);
    // Hiding the edge in the attributes does not hide the line; the two flags are kept apart.
    EXPECT_EQ(state.edgeVisible, 0);
    EXPECT_EQ(state.lineVisible, 1);
    EXPECT_EQ(state.useEdge, 1);
    // Overlay colours stay.
    state.keepColours = 1;
    // The attribute colour changes to 99 while the state has to stay at the 10 copied earlier,
    // which shows that keepColours stops the copying.
    attrs.a->lineColor.red = 99;
    rend_SetStateFromAttributes(dev(), nullptr, attrs.a, &state, 0);
    EXPECT_EQ(state.lineColour[0], 10);
    // A hatch at 90 degrees is turned.
    dev()->rotation = 90;
    attrs.a->interiorStyle = 3;  // hatch index 2
    rend_SetStateFromAttributes(dev(), nullptr, attrs.a, &state, 1);
    // Code 3 would give hatch index 2 on an unturned device; at a quarter turn it is exchanged for
    // index 1, so the hatch lines turn with the picture.
    EXPECT_EQ(state.hatchIndex, 1);
}

TEST_F(PrimitivesTest, SizesInScaledAndAbsoluteModes) {
    VectorPicture* picture = pic_Create();
    picture->markerSizeMode = 1;
    picture->lineWidthMode = 0;
    window[2] = 50;  // two device pixels per unit along x
    EXPECT_EQ(rend_MarkerSizeToDevice(dev(), picture, 2.0), 10.0);
    // Width mode 0 counts in picture units: 2.0 * 100 / 50 = 4. The device's scaleX is still 1.0,
    // so the ratio comes from the draw area and the window. Without a picture the width is passed
    // through unchanged.
    EXPECT_EQ(rend_LineWidthToDevice(dev(), picture, 2.0), 4.0);
    EXPECT_EQ(rend_LineWidthToDevice(dev(), nullptr, 2.0), 2.0);
    dev()->scaledSizeFactor = 3.0;
    picture->edgeWidthMode = 1;
    // Width mode 1 multiplies by the device's scaled size factor, 2.0 * 3.0 = 6, whatever the
    // window is.
    EXPECT_EQ(rend_EdgeWidthToDevice(dev(), picture, 2.0), 6.0);
    pic_Destroy(picture);
}

TEST_F(PrimitivesTest, MappingAtEveryQuarterTurn) {
    // Window 0..100 x 0..50 on a 200 x 100 area at origin (10, 5), scroll (1, 2).
    window[3] = 50;
    dev()->origin = DevicePoint{10, 5};
    dev()->scrollOffset = DevicePoint{1, 2};
    struct Case {
        int rotation, mirrorX, mirrorY;
        Point in;
        Point out;
    };
    // Each expected value starts with origin plus scroll, 10 + 1 = 11 and 5 + 2 = 7, followed by
    // the scaled coordinate. Mirrored directions are measured back from the far edge of 200 or
    // 100. Mirroring both axes gives the same point as turning by 180 degrees.
    const Case cases[] = {
        {0, 0, 0, {50, 10}, {11 + 100, 7 + 20}},
        {0, 1, 1, {50, 10}, {11 + 200 - 100, 7 + 100 - 20}},
        {180, 0, 0, {50, 10}, {11 + 200 - 100, 7 + 100 - 20}},
        // At 90 degrees picture x decides device y, measured from the far edge.
        {90, 0, 0, {50, 10}, {11 + 20, 7 + 100 - 50}},
        {270, 0, 0, {50, 10}, {11 + 100 - 20, 7 + 50}},
    };
    for (const Case& c : cases) {
        dev()->rotation = c.rotation;
        dev()->mirrorX = c.mirrorX;
        dev()->mirrorY = c.mirrorY;
        bool turned = c.rotation == 90 || c.rotation == 270;
        // After a quarter turn the picture's width of 100 runs along the device's height of 100,
        // giving scaleX 1.0, and its height of 50 along the device's width of 100, giving scaleY
        // 2.0. Both factors stay tied to the picture's axes, not the device's.
        dev()->drawSize = turned ? DeviceSize{100, 100} : DeviceSize{200, 100};
        dev()->scaleX = turned ? 1.0 : 2.0;
        dev()->scaleY = 2.0;
        Point out;
        ASSERT_EQ(rend_MapPoint(dev(), &c.in, &out), 0);
        EXPECT_DOUBLE_EQ(out.x, c.out.x) << c.rotation;
        EXPECT_DOUBLE_EQ(out.y, c.out.y) << c.rotation;
    }
    dev()->rotation = 45;
    // The preset value of 7 shows that an angle other than a quarter turn fails without touching
    // the output point.
    Point out{7, 7};
    EXPECT_EQ(rend_MapPoint(dev(), &cases[0].in, &out), 1);
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(rend_MapPoints(dev(), &cases[0].in, 1), nullptr);
}

TEST_F(PrimitivesTest, PolygonSetOfNestedSquaresFillsAsOnePolygon) {
    driver().empty(DRV_POLYGON_SET);
    const Point pts[] = {{0, 0},   {40, 0},  {40, 40}, {0, 40},
                         {10, 10}, {20, 10}, {20, 20}, {10, 20}};
    // In each flag, 1 means that the side leaving this point is visible and 2 marks the last point
    // of a contour. So 3 ends a contour and draws the side back to its first point.
    const std::int32_t flags[] = {1, 1, 1, 3, 1, 1, 1, 3};
    rend_PolygonSet(dev(), pts, flags, 8, &state, rig.view());
    std::vector<DriverCall> polygons = driver().callsTo(DRV_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    const std::vector<Point>& p = polygons[0].points;
    // Each square of four points gets its first point repeated, 5 + 5 = 10. Chaining the contours
    // in one polygon creates joins that are not real sides, which is why edge and line are both
    // hidden in its state.
    ASSERT_EQ(p.size(), 10u);  // the outer square closed, then the inner one closed
    EXPECT_EQ(p[0].x, 0);
    EXPECT_EQ(p[4].x, 0);
    EXPECT_EQ(p[5].x, 10);
    EXPECT_EQ(p[9].x, 10);
    EXPECT_EQ(polygons[0].state.edgeVisible, 0);
    EXPECT_EQ(polygons[0].state.lineVisible, 0);
    std::vector<DriverCall> edges = driver().callsTo(DRV_DISJOINT_POLYLINE);
    ASSERT_EQ(edges.size(), 1u);
    // The visible sides are drawn separately as point pairs: eight sides with two points each make
    // 16.
    EXPECT_EQ(edges[0].points.size(), 16u);
    EXPECT_EQ(edges[0].state.useEdge, 0);
}

TEST_F(PrimitivesTest, PolygonSetEdgesFollowTheFlags) {
    driver().empty(DRV_POLYGON_SET);
    // Style 4 leaves the interior unfilled, so no polygon may appear and just the visible sides
    // are drawn.
    state.interiorStyle = 4;
    const Point pts[] = {{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        std::int32_t flags[3];
        std::vector<double> edges;
    };
    // The first set ends with 2, so it has the sides 0 to 1 and 1 to 2 but no closing one. In the
    // second, the 0 hides the side from point 1 to point 2, while the 3 draws the one from point 2
    // back to the start.
    const Case cases[] = {{{1, 1, 2}, {0, 0, 10, 0, 10, 0, 10, 10}},
                          {{1, 0, 3}, {0, 0, 10, 0, 10, 10, 0, 0}}};
    for (const Case& c : cases) {
        driver().clearCalls();
        rend_PolygonSet(dev(), pts, c.flags, 3, &state, rig.view());
        EXPECT_EQ(driver().count(DRV_POLYGON), 0);
        std::vector<DriverCall> lines = driver().callsTo(DRV_DISJOINT_POLYLINE);
        ASSERT_EQ(lines.size(), 1u);
        // The first recorded number is not a coordinate, so the comparison begins after it.
        std::vector<double> n(lines[0].numbers.begin() + 1, lines[0].numbers.end());
        EXPECT_EQ(n, c.edges);
    }
    // The slot, when it draws, takes the whole set.
    driver().clearCalls();
    driver().fill({DRV_POLYGON_SET});
    rend_PolygonSet(dev(), pts, cases[0].flags, 3, &state, rig.view());
    EXPECT_EQ(drawingLog(driver()).size(), 1u);
}

TEST_F(PrimitivesTest, PointElementsAndTheirXorSquare) {
    // Four equal corners shrink the rectangle to a single point, which is what the point slot
    // receives.
    const Point corners[4] = {{5, 6}, {5, 6}, {5, 6}, {5, 6}};
    PrimQuad* quad = prim_NewQuad(corners);
    rend_DrawPointElement(rig.view(), dev(), nullptr, quad, nullptr, nullptr, &state);
    EXPECT_EQ(drawingLog(driver()), std::vector<std::string>{"POINT (5,6) state"});
    driver().clearCalls();
    quad->flags |= PRIM_FLAG_XOR;
    rend_DrawPointElement(rig.view(), dev(), nullptr, quad, nullptr, nullptr, &state);
    // With the XOR flag a closed square of 32 pixels a side is drawn from the point instead: 5 +
    // 32 = 37 and 6 + 32 = 38.
    EXPECT_EQ(drawingLog(driver()),
              std::vector<std::string>{"POLYLINE n=5 (5,6) (37,6) (37,38) (5,38) (5,6) state"});
    prim_Destroy(quad);
}

// A device whose scale is not finite (a window without width) maps to coordinates no driver
// may receive: nothing reaches the drawing slots.
TEST_F(PrimitivesTest, NonFiniteCoordinatesNeverReachTheDriver) {
    dev()->scaleX = std::numeric_limits<double>::infinity();
    Attrs attrs;
    const Point pts[] = {{10, 10}, {40, 10}};
    PrimPoints* line = prim_NewPolyline(pts, 2);
    rend_DrawGraphic(rig.view(), dev(), nullptr, line, attrs.a, nullptr, &state);
    // The circle is tested next to the polyline because it passes a centre and a radius instead of
    // a list of points. The log leaves out attribute slots, so those may still have been called.
    PrimCircle* circle = prim_NewCircle(&pts[0], 5.0);
    rend_DrawGraphic(rig.view(), dev(), nullptr, circle, attrs.a, nullptr, &state);
    EXPECT_TRUE(drawingLog(driver()).empty());
    prim_Destroy(line);
    prim_Destroy(circle);
}

}  // namespace
