// Walking a view's current picture onto a device: its layers in order, one page each, the
// display list of a vector layer element by element, clip elements, and the overlays drawn on
// top with XOR drawing for flagged elements; the page and view slot calls around them.
#pragma once

struct Canvas;
struct DisplayElement;
struct Document;
struct ElementAttributes;
struct OutputDevice;
struct Palette;
struct Picture;
struct Primitive;
struct RenderState;
struct VectorPicture;
struct View;

// rect, where taken, is the area to draw in device pixels (x0, y0, x1, y1), or null for the
// whole drawing area.
int rend_DrawPicture(View* view, Document* document, Picture* picture, const double* rect,
                     OutputDevice* device);
int rend_DrawRasterLayer(View* view, OutputDevice* device, Canvas* canvas, const double* rect);
int rend_DrawVectorLayer(View* view, OutputDevice* device, VectorPicture* picture,
                         const double* rect);
// The DRV_RESET answer when the device was reset, 1 when the page rectangle misses the
// device's drawing area (no page is begun), else 0.
int rend_BeginPage(View* view, OutputDevice* device, double x, double y, double width,
                   double height);
int rend_DrawDisplayList(View* view, OutputDevice* device, VectorPicture* picture,
                         const double* rect);
int rend_DrawElement(View* view, OutputDevice* device, VectorPicture* picture,
                     DisplayElement* element, RenderState* state);
int rend_DrawPrimitive(View* view, OutputDevice* device, VectorPicture* picture,
                       Primitive* primitive, ElementAttributes* attributes, const double* rect,
                       RenderState* state);

int rend_DrawOverlays(View* view, const double* rect, int deviceIndex);
int rend_DrawOverlay(View* view, OutputDevice* device, VectorPicture* picture, const double* rect);
int rend_InitOverlayState(View* view, OutputDevice* device, VectorPicture* picture,
                          RenderState* state);
int rend_DrawElementXor(View* view, OutputDevice* device, VectorPicture* picture,
                        DisplayElement* element, const double* rect, RenderState* state);

// Slot callers: the slot's answer, 1 for a missing device or slot unless said.
int rend_CallReset(OutputDevice* device, View* view);
int rend_CallBeginPage(OutputDevice* device, View* view, RenderState* state);
int rend_EndPage(OutputDevice* device, View* view);
// Negative coordinates are taken as 0; 0 when the slot is absent.
int rend_SetClip(OutputDevice* device, const double* rect, View* view);
int rend_SetPalette(OutputDevice* device, Palette* colourTable, View* view);
int rend_BeginView(OutputDevice* device, View* view);
int rend_EndView(OutputDevice* device, View* view);
int rend_BeginOverlays(OutputDevice* device, View* view);
int rend_EndOverlays(OutputDevice* device, View* view);
