// Global memory blocks: moveable blocks behind handles that are locked to reach their bytes, and
// fixed blocks whose handle is their address.
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

#include "platform/win32/handles.h"
#include "platform/win32/include/winbase.h"
#include "platform/win32/internal.h"

namespace {

// Blocks larger than this are refused, as the system would for want of memory.
constexpr SIZE_T kMaxBlock = SIZE_T(1) << 31;

struct GlobalBlock : H32Object {
    void* data = nullptr;
    SIZE_T size = 0;
    UINT flags = 0;
    int locks = 0;
};

void destroyBlock(GlobalBlock* b) {
    std::free(b->data);
    delete b;
}

// Fixed blocks by address.
std::map<const void*, HGLOBAL>& fixedBlocks() {
    static auto* m = new std::map<const void*, HGLOBAL>;
    return *m;
}

GlobalBlock* getBlock(HGLOBAL h) {
    if (GlobalBlock* b = h32_GetAs<GlobalBlock>(h, H32_GLOBAL)) return b;
    auto& fixed = fixedBlocks();
    auto it = fixed.find(h);
    return it == fixed.end() ? nullptr : h32_GetAs<GlobalBlock>(it->second, H32_GLOBAL);
}

}  // namespace

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > kMaxBlock) return nullptr;
    if (win32_CallFails("GlobalAlloc")) return nullptr;
    auto* b = new (std::nothrow) GlobalBlock;
    if (!b) return nullptr;
    b->destroy = h32_DestroyThunk<GlobalBlock, destroyBlock>;
    // At least one byte, so that every block has an address of its own.
    b->data = (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                      : std::malloc(bytes ? bytes : 1);
    b->size = bytes;
    b->flags = flags;
    if (!b->data) {
        delete b;
        return nullptr;
    }
    void* handle = h32_Alloc(b, H32_GLOBAL);
    if (!handle) {
        destroyBlock(b);
        return nullptr;
    }
    if (flags & GMEM_MOVEABLE) return handle;
    try {
        fixedBlocks().emplace(b->data, handle);
    } catch (const std::bad_alloc&) {
        h32_Free(handle);
        return nullptr;
    }
    return b->data;
}

LPVOID WINAPI GlobalLock(HGLOBAL h) {
    GlobalBlock* b = getBlock(h);
    if (!b) return nullptr;
    if ((b->flags & GMEM_MOVEABLE) && b->locks < GMEM_LOCKCOUNT) ++b->locks;
    return b->data;
}

// Answers whether the block is still locked.
BOOL WINAPI GlobalUnlock(HGLOBAL h) {
    GlobalBlock* b = getBlock(h);
    if (!b) return FALSE;
    if (b->locks > 0) --b->locks;
    return b->locks > 0 ? TRUE : FALSE;
}

// Answers null when freed, the handle itself when it is not a block.
HGLOBAL WINAPI GlobalFree(HGLOBAL h) {
    GlobalBlock* b = getBlock(h);
    if (!b) return h;
    if (!(b->flags & GMEM_MOVEABLE)) fixedBlocks().erase(b->data);
    h32_Free(b->handle);
    return nullptr;
}

SIZE_T WINAPI GlobalSize(HGLOBAL h) {
    GlobalBlock* b = getBlock(h);
    return b ? b->size : 0;
}
