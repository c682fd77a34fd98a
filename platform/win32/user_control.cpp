// The control interface's reset of the whole window manager.
#include "platform/win32/include/desktop_user.h"
#include "platform/win32/user_internal.h"

void desk_ResetUser() {
    user_ResetWindows();
    user_ResetMenus();
    user_ResetDialogs();
    user_ResetClipboard();
    user_ResetCursors();
}
