/*
 * Checks how a view keeps its output devices and how driver tables hold their function slots.
 * Registering adds a record and makes it current; later calls reach it by index or as the current
 * device, and the tests read it back through accessors or directly from its fields. The last two
 * tests turn to the recording driver itself, calling its slots by hand and checking the log and
 * the framebuffer. Views made with view_Create are destroyed while the local driver is still
 * alive, because the registered table belongs to the driver.
 */
#include "views/device.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/recording_driver.h"
#include "tests/views/test_documents.h"
#include "views/view.h"

namespace {

using qvtest::RecordingDriver;

TEST(Devices, RegistrationStacksIndexesAndInitialisesTheRecord) {
    qvtest::ViewWithDocument v;
    qvtest::addCanvasPicture(v.doc, 30, 20);
    // Two drivers are needed to tell the newest registration from the first: the current device
    // must carry b's table and context, not a's.
    RecordingDriver a, b;
    EXPECT_EQ(view_GetCurrentDeviceIndex(v.view), -1);
    EXPECT_EQ(a.registerOn(v.view), 0);
    EXPECT_EQ(b.registerOn(v.view), 1);
    EXPECT_EQ(view_GetCurrentDeviceIndex(v.view), 1);

    const OutputDevice* d = view_GetCurrentDevice(v.view);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->driverTable, b.table());
    EXPECT_EQ(dev_GetDriverContext(d), &b);
    EXPECT_EQ(d->changed, 1);
    EXPECT_DOUBLE_EQ(d->resolution.x, 1.0);
    EXPECT_DOUBLE_EQ(d->resolution.y, 1.0);
    EXPECT_DOUBLE_EQ(d->scaledSizeFactor, 1.0);
    EXPECT_DOUBLE_EQ(d->minDeviceTextSize, 2.0);
    EXPECT_DOUBLE_EQ(d->scaleX, 0.0);
    EXPECT_EQ(d->visibleWindow, nullptr);
    EXPECT_EQ(d->lastState.forceLine, 0);
    // The extent comes from the 30 by 20 canvas picture added before registration, as left, top,
    // right, bottom.
    const double extent[4] = {0, 0, 30, 20};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(d->pictureExtent[i], extent[i]);
}

TEST(Devices, TheTwentyFirstRegistrationIsRefused) {
    View* view = view_Create();
    RecordingDriver driver;
    // One table may be registered many times, and a null context is accepted. ASSERT stops at the
    // first wrong index, since the checks below rely on a full view.
    for (int i = 0; i < VIEW_MAX_DEVICES; ++i)
        ASSERT_EQ(dev_Register(view, driver.table(), nullptr), i);
    EXPECT_EQ(dev_Register(view, driver.table(), nullptr), -1);
    // The refused call must leave both the highest index and the current device as the last
    // successful registration set them.
    EXPECT_EQ(view->highestDevice, VIEW_MAX_DEVICES - 1);
    EXPECT_EQ(view_GetCurrentDeviceIndex(view), VIEW_MAX_DEVICES - 1);
    view_Destroy(view);
}

TEST(Devices, UnregisteringTheCurrentDeviceLeavesNoneCurrent) {
    View* view = view_Create();
    RecordingDriver screen, printer;
    screen.registerOn(view);
    printer.registerOn(view);
    EXPECT_EQ(dev_GetDriverTable(view, 1), printer.table());
    EXPECT_EQ(dev_Unregister(view, 1), 0);
    // Removing the current device does not fall back to device 0; a caller has to select another
    // one, as is done below.
    EXPECT_EQ(view_GetCurrentDeviceIndex(view), -1);
    EXPECT_EQ(view->highestDevice, 0);
    EXPECT_EQ(view_GetDevice(view, 1), nullptr);
    EXPECT_EQ(view_SelectDevice(view, 0), 0);
    EXPECT_EQ(view_GetCurrentDeviceIndex(view), 0);

    // The highest index never goes below 0.
    dev_Unregister(view, 0);
    EXPECT_EQ(view->highestDevice, 0);
    // Because the highest index stays at 0, record 0 can still be fetched after its removal, but
    // with its table cleared. A non-null device therefore does not prove that one is registered.
    EXPECT_EQ(view_GetDevice(view, 0)->driverTable, nullptr);
    view_Destroy(view);
}

TEST(Devices, IndexesOutsideTheRegisteredRangeDoNothing) {
    View* view = view_Create();
    RecordingDriver driver;
    driver.registerOn(view);
    // Only index 0 is registered, so 1 is the first index past the end, and the others try a
    // negative value and larger ones.
    for (int index : {-1, 1, 19, 20, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(view_GetDevice(view, index), nullptr);
        EXPECT_EQ(dev_GetDriverTable(view, index), nullptr);
        EXPECT_EQ(dev_GetDriverContextAt(view, index), nullptr);
        EXPECT_EQ(dev_SetDriverContext(view, index, &driver), 0);
        EXPECT_EQ(dev_Unregister(view, index), 0);
        EXPECT_EQ(view_SetPaintedOn(view, index, 1), 0);
        EXPECT_EQ(view_IsPaintedOn(view, index), 0);
        // The starting value 7 shows that a failed size query leaves the output untouched. A null
        // device behaves differently in dev_GetWindowSize, which zeroes its outputs.
        int w = 7, h = 7;
        EXPECT_EQ(view_GetDrawSizeOn(view, index, &w, &h), 1);
        EXPECT_EQ(w, 7);
    }
    // A failed selection answers 1 and keeps the current device, so index 0 must still be current
    // afterwards.
    EXPECT_EQ(view_SelectDevice(view, 1), 1);
    EXPECT_EQ(view_SelectDevice(view, 20), 1);
    EXPECT_EQ(view_GetCurrentDeviceIndex(view), 0);
    EXPECT_EQ(view->highestDevice, 0);
    EXPECT_EQ(view_GetDevice(view, 0)->driverTable, driver.table());
    view_Destroy(view);
}

// Has the parameter list of the DRV_RESET slot and ignores both arguments, so the test can call it
// with nulls.
int answerSeven(View*, OutputDevice*) {
    return 7;
}

TEST(DriverTables, SlotNumbersOutsideTheTableAreIgnored) {
    DriverTable* table = dev_CreateDriverTable();
    ASSERT_NE(table, nullptr);
    for (int slot = 0; slot < DRV_SLOT_COUNT; ++slot)
        ASSERT_EQ(dev_GetDriverSlot(table, slot), nullptr);
    // The untyped setter takes the generic function type, hence the cast. The typed dev_SetSlot
    // and dev_GetSlot used further down need none and return a pointer that can be called
    // directly.
    auto fn = reinterpret_cast<DriverFn>(&answerSeven);
    for (int slot : {-1, DRV_SLOT_COUNT, 100000})
        dev_SetDriverSlot(table, fn, slot);
    // The whole table is scanned again to catch an out-of-range write that landed in a valid slot.
    for (int slot = 0; slot < DRV_SLOT_COUNT; ++slot)
        ASSERT_EQ(dev_GetDriverSlot(table, slot), nullptr);
    EXPECT_EQ(dev_GetDriverSlot(table, DRV_SLOT_COUNT), nullptr);
    EXPECT_EQ(dev_GetDriverSlot(table, -1), nullptr);

    dev_SetSlot<DRV_RESET>(table, &answerSeven);
    ASSERT_NE(dev_GetSlot<DRV_RESET>(table), nullptr);
    EXPECT_EQ(dev_GetSlot<DRV_RESET>(table)(nullptr, nullptr), 7);
    // A null table is accepted by the setter here and by the destroy call below; both must simply
    // return.
    dev_SetDriverSlot(nullptr, fn, DRV_RESET);
    dev_DestroyDriverTable(table);
    dev_DestroyDriverTable(nullptr);
}

TEST(Devices, ResolutionIsKeptInPixelsPerMillimetre) {
    View* view = view_Create();
    RecordingDriver driver;
    driver.registerOn(view);
    view_SetDeviceResolution(view, 96, 96);
    const OutputDevice* d = view_GetCurrentDevice(view);
    // Dots per inch are divided by 25.4 millimetres per inch: 96 / 25.4 = 3.7795...
    EXPECT_NEAR(d->resolution.x, 3.7795275590551, 1e-12);
    EXPECT_NEAR(d->resolution.y, 3.7795275590551, 1e-12);
    // Unequal values show that the two axes are not swapped, and d, fetched earlier, must see the
    // update in place.
    view_SetDeviceResolutionOn(view, 0, 300, 150);
    EXPECT_NEAR(d->resolution.x, 300 / 25.4, 1e-12);
    EXPECT_NEAR(d->resolution.y, 150 / 25.4, 1e-12);
    view_Destroy(view);
}

TEST(Devices, SizeAndPositionAccessors) {
    View* view = view_Create();
    RecordingDriver driver;
    driver.registerOn(view);
    OutputDevice* d = view_GetCurrentDevice(view);
    d->origin = DevicePoint{10, 20};
    d->drawSize = DeviceSize{300, 200};
    dev_SetWindowSize(d, 320, 240);
    // Scroll offsets are cut toward zero, not floored: -2.7 becomes -2 and 5.9 becomes 5.
    view_SetDeviceScroll(view, 0, -2.7, 5.9);
    EXPECT_EQ(d->scrollOffset.x, -2);
    EXPECT_EQ(d->scrollOffset.y, 5);

    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(view_GetDeviceOrigin(view, &x, &y), 0);
    // The reported origin includes the scroll offset: 10 - 2 = 8 and 20 + 5 = 25.
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 25);
    EXPECT_EQ(view_GetWindowSizeOn(view, 0, &w, &h), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(view_GetDrawSize(view, &w, &h), 0);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);

    double r[4];
    // The rectangle runs from the stored origin to origin plus draw size, 10 + 300 = 310 and 20 +
    // 200 = 220, without the scroll offset.
    view_GetDrawRect(view, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<double>{r[0], r[1], r[2], r[3]}),
              (std::vector<double>{10, 20, 310, 220}));
    // At a rotation of 90 the x and y values of both corners trade places, giving 20, 10, 220,
    // 310.
    view->rotation = 90;
    view_GetDrawRectOn(view, 0, &r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ((std::vector<double>{r[0], r[1], r[2], r[3]}),
              (std::vector<double>{20, 10, 220, 310}));

    EXPECT_EQ(dev_GetWindowSize(nullptr, &w, &h), 1);
    // w and h held 300 and 200 from the earlier query, so zeros here mean the failed call wrote
    // them.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(view_GetWindowSize(nullptr, &w, &h), 1);
    EXPECT_EQ(dev_GetOrigin(nullptr, &x, &y), 1);
    view_Destroy(view);
}

TEST(Devices, FlagSettersAnswerThePreviousValue) {
    View* view = view_Create();
    EXPECT_EQ(view_SetPainting(view, 1), 0);  // no device yet
    EXPECT_EQ(view_IsPainting(view), 0);
    RecordingDriver driver;
    driver.registerOn(view);
    // Answers 0 because the earlier call, made without a device, had nowhere to store its 1.
    EXPECT_EQ(view_SetPainting(view, 1), 0);
    EXPECT_EQ(view_SetPainting(view, 0), 1);
    EXPECT_EQ(view_SetPaintedOn(view, 0, 1), 0);
    EXPECT_EQ(view_IsPainted(view), 1);
    EXPECT_EQ(view_IsPaintedOn(view, 0), 1);
    // Painted and painting are separate flags: painted is 1 at this point while painting stays 0.
    EXPECT_EQ(view_IsPaintingOn(view, 0), 0);
    EXPECT_EQ(view_SetPainted(view, 0), 1);
    view_Destroy(view);
}

TEST(Devices, ContextChangesMarkTheDeviceChanged) {
    View* view = view_Create();
    RecordingDriver driver;
    driver.registerOn(view);
    OutputDevice* d = view_GetDevice(view, 0);
    // Registration already set the flag, so it is cleared first to show that the context change
    // raises it.
    d->changed = 0;
    int context = 0;
    // The recording slots find their driver through this context, so no slot may be called once it
    // points at a plain int.
    dev_SetDriverContext(view, 0, &context);
    EXPECT_EQ(d->changed, 1);
    EXPECT_EQ(dev_GetDriverContextAt(view, 0), &context);
    EXPECT_EQ(dev_GetDriverContext(nullptr), nullptr);
    view_Destroy(view);
}

TEST(RecordingDriver, LogsDecodedArgumentsAndAnswersPerSlot) {
    View* view = view_Create();
    RecordingDriver driver;
    // 999 is not a slot number and is ignored. Slots left out of the list stay null, and those
    // without a chosen answer return 0.
    driver.fill({DRV_POLYLINE, DRV_LINE_COLOUR, DRV_BEGIN_PAGE, DRV_BEGIN_OVERLAYS, 999})
        .answer(DRV_POLYLINE, 1);
    ASSERT_EQ(driver.registerOn(view), 0);
    OutputDevice* d = view_GetDevice(view, 0);

    EXPECT_EQ(dev_GetSlot<DRV_POLYGON>(d), nullptr);  // not chosen: left empty
    const Point pts[2] = {{0, 0}, {10, 5.5}};
    RenderState state;
    state.lineWidth = 3;
    EXPECT_EQ(dev_GetSlot<DRV_POLYLINE>(d)(view, d, pts, 2, &state), 1);
    const std::int32_t red[3] = {255, 0, 0};
    EXPECT_EQ(dev_GetSlot<DRV_LINE_COLOUR>(d)(view, d, red), 0);
    EXPECT_EQ(dev_GetSlot<DRV_BEGIN_PAGE>(d)(view, d, 1, 2, 300, 200, &state), 0);
    EXPECT_EQ(dev_GetSlot<DRV_BEGIN_OVERLAYS>(d)(view), 0);

    // Whole numbers are logged without decimals, 5.5 keeps its fraction, and BEGIN_OVERLAYS logs
    // just the view because that is its only argument.
    EXPECT_EQ(driver.log(),
              "POLYLINE n=2 (0,0) (10,5.5) state\n"
              "LINE_COLOUR rgb(255,0,0)\n"
              "BEGIN_PAGE 1 2 300 200 state\n"
              "BEGIN_OVERLAYS view\n");
    ASSERT_EQ(driver.count(DRV_POLYLINE), 1);
    const qvtest::DriverCall& call = driver.calls()[0];
    EXPECT_EQ(call.points.size(), 2u);
    EXPECT_TRUE(call.hasState);
    EXPECT_DOUBLE_EQ(call.state.lineWidth, 3);
    EXPECT_EQ(driver.callsTo(DRV_LINE_COLOUR)[0].numbers, (std::vector<double>{255, 0, 0}));
    EXPECT_EQ(driver.slotSequence(), (std::vector<int>{DRV_POLYLINE, DRV_LINE_COLOUR,
                                                       DRV_BEGIN_PAGE, DRV_BEGIN_OVERLAYS}));
    view_Destroy(view);
}

TEST(RecordingDriver, PaintsImagesAndFilledPolygons) {
    View* view = view_Create();
    RecordingDriver driver;
    driver.fillAll().keepFramebuffer(8, 8, 0xFFFFFF);
    driver.registerOn(view);
    OutputDevice* d = view_GetDevice(view, 0);

    Canvas* image = canvas_Create(2, 2, 32);
    const std::int32_t green[3] = {0, 255, 0};
    // Only pixel (1,0) is coloured; the other pixels are expected to paint as black.
    canvas_SetPixel32(image, 1, 0, green, 0);
    const Point at{3, 4};
    EXPECT_EQ(dev_GetSlot<DRV_IMAGE>(d)(view, d, image, &at), 0);
    // With the image placed at (3,4), its pixel (1,0) lands on (4,4) and its black (0,0) on (3,4),
    // while (2,4) lies just left of it and keeps the background.
    EXPECT_EQ(driver.pixel(4, 4), 0x00FF00u);
    EXPECT_EQ(driver.pixel(3, 4), 0x000000u);
    EXPECT_EQ(driver.pixel(2, 4), 0xFFFFFFu);

    RenderState state;
    state.interiorStyle = 1;
    state.fillColour[2] = 255;
    // Corners at 0 and 2 cover pixels 0 and 1 on each axis, so (2,2) stays white.
    const Point square[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    dev_GetSlot<DRV_POLYGON>(d)(view, d, square, 4, &state);
    EXPECT_EQ(driver.pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(driver.pixel(1, 1), 0x0000FFu);
    EXPECT_EQ(driver.pixel(2, 2), 0xFFFFFFu);
    state.interiorStyle = 4;  // empty: nothing filled
    // Adding red to the blue would give 0xFF00FF if the polygon were painted, so an unchanged
    // 0x0000FF proves the second call drew nothing.
    state.fillColour[0] = 255;
    dev_GetSlot<DRV_POLYGON>(d)(view, d, square, 4, &state);
    EXPECT_EQ(driver.pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(driver.callsTo(DRV_IMAGE)[0].text, "IMAGE canvas 2x2 (3,4)");
    canvas_Release(image);
    view_Destroy(view);
}

}  // namespace
