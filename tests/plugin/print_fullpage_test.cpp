// The plug-in's own print job, for a full-page picture or a print request without a record:
// the print dialog, one page of the named document, the picture fitted into the printable area
// and centred there.
#include <gtest/gtest.h>

#include <string>

#include "tests/plugin/print_session.h"

namespace plugintest {
namespace {

constexpr const char* kPpm = "image/x-portable-pixmap";

// The printer: a letter page at 30 dots per inch, 255 x 330 pixels.
constexpr int kPageWidth = 255;
constexpr int kPageHeight = 330;

class FullPagePrint : public PrintSession {
  protected:
    void SetUp() override {
        PrintSession::SetUp();
        ASSERT_TRUE(desk_SetPrinter(kPageWidth, kPageHeight, 30, 30));
    }

    // cells.ppm (28 x 20) filling the window: the visible part is the whole picture.
    void ShowFullPage() {
        ASSERT_EQ(host_CreateWindow(host, 28, 20), 0) << host->error;
        ASSERT_EQ(host_NewInstance(host, kPpm, NP_FULL, {}), 0) << host->error;
        ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
        ASSERT_EQ(host_StreamFile(host, qvtest::fixture("plugin/cells.ppm").c_str(), kPpm, 8192), 0)
            << host->error;
        host_Pump(host);
    }

    NPPrint FullRecord() {
        NPPrint record{};
        record.mode = NP_FULL;
        return record;
    }

    // The picture fills the width of the printable area and is centred down the page: 255 x
    // 182 pixels with margins of 74 above and below.
    void ExpectPictureCentredOnThePage() {
        ASSERT_EQ(desk_PrintedPageCount(), 1);
        std::string docName;
        HostImage page = LastPage(&docName);
        EXPECT_EQ(docName, "SAMPLE DOCUMENT NAME");
        ASSERT_EQ(page.width, kPageWidth);
        ASSERT_EQ(page.height, kPageHeight);
        expectFittedIn(page, RECT{0, 0, kPageWidth, kPageHeight},
                       readPlainMap(qvtest::fixture("plugin/cells.plain.ppm")));
        RECT ink = inkBox(page);
        EXPECT_EQ(ink.right - ink.left, kPageWidth);
        EXPECT_EQ(ink.top, 74);
        EXPECT_EQ(ink.bottom, kPageHeight - 74);
    }
};

TEST_F(FullPagePrint, PrintsOnePageWithThePictureFittedAndCentred) {
    ShowFullPage();
    desk_QueuePrintDialog(TRUE);
    NPPrint record = FullRecord();
    host->funcs.print(&host->npp, &record);
    EXPECT_TRUE(record.print.fullPrint.pluginPrinted);
    ASSERT_EQ(desk_PrintDialogCount(), 1);
    const DeskPrintDialog* dialog = desk_PrintDialogShown(-1);
    EXPECT_EQ(dialog->owner, host->window);
    EXPECT_EQ(dialog->flags, static_cast<DWORD>(PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS |
                                                PD_HIDEPRINTTOFILE | PD_NOSELECTION | PD_RETURNDC));
    ExpectPictureCentredOnThePage();
}

struct PageCase {
    const char* name;
    int width, height;  // the printable area in pixels
};

class FullPageShapes : public FullPagePrint, public ::testing::WithParamInterface<PageCase> {};

// Whichever side of the page limits the picture, it is centred both ways on the printable area.
TEST_P(FullPageShapes, PictureIsCentredOnThePrintableArea) {
    const PageCase& c = GetParam();
    ASSERT_TRUE(desk_SetPrinter(c.width, c.height, 30, 30));
    ShowFullPage();
    desk_QueuePrintDialog(TRUE);
    NPPrint record = FullRecord();
    host->funcs.print(&host->npp, &record);
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    expectFittedIn(LastPage(), RECT{0, 0, c.width, c.height},
                   readPlainMap(qvtest::fixture("plugin/cells.plain.ppm")));
}

INSTANTIATE_TEST_SUITE_P(Pages, FullPageShapes,
                         ::testing::Values(
                             // The page's width limits the picture: centred down the page.
                             PageCase{"WidthLimits", 330, 255},
                             // Its height does: centred across.
                             PageCase{"HeightLimits", 330, 200}),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             return info.param.name;
                         });

// Said before the dialog: a cancelled dialog leaves it said, and prints nothing.
TEST_F(FullPagePrint, CancelledDialogStillSaysThePluginPrinted) {
    ShowFullPage();
    desk_QueuePrintDialog(FALSE);
    NPPrint record = FullRecord();
    host->funcs.print(&host->npp, &record);
    EXPECT_TRUE(record.print.fullPrint.pluginPrinted);
    EXPECT_EQ(desk_PrintDialogCount(), 1);
    EXPECT_EQ(desk_PrintedPageCount(), 0);
}

// Without a record the same job runs, for an embedded picture too.
TEST_F(FullPagePrint, NoRecordRunsTheJob) {
    Show(qvtest::fixture("plugin/cells.ppm"), kPpm, 56, 40);
    desk_QueuePrintDialog(TRUE);
    host->funcs.print(&host->npp, nullptr);
    ExpectPictureCentredOnThePage();
}

// The job's calls may fail; the printer DC goes in every case (no live object is left).
TEST_F(FullPagePrint, FailedStartDocStillDeletesTheDC) {
    ShowFullPage();
    desk_QueuePrintDialog(TRUE);
    desk_FailCall("StartDocA", 1);
    NPPrint record = FullRecord();
    host->funcs.print(&host->npp, &record);
    EXPECT_EQ(desk_PrintDialogCount(), 1);
    EXPECT_EQ(desk_PrintedPageCount(), 0);
}

// A window without a picture prints a white page.
TEST_F(FullPagePrint, WithoutAPicturePrintsAnEmptyPage) {
    Open(28, 20, {}, kPpm, NP_FULL);
    ASSERT_EQ(host_SetWindow(host), NPERR_NO_ERROR);
    desk_QueuePrintDialog(TRUE);
    NPPrint record = FullRecord();
    host->funcs.print(&host->npp, &record);
    ASSERT_EQ(desk_PrintedPageCount(), 1);
    HostImage page = LastPage();
    for (int y = 0; y < page.height; y += 5)
        for (int x = 0; x < page.width; x += 5)
            ASSERT_EQ(host_PixelAt(page, x, y), kWhite) << x << "," << y;
}

// Without a viewer window there is no job: no dialog, and the browser prints the page.
TEST_F(FullPagePrint, NothingWithoutAViewerWindow) {
    Open(28, 20, {}, kPpm, NP_FULL);
    desk_QueuePrintDialog(TRUE);
    NPPrint record = FullRecord();
    host->funcs.print(&host->npp, &record);
    host->funcs.print(&host->npp, nullptr);
    EXPECT_FALSE(record.print.fullPrint.pluginPrinted);
    EXPECT_EQ(desk_PrintDialogCount(), 0);
}

}  // namespace
}  // namespace plugintest
