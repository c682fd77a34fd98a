// The render state's operations: filling a working state, the per-device attribute cache with
// its compare-and-send groups, line-end decoration arrays, hatch and pattern preparation for
// the device, and the accessors drivers read a state through.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"
#include "views/render_state.h"

struct Canvas;
struct Font;
struct OutputDevice;
struct Pattern;
struct View;

// Largest pattern cell, in pixels, that is scaled for a device: a deeper zoom leaves the
// pattern without a device image.
constexpr std::int64_t REND_MAX_PATTERN_PIXELS = 4096 * 4096;

int rend_InitState(View* view, OutputDevice* device, RenderState* state);
int rend_SetDefaults(View* view, RenderState* state);
// Clears the cache and forces every group once.
int rend_ResetDeviceState(OutputDevice* device);
// A field-by-field copy that holds no decorations: only the state that made them frees them.
RenderState rend_CopyState(const RenderState& state);

int rend_ApplyLineAttrs(OutputDevice* device, RenderState* state, View* view);
int rend_ApplyEdgeAttrs(OutputDevice* device, RenderState* state, View* view);
int rend_ApplyFillAttrs(OutputDevice* device, RenderState* state, View* view);
int rend_ApplyMarkerAttrs(OutputDevice* device, RenderState* state, View* view);
int rend_ApplyTextAttrs(OutputDevice* device, RenderState* state, View* view);

// 1 (and the new value cached) when the value about to be sent differs from the device's
// cache or its group is forced; else 0.
int rend_CompareLineType(OutputDevice* device, const RenderState* state);
int rend_CompareLineWidth(OutputDevice* device, const RenderState* state);
int rend_CompareLineColour(OutputDevice* device, const RenderState* state);
int rend_CompareEdgeType(OutputDevice* device, const RenderState* state);
int rend_CompareEdgeWidth(OutputDevice* device, const RenderState* state);
int rend_CompareEdgeColour(OutputDevice* device, const RenderState* state);
int rend_CompareEdgeVisibility(OutputDevice* device, const RenderState* state);
int rend_CompareInteriorStyle(OutputDevice* device, const RenderState* state);
int rend_CompareHatchIndex(OutputDevice* device, const RenderState* state);
int rend_ComparePattern(OutputDevice* device, const RenderState* state);
int rend_CompareFillColour(OutputDevice* device, const RenderState* state);
int rend_CompareTransparency(OutputDevice* device, const RenderState* state);
int rend_CompareAuxColour(OutputDevice* device, const RenderState* state);

// The state takes the array (mem_Alloc) and frees the one it held; null and 0 clear it.
int rend_SetStartDecoration(RenderState* state, Point* points, std::int32_t count);
int rend_SetEndDecoration(RenderState* state, Point* points, std::int32_t count);
int rend_FreeDecorations(RenderState* state);

int rend_HatchForRotation(const OutputDevice* device, int hatch);
// The pattern's cell image at its device size, cached in (and owned by) the pattern.
Canvas* rend_GetScaledPatternImage(OutputDevice* device, Pattern* pattern);

// Accessors for drivers; a null state answers the documented neutral value.
int rend_GetLineType(const RenderState* state);
std::int32_t* rend_GetLineColour(std::int32_t* out, const RenderState* state);
double rend_GetLineWidth(const RenderState* state);
int rend_IsLineVisible(const RenderState* state);
int rend_GetFillStyle(const RenderState* state);
std::int32_t* rend_GetFillColour(std::int32_t* out, const RenderState* state);
int rend_GetTransparency(const RenderState* state);
std::int32_t* rend_GetBackgroundColour(std::int32_t* out, const RenderState* state);
Font* rend_GetTextFont(const RenderState* state);
double rend_GetCharHeight(const RenderState* state);
double rend_GetCharExpansion(const RenderState* state);
double rend_GetCharBaseAngle(const RenderState* state);
std::int32_t* rend_GetTextColour(std::int32_t* out, const RenderState* state);

// Per-view hooks of the renderer: creation keeps nothing, release answers 1.
int rend_InitView(View* view);
int rend_ReleaseView(View* view);
