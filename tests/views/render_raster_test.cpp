/*
 * Draws images through the view code into a recording driver and checks where they land, at what
 * size and with which pixels. The first tests open fixture files, paint DRV_IMAGE calls into a
 * framebuffer and compare it with a separately stored plain decode. The later ones show an
 * in-memory canvas in a RenderRig, overwrite the output device's fields through setDevice, call
 * rend_DrawCanvas or rend_DrawCellArray directly and compare the text of the recorded call. The
 * slot that receives an image depends on which raster slots are filled, so slots are set before a
 * draw and the call log is cleared between draws.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/primitive.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "tests/support/recording_driver.h"
#include "tests/support/support.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/layout.h"
#include "views/open.h"
#include "views/pictures.h"
#include "views/raster_place.h"
#include "views/render_attrs.h"
#include "views/view.h"
#include "views/view_draw.h"

using qvtest::DriverCall;
using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

// A plain portable map (P1, P2 or P3) as 0xRRGGBB pixels.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    // Pixels are stored row by row, so in an image 5 wide at(2, 1) is entry 7. The position must
    // lie inside the image.
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads the text formats token by token. A file that cannot be opened leaves the size at 0 x 0 and
// the pixels empty, because extraction from a failed stream changes nothing; the end-to-end test
// asserts a positive width for that reason.
Image readPlain(const std::string& path) {
    std::ifstream in(path);
    std::string magic;
    Image image;
    int maxval = 1;
    in >> magic >> image.width >> image.height;
    // P1 has no maximum value in its header; reading one there would swallow the first pixels as a
    // number.
    if (magic != "P1") in >> maxval;
    // Maps 0 to maxval onto 0 to 255, rounding down: with maxval 15 a sample of 7 becomes 7 * 255
    // / 15 = 119 and 15 becomes 255.
    auto scale = [&](int v) { return static_cast<std::uint32_t>(v * 255 / maxval); };
    for (int i = 0; i < image.width * image.height; ++i) {
        if (magic == "P1") {
            // Read as a character because P1 digits may stand side by side: 0110 is four pixels,
            // which an int would take as one number.
            char bit = 0;
            in >> bit;
            // A set bit is black here, the reverse of a grey sample, where 0 is black.
            image.pixels.push_back(bit == '1' ? 0x000000 : 0xFFFFFF);
        } else if (magic == "P2") {
            int v = 0;
            in >> v;
            // One sample fills the three colour bytes, so 119 gives 0x777777.
            std::uint32_t g = scale(v);
            image.pixels.push_back(g << 16 | g << 8 | g);
        } else {
            int r = 0, g = 0, b = 0;
            in >> r >> g >> b;
            image.pixels.push_back(scale(r) << 16 | scale(g) << 8 | scale(b));
        }
    }
    return image;
}

constexpr int kWindowW = 40;
constexpr int kWindowH = 30;
constexpr std::uint32_t kBackground = 0xFFFFFF;

// Owns the view. view_Destroy runs in the destructor's body, before the members are destroyed, so
// the driver registered on the view still exists while the view is taken down.
struct Opened {
    View* view = nullptr;
    RecordingDriver driver;
    // Stays -1 until open() has registered the driver, then holds the device number that the
    // view's drawing calls take.
    int index = -1;
    ~Opened() { view_Destroy(view); }
};

// Opens the fixture into a new view drawn by a framebuffer driver with only DRV_IMAGE for
// rasters, the window kWindowW x kWindowH.
void open(Opened* o, const std::string& name, int width = kWindowW, int height = kWindowH) {
    // ASSERT_EQ compiles only in a function returning void, so the result goes out through the
    // pointer.
    ASSERT_EQ(view_OpenPath(&o->view, qvtest::fixture("render/" + name).c_str(), nullptr, 0), 0);
    // The order matters: fillAll after the two empty calls would fill those slots again, and
    // images could go to a slot that the framebuffer is not painted from.
    o->driver.fillAll().empty(DRV_IMAGE_STRETCH).empty(DRV_IMAGE_MAPPED);
    o->driver.keepFramebuffer(width, height, kBackground);
    qvtest::paintImagesBottomUp(o->driver);
    o->index = o->driver.registerOn(o->view);
    view_SetDeviceWindow(o->view, o->index, width, height);
}

struct EndToEndCase {
    const char* file;
    // Degrees, one of 0, 90, 180 and 270 in allCases; flip is 0 or 1.
    int rotation;
    int flip;
};

// gtest finds this function by argument-dependent lookup and prints a failing parameter as, say,
// "colours.ppm at 90 flipped" instead of raw bytes.
void PrintTo(const EndToEndCase& c, std::ostream* os) {
    *os << c.file << " at " << c.rotation << (c.flip ? " flipped" : "");
}

class RasterEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

// At actual size each image pixel lands on one device pixel, turned and flipped as pamflip
// turns the independent decode; everything else stays background.
TEST_P(RasterEndToEnd, ActualSizeMatchesTheTurnedDecode) {
    const EndToEndCase& c = GetParam();
    std::string file = c.file;
    // Splits the name at its first dot: colours.ppm at 90 degrees with a flip is compared with
    // render/colours-r90f.plain.ppm.
    std::string base = file.substr(0, file.find('.'));
    std::string ext = file.substr(file.find('.') + 1);
    Image expected =
        readPlain(qvtest::fixture("render/" + base + "-r" + std::to_string(c.rotation) +
                                  (c.flip ? "f" : "") + ".plain." + ext));
    ASSERT_GT(expected.width, 0);
    Opened o;
    open(&o, file);
    view_SetRotation(o.view, c.rotation);
    view_SetVFlip(o.view, c.flip);
    view_ActualSize(o.view);
    // Drops whatever the setters above recorded, so that the check for a single image counts this
    // draw alone.
    o.driver.clearCalls();
    EXPECT_EQ(view_DrawOnDevice(o.view, nullptr, o.index), 1);
    std::vector<DriverCall> images = o.driver.callsTo(DRV_IMAGE);
    ASSERT_EQ(images.size(), 1u);
    // Compares the text before the position, cutting "IMAGE canvas 5x3 (" at the bracket. The
    // expected file is already turned, so at 90 and 270 degrees this also covers the exchange of
    // width and height.
    EXPECT_EQ(
        images[0].text.substr(0, images[0].text.find(" (")),
        "IMAGE canvas " + std::to_string(expected.width) + "x" + std::to_string(expected.height));
    // The position comes from the recorded call and is not predicted: the test checks the pixels
    // around it, not where the layout puts the image.
    int x0 = static_cast<int>(images[0].points[0].x);
    int y0 = static_cast<int>(images[0].points[0].y);
    int wrong = 0;
    for (int y = 0; y < kWindowH; ++y) {
        for (int x = 0; x < kWindowW; ++x) {
            // The ranges are half open, so column x0 + width is background again. The conditional
            // below calls at() only when inside is true, which keeps its index in range.
            bool inside = x >= x0 && y >= y0 && x < x0 + expected.width && y < y0 + expected.height;
            std::uint32_t want = inside ? expected.at(x - x0, y - y0) : kBackground;
            // Counted instead of expected one by one, so a shifted image gives one failure with
            // its origin and not up to 1200 of them (40 x 30).
            if (o.driver.pixel(x, y) != want) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0) << "image at " << x0 << "," << y0;
    qvtest::expectFiniteCalls(o.driver);
}

// Three files, four rotations and two flips make 24 cases.
std::vector<EndToEndCase> allCases() {
    std::vector<EndToEndCase> out;
    for (const char* f : {"colours.ppm", "ramp.pgm", "hi.pbm"})
        for (int r : {0, 90, 180, 270})
            for (int flip : {0, 1})
                out.push_back({f, r, flip});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RasterEndToEnd, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                             // gtest refuses dots in test names, so the extension stands for the
                             // file: colours.ppm at 90 degrees flipped becomes ppm_r90_flip. The
                             // names stay distinct because the three fixtures have different
                             // extensions.
                             std::string name = info.param.file;
                             name = name.substr(name.find('.') + 1) + "_r" +
                                    std::to_string(info.param.rotation) +
                                    (info.param.flip ? "_flip" : "");
                             return name;
                         });

TEST(RasterFitted, FittedDrawIsScaledAndCentred) {
    Image expected = readPlain(qvtest::fixture("render/colours-r0.plain.ppm"));
    Opened o;
    // The 5 x 3 image fits a 40 x 40 window at the smaller of 40 / 5 and 40 / 3, which is 8. That
    // makes it 40 x 24, and centring leaves (40 - 24) / 2 = 8 background rows above and below.
    open(&o, "colours.ppm", 40, 40);
    view_SetCentred(o.view, 1);
    view_FitToWindow(o.view);
    o.driver.clearCalls();
    view_DrawOnDevice(o.view, nullptr, o.index);
    std::vector<DriverCall> images = o.driver.callsTo(DRV_IMAGE);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].text, "IMAGE canvas 40x24 (0,8)");
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = y >= 8 && y < 32;
            // A source pixel covers a block of 8 x 8, so integer division finds it: device pixel
            // (17, 25) takes source pixel (2, 2), from 17 / 8 and (25 - 8) / 8.
            std::uint32_t want = inside ? expected.at(x / 8, (y - 8) / 8) : kBackground;
            if (o.driver.pixel(x, y) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// ---- Placement on a device set up by hand -------------------------------------------------------

class PlacementTest : public ::testing::Test {
  protected:
    // A 100 x 50 canvas as the document's picture; the device fields are then set by each test.
    void SetUp() override {
        canvas = canvas_Create(100, 50, 8);
        canvas->polarity = CANVAS_POL_GREY;
        // The document takes over the canvas's reference here, so the member is a borrowed pointer
        // from now on and the tests must not release it.
        rig.show(qvtest::makeDocument({{canvas}}), 200, 100);
        rig.driver().empty(DRV_IMAGE_STRETCH).empty(DRV_IMAGE_MAPPED);
        // Has to follow show, which lays the device out itself and would overwrite these fields.
        setDevice(0, 0, 100, 50, 101, 51, 1.0095);
        rig.driver().clearCalls();
    }
    void TearDown() override { qvtest::expectFiniteCalls(rig.driver()); }
    // Sets the visible window in picture units and the drawing area in pixels. The scale must
    // agree with both: 100 units over 200 pixels is 2.0. Rotation, mirroring, flip and actualSize
    // go back to 0, so a test that needs them sets them after this call.
    void setDevice(double x0, double y0, double x1, double y1, int w, int h, double scale) {
        window[0] = x0;
        window[1] = y0;
        window[2] = x1;
        window[3] = y1;
        OutputDevice* d = dev();
        // The device keeps a pointer to this member array, not a copy of it. The array is declared
        // before the rig and so outlives the rig's device.
        d->visibleWindow = window;
        d->drawSize = DeviceSize{w, h};
        d->origin = DevicePoint{0, 0};
        d->scrollOffset = DevicePoint{0, 0};
        d->scaleX = d->scaleY = scale;
        d->mirrorX = d->mirrorY = 0;
        d->rotation = 0;
        d->vflip = 0;
        d->actualSize = 0;
    }
    // Gives the text of the one DRV_IMAGE call, or a string such as "images: 0" that matches no
    // expected text, so a missing or doubled draw fails and shows its count.
    std::string imageCall() {
        std::vector<DriverCall> images = rig.driver().callsTo(DRV_IMAGE);
        return images.size() == 1 ? images[0].text : "images: " + std::to_string(images.size());
    }
    OutputDevice* dev() { return rig.device(); }
    double window[4] = {0, 0, 0, 0};
    Canvas* canvas = nullptr;
    RenderRig rig;
};

TEST_F(PlacementTest, ActualSizeNeverExceedsTheCanvasAndKeepsTheRotationsCorner) {
    // The drawing area of 101 x 51 is one pixel larger than the canvas each way, and actual size
    // must not stretch into it. Turned by 180 degrees the canvas's first corner lies at the lower
    // right, so the spare pixels go to the left and top: 101 - 100 and 51 - 50 give (1,1).
    dev()->actualSize = 1;
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    EXPECT_EQ(imageCall(), "IMAGE canvas 100x50 (0,0)");
    rig.driver().clearCalls();
    dev()->rotation = 180;
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    EXPECT_EQ(imageCall(), "IMAGE canvas 100x50 (1,1)");
    // At 90 degrees the canvas's height limits the device width.
    rig.driver().clearCalls();
    // Turned, the canvas takes 50 x 100 of the 51 x 101 pixels. The spare column stays at the
    // right and the spare row goes to the top, hence (0,1).
    setDevice(0, 0, 100, 50, 51, 101, 1.01);
    dev()->actualSize = 1;
    dev()->rotation = 90;
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    EXPECT_EQ(imageCall(), "IMAGE canvas 50x100 (0,1)");
}

// A window that starts left of the canvas shows the canvas offset by the uncovered part, at
// its own scale, not stretched over the whole drawing area.
TEST_F(PlacementTest, SourceRegionIsClampedAndTheDeviceRectangleShrunk) {
    // The canvas starts at x 0 and the window at -50, so 50 units are uncovered: 50 * 4 = 200
    // pixels of offset. The remaining 50 x 50 units at 4 pixels each make the 200 x 200 image.
    setDevice(-50, 0, 50, 50, 400, 200, 4.0);
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    EXPECT_EQ(imageCall(), "IMAGE canvas 200x200 (200,0)");
    rig.driver().clearCalls();
    // With this slot filled the same draw passes the scaling to the driver: the text holds the
    // full canvas size, the source region 0 0 50 50, the device size 200 200 and the rotation.
    rig.driver().fill({DRV_IMAGE_STRETCH});
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    std::vector<DriverCall> stretch = rig.driver().callsTo(DRV_IMAGE_STRETCH);
    ASSERT_EQ(stretch.size(), 1u);
    EXPECT_EQ(stretch[0].text, "IMAGE_STRETCH canvas 100x50 0 0 50 50 200 200 0 0 (0,0)");
    EXPECT_EQ(rig.driver().count(DRV_IMAGE), 0);
}

TEST_F(PlacementTest, BandsOutsideTheCanvasDrawNothing) {
    setDevice(0, 0, 100, 50, 100, 50, 1.0);
    // The canvas ends at x 100, so a band from 120 to 150 shares nothing with it.
    const double beyond[4] = {120, 0, 150, 50};
    rend_DrawCanvas(rig.view(), dev(), canvas, beyond);
    EXPECT_EQ(rig.driver().count(DRV_IMAGE), 0);
    const double band[4] = {0, 10, 100, 20};
    canvas->polarity = CANVAS_POL_GREY;
    // Set by hand, so that the 0 expected below shows the draw clearing it.
    dev()->changed = 1;
    // The band limits the draw to its rows: 10 to 20 at scale 1 give an image 10 pixels high at y
    // 10.
    rend_DrawCanvas(rig.view(), dev(), canvas, band);
    EXPECT_EQ(imageCall(), "IMAGE canvas 100x10 (0,10)");
    EXPECT_EQ(canvas->polarity, CANVAS_POL_GREY);
    EXPECT_EQ(dev()->changed, 0);
}

TEST_F(PlacementTest, MappedImagesGetTheCornersOfTheirFirstRowAndColumn) {
    setDevice(0, 0, 100, 50, 200, 100, 2.0);
    // The three points in the text are the image's origin, the far end of its first row and the
    // far end of its first column: 100 x 50 at scale 2 ends at (200,0) and (0,100).
    rig.driver().fill({DRV_IMAGE_MAPPED});
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    std::vector<DriverCall> mapped = rig.driver().callsTo(DRV_IMAGE_MAPPED);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped[0].text, "IMAGE_MAPPED canvas 100x50 (0,0) (200,0) (0,100)");
    rig.driver().clearCalls();
    dev()->rotation = 90;
    setDevice(0, 0, 100, 50, 100, 200, 2.0);
    // setDevice has just put the rotation back to 0. The turned image is expected as 50 x 100,
    // with its corners at (100,0) and (0,200) on the 100 x 200 device.
    dev()->rotation = 90;
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    mapped = rig.driver().callsTo(DRV_IMAGE_MAPPED);
    ASSERT_EQ(mapped.size(), 1u);
    EXPECT_EQ(mapped[0].text, "IMAGE_MAPPED canvas 50x100 (0,0) (100,0) (0,200)");
    EXPECT_EQ(rig.driver().count(DRV_IMAGE), 0);
}

struct DeepZoomCase {
    double x, y;  // the window's first corner; it is 0.004 wide and 0.002 high
    int rotation;
    // The canvas pixel the window lies in, expected as the 1 x 1 source region. It is the whole
    // part of x and y: 40.9955 gives 40.
    int pixelX, pixelY;
};

void PrintTo(const DeepZoomCase& c, std::ostream* os) {
    *os << "(" << c.x << "," << c.y << ") at " << c.rotation;
}

// WithParamInterface instead of TestWithParam, because PlacementTest already derives from Test and
// a second Test base would be ambiguous.
class DeepZoomPlacement : public PlacementTest,
                          public ::testing::WithParamInterface<DeepZoomCase> {};

// A window far inside one canvas pixel, however close to the pixel's edges, keeps that pixel as
// its source region and fills the whole device rectangle with it.
TEST_P(DeepZoomPlacement, OnePixelFillsTheDevice) {
    const DeepZoomCase& c = GetParam();
    // Values run up to 99 + 98 = 197, and a pixel differs from its eight neighbours by 1, 2 or 3,
    // so a region that slips to a neighbour changes the grey.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            canvas_SetPixel(canvas, x, y, static_cast<std::uint32_t>(x + 2 * y) & 0xFF);
    const bool turned = c.rotation == 90 || c.rotation == 270;
    // 0.004 x 0.002 units at 50000 pixels a unit are 200 x 100 pixels, with the sides exchanged at
    // 90 and 270 degrees.
    const int w = turned ? 100 : 200;
    const int h = turned ? 200 : 100;
    setDevice(c.x, c.y, c.x + 0.004, c.y + 0.002, w, h, 50000.0);
    dev()->rotation = c.rotation;
    rig.driver().fill({DRV_IMAGE_STRETCH});
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    std::vector<DriverCall> stretch = rig.driver().callsTo(DRV_IMAGE_STRETCH);
    ASSERT_EQ(stretch.size(), 1u);
    EXPECT_EQ(stretch[0].text, "IMAGE_STRETCH canvas 100x50 " + std::to_string(c.pixelX) + " " +
                                   std::to_string(c.pixelY) + " 1 1 " + std::to_string(w) + " " +
                                   std::to_string(h) + " " + std::to_string(c.rotation) +
                                   " 0 (0,0)");

    rig.driver().clearCalls();
    // Repeats the draw through DRV_IMAGE, where the image arrives already scaled. The red
    // background equals no grey, so an unpainted pixel counts as wrong.
    rig.driver().empty(DRV_IMAGE_STRETCH).keepFramebuffer(w, h, 0xFF0000);
    qvtest::paintImagesBottomUp(rig.driver());
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    ASSERT_EQ(rig.driver().count(DRV_IMAGE), 1);
    // The formula of the fill above: pixel (40, 20) holds 80, so the wanted colour is 0x505050.
    const std::uint32_t v = static_cast<std::uint32_t>(c.pixelX + 2 * c.pixelY) & 0xFF;
    const std::uint32_t want = v << 16 | v << 8 | v;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rig.driver().pixel(x, y) != want) ++wrong;
    EXPECT_EQ(wrong, 0) << std::hex << "first " << rig.driver().pixel(0, 0) << " want " << want;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DeepZoomPlacement,
    ::testing::Values(
        // Ending within 0.01 of the pixel's left and upper edges, where the slack gives nothing.
        DeepZoomCase{40.001, 20.001, 0, 40, 20}, DeepZoomCase{40.001, 20.001, 90, 40, 20},
        DeepZoomCase{40.001, 20.001, 180, 40, 20}, DeepZoomCase{40.001, 20.001, 270, 40, 20},
        // At the canvas's first pixel and just short of the far edges of a pixel.
        DeepZoomCase{0.0, 0.0, 0, 0, 0}, DeepZoomCase{40.9955, 20.9975, 0, 40, 20},
        DeepZoomCase{40.9955, 20.9975, 90, 40, 20},
        // The canvas's last pixel.
        DeepZoomCase{99.995, 49.997, 180, 99, 49}, DeepZoomCase{99.0, 49.0, 270, 99, 49}));

TEST_F(PlacementTest, PaletteDisplaysGetImagesDitheredToTheCube) {
    Palette* palette = clr_CreateBilevelPalette(1);
    canvas_AttachPalette(canvas, palette);
    canvas->polarity = CANVAS_POL_COLOR;
    setDevice(0, 0, 100, 50, 100, 50, 1.0);
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    std::vector<DriverCall> palettes = rig.driver().callsTo(DRV_SET_PALETTE);
    ASSERT_EQ(palettes.size(), 1u);
    EXPECT_EQ(palettes[0].object, palette);
    rig.driver().clearCalls();
    // Mode 1 on the picture's display makes the driver receive the canvas's dither palette instead
    // of the attached one; the image's size and position stay the same.
    view_SetColourMode(view_GetPictureDisplay(rig.view()), 1);
    rend_DrawCanvas(rig.view(), dev(), canvas, nullptr);
    palettes = rig.driver().callsTo(DRV_SET_PALETTE);
    ASSERT_EQ(palettes.size(), 1u);
    // Checked before the comparison, which two null pointers would also pass.
    ASSERT_NE(canvas_GetDitherPalette(canvas), nullptr);
    EXPECT_EQ(palettes[0].object, canvas_GetDitherPalette(canvas));
    EXPECT_EQ(imageCall(), "IMAGE canvas 100x50 (0,0)");
}

// ---- Cell arrays ----------------------------------------------------------------------------

class CellArrayTest : public PlacementTest {
  protected:
    // An image of w x h cells over the picture square (x0, y0) to (x1, y1), first row at y0.
    int draw(Canvas* image, double x0, double y0, double x1, double y1) {
        ImageAttributes* attrs = attr_NewImage(image);
        attr_AddRef(attrs);
        // The order fixes the orientation: corner 0 starts the first row, corner 1 ends the first
        // column and corner 3 ends the first row.
        const Point corners[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        PrimQuad* quad = prim_NewQuad(corners);
        int answer = rend_DrawCellArray(rig.view(), dev(), nullptr, quad, attrs, nullptr, nullptr);
        prim_Destroy(quad);
        attr_Release(attrs);
        return answer;
    }
};

TEST_F(CellArrayTest, OutsideTheWindowOrWithoutPixels) {
    setDevice(200, 200, 300, 300, 100, 100, 1.0);
    EXPECT_EQ(draw(canvas_Create(10, 10, 8), 10, 10, 30, 30), 0);
    EXPECT_TRUE(rig.driver().calls().empty());
    // This array covers the window exactly, so the -1 comes from the missing pixels and not from
    // the position.
    EXPECT_EQ(draw(canvas_Alloc(), 200, 200, 300, 300), -1);
    EXPECT_TRUE(rig.driver().calls().empty());
}

// A deep zoom into a large cell array sizes the image from the part the window shows: the
// device image is the drawing area, and the source region the few cells under it.
TEST_F(CellArrayTest, DeepZoomScalesOnlyTheVisibleCells) {
    // There is one cell to a unit, so the window shows cell 10 alone, and the region 9 9 3 3 adds
    // a neighbour on either side. The whole array at 100 pixels a unit would be 100000 x 100000
    // pixels.
    setDevice(10, 10, 11, 11, 100, 100, 100.0);
    Canvas* image = canvas_Create(1000, 1000, 8);
    image->polarity = CANVAS_POL_GREY;
    rig.driver().fill({DRV_IMAGE_STRETCH});
    // Two draws follow and each uses up one reference, so the second needs this extra one.
    canvas_AddRef(image);
    EXPECT_EQ(draw(image, 0, 0, 1000, 1000), 1);
    EXPECT_EQ(rig.driver().callsTo(DRV_IMAGE_STRETCH)[0].text,
              "IMAGE_STRETCH canvas 1000x1000 9 9 3 3 100 100 0 0 (0,0)");
    rig.driver().clearCalls();
    rig.driver().empty(DRV_IMAGE_STRETCH);
    EXPECT_EQ(draw(image, 0, 0, 1000, 1000), 1);
    EXPECT_EQ(imageCall(), "IMAGE canvas 100x100 (0,0)");
}

TEST_F(CellArrayTest, WholeImageOnTheDevice) {
    setDevice(0, 0, 100, 100, 100, 100, 1.0);
    Canvas* image = canvas_Create(10, 10, 8);
    image->polarity = CANVAS_POL_GREY;
    // 20 units at scale 1 are 20 pixels for 10 cells, so a cell takes 2 x 2 pixels.
    EXPECT_EQ(draw(image, 10, 10, 30, 30), 1);
    EXPECT_EQ(imageCall(), "IMAGE canvas 20x20 (10,10)");
}

}  // namespace
