// The stand-in browser: loads a plug-in library, hands it a browser function table that records
// every call, gives an instance a window, streams a file to it, sends input and saves what the
// window shows. Used by npview, show.sh and the plug-in's end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "npapi.h"
#include "windows.h"

// One call the plug-in made through the browser table, in order. Fields not used by a call stay
// empty or zero.
struct HostCall {
    std::string name;  // "NPN_GetURL", "NPN_Status", "NPN_MemAlloc", "NPN_MemFree", ...
    NPP instance = nullptr;
    std::string url;          // NPN_GetURL, NPN_PostURL
    std::string target;       // their window name
    bool targetNull = false;  // the window name was null
    std::string text;         // NPN_Status
    uint32 size = 0;          // NPN_MemAlloc
    void* block = nullptr;    // NPN_MemAlloc's answer, NPN_MemFree's argument
};

// The registration strings of a plug-in's version resource ('|'-separated lists in one order).
struct HostRegistration {
    std::string mimeTypes;     // "MIMEType"
    std::string fileExtents;   // "FileExtents"
    std::string fileOpenName;  // "FileOpenName"
};

// An image as RGB bytes, rows top-down, 3 bytes per pixel, no padding.
struct HostImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};

// One input event of a script. Line format, one event a line, '#' starts a comment:
//   ldown X Y [ctrl] [shift]    left button down (CONTROL / SHIFT held)
//   move X Y [ctrl] [shift]     mouse move (with the left button held while it is down)
//   lup X Y [ctrl] [shift]      left button up
//   click X Y [ctrl] [shift]    ldown then lup at the same point
//   rdown X Y / rup X Y         right button
//   rclick X Y                  rdown then rup
//   scroll h|v CODE [POS]       WM_HSCROLL / WM_VSCROLL with scroll code CODE (a number or a
//                               name: lineup linedown pageup pagedown thumbposition thumbtrack
//                               top bottom endscroll) and thumb position POS (default 0)
//   size W H                    the browser resizes the plug-in's window
//   palette                     WM_QUERYNEWPALETTE
//   paint                       invalidate the whole window and update it
//   pump                        dispatch posted messages
//   menu X Y ITEM               right click at (X, Y) choosing ITEM of the context menu: a
//                               command id, or the item's text (rest of the line, compared
//                               without surrounding blanks or letter case; the menu is opened
//                               once and dismissed to find it). Fails when the item is missing
//                               or greyed.
//   dialog PATH | dialog cancel the answer of the next file dialog (queued: give it before the
//                               step that opens the dialog)
//   print X Y W H FILE.png      NPP_Print embedded into the rectangle on a page of the desktop's
//                               printer; the page is written to FILE.png
//   print full FILE.png         NPP_Print of the full page (the print dialog answers OK); the
//                               plug-in's printed page is written to FILE.png
//   clipboard                   prints to stdout the clipboard's text formats present and the
//                               CF_TEXT text
// Messages are pumped after every event.
enum HostEventKind {
    HOST_EV_LDOWN,
    HOST_EV_MOVE,
    HOST_EV_LUP,
    HOST_EV_CLICK,
    HOST_EV_RDOWN,
    HOST_EV_RUP,
    HOST_EV_RCLICK,
    HOST_EV_SCROLL,
    HOST_EV_SIZE,
    HOST_EV_PALETTE,
    HOST_EV_PAINT,
    HOST_EV_PUMP,
    HOST_EV_MENU,
    HOST_EV_DIALOG,
    HOST_EV_PRINT,
    HOST_EV_CLIPBOARD,
};
struct HostEvent {
    HostEventKind kind = HOST_EV_PUMP;
    int x = 0, y = 0;  // mouse events; W and H for HOST_EV_SIZE
    bool ctrl = false, shift = false;
    bool horizontal = false;    // HOST_EV_SCROLL
    int code = 0, pos = 0;      // HOST_EV_SCROLL
    int width = 0, height = 0;  // HOST_EV_PRINT's rectangle
    bool full = false;          // HOST_EV_PRINT of the full page; HOST_EV_DIALOG cancelled
    UINT id = 0;                // HOST_EV_MENU by command id
    std::string text;           // HOST_EV_MENU's item text, HOST_EV_DIALOG's path, PNG file
    int line = 0;               // line number in the script, for messages
};

// Live platform objects, for the end-of-session check.
struct HostLive {
    int windows = 0;
    int menus = 0;
    int gdiObjects = 0;  // every kind, stock objects left out
};

// One browser session with one plug-in library, one window and at most one instance and one
// stream at a time. Only one Host exists at a time (the memory services have no instance).
struct Host {
    // The library and its entry points (null until host_LoadLibrary).
    HMODULE module = nullptr;
    std::string libraryPath;
    NP_GetEntryPointsFunc getEntryPoints = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    bool initialized = false;   // NP_Initialize answered 0 and NP_Shutdown was not called yet
    NPPluginFuncs funcs{};      // what NP_GetEntryPoints filled
    NPNetscapeFuncs browser{};  // the table handed to NP_Initialize

    // The browser's windows: a top-level frame and the child given to the instance.
    HWND frame = nullptr;
    HWND window = nullptr;
    int width = 0, height = 0;

    // The instance and its stream.
    NPP_t npp{};
    bool instanceLive = false;
    uint16 mode = NP_EMBED;
    std::string mime;
    NPWindow npWindow{};
    NPStream stream{};
    bool streamLive = false;
    std::string streamUrl;
    uint16 streamType = NP_NORMAL;
    int32 streamOffset = 0;  // bytes the plug-in took so far

    // Mouse buttons held (for the MK_ flags of later mouse messages).
    bool leftDown = false;
    bool rightDown = false;

    // What the plug-in asked of the browser.
    std::vector<HostCall> calls;
    long memAllocCount = 0;
    long memFreeCount = 0;
    long memFreeUnknown = 0;  // NPN_MemFree of a block the host never handed out
    std::vector<void*> liveBlocks;

    // The last error, also written to stderr by npview.
    std::string error;
};

// A session: host_Create makes the record; host_Destroy ends whatever is still open in order
// (stream, instance with NPP_Destroy, NP_Shutdown, unloading the library, the windows) and
// frees it. Blocks the plug-in did not free are freed last and stay counted.
Host* host_Create();
void host_Destroy(Host* host);
// Ends the session as host_Destroy does but keeps the record, so that what the plug-in left
// behind (host_MemOutstanding, host_LiveObjects) can still be read.
void host_EndSession(Host* host);

// The browser table the host hands to NP_Initialize (size and version as a real browser of this
// interface sets them; tests may change a copy and call host->initialize themselves).
NPNetscapeFuncs host_BrowserTable();

// Loads the library (LoadLibraryA) and looks up its three entry points; 0, or -1 with
// host->error set.
int host_LoadLibrary(Host* host, const char* path);
// NP_GetEntryPoints with a full-size table, then NP_Initialize with host_BrowserTable(); answers
// the first non-zero NPError, or 0.
int host_Initialize(Host* host);
// NP_Shutdown (when initialised), then FreeLibrary. Answers NP_Shutdown's result or 0.
int host_Unload(Host* host);

// The registration strings of a library's version resource (GetFileVersionInfoA and
// VerQueryValueA, string table 040904E4); 0, or -1 when the library has none.
int host_ReadRegistration(const char* libraryPath, HostRegistration* out);
// The MIME type registered for a file name's extension (compared without regard to letter case;
// FileExtents entries may list several as "tif;*.tiff"); the first matching entry wins. Empty
// when none matches.
std::string host_MimeFromExtension(const HostRegistration& reg, const char* fileName);

// Makes the frame and the child window of width x height client pixels (visible). 0 or -1.
int host_CreateWindow(Host* host, int width, int height);
// The child window's procedure before any plug-in subclassed it.
WNDPROC host_BrowserWindowProc();

// NPP_New with `mime`, NP_EMBED or NP_FULL, and the attributes (names and values as given).
int host_NewInstance(Host* host, const char* mime, uint16 mode,
                     const std::vector<std::pair<std::string, std::string>>& attrs);
// NPP_SetWindow with the child window at its size (host->width x host->height), or with a null
// window handle.
int host_SetWindow(Host* host);
int host_SetNullWindow(Host* host);
// NPP_Destroy (a stream still open is ended first with NPRES_USER_BREAK).
int host_DestroyInstance(Host* host);

// Streaming in steps: NPP_NewStream (URL "file://" + the absolute path; the chosen stream type is
// kept in host->streamType), NPP_WriteReady/NPP_Write of `bytes` in blocks of at most
// `blockSize` (answers the number of bytes the plug-in took in all, or -1 when NPP_Write
// answered a negative count or would take nothing), NPP_StreamAsFile with a path, and
// NPP_DestroyStream with a reason.
int host_NewStream(Host* host, const char* path, const char* mime);
long host_WriteStream(Host* host, const unsigned char* bytes, long count, int blockSize);
void host_StreamAsFile(Host* host, const char* path);
int host_DestroyStream(Host* host, NPReason reason);
// The whole file: NPP_NewStream; for NP_NORMAL and NP_ASFILE the file's bytes in blocks; for
// NP_ASFILE and NP_ASFILEONLY NPP_StreamAsFile with the file's path; NPP_DestroyStream
// (NPRES_DONE); messages pumped. 0, or -1 with host->error set.
int host_StreamFile(Host* host, const char* path, const char* mime, int blockSize);

// Dispatches posted messages and paints; answers the number of messages dispatched.
int host_Pump(Host* host);

// Input to the child window (sent at once, then pumped).
LRESULT host_Mouse(Host* host, UINT message, int x, int y, bool ctrl, bool shift);
LRESULT host_Scroll(Host* host, bool horizontal, int code, int pos);
// The browser resizes the child window (WM_SIZE reaches the plug-in) and calls NPP_SetWindow.
int host_Resize(Host* host, int width, int height);
LRESULT host_Palette(Host* host);
void host_Paint(Host* host);

// Scripts. host_ParseScript answers 0, or -1 with "line N: ..." in *error.
int host_ParseScript(const std::string& text, std::vector<HostEvent>* out, std::string* error);
int host_ReadScript(const char* path, std::vector<HostEvent>* out, std::string* error);
int host_RunEvent(Host* host, const HostEvent& event);
int host_RunScript(Host* host, const std::vector<HostEvent>& events);

// What the child window shows, as RGB. 0 or -1.
int host_ReadPixels(Host* host, HostImage* out);
// 0xRRGGBB at (x, y); -1 outside the image.
long host_PixelAt(const HostImage& image, int x, int y);
// 8-bit RGB PNG files (libpng). 0, or -1 with the reason in *error when given.
int host_WritePng(const char* path, const HostImage& image, std::string* error = nullptr);
int host_ReadPng(const char* path, HostImage* out, std::string* error = nullptr);

// Recorded calls.
int host_CallCount(const Host* host, const char* name);
const HostCall* host_LastCall(const Host* host, const char* name);  // null when none
// Blocks handed out by NPN_MemAlloc and not yet freed.
long host_MemOutstanding(const Host* host);
// Live platform objects, and a one-line report "windows 0, menus 0, drawing objects 0".
HostLive host_LiveObjects();
std::string host_LiveReport();

// npview's options and the whole show: load and initialise the library, pick the MIME type
// (options.mime, else from the extension), make the window, create the instance (embedded with
// the attributes, or full page), NPP_SetWindow, stream the file, pump, run the script. 0, or -1
// with host->error set.
struct HostOptions {
    int width = 800;
    int height = 600;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool full = false;
    std::string mime;
    int blockSize = 8192;
    std::string scriptPath;
    std::string outPath;
    int resizeWidth = 0, resizeHeight = 0;  // resize after NPP_SetWindow, before the stream
    int depth = 0;                          // display depth (8 or 32); 0 leaves it as it is
};
int host_Show(Host* host, const char* pluginPath, const char* file, const HostOptions& options);
