/*
 * Checks how a view places its picture on a device: fitting, turning, flipping, zooming, resizing,
 * showing at actual size and scrolling. A test adds a picture to the document, registers a
 * recording device and gives it a size, so that the first layout already has an extent to fit. It
 * then drives the view and reads back the device's drawing size, scale, flags and visible window.
 * Zooming puts further windows on the view's stack, and the resize and scroll tests start from
 * such a window. The expected numbers are worked by hand from small sizes.
 */
#include "views/layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/recording_driver.h"
#include "tests/views/test_documents.h"
#include "views/mapping.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

using qvtest::RecordingDriver;

// Copies the window into a vector so that one EXPECT_EQ compares and prints all four values, in
// the order lower x, lower y, upper x, upper y.
std::vector<double> visibleWindow(const View* view) {
    double w[4];
    view_GetVisibleWindow(view, w);
    return {w[0], w[1], w[2], w[3]};
}

// A view on one picture with one registered device.
struct Laid : qvtest::ViewWithDocument {
    RecordingDriver driver;
    OutputDevice* device = nullptr;
    // Call this after the picture is added and before device is read, since device is null until
    // then. The size comes last because a device must be registered at index 0 to receive it.
    void registerDevice(int width, int height) {
        driver.registerOn(view);
        device = view_GetDevice(view, 0);
        view_InitWindow(view);
        view_SetDeviceWindow(view, 0, width, height);
    }
};

// A picture of 1000 by 500 fits 400 by 400 at scale 0.4 and so takes 400 by 200. Centring halves
// the 200 pixels left over, which gives the origin y of 100. At 90 and 270 degrees the sides
// change places, so the spare room and the offset move to x.
TEST(Layout, FittingKeepsTheAspectAndCentres) {
    struct Case {
        int rotation;
        int centred;
        int w, h, ox, oy;
    };
    const Case cases[] = {
        {0, 1, 400, 200, 0, 100},   {90, 1, 200, 400, 100, 0}, {180, 1, 400, 200, 0, 100},
        {270, 1, 200, 400, 100, 0}, {0, 0, 400, 200, 0, 0},    {90, 0, 200, 400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rotation << (c.centred ? " centred" : ""));
        Laid l;
        qvtest::addVectorPicture(l.doc, 0, 0, 1000, 500);
        view_SetCentred(l.view, c.centred);
        // Written straight into the field before a device exists, so the rotation is picked up by
        // the first layout and not by a change of a finished one.
        l.view->rotation = c.rotation;
        l.registerDevice(400, 400);
        EXPECT_EQ(l.device->drawSize.width, c.w);
        EXPECT_EQ(l.device->drawSize.height, c.h);
        EXPECT_EQ(l.device->origin.x, c.ox);
        EXPECT_EQ(l.device->origin.y, c.oy);
        // The visible window fills the drawing area.
        double along = c.rotation % 180 ? c.h : c.w;
        // On a quarter turn the picture's x axis runs along the height of the drawing area, so the
        // scale of x is 400 / 1000 = 0.4 at every rotation in the table.
        EXPECT_DOUBLE_EQ(l.device->scaleX, along / 1000);
        // Compares addresses: the device points at the window held in stack entry 0 and has no
        // copy of its own.
        EXPECT_EQ(l.device->visibleWindow, l.view->zoomStack[0].window);
    }
}

// The direction flags depend on the stored extent alone, so turns and flips leave them as they
// are. The mirror flags start out equal to them, and a flip toggles one: mirrorY at 0 and 180
// degrees, mirrorX at 90 and 270. For example, a reversed extent at 90 degrees with a flip goes
// from 1, 1 to 0, 1.
TEST(Layout, DirectionAndMirrorFlagsOverTurnsAndFlip) {
    struct Case {
        bool reversed;  // extent stored from its max corner to its min corner
        int rotation, vflip;
        int directionX, directionY, mirrorX, mirrorY;
    };
    const Case cases[] = {
        {false, 0, 0, 0, 0, 0, 0},   {false, 0, 1, 0, 0, 0, 1},   {false, 90, 0, 0, 0, 0, 0},
        {false, 90, 1, 0, 0, 1, 0},  {false, 180, 0, 0, 0, 0, 0}, {false, 180, 1, 0, 0, 0, 1},
        {false, 270, 0, 0, 0, 0, 0}, {false, 270, 1, 0, 0, 1, 0}, {true, 0, 0, 1, 1, 1, 1},
        {true, 0, 1, 1, 1, 1, 0},    {true, 90, 0, 1, 1, 1, 1},   {true, 90, 1, 1, 1, 0, 1},
        {true, 180, 0, 1, 1, 1, 1},  {true, 180, 1, 1, 1, 1, 0},  {true, 270, 0, 1, 1, 1, 1},
        {true, 270, 1, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.reversed ? "reversed " : "") << c.rotation << " flip " << c.vflip);
        Laid l;
        if (c.reversed)
            qvtest::addVectorPicture(l.doc, 1000, 500, 0, 0);
        else
            qvtest::addVectorPicture(l.doc, 0, 0, 1000, 500);
        l.registerDevice(400, 400);
        // Turn and flip are set on a view that is already laid out, and the flags are read with no
        // update call between, so the setters themselves must bring the device up to date.
        view_SetRotation(l.view, c.rotation);
        view_SetVFlip(l.view, c.vflip);
        EXPECT_EQ(l.device->directionX, c.directionX);
        EXPECT_EQ(l.device->directionY, c.directionY);
        EXPECT_EQ(l.device->mirrorX, c.mirrorX);
        EXPECT_EQ(l.device->mirrorY, c.mirrorY);
        EXPECT_EQ(l.device->rotation, c.rotation);
        EXPECT_EQ(l.device->vflip, c.vflip);
    }
}

// The fallback extent (0, 1, 1, 0) runs from y 1 down to y 0, which is why only directionY is set.
// A square fitted into 300 by 200 is limited by the height, so both sides become 200.
TEST(Layout, WithoutADocumentTheExtentIsTheUnitSquareUpsideDown) {
    View* view = view_Create();
    RecordingDriver driver;
    driver.registerOn(view);
    view_SetDeviceWindow(view, 0, 300, 200);
    const OutputDevice* d = view_GetDevice(view, 0);
    EXPECT_EQ(d->drawSize.width, 200);  // fitted to (0, 1, 1, 0)
    EXPECT_EQ(d->drawSize.height, 200);
    EXPECT_EQ(d->directionX, 0);
    EXPECT_EQ(d->directionY, 1);
    EXPECT_EQ(d->scaleX, 0.0);  // no window to scale
    view_Destroy(view);
}

// A refused angle leaves the last accepted one in force: after 90, neither 45 nor -90 changes it,
// and -90 is not taken as 270. Asking a null view gives 0.
TEST(Layout, RotationsOtherThanQuarterTurnsAreRefused) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 100, 50);
    l.registerDevice(400, 400);
    view_SetRotation(l.view, 90);
    view_SetRotation(l.view, 45);
    EXPECT_EQ(view_GetRotation(l.view), 90);
    view_SetRotation(l.view, -90);
    EXPECT_EQ(view_GetRotation(l.view), 90);
    EXPECT_EQ(l.view->rotationChanged, 0);  // only while zoomed
    EXPECT_EQ(view_SetVFlip(l.view, 1), 0);
    EXPECT_EQ(view_GetVFlip(l.view), 1);
    EXPECT_EQ(view_GetRotation(nullptr), 0);
}

// The rectangle covers x 150 to 250 and y 145 to 155, so its centre is (200, 150). A width of 100
// at the window's aspect of 4 to 3 needs a height of 75, hence y 112.5 to 187.5. The 400 pixels
// then show 100 units, a scale of 4.
TEST(Zoom, ADragRectangleIsWidenedToTheWindowsAspect) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 400, 300);
    l.registerDevice(400, 300);
    ASSERT_EQ(view_ZoomToRect(l.view, 150, 145, 100, 10), 0);
    EXPECT_EQ(l.view->zoomLevel, 1);
    EXPECT_EQ(l.view->zoomed, 1);
    EXPECT_EQ(l.view->zoomStack[1].valid, 1);
    EXPECT_EQ(visibleWindow(l.view), (std::vector<double>{150, 112.5, 250, 187.5}));
    // The zoomed window fills the whole window at its new scale.
    EXPECT_EQ(l.device->drawSize.width, 400);
    EXPECT_DOUBLE_EQ(l.device->scaleX, 4.0);
    EXPECT_DOUBLE_EQ(l.device->scaleY, 4.0);

    EXPECT_EQ(view_ZoomOut(l.view), 0);
    view_UpdateTransform(l.view);
    EXPECT_EQ(l.view->zoomed, 0);
    EXPECT_EQ(visibleWindow(l.view), (std::vector<double>{0, 0, 400, 300}));
    // Zooming out at level 0 still reports 0, so the result does not tell whether a level was
    // left.
    EXPECT_EQ(view_ZoomOut(l.view), 0);  // not zoomed: nothing
    EXPECT_EQ(l.view->zoomLevel, 0);
}

// The window is shifted, not cut: y -2.5 to 12.5 becomes 0 to 15, which keeps the size and
// therefore the scale.
TEST(Zoom, AWindowNearTheLowerEdgesIsMovedInside) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 400, 300);
    l.registerDevice(400, 300);
    // 20 by 15 pixels around (10, 5): its lower y edge would lie at -2.5.
    ASSERT_EQ(view_ZoomToRect(l.view, 0, 0, 20, 10), 0);
    EXPECT_EQ(visibleWindow(l.view), (std::vector<double>{0, 0, 20, 15}));
}

// Entry 0 holds the window that is not zoomed, so a stack of VIEW_ZOOM_LEVELS entries takes one
// push fewer. The rectangle is the middle half of the device and has its aspect, so each push
// halves both sides of the window without widening.
TEST(Zoom, FortyNinePushesFitTheStack) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 400, 300);
    l.registerDevice(400, 300);
    for (int i = 1; i < VIEW_ZOOM_LEVELS; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(view_ZoomToRect(l.view, 100, 75, 200, 150), 0);
        ASSERT_EQ(l.view->zoomLevel, i);
    }
    std::vector<double> before = visibleWindow(l.view);
    // One push too many returns 1 and must leave both the level and the window as they were.
    // Fitting afterwards drops straight to level 0 from the full stack.
    EXPECT_EQ(view_ZoomToRect(l.view, 100, 75, 200, 150), 1);
    EXPECT_EQ(l.view->zoomLevel, VIEW_ZOOM_LEVELS - 1);
    EXPECT_EQ(visibleWindow(l.view), before);
    view_FitToWindow(l.view);
    EXPECT_EQ(l.view->zoomLevel, 0);
    EXPECT_EQ(l.view->zoomed, 0);
}

// A page can embed a picture of height 0, and a window can be of no size.
TEST(Zoom, EmptySizesAreRefusedInsteadOfDividedBy) {
    Laid flat;
    qvtest::addVectorPicture(flat.doc, 0, 0, 100, 0);
    flat.registerDevice(400, 300);
    // Filled with known values, so that the comparison below shows that a refused call writes
    // nothing to its output.
    double out[4] = {1, 2, 3, 4};
    EXPECT_EQ(view_ComputeZoomWindow(flat.view, 0, 10, 10, 50, 50, out), 1);
    EXPECT_EQ((std::vector<double>(out, out + 4)), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(view_ZoomToRect(flat.view, 10, 10, 40, 40), 1);
    EXPECT_EQ(flat.view->zoomLevel, 0);

    Laid closed;
    qvtest::addCanvasPicture(closed.doc, 400, 300);
    // Only the width is 0 here; one empty side is enough for a refusal.
    closed.registerDevice(0, 300);
    EXPECT_EQ(view_ComputeZoomWindow(closed.view, 0, 10, 10, 50, 50, out), 1);
    EXPECT_EQ(view_ZoomToRect(closed.view, 10, 10, 40, 40), 1);
    EXPECT_EQ(closed.view->zoomed, 0);
}

// The zoom shows 200 by 150 units at scale 2. After a quarter turn the visible area becomes 200 *
// 300 / 400 = 150 wide and 150 * 400 / 300 = 200 high. Turned, these 200 units fill the 400 pixels
// across and the 150 units the 300 pixels down, so the scale is still 2.
TEST(Zoom, TurningWhileZoomedExchangesTheAreaOnceAndKeepsTheScale) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 400, 300);
    l.registerDevice(400, 300);
    ASSERT_EQ(view_ZoomToRect(l.view, 100, 75, 200, 150), 0);
    double scale = l.device->scaleX;
    std::vector<double> w = visibleWindow(l.view);
    view_SetRotation(l.view, 90);
    EXPECT_EQ(l.view->rotationChanged, 0);  // consumed by the layout
    std::vector<double> turned = visibleWindow(l.view);
    EXPECT_DOUBLE_EQ(turned[2] - turned[0], (w[2] - w[0]) * 300 / 400);
    EXPECT_DOUBLE_EQ(turned[3] - turned[1], (w[3] - w[1]) * 400 / 300);
    EXPECT_DOUBLE_EQ(l.device->scaleX, scale);
    EXPECT_DOUBLE_EQ(l.device->scaleY, scale);
    EXPECT_EQ(l.device->drawSize.width, 400);
    EXPECT_EQ(l.device->drawSize.height, 300);
    // Exchanging the sides a second time would bring back 200 by 150. The cleared rotationChanged
    // flag marks the exchange as done.
    view_UpdateTransform(l.view);  // a later layout changes nothing more
    EXPECT_EQ(visibleWindow(l.view), turned);
}

// A change counts once either side differs by more than 5 pixels: 395 by 295 is ignored, while 394
// by 300 is taken. The result is 1 when the new size is taken, and then both sides are stored,
// even one that changed little.
TEST(Resize, SmallChangesAreIgnored) {
    struct Case {
        int w, h, result;
    };
    const Case cases[] = {{404, 305, 0}, {406, 300, 1}, {400, 306, 1},
                          {395, 295, 0}, {394, 300, 1}, {400, 300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        Laid l;
        qvtest::addCanvasPicture(l.doc, 800, 600);
        l.registerDevice(400, 300);
        EXPECT_EQ(view_Resize(l.view, c.w, c.h), c.result);
        int w = 0, h = 0;
        view_GetWindowSize(l.view, &w, &h);
        EXPECT_EQ(w, c.result ? c.w : 400);
        EXPECT_EQ(h, c.result ? c.h : 300);
    }
}

// At scale 2 the window shows 100 to 300 in x. Halving the device width to 200 pixels leaves room
// for 100 units, so x now ends at 200, while the height of 150 units stays.
TEST(Resize, AZoomedWindowKeepsItsScale) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 400, 300);
    l.registerDevice(400, 300);
    ASSERT_EQ(view_ZoomToRect(l.view, 100, 75, 200, 150), 0);
    std::vector<double> w = visibleWindow(l.view);
    double scale = l.device->scaleX;
    EXPECT_EQ(view_Resize(l.view, 200, 300), 1);
    view_SyncCurrentDevice(l.view);  // as every page start does
    std::vector<double> r = visibleWindow(l.view);
    EXPECT_DOUBLE_EQ(r[0], w[0]);  // anchored where the picture starts
    EXPECT_DOUBLE_EQ(r[2] - r[0], (w[2] - w[0]) / 2);
    EXPECT_DOUBLE_EQ(r[3] - r[1], w[3] - w[1]);
    EXPECT_DOUBLE_EQ(l.device->scaleX, scale);
}

TEST(Resize, AdjustNoZoomAlignsAWindowThatCoversThePicture) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 400, 300);
    l.registerDevice(400, 300);
    view_SetAdjustNoZoom(l.view, 1);
    ASSERT_EQ(view_ZoomToRect(l.view, 100, 75, 200, 150), 0);
    ASSERT_EQ(visibleWindow(l.view), (std::vector<double>{100, 75, 300, 225}));
    // Three times wider: the window now covers the picture's width and starts where it does.
    EXPECT_EQ(view_Resize(l.view, 1200, 300), 1);
    // The scale of 2 is kept, so 1200 pixels show 600 units, more than the picture's 400. The x
    // range therefore starts at 0 and runs past the upper edge to 600. The device height did not
    // change, so y still starts at 75.
    std::vector<double> r = visibleWindow(l.view);
    EXPECT_DOUBLE_EQ(r[0], 0);
    EXPECT_DOUBLE_EQ(r[2], 600);
    EXPECT_DOUBLE_EQ(r[1], 75);
}

// One picture unit per pixel lets 400 by 400 pixels show just that much of the 1000 by 500
// picture. Both sides are larger than the device, so both scroll bars are needed. Fitting undoes
// all of it: adjust goes back to 1 and the window covers the full extent again.
TEST(ActualSize, ARasterIsShownPixelForPixel) {
    Laid l;
    qvtest::addCanvasPicture(l.doc, 1000, 500);
    l.registerDevice(400, 400);
    EXPECT_EQ(view_NeedsScrolling(l.view), 0);
    view_ActualSize(l.view);
    EXPECT_EQ(view_IsActualSize(l.view), 1);
    EXPECT_EQ(l.view->adjust, 0);
    EXPECT_EQ(visibleWindow(l.view), (std::vector<double>{0, 0, 400, 400}));
    view_SyncCurrentDevice(l.view);  // as every page start does
    EXPECT_DOUBLE_EQ(l.device->scaleX, 1.0);
    EXPECT_DOUBLE_EQ(l.device->scaleY, 1.0);
    EXPECT_EQ(view_NeedsHScroll(l.view), 1);
    EXPECT_EQ(view_NeedsVScroll(l.view), 1);
    view_FitToWindow(l.view);
    EXPECT_EQ(view_IsActualSize(l.view), 0);
    EXPECT_EQ(l.view->adjust, 1);
    EXPECT_EQ(visibleWindow(l.view), (std::vector<double>{0, 0, 1000, 500}));
    EXPECT_EQ(view_NeedsScrolling(l.view), 0);
}

// A vector picture has no pixels of its own, so its actual size comes from the page in millimetres
// and the device resolution. The resolution must be set and the page updated before the size is
// asked for. Unlike a raster, the view keeps adjust at 1.
TEST(ActualSize, AVectorPictureIsShownAtThePagesScale) {
    Laid l;
    qvtest::addVectorPicture(l.doc, 100, 100, 1100, 600);
    l.registerDevice(400, 400);
    view_SetDeviceResolution(l.view, 96, 96);
    view_UpdatePage(l.view);  // 215.9 by 107.95 mm: 816 by 408 pixels
    view_ActualSize(l.view);
    EXPECT_EQ(l.view->actualSize, 1);
    EXPECT_EQ(l.view->adjust, 1);
    const double perMillimetre = 96 * 0.03937007874015748;
    // The cast drops any fraction, so the page has a whole number of pixels. With 816 of them for
    // 1000 units, a device 400 pixels wide shows about 490.2 units.
    int pageW = static_cast<int>(215.9 * perMillimetre);
    std::vector<double> w = visibleWindow(l.view);
    EXPECT_DOUBLE_EQ(w[0], 100);  // the extent's lower corner
    EXPECT_DOUBLE_EQ(w[1], 100);
    EXPECT_NEAR(w[2] - w[0], 400.0 / pageW * 1000, 1e-9);

    // Laying out again gives the same window.
    view_UpdateTransform(l.view);
    EXPECT_EQ(visibleWindow(l.view), w);
    EXPECT_NEAR(l.device->scaleX, pageW / 1000.0, 1e-9);
    // Asking for actual size twice must not scale the window a second time.
    view_ActualSize(l.view);
    EXPECT_EQ(visibleWindow(l.view), w);
}

// The page is about 816 pixels wide, so 1000 pixels show roughly 1225 units of a picture that has
// 1000. Moving the upper edge back to 1000 puts the lower edge near -225, outside the picture.
TEST(ActualSize, AWindowBeyondTheUpperEdgeIsMovedBack) {
    Laid l;
    qvtest::addVectorPicture(l.doc, 0, 0, 1000, 500);
    l.registerDevice(1000, 400);
    view_SetDeviceResolution(l.view, 96, 96);
    view_UpdatePage(l.view);
    view_ActualSize(l.view);
    std::vector<double> w = visibleWindow(l.view);
    EXPECT_DOUBLE_EQ(w[2], 1000);  // wider than the picture: moved back to its upper edge
    EXPECT_LT(w[0], 0);
}

// The worked values of scrolling, on a picture of 1000 by 1000 pixels shown on 100 by 100.
struct Scrolled : Laid {
    // Marks the view as zoomed by hand and sets the window directly, so a case can start from
    // exact bounds that no drag rectangle has to produce. The same span is used for x and y, which
    // keeps the window square like the device.
    explicit Scrolled(double x0, double x1) {
        qvtest::addCanvasPicture(doc, 1000, 1000);
        registerDevice(100, 100);
        view->zoomed = 1;
        view->zoomLevel = 1;
        const double window[4] = {x0, x0, x1, x1};
        view_SetWindow(view, window);
        view_SyncDevice(view, 0);
    }
    // Gives the visible span as fractions of the picture, so 250 of 1000 is 0.25. Here 1 means
    // success, unlike the calls that return 0 for it. Pass 0 for the vertical axis.
    std::vector<double> fractions(int alongX = 1) {
        double a = 0, b = 0;
        EXPECT_EQ(view_GetScrollFractionsOn(view, 0, &a, &b, alongX), 1);
        return {a, b};
    }
};

// The fractions come out of divisions, so they are compared with a small tolerance. ASSERT_EQ
// leaves this function only, and it needs the void return type.
void expectSpan(const std::vector<double>& got, double a, double b) {
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NEAR(got[0], a, 1e-12);
    EXPECT_NEAR(got[1], b, 1e-12);
}

TEST(Scroll, PagesAndLinesAreLimitedAtTheEnds) {
    struct Case {
        double from0, from1;
        int code;
        double to0, to1;
    };
    // A page moves by the length of the span and a line by 0.02 for these spans of 0.4. A move
    // past an end is cut so that the length stays: 0.3 to 0.7 would go to 0.7 to 1.1 and stops at
    // 0.6 to 1.0. The code 9 in the last row leaves the window where it is.
    const Case cases[] = {
        {300, 700, VIEW_SCROLL_PAGE_FORWARD, 0.6, 1.0},
        {100, 300, VIEW_SCROLL_PAGE_FORWARD, 0.3, 0.5},
        {300, 700, VIEW_SCROLL_PAGE_BACK, 0.0, 0.4},
        {10, 410, VIEW_SCROLL_LINE_BACK, 0.0, 0.4},
        {100, 500, VIEW_SCROLL_LINE_BACK, 0.08, 0.48},
        {100, 500, VIEW_SCROLL_LINE_FORWARD, 0.12, 0.52},
        {590, 990, VIEW_SCROLL_LINE_FORWARD, 0.6, 1.0},
        {100, 500, VIEW_SCROLL_NONE, 0.1, 0.5},
        {100, 500, 9, 0.1, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from0 << ".." << c.from1 << " code " << c.code);
        Scrolled s(c.from0, c.from1);
        EXPECT_EQ(view_Scroll(s.view, c.code, 0, 1), 0);
        expectSpan(s.fractions(), c.to0, c.to1);
        expectSpan(s.fractions(0), c.from0 / 1000, c.from1 / 1000);  // the other axis stays
    }
}

// The bar runs from 0 to 100, so the start 0.25 is position 25. The span of 0.19375 is 19.375 on
// that range and is reported as a page of 20.
TEST(Scroll, ThumbPositionsInTheWindowSystemsRange) {
    Scrolled s(250, 443.75);
    int min = -1, max = -1, pos = -1, page = -1;
    view_GetHScrollInfo(s.view, &min, &max, &pos, &page);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(pos, 25);
    EXPECT_EQ(page, 20);

    view_Scroll(s.view, VIEW_SCROLL_THUMB, 50, 1);
    expectSpan(s.fractions(), 0.5, 0.69375);
    s.view->winScroll = 1;
    view_Scroll(s.view, VIEW_SCROLL_THUMB, 100, 1);  // taken as 80
    expectSpan(s.fractions(), 0.8, 0.99375);
    view_Scroll(s.view, VIEW_SCROLL_THUMB, 100, 0);
    expectSpan(s.fractions(0), 0.8, 0.99375);

    s.view->winScroll = 0;
    // With winScroll off, position 95 means a start of 0.95, which leaves no room for the span.
    // The start falls back to 1 - 0.19375 = 0.80625.
    view_Scroll(s.view, VIEW_SCROLL_THUMB, 95, 1);  // past the end: the span ends at 1
    expectSpan(s.fractions(), 0.80625, 1.0);
}

// On a mirrored axis y 100 to 300 counts from the far end and reads as 0.7 to 0.9. A page forward
// would give 0.9 to 1.1, is limited to 0.8 to 1.0, and so shows y 0 to 200.
TEST(Scroll, MirroredAxesCountFromTheOtherEnd) {
    Scrolled s(100, 300);
    view_SetVFlip(s.view, 1);
    // Marked as zoomed again by hand, as in the constructor, so the scroll below starts from a
    // zoomed view.
    s.view->zoomed = 1;
    ASSERT_EQ(s.device->mirrorY, 1);
    expectSpan(s.fractions(0), 0.7, 0.9);
    view_Scroll(s.view, VIEW_SCROLL_PAGE_FORWARD, 0, 0);
    expectSpan(s.fractions(0), 0.8, 1.0);
    EXPECT_DOUBLE_EQ(visibleWindow(s.view)[1], 0);  // forward on the flipped bar goes to y 0
}

// Without a device the page equals the whole range of 0 to 1, so the bar has nothing to move. The
// -1 start values show that all four outputs are written.
TEST(Scroll, BarValuesFallBackWithoutADevice) {
    View* view = view_Create();
    int min = -1, max = -1, pos = -1, page = -1;
    view_GetVScrollInfo(view, &min, &max, &pos, &page);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 1);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(page, 1);
    EXPECT_EQ(view_Scroll(view, VIEW_SCROLL_PAGE_FORWARD, 0, 1), 0);
    EXPECT_EQ(view_NeedsScrolling(view), 0);
    view_Destroy(view);
}

}  // namespace
