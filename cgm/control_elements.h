// The handlers of the CGM control elements (class 3): VDC precisions, auxiliary colour,
// transparency and clipping.
#pragma once

#include "cgm/interpreter.h"

// Sets the class 3 entries of the dispatch table.
void cgm_SetControlHandlers(CgmDispatchTable* table);

// Slot id - 1 of class 3 gets: VDC INTEGER PRECISION ints[0] bits; VDC REAL PRECISION
// ints[0..2] form, width, fraction; AUXILIARY COLOUR colour (setAuxiliaryColour, its index the
// palette index of the scaled colour); TRANSPARENCY ints[0] (setTransparency); CLIP RECTANGLE
// points[0] and points[1] (setClipRectangle); CLIP INDICATOR ints[0] (setClipIndicator).
int cgm_VdcIntegerPrecision(CgmInterpreter* interp);
int cgm_VdcRealPrecision(CgmInterpreter* interp);
int cgm_AuxiliaryColour(CgmInterpreter* interp);
int cgm_Transparency(CgmInterpreter* interp);
int cgm_ClipRectangle(CgmInterpreter* interp);
int cgm_ClipIndicator(CgmInterpreter* interp);
