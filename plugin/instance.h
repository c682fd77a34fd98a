// One plug-in instance per embedded or full-page picture: its record, filled from the embedding
// attributes, and the instance functions that make and destroy it and give it its window.
#pragma once

#include <npapi.h>

#include <cstdint>

class CViewerWnd;
struct ReceiveBuffer;
struct Stream;
struct View;

constexpr int INST_URL_MAX = 2049;
constexpr int INST_HREF_MAX = 1999;
constexpr int INST_TARGET_MAX = 255;

// A rectangle in window pixels; empty when it has no width or no height.
struct InstRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Allocated with NPN_MemAlloc (constructed in place), kept in the API instance's pdata.
struct PluginInstance {
    CViewerWnd* viewer = nullptr;
    std::int32_t colormapPrivate = 1;
    std::int32_t paletteMode = 0;
    std::int32_t actualSize = 0;
    InstRect zoomArea;  // empty for none
    std::int32_t rotation = 0;
    std::int32_t pictNum = 0;
    std::int32_t vflip = 0;
    NPP npp = nullptr;
    uint16 streamType = 0;
    uint16 mode = 0;
    char url[INST_URL_MAX + 1] = {};
    // The streamed picture. The view (with its document and stream) is the instance's until a
    // viewer window takes it over; rbuf is set while the browser feeds the stream.
    Stream* stream = nullptr;
    ReceiveBuffer* rbuf = nullptr;
    View* view = nullptr;
    std::int32_t colorMode = 0;
    char* tempName = nullptr;
    Stream* tempStream = nullptr;
    char href[INST_HREF_MAX + 1] = {};
    char target[INST_TARGET_MAX + 1] = {};
    // A file the browser delivered before the instance had a window, loaded when it gets one.
    char* pendingFile = nullptr;
};

// Gives the browser's window its procedure back, detaches and deletes the viewer window. A
// streamed view the viewer had taken over dies with it and the instance forgets it.
void inst_DestroyViewer(NPP instance);
void inst_RestoreWindowProc(NPP instance);
// The streamed view that no viewer window has taken over: destroyed with its document and
// stream.
void inst_ReleaseStreamView(PluginInstance* inst);
