#include "plugin/stream_intake.h"

#include "kernel/services/object.h"

#include <afxwin.h>

#include <cstring>

#include "documents/document.h"
#include "documents/file_type.h"
#include "kernel/services/object.h"
#include "kernel/services/path.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"
#include "kernel/services/tempfile.h"
#include "plugin/instance.h"
#include "plugin/viewer_wnd.h"
#include "views/view.h"

namespace {

constexpr int kTempNameMax = 4096;

PluginInstance* recordOf(NPP instance) {
    return instance ? static_cast<PluginInstance*>(instance->pdata) : nullptr;
}

// The receive buffer under the document's stream, looked up afresh each time (a document may
// close its stream when it ends).
ReceiveBuffer* documentBuffer(View* view) {
    Stream* stream = doc_GetStream(view_GetDocument(view));
    return static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
}

// The -1 for a missing buffer differs from a real count, so a step in which the document closes
// its stream still counts as progress: 8192 before and -1 after are unequal.
long bytesConsumed(View* view) {
    ReceiveBuffer* buffer = documentBuffer(view);
    return buffer ? buffer->consumed : -1;
}

// A CGM picture asked for by number, 1 included, is fetched as a file; with pictNum 0 it is
// streamed.
bool isStreamed(int typeCode, int pictNum) {
    return typeCode == FT_GIF || typeCode == FT_JPEG || (typeCode == FT_CGM && pictNum < 1);
}

// With no window to decode them yet, the bytes wait in the buffer, which grows to hold them.
void makeRoom(PluginInstance* inst, long wanted) {
    ReceiveBuffer* buffer = inst->rbuf;
    if (inst->viewer || wanted <= rbuf_GetFreeSpace(buffer)) return;
    long capacity = rbuf_GetCapacity(buffer);
    // Unread bytes must survive the growth, so they count towards the need: 8192 unread plus 8192
    // wanted doubles a capacity of 8192 once, to 16384.
    long needed = rbuf_GetUnread(buffer) + wanted;
    long grown = capacity > 0 ? capacity : INST_RECEIVE_BUFFER_SIZE;
    while (grown < needed && grown < INST_PENDING_BUFFER_MAX)
        grown *= 2;
    // Doubling a capacity that is not a power of two can overshoot the limit, hence the cut.
    if (grown > INST_PENDING_BUFFER_MAX) grown = INST_PENDING_BUFFER_MAX;
    if (grown > capacity) {
        // Before the first append there is no block yet: the size alone is kept.
        if (!buffer->data)
            buffer->capacity = grown;
        else
            rbuf_Reallocate(buffer, grown);
    }
}

}  // namespace

// inst gets its pointers only once document, view and stream all exist, so a failure stores no
// half-made set. The previous set is released first.
int inst_CreateStreamView(PluginInstance* inst, int typeCode) {
    if (!inst) return 1;
    inst_ReleaseStreamView(inst);
    Document* document = doc_Create(typeCode);
    if (!document) return 1;
    doc_ApplyOptions(document, INST_STREAM_OPTIONS);
    View* view = view_CreateForDocument(document, nullptr);
    Stream* stream = view ? strm_OpenMemory(nullptr, INST_RECEIVE_BUFFER_SIZE) : nullptr;
    if (!stream) {
        view_Destroy(view);
        obj_Destroy(document);
        return 1;
    }
    view_SetWinScroll(view, 1);
    inst->view = view;
    inst->stream = stream;
    inst->rbuf = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    doc_SetStream(document, stream);
    return 0;
}

namespace {

// Steps until one takes bytes or reports progress: 1 when the picture is complete, 0 after such
// a step, -1 when INST_IDLE_STEPS_MAX steps in a row did neither (a step may move its reader on
// without either, by reading a header or beginning a pass, so one idle step is not the end).
int stepUntilProgress(PluginInstance* inst) {
    for (int idle = 0; idle < INST_IDLE_STEPS_MAX; ++idle) {
        if (!inst->viewer || !inst->viewer->view || !view_GetDocument(inst->viewer->view))
            return -1;
        CViewerWnd* viewer = inst->viewer;
        long consumed = bytesConsumed(viewer->view);
        long reports = viewer->progressReports;
        if (viewer->StepIncremental()) return 1;
        if (bytesConsumed(viewer->view) != consumed || viewer->progressReports != reports) return 0;
    }
    return -1;
}

// A block the step left in a full buffer would stop the browser sending for good: the reader
// is stepped on without new data until it takes bytes, finishes, or shows that it cannot go on.
// Then it has failed: what arrived stays shown and the rest of the stream is taken and dropped.
void unblockFullBuffer(PluginInstance* inst) {
    for (int round = 0; inst->rbuf && rbuf_GetFreeSpace(inst->rbuf) == 0; ++round) {
        long consumed = inst->rbuf->consumed;
        const int r = round < INST_STALLED_ROUNDS_MAX ? stepUntilProgress(inst) : -1;
        if (r == 1) {
            inst->rbuf = nullptr;
        } else if (r < 0) {
            rbuf_SetDone(inst->rbuf);
            inst->rbuf = nullptr;
        } else if (inst->rbuf->consumed != consumed) {
            return;
        }
    }
}

}  // namespace

int inst_StepUntilComplete(PluginInstance* inst) {
    if (!inst) return 0;
    for (;;) {
        const int r = stepUntilProgress(inst);
        if (r != 0) return r == 1 ? 1 : 0;
    }
}

void inst_AttachPendingStream(PluginInstance* inst) {
    if (!inst || !inst->viewer || !inst->view) return;
    inst->viewer->AttachStreamView(inst);
    ReceiveBuffer* buffer = documentBuffer(inst->view);
    // An empty buffer is worth a step only when it is marked done, so that the decoder can learn
    // that the data has ended.
    if (!buffer || (rbuf_GetUnread(buffer) == 0 && !rbuf_IsDone(buffer))) return;
    // A completed document may have closed its stream, so the borrowed pointer is dropped; later
    // NPP_Write calls then feed the copy alone.
    if (inst_StepUntilComplete(inst)) inst->rbuf = nullptr;
}

void inst_OpenTempCopy(PluginInstance* inst) {
    if (!inst) return;
    char name[kTempNameMax];
    // Made exclusively in the temporary folder (TMP, else the system's).
    if (!tmp_MakeNameIn(nullptr, name, sizeof name)) return;
    inst->tempName = str_Dup(name);
    // Without a remembered name inst_DeleteTempCopy could not find the file, so it is removed
    // here.
    if (!inst->tempName) {
        path_Remove(name);
        return;
    }
    inst->tempStream = strm_OpenFile(inst->tempName, "wb");
}

void inst_AppendTempCopy(PluginInstance* inst, long count, const void* bytes) {
    if (!inst || !inst->tempStream || count <= 0 || !bytes) return;
    strm_Write(bytes, 1, static_cast<std::size_t>(count), inst->tempStream);
}

void inst_CloseTempCopy(PluginInstance* inst) {
    if (!inst || !inst->tempStream) return;
    strm_Close(inst->tempStream);
    inst->tempStream = nullptr;
}

// Call inst_CloseTempCopy first: this leaves the stream open, and Windows normally refuses to
// remove an open file.
void inst_DeleteTempCopy(PluginInstance* inst) {
    if (!inst || !inst->tempName) return;
    path_Remove(inst->tempName);
    str_Free(inst->tempName);
    inst->tempName = nullptr;
}

NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool, uint16* stype) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginInstance* inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    std::size_t n = stream && stream->url ? std::strlen(stream->url) : 0;
    if (n > INST_URL_MAX) n = INST_URL_MAX;
    if (n) std::memcpy(inst->url, stream->url, n);
    // A longer URL is cut at INST_URL_MAX characters, so url needs room for one more, the
    // terminator.
    inst->url[n] = '\0';
    // One copy per picture: the previous stream's goes first.
    inst_CloseTempCopy(inst);
    inst_DeleteTempCopy(inst);
    int typeCode = type ? ftype_FromMimeType(type) : FT_NONE;
    if (!isStreamed(typeCode, inst->pictNum)) {
        if (stype) *stype = NP_ASFILE;
        inst->streamType = NP_ASFILE;
        return NPERR_NO_ERROR;
    }
    inst_CreateStreamView(inst, typeCode);
    if (stype) *stype = NP_NORMAL;
    inst->streamType = NP_NORMAL;
    inst_OpenTempCopy(inst);
    // An existing window takes the new view at once; otherwise the view waits in inst for
    // inst_AttachPendingStream.
    if (inst->viewer && inst->view) inst->viewer->AttachStreamView(inst);
    return NPERR_NO_ERROR;
}

int32 NPP_WriteReady(NPP instance, NPStream*) {
    PluginInstance* inst = recordOf(instance);
    if (!inst || !inst->rbuf) return NP_STREAM_BUF_SIZE;
    // The buffer grows only while there is no viewer. With one, a full buffer gives 0, which tells
    // the browser to hold the data back for now.
    if (rbuf_GetFreeSpace(inst->rbuf) == 0) makeRoom(inst, INST_RECEIVE_BUFFER_SIZE);
    return static_cast<int32>(rbuf_GetFreeSpace(inst->rbuf));
}

int32 NPP_Write(NPP instance, NPStream*, int32, int32 len, void* buffer) {
    PluginInstance* inst = recordOf(instance);
    if (!inst) return len;
    if (!inst->rbuf) {
        // Nothing decodes these bytes; the copy still gets them, so that it equals the file.
        inst_AppendTempCopy(inst, len, buffer);
        return len;
    }
    makeRoom(inst, len);
    long taken = rbuf_Append(inst->rbuf, buffer, len);
    inst_AppendTempCopy(inst, taken, buffer);
    if (!inst->viewer) return static_cast<int32>(taken);
    if (inst->viewer->StepIncremental())
        inst->rbuf = nullptr;
    else
        unblockFullBuffer(inst);
    return static_cast<int32>(taken);
}

void inst_FinishStreamedLoad(PluginInstance* inst, const char* reason) {
    if (!inst || !inst->viewer || !inst->view || inst->tempStream) return;
    Document* document = view_GetDocument(inst->view);
    if (!document || doc_GetPictureCount(document) > 0) return;
    const int byContent = ftype_DetectContent(inst->tempName);
    if (byContent != FT_UNKNOWN && byContent != FT_PS && byContent != document->typeCode) {
        inst->viewer->LoadFile(inst->tempName);
        return;
    }
    if (inst->viewer->view == inst->view) inst->viewer->NoteRefusal(reason);
}

NPError NPP_DestroyStream(NPP instance, NPStream*, NPReason reason) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginInstance* inst = recordOf(instance);
    if (!inst) return NPERR_INVALID_INSTANCE_ERROR;
    inst_CloseTempCopy(inst);
    switch (reason & 0xF) {
        case NPRES_DONE:
            rbuf_SetDone(inst->rbuf);
            if (inst->rbuf && inst->viewer) inst_StepUntilComplete(inst);
            inst_FinishStreamedLoad(inst, nullptr);
            break;
        case NPRES_NETWORK_ERR:
        case NPRES_USER_BREAK:
            rbuf_SetDone(inst->rbuf);
            inst_FinishStreamedLoad(inst, "the download ended early");
            break;
        default:
            break;
    }
    inst->rbuf = nullptr;
    return NPERR_NO_ERROR;
}

void NPP_StreamAsFile(NPP instance, NPStream*, const char* fname) {
    PluginInstance* inst = recordOf(instance);
    if (!fname || !inst) return;
    if (!inst->viewer) {
        // Loaded when the instance gets its window.
        str_Free(inst->pendingFile);
        inst->pendingFile = str_Dup(fname);
        return;
    }
    if (inst->viewer->LoadFile(fname) != 0)
        ::MessageBoxA(nullptr, "NPError NP_EXPORT NPP_StreamAsFile()", "Velunza Inline Error",
                      MB_OK);
}
