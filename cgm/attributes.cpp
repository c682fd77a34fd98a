/*
 * Keeps the two attribute records of a CGM interpreter, `defaults` and `current`, from allocation
 * to release. The cgm_Set...Defaults functions fill `defaults`, cgm_ReplaceDefaults lets elements
 * in the metafile overwrite it, and cgm_CopyDefaultsToCurrent then carries it into `current` for a
 * picture. Most queries go through cgm_GetAttributes, which picks the record by the
 * inDefaultsReplacement flag, so the same handlers and getters serve both phases. Selecting a
 * bundle copies values into the individual attributes, and only those whose aspect source flag is
 * 1. Colour tables and pattern canvases belong to one record each and are copied, not shared.
 */
#include "cgm/attributes.h"

#include <climits>
#include <new>

#include "cgm/decode.h"
#include "cgm/interpreter.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"

namespace {

// Passed as the limit to each mem_AllocArray call here, for the fixed tables, the growing colour
// table and the colour map alike.
constexpr std::size_t kTableCap = std::size_t{1} << 30;  // bytes

// Returns n value-initialised elements, or null when the allocation fails. The blocks are later
// given back with plain mem_Free and no destructor runs, so T must not own anything that needs
// one.
template <class T>
T* newArray(int n) {
    auto* block =
        static_cast<T*>(mem_AllocArray(static_cast<std::size_t>(n), sizeof(T), kTableCap));
    if (!block) return nullptr;
    for (int i = 0; i < n; ++i)
        new (&block[i]) T{};
    return block;
}

// Null stands for a missing interpreter, a missing state or an unset record alike, so callers need
// a single test.
CgmAttributes* defaultsOf(CgmInterpreter* interp) {
    return interp && interp->cgmState ? interp->cgmState->defaults : nullptr;
}

CgmAttributes* currentOf(CgmInterpreter* interp) {
    return interp && interp->cgmState ? interp->cgmState->current : nullptr;
}

// The red, green and blue parts are left at 0 here; cgm_NormalizeColour fills them from the colour
// table when the selection mode is indexed.
ColorSpec indexedColour(int index) {
    return ColorSpec{CLR_INDEXED, index, 0, 0, 0};
}

void setRgb(CgmRgb& entry, std::int32_t r, std::int32_t g, std::int32_t b) {
    entry[0] = r;
    entry[1] = g;
    entry[2] = b;
}

// Clears both pointers after letting go of what they held, so a second call on the same entry
// releases nothing twice. cgm_DestroyAttributes depends on this, since its loop revisits entries
// that cgm_ClearAttributes has already handled. The dimensions are left as they were.
void releasePattern(CgmPatternEntry* entry) {
    mem_Free(entry->pixelData);
    entry->pixelData = nullptr;
    if (entry->canvas) canvas_Release(entry->canvas);
    entry->canvas = nullptr;
}

// The bundle colour copied into an individual colour by the colour selection mode.
void copyBundleColour(const CgmAttributes* attrs, const ColorSpec& from, ColorSpec* to) {
    // Mode 1 is direct colour: only the components are taken and the target's index stays. In
    // other modes the index is taken and the components are read from this record's colour table
    // at this moment, so a later change to that table entry does not reach the copied components.
    if (attrs->colourSelectionMode == 1) {
        to->red = from.red;
        to->green = from.green;
        to->blue = from.blue;
        return;
    }
    to->index = from.index;
    std::int32_t rgb[3];
    cgm_LookupColour(attrs, from.index, rgb);
    to->red = rgb[0];
    to->green = rgb[1];
    to->blue = rgb[2];
}

// A flag of 1 means the aspect comes from the bundle; 0, the default, means the individual value
// stands.
bool bundleFlag(const CgmAttributes* attrs, int asf) {
    return cgm_GetAspectSource(attrs, asf) == 1;
}

// Bundle indices address the tables directly, without subtracting one, so index 1 is the second
// element and 0 is accepted too.
bool inTable(int index) {
    return index >= 0 && index < CGM_BUNDLE_ENTRIES;
}

}  // namespace

// ---- Records ----

CgmAttributes* cgm_AllocAttributes() {
    void* block = mem_Alloc(sizeof(CgmAttributes));
    // The braces initialise the whole record. cgm_CreateAttributes needs that, because on failure
    // it hands a partly filled record to cgm_DestroyAttributes, which also reads fields not
    // assigned by then, such as metafileName.
    return block ? new (block) CgmAttributes{} : nullptr;
}

CgmAttributes* cgm_CreateAttributes() {
    CgmAttributes* a = cgm_AllocAttributes();
    if (!a) return nullptr;
    a->fontList = list_Create();
    a->characterSetList = list_Create();
    a->lineBundles = newArray<CgmLineBundle>(CGM_BUNDLE_ENTRIES);
    a->markerBundles = newArray<CgmMarkerBundle>(CGM_BUNDLE_ENTRIES);
    a->textBundles = newArray<CgmTextBundle>(CGM_BUNDLE_ENTRIES);
    a->fillBundles = newArray<CgmFillBundle>(CGM_BUNDLE_ENTRIES);
    a->edgeBundles = newArray<CgmEdgeBundle>(CGM_BUNDLE_ENTRIES);
    a->patternTable = newArray<CgmPatternEntry>(CGM_PATTERN_ENTRIES);
    // This block arrives without newArray's element initialisation, so the loop further down must
    // fill all of it before anything reads the table.
    a->colourTable =
        static_cast<CgmRgb*>(mem_AllocArray(CGM_COLOUR_TABLE_INITIAL, sizeof(CgmRgb), kTableCap));
    a->aspectSourceFlags = newArray<std::int32_t>(ASF_COUNT);
    // One check after all the allocations gives a single failure exit, where cgm_DestroyAttributes
    // releases whichever of them succeeded. The capacities are set only after this point, so its
    // pattern loops do not run for a record that failed here.
    if (!a->fontList || !a->characterSetList || !a->lineBundles || !a->markerBundles ||
        !a->textBundles || !a->fillBundles || !a->edgeBundles || !a->patternTable ||
        !a->colourTable || !a->aspectSourceFlags) {
        cgm_DestroyAttributes(a);
        return nullptr;
    }
    for (int c = 0; c < 3; ++c) {
        a->colourValueMin[c] = 0;
        a->colourValueMax[c] = 255;
    }
    a->backgroundColour = ColorSpec{CLR_DIRECT, 0, 255, 255, 255};
    a->patternTableCapacity = CGM_PATTERN_ENTRIES;
    a->colourTableCapacity = CGM_COLOUR_TABLE_INITIAL;
    // A new table is white throughout, except for black at index 1. In the `defaults` record the
    // first ten entries are replaced when cgm_SetAttributeDefaults runs.
    for (int i = 0; i < CGM_COLOUR_TABLE_INITIAL; ++i)
        setRgb(a->colourTable[i], 255, 255, 255);
    setRgb(a->colourTable[1], 0, 0, 0);
    a->colourTableCount = 2;
    return a;
}

// Releases the lists, strings and the first CGM_PATTERN_DEFINED pattern entries but keeps the
// record and its tables allocated. The freed pointers are set to null, so the function can be
// called again, and cgm_DestroyAttributes does call it on records that may already be cleared. The
// lists are not created anew, so afterwards cgm_GetFontName finds no font.
void cgm_ClearAttributes(CgmAttributes* attrs) {
    if (!attrs) return;
    if (attrs->characterSetList) {
        // Takes the head item until the list yields null. Each item is unlinked before its memory
        // is freed, so the list never holds a pointer to a freed set.
        while (void* item = list_GetAt(attrs->characterSetList, 0)) {
            list_Remove(item, attrs->characterSetList);
            auto* set = static_cast<CgmCharacterSet*>(item);
            str_Free(set->designation);
            mem_Free(set);
        }
        list_Free(attrs->characterSetList);
        attrs->characterSetList = nullptr;
    }
    if (attrs->fontList) {
        while (void* item = list_GetAt(attrs->fontList, 0)) {
            list_Remove(item, attrs->fontList);
            str_Free(static_cast<char*>(item));
        }
        list_Free(attrs->fontList);
        attrs->fontList = nullptr;
    }
    str_Free(attrs->metafileName);
    attrs->metafileName = nullptr;
    str_Free(attrs->metafileDescription);
    attrs->metafileDescription = nullptr;
    if (attrs->patternTable)
        for (int i = 0; i < CGM_PATTERN_DEFINED && i < attrs->patternTableCapacity; ++i)
            releasePattern(&attrs->patternTable[i]);
}

void cgm_DestroyAttributes(CgmAttributes* attrs) {
    if (!attrs) return;
    cgm_ClearAttributes(attrs);
    // cgm_ClearAttributes stops at CGM_PATTERN_DEFINED, so this pass reaches the entries above it,
    // up to the full capacity. It must come before patternTable itself is freed.
    if (attrs->patternTable)
        for (int i = 0; i < attrs->patternTableCapacity; ++i)
            releasePattern(&attrs->patternTable[i]);
    mem_Free(attrs->lineBundles);
    mem_Free(attrs->markerBundles);
    mem_Free(attrs->textBundles);
    mem_Free(attrs->fillBundles);
    mem_Free(attrs->edgeBundles);
    mem_Free(attrs->patternTable);
    mem_Free(attrs->colourTable);
    mem_Free(attrs->aspectSourceFlags);
    mem_Free(attrs);
}

// ---- Defaults ----

void cgm_ApplyDefaults(CgmInterpreter* interp, int realVdc) {
    cgm_SetDescriptorDefaults(interp, realVdc);
    cgm_SetPictureDefaults(interp, realVdc);
    cgm_SetControlDefaults(interp);
    cgm_SetAttributeDefaults(interp);
}

void cgm_SetDescriptorDefaults(CgmInterpreter* interp, int realVdc) {
    CgmAttributes* d = defaultsOf(interp);
    if (!d) return;
    // The flag is stored as the VDC type, and cgm_SetPictureDefaults takes the same flag to choose
    // the extent, so both calls should receive the same value.
    d->vdcType = realVdc;
    d->integerPrecision = 16;
    d->maxColourIndex = 63;
    d->characterCodingAnnouncer = 0;
}

void cgm_SetPictureDefaults(CgmInterpreter* interp, int realVdc) {
    CgmAttributes* d = defaultsOf(interp);
    if (!d) return;
    d->scalingMode = 0;
    d->colourSelectionMode = 0;
    d->lineWidthMode = 1;
    d->markerSizeMode = 1;
    d->edgeWidthMode = 1;
    // Real coordinates span 0 to 1 and integer ones 0 to 32767 on both axes. Everything sized from
    // the extent in cgm_SetAttributeDefaults follows this choice.
    d->vdcExtent = realVdc ? CgmExtent{0.0, 0.0, 1.0, 1.0} : CgmExtent{0.0, 0.0, 32767.0, 32767.0};
    // A rectangle that was given explicitly survives this step when it is called alone. In
    // cgm_ApplyDefaults the control step comes next and resets both the rectangle and the flag.
    if (!d->clipRectangleGiven) d->clipRectangle = d->vdcExtent;
    // The background is the top of each component's value range, which is white at 255, 255, 255
    // with the range set by cgm_CreateAttributes.
    d->backgroundColour =
        ColorSpec{CLR_DIRECT, 0, d->colourValueMax[0], d->colourValueMax[1], d->colourValueMax[2]};
}

void cgm_SetControlDefaults(CgmInterpreter* interp) {
    CgmAttributes* d = defaultsOf(interp);
    if (!d) return;
    d->auxiliaryColour = indexedColour(1);
    d->transparency = 1;
    // Needs the extent to be set already. Clearing the flag below lets a later
    // cgm_SetPictureDefaults move the rectangle along with a new extent.
    d->clipRectangle = d->vdcExtent;
    d->clipRectangleGiven = 0;
    d->clipIndicator = 1;
}

// Resets individual attributes, the default bundles, the defined patterns, the first ten colours
// and all aspect source flags, then sets the interpreter status to 0. The VDC extent must be in
// place first, because absolute sizes are fractions of its width.
void cgm_SetAttributeDefaults(CgmInterpreter* interp) {
    CgmAttributes* d = defaultsOf(interp);
    if (!d) return;
    const double w = d->vdcExtent.x2 - d->vdcExtent.x1;
    const double h = d->vdcExtent.y2 - d->vdcExtent.y1;

    d->lineBundleIndex = 1;
    d->lineType = 1;
    // With the integer extent w is 32767, so the absolute width is 32.767; with the real extent it
    // is 0.001. The scaled width of 1.0 is kept beside it, and lineWidthMode decides which of the
    // two cgm_GetLineWidth returns.
    d->lineWidthAbsolute = 0.001 * w;
    d->lineWidthScaled = 1.0;
    d->lineColour = indexedColour(1);

    d->markerBundleIndex = 1;
    d->markerType = 3;
    d->markerSizeAbsolute = 0.01 * w;
    d->markerSizeScaled = 1.0;
    d->markerColour = indexedColour(1);

    d->textBundleIndex = 1;
    d->textFontIndex = 1;
    d->textPrecision = 0;
    d->characterExpansion = 1.0;
    d->characterSpacing = 0.0;
    d->textColour = indexedColour(1);
    // Character height is taken from the width of the extent, not from its height, so it equals
    // the absolute marker size.
    d->characterHeight = 0.01 * w;
    d->upVector = CgmPoint{0.0, 1.0};
    d->baseVector = CgmPoint{1.0, 0.0};
    d->textPath = 0;
    d->horizontalAlignment = 0;
    d->verticalAlignment = 0;
    d->continuousHorizontalAlignment = 1.0;
    d->continuousVerticalAlignment = 1.0;
    d->characterSetIndex = 1;
    d->alternateCharacterSetIndex = 1;

    d->fillBundleIndex = 1;
    d->interiorStyle = 0;
    d->fillColour = indexedColour(1);
    d->hatchIndex = 1;
    d->patternIndex = 1;

    d->edgeBundleIndex = 1;
    d->edgeType = 1;
    d->edgeWidthAbsolute = 0.001 * w;
    d->edgeWidthScaled = 1.0;
    d->edgeColour = indexedColour(1);
    d->edgeVisibility = 0;

    d->fillReferencePoint = CgmPoint{d->vdcExtent.x1, d->vdcExtent.y1};

    // Types cycle through the table and a remainder of 0 is replaced, because 0 is not used as a
    // type here. For lines, entry 0 gets type 1, entry 4 gets 5, and entry 5 gives 6 % 6 = 0 and
    // so becomes 5. Edges wrap one entry earlier: entry 4 gives 5 % 5 = 0 and becomes 5. Each
    // bundle's colour index equals its position. CGM_BUNDLE_DEFAULTS must not exceed
    // CGM_BUNDLE_ENTRIES, the size the tables were allocated with.
    for (int i = 0; i < CGM_BUNDLE_DEFAULTS; ++i) {
        int lineType = (i + 1) % 6;
        d->lineBundles[i] =
            CgmLineBundle{lineType ? lineType : 5, 0.001 * w, 1.0, indexedColour(i)};
        int markerType = (i + 1) % 6;
        d->markerBundles[i] =
            CgmMarkerBundle{markerType ? markerType : 3, 0.01 * w, 1.0, indexedColour(i)};
        d->textBundles[i] = CgmTextBundle{i + 1, 0, 1.0, 0.0, indexedColour(i)};
        d->fillBundles[i] = CgmFillBundle{i % 6, i, i, i, indexedColour(i)};
        int edgeType = (i + 1) % 5;
        d->edgeBundles[i] =
            CgmEdgeBundle{edgeType ? edgeType : 5, 0.001 * w, 1.0, indexedColour(i)};
    }
    for (int i = 0; i < CGM_PATTERN_DEFINED && i < d->patternTableCapacity; ++i) {
        // The release has to come before the assignment, which overwrites the pixel data and
        // canvas pointers and would leave nothing to free them by.
        releasePattern(&d->patternTable[i]);
        d->patternTable[i] = CgmPatternEntry{};
    }
    // One unit larger than the extent on each axis: the integer extent gives vectors of length
    // 32768, the real one gives 2.0.
    d->patternWidthVector = CgmPoint{w + 1.0, 0.0};
    d->patternHeightVector = CgmPoint{0.0, h + 1.0};

    // Entry 0 follows the background colour set by cgm_SetPictureDefaults. The other rows are
    // constants on a scale of 0 to 255.
    const std::int32_t colours[10][3] = {
        {d->backgroundColour.red, d->backgroundColour.green, d->backgroundColour.blue},
        {0, 0, 0},
        {255, 0, 0},
        {0, 255, 0},
        {0, 0, 255},
        {255, 255, 0},
        {255, 0, 255},
        {0, 255, 255},
        {0, 0, 0},
        {255, 255, 255},
    };
    // Going through cgm_SetColourTableEntry also covers a record whose table is missing or too
    // small, since that function allocates or grows it.
    for (int i = 0; i < 10; ++i)
        cgm_SetColourTableEntry(d, i, colours[i]);
    // With all flags at 0, selecting a bundle only records its index and leaves the individual
    // attributes unchanged.
    for (int i = 0; i < ASF_COUNT; ++i)
        d->aspectSourceFlags[i] = 0;
    interp->status = 0;
}

// ---- The copy at BEGIN PICTURE ----

void cgm_CopyDefaultsToCurrent(CgmInterpreter* interp) {
    CgmAttributes* c = currentOf(interp);
    if (!c || !defaultsOf(interp)) return;
    cgm_CopyDescriptorDefaults(interp);
    cgm_CopyPictureDescriptorDefaults(interp);
    cgm_CopyControlDefaults(interp);
    cgm_CopyAttributeDefaults(interp);
    if (interp->palette && c->colourTable && c->colourTableCapacity > 1) {
        ColorTable* table = clr_GetTable(interp->palette);
        const std::int32_t white[3] = {255, 255, 255};
        const std::int32_t black[3] = {0, 0, 0};
        // White is added to the palette only if entry 0 equals the range maximum in all three
        // components, and black only if entry 1 equals the minimum. With a range of 0 to 255, an
        // entry 0 of 255, 255, 254 adds nothing.
        bool entry0Max = true, entry1Min = true;
        for (int k = 0; k < 3; ++k) {
            if (c->colourTable[0][k] != c->colourValueMax[k]) entry0Max = false;
            if (c->colourTable[1][k] != c->colourValueMin[k]) entry1Min = false;
        }
        if (entry0Max) clr_FindOrAddColor(table, white);
        if (entry1Min) clr_FindOrAddColor(table, black);
    }
}

void cgm_CopyDescriptorDefaults(CgmInterpreter* interp) {
    CgmAttributes* c = currentOf(interp);
    const CgmAttributes* d = defaultsOf(interp);
    if (!c || !d) return;
    c->metafileVersion = d->metafileVersion;
    // Each record owns its strings and cgm_ClearAttributes frees them per record, so the old one
    // is freed and a duplicate stored. Copying the pointer would lead to a double free.
    str_Free(c->metafileName);
    c->metafileName = str_Dup(d->metafileName);
    str_Free(c->metafileDescription);
    c->metafileDescription = str_Dup(d->metafileDescription);
    c->vdcType = d->vdcType;
    c->integerPrecision = d->integerPrecision;
    c->realPrecision = d->realPrecision;
    c->indexPrecision = d->indexPrecision;
    c->colourPrecision = d->colourPrecision;
    c->colourIndexPrecision = d->colourIndexPrecision;
    c->maxColourIndex = d->maxColourIndex;
    c->characterCodingAnnouncer = d->characterCodingAnnouncer;
}

// The colour value range is not part of this group, although the background colour is expressed in
// it; cgm_CopyAttributeDefaults brings that range over.
void cgm_CopyPictureDescriptorDefaults(CgmInterpreter* interp) {
    CgmAttributes* c = currentOf(interp);
    const CgmAttributes* d = defaultsOf(interp);
    if (!c || !d) return;
    c->scalingMode = d->scalingMode;
    c->metricScaleFactor = d->metricScaleFactor;
    c->lineWidthMode = d->lineWidthMode;
    c->markerSizeMode = d->markerSizeMode;
    c->edgeWidthMode = d->edgeWidthMode;
    c->colourSelectionMode = d->colourSelectionMode;
    c->backgroundColour = d->backgroundColour;
    c->vdcExtent = d->vdcExtent;
}

void cgm_CopyControlDefaults(CgmInterpreter* interp) {
    CgmAttributes* c = currentOf(interp);
    const CgmAttributes* d = defaultsOf(interp);
    if (!c || !d) return;
    c->vdcIntegerPrecision = d->vdcIntegerPrecision;
    c->vdcRealPrecision = d->vdcRealPrecision;
    c->auxiliaryColour = d->auxiliaryColour;
    c->transparency = d->transparency;
    // The rectangle travels with its given flag, so `current` also knows whether it was set
    // explicitly.
    c->clipRectangle = d->clipRectangle;
    c->clipRectangleGiven = d->clipRectangleGiven;
    c->clipIndicator = d->clipIndicator;
}

// Copies bundles, individual attributes, colours, flags, value range and patterns. Bundle entries
// from CGM_BUNDLE_COPIED upwards and colours beyond the copied count keep what `current` held
// before. The bundle and flag tables are used without a null test, so both records must come from
// cgm_CreateAttributes.
void cgm_CopyAttributeDefaults(CgmInterpreter* interp) {
    CgmAttributes* c = currentOf(interp);
    const CgmAttributes* d = defaultsOf(interp);
    if (!c || !d) return;
    for (int i = 0; i < CGM_BUNDLE_COPIED; ++i) {
        c->lineBundles[i] = d->lineBundles[i];
        c->markerBundles[i] = d->markerBundles[i];
        c->textBundles[i] = d->textBundles[i];
        c->fillBundles[i] = d->fillBundles[i];
        c->edgeBundles[i] = d->edgeBundles[i];
    }
    c->lineBundleIndex = d->lineBundleIndex;
    c->lineType = d->lineType;
    c->lineWidthAbsolute = d->lineWidthAbsolute;
    c->lineWidthScaled = d->lineWidthScaled;
    c->lineColour = d->lineColour;
    c->markerBundleIndex = d->markerBundleIndex;
    c->markerType = d->markerType;
    c->markerSizeAbsolute = d->markerSizeAbsolute;
    c->markerSizeScaled = d->markerSizeScaled;
    c->markerColour = d->markerColour;
    c->textBundleIndex = d->textBundleIndex;
    c->textFontIndex = d->textFontIndex;
    c->textPrecision = d->textPrecision;
    c->characterExpansion = d->characterExpansion;
    c->characterSpacing = d->characterSpacing;
    c->textColour = d->textColour;
    c->characterHeight = d->characterHeight;
    c->upVector = d->upVector;
    c->baseVector = d->baseVector;
    c->textPath = d->textPath;
    c->horizontalAlignment = d->horizontalAlignment;
    c->verticalAlignment = d->verticalAlignment;
    c->continuousHorizontalAlignment = d->continuousHorizontalAlignment;
    c->continuousVerticalAlignment = d->continuousVerticalAlignment;
    c->characterSetIndex = d->characterSetIndex;
    c->alternateCharacterSetIndex = d->alternateCharacterSetIndex;
    c->fillBundleIndex = d->fillBundleIndex;
    c->interiorStyle = d->interiorStyle;
    c->fillColour = d->fillColour;
    c->hatchIndex = d->hatchIndex;
    c->patternIndex = d->patternIndex;
    c->edgeBundleIndex = d->edgeBundleIndex;
    c->edgeType = d->edgeType;
    c->edgeWidthAbsolute = d->edgeWidthAbsolute;
    c->edgeWidthScaled = d->edgeWidthScaled;
    c->edgeColour = d->edgeColour;
    c->edgeVisibility = d->edgeVisibility;
    c->fillReferencePoint = d->fillReferencePoint;
    c->patternWidthVector = d->patternWidthVector;
    c->patternHeightVector = d->patternHeightVector;
    int colours = CGM_COLOUR_TABLE_COPIED;
    // The two tables grow independently in cgm_SetColourTableEntry, so the count is held to the
    // smaller capacity to stay inside both.
    if (colours > c->colourTableCapacity) colours = c->colourTableCapacity;
    if (colours > d->colourTableCapacity) colours = d->colourTableCapacity;
    for (int i = 0; c->colourTable && d->colourTable && i < colours; ++i)
        for (int k = 0; k < 3; ++k)
            c->colourTable[i][k] = d->colourTable[i][k];
    for (int i = 0; i < ASF_COUNT; ++i)
        c->aspectSourceFlags[i] = d->aspectSourceFlags[i];
    for (int k = 0; k < 3; ++k) {
        c->colourValueMin[k] = d->colourValueMin[k];
        c->colourValueMax[k] = d->colourValueMax[k];
    }
    for (int i = 0; i < CGM_PATTERN_DEFINED; ++i) {
        const CgmPatternEntry& from = d->patternTable[i];
        CgmPatternEntry& to = c->patternTable[i];
        to.columns = from.columns;
        to.rows = from.rows;
        to.localColourPrecision = from.localColourPrecision;
        if (from.canvas) {
            // The current entry's own canvas gives way to the copy, so it is released here.
            if (to.canvas) canvas_Release(to.canvas);
            // A clone rather than a shared pointer, because releasePattern releases the canvas
            // separately for each record.
            to.canvas = canvas_Clone(from.canvas);
        }
    }
}

// ---- Colours ----

void cgm_NormalizeColour(CgmInterpreter* interp, ColorSpec* colour) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    if (!a || !colour) return;
    if (a->colourSelectionMode == 0) {
        std::int32_t rgb[3];
        cgm_LookupColour(a, colour->index, rgb);
        colour->red = rgb[0];
        colour->green = rgb[1];
        colour->blue = rgb[2];
    }
    colour->red = cgm_ScaleComponent(colour->red, a->colourValueMin[0], a->colourValueMax[0]);
    colour->green = cgm_ScaleComponent(colour->green, a->colourValueMin[1], a->colourValueMax[1]);
    colour->blue = cgm_ScaleComponent(colour->blue, a->colourValueMin[2], a->colourValueMax[2]);
}

// Maps min..max linearly onto 0..255, dropping the fraction and clamping at both ends. The
// arguments are read as unsigned, so components using all 32 bits work, and the doubles keep the
// product from overflowing. With 0 to 65535, a value of 32768 gives about 127.5 and returns 127.
// An empty or reversed range returns 0.
std::int32_t cgm_ScaleComponent(std::int32_t c, std::int32_t min, std::int32_t max) {
    const double lo = static_cast<std::uint32_t>(min), hi = static_cast<std::uint32_t>(max);
    if (!(hi > lo)) return 0;
    const double v = (static_cast<std::uint32_t>(c) - lo) * 255.0 / (hi - lo);
    if (v <= 0.0) return 0;
    if (v >= 255.0) return 255;
    return static_cast<std::int32_t>(v);
}

// Both ends are included. The comparison is unsigned like the scaling above, so a stored -1 counts
// as 4294967295 and not as a value below the minimum.
bool cgm_ComponentInExtent(std::int32_t c, std::int32_t min, std::int32_t max) {
    const auto u = static_cast<std::uint32_t>(c);
    return u >= static_cast<std::uint32_t>(min) && u <= static_cast<std::uint32_t>(max);
}

// The bound is the allocated capacity, not colourTableCount, so entries that were filled but not
// counted are readable. An index outside the table, or a missing table, reads as black.
void cgm_LookupColour(const CgmAttributes* attrs, int index, std::int32_t* rgb) {
    if (!rgb) return;
    if (attrs && attrs->colourTable && index >= 0 && index < attrs->colourTableCapacity) {
        for (int k = 0; k < 3; ++k)
            rgb[k] = attrs->colourTable[index][k];
        return;
    }
    rgb[0] = rgb[1] = rgb[2] = 0;
}

// Stores one colour, creating or enlarging the table as needed. Indices that are negative or reach
// CGM_COLOUR_TABLE_MAX are ignored, and if memory runs out the entry is dropped without a report.
// rgb must point outside this table, since growth frees the old block before rgb is read.
void cgm_SetColourTableEntry(CgmAttributes* attrs, int index, const std::int32_t* rgb) {
    if (!attrs || !rgb || index < 0 || index >= CGM_COLOUR_TABLE_MAX) return;
    if (!attrs->colourTable) {
        attrs->colourTable = static_cast<CgmRgb*>(
            mem_AllocArray(CGM_COLOUR_TABLE_INITIAL, sizeof(CgmRgb), kTableCap));
        if (!attrs->colourTable) {
            attrs->colourTableCapacity = 0;
            return;
        }
        for (int i = 0; i < CGM_COLOUR_TABLE_INITIAL; ++i)
            setRgb(attrs->colourTable[i], 0, 0, 0);
        attrs->colourTableCapacity = CGM_COLOUR_TABLE_INITIAL;
    }
    if (index >= attrs->colourTableCapacity) {
        // The new size is counted from the requested index, not from the old capacity, so one step
        // is enough however far the index jumps. The extra entries save a reallocation for the
        // indices that follow closely.
        const int capacity = index + CGM_COLOUR_TABLE_GROWTH;
        auto* grown = static_cast<CgmRgb*>(
            mem_AllocArray(static_cast<std::size_t>(capacity), sizeof(CgmRgb), kTableCap));
        // The old table is still attached at this point, so a failed growth leaves the earlier
        // colours and the capacity as they were.
        if (!grown) return;
        for (int i = 0; i < capacity; ++i) {
            if (i < attrs->colourTableCapacity)
                setRgb(grown[i], attrs->colourTable[i][0], attrs->colourTable[i][1],
                       attrs->colourTable[i][2]);
            else
                setRgb(grown[i], 0, 0, 0);  // as an index beyond the table reads
        }
        mem_Free(attrs->colourTable);
        attrs->colourTable = grown;
        attrs->colourTableCapacity = capacity;
    }
    setRgb(attrs->colourTable[index], rgb[0], rgb[1], rgb[2]);
}

// Builds an array that gives, for each counted colour table index, the result of
// cgm_FindOrAddColour. The block belongs to the caller and is released with mem_Free. It covers
// only the smaller of count and capacity, so the caller must not index past that.
int* cgm_MapColourTable(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    if (!a) return nullptr;
    int n = a->colourTableCount;
    if (n > a->colourTableCapacity) n = a->colourTableCapacity;
    if (n < 0) n = 0;
    // At least one element is requested, so an empty table still returns a block and null keeps
    // its meaning of no attributes or no memory.
    auto* map = static_cast<int*>(
        mem_AllocArray(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(int), kTableCap));
    if (!map) return nullptr;
    for (int i = 0; i < n; ++i)
        map[i] = cgm_FindOrAddColour(interp, a->colourTable[i]);
    return map;
}

// ---- Bundles ----

int cgm_GetAspectSource(const CgmAttributes* attrs, int n) {
    // An unknown flag number or a missing table answers 0, so the individual attribute stays in
    // force.
    if (!attrs || !attrs->aspectSourceFlags || n < 0 || n >= ASF_COUNT) return 0;
    return attrs->aspectSourceFlags[n];
}

// The index is stored even when it lies outside the table; the individual attributes then keep
// their values and cgm_SelectedLineBundle returns null. For a valid index each aspect is copied
// according to its own flag, so one line can mix bundled and individual values. The values are
// copied at selection, so changing a flag or the bundle afterwards has no effect until the next
// selection. The marker, text, fill and edge versions work the same way.
void cgm_SelectLineBundle(CgmAttributes* attrs, int index) {
    if (!attrs) return;
    attrs->lineBundleIndex = index;
    if (!inTable(index) || !attrs->lineBundles) return;
    const CgmLineBundle& b = attrs->lineBundles[index];
    if (bundleFlag(attrs, ASF_LINE_TYPE)) attrs->lineType = b.lineType;
    if (bundleFlag(attrs, ASF_LINE_WIDTH)) {
        // Absolute and scaled widths are copied together under one flag, so the result stays right
        // whichever lineWidthMode is in force when the width is read.
        attrs->lineWidthAbsolute = b.widthAbsolute;
        attrs->lineWidthScaled = b.widthScaled;
    }
    if (bundleFlag(attrs, ASF_LINE_COLOUR)) copyBundleColour(attrs, b.colour, &attrs->lineColour);
}

void cgm_SelectMarkerBundle(CgmAttributes* attrs, int index) {
    if (!attrs) return;
    attrs->markerBundleIndex = index;
    if (!inTable(index) || !attrs->markerBundles) return;
    const CgmMarkerBundle& b = attrs->markerBundles[index];
    if (bundleFlag(attrs, ASF_MARKER_TYPE)) attrs->markerType = b.markerType;
    if (bundleFlag(attrs, ASF_MARKER_SIZE)) {
        attrs->markerSizeAbsolute = b.sizeAbsolute;
        attrs->markerSizeScaled = b.sizeScaled;
    }
    if (bundleFlag(attrs, ASF_MARKER_COLOUR))
        copyBundleColour(attrs, b.colour, &attrs->markerColour);
}

void cgm_SelectTextBundle(CgmAttributes* attrs, int index) {
    if (!attrs) return;
    attrs->textBundleIndex = index;
    if (!inTable(index) || !attrs->textBundles) return;
    const CgmTextBundle& b = attrs->textBundles[index];
    // Font and precision have separate flags, so a bundle may supply the one while the other
    // remains individual.
    if (bundleFlag(attrs, ASF_TEXT_FONT_INDEX)) attrs->textFontIndex = b.fontIndex;
    if (bundleFlag(attrs, ASF_TEXT_PRECISION)) attrs->textPrecision = b.precision;
    if (bundleFlag(attrs, ASF_CHARACTER_EXPANSION)) attrs->characterExpansion = b.expansion;
    if (bundleFlag(attrs, ASF_CHARACTER_SPACING)) attrs->characterSpacing = b.spacing;
    if (bundleFlag(attrs, ASF_TEXT_COLOUR)) copyBundleColour(attrs, b.colour, &attrs->textColour);
}

void cgm_SelectFillBundle(CgmAttributes* attrs, int index) {
    if (!attrs) return;
    attrs->fillBundleIndex = index;
    if (!inTable(index) || !attrs->fillBundles) return;
    const CgmFillBundle& b = attrs->fillBundles[index];
    if (bundleFlag(attrs, ASF_INTERIOR_STYLE)) attrs->interiorStyle = b.interiorStyle;
    if (bundleFlag(attrs, ASF_FILL_COLOUR)) copyBundleColour(attrs, b.colour, &attrs->fillColour);
    // Hatch and pattern index are copied whatever the interior style is, so both are ready if the
    // style changes later.
    if (bundleFlag(attrs, ASF_HATCH_INDEX)) attrs->hatchIndex = b.hatchIndex;
    if (bundleFlag(attrs, ASF_PATTERN_INDEX)) attrs->patternIndex = b.patternIndex;
}

void cgm_SelectEdgeBundle(CgmAttributes* attrs, int index) {
    if (!attrs) return;
    attrs->edgeBundleIndex = index;
    if (!inTable(index) || !attrs->edgeBundles) return;
    const CgmEdgeBundle& b = attrs->edgeBundles[index];
    if (bundleFlag(attrs, ASF_EDGE_TYPE)) attrs->edgeType = b.edgeType;
    if (bundleFlag(attrs, ASF_EDGE_WIDTH)) {
        attrs->edgeWidthAbsolute = b.widthAbsolute;
        attrs->edgeWidthScaled = b.widthScaled;
    }
    if (bundleFlag(attrs, ASF_EDGE_COLOUR)) copyBundleColour(attrs, b.colour, &attrs->edgeColour);
}

// Returns a pointer into the record's own table, so writing through it changes the bundle itself.
// The individual attributes take up the change only when cgm_SelectLineBundle runs again. The four
// functions below follow the same rule for their tables.
CgmLineBundle* cgm_SelectedLineBundle(CgmAttributes* attrs) {
    return attrs && attrs->lineBundles && inTable(attrs->lineBundleIndex)
               ? &attrs->lineBundles[attrs->lineBundleIndex]
               : nullptr;
}
CgmMarkerBundle* cgm_SelectedMarkerBundle(CgmAttributes* attrs) {
    return attrs && attrs->markerBundles && inTable(attrs->markerBundleIndex)
               ? &attrs->markerBundles[attrs->markerBundleIndex]
               : nullptr;
}
CgmTextBundle* cgm_SelectedTextBundle(CgmAttributes* attrs) {
    return attrs && attrs->textBundles && inTable(attrs->textBundleIndex)
               ? &attrs->textBundles[attrs->textBundleIndex]
               : nullptr;
}
CgmFillBundle* cgm_SelectedFillBundle(CgmAttributes* attrs) {
    return attrs && attrs->fillBundles && inTable(attrs->fillBundleIndex)
               ? &attrs->fillBundles[attrs->fillBundleIndex]
               : nullptr;
}
CgmEdgeBundle* cgm_SelectedEdgeBundle(CgmAttributes* attrs) {
    return attrs && attrs->edgeBundles && inTable(attrs->edgeBundleIndex)
               ? &attrs->edgeBundles[attrs->edgeBundleIndex]
               : nullptr;
}

// ---- Queries ----

CgmAttributes* cgm_GetAttributes(CgmInterpreter* interp) {
    if (!interp || !interp->cgmState) return nullptr;
    const CgmState* st = interp->cgmState;
    return st->inDefaultsReplacement ? st->defaults : st->current;
}

// Reads `current` even during defaults replacement, unlike the getters built on cgm_GetAttributes.
// Pointers for unwanted corners may be null.
void cgm_GetVdcExtent(CgmInterpreter* interp, double* x1, double* y1, double* x2, double* y2) {
    const CgmAttributes* c = currentOf(interp);
    CgmExtent e = c ? c->vdcExtent : CgmExtent{};
    if (x1) *x1 = e.x1;
    if (y1) *y1 = e.y1;
    if (x2) *x2 = e.x2;
    if (y2) *y2 = e.y2;
}

// Writes seven doubles, so out must have room for them: width, height, height over width, then the
// corners as stored. Width and height are made positive because an extent may run backwards:
// corners (200, 0) and (0, 100) give 200, 100 and 0.5, while out[3] is still 200.
void cgm_GetVdcExtentInfo(CgmInterpreter* interp, double* out) {
    if (!out) return;
    const CgmAttributes* c = currentOf(interp);
    CgmExtent e = c ? c->vdcExtent : CgmExtent{};
    double w = e.x2 - e.x1;
    double h = e.y2 - e.y1;
    out[0] = w < 0 ? -w : w;
    out[1] = h < 0 ? -h : h;
    out[2] = out[1] / out[0];
    out[3] = e.x1;
    out[4] = e.y1;
    out[5] = e.x2;
    out[6] = e.y2;
}

// This and the getters below answer with 0 or an empty value when there is no attribute record, so
// that case cannot be told apart from a stored 0.
int cgm_GetLineType(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->lineType : 0;
}
ColorSpec cgm_GetLineColour(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->lineColour : ColorSpec{};
}
// The unit depends on the mode: in mode 1 the result is a scale factor such as 1.0, otherwise an
// absolute width such as 32.767. The caller has to know the mode to interpret it. Marker size and
// edge width are chosen in the same way by their own modes.
double cgm_GetLineWidth(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    if (!a) return 0.0;
    return a->lineWidthMode == 1 ? a->lineWidthScaled : a->lineWidthAbsolute;
}
void cgm_GetLineAttributes(CgmInterpreter* interp, int* type, double* width, ColorSpec* colour) {
    if (type) *type = cgm_GetLineType(interp);
    if (width) *width = cgm_GetLineWidth(interp);
    if (colour) *colour = cgm_GetLineColour(interp);
}

int cgm_GetMarkerType(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->markerType : 0;
}
ColorSpec cgm_GetMarkerColour(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->markerColour : ColorSpec{};
}
double cgm_GetMarkerSize(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    if (!a) return 0.0;
    return a->markerSizeMode == 1 ? a->markerSizeScaled : a->markerSizeAbsolute;
}
// Each output may be null if it is not wanted. Size comes last here, whereas cgm_GetLineAttributes
// takes the width before the colour.
void cgm_GetMarkerAttributes(CgmInterpreter* interp, int* type, ColorSpec* colour, double* size) {
    if (type) *type = cgm_GetMarkerType(interp);
    if (colour) *colour = cgm_GetMarkerColour(interp);
    if (size) *size = cgm_GetMarkerSize(interp);
}

int cgm_GetEdgeType(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->edgeType : 0;
}
ColorSpec cgm_GetEdgeColour(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->edgeColour : ColorSpec{};
}
int cgm_GetEdgeVisibility(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->edgeVisibility : 0;
}
double cgm_GetEdgeWidth(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    if (!a) return 0.0;
    return a->edgeWidthMode == 1 ? a->edgeWidthScaled : a->edgeWidthAbsolute;
}
// The width is returned whether or not the edge is visible; visibility is a separate output for
// the caller to test.
void cgm_GetEdgeAttributes(CgmInterpreter* interp, int* type, ColorSpec* colour, double* width,
                           int* visibility) {
    if (type) *type = cgm_GetEdgeType(interp);
    if (colour) *colour = cgm_GetEdgeColour(interp);
    if (width) *width = cgm_GetEdgeWidth(interp);
    if (visibility) *visibility = cgm_GetEdgeVisibility(interp);
}

int cgm_GetInteriorStyle(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->interiorStyle : 0;
}
ColorSpec cgm_GetFillColour(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->fillColour : ColorSpec{};
}
int cgm_GetHatchIndex(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->hatchIndex : 0;
}
int cgm_GetPatternIndex(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->patternIndex : 0;
}
CgmPoint cgm_GetFillReferencePoint(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->fillReferencePoint : CgmPoint{};
}
// Hatch and pattern index are returned for any interior style, so the caller picks the one that
// the style calls for.
void cgm_GetFillAttributes(CgmInterpreter* interp, int* style, ColorSpec* colour, int* hatch,
                           int* pattern, CgmPoint* referencePoint) {
    if (style) *style = cgm_GetInteriorStyle(interp);
    if (colour) *colour = cgm_GetFillColour(interp);
    if (hatch) *hatch = cgm_GetHatchIndex(interp);
    if (pattern) *pattern = cgm_GetPatternIndex(interp);
    if (referencePoint) *referencePoint = cgm_GetFillReferencePoint(interp);
}

int cgm_GetTransparency(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    // Any stored non-zero value is reported as 1, and a missing record as 0.
    return a && a->transparency != 0 ? 1 : 0;
}
ColorSpec cgm_GetAuxiliaryColour(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->auxiliaryColour : ColorSpec{};
}
// Returns the rectangle whether clipping is on or off; cgm_GetClipIndicator tells which.
CgmExtent cgm_GetClipRectangle(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->clipRectangle : CgmExtent{};
}
int cgm_GetClipIndicator(CgmInterpreter* interp) {
    const CgmAttributes* a = cgm_GetAttributes(interp);
    return a ? a->clipIndicator : 0;
}

// Takes the record directly, so the caller chooses between `defaults` and `current`. A null record
// writes an empty vector.
void cgm_GetPatternWidthVector(CgmPoint* out, const CgmAttributes* attrs) {
    if (out) *out = attrs ? attrs->patternWidthVector : CgmPoint{};
}
void cgm_GetPatternHeightVector(CgmPoint* out, const CgmAttributes* attrs) {
    if (out) *out = attrs ? attrs->patternHeightVector : CgmPoint{};
}

// The canvas still belongs to the pattern entry, so the pointer is good only until that entry is
// released or receives a new copy. Here n is a position in the table starting at 0.
Canvas* cgm_GetPatternCanvas(const CgmAttributes* attrs, int n) {
    if (!attrs || !attrs->patternTable || n < 0 || n >= attrs->patternTableCapacity) return nullptr;
    return attrs->patternTable[n].canvas;
}

// Fonts are numbered from 1 and always looked up in `defaults`, since the copy to `current` does
// not include the font list. Nodes without an item are not counted: with items A, empty, B, number
// 2 is B. The string still belongs to the list.
const char* cgm_GetFontName(CgmInterpreter* interp, int n) {
    const CgmAttributes* d = defaultsOf(interp);
    if (!d || n < 1) return nullptr;
    int seen = 0;
    for (const ListNode* node = d->fontList ? d->fontList->head : nullptr; node;
         node = node->next) {
        if (!node->item) continue;
        if (++seen == n) return static_cast<const char*>(node->item);
    }
    return nullptr;
}

// ---- METAFILE DEFAULTS REPLACEMENT ----

int cgm_ReplaceDefaults(CgmInterpreter* interp) {
    if (!interp || !interp->cgmState) return -1;
    CgmState* st = interp->cgmState;
    const CgmOutputArgs none;
    cgm_CallOutput(interp, 1, 11, &none);
    st->inDefaultsReplacement = 1;
    // Saved before the loop because each nested header overwrites paramLength with its own length.
    long remaining = st->paramLength;
    // Every way out leaves the replacement mode, so that later elements write `current` again.
    auto leave = [st] { st->inDefaultsReplacement = 0; };
    while (remaining >= 2) {
        cgm_FinishElement(interp);
        interp->status = cgm_ReadElementHeader(interp);
        if (interp->status == -1) {
            leave();
            return -1;
        }
        // Status 1 ends the loop without being a failure, so the closing output call below still
        // happens.
        if (interp->status == 1) break;
        const long header = st->longForm ? 4 : 2;
        const long length = st->paramLength;
        // Parameters are padded to an even number of bytes. A short-form element with 5 parameter
        // bytes therefore takes 2 + 5 + 1 = 8 bytes from the remaining count.
        const long pad = length & 1;
        if (length > remaining - header) {
            // The contained element overruns the replacement: what is left of the replacement
            // is dropped and the element is abandoned with it.
            long drop = remaining - header;
            // With 2 bytes remaining and a long-form header of 4, the difference is -2: the
            // element counts as overrunning, but there is nothing left to read.
            if (drop > 0) {
                auto* block =
                    static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(drop)));
                if (!block) {
                    interp->status = -2;
                    leave();
                    return -1;
                }
                cgmrd_ReadRaw(interp, block, drop);
                mem_Free(block);
            }
            // The reader's state is set as if the element had ended, with no bytes, partitions or
            // padding outstanding, so that the next element does not try to skip data already
            // consumed.
            st->bytesLeft = 0;
            st->morePartitions = 0;
            st->endOfElement = 1;
            st->padPendingInReplacement = 0;
            break;
        }
        const int cls = st->elementClass;
        // Elements of other classes are not dispatched; the skipping code below consumes their
        // parameters. The test also limits cls to three known values before it is used as an index
        // into the handler table.
        if (cls == 2 || cls == 3 || cls == 5) {
            CgmHandler handler = nullptr;
            if (st->dispatch && st->elementId >= 0 && st->elementId < CGM_DISPATCH_IDS)
                handler = st->dispatch->handlers[cls][st->elementId];
            // An identifier outside the table and an empty slot both end up at the same fallback,
            // so handler is never null when called.
            if (!handler) handler = cgm_UnsupportedElement;
            interp->status = handler(interp);
            // Only -1 stops the replacement. Any other result stays in the status until the next
            // header is read, and the loop goes on.
            if (interp->status == -1) {
                leave();
                return -1;
            }
        }
        // A count below zero is set to zero before the test for further parameters, so that test
        // starts from a valid count.
        if (st->bytesLeft < 0) st->bytesLeft = 0;
        // Handlers may leave parameters unread, so the rest is skipped here to place the reader at
        // the next nested header.
        if (cgm_MoreParameters(interp)) {
            if (cgm_SkipRest(interp) == -1) {
                interp->status = -1;
                leave();
                return -1;
            }
        }
        // Uses the length saved before the handler ran. If the final padding byte lies outside the
        // replacement, the result is -1, which also ends the loop.
        remaining -= header + length + pad;
    }
    cgm_CallOutput(interp, 1, 15, &none);
    leave();
    // A padding byte still owed by the last nested element is handed over to the ordinary flag,
    // since the replacement mode has ended.
    if (st->padPendingInReplacement) {
        st->padPendingInReplacement = 0;
        st->padPending = 1;
    }
    return 0;
}
