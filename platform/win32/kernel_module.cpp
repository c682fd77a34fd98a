// Libraries over the dynamic loader: a module handle is the address the module is mapped at, as
// on the target; libraries loaded here are counted live until freed, and their DllMain sees the
// load and the unload.
#include <dlfcn.h>
#include <link.h>

#include <new>

#include "platform/win32/handles.h"
#include "platform/win32/include/winbase.h"
#include "platform/win32/internal.h"
#include "platform/win32/user_internal.h"

namespace {

struct Module : H32Object {
    void* dl = nullptr;
    HMODULE base = nullptr;
    int loads = 0;
};

void destroyModule(Module* m) {
    delete m;
}

struct BaseSearch {
    HMODULE base;
    Module* found;
};

Module* loaded(HMODULE base) {
    BaseSearch search{base, nullptr};
    h32_ForEach(
        H32_MODULE, false,
        [](H32Object* o, void* ctx) {
            auto* s = static_cast<BaseSearch*>(ctx);
            auto* m = static_cast<Module*>(o);
            if (m->base != s->base) return 0;
            s->found = m;
            return 1;
        },
        &search);
    return search.found;
}

// A loader handle for any mapped module (not one more reference to it).
void* loaderHandle(HMODULE base) {
    if (Module* m = loaded(base)) return m->dl;
    Dl_info info{};
    if (!base || !dladdr(base, &info) || info.dli_fbase != base) return nullptr;
    void* dl = nullptr;
    if (info.dli_fname && *info.dli_fname) dl = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!dl || user_ModuleOfLoaderHandle(dl) != base) {
        if (dl) dlclose(dl);
        dl = dlopen(nullptr, RTLD_LAZY);  // the program itself
        if (user_ModuleOfLoaderHandle(dl) != base) {
            dlclose(dl);
            return nullptr;
        }
    }
    dlclose(dl);  // the module stays mapped: it was before this call
    return dl;
}

BOOL callDllMain(void* dl, HMODULE base, DWORD reason) {
    void* entry = dlsym(dl, "DllMain");
    if (!entry) return TRUE;
    // The module exports DllMain with the PDLL_MAIN signature; the loader gives an object
    // address, converted to the function it names.
    auto dllMain = reinterpret_cast<PDLL_MAIN>(entry);
    return dllMain(reinterpret_cast<HINSTANCE>(base), reason, nullptr);
}

}  // namespace

HMODULE user_ModuleOfLoaderHandle(void* dl) {
    struct link_map* map = nullptr;
    if (!dl || dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    return user_ModuleOf(map->l_ld);
}

HMODULE user_ModuleOf(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return nullptr;
    return static_cast<HMODULE>(info.dli_fbase);
}

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    if (!name || !*name) return nullptr;
    if (win32_CallFails("LoadLibraryA")) return nullptr;
    void* dl = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!dl) return nullptr;
    HMODULE base = user_ModuleOfLoaderHandle(dl);
    if (!base) {
        dlclose(dl);
        return nullptr;
    }
    if (Module* m = loaded(base)) {
        dlclose(dl);  // keep one loader reference per module record
        ++m->loads;
        return base;
    }
    auto* m = new (std::nothrow) Module;
    if (!m) {
        dlclose(dl);
        return nullptr;
    }
    m->destroy = h32_DestroyThunk<Module, destroyModule>;
    m->dl = dl;
    m->base = base;
    m->loads = 1;
    if (!h32_Alloc(m, H32_MODULE)) {
        delete m;
        dlclose(dl);
        return nullptr;
    }
    if (!callDllMain(dl, base, DLL_PROCESS_ATTACH)) {
        h32_Free(m->handle);
        dlclose(dl);
        return nullptr;
    }
    return base;
}

BOOL WINAPI FreeLibrary(HMODULE base) {
    Module* m = loaded(base);
    if (!m) return FALSE;
    if (--m->loads > 0) return TRUE;
    void* dl = m->dl;
    callDllMain(dl, base, DLL_PROCESS_DETACH);
    user_ForgetModuleCursors(base);
    h32_Free(m->handle);
    dlclose(dl);
    return TRUE;
}

FARPROC WINAPI GetProcAddress(HMODULE base, LPCSTR name) {
    if (!name) return nullptr;
    void* dl = loaderHandle(base);
    if (!dl) return nullptr;
    void* symbol = dlsym(dl, name);
    // Exported functions are reached through the generic FARPROC, as on the target; the caller
    // converts back to the real signature.
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    void* dl = name ? dlopen(name, RTLD_LAZY | RTLD_NOLOAD) : dlopen(nullptr, RTLD_LAZY);
    if (!dl) return nullptr;
    HMODULE base = user_ModuleOfLoaderHandle(dl);
    dlclose(dl);
    return base;
}

BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* out) {
    if (!out) return FALSE;
    *out = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) ? user_ModuleOf(name)
                                                            : GetModuleHandleA(name);
    return *out ? TRUE : FALSE;
}
