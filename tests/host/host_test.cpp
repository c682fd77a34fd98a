// The stand-in browser's own pieces: MIME types from extensions, scripts and PNG files.
#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/support/support.h"

namespace {

// The plug-in's registration strings as the browser reads them.
HostRegistration pluginRegistration() {
    HostRegistration reg;
    // The two lists are matched by position: the third type, image/x-cmu-raster, belongs to the
    // third group, "ras;*.sun". Inside a group the first extension stands bare and later ones
    // carry "*." after a semicolon. When QV_PLUGIN_PATH is defined, ReadsThePluginsOwnStrings
    // compares both texts with the built library, so they must change together.
    reg.mimeTypes =
        "image/x-cgm|image/x-wmf|image/x-cmu-raster|image/x-tg4|image/x-g4|image/x-eps|"
        "image/x-MS-bmp|image/x-portable-bitmap|image/x-portable-graymap|image/x-portable-pixmap|"
        "image/x-rgb|image/tiff|image/x-png|image/gif|image/jpeg|image/cgm";
    reg.fileExtents =
        "cgm|wmf|ras;*.sun|tg4|g4|eps;*.epsi;*.epsf|bmp|pbm|pgm|ppm|rgb|tif;*.tiff|png|gif|"
        "jpg;*.jpe;*.jpeg|cgm";
    return reg;
}

// An empty `mime` means that no type is expected for the file.
struct MimeCase {
    const char* file;
    const char* mime;
};

class MimeFromExtension : public testing::TestWithParam<MimeCase> {};

TEST_P(MimeFromExtension, FollowsTheRegistrationStrings) {
    EXPECT_EQ(host_MimeFromExtension(pluginRegistration(), GetParam().file), GetParam().mime);
}

// The rows also fix the matching rules: case is ignored, a dot in a folder name does not start an
// extension, and an extension has to match whole, so "sunx" does not find "sun".
INSTANTIATE_TEST_SUITE_P(
    Files, MimeFromExtension,
    testing::Values(MimeCase{"a.ppm", "image/x-portable-pixmap"},
                    MimeCase{"dir/B.PGM", "image/x-portable-graymap"},
                    MimeCase{"x.ras", "image/x-cmu-raster"},
                    MimeCase{"x.sun", "image/x-cmu-raster"},  // a second extension of an entry
                    MimeCase{"x.epsf", "image/x-eps"},        // the third of three
                    MimeCase{"x.Tiff", "image/tiff"}, MimeCase{"x.jpe", "image/jpeg"},
                    MimeCase{"x.cgm", "image/x-cgm"},  // the first of two entries wins
                    MimeCase{"x.bmp", "image/x-MS-bmp"}, MimeCase{"x.txt", ""},
                    MimeCase{"noext", ""}, MimeCase{"dot.d/noext", ""}, MimeCase{"x.", ""},
                    MimeCase{"x.sunx", ""}));

// The second extension, "b", has no type at its position and must give an empty string, not read
// past the shorter list. A null file name gives the same answer.
TEST(MimeFromExtension, ToleratesListsOfDifferentLengths) {
    HostRegistration reg;
    reg.mimeTypes = "image/a";
    reg.fileExtents = "a|b";
    EXPECT_EQ(host_MimeFromExtension(reg, "f.a"), "image/a");
    EXPECT_EQ(host_MimeFromExtension(reg, "f.b"), "");
    EXPECT_EQ(host_MimeFromExtension(reg, nullptr), "");
}

// Three ways to fail share the result -1: a file that is no library, a path that does not exist,
// and a null path.
TEST(ReadRegistration, RefusesFilesWithoutAVersionResource) {
    HostRegistration reg;
    EXPECT_EQ(host_ReadRegistration(qvtest::fixture("pnm/colours.ppm").c_str(), &reg), -1);
    EXPECT_EQ(host_ReadRegistration("/no/such/library.so", &reg), -1);
    EXPECT_EQ(host_ReadRegistration(nullptr, &reg), -1);
}

#ifdef QV_PLUGIN_PATH
TEST(ReadRegistration, ReadsThePluginsOwnStrings) {
    HostRegistration reg;
    ASSERT_EQ(host_ReadRegistration(QV_PLUGIN_PATH, &reg), 0);
    EXPECT_EQ(reg.mimeTypes, pluginRegistration().mimeTypes);
    EXPECT_EQ(reg.fileExtents, pluginRegistration().fileExtents);
    EXPECT_EQ(host_MimeFromExtension(reg, "tests/fixtures/pnm/colour15.ppm"),
              "image/x-portable-pixmap");
}
#endif

// The text has 16 lines but gives 14 events, since the comment line and the blank line produce
// none.
TEST(Script, ParsesEveryEvent) {
    const char* text =
        "# a comment line\n"
        "ldown 10 20 ctrl\n"
        "move 13 30 CTRL shift   # trailing comment\n"
        "lup 13 30\n"
        "\n"
        "click 5 6\n"
        "rdown 1 2\nrup 1 2\nrclick -3 4\n"
        "scroll h 5 40\n"
        "scroll v pagedown\n"
        "scroll V 0\n"
        "size 320 200\n"
        "palette\npaint\npump\n";
    std::vector<HostEvent> ev;
    std::string error;
    ASSERT_EQ(host_ParseScript(text, &ev, &error), 0) << error;
    // Fatal on purpose: the indexed checks below would run past the end of a shorter vector.
    ASSERT_EQ(ev.size(), 14u);
    const HostEventKind kinds[] = {HOST_EV_LDOWN,  HOST_EV_MOVE,   HOST_EV_LUP,    HOST_EV_CLICK,
                                   HOST_EV_RDOWN,  HOST_EV_RUP,    HOST_EV_RCLICK, HOST_EV_SCROLL,
                                   HOST_EV_SCROLL, HOST_EV_SCROLL, HOST_EV_SIZE,   HOST_EV_PALETTE,
                                   HOST_EV_PAINT,  HOST_EV_PUMP};
    for (size_t i = 0; i < std::size(kinds); ++i)
        EXPECT_EQ(ev[i].kind, kinds[i]) << i;
    EXPECT_EQ(ev[0].x, 10);
    EXPECT_EQ(ev[0].y, 20);
    EXPECT_TRUE(ev[0].ctrl);
    EXPECT_FALSE(ev[0].shift);
    EXPECT_EQ(ev[0].line, 2);
    // Written as "CTRL shift" before a trailing comment: key names ignore case, and the comment is
    // not taken for a key.
    EXPECT_TRUE(ev[1].ctrl && ev[1].shift);
    EXPECT_FALSE(ev[2].ctrl || ev[2].shift);
    EXPECT_EQ(ev[6].x, -3);
    EXPECT_TRUE(ev[7].horizontal);
    // A scroll code may be given as a number; 5 has to mean the same as "thumbtrack".
    EXPECT_EQ(ev[7].code, SB_THUMBTRACK);
    EXPECT_EQ(ev[7].pos, 40);
    EXPECT_FALSE(ev[8].horizontal);
    EXPECT_EQ(ev[8].code, SB_PAGEDOWN);
    // A position left out reads as 0.
    EXPECT_EQ(ev[8].pos, 0);
    EXPECT_EQ(ev[9].code, SB_LINEUP);
    // Size events carry the width in x and the height in y.
    EXPECT_EQ(ev[10].x, 320);
    EXPECT_EQ(ev[10].y, 200);
    EXPECT_EQ(ev[13].line, 16);
}

// The index in `names` is the expected code, so the order matters: names[5], "thumbtrack", must
// parse to 5. The null error pointer shows that callers may leave the message out.
TEST(Script, ScrollCodesByName) {
    const char* names[] = {"lineup",     "linedown", "pageup", "pagedown", "thumbposition",
                           "thumbtrack", "top",      "bottom", "endscroll"};
    for (int code = 0; code < 9; ++code) {
        std::vector<HostEvent> ev;
        std::string text = std::string("scroll h ") + names[code];
        ASSERT_EQ(host_ParseScript(text, &ev, nullptr), 0) << text;
        EXPECT_EQ(ev.at(0).code, code) << text;
    }
}

// `error` is the whole message and is compared for equality, line number included.
struct BadLine {
    const char* text;
    const char* error;
};

class ScriptErrors : public testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrors, NameTheLine) {
    // The event put in beforehand would show a failing parse that clears the vector or appends to
    // it.
    std::vector<HostEvent> ev{HostEvent{}};
    std::string error;
    EXPECT_EQ(host_ParseScript(GetParam().text, &ev, &error), -1);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(ev.size(), 1u);  // untouched
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrors,
    testing::Values(BadLine{"jump 1 2", "line 1: unknown event 'jump'"},
                    BadLine{"paint\nldown 1", "line 2: ldown needs X and Y"},
                    BadLine{"move 1 2x", "line 1: move needs X and Y"},
                    BadLine{"lup 1 2 alt", "line 1: unknown key 'alt' (ctrl or shift)"},
                    BadLine{"scroll d 1", "line 1: scroll bar must be h or v"},
                    BadLine{"scroll h sideways", "line 1: unknown scroll code 'sideways'"},
                    BadLine{"scroll h", "line 1: scroll needs h|v CODE [POS]"},
                    BadLine{"scroll h 1 x", "line 1: scroll position must be a number"},
                    BadLine{"size 0 10", "line 1: size needs a positive W and H"},
                    BadLine{"palette now", "line 1: palette takes no arguments"}));

TEST(Script, ReadsAFile) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("s.txt"), std::string("paint\nsize 10 10\n"));
    std::vector<HostEvent> ev;
    std::string error;
    ASSERT_EQ(host_ReadScript(dir.file("s.txt").c_str(), &ev, &error), 0) << error;
    EXPECT_EQ(ev.size(), 2u);
    // The failure must return -1 and leave a message; only part of it is checked here, as the path
    // varies with the temporary folder.
    EXPECT_EQ(host_ReadScript(dir.file("none.txt").c_str(), &ev, &error), -1);
    EXPECT_NE(error.find("cannot read the script"), std::string::npos);
}

TEST(Png, RoundTripKeepsEveryPixel) {
    HostImage image;
    image.width = 7;
    image.height = 3;
    // 7 x 3 pixels of 3 bytes make 63 values. The cast wraps them past 255, so byte 22 is 264 -
    // 256 = 8, and neighbouring bytes always differ, which would reveal swapped channels or
    // shifted rows.
    for (int i = 0; i < 7 * 3 * 3; ++i)
        image.rgb.push_back(static_cast<unsigned char>(i * 12));
    qvtest::TempDir dir;
    std::string path = dir.file("x.png");
    std::string error;
    ASSERT_EQ(host_WritePng(path.c_str(), image, &error), 0) << error;
    HostImage back;
    ASSERT_EQ(host_ReadPng(path.c_str(), &back, &error), 0) << error;
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.rgb, image.rgb);
    EXPECT_EQ(host_PixelAt(back, 1, 0), 0x24303C);  // bytes 3, 4 and 5: 36, 48, 60
    // Valid x runs from 0 to 6. Outside the picture the answer is -1, which no colour from 0 to
    // 0xFFFFFF can equal.
    EXPECT_EQ(host_PixelAt(back, 7, 0), -1);
    EXPECT_EQ(host_PixelAt(back, 0, -1), -1);
}

TEST(Png, ReportsFailures) {
    HostImage image;
    image.width = 1;
    image.height = 1;
    image.rgb = {1, 2, 3};
    std::string error;
    EXPECT_EQ(host_WritePng("/no/such/folder/x.png", image, &error), -1);
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    qvtest::TempDir dir;
    image.rgb.pop_back();  // the size does not match
    // One pixel needs 3 bytes and only 2 are left, so the write must fail although the folder can
    // be written.
    EXPECT_EQ(host_WritePng(dir.file("x.png").c_str(), image, &error), -1);
    HostImage back;
    // This file exists but is a PPM, so it is the content that has to be refused.
    EXPECT_EQ(host_ReadPng(qvtest::fixture("pnm/colours.ppm").c_str(), &back, &error), -1);
    EXPECT_NE(error.find("cannot read"), std::string::npos);
}

}  // namespace
