/*
 * Recognises three kinds of header in front of Group 4 data and stores what they say in the
 * document. g4hdr_Probe consumes only the bytes that settle the kind and keeps them in doc->magic;
 * the matching reader must follow at once, because it goes on from the byte where the probe
 * stopped. The CALS and GTX readers put the consumed bytes back at the front of their own buffer,
 * so field offsets count from the header's start. Sizes from all three readers pass through
 * storeSize.
 */
#include "documents/readers/g4_headers.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "documents/readers/g4.h"
#include "kernel/services/stream.h"

namespace {

// Ten digits give at most 9999999999, which fits 64 bits; storeSize then refuses what an int can't
// hold.
constexpr int kDigitsKept = 10;
constexpr char kCalsMagic[] = "srcdocid";
constexpr int kCalsRasterTypeRecord = 6;
constexpr int kCalsPixelCountRecord = 8;
constexpr int kCalsDensityRecord = 9;

// Decimal digits up to the first non-digit byte, which is consumed; at most ten digits count.
// -1 when the data ends first.
std::int64_t readNumber(Stream* stream) {
    std::int64_t value = 0;
    int kept = 0;
    for (;;) {
        int c = strm_GetChar(stream);
        // A number needs a byte after it, so data that ends right behind the last digit is refused
        // too. A field without digits reads as 0, not -1.
        if (c < 0) return -1;
        if (c < '0' || c > '9') return value;
        if (kept < kDigitsKept) {
            value = value * 10 + (c - '0');
            ++kept;
        }
    }
}

bool storeSize(G4Document* doc, std::int64_t width, std::int64_t height) {
    // The range is checked before narrowing. The -1 of a number that was not found is refused here
    // as well; zero passes.
    if (width < 0 || height < 0 || width > INT_MAX || height > INT_MAX) return false;
    doc->width = static_cast<int>(width);
    doc->height = static_cast<int>(height);
    return true;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

}  // namespace

int g4hdr_Probe(Stream* stream, G4Document* doc) {
    if (!stream || !doc) return -1;
    std::memset(doc->magic, 0, sizeof doc->magic);
    int n = 0;
    auto next = [&]() {
        int c = strm_GetChar(stream);
        if (c >= 0 && n < 8) doc->magic[n++] = static_cast<std::uint8_t>(c);
        return c;
    };
    int first = next();
    if (first == 'G' || first == 'g') {
        int second = next();
        if (second == '4') return G4_HEADER_TEXT;
        // The operands run left to right and stop at the first mismatch. The fourth byte may have
        // any value but must exist, as g4hdr_ReadGtx copies four bytes from doc->magic.
        if (first == 'G' && second == 'T' && next() == 'X' && next() >= 0) return G4_HEADER_GTX;
        return -1;
    }
    if (first == 's') {
        for (int i = 1; i < 8; ++i)
            if (next() != kCalsMagic[i]) return -1;
        return G4_HEADER_CALS;
    }
    return -1;
}

int g4hdr_ReadText(Stream* stream, G4Document* doc) {
    if (!stream || !doc || strm_GetChar(stream) != '\n') return -1;
    std::int64_t width = readNumber(stream);
    if (width < 0) return -1;
    std::int64_t height = readNumber(stream);
    if (height < 0) return -1;
    return storeSize(doc, width, height) ? 0 : -1;
}

int g4hdr_CalsValue(const std::uint8_t* record, char* value, int capacity) {
    if (!record || !value || capacity < 1) return -1;
    value[0] = 0;
    int i = 0;
    // Records are not zero-terminated, so the bound also covers record[i + 1]. In "rtype: 1" the
    // search stops at 5 and the value starts at 7.
    while (i + 1 < G4_CALS_RECORD && !(record[i] == ':' && record[i + 1] == ' '))
        ++i;
    if (i + 1 >= G4_CALS_RECORD) return -1;
    i += 2;
    while (i < G4_CALS_RECORD && record[i] == ' ')
        ++i;
    int end = G4_CALS_RECORD;
    while (end > i && record[end - 1] == ' ')
        --end;
    int n = 0;
    for (; i < end && n + 1 < capacity; ++i)
        value[n++] = static_cast<char>(record[i]);
    value[n] = 0;
    return 0;
}

std::int64_t g4hdr_ParseDecimal(const char* text, std::int64_t cap) {
    while (text && *text == ' ')
        ++text;
    if (!text || *text < '0' || *text > '9') return -1;
    std::int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Checking after each digit keeps value at or below cap before the next multiplication, so
        // a long digit string can't overflow.
        if (value > cap) return -1;
    }
    return value;
}

int g4hdr_ReadCals(Stream* stream, G4Document* doc, int* rasterType) {
    if (!stream || !doc) return -1;
    std::uint8_t records[G4_CALS_RECORDS][G4_CALS_RECORD];
    // The probe has consumed these eight bytes; with them back, record n starts at n * 128.
    std::memcpy(records[0], kCalsMagic, 8);
    const long rest = G4_CALS_RECORDS * G4_CALS_RECORD - 8;
    if (strm_Read(&records[0][8], 1, rest, stream) != rest) return -1;

    char value[G4_CALS_RECORD + 1];
    int type = -1;
    if (g4hdr_CalsValue(records[kCalsRasterTypeRecord], value, sizeof value) == 0)
        type = static_cast<int>(g4hdr_ParseDecimal(value, INT_MAX));
    if (rasterType) *rasterType = type;

    std::int64_t width = -1, height = -1;
    if (g4hdr_CalsValue(records[kCalsPixelCountRecord], value, sizeof value) == 0) {
        // Parsing stops at the comma: "001728,002200" gives width 1728 and height 2200. Without a
        // comma the height stays -1 and the header is refused.
        width = g4hdr_ParseDecimal(value, INT_MAX);
        const char* comma = std::strchr(value, ',');
        height = comma ? g4hdr_ParseDecimal(comma + 1, INT_MAX) : -1;
    }
    doc->resolution = -1;
    if (g4hdr_CalsValue(records[kCalsDensityRecord], value, sizeof value) == 0) {
        std::int64_t density = g4hdr_ParseDecimal(value, INT_MAX);
        if (density >= 0) doc->resolution = static_cast<int>(density);
    }
    // One tile of the tiled format.
    if (type == 2) width = height = 512;
    return storeSize(doc, width, height) ? 0 : -1;
}

int g4hdr_ReadGtx(Stream* stream, G4Document* doc) {
    if (!stream || !doc) return -1;
    std::uint8_t header[G4_GTX_HEADER];
    std::memcpy(header, doc->magic, 4);
    const long rest = G4_GTX_HEADER - 4;
    if (strm_Read(header + 4, 1, rest, stream) != rest) return -1;
    if (header[4] == 0 || header[4] == 1) return -1;
    if (header[53] != 0 || header[54] > 1) return -1;
    const std::uint32_t offset = bigEndian32(header + 10);
    // The height comes first in the header. Values above INT_MAX arrive as positive 64-bit numbers
    // and are refused instead of turning negative.
    if (!storeSize(doc, bigEndian32(header + 30), bigEndian32(header + 26))) return -1;
    doc->bitOrder = header[54];
    doc->dataOffset = static_cast<long>(offset);
    return strm_Seek(stream, doc->dataOffset, SEEK_SET) == 0 ? 0 : -1;
}
