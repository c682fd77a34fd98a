/*
 * Draws small in-memory documents through a recording driver and checks which driver slots are
 * called, in what order and with which values. The usual path is to build pictures, show the
 * document through the rig, clear the calls that showing made, draw, and read the log. The
 * clearing matters, because counts and positions in the log are compared exactly. Most checks draw
 * through view_DrawOnDeviceRect; a few call the rend_ functions directly to see their answers. The
 * loader test also passes state through two globals, since its loader receives only the picture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/document.h"
#include "kernel/model/attributes.h"
#include "kernel/model/element.h"
#include "kernel/model/primitive.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/list.h"
#include "tests/support/recording_driver.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/layout.h"
#include "views/pictures.h"
#include "views/render_attrs.h"
#include "views/traversal.h"
#include "views/view.h"
#include "views/view_draw.h"

using qvtest::DriverCall;
using qvtest::FakeDocument;
using qvtest::makeVectorPicture;
using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

// The slots whose order is compared. Calls to other slots are dropped by pageLog, so they can come
// and go without disturbing the expected sequences.
const std::vector<int> kPageSlots = {
    DRV_RESET,    DRV_BEGIN_PAGE, DRV_END_PAGE, DRV_SET_CLIP, DRV_BEGIN_VIEW,     DRV_END_VIEW,
    DRV_POLYLINE, DRV_POLYGON,    DRV_IMAGE,    DRV_SET_XOR,  DRV_BEGIN_OVERLAYS, DRV_END_OVERLAYS};

// The outer loop walks the calls, so the result keeps their order; no slot is listed twice, so a
// call gives at most one entry.
std::vector<int> pageLog(const RecordingDriver& driver) {
    std::vector<int> out;
    for (int s : driver.slotSequence())
        for (int k : kPageSlots)
            if (s == k) out.push_back(s);
    return out;
}

// The box is filled in by hand from the two end points. With validBox false the numbers stay in
// place but are marked as not to be used, which is how a test gets an element that cannot be
// culled by position.
PrimPoints* line(double x0, double y0, double x1, double y1, bool validBox = true) {
    const Point pts[] = {{x0, y0}, {x1, y1}};
    PrimPoints* p = prim_NewPolyline(pts, 2);
    p->box = Box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    prim_SetBoxValid(p, validBox ? 1 : 0);
    return p;
}

Canvas* greyCanvas(int w, int h) {
    Canvas* c = canvas_Create(w, h, 8);
    c->polarity = CANVAS_POL_GREY;
    return c;
}

// A vector layer of 200 x 100 units shown 1:1 in a 200 x 100 window.
class TraversalTest : public ::testing::Test {
  protected:
    void show(Document* doc) { rig.show(doc, 200, 100); }
    RecordingDriver& driver() { return rig.driver(); }
    OutputDevice* dev() { return rig.device(); }
    // Runs after each test while the rig still exists, and covers the calls recorded since the
    // last clearCalls.
    void TearDown() override { qvtest::expectFiniteCalls(rig.driver()); }
    RenderRig rig;
};

// Each layer gets a page of its own, opened and closed by a clip call, while the reset comes once,
// before the first page.
TEST_F(TraversalTest, CanvasAndVectorLayersMakeTwoPagesWithOneReset) {
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    qvtest::addElement(vector, line(10, 10, 50, 10), attr_NewGraphic());
    Canvas* canvas = greyCanvas(200, 100);
    show(qvtest::makeDocument({{canvas, vector}}));
    // With the stretching and mapping slots emptied, the canvas has to arrive through DRV_IMAGE,
    // the one image slot that pageLog keeps.
    driver().empty(DRV_IMAGE_STRETCH).empty(DRV_IMAGE_MAPPED);
    driver().clearCalls();
    EXPECT_EQ(view_DrawOnDeviceRect(rig.view(), nullptr, rig.index()), 1);
    EXPECT_EQ(pageLog(driver()),
              (std::vector<int>{DRV_BEGIN_VIEW, DRV_RESET, DRV_BEGIN_PAGE, DRV_SET_CLIP, DRV_IMAGE,
                                DRV_SET_CLIP, DRV_END_PAGE, DRV_BEGIN_PAGE, DRV_SET_CLIP,
                                DRV_POLYLINE, DRV_SET_CLIP, DRV_END_PAGE, DRV_END_VIEW}));
    DriverCall page = driver().callsTo(DRV_BEGIN_PAGE)[0];
    EXPECT_EQ(page.numbers, (std::vector<double>{0, 0, 200, 100}));
    EXPECT_EQ(driver().callsTo(DRV_SET_CLIP)[0].text, "SET_CLIP null");
    EXPECT_EQ(dev()->changed, 0);
}

// Set only around the draw in the next test; null at other times, which loadOneLine takes as
// "callback not gone".
FakeDocument* loadingDocument = nullptr;
bool callbackGoneAtLoad = false;

// Samples the document's callback at the moment of loading, then adds one line and marks the
// picture loaded itself.
int loadOneLine(VectorPicture* picture) {
    callbackGoneAtLoad = loadingDocument && loadingDocument->callback == nullptr;
    qvtest::addElement(picture, line(0, 0, 20, 20), attr_NewGraphic());
    picture->loaded = 1;
    return 0;
}

// The load must happen inside rend_DrawPicture: a load during show() would find loadingDocument
// null and leave the flag false. The line added by the loader must be drawn by that same call.
TEST_F(TraversalTest, UnloadedVectorLayerIsLoadedWithoutProgressFirst) {
    FakeDocument* doc = qvtest::makeFakeDocument();
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    vector->loaded = 0;
    vector->loadElements = loadOneLine;
    doc->addPicture(vector);
    doc->complete = 1;
    show(doc);
    // A callback is installed after showing, so finding null in the loader proves that drawing
    // took it away for the load.
    doc->callback = [](int, void*, void*, void*) { return 0; };
    loadingDocument = doc;
    driver().clearCalls();
    rend_DrawPicture(rig.view(), doc, view_GetPictureAt(rig.view(), -1), nullptr, dev());
    loadingDocument = nullptr;
    EXPECT_TRUE(callbackGoneAtLoad);
    EXPECT_EQ(driver().count(DRV_POLYLINE), 1);
}

// Each line has its own y, which tells the survivors apart: 10 is visible, 20 hidden, 30 outside
// the window, and 40 outside but without a valid box, so it is still sent.
TEST_F(TraversalTest, CullingByHiddenFlagAndBox) {
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    qvtest::addElement(vector, line(10, 10, 20, 10), attr_NewGraphic());  // drawn
    PrimPoints* hidden = line(10, 20, 20, 20);
    hidden->flags |= PRIM_FLAG_HIDDEN;
    qvtest::addElement(vector, hidden, attr_NewGraphic());
    qvtest::addElement(vector, line(500, 30, 600, 30), attr_NewGraphic());         // off the window
    qvtest::addElement(vector, line(500, 40, 600, 40, false), attr_NewGraphic());  // no box
    // A null entry in the element list has to be passed over.
    list_Append(nullptr, vector->elements);
    show(qvtest::makeDocument({{vector}}));
    driver().clearCalls();
    view_DrawOnDeviceRect(rig.view(), nullptr, rig.index());
    std::vector<DriverCall> lines = driver().callsTo(DRV_POLYLINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points[0].y, 10);
    EXPECT_EQ(lines[1].points[0].y, 40);
    // A repaint of the right half culls the first line too.
    driver().clearCalls();
    // The first line's box ends at x = 20, left of this rectangle's edge at 100. The page itself
    // is still begun with the full 200 x 100 area, not with the repaint rectangle.
    const double right[4] = {100, 0, 200, 100};
    view_DrawOnDeviceRect(rig.view(), right, rig.index());
    lines = driver().callsTo(DRV_POLYLINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points[0].y, 40);
    EXPECT_EQ(driver().callsTo(DRV_BEGIN_PAGE)[0].numbers, (std::vector<double>{0, 0, 200, 100}));
}

// The quad's left edge at -5 is clamped to 0, giving [0,10,80,60]. A clip attribute of 0 removes
// the clip, and the two-point line makes no clip call, hence four calls and not five.
TEST_F(TraversalTest, ClipElements) {
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    const Point corners[4] = {{-5, 10}, {-5, 60}, {80, 60}, {80, 10}};
    qvtest::addElement(vector, prim_NewQuad(corners), attr_NewClip(1));
    qvtest::addElement(vector, prim_NewQuad(corners), attr_NewClip(0));
    qvtest::addElement(vector, line(0, 0, 1, 1), attr_NewClip(1));  // not a rectangle
    show(qvtest::makeDocument({{vector}}));
    driver().clearCalls();
    view_DrawOnDeviceRect(rig.view(), nullptr, rig.index());
    std::vector<DriverCall> clips = driver().callsTo(DRV_SET_CLIP);
    ASSERT_EQ(clips.size(), 4u);  // page start, two elements, page end
    EXPECT_EQ(clips[1].text, "SET_CLIP [0,10,80,60]");
    EXPECT_EQ(clips[2].text, "SET_CLIP null");
}

// The area is 200 wide, so a rectangle from x = 300 misses it. rend_BeginPage answers 1 without
// calling the driver. A whole draw likewise skips the page and its elements but still ends the
// page once, so a driver must accept an end without a beginning.
TEST_F(TraversalTest, RectangleOutsideTheDrawingAreaBeginsNoPage) {
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    qvtest::addElement(vector, line(10, 10, 20, 10), attr_NewGraphic());
    show(qvtest::makeDocument({{vector}}));
    driver().clearCalls();
    EXPECT_EQ(rend_BeginPage(rig.view(), dev(), 300, 0, 50, 50), 1);
    EXPECT_EQ(driver().count(DRV_BEGIN_PAGE), 0);
    driver().clearCalls();
    const double outside[4] = {300, 0, 350, 50};
    view_DrawOnDeviceRect(rig.view(), outside, rig.index());
    EXPECT_EQ(driver().count(DRV_BEGIN_PAGE), 0);
    EXPECT_EQ(driver().count(DRV_POLYLINE), 0);
    EXPECT_EQ(driver().count(DRV_END_PAGE), 1);
}

// The page test compares in device axes where the device shows the picture: a drawing area
// offset by the scroll (print) offset, and a partial repaint at 90 degrees, both begin pages.
TEST_F(TraversalTest, OffsetTargetsAndTurnedRepaintsBeginPages) {
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    qvtest::addElement(vector, line(10, 10, 20, 10, false), attr_NewGraphic());
    show(qvtest::makeDocument({{vector}}));
    view_SetDeviceRect(rig.view(), rig.index(), 1000, 2000, 200, 100);
    driver().clearCalls();
    view_DrawOnDeviceRect(rig.view(), nullptr, rig.index());
    ASSERT_EQ(driver().count(DRV_BEGIN_PAGE), 1);
    EXPECT_EQ(driver().callsTo(DRV_BEGIN_PAGE)[0].numbers,
              (std::vector<double>{1000, 2000, 200, 100}));
    EXPECT_EQ(driver().count(DRV_POLYLINE), 1);

    // Turned, the picture is 100 x 200 units; the smaller of 300/100 and 100/200 is 0.5, which
    // gives 50 x 100 pixels.
    view_SetDeviceRect(rig.view(), rig.index(), 0, 0, 300, 100);
    view_SetRotation(rig.view(), 90);
    ASSERT_EQ(dev()->drawSize.width, 50);  // 100 x 200 units turned into 300 x 100 pixels
    ASSERT_EQ(dev()->drawSize.height, 100);
    driver().clearCalls();
    // In an unturned 100 x 50 area this band would lie outside, as its y starts at 60; the next
    // rectangle would lie inside. The pair therefore tells the two axis orders apart.
    const double band[4] = {10, 60, 40, 90};  // inside the 50 x 100 drawing area
    view_DrawOnDeviceRect(rig.view(), band, rig.index());
    EXPECT_EQ(driver().count(DRV_BEGIN_PAGE), 1);
    driver().clearCalls();
    const double beside[4] = {60, 10, 90, 40};  // inside only with the axes exchanged
    view_DrawOnDeviceRect(rig.view(), beside, rig.index());
    EXPECT_EQ(driver().count(DRV_BEGIN_PAGE), 0);
}

TEST_F(TraversalTest, OverlaysKeepOrReplaceColoursAndBracketXor) {
    VectorPicture* vector = makeVectorPicture(0, 0, 200, 100);
    show(qvtest::makeDocument({{vector}}));
    Picture* picture = view_GetPictureAt(rig.view(), -1);
    if (!picture->overlays) picture->overlays = list_Create();
    // The element's own colour is red and the overlay's default is blue, so the colour recorded
    // with a line shows which of them was used.
    auto addOverlay = [&](const char* name, bool xorFlag) {
        VectorPicture* overlay = makeVectorPicture(0, 0, 200, 100);
        obj_SetName(overlay, name);
        overlay->defaultColor = ColorSpec{CLR_DIRECT, 3, 0, 0, 255};
        GraphicAttributes* attrs = attr_NewGraphic();
        attrs->lineColor = ColorSpec{CLR_DIRECT, 1, 255, 0, 0};
        PrimPoints* p = line(10, 10, 20, 10);
        if (xorFlag) p->flags |= PRIM_FLAG_XOR;
        qvtest::addElement(overlay, p, attrs);
        list_Append(overlay, picture->overlays);
    };
    addOverlay("background", false);
    addOverlay("marks", true);
    list_Append(nullptr, picture->overlays);
    view_SetDrawOverlays(rig.view(), 1);
    driver().clearCalls();
    view_DrawOnDeviceRect(rig.view(), nullptr, rig.index());
    std::vector<int> log = pageLog(driver());
    // The base picture's page comes earlier and is left out. XOR is switched on and off around the
    // flagged line alone, and the clip is reset before the overlays end.
    std::vector<int> tail(log.end() - 9, log.end());
    EXPECT_EQ(tail, (std::vector<int>{DRV_SET_CLIP, DRV_BEGIN_OVERLAYS, DRV_POLYLINE, DRV_SET_XOR,
                                      DRV_POLYLINE, DRV_SET_XOR, DRV_SET_CLIP, DRV_END_OVERLAYS,
                                      DRV_END_VIEW}));
    std::vector<DriverCall> lines = driver().callsTo(DRV_POLYLINE);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].state.lineColour[0], 255);  // "background" keeps its colours
    EXPECT_EQ(lines[1].state.lineColour[0], 0);    // any other overlay is in its default colour
    EXPECT_EQ(lines[1].state.lineColour[2], 255);
    std::vector<DriverCall> xors = driver().callsTo(DRV_SET_XOR);
    EXPECT_EQ(xors[0].numbers, std::vector<double>{1});
    EXPECT_EQ(xors[1].numbers, std::vector<double>{0});
    EXPECT_EQ(driver().callsTo(DRV_BEGIN_OVERLAYS)[0].object, rig.view());
}

// Negative clip edges become 0 one by one, even where the bottom then lies above the top:
// {-3,4,50,-1} gives [0,4,50,0].
TEST_F(TraversalTest, SlotCallersAnswerAndClampClips) {
    show(qvtest::makeDocument({{makeVectorPicture(0, 0, 200, 100)}}));
    driver().clearCalls();
    const double rect[4] = {-3, 4, 50, -1};
    EXPECT_EQ(rend_SetClip(dev(), rect, rig.view()), 0);
    EXPECT_EQ(driver().calls().back().text, "SET_CLIP [0,4,50,0]");
    EXPECT_EQ(rend_SetPalette(dev(), nullptr, rig.view()), 1);
    // With its slot empty, setting a clip still answers 0 while a reset answers 1, the same as for
    // a null device. The driver's own answer, here 7, is passed through.
    driver().empty(DRV_SET_CLIP).empty(DRV_RESET).answer(DRV_END_PAGE, 7);
    EXPECT_EQ(rend_SetClip(dev(), rect, rig.view()), 0);
    EXPECT_EQ(rend_CallReset(dev(), rig.view()), 1);
    EXPECT_EQ(rend_EndPage(dev(), rig.view()), 7);
    EXPECT_EQ(rend_CallReset(nullptr, rig.view()), 1);
}

}  // namespace
