/*
 * Builds, shares, copies and tears down display elements, and passes tag and flag calls on to the
 * element's primitive. elem_Create returns an element with one reference and empty primitive and
 * attribute slots, which are filled afterwards, as elem_Clone does. elem_IntersectsBox relies on
 * the primitive's box and its valid flag; elem_ComputeTextBox supplies both for text quads.
 */
#include "kernel/model/element.h"

#include <new>

#include "kernel/model/text_block.h"
#include "kernel/services/memory.h"

// The object is built by placement new in memory from mem_Alloc, so elem_Release has to pair it
// with an explicit destructor call and mem_Free; delete would not match.
DisplayElement* elem_Create() {
    void* memory = mem_Alloc(sizeof(DisplayElement));
    if (!memory) return nullptr;
    auto* element = new (memory) DisplayElement{};
    element->kind = OBJ_ELEMENT;
    element->destroy = obj_DestroyThunk<DisplayElement, &elem_Release>;
    return element;
}

int elem_Release(DisplayElement* element) {
    if (!element) return 0;
    if (--element->refCount > 0) return 0;
    prim_Destroy(element->primitive);
    attr_Release(element->attributes);
    element->~DisplayElement();
    mem_Free(element);
    return 0;
}

Primitive* elem_GetPrimitive(const DisplayElement* element) {
    return element ? element->primitive : nullptr;
}

ElementAttributes* elem_GetAttributes(const DisplayElement* element) {
    return element ? element->attributes : nullptr;
}

int elem_GetKind(const DisplayElement* element) {
    return element && element->attributes ? element->attributes->kind : 0;
}

int elem_SetNumber(DisplayElement* element, std::int32_t n) {
    if (element) element->number = n;
    return 0;
}

int elem_SetTag(DisplayElement* element, std::int32_t tag) {
    return element ? prim_SetTag(element->primitive, tag) : 0;
}

int elem_SetBoxValid(DisplayElement* element, int flag) {
    return element ? prim_SetBoxValid(element->primitive, flag) : 0;
}

int elem_SetStored(DisplayElement* element, int flag) {
    return element ? prim_SetStored(element->primitive, flag) : 0;
}

int elem_IsHidden(const DisplayElement* element) {
    return element ? prim_IsHidden(element->primitive) : 0;
}

int elem_IsXor(const DisplayElement* element) {
    return element ? prim_IsXor(element->primitive) : 0;
}

int elem_IntersectsBox(const DisplayElement* element, const Box& box) {
    if (!element || !element->primitive) return 0;
    // An unknown box counts as a hit, because culling a visible element would lose it from the
    // picture.
    if (!prim_IsBoxValid(element->primitive)) return 1;
    return geom_BoxesIntersect(box, element->primitive->box);
}

DisplayElement* elem_Clone(const DisplayElement* element) {
    if (!element || !element->primitive || !element->attributes) return nullptr;
    Primitive* primitive = prim_Clone(element->primitive);
    if (!primitive) return nullptr;
    ElementAttributes* attributes = attr_Clone(element->attributes);
    // The element is made only once both parts exist, so a failure of either step leaves copy null
    // and ends in the one clean-up branch below.
    DisplayElement* copy = attributes ? elem_Create() : nullptr;
    if (!copy) {
        prim_Destroy(primitive);
        attr_Release(attributes);
        return nullptr;
    }
    copy->primitive = primitive;
    copy->attributes = attributes;
    return copy;
}

DisplayElement* elem_CloneTransformed(const DisplayElement* element) {
    DisplayElement* copy = elem_Clone(element);
    // A non-null copy proves that element and its primitive are non-null, so the transform can be
    // read without another check.
    if (!copy || !element->primitive->transform) return copy;
    Primitive* mapped = prim_CloneTransformed(element->primitive, element->primitive->transform);
    if (!mapped) {
        elem_Release(copy);
        return nullptr;
    }
    // The points now carry the transform; drawing must not apply it a second time.
    xform_SetIdentity(mapped->transform);
    // The plain clone's primitive must go before the pointer is overwritten, or it would leak.
    prim_Destroy(copy->primitive);
    copy->primitive = mapped;
    return copy;
}

int elem_ComputeTextBox(DisplayElement* element) {
    if (!element || !element->attributes || element->attributes->kind != ELEM_TEXT) return 0;
    Primitive* primitive = element->primitive;
    if (!primitive || primitive->typeCode != PRIM_QUAD) return 0;
    const auto* attributes = static_cast<const TextAttributes*>(element->attributes);
    // A block without closed runs has no outline: the quad and its box stay as they are.
    if (!attributes->textBlock || attributes->textBlock->runCount <= 0) return 0;
    auto* quad = static_cast<PrimQuad*>(primitive);
    double extent[4];
    attr_GetTextOutline(attributes, quad->corners, extent);
    // The two corners in extent may come in either order, so each axis is sorted: {5, 1, 2, 4}
    // gives x from 2 to 5 and y from 1 to 4.
    primitive->box.xmin = extent[0] < extent[2] ? extent[0] : extent[2];
    primitive->box.xmax = extent[0] < extent[2] ? extent[2] : extent[0];
    primitive->box.ymin = extent[1] < extent[3] ? extent[1] : extent[3];
    primitive->box.ymax = extent[1] < extent[3] ? extent[3] : extent[1];
    // Set after all four sides are written, since elem_IntersectsBox uses the box from here on.
    prim_SetBoxValid(primitive, 1);
    return 0;
}
