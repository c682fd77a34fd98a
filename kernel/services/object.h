// The header that every typed record starts with (kind, owned name, destroy function), the
// program-wide table of record kinds, and the generic name and destroy calls.
#pragma once

#include <cstdint>

enum ObjectKind : std::int16_t {
    OBJ_NONE = 0,
    OBJ_LIST = 1,
    OBJ_DOC_CGM = 4,
    OBJ_DOC_TIFF = 5,
    OBJ_CGM_INTERPRETER = 8,
    OBJ_CANVAS = 9,
    OBJ_DOC_SUN = 10,
    OBJ_DOC_G4 = 11,
    OBJ_DOC_PNM = 12,
    OBJ_DOC_EPS = 14,
    OBJ_DOC_GIF = 15,
    OBJ_FONT = 16,
    OBJ_DOC_BMP = 17,
    OBJ_VECTOR_PICTURE = 18,
    OBJ_DOC_TEXT = 20,
    OBJ_DOC_JPEG = 21,
    OBJ_ELEMENT = 22,
    OBJ_DOC_CONVERTED = 23,
    OBJ_DOC_WMF = 24,
    OBJ_DOC_SGI = 25,
    OBJ_DOC_PNG = 26,
};

using DestroyFn = int (*)(void* object);

// Typed records derive from this (single inheritance, no virtual functions), so these three
// fields come first in every one of them.
struct ObjectHeader {
    std::int16_t kind = OBJ_NONE;
    char* name = nullptr;
    DestroyFn destroy = nullptr;
};

// Adapts a typed destroy function `int f(T*)` to the header's `int (*)(void*)`, so that no
// function is ever called through a pointer of another type.
template <class T, int (*F)(T*)>
int obj_DestroyThunk(void* object) {
    return F(static_cast<T*>(object));
}

// Reads the header of an untyped pointer to a typed record (a list item, a picture layer).
inline ObjectHeader* obj_Header(void* object) {
    return static_cast<ObjectHeader*>(object);
}

const char* obj_GetName(const ObjectHeader* object);
int obj_SetName(ObjectHeader* object, const char* text);
int obj_Destroy(ObjectHeader* object);
