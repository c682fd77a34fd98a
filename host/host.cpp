// The stand-in browser's session: the library and its entry points, the recording browser table,
// the windows, the instance and its stream, input, pixels and PNG files.
#include "host/host.h"

#include <dlfcn.h>
#include <png.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop.h"
#include "winver.h"

namespace {

// The memory services carry no instance, so the session they belong to is the one live Host.
Host* g_host = nullptr;

// Both classes are registered by the first host_CreateWindow and unregistered in host_EndSession.
constexpr const char* kFrameClass = "NpHostFrame";
// The child window that the plug-in receives in NPWindow has this class; its parent has the frame
// class.
constexpr const char* kWindowClass = "NpHostWindow";
// A file larger than this is refused before it is read (the stream's end is 32 bits).
constexpr long long kMaxStreamFile = 0x7FFFFFFFLL;
// How often the host asks again when the plug-in takes nothing before it gives up.
constexpr int kMaxStalls = 64;

// host_NewInstance stores the Host in ndata, so a call that names its instance finds its own
// session. Calls with a null instance fall back to g_host, which is null when no session exists,
// so the answer can be null.
Host* hostOf(NPP instance) {
    if (instance && instance->ndata) return static_cast<Host*>(instance->ndata);
    return g_host;
}

// Calls are appended in the order they arrive, which lets host_LastCall find the newest by
// searching backwards. Without a session the call is dropped silently.
void record(NPP instance, HostCall call) {
    Host* host = hostOf(instance);
    if (!host) return;
    call.instance = instance;
    host->calls.push_back(std::move(call));
}

// The name is the key that host_CallCount and host_LastCall compare, letter for letter, so it must
// be spelled as callers will ask for it.
HostCall named(const char* name) {
    HostCall call;
    call.name = name;
    return call;
}

// Nothing is fetched: the request is only written down, and the success answer is not followed by
// a stream. A null target and an empty one both give an empty string, so targetNull keeps them
// apart; in the plug-in interface null asks for the data to come back to the plug-in.
NPError npnGetURL(NPP instance, const char* url, const char* window) {
    HostCall call = named("NPN_GetURL");
    call.url = url ? url : "";
    call.target = window ? window : "";
    call.targetNull = window == nullptr;
    record(instance, std::move(call));
    return NPERR_NO_ERROR;
}

// Only the address and target are kept; the length, the data and the file flag are not recorded.
NPError npnPostURL(NPP instance, const char* url, const char* window, uint32, const char*, NPBool) {
    HostCall call = named("NPN_PostURL");
    call.url = url ? url : "";
    call.target = window ? window : "";
    call.targetNull = window == nullptr;
    record(instance, std::move(call));
    return NPERR_GENERIC_ERROR;  // this browser posts nothing
}

// The signature has no instance, so the call is booked on g_host. The refusal agrees with
// host_NewStream, which announces every stream as not seekable.
NPError npnRequestRead(NPStream*, NPByteRange*) {
    record(nullptr, named("NPN_RequestRead"));
    return NPERR_STREAM_NOT_SEEKABLE;
}

// The out pointer is cleared before the refusal, so a plug-in that ignores the error finds null
// and not an uninitialised value.
NPError npnNewStream(NPP instance, NPMIMEType, const char*, NPStream** stream) {
    if (stream) *stream = nullptr;
    record(instance, named("NPN_NewStream"));
    return NPERR_GENERIC_ERROR;
}

// A negative count is how the interface reports a failed write; 0 would only mean that nothing was
// taken this time.
int32 npnWrite(NPP instance, NPStream*, int32, void*) {
    record(instance, named("NPN_Write"));
    return -1;
}

NPError npnDestroyStream(NPP instance, NPStream*, NPReason) {
    record(instance, named("NPN_DestroyStream"));
    return NPERR_GENERIC_ERROR;
}

void npnStatus(NPP instance, const char* message) {
    HostCall call = named("NPN_Status");
    call.text = message ? message : "";
    record(instance, std::move(call));
}

// The answer is a string literal, so the plug-in may hold the pointer for as long as it likes and
// must not free it.
const char* npnUserAgent(NPP instance) {
    record(instance, named("NPN_UserAgent"));
    return "npview/1.0";
}

// Size 0 is raised to 1 for malloc, which could otherwise answer null and look like a failure; the
// record still shows the 0 that was asked for. A failed allocation is recorded with a null block
// but is neither counted nor listed as live.
void* npnMemAlloc(uint32 size) {
    void* block = std::malloc(size ? size : 1);
    if (g_host) {
        HostCall call = named("NPN_MemAlloc");
        call.size = size;
        call.block = block;
        record(nullptr, std::move(call));
        if (block) {
            ++g_host->memAllocCount;
            g_host->liveBlocks.push_back(block);
        }
    }
    return block;
}

// During a session a block is released only if npnMemAlloc listed it. A second free of the same
// block no longer finds it in the list, so it raises memFreeUnknown and leaves the heap alone.
// Null is in neither group and passes on to free, which ignores it.
void npnMemFree(void* block) {
    if (g_host) {
        HostCall call = named("NPN_MemFree");
        call.block = block;
        record(nullptr, std::move(call));
        auto& live = g_host->liveBlocks;
        auto it = std::find(live.begin(), live.end(), block);
        if (it != live.end()) {
            live.erase(it);
            ++g_host->memFreeCount;
        } else if (block) {
            ++g_host->memFreeUnknown;
            return;  // not ours: freeing it would corrupt the heap
        }
    }
    std::free(block);
}

// The answer is the number of bytes released, and this browser keeps no cache to release.
uint32 npnMemFlush(uint32) {
    record(nullptr, named("NPN_MemFlush"));
    return 0;
}

void npnReloadPlugins(NPBool) {
    record(nullptr, named("NPN_ReloadPlugins"));
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The browser's own procedure for the plug-in's window: a plain window.
LRESULT CALLBACK browserWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registering a name twice fails, so a class that exists already counts as success and keeps the
// procedure it was first registered with.
bool registerClass(const char* name, WNDPROC proc) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    WNDCLASSA existing{};
    if (GetClassInfoA(self, name, &existing)) return true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = self;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

// Given a null buffer, realpath allocates the result itself, hence the free. The file must exist:
// a missing path, like a null or empty one, gives an empty string, which callers treat as not
// found. Symbolic links and ".." are resolved.
std::string absolutePath(const char* path) {
    if (!path || !*path) return {};
    char* resolved = realpath(path, nullptr);
    if (!resolved) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

// tolower is undefined for negative values other than EOF, and a plain char above 127 may be
// negative; the cast to unsigned char prevents that.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty parts are kept, so n separators always give n + 1 parts: "a||b" gives "a", "" and "b", and
// an empty text gives one empty part. host_MimeFromExtension pairs two lists by position and would
// go out of step if empty parts were dropped.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        parts.push_back(
            s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// Only blanks and tabs are cut, and a text of nothing else becomes empty. For "  ab " the first
// kept character is at 2 and the last at 3, so the length is 3 - 2 + 1 = 2.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The whole text must be a decimal number that fits an int: "12x" leaves end on the x and is
// refused. The output is written only on success, so a caller's default survives a failed attempt.
bool parseInt(const std::string& text, int* out) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an old value would look like a failure
    // here.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // long can be wider than int, so a value strtol accepts still needs the int range check before
    // the cast.
    if (errno || *end || v < -2147483647L - 1 || v > 2147483647L) return false;
    *out = static_cast<int>(v);
    return true;
}

// Keeps the reason for the caller (npview prints it) and answers -1.
int fail(Host* host, std::string message) {
    // A null host is accepted, so callers can test for null and for a wrong state in one condition
    // and still return through here.
    if (host) host->error = std::move(message);
    return -1;
}

// GetProcAddress answers the generic FARPROC; each entry point has the signature of its name
// and is only ever called through that (the generic void function type in between).
template <class F>
F entryPoint(HMODULE module, const char* name) {
    // A missing export comes through both casts as null, which host_LoadLibrary tests before any
    // of the pointers is called.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The format must hold exactly one conversion, for a long; narrower error codes are widened by the
// parameter. The result is cut at 127 characters.
std::string format(const char* fmt, long value) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

}  // namespace

// The newest session becomes the one that memory calls are booked on, so two Hosts alive together
// would mix their counts.
Host* host_Create() {
    auto* host = new Host;
    g_host = host;
    return host;
}

// Closes from the inside out: the stream needs its instance, the instance needs the library's
// code, and messages still waiting are handled while that code is loaded. Each step tests its own
// state, so a second call, such as the one from host_Destroy, does no harm. The recorded calls and
// memory counts stay readable afterwards.
void host_EndSession(Host* host) {
    if (!host) return;
    if (host->streamLive) host_DestroyStream(host, NPRES_USER_BREAK);
    if (host->instanceLive) host_DestroyInstance(host);
    desk_PumpMessages();
    // The windows go before the library, so that no message reaches unloaded code.
    if (host->frame && IsWindow(host->frame)) DestroyWindow(host->frame);
    // Destroying the frame destroys its child windows too, so this handle is usually dead by now;
    // IsWindow keeps it from being destroyed twice.
    if (host->window && IsWindow(host->window)) DestroyWindow(host->window);
    host->frame = host->window = nullptr;
    host_Unload(host);
    desk_PumpMessages();
    HINSTANCE self = GetModuleHandleA(nullptr);
    // A class cannot be unregistered while a window of it exists, so this has to follow the
    // DestroyWindow calls.
    UnregisterClassA(kWindowClass, self);
    UnregisterClassA(kFrameClass, self);
}

// Leftover blocks are released only after the session has ended, because the plug-in may still use
// or free them in NPP_Destroy and NP_Shutdown. For the same reason g_host stays set until then:
// those last frees must still be matched against liveBlocks.
void host_Destroy(Host* host) {
    if (!host) return;
    host_EndSession(host);
    for (void* block : host->liveBlocks)
        std::free(block);
    host->liveBlocks.clear();
    // A Host created later may have taken over g_host, and destroying this one must not cut that
    // one off.
    if (g_host == host) g_host = nullptr;
    delete host;
}

// The table starts zeroed, so a service this browser does not offer is a null slot. The plug-in
// judges by size and version which slots it may read.
NPNetscapeFuncs host_BrowserTable() {
    NPNetscapeFuncs t{};
    t.size = sizeof(NPNetscapeFuncs);
    // The major version is the high byte and the minor the low one: 0 and 9 would give 9, 1 and 2
    // would give 258.
    t.version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    t.geturl = npnGetURL;
    t.posturl = npnPostURL;
    t.requestread = npnRequestRead;
    t.newstream = npnNewStream;
    t.write = npnWrite;
    t.destroystream = npnDestroyStream;
    t.status = npnStatus;
    t.uagent = npnUserAgent;
    t.memalloc = npnMemAlloc;
    t.memfree = npnMemFree;
    t.memflush = npnMemFlush;
    t.reloadplugins = npnReloadPlugins;
    return t;
}

// Loads the library and finds its three exports, but runs none of them; that is left to
// host_Initialize. The Host's fields are set only when all three are found, so after a failure it
// is unchanged and another library can be tried.
int host_LoadLibrary(Host* host, const char* path) {
    if (!host) return -1;
    if (host->module) return fail(host, "a plug-in library is already loaded");
    std::string full = absolutePath(path);
    if (full.empty())
        return fail(host, std::string("cannot find the plug-in library ") + (path ? path : ""));
    // Throws away any older message, so that the one read below belongs to this load.
    dlerror();
    HMODULE module = LoadLibraryA(full.c_str());
    if (!module) {
        const char* why = dlerror();
        return fail(host, "cannot load " + full + (why ? std::string(": ") + why : ""));
    }
    auto getEntryPoints = entryPoint<NP_GetEntryPointsFunc>(module, "NP_GetEntryPoints");
    auto initialize = entryPoint<NP_InitializeFunc>(module, "NP_Initialize");
    auto shutdown = entryPoint<NP_ShutdownFunc>(module, "NP_Shutdown");
    if (!getEntryPoints || !initialize || !shutdown) {
        // The module is not stored in the Host yet, so host_Unload would not release it later.
        FreeLibrary(module);
        return fail(host,
                    full + " does not export NP_GetEntryPoints, NP_Initialize and NP_Shutdown");
    }
    host->module = module;
    host->libraryPath = full;
    host->getEntryPoints = getEntryPoints;
    host->initialize = initialize;
    host->shutdown = shutdown;
    return 0;
}

// Answers 0, the plug-in's own error code, or -1 when the host itself refuses. After a failure the
// library stays loaded, and host_Unload still releases it.
int host_Initialize(Host* host) {
    if (!host || !host->module) return fail(host, "no plug-in library is loaded");
    host->funcs = NPPluginFuncs{};
    // The size is filled in before the call so that the plug-in can see how large a table it may
    // write.
    host->funcs.size = sizeof(NPPluginFuncs);
    NPError err = host->getEntryPoints(&host->funcs);
    if (err != NPERR_NO_ERROR) {
        fail(host, format("NP_GetEntryPoints answered %ld", err));
        return err;
    }
    // The table is kept in the Host and not on the stack, because the plug-in is given its address
    // and may go on using it after NP_Initialize returns.
    host->browser = host_BrowserTable();
    err = host->initialize(&host->browser);
    if (err != NPERR_NO_ERROR) {
        fail(host, format("NP_Initialize answered %ld", err));
        return err;
    }
    // Set only after success: host_Unload calls NP_Shutdown only when this is true.
    host->initialized = true;
    return 0;
}

// NP_Shutdown has to run before FreeLibrary, while its code is still mapped. Works from any stage,
// loaded or initialised or neither, and answers what NP_Shutdown said, or 0 when it was not
// called.
int host_Unload(Host* host) {
    if (!host) return -1;
    int result = 0;
    if (host->initialized && host->shutdown) result = host->shutdown();
    host->initialized = false;
    if (host->module) FreeLibrary(host->module);
    host->module = nullptr;
    // These pointers and the function table lead into the library just released, so they are
    // cleared; host_NewInstance then refuses, since initialized is false and newp is null.
    host->getEntryPoints = nullptr;
    host->initialize = nullptr;
    host->shutdown = nullptr;
    host->funcs = NPPluginFuncs{};
    return result;
}

// Reads the version resource from the file, so the types are known before any plug-in code has
// been started, and no Host is needed. The output is left as it was on failure.
int host_ReadRegistration(const char* libraryPath, HostRegistration* out) {
    if (!libraryPath || !out) return -1;
    std::string full = absolutePath(libraryPath);
    if (full.empty()) return -1;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(full.c_str(), &handle);
    if (size == 0) return -1;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoA(full.c_str(), handle, size, block.data())) return -1;
    auto query = [&](const char* name, std::string* value) {
        // The key names the string block by language and code page in hexadecimal: 0409 is US
        // English and 04E4 is 1252.
        std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
        void* text = nullptr;
        UINT length = 0;
        // The text found lies inside the block read above, so it is copied into a string before
        // the block goes.
        if (!VerQueryValueA(block.data(), key.c_str(), &text, &length) || !text) return false;
        *value = static_cast<const char*>(text);
        return true;
    };
    HostRegistration reg;
    // The types and the extensions are both needed for a lookup, so either one missing is a
    // failure; the open-dialog names below are optional.
    if (!query("MIMEType", &reg.mimeTypes) || !query("FileExtents", &reg.fileExtents)) return -1;
    query("FileOpenName", &reg.fileOpenName);
    *out = std::move(reg);
    return 0;
}

// The two registration lists run in parallel, with "|" between entries. With types
// "image/tiff|image/x-a" and extensions "tif;*.tiff|a", the name "/d/Scan.TIFF" gives "tiff",
// which matches in entry 0 and answers "image/tiff". The first match wins, and entries without a
// partner in the other list are ignored.
std::string host_MimeFromExtension(const HostRegistration& reg, const char* fileName) {
    if (!fileName) return {};
    std::string name = fileName;
    // The folders are cut off first, or the dot in "v1.0/scan" would be taken for the start of an
    // extension.
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // No dot, or a dot at the very end, means no extension. The last dot counts, so "a.tar.gz" is
    // looked up as "gz".
    if (dot == std::string::npos || dot + 1 == name.size()) return {};
    std::string ext = lower(name.substr(dot + 1));
    std::vector<std::string> mimes = split(reg.mimeTypes, '|');
    std::vector<std::string> extents = split(reg.fileExtents, '|');
    for (size_t i = 0; i < extents.size() && i < mimes.size(); ++i) {
        // One entry lists its extensions as "tif;*.tiff".
        for (std::string e : split(extents[i], ';')) {
            e = trim(e);
            // rfind from position 0 can only match at the start, so this tests for a leading "*."
            // without searching the rest.
            if (e.rfind("*.", 0) == 0) e = e.substr(2);
            if (!e.empty() && lower(e) == ext) return trim(mimes[i]);
        }
    }
    return {};
}

// Makes a top-level frame and, filling it, the child window that host_SetWindow hands to the
// plug-in. One pair per session: host_Resize changes it, and host_EndSession destroys it.
int host_CreateWindow(Host* host, int width, int height) {
    if (!host) return -1;
    if (host->window) return fail(host, "the window exists already");
    if (width <= 0 || height <= 0) return fail(host, "the window size must be positive");
    if (!registerClass(kFrameClass, frameProc) || !registerClass(kWindowClass, browserWindowProc))
        return fail(host, "cannot register the window classes");
    HINSTANCE self = GetModuleHandleA(nullptr);
    host->frame = CreateWindowExA(0, kFrameClass, "npview", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width,
                                  height, nullptr, nullptr, self, nullptr);
    if (!host->frame) return fail(host, "cannot create the browser's frame window");
    host->window = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                   host->frame, nullptr, self, nullptr);
    if (!host->window) {
        // Without this a retry would overwrite the handle and leave the first frame behind, as
        // only host->window is checked at the top.
        DestroyWindow(host->frame);
        host->frame = nullptr;
        return fail(host, "cannot create the plug-in's window");
    }
    // These fields, not the window itself, are what host_SetWindow reports to the plug-in, so they
    // must follow every change of size.
    host->width = width;
    host->height = height;
    desk_PumpMessages();
    return 0;
}

// The procedure has internal linkage, so this is how other source files get its address, for
// example to compare it with the window's current procedure.
WNDPROC host_BrowserWindowProc() {
    return browserWindowProc;
}

// Answers 0, the plug-in's error code, or -1 for a refusal by the host. A mime of null is passed
// on as null, while host->mime holds an empty string.
int host_NewInstance(Host* host, const char* mime, uint16 mode,
                     const std::vector<std::pair<std::string, std::string>>& attrs) {
    if (!host || !host->initialized || !host->funcs.newp)
        return fail(host, "the plug-in is not initialised");
    if (host->instanceLive) return fail(host, "an instance exists already");
    host->npp = NPP_t{};
    // Must be set before NPP_New, because the plug-in may call the browser from inside it and
    // hostOf reads this field.
    host->npp.ndata = host;
    host->mode = mode;
    host->mime = mime ? mime : "";
    // The plug-in may keep none of these past the call; they live until it returns.
    std::vector<std::string> names, values;
    for (const auto& [n, v] : attrs) {
        names.push_back(n);
        values.push_back(v);
    }
    std::vector<char*> argn, argv;
    // The pointers are taken in a second pass, once both string vectors have stopped growing.
    // Growth moves the strings, and a short string keeps its characters inside itself, so an
    // earlier pointer would dangle.
    for (size_t i = 0; i < attrs.size(); ++i) {
        argn.push_back(names[i].data());
        argv.push_back(values[i].data());
    }
    // The closing null is not included in the count passed to NPP_New, and it keeps the arrays
    // non-empty when there are no attributes.
    argn.push_back(nullptr);
    argv.push_back(nullptr);
    // The interface takes a writable char*, so the plug-in gets a copy and cannot alter
    // host->mime.
    std::string type = host->mime;
    NPError err =
        host->funcs.newp(mime ? type.data() : nullptr, &host->npp, mode,
                         static_cast<int16>(attrs.size()), argn.data(), argv.data(), nullptr);
    if (err != NPERR_NO_ERROR) {
        fail(host, format("NPP_New answered %ld", err));
        return err;
    }
    // Set only after NPP_New has succeeded, so an instance that failed to start is never given to
    // NPP_Destroy.
    host->instanceLive = true;
    return 0;
}

// Sent once after the window is made and again by each host_Resize. The structure lives in the
// Host, so a plug-in that keeps its address reads the values of the latest call.
int host_SetWindow(Host* host) {
    if (!host || !host->instanceLive || !host->window)
        return fail(host, "no instance or no window");
    // The window's whole size, as the page lays it out (scroll bars the plug-in shows are
    // inside it).
    NPWindow& w = host->npWindow;
    w = NPWindow{};
    w.window = host->window;
    w.width = static_cast<uint32>(host->width);
    w.height = static_cast<uint32>(host->height);
    w.clipRect.right = static_cast<uint16>(w.width);
    w.clipRect.bottom = static_cast<uint16>(w.height);
    NPError err = host->funcs.setwindow(&host->npp, &w);
    if (err != NPERR_NO_ERROR) fail(host, format("NPP_SetWindow answered %ld", err));
    return err;
}

// A null window handle tells the plug-in that its window is gone. The real window stays, so
// host_SetWindow can hand it back afterwards.
int host_SetNullWindow(Host* host) {
    if (!host || !host->instanceLive) return fail(host, "no instance");
    host->npWindow = NPWindow{};
    NPError err = host->funcs.setwindow(&host->npp, &host->npWindow);
    return err;
}

// An open stream is ended first, as NPP_DestroyStream needs a live instance. The instance counts
// as gone whatever NPP_Destroy answers, so it is never destroyed twice.
int host_DestroyInstance(Host* host) {
    if (!host || !host->instanceLive) return fail(host, "no instance");
    if (host->streamLive) host_DestroyStream(host, NPRES_USER_BREAK);
    NPSavedData* saved = nullptr;
    NPError err = host->funcs.destroy(&host->npp, &saved);
    // Saved data is the browser's to free, in the plug-in's memory.
    if (saved) {
        // Going through npnMemFree puts both blocks in the session's tally. The buffer goes first,
        // since its address is read from the structure freed next.
        npnMemFree(saved->buf);
        npnMemFree(saved);
    }
    host->instanceLive = false;
    host->npp.pdata = nullptr;
    return err;
}

// Only announces the stream; the bytes follow through host_WriteStream. A file that cannot be
// found is still announced, under the name as given.
int host_NewStream(Host* host, const char* path, const char* mime) {
    if (!host || !host->instanceLive) return fail(host, "no instance");
    if (host->streamLive) return fail(host, "a stream is open already");
    std::string full = absolutePath(path);
    // stream.url points into this string, so it must not change while the stream is open.
    host->streamUrl = "file://" + (full.empty() ? std::string(path ? path : "") : full);
    host->stream = NPStream{};
    host->stream.ndata = host;
    host->stream.url = host->streamUrl.c_str();
    struct stat st {};
    // For a file that is missing or too large both fields stay 0, and an end of 0 means an unknown
    // length to the plug-in.
    if (!full.empty() && stat(full.c_str(), &st) == 0 && st.st_size <= kMaxStreamFile) {
        host->stream.end = static_cast<uint32>(st.st_size);
        host->stream.lastmodified = static_cast<uint32>(st.st_mtime);
    }
    std::string type = mime ? mime : "";
    // The plug-in may replace this default during NPP_NewStream to ask for a file instead of, or
    // as well as, the data.
    uint16 stype = NP_NORMAL;
    NPError err =
        host->funcs.newstream(&host->npp, mime ? type.data() : nullptr, &host->stream, 0, &stype);
    if (err != NPERR_NO_ERROR) {
        fail(host, format("NPP_NewStream answered %ld", err));
        return err;
    }
    host->streamType = stype;
    // The offset restarts with each stream, and streamLive is set only when the plug-in has
    // accepted it.
    host->streamOffset = 0;
    host->streamLive = true;
    return 0;
}

// Each round offers the smallest of what the plug-in is ready for, the block size and what is
// left. With 10,000 bytes, blocks of 4,096 and a plug-in ready for 8,192, the writes are 4,096,
// 4,096 and 1,808. It may take less than offered; the next round goes on from there. A failure
// leaves the stream open for the caller to destroy.
long host_WriteStream(Host* host, const unsigned char* bytes, long count, int blockSize) {
    if (!host || !host->streamLive) return fail(host, "no stream");
    if (blockSize <= 0) return fail(host, "the block size must be positive");
    if (count < 0 || (count > 0 && !bytes)) return fail(host, "no bytes");
    std::vector<unsigned char> block;
    long done = 0;
    int stalls = 0;
    while (done < count) {
        // Asked again before every write, since the answer may change with each block. A negative
        // answer is treated as 0 below.
        int32 ready = host->funcs.writeready(&host->npp, &host->stream);
        long n =
            std::min<long>({static_cast<long>(std::max<int32>(ready, 0)), blockSize, count - done});
        int32 taken = 0;
        if (n > 0) {
            // The plug-in gets a buffer of its own: the interface passes it as writable.
            block.assign(bytes + done, bytes + done + n);
            taken = host->funcs.write(&host->npp, &host->stream, host->streamOffset,
                                      static_cast<int32>(n), block.data());
            if (taken < 0) return fail(host, format("NPP_Write answered %ld", taken));
            // A plug-in may claim more than it was offered; without this limit the position would
            // run past bytes it never received.
            taken = std::min<int32>(taken, static_cast<int32>(n));
        }
        // Reached both when the plug-in is not ready and when it took nothing from a write.
        // Pumping messages gives it a chance to catch up; 64 empty rounds in a row are allowed and
        // the 65th ends the transfer. Any progress starts the count again.
        if (taken == 0) {
            if (++stalls > kMaxStalls)
                return fail(host, format("the plug-in stopped taking data after %ld bytes", done));
            desk_PumpMessages();
            continue;
        }
        stalls = 0;
        done += taken;
        // Unlike done, which counts this call only, the offset carries on over several calls, so a
        // stream can be sent in pieces.
        host->streamOffset += taken;
    }
    return done;
}

// Hands over the path of the file itself, not of a temporary copy. The entry is optional, so a
// plug-in without it is skipped; a path that cannot be resolved is passed on as given.
void host_StreamAsFile(Host* host, const char* path) {
    if (!host || !host->streamLive || !host->funcs.asfile) return;
    std::string full = absolutePath(path);
    host->funcs.asfile(&host->npp, &host->stream, full.empty() ? path : full.c_str());
}

// The stream is closed for the host whatever the plug-in answers, so it cannot be destroyed a
// second time.
int host_DestroyStream(Host* host, NPReason reason) {
    if (!host || !host->streamLive) return fail(host, "no stream");
    NPError err = host->funcs.destroystream(&host->npp, &host->stream, reason);
    host->streamLive = false;
    return err;
}

// Runs a whole stream: announce, write, hand over as a file, destroy. Everything that can fail on
// the host's side is checked before NPP_NewStream, so the plug-in never sees a stream for an
// unreadable file. The result is 0 or -1; a plug-in error is left as text in host->error.
int host_StreamFile(Host* host, const char* path, const char* mime, int blockSize) {
    if (!host) return -1;
    std::string full = absolutePath(path);
    if (full.empty()) return fail(host, std::string("cannot open ") + (path ? path : ""));
    std::ifstream in(full, std::ios::binary);
    struct stat st {};
    // Opening a folder as a stream can succeed, so the file type is checked separately.
    if (!in || stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(host, "cannot open " + full);
    if (st.st_size > kMaxStreamFile) return fail(host, full + " is too large to stream");
    std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size));
    // An empty file skips the read and is still announced and closed, with no NPP_Write in
    // between.
    if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), st.st_size))
        return fail(host, "cannot read " + full);
    if (host_NewStream(host, full.c_str(), mime) != 0) return -1;
    uint16 type = host->streamType;
    // The plug-in chose the type in NPP_NewStream; with NP_ASFILEONLY it wants only the path, so
    // no bytes are written.
    if (type != NP_ASFILEONLY) {
        if (host_WriteStream(host, bytes.data(), static_cast<long>(bytes.size()), blockSize) < 0) {
            // The message is put aside because host_DestroyStream writes to the same field when it
            // fails.
            std::string why = host->error;
            host_DestroyStream(host, NPRES_NETWORK_ERR);
            return fail(host, why);
        }
    }
    // Comes after the last byte and before the stream is destroyed, as the interface requires.
    if (type == NP_ASFILE || type == NP_ASFILEONLY) host_StreamAsFile(host, full.c_str());
    host_DestroyStream(host, NPRES_DONE);
    desk_PumpMessages();
    return 0;
}

int host_Pump(Host*) {
    return desk_PumpMessages();
}

// Remembers which buttons are down from one call to the next, so a move during a drag carries the
// button as real input does. After a left press, a move with ctrl is sent as MK_LBUTTON |
// MK_CONTROL. The state is updated first: a press includes its own button, a release does not.
LRESULT host_Mouse(Host* host, UINT message, int x, int y, bool ctrl, bool shift) {
    if (!host || !host->window) return 0;
    switch (message) {
        case WM_LBUTTONDOWN:
            host->leftDown = true;
            break;
        case WM_LBUTTONUP:
            host->leftDown = false;
            break;
        case WM_RBUTTONDOWN:
            host->rightDown = true;
            break;
        case WM_RBUTTONUP:
            host->rightDown = false;
            break;
        default:
            break;
    }
    UINT keys = (ctrl ? MK_CONTROL : 0) | (shift ? MK_SHIFT : 0) |
                (host->leftDown ? MK_LBUTTON : 0) | (host->rightDown ? MK_RBUTTON : 0);
    LRESULT result = desk_SendMouse(host->window, message, x, y, keys);
    desk_PumpMessages();
    return result;
}

// Code and position share wParam, 16 bits each, so a position must lie within 0 to 65535.
LRESULT host_Scroll(Host* host, bool horizontal, int code, int pos) {
    if (!host || !host->window) return 0;
    LRESULT result =
        SendMessageA(host->window, horizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, pos), 0);
    desk_PumpMessages();
    return result;
}

// The windows move and the stored size changes before the plug-in is told, because host_SetWindow
// reads that size. Without an instance only the windows change. Answers 0, -1, or the plug-in's
// own error code.
int host_Resize(Host* host, int width, int height) {
    if (!host || !host->window) return fail(host, "no window");
    if (width <= 0 || height <= 0) return fail(host, "the window size must be positive");
    MoveWindow(host->frame, 0, 0, width, height, TRUE);
    MoveWindow(host->window, 0, 0, width, height, TRUE);
    host->width = width;
    host->height = height;
    int err = host->instanceLive ? host_SetWindow(host) : 0;
    desk_PumpMessages();
    return err;
}

// The result is the window's answer; by the Win32 rule it is non-zero when the window realised its
// palette.
LRESULT host_Palette(Host* host) {
    if (!host || !host->window) return 0;
    LRESULT result = SendMessageA(host->window, WM_QUERYNEWPALETTE, 0, 0);
    desk_PumpMessages();
    return result;
}

void host_Paint(Host* host) {
    if (!host || !host->window) return;
    // The whole client area is marked with its background to be erased. UpdateWindow then sends
    // the paint message at once instead of waiting for the queue to empty.
    InvalidateRect(host->window, nullptr, TRUE);
    UpdateWindow(host->window);
    desk_PumpMessages();
}

// One event per line, words parted by blanks, "#" starting a comment. The first bad line stops
// everything: the output is untouched and the error names the line.
int host_ParseScript(const std::string& text, std::vector<HostEvent>* out, std::string* error) {
    struct Name {
        const char* word;
        HostEventKind kind;
    };
    // The script's word is lower-cased before it is compared, so the words here must be in lower
    // case.
    static constexpr Name kNames[] = {
        {"ldown", HOST_EV_LDOWN},         {"move", HOST_EV_MOVE},     {"lup", HOST_EV_LUP},
        {"click", HOST_EV_CLICK},         {"rdown", HOST_EV_RDOWN},   {"rup", HOST_EV_RUP},
        {"rclick", HOST_EV_RCLICK},       {"scroll", HOST_EV_SCROLL}, {"size", HOST_EV_SIZE},
        {"palette", HOST_EV_PALETTE},     {"paint", HOST_EV_PAINT},   {"pump", HOST_EV_PUMP},
        {"menu", HOST_EV_MENU},           {"dialog", HOST_EV_DIALOG}, {"print", HOST_EV_PRINT},
        {"clipboard", HOST_EV_CLIPBOARD},
    };
    // The position in this list is the scroll code sent, so the order must match the SB_
    // constants, from SB_LINEUP = 0 to SB_ENDSCROLL = 8.
    static constexpr const char* kCodes[] = {"lineup",   "linedown",      "pageup",
                                             "pagedown", "thumbposition", "thumbtrack",
                                             "top",      "bottom",        "endscroll"};
    std::vector<HostEvent> events;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto bad = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return -1;
    };
    while (std::getline(lines, line)) {
        // Counted before comments and empty lines are skipped, so the number agrees with what a
        // text editor shows.
        ++number;
        // This holds anywhere in the line, so a path or menu text with "#" in it is cut there.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty()) continue;
        HostEvent ev;
        ev.line = number;
        const Name* name = nullptr;
        for (const Name& n : kNames)
            if (lower(w[0]) == n.word) name = &n;
        if (!name) return bad("unknown event '" + w[0] + "'");
        ev.kind = name->kind;
        // The words from `first` on, as one text with single blanks between them.
        auto rest = [&](size_t first) {
            std::string joined;
            for (size_t i = first; i < w.size(); ++i)
                joined += (i > first ? " " : "") + w[i];
            return joined;
        };
        switch (ev.kind) {
            case HOST_EV_LDOWN:
            case HOST_EV_MOVE:
            case HOST_EV_LUP:
            case HOST_EV_CLICK:
            case HOST_EV_RDOWN:
            case HOST_EV_RUP:
            case HOST_EV_RCLICK:
                if (w.size() < 3 || !parseInt(w[1], &ev.x) || !parseInt(w[2], &ev.y))
                    return bad(w[0] + " needs X and Y");
                for (size_t i = 3; i < w.size(); ++i) {
                    std::string key = lower(w[i]);
                    if (key == "ctrl")
                        ev.ctrl = true;
                    else if (key == "shift")
                        ev.shift = true;
                    else
                        return bad("unknown key '" + w[i] + "' (ctrl or shift)");
                }
                break;
            case HOST_EV_SCROLL: {
                if (w.size() < 3 || w.size() > 4) return bad("scroll needs h|v CODE [POS]");
                std::string bar = lower(w[1]);
                if (bar != "h" && bar != "v") return bad("scroll bar must be h or v");
                ev.horizontal = bar == "h";
                std::string code = lower(w[2]);
                // A number is accepted as it stands, without a check against the list. A word
                // leaves ev.code alone and is looked up below.
                bool found = parseInt(code, &ev.code);
                for (int i = 0; !found && i < static_cast<int>(std::size(kCodes)); ++i)
                    if (code == kCodes[i]) ev.code = i, found = true;
                if (!found) return bad("unknown scroll code '" + w[2] + "'");
                if (w.size() == 4 && !parseInt(w[3], &ev.pos))
                    return bad("scroll position must be a number");
                break;
            }
            case HOST_EV_SIZE:
                if (w.size() != 3 || !parseInt(w[1], &ev.x) || !parseInt(w[2], &ev.y) ||
                    ev.x <= 0 || ev.y <= 0)
                    return bad("size needs a positive W and H");
                break;
            case HOST_EV_MENU: {
                if (w.size() < 4 || !parseInt(w[1], &ev.x) || !parseInt(w[2], &ev.y))
                    return bad("menu needs X Y and an item (command id or text)");
                int id = 0;
                // A single positive number is a command id and all else is the item's text: "menu
                // 10 20 105" chooses id 105, "menu 10 20 Zoom In" looks for "Zoom In", and "menu
                // 10 20 0" looks for an item called "0".
                if (w.size() == 4 && parseInt(w[3], &id) && id > 0)
                    ev.id = static_cast<UINT>(id);
                else
                    ev.text = rest(3);
                break;
            }
            case HOST_EV_DIALOG:
                if (w.size() < 2) return bad("dialog needs a path or cancel");
                // For this event the full flag means cancelled. A file really called "cancel" can
                // be given as "./cancel".
                ev.full = w.size() == 2 && lower(w[1]) == "cancel";
                if (!ev.full) ev.text = rest(1);
                break;
            case HOST_EV_PRINT:
                // The two forms are told apart by their number of words: "print full out.png" has
                // 3, "print 0 0 300 200 out.png" has 6. The file name therefore cannot contain
                // blanks.
                if (w.size() == 3 && lower(w[1]) == "full") {
                    ev.full = true;
                    ev.text = w[2];
                } else if (w.size() == 6 && parseInt(w[1], &ev.x) && parseInt(w[2], &ev.y) &&
                           parseInt(w[3], &ev.width) && parseInt(w[4], &ev.height) &&
                           ev.width > 0 && ev.height > 0) {
                    ev.text = w[5];
                } else {
                    return bad("print needs X Y W H FILE.png (W and H positive) or full FILE.png");
                }
                break;
            // Palette, paint, pump and clipboard come here; an extra word is an error, so a
            // misplaced argument does not pass unnoticed.
            default:
                if (w.size() != 1) return bad(w[0] + " takes no arguments");
                break;
        }
        events.push_back(ev);
    }
    if (out) *out = std::move(events);
    return 0;
}

// A null path is opened as an empty name, which fails like any missing file.
int host_ReadScript(const char* path, std::vector<HostEvent>* out, std::string* error) {
    std::ifstream in(path ? path : "", std::ios::binary);
    if (!in) {
        if (error) *error = std::string("cannot read the script ") + (path ? path : "");
        return -1;
    }
    std::ostringstream text;
    // Copying from an empty file marks the text stream as failed, but its string is simply empty,
    // so an empty script gives no events and counts as success.
    text << in.rdbuf();
    return host_ParseScript(text.str(), out, error);
}

namespace {

std::string atLine(const HostEvent& ev) {
    return "line " + std::to_string(ev.line) + ": ";
}

// The id of the enabled command item of `menu` named `text` (blanks around it and letter case
// ignored); 0 when there is none.
UINT itemNamed(const DeskTrackedMenu* menu, const std::string& text) {
    if (!menu) return 0;
    // Separators and entries that open a submenu are passed over, since neither is a command. Of
    // several items with the same text the first is taken.
    for (const DeskMenuItem& item : menu->items)
        if (!(item.flags & (MF_SEPARATOR | MF_POPUP)) && lower(trim(item.text)) == lower(text))
            return item.id;
    return 0;
}

void rightClick(Host* host, int x, int y) {
    host_Mouse(host, WM_RBUTTONDOWN, x, y, false, false);
    host_Mouse(host, WM_RBUTTONUP, x, y, false, false);
}

// The choice has to be queued before the right click, because the menu is shown and answered while
// the click is being handled. An item given by id needs one opening; one given by text needs two,
// the first only to look up its id.
int runMenu(Host* host, const HostEvent& ev) {
    UINT id = ev.id;
    std::string what = id ? "command " + std::to_string(id) : "'" + ev.text + "'";
    if (!id) {
        // The menu's items are known only once it is shown: open it once, dismissed.
        int before = desk_TrackedMenuCount();
        rightClick(host, ev.x, ev.y);
        desk_PumpMessages();
        // An unchanged count means the click opened no menu; the latest one on record would then
        // be left over from an earlier event.
        if (desk_TrackedMenuCount() == before)
            return fail(host, atLine(ev) + "no context menu at " + std::to_string(ev.x) + "," +
                                  std::to_string(ev.y));
        id = itemNamed(desk_TrackedMenu(-1), ev.text);
        if (!id) return fail(host, atLine(ev) + "the context menu has no item " + what);
    }
    // Counted afresh, because the lookup above has already opened a menu.
    int before = desk_TrackedMenuCount();
    desk_QueueMenuChoice(id);
    rightClick(host, ev.x, ev.y);
    desk_PumpMessages();
    if (desk_TrackedMenuCount() == before)
        return fail(host, atLine(ev) + "no context menu at " + std::to_string(ev.x) + "," +
                              std::to_string(ev.y));
    // The queued id is compared with what the menu really recorded as chosen, so a command it did
    // not accept is reported and not taken as done.
    if (desk_TrackedMenu(-1)->chosen != id)
        return fail(host, atLine(ev) + "the context menu has no enabled item " + what);
    return 0;
}

// A printed page (B, G, R, x pixels) as RGB.
HostImage fromDesk(const DeskImage& page) {
    HostImage out;
    out.width = page.width;
    out.height = page.height;
    out.rgb.reserve(static_cast<size_t>(page.width) * page.height * 3);
    for (int y = 0; y < page.height; ++y) {
        // Each row's start is worked out from the stride, as a row may take more bytes than its
        // pixels need.
        const unsigned char* src = page.pixels + static_cast<size_t>(y) * page.stride;
        for (int x = 0; x < page.width; ++x, src += 4)
            out.rgb.insert(out.rgb.end(), {src[2], src[1], src[0]});
    }
    return out;
}

// In full mode the plug-in runs the whole print job itself; in embedded mode the host opens the
// job and the plug-in draws into a given rectangle. Both end alike: a new page must have appeared,
// and the last one printed is written to the PNG file.
int runPrint(Host* host, const HostEvent& ev) {
    if (!host->instanceLive || !host->funcs.print) return fail(host, atLine(ev) + "no instance");
    // Taken before printing, so that a page from an earlier event is not mistaken for this one's.
    int before = desk_PrintedPageCount();
    NPPrint record{};
    if (ev.full) {
        record.mode = NP_FULL;
        // The answer must be waiting before NPP_Print is called, since the plug-in may ask for the
        // print dialog during that call.
        desk_QueuePrintDialog(TRUE);
        host->funcs.print(&host->npp, &record);
        if (!record.print.fullPrint.pluginPrinted)
            return fail(host, atLine(ev) + "the plug-in did not print the full page");
    } else {
        // The browser's own job: it starts the document and the page, the plug-in draws its
        // rectangle.
        HDC dc = desk_CreatePrinterDC();
        if (!dc) return fail(host, atLine(ev) + "cannot make a printer DC");
        DOCINFOA job = {sizeof(DOCINFOA), "npview page", nullptr, nullptr, 0};
        StartDocA(dc, &job);
        StartPage(dc);
        record.mode = NP_EMBED;
        NPWindow& window = record.print.embedPrint.window;
        window.x = ev.x;
        window.y = ev.y;
        window.width = static_cast<uint32>(ev.width);
        window.height = static_cast<uint32>(ev.height);
        // For an embedded print the plug-in draws on this printer DC, so the DC must stay open
        // until the call has returned.
        record.print.embedPrint.platformPrint = dc;
        host->funcs.print(&host->npp, &record);
        EndPage(dc);
        EndDoc(dc);
        DeleteDC(dc);
    }
    desk_PumpMessages();
    DeskImage page;
    if (desk_PrintedPageCount() == before ||
        !desk_PrintedPage(desk_PrintedPageCount() - 1, &page, nullptr) || !page.pixels)
        return fail(host, atLine(ev) + "no page was printed");
    std::string why;
    if (host_WritePng(ev.text.c_str(), fromDesk(page), &why) != 0)
        return fail(host, atLine(ev) + why);
    return 0;
}

// "clipboard: CF_TEXT CF_UNICODETEXT" (or "empty"; formats without a text name counted), then
// "CF_TEXT: ..." when there is text.
void showClipboard() {
    struct Format {
        UINT id;
        const char* name;
    };
    static constexpr Format kFormats[] = {
        {CF_TEXT, "CF_TEXT"}, {CF_OEMTEXT, "CF_OEMTEXT"}, {CF_UNICODETEXT, "CF_UNICODETEXT"}};
    std::string line = "clipboard:";
    int named = 0;
    for (const Format& f : kFormats)
        if (desk_ClipboardData(f.id, nullptr)) line += std::string(" ") + f.name, ++named;
    // The formats named above are taken off the total: with CF_TEXT, CF_UNICODETEXT and one bitmap
    // format the total is 3, two are named, and the line ends in "and 1 other format(s)".
    int others = desk_ClipboardFormatCount() - named;
    if (others > 0) line += " and " + std::to_string(others) + " other format(s)";
    if (desk_ClipboardFormatCount() == 0) line += " empty";
    std::printf("%s\n", line.c_str());
    SIZE_T size = 0;
    if (const void* data = desk_ClipboardData(CF_TEXT, &size)) {
        const char* text = static_cast<const char*>(data);
        // strnlen stops at the size of the block, so data without a closing zero is not read past
        // its end.
        std::printf("CF_TEXT: %s\n", std::string(text, strnlen(text, size)).c_str());
    }
    // When standard output is a file or pipe it is buffered; flushing makes the lines appear
    // before whatever later events cause.
    std::fflush(stdout);
}

}  // namespace

// Only size, menu and print can fail once there is a window; the window's answers to mouse, scroll
// and palette messages are ignored.
int host_RunEvent(Host* host, const HostEvent& ev) {
    if (!host || !host->window) return fail(host, "no window");
    switch (ev.kind) {
        case HOST_EV_LDOWN:
            host_Mouse(host, WM_LBUTTONDOWN, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_MOVE:
            host_Mouse(host, WM_MOUSEMOVE, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_LUP:
            host_Mouse(host, WM_LBUTTONUP, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_CLICK:
            host_Mouse(host, WM_LBUTTONDOWN, ev.x, ev.y, ev.ctrl, ev.shift);
            host_Mouse(host, WM_LBUTTONUP, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_RDOWN:
            host_Mouse(host, WM_RBUTTONDOWN, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_RUP:
            host_Mouse(host, WM_RBUTTONUP, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_RCLICK:
            host_Mouse(host, WM_RBUTTONDOWN, ev.x, ev.y, ev.ctrl, ev.shift);
            host_Mouse(host, WM_RBUTTONUP, ev.x, ev.y, ev.ctrl, ev.shift);
            break;
        case HOST_EV_SCROLL:
            host_Scroll(host, ev.horizontal, ev.code, ev.pos);
            break;
        case HOST_EV_SIZE:
            // Only the host's own failure, -1, stops the script; an error code from the plug-in's
            // NPP_SetWindow is positive and passes.
            if (host_Resize(host, ev.x, ev.y) < 0) return -1;
            break;
        case HOST_EV_PALETTE:
            host_Palette(host);
            break;
        case HOST_EV_PAINT:
            host_Paint(host);
            break;
        // The pump after the switch is all this event needs.
        case HOST_EV_PUMP:
            break;
        case HOST_EV_MENU:
            if (runMenu(host, ev) != 0) return -1;
            break;
        case HOST_EV_DIALOG:
            // Only queues the answer for a file dialog that opens later, so in a script this line
            // must stand before the event that opens the dialog.
            desk_QueueFileDialog(ev.full ? FALSE : TRUE, ev.full ? "" : ev.text.c_str());
            break;
        case HOST_EV_PRINT:
            if (runPrint(host, ev) != 0) return -1;
            break;
        case HOST_EV_CLIPBOARD:
            showClipboard();
            break;
    }
    desk_PumpMessages();
    return 0;
}

// Stops at the first event that fails; what the earlier ones did is not undone.
int host_RunScript(Host* host, const std::vector<HostEvent>& events) {
    for (const HostEvent& ev : events)
        if (host_RunEvent(host, ev) != 0) return -1;
    return 0;
}

// Turns the window's 4-byte B, G, R, x pixels into packed RGB without padding between rows, the
// layout that host_PixelAt and host_WritePng expect. The output is changed only once the window
// has been read.
int host_ReadPixels(Host* host, HostImage* out) {
    if (!host || !host->window || !out) return -1;
    DeskImage image;
    if (!desk_ReadWindow(host->window, &image) || !image.pixels)
        return fail(host, "cannot read the window's pixels");
    out->width = image.width;
    out->height = image.height;
    out->rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    unsigned char* dst = out->rgb.data();
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* src = image.pixels + static_cast<size_t>(y) * image.stride;
        for (int x = 0; x < image.width; ++x, src += 4, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return 0;
}

// Answers 0xRRGGBB, so red 255, green 128, blue 0 gives 0xFF8000. Outside the image it is -1,
// which no colour can equal; black is 0. In an image 64 wide, pixel (3, 2) starts at byte (2 * 64
// + 3) * 3 = 393.
long host_PixelAt(const HostImage& image, int x, int y) {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return -1;
    size_t at = (static_cast<size_t>(y) * image.width + x) * 3;
    if (at + 2 >= image.rgb.size()) return -1;
    return (static_cast<long>(image.rgb[at]) << 16) | (image.rgb[at + 1] << 8) | image.rgb[at + 2];
}

// The pixel count must match the size exactly, since libpng takes width * height * 3 bytes on
// trust. The row stride of 0 passed below means that rows follow each other without padding.
int host_WritePng(const char* path, const HostImage& image, std::string* error) {
    if (!path || image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) {
        if (error) *error = "no image to write";
        return -1;
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path, 0, image.rgb.data(), 0, nullptr)) {
        if (error) *error = std::string("cannot write ") + path + ": " + png.message;
        png_image_free(&png);
        return -1;
    }
    return 0;
}

// Reads in two steps: the first fills in the size, the second converts the pixels to the format
// set between them, so grey and palette files also arrive as RGB. The output is changed only when
// both have succeeded.
int host_ReadPng(const char* path, HostImage* out, std::string* error) {
    if (!path || !out) return -1;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path)) {
        if (error) *error = std::string("cannot read ") + path + ": " + png.message;
        return -1;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        if (error) *error = std::string("cannot read ") + path + ": " + png.message;
        png_image_free(&png);
        return -1;
    }
    out->width = static_cast<int>(png.width);
    out->height = static_cast<int>(png.height);
    out->rgb = std::move(rgb);
    return 0;
}

// Counts over everything recorded so far, not since some earlier question; to measure one action,
// take the difference of two counts.
int host_CallCount(const Host* host, const char* name) {
    if (!host || !name) return 0;
    return static_cast<int>(std::count_if(host->calls.begin(), host->calls.end(),
                                          [&](const HostCall& c) { return c.name == name; }));
}

// The pointer leads into the list of calls, so the next recorded call may invalidate it: copy what
// is needed before going on.
const HostCall* host_LastCall(const Host* host, const char* name) {
    if (!host || !name) return nullptr;
    for (auto it = host->calls.rbegin(); it != host->calls.rend(); ++it)
        if (it->name == name) return &*it;
    return nullptr;
}

// Blocks the plug-in took through NPN_MemAlloc and has not given back. After host_Destroy there is
// nothing left to ask, so read this after host_EndSession.
long host_MemOutstanding(const Host* host) {
    return host ? static_cast<long>(host->liveBlocks.size()) : 0;
}

// Takes no Host, because these are counts of the whole desktop. A leak shows as the difference
// between a reading before the session and one after it.
HostLive host_LiveObjects() {
    HostLive live;
    live.windows = desk_LiveWindows(nullptr, 0);
    live.menus = desk_LiveMenus(nullptr, 0);
    live.gdiObjects = desk_GdiObjectCount(0);
    return live;
}

std::string host_LiveReport() {
    HostLive live = host_LiveObjects();
    return "windows " + std::to_string(live.windows) + ", menus " + std::to_string(live.menus) +
           ", drawing objects " + std::to_string(live.gdiObjects);
}

// Runs a session up to the end of its script. The file, script and type are checked before the
// library is loaded, so a wrong argument starts no plug-in code. It answers 0 or -1 and closes
// nothing either way: the window can still be read, and host_EndSession or host_Destroy must
// follow.
int host_Show(Host* host, const char* pluginPath, const char* file, const HostOptions& options) {
    if (!host) return -1;
    if (!file || absolutePath(file).empty())
        return fail(host, std::string("cannot open ") + (file ? file : ""));
    std::vector<HostEvent> script;
    if (!options.scriptPath.empty()) {
        std::string why;
        if (host_ReadScript(options.scriptPath.c_str(), &script, &why) != 0)
            return fail(host, options.scriptPath + ": " + why);
    }
    std::string mime = options.mime;
    // The registration is read only when no type was given, so with an explicit type a library
    // without these strings can still be shown.
    if (mime.empty()) {
        HostRegistration reg;
        if (host_ReadRegistration(pluginPath, &reg) != 0)
            return fail(
                host, std::string("no registration strings in ") + (pluginPath ? pluginPath : ""));
        mime = host_MimeFromExtension(reg, file);
        if (mime.empty())
            return fail(host,
                        std::string("no MIME type is registered for ") + file + " (use --mime)");
    }
    if (options.depth && !desk_SetDisplayDepth(options.depth))
        return fail(host, "the display cannot be " + std::to_string(options.depth) + " bits deep");
    if (host_LoadLibrary(host, pluginPath) != 0) return -1;
    if (host_Initialize(host) != 0) return -1;
    if (host_CreateWindow(host, options.width, options.height) != 0) return -1;
    if (host_NewInstance(host, mime.c_str(), options.full ? NP_FULL : NP_EMBED, options.attrs) != 0)
        return -1;
    // The window is given before the data, so the plug-in has somewhere to draw when the first
    // bytes arrive.
    if (host_SetWindow(host) != 0) return -1;
    desk_PumpMessages();
    // A page that lays itself out again once the plug-in has its window, before the data comes.
    if (options.resizeWidth > 0 && options.resizeHeight > 0 &&
        host_Resize(host, options.resizeWidth, options.resizeHeight) != 0)
        return -1;
    if (host_StreamFile(host, file, mime.c_str(), options.blockSize) != 0) return -1;
    desk_PumpMessages();
    // Runs after the file has been sent and its messages handled, so the events act on the loaded
    // document.
    if (host_RunScript(host, script) != 0) return -1;
    return 0;
}
