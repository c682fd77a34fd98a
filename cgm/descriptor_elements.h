// The handlers of the CGM delimiter (class 0), metafile descriptor (class 1) and picture
// descriptor (class 2) elements: the metafile state machine, precisions, lists and picture
// modes and extents.
#pragma once

#include "cgm/interpreter.h"

// Sets the class 0, 1 and 2 entries of the dispatch table.
void cgm_SetDescriptorHandlers(CgmDispatchTable* table);

// Class 0: delimiters. Output slots 0 to 4 of class 0: beginMetafile (text: the name or null),
// endMetafile, beginPicture (text: the identifier or null), beginPictureBody, endPicture.
int cgm_NoOp(CgmInterpreter* interp);
int cgm_BeginMetafile(CgmInterpreter* interp);
int cgm_EndMetafile(CgmInterpreter* interp);
int cgm_BeginPicture(CgmInterpreter* interp);
int cgm_BeginPictureBody(CgmInterpreter* interp);
int cgm_EndPicture(CgmInterpreter* interp);

// Class 1: metafile descriptor; they write the default record. Slot id - 1 of class 1 gets:
// ints[0] the version, type, bits or value; REAL PRECISION ints[0..2] form, width, fraction;
// METAFILE DESCRIPTION text; COLOUR VALUE EXTENT components (minimum then maximum, six);
// FONT LIST and CHARACTER SET LIST list; METAFILE ELEMENT LIST no arguments.
int cgm_MetafileVersion(CgmInterpreter* interp);
int cgm_MetafileDescription(CgmInterpreter* interp);
int cgm_VdcType(CgmInterpreter* interp);
int cgm_IntegerPrecision(CgmInterpreter* interp);
int cgm_RealPrecision(CgmInterpreter* interp);
int cgm_IndexPrecision(CgmInterpreter* interp);
int cgm_ColourPrecision(CgmInterpreter* interp);
int cgm_ColourIndexPrecision(CgmInterpreter* interp);
int cgm_MaximumColourIndex(CgmInterpreter* interp);
int cgm_ColourValueExtent(CgmInterpreter* interp);
int cgm_MetafileElementList(CgmInterpreter* interp);
int cgm_FontList(CgmInterpreter* interp);
int cgm_CharacterSetList(CgmInterpreter* interp);
int cgm_CharacterCodingAnnouncer(CgmInterpreter* interp);

// Class 2: picture descriptor; they write the record in use. Slot id - 1 of class 2 gets:
// SCALING MODE ints[0] mode, reals[0] factor; the modes ints[0]; VDC EXTENT points[0] and
// points[1]; BACKGROUND COLOUR components (three).
int cgm_ScalingMode(CgmInterpreter* interp);
int cgm_ColourSelectionMode(CgmInterpreter* interp);
int cgm_LineWidthMode(CgmInterpreter* interp);
int cgm_MarkerSizeMode(CgmInterpreter* interp);
int cgm_EdgeWidthMode(CgmInterpreter* interp);
int cgm_VdcExtent(CgmInterpreter* interp);
int cgm_BackgroundColour(CgmInterpreter* interp);
