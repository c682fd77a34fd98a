// Laying a view's current picture out on a device: the drawing area, fitting or actual size,
// the zoom stack, quarter turns and the vertical flip, scrolling and following window sizes.
#pragma once

struct OutputDevice;
struct View;

// A size change below this many pixels in both directions is ignored.
constexpr int VIEW_RESIZE_MIN = 6;
// A line scroll step, as a fraction of the visible span.
constexpr double VIEW_ZOOM_STEP_LINE = 0.05;

// Scroll codes of view_Scroll.
enum ViewScrollCode : int {
    VIEW_SCROLL_NONE = 0,
    VIEW_SCROLL_PAGE_BACK = 1,
    VIEW_SCROLL_PAGE_FORWARD = 2,
    VIEW_SCROLL_LINE_BACK = 3,
    VIEW_SCROLL_LINE_FORWARD = 4,
    VIEW_SCROLL_THUMB = 5,
};

// Only 0, 90, 180 and 270 are stored; the current device is laid out again in every case.
int view_SetRotation(View* view, int degrees);
int view_GetRotation(const View* view);
int view_SetVFlip(View* view, int on);
int view_GetVFlip(const View* view);

int view_UpdateTransform(View* view);
int view_UpdateTransformOn(View* view, int index);
int view_FitToWindow(View* view);
int view_FitToWindowOn(View* view, int index);
int view_ActualSize(View* view);
int view_ActualSizeOn(View* view, int index);
int view_ActualSizeVector(View* view, int index, const double* previousWindow);
int view_ActualSizeRaster(View* view, int index, const double* previousWindow);

// Pushes a zoom level for a rectangle in window pixels; 1 and nothing changed at level 49 or
// when the window, the drawing area or the visible window is empty.
int view_ZoomToRect(View* view, int x, int y, int width, int height);
int view_ZoomToRectOn(View* view, int index, int x, int y, int width, int height);
int view_Zoom(View* view, int index, int x, int y, int width, int height, int push);
// The window for the rectangle (x0, y0) to (x1, y1); 1 with out untouched when a size it
// divides by is not positive.
int view_ComputeZoomWindow(View* view, int index, int x0, int y0, int x1, int y1, double* out);
int view_ZoomOut(View* view);
int view_ZoomOutOn(View* view, int index);
int view_Unzoom(View* view);

// 1 when the size changed by VIEW_RESIZE_MIN pixels or more in some direction.
int view_Resize(View* view, int width, int height);
int view_ResizeOn(View* view, int index, int width, int height);
int view_ApplyWindowSize(View* view, int index, int width, int height);
int view_SetDeviceWindow(View* view, int index, int width, int height);
int view_SetDeviceRect(View* view, int index, int x, int y, int width, int height);

int view_NeedsHScroll(View* view);
int view_NeedsVScroll(View* view);
int view_NeedsScrolling(View* view);
int view_GetHScrollInfo(View* view, int* min, int* max, int* pos, int* page);
int view_GetHScrollInfoOn(View* view, int index, int* min, int* max, int* pos, int* page);
int view_GetVScrollInfo(View* view, int* min, int* max, int* pos, int* page);
int view_GetVScrollInfoOn(View* view, int index, int* min, int* max, int* pos, int* page);
// horizontal 1 for the horizontal bar. Always 0.
int view_Scroll(View* view, int code, int position, int horizontal);
int view_ScrollOn(View* view, int index, int code, int position, int horizontal);
// The visible span along picture x (alongX 1) or y as fractions of the extent; 1 when found.
int view_GetScrollFractionsOn(View* view, int index, double* a, double* b, int alongX);
// The current window with its x corners exchanged when directionX is set, y when directionY.
int view_GetOrientedWindow(View* view, int index, double* out);
int view_ApplyScrollFractions(View* view, double a, double b, int horizontal);
int view_SetWindowSpanOn(View* view, int index, double a, double b, int alongX);

// The layout step for the device area from corner (x0, y0) to (x1, y1) in pixels.
int view_LayoutDevice(View* view, int index, double x0, double y0, double x1, double y1);
// For (0, height) to (width, 0), with the initial window when the current one is not valid.
int view_LayoutDeviceFor(View* view, int index, double width, double height);
// Copies the view state (display record, scales, rotation, window, extent, flags) in.
int view_SyncDeviceState(View* view, OutputDevice* device);
int view_SyncDevice(View* view, int index);
int view_SyncCurrentDevice(View* view);
// Keeps the scale of every zoom window for a new size; 1 when the current one was moved.
int view_RescaleWindows(View* view, int index, double width, double height);
int view_RescaleWindow(View* view, int index, int level, double oldWidth, double oldHeight,
                       double newWidth, double newHeight);
// A child's first window: its rectangle mapped back through the parent's current device.
int view_ComputeChildWindow(View* view, double* out);
