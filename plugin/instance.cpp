/*
 * Builds, fills and tears down the record kept in an instance's pdata, and ties it to the
 * browser's window. NPP_New makes the record from the embedding attributes, NPP_SetWindow
 * subclasses the window and shows a picture that came before it, as a streamed view or a held-back
 * file path, and NPP_Destroy releases everything. The streamed view has one owner at a time, the
 * record or the viewer window. Teardown therefore runs inst_DestroyViewer first, which forgets a
 * view that died with the viewer, and then inst_ReleaseStreamView, which destroys one still held
 * by the record.
 */
#include "plugin/instance.h"

#include "kernel/services/object.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "documents/document.h"
#include "kernel/services/numeric.h"
#include "kernel/services/object.h"
#include "kernel/services/str.h"
#include "plugin/entry.h"
#include "plugin/stream_intake.h"
#include "plugin/viewer_wnd.h"
#include "plugin/wnd_attr.h"
#include "views/view.h"

namespace {

PluginInstance* recordOf(NPP instance) {
    return instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
}

bool same(const char* a, const char* b) {
    return str_CompareNoCase(a, b) == 0;
}

// The runtime's decimal conversion, kept within the int range.
int decimal(const char* text) {
    if (!text) return 0;
    // strtol stops at the first character that is no digit, so "10,20" gives 10, and text without
    // a number gives 0. "3000000000" ends as 2147483647.
    long value = std::strtol(text, nullptr, 10);
    return num_ClampToInt(value);
}

// The destination needs max + 1 bytes, since the terminator is written after up to max characters.
// A null source gives an empty string.
void copyCut(char* destination, const char* source, int max) {
    std::size_t n = source ? std::strlen(source) : 0;
    if (n > static_cast<std::size_t>(max)) n = static_cast<std::size_t>(max);
    if (n) std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// "left,top,right,bottom"; missing numbers are 0.
void readZoomArea(InstRect* area, const char* value) {
    std::int32_t* sides[4] = {&area->left, &area->top, &area->right, &area->bottom};
    const char* p = value;
    for (std::int32_t* side : sides) {
        *side = p ? decimal(p) : 0;
        // Once a comma is not found, p stays null and the remaining sides get 0: "10,20,30" gives
        // left 10, top 20, right 30, bottom 0.
        if (p) {
            p = std::strchr(p, ',');
            if (p) ++p;
        }
    }
}

void openAboutPage(NPP instance) {
    std::string url = std::string(np_webFolder) + np_aboutQuery;
    NPN_GetURL(instance, url.c_str(), "_current");
}

// Names and keyword values match without regard to case. An unknown name is ignored, and a
// repeated one overwrites the earlier value.
void readAttribute(NPP instance, PluginInstance* inst, const char* name, const char* value) {
    if (!name) return;
    if (!value) value = "";
    if (same(name, "colormap")) {
        inst->colormapPrivate = same(value, "private") ? 1 : 0;
    } else if (same(name, "palette")) {
        inst->paletteMode = same(value, "foreground") ? 1 : 0;
    } else if (same(name, "actualsize")) {
        inst->actualSize = same(value, "true") ? 1 : 0;
    } else if (same(name, "zoomarea")) {
        readZoomArea(&inst->zoomArea, value);
    } else if (same(name, "rotation")) {
        // The text must match exactly: "90" is taken, while "090", "90.0" or "45" leave the
        // rotation as it was.
        for (int degrees : {0, 90, 180, 270})
            if (std::to_string(degrees) == value) inst->rotation = degrees;
    } else if (same(name, "pictnum")) {
        inst->pictNum = decimal(value);
    } else if (same(name, "vflip")) {
        inst->vflip = same(value, "true") ? 1 : 0;
    } else if (same(name, "href")) {
        copyCut(inst->href, value, INST_HREF_MAX);
    } else if (same(name, "target")) {
        copyCut(inst->target, value, INST_TARGET_MAX);
    } else if (same(name, "about")) {
        openAboutPage(instance);
    }
}

}  // namespace

NPError NPP_New(NPMIMEType, NPP instance, uint16 mode, int16 argc, char* argn[], char* argv[],
                NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    void* block = NPN_MemAlloc(sizeof(PluginInstance));
    if (!block) return NPERR_OUT_OF_MEMORY_ERROR;
    // Constructed in place because the memory comes from the browser's allocator; NPP_Destroy has
    // to pair this with an explicit destructor call and NPN_MemFree, not delete.
    auto* inst = new (block) PluginInstance{};
    instance->pdata = inst;
    inst->mode = mode;
    inst->npp = instance;
    if (mode == NP_EMBED) {
        for (int i = 0; i < argc; ++i)
            readAttribute(instance, inst, argn ? argn[i] : nullptr, argv ? argv[i] : nullptr);
    } else if (mode == NP_FULL) {
        inst->actualSize = 1;
    }
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData** save) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginInstance* inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    // The temporary copy's stream is closed before the copy is deleted, because Windows normally
    // refuses to delete an open file.
    inst_CloseTempCopy(inst);
    inst_DeleteTempCopy(inst);
    inst_DestroyViewer(instance);
    inst_ReleaseStreamView(inst);
    str_Free(inst->pendingFile);
    inst->pendingFile = nullptr;
    inst->~PluginInstance();
    NPN_MemFree(inst);
    instance->pdata = nullptr;
    if (save) *save = nullptr;
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginInstance* inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    if (!window) return NPERR_GENERIC_ERROR;
    HWND hwnd = static_cast<HWND>(window->window);
    // A null window handle means the window is going away; the record stays, so a later call can
    // attach a new viewer.
    if (!hwnd) {
        inst_DestroyViewer(instance);
        return NPERR_NO_ERROR;
    }
    CViewerWnd* viewer = inst->viewer;
    if (viewer) {
        // A new size may come this way as well as by WM_SIZE; the client area is what counts.
        RECT client{};
        viewer->GetClientRect(&client);
        if (client.right != viewer->clientWidth || client.bottom != viewer->clientHeight)
            viewer->FollowSize(client.right, client.bottom);
        // While blocks are still arriving, no full repaint is forced here.
        if (inst->rbuf) return NPERR_NO_ERROR;
        viewer->Invalidate(TRUE);
        viewer->UpdateWindow();
        return NPERR_NO_ERROR;
    }
    viewer = new (std::nothrow) CViewerWnd;
    if (!viewer) return NPERR_OUT_OF_MEMORY_ERROR;
    if (!viewer->SubclassWindow(hwnd)) {
        ::MessageBoxA(nullptr, "SubclassWindow Failed", "Plug-in-test", MB_OK);
        delete viewer;
        return NPERR_GENERIC_ERROR;
    }
    // Stored only once subclassing has worked, so after a failure the record holds no dangling
    // viewer and a later call starts afresh.
    inst->viewer = viewer;
    viewer->ShowScrollBar(SB_BOTH, FALSE);
    viewer->screenAttrs->privatePalette = inst->colormapPrivate;
    viewer->npp = instance;
    viewer->SetInstance(inst);
    viewer->clientWidth = static_cast<int>(window->width);
    viewer->clientHeight = static_cast<int>(window->height);
    if (inst->view) {
        inst_AttachPendingStream(inst);
        // Still arriving: the rest is drawn block by block.
        if (inst->rbuf) return NPERR_NO_ERROR;
        inst_FinishStreamedLoad(inst, nullptr);
    } else if (inst->pendingFile) {
        char* path = inst->pendingFile;
        // Cleared before the call, so the record no longer refers to the path that is freed below.
        inst->pendingFile = nullptr;
        NPStream none{};
        NPP_StreamAsFile(instance, &none, path);
        str_Free(path);
    }
    viewer->Invalidate(TRUE);
    viewer->UpdateWindow();
    return NPERR_NO_ERROR;
}

void inst_RestoreWindowProc(NPP instance) {
    PluginInstance* inst = recordOf(instance);
    CViewerWnd* viewer = inst ? inst->viewer : nullptr;
    if (!viewer || !viewer->m_hWnd) return;
    WNDPROC kept = *viewer->GetSuperWndProcAddr();
    // A null kept procedure means there is nothing to give back, which also makes a second call
    // harmless.
    if (!kept) return;
    ::SetWindowLongPtrA(viewer->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(kept));
    *viewer->GetSuperWndProcAddr() = nullptr;
}

void inst_DestroyViewer(NPP instance) {
    PluginInstance* inst = recordOf(instance);
    CViewerWnd* viewer = inst ? inst->viewer : nullptr;
    if (!viewer) return;
    inst_RestoreWindowProc(instance);
    // Detached before the delete, because a CWnd destroyed with its handle still attached destroys
    // the window too, and this one is the browser's. The procedure is restored earlier still, as
    // that needs m_hWnd.
    viewer->Detach();
    // Worked out before the delete, since it reads the viewer's view.
    bool tookStream = inst->view && viewer->view == inst->view;
    inst->viewer = nullptr;
    delete viewer;
    // The streamed view died with the viewer: later blocks are dropped, and no later window
    // finds it.
    if (tookStream) {
        inst->view = nullptr;
        inst->stream = nullptr;
        inst->rbuf = nullptr;
    }
}

void inst_ReleaseStreamView(PluginInstance* inst) {
    if (!inst || !inst->view) return;
    // A view the viewer is showing belongs to the viewer, so it is left alone here.
    if (inst->viewer && inst->viewer->view == inst->view) return;
    // The document is taken off the view first, then its stream is closed while the document still
    // exists, and the view goes last.
    if (Document* document = view_SetDocument(inst->view, nullptr)) {
        doc_CloseStream(document);
        obj_Destroy(document);
    }
    view_Destroy(inst->view);
    inst->view = nullptr;
    inst->stream = nullptr;
    inst->rbuf = nullptr;
}
