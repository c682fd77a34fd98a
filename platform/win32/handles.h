// The handle table shared by every part of the Windows stand-in: typed objects (windows, menus,
// device contexts, pens, bitmaps...) behind opaque handle values, with live counts per type.
#pragma once

#include <cstddef>

enum H32Type : int {
    H32_ANY = 0,  // matches every type in h32_Get, h32_LiveCount and h32_ForEach
    // USER and kernel objects
    H32_WINDOW,
    H32_MENU,
    H32_CURSOR,
    H32_ICON,
    H32_MODULE,
    H32_GLOBAL,
    H32_TIMER,
    // GDI objects
    H32_DC,
    H32_PEN,
    H32_BRUSH,
    H32_FONT,
    H32_BITMAP,
    H32_PALETTE,
    H32_REGION,
    H32_METAFILE,
    H32_ENHMETAFILE,
    H32_TYPE_COUNT
};

// Every object kept in the table starts with this record (single inheritance, no virtual
// functions). The table owns the object once h32_Alloc succeeds and calls `destroy` when the
// handle is freed or the table is cleared.
struct H32Object;
using H32DestroyFn = void (*)(H32Object* object);

struct H32Object {
    int type = 0;
    bool stock = false;      // stock objects are never freed by h32_Free and never counted live
    void* handle = nullptr;  // filled by h32_Alloc
    H32DestroyFn destroy = nullptr;
};

// Adapts a typed `void f(T*)` to the destroy slot, so no function is called through a pointer of
// another type.
template <class T, void (*F)(T*)>
void h32_DestroyThunk(H32Object* object) {
    F(static_cast<T*>(object));
}

// Enters `object` under `type` and returns its new handle (never reused, never null), or null
// when out of memory (the object is then not owned by the table).
void* h32_Alloc(H32Object* object, int type);

// The object behind `handle` if it is live and of `type` (or of any type with H32_ANY).
H32Object* h32_Get(const void* handle, int type);

template <class T>
T* h32_GetAs(const void* handle, int type) {
    return static_cast<T*>(h32_Get(handle, type));
}

// Removes the handle and destroys its object. Returns 1 when freed, 0 for an unknown handle or a
// stock object (left alone).
int h32_Free(const void* handle);

// Takes the handle out of the table without destroying the object (the caller owns it again).
H32Object* h32_Detach(const void* handle);

// Live (non-stock) objects of `type`, or of every type with H32_ANY.
int h32_LiveCount(int type);

// Calls `visit` for each live object of `type` (H32_ANY: all, stock ones included only when
// `with_stock`), in the order they were allocated; stops early when `visit` returns nonzero and
// returns that value.
int h32_ForEach(int type, bool with_stock, int (*visit)(H32Object* object, void* context),
                void* context);

// "window", "pen"... for listings.
const char* h32_TypeName(int type);

// Destroys every object still in the table, stock objects included (end of a test or of the
// process).
void h32_Clear();
