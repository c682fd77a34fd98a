// The umbrella of the Windows interface subset the plug-in is written against.
#pragma once

#include "windef.h"
#include "wingdi.h"

#if __has_include("winbase.h")
#include "winbase.h"
#endif
#if __has_include("winuser.h")
#include "winuser.h"
#endif
