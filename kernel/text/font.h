// Fonts asked for by name: canonical names and font numbers, the font record with its folder,
// glyph data and device draw hook, and the font cache that one document's text shares.
#pragma once

#include <cstdint>

#include "kernel/services/list.h"
#include "kernel/services/object.h"

struct StrokeGlyphSet;
struct OutlineFont;
struct Font;

enum FontKind : std::int32_t { FONT_STROKE = 1, FONT_OUTLINE = 2, FONT_NATIVE = 3 };

// Font numbers: 1 to 16 stroke, 50 to 67 outline, 0 for a name in neither table.
constexpr std::int32_t FONT_FIRST_STROKE = 1;
constexpr std::int32_t FONT_LAST_STROKE = 16;
constexpr std::int32_t FONT_FIRST_OUTLINE = 50;
constexpr std::int32_t FONT_LAST_OUTLINE = 67;
// Numbers 50 to 66 have an outline font file; 67 has none.
constexpr std::int32_t FONT_LAST_OUTLINE_FILE = 66;

// hook(font, ch, angle, p4, p5, kerning, path, width, height, expansion, &advX, &advY, context):
// 0 when the device drew (or measured) the character.
using FontDrawHook = int (*)(Font* font, int ch, double angle, int p4, int p5, int kerning,
                             int path, double width, double height, double expansion, double* advX,
                             double* advY, void* context);

// One entry of a font's punctuation map; the map ends with an entry whose index is -1.
struct PunctuationEntry {
    std::int32_t ch = 0;
    std::int32_t index = -1;
};

struct Font : ObjectHeader {
    char* canonicalName = nullptr;
    std::int32_t fontNumber = 0;
    // top, cap line, middle, baseline, bottom, left, centre, right (stroke units, y down).
    std::int16_t cellMetrics[8] = {-16, -12, 0, 9, 16, -16, 0, 16};
    StrokeGlyphSet* upperSet = nullptr;
    StrokeGlyphSet* lowerSet = nullptr;
    StrokeGlyphSet* numeralSet = nullptr;
    std::int32_t punctuationStyle = -1;
    std::int32_t fontKind = FONT_STROKE;
    OutlineFont* outlineFont = nullptr;
    PunctuationEntry* punctuationMap = nullptr;
    std::int32_t punctuationCount = 0;
    List* aliases = nullptr;
    std::int32_t filledGlyphs = 0;
    std::int32_t measureGlyphs = 0;
    char* outlineFileName = nullptr;
    std::int32_t refCount = 0;
    char* fontFolder = nullptr;
    std::int32_t deviceFontFlag = 0;
    FontDrawHook drawHook = nullptr;
    void* drawHookContext = nullptr;
};

struct FontCache : ObjectHeader {
    std::int32_t refCount = 0;
    List* fonts = nullptr;
};

Font* font_Create(const char* name);
int font_Release(Font* font);

FontCache* font_CreateCache();
int font_ReleaseCache(FontCache* cache);
int font_AddToCache(FontCache* cache, Font* font);
int font_RemoveFromCache(FontCache* cache, Font* font);
Font* font_Find(FontCache* cache, const char* name);
Font* font_FindByName(FontCache* cache, const char* name);
Font* font_FindByAlias(FontCache* cache, const char* name);
int font_HasAlias(const Font* font, const char* name);

// Either one of the table names (static) or the name passed in.
const char* font_CanonicalName(const char* name);
std::int32_t font_Number(const char* name);

int font_GetMetrics(const Font* font, std::int32_t* top, std::int32_t* cap, std::int32_t* mid,
                    std::int32_t* base, std::int32_t* bottom, std::int32_t* left,
                    std::int32_t* centre, std::int32_t* right);
const char* font_GetName(const Font* font);
int font_HasFilledGlyphs(const Font* font);
int font_MeasuresByGlyphs(const Font* font);
int font_SetFontDir(Font* font, const char* folder);
int font_SetNoDeviceFont(Font* font, int flag);
int font_SetDrawHook(Font* font, FontDrawHook hook, void* context);
int font_HasDrawHook(const Font* font);
int font_IsNative(const Font* font);
int font_LoadGlyphs(Font* font);
int font_UnloadGlyphs(Font* font);

// A new copy of the outline font file name of numbers 50 to 66, null otherwise.
char* font_OutlineFileName(std::int32_t number, int ignored);
const char* font_LookupOutlineFile(std::int32_t number);
