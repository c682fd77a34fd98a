// Printing the picture: into the browser's printer DC for an embedded picture, or as a print
// job of its own (print dialog, one page) for a full-page one. Both end in the viewer window's
// PrintDraw, which draws through a second output device registered for the printer.
#pragma once

#include <npapi.h>

constexpr char PRINT_DOCUMENT_NAME[] = "SAMPLE DOCUMENT NAME";
// The full-page job's isotropic mapping makes this many logical units span the narrower side of
// the printable area; the picture is fitted into the whole area in those units.
constexpr int PRINT_PAGE_UNITS = 1000;

// The picture fitted into a rectangle of width x height, its proportions kept.
struct PrintFit {
    int fittedWidth = 0;
    int fittedHeight = 0;
    // Where the picture goes, in the DC's own logical units: for a raster picture the fitted
    // rectangle centred in the given one; for a CGM picture the fitted size at (x, y), the view
    // centring the picture inside it.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // A raster picture is drawn with one logical unit to one pixel of its visible part: the
    // logical size mapped onto the rectangle above (trunc of the visible size, at least 1).
    // 0 for a CGM picture.
    int scaleX = 0;
    int scaleY = 0;
};

// visibleWidth x visibleHeight (picture units) is the part of the picture to print; at 90 and
// 270 degrees the two exchange their roles. Answers 0, or 1 with nothing drawable (an empty
// visible part or an empty fitted rectangle).
int print_FitPicture(double visibleWidth, double visibleHeight, int rotation, int isCgm, int x,
                     int y, int width, int height, PrintFit* out);

// The print dialog, then one page with the picture fitted into the printable area; nothing
// without an instance, its record or its viewer window, or when the dialog is cancelled.
void inst_PrintFullPage(NPP instance);
