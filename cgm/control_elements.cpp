/*
 * Applies the control elements to the interpreter's attribute records. Each handler picks the
 * record to write, reads all its parameters, checks some of them, stores the result and passes the
 * values on through cgm_CallOutput with the element id less 1. An element that is refused or
 * cannot be read leaves the record as it was. The handlers answer 0 when the element was applied,
 * 1 when it was passed over and -1 to stop the run.
 */
#include "cgm/control_elements.h"

namespace {

constexpr int kControl = 3;

int elementId(const CgmInterpreter* interp) {
    return interp->cgmState->elementId;
}

// The record a control element writes: the defaults inside METAFILE DEFAULTS REPLACEMENT,
// otherwise the current record once the state check passes. Null when refused.
CgmAttributes* controlRecord(CgmInterpreter* interp, bool textOpenToo) {
    CgmState* st = interp->cgmState;
    // Tested before the state, so a defaults replacement is accepted in whatever state the
    // interpreter is, and the current record stays untouched.
    if (st->inDefaultsReplacement) return st->defaults;
    if (st->state == CGM_STATE_PICTURE_OPEN) return st->current;
    if (textOpenToo && st->state == CGM_STATE_TEXT_OPEN) return st->current;
    cgm_Report(interp, kControl, elementId(interp),
               textOpenToo ? CGM_ERR_STATE_TEXT_OPEN : CGM_ERR_STATE_PICTURE_OPEN);
    return nullptr;
}

// VDC INTEGER PRECISION, VDC REAL PRECISION and AUXILIARY COLOUR stop the run on 27.
int readFailedStopOnNoData(CgmInterpreter* interp, int code) {
    cgm_Report(interp, kControl, elementId(interp), code);
    return code == CGM_ERR_NO_DATA ? -1 : 1;
}

// TRANSPARENCY, CLIP RECTANGLE and CLIP INDICATOR stop it only on a negative code.
int readFailedStopOnFatal(CgmInterpreter* interp, int code) {
    cgm_Report(interp, kControl, elementId(interp), code);
    return code < 0 ? -1 : 1;
}

}  // namespace

void cgm_SetControlHandlers(CgmDispatchTable* table) {
    // The order is the element id: id 1 takes kHandlers[0] and id 6 takes kHandlers[5], so a new
    // handler must go in at its id's place.
    static constexpr CgmHandler kHandlers[] = {cgm_VdcIntegerPrecision, cgm_VdcRealPrecision,
                                               cgm_AuxiliaryColour,     cgm_Transparency,
                                               cgm_ClipRectangle,       cgm_ClipIndicator};
    for (int id = 1; id <= 6; ++id)
        cgm_SetDispatchEntry(table, kControl, id, kHandlers[id - 1]);
}

int cgm_VdcIntegerPrecision(CgmInterpreter* interp) {
    CgmAttributes* rec = controlRecord(interp, false);
    if (!rec) return 1;
    std::int32_t bits = 0;
    int code = cgm_ReadIntegers(interp, 1, &bits);
    if (code != 0) return readFailedStopOnNoData(interp, code);
    // Stored unchecked: the VDC readers read nothing at a width they do not know.
    rec->vdcIntegerPrecision = bits;
    CgmOutputArgs args;
    args.ints[0] = bits;
    cgm_CallOutput(interp, kControl, 0, &args);
    return 0;
}

int cgm_VdcRealPrecision(CgmInterpreter* interp) {
    CgmAttributes* rec = controlRecord(interp, false);
    if (!rec) return 1;
    std::int32_t form = 0, width = 0, fraction = 0;
    int code = cgm_ReadEnums(interp, 1, &form);
    int code2 = cgm_ReadIntegers(interp, 1, &width);
    int code3 = cgm_ReadIntegers(interp, 1, &fraction);
    // All three parameters are read in stream order whatever the earlier reads gave; the first one
    // that failed supplies the code that is reported.
    if (code == 0) code = code2;
    if (code == 0) code = code3;
    if (code != 0) return readFailedStopOnNoData(interp, code);
    if (!cgm_IsAllowedRealPrecision(interp, form, width, fraction)) {
        cgm_Report(interp, kControl, 2, 15);
        return 1;
    }
    rec->vdcRealPrecision = CgmRealPrecision{form, width, fraction};
    CgmOutputArgs args;
    args.ints[0] = form;
    args.ints[1] = width;
    args.ints[2] = fraction;
    cgm_CallOutput(interp, kControl, 1, &args);
    return 0;
}

int cgm_AuxiliaryColour(CgmInterpreter* interp) {
    CgmAttributes* rec = controlRecord(interp, true);
    if (!rec) return 1;
    // A direct colour reads no index: the stored one stays.
    ColorSpec colour = rec->auxiliaryColour;
    int code = cgm_ReadColours(interp, 1, &colour);
    // Leaves before status is written below, so the -2 that cgm_ReadColours puts there when it
    // gets no memory is kept.
    if (code < 0) return -1;
    interp->status = code;
    if (code != 0) return readFailedStopOnNoData(interp, code);
    // Only direct colours have components to check. The limits apply to the numbers as read, so
    // this must come before cgm_NormalizeColour changes the colour.
    if (rec->colourSelectionMode == 1) {
        const std::int32_t rgb[3] = {colour.red, colour.green, colour.blue};
        for (int k = 0; k < 3; ++k) {
            if (!cgm_ComponentInExtent(rgb[k], rec->colourValueMin[k], rec->colourValueMax[k])) {
                cgm_Report(interp, kControl, 3, 72);
                return 1;
            }
        }
    }
    cgm_NormalizeColour(interp, &colour);
    rec->auxiliaryColour = colour;
    CgmOutputArgs args;
    args.colour = colour;
    const std::int32_t scaled[3] = {colour.red, colour.green, colour.blue};
    // The palette index goes to the output alone: the record was stored above and keeps the index
    // it had.
    args.colour.index = cgm_FindOrAddColour(interp, scaled);
    cgm_CallOutput(interp, kControl, 2, &args);
    return 0;
}

int cgm_Transparency(CgmInterpreter* interp) {
    CgmAttributes* rec = controlRecord(interp, true);
    if (!rec) return 1;
    std::int32_t value = 0;
    int code = cgm_ReadEnums(interp, 1, &value);
    if (code != 0) return readFailedStopOnFatal(interp, code);
    // Refused before the record is written, so after a bad value the earlier transparency stays in
    // force.
    if (value != 0 && value != 1) {
        cgm_Report(interp, kControl, 4, 73);
        return 1;
    }
    rec->transparency = value;
    CgmOutputArgs args;
    args.ints[0] = value;
    cgm_CallOutput(interp, kControl, 3, &args);
    return 0;
}

int cgm_ClipRectangle(CgmInterpreter* interp) {
    CgmAttributes* rec = controlRecord(interp, false);
    if (!rec) return 1;
    CgmPoint corners[2];
    int code = cgm_ReadPoints(interp, 1, &corners[0]);
    int code2 = cgm_ReadPoints(interp, 1, &corners[1]);
    // Both corners are read before either code is looked at, and the record is written only when
    // both arrived, so it never holds half a rectangle.
    if (code == 0) code = code2;
    if (code != 0) return readFailedStopOnFatal(interp, code);
    // The corners are stored in the order of the file, without sorting: (100, 80) followed by (0,
    // 0) gives the extent {100, 80, 0, 0}.
    rec->clipRectangle = CgmExtent{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    rec->clipRectangleGiven = 1;
    CgmOutputArgs args;
    args.points[0] = corners[0];
    args.points[1] = corners[1];
    cgm_CallOutput(interp, kControl, 4, &args);
    return 0;
}

int cgm_ClipIndicator(CgmInterpreter* interp) {
    CgmAttributes* rec = controlRecord(interp, false);
    if (!rec) return 1;
    std::int32_t value = 0;
    int code = cgm_ReadEnums(interp, 1, &value);
    if (code != 0) return readFailedStopOnFatal(interp, code);
    rec->clipIndicator = value;
    CgmOutputArgs args;
    args.ints[0] = value;
    cgm_CallOutput(interp, kControl, 5, &args);
    return 0;
}
