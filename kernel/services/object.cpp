/*
 * Manages the owned name and the type-specific destruction of records that begin with the shared
 * header.
 */
#include "kernel/services/object.h"

#include "kernel/services/str.h"

const char* obj_GetName(const ObjectHeader* object) {
    return object ? object->name : nullptr;
}

int obj_SetName(ObjectHeader* object, const char* text) {
    if (!object) return 0;
    str_Free(object->name);
    object->name = str_Dup(text);
    return 0;
}

// Answers 1 when nothing can be called; the destroy function's own result is dropped.
int obj_Destroy(ObjectHeader* object) {
    if (!object || !object->destroy) return 1;
    object->destroy(object);
    return 0;
}
