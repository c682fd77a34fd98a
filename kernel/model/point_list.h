// The reference-counted list of points that graphic attributes hold as a line-end symbol, and
// its placement at the end of a line.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"
#include "kernel/services/object.h"

// The header's kind and name are unused; its destroy slot releases one reference.
struct PointList : ObjectHeader {
    std::int32_t refCount = 1;  // the creator holds the first reference
    Point* points = nullptr;    // owned; null when empty
    std::int32_t count = 0;
};

PointList* ptlist_New();
// A list holding a copy of the n points; empty when the copy cannot be made, null only when
// the record itself cannot.
PointList* ptlist_NewFrom(const Point* points, std::int32_t n);
int ptlist_AddRef(PointList* list);
// One reference less; the last one frees the points and the record.
int ptlist_Release(PointList* list);
// A new list (one reference, the caller's): the symbol, whose forward direction is +x, turned
// to point from `next` through `end` and moved onto `end`. Null for a null symbol or no memory.
PointList* ptlist_PlaceAtLineEnd(const PointList* symbol, const Point& end, const Point& next);
