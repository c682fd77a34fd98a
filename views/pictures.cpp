/*
 * Keeps a view's place in its document and the display state that belongs to it. A picture number
 * leads to a picture, then to its first layer, and the layer's kind decides between canvas and
 * vector handling of windows, pages and palettes. Windows live in the view's zoom stack, while
 * page sizes and display records live in the reference-counted share. A change of picture keeps a
 * fixed order: unzoom, set the number, update the transform, update the page, because the page is
 * worked out from the new picture and its visible window.
 */
#include "views/pictures.h"

#include <cmath>
#include <new>
#include <utility>

#include "documents/document.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/palette.h"
#include "views/layout.h"
#include "views/picture_queries.h"
#include "views/view.h"

namespace {

// Layers travel as void pointers, so this check has to come before a cast to a picture or canvas
// type.
bool isKind(const void* object, int kind) {
    return object && static_cast<const ObjectHeader*>(object)->kind == kind;
}

ZoomEntry* currentEntry(View* view) {
    return &view->zoomStack[view->zoomLevel];
}

void freeDisplays(List* displays) {
    if (!displays) return;
    // The loop takes the current head each time, so unlinking does not disturb the walk. The item
    // is read before its node is freed.
    while (ListNode* node = displays->head) {
        auto* display = static_cast<PictureDisplay*>(node->item);
        list_UnlinkNode(node, displays);
        list_FreeNode(node);
        // Gives back the reference taken in view_NewPictureDisplay.
        clr_ReleasePalette(display->colourTable);
        delete display;
    }
    list_Free(displays);
}

}  // namespace

int view_GetPictureCount(const View* view) {
    const Document* document = view_GetDocument(view);
    return document ? doc_GetPictureCount(document) : 0;
}

int view_GetPictureNumber(const View* view) {
    return view_GetDocument(view) ? view->pictureNumber : 0;
}

Picture* view_GetPictureAt(const View* view, int n) {
    const Document* document = view_GetDocument(view);
    if (!document) return nullptr;
    return doc_GetPicture(document, n == -1 ? view->pictureNumber : n);
}

void* view_GetFirstLayerOf(const View* view, int n) {
    return doc_GetLayer(view_GetPictureAt(view, n), 0);
}

void* view_GetFirstLayer(const View* view) {
    return view_GetFirstLayerOf(view, -1);
}

Canvas* view_GetCanvasOf(const View* view, int n) {
    void* layer = view_GetFirstLayerOf(view, n);
    return isKind(layer, OBJ_CANVAS) ? static_cast<Canvas*>(layer) : nullptr;
}

Canvas* view_GetCanvas(const View* view) {
    return view_GetCanvasOf(view, -1);
}

int view_GetPictureExtent(const View* view, double* x0, double* y0, double* x1, double* y1) {
    double e[4] = {0.0, 0.0, 0.0, 0.0};
    int result = 1;
    if (const Picture* picture = view_GetPictureAt(view, -1)) {
        // Corners may be stored in either order, so emptiness is tested with inequality and not by
        // sign: x running from 10 down to 0 is usable, x from 10 to 10 is not.
        if (doc_GetPictureExtent(picture, &e[0], &e[1], &e[2], &e[3]) == 0 && e[2] != e[0] &&
            e[3] != e[1])
            result = 0;
    }
    if (x0) *x0 = e[0];
    if (y0) *y0 = e[1];
    if (x1) *x1 = e[2];
    if (y1) *y1 = e[3];
    return result;
}

int view_GetPictureBounds(const View* view, double* out) {
    double e[4];
    int result = view_GetPictureExtent(view, &e[0], &e[1], &e[2], &e[3]);
    if (out) {
        // A stored extent of (0, 100, 50, 0) comes out as (0, 0, 50, 100).
        out[0] = std::fmin(e[0], e[2]);
        out[1] = std::fmin(e[1], e[3]);
        out[2] = std::fmax(e[0], e[2]);
        out[3] = std::fmax(e[1], e[3]);
    }
    return result;
}

int view_GetPictureSize(const View* view, double* width, double* height) {
    double e[4];
    if (view_GetPictureExtent(view, &e[0], &e[1], &e[2], &e[3]) != 0) return 1;
    double w = std::fabs(e[2] - e[0]), h = std::fabs(e[3] - e[1]);
    // A quarter turn lays the picture's height along the horizontal axis.
    if (view->rotation == 90 || view->rotation == 270) std::swap(w, h);
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int view_HasPrevPicture(const View* view) {
    return view_GetDocument(view) && view->pictureNumber > 1 ? 1 : 0;
}

int view_HasNextPicture(const View* view) {
    int count = view_GetPictureCount(view);
    return view_GetDocument(view) && count >= 2 && view->pictureNumber < count ? 1 : 0;
}

int view_NextPicture(View* view) {
    if (!view_GetDocument(view)) return 0;
    // This runs before the range check, so it also happens on the last picture, where the call
    // then returns 0.
    view_Unzoom(view);
    if (view->pictureNumber >= view_GetPictureCount(view)) return 0;
    ++view->pictureNumber;
    // The level-0 window is left as it is on purpose (see the header).
    view_UpdateTransform(view);
    view_UpdatePage(view);
    return 1;
}

int view_PrevPicture(View* view) {
    if (!view_GetDocument(view)) return 0;
    view_Unzoom(view);
    if (view->pictureNumber < 2) return 0;
    --view->pictureNumber;
    view_UpdateTransform(view);
    view_UpdatePage(view);
    return 1;
}

int view_GotoPicture(View* view, int n) {
    if (!view_GetDocument(view) || n == view->pictureNumber) return 0;
    // A number out of range leaves the picture and window alone, but the page is still recomputed
    // below. The answer is 0 in both cases, so it does not tell whether the picture changed.
    if (n >= 1 && n <= view_GetPictureCount(view)) {
        view_Unzoom(view);
        view->pictureNumber = n;
        view_SetPainted(view, 0);
        // Unlike the next and previous steps, a jump drops the level-0 window, so at that level
        // the visible window falls back to the extent of the new picture.
        view->zoomStack[0].valid = 0;
        view_UpdateTransform(view);
    }
    view_UpdatePage(view);
    return 0;
}

int view_InitWindow(View* view) {
    if (!view_GetDocument(view)) return 0;
    if (view_GetPictureCount(view) > 0) view->pictureNumber = 1;
    void* layer = view_GetFirstLayer(view);
    if (isKind(layer, OBJ_VECTOR_PICTURE)) {
        // A window that is already valid is kept; only an invalid entry is filled from the
        // picture's extent.
        if (!currentEntry(view)->valid) view_InitWindowFrom(view);
        // The record holds its own copy of the background, and making the record leaves the index
        // at 0, so both are filled in from the picture here.
        if (PictureDisplay* display = view_GetPictureDisplay(view)) {
            ColorSpec background;
            pic_GetBackgroundColor(static_cast<VectorPicture*>(layer), &background);
            display->background[0] = background.red;
            display->background[1] = background.green;
            display->background[2] = background.blue;
            display->backgroundIndex = background.index;
        }
        return 0;
    }
    double bounds[4];
    ZoomEntry* entry = currentEntry(view);
    // Not marked valid: the visible window keeps following the picture's extent.
    if (!entry->valid && view_GetPictureBounds(view, bounds) == 0)
        for (int i = 0; i < 4; ++i)
            entry->window[i] = bounds[i];
    return 0;
}

int view_InitWindowFrom(View* view) {
    if (!view) return 0;
    ZoomEntry* entry = currentEntry(view);
    double bounds[4];
    int result = view_GetPictureBounds(view, bounds);
    for (int i = 0; i < 4; ++i)
        entry->window[i] = result == 0 ? bounds[i] : 0.0;
    entry->valid = result == 0 ? 1 : 0;
    return 0;
}

int view_ResetWindow(View* view) {
    if (!view_GetDocument(view)) return 0;
    double bounds[4];
    // An unusable extent leaves the current window in place, whereas view_InitWindowFrom would
    // zero it and mark it not valid.
    if (view_GetPictureBounds(view, bounds) != 0) return 0;
    return view_SetWindow(view, bounds);
}

int view_SetWindow(View* view, const double* window) {
    if (!view || !window) return 0;
    ZoomEntry* entry = currentEntry(view);
    for (int i = 0; i < 4; ++i)
        entry->window[i] = window[i];
    entry->valid = 1;
    return 0;
}

int view_GetVisibleWindow(const View* view, double* out) {
    if (!out) return 1;
    if (view && view->zoomStack[view->zoomLevel].valid) {
        for (int i = 0; i < 4; ++i)
            out[i] = view->zoomStack[view->zoomLevel].window[i];
        return 0;
    }
    return view_GetPictureBounds(view, out);
}

int view_GetVisibleSize(const View* view, double* width, double* height) {
    double w[4];
    int result = view_GetVisibleWindow(view, w);
    // These are signed differences: view_SetWindow stores corners as given, so a window set from
    // 80 to 20 reports a width of -60.
    if (width) *width = w[2] - w[0];
    if (height) *height = w[3] - w[1];
    return result;
}

int view_UpdatePage(View* view) {
    if (!view || !view->share) return 0;
    ViewShare* share = view->share;
    // Clearing comes first because the page functions below return without writing when the
    // picture has no usable size. The page is then zero instead of that of the picture shown
    // before.
    share->pageWidth = share->pageHeight = share->pageScale = 0.0;
    if (!share->document) {
        share->pageWidth = VIEW_PAGE_WIDTH_MM;
        share->pageHeight = VIEW_PAGE_HEIGHT_MM;
        share->pageScale = 1.0;
        return 0;
    }
    if (isKind(view_GetFirstLayer(view), OBJ_VECTOR_PICTURE)) return rend_SetVectorPageSize(view);
    return view_UpdateRasterPage(view);
}

int view_UpdateRasterPage(View* view) {
    const Canvas* canvas = view_GetCanvas(view);
    if (!canvas || !view->share) return 0;
    double w = canvas_GetWidth(canvas), h = canvas_GetHeight(canvas);
    // An empty canvas has no page.
    if (w <= 0 || h <= 0) return 0;
    int r = canvas_GetResolution(canvas);
    ViewShare* share = view->share;
    // A resolution of 0 or below is as good as none given.
    if (r <= 0) {
        // Without a resolution the longer side decides which letter side is filled: 2000 by 1000
        // pixels give 215.9 mm of width and 215.9 / 2000 * 1000 = 107.95 mm of height.
        if (h < w) {
            share->pageWidth = VIEW_PAGE_WIDTH_MM;
            share->pageHeight = VIEW_PAGE_WIDTH_MM / w * h;
        } else {
            share->pageHeight = VIEW_PAGE_HEIGHT_MM;
            share->pageWidth = VIEW_PAGE_HEIGHT_MM / h * w;
        }
    } else {
        // The resolution counts pixels per inch: 300 pixels at 150 give 300 / 150 * 25.4 = 50.8
        // mm. w and h are doubles, so the division keeps its fraction.
        share->pageWidth = w / r * VIEW_MM_PER_INCH;
        share->pageHeight = h / r * VIEW_MM_PER_INCH;
    }
    // Both sides were derived with the same factor, so the width alone gives the scale for both
    // axes.
    share->pageScale = share->pageWidth / w;
    return 0;
}

int view_GetPageSize(const View* view, double* width, double* height) {
    if (!view || !view->share) return 1;
    double w = view->share->pageWidth, h = view->share->pageHeight;
    switch (view->rotation) {
        case 0:
        case 180:
            break;
        case 90:
        case 270:
            std::swap(w, h);
            break;
        default:
            // Another rotation leaves both outputs untouched and still answers 0, so a caller
            // needs values in them beforehand.
            return 0;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

PictureDisplay* view_GetPictureDisplay(View* view) {
    return view_FindPictureDisplay(view, -1, 1);
}

PictureDisplay* view_GetPictureDisplayOf(View* view, int n) {
    return view_FindPictureDisplay(view, n, 1);
}

PictureDisplay* view_FindPictureDisplay(View* view, int n, int create) {
    if (!view || !view->share) return nullptr;
    ViewShare* share = view->share;
    // The list itself is made even for a pure lookup; only the records depend on create.
    if (!share->displays && !(share->displays = list_Create())) return nullptr;
    if (n == -1) n = view->pictureNumber;
    // Number 0 is taken as picture 1.
    if (n == 0) n = 1;
    if (n < 1) return nullptr;
    auto* display = static_cast<PictureDisplay*>(list_GetAt(share->displays, n - 1));
    if (display || !create) return display;
    int total = view_GetPictureCount(view);
    // The list is positional, so records are appended without gaps and up to the document's
    // picture count, not just up to n. With 2 records in a document of 5 pictures, asking for
    // picture 4 makes records 3, 4 and 5.
    for (int k = list_Count(share->displays) + 1; k <= total; ++k) {
        PictureDisplay* made = view_NewPictureDisplay(view, k);
        if (!made) break;
        // A record that did not get into the list has no owner, so its palette reference and its
        // memory are given back at once.
        if (!list_Append(made, share->displays)) {
            clr_ReleasePalette(made->colourTable);
            delete made;
            break;
        }
    }
    // The lookup is repeated because the loop may have stopped early; a record made before that
    // point is still found.
    return static_cast<PictureDisplay*>(list_GetAt(share->displays, n - 1));
}

PictureDisplay* view_NewPictureDisplay(View* view, int n) {
    auto* display = new (std::nothrow) PictureDisplay;
    if (!display) return nullptr;
    display->kind = OBJ_PICTURE_DISPLAY;
    ColorSpec background;  // direct, all zeros
    rend_GetPictureBackground(view, &background, n);
    display->background[0] = background.red;
    display->background[1] = background.green;
    display->background[2] = background.blue;
    // This lookup passes create as 0, so making a record does not lead back into making one. While
    // the record is not yet in the list its mode counts as 0, which selects the picture's own
    // palette.
    display->colourTable = view_GetColourTableOf(view, n);
    clr_AddRefPalette(display->colourTable);
    return display;
}

int view_SetColourMode(PictureDisplay* display, int mode) {
    if (!display) return 0;
    int previous = display->colourMode;
    // Only the mode changes; the colourTable already held by the record stays as it is.
    display->colourMode = mode;
    return previous;
}

int view_GetColourMode(const PictureDisplay* display) {
    return display ? display->colourMode : 0;
}

int view_SetRasterMode(PictureDisplay* display, int mode) {
    if (!display) return 0;
    int previous = display->rasterMode;
    display->rasterMode = mode;
    return previous;
}

int view_SelectRasterMode(View* view, int mode) {
    if (mode < 0 || mode > 2) return 0;
    view_SetRasterMode(view_GetPictureDisplay(view), mode);
    return 0;
}

int view_GetBackgroundColour(View* view, std::int32_t* out) {
    if (!out) return 1;
    const PictureDisplay* display = view_GetPictureDisplay(view);
    for (int i = 0; i < 3; ++i)
        out[i] = display ? display->background[i] : 0;
    return display ? 0 : 1;
}

int view_GetBackgroundIndex(View* view) {
    const PictureDisplay* display = view_GetPictureDisplay(view);
    return display ? display->backgroundIndex : 0;
}

Palette* view_GetColourTableOf(View* view, int n) {
    if (!view_GetDocument(view)) return nullptr;
    Picture* picture = view_GetPictureAt(view, n);
    if (!picture) {
        // When picture n is missing, the palette of the current picture serves instead, provided
        // that one is a vector picture.
        if (rend_IsVectorPictureAt(view, -1)) return rend_GetVectorPalette(view);
        return nullptr;
    }
    void* layer = doc_GetLayer(picture, 0);
    if (!layer) return nullptr;
    int mode = view_GetColourMode(view_FindPictureDisplay(view, n, 0));
    if (isKind(layer, OBJ_VECTOR_PICTURE)) {
        auto* vector = static_cast<VectorPicture*>(layer);
        // A non-zero mode prefers the cube palette, but a picture without one still gets its own.
        if (mode != 0 && pic_GetCubePalette(vector)) return pic_GetCubePalette(vector);
        return pic_GetPalette(vector);
    }
    if (isKind(layer, OBJ_CANVAS)) {
        auto* canvas = static_cast<Canvas*>(layer);
        if (mode != 0 && canvas_GetDitherPalette(canvas)) return canvas_GetDitherPalette(canvas);
        return canvas_GetPalette(canvas);
    }
    return nullptr;
}

Palette* view_GetColourTable(View* view) {
    return view_GetColourTableOf(view, -1);
}

int view_SetDrawOverlays(View* view, int on) {
    if (!view || !view->share) return 0;
    int previous = view->share->drawOverlays;
    view->share->drawOverlays = on;
    return previous;
}

ViewShare* view_NewShare(View* view) {
    if (!view) return nullptr;
    auto* share = new (std::nothrow) ViewShare;
    // A failed allocation leaves the view with a null share. A share the view already holds has to
    // be released beforehand, as this pointer replaces it without touching its count.
    view->share = share;
    return share;
}

int view_ReleaseShare(View* view) {
    if (!view || !view->share) return 0;
    ViewShare* share = view->share;
    if (--share->references <= 0) {
        // The hook must run while the view still has its share, because view_DestroyDocument finds
        // the document through the view.
        if (share->releaseHook) share->releaseHook(view);
        freeDisplays(share->displays);
        delete share;
    }
    view->share = nullptr;
    // The devices must not keep pointing into a share the view no longer holds.
    for (OutputDevice& device : view->devices) {
        device.display = nullptr;
        device.fontCache = nullptr;
    }
    return 0;
}

int view_SetShareReleaseHook(View* view, ViewReleaseHook hook) {
    if (!view || !view->share) return 0;
    view->share->releaseHook = hook;
    return 0;
}
