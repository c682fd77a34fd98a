// The umbrella of the Windows interface subset the plug-in is written against.
#pragma once

#include "windef.h"
#include "wingdi.h"

// The window manager's and kernel's headers; guarded so the drawing half builds without them.
#if __has_include("winbase.h")
#include "winbase.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
#if __has_include("commdlg.h")
#include "commdlg.h"
#endif
#if __has_include("winver.h")
#include "winver.h"
#endif
