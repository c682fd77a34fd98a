// Marker elements (a marker shape at every point of a point list, through the driver's
// polymarker slot or drawn here as lines and circles) and the line-end decorations of
// polylines (arrowheads or symbols, filled just before the line).
#pragma once

struct ElementAttributes;
struct OutputDevice;
struct Point;
struct Primitive;
struct RenderState;
struct VectorPicture;
struct View;

// Step between the spokes of an asterisk marker, in degrees.
constexpr int REND_ASTERISK_STEP = 30;

int rend_DrawMarkers(View* view, OutputDevice* device, VectorPicture* picture, Primitive* primitive,
                     ElementAttributes* attributes, const double* rect, RenderState* state);
// Types 1 dot, 2 plus, 3 asterisk, 4 circle, 5 cross, centred on a device point.
int rend_DrawMarkerShape(OutputDevice* device, const Point* point, RenderState* state, View* view);
int rend_PrepareLineEnds(OutputDevice* device, Primitive* primitive, ElementAttributes* attributes,
                         RenderState* state);
// The end decoration, then the start one.
int rend_DrawDecorations(OutputDevice* device, RenderState* state, View* view);
