// What the window-manager and kernel sources of the Windows stand-in share: resource lookup in
// a module's registered resources, and the reset of each source's state for the control
// interface.
#pragma once

#include "platform/win32/include/resblock.h"
#include "platform/win32/include/windef.h"

// The resource `name` of `type` among the blocks registered for `module`, or null.
const RESBLOCK_ENTRY* user_FindResource(HMODULE module, LPCSTR name, LPCSTR type);

// The module whose image holds `address`, or null.
HMODULE user_ModuleOf(const void* address);

// The module of a handle from the dynamic loader, or null.
HMODULE user_ModuleOfLoaderHandle(void* dl);

// Drops the resources cached for a module that is being unloaded (its shared cursors).
void user_ForgetModuleCursors(HMODULE module);

// Back to the state of a fresh process, one source at a time (desk_ResetUser calls them all).
void user_ResetWindows();
void user_ResetMenus();
void user_ResetDialogs();
void user_ResetClipboard();
void user_ResetCursors();

// Case-insensitive comparison of two ANSI texts (class names, version keys).
bool user_SameText(const char* a, const char* b);
