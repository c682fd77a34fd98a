/*
 * Builds small metafiles in memory, runs them through the interpreter and checks what elements of
 * class 6 and 7 leave in the harness: output calls, reported codes and skip messages. A test packs
 * parameters with P, wraps them in element() and hands the bytes to a Harness; cgm_RunToEnd drives
 * the interpreter, and the results are read afterwards. The output slot is the element id less
 * one, so class 7, id 2 arrives at calls(7, 1).
 */
#include "cgm/escape_elements.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::Data;
using cgmtest::element;
using cgmtest::endMetafile;
using cgmtest::endPicture;
using cgmtest::Harness;
using cgmtest::openBody;
using cgmtest::P;
using cgmtest::operator+;

Data inPicture(const Data& body) {
    return openBody() + body + endPicture() + endMetafile();
}

// Matches a fixed part of the text, since the full message also carries the class, the id and the
// byte count.
bool anySkipMessage(const Harness& h) {
    for (const auto& m : h.messages())
        if (m.find("bytes were skipped") != std::string::npos) return true;
    return false;
}

TEST(CgmEscapeElements, HandTheirParametersToTheirSlots) {
    struct Case {
        const char* what;
        Data element;
        int cls, slot, value;
        bool hasText;
        std::string text;
    } cases[] = {
        {"escape", element(6, 1, P().i16(-4321).str("12")), 6, 0, -4321, true, "12"},
        {"escape without data", element(6, 1, P().i16(7)), 6, 0, 7, false, ""},
        {"escape with an empty record", element(6, 1, P().i16(7).str("")), 6, 0, 7, false, ""},
        {"message", element(7, 1, P().i16(1).str("hello")), 7, 0, 1, true, "hello"},
        {"application data", element(7, 2, P().i16(300).str("x=1")), 7, 1, 300, true, "x=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h(inPicture(c.element));
        EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
        auto calls = h.calls(c.cls, c.slot);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args.ints[0], c.value);
        EXPECT_EQ(calls[0].hasText, c.hasText);
        EXPECT_EQ(calls[0].text, c.text);
        EXPECT_TRUE(h.codes().empty());
    }
}

TEST(CgmEscapeElements, AreAcceptedInAnyState) {
    // Before the first picture, in the metafile descriptor.
    Harness h(cgmtest::beginMetafile() + element(6, 1, P().i16(5).str("d")) + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.calls(6, 0).size(), 1u);
}

TEST(CgmEscapeElements, MessageActionOutOfRangeIsRefusedAndItsStringSkipped) {
    Harness h(inPicture(element(7, 1, P().i16(2).str("text"))));
    // A refused element does not end the run: the interpreter reads on to END METAFILE and returns
    // 0.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.calls(7, 0).empty());
    ASSERT_EQ(h.codes().size(), 1u);
    EXPECT_EQ(h.reports[0].code, CGM_ERR_RANGE);
    EXPECT_EQ(h.reports[0].cls, 7);
    EXPECT_EQ(h.reports[0].id, 1);
    EXPECT_TRUE(anySkipMessage(h));
}

TEST(CgmEscapeElements, MissingIdentifierIsReportedWithoutACall) {
    // The file ends where the identifier should be.
    Harness h(openBody() + element(6, 1));
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_TRUE(h.calls(6, 0).empty());
    ASSERT_FALSE(h.codes().empty());
    EXPECT_EQ(h.codes()[0], CGM_ERR_SHORT_INTEGERS);
    EXPECT_EQ(h.reports[0].cls, 6);
}

TEST(CgmEscapeElements, InsideDefaultsReplacementAreSkipped) {
    // The escape element is nested: its whole encoding, header included, is the parameter data of
    // element 12 of class 1.
    Data replacement = element(1, 12, element(6, 1, P().i16(9).str("ab")));
    Harness h(cgmtest::beginMetafile() + replacement + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.calls(6, 0).empty());
    EXPECT_TRUE(anySkipMessage(h));
}

}  // namespace
