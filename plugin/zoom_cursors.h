// The two zoom cursors as pictures: 32 x 32 magnifiers drawn by rule, their AND and XOR planes,
// and the same cursors as .cur files. The Linux stand-in's resource block takes the planes; the
// Windows resource script takes the files, which tools/make_cursor_files.cpp writes at build
// time, so both builds show the same cursors.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zoomcur {

// One bit a pixel, 4 bytes a row, top row first.
constexpr int kSize = 32;
constexpr int kRowBytes = kSize / 8;
using Plane = std::array<std::uint8_t, kSize * kRowBytes>;

// The hot spot: in the glass, above the sign.
constexpr int kHotspotX = 16;
constexpr int kHotspotY = 5;

enum class Ink { Clear, Black, White };

// A magnifier: a round lens (white glass, black rim) with its centre at (16, 10), a handle down
// to the right, and a plus or minus sign in the glass.
constexpr Ink magnifierInk(int x, int y, bool plus) {
    int dx = x - 16, dy = y - 10;
    int d2 = dx * dx + dy * dy;
    bool sign = (dy == 0 && dx >= -4 && dx <= 4) || (plus && dx == 0 && dy >= -4 && dy <= 4);
    if (d2 <= 6 * 6) return sign ? Ink::Black : Ink::White;
    if (d2 <= 9 * 9) return Ink::Black;
    // The handle: a thick diagonal from the rim to the lower right.
    int along = x + y, across = x - y;
    if (along >= 39 && along <= 58 && across >= 3 && across <= 9) return Ink::Black;
    return Ink::Clear;
}

// AND 1 keeps the screen; with AND 0 the XOR bit gives white (1) or black (0).
constexpr Plane makePlane(bool plus, bool andPlane) {
    Plane plane{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            Ink ink = magnifierInk(x, y, plus);
            bool bit = andPlane ? ink == Ink::Clear : ink == Ink::White;
            if (bit) plane[y * kRowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return plane;
}

constexpr Plane kZoomInAnd = makePlane(true, true);
constexpr Plane kZoomInXor = makePlane(true, false);
constexpr Plane kZoomOutAnd = makePlane(false, true);
constexpr Plane kZoomOutXor = makePlane(false, false);

// A .cur file of one monochrome image: the directory, a BITMAPINFOHEADER of twice the height
// (XOR plane over AND plane), a black and white palette, then both planes bottom row first.
inline std::vector<std::uint8_t> cursorFile(const Plane& andPlane, const Plane& xorPlane) {
    std::vector<std::uint8_t> out;
    auto u16 = [&out](unsigned v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    auto u32 = [&u16](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    constexpr std::uint32_t kHeaderBytes = 40, kPaletteBytes = 8;
    constexpr std::uint32_t kImageBytes = kHeaderBytes + kPaletteBytes + 2 * sizeof(Plane);
    constexpr std::uint32_t kDirectoryBytes = 6 + 16;
    u16(0);  // directory: reserved, type 2 (cursor), one image
    u16(2);
    u16(1);
    out.push_back(kSize);  // entry: width, height, colours, reserved, hot spot, size, offset
    out.push_back(kSize);
    out.push_back(0);
    out.push_back(0);
    u16(kHotspotX);
    u16(kHotspotY);
    u32(kImageBytes);
    u32(kDirectoryBytes);
    u32(kHeaderBytes);  // BITMAPINFOHEADER
    u32(kSize);
    u32(2 * kSize);
    u16(1);  // planes
    u16(1);  // bits a pixel
    u32(0);  // BI_RGB
    u32(2 * sizeof(Plane));
    for (int i = 0; i < 4; ++i)
        u32(0);       // resolution, colours used and important
    u32(0x00000000);  // black
    u32(0x00FFFFFF);  // white
    for (const Plane* plane : {&xorPlane, &andPlane})
        for (int y = kSize - 1; y >= 0; --y)
            for (int b = 0; b < kRowBytes; ++b)
                out.push_back((*plane)[y * kRowBytes + b]);
    return out;
}

}  // namespace zoomcur
