// Zooming by CONTROL-drags far past one picture pixel per window: the window keeps showing the
// picture, filled with the colour of the pixel under the zoomed area.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";

// Every pixel of the picture has a colour of its own, so the one shown can be named.
long colourOf(int x, int y) {
    return static_cast<long>((x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) << 4 | (y >> 8));
}

std::string makePicture(const std::string& folder, int width, int height) {
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes.reserve(bytes.size() + static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            long c = colourOf(x, y);
            bytes.push_back(static_cast<char>(c >> 16));
            bytes.push_back(static_cast<char>(c >> 8 & 0xFF));
            bytes.push_back(static_cast<char>(c & 0xFF));
        }
    std::string path = folder + "/distinct.ppm";
    qvtest::writeFile(path, bytes);
    return path;
}

struct DeepZoomCase {
    const char* name;
    int width, height;   // the browser's window
    int x, y;            // where each of the three 10 x 10 drags starts
    int pixelX, pixelY;  // the picture pixel under the third rectangle
};

class DeepZoom : public Session, public ::testing::WithParamInterface<DeepZoomCase> {};

// A 2000 x 1500 picture fitted, then three drags into the same window spot: the last zoom window
// lies inside one picture pixel, which fills the whole drawing area.
TEST_P(DeepZoom, ThreeDragsShowThePixelUnderTheLastRectangle) {
    const DeepZoomCase& c = GetParam();
    qvtest::TempDir files;
    Show(makePicture(files.path(), 2000, 1500), kPpm, c.width, c.height, {}, 1 << 20);
    for (int i = 0; i < 3; ++i) {
        host_Mouse(host, WM_LBUTTONDOWN, c.x, c.y, true, false);
        host_Mouse(host, WM_MOUSEMOVE, c.x + 10, c.y + 10, true, false);
        host_Mouse(host, WM_LBUTTONUP, c.x + 10, c.y + 10, true, false);
        host_Pump(host);
    }
    HostImage shown = Pixels();
    ASSERT_GT(shown.width, 0);
    const long want = colourOf(c.pixelX, c.pixelY);
    int white = 0;
    int other = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            long got = host_PixelAt(shown, x, y);
            if (got == kWhite) ++white;
            if (got != want) ++other;
        }
    EXPECT_LT(white, shown.width * shown.height);
    EXPECT_EQ(other, 0) << "of " << shown.width * shown.height << " pixels, first " << std::hex
                        << host_PixelAt(shown, 0, 0) << " want " << want;
}

INSTANTIATE_TEST_SUITE_P(
    Windows, DeepZoom,
    ::testing::Values(
        // The last window's rows lie within 0.005 below a pixel's upper edge.
        DeepZoomCase{"EndsNearAPixelEdge", 1000, 750, 695, 555, 1405, 1125},
        // One pixel under a window wider than high: no neighbouring column creeps in.
        DeepZoomCase{"OnePixelInAWideWindow", 400, 300, 100, 100, 509, 517}),
    [](const ::testing::TestParamInfo<DeepZoomCase>& info) { return info.param.name; });

}  // namespace
}  // namespace plugintest
