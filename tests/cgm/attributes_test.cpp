/*
 * Pins the attribute state of the CGM interpreter: its default values, the bundle tables, colour
 * scaling and lookup, and the copy a picture gets. A test wraps encoded elements, or no bytes, in
 * a Harness; it then calls the attribute functions directly or runs the interpreter over the
 * bytes. Two attribute sets matter throughout: the defaults, and the current set that BEGIN
 * PICTURE fills from them. Tests that call functions taking the interpreter set
 * inDefaultsReplacement first, so that those functions work on the defaults without an open
 * picture.
 */
#include "cgm/attributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgm/interpreter.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/str.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::beginBody;
using cgmtest::beginMetafile;
using cgmtest::beginPicture;
using cgmtest::Data;
using cgmtest::element;
using cgmtest::endMetafile;
using cgmtest::endPicture;
using cgmtest::Harness;
using cgmtest::P;
using cgmtest::operator+;

// All five fields are compared, the ones the mode does not use included. An indexed colour whose
// components were never looked up is thus expected with 0, 0, 0.
bool sameColour(const ColorSpec& c, int mode, int index, int r, int g, int b) {
    return c.mode == mode && c.index == index && c.red == r && c.green == g && c.blue == b;
}

// No element is run here: the defaults are in place as soon as the interpreter exists.
TEST(CgmAttributes, DefaultsForIntegerVdc) {
    Harness h(Data{});
    const CgmAttributes* d = h.defaults();
    EXPECT_EQ(d->vdcType, 0);
    EXPECT_EQ(d->integerPrecision, 16);
    EXPECT_EQ(d->realPrecision.form, 1);
    EXPECT_EQ(d->realPrecision.width, 16);
    EXPECT_EQ(d->colourPrecision, 8);
    EXPECT_EQ(d->colourIndexPrecision, 8);
    EXPECT_EQ(d->maxColourIndex, 63);
    EXPECT_EQ(d->vdcExtent.x2, 32767.0);
    // The absolute sizes follow from the extent of 32767: the line width is a thousandth of it
    // (32.767), character height and marker size are a hundredth (327.67). With the real extent of
    // 1 further down they become 0.001 and 0.01.
    EXPECT_DOUBLE_EQ(d->lineWidthAbsolute, 32.767);
    EXPECT_DOUBLE_EQ(d->characterHeight, 327.67);
    EXPECT_DOUBLE_EQ(d->markerSizeAbsolute, 327.67);
    EXPECT_EQ(d->lineWidthScaled, 1.0);
    EXPECT_EQ(d->markerType, 3);
    EXPECT_EQ(d->edgeVisibility, 0);
    // One more than the extent's upper corner, 32768 against 32767.
    EXPECT_EQ(d->patternWidthVector.x, 32768.0);
    EXPECT_EQ(d->patternHeightVector.y, 32768.0);
    EXPECT_EQ(d->clipRectangle.x2, 32767.0);
    EXPECT_TRUE(sameColour(d->backgroundColour, CLR_DIRECT, 0, 255, 255, 255));
    // Index 1 with components 0, 0, 0, which is also what entry 1 of the default table holds
    // (black).
    EXPECT_TRUE(sameColour(d->auxiliaryColour, CLR_INDEXED, 1, 0, 0, 0));
    EXPECT_TRUE(sameColour(d->lineColour, CLR_INDEXED, 1, 0, 0, 0));
    EXPECT_EQ(d->colourTableCapacity, 802);
    // The count is 2 although the loop below finds ten entries with set colours, so it does not
    // tell how far the table is filled.
    EXPECT_EQ(d->colourTableCount, 2);
    EXPECT_EQ(d->patternTableCapacity, 257);
    const int table[10][3] = {{255, 255, 255}, {0, 0, 0},      {255, 0, 0},   {0, 255, 0},
                              {0, 0, 255},     {255, 255, 0},  {255, 0, 255}, {0, 255, 255},
                              {0, 0, 0},       {255, 255, 255}};
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(d->colourTable[i][k], table[i][k]) << i;
    EXPECT_EQ(d->colourTable[10][0], 255);  // white as created
}

// The first eight entries of the bundle tables show how the defaults repeat: line and marker types
// start again at 1 in entry 6, edge types already in entry 5.
TEST(CgmAttributes, BundleDefaults) {
    Harness h(Data{});
    const CgmAttributes* d = h.defaults();
    const int line[] = {1, 2, 3, 4, 5, 5, 1, 2};
    const int marker[] = {1, 2, 3, 4, 5, 3, 1, 2};
    const int edge[] = {1, 2, 3, 4, 5, 1, 2, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(d->lineBundles[i].lineType, line[i]) << i;
        EXPECT_EQ(d->markerBundles[i].markerType, marker[i]) << i;
        EXPECT_EQ(d->edgeBundles[i].edgeType, edge[i]) << i;
        // Interior styles run from 0 to 5 and start again, so entries 6 and 7 have styles 0 and 1.
        EXPECT_EQ(d->fillBundles[i].interiorStyle, i % 6);
        EXPECT_EQ(d->textBundles[i].fontIndex, i + 1);
        // The bundle colour names table entry i but keeps components 0, 0, 0: the lookup happens
        // when the bundle is selected, not here.
        EXPECT_TRUE(sameColour(d->lineBundles[i].colour, CLR_INDEXED, i, 0, 0, 0));
    }
    EXPECT_DOUBLE_EQ(d->markerBundles[19].sizeAbsolute, 327.67);
    EXPECT_EQ(d->lineBundles[20].lineType, 0);
    // 256 is the highest entry of the table; it starts as direct black, not as an index like the
    // first eight.
    EXPECT_TRUE(sameColour(d->lineBundles[256].colour, CLR_DIRECT, 0, 0, 0, 0));
}

// The three elements are BEGIN METAFILE, INTEGER PRECISION 32 and VDC TYPE real. They are run one
// at a time so that the precision can be seen between the second and the third.
TEST(CgmAttributes, RealVdcAppliesTheDefaultsAgain) {
    Harness h(beginMetafile() + element(1, 4, P().i16(32)) + element(1, 3, P().i16(1)));
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.defaults()->integerPrecision, 32);
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    const CgmAttributes* d = h.defaults();
    EXPECT_EQ(d->vdcType, 1);
    // The 32 set one element earlier is gone: a VDC TYPE puts back all the defaults checked here,
    // so descriptor elements that come before it lose their effect.
    EXPECT_EQ(d->integerPrecision, 16);
    EXPECT_DOUBLE_EQ(d->lineWidthAbsolute, 0.001);
    EXPECT_DOUBLE_EQ(d->characterHeight, 0.01);
    EXPECT_EQ(d->vdcExtent.x2, 1.0);
}

TEST(CgmAttributes, BundleSelectionCopiesFlaggedValues) {
    Harness h(Data{});
    CgmAttributes* a = h.defaults();
    a->aspectSourceFlags[ASF_LINE_TYPE] = 1;
    a->aspectSourceFlags[ASF_LINE_COLOUR] = 1;
    // Setting the index alone copies nothing. The entry's value reaches lineType when
    // cgm_SelectLineBundle runs, as the two checks of lineType, first 1 and then 2, show.
    a->lineBundleIndex = 3;
    // A value with its flag set goes to the selected entry, not to the individual field.
    cgm_SelectedLineBundle(a)->lineType = 2;
    EXPECT_EQ(a->lineType, 1);
    // The entry's width differs from the individual one, so a copy made despite the cleared flag
    // would show as 9.0.
    a->lineBundles[3].widthAbsolute = 9.0;
    cgm_SelectLineBundle(a, 3);
    EXPECT_EQ(a->lineType, 2);
    EXPECT_DOUBLE_EQ(a->lineWidthAbsolute, 32.767);  // its flag is 0
    // Indexed mode: the entry's index (3) and that colour table entry (green).
    EXPECT_TRUE(sameColour(a->lineColour, CLR_INDEXED, 3, 0, 255, 0));
    a->colourSelectionMode = 1;
    a->lineBundles[3].colour = ColorSpec{CLR_DIRECT, 0, 10, 20, 30};
    cgm_SelectLineBundle(a, 3);
    // In direct mode the components come from the entry itself, 10, 20, 30, and not from the
    // table. Mode and index still read as after the first selection, although the entry says
    // CLR_DIRECT and 0.
    EXPECT_TRUE(sameColour(a->lineColour, CLR_INDEXED, 3, 10, 20, 30));
}

// A file may name any bundle index. The index is stored as it came, the attributes stay as they
// were, and the cgm_Selected functions answer null, which their callers have to expect.
TEST(CgmAttributes, BundleIndexOutsideTheTablesCopiesNothing) {
    Harness h(Data{});
    CgmAttributes* a = h.defaults();
    // With all flags set, a selection that did copy something would change the individual
    // attributes.
    for (int i = 0; i < ASF_COUNT; ++i)
        a->aspectSourceFlags[i] = 1;
    // One past the last entry, one before the first, and one far outside.
    const int bad[] = {257, -1, 100000};
    for (int index : bad) {
        cgm_SelectLineBundle(a, index);
        cgm_SelectMarkerBundle(a, index);
        cgm_SelectTextBundle(a, index);
        cgm_SelectFillBundle(a, index);
        cgm_SelectEdgeBundle(a, index);
        EXPECT_EQ(a->lineBundleIndex, index);
        EXPECT_EQ(cgm_SelectedLineBundle(a), nullptr);
        EXPECT_EQ(cgm_SelectedMarkerBundle(a), nullptr);
        EXPECT_EQ(cgm_SelectedTextBundle(a), nullptr);
        EXPECT_EQ(cgm_SelectedFillBundle(a), nullptr);
        EXPECT_EQ(cgm_SelectedEdgeBundle(a), nullptr);
    }
    EXPECT_EQ(a->lineType, 1);
    // The upper bound from its inner side: 256 is still an entry.
    cgm_SelectFillBundle(a, 256);
    EXPECT_EQ(cgm_SelectedFillBundle(a), &a->fillBundles[256]);
}

TEST(CgmAttributes, ColourScaling) {
    // (c - min) x 255 / (max - min), truncated and clamped; 32-bit words are unsigned.
    struct Case {
        std::int32_t min, max, value, scaled;
    } cases[] = {
        {0, 65535, 65535, 255},
        {0, 65535, 32768, 127},
        {10, 255, 255, 255},
        {10, 255, 10, 0},
        {10, 255, 5, 0},  // below the extent
        {0, 255, 128, 128},
        {0, 255, 65535, 255},     // above it
        {0, 0, 7, 0},             // an empty range scales to 0
        {0, -1, INT32_MIN, 127},  // 0 .. 2^32 - 1, half way
        {0, -1, -1, 255},
    };
    for (const auto& c : cases) {
        // A new interpreter for each case, so that no minimum or maximum is left over from the
        // case before.
        Harness h(Data{});
        h.state()->inDefaultsReplacement = 1;  // work on the defaults
        CgmAttributes* a = h.defaults();
        // Direct mode, in which the minimum and maximum set below apply.
        a->colourSelectionMode = 1;
        for (int k = 0; k < 3; ++k) {
            a->colourValueMin[k] = c.min;
            a->colourValueMax[k] = c.max;
        }
        ColorSpec colour{CLR_DIRECT, 0, c.value, c.value, c.value};
        // Worked through: 32768 in 0..65535 gives 32768 x 255 / 65535 = 127.5, truncated to 127.
        // The value 5 in 10..255 would come out negative and is clamped to 0.
        cgm_NormalizeColour(h.interp(), &colour);
        EXPECT_EQ(colour.red, c.scaled) << c.min << ".." << c.max << " " << c.value;
        EXPECT_EQ(colour.blue, c.scaled);
    }
}

TEST(CgmAttributes, IndexedColourResolvesThroughTheTable) {
    Harness h(Data{});
    h.state()->inDefaultsReplacement = 1;
    ColorSpec colour{CLR_INDEXED, 6, 0, 0, 0};
    cgm_NormalizeColour(h.interp(), &colour);
    // Entry 6 of the default table is 255, 0, 255; the colour keeps its mode and index and gets
    // the components filled in.
    EXPECT_TRUE(sameColour(colour, CLR_INDEXED, 6, 255, 0, 255));
    ColorSpec outside{CLR_INDEXED, 5000, 1, 1, 1};
    cgm_NormalizeColour(h.interp(), &outside);
    // An index beyond the table keeps its number but turns black, so the components 1, 1, 1 it
    // came with do not survive.
    EXPECT_TRUE(sameColour(outside, CLR_INDEXED, 5000, 0, 0, 0));
    // Filled with 9 beforehand, so that a lookup which left the output untouched for a negative
    // index would fail the check.
    std::int32_t rgb[3] = {9, 9, 9};
    cgm_LookupColour(h.defaults(), -1, rgb);
    EXPECT_EQ(rgb[0], 0);
}

TEST(CgmAttributes, ColourTableGrows) {
    Harness h(Data{});
    CgmAttributes* a = h.defaults();
    const std::int32_t grey[3] = {7, 8, 9};
    // Entry 900 lies beyond the 802 entries of a new table, so the table grows, to 920 entries: 20
    // more than the index.
    cgm_SetColourTableEntry(a, 900, grey);
    EXPECT_EQ(a->colourTableCapacity, 920);
    EXPECT_EQ(a->colourTable[900][1], 8);
    // Entries gained by growth are black, whereas the unset entry 10 of a new table is white.
    EXPECT_EQ(a->colourTable[905][0], 0);  // added by growth
    EXPECT_EQ(a->colourTable[5][0], 255);  // kept
    // A negative index and CGM_COLOUR_TABLE_MAX itself are both ignored: the capacity stays at
    // 920.
    cgm_SetColourTableEntry(a, -3, grey);
    cgm_SetColourTableEntry(a, CGM_COLOUR_TABLE_MAX, grey);
    EXPECT_EQ(a->colourTableCapacity, 920);
}

TEST(CgmAttributes, MapColourTableAndFontNames) {
    Harness h(Data{});
    h.state()->inDefaultsReplacement = 1;
    CgmAttributes* a = h.defaults();
    // The count has to cover entry 2, which is read from the map below; a new set of defaults
    // counts two entries.
    a->colourTableCount = 4;
    int* map = cgm_MapColourTable(h.interp());
    ASSERT_NE(map, nullptr);
    const std::int32_t red[3] = {255, 0, 0};
    // The map answers, for a table index, where that colour sits in the interpreter's palette.
    // Entry 2 is red by default, so looking red up directly must give the same place.
    EXPECT_EQ(map[2], cgm_FindOrAddColour(h.interp(), red));
    EXPECT_NE(map[0], map[1]);
    // The map is a heap array that belongs to the caller.
    mem_Free(map);

    // Font indices count from 1. An empty list, index 0 and an index past the end give null, so
    // callers need a fallback.
    EXPECT_EQ(cgm_GetFontName(h.interp(), 1), nullptr);
    list_Append(str_Dup("A"), a->fontList);
    list_Append(str_Dup("B"), a->fontList);
    EXPECT_STREQ(cgm_GetFontName(h.interp(), 2), "B");
    EXPECT_EQ(cgm_GetFontName(h.interp(), 3), nullptr);
    EXPECT_EQ(cgm_GetFontName(h.interp(), 0), nullptr);
}

TEST(CgmAttributes, QueriesTakeTheWidthByItsMode) {
    Harness h(Data{});
    h.state()->inDefaultsReplacement = 1;
    CgmAttributes* a = h.defaults();
    a->lineWidthScaled = 2.0;
    a->lineWidthAbsolute = 3.0;
    // The mode the defaults start with takes the scaled width; mode 0 takes the absolute one.
    EXPECT_EQ(cgm_GetLineWidth(h.interp()), 2.0);
    a->lineWidthMode = 0;
    EXPECT_EQ(cgm_GetLineWidth(h.interp()), 3.0);
    a->transparency = 5;
    // Any value but 0 reads as 1.
    EXPECT_EQ(cgm_GetTransparency(h.interp()), 1);
    // The extent is set on the current set, not on the defaults like the values above; the query
    // reads it there even with inDefaultsReplacement on.
    h.current()->vdcExtent = CgmExtent{10, 50, 110, 0};
    double info[7];
    cgm_GetVdcExtentInfo(h.interp(), info);
    // Width 110 - 10 = 100, height 50 as a positive number although y runs from 50 down to 0,
    // height over width 0.5, then the corners as they were given.
    const double expected[7] = {100, 50, 0.5, 10, 50, 110, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(info[i], expected[i]) << i;
    EXPECT_EQ(cgm_GetPatternCanvas(a, 257), nullptr);
    EXPECT_EQ(cgm_GetPatternCanvas(a, -1), nullptr);
}

// The first two elements fill in the names; the defaults are then changed by hand, and running
// BEGIN PICTURE must carry the changes into the current set.
TEST(CgmAttributes, BeginPictureCopiesTheDefaults) {
    Harness h(beginMetafile("name") + element(1, 2, P().str("about")) + beginPicture());
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    CgmAttributes* d = h.defaults();
    // The copy of the line bundles takes entry 255 but leaves out entry 256, which stays at 0 in
    // the picture.
    d->lineBundles[255].lineType = 4;
    d->lineBundles[256].lineType = 4;
    d->colourTable[800][0] = 1;
    d->aspectSourceFlags[ASF_EDGE_COLOUR] = 1;
    d->patternTable[3].canvas = canvas_Create(2, 2, 8);
    d->patternTable[3].columns = 2;
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    const CgmAttributes* c = h.current();
    EXPECT_STREQ(c->metafileName, "name");
    EXPECT_STREQ(c->metafileDescription, "about");
    EXPECT_EQ(c->integerPrecision, 16);
    EXPECT_EQ(c->vdcExtent.x2, 32767.0);
    EXPECT_EQ(c->lineBundles[255].lineType, 4);
    EXPECT_EQ(c->lineBundles[256].lineType, 0);
    EXPECT_EQ(c->colourTable[800][0], 1);
    EXPECT_EQ(c->aspectSourceFlags[ASF_EDGE_COLOUR], 1);
    EXPECT_EQ(c->patternTable[3].columns, 2);
    ASSERT_NE(c->patternTable[3].canvas, nullptr);
    // The picture has a canvas of its own, so both sets can release theirs without freeing one
    // canvas twice.
    EXPECT_NE(c->patternTable[3].canvas, d->patternTable[3].canvas);
    EXPECT_EQ(c->fontList->head, nullptr);  // the lists stay with the defaults
    // Entry 0 is the maximum and entry 1 the minimum of the extent: both in the palette.
    ColorTable* table = clr_GetTable(h.interp()->palette);
    const std::int32_t white[3] = {255, 255, 255};
    const std::int32_t black[3] = {0, 0, 0};
    EXPECT_GE(clr_FindColor(table, white), 0);
    EXPECT_GE(clr_FindColor(table, black), 0);
}

// METAFILE DEFAULTS REPLACEMENT: its parameters are complete encoded elements, headers included.
Data replacement(const Data& contained) {
    return element(1, 12, contained);
}

TEST(CgmAttributes, DefaultsReplacementWritesTheDefaults) {
    Data contained = element(2, 6, P().i16(0).i16(0).i16(100).i16(50)) +  // VDC EXTENT
                     element(3, 6, P().i16(0)) +                          // CLIP INDICATOR
                     element(4, 1, P().i16(1).i16(2).i16(3).i16(4)) +     // POLYLINE
                     element(3, 2, P().i16(0).i16(9).i16(23));            // VDC REAL PRECISION
    Data bytes = beginMetafile() + replacement(contained) + beginPicture() + beginBody() +
                 endPicture() + endMetafile();
    Harness h(bytes);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // The contained elements wrote to the defaults, and the picture begun later took extent and
    // clip indicator over from there.
    EXPECT_EQ(h.defaults()->vdcExtent.x2, 100.0);
    EXPECT_EQ(h.defaults()->clipIndicator, 0);
    // This element follows the refused polyline, so skipping the polyline's 8 bytes left the
    // reader exactly at the next header.
    EXPECT_EQ(h.defaults()->vdcRealPrecision.width, 9);
    EXPECT_EQ(h.current()->vdcExtent.y2, 50.0);
    EXPECT_EQ(h.current()->clipIndicator, 0);
    // The flag must be cleared at the end of the replacement, or the picture's own elements would
    // go on changing the defaults.
    EXPECT_EQ(h.state()->inDefaultsReplacement, 0);
    ASSERT_EQ(h.messages().size(), 1u);
    EXPECT_EQ(h.messages()[0],
              "Class 4  ID 1   8 bytes were skipped due to incorrect CGM syntax.\n\n");
    EXPECT_EQ(h.calls(1, 11).size(), 1u);
    EXPECT_EQ(h.calls(1, 15).size(), 1u);
    EXPECT_TRUE(h.codes().empty());
}

TEST(CgmAttributes, EmptyAndOddReplacements) {
    Harness empty(beginMetafile() + replacement({}) + beginPicture() + endPicture() +
                  endMetafile());
    EXPECT_EQ(cgm_RunToEnd(empty.interp()), 0);
    EXPECT_EQ(empty.calls(1, 11).size(), 1u);
    EXPECT_TRUE(empty.codes().empty());

    // An odd contained element: its pad byte lies inside the replacement.
    // With 8-bit integers VDC INTEGER PRECISION has one parameter byte.
    Data odd = element(3, 1, P().i8(32)) + element(3, 6, P().i16(0));
    // INTEGER PRECISION 8 has to come before the replacement, because it decides that the
    // contained parameter is a single byte.
    Harness h(beginMetafile() + element(1, 4, P().i16(8)) + replacement(odd) + beginPicture() +
              endPicture() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.defaults()->vdcIntegerPrecision, 32);
    // Proves that the pad byte was skipped: otherwise this element's header would be read one byte
    // too early.
    EXPECT_EQ(h.defaults()->clipIndicator, 0);
    EXPECT_TRUE(h.codes().empty());
    EXPECT_EQ(h.calls(0, 2).size(), 1u);
}

TEST(CgmAttributes, ContainedElementOverrunningTheReplacementIsDropped) {
    // The contained header claims 20 bytes; the replacement holds 6.
    Data contained = P().i16(cgmtest::headerWord(3, 6, 20)).i16(0).i16(0);
    // Six bytes are a two-byte header and four of the claimed twenty parameter bytes; reading on
    // would swallow the elements after the replacement.
    Harness h(beginMetafile() + replacement(contained) + beginPicture() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.calls(0, 2).size(), 1u);
    // Still the default of 1: the parameters that are there would have set 0, so the element was
    // dropped and not half applied.
    EXPECT_EQ(h.defaults()->clipIndicator, 1);
    EXPECT_EQ(h.state()->inDefaultsReplacement, 0);
}

}  // namespace
