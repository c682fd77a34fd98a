#include "kernel/text/japanese.h"

#include <cstddef>

#include "kernel/services/memory.h"

namespace {

enum class Mode { Single, Double };

// Length of the recognised escape sequence at p (3 or 4) and the mode it sets; 0 for any other
// sequence starting with ESC, a string ending inside one included. Never reads past the zero.
int escapeAt(const unsigned char* p, Mode* mode) {
    if (p[1] == '(') {
        if (p[2] == 'J' || p[2] == 'B') {
            *mode = Mode::Single;
            return 3;
        }
        return 0;
    }
    if (p[1] == '$') {
        if (p[2] == 'B') {
            *mode = Mode::Double;
            return 3;
        }
        if (p[2] == '(' && p[3] == 'B') {
            *mode = Mode::Double;
            return 4;
        }
    }
    return 0;
}

// One pass over the string: counts the output bytes and, with out given, writes them.
// -1 for an unrecognised escape or a string ending inside a two-byte character.
std::ptrdiff_t convert(const unsigned char* in, unsigned char* out) {
    Mode mode = Mode::Single;
    std::ptrdiff_t n = 0;
    while (*in) {
        if (*in == JIS_ESC) {
            const int length = escapeAt(in, &mode);
            if (length == 0) return -1;
            in += length;
            continue;
        }
        if (mode == Mode::Single) {
            if (out) out[n] = *in;
            ++n;
            ++in;
            continue;
        }
        if (in[1] == '\0') return -1;
        if (in[0] == '*') {
            if (out) out[n] = static_cast<unsigned char>(in[1] + 128);
            ++n;
        } else {
            int s1 = 0, s2 = 0;
            jis_ToShiftJisPair(in[0], in[1], &s1, &s2);
            if (out) {
                out[n] = static_cast<unsigned char>(s1);
                out[n + 1] = static_cast<unsigned char>(s2);
            }
            n += 2;
        }
        in += 2;
    }
    return n;
}

}  // namespace

std::int32_t jis_HasEscapes(const char* text) {
    if (!text) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (; *p; ++p) {
        if (*p != JIS_ESC) continue;
        if (p[1] == '(' && p[2] == 'J') return 1;
        if (p[1] == '$' && p[2] == 'B') return 1;
        if (p[1] == '$' && p[2] == '(' && p[3] == 'B') return 1;
    }
    return 0;
}

char* jis_ToShiftJis(const char* text) {
    if (!text) return nullptr;
    const auto* in = reinterpret_cast<const unsigned char*>(text);
    const std::ptrdiff_t count = convert(in, nullptr);
    if (count < 0) return nullptr;
    auto* out = static_cast<unsigned char*>(mem_Alloc(static_cast<std::size_t>(count) + 1));
    if (!out) return nullptr;
    convert(in, out);
    out[count] = '\0';
    return reinterpret_cast<char*>(out);
}

int jis_ToShiftJisPair(int c1, int c2, int* s1, int* s2) {
    int second = (c1 & 1) ? c2 + 31 : c2 + 125;
    if (second >= 127) ++second;
    int first = ((c1 - 33) >> 1) + 129;
    if (first >= 160) first += 64;
    if (s1) *s1 = first;
    if (s2) *s2 = second;
    return 0;
}
