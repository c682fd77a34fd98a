// The view: one viewing of a document (which picture, zoom, turn, flip, scroll) on its output
// devices; creation, reuse and destruction, its options and flags, and the parent-child links.
#pragma once

#include <cstdint>

#include "kernel/services/object.h"
#include "kernel/services/options.h"
#include "views/device.h"

struct Document;
struct FontCache;
struct ViewShare;

constexpr int VIEW_ZOOM_LEVELS = 50;

// A window x0, y0, x1, y1 in picture units, kept ordered.
struct ZoomEntry {
    double window[4] = {0.0, 0.0, 0.0, 0.0};
    std::int32_t valid = 0;
};

// A child's rectangle in the parent's device pixels. Links are made with new, freed with delete.
struct ChildLink {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    ChildLink* next = nullptr;
    View* child = nullptr;
};

// Header kind 0, no name, destroy view_Destroy.
struct View : ObjectHeader {
    ZoomEntry zoomStack[VIEW_ZOOM_LEVELS];
    std::int32_t zoomLevel = 0;
    std::int32_t zoomed = 0;
    std::int32_t rotation = 0;  // 0, 90, 180 or 270
    std::int32_t vflip = 0;
    std::int32_t actualSize = 0;
    std::int32_t pictureNumber = 1;  // from 1
    ChildLink* children = nullptr;
    View* parent = nullptr;
    ViewShare* share = nullptr;
    OutputDevice devices[VIEW_MAX_DEVICES];
    std::int32_t currentDevice = -1;
    std::int32_t highestDevice = -1;
    std::int32_t fullRedraw = 1;
    std::int32_t progressive = 1;
    std::int32_t progressiveActive = 1;
    std::int32_t drawContent = 1;
    std::int32_t winScroll = 0;
    std::int32_t primitivesOff = 0;
    std::int32_t centred = 0;
    std::int32_t adjustNoZoom = 0;
    std::int32_t adjust = 1;
    std::int32_t rotationChanged = 0;
};

// Null when memory runs out.
View* view_Create();
// With a parent: its rotation, flip and picture number, and its share with one more reference.
// The view is not entered in the parent's list of children.
View* view_CreateFrom(View* parent);
// The fields of a new view (devices untouched); 1 when the share cannot be made.
int view_Init(View* view, View* parent);
// The document stays its owner's: the view never destroys it.
View* view_CreateForDocument(Document* document, const char* optionString);
// Null makes a new view; else the view is reset and answered.
View* view_Reuse(View* view);
// A fresh share and the fields of a new view without parent; devices and links stay.
int view_Reset(View* view);
int view_Destroy(View* view);

// Answers the previous document, which is not destroyed.
Document* view_SetDocument(View* view, Document* document);
Document* view_GetDocument(const View* view);
// The document's OBJ_ kind; -1 without a view or document.
int view_GetDocumentKind(const View* view);
const char* view_GetDocumentName(const View* view);
int view_SetDocumentName(View* view, const char* name);
// 1 when the current picture has an extent of non-zero width and height.
int view_CanDraw(View* view);
FontCache* view_GetFontCache(const View* view);

// Setters answer the previous value.
int view_SetWinScroll(View* view, int on);
int view_SetCentred(View* view, int on);
int view_SetAdjust(View* view, int on);
int view_SetAdjustNoZoom(View* view, int on);
int view_IsActualSize(const View* view);
int view_IsZoomed(const View* view);

// A registry with "winscroll" and "adjustnozoom" registered and enabled; null without memory.
OptionRegistry* view_NewOptionRegistry(View* view);
// Sets winScroll and adjustNoZoom to whether each was given.
int view_ApplyOptions(View* view, const char* optionString);

// Lays out the links of every child on the view's current device.
int view_LayoutChildren(View* view);
// The child's current window mapped to the parent's current device, into the link.
int view_GetChildRect(View* parent, ChildLink* link);
// The view's link in its parent's list as x, y, x + width, y + height; 1 when found.
int view_GetOwnRect(const View* view, int* x0, int* y0, int* x1, int* y1);
