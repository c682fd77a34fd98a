/*
 * Creates, copies and applies 3x3 matrices, changing points in place. Null arguments are ignored,
 * so callers may pass an absent transform and keep their points unchanged.
 */
#include "kernel/model/transform.h"

#include <new>

#include "kernel/services/memory.h"

Transform* xform_New() {
    void* memory = mem_Alloc(sizeof(Transform));
    return memory ? new (memory) Transform{} : nullptr;
}

void xform_Free(Transform* t) {
    mem_Free(t);
}

void xform_SetIdentity(Transform* t) {
    if (t) *t = Transform{};
}

void xform_Copy(const Transform* source, Transform* destination) {
    if (!source || !destination) return;
    for (int i = 0; i < 9; ++i)
        destination->m[i] = source->m[i];
}

Transform* xform_Clone(const Transform* t) {
    if (!t) return nullptr;
    Transform* copy = xform_New();
    // xform_Copy ignores a null destination, so a failed allocation simply comes back as null.
    xform_Copy(t, copy);
    return copy;
}

void xform_ApplyToPoint(const Transform* t, Point* point) {
    if (!t || !point) return;
    const double* m = t->m;
    const double x = point->x;
    const double y = point->y;
    const double X = m[0] * x + m[3] * y + m[6];
    const double Y = m[1] * x + m[4] * y + m[7];
    const double W = m[2] * x + m[5] * y + m[8];
    // Only an exact zero skips the division; a tiny W still divides and can give huge coordinates.
    // With X = 6 and W = 2 the result is 3.
    if (W == 0.0) {
        point->x = X;
        point->y = Y;
    } else {
        point->x = X / W;
        point->y = Y / W;
    }
}

void xform_ApplyToPoints(const Transform* t, Point* points, std::int32_t n) {
    if (!t || !points || n <= 0) return;
    for (std::int32_t i = 0; i < n; ++i)
        xform_ApplyToPoint(t, &points[i]);
}
