// CGM fill areas as the window shows them: a HOLLOW interior shows its boundary thinly in the
// fill colour, an EMPTY one with its edge off shows nothing, a visible edge is drawn in the edge
// colour, streamed and by the file route alike; the background fills the whole picture; and
// restricted text keeps to its box.
#include "tests/cgm/cgm_test.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

using cgmtest::Data;
using cgmtest::element;
using cgmtest::P;
using cgmtest::operator+;

// One square polygon with the interior style and edge visibility, red fill and a blue edge 50
// units wide, in a picture of direct colours.
Data square(int interior, int edgeVisible) {
    Data body =
        element(5, 22, P().i16(interior)) + element(5, 23, P().u8(255).u8(0).u8(0)) +
        element(5, 30, P().i16(edgeVisible)) + element(5, 28, P().fixed(50, 0)) +
        element(5, 29, P().u8(0).u8(0).u8(255)) +
        element(4, 7,
                P().i16(2000).i16(2000).i16(30000).i16(2000).i16(30000).i16(30000).i16(2000).i16(
                    30000));
    return cgmtest::beginMetafile() + element(1, 1, P().i16(1)) + cgmtest::beginPicture() +
           element(2, 2, P().i16(1)) + cgmtest::beginBody() + body + cgmtest::endPicture() +
           cgmtest::endMetafile();
}

struct InteriorCase {
    const char* name;
    int interior;
    int edgeVisible;
    bool red, blue;  // pixels of the fill and of the edge colour are shown
};

class CgmInteriors : public Session, public ::testing::WithParamInterface<InteriorCase> {};

TEST_P(CgmInteriors, ShowWhatTheStyleAsks) {
    const InteriorCase& c = GetParam();
    qvtest::TempDir dir;
    const std::string path = dir.file("square.cgm");
    qvtest::writeFile(path, square(c.interior, c.edgeVisible));
    for (const char* pictnum : {"0", "1"}) {  // streamed, then by the file route
        SCOPED_TRACE(pictnum);
        host_Destroy(host);
        host = host_Create();
        ASSERT_EQ(host_LoadLibrary(host, QV_PLUGIN_PATH), 0);
        ASSERT_EQ(host_Initialize(host), 0);
        Show(path, "image/cgm", 120, 120, {{"pictnum", pictnum}}, 64);
        HostImage got = Pixels();
        int red = 0, blue = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x) {
                red += host_PixelAt(got, x, y) == 0xFF0000;
                blue += host_PixelAt(got, x, y) == 0x0000FF;
            }
        EXPECT_EQ(red > 0, c.red) << red;
        EXPECT_EQ(blue > 0, c.blue) << blue;
        if (c.interior == 0 && !c.edgeVisible) {
            EXPECT_LT(red, 4 * 120);  // a thin boundary
        }
        EXPECT_EQ(host_PixelAt(got, 60, 60), c.interior == 1 ? 0xFF0000 : kWhite);
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, CgmInteriors,
                         ::testing::Values(InteriorCase{"Hollow", 0, 0, true, false},
                                           InteriorCase{"HollowWithEdge", 0, 1, false, true},
                                           InteriorCase{"Solid", 1, 0, true, false},
                                           InteriorCase{"EmptyWithoutEdge", 4, 0, false, false},
                                           InteriorCase{"EmptyWithEdge", 4, 1, false, true}),
                         [](const ::testing::TestParamInfo<InteriorCase>& info) {
                             return info.param.name;
                         });

// A square picture with a green background, fitted into 120 x 100: all of its 100 x 100 pixels.
TEST_F(Session, CgmBackgroundCoversThePicture) {
    Data bytes = cgmtest::beginMetafile() + element(1, 1, P().i16(1)) + cgmtest::beginPicture() +
                 element(2, 2, P().i16(1)) + element(2, 7, P().u8(0).u8(200).u8(0)) +
                 cgmtest::beginBody() + cgmtest::endPicture() + cgmtest::endMetafile();
    qvtest::TempDir dir;
    const std::string path = dir.file("background.cgm");
    qvtest::writeFile(path, bytes);
    Show(path, "image/cgm", 120, 100, {}, 8192);
    HostImage got = Pixels();
    int green = 0;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            green += host_PixelAt(got, x, y) == 0x00C800;
    EXPECT_EQ(green, 100 * 100);
    EXPECT_EQ(host_PixelAt(got, 109, 99), 0x00C800);
}

// RESTRICTED TEXT fitted to a box 20,000 units wide (a third of the window's 300 pixels): the
// blue text stays within the box's columns.
TEST_F(Session, CgmRestrictedTextKeepsToItsBox) {
    Data text =
        element(5, 15, P().i16(2000)) + element(5, 14, P().u8(0).u8(0).u8(255)) +
        element(4, 5,
                P().i16(20000).i16(4000).i16(3000).i16(10000).i16(1).str("Restricted text here"));
    Data bytes = cgmtest::beginMetafile() + element(1, 1, P().i16(1)) + cgmtest::beginPicture() +
                 element(2, 2, P().i16(1)) + cgmtest::beginBody() + text + cgmtest::endPicture() +
                 cgmtest::endMetafile();
    qvtest::TempDir dir;
    const std::string path = dir.file("restricted.cgm");
    qvtest::writeFile(path, bytes);
    Show(path, "image/cgm", 300, 300, {}, 8192);
    HostImage got = Pixels();
    int left = got.width, right = -1;
    for (int y = 0; y < got.height; ++y)
        for (int x = 0; x < got.width; ++x)
            if (host_PixelAt(got, x, y) == 0x0000FF) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // The box spans 3000 to 23000 of 32767 units: pixels 27 to 210.
    EXPECT_GE(left, 27 - 1);
    EXPECT_LE(right, 210 + 1);
    EXPECT_GT(right - left, 150);  // and fills most of it
}

}  // namespace
}  // namespace plugintest
