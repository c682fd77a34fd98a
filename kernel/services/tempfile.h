// Scratch files: fresh temporary names, the TempFile whose stream deletes its file when it is
// closed, and a small fixed table of numbered temporary-file slots.
#pragma once

#include <cstddef>

#include "kernel/services/stream.h"

struct TempFile {
    char* name = nullptr;      // owned copy
    Stream* stream = nullptr;  // open on the name, its owner pointing back here; or null
};

struct TempSlot {
    char* name = nullptr;  // owned copy; null while the slot is free
    Stream* stream = nullptr;
};

constexpr int TMP_SLOT_COUNT = 20;

extern TempSlot tmp_slots[TMP_SLOT_COUNT];
// Where the next search for a free slot starts: one past the slot taken last.
extern int tmp_nextSlot;

// A name is made by creating its file, empty and private (mode 0600), so that nobody can put
// a link in its place. Both answer 1, or 0 (writing nothing) when the buffer is null, the name
// would not fit with its terminator, or no file can be made.
int tmp_MakeName(char* buffer, std::size_t capacity);
// In the folder named by TMP when that exists, else in the given folder when it exists, else
// in the system's default temporary folder; the file name starts with "c".
int tmp_MakeNameIn(const char* folder, char* buffer, std::size_t capacity);

TempFile* tmp_Create();
// A null or empty folder gives a default name.
TempFile* tmp_CreateIn(const char* folder);
// Named in the folder of every other scratch file: the one named by TMP, else by TEMP, else the
// system's default temporary folder.
TempFile* tmp_CreateInTempFolder();
Stream* tmp_Open(TempFile* tempFile, const char* mode);
int tmp_Close(TempFile* tempFile);
int tmp_Destroy(TempFile* tempFile);
const char* tmp_GetName(const TempFile* tempFile);

int tmp_NewSlot();
int tmp_NewSlotIn(const char* folder);
Stream* tmp_OpenSlot(int index, const char* mode);
void tmp_CloseSlot(int index);
const char* tmp_GetSlotName(int index);
void tmp_FreeSlot(int index);
