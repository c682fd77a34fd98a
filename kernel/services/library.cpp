#include "kernel/services/library.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#ifdef _WIN32

void* lib_Open(const char* path) {
    if (!path || !std::strpbrk(path, "\\/")) return nullptr;
    // The library's own folder is searched for the libraries it needs, which takes a full path;
    // a library that cannot be loaded gives a null handle rather than a message box.
    char full[MAX_PATH];
    DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (n == 0 || n >= sizeof full) return nullptr;
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(previous);
    return reinterpret_cast<void*>(module);
}

void* lib_Find(void* library, const char* name) {
    if (!library || !name) return nullptr;
    FARPROC proc = GetProcAddress(static_cast<HMODULE>(library), name);
    void* address = nullptr;
    static_assert(sizeof(proc) == sizeof(address));
    std::memcpy(&address, &proc, sizeof(address));
    return address;
}

void lib_Close(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

#else

void* lib_Open(const char* path) {
    if (!path || !std::strchr(path, '/')) return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* lib_Find(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void lib_Close(void* library) {
    if (library) dlclose(library);
}

#endif
