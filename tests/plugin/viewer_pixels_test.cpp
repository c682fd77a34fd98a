// What the viewer window shows: portable maps at actual size, turned, flipped and fitted,
// compared with their independent decodes; and later paints copied from the off-screen bitmap.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/image_checks.h"
#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";

struct MapCase {
    const char* file;
    const char* decode;
    const char* mime;
};

class ActualSize : public Session, public ::testing::WithParamInterface<MapCase> {};

// Maps of at most 256 colours, which the reader keeps exactly.
TEST_P(ActualSize, PictureAtTheCornerEqualsItsDecode) {
    const MapCase& c = GetParam();
    HostImage want = readPlainMap(qvtest::fixture(c.decode));
    const int width = 40, height = 30;
    Show(qvtest::fixture(c.file), c.mime, width, height, {{"actualsize", "true"}});
    HostImage got = Pixels();
    ASSERT_EQ(got.width, width);
    ASSERT_EQ(got.height, height);
    // At actual size the picture starts at the window's corner; only a fitted one is centred.
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, want, &report), 0) << report;
    EXPECT_EQ(host_PixelAt(got, want.width, want.height), kWhite);
    EXPECT_EQ(host_PixelAt(got, width - 1, height - 1), kWhite);
}

INSTANTIATE_TEST_SUITE_P(
    PortableMaps, ActualSize,
    ::testing::Values(
        MapCase{"plugin/cells.ppm", "plugin/cells.plain.ppm", kPpm},
        MapCase{"pnm/comments.ppm", "pnm/comments.plain.ppm", kPpm},
        MapCase{"pnm/grey255.pgm", "pnm/grey255.plain.pgm", "image/x-portable-graymap"},
        MapCase{"pnm/bits13.pbm", "pnm/bits13.plain.pbm", "image/x-portable-bitmap"}));

struct TurnCase {
    const char* name;
    const char* value;
    const char* decode;  // pamflip of the picture
};

class Turned : public Session, public ::testing::WithParamInterface<TurnCase> {};

// The window is the turned picture's size, so that the picture fills it exactly.
TEST_P(Turned, EqualsPamflip) {
    const TurnCase& c = GetParam();
    HostImage want = readPlainMap(qvtest::fixture(c.decode));
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, want.width, want.height,
         {{"actualsize", "true"}, {c.name, c.value}});
    HostImage got = Pixels();
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, want, &report), 0) << report;
}

INSTANTIATE_TEST_SUITE_P(
    RotationAndFlip, Turned,
    ::testing::Values(TurnCase{"rotation", "90", "plugin/cells-r90.plain.ppm"},
                      TurnCase{"rotation", "180", "plugin/cells-r180.plain.ppm"},
                      TurnCase{"rotation", "270", "plugin/cells-r270.plain.ppm"},
                      TurnCase{"vflip", "true", "plugin/cells-f.plain.ppm"}));

HostImage scaleDown(const HostImage& image, int factor) {
    HostImage out;
    out.width = image.width / factor;
    out.height = image.height / factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            long rgb = host_PixelAt(image, x * factor, y * factor);
            out.rgb.insert(out.rgb.end(),
                           {static_cast<unsigned char>(rgb >> 16),
                            static_cast<unsigned char>(rgb >> 8), static_cast<unsigned char>(rgb)});
        }
    return out;
}

using Fitted = Session;

// 28 x 20 into 14 x 14: 14 x 10, centred at (0, 2); each 4 x 4 cell becomes 2 x 2.
TEST_F(Fitted, SmallerWindowShowsThePictureScaledAndCentred) {
    HostImage decode = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 14, 14);
    HostImage got = Pixels();
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 2, scaleDown(decode, 2), &report), 0) << report;
    for (int x = 0; x < 14; ++x) {
        for (int y : {0, 1, 12, 13})
            EXPECT_EQ(host_PixelAt(got, x, y), kWhite) << x << "," << y;
    }
}

// 28 x 20 into 56 x 60: 56 x 40 at (0, 10).
TEST_F(Fitted, LargerWindowShowsThePictureScaledUpAndCentred) {
    HostImage decode = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 60);
    HostImage got = Pixels();
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 10, ScaleUp(decode, 2), &report), 0) << report;
    EXPECT_EQ(host_PixelAt(got, 0, 9), kWhite);
    EXPECT_EQ(host_PixelAt(got, 55, 50), kWhite);
}

using OffscreenCopy = Session;

// With every way of drawing a raster failing, a later paint still shows the picture: it is a
// copy of the off-screen bitmap, not a new drawing.
TEST_F(OffscreenCopy, SecondPaintCopiesTheBitmap) {
    HostImage decode = readPlainMap(qvtest::fixture("plugin/cells.plain.ppm"));
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 40, 30, {{"actualsize", "true"}});
    HDC dc = GetDC(host->window);
    PatBlt(dc, 0, 0, 40, 30, BLACKNESS);
    ReleaseDC(host->window, dc);
    desk_FailCall("SetDIBits", 1);
    desk_FailCall("StretchDIBits", 1);
    host_Paint(host);
    HostImage got = Pixels();
    std::string report;
    EXPECT_EQ(countDifferences(got, 0, 0, decode, &report), 0) << report;
    EXPECT_EQ(host_PixelAt(got, 39, 29), kWhite);
}

// A zoom area spanning more than an int holds is taken in 64 bits: the picture is laid out and
// drawn without an overflow.
TEST_F(Session, ZoomAreaOfTheWholeNumberRange) {
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 40, 30,
         {{"zoomarea", "-2147483648,-2147483648,2147483647,2147483647"}});
    HostImage got = Pixels();
    EXPECT_EQ(got.width, 40);
}

}  // namespace
}  // namespace plugintest
