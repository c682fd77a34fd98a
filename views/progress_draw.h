// Drawing while a document loads: the view's progress callback turns each report of the reader
// (a picture starts, rows of a canvas are ready, an element is finished, the picture ends) into
// output on the current device; and the two whole-load operations of the view controller.
#pragma once

struct Document;
struct View;

// The documents' ProgressCallback with the view as its context.
int view_OnDocumentProgress(int code, void* context, void* object, void* extra);
int rend_InstallProgress(View* view, Document* document);
// 1 when there was nothing to load or the load succeeded (or answered 10); 0 when it failed
// and the caller should draw what the document holds.
int rend_LoadAndDraw(View* view, Document* document);
// Loads an incomplete document whole without drawing; 1 when it was complete or loaded.
int rend_ReloadDocument(View* view);
