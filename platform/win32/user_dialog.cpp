// Message boxes, beeps and the common dialogs: each records what was shown and answers what the
// control interface queued, as the person at the screen would have.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/win32/include/commdlg.h"
#include "platform/win32/include/desktop_gdi.h"
#include "platform/win32/include/desktop_user.h"
#include "platform/win32/include/winbase.h"
#include "platform/win32/include/winuser.h"
#include "platform/win32/internal.h"
#include "platform/win32/user_internal.h"

namespace {

// One queued answer to a file dialog. The path is used only when ok is set.
struct FileAnswer {
    BOOL ok;
    std::string path;
};

// The answer queues are used up from the front, one entry per dialog, while the vectors keep what
// was shown, in order, until user_ResetDialogs.
struct State {
    std::deque<int> boxAnswers;
    std::deque<FileAnswer> fileAnswers;
    std::deque<BOOL> printAnswers;
    std::vector<DeskMessageBox> boxes;
    std::vector<DeskBeep> beeps;
    std::vector<DeskFileDialog> fileDialogs;
    std::vector<DeskPrintDialog> printDialogs;
};

State& state() {
    static State* s = new State;
    return *s;
}

// Looks up a record, counting from the end for a negative index: with three records, -1 gives
// index 2 and -3 gives index 0, while -4 and 3 give null. The pointer goes into the vector, so the
// next record added there may invalidate it.
template <class T>
const T* record(const std::vector<T>& v, int i) {
    int n = static_cast<int>(v.size());
    if (i < 0) i += n;
    return i >= 0 && i < n ? &v[static_cast<size_t>(i)] : nullptr;
}

// The answer when none is queued. The mask strips icon and default-button bits from the type;
// types not listed, such as MB_OKCANCEL, answer IDOK.
int firstButton(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        case MB_YESNOCANCEL:
        case MB_YESNO:
            return IDYES;
        case MB_RETRYCANCEL:
            return IDRETRY;
        default:
            return IDOK;
    }
}

// The filter list runs to its first empty text.
std::string filterList(LPCSTR filter) {
    std::string out;
    if (!filter) return out;
    const char* p = filter;
    while (*p) {
        size_t n = std::strlen(p);
        // The terminator is copied too, so the texts stay separable inside one string. A list of
        // "Text" and "*.txt" gives 5 + 6 = 11 bytes, without the empty text that ends it.
        out.append(p, n + 1);
        p += n + 1;
    }
    return out;
}

// Does the work of both the open and the save dialog. Without a usable file buffer it returns
// before anything is recorded, and a queued answer stays queued for the next dialog.
BOOL fileDialog(LPOPENFILENAMEA ofn, BOOL save) {
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) return FALSE;
    State& s = state();
    // Taken before the buffer is overwritten, so the record shows the name the caller proposed.
    // The length is bounded by nMaxFile in case the buffer has no terminator.
    DeskFileDialog shown{save,
                         ofn->hwndOwner,
                         filterList(ofn->lpstrFilter),
                         std::string(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile)),
                         ofn->lpstrDefExt ? ofn->lpstrDefExt : "",
                         ofn->lpstrTitle ? ofn->lpstrTitle : "",
                         ofn->Flags,
                         FALSE,
                         ""};
    // With nothing queued the dialog counts as cancelled.
    FileAnswer answer{FALSE, ""};
    if (!s.fileAnswers.empty()) {
        answer = s.fileAnswers.front();
        s.fileAnswers.pop_front();
    }
    // A chosen path that does not fit the caller's buffer fails the dialog.
    if (answer.ok && answer.path.size() + 1 > ofn->nMaxFile) answer.ok = FALSE;
    if (answer.ok) {
        std::memcpy(ofn->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
        size_t slash = answer.path.find_last_of("\\/");
        size_t name = slash == std::string::npos ? 0 : slash + 1;
        size_t dot = answer.path.find_last_of('.');
        ofn->nFileOffset = static_cast<WORD>(name);
        // The extension offset points past the last dot, provided the dot lies in the file name.
        // For "/tmp/notes.txt" the name starts at 5 and the extension at 11. For "/tmp/a.b/notes"
        // the dot at 6 comes before the name at 9, so the offset is the path's length, 14.
        ofn->nFileExtension = static_cast<WORD>(
            dot == std::string::npos || dot < name ? answer.path.size() : dot + 1);
        shown.ok = TRUE;
        shown.path = answer.path;
    }
    s.fileDialogs.push_back(shown);
    return shown.ok;
}

}  // namespace

// A queued answer is returned as it is, without a check that the box has such a button. When the
// call is made to fail, nothing is recorded and no queued answer is used up.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (win32_CallFails("MessageBoxA")) return 0;
    State& s = state();
    int answer = firstButton(type);
    if (!s.boxAnswers.empty()) {
        answer = s.boxAnswers.front();
        s.boxAnswers.pop_front();
    }
    s.boxes.push_back(
        DeskMessageBox{owner, text ? text : "", caption ? caption : "Error", type, answer});
    return answer;
}

BOOL WINAPI MessageBeep(UINT type) {
    // Both kinds of beep go into one list, which keeps their order. The first field tells them
    // apart: TRUE here with a type, FALSE in Beep with a frequency and duration.
    state().beeps.push_back(DeskBeep{TRUE, 0, 0, type});
    return TRUE;
}

BOOL WINAPI Beep(DWORD frequency, DWORD duration) {
    state().beeps.push_back(DeskBeep{FALSE, frequency, duration, 0});
    return TRUE;
}

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    return fileDialog(ofn, FALSE);
}
BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    return fileDialog(ofn, TRUE);
}

// With PD_RETURNDC the confirmed dialog hands out a DC on the desktop's printer.
BOOL WINAPI PrintDlgA(LPPRINTDLGA pd) {
    if (!pd) return FALSE;
    State& s = state();
    BOOL ok = FALSE;
    if (!s.printAnswers.empty()) {
        ok = s.printAnswers.front();
        s.printAnswers.pop_front();
    }
    pd->hDC = nullptr;
    // PD_PRINTSETUP rules out a DC even when PD_RETURNDC is set as well.
    if (ok && (pd->Flags & PD_RETURNDC) && !(pd->Flags & PD_PRINTSETUP)) {
        pd->hDC = desk_CreatePrinterDC();
        // A confirmed dialog that cannot supply the DC it was asked for is returned and recorded
        // as not confirmed.
        if (!pd->hDC) ok = FALSE;
    }
    s.printDialogs.push_back(DeskPrintDialog{pd->hwndOwner, pd->Flags, ok, pd->hDC});
    return ok;
}

// Control interface

void desk_QueueMessageBoxAnswer(int answer) {
    state().boxAnswers.push_back(answer);
}
void desk_QueueFileDialog(BOOL ok, const char* path) {
    // A null path is stored as an empty text, since std::string cannot be built from null.
    state().fileAnswers.push_back(FileAnswer{ok, path ? path : ""});
}
void desk_QueuePrintDialog(BOOL ok) {
    state().printAnswers.push_back(ok);
}

int desk_MessageBoxCount() {
    return static_cast<int>(state().boxes.size());
}
const DeskMessageBox* desk_MessageBoxShown(int i) {
    return record(state().boxes, i);
}
int desk_BeepCount() {
    return static_cast<int>(state().beeps.size());
}
const DeskBeep* desk_BeepHeard(int i) {
    return record(state().beeps, i);
}
int desk_FileDialogCount() {
    return static_cast<int>(state().fileDialogs.size());
}
const DeskFileDialog* desk_FileDialogShown(int i) {
    return record(state().fileDialogs, i);
}
int desk_PrintDialogCount() {
    return static_cast<int>(state().printDialogs.size());
}
const DeskPrintDialog* desk_PrintDialogShown(int i) {
    return record(state().printDialogs, i);
}

void user_ResetDialogs() {
    State& s = state();
    // Drops unused answers along with the records, so pointers from the desk_ functions that
    // return a record end here.
    s = State{};
}
