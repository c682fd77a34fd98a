// Display elements: one drawable item of a vector picture's display list, its geometry (a
// primitive) and how it is drawn (attributes). Reference counted from one, the creator's.
#pragma once

#include <cstdint>

#include "kernel/model/attributes.h"
#include "kernel/model/box.h"
#include "kernel/model/primitive.h"
#include "kernel/services/object.h"

// Header kind OBJ_ELEMENT with no name; the destroy slot releases one reference.
struct DisplayElement : ObjectHeader {
    std::int32_t number = 0;                  // sequence number within its picture
    Primitive* primitive = nullptr;           // owned
    ElementAttributes* attributes = nullptr;  // one reference held
    std::int32_t refCount = 1;
};

DisplayElement* elem_Create();
// The last reference destroys the primitive, releases the attributes and frees the element.
int elem_Release(DisplayElement* element);
Primitive* elem_GetPrimitive(const DisplayElement* element);
ElementAttributes* elem_GetAttributes(const DisplayElement* element);
// The ELEM_ kind of the attributes; 0 without.
int elem_GetKind(const DisplayElement* element);
int elem_SetNumber(DisplayElement* element, std::int32_t n);
int elem_SetTag(DisplayElement* element, std::int32_t tag);
int elem_SetBoxValid(DisplayElement* element, int flag);
int elem_SetStored(DisplayElement* element, int flag);
int elem_IsHidden(const DisplayElement* element);
int elem_IsXor(const DisplayElement* element);
// 1 when the element may show inside the box: always when its box was never marked valid.
int elem_IntersectsBox(const DisplayElement* element, const Box& box);
// A copy of the primitive and the attributes (which the copy owns with no added reference),
// number 0; null unless both can be copied.
DisplayElement* elem_Clone(const DisplayElement* element);
// As elem_Clone, with the primitive's own transform applied to the copy and then reset.
DisplayElement* elem_CloneTransformed(const DisplayElement* element);
