/*
 * Exercises the reference-counted attribute records and the patterns they can share. Attribute
 * records start with a count of 0 and patterns with 1, so the two follow different release rules
 * throughout. The tests build records, check their defaults and payloads, clone them, read them
 * through the getters and release them, often watching the counts of shared canvases, patterns and
 * symbols on the way. Ownership matters in each test: an image record takes over the caller's
 * canvas reference, while a pattern adds one of its own.
 */
#include "kernel/model/attributes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "kernel/model/pattern.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"

namespace {

// Sets one pixel only, at (1, 1), which is the one the clone test reads back. The caller receives
// the canvas with a count of 1 and has to release it or hand it over.
Canvas* smallCanvas(std::uint32_t pixel) {
    Canvas* canvas = canvas_Create(2, 2, 8);
    canvas_SetPixel(canvas, 1, 1, pixel);
    return canvas;
}

// No producer makes point attributes; the renderer still reads and copies them.
PointAttributes* newPointAttributes(const char* label) {
    // The record is built by placement new in mem_Alloc memory. The empty braces zero the fields,
    // so this has to come before attr_InitHeader, or it would wipe the header again.
    void* memory = mem_Alloc(sizeof(PointAttributes));
    auto* attributes = new (memory) PointAttributes{};
    attr_InitHeader(attributes, ELEM_POINT);
    // The record gets its own duplicate of the label, so it never points at the caller's literal.
    attributes->label = str_Dup(label);
    return attributes;
}

}  // namespace

TEST(Attributes, NewGraphicHasTheDocumentedDefaults) {
    GraphicAttributes* a = attr_NewGraphic();
    ASSERT_NE(a, nullptr);
    // There are two fields called kind. The qualified name reaches the one in the base header,
    // which stays 0, while plain kind holds the element kind that the attr_ functions go by.
    EXPECT_EQ(a->ObjectHeader::kind, 0);
    EXPECT_EQ(a->name, nullptr);
    EXPECT_NE(a->destroy, nullptr);
    EXPECT_EQ(a->kind, ELEM_GRAPHIC);
    EXPECT_EQ(a->refCount, 0);
    EXPECT_EQ(a->lineType, 1);
    EXPECT_EQ(a->lineWidth, 0.0);
    EXPECT_EQ(a->lineEnds, 0);
    EXPECT_EQ(a->lineEndSize, 0.0);
    EXPECT_EQ(a->interiorStyle, FILL_EMPTY);
    EXPECT_EQ(a->edgeVisible, 1);
    // The three colours start out alike: direct mode, index 0 and black.
    for (const ColorSpec* c : {&a->lineColor, &a->fillColor, &a->auxColor}) {
        EXPECT_EQ(c->mode, CLR_DIRECT);
        EXPECT_EQ(c->index, 0);
        EXPECT_EQ(c->red + c->green + c->blue, 0);
    }
    EXPECT_EQ(a->transparency, 1);
    for (int word : a->fillExtra)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(a->lineEndSymbol, nullptr);
    EXPECT_EQ(a->pattern, nullptr);
    // Nobody added a reference, so one release frees it (the count goes to -1).
    EXPECT_EQ(attr_Release(a), 0);
}

TEST(Attributes, TwoHoldersSurviveOneReleaseAndTheSecondFrees) {
    MarkerAttributes* a = attr_NewMarker();
    // A new record belongs to nobody yet, so each holder adds a reference: 0 goes to 2 here, the
    // first release makes it 1, and the second frees the record.
    attr_AddRef(a);
    attr_AddRef(a);
    EXPECT_EQ(a->refCount, 2);
    attr_Release(a);
    EXPECT_EQ(a->refCount, 1);  // still alive
    EXPECT_EQ(a->kind, ELEM_MARKER);
    attr_Release(a);  // freed: LeakSanitizer and ASan check
}

TEST(Attributes, ReleaseOfUnknownKindFreesNothing) {
    // Release and clone depend on the element kind. With a value they don't know, release must
    // leave even the count alone and clone must return null.
    for (std::int32_t kind : {0, 10, -1}) {
        GraphicAttributes* a = attr_NewGraphic();
        a->kind = kind;
        EXPECT_EQ(attr_Release(a), 0);
        EXPECT_EQ(a->refCount, 0) << kind;  // untouched, still readable
        EXPECT_EQ(attr_Clone(a), nullptr) << kind;
        // The true kind has to be restored first; with the unknown one this release would do
        // nothing and the record would leak.
        a->kind = ELEM_GRAPHIC;
        attr_Release(a);
    }
    // Null is accepted by all three calls and gives 0 or null.
    EXPECT_EQ(attr_Release(nullptr), 0);
    EXPECT_EQ(attr_AddRef(nullptr), 0);
    EXPECT_EQ(attr_Clone(nullptr), nullptr);
}

TEST(Attributes, ConstructorsSetKindAndPayload) {
    struct Case {
        const char* name;
        ElementAttributes* attributes;
        std::int32_t kind;
    };
    // The order of the rows matters: the checks further down pick records by index and cast them
    // without a runtime check, so a row inserted in the middle would make a cast read the wrong
    // type.
    const Case cases[] = {
        {"graphic", attr_NewGraphic(), ELEM_GRAPHIC},
        {"marker", attr_NewMarker(), ELEM_MARKER},
        {"text", attr_AllocText(), ELEM_TEXT},
        {"image", attr_AllocImage(), ELEM_IMAGE},
        {"new image", attr_NewImage(nullptr), ELEM_IMAGE},
        {"clip", attr_AllocClip(), ELEM_CLIP},
        {"new clip", attr_NewClip(1), ELEM_CLIP},
        {"escape", attr_AllocEscape(), ELEM_ESCAPE},
        {"new escape", attr_NewEscape(-4321, "esc"), ELEM_ESCAPE},
        {"message", attr_AllocMessage(), ELEM_MESSAGE},
        {"new message", attr_NewMessage(1, "hello"), ELEM_MESSAGE},
        {"appdata", attr_AllocAppData(), ELEM_APPDATA},
        {"new appdata", attr_NewAppData(7, nullptr), ELEM_APPDATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.attributes, nullptr);
        EXPECT_EQ(c.attributes->kind, c.kind);
        EXPECT_EQ(c.attributes->refCount, 0);
        EXPECT_EQ(c.attributes->ObjectHeader::kind, 0);
        EXPECT_EQ(c.attributes->name, nullptr);
    }
    // From here the payloads are checked. The plain constructors leave them zero or null, while
    // the ones with arguments store what they were given.
    auto* marker = static_cast<MarkerAttributes*>(cases[1].attributes);
    EXPECT_EQ(marker->markerType, 0);
    EXPECT_EQ(marker->markerSize, 0.0);
    EXPECT_EQ(marker->markerColor.mode, CLR_DIRECT);
    EXPECT_EQ(marker->markerColor.red + marker->markerColor.index, 0);
    EXPECT_EQ(static_cast<TextAttributes*>(cases[2].attributes)->textBlock, nullptr);
    EXPECT_EQ(static_cast<ImageAttributes*>(cases[3].attributes)->image, nullptr);
    EXPECT_EQ(static_cast<ClipAttributes*>(cases[5].attributes)->indicator, 0);
    EXPECT_EQ(static_cast<ClipAttributes*>(cases[6].attributes)->indicator, 1);
    auto* escape = static_cast<EscapeAttributes*>(cases[8].attributes);
    // A negative identifier is stored unchanged.
    EXPECT_EQ(escape->escapeId, -4321);
    EXPECT_STREQ(escape->data, "esc");
    auto* message = static_cast<MessageAttributes*>(cases[10].attributes);
    EXPECT_EQ(message->action, 1);
    EXPECT_STREQ(message->text, "hello");
    auto* appdata = static_cast<AppDataAttributes*>(cases[12].attributes);
    EXPECT_EQ(appdata->identifier, 7);
    EXPECT_EQ(appdata->data, nullptr);
    // The records are released only now because the checks above still read their fields and
    // strings. Their counts are 0, so one release each is enough.
    for (const Case& c : cases)
        attr_Release(c.attributes);
}

TEST(Attributes, NewEscapeKeepsACopyOfTheData) {
    // A writable array rather than a literal, so that it can be changed after the call to show
    // that the record doesn't follow it.
    char data[] = "payload";
    EscapeAttributes* a = attr_NewEscape(3, data);
    EXPECT_NE(a->data, data);
    data[0] = 'X';
    EXPECT_STREQ(a->data, "payload");
    attr_Release(a);
}

TEST(Attributes, NewImageTakesOverTheCallersReference) {
    Canvas* canvas = smallCanvas(5);
    ImageAttributes* a = attr_NewImage(canvas);
    EXPECT_EQ(a->image, canvas);
    // The count stays at 1 because the record takes the reference over without adding one. The
    // caller must therefore not release the canvas as well, unlike with pat_New, where the count
    // rises to 2.
    EXPECT_EQ(canvas->refCount, 1);
    EXPECT_EQ(a->cellMode, 0);
    EXPECT_EQ(a->cellPrecision, 0);
    attr_Release(a);  // releases the canvas: nothing may leak
}

TEST(Attributes, IsFilled) {
    GraphicAttributes* empty = attr_NewGraphic();
    GraphicAttributes* hollow = attr_NewGraphic();
    hollow->interiorStyle = FILL_HOLLOW;
    GraphicAttributes* solid = attr_NewGraphic();
    solid->interiorStyle = FILL_SOLID;
    GraphicAttributes* hatch = attr_NewGraphic();
    // A hatch style above the first one, to show that the answer isn't tied to FILL_HATCH1 itself.
    hatch->interiorStyle = FILL_HATCH1 + 5;
    PointAttributes* point = newPointAttributes("p");
    struct Case {
        const char* name;
        ElementAttributes* attributes;
        int filled;
    };
    // For graphics the interior style decides: hollow counts as filled and empty does not. The
    // other records are left with their defaults, and text, point, image and marker count as
    // filled, whereas clip, escape, message and appdata do not.
    const Case cases[] = {
        {"graphic empty", empty, 0},         {"graphic hollow", hollow, 1},
        {"graphic solid", solid, 1},         {"graphic hatch 6", hatch, 1},
        {"text", attr_AllocText(), 1},       {"point", point, 1},
        {"image", attr_AllocImage(), 1},     {"marker", attr_NewMarker(), 1},
        {"clip", attr_NewClip(1), 0},        {"escape", attr_AllocEscape(), 0},
        {"message", attr_AllocMessage(), 0}, {"appdata", attr_AllocAppData(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attr_IsFilled(c.attributes), c.filled) << c.name;
    // A null record counts as not filled.
    EXPECT_EQ(attr_IsFilled(nullptr), 0);
    for (const Case& c : cases)
        attr_Release(c.attributes);
}

TEST(Attributes, CloneOfGraphicSharesPatternAndSymbol) {
    // The canvas count goes 1, then 2 when the pattern takes its reference, then back to 1 after
    // the release below, so the pattern ends up as its sole holder.
    Canvas* cells = smallCanvas(1);
    Pattern* pattern = pat_New(cells, Point{1, 0}, Point{0, 1});
    canvas_Release(cells);  // the pattern holds its own reference
    const Point symbolPoints[] = {{0, 0}, {1, 1}};
    PointList* symbol = ptlist_NewFrom(symbolPoints, 2);

    GraphicAttributes* a = attr_NewGraphic();
    // Nearly every field gets a value other than its default, so a field the clone forgets would
    // show up as a default in the copy.
    a->lineType = 4;
    a->lineWidth = 2.5;
    a->lineEnds = 3;
    a->lineEndSize = 1.5;
    a->interiorStyle = FILL_PATTERN;
    a->edgeVisible = 0;
    // The fields run mode, index, red, green, blue. The three colours use different numbers, so a
    // clone that swapped two of them would fail.
    a->lineColor = ColorSpec{CLR_INDEXED, 3, 10, 20, 30};
    a->fillColor = ColorSpec{CLR_DIRECT, 0, 40, 50, 60};
    a->auxColor = ColorSpec{CLR_INDEXED, 9, 70, 80, 90};
    a->transparency = 0;
    a->fillExtra[2] = 11;
    a->pattern = pattern;  // the creator's reference goes to the attributes
    a->lineEndSymbol = symbol;
    // The source now has a count of 1, which makes the check for 0 on the copy meaningful: the
    // count must not be cloned along with the other fields.
    attr_AddRef(a);

    auto* copy = static_cast<GraphicAttributes*>(attr_Clone(a));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(copy->kind, ELEM_GRAPHIC);
    EXPECT_EQ(copy->refCount, 0);
    EXPECT_NE(copy->destroy, nullptr);
    EXPECT_EQ(copy->lineType, 4);
    EXPECT_EQ(copy->lineWidth, 2.5);
    EXPECT_EQ(copy->lineEnds, 3);
    EXPECT_EQ(copy->lineEndSize, 1.5);
    EXPECT_EQ(copy->interiorStyle, FILL_PATTERN);
    EXPECT_EQ(copy->edgeVisible, 0);
    // This compares the colours byte for byte, which covers mode, index and all components at
    // once.
    EXPECT_EQ(std::memcmp(&copy->lineColor, &a->lineColor, sizeof(ColorSpec)), 0);
    EXPECT_EQ(std::memcmp(&copy->fillColor, &a->fillColor, sizeof(ColorSpec)), 0);
    EXPECT_EQ(std::memcmp(&copy->auxColor, &a->auxColor, sizeof(ColorSpec)), 0);
    EXPECT_EQ(copy->transparency, 0);
    EXPECT_EQ(copy->fillExtra[2], 11);
    EXPECT_EQ(copy->pattern, pattern);
    EXPECT_EQ(copy->lineEndSymbol, symbol);
    // The pointers are the same, so the clone must have added a reference to each object: 1 for
    // the source and 1 for the copy. Without them, releasing both records would free the pattern
    // and symbol twice.
    EXPECT_EQ(pattern->refCount, 2);
    EXPECT_EQ(symbol->refCount, 2);

    attr_Release(copy);  // takes the references back
    EXPECT_EQ(pattern->refCount, 1);
    EXPECT_EQ(symbol->refCount, 1);
    attr_Release(a);  // and the last holder frees pattern, cells and symbol
}

TEST(Attributes, CloneCopiesEveryKind) {
    PointAttributes* point = newPointAttributes("label");
    MarkerAttributes* marker = attr_NewMarker();
    marker->markerType = 3;
    marker->markerSize = 4.5;
    marker->markerColor = ColorSpec{CLR_INDEXED, 2, 1, 2, 3};
    // The canvas is handed straight to the record, so there is no separate release for it in this
    // test.
    ImageAttributes* image = attr_NewImage(smallCanvas(42));
    image->cellMode = 1;
    image->cellPrecision = 8;
    // The rows from index 5 on are fetched by position and cast further down, so their order has
    // to stay as it is.
    ElementAttributes* sources[] = {
        attr_NewGraphic(),
        attr_AllocText(),
        point,
        image,
        marker,
        attr_NewClip(1),
        attr_NewEscape(5, "escape"),
        attr_NewMessage(6, "msg"),
        attr_NewAppData(7, "app"),
    };
    for (ElementAttributes* source : sources) {
        SCOPED_TRACE(source->kind);
        // The reference makes the source count 1, so a copy that took the count over would show 1
        // instead of 0. It also gives the final loop exactly one reference to release for each
        // source.
        attr_AddRef(source);
        ElementAttributes* copy = attr_Clone(source);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, source);
        EXPECT_EQ(copy->kind, source->kind);
        EXPECT_EQ(copy->refCount, 0);
        EXPECT_EQ(source->refCount, 1);
        // Frees the first copy while its source lives on. The second round of clones below then
        // reads the sources again, which would go wrong if a copy had shared and freed their
        // strings or pixels.
        attr_Release(copy);
    }
    auto* pointCopy = static_cast<PointAttributes*>(attr_Clone(point));
    // Equal text at different addresses shows that the label was duplicated, not shared.
    EXPECT_NE(pointCopy->label, point->label);
    EXPECT_STREQ(pointCopy->label, "label");
    auto* imageCopy = static_cast<ImageAttributes*>(attr_Clone(image));
    ASSERT_NE(imageCopy->image, nullptr);
    EXPECT_NE(imageCopy->image, image->image);  // a full copy of the pixels
    // The value 42 set in the source must appear in the new canvas. Images are thus copied in
    // depth, whereas the pattern of a graphic is shared.
    EXPECT_EQ(canvas_GetPixel(imageCopy->image, 1, 1), 42);
    EXPECT_EQ(imageCopy->cellMode, 1);
    EXPECT_EQ(imageCopy->cellPrecision, 8);
    auto* markerCopy = static_cast<MarkerAttributes*>(attr_Clone(marker));
    EXPECT_EQ(markerCopy->markerType, 3);
    EXPECT_EQ(markerCopy->markerSize, 4.5);
    EXPECT_EQ(markerCopy->markerColor.index, 2);
    auto* clipCopy = static_cast<ClipAttributes*>(attr_Clone(sources[5]));
    EXPECT_EQ(clipCopy->indicator, 1);
    auto* escapeCopy = static_cast<EscapeAttributes*>(attr_Clone(sources[6]));
    auto* messageCopy = static_cast<MessageAttributes*>(attr_Clone(sources[7]));
    auto* appCopy = static_cast<AppDataAttributes*>(attr_Clone(sources[8]));
    EXPECT_EQ(escapeCopy->escapeId, 5);
    EXPECT_STREQ(escapeCopy->data, "escape");
    // The escape data too must be a separate string, since each record releases its own.
    EXPECT_NE(escapeCopy->data, static_cast<EscapeAttributes*>(sources[6])->data);
    EXPECT_EQ(messageCopy->action, 6);
    EXPECT_STREQ(messageCopy->text, "msg");
    EXPECT_EQ(appCopy->identifier, 7);
    EXPECT_STREQ(appCopy->data, "app");
    // A braced list in a range-for needs one element type, hence the casts to the common base.
    for (ElementAttributes* copy :
         {static_cast<ElementAttributes*>(pointCopy), static_cast<ElementAttributes*>(imageCopy),
          static_cast<ElementAttributes*>(markerCopy), static_cast<ElementAttributes*>(clipCopy),
          static_cast<ElementAttributes*>(escapeCopy), static_cast<ElementAttributes*>(messageCopy),
          static_cast<ElementAttributes*>(appCopy)})
        attr_Release(copy);
    for (ElementAttributes* source : sources)
        attr_Release(source);
}

TEST(Attributes, GettersCopyTheirFieldsAndSkipOtherKinds) {
    GraphicAttributes* g = attr_NewGraphic();
    g->lineType = 2;
    g->lineWidth = 3.0;
    g->edgeVisible = 0;
    g->transparency = 0;
    g->lineColor = ColorSpec{CLR_INDEXED, 4, 1, 2, 3};
    g->fillColor = ColorSpec{CLR_DIRECT, 0, 7, 8, 9};
    g->auxColor = ColorSpec{CLR_DIRECT, 0, 255, 255, 255};
    g->interiorStyle = FILL_SOLID;
    g->fillExtra[0] = 1;
    g->fillExtra[3] = 4;

    // The outputs start with values the record doesn't hold, so a getter that writes nothing can't
    // pass by chance.
    std::int32_t lineType = -1, edgeVisible = -1, transparency = -1;
    double lineWidth = -1;
    ColorSpec lineColor{}, auxColor{};
    EXPECT_EQ(attr_GetLineAttrs(g, &lineType, &lineColor, &lineWidth, &edgeVisible, &transparency,
                                &auxColor),
              0);
    EXPECT_EQ(lineType, 2);
    EXPECT_EQ(lineWidth, 3.0);
    EXPECT_EQ(edgeVisible, 0);
    EXPECT_EQ(transparency, 0);
    EXPECT_EQ(lineColor.mode, CLR_INDEXED);
    EXPECT_EQ(lineColor.index, 4);
    EXPECT_EQ(lineColor.blue, 3);
    EXPECT_EQ(auxColor.red, 255);

    std::int32_t interiorStyle = -1, extra[4] = {-1, -1, -1, -1};
    ColorSpec fillColor{};
    // The record has no pattern, so the getter must overwrite this with null. Starting from null
    // would hide a missing write. The pointer is never dereferenced.
    Pattern* pattern = reinterpret_cast<Pattern*>(&extra);  // any non-null value
    // The line getter above already stored 0 here. Without the reset, the later check would pass
    // on that old value.
    transparency = -1;
    EXPECT_EQ(
        attr_GetFillAttrs(g, &interiorStyle, &fillColor, &pattern, extra, &transparency, nullptr),
        0);
    EXPECT_EQ(interiorStyle, FILL_SOLID);
    EXPECT_EQ(fillColor.green, 8);
    EXPECT_EQ(pattern, nullptr);
    EXPECT_EQ(extra[0], 1);
    EXPECT_EQ(extra[3], 4);
    EXPECT_EQ(transparency, 0);

    MarkerAttributes* m = attr_NewMarker();
    m->markerType = 5;
    m->markerSize = 6.5;
    m->markerColor.red = 200;
    std::int32_t markerType = -1;
    double markerSize = -1;
    ColorSpec markerColor{};
    EXPECT_EQ(attr_GetMarkerAttrs(m, &markerType, &markerColor, &markerSize), 0);
    EXPECT_EQ(markerType, 5);
    EXPECT_EQ(markerSize, 6.5);
    EXPECT_EQ(markerColor.red, 200);

    // The records differ in size by kind: a getter of another kind reads nothing.
    ClipAttributes* clip = attr_NewClip(1);
    // The earlier calls left real values in these three, so they go back to -1 to reveal any write
    // by the mismatched calls below.
    markerType = -1;
    lineType = -1;
    interiorStyle = -1;
    // A clip record passed to the marker getter must leave the output at -1, and so must the other
    // two mismatched pairs.
    attr_GetMarkerAttrs(clip, &markerType, nullptr, nullptr);
    attr_GetLineAttrs(m, &lineType, nullptr, nullptr, nullptr, nullptr, nullptr);
    attr_GetFillAttrs(clip, &interiorStyle, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(markerType, -1);
    EXPECT_EQ(lineType, -1);
    EXPECT_EQ(interiorStyle, -1);
    attr_Release(g);
    attr_Release(m);
    attr_Release(clip);
}

TEST(Pattern, NewHoldsTheCanvasAndCopiesTheVectors) {
    Canvas* cells = smallCanvas(1);
    Pattern* p = pat_New(cells, Point{2, 0}, Point{0, 3});
    ASSERT_NE(p, nullptr);
    // Unlike attribute records, a pattern is born with its creator's reference, so a single
    // release without any AddRef frees it.
    EXPECT_EQ(p->refCount, 1);
    EXPECT_EQ(p->cellImage, cells);
    // One reference is the test's own and the other belongs to the pattern.
    EXPECT_EQ(cells->refCount, 2);
    EXPECT_EQ(p->widthVector.x, 2);
    EXPECT_EQ(p->heightVector.y, 3);
    EXPECT_EQ(p->cachedImage, nullptr);
    EXPECT_NE(p->destroy, nullptr);

    // Two holders: the first release keeps the pattern and its canvas.
    pat_AddRef(p);
    // The count goes from 1 to 2 and back to 1, so the canvas must still be held twice.
    pat_Release(p);
    EXPECT_EQ(p->refCount, 1);
    EXPECT_EQ(cells->refCount, 2);
    // The canvas is handed over without a further reference, so the last release of the pattern
    // has to free it too.
    p->cachedImage = smallCanvas(2);  // owned by the pattern
    pat_Release(p);
    // Freeing the pattern gave back its reference, 2 to 1, which leaves the one that the test
    // releases next.
    EXPECT_EQ(cells->refCount, 1);
    canvas_Release(cells);

    Pattern* empty = pat_Alloc();
    // Even without a canvas the count starts at 1, so the pattern still needs its release.
    EXPECT_EQ(empty->refCount, 1);
    EXPECT_EQ(empty->cellImage, nullptr);
    EXPECT_EQ(empty->widthVector.x, 0.0);
    obj_Destroy(empty);  // the destroy slot releases
    EXPECT_EQ(pat_Release(nullptr), 0);
}

TEST(Pattern, EqualsNeedsTheSameCanvasAndExactVectors) {
    Canvas* cells = smallCanvas(9);
    // Equality goes by canvas identity, so this twin must make two patterns differ although its
    // pixels match.
    Canvas* twin = smallCanvas(9);  // the same pixels in another canvas
    Pattern* base = pat_New(cells, Point{1, 0}, Point{0, 1});
    struct Case {
        const char* name;
        Pattern* other;
        int equal;
    };
    // The vectors are compared without a tolerance: a difference of 1e-12 in one component is
    // enough to make the patterns unequal. A pattern without a canvas also differs from one that
    // has it.
    const Case cases[] = {
        {"same canvas and vectors", pat_New(cells, Point{1, 0}, Point{0, 1}), 1},
        {"same pixels, other canvas", pat_New(twin, Point{1, 0}, Point{0, 1}), 0},
        {"width differs", pat_New(cells, Point{1, 1e-12}, Point{0, 1}), 0},
        {"height differs", pat_New(cells, Point{1, 0}, Point{0.5, 1}), 0},
        {"no canvas", pat_New(nullptr, Point{1, 0}, Point{0, 1}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pat_Equals(base, c.other), c.equal) << c.name;
        // The swapped call checks that the answer doesn't depend on the order of the arguments,
        // which matters most for the row with no canvas.
        EXPECT_EQ(pat_Equals(c.other, base), c.equal) << c.name;
    }
    EXPECT_EQ(pat_Equals(base, base), 1);
    EXPECT_EQ(pat_Equals(base, nullptr), 0);
    // Null never equals anything, not even another null, although a pattern equals itself.
    EXPECT_EQ(pat_Equals(nullptr, nullptr), 0);
    for (const Case& c : cases)
        pat_Release(c.other);
    pat_Release(base);
    // Base and three of the cases each held this canvas, so its count was 5 with the test's own
    // reference. Releasing the four patterns brings it down to 1, and this call frees it.
    canvas_Release(cells);
    canvas_Release(twin);
}
