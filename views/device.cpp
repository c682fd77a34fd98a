/*
 * Manages the output devices attached to a view: registering, selecting, and reading or changing
 * their sizes, origin, scroll, resolution and paint flags. The devices live in an array inside the
 * view, and view_GetDevice is the bounds check that index lookups go through. Many operations come
 * in several forms, for a device pointer, the current device or a given index, and the view forms
 * resolve the device and pass it on, null included. Registering a device makes it current, and
 * selecting one also lays out the children of the view and of its parent again.
 */
#include "views/device.h"

#include <new>

#include "views/layout.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

// Dots per inch to dots per millimetre.
constexpr double kInchesPerMillimetre = 0.03937007874015748;

OutputDevice* currentDevice(View* view) {
    return view ? view_GetDevice(view, view->currentDevice) : nullptr;
}

// The member pointer lets the painting and painted flags share this code. Returns the old value so
// that a caller can restore it later; 0 also stands for a missing device.
int setFlag(std::int32_t OutputDevice::*field, OutputDevice* device, int on) {
    if (!device) return 0;
    int previous = device->*field;
    device->*field = on;
    return previous;
}

int getFlag(std::int32_t OutputDevice::*field, const OutputDevice* device) {
    return device ? device->*field : 0;
}

}  // namespace

// The braces clear the slots, so an unset slot reads as null. Returns null when memory runs out;
// the caller releases the table with dev_DestroyDriverTable.
DriverTable* dev_CreateDriverTable() {
    return new (std::nothrow) DriverTable{};
}

void dev_SetDriverSlot(DriverTable* table, DriverFn function, int slot) {
    if (!table || slot < 0 || slot >= DRV_SLOT_COUNT) return;
    table->slots[slot] = function;
}

// Null means either an empty slot or a slot number out of range, so test the result before calling
// it.
DriverFn dev_GetDriverSlot(const DriverTable* table, int slot) {
    if (!table || slot < 0 || slot >= DRV_SLOT_COUNT) return nullptr;
    return table->slots[slot];
}

// Devices hold the bare pointer, so unregister those that use the table before destroying it. Null
// is accepted.
void dev_DestroyDriverTable(DriverTable* table) {
    delete table;
}

// Attaches a device in the next free place and returns its index, or -1 when the view is full. The
// table and context are stored as pointers and remain the caller's.
int dev_Register(View* view, DriverTable* table, void* context) {
    if (!view || !table) return 0;
    // The record has room for VIEW_MAX_DEVICES devices and no more.
    if (view->highestDevice + 1 >= VIEW_MAX_DEVICES) return -1;
    int index = ++view->highestDevice;
    view->currentDevice = index;
    OutputDevice* device = &view->devices[index];
    *device = OutputDevice{};
    device->driverTable = table;
    device->driverContext = context;
    device->scaleX = 0.0;
    device->scaleY = 0.0;
    // One dot per millimetre until view_SetDeviceResolutionOn supplies the real value.
    device->resolution = DeviceResolution{1.0, 1.0};
    device->scaledSizeFactor = 1.0;
    device->minDeviceTextSize = 2.0;
    device->changed = 1;
    view_GetPictureBounds(view, device->pictureExtent);
    return index;
}

int dev_Unregister(View* view, int index) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    // Drops the link without freeing the table, which its creator may still use for other devices.
    device->driverTable = nullptr;
    if (view->highestDevice > 0) --view->highestDevice;
    // An index of -1 makes view_GetDevice return null, so the functions for the current device
    // find none until another is registered or selected.
    if (view->currentDevice == index) view->currentDevice = -1;
    return 0;
}

// Not a plain getter: it makes the device current and so triggers the layout work of
// view_SelectDevice.
DriverTable* dev_GetDriverTable(View* view, int index) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return nullptr;
    view_SelectDevice(view, index);
    return device->driverTable;
}

int dev_SetDriverContext(View* view, int index, void* context) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    device->driverContext = context;
    // Marks the device as changed, as dev_Register does, even when the same context is set again.
    device->changed = 1;
    return 0;
}

void* dev_GetDriverContext(const OutputDevice* device) {
    return device ? device->driverContext : nullptr;
}

void* dev_GetDriverContextAt(View* view, int index) {
    return dev_GetDriverContext(view_GetDevice(view, index));
}

// A null view or negative index is ignored with 0, while an index past the last device returns 1.
// In both cases the current device stays as it was.
int view_SelectDevice(View* view, int index) {
    if (!view || index < 0) return 0;
    if (index > view->highestDevice || index >= VIEW_MAX_DEVICES) return 1;
    view->currentDevice = index;
    // Layout runs even if the device was already current, so repeated selection is not free.
    view_LayoutChildren(view);
    view_LayoutChildren(view->parent);
    return 0;
}

// The result points into the view's own array: it must not be freed, and a later registration can
// reset the same entry.
OutputDevice* view_GetDevice(View* view, int index) {
    if (!view || index < 0 || index > view->highestDevice || index >= VIEW_MAX_DEVICES)
        return nullptr;
    return &view->devices[index];
}

OutputDevice* view_GetCurrentDevice(View* view) {
    return currentDevice(view);
}

int view_GetCurrentDeviceIndex(const View* view) {
    return view ? view->currentDevice : -1;
}

// Without a device it returns 1 and leaves the outputs untouched, unlike dev_GetWindowSize, which
// sets them to 0. Either output may be null.
int dev_GetDrawSize(const OutputDevice* device, int* width, int* height) {
    if (!device) return 1;
    if (width) *width = device->drawSize.width;
    if (height) *height = device->drawSize.height;
    return 0;
}

int view_GetDrawSize(View* view, int* width, int* height) {
    return dev_GetDrawSize(currentDevice(view), width, height);
}

int view_GetDrawSizeOn(View* view, int index, int* width, int* height) {
    return dev_GetDrawSize(view_GetDevice(view, index), width, height);
}

int dev_GetWindowSize(const OutputDevice* device, int* width, int* height) {
    if (width) *width = device ? device->windowSize.width : 0;
    if (height) *height = device ? device->windowSize.height : 0;
    return device ? 0 : 1;
}

int view_GetWindowSize(View* view, int* width, int* height) {
    // A null view returns before the outputs are written; a view without a current device gets
    // zeros from dev_GetWindowSize.
    if (!view) return 1;
    return dev_GetWindowSize(currentDevice(view), width, height);
}

int view_GetWindowSizeOn(View* view, int index, int* width, int* height) {
    if (!view) return 1;
    return dev_GetWindowSize(view_GetDevice(view, index), width, height);
}

int dev_SetWindowSize(OutputDevice* device, int width, int height) {
    if (!device) return 0;
    device->windowSize = DeviceSize{width, height};
    return 0;
}

// Returns the origin with the scroll offset added, whereas view_GetDrawRectOn uses the origin
// alone.
int dev_GetOrigin(const OutputDevice* device, int* x, int* y) {
    if (!device) return 1;
    if (x) *x = device->origin.x + device->scrollOffset.x;
    if (y) *y = device->origin.y + device->scrollOffset.y;
    return 0;
}

int view_GetDeviceOrigin(View* view, int* x, int* y) {
    return dev_GetOrigin(currentDevice(view), x, y);
}

int view_GetDeviceOriginOn(View* view, int index, int* x, int* y) {
    return dev_GetOrigin(view_GetDevice(view, index), x, y);
}

int view_SetDeviceScroll(View* view, int index, double x, double y) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    // Replaces the earlier offset. The casts drop the fraction toward zero, so 2.9 becomes 2 and
    // -2.9 becomes -2.
    device->scrollOffset = DevicePoint{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    return 0;
}

int view_GetDrawRectOn(View* view, int index, double* x0, double* y0, double* x1, double* y1) {
    const OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 1;
    double ox = device->origin.x, oy = device->origin.y;
    double w = device->drawSize.width, h = device->drawSize.height;
    double r[4] = {ox, oy, ox + w, oy + h};
    // A quarter turn swaps the axes. Origin (10, 20) with size 300 by 200 gives 10, 20, 310, 220
    // unrotated and 20, 10, 220, 310 here; 180 degrees keeps the plain order.
    if (view->rotation == 90 || view->rotation == 270) {
        r[0] = oy;
        r[1] = ox;
        r[2] = oy + h;
        r[3] = ox + w;
    }
    if (x0) *x0 = r[0];
    if (y0) *y0 = r[1];
    if (x1) *x1 = r[2];
    if (y1) *y1 = r[3];
    return 0;
}

int view_GetDrawRect(View* view, double* x0, double* y0, double* x1, double* y1) {
    return view_GetDrawRectOn(view, view_GetCurrentDeviceIndex(view), x0, y0, x1, y1);
}

int view_SetDeviceResolutionOn(View* view, int index, double x, double y) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    // Takes dots per inch and stores dots per millimetre: 300 becomes about 11.81.
    device->resolution = DeviceResolution{x * kInchesPerMillimetre, y * kInchesPerMillimetre};
    return 0;
}

int view_SetDeviceResolution(View* view, double x, double y) {
    return view_SetDeviceResolutionOn(view, view_GetCurrentDeviceIndex(view), x, y);
}

int view_SetPainting(View* view, int on) {
    return setFlag(&OutputDevice::painting, currentDevice(view), on);
}

// Reaches the device by index without selecting it, so the current device stays and no layout
// runs.
int view_SetPaintingOn(View* view, int index, int on) {
    return setFlag(&OutputDevice::painting, view_GetDevice(view, index), on);
}

int view_SetPainted(View* view, int on) {
    return setFlag(&OutputDevice::painted, currentDevice(view), on);
}

int view_SetPaintedOn(View* view, int index, int on) {
    return setFlag(&OutputDevice::painted, view_GetDevice(view, index), on);
}

int view_IsPainting(View* view) {
    return getFlag(&OutputDevice::painting, currentDevice(view));
}

int view_IsPaintingOn(View* view, int index) {
    return getFlag(&OutputDevice::painting, view_GetDevice(view, index));
}

int view_IsPainted(View* view) {
    return getFlag(&OutputDevice::painted, currentDevice(view));
}

// A result of 0 can mean a bad index as well as a cleared flag.
int view_IsPaintedOn(View* view, int index) {
    return getFlag(&OutputDevice::painted, view_GetDevice(view, index));
}
