/*
 * Exercises the interpreter as a state machine over a stream of elements: whole runs, runs to
 * picture boundaries, single elements, and the stepwise calls used while data is still arriving.
 * Tests feed hand-built bytes through a Harness, then compare the recorded output calls, the
 * reported codes and the interpreter's own fields. The order of calls matters, because each call
 * starts where the last one left the stream and the state. The last tests cover what the
 * interpreter owns or shares: its output table, palette, font cache and open text block.
 */
#include "cgm/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/model/text_block.h"
#include "kernel/text/font.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::beginBody;
using cgmtest::beginMetafile;
using cgmtest::beginPicture;
using cgmtest::bufferOf;
using cgmtest::Data;
using cgmtest::element;
using cgmtest::endMetafile;
using cgmtest::endPicture;
using cgmtest::Harness;
using cgmtest::longElement;
using cgmtest::openBody;
using cgmtest::P;
using cgmtest::operator+;

Data onePicture() {
    return beginMetafile("meta") + beginPicture("first") + beginBody() + endPicture() +
           endMetafile();
}

// Reduces a run to its class 0 calls, in the order they were made. A slot is the element id less
// one, so a metafile with one picture gives 0, 2, 3, 4, 1: BEGIN METAFILE, BEGIN PICTURE, BEGIN
// PICTURE BODY, END PICTURE, and END METAFILE (id 2) last.
std::vector<int> delimiterSlots(const Harness& h) {
    std::vector<int> out;
    for (const auto& c : h.outputs)
        if (c.cls == 0) out.push_back(c.slot);
    return out;
}

TEST(CgmInterpreter, RecordKindAndNoDestroySlot) {
    Harness h(onePicture());
    CgmInterpreter* interp = h.interp();
    EXPECT_EQ(interp->kind, OBJ_CGM_INTERPRETER);
    EXPECT_EQ(interp->destroy, nullptr);
    // The null destroy entry is what makes the general obj_Destroy refuse with 1, so the record is
    // still valid for the checks that follow.
    EXPECT_EQ(obj_Destroy(interp), 1);  // refused: only cgm_Destroy frees it
    EXPECT_EQ(interp->cgmState->state, CGM_STATE_NO_METAFILE);
    EXPECT_NE(interp->palette, nullptr);
    EXPECT_EQ(interp->palette->refCount, 1);
    EXPECT_EQ(interp->palette->table->size, 1024);
    EXPECT_NE(interp->receiveBuffer, nullptr);
    EXPECT_EQ(interp->noOutput, 0);
}

TEST(CgmInterpreter, WholeRunCallsTheDelimiterSlots) {
    Harness h(onePicture());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));
    EXPECT_EQ(h.calls(0, 0)[0].text, "meta");
    EXPECT_EQ(h.calls(0, 2)[0].text, "first");
    EXPECT_EQ(h.state()->state, CGM_STATE_NO_METAFILE);
    EXPECT_TRUE(h.codes().empty());
    // Already at END METAFILE: nothing more is read.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
}

TEST(CgmInterpreter, WithoutAnOutputTableNoSlotIsCalled) {
    // The second argument decides whether the interpreter gets an output table. Without one
    // noOutput is 1, yet the elements are still read through to END METAFILE and the run returns
    // 0.
    Harness h(onePicture(), false);
    EXPECT_EQ(h.interp()->noOutput, 1);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_TRUE(h.outputs.empty());
}

TEST(CgmInterpreter, FirstElementMustBeBeginMetafile) {
    // A valid metafile follows the leading class 0, id 0 element, but the run still fails. The
    // failure shows in the status -2 and the result -1, not in a report, and running again does
    // not get past it.
    Harness h(element(0, 0, P().i16(0)) + onePicture());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_EQ(h.interp()->status, -2);
    EXPECT_TRUE(h.reports.empty());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);

    Harness empty(Data{});
    EXPECT_EQ(cgm_RunToEnd(empty.interp()), -1);
}

TEST(CgmInterpreter, EndOfDataWithoutEndMetafile) {
    Harness h(beginMetafile() + beginPicture());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_EQ(h.interp()->status, -1);
    // A status of -1 already set ends a whole run at once, with 0.
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
}

TEST(CgmInterpreter, PictureBodyBeforeBeginPictureStopsTheRun) {
    Harness h(beginMetafile() + beginBody() + endMetafile());
    EXPECT_EQ(cgm_RunToEnd(h.interp()), -1);
    EXPECT_EQ(h.codes(), (std::vector<int>{79}));
}

TEST(CgmInterpreter, EndPictureWithTextOpenIsRefused) {
    Harness h(beginMetafile() + endPicture());
    // Elements are run singly so that the state can be forced between BEGIN METAFILE and END
    // PICTURE. The refusal leaves the forced state in place and shows as status 1, while the call
    // itself still returns 0.
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    h.state()->state = CGM_STATE_TEXT_OPEN;
    ASSERT_EQ(cgm_RunOneElement(h.interp()), 0);
    EXPECT_EQ(h.codes(), (std::vector<int>{79, 81}));
    EXPECT_EQ(h.state()->state, CGM_STATE_TEXT_OPEN);
    EXPECT_EQ(h.interp()->status, 1);
}

TEST(CgmInterpreter, UnsupportedElementIsReportedSkippedAndTheRunGoesOn) {
    Data bytes =
        openBody() + element(9, 3, P().i16(1).i16(2).i16(3)) + endPicture() + endMetafile();
    Harness h(bytes);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    // One unsupported element leaves two reports: first the code with class and id, then the skip
    // message, whose 6 bytes are the three 16-bit parameters.
    ASSERT_EQ(h.reports.size(), 2u);
    EXPECT_EQ(h.reports[0].code, CGM_ERR_UNSUPPORTED);
    EXPECT_EQ(h.reports[0].cls, 9);
    EXPECT_EQ(h.reports[0].id, 3);
    EXPECT_EQ(h.reports[1].text,
              "Class 9  ID 3   6 bytes were skipped due to incorrect CGM syntax.\n\n");
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));

    // The same bytes go through the stepwise calls, which must produce the same delimiter calls as
    // the whole run.
    Harness streamed(bytes);
    EXPECT_EQ(cgm_StepToBeginPicture(streamed.interp()), 0);
    EXPECT_EQ(cgm_StepToPictureBody(streamed.interp()), 0);
    EXPECT_EQ(cgm_StepToEnd(streamed.interp()), 0);
    EXPECT_EQ(delimiterSlots(streamed), (std::vector<int>{0, 2, 3, 4, 1}));
}

TEST(CgmInterpreter, InterruptOnlyDuringTheRun) {
    Harness before(onePicture());
    cgm_Interrupt(before.interp());
    EXPECT_EQ(cgm_RunToEnd(before.interp()), 0);

    Harness during(onePicture());
    // The interrupt is raised from inside the BEGIN PICTURE slot, while the run is active. That
    // element is still delivered, the run then stops with 10 before the picture body, and the next
    // run returns 0 because the interrupt does not stick.
    during.onOutput = [](CgmInterpreter* interp, const cgmtest::OutputCall& call) {
        if (call.cls == 0 && call.slot == 2) cgm_Interrupt(interp);
    };
    EXPECT_EQ(cgm_RunToEnd(during.interp()), 10);
    EXPECT_EQ(delimiterSlots(during), (std::vector<int>{0, 2}));
    EXPECT_EQ(cgm_RunToEnd(during.interp()), 0);
}

TEST(CgmInterpreter, RunsToPictureBoundaries) {
    Harness h(onePicture());
    EXPECT_EQ(cgm_OpenFirstPicture(h.interp()), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_PICTURE_OPEN);
    EXPECT_EQ(h.interp()->insidePicture, 1);
    // The recorded offset is the stream position right after the first picture was opened, so it
    // has to be compared before anything more is read.
    EXPECT_EQ(h.state()->firstBodyOffset, strm_Tell(h.stream()));
    EXPECT_EQ(cgm_RunToEndPicture(h.interp()), 0);
    EXPECT_EQ(h.interp()->insidePicture, 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_PICTURE_CLOSED);
    EXPECT_EQ(cgm_RunOneElement(h.interp()), 1);
    EXPECT_EQ(cgm_RunToBeginPicture(h.interp()), 0);  // END METAFILE is current
}

TEST(CgmInterpreter, IndexesPicturesAndReloadsOneFromItsOffset) {
    qvtest::TempDir dir;
    // Clip indicator 0 differs from the 1 the interpreter starts with, so the field tells later
    // whether the body of picture "2" was executed or only skipped.
    Data clip = element(3, 6, P().i16(0));
    Data bytes = beginMetafile() + beginPicture("1") + beginBody() + endPicture() +
                 beginPicture("2") + beginBody() + clip + endPicture() + endMetafile();
    qvtest::writeFile(dir.file("three.cgm"), bytes);
    Harness h(strm_OpenFile(dir.file("three.cgm").c_str(), "rb"), true);
    CgmInterpreter* interp = h.interp();
    ASSERT_EQ(cgm_RunToBeginPicture(interp), 0);
    ASSERT_EQ(cgm_RunToPictureBody(interp), 0);
    ASSERT_EQ(cgm_RunToEndPicture(interp), 0);
    ASSERT_EQ(cgm_RunOneElement(interp), 0);  // BEGIN PICTURE "2"
    // The offset is taken just after BEGIN PICTURE "2" has been read. Seeking there therefore
    // resumes in the picture descriptor, and the reload calls slots 3 and 4 but not slot 2.
    long second = strm_Tell(h.stream());
    ASSERT_EQ(cgm_RunToPictureBody(interp), 0);
    ASSERT_EQ(cgm_SkipToEndPicture(interp), 0);
    EXPECT_EQ(h.current()->clipIndicator, 1);  // skipped, not executed
    ASSERT_EQ(h.messages().size(), 1u);
    EXPECT_EQ(cgm_RunOneElement(interp), 1);

    // The calls of the first pass are dropped so that the checks below see the reload alone.
    h.outputs.clear();
    EXPECT_EQ(cgm_SeekPicture(interp, second), 0);
    EXPECT_EQ(h.state()->state, CGM_STATE_PICTURE_DESC);
    EXPECT_EQ(cgm_RunToEndPicture(interp), 0);
    EXPECT_EQ(h.current()->clipIndicator, 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{3, 4}));
    EXPECT_EQ(h.calls(3, 5).size(), 1u);
}

// Steps a streamed metafile the way the CGM document does; answers the last step's result.
struct Stepper {
    // 1 looks for BEGIN PICTURE, 2 for the picture body, and 3 runs to the end. It is kept between
    // calls, so a step that ran out of bytes resumes in the phase it stopped in.
    int phase = 1;
    int step(CgmInterpreter* interp) {
        for (;;) {
            int r = phase == 1   ? cgm_StepToBeginPicture(interp)
                    : phase == 2 ? cgm_StepToPictureBody(interp)
                                 : cgm_StepToEnd(interp);
            // A result other than 0, such as 1 for more bytes needed, goes straight back to the
            // caller. A 0 moves on to the next phase within the same call, until phase 3 gives the
            // final answer.
            if (r != 0 || phase == 3) return r;
            ++phase;
        }
    }
};

TEST(CgmInterpreter, StreamedElementWaitsForItsBytes) {
    Data element20 = element(7, 3, Data(20, 0x11));
    // Only five bytes of the element arrive at first, fewer than its 20 parameter bytes, so the
    // step answers 1 and must not report the element yet.
    Data first = openBody() + Data(element20.begin(), element20.begin() + 5);
    Data second = Data(element20.begin() + 5, element20.end()) + endPicture() + endMetafile();
    Harness h(first, true, false);
    ReceiveBuffer* buffer = bufferOf(h.stream());
    Stepper stepper;
    EXPECT_EQ(stepper.step(h.interp()), 1);
    EXPECT_TRUE(h.codes().empty());
    rbuf_Append(buffer, second.data(), static_cast<long>(second.size()));
    // All bytes up to END METAFILE are now in the buffer, but the answer stays 1 until
    // rbuf_SetDone says that no more will come.
    EXPECT_EQ(stepper.step(h.interp()), 1);
    EXPECT_EQ(h.codes(), (std::vector<int>{CGM_ERR_UNSUPPORTED}));
    rbuf_SetDone(buffer);
    EXPECT_EQ(stepper.step(h.interp()), 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));
}

TEST(CgmInterpreter, StreamedLongElementGrowsTheBuffer) {
    Data big = element(7, 3, Data(20000, 0));
    Data bytes = openBody() + big;
    Stream* stream = cgmtest::memoryStream(Data{}, false, 8192);
    Harness h(stream, true);
    ReceiveBuffer* buffer = bufferOf(stream);
    // The 8192 bytes fill the buffer completely, yet the element needs 20000 parameter bytes.
    // Waiting alone could never bring them in, so the step has to enlarge the buffer before it
    // answers 1.
    rbuf_Append(buffer, bytes.data(), 8192);
    EXPECT_EQ(cgm_StepToBeginPicture(h.interp()), 0);
    EXPECT_EQ(cgm_StepToPictureBody(h.interp()), 0);
    EXPECT_EQ(cgm_StepToEnd(h.interp()), 1);
    EXPECT_EQ(rbuf_GetCapacity(buffer), 20000);
    // The header has been read but its element has not run. The flag lets the next step go on with
    // this element instead of taking parameter bytes for a new header.
    EXPECT_EQ(h.interp()->headerPending, 1);
    long rest = static_cast<long>(bytes.size()) - 8192;
    EXPECT_EQ(rbuf_Append(buffer, bytes.data() + 8192, rest), rest);
    EXPECT_EQ(cgm_StepToEnd(h.interp()), 1);
    EXPECT_EQ(h.codes(), (std::vector<int>{CGM_ERR_UNSUPPORTED}));
}

TEST(CgmInterpreter, StreamedRunEndsAtTheEndOfAFinishedStream) {
    // The last element announces more bytes than the stream will ever deliver.
    Data bytes = openBody() + P().i16(cgmtest::headerWord(7, 3, 20)).i16(1);
    // The harness stream counts as finished here, so the missing 18 of the 20 announced bytes give
    // -1 rather than the 1 that asks for more.
    Harness h(bytes);
    EXPECT_EQ(cgm_StepToBeginPicture(h.interp()), 0);
    EXPECT_EQ(cgm_StepToPictureBody(h.interp()), 0);
    EXPECT_EQ(cgm_StepToEnd(h.interp()), -1);
}

TEST(CgmInterpreter, StepToPictureBodyLeavesTheBodyPending) {
    Harness h(onePicture());
    EXPECT_EQ(cgm_StepToBeginPicture(h.interp()), 0);
    EXPECT_EQ(cgm_StepToPictureBody(h.interp()), 0);
    // The BEGIN PICTURE BODY header has been read but not acted on, so the state is still the
    // descriptor and slot 3 is called only by cgm_StepToEnd.
    EXPECT_EQ(h.interp()->headerPending, 1);
    EXPECT_EQ(h.state()->state, CGM_STATE_PICTURE_DESC);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2}));
    EXPECT_EQ(cgm_StepToEnd(h.interp()), 0);
    EXPECT_EQ(delimiterSlots(h), (std::vector<int>{0, 2, 3, 4, 1}));
}

TEST(CgmInterpreter, LongFormElementsRunLikeShortOnes) {
    // Each inner list is one partition of the long form. The name "pq" is followed by an empty
    // partition, which must add nothing to the string.
    Data bytes = longElement(0, 1, {{1, 'a'}}) + longElement(0, 3, {{2, 'p', 'q'}, {}}) +
                 longElement(0, 4, {{}}) + longElement(0, 5, {{}}) + longElement(0, 2, {{}});
    Harness h(bytes);
    EXPECT_EQ(cgm_RunToEnd(h.interp()), 0);
    EXPECT_EQ(h.calls(0, 2)[0].text, "pq");
    EXPECT_TRUE(h.codes().empty());
}

TEST(CgmInterpreter, OutputTableCopiesThirtyFiveSlots) {
    // Static, because a lambda that captures nothing can still count in it, and only such a lambda
    // converts to a plain function pointer.
    static int calls = 0;
    CgmOutputFn slots[CGM_OUTPUT_TABLE_SLOTS] = {};
    slots[0] = [](CgmInterpreter*, const CgmOutputArgs*) { return ++calls; };
    slots[40] = slots[0];
    CgmOutputTable table;
    table.classes[0] = slots;
    Stream* stream = cgmtest::memoryStream(onePicture());
    CgmInterpreter* interp = cgm_Create(stream, &table);
    ASSERT_NE(interp, nullptr);
    EXPECT_EQ(interp->cgmState->output->slots[0][0], slots[0]);
    EXPECT_EQ(interp->cgmState->output->slots[1][0], nullptr);
    EXPECT_EQ(cgm_RunToEnd(interp), 0);
    // Only the BEGIN METAFILE slot is filled among those this run reaches, so the empty ones are
    // passed over. The slot's return value of 1 does not end the run either.
    EXPECT_EQ(calls, 1);
    // This test made both objects itself, so it frees them, the interpreter before the stream it
    // reads from.
    cgm_Destroy(interp);
    strm_Close(stream);
}

TEST(CgmInterpreter, FontFolderAndPalette) {
    Harness h(onePicture());
    cgm_SetFontDir(h.interp(), "/fonts");
    EXPECT_STREQ(h.interp()->fontDir, "/fonts");
    const std::int32_t red[3] = {255, 0, 0};
    int i = cgm_FindOrAddColour(h.interp(), red);
    EXPECT_GE(i, 0);
    EXPECT_EQ(cgm_FindOrAddColour(h.interp(), red), i);
    // Releasing drops the reference and the pointer, also while others still hold it.
    Palette* palette = h.interp()->palette;
    // The extra reference keeps the palette alive past the interpreter's release, so its count can
    // still be read: 2 falls to 1, and the last release answers 0.
    clr_AddRefPalette(palette);
    cgm_ReleasePalette(h.interp());
    EXPECT_EQ(h.interp()->palette, nullptr);
    EXPECT_EQ(palette->refCount, 1);
    EXPECT_EQ(clr_ReleasePalette(palette), 0);
}

TEST(CgmInterpreter, SharesItsFontCacheByReference) {
    Harness h(onePicture());
    FontCache* own = h.interp()->fontCache;
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->refCount, 1);
    FontCache* shared = font_CreateCache();
    shared->refCount = 1;              // the document's reference
    cgm_ReleaseFontCache(h.interp());  // frees the interpreter's own cache
    EXPECT_EQ(h.interp()->fontCache, nullptr);
    cgm_SetFontCache(h.interp(), shared);
    EXPECT_EQ(shared->refCount, 2);
    cgm_ReleaseFontCache(h.interp());
    EXPECT_EQ(h.interp()->fontCache, nullptr);
    EXPECT_EQ(shared->refCount, 1);
    cgm_SetFontCache(h.interp(), shared);
    EXPECT_EQ(font_ReleaseCache(shared), 1);  // the interpreter's reference remains
}

TEST(CgmInterpreter, OpenTextTakesTheTextColourAndIsFreedWithTheInterpreter) {
    Harness h(onePicture());
    ASSERT_EQ(cgm_OpenText(h.interp()), 0);
    TextBlock* first = h.interp()->openText;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(cgm_OpenText(h.interp()), 0);  // replaces the open one
    // The colour is changed after the block was opened, so run 0 can only show index 4 and blue 3
    // if cgm_SetTextRunColour copies the current text colour into it.
    h.current()->textColour = ColorSpec{CLR_DIRECT, 4, 1, 2, 3};
    cgm_SetTextRunColour(h.interp(), h.interp()->openText);
    const ColorSpec* colour = tblk_GetRunColor(h.interp()->openText, 0);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->index, 4);
    EXPECT_EQ(colour->blue, 3);
    cgm_CloseText(h.interp());
    EXPECT_EQ(h.interp()->openText, nullptr);
    ASSERT_EQ(cgm_OpenText(h.interp()), 0);  // left open: cgm_Destroy frees it
}

}  // namespace
