// Japanese text: CGM strings in 7-bit ISO-2022-JP (escapes switching between single bytes and
// JIS X 0208 pairs) turned into the Shift_JIS bytes that the fonts and devices draw.
#pragma once

#include <cstdint>

// The escape byte that starts every mode switch.
constexpr unsigned char JIS_ESC = 27;

// 1 when the string holds ESC ( J, ESC $ B or ESC $ ( B; ESC ( B alone does not count.
std::int32_t jis_HasEscapes(const char* text);
// A new string (str_Free) in Shift_JIS; null for an unrecognised escape sequence, a string
// that ends inside an escape sequence or a two-byte character, or no memory.
char* jis_ToShiftJis(const char* text);
// The Shift_JIS pair of one JIS X 0208 code (bytes 33 to 126).
int jis_ToShiftJisPair(int c1, int c2, int* s1, int* s2);
