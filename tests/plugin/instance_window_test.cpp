// The instance's window: the viewer made once per window handle, destroyed with a null handle
// and the browser's procedure given back, a failed subclassing, and the order of window and
// stream, which does not change what is shown.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr const char* kGif = "image/gif";
constexpr const char* kPpm = "image/x-portable-pixmap";

// Reads the procedure now installed on the window. Compared with host_BrowserWindowProc(), it
// tells whether the window is subclassed: equal means the browser's own procedure is in place.
WNDPROC procOf(HWND hwnd) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
}

using Window = Session;

// The second NPP_SetWindow passes the handle the viewer is already attached to, as a browser does
// when only the size or position changes. Comparing the pointers shows that the viewer was kept.
TEST_F(Window, SameHandleTwiceMakesOneViewer) {
    Open(40, 30);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    CViewerWnd* first = Inst()->viewer;
    ASSERT_NE(first, nullptr);
    EXPECT_NE(procOf(host->window), host_BrowserWindowProc());
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    EXPECT_EQ(Inst()->viewer, first);
}

TEST_F(Window, NullHandleBetweenMakesASecondViewer) {
    Open(40, 30);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    EXPECT_NE(Inst()->viewer, nullptr);
    // Only the plug-in is told that the window is gone. host->window still exists, so its
    // procedure can be read afterwards and the same handle can be given again.
    ASSERT_EQ(host_SetNullWindow(host), NPERR_NO_ERROR);
    EXPECT_EQ(Inst()->viewer, nullptr);
    EXPECT_EQ(procOf(host->window), host_BrowserWindowProc());
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    EXPECT_NE(Inst()->viewer, nullptr);
    EXPECT_NE(procOf(host->window), host_BrowserWindowProc());
    // Here the instance goes while its viewer is still attached, with no null handle first, so
    // destroying the instance must give the procedure back by itself.
    ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
    EXPECT_EQ(procOf(host->window), host_BrowserWindowProc());
}

// The viewer object goes at once; a later window gets a new one.
TEST_F(Window, FailedSubclassingShowsTheMessageAndKeepsNoViewer) {
    Open(40, 30);
    // The failure is used up by one call, which is why the second host_SetWindow below succeeds
    // without clearing it.
    desk_FailCall("SetWindowLongPtrA", 1);
    EXPECT_EQ(host_SetWindow(host), NPERR_GENERIC_ERROR);
    EXPECT_EQ(Inst()->viewer, nullptr);
    ASSERT_EQ(desk_MessageBoxCount(), 1);
    const DeskMessageBox* box = desk_MessageBoxShown(-1);
    EXPECT_EQ(box->owner, nullptr);
    EXPECT_EQ(box->text, "SubclassWindow Failed");
    EXPECT_EQ(box->caption, "Plug-in-test");
    // The low four bits of a message box type hold the button set. An icon or modality flag would
    // not fail this check.
    EXPECT_EQ(box->type & 0xF, static_cast<UINT>(MB_OK));
    EXPECT_EQ(procOf(host->window), host_BrowserWindowProc());
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    EXPECT_NE(Inst()->viewer, nullptr);
}

// The orders of NPP_SetWindow and the stream a browser may use.
enum class Order { WindowFirst, StreamFirst, WholeStreamFirst };

// The cases fill the fields by position, and name becomes the last part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
struct OrderCase {
    const char* name;
    Order order;
    const char* file;
    const char* mime;
};

class WindowAndStream : public Session, public ::testing::WithParamInterface<OrderCase> {
  protected:
    // Streams the file by hand and sets the window at one of three points: before NPP_NewStream,
    // between it and the data, or after NPP_DestroyStream. With open false the caller must already
    // have made the window and an instance with the same attributes. Actual size keeps one picture
    // pixel to one window pixel, so results compare without scaling.
    HostImage ShowIn(Order order, const char* file, const char* mime, bool open = true) {
        if (open) Open(40, 30, {{"actualsize", "true"}}, mime);
        std::string path = qvtest::fixture(file);
        std::vector<std::uint8_t> bytes = qvtest::readFile(path);
        if (order == Order::WindowFirst) {
            EXPECT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
        }
        EXPECT_EQ(host_NewStream(host, path.c_str(), mime), NPERR_NO_ERROR);
        if (order == Order::StreamFirst) {
            EXPECT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
        }
        EXPECT_EQ(host_WriteStream(host, bytes.data(), static_cast<long>(bytes.size()), 100),
                  static_cast<long>(bytes.size()));
        // The plug-in picks the stream type in NPP_NewStream. For NP_ASFILE the browser also hands
        // over a file path, and this must come before the stream is destroyed.
        if (host->streamType == NP_ASFILE) host_StreamAsFile(host, path.c_str());
        EXPECT_EQ(host_DestroyStream(host, NPRES_DONE), NPERR_NO_ERROR);
        if (order == Order::WholeStreamFirst) {
            EXPECT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
        }
        host_Pump(host);
        return Pixels();
    }
};

TEST_P(WindowAndStream, ShowTheSamePicture) {
    const OrderCase& c = GetParam();
    HostImage got = ShowIn(c.order, c.file, c.mime);
    HostImage want = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, want, &report), 0) << report;
    // The picture is 28 x 20 in a 40 x 30 window, so the far corner lies outside it and must stay
    // background.
    EXPECT_EQ(host_PixelAt(got, 39, 29), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, WindowAndStream,
    ::testing::Values(
        OrderCase{"GifWindowFirst", Order::WindowFirst, "plugin/cells.gif", kGif},
        OrderCase{"GifStreamFirst", Order::StreamFirst, "plugin/cells.gif", kGif},
        OrderCase{"GifWholeStreamFirst", Order::WholeStreamFirst, "plugin/cells.gif", kGif},
        OrderCase{"FileWindowFirst", Order::WindowFirst, "plugin/cells.ppm", kPpm},
        OrderCase{"FileWholeStreamFirst", Order::WholeStreamFirst, "plugin/cells.ppm", kPpm}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

// A bigger picture than one buffer, streamed after and before the window, pixel for pixel: one
// instance after the other in the same window, blackened between them.
using WindowAndStreamNoise = WindowAndStream;

// A TEST_F on a fixture that also takes parameters: GetParam() must not be called here. The alias
// gives the test a suite name apart from the parameterised one.
TEST_F(WindowAndStreamNoise, SamePixelsEitherWay) {
    HostImage first = ShowIn(Order::WindowFirst, "plugin/noise.gif", kGif);
    ASSERT_EQ(host_DestroyInstance(host), NPERR_NO_ERROR);
    HDC dc = GetDC(host->window);
    // Without this, pixels left by the first instance would match even if the second drew nothing.
    PatBlt(dc, 0, 0, 40, 30, BLACKNESS);
    ReleaseDC(host->window, dc);
    ASSERT_EQ(host_NewInstance(host, kGif, NP_EMBED, {{"actualsize", "true"}}), 0);
    HostImage second = ShowIn(Order::WholeStreamFirst, "plugin/noise.gif", kGif, false);
    std::string report;
    EXPECT_EQ(countDifferences(first, 0, 0, second, &report), 0) << report;
    // Two blank windows would compare equal too, so one pixel inside the picture must not be
    // white.
    EXPECT_NE(host_PixelAt(second, 10, 10), kWhite);
}

}  // namespace
}  // namespace plugintest
