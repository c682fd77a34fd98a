/*
 * Checks the base document layer: how loading and stepping set the state flags, how pictures,
 * layers, streams and descriptions are owned, and which type a format code creates. Most tests use
 * a bare document on the stack and fill in only the slots they need, so the shared functions run
 * without a real reader behind them. Ownership is tested by destroying one side and then looking
 * at reference counts or cleared pointers. A document on the stack is emptied with
 * doc_ReleaseBase, while one from doc_Create is destroyed whole.
 */
#include "documents/document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "documents/readers/text.h"
#include "kernel/model/vector_picture.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/stream.h"
#include "tests/support/support.h"

namespace {

// For documents made by doc_Create only. A FakeDocument lives on the stack and must never be
// handed to this deleter.
struct DocDeleter {
    void operator()(Document* doc) const { obj_Destroy(doc); }
};
using DocPtr = std::unique_ptr<Document, DocDeleter>;

// A bare base record whose slots the tests fill.
struct FakeDocument : Document {
    int steps = 0;
    int stepsUntilDone = 0;
    int loadResult = 0;
};

int fakeLoad(Document* doc) {
    return static_cast<FakeDocument*>(doc)->loadResult;
}

// With stepsUntilDone at 3 the calls return 0, 0 and 7. The 7 is a value of its own, so the test
// can see that the step's result is passed on unchanged.
int fakeStep(Document* doc) {
    auto* fake = static_cast<FakeDocument*>(doc);
    return ++fake->steps >= fake->stepsUntilDone ? 7 : 0;
}

}  // namespace

// The answer for null differs by function, and callers can depend on it: -1 for a failed action or
// an unknown count, 0 for flags and for closing a stream, 1 for a refused picture, and null for
// lookups. The two setters at the end return nothing to compare and just have to come back.
TEST(Document, NullDocumentAnswers) {
    EXPECT_EQ(doc_Load(nullptr), -1);
    EXPECT_EQ(doc_LoadIncremental(nullptr), -1);
    EXPECT_EQ(doc_StepIncremental(nullptr), -1);
    EXPECT_EQ(doc_ApplyOptions(nullptr, "-incrend on"), -1);
    EXPECT_EQ(doc_SetProgressCallback(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(doc_GetPalette(nullptr, 1), nullptr);
    EXPECT_EQ(doc_IsComplete(nullptr), 0);
    EXPECT_EQ(doc_IsLoadingIncrementally(nullptr), 0);
    EXPECT_EQ(doc_GetStream(nullptr), nullptr);
    EXPECT_EQ(doc_CloseStream(nullptr), 0);
    EXPECT_EQ(doc_AddPicture(nullptr, nullptr), 1);
    EXPECT_EQ(doc_GetPicture(nullptr, 1), nullptr);
    EXPECT_EQ(doc_GetPictureCount(nullptr), -1);
    EXPECT_EQ(doc_GetFontCache(nullptr), nullptr);
    EXPECT_EQ(doc_GetLayerCount(nullptr), 0);
    EXPECT_EQ(doc_GetLayer(nullptr, 0), nullptr);
    EXPECT_EQ(doc_GetOverlays(nullptr), nullptr);
    doc_SetStream(nullptr, nullptr);
    doc_SetFontCache(nullptr, nullptr);
}

// A document without slots must fail in the same way and also stay unchanged: a failed start or
// step may not leave it marked as loading.
TEST(Document, EmptySlotsAnswerAsForNull) {
    FakeDocument doc;
    EXPECT_EQ(doc_Load(&doc), -1);
    EXPECT_EQ(doc.complete, 0);
    EXPECT_EQ(doc_LoadIncremental(&doc), -1);
    EXPECT_EQ(doc_StepIncremental(&doc), -1);
    EXPECT_EQ(doc.incrementalActive, 0);
    EXPECT_EQ(doc_ApplyOptions(&doc, nullptr), -1);
    EXPECT_EQ(doc_SetProgressCallback(&doc, nullptr, nullptr), 0);
    EXPECT_EQ(doc_GetPalette(&doc, 1), nullptr);
    EXPECT_EQ(doc.typeCode, FT_NONE);
}

TEST(Document, LoadStoresCompleteFromItsResult) {
    FakeDocument doc;
    doc.load = fakeLoad;
    doc.loadResult = 0;
    EXPECT_EQ(doc_Load(&doc), 0);
    EXPECT_EQ(doc_IsComplete(&doc), 1);
    // The second load fails after a successful one, so the flag has to be written on each load and
    // may not keep its earlier 1.
    doc.loadResult = 3;
    EXPECT_EQ(doc_Load(&doc), 3);
    EXPECT_EQ(doc_IsComplete(&doc), 0);
}

TEST(Document, StepsUntilFinished) {
    FakeDocument doc;
    doc.stepIncremental = fakeStep;
    doc.stepsUntilDone = 3;
    EXPECT_EQ(doc_StepIncremental(&doc), 0);
    // The first step alone marks the document as loading; doc_LoadIncremental was never called
    // here.
    EXPECT_EQ(doc_IsLoadingIncrementally(&doc), 1);
    EXPECT_EQ(doc_IsComplete(&doc), 0);
    EXPECT_EQ(doc_StepIncremental(&doc), 0);
    // A non-zero step, success or failure, ends the sequence and counts as complete.
    EXPECT_EQ(doc_StepIncremental(&doc), 7);
    EXPECT_EQ(doc_IsLoadingIncrementally(&doc), 0);
    EXPECT_EQ(doc_IsComplete(&doc), 1);
}

// The count is -1 until a first picture has been added. Lookup starts at 1 and goes by position in
// the list, not by the stored number.
TEST(Document, PicturesAreNumberedInListOrder) {
    FakeDocument doc;
    EXPECT_EQ(doc_GetPictureCount(&doc), -1);  // never received one
    Picture* first = doc_NewPicture();
    Picture* second = doc_NewPicture();
    Picture* third = doc_NewPicture();
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(doc_AddPicture(&doc, first), 0);
    EXPECT_EQ(doc_AddPicture(&doc, second), 0);
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(second->number, 2);
    EXPECT_EQ(doc_GetPictureCount(&doc), 2);
    EXPECT_EQ(doc_GetPicture(&doc, 0), nullptr);
    EXPECT_EQ(doc_GetPicture(&doc, 1), first);
    EXPECT_EQ(doc_GetPicture(&doc, 2), second);
    EXPECT_EQ(doc_GetPicture(&doc, 3), nullptr);

    // Removal hands the picture back; the others keep their numbers and the next one is
    // numbered from the decremented count.
    EXPECT_EQ(doc_RemovePicture(&doc, first), 0);
    EXPECT_EQ(doc_RemovePicture(&doc, first), 1);
    EXPECT_EQ(second->number, 2);
    // The second picture is now found at position 1 although its number is still 2. The third is
    // numbered from the count of 1 and becomes 2 as well, so numbers can repeat after a removal.
    EXPECT_EQ(doc_GetPicture(&doc, 1), second);
    EXPECT_EQ(doc_AddPicture(&doc, third), 0);
    EXPECT_EQ(third->number, 2);
    EXPECT_EQ(doc_GetPictureCount(&doc), 2);

    // The removed picture belongs to the test again and is destroyed by hand; the two still in the
    // list go with the document.
    doc_DestroyPicture(first);
    doc_ReleaseBase(&doc);
    EXPECT_EQ(doc.pictures, nullptr);
}

TEST(Document, PictureExtent) {
    // The 9s make it visible that the function writes the outputs, even when there is nothing to
    // measure.
    double x1 = 9, y1 = 9, x2 = 9, y2 = 9;
    Picture* empty = doc_MakePicture(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(doc_GetLayerCount(empty), 0);
    EXPECT_EQ(doc_GetPictureExtent(empty, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(x1 + y1 + x2 + y2, 0.0);
    doc_DestroyPicture(empty);

    Picture* raster = doc_MakePicture(canvas_Create(640, 480, 8));
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(doc_GetLayerCount(raster), 1);
    EXPECT_EQ(doc_GetPictureExtent(raster, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(x1, 0.0);
    EXPECT_EQ(y1, 0.0);
    EXPECT_EQ(x2, 640.0);
    EXPECT_EQ(y2, 480.0);
    doc_DestroyPicture(raster);

    VectorPicture* vector = pic_Create();
    ASSERT_NE(vector, nullptr);
    vector->vdcExtent[0] = -10;
    vector->vdcExtent[1] = 200;
    vector->vdcExtent[2] = 300;
    vector->vdcExtent[3] = -20;
    Picture* drawing = doc_MakePicture(vector);
    EXPECT_EQ(doc_GetPictureExtent(drawing, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(x1, -10.0);
    EXPECT_EQ(y1, 200.0);  // as stored, not ordered
    EXPECT_EQ(x2, 300.0);
    EXPECT_EQ(y2, -20.0);
    doc_DestroyPicture(drawing);

    // A first layer of another kind has no extent.
    Picture* odd = doc_MakePicture(list_Create());
    ASSERT_NE(odd, nullptr);
    // Set again so that the failing call is seen to clear the outputs as well: it returns -1 and
    // still writes 0.
    x2 = 5;
    EXPECT_EQ(doc_GetPictureExtent(odd, &x1, &y1, &x2, &y2), -1);
    EXPECT_EQ(x2, 0.0);
    doc_DestroyPicture(odd);
}

TEST(Document, PictureOwnsItsLayers) {
    Canvas* kept = canvas_Create(4, 4, 8);
    Canvas* given = canvas_Create(2, 2, 1);
    ASSERT_TRUE(kept && given);
    // With this reference the canvas outlives the picture, and its count can be read after the
    // picture has been destroyed.
    canvas_AddRef(kept);  // the test holds a reference of its own
    Picture* picture = doc_MakePicture(kept);
    ASSERT_NE(picture, nullptr);
    // Adding or removing a layer answers 1 for success, whereas doc_AddPicture and
    // doc_RemovePicture answer 0.
    EXPECT_EQ(doc_AddLayer(picture, given), 1);
    EXPECT_EQ(doc_GetLayer(picture, 0), kept);
    EXPECT_EQ(doc_GetLayer(picture, 1), given);
    EXPECT_EQ(doc_GetLayer(picture, 2), nullptr);
    EXPECT_NE(doc_GetOverlays(picture), nullptr);
    EXPECT_EQ(list_Count(doc_GetOverlays(picture)), 0);
    EXPECT_EQ(doc_RemoveLayer(picture, given), 1);
    EXPECT_EQ(doc_RemoveLayer(picture, given), 0);
    EXPECT_EQ(doc_DestroyPicture(picture), 0);
    EXPECT_EQ(kept->refCount, 1);  // the picture released its reference
    canvas_Release(kept);
    canvas_Release(given);  // removed layers are not destroyed
}

TEST(Document, HandOverCanvasMakesOnePicture) {
    FakeDocument doc;
    Canvas* canvas = canvas_Create(3, 2, 8);
    Canvas* slot = canvas;
    // The function takes the address of the caller's pointer and clears it, so the canvas has one
    // owner afterwards and the caller cannot release it a second time. With the pointer already
    // null, the next call succeeds and adds no picture.
    EXPECT_EQ(doc_HandOverCanvas(&doc, &slot), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(doc_GetPictureCount(&doc), 1);
    EXPECT_EQ(doc_GetLayer(doc_GetPicture(&doc, 1), 0), canvas);
    EXPECT_EQ(doc_HoldsLayer(&doc, canvas), 1);
    EXPECT_EQ(doc_HandOverCanvas(&doc, &slot), 0);  // nothing to hand over
    EXPECT_EQ(doc_GetPictureCount(&doc), 1);
    doc_ReleaseBase(&doc);
}

// The test programs' setup registers the types above this layer, as the plug-in's start-up does;
// a registration takes a format's code only and can be taken back.
TEST(Document, FactoryTableTakesRegisteredTypes) {
    // Several codes share one kind of document, so typeCode must keep the code that was asked for;
    // the kind alone would not tell FT_HPGL from FT_NONE.
    struct Case {
        int code;
        int kind;
    } cases[] = {
        {FT_CGM, OBJ_DOC_CGM},           {FT_HPGL, OBJ_DOC_CONVERTED}, {FT_NONE, OBJ_DOC_CONVERTED},
        {FT_UNKNOWN, OBJ_DOC_CONVERTED}, {FT_PPM, OBJ_DOC_PNM},
    };
    for (const Case& c : cases) {
        DocPtr doc(doc_Create(c.code));
        ASSERT_TRUE(doc) << c.code;
        EXPECT_EQ(doc->kind, c.kind) << c.code;
        EXPECT_EQ(doc->typeCode, c.code) << c.code;
    }
    const DocCreateFn text = [](int) { return textdoc_Create(); };
    // Codes that stand for no format and codes outside the range on either side are refused with
    // 1.
    for (int code : {int(FT_UNKNOWN), int(FT_NONE), FT_PNG + 1, -1})
        EXPECT_EQ(doc_RegisterType(code, text), 1) << code;
    ASSERT_EQ(doc_RegisterType(FT_HPGL, text), 0);
    EXPECT_EQ(DocPtr(doc_Create(FT_HPGL))->kind, OBJ_DOC_TEXT);
    // Registering null brings the earlier type back. This has to stay at the end, because the
    // table is shared by the whole process and other tests would otherwise get text documents for
    // this code.
    ASSERT_EQ(doc_RegisterType(FT_HPGL, nullptr), 0);
    EXPECT_EQ(DocPtr(doc_Create(FT_HPGL))->kind, OBJ_DOC_CONVERTED);
}

TEST(Document, StreamBelongsToTheDocument) {
    // Declared before the document and so destroyed after it: the stream still held at the end is
    // closed before the directory goes.
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("a"), std::string("abc"));
    DocPtr doc(doc_Create(FT_PPM));
    ASSERT_TRUE(doc);
    Stream* first = strm_OpenFile(dir.file("a").c_str(), "rb");
    doc_SetStream(doc.get(), first);
    EXPECT_EQ(doc_GetStream(doc.get()), first);
    EXPECT_EQ(doc_CloseStream(doc.get()), 0);
    EXPECT_EQ(doc_GetStream(doc.get()), nullptr);
    // A stream still held is closed by the destroy (the leak check sees it otherwise).
    doc_SetStream(doc.get(), strm_OpenFile(dir.file("a").c_str(), "rb"));
}

TEST(Document, DescriptionAndVdcType) {
    FakeDocument doc;
    char text[] = "first";
    EXPECT_EQ(doc_SetDescription(&doc, text), 0);
    // Changing the caller's buffer afterwards proves that the document keeps a copy of its own.
    // The second description then replaces that copy, and releasing the document clears the
    // pointer.
    text[0] = 'F';
    EXPECT_STREQ(doc.description, "first");
    EXPECT_EQ(doc_SetDescription(&doc, "second"), 0);
    EXPECT_STREQ(doc.description, "second");
    EXPECT_EQ(doc_SetVdcType(&doc, 1), 0);
    EXPECT_EQ(doc.vdcType, 1);
    doc_ReleaseBase(&doc);
    EXPECT_EQ(doc.description, nullptr);
}
