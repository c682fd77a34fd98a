/*
 * Runs small hand-built metafiles through the interpreter and checks what their attribute elements
 * leave behind. A test encodes parameters with P, wraps them with attr, usually places them in a
 * one-picture file with picture, and hands the bytes to a Harness. It then looks at the stored
 * attribute record, the reported codes and the output calls the Harness recorded. In those calls
 * the slot number is the element id less one, so TEXT COLOUR, element 14, appears as calls(5, 13).
 */
#include "cgm/attribute_elements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::beginMetafile;
using cgmtest::Data;
using cgmtest::element;
using cgmtest::endMetafile;
using cgmtest::endPicture;
using cgmtest::Harness;
using cgmtest::openBody;
using cgmtest::P;
using cgmtest::operator+;

// A metafile with one picture whose body holds the elements.
Data picture(const Data& body, const Data& descriptor = {}, const Data& pictureDescriptor = {}) {
    // The arguments are not in file order: both descriptors are written ahead of the body, so
    // precisions and modes set there are in force when the body is read.
    return openBody(descriptor, pictureDescriptor) + body + endPicture() + endMetafile();
}

// Attribute elements are class 5. The caller must encode params at the precision and in the mode
// the file has set by then, since nothing here converts them.
Data attr(int id, const Data& params) {
    return element(5, id, params);
}

// Valid values, many of them at the edge of their range, must be stored without a report.
// Fractions in the table are counted in 65536ths: fixed(3, 0x8000) is 3 + 32768/65536 = 3.5, and
// fixed(-1, 0x8000) is -1 + 0.5 = -0.5.
TEST(CgmAttributeElements, StoreAcceptedValues) {
    struct Case {
        const char* what;
        Data body;
        std::function<bool(const CgmAttributes*)> stored;
    } cases[] = {
        {"negative line type", attr(2, P().i16(-3)),
         [](const CgmAttributes* a) { return a->lineType == -3; }},
        {"marker type", attr(6, P().i16(5)),
         [](const CgmAttributes* a) { return a->markerType == 5; }},
        {"scaled line width", attr(3, P().fixed(2, 0)),
         [](const CgmAttributes* a) {
             // The two width modes have separate fields, so a scaled width must leave the absolute
             // one as it was.
             return a->lineWidthScaled == 2.0 && a->lineWidthAbsolute == 32.767;
         }},
        {"scaled edge width", attr(28, P().fixed(3, 0x8000)),
         [](const CgmAttributes* a) { return a->edgeWidthScaled == 3.5; }},
        {"marker size", attr(7, P().fixed(0, 0x4000)),
         [](const CgmAttributes* a) { return a->markerSizeScaled == 0.25; }},
        {"font index", attr(10, P().i16(3)),
         [](const CgmAttributes* a) { return a->textFontIndex == 3; }},
        {"text precision", attr(11, P().i16(2)),
         [](const CgmAttributes* a) { return a->textPrecision == 2; }},
        {"expansion", attr(12, P().fixed(2, 0)),
         [](const CgmAttributes* a) { return a->characterExpansion == 2.0; }},
        {"spacing", attr(13, P().fixed(-1, 0x8000)),
         [](const CgmAttributes* a) { return a->characterSpacing == -0.5; }},
        {"zero character height", attr(15, P().i16(0)),
         [](const CgmAttributes* a) { return a->characterHeight == 0.0; }},
        {"orientation", attr(16, P().i16(-1).i16(2).i16(3).i16(4)),
         [](const CgmAttributes* a) {
             // The up vector comes first in the element, then the base vector; four different
             // numbers reveal any swap.
             return a->upVector.x == -1 && a->upVector.y == 2 && a->baseVector.x == 3 &&
                    a->baseVector.y == 4;
         }},
        {"text path", attr(17, P().i16(3)),
         [](const CgmAttributes* a) { return a->textPath == 3; }},
        {"alignment", attr(18, P().i16(4).i16(6).fixed(0, 0x8000).fixed(1, 0)),
         [](const CgmAttributes* a) {
             return a->horizontalAlignment == 4 && a->verticalAlignment == 6 &&
                    a->continuousHorizontalAlignment == 0.5 &&
                    a->continuousVerticalAlignment == 1.0;
         }},
        {"character set", attr(19, P().i16(4)),
         [](const CgmAttributes* a) { return a->characterSetIndex == 4; }},
        {"alternate set", attr(20, P().i16(0)),
         [](const CgmAttributes* a) { return a->alternateCharacterSetIndex == 0; }},
        {"negative interior style", attr(22, P().i16(-1)),
         [](const CgmAttributes* a) { return a->interiorStyle == -1; }},
        {"hatch", attr(24, P().i16(6)), [](const CgmAttributes* a) { return a->hatchIndex == 6; }},
        {"pattern index", attr(25, P().i16(40)),
         [](const CgmAttributes* a) { return a->patternIndex == 40; }},
        {"edge type", attr(27, P().i16(2)),
         [](const CgmAttributes* a) { return a->edgeType == 2; }},
        {"fill reference point", attr(31, P().i16(7).i16(-8)),
         [](const CgmAttributes* a) {
             return a->fillReferencePoint.x == 7 && a->fillReferencePoint.y == -8;
         }},
        {"pattern size", attr(33, P().i16(1).i16(2).i16(3).i16(4)),
         [](const CgmAttributes* a) {
             // The height vector is read before the width vector.
             return a->patternHeightVector.x == 1 && a->patternHeightVector.y == 2 &&
                    a->patternWidthVector.x == 3 && a->patternWidthVector.y == 4;
         }},
        {"bundle indexes",
         attr(1, P().i16(2)) + attr(5, P().i16(3)) + attr(9, P().i16(4)) + attr(21, P().i16(5)) +
             attr(26, P().i16(6)),
         [](const CgmAttributes* a) {
             // Five elements in one body, with five different values, show that no index lands in
             // another kind's field.
             return a->lineBundleIndex == 2 && a->markerBundleIndex == 3 &&
                    a->textBundleIndex == 4 && a->fillBundleIndex == 5 && a->edgeBundleIndex == 6;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh interpreter for each case keeps one case's values out of the next.
        Harness h(picture(c.body));
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        EXPECT_TRUE(h.codes().empty());
        EXPECT_TRUE(c.stored(h.current()));
        int slotCalls = 0;
        for (const auto& call : h.outputs)
            if (call.cls == 5) ++slotCalls;
        // A lower bound, because the bundle case sends five elements where the other cases send
        // one.
        EXPECT_GE(slotCalls, 1);
    }
}

// Each case holds one bad value, many of them just past a limit that StoreAcceptedValues reaches:
// hatch 6 is stored and 7 refused, vertical alignment 6 is stored and 7 refused. A negative line
// type is valid, so 0 and 6 are the refused neighbours of the positive range. A refusal gives one
// code and does not stop the run.
TEST(CgmAttributeElements, RefuseValuesOutOfRange) {
    struct Case {
        const char* what;
        Data body;
        int code;
    } cases[] = {
        {"line type 6", attr(2, P().i16(6)), 92},
        {"line type 0", attr(2, P().i16(0)), 92},
        {"negative line width", attr(3, P().fixed(-1, 0)), 94},
        {"marker type 6", attr(6, P().i16(6)), 107},
        {"negative marker size", attr(7, P().fixed(-2, 0)), 109},
        {"negative font index", attr(10, P().i16(-1)), 99},
        {"text precision 3", attr(11, P().i16(3)), 100},
        {"negative character height", attr(15, P().i16(-1)), 105},
        {"text path 4", attr(17, P().i16(4)), 102},
        {"horizontal alignment 5", attr(18, P().i16(5).i16(0).fixed(0, 0).fixed(0, 0)), 103},
        {"vertical alignment 7", attr(18, P().i16(0).i16(7).fixed(0, 0).fixed(0, 0)), 104},
        {"character set 5", attr(19, P().i16(5)), 6},
        {"alternate set -1", attr(20, P().i16(-1)), 7},
        {"interior style 5", attr(22, P().i16(5)), 116},
        {"hatch 7", attr(24, P().i16(7)), 118},
        {"edge type 6", attr(27, P().i16(6)), 111},
        {"negative edge width", attr(28, P().fixed(-1, 0)), 113},
        {"edge visibility 2", attr(30, P().i16(2)), 114},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same picture with an empty body supplies the expected values, so the comparisons
        // below need no defaults written out.
        Harness plain(picture({}));
        ASSERT_EQ(cgm_RunToEnd(plain.interp()), 0);
        Harness h(picture(c.body));
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        EXPECT_EQ(h.codes(), std::vector<int>{c.code});
        ASSERT_EQ(h.reports[0].cls, 5);
        // The slot of the refused element must not be called; for line type, element 2, that is
        // slot 1.
        EXPECT_TRUE(h.calls(5, h.reports[0].id - 1).empty());
        // Nothing was stored: the record is the one of a picture without the element.
        const CgmAttributes* a = h.current();
        const CgmAttributes* b = plain.current();
        // The whole list is compared in each case, not just the field under test, so a refused
        // value written to a neighbouring field shows up too.
        EXPECT_EQ(a->lineType, b->lineType);
        EXPECT_EQ(a->lineWidthScaled, b->lineWidthScaled);
        EXPECT_EQ(a->markerType, b->markerType);
        EXPECT_EQ(a->markerSizeScaled, b->markerSizeScaled);
        EXPECT_EQ(a->textFontIndex, b->textFontIndex);
        EXPECT_EQ(a->textPrecision, b->textPrecision);
        EXPECT_EQ(a->characterHeight, b->characterHeight);
        EXPECT_EQ(a->textPath, b->textPath);
        EXPECT_EQ(a->horizontalAlignment, b->horizontalAlignment);
        EXPECT_EQ(a->verticalAlignment, b->verticalAlignment);
        EXPECT_EQ(a->characterSetIndex, b->characterSetIndex);
        EXPECT_EQ(a->alternateCharacterSetIndex, b->alternateCharacterSetIndex);
        EXPECT_EQ(a->interiorStyle, b->interiorStyle);
        EXPECT_EQ(a->hatchIndex, b->hatchIndex);
        EXPECT_EQ(a->edgeType, b->edgeType);
        EXPECT_EQ(a->edgeWidthScaled, b->edgeWidthScaled);
        EXPECT_EQ(a->edgeVisibility, b->edgeVisibility);
    }
}

TEST(CgmAttributeElements, WidthInAbsoluteModeIsAVdcValue) {
    // Line widths in absolute mode: the same element reads a 16-bit VDC value.
    Harness h(picture(attr(3, P().i16(5)), {}, element(2, 3, P().i16(0))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // The mode picks the field as well as the encoding: 5 goes to the absolute width and the
    // scaled width stays 1.0.
    EXPECT_EQ(h.current()->lineWidthAbsolute, 5.0);
    EXPECT_EQ(h.current()->lineWidthScaled, 1.0);
    ASSERT_EQ(h.calls(5, 2).size(), 1u);
    EXPECT_EQ(h.calls(5, 2)[0].args.reals[0], 5.0);
}

// Unlike the values in RefuseValuesOutOfRange, a factor of 0 is reported and still changes the
// record. The first element sets 3.0, so the final 1.0 can neither be that value kept nor a
// default that was never touched.
TEST(CgmAttributeElements, ExpansionFactorNotPositiveStoresOne) {
    Harness h(picture(attr(12, P().fixed(3, 0)) + attr(12, P().fixed(0, 0))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), std::vector<int>{119});
    EXPECT_EQ(h.current()->characterExpansion, 1.0);
    EXPECT_EQ(h.calls(5, 11).size(), 1u);  // only the first element reached its slot
}

// The file's index and the stored index count in different tables. Index 2 is looked up in the
// picture's colour table, which gives red, and the record then keeps the place of that red in the
// interpreter's palette.
TEST(CgmAttributeElements, IndexedColourIsResolvedScaledAndMapped) {
    Harness h(picture(attr(14, P().u8(2))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const std::int32_t red[3] = {255, 0, 0};
    const int index = clr_FindColor(clr_GetTable(h.interp()->palette), red);
    // Stops here when red is not in the palette, since the index comparisons below would then
    // prove nothing.
    ASSERT_GE(index, 0);
    const ColorSpec& c = h.current()->textColour;
    EXPECT_EQ(c.mode, CLR_INDEXED);
    EXPECT_EQ(c.index, index);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
    ASSERT_EQ(h.calls(5, 13).size(), 1u);
    // The slot receives the palette index and the resolved components, not the 2 from the file.
    EXPECT_EQ(h.calls(5, 13)[0].args.colour.index, index);
    EXPECT_EQ(h.calls(5, 13)[0].args.colour.red, 255);
}

// The descriptor must widen the precision before the extent, because the extent's own six numbers
// are already written with 16 bits.
TEST(CgmAttributeElements, DirectColourIsScaledByTheExtent) {
    // COLOUR SELECTION MODE direct, COLOUR VALUE EXTENT 0..1023 at 16-bit colour precision.
    Data descriptor = element(1, 7, P().i16(16)) +
                      element(1, 10, P().i16(0).i16(0).i16(0).i16(1023).i16(1023).i16(1023));
    Harness h(
        picture(attr(4, P().i16(1023).i16(0).i16(512)), descriptor, element(2, 2, P().i16(1))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const ColorSpec& c = h.current()->lineColour;
    EXPECT_EQ(c.mode, CLR_DIRECT);
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 0);
    // Scaling cuts the fraction off: 512 * 255 / 1023 is 127.6, stored as 127 and not 128.
    EXPECT_EQ(c.blue, 127);
    const std::int32_t rgb[3] = {255, 0, 127};
    // A direct colour is also entered in the palette, so index is usable in both modes.
    EXPECT_EQ(c.index, clr_FindColor(clr_GetTable(h.interp()->palette), rgb));
}

// Built from openBody because picture would append the closing elements, and the data would then
// no longer end at the missing index.
TEST(CgmAttributeElements, ColourCutShortStoresNothing) {
    // The file ends where MARKER COLOUR's index should be.
    Harness h(openBody() + attr(8, {}));
    // Running out of data ends the run with -1, whereas a refused value lets it finish with 0.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_EQ(h.codes(), std::vector<int>{CGM_ERR_NO_DATA});
    // The marker colour keeps the index it had before the element.
    EXPECT_EQ(h.current()->markerColour.index, 1);
    EXPECT_TRUE(h.calls(5, 7).empty());
}

// The descriptor sets an index precision of 8 bits, which must not affect this element. Read with
// 8 bits, the value 0x0001 would yield its first byte, 0, and the edge would stay invisible.
TEST(CgmAttributeElements, EdgeVisibilityIsAlwaysASixteenBitEnumeration) {
    Harness h(picture(attr(30, P().i16(1)), element(1, 6, P().i16(8))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.codes().empty());
    EXPECT_EQ(h.current()->edgeVisibility, 1);
}

// Aspect source flags come in pairs of flag and value; the pair 0, 1 makes line type come from the
// bundle. From then on LINE TYPE writes into the selected bundle entry and not into the current
// line type.
TEST(CgmAttributeElements, FlaggedValuesGoToTheSelectedBundle) {
    Data body = attr(35, P().i16(0).i16(1)) +  // line type from the bundle
                attr(1, P().i16(3)) + attr(2, P().i16(2));
    Harness h(picture(body));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.current()->lineBundles[3].lineType, 2);
    EXPECT_EQ(h.current()->lineType, 4);  // copied from entry 3 by the selection, then kept

    // Selecting entry 3 a second time copies it again, and this is when the 2 written to the
    // bundle reaches the current line type.
    Harness again(picture(body + attr(1, P().i16(3))));
    EXPECT_EQ(cgm_RunToEnd(again.interp()), 0);
    EXPECT_EQ(again.current()->lineType, 2);

    // A bundle index beyond the tables drops the flagged value.
    Harness beyond(
        picture(attr(35, P().i16(0).i16(1)) + attr(1, P().i16(400)) + attr(2, P().i16(4))));
    EXPECT_EQ(cgm_RunToEnd(beyond.interp()), 0);
    // The index itself is kept although there is no such entry; just the line type 4 sent after it
    // is lost.
    EXPECT_EQ(beyond.current()->lineBundleIndex, 400);
    EXPECT_EQ(beyond.current()->lineType, 1);
}

TEST(CgmAttributeElements, StateChecks) {
    // In the picture descriptor: line attributes want state 3, text attributes 3 or 4.
    Harness early(openBody({}, attr(2, P().i16(2)) + attr(17, P().i16(1))) + endPicture() +
                  endMetafile());
    EXPECT_EQ(cgm_RunToEnd(early.interp()), 0);
    // Both elements are refused, each with the code of its own group: 81 for the line attribute,
    // 83 for the text attribute.
    EXPECT_EQ(early.codes(), (std::vector<int>{81, 83}));
    EXPECT_EQ(early.current()->lineType, 1);
    EXPECT_EQ(early.current()->textPath, 0);

    // With a text open, TEXT COLOUR is accepted and LINE COLOUR is not.
    Harness h(openBody() + attr(14, P().u8(3)) + attr(4, P().u8(3)));
    // Steps over the opening elements one at a time, so that the state can be changed just before
    // TEXT COLOUR is read.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    // The state is set by hand because the file has no text element that would open one.
    h.state()->state = CGM_STATE_TEXT_OPEN;
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    // Colour 3 is green in the default table, so a green of 255 marks the accepted element and 0
    // the refused one.
    EXPECT_EQ(h.current()->textColour.green, 255);
    EXPECT_EQ(h.current()->lineColour.green, 0);
    EXPECT_EQ(h.codes(), std::vector<int>{81});
}

// The replacement element carries complete attribute elements as its parameters. They go through
// the same handlers but must write the defaults.
TEST(CgmAttributeElements, InsideDefaultsReplacementTheDefaultsChange) {
    Data replacement = element(1, 12, attr(2, P().i16(4)) + attr(17, P().i16(2)));
    Harness h(beginMetafile() + replacement + cgmtest::beginPicture() + cgmtest::beginBody() +
              endPicture() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.codes().empty());
    EXPECT_EQ(h.defaults()->lineType, 4);
    EXPECT_EQ(h.defaults()->textPath, 2);
    // The body sets no line type, so this 4 can only have come from the changed defaults when the
    // picture began.
    EXPECT_EQ(h.current()->lineType, 4);
}

// The parameters are the index, the two dimensions, a local colour precision and then the cells. A
// local precision of 0 means the precision in force, here 8 bits a component. The refused entry
// comes first, so the second one also shows that reading goes on correctly after a refusal.
TEST(CgmAttributeElements, PatternTable) {
    // Direct colours: four cells of 8-bit components.
    Data cells = P().u8(255).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0).u8(0).u8(255).u8(1).u8(2).u8(3);
    Data body = attr(32, P().i16(64).i16(2).i16(2).i16(0).bytes(cells)) +
                attr(32, P().i16(3).i16(2).i16(2).i16(0).bytes(cells));
    Harness h(picture(body, {}, element(2, 2, P().i16(1))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // Index 64 is refused, with the status its successful read left.
    ASSERT_EQ(h.codes(), std::vector<int>{0});
    EXPECT_EQ(h.reports[0].id, 32);
    EXPECT_EQ(h.current()->patternTable[64].canvas, nullptr);
    const CgmPatternEntry& e = h.current()->patternTable[3];
    ASSERT_NE(e.canvas, nullptr);
    EXPECT_EQ(e.columns, 2);
    EXPECT_EQ(e.rows, 2);
    EXPECT_EQ(canvas_GetWidth(e.canvas), 2);
    EXPECT_EQ(canvas_GetHeight(e.canvas), 2);
    EXPECT_EQ(canvas_GetDepth(e.canvas), 8);
    // The canvas shares the interpreter's palette, so its 8-bit pixels are indexes into that
    // palette even though the cells were direct colours.
    EXPECT_EQ(canvas_GetPalette(e.canvas), h.interp()->palette);
    ColorTable* table = clr_GetTable(h.interp()->palette);
    const std::int32_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {1, 2, 3}};
    // Cells run along a row first: cell 2, the blue one, is at column 0 of row 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(canvas_GetPixel(e.canvas, i % 2, i / 2), clr_FindColor(table, colours[i]));
    ASSERT_EQ(h.calls(5, 31).size(), 1u);
    const CgmOutputArgs args = h.calls(5, 31)[0].args;
    EXPECT_EQ(args.ints[0], 3);
    EXPECT_EQ(args.ints[1], 2);
    EXPECT_EQ(args.ints[2], 2);
    // The slot gets the stored canvas itself, and data stays null.
    EXPECT_EQ(args.canvas, e.canvas);
    EXPECT_EQ(args.data, nullptr);
}

TEST(CgmAttributeElements, PatternTableLocalPrecisionIsPutBack) {
    // Indexed cells of 4 bits, each read by itself from its own byte; the colour index
    // precision is 8 again afterwards.
    Harness h(
        picture(attr(32, P().i16(1).i16(2).i16(2).i16(4).u8(0x20).u8(0x30).u8(0x40).u8(0x50))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.codes().empty());
    // If the local 4 stayed in force, later colour indexes in the file would be read with the
    // wrong width.
    EXPECT_EQ(h.current()->colourIndexPrecision, 8);
    const CgmPatternEntry& e = h.current()->patternTable[1];
    ASSERT_NE(e.canvas, nullptr);
    ColorTable* table = clr_GetTable(h.interp()->palette);
    // Cells 2, 3, 4, 5 of the default colour table: red, green, blue, yellow.
    const std::int32_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(canvas_GetPixel(e.canvas, i % 2, i / 2), clr_FindColor(table, colours[i]));
}

// The dimensions multiply to 2 to the power of 60 cells, which no 32-bit count can hold, while
// just two bytes of cells follow. The descriptor raises the integer precision to 32 bits so that
// such dimensions can be written; the table index keeps its own 16 bits.
TEST(CgmAttributeElements, PatternTableOfUntrustedSizeIsBounded) {
    // Far more cells than any canvas may have, and than the file holds.
    Harness h(openBody(element(1, 4, P().i16(32))) +
              attr(32, P().i16(2).i32(1 << 30).i32(1 << 30).i32(0).u8(1).u8(2)));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    // The entry must stay empty, not hold a canvas that is partly filled.
    EXPECT_EQ(h.current()->patternTable[2].canvas, nullptr);
    EXPECT_TRUE(h.calls(5, 31).empty());
}

// The first byte is the start index, followed by three colours, so entries 10, 11 and 12 are
// written. Checking a different component of each catches an error in either the entry or the
// component step.
TEST(CgmAttributeElements, ColourTable) {
    Data colours = P().u8(10).u8(20).u8(30).u8(40).u8(50).u8(60).u8(70).u8(80).u8(90);
    Harness h(picture(attr(34, P().u8(10).bytes(colours))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const CgmAttributes* a = h.current();
    EXPECT_EQ(a->colourTable[10][0], 10);
    EXPECT_EQ(a->colourTable[11][1], 50);
    EXPECT_EQ(a->colourTable[12][2], 90);
    // The count is the highest index written plus one, 12 + 1, not the number of colours sent.
    EXPECT_EQ(a->colourTableCount, 13);
    ASSERT_EQ(h.calls(5, 33).size(), 1u);
    const CgmOutputArgs args = h.calls(5, 33)[0].args;
    EXPECT_EQ(args.ints[0], 10);
    EXPECT_EQ(args.ints[1], 12);
    // A pointer comparison: the slot is given the stored table at the first changed entry, not a
    // copy.
    EXPECT_EQ(args.components, a->colourTable[10]);
}

TEST(CgmAttributeElements, ColourTableSkipsEntriesOutsideTheExtent) {
    // COLOUR VALUE EXTENT 0..100: the middle colour is out of range and left as it was.
    Data descriptor = element(1, 10, P().u8(0).u8(0).u8(0).u8(100).u8(100).u8(100));
    Data colours = P().u8(1).u8(2).u8(3).u8(200).u8(0).u8(0).u8(4).u8(5).u8(6);
    Harness h(picture(attr(34, P().u8(2).bytes(colours)), descriptor));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // One report for the bad colour; the colours around it are still stored.
    EXPECT_EQ(h.codes(), std::vector<int>{124});
    const CgmAttributes* a = h.current();
    EXPECT_EQ(a->colourTable[2][0], 1);
    EXPECT_EQ(a->colourTable[3][1], 255);  // still the default green
    // The skipped colour still uses up its index, so the third one lands in entry 4. It is stored
    // as sent: scaled by the extent of 100, the 6 would have become 15.
    EXPECT_EQ(a->colourTable[4][2], 6);
    EXPECT_EQ(a->colourTableCount, 5);
}

TEST(CgmAttributeElements, ColourTableFarBeyondItsCapacityIsBounded) {
    // 32-bit colour indexes: a start near the top of the range grows nothing and counts
    // nothing beyond the table.
    Harness h(picture(attr(34, P().i32(0x7FFFFFF0).u8(1).u8(2).u8(3)), element(1, 8, P().i16(32))));
    // A start index outside the table is no error for the run, which goes on to the end.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const CgmAttributes* a = h.current();
    EXPECT_EQ(a->colourTableCapacity, 802);
    EXPECT_LE(a->colourTableCount, a->colourTableCapacity);
    ASSERT_EQ(h.calls(5, 33).size(), 1u);
    // The slot is still called, but with no entry to point at.
    EXPECT_EQ(h.calls(5, 33)[0].args.components, nullptr);
}

// Pairs take effect in file order until a bad one. Here flag 0 is set, flag 18 lies past the last
// flag, 17, and the pair after it is not applied.
TEST(CgmAttributeElements, AspectSourceFlags) {
    Harness bad(picture(attr(35, P().i16(0).i16(1).i16(18).i16(0).i16(1).i16(1))));
    EXPECT_EQ(cgm_RunToEnd(bad.interp()), 0);
    EXPECT_EQ(bad.codes(), std::vector<int>{97});
    EXPECT_EQ(bad.current()->aspectSourceFlags[0], 1);
    EXPECT_EQ(bad.current()->aspectSourceFlags[1], 0);
    // The slot is skipped as a whole, although the first pair has already changed the record.
    EXPECT_TRUE(bad.calls(5, 34).empty());

    Harness value(picture(attr(35, P().i16(4).i16(2))));
    EXPECT_EQ(cgm_RunToEnd(value.interp()), 0);
    // Flag 4 exists, but its value 2 is neither 0 nor 1, which has a code of its own.
    EXPECT_EQ(value.codes(), std::vector<int>{95});

    // More pairs than the lists first hold; each flag in turn, ending with bundle values.
    P many;
    // Pairs 0 to 101 set flags to 0. The last 18 pairs, 102 to 119, name flags 12 to 17 and then 0
    // to 11, so each flag ends at 1 only if the list is read to its end and the later pair wins.
    for (int i = 0; i < 120; ++i)
        many.i16(i % 18).i16(i >= 102 ? 1 : 0);
    Harness h(picture(attr(35, many)));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.codes().empty());
    for (int f = 0; f < 18; ++f)
        EXPECT_EQ(h.current()->aspectSourceFlags[f], 1) << f;
    ASSERT_EQ(h.calls(5, 34).size(), 1u);
    // The count is in pairs, 120, not in the 240 numbers they are made of.
    EXPECT_EQ(h.calls(5, 34)[0].args.count, 120);
}

}  // namespace
