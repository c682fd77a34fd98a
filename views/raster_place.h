// Putting raster images on a device: a picture's canvas layer (or the band of it that changed)
// and the images of cell arrays, offered to the driver scaled and placed by itself, mapped onto
// three device corners, or scaled, turned and dithered here to exactly the device size.
#pragma once

#include <cstdint>

struct Canvas;
struct ElementAttributes;
struct OutputDevice;
struct Primitive;
struct RenderState;
struct VectorPicture;
struct View;

// Largest image, in pixels, that is scaled for a device.
constexpr std::int64_t REND_MAX_IMAGE_PIXELS = std::int64_t{1} << 26;

// Answers 1; rect (device pixels) limits the drawing to a changed band.
int rend_DrawCanvas(View* view, OutputDevice* device, Canvas* canvas, const double* rect);
// 1 when drawn or tried, 0 when nothing of it is visible, -1 for an image without pixels.
int rend_DrawCellArray(View* view, OutputDevice* device, VectorPicture* picture,
                       Primitive* primitive, ElementAttributes* attributes, const double* rect,
                       RenderState* state);
// The slot's answer; 1 when the slot is empty.
int rend_DrawStretchedImage(OutputDevice* device, Canvas* canvas, int x, int y, int width,
                            int height, int deviceWidth, int deviceHeight, View* view);
// Region corners (x0, y0) and (x1, y1) in canvas pixels. The slot's answer; 1 when the slot is
// empty or the turned copy cannot be made.
int rend_DrawMappedImage(OutputDevice* device, Canvas* canvas, int x0, int y0, int x1, int y1,
                         int deviceWidth, int deviceHeight, View* view);
// The region scaled to outWidth x outHeight and turned for the device, rows bottom-up as
// DRV_IMAGE takes them; dithered to the colour cube for colour modes 1 and 2. Null when it
// cannot be made or is larger than REND_MAX_IMAGE_PIXELS.
Canvas* rend_ScaleImage(Canvas* canvas, int x, int y, int width, int height, int outWidth,
                        int outHeight, int rotation, int vflip, int colourMode);
