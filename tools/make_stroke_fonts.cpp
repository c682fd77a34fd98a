// Writes the stroke font files (one per glyph set) into a font folder, from the artwork of
// tools/stroke_art.cpp. Each typeface is the artwork drawn with its own pen: slanted for the
// italic and script faces, with two or three offset strokes for the heavier ones.
//
// Usage: make_stroke_fonts <font folder>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kernel/text/hershey.h"
#include "tools/stroke_art.h"

namespace {

// Artwork coordinates stay fractional until draw has applied width and slant, so each point is
// rounded once only.
struct Pt {
    double x;
    double y;
};
using Stroke = std::vector<Pt>;
using Art = std::vector<Stroke>;

// Ends the whole run with exit code 1. Because it is marked noreturn, callers such as signArt and
// artFor can end on it without returning a value.
[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "make_stroke_fonts: %s\n", message.c_str());
    std::exit(1);
}

// Adds the arc's points to the stroke already in progress, so an arc after a point is joined to it
// by a line. The values are centre, radii, start and end angle, and an optional step.
void appendArc(Stroke* stroke, const std::vector<double>& v, const std::string& where) {
    if (v.size() != 6 && v.size() != 7) fail("bad arc in " + where);
    const double step = v.size() == 7 ? v[6] : 30.0;
    // The step is an upper limit, not the exact spacing: a sweep of 100 degrees at 30 gives
    // ceil(3.33) = 4 parts of 25 degrees, so the arc ends exactly on its end angle. The minimum of
    // 1 keeps the division by n valid when both angles are equal.
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(v[5] - v[4]) / step)));
    for (int i = 0; i <= n; ++i) {
        const double a = (v[4] + (v[5] - v[4]) * i / n) * M_PI / 180.0;
        stroke->push_back({v[0] + v[2] * std::cos(a), v[1] + v[3] * std::sin(a)});
    }
}

// Reads numbers separated by commas. Empty text gives an empty list, so callers must check the
// count themselves.
std::vector<double> numbers(const std::string& text, const std::string& where) {
    std::vector<double> v;
    const char* p = text.c_str();
    while (*p) {
        char* end;
        v.push_back(std::strtod(p, &end));
        // strtod leaves end at p when it finds no number. Without this stop the loop would never
        // advance.
        if (end == p) fail("bad number in " + where);
        p = end;
        if (*p == ',') ++p;
    }
    return v;
}

// Walks the text once, collecting points and arcs into one open stroke until a bar, a dot or the
// end closes it. "0,0 5,0|D(2,3)" gives a stroke of two points and a dot of five. Empty text gives
// artwork without strokes, which is valid.
Art parse(const char* text) {
    const std::string where = std::string("\"") + text + "\"";
    Art art;
    Stroke stroke;
    auto close = [&] {
        // Skipping empty strokes lets a bar stand next to a dot, or at either end of the text,
        // without adding a stroke that has no points.
        if (!stroke.empty()) art.push_back(stroke);
        stroke.clear();
    };
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
        } else if (*p == '|') {
            close();
            ++p;
        } else if (*p == '(' || (p[0] == 'D' && p[1] == '(')) {
            const bool dot = *p == 'D';
            const char* open = std::strchr(p, '(');
            const char* shut = std::strchr(open, ')');
            if (!shut) fail("unclosed item in " + where);
            const std::vector<double> v = numbers(std::string(open + 1, shut), where);
            if (dot) {
                if (v.size() != 2) fail("bad dot in " + where);
                // The dot is pushed straight into the artwork, so the open stroke has to be stored
                // first to keep the drawing order and to stop later points from joining across the
                // dot.
                close();
                art.push_back({{v[0], v[1]},
                               {v[0] + 1, v[1]},
                               {v[0] + 1, v[1] + 1},
                               {v[0], v[1] + 1},
                               {v[0], v[1]}});
            } else {
                appendArc(&stroke, v, where);
            }
            p = shut + 1;
        } else {
            // A point runs to the next space or bar, so an arc written directly against it,
            // without a space, is rejected as a bad number.
            const char* end = p;
            while (*end && *end != ' ' && *end != '|')
                ++end;
            const std::vector<double> v = numbers(std::string(p, end), where);
            if (v.size() != 2) fail("bad point in " + where);
            stroke.push_back({v[0], v[1]});
            p = end;
        }
    }
    close();
    return art;
}

// Resolves "=X" to the Latin letter it names.
Art artFor(const char* text) {
    if (!text) fail("missing artwork");
    if (text[0] == '=') {
        const char c = text[1];
        // The referenced text goes to parse and not back to artFor, so references go one level
        // deep: a Latin entry that is itself a reference ends the run as a bad number.
        if (c >= 'A' && c <= 'Z') return parse(art::kLatinUpper[c - 'A']);
        if (c >= 'a' && c <= 'z') return parse(art::kLatinLower[c - 'a']);
        fail(std::string("bad reference ") + text);
    }
    return parse(text);
}

// A capital drawn as a small letter: cap height to x-height, a little narrower.
Art smallCapital(Art art) {
    for (Stroke& s : art)
        for (Pt& p : s) {
            p.x *= 0.8;
            // The baseline at 9 is the fixed point: the cap line at -12 becomes 9 - 21 * 2 / 3 =
            // -5, the x-height, while 9 stays 9.
            p.y = 9 + (p.y - 9) * 2.0 / 3.0;
        }
    return art;
}

// How a typeface alters the shared artwork. Width and slant act on the exact coordinates, while
// the copies are whole-unit shifts made after rounding, so the parallel strokes of a heavy face
// keep an even distance.
struct Pen {
    double slant;  // x moves right by this much per unit up
    double widthScale;
    std::vector<std::pair<int, int>> copies;  // offsets of the strokes drawn
};

const Pen kCartographic{0.0, 0.85, {{0, 0}}};
const Pen kSimplex{0.0, 1.0, {{0, 0}}};
const Pen kScript{0.35, 1.0, {{0, 0}}};
const Pen kComplex{0.0, 1.0, {{0, 0}, {1, 0}}};
const Pen kComplexScript{0.35, 1.0, {{0, 0}, {1, 0}}};
const Pen kComplexItalic{0.25, 1.0, {{0, 0}, {1, 0}}};
const Pen kDuplex{0.0, 1.0, {{0, 0}, {1, 1}}};
const Pen kTriplex{0.0, 1.0, {{0, 0}, {1, 0}, {1, 1}}};
const Pen kTriplexItalic{0.25, 1.0, {{0, 0}, {1, 0}, {1, 1}}};
const Pen kGothicGerman{0.0, 1.0, {{0, 0}, {1, -1}, {2, -2}}};
const Pen kGothicEnglish{0.0, 1.0, {{0, 0}, {1, -1}, {1, 0}}};
const Pen kGothicItalian{0.15, 1.0, {{0, 0}, {1, -1}}};

// One drawn glyph in whole units. The bounds include the side margins that draw adds, and the
// defaults describe an empty slot of zero width.
struct Glyph {
    int left = 0;
    int right = 0;
    std::vector<StrokePair> pairs;  // ends with the end pair
};

// Rounds halves upward for negative values too: 2.5 gives 3 and -2.5 gives -2, where std::round
// would give -3. Shapes on both sides of x = 0 therefore round the same way.
int roundHalfUp(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

// Turns artwork into the pair list of one glyph: transform and round each stroke, repeat it for
// each pen copy, join the results with marks, then derive the bounds. Ends the run if the result
// cannot be stored.
Glyph draw(const Art& art, const Pen& pen, const std::string& what) {
    Glyph g;
    int minX = 1000, maxX = -1000;
    std::vector<std::vector<std::pair<int, int>>> strokes;
    for (const Stroke& s : art) {
        std::vector<std::pair<int, int>> base;
        for (const Pt& p : s) {
            // y grows downward, so subtracting leans the top to the right. With a slant of 0.25,
            // the cap line at -12 moves by +3 and the baseline at 9 by -2.25 before rounding.
            const int x = roundHalfUp(p.x * pen.widthScale - pen.slant * p.y);
            const int y = roundHalfUp(p.y);
            // Neighbouring points can round to the same place, as on small arcs or where an arc
            // starts at the previous point. Dropping the repeats saves room in the fixed-size
            // record.
            if (base.empty() || base.back() != std::make_pair(x, y)) base.emplace_back(x, y);
        }
        for (const auto& [ox, oy] : pen.copies) {
            std::vector<std::pair<int, int>> copy;
            for (const auto& [x, y] : base) {
                copy.emplace_back(x + ox, y + oy);
                minX = std::min(minX, x + ox);
                maxX = std::max(maxX, x + ox);
            }
            strokes.push_back(copy);
        }
    }
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        // The mark separates strokes, so it goes before each one except the first.
        if (i) g.pairs.push_back({HERSHEY_MARK, 0});
        for (const auto& [x, y] : strokes[i]) {
            // An x equal to the mark would be read as a separator, and values above 127 do not fit
            // the signed byte.
            if (x <= HERSHEY_MARK || x > 127 || y <= HERSHEY_MARK || y > 127)
                fail("point out of range in " + what);
            g.pairs.push_back({static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)});
        }
    }
    g.pairs.push_back({HERSHEY_MARK, HERSHEY_MARK});
    // Marks and the end pair count too: a five-point stroke with three pen copies needs 15 + 2 + 1
    // = 18 pairs. encode writes exactly HERSHEY_PAIRS, so a longer list would lose its end pair.
    if (static_cast<int>(g.pairs.size()) > HERSHEY_PAIRS)
        fail(what + " needs " + std::to_string(g.pairs.size()) + " pairs");
    // Without strokes the limits still hold their starting values of 1000 and -1000, which would
    // give meaningless bounds.
    if (strokes.empty()) minX = maxX = 0;
    g.left = minX - 2;
    g.right = maxX + 2;
    // Narrow glyphs are widened to 8 units about their middle. Strokes at x = 0 and 1 give -2 to
    // 3, which becomes -4 to 4.
    if (g.right - g.left < 8) {
        const int centre = (g.left + g.right) / 2;
        g.left = centre - 4;
        g.right = centre + 4;
    }
    return g;
}

// letterArt treats whatever is neither LATIN nor GREEK as Cyrillic, so a new script needs its own
// branch there.
enum Script { LATIN, GREEK, CYRILLIC };
enum Role { UPPER, LOWER, NUMERALS };

// Describes one output file. The id picks the file name and the glyph numbers, and the style is
// read for numerals sets only.
struct Recipe {
    HersheySetId id;
    Role role;
    Script script;
    const Pen* pen;
    std::int32_t style;  // punctuation style of a numerals set
};

const Recipe kRecipes[] = {
    {HS_CARTOGRAPHIC_ROMAN, UPPER, LATIN, &kCartographic, 0},
    {HS_CARTOGRAPHIC_GREEK, UPPER, GREEK, &kCartographic, 0},
    {HS_CARTOGRAPHIC_NUMERALS, NUMERALS, LATIN, &kCartographic, 0},
    {HS_SIMPLEX_ROMAN_UPPER, UPPER, LATIN, &kSimplex, 0},
    {HS_SIMPLEX_ROMAN_LOWER, LOWER, LATIN, &kSimplex, 0},
    {HS_SIMPLEX_NUMERALS, NUMERALS, LATIN, &kSimplex, 1},
    {HS_SIMPLEX_GREEK_UPPER, UPPER, GREEK, &kSimplex, 0},
    {HS_SIMPLEX_GREEK_LOWER, LOWER, GREEK, &kSimplex, 0},
    {HS_SIMPLEX_SCRIPT_UPPER, UPPER, LATIN, &kScript, 0},
    {HS_SIMPLEX_SCRIPT_LOWER, LOWER, LATIN, &kScript, 0},
    {HS_COMPLEX_ROMAN_UPPER, UPPER, LATIN, &kComplex, 0},
    {HS_COMPLEX_ROMAN_LOWER, LOWER, LATIN, &kComplex, 0},
    {HS_COMPLEX_ROMAN_NUMERALS, NUMERALS, LATIN, &kComplex, 3},
    {HS_COMPLEX_GREEK_UPPER, UPPER, GREEK, &kComplex, 0},
    {HS_COMPLEX_GREEK_LOWER, LOWER, GREEK, &kComplex, 0},
    {HS_COMPLEX_SCRIPT_UPPER, UPPER, LATIN, &kComplexScript, 0},
    {HS_COMPLEX_SCRIPT_LOWER, LOWER, LATIN, &kComplexScript, 0},
    {HS_COMPLEX_ITALIC_UPPER, UPPER, LATIN, &kComplexItalic, 0},
    {HS_COMPLEX_ITALIC_LOWER, LOWER, LATIN, &kComplexItalic, 0},
    {HS_COMPLEX_CYRILLIC_UPPER, UPPER, CYRILLIC, &kComplex, 0},
    {HS_COMPLEX_CYRILLIC_LOWER, LOWER, CYRILLIC, &kComplex, 0},
    {HS_DUPLEX_ROMAN_UPPER, UPPER, LATIN, &kDuplex, 0},
    {HS_DUPLEX_ROMAN_LOWER, LOWER, LATIN, &kDuplex, 0},
    {HS_DUPLEX_ROMAN_NUMERALS, NUMERALS, LATIN, &kDuplex, 4},
    {HS_TRIPLEX_ROMAN_UPPER, UPPER, LATIN, &kTriplex, 0},
    {HS_TRIPLEX_ROMAN_NUMERALS, NUMERALS, LATIN, &kTriplex, 6},
    {HS_TRIPLEX_ITALIC_UPPER, UPPER, LATIN, &kTriplexItalic, 0},
    {HS_TRIPLEX_ITALIC_LOWER, LOWER, LATIN, &kTriplexItalic, 0},
    {HS_TRIPLEX_ITALIC_NUMERALS, NUMERALS, LATIN, &kTriplexItalic, 7},
    {HS_GOTHIC_GERMAN_UPPER, UPPER, LATIN, &kGothicGerman, 0},
    {HS_GOTHIC_GERMAN_LOWER, LOWER, LATIN, &kGothicGerman, 0},
    {HS_GOTHIC_NUMERALS, NUMERALS, LATIN, &kGothicGerman, 8},
    {HS_GOTHIC_ENGLISH_UPPER, UPPER, LATIN, &kGothicEnglish, 0},
    {HS_GOTHIC_ENGLISH_LOWER, LOWER, LATIN, &kGothicEnglish, 0},
    {HS_GOTHIC_ITALIAN_UPPER, UPPER, LATIN, &kGothicItalian, 0},
    {HS_GOTHIC_ITALIAN_LOWER, LOWER, LATIN, &kGothicItalian, 0},
};
// Checks the number of rows, not that each id occurs once. A repeated id would write the same file
// twice and leave another set without one.
static_assert(sizeof kRecipes / sizeof *kRecipes == HS_SET_COUNT);

// Expects i from 0 to 25 and a role of UPPER or LOWER; slotsOf handles numerals before it gets
// here.
Art letterArt(Script script, Role role, int i) {
    if (script == LATIN) return artFor(role == UPPER ? art::kLatinUpper[i] : art::kLatinLower[i]);
    if (script == GREEK) return artFor(role == UPPER ? art::kGreekUpper[i] : art::kGreekLower[i]);
    if (role == UPPER) return artFor(art::kCyrillicUpper[i]);
    // The null test must come first, because artFor ends the run on null instead of falling back
    // to the small capital.
    if (art::kCyrillicLower[i]) return artFor(art::kCyrillicLower[i]);
    return smallCapital(artFor(art::kCyrillicUpper[i]));
}

const char* signArt(int ch) {
    for (int i = 0; i < art::kPunctuationCount; ++i)
        if (art::kPunctuation[i].ch == ch) return art::kPunctuation[i].art;
    fail(std::string("no artwork for ") + static_cast<char>(ch));
}

// The artwork of each slot of a set; an empty slot stays a glyph without strokes.
std::vector<std::pair<bool, Art>> slotsOf(const Recipe& r) {
    std::vector<std::pair<bool, Art>> slots;
    auto put = [&](std::size_t index, Art a) {
        // The list grows to the highest slot used, and its final length becomes the glyph count in
        // the file. Slots jumped over keep false and are written as empty glyphs.
        if (slots.size() <= index) slots.resize(index + 1);
        if (slots[index].first) fail(std::string(HERSHEY_FILE_NAMES[r.id]) + ": slot used twice");
        slots[index] = {true, std::move(a)};
    };
    if (r.role != NUMERALS) {
        for (int i = 0; i < 26; ++i)
            put(i, letterArt(r.script, r.role, i));
        return slots;
    }
    for (int i = 0; i < 10; ++i)
        put(i, artFor(art::kDigits[i]));
    for (int i = 0; i < art::kPunctuationCount; ++i) {
        const std::int32_t index = hershey_PunctuationGlyph(art::kPunctuation[i].ch, r.style);
        // A negative index means that this style has no slot for the sign, so it is left out.
        if (index >= 0) put(index, artFor(art::kPunctuation[i].art));
    }
    if (r.id == HS_FALLBACK) {
        // The Latin-1 signs that every font finds in the fallback set.
        put(18, artFor(art::kDegree));
        put(33, artFor(art::kPlusMinus));
        put(37, artFor(art::kDivision));
        put(76, artFor(art::kSection));
        // Font 16 looks its punctuation up in this set by the style 4-8 column; the one slot
        // of that column that the style 2-3 layout leaves free gets the glyph it asks for.
        put(28, artFor(signArt('"')));
    }
    return slots;
}

// High byte first, whatever the byte order of the machine that runs the tool.
void putU16(std::vector<std::uint8_t>* out, unsigned v) {
    out->push_back(static_cast<std::uint8_t>(v >> 8));
    out->push_back(static_cast<std::uint8_t>(v));
}

// Builds the file in memory: a 32-bit glyph count, then one record per slot with its number, two
// bounds and a fixed number of pairs. Glyph i therefore starts at byte 4 + i * (4 + 2 *
// HERSHEY_PAIRS).
std::vector<std::uint8_t> encode(const Recipe& r) {
    const std::vector<std::pair<bool, Art>> slots = slotsOf(r);
    std::vector<std::uint8_t> out;
    const std::uint32_t n = static_cast<std::uint32_t>(slots.size());
    putU16(&out, n >> 16);
    putU16(&out, n & 0xFFFF);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::string what =
            std::string(HERSHEY_FILE_NAMES[r.id]) + " glyph " + std::to_string(i);
        Glyph g;
        // An empty slot gets zero bounds and just the end pair, whereas artwork without strokes
        // goes through draw and comes out 8 units wide.
        if (slots[i].first)
            g = draw(slots[i].second, *r.pen, what);
        else
            g.pairs.push_back({HERSHEY_MARK, HERSHEY_MARK});
        // An id of 2 and slot 33 give number 333. The numbers of different sets stay apart as long
        // as a set has at most 100 slots.
        putU16(&out, static_cast<unsigned>((r.id + 1) * 100 + i));
        out.push_back(static_cast<std::uint8_t>(g.left));
        out.push_back(static_cast<std::uint8_t>(g.right));
        for (int k = 0; k < HERSHEY_PAIRS; ++k) {
            // Zeros after the end pair fill the record up to its fixed size.
            const bool used = k < static_cast<int>(g.pairs.size());
            out.push_back(used ? static_cast<std::uint8_t>(g.pairs[k].x) : 0);
            out.push_back(used ? static_cast<std::uint8_t>(g.pairs[k].y) : 0);
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_stroke_fonts <font folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    // The error code keeps this call from throwing. If the folder cannot be made, opening the
    // first file fails and the run stops there.
    std::filesystem::create_directories(folder, error);
    for (const Recipe& r : kRecipes) {
        // Encoding comes before the file is opened, so bad artwork ends the run without truncating
        // the existing file of that set. Files written earlier in the run stay.
        const std::vector<std::uint8_t> bytes = encode(r);
        const std::filesystem::path file = folder / HERSHEY_FILE_NAMES[r.id];
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) fail("cannot write " + file.string());
    }
    return 0;
}
