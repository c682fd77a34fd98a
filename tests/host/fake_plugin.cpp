// A tiny plug-in library for the host's own tests: it logs every call it gets, fills its window
// with one colour, and takes stream bytes at a pace its attributes choose. Built as a module of
// its own; compiled empty into the test program.
#ifdef QV_FAKE_PLUGIN

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "npapi.h"
#include "resblock.h"
#include "windows.h"

namespace {

// Answers a browser's plug-in calls with predictable results and keeps a text trace of them.
// NP_Initialize stores the browser's function table, which must be there before an instance is
// made, because the instance record is allocated through it. The attributes passed to fakeNew set
// the colour, pace and stream type that the later window and stream calls read back from
// instance->pdata. Input reaches the trace through a window procedure put in front of the window's
// own. The trace, the browser table and the pointer to the subclassed record are shared by the
// whole module.
std::string g_log;
// Borrowed from NP_Initialize until NP_Shutdown clears it; fakeNew, fakeDestroy and fakeSetWindow
// call through it, so they must run between those two.
NPNetscapeFuncs* g_browser = nullptr;

// The per-instance record, in the browser's memory.
struct Fake {
    // Set together with `previous` while the window is subclassed; null means there is nothing to
    // restore.
    HWND window = nullptr;
    WNDPROC previous = nullptr;
    COLORREF colour = RGB(255, 255, 255);
    int32 ready = 0x0FFFFFFF;  // what NPP_WriteReady answers
    int32 take = 0x7FFFFFFF;   // most that one NPP_Write takes
    uint16 stype = NP_NORMAL;
};

// fakeProc receives only a window handle, so it finds the instance record through this pointer.
Fake* g_subclassed = nullptr;  // one window at a time is enough here

void logLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut by vsnprintf, but the newline is added afterwards, so every
// call still ends its own line.
void logLine(const char* fmt, ...) {
    char buf[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    g_log += buf;
    g_log += '\n';
}

// Logs input and then passes it on to the procedure that was there before; painting and the
// palette query end here. Without a record it paints black and falls back to DefWindowProcA.
LRESULT CALLBACK fakeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Fake* f = g_subclassed;
    WNDPROC previous = f ? f->previous : nullptr;
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint also clear the update region; without them Windows would
            // keep sending WM_PAINT.
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            HBRUSH brush = CreateSolidBrush(f ? f->colour : RGB(0, 0, 0));
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            // The casts through short keep the sign: a low word of 0xFFFD is logged as -3, not
            // 65533.
            logLine("mouse %04x %d %d keys %u", message, (int)(short)LOWORD(lParam),
                    (int)(short)HIWORD(lParam), (unsigned)wParam);
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            logLine("scroll %c %d %d", message == WM_HSCROLL ? 'h' : 'v', (int)LOWORD(wParam),
                    (int)HIWORD(wParam));
            break;
        case WM_SIZE:
            logLine("size %d %d", (int)LOWORD(lParam), (int)HIWORD(lParam));
            break;
        case WM_QUERYNEWPALETTE:
            logLine("palette");
            return 0;
        default:
            break;
    }
    return previous ? CallWindowProcA(previous, hwnd, message, wParam, lParam)
                    : DefWindowProcA(hwnd, message, wParam, lParam);
}

// Must run before the record is freed, since fakeProc reads it through g_subclassed. A null window
// makes a second call do nothing.
void unsubclass(Fake* f) {
    if (!f || !f->window) return;
    SetWindowLongPtrA(f->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(f->previous));
    f->window = nullptr;
    f->previous = nullptr;
    if (g_subclassed == f) g_subclassed = nullptr;
}

NPError fakeNew(NPMIMEType type, NPP instance, uint16 mode, int16 argc, char* argn[], char* argv[],
                NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    void* block = g_browser->memalloc(sizeof(Fake));
    if (!block) return NPERR_OUT_OF_MEMORY_ERROR;
    // memalloc returns raw memory, so placement new is what gives the fields their defaults.
    // fakeDestroy matches it with an explicit destructor call and memfree.
    Fake* f = new (block) Fake;
    instance->pdata = f;
    logLine("NPP_New %s mode %u argc %d", type ? type : "(null)", mode, argc);
    for (int i = 0; i < argc; ++i) {
        logLine("attr %s=%s", argn[i], argv[i]);
        if (!std::strcmp(argn[i], "colour")) {
            // The value is hex in red, green, blue order, while RGB keeps red in the low byte, so
            // the bytes are taken apart: "204060" becomes RGB(0x20, 0x40, 0x60).
            unsigned long v = std::strtoul(argv[i], nullptr, 16);
            f->colour = RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        } else if (!std::strcmp(argn[i], "ready")) {
            f->ready = std::atoi(argv[i]);
        } else if (!std::strcmp(argn[i], "take")) {
            f->take = std::atoi(argv[i]);
        } else if (!std::strcmp(argn[i], "stype")) {
            f->stype = static_cast<uint16>(std::atoi(argv[i]));
        } else if (!std::strcmp(argn[i], "about")) {
            // Calls back into the browser while NPP_New is still running; pdata is already set by
            // then. The attribute's value is ignored.
            g_browser->geturl(instance, "about:fake", "_current");
        }
    }
    return NPERR_NO_ERROR;
}

NPError fakeDestroy(NPP instance, NPSavedData**) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    auto* f = static_cast<Fake*>(instance->pdata);
    logLine("NPP_Destroy");
    if (!f) return NPERR_NO_ERROR;
    unsubclass(f);
    f->~Fake();
    g_browser->memfree(f);
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

// A null window or null handle means the window is going away and restores its old procedure. The
// same handle again, as after a resize, only logs and repaints.
NPError fakeSetWindow(NPP instance, NPWindow* window) {
    if (!instance || !instance->pdata) return NPERR_INVALID_INSTANCE_ERROR;
    auto* f = static_cast<Fake*>(instance->pdata);
    if (!window || !window->window) {
        logLine("NPP_SetWindow null");
        unsubclass(f);
        return NPERR_NO_ERROR;
    }
    logLine("NPP_SetWindow %ux%u", window->width, window->height);
    auto hwnd = static_cast<HWND>(window->window);
    // Subclassing the same window twice would store fakeProc as its own predecessor, and passing a
    // message on would then recurse without end.
    if (f->window != hwnd) {
        unsubclass(f);
        f->window = hwnd;
        // Set before the swap, so fakeProc finds its record from the first message it handles.
        g_subclassed = f;
        f->previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fakeProc)));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    g_browser->status(instance, "fake: window");
    return NPERR_NO_ERROR;
}

NPError fakeNewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool, uint16* stype) {
    if (!instance || !instance->pdata) return NPERR_INVALID_INSTANCE_ERROR;
    auto* f = static_cast<Fake*>(instance->pdata);
    logLine("NPP_NewStream %s %s end %u", type ? type : "(null)", stream->url, stream->end);
    *stype = f->stype;
    return NPERR_NO_ERROR;
}

NPError fakeDestroyStream(NPP instance, NPStream*, NPReason reason) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    logLine("NPP_DestroyStream %d", reason);
    return NPERR_NO_ERROR;
}

void fakeAsFile(NPP, NPStream*, const char* name) {
    logLine("NPP_StreamAsFile %s", name ? name : "(null)");
}

// The answer stays the same however much was written, and 0 means that no data is ever accepted.
// It is not logged, so the trace shows only the writes.
int32 fakeWriteReady(NPP instance, NPStream*) {
    auto* f = instance ? static_cast<Fake*>(instance->pdata) : nullptr;
    return f ? f->ready : 0x0FFFFFFF;
}

// Returning less than `len` obliges the browser to offer the rest again. With take=400, 900 bytes
// at offset 0 return 400, and the next call should bring 500 at offset 400. The bytes themselves
// are ignored.
int32 fakeWrite(NPP instance, NPStream*, int32 offset, int32 len, void*) {
    auto* f = instance ? static_cast<Fake*>(instance->pdata) : nullptr;
    int32 taken = f && len > f->take ? f->take : len;
    logLine("NPP_Write %d %d -> %d", offset, len, taken);
    return taken;
}

void fakePrint(NPP, NPPrint*) {}

// Entries are matched by position across the lists: the third type, image/tiff, goes with
// "tif;*.tiff". The registration test in session_test.cpp compares these texts exactly.
const RESBLOCK_STRING kStrings[] = {
    {"MIMEType", "image/x-portable-pixmap|image/gif|image/tiff"},
    {"FileExtents", "ppm|gif|tif;*.tiff"},
    {"FileOpenName", "PPM (*.ppm)|GIF (*.gif)|TIFF (*.tif;*.tiff)"},
};
const RESBLOCK_VERSION kVersion = {
    {VS_FFI_SIGNATURE, VS_FFI_STRUCVERSION, 0x00010000, 0, 0x00010000, 0, VS_FFI_FILEFLAGSMASK, 0,
     VOS__WINDOWS32, VFT_DLL, VFT2_UNKNOWN, 0, 0},
    0x0409,
    0x04E4,
    kStrings,
    sizeof kStrings / sizeof kStrings[0],
};
const RESBLOCK_ENTRY kResources[] = {
    {RT_VERSION, MAKEINTRESOURCE(VS_VERSION_INFO), &kVersion, sizeof kVersion},
};
RESBLOCK_MODULE(kResources);

}  // namespace

extern "C" {

NP_EXPORT_ENTRY NPError NP_GetEntryPoints(NPPluginFuncs* p) {
    // The caller must fill in `size` beforehand; a table that is too small is refused before any
    // slot is written.
    if (!p || p->size < 44) return NPERR_INVALID_FUNCTABLE_ERROR;
    logLine("NP_GetEntryPoints size %u", p->size);
    p->version = 6;
    p->newp = fakeNew;
    p->destroy = fakeDestroy;
    p->setwindow = fakeSetWindow;
    p->newstream = fakeNewStream;
    p->destroystream = fakeDestroyStream;
    p->asfile = fakeAsFile;
    p->writeready = fakeWriteReady;
    p->write = fakeWrite;
    p->print = fakePrint;
    // No event entry, because input arrives through the subclassed window procedure.
    p->event = nullptr;
    return NPERR_NO_ERROR;
}

// Keeps the pointer and not a copy, so the browser's table must stay valid until NP_Shutdown.
NP_EXPORT_ENTRY NPError NP_Initialize(NPNetscapeFuncs* b) {
    if (!b) return NPERR_INVALID_FUNCTABLE_ERROR;
    logLine("NP_Initialize version %04x size %u", b->version, b->size);
    g_browser = b;
    return NPERR_NO_ERROR;
}

NP_EXPORT_ENTRY NPError NP_Shutdown(void) {
    logLine("NP_Shutdown");
    g_browser = nullptr;
    return NPERR_NO_ERROR;
}

// The calls received so far, one line each.
NP_EXPORT_ENTRY const char* fake_Log(void) {
    // The pointer goes into g_log and may dangle after the next logged call, so callers should
    // copy the text at once.
    return g_log.c_str();
}

}  // extern "C"

#endif
