/*
 * Exercises opening a document into a view from a path, a file name or a ready stream, and pins
 * down the result code, the reader that ends up holding the content, and who closes the stream.
 * Several tests run a table of cases, and the rows do not share a view, so one row cannot disturb
 * the next. Stream closes are counted through a replaced close function, and the order of loading
 * through a document whose two load slots count their calls.
 */
#include "views/open.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "documents/document.h"
#include "documents/file_type.h"
#include "kernel/services/stream.h"
#include "tests/support/recording_driver.h"
#include "tests/support/support.h"
#include "tests/views/test_documents.h"
#include "views/layout.h"
#include "views/pictures.h"
#include "views/view.h"

namespace {

using qvtest::RecordingDriver;

// Frees the view also when an ASSERT leaves the test early. A refused open can leave the pointer
// null, so this relies on view_Destroy accepting null.
struct Opened {
    View* view = nullptr;
    ~Opened() { view_Destroy(view); }
};

TEST(OpenPath, LoadResults) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("noise.bin"), qvtest::Bytes().fill(64, 0x01).data());
    qvtest::writeFile(dir.file("page.ps"), std::string("%!PS-Adobe-3.0\nshowpage\n"));
    struct Case {
        std::string path;
        int typeCode;
        int result;
    };
    // Type codes 0 and -1 both leave the choice to detection. A named code picks the reader, which
    // is why noise.bin is of unknown type with 0 but unreadable with FT_CGM: there a reader was
    // chosen and then failed. FT_PS is refused whatever the file holds, here a sound picture.
    const Case cases[] = {
        {dir.path(), 0, VIEW_LOAD_FOLDER},
        {dir.file("missing.ppm"), 0, VIEW_LOAD_UNREADABLE},
        {qvtest::fixture("detect/red.ppm"), FT_PS, VIEW_LOAD_REFUSED},
        // Detection never yields the PostScript code: such a file is not recognised.
        {dir.file("page.ps"), 0, VIEW_LOAD_UNKNOWN_TYPE},
        // pnmtops writes an EPS file, known as one, but it carries no preview to show.
        {qvtest::fixture("detect/text.ps"), 0, VIEW_LOAD_UNREADABLE},
        {dir.file("noise.bin"), 0, VIEW_LOAD_UNKNOWN_TYPE},
        {dir.file("noise.bin"), FT_CGM, VIEW_LOAD_UNREADABLE},  // not a metafile
        {qvtest::fixture("pnm/grey255.pgm"), 0, VIEW_LOAD_OK},
        {qvtest::fixture("pnm/colours.ppm"), -1, VIEW_LOAD_OK},
        {qvtest::fixture("pnm/grey255.pgm"), FT_PPM, VIEW_LOAD_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Opened o;
        EXPECT_EQ(view_OpenPath(&o.view, c.path.c_str(), nullptr, c.typeCode), c.result);
        if (c.result == VIEW_LOAD_OK) {
            EXPECT_EQ(view_GetDocumentKind(o.view), OBJ_DOC_PNM);
            EXPECT_STREQ(view_GetDocumentName(o.view), c.path.c_str());
            EXPECT_EQ(view_GetPictureCount(o.view), 1);
            EXPECT_EQ(o.view->pictureNumber, 1);
            EXPECT_EQ(view_CanDraw(o.view), 1);
        }
    }
}

// A folder is refused before a view is made, and FT_PS before the open document is touched;
// comparing pointers shows that neither view nor document was rebuilt. A failure at the later load
// stage does leave its document in the view.
TEST(OpenPath, EarlyRefusalsLeaveTheViewAlone) {
    qvtest::TempDir dir;
    Opened o;
    EXPECT_EQ(view_OpenPath(&o.view, dir.path().c_str(), nullptr, 0), VIEW_LOAD_FOLDER);
    EXPECT_EQ(o.view, nullptr);
    ASSERT_EQ(view_OpenPath(&o.view, qvtest::fixture("pnm/grey255.pgm").c_str(), nullptr, 0),
              VIEW_LOAD_OK);
    Document* first = view_GetDocument(o.view);
    View* same = o.view;
    EXPECT_EQ(view_OpenPath(&o.view, qvtest::fixture("pnm/colours.ppm").c_str(), nullptr, FT_PS),
              VIEW_LOAD_REFUSED);
    EXPECT_EQ(o.view, same);
    EXPECT_EQ(view_GetDocument(o.view), first);
}

TEST(OpenPath, ContentAloneIsEnoughWithDetection) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("picture"), qvtest::readFile(qvtest::fixture("detect/red.ppm")));
    for (int code : {0, -1}) {
        Opened o;
        EXPECT_EQ(view_OpenPath(&o.view, dir.file("picture").c_str(), nullptr, code), VIEW_LOAD_OK);
        EXPECT_EQ(view_GetDocumentKind(o.view), OBJ_DOC_PNM);
    }
}

// A file whose name or given type chose a reader that refuses it: its content decides.
TEST(OpenFile, MisnamedFilesAreReadByTheirContent) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("photo.jpg"), qvtest::readFile(qvtest::fixture("detect/red.png")));
    qvtest::writeFile(dir.file("icon.bmp"), qvtest::readFile(qvtest::fixture("detect/red.gif")));
    qvtest::writeFile(dir.file("noise.bmp"), qvtest::Bytes().fill(64, 0x01).data());
    // For icon.bmp the name picks the bitmap reader, which refuses the GIF bytes, and the content
    // then leads to OBJ_DOC_GIF. For noise.bmp the content leads nowhere, so the first reader's
    // failure is the result.
    struct Case {
        std::string path;
        int typeCode;
        int result;
        int kind;
    } cases[] = {
        {dir.file("photo.jpg"), FT_JPEG, VIEW_LOAD_OK, OBJ_DOC_PNG},  // a type from the server
        {dir.file("icon.bmp"), 0, VIEW_LOAD_OK, OBJ_DOC_GIF},         // the name decides first
        {qvtest::fixture("bmp/pal4-w5.bmp"), 0, VIEW_LOAD_OK, OBJ_DOC_BMP},
        {qvtest::fixture("detect/red.bmp"), 0, VIEW_LOAD_UNREADABLE, OBJ_DOC_BMP},  // 1 bit
        {dir.file("noise.bmp"), 0, VIEW_LOAD_UNREADABLE, OBJ_DOC_BMP},  // nothing else reads it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Opened o;
        EXPECT_EQ(view_OpenPath(&o.view, c.path.c_str(), nullptr, c.typeCode), c.result);
        // Checked for failed rows too: the view still holds a document of the bitmap kind after
        // the load fails.
        EXPECT_EQ(view_GetDocumentKind(o.view), c.kind);
        if (c.result == VIEW_LOAD_OK) {
            EXPECT_EQ(view_GetPictureCount(o.view), 1);
            EXPECT_STREQ(view_GetDocumentName(o.view), c.path.c_str());
        }
    }
}

TEST(OpenFile, ASecondOpenReplacesTheDocumentAndKeepsTheDevices) {
    Opened o;
    ASSERT_EQ(view_OpenFile(&o.view, qvtest::fixture("pnm/grey255.pgm").c_str(), "", 0),
              VIEW_LOAD_OK);
    RecordingDriver driver;
    ASSERT_EQ(driver.registerOn(o.view), 0);
    View* same = o.view;
    // The first document goes with its share (the leak checker sees one that stays).
    ASSERT_EQ(view_OpenFile(&o.view, qvtest::fixture("pnm/colours.ppm").c_str(), nullptr, 0),
              VIEW_LOAD_OK);
    EXPECT_EQ(o.view, same);
    EXPECT_STREQ(view_GetDocumentName(o.view), qvtest::fixture("pnm/colours.ppm").c_str());
    EXPECT_EQ(view_GetCurrentDeviceIndex(o.view), 0);
    EXPECT_EQ(view_GetDevice(o.view, 0)->driverTable, driver.table());
    // Sizing the device after the swap shows that it still works, not just that it is still
    // listed.
    EXPECT_EQ(view_SetDeviceWindow(o.view, 0, 48, 32), 0);
    EXPECT_EQ(view_GetDevice(o.view, 0)->drawSize.width, 48);
}

// A stream over a real file whose closes are counted; strm_Close frees the record, so a
// second close would also be a use after free.
int closes = 0;
// Takes the place of the stream's own close, so it must release the handle itself. The cast relies
// on strm_OpenFile keeping a FILE pointer there.
int countingClose(void* handle) {
    ++closes;
    return std::fclose(static_cast<std::FILE*>(handle));
}

Stream* countingStream(const std::string& path) {
    Stream* stream = strm_OpenFile(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr);
    if (stream) stream->close = countingClose;
    return stream;
}

// The failing rows differ in who holds the stream when things go wrong: nobody, a document whose
// load keeps it, or a load that has closed it already. The size written in short.bmp is its true
// length, 2 + 6 x 4 + 2 x 2 + 40 = 70 bytes, so the file is not cut off.
TEST(OpenFile, EveryFailedOpenClosesItsStreamExactlyOnce) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("noise.bin"), qvtest::Bytes().fill(64, 0x01).data());
    // A size below 1: the portable-map load fails and keeps the stream.
    qvtest::writeFile(dir.file("empty.pgm"), std::string("P5\n0 0\n255\n"));
    // A bitmap of width 0: its load closes the stream itself, then fails.
    qvtest::writeFile(dir.file("short.bmp"), qvtest::Bytes()
                                                 .text("BM")
                                                 .u32le(70)
                                                 .u32le(0)
                                                 .u32le(54)
                                                 .u32le(40)
                                                 .u32le(0)
                                                 .u32le(1)
                                                 .u16le(1)
                                                 .u16le(8)
                                                 .fill(40, 0)
                                                 .data());
    struct Case {
        std::string path;
        int typeCode;
        int result;
    };
    const Case cases[] = {
        {dir.file("noise.bin"), 0, VIEW_LOAD_UNKNOWN_TYPE},  // no document ever took it
        {dir.file("noise.bin"), FT_CGM, VIEW_LOAD_UNREADABLE},
        {dir.file("empty.pgm"), FT_PPM, VIEW_LOAD_UNREADABLE},
        {dir.file("short.bmp"), FT_BMP, VIEW_LOAD_UNREADABLE},
        {qvtest::fixture("pnm/grey255.pgm"), FT_PPM, VIEW_LOAD_OK},  // closed by its load
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Opened o;
        closes = 0;
        Stream* stream = countingStream(c.path);
        EXPECT_EQ(view_OpenFileStream(&o.view, stream, c.path.c_str(), nullptr, c.typeCode),
                  c.result);
        // The close has to be done by the time the open returns, on success as well as on failure.
        EXPECT_EQ(closes, 1);
        // A document may outlive the failed load; a stream pointer left in it could be closed a
        // second time when the view goes.
        if (Document* doc = view_GetDocument(o.view)) {
            EXPECT_EQ(doc_GetStream(doc), nullptr);
        }
        // Destroyed by hand so that the count can be checked once more afterwards; the null keeps
        // Opened from destroying the view again.
        view_Destroy(o.view);
        o.view = nullptr;
        EXPECT_EQ(closes, 1);
    }
}

// After a failed load the view has a document of the right kind but nothing to draw, so having a
// document does not mean that the open succeeded. view_CanDraw tells the two apart.
TEST(OpenFile, AFailedLoadLeavesTheDocumentInTheView) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file("empty.pgm"), std::string("P5\n0 0\n255\n"));
    Opened o;
    EXPECT_EQ(view_OpenFile(&o.view, dir.file("empty.pgm").c_str(), nullptr, FT_PPM),
              VIEW_LOAD_UNREADABLE);
    ASSERT_NE(view_GetDocument(o.view), nullptr);
    EXPECT_EQ(view_GetDocumentKind(o.view), OBJ_DOC_PNM);
    EXPECT_EQ(view_GetPictureCount(o.view), -1);  // no picture was ever added
    EXPECT_EQ(view_CanDraw(o.view), 0);
}

TEST(OpenStream, RefusalsWithoutAStreamOrDocument) {
    Opened o;
    // Without a stream view_OpenStream answers a plain 1 and makes no view, while the attach and
    // file-stream calls below answer VIEW_LOAD_UNREADABLE.
    EXPECT_EQ(view_OpenStream(&o.view, nullptr, "x", nullptr, 0), 1);
    EXPECT_EQ(o.view, nullptr);
    View* view = view_Create();
    EXPECT_EQ(view_AttachStream(view, nullptr, FT_PPM), VIEW_LOAD_UNREADABLE);
    EXPECT_EQ(view_LoadDocument(view), VIEW_LOAD_UNREADABLE);
    // Destroying a document that is not there counts as success, for an empty view as for a null
    // one.
    EXPECT_EQ(view_DestroyDocument(view), 0);
    EXPECT_EQ(view_DestroyDocument(nullptr), 0);
    EXPECT_EQ(view_OpenFileStream(&o.view, nullptr, "x", nullptr, 0), VIEW_LOAD_UNREADABLE);
    view_Destroy(view);
}

// A document whose two load slots answer as the test says and count their calls.
int incrementalCalls = 0, wholeCalls = 0, incrementalAnswer = 0, wholeAnswer = 0;
// The load slots are plain function pointers given only the document, so answers and counts travel
// through globals that the test sets before each load.
int countIncremental(Document*) {
    ++incrementalCalls;
    return incrementalAnswer;
}
int countWhole(Document*) {
    ++wholeCalls;
    return wholeAnswer;
}

// A step-by-step answer of 0 ends the load; -1 or 2 leads to exactly one whole load, whose answer
// decides. Only whether that is zero matters: with {-1, 5} the 5 becomes VIEW_LOAD_UNREADABLE, and
// with {2, -1} so does the -1.
TEST(LoadDocument, StepByStepFirstElseWholeAndOnlyElevenForAFailure) {
    struct Case {
        int incremental, whole;
        int wholeCalls, result;
    };
    const Case cases[] = {
        {0, 0, 0, VIEW_LOAD_OK},           // the step-by-step start succeeded: no whole load
        {-1, 0, 1, VIEW_LOAD_OK},          // no step-by-step load: loaded whole
        {-1, 5, 1, VIEW_LOAD_UNREADABLE},  // a converter's own code is not passed on
        {2, -1, 1, VIEW_LOAD_UNREADABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.incremental << " " << c.whole);
        Document* doc = qvtest::newTestDocument();
        doc->loadIncremental = countIncremental;
        doc->load = countWhole;
        View* view = view_CreateForDocument(doc, nullptr);
        incrementalCalls = wholeCalls = 0;
        incrementalAnswer = c.incremental;
        wholeAnswer = c.whole;
        EXPECT_EQ(view_LoadDocument(view), c.result);
        EXPECT_EQ(incrementalCalls, 1);
        // The bare name is the global counter, c.wholeCalls the count the row expects.
        EXPECT_EQ(wholeCalls, c.wholeCalls);
        view_Destroy(view);
        obj_Destroy(doc);  // given to the view, so still the test's
    }
}

TEST(OpenStream, AttachDetectsFromContentAndInstallsTheHook) {
    View* view = view_Create();
    Stream* stream = strm_OpenFile(qvtest::fixture("pnm/grey255.pgm").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // A different number is planted so that the reset to 1 by the attach shows.
    view->pictureNumber = 4;
    ASSERT_EQ(view_AttachStream(view, stream, 0), 0);
    Document* doc = view_GetDocument(view);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc_GetStream(doc), stream);
    EXPECT_EQ(view->pictureNumber, 1);
    // Through this hook the view comes to own an attached document. One handed to
    // view_CreateForDocument stays the caller's, who has to destroy it.
    EXPECT_EQ(view->share->releaseHook, &view_DestroyDocument);
    EXPECT_EQ(view_LoadDocument(view), VIEW_LOAD_OK);
    EXPECT_EQ(view_GetPictureCount(view), 1);
    view_Destroy(view);  // the hook closes the stream and destroys the document
}

}  // namespace
