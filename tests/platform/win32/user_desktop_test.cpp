// Message boxes, beeps, the common dialogs, the clipboard and global memory.
#include <commdlg.h>

#include <cstring>

#include "tests/platform/win32/user_fixture.h"

using usertest::UserTest;

// Each queued answer serves a single box. IDNO queued for the third case and IDCANCEL for the
// fourth leave nothing behind, so the fifth case gets its first button, IDABORT, again.
TEST_F(UserTest, MessageBoxesAnswerTheQueuedAnswerOrTheirFirstButton) {
    struct Case {
        UINT type;
        // The loop skips queueing on zero, so the box falls back to the first button of its type.
        // The icon bits in the second case do not affect that choice.
        int queued;  // 0: none
        int answer;
    } cases[] = {
        {MB_OK, 0, IDOK},
        {MB_YESNO | MB_ICONQUESTION, 0, IDYES},
        {MB_YESNO, IDNO, IDNO},
        {MB_RETRYCANCEL, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, 0, IDABORT},
    };
    HWND w = makeWindow(10, 10, 0);
    for (const Case& c : cases) {
        if (c.queued) desk_QueueMessageBoxAnswer(c.queued);
        EXPECT_EQ(MessageBoxA(w, "Text", "Caption", c.type), c.answer);
        // Index -1 asks for the latest record, while indexes from 0 count from the oldest.
        const DeskMessageBox* shown = desk_MessageBoxShown(-1);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->owner, w);
        EXPECT_EQ(shown->type, c.type);
        EXPECT_EQ(shown->answer, c.answer);
    }
    MessageBoxA(nullptr, "SubclassWindow Failed", "Plug-in-test", MB_OK);
    // Five boxes from the table plus the one just shown make six, so index 5 and index -1 name the
    // same record and index 6 is past the end.
    EXPECT_EQ(desk_MessageBoxCount(), 6);
    EXPECT_EQ(desk_MessageBoxShown(5)->text, "SubclassWindow Failed");
    EXPECT_EQ(desk_MessageBoxShown(-1)->caption, "Plug-in-test");
    EXPECT_EQ(desk_MessageBoxShown(-1)->owner, nullptr);
    EXPECT_EQ(desk_MessageBoxShown(6), nullptr);

    Beep(300, 300);
    MessageBeep(MB_ICONEXCLAMATION);
    // Both kinds of beep share one list in call order, and messageBeep tells which fields of a
    // record apply.
    ASSERT_EQ(desk_BeepCount(), 2);
    EXPECT_FALSE(desk_BeepHeard(0)->messageBeep);
    EXPECT_EQ(desk_BeepHeard(0)->frequency, 300u);
    EXPECT_EQ(desk_BeepHeard(0)->duration, 300u);
    EXPECT_TRUE(desk_BeepHeard(1)->messageBeep);
    EXPECT_EQ(desk_BeepHeard(1)->type, static_cast<UINT>(MB_ICONEXCLAMATION));
    DestroyWindow(w);
}

// The dialog reads and writes the same buffer, so the record must keep the name as it was on entry
// while the buffer takes the answer.
TEST_F(UserTest, FileDialogRecordsItsRequestAndAnswersThePath) {
    char file[16] = "picture.gif";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "All Files (*.*) \0 *.*\t\0";
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_HIDEREADONLY;
    // The buffer holds 16 bytes. The first path needs 13 with its terminator and fits; the third
    // needs 24, so the call fails. After a cancel or a path that is too long, the earlier text
    // must still be there.
    struct Case {
        BOOL ok;
        const char* path;
        BOOL result;
        const char* after;
    } cases[] = {
        {TRUE, "/tmp/a/b.png", TRUE, "/tmp/a/b.png"},
        {FALSE, "", FALSE, "/tmp/a/b.png"},
        {TRUE, "/a/much/longer/path.png", FALSE, "/tmp/a/b.png"},  // does not fit
    };
    for (const Case& c : cases) {
        desk_QueueFileDialog(c.ok, c.path);
        EXPECT_EQ(GetSaveFileNameA(&ofn), c.result);
        EXPECT_STREQ(file, c.after);
    }
    // In "/tmp/a/b.png" the name starts at index 7 and the extension, after its dot, at index 9.
    // The two failed calls that followed left these values alone.
    EXPECT_EQ(ofn.nFileOffset, 7);
    EXPECT_EQ(ofn.nFileExtension, 9);
    const DeskFileDialog* shown = desk_FileDialogShown(0);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->save);
    // The first record still has the name passed in, although the buffer was overwritten by the
    // answer.
    EXPECT_EQ(shown->fileName, "picture.gif");
    // The filter is a list of strings that ends with an empty one, so its length must be given: 16
    // characters and a null, then 5 characters and a null, make 23. A plain C string comparison
    // would stop after the first part.
    EXPECT_EQ(shown->filter, std::string("All Files (*.*) \0 *.*\t\0", 23));
    EXPECT_EQ(shown->flags, static_cast<DWORD>(OFN_HIDEREADONLY));
    EXPECT_EQ(shown->path, "/tmp/a/b.png");
    EXPECT_FALSE(GetOpenFileNameA(&ofn));  // nothing queued: cancelled
    EXPECT_FALSE(desk_FileDialogShown(-1)->save);
}

TEST_F(UserTest, PrintDialogHandsOutAPrinterDC) {
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC;
    EXPECT_FALSE(PrintDlgA(&pd));  // nothing queued
    // A cancelled dialog leaves no DC behind for the caller to delete.
    EXPECT_EQ(pd.hDC, nullptr);
    desk_QueuePrintDialog(TRUE);
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_NE(pd.hDC, nullptr);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(desk_PrintDialogShown(-1)->dc, pd.hDC);
    // The DC belongs to the caller. Left undeleted, it would trip the live handle check in
    // TearDown.
    EXPECT_TRUE(DeleteDC(pd.hDC));
    // The cancelled call is recorded as well as the accepted one.
    EXPECT_EQ(desk_PrintDialogCount(), 2);
}

// Follows one global block from the caller to the clipboard. Ownership moves when SetClipboardData
// succeeds, which is why the test has no GlobalFree of its own.
TEST_F(UserTest, ClipboardTakesTextBesideOtherFormats) {
    HWND w = makeWindow(10, 10, 0);
    const char other[] = "another program's picture";
    ASSERT_TRUE(desk_PutClipboardData(CF_DIB, other, sizeof other));

    const char url[] = "http://host/pic.gif";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, sizeof url);
    ASSERT_NE(block, nullptr);
    std::memcpy(GlobalLock(block), url, sizeof url);
    // FALSE is the normal result here: it means the lock count has dropped to zero, not that the
    // call failed.
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_FALSE(OpenClipboard(w));  // already open
    // The refused call above left the block with the caller, so the same handle can be offered
    // again. From here on the clipboard owns it.
    EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());

    SIZE_T size = 0;
    const void* text = desk_ClipboardData(CF_TEXT, &size);
    ASSERT_NE(text, nullptr);
    // The stored size is the full 20 bytes of the block: 19 characters and the terminator.
    EXPECT_EQ(size, sizeof url);
    EXPECT_STREQ(static_cast<const char*>(text), url);
    // The clipboard was opened and closed without EmptyClipboard, so the picture put there first
    // stays beside the text.
    EXPECT_EQ(desk_ClipboardFormatCount(), 2);
    EXPECT_STREQ(static_cast<const char*>(desk_ClipboardData(CF_DIB, nullptr)), other);

    // Held by another program: cannot be opened.
    desk_SetClipboardBusy(TRUE);
    EXPECT_FALSE(OpenClipboard(w));
    desk_SetClipboardBusy(FALSE);

    // Emptying frees what the clipboard owned.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(desk_ClipboardFormatCount(), 0);
    // The text block was the live global block, so a count of zero shows that EmptyClipboard freed
    // it.
    EXPECT_EQ(h32_LiveCount(H32_GLOBAL), 0);
    DestroyWindow(w);
}

// Runs one allocation of each kind through lock, unlock and free. A fixed block's handle is its
// address; a movable block has a separate handle that must be locked to get the address.
TEST_F(UserTest, GlobalBlocksByTheirFlags) {
    struct Case {
        UINT flags;
        bool handleIsAddress;
    } cases[] = {{GMEM_MOVEABLE, false}, {GHND, false}, {GMEM_FIXED, true}, {GPTR, true}};
    for (const Case& c : cases) {
        HGLOBAL h = GlobalAlloc(c.flags, 10);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GlobalSize(h), 10u);
        auto* p = static_cast<unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p == h, c.handleIsAddress);
        // GHND and GPTR include GMEM_ZEROINIT. The contents of the other two kinds are
        // unspecified, so they are not checked.
        if (c.flags & GMEM_ZEROINIT) {
            for (int i = 0; i < 10; ++i)
                EXPECT_EQ(p[i], 0);
        }
        std::memset(p, 7, 10);
        // The second lock takes a movable block's count to 2, so the first unlock leaves 1 and
        // answers TRUE. Fixed blocks keep no lock count and answer FALSE.
        GlobalLock(h);
        EXPECT_EQ(GlobalUnlock(h), (c.flags & GMEM_MOVEABLE) ? TRUE : FALSE);  // locked twice
        GlobalUnlock(h);
        // GlobalFree answers null on success and hands the handle back on failure, so the second
        // call shows that a stale handle is refused.
        EXPECT_EQ(GlobalFree(h), nullptr);
        EXPECT_EQ(GlobalFree(h), h);  // gone
    }
    // The injected failure is used up by the one-byte request. The request after it fails by its
    // own size, the largest a SIZE_T can hold.
    desk_FailCall("GlobalAlloc", 1);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, ~SIZE_T(0)), nullptr);
}
