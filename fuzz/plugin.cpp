// The whole plug-in as a browser drives it, through the stand-in browser: an instance made
// with attributes the input chooses, a stream of the input's file in blocks of a size it
// chooses (or the file handed over whole), the stream's end, a paint, a zoom by dragging, the
// instance's end. Everything below the entry points runs: stream intake, the readers, the
// view's layout, the renderer, the GDI driver and the stand-in's drawing.
//
// The first bytes are the choices: the MIME type, the mode, the block size, the end reason and
// a set of attributes; the rest is the file.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace {

constexpr std::size_t kChoiceBytes = 8;

const char* const kMimeTypes[] = {
    "image/gif",   "image/jpeg",        "image/cgm",   "image/png",
    "image/tiff",  "image/x-MS-bmp",    "image/x-rgb", "image/x-portable-pixmap",
    "image/x-wmf", "image/x-sun-raster"};

std::string number(int v) {
    return std::to_string(v);
}

// The attributes a page may give, each chosen by a bit, with values from the input.
std::vector<std::pair<std::string, std::string>> attributes(const std::uint8_t* c) {
    std::vector<std::pair<std::string, std::string>> attrs;
    const int bits = c[4];
    if (bits & 1) attrs.push_back({"actualsize", "true"});
    if (bits & 2) attrs.push_back({"rotation", number((c[5] & 3) * 90)});
    if (bits & 4) attrs.push_back({"vflip", "true"});
    if (bits & 8) attrs.push_back({"pictnum", number(c[5] >> 4)});
    if (bits & 16)
        attrs.push_back({"zoomarea", number(c[6] - 128) + "," + number(c[7] - 128) + "," +
                                         number(c[6] + c[5]) + "," + number(c[7] + c[4])});
    if (bits & 32) attrs.push_back({"colormap", "private"});
    return attrs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The library stays mapped between inputs, as a browser keeps a plug-in loaded: the
    // fuzzer's coverage counters live in it.
    static void* const resident = dlopen(QV_PLUGIN_PATH, RTLD_NOW | RTLD_NODELETE);
    (void)resident;
    if (size < kChoiceBytes) return 0;
    const std::uint8_t* c = data;
    const char* mime = kMimeTypes[c[0] % std::size(kMimeTypes)];
    const bool full = c[1] & 1;
    const int block = 1 + ((c[2] | (c[3] << 8)) % 16384);
    const NPReason reason = (c[1] >> 1) % 3;  // done, network error, user break

    char path[] = "/tmp/qvfuzzXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return 0;
    const std::size_t length = size - kChoiceBytes;
    const bool written = write(fd, data + kChoiceBytes, length) == static_cast<ssize_t>(length);
    close(fd);

    Host* host = host_Create();
    if (written && host_LoadLibrary(host, QV_PLUGIN_PATH) == 0 && host_Initialize(host) == 0 &&
        host_CreateWindow(host, 120, 90) == 0 &&
        host_NewInstance(host, mime, full ? NP_FULL : NP_EMBED, attributes(c)) == 0 &&
        host_SetWindow(host) == 0 && host_NewStream(host, path, mime) == 0) {
        if (host->streamType != NP_ASFILEONLY)
            host_WriteStream(host, data + kChoiceBytes, static_cast<long>(length), block);
        if (host->streamType == NP_ASFILE || host->streamType == NP_ASFILEONLY)
            host_StreamAsFile(host, path);
        host_DestroyStream(host, reason);
        host_Pump(host);
        host_Paint(host);
        // A zoom rectangle dragged with CONTROL held, then the zoom undone.
        host_Mouse(host, WM_LBUTTONDOWN, 10, 10, true, false);
        host_Mouse(host, WM_MOUSEMOVE, 50, 40, true, false);
        host_Mouse(host, WM_LBUTTONUP, 50, 40, true, false);
        host_Mouse(host, WM_LBUTTONDOWN, 20, 20, true, true);
        host_Mouse(host, WM_LBUTTONUP, 20, 20, true, true);
        HostImage image;
        host_ReadPixels(host, &image);
        host_DestroyInstance(host);
    }
    host_Destroy(host);
    std::remove(path);
    return 0;
}
