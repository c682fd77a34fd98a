/*
 * Draws a view's picture onto an output device and wraps that drawing in the driver's page, clip
 * and overlay calls. A picture goes layer by layer: a page is begun, the canvas or display list is
 * drawn if the page meets the drawing area and the view has its content switched on, and the page
 * is ended. Beginning a page fills device->lastState, and a display list draws with a copy of it,
 * so the page step has to come first. Display lists and overlays both end in rend_DrawPrimitive,
 * which picks the drawing routine by attribute kind. Overlays are a separate pass with a state of
 * their own.
 */
#include "views/traversal.h"

#include <algorithm>
#include <cmath>

#include "documents/document.h"
#include "kernel/model/attributes.h"
#include "kernel/model/box.h"
#include "kernel/model/element.h"
#include "kernel/model/primitive.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/list.h"
#include "kernel/services/str.h"
#include "views/device.h"
#include "views/driver_call.h"
#include "views/layout.h"
#include "views/mapping.h"
#include "views/markers.h"
#include "views/picture_queries.h"
#include "views/pictures.h"
#include "views/primitives.h"
#include "views/raster_place.h"
#include "views/render_attrs.h"
#include "views/render_map.h"
#include "views/text_draw.h"
#include "views/view.h"

namespace {

// The kind is read from the object's own header, so the pointer must be to an object that has one.
// Null matches no kind, which lets callers pass a list item unchecked.
bool isKind(const void* object, int kind) {
    return object && obj_Header(const_cast<void*>(object))->kind == kind;
}

// Pointer subtraction: device must be an element of view->devices, so &view->devices[2] gives 2. A
// device held elsewhere would give a meaningless index.
int deviceIndex(const View* view, const OutputDevice* device) {
    return static_cast<int>(device - view->devices);
}

struct PageRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Turns corners into position and size, in whichever order the corners come: {30, 40, 10, 20}
// becomes x 10, y 20, width 20, height 20. With a null rect the result is the same area that
// beginPage tests against, so it stands for the whole drawing area.
PageRect pageRectFor(const OutputDevice* device, const double* rect) {
    if (rect)
        return {std::min(rect[0], rect[2]), std::min(rect[1], rect[3]),
                std::fabs(rect[2] - rect[0]), std::fabs(rect[3] - rect[1])};
    return {static_cast<double>(device->origin.x) + device->scrollOffset.x,
            static_cast<double>(device->origin.y) + device->scrollOffset.y,
            static_cast<double>(device->drawSize.width),
            static_cast<double>(device->drawSize.height)};
}

Box orderedBox(double x0, double y0, double x1, double y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

// rend_BeginPage's work; *begun says whether a page was begun.
int beginPage(View* view, OutputDevice* device, double x, double y, double width, double height,
              bool* begun) {
    *begun = false;
    if (!device) return 0;
    // The cube palette goes to the view's current vector picture, which need not be the layer this
    // page is begun for.
    if (VectorPicture* picture = rend_GetCurrentVectorPicture(view)) {
        int mode = view_GetColourMode(view_GetPictureDisplay(view));
        if (mode == 1 || mode == 2) pic_MakeCubePalette(picture);
    }
    rend_ResetDeviceState(device);
    int answer = 0;
    // The transform is refreshed before the driver is reset. When neither flag is set both are
    // skipped and the answer stays 0.
    if (device->changed || view->fullRedraw) {
        view_UpdateTransformOn(view, deviceIndex(view, device));
        answer = rend_CallReset(device, view);
    }
    // The drawing area where the device shows it: origin plus scroll offset over the drawing
    // size, in device axes at every rotation (the rectangle is in device pixels too).
    double ax = static_cast<double>(device->origin.x) + device->scrollOffset.x;
    double ay = static_cast<double>(device->origin.y) + device->scrollOffset.y;
    Box area = orderedBox(ax, ay, ax + device->drawSize.width, ay + device->drawSize.height);
    Box page = orderedBox(x, y, x + width, y + height);
    // With origin 0, scroll offset 50 and width 100 the area runs from 50 to 150, so a page
    // starting at x 200 misses it. Returning here leaves lastState as it was and device->changed
    // still set, so a pending reset is repeated for the next page.
    if (!geom_BoxesIntersect(area, page)) return 1;
    view_SyncDeviceState(view, device);
    // The state is filled before the begin-page slot because that slot receives it.
    // rend_DrawDisplayList later copies the same state, so whatever the driver changes in it here
    // reaches the elements.
    rend_InitState(view, device, &device->lastState);
    rend_CallBeginPage(device, view, &device->lastState);
    view_SyncDeviceState(view, device);
    device->changed = 0;
    *begun = true;
    return answer;
}

// True only when there is something to draw. The begun flag is used and not beginPage's answer,
// since an answer of 1 can come from a missed page as well as from the reset slot.
bool beginLayerPage(View* view, OutputDevice* device, const double* rect) {
    PageRect page = pageRectFor(device, rect);
    bool begun = false;
    beginPage(view, device, page.x, page.y, page.width, page.height, &begun);
    return begun && view->drawContent;
}

// Sets the driver's clip from a clip element. The change goes straight to the device and not into
// the render state, so it holds for the elements drawn after this one until another clip element
// or the end of the page replaces it.
void drawClip(View* view, OutputDevice* device, Primitive* primitive,
              ElementAttributes* attributes) {
    if (!primitive || primitive->typeCode != PRIM_QUAD) return;
    auto* quad = static_cast<PrimQuad*>(primitive);
    // The cast relies on rend_DrawPrimitive coming here for ELEM_CLIP attributes only. Indicator 0
    // lifts the clip, and the quad's corners are then not looked at.
    if (static_cast<ClipAttributes*>(attributes)->indicator == 0) {
        rend_SetClip(device, nullptr, view);
        return;
    }
    Point p0;
    Point p2;
    // Corners 0 and 2 lie opposite each other, so these two are enough to give the rectangle. If
    // either cannot be mapped, the clip in force stays.
    if (rend_MapPoint(device, &quad->corners[0], &p0) ||
        rend_MapPoint(device, &quad->corners[2], &p2))
        return;
    double rect[4] = {p0.x, p0.y, p2.x, p2.y};
    rend_SetClip(device, rect, view);
}

}  // namespace

// ---- Pictures and layers --------------------------------------------------------------------

int rend_DrawPicture(View* view, Document* document, Picture* picture, const double* rect,
                     OutputDevice* device) {
    if (!view || !device || !picture) return 1;
    // Raised so that the first layer's page resets the device. It is lowered after each layer, so
    // later layers draw over the first without another reset unless device->changed is set.
    view->fullRedraw = 1;
    int answer = 1;
    // Layers are drawn in list order, later ones on top. The answer is that of the last canvas or
    // vector layer; it stays 1 when there is none.
    for (ListNode* node = picture->layers ? picture->layers->head : nullptr; node;
         node = node->next) {
        void* layer = node->item;
        if (isKind(layer, OBJ_CANVAS)) {
            answer = rend_DrawRasterLayer(view, device, static_cast<Canvas*>(layer), rect);
        } else if (isKind(layer, OBJ_VECTOR_PICTURE)) {
            auto* vector = static_cast<VectorPicture*>(layer);
            // A vector picture is loaded the first time it is needed for drawing. The document's
            // progress callback is cleared before the load starts.
            if (!pic_IsLoaded(vector)) {
                doc_SetProgressCallback(document, nullptr, nullptr);
                pic_Load(vector);
            }
            answer = rend_DrawVectorLayer(view, device, vector, rect);
        }
        view->fullRedraw = 0;
    }
    return answer;
}

// Answers what rend_DrawCanvas said, or 1 when nothing was drawn.
int rend_DrawRasterLayer(View* view, OutputDevice* device, Canvas* canvas, const double* rect) {
    if (!view || !device) return 1;
    int answer = 1;
    if (beginLayerPage(view, device, rect)) answer = rend_DrawCanvas(view, device, canvas, rect);
    rend_EndPage(device, view);
    // Within rend_DrawPicture this holds for the first layer only, as the flag is lowered after
    // it.
    if (view->fullRedraw) view_UpdatePage(view);
    return answer;
}

// The answer is 1 whether or not anything was drawn, so it cannot be used to tell the two apart.
int rend_DrawVectorLayer(View* view, OutputDevice* device, VectorPicture* picture,
                         const double* rect) {
    if (!view || !device) return 1;
    if (beginLayerPage(view, device, rect)) rend_DrawDisplayList(view, device, picture, rect);
    rend_EndPage(device, view);
    return 1;
}

// The begun flag is dropped here. An answer of 1 may therefore mean a missed page or simply the
// reset slot's own answer.
int rend_BeginPage(View* view, OutputDevice* device, double x, double y, double width,
                   double height) {
    if (!view) return 0;
    bool begun = false;
    return beginPage(view, device, x, y, width, height, &begun);
}

// ---- Display lists --------------------------------------------------------------------------

int rend_DrawDisplayList(View* view, OutputDevice* device, VectorPicture* picture,
                         const double* rect) {
    if (!view || !device || !picture) return 1;
    Box visible;
    // The elements are tested in picture units, so the device rectangle is mapped back first. The
    // mapped corners are sorted again because rotation or a flip can swap them.
    if (rect) {
        Point a{rect[0], rect[1]};
        Point b{rect[2], rect[3]};
        Point pa;
        Point pb;
        rend_DeviceToPicturePoint(device, &a, &pa);
        rend_DeviceToPicturePoint(device, &b, &pb);
        visible = orderedBox(pa.x, pa.y, pb.x, pb.y);
    } else {
        double window[4];
        view_GetVisibleWindow(view, window);
        visible = orderedBox(window[0], window[1], window[2], window[3]);
    }
    // One copy serves the whole list, so a routine's changes to it carry over to the next element
    // while device->lastState keeps its page-start values. Its decorations are freed after the
    // loop, which is why the loop must not be left early.
    RenderState state = rend_CopyState(device->lastState);
    for (ListNode* node = picture->elements ? picture->elements->head : nullptr; node;
         node = node->next) {
        auto* element = static_cast<DisplayElement*>(node->item);
        // The box only decides which elements are skipped. An element that touches it is drawn
        // whole, since rect is not passed on.
        if (!element || elem_IsHidden(element) || !elem_IntersectsBox(element, visible)) continue;
        rend_DrawElement(view, device, picture, element, &state);
    }
    rend_FreeDecorations(&state);
    return 1;
}

int rend_DrawElement(View* view, OutputDevice* device, VectorPicture* picture,
                     DisplayElement* element, RenderState* state) {
    if (!element) return 0;
    // The null rect means that no target rectangle is given to the drawing routine; overlays go
    // through rend_DrawElementXor, which does pass one.
    return rend_DrawPrimitive(view, device, picture, elem_GetPrimitive(element),
                              elem_GetAttributes(element), nullptr, state);
}

int rend_DrawPrimitive(View* view, OutputDevice* device, VectorPicture* picture,
                       Primitive* primitive, ElementAttributes* attributes, const double* rect,
                       RenderState* state) {
    if (!attributes) return 0;
    // The kind in the attributes decides, not the primitive's type; drawClip still checks the type
    // for itself. Answers of the routines are dropped, and an unlisted kind draws nothing.
    switch (attributes->kind) {
        case ELEM_GRAPHIC:
            rend_DrawGraphic(view, device, picture, primitive, attributes, rect, state);
            break;
        case ELEM_TEXT:
            rend_DrawTextElement(view, device, picture, primitive, attributes, rect, state);
            break;
        case ELEM_POINT:
            rend_DrawPointElement(view, device, picture, primitive, attributes, rect, state);
            break;
        case ELEM_IMAGE:
            rend_DrawCellArray(view, device, picture, primitive, attributes, rect, state);
            break;
        case ELEM_MARKER:
            rend_DrawMarkers(view, device, picture, primitive, attributes, rect, state);
            break;
        case ELEM_CLIP:
            drawClip(view, device, primitive, attributes);
            break;
        default:
            break;
    }
    return 0;
}

// ---- Overlays -------------------------------------------------------------------------------

int rend_DrawOverlays(View* view, const double* rect, int deviceIndex) {
    OutputDevice* device = view_GetDevice(view, deviceIndex);
    // The device has to be selected before its transform and state are brought up to date. A
    // failed selection ends the call with the driver's overlay slots untouched.
    if (!device || view_SelectDevice(view, deviceIndex) != 0) return 0;
    view_UpdateTransformOn(view, deviceIndex);
    view_SyncDeviceState(view, device);
    rend_ResetDeviceState(device);
    List* overlays = rend_GetOverlays(view, -1);
    // Leaving before rend_BeginOverlays keeps the begin and end calls paired.
    if (!overlays) return 0;
    rend_BeginOverlays(device, view);
    for (ListNode* node = overlays->head; node; node = node->next)
        if (node->item)
            rend_DrawOverlay(view, device, static_cast<VectorPicture*>(node->item), rect);
    rend_EndOverlays(device, view);
    return 0;
}

// Draws one overlay picture with a fresh state, so nothing set by the page's elements or by
// another overlay leaks in through it. Unlike a display list, elements are not tested against the
// visible box.
int rend_DrawOverlay(View* view, OutputDevice* device, VectorPicture* picture, const double* rect) {
    if (!picture || !pic_IsVisible(picture)) return 0;
    RenderState state;
    rend_InitOverlayState(view, device, picture, &state);
    for (ListNode* node = picture->elements ? picture->elements->head : nullptr; node;
         node = node->next) {
        auto* element = static_cast<DisplayElement*>(node->item);
        if (!element || elem_IsHidden(element)) continue;
        // The transform is applied to a copy and the stored element stays as it is. The copy
        // belongs to this loop and must be released after drawing; an element that cannot be
        // cloned is skipped.
        DisplayElement* copy = elem_CloneTransformed(element);
        if (!copy) continue;
        rend_DrawElementXor(view, device, picture, copy, rect, &state);
        elem_Release(copy);
    }
    rend_FreeDecorations(&state);
    return 0;
}

int rend_InitOverlayState(View* view, OutputDevice* device, VectorPicture* picture,
                          RenderState* state) {
    if (!state) return 0;
    rend_InitState(view, device, state);
    ColorSpec colour;
    pic_GetDefaultColor(picture, &colour);
    // Line, edge, fill and auxiliary colour all start as the picture's default colour, both as
    // red, green, blue values and as a palette index. The two forms are set together so that they
    // agree.
    std::int32_t* colours[] = {state->lineColour, state->edgeColour, state->fillColour,
                               state->auxColour};
    for (std::int32_t* c : colours) {
        c[0] = colour.red;
        c[1] = colour.green;
        c[2] = colour.blue;
    }
    state->lineColourIndex = colour.index;
    state->edgeColourIndex = colour.index;
    state->fillColourIndex = colour.index;
    state->auxColourIndex = colour.index;
    state->edgeVisible = 1;
    state->useEdge = 0;
    state->transparency = 1;
    const char* name = picture ? obj_GetName(picture) : nullptr;
    // An overlay without a name counts as an ordinary one and gets 1; only a picture whose name
    // matches "background" gets 0.
    state->keepColours = (!name || str_Compare(name, "background") != 0) ? 1 : 0;
    return 0;
}

int rend_DrawElementXor(View* view, OutputDevice* device, VectorPicture* picture,
                        DisplayElement* element, const double* rect, RenderState* state) {
    if (!element) return 0;
    // XOR needs both the element's flag and a driver that has the slot; otherwise the element is
    // drawn in the normal way. The result is kept so that the mode is switched off exactly when it
    // was switched on, and the next element starts without it.
    bool xorMode = elem_IsXor(element) && rend_HasSlot<DRV_SET_XOR>(device);
    if (xorMode) rend_TrySlot<DRV_SET_XOR>(view, device, nullptr, 1);
    rend_DrawPrimitive(view, device, picture, elem_GetPrimitive(element),
                       elem_GetAttributes(element), rect, state);
    if (xorMode) rend_TrySlot<DRV_SET_XOR>(view, device, nullptr, 0);
    return 0;
}

// ---- Slot callers ---------------------------------------------------------------------------

int rend_CallReset(OutputDevice* device, View* view) {
    return rend_CallSlot<DRV_RESET>(view, device, 1);
}

// The driver is given the device's whole drawing area, even when the page was begun for a smaller
// rectangle.
int rend_CallBeginPage(OutputDevice* device, View* view, RenderState* state) {
    if (!device) return 1;
    double x = static_cast<double>(device->origin.x) + device->scrollOffset.x;
    double y = static_cast<double>(device->origin.y) + device->scrollOffset.y;
    int answer = rend_CallSlot<DRV_BEGIN_PAGE>(view, device, 1, x, y,
                                               static_cast<double>(device->drawSize.width),
                                               static_cast<double>(device->drawSize.height), state);
    // A null clip follows the begin call, so a page does not start with a clip left from earlier
    // drawing.
    rend_TrySlot<DRV_SET_CLIP>(view, device, &answer, static_cast<const double*>(nullptr));
    return answer;
}

// The clip is lifted first, since a clip element in the layer may have left one set.
int rend_EndPage(OutputDevice* device, View* view) {
    rend_TrySlot<DRV_SET_CLIP>(view, device, nullptr, static_cast<const double*>(nullptr));
    return rend_CallSlot<DRV_END_PAGE>(view, device, 1);
}

int rend_SetClip(OutputDevice* device, const double* rect, View* view) {
    if (!rect)
        return rend_CallSlot<DRV_SET_CLIP>(view, device, 0, static_cast<const double*>(nullptr));
    double clip[4];
    for (int i = 0; i < 4; ++i) {
        // One infinite or NaN coordinate drops the request before the driver is called, so the
        // earlier clip stays. Otherwise {-5, 10, 200, 150} is sent as {0, 10, 200, 150}.
        if (!std::isfinite(rect[i])) return 0;
        clip[i] = rect[i] < 0.0 ? 0.0 : rect[i];
    }
    return rend_CallSlot<DRV_SET_CLIP>(view, device, 0, static_cast<const double*>(clip));
}

int rend_SetPalette(OutputDevice* device, Palette* colourTable, View* view) {
    // Answers as for a missing slot, without calling the driver.
    if (!colourTable) return 1;
    return rend_CallSlot<DRV_SET_PALETTE>(view, device, 1, colourTable);
}

int rend_BeginView(OutputDevice* device, View* view) {
    return rend_CallSlot<DRV_BEGIN_VIEW>(view, device, 1);
}

int rend_EndView(OutputDevice* device, View* view) {
    return rend_CallSlot<DRV_END_VIEW>(view, device, 1);
}

int rend_BeginOverlays(OutputDevice* device, View* view) {
    // Overlays start unclipped, whatever the drawing before them left set.
    rend_TrySlot<DRV_SET_CLIP>(view, device, nullptr, static_cast<const double*>(nullptr));
    // The one slot that takes the view alone.
    auto begin = dev_GetSlot<DRV_BEGIN_OVERLAYS>(device);
    return begin ? begin(view) : 1;
}

int rend_EndOverlays(OutputDevice* device, View* view) {
    // Lifts a clip that an overlay's own clip element may have set.
    rend_TrySlot<DRV_SET_CLIP>(view, device, nullptr, static_cast<const double*>(nullptr));
    return rend_CallSlot<DRV_END_OVERLAYS>(view, device, 1);
}
