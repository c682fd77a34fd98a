// Scrolling a picture shown at actual size: every scroll shows the next part of the picture,
// turned and flipped as shown, with every pixel reachable beside the scroll bars.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/plugin/instance_session.h"

namespace plugintest {
namespace {

constexpr char kPpm[] = "image/x-portable-pixmap";
// 80 x 80 less the two 16-pixel bars.
constexpr int kWindow = 80, kShown = 64;
constexpr int kWidth = 128, kHeight = 192;

// The colour of picture pixel (x, y): red the column, green the row.
long colourAt(int x, int y) {
    return (static_cast<long>(x) << 16) | (static_cast<long>(y) << 8) | 0x4d;
}

std::string makePicture() {
    std::string text = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            long rgb = colourAt(x, y);
            text += static_cast<char>(rgb >> 16);
            text += static_cast<char>((rgb >> 8) & 0xff);
            text += static_cast<char>(rgb & 0xff);
        }
    return text;
}

struct Turn {
    const char* name;
    const char* rotation;
    bool vflip;
};

// The picture as shown: turned counter-clockwise by the rotation, then flipped top to bottom.
struct Shown {
    Turn turn;
    int width() const { return quarter() ? kHeight : kWidth; }
    int height() const { return quarter() ? kWidth : kHeight; }
    bool quarter() const {
        return std::string(turn.rotation) == "90" || std::string(turn.rotation) == "270";
    }
    long at(int x, int y) const {
        std::string r = turn.rotation;
        if (turn.vflip) y = height() - 1 - y;
        int px = x, py = y;
        if (r == "90") {
            px = kWidth - 1 - y;
            py = x;
        } else if (r == "180") {
            px = kWidth - 1 - x;
            py = kHeight - 1 - y;
        } else if (r == "270") {
            px = y;
            py = kHeight - 1 - x;
        }
        return colourAt(px, py);
    }
};

class ActualSizeScroll : public Session, public ::testing::WithParamInterface<Turn> {
  protected:
    void ShowTurned() {
        picture_ = pictures_.file("ramp.ppm");
        qvtest::writeFile(picture_, makePicture());
        Attrs attrs = {{"actualsize", "true"}, {"rotation", GetParam().rotation}};
        if (GetParam().vflip) attrs.push_back({"vflip", "true"});
        Show(picture_, kPpm, kWindow, kWindow, attrs);
    }

    void Scroll(bool horizontal, int code, int pos = 0) {
        host_Scroll(host, horizontal, code, pos);
        host_Pump(host);
    }

    // The window shows the shown picture's kShown x kShown part from (ox, oy).
    void ExpectPart(int ox, int oy, const char* step) {
        Shown shown{GetParam()};
        HostImage got = Pixels();
        ASSERT_EQ(got.width, kShown) << step;
        ASSERT_EQ(got.height, kShown) << step;
        int differ = 0;
        std::string report;
        for (int y = 0; y < kShown; ++y)
            for (int x = 0; x < kShown; ++x) {
                long want = shown.at(ox + x, oy + y), have = host_PixelAt(got, x, y);
                if (want == have) continue;
                if (++differ <= 3)
                    report += "(" + std::to_string(x) + "," + std::to_string(y) + ") want " +
                              std::to_string(want) + " got " + std::to_string(have) + "; ";
            }
        EXPECT_EQ(differ, 0) << step << " from (" << ox << "," << oy << "): " << report;
    }

    std::string picture_;

  private:
    qvtest::TempDir pictures_;
};

TEST_P(ActualSizeScroll, EveryScrollShowsTheNextPart) {
    ShowTurned();
    Shown shown{GetParam()};
    // To the first part along both bars, wherever the turn put the picture's first pixel.
    Scroll(true, SB_THUMBTRACK, 0);
    Scroll(false, SB_THUMBTRACK, 0);
    ExpectPart(0, 0, "thumbs at 0");
    // A page is the shown span: half the 128-pixel side, a third of the 192-pixel one.
    Scroll(true, SB_PAGEDOWN);
    ExpectPart(kShown, 0, "page right");
    Scroll(false, SB_PAGEDOWN);
    ExpectPart(kShown, kShown, "page down");
    Scroll(false, SB_PAGEDOWN);
    // The last page ends at the picture's edge: every row is reachable.
    ExpectPart(kShown, shown.height() - kShown, "page down again");
    Scroll(true, SB_PAGEUP);
    ExpectPart(0, shown.height() - kShown, "page left");
    // The thumb at 40 of 0..64 starts the part at 40 * (64 - page) / 64 of the bar, in whole
    // bar units: 19 of 64 (page 33) on a 128-pixel side, 26 of 64 (page 22) on a 192-pixel one.
    Scroll(true, SB_THUMBTRACK, 40);
    int ox = shown.width() == kWidth ? 38 : 78;
    ExpectPart(ox, shown.height() - kShown, "thumb");
}

INSTANTIATE_TEST_SUITE_P(Turns, ActualSizeScroll,
                         ::testing::Values(Turn{"Upright", "0", false}, Turn{"Quarter", "90", false},
                                           Turn{"Half", "180", false},
                                           Turn{"ThreeQuarters", "270", false},
                                           Turn{"Flipped", "0", true},
                                           Turn{"QuarterFlipped", "90", true}),
                         [](const ::testing::TestParamInfo<Turn>& info) {
                             return info.param.name;
                         });

class ZoomedScroll : public Session {
  protected:
    qvtest::TempDir pictures_;
};

// A zoom area shows the bars: the picture is laid out beside them, so paging to the end shows
// its last row and column in the window's last pixels.
TEST_F(ZoomedScroll, PagingToTheEndShowsTheLastPixel) {
    std::string picture = pictures_.file("ramp.ppm");
    qvtest::writeFile(picture, makePicture());
    Show(picture, kPpm, kWindow, kWindow, {{"zoomarea", "13,0,33,20"}});
    for (int i = 0; i < 8; ++i) {
        host_Scroll(host, true, SB_PAGEDOWN, 0);
        host_Scroll(host, false, SB_PAGEDOWN, 0);
    }
    host_Pump(host);
    HostImage got = Pixels();
    ASSERT_EQ(got.width, kShown);
    ASSERT_EQ(got.height, kShown);
    EXPECT_EQ(host_PixelAt(got, kShown - 1, kShown - 1), colourAt(kWidth - 1, kHeight - 1));
}

}  // namespace
}  // namespace plugintest
