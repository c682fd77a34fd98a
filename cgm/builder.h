// The CGM output builder: the table of callbacks through which the interpreter hands over what
// it decodes, turning each metafile picture into a VectorPicture of display elements with
// their bound attributes and bounding boxes, and reporting them as they are made.
#pragma once

#include "cgm/interpreter.h"
#include "documents/document.h"
#include "kernel/model/element.h"
#include "kernel/model/vector_picture.h"

#include "cgm/cgm_document.h"

// The table: eight arrays of CGM_OUTPUT_TABLE_SLOTS slots; null when out of memory.
CgmOutputTable* cgmdrv_Create();
int cgmdrv_Destroy(CgmOutputTable* table);

// The callbacks (class, slot): each answers 0 when it built its element or had nothing to
// build, -1 when an element or picture could not be allocated.
int cgmdrv_EndMetafile(CgmInterpreter* interp, const CgmOutputArgs* args);         // 0, 1
int cgmdrv_BeginPicture(CgmInterpreter* interp, const CgmOutputArgs* args);        // 0, 2
int cgmdrv_BeginPictureBody(CgmInterpreter* interp, const CgmOutputArgs* args);    // 0, 3
int cgmdrv_EndPicture(CgmInterpreter* interp, const CgmOutputArgs* args);          // 0, 4
int cgmdrv_IgnoreControl(CgmInterpreter* interp, const CgmOutputArgs* args);       // 3, 2 and 3
int cgmdrv_ClipRectangle(CgmInterpreter* interp, const CgmOutputArgs* args);       // 3, 4
int cgmdrv_ClipIndicator(CgmInterpreter* interp, const CgmOutputArgs* args);       // 3, 5
int cgmdrv_Polyline(CgmInterpreter* interp, const CgmOutputArgs* args);            // 4, 0
int cgmdrv_DisjointPolyline(CgmInterpreter* interp, const CgmOutputArgs* args);    // 4, 1
int cgmdrv_Polymarker(CgmInterpreter* interp, const CgmOutputArgs* args);          // 4, 2
int cgmdrv_Text(CgmInterpreter* interp, const CgmOutputArgs* args);                // 4, 3
int cgmdrv_RestrictedText(CgmInterpreter* interp, const CgmOutputArgs* args);      // 4, 4
int cgmdrv_AppendText(CgmInterpreter* interp, const CgmOutputArgs* args);          // 4, 5
int cgmdrv_Polygon(CgmInterpreter* interp, const CgmOutputArgs* args);             // 4, 6
int cgmdrv_PolygonSet(CgmInterpreter* interp, const CgmOutputArgs* args);          // 4, 7
int cgmdrv_CellArray(CgmInterpreter* interp, const CgmOutputArgs* args);           // 4, 8
int cgmdrv_Rectangle(CgmInterpreter* interp, const CgmOutputArgs* args);           // 4, 10
int cgmdrv_Circle(CgmInterpreter* interp, const CgmOutputArgs* args);              // 4, 11
int cgmdrv_Arc3Point(CgmInterpreter* interp, const CgmOutputArgs* args);           // 4, 12
int cgmdrv_Arc3PointClose(CgmInterpreter* interp, const CgmOutputArgs* args);      // 4, 13
int cgmdrv_ArcCentre(CgmInterpreter* interp, const CgmOutputArgs* args);           // 4, 14
int cgmdrv_ArcCentreClose(CgmInterpreter* interp, const CgmOutputArgs* args);      // 4, 15
int cgmdrv_Ellipse(CgmInterpreter* interp, const CgmOutputArgs* args);             // 4, 16
int cgmdrv_EllipticalArc(CgmInterpreter* interp, const CgmOutputArgs* args);       // 4, 17
int cgmdrv_EllipticalArcClose(CgmInterpreter* interp, const CgmOutputArgs* args);  // 4, 18
int cgmdrv_Escape(CgmInterpreter* interp, const CgmOutputArgs* args);              // 6, 0
int cgmdrv_Message(CgmInterpreter* interp, const CgmOutputArgs* args);             // 7, 0
int cgmdrv_ApplicationData(CgmInterpreter* interp, const CgmOutputArgs* args);     // 7, 1

// The escape identifiers the builder gives a meaning.
constexpr int CGM_ESCAPE_TAG = -4321;    // the data record becomes the picture's tag
constexpr int CGM_ESCAPE_LAYERS = -301;  // the document stacks later pictures as layers

// The common end of every element: numbered, tagged, appended to the current picture (or
// reported and then destroyed), boxed and reported. 0, or 1 for a null element.
int cgmdrv_FinishElement(CgmInterpreter* interp, DisplayElement* element);
// Turns the open TextBlock into a text element; -1 when no text is open.
int cgmdrv_EmitText(CgmInterpreter* interp);
// Attribute binding from the record in use.
int cgmdrv_BindLineAttrs(CgmInterpreter* interp, VectorPicture* picture, DisplayElement* element);
int cgmdrv_BindFillAttrs(CgmInterpreter* interp, VectorPicture* picture, DisplayElement* element);
int cgmdrv_BindMarkerAttrs(CgmInterpreter* interp, VectorPicture* picture, DisplayElement* element);
void cgmdrv_AddAttrRef(DisplayElement* element);
// A clip element with the rectangle, or with clipping off for null; null when out of memory.
DisplayElement* cgmdrv_NewClipElement(CgmInterpreter* interp, const CgmExtent* rect);
int cgmdrv_ComputeBox(CgmInterpreter* interp, VectorPicture* picture, DisplayElement* element);
// All four 0.0 when n < 1.
void cgmdrv_PointBounds(const Point* points, int n, double* minX, double* minY, double* maxX,
                        double* maxY);
// The picture-wide settings of the current attributes: extent, modes and background.
int cgm_CopyPictureSettings(CgmInterpreter* interp, CgmDocument* document, VectorPicture* picture);
