// qvwinhost: the browser's part on Windows itself. Loads the plug-in library, hands it a browser
// function table, gives an instance a child of a real top-level window, streams one file to it,
// pumps messages until the window is idle and saves what the window shows as a PNG file.
// The Windows counterpart of npview; test-windows.sh runs it under Wine.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/windows/png_writer.h"
#include "npapi.h"

namespace {

constexpr const char* kFrameClass = "QvWinHostFrame";
constexpr const char* kWindowClass = "QvWinHostWindow";
// How often the host asks again when the plug-in takes nothing before it gives up.
constexpr int kMaxStalls = 64;
// The message pump stops when nothing arrived for this long, or after the whole budget.
constexpr DWORD kIdleMs = 200;
constexpr DWORD kPumpBudgetMs = 20000;

// parseArgs fills this and gives an empty plugin or outPath its default. An empty mime is left for
// main, which looks it up in the plug-in library.
struct Options {
    int width = 800;
    int height = 600;
    std::vector<std::pair<std::string, std::string>> attrs;
    bool full = false;
    bool asFile = false;  // hand the file over with NPP_StreamAsFile only, no NPP_Write
    std::string mime;
    // The upper bound for one NPP_Write; the plug-in's NPP_WriteReady can make a block smaller.
    int blockSize = 8192;
    std::string outPath;
    std::string plugin;
    std::string file;
};

// The memory services carry no instance: the one session of this process keeps their books.
struct Books {
    // Blocks npnMemAlloc handed out and npnMemFree has not seen yet; main frees what is left once
    // the library is unloaded.
    std::set<void*> live;
    long allocs = 0;
    long frees = 0;
    long unknownFrees = 0;
    std::string status;  // the last NPN_Status text
};
Books g_books;

NPError npnGetURL(NPP, const char* url, const char* window) {
    std::fprintf(stderr, "qvwinhost: NPN_GetURL %s %s (not opened)\n", url ? url : "(null)",
                 window ? window : "(null)");
    return NPERR_GENERIC_ERROR;
}

NPError npnPostURL(NPP, const char*, const char*, uint32, const char*, NPBool) {
    return NPERR_GENERIC_ERROR;
}

NPError npnRequestRead(NPStream*, NPByteRange*) {
    return NPERR_STREAM_NOT_SEEKABLE;
}

NPError npnNewStream(NPP, NPMIMEType, const char*, NPStream** stream) {
    // The out pointer is cleared too, so a plug-in that overlooks the error finds null and not an
    // uninitialized pointer.
    if (stream) *stream = nullptr;
    return NPERR_GENERIC_ERROR;
}

int32 npnWrite(NPP, NPStream*, int32, void*) {
    return -1;
}

NPError npnDestroyStream(NPP, NPStream*, NPReason) {
    return NPERR_GENERIC_ERROR;
}

void npnStatus(NPP, const char* message) {
    // Copied, because the text belongs to the plug-in. Each call replaces the one before, and main
    // looks only at the last.
    g_books.status = message ? message : "";
}

const char* npnUserAgent(NPP) {
    return "qvwinhost/1.0";
}

void* npnMemAlloc(uint32 size) {
    // malloc(0) may answer null, which the plug-in would take for a lack of memory, so an empty
    // request gets one byte.
    void* block = std::malloc(size ? size : 1);
    if (block) {
        g_books.live.insert(block);
        ++g_books.allocs;
    }
    return block;
}

void npnMemFree(void* block) {
    if (!block) return;
    // The erase is both the test and the bookkeeping: a block freed twice in a row is found the
    // first time and counted as unknown the second.
    if (!g_books.live.erase(block)) {
        ++g_books.unknownFrees;  // not ours: freeing it would corrupt the heap
        return;
    }
    ++g_books.frees;
    std::free(block);
}

uint32 npnMemFlush(uint32) {
    return 0;
}

void npnReloadPlugins(NPBool) {}

NPNetscapeFuncs browserTable() {
    // Entries not set below stay null, and `size` tells the plug-in how far the table reaches.
    NPNetscapeFuncs t{};
    t.size = sizeof(NPNetscapeFuncs);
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

LRESULT CALLBACK plainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

bool registerClass(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = plainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // DefWindowProc erases with this brush, so a part of the window nobody paints comes out white
    // in the picture.
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    // Fails when the name is already registered, so createWindows can succeed only once in a
    // process.
    return RegisterClassA(&wc) != 0;
}

// GetProcAddress answers the generic FARPROC; each entry point is only ever called through the
// type of its name (the generic void function type in between).
template <class F>
F entryPoint(HMODULE module, const char* name) {
    // A missing export stays null through both casts; load() tests for it.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::string fullPath(const std::string& path) {
    char buf[MAX_PATH];
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    // On success n is the length without the terminating null; when the buffer is too small it is
    // the size needed, and on failure 0. In the last two cases the path goes back as it came.
    return n > 0 && n < sizeof buf ? std::string(buf, n) : path;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Pieces of a '|' or ';' separated list, blanks around each removed.
std::vector<std::string> pieces(const std::string& s, char sep) {
    // Empty pieces are kept so that positions in two parallel lists still match: "a| |b" gives
    // "a", "" and "b", and an empty string gives one empty piece.
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = s.find(sep, start);
        std::string p = s.substr(start, end == std::string::npos ? end : end - start);
        size_t b = p.find_first_not_of(" \t"), e = p.find_last_not_of(" \t");
        out.push_back(b == std::string::npos ? std::string() : p.substr(b, e - b + 1));
        if (end == std::string::npos) return out;
        start = end + 1;
    }
}

// The MIME type the library's version resource registers for the file's extension, as a
// browser picks it ("MIMEType" and "FileExtents", one entry each per type); empty when none.
std::string registeredMime(const std::string& library, const std::string& file) {
    size_t dot = file.find_last_of('.');
    size_t slash = file.find_last_of("\\/");
    // A dot before the last slash belongs to a directory: "dir.x\file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = lower(file.substr(dot + 1));
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(library.c_str(), &handle);
    if (size == 0) return {};
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(library.c_str(), handle, size, block.data())) return {};
    // A string the resource lacks reads as empty. pieces() turns that into one empty entry, which
    // matches nothing.
    auto query = [&](const char* name) {
        std::string key = std::string("\\StringFileInfo\\040904E4\\") + name;
        void* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block.data(), key.c_str(), &text, &length) || !text)
            return std::string();
        return std::string(static_cast<const char*>(text));
    };
    std::vector<std::string> mimes = pieces(query("MIMEType"), '|');
    std::vector<std::string> extents = pieces(query("FileExtents"), '|');
    // Entry i of one list belongs to entry i of the other; a surplus at the end of the longer list
    // is ignored. With "text/plain|text/csv" and "txt;*.log|csv", A.CSV matches in the second
    // entry and gives "text/csv".
    for (size_t i = 0; i < extents.size() && i < mimes.size(); ++i)
        for (std::string e : pieces(extents[i], ';')) {
            if (e.rfind("*.", 0) == 0) e = e.substr(2);
            // A file name ending in a dot has an empty `ext`; without the first test it would
            // match an empty entry.
            if (!e.empty() && lower(e) == ext) return mimes[i];
        }
    return {};
}

// Dispatches messages until none arrived for kIdleMs (or the budget is spent).
void pumpUntilIdle() {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. The budget is looked at only when the queue has been drained.
        if (GetTickCount() - start > kPumpBudgetMs) return;
        // With no handles to wait for, this ends on new input or after kIdleMs. Input leads back
        // to the top, so the quiet time starts anew after it.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kIdleMs, QS_ALLINPUT) == WAIT_TIMEOUT)
            return;
    }
}

bool readFile(const std::string& path, std::vector<unsigned char>* out, FILETIME* written) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    // The limit lets every offset fit the int32 that NPP_Write takes and the size fit the DWORD of
    // ReadFile. A larger file counts as unreadable.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= 0x7FFFFFFF &&
              GetFileTime(file, nullptr, nullptr, written);
    if (ok) {
        out->resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file is a success with nothing to read; otherwise a short read is a failure.
        ok = out->empty() ||
             (ReadFile(file, out->data(), static_cast<DWORD>(out->size()), &got, nullptr) &&
              got == out->size());
    }
    CloseHandle(file);
    return ok;
}

// Seconds since 1970 of a file time.
uint32 unixTime(const FILETIME& t) {
    ULONGLONG ticks = (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    constexpr ULONGLONG kEpoch = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601
    // Earlier times give 0, as the unsigned difference would wrap. 10000000 ticks after kEpoch
    // give 1.
    return ticks > kEpoch ? static_cast<uint32>((ticks - kEpoch) / 10000000ULL) : 0;
}

// One browser session: the library, its tables, the windows, the instance and its stream.
struct Session {
    HMODULE module = nullptr;
    NP_ShutdownFunc shutdown = nullptr;
    // Set only once NP_Initialize has succeeded, so that end() never calls NP_Shutdown without it.
    bool initialized = false;
    NPPluginFuncs funcs{};
    // A member and not a local of load(), so that the table is still there if the plug-in keeps
    // the pointer it gets in NP_Initialize.
    NPNetscapeFuncs browser{};
    HWND frame = nullptr;
    HWND window = nullptr;
    NPP_t npp{};
    bool instanceLive = false;
    NPWindow npWindow{};
    std::string error;

    // The steps below build on one another: load, createWindows, newInstance, stream, capture. A
    // failing step puts its reason here and leaves what already exists for end() to undo.
    bool fail(std::string why) {
        error = std::move(why);
        return false;
    }

    bool load(const std::string& path) {
        module = LoadLibraryA(path.c_str());
        if (!module)
            return fail("cannot load " + path + " (error " + std::to_string(GetLastError()) + ")");
        auto getEntryPoints = entryPoint<NP_GetEntryPointsFunc>(module, "NP_GetEntryPoints");
        auto initialize = entryPoint<NP_InitializeFunc>(module, "NP_Initialize");
        shutdown = entryPoint<NP_ShutdownFunc>(module, "NP_Shutdown");
        if (!getEntryPoints || !initialize || !shutdown)
            return fail(path + " does not export NP_GetEntryPoints, NP_Initialize and NP_Shutdown");
        // The size must be set before the call: it tells the plug-in how much of the table it may
        // fill.
        funcs.size = sizeof(NPPluginFuncs);
        if (NPError err = getEntryPoints(&funcs))
            return fail("NP_GetEntryPoints answered " + std::to_string(err));
        // These entries are called later without another test. asfile is not demanded here, so
        // stream() checks it before use.
        if (!funcs.newp || !funcs.destroy || !funcs.setwindow || !funcs.newstream ||
            !funcs.destroystream || !funcs.writeready || !funcs.write)
            return fail("NP_GetEntryPoints left entries of the plug-in's table empty");
        browser = browserTable();
        if (NPError err = initialize(&browser))
            return fail("NP_Initialize answered " + std::to_string(err));
        initialized = true;
        return true;
    }

    // A top-level frame whose client area is width x height, and the plug-in's child filling it.
    bool createWindows(int width, int height) {
        if (!registerClass(kFrameClass) || !registerClass(kWindowClass))
            return fail("cannot register the window classes");
        HINSTANCE self = GetModuleHandleA(nullptr);
        RECT r = {0, 0, width, height};
        DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        // Turns the wanted client area into the outer rectangle. Its left and top move below zero,
        // so the frame's size is taken as differences: -8 to 808 would be 816 wide.
        AdjustWindowRect(&r, style, FALSE);
        frame = CreateWindowExA(0, kFrameClass, "qvwinhost", style, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, self, nullptr);
        if (!frame) return fail("cannot create the browser's frame window");
        window = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                 width, height, frame, nullptr, self, nullptr);
        if (!window) return fail("cannot create the plug-in's window");
        ShowWindow(frame, SW_SHOWNORMAL);
        UpdateWindow(frame);
        // Creation and first paint messages are dealt with before the plug-in is handed the
        // window.
        pumpUntilIdle();
        return true;
    }

    bool newInstance(const Options& o) {
        // An embedding's attributes as a page gives them: its size, then the rest.
        std::vector<std::pair<std::string, std::string>> attrs;
        // Names are compared in lower case, so "--attr Width=50" keeps the default WIDTH from
        // being added as a second one.
        auto given = [&](const char* name) {
            return std::any_of(o.attrs.begin(), o.attrs.end(),
                               [&](const auto& a) { return lower(a.first) == name; });
        };
        if (!o.full && !given("width")) attrs.emplace_back("WIDTH", std::to_string(o.width));
        if (!o.full && !given("height")) attrs.emplace_back("HEIGHT", std::to_string(o.height));
        attrs.insert(attrs.end(), o.attrs.begin(), o.attrs.end());
        std::vector<char*> argn, argv;
        // The pointers lead into the strings of `attrs`, so that list must be complete by now:
        // adding to it later could move the strings. The closing nulls are not part of the count
        // passed to NPP_New.
        for (auto& [n, v] : attrs) {
            argn.push_back(n.data());
            argv.push_back(v.data());
        }
        argn.push_back(nullptr);
        argv.push_back(nullptr);
        npp = NPP_t{};
        // NPP_New takes the type as writable text, so it gets a copy and the options stay as they
        // are.
        std::string type = o.mime;
        NPError err =
            funcs.newp(type.data(), &npp, o.full ? NP_FULL : NP_EMBED,
                       static_cast<int16>(attrs.size()), argn.data(), argv.data(), nullptr);
        if (err) return fail("NPP_New answered " + std::to_string(err));
        // Set before NPP_SetWindow, so that end() destroys the instance if that call fails. An
        // instance NPP_New refused is not destroyed.
        instanceLive = true;
        npWindow = NPWindow{};
        npWindow.window = window;
        npWindow.width = static_cast<uint32>(o.width);
        npWindow.height = static_cast<uint32>(o.height);
        // parseSize allows at most 16384, which fits the 16 bits of the clip rectangle.
        npWindow.clipRect.right = static_cast<uint16>(o.width);
        npWindow.clipRect.bottom = static_cast<uint16>(o.height);
        if ((err = funcs.setwindow(&npp, &npWindow)))
            return fail("NPP_SetWindow answered " + std::to_string(err));
        pumpUntilIdle();
        return true;
    }

    // NPP_NewStream; the bytes in blocks unless the plug-in asked for the file only or the file
    // is handed over as one; NPP_StreamAsFile when the plug-in asked for it or --file; then
    // NPP_DestroyStream.
    bool stream(const Options& o) {
        std::vector<unsigned char> bytes;
        FILETIME written{};
        std::string path = fullPath(o.file);
        if (!readFile(path, &bytes, &written)) return fail("cannot read " + path);
        std::string url = "file:///" + path;
        std::replace(url.begin(), url.end(), '\\', '/');
        NPStream s{};
        s.url = url.c_str();
        s.end = static_cast<uint32>(bytes.size());
        s.lastmodified = unixTime(written);
        std::string type = o.mime;
        // The mode that applies when the plug-in leaves the value alone.
        uint16 stype = NP_NORMAL;
        if (NPError err = funcs.newstream(&npp, type.data(), &s, 0, &stype))
            return fail("NPP_NewStream answered " + std::to_string(err));
        NPReason reason = NPRES_DONE;
        // write() has already stored its reason in `error`, so only the stream's reason is set
        // here.
        if (!o.asFile && stype != NP_ASFILEONLY && !write(&s, bytes)) reason = NPRES_NETWORK_ERR;
        if (reason == NPRES_DONE && funcs.asfile &&
            (o.asFile || stype == NP_ASFILE || stype == NP_ASFILEONLY))
            funcs.asfile(&npp, &s, path.c_str());
        // Once NPP_NewStream has accepted the stream, this call is owed after a failed write as
        // well; `reason` tells the plug-in which it was.
        funcs.destroystream(&npp, &s, reason);
        pumpUntilIdle();
        return reason == NPRES_DONE;
    }

    bool write(NPStream* s, const std::vector<unsigned char>& bytes) {
        std::vector<unsigned char> block;
        size_t done = 0;
        int stalls = 0;
        while (done < bytes.size()) {
            // Asked again before every block, since what the plug-in can take may change from one
            // to the next.
            int32 ready = funcs.writeready(&npp, s);
            // A negative answer is raised to 0 first, or it would become a huge size_t. If the
            // plug-in is ready for 100000 bytes, 20000 bytes with the default block size go out as
            // 8192, 8192 and 3616.
            size_t n = std::min({static_cast<size_t>(std::max<int32>(ready, 0)),
                                 static_cast<size_t>(blockSize), bytes.size() - done});
            int32 taken = 0;
            if (n > 0) {
                // The plug-in gets a buffer of its own: the interface passes it as writable.
                block.assign(bytes.begin() + done, bytes.begin() + done + n);
                taken = funcs.write(&npp, s, static_cast<int32>(done), static_cast<int32>(n),
                                    block.data());
                if (taken < 0) return fail("NPP_Write answered " + std::to_string(taken));
                // An answer above n counts as n, so `done` cannot run past the data. A smaller one
                // is fine: the next block starts at the first byte not taken.
                taken = std::min(taken, static_cast<int32>(n));
            }
            if (taken == 0) {
                // Only stalls in a row count, as progress resets them; the 65th ends the stream.
                // Pumping in between lets the plug-in handle messages it may need before it takes
                // more.
                if (++stalls > kMaxStalls)
                    return fail("the plug-in stopped taking data after " + std::to_string(done) +
                                " bytes");
                pumpUntilIdle();
                continue;
            }
            stalls = 0;
            done += static_cast<size_t>(taken);
        }
        return true;
    }

    // What the plug-in's window shows as it is (not painted again first, so that a part the
    // plug-in forgot to paint shows), as RGB rows top-down.
    bool capture(int width, int height, std::vector<unsigned char>* rgb) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = width;
        bi.bmiHeader.biHeight = -height;  // top-down
        bi.bmiHeader.biPlanes = 1;
        // At 4 bytes a pixel the rows need no padding, so the copy loop can run through the whole
        // bitmap without minding row ends.
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC windowDC = GetDC(window);
        HDC memDC = CreateCompatibleDC(windowDC);
        HBITMAP dib = CreateDIBSection(windowDC, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        bool ok = memDC && dib && bits;
        if (ok) {
            HGDIOBJ old = SelectObject(memDC, dib);
            ok = BitBlt(memDC, 0, 0, width, height, windowDC, 0, 0, SRCCOPY) != 0;
            // GDI may hold drawing calls back in a batch; they must be done before the bitmap's
            // memory is read directly.
            GdiFlush();
            // A bitmap still selected into a device context cannot be deleted, so the old one goes
            // back first.
            SelectObject(memDC, old);
        }
        if (ok) {
            rgb->resize(static_cast<size_t>(width) * height * 3);
            const unsigned char* src = static_cast<const unsigned char*>(bits);
            unsigned char* dst = rgb->data();
            // Each source pixel is blue, green, red and an unused byte; the output is red, green,
            // blue.
            for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; ++i, src += 4) {
                *dst++ = src[2];
                *dst++ = src[1];
                *dst++ = src[0];
            }
        }
        // `bits` belongs to the bitmap and is gone after this, so the pixels have to be copied by
        // now.
        if (dib) DeleteObject(dib);
        if (memDC) DeleteDC(memDC);
        ReleaseDC(window, windowDC);
        return ok || fail("cannot read the window's pixels");
    }

    // NPP_Destroy, the windows, NP_Shutdown and the library, in that order.
    void end() {
        // Each step checks whether there is anything to undo, so this also works after a start
        // that failed half way.
        if (instanceLive) {
            NPSavedData* saved = nullptr;
            funcs.destroy(&npp, &saved);
            // Saved data is the browser's to free, in the plug-in's memory.
            if (saved) {
                // The buffer goes first, as its address is in the structure. Both pass through the
                // books, so a block that did not come from npnMemAlloc is counted and not freed.
                npnMemFree(saved->buf);
                npnMemFree(saved);
            }
            instanceLive = false;
        }
        // Messages still waiting are dispatched while the library is loaded, since its code may be
        // what handles them.
        pumpUntilIdle();
        if (frame) DestroyWindow(frame);  // the child goes with it
        frame = window = nullptr;
        pumpUntilIdle();
        if (initialized) shutdown();
        initialized = false;
        // Comes last because `shutdown` and the entries in `funcs` point into the library.
        if (module) FreeLibrary(module);
        module = nullptr;
    }

    int blockSize = 8192;
};

void usage(FILE* to) {
    std::fprintf(
        to,
        "usage: qvwinhost [options] FILE\n"
        "Shows FILE through the plug-in in a browser window and writes what the window\n"
        "shows to a PNG file.\n"
        "  --size WxH         window size (default 800x600)\n"
        "  --attr NAME=VALUE  an embedding attribute (repeatable; WIDTH and HEIGHT\n"
        "                     default to the window size)\n"
        "  --full             full-page mode instead of embedded\n"
        "  --mime TYPE        MIME type instead of the one registered for the extension\n"
        "  --block N          size of the streamed blocks (default 8192)\n"
        "  --file             hand the file over with NPP_StreamAsFile only\n"
        "  --out FILE.png     output (default: FILE's base name with .png, here)\n"
        "  --plugin LIBRARY   the plug-in library (default: NPVLNZA.DLL beside qvwinhost)\n"
        "  --help             this list\n");
}

bool parsePositive(const char* text, int limit, int* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Text after the number is refused ("12px"), as are an empty string, zero, negative numbers
    // and values above the limit.
    if (end == text || *end || v <= 0 || v > limit) return false;
    *out = static_cast<int>(v);
    return true;
}

bool parseSize(const std::string& s, int* w, int* h) {
    // Splits at the first x: "800x600" gives 800 and 600, while "800x600x2" fails because "600x2"
    // is not a number.
    size_t x = s.find_first_of("xX");
    return x != std::string::npos && parsePositive(s.substr(0, x).c_str(), 16384, w) &&
           parsePositive(s.substr(x + 1).c_str(), 16384, h);
}

std::string besideProgram(const char* name) {
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    // A result as long as the buffer means the path was cut off. The directory is then left empty
    // and the bare name returned, which main resolves against the current directory.
    std::string dir(self, n < sizeof self ? n : 0);
    size_t slash = dir.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + name;
}

std::string defaultOut(const std::string& file) {
    size_t slash = file.find_last_of("\\/");
    std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    size_t dot = base.find_last_of('.');
    // A dot in first place is not an extension: ".cfg" gives ".cfg.png", while "a\b.tar.gz" gives
    // "b.tar.png".
    if (dot != std::string::npos && dot > 0) base.erase(dot);
    return base + ".png";
}

// Hands the code back so that a caller can report and return in one statement.
int error(const std::string& message, int code = 1) {
    std::fprintf(stderr, "qvwinhost: %s\n", message.c_str());
    return code;
}

// 0 with the options filled, -1 after --help, or the exit code of a usage error.
int parseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Steps over the value, while `v`, fetched before, still points at it. A value is taken
        // whatever it looks like, so "--out --full" names a file "--full".
        auto takes = [&] { return v ? (++i, true) : false; };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return -1;
        } else if (arg == "--full") {
            o->full = true;
        } else if (arg == "--file") {
            o->asFile = true;
        } else if (arg == "--size") {
            if (!takes() || !parseSize(v, &o->width, &o->height))
                return error("--size needs WxH with positive numbers", 2);
        } else if (arg == "--attr") {
            // The first '=' splits: "A=b=c" is A with "b=c", and "A=" is an empty value. A missing
            // name is refused.
            const char* eq = takes() ? std::strchr(v, '=') : nullptr;
            if (!eq || eq == v) return error("--attr needs NAME=VALUE", 2);
            o->attrs.emplace_back(std::string(v, eq), std::string(eq + 1));
        } else if (arg == "--mime") {
            if (!takes() || !*v) return error("--mime needs a type", 2);
            o->mime = v;
        } else if (arg == "--block") {
            if (!takes() || !parsePositive(v, 0x7FFFFFFF, &o->blockSize))
                return error("--block needs a positive number", 2);
        } else if (arg == "--out") {
            if (!takes() || !*v) return error("--out needs a file", 2);
            o->outPath = v;
        } else if (arg == "--plugin") {
            if (!takes() || !*v) return error("--plugin needs a library", 2);
            o->plugin = v;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage(stderr);
            return error("unknown option " + arg, 2);
        } else if (o->file.empty()) {
            // A lone "-" is not an option and ends up here as a file name.
            o->file = arg;
        } else {
            return error("only one file can be shown", 2);
        }
    }
    if (o->file.empty()) {
        usage(stderr);
        return error("no file given", 2);
    }
    // Defaults wait until all arguments are read, as the output name is made from FILE, which may
    // come last.
    if (o->plugin.empty()) o->plugin = besideProgram("NPVLNZA.DLL");
    if (o->outPath.empty()) o->outPath = defaultOut(o->file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    // Only 0 goes on; the -1 of --help becomes a successful exit.
    if (int code = parseArgs(argc, argv, &o)) return code < 0 ? 0 : code;
    o.plugin = fullPath(o.plugin);
    // Reads the version resource from the library file, so this can come before load().
    if (o.mime.empty()) o.mime = registeredMime(o.plugin, o.file);
    if (o.mime.empty()) return error("no MIME type is registered for " + o.file + " (use --mime)");

    Session s;
    s.blockSize = o.blockSize;
    std::vector<unsigned char> rgb;
    // The chain stops at the first step that fails, so each one can rely on those before it and
    // `s.error` holds that step's reason.
    bool ok = s.load(o.plugin) && s.createWindows(o.width, o.height) && s.newInstance(o) &&
              s.stream(o) && s.capture(o.width, o.height, &rgb);
    int status = 0;
    std::string why;
    if (!ok)
        status = error(s.error);
    else if (!png_WriteRgb(o.outPath.c_str(), o.width, o.height, rgb.data(), &why))
        status = error(why);
    // A file the plug-in could not show leaves the background in the window and says why on
    // the status line: the status line is shown here.
    if (g_books.status.rfind("cannot show ", 0) == 0)
        std::fprintf(stderr, "qvwinhost: %s\n", g_books.status.c_str());
    // Has to come before the books are checked: NPP_Destroy and NP_Shutdown may still give memory
    // back, and end() itself frees the saved data.
    s.end();
    // What the plug-in left behind is its fault, not the picture's: reported, not fatal.
    if (!g_books.live.empty() || g_books.unknownFrees > 0)
        std::fprintf(stderr,
                     "qvwinhost: warning: NPN_MemAlloc %ld, NPN_MemFree %ld, unknown frees %ld\n",
                     g_books.allocs, g_books.frees, g_books.unknownFrees);
    // The library is unloaded by now, so its code can no longer use these blocks.
    for (void* block : g_books.live)
        std::free(block);
    return status;
}
