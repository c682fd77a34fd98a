// Libraries loaded at run time (the converters in the home folder's bin): opening one by its
// path, finding a function in it by name, closing it. dlopen on Linux, LoadLibrary on Windows.
#pragma once

// A path without a folder is refused, so that no search path or current folder is consulted.
// Null when the library cannot be loaded.
void* lib_Open(const char* path);
// The address of the exported function `name`, or null.
void* lib_Find(void* library, const char* name);
void lib_Close(void* library);
