// The whole control interface of the platform stand-in, for the host and tests: drawing
// (pixels, display depth, failures, printers) and the window manager (answers, input, records).
#pragma once

#include "desktop_gdi.h"
#include "desktop_user.h"
