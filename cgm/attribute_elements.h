// The handlers of the CGM attribute elements (class 5): line, marker, text, fill and edge
// attributes with their bundle indexes, the pattern table and size, the colour table and the
// aspect source flags, stored into the attribute record in use.
#pragma once

#include "cgm/interpreter.h"

// Sets the class 5 entries of the dispatch table.
void cgm_SetAttributeHandlers(CgmDispatchTable* table);

// Patterns larger than this many cells get no canvas (their cells are still read).
constexpr long long CGM_PATTERN_MAX_CELLS = 1LL << 22;
// ASPECT SOURCE FLAGS lists grow by this many pairs.
constexpr int CGM_ASF_LIST_STEP = 100;

// Slot id - 1 of class 5 gets: the bundle indexes, types, indexes and enumerations ints[0];
// widths, sizes, the expansion factor, spacing and character height reals[0]; the colours
// colour (its index the palette index of the scaled colour); CHARACTER ORIENTATION points[0]
// the up and points[1] the base vector; TEXT ALIGNMENT ints[0..1] horizontal and vertical and
// reals[0..1] the continuous values; FILL REFERENCE POINT points[0]; PATTERN SIZE points[0]
// the height and points[1] the width vector; PATTERN TABLE ints[0..3] index, columns, rows,
// local colour precision, data the pixel data (null) and canvas the pattern's canvas; COLOUR
// TABLE ints[0] the starting and ints[1] the last index, components the table from the
// starting entry on (null beyond the table); ASPECT SOURCE FLAGS count pairs in flagList
// (flag numbers) and valueList.
int cgm_LineBundleIndex(CgmInterpreter* interp);
int cgm_LineType(CgmInterpreter* interp);
int cgm_LineWidth(CgmInterpreter* interp);
int cgm_LineColour(CgmInterpreter* interp);
int cgm_MarkerBundleIndex(CgmInterpreter* interp);
int cgm_MarkerType(CgmInterpreter* interp);
int cgm_MarkerSize(CgmInterpreter* interp);
int cgm_MarkerColour(CgmInterpreter* interp);
int cgm_TextBundleIndex(CgmInterpreter* interp);
int cgm_TextFontIndex(CgmInterpreter* interp);
int cgm_TextPrecision(CgmInterpreter* interp);
int cgm_CharacterExpansionFactor(CgmInterpreter* interp);
int cgm_CharacterSpacing(CgmInterpreter* interp);
int cgm_TextColour(CgmInterpreter* interp);
int cgm_CharacterHeight(CgmInterpreter* interp);
int cgm_CharacterOrientation(CgmInterpreter* interp);
int cgm_TextPath(CgmInterpreter* interp);
int cgm_TextAlignment(CgmInterpreter* interp);
int cgm_CharacterSetIndex(CgmInterpreter* interp);
int cgm_AlternateCharacterSetIndex(CgmInterpreter* interp);
int cgm_FillBundleIndex(CgmInterpreter* interp);
int cgm_InteriorStyle(CgmInterpreter* interp);
int cgm_FillColour(CgmInterpreter* interp);
int cgm_HatchIndex(CgmInterpreter* interp);
int cgm_PatternIndex(CgmInterpreter* interp);
int cgm_EdgeBundleIndex(CgmInterpreter* interp);
int cgm_EdgeType(CgmInterpreter* interp);
int cgm_EdgeWidth(CgmInterpreter* interp);
int cgm_EdgeColour(CgmInterpreter* interp);
int cgm_EdgeVisibility(CgmInterpreter* interp);
int cgm_FillReferencePoint(CgmInterpreter* interp);
int cgm_PatternTable(CgmInterpreter* interp);
int cgm_PatternSize(CgmInterpreter* interp);
int cgm_ColourTable(CgmInterpreter* interp);
int cgm_AspectSourceFlags(CgmInterpreter* interp);
