// Module resources: the blocks modules register while loaded, found by module, type and name;
// strings; and the version resource of a library file, copied out into a block of our own
// layout that the version queries read.
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/include/resblock.h"
#include "platform/win32/include/winbase.h"
#include "platform/win32/include/winuser.h"
#include "platform/win32/include/winver.h"
#include "platform/win32/user_internal.h"

namespace {

// Keeps a list of resource blocks that modules register, and answers lookups by finding the module
// each block lies in. Strings and raw resources are served straight from a module's entries, so
// those pointers last only while it is loaded. Version data is copied into a caller's buffer
// instead, because withVersion may unload the file as soon as its callback returns. VerQueryValueA
// later works on that copy alone.
std::vector<const RESBLOCK*>& blocks() {
    static auto* v = new std::vector<const RESBLOCK*>;
    return *v;
}

// A number matches only the same number, compared as a pointer value; this check must come first
// because a numbered name cannot be read as text.
bool sameName(LPCSTR a, LPCSTR b) {
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) return a == b;
    return user_SameText(a, b);
}

// The copied-out version block: this header, then key and value texts, each ended by a zero.
constexpr DWORD kVersionMagic = 0x49565651;  // "QVVI"

// VerQueryValueA hands out pointers to the fields fixed and translation, and the texts begin right
// behind the header.
struct VersionHeader {
    DWORD magic;
    DWORD size;
    VS_FIXEDFILEINFO fixed;
    DWORD translation;  // language in the low word, code page in the high word
    DWORD count;
};

DWORD versionSize(const RESBLOCK_VERSION* v) {
    size_t size = sizeof(VersionHeader);
    for (UINT i = 0; i < v->stringCount; ++i) {
        const RESBLOCK_STRING& s = v->strings[i];
        // The 2 counts both terminators: key "FileVersion" with value "1.0" adds 11 + 3 + 2 = 16
        // bytes.
        size += std::strlen(s.key ? s.key : "") + std::strlen(s.value ? s.value : "") + 2;
    }
    return static_cast<DWORD>(size);
}

// Needs versionSize(v) bytes at out; both functions treat a null text as empty, so their sizes
// agree.
void writeVersion(const RESBLOCK_VERSION* v, BYTE* out) {
    VersionHeader h{kVersionMagic, versionSize(v), v->fixed,
                    static_cast<DWORD>(v->language) | (static_cast<DWORD>(v->codePage) << 16),
                    v->stringCount};
    std::memcpy(out, &h, sizeof h);
    char* p = reinterpret_cast<char*>(out + sizeof h);
    for (UINT i = 0; i < v->stringCount; ++i) {
        for (const char* t : {v->strings[i].key, v->strings[i].value}) {
            size_t n = std::strlen(t ? t : "");
            std::memcpy(p, t ? t : "", n + 1);
            p += n + 1;
        }
    }
}

// The program itself cannot be loaded a second time; its version is read in place.
bool isRunningProgram(const char* file) {
    // Resolving both paths makes links and relative names compare equal. A path that cannot be
    // resolved gives null and counts as a different file.
    char* self = realpath("/proc/self/exe", nullptr);
    char* other = realpath(file, nullptr);
    bool same = self && other && std::strcmp(self, other) == 0;
    std::free(self);
    std::free(other);
    return same;
}

// Runs `use` on the version resource of the library file, loading the file for the length of
// the call when it is not loaded already.
template <class F>
bool withVersion(LPCSTR file, F use) {
    if (!file || !*file) return false;
    void* dl = nullptr;
    if (isRunningProgram(file))
        dl = dlopen(nullptr, RTLD_LAZY);
    else if (!(dl = dlopen(file, RTLD_LAZY | RTLD_NOLOAD)))
        dl = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    // Each successful dlopen above took a loader reference, even with RTLD_NOLOAD, and the dlclose
    // below returns it. DllMain is not called on this route.
    if (!dl) return false;
    bool found = false;
    HMODULE base = user_ModuleOfLoaderHandle(dl);
    if (base) {
        const RESBLOCK_ENTRY* e =
            user_FindResource(base, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION);
        if (e && e->data) {
            use(static_cast<const RESBLOCK_VERSION*>(e->data));
            found = true;
        }
    }
    dlclose(dl);
    return found;
}

// Ignores case and moves p past the prefix only on a match, so a failed test leaves p where it
// was.
bool startsWith(const char*& p, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (strncasecmp(p, prefix, n) != 0) return false;
    p += n;
    return true;
}

}  // namespace

void WINAPI resblock_Register(const RESBLOCK* block) {
    if (block) blocks().push_back(block);
}

void WINAPI resblock_Unregister(const RESBLOCK* block) {
    auto& v = blocks();
    // Removes each occurrence of the block; an unknown one changes nothing.
    v.erase(std::remove(v.begin(), v.end(), block), v.end());
}

const RESBLOCK_ENTRY* user_FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
    if (!module) return nullptr;
    for (const RESBLOCK* b : blocks()) {
        // The block's own address tells which module it belongs to. Among duplicates the earliest
        // registered block wins.
        if (user_ModuleOf(b) != module) continue;
        for (UINT i = 0; i < b->count; ++i) {
            const RESBLOCK_ENTRY& e = b->entries[i];
            if (sameName(e.type, type) && sameName(e.name, name)) return &e;
        }
    }
    return nullptr;
}

HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    // The entry itself serves as the resource's handle.
    return reinterpret_cast<HRSRC>(
        const_cast<RESBLOCK_ENTRY*>(user_FindResource(module, name, type)));
}

// Nothing is loaded or copied: the result is the module's own data, which LockResource passes
// through and which must not go to GlobalFree.
HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    return const_cast<void*>(reinterpret_cast<const RESBLOCK_ENTRY*>(resource)->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) {
    return data;
}

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
    return resource ? reinterpret_cast<const RESBLOCK_ENTRY*>(resource)->size : 0;
}

int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int max) {
    if (!out || max <= 0) return 0;
    const RESBLOCK_ENTRY* e = user_FindResource(instance, MAKEINTRESOURCE(id), RT_STRING);
    const char* text = e ? static_cast<const char*>(e->data) : nullptr;
    if (!text) {
        out[0] = '\0';
        return 0;
    }
    // One byte is kept for the terminator: "Hello" with max 5 is cut to "Hell", and the answer is
    // 4.
    int n = static_cast<int>(std::min<size_t>(std::strlen(text), static_cast<size_t>(max - 1)));
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
    return n;
}

DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
    if (handle) *handle = 0;
    DWORD size = 0;
    withVersion(file, [&](const RESBLOCK_VERSION* v) { size = versionSize(v); });
    return size;
}

BOOL WINAPI GetFileVersionInfoA(LPCSTR file, DWORD, DWORD length, LPVOID data) {
    if (!data) return FALSE;
    bool fits = false;
    bool found = withVersion(file, [&](const RESBLOCK_VERSION* v) {
        // A buffer that is too short is left untouched and the call fails, although the resource
        // was found.
        if (versionSize(v) > length) return;
        writeVersion(v, static_cast<BYTE*>(data));
        fits = true;
    });
    return found && fits ? TRUE : FALSE;
}

BOOL WINAPI VerQueryValueA(LPCVOID block, LPCSTR path, LPVOID* value, PUINT length) {
    if (!block || !path || !value) return FALSE;
    VersionHeader h;
    // Copied out so that the caller's block needs no particular alignment. The pointers answered
    // below still lead into that block and last as long as it does.
    std::memcpy(&h, block, sizeof h);
    if (h.magic != kVersionMagic) return FALSE;
    auto* bytes = static_cast<const BYTE*>(block);
    const char* p = path;
    if (!*p || std::strcmp(p, "\\") == 0) {
        *value = const_cast<BYTE*>(bytes + offsetof(VersionHeader, fixed));
        if (length) *length = sizeof(VS_FIXEDFILEINFO);
        return TRUE;
    }
    if (strcasecmp(p, "\\VarFileInfo\\Translation") == 0) {
        *value = const_cast<BYTE*>(bytes + offsetof(VersionHeader, translation));
        if (length) *length = sizeof(DWORD);
        return TRUE;
    }
    if (!startsWith(p, "\\StringFileInfo\\")) return FALSE;
    char table[16];
    // Language 0x0409 with code page 1252 gives "040904E4", the only table name this block answers
    // to.
    std::snprintf(table, sizeof table, "%04X%04X", h.translation & 0xFFFF, h.translation >> 16);
    if (!startsWith(p, table) || *p++ != '\\') return FALSE;
    const char* s = reinterpret_cast<const char*>(bytes + sizeof h);
    const char* end = reinterpret_cast<const char*>(bytes + h.size);
    for (DWORD i = 0; i < h.count && s < end; ++i) {
        const char* key = s;
        const char* text = key + std::strlen(key) + 1;
        // Steps over the key and value to the next pair before comparing, so that continue lands
        // on the right text.
        s = text + std::strlen(text) + 1;
        if (strcasecmp(key, p) != 0) continue;
        *value = const_cast<char*>(text);
        // Counts the terminator, so "1.0" gives 4.
        if (length) *length = static_cast<UINT>(std::strlen(text) + 1);
        return TRUE;
    }
    return FALSE;
}
