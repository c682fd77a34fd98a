#include "kernel/services/path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

// Owned copy; replacing it ends the life of pointers that path_SetHomeFolder answered earlier.
char* path_homeFolder = nullptr;

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Both separators count on every platform: "a/b\c.txt" gives "c.txt". A path that ends in a
// separator gives an empty string. The result points into `path`.
const char* lastElement(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (isSeparator(*p)) base = p + 1;
    return base;
}

const char* currentHome() {
    if (path_homeFolder) return path_homeFolder;
    const char* env = std::getenv("QVHOME");
    // An empty variable counts as unset.
    return (env && *env) ? env : nullptr;
}

char* homeJoined(const char* first, const char* second) {
    const char* home = currentHome();
    if (!home) return nullptr;
    char* folder = path_JoinNew(home, first);
    if (!second || !folder) return folder;
    char* deeper = path_JoinNew(folder, second);
    // The first join is only a step on the way to the second, so it is freed even if the second
    // fails.
    str_Free(folder);
    return deeper;
}

}  // namespace

const char* path_FindExtension(const char* name) {
    return name ? std::strrchr(name, '.') : nullptr;
}

void path_Join(char* destination, const char* folder, const char* name) {
    if (!destination || !folder || !name) return;
    std::size_t n = std::strlen(folder);
    std::memcpy(destination, folder, n);
    if (n > 0 && !isSeparator(folder[n - 1])) destination[n++] = PATH_SEPARATOR;
    std::strcpy(destination + n, name);
}

char* path_JoinNew(const char* folder, const char* name) {
    if (!folder || !name) return nullptr;
    // The 2 extra bytes are for a separator and the terminator: "a" and "b" need 4 bytes for
    // "a/b".
    char* joined = static_cast<char*>(mem_Alloc(std::strlen(folder) + std::strlen(name) + 2));
    if (joined) path_Join(joined, folder, name);
    return joined;
}

void path_BaseName(const char* path, char* destination) {
    if (!path || !destination) return;
    std::strcpy(destination, lastElement(path));
}

char* path_BaseNameNew(const char* path) {
    return path ? str_Dup(lastElement(path)) : nullptr;
}

#ifdef _WIN32

// The runtime's stat refuses a folder named with a separator at the end; the system does not.
bool path_Exists(const char* path) {
    return path && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

bool path_IsDirectory(const char* path) {
    if (!path) return false;
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

#else

bool path_Exists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0;
}

bool path_IsDirectory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

#endif

bool path_IsReadable(const char* path) {
    if (!path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

int path_Remove(const char* path) {
    if (!path) return 0;
    // A file that is already gone counts as removed.
    if (!path_Exists(path)) return 1;
    return std::remove(path) == 0 ? 1 : 0;
}

int path_CopyFile(const char* destination, const char* source) {
    // The source is opened first, so a missing source does not empty an existing destination.
    Stream* in = strm_OpenFile(source, "rb");
    if (!in) return 0;
    Stream* out = strm_OpenFile(destination, "wb");
    if (!out) {
        strm_Close(in);
        return 0;
    }
    int ok = strm_CopyAll(out, in);
    strm_Close(in);
    strm_Close(out);
    return ok ? 1 : 0;
}

const char* path_SetHomeFolder(const char* folder) {
    if (!folder) return currentHome();
    // Copied before the old folder is freed, so `folder` may be the current one, and a failed copy
    // keeps the old setting.
    char* copy = str_Dup(folder);
    if (!copy) return currentHome();
    str_Free(path_homeFolder);
    path_homeFolder = copy;
    return path_homeFolder;
}

char* path_GetHomeFolder() {
    return str_Dup(currentHome());
}
char* path_GetBinFolder() {
    return homeJoined("bin", nullptr);
}
char* path_GetDataFolder() {
    return homeJoined("data", nullptr);
}
char* path_GetFontFolder() {
    return homeJoined("data", "fonts");
}
