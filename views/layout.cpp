/*
 * Turns a view's rotation, flip, fit mode and zoom stack into device geometry: drawing area,
 * origin, mirroring and scales. View changes pass through view_UpdateTransformOn, which has
 * view_LayoutDevice set the area, view_RescaleWindows adapt the stored windows and
 * view_SyncDeviceState hand the result to the device. Zooming, scrolling and resizing share the
 * window held in the zoom entry at zoomLevel. Order matters: drawSize is the old size until a
 * layout overwrites it, and zoomed and actualSize must be set beforehand because they decide
 * whether the layout fits the picture.
 */
#include "views/layout.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "kernel/services/numeric.h"
#include "views/device.h"
#include "views/mapping.h"
#include "views/picture_queries.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

// Needs a non-null view and a zoomLevel inside the stack; view_Zoom and view_ZoomOutOn keep the
// level within 0 to VIEW_ZOOM_LEVELS - 1.
ZoomEntry* currentEntry(View* view) {
    return &view->zoomStack[view->zoomLevel];
}

void layoutFamily(View* view) {
    view_LayoutChildren(view);
    if (view) view_LayoutChildren(view->parent);
}

// Pixels per picture unit: 800 pixels over a span of 400 give 2. An empty, negative or NaN span
// gives 0 instead of a division.
double perUnit(double pixels, double span) {
    return span > 0.0 ? pixels / span : 0.0;
}

// Sorts two corners into lower corner, then upper corner. The arrays must be different ones, since
// out[0] is written before in[0] is read again for out[2].
void ordered(const double* in, double* out) {
    out[0] = std::fmin(in[0], in[2]);
    out[1] = std::fmin(in[1], in[3]);
    out[2] = std::fmax(in[0], in[2]);
    out[3] = std::fmax(in[1], in[3]);
}

// Whether the bar of that direction follows picture x at the view's rotation.
bool barAlongX(const View* view, int horizontal) {
    bool exchanged = num_ExchangesAxes(view->rotation);
    return horizontal ? !exchanged : exchanged;
}

// A fitted picture needs no bar, so a view neither zoomed nor at actual size answers 0 at once. A
// window edge lying exactly on the extent does not count as hidden picture.
int needsScroll(View* view, bool alongX) {
    if (!view->zoomed && !view->actualSize) return 0;
    double extent[4], window[4];
    if (view_GetPictureBounds(view, extent) != 0) return 0;
    view_GetVisibleWindow(view, window);
    int lo = alongX ? 0 : 1, hi = lo + 2;
    return extent[lo] < window[lo] || extent[hi] > window[hi] ? 1 : 0;
}

// Bar values in drawing-area pixels. With a span of 1000 and fractions 0.25 to 0.5, max is 1000,
// pos 250 and page 251. Without a device or fractions the outputs are 0, 1, 0, 1, a bar with
// nowhere to go. Any output pointer may be null.
int scrollInfo(View* view, int index, int horizontal, int* minOut, int* maxOut, int* posOut,
               int* pageOut) {
    int min = 0, max = 1, pos = 0, page = 1;
    const OutputDevice* device = view_GetDevice(view, index);
    if (device) {
        bool alongX = barAlongX(view, horizontal);
        double span = alongX ? device->drawSize.width : device->drawSize.height;
        double a = 0.0, b = 0.0;
        if (view_GetScrollFractionsOn(view, index, &a, &b, alongX ? 1 : 0)) {
            double a2 = std::fmin(std::fmax(a * span, 0.0), span);
            double b2 = std::fmin(std::fmax(b * span, 0.0), span);
            max = num_TruncToInt(span);
            pos = num_TruncToInt(std::fmin(a2, b2));
            // The page counts both end pixels, hence the 1 added, and is held to the span so that
            // a fully visible picture gives a page equal to max.
            page = num_TruncToInt(std::fmin(span, 1.0 + std::fabs(a2 - b2)));
            if (pos > max - page) pos = max - page;
        }
    }
    // Keeps the range usable for an empty drawing area: max ends above min and page lies between 1
    // and max. pos is then held to max - page: fractions 0.75 to 1 of 1000 give page 251 and move
    // pos from 750 to 749.
    if (max == min) max = min + 1;
    if (page > max) page = max;
    if (page < 1) page = 1;
    if (pos > max - page) pos = max - page;
    if (minOut) *minOut = min;
    if (maxOut) *maxOut = max;
    if (posOut) *posOut = pos;
    if (pageOut) *pageOut = page;
    return 0;
}

// Puts the window the actual-size layout just made where scrolling had moved it, when both
// show the same span (the picture and the sizes did not change); kept inside the picture
// along an axis where the window is smaller than it, left as laid out along the others.
void keepScrolledWindow(View* view, const double* scrolled) {
    double laidOut[4], extent[4];
    if (view_GetVisibleWindow(view, laidOut) != 0 || view_GetPictureBounds(view, extent) != 0)
        return;
    const bool raster = !rend_IsVectorPictureAt(view, -1);
    double window[4];
    for (int lo = 0; lo < 2; ++lo) {
        double span = laidOut[lo + 2] - laidOut[lo];
        double before = scrolled[lo + 2] - scrolled[lo];
        // A changed span means the scale or size changed, so the old position has no meaning and
        // the new layout stands for both axes. The tolerance is relative because the spans come
        // from floating-point rescaling.
        if (std::fabs(span - before) > 1e-6 * std::fmax(1.0, std::fabs(span))) return;
        double start = laidOut[lo];
        if (span <= extent[lo + 2] - extent[lo]) {
            start = scrolled[lo];
            // A raster shown pixel for pixel starts at a whole pixel: the scroll fractions
            // leave rounding noise that would move a mirrored picture by one row.
            if (raster) start = std::round(start);
            // With an extent of 0 to 1000 and a span of 400, a start of 700 is pulled back to 600,
            // the last one that shows no area beyond the picture.
            start = std::fmin(std::fmax(start, extent[lo]), extent[lo + 2] - span);
        }
        window[lo] = start;
        window[lo + 2] = start + span;
    }
    view_SetWindow(view, window);
}

// Each pass lowers zoomLevel by one, because the loop's condition is also what view_ZoomOutOn
// needs to act. The final assignment covers a view marked as zoomed while already at level 0.
void unzoomOn(View* view, int index) {
    while (view->zoomed && view->zoomLevel > 0)
        view_ZoomOutOn(view, index);
    view->zoomed = 0;
}

}  // namespace

// The turn is compared with the old rotation before that is overwritten. rotationChanged is noted
// for zoomed views, and the next view_LayoutDevice uses it once to exchange the area's sides. An
// angle that is no quarter turn leaves the rotation as it was, but the transform is still updated.
int view_SetRotation(View* view, int degrees) {
    if (!view) return 0;
    if (view->zoomed) {
        long long difference = std::llabs(static_cast<long long>(view->rotation) - degrees);
        if (difference == 90 || difference == 270) view->rotationChanged = 1;
    }
    if (num_IsQuarterTurn(degrees)) {
        view->rotation = degrees;
        layoutFamily(view);
    }
    view_UpdateTransformOn(view, view->currentDevice);
    return 0;
}

int view_GetRotation(const View* view) {
    return view ? view->rotation : 0;
}

// Returns the previous setting, so a caller can restore it; a null view gives 0.
int view_SetVFlip(View* view, int on) {
    if (!view) return 0;
    int previous = view->vflip;
    view->vflip = on;
    layoutFamily(view);
    view_UpdateTransformOn(view, view->currentDevice);
    return previous;
}

int view_GetVFlip(const View* view) {
    return view ? view->vflip : 0;
}

int view_UpdateTransform(View* view) {
    return view ? view_UpdateTransformOn(view, view->currentDevice) : 0;
}

// Lays out first, then rescales, then restores the scrolled position, and syncs last so that the
// device gets the final window. With the window size unchanged the rescale has a ratio of 1,
// except after a quarter turn of a zoomed view, when the layout leaves exchanged sides for it to
// start from.
int view_UpdateTransformOn(View* view, int index) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    double w = device->windowSize.width, h = device->windowSize.height;
    // At actual size the layout below starts the window at the picture's first pixel again;
    // where scrolling moved it, it is put back afterwards.
    double scrolled[4];
    // The window has to be saved before the layout. An entry that is not valid holds no scrolled
    // position worth keeping.
    bool keep = view->actualSize && currentEntry(view)->valid;
    if (keep) view_GetVisibleWindow(view, scrolled);
    view_LayoutDeviceFor(view, index, w, h);
    if (view->actualSize || view->zoomed) view_RescaleWindows(view, index, w, h);
    if (view->actualSize) {
        // This comes back into view_UpdateTransformOn through view_FitToWindowOn, which has
        // cleared actualSize and zoomed by then, so the inner call does not recurse again.
        view_ActualSizeOn(view, index);
        if (keep) keepScrolledWindow(view, scrolled);
    }
    view_SyncDevice(view, index);
    return 0;
}

int view_FitToWindow(View* view) {
    return view ? view_FitToWindowOn(view, view->currentDevice) : 0;
}

// The flags are settled before the transform is updated, because view_LayoutDevice keeps the
// aspect ratio only with adjust set and both zoomed and actualSize clear.
int view_FitToWindowOn(View* view, int index) {
    if (!view) return 0;
    unzoomOn(view, index);
    view->actualSize = 0;
    view->adjust = 1;
    view_ResetWindow(view);
    view_UpdateTransformOn(view, index);
    return 0;
}

int view_ActualSize(View* view) {
    return view ? view_ActualSizeOn(view, view->currentDevice) : 0;
}

// Goes back to the fitted, unzoomed state first, so that the vector and raster variants start from
// the same window however the view was zoomed or scrolled. Without a device or a document nothing
// changes.
int view_ActualSizeOn(View* view, int index) {
    if (!view_GetDevice(view, index) || !view_GetDocument(view)) return 0;
    double previous[4];
    view_GetVisibleWindow(view, previous);
    unzoomOn(view, index);
    view_FitToWindowOn(view, index);
    if (rend_IsVectorPictureAt(view, -1)) return view_ActualSizeVector(view, index, previous);
    return view_ActualSizeRaster(view, index, previous);
}

// Lays the page out at its full pixel size, then rescales the window to the device's real size. A
// page 8.5 wide at a resolution of 96 takes 816 pixels; a device 408 wide then shows half the
// span.
int view_ActualSizeVector(View* view, int index, const double*) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    // Set before the layout, which would otherwise fit the page into the given area and spoil the
    // scale.
    view->actualSize = 1;
    double pageW = 0.0, pageH = 0.0;
    view_GetPageSize(view, &pageW, &pageH);
    double pixelsW = pageW * device->resolution.x, pixelsH = pageH * device->resolution.y;
    view->adjust = 1;
    // This layout leaves the page's pixel size in drawSize, which view_RescaleWindows then reads
    // as the old size. The two calls cannot change places.
    view_LayoutDeviceFor(view, index, pixelsW, pixelsH);
    view_RescaleWindows(view, index, device->windowSize.width, device->windowSize.height);

    double window[4], extent[4];
    view_GetVisibleWindow(view, window);
    view_GetPictureBounds(view, extent);
    // Placed at the extent's lower corner, so that laying out again gives the same window.
    double dx = extent[0] - window[0], dy = extent[1] - window[1];
    window[0] += dx;
    window[2] += dx;
    window[1] += dy;
    window[3] += dy;
    // A window larger than the picture ends at the extent's upper edge: for an extent of 0 to 100
    // and a span of 150, 0 to 150 becomes -50 to 100. A smaller window stays where it is.
    for (int lo = 0; lo < 2; ++lo) {
        double beyond = window[lo + 2] - extent[lo + 2];
        if (beyond > 0.0) {
            window[lo] -= beyond;
            window[lo + 2] -= beyond;
        }
    }
    return view_SetWindow(view, window);
}

// Same two steps as for vectors, with the raster's own size as the full size. For a raster 2000
// wide on a device 800 wide, the window's span shrinks to 800/2000 of what it was.
int view_ActualSizeRaster(View* view, int index, const double*) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    view->actualSize = 1;
    view->adjust = 0;
    double w = 0.0, h = 0.0;
    if (view_GetPictureSize(view, &w, &h) != 0) return 0;
    view_LayoutDeviceFor(view, index, w, h);
    view_RescaleWindows(view, index, device->windowSize.width, device->windowSize.height);
    double window[4];
    view_GetVisibleWindow(view, window);
    // The raster's first pixel at the window's lower corner.
    window[2] -= window[0];
    window[3] -= window[1];
    // The lower corner may be cleared only now: the upper corner was turned into width and height
    // by subtracting it.
    window[0] = 0.0;
    window[1] = 0.0;
    return view_SetWindow(view, window);
}

int view_ZoomToRect(View* view, int x, int y, int width, int height) {
    return view ? view_ZoomToRectOn(view, view->currentDevice, x, y, width, height) : 0;
}

int view_ZoomToRectOn(View* view, int index, int x, int y, int width, int height) {
    return view_Zoom(view, index, x, y, width, height, 1);
}

// With push 0 the window of the current level is replaced instead of a new level being opened. A
// missing device returns 0, like success; a full stack or a window that cannot be computed returns
// 1 before anything in the view has changed.
int view_Zoom(View* view, int index, int x, int y, int width, int height, int push) {
    if (!view_GetDevice(view, index)) return 0;
    if (push && view->zoomLevel >= VIEW_ZOOM_LEVELS - 1) return 1;
    double window[4];
    // Added in 64 bits and clamped, so a rectangle reaching past the int range ends at its limit
    // instead of overflowing.
    int x1 = num_ClampToInt(static_cast<long long>(x) + width);
    int y1 = num_ClampToInt(static_cast<long long>(y) + height);
    if (view_ComputeZoomWindow(view, index, x, y, x1, y1, window) != 0) return 1;
    // Left set, view_UpdateTransformOn below would go back to actual size and drop the new zoom
    // level.
    view->actualSize = 0;
    // Raised after the window was computed from the old level and before the new one is set, so
    // the old entry is kept for view_ZoomOutOn.
    if (push) ++view->zoomLevel;
    view_SetWindow(view, window);
    view->zoomed = view->zoomLevel > 0 ? 1 : 0;
    view_SyncDevice(view, index);
    view_UpdateTransformOn(view, index);
    return 0;
}

// Scales the rectangle from pixels to picture units around its centre. In an 800 x 600 window
// showing 1600 x 1200 units, a 200 x 100 rectangle is widened to 200 x 150 and gives a window of
// 400 x 300 units.
int view_ComputeZoomWindow(View* view, int index, int x0, int y0, int x1, int y1, double* out) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device || !out) return 1;
    long long winW = device->windowSize.width, winH = device->windowSize.height;
    // Every size divided by below must be there: a page can embed a picture of height 0.
    if (winW <= 0 || winH <= 0 || device->drawSize.width <= 0 || device->drawSize.height <= 0)
        return 1;
    // The whole window's width and height in picture units, the numerators of the scale used
    // below.
    double pictW = view_PixelsToPictureXOn(view, index, static_cast<double>(winW));
    double pictH = view_PixelsToPictureYOn(view, index, static_cast<double>(winH));
    // Written as a negation so that NaN is refused too.
    if (!(pictW > 0.0) || !(pictH > 0.0)) return 1;

    long long cx = (static_cast<long long>(x0) + x1) / 2;
    long long cy = (static_cast<long long>(y0) + y1) / 2;
    long long rw = std::llabs(static_cast<long long>(x1) - x0);
    long long rh = std::llabs(static_cast<long long>(y1) - y0);
    // The shorter side grows and the other stays, so the whole rectangle remains visible. In an
    // 800 x 600 window, a height of 100 asks for a width of 133; a width of 200 exceeds it, so the
    // height becomes 150 instead.
    if (num_IsQuarterTurn(view->rotation)) {
        // Widened to the window's aspect ratio.
        long long wide = rh * winW / winH;
        if (rw <= wide)
            rw = wide;
        else
            rh = rw * winH / winW;
    }
    Point centre{static_cast<double>(cx), static_cast<double>(cy)};
    if (view_DeviceToPictureInPlace(view, index, &centre) != 0) return 1;

    double sx, sy;
    // Turned by 90 or 270 degrees, picture x runs down the window, so the rectangle's height gives
    // the x span and its width the y span.
    if (num_ExchangesAxes(view->rotation)) {
        sx = rh * pictH / winH;
        sy = rw * pictW / winW;
    } else {
        sx = rw * pictW / winW;
        sy = rh * pictH / winH;
    }
    double window[4] = {centre.x - sx / 2, centre.y - sy / 2, centre.x + sx / 2, centre.y + sy / 2};
    double extent[4];
    view_GetPictureBounds(view, extent);
    // The window is moved rather than cut, which keeps its span and so the zoom scale: with an
    // extent starting at 0, -50 to 350 becomes 0 to 400.
    if (window[1] < extent[1]) {
        double up = extent[1] - window[1];
        window[1] += up;
        window[3] += up;
    }
    if (window[0] < extent[0]) {
        double right = extent[0] - window[0];
        window[0] += right;
        window[2] += right;
    }
    ordered(window, out);
    return 0;
}

int view_ZoomOut(View* view) {
    return view ? view_ZoomOutOn(view, view->currentDevice) : 0;
}

// Uncovers the window of the level below, which view_RescaleWindows has kept in step with size
// changes meanwhile. No layout is made; the sync gives the device that window and its scales.
int view_ZoomOutOn(View* view, int index) {
    if (!view || !view->zoomed) return 0;
    if (view->zoomLevel > 0) --view->zoomLevel;
    view->zoomed = view->zoomLevel > 0 ? 1 : 0;
    view_SyncDevice(view, index);
    return 0;
}

int view_Unzoom(View* view) {
    if (view) unzoomOn(view, view->currentDevice);
    return 0;
}

int view_Resize(View* view, int width, int height) {
    return view ? view_ResizeOn(view, view->currentDevice, width, height) : 0;
}

// The comparison is with the size last applied, and an ignored change does not alter that size, so
// small steps add up: from 800, 805 is ignored and a following 806 is applied.
int view_ResizeOn(View* view, int index, int width, int height) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    long long dw = std::llabs(static_cast<long long>(width) - device->windowSize.width);
    long long dh = std::llabs(static_cast<long long>(height) - device->windowSize.height);
    if (dw < VIEW_RESIZE_MIN && dh < VIEW_RESIZE_MIN) return 0;
    view_ApplyWindowSize(view, index, width, height);
    dev_SetWindowSize(device, width, height);
    return 1;
}

int view_ApplyWindowSize(View* view, int index, int width, int height) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    // Stored first, because view_ActualSizeOn below works from the device's windowSize and not
    // from the arguments.
    dev_SetWindowSize(device, width, height);
    if (!view->actualSize && !view->zoomed) return view_LayoutDeviceFor(view, index, width, height);
    // No separate layout may come before this call: view_RescaleWindows takes drawSize as the old
    // size, and a layout would already have replaced it with the new one.
    view_RescaleWindows(view, index, width, height);
    if (view->actualSize) view_ActualSizeOn(view, index);
    return 0;
}

int view_SetDeviceWindow(View* view, int index, int width, int height) {
    return view_SetDeviceRect(view, index, 0, 0, width, height);
}

// The position is kept as the device's scrollOffset; the layout itself depends on width and height
// alone.
int view_SetDeviceRect(View* view, int index, int x, int y, int width, int height) {
    if (!view) return 0;
    view_SelectDevice(view, index);
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    dev_SetWindowSize(device, width, height);
    view_LayoutDeviceFor(view, index, width, height);
    device->scrollOffset = DevicePoint{x, y};
    return 0;
}

int view_NeedsHScroll(View* view) {
    if (!view || !num_IsQuarterTurn(view->rotation)) return 0;
    return needsScroll(view, barAlongX(view, 1));
}

int view_NeedsVScroll(View* view) {
    if (!view || !num_IsQuarterTurn(view->rotation)) return 0;
    return needsScroll(view, barAlongX(view, 0));
}

int view_NeedsScrolling(View* view) {
    return view_NeedsHScroll(view) || view_NeedsVScroll(view) ? 1 : 0;
}

int view_GetHScrollInfo(View* view, int* min, int* max, int* pos, int* page) {
    return view_GetHScrollInfoOn(view, view_GetCurrentDeviceIndex(view), min, max, pos, page);
}

int view_GetHScrollInfoOn(View* view, int index, int* min, int* max, int* pos, int* page) {
    return scrollInfo(view, index, 1, min, max, pos, page);
}

int view_GetVScrollInfo(View* view, int* min, int* max, int* pos, int* page) {
    return view_GetVScrollInfoOn(view, view_GetCurrentDeviceIndex(view), min, max, pos, page);
}

int view_GetVScrollInfoOn(View* view, int index, int* min, int* max, int* pos, int* page) {
    return scrollInfo(view, index, 0, min, max, pos, page);
}

int view_Scroll(View* view, int code, int position, int horizontal) {
    return view ? view_ScrollOn(view, view->currentDevice, code, position, horizontal) : 0;
}

// The fractions are read and applied on the current device.
int view_ScrollOn(View* view, int, int code, int position, int horizontal) {
    if (!view || code == VIEW_SCROLL_NONE) return 0;
    int current = view->currentDevice;
    double a = 0.0, b = 0.0;
    if (!view_GetScrollFractionsOn(view, current, &a, &b, barAlongX(view, horizontal) ? 1 : 0))
        return 0;
    int min = 0, max = 1, pos = 0, page = 1;
    scrollInfo(view, current, horizontal, &min, &max, &pos, &page);
    double d = std::fabs(b - a);
    switch (code) {
        case VIEW_SCROLL_PAGE_BACK:
        case VIEW_SCROLL_LINE_BACK: {
            // With 0.3 to 0.5 visible, a page back gives 0.1 to 0.3 and a line back 0.29 to 0.49.
            // A page back from 0.1 to 0.3 would start at -0.1, so it stops at 0 to 0.2.
            double step = code == VIEW_SCROLL_PAGE_BACK ? d : VIEW_ZOOM_STEP_LINE * d;
            a -= step;
            b -= step;
            if (a < 0.0) {
                a = 0.0;
                b = d;
            }
            break;
        }
        case VIEW_SCROLL_PAGE_FORWARD:
        case VIEW_SCROLL_LINE_FORWARD: {
            double step = code == VIEW_SCROLL_PAGE_FORWARD ? d : VIEW_ZOOM_STEP_LINE * d;
            a += step;
            b += step;
            if (b > 1.0) {
                b = 1.0;
                a = 1.0 - d;
            }
            break;
        }
        case VIEW_SCROLL_THUMB: {
            long long p = position;
            // The window system's range runs to max - page.
            if (view->winScroll && page != max)
                p = static_cast<long long>(max - page) * position / max;
            // With max 1000, page 251 and winScroll set, a thumb at 500 becomes 749 * 500 / 1000 =
            // 374, so the window starts at 0.374 of the extent.
            double start = static_cast<double>(p) / (max - min);
            // b has to be computed before a is overwritten, since it still needs the old span.
            b = start - a + b;
            a = start;
            if (b > 1.0) {
                b = 1.0;
                a = 1.0 - d;
            }
            break;
        }
        default:
            break;
    }
    view_ApplyScrollFractions(view, a, b, horizontal);
    return 0;
}

// A window of 200 to 500 in an extent of 0 to 1000 gives 0.2 and 0.5, or 0.5 and 0.8 when the
// picture runs against the bar. Returns 0 with a and b untouched without a device, a document or
// bounds; either pointer may be null.
int view_GetScrollFractionsOn(View* view, int index, double* a, double* b, int alongX) {
    const OutputDevice* device = view_GetDevice(view, index);
    double extent[4];
    if (!device || !view_GetDocument(view) || view_GetPictureBounds(view, extent) != 0) return 0;
    int lo = alongX ? 0 : 1;
    double m = extent[lo], s = extent[lo + 2] - extent[lo];
    double window[4];
    view_GetOrientedWindow(view, index, window);
    double fa = (window[lo] - m) / s, fb = (window[lo + 2] - m) / s;
    int d = num_ExchangesAxes(view->rotation) ? device->directionY : device->directionX;
    int vflip = view->vflip ? 1 : 0;
    int mirrorX = device->mirrorX ? 1 : 0, mirrorY = device->mirrorY ? 1 : 0;
    int r1, r2;
    if (alongX) {
        r1 = mirrorX;
        r2 = mirrorY ^ (d ? 1 : 0) ^ (vflip ? 0 : 1);
    } else {
        r1 = mirrorY;
        r2 = mirrorX ^ (d ? 1 : 0) ^ vflip;
    }
    // Must agree with the inversion in view_ApplyScrollFractions, which turns the fractions back.
    // If the two differ for some rotation or flip, a scroll step jumps to the other end of the
    // picture.
    bool invert = (view->rotation == 0 && r1) || (view->rotation == 90 && r2) ||
                  (view->rotation == 180 && !r1) || (view->rotation == 270 && !r2);
    if (invert) {
        fa = 1.0 - fa;
        fb = 1.0 - fb;
    }
    // Inversion and the exchanged corners of view_GetOrientedWindow can leave fa above fb, so the
    // two are sorted before they are handed out.
    if (a) *a = std::fmin(fa, fb);
    if (b) *b = std::fmax(fa, fb);
    return 1;
}

int view_GetOrientedWindow(View* view, int index, double* out) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device || !out) return 1;
    view_GetVisibleWindow(view, out);
    if (device->directionX) std::swap(out[0], out[2]);
    if (device->directionY) std::swap(out[1], out[3]);
    return 0;
}

// The way back from bar direction to picture direction, for the current device. A rotation other
// than the four listed leaves the window alone.
int view_ApplyScrollFractions(View* view, double a, double b, int horizontal) {
    const OutputDevice* device = view_GetCurrentDevice(view);
    if (!device) return 0;
    bool mx = device->mirrorX != 0, my = device->mirrorY != 0;
    bool invert = false;
    switch (view->rotation) {
        case 0:
            invert = horizontal ? mx : my;
            break;
        case 90:
            invert = horizontal ? my : !mx;
            break;
        case 180:
            invert = horizontal ? !mx : !my;
            break;
        case 270:
            invert = horizontal ? !my : mx;
            break;
        default:
            return 0;
    }
    // Leaves a above b, which is harmless because view_SetWindowSpanOn sorts the ends.
    if (invert) {
        a = 1.0 - a;
        b = 1.0 - b;
    }
    return view_SetWindowSpanOn(view, view->currentDevice, a, b,
                                barAlongX(view, horizontal) ? 1 : 0);
}

// Reverses the fractions into picture units: 0.25 to 0.5 of an extent from 100 to 1100 gives 350
// to 600. Writes straight into the current zoom entry and leaves the other axis as it is.
int view_SetWindowSpanOn(View* view, int, double a, double b, int alongX) {
    double extent[4];
    if (!view || view_GetPictureBounds(view, extent) != 0) return 0;
    int lo = alongX ? 0 : 1;
    double m = extent[lo], s = extent[lo + 2] - extent[lo];
    double p = m + a * s, q = m + b * s;
    double* window = currentEntry(view)->window;
    window[lo] = std::fmin(p, q);
    window[lo + 2] = std::fmax(p, q);
    return 0;
}

// Derives drawSize, origin, directions and mirroring from the picture's corners and the area's
// corners. The order in which the area's corners are given matters, since it decides the
// directions; the sizes are taken as absolute values.
int view_LayoutDevice(View* view, int index, double x0, double y0, double x1, double y1) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    // Without a document the picture counts as a unit square whose y falls from the first corner
    // to the second.
    double p[4] = {0.0, 1.0, 1.0, 0.0};
    if (view_GetDocument(view)) view_GetPictureExtent(view, &p[0], &p[1], &p[2], &p[3]);
    int W = num_TruncToInt(std::fabs(x1 - x0)), H = num_TruncToInt(std::fabs(y1 - y0));
    double pw = std::fabs(p[2] - p[0]), ph = std::fabs(p[3] - p[1]);

    int w = W, h = H, ox = 0, oy = 0;
    if (view->adjust && !view->zoomed && !view->actualSize && pw != 0.0 && ph != 0.0) {
        // Fitted with the aspect ratio kept.
        double across = num_ExchangesAxes(view->rotation) ? ph : pw;
        double along = num_ExchangesAxes(view->rotation) ? pw : ph;
        // Tries the full width first. A 200 x 100 picture in 800 x 600 gets 800 x 400 with oy 100;
        // a 100 x 200 picture would need a height of 1600, so it gets 300 x 600 with ox 250.
        h = num_TruncToInt(W / across * along);
        if (h > H) {
            w = num_TruncToInt(H / along * across);
            h = H;
        }
        ox = static_cast<int>(std::llabs(static_cast<long long>(W) - w) / 2);
        oy = static_cast<int>(std::llabs(static_cast<long long>(H) - h) / 2);
    } else if (view->rotationChanged) {
        // Used up by one layout. The exchanged sides stand for the area before the turn:
        // view_RescaleWindows reads them as the old size and then lays out again with the real
        // one.
        view->rotationChanged = 0;
        w = H;
        h = W;
    }
    device->origin = view->centred ? DevicePoint{ox, oy} : DevicePoint{};
    device->drawSize = DeviceSize{w, h};

    // directionX is 1 when picture x and device x run opposite ways, directionY when the two y run
    // the same way. For an area from (0, height) to (width, 0), an extent with rising x and rising
    // y gives 0 for both.
    device->directionX = (p[2] > p[0] && !(x1 > x0)) || (p[2] <= p[0] && x1 >= x0) ? 1 : 0;
    device->directionY = (p[3] < p[1] && y1 <= y0) || (p[3] >= p[1] && y1 >= y0) ? 1 : 0;
    int vflip = view->vflip ? 1 : 0;
    if (view->rotation == 0 || view->rotation == 180) {
        device->mirrorX = device->directionX;
        device->mirrorY = device->directionY ^ vflip;
    } else if (num_ExchangesAxes(view->rotation)) {
        // On its side the picture's x axis is vertical in the window, so the vertical flip mirrors
        // x here instead of y.
        device->mirrorX = device->directionX ^ vflip;
        device->mirrorY = device->directionY;
    }
    // Syncs the current device, which need not be the one at index; view_UpdateTransformOn syncs
    // its own index afterwards.
    view_SyncCurrentDevice(view);
    device->painted = 0;
    return 0;
}

int view_LayoutDeviceFor(View* view, int index, double width, double height) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    view_LayoutDevice(view, index, 0.0, height, width, 0.0);
    // Only an entry without a valid window is initialised, so a zoomed or scrolled window outlives
    // a new layout.
    if (!currentEntry(view)->valid) view_InitWindowFrom(view);
    layoutFamily(view);
    device->painted = 0;
    return 0;
}

int view_SyncDeviceState(View* view, OutputDevice* device) {
    if (!view || !device) return 0;
    device->display = view_GetPictureDisplay(view);
    double window[4];
    view_GetVisibleWindow(view, window);
    double spanX = window[2] - window[0], spanY = window[3] - window[1];
    double dw = device->drawSize.width, dh = device->drawSize.height;
    // A window without width or height (no document) gets scales of 0.
    if (num_ExchangesAxes(view->rotation)) {
        device->scaleX = perUnit(dh, spanX);
        device->scaleY = perUnit(dw, spanY);
    } else {
        device->scaleX = perUnit(dw, spanX);
        device->scaleY = perUnit(dh, spanY);
    }
    device->rotation = view->rotation;
    // Refers to the zoom entry's own storage, so scrolling within a level shows through without a
    // sync, while a change of zoomLevel needs one to point at the other entry.
    device->visibleWindow = currentEntry(view)->window;
    view_GetPictureBounds(view, device->pictureExtent);
    device->vflip = view->vflip;
    device->primitivesOff = view->primitivesOff;
    device->fontCache = view_GetFontCache(view);
    device->actualSize = view->actualSize;
    return 0;
}

int view_SyncDevice(View* view, int index) {
    return view_SyncDeviceState(view, view_GetDevice(view, index));
}

int view_SyncCurrentDevice(View* view) {
    return view_SyncDeviceState(view, view_GetCurrentDevice(view));
}

// The old size must be read before view_LayoutDevice replaces it. When a zoomed 800 x 600 view
// turns from 0 to 90 degrees, old 600 x 800 and new 800 x 600 are both exchanged, so the x span
// shrinks by 600/800 and the scale stays.
int view_RescaleWindows(View* view, int index, double width, double height) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    double oldW = device->drawSize.width, oldH = device->drawSize.height;
    view_LayoutDevice(view, index, 0.0, height, width, 0.0);
    double newW = std::fabs(width), newH = std::fabs(height);
    if (num_ExchangesAxes(view->rotation)) {
        std::swap(oldW, oldH);
        std::swap(newW, newH);
    }
    if (!currentEntry(view)->valid) view_InitWindowFrom(view);
    int moved = 0;
    // Covers the levels below the current one too, so that zooming out later finds windows that
    // match the new size.
    for (int level = view->zoomLevel; level >= 0; --level) {
        int result = view_RescaleWindow(view, index, level, oldW, oldH, newW, newH);
        if (level == view->zoomLevel) moved = result;
    }
    layoutFamily(view);
    device->painted = 0;
    return moved;
}

// Grows or shrinks the window with the area so the scale stays, holding one edge in place. From
// 800 to 1000 pixels, 100 to 500 becomes 100 to 600, or 0 to 500 along a mirrored axis, where the
// upper edge is held.
int view_RescaleWindow(View* view, int index, int level, double oldWidth, double oldHeight,
                       double newWidth, double newHeight) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device || level < 0 || level >= VIEW_ZOOM_LEVELS) return 0;
    double* stored = view->zoomStack[level].window;
    double w[4];
    ordered(stored, w);
    const bool mirror[2] = {device->mirrorX != 0, device->mirrorY != 0};
    const double oldSize[2] = {oldWidth, oldHeight};
    const double newSize[2] = {newWidth, newHeight};
    for (int lo = 0; lo < 2; ++lo) {
        // A drawing area without width or height gives no scale to keep.
        if (!(oldSize[lo] > 0.0)) continue;
        double span = newSize[lo] / oldSize[lo] * (w[lo + 2] - w[lo]);
        if (mirror[lo])
            w[lo] = w[lo + 2] - span;
        else
            w[lo + 2] = w[lo] + span;
    }
    int moved = 0;
    double extent[4];
    // With adjustNoZoom set, a window at least as large as the picture is moved onto the picture's
    // edge: for an extent of 0 to 300, 100 to 600 becomes 0 to 500 and the result is 1.
    if (view->adjustNoZoom && view_GetPictureBounds(view, extent) == 0) {
        for (int lo = 0; lo < 2; ++lo) {
            if (w[lo + 2] - w[lo] < extent[lo + 2] - extent[lo]) continue;
            // The edges the picture starts from meet.
            double distance = mirror[lo] ? w[lo + 2] - extent[lo + 2] : w[lo] - extent[lo];
            if (distance != 0.0) {
                w[lo] -= distance;
                w[lo + 2] -= distance;
                moved = 1;
            }
        }
    }
    ordered(w, stored);
    return moved;
}

// Returns 1 with out untouched when there is no own rectangle or a corner cannot be mapped.
int view_ComputeChildWindow(View* view, double* out) {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!view || !out || !view_GetOwnRect(view, &x0, &y0, &x1, &y1)) return 1;
    View* parent = view->parent;
    Point a{static_cast<double>(x0), static_cast<double>(y0)};
    Point b{static_cast<double>(x1), static_cast<double>(y1)};
    if (view_DeviceToPicturePointOn(parent, parent->currentDevice, &a, &a) != 0 ||
        view_DeviceToPicturePointOn(parent, parent->currentDevice, &b, &b) != 0)
        return 1;
    double w[4] = {a.x, a.y, b.x, b.y};
    // Mapping through a mirrored or turned parent can exchange lower and upper corners, so they
    // are sorted before being stored as a window.
    ordered(w, out);
    return 0;
}
