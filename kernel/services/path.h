// File names, small file-system queries and the kernel's folders (home, bin, data, fonts).
#pragma once

#include <cstddef>

// The one place that chooses the separator that joins folder and name.
#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

const char* path_FindExtension(const char* name);
// The destination must hold str_Len(folder) + str_Len(name) + 2 bytes.
void path_Join(char* destination, const char* folder, const char* name);
char* path_JoinNew(const char* folder, const char* name);
// The destination must hold str_Len(path) + 1 bytes.
void path_BaseName(const char* path, char* destination);
char* path_BaseNameNew(const char* path);
bool path_Exists(const char* path);
bool path_IsDirectory(const char* path);
bool path_IsReadable(const char* path);
int path_Remove(const char* path);
int path_CopyFile(const char* destination, const char* source);

// The home folder is the one set here, else the one named by the QVHOME environment variable;
// while neither exists every folder below is null.
const char* path_SetHomeFolder(const char* folder);
char* path_GetHomeFolder();
char* path_GetBinFolder();
char* path_GetDataFolder();
char* path_GetFontFolder();
