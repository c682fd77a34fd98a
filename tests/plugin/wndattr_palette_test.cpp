// Window attributes: the run-time class, the logical palette built from a picture's colours and
// where it is selected, and the off-screen copy.
#include <cstring>

#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "tests/plugin/gdi_fixture.h"

namespace {

using namespace gditest;

class WndAttrTest : public ::testing::Test {
  protected:
    // Runs after the test body has returned, so the attributes, surfaces and palettes local to it
    // are already destroyed and an object still counted here was left behind. Clearing the
    // failures keeps a failure set in one test from reaching the next.
    void TearDown() override {
        EXPECT_EQ(desk_GdiObjectCount(0), 0) << desk_ListGdiObjects();
        desk_ClearFailures();
    }

    // A palette of n colours, colour i = (i, 2i, 3i); one reference held by the test.
    static Palette* Colours(int n, int room) {
        // The room for colours is set before the first one is written, and n must fit in it. The
        // caller ends with clr_ReleasePalette, which gives back the reference taken here.
        Palette* p = clr_NewPalette();
        clr_SetPaletteSize(p, room);
        clr_AddRefPalette(p);
        for (int i = 0; i < n; ++i) {
            const std::int32_t rgb[3] = {i, 2 * i, 3 * i};
            clr_SetColor(p->table, rgb, i);
        }
        return p;
    }

    // Reads entry i straight from the bytes of systemPalette, which has the layout of a
    // LOGPALETTE: two 16-bit words, then four bytes for each entry. Entry 15 therefore starts at
    // byte 64. The entry is copied out, so the buffer's alignment does not matter.
    static PALETTEENTRY Entry(const Palette* p, int i) {
        PALETTEENTRY e;
        std::memcpy(&e, p->systemPalette + 4 + 4 * i, sizeof e);
        return e;
    }
};

TEST_F(WndAttrTest, IsADynamicClassWithEveryFieldClear) {
    // The class is looked up by its name at run time and must be the same object that
    // RUNTIME_CLASS gives. A schema of 0xFFFF is what MFC gives a class that is not declared
    // serialisable.
    CRuntimeClass* rc = CRuntimeClass::FromName("CWndAttr");
    ASSERT_EQ(rc, RUNTIME_CLASS(CWndAttr));
    EXPECT_EQ(rc->m_wSchema, 0xFFFFu);
    EXPECT_TRUE(rc->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    CObject* made = rc->CreateObject();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsKindOf(RUNTIME_CLASS(CWndAttr)));
    auto* attrs = static_cast<CWndAttr*>(made);
    EXPECT_EQ(attrs->xorMode, 0);
    EXPECT_EQ(attrs->memDC, nullptr);
    EXPECT_EQ(attrs->offscreen, nullptr);
    EXPECT_EQ(attrs->outputDC, nullptr);
    EXPECT_EQ(attrs->palette, nullptr);
    EXPECT_EQ(attrs->prevPalette, nullptr);
    EXPECT_EQ(attrs->prevMemPalette, nullptr);
    EXPECT_EQ(attrs->privatePalette, 0);
    EXPECT_EQ(attrs->forceBackground, 0);
    delete made;
}

TEST_F(WndAttrTest, GrowingPaletteCopiesOnlyTheNewColours) {
    Palette* colours = Colours(16, 16);
    CWndAttr attrs;
    attrs.privatePalette = 1;
    ASSERT_NE(attrs.BuildPalette(colours), nullptr);
    EXPECT_EQ(colours->copiedCount, 16);
    EXPECT_EQ(reinterpret_cast<LOGPALETTE*>(colours->systemPalette)->palVersion, 0x300);
    EXPECT_EQ(Entry(colours, 15).peGreen, 30);

    // Colour 0 changes in the table; it was copied before and is not copied again.
    clr_ResizeTable(colours->table, 64);
    // Colour 0 was (0, 0, 0) when it was copied. A second copy of it would turn peRed into 200, so
    // the 0 expected below shows that copying resumed at copiedCount, here 16.
    const std::int32_t changed[3] = {200, 200, 200};
    clr_SetColor(colours->table, changed, 0);
    for (int i = 16; i < 40; ++i) {
        const std::int32_t rgb[3] = {i, 2 * i, 3 * i};
        clr_SetColor(colours->table, rgb, i);
    }
    ASSERT_NE(attrs.BuildPalette(colours), nullptr);
    EXPECT_EQ(colours->copiedCount, 40);
    EXPECT_EQ(reinterpret_cast<LOGPALETTE*>(colours->systemPalette)->palNumEntries, 40);
    EXPECT_EQ(Entry(colours, 0).peRed, 0);
    EXPECT_EQ(Entry(colours, 39).peBlue, 117);
    EXPECT_EQ(Entry(colours, 39).peFlags, 0);
    // The entry is also read back from the GDI palette, which shows that the new colours reached
    // the object itself and not just the buffer. Colour 39 is (39, 78, 117).
    PALETTEENTRY last = {};
    EXPECT_EQ(attrs.palette->GetPaletteEntries(39, 1, &last), 1u);
    EXPECT_EQ(last.peGreen, 78);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_PAL), 1);  // the first palette went

    attrs.ReleasePalette();
    clr_ReleasePalette(colours);
}

TEST_F(WndAttrTest, WithoutPrivatePaletteNothingIsBuiltAndTheOldPaletteStays) {
    Palette* colours = Colours(8, 8);
    CWndAttr attrs;
    EXPECT_EQ(attrs.BuildPalette(colours), nullptr);
    EXPECT_EQ(colours->copiedCount, 0);
    attrs.privatePalette = 1;
    CPalette* built = attrs.BuildPalette(colours);
    ASSERT_NE(built, nullptr);
    attrs.privatePalette = 0;
    // Null here means that nothing was built by this call, not that there is no palette: the one
    // built earlier remains in attrs until ReleasePalette.
    EXPECT_EQ(attrs.BuildPalette(colours), nullptr);
    EXPECT_EQ(attrs.palette, built);
    attrs.ReleasePalette();
    EXPECT_EQ(attrs.palette, nullptr);
    clr_ReleasePalette(colours);
}

TEST_F(WndAttrTest, RealisedPaletteIsSelectedOnBothDCsUntilRestored) {
    Palette* colours = Colours(4, 4);
    Surface window(8, 8), copy(8, 8);
    // A fresh device context has the stock palette selected, so this is the handle that both saved
    // fields must hold and that must come back afterwards.
    HGDIOBJ standard = ::GetStockObject(DEFAULT_PALETTE);
    {
        // The inner scope makes attrs end while both device contexts still exist, so that their
        // selected palettes can be checked after its destructor has run.
        CWndAttr attrs;
        attrs.privatePalette = 1;
        attrs.SetOutputDC(&window.dc);
        attrs.SetMemDC(&copy.dc);
        ASSERT_NE(attrs.BuildPalette(colours), nullptr);
        // Building only makes the palette. The selection, and with it the saving of the old
        // palettes, comes with RealizePalette.
        EXPECT_EQ(attrs.prevPalette, nullptr);
        attrs.RealizePalette(1);
        EXPECT_EQ(attrs.prevPalette, standard);
        EXPECT_EQ(attrs.prevMemPalette, standard);
        EXPECT_EQ(::GetCurrentObject(window.dc.m_hDC, OBJ_PAL), attrs.palette->m_hObject);
        EXPECT_EQ(::GetCurrentObject(copy.dc.m_hDC, OBJ_PAL), attrs.palette->m_hObject);
        attrs.RestorePalettes();
        EXPECT_EQ(attrs.prevPalette, nullptr);
        EXPECT_EQ(attrs.prevMemPalette, nullptr);
        EXPECT_EQ(::GetCurrentObject(window.dc.m_hDC, OBJ_PAL), standard);
        EXPECT_EQ(::GetCurrentObject(copy.dc.m_hDC, OBJ_PAL), standard);

        // Left selected: the destructor puts the old palettes back before deleting its own.
        attrs.RealizePalette(1);
        // Detaching one context gives it its old palette back and leaves the other context's
        // selection alone.
        attrs.SetMemDC(nullptr);
        EXPECT_EQ(::GetCurrentObject(copy.dc.m_hDC, OBJ_PAL), standard);
        EXPECT_EQ(::GetCurrentObject(window.dc.m_hDC, OBJ_PAL), attrs.palette->m_hObject);
        attrs.SetOutputDC(nullptr);
    }
    EXPECT_EQ(::GetCurrentObject(window.dc.m_hDC, OBJ_PAL), standard);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_PAL), 0);
    clr_ReleasePalette(colours);
}

TEST_F(WndAttrTest, OffscreenIsMadeOnceAndStartsWhite) {
    // The window is blackened first, so white pixels in the copy cannot have been taken over from
    // it.
    Surface window(20, 10);
    ::PatBlt(window.dc.m_hDC, 0, 0, 20, 10, BLACKNESS);
    auto* attrs = new CWndAttr;
    auto* mem = new CDC;
    ASSERT_TRUE(mem->CreateCompatibleDC(&window.dc));
    attrs->SetMemDC(mem);
    // The first call selects the new bitmap into the memory context and returns the one it
    // displaced. When the copy exists already, the second call below returns null and keeps the
    // same bitmap.
    CBitmap* displaced = attrs->EnsureOffscreen(&window.dc, 20, 10);
    ASSERT_NE(displaced, nullptr);
    ASSERT_NE(attrs->offscreen, nullptr);
    DeskImage image;
    ASSERT_TRUE(desk_ReadBitmap(static_cast<HBITMAP>(attrs->offscreen->m_hObject), &image));
    EXPECT_EQ(image.width, 20);
    EXPECT_EQ(image.height, 10);
    int white = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            white += desk_PixelAt(image, x, y) == kWhite;
    EXPECT_EQ(white, 200);

    CBitmap* made = attrs->offscreen;
    EXPECT_EQ(attrs->EnsureOffscreen(&window.dc, 20, 10), nullptr);
    EXPECT_EQ(attrs->offscreen, made);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_BITMAP), 2);  // the window's and the copy

    // The displaced bitmap goes back first because GDI does not delete a bitmap that is still
    // selected in a device context. After the drop only the window's own bitmap is counted.
    mem->SelectObject(displaced);
    attrs->DropOffscreen();
    EXPECT_EQ(attrs->memDC, nullptr);
    EXPECT_EQ(attrs->offscreen, nullptr);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_BITMAP), 1);
    delete attrs;
}

TEST_F(WndAttrTest, DestructorDropsTheCopyAndThePalette) {
    Palette* colours = Colours(4, 4);
    Surface window(8, 8);
    auto* attrs = new CWndAttr;
    attrs->privatePalette = 1;
    auto* mem = new CDC;
    ASSERT_TRUE(mem->CreateCompatibleDC(&window.dc));
    attrs->SetMemDC(mem);
    attrs->SetOutputDC(&window.dc);
    attrs->EnsureOffscreen(&window.dc, 8, 8);
    attrs->BuildPalette(colours);
    attrs->RealizePalette(1);
    // The output context is a member of the surface, so it is detached before attrs is deleted.
    // The memory context stays attached, with the copy still selected in it, and the destructor
    // has to deal with both.
    attrs->SetOutputDC(nullptr);
    delete attrs;
    EXPECT_EQ(desk_GdiObjectCount(OBJ_PAL), 0);
    EXPECT_EQ(desk_GdiObjectCount(OBJ_BITMAP), 1);
    clr_ReleasePalette(colours);
}

}  // namespace
