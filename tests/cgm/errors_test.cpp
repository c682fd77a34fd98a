/*
 * Checks the text that the error reporter prints for given codes, with and without the message
 * catalog, and when reports are dropped. Most tests use Printing, which sets up an interpreter on
 * an empty memory stream and sends its output to a temporary log; they report directly and then
 * compare the whole log exactly, spaces and newlines included. The last two create interpreters
 * themselves, to look at the callback before it is installed and at how the catalog is found.
 */
#include "cgm/errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cgm/interpreter.h"
#include "kernel/services/path.h"
#include "kernel/services/stream.h"
#include "tests/cgm/cgm_test.h"

namespace {

using cgmtest::Data;

std::string catalogSource() {
    return std::string(QV_SOURCE_DIR) + "/tools/cgmerr.txt";
}

// An interpreter with the reporter installed, printing into a log file.
class Printing {
  public:
    // Without withCatalog, the catalog stays as cgm_Create found it, so ReportWithoutTheCatalog
    // needs an environment in which none is found.
    explicit Printing(bool withCatalog, bool verbose = true) {
        stream_ = cgmtest::memoryStream(Data{});
        interp_ = cgm_Create(stream_, nullptr);
        if (withCatalog) interp_->catalog = msg_LoadCatalog(catalogSource().c_str());
        cgm_InstallErrorReporter(interp_, verbose ? 1 : 0);
        interp_->logStream = strm_OpenFile(dir_.file("log.txt").c_str(), "wb");
    }
    ~Printing() {
        cgm_Destroy(interp_);
        strm_Close(stream_);
    }
    CgmInterpreter* interp() const { return interp_; }
    // The log is closed before it is read so that buffered text reaches the file. Call this once,
    // after the last report, because the interpreter has no log stream afterwards.
    std::string printed() {
        strm_Close(interp_->logStream);
        interp_->logStream = nullptr;
        auto bytes = qvtest::readFile(dir_.file("log.txt"));
        return std::string(bytes.begin(), bytes.end());
    }

  private:
    // Members are destroyed after the destructor body has run, so the folder outlives the
    // interpreter and the stream.
    qvtest::TempDir dir_;
    Stream* stream_ = nullptr;
    CgmInterpreter* interp_ = nullptr;
};

TEST(CgmErrors, ReportWithTheCatalog) {
    Printing p(true);
    ASSERT_NE(p.interp()->catalog, nullptr);
    // Element names are found in the catalog under 1000 + 100 * class + id, here 1104, while the
    // second description comes from the entry of the code itself, 14.
    cgm_Report(p.interp(), 1, 4, 14);
    EXPECT_EQ(p.printed(),
              "ERROR (1/4) from class CGM_META_DESCRIPTOR, Error description: INTEGER PRECISION\n\n"
              "Error description: INTEGER PRECISION out of range.\n\n");
}

TEST(CgmErrors, ReportWithoutTheCatalog) {
    Printing p(false);
    // With no catalog only the class and id can be printed; the code 14 does not appear.
    cgm_Report(p.interp(), 1, 4, 14);
    EXPECT_EQ(p.printed(), "ERROR (1/4) \n");
}

TEST(CgmErrors, FixedTexts) {
    struct Case {
        // Rows start with the code, whereas cgm_Report takes it last. Codes 6 and -1 have texts of
        // their own, and -1 leaves out the element; -2 and -3 print nothing.
        int code, cls, id;
        const char* printed;
    } cases[] = {
        {6, 9, 3, "ERROR (9/3): Invalid CGM element.\n"},
        {-1, 0, 0, "   CGM ERROR: Not a valid CGM file.\n"},
        {-2, 1, 1, ""},
        {-3, 1, 1, ""},
        // No class name for class 9, and no entry 1903: an empty description.
        {27, 9, 3,
         "ERROR (9/3) Error description: \n\nError description: No data where a parameter was "
         "expected.\n\n"},
    };
    for (const auto& c : cases) {
        Printing p(true);
        cgm_Report(p.interp(), c.cls, c.id, c.code);
        EXPECT_EQ(p.printed(), c.printed) << c.code;
    }
}

TEST(CgmErrors, MessagesAreCutAndPrinted) {
    Printing p(true);
    std::string longText(400, 'x');
    cgm_LogMessage(p.interp(), "%s", longText.c_str());
    cgm_LogMessage(p.interp(), "Class %hd  ID %hd\n", static_cast<short>(4), static_cast<short>(1));
    // One place in the buffer goes to the terminating null, so the 400 characters are cut to the
    // size less one. The cut text has no newline, and the next message follows directly.
    EXPECT_EQ(p.printed(), std::string(CGM_MESSAGE_BUFFER_SIZE - 1, 'x') + "Class 4  ID 1\n");
}

TEST(CgmErrors, NothingIsPrintedWhenNotVerbose) {
    Printing quiet(true, false);
    // The catalog is loaded here, so the empty log is due to the verbose flag alone, which
    // silences reports and plain messages alike.
    cgm_Report(quiet.interp(), 1, 4, 14);
    cgm_LogMessage(quiet.interp(), "text");
    EXPECT_EQ(quiet.printed(), "");
}

TEST(CgmErrors, CallbacksAndTheDroppedReports) {
    Stream* stream = cgmtest::memoryStream(Data{});
    CgmInterpreter* interp = cgm_Create(stream, nullptr);
    EXPECT_EQ(interp->errorCallback, nullptr);
    cgm_Report(interp, 1, 1, 11);  // dropped
    cgm_LogMessage(interp, "dropped");
    cgm_InstallErrorReporter(interp, 1);
    EXPECT_EQ(interp->errorCallback, &cgm_ReportError);
    EXPECT_EQ(interp->verbose, 1);
    // Passing null does not remove the reporter: the callback is still cgm_ReportError afterwards.
    cgm_SetErrorCallback(interp, nullptr);
    EXPECT_EQ(interp->errorCallback, &cgm_ReportError);
    // Reporting never changes the status.
    interp->status = 5;
    cgm_Report(interp, 1, 1, 11);
    EXPECT_EQ(interp->status, 5);
    cgm_Destroy(interp);
    strm_Close(stream);
}

TEST(CgmErrors, CatalogComesFromTheDataFolder) {
    qvtest::TempDir home;
    std::filesystem::create_directories(home.file("data"));
    qvtest::writeFile(home.file("data/cgmerr.txt"), qvtest::readFile(catalogSource()));
    {
        // The variable must be set before cgm_Create, which looks for data/cgmerr.txt below that
        // folder while creating the interpreter.
        qvtest::ScopedEnv env("QVHOME", home.path().c_str());
        Stream* stream = cgmtest::memoryStream(Data{});
        CgmInterpreter* interp = cgm_Create(stream, nullptr);
        ASSERT_NE(interp->catalog, nullptr);
        EXPECT_STREQ(msg_Lookup(interp->catalog, 1302), "VDC REAL PRECISION");
        EXPECT_STREQ(msg_Lookup(interp->catalog, 83),
                     "Element allowed only in a picture body or inside a text.");
        cgm_Destroy(interp);
        strm_Close(stream);
    }
    {
        qvtest::ScopedEnv env("QVHOME", home.file("missing").c_str());
        Stream* stream = cgmtest::memoryStream(Data{});
        CgmInterpreter* interp = cgm_Create(stream, nullptr);
        // A missing catalog is not an error: the interpreter is still created, with a null
        // catalog.
        EXPECT_EQ(interp->catalog, nullptr);
        cgm_Destroy(interp);
        strm_Close(stream);
    }
}

}  // namespace
