// A vector picture in memory: the display list of elements in drawing order and the
// picture-wide settings the renderer places and colours them with. The list can be filled on
// demand through the loadElements slot.
#pragma once

#include <cstdint>

#include "kernel/model/attributes.h"
#include "kernel/model/element.h"
#include "kernel/model/pattern.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/palette.h"
#include "kernel/services/list.h"
#include "kernel/services/object.h"

struct VectorPicture;
struct CgmDocument;

// The documents' progress callback: (code, context, image, extra).
using PicProgressFn = int (*)(int code, void* context, void* image, void* extra);
using PicLoadElementsFn = int (*)(VectorPicture* picture);
using PicFreeElementsFn = int (*)(VectorPicture* picture);
using PicSetLoadProgressFn = int (*)(VectorPicture* picture, PicProgressFn callback, void* context);

// Header kind OBJ_VECTOR_PICTURE; the header name is owned.
struct VectorPicture : ObjectHeader {
    PicLoadElementsFn loadElements = nullptr;
    PicFreeElementsFn freeElements = nullptr;  // empties the list and clears `loaded`
    PicSetLoadProgressFn setLoadProgress = nullptr;
    char* pictureName = nullptr;                 // owned
    double vdcExtent[4] = {0.0, 0.0, 0.0, 0.0};  // x1, y1, x2, y2 in picture units
    List* elements = nullptr;                    // of DisplayElement; each holds one reference
    Palette* palette = nullptr;                  // one reference held
    ColorSpec background;
    std::uint16_t scalingMode = 0;    // 0 abstract, 1 metric
    double metricFactor = 1.0;        // millimetres per unit in metric mode
    std::uint16_t lineWidthMode = 0;  // 0 absolute, 1 scaled
    std::uint16_t edgeWidthMode = 0;
    std::uint16_t markerSizeMode = 0;
    std::uint16_t colourSelectionMode = 0;  // 0 indexed, 1 direct
    std::int32_t visible = 1;
    std::int32_t optional = 0;
    std::int32_t elementCounter = 0;  // last sequence number handed out
    ColorSpec defaultColor{CLR_DIRECT, 0, 0, 0, 0};
    List* patterns = nullptr;  // of Pattern; each holds one reference
    std::int32_t loaded = 0;
    std::int32_t tag = 0;  // copied into every element's primitive by the builder
    ElementAttributes* lastLineAttrs = nullptr;  // one reference held
    std::int32_t fileOffset = 0;                 // where the picture is parsed again on demand
    CgmDocument* owner = nullptr;
    List* patternImages = nullptr;   // of Canvas, each listed once with one reference
    Palette* cubePalette = nullptr;  // one reference held
};

// Every operation accepts a null picture and answers as its comment says.
VectorPicture* pic_Create();
int pic_Destroy(VectorPicture* pic);
List* pic_GetElements(const VectorPicture* pic);
// Copies the four extent values; -1 when either pointer is null.
int pic_GetVdcExtent(const VectorPicture* pic, double* out);
Palette* pic_GetPalette(const VectorPicture* pic);
int pic_SetPalette(VectorPicture* pic, Palette* palette);
int pic_ReleasePalette(VectorPicture* pic);
int pic_GetBackgroundColor(const VectorPicture* pic, ColorSpec* out);
// Runs loadElements; -1 without a picture or a slot.
int pic_Load(VectorPicture* pic);
int pic_IsLoaded(const VectorPicture* pic);
// The list takes over the caller's reference; on -1 the element stays with the caller.
int pic_AddElement(VectorPicture* pic, DisplayElement* element);
int pic_GetLineWidthMode(const VectorPicture* pic);
int pic_GetEdgeWidthMode(const VectorPicture* pic);
int pic_GetMarkerSizeMode(const VectorPicture* pic);
int pic_IsMetric(const VectorPicture* pic);
// The extent in millimetres for a metric picture, else as stored.
int pic_GetMetricExtent(const VectorPicture* pic, double* out);
double pic_GetMetricFactor(const VectorPicture* pic);
int pic_IsVisible(const VectorPicture* pic);
int pic_IsOptional(const VectorPicture* pic);
int pic_NextElementNumber(VectorPicture* pic);
// Keeps one Pattern per distinct fill: answers the listed equal one (releasing the given one)
// or lists the given one, which hands its reference to the list.
Pattern* pic_InternPattern(VectorPicture* pic, Pattern* pattern);
// Lists the canvas once, adding a reference the first time.
Canvas* pic_AddPatternImage(VectorPicture* pic, Canvas* canvas);
List* pic_GetPatternImages(const VectorPicture* pic);
int pic_GetDefaultColor(const VectorPicture* pic, ColorSpec* out);
// 0 when it made the 6x6x6 cube palette now, 1 when it had one already (and for null).
int pic_MakeCubePalette(VectorPicture* pic);
Palette* pic_GetCubePalette(const VectorPicture* pic);
