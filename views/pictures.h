// What a view shares with the views made from it (document, page size, per-picture display
// records), moving between the document's pictures, their extent, page and colours.
#pragma once

#include <cstdint>

#include "kernel/services/list.h"
#include "kernel/services/object.h"

struct Canvas;
struct Document;
struct Palette;
struct Picture;
struct View;

// The kind of a display record's header.
constexpr std::int16_t OBJ_PICTURE_DISPLAY = 3;

// US letter, the page of a picture that gives no size of its own.
constexpr double VIEW_PAGE_WIDTH_MM = 215.9;
constexpr double VIEW_PAGE_HEIGHT_MM = 279.4;
constexpr double VIEW_MM_PER_INCH = 25.4;

// Runs with the releasing view when a share's last reference goes.
using ViewReleaseHook = int (*)(View* view);

// Made with new, freed with delete when the last reference goes.
struct ViewShare {
    std::int32_t references = 1;
    Document* document = nullptr;
    double pageWidth = 0.0;  // millimetres
    double pageHeight = 0.0;
    double pageScale = 0.0;    // millimetres per picture unit
    List* displays = nullptr;  // of PictureDisplay, entry n - 1 for picture n
    ViewReleaseHook releaseHook = nullptr;
    std::int32_t drawOverlays = 0;
};

// One per picture number, made on first use. Made with new, freed with delete.
struct PictureDisplay : ObjectHeader {
    std::int32_t background[3] = {0, 0, 0};
    std::int32_t backgroundIndex = 0;
    Palette* colourTable = nullptr;  // one reference held
    std::int32_t colourMode = 0;     // 0 own colours; 1 or 2 through the colour cube
    std::int32_t rasterMode = 0;     // 0 to 2
    std::int32_t reserved[7] = {0, 0, 0, 0, 0, 0, 0};  // read by text and raster drawing
};

// Picture access; n counts from 1 and -1 names the current picture.
int view_GetPictureCount(const View* view);
int view_GetPictureNumber(const View* view);
Picture* view_GetPictureAt(const View* view, int n);
void* view_GetFirstLayerOf(const View* view, int n);
void* view_GetFirstLayer(const View* view);
Canvas* view_GetCanvasOf(const View* view, int n);
Canvas* view_GetCanvas(const View* view);
// The current picture's extent as stored; 1 (all zeros) when it is missing or empty.
int view_GetPictureExtent(const View* view, double* x0, double* y0, double* x1, double* y1);
// The extent ordered min x, min y, max x, max y; 1 (zeros) on failure.
int view_GetPictureBounds(const View* view, double* out);
// Absolute width and height, exchanged at 90 and 270 degrees.
int view_GetPictureSize(const View* view, double* width, double* height);
int view_HasPrevPicture(const View* view);
int view_HasNextPicture(const View* view);

// 1 when the picture changed. The level-0 window stays: in the fitted layout the next picture
// is shown through the previous picture's window.
int view_NextPicture(View* view);
int view_PrevPicture(View* view);
int view_GotoPicture(View* view, int n);
// After a load or at a picture's start: picture 1 and its initial window.
int view_InitWindow(View* view);
// The current zoom entry's window becomes the current picture's ordered extent, valid; an
// extent that is missing or empty leaves it zeroed and not valid.
int view_InitWindowFrom(View* view);
int view_ResetWindow(View* view);
int view_SetWindow(View* view, const double* window);
// The current entry's window when valid, else the ordered extent, else zeros.
int view_GetVisibleWindow(const View* view, double* out);
int view_GetVisibleSize(const View* view, double* width, double* height);

// Page of the current picture in millimetres.
int view_UpdatePage(View* view);
int view_UpdateRasterPage(View* view);
// Exchanged at 90 and 270 degrees.
int view_GetPageSize(const View* view, double* width, double* height);

// Display records: made when missing (with those of every lower picture number).
PictureDisplay* view_GetPictureDisplay(View* view);
PictureDisplay* view_GetPictureDisplayOf(View* view, int n);
PictureDisplay* view_FindPictureDisplay(View* view, int n, int create);
PictureDisplay* view_NewPictureDisplay(View* view, int n);
int view_SetColourMode(PictureDisplay* display, int mode);
int view_GetColourMode(const PictureDisplay* display);
int view_SetRasterMode(PictureDisplay* display, int mode);
int view_SelectRasterMode(View* view, int mode);
int view_GetBackgroundColour(View* view, std::int32_t* out);
int view_GetBackgroundIndex(View* view);
// The palette picture n is drawn with (not a new reference).
Palette* view_GetColourTableOf(View* view, int n);
Palette* view_GetColourTable(View* view);
int view_SetDrawOverlays(View* view, int on);

// Shares.
ViewShare* view_NewShare(View* view);
int view_ReleaseShare(View* view);
int view_SetShareReleaseHook(View* view, ViewReleaseHook hook);
