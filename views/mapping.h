// The one mapping between picture coordinates (VDC units, or raster pixels) and device pixels
// that the layout leaves in an output device, its inverse, and boxes and lengths built on them.
#pragma once

#include "kernel/model/point.h"

struct OutputDevice;
struct View;

// Forward mapping of one coordinate: device x shows picture x at 0 and 180 degrees and picture
// y at 90 and 270; device y the other one. 0.0 without a device or at another rotation.
double view_PictureToDeviceX(View* view, double v);
double view_PictureToDeviceXOn(View* view, int index, double v);
double view_PictureToDeviceY(View* view, double v);
double view_PictureToDeviceYOn(View* view, int index, double v);
// A picture point on the current device; out untouched at another rotation.
int view_PictureToDevicePoint(View* view, const Point* point, Point* out);

// Inverse mapping of one whole device coordinate (picture x or y by the rotation). 0.0 for a
// missing device, another rotation, or scales that are not positive.
double rend_DeviceXToPicture(const OutputDevice* device, int x);
double rend_DeviceYToPicture(const OutputDevice* device, int y);
double view_DeviceXToPictureOn(View* view, int index, int x);
double view_DeviceYToPictureOn(View* view, int index, int y);
// The point is truncated to whole pixels first; out is left as it was when the mapping cannot
// be made (1), else 0.
int rend_DeviceToPicturePoint(const OutputDevice* device, const Point* point, Point* out);
int view_DeviceToPicturePointOn(View* view, int index, const Point* point, Point* out);
int rend_DeviceToPictureInPlace(const OutputDevice* device, Point* point);
int view_DeviceToPictureInPlace(View* view, int index, Point* point);

// Picture lengths of n pixels along picture x or y; 0.0 without a device or when the drawing
// size that divides is not positive.
double view_PixelsToPictureX(View* view, double n);
double view_PixelsToPictureXOn(View* view, int index, double n);
double view_PixelsToPictureY(View* view, double n);
double view_PixelsToPictureYOn(View* view, int index, double n);
// (x1 - x0) / size * n and (y1 - y0) / size * n of a window; 0.0 for a size that is not positive.
double rend_WindowLengthX(double n, double size, const double* window);
double rend_WindowLengthY(double n, double size, const double* window);

// Boxes of four doubles x0, y0, x1, y1, converted in place and ordered; 1 with the box
// untouched when the mapping cannot be made.
int view_DeviceBoxToPicture(View* view, double* box);
int view_PictureBoxToDevice(View* view, double* box);
// Works on the current device whatever index it is given.
int view_PictureBoxToDeviceOn(View* view, int index, double* box);
int rend_PictureBoxToDevice(const OutputDevice* device, double* box);
