/*
 * Draws a document on a view's device while the document is still loading. rend_LoadAndDraw
 * registers view_OnDocumentProgress with the document before it starts the load. A picture start
 * decides whether drawing during the load applies and opens the page, later reports draw single
 * objects into it, and a picture end closes it. view->progressiveActive carries that decision from
 * one report to the next. rend_ReloadDocument instead loads with the callback cleared and updates
 * the page afterwards.
 */
#include "views/progress_draw.h"

#include <algorithm>

#include "documents/document.h"
#include "kernel/model/box.h"
#include "kernel/model/element.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "views/device.h"
#include "views/picture_queries.h"
#include "views/pictures.h"
#include "views/raster_place.h"
#include "views/render_attrs.h"
#include "views/render_map.h"
#include "views/traversal.h"
#include "views/view.h"

namespace {

// A whole load that stopped on purpose rather than failed.
constexpr int kLoadStopped = 10;

// Answers with the drawing call's own result; a null object or another kind gives 0. For a canvas,
// extra is the box to draw, and null passes no rectangle.
int drawReport(View* view, OutputDevice* device, void* object, void* extra) {
    if (!object) return 0;
    switch (obj_Header(object)->kind) {
        case OBJ_CANVAS: {
            auto* canvas = static_cast<Canvas*>(object);
            if (!extra) return rend_DrawCanvas(view, device, canvas, nullptr);
            const Box* band = static_cast<const Box*>(extra);
            Point a{band->xmin, band->ymin};
            Point b{band->xmax, band->ymax};
            Point da;
            Point db;
            if (rend_MapPoint(device, &a, &da) || rend_MapPoint(device, &b, &db)) return 0;
            // Mapping may reverse an axis, so the corners are sorted again: y values 0 and 10
            // mapped to 100 and 90 give 90 to 100.
            double rect[4] = {std::min(da.x, db.x), std::min(da.y, db.y), std::max(da.x, db.x),
                              std::max(da.y, db.y)};
            return rend_DrawCanvas(view, device, canvas, rect);
        }
        case OBJ_ELEMENT: {
            VectorPicture* picture = rend_GetCurrentVectorPicture(view);
            if (picture) {
                int mode = view_GetColourMode(view_GetPictureDisplay(view));
                // The cube palette reaches the device once, when it is made.
                if ((mode == 1 || mode == 2) && pic_MakeCubePalette(picture) == 0)
                    rend_SetPalette(device, view_GetColourTable(view), view);
            }
            // The element draws with a copy of the device's last state, whose decorations are
            // released whatever the answer.
            RenderState state = rend_CopyState(device->lastState);
            int answer = rend_DrawElement(view, device, picture,
                                          static_cast<DisplayElement*>(object), &state);
            rend_FreeDecorations(&state);
            return answer;
        }
        default:
            return 0;
    }
}

}  // namespace

int view_OnDocumentProgress(int code, void* context, void* object, void* extra) {
    auto* view = static_cast<View*>(context);
    OutputDevice* device = view_GetCurrentDevice(view);
    if (!device) return 0;
    if (code == PROGRESS_PICTURE_START) {
        // A count of 0 matches neither branch and leaves progressiveActive as it was.
        int n = view_GetPictureCount(view);
        if (n == 1) {
            view->progressiveActive = view->progressive;
            view_InitWindow(view);
        } else if (n >= 2) {
            // Later pictures of a file are shown only when the view draws them.
            view->fullRedraw = 0;
            view->progressiveActive = 0;
        }
        if (view->progressiveActive) {
            view_UpdatePage(view);
            rend_BeginPage(view, device,
                           static_cast<double>(device->origin.x) + device->scrollOffset.x,
                           static_cast<double>(device->origin.y) + device->scrollOffset.y,
                           device->drawSize.width, device->drawSize.height);
        }
        return 0;
    }
    if (code == PROGRESS_PICTURE_END) {
        view->pictureNumber = 1;
        view->fullRedraw = 0;
        // The page is ended only under the flag that let the start report begin it.
        return view->progressiveActive ? rend_EndPage(device, view) : 0;
    }
    if (!view->progressiveActive) return 0;
    return drawReport(view, device, object, extra);
}

int rend_InstallProgress(View* view, Document* document) {
    if (!view || !document) return 0;
    doc_SetProgressCallback(document, view_OnDocumentProgress, view);
    return 0;
}

int rend_LoadAndDraw(View* view, Document* document) {
    // A null argument or an already complete document answers 1 without loading.
    if (!view || !document || doc_IsComplete(document)) return 1;
    rend_InstallProgress(view, document);
    int r = doc_Load(document);
    // A stopped load counts as success but returns before the window check below.
    if (r == kLoadStopped) return 1;
    if (r != 0) return 0;
    if (!view->zoomStack[view->zoomLevel].valid) view_InitWindowFrom(view);
    return 1;
}

// Answers 0 without a document or when the load returns anything but 0, kLoadStopped included; the
// window and page are updated even after such a load.
int rend_ReloadDocument(View* view) {
    Document* document = view_GetDocument(view);
    if (!document) return 0;
    int answer = 1;
    if (!doc_IsComplete(document)) {
        // Nothing is drawn while this load runs.
        doc_SetProgressCallback(document, nullptr, nullptr);
        int r = doc_Load(document);
        view->pictureNumber = 1;
        answer = r == 0 ? 1 : 0;
        view_InitWindowFrom(view);
    }
    view_UpdatePage(view);
    return answer;
}
