// Error reporting of the CGM interpreter: numbered reports with the element's class and id
// through one callback per interpreter, text messages, and the reporter that formats them
// with the texts of the "cgmerr.txt" catalog.
#pragma once

struct CgmInterpreter;

// Receives every report. For code CGM_ERR_MESSAGE the text is the message and the class and id
// are 0; for every other code the text is null.
using CgmErrorCallback = int (*)(CgmInterpreter* interp, int code, int elementClass, int elementId,
                                 const char* text);

// The codes that the interpreter itself relies on; handlers report the others by number.
enum CgmErrorCode : int {
    CGM_ERR_MESSAGE = -4,  // a text message
    CGM_ERR_NOT_CGM = -1,  // a colour reader ran out of memory
    CGM_ERR_RANGE = 1,     // MESSAGE action or CHARACTER SET LIST type out of range
    CGM_ERR_UNSUPPORTED = 6,
    CGM_ERR_NO_DATA = 27,  // no data where a parameter was expected
    CGM_ERR_STATE_NO_METAFILE = 76,
    CGM_ERR_STATE_METAFILE_DESC = 78,
    CGM_ERR_STATE_PICTURE_DESC = 79,
    CGM_ERR_STATE_PICTURE_CLOSED = 80,
    CGM_ERR_STATE_PICTURE_OPEN = 81,
    CGM_ERR_STATE_TEXT_OPEN = 83,
    CGM_ERR_SHORT_COLOUR_INDEXES = 125,
    CGM_ERR_SHORT_DIRECT_COLOURS = 126,
    CGM_ERR_SHORT_INDEXES = 127,
    CGM_ERR_SHORT_ENUMS = 128,
    CGM_ERR_SHORT_INTEGERS = 129,
    CGM_ERR_SHORT_REALS = 130,
    CGM_ERR_SHORT_VDCS = 131,
    CGM_ERR_SHORT_POINTS = 132,
    CGM_ERR_SHORT_COLOURS = 133,
    CGM_ERR_STRING = 134,
};

// Messages are cut to this many characters less the terminator.
constexpr int CGM_MESSAGE_BUFFER_SIZE = 300;
// Catalog id of an element's description: 1000 + 100 x class + id.
constexpr int CGM_ELEMENT_DESCRIPTION_BASE = 1000;

void cgm_Report(CgmInterpreter* interp, int elementClass, int elementId, int code);
void cgm_LogMessage(CgmInterpreter* interp, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// A null callback leaves the installed one.
void cgm_SetErrorCallback(CgmInterpreter* interp, CgmErrorCallback callback);
void cgm_SetVerbose(CgmInterpreter* interp, int verbose);
void cgm_InstallErrorReporter(CgmInterpreter* interp, int verbose);
int cgm_ReportError(CgmInterpreter* interp, int code, int elementClass, int elementId,
                    const char* text);
// Prints to the interpreter's logStream, only when one is set and verbose is on.
void cgm_LogPrintf(CgmInterpreter* interp, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// Loads "cgmerr.txt" from the kernel's data folder into the interpreter's catalog; 0.
int cgm_LoadErrorMessages(CgmInterpreter* interp);
