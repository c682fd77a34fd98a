/*
 * Runs whole metafiles through the interpreter to check the class 3 elements: precisions,
 * auxiliary colour, transparency, clip rectangle and clip indicator. Each test wraps a few
 * elements in a minimal metafile, runs it and compares the current attributes, the reported codes
 * and the recorded output calls. Output slots count from 0, so element id n shows up in slot n -
 * 1. A rejected element gives a code and leaves the attribute as it was, while the run itself
 * still answers 0.
 */
#include "cgm/control_elements.h"

#include <gtest/gtest.h>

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

// The body comes first in the argument list because most callers pass nothing else, but in the
// stream it follows both descriptors.
Data metafile(const Data& body, const Data& pictureDescriptor = {}, const Data& descriptor = {}) {
    return beginMetafile() + descriptor + beginPicture() + pictureDescriptor + beginBody() + body +
           endPicture() + endMetafile();
}

TEST(CgmControl, VdcPrecisions) {
    Harness h(metafile(element(3, 1, P().i16(32)) + element(3, 2, P().i16(0).i16(12).i16(52))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.current()->vdcIntegerPrecision, 32);
    EXPECT_EQ(h.current()->vdcRealPrecision.form, 0);
    EXPECT_EQ(h.current()->vdcRealPrecision.width, 12);
    ASSERT_EQ(h.calls(3, 1).size(), 1u);
    EXPECT_EQ(h.calls(3, 1)[0].args.ints[2], 52);
    EXPECT_TRUE(h.codes().empty());

    // 16 and 17 are no accepted pair of widths: code 15 is reported and the fraction keeps its
    // earlier 16.
    Harness bad(metafile(element(3, 2, P().i16(1).i16(16).i16(17))));
    EXPECT_EQ(cgm_RunToEnd(bad.interp()), 0);
    EXPECT_EQ(bad.codes(), (std::vector<int>{15}));
    EXPECT_EQ(bad.current()->vdcRealPrecision.fraction, 16);
}

TEST(CgmControl, VdcRealPrecisionOutsideThePictureBody) {
    // Placed in the picture descriptor, the otherwise good element is refused with 81, and form
    // keeps its 1 instead of taking the 0.
    Harness h(metafile({}, element(3, 2, P().i16(0).i16(9).i16(23))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{81}));
    EXPECT_EQ(h.current()->vdcRealPrecision.form, 1);
}

TEST(CgmControl, UnknownVdcIntegerPrecisionIsStoredAndReadsNothing) {
    // The odd width is stored without complaint; the failure appears at the next element that
    // reads coordinates with it.
    Harness h(
        metafile(element(3, 1, P().i16(12)) + element(3, 5, P().i16(1).i16(2).i16(3).i16(4))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.current()->vdcIntegerPrecision, 12);
    // The point reader answers -1, which the point reader's caller sees as no data.
    EXPECT_EQ(h.codes(), (std::vector<int>{CGM_ERR_NO_DATA}));
    EXPECT_EQ(h.current()->clipRectangle.x2, 32767.0);
}

TEST(CgmControl, AuxiliaryColourIndexed) {
    Harness h(metafile(element(3, 3, P().u8(5))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const ColorSpec& aux = h.current()->auxiliaryColour;
    EXPECT_EQ(aux.mode, CLR_INDEXED);
    EXPECT_EQ(aux.index, 5);
    EXPECT_EQ(aux.red, 255);
    EXPECT_EQ(aux.green, 255);
    EXPECT_EQ(aux.blue, 0);
    ASSERT_EQ(h.calls(3, 2).size(), 1u);
    const std::int32_t yellow[3] = {255, 255, 0};
    // The output call carries the colour table's index for the resolved yellow, which need not be
    // the 5 in the element.
    EXPECT_EQ(h.calls(3, 2)[0].args.colour.index, cgm_FindOrAddColour(h.interp(), yellow));
}

TEST(CgmControl, AuxiliaryColourDirect) {
    Data wide = element(1, 7, P().i16(16));
    Data direct = element(2, 2, P().i16(1));
    // 300 is refused with 72 while no colour extent is given, and the mode is still indexed, so
    // nothing was half stored.
    Harness bad(metafile(element(3, 3, P().i16(300).i16(0).i16(0)), direct, wide));
    EXPECT_EQ(cgm_RunToEnd(bad.interp()), 0);
    EXPECT_EQ(bad.codes(), (std::vector<int>{72}));
    EXPECT_EQ(bad.current()->auxiliaryColour.mode, CLR_INDEXED);

    // Minimum 0 and maximum 1000 for each component scale the values to 0..255: 1000 gives 255,
    // and 500 gives 127.5, cut to 127.
    Data extent = element(1, 10, P().i16(0).i16(0).i16(0).i16(1000).i16(1000).i16(1000));
    Harness h(metafile(element(3, 3, P().i16(1000).i16(500).i16(0)), direct, wide + extent));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const ColorSpec& aux = h.current()->auxiliaryColour;
    EXPECT_EQ(aux.mode, CLR_DIRECT);
    EXPECT_EQ(aux.index, 1);  // no index is read in direct mode
    EXPECT_EQ(aux.red, 255);
    EXPECT_EQ(aux.green, 127);
    EXPECT_EQ(aux.blue, 0);
    EXPECT_TRUE(h.codes().empty());
}

TEST(CgmControl, TransparencyAndClipIndicator) {
    // The transparency 2 is refused with 73 and makes no output call, so slot 3 holds one call,
    // from the 0. The clip indicator does accept 2.
    Harness h(metafile(element(3, 4, P().i16(2)) + element(3, 4, P().i16(0)) +
                       element(3, 6, P().i16(2))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{73}));
    EXPECT_EQ(h.current()->transparency, 0);
    EXPECT_EQ(h.current()->clipIndicator, 2);
    EXPECT_EQ(h.calls(3, 3).size(), 1u);
    EXPECT_EQ(h.calls(3, 5)[0].args.ints[0], 2);
}

TEST(CgmControl, ClipRectangleLeavesTheVdcExtent) {
    Harness h(metafile(element(3, 5, P().i16(1).i16(2).i16(30).i16(40))));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    const CgmExtent& clip = h.current()->clipRectangle;
    EXPECT_EQ(clip.x1, 1.0);
    EXPECT_EQ(clip.y1, 2.0);
    EXPECT_EQ(clip.x2, 30.0);
    EXPECT_EQ(clip.y2, 40.0);
    // The clip rectangle must not write through to the extent, which keeps its default corner.
    EXPECT_EQ(h.current()->vdcExtent.x2, 32767.0);
    ASSERT_EQ(h.calls(3, 4).size(), 1u);
    EXPECT_EQ(h.calls(3, 4)[0].args.points[1].y, 40.0);
}

TEST(CgmControl, TextOpenAcceptsOnlyTransparencyAndAuxiliaryColour) {
    // The first three steps consume the opening elements. The state is then forced to text open,
    // where the middle element is refused with 81 and the clip indicator remains 1.
    Harness h(beginMetafile() + beginPicture() + beginBody() + element(3, 4, P().i16(0)) +
              element(3, 6, P().i16(0)) + element(3, 3, P().u8(2)));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    h.state()->state = CGM_STATE_TEXT_OPEN;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.current()->transparency, 0);
    EXPECT_EQ(h.current()->clipIndicator, 1);
    EXPECT_EQ(h.current()->auxiliaryColour.index, 2);
    EXPECT_EQ(h.codes(), (std::vector<int>{81}));

    // In the picture descriptor, transparency is refused with 83, not the 81 that the precision
    // and clip elements give.
    Harness outside(metafile({}, element(3, 4, P().i16(0))));
    EXPECT_EQ(cgm_RunToEnd(outside.interp()), 0);
    EXPECT_EQ(outside.codes(), (std::vector<int>{83}));
}

}  // namespace
