// Opening a file into a view: the checks on the path, type detection, the document factory,
// loading step by step or else whole, and who owns the stream and the document afterwards.
#pragma once

struct Stream;
struct View;

// Load results of view_OpenPath and view_OpenFile.
enum ViewLoadResult : int {
    VIEW_LOAD_OK = 0,
    VIEW_LOAD_FOLDER = 1,
    VIEW_LOAD_REFUSED = 4,        // the caller named the PostScript type
    VIEW_LOAD_UNREADABLE = 11,    // not readable, or loaded neither step by step nor whole
    VIEW_LOAD_UNKNOWN_TYPE = -1,  // no type recognised, or no document for it
};

// *view is reused, or made when null. A type code of 0 or -1 means detect.
int view_OpenPath(View** view, const char* path, const char* optionString, int typeCode);
int view_OpenFile(View** view, const char* path, const char* optionString, int typeCode);
// view_OpenFile once its stream is open: on any result but 0 the stream is closed exactly once
// (by the document's own load, or here) and no document refers to it afterwards.
int view_OpenFileStream(View** view, Stream* stream, const char* path, const char* optionString,
                        int typeCode);
// The stream goes to the new document; nothing closes it here.
int view_OpenStream(View** view, Stream* stream, const char* path, const char* optionString,
                    int typeCode);
int view_AttachStream(View* view, Stream* stream, int typeCode);
int view_NameDocument(View* view, const char* path);
int view_ApplyDocumentOptions(View* view, const char* optionString);
int view_LoadDocument(View* view);
// The share's release hook for a document the view opened: closes its stream, destroys it.
int view_DestroyDocument(View* view);
