/*
 * Builds and shares reference-counted point lists and places a symbol at a line's end. The
 * placement turns and moves a scratch copy, so a symbol shared by several holders is never
 * altered, and ptlist_NewFrom then copies the result into a new list.
 */
#include "kernel/model/point_list.h"

#include <new>

#include "kernel/model/geometry.h"
#include "kernel/services/memory.h"

PointList* ptlist_New() {
    void* memory = mem_Alloc(sizeof(PointList));
    if (!memory) return nullptr;
    auto* list = new (memory) PointList{};
    list->destroy = obj_DestroyThunk<PointList, &ptlist_Release>;
    return list;
}

PointList* ptlist_NewFrom(const Point* points, std::int32_t n) {
    PointList* list = ptlist_New();
    if (!list) return nullptr;
    list->points = geom_CopyPoints(points, n);
    // count stays 0 when no copy was made, so a count above zero implies an array.
    if (list->points) list->count = n;
    return list;
}

int ptlist_AddRef(PointList* list) {
    if (list) ++list->refCount;
    return 0;
}

int ptlist_Release(PointList* list) {
    if (!list) return 0;
    if (--list->refCount > 0) return 0;
    mem_Free(list->points);
    mem_Free(list);
    return 0;
}

PointList* ptlist_PlaceAtLineEnd(const PointList* symbol, const Point& end, const Point& next) {
    if (!symbol) return nullptr;
    if (!symbol->points || symbol->count <= 0) return ptlist_New();
    Point* scratch = geom_CopyPoints(symbol->points, symbol->count);
    if (!scratch) return nullptr;
    // For next (0, 0) and end (0, 5), d is about pi/2: symbol point (1, 0) turns to about (0, 1)
    // and lands at (0, 6).
    const double d = geom_PointAngle(next, end);
    // geom_RotatePoints turns clockwise, so -d turns the symbol counter-clockwise by d.
    geom_RotatePoints(scratch, symbol->count, -d, Point{0.0, 0.0});
    for (std::int32_t i = 0; i < symbol->count; ++i) {
        scratch[i].x += end.x;
        scratch[i].y += end.y;
    }
    PointList* placed = ptlist_NewFrom(scratch, symbol->count);
    mem_Free(scratch);
    return placed;
}
