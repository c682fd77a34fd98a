/*
 * Reads the parameters of line, marker, text, fill and edge attribute elements, checks them,
 * stores them in an attribute record and passes them to an output routine. A handler first asks
 * attributeRecord for the record to write, then reads, validates, stores and finally calls the
 * output slot, so a refused element reaches no output routine. Results follow one scheme: 0 for
 * done, 1 for an element given up, -1 to stop the run. Order within the metafile matters: aspect
 * source flags and the selected bundle decide, at the moment a value arrives, whether it goes to a
 * bundle entry or to the record's individual field.
 */
#include "cgm/attribute_elements.h"

#include <climits>
#include <initializer_list>

#include "cgm/decode.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"

namespace {

// Error reports, output slots and dispatch entries all take this class number, so the three stay
// in step.
constexpr int kAttribute = 5;

// The id comes from the shared state, not from the handler, so reports and output slots follow
// whichever element is current there.
int elementId(const CgmInterpreter* interp) {
    return interp->cgmState->elementId;
}

void report(CgmInterpreter* interp, int code) {
    cgm_Report(interp, kAttribute, elementId(interp), code);
}

// The record an attribute element writes: the defaults inside METAFILE DEFAULTS REPLACEMENT,
// otherwise the current record once the state check passes (text attributes also take the
// text-open state). Null when refused.
CgmAttributes* attributeRecord(CgmInterpreter* interp, bool textOpenToo = false) {
    // Defaults replacement is tested first, so inside it the picture state plays no part and
    // nothing is reported. A null result has already been reported; callers just return 1, before
    // reading any parameter.
    CgmState* st = interp->cgmState;
    if (st->inDefaultsReplacement) return st->defaults;
    if (st->state == CGM_STATE_PICTURE_OPEN) return st->current;
    if (textOpenToo && st->state == CGM_STATE_TEXT_OPEN) return st->current;
    report(interp, textOpenToo ? CGM_ERR_STATE_TEXT_OPEN : CGM_ERR_STATE_PICTURE_OPEN);
    return nullptr;
}

// The general rule for a failed read: 1 for a positive code, -1 for a negative one.
int readFailed(CgmInterpreter* interp, int code) {
    // The code is reported as it came from the reader; only its sign decides the result, so 0 must
    // not be passed in, as it would be reported and turned into 1.
    report(interp, code);
    return code < 0 ? -1 : 1;
}

// The rule of the elements that stop the run when the data ran out.
int readFailedStopOnNoData(CgmInterpreter* interp, int code) {
    report(interp, code);
    // Differs from readFailed in one case: CGM_ERR_NO_DATA gives -1 whatever its sign. Other
    // positive codes still give 1.
    return code == CGM_ERR_NO_DATA || code < 0 ? -1 : 1;
}

void callSlot(CgmInterpreter* interp, CgmOutputArgs& args) {
    // Element ids start at 1 and output slots at 0, hence the subtraction: LINE WIDTH is element 3
    // and uses slot 2.
    cgm_CallOutput(interp, kAttribute, elementId(interp) - 1, &args);
}

// Callers put the read calls themselves in the braces. The language evaluates them left to right
// and completes them all before this function runs, so parameters are taken in file order and a
// failed read does not stop the later ones. Codes {0, 7, 0} give 7.
int firstFailure(std::initializer_list<int> codes) {
    for (int c : codes)
        if (c != 0) return c;
    return 0;
}

bool bundled(const CgmAttributes* rec, int asf) {
    // Any non-zero source counts as bundled; 0 means the individual field.
    return cgm_GetAspectSource(rec, asf) != 0;
}

// Stores a value into the selected bundle entry when its aspect source flag is set, else into
// the individual field. A bundle index outside the table drops a bundled value.
template <class Bundle, class T>
void storeFlagged(CgmAttributes* rec, int asf, Bundle* entry, T Bundle::*bundleField,
                  T CgmAttributes::*field, const T& value) {
    // The flag is looked up at the time of the store, so a later flag change does not move a value
    // already written. T is deduced from both member pointers and the value, so all three must
    // have exactly the same type or the call does not compile.
    if (bundled(rec, asf)) {
        // A null entry skips the store silently; the calling handler still goes on to the output
        // slot and returns 0.
        if (entry) entry->*bundleField = value;
    } else {
        rec->*field = value;
    }
}

// Widths and sizes: the scaled field in mode 1, the absolute one otherwise.
template <class Bundle>
void storeSize(CgmAttributes* rec, int asf, int mode, Bundle* entry, double Bundle::*absolute,
               double Bundle::*scaled, double CgmAttributes::*absoluteField,
               double CgmAttributes::*scaledField, double value) {
    // Only one of the two fields is written and the other keeps its earlier value. With mode 1, an
    // individual source and value 2.5, the record's scaled field becomes 2.5 and its absolute
    // field is untouched.
    if (mode == 1)
        storeFlagged(rec, asf, entry, scaled, scaledField, value);
    else
        storeFlagged(rec, asf, entry, absolute, absoluteField, value);
}

// Reads one colour, resolves and scales it and gives it the palette index of the scaled
// colour. 0, or the element's result when the read failed.
int readColour(CgmInterpreter* interp, ColorSpec* out, bool stopOnNoData) {
    ColorSpec colour;
    int code = cgm_ReadColours(interp, 1, &colour);
    if (code < 0) return -1;  // the reader set the fatal status
    // The status is also set on success, which writes 0 over an earlier positive code.
    interp->status = code;
    if (code != 0)
        return stopOnNoData ? readFailedStopOnNoData(interp, code) : readFailed(interp, code);
    // Scaling has to come before the palette lookup, since the index must belong to the scaled
    // colour. The output parameter is written only at the end, so a failed read leaves the
    // caller's colour alone.
    cgm_NormalizeColour(interp, &colour);
    const std::int32_t rgb[3] = {colour.red, colour.green, colour.blue};
    // This replaces whatever index the reader left in the colour: from here on it is a palette
    // index, not the colour index named in the metafile.
    colour.index = cgm_FindOrAddColour(interp, rgb);
    *out = colour;
    return 0;
}

// A bundle index element.
int bundleIndexElement(CgmInterpreter* interp, bool textOpenToo,
                       void (*select)(CgmAttributes*, int)) {
    // The text-open state is accepted only for the text bundle; the other bundle index handlers
    // pass false.
    CgmAttributes* rec = attributeRecord(interp, textOpenToo);
    if (!rec) return 1;
    std::int32_t index = 0;
    int code = cgm_ReadIndexes(interp, 1, &index);
    if (code != 0) return readFailed(interp, code);
    // The selection lives in the record, and later elements fetch the chosen entry from it. A
    // bundle index therefore has to come before the bundled values meant for that entry.
    select(rec, index);
    CgmOutputArgs args;
    args.ints[0] = index;
    callSlot(interp, args);
    return 0;
}

// LINE, MARKER and EDGE TYPE: negative (private) types are accepted, else 1 to 5.
template <class Bundle>
int typeElement(CgmInterpreter* interp, int badCode, int asf, Bundle* (*selected)(CgmAttributes*),
                std::int32_t Bundle::*bundleField, std::int32_t CgmAttributes::*field) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    std::int32_t type = 0;
    int code = cgm_ReadIndexes(interp, 1, &type);
    if (code != 0) return readFailed(interp, code);
    // With negatives let through, the remaining test refuses 0 and anything above 5: -3 and 5
    // pass, 0 and 6 do not. A refused type leaves the record as it was.
    if (type >= 0 && (type < 1 || type > 5)) {
        report(interp, badCode);
        return 1;
    }
    // The selected entry is fetched whatever the flag says; storeFlagged ignores it when the
    // source is individual.
    storeFlagged(rec, asf, selected(rec), bundleField, field, type);
    CgmOutputArgs args;
    args.ints[0] = type;
    callSlot(interp, args);
    return 0;
}

// LINE WIDTH, MARKER SIZE and EDGE WIDTH, read as the record's width or size mode says (scaled or
// absolute).
template <class Bundle>
int sizeElement(CgmInterpreter* interp, int negativeCode, int asf,
                std::int32_t CgmAttributes::*mode, Bundle* (*selected)(CgmAttributes*),
                double Bundle::*absolute, double Bundle::*scaled,
                double CgmAttributes::*absoluteField, double CgmAttributes::*scaledField) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    double value = 0.0;
    // The mode from the record decides how the number is read, and the same mode picks the field
    // further down, so a value read as scaled is also stored as scaled.
    int code = cgm_ReadSize(interp, 1, &value, rec->*mode);
    // Here code 1 from the reader stands for a negative size and is reported under the element's
    // own number. The test must come before the general one, which would catch 1 as well and
    // report it unchanged.
    if (code == 1) {
        report(interp, negativeCode);
        return 1;
    }
    if (code != 0) return readFailed(interp, code);
    storeSize(rec, asf, rec->*mode, selected(rec), absolute, scaled, absoluteField, scaledField,
              value);
    CgmOutputArgs args;
    // The slot receives the bare number; the arguments do not say whether it is scaled or
    // absolute.
    args.reals[0] = value;
    callSlot(interp, args);
    return 0;
}

// LINE, MARKER, TEXT, FILL and EDGE COLOUR.
template <class Bundle>
int colourElement(CgmInterpreter* interp, bool textOpenToo, bool stopOnNoData, int asf,
                  Bundle* (*selected)(CgmAttributes*), ColorSpec Bundle::*bundleField,
                  ColorSpec CgmAttributes::*field) {
    // Shared by five handlers that differ in two switches: text alone is accepted in the text-open
    // state, and fill and edge alone stop the run when the data ran out.
    CgmAttributes* rec = attributeRecord(interp, textOpenToo);
    if (!rec) return 1;
    ColorSpec colour;
    int result = readColour(interp, &colour, stopOnNoData);
    // readColour has already dealt with the failure, so its 1 or -1 is handed on without a second
    // report.
    if (result != 0) return result;
    storeFlagged(rec, asf, selected(rec), bundleField, field, colour);
    CgmOutputArgs args;
    // The slot gets the same scaled colour that was stored, with its palette index.
    args.colour = colour;
    callSlot(interp, args);
    return 0;
}

// An enumeration or index in [low, high], stored into one field without a flag.
int rangeElement(CgmInterpreter* interp, bool textOpenToo, bool enumerated, int low, int high,
                 int badCode, std::int32_t CgmAttributes::*field) {
    CgmAttributes* rec = attributeRecord(interp, textOpenToo);
    if (!rec) return 1;
    std::int32_t value = 0;
    // Enumerations and indexes are coded separately in the metafile, so the flag must match the
    // element's parameter type or the wrong reader consumes the data.
    int code = enumerated ? cgm_ReadEnums(interp, 1, &value) : cgm_ReadIndexes(interp, 1, &value);
    if (code != 0) return readFailed(interp, code);
    // Both ends are allowed: TEXT PATH with limits 0 and 3 accepts 3 and refuses 4, keeping the
    // earlier value.
    if (value < low || value > high) {
        report(interp, badCode);
        return 1;
    }
    rec->*field = value;
    CgmOutputArgs args;
    args.ints[0] = value;
    callSlot(interp, args);
    return 0;
}

// The 8-bit canvas of a pattern (one reference, its creator's), with the
// interpreter's palette or a palette of its own; null when it cannot be made.
Canvas* newPatternCanvas(CgmInterpreter* interp, std::int32_t columns, std::int32_t rows) {
    // One factor is widened before multiplying, because 65536 by 65536 would overflow 32 bits. The
    // limit itself is allowed: 2048 by 2048 is exactly 4194304 cells and passes, 2048 by 2049 does
    // not.
    if (columns < 1 || rows < 1 || static_cast<long long>(columns) * rows > CGM_PATTERN_MAX_CELLS)
        return nullptr;
    Canvas* canvas = canvas_Create(columns, rows, 8);
    if (!canvas) return nullptr;
    if (cgm_AttachCellPalette(interp, canvas) != 0) {
        // Nobody else holds the new canvas yet, so it has to be released here or it would leak.
        canvas_Release(canvas);
        return nullptr;
    }
    return canvas;
}

// Checks the components one by one against the record's own minimum and maximum for that
// component; a single one outside refuses the colour.
bool withinExtent(const CgmAttributes* rec, const std::int32_t* rgb) {
    for (int k = 0; k < 3; ++k)
        if (!cgm_ComponentInExtent(rgb[k], rec->colourValueMin[k], rec->colourValueMax[k]))
            return false;
    return true;
}

// Room for n more pairs in the two lists of ASPECT SOURCE FLAGS; false when out of memory.
bool growPairs(std::int32_t** flags, std::int32_t** values, int count, int* capacity) {
    // One capacity serves both lists, so they must always grow together. Starting from 0 it goes
    // to 100 on the first pair and to 200 on the 101st.
    if (count < *capacity) return true;
    // The limit is compared by subtraction, before the addition, so the int sum below cannot
    // overflow.
    if (*capacity > INT_MAX - CGM_ASF_LIST_STEP) return false;
    const int grown = *capacity + CGM_ASF_LIST_STEP;
    const std::size_t cap = static_cast<std::size_t>(CGM_SCRATCH_MAX);
    auto* f = static_cast<std::int32_t*>(
        mem_AllocArray(static_cast<std::size_t>(grown), sizeof(std::int32_t), cap));
    auto* v = static_cast<std::int32_t*>(
        mem_AllocArray(static_cast<std::size_t>(grown), sizeof(std::int32_t), cap));
    // Both new arrays are needed. If either is missing, the old lists and the capacity stay as
    // they were, and the caller still owns and frees them.
    if (!f || !v) {
        mem_Free(f);
        mem_Free(v);
        return false;
    }
    // Only the pairs in use are copied; the slots after them hold no meaningful value until the
    // caller fills them.
    for (int i = 0; i < count; ++i) {
        f[i] = (*flags)[i];
        v[i] = (*values)[i];
    }
    // The old arrays may go only now that their contents are copied; the caller's pointers are
    // then moved to the new ones.
    mem_Free(*flags);
    mem_Free(*values);
    *flags = f;
    *values = v;
    *capacity = grown;
    return true;
}

}  // namespace

void cgm_SetAttributeHandlers(CgmDispatchTable* table) {
    // Position decides the element: the entry at place n handles element n + 1. Swapping two names
    // would send both elements to the wrong handler.
    static constexpr CgmHandler kHandlers[] = {
        cgm_LineBundleIndex,    cgm_LineType,
        cgm_LineWidth,          cgm_LineColour,
        cgm_MarkerBundleIndex,  cgm_MarkerType,
        cgm_MarkerSize,         cgm_MarkerColour,
        cgm_TextBundleIndex,    cgm_TextFontIndex,
        cgm_TextPrecision,      cgm_CharacterExpansionFactor,
        cgm_CharacterSpacing,   cgm_TextColour,
        cgm_CharacterHeight,    cgm_CharacterOrientation,
        cgm_TextPath,           cgm_TextAlignment,
        cgm_CharacterSetIndex,  cgm_AlternateCharacterSetIndex,
        cgm_FillBundleIndex,    cgm_InteriorStyle,
        cgm_FillColour,         cgm_HatchIndex,
        cgm_PatternIndex,       cgm_EdgeBundleIndex,
        cgm_EdgeType,           cgm_EdgeWidth,
        cgm_EdgeColour,         cgm_EdgeVisibility,
        cgm_FillReferencePoint, cgm_PatternTable,
        cgm_PatternSize,        cgm_ColourTable,
        cgm_AspectSourceFlags};
    // Catches a handler added or dropped without changing the loop bound; it cannot notice a wrong
    // order.
    static_assert(sizeof kHandlers / sizeof kHandlers[0] == 35);
    for (int id = 1; id <= 35; ++id)
        cgm_SetDispatchEntry(table, kAttribute, id, kHandlers[id - 1]);
}

// ---- Line ----

int cgm_LineBundleIndex(CgmInterpreter* interp) {
    return bundleIndexElement(interp, false, cgm_SelectLineBundle);
}

// Code 92 is reported for a type of 0 or above 5.
int cgm_LineType(CgmInterpreter* interp) {
    return typeElement(interp, 92, ASF_LINE_TYPE, cgm_SelectedLineBundle, &CgmLineBundle::lineType,
                       &CgmAttributes::lineType);
}

// Code 94 is reported for a negative width. Mode and both pairs of fields must all belong to the
// line, as the compiler would accept another attribute's members of the same type.
int cgm_LineWidth(CgmInterpreter* interp) {
    return sizeElement(interp, 94, ASF_LINE_WIDTH, &CgmAttributes::lineWidthMode,
                       cgm_SelectedLineBundle, &CgmLineBundle::widthAbsolute,
                       &CgmLineBundle::widthScaled, &CgmAttributes::lineWidthAbsolute,
                       &CgmAttributes::lineWidthScaled);
}

int cgm_LineColour(CgmInterpreter* interp) {
    return colourElement(interp, false, false, ASF_LINE_COLOUR, cgm_SelectedLineBundle,
                         &CgmLineBundle::colour, &CgmAttributes::lineColour);
}

// ---- Marker ----

int cgm_MarkerBundleIndex(CgmInterpreter* interp) {
    return bundleIndexElement(interp, false, cgm_SelectMarkerBundle);
}

int cgm_MarkerType(CgmInterpreter* interp) {
    return typeElement(interp, 107, ASF_MARKER_TYPE, cgm_SelectedMarkerBundle,
                       &CgmMarkerBundle::markerType, &CgmAttributes::markerType);
}

// Follows the path of the line width, with the marker's own size mode choosing between the
// absolute and scaled fields.
int cgm_MarkerSize(CgmInterpreter* interp) {
    return sizeElement(interp, 109, ASF_MARKER_SIZE, &CgmAttributes::markerSizeMode,
                       cgm_SelectedMarkerBundle, &CgmMarkerBundle::sizeAbsolute,
                       &CgmMarkerBundle::sizeScaled, &CgmAttributes::markerSizeAbsolute,
                       &CgmAttributes::markerSizeScaled);
}

int cgm_MarkerColour(CgmInterpreter* interp) {
    return colourElement(interp, false, false, ASF_MARKER_COLOUR, cgm_SelectedMarkerBundle,
                         &CgmMarkerBundle::colour, &CgmAttributes::markerColour);
}

// ---- Text ----

int cgm_TextBundleIndex(CgmInterpreter* interp) {
    return bundleIndexElement(interp, true, cgm_SelectTextBundle);
}

// Written out instead of using rangeElement because the value is subject to an aspect source flag
// and has a lower limit only.
int cgm_TextFontIndex(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    std::int32_t index = 0;
    int code = cgm_ReadIndexes(interp, 1, &index);
    if (code != 0) {
        // The report names a fixed code in place of the reader's; the reader's sign still decides
        // between 1 and -1.
        report(interp, CGM_ERR_SHORT_INDEXES);
        return code < 0 ? -1 : 1;
    }
    // Index 0 is accepted, and no upper limit is applied here.
    if (index < 0) {
        report(interp, 99);
        return 1;
    }
    storeFlagged(rec, ASF_TEXT_FONT_INDEX, cgm_SelectedTextBundle(rec), &CgmTextBundle::fontIndex,
                 &CgmAttributes::textFontIndex, index);
    CgmOutputArgs args;
    args.ints[0] = index;
    callSlot(interp, args);
    return 0;
}

int cgm_TextPrecision(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    std::int32_t precision = 0;
    int code = cgm_ReadEnums(interp, 1, &precision);
    if (code != 0) {
        report(interp, CGM_ERR_SHORT_ENUMS);
        return code < 0 ? -1 : 1;
    }
    // Accepts 0, 1 and 2; anything else leaves the stored precision unchanged.
    if (precision < 0 || precision > 2) {
        report(interp, 100);
        return 1;
    }
    storeFlagged(rec, ASF_TEXT_PRECISION, cgm_SelectedTextBundle(rec), &CgmTextBundle::precision,
                 &CgmAttributes::textPrecision, precision);
    CgmOutputArgs args;
    args.ints[0] = precision;
    callSlot(interp, args);
    return 0;
}

int cgm_CharacterExpansionFactor(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    double factor = 0.0;
    int code = cgm_ReadReals(interp, 1, &factor);
    if (code != 0) return readFailed(interp, code);
    // Fetched before the check because both the refused and the accepted path store through it.
    CgmTextBundle* entry = cgm_SelectedTextBundle(rec);
    // Unlike most refusals here, this one changes the record: a factor of 0 or -0.5 is reported
    // and 1.0 is stored in its place, in the bundle or the field as the flag says. The output slot
    // is not called.
    if (factor <= 0.0) {
        report(interp, 119);
        storeFlagged(rec, ASF_CHARACTER_EXPANSION, entry, &CgmTextBundle::expansion,
                     &CgmAttributes::characterExpansion, 1.0);
        return 1;
    }
    storeFlagged(rec, ASF_CHARACTER_EXPANSION, entry, &CgmTextBundle::expansion,
                 &CgmAttributes::characterExpansion, factor);
    CgmOutputArgs args;
    args.reals[0] = factor;
    callSlot(interp, args);
    return 0;
}

int cgm_CharacterSpacing(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    double spacing = 0.0;
    int code = cgm_ReadReals(interp, 1, &spacing);
    if (code != 0) return readFailed(interp, code);
    // Spacing may have any sign, so there is no range check between read and store.
    storeFlagged(rec, ASF_CHARACTER_SPACING, cgm_SelectedTextBundle(rec), &CgmTextBundle::spacing,
                 &CgmAttributes::characterSpacing, spacing);
    CgmOutputArgs args;
    args.reals[0] = spacing;
    callSlot(interp, args);
    return 0;
}

int cgm_TextColour(CgmInterpreter* interp) {
    return colourElement(interp, true, false, ASF_TEXT_COLOUR, cgm_SelectedTextBundle,
                         &CgmTextBundle::colour, &CgmAttributes::textColour);
}

int cgm_CharacterHeight(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    double height = 0.0;
    int code = cgm_ReadVdcs(interp, 1, &height);
    if (code != 0) return readFailed(interp, code);
    // Zero is a valid height; only a negative one is refused. The height has no aspect source
    // flag, so it goes straight into the record.
    if (height < 0.0) {
        report(interp, 105);
        return 1;
    }
    rec->characterHeight = height;
    CgmOutputArgs args;
    args.reals[0] = height;
    callSlot(interp, args);
    return 0;
}

int cgm_CharacterOrientation(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    // File order is up x, up y, base x, base y. The values go through a local array, so the
    // record's vectors change only when all four reads succeeded.
    int code = firstFailure({cgm_ReadVdcs(interp, 1, &v[0]), cgm_ReadVdcs(interp, 1, &v[1]),
                             cgm_ReadVdcs(interp, 1, &v[2]), cgm_ReadVdcs(interp, 1, &v[3])});
    if (code != 0) return readFailed(interp, code);
    rec->upVector = CgmPoint{v[0], v[1]};
    rec->baseVector = CgmPoint{v[2], v[3]};
    CgmOutputArgs args;
    args.points[0] = rec->upVector;
    args.points[1] = rec->baseVector;
    callSlot(interp, args);
    return 0;
}

int cgm_TextPath(CgmInterpreter* interp) {
    return rangeElement(interp, true, true, 0, 3, 102, &CgmAttributes::textPath);
}

// Reads two enumerations and then two reals.
int cgm_TextAlignment(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp, true);
    if (!rec) return 1;
    std::int32_t horizontal = 0, vertical = 0;
    double continuous[2] = {0.0, 0.0};
    int code = firstFailure(
        {cgm_ReadEnums(interp, 1, &horizontal), cgm_ReadEnums(interp, 1, &vertical),
         cgm_ReadReals(interp, 1, &continuous[0]), cgm_ReadReals(interp, 1, &continuous[1])});
    if (code != 0) return readFailed(interp, code);
    // Both ranges are checked before anything is stored. Horizontal 2 with vertical 7 reports 104
    // and leaves the old horizontal value in place too.
    if (horizontal < 0 || horizontal > 4) {
        report(interp, 103);
        return 1;
    }
    if (vertical < 0 || vertical > 6) {
        report(interp, 104);
        return 1;
    }
    rec->horizontalAlignment = horizontal;
    rec->verticalAlignment = vertical;
    // The continuous values are stored whatever the two enumerations are, so a reader of the
    // record has to look at those first.
    rec->continuousHorizontalAlignment = continuous[0];
    rec->continuousVerticalAlignment = continuous[1];
    CgmOutputArgs args;
    args.ints[0] = horizontal;
    args.ints[1] = vertical;
    args.reals[0] = continuous[0];
    args.reals[1] = continuous[1];
    callSlot(interp, args);
    return 0;
}

// Read as an index, not an enumeration, with 0 to 4 accepted. The alternate set below differs only
// in its field and its error code.
int cgm_CharacterSetIndex(CgmInterpreter* interp) {
    return rangeElement(interp, true, false, 0, 4, CGM_ERR_UNSUPPORTED,
                        &CgmAttributes::characterSetIndex);
}

int cgm_AlternateCharacterSetIndex(CgmInterpreter* interp) {
    return rangeElement(interp, true, false, 0, 4, 7, &CgmAttributes::alternateCharacterSetIndex);
}

// ---- Fill ----

int cgm_FillBundleIndex(CgmInterpreter* interp) {
    return bundleIndexElement(interp, false, cgm_SelectFillBundle);
}

int cgm_InteriorStyle(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    std::int32_t style = 0;
    int code = cgm_ReadEnums(interp, 1, &style);
    if (code != 0) return readFailed(interp, code);
    if (style > 4) {
        report(interp, 116);
        return 1;
    }
    storeFlagged(rec, ASF_INTERIOR_STYLE, cgm_SelectedFillBundle(rec),
                 &CgmFillBundle::interiorStyle, &CgmAttributes::interiorStyle, style);
    CgmOutputArgs args;
    args.ints[0] = style;
    callSlot(interp, args);
    return 0;
}

// The second true makes missing data end the run with -1, which the line, marker and text colours
// do not ask for.
int cgm_FillColour(CgmInterpreter* interp) {
    return colourElement(interp, false, true, ASF_FILL_COLOUR, cgm_SelectedFillBundle,
                         &CgmFillBundle::colour, &CgmAttributes::fillColour);
}

int cgm_HatchIndex(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    std::int32_t hatch = 0;
    int code = cgm_ReadIndexes(interp, 1, &hatch);
    if (code != 0) return readFailed(interp, code);
    // Same shape as the type check: negative hatches pass, then only 1 to 6. So -1 and 6 are
    // stored, 0 and 7 are refused.
    if (hatch >= 0 && (hatch < 1 || hatch > 6)) {
        report(interp, 118);
        return 1;
    }
    storeFlagged(rec, ASF_HATCH_INDEX, cgm_SelectedFillBundle(rec), &CgmFillBundle::hatchIndex,
                 &CgmAttributes::hatchIndex, hatch);
    CgmOutputArgs args;
    args.ints[0] = hatch;
    callSlot(interp, args);
    return 0;
}

int cgm_PatternIndex(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    std::int32_t pattern = 0;
    int code = cgm_ReadIndexes(interp, 1, &pattern);
    if (code != 0) return readFailed(interp, code);
    // The index is not compared with the pattern table, so it can be set before PATTERN TABLE
    // fills that entry.
    storeFlagged(rec, ASF_PATTERN_INDEX, cgm_SelectedFillBundle(rec), &CgmFillBundle::patternIndex,
                 &CgmAttributes::patternIndex, pattern);
    CgmOutputArgs args;
    args.ints[0] = pattern;
    callSlot(interp, args);
    return 0;
}

// ---- Edge ----

int cgm_EdgeBundleIndex(CgmInterpreter* interp) {
    return bundleIndexElement(interp, false, cgm_SelectEdgeBundle);
}

int cgm_EdgeType(CgmInterpreter* interp) {
    return typeElement(interp, 111, ASF_EDGE_TYPE, cgm_SelectedEdgeBundle, &CgmEdgeBundle::edgeType,
                       &CgmAttributes::edgeType);
}

int cgm_EdgeWidth(CgmInterpreter* interp) {
    return sizeElement(interp, 113, ASF_EDGE_WIDTH, &CgmAttributes::edgeWidthMode,
                       cgm_SelectedEdgeBundle, &CgmEdgeBundle::widthAbsolute,
                       &CgmEdgeBundle::widthScaled, &CgmAttributes::edgeWidthAbsolute,
                       &CgmAttributes::edgeWidthScaled);
}

int cgm_EdgeColour(CgmInterpreter* interp) {
    return colourElement(interp, false, true, ASF_EDGE_COLOUR, cgm_SelectedEdgeBundle,
                         &CgmEdgeBundle::colour, &CgmAttributes::edgeColour);
}

// Visibility goes to an individual field without consulting a flag; 0 and 1 are the accepted
// values.
int cgm_EdgeVisibility(CgmInterpreter* interp) {
    return rangeElement(interp, false, true, 0, 1, 114, &CgmAttributes::edgeVisibility);
}

// ---- Fill reference, patterns, colour table, flags ----

int cgm_FillReferencePoint(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    CgmPoint point;
    int code = cgm_ReadPoints(interp, 1, &point);
    if (code != 0) {
        report(interp, CGM_ERR_SHORT_INDEXES);
        return code < 0 ? -1 : 1;
    }
    // A plain record field, with no flag and no bundle copy.
    rec->fillReferencePoint = point;
    CgmOutputArgs args;
    args.points[0] = point;
    callSlot(interp, args);
    return 0;
}

int cgm_PatternTable(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    const bool direct = rec->colourSelectionMode == 1;
    // Cells are read as direct colours or as indexes, and each kind has its own precision in the
    // record; this picks the one the cell reader will depend on.
    std::int32_t* cellPrecision = direct ? &rec->colourPrecision : &rec->colourIndexPrecision;
    // Must be built before the local precision is written through the same pointer; it lives until
    // the handler returns, by whichever path.
    CgmPrecisionGuard guard(cellPrecision);

    std::int32_t index = 0;
    int code = cgm_ReadIndexes(interp, 1, &index);
    if (code != 0) return readFailed(interp, code);
    // The index must lie in 0 to 63 and also below the record's real capacity, and the table must
    // exist; only then is the entry touched. With a capacity of 16, index 20 is refused.
    if (index < 0 || index > 63 || !rec->patternTable || index >= rec->patternTableCapacity) {
        report(interp, interp->status);
        return 1;
    }
    CgmPatternEntry& entry = rec->patternTable[index];
    // These three are read directly into the table entry, not into locals.
    code = firstFailure({cgm_ReadIntegers(interp, 1, &entry.columns),
                         cgm_ReadIntegers(interp, 1, &entry.rows),
                         cgm_ReadIntegers(interp, 1, &entry.localColourPrecision)});
    if (code != 0) return readFailed(interp, code);
    // A local precision of 0 means that the cells use the precision already in the record.
    if (entry.localColourPrecision != 0) *cellPrecision = entry.localColourPrecision;

    mem_Free(entry.pixelData);
    // Cleared at once so that the entry never keeps a freed pointer; the output slot below is
    // handed this null.
    entry.pixelData = nullptr;
    // A null canvas does not end the element: the loops still consume the cells, and the entry
    // finishes without a canvas. With zero or negative columns or rows the loops do not run at
    // all.
    Canvas* canvas = newPatternCanvas(interp, entry.columns, entry.rows);
    ColorTable* table = canvas ? clr_GetTable(canvas->palette) : nullptr;
    for (long long row = 0; row < entry.rows; ++row) {
        for (long long column = 0; column < entry.columns; ++column) {
            ColorSpec cell;
            code = cgm_ReadColours(interp, 1, &cell);
            if (code != 0) {
                // The partly filled canvas is dropped, while the entry's earlier canvas is still
                // in place, as it is replaced only after the loops.
                canvas_Release(canvas);
                if (code < 0) return -1;
                interp->status = code;
                return readFailedStopOnNoData(interp, code);
            }
            std::int32_t rgb[3] = {cell.red, cell.green, cell.blue};
            // Direct cells keep the components as read. Indexed cells have them replaced by the
            // record's colour table entry for that index.
            if (!direct) cgm_LookupColour(rec, cell.index, rgb);  // black beyond the table
            // Repeated colours share one palette entry. A negative result, or no palette at all,
            // becomes pixel value 0.
            int pixel = table ? clr_FindOrAddColor(table, rgb) : 0;
            if (canvas)
                canvas_SetPixel(canvas, static_cast<int>(column), static_cast<int>(row),
                                static_cast<std::uint32_t>(pixel < 0 ? 0 : pixel));
        }
    }
    // The entry gives up its reference to the previous canvas before taking over the new one, null
    // included.
    if (entry.canvas) canvas_Release(entry.canvas);
    entry.canvas = canvas;

    CgmOutputArgs args;
    args.ints[0] = index;
    args.ints[1] = entry.columns;
    args.ints[2] = entry.rows;
    args.ints[3] = entry.localColourPrecision;
    args.data = entry.pixelData;
    // The slot gets the pointer that the entry goes on owning; no reference is added for it here.
    args.canvas = canvas;
    callSlot(interp, args);
    return 0;
}

int cgm_PatternSize(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    // The height vector comes first in the file, then the width vector, each as x and y. As with
    // CHARACTER ORIENTATION, nothing is stored unless all four were read.
    int code = firstFailure({cgm_ReadVdcs(interp, 1, &v[0]), cgm_ReadVdcs(interp, 1, &v[1]),
                             cgm_ReadVdcs(interp, 1, &v[2]), cgm_ReadVdcs(interp, 1, &v[3])});
    if (code != 0) return readFailed(interp, code);
    rec->patternHeightVector = CgmPoint{v[0], v[1]};
    rec->patternWidthVector = CgmPoint{v[2], v[3]};
    CgmOutputArgs args;
    args.points[0] = rec->patternHeightVector;
    args.points[1] = rec->patternWidthVector;
    callSlot(interp, args);
    return 0;
}

int cgm_ColourTable(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    std::uint32_t start = 0;
    int code = cgm_ReadColourIndexes(interp, 1, &start);
    if (code != 0) return readFailedStopOnNoData(interp, code);
    // Widened from 32 unsigned bits so that counting on from a large start cannot overflow.
    long long index = start;
    // One below the start means that no colour has been read: with start 5 and no colours, last
    // stays 4 and the count is left alone.
    long long last = index - 1;
    while (cgm_MoreParameters(interp)) {
        std::uint32_t components[3] = {0, 0, 0};
        code = cgm_ReadDirectColours(interp, 1, components);
        if (code < 0) return -1;
        interp->status = code;
        if (code != 0) return readFailedStopOnNoData(interp, code);
        bool fits = true;
        std::int32_t rgb[3];
        for (int k = 0; k < 3; ++k) {
            // The reader delivers unsigned components. One above INT_MAX has no signed equivalent,
            // so it is marked here and the converted value is never used.
            if (components[k] > static_cast<std::uint32_t>(INT_MAX)) fits = false;
            rgb[k] = static_cast<std::int32_t>(components[k]);
        }
        if (fits && withinExtent(rec, rgb)) {
            // Indexes above INT_MAX are passed over without a report, since the table function
            // takes an int.
            if (index <= INT_MAX) cgm_SetColourTableEntry(rec, static_cast<int>(index), rgb);
        } else {
            // A colour outside the extent is reported but does not end the element.
            report(interp, 124);
        }
        // The index moves on even for a refused colour, so later ones keep their places. With
        // start 10 and three colours, the second refused, entries 10 and 12 are set and last is
        // 12.
        last = index++;
    }
    // The count never runs past the entries the table has, whatever indexes the file named.
    if (last >= static_cast<long long>(start)) {
        long long count = last + 1;
        if (count > rec->colourTableCapacity) count = rec->colourTableCapacity;
        // The count only grows: colours 10 to 12 raise a count of 8 to 13 if the capacity allows,
        // but leave a count of 64 as it is.
        if (rec->colourTableCount < count) rec->colourTableCount = static_cast<std::int32_t>(count);
    }
    CgmOutputArgs args;
    args.ints[0] = static_cast<std::int32_t>(start);
    args.ints[1] = static_cast<std::int32_t>(last);
    // The pointer is formed only when the table exists and the start lies inside it; otherwise the
    // argument keeps its default.
    if (rec->colourTable && static_cast<long long>(start) < rec->colourTableCapacity)
        args.components = rec->colourTable[start];
    callSlot(interp, args);
    return 0;
}

int cgm_AspectSourceFlags(CgmInterpreter* interp) {
    CgmAttributes* rec = attributeRecord(interp);
    if (!rec) return 1;
    // The two lists exist only for the output slot; the record's flags are set directly in the
    // loop.
    std::int32_t* flags = nullptr;
    std::int32_t* values = nullptr;
    int count = 0, capacity = 0;
    int result = 0;
    while (cgm_MoreParameters(interp)) {
        std::int32_t flag = 0, value = 0;
        int code =
            firstFailure({cgm_ReadEnums(interp, 1, &flag), cgm_ReadEnums(interp, 1, &value)});
        // Reads both halves of a pair before testing, so a flag without its value counts as a
        // failed read and ends the loop.
        if (code != 0) {
            result = readFailed(interp, code);
            break;
        }
        if (!growPairs(&flags, &values, count, &capacity)) {
            result = -1;
            break;
        }
        flags[count] = flag;
        values[count] = value;
        ++count;
        // Must come before the store below, which uses the flag as an array index.
        if (flag < 0 || flag >= ASF_COUNT) {
            report(interp, 97);
            result = 1;
            break;
        }
        if (value != 0 && value != 1) {
            report(interp, 95);
            result = 1;
            break;
        }
        // Takes effect pair by pair, so pairs ahead of a bad one stay applied even though the
        // element then returns 1 and the slot is not called.
        if (rec->aspectSourceFlags) rec->aspectSourceFlags[flag] = value;
    }
    // Reached with an empty list as well: without parameters the slot is called with count 0 and
    // null lists.
    if (result == 0) {
        CgmOutputArgs args;
        args.count = count;
        args.flagList = flags;
        args.valueList = values;
        callSlot(interp, args);
    }
    // The loop leaves by break and not by return so that every outcome passes here. The lists are
    // gone after this, so an output routine must copy what it wants to keep.
    mem_Free(flags);
    mem_Free(values);
    return result;
}
