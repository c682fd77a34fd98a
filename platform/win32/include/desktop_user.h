// The control interface of the window manager and kernel stand-in, for the host and tests: what
// a person at the screen or the system would do (answer menus, dialogs and message boxes, move
// the mouse, hold keys, hold the clipboard), the message pump, and what was shown or heard.
#pragma once

#include <string>
#include <vector>

#include "windef.h"
#include "winuser.h"

// Answers for the next pop-up menu, message box, file dialog and print dialog, used first in,
// first out. Without a queued answer a menu is dismissed, a message box answers its first
// button and a dialog is cancelled. A menu choice that names no enabled command item of the
// menu dismisses it, as a click outside would.
void desk_QueueMenuChoice(UINT id);
void desk_QueueMessageBoxAnswer(int answer);
void desk_QueueFileDialog(BOOL ok, const char* path);
void desk_QueuePrintDialog(BOOL ok);

// Dispatches the posted messages, then paints the windows that need it, until nothing is left
// (a WM_QUIT stays queued for the host's own loop). Answers the number of messages dispatched.
int desk_PumpMessages();
int desk_PostedCount();

// Mouse input at client point (x, y) of `hwnd` (to the capturing window when another one has
// the capture), with the MK_ flags of `keys` also setting the key state of CONTROL, SHIFT and the
// buttons: WM_SETCURSOR first when nothing has the capture, then the mouse message itself, both
// sent at once. Answers the mouse message's result.
LRESULT desk_SendMouse(HWND hwnd, UINT message, int x, int y, UINT keys);
void desk_SetKeyState(int vk, BOOL down);

// Live objects, in creation order; answer how many there are (filling at most `max`).
int desk_LiveWindows(HWND* out, int max);
int desk_LiveMenus(HMENU* out, int max);

// What was shown. Records are kept from the last reset; index i counts from the first, and a
// negative i from the last (-1 is the most recent). Null when there is no such record.
struct DeskMenuItem {
    int depth;   // 0 for the tracked menu's own items, 1 inside its submenus, ...
    UINT flags;  // MF_ flags of the item (MF_POPUP, MF_SEPARATOR, MF_CHECKED, MF_GRAYED...)
    UINT id;     // command id; 0 for separators and submenus
    std::string text;
};
struct DeskTrackedMenu {
    HWND owner;
    int x, y;  // screen point
    UINT flags;
    std::vector<DeskMenuItem> items;
    UINT chosen;  // 0 when dismissed
};
int desk_TrackedMenuCount();
const DeskTrackedMenu* desk_TrackedMenu(int i);

struct DeskMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};
int desk_MessageBoxCount();
const DeskMessageBox* desk_MessageBoxShown(int i);

struct DeskBeep {
    BOOL messageBeep;  // MessageBeep (type) rather than Beep (frequency, duration)
    DWORD frequency;
    DWORD duration;
    UINT type;
};
int desk_BeepCount();
const DeskBeep* desk_BeepHeard(int i);

struct DeskFileDialog {
    BOOL save;
    HWND owner;
    std::string filter;    // as passed: texts ended by zero bytes, up to the empty one
    std::string fileName;  // the initial file name
    std::string defExt;
    std::string title;
    DWORD flags;
    BOOL ok;
    std::string path;  // what was chosen
};
int desk_FileDialogCount();
const DeskFileDialog* desk_FileDialogShown(int i);

struct DeskPrintDialog {
    HWND owner;
    DWORD flags;
    BOOL ok;
    HDC dc;  // the printer DC handed out, or null
};
int desk_PrintDialogCount();
const DeskPrintDialog* desk_PrintDialogShown(int i);

// The clipboard as other programs see it: held open elsewhere (OpenClipboard then fails), data
// put there by another program, and what it holds (null when the format is absent).
void desk_SetClipboardBusy(BOOL busy);
BOOL desk_PutClipboardData(UINT format, const void* data, SIZE_T size);
const void* desk_ClipboardData(UINT format, SIZE_T* size);
int desk_ClipboardFormatCount();

// The IDC_ number of a standard cursor or the resource id of a loaded one; 0 when unknown.
int desk_CursorName(HCURSOR cursor);

// Back to a fresh desktop: every window and menu destroyed, classes unregistered, queue, capture,
// keys, cursor, clipboard, queued answers and records cleared.
void desk_ResetUser();
