// Compiled into every test program: the CGM and converted documents are in the document
// factory's table before the first test runs, as the plug-in's start-up puts them there.
#include "cgm/document_types.h"

namespace {

[[maybe_unused]] const bool registered = (cgm_RegisterDocumentTypes(), true);

}  // namespace
