// Stream intake: which pictures are streamed and which fetched as a file, the receive buffer's
// blocks, the temporary copy, the end of a stream, and a viewer destroyed while a picture
// arrives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/document.h"
#include "kernel/services/receive_buffer.h"
#include "plugin/stream_intake.h"
#include "tests/plugin/instance_session.h"
#include "views/view.h"

namespace plugintest {
namespace {

constexpr const char* kGif = "image/gif";
constexpr int32 kNoBuffer = 0x0FFFFFFF;

struct DeliveryCase {
    const char* name;
    const char* mime;  // null for none
    Attrs attrs;
    uint16 type;
};

class Delivery : public Session, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(Delivery, ChosenFromTheMimeType) {
    const DeliveryCase& c = GetParam();
    Open(40, 30, c.attrs, c.mime);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/cells.gif");
    ASSERT_EQ(host_NewStream(host, path.c_str(), c.mime), NPERR_NO_ERROR);
    EXPECT_EQ(host->streamType, c.type);
    EXPECT_EQ(Inst()->streamType, c.type);
    EXPECT_EQ(std::string(Inst()->url), host->streamUrl);
    // Only a streamed picture has a temporary copy.
    EXPECT_EQ(Inst()->tempName != nullptr, c.type == NP_NORMAL);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Delivery,
    ::testing::Values(DeliveryCase{"Gif", kGif, {}, NP_NORMAL},
                      DeliveryCase{"Jpeg", "image/jpeg", {}, NP_NORMAL},
                      DeliveryCase{"CgmWithoutNumber", "image/cgm", {}, NP_NORMAL},
                      DeliveryCase{"CgmNumberZero", "image/x-cgm", {{"pictnum", "0"}}, NP_NORMAL},
                      DeliveryCase{"CgmNumberTwo", "image/cgm", {{"pictnum", "2"}}, NP_ASFILE},
                      DeliveryCase{"GifWithNumber", kGif, {{"pictnum", "2"}}, NP_NORMAL},
                      DeliveryCase{"Pixmap", "image/x-portable-pixmap", {}, NP_ASFILE},
                      DeliveryCase{"Tiff", "image/tiff", {}, NP_ASFILE},
                      DeliveryCase{"MimeInCapitals", "image/GIF", {}, NP_ASFILE},
                      DeliveryCase{"NoMime", nullptr, {}, NP_ASFILE}),
    [](const ::testing::TestParamInfo<DeliveryCase>& info) { return info.param.name; });

using Stream = Session;

TEST_F(Stream, UrlIsCutTo2049Characters) {
    Open(40, 30);
    NPStream stream{};
    std::string url = "http://x/" + std::string(3000, 'u');
    stream.url = url.c_str();
    uint16 stype = 0;
    ASSERT_EQ(host->funcs.newstream(&host->npp, const_cast<char*>("image/x-portable-pixmap"),
                                    &stream, 0, &stype),
              NPERR_NO_ERROR);
    EXPECT_EQ(std::string(Inst()->url), url.substr(0, 2049));
}

// The first block larger than the buffer: 8,192 bytes are taken, the rest offered again.
TEST_F(Stream, FirstBlockLargerThanTheBuffer) {
    Open(120, 100);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/noise.gif");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_GT(bytes.size(), 8192u);
    ASSERT_EQ(host_NewStream(host, path.c_str(), kGif), NPERR_NO_ERROR);
    EXPECT_EQ(host->funcs.writeready(&host->npp, &host->stream), 8192);
    EXPECT_EQ(host->funcs.write(&host->npp, &host->stream, 0, static_cast<int32>(bytes.size()),
                                bytes.data()),
              8192);
    long rest = static_cast<long>(bytes.size()) - 8192;
    EXPECT_EQ(host_WriteStream(host, bytes.data() + 8192, rest, 100000), rest);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_NE(host_PixelAt(Pixels(), 50, 50), kWhite);
}

// A picture fetched as a file may be offered as blocks too: all are taken, nothing is kept.
TEST_F(Stream, BlocksOfAFileAreTakenAndDropped) {
    Open(40, 30, {}, "image/x-portable-pixmap");
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/cells.ppm");
    ASSERT_EQ(host_NewStream(host, path.c_str(), "image/x-portable-pixmap"), NPERR_NO_ERROR);
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    EXPECT_EQ(host->funcs.writeready(&host->npp, &host->stream), kNoBuffer);
    EXPECT_EQ(host->funcs.write(&host->npp, &host->stream, 0, static_cast<int32>(bytes.size()),
                                bytes.data()),
              static_cast<int32>(bytes.size()));
    EXPECT_EQ(Inst()->rbuf, nullptr);
    EXPECT_EQ(Inst()->tempName, nullptr);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
}

// The copy gets every block, also those after the picture completed, and lies in TMP.
TEST_F(Stream, TemporaryCopyEqualsEverythingDelivered) {
    Open(40, 30);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/cells.gif");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), kGif), NPERR_NO_ERROR);
    ASSERT_NE(Inst()->tempName, nullptr);
    std::string copy = Inst()->tempName;
    EXPECT_EQ(copy.rfind(TempFolder() + "/c", 0), 0u) << copy;
    EXPECT_EQ(host_WriteStream(host, bytes.data(), static_cast<long>(bytes.size()), 64),
              static_cast<long>(bytes.size()));
    // Complete before the stream ends: later blocks are taken and dropped.
    EXPECT_EQ(Inst()->rbuf, nullptr);
    std::vector<std::uint8_t> tail(3000, 0x5A);
    EXPECT_EQ(host_WriteStream(host, tail.data(), static_cast<long>(tail.size()), 1000), 3000);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(Inst()->tempStream, nullptr);
    std::vector<std::uint8_t> all = bytes;
    all.insert(all.end(), tail.begin(), tail.end());
    EXPECT_EQ(qvtest::readFile(copy), all);
    ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
    EXPECT_EQ(countFiles(TempFolder()), 0);
}

TEST_F(Stream, SecondStreamDeletesTheFirstCopy) {
    Open(40, 30);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    ASSERT_EQ(host_StreamFile(host, qvtest::fixture("plugin/cells.gif").c_str(), kGif, 100), 0);
    std::string first = Inst()->tempName;
    EXPECT_EQ(countFiles(TempFolder()), 1);
    ASSERT_EQ(host_StreamFile(host, qvtest::fixture("plugin/three.gif").c_str(), kGif, 100), 0);
    ASSERT_NE(Inst()->tempName, nullptr);
    EXPECT_NE(std::string(Inst()->tempName), first);
    EXPECT_EQ(countFiles(TempFolder()), 1);
    EXPECT_EQ(qvtest::readFile(Inst()->tempName),
              qvtest::readFile(qvtest::fixture("plugin/three.gif")));
}

// Without TMP the copy goes to the system's temporary folder, never to a fixed path.
TEST_F(Stream, WithoutTmpTheSystemFolderIsUsed) {
    qvtest::TempDir system;
    qvtest::ScopedEnv noTmp("TMP", nullptr);
    qvtest::ScopedEnv tmpdir("TMPDIR", system.path().c_str());
    Open(40, 30);
    ASSERT_EQ(host_NewStream(host, qvtest::fixture("plugin/cells.gif").c_str(), kGif), 0);
    ASSERT_NE(Inst()->tempName, nullptr);
    EXPECT_EQ(std::string(Inst()->tempName).rfind(system.path() + "/c", 0), 0u);
    ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
    EXPECT_EQ(countFiles(system.path()), 0);
}

struct EndCase {
    const char* name;
    NPReason reason;
    bool stepped;  // the rest of what arrived is decoded
};

class StreamEnd : public Session, public ::testing::WithParamInterface<EndCase> {};

// Half of the picture, then the end: only a normal end steps through what has arrived; a
// network error or a user break leaves the picture as far as it came.
TEST_P(StreamEnd, StepsOnlyAtANormalEnd) {
    Open(40, 30, {{"actualsize", "true"}});
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/noise.gif");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), kGif), NPERR_NO_ERROR);
    long half = static_cast<long>(bytes.size()) / 2;
    EXPECT_EQ(host_WriteStream(host, bytes.data(), half, 4096), half);
    ASSERT_NE(Inst()->rbuf, nullptr);
    long unread = Inst()->rbuf->fill - Inst()->rbuf->readPos;
    long consumed = Inst()->rbuf->consumed;
    ReceiveBuffer* buffer = Inst()->rbuf;
    EXPECT_EQ(host_DestroyStream(host, GetParam().reason), NPERR_NO_ERROR);
    EXPECT_EQ(Inst()->rbuf, nullptr);
    EXPECT_EQ(Inst()->tempStream, nullptr);
    // Not stepped, the buffer is still the document's, marked done and as full as it was.
    if (!GetParam().stepped) {
        EXPECT_EQ(buffer->consumed, consumed);
        EXPECT_EQ(buffer->fill - buffer->readPos, unread);
        EXPECT_TRUE(buffer->done);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, StreamEnd,
    ::testing::Values(EndCase{"Done", NPRES_DONE, true},
                      EndCase{"NetworkError", NPRES_NETWORK_ERR, false},
                      EndCase{"UserBreak", NPRES_USER_BREAK, false},
                      EndCase{"HighBitsIgnored", 0x10 | NPRES_USER_BREAK, false}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// A cut-off picture ended normally: the steps run until the reader reports the end, and stop.
TEST_F(Stream, TruncatedPictureEndsTheSteps) {
    Open(40, 30);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/noise.gif");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), kGif), NPERR_NO_ERROR);
    EXPECT_EQ(host_WriteStream(host, bytes.data(), 5000, 700), 5000);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(Inst()->rbuf, nullptr);
}

// A reader that stops taking bytes without ever finishing: the steps after a normal end give
// up after a few idle ones instead of holding the browser for ever.
int stalledSteps = 0;
int stalledStep(Document*) {
    return ++stalledSteps >= 100000 ? 1 : 0;
}

TEST_F(Stream, StalledReaderEndsTheSteps) {
    Open(40, 30, {}, "image/jpeg");
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("jpeg/baseline.jpg");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), "image/jpeg"), NPERR_NO_ERROR);
    view_GetDocument(Inst()->view)->stepIncremental = stalledStep;
    stalledSteps = 0;
    EXPECT_EQ(host_WriteStream(host, bytes.data(), 100, 100), 100);
    EXPECT_EQ(stalledSteps, 1);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(stalledSteps, 1 + INST_IDLE_STEPS_MAX);
}

// The same reader with the buffer full: the block that filled it is stepped on without new
// data a few times, then the reader has failed and the rest of the stream is taken and dropped,
// so the browser is never left waiting for room.
TEST_F(Stream, StalledReaderWithAFullBufferLetsTheStreamGoOn) {
    Open(40, 30, {}, "image/jpeg");
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("jpeg/progressive-large.jpg");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), "image/jpeg"), NPERR_NO_ERROR);
    view_GetDocument(Inst()->view)->stepIncremental = stalledStep;
    stalledSteps = 0;
    EXPECT_EQ(host_WriteStream(host, bytes.data(), 8192, 8192), 8192);
    EXPECT_EQ(stalledSteps, 1 + INST_IDLE_STEPS_MAX);
    EXPECT_EQ(Inst()->rbuf, nullptr);
    const long rest = static_cast<long>(bytes.size()) - 8192;
    EXPECT_EQ(host_WriteStream(host, bytes.data() + 8192, rest, 8192), rest);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(stalledSteps, 1 + INST_IDLE_STEPS_MAX);
    EXPECT_EQ(qvtest::readFile(Inst()->tempName), bytes);  // the copy still has it all
}

// The viewer goes while the picture arrives (null window, then destroyed instance): the
// instance forgets the streamed view, takes and drops later blocks, and a later window shows
// nothing of the freed view. The copy still receives everything.
TEST_F(Stream, ViewerDestroyedWhileStreaming) {
    Open(40, 30, {{"actualsize", "true"}});
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/noise.gif");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), kGif), NPERR_NO_ERROR);
    long half = static_cast<long>(bytes.size()) / 2;
    EXPECT_EQ(host_WriteStream(host, bytes.data(), half, 1000), half);
    ASSERT_EQ(host_SetNullWindow(host), NPERR_NO_ERROR);
    EXPECT_EQ(Inst()->view, nullptr);
    EXPECT_EQ(Inst()->stream, nullptr);
    EXPECT_EQ(Inst()->rbuf, nullptr);
    EXPECT_EQ(host->funcs.writeready(&host->npp, &host->stream), kNoBuffer);
    HDC dc = GetDC(host->window);
    PatBlt(dc, 0, 0, 40, 30, BLACKNESS);
    ReleaseDC(host->window, dc);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    host_Pump(host);
    long rest = static_cast<long>(bytes.size()) - half;
    EXPECT_EQ(host_WriteStream(host, bytes.data() + half, rest, 1000), rest);
    EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
    EXPECT_EQ(qvtest::readFile(Inst()->tempName), bytes);
    // The new viewer has no picture: the window is the browser's erased background.
    host_Paint(host);
    HostImage got = Pixels();
    EXPECT_EQ(host_PixelAt(got, 5, 5), kWhite);
    EXPECT_EQ(host_PixelAt(got, 30, 20), kWhite);
}

TEST_F(Stream, InstanceDestroyedWhileStreaming) {
    Open(40, 30);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    std::string path = qvtest::fixture("plugin/noise.gif");
    std::vector<std::uint8_t> bytes = qvtest::readFile(path);
    ASSERT_EQ(host_NewStream(host, path.c_str(), kGif), NPERR_NO_ERROR);
    EXPECT_EQ(host_WriteStream(host, bytes.data(), 3000, 1000), 3000);
    // The browser drops the stream with the instance.
    host->streamLive = false;
    ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
    EXPECT_EQ(host->funcs.write(&host->npp, &host->stream, 0, 100, bytes.data()), 100);
    EXPECT_EQ(countFiles(TempFolder()), 0);
}

// Pictures sent under another picture's type (a GIF or a pixmap as image/jpeg): the whole copy
// is opened by its content, whether the window came before the bytes or after them.
struct MisnamedCase {
    const char* name;
    const char* file;
    bool windowFirst;
};

class Misnamed : public Session, public ::testing::WithParamInterface<MisnamedCase> {};

TEST_P(Misnamed, ShownByItsContent) {
    const MisnamedCase& c = GetParam();
    const HostImage want = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    Open(want.width + 20, want.height + 20, {{"actualsize", "true"}}, "image/jpeg");
    if (c.windowFirst) {
        ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    }
    ASSERT_EQ(host_StreamFile(host, qvtest::fixture(c.file).c_str(), "image/jpeg", 100), 0);
    if (!c.windowFirst) {
        ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    }
    host_Pump(host);
    HostImage got;
    ASSERT_EQ(host_ReadPixels(host, &got), 0) << host->error;
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, want, &report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Misnamed,
    ::testing::Values(MisnamedCase{"GifWindowFirst", "plugin/cells.gif", true},
                      MisnamedCase{"GifBytesFirst", "plugin/cells.gif", false},
                      MisnamedCase{"PixmapWindowFirst", "plugin/cells.ppm", true},
                      MisnamedCase{"PixmapBytesFirst", "plugin/cells.ppm", false}),
    [](const ::testing::TestParamInfo<MisnamedCase>& info) { return info.param.name; });

// A streamed picture whose instance never gets a window is released with the instance.
TEST_F(Stream, NeverWindowedPictureIsReleased) {
    Open(40, 30);
    ASSERT_EQ(host_StreamFile(host, qvtest::fixture("plugin/noise.gif").c_str(), kGif, 1000), 0);
    EXPECT_NE(Inst()->view, nullptr);
    ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
}

}  // namespace
}  // namespace plugintest
