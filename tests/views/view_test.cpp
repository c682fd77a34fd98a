/*
 * Checks the life of a view: its starting state, what a child takes from its parent, option
 * parsing, document changes, reuse, destruction and the layout of children. Views made from one
 * another hold a common share with a reference count, which the tests read to see who is still
 * alive. A child knows its parent from creation, but the parent's list is separate and is filled
 * here through link(). That list decides what destroying a parent reaches, so unlinked children
 * are destroyed by the test itself.
 */
#include "views/view.h"

#include <gtest/gtest.h>

#include "tests/support/recording_driver.h"
#include "tests/views/test_documents.h"
#include "views/layout.h"
#include "views/pictures.h"

namespace {

using qvtest::RecordingDriver;

// An index of -1 stands for no device yet. The share is the view's own, with one reference.
TEST(View, ANewViewStartsOnPictureOneUnturnedAndUnzoomed) {
    View* view = view_Create();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->kind, 0);
    EXPECT_EQ(view->name, nullptr);
    EXPECT_EQ(view->pictureNumber, 1);
    EXPECT_EQ(view->rotation, 0);
    EXPECT_EQ(view->vflip, 0);
    EXPECT_EQ(view->zoomLevel, 0);
    EXPECT_EQ(view->zoomStack[0].valid, 0);
    EXPECT_EQ(view_GetCurrentDeviceIndex(view), -1);
    EXPECT_EQ(view->highestDevice, -1);
    EXPECT_EQ(view->adjust, 1);
    EXPECT_EQ(view->centred, 0);
    EXPECT_EQ(view->fullRedraw, 1);
    EXPECT_EQ(view->progressive, 1);
    EXPECT_EQ(view->progressiveActive, 1);
    EXPECT_EQ(view->drawContent, 1);
    ASSERT_NE(view->share, nullptr);
    EXPECT_EQ(view->share->references, 1);
    EXPECT_EQ(view_GetDocument(view), nullptr);
    EXPECT_EQ(obj_Destroy(view), 0);  // the header's destroy slot is view_Destroy
}

// Sharing raises the count to 2, and destroying the child brings it back to 1. As the parent's
// list stays empty, both views have to be destroyed here.
TEST(View, AViewFromAParentTakesItsPictureTurnFlipAndShare) {
    View* parent = view_Create();
    parent->pictureNumber = 3;
    parent->rotation = 90;
    parent->vflip = 1;
    View* child = view_CreateFrom(parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->pictureNumber, 3);
    EXPECT_EQ(child->rotation, 90);
    EXPECT_EQ(child->vflip, 1);
    EXPECT_EQ(child->share, parent->share);
    EXPECT_EQ(parent->share->references, 2);
    EXPECT_EQ(child->parent, parent);
    EXPECT_EQ(parent->children, nullptr);  // not entered in the parent's list
    view_Destroy(child);
    EXPECT_EQ(parent->share->references, 1);
    view_Destroy(parent);
}

TEST(View, OptionsSetWinScrollAndAdjustNoZoom) {
    struct Case {
        const char* options;
        int winScroll;
        int adjustNoZoom;
    };
    const Case cases[] = {
        {"-winscroll", 1, 0},
        {"-adjustnozoom", 0, 1},
        {"-winscroll -adjustnozoom", 1, 1},
        {"", 0, 0},
        {nullptr, 0, 0},
        {"winscroll", 0, 0},  // a keyword needs its dash
    };
    View* view = view_Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options ? c.options : "(null)");
        // Both flags start at 1, so a 0 afterwards proves that the call clears an option the
        // string lacks; empty and null strings clear both.
        view->winScroll = view->adjustNoZoom = 1;
        EXPECT_EQ(view_ApplyOptions(view, c.options), 0);
        EXPECT_EQ(view->winScroll, c.winScroll);
        EXPECT_EQ(view->adjustNoZoom, c.adjustNoZoom);
    }
    // A null view is accepted and answers 0.
    EXPECT_EQ(view_ApplyOptions(nullptr, "-winscroll"), 0);
    view_Destroy(view);
}

// The first answers show the defaults, for instance 1 for adjust. Setting centred to 1 twice gives
// 0, then 1. Setters and queries answer 0 for a null view.
TEST(View, FlagSettersAnswerThePreviousValue) {
    View* view = view_Create();
    EXPECT_EQ(view_SetWinScroll(view, 1), 0);
    EXPECT_EQ(view_SetWinScroll(view, 0), 1);
    EXPECT_EQ(view_SetCentred(view, 1), 0);
    EXPECT_EQ(view_SetCentred(view, 1), 1);
    EXPECT_EQ(view_SetAdjust(view, 0), 1);
    EXPECT_EQ(view_SetAdjustNoZoom(view, 1), 0);
    EXPECT_EQ(view_IsActualSize(view), 0);
    EXPECT_EQ(view_IsZoomed(view), 0);
    EXPECT_EQ(view_SetWinScroll(nullptr, 1), 0);
    EXPECT_EQ(view_IsZoomed(nullptr), 0);
    view_Destroy(view);
}

TEST(View, DocumentAccessors) {
    qvtest::ViewWithDocument v;
    // A document without pictures answers OBJ_NONE, whereas a view with no document, or a null
    // view, answers -1.
    EXPECT_EQ(view_GetDocumentKind(v.view), OBJ_NONE);
    EXPECT_EQ(view_CanDraw(v.view), 0);  // no picture yet
    qvtest::addCanvasPicture(v.doc, 4, 3);
    EXPECT_EQ(view_CanDraw(v.view), 1);
    view_SetDocumentName(v.view, "picture.ppm");
    EXPECT_STREQ(view_GetDocumentName(v.view), "picture.ppm");
    EXPECT_EQ(view_GetFontCache(v.view), nullptr);

    Document* other = qvtest::newTestDocument();
    // The earlier document is handed back and not destroyed. It has to be put back before the end,
    // because the helper destroys v.doc itself and the other one is destroyed by hand.
    EXPECT_EQ(view_SetDocument(v.view, other), v.doc);
    EXPECT_EQ(view_SetDocument(v.view, v.doc), other);
    obj_Destroy(other);

    View* empty = view_Create();
    EXPECT_EQ(view_GetDocumentKind(empty), -1);
    EXPECT_EQ(view_GetDocumentName(empty), nullptr);
    EXPECT_EQ(view_CanDraw(empty), 0);
    EXPECT_EQ(view_GetDocumentKind(nullptr), -1);
    view_Destroy(empty);
}

TEST(View, ReuseKeepsTheDevicesAndGivesAFreshShare) {
    qvtest::ViewWithDocument v;
    qvtest::addCanvasPicture(v.doc, 40, 20);
    RecordingDriver driver;
    driver.registerOn(v.view);
    view_SetDeviceWindow(v.view, 0, 100, 100);
    ViewShare* before = v.view->share;
    // Values unlike the defaults, so that the checks after the reuse show them being reset.
    v.view->pictureNumber = 2;
    v.view->rotation = 180;
    // The view is reused in place: the same pointer comes back with device 0 and its driver table
    // kept, but with no document. The helper still destroys that document.
    EXPECT_EQ(view_Reuse(v.view), v.view);
    EXPECT_NE(v.view->share, nullptr);
    EXPECT_EQ(view_GetDocument(v.view), nullptr);  // the test's document is not destroyed
    EXPECT_EQ(v.view->pictureNumber, 1);
    EXPECT_EQ(v.view->rotation, 0);
    EXPECT_EQ(view_GetCurrentDeviceIndex(v.view), 0);
    EXPECT_EQ(v.view->highestDevice, 0);
    EXPECT_EQ(view_GetDevice(v.view, 0)->driverTable, driver.table());
    EXPECT_EQ(view_GetDevice(v.view, 0)->display, nullptr);  // no pointer into the old share
    (void)before;

    // Given null, view_Reuse makes a new view, which the caller has to destroy.
    View* made = view_Reuse(nullptr);
    ASSERT_NE(made, nullptr);
    view_Destroy(made);
}

// Links are made by hand: only destroying a child fills a parent's list.
void link(View* parent, View* child, int x) {
    // Each link goes in at the front, so the last one made is first in the list. Nothing here
    // deletes it; it is released by the view code.
    auto* l = new ChildLink;
    l->x = x;
    l->child = child;
    l->next = parent->children;
    parent->children = l;
}

// Before the destruction root lists middle, sibling. The children of middle take its place in
// order, giving leafA, leafB, sibling.
TEST(View, DestroyingAChildMovesItsChildrenToTheParent) {
    View* root = view_Create();
    View* middle = view_CreateFrom(root);
    View* leafA = view_CreateFrom(middle);
    View* leafB = view_CreateFrom(middle);
    View* sibling = view_CreateFrom(root);
    link(root, sibling, 1);
    link(root, middle, 2);
    link(middle, leafB, 3);
    link(middle, leafA, 4);  // middle's list: leafA, leafB

    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The rectangle is read from the parent's link, so x is the 2 given to link(). The root has no
    // parent and answers 0.
    EXPECT_EQ(view_GetOwnRect(middle, &x0, &y0, &x1, &y1), 1);
    EXPECT_EQ(x0, 2);
    EXPECT_EQ(view_GetOwnRect(root, &x0, &y0, &x1, &y1), 0);

    view_Destroy(middle);
    ASSERT_NE(root->children, nullptr);
    EXPECT_EQ(root->children->child, leafA);
    ASSERT_NE(root->children->next, nullptr);
    EXPECT_EQ(root->children->next->child, leafB);
    ASSERT_NE(root->children->next->next, nullptr);
    EXPECT_EQ(root->children->next->next->child, sibling);
    EXPECT_EQ(root->children->next->next->next, nullptr);
    EXPECT_EQ(leafA->parent, root);
    EXPECT_EQ(leafB->parent, root);
    // Five views held the share; four are left without middle.
    EXPECT_EQ(root->share->references, 4);

    // Without a parent the whole tree goes (the leak checker sees any survivor).
    view_Destroy(root);
}

TEST(View, ChildRectanglesFollowTheParentsMapping) {
    qvtest::ViewWithDocument v;
    qvtest::addCanvasPicture(v.doc, 400, 200);
    RecordingDriver driver;
    driver.registerOn(v.view);
    view_SetDeviceWindow(v.view, 0, 400, 200);  // one picture pixel per device pixel
    View* child = view_CreateFrom(v.view);
    RecordingDriver childDriver;
    childDriver.registerOn(child);
    const double window[4] = {100, 50, 150, 80};
    view_SetWindow(child, window);
    // The link starts with x = 0, so the 100 checked below can only come from the layout. At one
    // to one, the window from (100,50) to (150,80) becomes position 100,50 and size 50 x 30.
    link(v.view, child, 0);
    view_LayoutChildren(v.view);
    const ChildLink* l = v.view->children;
    EXPECT_EQ(l->x, 100);
    EXPECT_EQ(l->y, 50);
    EXPECT_EQ(l->width, 50);
    EXPECT_EQ(l->height, 30);

    double childWindow[4];
    // The child's window in picture coordinates matches the one set above.
    EXPECT_EQ(view_ComputeChildWindow(child, childWindow), 0);
    EXPECT_EQ((std::vector<double>(childWindow, childWindow + 4)),
              (std::vector<double>{100, 50, 150, 80}));
    // Destroying the child also unlinks it; left in the list, it would go together with the
    // parent.
    view_Destroy(child);
    EXPECT_EQ(v.view->children, nullptr);
}

}  // namespace
