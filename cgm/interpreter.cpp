/*
 * Builds a CGM interpreter and drives its element loop. cgm_ReadNextElement finishes the old
 * element and reads the next header, then cgm_ExecuteElement finds the handler by class and id,
 * and handlers pass results to the caller through cgm_CallOutput. The Run functions read straight
 * on, while the Step functions return 1 when buffered data runs short and are called again later,
 * with headerPending marking a header already read. interp->status joins the parts: -1 and -2 end
 * a run. The interpreter holds references to its palette and font cache.
 */
#include "cgm/interpreter.h"

#include <cstdio>
#include <new>

#include "cgm/control_elements.h"
#include "cgm/descriptor_elements.h"
#include "kernel/model/text_block.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/text/font.h"

// The element modules of classes 4 to 7 set their own dispatch entries.
#include "cgm/attribute_elements.h"
#include "cgm/escape_elements.h"
#include "cgm/primitive_elements.h"

namespace {

constexpr int kPaletteColours = 1024;
// Incremental runs read a header only with this many bytes buffered (or at the end of data).
constexpr long kHeaderLookahead = 10;
// The largest element a streamed run waits to have whole before it executes it.
constexpr long kElementWaitMax = 128L * 1024 * 1024;

bool isElement(const CgmInterpreter* interp, int cls, int id) {
    const CgmState* st = interp->cgmState;
    return st->elementClass == cls && st->elementId == id;
}

// Looks only at the last header read, so it stays true after END METAFILE has run and a repeated
// run call returns at once instead of reading past the end.
bool atEndMetafile(const CgmInterpreter* interp) {
    return isElement(interp, 0, 2);
}

// The rule shared by all runs once cgm_ExecuteElement answered -1.
bool runEnds(const CgmInterpreter* interp) {
    // cgm_ExecuteElement also answers -1 after skipping parameters a handler left unread, which is
    // harmless; only these two statuses tell a real end from that.
    return interp->status == -1 || interp->status == -2;
}

bool ready(const CgmInterpreter* interp) {
    return interp && interp->cgmState && interp->cgmState->dispatch;
}

// The bytes an element still needs from the read position: the rest of its partition and every
// later partition with its header, as far as the headers have arrived (a header not yet there
// counts as needed). An element larger than kElementWaitMax is not walked further.
long elementRemainder(const CgmState* st, const ReceiveBuffer* buffer) {
    long need = st->bytesLeft;
    if (!st->longForm || !st->morePartitions) return need;
    const unsigned char* p = buffer->data + buffer->readPos;
    const long unread = rbuf_GetUnread(buffer);
    // Example: 100 bytes left, then a header word 0x8032 (more follows, 50 bytes) makes 100 + 2 +
    // 50 = 152; a word 0x000A there (last, 10 bytes) makes 164 in all.
    for (bool more = true; more && need <= kElementWaitMax;) {
        if (need + 2 > unread) return need + 2;
        const unsigned word = unsigned(p[need]) << 8 | p[need + 1];
        more = (word >> 15) != 0;
        need += 2 + long(word & 0x7FFF);
    }
    return need;
}

// Incremental runs: reads the next header and waits until the whole element, every partition
// of it, is buffered; the buffer grows to hold it. 1 when more data is needed, 0 when the
// element can be executed.
int prepareStep(CgmInterpreter* interp) {
    CgmState* st = interp->cgmState;
    ReceiveBuffer* buffer = interp->receiveBuffer;
    // The flag survives a return of 1, so the next call goes on waiting for the same element
    // instead of reading a second header.
    if (!interp->headerPending) {
        if (buffer && rbuf_GetUnread(buffer) < kHeaderLookahead && !rbuf_IsDone(buffer)) return 1;
        cgm_ReadNextElement(interp);
        interp->headerPending = 1;
    }
    // Once the sender is done nothing more will come: a short element then runs into the end
    // of data instead of waiting for ever. An element beyond the wait limit runs as it arrives.
    if (!buffer || rbuf_IsDone(buffer)) return 0;
    long need = elementRemainder(st, buffer);
    // Too large to wait for as a whole: only the bytes left in the present partition are awaited.
    if (need > kElementWaitMax) need = st->bytesLeft;
    if (rbuf_GetUnread(buffer) >= need) return 0;
    // Data that cannot fit would never be complete, so the buffer grows first. Doubling keeps
    // repeated growth rare: from 4096, a need of 5000 gives 8192, while a need of 10000 gives
    // exactly 10000. If doubling fails, the exact size is tried.
    if (rbuf_GetCapacity(buffer) < need) {
        const long doubled = 2 * rbuf_GetCapacity(buffer);
        if (doubled <= need || rbuf_Resize(buffer, doubled) != 0) rbuf_Resize(buffer, need);
    }
    return 1;
}

}  // namespace

// ---- Creation ----

CgmInterpreter* cgm_AllocInterpreter() {
    void* block = mem_Alloc(sizeof(CgmInterpreter));
    if (!block) return nullptr;
    // Built in place because the memory comes from mem_Alloc and goes back through mem_Free. The
    // braces give the fields their defaults or zero, so cgm_Destroy can take an interpreter that
    // cgm_Create left half built.
    auto* interp = new (block) CgmInterpreter{};
    interp->kind = OBJ_CGM_INTERPRETER;
    return interp;
}

CgmState* cgm_AllocState() {
    void* block = mem_Alloc(sizeof(CgmState));
    return block ? new (block) CgmState{} : nullptr;
}

// Either returns a complete interpreter or destroys what was built so far and returns null. The
// stream is only borrowed: cgm_Destroy does not close it.
CgmInterpreter* cgm_Create(Stream* stream, const CgmOutputTable* outputTable) {
    CgmInterpreter* interp = cgm_AllocInterpreter();
    if (!interp) return nullptr;
    interp->cgmState = cgm_AllocState();
    if (!interp->cgmState) {
        cgm_Destroy(interp);
        return nullptr;
    }
    CgmState* st = interp->cgmState;
    st->current = cgm_CreateAttributes();
    st->defaults = cgm_CreateAttributes();
    if (!st->current || !st->defaults) {
        cgm_Destroy(interp);
        return nullptr;
    }
    if (outputTable) {
        void* block = mem_Alloc(sizeof(CgmOutputCopy));
        if (!block) {
            cgm_Destroy(interp);
            return nullptr;
        }
        st->output = new (block) CgmOutputCopy{};
        // The slots are copied, so the caller's table may go away afterwards. A class without a
        // table keeps empty slots, which cgm_CallOutput passes over.
        for (int c = 0; c < CGM_CLASSES; ++c) {
            if (!outputTable->classes[c]) continue;
            for (int s = 0; s < CGM_OUTPUT_SLOTS; ++s)
                st->output->slots[c][s] = outputTable->classes[c][s];
        }
    }
    Palette* palette = clr_CreatePalette();
    if (palette) clr_SetPaletteSize(palette, kPaletteColours);
    if (!palette || !palette->table) {
        clr_ReleasePalette(palette);  // no holder yet: this frees it
        cgm_Destroy(interp);
        return nullptr;
    }
    // The new palette has no holder yet; this takes the first reference, which cgm_ReleasePalette
    // gives back.
    cgm_SetPalette(interp, palette);
    if (cgm_InitDecoder(interp, stream, CGM_ENC_BINARY) != 0 ||
        cgm_BuildDispatchTable(interp) != 0) {
        cgm_Destroy(interp);
        return nullptr;
    }
    // Must come after cgm_InitDecoder, which clears the catalog and sets noOutput to 0; the other
    // way round, the messages would be lost.
    cgm_LoadErrorMessages(interp);
    if (!outputTable) interp->noOutput = 1;
    return interp;
}

// Puts the interpreter at the start of a metafile on the given stream. The error callback, verbose
// flag, catalog and document are cleared here, so a caller sets them afterwards. The reader table
// and font cache are made only if missing and are kept when this is called again.
int cgm_InitDecoder(CgmInterpreter* interp, Stream* stream, int encoding) {
    if (!interp || !interp->cgmState) return -1;
    CgmState* st = interp->cgmState;
    interp->status = 0;
    st->endOfElement = 0;
    interp->encoding = static_cast<std::int16_t>(encoding);
    cgm_ApplyDefaults(interp, 0);
    if (encoding == CGM_ENC_BINARY) cgm_SetBinaryDefaults(interp);
    if (!st->readers) {
        void* block = mem_Alloc(sizeof(CgmReaderTable));
        if (!block) return -1;
        st->readers = new (block) CgmReaderTable{};
    }
    cgm_FillReaderTable(st->readers, encoding);
    st->state = CGM_STATE_NO_METAFILE;
    st->paramLength = 0;
    st->morePartitions = 0;
    st->padPending = 0;
    st->padPendingInReplacement = 0;
    st->bytesLeft = 0;
    st->readingPartitionHeader = 0;
    st->longForm = 0;
    st->readFn = cgmrd_ReadRaw;
    st->inDefaultsReplacement = 0;
    st->elementClass = 0;
    st->elementId = 0;
    interp->stream = stream;
    // Streams that are fed piece by piece show their buffer here; prepareStep takes a null buffer
    // to mean that it need not wait.
    interp->receiveBuffer = static_cast<ReceiveBuffer*>(strm_GetHandle(stream, STRM_MEMORY));
    // Makes cgm_ExecuteElement refuse a stream whose first element is not BEGIN METAFILE.
    st->expectBeginMetafile = 1;
    interp->noOutput = 0;
    interp->catalog = nullptr;
    interp->verbose = 0;
    interp->errorCallback = nullptr;
    interp->openText = nullptr;
    interp->document = nullptr;
    interp->headerPending = 0;
    interp->insidePicture = 0;
    if (!interp->fontCache) {
        interp->fontCache = font_CreateCache();
        if (!interp->fontCache) return -1;
        // The cache was just made for this interpreter, so the count starts at its one reference.
        interp->fontCache->refCount = 1;
    }
    return 0;
}

void cgm_DestroyState(CgmState* state) {
    if (!state) return;
    cgm_DestroyAttributes(state->current);
    cgm_DestroyAttributes(state->defaults);
    mem_Free(state->readers);
    mem_Free(state->output);
    mem_Free(state->dispatch);
    mem_Free(state);
}

void cgm_Destroy(CgmInterpreter* interp) {
    if (!interp) return;
    cgm_ReleaseFontCache(interp);
    cgm_ReleasePalette(interp);
    // Clears the dispatch pointer as well, and so must run while the state still exists;
    // cgm_DestroyState then does not free the table a second time.
    cgm_FreeDispatchTable(interp);
    cgm_CloseText(interp);
    msg_FreeCatalog(interp->catalog);
    cgm_DestroyState(interp->cgmState);
    str_Free(interp->fontDir);
    str_Free(interp->name);
    mem_Free(interp);
}

// ---- Dispatch ----

int cgm_BuildDispatchTable(CgmInterpreter* interp) {
    if (!interp || !interp->cgmState) return -1;
    if (!interp->cgmState->dispatch) {
        void* block = mem_Alloc(sizeof(CgmDispatchTable));
        if (!block) return -1;
        interp->cgmState->dispatch = new (block) CgmDispatchTable{};
    }
    CgmDispatchTable* table = interp->cgmState->dispatch;
    // Each place starts with the unsupported handler, and the modules then overwrite the ones they
    // know. Filling the table after them would wipe their entries.
    for (int c = 0; c < CGM_CLASSES; ++c)
        for (int id = 0; id < CGM_DISPATCH_IDS; ++id)
            table->handlers[c][id] = cgm_UnsupportedElement;
    cgm_SetDescriptorHandlers(table);
    cgm_SetControlHandlers(table);
    cgm_SetPrimitiveHandlers(table);
    cgm_SetAttributeHandlers(table);
    cgm_SetEscapeHandlers(table);
    return 0;
}

void cgm_SetDispatchEntry(CgmDispatchTable* table, int elementClass, int elementId,
                          CgmHandler handler) {
    if (!table || elementClass < 0 || elementClass >= CGM_CLASSES || elementId < 0 ||
        elementId >= CGM_DISPATCH_IDS)
        return;
    // A null handler turns the element back into an unsupported one, so the table holds no null
    // after cgm_BuildDispatchTable.
    table->handlers[elementClass][elementId] = handler ? handler : cgm_UnsupportedElement;
}

void cgm_FreeDispatchTable(CgmInterpreter* interp) {
    if (!interp || !interp->cgmState) return;
    mem_Free(interp->cgmState->dispatch);
    interp->cgmState->dispatch = nullptr;
}

// Reports the element and answers 0, so the run goes on; its parameters, still unread, are skipped
// by cgm_ExecuteElement.
int cgm_UnsupportedElement(CgmInterpreter* interp) {
    if (!interp || !interp->cgmState) return 0;
    cgm_Report(interp, interp->cgmState->elementClass, interp->cgmState->elementId,
               CGM_ERR_UNSUPPORTED);
    return 0;
}

void cgm_CallOutput(CgmInterpreter* interp, int elementClass, int slot, const CgmOutputArgs* args) {
    if (!interp || interp->noOutput || !interp->cgmState || !interp->cgmState->output) return;
    if (elementClass < 0 || elementClass >= CGM_CLASSES || slot < 0 || slot >= CGM_OUTPUT_SLOTS)
        return;
    CgmOutputFn fn = interp->cgmState->output->slots[elementClass][slot];
    if (!fn) return;
    // Callbacks get a valid argument block even when the handler passes null. Blocks and many of
    // the texts in them live only for the call, so a callback copies what it wants to keep.
    const CgmOutputArgs none;
    fn(interp, args ? args : &none);
}

// ---- Running ----

void cgm_ReadNextElement(CgmInterpreter* interp) {
    if (!interp || !interp->cgmState) return;
    cgm_FinishElement(interp);
    // Overwrites the status of the previous handler, so a refusal with 1 does not carry over into
    // the next element.
    interp->status = cgm_ReadElementHeader(interp);
}

int cgm_ExecuteElement(CgmInterpreter* interp, int delimitersOnly) {
    if (!ready(interp)) return -1;
    CgmState* st = interp->cgmState;
    if (st->expectBeginMetafile) {
        // The test is made once, on the first element; -2 marks a stream that does not start as a
        // metafile.
        if (!isElement(interp, 0, 1)) {
            interp->status = -2;
            return -1;
        }
        st->expectBeginMetafile = 0;
    }
    if (interp->status == -1) return -1;
    // After cgm_ReadNextElement a 1 comes from the header read, not from a handler. It becomes -1,
    // which the run loops take as the end.
    if (interp->status == 1) {
        interp->status = -1;
        return -1;
    }
    // With delimitersOnly, elements of other classes are not dispatched and fall through to the
    // skip below, while the delimiters still run and keep the metafile state right.
    if (!delimitersOnly || st->elementClass == 0) {
        CgmHandler handler = cgm_UnsupportedElement;
        if (st->elementClass < CGM_CLASSES && st->elementId >= 0 &&
            st->elementId < CGM_DISPATCH_IDS &&
            st->dispatch->handlers[st->elementClass][st->elementId])
            handler = st->dispatch->handlers[st->elementClass][st->elementId];
        interp->status = handler(interp);
    }
    if (st->bytesLeft < 0) st->bytesLeft = 0;
    if (interp->status == -1) return -1;
    // Parameters the handler did not read must be passed over, or the next header would be read
    // from the middle of this element. The answer is then -1, though the new status may allow the
    // run to go on.
    if (cgm_MoreParameters(interp)) {
        interp->status = cgm_SkipRest(interp);
        return -1;
    }
    return atEndMetafile(interp) ? 1 : 0;
}

int cgm_RunToEnd(CgmInterpreter* interp) {
    if (!ready(interp)) return -1;
    CgmState* st = interp->cgmState;
    // Drops a request made before this run, so an old interrupt cannot stop it at once.
    st->interruptRequested = 0;
    for (;;) {
        if (interp->status == -1) return 0;
        if (atEndMetafile(interp)) return 0;
        // Looked at between elements only, so the run stops with the last element complete. The
        // answer 10 tells an interrupt from the end, and another call continues from there.
        if (st->interruptRequested) {
            st->interruptRequested = 0;
            return 10;
        }
        cgm_ReadNextElement(interp);
        if (cgm_ExecuteElement(interp, 0) == -1 && runEnds(interp)) return -1;
    }
}

namespace {

// Runs until the delimiter (0, id) has been executed.
int runToDelimiter(CgmInterpreter* interp, int id) {
    if (!ready(interp)) return -1;
    while (interp->status != -1 && !atEndMetafile(interp)) {
        cgm_ReadNextElement(interp);
        if (cgm_ExecuteElement(interp, 0) == -1 && runEnds(interp)) return -1;
        // The answer is 0 both when the delimiter was found and when the metafile ended first;
        // only the first case sets insidePicture.
        if (isElement(interp, 0, id)) {
            interp->insidePicture = 1;
            break;
        }
    }
    cgm_FinishElement(interp);
    return 0;
}

int runToEndPicture(CgmInterpreter* interp, int delimitersOnly) {
    if (!ready(interp)) return -1;
    for (;;) {
        if (interp->status == -1 || atEndMetafile(interp)) return 0;
        cgm_ReadNextElement(interp);
        if (cgm_ExecuteElement(interp, delimitersOnly) == -1 && runEnds(interp)) return -1;
        // The element was executed before this test, so the state is already PICTURE_CLOSED unless
        // cgm_EndPicture refused it.
        if (isElement(interp, 0, 5)) {
            interp->insidePicture = 0;
            return 0;
        }
    }
}

}  // namespace

int cgm_RunToBeginPicture(CgmInterpreter* interp) {
    return runToDelimiter(interp, 3);
}

int cgm_RunToPictureBody(CgmInterpreter* interp) {
    return runToDelimiter(interp, 4);
}

int cgm_RunToEndPicture(CgmInterpreter* interp) {
    return runToEndPicture(interp, 0);
}

int cgm_SkipToEndPicture(CgmInterpreter* interp) {
    return runToEndPicture(interp, 1);
}

int cgm_OpenFirstPicture(CgmInterpreter* interp) {
    int r = cgm_RunToBeginPicture(interp);
    if (r != 0) return r;
    r = cgm_RunToPictureBody(interp);
    if (r != 0) return r;
    // runToDelimiter has finished the last element, so the position is just behind BEGIN PICTURE
    // BODY when there is a picture. A metafile without one also comes here, as both runs answer 0
    // at its end.
    interp->cgmState->firstBodyOffset = strm_Tell(interp->stream);
    return 0;
}

int cgm_RunOneElement(CgmInterpreter* interp) {
    if (!ready(interp)) return -1;
    cgm_ReadNextElement(interp);
    if (cgm_ExecuteElement(interp, 0) == -1 && runEnds(interp)) return -1;
    cgm_FinishElement(interp);
    return atEndMetafile(interp) ? 1 : 0;
}

int cgm_SeekPicture(CgmInterpreter* interp, long offset) {
    if (!interp || !interp->cgmState) return 0;
    CgmState* st = interp->cgmState;
    interp->status = 0;
    // Makes the interpreter look as if BEGIN PICTURE had just been executed. This also replaces a
    // former END METAFILE, which would stop the next run before it read anything, and clears
    // padding that belonged to the old position.
    st->elementClass = 0;
    st->elementId = 3;
    st->state = CGM_STATE_PICTURE_DESC;
    st->padPending = 0;
    cgm_CopyDefaultsToCurrent(interp);
    return strm_Seek(interp->stream, offset, SEEK_SET);
}

int cgm_StepToBeginPicture(CgmInterpreter* interp) {
    if (!ready(interp)) return -1;
    for (;;) {
        if (interp->status == -1 || atEndMetafile(interp)) return 0;
        // Returning 1 asks the caller to come back with more data; elements already executed are
        // not repeated.
        if (prepareStep(interp) == 1) return 1;
        int r = cgm_ExecuteElement(interp, 0);
        // The header has been used up; without this the next prepareStep would take the same
        // element again.
        interp->headerPending = 0;
        if (r == -1 && runEnds(interp)) return -1;
        if (isElement(interp, 0, 3)) {
            interp->insidePicture = 1;
            cgm_FinishElement(interp);
            return 0;
        }
    }
}

int cgm_StepToPictureBody(CgmInterpreter* interp) {
    if (!ready(interp)) return -1;
    for (;;) {
        if (interp->status == -1 || atEndMetafile(interp)) return 0;
        if (prepareStep(interp) == 1) return 1;
        // Tested before execution, unlike in cgm_RunToPictureBody, so the state is still
        // PICTURE_DESC on return and headerPending stays 1.
        if (isElement(interp, 0, 4)) {
            // BEGIN PICTURE BODY stays pending: the next step executes it.
            interp->insidePicture = 1;
            cgm_FinishElement(interp);
            return 0;
        }
        int r = cgm_ExecuteElement(interp, 0);
        interp->headerPending = 0;
        if (r == -1 && runEnds(interp)) return -1;
    }
}

// Begins with the BEGIN PICTURE BODY that cgm_StepToPictureBody left pending and goes on through
// later pictures up to END METAFILE. Between calls, insidePicture tells the caller whether an END
// PICTURE has been passed.
int cgm_StepToEnd(CgmInterpreter* interp) {
    if (!ready(interp)) return -1;
    for (;;) {
        if (prepareStep(interp) == 1) return 1;
        int r = cgm_ExecuteElement(interp, 0);
        interp->headerPending = 0;
        if (r == -1 && runEnds(interp)) return -1;
        if (isElement(interp, 0, 5)) interp->insidePicture = 0;
        if (atEndMetafile(interp)) return 0;
    }
}

void cgm_Interrupt(CgmInterpreter* interp) {
    // Only sets a flag, which cgm_RunToEnd looks at before its next element; the other runs do not
    // read it.
    if (interp && interp->cgmState) interp->cgmState->interruptRequested = 1;
}

void cgm_SetLoadMode(CgmInterpreter* interp, int mode) {
    if (interp) interp->loadMode = mode;
}

// ---- Shared resources ----

void cgm_SetPalette(CgmInterpreter* interp, Palette* palette) {
    if (!interp || !palette) return;
    interp->palette = palette;
    clr_AddRefPalette(palette);
}

// The pointer goes with the reference: once the interpreter holds none it must not keep
// pointing at a palette that other holders may free.
void cgm_ReleasePalette(CgmInterpreter* interp) {
    if (!interp || !interp->palette) return;
    clr_ReleasePalette(interp->palette);
    interp->palette = nullptr;
}

int cgm_FindOrAddColour(CgmInterpreter* interp, const std::int32_t* rgb) {
    if (!interp || !interp->palette || !rgb) return -1;
    // Returns the index in the interpreter's own palette, or -1 without one. The colour is added
    // if it is not there yet, so a call can change the palette.
    return clr_FindOrAddColor(clr_GetTable(interp->palette), rgb);
}

void cgm_SetFontCache(CgmInterpreter* interp, FontCache* cache) {
    if (!interp || !cache) return;
    interp->fontCache = cache;
    ++cache->refCount;
}

// As with the palette, the pointer is dropped with the reference.
void cgm_ReleaseFontCache(CgmInterpreter* interp) {
    if (!interp || !interp->fontCache) return;
    font_ReleaseCache(interp->fontCache);
    interp->fontCache = nullptr;
}

void cgm_SetFontDir(CgmInterpreter* interp, const char* folder) {
    if (!interp) return;
    str_Free(interp->fontDir);
    interp->fontDir = str_Dup(folder);
}

int cgm_OpenText(CgmInterpreter* interp) {
    if (!interp) return -1;
    // An open text is destroyed first, so at most one text block is open at a time.
    cgm_CloseText(interp);
    interp->openText = tblk_Create();
    return interp->openText ? 0 : -1;
}

void cgm_CloseText(CgmInterpreter* interp) {
    if (!interp || !interp->openText) return;
    tblk_Destroy(interp->openText);
    interp->openText = nullptr;
}

void cgm_SetTextRunColour(CgmInterpreter* interp, TextBlock* block) {
    const CgmAttributes* attrs = cgm_GetAttributes(interp);
    if (!attrs || !block) return;
    tblk_SetRunColor(block, &attrs->textColour);
}

int cgm_AttachCellPalette(CgmInterpreter* interp, Canvas* canvas) {
    if (!interp || !canvas) return -1;
    // Cells share the interpreter's palette when it has one, so their indexes mean the same
    // colours as the rest of the picture. Otherwise the canvas gets a new palette with 256
    // entries.
    if (interp->palette) {
        canvas_AttachPalette(canvas, interp->palette);
        return 0;
    }
    Palette* palette = clr_CreatePalette();
    ColorTable* table = palette ? clr_CreateTable(256) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);
        return -1;
    }
    palette->table = table;
    canvas_AttachPalette(canvas, palette);
    return 0;
}
