// The handle table: handle values are increasing numbers (never reused, so a stale handle never
// finds a newer object), kept in allocation order for listings.
#include "platform/win32/handles.h"

#include <cstdint>
#include <map>
#include <new>

namespace {

// Handle numbers map to object pointers, with a count per type kept beside the map. h32_Alloc
// enters an object and raises the count; h32_Detach and h32_Clear take it out and lower the count,
// and h32_Free goes through h32_Detach. Stock objects skip both count steps, so an object's `type`
// and `stock` must not change while it is in the table.
struct Table {
    std::map<std::uintptr_t, H32Object*> objects;
    std::uintptr_t next = 0x10000;  // small values stay invalid, as they are for real handles
    int live[H32_TYPE_COUNT] = {};
};

Table& table() {
    static Table* t = new Table;  // never destroyed: objects may be freed during exit
    return *t;
}

bool typeValid(int type) {
    // H32_ANY is refused here because it is only a filter for lookups, so no object carries it and
    // live[0] stays 0.
    return type > H32_ANY && type < H32_TYPE_COUNT;
}

constexpr const char* kTypeNames[H32_TYPE_COUNT] = {
    "any", "window", "menu", "cursor", "icon",    "module", "global",   "timer",       "dc",
    "pen", "brush",  "font", "bitmap", "palette", "region", "metafile", "enhmetafile",
};

}  // namespace

void* h32_Alloc(H32Object* object, int type) {
    if (!object || !typeValid(type)) return nullptr;
    Table& t = table();
    std::uintptr_t key = t.next;
    try {
        t.objects.emplace(key, object);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Advances only after the insert succeeded, so a failed one leaves its number for the next
    // call. The first two handles are 0x10000 and 0x10004.
    t.next += 4;
    object->type = type;
    object->handle = reinterpret_cast<void*>(key);
    if (!object->stock) ++t.live[type];
    return object->handle;
}

H32Object* h32_Get(const void* handle, int type) {
    Table& t = table();
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return nullptr;
    if (type != H32_ANY && it->second->type != type) return nullptr;
    return it->second;
}

H32Object* h32_Detach(const void* handle) {
    Table& t = table();
    auto it = t.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == t.objects.end()) return nullptr;
    H32Object* object = it->second;
    t.objects.erase(it);
    if (!object->stock) --t.live[object->type];
    object->handle = nullptr;
    return object;
}

int h32_Free(const void* handle) {
    H32Object* object = h32_Get(handle, H32_ANY);
    if (!object || object->stock) return 0;
    // Taken out before `destroy` runs, so a lookup or second free of this handle from inside the
    // callback finds nothing, and the object is not destroyed twice.
    h32_Detach(handle);
    if (object->destroy) object->destroy(object);
    return 1;
}

int h32_LiveCount(int type) {
    Table& t = table();
    if (type == H32_ANY) {
        int sum = 0;
        for (int i = 1; i < H32_TYPE_COUNT; ++i)
            sum += t.live[i];
        return sum;
    }
    return typeValid(type) ? t.live[type] : 0;
}

int h32_ForEach(int type, bool with_stock, int (*visit)(H32Object* object, void* context),
                void* context) {
    Table& t = table();
    // Visitors may free objects, so step by key rather than by iterator.
    std::uintptr_t key = 0;
    for (;;) {
        // Finds the first key strictly above the last one visited, which works even if that entry
        // is gone. Objects allocated by a visitor get higher keys and are reached in this same
        // pass.
        auto it = t.objects.upper_bound(key);
        if (it == t.objects.end()) return 0;
        key = it->first;
        H32Object* object = it->second;
        if (type != H32_ANY && object->type != type) continue;
        if (object->stock && !with_stock) continue;
        int r = visit(object, context);
        if (r) return r;
    }
}

const char* h32_TypeName(int type) {
    return typeValid(type) ? kTypeNames[type] : "unknown";
}

void h32_Clear() {
    Table& t = table();
    while (!t.objects.empty()) {
        // Starts again from the oldest entry each round, because `destroy` may free or add other
        // entries and leave a saved iterator dangling.
        auto it = t.objects.begin();
        H32Object* object = it->second;
        t.objects.erase(it);
        if (!object->stock) --t.live[object->type];
        object->handle = nullptr;
        if (object->destroy) object->destroy(object);
    }
}
