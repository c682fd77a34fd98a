// The browser plug-in interface: the records the browser and a plug-in exchange, the result and
// reason codes, the two function tables and the library's three exported entry points.
#pragma once

#include <stdint.h>

// Sized integers of the interface.
#ifndef _UINT16
#define _UINT16
typedef uint16_t uint16;
#endif
#ifndef _UINT32
#define _UINT32
typedef uint32_t uint32;
#endif
#ifndef _INT16
#define _INT16
typedef int16_t int16;
#endif
#ifndef _INT32
#define _INT32
typedef int32_t int32;
#endif

typedef unsigned char NPBool;
typedef int16 NPError;
typedef int16 NPReason;
typedef char* NPMIMEType;

#define NP_VERSION_MAJOR 0
#define NP_VERSION_MINOR 9

// The entry points stay visible when a library hides its other symbols.
#if defined(__GNUC__)
#define NP_EXPORT_ENTRY __attribute__((visibility("default")))
#else
#define NP_EXPORT_ENTRY
#endif

// The entry points' calling convention: on 32-bit Windows the browser calls them as system
// functions (callee pops); elsewhere there is only one.
#if defined(_WIN32)
#define NP_ENTRY_CALL __stdcall
#else
#define NP_ENTRY_CALL
#endif

// One instance of the plug-in: `pdata` is the plug-in's, `ndata` the browser's.
typedef struct _NPP {
    void* pdata;
    void* ndata;
} NPP_t;
typedef NPP_t* NPP;

typedef struct _NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32 end;
    uint32 lastmodified;
    void* notifyData;
} NPStream;

typedef struct _NPByteRange {
    int32 offset;  // negative: from the end
    uint32 length;
    struct _NPByteRange* next;
} NPByteRange;

typedef struct _NPSavedData {
    int32 len;
    void* buf;
} NPSavedData;

typedef struct _NPRect {
    uint16 top;
    uint16 left;
    uint16 bottom;
    uint16 right;
} NPRect;

// The window the browser gives an instance: on the target `window` is the window handle.
typedef struct _NPWindow {
    void* window;
    int32 x;
    int32 y;
    uint32 width;
    uint32 height;
    NPRect clipRect;
} NPWindow;

typedef struct _NPFullPrint {
    NPBool pluginPrinted;  // set by the plug-in when it printed the page itself
    NPBool printOne;       // print one copy to the default printer without a dialog
    void* platformPrint;
} NPFullPrint;

typedef struct _NPEmbedPrint {
    NPWindow window;      // the embedding's rectangle on the printer page
    void* platformPrint;  // the printer's device context
} NPEmbedPrint;

typedef struct _NPPrint {
    uint16 mode;  // NP_FULL or NP_EMBED
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
} NPPrint;

// A platform event handed to the event entry (unused on the target's window system).
typedef struct _NPEvent {
    uint16 event;
    uint32 wParam;
    uint32 lParam;
} NPEvent;

// Instance modes.
#define NP_EMBED 1
#define NP_FULL 2

// Stream delivery types.
#define NP_NORMAL 1
#define NP_SEEK 2
#define NP_ASFILE 3
#define NP_ASFILEONLY 4

// Results.
#define NPERR_BASE 0
#define NPERR_NO_ERROR (NPERR_BASE + 0)
#define NPERR_GENERIC_ERROR (NPERR_BASE + 1)
#define NPERR_INVALID_INSTANCE_ERROR (NPERR_BASE + 2)
#define NPERR_INVALID_FUNCTABLE_ERROR (NPERR_BASE + 3)
#define NPERR_MODULE_LOAD_FAILED_ERROR (NPERR_BASE + 4)
#define NPERR_OUT_OF_MEMORY_ERROR (NPERR_BASE + 5)
#define NPERR_INVALID_PLUGIN_ERROR (NPERR_BASE + 6)
#define NPERR_INVALID_PLUGIN_DIR_ERROR (NPERR_BASE + 7)
#define NPERR_INCOMPATIBLE_VERSION_ERROR (NPERR_BASE + 8)
#define NPERR_INVALID_PARAM (NPERR_BASE + 9)
#define NPERR_INVALID_URL (NPERR_BASE + 10)
#define NPERR_FILE_NOT_FOUND (NPERR_BASE + 11)
#define NPERR_NO_DATA (NPERR_BASE + 12)
#define NPERR_STREAM_NOT_SEEKABLE (NPERR_BASE + 13)

// Why a stream ended.
#define NPRES_BASE 0
#define NPRES_DONE (NPRES_BASE + 0)
#define NPRES_NETWORK_ERR (NPRES_BASE + 1)
#define NPRES_USER_BREAK (NPRES_BASE + 2)

#ifdef __cplusplus
extern "C" {
#endif

// Plug-in side: what the browser calls through the plug-in's table.
typedef NPError (*NPP_NewProcPtr)(NPMIMEType pluginType, NPP instance, uint16 mode, int16 argc,
                                  char* argn[], char* argv[], NPSavedData* saved);
typedef NPError (*NPP_DestroyProcPtr)(NPP instance, NPSavedData** save);
typedef NPError (*NPP_SetWindowProcPtr)(NPP instance, NPWindow* window);
typedef NPError (*NPP_NewStreamProcPtr)(NPP instance, NPMIMEType type, NPStream* stream,
                                        NPBool seekable, uint16* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP instance, NPStream* stream, const char* fname);
typedef int32 (*NPP_WriteReadyProcPtr)(NPP instance, NPStream* stream);
typedef int32 (*NPP_WriteProcPtr)(NPP instance, NPStream* stream, int32 offset, int32 len,
                                  void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP instance, NPPrint* platformPrint);
typedef int16 (*NPP_HandleEventProcPtr)(NPP instance, void* event);

typedef struct _NPPluginFuncs {
    uint16 size;  // set by the browser
    uint16 version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
} NPPluginFuncs;

// Browser side: the services a plug-in calls through the browser's table.
typedef NPError (*NPN_GetURLProcPtr)(NPP instance, const char* url, const char* window);
typedef NPError (*NPN_PostURLProcPtr)(NPP instance, const char* url, const char* window, uint32 len,
                                      const char* buf, NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream* stream, NPByteRange* rangeList);
typedef NPError (*NPN_NewStreamProcPtr)(NPP instance, NPMIMEType type, const char* window,
                                        NPStream** stream);
typedef int32 (*NPN_WriteProcPtr)(NPP instance, NPStream* stream, int32 len, void* buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP instance, NPStream* stream, NPReason reason);
typedef void (*NPN_StatusProcPtr)(NPP instance, const char* message);
typedef const char* (*NPN_UserAgentProcPtr)(NPP instance);
typedef void* (*NPN_MemAllocProcPtr)(uint32 size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef uint32 (*NPN_MemFlushProcPtr)(uint32 size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);

typedef struct _NPNetscapeFuncs {
    uint16 size;
    uint16 version;  // major version in the high byte
    NPN_GetURLProcPtr geturl;
    NPN_PostURLProcPtr posturl;
    NPN_RequestReadProcPtr requestread;
    NPN_NewStreamProcPtr newstream;
    NPN_WriteProcPtr write;
    NPN_DestroyStreamProcPtr destroystream;
    NPN_StatusProcPtr status;
    NPN_UserAgentProcPtr uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_MemFlushProcPtr memflush;
    NPN_ReloadPluginsProcPtr reloadplugins;
} NPNetscapeFuncs;

// The plug-in's functions.
NPError NPP_Initialize(void);
void NPP_Shutdown(void);
NPError NPP_New(NPMIMEType pluginType, NPP instance, uint16 mode, int16 argc, char* argn[],
                char* argv[], NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
NPError NPP_SetWindow(NPP instance, NPWindow* window);
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                      uint16* stype);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
int32 NPP_WriteReady(NPP instance, NPStream* stream);
int32 NPP_Write(NPP instance, NPStream* stream, int32 offset, int32 len, void* buffer);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
void NPP_Print(NPP instance, NPPrint* platformPrint);
int16 NPP_HandleEvent(NPP instance, void* event);

// The browser's services, as the plug-in's wrappers over the browser's table.
NPError NPN_GetURL(NPP instance, const char* url, const char* window);
NPError NPN_PostURL(NPP instance, const char* url, const char* window, uint32 len, const char* buf,
                    NPBool file);
NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
int32 NPN_Write(NPP instance, NPStream* stream, int32 len, void* buffer);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPN_Status(NPP instance, const char* message);
const char* NPN_UserAgent(NPP instance);
void* NPN_MemAlloc(uint32 size);
void NPN_MemFree(void* ptr);
uint32 NPN_MemFlush(uint32 size);
void NPN_ReloadPlugins(NPBool reloadPages);

// The library's exported entry points, looked up by name by the browser.
NP_EXPORT_ENTRY NPError NP_ENTRY_CALL NP_GetEntryPoints(NPPluginFuncs* pFuncs);
NP_EXPORT_ENTRY NPError NP_ENTRY_CALL NP_Initialize(NPNetscapeFuncs* pFuncs);
NP_EXPORT_ENTRY NPError NP_ENTRY_CALL NP_Shutdown(void);

// Their types, for a browser that finds them with GetProcAddress.
typedef NPError(NP_ENTRY_CALL* NP_GetEntryPointsFunc)(NPPluginFuncs* pFuncs);
typedef NPError(NP_ENTRY_CALL* NP_InitializeFunc)(NPNetscapeFuncs* pFuncs);
typedef NPError(NP_ENTRY_CALL* NP_ShutdownFunc)(void);

#ifdef __cplusplus
}
#endif
