/*
 * Reads outline font files and lays out one character at a time as a list of device points. The
 * reading half takes the header, glyph table, scrambled program words, kern pairs and hinting
 * block in one pass and gives up on the whole font at the first short read. The layout half finds
 * the glyph and its kerning, marks the program's op words with stem numbers, then runs the program
 * so that lines and flattened curves are appended to a growing list. The OutlineFont holds the
 * working state between these steps (rotation, zones, stem record, program range, points), so
 * their order matters and one font serves one layout at a time. The finished list passes to the
 * caller, while the last glyph stays in the font for kerning.
 */
#include "kernel/text/outline_font.h"

#include <cmath>
#include <new>

#include "kernel/services/memory.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/services/stream.h"
#include "kernel/text/font.h"

namespace {

// Every integer the layout derives from file data or from the size is kept within this
// bound, so that sums, the tenfold curve coordinates and the casts stay in range.
constexpr std::int64_t kLimit = std::int64_t{1} << 24;
constexpr std::size_t kArrayCap = std::size_t{1} << 26;

// Bounds, in eighths of a device step, for how far a curve's extreme may lie from its device
// position; indexed by the class from outl_ClassifyXExtremum or outl_ClassifyYExtremum. Class 8
// has 0 for both, which puts the extreme exactly on the position. With ten font units to a step,
// class 0 gives 30 / 8 = 3 and 50 / 8 = 6.
constexpr std::int32_t kClassLow[9] = {3, 5, 5, 3, 3, 5, 3, 5, 0};
constexpr std::int32_t kClassHigh[9] = {5, 3, 3, 5, 5, 3, 5, 3, 0};

// Saturates instead of wrapping: 20000000 becomes 16777216. Sums are passed in as 64 bits so that
// they can't overflow before the test.
std::int32_t clampInt(std::int64_t v) {
    if (v < -kLimit) return static_cast<std::int32_t>(-kLimit);
    if (v > kLimit) return static_cast<std::int32_t>(kLimit);
    return static_cast<std::int32_t>(v);
}

// Truncation toward zero of a double that may be huge, infinite or not a number.
std::int32_t truncInt(double v) {
    // This test has to come first: comparisons with a NaN are false, so it would fall through to
    // the cast, which is undefined for it. The two bounds below likewise keep out-of-range values
    // away from the cast.
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(-kLimit)) return static_cast<std::int32_t>(-kLimit);
    if (v >= static_cast<double>(kLimit)) return static_cast<std::int32_t>(kLimit);
    return static_cast<std::int32_t>(v);
}

// Program coordinates are signed but stored in an unsigned array; 65535 reads as -1.
std::int32_t signedWord(std::uint16_t w) {
    return static_cast<std::int16_t>(w);
}

// Gives value-initialised elements, and null for a count of zero as well as for a failed
// allocation, so a caller that treats null as an error must test for zero first. The arrays are
// released with mem_Free and no destructor calls, so T has to be trivially destructible.
template <class T>
T* allocArray(std::size_t count) {
    if (count == 0) return nullptr;
    void* memory = mem_AllocArray(count, sizeof(T), kArrayCap);
    if (!memory) return nullptr;
    T* array = static_cast<T*>(memory);
    for (std::size_t i = 0; i < count; ++i)
        new (&array[i]) T{};
    return array;
}

// The stream calls return 0 for success; these wrappers turn that into true so that reads can be
// chained with ||.
bool readU16(Stream* s, std::uint16_t* out) {
    return strm_ReadU16BE(s, out) == 0;
}

bool readU32(Stream* s, std::uint32_t* out) {
    return strm_ReadU32BE(s, out) == 0;
}

// Reinterprets the 32 bits as signed, so 0xFFFFFFFE becomes -2. The output is left alone when the
// read fails.
bool readI32(Stream* s, std::int32_t* out) {
    std::uint32_t v;
    if (!readU32(s, &v)) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// The order of the reads is the file's layout and can't be changed. On failure the block stays
// partly filled; it already hangs on the font, so outl_DestroyFont releases it.
bool readHinting(Stream* s, OutlineHinting* h, std::int32_t stemWords) {
    for (std::uint32_t& index : h->stemIndex)
        if (!readU32(s, &index)) return false;
    if (!readI32(s, &h->descenderBound) || !readI32(s, &h->descenderSnap)) return false;
    for (std::int32_t& v : h->zoneBottom)
        if (!readI32(s, &v)) return false;
    for (std::int32_t& v : h->zoneTop)
        if (!readI32(s, &v)) return false;
    if (strm_ReadFloat32BE(s, &h->smallSizeFactor) != 0) return false;
    // stemWords is not zero here, because readParts calls this only for a non-zero count; null
    // therefore means that memory ran out.
    h->stemWords = allocArray<std::int32_t>(static_cast<std::size_t>(stemWords));
    if (!h->stemWords) return false;
    h->stemWordCount = stemWords;
    for (std::int32_t i = 0; i < stemWords; ++i)
        if (!readI32(s, &h->stemWords[i])) return false;
    return true;
}

// Each section's size comes from the header, and a count of zero means that the section takes no
// bytes in the stream. On false, whatever was allocated so far is already stored in the font, and
// outl_ReadFont destroys it.
bool readParts(Stream* s, OutlineFont* font) {
    for (std::uint16_t& word : font->header)
        if (!readU16(s, &word)) return false;
    const std::uint16_t dataWords = font->header[OUTL_H_DATA_WORDS];
    const std::uint16_t glyphs = font->header[OUTL_H_GLYPHS];
    const std::uint16_t kernPairs = font->header[OUTL_H_KERN_PAIRS];
    const std::uint16_t stemWords = font->header[OUTL_H_STEM_WORDS];
    font->unitsPerEm = font->header[OUTL_H_UNITS_PER_EM];
    // Every scale divides by the units per em.
    if (font->unitsPerEm == 0.0) return false;

    if (glyphs) {
        font->glyphs = allocArray<OutlineGlyphEntry>(glyphs);
        if (!font->glyphs) return false;
        for (std::uint16_t g = 0; g < glyphs; ++g) {
            OutlineGlyphEntry& e = font->glyphs[g];
            // Kept as an int until the sign test below, since the 8-bit code field couldn't show a
            // negative result.
            const int code = strm_GetChar(s);
            std::uint16_t width;
            if (code < 0 || !readU16(s, &width) || !readU16(s, &e.unused) || !readU32(s, &e.offset))
                return false;
            e.code = static_cast<std::uint8_t>(code);
            // Widths are signed 16-bit values: 0xFFFF is stored as -1.
            e.width = static_cast<std::int16_t>(width);
        }
    }
    if (dataWords) {
        font->data = allocArray<std::uint16_t>(dataWords);
        if (!font->data) return false;
        // The key stream starts anew for each font and moves on one step per word, so the words
        // must be descrambled in file order with none skipped.
        std::uint32_t state = OUTL_SCRAMBLE_SEED;
        for (std::uint16_t i = 0; i < dataWords; ++i) {
            if (!readU16(s, &font->data[i])) return false;
            font->data[i] ^= outl_NextDescrambleWord(&state);
        }
    }
    if (kernPairs) {
        font->kerns = allocArray<OutlineKernPair>(kernPairs);
        if (!font->kerns) return false;
        for (std::uint16_t k = 0; k < kernPairs; ++k) {
            std::uint16_t value;
            if (!readU16(s, &font->kerns[k].key) || !readU16(s, &value)) return false;
            font->kerns[k].value = static_cast<std::int16_t>(value);
        }
    }
    if (stemWords) {
        void* memory = mem_Alloc(sizeof(OutlineHinting));
        if (!memory) return false;
        // Attached to the font before it is filled, so that a failed read leaves nothing unowned.
        font->hinting = new (memory) OutlineHinting{};
        if (!readHinting(s, font->hinting, stemWords)) return false;
    }
    return true;
}

// Binary search in the way the file's tables are searched: halve until the middle repeats.
template <class Entry, class Key>
std::int32_t search(const Entry* entries, std::int32_t n, Key key, Key (*keyOf)(const Entry&)) {
    // The entries must ascend by key. With duplicate keys, the result is whichever one the halving
    // meets first.
    if (!entries || n <= 0) return -1;
    // hi starts one past the last entry, but the middle rounds down and stays below it, so
    // entries[n] isn't read. With five entries and the match at index 0, the probes are 2, 1, 0.
    std::int32_t lo = 0, hi = n, mid = n / 2;
    for (;;) {
        const Key k = keyOf(entries[mid]);
        if (k == key) return mid;
        if (k < key)
            lo = mid;
        else
            hi = mid;
        const std::int32_t next = (lo + hi) / 2;
        // Once lo and hi are neighbours the middle can't move, so the key is absent. For a key
        // above all five entries the probes are 2, 3, 4, then 4 again, which ends the loop.
        if (next == mid) return -1;
        mid = next;
    }
}

// Key readers handed to search; each names the field by which its table must be sorted.
int glyphCode(const OutlineGlyphEntry& e) {
    return e.code;
}
unsigned kernKey(const OutlineKernPair& p) {
    return p.key;
}

// Decides whether heights are snapped to the zones. A factor of 0.05 gives 52.6, so sizes up to 52
// count as small; without a hinting block the factor is 0 and no positive size does.
bool isSmall(std::int32_t size, const OutlineFont* font) {
    return size < font->smallSizeFactor * 1052.0;
}

// The number of whole quarter turns in the angle, which outl_SetRotation keeps within 0 to 359: 90
// gives 1, 270 gives 3, and a slanted 135 gives 1 as well.
std::int32_t quadrant(const OutlineFont* font) {
    return (font->angle / 90) & 3;
}

// The glyph's stem record when the hinting block names one for the code and it lies wholly
// inside the stem words; else none.
void findStemRecord(OutlineFont* font, int code) {
    // Cleared first because these fields outlast a character: a glyph without a record must not
    // pick up the stems of the one before.
    font->stemRecord = nullptr;
    font->vStemCount = 0;
    font->hStemCount = 0;
    const OutlineHinting* h = font->hinting;
    if (!h || code < 0 || code >= OUTL_STEM_CODES || !h->stemWords) return;
    const std::int64_t index = h->stemIndex[code];
    // Indexes are one-based, with 0 for a code that has no record.
    if (index == 0) return;
    const std::int64_t first = index - 1;
    const std::int64_t words = h->stemWordCount;
    // Both count words must lie inside the array before they can be read.
    if (first + 2 > words) return;
    const std::int64_t xCount = h->stemWords[first];
    const std::int64_t yCount = h->stemWords[first + 1];
    // A record is two counts followed by a pair of words for each stem, so 2 vertical and 1
    // horizontal stems take 2 + 2 * 3 = 8 words. The 64-bit sum can't overflow even with huge
    // counts from the file.
    if (xCount < 0 || yCount < 0 || first + 2 + 2 * (xCount + yCount) > words) return;
    font->stemRecord = &h->stemWords[first];
    // Stems beyond the fixed position arrays are ignored, though they still take up room in the
    // record.
    font->vStemCount = static_cast<std::int32_t>(xCount < OUTL_MAX_STEMS ? xCount : OUTL_MAX_STEMS);
    font->hStemCount = static_cast<std::int32_t>(yCount < OUTL_MAX_STEMS ? yCount : OUTL_MAX_STEMS);
}

// A stem is stored as position and width, and this is the far edge: the pair 100, 20 gives 120. It
// is the value that points are matched against.
std::int64_t verticalEdge(const OutlineFont* font, std::int32_t k) {
    const std::int32_t* r = font->stemRecord;
    return std::int64_t{r[2 + 2 * k]} + r[3 + 2 * k];
}

std::int64_t horizontalEdge(const OutlineFont* font, std::int32_t k) {
    const std::int32_t* r = font->stemRecord;
    // Horizontal pairs follow all the vertical ones, so the offset needs the record's own count
    // r[0] and not the capped vStemCount.
    const std::int64_t base = 2 + 2 * std::int64_t{r[0]};
    return std::int64_t{r[base + 2 * k]} + r[base + 2 * k + 1];
}

}  // namespace

// One step of the Park-Miller generator, state = 16807 * state mod 2147483647, split by Schrage's
// method into quotient and remainder; the low 16 bits are the key word. From state 1 the first
// step gives 16807, and the second gives state 282475249 and word 15089. The file words depend on
// this exact sequence. A seed of 0 turns into 2147483647 and stays there, so it can't serve as a
// seed.
std::uint16_t outl_NextDescrambleWord(std::uint32_t* state) {
    if (!state) return 0;
    const std::int64_t s = *state;
    const std::int64_t hi = s / 127773;
    const std::int64_t lo = s % 127773;
    const std::int64_t t = 16807 * lo - 2836 * hi;
    *state = static_cast<std::uint32_t>(t > 0 ? t : t + 2147483647);
    return static_cast<std::uint16_t>(*state & 0xFFFF);
}

// Built by placement new in mem_Alloc memory, so it must be released with outl_DestroyFont and not
// with delete.
OutlineFont* outl_CreateFont() {
    void* memory = mem_Alloc(sizeof(OutlineFont));
    if (!memory) return nullptr;
    return new (memory) OutlineFont{};
}

// Also takes a font whose reading stopped halfway. The stem words go before the hinting block that
// points to them, and every part goes before the font itself.
int outl_DestroyFont(OutlineFont* font) {
    if (!font) return 0;
    mem_Free(font->data);
    mem_Free(font->glyphs);
    mem_Free(font->kerns);
    if (font->hinting) {
        mem_Free(font->hinting->stemWords);
        mem_Free(font->hinting);
    }
    mem_Free(font->points);
    font->~OutlineFont();
    mem_Free(font);
    return 0;
}

// Returns a complete font or null, without a partly read state in between. The stream stays open
// and belongs to the caller.
OutlineFont* outl_ReadFont(Stream* stream) {
    if (!stream) return nullptr;
    OutlineFont* font = outl_CreateFont();
    if (!font) return nullptr;
    if (!readParts(stream, font)) {
        outl_DestroyFont(font);
        return nullptr;
    }
    return font;
}

// Returns 1 once the file could be opened, even if its contents were rejected and *slot is null,
// so the slot tells whether there is a font. A slot that is already filled is left as it is, which
// keeps a loaded font from being leaked or read twice.
int outl_OpenFontFile(OutlineFont** slot, const char* fileName, const char* folder) {
    if (!slot || *slot || !folder || !fileName) return 0;
    char* path = path_JoinNew(folder, fileName);
    Stream* stream = strm_OpenFile(path, "rb");
    str_Free(path);
    if (!stream) return 0;
    *slot = outl_ReadFont(stream);
    strm_Close(stream);
    return 1;
}

// Returns 0 in every case; the outcome shows in font->outlineFont. Repeated calls don't reload,
// because an occupied slot is skipped.
int outl_LoadFontFile(Font* font) {
    if (font && font->outlineFileName)
        outl_OpenFontFile(&font->outlineFont, font->outlineFileName, font->fontFolder);
    return 0;
}

int outl_SetRotation(std::int32_t degrees, OutlineFont* font) {
    if (!font) return 0;
    // The second remainder brings negative angles into 0 to 359: -90 becomes 270, and 450 becomes
    // 90.
    font->angle = ((degrees % 360) + 360) % 360;
    if (degrees != 0) {
        font->rotated = 1;
        // Degrees to radians. Scaled results are later truncated, so even a tiny change to this
        // factor can move a point by a whole device step.
        const double radians = degrees * 0.01745328888888889;
        font->cosA = std::cos(radians);
        font->sinA = std::sin(radians);
    } else {
        font->rotated = 0;
        font->cosA = 1.0;
        font->sinA = 0.0;
    }
    return 0;
}

// Turns the point first, then scales by size over units per em. The result is an offset from the
// glyph origin, not yet truncated, and the caller adds the origin.
double outl_ScaleX(double x, double y, std::int32_t size, const OutlineFont* font) {
    if (!font || font->unitsPerEm == 0.0) return 0.0;
    const double v = font->rotated ? font->cosA * x - font->sinA * y : x;
    return v * size / font->unitsPerEm;
}

double outl_ScaleY(double x, double y, std::int32_t size, const OutlineFont* font) {
    if (!font || font->unitsPerEm == 0.0) return 0.0;
    const double v = font->rotated ? font->sinA * x + font->cosA * y : y;
    // Negated because font y runs up and device y runs down: 500 of 1000 units at size 100 gives
    // -50.
    return -(v * size / font->unitsPerEm);
}

// Undoes outl_ScaleX for whole quarter turns, with the quadrant choosing the device axis and sign
// that carry font x. Slanted angles have no such mapping, so the layout uses it only at right
// angles. Half the size is added to round the quotient: with 1000 units per em and size 300, dx =
// 5 gives 5150 / 300 = 17.
std::int32_t outl_DeviceToFontX(std::int32_t dx, std::int32_t dy, std::int32_t size,
                                const OutlineFont* font) {
    if (!font || size == 0) return 0;
    const std::int64_t u = static_cast<std::int64_t>(font->unitsPerEm);
    const std::int64_t s = size;
    switch (quadrant(font)) {
        case 0:
            return clampInt((u * dx + s / 2) / s);
        case 1:
            return clampInt(-((u * dy + s / 2) / s));
        case 2:
            return clampInt(-((u * dx + s / 2) / s));
        default:
            return clampInt((u * dy + s / 2) / s);
    }
}

// The companion for y, but its result still counts downward as device y does; callers negate it to
// get a font height.
std::int32_t outl_DeviceToFontY(std::int32_t dx, std::int32_t dy, std::int32_t size,
                                const OutlineFont* font) {
    if (!font || size == 0) return 0;
    const std::int64_t u = static_cast<std::int64_t>(font->unitsPerEm);
    const std::int64_t s = size;
    switch (quadrant(font)) {
        case 0:
            return clampInt((u * dy + s / 2) / s);
        case 1:
            return clampInt((u * dx + s / 2) / s);
        case 2:
            return clampInt(-((u * dy + s / 2) / s));
        default:
            return clampInt(-((u * dx + s / 2) / s));
    }
}

// Appends one point or mark and returns 1 when it can't be stored. The layout ignores that result,
// so at the maximum or without memory the list just stops growing.
int outl_EmitPoint(double x, double y, OutlineFont* font) {
    if (!font) return 1;
    if (font->count >= font->capacity) {
        if (font->capacity >= OUTL_MAX_POINTS) return 1;
        // Room grows in whole steps, doubling, so that a long program stays linear.
        std::int32_t capacity =
            font->capacity < OUTL_LIST_STEP ? OUTL_LIST_STEP : font->capacity * 2;
        if (capacity > OUTL_MAX_POINTS) capacity = OUTL_MAX_POINTS;
        Point* grown = allocArray<Point>(static_cast<std::size_t>(capacity));
        // The old list is still in place here, so a failed growth loses no points already emitted.
        if (!grown) return 1;
        for (std::int32_t i = 0; i < font->count; ++i)
            grown[i] = font->points[i];
        mem_Free(font->points);
        font->points = grown;
        font->capacity = capacity;
    }
    font->points[font->count++] = Point{x, y};
    return 0;
}

// Pulls nearly equal heights to one value so that they land on the same device row. With a zone of
// 0 to 15, a height of 12 becomes 0; both ends are inclusive and the first matching zone wins.
// Negative heights use the descender pair: with a bound of -20, a height of -15 becomes the snap
// value and -30 stays.
std::int32_t outl_SnapToZone(std::int32_t y, const OutlineFont* font) {
    if (!font || !font->hasZones) return y;
    if (y >= 0) {
        for (int k = 0; k < 3; ++k)
            if (font->zoneBottom[k] <= y && y <= font->zoneTop[k]) return font->zoneBottom[k];
        return y;
    }
    return y >= font->descenderBound ? font->descenderSnap : y;
}

// Halves the curve until its pieces are short enough or the depth runs out, and emits just the end
// point of each piece, so the start must already be in the list. Coordinates are ten times font
// units, which keeps a decimal digit through the repeated halving. The depth bounds the output at
// 2 to the power of depth points.
int outl_FlattenCurve(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
                      std::int32_t ox, std::int32_t oy, std::int32_t depth, std::int32_t size,
                      OutlineFont* font) {
    if (!font) return 0;
    auto l1 = [](std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        return (bx > ax ? bx - ax : ax - bx) + (by > ay ? by - ay : ay - by);
    };
    // The limit applies to the three legs and the chord, measured as |dx| + |dy| in tenfold units.
    // It therefore bounds the length of a piece and not just its bend: a long straight curve is
    // split too.
    const std::int64_t limit = font->flatness;
    const bool flat = l1(x0, y0, x1, y1) < limit && l1(x1, y1, x2, y2) < limit &&
                      l1(x2, y2, x3, y3) < limit && l1(x0, y0, x3, y3) < limit;
    if (flat || depth <= 0) {
        // Drops the tenfold scale with rounding: 1234 gives 123 and 1236 gives 124.
        const double fx = (std::int64_t{x3} + 5) / 10;
        const double fy = (std::int64_t{y3} + 5) / 10;
        const std::int64_t X = truncInt(outl_ScaleX(fx, fy, size, font) + ox);
        const std::int64_t Y = truncInt(outl_ScaleY(fx, fy, size, font) + oy);
        // The multiplier comes after truncation, so flattened points fall on whole multiples of
        // it.
        outl_EmitPoint(static_cast<double>(X * font->multiplier),
                       static_cast<double>(Y * font->multiplier), font);
        return 0;
    }
    auto mid = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::int32_t>((std::int64_t{a} + b) / 2);
    };
    const std::int32_t x01 = mid(x0, x1), y01 = mid(y0, y1);
    const std::int32_t x12 = mid(x1, x2), y12 = mid(y1, y2);
    const std::int32_t x23 = mid(x2, x3), y23 = mid(y2, y3);
    const std::int32_t x012 = mid(x01, x12), y012 = mid(y01, y12);
    const std::int32_t x123 = mid(x12, x23), y123 = mid(y12, y23);
    const std::int32_t xm = mid(x012, x123), ym = mid(y012, y123);
    // The first half goes first so that the points come out in drawing order; both halves share
    // the middle point (xm, ym).
    outl_FlattenCurve(x0, y0, x01, y01, x012, y012, xm, ym, ox, oy, depth - 1, size, font);
    outl_FlattenCurve(xm, ym, x123, y123, x23, y23, x3, y3, ox, oy, depth - 1, size, font);
    return 0;
}

// Writes stem numbers into the op words of the font's own program data: bits 12 to 15 for the
// vertical stem, bits 8 to 11 for the horizontal one, one-based, with 0 for none. An 'l' (0x6C) on
// vertical stem 2 and horizontal stem 1 becomes 0x216C. The numbers have four bits each, so
// OUTL_MAX_STEMS must not exceed 15. Needs the program range and the stem record to be set.
int outl_MarkStemPoints(OutlineFont* font) {
    if (!font || !font->data) return 0;
    std::uint16_t* words = font->data + font->programStart;
    const std::uint32_t length = font->programLength;
    for (std::uint32_t i = 0; i < length;) {
        const int op = words[i] & 0xFF;
        // A curve has six operand words and any other op two, unknown ones included.
        // outl_RunGlyphProgram must step in the same way, or it would take operands for ops.
        const std::uint32_t n = op == 'b' ? 7 : 3;
        // An op cut off by the end of the program stops the walk. Comparing with what is left
        // avoids a sum that could wrap.
        if (n > length - i) break;
        // Removes the marks of an earlier layout, as the data is reused each time the glyph is
        // drawn.
        words[i] = static_cast<std::uint16_t>(op);
        std::int64_t px, py;
        if (op == 'm' || op == 'l' || op == 'd') {
            px = signedWord(words[i + 1]);
            py = signedWord(words[i + 2]);
        } else if (op == 'b') {
            // A curve is matched by its end point alone; its control points follow that point's
            // shift later.
            px = signedWord(words[i + 5]);
            py = signedWord(words[i + 6]);
        } else {
            i += n;
            continue;
        }
        for (std::int32_t k = 0; k < font->vStemCount; ++k) {
            if (verticalEdge(font, k) == px) {
                words[i] = static_cast<std::uint16_t>(words[i] | ((k + 1) << 12));
                break;
            }
        }
        for (std::int32_t k = 0; k < font->hStemCount; ++k) {
            if (horizontalEdge(font, k) == py) {
                words[i] = static_cast<std::uint16_t>(words[i] | ((k + 1) << 8));
                break;
            }
        }
        i += n;
    }
    return 0;
}

// Fills the device offsets from the glyph origin that marked points use in place of their own
// scaled coordinates. Position and width are truncated separately, so stems of equal width come
// out equally wide wherever they stand: at 1000 units per em and size 30, position 115 gives 3 and
// width 90 gives 2, so the edge is at 5, though 205 scaled in one go would give 6.
int outl_ComputeStemPositions(std::int32_t size, OutlineFont* font) {
    if (!font || !font->stemRecord) return 0;
    const std::int32_t* r = font->stemRecord;
    for (std::int32_t k = 0; k < font->vStemCount; ++k) {
        const double position = r[2 + 2 * k];
        const double width = r[3 + 2 * k];
        const std::int64_t v = std::int64_t{truncInt(outl_ScaleX(position, 0, size, font))} +
                               truncInt(outl_ScaleX(width, 0, size, font));
        font->vStemPos[k] = static_cast<std::int16_t>(v);
    }
    const std::int64_t base = 2 + 2 * std::int64_t{r[0]};
    const bool small = isSmall(size, font);
    for (std::int32_t k = 0; k < font->hStemCount; ++k) {
        std::int32_t position = r[base + 2 * k];
        if (small) position = outl_SnapToZone(position, font);
        const double width = r[base + 2 * k + 1];
        // Adding 1000 before the truncation and taking it off afterwards rounds negative offsets
        // down instead of toward zero: -3.45 becomes 996.55, then 996, then -4. This holds for
        // offsets above -1000.
        const std::int64_t v = std::int64_t{truncInt(outl_ScaleY(0, position, size, font) + 1000)} +
                               truncInt(outl_ScaleY(0, width, size, font)) - 1000;
        font->hStemPos[k] = static_cast<std::int16_t>(v);
    }
    return 0;
}

// Tells whether x turns back at a curve's end while y keeps its direction, given the start, the
// end and the next curve's end. The points (0,0), (10,10), (0,20) rise and turn left, which is
// class 0. Equal coordinates or no turn give 8. The result indexes kClassLow and kClassHigh.
std::int32_t outl_ClassifyXExtremum(std::int32_t x0, std::int32_t y0, std::int32_t x3,
                                    std::int32_t y3, std::int32_t xn, std::int32_t yn) {
    if (y3 > y0 && yn > y3) {
        if (x3 > x0 && xn < x3) return 0;
        if (x3 < x0 && xn > x3) return 3;
    } else if (y3 < y0 && yn < y3) {
        if (x3 > x0 && xn < x3) return 2;
        if (x3 < x0 && xn > x3) return 1;
    }
    return 8;
}

// The same test with the axes swapped, giving 4 to 7: the points (0,0), (10,10), (20,0) are a top
// passed left to right, class 6.
std::int32_t outl_ClassifyYExtremum(std::int32_t x0, std::int32_t y0, std::int32_t x3,
                                    std::int32_t y3, std::int32_t xn, std::int32_t yn) {
    if (x3 > x0 && xn > x3) {
        if (y3 > y0 && yn < y3) return 6;
        if (y3 < y0 && yn > y3) return 5;
    } else if (x3 < x0 && xn < x3) {
        if (y3 > y0 && yn < y3) return 4;
        if (y3 < y0 && yn > y3) return 7;
    }
    return 8;
}

// Runs the marked program and appends its contours to the font's point list. The list returned
// still belongs to the font until outl_LayoutChar takes it over. Rotation, zones, program range
// and stem marks must be set beforehand.
Point* outl_RunGlyphProgram(std::int32_t ox, std::int32_t oy, std::int32_t size, int /*code*/,
                            OutlineFont* font) {
    if (!font) return nullptr;
    const bool small = isSmall(size, font);
    // Zone values come from the file: keep snapped coordinates within the layout's bound.
    auto snapped = [&](std::int32_t y) { return clampInt(outl_SnapToZone(y, font)); };
    auto snap = [&](std::int32_t y) { return small ? snapped(y) : y; };

    const bool rightAngle = font->angle % 90 == 0;
    // Font units per device step in upright text: 1000 units per em at size 100 gives about 10. It
    // stays 0 at slanted angles, which switches off the adjustment of extremes below.
    std::int64_t upp = 0;
    if (rightAngle) {
        const std::int32_t q = quadrant(font);
        upp = q == 0 || q == 2 ? std::int64_t{outl_DeviceToFontY(ox, oy, size, font)} -
                                     outl_DeviceToFontY(ox, oy - 1, size, font)
                               : std::int64_t{outl_DeviceToFontX(ox, oy, size, font)} -
                                     outl_DeviceToFontX(ox - 1, oy, size, font);
        // Must run before the first marked point, because deviceX and deviceY read the positions
        // it fills in.
        if (font->stemRecord) outl_ComputeStemPositions(size, font);
    }

    // xs is a one-based stem number. With 0 the coordinate is scaled; otherwise the stem's
    // precomputed offset replaces it, so all points on that edge share one device column.
    auto deviceX = [&](std::int32_t x, std::int32_t y, std::int32_t xs) {
        return truncInt(ox + (xs ? static_cast<double>(font->vStemPos[xs - 1])
                                 : outl_ScaleX(x, y, size, font)));
    };
    auto deviceY = [&](std::int32_t x, std::int32_t y, std::int32_t ys) {
        return truncInt(oy + (ys ? static_cast<double>(font->hStemPos[ys - 1])
                                 : outl_ScaleY(x, y, size, font)));
    };

    const std::uint16_t* words = font->data ? font->data + font->programStart : nullptr;
    const std::uint32_t length = words ? font->programLength : 0;
    auto word = [&](std::uint32_t i) { return signedWord(words[i]); };

    font->contourFlag = 1;
    std::int32_t cx = 0, cy = 0;  // current point, font units
    std::int32_t dx = 0, dy = 0;  // how far its stems moved it
    bool pendingX = false, pendingY = false;
    std::int32_t pendingXValue = 0, pendingYValue = 0;

    for (std::uint32_t i = 0; i < length;) {
        const std::uint16_t w = words[i];
        const int op = w & 0xFF;
        const std::uint32_t n = op == 'b' ? 7 : 3;
        if (n > length - i) break;
        // Marks count only at right angles, where the stem offsets were computed and
        // outl_DeviceToFontX can undo them.
        std::int32_t xs = rightAngle ? (w >> 12) & 0xF : 0;
        std::int32_t ys = rightAngle ? (w >> 8) & 0xF : 0;
        if (xs > font->vStemCount) xs = 0;
        if (ys > font->hStemCount) ys = 0;
        const std::uint32_t next = i + n;
        const bool hasNext = next < length;

        if (op == 'm' || op == 'l' || op == 'd') {
            // 'm' and 'l' each begin a contour, while 'd' just adds a point to the current one.
            // The mark's y carries the flag set by the op that began the contour before it, 1 for
            // 'm' and 0 for 'l'; the first mark carries the initial 1.
            if (op != 'd') {
                outl_EmitPoint(OUTL_MARK, font->contourFlag ? 1 : 0, font);
                font->contourFlag = op == 'm' ? 1 : 0;
            }
            std::int32_t x = word(i + 1);
            std::int32_t y = snap(word(i + 2));
            const std::int32_t X = deviceX(x, y, xs);
            const std::int32_t Y = deviceY(x, y, ys);
            outl_EmitPoint(X, Y, font);
            std::int32_t ndx = 0, ndy = 0;
            // A point moved onto its stem is converted back to font units, so a curve that follows
            // starts where the point was really drawn. The shift is kept in dx and dy for that
            // curve's first control point.
            if (xs) {
                const std::int32_t nx = outl_DeviceToFontX(X - ox, Y - oy, size, font);
                ndx = clampInt(std::int64_t{nx} - x);
                x = nx;
            }
            if (ys) {
                const std::int32_t ny = -outl_DeviceToFontY(X - ox, Y - oy, size, font);
                ndy = clampInt(std::int64_t{ny} - y);
                y = ny;
            }
            cx = x;
            cy = y;
            dx = ndx;
            dy = ndy;
            pendingX = pendingY = false;
        } else if (op == 'b') {
            std::int32_t x1 = word(i + 1), y1 = word(i + 2);
            std::int32_t x2 = word(i + 3), y2 = word(i + 4);
            std::int32_t x3 = word(i + 5), y3 = word(i + 6);
            if (small) {
                const std::int32_t s1 = snapped(y1);
                // Keeps a level start tangent level by moving the current point along with the
                // control point. The test needs y1 as it was before snapping, just as y2 is
                // compared with the unsnapped y3 below.
                if (y1 == cy) cy = s1;
                y1 = s1;
                const std::int32_t s3 = snapped(y3);
                if (y2 == y3) y2 = s3;
                y3 = s3;
            }
            // The control point takes the shift of the start point, which preserves the direction
            // in which the curve leaves it.
            std::int32_t p1x = clampInt(std::int64_t{x1} + dx);
            std::int32_t p1y = clampInt(std::int64_t{y1} + dy);
            // When the previous curve's end was moved as an extreme, this control point takes the
            // same coordinate, so the join keeps its vertical or level tangent. The value serves
            // one curve and is then dropped.
            if (pendingX) p1x = pendingXValue;
            if (pendingY) p1y = pendingYValue;
            pendingX = pendingY = false;

            const std::int32_t X3 = deviceX(x3, y3, xs);
            const std::int32_t Y3 = deviceY(x3, y3, ys);
            std::int32_t ndx = 0, ndy = 0;
            if (xs) {
                const std::int32_t nx = outl_DeviceToFontX(X3 - ox, Y3 - oy, size, font);
                ndx = clampInt(std::int64_t{nx} - x3);
                x3 = nx;
            }
            if (ys) {
                const std::int32_t ny = -outl_DeviceToFontY(X3 - ox, Y3 - oy, size, font);
                ndy = clampInt(std::int64_t{ny} - y3);
                y3 = ny;
            }
            // The second control point gets the end point's shift, so the handle at the end keeps
            // its length and direction.
            std::int32_t p2x = clampInt(std::int64_t{x2} + ndx);
            std::int32_t p2y = clampInt(std::int64_t{y2} + ndy);
            std::int32_t p3x = x3, p3y = y3;

            if (upp != 0 && hasNext) {
                // The point after the end of this curve: the next curve's end point.
                const bool haveAfter = std::uint64_t{next} + 6 < length;
                const std::int32_t xn = haveAfter ? word(next + 5) : 0;
                const std::int32_t yn = haveAfter ? word(next + 6) : 0;
                // Equal x for the last control point and the end means a vertical tangent there: a
                // possible leftmost or rightmost point.
                if (p2x == p3x) {
                    const std::int32_t px = outl_DeviceToFontX(X3 - ox, Y3 - oy, size, font);
                    // How far the end lies from its device column, in font units. With px = 120,
                    // ten units to a step and class 0, the bounds are 3 and 6: an end at 121 moves
                    // to 123, one at 128 moves to 126, and 125 stays.
                    const std::int64_t d = std::int64_t{p3x} - px;
                    const std::int32_t c =
                        haveAfter ? outl_ClassifyXExtremum(cx, cy, p3x, p3y, xn, yn) : 8;
                    const std::int64_t low = kClassLow[c] * upp / 8;
                    const std::int64_t high = kClassHigh[c] * upp / 8;
                    bool moved = false;
                    if (low > d) {
                        p3x = clampInt(px + low);
                        moved = true;
                    } else if (high < d) {
                        p3x = clampInt(px + high);
                        moved = true;
                    }
                    if (moved) {
                        // The control point moves with the end to keep the tangent vertical, and
                        // the pending value makes the next curve's first control point do the
                        // same.
                        p2x = p3x;
                        pendingX = true;
                        pendingXValue = p3x;
                    }
                }
                if (p2y == p3y) {
                    const std::int32_t q = outl_DeviceToFontY(X3 - ox, Y3 - oy, size, font);
                    // q counts downward, so the row's font height is -q and the distance from it
                    // is p3y + q.
                    const std::int64_t d = std::int64_t{p3y} + q;
                    const std::int32_t c =
                        haveAfter ? outl_ClassifyYExtremum(cx, cy, p3x, p3y, xn, yn) : 8;
                    const std::int64_t low = kClassLow[c] * upp / 8;
                    const std::int64_t high = kClassHigh[c] * upp / 8;
                    bool moved = false;
                    if (low > d) {
                        p3y = clampInt(-std::int64_t{q} - low);
                        moved = true;
                    } else if (high < d) {
                        p3y = clampInt(-std::int64_t{q} - high);
                        moved = true;
                    }
                    if (moved) {
                        p2y = p3y;
                        pendingY = true;
                        pendingYValue = p3y;
                    }
                }
            }

            // All coordinates lie within 2^24, so the tenfold values reach at most 167772160 and
            // fit in 32 bits.
            outl_FlattenCurve(cx * 10, cy * 10, p1x * 10, p1y * 10, p2x * 10, p2y * 10, p3x * 10,
                              p3y * 10, ox, oy, OUTL_CURVE_DEPTH, size, font);
            // Flattening works from scaled coordinates, so the last curve of a run adds its end
            // once more through deviceX and deviceY, which puts it exactly on its stem. Inside a
            // run the next curve carries on from there.
            if (!hasNext || (words[next] & 0xFF) != 'b')
                outl_EmitPoint(deviceX(p3x, p3y, xs), deviceY(p3x, p3y, ys), font);
            cx = p3x;
            cy = p3y;
            dx = ndx;
            dy = ndy;
        }
        i = next;
    }
    // Closes the last contour. It is emitted even for an empty program, so a drawn glyph yields at
    // least one entry unless memory ran out.
    outl_EmitPoint(OUTL_MARK, font->contourFlag ? 1 : 0, font);
    return font->points;
}

// Lays out one character and hands over its point list, which the caller releases with mem_Free.
// The result is null, with a count of 0, when draw is 0, the font has no glyphs or no point could
// be stored; the advance is set even when draw is 0. Pair kerning shifts the origin and is
// included in advX.
Point* outl_LayoutChar(OutlineFont* font, std::int32_t x, std::int32_t y, int code,
                       std::int32_t size, double /*expansion*/, std::int32_t angleDeg, int /*p8*/,
                       int /*p9*/, int kerning, int draw, double* advX, double* advY,
                       std::int32_t* count) {
    if (count) *count = 0;
    if (!font) return nullptr;
    mem_Free(font->points);
    font->points = nullptr;
    font->count = 0;
    font->capacity = 0;

    const OutlineHinting* h = font->hinting;
    // The zones are copied into the font for each character and zeroed when there is no hinting
    // block, in which case outl_SnapToZone returns heights unchanged.
    font->hasZones = h ? 1 : 0;
    font->descenderBound = h ? h->descenderBound : 0;
    font->descenderSnap = h ? h->descenderSnap : 0;
    for (int k = 0; k < 3; ++k) {
        font->zoneBottom[k] = h ? h->zoneBottom[k] : 0;
        font->zoneTop[k] = h ? h->zoneTop[k] : 0;
    }
    font->smallSizeFactor = h ? h->smallSizeFactor : 0.0;
    // Set before any scaling, since the kerning and the advance below are turned as well.
    outl_SetRotation(angleDeg, font);

    const std::int32_t glyphCount = font->glyphs ? font->header[OUTL_H_GLYPHS] : 0;
    if (glyphCount == 0) {
        // A file without glyphs has nothing to lay out, not even glyph 0.
        if (advX) *advX = 0.0;
        if (advY) *advY = 0.0;
        outl_SetRotation(0, font);
        return nullptr;
    }
    std::int32_t g = search<OutlineGlyphEntry, int>(font->glyphs, glyphCount, code, glyphCode);
    // A code missing from the table is drawn as glyph 0.
    if (g < 0) g = 0;
    const OutlineGlyphEntry& entry = font->glyphs[g];

    double kern = 0.0;
    const std::int32_t kernCount = font->kerns ? font->header[OUTL_H_KERN_PAIRS] : 0;
    // Kerning needs a glyph from an earlier call; a negative previousGlyph means that there is
    // none.
    if (kerning && font->previousGlyph >= 0 && font->previousGlyph < glyphCount && kernCount >= 1) {
        // The previous code is the high byte and the current one the low byte: 65 followed by 86
        // gives 65 * 256 + 86 = 16726.
        const unsigned key = (unsigned{font->glyphs[font->previousGlyph].code} << 8) | entry.code;
        const std::int32_t k =
            search<OutlineKernPair, unsigned>(font->kerns, kernCount, key, kernKey);
        if (k >= 0) kern = outl_ScaleX(font->kerns[k].value, 0, size, font);
    }
    const std::int32_t ox = truncInt(clampInt(x) + kern);
    const std::int32_t oy = clampInt(y);

    // The program runs from the glyph's offset to the next glyph's, within the data words.
    const std::uint32_t dataWords = font->data ? font->header[OUTL_H_DATA_WORDS] : 0;
    std::uint32_t start = entry.offset;
    std::uint32_t end = g + 1 < glyphCount ? font->glyphs[g + 1].offset : dataWords;
    // Offsets come from the file, so both ends are cut to the data; a next offset below this one
    // gives an empty program.
    if (start > dataWords) start = dataWords;
    if (end > dataWords) end = dataWords;
    if (end < start) end = start;
    font->programStart = start;
    font->programLength = end - start;
    // The record has to be found before the marking, which compares points with its stems. Marking
    // also runs for a glyph without a record, to clear old marks.
    findStemRecord(font, code);
    outl_MarkStemPoints(font);

    if (draw) outl_RunGlyphProgram(ox, oy, size, code, font);

    // Recorded even when draw is 0, so a call that only measures also affects the kerning of the
    // next one.
    font->previousGlyph = g;
    if (advX) *advX = outl_ScaleX(entry.width, 0, size, font) + kern;
    if (advY) *advY = outl_ScaleY(entry.width, 0, size, font);
    // Comes after the last scaling call, leaving the font upright between characters.
    outl_SetRotation(0, font);

    Point* list = font->points;
    const std::int32_t n = font->count;
    // Detaches the list so that neither the next layout nor outl_DestroyFont frees what the caller
    // now owns.
    font->points = nullptr;
    font->count = 0;
    font->capacity = 0;
    if (n == 0) {
        mem_Free(list);
        return nullptr;
    }
    if (count) *count = n;
    return list;
}
