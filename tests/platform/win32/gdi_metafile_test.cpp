// Metafile playback: hand-made Windows metafiles and enhanced metafiles against the same calls
// made directly, the mapping of an enhanced metafile's frame onto the output rectangle, the DC and
// the objects left as they were, and hostile records that must neither read past their bytes nor
// hang.
#include <cmath>
#include <functional>
#include <string>

#include "platform/win32/handles.h"
#include "tests/platform/win32/gdi_fixture.h"
#include "tests/platform/win32/metafile_builder.h"

namespace {

using mfb::Bytes;
using mfb::Emf;
using mfb::hi;
using mfb::lo;
using mfb::Wmf;

constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// The default surface size. The EMF frame built by emfIdentity is derived from it, so changing it
// changes both together.
constexpr int kW = 12, kH = 10;

// White and black are added by Picture as '.' and 'X'. Colours outside this map come out as '?',
// so two different ones among them would compare as equal.
const std::map<COLORREF, char> kLegend = {{kGrey, 'o'}, {kRed, 'r'}, {kBlue, 'b'}};

// Each helper draws on a fresh surface and returns the picture as text. The text outlives the
// surface, so a played picture can be compared with a direct one.
class MetafileTest : public GdiTest {
  protected:
    // The base class goes first because it releases the surface, whose handles would otherwise be
    // counted. The second check covers all handle kinds, so a metafile left undeleted fails here
    // too.
    void TearDown() override {
        GdiTest::TearDown();
        EXPECT_EQ(h32_LiveCount(H32_ANY), 0) << desk_ListGdiObjects();
    }

    // Plays the metafile on a fresh white surface; the picture afterwards.
    std::string PlayWmf(const Bytes& bytes, BOOL* result = nullptr, int w = kW, int h = kH) {
        // Replaces the surface of an earlier call, so DC settings do not carry over between two
        // pictures.
        HDC dc = Surface(w, h);
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data().data());
        EXPECT_NE(mf, nullptr);
        BOOL played = PlayMetaFile(dc, mf);
        // `result` is for callers that check playback's answer; the others pass null and look only
        // at the picture.
        if (result) *result = played;
        EXPECT_TRUE(DeleteMetaFile(mf));
        return Picture(kLegend);
    }

    // Unlike PlayWmf this takes an output rectangle: an enhanced metafile has a frame that is
    // scaled onto it. On this surface the rectangle is in pixels.
    std::string PlayEmf(const Bytes& bytes, RECT rect, BOOL* result = nullptr, int w = kW,
                        int h = kH) {
        HDC dc = Surface(w, h);
        HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data().data());
        EXPECT_NE(mf, nullptr);
        BOOL played = PlayEnhMetaFile(dc, mf, &rect);
        if (result) *result = played;
        EXPECT_TRUE(DeleteEnhMetaFile(mf));
        return Picture(kLegend);
    }

    // The reference picture. `draw` must deselect and delete what it creates, but may leave
    // colours, modes and clipping set, as the DC is discarded.
    std::string Direct(const std::function<void(HDC)>& draw, int w = kW, int h = kH) {
        HDC dc = Surface(w, h);
        draw(dc);
        return Picture(kLegend);
    }
};

// The direct calls with a red pen and a grey brush selected.
void withPenAndBrush(HDC dc, const std::function<void(HDC)>& draw) {
    // The same pen and brush as wmfWithObjects and emfWithObjects create through records; changing
    // one side means changing the others.
    HPEN pen = CreatePen(PS_SOLID, 1, kRed);
    HBRUSH brush = CreateSolidBrush(kGrey);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    draw(dc);
    // Both go back to the former objects before deletion, since an object should not be deleted
    // while it is selected.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The negative height asks for a character height of 12 rather than a cell height. wmfFont(-12,
// "Arial") and emfFont(-12, "Arial") describe the same font.
HFONT arial12() {
    return CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
}

void withArial(HDC dc, const std::function<void(HDC)>& draw) {
    HFONT font = arial12();
    HGDIOBJ old = SelectObject(dc, font);
    // Not undone afterwards, which is fine for a surface that is used for one picture. A caller
    // that wants an opaque background has to set it inside `draw`.
    SetBkMode(dc, TRANSPARENT);
    draw(dc);
    SelectObject(dc, old);
    DeleteObject(font);
}

// A 2 x 2 picture: red, blue over grey, black.
const std::vector<std::uint32_t> kQuad = {0xFF0000, 0x0000FF, 0x808080, 0x000000};

// The 2 x 2 picture drawn directly onto (x, y, w, h).
void directQuad(HDC dc, int x, int y, int w, int h) {
    // Header and rows are separate buffers here, while packedQuad puts the same two back to back
    // as a record needs them.
    Bytes info = mfb::dibInfo24(2, 2), rows = mfb::dibRows24(2, 2, kQuad);
    StretchDIBits(dc, x, y, w, h, 0, 0, 2, 2, rows.data().data(),
                  reinterpret_cast<const BITMAPINFO*>(info.data().data()), DIB_RGB_COLORS, SRCCOPY);
}

// The packed 2 x 2 picture (header, then rows) after the given parameter words.
Bytes packedQuad(std::initializer_list<int> words) {
    // Only the parameter words differ between the bitmap records that use this; the bitmap that
    // follows is the same.
    Bytes b;
    for (int w : words)
        b.u16le(static_cast<unsigned>(w) & 0xFFFF);
    // The mask in the loop above keeps the low 16 bits, so a negative parameter is stored in two's
    // complement.
    mfb::append(b, mfb::dibInfo24(2, 2));
    mfb::append(b, mfb::dibRows24(2, 2, kQuad));
    return b;
}

// --- Windows metafiles ---------------------------------------------------------------------

// The records of a metafile that first makes and selects a red pen (object 0) and a grey brush
// (object 1).
Wmf wmfWithObjects(unsigned objects = 2) {
    // Creation records carry no index: the pen takes slot 0 and the brush slot 1, the lowest free
    // ones. A test that creates further objects passes a larger `objects` so that the table has
    // slots for them.
    Wmf w;
    w.objects(objects)
        .record(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, lo(kRed), hi(kRed)})
        .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(kGrey), hi(kGrey), 0})
        .record(META_SELECTOBJECT, {0})
        .record(META_SELECTOBJECT, {1});
    return w;
}

// The 16-bit LOGFONT: five words for height, width, escapement, orientation and weight, eight
// single bytes of which the fourth is the character set, then the zero-terminated face name.
Bytes wmfFont(int height, const char* face) {
    Bytes b;
    b.u16le(static_cast<unsigned>(height) & 0xFFFF).u16le(0).u16le(0).u16le(0).u16le(FW_NORMAL);
    b.u8(0).u8(0).u8(0).u8(ANSI_CHARSET).u8(0).u8(0).u8(0).u8(0).text(face).u8(0);
    return b;
}

// One recorded picture and the GDI calls that should give the same one. `name` becomes part of the
// test's name, so it is limited to letters and digits.
struct WmfCase {
    const char* name;
    // A function, so that the records are built inside the running test and not while the table is
    // initialised.
    std::function<Wmf()> metafile;
    std::function<void(HDC)> direct;
};

// Most of these records store their parameters in the reverse of the order in the GDI call, so the
// numbers in the two halves of a case read backwards to each other. Point lists keep their order.
const WmfCase kWmfCases[] = {
    {"Rectangle",
     [] {
         // Bottom 6, right 8, top 1, left 1: the call below read from its end. The four values are
         // not symmetric, so reading them in the wrong order changes the shape.
         return wmfWithObjects().record(META_RECTANGLE, {6, 8, 1, 1});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Rectangle(d, 1, 1, 8, 6); }); }},
    {"Ellipse",
     [] {
         return wmfWithObjects().record(META_ELLIPSE, {7, 9, 0, 1});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Ellipse(d, 1, 0, 9, 7); }); }},
    {"RoundRect",
     [] {
         // Corner height 4 and width 5 come first, then bottom, right, top and left.
         return wmfWithObjects().record(META_ROUNDRECT, {4, 5, 8, 10, 1, 0});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { RoundRect(d, 0, 1, 10, 8, 5, 4); }); }},
    {"Arc",
     [] {
         // End point y 0, x 3, then start point y 4, x 9, then the box from bottom to left.
         // Swapping start and end would draw the other part of the circle.
         return wmfWithObjects().record(META_ARC, {0, 3, 4, 9, 9, 9, 0, 0});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Arc(d, 0, 0, 9, 9, 9, 4, 3, 0); }); }},
    {"Pie",
     [] {
         // End (2, 9) and start (5, 0), each with y first, ahead of the box.
         return wmfWithObjects().record(META_PIE, {9, 2, 0, 5, 9, 10, 0, 1});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Pie(d, 1, 0, 10, 9, 5, 0, 2, 9); }); }},
    {"Chord",
     [] {
         // As for the arc and pie: end (9, 8), start (0, 1), then the box.
         return wmfWithObjects().record(META_CHORD, {8, 9, 1, 0, 9, 11, 0, 0});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Chord(d, 0, 0, 11, 9, 0, 1, 9, 8); }); }},
    {"Polygon",
     [] {
         // A count, then the points in drawing order with x before y, so nothing is reversed here.
         return wmfWithObjects().record(META_POLYGON, {3, 1, 1, 9, 2, 4, 8});
     },
     [](HDC dc) {
         POINT p[] = {{1, 1}, {9, 2}, {4, 8}};
         withPenAndBrush(dc, [&](HDC d) { Polygon(d, p, 3); });
     }},
    {"Polyline",
     [] {
         // Neither closed nor filled, although a brush is selected.
         return wmfWithObjects().record(META_POLYLINE, {3, 0, 0, 10, 3, 2, 9});
     },
     [](HDC dc) {
         POINT p[] = {{0, 0}, {10, 3}, {2, 9}};
         withPenAndBrush(dc, [&](HDC d) { Polyline(d, p, 3); });
     }},
    {"PolyPolygon",
     [] {
         // Two polygons, their counts 3 and 4, then the 3 + 4 = 7 points in one run. The counts
         // are what tells the player where the second polygon starts.
         return wmfWithObjects().record(META_POLYPOLYGON,
                                        {2, 3, 4, 0, 0, 5, 0, 0, 5, 4, 3, 11, 3, 11, 9, 4, 9});
     },
     [](HDC dc) {
         POINT p[] = {{0, 0}, {5, 0}, {0, 5}, {4, 3}, {11, 3}, {11, 9}, {4, 9}};
         INT counts[] = {3, 4};
         withPenAndBrush(dc, [&](HDC d) { PolyPolygon(d, p, counts, 2); });
     }},
    {"MoveToAndLineTo",
     [] {
         // Both points are stored y first: (2, 1) and (10, 8). The line depends on the position
         // that the record before it set.
         return wmfWithObjects().record(META_MOVETO, {1, 2}).record(META_LINETO, {8, 10});
     },
     [](HDC dc) {
         withPenAndBrush(dc, [](HDC d) {
             MoveToEx(d, 2, 1, nullptr);
             LineTo(d, 10, 8);
         });
     }},
    {"SetPixel",
     [] {
         // The colour as two words, low one first, then y = 4 and x = 7. No object is involved.
         return Wmf().record(META_SETPIXEL, {lo(kBlue), hi(kBlue), 4, 7});
     },
     [](HDC dc) { SetPixel(dc, 7, 4, kBlue); }},
    {"PatBlt",
     [] {
         // The raster operation as two words, then height 3, width 5, y 2 and x 1.
         return Wmf().record(META_PATBLT, {lo(BLACKNESS), hi(BLACKNESS), 3, 5, 2, 1});
     },
     [](HDC dc) { PatBlt(dc, 1, 2, 5, 3, BLACKNESS); }},
    {"ClipRectangles",
     [] {
         // Clip to (2, 2)-(9, 8), then cut out (4, 4)-(6, 6). The rectangle's red outline falls
         // outside the clip, so the result is a grey area with a hole in it.
         return wmfWithObjects()
             .record(META_INTERSECTCLIPRECT, {8, 9, 2, 2})
             .record(META_EXCLUDECLIPRECT, {6, 6, 4, 4})
             .record(META_RECTANGLE, {10, 12, 0, 0});
     },
     [](HDC dc) {
         IntersectClipRect(dc, 2, 2, 9, 8);
         ExcludeClipRect(dc, 4, 4, 6, 6);
         withPenAndBrush(dc, [](HDC d) { Rectangle(d, 0, 0, 12, 10); });
     }},
    {"WindowAndViewport",
     [] {
         // After the offset the window origin is (180, 90), and scaling x by 2 / 1 makes the
         // extent 600 by 200. The left edge 250 maps to (250 - 180) * 10 / 600 + 1, about 2.2, and
         // the bottom 250 to (250 - 90) * 8 / 200 + 1 = 7.4.
         return wmfWithObjects()
             .record(META_SETMAPMODE, {MM_ANISOTROPIC})
             .record(META_SETWINDOWORG, {100, 200})
             .record(META_SETWINDOWEXT, {200, 300})
             .record(META_SETVIEWPORTORG, {1, 1})
             .record(META_SETVIEWPORTEXT, {8, 10})
             .record(META_OFFSETWINDOWORG, {-10, -20})
             .record(META_SCALEWINDOWEXT, {1, 1, 1, 2})
             .record(META_RECTANGLE, {250, 400, 150, 250});
     },
     [](HDC dc) {
         // The mode has to come first, because extents are ignored while the DC is in MM_TEXT.
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowOrgEx(dc, 200, 100, nullptr);
         SetWindowExtEx(dc, 300, 200, nullptr);
         SetViewportOrgEx(dc, 1, 1, nullptr);
         SetViewportExtEx(dc, 10, 8, nullptr);
         OffsetWindowOrgEx(dc, -20, -10, nullptr);
         ScaleWindowExtEx(dc, 2, 1, 1, 1, nullptr);
         withPenAndBrush(dc, [](HDC d) { Rectangle(d, 250, 150, 400, 250); });
     }},
    {"HatchedBrushAndRop",
     [] {
         // R2_NOTCOPYPEN inverts what is drawn: the blue hatch turns yellow, which prints as '?',
         // and the default black outline turns white. The fill mode has no counterpart below
         // because it does not affect a rectangle.
         return Wmf()
             .objects(1)
             .record(META_CREATEBRUSHINDIRECT, {BS_HATCHED, lo(kBlue), hi(kBlue), HS_CROSS})
             .record(META_SELECTOBJECT, {0})
             .record(META_SETBKMODE, {TRANSPARENT})
             .record(META_SETROP2, {R2_NOTCOPYPEN})
             .record(META_SETPOLYFILLMODE, {WINDING})
             .record(META_RECTANGLE, {9, 11, 1, 1});
     },
     [](HDC dc) {
         HBRUSH brush = CreateHatchBrush(HS_CROSS, kBlue);
         HGDIOBJ old = SelectObject(dc, brush);
         SetBkMode(dc, TRANSPARENT);
         SetROP2(dc, R2_NOTCOPYPEN);
         Rectangle(dc, 1, 1, 11, 9);
         SelectObject(dc, old);
         DeleteObject(brush);
     }},
    {"TextOut",
     [] {
         // Length, the string, a zero byte that brings the three characters to a whole number of
         // words, then y = 1 and x = 0.
         Bytes text;
         text.u16le(3).text("Hi!").u8(0).u16le(1).u16le(0);
         return Wmf()
             .objects(1)
             .recordBytes(META_CREATEFONTINDIRECT, wmfFont(-12, "Arial"))
             .record(META_SELECTOBJECT, {0})
             .record(META_SETBKMODE, {TRANSPARENT})
             .record(META_SETTEXTCOLOR, {lo(kBlue), hi(kBlue)})
             .recordBytes(META_TEXTOUT, text);
     },
     [](HDC dc) {
         // The text colour has to be set outside withArial, which deals with the font and
         // background mode only.
         SetTextColor(dc, kBlue);
         withArial(dc, [](HDC d) { TextOutA(d, 0, 1, "Hi!", 3); });
     }},
    {"ExtTextOutWithSpacingAndOpaqueRectangle",
     [] {
         // The position comes y first, then the count 2 and the options.
         Bytes text;
         text.u16le(2).u16le(1).u16le(2).u16le(ETO_OPAQUE);
         // ETO_OPAQUE announces this rectangle, which is stored left, top, right, bottom and not
         // reversed.
         text.u16le(0).u16le(7).u16le(12).u16le(10);
         // Two characters fill a word, so no padding is needed before the advances 6 and 5.
         text.text("ab").u16le(6).u16le(5);
         return Wmf()
             .objects(1)
             .recordBytes(META_CREATEFONTINDIRECT, wmfFont(-12, "Arial"))
             .record(META_SELECTOBJECT, {0})
             .record(META_SETBKCOLOR, {lo(kGrey), hi(kGrey)})
             .record(META_SETBKMODE, {TRANSPARENT})
             .recordBytes(META_EXTTEXTOUT, text);
     },
     [](HDC dc) {
         SetBkColor(dc, kGrey);
         // Filled with the background colour in spite of the transparent mode, since ETO_OPAQUE
         // applies to the rectangle and the mode to the character cells.
         RECT r = {0, 7, 12, 10};
         INT dx[] = {6, 5};
         withArial(dc, [&](HDC d) { ExtTextOutA(d, 1, 2, ETO_OPAQUE, &r, "ab", 2, dx); });
     }},
    {"StretchDib",
     [] {
         // The raster operation takes four bytes and the colour usage two; after the eight words
         // of rectangles the bitmap header begins.
         Bytes dib;
         dib.u32le(SRCCOPY).u16le(DIB_RGB_COLORS);
         for (int v : {2, 2, 0, 0, 6, 8, 1, 2})  // source h, w, y, x; destination h, w, y, x
             dib.u16le(static_cast<unsigned>(v));
         mfb::append(dib, mfb::dibInfo24(2, 2));
         mfb::append(dib, mfb::dibRows24(2, 2, kQuad));
         return Wmf().recordBytes(META_STRETCHDIB, dib);
     },
     [](HDC dc) {
         Bytes info = mfb::dibInfo24(2, 2), rows = mfb::dibRows24(2, 2, kQuad);
         StretchDIBits(dc, 2, 1, 8, 6, 0, 0, 2, 2, rows.data().data(),
                       reinterpret_cast<const BITMAPINFO*>(info.data().data()), DIB_RGB_COLORS,
                       SRCCOPY);
     }},
};

// Kept apart from the table above for the records with a bitmap of their own, their forms without
// one, and palette colours.
const WmfCase kWmfBitmapCases[] = {
    {"DibBitBlt",
     [] {
         // Raster operation, source y and x, height 2, width 2, then destination y = 3 and x = 4.
         // The size is given once since nothing is stretched.
         return Wmf().recordBytes(META_DIBBITBLT,
                                  packedQuad({lo(SRCCOPY), hi(SRCCOPY), 0, 0, 2, 2, 3, 4}));
     },
     [](HDC dc) { directQuad(dc, 4, 3, 2, 2); }},
    {"DibBitBltWithoutBitmap",
     [] {
         // In this form a reserved word stands between the source position and the height, as no
         // bitmap follows. Reading it as the height would shift each later value by one place.
         return Wmf().record(META_DIBBITBLT, {lo(BLACKNESS), hi(BLACKNESS), 0, 0, 0, 3, 5, 2, 1});
     },
     [](HDC dc) { PatBlt(dc, 1, 2, 5, 3, BLACKNESS); }},
    {"DibStretchBlt",
     [] {
         // Source height, width, y and x, then destination height 8, width 6, y 1 and x 3.
         return Wmf().recordBytes(META_DIBSTRETCHBLT,
                                  packedQuad({lo(SRCCOPY), hi(SRCCOPY), 2, 2, 0, 0, 8, 6, 1, 3}));
     },
     [](HDC dc) { directQuad(dc, 3, 1, 6, 8); }},
    {"DibStretchBltWithoutBitmap",
     [] {
         // The reserved word comes after the four source values here, so the destination again
         // starts one word later than in the form with a bitmap.
         return Wmf().record(META_DIBSTRETCHBLT,
                             {lo(BLACKNESS), hi(BLACKNESS), 2, 2, 0, 0, 0, 3, 5, 2, 1});
     },
     [](HDC dc) { PatBlt(dc, 1, 2, 5, 3, BLACKNESS); }},
    {"SetDibToDevice",
     [] {
         return Wmf().recordBytes(META_SETDIBTODEV,
                                  packedQuad({DIB_RGB_COLORS, 2, 0, 0, 0, 2, 2, 3, 4}));
     },
     [](HDC dc) { directQuad(dc, 4, 3, 2, 2); }},
    {"PaletteIndexBrush",
     [] {
         // Entry 0 is grey and entry 1, from the words 0 and 0x00FF, has the bytes 0, 0, 255, 0:
         // blue. The brush colour words 1 and 0x0100 form 0x01000001, which is PALETTEINDEX(1), so
         // blue must appear. The palette occupies slot 0, hence the brush is object 1.
         return Wmf()
             .objects(2)
             .record(META_CREATEPALETTE, {0x300, 2, lo(kGrey), hi(kGrey), 0, 0x00FF})
             .record(META_SELECTPALETTE, {0})
             .record(META_REALIZEPALETTE, {})
             .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, 1, 0x0100, 0})
             .record(META_SELECTOBJECT, {1})
             .record(META_RECTANGLE, {8, 10, 1, 1});
     },
     [](HDC dc) {
         // LOGPALETTE has space for one entry; the four extra bytes hold the second.
         LOGPALETTE* lp = static_cast<LOGPALETTE*>(operator new(sizeof(LOGPALETTE) + 4));
         lp->palVersion = 0x300;
         lp->palNumEntries = 2;
         lp->palPalEntry[0] = {128, 128, 128, 0};
         reinterpret_cast<PALETTEENTRY*>(lp->palPalEntry)[1] = {0, 0, 255, 0};
         HPALETTE pal = CreatePalette(lp);
         // CreatePalette has taken over the entries, so the description is no longer needed.
         operator delete(lp);
         HGDIOBJ oldPal = SelectPalette(dc, pal, FALSE);
         HBRUSH brush = CreateSolidBrush(PALETTEINDEX(1));
         HGDIOBJ old = SelectObject(dc, brush);
         Rectangle(dc, 1, 1, 10, 8);
         SelectObject(dc, old);
         DeleteObject(brush);
         // The brush went first, as its colour refers to the palette; the palette is then
         // deselected so that it can be deleted.
         SelectPalette(dc, static_cast<HPALETTE>(oldPal), FALSE);
         DeleteObject(pal);
     }},
};

class WmfPlayback : public MetafileTest, public ::testing::WithParamInterface<WmfCase> {};

// Draws the case both ways and compares the texts, which is where each table entry is put to the
// test.
TEST_P(WmfPlayback, DrawsAsTheCallsItRecords) {
    const WmfCase& c = GetParam();
    // Finished before playback starts, because PlayWmf replaces the surface.
    std::string direct = Direct(c.direct);
    BOOL result = FALSE;
    std::string played = PlayWmf(c.metafile().bytes(), &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(played, direct);
    // Two blank pictures would also be equal, so something other than white has to be there.
    EXPECT_NE(played.find_first_not_of(".\n"), std::string::npos) << "nothing was drawn";
}

// The two tables run through the same test; the prefixes Records and Bitmaps keep their names
// apart.
INSTANTIATE_TEST_SUITE_P(Records, WmfPlayback, ::testing::ValuesIn(kWmfCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Bitmaps, WmfPlayback, ::testing::ValuesIn(kWmfBitmapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Red takes slot 1 and is deleted, so blue has to move into slot 1 and not into a new one.
// Selecting 1 and then 2 shows which brush is where.
TEST_F(MetafileTest, WmfObjectsTakeTheLowestFreeIndex) {
    Wmf w;
    w.objects(3)
        .record(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0})
        .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(kRed), hi(kRed), 0})
        .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(kGrey), hi(kGrey), 0})
        .record(META_DELETEOBJECT, {1})
        .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(kBlue), hi(kBlue), 0})
        .record(META_SELECTOBJECT, {0})
        .record(META_SELECTOBJECT, {1})
        .record(META_RECTANGLE, {4, 4, 0, 0})
        .record(META_SELECTOBJECT, {2})
        .record(META_RECTANGLE, {4, 8, 0, 4});
    // The null pen leaves out the right column and bottom row, so each 4 x 4 rectangle fills 3 x 3
    // pixels.
    EXPECT_EQ(PlayWmf(w.bytes(), nullptr, 8, 4),
              Rows({"bbb.ooo.", "bbb.ooo.", "bbb.ooo.", "........"}));
}

// A metafile's restores may undo its own saves but not reach levels the caller saved or the one
// playback itself may rely on.
TEST_F(MetafileTest, WmfRestoresOnlyItsOwnSaves) {
    // Slots 0 and 1 hold the pen and brush; the third is for the blue brush that the restores are
    // meant to deselect.
    Wmf w = wmfWithObjects(3);
    w.record(META_SAVEDC, {})
        .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(kBlue), hi(kBlue), 0})
        .record(META_SELECTOBJECT, {2})
        .record(META_RESTOREDC, {-1})
        .record(META_RESTOREDC, {-1})  // nothing of its own left to restore
        .record(META_RECTANGLE, {3, 3, 0, 0})
        .record(META_SAVEDC, {})
        .record(META_SELECTOBJECT, {2})
        .record(META_SAVEDC, {})
        .record(META_RESTOREDC, {1})  // the first of its saves: the grey brush again
        .record(META_RECTANGLE, {3, 6, 0, 3});
    // Both squares have an 'o' in the middle. A 'b' would mean that a restore was missed, and a
    // '.' that one went back beyond the metafile's start.
    EXPECT_EQ(PlayWmf(w.bytes(), nullptr, 6, 3), Rows({"rrrrrr", "rorror", "rrrrrr"}));
}

// Changes colour, mapping, pen, brush and font and ends with five open saves; none of it may
// remain in the caller's DC.
TEST_F(MetafileTest, WmfLeavesTheDcAndTheObjectsAsItFoundThem) {
    Wmf w = wmfWithObjects(3);
    w.record(META_SETTEXTCOLOR, {lo(kBlue), hi(kBlue)})
        .record(META_SETMAPMODE, {MM_ANISOTROPIC})
        .record(META_SETWINDOWEXT, {50, 50})
        .recordBytes(META_CREATEFONTINDIRECT, wmfFont(-12, "Arial"))
        .record(META_SELECTOBJECT, {2});
    // Saves without a matching restore, which playback has to unwind itself.
    for (int i = 0; i < 5; ++i)
        w.record(META_SAVEDC, {});
    Bytes bytes = w.bytes();
    HDC dc = Surface(4, 4);
    // Different from both the default and the blue in the metafile, so the later check tells a
    // restored colour from a reset one.
    SetTextColor(dc, kRed);
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    // Taken after Surface and before the metafile exists, so that the one handle allowed on top is
    // the metafile's own.
    const int live = h32_LiveCount(H32_ANY);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data().data());
    ASSERT_NE(mf, nullptr);
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    // The pen, brush and font created during playback must be gone by the time it returns.
    EXPECT_EQ(h32_LiveCount(H32_ANY), live + 1);
    EXPECT_EQ(GetTextColor(dc), kRed);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    // SaveDC returns the new level, and 1 means that no earlier save is on the stack.
    EXPECT_EQ(SaveDC(dc), 1);  // no level of the metafile's is left
    RestoreDC(dc, 1);
    // Played again, it makes and frees its objects again.
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    EXPECT_EQ(h32_LiveCount(H32_ANY), live + 1);
    EXPECT_TRUE(DeleteMetaFile(mf));
    // A deleted handle has to be recognised: both deleting it again and playing it are refused.
    EXPECT_FALSE(DeleteMetaFile(mf));
    EXPECT_FALSE(PlayMetaFile(dc, mf));
}

// `result` follows one pattern in the table below: FALSE when a record's size makes it impossible
// to find the next record, TRUE when the sizes are good and only the contents of a record are bad,
// in which case playback goes on past it.
struct HostileWmf {
    const char* name;
    std::function<Bytes()> bytes;
    BOOL result;  // what PlayMetaFile answers
};

// Parameters for META_STRETCHDIB whose bitmap header claims what the caller likes, while `data` is
// the number of bytes that really follow it.
Bytes wmfDib(std::uint32_t width, std::uint32_t height, unsigned bpp, std::uint32_t colors,
             size_t data) {
    Bytes b;
    b.u32le(SRCCOPY).u16le(DIB_RGB_COLORS);
    // Source height, width, y and x, then the destination's: a 2 x 2 part drawn at 4 x 4.
    for (int v : {2, 2, 0, 0, 4, 4, 0, 0})
        b.u16le(static_cast<unsigned>(v));
    // The 40-byte header: one plane, no compression, and zero for the image size, so that the size
    // has to be worked out from the claimed width, height and depth.
    b.u32le(40).u32le(width).u32le(height).u16le(1).u16le(bpp).u32le(0).u32le(0).u32le(0).u32le(0);
    b.u32le(colors).u32le(0).fill(data, 0);
    return b;
}

// Each draws nothing, and none reads past its record or keeps an object.
const HostileWmf kHostileWmf[] = {
    {"RecordOfNoSize", [] { return Wmf().raw(Bytes().u32le(0).u16le(META_RECTANGLE)).bytes(); },
     FALSE},
    {"RecordTooShortForItsOwnHeader",
     [] { return Wmf().raw(Bytes().u32le(2).u16le(META_RECTANGLE)).bytes(); }, FALSE},
    {"RecordPastTheEnd",
     [] {
         // The size is in 16-bit words, so this claims 0xFFFFFFFE bytes, close enough to the
         // 32-bit limit for an added offset to wrap round. The argument `false` leaves out the end
         // record.
         return Wmf()
             .raw(Bytes().u32le(0x7FFFFFFF).u16le(META_RECTANGLE).u16le(4).u16le(4))
             .bytes(false);
     },
     FALSE},
    {"EndsWithoutItsEndRecord", [] { return Wmf().record(META_SAVEDC, {}).bytes(false); }, TRUE},
    {"PolygonCountBeyondItsRecord",
     [] {
         // Claims 30000 points and brings three.
         return wmfWithObjects().record(META_POLYGON, {30000, 1, 1, 5, 1, 5, 5}).bytes();
     },
     TRUE},
    {"NegativePolylineCount",
     [] {
         // The count is stored as 0xFFFE, which is 65534 when read as unsigned. Either reading has
         // to be refused.
         return wmfWithObjects().record(META_POLYLINE, {-2, 1, 1, 5, 1}).bytes();
     },
     TRUE},
    {"PolyPolygonCountsBeyondItsRecord",
     [] {
         // One polygon of 65535 points with three present.
         return wmfWithObjects().record(META_POLYPOLYGON, {1, 65535, 1, 1, 5, 1, 5, 5}).bytes();
     },
     TRUE},
    {"PolyPolygonCountOfPolygonsBeyond",
     [] {
         // Here the list of counts itself is cut short: 65535 polygons are announced and only
         // three words follow.
         return wmfWithObjects().record(META_POLYPOLYGON, {65535, 3, 1, 1}).bytes();
     },
     TRUE},
    {"TextLongerThanItsRecord",
     [] {
         // A length of 30000 before two characters. The position comes after the string, so it
         // would be looked for far outside the record too.
         Bytes t;
         t.u16le(30000).text("AB").u16le(1).u16le(1);
         return Wmf().recordBytes(META_TEXTOUT, t).bytes();
     },
     TRUE},
    {"ExtTextOutCutBeforeItsRectangle",
     [] {
         // ETO_OPAQUE promises a rectangle of four words, but one is left.
         return Wmf().record(META_EXTTEXTOUT, {1, 1, 2, ETO_OPAQUE, 0}).bytes();
     },
     TRUE},
    {"DibRowsShorterThanItsSize",
     [] { return Wmf().recordBytes(META_STRETCHDIB, wmfDib(100, 100, 24, 0, 12)).bytes(); }, TRUE},
    {"DibColourTableBeyondItsRecord",
     [] { return Wmf().recordBytes(META_STRETCHDIB, wmfDib(2, 2, 8, 0xFFFFFFFF, 8)).bytes(); },
     TRUE},
    {"DibOfHugeSize",
     [] {
         // A row of 0x7FFFFFFF pixels at 32 bits is about 2^36 bits, too much for 32-bit
         // arithmetic, and a wrapped result could look small enough for the four bytes given.
         return Wmf()
             .recordBytes(META_STRETCHDIB, wmfDib(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 4))
             .bytes();
     },
     TRUE},
    {"DibHeaderCutShort",
     [] {
         // After the raster operation, usage and rectangles come only eight bytes of header, whose
         // size field says 0xFFFFFFF0. Adding that to an offset can wrap round.
         Bytes b;
         b.u32le(SRCCOPY).u16le(0).fill(16, 0).u32le(0xFFFFFFF0).u32le(2);
         return Wmf().recordBytes(META_STRETCHDIB, b).bytes();
     },
     TRUE},
    {"ObjectsOutOfRange",
     [] {
         // The table has one slot. 7 and 65535 lie outside it, and 0 lies inside but is empty
         // because nothing was created.
         return Wmf()
             .objects(1)
             .record(META_SELECTOBJECT, {7})
             .record(META_SELECTPALETTE, {7})
             .record(META_DELETEOBJECT, {65535})
             .record(META_SELECTOBJECT, {0})
             .bytes();
     },
     TRUE},
    {"FullObjectTable",
     [] {
         // The pen takes the only slot. The brush and palette find none, so they must not stay
         // alive; the handle count in TearDown would show them.
         return Wmf()
             .objects(1)
             .record(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0})
             .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0})
             .record(META_CREATEPALETTE, {0x300, 1, 0, 0})
             .bytes();
     },
     TRUE},
    {"FontFaceWithoutItsEnd",
     [] {
         Bytes f = wmfFont(-12, "");
         f.fill(40, 'A');
         return Wmf().objects(1).recordBytes(META_CREATEFONTINDIRECT, f).bytes();
     },
     TRUE},
    {"PaletteLongerThanItsRecord",
     [] {
         // 9000 entries are announced where the record has the four bytes of one.
         return Wmf().objects(1).record(META_CREATEPALETTE, {0x300, 9000, 0, 0}).bytes();
     },
     TRUE},
    {"SavesWithoutEnd",
     [] {
         // Playback must cope with a deep stack, with a relative restore over 3000 levels and then
         // with an absolute level that does not exist.
         Wmf w;
         for (int i = 0; i < 3000; ++i)
             w.record(META_SAVEDC, {});
         return w.record(META_RESTOREDC, {-3000}).record(META_RESTOREDC, {32767}).bytes();
     },
     TRUE},
    {"UnknownRecordsAreSkipped",
     [] {
         // Both have proper sizes, so the player can step over them and still answer TRUE.
         return Wmf().record(0x0999, {1, 2, 3}).record(META_ESCAPE, {15, 0}).bytes();
     },
     TRUE},
};

class WmfHostile : public MetafileTest, public ::testing::WithParamInterface<HostileWmf> {};

// The picture is checked here; that nothing is kept is checked by the handle counts in TearDown.
TEST_P(WmfHostile, DrawsNothingAndKeepsNothing) {
    const HostileWmf& c = GetParam();
    // Starts as the opposite of the expected answer, so that only a value written by PlayWmf can
    // pass.
    BOOL result = !c.result;
    std::string played = PlayWmf(c.bytes(), &result);
    EXPECT_EQ(result, c.result);
    // White pixels and line ends are the only characters allowed.
    EXPECT_EQ(played.find_first_not_of(".\n"), std::string::npos) << played;
}

INSTANTIATE_TEST_SUITE_P(Records, WmfHostile, ::testing::ValuesIn(kHostileWmf),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MetafileTest, SetMetaFileBitsRefusesWhatIsNoMetafile) {
    Bytes good = Wmf().bytes();
    // One byte less than the 18-byte header.
    EXPECT_EQ(SetMetaFileBitsEx(17, good.data().data()), nullptr);
    // A plausible size does not excuse a null pointer.
    EXPECT_EQ(SetMetaFileBitsEx(100, nullptr), nullptr);
    // The header size field says 8 words instead of 9; the block itself has the full 18 bytes.
    Bytes wrongHeader = Bytes().u16le(1).u16le(8).u16le(0x300).fill(12, 0);
    EXPECT_EQ(SetMetaFileBitsEx(18, wrongHeader.data().data()), nullptr);
    // Type 3, where 1 (in memory) and 2 (on disk) are the valid ones. The other fields are right,
    // so the refusal must be about the type.
    Bytes wrongType = Bytes().u16le(3).u16le(9).u16le(0x300).fill(12, 0);
    EXPECT_EQ(SetMetaFileBitsEx(18, wrongType.data().data()), nullptr);
    // The unchanged bytes are accepted, so the refusals above come from the changed sizes and
    // fields.
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(good.size()), good.data().data());
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(GetObjectType(mf), OBJ_METAFILE);
    // The two metafile kinds have separate delete calls. The wrong one must fail and leave the
    // handle alive for the right one on the next line.
    EXPECT_FALSE(DeleteEnhMetaFile(reinterpret_cast<HENHMETAFILE>(mf)));
    EXPECT_TRUE(DeleteMetaFile(mf));
    // Has the next call fail although its input was accepted a moment ago.
    desk_FailCall("SetMetaFileBitsEx", 1);
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(good.size()), good.data().data()), nullptr);
}

// --- Enhanced metafiles --------------------------------------------------------------------

// One reference pixel a millimetre, the frame as big as the surface: metafile units are output
// pixels.
Emf emfIdentity() {
    // The frame is in hundredths of a millimetre: 12 * 100 is 12 mm, which at 100 pixels over 100
    // mm is 12 pixels. Played onto a rectangle 12 wide the scale is 1. The bounds are inclusive,
    // hence the - 1.
    Emf e;
    e.device(100, 100, 100, 100).frame(0, 0, kW * 100, kH * 100).bounds(0, 0, kW - 1, kH - 1);
    return e;
}

// Object 1 a red pen, object 2 a grey brush, both selected.
Emf emfWithObjects(unsigned handles = 3) {
    // EMF creation records name their own index. Index 0 is reserved for the metafile itself, so
    // two objects need a handle count of 3.
    Emf e = emfIdentity();
    e.handles(handles)
        .record(EMR_CREATEPEN, {1, PS_SOLID, 1, 0, kRed})
        .record(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, kGrey, 0})
        .record(EMR_SELECTOBJECT, {1})
        .record(EMR_SELECTOBJECT, {2});
    return e;
}

// Body of the 16-bit point records: 16 bytes of bounds left at zero, the number of points, then x
// and y in two bytes each. `xy` must have an even length.
Bytes emfPoints16(std::initializer_list<int> xy) {
    Bytes b;
    b.fill(16, 0).u32le(static_cast<std::uint32_t>(xy.size() / 2));
    for (int v : xy)
        b.u16le(static_cast<unsigned>(v) & 0xFFFF);
    return b;
}

// The object index followed by a LOGFONTW, whose first five fields are 32 bits wide here, against
// 16 in wmfFont.
Bytes emfFont(int height, const char* face, unsigned index = 1) {
    Bytes b;
    b.u32le(index)
        .u32le(static_cast<std::uint32_t>(height))
        .u32le(0)
        .u32le(0)
        .u32le(0)
        .u32le(FW_NORMAL);
    b.u8(0).u8(0).u8(0).u8(ANSI_CHARSET).u8(0).u8(0).u8(0).u8(0);
    // The face field is a fixed 32 characters. The pointer stops at the terminator, so the rest is
    // filled with zeros; a name of 32 or more would be left without one.
    for (int i = 0; i < 32; ++i)
        b.u16le(static_cast<unsigned char>(*face ? *face++ : 0));
    return b;
}

// EMR_EXTTEXTOUTW of `text` at (x, y) with the given spacing.
Bytes emfText(int x, int y, const std::u16string& text, std::vector<int> dx = {}) {
    // Offsets in the record count from its start, including the 8 bytes of type and size that are
    // not part of this body.
    Bytes b;
    b.fill(16, 0).u32le(GM_COMPATIBLE).u32le(0).u32le(0);
    // The fixed part ends at 76: 8 of header, 16 of bounds, 12 of mode and scales, 8 of position,
    // 12 for count, offset and options, 16 of rectangle and 4 for the spacing offset. Three
    // characters take 6 bytes, padded to 8, so their spacing starts at 76 + 4 * 2 = 84.
    const std::uint32_t stringAt = 76, dxAt = dx.empty() ? 0 : 76 + 4 * ((text.size() + 1) / 2);
    b.u32le(static_cast<std::uint32_t>(x)).u32le(static_cast<std::uint32_t>(y));
    // The last zero is the options field. The rectangle after it is empty and, without options,
    // unused.
    b.u32le(static_cast<std::uint32_t>(text.size())).u32le(stringAt).u32le(0);
    b.fill(16, 0).u32le(dxAt);
    for (char16_t c : text)
        b.u16le(c);
    // Keeps the spacing on a 4-byte boundary, matching the rounding in dxAt.
    if (text.size() % 2) b.u16le(0);
    for (int v : dx)
        b.u32le(static_cast<std::uint32_t>(v));
    return b;
}

// EMR_STRETCHDIBITS of the 2 x 2 picture onto (x, y, w, h).
Bytes emfStretchDib(int x, int y, int w, int h) {
    // The body leaves out the record's 8-byte header, as emfText does.
    Bytes info = mfb::dibInfo24(2, 2), rows = mfb::dibRows24(2, 2, kQuad);
    Bytes b;
    b.fill(16, 0);
    // Destination x and y, source x and y, source width and height. The destination size comes
    // only at the end of the fixed part.
    for (int v : {x, y, 0, 0, 2, 2})
        b.u32le(static_cast<std::uint32_t>(v));
    // Header at 80 with 40 bytes, pixels at 80 + 40 = 120. Both offsets count from the start of
    // the record.
    b.u32le(80).u32le(40).u32le(120).u32le(static_cast<std::uint32_t>(rows.size()));
    b.u32le(DIB_RGB_COLORS).u32le(SRCCOPY).u32le(static_cast<std::uint32_t>(w));
    b.u32le(static_cast<std::uint32_t>(h));
    mfb::append(b, info);
    mfb::append(b, rows);
    return b;
}

// The enhanced counterpart of WmfCase, with the same rules for its name and its two functions.
struct EmfCase {
    const char* name;
    std::function<Emf()> metafile;
    std::function<void(HDC)> direct;
};

// These records keep the parameters in the order of the GDI call, left, top, right, bottom, so
// both halves of a case show the same numbers.
const EmfCase kEmfCases[] = {
    {"Rectangle",
     [] {
         // Compare the Rectangle case of the Windows metafiles, where the same call is stored back
         // to front.
         return emfWithObjects().record(EMR_RECTANGLE, {1, 1, 8, 6});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Rectangle(d, 1, 1, 8, 6); }); }},
    {"Ellipse",
     [] {
         return emfWithObjects().record(EMR_ELLIPSE, {1, 0, 9, 7});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Ellipse(d, 1, 0, 9, 7); }); }},
    {"RoundRect",
     [] {
         // The corner's width and height follow the box.
         return emfWithObjects().record(EMR_ROUNDRECT, {0, 1, 10, 8, 5, 4});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { RoundRect(d, 0, 1, 10, 8, 5, 4); }); }},
    {"ArcPieAndChord",
     [] {
         // For each the box, the start point and the end point.
         return emfWithObjects()
             .record(EMR_ARC, {0, 0, 6, 6, 6, 3, 3, 0})
             .record(EMR_PIE, {6, 0, 12, 6, 9, 0, 6, 3})
             .record(EMR_CHORD, {0, 4, 12, 10, 0, 7, 12, 7});
     },
     [](HDC dc) {
         withPenAndBrush(dc, [](HDC d) {
             Arc(d, 0, 0, 6, 6, 6, 3, 3, 0);
             Pie(d, 6, 0, 12, 6, 9, 0, 6, 3);
             Chord(d, 0, 4, 12, 10, 0, 7, 12, 7);
         });
     }},
    {"PolygonAndPolyline",
     [] {
         // The four zeros are the bounds, then come the count and the points. The polyline uses
         // the 16-bit form, so both coordinate sizes are covered.
         return emfWithObjects()
             .record(EMR_POLYGON, {0, 0, 0, 0, 3, 1, 1, 9, 2, 4, 8})
             .recordBytes(EMR_POLYLINE16, emfPoints16({0, 9, 11, 0, 11, 9}));
     },
     [](HDC dc) {
         POINT p[] = {{1, 1}, {9, 2}, {4, 8}}, q[] = {{0, 9}, {11, 0}, {11, 9}};
         withPenAndBrush(dc, [&](HDC d) {
             Polygon(d, p, 3);
             Polyline(d, q, 3);
         });
     }},
    {"PolyPolygon16AndPolyPolyline",
     [] {
         // Bounds, 2 polygons, 7 points altogether, the counts 3 and 4, then 16-bit coordinates.
         // The total comes before the counts, which the Windows metafile form does not have.
         Bytes pp;
         pp.fill(16, 0).u32le(2).u32le(7).u32le(3).u32le(4);
         for (int v : {0, 0, 5, 0, 0, 5, 4, 3, 11, 3, 11, 9, 4, 9})
             pp.u16le(static_cast<unsigned>(v));
         // The polyline record is the 32-bit form: 2 lines, 4 points in all, 2 in each, then the
         // points.
         return emfWithObjects()
             .recordBytes(EMR_POLYPOLYGON16, pp)
             .record(EMR_POLYPOLYLINE, {0, 0, 0, 0, 2, 4, 2, 2, 0, 9, 11, 9, 1, 0, 1, 9});
     },
     [](HDC dc) {
         POINT p[] = {{0, 0}, {5, 0}, {0, 5}, {4, 3}, {11, 3}, {11, 9}, {4, 9}};
         // Two separate lines: joining them into one would add a stroke from (11, 9) to (1, 0).
         POINT a[] = {{0, 9}, {11, 9}}, b[] = {{1, 0}, {1, 9}};
         INT counts[] = {3, 4};
         withPenAndBrush(dc, [&](HDC d) {
             PolyPolygon(d, p, counts, 2);
             Polyline(d, a, 2);
             Polyline(d, b, 2);
         });
     }},
    {"BeziersAndLinesFromTheCurrentPosition",
     [] {
         // Each step starts where the last one ended: the curve from (0, 9) to (11, 9), then lines
         // to (6, 5) and (2, 2). The final EMR_POLYBEZIER has four points, its own start included,
         // so it does not use the position.
         return emfWithObjects()
             .record(EMR_MOVETOEX, {0, 9})
             .record(EMR_POLYBEZIERTO, {0, 0, 0, 0, 3, 0, 0, 11, 0, 11, 9})
             .record(EMR_POLYLINETO, {0, 0, 0, 0, 1, 6, 5})
             .record(EMR_LINETO, {2, 2})
             .record(EMR_POLYBEZIER, {0, 0, 0, 0, 4, 0, 5, 4, 9, 8, 9, 11, 5});
     },
     [](HDC dc) {
         // PolyDraw stands in for the recorded curves and lines, as it too draws on from the
         // current position and moves it.
         withPenAndBrush(dc, [](HDC d) {
             MoveToEx(d, 0, 9, nullptr);
             POINT bz[] = {{0, 0}, {11, 0}, {11, 9}};
             BYTE bt[] = {PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO};
             PolyDraw(d, bz, bt, 3);
             POINT l[] = {{6, 5}};
             BYTE lt[] = {PT_LINETO};
             PolyDraw(d, l, lt, 1);
             LineTo(d, 2, 2);
             // Gives PolyDraw the start point that the four-point record carries itself.
             MoveToEx(d, 0, 5, nullptr);
             POINT b2[] = {{4, 9}, {8, 9}, {11, 5}};
             PolyDraw(d, b2, bt, 3);
         });
     }},
    {"StockObjectsAndPixels",
     [] {
         // The high bit marks a stock object instead of a table index, so no handles are declared.
         // With the null pen the square fills 2 to 4 in both directions.
         return emfIdentity()
             .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | BLACK_BRUSH})
             .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_PEN})
             .record(EMR_RECTANGLE, {2, 2, 6, 6})
             .record(EMR_SETPIXELV, {9, 8, kBlue});
     },
     [](HDC dc) {
         SelectObject(dc, GetStockObject(BLACK_BRUSH));
         SelectObject(dc, GetStockObject(NULL_PEN));
         Rectangle(dc, 2, 2, 6, 6);
         SetPixel(dc, 9, 8, kBlue);
         // Back to the DC's default brush and pen. Stock objects need no deletion.
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
         SelectObject(dc, GetStockObject(BLACK_PEN));
     }},
    {"GeometricExtendedPen",
     [] {
         // The four zeros after the index are the offsets and sizes of a bitmap that this pen does
         // not have; the last two are the hatch and the number of custom dash lengths.
         return emfIdentity()
             .handles(2)
             .record(EMR_EXTCREATEPEN, {1, 0, 0, 0, 0, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_SOLID, 3,
                                        BS_SOLID, kBlue, 0, 0})
             .record(EMR_SELECTOBJECT, {1})
             .record(EMR_MOVETOEX, {1, 1})
             .record(EMR_LINETO, {10, 8});
     },
     [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 3, kBlue);
         HGDIOBJ old = SelectObject(dc, pen);
         MoveToEx(dc, 1, 1, nullptr);
         LineTo(dc, 10, 8);
         SelectObject(dc, old);
         DeleteObject(pen);
     }},
    {"ClipRectangles",
     [] {
         // The same area as in the Windows metafile case of this name, with the coordinates in
         // call order.
         return emfWithObjects()
             .record(EMR_INTERSECTCLIPRECT, {2, 2, 9, 8})
             .record(EMR_EXCLUDECLIPRECT, {4, 4, 6, 6})
             .record(EMR_RECTANGLE, {0, 0, 12, 10});
     },
     [](HDC dc) {
         IntersectClipRect(dc, 2, 2, 9, 8);
         ExcludeClipRect(dc, 4, 4, 6, 6);
         withPenAndBrush(dc, [](HDC d) { Rectangle(d, 0, 0, 12, 10); });
     }},
    {"ModesAndHatches",
     [] {
         // In opaque mode the grey background fills the gaps between the hatch lines. The brush
         // origin moves the pattern one pixel to the right, which would be missed if the record
         // were skipped.
         return emfIdentity()
             .handles(2)
             .record(EMR_CREATEBRUSHINDIRECT, {1, BS_HATCHED, kBlue, HS_DIAGCROSS})
             .record(EMR_SELECTOBJECT, {1})
             .record(EMR_SETBKMODE, {OPAQUE})
             .record(EMR_SETBKCOLOR, {kGrey})
             .record(EMR_SETROP2, {R2_COPYPEN})
             .record(EMR_SETBRUSHORGEX, {1, 0})
             .record(EMR_RECTANGLE, {1, 1, 11, 9});
     },
     [](HDC dc) {
         HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, kBlue);
         HGDIOBJ old = SelectObject(dc, brush);
         // Background mode and raster operation are not set here because OPAQUE and R2_COPYPEN are
         // what a new DC has.
         SetBkColor(dc, kGrey);
         SetBrushOrgEx(dc, 1, 0, nullptr);
         Rectangle(dc, 1, 1, 11, 9);
         SelectObject(dc, old);
         DeleteObject(brush);
     }},
    {"PathFilledAndStroked",
     [] {
         // Between begin and end the drawing records only add to the path. The first path is
         // filled without an outline and the second outlined without a fill, so each must use just
         // one of the two selected objects.
         return emfWithObjects()
             .record(EMR_BEGINPATH, {})
             .record(EMR_MOVETOEX, {1, 1})
             .record(EMR_LINETO, {10, 1})
             .record(EMR_LINETO, {10, 8})
             .record(EMR_LINETO, {3, 6})
             .record(EMR_CLOSEFIGURE, {})
             .record(EMR_ENDPATH, {})
             .record(EMR_FILLPATH, {0, 0, 0, 0})
             .record(EMR_BEGINPATH, {})
             .record(EMR_POLYGON, {0, 0, 0, 0, 3, 0, 9, 6, 9, 0, 4})
             .record(EMR_ENDPATH, {})
             .record(EMR_STROKEPATH, {0, 0, 0, 0});
     },
     [](HDC dc) {
         POINT p[] = {{1, 1}, {10, 1}, {10, 8}, {3, 6}};
         // The first point is repeated because a polyline does not close itself, while the
         // recorded polygon does.
         POINT q[] = {{0, 9}, {6, 9}, {0, 4}, {0, 9}};
         withPenAndBrush(dc, [&](HDC d) {
             // A polygon with the null pen gives the fill alone. The red pen must be selected
             // again for the outline, and so that withPenAndBrush can deselect it.
             HGDIOBJ pen = SelectObject(d, GetStockObject(NULL_PEN));
             Polygon(d, p, 4);
             SelectObject(d, pen);
             Polyline(d, q, 4);
         });
     }},
    {"WideText",
     [] {
         // Characters beyond ASCII and a spacing for each one. With TA_BASELINE, y = 9 is the line
         // the letters stand on.
         return emfIdentity()
             .handles(2)
             .recordBytes(EMR_EXTCREATEFONTINDIRECTW, emfFont(-12, "Arial"))
             .record(EMR_SELECTOBJECT, {1})
             .record(EMR_SETBKMODE, {TRANSPARENT})
             .record(EMR_SETTEXTCOLOR, {kRed})
             .record(EMR_SETTEXTALIGN, {TA_BASELINE})
             .recordBytes(EMR_EXTTEXTOUTW, emfText(1, 9, u"W\u00e9\u20ac", {5, 4, 3}));
     },
     [](HDC dc) {
         SetTextColor(dc, kRed);
         SetTextAlign(dc, TA_BASELINE);
         INT dx[] = {5, 4, 3};
         // U+00E9 is expected as the byte E9 and U+20AC as a question mark. The spacing still
         // applies one to one, since there are three characters on both sides.
         withArial(dc, [&](HDC d) { ExtTextOutA(d, 1, 9, 0, nullptr, "W\xe9?", 3, dx); });
     }},
    {"StretchedBitmapAndBrushBlit",
     [] {
         // Bounds, then destination x 0, y 8, width 3, height 2 and the raster operation.
         Bytes blt;
         blt.fill(16, 0);
         for (std::uint32_t v : {0u, 8u, 3u, 2u, DWORD(PATCOPY)})
             blt.u32le(v);
         // 100 bytes is the fixed size of the record, less 8 for its header and the 36 written so
         // far: 56 zeros. They leave the source bitmap's offsets and sizes at zero, so the blit
         // uses the brush alone.
         blt.fill(100 - 8 - blt.size(), 0);
         return emfIdentity()
             .recordBytes(EMR_STRETCHDIBITS, emfStretchDib(2, 1, 8, 6))
             .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | GRAY_BRUSH})
             .recordBytes(EMR_BITBLT, blt);
     },
     [](HDC dc) {
         Bytes info = mfb::dibInfo24(2, 2), rows = mfb::dibRows24(2, 2, kQuad);
         StretchDIBits(dc, 2, 1, 8, 6, 0, 0, 2, 2, rows.data().data(),
                       reinterpret_cast<const BITMAPINFO*>(info.data().data()), DIB_RGB_COLORS,
                       SRCCOPY);
         // Selected after the stretched picture, in the order of the records. The brush goes back
         // to white afterwards because nothing else restores it.
         SelectObject(dc, GetStockObject(GRAY_BRUSH));
         PatBlt(dc, 0, 8, 3, 2, PATCOPY);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
     }},
};

const EmfCase kEmfMoreCases[] = {
    {"SetDibitsToDeviceBand",
     [] {
         // The band holds the picture's top row only (scan line 1 of a bottom-up bitmap).
         Bytes info = mfb::dibInfo24(2, 2), rows = mfb::dibRows24(2, 2, kQuad);
         // Destination (4, 3), source (0, 0), size 2 x 2: the whole picture is described although
         // only one row is supplied.
         Bytes b;
         b.fill(16, 0);
         for (int v : {4, 3, 0, 0, 2, 2})
             b.u32le(static_cast<std::uint32_t>(v));
         b.u32le(76).u32le(40).u32le(116).u32le(8).u32le(DIB_RGB_COLORS).u32le(1).u32le(1);
         mfb::append(b, info);
         // Each row is 6 bytes padded to 8. In a bottom-up bitmap bytes 8 to 15 are the second
         // stored row, which is the picture's top.
         for (size_t i = 8; i < 16; ++i)
             b.u8(rows.data()[i]);
         return emfIdentity().recordBytes(EMR_SETDIBITSTODEVICE, b);
     },
     [](HDC dc) {
         Bytes info = mfb::dibInfo24(2, 2), rows = mfb::dibRows24(2, 2, kQuad);
         // Source row 1 counts from the bottom, so this too is the top row. It lands on y = 3, and
         // the row below stays white because the band does not contain it.
         StretchDIBits(dc, 4, 3, 2, 1, 0, 1, 2, 1, rows.data().data(),
                       reinterpret_cast<const BITMAPINFO*>(info.data().data()), DIB_RGB_COLORS,
                       SRCCOPY);
     }},
    {"ClipRegionCopiedThenCleared",
     [] {
         // 64 bytes of region data: a 32-byte header with the type, two rectangles, their size 32
         // and the bounds, then 2 * 16 bytes of rectangles. The later record has a size of 0 with
         // RGN_COPY, which removes the clip, so the ellipse may extend outside both parts.
         return emfWithObjects()
             .record(EMR_EXTSELECTCLIPRGN,
                     {64, RGN_COPY, 32, 1, 2, 32, 0, 0, 9, 9, 1, 1, 4, 4, 6, 2, 9, 9})
             .record(EMR_RECTANGLE, {0, 0, 12, 10})
             .record(EMR_EXTSELECTCLIPRGN, {0, RGN_COPY})
             .record(EMR_ELLIPSE, {7, 0, 12, 5});
     },
     [](HDC dc) {
         withPenAndBrush(dc, [](HDC d) {
             // Drawing the rectangle once for each part gives the same pixels as a region of both,
             // as the two parts do not overlap.
             HRGN a = CreateRectRgn(1, 1, 4, 4);
             SelectClipRgn(d, a);
             Rectangle(d, 0, 0, 12, 10);
             HRGN b = CreateRectRgn(6, 2, 9, 9);
             SelectClipRgn(d, b);
             Rectangle(d, 0, 0, 12, 10);
             SelectClipRgn(d, nullptr);
             Ellipse(d, 7, 0, 12, 5);
             // SelectClipRgn works with a copy, so the regions are still the caller's to delete.
             DeleteObject(a);
             DeleteObject(b);
         });
     }},
    {"MetricMapModeTurnsTheYAxisUp",
     [] {
         // One unit is a tenth of a millimetre and y grows upwards. At one pixel a millimetre 10
         // becomes 1 and -70 becomes 7, so the result is the plain rectangle below.
         return emfWithObjects()
             .record(EMR_SETMAPMODE, {MM_LOMETRIC})
             .record(EMR_RECTANGLE, {10, -10, 90, -70});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Rectangle(d, 1, 1, 9, 7); }); }},
    {"IsotropicKeepsUnitsSquare",
     [] {
         // Ten units over 10 pixels and twenty over 10 are unequal scales, so the mode shrinks the
         // viewport to 5 by 10. Scaling it by 2 gives 10 by 20, one pixel a unit in both
         // directions.
         return emfWithObjects()
             .record(EMR_SETMAPMODE, {MM_ISOTROPIC})
             .record(EMR_SETWINDOWEXTEX, {10, 20})
             .record(EMR_SETVIEWPORTEXTEX, {10, 10})
             .record(EMR_SCALEVIEWPORTEXTEX, {2, 1, 2, 1})
             .record(EMR_RECTANGLE, {0, 0, 10, 8});
     },
     [](HDC dc) { withPenAndBrush(dc, [](HDC d) { Rectangle(d, 0, 0, 10, 8); }); }},
    {"PalettesAndClippedText",
     [] {
         Bytes t = emfText(0, 0, u"MW");
         // Patches the fields that emfText leaves at zero. The indexes are offsets in the record
         // less the 8 header bytes that the body does not have.
         std::vector<std::uint8_t> b = t.data();
         b[52 - 8] = ETO_CLIPPED;
         b[56 - 8] = 2;   // rcl.left
         b[64 - 8] = 7;   // rcl.right
         // The top, at offset 60, stays zero, so the clip is (2, 0)-(7, 10).
         b[68 - 8] = 10;  // rcl.bottom
         // Copied back into a Bytes, which is what recordBytes is given.
         Bytes clipped;
         for (std::uint8_t v : b)
             clipped.u8(v);
         // The palette record packs version 0x300 and the count 1 into one value. Its entry
         // 0x00800000 has the bytes 0, 0, 128, 0, a dark blue, and the text colour 0x01000000 is
         // palette index 0, so the text takes that blue.
         return emfIdentity()
             .handles(3)
             .record(EMR_CREATEPALETTE, {1, 0x300 | (1 << 16), 0x00800000})
             .record(EMR_SELECTPALETTE, {1})
             .record(EMR_REALIZEPALETTE, {})
             .recordBytes(EMR_EXTCREATEFONTINDIRECTW, emfFont(-14, "Arial", 2))
             .record(EMR_SELECTOBJECT, {2})
             .record(EMR_SETTEXTCOLOR, {0x01000000})
             .record(EMR_SETBKMODE, {TRANSPARENT})
             .recordBytes(EMR_EXTTEXTOUTW, clipped);
     },
     [](HDC dc) {
         LOGPALETTE lp = {0x300, 1, {{0, 0, 128, 0}}};
         HPALETTE pal = CreatePalette(&lp);
         HGDIOBJ oldPal = SelectPalette(dc, pal, FALSE);
         SetTextColor(dc, PALETTEINDEX(0));
         RECT r = {2, 0, 7, 10};
         // Height 14 and not 12, so arial12 cannot be used here.
         HFONT font =
             CreateFontA(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
         HGDIOBJ old = SelectObject(dc, font);
         SetBkMode(dc, TRANSPARENT);
         ExtTextOutA(dc, 0, 0, ETO_CLIPPED, &r, "MW", 2, nullptr);
         SelectObject(dc, old);
         DeleteObject(font);
         // The text colour refers to the palette only while drawing, so the palette can now be
         // deselected and deleted.
         SelectPalette(dc, static_cast<HPALETTE>(oldPal), FALSE);
         DeleteObject(pal);
     }},
};

class EmfPlayback : public MetafileTest, public ::testing::WithParamInterface<EmfCase> {};

// The same comparison as for Windows metafiles; GdiTest and MetafileTest check in TearDown that no
// object is left.
TEST_P(EmfPlayback, DrawsAsTheCallsItRecords) {
    const EmfCase& c = GetParam();
    std::string direct = Direct(c.direct);
    BOOL result = FALSE;
    // The rectangle is as big as emfIdentity's frame, so a unit in the record is a pixel in the
    // picture.
    std::string played = PlayEmf(c.metafile().bytes(), {0, 0, kW, kH}, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(played, direct);
    EXPECT_NE(played.find_first_not_of(".\n"), std::string::npos) << "nothing was drawn";
}

// Both tables go through EmfPlayback; the prefixes tell them apart in the test names.
INSTANTIATE_TEST_SUITE_P(Records, EmfPlayback, ::testing::ValuesIn(kEmfCases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(More, EmfPlayback, ::testing::ValuesIn(kEmfMoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A black square of 10 x 10 reference pixels drawn with no pen, in a frame of 20 x 20.
Emf emfSquare() {
    // Frame 2000 is 20 mm, or 20 reference pixels. No bounds are given, so the mapping has to come
    // from the frame. Drawing without a pen keeps the outline, which does not scale with the fill,
    // out of the picture.
    Emf e;
    e.device(100, 100, 100, 100)
        .frame(0, 0, 2000, 2000)
        .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | BLACK_BRUSH})
        .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_PEN});
    return e;
}

TEST_F(MetafileTest, EmfFrameMapsOntoTheRectangle) {
    // The scale is the rectangle's size over the frame's 20. For (1, 2)-(9, 6) that is 8 / 20
    // across and 4 / 20 down: the square becomes 4 by 2 at (1, 2), and without the null pen's last
    // row and column 3 by 1.
    Bytes square = emfSquare().record(EMR_RECTANGLE, {0, 0, 10, 10}).bytes();
    // Half size: the square covers 0..5, less the null pen's last row and column.
    EXPECT_EQ(PlayEmf(square, {0, 0, 10, 10}, nullptr, 6, 6),
              Rows({"XXXX..", "XXXX..", "XXXX..", "XXXX..", "......", "......"}));
    // Moved and stretched.
    EXPECT_EQ(PlayEmf(square, {1, 2, 9, 6}, nullptr, 6, 5),
              Rows({"......", "......", ".XXX..", "......", "......"}));
}

TEST_F(MetafileTest, EmfPageMappingComesBeforeTheFrame) {
    // Logical 0..1000 on 10 reference pixels, as plotting programs write them.
    Bytes mapped = emfSquare()
                       .record(EMR_SETMAPMODE, {MM_ANISOTROPIC})
                       .record(EMR_SETWINDOWEXTEX, {1000, 1000})
                       .record(EMR_SETVIEWPORTEXTEX, {10, 10})
                       .record(EMR_RECTANGLE, {0, 0, 1000, 500})
                       .bytes();
    // 1000 units are 10 reference pixels, and 8 / 20 of that is 4, less one column: three. 500
    // units give 5, then 2, less one row: one.
    EXPECT_EQ(PlayEmf(mapped, {0, 0, 8, 8}, nullptr, 6, 4),
              Rows({"XXX...", "......", "......", "......"}));
    // A world transform scales and moves what follows; a saved page comes back.
    Bytes world = emfSquare()
                      .record(EMR_SETWORLDTRANSFORM, {0x40000000, 0, 0, 0x40000000, 0x40800000,
                                                      0x40000000})  // 2, 0, 0, 2, 4, 2
                      .record(EMR_SAVEDC, {})
                      .record(EMR_MODIFYWORLDTRANSFORM, {0, 0, 0, 0, 0, 0, MWT_IDENTITY})
                      .record(EMR_RESTOREDC, {-1})
                      .record(EMR_RECTANGLE, {0, 0, 3, 2})
                      .bytes();
    // Played at full size. The transform doubles and then adds (4, 2), so the corners (0, 0) and
    // (3, 2) go to (4, 2) and (10, 6); less the last column and row that is 5 by 3. Had the
    // identity transform survived the restore, the block would be at the origin.
    EXPECT_EQ(PlayEmf(world, {0, 0, 20, 20}, nullptr, 12, 8),
              Rows({"............", "............", "....XXXXX...", "....XXXXX...", "....XXXXX...",
                    "............", "............", "............"}));
}

TEST_F(MetafileTest, EmfLeavesTheDcAndTheObjectsAsItFoundThem) {
    // The count of 4 leaves room beyond the indexes used: the font created next takes index 1,
    // where the selected pen is, so replacing a selected object is tried twice.
    Emf e = emfWithObjects(4);
    e.recordBytes(EMR_EXTCREATEFONTINDIRECTW, emfFont(-20, "Courier New"))
        .record(EMR_SELECTOBJECT, {1})
        .record(EMR_SETMAPMODE, {MM_ISOTROPIC})
        .record(EMR_SETWINDOWEXTEX, {5, 7})
        .record(EMR_SETTEXTCOLOR, {kBlue})
        .record(EMR_CREATEBRUSHINDIRECT, {2, BS_SOLID, kRed, 0})  // replaces a selected brush
        .record(EMR_SELECTOBJECT, {2});
    // Left open on purpose, for playback to unwind.
    for (int i = 0; i < 4; ++i)
        e.record(EMR_SAVEDC, {});
    Bytes bytes = e.bytes();
    HDC dc = Surface(4, 4);
    // Counted with the surface in place and before the metafile, as in the Windows metafile test.
    const int live = h32_LiveCount(H32_ANY);
    HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data().data());
    ASSERT_NE(mf, nullptr);
    RECT r = {0, 0, 4, 4};
    EXPECT_TRUE(PlayEnhMetaFile(dc, mf, &r));
    // One more for the metafile: the replaced pen and brush have to be freed as well as those that
    // replaced them.
    EXPECT_EQ(h32_LiveCount(H32_ANY), live + 1);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    // Mapping the frame onto the rectangle must not leave an offset in the caller's viewport.
    POINT org;
    GetViewportOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_EQ(SaveDC(dc), 1);
    RestoreDC(dc, 1);
    // Without a rectangle there is nothing to map the frame onto, so the call is refused while the
    // handle is still good.
    EXPECT_FALSE(PlayEnhMetaFile(dc, mf, nullptr));
    EXPECT_TRUE(DeleteEnhMetaFile(mf));
    // The same handle with a valid rectangle: now the deletion is the reason for the refusal.
    EXPECT_FALSE(PlayEnhMetaFile(dc, mf, &r));
}

TEST_F(MetafileTest, EmfHeaderIsReadBack) {
    // Values unlike the defaults and unlike each other, so that a field read from the wrong place
    // is noticed.
    Bytes bytes = emfIdentity().bounds(1, 2, 30, 40).handles(5).bytes();
    HENHMETAFILE mf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data().data());
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(GetObjectType(mf), OBJ_ENHMETAFILE);
    // With no buffer the call returns the size it needs, 88 bytes for a header without the later
    // extensions.
    EXPECT_EQ(GetEnhMetaFileHeader(mf, 0, nullptr), 88u);
    ENHMETAHEADER h;
    // A buffer smaller than that gets nothing and the answer is 0.
    EXPECT_EQ(GetEnhMetaFileHeader(mf, 10, &h), 0u);
    ASSERT_EQ(GetEnhMetaFileHeader(mf, sizeof h, &h), 88u);
    EXPECT_EQ(h.rclBounds.right, 30);
    EXPECT_EQ(h.rclFrame.right, kW * 100);
    EXPECT_EQ(h.nHandles, 5);
    EXPECT_EQ(h.szlDevice.cx, 100);
    EXPECT_EQ(h.dSignature, static_cast<DWORD>(ENHMETA_SIGNATURE));
    // This field lies behind the 88 bytes of the stored header. `h` was not initialised, so the
    // zero has to be written by the call.
    EXPECT_EQ(h.cbPixelFormat, 0u);
    EXPECT_TRUE(DeleteEnhMetaFile(mf));
}

TEST_F(MetafileTest, SetEnhMetaFileBitsRefusesWhatIsNoEnhancedMetafile) {
    Bytes good = emfIdentity().bytes();
    // One byte less than the smallest header.
    EXPECT_EQ(SetEnhMetaFileBits(87, good.data().data()), nullptr);
    std::vector<std::uint8_t> bytes = good.data();
    bytes[40] = 'X';  // the signature
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()), nullptr);
    // Each attempt starts from the good bytes again, so exactly one field is wrong at a time.
    bytes = good.data();
    bytes[0] = 2;  // not a header record
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()), nullptr);
    bytes = good.data();
    bytes[4] = 0xFF;  // a header longer than the bits
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data()), nullptr);
    // The unaltered bytes this time, so the null result comes from the injected failure.
    desk_FailCall("SetEnhMetaFileBits", 1);
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(good.size()), good.data().data()), nullptr);
}

// `result` means the same as in HostileWmf: FALSE for sizes that break the walk from record to
// record, TRUE for bad contents inside a well-sized record.
struct HostileEmf {
    const char* name;
    std::function<Bytes()> bytes;
    BOOL result;
};

const HostileEmf kHostileEmf[] = {
    {"RecordOfNoSize",
     [] { return emfIdentity().raw(Bytes().u32le(EMR_RECTANGLE).u32le(0)).bytes(); }, FALSE},
    {"RecordShorterThanItsHeader",
     [] { return emfIdentity().raw(Bytes().u32le(EMR_RECTANGLE).u32le(6)).bytes(); }, FALSE},
    {"RecordPastTheEnd",
     [] {
         // EMF sizes are in bytes. The start of the record plus 0xFFFFFFF0 wraps round in 32 bits
         // and would then seem to lie inside the file.
         return emfIdentity()
             .raw(Bytes().u32le(EMR_RECTANGLE).u32le(0xFFFFFFF0).u32le(0).u32le(0))
             .bytes(false);
     },
     FALSE},
    {"RecordShorterThanItsFields",
     [] {
         // Two of the four coordinates are there; the record has to be skipped and not completed
         // from the bytes after it.
         return emfWithObjects().record(EMR_RECTANGLE, {1, 1}).bytes();
     },
     TRUE},
    {"PolygonCountBeyondItsRecord",
     [] {
         // 0x20000000 points of 8 bytes are exactly 2^32, which is 0 in 32 bits, so a check made
         // after the multiplication would let them through.
         return emfWithObjects()
             .record(EMR_POLYGON, {0, 0, 0, 0, 0x20000000, 1, 1, 9, 1, 9, 9})
             .bytes();
     },
     TRUE},
    {"PolyPolygonCountsBeyondTheirTotal",
     [] {
         // The total says 3 points, which are present, but the second polygon claims 0x7FFFFFFF.
         // The counts have to be held against the total as well as the total against the record.
         return emfWithObjects()
             .record(EMR_POLYPOLYGON, {0, 0, 0, 0, 2, 3, 3, 0x7FFFFFFF, 1, 1, 9, 1, 9, 9})
             .bytes();
     },
     TRUE},
    {"PolyPolygonOfMorePolygonsThanBytes",
     [] {
         // The counts alone would need 0x40000000 * 4 = 2^32 bytes, again 0 in 32 bits.
         return emfWithObjects().record(EMR_POLYPOLYGON, {0, 0, 0, 0, 0x40000000, 3, 3}).bytes();
     },
     TRUE},
    {"PolyDrawTypesBeyondItsRecord",
     [] {
         // The two points are complete, but the type byte that belongs to each is not there.
         return emfWithObjects().record(EMR_POLYDRAW, {0, 0, 0, 0, 2, 1, 1, 9, 9}).bytes();
     },
     TRUE},
    {"TextBeyondItsRecord",
     [] {
         Bytes t = emfText(1, 9, u"Hi");
         std::vector<std::uint8_t> b = t.data();
         // 255 characters where the record has two.
         b[44 - 8] = 0xFF;  // nChars
         Bytes cut;
         for (std::uint8_t v : b)
             cut.u8(v);
         return emfIdentity().recordBytes(EMR_EXTTEXTOUTW, cut).bytes();
     },
     TRUE},
    {"BitmapBeyondItsRecord",
     [] {
         std::vector<std::uint8_t> b = emfStretchDib(0, 0, 4, 4).data();
         // 240 bytes of pixels from offset 120 would end at 360, while the record is 136 bytes
         // long.
         b[60 - 8] = 0xF0;  // cbBitsSrc
         Bytes cut;
         for (std::uint8_t v : b)
             cut.u8(v);
         return emfIdentity().recordBytes(EMR_STRETCHDIBITS, cut).bytes();
     },
     TRUE},
    {"BitmapRowsShorterThanItsSize",
     [] {
         std::vector<std::uint8_t> b = emfStretchDib(0, 0, 4, 4).data();
         // At 200 pixels a row needs 600 bytes, and the record has 16 for both rows. The size
         // field still agrees with the record, so only the header's dimensions reveal the problem.
         b[80 - 8 + 4] = 200;  // biWidth
         Bytes cut;
         for (std::uint8_t v : b)
             cut.u8(v);
         return emfIdentity().recordBytes(EMR_STRETCHDIBITS, cut).bytes();
     },
     TRUE},
    {"HandlesOutOfRange",
     [] {
         // With two handles index 1 is the only one that can be created. 999 is outside the table,
         // 0 is reserved, 1 is still empty when it is selected as a palette, and the stock entries
         // test an unknown number and a deletion that must have no effect.
         return emfIdentity()
             .handles(2)
             .record(EMR_CREATEBRUSHINDIRECT, {999, BS_SOLID, 0, 0})
             .record(EMR_CREATEPEN, {0, PS_SOLID, 1, 0, 0})
             .record(EMR_SELECTOBJECT, {999})
             .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | 0x7FFFFF})
             .record(EMR_SELECTPALETTE, {1})
             .record(EMR_DELETEOBJECT, {999})
             .record(EMR_DELETEOBJECT, {ENHMETA_STOCK_OBJECT | BLACK_BRUSH})
             .bytes();
     },
     TRUE},
    {"ClipRegionBeyondItsRecord",
     [] {
         // 1000 rectangles would take 16000 bytes; one is present.
         return emfWithObjects()
             .record(EMR_EXTSELECTCLIPRGN, {48, RGN_COPY, 32, 1, 1000, 16, 0, 0, 1, 1})
             .bytes();
     },
     TRUE},
    {"RestoresItNeverSaved",
     [] {
         // Relative, absolute and zero: none of the three names a level that this metafile saved.
         return emfIdentity()
             .record(EMR_RESTOREDC, {-5})
             .record(EMR_RESTOREDC, {5})
             .record(EMR_RESTOREDC, {0})
             .bytes();
     },
     TRUE},
    {"ExtremeMappings",
     [] {
         // The transforms contain infinity (0x7F800000), a NaN (0x7FC00000), the largest finite
         // value (0x7F7FFFFF) and the smallest positive one (0x00000001). The window scaling has a
         // zero denominator, and the ellipse's width does not fit in 32 signed bits.
         return emfIdentity()
             .record(EMR_SETMAPMODE, {MM_ANISOTROPIC})
             .record(EMR_SETWINDOWEXTEX, {1, 1})
             .record(EMR_SETVIEWPORTEXTEX, {0x7FFFFFFF, -0x7FFFFFFF})
             .record(EMR_SETVIEWPORTORGEX, {-0x7FFFFFFF, 0x7FFFFFFF})
             .record(EMR_SCALEWINDOWEXTEX, {0x7FFFFFFF, 1, 0, 0})
             .record(EMR_MODIFYWORLDTRANSFORM, {0x7F800000, 0, 0, 0x7FC00000, 0, 0, 4})
             .record(EMR_SETWORLDTRANSFORM, {0x7F7FFFFF, 0, 0, 0x00000001, 0x7F7FFFFF, 0})
             .record(EMR_SETMAPMODE, {MM_ISOTROPIC})
             .record(EMR_SETMAPMODE, {MM_TWIPS})
             .record(EMR_ELLIPSE, {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF})
             .bytes();
     },
     TRUE},
    {"DeepSaves",
     [] {
         // The restore takes back 2000 of the 3000 levels, so the remaining 1000 are for playback
         // to unwind at its end.
         Emf e = emfIdentity();
         for (int i = 0; i < 3000; ++i)
             e.record(EMR_SAVEDC, {});
         return e.record(EMR_RESTOREDC, {-2000}).bytes();
     },
     TRUE},
};

class EmfHostile : public MetafileTest, public ::testing::WithParamInterface<HostileEmf> {};

TEST_P(EmfHostile, DrawsNothingAndKeepsNothing) {
    const HostileEmf& c = GetParam();
    // Set to the wrong answer first, as in the Windows metafile test.
    BOOL result = !c.result;
    std::string played = PlayEmf(c.bytes(), {0, 0, kW, kH}, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(played.find_first_not_of(".\n"), std::string::npos) << played;
}

INSTANTIATE_TEST_SUITE_P(Records, EmfHostile, ::testing::ValuesIn(kHostileEmf),
                         [](const auto& info) { return std::string(info.param.name); });

// Every excluded rectangle may split the clip; past a few thousand pieces further ones are left
// out, here the one that would have hidden the whole surface.
TEST_F(MetafileTest, ClipStopsSplittingPastItsLimit) {
    Wmf w = wmfWithObjects();
    Emf e = emfWithObjects();
    // One-pixel rectangles at x = 1000, 1002 and so on up to 3998: well outside the surface, small
    // enough for the 16-bit records, and with gaps between them so that they cannot merge.
    for (int i = 0; i < 1500; ++i) {
        const int x = 1000 + 2 * i;
        // Bottom, right, top, left for the Windows metafile; left, top, right, bottom for the
        // enhanced one below.
        w.record(META_EXCLUDECLIPRECT, {1, x + 1, 0, x});
        e.record(EMR_EXCLUDECLIPRECT, {x, 0, x + 1, 1});
    }
    // If this last exclusion took effect, the rectangle drawn after it would be hidden and the
    // picture blank.
    w.record(META_EXCLUDECLIPRECT, {kH, kW, 0, 0}).record(META_RECTANGLE, {kH, kW, 0, 0});
    e.record(EMR_EXCLUDECLIPRECT, {0, 0, kW, kH}).record(EMR_RECTANGLE, {0, 0, kW, kH});
    std::string whole =
        Direct([](HDC dc) { withPenAndBrush(dc, [](HDC d) { Rectangle(d, 0, 0, kW, kH); }); });
    // Equality with the undisturbed rectangle shows both that the limit was reached and that the
    // surface's own area was still drawable.
    EXPECT_EQ(PlayWmf(w.bytes()), whole);
    EXPECT_EQ(PlayEmf(e.bytes(), {0, 0, kW, kH}), whole);
}

}  // namespace
