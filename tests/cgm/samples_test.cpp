// Real metafiles: clip art of version 1, later versions whose newer elements are skipped, and
// files written by plotutils.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cgm/interpreter.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::Harness;

// Codes that only a damaged file or a decoding fault gives.
bool decodingFault(int code) {
    // Built on the first call and kept, since this check runs once for each report a test
    // collects.
    static const std::set<int> codes = {27,  76,  78,  79,  80,  81,  83,  125, 126,
                                        127, 128, 129, 130, 131, 132, 133, 134};
    return codes.count(code) != 0;
}

// Returns null when the shared samples are not installed, which the callers turn into a skipped
// test instead of a failure.
Stream* openShared(const std::string& name) {
    std::string path = qvtest::shared("samples/cgm/" + name);
    Stream* stream = path.empty() ? nullptr : strm_OpenFile(path.c_str(), "rb");
    return stream;
}

// Keeps the order of the class 0 outputs, so a test can compare the whole course of a file at
// once. The expected lists hold one 0 at the start and one 1 at the end, with 2, 3, 4 between them
// for each picture.
std::vector<int> delimiterSlots(const Harness& h) {
    std::vector<int> out;
    for (const auto& c : h.outputs)
        if (c.cls == 0) out.push_back(c.slot);
    return out;
}

// Only decoding codes and texts with "Fatal" count against a file; other reports are let through,
// as later versions are bound to give some. EXPECT is used so that one run lists every bad report.
void expectClean(const Harness& h, const std::string& name) {
    for (const auto& r : h.reports) {
        EXPECT_FALSE(decodingFault(r.code))
            << name << ": code " << r.code << " at (" << r.cls << ", " << r.id << ")";
        EXPECT_EQ(r.text.find("Fatal"), std::string::npos) << name;
    }
}

class CgmClipArt : public testing::TestWithParam<const char*> {};

TEST_P(CgmClipArt, RunsToEndMetafile) {
    Stream* stream = openShared(GetParam());
    if (!stream) GTEST_SKIP() << "no shared samples";
    Harness h(stream, true);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_NO_METAFILE);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));
    EXPECT_EQ(h.defaults()->metafileVersion, 1);
    expectClean(h, GetParam());
}

// Feeds the file in blocks of at most 64 bytes, so that elements get cut at arbitrary places, and
// expects the same delimiters as the run over the whole file. A step returns 0 when its goal is
// reached and -1 on failure; the loop answers any other result with more bytes.
TEST_P(CgmClipArt, StreamsInSmallBlocks) {
    std::string path = qvtest::shared(std::string("samples/cgm/") + GetParam());
    if (path.empty()) GTEST_SKIP() << "no shared samples";
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    // The harness starts without data; every byte reaches the interpreter through the receive
    // buffer.
    Harness h(cgmtest::Data{}, true, false);
    ReceiveBuffer* buffer = cgmtest::bufferOf(h.stream());
    // Room for the whole file is made up front. The appends below add up to exactly the file's
    // size, so they fit even if no consumed byte is given back.
    ASSERT_EQ(rbuf_Reallocate(buffer, static_cast<long>(bytes.size()) + 64), 0);
    int phase = 1, r = 1;
    std::size_t at = 0;
    // The guard keeps a step that makes no progress from hanging the test. At 64 bytes a turn it
    // leaves room for about 6 MB.
    for (int guard = 0; guard < 100000 && r != -1; ++guard) {
        r = phase == 1   ? cgm_StepToBeginPicture(h.interp())
            : phase == 2 ? cgm_StepToPictureBody(h.interp())
                         : cgm_StepToEnd(h.interp());
        // The next phase is tried before any bytes are added, because the block that ended this
        // phase may already hold what the next one needs.
        if (r == 0 && phase < 3) {
            ++phase;
            continue;
        }
        if (r == 0) break;
        // With all bytes delivered, the buffer is marked done and the step called again, so that a
        // step still waiting for data can come to its end.
        if (at == bytes.size()) {
            rbuf_SetDone(buffer);
            continue;
        }
        // The last block takes what is left: 150 bytes go in as 64, 64 and 22.
        std::size_t n = bytes.size() - at < 64 ? bytes.size() - at : 64;
        rbuf_Append(buffer, bytes.data() + at, static_cast<long>(n));
        at += n;
    }
    // Rules out both a failed step and a loop that ran into the guard.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));
    expectClean(h, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Samples, CgmClipArt,
                         testing::Values("1STPRIZE.CGM", "727PLANE.CGM", "AIRPORT.CGM",
                                         "ANTENNA.CGM", "AXE.CGM", "BACGND02.CGM", "BACGND07.CGM",
                                         "techdraw.cgm"));

// One sample with the version it declares; each pair in skipped is an element's class and id.
struct LaterVersion {
    const char* name;
    int version;
    std::vector<std::pair<int, int>> skipped;  // newer elements reported and skipped
};

class CgmLaterVersions : public testing::TestWithParam<LaterVersion> {};

TEST_P(CgmLaterVersions, SkipsTheNewerElementsWithAReport) {
    const LaterVersion& v = GetParam();
    Stream* stream = openShared(v.name);
    if (!stream) GTEST_SKIP() << "no shared samples";
    Harness h(stream, true);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_NO_METAFILE);
    EXPECT_EQ(h.defaults()->metafileVersion, v.version);
    ASSERT_FALSE(h.reports.empty());
    EXPECT_EQ(h.reports[0].code, 11);
    // A set, because one element may be reported many times in a file. The check goes one way:
    // each listed element must have been reported, but further unsupported ones do not fail the
    // test.
    std::set<std::pair<int, int>> unsupported;
    for (const auto& r : h.reports)
        if (r.code == CGM_ERR_UNSUPPORTED) unsupported.insert({r.cls, r.id});
    for (const auto& element : v.skipped)
        EXPECT_EQ(unsupported.count(element), 1u) << element.first << ", " << element.second;
    EXPECT_EQ(h.calls(0, 2).size(), 1u);
    EXPECT_EQ(h.calls(0, 1).size(), 1u);
    expectClean(h, v.name);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, CgmLaterVersions,
    testing::Values(LaterVersion{"nav1.cgm", 3, {{0, 8}, {0, 9}, {2, 16}, {2, 17}, {3, 19}}},
                    LaterVersion{"ICN-S1000DBIKE-AAA-DA24000-0-C0419-12345-A-04-1.CGM",
                                 4,
                                 {{0, 21}, {1, 17}, {2, 17}, {3, 7}, {3, 9}, {9, 1}}}));

TEST(CgmToolMade, GraphWithText) {
    Harness h(strm_OpenFile(qvtest::fixture("cgm/graph-v1.cgm").c_str(), "rb"), true);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));
    EXPECT_NE(cgm_GetFontName(h.interp(), 1), nullptr);
    EXPECT_EQ(h.current()->vdcType, 0);
    expectClean(h, "graph-v1.cgm");
}

// Walks the file once to note where the second picture starts, then jumps back there and reads
// only that picture.
TEST(CgmToolMade, IndexesTwoPicturesAndReloadsTheSecond) {
    Harness h(strm_OpenFile(qvtest::fixture("cgm/two-pictures.cgm").c_str(), "rb"), true);
    CgmInterpreter* interp = h.interp();
    ASSERT_EQ(cgm_RunToBeginPicture(interp), 0);
    ASSERT_EQ(cgm_RunToPictureBody(interp), 0);
    ASSERT_EQ(cgm_RunToEndPicture(interp), 0);
    std::vector<long> offsets;
    // After an end of picture, one more element is either the next begin picture, which gives 0,
    // or the end of the metafile, which stops the loop. The offset is therefore taken just behind
    // the begin picture element.
    while (cgm_RunOneElement(interp) == 0) {
        offsets.push_back(strm_Tell(h.stream()));
        ASSERT_EQ(cgm_RunToPictureBody(interp), 0);
        ASSERT_EQ(cgm_SkipToEndPicture(interp), 0);
    }
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 2, 3, 4, 1}));
    // Cleared so that the last comparison sees only what the reload produces. It starts at 3, not
    // 2, because the stored offset lies past the begin picture element.
    h.outputs.clear();
    ASSERT_EQ(cgm_SeekPicture(interp, offsets[0]), 0);
    ASSERT_EQ(cgm_RunToEndPicture(interp), 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{3, 4}));
    expectClean(h, "two-pictures.cgm");
}

}  // namespace
