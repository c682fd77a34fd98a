// Text elements through the recording driver: stroke glyphs where the driver draws no
// characters, device characters where it accepted the font, the string and CGM text slots,
// alignment and paths on the device, multi-line starts and overlay colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/primitive.h"
#include "kernel/model/text_block.h"
#include "kernel/text/font.h"
#include "kernel/text/hershey.h"
#include "kernel/text/outline_font.h"
#include "tests/kernel/text/font_files.h"
#include "tests/support/recording_driver.h"
#include "tests/support/support.h"
#include "tests/views/render_support.h"
#include "views/device.h"
#include "views/render_attrs.h"
#include "views/text_draw.h"
#include "views/traversal.h"

using qvtest::DriverCall;
using qvtest::RecordingDriver;
using qvtest::RenderRig;

namespace {

// Equals the advance of the stroke 'A' at height 10 (0.7 of the height), so characters of that
// height stand at the same places whether the hook or the stroke font measures them.
constexpr double kMeasuredAdvance = 7.0;

// The device's own measuring: every character is 7 pixels wide.
int measureHook(Font*, int, double, int, int, int, int, double, double height, double, double* advX,
                double* advY, void*) {
    *advX = kMeasuredAdvance;
    *advY = height;
    return 0;
}

// Keeps the order of the calls across several slots, which callsTo for one slot cannot show; a
// test sees in this way that PREPARE_FONT comes before DEVICE_TEXT.
std::vector<std::string> logOf(const RecordingDriver& driver, std::initializer_list<int> slots) {
    std::vector<std::string> out;
    for (const DriverCall& c : driver.calls())
        if (std::find(slots.begin(), slots.end(), c.slot) != slots.end()) out.push_back(c.text);
    return out;
}

// Picture units are device pixels on a 200 x 200 device with picture y pointing up.
class TextDrawTest : public fonttest::StrokeSetsTest {
  protected:
    void SetUp() override {
        StrokeSetsTest::SetUp();
        using fonttest::StrokeSpec;
        // One entry per capital letter. The entries are blank apart from the first, 'A', which the
        // next statement replaces.
        std::vector<StrokeSpec> upper(26, StrokeSpec{1, -5, 5, {{0, 0}, {-64, -64}}});
        // The pair starting with -64 and 0 lifts the pen, which splits the glyph into the two legs
        // (three points) and the crossbar (two points); -64, -64 ends it. The feet are 16 units
        // apart, 3.5 pixels at 0.21875, and the apex is 21 units above them, about 6.6 pixels at
        // 0.3125.
        upper[0] = {1, -10, 10, {{-8, 9}, {0, -12}, {8, 9}, {-64, 0}, {-5, 2}, {5, 2}, {-64, -64}}};
        std::vector<StrokeSpec> lower(26, StrokeSpec{3, -9, 9, {{-6, 2}, {6, 2}, {-64, -64}}});
        qvtest::writeFile(dir_.file(HERSHEY_FILE_NAMES[HS_SIMPLEX_ROMAN_UPPER]),
                          fonttest::strokeFile(upper));
        qvtest::writeFile(dir_.file(HERSHEY_FILE_NAMES[HS_SIMPLEX_ROMAN_LOWER]),
                          fonttest::strokeFile(lower));
        font_ = font_Create("HERSHEY:SIMPLEX_ROMAN");
        font_SetFontDir(font_, dir_.path().c_str());
        // These fields are written straight into the device. With mirrorY at 1 a picture y of 100
        // becomes 200 - 100 = 100, so the usual block position (50, 100) reads the same in picture
        // and device units.
        OutputDevice* d = dev();
        d->visibleWindow = window_;
        d->drawSize = DeviceSize{200, 200};
        d->scaleX = d->scaleY = 1.0;
        d->mirrorY = 1;
        // The reset has to come before the copy: state starts as the device's reset state, and
        // draw() hands it to the renderer.
        rend_ResetDeviceState(d);
        state = rend_CopyState(d->lastState);
    }
    void TearDown() override {
        // The block goes before the font that its runs point to.
        tblk_Destroy(block_);
        font_Release(font_);
        qvtest::expectFiniteCalls(rig.driver());
        StrokeSetsTest::TearDown();
    }

    OutputDevice* dev() { return rig.device(); }
    RecordingDriver& driver() { return rig.driver(); }
    // Only these slots stay filled.
    void only(std::initializer_list<int> slots) {
        // Emptying the whole table first keeps slots filled by the rig or by an earlier call from
        // staying active, which matters where a test calls this in a loop.
        for (int slot : RecordingDriver::allSlots())
            driver().empty(slot);
        driver().fill(slots);
    }
    // The driver measures and draws characters itself.
    void acceptFont() { font_SetDrawHook(font_, measureHook, nullptr); }

    // A block at (x, y) in picture units with one closed run per text.
    TextBlock* block(double x, double y, std::initializer_list<const char*> runs,
                     double height = 10.0) {
        // Ends the life of the block from the previous call, so a pointer kept from it must not be
        // used again.
        tblk_Destroy(block_);
        block_ = tblk_Create();
        block_->position = {x, y};
        block_->baseVector = {1, 0};
        block_->upVector = {0, 1};
        // The tblk_SetRun calls work on the open run, the one at index runCount. Raising the count
        // closes that run, so the increment has to come last; two texts leave runCount at 2.
        for (const char* text : runs) {
            tblk_SetRunText(block_, text);
            tblk_SetRunHeight(block_, height);
            tblk_SetRunExpansion(block_, 1.0);
            tblk_SetRunFont(block_, font_);
            ColorSpec red{CLR_DIRECT, 0, 255, 0, 0};
            tblk_SetRunColor(block_, &red);
            ++block_->runCount;
        }
        return block_;
    }
    int draw(TextBlock* b) { return rend_DrawText(dev(), b, &state, rig.view()); }

    RenderRig rig;
    RenderState state;
    qvtest::TempDir dir_;
    Font* font_ = nullptr;
    TextBlock* block_ = nullptr;
    double window_[4] = {0, 0, 200, 200};
};

// 'A' at height 10: scale 0.21875 across, 0.3125 down, two strokes; 7 pixels of advance.
const std::vector<std::string> kStrokesOfAA = {
    "POLYLINE n=3 (52,98) (53,91) (55,98) state", "POLYLINE n=2 (52,96) (55,96) state",
    "POLYLINE n=3 (59,98) (60,91) (62,98) state", "POLYLINE n=2 (59,96) (62,96) state"};

TEST_F(TextDrawTest, StrokeGlyphsWhereTheDriverDrawsNoCharacters) {
    // The three ways in which a character ends up as strokes although the font has a measuring
    // hook: the slot is empty, the slot hands the character back, or the driver refuses the font.
    struct Case {
        const char* what;
        bool deviceTextSlot;
        int deviceTextAnswer;
        int prepareAnswer;
        // Counts attempts, not characters drawn: with an answer of 1 the slot is tried for both
        // letters of "AA", and the strokes follow all the same.
        int deviceTextCalls;
    };
    const Case cases[] = {
        {"no device text slot", false, 0, 0, 0},
        {"device text answers 1", true, 1, 0, 2},
        {"font refused", true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        acceptFont();
        only({DRV_POLYLINE, DRV_POLYGON, DRV_PREPARE_FONT});
        if (c.deviceTextSlot) driver().fill({DRV_DEVICE_TEXT});
        driver().answer(DRV_DEVICE_TEXT, c.deviceTextAnswer);
        // 0 accepts the font and 1 refuses it; after a refusal device text is not even tried.
        driver().answer(DRV_PREPARE_FONT, c.prepareAnswer);
        driver().deviceTextAdvance(kMeasuredAdvance, 0);
        driver().clearCalls();
        EXPECT_EQ(draw(block(50, 100, {"AA"})), 0);
        EXPECT_EQ(logOf(driver(), {DRV_POLYLINE, DRV_POLYGON}), kStrokesOfAA);
        EXPECT_EQ(driver().count(DRV_DEVICE_TEXT), c.deviceTextCalls);
        // The flag follows the answer to the font's preparation alone, so it is 1 in the second
        // case too, although that case ends in strokes.
        EXPECT_EQ(font_->deviceFontFlag, c.prepareAnswer == 0 ? 1 : 0);
        for (const DriverCall& line : driver().callsTo(DRV_POLYLINE)) {
            // The strokes take the run's text colour as their line colour, with line type 1 and
            // width 1.
            EXPECT_EQ(line.state.lineColour[0], 255);
            EXPECT_EQ(line.state.lineType, 1);
            EXPECT_EQ(line.state.lineWidth, 1.0);
        }
    }
}

TEST_F(TextDrawTest, StrokeGlyphsFollowTheUpDirection) {
    struct Case {
        const char* what;
        int mirrorY;
        Point up;
        std::vector<std::string> log;
    };
    // Turned over, distances from y 100 change sign: the feet move from 98 to 102 and the apex
    // from 91 to 109. Slanted, a point moves right by its height above y 100: the feet, 2 up, go
    // from 52 to 54 and the apex, 9 up, from 53 to 62.
    const Case cases[] = {
        {"upright", 1, {0, 1}, {kStrokesOfAA[0], kStrokesOfAA[1]}},
        // Picture y pointing down the device: the glyph is turned over.
        {"turned over",
         0,
         {0, 1},
         {"POLYLINE n=3 (52,102) (53,109) (55,102) state", "POLYLINE n=2 (52,104) (55,104) state"}},
        // An up vector leaning right slants the glyph by tan 45 degrees.
        {"slanted",
         1,
         {1, 1},
         {"POLYLINE n=3 (54,98) (62,91) (57,98) state", "POLYLINE n=2 (57,96) (59,96) state"}},
    };
    only({DRV_POLYLINE});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev()->mirrorY = c.mirrorY;
        TextBlock* b = block(50, 100, {"A"});
        // block() sets the up vector to (0, 1), so the case's own vector has to be stored after
        // it.
        b->upVector = c.up;
        driver().clearCalls();
        draw(b);
        EXPECT_EQ(logOf(driver(), {DRV_POLYLINE}), c.log);
    }
}

TEST_F(TextDrawTest, OutlineGlyphsFillTheirContoursWithoutEdges) {
    // 'A' is the contour (0,0) (100,0) (100,700) of a 1000-unit em, in Helvetica's place.
    fonttest::OutlineSpec shape;
    // The 500 is the glyph's advance in em units; 'm' starts the contour and 'd' draws on to the
    // next point.
    shape.glyphs = {{'A', 500, {'m', 0, 0, 'd', 100, 0, 'd', 100, 700}}};
    qvtest::writeFile(dir_.file(font_LookupOutlineFile(54)), fonttest::outlineFile(shape));
    Font* outline = font_Create("Helvetica");
    font_SetFontDir(outline, dir_.path().c_str());
    only({DRV_POLYLINE, DRV_POLYGON});
    TextBlock* b = block(50, 100, {"AA"}, 100.0);
    // block() gave the run the stroke font; replacing the pointer here makes the same run use the
    // outline font.
    b->runs[0].font = outline;
    // At height 100 one em unit is 0.07 pixels: 100 units across are 7 pixels, 700 up are 49,
    // which puts the tip at 100 - 49 = 51, and the advance of 500 is 35, which starts the second
    // glyph at 85.
    draw(b);
    // Scaled by 0.7 * 100 / 400 from the layout size; 35 pixels of advance.
    EXPECT_EQ(logOf(driver(), {DRV_POLYLINE, DRV_POLYGON}),
              (std::vector<std::string>{"POLYGON n=3 (50,100) (57,100) (57,51) state",
                                        "POLYGON n=3 (85,100) (92,100) (92,51) state"}));
    for (const DriverCall& c : driver().callsTo(DRV_POLYGON)) {
        EXPECT_EQ(c.state.edgeVisible, 0);
        EXPECT_EQ(c.state.interiorStyle, 1);
        EXPECT_EQ(c.state.fillColour[0], 255);
    }
    font_Release(outline);
}

TEST_F(TextDrawTest, TextBoxSlotThatDrawsTheRunEndsIt) {
    only({DRV_POLYLINE, DRV_TEXT_BOX});
    // With no answer set, the text box slot counts as having drawn the run, so no strokes follow.
    draw(block(50, 100, {"AA"}));
    EXPECT_EQ(logOf(driver(), {DRV_POLYLINE, DRV_TEXT_BOX}),
              (std::vector<std::string>{"TEXT_BOX \"AA\" (50,100) state"}));
    EXPECT_EQ(driver().callsTo(DRV_TEXT_BOX)[0].state.lineColour[0], 255);

    // An answer of 1 hands the run back, and it is drawn with the same strokes as if the slot were
    // empty.
    driver().answer(DRV_TEXT_BOX, 1);
    driver().clearCalls();
    draw(block_);
    std::vector<std::string> log = logOf(driver(), {DRV_POLYLINE});
    EXPECT_EQ(log, kStrokesOfAA);
}

TEST_F(TextDrawTest, AcceptedFontGoesToDeviceTextAboveTwoPixels) {
    acceptFont();
    only({DRV_POLYLINE, DRV_DEVICE_TEXT, DRV_PREPARE_FONT});
    driver().deviceTextAdvance(kMeasuredAdvance, 0);
    // 2.5 lies just above the limit and the 2.0 further down exactly on it. The font is prepared
    // once, ahead of both characters, and 'B' stands one advance on, at 50 + 7.
    draw(block(50, 100, {"AB"}, 2.5));
    EXPECT_EQ(logOf(driver(), {DRV_POLYLINE, DRV_DEVICE_TEXT, DRV_PREPARE_FONT}),
              (std::vector<std::string>{"PREPARE_FONT font", "DEVICE_TEXT 65 (50,100) state",
                                        "DEVICE_TEXT 66 (57,100) state"}));
    DriverCall first = driver().callsTo(DRV_DEVICE_TEXT)[0];
    EXPECT_EQ(first.state.charHeight, 2.5);
    EXPECT_EQ(first.state.textFont, font_);
    EXPECT_EQ(first.state.textColour[0], 255);

    // CHARACTER SPACING widens each device character's advance as the layout does: 0.5 of a
    // 7-pixel advance.
    driver().clearCalls();
    TextBlock* spaced = block(50, 100, {"AB"}, 2.5);
    spaced->runs[0].spacing = 0.5;
    draw(spaced);
    // The size is asserted first because entry 1 is read next. The added 0.5 * 7 = 3.5 pixels
    // follow the first character, so the second stands at 50 + 7 + 3.5 = 60.5.
    ASSERT_EQ(driver().callsTo(DRV_DEVICE_TEXT).size(), 2u);
    EXPECT_EQ(driver().callsTo(DRV_DEVICE_TEXT)[1].text, "DEVICE_TEXT 66 (60.5,100) state");

    // At 2 pixels a character is one line as long as its advance (0.7 of the height).
    driver().clearCalls();
    // The hook's fixed 7 pixels play no part at this size: the line is 0.7 * 2.0 = 1.4 long, so
    // the second one runs from 51.4 to 52.8.
    draw(block(50, 100, {"AB"}, 2.0));
    EXPECT_EQ(logOf(driver(), {DRV_POLYLINE, DRV_DEVICE_TEXT}),
              (std::vector<std::string>{"POLYLINE n=2 (50,100) (51.4,100) state",
                                        "POLYLINE n=2 (51.4,100) (52.8,100) state"}));
}

TEST_F(TextDrawTest, ThreeLinesStartTwoLineHeightsUp) {
    acceptFont();
    only({DRV_DEVICE_TEXT, DRV_PREPARE_FONT});
    driver().deviceTextAdvance(kMeasuredAdvance, 0);
    // One run 30 high of three lines: lines 10 apart.
    draw(block(50, 100, {"A\nA\nA"}, 30.0));
    // The block's position belongs to the last line. With 30 / 3 = 10 pixels a line, and device y
    // growing downwards, the first line stands 2 * 10 higher, at 80.
    EXPECT_EQ(
        logOf(driver(), {DRV_DEVICE_TEXT}),
        (std::vector<std::string>{"DEVICE_TEXT 65 (50,80) state", "DEVICE_TEXT 65 (50,90) state",
                                  "DEVICE_TEXT 65 (50,100) state"}));
}

struct AlignCase {
    const char* what;
    // 0 is right, 1 left, 2 up and 3 down, as the labels of the cases show.
    int path;
    // 0 here and in vertical leaves the choice to the default for the path.
    int horizontal;
    int vertical;
    std::vector<std::string> log;
};

class TextAlignTest : public TextDrawTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(TextAlignTest, DeviceCharactersStandWhereTheAlignmentPutsThem) {
    const AlignCase& c = GetParam();
    acceptFont();
    only({DRV_DEVICE_TEXT, DRV_PREPARE_FONT});
    driver().deviceTextAdvance(kMeasuredAdvance, 0);
    TextBlock* b = block(50, 100, {"AAA"});
    // block() leaves the path and the alignments alone, so they are set between building the block
    // and drawing it.
    b->textPath = c.path;
    b->horizontalAlignment = c.horizontal;
    b->verticalAlignment = c.vertical;
    draw(b);
    EXPECT_EQ(logOf(driver(), {DRV_DEVICE_TEXT}), c.log);
    ASSERT_EQ(driver().count(DRV_DEVICE_TEXT), 3);
    EXPECT_EQ(driver().callsTo(DRV_DEVICE_TEXT)[0].state.textPath, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, TextAlignTest,
    ::testing::Values(
        AlignCase{"right, default",
                  0,
                  0,
                  0,
                  {"DEVICE_TEXT 65 (50,100) state", "DEVICE_TEXT 65 (57,100) state",
                   "DEVICE_TEXT 65 (64,100) state"}},
        AlignCase{"right, right aligned",
                  0,
                  HALIGN_RIGHT,
                  VALIGN_BASE,
                  {"DEVICE_TEXT 65 (29,100) state", "DEVICE_TEXT 65 (36,100) state",
                   "DEVICE_TEXT 65 (43,100) state"}},
        AlignCase{"right, centred on the cap line",
                  0,
                  HALIGN_CENTRE,
                  VALIGN_CAP,
                  {"DEVICE_TEXT 65 (39.5,110) state", "DEVICE_TEXT 65 (46.5,110) state",
                   "DEVICE_TEXT 65 (53.5,110) state"}},
        // Each character stands left of the running position, which walks left.
        AlignCase{"left, default",
                  1,
                  0,
                  0,
                  {"DEVICE_TEXT 65 (43,100) state", "DEVICE_TEXT 65 (36,100) state",
                   "DEVICE_TEXT 65 (29,100) state"}},
        // Centred on the column's middle line at x 50, each one line (10) lower:
        // the column is as wide as the widest character (7).
        AlignCase{"down, default",
                  3,
                  0,
                  0,
                  {"DEVICE_TEXT 65 (46.5,110) state", "DEVICE_TEXT 65 (46.5,120) state",
                   "DEVICE_TEXT 65 (46.5,130) state"}},
        AlignCase{"up, default",
                  2,
                  0,
                  0,
                  {"DEVICE_TEXT 65 (46.5,100) state", "DEVICE_TEXT 65 (46.5,90) state",
                   "DEVICE_TEXT 65 (46.5,80) state"}}),
    [](const ::testing::TestParamInfo<AlignCase>& info) {
        // Drops commas and spaces, which gtest does not allow in a test name: "right, default"
        // becomes rightdefault. The labels must still differ from one another after that.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST_F(TextDrawTest, StringSlotTakesEveryRunAndNothingElseIsUsed) {
    acceptFont();
    TextBlock* b = block(50, 100, {"AB", "C"});
    draw(b);
    // One call for each of the two runs. only() is not called in this test, so the other slots
    // keep what the rig gave them and are passed over by the renderer's choice.
    ASSERT_EQ(driver().count(DRV_STRING), 2);
    for (int slot : {DRV_TEXT, DRV_RESTRICTED_TEXT, DRV_APPEND_TEXT, DRV_DEVICE_TEXT, DRV_POLYLINE,
                     DRV_POLYGON, DRV_TEXT_BOX})
        EXPECT_EQ(driver().count(slot), 0) << slot;
    // The device block, not the block drawn.
    const auto* sent = static_cast<const TextBlock*>(driver().callsTo(DRV_STRING)[0].object);
    // Only the addresses are compared; the block's contents are not read after the draw.
    EXPECT_NE(sent, b);
}

TEST_F(TextDrawTest, CgmTextSlotsNeedAllThree) {
    only({DRV_TEXT, DRV_RESTRICTED_TEXT, DRV_APPEND_TEXT, DRV_TEXT_FONT, DRV_CHAR_HEIGHT,
          DRV_DEVICE_TEXT, DRV_POLYLINE, DRV_PREPARE_FONT});
    // The first run goes out through DRV_TEXT and the second continues it through DRV_APPEND_TEXT.
    // The height is set once, before both, since the runs share it, and no character reaches
    // device text or strokes.
    draw(block(50, 100, {"A", "A"}));
    EXPECT_EQ(logOf(driver(), {DRV_TEXT, DRV_APPEND_TEXT, DRV_RESTRICTED_TEXT, DRV_CHAR_HEIGHT,
                               DRV_DEVICE_TEXT, DRV_POLYLINE}),
              (std::vector<std::string>{"CHAR_HEIGHT 10", "TEXT 50 100 0", "APPEND_TEXT 1 1"}));

    // The same block marked as restricted starts with DRV_RESTRICTED_TEXT in place of DRV_TEXT.
    block_->restricted = 1;
    block_->restrictedWidth = 40;
    block_->restrictedHeight = 10;
    driver().clearCalls();
    draw(block_);
    EXPECT_EQ(driver().count(DRV_RESTRICTED_TEXT), 1);
    EXPECT_EQ(driver().count(DRV_TEXT), 0);

    // Without the restricted slot the characters are drawn one by one.
    acceptFont();
    // The new block is not marked as restricted, yet the missing slot rules out the other two as
    // well. The accepted font makes the fallback show as device text, one call for each 'A',
    // instead of strokes.
    driver().empty(DRV_RESTRICTED_TEXT);
    driver().clearCalls();
    draw(block(50, 100, {"A", "A"}));
    EXPECT_EQ(driver().count(DRV_TEXT) + driver().count(DRV_APPEND_TEXT), 0);
    EXPECT_EQ(driver().count(DRV_DEVICE_TEXT), 2);
}

TEST_F(TextDrawTest, DeviceBlockAtNinetyDegreesTakesPictureYForDeviceX) {
    // Picture (30, 70) turned by 90 degrees: device x is the picture y, 70, and device y counts
    // back from the far side, 200 - 30 = 170.
    dev()->rotation = 90;
    dev()->mirrorY = 0;
    TextBlock* b = block(30, 70, {"A"});
    std::int32_t hookFlag = 1;
    TextBlock* d = rend_MakeDeviceBlock(dev(), b, nullptr, 0, &hookFlag);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->position.x, 70);
    EXPECT_DOUBLE_EQ(d->position.y, 170);
    // The block named no alignment of its own; the device block carries the resolved values for
    // text running right.
    EXPECT_EQ(d->horizontalAlignment, HALIGN_LEFT);
    EXPECT_EQ(d->verticalAlignment, VALIGN_BASE);
    EXPECT_EQ(d->runs[0].font, font_);
    // The device block belongs to the caller, while the fixture destroys only its own block_.
    tblk_Destroy(d);
}

TEST_F(TextDrawTest, TextElementNeedsAQuadAndOverlaysUseTheirColour) {
    acceptFont();
    only({DRV_DEVICE_TEXT, DRV_PREPARE_FONT});
    TextAttributes* attrs = attr_AllocText();
    attr_AddRef(attrs);
    // A clone, so that the attributes do not share the block that the fixture destroys.
    attrs->textBlock = tblk_Clone(block(50, 100, {"A"}));
    // A quad for text running along picture x with its origin at (50, 100).
    const Point corners[] = {{50, 100}, {50, 110}, {57, 110}, {57, 100}};
    PrimQuad* quad = prim_NewQuad(corners);
    // Gets the same attributes as the quad, so the missing text in the first draw comes from the
    // kind of primitive alone.
    PrimPoints* line = prim_NewPolyline(corners, 2);

    rend_DrawPrimitive(rig.view(), dev(), nullptr, line, attrs, nullptr, &state);
    EXPECT_EQ(driver().count(DRV_DEVICE_TEXT), 0);

    rend_DrawPrimitive(rig.view(), dev(), nullptr, quad, attrs, nullptr, &state);
    ASSERT_EQ(driver().count(DRV_DEVICE_TEXT), 1);
    EXPECT_EQ(driver().callsTo(DRV_DEVICE_TEXT)[0].state.textColour[0], 255);

    // With keepColours set, the state's fill colour takes the place of the run's: red 0 and blue
    // 200 both differ from the run's 255 and 0, so a colour left over from the run would show.
    state.keepColours = 1;
    state.fillColour[0] = 0;
    state.fillColour[2] = 200;
    driver().clearCalls();
    rend_DrawPrimitive(rig.view(), dev(), nullptr, quad, attrs, nullptr, &state);
    ASSERT_EQ(driver().count(DRV_DEVICE_TEXT), 1);
    DriverCall overlay = driver().callsTo(DRV_DEVICE_TEXT)[0];
    EXPECT_EQ(overlay.state.textColour[0], 0);
    EXPECT_EQ(overlay.state.textColour[2], 200);
    EXPECT_EQ(overlay.text, "DEVICE_TEXT 65 (50,100) state");
    // The element's own runs keep their colour.
    EXPECT_EQ(attrs->textBlock->runs[0].color.red, 255);

    prim_Destroy(quad);
    prim_Destroy(line);
    attr_Release(attrs);
}

TEST_F(TextDrawTest, PrepareFontSetsTheDeviceFlagFromTheAnswer) {
    // A null font gives 1, the same answer as a refused one.
    EXPECT_EQ(rend_PrepareFont(dev(), nullptr, rig.view()), 1);
    EXPECT_EQ(rend_PrepareFont(dev(), font_, rig.view()), 0);
    EXPECT_EQ(font_->deviceFontFlag, 1);
    // The driver's answer comes back unchanged, and 3 clears the flag just as the answer of 1 does
    // in the stroke glyph test.
    driver().answer(DRV_PREPARE_FONT, 3);
    EXPECT_EQ(rend_PrepareFont(dev(), font_, rig.view()), 3);
    EXPECT_EQ(font_->deviceFontFlag, 0);
    driver().answer(DRV_PREPARE_FONT, 0);
    // Raises the flag to 1 again, so that the 0 expected at the end shows an empty slot clearing
    // it and is not left over from the answer of 3.
    rend_PrepareFont(dev(), font_, rig.view());
    driver().empty(DRV_PREPARE_FONT);
    EXPECT_EQ(rend_PrepareFont(dev(), font_, rig.view()), 1);
    EXPECT_EQ(font_->deviceFontFlag, 0);
}

}  // namespace
