/*
 * Wraps the C string functions so that a null argument gives a fixed answer instead of a crash.
 * The copying functions check for null but not for room, so the caller must supply a large enough
 * destination. str_Format writes into one scratch block that is kept between calls and hands out a
 * str_Dup copy of it.
 */
#include "kernel/services/str.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/services/memory.h"

namespace {

// Allocated by the first str_Format call and overwritten by each later one, which is why the text
// is duplicated before it is returned.
char* str_formatBuffer = nullptr;

int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

}  // namespace

char* str_Dup(const char* s) {
    if (!s) return nullptr;
    std::size_t n = std::strlen(s) + 1;
    char* copy = static_cast<char*>(mem_Alloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

void str_Free(char* s) {
    mem_Free(s);
}

std::size_t str_Len(const char* s) {
    return s ? std::strlen(s) : 0;
}

char* str_Copy(char* destination, const char* source) {
    if (!destination || !source) return nullptr;
    return std::strcpy(destination, source);
}

// Writes exactly n bytes: "abc" with n 5 is followed by two zeros, but "abcd" with n 3 gives "abc"
// with no terminator.
char* str_CopyN(char* destination, const char* source, std::size_t n) {
    if (!destination || !source) return nullptr;
    std::size_t len = strnlen(source, n);
    std::memcpy(destination, source, len);
    std::memset(destination + len, 0, n - len);
    return destination;
}

char* str_Cat(char* destination, const char* source) {
    if (!destination || !source) return nullptr;
    return std::strcat(destination, source);
}

// A null on either side answers -1, even when both are null, so two nulls do not compare as equal.
int str_Compare(const char* a, const char* b) {
    if (!a || !b) return -1;
    return sign(std::strcmp(a, b));
}

int str_CompareN(const char* a, const char* b, std::size_t n) {
    if (!a || !b) return -1;
    return sign(std::strncmp(a, b, n));
}

int str_CompareNoCase(const char* a, const char* b) {
    if (!a || !b) return -1;
    for (;; ++a, ++b) {
        // The cast matters for bytes above 127: a negative char is outside the range toupper
        // accepts.
        int ca = std::toupper(static_cast<unsigned char>(*a));
        int cb = std::toupper(static_cast<unsigned char>(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

const char* str_Find(const char* haystack, const char* needle) {
    if (!haystack || !needle) return nullptr;
    return std::strstr(haystack, needle);
}

int str_ToInt(const char* s) {
    return s ? std::atoi(s) : 0;
}

double str_ToDouble(const char* s) {
    return s ? std::atof(s) : 0.0;
}

void str_ToLower(char* s) {
    for (; s && *s; ++s)
        *s = static_cast<char>(std::tolower(static_cast<unsigned char>(*s)));
}

int str_CharToLower(int c) {
    return std::tolower(c);
}
int str_IsUpper(int c) {
    return std::isupper(c);
}
int str_IsSpace(int c) {
    return std::isspace(c);
}
int str_IsDigit(int c) {
    return std::isdigit(c);
}

char* str_Format(const char* format, ...) {
    if (!format) return nullptr;
    if (!str_formatBuffer) {
        str_formatBuffer = static_cast<char*>(mem_Alloc(STR_FORMAT_SIZE));
        if (!str_formatBuffer) return nullptr;
    }
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(str_formatBuffer, STR_FORMAT_SIZE, format, args);
    va_end(args);
    // A failed conversion leaves the block's content unspecified, so the result becomes an empty
    // string.
    if (n < 0) str_formatBuffer[0] = '\0';
    return str_Dup(str_formatBuffer);
}
