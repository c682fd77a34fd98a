// The GDI driver's slots called through its driver table: what each draws on the window and on
// the off-screen copy, the XOR bracket, clipping kept across DCs, and the slots left empty.
#include <vector>

#include "documents/document.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"
#include "tests/plugin/gdi_fixture.h"

namespace {

using namespace gditest;

// Each test fetches a function from the driver table built in SetUp, calls it with the fixture's
// view, device and state, and reads the outcome back as pixels, DC settings or object
// descriptions. The driver reaches its DCs through attrs, so a test that draws elsewhere swaps
// surfaces with SetOutputDC or SetMemDC and puts the fixture's own back before its local ones are
// destroyed. TearDown expects no GDI object to be left, so pens, brushes and palettes made in a
// test body must be released there. Changes to state last for one test, as the framework builds a
// new fixture for each.
class GdiSlotsTest : public DriverTest {};

TEST_F(GdiSlotsTest, RegistersTheDrawingAndTextSlotsAndLeavesAttributeSlotsEmpty) {
    const int filled[] = {
        DRV_RESET,       DRV_BEGIN_PAGE,  DRV_END_PAGE,  DRV_SET_CLIP, DRV_SET_PALETTE,
        DRV_MARK_CIRCLE, DRV_MARK_SQUARE, DRV_SET_XOR,   DRV_POLYLINE, DRV_DISJOINT_POLYLINE,
        DRV_POLYGON,     DRV_POLYGON_SET, DRV_RECTANGLE, DRV_IMAGE,    DRV_DEVICE_TEXT,
        DRV_PREPARE_FONT};
    // The total and the per-slot check work together: 16 slots are filled and each of the 16
    // listed ones is among them, so no other slot can be filled.
    int count = 0;
    for (int slot = 0; slot < DRV_SLOT_COUNT; ++slot)
        if (dev_GetDriverSlot(table, slot)) ++count;
    EXPECT_EQ(count, static_cast<int>(std::size(filled)));
    for (int slot : filled)
        EXPECT_NE(dev_GetDriverSlot(table, slot), nullptr) << slot;
    EXPECT_EQ(gdi_GetAttrs(device), attrs);
    // A missing view is reported as -1, which is why SetUp accepts an index of 0 or more.
    EXPECT_EQ(gdi_RegisterDevice(nullptr), -1);
}

TEST_F(GdiSlotsTest, PolylineDrawsOnBothDCsUnlessInvisible) {
    const Point line[] = {{2, 5}, {40, 5}, {40, 30}};
    EXPECT_EQ(dev_GetSlot<DRV_POLYLINE>(table)(view, device, line, 3, &state), 0);
    // The probes lie inside the segments rather than at their ends, because GDI leaves out the
    // last point of a line. The third probe is off both segments.
    ExpectBoth(20, 5, kRed);
    ExpectBoth(40, 20, kRed);
    ExpectBoth(20, 20, kWhite);

    const Point other[] = {{2, 50}, {40, 50}};
    state.lineVisible = 0;
    // An invisible line counts as success: the slot returns 0 although it draws nothing.
    EXPECT_EQ(dev_GetSlot<DRV_POLYLINE>(table)(view, device, other, 2, &state), 0);
    ExpectBoth(20, 50, kWhite);
}

TEST_F(GdiSlotsTest, DisjointPolylineDrawsSeparatePairsAndIgnoresAnOddPoint) {
    // The five points give the pairs 0-1 and 2-3; the point at (2, 40) has no partner.
    const Point points[] = {{2, 4}, {40, 4}, {2, 20}, {40, 20}, {2, 40}};
    EXPECT_EQ(dev_GetSlot<DRV_DISJOINT_POLYLINE>(table)(view, device, points, 5, &state), 0);
    ExpectBoth(20, 4, kRed);
    ExpectBoth(20, 20, kRed);
    // Nothing joins one pair to the next.
    ExpectBoth(21, 12, kWhite);
    // The second line is one pixel wide on row 20, so any red from row 21 down would come from the
    // leftover point or from a line leading to it.
    EXPECT_EQ(window->Count(kRed, 0, 21, kWidth, kHeight), 0);
}

TEST_F(GdiSlotsTest, PolygonAndRectangleFillWithTheirEdge) {
    // The slanted side runs where x + y = 32, so (8, 8) is well inside and (15, 2) lies on the top
    // edge.
    const Point triangle[] = {{2, 2}, {30, 2}, {2, 30}};
    EXPECT_EQ(dev_GetSlot<DRV_POLYGON>(table)(view, device, triangle, 3, &state), 0);
    ExpectBoth(8, 8, kBlue);
    ExpectBoth(15, 2, kRed);

    // Corners are truncated, giving 35 to 55 on both axes. Rounding 35.9 would move the left edge
    // to column 36 and leave (35, 45) white.
    const Point a = {35.9, 35.2}, b = {55.7, 55.9};
    EXPECT_EQ(dev_GetSlot<DRV_RECTANGLE>(table)(view, device, &a, &b, &state), 0);
    ExpectBoth(45, 45, kBlue);
    ExpectBoth(45, 35, kRed);
    ExpectBoth(35, 45, kRed);

    // Equal corners draw nothing.
    const Point c = {10.2, 45.7}, d = {10.9, 45.1};
    EXPECT_EQ(dev_GetSlot<DRV_RECTANGLE>(table)(view, device, &c, &d, &state), 0);
    ExpectBoth(10, 45, kWhite);
}

TEST_F(GdiSlotsTest, HatchesFillStripesInTheirDirection) {
    struct Case {
        int hatch;
        bool rowsUniform;  // horizontal stripes: each row one colour
    };
    const Case cases[] = {{1, true}, {2, false}};
    for (const Case& c : cases) {
        // Each hatch gets a new white surface, so the stripes of the previous case cannot mix with
        // it.
        Surface fresh(kWidth, kHeight);
        attrs->SetOutputDC(&fresh.dc);
        state.interiorStyle = 3;
        state.hatchIndex = static_cast<std::int16_t>(c.hatch);
        state.edgeVisible = 0;
        const Point square[] = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
        dev_GetSlot<DRV_POLYGON>(table)(view, device, square, 4, &state);
        // The counted area, 5 to 35, stays clear of the square's border. A hatch must colour some
        // of its 900 pixels but not all of them, which tells it from an empty and from a solid
        // fill.
        int blue = fresh.Count(kBlue, 5, 5, 35, 35);
        EXPECT_GT(blue, 0) << c.hatch;
        EXPECT_LT(blue, 30 * 30) << c.hatch;
        bool uniform = true;
        for (int i = 5; i < 35; ++i) {
            // The strip is one pixel thick and 30 long, laid along the expected stripe direction.
            // It must be wholly blue or wholly without blue; stripes running the other way would
            // give counts in between.
            int n = c.rowsUniform ? fresh.Count(kBlue, 5, i, 35, i + 1)
                                  : fresh.Count(kBlue, i, 5, i + 1, 35);
            uniform = uniform && (n == 0 || n == 30);
        }
        EXPECT_TRUE(uniform) << c.hatch;
        // The local surface dies at the end of this pass, so attrs must stop pointing at its DC
        // first.
        attrs->SetOutputDC(&window->dc);
    }
}

TEST_F(GdiSlotsTest, PolygonSetFillsClosedPolygonsAndDrawsVisibleEdges) {
    // Flags 1, 1, 3 close a triangle; points 3 and 4 are no polygon, but their edge shows.
    const Point points[] = {{2, 2}, {30, 2}, {2, 30}, {35, 50}, {55, 50}};
    const int flags[] = {1, 1, 3, 1, 1};
    EXPECT_EQ(dev_GetSlot<DRV_POLYGON_SET>(table)(view, device, points, flags, 5, &state), 0);
    ExpectBoth(8, 8, kBlue);
    ExpectBoth(15, 2, kRed);
    ExpectBoth(45, 50, kRed);
    // The triangle ends at coordinate 30, so blue beyond it would mean that the two unclosed
    // points had been filled.
    EXPECT_EQ(window->Count(kBlue, 31, 31, kWidth, kHeight), 0);
}

TEST_F(GdiSlotsTest, VisibleEdgesFollowTheFlags) {
    // Each point's x equals its index, so comparing x alone identifies the point, both here and
    // after the conversion to POINT.
    const Point p[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    struct Case {
        std::vector<int> flags;
        std::vector<int> pairs;  // point indexes, two per edge
    };
    // A flag describes the edge leaving its point: 0 hidden, 1 visible, 2 hidden and closing, 3
    // visible and closing. A closing edge returns to the first point of its own polygon. In the
    // third case point 0 closes on itself, giving the pair 0, 0, and the next polygon starts at
    // point 1, so its last edge is 3 to 1 and not 3 to 0.
    const Case cases[] = {
        {{0, 1, 1, 3}, {1, 2, 2, 3, 3, 0}},
        {{1, 1, 2}, {0, 1, 1, 2}},
        {{3, 1, 1, 3}, {0, 0, 1, 2, 2, 3, 3, 1}},
        {{0, 2, 0}, {}},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that the function sets the count itself, also in the last case,
        // where no edge is visible and 0 is expected.
        int count = -1;
        Point* pairs =
            gdi_CollectVisibleEdges(p, c.flags.data(), static_cast<int>(c.flags.size()), &count);
        // This must stop the test on a mismatch, because the loops below index the expected pairs
        // by count.
        ASSERT_EQ(count, static_cast<int>(c.pairs.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(pairs[i].x, p[c.pairs[i]].x) << i;
        POINT* points = nullptr;
        BYTE* types = nullptr;
        EXPECT_EQ(gdi_EdgesToPolyDraw(pairs, count, &points, &types), 0);
        for (int i = 0; i < count; ++i) {
            // Every edge becomes its own move and line, so edges that do not touch are never
            // joined.
            EXPECT_EQ(types[i], i % 2 ? PT_LINETO : PT_MOVETO);
            EXPECT_EQ(points[i].x, c.pairs[i]);
        }
        // The caller owns the pair array and both converted arrays, and all three go back through
        // the kernel's allocator.
        mem_Free(points);
        mem_Free(types);
        mem_Free(pairs);
    }
}

TEST_F(GdiSlotsTest, XorBracketSetsTheRasterOperationOnBothDCs) {
    EXPECT_EQ(dev_GetSlot<DRV_SET_XOR>(table)(view, device, 1), 0);
    EXPECT_EQ(attrs->xorMode, 1);
    EXPECT_EQ(::GetROP2(window->dc.m_hDC), R2_XORPEN);
    EXPECT_EQ(::GetROP2(offscreen->dc.m_hDC), R2_XORPEN);

    // A white line XORed onto white turns black on both, and back to white the second time.
    state.lineColour[1] = state.lineColour[2] = 255;
    const Point line[] = {{2, 10}, {40, 10}};
    dev_GetSlot<DRV_POLYLINE>(table)(view, device, line, 2, &state);
    ExpectBoth(20, 10, kBlack);
    dev_GetSlot<DRV_POLYLINE>(table)(view, device, line, 2, &state);
    ExpectBoth(20, 10, kWhite);

    EXPECT_EQ(dev_GetSlot<DRV_SET_XOR>(table)(view, device, 0), 0);
    EXPECT_EQ(attrs->xorMode, 0);
    // R2_COPYPEN is also the mode a new DC starts with, so closing the bracket leaves ordinary
    // drawing behind.
    EXPECT_EQ(::GetROP2(window->dc.m_hDC), R2_COPYPEN);
    EXPECT_EQ(::GetROP2(offscreen->dc.m_hDC), R2_COPYPEN);
}

// Fills the whole surface through the driver so that the clip shows.
void fillAll(View* view, OutputDevice* device, DriverTable* table, RenderState* state) {
    // Without the edge every painted pixel is blue, so counting blue measures the clip exactly.
    // The change stays in the caller's state.
    state->edgeVisible = 0;
    // The rectangle reaches past the 60 x 60 surfaces on all sides, so only the clip can limit the
    // fill.
    const Point a = {-10, -10}, b = {100, 100};
    dev_GetSlot<DRV_RECTANGLE>(table)(view, device, &a, &b, state);
}

TEST_F(GdiSlotsTest, BeginPageClipsToTheTruncatedFarCorner) {
    device->origin = {10, 12};
    // The far corner is origin plus size, truncated after the addition: 10 + 20.7 gives 30 and 12
    // + 15.5 gives 27. Right and bottom are exclusive, which leaves 20 x 15 pixels.
    EXPECT_EQ(dev_GetSlot<DRV_BEGIN_PAGE>(table)(view, device, 10, 12, 20.7, 15.5, &state), 0);
    EXPECT_EQ(attrs->pageClip.right, 30);
    EXPECT_EQ(attrs->pageClip.bottom, 27);
    fillAll(view, device, table, &state);
    for (Surface* s : {window, offscreen}) {
        // The same number over the whole surface and within the expected rectangle proves that the
        // area is full and that nothing was painted outside it. The clip tests below use the same
        // pair of counts.
        EXPECT_EQ(s->Count(kBlue, 0, 0, kWidth, kHeight), 20 * 15);
        EXPECT_EQ(s->Count(kBlue, 10, 12, 30, 27), 20 * 15);
    }
}

TEST_F(GdiSlotsTest, SetClipNarrowsThePageAndNullGivesTheWholeAreaBack) {
    device->origin = {5, 5};
    device->drawSize = {40, 40};
    dev_GetSlot<DRV_BEGIN_PAGE>(table)(view, device, 5, 5, 40, 40, &state);
    // The corners come in the wrong order and with fractions. Sorted and truncated they give
    // columns 10 to 30 and rows 0 to 25; the page starts at row 5, so 20 x 20 pixels remain.
    const double reversed[] = {30.8, 25.2, 10.1, 0.5};  // beyond the page at the top
    EXPECT_EQ(dev_GetSlot<DRV_SET_CLIP>(table)(view, device, reversed), 0);
    fillAll(view, device, table, &state);
    for (Surface* s : {window, offscreen}) {
        EXPECT_EQ(s->Count(kBlue, 0, 0, kWidth, kHeight), 20 * 20);
        EXPECT_EQ(s->Count(kBlue, 10, 5, 30, 25), 20 * 20);
    }
    // A null rectangle removes the narrowing but not the page limit: the fill grows to the page's
    // 40 x 40 pixels, not to the whole surface.
    EXPECT_EQ(dev_GetSlot<DRV_SET_CLIP>(table)(view, device, nullptr), 0);
    fillAll(view, device, table, &state);
    for (Surface* s : {window, offscreen}) {
        EXPECT_EQ(s->Count(kBlue, 0, 0, kWidth, kHeight), 40 * 40);
        EXPECT_EQ(s->Count(kBlue, 5, 5, 45, 45), 40 * 40);
    }
}

TEST_F(GdiSlotsTest, ClipIsAppliedAgainToDCsInstalledLater) {
    device->origin = {5, 5};
    dev_GetSlot<DRV_BEGIN_PAGE>(table)(view, device, 5, 5, 40, 40, &state);
    const double rect[] = {10, 10, 20, 30};
    dev_GetSlot<DRV_SET_CLIP>(table)(view, device, rect);

    // The next incremental step draws on new DCs.
    Surface nextWindow(kWidth, kHeight), nextCopy(kWidth, kHeight);
    // No clip slot is called after this swap, and new DCs start unclipped. The 10 x 20 pixels
    // expected below therefore depend on the driver remembering the clip and applying it to both
    // new DCs.
    attrs->SetOutputDC(&nextWindow.dc);
    attrs->SetMemDC(&nextCopy.dc);
    fillAll(view, device, table, &state);
    for (Surface* s : {&nextWindow, &nextCopy}) {
        EXPECT_EQ(s->Count(kBlue, 0, 0, kWidth, kHeight), 10 * 20);
        EXPECT_EQ(s->Count(kBlue, 10, 10, 20, 30), 10 * 20);
    }
    attrs->SetOutputDC(&window->dc);
    attrs->SetMemDC(&offscreen->dc);
}

TEST_F(GdiSlotsTest, BeginPageKeepsTheResolutionInPixelsPerMillimetre) {
    // A printer page of 1275 pixels at 150 dots per inch: about 216 mm, 5.9 pixels per mm.
    CDC printer;
    printer.Attach(desk_CreatePrinterDC(1275, 1650, 150, 150));
    CDC* previous = attrs->SetOutputDC(&printer);
    // Begin page is called without a render state here and still has to set the resolution.
    dev_GetSlot<DRV_BEGIN_PAGE>(table)(view, device, 0, 0, 10, 10, nullptr);
    // The integer division is intended: the driver is expected to store whole pixels per
    // millimetre, so about 5.9 becomes 5. Computing it in floating point here would make the
    // comparison fail.
    int expectedX =
        ::GetDeviceCaps(printer.m_hDC, HORZRES) / ::GetDeviceCaps(printer.m_hDC, HORZSIZE);
    int expectedY =
        ::GetDeviceCaps(printer.m_hDC, VERTRES) / ::GetDeviceCaps(printer.m_hDC, VERTSIZE);
    EXPECT_EQ(expectedX, 5);
    EXPECT_NEAR(device->resolution.x, expectedX, 1e-9);
    EXPECT_NEAR(device->resolution.y, expectedY, 1e-9);
    // SetOutputDC handed back the DC it replaced; it is reinstalled before the printer DC goes out
    // of scope.
    attrs->SetOutputDC(previous);
}

TEST_F(GdiSlotsTest, BeginPageFillsTheBackgroundOfCgmPicturesOnly) {
    struct Case {
        std::int16_t kind;
        COLORREF inside;
    };
    const Case cases[] = {{OBJ_DOC_CGM, kRed}, {OBJ_DOC_PNM, kWhite}};
    for (const Case& c : cases) {
        Surface fresh(kWidth, kHeight);
        attrs->SetOutputDC(&fresh.dc);
        Document document;
        document.kind = c.kind;
        view_SetDocument(view, &document);
        // Both kinds of document get the same red background colour, so the white result for the
        // second one shows that the document's kind decides.
        state.backgroundColour[0] = 255;
        device->origin = {10, 10};
        // The page covers 10 to 40 on both axes; the probes at 5 and 45 check that the background
        // stops at its borders.
        dev_GetSlot<DRV_BEGIN_PAGE>(table)(view, device, 10, 10, 30, 30, &state);
        EXPECT_EQ(fresh.Pixel(20, 20), c.inside) << c.kind;
        EXPECT_EQ(fresh.Pixel(5, 5), kWhite) << c.kind;
        EXPECT_EQ(fresh.Pixel(45, 45), kWhite) << c.kind;
        // The document is a local of this pass, so the view has to let go of it before it is
        // destroyed.
        view_SetDocument(view, nullptr);
        attrs->SetOutputDC(&window->dc);
    }
}

TEST_F(GdiSlotsTest, MarkersDrawOnTheWindowOnly) {
    ::SelectObject(window->dc.m_hDC, ::GetStockObject(BLACK_BRUSH));
    // The mark slots take no render state; the black comes from the brush just selected into the
    // window's DC. Around pixel (20, 20) the square reaches at least 4 pixels up and left, and
    // less than 6 down and right.
    const Point centre = {20.6, 20.2};
    EXPECT_EQ(dev_GetSlot<DRV_MARK_SQUARE>(table)(view, device, &centre), 0);
    EXPECT_EQ(window->Pixel(20, 20), kBlack);
    EXPECT_EQ(window->Pixel(16, 16), kBlack);
    EXPECT_EQ(window->Pixel(26, 26), kWhite);
    EXPECT_EQ(offscreen->Count(kBlack, 0, 0, kWidth, kHeight), 0);
    const Point other = {40, 40};
    EXPECT_EQ(dev_GetSlot<DRV_MARK_CIRCLE>(table)(view, device, &other), 0);
    EXPECT_EQ(window->Pixel(40, 40), kBlack);
    EXPECT_EQ(offscreen->Count(kBlack, 0, 0, kWidth, kHeight), 0);
    ::SelectObject(window->dc.m_hDC, ::GetStockObject(WHITE_BRUSH));
}

TEST_F(GdiSlotsTest, WithoutAnOutputDCNothingIsDrawn) {
    attrs->SetOutputDC(nullptr);
    const Point points[] = {{2, 2}, {30, 2}, {2, 30}};
    const int flags[] = {1, 1, 3};
    const double rect[] = {0, 0, 10, 10};
    // The return values differ without an output DC: begin page, set clip and polygon report 1,
    // while polyline, polygon set and rectangle return 0. A 0 from those three does not mean that
    // anything was drawn.
    EXPECT_EQ(dev_GetSlot<DRV_BEGIN_PAGE>(table)(view, device, 0, 0, 10, 10, &state), 1);
    EXPECT_EQ(dev_GetSlot<DRV_SET_CLIP>(table)(view, device, rect), 1);
    EXPECT_EQ(dev_GetSlot<DRV_POLYGON>(table)(view, device, points, 3, &state), 1);
    EXPECT_EQ(dev_GetSlot<DRV_POLYLINE>(table)(view, device, points, 3, &state), 0);
    EXPECT_EQ(dev_GetSlot<DRV_POLYGON_SET>(table)(view, device, points, flags, 3, &state), 0);
    EXPECT_EQ(dev_GetSlot<DRV_RECTANGLE>(table)(view, device, &points[0], &points[1], &state), 0);
    // The off-screen DC is still installed, so its untouched surface shows that drawing depends on
    // the output DC and does not fall back to the copy.
    EXPECT_EQ(offscreen->Count(kWhite, 0, 0, kWidth, kHeight), kWidth * kHeight);
    attrs->SetOutputDC(&window->dc);
}

TEST_F(GdiSlotsTest, PaletteIsKeptAndRealisedOnDCsInstalledLater) {
    Palette* colours = clr_NewPalette();
    clr_SetPaletteSize(colours, 16);
    // This reference belongs to the test and is given back by clr_ReleasePalette at the end, so
    // the colours outlive whatever the driver does with them.
    clr_AddRefPalette(colours);
    const std::int32_t rgb[3] = {10, 20, 30};
    clr_SetColor(colours->table, rgb, 0);
    // With this flag at 0 the palette slot builds no GDI palette, as a later test checks.
    attrs->privatePalette = 1;

    EXPECT_EQ(dev_GetSlot<DRV_SET_PALETTE>(table)(view, device, colours), 0);
    ASSERT_NE(attrs->palette, nullptr);
    HGDIOBJ logical = attrs->palette->m_hObject;
    EXPECT_EQ(::GetCurrentObject(window->dc.m_hDC, OBJ_PAL), logical);
    EXPECT_EQ(::GetCurrentObject(offscreen->dc.m_hDC, OBJ_PAL), logical);

    // The step ends: the palette goes; the next step's DCs get it again.
    attrs->ReleasePalette();
    HGDIOBJ standard = ::GetStockObject(DEFAULT_PALETTE);
    EXPECT_EQ(::GetCurrentObject(window->dc.m_hDC, OBJ_PAL), standard);
    Surface nextWindow(kWidth, kHeight);
    // ReleasePalette drops only the GDI palette; the picture's colours stay remembered. Installing
    // a DC builds the palette again and selects it into the off-screen DC too, though that one was
    // not replaced.
    attrs->SetOutputDC(&nextWindow.dc);
    ASSERT_NE(attrs->palette, nullptr);
    EXPECT_EQ(::GetCurrentObject(nextWindow.dc.m_hDC, OBJ_PAL), attrs->palette->m_hObject);
    EXPECT_EQ(::GetCurrentObject(offscreen->dc.m_hDC, OBJ_PAL), attrs->palette->m_hObject);
    attrs->SetOutputDC(&window->dc);
    // The DC being taken out gets the standard palette back, so it no longer holds the picture's
    // palette when its surface is destroyed.
    EXPECT_EQ(::GetCurrentObject(nextWindow.dc.m_hDC, OBJ_PAL), standard);
    EXPECT_EQ(::GetCurrentObject(window->dc.m_hDC, OBJ_PAL), attrs->palette->m_hObject);

    attrs->ReleasePalette();
    // Clearing the remembered colours comes before the test gives up its own reference, so that
    // attrs is not left holding a palette that is gone.
    attrs->KeepPictureColours(nullptr);
    clr_ReleasePalette(colours);
}

TEST_F(GdiSlotsTest, ImageIsDrawnOnBothDCsAtTheTruncatedDestination) {
    Canvas* canvas = canvas_Create(4, 3, 32);
    ASSERT_NE(canvas, nullptr);
    // The canvas has 4 x 3 pixels of 4 bytes each, so pixel i starts at byte 4 * i with no padding
    // between rows.
    for (int i = 0; i < 12; ++i)
        canvas->bits[4 * i] = 255;  // blue, stored B, G, R, x
    // The position truncates to (10, 20), so the image covers columns 10 to 13 and rows 20 to 22,
    // 12 pixels in all.
    const Point at = {10.8, 20.3};
    EXPECT_EQ(dev_GetSlot<DRV_IMAGE>(table)(view, device, canvas, &at), 0);
    for (Surface* s : {window, offscreen}) {
        EXPECT_EQ(s->Count(kBlue, 0, 0, kWidth, kHeight), 12);
        EXPECT_EQ(s->Count(kBlue, 10, 20, 14, 23), 12);
    }
    canvas_Release(canvas);
}

TEST_F(GdiSlotsTest, ReleasingThePicturePaletteGivesTheDCsTheirOwnBack) {
    Palette* colours = clr_NewPalette();
    clr_SetPaletteSize(colours, 4);
    clr_AddRefPalette(colours);
    const std::int32_t grey[3] = {128, 128, 128};
    clr_SetColor(colours->table, grey, 0);
    attrs->privatePalette = 1;
    dev_GetSlot<DRV_SET_PALETTE>(table)(view, device, colours);
    ASSERT_NE(attrs->palette, nullptr);
    EXPECT_EQ(gdi_ReleasePicturePalette(view, attrs), 0);
    EXPECT_EQ(attrs->palette, nullptr);
    EXPECT_EQ(::GetCurrentObject(window->dc.m_hDC, OBJ_PAL), ::GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(::GetCurrentObject(offscreen->dc.m_hDC, OBJ_PAL), ::GetStockObject(DEFAULT_PALETTE));
    // Without a private palette nothing is built.
    attrs->privatePalette = 0;
    // The same call as above now leaves attrs->palette null, so callers must be ready for a
    // picture without one.
    dev_GetSlot<DRV_SET_PALETTE>(table)(view, device, colours);
    EXPECT_EQ(attrs->palette, nullptr);
    attrs->KeepPictureColours(nullptr);
    clr_ReleasePalette(colours);
}

TEST_F(GdiSlotsTest, ColoursArePlainOrPaletteRelative) {
    const std::int32_t orange[3] = {255 + 256, 128, 0};  // only the low byte counts
    // 511 keeps its low byte, 255, so the plain value is 255 + 128 * 256 = 33023. The
    // palette-relative form adds the PALETTERGB marker 0x02000000: 33554432 + 33023 = 33587455.
    EXPECT_EQ(gdi_Colour(attrs, orange), 33023u);
    attrs->privatePalette = 1;
    EXPECT_EQ(gdi_Colour(attrs, orange), 33587455u);
}

TEST_F(GdiSlotsTest, PensFollowTheLineTypeWidthAndEdgeVisibility) {
    struct Case {
        std::int16_t type;
        double width;
        std::int16_t visible;
        std::int16_t interior;
        UINT style;
        LONG penWidth;
    };
    // Broken line styles are held to a width of at most 1, since simple GDI pens draw wider ones
    // solid: 3.0 and 2.5 become 1, while 0.0 stays 0. An unlisted type such as 7 falls back to
    // solid and keeps its width.
    const Case cases[] = {
        {2, 3.0, 1, 1, PS_DASH, 1},
        {1, 3.0, 1, 1, PS_SOLID, 3},
        {3, 1.0, 1, 1, PS_DOT, 1},
        {4, 2.5, 1, 1, PS_DASHDOT, 1},
        {5, 0.0, 1, 1, PS_DASHDOTDOT, 0},
        {7, 2.0, 1, 1, PS_SOLID, 2},
        {1, 2.0, 0, 1, PS_NULL, 0},
        // Hollow without a visible edge: its boundary, thin, in the fill colour.
        {1, 2.0, 0, 0, PS_SOLID, 0},
        {1, 2.0, 1, 0, PS_SOLID, 2},  // with one, the edge
    };
    // Line and fill get different colours so that the pen's colour tells its source. The pen
    // follows the line fields of the state; the edge fields are not touched by these cases.
    state.lineColour[0] = 0, state.lineColour[1] = 0, state.lineColour[2] = 255;
    state.fillColour[0] = 255, state.fillColour[1] = 0, state.fillColour[2] = 0;
    for (const Case& c : cases) {
        state.lineType = c.type;
        state.lineWidth = c.width;
        state.lineVisible = c.visible;
        state.interiorStyle = c.interior;
        CPen* pen = gdi_CreateEdgePen(&window->dc, attrs, &state);
        ASSERT_NE(pen, nullptr);
        LOGPEN desc = {};
        ::GetObject(pen->m_hObject, sizeof desc, &desc);
        EXPECT_EQ(desc.lopnStyle, c.style) << c.type << " " << c.width;
        EXPECT_EQ(desc.lopnWidth.x, c.penWidth) << c.type << " " << c.width;
        if (c.style != PS_NULL) {
            EXPECT_EQ(desc.lopnColor, c.visible ? RGB(0, 0, 255) : RGB(255, 0, 0)) << c.type;
        }
        // The caller owns the pen, and deleting it frees the GDI object that TearDown would
        // otherwise count.
        delete pen;
    }
}

TEST_F(GdiSlotsTest, BrushesFollowTheFillStyle) {
    struct Case {
        std::int16_t interior;
        std::int16_t hatch;
        int xorMode;
        UINT style;
        ULONG_PTR pattern;
    };
    // Interiors 0 and 4 give a null brush, and 2 and -1 fall back to solid. In XOR mode even a
    // solid interior is not filled. Hatches 3 and 4 need a real mapping: GDI numbers HS_FDIAGONAL
    // 2 and HS_BDIAGONAL 3, so subtracting one from the index would swap the two diagonals.
    const Case cases[] = {
        {1, 0, 0, BS_SOLID, 0},
        {0, 0, 0, BS_NULL, 0},
        {4, 0, 0, BS_NULL, 0},
        {2, 0, 0, BS_SOLID, 0},
        {-1, 0, 0, BS_SOLID, 0},
        {1, 0, 1, BS_NULL, 0},
        {3, 1, 0, BS_HATCHED, HS_HORIZONTAL},
        {3, 2, 0, BS_HATCHED, HS_VERTICAL},
        {3, 3, 0, BS_HATCHED, HS_BDIAGONAL},
        {3, 4, 0, BS_HATCHED, HS_FDIAGONAL},
        {3, 5, 0, BS_HATCHED, HS_CROSS},
        {3, 6, 0, BS_HATCHED, HS_DIAGCROSS},
    };
    for (const Case& c : cases) {
        state.interiorStyle = c.interior;
        state.hatchIndex = c.hatch;
        // The XOR mode is read from attrs and not from the render state, so each case has to set
        // it there.
        attrs->xorMode = c.xorMode;
        CBrush* brush = gdi_CreateFillBrush(attrs, &state);
        ASSERT_NE(brush, nullptr);
        LOGBRUSH desc = {};
        ::GetObject(brush->m_hObject, sizeof desc, &desc);
        EXPECT_EQ(desc.lbStyle, c.style) << c.interior << " " << c.hatch;
        if (c.style == BS_HATCHED) {
            EXPECT_EQ(desc.lbHatch, c.pattern) << c.hatch;
        }
        // A null brush paints nothing, so its colour carries no meaning and is not compared.
        if (c.style != BS_NULL) {
            EXPECT_EQ(desc.lbColor, kBlue);
        }
        delete brush;
    }
    attrs->xorMode = 0;
}

}  // namespace
