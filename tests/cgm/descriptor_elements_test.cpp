/*
 * Builds small binary metafiles in memory, runs the interpreter over them and checks how
 * delimiters, metafile descriptor elements and picture descriptor elements are handled. A test
 * hands its bytes to a Harness, drives cgm_RunToEnd or cgm_RunOneElement, and then looks at the
 * return value, the reported codes, the recorded calls and the stored attributes. The second
 * number of element() is the element id, while calls() takes that id less one, so element 1 5 is
 * looked up as calls(1, 4). A report does not by itself mean a failed run: many inputs here report
 * codes and still return 0.
 */
#include "cgm/descriptor_elements.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// A one-picture metafile with the given descriptor, picture descriptor and body elements.
Data metafile(const Data& descriptor, const Data& pictureDescriptor = {}, const Data& body = {}) {
    // The delimiters come in the one order the interpreter accepts, so a code reported by a test
    // built on this stems from the elements passed in. Tests that need delimiters out of order or
    // a cut-off file join the pieces by hand.
    return beginMetafile() + descriptor + beginPicture() + pictureDescriptor + beginBody() + body +
           endPicture() + endMetafile();
}

TEST(CgmDelimiters, BeginMetafileWithoutParameters) {
    Harness h(element(0, 1) + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // ASSERT rather than EXPECT, because the next line indexes the first call and would read past
    // an empty vector.
    ASSERT_EQ(h.calls(0, 0).size(), 1u);
    EXPECT_FALSE(h.calls(0, 0)[0].hasText);
    EXPECT_STREQ(h.defaults()->metafileName, "");
    EXPECT_STREQ(h.current()->metafileName, "");
}

TEST(CgmDelimiters, SecondBeginMetafileStopsTheRun) {
    Harness h(beginMetafile() + beginMetafile() + endMetafile());
    // Of the misplaced delimiters tested here this is the one that gives -1; the others are
    // reported and the run still returns 0.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_EQ(h.codes(), (std::vector<int>{76}));
}

TEST(CgmDelimiters, OutOfPlaceDelimitersAreIgnored) {
    Harness h(beginMetafile() + beginPicture() + beginPicture("again") + element(3, 6, P().i16(0)) +
              beginBody() + endPicture() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // BEGIN PICTURE in state 2 reports 78 and 80; the CLIP INDICATOR of the picture
    // descriptor reports 81.
    EXPECT_EQ(h.codes(), (std::vector<int>{78, 80, 81}));
    // One call each although BEGIN PICTURE occurs twice in the file: the refused one is reported
    // but not passed on as a call.
    EXPECT_EQ(h.calls(0, 2).size(), 1u);
    EXPECT_EQ(h.calls(0, 3).size(), 1u);
    EXPECT_EQ(h.calls(0, 1).size(), 1u);

    // A refused END METAFILE still ends the whole run.
    Harness early(beginMetafile() + beginPicture() + endMetafile() + beginBody());
    EXPECT_EQ(cgm_RunToEnd(early.interp()), 0);
    EXPECT_EQ(early.codes(), (std::vector<int>{78, 80}));
    // BEGIN PICTURE BODY follows the END METAFILE in the data. Had it still been run, the state
    // would have moved on from the picture descriptor.
    EXPECT_EQ(early.state()->state, CGM_STATE_PICTURE_DESC);
}

TEST(CgmDelimiters, EndPictureOutsideAPicture) {
    Harness h(beginMetafile() + endPicture() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{79, 81}));
}

TEST(CgmDelimiters, NoOpIsAcceptedAnywhere) {
    // The parameters take five bytes, an odd count that the binary encoding pads to a 16-bit
    // boundary. END METAFILE is recognised only if all of them are skipped.
    Harness h(beginMetafile() + element(0, 0, P().i16(7).i16(8).u8(1)) + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.reports.empty());
}

// A stored value of 0 also marks a version that is refused, for which the test expects no recorded
// call.
struct VersionCase {
    std::int64_t version;
    std::vector<int> codes;
    int stored;
};

TEST(CgmDescriptor, MetafileVersion) {
    // Versions above 1 report 11 but are kept up to 32767. Zero, negative and larger values add 10
    // and leave the stored version at 0, so 32767 is stored and 40000 is not.
    const VersionCase cases[] = {
        {1, {}, 1},       {2, {11}, 2},      {32767, {11}, 32767},
        {0, {11, 10}, 0}, {-4, {11, 10}, 0}, {40000, {11, 10}, 0},
    };
    for (const auto& c : cases) {
        // INTEGER PRECISION 32 must come first. At the default of 16 bits only the upper half of
        // the number would be read, which is 0 for version 1.
        Harness h(beginMetafile() + element(1, 4, P().i16(32)) + element(1, 1, P().i32(c.version)) +
                  endMetafile());
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        EXPECT_EQ(h.codes(), c.codes) << c.version;
        EXPECT_EQ(h.defaults()->metafileVersion, c.stored) << c.version;
        EXPECT_EQ(h.calls(1, 0).size(), c.stored ? 1u : 0u);
    }
}

TEST(CgmDescriptor, Precisions) {
    struct Case {
        const char* name;
        Data element;
        std::vector<int> codes;
        // A pointer to member lets one loop check a different attribute for each row.
        int CgmAttributes::*field;
        // For a row with a code this is the default that has to survive: integer precision 12 is
        // refused, so 16 is expected.
        int value;
    } cases[] = {
        {"integer 32", element(1, 4, P().i16(32)), {}, &CgmAttributes::integerPrecision, 32},
        {"integer 12", element(1, 4, P().i16(12)), {14}, &CgmAttributes::integerPrecision, 16},
        {"index 8", element(1, 6, P().i16(8)), {}, &CgmAttributes::indexPrecision, 8},
        {"index 7", element(1, 6, P().i16(7)), {16}, &CgmAttributes::indexPrecision, 16},
        {"colour 24", element(1, 7, P().i16(24)), {}, &CgmAttributes::colourPrecision, 24},
        {"colour 1", element(1, 7, P().i16(1)), {17}, &CgmAttributes::colourPrecision, 8},
        {"colour index 16",
         element(1, 8, P().i16(16)),
         {},
         &CgmAttributes::colourIndexPrecision,
         16},
        {"colour index 4",
         element(1, 8, P().i16(4)),
         {18},
         &CgmAttributes::colourIndexPrecision,
         8},
        {"maximum colour index",
         element(1, 9, P().u8(255)),
         {},
         &CgmAttributes::maxColourIndex,
         255},
        {"announcer 3",
         element(1, 15, P().i16(3)),
         {},
         &CgmAttributes::characterCodingAnnouncer,
         3},
        {"announcer 4",
         element(1, 15, P().i16(4)),
         {24},
         &CgmAttributes::characterCodingAnnouncer,
         0},
        {"vdc type 2", element(1, 3, P().i16(2)), {13}, &CgmAttributes::vdcType, 0},
    };
    for (const auto& c : cases) {
        // A fresh Harness for each row keeps codes and attributes of one row from showing up in
        // the next.
        Harness h(beginMetafile() + c.element + endMetafile());
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0) << c.name;
        EXPECT_EQ(h.codes(), c.codes) << c.name;
        EXPECT_EQ(h.defaults()->*c.field, c.value) << c.name;
    }
}

TEST(CgmDescriptor, RealPrecision) {
    struct Case {
        int form, width, fraction;
        std::vector<int> codes;
    } cases[] = {
        {0, 9, 23, {}},    {0, 12, 52, {}},  {1, 32, 32, {}}, {2, 9, 23, {15}},
        {0, 10, 23, {15}}, {0, 9, 24, {15}}, {1, 9, 16, {}},  // width and fraction are each checked
                                                              // by themselves
    };
    for (const auto& c : cases) {
        Harness h(beginMetafile() + element(1, 5, P().i16(c.form).i16(c.width).i16(c.fraction)) +
                  endMetafile());
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        EXPECT_EQ(h.codes(), c.codes) << c.form << " " << c.width << " " << c.fraction;
        if (c.codes.empty()) {
            EXPECT_EQ(h.defaults()->realPrecision.form, c.form);
            EXPECT_EQ(h.defaults()->realPrecision.width, c.width);
            ASSERT_EQ(h.calls(1, 4).size(), 1u);
            // The fraction is checked through the third integer of the recorded call, form and
            // width through the stored attributes.
            EXPECT_EQ(h.calls(1, 4)[0].args.ints[2], c.fraction);
        } else {
            // A refusal covers the element as a whole. In 0 9 24 only the fraction is out of
            // range, yet the width stays at its default of 16 instead of becoming 9.
            EXPECT_EQ(h.defaults()->realPrecision.width, 16);
        }
    }
}

TEST(CgmDescriptor, IeeeRealPrecisionIsUsedForReals) {
    Harness h(metafile(element(1, 5, P().i16(0).i16(9).i16(23)) + element(1, 3, P().i16(1)) +
                       element(1, 5, P().i16(0).i16(9).i16(23))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.current()->realPrecision.form, 0);
    EXPECT_EQ(h.current()->vdcType, 1);
}

TEST(CgmDescriptor, ColourValueExtentSetsTheBackground) {
    // COLOUR PRECISION 16 has to precede the extent: 1023 does not fit the default 8 bits, and the
    // components would be read as single bytes. The first three numbers are the minimum, the last
    // three the maximum.
    Harness h(beginMetafile() + element(1, 7, P().i16(16)) +
              element(1, 10, P().i16(0).i16(0).i16(0).i16(1023).i16(1023).i16(1023)) +
              endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const CgmAttributes* d = h.defaults();
    EXPECT_EQ(d->colourValueMax[1], 1023);
    // No BACKGROUND COLOUR is given, so the background follows the new maximum, under colour index
    // 0.
    EXPECT_EQ(d->backgroundColour.red, 1023);
    EXPECT_EQ(d->backgroundColour.index, 0);
    ASSERT_EQ(h.calls(1, 9).size(), 1u);
    EXPECT_TRUE(h.codes().empty());
}

TEST(CgmDescriptor, MetafileElementList) {
    struct Case {
        // A count, then that many pairs of class and id. The counts 501 and -1 are refused with 21
        // before any pair matters, while class -1 is accepted as a class. The list with the pairs
        // 1 40 and 8 36 reports 29 once.
        Data params;
        std::vector<int> codes;
    } cases[] = {
        {P().i16(1).i16(-1).i16(1), {}},
        {P().i16(501), {21}},
        {P().i16(-1), {21}},
        {P().i16(1).i16(9).i16(40), {28}},
        {P().i16(2).i16(1).i16(40).i16(8).i16(36), {29}},
    };
    for (const auto& c : cases) {
        Harness h(beginMetafile() + element(1, 11, c.params) + endMetafile());
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        EXPECT_EQ(h.codes(), c.codes);
    }
    // A pair cut off by the end of the file refuses the element (1) even for no data.
    Harness cut(beginMetafile() + element(1, 11, P().i16(2).i16(1).i16(1)));
    ASSERT_EQ(cgm_RunOneElement(cut.interp()), 0);
    // The first step took BEGIN METAFILE; this one takes the list, which announces two pairs and
    // holds one. The step still returns 0, so the short read shows only in the status and the
    // code.
    EXPECT_EQ(cgm_RunOneElement(cut.interp()), 0);
    EXPECT_EQ(cut.interp()->status, 1);
    EXPECT_EQ(cut.codes(), (std::vector<int>{CGM_ERR_SHORT_INDEXES}));
}

TEST(CgmDescriptor, MetafileDescription) {
    Harness h(beginMetafile() + element(1, 2, P().str("about this")) + element(1, 2, P().u8(0)) +
              endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_STREQ(h.defaults()->metafileDescription, "about this");
    EXPECT_STREQ(h.current()->metafileDescription, "about this");
    // The second description is a string of length 0. It reports 12 and leaves the first text in
    // place.
    EXPECT_EQ(h.codes(), (std::vector<int>{12}));
}

TEST(CgmDescriptor, FontList) {
    // The zero byte is an empty name between two real ones. It takes up no index, so Times is font
    // 2 and not 3.
    Data fonts = element(1, 13, P().str("HERSHEY:DUPLEX_ROMAN").u8(0).str("Times"));
    Harness h(metafile(fonts, {}, element(1, 13, P().str("late"))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_STREQ(cgm_GetFontName(h.interp(), 1), "HERSHEY:DUPLEX_ROMAN");
    EXPECT_STREQ(cgm_GetFontName(h.interp(), 2), "Times");
    // Read and kept after its report even outside the metafile descriptor.
    EXPECT_STREQ(cgm_GetFontName(h.interp(), 3), "late");
    EXPECT_EQ(h.codes(), (std::vector<int>{78}));
    // One call for each FONT LIST element, however many names it holds. The late list adds to the
    // earlier names instead of replacing them.
    EXPECT_EQ(h.calls(1, 12).size(), 2u);

    Harness empty(beginMetafile() + element(1, 13) + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(empty.interp()), 0);
    EXPECT_EQ(empty.calls(1, 12).size(), 1u);
    EXPECT_EQ(cgm_GetFontName(empty.interp(), 1), nullptr);
}

TEST(CgmDescriptor, CharacterSetList) {
    Harness h(beginMetafile() + element(1, 14, P().i16(0).str("ASCII").i16(4).u8(0)) +
              element(1, 14, P().i16(5).str("bad")) + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // Three entries are given in two elements and only ASCII is kept. The count must hold before
    // the entry is fetched and dereferenced below.
    ASSERT_EQ(list_Count(h.defaults()->characterSetList), 1);
    auto* set = static_cast<CgmCharacterSet*>(list_GetAt(h.defaults()->characterSetList, 0));
    EXPECT_EQ(set->type, 0);
    EXPECT_STREQ(set->designation, "ASCII");
    EXPECT_EQ(h.codes(), (std::vector<int>{CGM_ERR_RANGE}));
}

TEST(CgmDescriptor, OutsideTheMetafileDescriptor) {
    Harness h(metafile({}, element(1, 4, P().i16(32))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{78}));
    // Unlike a misplaced FONT LIST, which is kept after the same code 78, a misplaced precision
    // has no effect.
    EXPECT_EQ(h.defaults()->integerPrecision, 16);
}

TEST(CgmPictureDescriptor, ScalingMode) {
    // The factor is an IEEE single even with fixed-point reals.
    Harness h(metafile({}, element(2, 1, P().i16(1).f32(2.5f))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.current()->scalingMode, 1);
    // 2.5 has an exact binary form, so an exact comparison works after the change from single to
    // double.
    EXPECT_EQ(h.current()->metricScaleFactor, 2.5);
    ASSERT_EQ(h.calls(2, 0).size(), 1u);
    EXPECT_EQ(h.calls(2, 0)[0].args.reals[0], 2.5);

    Harness abstract(
        metafile({}, element(2, 1, P().i16(1).f32(2.5f)) + element(2, 1, P().i16(0).f32(7.0f))));
    EXPECT_EQ(cgm_RunToEnd(abstract.interp()), 0);
    EXPECT_EQ(abstract.current()->scalingMode, 0);
    // In mode 0 the factor 7.0 is consumed but not stored, so the 2.5 of the earlier element
    // remains.
    EXPECT_EQ(abstract.current()->metricScaleFactor, 2.5);
    EXPECT_TRUE(abstract.codes().empty());

    Harness bad(metafile({}, element(2, 1, P().i16(3).f32(1.0f))));
    EXPECT_EQ(cgm_RunToEnd(bad.interp()), 0);
    EXPECT_EQ(bad.codes(), (std::vector<int>{40}));
}

TEST(CgmPictureDescriptor, Modes) {
    struct Case {
        int id;
        int CgmAttributes::*field;
        int badCode;
    } cases[] = {
        {2, &CgmAttributes::colourSelectionMode, 41},
        {3, &CgmAttributes::lineWidthMode, 42},
        {4, &CgmAttributes::markerSizeMode, 43},
        {5, &CgmAttributes::edgeWidthMode, 44},
    };
    for (const auto& c : cases) {
        // Colour selection mode defaults to 0 and the other three to 1. The value written is the
        // opposite of the default, so the check below proves that it was stored.
        Harness good(metafile({}, element(2, c.id, P().i16(c.id == 2 ? 1 : 0))));
        EXPECT_EQ(cgm_RunToEnd(good.interp()), 0);
        EXPECT_EQ(good.current()->*c.field, c.id == 2 ? 1 : 0) << c.id;
        EXPECT_EQ(good.calls(2, c.id - 1).size(), 1u);
        Harness bad(metafile({}, element(2, c.id, P().i16(2))));
        EXPECT_EQ(cgm_RunToEnd(bad.interp()), 0);
        EXPECT_EQ(bad.codes(), (std::vector<int>{c.badCode}));
        EXPECT_EQ(bad.current()->*c.field, c.id == 2 ? 0 : 1) << c.id;
    }
}

// Until a CLIP RECTANGLE is given, the clip rectangle is the VDC extent in force.
TEST(CgmPictureDescriptor, VdcExtentIsTheDefaultClipRectangle) {
    Harness h(metafile({}, element(2, 6, P().i16(-10).i16(5).i16(100).i16(50))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.current()->vdcExtent.x1, -10.0);
    EXPECT_EQ(h.current()->vdcExtent.y2, 50.0);
    EXPECT_EQ(h.current()->clipRectangle.x1, -10.0);
    EXPECT_EQ(h.current()->clipRectangle.x2, 100.0);
    ASSERT_EQ(h.calls(2, 5).size(), 1u);
    EXPECT_EQ(h.calls(2, 5)[0].args.points[1].x, 100.0);

    // A clip rectangle the file gives, here among the replaced defaults, stays.
    Harness given(metafile(element(1, 12, element(3, 5, P().i16(1).i16(2).i16(3).i16(4))),
                           element(2, 6, P().i16(-10).i16(5).i16(100).i16(50))));
    // The parameters of element 1 12 are themselves a complete CLIP RECTANGLE element, which takes
    // effect before the VDC EXTENT of the picture. Had the extent overwritten it, x2 would be 100.
    EXPECT_EQ(cgm_RunToEnd(given.interp()), 0);
    EXPECT_EQ(given.current()->clipRectangle.x2, 3.0);
}

TEST(CgmPictureDescriptor, BackgroundColour) {
    // With 16-bit components 300 can be written at all. It then exceeds the default maximum of
    // 255, which gives code 46 and leaves the background as it was.
    Data wide = element(1, 7, P().i16(16));
    Harness bad(metafile(wide, element(2, 7, P().i16(300).i16(0).i16(0))));
    EXPECT_EQ(cgm_RunToEnd(bad.interp()), 0);
    EXPECT_EQ(bad.codes(), (std::vector<int>{46}));
    EXPECT_EQ(bad.current()->backgroundColour.red, 255);

    Harness h(metafile({}, element(2, 7, P().u8(10).u8(20).u8(30))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const CgmAttributes* c = h.current();
    EXPECT_EQ(c->backgroundColour.red, 10);
    EXPECT_EQ(c->backgroundColour.blue, 30);
    // The background is also written to entry 0 of the colour table; this is its green component.
    EXPECT_EQ(c->colourTable[0][1], 20);
    const std::int32_t rgb[3] = {10, 20, 30};
    // Asking for the same three components must give the index the background already holds, so
    // the colour has to be registered when the element is run.
    EXPECT_EQ(c->backgroundColour.index, cgm_FindOrAddColour(h.interp(), rgb));
    EXPECT_TRUE(h.codes().empty());
}

TEST(CgmPictureDescriptor, OutsideThePictureDescriptor) {
    Harness h(metafile({}, {}, element(2, 2, P().i16(1))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{79}));
    // Ignored in the picture body: the value 1 differs from the default 0, so a wrongly applied
    // element would show.
    EXPECT_EQ(h.current()->colourSelectionMode, 0);
}

TEST(CgmPictureDescriptor, TruncatedParametersStopTheRun) {
    // VDC EXTENT with one point at the end of the file: the second point finds no data.
    Harness h(beginMetafile() + beginPicture() + element(2, 6, P().i16(1).i16(2)));
    // The four bytes complete the point 1 2, and the read of the second point starts exactly at
    // the end of the data. That ends the run with -1, whereas the misplaced elements above let it
    // go on.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_EQ(h.codes(), (std::vector<int>{CGM_ERR_NO_DATA}));
}

}  // namespace
