#include "plugin/zoom_cursors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace zoomcur;

unsigned u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return u16(b, at) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}

}  // namespace

// The .cur file the Windows resources are compiled from holds the planes the stand-in shows:
// the directory and bitmap header a resource compiler reads, and both planes bottom row first.
TEST(ZoomCursorFile, HoldsThePlanesBottomUp) {
    struct Case {
        const Plane& andPlane;
        const Plane& xorPlane;
    } cases[] = {{kZoomInAnd, kZoomInXor}, {kZoomOutAnd, kZoomOutXor}};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> file = cursorFile(c.andPlane, c.xorPlane);
        ASSERT_EQ(file.size(), 22u + 40 + 8 + 2 * sizeof(Plane));
        EXPECT_EQ(u16(file, 2), 2u);  // a cursor
        EXPECT_EQ(u16(file, 4), 1u);  // one image
        EXPECT_EQ(file[6], kSize);
        EXPECT_EQ(file[7], kSize);
        EXPECT_EQ(u16(file, 10), static_cast<unsigned>(kHotspotX));
        EXPECT_EQ(u16(file, 12), static_cast<unsigned>(kHotspotY));
        EXPECT_EQ(u32(file, 14), file.size() - 22);
        EXPECT_EQ(u32(file, 18), 22u);
        EXPECT_EQ(u32(file, 22), 40u);
        EXPECT_EQ(u32(file, 30), 2u * kSize);   // XOR over AND
        EXPECT_EQ(u16(file, 36), 1u);           // one bit a pixel
        EXPECT_EQ(u32(file, 66), 0x00FFFFFFu);  // palette entry 1 is white
        const std::size_t xorAt = 70, andAt = xorAt + sizeof(Plane);
        for (int y = 0; y < kSize; ++y) {
            for (int b = 0; b < kRowBytes; ++b) {
                const std::size_t row = static_cast<std::size_t>(kSize - 1 - y) * kRowBytes + b;
                EXPECT_EQ(file[xorAt + row], c.xorPlane[y * kRowBytes + b]) << y;
                EXPECT_EQ(file[andAt + row], c.andPlane[y * kRowBytes + b]) << y;
            }
        }
    }
}
