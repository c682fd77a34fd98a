// Transparent pixels of GIF and PNG files show the window's white on every road to the window:
// streamed or fetched as a file, at actual size, turned, and on an 8-bit display.
#include "tests/plugin/decoded_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

struct TransparentCase {
    const char* name;
    const char* file;
    const char* decode;  // laid over white by an independent decoder
    const char* mime;
};

// How the picture reaches the window.
enum class Road { ActualSize, Turned, EightBitDisplay };

struct Shown {
    TransparentCase file;
    Road road;
};

void PrintTo(const Shown& c, std::ostream* os) {
    *os << c.file.file << " road " << int(c.road);
}

class TransparentPixels : public Session, public ::testing::WithParamInterface<Shown> {};

// The decode as the window would show it: turned a quarter counter-clockwise on request.
HostImage readDecode(const std::string& path, bool turned) {
    HostImage image;
    if (path.ends_with(".plain.pnm")) {
        image = readPlainMap(path);
    } else {
        image = FromNetpbm(qvtest::readNetpbm(path));
    }
    if (!turned) return image;
    HostImage out;
    out.width = image.height;
    out.height = image.width;
    out.rgb.resize(image.rgb.size());
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.rgb[(std::size_t(image.width - 1 - x) * out.width + y) * 3 + c] =
                    image.rgb[(std::size_t(y) * image.width + x) * 3 + c];
    return out;
}

// The top left corner of the pixels that are not white.
std::pair<int, int> cornerOfColour(const HostImage& image) {
    int left = image.width, top = image.height;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (host_PixelAt(image, x, y) != kWhite) {
                left = std::min(left, x);
                top = std::min(top, y);
            }
    return {left, top};
}

TEST_P(TransparentPixels, ShowTheWindowBackground) {
    const Shown& c = GetParam();
    HostImage want = readDecode(qvtest::fixture(c.file.decode), c.road == Road::Turned);
    if (c.road == Road::EightBitDisplay) desk_SetDisplayDepth(8);
    Attrs attrs = {{"actualsize", "true"}};
    if (c.road == Road::Turned) attrs.push_back({"rotation", "90"});
    Show(qvtest::fixture(c.file.file), c.file.mime, 80, 60, attrs, 7);
    HostImage got = Pixels();
    // At actual size the picture starts at the window's corner; where a turned one lies is the
    // layout's matter: their coloured parts are made to meet.
    int dx = 0, dy = 0;
    if (c.road == Road::Turned) {
        const auto [wantLeft, wantTop] = cornerOfColour(want);
        const auto [gotLeft, gotTop] = cornerOfColour(got);
        dx = gotLeft - wantLeft;
        dy = gotTop - wantTop;
    }
    int transparent = 0, wrong = 0;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const long rgb = host_PixelAt(want, x, y);
            const long shown = host_PixelAt(got, x + dx, y + dy);
            if (rgb == kWhite) {
                ++transparent;
                wrong += shown != kWhite;
            } else if (c.road != Road::EightBitDisplay) {
                // On 8 bits the other colours come from the display's palette.
                wrong += shown != rgb;
            }
        }
    EXPECT_GT(transparent, 0);
    // An 8-bit display diffuses each pixel's rounding error into its neighbours, which may
    // tint a few transparent pixels beside coloured ones; the stored colour would show in all.
    EXPECT_LE(wrong, c.road == Road::EightBitDisplay ? transparent / 50 : 0);
}

const TransparentCase kFiles[] = {
    {"Gif", "gif/transparent.gif", "gif/transparent.plain.pnm", "image/gif"},
    {"PalettePng", "png/pal2-trns.png", "png/pal2-trns.white.pnm", "image/png"},
    {"ColourKeyPng", "png/rgb8-trns.png", "png/rgb8-trns.white.pnm", "image/png"},
};

std::vector<Shown> shownCases() {
    std::vector<Shown> cases;
    for (const TransparentCase& file : kFiles)
        for (Road road : {Road::ActualSize, Road::Turned, Road::EightBitDisplay})
            cases.push_back({file, road});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Shown>& info) {
    static const char* const roads[] = {"ActualSize", "Turned", "EightBit"};
    return std::string(info.param.file.name) + roads[int(info.param.road)];
}

INSTANTIATE_TEST_SUITE_P(Files, TransparentPixels, ::testing::ValuesIn(shownCases()), caseName);

}  // namespace
}  // namespace plugintest
