/*
 * Keeps a driver's drawing attributes in step with a RenderState while sending only what changed.
 * The device's lastState holds the values last passed on: a compare function checks a value
 * against it and stores the new one at once, and the matching apply function calls the driver slot
 * when the answer is 1. A force flag per group makes the next apply send regardless, and is
 * cleared once that group is done. rend_ResetDeviceState raises these flags whenever the cache can
 * no longer be relied on. The rest manages decoration arrays, prepares hatches and pattern images
 * for a device, and reads single values from a state.
 */
#include "views/render_attrs.h"

#include <cmath>

#include "kernel/model/attributes.h"
#include "kernel/model/geometry.h"
#include "kernel/model/pattern.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/scale.h"
#include "kernel/services/list.h"
#include "kernel/services/memory.h"
#include "views/device.h"
#include "views/driver_call.h"
#include "views/picture_queries.h"
#include "views/pictures.h"
#include "views/render_map.h"
#include "views/view.h"

namespace {

// These numbers are the interiorStyle values that rend_GetFillStyle also switches on, so the two
// places have to change together.
constexpr int kInteriorHatch = 3;
constexpr int kInteriorPattern = 2;
constexpr int kInteriorEmpty = 4;

void copyColour(std::int32_t* to, const std::int32_t* from) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

void clearColour(std::int32_t* colour) {
    colour[0] = colour[1] = colour[2] = 0;
}

bool sameColour(const std::int32_t* a, const std::int32_t* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// A null device gives a null cache, which the compare functions answer with 0, meaning nothing to
// send.
RenderState* cacheOf(OutputDevice* device) {
    return device ? &device->lastState : nullptr;
}

// The values the line slots receive: the edge's for a shape with an interior.
int lineTypeSent(const RenderState* s) {
    return s->useEdge ? s->edgeType : s->lineType;
}
double lineWidthSent(const RenderState* s) {
    return s->useEdge ? s->edgeWidth : s->lineWidth;
}
const std::int32_t* lineColourSent(const RenderState* s) {
    return s->useEdge ? s->edgeColour : s->lineColour;
}
int lineColourIndexSent(const RenderState* s) {
    return s->useEdge ? s->edgeColourIndex : s->lineColourIndex;
}
int visibilitySent(const RenderState* s) {
    return s->useEdge ? s->edgeVisible : s->lineVisible;
}

// Stores the value in the cache and answers 1 when it changed or the group is forced.
template <class T, class U>
int compareAndCache(T* cached, U value, std::int32_t force) {
    // The value is converted to the cached type before comparing, so a value that the cache stores
    // in another type is not seen as changed every time. Doubles are compared exactly, and the
    // smallest difference is sent.
    if (!force && *cached == static_cast<T>(value)) return 0;
    *cached = static_cast<T>(value);
    return 1;
}

int compareColourAndCache(std::int32_t* cached, std::int32_t* cachedIndex,
                          const std::int32_t* value, int index, std::int32_t force) {
    // The index counts as well as the three components: the same colour under another index is
    // stored and sent again.
    if (!force && sameColour(cached, value) && *cachedIndex == index) return 0;
    copyColour(cached, value);
    *cachedIndex = index;
    return 1;
}

// Answers a position counted from 1, so the first image in the list gives 1 and 0 is free to mean
// that there is no pattern, no list or no match.
int patternIndex(const RenderState* state) {
    if (!state->pattern || !state->pattern->cellImage || !state->patternImages) return 0;
    int position = list_IndexOf(state->patternImages, state->pattern->cellImage);
    return position >= 0 ? position + 1 : 0;
}

}  // namespace

// Fills in what comes from the view and clears the colours. Line types, widths and the interior
// style are left alone; rend_SetDefaults sets those.
int rend_InitState(View* view, OutputDevice* device, RenderState* state) {
    (void)device;
    if (!view || !state) return 0;
    state->colourTable = view_GetColourTable(view);
    clearColour(state->lineColour);
    clearColour(state->edgeColour);
    clearColour(state->fillColour);
    clearColour(state->auxColour);
    clearColour(state->markerColour);
    state->lineColourIndex = 0;
    state->edgeColourIndex = 0;
    state->fillColourIndex = 0;
    state->auxColourIndex = 0;
    state->markerColourIndex = 0;
    view_GetBackgroundColour(view, state->backgroundColour);
    state->backgroundIndex = view_GetBackgroundIndex(view);
    state->pattern = nullptr;
    state->lineVisible = 1;
    state->edgeVisible = 1;
    // Whatever arrays a copy carried belong to another state.
    state->startDecoration = nullptr;
    // The arrays are dropped without being freed. A state that owns its arrays has to pass through
    // rend_FreeDecorations before it is initialised again.
    state->startDecorationCount = 0;
    state->endDecoration = nullptr;
    state->endDecorationCount = 0;
    state->keepColours = 0;
    state->applyAttributes = 1;
    // patternIndex looks up cell images in this list, so the state fits only the picture that is
    // current now.
    state->patternImages = pic_GetPatternImages(rend_GetCurrentVectorPicture(view));
    return 0;
}

int rend_SetDefaults(View* view, RenderState* state) {
    (void)view;
    if (!state) return 0;
    state->lineType = 1;
    state->edgeType = 1;
    state->lineWidth = 1.0;
    state->edgeWidth = 1.0;
    state->lineVisible = 1;
    state->edgeVisible = 1;
    // Not 0, so a default state sends no auxiliary colour: rend_ApplyFillAttrs sends that only
    // while the transparency is 0.
    state->transparency = 1;
    state->interiorStyle = kInteriorEmpty;
    return 0;
}

// Call this when the driver may no longer hold the cached values. It sends nothing itself; the
// values go out with the next apply call of each group.
int rend_ResetDeviceState(OutputDevice* device) {
    RenderState* c = cacheOf(device);
    if (!c) return 0;
    c->lineType = 0;
    c->lineWidth = 0.0;
    clearColour(c->lineColour);
    c->lineColourIndex = 0;
    c->edgeType = 0;
    c->edgeWidth = 0.0;
    clearColour(c->edgeColour);
    c->edgeColourIndex = 0;
    c->interiorStyle = 0;
    c->hatchIndex = 0;
    // The cache only borrows the pattern, so this also ends its use of a pattern that is about to
    // go away.
    c->pattern = nullptr;
    clearColour(c->fillColour);
    c->fillColourIndex = 0;
    c->transparency = 0;
    clearColour(c->auxColour);
    c->auxColourIndex = 0;
    c->markerType = 0;
    c->markerSize = 0.0;
    clearColour(c->markerColour);
    c->charExpansion = 0.0;
    c->charSpacing = 0.0;
    clearColour(c->textColour);
    c->charHeight = 0.0;
    c->textPath = 0;
    c->hAlign = 0;
    c->vAlign = 0;
    c->lineVisible = 1;
    c->edgeVisible = 1;
    c->applyAttributes = 1;
    // The flags, not the zeros above, cause the resending: a state whose marker type is 0 would
    // match the cleared cache and otherwise be skipped.
    c->forceMarker = 1;
    c->forceLine = 1;
    c->forceFill = 1;
    c->forceEdge = 1;
    c->forceText = 1;
    return 0;
}

RenderState rend_CopyState(const RenderState& state) {
    RenderState copy = state;
    // The decoration arrays stay with the original, because freeing them through both states would
    // free them twice. The other pointers, such as the pattern and font, are shared by the copy.
    copy.startDecoration = nullptr;
    copy.startDecorationCount = 0;
    copy.endDecoration = nullptr;
    copy.endDecorationCount = 0;
    return copy;
}

// ---- Comparisons ----------------------------------------------------------------------------

int rend_CompareLineType(OutputDevice* device, const RenderState* state) {
    // Like the other compare functions, this one changes the cache. A caller that gets 1 has to
    // send the value, or the cache will claim something the driver never received.
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareAndCache(&c->lineType, lineTypeSent(state), c->forceLine);
}

int rend_CompareLineWidth(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareAndCache(&c->lineWidth, lineWidthSent(state), c->forceLine);
}

int rend_CompareLineColour(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareColourAndCache(c->lineColour, &c->lineColourIndex, lineColourSent(state),
                                 lineColourIndexSent(state), c->forceLine);
}

// The edge group takes the same source values as the line group but has its own cache fields and
// force flag, so sending one group does not mark the other as done.
int rend_CompareEdgeType(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareAndCache(&c->edgeType, lineTypeSent(state), c->forceEdge);
}

int rend_CompareEdgeWidth(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareAndCache(&c->edgeWidth, lineWidthSent(state), c->forceEdge);
}

int rend_CompareEdgeColour(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareColourAndCache(c->edgeColour, &c->edgeColourIndex, lineColourSent(state),
                                 lineColourIndexSent(state), c->forceEdge);
}

// Only the edge group has a visibility slot; the line group sends type, width and colour without
// it.
int rend_CompareEdgeVisibility(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareAndCache(&c->edgeVisible, visibilitySent(state), c->forceEdge);
}

int rend_CompareInteriorStyle(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    // A shape without useEdge has no interior, so it counts as empty whatever style the state
    // carries: style 1 with useEdge 0 is compared as 4.
    int style = state->useEdge ? state->interiorStyle : kInteriorEmpty;
    return compareAndCache(&c->interiorStyle, style, c->forceFill);
}

int rend_CompareHatchIndex(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    // Looks at the cached style, so rend_CompareInteriorStyle has to run first. An index that
    // changes under another style is not stored, and is compared again once the style is hatch.
    if (!state || !c || c->interiorStyle != kInteriorHatch) return 0;
    return compareAndCache(&c->hatchIndex, state->hatchIndex, c->forceFill);
}

int rend_ComparePattern(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c || c->interiorStyle != kInteriorPattern) return 0;
    // Two patterns are compared by content, so an equal pattern at another address is not sent
    // again. If either one is null the pointers decide, and two nulls count as the same.
    bool same = (state->pattern && c->pattern) ? pat_Equals(state->pattern, c->pattern) != 0
                                               : state->pattern == c->pattern;
    if (!c->forceFill && same) return 0;
    // Keeps the pointer, not a copy, and the next comparison reads through it. The pattern has to
    // stay alive until another replaces it here or rend_ResetDeviceState clears it.
    c->pattern = state->pattern;
    return 1;
}

int rend_CompareFillColour(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareColourAndCache(c->fillColour, &c->fillColourIndex, state->fillColour,
                                 state->fillColourIndex, c->forceFill);
}

int rend_CompareTransparency(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    if (!state || !c) return 0;
    return compareAndCache(&c->transparency, state->transparency, c->forceFill);
}

int rend_CompareAuxColour(OutputDevice* device, const RenderState* state) {
    RenderState* c = cacheOf(device);
    // Depends on the cached transparency, so rend_CompareTransparency has to run first. While it
    // is not 0 the colour is neither stored nor sent.
    if (!state || !c || c->transparency != 0) return 0;
    return compareColourAndCache(c->auxColour, &c->auxColourIndex, state->auxColour,
                                 state->auxColourIndex, c->forceFill);
}

// ---- The five groups ------------------------------------------------------------------------

int rend_ApplyLineAttrs(OutputDevice* device, RenderState* state, View* view) {
    if (!state || !device) return 0;
    // Sent on every call, since the cache has no field for it.
    rend_TrySlot<DRV_LINE_MODE>(view, device, nullptr, 0);
    if (rend_CompareLineType(device, state))
        rend_TrySlot<DRV_LINE_TYPE>(view, device, nullptr, lineTypeSent(state));
    if (rend_CompareLineWidth(device, state))
        rend_TrySlot<DRV_LINE_WIDTH>(view, device, nullptr, lineWidthSent(state));
    if (rend_CompareLineColour(device, state))
        rend_TrySlot<DRV_LINE_COLOUR>(view, device, nullptr, lineColourSent(state));
    // Cleared only after the three comparisons, because each of them reads it; clearing it earlier
    // would leave the later values unsent after a reset.
    device->lastState.forceLine = 0;
    return 0;
}

int rend_ApplyEdgeAttrs(OutputDevice* device, RenderState* state, View* view) {
    if (!state || !device) return 0;
    if (rend_CompareEdgeType(device, state))
        rend_TrySlot<DRV_EDGE_TYPE>(view, device, nullptr, lineTypeSent(state));
    if (rend_CompareEdgeWidth(device, state))
        rend_TrySlot<DRV_EDGE_WIDTH>(view, device, nullptr, lineWidthSent(state));
    if (rend_CompareEdgeColour(device, state))
        rend_TrySlot<DRV_EDGE_COLOUR>(view, device, nullptr, lineColourSent(state));
    // Visibility is stored and sent like any other value, so hiding an edge does not stop its
    // type, width and colour from being kept up to date.
    if (rend_CompareEdgeVisibility(device, state))
        rend_TrySlot<DRV_EDGE_VISIBILITY>(view, device, nullptr, visibilitySent(state));
    device->lastState.forceEdge = 0;
    return 0;
}

int rend_ApplyFillAttrs(OutputDevice* device, RenderState* state, View* view) {
    if (!state || !device) return 0;
    RenderState* c = &device->lastState;
    // Without an interior only the empty style goes out. Hatch, pattern and fill colour keep their
    // cached values and are compared again at the next shape that has an interior.
    if (!state->useEdge) {
        if (rend_CompareInteriorStyle(device, state))
            rend_TrySlot<DRV_INTERIOR_STYLE>(view, device, nullptr, kInteriorEmpty);
    } else {
        if (rend_CompareInteriorStyle(device, state))
            rend_TrySlot<DRV_INTERIOR_STYLE>(view, device, nullptr,
                                             static_cast<int>(state->interiorStyle));
        // The style comparison above has already updated the cache, so this tests the style now in
        // force, not the one of the previous shape.
        if (c->interiorStyle == kInteriorHatch && rend_CompareHatchIndex(device, state))
            rend_TrySlot<DRV_HATCH_INDEX>(view, device, nullptr,
                                          static_cast<int>(state->hatchIndex));
        if (c->interiorStyle == kInteriorPattern && rend_ComparePattern(device, state)) {
            int index = patternIndex(state);
            // An image that is not in the list gives 0 and no index is sent, but the pattern's
            // size still is.
            if (index >= 1) rend_TrySlot<DRV_PATTERN_INDEX>(view, device, nullptr, index);
            if (state->pattern) {
                const Point* width = &state->pattern->widthVector;
                const Point* height = &state->pattern->heightVector;
                rend_TrySlot<DRV_PATTERN_SIZE>(view, device, nullptr, width, height);
            }
        }
        // Compared for each interior style, including hatch and pattern, so a later change to a
        // solid style finds the colour already in place.
        if (rend_CompareFillColour(device, state))
            rend_TrySlot<DRV_FILL_COLOUR>(view, device, nullptr,
                                          static_cast<const std::int32_t*>(state->fillColour));
    }
    if (rend_CompareTransparency(device, state))
        rend_TrySlot<DRV_TRANSPARENCY>(view, device, nullptr,
                                       static_cast<int>(state->transparency));
    // Follows the transparency comparison on purpose. When transparency goes from 1 to 0, the
    // cache holds 0 by now and the colour is checked in the same call.
    if (c->transparency == 0 && rend_CompareAuxColour(device, state))
        rend_TrySlot<DRV_AUXILIARY_COLOUR>(view, device, nullptr,
                                           static_cast<const std::int32_t*>(state->auxColour));
    c->forceFill = 0;
    return 0;
}

int rend_ApplyMarkerAttrs(OutputDevice* device, RenderState* state, View* view) {
    if (!state || !device) return 0;
    RenderState* c = &device->lastState;
    if (compareAndCache(&c->markerType, state->markerType, c->forceMarker))
        rend_TrySlot<DRV_MARKER_TYPE>(view, device, nullptr, static_cast<int>(state->markerType));
    if (compareAndCache(&c->markerSize, state->markerSize, c->forceMarker))
        rend_TrySlot<DRV_MARKER_SIZE>(view, device, nullptr, state->markerSize);
    // Marker colours are compared by their components only; unlike line and fill colours, the
    // index plays no part.
    if (c->forceMarker || !sameColour(c->markerColour, state->markerColour)) {
        copyColour(c->markerColour, state->markerColour);
        std::int32_t colour[3];
        copyColour(colour, state->markerColour);
        rend_TrySlot<DRV_MARKER_COLOUR>(view, device, nullptr,
                                        static_cast<const std::int32_t*>(colour));
    }
    c->forceMarker = 0;
    return 0;
}

int rend_ApplyTextAttrs(OutputDevice* device, RenderState* state, View* view) {
    if (!state || !device) return 0;
    RenderState* c = &device->lastState;
    // One reading of the flag serves all the comparisons below, and the flag itself is cleared at
    // the end.
    std::int32_t force = c->forceText;
    // The font is not cached, so it is sent on every call; so is the character orientation further
    // down.
    rend_TrySlot<DRV_TEXT_FONT>(view, device, nullptr, state->textFont);
    if (compareAndCache(&c->charExpansion, state->charExpansion, force))
        rend_TrySlot<DRV_CHAR_EXPANSION>(view, device, nullptr, state->charExpansion);
    if (compareAndCache(&c->charSpacing, state->charSpacing, force))
        rend_TrySlot<DRV_CHAR_SPACING>(view, device, nullptr, state->charSpacing);
    if (force || !sameColour(c->textColour, state->textColour)) {
        copyColour(c->textColour, state->textColour);
        std::int32_t colour[3];
        copyColour(colour, state->textColour);
        rend_TrySlot<DRV_TEXT_COLOUR>(view, device, nullptr,
                                      static_cast<const std::int32_t*>(colour));
    }
    if (compareAndCache(&c->charHeight, state->charHeight, force))
        rend_TrySlot<DRV_CHAR_HEIGHT>(view, device, nullptr, state->charHeight);
    Point up;
    Point base;
    // The state holds two angles while the slot takes two direction vectors, so they are converted
    // here on each call.
    geom_UnitVector(state->upAngle, &up);
    geom_UnitVector(state->baseAngle, &base);
    rend_TrySlot<DRV_CHAR_ORIENTATION>(view, device, nullptr, static_cast<const Point*>(&up),
                                       static_cast<const Point*>(&base));
    if (compareAndCache(&c->textPath, state->textPath, force))
        rend_TrySlot<DRV_TEXT_PATH>(view, device, nullptr, static_cast<int>(state->textPath));
    // Either alignment changing sends both.
    int hChanged = compareAndCache(&c->hAlign, state->hAlign, force);
    // Compared in its own statement: joined to the first comparison with ||, it would be skipped
    // whenever hAlign changed and vAlign would stay out of date in the cache.
    int vChanged = compareAndCache(&c->vAlign, state->vAlign, force);
    if (hChanged || vChanged)
        rend_TrySlot<DRV_TEXT_ALIGNMENT>(view, device, nullptr, static_cast<int>(state->hAlign),
                                         static_cast<int>(state->vAlign), 1.0, 1.0);
    c->forceText = 0;
    return 0;
}

// ---- Decorations ----------------------------------------------------------------------------

int rend_SetStartDecoration(RenderState* state, Point* points, std::int32_t count) {
    // With a null state the array is not taken over, so it remains the caller's to free.
    if (!state) return 0;
    // The state owns its array, so the old one is freed before the new one is stored. The array
    // has to be one that mem_Free can release, and must not be the one already held, which would
    // be freed and then kept.
    mem_Free(state->startDecoration);
    state->startDecoration = points;
    // A null array has count 0 whatever the caller passed, so a loop over the count never reads
    // through null.
    state->startDecorationCount = points ? count : 0;
    return 0;
}

// Same ownership as for the start decoration. The two ends must not share one array, since each is
// freed separately.
int rend_SetEndDecoration(RenderState* state, Point* points, std::int32_t count) {
    if (!state) return 0;
    mem_Free(state->endDecoration);
    state->endDecoration = points;
    state->endDecorationCount = points ? count : 0;
    return 0;
}

// Leaves both pointers null and both counts 0, so the state can be given new decorations
// afterwards. A null state is ignored by the two setters.
int rend_FreeDecorations(RenderState* state) {
    rend_SetStartDecoration(state, nullptr, 0);
    rend_SetEndDecoration(state, nullptr, 0);
    return 0;
}

// ---- Hatches and patterns for the device ----------------------------------------------------

int rend_HatchForRotation(const OutputDevice* device, int hatch) {
    // A hatch outside 1 to 6 is replaced by hatch 1, which also keeps the table lookup below in
    // range.
    if (!device || hatch < 1 || hatch > 6) return 1;
    switch (device->rotation) {
        case 0:
        case 180:
            return hatch;
        case 90:
        case 270: {
            // The two axes exchange their hatches, and so do the two slopes.
            constexpr int kTurned[7] = {0, 2, 1, 4, 3, 5, 6};
            // Entry 0 only fills the table, since hatches start at 1. Hatch 1 becomes 2 and 4
            // becomes 3, while 5 and 6 look the same after a quarter turn and stay.
            return kTurned[hatch];
        }
        // For a rotation that is not a quarter turn, the hatch asked for is ignored and 1 is used.
        default:
            return 1;
    }
}

Canvas* rend_GetScaledPatternImage(OutputDevice* device, Pattern* pattern) {
    if (!device || !pattern) return nullptr;
    // The size comes from the x part of one vector and the y part of the other, converted to
    // device lengths, so it changes with the zoom.
    std::int64_t width = rend_Truncate(rend_LengthX(device, pattern->widthVector.x));
    std::int64_t height = rend_Truncate(rend_LengthY(device, pattern->heightVector.y));
    Canvas* cached = pattern->cachedImage;
    // The image belongs to the pattern and callers must not release it. There is one per pattern,
    // so a call that needs another size replaces it and ends the life of a pointer handed out
    // earlier.
    if (cached && cached->width == width && cached->height == height) return cached;
    canvas_Release(cached);
    // Cleared right after the release, because the early return below would otherwise leave the
    // pattern pointing at a freed image.
    pattern->cachedImage = nullptr;
    Canvas* cell = pattern->cellImage;
    // A zoom deep enough to make a cell larger than the cap gets no device image.
    if (!cell || width < 1 || height < 1 || width * height > REND_MAX_PATTERN_PIXELS)
        return nullptr;
    pattern->cachedImage =
        canvas_ScaleRegionAuto(cell, 0, 0, cell->width, cell->height, static_cast<int>(width),
                               static_cast<int>(height), device->rotation, device->vflip);
    return pattern->cachedImage;
}

// ---- Accessors ------------------------------------------------------------------------------

int rend_GetLineType(const RenderState* state) {
    if (!state) return 0;
    int type = lineTypeSent(state);
    // Types outside 1 to 5 are reported as 0, so 7 gives 0, although the apply functions send the
    // raw value to the driver.
    return type >= 1 && type <= 5 ? type : 0;
}

std::int32_t* rend_GetLineColour(std::int32_t* out, const RenderState* state) {
    // The colour getters fill the caller's three-element array and return it, so a call can be
    // used directly as an argument. A null array comes back untouched.
    if (!out) return out;
    if (!state) {
        clearColour(out);
        return out;
    }
    copyColour(out, lineColourSent(state));
    return out;
}

// Without a state the width is 1.0, the same as rend_SetDefaults gives, and not 0.
double rend_GetLineWidth(const RenderState* state) {
    return state ? lineWidthSent(state) : 1.0;
}

// Without a state the line counts as visible, in line with the defaults.
int rend_IsLineVisible(const RenderState* state) {
    return state ? visibilitySent(state) : 1;
}

int rend_GetFillStyle(const RenderState* state) {
    if (!state) return 0;
    // Reads interiorStyle whatever useEdge says, while rend_CompareInteriorStyle treats a shape
    // without useEdge as empty.
    switch (state->interiorStyle) {
        case -1:
            return 8;
        case 0:
            return FILL_HOLLOW;
        case 1:
            return FILL_SOLID;
        case 2:
            return FILL_PATTERN;
        case 3:
            // Relies on the six hatch constants being consecutive: index 3 gives FILL_HATCH1 + 2.
            // An index of 0 or 7 gives 0.
            return state->hatchIndex >= 1 && state->hatchIndex <= 6
                       ? FILL_HATCH1 + state->hatchIndex - 1
                       : 0;
        // Takes in style 4, which rend_SetDefaults sets, and any value without a case of its own.
        default:
            return FILL_EMPTY;
    }
}

std::int32_t* rend_GetFillColour(std::int32_t* out, const RenderState* state) {
    if (!out) return out;
    if (state)
        copyColour(out, state->fillColour);
    else
        clearColour(out);
    return out;
}

// Without a state this gives 0, which differs from the 1 that rend_SetDefaults stores.
int rend_GetTransparency(const RenderState* state) {
    return state ? state->transparency : 0;
}

// The background is copied from the view by rend_InitState, so a later change in the view shows
// here only after the state is initialised again.
std::int32_t* rend_GetBackgroundColour(std::int32_t* out, const RenderState* state) {
    if (!out) return out;
    if (state)
        copyColour(out, state->backgroundColour);
    else
        clearColour(out);
    return out;
}

// Hands out the state's own pointer without taking a reference here, so the caller should not
// treat it as its own.
Font* rend_GetTextFont(const RenderState* state) {
    return state ? state->textFont : nullptr;
}

double rend_GetCharHeight(const RenderState* state) {
    return state ? state->charHeight : 0.0;
}

double rend_GetCharExpansion(const RenderState* state) {
    return state ? state->charExpansion : 0.0;
}

double rend_GetCharBaseAngle(const RenderState* state) {
    return state ? state->baseAngle : 0.0;
}

std::int32_t* rend_GetTextColour(std::int32_t* out, const RenderState* state) {
    if (!out) return out;
    if (state)
        copyColour(out, state->textColour);
    else
        clearColour(out);
    return out;
}

// Attributes are kept in the RenderState and in the device's cache, so there is nothing to set up
// for a view.
int rend_InitView(View* view) {
    (void)view;
    return 0;
}

// Nothing is released here, and the answer is 1 where rend_InitView gives 0, so the two results
// cannot be tested the same way.
int rend_ReleaseView(View* view) {
    (void)view;
    return 1;
}
