// The renderer's point mapping: picture units to device pixels through the scales, visible
// window, origin, scroll offset, quarter turn and mirror flags a device holds, and the length
// and size conversions of line widths and marker sizes.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

struct OutputDevice;
struct VectorPicture;

// One device coordinate from one picture coordinate: picture x at 0 and 180 degrees, picture y
// at 90 and 270 for rend_MapX, the other one for rend_MapY. 0.0 for a null device or another
// rotation.
double rend_MapX(const OutputDevice* device, double value);
double rend_MapY(const OutputDevice* device, double value);
// 0 when mapped; 1 with out unwritten for a null device or another rotation.
int rend_MapPoint(const OutputDevice* device, const Point* point, Point* out);
// A new array of n mapped points (mem_Free); null for n < 1, another rotation or no memory.
Point* rend_MapPoints(const OutputDevice* device, const Point* points, std::int32_t n);
// A direction vector turned and mirrored for the device.
int rend_MapVector(const OutputDevice* device, const Point* vector, Point* out);
// A length along picture x or y in device pixels; 0.0 for a null device, another rotation or a
// visible window without width (height).
double rend_LengthX(const OutputDevice* device, double length);
double rend_LengthY(const OutputDevice* device, double length);

// Attribute values in device pixels by the picture's width or size mode (0 absolute, 1 scaled).
double rend_LineWidthToDevice(const OutputDevice* device, const VectorPicture* picture,
                              double width);
double rend_EdgeWidthToDevice(const OutputDevice* device, const VectorPicture* picture,
                              double width);
double rend_MarkerSizeToDevice(const OutputDevice* device, const VectorPicture* picture,
                               double size);

// Drivers never receive a coordinate that is infinite or NaN: the slot callers test with
// these and leave the item undrawn instead.
bool rend_IsFinitePoint(const Point& point);
bool rend_AreFinitePoints(const Point* points, std::int32_t n);
// Truncation toward zero that stays defined: NaN gives 0, and values beyond the i32 range are
// held at its ends.
std::int64_t rend_Truncate(double value);
