// The CGM interpreter: decodes one binary metafile from a Stream, dispatches every element to
// its handler, keeps the metafile state machine, and hands what it finds to an output table of
// callbacks; runs over a whole file, to picture boundaries, and step by step while a memory
// stream is still receiving.
#pragma once

#include <cstdint>

#include "cgm/attributes.h"
#include "cgm/decode.h"
#include "cgm/errors.h"
#include "kernel/raster/palette.h"
#include "kernel/services/message.h"
#include "kernel/services/object.h"
#include "kernel/services/receive_buffer.h"
#include "kernel/services/stream.h"

struct Canvas;

struct CgmDocument;
struct FontCache;
struct TextBlock;

// Metafile states.
enum CgmMetafileState : std::uint16_t {
    CGM_STATE_METAFILE_DESC = 1,
    CGM_STATE_PICTURE_DESC = 2,
    CGM_STATE_PICTURE_OPEN = 3,
    CGM_STATE_TEXT_OPEN = 4,
    CGM_STATE_PICTURE_CLOSED = 5,
    CGM_STATE_NO_METAFILE = 6,
};

constexpr int CGM_CLASSES = 8;              // element classes 0 to 7 have handlers and slots
constexpr int CGM_DISPATCH_IDS = 36;        // element ids 0 to 35 per class
constexpr int CGM_OUTPUT_SLOTS = 35;        // slots per class copied by cgm_Create
constexpr int CGM_OUTPUT_TABLE_SLOTS = 45;  // slots per class of a builder's table

// An element handler: 0 done, -1 stop the run, positive: refused (reported, bytes skipped).
using CgmHandler = int (*)(CgmInterpreter* interp);

struct CgmDispatchTable {
    CgmHandler handlers[CGM_CLASSES][CGM_DISPATCH_IDS] = {};
};

// The arguments of an output slot, in the order the element lists them: single integers
// (enumerations, indexes, flags, counts, precisions) in `ints`, single reals in `reals`, single
// points and vectors in `points`. Arrays a slot keeps while the interpreter's outputKeepsArrays
// is set are marked so at the element.
struct CgmOutputArgs {
    std::int32_t ints[4] = {0, 0, 0, 0};
    double reals[4] = {0.0, 0.0, 0.0, 0.0};
    CgmPoint points[5];
    CgmPoint* pointList = nullptr;      // point lists
    std::int32_t* flagList = nullptr;   // POLYGON SET edge flags; ASF flag numbers
    std::int32_t* valueList = nullptr;  // ASF values
    std::int32_t count = 0;             // entries of the lists
    const char* text = nullptr;         // a string argument, or null
    ColorSpec colour;
    const std::int32_t* components = nullptr;  // direct colour components, three per colour
    Canvas* canvas = nullptr;
    List* list = nullptr;  // FONT LIST, CHARACTER SET LIST
    void* data = nullptr;  // PATTERN TABLE pixel data
};

// An output slot; its result is not looked at.
using CgmOutputFn = int (*)(CgmInterpreter* interp, const CgmOutputArgs* args);

// Built by the caller: one array of slots per element class; the slot of element (class, id)
// is slot id - 1 of its class. A null array or slot is skipped.
struct CgmOutputTable {
    CgmOutputFn* classes[CGM_CLASSES] = {};
};

// The interpreter's own copy of the first CGM_OUTPUT_SLOTS slots of each class.
struct CgmOutputCopy {
    CgmOutputFn slots[CGM_CLASSES][CGM_OUTPUT_SLOTS] = {};
};

struct CgmState {
    std::uint16_t state = 0;
    std::uint16_t elementClass = 0;
    std::int32_t elementId = 0;
    std::int32_t endOfElement = 0;
    // The precisions the encoding accepts.
    std::int32_t allowedIntegerPrecisions[CGM_PRECISION_CHOICES] = {8, 16, 24, 32};
    std::int32_t allowedRealWidths[CGM_PRECISION_CHOICES][2] = {
        {9, 23}, {12, 52}, {16, 16}, {32, 32}};
    std::int32_t allowedIndexPrecisions[CGM_PRECISION_CHOICES] = {8, 16, 24, 32};
    std::int32_t allowedColourPrecisions[CGM_PRECISION_CHOICES] = {8, 16, 24, 32};
    std::int32_t inDefaultsReplacement = 0;
    // Framing of the current element.
    std::int32_t paramLength = 0;  // the short-form length, or the current partition's
    std::uint16_t morePartitions = 0;
    std::uint16_t padPending = 0;
    std::uint16_t padPendingInReplacement = 0;
    std::int32_t bytesLeft = 0;  // below 0 when a handler read past the element
    std::int32_t readingPartitionHeader = 0;
    std::int32_t longForm = 0;
    CgmByteReader readFn = nullptr;
    std::int32_t expectBeginMetafile = 0;
    CgmDispatchTable* dispatch = nullptr;  // owned
    CgmReaderTable* readers = nullptr;     // owned
    CgmOutputCopy* output = nullptr;       // owned, or null
    CgmAttributes* current = nullptr;      // owned
    CgmAttributes* defaults = nullptr;     // owned
    std::int32_t interruptRequested = 0;
    long firstBodyOffset = 0;
};

// Elsewhere in the system the third header word of this record holds the state record instead
// of a destroy function. Here the header's destroy stays null, so obj_Destroy refuses the
// record and nothing is ever called through it; the state is the typed `cgmState` below and
// cgm_Destroy is the one way to free the interpreter.
struct CgmInterpreter : ObjectHeader {
    Stream* stream = nullptr;  // owned by the document
    CgmState* cgmState = nullptr;
    std::int32_t status = 0;  // 0, -1 end/stop, -2 fatal, 1 no header byte, or an error code
    std::int16_t encoding = CGM_ENC_BINARY;
    Stream* logStream = nullptr;  // nothing sets it
    std::int32_t noOutput = 0;
    MessageCatalog* catalog = nullptr;
    std::int32_t verbose = 0;
    CgmErrorCallback errorCallback = nullptr;
    Palette* palette = nullptr;      // one reference held
    TextBlock* openText = nullptr;   // the text being assembled, or null
    FontCache* fontCache = nullptr;  // see cgm_SetFontCache
    CgmDocument* document = nullptr;
    std::int32_t headerPending = 0;
    std::int32_t insidePicture = 0;
    std::int32_t outputKeepsArrays = 0;
    char* fontDir = nullptr;                 // owned
    ReceiveBuffer* receiveBuffer = nullptr;  // when stream is a memory stream
    std::int32_t loadMode = 0;               // recorded by cgm_SetLoadMode; nothing reads it
};

// Creation and set-up.
CgmInterpreter* cgm_AllocInterpreter();
CgmState* cgm_AllocState();
CgmInterpreter* cgm_Create(Stream* stream, const CgmOutputTable* outputTable);
int cgm_InitDecoder(CgmInterpreter* interp, Stream* stream, int encoding);
void cgm_DestroyState(CgmState* state);
void cgm_Destroy(CgmInterpreter* interp);

// The dispatch table. cgm_BuildDispatchTable fills every entry with cgm_UnsupportedElement,
// then lets each element module set its own entries: classes 0 to 2
// (cgm/descriptor_elements.h), class 3 (cgm/control_elements.h), class 4
// (cgm_SetPrimitiveHandlers, cgm/primitive_elements.h), class 5 (cgm_SetAttributeHandlers,
// cgm/attribute_elements.h), classes 6 and 7 (cgm_SetEscapeHandlers, cgm/escape_elements.h).
int cgm_BuildDispatchTable(CgmInterpreter* interp);
void cgm_SetDispatchEntry(CgmDispatchTable* table, int elementClass, int elementId,
                          CgmHandler handler);
void cgm_FreeDispatchTable(CgmInterpreter* interp);
int cgm_UnsupportedElement(CgmInterpreter* interp);

// Calls output slot `slot` of class `elementClass` when the interpreter has an output table
// and the slot is set.
void cgm_CallOutput(CgmInterpreter* interp, int elementClass, int slot, const CgmOutputArgs* args);

// Running.
void cgm_ReadNextElement(CgmInterpreter* interp);
int cgm_ExecuteElement(CgmInterpreter* interp, int delimitersOnly);
int cgm_RunToEnd(CgmInterpreter* interp);
int cgm_RunToBeginPicture(CgmInterpreter* interp);
int cgm_RunToPictureBody(CgmInterpreter* interp);
int cgm_RunToEndPicture(CgmInterpreter* interp);
int cgm_SkipToEndPicture(CgmInterpreter* interp);
int cgm_OpenFirstPicture(CgmInterpreter* interp);
int cgm_RunOneElement(CgmInterpreter* interp);
int cgm_SeekPicture(CgmInterpreter* interp, long offset);
// Incremental runs over a memory stream: 1 need more data, 0 reached, -1 error.
int cgm_StepToBeginPicture(CgmInterpreter* interp);
int cgm_StepToPictureBody(CgmInterpreter* interp);
int cgm_StepToEnd(CgmInterpreter* interp);
void cgm_Interrupt(CgmInterpreter* interp);
void cgm_SetLoadMode(CgmInterpreter* interp, int mode);

// Resources shared with the document and the output.
void cgm_SetPalette(CgmInterpreter* interp, Palette* palette);
void cgm_ReleasePalette(CgmInterpreter* interp);
// Gives an 8-bit cell canvas (a cell array or pattern) the metafile's palette, or a fresh
// 256-entry one while the metafile has none; 0, or -1 when memory runs out.
int cgm_AttachCellPalette(CgmInterpreter* interp, Canvas* canvas);
// The palette index of the colour (added when absent); -1 without a palette.
int cgm_FindOrAddColour(CgmInterpreter* interp, const std::int32_t* rgb);
void cgm_SetFontCache(CgmInterpreter* interp, FontCache* cache);
void cgm_ReleaseFontCache(CgmInterpreter* interp);
void cgm_SetFontDir(CgmInterpreter* interp, const char* folder);
int cgm_OpenText(CgmInterpreter* interp);
void cgm_CloseText(CgmInterpreter* interp);
void cgm_SetTextRunColour(CgmInterpreter* interp, TextBlock* block);
