/*
 * Draws a view's output through GDI. gdi_RegisterDevice puts the slot functions into a driver
 * table. A slot takes the window's CWndAttr from the device, converts coordinates to whole numbers
 * and, for lines, shapes and text, repeats the drawing on the output DC and on the memory DC when
 * there is one. The CWndAttr is the shared state: XOR mode, private palette flag, page clip and
 * clip rectangle are set by some slots and read by the drawing helpers. Pens, brushes and fonts
 * are made per call from the render state and must be deselected before they are deleted.
 */
#include "plugin/gdi_driver.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "kernel/model/attributes.h"
#include "kernel/model/geometry.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"
#include "kernel/services/numeric.h"
#include "kernel/services/object.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/text/font.h"
#include "plugin/banded_image.h"
#include "plugin/wnd_attr.h"
#include "views/pictures.h"
#include "views/render_attrs.h"
#include "views/view.h"

namespace {

constexpr std::size_t kMaxArrayBytes = 0x7FFFFFFF;
// Indexed by fill style minus FILL_HATCH1, so the order here must follow the order of the hatch
// styles.
constexpr int kHatches[6] = {HS_HORIZONTAL, HS_VERTICAL, HS_BDIAGONAL,
                             HS_FDIAGONAL,  HS_CROSS,    HS_DIAGCROSS};
constexpr int kXorFill = 8;  // the fill style of interiorStyle -1: drawn by XOR

// A mem_ block freed when the holder goes.
template <typename T>
struct Buffer {
    // Stays null for a count of zero or less; users test it, directly or through convertPoints,
    // before use.
    T* items = nullptr;
    explicit Buffer(std::int64_t count) {
        if (count > 0)
            items = static_cast<T*>(
                mem_AllocArray(static_cast<std::size_t>(count), sizeof(T), kMaxArrayBytes));
    }
    ~Buffer() { mem_Free(items); }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
};

// Null when the points cannot be held.
POINT* convertPoints(Buffer<POINT>& out, const Point* points, int n) {
    // The result points into the Buffer, so it is valid as long as the caller's Buffer lives and
    // must not be freed separately.
    if (!points || !out.items) return nullptr;
    for (int i = 0; i < n; ++i)
        out.items[i] = {num_TruncToInt(points[i].x), num_TruncToInt(points[i].y)};
    return out.items;
}

// A non-null result guarantees an output DC with a live handle, which is why the slots use
// attrs->outputDC without testing it again. The memory DC carries no such promise.
CWndAttr* drawingAttrs(const OutputDevice* device) {
    CWndAttr* attrs = gdi_GetAttrs(device);
    return attrs && attrs->outputDC && attrs->outputDC->m_hDC ? attrs : nullptr;
}

// The output DC, then the memory DC when there is one: both get the same drawing.
template <typename F>
void onEachDC(CWndAttr* attrs, F draw) {
    // The callback may run twice, so it must not change the points or state it draws from, or the
    // two pictures would differ.
    if (attrs->outputDC && attrs->outputDC->m_hDC) draw(attrs->outputDC);
    if (attrs->memDC && attrs->memDC->m_hDC) draw(attrs->memDC);
}

int penStyle(int lineType) {
    switch (lineType) {
        case 2:
            return PS_DASH;
        case 3:
            return PS_DOT;
        case 4:
            return PS_DASHDOT;
        case 5:
            return PS_DASHDOTDOT;
        // Line type 1 and unknown types come out as solid lines.
        default:
            return PS_SOLID;
    }
}

// The caller owns the pen. A CPen whose GDI pen could not be made is deleted here, so a non-null
// result can be selected straight away.
CPen* makePen(int style, int width, COLORREF colour) {
    auto* pen = new (std::nothrow) CPen;
    if (!pen) return nullptr;
    if (!pen->CreatePen(style, width, colour)) {
        delete pen;
        return nullptr;
    }
    return pen;
}

// Pen, brush, raster operation and background mode of a filled shape, put back when it goes.
class ShapeScope {
  public:
    // The initialisers run in member order, so hdc_ is set first. A pen or brush that could not be
    // made is skipped, and the shape is then drawn with whatever the DC has selected.
    ShapeScope(CDC* dc, const CWndAttr* attrs, const RenderState* state)
        : hdc_(dc->m_hDC),
          pen_(gdi_CreateEdgePen(dc, attrs, state)),
          brush_(gdi_CreateFillBrush(attrs, state)) {
        if (pen_) oldPen_ = ::SelectObject(hdc_, pen_->m_hObject);
        if (brush_) oldBrush_ = ::SelectObject(hdc_, brush_->m_hObject);
        // XOR applies either to the whole device or to one shape by its fill style. In device XOR
        // mode gdi_CreateFillBrush also returns a null brush, so polygons and rectangles then show
        // just their outline.
        bool xorFill = attrs->xorMode || rend_GetFillStyle(state) == kXorFill;
        oldRop_ = ::SetROP2(hdc_, xorFill ? R2_XORPEN : R2_COPYPEN);
        // Background modes are nonzero, so an oldBkMode_ of 0 tells the destructor that nothing
        // was changed.
        if (!xorFill && rend_GetTransparency(state)) oldBkMode_ = ::SetBkMode(hdc_, TRANSPARENT);
    }
    ~ShapeScope() {
        // The old objects go back first, because GDI does not properly delete a pen or brush that
        // is still selected in a DC.
        if (oldBkMode_) ::SetBkMode(hdc_, oldBkMode_);
        if (oldRop_) ::SetROP2(hdc_, oldRop_);
        if (oldBrush_) ::SelectObject(hdc_, oldBrush_);
        if (oldPen_) ::SelectObject(hdc_, oldPen_);
        delete brush_;
        delete pen_;
    }
    ShapeScope(const ShapeScope&) = delete;
    ShapeScope& operator=(const ShapeScope&) = delete;

  private:
    HDC hdc_;
    CPen* pen_;
    CBrush* brush_;
    HGDIOBJ oldPen_ = nullptr;
    HGDIOBJ oldBrush_ = nullptr;
    int oldRop_ = 0;
    int oldBkMode_ = 0;
};

void setPaletteOn(CWndAttr* attrs, Palette* palette) {
    if (!attrs || !palette) return;
    clr_SyncPalette(palette);
    // Kept for the DCs of later steps of the same page.
    attrs->KeepPictureColours(palette);
    // The colours have already been kept above, so a palette that arrives while no DC is attached
    // is still remembered for a later one.
    if (!attrs->outputDC) return;
    // Realized only when BuildPalette reports success.
    if (attrs->BuildPalette(palette)) attrs->RealizePalette(1);
}

// The drawing area from the device origin with the drawing size.
RECT drawingArea(View* view) {
    int x = 0, y = 0, width = 0, height = 0;
    view_GetDeviceOrigin(view, &x, &y);
    view_GetDrawSize(view, &width, &height);
    // The sums are made in double, so a large origin plus a large size cannot overflow int before
    // the conversion. Origin 10 with width 200 gives a right edge of 210.
    return {x, y, num_TruncToInt(static_cast<double>(x) + width),
            num_TruncToInt(static_cast<double>(y) + height)};
}

constexpr double kDegreesPerRadian = 57.295779513093144;
constexpr BYTE kPitchAndFamily = 4;

// Selects a font into a DC and puts the previous one back when it goes.
class FontScope {
  public:
    // A null font selects nothing and leaves old_ null, so the destructor does nothing either and
    // the DC's current font stays in use.
    FontScope(HDC hdc, HFONT font) : hdc_(hdc), old_(font ? ::SelectObject(hdc, font) : nullptr) {}
    ~FontScope() {
        if (old_) ::SelectObject(hdc_, old_);
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

  private:
    HDC hdc_;
    HGDIOBJ old_;
};

// With baseline alignment, (x, y) is the left end of the character's baseline, not the top corner
// of its cell. The transparent mode keeps the character cell from painting over the picture behind
// it.
void textOutOn(CDC* dc, HFONT font, COLORREF colour, LONG x, LONG y, char ch) {
    FontScope scope(dc->m_hDC, font);
    ::SetBkMode(dc->m_hDC, TRANSPARENT);
    ::SetTextColor(dc->m_hDC, colour);
    ::SetTextAlign(dc->m_hDC, TA_BASELINE);
    ::TextOutA(dc->m_hDC, x, y, &ch, 1);
}

}  // namespace

// May be null; slots that draw go through drawingAttrs, which tests this and the DC handle as
// well.
CWndAttr* gdi_GetAttrs(const OutputDevice* device) {
    return static_cast<CWndAttr*>(dev_GetDriverContext(device));
}

int gdi_RegisterDevice(View* view) {
    if (!view) return -1;
    DriverTable* table = dev_CreateDriverTable();
    if (!table) return -1;
    dev_SetSlot<DRV_RESET>(table, gdi_Reset);
    dev_SetSlot<DRV_BEGIN_PAGE>(table, gdi_BeginPage);
    dev_SetSlot<DRV_END_PAGE>(table, gdi_EndPage);
    dev_SetSlot<DRV_SET_CLIP>(table, gdi_SetClip);
    dev_SetSlot<DRV_SET_PALETTE>(table, gdi_SetPalette);
    dev_SetSlot<DRV_MARK_CIRCLE>(table, gdi_MarkCircle);
    dev_SetSlot<DRV_MARK_SQUARE>(table, gdi_MarkSquare);
    dev_SetSlot<DRV_SET_XOR>(table, gdi_SetXor);
    dev_SetSlot<DRV_POLYLINE>(table, gdi_Polyline);
    dev_SetSlot<DRV_DISJOINT_POLYLINE>(table, gdi_DisjointPolyline);
    dev_SetSlot<DRV_POLYGON>(table, gdi_Polygon);
    dev_SetSlot<DRV_POLYGON_SET>(table, gdi_PolygonSet);
    dev_SetSlot<DRV_RECTANGLE>(table, gdi_Rectangle);
    dev_SetSlot<DRV_IMAGE>(table, gdi_Image);
    dev_SetSlot<DRV_DEVICE_TEXT>(table, gdi_DeviceText);
    dev_SetSlot<DRV_PREPARE_FONT>(table, gdi_PrepareFont);
    int index = dev_Register(view, table, nullptr);
    // The table still belongs to this function when registration fails, so it is destroyed here;
    // after success it is left to the registered device, whose index is returned.
    if (index < 0) dev_DestroyDriverTable(table);
    return index;
}

// Takes the same path as the DRV_SET_PALETTE slot, but with the view's own colour table.
int gdi_SelectPicturePalette(View* view, CWndAttr* attrs) {
    setPaletteOn(attrs, view_GetColourTable(view));
    return 0;
}

int gdi_ReleasePicturePalette(View*, CWndAttr* attrs) {
    if (attrs) attrs->ReleasePalette();
    return 0;
}

COLORREF gdi_Colour(const CWndAttr* attrs, const std::int32_t* rgb) {
    // A missing colour becomes black, in the same palette-relative or plain form as other colours.
    if (!rgb) return attrs && attrs->privatePalette ? PALETTERGB(0, 0, 0) : RGB(0, 0, 0);
    // Only the low eight bits of a component count: 255 stays 255, but 300 becomes 44.
    BYTE r = static_cast<BYTE>(rgb[0] & 0xFF);
    BYTE g = static_cast<BYTE>(rgb[1] & 0xFF);
    BYTE b = static_cast<BYTE>(rgb[2] & 0xFF);
    // PALETTERGB makes GDI match the colour against the DC's logical palette, which matters once
    // the window has a private palette; plain RGB would be matched against the system's colours.
    return attrs && attrs->privatePalette ? PALETTERGB(r, g, b) : RGB(r, g, b);
}

CPen* gdi_CreateLinePen(CDC* dc, const CWndAttr* attrs, const RenderState* state) {
    int style = penStyle(rend_GetLineType(state));
    POINT width = {num_TruncToInt(rend_GetLineWidth(state)), 0};
    // The line width is in device units, while CreatePen takes logical units, so it is converted
    // through the DC's current mapping. Without a DC the width is used unconverted.
    if (dc && dc->m_hDC) ::DPtoLP(dc->m_hDC, &width, 1);
    // The system draws dashed pens only one pixel wide.
    if (style != PS_SOLID && width.x >= 2) width.x = 1;
    std::int32_t rgb[3];
    return makePen(style, width.x, gdi_Colour(attrs, rend_GetLineColour(rgb, state)));
}

// Has three outcomes: the line pen for a visible edge, a thin pen in the fill colour for a hollow
// shape, and a null pen otherwise.
CPen* gdi_CreateEdgePen(CDC* dc, const CWndAttr* attrs, const RenderState* state) {
    if (rend_IsLineVisible(state)) return gdi_CreateLinePen(dc, attrs, state);
    // A hollow shape without a visible edge shows its boundary in the fill colour.
    std::int32_t rgb[3] = {0, 0, 0};
    // Width 0 gives a pen one pixel wide whatever the mapping.
    if (rend_GetFillStyle(state) == FILL_HOLLOW)
        return makePen(PS_SOLID, 0, gdi_Colour(attrs, rend_GetFillColour(rgb, state)));
    // An invisible edge needs a real null pen: returning no pen at all would leave the DC's
    // current pen selected, and ShapeScope's shapes would get an outline from it.
    return makePen(PS_NULL, 0, gdi_Colour(attrs, rgb));
}

CBrush* gdi_CreateFillBrush(const CWndAttr* attrs, const RenderState* state) {
    std::int32_t rgb[3];
    LOGBRUSH desc = {BS_SOLID, gdi_Colour(attrs, rend_GetFillColour(rgb, state)), 0};
    int style = rend_GetFillStyle(state);
    // Device XOR mode is tested first and so overrides a solid or hatched style. Styles that match
    // neither this test nor the hatch range keep the solid brush set above.
    if ((attrs && attrs->xorMode) || style == FILL_EMPTY || style == FILL_HOLLOW) {
        desc.lbStyle = BS_NULL;
    } else if (style >= FILL_HATCH1 && style < FILL_HATCH1 + 6) {
        desc.lbStyle = BS_HATCHED;
        // Style FILL_HATCH1 + 2 takes entry 2, HS_BDIAGONAL; the range test above keeps the index
        // within 0 to 5.
        desc.lbHatch = static_cast<ULONG_PTR>(kHatches[style - FILL_HATCH1]);
    }
    auto* brush = new (std::nothrow) CBrush;
    if (!brush) return nullptr;
    if (!brush->CreateBrushIndirect(&desc)) {
        delete brush;
        return nullptr;
    }
    return brush;
}

void gdi_FillRect(CDC* dc, const CWndAttr* attrs, const std::int32_t* colour, const RECT* rect) {
    if (!dc || !dc->m_hDC || !rect) return;
    HBRUSH brush = ::CreateSolidBrush(gdi_Colour(attrs, colour));
    if (!brush) return;
    HGDIOBJ oldBrush = ::SelectObject(dc->m_hDC, brush);
    // The stock pen needs no deletion. With it selected, a rectangle from 0 to 100 is passed on as
    // 0 to 101 and fills columns 0 to 99, the usual exclusive right edge.
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, ::GetStockObject(NULL_PEN));
    // Without a pen the system leaves out a rectangle's right column and bottom row.
    ::Rectangle(dc->m_hDC, rect->left, rect->top, rect->right + 1, rect->bottom + 1);
    ::SelectObject(dc->m_hDC, oldPen);
    ::SelectObject(dc->m_hDC, oldBrush);
    ::DeleteObject(brush);
}

void gdi_DrawPolylineOn(CDC* dc, const CWndAttr* attrs, const POINT* points, int n,
                        const RenderState* state) {
    if (!dc || !dc->m_hDC || !points) return;
    CPen* pen = gdi_CreateLinePen(dc, attrs, state);
    if (!pen) return;
    // Selected by raw handle, so the old object must be put back before the CPen is deleted below.
    HGDIOBJ old = ::SelectObject(dc->m_hDC, pen->m_hObject);
    ::SetROP2(dc->m_hDC, attrs && attrs->xorMode ? R2_XORPEN : R2_COPYPEN);
    // A single point has no line to draw; the pen is still put back and deleted on that path.
    if (n > 1) ::Polyline(dc->m_hDC, points, n);
    ::SelectObject(dc->m_hDC, old);
    delete pen;
}

// Takes the points two by two as separate segments, where gdi_DrawPolylineOn joins them into one
// line.
void gdi_DrawSegmentsOn(CDC* dc, const CWndAttr* attrs, const POINT* points, int n,
                        const RenderState* state) {
    if (!dc || !dc->m_hDC || !points || !rend_IsLineVisible(state)) return;
    ::SetROP2(dc->m_hDC, attrs && attrs->xorMode ? R2_XORPEN : R2_COPYPEN);
    CPen* pen = gdi_CreateLinePen(dc, attrs, state);
    if (!pen) return;
    HGDIOBJ old = ::SelectObject(dc->m_hDC, pen->m_hObject);
    // An unpaired last point is left out: with n = 5 the segments are 0-1 and 2-3, and point 4 is
    // ignored.
    for (int i = 0; i + 1 < n; i += 2)
        ::Polyline(dc->m_hDC, points + i, 2);
    ::SelectObject(dc->m_hDC, old);
    delete pen;
}

void gdi_DrawPolygonOn(CDC* dc, const CWndAttr* attrs, const POINT* points, int n,
                       const RenderState* state) {
    if (!dc || !dc->m_hDC || !points) return;
    // Lives until the function returns, so the DC gets its old pen, brush and modes back after the
    // polygon is drawn.
    ShapeScope scope(dc, attrs, state);
    if (n > 1) ::Polygon(dc->m_hDC, points, n);
}

void gdi_DrawRectangleOn(CDC* dc, const CWndAttr* attrs, const RECT* rect,
                         const RenderState* state) {
    if (!dc || !dc->m_hDC || !rect) return;
    ShapeScope scope(dc, attrs, state);
    ::Rectangle(dc->m_hDC, rect->left, rect->top, rect->right, rect->bottom);
}

// Fills several polygons in one call, so that overlaps and holes follow the DC's polygon fill
// mode. counts holds the number of points of each polygon, and the points lie one polygon after
// another.
void gdi_FillPolyPolygonOn(CDC* dc, const CWndAttr* attrs, const POINT* points, const INT* counts,
                           int polygons, const RenderState* state) {
    if (!dc || !dc->m_hDC || !points || !counts || polygons <= 0) return;
    CBrush* brush = gdi_CreateFillBrush(attrs, state);
    if (!brush) return;
    // PolyPolygon would outline the whole boundary, including edges flagged invisible. The null
    // pen prevents that, and gdi_PolygonSet draws the visible edges in a separate step.
    HGDIOBJ oldPen = ::SelectObject(dc->m_hDC, ::GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc->m_hDC, brush->m_hObject);
    int oldBkMode = rend_GetTransparency(state) ? ::SetBkMode(dc->m_hDC, TRANSPARENT) : 0;
    ::PolyPolygon(dc->m_hDC, points, counts, polygons);
    if (oldBkMode) ::SetBkMode(dc->m_hDC, oldBkMode);
    ::SelectObject(dc->m_hDC, oldBrush);
    ::SelectObject(dc->m_hDC, oldPen);
    delete brush;
}

// Draws the edge list made by gdi_EdgesToPolyDraw. The pen comes from gdi_CreateEdgePen, so an
// invisible line style gives a null pen or, for hollow shapes, the fill colour.
void gdi_DrawPolyDrawOn(CDC* dc, const CWndAttr* attrs, const POINT* points, const BYTE* types,
                        int n, const RenderState* state) {
    if (!dc || !dc->m_hDC || !points || !types || n <= 0) return;
    CPen* pen = gdi_CreateEdgePen(dc, attrs, state);
    if (!pen) return;
    HGDIOBJ old = ::SelectObject(dc->m_hDC, pen->m_hObject);
    int oldBkMode = rend_GetTransparency(state) ? ::SetBkMode(dc->m_hDC, TRANSPARENT) : 0;
    ::PolyDraw(dc->m_hDC, points, types, n);
    if (oldBkMode) ::SetBkMode(dc->m_hDC, oldBkMode);
    ::SelectObject(dc->m_hDC, old);
    delete pen;
}

// Turns edge flags into point pairs. Flag 1 is a visible edge to the next point, 3 a visible edge
// back to the polygon's first point, 2 closes without a visible edge, and other values draw
// nothing. Flags 1, 0, 1, 3 on points 0 to 3 give the pairs 0-1, 2-3 and 3-0, so count becomes 6.
// The caller frees the block with mem_Free.
Point* gdi_CollectVisibleEdges(const Point* points, const int* edgeFlags, int n, int* count) {
    if (count) *count = 0;
    if (!points || !edgeFlags || !count || n <= 0) return nullptr;
    int edges = 0;
    // This first pass sizes the block, so its test must stay the same as in the filling pass
    // below, or the pairs would run past the end. A flag 1 on the last point has no next point and
    // is not counted.
    for (int i = 0; i < n; ++i)
        if ((edgeFlags[i] == 1 && i + 1 < n) || edgeFlags[i] == 3) ++edges;
    // Null with a count of 0 therefore means either no visible edges or no memory.
    if (edges == 0) return nullptr;
    auto* pairs = static_cast<Point*>(
        mem_AllocArray(static_cast<std::size_t>(edges) * 2, sizeof(Point), kMaxArrayBytes));
    if (!pairs) return nullptr;
    int out = 0;
    int first = 0;  // the first point of the current polygon
    for (int i = 0; i < n; ++i) {
        if (edgeFlags[i] == 1 && i + 1 < n) {
            pairs[out++] = points[i];
            pairs[out++] = points[i + 1];
        } else if (edgeFlags[i] == 3) {
            pairs[out++] = points[i];
            pairs[out++] = points[first];
        }
        // Both closing flags start a new polygon at the following point. This comes after the edge
        // is stored, because flag 3 still needs the old first point.
        if (edgeFlags[i] == 2 || edgeFlags[i] == 3) first = i + 1;
    }
    *count = out;
    return pairs;
}

// Returns -1 for missing outputs or no memory. An empty input returns 0 with both outputs null, so
// callers must test the pointers as well as the result. On success the caller frees both blocks.
int gdi_EdgesToPolyDraw(const Point* pairs, int count, POINT** points, BYTE** types) {
    if (!points || !types) return -1;
    *points = nullptr;
    *types = nullptr;
    if (!pairs || count <= 0) return 0;
    auto* p = static_cast<POINT*>(
        mem_AllocArray(static_cast<std::size_t>(count), sizeof(POINT), kMaxArrayBytes));
    auto* t = static_cast<BYTE*>(
        mem_AllocArray(static_cast<std::size_t>(count), sizeof(BYTE), kMaxArrayBytes));
    if (!p || !t) {
        // One of the two allocations may have succeeded, so both are released before giving up.
        mem_Free(p);
        mem_Free(t);
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        p[i] = {num_TruncToInt(pairs[i].x), num_TruncToInt(pairs[i].y)};
        // Even entries move and odd ones draw, so neighbouring pairs are not joined: four points
        // become move, line, move, line.
        t[i] = i % 2 == 0 ? PT_MOVETO : PT_LINETO;
    }
    *points = p;
    *types = t;
    return 0;
}

// The slots

int gdi_Reset(View*, OutputDevice*) {
    return 0;
}

// Sets the view's resolution and the page clip before anything is painted. The two unnamed
// position arguments are ignored; the page starts at the view's device origin.
int gdi_BeginPage(View* view, OutputDevice* device, double, double, double width, double height,
                  RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs) return 1;
    HDC hdc = attrs->outputDC->m_hDC;
    int horzSize = ::GetDeviceCaps(hdc, HORZSIZE), vertSize = ::GetDeviceCaps(hdc, VERTSIZE);
    // A DC that reports a zero size in millimetres uses the device's own resolution, which also
    // avoids a division by zero. The factor 25.4 below turns units per millimetre into units per
    // inch.
    double ppmmX = horzSize ? ::GetDeviceCaps(hdc, HORZRES) / horzSize : device->resolution.x;
    double ppmmY = vertSize ? ::GetDeviceCaps(hdc, VERTRES) / vertSize : device->resolution.y;
    view_SetDeviceResolution(view, ppmmX * 25.4, ppmmY * 25.4);

    int x = 0, y = 0;
    view_GetDeviceOrigin(view, &x, &y);
    attrs->pageClip = {x, y, num_TruncToInt(x + width), num_TruncToInt(y + height)};
    attrs->hasPageClip = 1;
    // Dropped before ApplyClip runs, so a clip rectangle set on an earlier page does not carry
    // over.
    attrs->hasClipRect = 0;
    // Starting from the DC's own clip, so a page clip left from an earlier page cannot narrow
    // this one.
    onEachDC(attrs, [&](CDC* dc) { attrs->ApplyClip(dc, 1); });

    // The background is painted just for CGM documents with a render state, and after the clip is
    // in place. It covers the page rectangle on both DCs.
    if (state && view_GetDocumentKind(view) == OBJ_DOC_CGM) {
        std::int32_t background[3];
        rend_GetBackgroundColour(background, state);
        onEachDC(attrs, [&](CDC* dc) { gdi_FillRect(dc, attrs, background, &attrs->pageClip); });
    }
    return 0;
}

int gdi_EndPage(View*, OutputDevice*) {
    return 0;
}

// A rectangle narrows the drawing within the page; a null one removes that limit and resets the
// page clip to the view's drawing area. Returns 1 when there is no DC to clip.
int gdi_SetClip(View* view, OutputDevice* device, const double* rect) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs) return 1;
    if (rect) {
        // A clip can be set before gdi_BeginPage has run; the page clip is then taken from the
        // drawing area.
        if (!attrs->hasPageClip) {
            attrs->pageClip = drawingArea(view);
            attrs->hasPageClip = 1;
        }
        LONG x0 = num_TruncToInt(rect[0]), y0 = num_TruncToInt(rect[1]);
        LONG x1 = num_TruncToInt(rect[2]), y1 = num_TruncToInt(rect[3]);
        // The corners may come in either order: 200, 50, 10, 90 is stored as left 10, top 50,
        // right 200, bottom 90.
        attrs->clipRect = {x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0,
                           y0 < y1 ? y1 : y0};
        attrs->hasClipRect = 1;
    } else {
        attrs->pageClip = drawingArea(view);
        attrs->hasPageClip = 1;
        attrs->hasClipRect = 0;
    }
    onEachDC(attrs, [&](CDC* dc) { attrs->ApplyClip(dc, 1); });
    return 0;
}

int gdi_SetPalette(View*, OutputDevice* device, Palette* palette) {
    // Uses gdi_GetAttrs rather than drawingAttrs, because the colours are to be kept even while no
    // DC is attached.
    setPaletteOn(gdi_GetAttrs(device), palette);
    return 0;
}

// Draws on the output DC alone, with the pen and brush it currently has. A mark at (100, 100) gets
// the bounding box 95 to 105 both ways.
int gdi_MarkCircle(View*, OutputDevice* device, const Point* point) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || !point) return 0;
    LONG x = num_TruncToInt(point->x), y = num_TruncToInt(point->y);
    ::Ellipse(attrs->outputDC->m_hDC, x - 5, y - 5, x + 5, y + 5);
    return 0;
}

// Works as gdi_MarkCircle does, with the same box and without a copy on the memory DC.
int gdi_MarkSquare(View*, OutputDevice* device, const Point* point) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || !point) return 0;
    LONG x = num_TruncToInt(point->x), y = num_TruncToInt(point->y);
    ::Rectangle(attrs->outputDC->m_hDC, x - 5, y - 5, x + 5, y + 5);
    return 0;
}

int gdi_SetXor(View*, OutputDevice* device, int on) {
    CWndAttr* attrs = gdi_GetAttrs(device);
    if (!attrs) return 0;
    // Kept even when there is no DC, because the line and shape helpers set the raster operation
    // from this flag themselves.
    attrs->xorMode = on != 0;
    // Both DCs, so that the off-screen copy matches the window.
    onEachDC(attrs, [&](CDC* dc) { ::SetROP2(dc->m_hDC, on ? R2_XORPEN : R2_COPYPEN); });
    return 0;
}

int gdi_Polyline(View*, OutputDevice* device, const Point* points, int n, RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    // An invisible line is skipped before memory is taken for the points. The return value is 0
    // whether or not something was drawn.
    if (!attrs || n <= 0 || !rend_IsLineVisible(state)) return 0;
    Buffer<POINT> buffer(n);
    // Converted once and shared by both DCs, so the two copies use identical coordinates.
    const POINT* converted = convertPoints(buffer, points, n);
    if (!converted) return 0;
    onEachDC(attrs, [&](CDC* dc) { gdi_DrawPolylineOn(dc, attrs, converted, n, state); });
    return 0;
}

int gdi_DisjointPolyline(View*, OutputDevice* device, const Point* points, int n,
                         RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || n <= 0 || !rend_IsLineVisible(state)) return 0;
    Buffer<POINT> buffer(n);
    const POINT* converted = convertPoints(buffer, points, n);
    if (!converted) return 0;
    // The helper pairs the points, so the whole run is passed on in one call per DC.
    onEachDC(attrs, [&](CDC* dc) { gdi_DrawSegmentsOn(dc, attrs, converted, n, state); });
    return 0;
}

int gdi_Polygon(View*, OutputDevice* device, const Point* points, int n, RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    // A missing DC is reported as 1 here, while the line slots return 0 for it.
    if (!attrs) return 1;
    if (n <= 0) return 0;
    Buffer<POINT> buffer(n);
    const POINT* converted = convertPoints(buffer, points, n);
    if (!converted) return 0;
    onEachDC(attrs, [&](CDC* dc) { gdi_DrawPolygonOn(dc, attrs, converted, n, state); });
    return 0;
}

// Draws in two steps: the closed polygons are filled together without outlines, then the visible
// edges are stroked on top. The reverse order would let the fill cover part of the edges.
int gdi_PolygonSet(View*, OutputDevice* device, const Point* points, const int* edgeFlags, int n,
                   RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || !points || !edgeFlags || n <= 0) return 0;

    // A polygon ends at each close flag; points after the last one are not filled.
    Buffer<INT> lengths(n);
    if (!lengths.items) return 0;
    int polygons = 0;
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (edgeFlags[i] == 2 || edgeFlags[i] == 3) {
            // With closing flags at points 2 and 6 the lengths are 3 and 4. There can be no more
            // polygons than points, so n entries are enough.
            lengths.items[polygons++] = i - start + 1;
            start = i + 1;
        }
    }
    Buffer<POINT> buffer(n);
    const POINT* converted = convertPoints(buffer, points, n);
    if (!converted) return 0;
    if (polygons > 0)
        onEachDC(attrs, [&](CDC* dc) {
            gdi_FillPolyPolygonOn(dc, attrs, converted, lengths.items, polygons, state);
        });

    int count = 0;
    Point* pairs = gdi_CollectVisibleEdges(points, edgeFlags, n, &count);
    POINT* edgePoints = nullptr;
    BYTE* types = nullptr;
    // The edges are collected from the unconverted points and converted again here. count is the
    // number of points, two per edge, as PolyDraw expects.
    if (pairs && gdi_EdgesToPolyDraw(pairs, count, &edgePoints, &types) == 0 && edgePoints)
        onEachDC(attrs,
                 [&](CDC* dc) { gdi_DrawPolyDrawOn(dc, attrs, edgePoints, types, count, state); });
    // These are plain mem_ blocks, unlike the Buffers above, so they must be released here; the
    // code above has no return once they exist.
    mem_Free(edgePoints);
    mem_Free(types);
    mem_Free(pairs);
    return 0;
}

int gdi_Rectangle(View*, OutputDevice* device, const Point* corner1, const Point* corner2,
                  RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || !corner1 || !corner2) return 0;
    RECT rect = {num_TruncToInt(corner1->x), num_TruncToInt(corner1->y), num_TruncToInt(corner2->x),
                 num_TruncToInt(corner2->y)};
    // Skipped only when both corners fall on the same whole-number point; a rectangle flat in one
    // direction still goes on to be drawn.
    if (rect.left == rect.right && rect.top == rect.bottom) return 0;
    onEachDC(attrs, [&](CDC* dc) { gdi_DrawRectangleOn(dc, attrs, &rect, state); });
    return 0;
}

int gdi_Image(View*, OutputDevice* device, Canvas* image, const Point* destination) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || !image || !destination) return 0;
    // The position is handed over untruncated, unlike the coordinates of the other slots.
    const double position[2] = {destination->x, destination->y};
    // One call serves both DCs, so onEachDC is not used; a null second handle stands for no memory
    // DC.
    gdi_DrawImageBands(attrs->outputDC->m_hDC, attrs->memDC ? attrs->memDC->m_hDC : nullptr, image,
                       position, attrs->privatePalette);
    return 0;
}

// Text

const char* gdi_FaceForName(const char* name) {
    std::string lower;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // accented characters have where char is signed.
    for (const char* c = name ? name : ""; *c; ++c)
        lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
    bool times = lower.find("times") != std::string::npos;
    bool courier = lower.find("courier") != std::string::npos;
    bool bold = lower.find("bold") != std::string::npos;
    if (courier && !times) return bold ? "Courier New Bold" : "Courier New";
    return bold ? "Times New Roman Bold" : "Times New Roman";
}

namespace {

// A face's capital height and average character width, each per em.
struct FaceShape {
    // These two values stand in when the face cannot be measured.
    double capPerEm = 0.7;
    double widthPerEm = 0.5;
};

FaceShape faceShape(const char* face) {
    static std::map<std::string, FaceShape>* shapes = new std::map<std::string, FaceShape>;
    // A face is measured once and then read from the map, which lives as long as the process.
    // Default values from an unsuccessful measurement are cached as well.
    auto found = shapes->find(face);
    if (found != shapes->end()) return found->second;
    constexpr int kProbeEm = 1000;
    FaceShape shape;
    HDC probe = ::CreateCompatibleDC(nullptr);
    // A negative height asks for the em size rather than the cell height, so dividing the metrics
    // by 1000 gives values per em: a capital height of 662 becomes 0.662.
    HFONT font =
        ::CreateFontA(-kProbeEm, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, kPitchAndFamily, face);
    if (probe && font) {
        FontScope scope(probe, font);
        OUTLINETEXTMETRICA otm{};
        if (::GetOutlineTextMetricsA(probe, sizeof otm, &otm) && otm.otmsCapEmHeight > 0)
            shape.capPerEm = double(otm.otmsCapEmHeight) / kProbeEm;
        TEXTMETRICA tm{};
        if (::GetTextMetricsA(probe, &tm) && tm.tmAveCharWidth > 0)
            shape.widthPerEm = double(tm.tmAveCharWidth) / kProbeEm;
    }
    // The FontScope above has ended by now, so the font is no longer selected and can be deleted.
    if (font) ::DeleteObject(font);
    if (probe) ::DeleteDC(probe);
    (*shapes)[face] = shape;
    return shape;
}

}  // namespace

// Makes a font whose capitals have the given height. The caller must delete it.
HFONT gdi_CreateTextFont(CDC* dc, const Font* font, double capHeight, double expansion,
                         double angle) {
    const FaceShape shape = faceShape(gdi_FaceForName(font_GetName(font)));
    // Capital height 14 on a face with 0.7 capitals per em needs an em of 20, passed on as -20.
    // With 0.5 average width and expansion 1.5 the width is 15; a width of 0 lets GDI keep the
    // face's proportions.
    const double em = capHeight / shape.capPerEm;
    // Expansion 1 is the face's own proportions; others scale its average width.
    const double width = expansion == 1.0 ? 0.0 : em * shape.widthPerEm * expansion;
    return gdi_CreateFont(dc, font, -em, width, angle);
}

// A negative height means the em size and a positive one the cell height, as CreateFontA takes it.
HFONT gdi_CreateFont(CDC*, const Font* font, double height, double width, double angle) {
    double degrees = geom_NormalizeAngle(angle) * kDegreesPerRadian;
    // The angle arrives in radians and GDI counts tenths of a degree, so 90 degrees becomes -900.
    // Fractions of a degree are dropped, and a value that is not finite gives 0 instead of
    // reaching the integer conversion.
    int orientation = std::isfinite(degrees) ? -10 * static_cast<int>(num_TruncToInt(degrees)) : 0;
    return ::CreateFontA(static_cast<int>(num_TruncToInt(height)),
                         static_cast<int>(num_TruncToInt(width)), 0, orientation, FW_NORMAL, 0, 0,
                         0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_LH_ANGLES | CLIP_TT_ALWAYS,
                         DEFAULT_QUALITY, kPitchAndFamily, gdi_FaceForName(font_GetName(font)));
}

// The font's measuring hook, installed by gdi_PrepareFont with the window's attributes as context.
// Without an output DC it returns 0 and leaves both advances untouched, so the caller must have
// set them beforehand.
int gdi_MeasureChar(Font* font, int character, double angle, int, int, int, int, double,
                    double height, double expansion, double* advanceX, double* advanceY,
                    void* context) {
    auto* attrs = static_cast<CWndAttr*>(context);
    if (!font || !attrs || !attrs->outputDC || !attrs->outputDC->m_hDC) return 0;
    CDC* dc = attrs->outputDC;
    HFONT hfont = gdi_CreateTextFont(dc, font, height, expansion, angle);
    // MFC keeps a separate handle for queries, which can differ from the drawing handle; the
    // measuring handle is preferred when it is set.
    HDC measuring = dc->m_hAttribDC ? dc->m_hAttribDC : dc->m_hDC;
    SIZE extent{0, 0};
    {
        FontScope scope(measuring, hfont);
        char ch = static_cast<char>(character);
        ::GetTextExtentPointA(measuring, &ch, 1, &extent);
    }
    if (hfont) ::DeleteObject(hfont);
    if (advanceX) *advanceX = extent.cx;
    // The vertical advance is the requested height, not the measured extent.
    if (advanceY) *advanceY = height;
    return 0;
}

int gdi_PrepareFont(View*, OutputDevice* device, Font* font) {
    const char* home = std::getenv("QVHOME");
    // Without QVHOME the path starts at the root, as in "\data\fonts".
    char* folder = str_Format("%s%s", home ? home : "",
                              PATH_SEPARATOR == '/' ? "/data/fonts" : "\\data\\fonts");
    font_SetFontDir(font, folder);
    str_Free(folder);
    // The hook receives this raw pointer on later calls, so the attributes must outlive the font's
    // use of it. A null pointer is tolerated by gdi_MeasureChar.
    font_SetDrawHook(font, gdi_MeasureChar, gdi_GetAttrs(device));
    return 0;
}

int gdi_DeviceText(View*, OutputDevice* device, int character, const Point* position,
                   double* advanceX, double* advanceY, RenderState* state) {
    CWndAttr* attrs = drawingAttrs(device);
    if (!attrs || !position) return 0;
    double h = rend_GetCharHeight(state);
    double e = rend_GetCharExpansion(state);
    CDC* out = attrs->outputDC;
    // The font is made once and shared by both DCs; it must stay alive until the memory DC has
    // been drawn as well.
    HFONT font =
        gdi_CreateTextFont(out, rend_GetTextFont(state), h, e, rend_GetCharBaseAngle(state));
    std::int32_t rgb[3];
    COLORREF colour = gdi_Colour(attrs, rend_GetTextColour(rgb, state));
    LONG x = num_TruncToInt(position->x), y = num_TruncToInt(position->y);
    // Just the low byte is drawn: code 321 would come out as 65, the letter A.
    char ch = static_cast<char>(character);
    textOutOn(out, font, colour, x, y, ch);
    SIZE extent{0, 0};
    {
        // textOutOn has already put the old font back, so it is selected again for measuring;
        // otherwise the extent would be that of the DC's previous font.
        FontScope scope(out->m_hDC, font);
        ::GetTextExtentPointA(out->m_hDC, &ch, 1, &extent);
    }
    if (attrs->memDC && attrs->memDC->m_hDC) textOutOn(attrs->memDC, font, colour, x, y, ch);
    if (font) ::DeleteObject(font);
    if (advanceX) *advanceX = extent.cx;
    // Here the vertical advance is the measured cell height, while gdi_MeasureChar reports the
    // requested height.
    if (advanceY) *advanceY = extent.cy;
    return 0;
}
