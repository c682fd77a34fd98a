/*
 * Checks that a document still being read is drawn piece by piece as it reports progress. A test
 * scripts a FakeDocument with a list of events, and a step or a whole load plays them: they add
 * pictures or elements and report them, and the callback installed on the document turns the
 * reports into calls on the recording driver. The recorded slots and call texts are then compared
 * with what should reach the device. Order matters, since the document is shown before the
 * callback is installed, and old calls are cleared before the action being measured.
 */
#include <gtest/gtest.h>

#include <vector>

#include "documents/document.h"
#include "kernel/model/attributes.h"
#include "kernel/model/box.h"
#include "kernel/model/element.h"
#include "kernel/model/primitive.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "tests/support/recording_driver.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/pictures.h"
#include "views/progress_draw.h"
#include "views/view.h"
#include "views/view_draw.h"

using qvtest::DriverCall;
using qvtest::FakeDocument;
using qvtest::makeVectorPicture;
using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

// Builds a horizontal line from x 10 to x 50 at the given y. The attributes are stored straight
// into the element's field, so the reference it holds on them is counted by hand with attr_AddRef.
DisplayElement* lineElement(double y) {
    const Point pts[] = {{10, y}, {50, y}};
    DisplayElement* element = elem_Create();
    element->primitive = prim_NewPolyline(pts, 2);
    element->attributes = attr_NewGraphic();
    attr_AddRef(element->attributes);
    return element;
}

// Adds the element to the picture and reports it, as a reader does when it finishes one.
void reportElement(FakeDocument* doc, VectorPicture* picture, double y) {
    DisplayElement* element = lineElement(y);
    // The element joins the picture before the report goes out, so the callback finds a picture
    // that already holds it.
    pic_AddElement(picture, element);
    doc->report(PROGRESS_UPDATE, element, nullptr);
}

// Plays a scripted document one event at a time. A test calls start before step, because step
// advances doc_, which is null until start sets it.
class ProgressTest : public ::testing::Test {
  protected:
    void start(FakeDocument* doc) {
        doc_ = doc;
        rig.show(doc, 200, 100);
        // With the stretch and mapped slots empty, rasters go out through DRV_IMAGE, the slot the
        // band test reads. Dropping the calls made so far lets the first step begin with an empty
        // record.
        driver().empty(DRV_IMAGE_STRETCH).empty(DRV_IMAGE_MAPPED);
        driver().clearCalls();
        rend_InstallProgress(rig.view(), doc);
    }
    // Runs one scripted step and answers the slots it called.
    std::vector<int> step() {
        driver().clearCalls();
        doc_StepIncremental(doc_);
        std::vector<int> out;
        // Slots numbered DRV_LINE_TYPE or higher are left out of the answer, so DRV_LINE_MODE does
        // not show up in the expected lists; a test that needs it reads driver().calls() instead.
        // The filter depends on the numeric order of the slot constants.
        for (int s : driver().slotSequence())
            if (s < DRV_LINE_TYPE) out.push_back(s);
        return out;
    }
    void TearDown() override { qvtest::expectFiniteCalls(rig.driver()); }
    RecordingDriver& driver() { return rig.driver(); }
    RenderRig rig;
    FakeDocument* doc_ = nullptr;
};

// Seven events are played by seven steps. The first four open a page, draw two lines and close the
// page; the last three belong to the second picture and must leave the list of slots empty.
TEST_F(ProgressTest, FirstPictureGrowsOnTheDeviceAndTheSecondIsSilent) {
    FakeDocument* doc = qvtest::makeFakeDocument();
    VectorPicture* first = makeVectorPicture(0, 0, 200, 100);
    VectorPicture* second = makeVectorPicture(0, 0, 200, 100);
    doc->events = {
        [=](FakeDocument* d) {
            d->addPicture(first);
            d->report(PROGRESS_PICTURE_START, nullptr, nullptr);
        },
        [=](FakeDocument* d) { reportElement(d, first, 10); },
        [=](FakeDocument* d) { reportElement(d, first, 20); },
        [](FakeDocument* d) { d->report(PROGRESS_PICTURE_END, nullptr, nullptr); },
        [=](FakeDocument* d) {
            d->addPicture(second);
            d->report(PROGRESS_PICTURE_START, nullptr, nullptr);
        },
        [=](FakeDocument* d) { reportElement(d, second, 30); },
        [](FakeDocument* d) { d->report(PROGRESS_PICTURE_END, nullptr, nullptr); },
    };
    start(doc);
    // The extra parentheses keep the commas inside the braces from being read as separators
    // between the macro's arguments. Lists with a single slot do without them.
    EXPECT_EQ(step(), (std::vector<int>{DRV_RESET, DRV_BEGIN_PAGE, DRV_SET_CLIP}));
    EXPECT_EQ(step(), std::vector<int>{DRV_POLYLINE});
    EXPECT_EQ(step(), std::vector<int>{DRV_POLYLINE});
    EXPECT_EQ(driver().calls().front().slot, DRV_LINE_MODE);  // the cache carried over
    // Ending the picture sets the clip once more and closes the page, and the view then stands on
    // picture 1.
    EXPECT_EQ(step(), (std::vector<int>{DRV_SET_CLIP, DRV_END_PAGE}));
    EXPECT_EQ(view_GetPictureNumber(rig.view()), 1);
    EXPECT_EQ(step(), std::vector<int>{});
    // The flag is down once the second picture has started, which fits the empty answers of the
    // remaining steps.
    EXPECT_EQ(rig.view()->progressiveActive, 0);
    EXPECT_EQ(step(), std::vector<int>{});
    EXPECT_EQ(step(), std::vector<int>{});
}

// A 20 by 10 canvas in a 200 by 100 window is drawn at scale 10. The band covers rows 0 to 5, so
// its image is 200 by 50; a report with a null box stands for the whole canvas and gives 200 by
// 100.
TEST_F(ProgressTest, CanvasBandsAreDrawnMappedToTheDevice) {
    FakeDocument* doc = qvtest::makeFakeDocument();
    Canvas* canvas = canvas_Create(20, 10, 8);
    canvas->polarity = CANVAS_POL_GREY;
    static const Box band{0, 0, 20, 5};
    doc->events = {
        [=](FakeDocument* d) {
            d->addPicture(canvas);
            d->report(PROGRESS_PICTURE_START, nullptr, nullptr);
        },
        [=](FakeDocument* d) { d->report(PROGRESS_UPDATE, canvas, const_cast<Box*>(&band)); },
        [=](FakeDocument* d) { d->report(PROGRESS_UPDATE, canvas, nullptr); },
        [](FakeDocument*) {},
    };
    start(doc);
    EXPECT_EQ(step(), (std::vector<int>{DRV_RESET, DRV_BEGIN_PAGE, DRV_SET_CLIP}));
    EXPECT_EQ(step(), (std::vector<int>{DRV_IMAGE}));
    DriverCall image = driver().callsTo(DRV_IMAGE)[0];
    EXPECT_EQ(image.text, "IMAGE canvas 200x50 (0,0)");
    step();
    EXPECT_EQ(driver().callsTo(DRV_IMAGE)[0].text, "IMAGE canvas 200x100 (0,0)");
}

TEST_F(ProgressTest, CubePaletteGoesToTheDeviceOnceWhenMade) {
    FakeDocument* doc = qvtest::makeFakeDocument();
    VectorPicture* picture = makeVectorPicture(0, 0, 200, 100);
    doc->events = {
        [=](FakeDocument* d) {
            d->addPicture(picture);
            d->report(PROGRESS_PICTURE_START, nullptr, nullptr);
        },
        [=](FakeDocument* d) { reportElement(d, picture, 10); },
        [=](FakeDocument* d) { reportElement(d, picture, 20); },
        [](FakeDocument*) {},
    };
    start(doc);
    step();
    // The mode changes after the page has begun, so the palette has to go out with the next
    // element, ahead of its line. The element after that must not send it again.
    view_SetColourMode(view_GetPictureDisplay(rig.view()), 1);
    EXPECT_EQ(step(), (std::vector<int>{DRV_SET_PALETTE, DRV_POLYLINE}));
    EXPECT_EQ(driver().callsTo(DRV_SET_PALETTE)[0].object, pic_GetCubePalette(picture));
    EXPECT_EQ(step(), std::vector<int>{DRV_POLYLINE});
}

// A bare view has no device registered, so a picture start has nowhere to draw. The callback still
// answers 0 and leaves progressiveActive at 1.
TEST_F(ProgressTest, NoCurrentDeviceIgnoresEveryReport) {
    View* view = view_Create();
    EXPECT_EQ(view_OnDocumentProgress(PROGRESS_PICTURE_START, view, nullptr, nullptr), 0);
    EXPECT_EQ(view->progressiveActive, 1);
    view_Destroy(view);
}

TEST_F(ProgressTest, LoadAndDrawByTheLoadResult) {
    struct Case {
        int complete;
        int result;
        int answer;
        int loads;
    };
    // A complete document answers 1 without loading. Otherwise it is loaded once, and the load
    // results 0 and 10 both answer 1, while 3 answers 0.
    const Case cases[] = {{1, 0, 1, 0}, {0, 0, 1, 1}, {0, 10, 1, 1}, {0, 3, 0, 1}};
    for (const Case& c : cases) {
        FakeDocument* doc = qvtest::makeFakeDocument();
        doc->complete = c.complete;
        doc->loadResult = c.result;
        EXPECT_EQ(rend_LoadAndDraw(rig.view(), doc), c.answer) << c.result;
        EXPECT_EQ(doc->loads, c.loads);
        // These documents are not handed to rig.show, so the test destroys each one itself.
        obj_Destroy(doc);
    }
    EXPECT_EQ(rend_LoadAndDraw(rig.view(), nullptr), 1);
}

// A document neither complete nor loading step by step is drawn by its whole load, through
// the progress reports; the picture is not drawn a second time.
TEST_F(ProgressTest, DrawingAnIncompleteDocumentLoadsItWhileDrawing) {
    FakeDocument* doc = qvtest::makeFakeDocument();
    VectorPicture* picture = makeVectorPicture(0, 0, 200, 100);
    doc->events = {
        [=](FakeDocument* d) {
            d->addPicture(picture);
            d->report(PROGRESS_PICTURE_START, nullptr, nullptr);
        },
        [=](FakeDocument* d) { reportElement(d, picture, 10); },
        [](FakeDocument* d) { d->report(PROGRESS_PICTURE_END, nullptr, nullptr); },
    };
    // The test installs no progress callback here, unlike start; drawing the view has to arrange
    // for the reports itself.
    rig.show(doc, 200, 100);
    driver().clearCalls();
    EXPECT_EQ(view_DrawOnDeviceRect(rig.view(), nullptr, rig.index()), 1);
    EXPECT_EQ(doc->loads, 1);
    // One page and one line show that the picture came out once, either during the load or after
    // it, but not both times. The view's begin and end calls must enclose everything else.
    EXPECT_EQ(driver().count(DRV_BEGIN_PAGE), 1);
    EXPECT_EQ(driver().count(DRV_POLYLINE), 1);
    EXPECT_EQ(driver().slotSequence().front(), DRV_BEGIN_VIEW);
    EXPECT_EQ(driver().slotSequence().back(), DRV_END_VIEW);
    // A failed load draws what the document holds.
    FakeDocument* failing = qvtest::makeFakeDocument();
    // The picture is in the document before the load fails with 4, and no events are scripted, so
    // the single page comes from drawing what was already there. The draw still answers 1.
    failing->addPicture(makeVectorPicture(0, 0, 200, 100));
    failing->loadResult = 4;
    rig.show(failing, 200, 100);
    driver().clearCalls();
    EXPECT_EQ(view_DrawOnDeviceRect(rig.view(), nullptr, rig.index()), 1);
    EXPECT_EQ(driver().count(DRV_BEGIN_PAGE), 1);
}

// Here 0 means success and 1 failure. The scripted load reports an element while the callback is
// installed, yet the driver must record nothing.
TEST_F(ProgressTest, CompleteLoadReloadsVectorDocumentsWithoutDrawing) {
    FakeDocument* doc = qvtest::makeFakeDocument();
    VectorPicture* picture = makeVectorPicture(0, 0, 200, 100);
    doc->addPicture(picture);
    doc->events = {[=](FakeDocument* d) { reportElement(d, picture, 10); }};
    rig.show(doc, 200, 100);
    rend_InstallProgress(rig.view(), doc);
    driver().clearCalls();
    EXPECT_EQ(view_CompleteLoad(rig.view()), 0);
    EXPECT_EQ(doc->loads, 1);
    EXPECT_TRUE(driver().calls().empty());
    EXPECT_EQ(view_CompleteLoad(rig.view()), 0);  // complete now: not loaded again
    EXPECT_EQ(doc->loads, 1);

    FakeDocument* failing = qvtest::makeFakeDocument();
    failing->addPicture(makeVectorPicture(0, 0, 200, 100));
    // Any leftover picture does not help here: a load result of 2 makes the call answer 1.
    failing->loadResult = 2;
    rig.show(failing, 200, 100);
    EXPECT_EQ(view_CompleteLoad(rig.view()), 1);

    // A document whose picture is a canvas answers 0 without being loaded, though it is not marked
    // complete. A null view counts as a failure.
    FakeDocument* raster = qvtest::makeFakeDocument();
    raster->addPicture(canvas_Create(4, 4, 8));
    rig.show(raster, 200, 100);
    EXPECT_EQ(view_CompleteLoad(rig.view()), 0);
    EXPECT_EQ(raster->loads, 0);
    EXPECT_EQ(view_CompleteLoad(nullptr), 1);
}

}  // namespace

// Stepping through the view installs its progress callback, so the first step already draws.
TEST_F(ProgressTest, ViewStepInstallsTheProgressCallback) {
    // Both a null view and a view without a document answer 1, so the caller gets the same answer
    // whichever is absent.
    EXPECT_EQ(view_StepIncremental(nullptr), 1);
    EXPECT_EQ(view_StepIncremental(rig.view()), 1);  // no document yet
    FakeDocument* doc = qvtest::makeFakeDocument();
    VectorPicture* picture = makeVectorPicture(0, 0, 200, 100);
    doc->events = {[=](FakeDocument* d) {
        d->addPicture(picture);
        d->report(PROGRESS_PICTURE_START, nullptr, nullptr);
    }};
    rig.show(doc, 200, 100);
    driver().clearCalls();
    // Showing the document leaves its callback null, which proves that the step below is what
    // installs it.
    EXPECT_EQ(doc->callback, nullptr);
    view_StepIncremental(rig.view());
    EXPECT_NE(doc->callback, nullptr);
    EXPECT_EQ(driver().callsTo(DRV_BEGIN_PAGE).size(), 1u);
}
