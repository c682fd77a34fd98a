#include "views/raster_place.h"

#include <algorithm>
#include <cmath>

#include "kernel/model/attributes.h"
#include "kernel/model/box.h"
#include "kernel/model/geometry.h"
#include "kernel/model/primitive.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/scale.h"
#include "kernel/services/numeric.h"
#include "views/device.h"
#include "views/driver_call.h"
#include "views/mapping.h"
#include "views/pictures.h"
#include "views/render_map.h"
#include "views/traversal.h"

namespace {

// Added to a device length before truncation, so a part pixel of 0.1 or more counts as a whole
// one: 10.2 becomes 11, while 10.05 stays 10.
constexpr double kDeviceSlack = 0.9;
// Added to the far source edge before truncation, so a pixel that is only partly covered is still
// read: 7.2 becomes 8, while 7.005 stays 7.
constexpr double kSourceSlack = 0.99;

// Mapping may flip or turn an axis, so the corner that was the minimum can come back as the
// maximum. The points (5, 9) and (2, 3) give the box 2, 3, 5, 9.
Box ordered(const Point& a, const Point& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Tested before sizes are converted to integers, because converting NaN or infinity to an integer
// type is undefined.
bool finiteBox(const Box& b) {
    return std::isfinite(b.xmin) && std::isfinite(b.ymin) && std::isfinite(b.xmax) &&
           std::isfinite(b.ymax);
}

// The overlap of two boxes; false when they share no area.
bool intersect(const Box& a, const Box& b, Box* out) {
    // Built in a local and copied out only on success, so out may be one of the inputs, as in
    // rend_DrawCanvas, and stays unchanged on failure.
    Box r{std::max(a.xmin, b.xmin), std::max(a.ymin, b.ymin), std::min(a.xmax, b.xmax),
          std::min(a.ymax, b.ymax)};
    // The negated form also rejects a NaN edge in r. Boxes that only touch have equal edges here
    // and share no area.
    if (!(r.xmax > r.xmin) || !(r.ymax > r.ymin)) return false;
    *out = r;
    return true;
}

// The product is formed in 64 bits, so two int sizes cannot overflow it. 8192 by 8192 is exactly
// the limit and still passes.
bool sizeAllowed(std::int64_t width, std::int64_t height) {
    return width >= 1 && height >= 1 && width * height <= REND_MAX_IMAGE_PIXELS;
}

// The device box of a picture-unit rectangle.
bool deviceBoxOf(const OutputDevice* device, double x0, double y0, double x1, double y1, Box* out) {
    Point a{x0, y0};
    Point b{x1, y1};
    Point da;
    Point db;
    // rend_MapPoint answers non-zero on failure. Two opposite corners are enough for an upright
    // box, since ordered sorts out flips and quarter turns.
    if (rend_MapPoint(device, &a, &da) || rend_MapPoint(device, &b, &db)) return false;
    *out = ordered(da, db);
    return finiteBox(*out);
}

// Of four device corners, the ones where a turned image's first row and column start, where
// its first row ends and where its first column ends: the image is turned to look on the
// device as it is stored.
void imageCorners(const Point* corners, Point* first, Point* rowEnd, Point* columnEnd) {
    *first = *rowEnd = *columnEnd = corners[0];
    // For corners (0, 0), (10, 0), (0, 5) and (10, 5) the smallest x + y picks (0, 0), the largest
    // x - y picks (10, 0) and the largest y - x picks (0, 5). The comparisons are strict, so on a
    // tie the earlier corner stays.
    for (int i = 1; i < 4; ++i) {
        const Point& c = corners[i];
        if (c.x + c.y < first->x + first->y) *first = c;
        if (c.x - c.y > rowEnd->x - rowEnd->y) *rowEnd = c;
        if (c.y - c.x > columnEnd->y - columnEnd->x) *columnEnd = c;
    }
}

int callMapped(OutputDevice* device, Canvas* canvas, int x, int y, int w, int h,
               const Point* deviceCorners, View* view) {
    if (!rend_HasSlot<DRV_IMAGE_MAPPED>(device)) return 1;
    if (!rend_AreFinitePoints(deviceCorners, 4) || !sizeAllowed(w, h)) return 1;
    int outW = num_ExchangesAxes(device->rotation) ? h : w;
    int outH = num_ExchangesAxes(device->rotation) ? w : h;
    Canvas* copy =
        canvas_ScaleRegion(canvas, x, y, w, h, outW, outH, device->rotation, device->vflip);
    if (!copy) return 1;
    Point first;
    Point rowEnd;
    Point columnEnd;
    imageCorners(deviceCorners, &first, &rowEnd, &columnEnd);
    rend_SetPalette(device, canvas_GetPalette(copy), view);
    int answer = rend_CallSlot<DRV_IMAGE_MAPPED>(
        view, device, 1, copy, static_cast<const Point*>(&first),
        static_cast<const Point*>(&rowEnd), static_cast<const Point*>(&columnEnd));
    canvas_Release(copy);
    return answer;
}

int colourModeOf(View* view) {
    return view_GetColourMode(view_GetPictureDisplay(view));
}

}  // namespace

Canvas* rend_ScaleImage(Canvas* canvas, int x, int y, int width, int height, int outWidth,
                        int outHeight, int rotation, int vflip, int colourMode) {
    if (!canvas || !sizeAllowed(outWidth, outHeight)) return nullptr;
    // DRV_IMAGE takes its rows bottom-up, so the scalers flip an unflipped view.
    int flip = vflip ? 0 : 1;
    // Dithering exists for depths 8 and 32 only. A canvas of another depth is scaled plainly even
    // in colour modes 1 and 2.
    bool cube = colourMode == 1 || colourMode == 2;
    if (cube && canvas->depth == 8)
        return clr_DitherRegion8(canvas, x, y, width, height, outWidth, outHeight, rotation, flip,
                                 colourMode);
    if (cube && canvas->depth == 32)
        return clr_DitherRegion32(canvas, x, y, width, height, outWidth, outHeight, rotation, flip,
                                  colourMode);
    return canvas_ScaleRegion(canvas, x, y, width, height, outWidth, outHeight, rotation, flip);
}

int rend_DrawStretchedImage(OutputDevice* device, Canvas* canvas, int x, int y, int width,
                            int height, int deviceWidth, int deviceHeight, View* view) {
    if (!device || !canvas || !rend_HasSlot<DRV_IMAGE_STRETCH>(device)) return 1;
    rend_SetPalette(device, canvas_GetPalette(canvas), view);
    const double origin[2] = {static_cast<double>(device->origin.x) + device->scrollOffset.x,
                              static_cast<double>(device->origin.y) + device->scrollOffset.y};
    return rend_CallSlot<DRV_IMAGE_STRETCH>(view, device, 1, canvas, x, y, width, height,
                                            deviceWidth, deviceHeight, device->rotation,
                                            device->vflip, static_cast<const double*>(origin));
}

int rend_DrawMappedImage(OutputDevice* device, Canvas* canvas, int x0, int y0, int x1, int y1,
                         int deviceWidth, int deviceHeight, View* view) {
    (void)deviceWidth;
    (void)deviceHeight;
    // The device size is ignored, because the mapped corners already fix it.
    if (!device || !canvas || !rend_HasSlot<DRV_IMAGE_MAPPED>(device)) return 1;
    Point corners[4];
    // Canvas pixels are used directly as picture units, so this fits a canvas laid over the
    // picture one pixel to one unit, as rend_DrawCanvas assumes too.
    const Point source[4] = {{static_cast<double>(x0), static_cast<double>(y0)},
                             {static_cast<double>(x1), static_cast<double>(y0)},
                             {static_cast<double>(x0), static_cast<double>(y1)},
                             {static_cast<double>(x1), static_cast<double>(y1)}};
    for (int i = 0; i < 4; ++i)
        if (rend_MapPoint(device, &source[i], &corners[i])) return 1;
    // The corners may come in either order: x0 = 8 and x1 = 2 give a region that starts at 2 and
    // is 6 wide.
    return callMapped(device, canvas, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0),
                      std::abs(y1 - y0), corners, view);
}

int rend_DrawCanvas(View* view, OutputDevice* device, Canvas* canvas, const double* rect) {
    if (!view || !device || !canvas) return 1;
    const int polarity = canvas_GetPolarity(canvas);
    auto finish = [&] {
        device->changed = 0;
        canvas_SetPolarity(canvas, polarity);
        return 1;
    };
    const int cw = canvas->width;
    const int ch = canvas->height;
    // What shows of the window: a region given (the rows a loading picture reported) is cut to
    // it too, so that a deep zoom scales the window's pixels, not the zoomed picture's.
    const double* w = device->visibleWindow;
    Box d;
    if (!w || !deviceBoxOf(device, w[0], w[1], w[2], w[3], &d)) return finish();
    if (rect && !intersect(ordered({rect[0], rect[1]}, {rect[2], rect[3]}), d, &d)) return finish();
    // Only the part that the canvas covers: a window reaching past the canvas shows it offset,
    // not stretched.
    Box covered;
    if (!deviceBoxOf(device, 0.0, 0.0, cw, ch, &covered) || !finiteBox(d) ||
        !intersect(d, covered, &d))
        return finish();

    std::int64_t dw = rend_Truncate(d.xmax - d.xmin + kDeviceSlack);
    std::int64_t dh = rend_Truncate(d.ymax - d.ymin + kDeviceSlack);
    const int rotation = device->rotation;
    if (!device->actualSize) {
        d.xmax = d.xmin + dw;
        d.ymax = d.ymin + dh;
    } else if (num_IsQuarterTurn(rotation)) {
        dw = std::min<std::int64_t>(dw, num_ExchangesAxes(rotation) ? ch : cw);
        dh = std::min<std::int64_t>(dh, num_ExchangesAxes(rotation) ? cw : ch);
        // Shrunk from the corner that the rotation and flip keep fixed.
        bool anchorRight = rotation == 180 || rotation == 270;
        bool anchorBottom = (rotation == 90 || rotation == 180) != (device->vflip != 0);
        if (anchorRight)
            d.xmin = d.xmax - dw;
        else
            d.xmax = d.xmin + dw;
        if (anchorBottom)
            d.ymin = d.ymax - dh;
        else
            d.ymax = d.ymin + dh;
    }
    if (!sizeAllowed(dw, dh)) return finish();

    Point a;
    Point b;
    const Point da{d.xmin, d.ymin};
    const Point db{d.xmax, d.ymax};
    if (rend_DeviceToPicturePoint(device, &da, &a) || rend_DeviceToPicturePoint(device, &db, &b))
        return finish();
    Box s = ordered(a, b);
    std::int64_t x = rend_Truncate(s.xmin);
    std::int64_t y = rend_Truncate(s.ymin);
    std::int64_t x1 = rend_Truncate(s.xmax + kSourceSlack);
    std::int64_t y1 = rend_Truncate(s.ymax + kSourceSlack);
    // The source region stays inside the canvas and keeps at least the pixel under the window's
    // first corner: a window deep inside one pixel can end within 0.01 of the pixel's left or
    // upper edge, where the slack alone gives no width.
    if (cw < 1 || ch < 1) return finish();
    x = std::clamp<std::int64_t>(x, 0, cw - 1);
    y = std::clamp<std::int64_t>(y, 0, ch - 1);
    x1 = std::clamp<std::int64_t>(x1, x + 1, cw);
    y1 = std::clamp<std::int64_t>(y1, y + 1, ch);
    const int rx = static_cast<int>(x);
    const int ry = static_cast<int>(y);
    const int rw = static_cast<int>(std::abs(x1 - x));
    const int rh = static_cast<int>(std::abs(y1 - y));
    if (rw < 1 || rh < 1) return finish();
    const int idw = static_cast<int>(dw);
    const int idh = static_cast<int>(dh);

    if (rend_DrawStretchedImage(device, canvas, rx, ry, rw, rh, idw, idh, view) == 0)
        return finish();
    if (rend_DrawMappedImage(device, canvas, rx, ry, static_cast<int>(x1), static_cast<int>(y1),
                             idw, idh, view) == 0)
        return finish();
    // The region is what lies under the window, so it is stretched to the device rectangle on
    // each axis by itself: one factor for both would read pixels beyond it along the shorter
    // side, a whole neighbouring pixel when a deep zoom leaves one pixel in the region.
    const int scaleFlag = canvas_SetScaleFlag(canvas, 0);
    Canvas* scaled = rend_ScaleImage(canvas, rx, ry, rw, rh, idw, idh, rotation, device->vflip,
                                     colourModeOf(view));
    canvas_SetScaleFlag(canvas, scaleFlag);
    if (scaled) canvas_SetScaleFlag(scaled, scaleFlag);
    if (scaled && rend_HasSlot<DRV_IMAGE>(device)) {
        rend_SetPalette(device, canvas_GetPalette(scaled), view);
        const Point at{d.xmin, d.ymin};
        rend_TrySlot<DRV_IMAGE>(view, device, nullptr, scaled, &at);
    }
    canvas_Release(scaled);
    return finish();
}

int rend_DrawCellArray(View* view, OutputDevice* device, VectorPicture* picture,
                       Primitive* primitive, ElementAttributes* attributes, const double* rect,
                       RenderState* state) {
    (void)picture;
    (void)rect;
    (void)state;
    if (!device || !primitive || primitive->typeCode != PRIM_QUAD || !attributes ||
        attributes->kind != ELEM_IMAGE)
        return 0;
    Canvas* image = static_cast<ImageAttributes*>(attributes)->image;
    if (!image || image->width < 1 || image->height < 1) return -1;
    const double* w = device->visibleWindow;
    if (!w) return 0;
    const Point* c = static_cast<PrimQuad*>(primitive)->corners;
    const int iw = image->width;
    const int ih = image->height;

    // The outline is clipped to the visible window before anything is sized from it, so a deep
    // zoom scales only what shows.
    Point outline[4] = {c[0], c[1], c[2], c[3]};
    Box window = ordered({w[0], w[1]}, {w[2], w[3]});
    geom_ClipPolygon(outline, 4, &window);
    Box extent;
    bbox_OfPoints(c, 4, &extent);
    Box visible;
    if (!intersect(extent, window, &visible)) return 0;
    Box d;
    if (!deviceBoxOf(device, visible.xmin, visible.ymin, visible.xmax, visible.ymax, &d)) return 0;
    std::int64_t dw = rend_Truncate(d.xmax - d.xmin);
    std::int64_t dh = rend_Truncate(d.ymax - d.ymin);
    if (dw < 1 || dh < 1) return 0;
    if (!sizeAllowed(dw, dh)) return 1;

    // Image pixels in picture units: the sides from the first corner (P to R along a row, P to
    // P + Q - R down a column) over the image's width and height.
    double pixelW = geom_Distance(c[0], c[3]) / iw;
    double pixelH = geom_Distance(c[0], c[1]) / ih;
    if (!(pixelW > 0.0) || !(pixelH > 0.0)) return 0;
    double offX = device->directionX ? (extent.xmax - visible.xmax) : (visible.xmin - extent.xmin);
    double offY = device->directionY ? (extent.ymax - visible.ymax) : (visible.ymin - extent.ymin);
    std::int64_t rx = std::max<std::int64_t>(0, rend_Truncate(offX / pixelW) - 1);
    std::int64_t ry = std::max<std::int64_t>(0, rend_Truncate(offY / pixelH) - 1);
    rx = std::min<std::int64_t>(rx, iw - 1);
    ry = std::min<std::int64_t>(ry, ih - 1);
    std::int64_t rw = rend_Truncate((visible.xmax - visible.xmin) / pixelW) + 2;
    std::int64_t rh = rend_Truncate((visible.ymax - visible.ymin) / pixelH) + 2;
    rw = std::clamp<std::int64_t>(rw, 1, iw - rx);
    rh = std::clamp<std::int64_t>(rh, 1, ih - ry);
    const int x = static_cast<int>(rx), y = static_cast<int>(ry);
    const int sw = static_cast<int>(rw), sh = static_cast<int>(rh);
    const int idw = static_cast<int>(dw), idh = static_cast<int>(dh);
    const int rotation = device->rotation;
    const double position[2] = {d.xmin, d.ymin};

    int answer = 1;
    if (rend_TrySlot<DRV_IMAGE_STRETCH>(view, device, &answer, image, x, y, sw, sh, idw, idh,
                                        rotation, device->vflip,
                                        static_cast<const double*>(position)) &&
        answer == 0)
        return 1;

    if (rend_HasSlot<DRV_IMAGE_MAPPED>(device)) {
        // The region's corners along the parallelogram's own sides.
        auto corner = [&](double u, double v) {
            return Point{c[0].x + (c[3].x - c[0].x) * u / iw + (c[1].x - c[0].x) * v / ih,
                         c[0].y + (c[3].y - c[0].y) * u / iw + (c[1].y - c[0].y) * v / ih};
        };
        const Point source[4] = {corner(x, y), corner(x + sw, y), corner(x, y + sh),
                                 corner(x + sw, y + sh)};
        Point corners[4];
        bool mapped = true;
        for (int i = 0; i < 4; ++i)
            mapped = mapped && rend_MapPoint(device, &source[i], &corners[i]) == 0;
        if (mapped && callMapped(device, image, x, y, sw, sh, corners, view) == 0) return 1;
    }

    if (!rend_HasSlot<DRV_IMAGE>(device)) return 1;
    Canvas* scaled = rend_ScaleImage(image, x, y, sw, sh, idw, idh, rotation, device->vflip, 0);
    if (!scaled) return 1;
    double sx = canvas_GetSkewX(scaled);
    double sy = canvas_GetSkewY(scaled);
    if (std::fabs(sx) >= GEOM_NEAR_ZERO || std::fabs(sy) >= GEOM_NEAR_ZERO) {
        double a = sx * (static_cast<double>(iw) / ih) / (static_cast<double>(sw) / sh);
        if (rotation == 0 || rotation == 180) {
            canvas_SetSkewX(scaled, device->vflip ? -a : a);
            canvas_SetSkewY(scaled, sy);
        } else if (num_ExchangesAxes(rotation)) {
            canvas_SetSkewX(scaled, sy);
            canvas_SetSkewY(scaled, device->vflip ? a : -a);
        }
        if (Canvas* sheared = canvas_Skew(scaled)) {
            canvas_Release(scaled);
            scaled = sheared;
        }
    }
    rend_SetPalette(device, canvas_GetPalette(scaled), view);
    const Point at{d.xmin, d.ymin};
    rend_TrySlot<DRV_IMAGE>(view, device, nullptr, scaled, &at);
    canvas_Release(scaled);
    return 1;
}
