#include "kernel/services/tempfile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kernel/services/memory.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"

TempSlot tmp_slots[TMP_SLOT_COUNT];
int tmp_nextSlot = 0;

namespace {

constexpr char NAME_PREFIX[] = "c";
constexpr char NAME_PATTERN[] = "XXXXXX";

bool isFolder(const char* folder) {
    return folder && *folder && path_IsDirectory(folder);
}

#ifdef _WIN32

// The system's default temporary folder, as Windows gives it (from TMP, TEMP or the profile).
const char* defaultFolder() {
    static char folder[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) return ".";
    return folder;
}

#else

// The system's default temporary folder: TMPDIR when it names a folder, else the runtime's.
const char* defaultFolder() {
    const char* env = std::getenv("TMPDIR");
    if (isFolder(env)) return env;
    return P_tmpdir;
}

#endif

// The folder preference for names made in a folder.
const char* chooseFolder(const char* folder) {
    const char* tmp = std::getenv("TMP");
    if (isFolder(tmp)) return tmp;
    if (isFolder(folder)) return folder;
    return defaultFolder();
}

std::string pattern(const char* folder) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/' && name.back() != '\\') name += PATH_SEPARATOR;
    return name + NAME_PREFIX + NAME_PATTERN;
}

#ifdef _WIN32

// Fills the pattern's X run with letters and digits, different on every call.
void fillPattern(std::string* path) {
    static std::uint32_t counter = 0;
    constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uint32_t x = GetTickCount() ^ (GetCurrentProcessId() << 16) ^ (++counter * 2654435761u);
    std::size_t at = path->size() - (sizeof NAME_PATTERN - 1);
    for (std::size_t i = at; i < path->size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        (*path)[i] = kDigits[x % (sizeof kDigits - 1)];
    }
}

// Makes a fresh name by creating its file exclusively (CREATE_NEW fails on any name in use); a
// name that only looked unused could be taken by another process before we open it.
bool createIn(const char* folder, std::string* name) {
    std::string path = pattern(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fillPattern(&path);
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            *name = std::move(path);
            return true;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

#else

// Makes a fresh name by creating its file exclusively (mkstemp: O_EXCL, mode 0600); a name
// that only looked unused could be taken over by a link before we open it.
bool createIn(const char* folder, std::string* name) {
    std::string path = pattern(folder);
    int fd = mkstemp(path.data());
    if (fd < 0) return false;
    close(fd);
    *name = std::move(path);
    return true;
}

#endif

// Checks the room before creating anything, so that a refusal leaves no file behind.
int makeInto(const char* folder, char* buffer, std::size_t capacity) {
    if (!buffer || pattern(folder).size() + 1 > capacity) return 0;
    std::string name;
    if (!createIn(folder, &name)) return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
}

// A new string naming a fresh file: a default name for a null or empty folder.
char* newName(const char* folder) {
    const char* chosen = (folder && *folder) ? chooseFolder(folder) : defaultFolder();
    std::string name;
    if (!createIn(chosen, &name)) return nullptr;
    char* copy = str_Dup(name.c_str());
    if (!copy) path_Remove(name.c_str());
    return copy;
}

TempSlot* slotAt(int index) {
    if (index < 0 || index >= TMP_SLOT_COUNT) return nullptr;
    return &tmp_slots[index];
}

}  // namespace

int tmp_MakeName(char* buffer, std::size_t capacity) {
    return makeInto(defaultFolder(), buffer, capacity);
}

int tmp_MakeNameIn(const char* folder, char* buffer, std::size_t capacity) {
    return makeInto(chooseFolder(folder), buffer, capacity);
}

TempFile* tmp_Create() {
    return tmp_CreateIn(nullptr);
}

TempFile* tmp_CreateInTempFolder() {
    for (const char* variable : {"TMP", "TEMP"}) {
        const char* folder = std::getenv(variable);
        if (isFolder(folder)) return tmp_CreateIn(folder);
    }
    return tmp_CreateIn(nullptr);
}

TempFile* tmp_CreateIn(const char* folder) {
    char* name = newName(folder);
    if (!name) return nullptr;
    void* block = mem_Alloc(sizeof(TempFile));
    if (!block) {
        path_Remove(name);
        str_Free(name);
        return nullptr;
    }
    TempFile* tempFile = new (block) TempFile{};
    tempFile->name = name;
    return tempFile;
}

Stream* tmp_Open(TempFile* tempFile, const char* mode) {
    if (!tempFile || !tempFile->name) return nullptr;
    // A second open replaces the first stream, which would otherwise outlive its owner.
    tmp_Close(tempFile);
    Stream* stream = strm_OpenFile(tempFile->name, mode);
    if (!stream) return nullptr;
    stream->owner = tempFile;
    tempFile->stream = stream;
    return stream;
}

int tmp_Close(TempFile* tempFile) {
    if (!tempFile || !tempFile->stream) return 1;
    Stream* stream = tempFile->stream;
    tempFile->stream = nullptr;
    stream->owner = nullptr;  // so that closing keeps the file
    strm_Close(stream);
    return 0;
}

int tmp_Destroy(TempFile* tempFile) {
    if (!tempFile) return 0;
    tmp_Close(tempFile);
    if (tempFile->name) path_Remove(tempFile->name);
    str_Free(tempFile->name);
    mem_Free(tempFile);
    return 0;
}

const char* tmp_GetName(const TempFile* tempFile) {
    return tempFile ? tempFile->name : nullptr;
}

int tmp_NewSlot() {
    const char* folder = std::getenv("TMP");
    if (!folder || !*folder) folder = std::getenv("TEMP");
    return tmp_NewSlotIn(folder);
}

int tmp_NewSlotIn(const char* folder) {
    int start = ((tmp_nextSlot % TMP_SLOT_COUNT) + TMP_SLOT_COUNT) % TMP_SLOT_COUNT;
    // The free slot is found before the name is made, so a full table leaves no file behind.
    for (int step = 0; step < TMP_SLOT_COUNT; ++step) {
        int index = (start + step) % TMP_SLOT_COUNT;
        if (tmp_slots[index].name) continue;
        char* name = newName(folder);
        if (!name) return -1;
        tmp_slots[index].name = name;
        tmp_slots[index].stream = nullptr;
        tmp_nextSlot = (index + 1) % TMP_SLOT_COUNT;
        return index;
    }
    return -1;
}

Stream* tmp_OpenSlot(int index, const char* mode) {
    TempSlot* slot = slotAt(index);
    if (!slot || !slot->name) return nullptr;
    tmp_CloseSlot(index);
    Stream* stream = strm_OpenFile(slot->name, mode);
    if (!stream) return nullptr;
    slot->stream = stream;
    return stream;
}

void tmp_CloseSlot(int index) {
    TempSlot* slot = slotAt(index);
    if (!slot || !slot->stream) return;
    strm_Close(slot->stream);
    slot->stream = nullptr;
}

const char* tmp_GetSlotName(int index) {
    TempSlot* slot = slotAt(index);
    return slot ? slot->name : nullptr;
}

void tmp_FreeSlot(int index) {
    TempSlot* slot = slotAt(index);
    if (!slot) return;
    tmp_CloseSlot(index);
    if (slot->name) path_Remove(slot->name);
    str_Free(slot->name);
    slot->name = nullptr;
}
