// The module's resources: the version block with the registration strings the browser reads
// before loading the library, and the two zoom cursors.
#pragma once

// Cursor resource ids.
constexpr unsigned IDC_ZOOM_IN = 129;   // a magnifier with a plus sign, shown while dragging
constexpr unsigned IDC_ZOOM_OUT = 130;  // a magnifier with a minus sign, loaded only
