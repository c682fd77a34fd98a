// Menus: items with their flags and submenus, and tracking a pop-up menu, which records what
// was shown and answers the choice queued through the control interface.
#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/include/desktop_user.h"
#include "platform/win32/include/winuser.h"
#include "platform/win32/internal.h"
#include "platform/win32/user_internal.h"

namespace {

// The flags an item keeps (the others only say how a call finds or changes items).
constexpr UINT kItemFlags = MF_GRAYED | MF_DISABLED | MF_BITMAP | MF_CHECKED | MF_POPUP |
                            MF_MENUBARBREAK | MF_MENUBREAK | MF_HILITE | MF_OWNERDRAW |
                            MF_SEPARATOR;

// One entry of a menu. What id means depends on flags, so go through subOf before treating it as a
// handle.
struct MenuItem {
    UINT flags = 0;
    UINT_PTR id = 0;  // the submenu's handle for MF_POPUP items
    std::string text;
};

struct Menu : H32Object {
    std::vector<MenuItem> items;
};

// choices holds the queued picks for coming TrackPopupMenu calls; tracked keeps a copy of each
// menu shown until user_ResetMenus.
struct State {
    std::deque<UINT> choices;
    std::vector<DeskTrackedMenu> tracked;
};

State& state() {
    static State* s = new State;
    return *s;
}

Menu* getMenu(HMENU h) {
    return h32_GetAs<Menu>(h, H32_MENU);
}

void destroyMenuRecord(Menu* m) {
    delete m;
}

// Returns the submenu only if MF_POPUP is set, so a plain command number is not taken for a
// handle.
HMENU subOf(const MenuItem& item) {
    return (item.flags & MF_POPUP) ? reinterpret_cast<HMENU>(item.id) : nullptr;
}

// The item named by position or by command (searched through the submenus too).
MenuItem* findItem(HMENU h, UINT which, UINT flags, Menu** owner = nullptr, size_t* index = nullptr,
                   int depth = 0) {
    Menu* m = getMenu(h);
    // AppendMenuA does not stop a menu from being attached inside itself. The depth limit ends the
    // recursion in that case.
    if (!m || depth > 16) return nullptr;
    // A position counts only in the menu given; submenus are not entered.
    if (flags & MF_BYPOSITION) {
        if (which >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = which;
        return &m->items[which];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& item = m->items[i];
        // Submenus are searched where they stand, so a match in an earlier submenu wins over a
        // later item of this menu. A pop-up item itself cannot be found by command, as its id is a
        // handle.
        if (HMENU sub = subOf(item)) {
            if (MenuItem* found = findItem(sub, which, flags, owner, index, depth + 1))
                return found;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == which) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &item;
        }
    }
    return nullptr;
}

// Fills out from the caller's arguments for the append, insert and modify calls. A pop-up item
// needs a live submenu; otherwise it returns false with out untouched.
bool makeItem(UINT flags, UINT_PTR id, LPCSTR text, MenuItem* out) {
    if ((flags & MF_POPUP) && !getMenu(reinterpret_cast<HMENU>(id))) return false;
    out->flags = flags & kItemFlags;
    out->id = (flags & MF_SEPARATOR) ? 0 : id;
    out->text.clear();
    // For bitmap and owner-drawn items the text argument is not a string, so it must not be read
    // as one.
    bool isText = !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW));
    if (isText && text) out->text = text;
    return true;
}

// Flattens the menu tree, putting the items of a submenu right after the item that opens it. An
// item A followed by a pop-up B holding C comes out as A at depth 0, B at depth 0 and C at depth
// 1.
void snapshot(HMENU h, int depth, std::vector<DeskMenuItem>& out) {
    Menu* m = getMenu(h);
    if (!m || depth > 16) return;
    for (const MenuItem& item : m->items) {
        HMENU sub = subOf(item);
        out.push_back(
            DeskMenuItem{depth, item.flags, sub ? 0u : static_cast<UINT>(item.id), item.text});
        if (sub) snapshot(sub, depth + 1, out);
    }
}

void destroyTree(HMENU h, int depth) {
    Menu* m = getMenu(h);
    if (!m || depth > 16) return;
    // The submenus are collected first because the items go away with the record in h32_Free.
    std::vector<HMENU> subs;
    for (const MenuItem& item : m->items)
        if (HMENU sub = subOf(item)) subs.push_back(sub);
    h32_Free(h);
    for (HMENU sub : subs)
        destroyTree(sub, depth + 1);
}

// Both create calls make the same kind of record. The call's name is passed in so that each can be
// made to fail separately.
HMENU newMenu(const char* call) {
    if (win32_CallFails(call)) return nullptr;
    auto* m = new (std::nothrow) Menu;
    if (!m) return nullptr;
    m->destroy = h32_DestroyThunk<Menu, destroyMenuRecord>;
    if (!h32_Alloc(m, H32_MENU)) {
        delete m;
        return nullptr;
    }
    return static_cast<HMENU>(m->handle);
}

}  // namespace

HMENU WINAPI CreateMenu(void) {
    return newMenu("CreateMenu");
}
HMENU WINAPI CreatePopupMenu(void) {
    return newMenu("CreatePopupMenu");
}

// Submenus still attached go with their menu.
BOOL WINAPI DestroyMenu(HMENU h) {
    if (!getMenu(h)) return FALSE;
    destroyTree(h, 0);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU h) {
    return getMenu(h) ? TRUE : FALSE;
}

BOOL WINAPI AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
    Menu* m = getMenu(h);
    MenuItem item;
    if (!m || !makeItem(flags, id, text, &item)) return FALSE;
    if (win32_CallFails("AppendMenuA")) return FALSE;
    m->items.push_back(item);
    return TRUE;
}

// The new item goes in front of the one named. By position, a number past the end appends:
// position 9 in a menu of three items gives index 3. By command, the item must exist.
BOOL WINAPI InsertMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    MenuItem item;
    if (!getMenu(h) || !makeItem(flags, id, text, &item)) return FALSE;
    Menu* owner = getMenu(h);
    size_t index = owner->items.size();
    if (!(flags & MF_BYPOSITION)) {
        // The match may lie in a submenu; findItem then points owner at that submenu, and the
        // insertion happens there.
        if (!findItem(h, position, flags, &owner, &index)) return FALSE;
    } else if (position < owner->items.size()) {
        index = position;
    }
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), item);
    return TRUE;
}

// Replaces the whole item, so check marks and greying come from the new flags and are not carried
// over from the old item.
BOOL WINAPI ModifyMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    MenuItem* found = findItem(h, position, flags);
    MenuItem item;
    if (!found || !makeItem(flags, id, text, &item)) return FALSE;
    *found = item;
    return TRUE;
}

BOOL WINAPI DeleteMenu(HMENU h, UINT position, UINT flags) {
    Menu* owner = nullptr;
    size_t index = 0;
    MenuItem* found = findItem(h, position, flags, &owner, &index);
    if (!found) return FALSE;
    // Read before the erase, because found points into the vector that is about to change.
    HMENU sub = subOf(*found);
    owner->items.erase(owner->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (sub) DestroyMenu(sub);
    return TRUE;
}

// The check argument carries two things: how to find the item (MF_BYPOSITION) and the new mark.
// The result is the old mark, 0 or MF_CHECKED, or -1 if there is no such item.
DWORD WINAPI CheckMenuItem(HMENU h, UINT which, UINT check) {
    MenuItem* item = findItem(h, which, check);
    if (!item) return static_cast<DWORD>(-1);
    DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL WINAPI EnableMenuItem(HMENU h, UINT which, UINT enable) {
    MenuItem* item = findItem(h, which, enable);
    if (!item) return -1;
    UINT old = item->flags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced together, so MF_ENABLED, which is 0, clears greyed and disabled
    // alike.
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

int WINAPI GetMenuItemCount(HMENU h) {
    Menu* m = getMenu(h);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Returns -1 for a submenu or a position out of range. A separator gives 0, the id makeItem stored
// for it.
UINT WINAPI GetMenuItemID(HMENU h, int pos) {
    Menu* m = getMenu(h);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& item = m->items[static_cast<size_t>(pos)];
    if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
    return static_cast<UINT>(item.id);
}

// For a submenu the high byte holds its item count.
UINT WINAPI GetMenuState(HMENU h, UINT which, UINT flags) {
    MenuItem* item = findItem(h, which, flags);
    if (!item) return static_cast<UINT>(-1);
    // A submenu of three items with only MF_POPUP (0x10) set gives 3 << 8 | 0x10 = 0x310. The mask
    // keeps higher flags such as MF_SEPARATOR out of the count.
    if (HMENU sub = subOf(*item))
        return (static_cast<UINT>(GetMenuItemCount(sub)) << 8) | (item->flags & 0xFF);
    return item->flags;
}

int WINAPI GetMenuStringA(HMENU h, UINT which, LPSTR out, int max, UINT flags) {
    MenuItem* item = findItem(h, which, flags);
    if (!item) return 0;
    int n = static_cast<int>(item->text.size());
    if (!out || max <= 0) return n;
    // max counts the terminator: with max 5, "Open file" is cut to "Open" and 4 is returned.
    // Without a buffer the call above returns the full length instead.
    n = std::min(n, max - 1);
    std::memcpy(out, item->text.data(), static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

HMENU WINAPI GetSubMenu(HMENU h, int pos) {
    Menu* m = getMenu(h);
    if (!m || pos < 0 || static_cast<size_t>(pos) >= m->items.size()) return nullptr;
    return subOf(m->items[static_cast<size_t>(pos)]);
}

// The choice arrives as a posted WM_COMMAND, or as the answer with TPM_RETURNCMD.
BOOL WINAPI TrackPopupMenu(HMENU h, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
    if (!getMenu(h) || !IsWindow(hwnd)) return FALSE;
    if (win32_CallFails("TrackPopupMenu")) return FALSE;
    State& s = state();
    DeskTrackedMenu shown{hwnd, x, y, flags, {}, 0};
    // The items are copied before the choice is handled, so the record still shows the menu as it
    // was if a handler changes or destroys it later.
    snapshot(h, 0, shown.items);
    UINT choice = 0;
    if (!s.choices.empty()) {
        choice = s.choices.front();
        s.choices.pop_front();
    }
    // A choice that names no item, or a greyed or disabled one, turns into 0, as if the menu had
    // been dismissed. The queued entry is used up all the same.
    if (choice) {
        MenuItem* item = findItem(h, choice, MF_BYCOMMAND);
        if (!item || (item->flags & (MF_GRAYED | MF_DISABLED))) choice = 0;
    }
    shown.chosen = choice;
    s.tracked.push_back(std::move(shown));
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
    // The command is posted and not sent, so the window sees it when its message loop runs, after
    // this call has returned.
    if (choice && !(flags & TPM_NONOTIFY)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
    return TRUE;
}

// Control interface

void desk_QueueMenuChoice(UINT id) {
    state().choices.push_back(id);
}

int desk_TrackedMenuCount() {
    return static_cast<int>(state().tracked.size());
}

// A negative index counts from the end, so -1 is the menu tracked last. The pointer may become
// invalid when another menu is tracked.
const DeskTrackedMenu* desk_TrackedMenu(int i) {
    auto& t = state().tracked;
    int n = static_cast<int>(t.size());
    if (i < 0) i += n;
    return i >= 0 && i < n ? &t[static_cast<size_t>(i)] : nullptr;
}

// Writes at most max handles but counts all live menus, so a first call with null and 0 gives the
// size needed.
int desk_LiveMenus(HMENU* out, int max) {
    struct Listing {
        HMENU* out;
        int max;
        int count;
    } listing{out, max, 0};
    h32_ForEach(
        H32_MENU, false,
        [](H32Object* o, void* ctx) {
            auto* l = static_cast<Listing*>(ctx);
            if (l->out && l->count < l->max) l->out[l->count] = static_cast<HMENU>(o->handle);
            ++l->count;
            return 0;
        },
        &listing);
    return listing.count;
}

void user_ResetMenus() {
    std::vector<HMENU> all(static_cast<size_t>(desk_LiveMenus(nullptr, 0)));
    desk_LiveMenus(all.data(), static_cast<int>(all.size()));
    // The list already holds the submenus as entries of their own, so each menu is freed singly.
    // Going through DestroyMenu would free submenus ahead of their turn in the list.
    for (HMENU h : all)
        h32_Free(h);
    state().choices.clear();
    state().tracked.clear();
}
