// Null-tolerant string helpers. Strings are zero-terminated bytes (Latin-1), never UTF-8;
// a string returned "new" is freed with str_Free.
#pragma once

#include <cstddef>

char* str_Dup(const char* s);
void str_Free(char* s);
std::size_t str_Len(const char* s);
char* str_Copy(char* destination, const char* source);
char* str_CopyN(char* destination, const char* source, std::size_t n);
char* str_Cat(char* destination, const char* source);
int str_Compare(const char* a, const char* b);
int str_CompareN(const char* a, const char* b, std::size_t n);
int str_CompareNoCase(const char* a, const char* b);
const char* str_Find(const char* haystack, const char* needle);
int str_ToInt(const char* s);
double str_ToDouble(const char* s);
void str_ToLower(char* s);
int str_CharToLower(int c);
int str_IsUpper(int c);
int str_IsSpace(int c);
int str_IsDigit(int c);

// Formats into the 3,000-byte scratch block and returns a new copy, cut to 2,999 characters.
char* str_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr std::size_t STR_FORMAT_SIZE = 3000;
