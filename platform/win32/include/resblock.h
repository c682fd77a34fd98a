// A module's resources (cursors, strings, the version block) as the resource compiler would lay
// them into the module on the target: here a table in the module that registers itself while the
// module is loaded, found by FindResourceA, LoadCursorA, LoadStringA and the version queries.
#pragma once

#include "windef.h"
#include "winuser.h"
#include "winver.h"

#ifdef __cplusplus
extern "C" {
#endif

// A monochrome cursor: AND and XOR planes, top row first, each row padded to 16 bits.
typedef struct tagRESBLOCK_CURSOR {
    int xHotspot;
    int yHotspot;
    int nWidth;
    int nHeight;
    const BYTE* andPlane;
    const BYTE* xorPlane;
} RESBLOCK_CURSOR;

typedef struct tagRESBLOCK_STRING {
    LPCSTR key;
    LPCSTR value;
} RESBLOCK_STRING;

// The version resource: fixed numbers, one string table (language, code page) of named strings.
typedef struct tagRESBLOCK_VERSION {
    VS_FIXEDFILEINFO fixed;
    WORD language;
    WORD codePage;
    const RESBLOCK_STRING* strings;
    UINT stringCount;
} RESBLOCK_VERSION;

// One resource. `data` by type: RT_CURSOR a RESBLOCK_CURSOR, RT_STRING a text (one entry per
// string, named by the string's id), RT_VERSION a RESBLOCK_VERSION named VS_VERSION_INFO; any
// other type raw bytes of `size`.
typedef struct tagRESBLOCK_ENTRY {
    LPCSTR type;
    LPCSTR name;  // MAKEINTRESOURCE(id) or a text
    const void* data;
    DWORD size;
} RESBLOCK_ENTRY;

typedef struct tagRESBLOCK {
    const RESBLOCK_ENTRY* entries;
    UINT count;
} RESBLOCK;

// The module a block belongs to is the one whose image holds the block.
void WINAPI resblock_Register(const RESBLOCK* block);
void WINAPI resblock_Unregister(const RESBLOCK* block);

#ifdef __cplusplus
}

struct ResBlockRegistration {
    explicit ResBlockRegistration(const RESBLOCK* b) : block(b) { resblock_Register(b); }
    ~ResBlockRegistration() { resblock_Unregister(block); }
    ResBlockRegistration(const ResBlockRegistration&) = delete;
    ResBlockRegistration& operator=(const ResBlockRegistration&) = delete;
    const RESBLOCK* block;
};

// Gives the module that this line is linked into the resources of the array `entries`.
#define RESBLOCK_MODULE(entries)                                                              \
    static const RESBLOCK resblock_module_ = {entries, sizeof(entries) / sizeof(entries[0])}; \
    static const ResBlockRegistration resblock_registration_(&resblock_module_)
#endif
