/*
 * Carries interpreter errors to a callback and, with the built-in reporter, on to a log stream.
 * cgm_Report and cgm_LogMessage both go through the callback; cgm_ReportError turns what it
 * receives into text and hands it to cgm_LogPrintf, which writes only when a stream is set and
 * verbose is on. The catalog supplies the descriptions and must be loaded before they can appear.
 */
#include "cgm/errors.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "cgm/interpreter.h"
#include "kernel/services/message.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

constexpr const char* kClassNames[CGM_CLASSES] = {
    "from class CGM_DELIMITER, ",       "from class CGM_META_DESCRIPTOR, ",
    "from class CGM_PICT_DESCRIPTOR, ", "from class CGM_CONTROL, ",
    "from class CGM_PRIMITIVE, ",       "from class CGM_ATTRIBUTE, ",
    "from class CGM_ESCAPE, ",          "from class CGM_EXTERNAL, ",
};

// A missing entry becomes an empty string so that the %s in the callers never receives null.
const char* catalogText(const CgmInterpreter* interp, int id) {
    const char* text = msg_Lookup(interp->catalog, id);
    return text ? text : "";
}

}  // namespace

void cgm_Report(CgmInterpreter* interp, int elementClass, int elementId, int code) {
    // With no callback the report is dropped. Nothing is returned, so the caller must choose its
    // own result.
    if (!interp || !interp->errorCallback) return;
    interp->errorCallback(interp, code, elementClass, elementId, nullptr);
}

void cgm_LogMessage(CgmInterpreter* interp, const char* format, ...) {
    if (!interp || !format) return;
    char message[CGM_MESSAGE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Longer text is cut to fit the buffer, terminator included; a formatting failure sends an
    // empty message.
    if (n < 0) message[0] = '\0';
    if (interp->errorCallback) interp->errorCallback(interp, CGM_ERR_MESSAGE, 0, 0, message);
}

void cgm_SetErrorCallback(CgmInterpreter* interp, CgmErrorCallback callback) {
    // A null callback is ignored, so this cannot remove the one already set.
    if (interp && callback) interp->errorCallback = callback;
}

void cgm_SetVerbose(CgmInterpreter* interp, int verbose) {
    if (interp) interp->verbose = verbose;
}

void cgm_InstallErrorReporter(CgmInterpreter* interp, int verbose) {
    cgm_SetVerbose(interp, verbose);
    cgm_SetErrorCallback(interp, cgm_ReportError);
}

int cgm_ReportError(CgmInterpreter* interp, int code, int elementClass, int elementId,
                    const char* text) {
    if (!interp) return 0;
    switch (code) {
        case CGM_ERR_MESSAGE:
            if (text) cgm_LogPrintf(interp, "%s", text);
            return 0;
        case -2:
        case -3:
            return 0;
        case CGM_ERR_NOT_CGM:
            cgm_LogPrintf(interp, "   CGM ERROR: Not a valid CGM file.\n");
            return 0;
        case CGM_ERR_UNSUPPORTED:
            cgm_LogPrintf(interp, "ERROR (%d/%d): Invalid CGM element.\n", elementClass, elementId);
            return 0;
        default:
            break;
    }
    cgm_LogPrintf(interp, "ERROR (%d/%d) ", elementClass, elementId);
    // Without a catalog the entry is only the class and id, ended by a newline.
    if (!interp->catalog) {
        cgm_LogPrintf(interp, "\n");
        return 0;
    }
    if (elementClass >= 0 && elementClass < CGM_CLASSES)
        cgm_LogPrintf(interp, "%s", kClassNames[elementClass]);
    // 1000 + 100 x class + id, as the catalog numbers element descriptions.
    int elementEntry = (elementClass * 4 + 40) * 25 + elementId;
    // The first lookup describes the element, the second the error. Class 1, id 11 gives (1 * 4 +
    // 40) * 25 + 11 = 1111.
    cgm_LogPrintf(interp, "Error description: %s\n\n", catalogText(interp, elementEntry));
    cgm_LogPrintf(interp, "Error description: %s\n\n", catalogText(interp, code));
    return 0;
}

void cgm_LogPrintf(CgmInterpreter* interp, const char* format, ...) {
    if (!interp || !format || !interp->logStream || !interp->verbose) return;
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        // The extra byte holds the terminator, which is not written to the stream.
        std::vector<char> text(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        strm_Write(text.data(), 1, static_cast<std::size_t>(n), interp->logStream);
    }
    va_end(again);
}

int cgm_LoadErrorMessages(CgmInterpreter* interp) {
    if (!interp) return 0;
    char* folder = path_GetDataFolder();
    if (!folder) return 0;
    char* path = path_JoinNew(folder, "cgmerr.txt");
    str_Free(folder);
    if (!path) return 0;
    // Failures before this point leave the catalog untouched, and the result is 0 either way.
    interp->catalog = msg_LoadCatalog(path);
    str_Free(path);
    return 0;
}
