// Outline fonts: reading an outline font file (glyph programs, advances, kerning and hinting)
// and laying one character out as device points with contour markers.
#pragma once

#include <cstdint>

#include "kernel/model/point.h"

struct Font;
struct Stream;

// The generator seed that scrambles the data words of every outline font file.
constexpr std::uint32_t OUTL_SCRAMBLE_SEED = 0x2F3A91C5u;
constexpr std::int32_t OUTL_HEADER_WORDS = 14;
constexpr std::int32_t OUTL_GLYPH_ENTRY_SIZE = 9;
constexpr std::int32_t OUTL_STEM_CODES = 256;
// Stem indices are four bits wide, so a glyph's first 15 stems of each direction take part.
constexpr std::int32_t OUTL_MAX_STEMS = 15;
constexpr std::int32_t OUTL_FLATNESS = 512;
constexpr std::int32_t OUTL_CURVE_DEPTH = 6;
constexpr std::int32_t OUTL_LIST_STEP = 256;
// A glyph's point list never grows past this; further points are dropped.
constexpr std::int32_t OUTL_MAX_POINTS = 1 << 20;
constexpr double OUTL_MARK = -64.0;

// Header words that the reader uses.
enum OutlineHeaderWord : std::int32_t {
    OUTL_H_DATA_WORDS = 0,
    OUTL_H_GLYPHS = 1,
    OUTL_H_KERN_PAIRS = 2,
    OUTL_H_STEM_WORDS = 3,
    OUTL_H_UNITS_PER_EM = 10,
};

struct OutlineGlyphEntry {
    std::uint8_t code = 0;
    std::int16_t width = 0;
    std::uint16_t unused = 0;
    std::uint32_t offset = 0;  // index of the program's first data word
};

struct OutlineKernPair {
    std::uint16_t key = 0;  // left code << 8 | right code
    std::int16_t value = 0;
};

struct OutlineHinting {
    std::uint32_t stemIndex[OUTL_STEM_CODES] = {};  // 1-based into stemWords, 0: none
    std::int32_t descenderBound = 0;
    std::int32_t descenderSnap = 0;
    std::int32_t zoneBottom[3] = {};
    std::int32_t zoneTop[3] = {};
    double smallSizeFactor = 0.0;
    std::int32_t* stemWords = nullptr;
    std::int32_t stemWordCount = 0;
};

struct OutlineFont {
    std::uint16_t* data = nullptr;  // descrambled data words
    std::uint16_t header[OUTL_HEADER_WORDS] = {};
    OutlineGlyphEntry* glyphs = nullptr;
    OutlineKernPair* kerns = nullptr;
    OutlineHinting* hinting = nullptr;
    double unitsPerEm = 0.0;

    std::int32_t angle = 0;
    std::int32_t rotated = 0;
    double cosA = 1.0;
    double sinA = 0.0;

    std::int32_t previousGlyph = -1;
    std::uint32_t programStart = 0;
    std::uint32_t programLength = 0;
    const std::int32_t* stemRecord = nullptr;  // xCount, yCount, then the pairs
    std::int32_t vStemCount = 0;
    std::int32_t hStemCount = 0;

    std::int32_t hasZones = 0;
    std::int32_t descenderBound = 0;
    std::int32_t descenderSnap = 0;
    std::int32_t zoneBottom[3] = {};
    std::int32_t zoneTop[3] = {};
    double smallSizeFactor = 0.0;
    std::int16_t vStemPos[OUTL_MAX_STEMS] = {};
    std::int16_t hStemPos[OUTL_MAX_STEMS] = {};

    std::int32_t flatness = OUTL_FLATNESS;
    std::int32_t multiplier = 1;
    Point* points = nullptr;
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::int32_t contourFlag = 1;
};

int outl_LoadFontFile(Font* font);
int outl_OpenFontFile(OutlineFont** slot, const char* fileName, const char* folder);
// Null when memory runs out or the stream ends before the file's last part (or the file
// gives no units per em).
OutlineFont* outl_ReadFont(Stream* stream);
OutlineFont* outl_CreateFont();
int outl_DestroyFont(OutlineFont* font);
std::uint16_t outl_NextDescrambleWord(std::uint32_t* state);

// The point list (the caller frees it with mem_Free) or null when nothing was emitted.
Point* outl_LayoutChar(OutlineFont* font, std::int32_t x, std::int32_t y, int code,
                       std::int32_t size, double expansion, std::int32_t angleDeg, int p8, int p9,
                       int kerning, int draw, double* advX, double* advY, std::int32_t* count);

int outl_SetRotation(std::int32_t degrees, OutlineFont* font);
double outl_ScaleX(double x, double y, std::int32_t size, const OutlineFont* font);
double outl_ScaleY(double x, double y, std::int32_t size, const OutlineFont* font);
std::int32_t outl_DeviceToFontX(std::int32_t dx, std::int32_t dy, std::int32_t size,
                                const OutlineFont* font);
std::int32_t outl_DeviceToFontY(std::int32_t dx, std::int32_t dy, std::int32_t size,
                                const OutlineFont* font);

Point* outl_RunGlyphProgram(std::int32_t x, std::int32_t y, std::int32_t size, int code,
                            OutlineFont* font);
int outl_EmitPoint(double x, double y, OutlineFont* font);
int outl_FlattenCurve(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
                      std::int32_t ox, std::int32_t oy, std::int32_t depth, std::int32_t size,
                      OutlineFont* font);
std::int32_t outl_SnapToZone(std::int32_t y, const OutlineFont* font);
int outl_MarkStemPoints(OutlineFont* font);
int outl_ComputeStemPositions(std::int32_t size, OutlineFont* font);
std::int32_t outl_ClassifyXExtremum(std::int32_t x0, std::int32_t y0, std::int32_t x3,
                                    std::int32_t y3, std::int32_t xn, std::int32_t yn);
std::int32_t outl_ClassifyYExtremum(std::int32_t x0, std::int32_t y0, std::int32_t x3,
                                    std::int32_t y3, std::int32_t xn, std::int32_t yn);
