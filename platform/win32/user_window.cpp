// Windows: classes, the window records with their procedures, sent and posted messages and the
// queue, invalidation and painting, client size and scroll bars, coordinates, capture, keys and
// the mouse input of the control interface.
//
// The stand-in draws no frames: a window's client area is the window less its visible scroll
// bars (kScrollBarSize each, at the right and the bottom). Update regions are kept as their
// bounding rectangle. Each window owns the pixels of its client area.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/include/desktop_user.h"
#include "platform/win32/include/wingdi.h"
#include "platform/win32/include/winuser.h"
#include "platform/win32/internal.h"
#include "platform/win32/user_internal.h"

namespace {

// Taken off the client area for a visible bar, and also what GetSystemMetrics reports, so that a
// program computing its layout from the metrics agrees with the client size.
constexpr int kScrollBarSize = 16;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// A registered class. Windows keep a plain pointer to it, so the record must stay at its address
// and outlive them; that is why State holds pointers and UnregisterClassA refuses a class in use.
struct WndClass {
    std::string name;
    ATOM atom = 0;
    WNDCLASSA wc{};
};

struct ScrollBar {
    int min = 0;
    int max = 0;
    int pos = 0;
};

// The record behind a window handle. At most one of parent and owner is set, depending on WS_CHILD
// at creation. Handlers run by SendMessageA may destroy the window, so a pointer to this record
// must be fetched again with getWnd after a message is sent.
struct Wnd : H32Object {
    const WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // child windows
    HWND owner = nullptr;   // other windows given a parent
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the parent's client area, or on the screen
    // Indexed by SB_HORZ and SB_VERT. These hold only range and position; whether a bar is shown
    // is decided by the style bits.
    ScrollBar bars[2];
    // update has meaning only while this is set. addUpdate stores only non-empty parts cut to the
    // client area.
    bool hasUpdate = false;
    bool erase = false;
    RECT update{};
    cairo_surface_t* surface = nullptr;
    // Set as destruction begins. It makes a DestroyWindow call from a WM_DESTROY handler fail
    // instead of starting over, and keeps findPaint from choosing the window.
    bool destroying = false;
};

struct State {
    std::vector<WndClass*> classes;
    ATOM nextAtom = 0xC000;
    std::deque<MSG> posted;
    // A flag and not an entry in posted, so PeekMessageA delivers WM_QUIT only once no posted
    // message matches.
    bool quit = false;
    int quitCode = 0;
    HWND capture = nullptr;
    std::array<bool, 256> keys{};
};

State& state() {
    static State* s = new State;  // never destroyed: windows may go during exit
    return *s;
}

Wnd* getWnd(HWND hwnd) {
    return h32_GetAs<Wnd>(hwnd, H32_WINDOW);
}

// Also called directly by CreateWindowExA for a record that has no handle yet.
void destroyWnd(Wnd* w) {
    if (w->surface) cairo_surface_destroy(w->surface);
    delete w;
}

bool hasBar(const Wnd* w, int bar) {
    return (w->style & (bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL)) != 0;
}

// The vertical bar takes width and the horizontal one height: a window 640 wide with a vertical
// bar has 624 of client width. A window narrower than its bar gets 0, not a negative size.
int clientWidth(const Wnd* w) {
    return std::max(0, w->width - (hasBar(w, SB_VERT) ? kScrollBarSize : 0));
}
int clientHeight(const Wnd* w) {
    return std::max(0, w->height - (hasBar(w, SB_HORZ) ? kScrollBarSize : 0));
}

cairo_surface_t* newSurface(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // Cairo returns an error surface and not null on failure, so the status has to be asked, and
    // that surface still needs its destroy.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

// Gives the client area its current size, keeping what was drawn where it still fits.
void fitSurface(Wnd* w) {
    int cw = clientWidth(w), ch = clientHeight(w);
    if (w->surface && cairo_image_surface_get_width(w->surface) == cw &&
        cairo_image_surface_get_height(w->surface) == ch)
        return;
    cairo_surface_t* s = newSurface(cw, ch);
    if (s && w->surface) {
        cairo_t* cr = cairo_create(s);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, w->surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    // The old pixels go only after they have been copied. If the new surface could not be made,
    // the window is left with none.
    if (w->surface) cairo_surface_destroy(w->surface);
    w->surface = s;
}

RECT clientRect(const Wnd* w) {
    return RECT{0, 0, clientWidth(w), clientHeight(w)};
}

// Adds a rectangle to the pending update, cut to the client area; one that lies outside changes
// nothing. Since a single bounding rectangle is kept, {0,0,10,10} and {50,50,60,60} become
// {0,0,60,60}. A request to erase sticks until the update is painted or fully validated.
void addUpdate(Wnd* w, const RECT& r, bool erase) {
    RECT c = clientRect(w), part;
    if (!IntersectRect(&part, &r, &c)) return;
    if (w->hasUpdate) {
        UnionRect(&w->update, &w->update, &part);
    } else {
        w->update = part;
        w->hasUpdate = true;
    }
    if (erase) w->erase = true;
}

// A window is visible only if it and each of its parents have WS_VISIBLE. The owner of a top-level
// window is not considered.
bool visible(const Wnd* w) {
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        w = w->parent ? getWnd(w->parent) : nullptr;
    }
    return true;
}

HWND handleOf(const Wnd* w) {
    return static_cast<HWND>(w->handle);
}

LPARAM sizeParam(const Wnd* w) {
    return MAKELPARAM(clientWidth(w), clientHeight(w));
}

// Applies a change of size or of scroll-bar visibility: new pixels, the newly exposed parts
// invalid, and WM_SIZE when the client size changed.
// A class with CS_HREDRAW or CS_VREDRAW has all of it redrawn.
void clientChanged(HWND hwnd, int oldWidth, int oldHeight, bool redraw) {
    Wnd* w = getWnd(hwnd);
    if (!w) return;
    // The old sizes must have been measured by the caller before it changed the style or the
    // window size, as only the new ones can be computed here.
    int cw = clientWidth(w), ch = clientHeight(w);
    if (cw == oldWidth && ch == oldHeight) return;
    fitSurface(w);
    if (redraw) {
        if (w->cls->wc.style & (CS_HREDRAW | CS_VREDRAW)) {
            addUpdate(w, clientRect(w), true);
        } else {
            // Going from 100 by 100 to 150 by 100 invalidates only {100,0,150,100}. If the height
            // grows too, the bottom strip joins it and the bounding rectangle becomes the whole
            // client area.
            if (cw > oldWidth) addUpdate(w, RECT{oldWidth, 0, cw, ch}, true);
            if (ch > oldHeight) addUpdate(w, RECT{0, oldHeight, cw, ch}, true);
        }
    }
    // Sent last, with pixels and update region already fitting the new size, since the handler may
    // draw at once. It may also destroy the window, so callers must not go on using their record
    // pointer.
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam(w));
}

void setBarShown(HWND hwnd, int bar, bool show) {
    Wnd* w = getWnd(hwnd);
    // Without a change there is no WM_SIZE, so a WM_SIZE handler may set the same scroll range
    // again without endless recursion.
    if (!w || hasBar(w, bar) == show) return;
    int ow = clientWidth(w), oh = clientHeight(w);
    DWORD bit = bar == SB_HORZ ? WS_HSCROLL : WS_VSCROLL;
    if (show)
        w->style |= bit;
    else
        w->style &= ~bit;
    clientChanged(hwnd, ow, oh, true);
}

// The name may be an atom in place of a pointer, as the Windows calls allow. IS_INTRESOURCE has to
// be tested first, since an atom must not be read as text.
WndClass* findClass(LPCSTR name) {
    for (WndClass* c : state().classes) {
        if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<UINT_PTR>(name))
                                 : user_SameText(c->name.c_str(), name))
            return c;
    }
    return nullptr;
}

struct ChildSearch {
    HWND of;
    std::vector<HWND> found;
};

// Gathers child windows and owned windows alike, because both go when the window goes. Returning 0
// keeps the walk running.
int collectRelated(H32Object* object, void* context) {
    auto* search = static_cast<ChildSearch*>(context);
    auto* w = static_cast<Wnd*>(object);
    if (w->parent == search->of || w->owner == search->of) search->found.push_back(handleOf(w));
    return 0;
}

// Destroys a window with all that depends on it. WM_DESTROY reaches a window before its children
// are destroyed and WM_NCDESTROY after, and the handle stays valid through both.
void destroyTree(HWND hwnd) {
    Wnd* w = getWnd(hwnd);
    if (!w || w->destroying) return;
    w->destroying = true;
    State& s = state();
    if (s.capture == hwnd) s.capture = nullptr;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    ChildSearch search{hwnd, {}};
    // The search comes after WM_DESTROY, so it reflects windows the handler created or destroyed.
    // The handles are collected before any is destroyed, so no window is freed while the walk is
    // running.
    h32_ForEach(H32_WINDOW, false, collectRelated, &search);
    for (HWND child : search.found)
        destroyTree(child);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    // Done after the last message to the window, so that whatever its handlers posted to it is
    // dropped as well.
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                  [hwnd](const MSG& m) { return m.hwnd == hwnd; }),
                   s.posted.end());
    h32_Free(hwnd);
}

// Both bounds 0 means no filter, as in the Windows message calls; otherwise the bounds are
// inclusive.
bool inRange(UINT message, UINT lo, UINT hi) {
    return (lo == 0 && hi == 0) || (message >= lo && message <= hi);
}

struct PaintSearch {
    HWND filter;
    HWND found;
};

// Stops the walk at the first window that is visible, not being destroyed, and has something to
// paint. A filter admits just that window, not its children.
int findPaint(H32Object* object, void* context) {
    auto* search = static_cast<PaintSearch*>(context);
    auto* w = static_cast<Wnd*>(object);
    if (!w->hasUpdate || w->destroying || !visible(w)) return 0;
    if (search->filter && search->filter != handleOf(w)) return 0;
    search->found = handleOf(w);
    return 1;
}

// A brush of the class, or a system colour given as its index + 1.
int fillWithBrush(HDC hdc, const RECT* rect, HBRUSH brush) {
    UINT_PTR value = reinterpret_cast<UINT_PTR>(brush);
    // COLOR_WINDOW is 5, so a class brush given as 6 is filled with GetSysColor(5), which is
    // white. The solid brush made here is a real handle, so FillRect does not come back to this
    // function with it.
    if (value >= 1 && value <= 31) {
        HBRUSH solid = CreateSolidBrush(GetSysColor(static_cast<int>(value - 1)));
        if (!solid) return 0;
        int r = FillRect(hdc, rect, solid);
        DeleteObject(solid);
        return r;
    }
    return FillRect(hdc, rect, brush);
}

// The window's top-left corner on the screen, found by adding up the parents. A parent at (100,50)
// with a child at (10,20) gives (110,70). This works because a client area starts at its window's
// own corner.
POINT origin(const Wnd* w) {
    POINT p{0, 0};
    while (w) {
        p.x += w->x;
        p.y += w->y;
        w = w->parent ? getWnd(w->parent) : nullptr;
    }
    return p;
}

int hitTest(const Wnd* w, POINT screen) {
    POINT o = origin(w);
    int x = screen.x - o.x, y = screen.y - o.y;
    if (x < 0 || y < 0 || x >= w->width || y >= w->height) return HTNOWHERE;
    if (x < clientWidth(w) && y < clientHeight(w)) return HTCLIENT;
    // The corner where two bars meet counts as the vertical bar, since that is tested first. What
    // is left after this test can only be the horizontal bar.
    if (hasBar(w, SB_VERT) && x >= clientWidth(w)) return HTVSCROLL;
    return HTHSCROLL;
}

}  // namespace

cairo_surface_t* win32_WindowSurface(HWND hwnd) {
    Wnd* w = getWnd(hwnd);
    return w ? w->surface : nullptr;
}

// Two nulls are equal, and null differs from any text. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which plain char may give for non-ASCII letters.
bool user_SameText(const char* a, const char* b) {
    if (!a || !b) return a == b;
    for (; *a && *b; ++a, ++b) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    // One text has ended here; they are equal only if the other ended too, so "Edit" and "EditBox"
    // differ.
    return *a == *b;
}

// Classes

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) || !wc->lpfnWndProc)
        return 0;
    if (win32_CallFails("RegisterClassA")) return 0;
    // A name can be registered once, whatever its case and whichever module registers it.
    if (findClass(wc->lpszClassName)) return 0;
    State& s = state();
    auto* c = new (std::nothrow) WndClass;
    if (!c) return 0;
    c->name = wc->lpszClassName;
    c->atom = s.nextAtom++;
    c->wc = *wc;
    // Points at the record's own copy, as the caller's text may be gone after the call.
    // GetClassInfoA hands this pointer out, so it holds until the class is unregistered.
    c->wc.lpszClassName = c->name.c_str();
    c->wc.lpszMenuName = nullptr;
    s.classes.push_back(c);
    return c->atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
    WndClass* c = findClass(name);
    if (!c) return FALSE;
    struct InUse {
        const WndClass* c;
    } use{c};
    int used = h32_ForEach(
        H32_WINDOW, false,
        [](H32Object* o, void* ctx) {
            return static_cast<Wnd*>(o)->cls == static_cast<InUse*>(ctx)->c ? 1 : 0;
        },
        &use);
    // Windows point straight at the class record, so deleting it under a live window would leave a
    // dangling pointer.
    if (used) return FALSE;
    State& s = state();
    s.classes.erase(std::find(s.classes.begin(), s.classes.end(), c));
    delete c;
    return TRUE;
}

BOOL WINAPI GetClassInfoA(HINSTANCE, LPCSTR name, LPWNDCLASSA out) {
    const WndClass* c = findClass(name);
    if (!c || !out) return FALSE;
    *out = c->wc;
    return TRUE;
}

// Windows

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    const WndClass* c = findClass(className);
    if (!c) return nullptr;
    if ((style & WS_CHILD) && !getWnd(parent)) return nullptr;
    if (parent && !getWnd(parent)) return nullptr;
    if (win32_CallFails("CreateWindowExA")) return nullptr;
    auto* w = new (std::nothrow) Wnd;
    if (!w) return nullptr;
    w->destroy = h32_DestroyThunk<Wnd, destroyWnd>;
    w->cls = c;
    w->proc = c->wc.lpfnWndProc;
    w->style = style;
    w->exStyle = exStyle;
    if (style & WS_CHILD) {
        w->parent = parent;
        // For a child window the menu argument carries its id, as in Windows.
        w->id = reinterpret_cast<LONG_PTR>(menu);
    } else {
        w->owner = parent;
    }
    w->instance = instance;
    // CW_USEDEFAULT in x decides for y as well, and in width for height. With x set to
    // CW_USEDEFAULT and y to 30, the window is placed at (0,0).
    w->x = x == CW_USEDEFAULT ? 0 : x;
    w->y = x == CW_USEDEFAULT ? 0 : y;
    w->width = std::max(0, width == CW_USEDEFAULT ? kDefaultWidth : width);
    w->height = std::max(0, width == CW_USEDEFAULT ? kDefaultHeight : height);
    // A bar present from the start gets the range 0 to 100, the usual Windows default; otherwise
    // the range stays 0 to 0.
    if (style & WS_HSCROLL) w->bars[SB_HORZ].max = 100;
    if (style & WS_VSCROLL) w->bars[SB_VERT].max = 100;
    fitSurface(w);
    // No handle exists yet in either case, so the record is destroyed directly and no message is
    // sent.
    if (!w->surface || !h32_Alloc(w, H32_WINDOW)) {
        destroyWnd(w);
        return nullptr;
    }
    HWND hwnd = handleOf(w);
    CREATESTRUCTA cs{param,      instance,  menu,
                     parent,     w->height, w->width,
                     w->y,       w->x,      static_cast<LONG>(style),
                     windowName, className, exStyle};
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if (getWnd(hwnd)) {
            // A window that refuses WM_NCCREATE gets WM_NCDESTROY but no WM_DESTROY. The flag
            // makes a DestroyWindow call from that handler fail, so the free below happens once.
            getWnd(hwnd)->destroying = true;
            SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
            h32_Free(hwnd);
        }
        return nullptr;
    }
    // A result of -1 from WM_CREATE cancels the creation, this time through the full destruction
    // with WM_DESTROY. The window is checked first, as the WM_NCCREATE handler may have destroyed
    // it.
    if (getWnd(hwnd) && SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // Each message below may end with the window destroyed, so the record is looked up again
    // before it is read, and null is returned if it has gone.
    if (!(w = getWnd(hwnd))) return nullptr;
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam(w));
    if (!(w = getWnd(hwnd))) return nullptr;
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->x, w->y));
    if (!(w = getWnd(hwnd))) return nullptr;
    if (w->style & WS_VISIBLE) addUpdate(w, clientRect(w), true);
    return hwnd;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    Wnd* w = getWnd(hwnd);
    if (!w || w->destroying) return FALSE;
    if (win32_CallFails("DestroyWindow")) return FALSE;
    destroyTree(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    return getWnd(hwnd) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    Wnd* w = getWnd(hwnd);
    return w && visible(w) ? TRUE : FALSE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    Wnd* w = getWnd(hwnd);
    if (!w) return FALSE;
    // The result is the window's own earlier WS_VISIBLE bit, even if a hidden parent keeps the
    // window from being seen.
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    if (show == static_cast<bool>(was)) return was;
    if (show)
        w->style |= WS_VISIBLE;
    else
        w->style &= ~WS_VISIBLE;
    SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    // Showing makes all of the client area invalid, erase included. An update pending on a hidden
    // window is kept, and findPaint passes over it until the window is visible.
    if (show && (w = getWnd(hwnd))) addUpdate(w, clientRect(w), true);
    return was;
}

HWND WINAPI GetParent(HWND hwnd) {
    Wnd* w = getWnd(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    Wnd* w = getWnd(hwnd);
    if (!w) return 0;
    // The single | asks about both names each time; || would skip the second question whenever the
    // first one is true.
    if (win32_CallFails("GetWindowLongA") | win32_CallFails("GetWindowLongPtrA")) return 0;
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWLP_USERDATA:
            return w->userData;
        case GWLP_ID:
            return w->id;
        case GWL_STYLE:
            // Going through LONG makes a style with its top bit set, such as WS_POPUP, come out
            // negative, matching what the 32-bit call returns.
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        default:
            return 0;
    }
}

// Setting GWL_STYLE applies the scroll-bar bits at once (the client size follows).
LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Wnd* w = getWnd(hwnd);
    if (!w) return 0;
    if (win32_CallFails("SetWindowLongA") | win32_CallFails("SetWindowLongPtrA")) return 0;
    LONG_PTR old = 0;
    switch (index) {
        case GWLP_WNDPROC: {
            // A null procedure is refused and the old one stays, since SendMessageA drops messages
            // for a window without one.
            if (!value) return 0;
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(value);
            return old;
        }
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = value;
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exStyle);
            w->exStyle = static_cast<DWORD>(value);
            return old;
        case GWL_STYLE: {
            old = static_cast<LONG>(w->style);
            DWORD bars = WS_HSCROLL | WS_VSCROLL;
            DWORD next = static_cast<DWORD>(value);
            int ow = clientWidth(w), oh = clientHeight(w);
            w->style = next;
            // The old and new styles are compared by XOR, so only a change in a scroll-bar bit
            // refits the pixels. The client size was measured before the style was replaced, as
            // clientChanged requires.
            if ((static_cast<DWORD>(old) ^ next) & bars) clientChanged(hwnd, ow, oh, true);
            return old;
        }
        default:
            return 0;
    }
}

// The pointer-sized entries have no 32-bit form here.
LONG WINAPI GetWindowLongA(HWND hwnd, int index) {
    if (index != GWL_STYLE && index != GWL_EXSTYLE && index != GWL_ID) return 0;
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
    if (index != GWL_STYLE && index != GWL_EXSTYLE && index != GWL_ID) return 0;
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

// Messages

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

// Calls the window procedure directly and returns its result, so handlers can nest. A handle that
// is no longer a window gives 0, which lets callers send to a window that may have just been
// destroyed.
LRESULT WINAPI SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Wnd* w = getWnd(hwnd);
    if (!w || !w->proc) return 0;
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is allowed: the message is queued and PeekMessageA finds it, but
    // DispatchMessageA drops it because there is no window to send it to.
    if (hwnd && !getWnd(hwnd)) return FALSE;
    if (win32_CallFails("PostMessageA")) return FALSE;
    state().posted.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
    return TRUE;
}

void WINAPI PostQuitMessage(int code) {
    state().quit = true;
    state().quitCode = code;
}

// Looks in three places in order: posted messages, the quit flag, then windows with something to
// paint. Paint messages therefore come only when nothing else matches the filter.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi, UINT remove) {
    if (!msg) return FALSE;
    State& s = state();
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if (hwnd && it->hwnd != hwnd) continue;
        if (!inRange(it->message, lo, hi)) continue;
        *msg = *it;
        // Erasing invalidates the iterator, so the loop has to be left at once.
        if (remove & PM_REMOVE) s.posted.erase(it);
        return TRUE;
    }
    // WM_QUIT belongs to no window, so it is held back while the caller filters by one.
    if (s.quit && !hwnd && inRange(WM_QUIT, lo, hi)) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, 0, POINT{0, 0}};
        if (remove & PM_REMOVE) s.quit = false;
        return TRUE;
    }
    // WM_PAINT is made up on the spot and PM_REMOVE does not take it away. It returns until
    // BeginPaint or ValidateRect clears the window's update.
    if (inRange(WM_PAINT, lo, hi)) {
        PaintSearch search{hwnd, nullptr};
        h32_ForEach(H32_WINDOW, false, findPaint, &search);
        if (search.found) {
            *msg = MSG{search.found, WM_PAINT, 0, 0, 0, POINT{0, 0}};
            return TRUE;
        }
    }
    return FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT lo, UINT hi) {
    // There is no waiting: an empty queue gives -1 at once, the same result as a null msg.
    if (!msg || !PeekMessageA(msg, hwnd, lo, hi, PM_REMOVE)) return -1;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Wnd* w = getWnd(hwnd);
    if (!w) return 0;
    switch (message) {
        case WM_NCCREATE:
            return TRUE;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // Painting nothing still clears the update region through BeginPaint; otherwise
            // PeekMessageA would report the same WM_PAINT again.
            if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = w->cls->wc.hbrBackground;
            // Returning 0 tells BeginPaint that nothing was erased, and it then sets fErase for
            // the program.
            if (!brush) return 0;
            RECT r = clientRect(w);
            fillWithBrush(reinterpret_cast<HDC>(wParam), &r, brush);
            return 1;
        }
        case WM_SETCURSOR: {
            // The parent is asked first, and a true answer from it ends the matter, leaving the
            // cursor as the parent set it.
            if (w->parent && SendMessageA(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
            if (LOWORD(lParam) == HTCLIENT) {
                if (w->cls->wc.hCursor) SetCursor(w->cls->wc.hCursor);
                return TRUE;
            }
            SetCursor(LoadCursorA(nullptr, IDC_ARROW));
            return FALSE;
        }
        case WM_NCHITTEST: {
            // The casts to SHORT keep the sign: a low word of 0xFFF6 is -10, a point left of the
            // screen's origin, and not 65526.
            POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            return hitTest(w, p);
        }
        case WM_RBUTTONUP: {
            POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            ClientToScreen(hwnd, &p);
            // WM_RBUTTONUP carries client coordinates but WM_CONTEXTMENU carries screen
            // coordinates, hence the conversion before it is sent.
            SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                         MAKELPARAM(p.x, p.y));
            return 0;
        }
        case WM_CONTEXTMENU:
            // An unhandled context menu request climbs from parent to parent with wParam still
            // naming the window that was clicked.
            if (w->parent) return SendMessageA(w->parent, message, wParam, lParam);
            return 0;
        default:
            return 0;
    }
}

// Painting

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // A null window invalidates each window in full and ignores the rectangle.
    if (!hwnd) {
        h32_ForEach(
            H32_WINDOW, false,
            [](H32Object* o, void* ctx) {
                auto* w = static_cast<Wnd*>(o);
                addUpdate(w, clientRect(w), *static_cast<BOOL*>(ctx) != FALSE);
                return 0;
            },
            &erase);
        return TRUE;
    }
    Wnd* w = getWnd(hwnd);
    if (!w) return FALSE;
    addUpdate(w, rect ? *rect : clientRect(w), erase != FALSE);
    return TRUE;
}

// A rectangle that covers the update rectangle, or one of its full-width or full-height ends,
// takes that part away; other parts leave it as it is.
BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
    Wnd* w = getWnd(hwnd);
    if (!w) return FALSE;
    if (!w->hasUpdate) return TRUE;
    RECT& u = w->update;
    if (!rect || (rect->left <= u.left && rect->right >= u.right && rect->top <= u.top &&
                  rect->bottom >= u.bottom)) {
        w->hasUpdate = false;
        w->erase = false;
        u = RECT{};
        return TRUE;
    }
    // With an update of {0,0,100,100}, validating {0,0,100,30} leaves {0,30,100,100}. A full-width
    // band in the middle changes nothing, since the remainder could not be held as one rectangle.
    if (rect->left <= u.left && rect->right >= u.right) {
        if (rect->top <= u.top && rect->bottom > u.top)
            u.top = rect->bottom;
        else if (rect->bottom >= u.bottom && rect->top < u.bottom)
            u.bottom = rect->top;
    } else if (rect->top <= u.top && rect->bottom >= u.bottom) {
        if (rect->left <= u.left && rect->right > u.left)
            u.left = rect->right;
        else if (rect->right >= u.right && rect->left < u.right)
            u.right = rect->left;
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    Wnd* w = getWnd(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->hasUpdate ? w->update : RECT{};
    return w->hasUpdate ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    Wnd* w = getWnd(hwnd);
    if (!w) return FALSE;
    // Sends WM_PAINT straight to the procedure, ahead of any posted messages, and only if there is
    // something to paint on a visible window.
    if (w->hasUpdate && visible(w)) SendMessageA(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// The update region is validated here; the background is erased (WM_ERASEBKGND) when an
// invalidation asked for it.
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    Wnd* w = getWnd(hwnd);
    if (!w || !ps) return nullptr;
    HDC hdc = gdi_CreateWindowDC(hwnd);
    if (!hdc) return nullptr;
    RECT r = w->hasUpdate ? w->update : RECT{};
    bool erase = w->hasUpdate && w->erase;
    // Cleared before WM_ERASEBKGND goes out, so an invalidation made by that handler is kept for
    // the next paint instead of being wiped here.
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{};
    gdi_SetSystemClip(hdc, &r);
    std::memset(ps, 0, sizeof *ps);
    ps->hdc = hdc;
    ps->rcPaint = r;
    // fErase ends up TRUE only if erasing was asked for and the handler returned 0, meaning the
    // program still has to do it.
    if (erase)
        ps->fErase =
            SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    return hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (!ps) return FALSE;
    gdi_ReleaseWindowDC(ps->hdc);
    return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
    if (hwnd && !getWnd(hwnd)) return nullptr;
    if (win32_CallFails("GetDC")) return nullptr;
    return gdi_CreateWindowDC(hwnd);
}

int WINAPI ReleaseDC(HWND, HDC hdc) {
    return gdi_ReleaseWindowDC(hdc);
}

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!hdc || !rect || !brush) return 0;
    UINT_PTR value = reinterpret_cast<UINT_PTR>(brush);
    if (value >= 1 && value <= 31) return fillWithBrush(hdc, rect, brush);
    HGDIOBJ old = SelectObject(hdc, brush);
    if (!old) return 0;
    BOOL done = PatBlt(hdc, rect->left, rect->top, rect->right - rect->left,
                       rect->bottom - rect->top, PATCOPY);
    // The DC gets its former brush back, so the caller may delete the one it passed in.
    SelectObject(hdc, old);
    return done ? 1 : 0;
}

// A dotted frame (every other pixel, counted from the top-left corner) inverted pixel by pixel,
// so drawing it twice restores what was there.
BOOL WINAPI DrawFocusRect(HDC hdc, const RECT* rect) {
    if (!hdc || !rect) return FALSE;
    // r and b are the last column and row inside the rectangle, because right and bottom
    // themselves lie outside it.
    int l = rect->left, t = rect->top, r = rect->right - 1, b = rect->bottom - 1;
    if (r < l || b < t) return TRUE;
    auto dot = [&](int x, int y) {
        if (((x - l) + (y - t)) % 2 == 0) PatBlt(hdc, x, y, 1, 1, DSTINVERT);
    };
    for (int x = l; x <= r; ++x) {
        dot(x, t);
        // In a frame one pixel high, top and bottom are the same row. Inverting it twice would
        // make the dots vanish; the check on the sides below does the same for a width of one.
        if (b != t) dot(x, b);
    }
    // The corners belong to the horizontal edges, so the sides start one row below the top and
    // stop one above the bottom.
    for (int y = t + 1; y < b; ++y) {
        dot(l, y);
        if (r != l) dot(r, y);
    }
    return TRUE;
}

DWORD WINAPI GetSysColor(int index) {
    switch (index) {
        case COLOR_SCROLLBAR:
        case COLOR_BTNFACE:
            return RGB(192, 192, 192);
        case COLOR_BACKGROUND:
            return RGB(0, 128, 128);
        case COLOR_WINDOW:
        case COLOR_BTNHIGHLIGHT:
            return RGB(255, 255, 255);
        case COLOR_BTNSHADOW:
        case COLOR_GRAYTEXT:
            return RGB(128, 128, 128);
        default:
            return RGB(0, 0, 0);
    }
}

int WINAPI GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return kScreenWidth;
        case SM_CYSCREEN:
            return kScreenHeight;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
            return kScrollBarSize;
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return 32;
        default:
            return 0;
    }
}

// Size and position

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Wnd* w = getWnd(hwnd);
    if (!w || !rect) return FALSE;
    *rect = clientRect(w);
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    Wnd* w = getWnd(hwnd);
    if (!w || !rect) return FALSE;
    POINT o = origin(w);
    *rect = RECT{o.x, o.y, o.x + w->width, o.y + w->height};
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags) {
    Wnd* w = getWnd(hwnd);
    if (!w) return FALSE;
    if (win32_CallFails("SetWindowPos")) return FALSE;
    bool redraw = !(flags & SWP_NOREDRAW);
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // ShowWindow sends WM_SHOWWINDOW, and its handler may have destroyed the window.
    if (!(w = getWnd(hwnd))) return FALSE;
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(0, cx);
        cy = std::max(0, cy);
        if (cx != w->width || cy != w->height) {
            int ow = clientWidth(w), oh = clientHeight(w);
            w->width = cx;
            w->height = cy;
            clientChanged(hwnd, ow, oh, redraw);
            // The new size was applied even if a WM_SIZE handler then destroyed the window, so the
            // call still counts as done.
            if (!(w = getWnd(hwnd))) return TRUE;
        }
    }
    // The move comes after the resize, so WM_SIZE arrives before WM_MOVE. A position equal to the
    // current one sends nothing.
    if (!(flags & SWP_NOMOVE) && (x != w->x || y != w->y)) {
        w->x = x;
        w->y = y;
        SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p) {
    Wnd* w = getWnd(hwnd);
    if (!w || !p) return FALSE;
    POINT o = origin(w);
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p) {
    Wnd* w = getWnd(hwnd);
    if (!w || !p) return FALSE;
    POINT o = origin(w);
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

// Scroll bars

int WINAPI SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
    Wnd* w = getWnd(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    ScrollBar& b = w->bars[bar];
    int old = b.pos;
    // std::clamp needs its upper bound to be no less than the lower one. The inner max ensures
    // that for a reversed range: with 10 to 5, any position becomes 10.
    b.pos = std::clamp(pos, b.min, std::max(b.min, b.max));
    return old;
}

int WINAPI GetScrollPos(HWND hwnd, int bar) {
    Wnd* w = getWnd(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    return w->bars[bar].pos;
}

// An empty range (min == max) hides the bar, any other shows it.
BOOL WINAPI SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL) {
    Wnd* w = getWnd(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    if (win32_CallFails("SetScrollRange")) return FALSE;
    ScrollBar& b = w->bars[bar];
    b.min = min;
    b.max = max;
    b.pos = std::clamp(b.pos, min, std::max(min, max));
    // Comes last because it may send WM_SIZE: the handler already sees the new range, and the
    // reference b is not used after the window might be gone.
    setBarShown(hwnd, bar, min != max);
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max) {
    Wnd* w = getWnd(hwnd);
    if (!w || (bar != SB_HORZ && bar != SB_VERT) || !min || !max) return FALSE;
    *min = w->bars[bar].min;
    *max = w->bars[bar].max;
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!getWnd(hwnd) || bar < SB_HORZ || bar > SB_BOTH || bar == SB_CTL) return FALSE;
    // With SB_BOTH the bars change one after the other, so WM_SIZE may be sent twice. setBarShown
    // looks the window up again each time, in case the first message destroyed it.
    if (bar == SB_HORZ || bar == SB_BOTH) setBarShown(hwnd, SB_HORZ, show != FALSE);
    if (bar == SB_VERT || bar == SB_BOTH) setBarShown(hwnd, SB_VERT, show != FALSE);
    return TRUE;
}

// Capture and keys

HWND WINAPI SetCapture(HWND hwnd) {
    HWND old = state().capture;
    // A handle that is not a window leaves the present capture in place; ReleaseCapture is the
    // call that clears it.
    if (getWnd(hwnd)) state().capture = hwnd;
    return old;
}

BOOL WINAPI ReleaseCapture(void) {
    state().capture = nullptr;
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    return state().capture;
}

SHORT WINAPI GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    // The high bit means the key is down, which makes the SHORT negative. The toggle state in the
    // low bit is not reported.
    return state().keys[static_cast<size_t>(vk)] ? static_cast<SHORT>(0x8000) : 0;
}

// Rectangles

BOOL WINAPI SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL WINAPI SetRectEmpty(LPRECT r) {
    return SetRect(r, 0, 0, 0, 0);
}

BOOL WINAPI CopyRect(LPRECT d, const RECT* s) {
    if (!d || !s) return FALSE;
    *d = *s;
    return TRUE;
}

BOOL WINAPI IsRectEmpty(const RECT* r) {
    return !r || r->right <= r->left || r->bottom <= r->top ? TRUE : FALSE;
}

BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b) return FALSE;
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom
               ? TRUE
               : FALSE;
}

BOOL WINAPI PtInRect(const RECT* r, POINT p) {
    // Left and top are inside, right and bottom outside, so two rectangles sharing an edge do not
    // both contain a point on it.
    return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom ? TRUE : FALSE;
}

BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}

BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}

BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // Built in a local, so d may be the same rectangle as a or b. Rectangles that merely touch,
    // such as 0 to 10 and 10 to 20, have an empty intersection.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        *d = RECT{};
        return FALSE;
    }
    *d = r;
    return TRUE;
}

BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b) {
    if (!d || !a || !b) return FALSE;
    // An empty rectangle is left out of the union whatever its coordinates; otherwise an empty one
    // at the origin would stretch the result to there.
    bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
    if (ea && eb) {
        *d = RECT{};
        return FALSE;
    }
    if (ea) {
        *d = *b;
    } else if (eb) {
        *d = *a;
    } else {
        *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top),
                  std::max(a->right, b->right), std::max(a->bottom, b->bottom)};
    }
    return TRUE;
}

// Control interface

int desk_PumpMessages() {
    int count = 0;
    MSG msg;
    // The limit lets the call return even when handlers keep posting new messages.
    for (int i = 0; i < 100000; ++i) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return count;
        if (msg.message == WM_QUIT) {
            // PM_REMOVE has cleared the quit flag, so it is raised again with the same code. The
            // quit message is not included in the count.
            PostQuitMessage(static_cast<int>(msg.wParam));  // left for the host's own loop
            return count;
        }
        RECT before{};
        if (msg.message == WM_PAINT) GetUpdateRect(msg.hwnd, &before, FALSE);
        DispatchMessageA(&msg);
        ++count;
        // A paint handler that leaves its update region as it was would be asked again for ever.
        RECT after{};
        if (msg.message == WM_PAINT && GetUpdateRect(msg.hwnd, &after, FALSE) &&
            EqualRect(&before, &after))
            ValidateRect(msg.hwnd, nullptr);
    }
    return count;
}

void desk_SetKeyState(int vk, BOOL down) {
    if (vk >= 0 && vk <= 255) state().keys[static_cast<size_t>(vk)] = down != FALSE;
}

LRESULT desk_SendMouse(HWND hwnd, UINT message, int x, int y, UINT keys) {
    if (!getWnd(hwnd)) return 0;
    // The key states are set before any message goes out, so GetKeyState inside a handler agrees
    // with the keys in wParam. They stay set after the call.
    desk_SetKeyState(VK_CONTROL, (keys & MK_CONTROL) != 0);
    desk_SetKeyState(VK_SHIFT, (keys & MK_SHIFT) != 0);
    desk_SetKeyState(VK_LBUTTON, (keys & MK_LBUTTON) != 0);
    desk_SetKeyState(VK_RBUTTON, (keys & MK_RBUTTON) != 0);
    desk_SetKeyState(VK_MBUTTON, (keys & MK_MBUTTON) != 0);
    HWND target = hwnd;
    HWND capture = state().capture;
    // While another window holds the capture, it receives the message, with the point moved
    // through screen coordinates. With hwnd at (100,50) and the capture window at (110,70), the
    // point (15,25) becomes (115,75) and then (5,5). No WM_SETCURSOR is sent in this case.
    if (capture && capture != hwnd && getWnd(capture)) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        ScreenToClient(capture, &p);
        x = p.x;
        y = p.y;
        target = capture;
    } else {
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                     MAKELPARAM(HTCLIENT, message));
    }
    return SendMessageA(target, message, keys, MAKELPARAM(x, y));
}

// Counts all live windows even past max, so a call with null and 0 tells how large the array must
// be.
int desk_LiveWindows(HWND* out, int max) {
    struct Listing {
        HWND* out;
        int max;
        int count;
    } listing{out, max, 0};
    h32_ForEach(
        H32_WINDOW, false,
        [](H32Object* o, void* ctx) {
            auto* l = static_cast<Listing*>(ctx);
            if (l->out && l->count < l->max) l->out[l->count] = static_cast<HWND>(o->handle);
            ++l->count;
            return 0;
        },
        &listing);
    return listing.count;
}

// Counts posted messages only; a pending WM_QUIT or WM_PAINT is not held in the queue and does not
// show here.
int desk_PostedCount() {
    return static_cast<int>(state().posted.size());
}

void user_ResetWindows() {
    State& s = state();
    std::vector<HWND> all(static_cast<size_t>(desk_LiveWindows(nullptr, 0)));
    desk_LiveWindows(all.data(), static_cast<int>(all.size()));
    for (HWND h : all) {
        Wnd* w = getWnd(h);
        // Windows without a parent go first and take their children along in the proper message
        // order. The lookup skips those already destroyed with an earlier window.
        if (w && !w->parent) DestroyWindow(h);
    }
    for (HWND h : all)
        DestroyWindow(h);  // children of windows that survived
    // Cleared after the windows are gone, because their WM_DESTROY handlers may still have posted
    // messages or called PostQuitMessage.
    s.posted.clear();
    s.quit = false;
    s.capture = nullptr;
    s.keys = {};
    // The classes go after the windows that point to them. nextAtom is not set back, so classes
    // registered later get atoms continuing from the earlier ones.
    for (WndClass* c : s.classes)
        delete c;
    s.classes.clear();
}
