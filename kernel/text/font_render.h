// Drawing text with fonts: one character of a font as a point list at a given size, path and
// angle, the advance it takes, and the extents of a whole string, with the device draw hook
// standing in for the kernel's glyphs when a device has one.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"
#include "kernel/text/font.h"

// Text paths (the CGM TEXT PATH values).
constexpr int FONT_PATH_RIGHT = 0;
constexpr int FONT_PATH_LEFT = 1;
constexpr int FONT_PATH_UP = 2;
constexpr int FONT_PATH_DOWN = 3;

// The character's points (the caller frees them with mem_Free) or null; count is set to 0
// first. Points whose x is -64 are markers.
Point* font_RenderText(Font* font, int ch, std::int32_t* count, double angle, int p4, int p5,
                       int kerning, int path, double width, double height, double* advX,
                       double* advY, double expansion);
int font_RenderTextHooked(Font* font, int ch, double angle, int p4, int p5, int kerning, int path,
                          double width, double height, double* advX, double* advY, int noHook,
                          double expansion);
int font_LayoutString(Font* font, const char* text, double angle, int p4, int p5, int kerning,
                      int path, double width, double height, double* extentW, double* extentH,
                      int noHook, double* advances, double expansion);

Point* font_RenderStrokeChar(Font* font, int ch, std::int32_t* count, double angle, int p4, int p5,
                             int kerning, int path, double width, double height, double* advX,
                             double* advY, double expansion, int draw, int noRotation);
Point* font_RenderOutlineChar(Font* font, int ch, std::int32_t* count, double angle, int p4, int p5,
                              int kerning, int path, double width, double height, double* advX,
                              double* advY, double expansion, int draw, int noRotation);
