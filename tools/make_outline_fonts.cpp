// Writes the outline font files (numbers 50 to 66) into a font folder. The outlines come from
// the Liberation fonts (SIL Open Font License) read with FreeType: each glyph's contours become
// a glyph program of moves, lines and cubic curves in font units, with the advance widths, any
// kerning pairs, and a hinting block holding the alignment zones of the face.
//
// Usage: make_outline_fonts <font folder> <folder of the Liberation .ttf files>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel/text/font.h"
#include "kernel/text/outline_font.h"

namespace {

// One font to write: the number gives the output file name through font_LookupOutlineFile, and
// source is a file inside the folder named on the command line.
struct Face {
    std::int32_t number;
    const char* source;
    bool symbol;  // Greek letters in the places of the Latin ones
};

// build() uses the source and the symbol flag but not the number, so 63 to 66 get the same bytes
// as 54 to 57. Font 62 reads the file of 58 again, with Greek letters.
const Face kFaces[] = {
    {50, "LiberationMono-Regular.ttf", false},    {51, "LiberationMono-Bold.ttf", false},
    {52, "LiberationMono-Italic.ttf", false},     {53, "LiberationMono-BoldItalic.ttf", false},
    {54, "LiberationSans-Regular.ttf", false},    {55, "LiberationSans-Bold.ttf", false},
    {56, "LiberationSans-Italic.ttf", false},     {57, "LiberationSans-BoldItalic.ttf", false},
    {58, "LiberationSerif-Regular.ttf", false},   {59, "LiberationSerif-Bold.ttf", false},
    {60, "LiberationSerif-Italic.ttf", false},    {61, "LiberationSerif-BoldItalic.ttf", false},
    {62, "LiberationSerif-Regular.ttf", true},    {63, "LiberationSans-Regular.ttf", false},
    {64, "LiberationSans-Bold.ttf", false},       {65, "LiberationSans-Italic.ttf", false},
    {66, "LiberationSans-BoldItalic.ttf", false},
};

// The Greek letter drawn for each Latin letter in the symbol face.
const std::uint32_t kGreekUpper[26] = {
    0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399, 0x3D1, 0x39A, 0x39B, 0x39C,
    0x39D, 0x39F, 0x3A0, 0x398, 0x3A1, 0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396,
};
// Indexed by the letter's distance from 'a', so the order must follow the Latin alphabet: 'c' is
// entry 2, 0x3C7.
const std::uint32_t kGreekLower[26] = {
    0x3B1, 0x3B2, 0x3C7, 0x3B4, 0x3B5, 0x3C6, 0x3B3, 0x3B7, 0x3B9, 0x3D5, 0x3BA, 0x3BB, 0x3BC,
    0x3BD, 0x3BF, 0x3C0, 0x3B8, 0x3C1, 0x3C3, 0x3C4, 0x3C5, 0x3D6, 0x3C9, 0x3BE, 0x3C8, 0x3B6,
};

// Ends the process with status 1. Callers rely on its not returning and have no recovery path
// after it.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_outline_fonts: %s\n", message.c_str());
    std::exit(1);
}

// What the FreeType callbacks build up for one glyph. Each word group is an operation letter
// followed by absolute coordinates. The start point is needed to close a contour, and the last
// point to convert quadratic arcs, whose callback is not told where the arc begins.
struct Program {
    std::vector<std::int32_t> words;
    long startX = 0, startY = 0;
    long lastX = 0, lastY = 0;
    bool open = false;
};

// No callback marks the end of a contour, so this runs at the next move and once after the walk. A
// line back to the start is added only if the pen is elsewhere: a contour from (0,0) ending at
// (100,0) gains 'd' 0 0. Clearing open makes a second call, or one before the first contour, do
// nothing.
void closeContour(Program* p) {
    if (p->open && (p->lastX != p->startX || p->lastY != p->startY)) {
        p->words.insert(p->words.end(), {'d', static_cast<std::int32_t>(p->startX),
                                         static_cast<std::int32_t>(p->startY)});
    }
    p->open = false;
}

int moveTo(const FT_Vector* to, void* user) {
    auto* p = static_cast<Program*>(user);
    // Must come before the new 'm' is stored, or the closing line would land in the next contour.
    closeContour(p);
    p->words.insert(p->words.end(),
                    {'m', static_cast<std::int32_t>(to->x), static_cast<std::int32_t>(to->y)});
    p->startX = p->lastX = to->x;
    p->startY = p->lastY = to->y;
    p->open = true;
    // Zero tells FreeType to go on; another value would stop the walk.
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    auto* p = static_cast<Program*>(user);
    p->words.insert(p->words.end(),
                    {'d', static_cast<std::int32_t>(to->x), static_cast<std::int32_t>(to->y)});
    p->lastX = to->x;
    p->lastY = to->y;
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* p = static_cast<Program*>(user);
    p->words.insert(p->words.end(),
                    {'b', static_cast<std::int32_t>(c1->x), static_cast<std::int32_t>(c1->y),
                     static_cast<std::int32_t>(c2->x), static_cast<std::int32_t>(c2->y),
                     static_cast<std::int32_t>(to->x), static_cast<std::int32_t>(to->y)});
    // Only the end point becomes the pen position; the control points do not.
    p->lastX = to->x;
    p->lastY = to->y;
    return 0;
}

// A quadratic arc is the cubic whose control points lie two thirds of the way to its one.
int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* p = static_cast<Program*>(user);
    // Rounds to whole font units. From 0 to 60 with the control at 30, the cubic's control points
    // come out at 20 and 40.
    auto toward = [](long from, long via) {
        return static_cast<long>(std::lround(from + (via - from) * 2.0 / 3.0));
    };
    // Reads the pen position as the arc's start, so it has to run before cubicTo moves it.
    const FT_Vector c1{toward(p->lastX, control->x), toward(p->lastY, control->y)};
    const FT_Vector c2{toward(to->x, control->x), toward(to->y, control->y)};
    return cubicTo(&c1, &c2, to, user);
}

// Coordinates stay 32 bits wide until toWord checks them on the way into the file.
struct Glyph {
    int code;
    std::int32_t width;
    std::vector<std::int32_t> program;
};

// The key holds the left code in the high byte and the right code in the low one: 'A' before 'V'
// is 0x4156.
struct Kern {
    std::uint16_t key;
    std::int32_t value;
};

// Only the 52 letters are replaced in the symbol face; digits, punctuation and accented codes keep
// their Latin-1 meaning.
std::uint32_t charFor(int code, bool symbol) {
    if (symbol && code >= 'A' && code <= 'Z') return kGreekUpper[code - 'A'];
    if (symbol && code >= 'a' && code <= 'z') return kGreekLower[code - 'a'];
    return static_cast<std::uint32_t>(code);  // Latin-1 is the first block of Unicode
}

// Index 0 means that the face lacks the character. The symbol face then falls back to the Latin
// letter of the same code before giving up.
FT_UInt glyphIndex(FT_Face face, int code, bool symbol) {
    FT_UInt index = FT_Get_Char_Index(face, charFor(code, symbol));
    if (index == 0 && symbol) index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    return index;
}

// Leaves the glyph in the face's single slot, in unscaled font units, until the next load replaces
// it.
void loadGlyph(FT_Face face, FT_UInt index, const std::string& what) {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
        fail("cannot load " + what);
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) fail(what + " is not an outline");
}

// Top of the glyph in font units, or 0 if the face lacks it. The box encloses control points as
// well as the curve, so it can reach above the visible outline.
long topOf(FT_Face face, int code, const std::string& what) {
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(code));
    if (!index) return 0;
    loadGlyph(face, index, what);
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    return box.yMax;
}

// High byte first: 0x1234 becomes 0x12, 0x34. Bits above the low 16 are dropped, so callers check
// ranges beforehand.
void putU16(std::vector<std::uint8_t>* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v >> 8));
    out->push_back(static_cast<std::uint8_t>(v));
}

void putU32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    putU16(out, v >> 16);
    putU16(out, v & 0xFFFF);
}

// Stops the run instead of letting a value wrap. Negative values keep their two's complement form:
// -2 becomes 0xFFFE.
std::uint16_t toWord(std::int32_t v, const std::string& what) {
    if (v < -32768 || v > 32767) fail(what + ": a value does not fit 16 bits");
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

// Collects glyphs, kerning and zone heights while the face is open, then writes the bytes in a
// fixed order: header, glyph records, scrambled program words, kerning pairs, stem table, zones
// and stem words. The order is the file format, so a reader has to follow it.
std::vector<std::uint8_t> build(FT_Library library, const Face& f, const std::string& sources) {
    const std::string path = sources + "/" + f.source;
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), 0, &face)) fail("cannot open " + path);
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE)) fail(path + " has no Unicode map");
    const std::uint32_t units = face->units_per_EM;

    // The two zeros are shift and delta, which leaves coordinates as they are in the font.
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    std::vector<Glyph> glyphs;
    std::vector<FT_UInt> indices;
    std::int32_t spaceWidth = 0;
    for (int code = 1; code < 256; ++code) {
        if (code < 32 || (code >= 127 && code < 160)) continue;
        const FT_UInt index = glyphIndex(face, code, f.symbol);
        if (!index) continue;
        const std::string what = path + " code " + std::to_string(code);
        loadGlyph(face, index, what);
        Program program;
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &program))
            fail("cannot read the outline of " + what);
        // The last contour has no move after it to close it.
        closeContour(&program);
        const auto width = static_cast<std::int32_t>(face->glyph->metrics.horiAdvance);
        if (code == ' ') spaceWidth = width;
        glyphs.push_back({code, width, program.words});
        indices.push_back(index);
    }
    // Glyph 0 stands in for every code the file lacks: an empty glyph as wide as a space.
    glyphs.insert(glyphs.begin(), Glyph{0, spaceWidth, {}});
    indices.insert(indices.begin(), 0);

    std::vector<Kern> kerns;
    if (FT_HAS_KERNING(face)) {
        for (std::size_t l = 1; l < glyphs.size(); ++l)
            for (std::size_t r = 1; r < glyphs.size(); ++r) {
                FT_Vector delta;
                // A failed lookup counts as no kerning, and pairs with no horizontal shift are not
                // stored.
                if (FT_Get_Kerning(face, indices[l], indices[r], FT_KERNING_UNSCALED, &delta) ||
                    delta.x == 0)
                    continue;
                kerns.push_back({static_cast<std::uint16_t>(glyphs[l].code << 8 | glyphs[r].code),
                                 static_cast<std::int32_t>(delta.x)});
            }
    }
    std::sort(kerns.begin(), kerns.end(),
              [](const Kern& a, const Kern& b) { return a.key < b.key; });

    // Alignment zones: x-height, cap height and ascender, each with the overshoot above it;
    // round bottoms that dip below the baseline by up to the overshoot sit on it.
    const long overshoot = std::max<long>(1, static_cast<long>(units) / 64);
    long xHeight = 0, capHeight = 0;
    // The two heights exist in the OS/2 table from version 2 on. For an older or missing table
    // they stay 0 and are measured from 'x' and 'H' below.
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version >= 2) {
        xHeight = os2->sxHeight;
        capHeight = os2->sCapHeight;
    }
    if (xHeight <= 0) xHeight = topOf(face, 'x', path + " x");
    if (capHeight <= 0) capHeight = topOf(face, 'H', path + " H");
    const long ascender = topOf(face, 'd', path + " d");
    const std::int32_t zoneBottom[3] = {static_cast<std::int32_t>(xHeight),
                                        static_cast<std::int32_t>(capHeight),
                                        static_cast<std::int32_t>(ascender)};
    // The heights have been copied by now; the OS/2 table and the glyph slot go away with the
    // face.
    FT_Done_Face(face);

    std::vector<std::uint16_t> data;
    std::vector<std::uint32_t> offsets;
    for (const Glyph& g : glyphs) {
        // Offsets count 16-bit words, not bytes. A glyph with an empty program has the same offset
        // as the one after it.
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        for (std::int32_t w : g.program)
            data.push_back(toWord(w, path));
    }
    // The header stores these counts in 16 bits, so the check has to come before the casts below.
    if (data.size() > 0xFFFF || glyphs.size() > 0xFFFF || kerns.size() > 0xFFFF)
        fail(path + " needs more than 65535 data words, glyphs or kerning pairs");

    const std::vector<std::int32_t> stemWords = {0, 0};  // one record with no stems
    std::vector<std::uint8_t> out;
    std::uint16_t header[OUTL_HEADER_WORDS] = {};
    header[OUTL_H_DATA_WORDS] = static_cast<std::uint16_t>(data.size());
    header[OUTL_H_GLYPHS] = static_cast<std::uint16_t>(glyphs.size());
    header[OUTL_H_KERN_PAIRS] = static_cast<std::uint16_t>(kerns.size());
    header[OUTL_H_STEM_WORDS] = static_cast<std::uint16_t>(stemWords.size());
    header[OUTL_H_UNITS_PER_EM] = static_cast<std::uint16_t>(units);
    for (std::uint16_t w : header)
        putU16(&out, w);
    // Nine bytes per glyph: code, width, a zero word and the 32-bit offset of its program.
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        out.push_back(static_cast<std::uint8_t>(glyphs[g].code));
        putU16(&out, toWord(glyphs[g].width, path));
        putU16(&out, 0);
        putU32(&out, offsets[g]);
    }
    // Each program word is XORed with the next word of a sequence started from a fixed seed. The
    // same sequence undoes it, so a reader must start from that seed and take the words in file
    // order. The other parts are written plain.
    std::uint32_t state = OUTL_SCRAMBLE_SEED;
    for (std::uint16_t w : data)
        putU16(&out, w ^ outl_NextDescrambleWord(&state));
    for (const Kern& k : kerns) {
        putU16(&out, k.key);
        putU16(&out, toWord(k.value, path));
    }
    // Every code gets the same entry, 0, as the file holds a single record without stems.
    for (int code = 0; code < OUTL_STEM_CODES; ++code)
        putU32(&out, 0);
    // The baseline zone, from minus the overshoot up to 0. With 2048 units per em the overshoot is
    // 32, stored as 0xFFFFFFE0.
    putU32(&out, static_cast<std::uint32_t>(-overshoot));
    putU32(&out, 0);
    // All three bottoms come first, then all three tops in the same order; an x-height of 1000
    // with overshoot 32 gives a zone from 1000 to 1032.
    for (std::int32_t b : zoneBottom)
        putU32(&out, static_cast<std::uint32_t>(b));
    for (std::int32_t b : zoneBottom)
        putU32(&out, static_cast<std::uint32_t>(b + overshoot));
    // Zones apply below 0.25 * 1052 device units per em: never at the layout size of 400
    // that drawn text uses, where snapping would only flatten the overshoots.
    putU32(&out, 0x3E800000u);
    for (std::int32_t w : stemWords)
        putU32(&out, static_cast<std::uint32_t>(w));
    return out;
}

}  // namespace

// Answers 2 for a wrong argument count and 0 when all fonts are written; other failures leave
// through fail() with 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_outline_fonts <font folder> <source folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error is not examined here: if the folder cannot be made, opening the first font file
    // fails and is reported below.
    std::filesystem::create_directories(folder, error);
    FT_Library library;
    if (FT_Init_FreeType(&library)) fail("cannot start FreeType");
    for (const Face& f : kFaces) {
        // The bytes are complete before the file is opened, so a font that cannot be built leaves
        // its old file untouched. Fonts written earlier in the run stay.
        const std::vector<std::uint8_t> bytes = build(library, f, argv[2]);
        const char* name = font_LookupOutlineFile(f.number);
        if (!name) fail("no file name for font " + std::to_string(f.number));
        const std::filesystem::path file = folder / name;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Also catches a file that could not be opened, since the stream is then already in a
        // failed state.
        if (!out) fail("cannot write " + file.string());
    }
    FT_Done_FreeType(library);
    return 0;
}
