/*
 * Converts between picture coordinates and device pixels in both directions, for single
 * coordinates, points and boxes, and turns pixel counts into picture lengths. The forward path
 * subtracts the window origin, multiplies by the scale, counts from the far side of the drawing
 * where rotation and mirror call for it, then adds scroll offset and origin; the inverse undoes
 * these steps in the opposite order. Each direction holds its own table of rotations and mirrors,
 * so a change in one must be matched in the other. The functions that take a view look up a device
 * and pass it to the shared helpers.
 */
#include "views/mapping.h"

#include <cmath>
#include <utility>

#include "kernel/services/numeric.h"
#include "views/device.h"
#include "views/view.h"

namespace {

struct Window {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// The device must not be null: forwardX, forwardY, inverseX and inverseY test it before they get
// here. Without a visible window the origin is 0, 0.
Window windowOf(const OutputDevice* device) {
    const double* w = device->visibleWindow;
    return w ? Window{w[0], w[1], w[2], w[3]} : Window{};
}

// A scale that can be divided by.
bool usable(double scale) {
    // NaN fails the first comparison and infinity the second, so neither reaches the divisions in
    // inverseX and inverseY.
    return scale > 0.0 && std::isfinite(scale);
}

// The device-x term of picture value v (picture x at 0 and 180 degrees, y at 90 and 270).
double deviceX(const OutputDevice* d, double v) {
    Window w = windowOf(d);
    double dw = d->drawSize.width;
    double t = 0.0;
    switch (d->rotation) {
        case 0:
            // With x0 = 10, scaleX = 2 and a drawing 200 wide, v = 30 gives t = 40, or 160 when
            // mirrored.
            t = (v - w.x0) * d->scaleX;
            return d->mirrorX ? dw - t : t;
        case 90:
            t = (v - w.y0) * d->scaleY;
            return d->mirrorY ? dw - t : t;
        case 180:
            t = (v - w.x0) * d->scaleX;
            // A half turn reverses the axis by itself, so a mirror on top of it cancels out and
            // leaves t.
            return d->mirrorX ? t : dw - t;
        default:  // 270
            t = (v - w.y0) * d->scaleY;
            return d->mirrorY ? t : dw - t;
    }
}

// The quarter turns behave the other way round from deviceX: unmirrored, 90 degrees counts from
// the far side here and 270 does not.
double deviceY(const OutputDevice* d, double v) {
    Window w = windowOf(d);
    double dh = d->drawSize.height;
    double t = 0.0;
    switch (d->rotation) {
        case 0:
            t = (v - w.y0) * d->scaleY;
            return d->mirrorY ? dh - t : t;
        case 90:
            t = (v - w.x0) * d->scaleX;
            return d->mirrorX ? t : dh - t;
        case 180:
            t = (v - w.y0) * d->scaleY;
            return d->mirrorY ? t : dh - t;
        default:  // 270
            t = (v - w.x0) * d->scaleX;
            return d->mirrorX ? dh - t : t;
    }
}

double forwardX(const OutputDevice* d, double v) {
    // The rotation is tested first because the switch in deviceX takes whatever is not 0, 90 or
    // 180 as 270.
    if (!d || !num_IsQuarterTurn(d->rotation)) return 0.0;
    return d->origin.x + d->scrollOffset.x + deviceX(d, v);
}

double forwardY(const OutputDevice* d, double v) {
    if (!d || !num_IsQuarterTurn(d->rotation)) return 0.0;
    return d->origin.y + d->scrollOffset.y + deviceY(d, v);
}

int forwardPoint(const OutputDevice* d, const Point* point, Point* out) {
    // Tested here as well, since the 0.0 that forwardX gives on failure is also a valid
    // coordinate.
    if (!d || !point || !out || !num_IsQuarterTurn(d->rotation)) return 1;
    Point p = *point;
    // At a quarter turn device x is made from picture y, so the coordinates go in crossed. Both
    // are computed before out is written, which lets point and out be the same object.
    if (num_ExchangesAxes(d->rotation))
        *out = Point{forwardX(d, p.y), forwardY(d, p.x)};
    else
        *out = Point{forwardX(d, p.x), forwardY(d, p.y)};
    return 0;
}

// The inverse of one device coordinate; false when it cannot be made.
bool inverseX(const OutputDevice* d, int x, double* out) {
    if (!d || !num_IsQuarterTurn(d->rotation)) return false;
    Window w = windowOf(d);
    // The numbers of deviceX with origin 5 and no scroll: x = 45 gives dd = 40 and 10 + 40 / 2 =
    // 30. Mirrored, x = 165 gives 160, then 200 - 160 = 40 and again 30.
    double dd = x - d->scrollOffset.x - d->origin.x;
    double dw = d->drawSize.width;
    bool alongX = !num_ExchangesAxes(d->rotation);
    double scale = alongX ? d->scaleX : d->scaleY;
    if (!usable(scale)) return false;
    // Has to be true in exactly the cases where deviceX returns dw - t.
    bool far = false;
    switch (d->rotation) {
        case 0:
            far = d->mirrorX;
            break;
        case 90:
            far = d->mirrorY;
            break;
        case 180:
            far = !d->mirrorX;
            break;
        default:
            far = !d->mirrorY;
            break;
    }
    if (far) dd = dw - dd;
    *out = (alongX ? w.x0 : w.y0) + dd / scale;
    return true;
}

bool inverseY(const OutputDevice* d, int y, double* out) {
    if (!d || !num_IsQuarterTurn(d->rotation)) return false;
    Window w = windowOf(d);
    double e = y - d->scrollOffset.y - d->origin.y;
    double dh = d->drawSize.height;
    bool alongY = !num_ExchangesAxes(d->rotation);
    double scale = alongY ? d->scaleY : d->scaleX;
    if (!usable(scale)) return false;
    // Follows deviceY in the same way, so the 90 and 270 cases differ from those in inverseX.
    bool far = false;
    switch (d->rotation) {
        case 0:
            far = d->mirrorY;
            break;
        case 90:
            far = !d->mirrorX;
            break;
        case 180:
            far = !d->mirrorY;
            break;
        default:
            far = d->mirrorX;
            break;
    }
    if (far) e = dh - e;
    *out = (alongY ? w.y0 : w.x0) + e / scale;
    return true;
}

OutputDevice* current(View* view) {
    return view_GetCurrentDevice(view);
}

void order(double* box) {
    // Each axis is ordered on its own, which keeps the same rectangle.
    if (box[0] > box[2]) std::swap(box[0], box[2]);
    if (box[1] > box[3]) std::swap(box[1], box[3]);
}

}  // namespace

double view_PictureToDeviceX(View* view, double v) {
    return forwardX(current(view), v);
}

double view_PictureToDeviceXOn(View* view, int index, double v) {
    return forwardX(view_GetDevice(view, index), v);
}

double view_PictureToDeviceY(View* view, double v) {
    return forwardY(current(view), v);
}

double view_PictureToDeviceYOn(View* view, int index, double v) {
    return forwardY(view_GetDevice(view, index), v);
}

int view_PictureToDevicePoint(View* view, const Point* point, Point* out) {
    return forwardPoint(current(view), point, out);
}

double rend_DeviceXToPicture(const OutputDevice* device, int x) {
    double v = 0.0;
    return inverseX(device, x, &v) ? v : 0.0;
}

double rend_DeviceYToPicture(const OutputDevice* device, int y) {
    double v = 0.0;
    return inverseY(device, y, &v) ? v : 0.0;
}

double view_DeviceXToPictureOn(View* view, int index, int x) {
    return rend_DeviceXToPicture(view_GetDevice(view, index), x);
}

double view_DeviceYToPictureOn(View* view, int index, int y) {
    return rend_DeviceYToPicture(view_GetDevice(view, index), y);
}

int rend_DeviceToPicturePoint(const OutputDevice* device, const Point* point, Point* out) {
    if (!device || !point || !out) return 1;
    // The cast cuts toward zero: 12.9 becomes 12 and -0.5 becomes 0.
    int px = static_cast<int>(point->x), py = static_cast<int>(point->y);
    double fromX = 0.0, fromY = 0.0;
    if (!inverseX(device, px, &fromX) || !inverseY(device, py, &fromY)) return 1;
    // At 90 and 270 degrees device y gives picture x.
    *out = num_ExchangesAxes(device->rotation) ? Point{fromY, fromX} : Point{fromX, fromY};
    return 0;
}

int view_DeviceToPicturePointOn(View* view, int index, const Point* point, Point* out) {
    return rend_DeviceToPicturePoint(view_GetDevice(view, index), point, out);
}

int rend_DeviceToPictureInPlace(const OutputDevice* device, Point* point) {
    return rend_DeviceToPicturePoint(device, point, point);
}

int view_DeviceToPictureInPlace(View* view, int index, Point* point) {
    return rend_DeviceToPictureInPlace(view_GetDevice(view, index), point);
}

double rend_WindowLengthX(double n, double size, const double* window) {
    // The negated comparison refuses a NaN size too. A window from 0 to 100 over 400 pixels makes
    // 8 pixels 100 / 400 * 8 = 2 picture units.
    if (!window || !(size > 0.0)) return 0.0;
    return (window[2] - window[0]) / size * n;
}

double rend_WindowLengthY(double n, double size, const double* window) {
    if (!window || !(size > 0.0)) return 0.0;
    return (window[3] - window[1]) / size * n;
}

double view_PixelsToPictureXOn(View* view, int index, double n) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device || !device->visibleWindow) return 0.0;
    // At a quarter turn picture x runs along the device's height, so the window's width is spread
    // over that. The rotation comes from the view here, not from the device as in the point
    // mapping.
    double size =
        num_ExchangesAxes(view->rotation) ? device->drawSize.height : device->drawSize.width;
    return rend_WindowLengthX(n, size, device->visibleWindow);
}

double view_PixelsToPictureX(View* view, double n) {
    return view_PixelsToPictureXOn(view, view_GetCurrentDeviceIndex(view), n);
}

double view_PixelsToPictureYOn(View* view, int index, double n) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device || !device->visibleWindow) return 0.0;
    double size =
        num_ExchangesAxes(view->rotation) ? device->drawSize.width : device->drawSize.height;
    return rend_WindowLengthY(n, size, device->visibleWindow);
}

double view_PixelsToPictureY(View* view, double n) {
    return view_PixelsToPictureYOn(view, view_GetCurrentDeviceIndex(view), n);
}

int view_DeviceBoxToPicture(View* view, double* box) {
    const OutputDevice* device = current(view);
    if (!box) return 1;
    Point a{box[0], box[1]}, b{box[2], box[3]};
    // The corners are converted in a and b, so the box keeps its values if either one fails.
    if (rend_DeviceToPicturePoint(device, &a, &a) != 0 ||
        rend_DeviceToPicturePoint(device, &b, &b) != 0)
        return 1;
    box[0] = a.x;
    box[1] = a.y;
    box[2] = b.x;
    box[3] = b.y;
    order(box);
    return 0;
}

int rend_PictureBoxToDevice(const OutputDevice* device, double* box) {
    if (!box) return 1;
    Point a{box[0], box[1]}, b{box[2], box[3]};
    if (forwardPoint(device, &a, &a) != 0 || forwardPoint(device, &b, &b) != 0) return 1;
    box[0] = a.x;
    box[1] = a.y;
    box[2] = b.x;
    box[3] = b.y;
    // At 180 degrees with scale 1, a window from 0 and a width of 100, x from 10 to 20 maps to 90
    // and 80; ordering makes that 80 to 90.
    order(box);
    return 0;
}

int view_PictureBoxToDevice(View* view, double* box) {
    return rend_PictureBoxToDevice(current(view), box);
}

int view_PictureBoxToDeviceOn(View* view, int, double* box) {
    return rend_PictureBoxToDevice(current(view), box);
}
