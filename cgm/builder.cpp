/*
 * Turns the elements that an interpreter reads from a CGM metafile into display elements of a
 * document's pictures. cgmdrv_Create fills a table, indexed by class and slot, with output
 * functions that take the interpreter and one element's arguments. The functions that draw make a
 * primitive, bind attributes read from the interpreter's attribute records, and pass the element
 * to cgmdrv_FinishElement, which tags and numbers it, stores or discards it, computes its box and
 * reports it. They share the interpreter, its document and the current picture. The attribute
 * records must be up to date before an output function is called, and shapes are kept only while a
 * picture is open.
 */
#include "cgm/builder.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "kernel/model/box.h"
#include "kernel/model/point.h"
#include "kernel/model/primitive.h"
#include "kernel/model/text_block.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"
#include "kernel/services/numeric.h"
#include "kernel/services/str.h"

namespace {

CgmDocument* documentOf(const CgmInterpreter* interp) {
    return interp ? interp->document : nullptr;
}

// Null when there is no interpreter, no document or no current picture. Null is an ordinary answer
// here: the binding functions and cgmdrv_FinishElement have a branch for it.
VectorPicture* currentPicture(const CgmInterpreter* interp) {
    CgmDocument* doc = documentOf(interp);
    return doc ? doc->currentVectorPicture : nullptr;
}

// Does nothing without a document or a callback. The image argument is the display element for
// PROGRESS_UPDATE and null for the picture codes.
void progress(CgmInterpreter* interp, int code, void* image) {
    CgmDocument* doc = documentOf(interp);
    if (doc && doc->progressCallback)
        doc->progressCallback(code, doc->progressContext, image, nullptr);
}

Point toPoint(const CgmPoint& p) {
    return Point{p.x, p.y};
}

// The index and the kind of colour are left out, so two colours with equal red, green and blue
// match even if their indexes differ. cgmdrv_BindLineAttrs uses this to decide whether a line can
// share the previous record.
bool sameRgb(const ColorSpec& a, const ColorSpec& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The points of a class 4 slot as the primitive's own array. The slot's array belongs to the
// builder while the interpreter's outputKeepsArrays is set and is freed here; otherwise the
// handler frees it. Null for no points or no memory.
Point* takePoints(const CgmInterpreter* interp, const CgmOutputArgs* args) {
    // This stays null if the allocation fails, but the slot's array is still dealt with below, so
    // running out of memory does not change who owns what.
    Point* points = nullptr;
    if (args->pointList && args->count > 0) {
        points = static_cast<Point*>(mem_AllocArray(static_cast<std::size_t>(args->count),
                                                    sizeof(Point), std::size_t{1} << 31));
        if (points)
            for (int i = 0; i < args->count; ++i)
                points[i] = toPoint(args->pointList[i]);
    }
    // This must follow the copy, which reads the array. Once outputKeepsArrays is set,
    // args->pointList is dangling on return, so call this once for an element and use only the
    // returned copy.
    if (interp->outputKeepsArrays) mem_Free(args->pointList);
    return points;
}

// The edge flags of POLYGON SET: handed over while outputKeepsArrays is set, else copied.
std::int32_t* takeFlags(const CgmInterpreter* interp, const CgmOutputArgs* args) {
    // The flags need no conversion, unlike the points, so the array itself can change hands. With
    // a count of 0 it is freed at once, because nobody would receive it.
    if (interp->outputKeepsArrays) {
        if (args->count > 0) return args->flagList;
        mem_Free(args->flagList);
        return nullptr;
    }
    return geom_CopyInts(args->flagList, args->count);
}

// PRIM_POLYLINE, PRIM_DISJOINT_POLYLINE or PRIM_POLYGON made empty and given the points.
PrimPoints* pointPrimitive(const CgmInterpreter* interp, const CgmOutputArgs* args, int type) {
    PrimPoints* prim = type == PRIM_POLYGON             ? prim_NewPolygon(nullptr, 0)
                       : type == PRIM_DISJOINT_POLYLINE ? prim_NewDisjointPolyline(nullptr, 0)
                                                        : prim_NewPolyline(nullptr, 0);
    // The points are taken before the primitive is tested, so that the slot's array is freed when
    // it is ours even if there is no primitive to hold the copy.
    Point* points = takePoints(interp, args);
    if (!prim) {
        mem_Free(points);
        return nullptr;
    }
    // The count is set only together with the array. Without points the primitive keeps the null
    // array and the count of 0 it was made with, so no loop over the count can run into a null
    // pointer.
    if (points) {
        prim->points = points;
        prim->count = args->count;
    }
    return prim;
}

// New graphic attributes with the element's reference.
void giveGraphicAttributes(DisplayElement* element) {
    GraphicAttributes* attrs = attr_NewGraphic();
    if (!attrs) return;
    attr_AddRef(attrs);
    element->attributes = attrs;
}

// A closed shape: its primitive, new graphic attributes and the fill binding.
int finishFilled(CgmInterpreter* interp, DisplayElement* element, Primitive* prim) {
    element->primitive = prim;
    // The attributes must exist before the binding: cgmdrv_BindFillAttrs writes into the element's
    // own graphic record and returns at once when there is none.
    giveGraphicAttributes(element);
    cgmdrv_BindFillAttrs(interp, currentPicture(interp), element);
    return cgmdrv_FinishElement(interp, element);
}

// An open line: its primitive and the line binding.
int finishLine(CgmInterpreter* interp, DisplayElement* element, Primitive* prim) {
    // The element's attributes stay null here. That is the state in which cgmdrv_BindLineAttrs
    // attaches the record shared between successive lines of a picture.
    element->primitive = prim;
    cgmdrv_BindLineAttrs(interp, currentPicture(interp), element);
    return cgmdrv_FinishElement(interp, element);
}

// The four corners of an axis-parallel rectangle from two of its corners.
void rectangleCorners(double x1, double y1, double x2, double y2, Point* corners) {
    // The given corners go to places 0 and 2, with the other two between them, so the points run
    // round the outline: (0, 0) and (4, 3) give (0, 0), (0, 3), (4, 3), (4, 0). cgmdrv_ComputeBox
    // depends on 0 and 2 being opposite corners.
    corners[0] = Point{x1, y1};
    corners[1] = Point{x1, y2};
    corners[2] = Point{x2, y2};
    corners[3] = Point{x2, y1};
}

void writeLine(GraphicAttributes* attrs, int type, double width, const ColorSpec& colour,
               const ColorSpec& aux, int transparency) {
    attrs->lineType = type;
    attrs->lineWidth = width;
    attrs->lineColor = colour;
    attrs->auxColor = aux;
    attrs->transparency = transparency;
}

// A data record read as a decimal integer; 0 for none.
std::int32_t decimalTag(const char* text) {
    if (!text) return 0;
    // strtol stops at the first character that is not part of the number, so "12ab" gives 12 and
    // text without leading digits gives 0. A number too large for a long saturates, and the clamp
    // then brings it into the range of an int.
    long v = std::strtol(text, nullptr, 10);
    return num_ClampToInt(v);
}

// An element without a primitive whose attributes carry the data; reported, then destroyed.
int finishRecord(CgmInterpreter* interp, ElementAttributes* attrs) {
    // This function takes over attrs in both outcomes: they are released here when no element can
    // be made, and otherwise they belong to the element.
    DisplayElement* element = elem_Create();
    if (!element) {
        if (attrs) attr_Release(attrs);
        return -1;
    }
    if (attrs) {
        attr_AddRef(attrs);
        element->attributes = attrs;
    }
    return cgmdrv_FinishElement(interp, element);
}

// The box can only get wider, so it must already hold a real point. Started from zeros, it would
// take in the origin as well.
void growBox(Box* box, const Point& p) {
    if (p.x < box->xmin) box->xmin = p.x;
    if (p.y < box->ymin) box->ymin = p.y;
    if (p.x > box->xmax) box->xmax = p.x;
    if (p.y > box->ymax) box->ymax = p.y;
}

}  // namespace

// ---- The table ----

CgmOutputTable* cgmdrv_Create() {
    void* block = mem_Alloc(sizeof(CgmOutputTable));
    if (!block) return nullptr;
    // The empty braces leave the class pointers null, which lets cgmdrv_Destroy run on a table
    // whose arrays were only partly allocated.
    auto* table = new (block) CgmOutputTable{};
    for (int c = 0; c < CGM_CLASSES; ++c) {
        table->classes[c] = static_cast<CgmOutputFn*>(
            mem_AllocArray(CGM_OUTPUT_TABLE_SLOTS, sizeof(CgmOutputFn), 4096));
        if (!table->classes[c]) {
            cgmdrv_Destroy(table);
            return nullptr;
        }
        // The slots are cleared one by one because a null slot means that the element has no
        // output function.
        for (int s = 0; s < CGM_OUTPUT_TABLE_SLOTS; ++s)
            table->classes[c][s] = nullptr;
    }
    CgmOutputFn** k = table->classes;
    // The first index is the element class and the second is the element id less one. CLIP
    // RECTANGLE, for example, is class 3, element 5, and goes to k[3][4].
    k[0][1] = cgmdrv_EndMetafile;
    k[0][2] = cgmdrv_BeginPicture;
    k[0][3] = cgmdrv_BeginPictureBody;
    k[0][4] = cgmdrv_EndPicture;
    k[3][2] = cgmdrv_IgnoreControl;
    k[3][3] = cgmdrv_IgnoreControl;
    k[3][4] = cgmdrv_ClipRectangle;
    k[3][5] = cgmdrv_ClipIndicator;
    // The order is that of the class 4 element ids, so an entry may not be moved or left out.
    // Place 9, element 10 (GENERALIZED DRAWING PRIMITIVE), stays null to keep the later entries in
    // step.
    static constexpr CgmOutputFn kPrimitives[] = {cgmdrv_Polyline,          cgmdrv_DisjointPolyline,
                                                  cgmdrv_Polymarker,        cgmdrv_Text,
                                                  cgmdrv_RestrictedText,    cgmdrv_AppendText,
                                                  cgmdrv_Polygon,           cgmdrv_PolygonSet,
                                                  cgmdrv_CellArray,         nullptr,
                                                  cgmdrv_Rectangle,         cgmdrv_Circle,
                                                  cgmdrv_Arc3Point,         cgmdrv_Arc3PointClose,
                                                  cgmdrv_ArcCentre,         cgmdrv_ArcCentreClose,
                                                  cgmdrv_Ellipse,           cgmdrv_EllipticalArc,
                                                  cgmdrv_EllipticalArcClose};
    // The bound is the number of entries in kPrimitives and has to change with it.
    for (int s = 0; s < 19; ++s)
        k[4][s] = kPrimitives[s];
    k[6][0] = cgmdrv_Escape;
    k[7][0] = cgmdrv_Message;
    k[7][1] = cgmdrv_ApplicationData;
    return table;
}

// Also used by cgmdrv_Create after a failed allocation, when the arrays from the failing class
// onwards are null. mem_Free therefore gets null pointers here.
int cgmdrv_Destroy(CgmOutputTable* table) {
    if (!table) return 0;
    for (int c = 0; c < CGM_CLASSES; ++c)
        mem_Free(table->classes[c]);
    mem_Free(table);
    return 0;
}

// ---- Picture delimiters ----

int cgmdrv_EndMetafile(CgmInterpreter* interp, const CgmOutputArgs*) {
    // The callback gets the same code as from cgmdrv_EndPicture, so the code alone does not tell
    // the end of a picture from the end of the metafile.
    progress(interp, PROGRESS_PICTURE_END, nullptr);
    return 0;
}

// Reads the metafile's name, description and VDC type from the current record, not the default
// one, so the defaults must have been copied to it beforehand. Without a document or a current
// record nothing is created and the result is 0; a failure to create or add the picture gives -1.
int cgmdrv_BeginPicture(CgmInterpreter* interp, const CgmOutputArgs* args) {
    CgmDocument* doc = documentOf(interp);
    const CgmAttributes* cur = interp && interp->cgmState ? interp->cgmState->current : nullptr;
    if (!doc || !cur) return 0;
    cgmdoc_SetMetafileName(doc, cur->metafileName);
    cgmdoc_SetDescription(doc, cur->metafileDescription);
    doc_SetVdcType(doc, cur->vdcType);
    VectorPicture* picture = cgmdoc_CreateVectorPicture(interp, args ? args->text : nullptr);
    if (!picture) return -1;
    picture->owner = doc;
    if (cgmdoc_AddPicture(doc, picture) != 0) return -1;
    // White until the picture body gives the metafile's background.
    picture->background = ColorSpec{CLR_DIRECT, 0, 255, 255, 255};
    return 0;
}

// The picture descriptor elements come between BEGIN PICTURE and this element, so the extent,
// modes and background are settled only now. They are copied before the callback runs, so that it
// finds them in the picture.
int cgmdrv_BeginPictureBody(CgmInterpreter* interp, const CgmOutputArgs*) {
    cgm_CopyPictureSettings(interp, documentOf(interp), currentPicture(interp));
    progress(interp, PROGRESS_PICTURE_START, nullptr);
    return 0;
}

int cgmdrv_EndPicture(CgmInterpreter* interp, const CgmOutputArgs*) {
    progress(interp, PROGRESS_PICTURE_END, nullptr);
    return 0;
}

int cgm_CopyPictureSettings(CgmInterpreter* interp, CgmDocument* document, VectorPicture* picture) {
    (void)document;
    if (!interp || !interp->cgmState || !interp->cgmState->current || !picture) return 0;
    const CgmAttributes* cur = interp->cgmState->current;
    // Filled as width, height, height / width, x1, y1, x2, y2, so the corners start at index 3. An
    // extent from (0, 0) to (100, 50) is stored below as 0, 50, 100, 0.
    double info[7];
    cgm_GetVdcExtentInfo(interp, info);
    // The first stored point takes the first corner's x with the second corner's y.
    picture->vdcExtent[0] = info[3];
    picture->vdcExtent[1] = info[6];
    picture->vdcExtent[2] = info[5];
    picture->vdcExtent[3] = info[4];
    picture->scalingMode = static_cast<std::uint16_t>(cur->scalingMode);
    picture->metricFactor = cur->metricScaleFactor;
    picture->colourSelectionMode = static_cast<std::uint16_t>(cur->colourSelectionMode);
    picture->lineWidthMode = static_cast<std::uint16_t>(cur->lineWidthMode);
    picture->edgeWidthMode = static_cast<std::uint16_t>(cur->edgeWidthMode);
    picture->markerSizeMode = static_cast<std::uint16_t>(cur->markerSizeMode);
    const ColorSpec& bg = cur->backgroundColour;
    // The components are brought from the metafile's colour value extent to 0..255. With an extent
    // of 0 to 65535, a component of 32768 becomes 127, as the division truncates.
    ColorSpec background{
        CLR_DIRECT, bg.index,
        cgm_ScaleComponent(bg.red, cur->colourValueMin[0], cur->colourValueMax[0]),
        cgm_ScaleComponent(bg.green, cur->colourValueMin[1], cur->colourValueMax[1]),
        cgm_ScaleComponent(bg.blue, cur->colourValueMin[2], cur->colourValueMax[2])};
    // The palette is searched with the scaled components, so this has to come after the scaling.
    // Without a table the index from the metafile is kept.
    if (ColorTable* table = clr_GetTable(picture->palette)) {
        const std::int32_t rgb[3] = {background.red, background.green, background.blue};
        background.index = clr_FindOrAddColor(table, rgb);
    }
    picture->background = background;
    return 0;
}

// ---- Control ----

int cgmdrv_IgnoreControl(CgmInterpreter*, const CgmOutputArgs*) {
    return -1;
}

// While clipping is off, nothing is emitted. The rectangle takes effect later, when
// cgmdrv_ClipIndicator reads it from the attribute record as clipping is turned on.
int cgmdrv_ClipRectangle(CgmInterpreter* interp, const CgmOutputArgs* args) {
    if (!cgm_GetClipIndicator(interp)) return 0;
    const CgmExtent rect{args->points[0].x, args->points[0].y, args->points[1].x,
                         args->points[1].y};
    DisplayElement* element = cgmdrv_NewClipElement(interp, &rect);
    if (!element) return -1;
    return cgmdrv_FinishElement(interp, element);
}

// The indicator is read from the attribute record, not from the arguments, so the new value must
// be stored before this is called. Turning clipping on emits the rectangle in force; turning it
// off emits a clip element without a rectangle.
int cgmdrv_ClipIndicator(CgmInterpreter* interp, const CgmOutputArgs*) {
    DisplayElement* element;
    if (cgm_GetClipIndicator(interp)) {
        const CgmExtent rect = cgm_GetClipRectangle(interp);
        element = cgmdrv_NewClipElement(interp, &rect);
    } else {
        element = cgmdrv_NewClipElement(interp, nullptr);
    }
    if (!element) return -1;
    return cgmdrv_FinishElement(interp, element);
}

// A null rect means that clipping ends: the quad then has no corners and the clip attributes get 0
// instead of 1. The caller owns the element and hands it to cgmdrv_FinishElement, which stores it
// in the picture in sequence with the shapes.
DisplayElement* cgmdrv_NewClipElement(CgmInterpreter*, const CgmExtent* rect) {
    DisplayElement* element = elem_Create();
    if (!element) return nullptr;
    if (rect) {
        Point corners[4];
        rectangleCorners(rect->x1, rect->y1, rect->x2, rect->y2, corners);
        element->primitive = prim_NewQuad(corners);
    } else {
        element->primitive = prim_NewQuad(nullptr);
    }
    ClipAttributes* attrs = attr_NewClip(rect ? 1 : 0);
    if (attrs) {
        attr_AddRef(attrs);
        element->attributes = attrs;
    }
    return element;
}

// ---- Graphical primitives ----

int cgmdrv_Polyline(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) {
        // Called for its side effect: it frees the slot's array when outputKeepsArrays is set. The
        // copy it returns has no use without an element and is freed straight away.
        mem_Free(takePoints(interp, args));
        return -1;
    }
    return finishLine(interp, element, pointPrimitive(interp, args, PRIM_POLYLINE));
}

int cgmdrv_DisjointPolyline(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) {
        mem_Free(takePoints(interp, args));
        return -1;
    }
    return finishLine(interp, element, pointPrimitive(interp, args, PRIM_DISJOINT_POLYLINE));
}

int cgmdrv_Polymarker(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) {
        mem_Free(takePoints(interp, args));
        return -1;
    }
    // Markers keep their positions in a polyline primitive; the marker attributes are what set the
    // element apart. cgmdrv_ComputeBox expects this pairing and gives no box to a marker element
    // with another primitive.
    element->primitive = pointPrimitive(interp, args, PRIM_POLYLINE);
    if (MarkerAttributes* attrs = attr_NewMarker()) {
        attr_AddRef(attrs);
        element->attributes = attrs;
    }
    cgmdrv_BindMarkerAttrs(interp, currentPicture(interp), element);
    return cgmdrv_FinishElement(interp, element);
}

int cgmdrv_Polygon(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) {
        mem_Free(takePoints(interp, args));
        return -1;
    }
    return finishFilled(interp, element, pointPrimitive(interp, args, PRIM_POLYGON));
}

int cgmdrv_PolygonSet(CgmInterpreter* interp, const CgmOutputArgs* args) {
    // Both arrays are taken before anything else can fail, so the ownership of each is settled on
    // every path below.
    Point* points = takePoints(interp, args);
    std::int32_t* flags = takeFlags(interp, args);
    DisplayElement* element = elem_Create();
    PrimPolygonSet* prim = element ? prim_NewPolygonSet(nullptr, nullptr, 0) : nullptr;
    // It is all or nothing: if the primitive, the points or the flags are missing, the other
    // arrays are freed and a primitive that was made stays empty. Points without flags would break
    // the rule that both arrays have count entries.
    if (!prim || !points || !flags) {
        mem_Free(points);
        mem_Free(flags);
    } else {
        prim->points = points;
        prim->edgeFlags = flags;
        prim->count = args->count;
    }
    if (!element) return -1;
    return finishFilled(interp, element, prim);
}

int cgmdrv_CellArray(CgmInterpreter* interp, const CgmOutputArgs* args) {
    Canvas* canvas = args->canvas;
    // The handler releases its own reference unless the canvas is handed over.
    if (canvas && !interp->outputKeepsArrays) canvas_AddRef(canvas);
    DisplayElement* element = elem_Create();
    if (!element) {
        canvas_Release(canvas);
        return -1;
    }
    const Point p = toPoint(args->points[0]), q = toPoint(args->points[1]),
                r = toPoint(args->points[2]);
    // The metafile gives three corners P, Q and R, with P and Q opposite each other. The fourth is
    // P + Q - R: for P (0, 0), Q (4, 3) and R (4, 0) it is (0, 3). The array runs round the cell
    // array's outline, which may be skewed.
    const Point corners[4] = {p, Point{p.x + q.x - r.x, p.y + q.y - r.y}, q, r};
    element->primitive = prim_NewQuad(corners);
    // On success the canvas reference passes to the image attributes, so it is released here only
    // when they cannot be made.
    ImageAttributes* attrs = attr_NewImage(canvas);
    if (attrs) {
        attr_AddRef(attrs);
        attrs->cellMode = static_cast<std::uint16_t>(args->ints[3]);
        const CgmAttributes* cur = interp->cgmState ? interp->cgmState->current : nullptr;
        // The precision that applies depends on how cells name their colours: colour selection
        // mode 1 (direct) takes the colour precision, other values the colour index precision.
        if (cur)
            attrs->cellPrecision = static_cast<std::uint16_t>(
                cur->colourSelectionMode == 1 ? cur->colourPrecision : cur->colourIndexPrecision);
        element->attributes = attrs;
    } else {
        canvas_Release(canvas);
    }
    return cgmdrv_FinishElement(interp, element);
}

int cgmdrv_Rectangle(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    Point corners[4];
    rectangleCorners(args->points[0].x, args->points[0].y, args->points[1].x, args->points[1].y,
                     corners);
    return finishFilled(interp, element, prim_NewQuad(corners));
}

int cgmdrv_Circle(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    const Point centre = toPoint(args->points[0]);
    return finishFilled(interp, element, prim_NewCircle(&centre, args->reals[0]));
}

int cgmdrv_Arc3Point(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    // The final -1 marks an open arc. The closing variants pass the closure type from the metafile
    // in its place, and they are finished as filled shapes instead of lines.
    return finishLine(interp, element,
                      prim_NewArc3Point(toPoint(args->points[0]), toPoint(args->points[1]),
                                        toPoint(args->points[2]), -1));
}

int cgmdrv_Arc3PointClose(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    return finishFilled(
        interp, element,
        prim_NewArc3Point(toPoint(args->points[0]), toPoint(args->points[1]),
                          toPoint(args->points[2]), static_cast<std::int16_t>(args->ints[0])));
}

int cgmdrv_ArcCentre(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    // The points are the centre, the start vector and the end vector, and the real is the radius.
    // The vectors give directions from the centre and are not points on the arc.
    return finishLine(interp, element,
                      prim_NewArcCentre(toPoint(args->points[0]), args->reals[0],
                                        toPoint(args->points[1]), toPoint(args->points[2]), -1));
}

int cgmdrv_ArcCentreClose(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    return finishFilled(
        interp, element,
        prim_NewArcCentre(toPoint(args->points[0]), args->reals[0], toPoint(args->points[1]),
                          toPoint(args->points[2]), static_cast<std::int16_t>(args->ints[0])));
}

int cgmdrv_Ellipse(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    return finishFilled(interp, element,
                        prim_NewEllipse(toPoint(args->points[0]), toPoint(args->points[1]),
                                        toPoint(args->points[2])));
}

int cgmdrv_EllipticalArc(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    // The points are the centre, the ends of the two conjugate diameters, the start vector and the
    // end vector, in that order.
    return finishLine(interp, element,
                      prim_NewEllipticalArc(toPoint(args->points[0]), toPoint(args->points[1]),
                                            toPoint(args->points[2]), toPoint(args->points[3]),
                                            toPoint(args->points[4]), -1));
}

int cgmdrv_EllipticalArcClose(CgmInterpreter* interp, const CgmOutputArgs* args) {
    DisplayElement* element = elem_Create();
    if (!element) return -1;
    return finishFilled(
        interp, element,
        prim_NewEllipticalArc(toPoint(args->points[0]), toPoint(args->points[1]),
                              toPoint(args->points[2]), toPoint(args->points[3]),
                              toPoint(args->points[4]), static_cast<std::int16_t>(args->ints[0])));
}

// ---- Text ----

int cgmdrv_Text(CgmInterpreter* interp, const CgmOutputArgs* args) {
    // The flag is 1 for the final piece of a text. Until then nothing is emitted and
    // interp->openText stays open, so that APPEND TEXT can go on with it; the piece that carries
    // the 1 emits the whole text as one element.
    return args->ints[0] == 1 ? cgmdrv_EmitText(interp) : 0;
}

int cgmdrv_RestrictedText(CgmInterpreter* interp, const CgmOutputArgs* args) {
    return args->ints[0] == 1 ? cgmdrv_EmitText(interp) : 0;
}

int cgmdrv_AppendText(CgmInterpreter* interp, const CgmOutputArgs* args) {
    return args->ints[0] == 1 ? cgmdrv_EmitText(interp) : 0;
}

int cgmdrv_EmitText(CgmInterpreter* interp) {
    if (!interp || !interp->openText) return -1;
    DisplayElement* element = elem_Create();
    if (!element) return 0;  // the text stays open
    element->primitive = prim_NewQuad(nullptr);
    if (TextAttributes* attrs = attr_AllocText()) {
        attr_AddRef(attrs);
        // The text block changes owner here. Clearing openText in the same step keeps the
        // interpreter from using or freeing a block that now belongs to the element.
        attrs->textBlock = interp->openText;
        interp->openText = nullptr;
        element->attributes = attrs;
    }
    // This has to follow the attachment above, since the element reaches its text only through its
    // attributes. The quad was made without corners.
    elem_ComputeTextBox(element);
    return cgmdrv_FinishElement(interp, element);
}

// ---- Escape and external elements ----

int cgmdrv_Escape(CgmInterpreter* interp, const CgmOutputArgs* args) {
    // This escape makes no element. It changes the picture's tag, which cgmdrv_FinishElement
    // stamps on the elements that follow: after a data record of "12" they get tag 12, while those
    // already stored keep theirs. Without a current picture it has no effect.
    if (args->ints[0] == CGM_ESCAPE_TAG) {
        if (VectorPicture* picture = currentPicture(interp)) picture->tag = decimalTag(args->text);
        return 0;
    }
    return finishRecord(interp, attr_NewEscape(args->ints[0], args->text));
}

int cgmdrv_Message(CgmInterpreter* interp, const CgmOutputArgs* args) {
    return finishRecord(interp, attr_NewMessage(args->ints[0], args->text));
}

int cgmdrv_ApplicationData(CgmInterpreter* interp, const CgmOutputArgs* args) {
    return finishRecord(interp, attr_NewAppData(args->ints[0], args->text));
}

// ---- Finishing ----

int cgmdrv_FinishElement(CgmInterpreter* interp, DisplayElement* element) {
    // The caller gives up the element here: it ends up either in the picture's list or released,
    // so it must not be used after the call. The result is 1 for a null element and 0 otherwise,
    // even when the element was discarded.
    if (!element) return 1;
    CgmDocument* doc = documentOf(interp);
    VectorPicture* picture = currentPicture(interp);
    if (picture) elem_SetTag(element, picture->tag);
    // The number is drawn before the kind is examined, so escapes, messages and application data
    // take one too, although they are not stored.
    elem_SetNumber(element, pic_NextElementNumber(picture));
    bool discard = false;
    switch (elem_GetKind(element)) {
        case ELEM_ESCAPE:
            discard = true;
            // The layers escape switches the whole document to layer mode. Nothing in this
            // function switches it back.
            if (static_cast<EscapeAttributes*>(element->attributes)->escapeId ==
                    CGM_ESCAPE_LAYERS &&
                doc)
                doc->layerMode = 1;
            break;
        case ELEM_MESSAGE:
        case ELEM_APPDATA:
            discard = true;
            break;
        default:
            if (picture) {
                cgmdoc_AddElement(picture, element);
                // The document's answer says nothing; the list's tail does.
                if (picture->elements && picture->elements->tail &&
                    picture->elements->tail->item == element)
                    elem_SetStored(element, 1);
                else
                    discard = true;
            } else {
                // Nowhere to keep it: it is reported like a discarded element, then released.
                discard = true;
            }
            break;
    }
    // The box comes before the callback, so that the callback can use it, and the release comes
    // last, because a discarded element must live through the callback. After the call, only an
    // element marked as stored can still be relied on.
    cgmdrv_ComputeBox(interp, picture, element);
    progress(interp, PROGRESS_UPDATE, element);
    if (discard) elem_Release(element);
    return 0;
}

// ---- Attribute binding ----

void cgmdrv_AddAttrRef(DisplayElement* element) {
    if (element && element->attributes) attr_AddRef(element->attributes);
}

// Gives the element its line attributes in one of three ways: written into the graphic record it
// already has, written into a new record of its own when there is no picture, or shared through
// picture->lastLineAttrs.
int cgmdrv_BindLineAttrs(CgmInterpreter* interp, VectorPicture* picture, DisplayElement* element) {
    if (!interp || !element) return 0;
    int type = 1;
    double width = 0.0;
    ColorSpec colour;
    cgm_GetLineAttributes(interp, &type, &width, &colour);
    // Types outside 1 to 5 are drawn as type 1. This comes before the comparison below, so a line
    // of type 7 can share the record of a line of type 1.
    if (type < 2 || type > 5) type = 1;
    const int transparency = cgm_GetTransparency(interp);
    const ColorSpec aux = cgm_GetAuxiliaryColour(interp);
    if (element->attributes) {
        if (element->attributes->kind == ELEM_GRAPHIC)
            writeLine(static_cast<GraphicAttributes*>(element->attributes), type, width, colour,
                      aux, transparency);
        return 0;
    }
    if (!picture) {
        // No picture to share with: the element gets attributes of its own.
        giveGraphicAttributes(element);
        if (element->attributes)
            writeLine(static_cast<GraphicAttributes*>(element->attributes), type, width, colour,
                      aux, transparency);
        return 0;
    }
    auto* last = static_cast<GraphicAttributes*>(picture->lastLineAttrs);
    // A record is shared only if everything writeLine sets is equal, so a field added there must
    // be compared here too. Widths have to match exactly.
    const bool reuse = last && last->kind == ELEM_GRAPHIC && last->lineType == type &&
                       last->lineWidth == width && sameRgb(last->lineColor, colour) &&
                       last->transparency == transparency && sameRgb(last->auxColor, aux);
    if (!reuse) {
        // This gives up only the picture's reference; earlier lines that hold the old record keep
        // it alive with theirs.
        if (picture->lastLineAttrs) attr_Release(picture->lastLineAttrs);
        picture->lastLineAttrs = nullptr;
        last = attr_NewGraphic();
        if (!last) return 0;
        attr_AddRef(last);
        writeLine(last, type, width, colour, aux, transparency);
        picture->lastLineAttrs = last;
    }
    // One reference for the element, besides the picture's own. After three lines of the same
    // style the record has four holders, so changing it through one element would change the
    // others.
    attr_AddRef(last);
    element->attributes = last;
    return 0;
}

// Writes into the record the element already has and does nothing if it is not a graphic one.
// Unlike lines, filled shapes do not share their records.
int cgmdrv_BindFillAttrs(CgmInterpreter* interp, VectorPicture* picture, DisplayElement* element) {
    if (!interp || !element || !element->attributes || element->attributes->kind != ELEM_GRAPHIC)
        return 0;
    auto* attrs = static_cast<GraphicAttributes*>(element->attributes);
    int style = 0, hatch = 0, patternIndex = 0;
    ColorSpec fill;
    CgmPoint reference;
    cgm_GetFillAttributes(interp, &style, &fill, &hatch, &patternIndex, &reference);
    int edgeType = 1, visibility = 0;
    ColorSpec edgeColour;
    double edgeWidth = 0.0;
    cgm_GetEdgeAttributes(interp, &edgeType, &edgeColour, &edgeWidth, &visibility);
    // An edge type outside 1 to 5 leaves the line type that the new record started with, whereas
    // cgmdrv_BindLineAttrs falls back to 1.
    if (edgeType >= 1 && edgeType <= 5) attrs->lineType = edgeType;
    attrs->lineWidth = edgeWidth;
    attrs->lineColor = edgeColour;
    attrs->auxColor = cgm_GetAuxiliaryColour(interp);
    attrs->fillColor = fill;
    attrs->edgeVisible = visibility;
    attrs->transparency = cgm_GetTransparency(interp);
    switch (style) {
        case 0:
            attrs->interiorStyle = FILL_HOLLOW;
            break;
        case 1:
            attrs->interiorStyle = FILL_SOLID;
            break;
        case 2:
            attrs->interiorStyle = FILL_PATTERN;
            break;
        case 3:
            // Relies on the six hatch styles having consecutive values: hatch index 3 gives
            // FILL_HATCH1 + 2. An index outside 1 to 6 leaves the style unchanged.
            if (hatch >= 1 && hatch <= 6) attrs->interiorStyle = FILL_HATCH1 + hatch - 1;
            break;
        default:
            break;  // 4 (empty) and any other style leave FILL_EMPTY
    }
    if (style != 2) return 0;

    // The vectors and the canvas come from the same record, the one in use, so that they belong
    // together.
    const CgmAttributes* rec = cgm_GetAttributes(interp);
    CgmPoint widthVector, heightVector;
    cgm_GetPatternWidthVector(&widthVector, rec);
    cgm_GetPatternHeightVector(&heightVector, rec);
    Canvas* canvas = cgm_GetPatternCanvas(rec, patternIndex);
    if (picture) pic_AddPatternImage(picture, canvas);
    Pattern* pattern = pat_New(canvas, toPoint(widthVector), toPoint(heightVector));
    if (!pattern) return 0;
    if (picture) {
        // The picture may answer with an equal pattern it already has, so only the returned
        // pointer may be used from here on. It belongs to the picture, hence the extra reference
        // for the attributes.
        pattern = pic_InternPattern(picture, pattern);
        if (pattern) pat_AddRef(pattern);
    }
    // Without a picture the attributes keep the new pattern's own reference.
    attrs->pattern = pattern;
    return 0;
}

int cgmdrv_BindMarkerAttrs(CgmInterpreter* interp, VectorPicture*, DisplayElement* element) {
    if (!interp || !element || !element->attributes || element->attributes->kind != ELEM_MARKER)
        return 0;
    auto* attrs = static_cast<MarkerAttributes*>(element->attributes);
    int type = 0;
    ColorSpec colour;
    double size = 0.0;
    cgm_GetMarkerAttributes(interp, &type, &colour, &size);
    // The type is passed on as it stands, without the range check that line types get.
    attrs->markerType = type;
    attrs->markerColor = colour;
    attrs->markerSize = size;
    return 0;
}

// ---- Bounding boxes ----

void cgmdrv_PointBounds(const Point* points, int n, double* minX, double* minY, double* maxX,
                        double* maxY) {
    // The result is gathered in a local box, and each output pointer may be null. Without points
    // the outputs get the values of a default Box.
    Box box;
    if (points && n >= 1) {
        // Starting from the first point keeps the default values out of the result: (2, 5) and
        // (-1, 3) give a minimum of (-1, 3) and a maximum of (2, 5).
        box = Box{points[0].x, points[0].y, points[0].x, points[0].y};
        for (int i = 1; i < n; ++i)
            growBox(&box, points[i]);
    }
    if (minX) *minX = box.xmin;
    if (minY) *minY = box.ymin;
    if (maxX) *maxX = box.xmax;
    if (maxY) *maxY = box.ymax;
}

// Writes the box into the element's primitive, choosing the method by the kind of element and then
// by the type of primitive. The box is marked valid only where it was computed for the visibility
// test; unknown combinations leave it as it was. The result is 0 throughout.
int cgmdrv_ComputeBox(CgmInterpreter*, VectorPicture*, DisplayElement* element) {
    Primitive* prim = elem_GetPrimitive(element);
    if (!prim) return 0;
    Box& box = prim->box;
    switch (elem_GetKind(element)) {
        case ELEM_GRAPHIC:
            switch (prim->typeCode) {
                case PRIM_POLYLINE:
                case PRIM_DISJOINT_POLYLINE:
                case PRIM_POLYGON: {
                    auto* p = static_cast<PrimPoints*>(prim);
                    cgmdrv_PointBounds(p->points, p->count, &box.xmin, &box.ymin, &box.xmax,
                                       &box.ymax);
                    break;
                }
                case PRIM_POLYGON_SET: {
                    auto* p = static_cast<PrimPolygonSet*>(prim);
                    cgmdrv_PointBounds(p->points, p->count, &box.xmin, &box.ymin, &box.xmax,
                                       &box.ymax);
                    break;
                }
                case PRIM_QUAD: {
                    auto* q = static_cast<PrimQuad*>(prim);
                    // Corners 0 and 2 are enough, because the quads of graphic elements here are
                    // axis-parallel rectangles from rectangleCorners. A skewed quad would need all
                    // four, as for images below.
                    cgmdrv_PointBounds(q->corners, 1, &box.xmin, &box.ymin, &box.xmax, &box.ymax);
                    growBox(&box, q->corners[2]);
                    break;
                }
                case PRIM_ARC_3POINT: {
                    auto* a = static_cast<PrimArc3Point*>(prim);
                    bbox_OfArc3Point(a->start, a->middle, a->end, &box);
                    break;
                }
                case PRIM_ARC_CENTRE: {
                    auto* a = static_cast<PrimArcCentre*>(prim);
                    bbox_OfArcCentre(a->centre, a->radius, &a->startVector, &a->endVector, &box);
                    break;
                }
                case PRIM_ELLIPSE: {
                    auto* e = static_cast<PrimEllipse*>(prim);
                    box = Box{};
                    bbox_OfEllipse(e->centre, e->cd1End, e->cd2End, &box);
                    break;
                }
                case PRIM_ELLIPTICAL_ARC: {
                    auto* e = static_cast<PrimEllipticalArc*>(prim);
                    box = Box{};
                    bbox_OfEllipticalArc(e->centre, e->cd1End, e->cd2End, &box, &e->startVector,
                                         &e->endVector);
                    break;
                }
                case PRIM_CIRCLE: {
                    auto* c = static_cast<PrimCircle*>(prim);
                    bbox_OfCircle(c->centre, c->radius, &box);
                    break;
                }
                default:
                    return 0;
            }
            prim_SetBoxValid(prim, 1);
            return 0;
        case ELEM_TEXT:
            if (prim->typeCode != PRIM_QUAD) return 0;
            elem_ComputeTextBox(element);
            prim_SetBoxValid(prim, 1);
            return 0;
        case ELEM_IMAGE: {
            if (prim->typeCode != PRIM_QUAD) return 0;
            auto* q = static_cast<PrimQuad*>(prim);
            // The parallelogram rule again, now as corner 0 + corner 2 - corner 3. With the
            // corners set by cgmdrv_CellArray this gives corner 1, so the box covers the whole
            // image even when it is skewed.
            const Point fourth{q->corners[0].x + q->corners[2].x - q->corners[3].x,
                               q->corners[0].y + q->corners[2].y - q->corners[3].y};
            cgmdrv_PointBounds(q->corners, 1, &box.xmin, &box.ymin, &box.xmax, &box.ymax);
            growBox(&box, q->corners[2]);
            growBox(&box, q->corners[3]);
            growBox(&box, fourth);
            prim_SetBoxValid(prim, 1);
            return 0;
        }
        case ELEM_MARKER: {
            if (prim->typeCode != PRIM_POLYLINE) return 0;
            auto* p = static_cast<PrimPoints*>(prim);
            cgmdrv_PointBounds(p->points, p->count, &box.xmin, &box.ymin, &box.xmax, &box.ymax);
            // Markers always pass the visibility test: the box is not marked valid.
            box.xmin -= 10.0;
            box.ymin -= 10.0;
            box.xmax += 10.0;
            box.ymax += 10.0;
            return 0;
        }
        default:
            return 0;
    }
}
