// Cursors: the standard shapes, and cursors of a module's resources, both shared (loaded once,
// never counted live, kept until their module is unloaded); and the current cursor.
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/include/desktop_user.h"
#include "platform/win32/include/resblock.h"
#include "platform/win32/include/winuser.h"
#include "platform/win32/user_internal.h"

namespace {

// The numbers LoadCursorA accepts when no module is given; any other number then fails.
constexpr int kStandardCursors[] = {32512, 32513, 32514, 32515, 32516, 32642,
                                    32643, 32644, 32645, 32646, 32648, 32650};

// A standard cursor keeps the defaults, 32 by 32 with empty planes. Only cursors from a module's
// resources get a hot spot, size and pixels of their own.
struct Cursor : H32Object {
    int name = 0;  // IDC_ number or resource id
    HMODULE module = nullptr;
    int hotX = 0, hotY = 0, width = 32, height = 32;
    std::vector<BYTE> andPlane, xorPlane;
};

void destroyCursor(Cursor* c) {
    delete c;
}

struct State {
    // Keyed by module and number, with a null module for the standard shapes, so the same number
    // in two modules gives two cursors.
    std::map<std::pair<HMODULE, int>, HCURSOR> shared;
    HCURSOR current = nullptr;
};

State& state() {
    static State* s = new State;
    return *s;
}

Cursor* getCursor(HCURSOR h) {
    return h32_GetAs<Cursor>(h, H32_CURSOR);
}

// Takes over the record: it is deleted here if no handle can be had. The module and name must be
// set before the call because they form the key under which LoadCursorA finds the cursor again.
HCURSOR share(Cursor* c) {
    c->stock = true;
    c->destroy = h32_DestroyThunk<Cursor, destroyCursor>;
    if (!h32_Alloc(c, H32_CURSOR)) {
        delete c;
        return nullptr;
    }
    auto h = static_cast<HCURSOR>(c->handle);
    state().shared[{c->module, c->name}] = h;
    return h;
}

// Clears the current cursor if it is the one going, so GetCursor does not hand out a dead handle.
// The map entry is left for the caller to erase.
void dropShared(HCURSOR h) {
    if (state().current == h) state().current = nullptr;
    if (H32Object* o = h32_Detach(h)) o->destroy(o);
}

}  // namespace

// Only numbered resources name cursors here.
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (!IS_INTRESOURCE(name)) return nullptr;
    int id = static_cast<int>(reinterpret_cast<UINT_PTR>(name));
    State& s = state();
    auto it = s.shared.find({instance, id});
    // A repeated load returns the handle of the first one and creates nothing.
    if (it != s.shared.end()) return it->second;
    auto* c = new (std::nothrow) Cursor;
    if (!c) return nullptr;
    c->name = id;
    c->module = instance;
    if (!instance) {
        bool known = false;
        for (int standard : kStandardCursors)
            known = known || standard == id;
        if (!known) {
            delete c;
            return nullptr;
        }
        return share(c);
    }
    const RESBLOCK_ENTRY* e = user_FindResource(instance, name, RT_CURSOR);
    if (!e || !e->data) {
        delete c;
        return nullptr;
    }
    const auto* shape = static_cast<const RESBLOCK_CURSOR*>(e->data);
    c->hotX = shape->xHotspot;
    c->hotY = shape->yHotspot;
    c->width = shape->nWidth;
    c->height = shape->nHeight;
    // Rows are padded to 16 bits. A width of 17 gives (17 + 15) / 16 * 2 = 4 bytes a row, so 32
    // rows take 128 bytes for each plane.
    size_t planeSize =
        static_cast<size_t>((c->width + 15) / 16 * 2) * static_cast<size_t>(c->height);
    // The planes are copied, so the cursor does not read the resource's memory later. A missing
    // plane stays empty.
    if (shape->andPlane) c->andPlane.assign(shape->andPlane, shape->andPlane + planeSize);
    if (shape->xorPlane) c->xorPlane.assign(shape->xorPlane, shape->xorPlane + planeSize);
    return share(c);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    State& s = state();
    HCURSOR old = s.current;
    // A handle that is not a live cursor sets the current cursor to null, the same as passing
    // null.
    s.current = getCursor(cursor) ? cursor : nullptr;
    return old;
}

HCURSOR WINAPI GetCursor(void) {
    return state().current;
}

// Shared cursors stay.
BOOL WINAPI DestroyCursor(HCURSOR cursor) {
    Cursor* c = getCursor(cursor);
    if (!c) return FALSE;
    return c->stock ? TRUE : static_cast<BOOL>(h32_Free(cursor));
}

int desk_CursorName(HCURSOR cursor) {
    Cursor* c = getCursor(cursor);
    return c ? c->name : 0;
}

void user_ForgetModuleCursors(HMODULE module) {
    State& s = state();
    for (auto it = s.shared.begin(); it != s.shared.end();) {
        if (it->first.first == module) {
            dropShared(it->second);
            // dropShared does not touch the map, so the iterator is still good here, and erase
            // returns the next entry to look at.
            it = s.shared.erase(it);
        } else {
            ++it;
        }
    }
}

void user_ResetCursors() {
    State& s = state();
    // The shared cursors are kept over a reset, so handles loaded earlier stay valid and
    // LoadCursorA returns the same ones.
    s.current = nullptr;
}
