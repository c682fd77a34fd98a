/*
 * Handles the delimiter and descriptor elements that open and close a CGM metafile and its
 * pictures. cgm_SetDescriptorHandlers puts the handlers into the dispatch table, and the
 * interpreter calls them by class and id. The class 0 handlers move the shared state from no
 * metafile through metafile descriptor, picture descriptor and open picture to closed picture. The
 * descriptor handlers read and test parameters, write what they accept to the default or current
 * record and then tell the output table. A handler answers 0 to go on, 1 when it refuses the
 * element and -1 when the run must stop.
 */
#include "cgm/descriptor_elements.h"

#include <new>

#include "kernel/services/memory.h"
#include "kernel/services/str.h"

namespace {

// Element classes: the first index of the dispatch and output tables, and the class named in each
// report.
constexpr int kDelimiter = 0;
constexpr int kDescriptor = 1;
constexpr int kPicture = 2;

CgmState* stateOf(CgmInterpreter* interp) {
    return interp->cgmState;
}

int elementId(const CgmInterpreter* interp) {
    return interp->cgmState->elementId;
}

// Reports a failed parameter read; 27 (no more data) stops the run.
int readFailed(CgmInterpreter* interp, int cls, int code) {
    cgm_Report(interp, cls, elementId(interp), code);
    // cgm_ExecuteElement stores this answer in interp->status: -1 ends the run there, while 1
    // loses only this element, whose unread bytes are skipped before the next header.
    return code == CGM_ERR_NO_DATA ? -1 : 1;
}

// Class 1 elements want the metafile descriptor state.
bool inDescriptor(CgmInterpreter* interp) {
    if (stateOf(interp)->state == CGM_STATE_METAFILE_DESC) return true;
    cgm_Report(interp, kDescriptor, elementId(interp), CGM_ERR_STATE_METAFILE_DESC);
    return false;
}

// Class 2 elements write the record in use; outside METAFILE DEFAULTS REPLACEMENT they want
// the picture descriptor state. Null when the element is refused.
CgmAttributes* pictureRecord(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // Replacement elements arrive while the metafile descriptor is still open, so the picture
    // state test below would refuse them. What they write to the defaults reaches a picture when
    // cgm_BeginPicture copies the defaults to the current record.
    if (st->inDefaultsReplacement) return st->defaults;
    if (st->state == CGM_STATE_PICTURE_DESC) return st->current;
    cgm_Report(interp, kPicture, elementId(interp), CGM_ERR_STATE_PICTURE_DESC);
    return nullptr;
}

// The colour readers leave the status to the handler; a negative answer keeps the fatal
// status they set.
int storeColourCode(CgmInterpreter* interp, int code) {
    if (code >= 0) interp->status = code;
    return code;
}

// Reads one integer and checks it against a list of precisions; stores it in *field.
int precisionElement(CgmInterpreter* interp, const std::int32_t* allowed, int badCode,
                     std::int32_t* field, int slot) {
    if (!inDescriptor(interp)) return 1;
    std::int32_t bits = 0;
    int code = cgm_ReadIntegers(interp, 1, &bits);
    if (code != 0) return readFailed(interp, kDescriptor, code);
    // Tested before the store: a width missing from the list leaves the old value in *field, and
    // the output table is not told.
    if (!cgm_IsAllowedPrecision(allowed, bits)) {
        cgm_Report(interp, kDescriptor, elementId(interp), badCode);
        return 1;
    }
    *field = bits;
    CgmOutputArgs args;
    args.ints[0] = bits;
    cgm_CallOutput(interp, kDescriptor, slot, &args);
    return 0;
}

// A 0-or-1 mode of the picture descriptor.
int modeElement(CgmInterpreter* interp, int badCode, std::int32_t CgmAttributes::*field, int slot) {
    CgmAttributes* rec = pictureRecord(interp);
    if (!rec) return 1;
    std::int32_t mode = 0;
    int code = cgm_ReadEnums(interp, 1, &mode);
    if (code != 0) return readFailed(interp, kPicture, code);
    if (mode != 0 && mode != 1) {
        cgm_Report(interp, kPicture, elementId(interp), badCode);
        return 1;
    }
    rec->*field = mode;
    CgmOutputArgs args;
    args.ints[0] = mode;
    cgm_CallOutput(interp, kPicture, slot, &args);
    return 0;
}

// Red, green and blue must each pass against their own limits, the ones COLOUR VALUE EXTENT sets;
// a single component outside refuses the whole colour.
bool withinExtent(const CgmAttributes* rec, const std::uint32_t* rgb) {
    for (int k = 0; k < 3; ++k)
        if (!cgm_ComponentInExtent(static_cast<std::int32_t>(rgb[k]), rec->colourValueMin[k],
                                   rec->colourValueMax[k]))
            return false;
    return true;
}

}  // namespace

void cgm_SetDescriptorHandlers(CgmDispatchTable* table) {
    // The position in this array is the element id, with the no-op at 0, so the order of the names
    // is the mapping itself.
    static constexpr CgmHandler kDelimiters[] = {
        cgm_NoOp,         cgm_BeginMetafile,    cgm_EndMetafile,
        cgm_BeginPicture, cgm_BeginPictureBody, cgm_EndPicture};
    for (int id = 0; id < 6; ++id)
        cgm_SetDispatchEntry(table, kDelimiter, id, kDelimiters[id]);
    // Ids of this class start at 1, so element id sits at id - 1: VDC TYPE, id 3, is
    // kDescriptors[2]. An entry added in the middle would move those after it to wrong ids.
    static constexpr CgmHandler kDescriptors[] = {
        cgm_MetafileVersion,   cgm_MetafileDescription,  cgm_VdcType,
        cgm_IntegerPrecision,  cgm_RealPrecision,        cgm_IndexPrecision,
        cgm_ColourPrecision,   cgm_ColourIndexPrecision, cgm_MaximumColourIndex,
        cgm_ColourValueExtent, cgm_MetafileElementList,  cgm_ReplaceDefaults,
        cgm_FontList,          cgm_CharacterSetList,     cgm_CharacterCodingAnnouncer};
    for (int id = 1; id <= 15; ++id)
        cgm_SetDispatchEntry(table, kDescriptor, id, kDescriptors[id - 1]);
    static constexpr CgmHandler kPictureDescriptors[] = {
        cgm_ScalingMode,   cgm_ColourSelectionMode, cgm_LineWidthMode,   cgm_MarkerSizeMode,
        cgm_EdgeWidthMode, cgm_VdcExtent,           cgm_BackgroundColour};
    for (int id = 1; id <= 7; ++id)
        cgm_SetDispatchEntry(table, kPicture, id, kPictureDescriptors[id - 1]);
}

// ---- Class 0 ----

int cgm_NoOp(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // Whatever parameter bytes the element carries are read into a scratch block and dropped,
    // which moves the stream past them. An element without parameters returns before allocating,
    // so mem_Alloc is not asked for zero bytes.
    long n = st->bytesLeft;
    if (n <= 0) return 0;
    auto* block = static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(n)));
    if (!block) {
        interp->status = -2;
        return -1;
    }
    cgmrd_ReadRaw(interp, block, n);
    mem_Free(block);
    return 0;
}

int cgm_BeginMetafile(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // A BEGIN METAFILE inside an open metafile answers -1 and stops the run, unlike most misplaced
    // elements, which are refused with 1.
    int wrong = cgm_CheckState(interp, CGM_STATE_NO_METAFILE);
    if (wrong != 0) {
        cgm_Report(interp, kDelimiter, 1, wrong);
        return -1;
    }
    // Set before the name is read, so a bad name still leaves the metafile open for its descriptor
    // elements. Of the read failures, only running out of data ends the run.
    st->state = CGM_STATE_METAFILE_DESC;
    CgmString name;
    if (cgm_MoreParameters(interp)) {
        int code = cgm_ReadString(interp, &name);
        if (code != 0) {
            cgm_Report(interp, kDelimiter, 1, code);
            cgm_FreeString(&name);
            if (code == CGM_ERR_NO_DATA) return -1;
        }
    }
    const char* text = name.text ? name.text : "";
    str_Free(st->defaults->metafileName);
    // Each record gets a copy of its own because each frees its name separately; sharing one
    // pointer would free it twice. A missing name is stored as an empty string, while the output
    // table gets the null itself.
    st->defaults->metafileName = str_Dup(text);
    str_Free(st->current->metafileName);
    st->current->metafileName = str_Dup(text);
    CgmOutputArgs args;
    args.text = name.text;
    cgm_CallOutput(interp, kDelimiter, 0, &args);
    cgm_FreeString(&name);
    return 0;
}

int cgm_EndMetafile(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // A metafile may end straight after its descriptor, with no picture in it, or after a closed
    // picture. Both states are reported on failure because either would have done. A refused END
    // METAFILE still ends a run, as the run loops look at the element's class and id and not at
    // this answer.
    if (st->state != CGM_STATE_METAFILE_DESC && st->state != CGM_STATE_PICTURE_CLOSED) {
        cgm_Report(interp, kDelimiter, 2, CGM_ERR_STATE_METAFILE_DESC);
        cgm_Report(interp, kDelimiter, 2, CGM_ERR_STATE_PICTURE_CLOSED);
        return 1;
    }
    st->state = CGM_STATE_NO_METAFILE;
    cgm_CallOutput(interp, kDelimiter, 1, nullptr);
    return 0;
}

int cgm_BeginPicture(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    if (st->state != CGM_STATE_METAFILE_DESC && st->state != CGM_STATE_PICTURE_CLOSED) {
        cgm_Report(interp, kDelimiter, 3, CGM_ERR_STATE_METAFILE_DESC);
        cgm_Report(interp, kDelimiter, 3, CGM_ERR_STATE_PICTURE_CLOSED);
        return 1;
    }
    // The identifier is read before anything changes: if that fails, the state and the current
    // record stay as they were.
    CgmString identifier;
    int code = cgm_ReadString(interp, &identifier);
    if (code != 0) {
        cgm_FreeString(&identifier);
        cgm_Report(interp, kDelimiter, 3, code);
        return code == CGM_ERR_NO_DATA ? -1 : 1;
    }
    // Each picture starts from the defaults, so values set by the picture before do not leak into
    // it. The copy comes before the output call, which can then look at the fresh attributes.
    cgm_CopyDefaultsToCurrent(interp);
    st->state = CGM_STATE_PICTURE_DESC;
    CgmOutputArgs args;
    args.text = identifier.text;
    cgm_CallOutput(interp, kDelimiter, 2, &args);
    cgm_FreeString(&identifier);
    return 0;
}

int cgm_BeginPictureBody(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // Only a picture whose descriptor is open can get a body. Here the wrong state answers -1 and
    // stops the run, where BEGIN PICTURE and END PICTURE answer 1.
    if (st->state != CGM_STATE_PICTURE_DESC) {
        cgm_Report(interp, kDelimiter, 4, CGM_ERR_STATE_PICTURE_DESC);
        return -1;
    }
    st->state = CGM_STATE_PICTURE_OPEN;
    cgm_CallOutput(interp, kDelimiter, 3, nullptr);
    return 0;
}

int cgm_EndPicture(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // END PICTURE is also taken in the picture descriptor state, so a picture without a body
    // closes normally.
    if (st->state != CGM_STATE_PICTURE_DESC && st->state != CGM_STATE_PICTURE_OPEN) {
        cgm_Report(interp, kDelimiter, 5, CGM_ERR_STATE_PICTURE_DESC);
        cgm_Report(interp, kDelimiter, 5, CGM_ERR_STATE_PICTURE_OPEN);
        return 1;
    }
    st->state = CGM_STATE_PICTURE_CLOSED;
    cgm_CallOutput(interp, kDelimiter, 4, nullptr);
    return 0;
}

// ---- Class 1 ----

int cgm_MetafileVersion(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    std::int32_t version = 0;
    int code = cgm_ReadIntegers(interp, 1, &version);
    if (code != 0) return readFailed(interp, kDescriptor, code);
    // Versions other than 1 are reported with 11 but kept while they lie in 1 to 32767. Version 3
    // gives one report and is stored; version 0 or 40000 gives reports 11 and 10 and is refused.
    if (version != 1) {
        cgm_Report(interp, kDescriptor, 1, 11);
        if (version < 1 || version > 32767) {
            cgm_Report(interp, kDescriptor, 1, 10);
            return 1;
        }
    }
    stateOf(interp)->defaults->metafileVersion = version;
    CgmOutputArgs args;
    args.ints[0] = version;
    cgm_CallOutput(interp, kDescriptor, 0, &args);
    return 0;
}

int cgm_MetafileDescription(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    CgmString text;
    int code = cgm_ReadString(interp, &text);
    if (code != 0) {
        cgm_FreeString(&text);
        return readFailed(interp, kDescriptor, code);
    }
    // Accepted lengths are 1 to 32767. The string belongs to this handler until the end, so each
    // way out frees it.
    if (text.length == 0 || text.length >= 32768) {
        cgm_FreeString(&text);
        cgm_Report(interp, kDescriptor, 2, 12);
        return 1;
    }
    str_Free(st->defaults->metafileDescription);
    // Written to both records, each with its own copy, so the current record has the text even
    // before the first picture copies the defaults.
    st->defaults->metafileDescription = str_Dup(text.text);
    str_Free(st->current->metafileDescription);
    st->current->metafileDescription = str_Dup(text.text);
    CgmOutputArgs args;
    args.text = text.text;
    cgm_CallOutput(interp, kDescriptor, 1, &args);
    cgm_FreeString(&text);
    return 0;
}

int cgm_VdcType(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    std::int32_t type = 0;
    int code = cgm_ReadEnums(interp, 1, &type);
    if (code != 0) return readFailed(interp, kDescriptor, code);
    if (type != 0 && type != 1) {
        cgm_Report(interp, kDescriptor, 3, 13);
        return 1;
    }
    stateOf(interp)->defaults->vdcType = type;
    // Type 1 means real coordinates. The defaults are applied again for it, after vdcType has been
    // stored; type 0 leaves them alone.
    if (type == 1) cgm_ApplyDefaults(interp, 1);
    CgmOutputArgs args;
    args.ints[0] = type;
    cgm_CallOutput(interp, kDescriptor, 2, &args);
    return 0;
}

int cgm_IntegerPrecision(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    return precisionElement(interp, st->allowedIntegerPrecisions, 14,
                            &st->defaults->integerPrecision, 3);
}

int cgm_RealPrecision(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    std::int32_t form = 0, width = 0, fraction = 0;
    // All three parameters are read even if the first fails, and the first failing code is the one
    // reported: answers 0, 129 and 0 give 129.
    int code = cgm_ReadEnums(interp, 1, &form);
    int code2 = cgm_ReadIntegers(interp, 1, &width);
    int code3 = cgm_ReadIntegers(interp, 1, &fraction);
    if (code == 0) code = code2;
    if (code == 0) code = code3;
    if (code != 0) return readFailed(interp, kDescriptor, code);
    // Form, width and fraction are judged as one combination and stored together, so the record
    // cannot hold a mix of an old and a new precision.
    if (!cgm_IsAllowedRealPrecision(interp, form, width, fraction)) {
        cgm_Report(interp, kDescriptor, 5, 15);
        return 1;
    }
    stateOf(interp)->defaults->realPrecision = CgmRealPrecision{form, width, fraction};
    CgmOutputArgs args;
    args.ints[0] = form;
    args.ints[1] = width;
    args.ints[2] = fraction;
    cgm_CallOutput(interp, kDescriptor, 4, &args);
    return 0;
}

int cgm_IndexPrecision(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    return precisionElement(interp, st->allowedIndexPrecisions, 16, &st->defaults->indexPrecision,
                            5);
}

int cgm_ColourPrecision(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    return precisionElement(interp, st->allowedColourPrecisions, 17, &st->defaults->colourPrecision,
                            6);
}

int cgm_ColourIndexPrecision(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // Shares the list of allowed widths with COLOUR PRECISION; only the error code, the field and
    // the output slot differ.
    return precisionElement(interp, st->allowedColourPrecisions, 18,
                            &st->defaults->colourIndexPrecision, 7);
}

int cgm_MaximumColourIndex(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    std::uint32_t value = 0;
    // The parameter is itself a colour index, so it goes through the colour index reader and not
    // through cgm_ReadIntegers.
    int code = cgm_ReadColourIndexes(interp, 1, &value);
    if (code != 0) return readFailed(interp, kDescriptor, code);
    stateOf(interp)->defaults->maxColourIndex = static_cast<std::int32_t>(value);
    CgmOutputArgs args;
    args.ints[0] = static_cast<std::int32_t>(value);
    cgm_CallOutput(interp, kDescriptor, 8, &args);
    return 0;
}

int cgm_ColourValueExtent(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    // Two direct colours, the minimum and then the maximum, fill the six values in the order red,
    // green, blue, red, green, blue.
    std::uint32_t values[6] = {};
    int code = storeColourCode(interp, cgm_ReadDirectColours(interp, 2, values));
    // A negative answer is a failure of the reader itself and ends the run without a report from
    // here; positive codes take the usual path through readFailed.
    if (code < 0) return -1;
    if (code != 0) return readFailed(interp, kDescriptor, code);
    CgmAttributes* d = stateOf(interp)->defaults;
    std::int32_t components[6];
    for (int k = 0; k < 6; ++k)
        components[k] = static_cast<std::int32_t>(values[k]);
    for (int k = 0; k < 3; ++k) {
        d->colourValueMin[k] = components[k];
        d->colourValueMax[k] = components[3 + k];
    }
    // The default background follows the maximum colour: values 0 0 0 255 255 255 give limits of 0
    // to 255 for each component and a background of 255 255 255, which is white. A later
    // BACKGROUND COLOUR replaces it.
    d->backgroundColour.index = 0;
    d->backgroundColour.red = components[3];
    d->backgroundColour.green = components[4];
    d->backgroundColour.blue = components[5];
    CgmOutputArgs args;
    args.components = components;
    cgm_CallOutput(interp, kDescriptor, 9, &args);
    return 0;
}

int cgm_MetafileElementList(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    std::int32_t count = 0;
    int code = cgm_ReadIntegers(interp, 1, &count);
    if (code != 0) {
        cgm_Report(interp, kDescriptor, 11, code);
        return 1;
    }
    // The count is checked before the loop trusts it, so a damaged value cannot drive more than
    // 500 pairs of reads.
    if (count < 0 || count > 500) {
        cgm_Report(interp, kDescriptor, 11, 21);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        std::int32_t cls = 0, id = 0;
        int c1 = cgm_ReadIndexes(interp, 1, &cls);
        int c2 = cgm_ReadIndexes(interp, 1, &id);
        if (c1 == 0) c1 = c2;
        if (c1 != 0) {
            cgm_Report(interp, kDescriptor, 11, c1);
            return 1;
        }
        // The list is only checked, not stored. A pair out of range is reported and the loop goes
        // on with the next one; a bad class hides a bad id in the same pair. A failed read, in
        // contrast, ends the element.
        if (cls < -2 || cls > 8)
            cgm_Report(interp, kDescriptor, 11, 28);
        else if (id < 0 || id > 36)
            cgm_Report(interp, kDescriptor, 11, 29);
    }
    cgm_CallOutput(interp, kDescriptor, 10, nullptr);
    return 0;
}

int cgm_FontList(CgmInterpreter* interp) {
    CgmState* st = stateOf(interp);
    // The wrong state is reported here but does not refuse the element: the names are still read
    // and added to the defaults.
    if (st->state != CGM_STATE_METAFILE_DESC)
        cgm_Report(interp, kDescriptor, 13, CGM_ERR_STATE_METAFILE_DESC);
    while (cgm_MoreParameters(interp)) {
        CgmString name;
        int code = cgm_ReadString(interp, &name);
        if (code != 0) {
            cgm_FreeString(&name);
            return readFailed(interp, kDescriptor, code);
        }
        // Empty names are left out of the list. Names are appended, so a second FONT LIST extends
        // the first, and names added before a failed read stay.
        if (name.length > 0) {
            // The list takes the string the reader made; a failed append drops it.
            if (!list_Append(name.text, st->defaults->fontList)) cgm_FreeString(&name);
            // The list now owns the string, so the pointer is cleared to keep the cgm_FreeString
            // below from freeing it.
            name.text = nullptr;
        }
        cgm_FreeString(&name);
    }
    CgmOutputArgs args;
    args.list = st->defaults->fontList;
    cgm_CallOutput(interp, kDescriptor, 12, &args);
    return 0;
}

int cgm_CharacterSetList(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    CgmState* st = stateOf(interp);
    while (cgm_MoreParameters(interp)) {
        std::int32_t type = 0;
        int code = cgm_ReadEnums(interp, 1, &type);
        if (code != 0) {
            cgm_Report(interp, kDescriptor, 14, code);
            return 1;
        }
        // Checked before the designation is read; the rest of a refused list is then skipped by
        // cgm_ExecuteElement. Pairs already appended stay in the defaults.
        if (type < 0 || type > 4) {
            cgm_Report(interp, kDescriptor, 14, CGM_ERR_RANGE);
            return 1;
        }
        CgmString designation;
        code = cgm_ReadString(interp, &designation);
        if (code != 0) {
            cgm_FreeString(&designation);
            return readFailed(interp, kDescriptor, code);
        }
        if (designation.length == 0) continue;
        void* block = mem_Alloc(sizeof(CgmCharacterSet));
        if (!block) {
            cgm_FreeString(&designation);
            continue;
        }
        // The new entry takes over the designation string, which is why the successful path does
        // not free it. Without memory for an entry or its place in the list, the string is freed
        // and the loop goes on with the next pair.
        auto* set = new (block) CgmCharacterSet{type, designation.text};
        if (!list_Append(set, st->defaults->characterSetList)) {
            cgm_FreeString(&designation);
            mem_Free(set);
        }
    }
    CgmOutputArgs args;
    args.list = st->defaults->characterSetList;
    cgm_CallOutput(interp, kDescriptor, 13, &args);
    return 0;
}

int cgm_CharacterCodingAnnouncer(CgmInterpreter* interp) {
    if (!inDescriptor(interp)) return 1;
    std::int32_t value = 0;
    int code = cgm_ReadEnums(interp, 1, &value);
    if (code != 0) return readFailed(interp, kDescriptor, code);
    // The four coding techniques are numbered 0 to 3; another value is refused and the stored one
    // stays.
    if (value < 0 || value > 3) {
        cgm_Report(interp, kDescriptor, 15, 24);
        return 1;
    }
    stateOf(interp)->defaults->characterCodingAnnouncer = value;
    CgmOutputArgs args;
    args.ints[0] = value;
    cgm_CallOutput(interp, kDescriptor, 14, &args);
    return 0;
}

// ---- Class 2 ----

int cgm_ScalingMode(CgmInterpreter* interp) {
    CgmAttributes* rec = pictureRecord(interp);
    if (!rec) return 1;
    std::int32_t mode = 0;
    double factor = 0.0;
    int code = cgm_ReadEnums(interp, 1, &mode);
    // The factor is an IEEE single whatever the REAL PRECISION says.
    int code2 = cgm_ReadFloat32(interp, 1, &factor);
    if (code == 0) code = code2;
    if (code != 0) return readFailed(interp, kPicture, code);
    if (mode != 0 && mode != 1) {
        cgm_Report(interp, kPicture, 1, 40);
        return 1;
    }
    rec->scalingMode = mode;
    // The factor has a meaning only in metric mode, 1. In abstract mode, 0, the stored factor is
    // kept, though the output table still gets the one that was read.
    if (mode == 1) rec->metricScaleFactor = factor;
    CgmOutputArgs args;
    args.ints[0] = mode;
    args.reals[0] = factor;
    cgm_CallOutput(interp, kPicture, 0, &args);
    return 0;
}

int cgm_ColourSelectionMode(CgmInterpreter* interp) {
    // Mode 0 selects colours by index and 1 by direct value. As in the three modes below, the slot
    // is the element id less 1.
    return modeElement(interp, 41, &CgmAttributes::colourSelectionMode, 1);
}

int cgm_LineWidthMode(CgmInterpreter* interp) {
    return modeElement(interp, 42, &CgmAttributes::lineWidthMode, 2);
}

int cgm_MarkerSizeMode(CgmInterpreter* interp) {
    return modeElement(interp, 43, &CgmAttributes::markerSizeMode, 3);
}

int cgm_EdgeWidthMode(CgmInterpreter* interp) {
    return modeElement(interp, 44, &CgmAttributes::edgeWidthMode, 4);
}

int cgm_VdcExtent(CgmInterpreter* interp) {
    CgmAttributes* rec = pictureRecord(interp);
    if (!rec) return 1;
    CgmPoint corners[2];
    int code = cgm_ReadPoints(interp, 1, &corners[0]);
    int code2 = cgm_ReadPoints(interp, 1, &corners[1]);
    if (code == 0) code = code2;
    if (code != 0) return readFailed(interp, kPicture, code);
    // The corners are kept in the order given, not sorted: (100, 100) and (0, 0) stay that way, so
    // the extent also carries the direction of the axes.
    rec->vdcExtent = CgmExtent{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // Until a clip rectangle has been given, clipping follows the extent; afterwards a new extent
    // leaves the given rectangle alone.
    if (!rec->clipRectangleGiven) rec->clipRectangle = rec->vdcExtent;
    CgmOutputArgs args;
    args.points[0] = corners[0];
    args.points[1] = corners[1];
    cgm_CallOutput(interp, kPicture, 5, &args);
    return 0;
}

int cgm_BackgroundColour(CgmInterpreter* interp) {
    CgmAttributes* rec = pictureRecord(interp);
    if (!rec) return 1;
    std::uint32_t values[3] = {};
    int code = storeColourCode(interp, cgm_ReadDirectColours(interp, 1, values));
    if (code < 0) return -1;
    if (code != 0) return readFailed(interp, kPicture, code);
    // Tested before anything is stored, so a refused colour leaves the record, its colour table
    // and the palette unchanged.
    if (!withinExtent(rec, values)) {
        cgm_Report(interp, kPicture, 7, 46);
        return 1;
    }
    std::int32_t rgb[3];
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<std::int32_t>(values[k]);
    rec->backgroundColour.red = rgb[0];
    rec->backgroundColour.green = rgb[1];
    rec->backgroundColour.blue = rgb[2];
    // The colour goes to two places: entry 0 of the record's colour table, the background's index
    // in CGM, and the interpreter's palette. The index kept is the palette's, which need not be 0,
    // and it is -1 when there is no palette.
    cgm_SetColourTableEntry(rec, 0, rgb);
    rec->backgroundColour.index = cgm_FindOrAddColour(interp, rgb);
    CgmOutputArgs args;
    args.components = rgb;
    cgm_CallOutput(interp, kPicture, 6, &args);
    return 0;
}
