// Window attributes: the GDI driver's record for one output device of a view — the DC its slots
// draw into, the off-screen copy, the XOR flag and the private logical palette.
#pragma once

// The record kinds come first: the system headers define OBJ_ macros of the same names.
#include "kernel/services/object.h"

#include <afxwin.h>

struct Palette;

class CWndAttr : public CObject {
    DECLARE_DYNCREATE(CWndAttr)
  public:
    CWndAttr() = default;
    // DropOffscreen, then ReleasePalette.
    ~CWndAttr() override;

    int xorMode = 0;
    CDC* memDC = nullptr;          // owned; exists only during one screen draw or incremental step
    CBitmap* offscreen = nullptr;  // owned; window-sized, white when made
    CDC* outputDC = nullptr;       // not owned
    CPalette* palette = nullptr;   // owned
    HPALETTE prevPalette = nullptr;     // displaced in outputDC while palette is selected there
    HPALETTE prevMemPalette = nullptr;  // displaced in memDC while palette is selected there
    int privatePalette = 0;             // colours are palette-relative and palette is built
    int forceBackground = 0;            // realise as a background palette on WM_QUERYNEWPALETTE

    // What the driver set on the DCs of the current page, kept so that a DC installed in the
    // middle of a page (a later incremental step) draws with the same clip and palette.
    int hasPageClip = 0;
    RECT pageClip = {0, 0, 0, 0};  // the drawing area of DRV_BEGIN_PAGE
    int hasClipRect = 0;
    RECT clipRect = {0, 0, 0, 0};       // the last DRV_SET_CLIP rectangle, ordered
    Palette* pictureColours = nullptr;  // the last DRV_SET_PALETTE colours; one reference held

    // Null with nothing changed when privatePalette is 0; else the new logical palette (null
    // when it could not be made) built from the picture's colours.
    CPalette* BuildPalette(Palette* colours);
    // Selects palette into outputDC and memDC (each when present) and realises it there.
    void RealizePalette(int force);
    void RestorePalettes();
    void ReleasePalette();
    // memDC must exist. Null when offscreen already exists (the caller selects it itself); else
    // makes a white width x height bitmap compatible with dc, selects it into memDC and answers
    // the bitmap it displaced, which the caller selects back after drawing.
    CBitmap* EnsureOffscreen(CDC* dc, int width, int height);
    void DropOffscreen();

    // Install a DC (null allowed) and answer the previous one. The previous DC gets its
    // displaced palette back; the new one gets the kept page clip and clip rectangle, and the
    // private palette (rebuilt from pictureColours when it was released) is realised on both
    // DCs. Install the previous value again (or null) before deleting an installed DC.
    CDC* SetOutputDC(CDC* dc);
    CDC* SetMemDC(CDC* dc);

    // Keeps colours (one reference; null forgets them) for DCs installed later.
    void KeepPictureColours(Palette* colours);
    // Gives dc the kept page clip narrowed to the kept clip rectangle; reset first drops the
    // clip dc had (the window's own paint region stays).
    void ApplyClip(CDC* dc, int reset);
};
