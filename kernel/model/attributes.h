// How a display element is drawn: reference-counted attribute records, one payload per element
// kind (line, edge and fill settings, text, cell image, marker, clip state, raw escape data),
// and the colour value used throughout the picture model.
#pragma once

#include <cstdint>

#include "kernel/model/pattern.h"
#include "kernel/model/point_list.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/object.h"

// A colour given by its palette index or by its components; producers fill all five words.
// A default-made one is all zero (no mode).
enum ColorMode : std::int32_t {
    CLR_INDEXED = 2000,
    CLR_DIRECT = 2001,
};

struct ColorSpec {
    std::int32_t mode = 0;
    std::int32_t index = 0;
    std::int32_t red = 0;  // 0..255
    std::int32_t green = 0;
    std::int32_t blue = 0;
};
static_assert(sizeof(ColorSpec) == 5 * sizeof(std::int32_t), "a colour is five i32");

// Which drawing routine takes the element.
enum ElementKind : std::int32_t {
    ELEM_NONE = 0,
    ELEM_GRAPHIC = 1,
    ELEM_TEXT = 2,
    ELEM_POINT = 3,
    ELEM_IMAGE = 4,
    ELEM_MARKER = 5,
    ELEM_CLIP = 6,
    ELEM_ESCAPE = 7,
    ELEM_MESSAGE = 8,
    ELEM_APPDATA = 9,
};

// Interior styles (the CGM ones); hatches 1 to 6 are FILL_HATCH1 + index - 1.
enum FillStyle : std::int32_t {
    FILL_EMPTY = 0,
    FILL_SOLID = 1,
    FILL_HATCH1 = 2,
    FILL_HOLLOW = 9,
    FILL_PATTERN = 10,
};

// Header of every attribute record: the object header (kind word 0, no name, destroy releases),
// then the element kind and the count of holders, which starts at 0.
struct ElementAttributes : ObjectHeader {
    std::int32_t kind = ELEM_NONE;
    std::int32_t refCount = 0;
};

struct GraphicAttributes : ElementAttributes {
    std::int32_t lineType = 1;  // 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot
    double lineWidth = 0.0;     // scaled or absolute, as the picture's width mode says
    std::int32_t lineEnds = 0;  // 0 none, 1 start, 2 end, 3 both
    double lineEndSize = 0.0;   // picture units
    std::int32_t interiorStyle = FILL_EMPTY;
    std::int32_t edgeVisible = 1;
    ColorSpec lineColor{CLR_DIRECT, 0, 0, 0, 0};
    ColorSpec fillColor{CLR_DIRECT, 0, 0, 0, 0};
    ColorSpec auxColor{CLR_DIRECT, 0, 0, 0, 0};
    std::int32_t transparency = 1;
    std::int32_t fillExtra[4] = {0, 0, 0, 0};
    PointList* lineEndSymbol = nullptr;  // one reference held; null draws an arrowhead
    Pattern* pattern = nullptr;          // one reference held
};

struct TextBlock;

struct TextAttributes : ElementAttributes {
    TextBlock* textBlock = nullptr;  // owned
};

struct PointAttributes : ElementAttributes {
    char* label = nullptr;  // owned
};

struct ImageAttributes : ElementAttributes {
    Canvas* image = nullptr;          // one reference held
    std::uint16_t cellMode = 0;       // 0 run-length, 1 packed
    std::uint16_t cellPrecision = 0;  // bits per colour of the cell data
};

struct MarkerAttributes : ElementAttributes {
    std::int32_t markerType = 0;
    double markerSize = 0.0;
    ColorSpec markerColor{CLR_DIRECT, 0, 0, 0, 0};
};

struct ClipAttributes : ElementAttributes {
    std::int32_t indicator = 0;  // 1 clipping on with the element's rectangle, 0 off
};

struct EscapeAttributes : ElementAttributes {
    std::int32_t escapeId = 0;
    char* data = nullptr;  // owned
};

struct MessageAttributes : ElementAttributes {
    std::int32_t action = 0;
    char* text = nullptr;  // owned
};

struct AppDataAttributes : ElementAttributes {
    std::int32_t identifier = 0;
    char* data = nullptr;  // owned
};

// Constructors: every new record has no references; null when no memory.
GraphicAttributes* attr_NewGraphic();
MarkerAttributes* attr_NewMarker();
TextAttributes* attr_AllocText();
ImageAttributes* attr_AllocImage();
// Takes over the caller's reference to the canvas.
ImageAttributes* attr_NewImage(Canvas* canvas);
ClipAttributes* attr_AllocClip();
ClipAttributes* attr_NewClip(std::int32_t indicator);
EscapeAttributes* attr_AllocEscape();
// The strings are copied.
EscapeAttributes* attr_NewEscape(std::int32_t id, const char* data);
MessageAttributes* attr_AllocMessage();
MessageAttributes* attr_NewMessage(std::int32_t action, const char* text);
AppDataAttributes* attr_AllocAppData();
AppDataAttributes* attr_NewAppData(std::int32_t identifier, const char* data);

int attr_InitHeader(ElementAttributes* attributes, std::int32_t kind);

int attr_AddRef(ElementAttributes* attributes);
// One holder less; below one the payload and the record are freed. Kinds outside 1..9 are
// left alone.
int attr_Release(ElementAttributes* attributes);
// A copy with no references: shared payloads (symbol, pattern) gain a reference, strings and
// cell images are duplicated. Null for null, an unknown kind or no memory.
ElementAttributes* attr_Clone(const ElementAttributes* attributes);

// Getters of the graphic and marker settings; any out-pointer may be null. Records of another
// kind are left unread.
int attr_GetLineAttrs(const ElementAttributes* attributes, std::int32_t* lineType,
                      ColorSpec* lineColor, double* lineWidth, std::int32_t* edgeVisible,
                      std::int32_t* transparency, ColorSpec* auxColor);
int attr_GetFillAttrs(const ElementAttributes* attributes, std::int32_t* interiorStyle,
                      ColorSpec* fillColor, Pattern** pattern, std::int32_t* fillExtra,
                      std::int32_t* transparency, ColorSpec* auxColor);
int attr_GetMarkerAttrs(const ElementAttributes* attributes, std::int32_t* markerType,
                        ColorSpec* markerColor, double* markerSize);

// 1 when an element of these attributes paints an interior.
int attr_IsFilled(const ElementAttributes* attributes);
