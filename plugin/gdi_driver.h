// The GDI output driver: a driver table whose slots draw through the Windows graphics interface
// on a device's window attributes (its output DC and, when there is one, the off-screen copy).
#pragma once

// The record kinds come first: the system headers define OBJ_ macros of the same names.
#include "kernel/services/object.h"

#include <afxwin.h>

#include <cstdint>

#include "kernel/model/point.h"
#include "views/device.h"
#include "views/render_state.h"

class CWndAttr;
struct Canvas;
struct Font;
struct Palette;
struct View;

// Makes a table, fills its slots and registers it on the view with no context; the caller then
// gives the device its CWndAttr (dev_SetDriverContext). -1 when no table could be made or
// registered (no view, or every device in use). The table is the caller's to free
// (dev_GetDriverTable, dev_DestroyDriverTable) before the view goes.
int gdi_RegisterDevice(View* view);
// The device's driver context.
CWndAttr* gdi_GetAttrs(const OutputDevice* device);
// What DRV_SET_PALETTE does, with the view's colour table; called before a draw.
int gdi_SelectPicturePalette(View* view, CWndAttr* attrs);
// ReleasePalette of the attributes; called after a draw.
int gdi_ReleasePicturePalette(View* view, CWndAttr* attrs);

// The slots. Each answers 0 (drawn); BEGIN_PAGE, SET_CLIP and POLYGON answer 1 without an
// output DC.
int gdi_Reset(View* view, OutputDevice* device);
int gdi_BeginPage(View* view, OutputDevice* device, double x, double y, double width, double height,
                  RenderState* state);
int gdi_EndPage(View* view, OutputDevice* device);
int gdi_SetClip(View* view, OutputDevice* device, const double* rect);
int gdi_SetPalette(View* view, OutputDevice* device, Palette* palette);
int gdi_MarkCircle(View* view, OutputDevice* device, const Point* point);
int gdi_MarkSquare(View* view, OutputDevice* device, const Point* point);
int gdi_SetXor(View* view, OutputDevice* device, int on);
int gdi_Polyline(View* view, OutputDevice* device, const Point* points, int n, RenderState* state);
int gdi_DisjointPolyline(View* view, OutputDevice* device, const Point* points, int n,
                         RenderState* state);
int gdi_Polygon(View* view, OutputDevice* device, const Point* points, int n, RenderState* state);
int gdi_PolygonSet(View* view, OutputDevice* device, const Point* points, const int* edgeFlags,
                   int n, RenderState* state);
int gdi_Rectangle(View* view, OutputDevice* device, const Point* corner1, const Point* corner2,
                  RenderState* state);
int gdi_Image(View* view, OutputDevice* device, Canvas* image, const Point* destination);
// One character in a Windows font at the state's height, expansion and base angle, on both
// DCs; the advances are its extent on the output DC.
int gdi_DeviceText(View* view, OutputDevice* device, int character, const Point* position,
                   double* advanceX, double* advanceY, RenderState* state);
// Gives the font its folder (QVHOME's data/fonts) and the measuring hook; answers 0, so the
// renderer hands the font's characters to gdi_DeviceText.
int gdi_PrepareFont(View* view, OutputDevice* device, Font* font);
// The fonts' draw hook: measures one character with the Windows font that will draw it;
// context is the device's CWndAttr. Always 0; nothing changes without a font or output DC.
int gdi_MeasureChar(Font* font, int character, double angle, int p4, int p5, int kerning, int path,
                    double width, double height, double expansion, double* advanceX,
                    double* advanceY, void* context);
// A Windows font for the font's name (Times or Courier family, bold when named so), height and
// width truncated, orientation from the angle; DeleteObject it. Null when it cannot be made.
HFONT gdi_CreateFont(CDC* dc, const Font* font, double height, double width, double angle);
// The font that text of a character height and expansion factor is drawn in: its capital
// letters are the height tall (the face's own cap height decides its em), and expansion 1 keeps
// the face's own proportions.
HFONT gdi_CreateTextFont(CDC* dc, const Font* font, double capHeight, double expansion,
                         double angle);
// The face gdi_CreateFont chooses for a font name.
const char* gdi_FaceForName(const char* name);

// A colour of three words (low bytes used) as a plain RGB value, or palette-relative (2 in the
// high byte) when the attributes' privatePalette is set.
COLORREF gdi_Colour(const CWndAttr* attrs, const std::int32_t* rgb);

// Pens and brushes made for one slot call (delete them after use; null when they cannot be
// made).
CPen* gdi_CreateLinePen(CDC* dc, const CWndAttr* attrs, const RenderState* state);
CPen* gdi_CreateEdgePen(CDC* dc, const CWndAttr* attrs, const RenderState* state);
CBrush* gdi_CreateFillBrush(const CWndAttr* attrs, const RenderState* state);

// Drawing on one DC with the state's attributes.
void gdi_FillRect(CDC* dc, const CWndAttr* attrs, const std::int32_t* colour, const RECT* rect);
void gdi_DrawPolylineOn(CDC* dc, const CWndAttr* attrs, const POINT* points, int n,
                        const RenderState* state);
void gdi_DrawSegmentsOn(CDC* dc, const CWndAttr* attrs, const POINT* points, int n,
                        const RenderState* state);
void gdi_DrawPolygonOn(CDC* dc, const CWndAttr* attrs, const POINT* points, int n,
                       const RenderState* state);
void gdi_DrawRectangleOn(CDC* dc, const CWndAttr* attrs, const RECT* rect,
                         const RenderState* state);
void gdi_FillPolyPolygonOn(CDC* dc, const CWndAttr* attrs, const POINT* points, const INT* counts,
                           int polygons, const RenderState* state);
void gdi_DrawPolyDrawOn(CDC* dc, const CWndAttr* attrs, const POINT* points, const BYTE* types,
                        int n, const RenderState* state);

// Point pairs (edge start, edge end) of the visible edges of a polygon set, in point order;
// *count points (twice the edges). Freed with mem_Free; null when there are none or no memory.
Point* gdi_CollectVisibleEdges(const Point* points, const int* edgeFlags, int n, int* count);
// The pairs as truncated points with PT_MOVETO, PT_LINETO types (mem_Free both); 0, or
// -1 with both null when memory runs out.
int gdi_EdgesToPolyDraw(const Point* pairs, int count, POINT** points, BYTE** types);
