// Fill patterns: a cell image with the width and height vectors that size it in picture units.
// Reference counted from one (the creator's); pictures intern them so equal fills share one.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/object.h"

// The header's kind and name are unused; its destroy slot releases one reference.
struct Pattern : ObjectHeader {
    std::int32_t refCount = 1;
    Canvas* cellImage = nullptr;  // one reference held
    Point widthVector;            // picture units
    Point heightVector;
    Canvas* cachedImage = nullptr;  // the cells scaled for the device by the renderer; owned
};

// One reference, no images, zero vectors; null when no memory.
Pattern* pat_Alloc();
// Adds a reference to the image and copies both vectors; null when no memory.
Pattern* pat_New(Canvas* image, const Point& widthVector, const Point& heightVector);
int pat_AddRef(Pattern* pattern);
// The last reference releases both images and frees the record.
int pat_Release(Pattern* pattern);
// 1 when both are given, share the very same cell Canvas and have exactly equal vectors.
int pat_Equals(const Pattern* a, const Pattern* b);
