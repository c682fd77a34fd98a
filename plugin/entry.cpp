/*
 * Connects the plug-in to the browser through two function tables. NP_GetEntryPoints fills the
 * table the browser calls into, and NP_Initialize keeps the browser's own table in
 * np_browserFuncs. The NPN_ wrappers reach the browser through that shared pointer, so they have
 * an effect between NP_Initialize and NP_Shutdown.
 */
#include "plugin/entry.h"

#include <cstdio>

#include "cgm/document_types.h"

NPNetscapeFuncs* np_browserFuncs = nullptr;
const char np_versionString[] = "1.0";
char np_aboutQuery[64] = {};
const char np_webFolder[] = "http://www.velunza.example/velinline/";

NPError NP_ENTRY_CALL NP_GetEntryPoints(NPPluginFuncs* pFuncs) {
    // 44: the 16-bit size and version and the ten function pointers.
    if (!pFuncs || pFuncs->size < 44) return NPERR_INVALID_FUNCTABLE_ERROR;
    pFuncs->version = 6;
    pFuncs->newp = NPP_New;
    pFuncs->destroy = NPP_Destroy;
    pFuncs->setwindow = NPP_SetWindow;
    pFuncs->newstream = NPP_NewStream;
    pFuncs->destroystream = NPP_DestroyStream;
    pFuncs->asfile = NPP_StreamAsFile;
    pFuncs->writeready = NPP_WriteReady;
    pFuncs->write = NPP_Write;
    pFuncs->print = NPP_Print;
    pFuncs->event = nullptr;
    return NPERR_NO_ERROR;
}

NPError NP_ENTRY_CALL NP_Initialize(NPNetscapeFuncs* pFuncs) {
    if (!pFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
    np_browserFuncs = pFuncs;
    // The high byte is the major version and must be 0: 0x000B is accepted, while 0x0100 shifts
    // down to 1 and is refused.
    if ((pFuncs->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    // 48: the browser table up to and including memfree.
    if (pFuncs->size < 48) return NPERR_INVALID_FUNCTABLE_ERROR;
    return NPP_Initialize();
}

NPError NP_ENTRY_CALL NP_Shutdown(void) {
    NPP_Shutdown();
    // Cleared after NPP_Shutdown, so later wrapper calls take their null branch instead of calling
    // into a table the browser may have dropped.
    np_browserFuncs = nullptr;
    return NPERR_NO_ERROR;
}

NPError NPP_Initialize(void) {
    cgm_RegisterDocumentTypes();
    // With version "1.0" this gives "abt.cgi?1.0", 11 characters; snprintf would cut a longer text
    // to the 64-byte array.
    std::snprintf(np_aboutQuery, sizeof np_aboutQuery, "abt.cgi?%s", np_versionString);
    return NPERR_NO_ERROR;
}

void NPP_Shutdown(void) {}

// The browser's services; without its table they do nothing.
NPError NPN_GetURL(NPP instance, const char* url, const char* window) {
    if (!np_browserFuncs || !np_browserFuncs->geturl) return NPERR_INVALID_FUNCTABLE_ERROR;
    return np_browserFuncs->geturl(instance, url, window);
}

void NPN_Status(NPP instance, const char* message) {
    if (np_browserFuncs && np_browserFuncs->status) np_browserFuncs->status(instance, message);
}

void* NPN_MemAlloc(uint32 size) {
    if (!np_browserFuncs || !np_browserFuncs->memalloc) return nullptr;
    return np_browserFuncs->memalloc(size);
}

void NPN_MemFree(void* ptr) {
    if (np_browserFuncs && np_browserFuncs->memfree) np_browserFuncs->memfree(ptr);
}
