/*
 * Checks how a view turns the pictures of its document into a page size, a visible window and
 * per-picture display records. Each test builds a view, usually with a document, adds raster or
 * vector pictures, calls the view functions and reads the results back through getters or straight
 * from the view's share and zoom stack. Page size and display records live in the share, which a
 * view made from another one has in common with it; picture number, rotation and zoom stack belong
 * to the view itself. For vector pictures the page follows the visible window, so a stored window
 * has to be set before the page is updated.
 */
#include "views/pictures.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/raster/palette.h"
#include "tests/support/recording_driver.h"
#include "tests/views/test_documents.h"
#include "views/layout.h"
#include "views/view.h"

namespace {

using qvtest::RecordingDriver;
using qvtest::ViewWithDocument;

// Copies the four window values (x0, y0, x1, y1) into a vector, so that a whole window can be
// compared in one EXPECT_EQ and a failure prints all of it.
std::vector<double> visibleWindow(const View* view) {
    double w[4];
    view_GetVisibleWindow(view, w);
    return {w[0], w[1], w[2], w[3]};
}

TEST(PicturePage, RasterPagesFromSizeAndResolution) {
    struct Case {
        int width, height, resolution;
        double pageWidth, pageHeight;
    };
    // Without a usable resolution the longer side decides: a wide picture gets width 215.9 and a
    // tall or square one height 279.4, the other side following the aspect ratio, as in 215.9 *
    // 500 / 1000 = 107.95. With a resolution the size is pixels / resolution * 25.4, so 300 pixels
    // at 100 give 76.2.
    const Case cases[] = {
        {1000, 500, -1, 215.9, 107.95},
        {500, 1000, -1, 139.7, 279.4},
        {600, 600, -1, 279.4, 279.4},
        {300, 150, 100, 76.2, 38.1},
        // A file can carry resolution 0: taken as none given.
        {1000, 500, 0, 215.9, 107.95},
        {500, 1000, -7, 139.7, 279.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.resolution);
        ViewWithDocument v;
        qvtest::addCanvasPicture(v.doc, c.width, c.height, c.resolution);
        EXPECT_EQ(view_UpdatePage(v.view), 0);
        EXPECT_NEAR(v.view->share->pageWidth, c.pageWidth, 1e-9);
        EXPECT_NEAR(v.view->share->pageHeight, c.pageHeight, 1e-9);
        // The scale is page units per pixel: 215.9 / 1000 = 0.2159 for the first case. One factor
        // serves both axes because the page keeps the picture's proportions.
        EXPECT_NEAR(v.view->share->pageScale, c.pageWidth / c.width, 1e-12);
    }
}

TEST(PicturePage, AnEmptyCanvasGetsNoPage) {
    ViewWithDocument v;
    Canvas* empty = canvas_Alloc();
    ASSERT_NE(empty, nullptr);
    // The resolution of -1 selects the branch that fits by aspect ratio, where a size of zero
    // could end in a division by zero. The exact comparisons with 0.0 below would fail on a NaN as
    // well as on a leftover page size.
    empty->resolution = -1;
    ASSERT_EQ(doc_AddPicture(v.doc, doc_MakePicture(empty)), 0);
    view_UpdatePage(v.view);
    EXPECT_EQ(v.view->share->pageWidth, 0.0);
    EXPECT_EQ(v.view->share->pageHeight, 0.0);
    EXPECT_EQ(v.view->share->pageScale, 0.0);
}

TEST(PicturePage, WithoutADocumentThePageIsLetter) {
    View* view = view_Create();
    view_UpdatePage(view);
    EXPECT_DOUBLE_EQ(view->share->pageWidth, 215.9);
    EXPECT_DOUBLE_EQ(view->share->pageHeight, 279.4);
    EXPECT_DOUBLE_EQ(view->share->pageScale, 1.0);
    // The rotation is set after the page was computed and view_UpdatePage is not called again:
    // view_GetPageSize itself exchanges width and height at a quarter turn.
    view->rotation = 90;
    double w = 0, h = 0;
    view_GetPageSize(view, &w, &h);
    EXPECT_DOUBLE_EQ(w, 279.4);
    EXPECT_DOUBLE_EQ(h, 215.9);
    view_Destroy(view);
}

TEST(PicturePage, VectorPagesFollowTheVisibleWindow) {
    struct Case {
        double x1, y1;
        double pageWidth, pageHeight;
    };
    // The windows start at 0, so x1 and y1 are also their width and height. The window of 100 by
    // 200 is taller than wide and gets height 279.4 and width 279.4 * 100 / 200 = 139.7, the same
    // rule as for a raster picture without resolution.
    const Case cases[] = {{100, 200, 139.7, 279.4}, {200, 100, 215.9, 107.95}};
    for (const Case& c : cases) {
        ViewWithDocument v;
        qvtest::addVectorPicture(v.doc, 0, 0, c.x1, c.y1);
        // The window has to be set up before the page is computed, because the page takes its
        // proportions from the visible window.
        view_InitWindow(v.view);
        view_UpdatePage(v.view);
        EXPECT_NEAR(v.view->share->pageWidth, c.pageWidth, 1e-9);
        EXPECT_NEAR(v.view->share->pageHeight, c.pageHeight, 1e-9);
        EXPECT_NEAR(v.view->share->pageScale, c.pageWidth / c.x1, 1e-12);
    }
    // In scaling mode 1 the page is not fitted to a fixed size. The extent is multiplied by the
    // metric factor, 400 * 0.5 = 200 and 300 * 0.5 = 150, and the factor itself becomes the page
    // scale. No window is stored here, so the extent serves as the visible window.
    ViewWithDocument metric;
    VectorPicture* pic = qvtest::addVectorPicture(metric.doc, 0, 0, 400, 300);
    pic->scalingMode = 1;
    pic->metricFactor = 0.5;
    view_UpdatePage(metric.view);
    EXPECT_DOUBLE_EQ(metric.view->share->pageWidth, 200);
    EXPECT_DOUBLE_EQ(metric.view->share->pageHeight, 150);
    EXPECT_DOUBLE_EQ(metric.view->share->pageScale, 0.5);
}

TEST(Pictures, ExtentBoundsAndSize) {
    ViewWithDocument v;
    // The nonzero start values show that a failing call writes zeros to its outputs instead of
    // leaving them alone.
    double x0 = 9, y0 = 9, x1 = 9, y1 = 9;
    EXPECT_EQ(view_GetPictureExtent(v.view, &x0, &y0, &x1, &y1), 1);  // no picture
    EXPECT_EQ(x0 + y0 + x1 + y1, 0.0);
    qvtest::addVectorPicture(v.doc, 100, 50, -100, 250);
    EXPECT_EQ(view_GetPictureExtent(v.view, &x0, &y0, &x1, &y1), 0);
    // The extent keeps the corners in the order the picture gives them, here with x running from
    // 100 down to -100. The bounds below are the same corners sorted into minimum and maximum.
    EXPECT_EQ((std::vector<double>{x0, y0, x1, y1}), (std::vector<double>{100, 50, -100, 250}));
    double b[4];
    EXPECT_EQ(view_GetPictureBounds(v.view, b), 0);
    EXPECT_EQ((std::vector<double>(b, b + 4)), (std::vector<double>{-100, 50, 100, 250}));
    double w = 0, h = 0;
    view_GetPictureSize(v.view, &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 200);
    qvtest::addVectorPicture(v.doc, 0, 0, 30, 0);  // no height: counts as missing
    v.view->pictureNumber = 2;
    EXPECT_EQ(view_GetPictureExtent(v.view, &x0, &y0, &x1, &y1), 1);
    EXPECT_EQ(view_CanDraw(v.view), 0);
    qvtest::addCanvasPicture(v.doc, 30, 10);
    v.view->pictureNumber = 3;
    // A turn of 270 degrees exchanges the sides, so the canvas of 30 by 10 reports 10 by 30.
    v.view->rotation = 270;
    view_GetPictureSize(v.view, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 30);
}

TEST(Pictures, NextPictureOnTheLastOnlyZoomsOut) {
    ViewWithDocument v;
    qvtest::addCanvasPicture(v.doc, 400, 300);
    qvtest::addCanvasPicture(v.doc, 400, 300);
    RecordingDriver driver;
    driver.registerOn(v.view);
    view_SetDeviceWindow(v.view, 0, 400, 300);
    v.view->pictureNumber = 2;
    EXPECT_EQ(view_HasNextPicture(v.view), 0);
    EXPECT_EQ(view_HasPrevPicture(v.view), 1);
    // Zooming in first gives view_NextPicture something to undo. It returns 0 because there is no
    // picture to move to, yet it still takes the view back to zoom level 0.
    ASSERT_EQ(view_ZoomToRect(v.view, 100, 100, 40, 30), 0);
    ASSERT_EQ(v.view->zoomed, 1);
    EXPECT_EQ(view_NextPicture(v.view), 0);
    EXPECT_EQ(v.view->pictureNumber, 2);
    EXPECT_EQ(v.view->zoomed, 0);
    EXPECT_EQ(v.view->zoomLevel, 0);
    // The return value tells whether the picture changed: 1 for the step from 2 to 1, then 0
    // because picture 1 has no predecessor.
    EXPECT_EQ(view_PrevPicture(v.view), 1);
    EXPECT_EQ(v.view->pictureNumber, 1);
    EXPECT_EQ(view_PrevPicture(v.view), 0);
}

// The level-0 window is kept on purpose: the fitted layout shows the next picture through the
// previous picture's window.
TEST(Pictures, NextPictureKeepsThePreviousLevelZeroWindow) {
    ViewWithDocument v;
    qvtest::addVectorPicture(v.doc, 0, 0, 1000, 500);
    qvtest::addVectorPicture(v.doc, -50, -50, 50, 50);
    RecordingDriver driver;
    driver.registerOn(v.view);
    view_InitWindow(v.view);
    view_SetDeviceWindow(v.view, 0, 400, 400);
    ASSERT_EQ(visibleWindow(v.view), (std::vector<double>{0, 0, 1000, 500}));
    EXPECT_EQ(view_NextPicture(v.view), 1);
    EXPECT_EQ(v.view->pictureNumber, 2);
    // The stored window is still marked valid, so the getter returns it in preference to the
    // extent of picture 2, which would be -50 to 50.
    EXPECT_EQ(v.view->zoomStack[0].valid, 1);
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{0, 0, 1000, 500}));

    // Going to a picture by number computes its own window instead.
    EXPECT_EQ(view_GotoPicture(v.view, 1), 0);
    // Picture 2 was already current before this pair of calls, and going to the current picture
    // does nothing, hence the detour through picture 1. The result is 0 here although the picture
    // changes, unlike the 1 from view_NextPicture.
    EXPECT_EQ(view_GotoPicture(v.view, 2), 0);
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{-50, -50, 50, 50}));
}

TEST(Pictures, GotoOutsideTheDocumentOnlyRecomputesThePage) {
    ViewWithDocument v;
    qvtest::addCanvasPicture(v.doc, 1000, 500);
    qvtest::addCanvasPicture(v.doc, 500, 1000);
    // A width of 1 serves as a marker: if it turns into 215.9, the page was recomputed, and if it
    // stays 1, nothing ran. The loop puts it back after each check.
    v.view->share->pageWidth = 1;
    for (int n : {0, 3, -1}) {
        EXPECT_EQ(view_GotoPicture(v.view, n), 0);
        EXPECT_EQ(v.view->pictureNumber, 1);
        EXPECT_DOUBLE_EQ(v.view->share->pageWidth, 215.9);
        v.view->share->pageWidth = 1;
    }
    EXPECT_EQ(view_GotoPicture(v.view, 1), 0);  // the current one: nothing at all
    EXPECT_DOUBLE_EQ(v.view->share->pageWidth, 1);
    EXPECT_EQ(view_GotoPicture(v.view, 2), 0);
    EXPECT_EQ(v.view->pictureNumber, 2);
    EXPECT_DOUBLE_EQ(v.view->share->pageHeight, 279.4);
}

TEST(Pictures, InitWindowDependsOnTheFirstLayer) {
    ViewWithDocument v;
    VectorPicture* pic = qvtest::addVectorPicture(v.doc, 10, 20, 0, 0);
    pic->background = ColorSpec{CLR_INDEXED, 7, 1, 2, 3};
    qvtest::addCanvasPicture(v.doc, 30, 20);
    // Starting from picture 2 shows that view_InitWindow goes back to picture 1 and takes window
    // and background from there.
    v.view->pictureNumber = 2;
    EXPECT_EQ(view_InitWindow(v.view), 0);
    EXPECT_EQ(v.view->pictureNumber, 1);
    EXPECT_EQ(v.view->zoomStack[0].valid, 1);
    // The extent was given as 10, 20, 0, 0; the window comes out with its corners sorted.
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{0, 0, 10, 20}));
    std::int32_t rgb[3];
    view_GetBackgroundColour(v.view, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(view_GetBackgroundIndex(v.view), 7);

    ViewWithDocument raster;
    qvtest::addCanvasPicture(raster.doc, 30, 20);
    view_InitWindow(raster.view);
    EXPECT_EQ(raster.view->zoomStack[0].valid, 0);  // follows the extent
    // The stored window is read directly. With valid at 0 the getter would fall back to the extent
    // and could not show that the values were written too.
    const double* w = raster.view->zoomStack[0].window;
    EXPECT_EQ((std::vector<double>(w, w + 4)), (std::vector<double>{0, 0, 30, 20}));
}

TEST(Pictures, VisibleWindowFallsBackToTheExtentThenZeros) {
    ViewWithDocument v;
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{0, 0, 0, 0}));
    qvtest::addVectorPicture(v.doc, 5, 6, 1, 2);
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{1, 2, 5, 6}));
    // A window set by hand lies inside the extent of 1, 2, 5, 6, so the two cannot be confused.
    // Its size is 4 - 2 by 5 - 3, and resetting it brings the extent back.
    const double set[4] = {2, 3, 4, 5};
    view_SetWindow(v.view, set);
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{2, 3, 4, 5}));
    double w = 0, h = 0;
    view_GetVisibleSize(v.view, &w, &h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    view_ResetWindow(v.view);
    EXPECT_EQ(visibleWindow(v.view), (std::vector<double>{1, 2, 5, 6}));
}

TEST(PictureDisplays, AskingForOneMakesAllUpToTheCount) {
    ViewWithDocument v;
    for (int i = 0; i < 5; ++i)
        qvtest::addCanvasPicture(v.doc, 4, 4);
    // With 0 as its last argument the search creates nothing, so it finds no display until
    // view_GetPictureDisplayOf has made them.
    EXPECT_EQ(view_FindPictureDisplay(v.view, 3, 0), nullptr);
    PictureDisplay* third = view_GetPictureDisplayOf(v.view, 3);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->kind, OBJ_PICTURE_DISPLAY);
    EXPECT_EQ(list_Count(v.view->share->displays), 5);
    EXPECT_EQ(view_FindPictureDisplay(v.view, 3, 0), third);
    // Number 0 stands for the current picture, which is picture 1 here, so three ways of asking
    // lead to the same record.
    EXPECT_EQ(view_GetPictureDisplayOf(v.view, 0), view_FindPictureDisplay(v.view, 1, 0));
    EXPECT_EQ(view_GetPictureDisplay(v.view), view_FindPictureDisplay(v.view, 1, 0));
    EXPECT_EQ(view_GetPictureDisplayOf(v.view, 6), nullptr);
    EXPECT_EQ(view_GetPictureDisplayOf(v.view, -2), nullptr);
    EXPECT_EQ(third->colourMode, 0);
    EXPECT_EQ(third->rasterMode, 0);
}

TEST(PictureDisplays, ColourModeChoosesTheDitherPaletteOnlyWhenThere) {
    ViewWithDocument v;
    Canvas* canvas = qvtest::addCanvasPicture(v.doc, 4, 4);
    Palette* own = clr_CreatePalette();
    canvas_AttachPalette(canvas, own);
    PictureDisplay* display = view_GetPictureDisplay(v.view);
    EXPECT_EQ(display->colourTable, own);
    EXPECT_EQ(own->refCount, 2);  // the canvas's and the display's
    EXPECT_EQ(view_SetColourMode(display, 1), 0);
    EXPECT_EQ(view_GetColourMode(display), 1);
    EXPECT_EQ(view_GetColourTable(v.view), own);  // no dither palette yet
    Palette* dither = clr_CreatePalette();
    // The palette is assigned to the canvas field directly, without a call that would count it, so
    // the reference for the canvas is taken by hand first.
    clr_AddRefPalette(dither);
    canvas->ditherPalette = dither;
    // The colour mode is still 1 from before. The table is chosen when it is asked for, so a
    // dither palette that appears later is picked up without setting the mode again.
    EXPECT_EQ(view_GetColourTable(v.view), dither);
    view_SetColourMode(display, 0);
    EXPECT_EQ(view_GetColourTable(v.view), own);

    view_SelectRasterMode(v.view, 2);
    EXPECT_EQ(display->rasterMode, 2);
    // Mode 3 is not accepted and leaves the earlier choice of 2 in place.
    view_SelectRasterMode(v.view, 3);
    EXPECT_EQ(display->rasterMode, 2);
    EXPECT_EQ(view_SetColourMode(nullptr, 1), 0);
    EXPECT_EQ(view_GetColourMode(nullptr), 0);
}

TEST(PictureDisplays, VectorPicturesUseTheirCubePaletteInColourModes) {
    ViewWithDocument v;
    VectorPicture* pic = qvtest::addVectorPicture(v.doc, 0, 0, 10, 10);
    Palette* own = clr_CreatePalette();
    pic_SetPalette(pic, own);
    PictureDisplay* display = view_GetPictureDisplay(v.view);
    EXPECT_EQ(view_GetColourTable(v.view), pic_GetPalette(pic));
    // Until the cube palette has been made, a colour mode falls back to the picture's own palette;
    // the mode alone does not create one.
    view_SetColourMode(display, 2);
    EXPECT_EQ(view_GetColourTable(v.view), pic_GetPalette(pic));
    ASSERT_EQ(pic_MakeCubePalette(pic), 0);
    EXPECT_EQ(view_GetColourTable(v.view), pic_GetCubePalette(pic));
    EXPECT_EQ(view_GetColourTableOf(v.view, 2), nullptr);  // the document has no palette slot
}

// The hook is a plain function without a context argument, so what it saw has to be kept outside
// the test body.
int hookRuns = 0;
View* hookView = nullptr;
int countingHook(View* view) {
    ++hookRuns;
    hookView = view;
    return 0;
}

TEST(ViewShares, TheLastReferenceRunsTheHookAndFreesTheRecords) {
    View* parent = view_Create();
    view_SetShareReleaseHook(parent, countingHook);
    View* child = view_CreateFrom(parent);
    // Set through the child and read through the parent: both views point to one share, which
    // counts them in references.
    view_SetDrawOverlays(child, 1);
    EXPECT_EQ(parent->share->drawOverlays, 1);
    hookRuns = 0;
    view_Destroy(child);
    EXPECT_EQ(hookRuns, 0);
    EXPECT_EQ(parent->share->references, 1);
    // The parent holds the last reference, so its destruction runs the hook, and the hook receives
    // the view being destroyed.
    view_Destroy(parent);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_EQ(hookView, parent);
}

}  // namespace
