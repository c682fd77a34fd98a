/*
 * Opens a file into a view: it settles the type, opens a stream, creates a document for it, loads
 * the document and sets the first window. Each layer adds one concern to the layer below, from the
 * path checks down to view_OpenStream, which runs the steps in a fixed order. The stream passes to
 * the document in view_AttachStream, and after a failure view_OpenFileStream works out who still
 * has to close it.
 */
#include "views/open.h"

#include "documents/document.h"
#include "documents/file_type.h"
#include "kernel/services/path.h"
#include "kernel/services/stream.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

bool detects(int typeCode) {
    return typeCode == 0 || typeCode == -1;
}

}  // namespace

int view_OpenPath(View** view, const char* path, const char* optionString, int typeCode) {
    if (path_IsDirectory(path)) return VIEW_LOAD_FOLDER;
    if (!path_IsReadable(path)) return VIEW_LOAD_UNREADABLE;
    if (detects(typeCode)) typeCode = ftype_DetectFile(path);
    // Tested after detection, so the type is refused whether the caller gave it or detection found
    // it.
    if (typeCode == FT_PS) return VIEW_LOAD_REFUSED;
    int result = view_OpenFile(view, path, optionString, typeCode);
    if (result == VIEW_LOAD_OK && view && view_GetDocument(*view))
        view_SetDocumentName(*view, path);
    return result;
}

int view_OpenFile(View** view, const char* path, const char* optionString, int typeCode) {
    if (detects(typeCode)) typeCode = ftype_DetectFile(path);
    Stream* stream = strm_OpenFile(path, "rb");
    if (!stream) return VIEW_LOAD_UNREADABLE;
    int result = view_OpenFileStream(view, stream, path, optionString, typeCode);
    if (result == VIEW_LOAD_OK) return result;
    // A misnamed file (a PNG called .jpg, a GIF called .bmp): when the reader its name chose
    // refuses it and its content names another type, that type reads it.
    const int byContent = ftype_DetectContent(path);
    // A second try with the same type would only repeat the first, so the first result stands.
    if (byContent == FT_UNKNOWN || byContent == FT_PS || byContent == typeCode) return result;
    // The failed attempt has already closed its stream, so the second reader needs a new one.
    stream = strm_OpenFile(path, "rb");
    if (!stream) return result;
    return view_OpenFileStream(view, stream, path, optionString, byContent);
}

int view_OpenFileStream(View** view, Stream* stream, const char* path, const char* optionString,
                        int typeCode) {
    if (!stream) return VIEW_LOAD_UNREADABLE;
    // Whether a document took the stream is known only by the document being there.
    int result = view_OpenStream(view, stream, path, optionString, typeCode);
    if (result == VIEW_LOAD_OK) return result;
    Document* document = view ? view_GetDocument(*view) : nullptr;
    if (!document) {
        strm_Close(stream);
    } else if (doc_GetStream(document) == stream) {
        // The document lets go of the stream before it is closed, so it is not left holding a
        // closed one.
        doc_SetStream(document, nullptr);
        strm_Close(stream);
    }
    // Otherwise the document's own load closed it already.
    return result;
}

int view_OpenStream(View** view, Stream* stream, const char* path, const char* optionString,
                    int typeCode) {
    if (!stream) return 1;
    if (!view) return VIEW_LOAD_UNREADABLE;
    *view = view_Reuse(*view);
    if (!*view) return VIEW_LOAD_UNREADABLE;
    int result = view_AttachStream(*view, stream, typeCode);
    if (result != 0) return result;
    // Name and options are set before the load, so the document already has them while it reads.
    view_NameDocument(*view, path);
    view_ApplyDocumentOptions(*view, optionString);
    return view_LoadDocument(*view);
}

int view_AttachStream(View* view, Stream* stream, int typeCode) {
    if (!stream || !view) return VIEW_LOAD_UNREADABLE;
    // The old document goes before detection or creation can fail; otherwise view_OpenFileStream
    // would find it afterwards and take it for the new one.
    if (Document* previous = view_SetDocument(view, nullptr)) obj_Destroy(previous);
    if (typeCode == 0) {
        typeCode = ftype_DetectStream(stream);
        // Detection reads from the stream, so it is put back to the start for the document.
        strm_Rewind(stream);
        if (typeCode == 0) return VIEW_LOAD_UNKNOWN_TYPE;
    }
    Document* document = doc_Create(typeCode);
    if (!document) return VIEW_LOAD_UNKNOWN_TYPE;
    doc_SetStream(document, stream);
    view_SetDocument(view, document);
    view->pictureNumber = 1;
    // Set only once the view has its document, which the hook then closes and destroys with the
    // share.
    view_SetShareReleaseHook(view, view_DestroyDocument);
    return 0;
}

int view_NameDocument(View* view, const char* path) {
    Document* document = view_GetDocument(view);
    if (!document) return 0;
    return obj_SetName(document, path);
}

int view_ApplyDocumentOptions(View* view, const char* optionString) {
    doc_ApplyOptions(view_GetDocument(view), optionString);
    return 0;
}

int view_LoadDocument(View* view) {
    Document* document = view_GetDocument(view);
    if (!document) return VIEW_LOAD_UNREADABLE;
    // Step by step when the type can, else whole; the type's own failure code is not passed on.
    if (doc_LoadIncremental(document) != 0 && doc_Load(document) != 0) return VIEW_LOAD_UNREADABLE;
    view_InitWindow(view);
    return VIEW_LOAD_OK;
}

int view_DestroyDocument(View* view) {
    Document* document = view_GetDocument(view);
    if (!document) return 0;
    // The stream is reached through the document, so it is closed first. Once the view's pointer
    // is cleared, a second call finds nothing and returns 0.
    doc_CloseStream(document);
    obj_Destroy(document);
    view_SetDocument(view, nullptr);
    return 0;
}
