/*
 * Answers questions about a view's pictures by taking a picture's first layer and checking the
 * kind in its object header, so another kind of layer gives null or 0 instead of a wrong cast. The
 * exception is rend_SetVectorPageSize, which writes the page size and scale into the share and
 * relies on view_UpdatePage having cleared them.
 */
#include "views/picture_queries.h"

#include <cmath>

#include "documents/document.h"
#include "kernel/model/vector_picture.h"
#include "views/pictures.h"
#include "views/view.h"

int rend_IsVectorObject(const void* object) {
    // The cast requires that a layer object starts with an ObjectHeader.
    return object && static_cast<const ObjectHeader*>(object)->kind == OBJ_VECTOR_PICTURE ? 1 : 0;
}

int rend_IsVectorPictureAt(const View* view, int n) {
    return rend_GetVectorPicture(view, n) ? 1 : 0;
}

VectorPicture* rend_GetVectorPicture(const View* view, int n) {
    void* layer = view_GetFirstLayerOf(view, n);
    return rend_IsVectorObject(layer) ? static_cast<VectorPicture*>(layer) : nullptr;
}

VectorPicture* rend_GetCurrentVectorPicture(const View* view) {
    return rend_GetVectorPicture(view, -1);
}

int rend_GetVectorExtent(const View* view, double* out) {
    if (!out) return 0;
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0;
    const VectorPicture* picture = rend_GetCurrentVectorPicture(view);
    return picture ? pic_GetVdcExtent(picture, out) : 0;
}

int rend_GetPictureBackground(const View* view, ColorSpec* out, int n) {
    if (n == 0) return 0;
    const VectorPicture* picture = rend_GetVectorPicture(view, n);
    return picture ? pic_GetBackgroundColor(picture, out) : 0;
}

Palette* rend_GetVectorPalette(const View* view) {
    if (!rend_GetCurrentVectorPicture(view)) return nullptr;
    return doc_GetPalette(view_GetDocument(view), view->pictureNumber);
}

List* rend_GetOverlays(const View* view, int n) {
    if (!view) return nullptr;
    return doc_GetOverlays(view_GetPictureAt(view, n));
}

int rend_SetVectorPageSize(View* view) {
    if (!view || !view->share) return 0;
    ViewShare* share = view->share;
    double window[4];
    view_GetVisibleWindow(view, window);
    const VectorPicture* picture = rend_GetCurrentVectorPicture(view);
    // A metric picture brings its own size and scale, so the visible window plays no part in its
    // page.
    if (pic_IsMetric(picture) == 1) {
        double metric[4] = {0.0, 0.0, 0.0, 0.0};
        pic_GetMetricExtent(picture, metric);
        share->pageWidth = std::fabs(metric[2] - metric[0]);
        share->pageHeight = std::fabs(metric[3] - metric[1]);
        share->pageScale = pic_GetMetricFactor(picture);
        return 0;
    }
    double w = std::fabs(window[2] - window[0]), h = std::fabs(window[3] - window[1]);
    // An empty window has no page (it would give no number at all).
    if (w <= 0.0 || h <= 0.0) return 0;
    // A tall or square window takes the full letter height: 100 by 200 units give 279.4 / 200 *
    // 100 = 139.7 mm of width, and the scale below becomes 139.7 / 100 = 1.397 mm per unit.
    if (w <= h) {
        share->pageHeight = VIEW_PAGE_HEIGHT_MM;
        share->pageWidth = VIEW_PAGE_HEIGHT_MM / h * w;
    } else {
        share->pageWidth = VIEW_PAGE_WIDTH_MM;
        share->pageHeight = VIEW_PAGE_WIDTH_MM / w * h;
    }
    share->pageScale = share->pageWidth / w;
    return 0;
}
