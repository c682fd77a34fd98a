/*
 * Exercises display elements and the vector picture that lists them, with ownership as the main
 * subject. An element starts with one reference, which pic_AddElement hands to the picture's list,
 * while attributes and palettes start at zero and are counted up by their holders. Small tests fix
 * one rule at a time: flags, box tests, cloning, null answers, palettes and pattern interning. The
 * last test fills a picture, destroys it in one call and follows the counts of what survives.
 */
#include "kernel/model/vector_picture.h"

#include <gtest/gtest.h>

#include <array>

#include "kernel/raster/color_table.h"
#include "kernel/services/str.h"

namespace {

const Point kLine[] = {{0, 0}, {10, 5}, {20, 0}};

// An element as the builder finishes it: geometry, attributes with the element's reference.
DisplayElement* lineElement(ElementAttributes* attributes) {
    DisplayElement* element = elem_Create();
    element->primitive = prim_NewPolyline(kLine, 3);
    element->attributes = attributes;
    // New attributes have a count of 0, so this brings them to 1 for the element. Without it the
    // element's release would drop a reference that was never taken.
    attr_AddRef(attributes);
    return element;
}

// The caller gets the canvas with one reference and has to release it, unless it hands that
// reference on.
Canvas* cellCanvas() {
    return canvas_Create(4, 4, 8);
}

}  // namespace

TEST(Element, CreateGivesAnEmptyElementWithOneReference) {
    DisplayElement* e = elem_Create();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, OBJ_ELEMENT);
    EXPECT_EQ(e->name, nullptr);
    EXPECT_EQ(e->number, 0);
    EXPECT_EQ(e->primitive, nullptr);
    EXPECT_EQ(e->attributes, nullptr);
    EXPECT_EQ(e->refCount, 1);
    // With no attributes there is no kind to report, so the answer is 0. The calls that need a
    // primitive also answer 0, while the number lives in the element itself and can be set.
    EXPECT_EQ(elem_GetKind(e), 0);
    EXPECT_EQ(elem_IsHidden(e), 0);
    EXPECT_EQ(elem_IsXor(e), 0);
    EXPECT_EQ(elem_SetTag(e, 5), 0);  // nothing to store it in
    EXPECT_EQ(elem_SetBoxValid(e, 1), 0);
    EXPECT_EQ(elem_IntersectsBox(e, Box{0, 0, 1, 1}), 0);
    EXPECT_EQ(elem_SetNumber(e, 9), 0);
    EXPECT_EQ(e->number, 9);
    obj_Destroy(e);  // the destroy slot releases
}

TEST(Element, SecondHolderKeepsItAliveWhicheverReleasesFirst) {
    // Both release orders must end in the same state: the count goes 1, 2, and back to 1 whichever
    // holder leaves first.
    for (bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst);
        VectorPicture* pic = pic_Create();
        GraphicAttributes* attributes = attr_NewGraphic();
        DisplayElement* e = lineElement(attributes);
        ASSERT_EQ(pic_AddElement(pic, e), 0);  // the list takes the creator's reference
        ++e->refCount;                         // a second holder adds one
        if (listFirst) {
            pic_Destroy(pic);
        } else {
            elem_Release(e);
            EXPECT_EQ(list_GetAt(pic_GetElements(pic), 0), e);
        }
        // The surviving holder sees a whole element. The attributes count is 1 because the element
        // holds them once, however many holders the element itself has.
        EXPECT_EQ(e->refCount, 1);
        EXPECT_EQ(elem_GetAttributes(e), attributes);
        EXPECT_EQ(attributes->refCount, 1);
        EXPECT_EQ(static_cast<PrimPoints*>(elem_GetPrimitive(e))->count, 3);
        if (listFirst)
            elem_Release(e);  // frees primitive, attributes and element
        else
            pic_Destroy(pic);
    }
    EXPECT_EQ(elem_Release(nullptr), 0);
}

TEST(Element, TwoElementsShareOneAttributesObject) {
    GraphicAttributes* shared = attr_NewGraphic();
    DisplayElement* first = lineElement(shared);
    DisplayElement* second = lineElement(shared);
    // Each element adds its own reference, so releasing the first takes the count from 2 to 1 and
    // the second can still read its kind.
    EXPECT_EQ(shared->refCount, 2);
    elem_Release(first);
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_EQ(elem_GetKind(second), ELEM_GRAPHIC);
    elem_Release(second);
}

TEST(Element, FlagsGoToThePrimitive) {
    DisplayElement* e = lineElement(attr_NewGraphic());
    // These two flags are written straight into the word, so the setters below must add their own
    // bits without disturbing them.
    e->primitive->flags = PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR;
    elem_SetStored(e, 1);
    elem_SetBoxValid(e, 1);
    elem_SetTag(e, 42);
    EXPECT_EQ(e->primitive->flags,
              PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR | PRIM_FLAG_STORED | PRIM_FLAG_BOX_VALID);
    EXPECT_EQ(e->primitive->tag, 42);
    EXPECT_EQ(elem_IsHidden(e), 1);
    EXPECT_EQ(elem_IsXor(e), 1);
    // Clearing one flag must remove that bit alone; the three others stay.
    elem_SetStored(e, 0);
    EXPECT_EQ(e->primitive->flags, PRIM_FLAG_HIDDEN | PRIM_FLAG_XOR | PRIM_FLAG_BOX_VALID);
    elem_Release(e);
}

TEST(Element, IntersectsBox) {
    struct Case {
        const char* name;
        bool boxValid;
        Box elementBox;
        Box view;
        int expected;
    };
    // Until a box is marked valid the answer is 1, since the real extent is unknown and a 0 could
    // drop something visible. Valid boxes are compared with their edges included: 10 against 10
    // meets, while 10.001 against 10 does not.
    const Case cases[] = {
        {"box never made, far away", false, Box{0, 0, 1, 1}, Box{100, 100, 200, 200}, 1},
        {"overlapping", true, Box{0, 0, 10, 10}, Box{5, 5, 20, 20}, 1},
        {"inside", true, Box{2, 2, 3, 3}, Box{0, 0, 10, 10}, 1},
        {"touching an edge", true, Box{0, 0, 10, 10}, Box{10, 0, 20, 10}, 1},
        {"touching a corner", true, Box{0, 0, 10, 10}, Box{10, 10, 20, 20}, 1},
        {"apart", true, Box{0, 0, 10, 10}, Box{10.001, 0, 20, 10}, 0},
    };
    for (const Case& c : cases) {
        DisplayElement* e = lineElement(attr_NewGraphic());
        e->primitive->box = c.elementBox;
        // The box is stored in every case, even where it is marked invalid, so the first case
        // shows that the flag decides and not the coordinates.
        elem_SetBoxValid(e, c.boxValid);
        EXPECT_EQ(elem_IntersectsBox(e, c.view), c.expected) << c.name;
        elem_Release(e);
    }
    EXPECT_EQ(elem_IntersectsBox(nullptr, Box{}), 0);
}

TEST(Element, CloneCopiesPrimitiveAndAttributes) {
    GraphicAttributes* attributes = attr_NewGraphic();
    attributes->lineWidth = 3;
    DisplayElement* e = lineElement(attributes);
    elem_SetNumber(e, 17);
    DisplayElement* copy = elem_Clone(e);
    ASSERT_NE(copy, nullptr);
    // The number belongs to the original's place in its picture and is not carried over; 17
    // becomes 0. The copy also starts with a single reference of its own.
    EXPECT_EQ(copy->number, 0);
    EXPECT_EQ(copy->refCount, 1);
    EXPECT_NE(copy->primitive, e->primitive);
    // The point array is duplicated as well as the primitive that points to it, so the copy can be
    // changed or released without touching the original.
    EXPECT_NE(static_cast<PrimPoints*>(copy->primitive)->points,
              static_cast<PrimPoints*>(e->primitive)->points);
    ASSERT_NE(copy->attributes, nullptr);
    EXPECT_NE(copy->attributes, e->attributes);
    EXPECT_EQ(copy->attributes->refCount, 0);  // owned by the copy without a reference
    EXPECT_EQ(static_cast<GraphicAttributes*>(copy->attributes)->lineWidth, 3);
    EXPECT_EQ(attributes->refCount, 1);
    // Releasing the copy must not reach the original's attributes, whose count is still 1
    // afterwards.
    elem_Release(copy);
    EXPECT_EQ(attributes->refCount, 1);

    // Escape-like elements without geometry, and bare primitives, are not copied.
    DisplayElement* noPrimitive = elem_Create();
    noPrimitive->attributes = attr_NewEscape(1, "x");
    attr_AddRef(noPrimitive->attributes);
    DisplayElement* noAttributes = elem_Create();
    noAttributes->primitive = prim_NewQuad(nullptr);
    // A clone needs both a primitive and attributes. One element lacks the first, one lacks the
    // second, and the null pointer lacks both; both clone functions answer null for them.
    for (DisplayElement* bad : {noPrimitive, noAttributes, static_cast<DisplayElement*>(nullptr)}) {
        EXPECT_EQ(elem_Clone(bad), nullptr);
        EXPECT_EQ(elem_CloneTransformed(bad), nullptr);
    }
    elem_Release(noPrimitive);
    elem_Release(noAttributes);
    elem_Release(e);
}

TEST(Element, CloneTransformedAppliesAndResetsThePrimitivesTransform) {
    DisplayElement* e = lineElement(attr_NewGraphic());
    DisplayElement* plain = elem_CloneTransformed(e);  // no transform: a plain copy
    EXPECT_EQ(plain->primitive->transform, nullptr);
    EXPECT_EQ(static_cast<PrimPoints*>(plain->primitive)->points[1].x, 10);

    e->primitive->transform = xform_New();
    // The fresh transform is the identity, so these two entries turn the middle point (10, 5) into
    // (10*2, 5 + 7) = (20, 12).
    e->primitive->transform->m[0] = 2;  // x doubled, moved up by 7
    e->primitive->transform->m[7] = 7;
    e->primitive->tag = 3;
    DisplayElement* copy = elem_CloneTransformed(e);
    ASSERT_NE(copy, nullptr);
    auto* points = static_cast<PrimPoints*>(copy->primitive);
    EXPECT_EQ(points->points[1].x, 20);
    EXPECT_EQ(points->points[1].y, 12);
    EXPECT_EQ(points->tag, 3);
    // The copy keeps a transform object, but as the identity. Had the old values stayed, applying
    // it again would move the points a second time, to (40, 19).
    ASSERT_NE(points->transform, nullptr);
    const Transform identity;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(points->transform->m[i], identity.m[i]) << i;
    EXPECT_EQ(e->primitive->transform->m[0], 2);  // the display list is untouched
    EXPECT_EQ(static_cast<PrimPoints*>(e->primitive)->points[1].x, 10);
    elem_Release(copy);
    elem_Release(plain);
    elem_Release(e);
}

TEST(VectorPicture, CreateSetsTheDefaults) {
    VectorPicture* pic = pic_Create();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(pic->kind, OBJ_VECTOR_PICTURE);
    EXPECT_EQ(pic->name, nullptr);
    // obj_Destroy goes through this slot, so a picture without it could not be destroyed through
    // its common header, as the end of this test does.
    EXPECT_NE(pic->destroy, nullptr);
    EXPECT_EQ(pic->pictureName, nullptr);
    EXPECT_NE(pic_GetElements(pic), nullptr);
    EXPECT_EQ(list_Count(pic_GetElements(pic)), 0);
    EXPECT_NE(pic->patterns, nullptr);
    EXPECT_NE(pic_GetPatternImages(pic), nullptr);
    EXPECT_EQ(pic_GetPalette(pic), nullptr);
    EXPECT_EQ(pic_GetCubePalette(pic), nullptr);
    EXPECT_EQ(pic_GetMetricFactor(pic), 1.0);
    EXPECT_EQ(pic_IsMetric(pic), 0);
    EXPECT_EQ(pic_IsVisible(pic), 1);
    EXPECT_EQ(pic_IsOptional(pic), 0);
    EXPECT_EQ(pic_IsLoaded(pic), 0);
    EXPECT_EQ(pic->elementCounter, 0);
    EXPECT_EQ(pic->lastLineAttrs, nullptr);
    EXPECT_EQ(pic->owner, nullptr);
    // The nines make sure that the getter really writes: a call that left the colour alone would
    // fail the zero checks below. The ones in the extent further down serve the same purpose.
    ColorSpec color{CLR_INDEXED, 9, 9, 9, 9};
    EXPECT_EQ(pic_GetDefaultColor(pic, &color), 0);
    EXPECT_EQ(color.mode, CLR_DIRECT);
    EXPECT_EQ(color.red + color.green + color.blue + color.index, 0);
    EXPECT_EQ(pic_GetBackgroundColor(pic, &color), 0);
    EXPECT_EQ(color.mode + color.index + color.red + color.green + color.blue, 0);
    double extent[4] = {1, 1, 1, 1};
    EXPECT_EQ(pic_GetVdcExtent(pic, extent), 0);
    for (double v : extent)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(pic_Load(pic), -1);  // no loader
    obj_Destroy(pic);
}

TEST(VectorPicture, NullPictureAnswers) {
    double extent[4] = {5, 5, 5, 5};
    ColorSpec color{};
    struct Case {
        const char* name;
        int answer;
        int expected;
    };
    // The calls run in the listed order while this array is being built; the loop only compares
    // the stored answers. Three conventions meet here: -1 for a failed operation, 0 for a plain
    // query or a release with nothing to do, and 1 from pic_MakeCubePalette, which it also returns
    // when the cube already exists.
    const Case cases[] = {
        {"GetVdcExtent", pic_GetVdcExtent(nullptr, extent), -1},
        {"GetBackgroundColor", pic_GetBackgroundColor(nullptr, &color), -1},
        {"Load", pic_Load(nullptr), -1},
        {"IsLoaded", pic_IsLoaded(nullptr), -1},
        {"AddElement", pic_AddElement(nullptr, nullptr), -1},
        {"GetLineWidthMode", pic_GetLineWidthMode(nullptr), 0},
        {"GetEdgeWidthMode", pic_GetEdgeWidthMode(nullptr), 0},
        {"GetMarkerSizeMode", pic_GetMarkerSizeMode(nullptr), 0},
        {"IsMetric", pic_IsMetric(nullptr), 0},
        {"GetMetricExtent", pic_GetMetricExtent(nullptr, extent), 0},
        {"IsVisible", pic_IsVisible(nullptr), 0},
        {"IsOptional", pic_IsOptional(nullptr), 0},
        {"NextElementNumber", pic_NextElementNumber(nullptr), -1},
        {"GetDefaultColor", pic_GetDefaultColor(nullptr, &color), 0},
        {"MakeCubePalette", pic_MakeCubePalette(nullptr), 1},
        {"SetPalette", pic_SetPalette(nullptr, nullptr), 0},
        {"ReleasePalette", pic_ReleasePalette(nullptr), 0},
        {"Destroy", pic_Destroy(nullptr), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, c.expected) << c.name;
    for (double v : extent)
        EXPECT_EQ(v, 5.0);  // nothing written
    EXPECT_EQ(pic_GetMetricFactor(nullptr), 0.0);
    EXPECT_EQ(pic_GetElements(nullptr), nullptr);
    EXPECT_EQ(pic_GetPalette(nullptr), nullptr);
    EXPECT_EQ(pic_GetPatternImages(nullptr), nullptr);
    EXPECT_EQ(pic_GetCubePalette(nullptr), nullptr);
    EXPECT_EQ(pic_InternPattern(nullptr, nullptr), nullptr);
    EXPECT_EQ(pic_AddPatternImage(nullptr, nullptr), nullptr);

    // The same functions with a real picture but a null argument: the failure answers stay -1 or
    // null.
    VectorPicture* pic = pic_Create();
    EXPECT_EQ(pic_GetVdcExtent(pic, nullptr), -1);
    EXPECT_EQ(pic_GetBackgroundColor(pic, nullptr), -1);
    EXPECT_EQ(pic_AddElement(pic, nullptr), -1);
    EXPECT_EQ(pic_InternPattern(pic, nullptr), nullptr);
    EXPECT_EQ(pic_AddPatternImage(pic, nullptr), nullptr);
    pic_Destroy(pic);
}

TEST(VectorPicture, MetricExtent) {
    struct Case {
        const char* name;
        std::uint16_t scalingMode;
        double expected[4];
    };
    // Only scaling mode 1 multiplies by the metric factor: 400 * 0.25 = 100 and 200 * 0.25 = 50.
    // Modes 0 and 2 return the stored extent as it is, although the factor is set there too.
    const Case cases[] = {
        {"metric", 1, {0, 0, 100, 50}},
        {"abstract", 0, {0, 0, 400, 200}},
        {"other mode", 2, {0, 0, 400, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VectorPicture* pic = pic_Create();
        const double extent[4] = {0, 0, 400, 200};
        for (int i = 0; i < 4; ++i)
            pic->vdcExtent[i] = extent[i];
        pic->scalingMode = c.scalingMode;
        pic->metricFactor = 0.25;
        // Values that no case expects, so an entry that was not written shows up.
        double out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(pic_GetMetricExtent(pic, out), 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << i;
        EXPECT_EQ(pic_IsMetric(pic), c.scalingMode == 1 ? 1 : 0);
        EXPECT_EQ(pic_GetMetricFactor(pic), 0.25);
        pic_Destroy(pic);
    }
}

TEST(VectorPicture, ModesAreSignExtended) {
    VectorPicture* pic = pic_Create();
    pic->lineWidthMode = 1;
    // The 16-bit modes are read as signed numbers: 0xFFFF comes back as -1, not 65535, and 0x8000
    // as -32768.
    pic->edgeWidthMode = 0xFFFF;
    pic->markerSizeMode = 0x8000;
    EXPECT_EQ(pic_GetLineWidthMode(pic), 1);
    EXPECT_EQ(pic_GetEdgeWidthMode(pic), -1);
    EXPECT_EQ(pic_GetMarkerSizeMode(pic), -32768);
    pic_Destroy(pic);
}

TEST(VectorPicture, ElementNumbersCountFromOne) {
    VectorPicture* pic = pic_Create();
    // The counter is raised first and then returned, so it holds the last number given out and 0
    // means none yet.
    EXPECT_EQ(pic_NextElementNumber(pic), 1);
    EXPECT_EQ(pic_NextElementNumber(pic), 2);
    EXPECT_EQ(pic->elementCounter, 2);
    pic_Destroy(pic);
}

TEST(VectorPicture, LoadRunsTheSlot) {
    VectorPicture* pic = pic_Create();
    // A lambda without captures converts to a plain function pointer, which is what the slot
    // takes. The slot marks the picture as loaded itself, and pic_Load passes its result, 7, back
    // unchanged.
    pic->loadElements = [](VectorPicture* p) {
        p->loaded = 1;
        return 7;
    };
    EXPECT_EQ(pic_Load(pic), 7);
    EXPECT_EQ(pic_IsLoaded(pic), 1);
    pic_Destroy(pic);
}

TEST(VectorPicture, PaletteReferences) {
    VectorPicture* pic = pic_Create();
    Palette* first = clr_NewPalette();
    Palette* second = clr_NewPalette();
    // The count goes from 0 to 1 here and to 2 once the picture takes the palette, so the object
    // outlives the picture's release and can still be inspected.
    clr_AddRefPalette(second);  // held by this test too
    EXPECT_EQ(pic_SetPalette(pic, first), 0);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(pic_GetPalette(pic), first);
    // The old and the new palette are the same object with a count of 1. Releasing it before
    // adding the new reference would reach 0 and free the palette that is about to be stored.
    pic_SetPalette(pic, first);  // the same palette again stays alive
    EXPECT_EQ(first->refCount, 1);
    pic_SetPalette(pic, second);  // frees the first, which had no other holder
    EXPECT_EQ(second->refCount, 2);
    EXPECT_EQ(pic_ReleasePalette(pic), 0);
    EXPECT_EQ(pic_GetPalette(pic), nullptr);
    EXPECT_EQ(second->refCount, 1);
    EXPECT_EQ(pic_ReleasePalette(pic), 0);  // nothing left to release
    // Gives back the reference this test took itself; the picture no longer holds one.
    clr_ReleasePalette(second);
    pic_Destroy(pic);
}

TEST(VectorPicture, CubePaletteIsMadeOnce) {
    VectorPicture* pic = pic_Create();
    EXPECT_EQ(pic_MakeCubePalette(pic), 0);
    Palette* cube = pic_GetCubePalette(pic);
    ASSERT_NE(cube, nullptr);
    // A second call answers 1 and keeps the existing palette, so a pointer fetched earlier stays
    // good and its count stays at 1.
    EXPECT_EQ(pic_MakeCubePalette(pic), 1);
    EXPECT_EQ(pic_GetCubePalette(pic), cube);
    EXPECT_EQ(cube->refCount, 1);
    EXPECT_EQ(cube->numColors, 216);
    const ColorTable* table = clr_GetTable(cube);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 256);
    EXPECT_EQ(table->lastUsed, 215);
    struct Case {
        int index;
        std::int32_t rgb[3];
    };
    // The cube has 6 levels per component in steps of 51, hence 6*6*6 = 216 colours, at index red
    // + 6*green + 36*blue. Index 121 = 1 + 6*2 + 36*3 therefore gives (51, 102, 153). The table
    // has room for 256 entries, but the last one used is 215.
    const Case cases[] = {
        {0, {0, 0, 0}},         {1, {51, 0, 0}},    {5, {255, 0, 0}},
        {6, {0, 51, 0}},        {36, {0, 0, 51}},   {1 + 12 + 108, {51, 102, 153}},
        {215, {255, 255, 255}}, {180, {0, 0, 255}}, {30, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        std::int32_t rgb[3] = {-1, -1, -1};
        EXPECT_EQ(clr_GetColor(table, c.index, rgb), c.index);
        EXPECT_EQ(rgb[0], c.rgb[0]) << c.index;
        EXPECT_EQ(rgb[1], c.rgb[1]) << c.index;
        EXPECT_EQ(rgb[2], c.rgb[2]) << c.index;
    }
    EXPECT_EQ(pic_GetPalette(pic), nullptr);  // the picture's own palette is another one
    pic_Destroy(pic);
}

TEST(VectorPicture, InterningKeepsOnePatternPerDistinctFill) {
    VectorPicture* pic = pic_Create();
    Canvas* cells = cellCanvas();
    // The pattern adds a reference to the canvas, which goes from 1 to 2. A second pattern on the
    // same cells makes it 3, and the drop back to 2 below proves that the duplicate was freed.
    Pattern* first = pat_New(cells, Point{1, 0}, Point{0, 1});
    EXPECT_EQ(pic_InternPattern(pic, first), first);
    EXPECT_EQ(first->refCount, 1);  // the list kept the creator's reference

    Pattern* equal = pat_New(cells, Point{1, 0}, Point{0, 1});
    EXPECT_EQ(cells->refCount, 3);
    // Callers must go on with the returned pointer, since the pattern passed in may no longer
    // exist after this call.
    EXPECT_EQ(pic_InternPattern(pic, equal), first);  // `equal` is released and gone
    EXPECT_EQ(cells->refCount, 2);
    EXPECT_EQ(list_Count(pic->patterns), 1);

    // Same cells but another first vector, (2, 0) instead of (1, 0), so this counts as a different
    // fill and gets its own entry.
    Pattern* other = pat_New(cells, Point{2, 0}, Point{0, 1});
    EXPECT_EQ(pic_InternPattern(pic, other), other);
    EXPECT_EQ(list_Count(pic->patterns), 2);
    EXPECT_EQ(list_GetAt(pic->patterns, 1), other);
    canvas_Release(cells);
    pic_Destroy(pic);  // each listed pattern loses its reference and frees the cells
}

TEST(VectorPicture, PatternImagesAreListedOnceWithOneReference) {
    VectorPicture* pic = pic_Create();
    Canvas* a = cellCanvas();
    Canvas* b = cellCanvas();
    EXPECT_EQ(pic_AddPatternImage(pic, a), a);
    EXPECT_EQ(pic_AddPatternImage(pic, a), a);
    EXPECT_EQ(pic_AddPatternImage(pic, b), b);
    EXPECT_EQ(list_Count(pic_GetPatternImages(pic)), 2);
    // One reference from creation and one from the list. The repeated add of the same canvas took
    // no further one, so the list can drop exactly what it holds.
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(b->refCount, 2);
    canvas_Release(a);
    canvas_Release(b);
    pic_Destroy(pic);
}

// Everything a CGM picture can hold, destroyed in one call; LeakSanitizer checks the rest.
TEST(VectorPicture, DestroyingAFullPictureFreesEverything) {
    VectorPicture* pic = pic_Create();
    obj_SetName(pic, "background");
    pic->pictureName = str_Dup("<unnamed>");
    Palette* palette = clr_NewPalette();
    clr_SetPaletteSize(palette, 256);
    pic_SetPalette(pic, palette);
    pic_MakeCubePalette(pic);
    pic->loaded = 1;

    // Consecutive lines share the picture's lastLineAttrs.
    GraphicAttributes* line = attr_NewGraphic();
    // The picture's pointer counts as a holder and needs its own reference. With the three lines
    // below the count becomes 1 + 3 = 4.
    pic->lastLineAttrs = line;
    attr_AddRef(line);
    for (int i = 0; i < 3; ++i) {
        DisplayElement* e = lineElement(line);
        elem_SetNumber(e, pic_NextElementNumber(pic));
        elem_SetStored(e, 1);
        ASSERT_EQ(pic_AddElement(pic, e), 0);
    }
    EXPECT_EQ(line->refCount, 4);

    // A pattern-filled polygon with a line-end symbol.
    Canvas* cells = cellCanvas();
    pic_AddPatternImage(pic, cells);
    // Interning takes over the creator's reference, so the new pattern is not released here; the
    // fill attributes below add one for themselves.
    Pattern* pattern = pic_InternPattern(pic, pat_New(cells, Point{1, 0}, Point{0, 1}));
    canvas_Release(cells);
    GraphicAttributes* fill = attr_NewGraphic();
    fill->interiorStyle = FILL_PATTERN;
    fill->pattern = pattern;
    pat_AddRef(pattern);
    fill->lineEndSymbol = ptlist_NewFrom(kLine, 3);
    DisplayElement* polygon = elem_Create();
    // The temporary array lives only until the end of this statement, so its pointer is good for
    // the call and not beyond it.
    polygon->primitive = prim_NewPolygonSet(kLine, std::array<std::int32_t, 3>{1, 0, 1}.data(), 3);
    polygon->attributes = fill;
    attr_AddRef(fill);
    pic_AddElement(pic, polygon);

    // Every other kind with the primitive it goes with.
    const Point centre{5, 5};
    struct Extra {
        ElementAttributes* attributes;
        Primitive* primitive;
    };
    // Braced lists are evaluated in order, and each attributes object starts at a count of 0 until
    // the loop below adds the element's reference. The escape entry has no primitive, which the
    // loop has to allow for.
    const Extra extras[] = {
        {attr_AllocText(), prim_NewQuad(nullptr)},
        {attr_NewImage(cellCanvas()), prim_NewQuad(nullptr)},
        {attr_NewMarker(), prim_NewPolyline(kLine, 3)},
        {attr_NewClip(1), prim_NewQuad(nullptr)},
        {attr_NewGraphic(), prim_NewCircle(&centre, 2)},
        {attr_NewGraphic(), prim_NewEllipticalArc(centre, {7, 5}, {5, 6}, {1, 0}, {0, 1}, 0)},
        {attr_NewEscape(-4321, "tag"), nullptr},
    };
    for (const Extra& x : extras) {
        DisplayElement* e = elem_Create();
        e->primitive = x.primitive;
        // Giving each primitive a transform makes the final destruction free those as well.
        if (e->primitive) e->primitive->transform = xform_New();
        e->attributes = x.attributes;
        attr_AddRef(x.attributes);
        pic_AddElement(pic, e);
    }

    // The renderer's drawing copy of an element, and an element a second holder keeps.
    DisplayElement* copy = elem_CloneTransformed(polygon);
    ASSERT_NE(copy, nullptr);
    DisplayElement* kept = static_cast<DisplayElement*>(list_GetAt(pic_GetElements(pic), 0));
    ++kept->refCount;

    // Three lines, one polygon and seven extras make 11; the drawing copy was never added to the
    // list.
    EXPECT_EQ(list_Count(pic_GetElements(pic)), 11);
    EXPECT_EQ(pattern->refCount, 3);  // list, attributes, the copy's attributes
    obj_Destroy(pic);

    EXPECT_EQ(kept->refCount, 1);
    // Of the four holders the picture's own pointer and two of the line elements are gone, leaving
    // 4 - 3 = 1.
    EXPECT_EQ(line->refCount, 1);  // only the kept element holds it now
    elem_Release(kept);
    // The pattern list and the polygon's attributes gave up theirs with the picture, so 3 falls to
    // 1. Releasing the copy then drops the last reference.
    EXPECT_EQ(pattern->refCount, 1);  // the drawing copy still holds the pattern
    elem_Release(copy);
}
