#include "cgm/primitive_elements.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "cgm/decode.h"
#include "kernel/model/geometry.h"
#include "kernel/model/text_block.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/text/font.h"
#include "kernel/text/japanese.h"

namespace {

constexpr int kPrimitive = 4;
constexpr const char* kDefaultFont = "HERSHEY:COMPLEX_ROMAN";
constexpr const char* kJapaneseFont = "Generic Japanese";

int elementId(const CgmInterpreter* interp) {
    return interp->cgmState->elementId;
}

void report(CgmInterpreter* interp, int code) {
    cgm_Report(interp, kPrimitive, elementId(interp), code);
}

int slotOf(const CgmInterpreter* interp) {
    return elementId(interp) - 1;
}

// Whether the element's slot will be called, so that arrays meant for it are not lost.
bool slotTakes(const CgmInterpreter* interp) {
    const CgmState* st = interp->cgmState;
    // Repeats the conditions of cgm_CallOutput and must change with them: a true answer without a
    // call would leave arrays that nobody frees.
    if (interp->noOutput || !st->output) return false;
    const int slot = slotOf(interp);
    return slot >= 0 && slot < CGM_OUTPUT_SLOTS && st->output->slots[kPrimitive][slot];
}

void callSlot(CgmInterpreter* interp, const CgmOutputArgs& args) {
    cgm_CallOutput(interp, kPrimitive, slotOf(interp), &args);
}

// The common start: the status cleared and the state checked. False when refused.
bool inState(CgmInterpreter* interp, int wanted) {
    interp->status = 0;
    int code = cgm_CheckState(interp, wanted);
    if (code == 0) return true;
    report(interp, code);
    return false;
}

// A failed parameter read: -1 for a negative status, else 1.
int readFailed(CgmInterpreter* interp, int code) {
    report(interp, code);
    return code < 0 ? -1 : 1;
}

// CELL ARRAY and GENERALIZED DRAWING PRIMITIVE also stop the run when the data ran out.
int readFailedStopOnNoData(CgmInterpreter* interp, int code) {
    report(interp, code);
    return code < 0 || code == CGM_ERR_NO_DATA ? -1 : 1;
}

int firstFailure(std::initializer_list<int> codes) {
    // Callers put the read calls straight into the braces. A braced list is evaluated from left to
    // right, so the reads follow the order of the data; all of them run even after a failure, and
    // the first code is the one reported.
    for (int c : codes)
        if (c != 0) return c;
    return 0;
}

int readVector(CgmInterpreter* interp, CgmPoint* out) {
    double v[2] = {0.0, 0.0};
    int code = cgm_ReadVdcs(interp, 2, v);
    *out = CgmPoint{v[0], v[1]};
    return code;
}

// Grows an array of T to hold at least count + 1 entries. False when refused.
template <class T>
bool grow(T** array, int count, int* capacity) {
    // The callers need room for one more entry, at index count. An array already at CGM_MAX_POINTS
    // is refused.
    if (count < *capacity) return true;
    if (*capacity >= CGM_MAX_POINTS) return false;
    // Geometric growth keeps long lists linear; the first steps are the 15-point ones.
    long long grown =
        *capacity + (*capacity / 2 > CGM_POINTS_INITIAL ? *capacity / 2 : CGM_POINTS_INITIAL);
    // From 15 entries the capacity goes to 30, 45, 67 and 100: 15 are added until half the
    // capacity is more. The last step is cut to the limit.
    if (grown > CGM_MAX_POINTS) grown = CGM_MAX_POINTS;
    auto* bigger =
        static_cast<T*>(mem_AllocArray(static_cast<std::size_t>(grown), sizeof(T),
                                       static_cast<std::size_t>(CGM_MAX_POINTS) * sizeof(T)));
    // On failure the old array and its capacity are unchanged, so the caller still owns a valid
    // list.
    if (!bigger) return false;
    for (int i = 0; i < count; ++i)
        bigger[i] = (*array)[i];
    mem_Free(*array);
    *array = bigger;
    *capacity = static_cast<int>(grown);
    return true;
}

// A point list of a POLYLINE-like element: points (and POLYGON SET's edge flags) read one at
// a time while the element has parameter bytes. 0, or the status of the failed read (-2 when
// the arrays cannot grow). The arrays are the caller's either way.
int readPointList(CgmInterpreter* interp, int initial, CgmPoint** points, std::int32_t** flags,
                  int* count, int* pointCapacity) {
    *points = nullptr;
    // The outputs are cleared before anything can fail, so the caller can free them after any
    // result.
    if (flags) *flags = nullptr;
    *count = 0;
    int& capacity = *pointCapacity;
    capacity = 0;
    // Points and flags grow separately and need a capacity each. Only that of the points goes back
    // to the caller, who may add a closing point.
    int flagCapacity = 0;
    *points = static_cast<CgmPoint*>(
        mem_AllocArray(static_cast<std::size_t>(initial), sizeof(CgmPoint), sizeof(CgmPoint) * 64));
    if (flags)
        *flags = static_cast<std::int32_t*>(mem_AllocArray(
            static_cast<std::size_t>(initial), sizeof(std::int32_t), sizeof(std::int32_t) * 64));
    if (!*points || (flags && !*flags)) {
        interp->status = -2;
        return -2;
    }
    capacity = flagCapacity = initial;
    while (cgm_MoreParameters(interp)) {
        // If the points have grown and the flags then fail, both arrays are still valid and stay
        // with the caller.
        if (!grow(points, *count, &capacity) || (flags && !grow(flags, *count, &flagCapacity))) {
            interp->status = -2;
            return -2;
        }
        CgmPoint p;
        int code = cgm_ReadPoints(interp, 1, &p);
        if (code != 0) return code;
        (*points)[*count] = p;
        if (flags) {
            std::int32_t flag = 0;
            code = cgm_ReadEnums(interp, 1, &flag);
            if (code != 0) return code;
            (*flags)[*count] = flag;
        }
        // Counted only when the point and its flag have both been read, so a half-read entry is
        // not part of the list.
        ++*count;
    }
    return 0;
}

// POLYLINE, DISJOINT POLYLINE, POLYMARKER, POLYGON and POLYGON SET.
int pointListElement(CgmInterpreter* interp, int initial, bool withFlags, bool closeRing) {
    if (!inState(interp, CGM_STATE_PICTURE_OPEN)) return 1;
    CgmPoint* points = nullptr;
    std::int32_t* flags = nullptr;
    int count = 0, capacity = 0;
    int code =
        readPointList(interp, initial, &points, withFlags ? &flags : nullptr, &count, &capacity);
    // Closes the ring by repeating the first point unless the last equals it exactly. The points
    // (0, 0), (4, 0), (4, 3) become four, with (0, 0) at the end; a single point or a ring already
    // closed stays as it is.
    if (code == 0 && closeRing && count > 0 &&
        (points[count - 1].x != points[0].x || points[count - 1].y != points[0].y)) {
        if (grow(&points, count, &capacity)) {
            points[count] = points[0];
            ++count;
        } else {
            // Sets code as well, so that the failure branch below frees the arrays and ends the
            // run.
            interp->status = code = -2;
        }
    }
    if (code != 0) {
        mem_Free(points);
        mem_Free(flags);
        return readFailed(interp, code);
    }
    // With outputKeepsArrays set, the slot owns both arrays from the call on. When no slot will be
    // called they must still be freed here.
    const bool handedOver = interp->outputKeepsArrays && slotTakes(interp);
    CgmOutputArgs args;
    args.pointList = points;
    args.flagList = flags;
    args.count = count;
    callSlot(interp, args);
    if (!handedOver) {
        mem_Free(points);
        mem_Free(flags);
    }
    return 0;
}

// Reads the points of a fixed-form element (points[], then VDC values into reals[]) and an
// optional close type, then calls the slot.
struct Shape {
    int points = 0;   // points read into args.points
    int vectors = 0;  // vectors (two VDC values) read after the points
    int reals = 0;    // single VDC values read after the vectors
    bool closeType = false;
};

int shapeElement(CgmInterpreter* interp, const Shape& shape) {
    if (!inState(interp, CGM_STATE_PICTURE_OPEN)) return 1;
    CgmOutputArgs args;
    int code = 0;
    // The index runs on from the points to the vectors: with 3 points and 2 vectors, the points
    // fill args.points[0] to [2] and the vectors [3] and [4]. That is the whole array, so points
    // and vectors together must not exceed 5, nor reals 4.
    int at = 0;
    for (int i = 0; i < shape.points; ++i, ++at) {
        int c = cgm_ReadPoints(interp, 1, &args.points[at]);
        // Reading goes on after a failure, but the first code is kept for the report.
        if (code == 0) code = c;
    }
    for (int i = 0; i < shape.vectors; ++i, ++at) {
        int c = readVector(interp, &args.points[at]);
        if (code == 0) code = c;
    }
    for (int i = 0; i < shape.reals; ++i) {
        int c = cgm_ReadVdcs(interp, 1, &args.reals[i]);
        if (code == 0) code = c;
    }
    if (shape.closeType) {
        int c = cgm_ReadEnums(interp, 1, &args.ints[0]);
        if (code == 0) code = c;
    }
    if (code != 0) return readFailed(interp, code);
    // A close type other than 0 or 1 refuses the element without a report and before the slot is
    // called.
    if (shape.closeType && args.ints[0] != 0 && args.ints[0] != 1) return CGM_BAD_CLOSE_TYPE;
    callSlot(interp, args);
    return 0;
}

// A string with ISO-2022-JP escapes becomes its Shift_JIS conversion and a Japanese run.
// False when the conversion fails.
bool convertJapanese(CgmString* text, int* japanese) {
    *japanese = 0;
    // A string without escapes, or none at all, counts as success and stays as it is.
    if (!text->text || !jis_HasEscapes(text->text)) return true;
    char* converted = jis_ToShiftJis(text->text);
    if (!converted) return false;
    // Freed only after the conversion has succeeded; on failure the string still belongs to text,
    // and the caller frees it.
    str_Free(text->text);
    text->text = converted;
    // The length changes because the escapes disappear: one character between two three-byte
    // escapes takes 8 bytes before and 2 in Shift_JIS.
    text->length = static_cast<std::int32_t>(std::strlen(converted));
    *japanese = 1;
    return true;
}

// Opens a new text block with the settings of the record in use and its first run.
void startBlock(CgmInterpreter* interp, const CgmPoint& position, bool restricted,
                double deltaWidth, double deltaHeight, const CgmString& text, int japanese) {
    cgm_CloseText(interp);
    // Without memory no block is opened and openText stays null. The element is not refused for
    // that: textElement still calls its slot.
    if (cgm_OpenText(interp) != 0 || !interp->openText) return;
    TextBlock* block = interp->openText;
    // Position, vectors, path and alignment belong to the whole block and are taken once, here.
    // Runs appended later bring only their own height, spacing, expansion, font and colour.
    if (const CgmAttributes* rec = cgm_GetAttributes(interp)) {
        block->position = Point{position.x, position.y};
        block->baseVector = Point{rec->baseVector.x, rec->baseVector.y};
        block->upVector = Point{rec->upVector.x, rec->upVector.y};
        block->textPath = rec->textPath;
        block->horizontalAlignment = rec->horizontalAlignment;
        block->verticalAlignment = rec->verticalAlignment;
        block->continuousHorizontalAlignment = rec->continuousHorizontalAlignment;
        block->continuousVerticalAlignment = rec->continuousVerticalAlignment;
    }
    block->restricted = restricted ? 1 : 0;
    if (restricted) {
        block->restrictedWidth = deltaWidth;
        block->restrictedHeight = deltaHeight;
    }
    cgm_SetTextRunContent(interp, block, text, japanese);
}

// TEXT and RESTRICTED TEXT.
int textElement(CgmInterpreter* interp, bool restricted) {
    interp->status = 0;
    CgmState* st = interp->cgmState;
    // Unlike most handlers here this one accepts two states, so a new text may start while another
    // is still open; startBlock then replaces the old block.
    if (st->state != CGM_STATE_PICTURE_OPEN && st->state != CGM_STATE_TEXT_OPEN) {
        report(interp, CGM_ERR_STATE_TEXT_OPEN);
        return 1;
    }
    double deltas[2] = {0.0, 0.0};
    int code = 0;
    // The two extents of RESTRICTED TEXT stand before the position in the data, so they must be
    // read first.
    if (restricted) code = cgm_ReadVdcs(interp, 2, deltas);
    CgmPoint position;
    std::int32_t final = 0;
    CgmString text;
    code = firstFailure(
        {code, cgm_ReadPoints(interp, 1, &position), cgm_ReadEnums(interp, 1, &final)});
    // The string is read only when everything before it succeeded. The later cgm_FreeString is
    // still called in each case, on an empty string if need be.
    if (code == 0) code = cgm_ReadString(interp, &text);
    int japanese = 0;
    if (code == 0 && !convertJapanese(&text, &japanese)) {
        cgm_FreeString(&text);
        // A failed conversion refuses the element without a report, and neither the state nor the
        // open block has changed yet.
        return 1;
    }
    if (code != 0) {
        cgm_FreeString(&text);
        return readFailed(interp, code);
    }
    // More text is to follow, so the state becomes the one that cgm_AppendText requires; it goes
    // back to PICTURE_OPEN when an appended string carries the final flag 1.
    if (final == 0) st->state = CGM_STATE_TEXT_OPEN;
    if (restricted)
        cgm_StartRestrictedText(interp, deltas[0], deltas[1], position, text, japanese);
    else
        cgm_StartText(interp, position, text, japanese);
    // The text block is set up before the slot is called, so a slot can use interp->openText. For
    // plain TEXT both extents are 0.
    CgmOutputArgs args;
    args.reals[0] = deltas[0];
    args.reals[1] = deltas[1];
    args.points[0] = position;
    args.ints[0] = final;
    args.text = text.text;
    callSlot(interp, args);
    // The slot had only a borrowed pointer to this string, valid during the call.
    cgm_FreeString(&text);
    return 0;
}

bool isCellPrecision(int bits) {
    // readBits depends on these widths: those below 8 divide a byte evenly, so no value crosses a
    // byte boundary, and the others are whole bytes.
    switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 24:
        case 32:
            return true;
        default:
            return false;
    }
}

// A component of `bits` bits brought to 0..255.
std::uint32_t scaleComponent(std::uint32_t raw, int bits) {
    // The largest value of a narrow component becomes 255: 3 * 85 at two bits, 15 * 17 at four.
    // Wider ones keep their top eight bits, so 0xABCD at 16 bits gives 0xAB. The result must fit a
    // byte, because packRgb does not mask its arguments.
    switch (bits) {
        case 1:
            return raw ? 255 : 0;
        case 2:
            return raw * 85;
        case 4:
            return raw * 17;
        case 8:
            return raw & 0xFF;
        default:
            return (raw >> (bits - 8)) & 0xFF;
    }
}

std::uint32_t packRgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// A direct cell's component k as 0..255. Cells at the colour precision in force are scaled by
// the colour value extent as every other colour is; cells of a local precision of their own by
// their bits.
std::uint32_t cellComponent(CgmInterpreter* interp, std::uint32_t raw, int bits, int k) {
    const CgmAttributes* rec = cgm_GetAttributes(interp);
    if (!rec || bits != rec->colourPrecision) return scaleComponent(raw, bits);
    return static_cast<std::uint32_t>(cgm_ScaleComponent(
        static_cast<std::int32_t>(raw), rec->colourValueMin[k], rec->colourValueMax[k]));
}

std::uint32_t cellRgb(CgmInterpreter* interp, const std::uint32_t* c, int bits) {
    return packRgb(cellComponent(interp, c[0], bits, 0), cellComponent(interp, c[1], bits, 1),
                   cellComponent(interp, c[2], bits, 2));
}

// The packed cell list: every remaining parameter byte of the element, across partitions.
// 0, or -2 when the buffer cannot grow.
int readPackedList(CgmInterpreter* interp, std::uint8_t** bytes, long* length) {
    CgmState* st = interp->cgmState;
    *bytes = nullptr;
    *length = 0;
    long capacity = 0;
    for (;;) {
        while (st->bytesLeft > 0) {
            const long want = st->bytesLeft;
            if (*length + want > capacity) {
                // Doubling keeps the copying low over many partitions. Where doubling would pass
                // CGM_SCRATCH_MAX, the exact need is tried before the list is refused.
                long grown = capacity * 2 > *length + want ? capacity * 2 : *length + want;
                if (grown > CGM_SCRATCH_MAX) grown = *length + want;
                if (grown > CGM_SCRATCH_MAX) return -2;
                auto* bigger = static_cast<std::uint8_t*>(
                    mem_AllocArray(static_cast<std::size_t>(grown), 1, CGM_SCRATCH_MAX));
                // *bytes still points to the old buffer here, and the caller frees it.
                if (!bigger) return -2;
                if (*length > 0) mem_Copy(bigger, *bytes, static_cast<std::size_t>(*length));
                mem_Free(*bytes);
                *bytes = bigger;
                capacity = grown;
            }
            long got = cgmrd_ReadRaw(interp, *bytes + *length, want);
            if (got <= 0) return 0;  // the data ended: what came is the list
            *length += got;
        }
        // A list goes on only in a long-form element whose partition says that more follow. The
        // next header then gives a new bytesLeft, and the inner loop appends to the same buffer.
        if (!(st->longForm && st->morePartitions)) return 0;
        if (cgmrd_ReadPartitionHeader(interp) != 1) return 0;
    }
}

// Fills `count` copies of a unit of `unitBytes` bytes (1 or 4) from `to` on, copying what is
// written so far in chunks that stay in the cache: a run of a million cells is a few dozen
// copies, not a million stores.
void fillCopies(std::uint8_t* to, const std::uint8_t* unit, std::size_t unitBytes,
                std::size_t count) {
    if (count == 0) return;
    if (unitBytes == 1) {
        std::memset(to, unit[0], count);
        return;
    }
    constexpr std::size_t kChunk = std::size_t{1} << 16;  // a multiple of every unit
    const std::size_t total = unitBytes * count;
    std::memcpy(to, unit, unitBytes);
    for (std::size_t done = unitBytes; done < total;) {
        std::size_t n = done < kChunk ? done : kChunk;
        if (n > total - done) n = total - done;
        std::memcpy(to + done, to, n);
        done += n;
    }
}

void fillCells(std::uint32_t* cells, long long count, std::uint32_t value) {
    if (count <= 0) return;
    std::uint8_t unit[sizeof value];
    std::memcpy(unit, &value, sizeof value);
    fillCopies(reinterpret_cast<std::uint8_t*>(cells), unit, sizeof value,
               static_cast<std::size_t>(count));
}

// The run-length cell list into nx * ny cells; cells that no run reaches are 0. 0, or the status
// of the failed read.
int readRunLengthList(CgmInterpreter* interp, int nx, long long cellCount, bool direct,
                      int precision, std::uint32_t* cells) {
    CgmState* st = interp->cgmState;
    long long filled = 0;
    long long rowCount = 0;
    while (cgm_MoreParameters(interp)) {
        if (st->bytesLeft <= 0 && st->longForm && st->morePartitions) {
            if (cgmrd_ReadPartitionHeader(interp) != 1) return CGM_ERR_NO_DATA;
            continue;
        }
        std::int32_t run = 0;
        int code = cgm_ReadIntegers(interp, 1, &run);
        if (code != 0) return code;
        ColorSpec colour;
        code = cgm_ReadColours(interp, 1, &colour);
        if (code < 0) return interp->status;
        interp->status = code;
        if (code != 0) return code;
        const std::uint32_t raw[3] = {static_cast<std::uint32_t>(colour.red),
                                      static_cast<std::uint32_t>(colour.green),
                                      static_cast<std::uint32_t>(colour.blue)};
        const std::uint32_t value =
            direct ? cellRgb(interp, raw, precision) : static_cast<std::uint32_t>(colour.index);
        long long n = run > 0 ? run : 0;
        if (n > cellCount - filled) n = cellCount - filled;
        fillCells(cells + filled, n, value);
        filled += n;
        rowCount += run > 0 ? run : 0;
        if (rowCount >= nx) {
            rowCount = 0;
            // Rows start on 16-bit boundaries of the partition.
            const long readInPartition = static_cast<long>(st->paramLength) - st->bytesLeft;
            if ((readInPartition & 1) && st->bytesLeft > 0) {
                unsigned char pad = 0;
                cgmrd_ReadRaw(interp, &pad, 1);
            }
        }
    }
    fillCells(cells + filled, cellCount - filled, 0);
    return 0;
}

// `bits` bits (1 to 32) from bit `at` of a row; false beyond the data.
bool readBits(const std::uint8_t* bytes, long long length, long long at, int bits,
              std::uint32_t* out) {
    // The whole value must lie within the data; a partial one at the end is refused, not filled
    // up.
    if (at < 0 || at + bits > length * 8) return false;
    if (bits >= 8) {
        std::uint32_t v = 0;
        // Values of a byte or more must start on a byte boundary. They do, because rows start on
        // whole bytes and each earlier value in the row is whole bytes too. The most significant
        // byte comes first.
        const long long first = at / 8;
        for (int k = 0; k < bits / 8; ++k)
            v = (v << 8) | bytes[first + k];
        *out = v;
        return true;
    }
    // Bits count from the top of the byte. Two bits at position 4 of 11011000 are shifted down by
    // 8 - 2 - 4 = 2 and masked, which gives binary 10.
    const std::uint8_t byte = bytes[at / 8];
    *out = (byte >> (8 - bits - at % 8)) & ((1u << bits) - 1);
    return true;
}

// A colour's index in a cell palette: its own entry while there is room, else the nearest.
int paletteIndex(ColorTable* table, const std::int32_t* rgb) {
    if (!table) return 0;
    int index = clr_FindOrAddColor(table, rgb);
    if (index < 0) index = clr_FindNearestColor(table, rgb);
    return index < 0 ? 0 : index;
}

// A colour table entry scaled by the colour value extent.
void scaledEntry(const CgmAttributes* rec, int index, std::int32_t* rgb) {
    for (int k = 0; k < 3; ++k)
        rgb[k] = cgm_ScaleComponent(rec->colourTable[index][k], rec->colourValueMin[k],
                                    rec->colourValueMax[k]);
}

// Turns indexed cells into pixel values of the cell canvas's palette: a cell takes the colour
// table entry it names (defaults and replaced defaults included), scaled by the colour value
// extent, as a palette entry of its own, or the nearest once the palette is full.
class CellColours {
  public:
    CellColours(CgmInterpreter* interp, Canvas* canvas, bool direct, bool packed)
        : interp_(interp) {
        table_ = clr_GetTable(canvas->palette);
        const CgmAttributes* rec = cgm_GetAttributes(interp);
        if (!direct && packed && rec && rec->colourTable) {
            // Packed indexes go through a map of the whole colour table.
            const int n = rec->colourTableCapacity > 0 ? rec->colourTableCapacity : 0;
            map_ = static_cast<int*>(mem_AllocArray(static_cast<std::size_t>(n > 0 ? n : 1),
                                                    sizeof(int), std::size_t{1} << 30));
            for (int i = 0; map_ && i < n; ++i) {
                std::int32_t rgb[3];
                scaledEntry(rec, i, rgb);
                map_[i] = paletteIndex(table_, rgb);
            }
            mapCount_ = map_ ? n : 0;
        }
    }
    ~CellColours() { mem_Free(map_); }
    CellColours(const CellColours&) = delete;
    CellColours& operator=(const CellColours&) = delete;

    // A packed index.
    std::uint32_t fromPackedIndex(std::uint32_t index) const {
        if (index >= static_cast<std::uint32_t>(mapCount_)) return 0;
        return static_cast<std::uint32_t>(map_[index]);
    }
    // A run-length index: the palette index of the colour table entry it names.
    std::uint32_t fromIndex(std::uint32_t index) {
        const CgmAttributes* rec = cgm_GetAttributes(interp_);
        if (!rec || !rec->colourTable ||
            index >= static_cast<std::uint32_t>(rec->colourTableCapacity))
            return 0;
        std::int32_t rgb[3];
        scaledEntry(rec, static_cast<int>(index), rgb);
        return fromRgb(rgb);
    }

  private:
    // Neighbouring cells mostly share a colour: the last lookup is kept.
    std::uint32_t fromRgb(const std::int32_t* rgb) {
        if (haveLast_ && rgb[0] == last_[0] && rgb[1] == last_[1] && rgb[2] == last_[2])
            return lastValue_;
        for (int k = 0; k < 3; ++k)
            last_[k] = rgb[k];
        lastValue_ = static_cast<std::uint32_t>(paletteIndex(table_, rgb));
        haveLast_ = true;
        return lastValue_;
    }

    CgmInterpreter* interp_;
    ColorTable* table_ = nullptr;
    int* map_ = nullptr;
    int mapCount_ = 0;
    bool haveLast_ = false;
    std::int32_t last_[3] = {};
    std::uint32_t lastValue_ = 0;
};

// Writes cells into the cell canvas's pixels: a 32-bit canvas takes a direct cell's 0xRRGGBB as
// the pixel of index 0, an 8-bit one the palette index. A run of cells along a cell row is one
// fill of a canvas row (a column when the array is transposed).
class CellWriter {
  public:
    CellWriter(Canvas* canvas, bool transposed, int xStart, int xdir, int yStart, int ydir)
        : bits_(canvas_GetBits(canvas)),
          stride_(static_cast<std::size_t>(canvas_GetStride(canvas))),
          pixelBytes_(canvas_GetDepth(canvas) == 32 ? 4 : 1),
          transposed_(transposed),
          xStart_(xStart),
          xdir_(xdir),
          yStart_(yStart),
          ydir_(ydir) {}

    // Cells i .. i + n - 1 of cell row j take the value.
    void put(int j, int i, int n, std::uint32_t value) {
        const std::uint8_t pixel[4] = {std::uint8_t(value), std::uint8_t(value >> 8),
                                       std::uint8_t(value >> 16), 0};
        const std::size_t row = static_cast<std::size_t>(yStart_ + j * ydir_);
        // The run's first cell in canvas order: its cells lie next to each other either way.
        const std::size_t first =
            static_cast<std::size_t>(xdir_ > 0 ? xStart_ + i : xStart_ - (i + n - 1));
        if (!transposed_) {
            fillCopies(bits_ + row * stride_ + first * pixelBytes_, pixel, pixelBytes_,
                       static_cast<std::size_t>(n));
            return;
        }
        std::uint8_t* at = bits_ + first * stride_ + row * pixelBytes_;
        for (int k = 0; k < n; ++k, at += stride_)
            std::memcpy(at, pixel, pixelBytes_);
    }

  private:
    std::uint8_t* bits_;
    std::size_t stride_;
    std::size_t pixelBytes_;
    bool transposed_;
    int xStart_, xdir_, yStart_, ydir_;
};

// Direct cells keep their own colours in a 32-bit canvas; indexed cells of every precision, 1
// bit included, are indexes of a palette (a 1-bit cell shows colour table entry 0 or 1).
Canvas* newCellCanvas(CgmInterpreter* interp, int width, int height, bool direct) {
    Canvas* canvas = canvas_Create(width, height, direct ? 32 : 8);
    if (!canvas || direct) return canvas;
    if (cgm_AttachCellPalette(interp, canvas) != 0) {
        canvas_Release(canvas);
        return nullptr;
    }
    return canvas;
}

}  // namespace

void cgm_SetPrimitiveHandlers(CgmDispatchTable* table) {
    // The position in this array is the element id less one. The assertion below checks the number
    // of entries, not their order, so a new handler must go in the place of its id.
    static constexpr CgmHandler kHandlers[] = {
        cgm_Polyline,          cgm_DisjointPolyline,
        cgm_Polymarker,        cgm_Text,
        cgm_RestrictedText,    cgm_AppendText,
        cgm_Polygon,           cgm_PolygonSet,
        cgm_CellArray,         cgm_GeneralizedDrawingPrimitive,
        cgm_Rectangle,         cgm_Circle,
        cgm_Arc3Point,         cgm_Arc3PointClose,
        cgm_ArcCentre,         cgm_ArcCentreClose,
        cgm_Ellipse,           cgm_EllipticalArc,
        cgm_EllipticalArcClose};
    static_assert(sizeof kHandlers / sizeof kHandlers[0] == 19);
    for (int id = 1; id <= 19; ++id)
        cgm_SetDispatchEntry(table, kPrimitive, id, kHandlers[id - 1]);
}

// ---- Point lists ----

int cgm_Polyline(CgmInterpreter* interp) {
    return pointListElement(interp, CGM_POINTS_INITIAL, false, false);
}

int cgm_DisjointPolyline(CgmInterpreter* interp) {
    // The same call as for POLYLINE suffices: the slot follows from the id of the current element,
    // and pairing the points is left to the output.
    return pointListElement(interp, CGM_POINTS_INITIAL, false, false);
}

int cgm_Polymarker(CgmInterpreter* interp) {
    return pointListElement(interp, CGM_POINTS_INITIAL, false, false);
}

int cgm_Polygon(CgmInterpreter* interp) {
    // One entry more than the other lists, so a polygon of CGM_POINTS_INITIAL points can be closed
    // without growing the array.
    return pointListElement(interp, CGM_POINTS_INITIAL + 1, false, true);
}

int cgm_PolygonSet(CgmInterpreter* interp) {
    // A set can hold several polygons, told apart by the edge flags, so closing the whole list as
    // one ring would be wrong.
    return pointListElement(interp, CGM_POINTS_INITIAL, true, false);
}

// ---- Text ----

int cgm_Text(CgmInterpreter* interp) {
    return textElement(interp, false);
}

int cgm_RestrictedText(CgmInterpreter* interp) {
    return textElement(interp, true);
}

int cgm_AppendText(CgmInterpreter* interp) {
    // Valid only after a text whose final flag was 0. The string has no position of its own, as it
    // continues the open block.
    if (!inState(interp, CGM_STATE_TEXT_OPEN)) return 1;
    std::int32_t final = 0;
    CgmString text;
    int code = cgm_ReadEnums(interp, 1, &final);
    if (code == 0) code = cgm_ReadString(interp, &text);
    int japanese = 0;
    if (code == 0 && !convertJapanese(&text, &japanese)) {
        cgm_FreeString(&text);
        return 1;
    }
    if (code != 0) {
        cgm_FreeString(&text);
        return readFailed(interp, code);
    }
    // The last piece closes the text for further appending, but the block stays in openText, so
    // the slot called below can still use it.
    if (final == 1) interp->cgmState->state = CGM_STATE_PICTURE_OPEN;
    cgm_AppendTextRun(interp, text, japanese);
    CgmOutputArgs args;
    args.ints[0] = final;
    args.text = text.text;
    callSlot(interp, args);
    cgm_FreeString(&text);
    return 0;
}

void cgm_StartText(CgmInterpreter* interp, const CgmPoint& position, const CgmString& text,
                   int japanese) {
    startBlock(interp, position, false, 0.0, 0.0, text, japanese);
}

void cgm_StartRestrictedText(CgmInterpreter* interp, double deltaWidth, double deltaHeight,
                             const CgmPoint& position, const CgmString& text, int japanese) {
    startBlock(interp, position, true, deltaWidth, deltaHeight, text, japanese);
}

void cgm_AppendTextRun(CgmInterpreter* interp, const CgmString& text, int japanese) {
    // No block is open when startBlock ran out of memory; the run is then dropped, while the slot
    // still gets the string.
    if (!interp->openText) return;
    cgm_SetTextRunContent(interp, interp->openText, text, japanese);
}

void cgm_SetTextRunContent(CgmInterpreter* interp, TextBlock* block, const CgmString& text,
                           int japanese) {
    if (!block) return;
    // Without room for the open run nothing can be set, and the run must not be counted.
    if (tblk_GrowRuns(block) != 0) return;
    if (const CgmAttributes* rec = cgm_GetAttributes(interp)) {
        tblk_SetRunHeight(block, rec->characterHeight);
        tblk_SetRunSpacing(block, rec->characterSpacing);
        tblk_SetRunExpansion(block, rec->characterExpansion);
    }
    cgm_SetTextRunFont(interp, block, japanese);
    // A run without a string gets an empty text, so the setter never receives null.
    tblk_SetRunText(block, text.text ? text.text : "");
    cgm_SetTextRunColour(interp, block);
    // The setters above work on the open run, which is not counted yet. Counting it comes last,
    // because afterwards they would address the next one.
    ++block->runCount;
}

Font* cgm_SetTextRunFont(CgmInterpreter* interp, TextBlock* block, int japanese) {
    if (!interp) return nullptr;
    const CgmAttributes* rec = cgm_GetAttributes(interp);
    const char* name = rec ? cgm_GetFontName(interp, rec->textFontIndex) : nullptr;
    // An attribute record or font index that yields no name leads to the default font.
    Font* font = font_Find(interp->fontCache, name ? name : kDefaultFont);
    // Converted text keeps its chosen font only if font_IsNative accepts it; otherwise the
    // Japanese font takes its place.
    if (japanese && !font_IsNative(font)) font = font_Find(interp->fontCache, kJapaneseFont);
    if (interp->fontDir) font_SetFontDir(font, interp->fontDir);
    tblk_SetRunFont(block, font);
    return font;
}

// ---- Cell array ----

int cgm_CellArray(CgmInterpreter* interp) {
    interp->status = 0;
    CgmState* st = interp->cgmState;
    CgmAttributes* rec = cgm_GetAttributes(interp);
    if (!rec) return -1;
    const bool direct = rec->colourSelectionMode == 1;
    std::int32_t* precisionField = direct ? &rec->colourPrecision : &rec->colourIndexPrecision;
    CgmPrecisionGuard guard(precisionField);
    if (!st->inDefaultsReplacement && !inState(interp, CGM_STATE_PICTURE_OPEN)) return 1;

    CgmPoint p, q, r;
    std::int32_t nx = 0, ny = 0, local = 0, mode = 0;
    int code = firstFailure({cgm_ReadPoints(interp, 1, &p), cgm_ReadPoints(interp, 1, &q),
                             cgm_ReadPoints(interp, 1, &r), cgm_ReadIntegers(interp, 1, &nx),
                             cgm_ReadIntegers(interp, 1, &ny), cgm_ReadIntegers(interp, 1, &local),
                             cgm_ReadEnums(interp, 1, &mode)});
    if (code != 0) return readFailedStopOnNoData(interp, code);
    if (local != 0) {
        if (!isCellPrecision(local)) {
            report(interp, 63);
            return 1;
        }
        *precisionField = local;
    }
    const int precision = *precisionField;
    if (mode != 0 && mode != 1) {
        report(interp, 68);
        return 1;
    }
    // A size no canvas can have refuses the element like a canvas that cannot be made.
    const long long cellCount = static_cast<long long>(nx) * ny;
    if (nx < 1 || ny < 1 || cellCount > CGM_MAX_CELLS || !isCellPrecision(precision)) return 1;

    CgmCellList list;
    list.nx = nx;
    list.ny = ny;
    list.precision = precision;
    list.direct = direct ? 1 : 0;
    list.mode = mode;
    std::uint8_t* bytes = nullptr;
    std::uint32_t* cells = nullptr;
    if (mode == 1) {
        long length = 0;
        if (readPackedList(interp, &bytes, &length) != 0) {
            mem_Free(bytes);
            interp->status = -2;
            return -1;
        }
        list.bytes = bytes;
        list.length = length;
    } else {
        cells = static_cast<std::uint32_t*>(
            mem_AllocArray(static_cast<std::size_t>(cellCount), sizeof(std::uint32_t),
                           static_cast<std::size_t>(CGM_MAX_CELLS) * sizeof(std::uint32_t)));
        if (!cells) {
            interp->status = -2;
            return -1;
        }
        code = readRunLengthList(interp, nx, cellCount, direct, precision, cells);
        if (code != 0) {
            mem_Free(cells);
            return readFailedStopOnNoData(interp, code);
        }
        list.cells = cells;
    }
    Canvas* canvas = cgm_BuildCellCanvas(interp, &list, &p, &q, &r);
    mem_Free(bytes);
    mem_Free(cells);
    if (!canvas) return 1;

    const bool handedOver = interp->outputKeepsArrays && slotTakes(interp);
    CgmOutputArgs args;
    args.points[0] = p;
    args.points[1] = q;
    args.points[2] = r;
    args.ints[0] = nx;
    args.ints[1] = ny;
    args.ints[2] = 0;
    args.ints[3] = mode;
    args.canvas = canvas;
    callSlot(interp, args);
    if (!handedOver) canvas_Release(canvas);
    return 0;
}

Canvas* cgm_BuildCellCanvas(CgmInterpreter* interp, const CgmCellList* list, CgmPoint* p,
                            CgmPoint* q, CgmPoint* r) {
    if (!interp || !list || !p || !q || !r || list->nx < 1 || list->ny < 1) return nullptr;
    const int nx = list->nx, ny = list->ny;
    const CgmPoint d{p->x + q->x - r->x, p->y + q->y - r->y};
    const bool transposed = p->x == r->x && q->y == r->y;
    const int width = transposed ? ny : nx;
    const int height = transposed ? nx : ny;

    double dx = q->x - p->x, dy = q->y - p->y;
    if (transposed && geom_SameSign(p->y - r->y, q->x - r->x) == 0)
        dx = -dx;
    else
        dy = -dy;
    const int xdir = dx >= 0 ? 1 : -1;
    const int ydir = dy >= 0 ? 1 : -1;
    const int xStart = dx >= 0 ? 0 : nx - 1;
    const int yStart = dy >= 0 ? 0 : ny - 1;

    const CgmPoint P = *p, Q = *q, R = *r;
    if (xdir == -1 && ydir == -1) {
        *p = Q;
        *q = P;
        *r = d;
    } else if (xdir == -1) {
        *p = R;
        *q = d;
        *r = P;
    } else if (ydir == -1) {
        *p = d;
        *q = R;
        *r = Q;
    }

    Canvas* canvas = newCellCanvas(interp, width, height, list->direct != 0);
    if (!canvas) return nullptr;
    canvas_SetScaleFlag(canvas, 0);
    // Shear of a parallelogram array; an edge of no length (a transposed array) gives none.
    const double runX = std::fabs(r->x - p->x);
    const double runY = std::fabs(q->y - r->y);
    canvas_SetSkewX(canvas, runX != 0.0 ? (q->x - r->x) * nx / runX / width : 0.0);
    canvas_SetSkewY(canvas, runY != 0.0 ? (r->y - p->y) * ny / runY / height : 0.0);

    const bool packed = list->mode == 1;
    const bool direct = list->direct != 0;
    const int bits = list->precision;
    CellColours colours(interp, canvas, direct, packed);
    // Packed rows are written without pad bytes when the data says so.
    const long long rowBytes = (static_cast<long long>(nx) * bits * (direct ? 3 : 1) + 7) / 8;
    const long long paddedRow = rowBytes + (rowBytes & 1);
    const long long stride = (rowBytes & 1) && list->length == static_cast<long long>(ny) * rowBytes
                                 ? rowBytes
                                 : paddedRow;
    CellWriter out(canvas, transposed, xStart, xdir, yStart, ydir);
    for (int j = 0; j < ny; ++j) {
        if (!packed) {
            // Equal neighbours share a value: each run of them is looked up and written once.
            const std::uint32_t* row = list->cells + static_cast<long long>(j) * nx;
            for (int i = 0; i < nx;) {
                int end = i + 1;
                while (end < nx && row[end] == row[i])
                    ++end;
                out.put(j, i, end - i, direct ? row[i] : colours.fromIndex(row[i]));
                i = end;
            }
            continue;
        }
        // Cells of equal values are written together: cells from..from + n - 1 have runValue.
        const long long rowBit = j * stride * 8;
        int from = 0, n = 0;
        std::uint32_t runValue = 0;
        for (int i = 0; i < nx; ++i) {
            std::uint32_t value;
            if (direct) {
                std::uint32_t c[3];
                bool ok = true;
                for (int k = 0; k < 3 && ok; ++k)
                    ok = readBits(list->bytes, list->length, rowBit + (3LL * i + k) * bits, bits,
                                  &c[k]);
                if (!ok) break;  // beyond the data: the rest of the row stays 0
                value = cellRgb(interp, c, bits);
            } else {
                std::uint32_t index;
                if (!readBits(list->bytes, list->length, rowBit + 1LL * i * bits, bits, &index))
                    break;
                value = colours.fromPackedIndex(index);
            }
            if (n > 0 && value == runValue) {
                ++n;
                continue;
            }
            if (n > 0) out.put(j, from, n, runValue);
            from = i;
            n = 1;
            runValue = value;
        }
        if (n > 0) out.put(j, from, n, runValue);
    }
    return canvas;
}

// ---- Generalized drawing primitive ----

int cgm_GeneralizedDrawingPrimitive(CgmInterpreter* interp) {
    if (!inState(interp, CGM_STATE_PICTURE_OPEN)) return 1;
    std::int32_t identifier = 0, n = 0;
    int code =
        firstFailure({cgm_ReadIntegers(interp, 1, &identifier), cgm_ReadIntegers(interp, 1, &n)});
    if (code != 0) return readFailedStopOnNoData(interp, code);
    // The count comes from the data and is checked before it sizes the array.
    if (n < 0 || n > CGM_GDP_MAX_POINTS) {
        report(interp, 69);
        return 1;
    }
    auto* points = static_cast<CgmPoint*>(
        mem_AllocArray(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(CgmPoint),
                       sizeof(CgmPoint) * (CGM_GDP_MAX_POINTS + 1)));
    if (!points) {
        interp->status = -2;
        return -1;
    }
    CgmString data;
    code = n > 0 ? cgm_ReadPoints(interp, n, points) : 0;
    if (code == 0) code = cgm_ReadString(interp, &data);
    // The slot gets default arguments: identifier, points and data record are read and checked but
    // not handed on.
    if (code == 0) callSlot(interp, CgmOutputArgs{});
    // Freed on both paths before the code is looked at; the data string may have been filled in
    // part when its read failed.
    mem_Free(points);
    cgm_FreeString(&data);
    return code != 0 ? readFailedStopOnNoData(interp, code) : 0;
}

// ---- Rectangles, circles, arcs, ellipses ----

int cgm_Rectangle(CgmInterpreter* interp) {
    return shapeElement(interp, Shape{2, 0, 0, false});
}

int cgm_Circle(CgmInterpreter* interp) {
    // The centre goes to points[0] and the radius to reals[0].
    return shapeElement(interp, Shape{1, 0, 1, false});
}

int cgm_Arc3Point(CgmInterpreter* interp) {
    return shapeElement(interp, Shape{3, 0, 0, false});
}

int cgm_Arc3PointClose(CgmInterpreter* interp) {
    return shapeElement(interp, Shape{3, 0, 0, true});
}

int cgm_ArcCentre(CgmInterpreter* interp) {
    // The centre goes to points[0], the two vectors that bound the arc to points[1] and points[2],
    // and the radius to reals[0].
    return shapeElement(interp, Shape{1, 2, 1, false});
}

int cgm_ArcCentreClose(CgmInterpreter* interp) {
    return shapeElement(interp, Shape{1, 2, 1, true});
}

int cgm_Ellipse(CgmInterpreter* interp) {
    // The same layout as cgm_Arc3Point; the output tells the two apart by the slot called.
    return shapeElement(interp, Shape{3, 0, 0, false});
}

int cgm_EllipticalArc(CgmInterpreter* interp) {
    // Three points of the ellipse and two vectors fill all five entries of args.points.
    return shapeElement(interp, Shape{3, 2, 0, false});
}

int cgm_EllipticalArcClose(CgmInterpreter* interp) {
    // The close type follows the vectors in the data and goes to ints[0].
    return shapeElement(interp, Shape{3, 2, 0, true});
}
