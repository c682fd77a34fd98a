// Device-independent bitmaps: SetDIBits, GetDIBits and StretchDIBits at every depth in both row
// orders, palette-index colour tables, the 8-bit display, and blits between DCs.
#include <cstring>
#include <vector>

#include "tests/platform/win32/gdi_fixture.h"

namespace {

// A BITMAPINFO with its colour table, and rows of pixel data.
struct Dib {
    // Header and colour table share one block because the GDI calls take a single BITMAPINFO
    // pointer and expect the table right behind the header. The vector is of bytes since the
    // table's length and entry size differ from test to test.
    std::vector<unsigned char> info;
    std::vector<unsigned char> bits;
    // Bytes from one stored row to the next, padding included.
    int stride = 0;
    // The pointer goes stale once `info` is reassigned or resized; fetch it again after that.
    BITMAPINFO* bmi() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
};

// Builds an all-zero image with a zeroed table. `tableEntrySize` is 4 for RGBQUAD entries
// (DIB_RGB_COLORS) and 2 for WORD palette indexes (DIB_PAL_COLORS); `height` is given positive and
// `topDown` decides its sign in the header.
Dib makeDib(int width, int height, int bpp, bool topDown, int tableEntries, int tableEntrySize) {
    Dib d;
    d.info.assign(sizeof(BITMAPINFOHEADER) + static_cast<size_t>(tableEntries) * tableEntrySize, 0);
    BITMAPINFOHEADER& h = d.bmi()->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    // A negative height is how a DIB says that its first stored row is the top one.
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bpp);
    h.biCompression = BI_RGB;
    // DIB rows are padded to a multiple of four bytes. Five pixels at 24 bits are 120 bits: (120 +
    // 31) / 32 = 4, times 4 gives 16 bytes, 15 of colour and one of padding.
    d.stride = ((width * bpp + 31) / 32) * 4;
    // The zero fill is needed by putPixel, which ORs 1-bit and 4-bit pixels into their byte.
    d.bits.assign(static_cast<size_t>(d.stride) * height, 0);
    return d;
}

// Only for tables of 4-byte entries. RGBQUAD stores blue first while COLORREF has red in its low
// byte, hence the swap.
void setTableColor(Dib& d, int i, COLORREF c) {
    RGBQUAD q = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
    std::memcpy(d.info.data() + sizeof(BITMAPINFOHEADER) + 4 * i, &q, 4);
}

// Writes pixel (x, y) of the image (y from the top) as `value`: an index below 16 bits, else the
// colour.
void putPixel(Dib& d, int x, int y, unsigned value) {
    const BITMAPINFOHEADER& h = d.bmi()->bmiHeader;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    // Stored row of image row y: in a bottom-up image of height 3 the top row, y = 0, is stored as
    // row 2.
    int row = h.biHeight < 0 ? y : height - 1 - y;
    unsigned char* p = d.bits.data() + static_cast<size_t>(row) * d.stride;
    switch (h.biBitCount) {
        case 1:
            // The leftmost pixel sits in the highest bit: x = 0 shifts by 7, x = 4 by 3. ORing can
            // set a bit but not clear one, so a pixel may be written only once.
            p[x / 8] |= static_cast<unsigned char>((value & 1) << (7 - x % 8));
            break;
        case 4:
            // Two pixels share a byte, the even x in the high four bits. This too relies on the
            // byte having started at zero.
            p[x / 2] |= static_cast<unsigned char>((value & 15) << (x % 2 ? 0 : 4));
            break;
        case 8:
            p[x] = static_cast<unsigned char>(value);
            break;
        case 16: {
            // A 16-bit BI_RGB pixel is five bits each of red, green and blue from bit 10 down,
            // with the top bit unused. Pure red, 255, becomes 31 << 10 = 0x7C00.
            unsigned v = ((GetRValue(value) >> 3) << 10) | ((GetGValue(value) >> 3) << 5) |
                         (GetBValue(value) >> 3);
            // Low byte first, as the format requires, whatever the alignment of p.
            p[2 * x] = static_cast<unsigned char>(v);
            p[2 * x + 1] = static_cast<unsigned char>(v >> 8);
            break;
        }
        default: {
            // 3 or 4 bytes a pixel; at 32 bits the fourth byte keeps its zero, which the byte
            // comparison in the round-trip test then expects back.
            int n = h.biBitCount / 8;
            p[n * x] = GetBValue(value);
            p[n * x + 1] = GetGValue(value);
            p[n * x + 2] = GetRValue(value);
        }
    }
}

// Reads back what putPixel wrote, as a colour through the DIB's own RGB table.
COLORREF colorAt(Dib& d, int x, int y) {
    const BITMAPINFOHEADER& h = d.bmi()->bmiHeader;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    int row = h.biHeight < 0 ? y : height - 1 - y;
    const unsigned char* p = d.bits.data() + static_cast<size_t>(row) * d.stride;
    // Turns a blue-first RGBQUAD into a COLORREF, the reverse of setTableColor; it does not suit a
    // table of 2-byte indexes.
    auto table = [&](unsigned i) {
        const unsigned char* q = d.info.data() + sizeof(BITMAPINFOHEADER) + 4 * i;
        return RGB(q[2], q[1], q[0]);
    };
    switch (h.biBitCount) {
        case 1:
            return table((p[x / 8] >> (7 - x % 8)) & 1);
        case 4:
            return table((p[x / 2] >> (x % 2 ? 0 : 4)) & 15);
        case 8:
            return table(p[x]);
        case 16: {
            unsigned v = p[2 * x] | (p[2 * x + 1] << 8);
            // Widens five bits to eight by repeating the top three bits below: 31 becomes 248 | 7
            // = 255 and 16 becomes 128 | 4 = 132, so full intensity stays full.
            auto expand = [](unsigned c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
            return RGB(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
        }
        default: {
            int n = h.biBitCount / 8;
            return RGB(p[n * x + 2], p[n * x + 1], p[n * x]);
        }
    }
}

// 16-bit colours survive the 5-bit round trip: components whose low three bits repeat the top.
COLORREF fiveBit(int r, int g, int b) {
    // Takes 0 to 31 and expands it just as colorAt does. 16 gives 132, and 132 >> 3 is 16 again,
    // so putPixel loses nothing of these colours.
    auto e = [](int c) { return static_cast<BYTE>((c << 3) | (c >> 2)); };
    return RGB(e(r), e(g), e(b));
}

// Serves both as the colour table of the 4-bit source and as its expected pixels; the order is the
// index order.
constexpr COLORREF kVga[16] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
    RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
    RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
    RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
};

// An odd width makes 1-bit and 4-bit rows end inside a byte and 24-bit rows need padding. The 15
// pixels also fit in the sixteen 4-bit indexes without a repeat.
constexpr int kW = 5, kH = 3;

// The expected colour of image pixel (x, y) at each depth; at 8 bits the table holds 20 colours
// that the test realises on an 8-bit display.
COLORREF expectedColor(int bpp, int x, int y) {
    // Runs from 0 to 14 across the image, so that a swapped row or column changes the expected
    // colour at 4 bits and above.
    int i = x + kW * y;
    switch (bpp) {
        case 1:
            return (x + y) % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        case 4:
            return kVga[i % 16];
        case 8:
            // Stays inside a byte for each component: i = 14 gives (140, 157, 42).
            return RGB(10 * i, 255 - 7 * i, 3 * i);
        case 16:
            // fiveBit needs values up to 31, which the remainder ensures for blue: i = 11 gives 33
            // % 32 = 1.
            return fiveBit(i, 31 - i, (3 * i) % 32);
        default:
            // Three different slopes, so exchanged colour channels show up. At i = 3 this is (51,
            // 216, 273 % 256 = 17).
            return RGB(17 * i, 255 - 13 * i, (91 * i) % 256);
    }
}

// The image whose pixels are expectedColor at the given depth. Up to 8 bits the table carries the
// colours and the pixels are indexes; above that the pixels carry them.
Dib sourceDib(int bpp, bool topDown) {
    int entries = bpp == 1 ? 2 : bpp == 4 ? 16 : bpp == 8 ? kW * kH : 0;
    Dib d = makeDib(kW, kH, bpp, topDown, entries, 4);
    // Without this, zero would stand for the full 256 entries and a reader would run past the 15
    // that `info` holds.
    if (bpp == 8) d.bmi()->bmiHeader.biClrUsed = static_cast<DWORD>(entries);
    for (int i = 0; i < entries; ++i)
        setTableColor(d, i,
                      bpp == 1   ? (i ? RGB(255, 255, 255) : RGB(0, 0, 0))
                      : bpp == 4 ? kVga[i]
                                 : expectedColor(8, i % kW, i / kW));
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // At 8 bits the pixel number is also its table index, matching the table loop above,
            // which inverts it with i % kW and i / kW.
            int i = x + kW * y;
            unsigned value = bpp == 1   ? (x + y) % 2
                             : bpp <= 8 ? static_cast<unsigned>(bpp == 4 ? i % 16 : i)
                                        : expectedColor(bpp, x, y);
            putPixel(d, x, y, value);
        }
    return d;
}

struct DepthCase {
    int bpp;
    bool topDown;
};

// GoogleTest finds this by its name and prints the case in failures with it, in place of the
// struct's raw bytes.
void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << c.bpp << (c.topDown ? " top-down" : " bottom-up");
}

class DibRoundTrip : public GdiTest, public ::testing::WithParamInterface<DepthCase> {};

// Takes the image through SetDIBits, reads it back with GetDIBits, then draws it with
// StretchDIBits, checking each pixel after each step. Depth and row order come from the parameter.
TEST_P(DibRoundTrip, SetGetAndStretchKeepEveryPixel) {
    const DepthCase c = GetParam();
    HPALETTE palette = nullptr;
    if (c.bpp == 8) {
        // 8-bit indexes are written against the system palette: realise the colours there.
        desk_SetDisplayDepth(8);
        // LOGPALETTE already contains one entry, so the block has room for one more than is used.
        std::vector<unsigned char> block(sizeof(LOGPALETTE) + kW * kH * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = kW * kH;
        for (int i = 0; i < kW * kH; ++i) {
            COLORREF col = expectedColor(8, i % kW, i / kW);
            // PALETTEENTRY is red first, unlike the RGBQUAD entries of the DIB's own table.
            lp->palPalEntry[i] = {GetRValue(col), GetGValue(col), GetBValue(col), 0};
        }
        palette = CreatePalette(lp);
    }
    // Made after the depth change, so that the DC and its bitmap are created under the 8-bit
    // display.
    HDC dc = Surface(kW, kH);
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    // Realising before the conversion puts the 15 colours into the system palette; otherwise they
    // would be matched to the colours already there.
    if (palette) RealizePalette(dc);
    Dib src = sourceDib(c.bpp, c.topDown);
    SelectObject(dc, old_);  // the bitmap is converted while selected nowhere
    // The result is the number of rows converted, not a flag.
    ASSERT_EQ(SetDIBits(dc, bitmap_, 0, kH, src.bits.data(), src.bmi(), DIB_RGB_COLORS), kH);
    SelectObject(dc, bitmap_);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(Pixel(x, y), expectedColor(c.bpp, x, y)) << x << "," << y;

    // GetDIBits writes a table for depths up to 8 bits, and with biClrUsed zero it may fill 2 to
    // the power of the depth: 2, 16 or 256 entries. The block must have room for them.
    Dib back = makeDib(kW, kH, c.bpp, c.topDown, c.bpp <= 8 ? 1 << c.bpp : 0, 4);
    ASSERT_EQ(GetDIBits(dc, bitmap_, 0, kH, back.bits.data(), back.bmi(), DIB_RGB_COLORS), kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(colorAt(back, x, y), expectedColor(c.bpp, x, y)) << x << "," << y;
    // At 8 bits the returned indexes follow the order of the returned table, which need not be the
    // source's, so colours alone are compared. At the other depths even the padding bytes must
    // agree.
    if (c.bpp != 8) {
        EXPECT_EQ(back.bits, src.bits);
    }

    // Wipes the pixels left by SetDIBits, which would otherwise let a StretchDIBits that draws
    // nothing pass.
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, kW, kH, 0, 0, kW, kH, src.bits.data(), src.bmi(),
                            DIB_RGB_COLORS, SRCCOPY),
              kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            EXPECT_EQ(Pixel(x, y), expectedColor(c.bpp, x, y)) << x << "," << y;
    // The palette has to leave the DC before it is deleted, and it must be gone before TearDown
    // counts the remaining objects.
    if (palette) {
        SelectPalette(dc, oldPalette, FALSE);
        DeleteObject(palette);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gdi, DibRoundTrip,
    ::testing::Values(DepthCase{1, false}, DepthCase{1, true}, DepthCase{4, false},
                      DepthCase{4, true}, DepthCase{8, false}, DepthCase{8, true},
                      DepthCase{16, false}, DepthCase{16, true}, DepthCase{24, false},
                      DepthCase{24, true}, DepthCase{32, false}, DepthCase{32, true}),
    [](const auto& info) {
        // Test names must be unique and free of spaces, which rules out the PrintTo text. The
        // first case is called 1BottomUp.
        return std::to_string(info.param.bpp) + (info.param.topDown ? "TopDown" : "BottomUp");
    });

// A 2 x 2 picture: red, green on top; blue, white below.
Dib twoByTwo(bool topDown) {
    // Two 24-bit pixels take 6 bytes, so each row has two bytes of padding.
    Dib d = makeDib(2, 2, 24, topDown, 0, 4);
    putPixel(d, 0, 0, RGB(255, 0, 0));
    putPixel(d, 1, 0, RGB(0, 255, 0));
    putPixel(d, 0, 1, RGB(0, 0, 255));
    putPixel(d, 1, 1, RGB(255, 255, 255));
    return d;
}

TEST_F(GdiTest, StretchDIBitsScalesAndCountsSourceRowsByOrientation) {
    // Each pass gets a new surface; Surface releases the one before it.
    for (bool topDown : {false, true}) {
        HDC dc = Surface(5, 4);
        Dib d = twoByTwo(topDown);
        // Doubles both directions, leaving column 4 white for the second call. White also prints
        // as '.', so the lower right quarter of the picture looks empty.
        StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(Picture({{RGB(255, 0, 0), 'r'}, {RGB(0, 255, 0), 'g'}, {RGB(0, 0, 255), 'b'}}),
                  Rows({"rrgg.", "rrgg.", "bb...", "bb..."}));
        // The source's row 0 is the bottom row of a bottom-up DIB and the top of a top-down one.
        StretchDIBits(dc, 4, 0, 1, 1, 0, 0, 1, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
        // Source (0, 0) is therefore the red corner when top-down and the blue one when bottom-up.
        EXPECT_EQ(Pixel(4, 0), topDown ? RGB(255, 0, 0) : RGB(0, 0, 255));
    }
}

TEST_F(GdiTest, ShrinkingFollowsTheStretchMode) {
    // One row: black, white; shrunk into one pixel.
    Dib d = makeDib(2, 1, 24, false, 0, 4);
    putPixel(d, 0, 0, RGB(0, 0, 0));
    putPixel(d, 1, 0, RGB(255, 255, 255));
    // BLACKONWHITE combines the merged pixels with AND, giving black; WHITEONBLACK uses OR, giving
    // white; COLORONCOLOR drops pixels, and here the first one, black, is kept.
    struct {
        int mode;
        COLORREF expected;
    } cases[] = {{BLACKONWHITE, RGB(0, 0, 0)},
                 {WHITEONBLACK, RGB(255, 255, 255)},
                 {COLORONCOLOR, RGB(0, 0, 0)}};
    HDC dc = Surface(1, 1);
    for (const auto& c : cases) {
        SetStretchBltMode(dc, c.mode);
        // Starts from the opposite of the expected colour, so a call that draws nothing fails.
        PatBlt(dc, 0, 0, 1, 1, c.expected == RGB(0, 0, 0) ? WHITENESS : BLACKNESS);
        StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 2, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
        EXPECT_EQ(Pixel(0, 0), c.expected) << c.mode;
    }
}

// With DIB_PAL_COLORS the table holds 16-bit indexes into the DC's palette instead of colours. The
// test draws through such a table, then reads one back.
TEST_F(GdiTest, PaletteIndexTablesGoThroughTheSelectedPalette) {
    const COLORREF colors[4] = {RGB(200, 0, 0), RGB(0, 150, 0), RGB(0, 0, 100), RGB(40, 50, 60)};
    std::vector<unsigned char> block(sizeof(LOGPALETTE) + 4 * sizeof(PALETTEENTRY));
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 4;
    for (int i = 0; i < 4; ++i)
        lp->palPalEntry[i] = {GetRValue(colors[i]), GetGValue(colors[i]), GetBValue(colors[i]), 0};
    HPALETTE palette = CreatePalette(lp);
    // The query is (5, 5, 0) away from entry 3 and far from the other three.
    EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(35, 55, 60)), 3u);
    HDC dc = Surface(4, 1);
    HPALETTE old = SelectPalette(dc, palette, TRUE);
    // An 8-bit DIB whose table maps index i to palette entry 3 - i.
    Dib d = makeDib(4, 1, 8, false, 4, 2);
    for (WORD i = 0; i < 4; ++i) {
        WORD entry = static_cast<WORD>(3 - i);
        // Entries are two bytes apart here. Pixel i holds i, the table turns that into 3 - i, and
        // the palette turns that into a colour.
        std::memcpy(d.info.data() + sizeof(BITMAPINFOHEADER) + 2 * i, &entry, 2);
        putPixel(d, i, 0, i);
    }
    // Limits the table to the four entries present; zero would mean 256.
    d.bmi()->bmiHeader.biClrUsed = 4;
    StretchDIBits(dc, 0, 0, 4, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_PAL_COLORS, SRCCOPY);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Pixel(i, 0), colors[3 - i]) << i;

    // The bitmap is taken out of the DC for the conversions, while the palette stays selected for
    // them to use.
    SelectObject(dc, old_);
    EXPECT_EQ(SetDIBits(dc, bitmap_, 0, 1, d.bits.data(), d.bmi(), DIB_PAL_COLORS), 1);
    // Room for 256 WORD entries, since biClrUsed is left at zero.
    Dib back = makeDib(4, 1, 8, false, 256, 2);
    EXPECT_EQ(GetDIBits(dc, bitmap_, 0, 1, back.bits.data(), back.bmi(), DIB_PAL_COLORS), 1);
    for (int i = 0; i < 4; ++i) {
        // The byte now is a direct palette index: pixel 0 was drawn with entry 3, so 3 comes back.
        EXPECT_EQ(back.bits[static_cast<size_t>(i)], 3 - i) << i;
        WORD entry;
        std::memcpy(&entry, back.info.data() + sizeof(BITMAPINFOHEADER) + 2 * i, 2);
        // The returned table maps each index to itself, which is what makes the bytes above
        // palette indexes.
        EXPECT_EQ(entry, i);
    }
    SelectObject(dc, bitmap_);
    SelectPalette(dc, old, TRUE);
    DeleteObject(palette);
}

TEST_F(GdiTest, EightBitDisplayMapsColoursToRealisedEntries) {
    // Must come before Surface so that the DC is created for 8 bits; TearDown sets 32 again.
    desk_SetDisplayDepth(8);
    HDC dc = Surface(2, 1);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 8);
    EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
    EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 256);
    // The 20 static colours, which are what an application can count on before it realises a
    // palette.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 20);
    // Squared distance to (255, 0, 0) is 55² + 10² + 10² = 3225 and to (128, 0, 0) 72² + 200 =
    // 5384, so bright red is the match before the palette is realised.
    const COLORREF wanted = RGB(200, 10, 10);
    SetPixel(dc, 0, 0, wanted);
    EXPECT_EQ(Pixel(0, 0), RGB(255, 0, 0));  // the nearest static colour

    LOGPALETTE lp = {0x300, 1, {{200, 10, 10, 0}}};
    HPALETTE palette = CreatePalette(&lp);
    HPALETTE old = SelectPalette(dc, palette, FALSE);
    // The result counts the entries whose mapping changed, here the single one of this palette.
    EXPECT_EQ(RealizePalette(dc), 1u);
    EXPECT_EQ(RealizePalette(dc), 0u);  // nothing changes the second time
    SetPixel(dc, 1, 0, wanted);
    EXPECT_EQ(Pixel(1, 0), wanted);
    // Palette-relative colours take the nearest entry of the selected palette.
    SetPixel(dc, 0, 0, PALETTERGB(190, 30, 0));
    // This palette has one entry, so it is the nearest to any request. The pixel was bright red
    // before, which shows that it was redrawn.
    EXPECT_EQ(Pixel(0, 0), wanted);
    SelectPalette(dc, old, FALSE);
    DeleteObject(palette);
}

// On an 8-bit surface the raster operation combines the stored indexes, not the colours: 1 ^ 255 =
// 254 is cyan, while an XOR of the colours themselves would give (127, 255, 255).
TEST_F(GdiTest, XorOnEightBitsWorksOnIndexes) {
    desk_SetDisplayDepth(8);
    HDC dc = Surface(1, 1);
    SetPixel(dc, 0, 0, RGB(128, 0, 0));                     // system index 1
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));  // index 255
    HGDIOBJ old = SelectObject(dc, pen);
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, 0, 0, nullptr);
    // LineTo leaves out its end point, so this touches just pixel (0, 0).
    LineTo(dc, 1, 0);
    EXPECT_EQ(Pixel(0, 0), RGB(0, 255, 255));  // index 254
    // Runs from (1, 0), outside the bitmap, and must leave pixel 0 alone. The next line then
    // applies the XOR a second time: 254 ^ 255 = 1, the starting index.
    LineTo(dc, 2, 0);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 1, 0);
    EXPECT_EQ(Pixel(0, 0), RGB(128, 0, 0));
    SelectObject(dc, old);
    DeleteObject(pen);
}

TEST_F(GdiTest, BitBltCopiesBetweenDCsAndFillsWhite) {
    HDC dc = Surface(4, 2);
    HDC other = CreateCompatibleDC(dc);
    HBITMAP b = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ old = SelectObject(other, b);
    HDC third = CreateCompatibleDC(dc);
    // `b` is still selected in `other`, so the selection is refused.
    EXPECT_EQ(SelectObject(third, b), nullptr) << "a bitmap is in one DC at a time";
    DeleteDC(third);
    SetPixel(other, 0, 0, RGB(1, 2, 3));
    SetPixel(other, 1, 1, RGB(4, 5, 6));  // the rest is black
    // Copies to x = 1 and 2, so columns 0 and 3 have to stay white.
    EXPECT_TRUE(BitBlt(dc, 1, 0, 2, 2, other, 0, 0, SRCCOPY));
    EXPECT_EQ(Pixel(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(1, 0), RGB(1, 2, 3));
    EXPECT_EQ(Pixel(2, 0), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(2, 1), RGB(4, 5, 6));
    EXPECT_EQ(Pixel(3, 1), RGB(255, 255, 255));
    // WHITENESS uses no source, so the source DC may be null.
    EXPECT_TRUE(BitBlt(other, 0, 0, 2, 2, nullptr, 0, 0, WHITENESS));
    EXPECT_EQ(GetPixel(other, 1, 1), RGB(255, 255, 255));
    // Inverts each component: 255 - 1, 255 - 2 and 255 - 3 give the (254, 253, 252) checked next.
    // It also shows that `dc` has its own copy, as `other` is white by now.
    PatBlt(dc, 0, 0, 4, 2, DSTINVERT);
    EXPECT_EQ(Pixel(1, 0), RGB(254, 253, 252));
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(other, old);
    DeleteObject(b);
    DeleteDC(other);
}

TEST_F(GdiTest, NamedCallFailsAtItsNthCall) {
    HDC dc = Surface(2, 2);
    SelectObject(dc, old_);
    Dib d = twoByTwo(false);
    // Counts calls from here on: the first succeeds, the second returns 0, and the third succeeds
    // again because the failure applies once.
    desk_FailCall("SetDIBits", 2);
    EXPECT_EQ(SetDIBits(dc, bitmap_, 0, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(SetDIBits(dc, bitmap_, 0, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 0);
    EXPECT_EQ(SetDIBits(dc, bitmap_, 0, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS), 2);
    // StretchDIBits reports failure as GDI_ERROR rather than zero, hence the cast for the
    // comparison with its int result.
    desk_FailCall("StretchDIBits", 1);
    EXPECT_EQ(
        StretchDIBits(dc, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY),
        static_cast<int>(GDI_ERROR));
    SelectObject(dc, bitmap_);
}

TEST_F(GdiTest, GetDIBitsDescribesTheBitmapWithoutBits) {
    HDC dc = Surface(7, 3);
    BITMAPINFO info{};
    // biBitCount stays zero from the initialiser. Together with the null bits pointer that asks
    // GetDIBits to fill in the header instead of converting pixels.
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    EXPECT_NE(GetDIBits(dc, bitmap_, 0, 0, nullptr, &info, DIB_RGB_COLORS), 0);
    EXPECT_EQ(info.bmiHeader.biWidth, 7);
    EXPECT_EQ(info.bmiHeader.biHeight, 3);
    EXPECT_EQ(info.bmiHeader.biBitCount, 32);
    // Seven pixels of 4 bytes are 28 bytes a row, already a multiple of four, and three rows make
    // 84.
    EXPECT_EQ(info.bmiHeader.biSizeImage, 7u * 4 * 3);
}

}  // namespace
