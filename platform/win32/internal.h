// What the two halves of the Windows stand-in ask of each other (window pixels for device
// contexts, window DCs for GetDC and BeginPaint), and the failure points of the control
// interface.
#pragma once

#include <cairo.h>

#include "platform/win32/include/windef.h"

// Provided by the window code: the client area's pixels, a CAIRO_FORMAT_RGB24 image surface owned
// by the window (B, G, R, x per pixel, as a 32-bit DIB), or null when hwnd is not a window. The
// surface may be replaced when the window is resized; a window DC asks again at every drawing call.
// Declared weak so that the drawing code links while no window code is present.
__attribute__((weak)) cairo_surface_t* win32_WindowSurface(HWND hwnd);

// Provided by the drawing code for GetDC, GetWindowDC and BeginPaint: a DC on a window's client
// area in its default state, and its release (ReleaseDC, EndPaint). gdi_ReleaseWindowDC answers 1
// when hdc was a window DC and is now freed, else 0.
HDC gdi_CreateWindowDC(HWND hwnd);
int gdi_ReleaseWindowDC(HDC hdc);

// Limits every later drawing on a window DC to `rect` (client pixels), whatever clip the caller
// selects afterwards; BeginPaint gives it the update rectangle. Null removes the limit.
void gdi_SetSystemClip(HDC hdc, const RECT* rect);

// The display: 32 bits, or 8 bits with a system palette; the screen in pixels and millimetres.
int gdi_DisplayDepth();
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
constexpr int kScreenWidthMM = 320;
constexpr int kScreenHeightMM = 240;
constexpr int kScreenDpi = 96;

// A failure point: answers true when the control interface asked the call `name` to fail and this
// is the call it named (every call counts, failed or not). Either half may use it.
bool win32_CallFails(const char* name);
