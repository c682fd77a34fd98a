/*
 * Creates, resets and destroys views, keeps their tree in order and places child views on their
 * parent's device. The document hangs on a reference-counted share and not on the view, so views
 * made from a parent see the same document, and setting it through one sets it for the others. A
 * parent reaches its children through ChildLink records, which also hold each child's pixel
 * rectangle. Those rectangles are computed by view_LayoutChildren and merely read back by
 * view_GetOwnRect.
 */
#include "views/view.h"

#include <cmath>
#include <new>

#include "documents/document.h"
#include "views/mapping.h"
#include "views/pictures.h"
#include "views/render_attrs.h"

namespace {

// Tears down a view and every descendant; the view's own link is the caller's business.
void destroyTree(View* view) {
    // Each link is taken off the list before its child is destroyed, so the list never holds a
    // link to a freed view. The recursion goes as deep as the tree.
    while (ChildLink* link = view->children) {
        view->children = link->next;
        View* child = link->child;
        delete link;
        if (child) {
            child->parent = nullptr;
            destroyTree(child);
        }
    }
    rend_ReleaseView(view);
    view_ReleaseShare(view);
    delete view;
}

}  // namespace

View* view_Create() {
    return view_CreateFrom(nullptr);
}

// The parent supplies starting settings and the share, but no ChildLink is added here. Until one
// is, view_LayoutChildren and view_GetOwnRect do not find the new view.
View* view_CreateFrom(View* parent) {
    View* view = new (std::nothrow) View;
    if (!view) return nullptr;
    view->destroy = obj_DestroyThunk<View, &view_Destroy>;
    // view_Init does not set these two indices, so they need a value here.
    view->currentDevice = -1;
    view->highestDevice = -1;
    if (view_Init(view, parent) != 0) {
        delete view;
        return nullptr;
    }
    rend_InitView(view);
    return view;
}

// Answers 0 on success and 1 when no share could be made. The old share pointer is overwritten
// without being released, so a view in use must give up its share first, as view_Reset does.
int view_Init(View* view, View* parent) {
    if (!view) return 0;
    for (ZoomEntry& entry : view->zoomStack)
        entry = ZoomEntry{};
    view->zoomLevel = 0;
    view->zoomed = 0;
    view->rotation = parent ? parent->rotation : 0;
    view->vflip = parent ? parent->vflip : 0;
    view->actualSize = 0;
    view->pictureNumber = parent ? parent->pictureNumber : 1;
    view->parent = parent;
    view->fullRedraw = 1;
    view->progressive = 1;
    view->progressiveActive = 1;
    view->drawContent = 1;
    view->winScroll = 0;
    view->primitivesOff = 0;
    view->centred = 0;
    view->adjustNoZoom = 0;
    view->adjust = 1;
    view->rotationChanged = 0;
    // Joining the parent's share adds one reference, say from 1 to 2, to be given back through
    // view_ReleaseShare.
    if (parent && parent->share) {
        view->share = parent->share;
        ++view->share->references;
        return 0;
    }
    return view_NewShare(view) ? 0 : 1;
}

View* view_CreateForDocument(Document* document, const char* optionString) {
    View* view = view_Create();
    view_SetDocument(view, document);
    view_ApplyOptions(view, optionString);
    view_InitWindow(view);
    return view;
}

View* view_Reuse(View* view) {
    if (!view) return view_Create();
    view_Reset(view);
    return view;
}

int view_Reset(View* view) {
    if (!view) return 0;
    view_ReleaseShare(view);
    // The tree links are no layout state: a reused view keeps its place and its children.
    View* parent = view->parent;
    // Initialised without a parent, the view goes back to rotation 0, no flip and picture 1, and
    // gets a new share, even if it sits below another view. That is why the parent link is saved
    // and put back around the call.
    view_Init(view, nullptr);
    view->parent = parent;
    return 0;
}

// Destroying a root takes all its descendants with it. Destroying a child view removes only that
// view and hands its children to the parent.
int view_Destroy(View* view) {
    if (!view) return 0;
    View* parent = view->parent;
    if (!parent) {
        destroyTree(view);
        return 0;
    }
    // Walking by the address of each next pointer lets the first link be unlinked in the same way
    // as a later one.
    for (ChildLink** at = &parent->children; *at; at = &(*at)->next) {
        if ((*at)->child == view) {
            ChildLink* own = *at;
            *at = own->next;
            delete own;
            break;
        }
    }
    // The children move to the head of the parent's list, in their order.
    if (ChildLink* first = view->children) {
        // If the parent's list was A, V, B and V has children c and d, removing V leaves A, B and
        // the splice gives c, d, A, B. Each moved child needs its parent pointer changed, as the
        // old one would point to the deleted view.
        ChildLink* last = first;
        for (ChildLink* link = first; link; link = link->next) {
            if (link->child) link->child->parent = parent;
            last = link;
        }
        last->next = parent->children;
        parent->children = first;
        view->children = nullptr;
    }
    rend_ReleaseView(view);
    view_ReleaseShare(view);
    delete view;
    // Runs after the splice so that the adopted children get rectangles under their new parent.
    view_LayoutChildren(parent);
    return 0;
}

// Swaps the document for every view on the same share. The previous one is handed back and not
// freed here; null can also mean that there was no view or share.
Document* view_SetDocument(View* view, Document* document) {
    if (!view || !view->share) return nullptr;
    Document* previous = view->share->document;
    view->share->document = document;
    return previous;
}

Document* view_GetDocument(const View* view) {
    return view && view->share ? view->share->document : nullptr;
}

int view_GetDocumentKind(const View* view) {
    const Document* document = view_GetDocument(view);
    return document ? document->kind : -1;
}

const char* view_GetDocumentName(const View* view) {
    const Document* document = view_GetDocument(view);
    return document ? obj_GetName(document) : nullptr;
}

int view_SetDocumentName(View* view, const char* name) {
    Document* document = view_GetDocument(view);
    if (!document) return 0;
    return obj_SetName(document, name);
}

int view_CanDraw(View* view) {
    if (!view_GetDocument(view)) return 0;
    // The extent is asked for its status only, so no outputs are passed; 0 means that it could be
    // found.
    return view_GetPictureExtent(view, nullptr, nullptr, nullptr, nullptr) == 0 ? 1 : 0;
}

FontCache* view_GetFontCache(const View* view) {
    return doc_GetFontCache(view_GetDocument(view));
}

// Stores the value and answers the one before, so a caller can restore it later. The three setters
// below work alike.
int view_SetWinScroll(View* view, int on) {
    if (!view) return 0;
    int previous = view->winScroll;
    view->winScroll = on;
    return previous;
}

int view_SetCentred(View* view, int on) {
    if (!view) return 0;
    int previous = view->centred;
    view->centred = on;
    return previous;
}

int view_SetAdjust(View* view, int on) {
    if (!view) return 0;
    int previous = view->adjust;
    view->adjust = on;
    return previous;
}

int view_SetAdjustNoZoom(View* view, int on) {
    if (!view) return 0;
    int previous = view->adjustNoZoom;
    view->adjustNoZoom = on;
    return previous;
}

int view_IsActualSize(const View* view) {
    return view ? view->actualSize : 0;
}

int view_IsZoomed(const View* view) {
    return view ? view->zoomed : 0;
}

// The caller owns the registry and gives it back with opt_Clear and then list_Free, as the failure
// path here does.
OptionRegistry* view_NewOptionRegistry(View*) {
    OptionRegistry* registry = list_Create();
    if (!registry) return nullptr;
    if (!opt_Register(registry,
                      {1, 1, "winscroll", "windows scrolling", "Using windows scrolling", 0,  //
                       1, 1, "adjustnozoom", "adjust nozoom", "adjusting nozoom", 0,          //
                       0})) {
        opt_Clear(registry);
        list_Free(registry);
        return nullptr;
    }
    opt_EnableAll(registry);
    return registry;
}

// Both settings are overwritten on each call: an option absent from the string, or a null string,
// turns its setting off.
int view_ApplyOptions(View* view, const char* optionString) {
    if (!view) return 0;
    OptionRegistry* registry = view_NewOptionRegistry(view);
    if (!registry) return 0;
    if (optionString) opt_ParseString(registry, optionString);
    int winScroll = opt_IsGiven(registry, "winscroll") ? 1 : 0;
    int adjustNoZoom = opt_IsGiven(registry, "adjustnozoom") ? 1 : 0;
    opt_Clear(registry);
    list_Free(registry);
    view_SetWinScroll(view, winScroll);
    view_SetAdjustNoZoom(view, adjustNoZoom);
    return 0;
}

int view_LayoutChildren(View* view) {
    if (!view) return 0;
    for (ChildLink* link = view->children; link; link = link->next) {
        // A child on a different device keeps its old rectangle, since the parent's pixels mean
        // nothing there.
        if (link->child && link->child->currentDevice == view->currentDevice)
            view_GetChildRect(view, link);
    }
    return 0;
}

int view_GetChildRect(View* parent, ChildLink* link) {
    if (!parent || !link || !link->child) return 0;
    int rotation = parent->rotation;
    // At right angles a rectangle stays upright, so two opposite corners describe it fully. At
    // other angles the link is left unchanged.
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) return 0;
    double window[4];
    view_GetVisibleWindow(link->child, window);
    Point a{window[0], window[1]}, b{window[2], window[3]};
    Point da, db;
    if (view_PictureToDevicePoint(parent, &a, &da) != 0 ||
        view_PictureToDevicePoint(parent, &b, &db) != 0)
        return 0;
    // Rotation or a flip may swap the corners, hence the smaller value and the absolute
    // difference. Corners (10.6, 50.2) and (110.9, 20.7) give x 10, y 20, width 100, height 29,
    // each truncated on its own.
    link->x = static_cast<std::int32_t>(da.x < db.x ? da.x : db.x);
    link->y = static_cast<std::int32_t>(da.y < db.y ? da.y : db.y);
    link->width = static_cast<std::int32_t>(std::fabs(db.x - da.x));
    link->height = static_cast<std::int32_t>(std::fabs(db.y - da.y));
    return 0;
}

// Answers 1 with the rectangle from the last layout, or 0 with the outputs untouched for a root or
// unlinked view. The far corner is position plus size: x 10 and width 100 give x1 110. Any output
// may be null.
int view_GetOwnRect(const View* view, int* x0, int* y0, int* x1, int* y1) {
    if (!view || !view->parent) return 0;
    for (const ChildLink* link = view->parent->children; link; link = link->next) {
        if (link->child != view) continue;
        if (x0) *x0 = link->x;
        if (y0) *y0 = link->y;
        if (x1) *x1 = link->x + link->width;
        if (y1) *y1 = link->y + link->height;
        return 1;
    }
    return 0;
}
