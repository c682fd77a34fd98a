// The CGM and converted documents' places in the document factory's table: the documents layer
// below cannot name them, so each program puts them there at start-up.
#pragma once

// Registers the CGM document for FT_CGM and the converted documents for every code without a
// type of its own. Called once before the first doc_Create (the plug-in's NPP_Initialize, the
// test and fuzz programs' setup); a second call changes nothing.
void cgm_RegisterDocumentTypes();
