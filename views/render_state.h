// The attributes one display element is drawn with, in device units, as handed to every
// drawing slot of a driver; each output device keeps the last values it was told in one.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

struct Font;
struct List;
struct Palette;
struct Pattern;

// Copied whole when a working state is made from a device's lastState. Colours are red, green,
// blue (0..255); lengths are device pixels, angles radians.
struct RenderState {
    std::int16_t lineType = 0;  // 1 solid, 2 dash, 3 dot, 4 dash-dot, 5 dash-dot-dot
    std::int32_t lineColour[3] = {0, 0, 0};
    double lineWidth = 0.0;
    std::int16_t lineVisible = 0;
    std::int16_t interiorStyle = 0;  // 0 hollow, 1 solid, 2 pattern, 3 hatch, 4 empty, -1
    std::int32_t fillColour[3] = {0, 0, 0};
    std::int16_t hatchIndex = 0;  // already turned for the device's rotation
    std::int16_t edgeType = 0;
    std::int32_t edgeColour[3] = {0, 0, 0};
    double edgeWidth = 0.0;
    std::int16_t edgeVisible = 0;
    std::int32_t transparency = 0;  // 1: hatch and pattern backgrounds are not painted
    std::int32_t auxColour[3] = {0, 0, 0};
    std::int32_t useEdge = 0;  // a shape with an interior: line values come from the edge
    std::int16_t markerType = 0;
    std::int32_t markerColour[3] = {0, 0, 0};
    double markerSize = 0.0;
    std::int32_t lineColourIndex = 0;
    std::int32_t fillColourIndex = 0;
    std::int32_t edgeColourIndex = 0;
    std::int32_t auxColourIndex = 0;
    std::int32_t markerColourIndex = 0;
    Palette* colourTable = nullptr;
    std::int32_t backgroundColour[3] = {0, 0, 0};
    std::int32_t backgroundIndex = 0;
    double charHeight = 0.0;
    double charExpansion = 0.0;
    double baseAngle = 0.0;
    double upAngle = 0.0;
    double charSpacing = 0.0;
    std::int16_t textPath = 0;  // 0 right, 1 left, 2 up, 3 down
    std::int16_t hAlign = 0;
    std::int16_t vAlign = 0;
    std::int32_t textColour[3] = {0, 0, 0};
    Font* textFont = nullptr;          // not owned
    Point* startDecoration = nullptr;  // owned by the state that holds it
    std::int32_t startDecorationCount = 0;
    Point* endDecoration = nullptr;  // owned by the state that holds it
    std::int32_t endDecorationCount = 0;
    std::int32_t keepColours = 0;
    std::int32_t applyAttributes = 0;
    // Meaningful in a device's lastState only: send every value of the group on its next apply.
    std::int32_t forceMarker = 0;
    std::int32_t forceLine = 0;
    std::int32_t forceFill = 0;
    std::int32_t forceEdge = 0;
    std::int32_t forceText = 0;
    Pattern* pattern = nullptr;     // not owned
    List* patternImages = nullptr;  // not owned
};
