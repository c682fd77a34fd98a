// The attribute state of a CGM metafile: the default and current attribute records (precisions,
// modes, extents, bundles, patterns, colour table, font lists), their defaults, the copy made at
// BEGIN PICTURE, colour resolution, METAFILE DEFAULTS REPLACEMENT and the attribute queries.
#pragma once

#include <cstdint>

#include "kernel/model/attributes.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/list.h"

struct CgmInterpreter;

// A point, a vector or a pair of reals in VDC.
struct CgmPoint {
    double x = 0.0;
    double y = 0.0;
};

// Two corners in VDC: the VDC extent and the clip rectangle.
struct CgmExtent {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
};

// REAL PRECISION and VDC REAL PRECISION: form 0 floating point, 1 fixed point.
struct CgmRealPrecision {
    std::int32_t form = 0;
    std::int32_t width = 0;
    std::int32_t fraction = 0;
};

// One colour table entry: red, green, blue as the file gave them (not scaled).
using CgmRgb = std::int32_t[3];

constexpr int CGM_BUNDLE_ENTRIES = 257;   // bundle indexes 0 to 256
constexpr int CGM_BUNDLE_DEFAULTS = 20;   // entries 0 to 19 get defaults
constexpr int CGM_BUNDLE_COPIED = 256;    // entries copied at BEGIN PICTURE
constexpr int CGM_PATTERN_ENTRIES = 257;  // patternTableCapacity
constexpr int CGM_PATTERN_DEFINED = 65;   // entries 0 to 64 are cleared, copied and freed
constexpr int CGM_COLOUR_TABLE_INITIAL = 802;
constexpr int CGM_COLOUR_TABLE_COPIED = 801;
constexpr int CGM_COLOUR_TABLE_GROWTH = 20;
// The largest colour table a file can make grow to (COLOUR TABLE indexes are untrusted).
constexpr int CGM_COLOUR_TABLE_MAX = 1 << 20;

// Aspect source flags in ISO 8632-1 order.
enum CgmAspectSource : int {
    ASF_LINE_TYPE = 0,
    ASF_LINE_WIDTH = 1,
    ASF_LINE_COLOUR = 2,
    ASF_MARKER_TYPE = 3,
    ASF_MARKER_SIZE = 4,
    ASF_MARKER_COLOUR = 5,
    ASF_TEXT_FONT_INDEX = 6,
    ASF_TEXT_PRECISION = 7,
    ASF_CHARACTER_EXPANSION = 8,
    ASF_CHARACTER_SPACING = 9,
    ASF_TEXT_COLOUR = 10,
    ASF_INTERIOR_STYLE = 11,
    ASF_FILL_COLOUR = 12,
    ASF_HATCH_INDEX = 13,
    ASF_PATTERN_INDEX = 14,
    ASF_EDGE_TYPE = 15,
    ASF_EDGE_WIDTH = 16,
    ASF_EDGE_COLOUR = 17,
    ASF_COUNT = 18,
};

struct CgmLineBundle {
    std::int32_t lineType = 0;
    double widthAbsolute = 0.0;
    double widthScaled = 0.0;
    ColorSpec colour{CLR_DIRECT, 0, 0, 0, 0};
};

struct CgmMarkerBundle {
    std::int32_t markerType = 0;
    double sizeAbsolute = 0.0;
    double sizeScaled = 0.0;
    ColorSpec colour{CLR_DIRECT, 0, 0, 0, 0};
};

struct CgmTextBundle {
    std::int32_t fontIndex = 0;
    std::int32_t precision = 0;
    double expansion = 0.0;
    double spacing = 0.0;
    ColorSpec colour{CLR_DIRECT, 0, 0, 0, 0};
};

struct CgmFillBundle {
    std::int32_t interiorStyle = 0;
    std::int32_t hatchIndex = 0;
    std::int32_t patternIndex = 0;
    std::int32_t spare = 0;
    ColorSpec colour{CLR_DIRECT, 0, 0, 0, 0};
};

struct CgmEdgeBundle {
    std::int32_t edgeType = 0;
    double widthAbsolute = 0.0;
    double widthScaled = 0.0;
    ColorSpec colour{CLR_DIRECT, 0, 0, 0, 0};
};

struct CgmPatternEntry {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::int32_t localColourPrecision = 0;
    void* pixelData = nullptr;  // owned (mem_Alloc); nothing fills it
    Canvas* canvas = nullptr;   // one reference held
};

struct CgmCharacterSet {
    std::int32_t type = 0;        // 0 to 4
    char* designation = nullptr;  // owned
};

struct CgmAttributes {
    // Metafile descriptor (written into `defaults` only).
    std::int32_t metafileVersion = 0;
    char* metafileName = nullptr;         // owned
    char* metafileDescription = nullptr;  // owned
    std::int32_t vdcType = 0;             // 0 integer, 1 real
    std::int32_t integerPrecision = 0;
    CgmRealPrecision realPrecision;
    std::int32_t indexPrecision = 0;
    std::int32_t colourPrecision = 0;
    std::int32_t colourIndexPrecision = 0;
    std::int32_t maxColourIndex = 0;
    std::int32_t colourValueMin[3] = {0, 0, 0};
    std::int32_t colourValueMax[3] = {0, 0, 0};
    std::int32_t spare = 0;
    List* fontList = nullptr;          // owned strings
    List* characterSetList = nullptr;  // owned CgmCharacterSet records
    std::int32_t characterCodingAnnouncer = 0;

    // Picture descriptor.
    std::int32_t scalingMode = 0;
    double metricScaleFactor = 0.0;
    std::int32_t colourSelectionMode = 0;  // 0 indexed, 1 direct
    std::int32_t lineWidthMode = 0;        // 0 absolute, 1 scaled
    std::int32_t markerSizeMode = 0;
    std::int32_t edgeWidthMode = 0;
    CgmExtent vdcExtent;
    ColorSpec backgroundColour;

    // Control.
    std::int32_t vdcIntegerPrecision = 0;
    CgmRealPrecision vdcRealPrecision;
    ColorSpec auxiliaryColour;
    std::int32_t transparency = 0;
    CgmExtent clipRectangle;
    // CLIP RECTANGLE was given; until then the clip rectangle is the VDC extent in force.
    std::int32_t clipRectangleGiven = 0;
    std::int32_t clipIndicator = 0;

    // Line.
    CgmLineBundle* lineBundles = nullptr;  // CGM_BUNDLE_ENTRIES, owned
    std::int32_t lineBundleIndex = 0;
    std::int32_t lineType = 0;
    double lineWidthAbsolute = 0.0;
    double lineWidthScaled = 0.0;
    ColorSpec lineColour;

    // Marker.
    CgmMarkerBundle* markerBundles = nullptr;
    std::int32_t markerBundleIndex = 0;
    std::int32_t markerType = 0;
    double markerSizeAbsolute = 0.0;
    double markerSizeScaled = 0.0;
    ColorSpec markerColour;

    // Text.
    CgmTextBundle* textBundles = nullptr;
    std::int32_t textBundleIndex = 0;
    std::int32_t textFontIndex = 0;
    std::int32_t textPrecision = 0;
    double characterExpansion = 0.0;
    double characterSpacing = 0.0;
    ColorSpec textColour;
    double characterHeight = 0.0;
    CgmPoint upVector;
    CgmPoint baseVector;
    std::int32_t textPath = 0;
    std::int32_t horizontalAlignment = 0;
    std::int32_t verticalAlignment = 0;
    double continuousHorizontalAlignment = 0.0;
    double continuousVerticalAlignment = 0.0;
    std::int32_t characterSetIndex = 0;
    std::int32_t alternateCharacterSetIndex = 0;

    // Fill.
    CgmFillBundle* fillBundles = nullptr;
    std::int32_t fillBundleIndex = 0;
    std::int32_t interiorStyle = 0;
    ColorSpec fillColour;
    std::int32_t hatchIndex = 0;
    std::int32_t patternIndex = 0;

    // Edge.
    CgmEdgeBundle* edgeBundles = nullptr;
    std::int32_t edgeBundleIndex = 0;
    std::int32_t edgeType = 0;
    double edgeWidthAbsolute = 0.0;
    double edgeWidthScaled = 0.0;
    ColorSpec edgeColour;
    std::int32_t edgeVisibility = 0;

    CgmPoint fillReferencePoint;
    CgmPatternEntry* patternTable = nullptr;  // patternTableCapacity entries, owned
    CgmPoint patternWidthVector;
    CgmPoint patternHeightVector;
    CgmRgb* colourTable = nullptr;              // colourTableCapacity entries, owned
    std::int32_t* aspectSourceFlags = nullptr;  // ASF_COUNT, owned
    std::int32_t colourTableCapacity = 0;
    std::int32_t patternTableCapacity = 0;
    std::int32_t colourTableCount = 0;
};

// Records.
CgmAttributes* cgm_AllocAttributes();
CgmAttributes* cgm_CreateAttributes();
void cgm_ClearAttributes(CgmAttributes* attrs);
void cgm_DestroyAttributes(CgmAttributes* attrs);

// Defaults; all write the default record of the interpreter.
void cgm_ApplyDefaults(CgmInterpreter* interp, int realVdc);
void cgm_SetDescriptorDefaults(CgmInterpreter* interp, int realVdc);
void cgm_SetPictureDefaults(CgmInterpreter* interp, int realVdc);
void cgm_SetControlDefaults(CgmInterpreter* interp);
void cgm_SetAttributeDefaults(CgmInterpreter* interp);

// The copy at BEGIN PICTURE (and cgm_SeekPicture).
void cgm_CopyDefaultsToCurrent(CgmInterpreter* interp);
void cgm_CopyDescriptorDefaults(CgmInterpreter* interp);
void cgm_CopyPictureDescriptorDefaults(CgmInterpreter* interp);
void cgm_CopyControlDefaults(CgmInterpreter* interp);
void cgm_CopyAttributeDefaults(CgmInterpreter* interp);

// Colours. An `rgb` argument is three i32: red, green, blue.
void cgm_NormalizeColour(CgmInterpreter* interp, ColorSpec* colour);
// A component of the file as 0..255: (c - min) x 255 / (max - min), truncated and clamped, 0
// for an empty range. Components are unsigned at every precision: the stored words (the file's
// bits in an int) are taken as such.
std::int32_t cgm_ScaleComponent(std::int32_t c, std::int32_t min, std::int32_t max);
// Whether a component of the file lies within an extent, compared unsigned.
bool cgm_ComponentInExtent(std::int32_t c, std::int32_t min, std::int32_t max);
void cgm_LookupColour(const CgmAttributes* attrs, int index, std::int32_t* rgb);
// Grows the table to index + 20 entries when needed (up to CGM_COLOUR_TABLE_MAX); an index
// outside that is dropped like an entry the table cannot grow for.
void cgm_SetColourTableEntry(CgmAttributes* attrs, int index, const std::int32_t* rgb);
// A new array (mem_Free it) of colourTableCount palette indexes; null when out of memory.
int* cgm_MapColourTable(CgmInterpreter* interp);

// Bundle selection. An index outside 0 to 256 is stored as the bundle index, but no entry is
// copied from it (the tables have 257 entries).
void cgm_SelectLineBundle(CgmAttributes* attrs, int index);
void cgm_SelectMarkerBundle(CgmAttributes* attrs, int index);
void cgm_SelectTextBundle(CgmAttributes* attrs, int index);
void cgm_SelectFillBundle(CgmAttributes* attrs, int index);
void cgm_SelectEdgeBundle(CgmAttributes* attrs, int index);
// The entry a value with an aspect source flag goes to: the bundle entry selected by the
// record's bundle index, or null when that index is outside the table (the value is then
// dropped).
CgmLineBundle* cgm_SelectedLineBundle(CgmAttributes* attrs);
CgmMarkerBundle* cgm_SelectedMarkerBundle(CgmAttributes* attrs);
CgmTextBundle* cgm_SelectedTextBundle(CgmAttributes* attrs);
CgmFillBundle* cgm_SelectedFillBundle(CgmAttributes* attrs);
CgmEdgeBundle* cgm_SelectedEdgeBundle(CgmAttributes* attrs);
// The value of aspect source flag n (0 for a record without flags or n outside 0 to 17).
int cgm_GetAspectSource(const CgmAttributes* attrs, int n);

// Queries, on the record in use (defaults inside METAFILE DEFAULTS REPLACEMENT, else current)
// unless said otherwise.
CgmAttributes* cgm_GetAttributes(CgmInterpreter* interp);
void cgm_GetVdcExtent(CgmInterpreter* interp, double* x1, double* y1, double* x2, double* y2);
// width, height, height / width, x1, y1, x2, y2 of the current record's VDC extent.
void cgm_GetVdcExtentInfo(CgmInterpreter* interp, double* out);
int cgm_GetLineType(CgmInterpreter* interp);
ColorSpec cgm_GetLineColour(CgmInterpreter* interp);
double cgm_GetLineWidth(CgmInterpreter* interp);
void cgm_GetLineAttributes(CgmInterpreter* interp, int* type, double* width, ColorSpec* colour);
int cgm_GetMarkerType(CgmInterpreter* interp);
ColorSpec cgm_GetMarkerColour(CgmInterpreter* interp);
double cgm_GetMarkerSize(CgmInterpreter* interp);
void cgm_GetMarkerAttributes(CgmInterpreter* interp, int* type, ColorSpec* colour, double* size);
int cgm_GetEdgeType(CgmInterpreter* interp);
ColorSpec cgm_GetEdgeColour(CgmInterpreter* interp);
int cgm_GetEdgeVisibility(CgmInterpreter* interp);
double cgm_GetEdgeWidth(CgmInterpreter* interp);
void cgm_GetEdgeAttributes(CgmInterpreter* interp, int* type, ColorSpec* colour, double* width,
                           int* visibility);
int cgm_GetInteriorStyle(CgmInterpreter* interp);
ColorSpec cgm_GetFillColour(CgmInterpreter* interp);
int cgm_GetHatchIndex(CgmInterpreter* interp);
int cgm_GetPatternIndex(CgmInterpreter* interp);
CgmPoint cgm_GetFillReferencePoint(CgmInterpreter* interp);
void cgm_GetFillAttributes(CgmInterpreter* interp, int* style, ColorSpec* colour, int* hatch,
                           int* pattern, CgmPoint* referencePoint);
int cgm_GetTransparency(CgmInterpreter* interp);
ColorSpec cgm_GetAuxiliaryColour(CgmInterpreter* interp);
CgmExtent cgm_GetClipRectangle(CgmInterpreter* interp);
int cgm_GetClipIndicator(CgmInterpreter* interp);
void cgm_GetPatternWidthVector(CgmPoint* out, const CgmAttributes* attrs);
void cgm_GetPatternHeightVector(CgmPoint* out, const CgmAttributes* attrs);
Canvas* cgm_GetPatternCanvas(const CgmAttributes* attrs, int n);
// The n-th (from 1) non-null name of the default record's font list; null when none.
const char* cgm_GetFontName(CgmInterpreter* interp, int n);

// METAFILE DEFAULTS REPLACEMENT: the handler of element (1, 12).
int cgm_ReplaceDefaults(CgmInterpreter* interp);
