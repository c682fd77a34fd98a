/*
 * Draws a view between rend_BeginView and rend_EndView, after the device is selected and the child
 * links are laid out. The early returns all come before that pair opens, so it stays balanced.
 * Loading is finished separately, by one reload or step by step.
 */
#include "views/view_draw.h"

#include "documents/document.h"
#include "kernel/services/object.h"
#include "views/device.h"
#include "views/mapping.h"
#include "views/pictures.h"
#include "views/progress_draw.h"
#include "views/traversal.h"
#include "views/view.h"

int view_DrawOnDevice(View* view, const double* rect, int index) {
    if (!rect) return view_DrawOnDeviceRect(view, nullptr, index);
    // The conversion works in place, so a copy keeps the caller's rectangle unchanged.
    double box[4] = {rect[0], rect[1], rect[2], rect[3]};
    view_PictureBoxToDevice(view, box);
    return view_DrawOnDeviceRect(view, box, index);
}

int view_DrawOnDeviceRect(View* view, const double* rect, int index) {
    OutputDevice* device = view_GetDevice(view, index);
    if (!device) return 0;
    view_GetPictureDisplay(view);
    if (view_SelectDevice(view, index) != 0) return 0;
    Document* document = view_GetDocument(view);
    if (!document) return 0;
    view->fullRedraw = 1;
    // Child rectangles are mapped to the current device, so this must follow view_SelectDevice.
    view_LayoutChildren(view);
    if (view->parent) view_LayoutChildren(view->parent);
    rend_BeginView(device, view);
    int answer = 0;
    bool drawn = false;
    if (!doc_IsComplete(document) && !doc_IsLoadingIncrementally(document)) {
        answer = rend_LoadAndDraw(view, document);
        drawn = answer != 0;
    }
    // A zero answer from rend_LoadAndDraw falls through to the ordinary draw.
    if (!drawn)
        answer = rend_DrawPicture(view, document, view_GetPictureAt(view, -1), rect, device);
    if (answer != 0 && view->share && view->share->drawOverlays)
        rend_DrawOverlays(view, rect, index);
    rend_EndView(device, view);
    return answer;
}

int view_CompleteLoad(View* view) {
    if (!view_GetDocument(view)) return 1;
    void* layer = view_GetFirstLayer(view);
    // Without a vector first layer there is nothing to reload, which counts as success.
    if (!layer || obj_Header(layer)->kind != OBJ_VECTOR_PICTURE) return 0;
    return rend_ReloadDocument(view) == 0 ? 1 : 0;
}

int view_StepIncremental(View* view) {
    Document* document = view_GetDocument(view);
    if (!document) return 1;
    rend_InstallProgress(view, document);
    return doc_StepIncremental(document);
}
