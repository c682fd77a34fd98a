// The handlers of the CGM escape (class 6) and external (class 7) elements: ESCAPE, MESSAGE and
// APPLICATION DATA, read and handed to the output table without a meaning of their own.
#pragma once

#include "cgm/interpreter.h"

// Sets the class 6 and 7 entries of the dispatch table.
void cgm_SetEscapeHandlers(CgmDispatchTable* table);

// Slot 0 of class 6 (doEscape) gets ints[0] the identifier and text the data record (null
// when empty); slot 0 of class 7 (doMessage) ints[0] the action flag and text the message;
// slot 1 of class 7 (doApplicationData) ints[0] the identifier and text the data record.
int cgm_Escape(CgmInterpreter* interp);
int cgm_Message(CgmInterpreter* interp);
int cgm_ApplicationData(CgmInterpreter* interp);
