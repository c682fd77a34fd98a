// Drawing text elements: the element's block turned into device space with its alignment
// resolved, then drawn run by run through the driver's string or CGM text slots, character by
// character through its device text slot, or as stroke and outline glyphs where it cannot.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

struct ElementAttributes;
struct Font;
struct OutputDevice;
struct Primitive;
struct RenderState;
struct TextBlock;
struct VectorPicture;
struct View;

// Nothing unless the primitive is a PRIM_QUAD (the text's outline box); answers 0.
int rend_DrawTextElement(View* view, OutputDevice* device, VectorPicture* picture,
                         Primitive* primitive, ElementAttributes* attributes, const double* rect,
                         RenderState* state);
// A block in picture units; 1 when no device block could be made, else 0.
int rend_DrawText(OutputDevice* device, TextBlock* block, RenderState* state, View* view);
// The device-space copy of a block, its position moved to the aligned start point and its
// alignment fixed to its path's own (tblk_Destroy it); null when memory runs out. fontOverride,
// when given, replaces every run's font; kerning and hookFlag are handed to the layout.
TextBlock* rend_MakeDeviceBlock(OutputDevice* device, const TextBlock* block, Font* fontOverride,
                                std::int32_t kerning, std::int32_t* hookFlag);
// DRV_PREPARE_FONT; the font's device flag is 1 when it answered 0. Its answer, 1 for a null
// font or an empty slot.
int rend_PrepareFont(OutputDevice* device, Font* font, View* view);
int rend_PrepareRunFonts(OutputDevice* device, const TextBlock* block, View* view);

// How the characters of a run are laid out on the device.
struct TextLine {
    double lineHeight = 0.0;    // one line of the block, in pixels
    double advanceAngle = 0.0;  // the direction characters follow each other
};

// The characters of one run from *position, which is left after the last one. advances (one
// per byte, or null) are the run's measured advances.
int rend_DrawRunCharacters(OutputDevice* device, const char* text, Point* position,
                           RenderState* state, int deviceTextAllowed, const double* advances,
                           View* view, const TextLine& line);
// One character of the state's font as strokes (filled outlines for outline fonts) at the
// position, drawn with the stroke state; answers its advance along the base line.
double rend_DrawStrokeGlyph(OutputDevice* device, int character, const Point* position,
                            double height, RenderState* state, View* view);
