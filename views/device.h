// Output devices of a view: the driver's table of function slots numbered by DRV_ codes, the
// per-device record the renderer draws through, registration and the device accessors.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"
#include "views/render_state.h"

struct Canvas;
struct Font;
struct FontCache;
struct OutputDevice;
struct Palette;
struct PictureDisplay;
struct TextBlock;
struct View;

constexpr int DRV_SLOT_COUNT = 300;
constexpr int VIEW_MAX_DEVICES = 20;

// Slot numbers; no other number is ever filled or called.
enum DriverSlot : int {
    DRV_RESET = 10,
    DRV_BEGIN_PAGE = 11,
    DRV_END_PAGE = 12,
    DRV_SET_CLIP = 13,
    DRV_SET_PALETTE = 14,
    DRV_MARK_CIRCLE = 15,
    DRV_MARK_SQUARE = 16,
    DRV_BEGIN_OVERLAYS = 17,
    DRV_END_OVERLAYS = 18,
    DRV_SET_XOR = 19,
    DRV_POLYLINE = 20,
    DRV_DISJOINT_POLYLINE = 21,
    DRV_POLYMARKER = 22,
    DRV_TEXT = 23,
    DRV_RESTRICTED_TEXT = 24,
    DRV_APPEND_TEXT = 25,
    DRV_POLYGON = 26,
    DRV_POLYGON_SET = 27,
    DRV_RECTANGLE = 30,
    DRV_CIRCLE = 31,
    DRV_ARC_3PT = 32,
    DRV_ARC_3PT_CLOSE = 33,
    DRV_ARC_CENTRE = 34,
    DRV_ARC_CENTRE_CLOSE = 35,
    DRV_ELLIPSE = 36,
    DRV_ELLIPTICAL_ARC = 37,
    DRV_ELLIPTICAL_ARC_CLOSE = 38,
    DRV_IMAGE = 80,
    DRV_IMAGE_MAPPED = 82,
    DRV_IMAGE_STRETCH = 83,
    DRV_DEVICE_TEXT = 85,
    DRV_TEXT_BOX = 86,
    DRV_BEGIN_VIEW = 98,
    DRV_END_VIEW = 99,
    DRV_LINE_TYPE = 101,
    DRV_LINE_WIDTH = 102,
    DRV_LINE_COLOUR = 103,
    DRV_MARKER_TYPE = 104,
    DRV_MARKER_SIZE = 105,
    DRV_MARKER_COLOUR = 106,
    DRV_TEXT_FONT = 107,
    DRV_CHAR_EXPANSION = 108,
    DRV_CHAR_SPACING = 109,
    DRV_TEXT_COLOUR = 110,
    DRV_CHAR_HEIGHT = 111,
    DRV_CHAR_ORIENTATION = 112,
    DRV_TEXT_PATH = 113,
    DRV_TEXT_ALIGNMENT = 114,
    DRV_INTERIOR_STYLE = 117,
    DRV_FILL_COLOUR = 118,
    DRV_HATCH_INDEX = 119,
    DRV_PATTERN_INDEX = 120,
    DRV_EDGE_TYPE = 121,
    DRV_EDGE_WIDTH = 122,
    DRV_EDGE_COLOUR = 123,
    DRV_EDGE_VISIBILITY = 124,
    DRV_PATTERN_SIZE = 127,
    DRV_TRANSPARENCY = 128,
    DRV_AUXILIARY_COLOUR = 129,
    DRV_LINE_MODE = 130,
    DRV_STRING = 201,
    DRV_POINT = 203,
    DRV_PREPARE_FONT = 205,
};

// The calling forms of the slots: (view, device, arguments...). Points are device pixels,
// colours three words red, green, blue, rectangles four doubles x0, y0, x1, y1. A drawing slot
// answers 0 when it drew the item.
using DrvPlainFn = int (*)(View* view, OutputDevice* device);
using DrvViewOnlyFn = int (*)(View* view);
using DrvIntFn = int (*)(View* view, OutputDevice* device, int value);
using DrvDoubleFn = int (*)(View* view, OutputDevice* device, double value);
using DrvColourFn = int (*)(View* view, OutputDevice* device, const std::int32_t* rgb);
using DrvPointFn = int (*)(View* view, OutputDevice* device, const Point* point);
using DrvFontFn = int (*)(View* view, OutputDevice* device, Font* font);
using DrvBeginPageFn = int (*)(View* view, OutputDevice* device, double x, double y, double width,
                               double height, RenderState* state);
using DrvClipFn = int (*)(View* view, OutputDevice* device, const double* rect);
using DrvPaletteFn = int (*)(View* view, OutputDevice* device, Palette* palette);
using DrvPointsFn = int (*)(View* view, OutputDevice* device, const Point* points, int n,
                            RenderState* state);
using DrvTextFn = int (*)(View* view, OutputDevice* device, int a, int b, int c);
using DrvRestrictedTextFn = int (*)(View* view, OutputDevice* device, const Point* position, int a,
                                    int b, double d, int e, int f);
using DrvAppendTextFn = int (*)(View* view, OutputDevice* device, int a, int b);
using DrvPolygonSetFn = int (*)(View* view, OutputDevice* device, const Point* points,
                                const int* edgeFlags, int n, RenderState* state);
using DrvRectangleFn = int (*)(View* view, OutputDevice* device, const Point* corner1,
                               const Point* corner2, RenderState* state);
using DrvCircleFn = int (*)(View* view, OutputDevice* device, const Point* centre, double radius,
                            RenderState* state);
using DrvArc3PtFn = int (*)(View* view, OutputDevice* device, const Point* p1, const Point* p2,
                            const Point* p3, RenderState* state);
using DrvArc3PtCloseFn = int (*)(View* view, OutputDevice* device, const Point* p1, const Point* p2,
                                 const Point* p3, int closeType, RenderState* state);
using DrvArcCentreFn = int (*)(View* view, OutputDevice* device, const Point* centre, double startX,
                               double startY, double endX, double endY, double radius,
                               RenderState* state);
using DrvArcCentreCloseFn = int (*)(View* view, OutputDevice* device, const Point* centre,
                                    double startX, double startY, double endX, double endY,
                                    double radius, int closeType, RenderState* state);
using DrvEllipseFn = int (*)(View* view, OutputDevice* device, const Point* centre,
                             const Point* diameter1, const Point* diameter2, RenderState* state);
using DrvEllipticalArcFn = int (*)(View* view, OutputDevice* device, const Point* centre,
                                   const Point* diameter1, const Point* diameter2, double startX,
                                   double startY, double endX, double endY, RenderState* state);
using DrvEllipticalArcCloseFn = int (*)(View* view, OutputDevice* device, const Point* centre,
                                        const Point* diameter1, const Point* diameter2,
                                        double startX, double startY, double endX, double endY,
                                        int closeType, RenderState* state);
using DrvImageFn = int (*)(View* view, OutputDevice* device, Canvas* image,
                           const Point* destination);
using DrvImageMappedFn = int (*)(View* view, OutputDevice* device, Canvas* image,
                                 const Point* corner1, const Point* corner2, const Point* corner3);
// Source x, y, width, height, destination width, height; origin is two doubles.
using DrvImageStretchFn = int (*)(View* view, OutputDevice* device, Canvas* image, int srcX,
                                  int srcY, int srcWidth, int srcHeight, int dstWidth,
                                  int dstHeight, int rotation, int vflip, const double* origin);
using DrvDeviceTextFn = int (*)(View* view, OutputDevice* device, int character,
                                const Point* position, double* advanceX, double* advanceY,
                                RenderState* state);
using DrvTextBoxFn = int (*)(View* view, OutputDevice* device, const char* text,
                             const Point* position, RenderState* state);
using DrvOrientationFn = int (*)(View* view, OutputDevice* device, const Point* up,
                                 const Point* base);
using DrvAlignmentFn = int (*)(View* view, OutputDevice* device, int horizontal, int vertical,
                               double a, double b);
using DrvVectorsFn = int (*)(View* view, OutputDevice* device, const Point* first,
                             const Point* second);
using DrvStringFn = int (*)(View* view, OutputDevice* device, TextBlock* block);
using DrvPointStateFn = int (*)(View* view, OutputDevice* device, const Point* point,
                                RenderState* state);

// The calling form of each slot number.
template <int Slot>
struct DrvSlotType;
#define QV_DRV_SLOT_TYPE(slot, fn) \
    template <>                    \
    struct DrvSlotType<slot> {     \
        using Fn = fn;             \
    }
QV_DRV_SLOT_TYPE(DRV_RESET, DrvPlainFn);
QV_DRV_SLOT_TYPE(DRV_BEGIN_PAGE, DrvBeginPageFn);
QV_DRV_SLOT_TYPE(DRV_END_PAGE, DrvPlainFn);
QV_DRV_SLOT_TYPE(DRV_SET_CLIP, DrvClipFn);
QV_DRV_SLOT_TYPE(DRV_SET_PALETTE, DrvPaletteFn);
QV_DRV_SLOT_TYPE(DRV_MARK_CIRCLE, DrvPointFn);
QV_DRV_SLOT_TYPE(DRV_MARK_SQUARE, DrvPointFn);
QV_DRV_SLOT_TYPE(DRV_BEGIN_OVERLAYS, DrvViewOnlyFn);
QV_DRV_SLOT_TYPE(DRV_END_OVERLAYS, DrvPlainFn);
QV_DRV_SLOT_TYPE(DRV_SET_XOR, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_POLYLINE, DrvPointsFn);
QV_DRV_SLOT_TYPE(DRV_DISJOINT_POLYLINE, DrvPointsFn);
QV_DRV_SLOT_TYPE(DRV_POLYMARKER, DrvPointsFn);
QV_DRV_SLOT_TYPE(DRV_TEXT, DrvTextFn);
QV_DRV_SLOT_TYPE(DRV_RESTRICTED_TEXT, DrvRestrictedTextFn);
QV_DRV_SLOT_TYPE(DRV_APPEND_TEXT, DrvAppendTextFn);
QV_DRV_SLOT_TYPE(DRV_POLYGON, DrvPointsFn);
QV_DRV_SLOT_TYPE(DRV_POLYGON_SET, DrvPolygonSetFn);
QV_DRV_SLOT_TYPE(DRV_RECTANGLE, DrvRectangleFn);
QV_DRV_SLOT_TYPE(DRV_CIRCLE, DrvCircleFn);
QV_DRV_SLOT_TYPE(DRV_ARC_3PT, DrvArc3PtFn);
QV_DRV_SLOT_TYPE(DRV_ARC_3PT_CLOSE, DrvArc3PtCloseFn);
QV_DRV_SLOT_TYPE(DRV_ARC_CENTRE, DrvArcCentreFn);
QV_DRV_SLOT_TYPE(DRV_ARC_CENTRE_CLOSE, DrvArcCentreCloseFn);
QV_DRV_SLOT_TYPE(DRV_ELLIPSE, DrvEllipseFn);
QV_DRV_SLOT_TYPE(DRV_ELLIPTICAL_ARC, DrvEllipticalArcFn);
QV_DRV_SLOT_TYPE(DRV_ELLIPTICAL_ARC_CLOSE, DrvEllipticalArcCloseFn);
QV_DRV_SLOT_TYPE(DRV_IMAGE, DrvImageFn);
QV_DRV_SLOT_TYPE(DRV_IMAGE_MAPPED, DrvImageMappedFn);
QV_DRV_SLOT_TYPE(DRV_IMAGE_STRETCH, DrvImageStretchFn);
QV_DRV_SLOT_TYPE(DRV_DEVICE_TEXT, DrvDeviceTextFn);
QV_DRV_SLOT_TYPE(DRV_TEXT_BOX, DrvTextBoxFn);
QV_DRV_SLOT_TYPE(DRV_BEGIN_VIEW, DrvPlainFn);
QV_DRV_SLOT_TYPE(DRV_END_VIEW, DrvPlainFn);
QV_DRV_SLOT_TYPE(DRV_LINE_TYPE, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_LINE_WIDTH, DrvDoubleFn);
QV_DRV_SLOT_TYPE(DRV_LINE_COLOUR, DrvColourFn);
QV_DRV_SLOT_TYPE(DRV_MARKER_TYPE, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_MARKER_SIZE, DrvDoubleFn);
QV_DRV_SLOT_TYPE(DRV_MARKER_COLOUR, DrvColourFn);
QV_DRV_SLOT_TYPE(DRV_TEXT_FONT, DrvFontFn);
QV_DRV_SLOT_TYPE(DRV_CHAR_EXPANSION, DrvDoubleFn);
QV_DRV_SLOT_TYPE(DRV_CHAR_SPACING, DrvDoubleFn);
QV_DRV_SLOT_TYPE(DRV_TEXT_COLOUR, DrvColourFn);
QV_DRV_SLOT_TYPE(DRV_CHAR_HEIGHT, DrvDoubleFn);
QV_DRV_SLOT_TYPE(DRV_CHAR_ORIENTATION, DrvOrientationFn);
QV_DRV_SLOT_TYPE(DRV_TEXT_PATH, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_TEXT_ALIGNMENT, DrvAlignmentFn);
QV_DRV_SLOT_TYPE(DRV_INTERIOR_STYLE, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_FILL_COLOUR, DrvColourFn);
QV_DRV_SLOT_TYPE(DRV_HATCH_INDEX, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_PATTERN_INDEX, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_EDGE_TYPE, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_EDGE_WIDTH, DrvDoubleFn);
QV_DRV_SLOT_TYPE(DRV_EDGE_COLOUR, DrvColourFn);
QV_DRV_SLOT_TYPE(DRV_EDGE_VISIBILITY, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_PATTERN_SIZE, DrvVectorsFn);
QV_DRV_SLOT_TYPE(DRV_TRANSPARENCY, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_AUXILIARY_COLOUR, DrvColourFn);
QV_DRV_SLOT_TYPE(DRV_LINE_MODE, DrvIntFn);
QV_DRV_SLOT_TYPE(DRV_STRING, DrvStringFn);
QV_DRV_SLOT_TYPE(DRV_POINT, DrvPointStateFn);
QV_DRV_SLOT_TYPE(DRV_PREPARE_FONT, DrvFontFn);
#undef QV_DRV_SLOT_TYPE

// A slot's function is stored untyped and called only through the form of its slot number
// (dev_SetSlot / dev_GetSlot below convert both ways).
using DriverFn = void (*)();

struct DriverTable {
    DriverFn slots[DRV_SLOT_COUNT] = {};
};

struct DevicePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct DeviceSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct DeviceResolution {
    double x = 1.0;  // device pixels per millimetre
    double y = 1.0;
};

// One per registered device, kept inside the view.
struct OutputDevice {
    DevicePoint origin;  // top-left of the drawing area inside the window (the centring offset)
    DeviceSize drawSize;
    void* driverContext = nullptr;  // the driver's own record
    std::int32_t mirrorX = 0;
    std::int32_t mirrorY = 0;
    std::int32_t painted = 0;   // painted since the last layout change
    std::int32_t painting = 0;  // a paint is in progress
    DriverTable* driverTable = nullptr;
    double scaleX = 0.0;  // device pixels per picture unit along the axis showing picture x
    double scaleY = 0.0;
    DeviceSize windowSize;
    DeviceResolution resolution;
    std::int32_t changed = 0;  // the next page start resets the driver
    DevicePoint scrollOffset;  // added to origin
    double scaledSizeFactor = 1.0;
    std::int32_t directionX = 0;
    std::int32_t directionY = 0;
    FontCache* fontCache = nullptr;
    std::int32_t rotation = 0;
    std::int32_t vflip = 0;
    std::int32_t primitivesOff = 0;
    PictureDisplay* display = nullptr;
    double* visibleWindow = nullptr;                 // the window of the view's current zoom level
    double pictureExtent[4] = {0.0, 0.0, 0.0, 0.0};  // min x, min y, max x, max y
    RenderState lastState;
    std::int32_t actualSize = 0;
    double minDeviceTextSize = 2.0;
};

// Null when memory runs out.
DriverTable* dev_CreateDriverTable();
// Slot numbers outside 0..DRV_SLOT_COUNT - 1 are ignored.
void dev_SetDriverSlot(DriverTable* table, DriverFn function, int slot);
// Null for an empty slot, a null table or a number outside the table.
DriverFn dev_GetDriverSlot(const DriverTable* table, int slot);
void dev_DestroyDriverTable(DriverTable* table);

template <int Slot>
void dev_SetSlot(DriverTable* table, typename DrvSlotType<Slot>::Fn function) {
    dev_SetDriverSlot(table, reinterpret_cast<DriverFn>(function), Slot);
}

template <int Slot>
typename DrvSlotType<Slot>::Fn dev_GetSlot(const DriverTable* table) {
    return reinterpret_cast<typename DrvSlotType<Slot>::Fn>(dev_GetDriverSlot(table, Slot));
}

template <int Slot>
typename DrvSlotType<Slot>::Fn dev_GetSlot(const OutputDevice* device) {
    return device ? dev_GetSlot<Slot>(device->driverTable) : nullptr;
}

// The new device's index, which becomes current; -1 when all VIEW_MAX_DEVICES are in use, and
// 0 with nothing done for a null view or table (as every device operation answers for them).
int dev_Register(View* view, DriverTable* table, void* context);
// The table is not freed: take it first with dev_GetDriverTable.
int dev_Unregister(View* view, int index);
// Selects the device; null for an index outside the registered range.
DriverTable* dev_GetDriverTable(View* view, int index);
int dev_SetDriverContext(View* view, int index, void* context);
void* dev_GetDriverContext(const OutputDevice* device);
void* dev_GetDriverContextAt(View* view, int index);

// 1 and nothing changed for an index above the highest registered one.
int view_SelectDevice(View* view, int index);
// Null for a null view or an index outside the registered range.
OutputDevice* view_GetDevice(View* view, int index);
OutputDevice* view_GetCurrentDevice(View* view);
int view_GetCurrentDeviceIndex(const View* view);

// Size and position accessors answer 1 (outputs untouched unless said) for a missing device.
int dev_GetDrawSize(const OutputDevice* device, int* width, int* height);
int view_GetDrawSize(View* view, int* width, int* height);
int view_GetDrawSizeOn(View* view, int index, int* width, int* height);
// Zeros for a null device.
int dev_GetWindowSize(const OutputDevice* device, int* width, int* height);
int view_GetWindowSize(View* view, int* width, int* height);
int view_GetWindowSizeOn(View* view, int index, int* width, int* height);
int dev_SetWindowSize(OutputDevice* device, int width, int height);
// origin plus scrollOffset: where the picture's drawing area starts on the device.
int dev_GetOrigin(const OutputDevice* device, int* x, int* y);
int view_GetDeviceOrigin(View* view, int* x, int* y);
int view_GetDeviceOriginOn(View* view, int index, int* x, int* y);
// Truncated toward zero.
int view_SetDeviceScroll(View* view, int index, double x, double y);
// (origin x, origin y, origin x + width, origin y + height); x and y exchanged at 90 and 270.
int view_GetDrawRect(View* view, double* x0, double* y0, double* x1, double* y1);
int view_GetDrawRectOn(View* view, int index, double* x0, double* y0, double* x1, double* y1);

// Dots per inch in, pixels per millimetre kept.
int view_SetDeviceResolution(View* view, double x, double y);
int view_SetDeviceResolutionOn(View* view, int index, double x, double y);

// Setters answer the previous value; all answer 0 for a missing device.
int view_SetPainting(View* view, int on);
int view_SetPaintingOn(View* view, int index, int on);
int view_SetPainted(View* view, int on);
int view_SetPaintedOn(View* view, int index, int on);
int view_IsPainting(View* view);
int view_IsPaintingOn(View* view, int index);
int view_IsPainted(View* view);
int view_IsPaintedOn(View* view, int index);
