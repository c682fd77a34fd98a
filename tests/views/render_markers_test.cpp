/*
 * Checks which driver calls come out when markers and line ends are drawn. A recording driver logs
 * each call together with the render state it was given, and the tests compare that log after
 * emptying a slot, or making it refuse, to force the fallback. Both fixtures map picture units one
 * to one to pixels, so the expected coordinates can be worked out directly from the input. The
 * render state lives as long as the test and carries line-end decorations from one element to the
 * next, which is why the fixture frees them at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/point_list.h"
#include "kernel/model/primitive.h"
#include "tests/support/recording_driver.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/markers.h"
#include "views/primitives.h"
#include "views/render_attrs.h"
#include "views/view.h"

using qvtest::DriverCall;
using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

// Drops the calls whose slot lies between DRV_LINE_TYPE and DRV_LINE_MODE and keeps the text of
// the rest, in call order. The filter relies on the attribute slots forming one unbroken range.
std::vector<std::string> drawingLog(const RecordingDriver& driver) {
    std::vector<std::string> out;
    for (const DriverCall& c : driver.calls())
        if (c.slot < DRV_LINE_TYPE || c.slot > DRV_LINE_MODE) out.push_back(c.text);
    return out;
}

class MarkersTest : public ::testing::Test {
  protected:
    // A window of 200 by 200 on a draw area of the same size with scale 1 makes device coordinates
    // equal picture coordinates. The device state is reset before it is copied, so each test
    // starts from the same attributes.
    void SetUp() override {
        OutputDevice* d = dev();
        d->visibleWindow = window;
        d->drawSize = DeviceSize{200, 200};
        d->scaleX = d->scaleY = 1.0;
        rend_ResetDeviceState(d);
        state = rend_CopyState(d->lastState);
    }
    // Runs while the rig still exists, so the complete log of the test can be checked for
    // coordinates that are not finite.
    void TearDown() override {
        rend_FreeDecorations(&state);
        qvtest::expectFiniteCalls(rig.driver());
    }
    OutputDevice* dev() { return rig.device(); }
    RecordingDriver& driver() { return rig.driver(); }
    double window[4] = {0, 0, 200, 200};
    RenderRig rig;
    RenderState state;
};

TEST_F(MarkersTest, PolymarkerFallsBackToShapesWhenTheSlotIsEmptyOrRefuses) {
    MarkerAttributes* attrs = attr_NewMarker();
    attr_AddRef(attrs);
    attrs->markerType = 2;
    attrs->markerSize = 4.0;
    const Point pts[] = {{10, 10}, {50, 60}};
    PrimPoints* line = prim_NewPolyline(pts, 2);

    rend_DrawMarkers(rig.view(), dev(), nullptr, line, attrs, nullptr, &state);
    ASSERT_EQ(driver().count(DRV_POLYMARKER), 1);
    EXPECT_EQ(driver().count(DRV_POLYLINE), 0);
    // The marker attributes go to the driver before the markers themselves, since the slot draws
    // with whatever was set last.
    EXPECT_EQ(driver().slotSequence().front(), DRV_MARKER_TYPE);

    driver().clearCalls();
    driver().empty(DRV_POLYMARKER);
    rend_DrawMarkers(rig.view(), dev(), nullptr, line, attrs, nullptr, &state);
    // Marker type 2 is a plus of two strokes. Size 4 reaches 2 to each side, so the point (10,10)
    // gives (8,10) to (12,10) and (10,8) to (10,12).
    std::vector<std::string> shapes = drawingLog(driver());
    EXPECT_EQ(shapes,
              (std::vector<std::string>{
                  "POLYLINE n=2 (8,10) (12,10) state", "POLYLINE n=2 (10,8) (10,12) state",
                  "POLYLINE n=2 (48,60) (52,60) state", "POLYLINE n=2 (50,58) (50,62) state"}));

    driver().clearCalls();
    // An answer of 1 means the driver did not draw. The refused call is still logged, so the log
    // holds it plus the four strokes, and the comparison starts at the second entry.
    driver().fill({DRV_POLYMARKER}).answer(DRV_POLYMARKER, 1);
    rend_DrawMarkers(rig.view(), dev(), nullptr, line, attrs, nullptr, &state);
    std::vector<std::string> refused = drawingLog(driver());
    ASSERT_EQ(refused.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(refused.begin() + 1, refused.end()), shapes);

    prim_Destroy(line);
    attr_Release(attrs);
}

TEST_F(MarkersTest, AsteriskHasTwelveWholePixelSpokes) {
    state.markerType = 3;
    state.markerSize = 10.0;
    Point at{100, 100};
    rend_DrawMarkerShape(dev(), &at, &state, rig.view());
    std::vector<DriverCall> spokes = driver().callsTo(DRV_POLYLINE);
    ASSERT_EQ(spokes.size(), 12u);
    // Size 10 gives a radius of 5. The second spoke fits an angle of 30 degrees, where 5 * cos is
    // 4.33 and 5 * sin is 2.5, cut to whole offsets of 4 and 2.
    EXPECT_EQ(spokes[0].text, "POLYLINE n=2 (105,100) (95,100) state");
    EXPECT_EQ(spokes[1].text, "POLYLINE n=2 (104,102) (96,98) state");
    for (const DriverCall& s : spokes) {
        // Each spoke runs through the centre, so its two ends lie opposite each other and their
        // coordinates add up to twice 100, as in 104 + 96.
        EXPECT_EQ(s.points[0].x + s.points[1].x, 200.0);
        EXPECT_EQ(s.points[0].y + s.points[1].y, 200.0);
    }
}

TEST_F(MarkersTest, ShapesOfEachType) {
    state.markerSize = 6.0;
    state.markerColour[0] = 200;
    state.markerColourIndex = 7;
    Point at{20, 30};
    struct Case {
        int type;
        std::vector<std::string> log;
    };
    // Size 6 means 3 to each side of the point. Types 1 and 4 log the same circle and can be told
    // apart by the recorded state alone, which is checked after the loop. Types 0 and 6 draw
    // nothing.
    const Case cases[] = {
        {1, {"CIRCLE (20,30) 3 state"}},
        {2, {"POLYLINE n=2 (17,30) (23,30) state", "POLYLINE n=2 (20,27) (20,33) state"}},
        {4, {"CIRCLE (20,30) 3 state"}},
        {5, {"POLYLINE n=2 (17,27) (23,33) state", "POLYLINE n=2 (17,33) (23,27) state"}},
        {6, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        driver().clearCalls();
        state.markerType = static_cast<std::int16_t>(c.type);
        rend_DrawMarkerShape(dev(), &at, &state, rig.view());
        EXPECT_EQ(drawingLog(driver()), c.log) << c.type;
    }
    // A dot is a filled disc without edge; a circle an unfilled ring of the same size.
    driver().clearCalls();
    state.markerType = 1;
    rend_DrawMarkerShape(dev(), &at, &state, rig.view());
    DriverCall dot = driver().callsTo(DRV_CIRCLE)[0];
    EXPECT_EQ(dot.state.interiorStyle, 1);
    EXPECT_EQ(dot.state.edgeVisible, 0);
    EXPECT_EQ(dot.state.useEdge, 1);
    // The marker colour is passed on as the fill colour for a dot and as the edge colour for a
    // ring, because both use the ordinary circle slot.
    EXPECT_EQ(dot.state.fillColour[0], 200);
    EXPECT_EQ(dot.state.fillColourIndex, 7);
    driver().clearCalls();
    state.markerType = 4;
    rend_DrawMarkerShape(dev(), &at, &state, rig.view());
    DriverCall ring = driver().callsTo(DRV_CIRCLE)[0];
    EXPECT_EQ(ring.state.interiorStyle, 4);
    EXPECT_EQ(ring.state.edgeVisible, 1);
    EXPECT_EQ(ring.state.edgeColour[0], 200);
}

class LineEndsTest : public MarkersTest {
  protected:
    // Draws one polyline with the given line ends: 0 for none, 2 for the end, 3 for both. The
    // symbol gets an extra reference for the attributes, so the caller still has its own to
    // release afterwards.
    void drawLine(const std::vector<Point>& pts, int ends, PointList* symbol = nullptr) {
        GraphicAttributes* attrs = attr_NewGraphic();
        attr_AddRef(attrs);
        attrs->lineEnds = ends;
        attrs->lineEndSize = 6.0;
        attrs->lineEndSymbol = symbol;
        if (symbol) ptlist_AddRef(symbol);
        PrimPoints* line = prim_NewPolyline(pts.data(), static_cast<std::int32_t>(pts.size()));
        rend_DrawGraphic(rig.view(), dev(), nullptr, line, attrs, nullptr, &state);
        prim_Destroy(line);
        attr_Release(attrs);
    }
};

TEST_F(LineEndsTest, ArrowheadsAreFilledEndThenStartBeforeTheLine) {
    drawLine({{10, 50}, {100, 50}}, 3);
    std::vector<DriverCall> calls;
    // Both slots are gathered in one pass because callsTo looks at a single slot and would lose
    // the order between polygons and polyline.
    for (const DriverCall& c : driver().calls())
        if (c.slot == DRV_POLYGON || c.slot == DRV_POLYLINE) calls.push_back(c);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].slot, DRV_POLYGON);
    EXPECT_EQ(calls[1].slot, DRV_POLYGON);
    EXPECT_EQ(calls[2].slot, DRV_POLYLINE);
    // The end arrowhead's tip lies beyond the last point, the start one's before the first.
    EXPECT_EQ(calls[0].points.size(), 3u);
    // With size 6 the tips lie 4 beyond the line: 100 + 4 at the end and 10 - 4 at the start.
    EXPECT_NEAR(calls[0].points[0].x, 104.0, 1e-9);
    EXPECT_NEAR(calls[1].points[0].x, 6.0, 1e-9);
    EXPECT_EQ(calls[0].state.interiorStyle, 1);
    EXPECT_EQ(calls[0].state.useEdge, 1);
    EXPECT_EQ(calls[0].state.edgeVisible, 0);
    ASSERT_NE(state.endDecoration, nullptr);

    // The next element clears them: a plain line draws no arrowhead.
    driver().clearCalls();
    drawLine({{10, 80}, {100, 80}}, 0);
    EXPECT_EQ(driver().count(DRV_POLYGON), 0);
    EXPECT_EQ(state.endDecoration, nullptr);
    EXPECT_EQ(state.startDecoration, nullptr);
}

TEST_F(LineEndsTest, OnePointGetsNoDecorationAndSymbolsArePlaced) {
    // A single point gives no direction to align an arrowhead with, so none is drawn even though
    // both ends are asked for.
    drawLine({{10, 50}}, 3);
    EXPECT_EQ(driver().count(DRV_POLYGON), 0);
    driver().clearCalls();
    const Point shape[] = {{0, 0}, {-2, 1}, {-2, -1}};
    PointList* symbol = ptlist_NewFrom(shape, 3);
    drawLine({{10, 50}, {30, 50}}, 2, symbol);
    std::vector<DriverCall> polygons = driver().callsTo(DRV_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0].points.size(), 3u);
    // The symbol's origin lands on the last point and its negative x runs back along the line, so
    // -2 becomes 30 - 2 = 28. The line end size of 6 does not scale it.
    EXPECT_NEAR(polygons[0].points[0].x, 30.0, 1e-9);
    EXPECT_NEAR(polygons[0].points[1].x, 28.0, 1e-9);
    ptlist_Release(symbol);
}

}  // namespace
