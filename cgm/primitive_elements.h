// The handlers of the CGM graphical primitive elements (class 4): point lists, text runs, cell
// arrays decoded into a Canvas, rectangles, circles, arcs and ellipses, handed to the output
// table's class 4 slots.
#pragma once

#include "kernel/raster/canvas.h"

#include "cgm/interpreter.h"

struct Font;

// Sets the class 4 entries of the dispatch table.
void cgm_SetPrimitiveHandlers(CgmDispatchTable* table);

// Point lists start with room for this many points (POLYGON one more) and grow from there.
constexpr int CGM_POINTS_INITIAL = 15;
// The most points one element may deliver, and the most cells of a cell array.
constexpr long long CGM_MAX_POINTS = 1LL << 24;
// As many cells as the canvas budget holds for the list of four-byte cells a run-length array
// is read into (a 5000 x 4000 scan fits).
constexpr long long CGM_MAX_CELLS = CANVAS_PIXEL_BUDGET / 4;
constexpr int CGM_GDP_MAX_POINTS = 1000;
// The result of a close type other than pie (0) or chord (1).
constexpr int CGM_BAD_CLOSE_TYPE = 123;

// Slot id - 1 of class 4 gets, in the element's order: point lists pointList and count (POLYGON
// SET also flagList); single points and vectors points[], single reals reals[] and single
// integers ints[]; strings text. Thus TEXT points[0], ints[0] final, text; RESTRICTED TEXT
// reals[0..1] the deltas, points[0], ints[0], text; APPEND TEXT ints[0], text; CELL ARRAY
// points[0..2] P, Q, R (rearranged), ints[0..3] nx, ny, 0, mode and canvas; CIRCLE points[0],
// reals[0]; CIRCULAR ARC CENTRE points[0] centre, points[1..2] vectors, reals[0] radius; the
// close types ints[0]. GENERALIZED DRAWING PRIMITIVE calls slot 9 with no arguments.
// The arrays and the canvas pass to the slot while outputKeepsArrays is set.
int cgm_Polyline(CgmInterpreter* interp);
int cgm_DisjointPolyline(CgmInterpreter* interp);
int cgm_Polymarker(CgmInterpreter* interp);
int cgm_Text(CgmInterpreter* interp);
int cgm_RestrictedText(CgmInterpreter* interp);
int cgm_AppendText(CgmInterpreter* interp);
int cgm_Polygon(CgmInterpreter* interp);
int cgm_PolygonSet(CgmInterpreter* interp);
int cgm_CellArray(CgmInterpreter* interp);
int cgm_GeneralizedDrawingPrimitive(CgmInterpreter* interp);
int cgm_Rectangle(CgmInterpreter* interp);
int cgm_Circle(CgmInterpreter* interp);
int cgm_Arc3Point(CgmInterpreter* interp);
int cgm_Arc3PointClose(CgmInterpreter* interp);
int cgm_ArcCentre(CgmInterpreter* interp);
int cgm_ArcCentreClose(CgmInterpreter* interp);
int cgm_Ellipse(CgmInterpreter* interp);
int cgm_EllipticalArc(CgmInterpreter* interp);
int cgm_EllipticalArcClose(CgmInterpreter* interp);

// Text assembly into the interpreter's open TextBlock: TEXT and RESTRICTED TEXT replace any
// open text by a new block with the settings of the record in use and its first run; APPEND
// TEXT adds a run to the open block (nothing without one). A run takes the character height,
// spacing, expansion, font and text colour in force and is closed by counting it.
void cgm_StartText(CgmInterpreter* interp, const CgmPoint& position, const CgmString& text,
                   int japanese);
void cgm_StartRestrictedText(CgmInterpreter* interp, double deltaWidth, double deltaHeight,
                             const CgmPoint& position, const CgmString& text, int japanese);
void cgm_AppendTextRun(CgmInterpreter* interp, const CgmString& text, int japanese);
void cgm_SetTextRunContent(CgmInterpreter* interp, TextBlock* block, const CgmString& text,
                           int japanese);
// Chooses the font of a run (FONT LIST entry at TEXT FONT INDEX, else
// "HERSHEY:COMPLEX_ROMAN"; "Generic Japanese" for a Japanese run in a font that is not native;
// the interpreter's font folder) and gives it to the block's open run. Answers the font.
Font* cgm_SetTextRunFont(CgmInterpreter* interp, TextBlock* block, int japanese);

// The cell list of a CELL ARRAY once read: packed bytes (mode 1) or one value per cell (mode 0:
// the colour index, or red, green and blue scaled to 0..255 as 0xRRGGBB).
struct CgmCellList {
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    std::int32_t precision = 0;  // bits per index or component
    std::int32_t direct = 0;     // colours given by components
    std::int32_t mode = 0;       // 0 run-length, 1 packed
    const std::uint8_t* bytes = nullptr;
    long length = 0;
    const std::uint32_t* cells = nullptr;  // nx * ny
};
// Makes the Canvas of a cell list and rewrites P, Q, R as the canvas is laid out; null when the
// canvas (or its palette) cannot be made. The canvas is counted with one reference.
Canvas* cgm_BuildCellCanvas(CgmInterpreter* interp, const CgmCellList* list, CgmPoint* p,
                            CgmPoint* q, CgmPoint* r);
