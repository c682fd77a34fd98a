/*
 * Builds small metafiles in memory or takes fixtures from disk, loads them through the document
 * layer and compares the canvas with colours worked out by hand. In-memory pictures go through a
 * temporary file, so both kinds take the same path through the stream and doc_Load. Two tests skip
 * the document and call the reader's functions directly. The display depth and the forced GDI
 * failures are set outside the fixture, so a test that changes them puts them back itself. After
 * each test the fixture checks that no platform handle is left.
 */
#include "documents/readers/wmf.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "desktop_gdi.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/palette.h"
#include "kernel/services/stream.h"
#include "platform/win32/handles.h"
#include "tests/documents/readers/plain_decode.h"
#include "tests/platform/win32/metafile_builder.h"
#include "tests/support/support.h"

namespace {

using mfb::Bytes;
using mfb::Emf;
using mfb::hi;
using mfb::lo;
using mfb::Wmf;
using qvtest::Rgb;

constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr Rgb kRed = {255, 0, 0};
constexpr Rgb kGreen = {0, 255, 0};

// Lets unique_ptr end a document through obj_Destroy in place of delete.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// Every platform object a load makes is gone when it ends.
class WmfReader : public ::testing::Test {
  protected:
    // Runs after the test body, when its local documents are already destroyed, so a handle still
    // counted here outlived its document.
    void TearDown() override { EXPECT_EQ(h32_LiveCount(H32_ANY), 0); }

    // Owns the document. The pointer from canvas() is borrowed from it and must not be used after
    // this object is gone.
    struct Loaded {
        DocPtr doc;
        int result = 0;
        // Pictures are asked for from 1 and layers from 0. After a failed load the tests expect
        // null here, so check the pointer before reading pixels.
        Canvas* canvas() const {
            return static_cast<Canvas*>(doc_GetLayer(doc_GetPicture(doc.get(), 1), 0));
        }
    };

    // Uses EXPECT throughout because gtest's ASSERT macros need a function that returns void. A
    // file that does not open is therefore reported and the load still runs, with a null stream.
    Loaded LoadPath(const std::string& path) {
        Loaded out;
        out.doc.reset(doc_Create(FT_WMF));
        Stream* stream = strm_OpenFile(path.c_str(), "rb");
        EXPECT_NE(stream, nullptr) << path;
        doc_SetStream(out.doc.get(), stream);
        out.result = doc_Load(out.doc.get());
        EXPECT_EQ(doc_GetStream(out.doc.get()), nullptr) << "the load closes its stream";
        return out;
    }

    // The directory object lives until LoadPath has returned, so the file is there for the whole
    // load. Nothing needs it later, as the load has closed its stream by then.
    Loaded LoadBytes(const Bytes& bytes) {
        qvtest::TempDir dir;
        qvtest::writeFile(dir.file("picture.wmf"), bytes.data());
        return LoadPath(dir.file("picture.wmf"));
    }
};

// Checks every pixel against the colour that `expected` gives for it.
void expectPixels(const Canvas* canvas, const std::function<Rgb(int, int)>& expected) {
    // Counts every mismatch but reports only the first five. The increment stands after the colour
    // test in the condition, so matching pixels do not count.
    int wrong = 0;
    for (int y = 0; y < canvas_GetHeight(canvas); ++y)
        for (int x = 0; x < canvas_GetWidth(canvas); ++x)
            if (qvtest::colourAt(canvas, x, y) != expected(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(wrong, 0);
}

// A metafile that fills the rectangle with red and no outline.
Wmf redBox(int left, int top, int right, int bottom) {
    // GDI puts a new object into the lowest free slot of the table: the brush takes 0 and the pen
    // 1, which are the indexes selected here. Creating them in another order would change those
    // indexes. Record parameters are stored last argument first, hence bottom, right, top, left.
    Wmf w;
    w.objects(2)
        .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(255, 0, 0)), hi(RGB(255, 0, 0)), 0})
        .record(META_SELECTOBJECT, {0})
        .record(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0})
        .record(META_SELECTOBJECT, {1})
        .record(META_RECTANGLE, {bottom, right, top, left});
    return w;
}

TEST_F(WmfReader, PlaceableMetafileSetsItsWindowOntoTheBitmap) {
    // Window origin and extent are also stored y first, so {1000, 2000} is 2000 wide and 1000
    // high, the same as the placeable bounds. Red is the COLORREF 0x000000FF, so its high word can
    // be written as 0.
    Bytes bytes = Wmf()
                      .objects(2)
                      .record(META_SETWINDOWORG, {0, 0})
                      .record(META_SETWINDOWEXT, {1000, 2000})
                      .record(META_CREATEBRUSHINDIRECT, {BS_SOLID, lo(RGB(255, 0, 0)), 0, 0})
                      .record(META_SELECTOBJECT, {0})
                      .record(META_CREATEPENINDIRECT, {PS_NULL, 0, 0, 0, 0})
                      .record(META_SELECTOBJECT, {1})
                      .record(META_RECTANGLE, {500, 1000, 0, 0})
                      .placeable(0, 0, 2000, 1000);
    Loaded l = LoadBytes(bytes);
    ASSERT_EQ(l.result, 0);
    Canvas* c = l.canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(canvas_GetWidth(c), 512);
    EXPECT_EQ(canvas_GetHeight(c), 256);
    EXPECT_EQ(canvas_GetDepth(c), 8);
    // 1000 x 500 of 2000 x 1000 is 256 x 128 pixels; a rectangle without a pen leaves out its
    // last column and row.
    expectPixels(c, [](int x, int y) { return x < 255 && y < 127 ? kRed : kWhite; });
    EXPECT_EQ(doc_GetPictureCount(l.doc.get()), 1);
    EXPECT_EQ(doc_IsComplete(l.doc.get()), 1);
}

TEST_F(WmfReader, PlainMetafileIsSquareAndDrawsInPixelsUntilItSetsAWindow) {
    Loaded l = LoadBytes(redBox(10, 20, 30, 25).bytes());
    ASSERT_EQ(l.result, 0);
    Canvas* c = l.canvas();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(canvas_GetWidth(c), 512);
    EXPECT_EQ(canvas_GetHeight(c), 512);
    // With no window set, one unit is one pixel. The box 10, 20 .. 30, 25 covers columns 10 to 28
    // and rows 20 to 23, because without a pen the last column and row stay empty.
    expectPixels(
        c, [](int x, int y) { return x >= 10 && x < 29 && y >= 20 && y < 24 ? kRed : kWhite; });
}

// Frame units are hundredths of a millimetre and the device has 100 pixels on 100 millimetres, so
// 9900 units are 99 pixels. The rectangle's edges land at 128 and 257, and without a pen it fills
// columns 0 to 126 and rows 0 to 255.
TEST_F(WmfReader, EnhancedMetafileFrameFillsThePortraitBitmap) {
    // A frame of 99 x 199 reference pixels; the left half of the top half in black.
    Bytes bytes = Emf()
                      .device(100, 100, 100, 100)
                      .frame(0, 0, 9900, 19900)
                      .bounds(0, 0, 99, 199)
                      .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | BLACK_BRUSH})
                      .record(EMR_SELECTOBJECT, {ENHMETA_STOCK_OBJECT | NULL_PEN})
                      .record(EMR_RECTANGLE, {0, 0, 50, 100})
                      .bytes();
    Loaded l = LoadBytes(bytes);
    ASSERT_EQ(l.result, 0);
    Canvas* c = l.canvas();
    ASSERT_NE(c, nullptr);
    // 99 / 199 x 512 = 254.7.
    EXPECT_EQ(canvas_GetWidth(c), 254);
    EXPECT_EQ(canvas_GetHeight(c), 512);
    // 50 x 254 / 99 = 128.3 and 100 x 512 / 199 = 257.3 round to 128 and 257.
    expectPixels(c, [](int x, int y) { return x < 127 && y < 256 ? kBlack : kWhite; });
}

struct SizeCase {
    const char* name;
    Bytes bytes;
    int width, height;
};

// The longer side becomes 512 and the shorter one is scaled and cut to a whole number: -50 .. 50
// by -100 .. 300 is 100 x 400, which gives 128 x 512. Reversed corners give the same size as
// ordered ones. A height of 1 against 2000 comes to 0.256, so no row is left.
TEST_F(WmfReader, BoundsGiveTheLongerSide512) {
    const SizeCase cases[] = {
        {"placeable landscape", Wmf().placeable(0, 0, 2000, 1000), 512, 256},
        {"placeable reversed", Wmf().placeable(2000, 1000, 0, 0), 512, 256},
        {"placeable portrait", Wmf().placeable(-50, -100, 50, 300), 128, 512},
        {"placeable square", Wmf().placeable(0, 0, 7, 7), 512, 512},
        {"enhanced portrait", Emf().bounds(0, 0, 99, 199).bytes(), 254, 512},
        {"enhanced landscape", Emf().bounds(-10, 0, 390, 100).bytes(), 512, 128},
        {"plain", Wmf().bytes(), 512, 512},
        // No extent at all, or too thin for one row: the bitmap falls back to the system's
        // one-pixel bitmap, which the white fill of no pixels leaves as it was.
        {"placeable without extent", Wmf().placeable(5, 5, 5, 5), 1, 1},
        {"placeable thinner than a row", Wmf().placeable(0, 0, 2000, 1), 1, 1},
    };
    for (const SizeCase& c : cases) {
        Loaded l = LoadBytes(c.bytes);
        ASSERT_EQ(l.result, 0) << c.name;
        ASSERT_NE(l.canvas(), nullptr) << c.name;
        EXPECT_EQ(canvas_GetWidth(l.canvas()), c.width) << c.name;
        EXPECT_EQ(canvas_GetHeight(l.canvas()), c.height) << c.name;
        // The far corner shows that the white background reaches the last column and row. The
        // one-pixel fallback is left out because its colour is not set by the fill.
        if (c.width > 1) {
            EXPECT_EQ(qvtest::colourAt(l.canvas(), c.width - 1, c.height - 1), kWhite) << c.name;
        }
    }
}

// A pixel holds an index, so its colour has to be looked up in the table. Rows are padded to 4
// bytes, as in a Windows DIB.
TEST_F(WmfReader, CanvasCarriesTheBitmapsColourTable) {
    Loaded l = LoadBytes(Wmf().placeable(0, 0, 10, 10));
    ASSERT_NE(l.canvas(), nullptr);
    Palette* palette = canvas_GetPalette(l.canvas());
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(clr_GetTable(palette), nullptr);
    EXPECT_EQ(clr_GetTable(palette)->size, 256);
    EXPECT_EQ(canvas_GetStride(l.canvas()) % 4, 0);
    std::int32_t rgb[3];
    clr_GetColor(clr_GetTable(palette), canvas_GetPixel(l.canvas(), 3, 3), rgb);
    // With channels of at most 255, only white reaches this sum.
    EXPECT_EQ(rgb[0] + rgb[1] + rgb[2], 3 * 255);
}

// fig2dev's picture: a red box, a green disc, a blue polyline, a text and an arc. Its frame
// spans about 379.8 .. 3220.0 by 389.7 .. 2763.2 of its own units, which are also the picture's.
TEST_F(WmfReader, ReadsFig2devsEnhancedMetafile) {
    Loaded l = LoadPath(qvtest::fixture("wmf/shapes.emf"));
    ASSERT_EQ(l.result, 0);
    Canvas* c = l.canvas();
    ASSERT_NE(c, nullptr);
    // Bounds 380, 390 .. 3220, 2763: 2373 / 2840 x 512 = 427.8.
    ASSERT_EQ(canvas_GetWidth(c), 512);
    ASSERT_EQ(canvas_GetHeight(c), 427);
    // Map picture units to pixels through the frame, while the bitmap's size comes from the
    // bounds. For example, x = 450 gives 70.2 x 512 / 2840.2 = 12.7.
    auto px = [](double x) { return (x - 379.8) * 512 / (3220.0 - 379.8); };
    auto py = [](double y) { return (y - 389.7) * 427 / (2763.2 - 389.7); };
    int checked = 0;
    for (int y = 0; y < 427; ++y)
        for (int x = 0; x < 512; ++x) {
            // Well inside the box (450, 450 .. 1800, 1350) and the disc (2700, 900; 450).
            bool box = x > px(450) + 5 && x < px(1800) - 5 && y > py(450) + 5 && y < py(1350) - 5;
            // Measures from the pixel's centre and divides each axis by its own radius, since the
            // two scales differ slightly. The radius is about 81 pixels, so the limit of 0.93
            // keeps almost 6 pixels away from the edge.
            double dx = x + 0.5 - px(2700), dy = y + 0.5 - py(900);
            bool disc = std::hypot(dx / (px(3150) - px(2700)), dy / (py(1350) - py(900))) < 0.93;
            // Between the box and the disc, above the polyline.
            bool gap = x > px(1800) + 5 && x < px(2250) - 5 && y < py(1700);
            // Edges, text, polyline and arc are not compared, as their exact pixels depend on how
            // GDI draws them.
            if (!box && !disc && !gap) continue;
            ++checked;
            Rgb want = box ? kRed : disc ? kGreen : kWhite;
            ASSERT_EQ(qvtest::colourAt(c, x, y), want) << x << ", " << y;
        }
    // Guards against regions that come out empty, with which the loop would pass without comparing
    // anything.
    EXPECT_GT(checked, 30000);
}

// gnuplot's plot on a 300 x 200 page: margins are white, and the curve (148, 0, 211), the
// points (0, 158, 115) and the frame keep their colours, as near as 256 colours come. On a
// true-colour display the bitmap's colours span the colour space; an 8-bit display has only
// its 20 static colours for them.
TEST_F(WmfReader, ReadsGnuplotsEnhancedMetafile) {
    // The first pair is the nearest colour in steps of 51 per channel: 148, 0, 211 becomes 153, 0,
    // 204. The second pair comes from the static colours.
    struct Case {
        int displayDepth;
        Rgb curve, points;
    } cases[] = {
        {32, {153, 0, 204}, {0, 153, 102}},
        {8, {128, 0, 128}, {0, 128, 128}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.displayDepth);
        desk_SetDisplayDepth(k.displayDepth);
        Loaded l = LoadPath(qvtest::fixture("wmf/plot.emf"));
        // Restored before the first ASSERT, which could otherwise leave the test with the depth
        // still at 8.
        desk_SetDisplayDepth(32);
        ASSERT_EQ(l.result, 0);
        Canvas* c = l.canvas();
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(canvas_GetWidth(c), 512);
        ASSERT_EQ(canvas_GetHeight(c), 341);  // 200 / 300 x 512 = 341.3
        for (int x = 0; x < 512; ++x) {
            EXPECT_EQ(qvtest::colourAt(c, x, 0), kWhite) << x;
            EXPECT_EQ(qvtest::colourAt(c, x, 340), kWhite) << x;
        }
        // Looking up a colour that never occurred yields 0, so a missing colour fails its check
        // below.
        std::map<Rgb, int> seen;
        for (int y = 0; y < 341; ++y)
            for (int x = 0; x < 512; ++x)
                ++seen[qvtest::colourAt(c, x, y)];
        EXPECT_GT(seen[kBlack], 1000);  // frame, tics and labels
        EXPECT_GT(seen[k.curve], 300);
        EXPECT_GT(seen[k.points], 10);
        // At least 80 percent of the page: more than 139673 of 174592 pixels.
        EXPECT_GT(seen[kWhite], 512 * 341 * 8 / 10);
    }
}

struct BadCase {
    const char* name;
    Bytes bytes;
};

// Copies the first n bytes, or all of them when b is shorter.
Bytes prefix(const Bytes& b, size_t n) {
    Bytes out;
    for (size_t i = 0; i < n && i < b.size(); ++i)
        out.u8(b.data()[i]);
    return out;
}

TEST_F(WmfReader, FilesTooShortOrRefusedGiveNoPicture) {
    Bytes emf = Emf().bytes();
    // The signature of an enhanced header is the four bytes at offset 40. The copy keeps
    // everything around it, so only the signature differs from a file that loads.
    Bytes badSignature = prefix(emf, 40);
    badSignature.u32le(0x12345678);
    for (size_t i = 44; i < emf.size(); ++i)
        badSignature.u8(emf.data()[i]);
    // The cuts at 21, 87 and 17 are one byte short of headers of 22, 88 and 18 bytes. The cut at
    // 30 leaves 8 bytes after the placeable header. A plain header gives its own size as 9 words,
    // so 8 is refused.
    const BadCase cases[] = {
        {"empty", Bytes()},
        {"three bytes", Bytes().u8(1).u8(0).u8(9)},
        {"placeable header cut", prefix(Wmf().placeable(0, 0, 10, 10), 21)},
        {"placeable without its metafile header", prefix(Wmf().placeable(0, 0, 10, 10), 30)},
        {"enhanced header cut", prefix(emf, 87)},
        {"enhanced without its signature", badSignature},
        {"plain header cut", prefix(Wmf().bytes(), 17)},
        {"plain header of another size", Bytes().u16le(1).u16le(8).u16le(0x300).fill(40, 0)},
        {"not a metafile", Bytes().text("GIF89a").fill(100, 7)},
    };
    for (const BadCase& c : cases) {
        Loaded l = LoadBytes(c.bytes);
        EXPECT_EQ(l.result, 1) << c.name;
        EXPECT_EQ(l.canvas(), nullptr) << c.name;
        // A refused file leaves the count at -1, not 0.
        EXPECT_EQ(doc_GetPictureCount(l.doc.get()), -1) << c.name;
        EXPECT_EQ(doc_IsComplete(l.doc.get()), 0) << c.name;
    }
}

// Records that lie about their sizes end the playback; what was drawn stays.
TEST_F(WmfReader, HostileRecordsLeaveAWhiteBitmap) {
    // The polygon claims 30000 points and brings two, and the next record claims a size far beyond
    // the file. The enhanced file does the same with a point count of 0x7FFFFFFF and a record size
    // of 3, less than a record's own 8-byte head. Both file headers are valid, so the load itself
    // succeeds.
    Bytes wmf = Wmf()
                    .record(META_POLYGON, {30000, 1, 1, 9, 9})
                    .raw(Bytes().u32le(0xFFFFFFFF).u16le(META_RECTANGLE).u16le(1))
                    .bytes(false);
    Bytes emf = Emf()
                    .record(EMR_POLYLINE16, {0, 0, 0, 0, 0x7FFFFFFF, 1})
                    .raw(Bytes().u32le(EMR_RECTANGLE).u32le(3))
                    .bytes(false);
    for (const Bytes* b : {&wmf, &emf}) {
        Loaded l = LoadBytes(*b);
        ASSERT_EQ(l.result, 0);
        ASSERT_NE(l.canvas(), nullptr);
        expectPixels(l.canvas(), [](int, int) { return kWhite; });
    }
}

TEST_F(WmfReader, ReadMetafileKeepsOnlyWhatGdiTakes) {
    // The placeable header is not handed on: the metafile starts with its own header.
    Bytes bytes = Wmf().record(META_SAVEDC, {}).placeable(-3, 4, 97, 54);
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("p.wmf"), bytes.data());
    Stream* stream = strm_OpenFile(dir.file("p.wmf").c_str(), "rb");
    // Starts at a value that is neither answer, so the 0 checked below must have been written by
    // the call.
    int enhanced = -1;
    MetafileBounds bounds;
    void* handle = wmfrd_ReadMetafile(stream, &enhanced, &bounds);
    // Called directly, the reader leaves the stream to its caller, unlike doc_Load. The handle is
    // used after this point, so it must not depend on the stream.
    strm_Close(stream);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(enhanced, 0);
    EXPECT_EQ(bounds.left, -3);
    EXPECT_EQ(bounds.top, 4);
    EXPECT_EQ(bounds.right, 97);
    EXPECT_EQ(bounds.bottom, 54);
    EXPECT_EQ(GetObjectType(handle), OBJ_METAFILE);
    // The caller owns the handle and has to delete it with the call that fits its kind.
    EXPECT_TRUE(DeleteMetaFile(static_cast<HMETAFILE>(handle)));
    EXPECT_EQ(wmfrd_ReadMetafile(nullptr, &enhanced, &bounds), nullptr);
    EXPECT_EQ(wmfrd_Render(nullptr, 0, &bounds), nullptr);
}

TEST_F(WmfReader, MappingIsAnisotropicFromTheOrigin) {
    HDC dc = CreateCompatibleDC(nullptr);
    // An origin other than 0 shows that the mapping resets it. A new DC is in MM_TEXT, where GDI
    // ignores extents, so the extents read back below also depend on the mode having changed.
    SetWindowOrgEx(dc, 5, 5, nullptr);
    RECT rect = {0, 0, 300, 200};
    wmfrd_SetMapping(dc, &rect, 300, 200);
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    POINT org;
    SIZE ext;
    GetWindowOrgEx(dc, &org);
    EXPECT_EQ(org.x, 0);
    GetWindowExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 300);
    EXPECT_EQ(ext.cy, 200);
    GetViewportExtEx(dc, &ext);
    EXPECT_EQ(ext.cx, 300);
    EXPECT_EQ(ext.cy, 200);
    DeleteDC(dc);
}

TEST_F(WmfReader, GdiFailuresGiveNoPicture) {
    // Each call belongs to a different step of the load. TearDown then also shows that whatever
    // was made before the failing step was released.
    for (const char* call : {"CreateCompatibleDC", "CreateBitmap", "SetMetaFileBitsEx"}) {
        desk_FailCall(call, 1);
        Loaded l = LoadBytes(Wmf().placeable(0, 0, 10, 10));
        EXPECT_EQ(l.result, 1) << call;
        EXPECT_EQ(l.canvas(), nullptr) << call;
        // The checks above are EXPECTs, so this line is reached even when one fails, and the next
        // round has only its own failure set.
        desk_ClearFailures();
    }
    // Without the display the memory DC is still made.
    desk_FailCall("CreateDCA", 1);
    EXPECT_EQ(LoadBytes(Wmf().placeable(0, 0, 10, 10)).result, 0);
    desk_ClearFailures();
}

}  // namespace
