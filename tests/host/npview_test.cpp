// npview as a program: its options and exit codes with the fake plug-in, and ./show.sh's command
// run on a committed fixture through the real plug-in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "host/host.h"
#include "tests/support/support.h"

namespace {

// Runs the npview program through the shell in a temporary folder and checks its exit status, its
// output and the PNG it leaves there. Each command goes through run(), which changes into the
// folder first, so relative output names land where the tests look for them. Most tests load the
// fake plug-in, whose single colour makes the expected pixels known. The last one, built only when
// a real plug-in path is defined, takes the command that show.sh prints in a dry run and compares
// the picture with a separate decode of the fixture.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    // Stays -1 when the command did not exit normally, for example when a signal ended it.
    int status = -1;
    std::string out, err;
};

// Runs a command line in `dir`, capturing its output.
Outcome run(const qvtest::TempDir& dir, const std::vector<std::string>& argv,
            const std::string& env = "") {
    // `env` goes in unquoted, so that a prefix such as QVHOME='/x' works as an assignment for this
    // one command; the caller must quote its value. If cd fails, && keeps the program from
    // running.
    std::string cmd = "cd " + quote(dir.path()) + " && " + env;
    for (const std::string& a : argv)
        cmd += " " + quote(a);
    cmd += " >" + quote(dir.file("stdout.txt")) + " 2>" + quote(dir.file("stderr.txt"));
    Outcome r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    r.out = slurp(dir.file("stdout.txt"));
    r.err = slurp(dir.file("stderr.txt"));
    // The texts are already in `r`, so a second run in the same folder starts without old
    // captures.
    std::remove(dir.file("stdout.txt").c_str());
    std::remove(dir.file("stderr.txt").c_str());
    return r;
}

// Tries to open the file for reading, so one that cannot be read counts as missing.
bool exists(const std::string& path) {
    return std::ifstream(path).good();
}

// Without --out the name comes from the picture: colours.ppm gives colours.png in the working
// folder. Unequal sides, 7 and 5, would show a swapped width and height.
TEST(Npview, WritesTheWindowToThePngNamedAfterTheFile) {
    qvtest::TempDir dir;
    Outcome r = run(dir, {QV_NPVIEW_PATH, "--plugin", QV_FAKE_PLUGIN_PATH, "--size", "7x5",
                          "--attr", "colour=204060", qvtest::fixture("pnm/colours.ppm")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    HostImage image;
    ASSERT_EQ(host_ReadPng(dir.file("colours.png").c_str(), &image), 0);
    EXPECT_EQ(image.width, 7);
    EXPECT_EQ(image.height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(host_PixelAt(image, x, y), 0x204060);
    std::remove(dir.file("colours.png").c_str());
}

TEST(Npview, HelpListsEveryOption) {
    qvtest::TempDir dir;
    Outcome r = run(dir, {QV_NPVIEW_PATH, "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--size WxH", "--attr NAME=VALUE", "--full", "--mime TYPE", "--block N", "--script FILE",
          "--out FILE.png", "--resize WxH", "--depth 8|32", "--help"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// `name` becomes part of the test's name, so it must be unique and made of letters and digits.
// Status 2 marks a faulty command line, 1 a failure in the work itself.
struct Failure {
    const char* name;
    std::vector<std::string> args;  // after --plugin FAKE
    int status;
    const char* message;
};

// GoogleTest finds this overload by its name and prints the case with it, instead of a dump of
// bytes.
void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.name;
}

class NpviewFailures : public testing::TestWithParam<Failure> {};

TEST_P(NpviewFailures, GoToStderrWithANonZeroExitAndNoPng) {
    qvtest::TempDir dir;
    std::vector<std::string> argv = {QV_NPVIEW_PATH, "--plugin", QV_FAKE_PLUGIN_PATH};
    // Written for every case, though only ScriptLine names it.
    qvtest::writeFile(dir.file("bad.txt"), std::string("paint\njump 1 2\n"));
    // "@ppm" and "@pgm" stand for fixture paths, which are filled in here when the test runs.
    for (const std::string& a : GetParam().args)
        argv.push_back(a == "@ppm"   ? qvtest::fixture("pnm/colours.ppm")
                       : a == "@pgm" ? qvtest::fixture("pnm/grey15.pgm")
                                     : a);
    Outcome r = run(dir, argv);
    EXPECT_EQ(r.status, GetParam().status);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // Both names are checked because the default follows the picture, while some cases pass --out
    // out.png.
    EXPECT_FALSE(exists(dir.file("colours.png")));
    EXPECT_FALSE(exists(dir.file("out.png")));
}

// NoMime uses the PGM fixture because the fake plug-in registers only ppm, gif, tif and tiff.
INSTANTIATE_TEST_SUITE_P(
    Cases, NpviewFailures,
    testing::Values(
        Failure{"NoFile", {}, 2, "npview: no file given"},
        Failure{"UnknownOption", {"--zoom", "@ppm"}, 2, "npview: unknown option --zoom"},
        Failure{"BadSize", {"--size", "80", "@ppm"}, 2, "--size needs WxH"},
        Failure{"ZeroSize", {"--size", "0x10", "@ppm"}, 2, "--size needs WxH"},
        Failure{"BadAttr", {"--attr", "=x", "@ppm"}, 2, "--attr needs NAME=VALUE"},
        Failure{"BadBlock", {"--block", "-1", "@ppm"}, 2, "--block needs a positive number"},
        Failure{"MissingValue", {"@ppm", "--out"}, 2, "--out needs a file"},
        Failure{"TwoFiles", {"@ppm", "@ppm"}, 2, "only one file"},
        Failure{"MissingFile", {"nothing.ppm"}, 1, "npview: cannot open nothing.ppm"},
        Failure{"NoMime", {"--out", "out.png", "@pgm"}, 1, "no MIME type is registered"},
        Failure{"BadScript", {"--script", "none.txt", "@ppm"}, 1, "cannot read the script"},
        Failure{"ScriptLine",
                {"--script", "bad.txt", "@ppm"},
                1,
                "npview: bad.txt: line 2: unknown event 'jump'"},
        Failure{"Unwritable", {"--out", "/no/such/dir/x.png", "@ppm"}, 1, "cannot write"}),
    [](const testing::TestParamInfo<Failure>& info) { return info.param.name; });

#ifdef QV_PLUGIN_PATH
// The independent decode of a plain PPM fixture (P3), samples scaled to 0..255.
HostImage readPlainPpm(const std::string& path) {
    std::ifstream in(path);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    HostImage image;
    // Other formats return an image left at its defaults, which the size checks in the caller then
    // catch.
    if (magic != "P3" || max <= 0 || max > 255) return image;
    image.width = w;
    image.height = h;
    // Adding max / 2 rounds to the nearest value: with max 4, a sample of 1 gives (255 + 2) / 4 =
    // 64, where plain division gives 63. A file that ends early leaves rgb short.
    for (int i = 0, v = 0; i < w * h * 3 && in >> v; ++i)
        image.rgb.push_back(static_cast<unsigned char>((v * 255 + max / 2) / max));
    return image;
}

// ./show.sh's own command for a fixture (its dry run, with further npview options), run with
// this build's npview.
Outcome runShowSh(qvtest::TempDir& dir, const std::string& fixture,
                  const std::vector<std::string>& options = {}) {
    std::vector<std::string> show = {std::string(QV_SOURCE_DIR) + "/show.sh", "--dry-run", fixture};
    show.insert(show.end(), options.begin(), options.end());
    Outcome dry = run(dir, show);
    EXPECT_EQ(dry.status, 0) << dry.err;
    std::vector<std::string> lines;
    std::istringstream text(dry.out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    if (lines.size() < 3 || lines[0].rfind("QVHOME=", 0) != 0 || lines.back() != fixture) {
        ADD_FAILURE() << "unexpected dry run: " << dry.out;
        return dry;
    }
    std::vector<std::string> argv(lines.begin() + 1, lines.end());
    argv[0] = QV_NPVIEW_PATH;  // this build's, not the release tree's
    return run(dir, argv, "QVHOME=" + quote(dir.path()));
}

// The 5 x 3 picture fitted into the embedded 800 x 600 window is scaled 160 times and centred,
// 60 white rows above and below.
TEST(ShowSh, ShowsACommittedFixtureFitted) {
    qvtest::TempDir dir;
    Outcome r = runShowSh(dir, qvtest::fixture("pnm/colour15.ppm"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");

    HostImage shown, decode = readPlainPpm(qvtest::fixture("pnm/colour15.plain.ppm"));
    ASSERT_EQ(decode.width, 5);
    ASSERT_EQ(decode.height, 3);
    ASSERT_EQ(host_ReadPng(dir.file("colour15.png").c_str(), &shown), 0);
    ASSERT_EQ(shown.width, 800);
    ASSERT_EQ(shown.height, 600);
    int wrong = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            bool inside = y >= 60 && y < 540;
            long want = inside ? host_PixelAt(decode, x / 160, (y - 60) / 160) : 0xFFFFFF;
            if (host_PixelAt(shown, x, y) != want && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex
                              << host_PixelAt(shown, x, y) << " instead of " << want;
        }
    EXPECT_EQ(wrong, 0);
    std::remove(dir.file("colour15.png").c_str());
}

// A file the plug-in cannot show: the window written is its background, and the status line
// saying why is printed.
TEST(ShowSh, SaysWhyAFileShowsNothing) {
    qvtest::TempDir dir;
    Outcome r = runShowSh(dir, qvtest::fixture("sun/rgb24.ras"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "npview: cannot show rgb24.ras: unsupported kind of Sun raster file\n");
    HostImage shown;
    ASSERT_EQ(host_ReadPng(dir.file("rgb24.png").c_str(), &shown), 0);
    EXPECT_EQ(host_PixelAt(shown, 400, 300), 0xFFFFFF);
    std::remove(dir.file("rgb24.png").c_str());
}
// The same through a script of `lines`, written as script.txt in `dir`.
Outcome runScript(qvtest::TempDir& dir, const std::string& fixture, const std::string& lines,
                  std::vector<std::string> options = {}) {
    qvtest::writeFile(dir.file("script.txt"), lines);
    options.insert(options.end(), {"--script", dir.file("script.txt")});
    return runShowSh(dir, fixture, options);
}

// The box around the image's pixels that are not white; empty when there are none.
RECT inkBox(const HostImage& image) {
    RECT box = {image.width, image.height, 0, 0};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (host_PixelAt(image, x, y) != 0xFFFFFF) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

struct MenuCase {
    const char* name;
    const char* item;
    bool flipped;         // the choice took effect
    const char* message;  // on stderr when the step fails
};

void PrintTo(const MenuCase& c, std::ostream* os) {
    *os << c.name;
}

class NpviewMenu : public testing::TestWithParam<MenuCase> {};

// Vertical Flip chosen by id or by text turns colour15 upside down in the window; an item the
// menu lacks ends the session with the script line.
TEST_P(NpviewMenu, ChoosesAContextMenuItem) {
    const MenuCase& c = GetParam();
    qvtest::TempDir dir;
    Outcome r = runScript(dir, qvtest::fixture("pnm/colour15.ppm"),
                          std::string("menu 400 300 ") + c.item + "\n");
    if (c.message) {
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    HostImage shown, decode = readPlainPpm(qvtest::fixture("pnm/colour15.plain.ppm"));
    ASSERT_EQ(host_ReadPng(dir.file("colour15.png").c_str(), &shown), 0);
    ASSERT_EQ(decode.height, 3);
    int wrong = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            if (host_PixelAt(shown, i * 160 + 80, 60 + j * 160 + 80) !=
                host_PixelAt(decode, i, c.flipped ? 2 - j : j))
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Items, NpviewMenu,
    testing::Values(MenuCase{"ById", "1018", true, nullptr},
                    MenuCase{"ByText", "vertical flip", true, nullptr},
                    MenuCase{"Missing", "Upside Down", false,
                             "line 1: the context menu has no item 'Upside Down'"}),
    [](const testing::TestParamInfo<MenuCase>& info) { return info.param.name; });

// Save this Image as... answered with a path writes the picture's file there; cancelled, nothing.
TEST(NpviewDialog, AnswersTheSaveAsDialog) {
    for (bool cancel : {false, true}) {
        qvtest::TempDir dir;
        std::string saved = dir.file("saved.ppm");
        Outcome r = runScript(dir, qvtest::fixture("pnm/colour15.ppm"),
                              "dialog " + (cancel ? std::string("cancel") : saved) +
                                  "\nmenu 5 5 Save this Image as...\n");
        ASSERT_EQ(r.status, 0) << r.err;
        if (cancel)
            EXPECT_FALSE(exists(saved));
        else
            EXPECT_EQ(qvtest::readFile(saved),
                      qvtest::readFile(qvtest::fixture("pnm/colour15.ppm")));
    }
}

// Embedded, cells.ppm (28 x 20) fills the width of the rectangle and is centred in it; the full
// page fills the page's width (1275 x 1650 at first) and is centred down it.
TEST(NpviewPrint, WritesThePrintedPage) {
    qvtest::TempDir dir;
    Outcome r = runScript(dir, qvtest::fixture("plugin/cells.ppm"),
                          "print 100 200 400 300 embedded.png\nprint full full.png\n");
    ASSERT_EQ(r.status, 0) << r.err;
    struct {
        const char* file;
        RECT area;
    } pages[] = {{"embedded.png", {100, 200, 500, 500}}, {"full.png", {0, 0, 1275, 1650}}};
    for (const auto& p : pages) {
        HostImage page;
        ASSERT_EQ(host_ReadPng(dir.file(p.file).c_str(), &page), 0) << p.file;
        EXPECT_EQ(page.width, 1275);
        EXPECT_EQ(page.height, 1650);
        RECT ink = inkBox(page);
        EXPECT_EQ(ink.left, p.area.left) << p.file;
        EXPECT_EQ(ink.right, p.area.right) << p.file;
        EXPECT_LE(std::abs((ink.top - p.area.top) - (p.area.bottom - ink.bottom)), 1) << p.file;
        EXPECT_GT(ink.top, p.area.top) << p.file;
    }
}

// The clipboard before and after Copy this Image Location.
TEST(NpviewClipboard, PrintsTheTextFormatsAndText) {
    qvtest::TempDir dir;
    Outcome r = runScript(dir, qvtest::fixture("pnm/colour15.ppm"),
                          "clipboard\nmenu 5 5 1009\nclipboard\n");
    ASSERT_EQ(r.status, 0) << r.err;
    char* real = realpath(qvtest::fixture("pnm/colour15.ppm").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(r.out,
              "clipboard: empty\nclipboard: CF_TEXT\nCF_TEXT: file://" + std::string(real) + "\n");
    std::free(real);
}

// Made 80 x 60 and resized to 120 x 90 before the stream, the 5 x 3 picture is fitted to the
// new size: scaled 24 times, 9 white rows above and below.
TEST(NpviewResize, FitsThePictureToTheSizeBeforeTheStream) {
    qvtest::TempDir dir;
    Outcome r = runShowSh(dir, qvtest::fixture("pnm/colour15.ppm"),
                          {"--size", "80x60", "--resize", "120x90"});
    ASSERT_EQ(r.status, 0) << r.err;
    HostImage shown, decode = readPlainPpm(qvtest::fixture("pnm/colour15.plain.ppm"));
    ASSERT_EQ(host_ReadPng(dir.file("colour15.png").c_str(), &shown), 0);
    ASSERT_EQ(shown.width, 120);
    ASSERT_EQ(shown.height, 90);
    int wrong = 0;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            bool inside = y >= 9 && y < 81;
            long want = inside ? host_PixelAt(decode, x / 24, (y - 9) / 24) : 0xFFFFFF;
            if (host_PixelAt(shown, x, y) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// A photograph on a 32-bit display shows more colours than an 8-bit display's palette holds.
TEST(NpviewDepth, ShowsAtMostAPaletteOfColoursAtEightBits) {
    for (const char* depth : {"8", "32"}) {
        qvtest::TempDir dir;
        Outcome r = runShowSh(dir, qvtest::fixture("jpeg/baseline.jpg"), {"--depth", depth});
        ASSERT_EQ(r.status, 0) << r.err;
        HostImage shown;
        ASSERT_EQ(host_ReadPng(dir.file("baseline.png").c_str(), &shown), 0);
        std::set<long> colours;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                colours.insert(host_PixelAt(shown, x, y));
        if (std::string(depth) == "8")
            EXPECT_LE(colours.size(), 256u);
        else
            EXPECT_GT(colours.size(), 256u);
    }
}
#endif

}  // namespace
