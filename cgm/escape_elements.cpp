/*
 * Reads the parameters of three elements and passes them on to the output slots. The handlers are
 * thin calls of readAndCall, which reads one number and one string, reports a failed read and
 * otherwise calls cgm_CallOutput. cgm_SetEscapeHandlers enters them in the dispatch table, through
 * which cgm_ExecuteElement reaches them.
 */
#include "cgm/escape_elements.h"

namespace {

constexpr int kEscape = 6;
constexpr int kExternal = 7;

int refused(CgmInterpreter* interp, int cls, int id, int code) {
    cgm_Report(interp, cls, id, code);
    // A negative code ends the run; a positive one drops just this element.
    return code < 0 ? -1 : 1;
}

// An integer or enumeration, then a string, handed to one slot.
int readAndCall(CgmInterpreter* interp, int cls, int id, int slot, bool enumerated,
                bool checkAction) {
    std::int32_t value = 0;
    int code = enumerated ? cgm_ReadEnums(interp, 1, &value) : cgm_ReadIntegers(interp, 1, &value);
    if (code != 0) return refused(interp, cls, id, code);
    if (checkAction && value != 0 && value != 1) return refused(interp, cls, id, CGM_ERR_RANGE);
    CgmString text;
    code = cgm_ReadString(interp, &text);
    if (code != 0) {
        cgm_FreeString(&text);
        return refused(interp, cls, id, code);
    }
    CgmOutputArgs args;
    args.ints[0] = value;
    args.text = text.text;
    cgm_CallOutput(interp, cls, slot, &args);
    // args.text pointed into this string, so a slot must copy what it wants to keep.
    cgm_FreeString(&text);
    return 0;
}

}  // namespace

void cgm_SetEscapeHandlers(CgmDispatchTable* table) {
    cgm_SetDispatchEntry(table, kEscape, 1, cgm_Escape);
    cgm_SetDispatchEntry(table, kExternal, 1, cgm_Message);
    cgm_SetDispatchEntry(table, kExternal, 2, cgm_ApplicationData);
}

int cgm_Escape(CgmInterpreter* interp) {
    return readAndCall(interp, kEscape, 1, 0, false, false);
}

int cgm_Message(CgmInterpreter* interp) {
    return readAndCall(interp, kExternal, 1, 0, true, true);
}

int cgm_ApplicationData(CgmInterpreter* interp) {
    return readAndCall(interp, kExternal, 2, 1, false, false);
}
