/*
 * Runs metafiles through the interpreter with the builder's output table and checks the display
 * elements that come out. Built ties the pieces together: it creates the interpreter on a stream,
 * hangs a document on it and records the progress reports. As elements are read, the table's
 * handlers add pictures to the document and elements to the pictures, each element with
 * attributes, a primitive and a box. Tests then look at these, at the reference counts of shared
 * attributes and patterns, and at the order of the reports. The last ones use damaged bytes and,
 * where present, sample files.
 */
#include "cgm/builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "kernel/model/text_block.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::beginMetafile;
using cgmtest::Data;
using cgmtest::element;
using cgmtest::endMetafile;
using cgmtest::endPicture;
using cgmtest::openBody;
using cgmtest::P;
using cgmtest::operator+;

// One progress report as the callback saw it.
struct Progress {
    // One of the PROGRESS_ values: PROGRESS_UPDATE comes with a display element, the start and end
    // of a picture come without one.
    int code;
    int kind;    // of the reported element, 0 without one
    int number;  // of the reported element
};

// An interpreter with the builder's table over a document, the way the CGM document drives it.
class Built {
  public:
    // Wraps the bytes in a memory stream and leaves the rest to the other constructor.
    explicit Built(const Data& bytes) : Built(cgmtest::memoryStream(bytes)) {}
    // Takes over the stream, which the destructor closes; the caller must not close it as well.
    explicit Built(Stream* stream) : stream_(stream) {
        CgmOutputTable* table = cgmdrv_Create();
        EXPECT_NE(table, nullptr);
        interp_ = cgm_Create(stream_, table);
        // The table is given up before the first element is read, so the interpreter must not
        // depend on it once cgm_Create has returned.
        cgmdrv_Destroy(table);
        doc_ = cgmdoc_Create();
        EXPECT_NE(interp_, nullptr);
        EXPECT_NE(doc_, nullptr);
        // The handlers reach the document only through the interpreter, so this has to be set
        // before anything runs.
        interp_->document = doc_;
        interp_->outputKeepsArrays = 1;
        doc_->progressCallback = onProgress;
        // The callback gets this object's address, so a Built must stay where it is for as long as
        // the interpreter can run.
        doc_->progressContext = this;
    }
    // The interpreter goes first, as it refers to both the document and the stream.
    ~Built() {
        cgm_Destroy(interp_);
        cgmdoc_Destroy(doc_);
        strm_Close(stream_);
    }
    // A copy would release the same three pointers a second time, and the callback would still
    // report to the first object.
    Built(const Built&) = delete;
    Built& operator=(const Built&) = delete;

    int run() { return cgm_RunToEnd(interp_); }
    CgmInterpreter* interp() const { return interp_; }
    CgmDocument* doc() const { return doc_; }
    // Pictures count from 1 here and from 0 in the list. The result is null when there is no such
    // picture, which one test relies on.
    VectorPicture* picture(int n = 1) const {
        return static_cast<VectorPicture*>(list_GetAt(doc_->vectorPictures, n - 1));
    }
    int count(int n = 1) const { return list_Count(pic_GetElements(picture(n))); }
    // Elements count from 0, in contrast to the pictures, and the picture number comes last so
    // that it can be left out for the first one.
    DisplayElement* element(int i, int n = 1) const {
        return static_cast<DisplayElement*>(list_GetAt(pic_GetElements(picture(n)), i));
    }
    // The cast is unchecked: T has to fit the element's kind, so tests with mixed kinds compare
    // the kind field first.
    template <class T>
    T* attrs(int i, int n = 1) const {
        return static_cast<T*>(elem_GetAttributes(element(i, n)));
    }
    // As with attrs, T must match the primitive's typeCode; nothing here checks it.
    template <class T>
    T* prim(int i, int n = 1) const {
        return static_cast<T*>(elem_GetPrimitive(element(i, n)));
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& p : progress)
            out.push_back(p.code);
        return out;
    }

    std::vector<Progress> progress;

  private:
    // A static function, since the document takes a plain function pointer and hands the object
    // back as context. Kind and number are copied at once because the element may be released
    // after the report, as messages and escapes are. A report without an element leaves both at 0.
    static int onProgress(int code, void* context, void* image, void*) {
        auto* self = static_cast<Built*>(context);
        auto* element = static_cast<DisplayElement*>(image);
        self->progress.push_back(
            Progress{code, element ? elem_GetKind(element) : 0, element ? element->number : 0});
        return 0;
    }

    Stream* stream_ = nullptr;
    CgmInterpreter* interp_ = nullptr;
    CgmDocument* doc_ = nullptr;
};

// Builds a whole metafile with one picture. The body comes first in the parameters because it is
// the part most tests need; in the bytes it follows both descriptors.
Data picture(const Data& body, const Data& descriptor = {}, const Data& pictureDescriptor = {}) {
    return openBody(descriptor, pictureDescriptor) + body + endPicture() + endMetafile();
}

// A graphical primitive element, class 4.
Data prim(int id, const Data& params = {}) {
    return element(4, id, params);
}

// An attribute element, class 5.
Data attr(int id, const Data& params) {
    return element(5, id, params);
}

// Sends LINE WIDTH and then a line from (0, 0) to (width, 1). Two calls with the same width thus
// repeat the attribute element without changing its value, which the sharing tests make use of.
Data polyline(int width) {
    return attr(3, P().fixed(width, 0)) + prim(1, P().i16(0).i16(0).i16(width).i16(1));
}

struct Corners {
    double c[8];
};

// The numbers and the valid flag are checked separately, because a box can have coordinates and
// still not count as valid, as with markers. The assertion on null leaves only this helper, not
// the calling test.
void expectBox(const Primitive* p, double xmin, double ymin, double xmax, double ymax, bool valid) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->box.xmin, xmin);
    EXPECT_EQ(p->box.ymin, ymin);
    EXPECT_EQ(p->box.xmax, xmax);
    EXPECT_EQ(p->box.ymax, ymax);
    EXPECT_EQ(prim_IsBoxValid(p), valid ? 1 : 0);
}

// Needs eight values, x before y, in the order in which the corners are stored. The order matters:
// the same rectangle started at another corner fails.
void expectQuad(const PrimQuad* q, std::vector<double> xy) {
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(q->corners[i].x, xy[2 * i]) << i;
        EXPECT_EQ(q->corners[i].y, xy[2 * i + 1]) << i;
    }
}

// A slot is the element id minus one: BEGIN PICTURE has id 3 and slot 2, CELL ARRAY id 9 and slot
// 8. A null slot means that the builder does nothing for the element, as for the attribute in
// class 5, whose value is read from the current record when something is drawn.
TEST(CgmBuilder, TableSlots) {
    CgmOutputTable* table = cgmdrv_Create();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->classes[0][0], nullptr);
    EXPECT_EQ(table->classes[0][2], cgmdrv_BeginPicture);
    EXPECT_EQ(table->classes[3][3], cgmdrv_IgnoreControl);
    EXPECT_EQ(table->classes[4][8], cgmdrv_CellArray);
    EXPECT_EQ(table->classes[4][9], nullptr);  // GENERALIZED DRAWING PRIMITIVE
    EXPECT_EQ(table->classes[4][18], cgmdrv_EllipticalArcClose);
    EXPECT_EQ(table->classes[5][3], nullptr);
    EXPECT_EQ(table->classes[7][1], cgmdrv_ApplicationData);
    for (int c = 0; c < CGM_CLASSES; ++c)
        for (int s = 19; s < CGM_OUTPUT_TABLE_SLOTS; ++s)
            EXPECT_EQ(table->classes[c][s], nullptr);
    EXPECT_EQ(cgmdrv_Destroy(table), 0);
    EXPECT_EQ(cgmdrv_IgnoreControl(nullptr, nullptr), -1);
}

TEST(CgmBuilder, PictureDelimitersAndSettings) {
    // The colour value extent of 0 to 100 makes the background below a scaled one: 50 * 255 / 100
    // gives 127 and 100 gives 255.
    Data descriptor = element(1, 2, P().str("about")) +
                      element(1, 10, P().u8(0).u8(0).u8(0).u8(100).u8(100).u8(100));
    Data pictureDescriptor = element(2, 6, P().i16(0).i16(0).i16(100).i16(50)) +
                             element(2, 7, P().u8(50).u8(100).u8(0)) +
                             element(2, 3, P().i16(0));  // line widths in absolute mode
    Built b(picture({}, descriptor, pictureDescriptor));
    // Stops right after BEGIN PICTURE. The picture exists by then with its name and the default
    // white background, but its descriptor has not been read and no progress is reported yet.
    ASSERT_EQ(cgm_RunToBeginPicture(b.interp()), 0);
    VectorPicture* pic = b.picture();
    ASSERT_NE(pic, nullptr);
    EXPECT_EQ(b.doc()->currentVectorPicture, pic);
    EXPECT_EQ(pic->owner, b.doc());
    EXPECT_STREQ(pic->pictureName, "P");
    EXPECT_EQ(pic->background.mode, CLR_DIRECT);
    EXPECT_EQ(pic->background.red, 255);
    EXPECT_EQ(pic->background.blue, 255);
    EXPECT_STREQ(b.doc()->metafileName, "M");
    EXPECT_STREQ(b.doc()->description, "about");
    EXPECT_EQ(b.doc()->pictureCount, 1);
    EXPECT_TRUE(b.progress.empty());

    ASSERT_EQ(cgm_RunToPictureBody(b.interp()), 0);
    // The extent is stored with the larger y first: the element gave (0, 0) and (100, 50), the
    // picture holds 0, 50, 100, 0.
    EXPECT_EQ(pic->vdcExtent[0], 0.0);
    EXPECT_EQ(pic->vdcExtent[1], 50.0);
    EXPECT_EQ(pic->vdcExtent[2], 100.0);
    EXPECT_EQ(pic->vdcExtent[3], 0.0);
    EXPECT_EQ(pic->lineWidthMode, 0);
    EXPECT_EQ(pic->edgeWidthMode, 1);
    EXPECT_EQ(pic->background.red, 127);
    EXPECT_EQ(pic->background.green, 255);
    EXPECT_EQ(pic->background.blue, 0);
    const std::int32_t rgb[3] = {127, 255, 0};
    // Besides the RGB, the background has the index of that colour in the picture's own palette.
    EXPECT_EQ(pic->background.index, clr_FindColor(clr_GetTable(pic->palette), rgb));
    EXPECT_EQ(b.codes(), std::vector<int>{PROGRESS_PICTURE_START});

    EXPECT_EQ(b.run(), 0);
    // One picture yields two end reports, so they cannot be used to count pictures.
    EXPECT_EQ(b.codes(), (std::vector<int>{PROGRESS_PICTURE_START, PROGRESS_PICTURE_END,
                                           PROGRESS_PICTURE_END}));
}

TEST(CgmBuilder, LineElementsShareTheirAttributes) {
    // The second line sets no attributes of its own and so must reuse those of the first; the
    // third changes the width and must get new ones.
    Built b(picture(polyline(2) + prim(1, P().i16(5).i16(5).i16(6).i16(6)) + polyline(3)));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 3);
    auto* shared = b.attrs<GraphicAttributes>(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(b.attrs<GraphicAttributes>(1), shared);
    auto* third = b.attrs<GraphicAttributes>(2);
    EXPECT_NE(third, shared);
    // Two elements hold the first record. The third record has one element and the picture's
    // lastLineAttrs, which also makes 2.
    EXPECT_EQ(shared->refCount, 2);  // the picture's reference moved to the third's
    EXPECT_EQ(third->refCount, 2);
    EXPECT_EQ(b.picture()->lastLineAttrs, third);
    EXPECT_EQ(shared->lineWidth, 2.0);
    EXPECT_EQ(third->lineWidth, 3.0);
    EXPECT_EQ(shared->lineType, 1);
    EXPECT_EQ(shared->lineColor.red, 0);  // colour table entry 1, black
    EXPECT_EQ(shared->transparency, 1);
    // Lines and filled shapes use the same attribute type, so a line is marked as having no
    // interior.
    EXPECT_EQ(shared->interiorStyle, FILL_EMPTY);
    // Numbered in order, boxed and stored.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.element(i)->number, i + 1);
        EXPECT_NE(b.element(i)->primitive->flags & PRIM_FLAG_STORED, 0);
    }
    expectBox(b.element(1)->primitive, 5, 5, 6, 6, true);
    auto* line = b.prim<PrimPoints>(0);
    EXPECT_EQ(line->typeCode, PRIM_POLYLINE);
    EXPECT_EQ(line->count, 2);
    EXPECT_EQ(line->points[1].x, 2.0);
    EXPECT_EQ(b.codes(), (std::vector<int>{11, 0, 0, 0, 12, 12}));
}

TEST(CgmBuilder, TwoSharersHoldThreeReferences) {
    // The second call sends the same width again. Sharing goes by the values in force and not by
    // whether an attribute element came in between, so both lines still use one record: two
    // elements plus the picture make 3.
    Built b(picture(polyline(2) + polyline(2)));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 2);
    EXPECT_EQ(b.attrs<GraphicAttributes>(0), b.attrs<GraphicAttributes>(1));
    EXPECT_EQ(b.attrs<GraphicAttributes>(0)->refCount, 3);
}

TEST(CgmBuilder, UnknownLineAndEdgeTypesAreSolid) {
    // Negative types are private ones that the builder has no pattern for. Both end up as lineType
    // 1, the edge type too, since the polygon's edge is described by the line fields.
    Data body = attr(2, P().i16(-3)) + prim(1, P().i16(0).i16(0).i16(1).i16(1)) +
                attr(27, P().i16(-2)) + prim(7, P().i16(0).i16(0).i16(4).i16(0).i16(4).i16(4));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 2);
    EXPECT_EQ(b.attrs<GraphicAttributes>(0)->lineType, 1);
    EXPECT_EQ(b.attrs<GraphicAttributes>(1)->lineType, 1);

    // A type the attribute elements would refuse, put into the record directly.
    Built seven(openBody() + prim(1, P().i16(0).i16(0).i16(1).i16(1)));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(cgm_RunOneElement(seven.interp()), 0);
    // Set only after the three delimiters have run, because BEGIN PICTURE copies the defaults over
    // the current record and would wipe out the 7.
    seven.interp()->cgmState->current->lineType = 7;
    ASSERT_EQ(cgm_RunOneElement(seven.interp()), 0);
    EXPECT_EQ(seven.attrs<GraphicAttributes>(0)->lineType, 1);
}

TEST(CgmBuilder, FilledShapesBindFillAndEdge) {
    Data body = attr(22, P().i16(1)) +                          // INTERIOR STYLE solid
                attr(23, P().u8(2)) +                           // FILL COLOUR red
                attr(27, P().i16(3)) +                          // EDGE TYPE dot
                attr(28, P().fixed(4, 0)) +                     // EDGE WIDTH
                attr(29, P().u8(4)) +                           // EDGE COLOUR blue
                attr(30, P().i16(1)) +                          // EDGE VISIBILITY on
                prim(11, P().i16(10).i16(20).i16(30).i16(5)) +  // RECTANGLE
                attr(22, P().i16(3)) + attr(24, P().i16(2)) +   // hatch 2
                prim(12, P().i16(0).i16(0).i16(5)) +            // CIRCLE
                attr(22, P().i16(4)) +                          // empty
                prim(7, P().i16(0).i16(0).i16(4).i16(0).i16(4).i16(4));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 3);
    // Read after the whole body has run: the later changes of interior style must not reach back
    // into the rectangle's attributes.
    auto* rect = b.attrs<GraphicAttributes>(0);
    EXPECT_EQ(rect->interiorStyle, FILL_SOLID);
    EXPECT_EQ(rect->fillColor.red, 255);
    EXPECT_EQ(rect->fillColor.green, 0);
    // The edge values land in the line fields, so type 3, width 4 and blue come from the EDGE
    // elements and not from any LINE element.
    EXPECT_EQ(rect->lineType, 3);
    EXPECT_EQ(rect->lineWidth, 4.0);
    EXPECT_EQ(rect->lineColor.blue, 255);
    EXPECT_EQ(rect->edgeVisible, 1);
    // Only the element holds the record. Filled shapes do not take part in the sharing that lines
    // have.
    EXPECT_EQ(rect->refCount, 1);
    EXPECT_EQ(rect->pattern, nullptr);
    // The two given corners (10, 20) and (30, 5) become four, starting at the first one and going
    // along its x to the other y. The box sorts them, so ymin is 5 although y was given as 20 and
    // then 5.
    expectQuad(b.prim<PrimQuad>(0), {10, 20, 10, 5, 30, 5, 30, 20});
    expectBox(b.element(0)->primitive, 10, 5, 30, 20, true);
    // Hatch styles follow each other from FILL_HATCH1, so hatch index 2 is one further.
    EXPECT_EQ(b.attrs<GraphicAttributes>(1)->interiorStyle, FILL_HATCH1 + 1);
    expectBox(b.element(1)->primitive, -5, -5, 5, 5, true);
    EXPECT_EQ(b.attrs<GraphicAttributes>(2)->interiorStyle, FILL_EMPTY);
    auto* polygon = b.prim<PrimPoints>(2);
    EXPECT_EQ(polygon->typeCode, PRIM_POLYGON);
    // Three points were sent; the first is repeated at the end to close the outline.
    EXPECT_EQ(polygon->count, 4);  // closed by the handler
}

TEST(CgmBuilder, PatternFillsShareOnePattern) {
    // A pattern of two by two cells, one colour index each. Its size is given as two vectors,
    // height (0, 8) first and width (8, 0) second.
    Data cells = P().u8(2).u8(3).u8(4).u8(5);
    Data body = attr(32, P().i16(1).i16(2).i16(2).i16(0).bytes(cells)) +  // PATTERN TABLE 1
                attr(33, P().i16(0).i16(8).i16(8).i16(0)) +               // PATTERN SIZE
                attr(22, P().i16(2)) + attr(25, P().i16(1)) +
                prim(11, P().i16(0).i16(0).i16(4).i16(4)) +
                prim(11, P().i16(5).i16(5).i16(9).i16(9));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 2);
    auto* first = b.attrs<GraphicAttributes>(0);
    auto* second = b.attrs<GraphicAttributes>(1);
    EXPECT_EQ(first->interiorStyle, FILL_PATTERN);
    ASSERT_NE(first->pattern, nullptr);
    // Each rectangle has its own attributes, but they point to the same pattern as long as neither
    // the table entry nor the size changes.
    EXPECT_EQ(first->pattern, second->pattern);
    EXPECT_EQ(first->pattern->refCount, 3);  // the picture's list and two elements
    Canvas* cells1 = b.interp()->cgmState->current->patternTable[1].canvas;
    // The pattern refers to the canvas in the current record's pattern table and does not make
    // another one, so the two have to agree on its lifetime.
    EXPECT_EQ(first->pattern->cellImage, cells1);
    EXPECT_EQ(first->pattern->widthVector.x, 8.0);
    EXPECT_EQ(first->pattern->heightVector.y, 8.0);
    EXPECT_EQ(list_Count(pic_GetPatternImages(b.picture())), 1);
    EXPECT_EQ(list_Count(b.picture()->patterns), 1);
}

TEST(CgmBuilder, MarkersAreBoxedWideAndNotValid) {
    Data body = attr(6, P().i16(2)) + attr(7, P().fixed(3, 0)) + attr(8, P().u8(2)) +
                prim(3, P().i16(0).i16(0).i16(5).i16(5));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 1);
    auto* marker = b.attrs<MarkerAttributes>(0);
    EXPECT_EQ(marker->kind, ELEM_MARKER);
    EXPECT_EQ(marker->markerType, 2);
    EXPECT_EQ(marker->markerSize, 3.0);
    EXPECT_EQ(marker->markerColor.red, 255);
    EXPECT_EQ(marker->refCount, 1);
    EXPECT_EQ(b.prim<PrimPoints>(0)->typeCode, PRIM_POLYLINE);
    // Points at 0 and 5 with a margin of 10 on each side give -10 to 15. The box is only a rough
    // estimate and is marked as not valid, so it must not be taken for the marker's real size.
    expectBox(b.element(0)->primitive, -10, -10, 15, 15, false);
}

TEST(CgmBuilder, CurvesAndArcs) {
    Data body = prim(13, P().i16(0).i16(0).i16(1).i16(1).i16(2).i16(0)) +                // ARC 3
                prim(16, P().i16(5).i16(5).i16(1).i16(0).i16(0).i16(1).i16(4).i16(1)) +  // centre
                prim(17, P().i16(0).i16(0).i16(4).i16(0).i16(0).i16(2)) +                // ellipse
                prim(18, P().i16(0).i16(0).i16(4).i16(0).i16(0).i16(2).i16(1).i16(0).i16(0).i16(1));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 4);
    auto* arc = b.prim<PrimArc3Point>(0);
    EXPECT_EQ(arc->typeCode, PRIM_ARC_3POINT);
    // A closure of -1 stands for an open arc. Open arcs are drawn as lines and use the shared line
    // attributes; an arc with a closure is a filled shape with attributes of its own.
    EXPECT_EQ(arc->closure, -1);
    EXPECT_EQ(b.attrs<GraphicAttributes>(0), b.picture()->lastLineAttrs);
    auto* centre = b.prim<PrimArcCentre>(1);
    EXPECT_EQ(centre->closure, 1);
    EXPECT_EQ(centre->radius, 4.0);
    EXPECT_EQ(centre->endVector.y, 1.0);
    EXPECT_NE(b.attrs<GraphicAttributes>(1), b.picture()->lastLineAttrs);
    // The box is that of the full circle, 5 - 4 = 1 to 5 + 4 = 9, although the arc only runs
    // between two perpendicular vectors.
    expectBox(b.element(1)->primitive, 1, 1, 9, 9, true);
    auto* ellipse = b.prim<PrimEllipse>(2);
    EXPECT_EQ(ellipse->cd1End.x, 4.0);
    // The ellipse's box comes from its outline points.
    const Box& box = ellipse->box;
    EXPECT_NEAR(box.xmin, -4.0, 0.01);
    EXPECT_NEAR(box.ymin, -2.0, 0.01);
    EXPECT_NEAR(box.xmax, 4.0, 0.01);
    EXPECT_NEAR(box.ymax, 2.0, 0.01);
    auto* ellipticalArc = b.prim<PrimEllipticalArc>(3);
    EXPECT_EQ(ellipticalArc->closure, -1);
    EXPECT_EQ(ellipticalArc->endVector.y, 1.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(prim_IsBoxValid(b.element(i)->primitive), 1) << i;
}

TEST(CgmBuilder, PolygonSetKeepsItsFlags) {
    // Each point is followed by its edge flag: (0, 0) with 1, (4, 0) with 3 and (4, 4) with 0.
    // Unlike a plain polygon the set gets no closing point, so the count stays 3 and flags and
    // points remain in step.
    Built b(picture(prim(8, P().i16(0).i16(0).i16(1).i16(4).i16(0).i16(3).i16(4).i16(4).i16(0))));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 1);
    auto* set = b.prim<PrimPolygonSet>(0);
    EXPECT_EQ(set->typeCode, PRIM_POLYGON_SET);
    ASSERT_EQ(set->count, 3);
    EXPECT_EQ(set->edgeFlags[0], 1);
    EXPECT_EQ(set->edgeFlags[1], 3);
    EXPECT_EQ(set->points[2].y, 4.0);
    expectBox(b.element(0)->primitive, 0, 0, 4, 4, true);
}

TEST(CgmBuilder, CellArrayBecomesAnImage) {
    // P (0, 2), Q (3, 0), R (3, 2); three by two cells at 8 bits.
    Data cells = P().u8(1).u8(0).u8(1).u8(0).u8(1).u8(0);
    Data body = prim(
        9, P().i16(0).i16(2).i16(3).i16(0).i16(3).i16(2).i16(3).i16(2).i16(8).i16(1).bytes(cells));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 1);
    auto* image = b.attrs<ImageAttributes>(0);
    ASSERT_EQ(image->kind, ELEM_IMAGE);
    ASSERT_NE(image->image, nullptr);
    EXPECT_EQ(canvas_GetWidth(image->image), 3);
    // The element is the only owner of the canvas, so the image goes away with it.
    EXPECT_EQ(image->image->refCount, 1);
    EXPECT_EQ(image->cellMode, 1);
    EXPECT_EQ(image->cellPrecision, 8);
    // The element gives three corners; the fourth is P + Q - R = (0, 2) + (3, 0) - (3, 2) = (0,
    // 0). The order is P, this corner, Q, R.
    expectQuad(b.prim<PrimQuad>(0), {0, 2, 0, 0, 3, 0, 3, 2});
    expectBox(b.element(0)->primitive, 0, 0, 3, 2, true);
}

TEST(CgmBuilder, EscapeTagsAndLayers) {
    // The tag comes before the line because it applies to what is drawn afterwards, and the layer
    // escape comes before the second BEGIN PICTURE, which has to know that it adds a layer.
    Data first = element(6, 1, P().i16(CGM_ESCAPE_TAG).str("17")) +
                 prim(1, P().i16(0).i16(0).i16(1).i16(1)) +
                 element(6, 1, P().i16(CGM_ESCAPE_LAYERS)) + element(6, 1, P().i16(5).str("x"));
    Data bytes = openBody() + first + endPicture() + cgmtest::beginPicture("two") +
                 cgmtest::beginBody() + prim(1, P().i16(2).i16(2).i16(3).i16(3)) + endPicture() +
                 endMetafile();
    Built b(bytes);
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(1), 1);  // escapes are reported, not kept
    EXPECT_EQ(b.picture(1)->tag, 17);
    EXPECT_EQ(b.element(0, 1)->primitive->tag, 17);
    // Two vector pictures exist, but they count as one document picture. doc_GetPicture counts
    // from 1, doc_GetLayer from 0.
    EXPECT_EQ(b.doc()->layerMode, 1);
    // The second picture is a layer of the first one's Picture.
    EXPECT_EQ(b.doc()->pictureCount, 1);
    Picture* holder = doc_GetPicture(b.doc(), 1);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(doc_GetLayerCount(holder), 2);
    EXPECT_EQ(doc_GetLayer(holder, 1), b.picture(2));
    EXPECT_EQ(b.count(2), 1);
    std::vector<int> kinds;
    for (const auto& p : b.progress)
        if (p.code == PROGRESS_UPDATE) kinds.push_back(p.kind);
    // Four reports for five elements: the tag escape is taken without one, while the layer escape
    // and the unknown escape 5 are both reported.
    EXPECT_EQ(kinds, (std::vector<int>{ELEM_GRAPHIC, ELEM_ESCAPE, ELEM_ESCAPE, ELEM_GRAPHIC}));
}

TEST(CgmBuilder, MessagesTakeAnElementNumber) {
    // The same line without messages gives the number to compare with, so the test does not depend
    // on where numbering starts.
    Built plain(picture(prim(1, P().i16(0).i16(0).i16(1).i16(1))));
    EXPECT_EQ(plain.run(), 0);
    Built b(picture(element(7, 1, P().i16(0).str("note")) + element(7, 2, P().i16(3).str("d")) +
                    prim(1, P().i16(0).i16(0).i16(1).i16(1))));
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 1);
    // Message and application data each use up a number although neither is kept in the picture,
    // so numbers in the list can have gaps.
    EXPECT_EQ(b.element(0)->number, plain.element(0)->number + 2);
    std::vector<int> kinds;
    for (const auto& p : b.progress)
        if (p.code == PROGRESS_UPDATE) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<int>{ELEM_MESSAGE, ELEM_APPDATA, ELEM_GRAPHIC}));
}

TEST(CgmBuilder, ElementsOutsideAPictureAreReportedAndReleased) {
    Built b(beginMetafile() + element(6, 1, P().i16(5).str("early")) + endMetafile());
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.progress.size(), 2u);
    EXPECT_EQ(b.progress[0].kind, ELEM_ESCAPE);
    // Without a picture there is no numbering, so the element has -1. It can only be checked
    // through the recorded report, as no list holds it.
    EXPECT_EQ(b.progress[0].number, -1);
    EXPECT_EQ(b.picture(), nullptr);
}

TEST(CgmBuilder, ClipElements) {
    Data body = element(3, 6, P().i16(0)) +                       // CLIP INDICATOR off
                element(3, 5, P().i16(1).i16(2).i16(3).i16(4)) +  // CLIP RECTANGLE: nothing
                element(3, 6, P().i16(1)) +                       // on: the rectangle in force
                element(3, 5, P().i16(5).i16(6).i16(7).i16(8));
    Built b(picture(body));
    EXPECT_EQ(b.run(), 0);
    // Four clip elements give three display elements. The rectangle sent while clipping is off
    // adds none, but it is remembered and appears as soon as the indicator is turned on.
    ASSERT_EQ(b.count(), 3);
    auto* off = b.attrs<ClipAttributes>(0);
    EXPECT_EQ(off->kind, ELEM_CLIP);
    EXPECT_EQ(off->indicator, 0);
    // Turning clipping off needs no rectangle, so the corners are all zero.
    expectQuad(b.prim<PrimQuad>(0), {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(b.attrs<ClipAttributes>(1)->indicator, 1);
    expectQuad(b.prim<PrimQuad>(1), {1, 2, 1, 4, 3, 4, 3, 2});
    expectQuad(b.prim<PrimQuad>(2), {5, 6, 5, 8, 7, 8, 7, 6});
    // A clip rectangle draws nothing, so its box is not offered as valid.
    EXPECT_EQ(prim_IsBoxValid(b.element(2)->primitive), 0);
}

TEST(CgmBuilder, TextIsBuiltWhenItIsFinal) {
    // The first TEXT is not final and is completed by APPEND TEXT, the second is final at once:
    // two elements, with two runs and one run.
    Data body = prim(4, P().i16(10).i16(20).i16(0).str("AB")) + prim(6, P().i16(1).str("CD")) +
                prim(4, P().i16(0).i16(0).i16(1).str("E"));
    Built b(openBody() + body + endPicture() + endMetafile());
    // Three delimiters and the first TEXT. Its string is waiting in the interpreter's openText,
    // and the picture is still empty.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(cgm_RunOneElement(b.interp()), 0);
    EXPECT_EQ(b.count(), 0);  // TEXT with the final flag clear builds nothing
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(b.count(), 2);
    auto* text = b.attrs<TextAttributes>(0);
    ASSERT_EQ(text->kind, ELEM_TEXT);
    ASSERT_NE(text->textBlock, nullptr);
    EXPECT_EQ(text->textBlock->runCount, 2);
    // Emitting must clear the open text, otherwise a later final text would carry the old runs
    // along.
    EXPECT_EQ(b.interp()->openText, nullptr);
    EXPECT_EQ(b.prim<PrimQuad>(0)->typeCode, PRIM_QUAD);
    EXPECT_EQ(prim_IsBoxValid(b.element(0)->primitive), 1);
    EXPECT_EQ(b.attrs<TextAttributes>(1)->textBlock->runCount, 1);
    EXPECT_EQ(cgmdrv_EmitText(b.interp()), -1);  // nothing open any more
}

// ---- Damaged input ----

// A metafile with one element of every kind the builder makes, cell arrays in both list forms
// and patterns included.
Data everything() {
    Data descriptor = element(1, 13, P().str("HERSHEY:DUPLEX_ROMAN"));
    // Attributes come first, since the shapes after them need the pattern and colours in force.
    // The first cell array lists a colour for each cell; the second uses runs, three cells of
    // index 1 and three of index 2, with a zero byte filling up the first row. Text appears in two
    // pieces and as restricted text. An element added here also changes the counts in
    // EveryElementKind.
    Data body =
        attr(34, P().u8(0).u8(255).u8(255).u8(255).u8(0).u8(0).u8(0).u8(255).u8(0).u8(0)) +
        attr(32, P().i16(1).i16(2).i16(2).i16(0).u8(0).u8(1).u8(1).u8(0)) +
        attr(35, P().i16(0).i16(0).i16(11).i16(0)) + attr(22, P().i16(2)) + attr(25, P().i16(1)) +
        prim(7, P().i16(0).i16(0).i16(9).i16(0).i16(9).i16(9)) +
        prim(1, P().i16(1).i16(2).i16(3).i16(4).i16(5).i16(6)) + prim(3, P().i16(1).i16(1)) +
        prim(8, P().i16(0).i16(0).i16(1).i16(5).i16(5).i16(0)) +
        prim(9, P().i16(0)
                    .i16(2)
                    .i16(3)
                    .i16(0)
                    .i16(3)
                    .i16(2)
                    .i16(3)
                    .i16(2)
                    .i16(8)
                    .i16(1)
                    .u8(1)
                    .u8(2)
                    .u8(1)
                    .u8(2)
                    .u8(1)
                    .u8(2)) +
        prim(9, P().i16(0)
                    .i16(2)
                    .i16(3)
                    .i16(0)
                    .i16(3)
                    .i16(2)
                    .i16(3)
                    .i16(2)
                    .i16(0)
                    .i16(0)
                    .i16(3)
                    .u8(1)
                    .u8(0)
                    .i16(3)
                    .u8(2)) +
        prim(4, P().i16(5).i16(5).i16(0).str("Te")) + prim(6, P().i16(1).str("xt")) +
        prim(5, P().i16(10).i16(2).i16(0).i16(0).i16(1).str("R")) +
        prim(11, P().i16(0).i16(0).i16(4).i16(4)) + prim(12, P().i16(3).i16(3).i16(2)) +
        prim(14, P().i16(0).i16(0).i16(1).i16(1).i16(2).i16(0).i16(1)) +
        prim(16, P().i16(5).i16(5).i16(1).i16(0).i16(0).i16(1).i16(4).i16(0)) +
        prim(19, P().i16(0).i16(0).i16(4).i16(0).i16(0).i16(2).i16(1).i16(0).i16(0).i16(1).i16(0)) +
        element(3, 5, P().i16(0).i16(0).i16(50).i16(50)) + element(3, 6, P().i16(0)) +
        element(6, 1, P().i16(CGM_ESCAPE_TAG).str("3")) + element(7, 1, P().i16(0).str("m"));
    return picture(body, descriptor);
}

TEST(CgmBuilder, EveryElementKind) {
    Built b(everything());
    EXPECT_EQ(b.run(), 0);
    std::map<int, int> kinds;
    for (int i = 0; i < b.count(); ++i)
        ++kinds[elem_GetKind(b.element(i))];
    // The eight are polygon, polyline, polygon set, rectangle, circle, closed three-point arc,
    // closed centre arc and closed elliptical arc. Escape and message leave nothing in the list;
    // the tag checked below is the trace of the escape.
    EXPECT_EQ(kinds[ELEM_GRAPHIC], 8);
    EXPECT_EQ(kinds[ELEM_MARKER], 1);
    EXPECT_EQ(kinds[ELEM_IMAGE], 2);
    EXPECT_EQ(kinds[ELEM_TEXT], 2);
    EXPECT_EQ(kinds[ELEM_CLIP], 2);
    EXPECT_EQ(b.picture()->tag, 3);
}

// Every prefix of the metafile and every byte of it replaced in turn: each run ends with a
// result, builds what it can and leaks nothing.
TEST(CgmBuilder, DamagedMetafilesEndCleanly) {
    const Data whole = everything();
    // Starts with an empty document and ends one byte short of the whole. A new Built each time
    // keeps one run from affecting the next and exercises its destruction in whatever state the
    // run stopped.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        Built b(Data(whole.begin(), whole.begin() + static_cast<long>(n)));
        int r = b.run();
        // Both results are fine, as some cuts fall between elements and others inside one. What
        // matters is that the run returns at all and with one of the two.
        EXPECT_TRUE(r == 0 || r == -1) << "prefix " << n;
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // No bits, all but the top one, and all of them: this turns lengths, counts and
        // coordinates into zero, large or negative values. Together with the prefixes this makes
        // four runs for each byte, each over up to the whole document, so the time grows with the
        // square of its size.
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0x7F}, std::uint8_t{0xFF}}) {
            Data damaged = whole;
            damaged[at] = value;
            Built b(damaged);
            int r = b.run();
            EXPECT_TRUE(r == 0 || r == -1) << "byte " << at << " = " << int(value);
        }
    }
}

// ---- Real metafiles ----

// Element counts match the files' graphical elements: every POLYLINE, POLYGON, ellipse and
// arc, every final text, and a clip element for CLIP RECTANGLE or CLIP INDICATOR.
struct Sample {
    // File name below samples/cgm in the shared test data; the test's name is made from it too.
    const char* name;
    int graphic;
    int text;
    int clip;
};

// Only passes the Sample to the test and has no setup of its own.
class CgmBuilderSamples : public testing::TestWithParam<Sample> {};

TEST_P(CgmBuilderSamples, LoadIntoVectorPictures) {
    const Sample& sample = GetParam();
    std::string path = qvtest::shared(std::string("samples/cgm/") + sample.name);
    Stream* stream = path.empty() ? nullptr : strm_OpenFile(path.c_str(), "rb");
    // The samples are optional: with no path or no readable file the test is skipped and does not
    // fail. The check has to come before Built, which needs a stream.
    if (!stream) GTEST_SKIP() << "no shared samples";
    Built b(stream);
    EXPECT_EQ(b.run(), 0);
    ASSERT_EQ(list_Count(b.doc()->vectorPictures), 1);
    std::map<int, int> kinds;
    const double* v = b.picture()->vdcExtent;
    // The extent may run in either direction on both axes, so the ends are sorted before boxes are
    // compared with them.
    const double xmin = std::min(v[0], v[2]), xmax = std::max(v[0], v[2]);
    const double ymin = std::min(v[1], v[3]), ymax = std::max(v[1], v[3]);
    int boxed = 0, number = 0;
    for (int i = 0; i < b.count(); ++i) {
        const DisplayElement* e = b.element(i);
        ++kinds[elem_GetKind(e)];
        // Numbers rise in file order (escapes take theirs too).
        EXPECT_GT(e->number, number) << i;
        number = e->number;
        // Text and clip elements are left out of the extent check, and so are graphics without a
        // valid box. The last check, boxed against the graphic count, makes sure that there were
        // none of the latter.
        if (elem_GetKind(e) != ELEM_GRAPHIC || !prim_IsBoxValid(e->primitive)) continue;
        // Every drawn element lies inside the picture's extent.
        const Box& box = e->primitive->box;
        EXPECT_GE(box.xmin, xmin) << i;
        EXPECT_LE(box.xmax, xmax) << i;
        EXPECT_GE(box.ymin, ymin) << i;
        EXPECT_LE(box.ymax, ymax) << i;
        ++boxed;
    }
    EXPECT_EQ(kinds[ELEM_GRAPHIC], sample.graphic);
    EXPECT_EQ(kinds[ELEM_TEXT], sample.text);
    EXPECT_EQ(kinds[ELEM_CLIP], sample.clip);
    // The three kinds must add up to the whole list, so a marker or image turning up in one of
    // these files would fail here.
    EXPECT_EQ(b.count(), sample.graphic + sample.text + sample.clip);
    EXPECT_EQ(boxed, sample.graphic);
}

INSTANTIATE_TEST_SUITE_P(
    Shared, CgmBuilderSamples,
    testing::Values(Sample{"1STPRIZE.CGM", 48, 0, 1}, Sample{"727PLANE.CGM", 59, 0, 1},
                    Sample{"AIRPORT.CGM", 25, 0, 0}, Sample{"ANTENNA.CGM", 22, 0, 0},
                    Sample{"AXE.CGM", 4, 0, 0}, Sample{"BACGND02.CGM", 34, 0, 0},
                    Sample{"BACGND07.CGM", 51, 0, 0},
                    Sample{"ICN-S1000DBIKE-AAA-DA24000-0-C0419-12345-A-04-1.CGM", 51, 7, 1},
                    Sample{"nav1.cgm", 789, 25, 0}, Sample{"techdraw.cgm", 1302, 47, 0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so nav1.cgm becomes nav1_cgm.
        // Names must stay distinct after this. The cast is needed because isalnum is undefined for
        // negative char values.
        std::string n;
        for (char c : std::string(info.param.name))
            n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return n;
    });

}  // namespace
