// The clipboard: one owner at a time opens it; it keeps one global memory block per format and
// frees the blocks it holds when they are replaced or emptied.
#include <cstring>
#include <map>

#include "platform/win32/include/desktop_user.h"
#include "platform/win32/include/winbase.h"
#include "platform/win32/include/winuser.h"
#include "platform/win32/internal.h"
#include "platform/win32/user_internal.h"

namespace {

// Holds the one clipboard of the process. open is set by OpenClipboard here, while busy only comes
// from desk_SetClipboardBusy, and either one makes the next OpenClipboard fail.
struct State {
    bool open = false;
    bool busy = false;  // held open by another program
    HWND opener = nullptr;
    HWND owner = nullptr;
    // A format can map to a null handle, because SetClipboardData stores the block it is given
    // unchecked. Such a format counts as available although GetClipboardData returns null for it.
    std::map<UINT, HANDLE> data;
};

State& state() {
    static State* s = new State;
    return *s;
}

void put(State& s, UINT format, HANDLE block) {
    auto it = s.data.find(format);
    if (it != s.data.end()) {
        // Setting the same handle again must not free it, or the map would keep a handle to a
        // freed block.
        if (it->second && it->second != block) GlobalFree(it->second);
        it->second = block;
    } else {
        s.data.emplace(format, block);
    }
}

void freeAll(State& s) {
    for (auto& [format, block] : s.data)
        if (block) GlobalFree(block);
    s.data.clear();
}

}  // namespace

BOOL WINAPI OpenClipboard(HWND owner) {
    State& s = state();
    if (s.busy || s.open) return FALSE;
    if (owner && !IsWindow(owner)) return FALSE;
    if (win32_CallFails("OpenClipboard")) return FALSE;
    s.open = true;
    s.opener = owner;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
    State& s = state();
    if (!s.open) return FALSE;
    s.open = false;
    s.opener = nullptr;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
    State& s = state();
    if (!s.open) return FALSE;
    freeAll(s);
    // Ownership passes to the window that opened the clipboard, which is null after
    // OpenClipboard(nullptr).
    s.owner = s.opener;
    return TRUE;
}

// The clipboard owns the block from here on; data of other formats stays.
HANDLE WINAPI SetClipboardData(UINT format, HANDLE block) {
    State& s = state();
    if (!s.open || format == 0) return nullptr;
    // A failure here comes before put, so the block is not stored and stays with the caller.
    if (win32_CallFails("SetClipboardData")) return nullptr;
    put(s, format, block);
    return block;
}

HANDLE WINAPI GetClipboardData(UINT format) {
    State& s = state();
    if (!s.open) return nullptr;
    auto it = s.data.find(format);
    return it == s.data.end() ? nullptr : it->second;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    return state().data.count(format) ? TRUE : FALSE;
}

// Control interface

void desk_SetClipboardBusy(BOOL busy) {
    state().busy = busy != FALSE;
}

// Places data as another program would, so it needs the clipboard closed and leaves no owning
// window behind. The bytes are copied into a new block that the clipboard then frees like any
// other.
BOOL desk_PutClipboardData(UINT format, const void* bytes, SIZE_T size) {
    State& s = state();
    if (s.open || format == 0) return FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return FALSE;
    if (size) {
        std::memcpy(GlobalLock(block), bytes, size);
        GlobalUnlock(block);
    }
    put(s, format, block);
    s.owner = nullptr;
    return TRUE;
}

const void* desk_ClipboardData(UINT format, SIZE_T* size) {
    State& s = state();
    auto it = s.data.find(format);
    if (it == s.data.end() || !it->second) return nullptr;
    if (size) *size = GlobalSize(it->second);
    // Reading does not keep the block locked.
    void* p = GlobalLock(it->second);
    GlobalUnlock(it->second);
    return p;
}

int desk_ClipboardFormatCount() {
    return static_cast<int>(state().data.size());
}

void user_ResetClipboard() {
    State& s = state();
    freeAll(s);
    // The blocks are freed first, since dropping the map alone would only forget their handles.
    // The fresh State also clears busy.
    s = State{};
}
