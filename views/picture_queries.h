// The small questions the view controller and the renderer ask about a view's current
// picture: is it a vector picture, its extent, background and palette, and its page size.
#pragma once

#include "kernel/model/attributes.h"

struct List;
struct Palette;
struct VectorPicture;
struct View;

// n counts from 1; -1 names the current picture.
int rend_IsVectorObject(const void* object);
int rend_IsVectorPictureAt(const View* view, int n);
VectorPicture* rend_GetVectorPicture(const View* view, int n);
VectorPicture* rend_GetCurrentVectorPicture(const View* view);
// Clears the four doubles; the current vector picture's VDC extent and its answer, else 0.
int rend_GetVectorExtent(const View* view, double* out);
// For n other than 0 whose picture is a vector picture; else 0 with out untouched.
int rend_GetPictureBackground(const View* view, ColorSpec* out, int n);
Palette* rend_GetVectorPalette(const View* view);
List* rend_GetOverlays(const View* view, int n);
// The share's page (millimetres) and page scale for a vector current picture.
int rend_SetVectorPageSize(View* view);
