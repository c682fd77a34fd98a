/*
 * Builds small binary metafiles in memory, runs them through the interpreter and checks what
 * arrives in the output slots for element class 4. A body of hand-encoded elements is wrapped by
 * picture() or openBody(), the harness records each slot call with its arguments and each report
 * code, and the tests compare both. Tests that run to the end look at the recorded calls, while
 * those that step element by element look at interpreter state in between, such as the open text
 * block. The cell array tests go further and read back the canvas that was delivered, pixel by
 * pixel. Point lists and canvases can be read only while the recording that owns them is alive.
 */
#include "cgm/primitive_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/model/text_block.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"
#include "kernel/text/font.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::beginMetafile;
using cgmtest::Data;
using cgmtest::element;
using cgmtest::endMetafile;
using cgmtest::endPicture;
using cgmtest::Harness;
using cgmtest::openBody;
using cgmtest::OutputCall;
using cgmtest::P;
using cgmtest::operator+;

// The descriptor elements go before the picture and the pictureDescriptor elements between the
// start of the picture and its body, so a test chooses by argument position where in the state
// sequence an element is met. Both default to empty.
Data picture(const Data& body, const Data& descriptor = {}, const Data& pictureDescriptor = {}) {
    return openBody(descriptor, pictureDescriptor) + body + endPicture() + endMetafile();
}

// Class 4 holds the graphical primitives. Their output slots count from 0, so element id 1 arrives
// in slot 0 and the tests look up id - 1.
Data prim(int id, const Data& params = {}) {
    return element(4, id, params);
}

// A recorded run whose slots keep the arrays and canvases they are given, so that the test
// can read them; they are freed when the run goes.
class Recorded {
  public:
    // The flag has to be set before the run: it makes the handlers leave the point lists, flag
    // lists and canvases alive after the slot returns. Tests that use a plain Harness do not set
    // it, so they read just the values held in the arguments themselves, such as points, reals,
    // ints and the text.
    explicit Recorded(const Data& bytes) : h(bytes) { h.interp()->outputKeepsArrays = 1; }
    ~Recorded() {
        for (const auto& c : h.outputs) {
            // Ownership was taken over for the primitives' arguments only, so calls of other
            // classes are passed over.
            if (c.cls != 4) continue;
            mem_Free(c.args.pointList);
            mem_Free(c.args.flagList);
            canvas_Release(c.args.canvas);
        }
    }
    // Result 0 means the whole metafile was worked through, even if single elements were refused
    // on the way.
    int run() { return cgm_RunToEnd(h.interp()); }
    std::vector<OutputCall> calls(int slot) const { return h.calls(4, slot); }
    // A member is destroyed after the destructor body has run, so the recorded outputs are still
    // there while their arrays are being freed.
    Harness h;
};

// Reads through the recorded pointer, so the call must come from a Recorded that still exists. A
// count of 0 gives an empty list without touching pointList.
std::vector<std::pair<double, double>> pointsOf(const OutputCall& c) {
    std::vector<std::pair<double, double>> out;
    for (int i = 0; i < c.args.count; ++i)
        out.emplace_back(c.args.pointList[i].x, c.args.pointList[i].y);
    return out;
}

using Pts = std::vector<std::pair<double, double>>;

// Polygon is the one case where the delivered list may differ from the encoded one: (0,0) (10,0)
// (10,10) gains a fourth point equal to the first, while a list that already ends on its first
// point gets no second copy. Empty lists still produce exactly one call, with count 0.
TEST(CgmPrimitiveElements, PointListsReachTheirSlots) {
    struct Case {
        const char* what;
        int id;
        Data params;
        Pts points;
    } cases[] = {
        {"polyline", 1, P().i16(1).i16(2).i16(3).i16(4), {{1, 2}, {3, 4}}},
        {"disjoint polyline", 2, P().i16(0).i16(0).i16(5).i16(5), {{0, 0}, {5, 5}}},
        {"polymarker", 3, P().i16(-7).i16(8), {{-7, 8}}},
        {"open polygon is closed",
         7,
         P().i16(0).i16(0).i16(10).i16(0).i16(10).i16(10),
         {{0, 0}, {10, 0}, {10, 10}, {0, 0}}},
        {"closed polygon stays",
         7,
         P().i16(0).i16(0).i16(10).i16(0).i16(0).i16(0),
         {{0, 0}, {10, 0}, {0, 0}}},
        {"empty polygon", 7, {}, {}},
        {"empty polyline", 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded r(picture(prim(c.id, c.params)));
        EXPECT_EQ(r.run(), 0);
        EXPECT_TRUE(r.h.codes().empty());
        ASSERT_EQ(r.calls(c.id - 1).size(), 1u);
        EXPECT_EQ(pointsOf(r.calls(c.id - 1)[0]), c.points);
    }
}

// 200 points take 800 parameter bytes at 16 bits a coordinate, so the list has to grow while it is
// read. Each point is different, which makes a lost, repeated or misplaced one visible.
TEST(CgmPrimitiveElements, LongPointListsGrow) {
    P params;
    Pts expected;
    for (int i = 0; i < 200; ++i) {
        params.i16(i).i16(-i);
        expected.emplace_back(i, -i);
    }
    Recorded r(picture(prim(1, params)));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.calls(0).size(), 1u);
    EXPECT_EQ(pointsOf(r.calls(0)[0]), expected);
}

// Each vertex is encoded as x, y and an edge flag, so the nine values are (0,0) flag 1, (5,0) flag
// 0 and (5,5) flag 3. The slot gets them split into two parallel arrays of the same length.
TEST(CgmPrimitiveElements, PolygonSetDeliversPointsAndFlags) {
    Recorded r(
        picture(prim(8, P().i16(0).i16(0).i16(1).i16(5).i16(0).i16(0).i16(5).i16(5).i16(3))));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.calls(7).size(), 1u);
    // The copy shares its array pointers with the recording, which still owns and frees them.
    const OutputCall c = r.calls(7)[0];
    EXPECT_EQ(pointsOf(c), (Pts{{0, 0}, {5, 0}, {5, 5}}));
    EXPECT_EQ(std::vector<int>(c.args.flagList, c.args.flagList + 3), (std::vector<int>{1, 0, 3}));
}

// These primitives have a fixed number of points and use the inline arrays of the arguments:
// positions in points, a radius in reals[0] and the close type in ints[0]. Both scalars are
// compared in every case, so a shape without a radius or close type must deliver 0 there.
TEST(CgmPrimitiveElements, ShapesReachTheirSlots) {
    struct Case {
        const char* what;
        int id;
        Data params;
        int points;
        std::vector<double> coords;  // x, y of each point
        double real;
        int closeType;
    } cases[] = {
        {"rectangle", 11, P().i16(10).i16(20).i16(30).i16(5), 2, {10, 20, 30, 5}, 0, 0},
        {"circle", 12, P().i16(1).i16(2).i16(9), 1, {1, 2}, 9, 0},
        {"arc 3 point",
         13,
         P().i16(0).i16(0).i16(1).i16(1).i16(2).i16(0),
         3,
         {0, 0, 1, 1, 2, 0},
         0,
         0},
        {"arc 3 point close",
         14,
         P().i16(0).i16(0).i16(1).i16(1).i16(2).i16(0).i16(1),
         3,
         {0, 0, 1, 1, 2, 0},
         0,
         1},
        {"arc centre",
         15,
         P().i16(5).i16(5).i16(1).i16(0).i16(0).i16(1).i16(4),
         3,
         {5, 5, 1, 0, 0, 1},
         4,
         0},
        {"arc centre close",
         16,
         P().i16(5).i16(5).i16(1).i16(0).i16(0).i16(1).i16(4).i16(0),
         3,
         {5, 5, 1, 0, 0, 1},
         4,
         0},
        {"ellipse", 17, P().i16(0).i16(0).i16(4).i16(0).i16(0).i16(2), 3, {0, 0, 4, 0, 0, 2}, 0, 0},
        {"elliptical arc",
         18,
         P().i16(0).i16(0).i16(4).i16(0).i16(0).i16(2).i16(1).i16(0).i16(0).i16(1),
         5,
         {0, 0, 4, 0, 0, 2, 1, 0, 0, 1},
         0,
         0},
        {"elliptical arc close",
         19,
         P().i16(0).i16(0).i16(4).i16(0).i16(0).i16(2).i16(1).i16(0).i16(0).i16(1).i16(1),
         5,
         {0, 0, 4, 0, 0, 2, 1, 0, 0, 1},
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded r(picture(prim(c.id, c.params)));
        EXPECT_EQ(r.run(), 0);
        EXPECT_TRUE(r.h.codes().empty());
        ASSERT_EQ(r.calls(c.id - 1).size(), 1u);
        const CgmOutputArgs a = r.calls(c.id - 1)[0].args;
        for (int i = 0; i < c.points; ++i) {
            // The coordinates are stored flat, so point i is at 2 * i and 2 * i + 1; the third
            // point of the ellipse, for example, is coords[4] and coords[5], that is (0, 2).
            EXPECT_EQ(a.points[i].x, c.coords[2 * i]) << i;
            EXPECT_EQ(a.points[i].y, c.coords[2 * i + 1]) << i;
        }
        EXPECT_EQ(a.reals[0], c.real);
        EXPECT_EQ(a.ints[0], c.closeType);
    }
}

TEST(CgmPrimitiveElements, CloseTypeOutOfRangeIsRefusedWithoutAReport) {
    // The final 2 is the close type; 0 and 1 are the values accepted above. With no descriptors
    // openBody() supplies three elements, so the fourth step is the arc itself. Stepping stops
    // there so that status is read directly after the refusal, which shows up in neither the
    // return value nor the reports.
    Harness h(openBody() + prim(14, P().i16(0).i16(0).i16(1).i16(1).i16(2).i16(0).i16(2)));
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.interp()->status, CGM_BAD_CLOSE_TYPE);
    EXPECT_TRUE(h.calls(4, 13).empty());
    EXPECT_TRUE(h.reports.empty());
}

// Both primitives are placed in the picture descriptor, ahead of the body. The run carries on to
// the end and returns 0, but each of the two slots stays uncalled and no text block is left
// behind.
TEST(CgmPrimitiveElements, OutsideThePictureBodyNothingIsBuilt) {
    Harness h(
        openBody({}, prim(1, P().i16(1).i16(1)) + prim(4, P().i16(0).i16(0).i16(1).str("x"))) +
        endPicture() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{81, 83}));
    EXPECT_TRUE(h.calls(4, 0).empty());
    EXPECT_TRUE(h.calls(4, 3).empty());
    EXPECT_EQ(h.interp()->openText, nullptr);
}

TEST(CgmPrimitiveElements, TextAndAppendTextAssembleOneBlock) {
    // The third parameter of the text element is the final flag. With 0 the string stays open and
    // an append text must follow; the append carries 1 and closes it. The bytes end right after
    // that, so the block can be examined while the interpreter still holds it.
    Data bytes = openBody() + element(5, 15, P().i16(40)) +  // CHARACTER HEIGHT
                 prim(4, P().i16(3).i16(4).i16(0).str("AB")) + prim(6, P().i16(1).str("CD"));
    Harness h(bytes);
    // Three opening elements and the character height make four steps; the state is still picture
    // open because no text has been read yet.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_PICTURE_OPEN);
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_TEXT_OPEN);
    TextBlock* block = h.interp()->openText;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->runCount, 1);
    EXPECT_EQ(block->position.x, 3.0);
    EXPECT_EQ(block->position.y, 4.0);
    EXPECT_EQ(block->restricted, 0);
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_PICTURE_OPEN);
    // The append must extend the same block, not start another one: the pointer is unchanged and
    // only the run count goes from 1 to 2. The block also stays reachable after the state has gone
    // back to picture open.
    ASSERT_EQ(h.interp()->openText, block);
    EXPECT_EQ(block->runCount, 2);
    EXPECT_STREQ(tblk_GetRunText(block, 0), "AB");
    EXPECT_STREQ(tblk_GetRunText(block, 1), "CD");
    // The height was set once before the text, and the appended run must have picked it up as
    // well.
    EXPECT_EQ(tblk_GetRunHeight(block, 1), 40.0);
    // No font list was given, so this is the font a run gets by default.
    EXPECT_STREQ(font_GetName(tblk_GetRunFont(block, 0)), "HERSHEY:COMPLEX_ROMAN");
    EXPECT_EQ(tblk_GetRunColor(block, 0)->index, h.current()->textColour.index);
    // Although the strings end up in one block, each element still calls its own slot once with
    // just its own string and final flag.
    ASSERT_EQ(h.calls(4, 3).size(), 1u);
    EXPECT_EQ(h.calls(4, 3)[0].text, "AB");
    EXPECT_EQ(h.calls(4, 3)[0].args.ints[0], 0);
    ASSERT_EQ(h.calls(4, 5).size(), 1u);
    EXPECT_EQ(h.calls(4, 5)[0].args.ints[0], 1);
    EXPECT_EQ(h.calls(4, 5)[0].text, "CD");
}

// The append comes in a picture where no text was started, so it is reported and dropped, and the
// run goes on to its normal end.
TEST(CgmPrimitiveElements, AppendTextWantsAnOpenText) {
    Harness h(picture(prim(6, P().i16(1).str("CD"))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), std::vector<int>{83});
    EXPECT_TRUE(h.calls(4, 5).empty());
}

// The attribute elements come first because the block takes its settings from the current record
// when the text element creates it. The orientation gives the up vector (-1, 0) and the base
// vector (0, 1). The text itself encodes width 100, height 20, position (7, 8), final flag 0 and
// the string.
TEST(CgmPrimitiveElements, RestrictedTextAndTheRecordsSettings) {
    Data body = element(5, 16, P().i16(-1).i16(0).i16(0).i16(1)) +  // CHARACTER ORIENTATION
                element(5, 17, P().i16(2)) +                        // TEXT PATH
                element(5, 18, P().i16(2).i16(3).fixed(0, 0).fixed(0, 0)) +
                prim(5, P().i16(100).i16(20).i16(7).i16(8).i16(0).str("R"));
    Harness h(openBody() + body);
    // Seven steps are three to open the body, three attributes and the text. The flag of 0 leaves
    // the text open, so the block is still held when it is checked.
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    TextBlock* block = h.interp()->openText;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->restricted, 1);
    EXPECT_EQ(block->restrictedWidth, 100.0);
    EXPECT_EQ(block->restrictedHeight, 20.0);
    EXPECT_EQ(block->position.x, 7.0);
    EXPECT_EQ(block->upVector.x, -1.0);
    EXPECT_EQ(block->baseVector.y, 1.0);
    EXPECT_EQ(block->textPath, 2);
    EXPECT_EQ(block->horizontalAlignment, 2);
    EXPECT_EQ(block->verticalAlignment, 3);
    ASSERT_EQ(h.calls(4, 4).size(), 1u);
    EXPECT_EQ(h.calls(4, 4)[0].args.reals[0], 100.0);
    EXPECT_EQ(h.calls(4, 4)[0].args.points[0].y, 8.0);
}

TEST(CgmPrimitiveElements, RunFonts) {
    // A FONT LIST entry named by TEXT FONT INDEX, and a Japanese string in any font.
    Data fonts = element(1, 13, P().str("HERSHEY:DUPLEX_ROMAN"));
    // ESC $ B switches to two-byte JIS, the next two bytes are one character, and ESC ( B switches
    // back to ASCII. The converted run must hold that character alone, without any of the escape
    // bytes.
    const std::string jis = std::string("\x1b$B$\"\x1b(B");
    Data body = element(5, 10, P().i16(1)) + prim(4, P().i16(0).i16(0).i16(0).str("x")) +
                prim(6, P().i16(0).str(jis));
    Harness h(openBody(fonts) + body);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    TextBlock* block = h.interp()->openText;
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->runCount, 2);
    EXPECT_STREQ(font_GetName(tblk_GetRunFont(block, 0)), "HERSHEY:DUPLEX_ROMAN");
    // Font index 1 is still in force here, yet the Japanese run gets a different font from the run
    // before it. The font is chosen for each run by its content, not once for the block.
    EXPECT_STREQ(font_GetName(tblk_GetRunFont(block, 1)), "Generic Japanese");
    EXPECT_EQ(std::string(tblk_GetRunText(block, 1)), "\x82\xa0");  // the Shift_JIS pair
    EXPECT_TRUE(h.codes().empty());
}

// The string switches to two-byte characters and then ends after the first byte of one. The text
// element must then leave no trace, neither a slot call nor an open block, while the run itself
// still returns 0.
TEST(CgmPrimitiveElements, TextWhoseConversionFailsIsRefused) {
    Harness h(picture(prim(4, P().i16(0).i16(0).i16(0).str("\x1b$B$"))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.calls(4, 3).empty());
    EXPECT_EQ(h.interp()->openText, nullptr);
}

// The parameters are an identifier (5), a point count, the points and a data string. The first
// element is complete with two points. The second declares 1001, which is reported as 69 and keeps
// the slot from being called without ending the run.
TEST(CgmPrimitiveElements, GeneralizedDrawingPrimitive) {
    Harness ok(picture(prim(10, P().i16(5).i16(2).i16(1).i16(1).i16(2).i16(2).str("d"))));
    EXPECT_EQ(cgm_RunToEnd(ok.interp()), 0);
    EXPECT_EQ(ok.calls(4, 9).size(), 1u);
    EXPECT_TRUE(ok.codes().empty());

    Harness many(picture(prim(10, P().i16(5).i16(1001))));
    EXPECT_EQ(cgm_RunToEnd(many.interp()), 0);
    EXPECT_EQ(many.codes(), std::vector<int>{69});
    EXPECT_TRUE(many.calls(4, 9).empty());
}

// ---- Cell arrays ----

// COLOUR TABLE entries 0 to 3: white, black, red, blue (colourTableCount 4).
Data fourColours() {
    return element(
        5, 34,
        P().u8(0).u8(255).u8(255).u8(255).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(0).u8(
            255));
}

// CELL ARRAY with P, Q, R, nx, ny, local precision, mode and the cell list.
Data cellArray(const std::vector<int>& pqr, int nx, int ny, int precision, int mode,
               const Data& cells) {
    P params;
    for (int v : pqr)
        params.i16(v);
    params.i16(nx).i16(ny).i16(precision).i16(mode).bytes(cells);
    return prim(9, params);
}

// Pixels of an 8-bit canvas hold indexes into the interpreter's palette, not the colour table
// indexes written in the cell list. Expected pixels therefore have to be looked up by colour, and
// only after the run has filled the palette.
int paletteIndex(const Harness& h, int r, int g, int b) {
    const std::int32_t rgb[3] = {r, g, b};
    return clr_FindColor(clr_GetTable(h.interp()->palette), rgb);
}

// Goes row by row from row 0, the top, so an expected list reads like the picture.
std::vector<int> pixels(const Canvas* canvas) {
    std::vector<int> out;
    for (int y = 0; y < canvas_GetHeight(canvas); ++y)
        for (int x = 0; x < canvas_GetWidth(canvas); ++x)
            out.push_back(canvas_GetPixel(canvas, x, y));
    return out;
}

// The colour a cell shows: its own in a 32-bit canvas, else through the canvas palette.
std::vector<int> cellColour(const Canvas* canvas, int x, int y) {
    std::int32_t rgb[3] = {};
    if (canvas_GetDepth(canvas) == 32)
        canvas_GetRgb32(canvas, x, y, rgb);
    else
        clr_GetColor(clr_GetTable(canvas_GetPalette(canvas)), canvas_GetPixel(canvas, x, y), rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

TEST(CgmCellArray, PackedRowsAreReadAtTheStrideTheDataGives) {
    // nx 3, ny 2 at 8 bits: rowBytes 3, rows padded to 4; the expected length is 7.
    const std::vector<int> pqr = {0, 2, 3, 0, 3, 2};  // rows along x, the first one on top
    struct Case {
        const char* what;
        Data cells;
    } cases[] = {
        {"6 bytes, no row padding", P().u8(2).u8(3).u8(2).u8(3).u8(2).u8(3)},
        {"8 bytes, padded rows", P().u8(2).u8(3).u8(2).u8(0).u8(3).u8(2).u8(3).u8(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded r(picture(fourColours() + cellArray(pqr, 3, 2, 8, 1, c.cells)));
        EXPECT_EQ(r.run(), 0);
        EXPECT_TRUE(r.h.codes().empty());
        ASSERT_EQ(r.calls(8).size(), 1u);
        const CgmOutputArgs a = r.calls(8)[0].args;
        ASSERT_NE(a.canvas, nullptr);
        EXPECT_EQ(canvas_GetDepth(a.canvas), 8);
        const int red = paletteIndex(r.h, 255, 0, 0), blue = paletteIndex(r.h, 0, 0, 255);
        EXPECT_EQ(pixels(a.canvas), (std::vector<int>{red, blue, red, blue, red, blue}));
        EXPECT_EQ(a.ints[0], 3);
        EXPECT_EQ(a.ints[1], 2);
        EXPECT_EQ(a.ints[2], 0);
        EXPECT_EQ(a.ints[3], 1);
        EXPECT_EQ(canvas_GetSkewX(a.canvas), 0.0);
        EXPECT_EQ(canvas_GetSkewY(a.canvas), 0.0);
        // Not transposed: the corners stay as they were.
        EXPECT_EQ(a.points[0].y, 2.0);
        EXPECT_EQ(a.points[1].x, 3.0);
        EXPECT_EQ(a.points[2].y, 2.0);
    }
}

// Five 4-bit indexes fill two and a half bytes, so the low half of each third byte is unused: 0x23
// 0x23 0x20 gives 2 3 2 3 2. The six bytes are again fewer than the 4 + 3 that padded rows would
// take.
TEST(CgmCellArray, FourBitPackedRowsAndThePrecisionPutBack) {
    // nx 5 at 4 bits: rowBytes 3, and two rows of 3 bytes are read unpadded.
    Recorded r(picture(fourColours() +
                       cellArray({0, 2, 5, 0, 5, 2}, 5, 2, 4, 1,
                                 P().u8(0x23).u8(0x23).u8(0x20).u8(0x32).u8(0x32).u8(0x30))));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.calls(8).size(), 1u);
    const int red = paletteIndex(r.h, 255, 0, 0), blue = paletteIndex(r.h, 0, 0, 255);
    EXPECT_EQ(pixels(r.calls(8)[0].args.canvas),
              (std::vector<int>{red, blue, red, blue, red, blue, red, blue, red, blue}));
    // The element's own precision of 4 applies to its cells only. If it stayed in the current
    // record, later colour indexes would be read at the wrong width.
    EXPECT_EQ(r.h.current()->colourIndexPrecision, 8);
}

// Here D is (0, 0) + (3, 2) - (3, 0) = (0, 2). The corners have to be changed together with the
// rows: the canvas now starts with the blue row, so the point that goes with its first pixel must
// be the upper left one.
TEST(CgmCellArray, RowsAreFlippedByTheCorners) {
    // Q above P: the first row of the list is the bottom row of the picture.
    Recorded r(picture(fourColours() + cellArray({0, 0, 3, 2, 3, 0}, 3, 2, 8, 1,
                                                 P().u8(2).u8(2).u8(2).u8(3).u8(3).u8(3))));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.calls(8).size(), 1u);
    const CgmOutputArgs a = r.calls(8)[0].args;
    const int red = paletteIndex(r.h, 255, 0, 0), blue = paletteIndex(r.h, 0, 0, 255);
    EXPECT_EQ(pixels(a.canvas), (std::vector<int>{blue, blue, blue, red, red, red}));
    // P becomes D = P + Q - R, Q becomes R and R becomes Q.
    EXPECT_EQ(a.points[0].x, 0.0);
    EXPECT_EQ(a.points[0].y, 2.0);
    EXPECT_EQ(a.points[1].x, 3.0);
    EXPECT_EQ(a.points[1].y, 0.0);
    EXPECT_EQ(a.points[2].x, 3.0);
    EXPECT_EQ(a.points[2].y, 2.0);
}

// The first row runs from P (0, 0) up to R (0, 3), so it fills the left column from the bottom.
// Only the first cell is red, which makes its place in the canvas enough to tell this layout from
// a mirrored one.
TEST(CgmCellArray, TransposedArray) {
    // P.x = R.x and Q.y = R.y: the rows run vertically; the canvas is ny wide and nx high.
    Recorded r(picture(fourColours() + cellArray({0, 0, 2, 3, 0, 3}, 3, 2, 8, 1,
                                                 P().u8(2).u8(3).u8(3).u8(0).u8(3).u8(3))));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.calls(8).size(), 1u);
    const CgmOutputArgs a = r.calls(8)[0].args;
    ASSERT_NE(a.canvas, nullptr);
    EXPECT_EQ(canvas_GetWidth(a.canvas), 2);
    EXPECT_EQ(canvas_GetHeight(a.canvas), 3);
    const int red = paletteIndex(r.h, 255, 0, 0);
    // Cell (0, 0) goes to column 0 of the last row.
    EXPECT_EQ(canvas_GetPixel(a.canvas, 0, 2), red);
    EXPECT_EQ(canvas_GetSkewX(a.canvas), 0.0);
    EXPECT_EQ(canvas_GetSkewY(a.canvas), 0.0);
    EXPECT_EQ(a.points[0].y, 3.0);  // P becomes R
    EXPECT_EQ(a.points[1].x, 2.0);  // Q becomes D = (2, 0)
    EXPECT_EQ(a.points[1].y, 0.0);
}

// A run is a 16-bit cell count followed by one colour. Surplus cells of a run are dropped at the
// end of the row, and cells the list never reaches take colour index 0, which is white in this
// table.
TEST(CgmCellArray, RunLengthLists) {
    const std::vector<int> pqr = {0, 2, 3, 0, 3, 2};
    struct Case {
        const char* what;
        Data runs;
        std::vector<int> colours;  // colour table index of each cell
    } cases[] = {
        // Row 0: 3 red; the row ends on an odd byte, so a pad byte follows. Row 1: 5 blue, of
        // which 3 fit.
        {"more cells than the array", P().i16(3).u8(2).u8(0).i16(5).u8(3), {2, 2, 2, 3, 3, 3}},
        {"fewer cells than the array", P().i16(2).u8(3), {3, 3, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded r(picture(fourColours() + cellArray(pqr, 3, 2, 0, 0, c.runs)));
        EXPECT_EQ(r.run(), 0);
        EXPECT_TRUE(r.h.codes().empty());
        ASSERT_EQ(r.calls(8).size(), 1u);
        // The position in this array is the colour table index, so the expected cells can be
        // written as indexes and translated here.
        const int byIndex[4] = {paletteIndex(r.h, 255, 255, 255), paletteIndex(r.h, 0, 0, 0),
                                paletteIndex(r.h, 255, 0, 0), paletteIndex(r.h, 0, 0, 255)};
        std::vector<int> expected;
        for (int i : c.colours)
            expected.push_back(byIndex[i]);
        EXPECT_EQ(pixels(r.calls(8)[0].args.canvas), expected);
    }
}

// Runs of several cells land in the canvas as the corners lay the rows out, indexed and direct:
// 3 x 2 cells, rows 2 2 3 and 3 1 1 (colour table indexes; direct cells give the same colours).
TEST(CgmCellArray, RunsFollowTheLayoutOfTheCorners) {
    const std::vector<int> rgb[4] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 0, 255}};
    // The first two runs make up row 0 and the last two row 1. Both encodings come to an even
    // number of bytes per row, 6 indexed and 10 direct, so no pad byte is needed between the rows.
    const int runs[][2] = {{2, 2}, {1, 3}, {1, 3}, {2, 1}};  // cells, colour table index
    P indexed, direct;
    for (const auto& run : runs) {
        const std::vector<int>& colour = rgb[run[1]];
        indexed.i16(run[0]).u8(unsigned(run[1]));
        direct.i16(run[0]).u8(unsigned(colour[0])).u8(unsigned(colour[1])).u8(unsigned(colour[2]));
    }
    // In the transposed case row 0 (2 2 3) climbs the left column and row 1 (3 1 1) the right one,
    // so the canvas reads 3 1, 2 1, 2 3 from the top. From right to left each row is simply
    // reversed: 3 2 2 and 1 1 3.
    struct Case {
        const char* what;
        std::vector<int> pqr;
        bool direct;
        int width;
        std::vector<int> colours;  // colour table index of each pixel, row by row
    } cases[] = {
        {"rows as given", {0, 2, 3, 0, 3, 2}, false, 3, {2, 2, 3, 3, 1, 1}},
        {"right to left", {3, 2, 0, 0, 0, 2}, false, 3, {3, 2, 2, 1, 1, 3}},
        {"bottom to top", {0, 0, 3, 2, 3, 0}, false, 3, {3, 1, 1, 2, 2, 3}},
        {"transposed", {0, 0, 2, 3, 0, 3}, false, 2, {3, 1, 2, 1, 2, 3}},
        {"direct, right to left", {3, 2, 0, 0, 0, 2}, true, 3, {3, 2, 2, 1, 1, 3}},
        {"direct, transposed", {0, 0, 2, 3, 0, 3}, true, 2, {3, 1, 2, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The element of class 2 with value 1 switches the picture to direct colours. It belongs
        // in the picture descriptor, hence the third argument.
        Recorded r(
            picture(fourColours() + cellArray(c.pqr, 3, 2, 0, 0, c.direct ? direct : indexed), {},
                    c.direct ? element(2, 2, P().i16(1)) : Data{}));
        EXPECT_EQ(r.run(), 0);
        ASSERT_EQ(r.calls(8).size(), 1u);
        const Canvas* canvas = r.calls(8)[0].args.canvas;
        ASSERT_EQ(canvas_GetWidth(canvas), c.width);
        EXPECT_EQ(canvas_GetDepth(canvas), c.direct ? 32 : 8);
        for (std::size_t k = 0; k < c.colours.size(); ++k) {
            // The row length changes with the layout: pixel 4 is (1, 1) in a canvas 3 wide but (0,
            // 2) in the transposed one, which is 2 wide.
            const int x = int(k) % c.width, y = int(k) / c.width;
            EXPECT_EQ(cellColour(canvas, x, y), rgb[c.colours[k]]) << x << ", " << y;
        }
    }
}

TEST(CgmCellArray, DirectAndOneBitCells) {
    // Direct colour at 8 bits per component, in a 32-bit canvas of the cells' own colours.
    Recorded direct(picture(
        cellArray({0, 1, 2, 0, 2, 1}, 2, 1, 0, 1, P().u8(255).u8(0).u8(0).u8(0).u8(255).u8(0)), {},
        element(2, 2, P().i16(1))));
    EXPECT_EQ(direct.run(), 0);
    ASSERT_EQ(direct.calls(8).size(), 1u);
    const Canvas* cells = direct.calls(8)[0].args.canvas;
    EXPECT_EQ(canvas_GetDepth(cells), 32);
    EXPECT_EQ(cellColour(cells, 0, 0), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(cellColour(cells, 1, 0), (std::vector<int>{0, 255, 0}));

    // One bit per index: colour table entries 0 and 1, here the defaults (white, black) and a
    // table of blue and yellow.
    const Data blueYellow = element(5, 34, P().u8(0).u8(0).u8(0).u8(255).u8(255).u8(255).u8(0));
    // 0xA1 is 1010 0001, and the highest bit is the leftmost cell: one, zero, one, four zeros,
    // one. The canvas is 8 bits deep all the same, so the cells can show whatever two colours the
    // table holds.
    for (bool table : {false, true}) {
        SCOPED_TRACE(table);
        Recorded mono(picture((table ? blueYellow : Data{}) +
                              cellArray({0, 1, 8, 0, 8, 1}, 8, 1, 1, 1, P().u8(0xA1))));
        EXPECT_EQ(mono.run(), 0);
        ASSERT_EQ(mono.calls(8).size(), 1u);
        const Canvas* canvas = mono.calls(8)[0].args.canvas;
        EXPECT_EQ(canvas_GetDepth(canvas), 8);
        const int zero =
            table ? paletteIndex(mono.h, 0, 0, 255) : paletteIndex(mono.h, 255, 255, 255);
        const int one = table ? paletteIndex(mono.h, 255, 255, 0) : paletteIndex(mono.h, 0, 0, 0);
        EXPECT_EQ(pixels(canvas), (std::vector<int>{one, zero, one, zero, zero, zero, zero, one}));
    }
}

// Under a COLOUR VALUE EXTENT of 0..1000 (16-bit colours), indexed cells, packed and run-length,
// and direct cells of (500, 0, 0) show (127, 0, 0), as a fill of that colour does.
TEST(CgmCellArray, CellsAreScaledByTheColourValueExtent) {
    const Data descriptor = element(1, 7, P().i16(16)) +
                            element(1, 10, P().i16(0).i16(0).i16(0).i16(1000).i16(1000).i16(1000));
    const Data table = element(5, 34, P().u8(0).i16(500).i16(0).i16(0));
    const std::vector<int> pqr = {0, 1, 1, 0, 1, 1};
    struct Case {
        const char* what;
        Data body;
        Data pictureDescriptor;
    } cases[] = {
        {"indexed, packed", table + cellArray(pqr, 1, 1, 8, 1, P().u8(0).u8(0)), {}},
        {"indexed, run-length", table + cellArray(pqr, 1, 1, 8, 0, P().i16(1).u8(0).u8(0)), {}},
        {"direct, packed", cellArray(pqr, 1, 1, 0, 1, P().i16(500).i16(0).i16(0)),
         element(2, 2, P().i16(1))},
        {"direct, run-length", cellArray(pqr, 1, 1, 0, 0, P().i16(1).i16(500).i16(0).i16(0)),
         element(2, 2, P().i16(1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded r(picture(c.body, descriptor, c.pictureDescriptor));
        EXPECT_EQ(r.run(), 0);
        ASSERT_EQ(r.calls(8).size(), 1u);
        EXPECT_EQ(cellColour(r.calls(8)[0].args.canvas, 0, 0), (std::vector<int>{127, 0, 0}));
    }
}

// Direct cells of more colours than a palette holds keep every one of them.
TEST(CgmCellArray, DirectCellsOfManyColoursKeepTheirOwn) {
    P cells;
    for (int i = 0; i < 2000; ++i)
        cells.u8(std::uint8_t(i % 256)).u8(std::uint8_t(i / 8)).u8(200);
    Recorded r(picture(cellArray({0, 1, 2000, 0, 2000, 1}, 2000, 1, 8, 1, cells), {},
                       element(2, 2, P().i16(1))));
    EXPECT_EQ(r.run(), 0);
    ASSERT_EQ(r.calls(8).size(), 1u);
    const Canvas* canvas = r.calls(8)[0].args.canvas;
    for (int x = 0; x < 2000; ++x)
        ASSERT_EQ(cellColour(canvas, x, 0), (std::vector<int>{x % 256, x / 8, 200})) << x;
}

// A refusal costs only the element itself: the run returns 0, nothing reaches the slot and the
// index precision is back at 8, even where the element asked for another one. The last two cases
// are refused without any report.
TEST(CgmCellArray, RefusedElements) {
    const std::vector<int> pqr = {0, 2, 3, 0, 3, 2};
    struct Case {
        const char* what;
        Data element;
        std::vector<int> codes;
    } cases[] = {
        {"local precision 12", cellArray(pqr, 3, 2, 12, 1, P().u8(1).u8(2).u8(3)), {63}},
        {"representation mode 2", cellArray(pqr, 3, 2, 8, 2, P().u8(1).u8(2)), {68}},
        {"more cells than any canvas", cellArray(pqr, 32000, 32000, 8, 1, P().u8(1).u8(2)), {}},
        {"no cells", cellArray(pqr, 0, 2, 8, 1, {}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(picture(c.element));
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        EXPECT_EQ(h.codes(), c.codes);
        EXPECT_TRUE(h.calls(4, 8).empty());
        EXPECT_EQ(h.current()->colourIndexPrecision, 8);
    }
}

// Just the first corner is present and no closing elements follow. Unlike a refused element, which
// is skipped, running out of data ends the run with -1.
TEST(CgmCellArray, CutShortStopsTheRun) {
    // The file ends inside the parameters.
    Harness h(openBody() + prim(9, P().i16(0).i16(0)));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_TRUE(h.calls(4, 8).empty());
}

// The second Harness argument leaves the output table out, so there is nobody to take the canvas
// over and the handler has to release it itself. A canvas that stayed behind would show up in a
// leak check, not in these expectations.
TEST(CgmCellArray, WithoutTheSlotTheCanvasIsReleased) {
    // No output table: the handler keeps nothing even while outputKeepsArrays is set.
    Harness h(
        picture(cellArray({0, 2, 3, 0, 3, 2}, 3, 2, 8, 1, P().u8(1).u8(1).u8(1).u8(1).u8(1).u8(1))),
        false);
    h.interp()->outputKeepsArrays = 1;
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.codes().empty());
}

}  // namespace
