/*
 * Finds the type code of a file by trying tables in a fixed order: name endings first, then
 * signatures in the content, then the endings that count as a last resort. The content tests are
 * predicates run one after another on the same stream, which is rewound before each, and the first
 * that holds decides, so their order is part of the result. The MIME lookup stands apart, with a
 * table of its own and FT_NONE instead of FT_UNKNOWN for a miss. Nothing is kept between calls.
 */
#include "documents/file_type.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "documents/readers/eps.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"

namespace {

struct MimeEntry {
    const char* type;
    int code;
};

// Several names may lead to one code. The spelling has to match letter for letter, capitals
// included, because the lookup uses strcmp.
constexpr MimeEntry kMimeTypes[] = {
    {"image/jpeg", FT_JPEG},
    {"image/cgm", FT_CGM},
    {"image/x-cgm", FT_CGM},
    {"image/x-wmf", FT_WMF},
    {"image/x-cmu-raster", FT_SUN_RASTER},
    {"image/x-tg4", FT_TG4},
    {"image/x-g4", FT_G4},
    {"image/x-eps", FT_EPSI},
    {"image/x-MS-bmp", FT_BMP},
    {"image/x-portable-pixmap", FT_PPM},
    {"image/x-portable-bitmap", FT_PPM},
    {"image/x-portable-graymap", FT_PPM},
    {"image/gif", FT_GIF},
    {"image/x-png", FT_PNG},
    {"image/png", FT_PNG},
};

// The extension is stored with its dot, the form in which extensionOf returns it.
struct ExtensionEntry {
    const char* extension;
    int code;
};

// Decided by the name alone, before the file is opened.
constexpr ExtensionEntry kEarlyExtensions[] = {
    {".tg4", FT_TG4},   {".trif", FT_TG4}, {".pci", FT_PCI},
    {".c960", FT_C960}, {".960", FT_C960}, {".hpgl2", FT_HPGL2},
    {".hp2", FT_HPGL2}, {".bmp", FT_BMP},  {".wmf", FT_WMF},
};

// HP-GL has no signature of its own: its extensions count only when the content says nothing.
constexpr ExtensionEntry kLateExtensions[] = {
    {".hpgl", FT_HPGL},
    {".hpg", FT_HPGL},
    {".hp", FT_HPGL},
};

// The extension of the file name itself: a dot in a folder name does not count.
const char* extensionOf(const char* path) {
    // Both separators are accepted whatever the platform. For "plans.v2/part" the base is "part",
    // so the result is null and not ".v2/part".
    const char* base = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return std::strrchr(base, '.');
}

int lookUpExtension(const char* extension, const ExtensionEntry* table, std::size_t count) {
    // Null means that the name has no dot. The whole ending is compared without regard to case, so
    // ".HP2" finds FT_HPGL2 while ".hp" does not match ".hpgl".
    if (!extension) return FT_UNKNOWN;
    for (std::size_t i = 0; i < count; ++i)
        if (str_CompareNoCase(extension, table[i].extension) == 0) return table[i].code;
    return FT_UNKNOWN;
}

// A byte that cannot be read counts as 0xFF, which no signature text holds.
bool startsWith(Stream* stream, const char* text) {
    for (const char* p = text; *p; ++p) {
        int c = strm_GetChar(stream);
        if (c < 0) c = 0xFF;
        // The cast keeps text bytes above 0x7F comparable with the 0 to 255 of the stream. A
        // mismatch leaves the stream in the middle of the signature, so a caller that tries a
        // second text has to rewind first.
        if (c != static_cast<unsigned char>(*p)) return false;
    }
    return true;
}

// Byte signatures need every byte to be there.
bool startsWithBytes(Stream* stream, std::initializer_list<int> bytes) {
    // The end of the data gives a negative value, which equals none of the listed bytes, so a
    // short file fails here.
    for (int b : bytes)
        if (strm_GetChar(stream) != b) return false;
    return true;
}

bool isCgm(Stream* s) {
    std::uint16_t word = 0;
    if (strm_ReadU16BE(s, &word) != 0) return false;
    // The low five bits hold the parameter length and are ignored. The bytes 00 2A give the word
    // 0x002A: class 0, id 42 >> 5 = 1 and length 10, which matches.
    return (word >> 12) == 0 && ((word >> 5) & 0x7F) == 1;  // class 0, id 1: BEGIN METAFILE
}

bool isG4(Stream* s) {
    int c0 = strm_GetChar(s);
    if (c0 == 'G' || c0 == 'g') {
        int c1 = strm_GetChar(s);
        if (c1 == '4') return true;
        if (c0 == 'G' && c1 == 'T' && strm_GetChar(s) == 'X') {
            strm_GetChar(s);  // the fourth byte of the GTX magic is not examined
            return true;
        }
    }
    // The reads above have used up one to three bytes, and the second signature starts at byte 0
    // again.
    strm_Rewind(s);
    char id[8];
    return strm_Read(id, 1, 8, s) == 8 && std::memcmp(id, "srcdocid", 8) == 0;
}

bool isTiff(Stream* s) {
    // A file shorter than eight bytes does not match. Beyond that, the byte-order mark alone
    // decides.
    char head[8];
    if (strm_Read(head, 1, 8, s) != 8) return false;
    return (head[0] == 'M' && head[1] == 'M') || (head[0] == 'I' && head[1] == 'I');
}

// One DXF line: ends at LF, CR or CR LF, or after 254 characters. False when the data ends
// before any character.
constexpr int kDxfLineMax = 254;

bool readDxfLine(Stream* s, char* line) {
    int length = 0;
    int c = strm_GetChar(s);
    if (c < 0) return false;
    while (c >= 0 && c != '\n' && c != '\r') {
        line[length++] = static_cast<char>(c);
        // The rest of a longer line stays in the stream and comes back as the next line: 300
        // characters are read as 254 and then 46. The caller's buffer needs kDxfLineMax + 1 bytes
        // for the terminator.
        if (length == kDxfLineMax) break;
        c = strm_GetChar(s);
    }
    if (c == '\r') {
        int next = strm_GetChar(s);
        // A CR may stand alone as the line end. The byte after it then belongs to the next line
        // and is put back.
        if (next >= 0 && next != '\n') strm_UngetChar(next, s);
    }
    line[length] = '\0';
    return true;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// A group code: a decimal integer of 0 or more, blanks around it allowed.
bool parseGroupCode(const char* line, long* code) {
    const char* p = line;
    while (isBlank(*p))
        ++p;
    if (*p == '+') ++p;
    if (!str_IsDigit(static_cast<unsigned char>(*p))) return false;
    long value = 0;
    while (str_IsDigit(static_cast<unsigned char>(*p))) {
        // Further digits are passed over once the value reaches seven digits, so a long run cannot
        // overflow. The text 22787917558746413705 stops at 2278791, which is still a valid code
        // but not 999.
        if (value < 1000000) value = value * 10 + (*p - '0');
        ++p;
    }
    while (isBlank(*p))
        ++p;
    if (*p) return false;
    *code = value;
    return true;
}

bool isDxf(Stream* s) {
    char codeLine[kDxfLineMax + 1];
    char valueLine[kDxfLineMax + 1];
    // A DXF file is a series of line pairs, group code then value. Leading 999 pairs are skipped,
    // and the first other pair decides. The loop ends at the latest when the data runs out, since
    // readDxfLine then answers false.
    for (;;) {
        if (!readDxfLine(s, codeLine) || !readDxfLine(s, valueLine)) return false;
        long code = 0;
        if (!parseGroupCode(codeLine, &code)) return false;
        if (code == 999) continue;  // comment
        return std::strcmp(valueLine, "SECTION") == 0;
    }
}

bool isPortableMap(Stream* s) {
    if (startsWith(s, "P6")) return true;
    strm_Rewind(s);
    if (startsWith(s, "P4")) return true;
    strm_Rewind(s);
    return startsWith(s, "P5");
}

bool isG4Tiled(Stream* s) {
    int c0 = strm_GetChar(s);
    if (c0 == 'C') return strm_GetChar(s) == '4';
    return c0 == 0x80 || c0 == 0xA0;
}

// The reads follow the 14-byte file header, 2 + 4 + 2 + 2 + 4, so that the last one lands on the
// size field of the information header.
bool isBmp(Stream* s) {
    if (strm_ReadU16LE(s) != 0x4D42) return false;  // "BM"
    strm_ReadU32LE(s);                              // file size
    strm_ReadU16LE(s);                              // two reserved words
    strm_ReadU16LE(s);
    strm_ReadU32LE(s);               // offset of the bits
    return strm_ReadU32LE(s) == 40;  // a Windows information header, not an OS/2 one
}

bool isMetafile(Stream* s) {
    std::uint32_t first = strm_ReadU32LE(s);
    if (first == 0x9AC6CDD7u || first == 0x00090001u) return true;  // placeable; plain header
    if (first != 1) return false;
    // One value has been read already, so nine more bring the position to 4 + 36 = 40.
    for (int i = 0; i < 9; ++i)
        strm_ReadU32LE(s);
    return strm_ReadU32LE(s) == 0x464D4520u;  // " EMF" at byte 40 of an enhanced header
}

bool isIges(Stream* s) {
    char record[80];
    // IGES records are 80 columns wide with the section letter in column 73, index 72. The first
    // record belongs to the start section, S.
    return strm_Read(record, 1, 80, s) == 80 && record[72] == 'S';
}

// A test receives the stream at its beginning and may leave it anywhere.
struct ContentTest {
    bool (*holds)(Stream*);
    int code;
};

// First match wins, so a new entry has to be placed with care. The single-byte test for ESC stands
// last, after the more specific signatures have had their turn.
const ContentTest kContentTests[] = {
    {[](Stream* s) { return startsWith(s, "QuorvelMARKpens"); }, FT_MARKPENS},
    {[](Stream* s) { return startsWith(s, "QuorvelLINKdots"); }, FT_LINKDOTS},
    {isCgm, FT_CGM},
    {isG4, FT_G4},
    {isTiff, FT_TIFF},
    {isDxf, FT_DXF},
    {[](Stream* s) { return startsWith(s, "<MIFFile"); }, FT_FRAME},
    {[](Stream* s) { return startsWith(s, "22787917558746413705"); }, FT_ASTERIX},
    {[](Stream* s) { return startsWith(s, "<!OPS"); }, FT_INTERLEAF},
    {isPortableMap, FT_PPM},
    {[](Stream* s) { return startsWith(s, "GIF"); }, FT_GIF},
    {[](Stream* s) {
         return startsWithBytes(s, {0xFF, 0xD8, 0xFF});
     },
     FT_JPEG},
    {[](Stream* s) {
         std::uint16_t magic = 0;
         return strm_ReadU16BE(s, &magic) == 0 && magic == 474;
     },
     FT_SGIRGB},
    {[](Stream* s) {
         std::uint32_t magic = 0;
         return strm_ReadU32BE(s, &magic) == 0 && magic == 0x59A66A95u;
     },
     FT_SUN_RASTER},
    // Any %!PS-Adobe-n.m EPSF-n.m first line, judged as the EPS reader judges it.
    {[](Stream* s) { return epsrd_IsTextEps(s) == 1; }, FT_EPSI},
    {[](Stream* s) {
         return startsWithBytes(s, {0xC5, 0xD0, 0xD3, 0xC6});
     },
     FT_EPSI},
    {[](Stream* s) { return startsWith(s, "AC"); }, FT_DWG},
    {[](Stream* s) {
         if (startsWith(s, "! XPM2")) return true;
         // The rewind before each test covers the first text only; the second one needs its own.
         strm_Rewind(s);
         return startsWith(s, "/* XPM");
     },
     FT_XPM},
    {isG4Tiled, FT_TG4},
    {isBmp, FT_BMP},
    {[](Stream* s) {
         return startsWithBytes(s, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
     },
     FT_PNG},
    {isMetafile, FT_WMF},
    {isIges, FT_IGES},
    {[](Stream* s) {
         return startsWithBytes(s, {0x18, 0x01, 0x00, 0x00});
     },
     FT_VERSATEC},
    {[](Stream* s) { return strm_GetChar(s) == 0x1B; }, FT_HPGL},
};

// The number has to be changed together with the table, which makes an entry lost or added by
// accident stop the build.
static_assert(std::size(kContentTests) == 25);

}  // namespace

// A type followed by parameters, such as "image/png; q=1", is not in the table and gives FT_NONE.
int ftype_FromMimeType(const char* mimeType) {
    if (!mimeType) return FT_NONE;
    for (const MimeEntry& entry : kMimeTypes)
        if (std::strcmp(mimeType, entry.type) == 0) return entry.code;
    return FT_NONE;
}

// An early extension answers without touching the file, so the code comes back even for a path
// that does not exist. A late one also answers for a file that cannot be opened, because the
// content step then reports FT_UNKNOWN.
int ftype_DetectFile(const char* path) {
    if (!path) return FT_UNKNOWN;
    const char* extension = extensionOf(path);
    int code = lookUpExtension(extension, kEarlyExtensions, std::size(kEarlyExtensions));
    if (code != FT_UNKNOWN) return code;

    code = ftype_DetectContent(path);
    if (code != FT_UNKNOWN) return code;
    return lookUpExtension(extension, kLateExtensions, std::size(kLateExtensions));
}

int ftype_DetectContent(const char* path) {
    Stream* stream = path ? strm_OpenFile(path, "rb") : nullptr;
    if (!stream) return FT_UNKNOWN;
    // The stream is opened here, so it is closed here whatever the result; ftype_DetectStream
    // leaves closing to its caller.
    const int code = ftype_DetectStream(stream);
    strm_Close(stream);
    return code;
}

int ftype_DetectStream(Stream* stream) {
    if (!stream) return FT_UNKNOWN;
    for (const ContentTest& test : kContentTests) {
        strm_Rewind(stream);
        if (test.holds(stream)) return test.code;
    }
    return FT_UNKNOWN;
}
