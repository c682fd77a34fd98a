// The 3x3 transform a primitive may carry: points are row vectors (x, y, 1) multiplied by the
// matrix from the left, so translation sits in m[6], m[7] and the projective column is m[2],
// m[5], m[8]. Owned by one primitive, never shared.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

struct Transform {
    double m[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
};

// A new identity transform; null when no memory.
Transform* xform_New();
void xform_Free(Transform* t);
void xform_SetIdentity(Transform* t);
void xform_Copy(const Transform* source, Transform* destination);
Transform* xform_Clone(const Transform* t);
// (X/W, Y/W), or (X, Y) undivided when W is exactly 0.
void xform_ApplyToPoint(const Transform* t, Point* point);
void xform_ApplyToPoints(const Transform* t, Point* points, std::int32_t n);
