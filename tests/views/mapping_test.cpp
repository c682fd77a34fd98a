/*
 * Checks the conversions between picture coordinates and device pixels, for points, single
 * coordinates, lengths and boxes. Most tests set the device's mapping fields by hand, so the
 * arithmetic is tested apart from the layout; one test lets the layout fill them and expects the
 * same result. The forward direction scales the distance from the window's lower corner and adds
 * the origin, counting from the far edge where the turn or a mirror flag asks for it. The inverse
 * undoes this after cutting device points to whole pixels. Input that can't be mapped gives 0 or a
 * status of 1.
 */
#include "views/mapping.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/recording_driver.h"
#include "tests/views/test_documents.h"
#include "views/layout.h"
#include "views/view.h"

namespace {

using qvtest::RecordingDriver;

// A view with one device whose mapping fields are set by hand.
struct MappedDevice {
    View* view = view_Create();
    RecordingDriver driver;
    OutputDevice* device = nullptr;
    double window[4] = {0, 0, 1000, 500};
    // The device only points at the window array in this struct, so a test can edit window in
    // place and the mapping sees it. For the same reason the struct must not be copied while in
    // use.
    MappedDevice() {
        driver.registerOn(view);
        device = view_GetDevice(view, 0);
        device->visibleWindow = window;
    }
    // The destructor body runs before the members are destroyed, so driver and window still exist
    // while the view is taken down.
    ~MappedDevice() { view_Destroy(view); }
    // Writes the rotation to both the view and the device, because the functions under test are
    // handed one or the other. Mirror flags that are left out go back to 0, while window and
    // scrollOffset keep their values.
    void set(int rotation, int dw, int dh, int ox, int oy, double sx, double sy, int mx = 0,
             int my = 0) {
        view->rotation = device->rotation = rotation;
        device->drawSize = DeviceSize{dw, dh};
        device->origin = DevicePoint{ox, oy};
        device->scaleX = sx;
        device->scaleY = sy;
        device->mirrorX = mx;
        device->mirrorY = my;
    }
};

// With scale 0.4 and origin (0, 100), the point (500, 250) lands on x 500 * 0.4 = 200 and y 100 +
// 250 * 0.4 = 200.
TEST(Mapping, WorkedExamples) {
    MappedDevice m;
    m.set(0, 400, 200, 0, 100, 0.4, 0.4);
    Point p{500, 250}, out;
    ASSERT_EQ(view_PictureToDevicePoint(m.view, &p, &out), 0);
    EXPECT_DOUBLE_EQ(out.x, 200);
    EXPECT_DOUBLE_EQ(out.y, 200);
    Point back;
    ASSERT_EQ(view_DeviceToPicturePointOn(m.view, 0, &out, &back), 0);
    EXPECT_DOUBLE_EQ(back.x, 500);
    EXPECT_DOUBLE_EQ(back.y, 250);

    // Mirrored, y counts back from the far edge of the drawing area, so picture y 0 lands on 100 +
    // 200 = 300 instead of 100.
    m.device->mirrorY = 1;
    p = Point{500, 0};
    view_PictureToDevicePoint(m.view, &p, &out);
    EXPECT_DOUBLE_EQ(out.x, 200);
    EXPECT_DOUBLE_EQ(out.y, 300);

    // At 90 degrees device y is measured from the far edge when mirrorX is not set.
    m.set(90, 200, 400, 0, 0, 0.4, 0.4);
    p = Point{0, 0};
    view_PictureToDevicePoint(m.view, &p, &out);
    EXPECT_DOUBLE_EQ(out.x, 0);
    EXPECT_DOUBLE_EQ(out.y, 400);
    // On this turn picture y drives device x, 250 * 0.4 = 100, and picture x drives device y, 400
    // - 1000 * 0.4 = 0.
    EXPECT_DOUBLE_EQ(view_PictureToDeviceXOn(m.view, 0, 250), 100);  // picture y 250
    EXPECT_DOUBLE_EQ(view_PictureToDeviceY(m.view, 1000), 0);        // picture x 1000
}

// Ties the fields set by hand to real ones: fitting 1000 by 500 into 400 by 400 with centring
// gives the scale 0.4 and origin (0, 100) of the first worked example, so the same point must land
// on (200, 200).
TEST(Mapping, TheLaidOutDeviceGivesTheSameMapping) {
    qvtest::ViewWithDocument v;
    qvtest::addVectorPicture(v.doc, 0, 0, 1000, 500);
    RecordingDriver driver;
    driver.registerOn(v.view);
    view_SetCentred(v.view, 1);
    view_SetDeviceWindow(v.view, 0, 400, 400);
    Point p{500, 250}, out;
    view_PictureToDevicePoint(v.view, &p, &out);
    EXPECT_DOUBLE_EQ(out.x, 200);
    EXPECT_DOUBLE_EQ(out.y, 200);
}

// Scale 1 and origin 0 make the cut itself visible. Rounding down would turn -3.9 into -4, so the
// negative value tells the two apart.
TEST(Mapping, DevicePointsAreTruncatedBeforeTheyAreMappedBack) {
    MappedDevice m;
    m.set(0, 400, 200, 0, 0, 1.0, 1.0);
    Point p{10.7, 20.9}, out;
    rend_DeviceToPicturePoint(m.device, &p, &out);
    EXPECT_DOUBLE_EQ(out.x, 10);
    EXPECT_DOUBLE_EQ(out.y, 20);
    p = Point{-3.9, 4.2};
    rend_DeviceToPictureInPlace(m.device, &p);
    EXPECT_DOUBLE_EQ(p.x, -3);  // toward zero
    EXPECT_DOUBLE_EQ(p.y, 4);
}

// The window corner, the origin and the scroll offset are all different from 0, so a term used in
// one direction but not in the other breaks the round trip.
TEST(Mapping, ForwardThenInverseRoundTripsForEveryTurnAndMirror) {
    MappedDevice m;
    m.window[0] = -100;
    m.window[1] = 40;
    m.device->scrollOffset = DevicePoint{-7, 3};
    for (int rotation : {0, 90, 180, 270}) {
        for (int mx = 0; mx < 2; ++mx) {
            for (int my = 0; my < 2; ++my) {
                SCOPED_TRACE(testing::Message() << rotation << " mirror " << mx << my);
                // sx and sy put every even x and every y divisible by 4 on whole pixels.
                m.set(rotation, 300, 200, 11, 5, 0.5, 0.25, mx, my);
                for (double x = -100; x <= 300; x += 50) {
                    for (double y = 40; y <= 440; y += 40) {
                        Point p{x, y}, d, back;
                        ASSERT_EQ(view_PictureToDevicePoint(m.view, &p, &d), 0);
                        // The inverse cuts its input to whole pixels, so a point off the pixel
                        // grid could not come back exactly. These checks keep such a point from
                        // being blamed on the mapping.
                        ASSERT_EQ(d.x, static_cast<int>(d.x));
                        ASSERT_EQ(d.y, static_cast<int>(d.y));
                        ASSERT_EQ(rend_DeviceToPicturePoint(m.device, &d, &back), 0);
                        EXPECT_DOUBLE_EQ(back.x, x);
                        EXPECT_DOUBLE_EQ(back.y, y);
                    }
                }
            }
        }
    }
}

// Expected values are pixels over the scale: 100 / 0.4 = 250, and 400 / 0.4 = 1000 for the edge
// opposite picture x 0. At 180 degrees both axes count from the far edge, so picture 0 lands on
// 400 in x and 200 in y.
TEST(Mapping, SingleCoordinatesFollowTheAxisTheRotationGives) {
    MappedDevice m;
    m.set(90, 200, 400, 0, 0, 0.4, 0.4);
    EXPECT_DOUBLE_EQ(view_DeviceXToPictureOn(m.view, 0, 100), 250);  // device x shows picture y
    EXPECT_DOUBLE_EQ(view_DeviceYToPictureOn(m.view, 0, 400), 0);    // far edge: picture x 0
    EXPECT_DOUBLE_EQ(rend_DeviceYToPicture(m.device, 0), 1000);
    m.set(180, 400, 200, 0, 0, 0.4, 0.4);
    EXPECT_DOUBLE_EQ(view_PictureToDeviceX(m.view, 0), 400);
    EXPECT_DOUBLE_EQ(view_PictureToDeviceYOn(m.view, 0, 0), 200);
    EXPECT_DOUBLE_EQ(rend_DeviceXToPicture(m.device, 400), 0);
}

// A single coordinate has no status to return, so its 0.0 can't be told from a real 0. The point
// forms report 1 and leave the output as it was. A null view, a null device and an index without a
// device end in 0.0 as well.
TEST(Mapping, OtherRotationsMapToZeroAndLeaveOutputs) {
    MappedDevice m;
    m.set(45, 400, 200, 10, 10, 0.4, 0.4);
    EXPECT_EQ(view_PictureToDeviceX(m.view, 500), 0.0);
    EXPECT_EQ(view_PictureToDeviceY(m.view, 500), 0.0);
    EXPECT_EQ(rend_DeviceXToPicture(m.device, 50), 0.0);
    Point p{1, 2}, out{9, 9};
    EXPECT_EQ(view_PictureToDevicePoint(m.view, &p, &out), 1);
    EXPECT_EQ(rend_DeviceToPicturePoint(m.device, &p, &out), 1);
    EXPECT_EQ(out.x, 9);
    EXPECT_EQ(out.y, 9);
    EXPECT_EQ(view_PictureToDeviceX(nullptr, 1), 0.0);
    EXPECT_EQ(rend_DeviceXToPicture(nullptr, 1), 0.0);
    EXPECT_EQ(view_DeviceXToPictureOn(m.view, 5, 1), 0.0);
}

// A page can embed a picture of height 0: the conversions refuse instead of dividing by 0.
TEST(Mapping, PixelConversionsRefuseEmptySizes) {
    MappedDevice m;
    m.set(0, 400, 200, 0, 0, 0.4, 0.0);
    Point p{10, 10}, out{9, 9};
    // A zero scale on one axis refuses the whole point, even though x could be mapped. The call
    // for x alone still works: 100 / 0.4 = 250.
    EXPECT_EQ(rend_DeviceToPicturePoint(m.device, &p, &out), 1);
    EXPECT_EQ(out.x, 9);
    EXPECT_EQ(rend_DeviceYToPicture(m.device, 10), 0.0);
    EXPECT_DOUBLE_EQ(rend_DeviceXToPicture(m.device, 100), 250);
    double box[4] = {1, 2, 3, 4};
    EXPECT_EQ(view_DeviceBoxToPicture(m.view, box), 1);
    EXPECT_EQ((std::vector<double>(box, box + 4)), (std::vector<double>{1, 2, 3, 4}));

    EXPECT_DOUBLE_EQ(view_PixelsToPictureX(m.view, 100), 250);
    // Lengths are worked from the window and the drawing size, 100 * 1000 / 400 = 250, so an empty
    // drawing size gives 0.0 even with a usable scale.
    m.set(0, 0, 0, 0, 0, 0.4, 0.4);
    EXPECT_EQ(view_PixelsToPictureX(m.view, 100), 0.0);
    EXPECT_EQ(view_PixelsToPictureYOn(m.view, 0, 100), 0.0);
    const double w[4] = {0, 0, 1000, 500};
    EXPECT_EQ(rend_WindowLengthX(100, 0, w), 0.0);
    // A negative side is refused like an empty one. With a side of 200 the result is 100 * 500 /
    // 200 = 250.
    EXPECT_EQ(rend_WindowLengthY(100, -4, w), 0.0);
    EXPECT_DOUBLE_EQ(rend_WindowLengthY(100, 200, w), 250);
}

// Dividing by the wrong side would show: at 90 degrees, 100 pixels over the width of 200 would
// give 500 units of x instead of 250.
TEST(Mapping, PixelLengthsUseTheDrawingSideTheRotationGives) {
    MappedDevice m;
    m.set(0, 400, 200, 0, 0, 0.4, 0.4);
    EXPECT_DOUBLE_EQ(view_PixelsToPictureX(m.view, 100), 250);
    EXPECT_DOUBLE_EQ(view_PixelsToPictureY(m.view, 100), 250);
    m.set(90, 200, 400, 0, 0, 0.4, 0.4);
    EXPECT_DOUBLE_EQ(view_PixelsToPictureXOn(m.view, 0, 100), 250);  // 1000 over the height
    EXPECT_DOUBLE_EQ(view_PixelsToPictureY(m.view, 100), 250);       // 500 over the width
}

// The mirror turns y 0 to 250 into 300 down to 200, and the box comes back with the lower value
// first. Both directions convert the array in place and keep that order, so the second call
// restores the first box.
TEST(Mapping, BoxesAreConvertedAndOrdered) {
    MappedDevice m;
    m.set(0, 400, 200, 0, 100, 0.4, 0.4, 0, 1);
    double box[4] = {0, 0, 500, 250};
    ASSERT_EQ(view_PictureBoxToDevice(m.view, box), 0);
    EXPECT_EQ((std::vector<double>(box, box + 4)), (std::vector<double>{0, 200, 200, 300}));
    ASSERT_EQ(view_DeviceBoxToPicture(m.view, box), 0);
    EXPECT_EQ((std::vector<double>(box, box + 4)), (std::vector<double>{0, 0, 500, 250}));

    // The On form works on the current device whatever index it is given.
    double other[4] = {0, 0, 500, 250};
    EXPECT_EQ(view_PictureBoxToDeviceOn(m.view, 7, other), 0);
    EXPECT_EQ((std::vector<double>(other, other + 4)), (std::vector<double>{0, 200, 200, 300}));
    double untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(rend_PictureBoxToDevice(nullptr, untouched), 1);
    EXPECT_EQ(untouched[0], 1);
}

}  // namespace
