// The module's resources: the version block with the registration strings the browser reads
// before loading the library, and the two zoom cursors.
#pragma once

// The cursor ids, IDC_ZOOM_IN and IDC_ZOOM_OUT, with the rest of the resources' data.
#include "plugin/resource_data.h"
