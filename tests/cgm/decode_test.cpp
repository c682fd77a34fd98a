/*
 * Feeds hand-built CGM bytes to the decoder and checks the values, answers and reader state that
 * come out, from the header word up to strings, colours and points. A test either reads bare
 * parameter bytes at once or has an element header read first, which sets the length that later
 * reads count down. The cgmrd_ number readers are told width and count and answer how many values
 * they read, while the cgm_ readers take widths from the attribute records and answer a status
 * code. Reads in one test share one stream, so their order matters.
 */
#include "cgm/decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::Data;
using cgmtest::element;
using cgmtest::Harness;
using cgmtest::longElement;
using cgmtest::P;
using cgmtest::operator+;

// A harness over raw bytes whose parameter readers take the binary defaults (the metafile
// descriptor state reads with the default record).
// Parameter bytes as the rest of an element of their length.
struct Raw {
    explicit Raw(const Data& bytes) : h(bytes, false) {
        // The state chooses which attribute record supplies the precisions. No header has been
        // read, so the length is set by hand to all the bytes; a test that does read a header gets
        // it replaced by the element's own length.
        h.state()->state = CGM_STATE_METAFILE_DESC;
        h.state()->bytesLeft = static_cast<std::int32_t>(bytes.size());
    }
    CgmInterpreter* interp() const { return h.interp(); }
    Harness h;
};

// The word holds four bits of class, seven of id and five of length. 0x1025 is 0001 0000001 00101,
// so class 1, id 1, length 5. A length of 31 comes back unchanged here, although in a header it
// announces the long form.
TEST(CgmHeader, SplitsTheHeaderWord) {
    struct Case {
        std::uint16_t word;
        int cls, id, length;
    } cases[] = {{0x0020, 0, 1, 0}, {0x0024, 0, 1, 4}, {0x1025, 1, 1, 5}, {0xF3FF, 15, 31, 31}};
    for (const auto& c : cases) {
        // The starting values match no expected result, so an output left unwritten is noticed.
        std::uint16_t cls = 99;
        std::int32_t id = -1, length = -1;
        cgm_SplitHeaderWord(c.word, &cls, &id, &length);
        EXPECT_EQ(cls, c.cls) << std::hex << c.word;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(length, c.length);
    }
}

TEST(CgmHeader, ShortFormPadIsConsumedBeforeTheNextHeader) {
    // 0x1025 announces five bytes, an odd number, so the pad byte 0xEE follows them. Were it not
    // consumed, the next header would be read as 0xEE00 instead of 0x0020.
    Raw r(P().bytes({0x10, 0x25, 1, 2, 3, 4, 5, 0xEE, 0x00, 0x20}));
    CgmState* st = r.h.state();
    ASSERT_EQ(cgm_ReadElementHeader(r.interp()), 0);
    EXPECT_EQ(st->elementClass, 1);
    EXPECT_EQ(st->elementId, 1);
    EXPECT_EQ(st->bytesLeft, 5);
    EXPECT_EQ(st->padPending, 1);
    EXPECT_EQ(st->longForm, 0);
    unsigned char buffer[5];
    EXPECT_EQ(cgmrd_ReadRaw(r.interp(), buffer, 5), 5);
    // Reading the last parameter byte marks the end of the element but leaves the pad in the
    // stream; cgm_FinishElement is what takes it.
    EXPECT_EQ(st->endOfElement, 1);
    EXPECT_EQ(cgm_FinishElement(r.interp()), 1);
    EXPECT_EQ(st->padPending, 0);
    ASSERT_EQ(cgm_ReadElementHeader(r.interp()), 0);
    EXPECT_EQ(st->elementClass, 0);
    EXPECT_EQ(st->elementId, 1);
    EXPECT_EQ(st->bytesLeft, 0);
    // An element without parameters is at its end as soon as its header is read.
    EXPECT_EQ(st->endOfElement, 1);
}

// No bytes at all is the normal end of the data and answers 1, half a header word answers -1, and
// a whole one answers 0. Each temporary Raw lives until its full expression ends, so the
// interpreter pointer stays valid during the call.
TEST(CgmHeader, HeaderReadAnswersByTheBytesFound) {
    EXPECT_EQ(cgm_ReadElementHeader(Raw({}).interp()), 1);
    EXPECT_EQ(cgm_ReadElementHeader(Raw({0x00}).interp()), -1);
    EXPECT_EQ(cgm_ReadElementHeader(Raw({0x00, 0x20}).interp()), 0);
}

TEST(CgmHeader, EmptyPartitionThatAnnouncesMoreReadsAsOne) {
    // 0x003F has length 31 and so takes the long form. 0x8000 is a partition of no bytes with the
    // more flag set, and 0x0004 is the last one, of four bytes. The header read steps over the
    // empty one.
    Raw r(P().bytes({0x00, 0x3F, 0x80, 0x00, 0x00, 0x04, 9, 8, 7, 6}));
    CgmState* st = r.h.state();
    ASSERT_EQ(cgm_ReadElementHeader(r.interp()), 0);
    EXPECT_EQ(st->longForm, 1);
    EXPECT_EQ(st->morePartitions, 0);
    EXPECT_EQ(st->paramLength, 4);
    EXPECT_EQ(st->bytesLeft, 4);
    // Only one partition is left to read, so the plain reader is enough.
    EXPECT_EQ(st->readFn, &cgmrd_ReadRaw);
}

TEST(CgmHeader, IntegerStraddlingAPartitionBoundary) {
    Raw r(longElement(0, 1, {{0x12}, {0x34}}));
    CgmState* st = r.h.state();
    ASSERT_EQ(cgm_ReadElementHeader(r.interp()), 0);
    // With a further partition announced, reads go through the partitioned reader, which takes the
    // next length word when the current bytes run out. The two halves of the 16-bit value then
    // join to 0x1234.
    EXPECT_EQ(st->readFn, &cgmrd_ReadPartitioned);
    std::int32_t v = 0;
    ASSERT_EQ(cgm_ReadIntegers(r.interp(), 1, &v), 0);
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(st->bytesLeft, 0);
    EXPECT_EQ(st->endOfElement, 1);
    EXPECT_EQ(cgm_MoreParameters(r.interp()), 0);
}

TEST(CgmHeader, MoreParametersSeesAnnouncedPartitions) {
    Raw r(longElement(0, 1, {{1, 2}, {3, 4}}));
    ASSERT_EQ(cgm_ReadElementHeader(r.interp()), 0);
    std::int32_t v = 0;
    ASSERT_EQ(cgm_ReadIntegers(r.interp(), 1, &v), 0);
    // bytesLeft covers the current partition only. It is 0 after the first integer although two
    // more bytes follow, so a loop over parameters must ask cgm_MoreParameters instead.
    EXPECT_EQ(r.h.state()->bytesLeft, 0);
    EXPECT_EQ(cgm_MoreParameters(r.interp()), 1);
    ASSERT_EQ(cgm_ReadIntegers(r.interp(), 1, &v), 0);
    EXPECT_EQ(v, 0x0304);
    EXPECT_EQ(cgm_MoreParameters(r.interp()), 0);
}

// One big-endian value, its width in bits and the number it must give.
struct SignedCase {
    int bits;
    Data bytes;
    std::int32_t value;
};

class CgmSignedIntegers : public testing::TestWithParam<SignedCase> {};

TEST_P(CgmSignedIntegers, ReadsAndSignExtends) {
    const SignedCase& c = GetParam();
    Raw r(c.bytes);
    std::int32_t v = 0;
    ASSERT_EQ(cgmrd_ReadSignedIntegers(r.interp(), c.bits, 1, &v), 1);
    EXPECT_EQ(v, c.value);
    double d = 0;
    // The first read used up its stream, so the real-valued reader gets a fresh one over the same
    // bytes. It must give the same number as a double.
    Raw again(c.bytes);
    ASSERT_EQ(cgmrd_ReadIntegerReals(again.interp(), c.bits, 1, &d), 1);
    EXPECT_EQ(d, c.value);
}

// The cases sit on both sides of the sign bit at each width. At 24 bits 0x800001 is 8388609, and
// taking off 16777216 gives -8388607; without sign extension it would stay positive.
INSTANTIATE_TEST_SUITE_P(Widths, CgmSignedIntegers,
                         testing::Values(SignedCase{8, {0x7F}, 127}, SignedCase{8, {0x80}, -128},
                                         SignedCase{16, {0x12, 0x34}, 0x1234},
                                         SignedCase{16, {0xFF, 0xFE}, -2},
                                         SignedCase{24, {0x80, 0x00, 0x01}, -8388607},
                                         SignedCase{24, {0x01, 0x02, 0x03}, 0x010203},
                                         SignedCase{32, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
                                         SignedCase{32, {0x7F, 0xFF, 0xFF, 0xFF}, 2147483647}));

TEST(CgmReaders, SignedIntegersAtUnknownWidthOrShortData) {
    std::int32_t v[2] = {};
    // A width of 12 is refused even though there is data.
    EXPECT_EQ(cgmrd_ReadSignedIntegers(Raw({1, 2}).interp(), 12, 1, v), -1);
    // Three bytes hold one 16-bit value and half of another, and the whole call answers -1 rather
    // than a count of 1.
    EXPECT_EQ(cgmrd_ReadSignedIntegers(Raw({1, 2, 3}).interp(), 16, 2, v), -1);
    // Zero is the count asked for here, so it means success and not a lack of data.
    EXPECT_EQ(cgmrd_ReadSignedIntegers(Raw({}).interp(), 16, 0, v), 0);
}

// The length of values is also the number of values to read.
struct UnsignedCase {
    int bits;
    Data bytes;
    std::vector<std::uint32_t> values;
};

class CgmUnsignedIntegers : public testing::TestWithParam<UnsignedCase> {};

TEST_P(CgmUnsignedIntegers, ReadsPackedAndWholeValues) {
    const UnsignedCase& c = GetParam();
    // The extra 0xCC marks where the next read must start.
    Raw r(c.bytes + Data{0xCC});
    std::vector<std::uint32_t> out(c.values.size(), 0xDEAD);
    int n = static_cast<int>(c.values.size());
    ASSERT_EQ(cgmrd_ReadUnsignedIntegers(r.interp(), c.bits, n, out.data()), n);
    EXPECT_EQ(out, c.values);
    // A partly used last byte is consumed whole, nothing more.
    unsigned char next = 0;
    EXPECT_EQ(strm_Read(&next, 1, 1, r.h.stream()), 1);
    EXPECT_EQ(next, 0xCC);
}

// Narrow values are packed from the high bits down: 0x1B is 00 01 10 11 and gives 0, 1, 2, 3. In
// the case of five 2-bit values the last comes from the top of 0xC0, and the other six bits of
// that byte are dropped.
INSTANTIATE_TEST_SUITE_P(Widths, CgmUnsignedIntegers,
                         testing::Values(UnsignedCase{2, {0x1B}, {0, 1, 2, 3}},
                                         UnsignedCase{4, {0xA5}, {10, 5}},
                                         UnsignedCase{1, {0xA5}, {1, 0, 1, 0, 0, 1, 0, 1}},
                                         UnsignedCase{2, {0x1B, 0xC0}, {0, 1, 2, 3, 3}},
                                         UnsignedCase{4, {0xA5, 0x70}, {10, 5, 7}},
                                         UnsignedCase{8, {0xFF}, {255}},
                                         UnsignedCase{16, {0xFF, 0xFE}, {65534}},
                                         UnsignedCase{24, {0xFF, 0x00, 0x01}, {0xFF0001}},
                                         UnsignedCase{32, {0xFF, 0xFF, 0xFF, 0xFE}, {0xFFFFFFFE}}));

// Unlike the signed reader, this one answers 0 when data runs out, even after some values were
// read, and keeps -1 for an unknown width. The parameter readers turn this difference into
// different error codes.
TEST(CgmReaders, UnsignedShortReadsAnswerTheByteReader) {
    std::uint32_t v[4] = {};
    EXPECT_EQ(cgmrd_ReadUnsignedIntegers(Raw({}).interp(), 8, 1, v), 0);
    EXPECT_EQ(cgmrd_ReadUnsignedIntegers(Raw({1}).interp(), 8, 2, v), 0);
    // Five 2-bit values need ten bits, so one byte is too short.
    EXPECT_EQ(cgmrd_ReadUnsignedIntegers(Raw({0x1B}).interp(), 2, 5, v), 0);
    EXPECT_EQ(cgmrd_ReadUnsignedIntegers(Raw({1}).interp(), 12, 1, v), -1);
}

// The whole part is signed and the fraction is always added to it. The pair -1 and 0x8000 is -1 +
// 32768/65536 = -0.5, and -2 with a quarter is -1.75.
TEST(CgmReaders, FixedPointReals) {
    struct Case {
        int width, fraction;
        Data bytes;
        double value;
    } cases[] = {
        {16, 16, P().fixed(-1, 0x8000), -0.5},      {16, 16, P().fixed(3, 0x4000), 3.25},
        {32, 32, P().i32(1).i32(0x80000000u), 1.5}, {32, 32, P().i32(-2).i32(0x40000000u), -1.75},
        {16, 32, P().i16(5).i32(0), 0.0},  // widths adding up to neither 32 nor 64
    };
    for (const auto& c : cases) {
        // Starting at 99 shows that the 0.0 expected for the unsupported pair of widths was really
        // written.
        double v = 99;
        EXPECT_EQ(cgmrd_ReadFixedReals(Raw(c.bytes).interp(), c.width, c.fraction, 1, &v), 1);
        EXPECT_EQ(v, c.value) << c.width << "/" << c.fraction;
    }
    double v = 0;
    EXPECT_EQ(cgmrd_ReadFixedReals(Raw({0, 1}).interp(), 16, 16, 1, &v), 0);
}

// The width 9 counts the sign and eight exponent bits, 23 the fraction. 0x42F60000 has exponent
// 133, so 2 to the 6th, times 1.921875 gives 123. Infinities do not come out as such: they become
// 8388607 and -8388608, finite numbers that later arithmetic can use.
TEST(CgmReaders, IeeeSingles) {
    struct Case {
        std::uint32_t bits;
        double value;
    } cases[] = {
        {0x3F800000, 1.0},
        {0xC0000000, -2.0},
        {0x7F800000, 8388607.0},
        {0xFF800000, -8388608.0},
        {0x00000001, std::ldexp(1.0, -149)},
        {0x00000000, 0.0},
        {0x42F60000, 123.0},
        {0x3E000000, 0.125},
    };
    for (const auto& c : cases) {
        double v = 99;
        EXPECT_EQ(cgmrd_ReadFloatReals(Raw(P().i32(c.bits)).interp(), 9, 23, 1, &v), 1);
        EXPECT_EQ(v, c.value) << std::hex << c.bits;
    }
    double v[2] = {};
    // A NaN has no usable value and fails the read with -1.
    EXPECT_EQ(cgmrd_ReadFloatReals(Raw(P().i32(0x7FC00000)).interp(), 9, 23, 1, v), -1);
    // Part of a value answers -1 while no bytes at all answer 0, so a caller can tell damaged data
    // from its end.
    EXPECT_EQ(cgmrd_ReadFloatReals(Raw({0x3F, 0x80}).interp(), 9, 23, 1, v), -1);
    EXPECT_EQ(cgmrd_ReadFloatReals(Raw({}).interp(), 9, 23, 1, v), 0);
}

// The high word comes first and holds the sign, eleven exponent bits and the top 20 fraction bits.
// A 1 in the low word therefore adds 2 to the -52nd to 1.0. Infinity is replaced by the same
// 8388607 as for singles.
TEST(CgmReaders, IeeeDoubles) {
    struct Case {
        std::uint32_t high, low;
        double value;
    } cases[] = {
        {0x3FF00000, 0, 1.0},
        {0xC0040000, 0, -2.5},
        {0x00000000, 0xFFFFFFFF, 0.0},  // the low word is not looked at for a zero
        {0x00000000 | 0x1, 0, std::ldexp(1.0, -1022) * std::ldexp(1.0, -20)},
        {0x7FF00000, 0, 8388607.0},
        {0x3FF00000, 1, 1.0 + std::ldexp(1.0, -52)},
    };
    for (const auto& c : cases) {
        double v = 99;
        EXPECT_EQ(cgmrd_ReadFloatReals(Raw(P().i32(c.high).i32(c.low)).interp(), 12, 52, 1, &v), 1);
        EXPECT_EQ(v, c.value) << std::hex << c.high << " " << c.low;
    }
    double v = 0;
    // The exponent bits are all set and the fraction is not zero, so this is a NaN and not an
    // infinity.
    EXPECT_EQ(cgmrd_ReadFloatReals(Raw(P().i32(0x7FF00001).i32(0)).interp(), 12, 52, 1, &v), -1);
}

// The count is in points, not coordinates: two points at 8 bits take four bytes, x before y in
// each. The same array is reused, so each read must overwrite what the one before left.
TEST(CgmReaders, PointsAtEachVdcForm) {
    CgmPoint p[2];
    ASSERT_EQ(cgmrd_ReadIntegerPoints(Raw(P().i8(-1).i8(2).i8(3).i8(-4)).interp(), 8, 2, p), 2);
    EXPECT_EQ(p[0].x, -1);
    EXPECT_EQ(p[0].y, 2);
    EXPECT_EQ(p[1].x, 3);
    EXPECT_EQ(p[1].y, -4);
    ASSERT_EQ(cgmrd_ReadIntegerPoints(Raw(P().i24(-5).i24(6)).interp(), 24, 1, p), 1);
    EXPECT_EQ(p[0].x, -5);
    EXPECT_EQ(p[0].y, 6);
    ASSERT_EQ(cgmrd_ReadIntegerPoints(Raw(P().i32(70000).i32(-70000)).interp(), 32, 1, p), 1);
    EXPECT_EQ(p[0].x, 70000);
    EXPECT_EQ(p[0].y, -70000);
    ASSERT_EQ(
        cgmrd_ReadFixedPoints(Raw(P().fixed(1, 0x8000).fixed(-1, 0x8000)).interp(), 16, 16, 1, p),
        1);
    EXPECT_EQ(p[0].x, 1.5);
    EXPECT_EQ(p[0].y, -0.5);
    ASSERT_EQ(cgmrd_ReadFloatPoints(Raw(P().f32(2.0f).f32(-0.25f)).interp(), 9, 23, 1, p), 1);
    EXPECT_EQ(p[0].x, 2.0);
    EXPECT_EQ(p[0].y, -0.25);
    // Each coordinate is a double of two words, which makes 16 bytes for a single point.
    ASSERT_EQ(cgmrd_ReadFloatPoints(Raw(P().i32(0x40000000).i32(0).i32(0xBFF00000).i32(0)).interp(),
                                    12, 52, 1, p),
              1);
    EXPECT_EQ(p[0].x, 2.0);
    EXPECT_EQ(p[0].y, -1.0);
}

// The string readers work inside an element (their lengths are cut to it).
struct InElement {
    // The header is read here, so a test starts at the first parameter byte with bytesLeft set
    // from the element. EXPECT is used because ASSERT cannot return from a constructor.
    explicit InElement(const Data& params) : h(element(7, 1, params), false) {
        h.state()->state = CGM_STATE_METAFILE_DESC;
        EXPECT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    }
    explicit InElement(const std::vector<Data>& partitions)
        : h(longElement(7, 1, partitions), false) {
        h.state()->state = CGM_STATE_METAFILE_DESC;
        EXPECT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    }
    CgmInterpreter* interp() const { return h.interp(); }
    Harness h;
};

TEST(CgmStrings, ShortAndLongForms) {
    InElement e(P().str("hello"));
    CgmString s;
    ASSERT_EQ(cgm_ReadString(e.interp(), &s), 0);
    EXPECT_EQ(s.length, 5);
    EXPECT_STREQ(s.text, "hello");
    // The text belongs to the caller and has to be freed before the same CgmString is filled
    // again.
    cgm_FreeString(&s);

    // A first byte of 255 selects the long form, where a 16-bit word precedes each piece. 0x8005
    // is five characters with the more flag set and 3 is the last piece, so the two join to eight
    // characters.
    InElement pieces(
        P().u8(255).i16(0x8005).bytes({'a', 'b', 'c', 'd', 'e'}).i16(3).bytes({'f', 'g', 'h'}));
    ASSERT_EQ(cgm_ReadString(pieces.interp(), &s), 0);
    EXPECT_EQ(s.length, 8);
    EXPECT_STREQ(s.text, "abcdefgh");
    cgm_FreeString(&s);

    InElement empty(P().u8(0));
    ASSERT_EQ(cgm_ReadString(empty.interp(), &s), 0);
    EXPECT_EQ(s.length, 0);
    // An empty string gets no buffer. Code using the result must allow for null text with a length
    // of 0.
    EXPECT_EQ(s.text, nullptr);
}

TEST(CgmStrings, LengthIsCutToTheElement) {
    // Ten characters are announced but the element holds six after the length byte. The string is
    // cut to those six and the read still succeeds, so a wrong length cannot eat into the next
    // element.
    InElement e(P().u8(10).bytes({'a', 'b', 'c', 'd', 'e', 'f'}));
    CgmString s;
    EXPECT_EQ(cgm_ReadString(e.interp(), &s), 0);
    EXPECT_STREQ(s.text, "abcdef");
    EXPECT_EQ(e.h.state()->bytesLeft, 0);
    cgm_FreeString(&s);
}

TEST(CgmStrings, NulInTheDataCutsTheLength) {
    // Five bytes are stored, but the reported length stops at the zero byte, which keeps it in
    // step with what C string functions see in text.
    InElement e(P().str(std::string("ab\0cd", 5)));
    CgmString s;
    EXPECT_EQ(cgm_ReadString(e.interp(), &s), 0);
    EXPECT_EQ(s.length, 2);
    cgm_FreeString(&s);
}

TEST(CgmStrings, TruncatedContinuationEndsTheString) {
    // The continuation piece announces 50 characters; the file ends after 3 of them.
    Data bytes = P().i16(0x7000 | 31)
                     .i16(30)
                     .u8(255)
                     .i16(0x8002)
                     .bytes({'x', 'y'})
                     .i16(50)
                     .bytes({'1', '2', '3'});
    // The element claims 30 bytes and far fewer follow, so it is the end of the data that stops
    // the second piece. What was read of it is kept, and the answer is still 0.
    Harness h(bytes, false);
    h.state()->state = CGM_STATE_METAFILE_DESC;
    ASSERT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    CgmString s;
    EXPECT_EQ(cgm_ReadString(h.interp(), &s), 0);
    EXPECT_STREQ(s.text, "xy123");
    cgm_FreeString(&s);

    // The four bytes of this element are 255, the length word and x, so they are used up while the
    // more flag still promises another piece. With nothing of that piece to read, the answer is
    // CGM_ERR_NO_DATA.
    Harness none(P().i16(0x7000 | 4).u8(255).i16(0x8002).u8('x'), false);
    none.state()->state = CGM_STATE_METAFILE_DESC;
    ASSERT_EQ(cgm_ReadElementHeader(none.interp()), 0);
    EXPECT_EQ(cgm_ReadString(none.interp(), &s), CGM_ERR_NO_DATA);
    // Freed after the failed read as well, since part of the text may already be held.
    cgm_FreeString(&s);
}

TEST(CgmStrings, WithoutParametersAnswersTheStatus) {
    InElement e(Data{});
    // With no parameters the reader hands back the status already in the interpreter, so it is set
    // to a known value first.
    e.interp()->status = 0;
    CgmString s;
    EXPECT_EQ(cgm_ReadString(e.interp(), &s), 0);
    EXPECT_EQ(s.text, nullptr);
}

// Asks each reader for one value when there is none. Readers whose byte-level answer is -1 report
// their own short code, and those that answer 0 report CGM_ERR_NO_DATA. The lambdas capture
// nothing and so convert to plain function pointers, which lets readers with different output
// types share one table.
TEST(CgmParameterReaders, CodesAtTheEndOfData) {
    struct Case {
        const char* name;
        int (*read)(CgmInterpreter*);
        int code;
    } cases[] = {
        {"integers",
         [](CgmInterpreter* i) {
             std::int32_t v;
             return cgm_ReadIntegers(i, 1, &v);
         },
         CGM_ERR_SHORT_INTEGERS},
        {"enums",
         [](CgmInterpreter* i) {
             std::int32_t v;
             return cgm_ReadEnums(i, 1, &v);
         },
         CGM_ERR_SHORT_ENUMS},
        {"indexes",
         [](CgmInterpreter* i) {
             std::int32_t v;
             return cgm_ReadIndexes(i, 1, &v);
         },
         CGM_ERR_SHORT_INDEXES},
        {"colour indexes",
         [](CgmInterpreter* i) {
             std::uint32_t v;
             return cgm_ReadColourIndexes(i, 1, &v);
         },
         CGM_ERR_NO_DATA},
        {"direct colours",
         [](CgmInterpreter* i) {
             std::uint32_t v[3];
             return cgm_ReadDirectColours(i, 1, v);
         },
         CGM_ERR_NO_DATA},
        {"colours",
         [](CgmInterpreter* i) {
             ColorSpec c;
             return cgm_ReadColours(i, 1, &c);
         },
         CGM_ERR_NO_DATA},
        {"integer vdcs",
         [](CgmInterpreter* i) {
             double v;
             return cgm_ReadVdcs(i, 1, &v);
         },
         CGM_ERR_SHORT_VDCS},
        {"integer points",
         [](CgmInterpreter* i) {
             CgmPoint p;
             return cgm_ReadPoints(i, 1, &p);
         },
         CGM_ERR_NO_DATA},
        {"fixed reals",
         [](CgmInterpreter* i) {
             double v;
             return cgm_ReadReals(i, 1, &v);
         },
         CGM_ERR_NO_DATA},
        {"float32",
         [](CgmInterpreter* i) {
             double v;
             return cgm_ReadFloat32(i, 1, &v);
         },
         CGM_ERR_NO_DATA},
    };
    for (const auto& c : cases) {
        // Made anew for each case so that neither the stream position nor the status carries over.
        Raw r({});
        // The colour readers take the default record only inside a defaults replacement.
        r.h.state()->inDefaultsReplacement = 1;
        EXPECT_EQ(c.read(r.interp()), c.code) << c.name;
    }
}

TEST(CgmParameterReaders, RealVdcCodesAtTheEndOfData) {
    Raw fixed({});
    // Switches coordinates from integer to real. The codes then swap roles: single coordinates
    // report no data and points report the short code, the reverse of the integer cases in the
    // table above.
    fixed.h.defaults()->vdcType = 1;
    double v;
    CgmPoint p;
    EXPECT_EQ(cgm_ReadVdcs(fixed.interp(), 1, &v), CGM_ERR_NO_DATA);
    EXPECT_EQ(cgm_ReadPoints(fixed.interp(), 1, &p), CGM_ERR_SHORT_POINTS);
    // The error is kept in the interpreter as well as returned.
    EXPECT_EQ(fixed.interp()->status, CGM_ERR_SHORT_POINTS);
}

TEST(CgmParameterReaders, ShortReadsGiveTheShortCodes) {
    Raw r({0x00});
    std::int32_t v[2];
    // Two integers at the default 16 bits need four bytes, and one is there.
    EXPECT_EQ(cgm_ReadIntegers(r.interp(), 2, v), CGM_ERR_SHORT_INTEGERS);
    // The unsigned readers answer 0 (no data) for a value cut short, -1 for a width they
    // do not know.
    Raw c({0x01});
    std::uint32_t rgb[3];
    EXPECT_EQ(cgm_ReadDirectColours(c.interp(), 1, rgb), CGM_ERR_NO_DATA);
    Raw wide({1, 2, 3});
    // No reader handles 12 bits, so this fails although there is data, and with the short code
    // instead of the no-data one.
    wide.h.defaults()->colourPrecision = 12;
    EXPECT_EQ(cgm_ReadDirectColours(wide.interp(), 1, rgb), CGM_ERR_SHORT_DIRECT_COLOURS);
    Raw unknown({1, 2, 3, 4});
    unknown.h.defaults()->integerPrecision = 12;
    // The signed reader answers -1 both for short data and for an unknown width, so this code does
    // not tell the two apart.
    EXPECT_EQ(cgm_ReadIntegers(unknown.interp(), 1, v), CGM_ERR_SHORT_INTEGERS);
}

TEST(CgmParameterReaders, PrecisionsFollowTheAttributes) {
    // The bytes follow the order of the reads below: a 32-bit integer, an 8-bit index, a fixed
    // real and a float. A wrong width in one read would shift all the later ones.
    Raw r(P().i32(-7).i8(9).fixed(2, 0x8000).f32(0.5f));
    CgmAttributes* d = r.h.defaults();
    d->integerPrecision = 32;
    d->indexPrecision = 8;
    std::int32_t v = 0;
    ASSERT_EQ(cgm_ReadIntegers(r.interp(), 1, &v), 0);
    EXPECT_EQ(v, -7);
    ASSERT_EQ(cgm_ReadIndexes(r.interp(), 1, &v), 0);
    EXPECT_EQ(v, 9);
    double x = 0;
    ASSERT_EQ(cgm_ReadReals(r.interp(), 1, &x), 0);
    EXPECT_EQ(x, 2.5);
    // Precisions are looked up at each call, so a change between two reads applies to the next
    // one. This record moves the reals from fixed point to 32-bit floating point.
    d->realPrecision = CgmRealPrecision{0, 9, 23};
    ASSERT_EQ(cgm_ReadReals(r.interp(), 1, &x), 0);
    EXPECT_EQ(x, 0.5);
}

TEST(CgmParameterReaders, ColoursByTheSelectionMode) {
    Raw r(P().u8(5).u8(10).u8(20).u8(30));
    // The colour reader takes the current record outside a defaults replacement.
    CgmAttributes* c = r.h.current();
    c->colourIndexPrecision = 8;
    c->colourPrecision = 8;
    // Every field starts with a value the reads do not produce, which shows which fields each mode
    // writes.
    ColorSpec colour{CLR_DIRECT, 77, 1, 2, 3};
    ASSERT_EQ(cgm_ReadColours(r.interp(), 1, &colour), 0);
    EXPECT_EQ(colour.mode, CLR_INDEXED);
    EXPECT_EQ(colour.index, 5);
    // An indexed colour takes one byte and sets only mode and index; the direct components keep
    // their old values.
    EXPECT_EQ(colour.red, 1);
    // From here a colour is three components, so the remaining 10, 20 and 30 are taken together.
    c->colourSelectionMode = 1;
    ASSERT_EQ(cgm_ReadColours(r.interp(), 1, &colour), 0);
    EXPECT_EQ(colour.mode, CLR_DIRECT);
    EXPECT_EQ(colour.index, 5);  // left as it was
    EXPECT_EQ(colour.red, 10);
    EXPECT_EQ(colour.green, 20);
    EXPECT_EQ(colour.blue, 30);
}

TEST(CgmParameterReaders, SizeByMode) {
    Raw r(P().i16(-3).fixed(2, 0));
    double v = 0;
    // Mode 0 reads a 16-bit coordinate. The negative size -3 answers 1, which is also left in
    // status, but its two bytes are consumed: the next read finds 2.0 right behind them.
    EXPECT_EQ(cgm_ReadSize(r.interp(), 1, &v, 0), 1);
    EXPECT_EQ(r.interp()->status, 1);
    EXPECT_EQ(cgm_ReadSize(r.interp(), 1, &v, 1), 0);
    EXPECT_EQ(v, 2.0);
    // All six bytes are used up by now, and mode 2 still answers 0.
    EXPECT_EQ(cgm_ReadSize(r.interp(), 1, &v, 2), 0);
}

TEST(CgmParameterReaders, CheckState) {
    Raw r({});
    r.h.state()->state = CGM_STATE_PICTURE_OPEN;
    // Indexed by the wanted state, with the picture-open state as the current one. 0 means
    // accepted, here for 0, 3 and 7; the other wanted states each have their own code, and these
    // do not rise with the state number.
    const int codes[] = {0, 78, 79, 0, 83, 80, 76, 0};
    for (int wanted = 0; wanted <= 7; ++wanted)
        EXPECT_EQ(cgm_CheckState(r.interp(), wanted), codes[wanted]) << wanted;
}

TEST(CgmSkip, SkipsWhatIsLeftWithAMessage) {
    // The second element shows that skipping stops exactly at the next header.
    Harness h(element(9, 3, P().i16(1).i16(2).i16(3)) + element(0, 2), false);
    ASSERT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    // Skipping counts as success but is reported, with the number of bytes that were left unread.
    EXPECT_EQ(cgm_SkipRest(h.interp()), 0);
    EXPECT_EQ(h.state()->bytesLeft, 0);
    EXPECT_EQ(h.state()->endOfElement, 1);
    ASSERT_EQ(h.messages().size(), 1u);
    EXPECT_EQ(h.messages()[0],
              "Class 9  ID 3   6 bytes were skipped due to incorrect CGM syntax.\n\n");
    ASSERT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    EXPECT_EQ(h.state()->elementId, 2);
}

TEST(CgmSkip, SkipsFurtherPartitions) {
    // Skipping has to follow the partition chain. The message counts parameter bytes only, 3 + 2 =
    // 5, without the length word or padding between the partitions.
    Harness h(longElement(4, 1, {{1, 2, 3}, {4, 5}}) + element(0, 2), false);
    ASSERT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    EXPECT_EQ(cgm_SkipRest(h.interp()), 0);
    EXPECT_EQ(h.messages()[0],
              "Class 4  ID 1   5 bytes were skipped due to incorrect CGM syntax.\n\n");
    EXPECT_EQ(cgm_FinishElement(h.interp()), 1);
    ASSERT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    EXPECT_EQ(h.state()->elementId, 2);
}

TEST(CgmSkip, TruncatedOrOverreadElementIsFatal) {
    // The header promises 20 bytes of class 4, id 1, and only two follow.
    Harness h(P().i16(0x4000 | (1 << 5) | 20).i16(1), false);
    ASSERT_EQ(cgm_ReadElementHeader(h.interp()), 0);
    EXPECT_EQ(cgm_SkipRest(h.interp()), -1);
    // The notice about skipped bytes comes first and the fatal message second.
    ASSERT_EQ(h.messages().size(), 2u);
    EXPECT_EQ(h.messages()[1], "\n  Fatal error when reading the remaining bytes.\n");

    Harness over(element(4, 1, P().i16(1)), false);
    ASSERT_EQ(cgm_ReadElementHeader(over.interp()), 0);
    // A negative rest stands for an element read past its end. It is fatal at once, with a single
    // message, because there is nothing to skip.
    over.state()->bytesLeft = -2;
    EXPECT_EQ(cgm_SkipRest(over.interp()), -1);
    EXPECT_EQ(over.messages().size(), 1u);
}

TEST(CgmEncodings, OnlyBinaryIsDecoded) {
    CgmReaderTable table;
    // For an encoding that is not decoded the table still holds callable functions, so callers
    // need no null check. They answer 0 and leave the output alone: v stays 0 although a 5 is
    // waiting in the stream.
    cgm_FillReaderTable(&table, CGM_ENC_CLEAR_TEXT);
    Raw r(P().i16(5));
    std::int32_t v = 0;
    EXPECT_EQ(table.readSignedIntegers(r.interp(), 16, 1, &v), 0);
    CgmString s;
    EXPECT_EQ(table.readString(r.interp(), &s), 0);
    EXPECT_EQ(v, 0);
}

}  // namespace
