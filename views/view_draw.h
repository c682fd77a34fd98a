// Drawing a view's current picture on one of its devices, in the order the renderer expects,
// and finishing the load of a vector document after its file was opened.
#pragma once

struct View;

// rect: null, or four doubles in picture units (converted with the current device's mapping).
int view_DrawOnDevice(View* view, const double* rect, int index);
// rect: null, or four doubles in device pixels, the area to draw.
int view_DrawOnDeviceRect(View* view, const double* rect, int index);
// 1 without a document or when loading the rest failed; 0 otherwise.
int view_CompleteLoad(View* view);
// One step of a document that loads as its bytes arrive, drawing what it decodes: 1 without a
// view or document, else the document's step (0 while it waits for more data).
int view_StepIncremental(View* view);
