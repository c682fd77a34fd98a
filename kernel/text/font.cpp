/*
 * Turns a requested font name into a shared Font record and keeps those records in a
 * reference-counted cache. A lookup tries canonical names, then aliases, and only then builds a
 * font, whose canonical name gives its number, and the number decides between stroke and outline.
 * Creation loads no glyphs: the renderers ask for them on first need, and unloading or changing
 * the folder puts the font back in that state. Stroke glyph sets belong to a table shared by all
 * fonts, so a font only counts its use of them, while its strings, aliases and punctuation map are
 * its own.
 */
#include "kernel/text/font.h"

#include <initializer_list>
#include <new>

#include "kernel/services/memory.h"
#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/text/hershey.h"
#include "kernel/text/outline_font.h"

namespace {

// The position plus 1 is the font number, which also picks the row of kStyles in hershey.cpp. The
// assertion below checks only the number of names, so their order has to be kept by hand.
constexpr const char* kStrokeNames[] = {
    "HERSHEY:CARTOGRAPHIC_ROMAN", "HERSHEY:CARTOGRAPHIC_GREEK", "HERSHEY:SIMPLEX_ROMAN",
    "HERSHEY:SIMPLEX_GREEK",      "HERSHEY:SIMPLEX_SCRIPT",     "HERSHEY:COMPLEX_ROMAN",
    "HERSHEY:COMPLEX_GREEK",      "HERSHEY:COMPLEX_SCRIPT",     "HERSHEY:COMPLEX_ITALIC",
    "HERSHEY:COMPLEX_CYRILLIC",   "HERSHEY:DUPLEX_ROMAN",       "HERSHEY:TRIPLEX_ROMAN",
    "HERSHEY:TRIPLEX_ITALIC",     "HERSHEY:GOTHIC_GERMAN",      "HERSHEY:GOTHIC_ENGLISH",
    "HERSHEY:GOTHIC_ITALIA",
};
static_assert(sizeof kStrokeNames / sizeof *kStrokeNames == FONT_LAST_STROKE);

// The position plus 50 is the font number. Each styled family takes four places in the order
// regular, bold, italic, bold italic, because font_CanonicalName adds a Style to the family's
// first position.
constexpr const char* kOutlineNames[] = {
    "Courier",
    "Courier Bold",
    "Courier Italic",
    "Courier Bold Italic",
    "Helvetica",
    "Helvetica Bold",
    "Helvetica Italic",
    "Helvetica Bold Italic",
    "Times",
    "Times Bold",
    "Times Italic",
    "Times Bold Italic",
    "Symbol",
    "Franklin",
    "Franklin Bold",
    "Franklin Italic",
    "Franklin Bold Italic",
    "OCRB",
};
static_assert(sizeof kOutlineNames / sizeof *kOutlineNames ==
              FONT_LAST_OUTLINE - FONT_FIRST_OUTLINE + 1);

// Outline font files of numbers 50 to 66.
constexpr const char* kOutlineFiles[] = {
    "cour.ofn",   "courb.ofn",  "couri.ofn",  "courbi.ofn", "helv.ofn",    "helvb.ofn",
    "helvi.ofn",  "helvbi.ofn", "times.ofn",  "timesb.ofn", "timesi.ofn",  "timesbi.ofn",
    "symbol.ofn", "frank.ofn",  "frankb.ofn", "franki.ofn", "frankbi.ofn",
};
static_assert(sizeof kOutlineFiles / sizeof *kOutlineFiles ==
              FONT_LAST_OUTLINE_FILE - FONT_FIRST_OUTLINE + 1);

// Family hints in the order they are tried, with the table position of each family's first
// (regular) face; Symbol has a single face.
struct FamilyHint {
    // Must be in lower case, as it is searched for in a lowered copy of the name.
    const char* hint;
    int first;
    // False keeps the style from being added: Symbol at 12 plus BOLD would land on Franklin at 13.
    bool styled;
};
constexpr FamilyHint kFamilies[] = {
    {"cou", 0, true}, {"helv", 4, true}, {"tim", 8, true}, {"sym", 12, false}, {"frank", 13, true},
};

// The values are offsets from a family's regular face in kOutlineNames, not flags.
enum Style { REGULAR = 0, BOLD = 1, ITALIC = 2, BOLD_ITALIC = 3 };

// Answers the first match in list order, or null. The pointer is borrowed: the font's count is not
// raised.
Font* firstMatch(FontCache* cache, const char* name, bool byAlias) {
    if (!cache || !name) return nullptr;
    for (ListNode* node = cache->fonts ? cache->fonts->head : nullptr; node; node = node->next) {
        auto* font = static_cast<Font*>(node->item);
        if (byAlias ? font_HasAlias(font, name) != 0 : str_Compare(font->canonicalName, name) == 0)
            return font;
    }
    return nullptr;
}

// The list holds plain char pointers, so each string is freed here. The pointer is taken from the
// node before list_Remove, since the node cannot be relied on afterwards.
void freeAliases(Font* font) {
    if (!font->aliases) return;
    while (ListNode* node = font->aliases->head) {
        char* alias = static_cast<char*>(node->item);
        list_Remove(alias, font->aliases);
        str_Free(alias);
    }
    list_Free(font->aliases);
    font->aliases = nullptr;
}

}  // namespace

// Exact table names are tried first, so "Courier Bold Italic" keeps its own face instead of going
// through the looser word search below. A name with no known family comes back as the caller's own
// pointer, so the result lives only as long as that argument.
const char* font_CanonicalName(const char* name) {
    if (!name) return nullptr;
    for (const char* table : kStrokeNames)
        if (str_Compare(table, name) == 0) return table;
    for (const char* table : kOutlineNames)
        if (str_Compare(table, name) == 0) return table;

    char* lower = str_Dup(name);
    // Without memory for the copy the name is treated as unknown rather than as an error.
    if (!lower) return name;
    str_ToLower(lower);
    const FamilyHint* family = nullptr;
    // The first hint found wins, so the order of kFamilies settles a name that contains two of
    // them.
    for (const FamilyHint& f : kFamilies) {
        if (str_Find(lower, f.hint)) {
            family = &f;
            break;
        }
    }
    int style = REGULAR;
    // The order matters: "bitalic" contains "italic" and has to be tested before it.
    if (str_Find(lower, "bold") || str_Find(lower, "heavy"))
        style = BOLD;
    else if (str_Find(lower, "bitalic"))
        style = BOLD_ITALIC;
    else if (str_Find(lower, "italic"))
        style = ITALIC;
    str_Free(lower);
    if (!family) return name;
    // For "Times BItalic" the family starts at 8 and the style is 3, so entry 11, "Times Bold
    // Italic", is answered.
    return kOutlineNames[family->first + (family->styled ? style : 0)];
}

// Expects a canonical name. "Times" at position 8 gives 58, and a null or unlisted name gives 0.
std::int32_t font_Number(const char* name) {
    if (!name) return 0;
    for (std::int32_t i = 0; i < FONT_LAST_STROKE; ++i)
        if (str_Compare(kStrokeNames[i], name) == 0) return i + FONT_FIRST_STROKE;
    for (std::int32_t i = 0; i <= FONT_LAST_OUTLINE - FONT_FIRST_OUTLINE; ++i)
        if (str_Compare(kOutlineNames[i], name) == 0) return i + FONT_FIRST_OUTLINE;
    return 0;
}

// Number 67 is a valid outline font but gets null here, as the file table stops at 66.
const char* font_LookupOutlineFile(std::int32_t number) {
    if (number < FONT_FIRST_OUTLINE || number > FONT_LAST_OUTLINE_FILE) return nullptr;
    return kOutlineFiles[number - FONT_FIRST_OUTLINE];
}

char* font_OutlineFileName(std::int32_t number, int /*ignored*/) {
    const char* name = font_LookupOutlineFile(number);
    return name ? str_Dup(name) : nullptr;
}

// The new font has a count of 0: it belongs to the caller until font_AddToCache counts the cache
// as a holder. Its glyphs are not loaded yet.
Font* font_Create(const char* name) {
    void* memory = mem_Alloc(sizeof(Font));
    if (!memory) return nullptr;
    Font* font = new (memory) Font{};
    font->kind = OBJ_FONT;
    font->destroy = obj_DestroyThunk<Font, &font_Release>;
    font->canonicalName = str_Dup(font_CanonicalName(name));
    font->aliases = list_Create();
    // A half-built font can go through font_Release because its members start out null and its
    // count is 0. A missing canonical name is a failure only when a name was given.
    if ((name && !font->canonicalName) || !font->aliases) {
        font_Release(font);
        return nullptr;
    }
    font->fontNumber = font_Number(font->canonicalName);
    // Number 0, an unknown name, falls on the stroke side, where hershey_StyleFor gives it the
    // complex roman sets.
    if (font->fontNumber >= FONT_FIRST_OUTLINE) {
        font->fontKind = FONT_OUTLINE;
        font->filledGlyphs = 1;
        font->measureGlyphs = 1;
        font->outlineFileName = font_OutlineFileName(font->fontNumber, 0);
        // A missing file name is an error only for numbers that have one, so that 67 can still be
        // created.
        if (font_LookupOutlineFile(font->fontNumber) && !font->outlineFileName) {
            font_Release(font);
            return nullptr;
        }
    } else {
        font->fontKind = FONT_STROKE;
    }
    font->fontFolder = path_GetFontFolder();
    return font;
}

// Destroys the font when the count is 0 or drops to 0, so a font that was never cached is freed by
// a single call. With a count of 2 the call only lowers it to 1.
int font_Release(Font* font) {
    if (!font) return 0;
    if (font->refCount != 0) --font->refCount;
    if (font->refCount > 0) return 0;
    str_Free(font->canonicalName);
    str_Free(font->outlineFileName);
    freeAliases(font);
    font_UnloadGlyphs(font);
    str_Free(font->fontFolder);
    font->~Font();
    mem_Free(font);
    return 0;
}

FontCache* font_CreateCache() {
    void* memory = mem_Alloc(sizeof(FontCache));
    if (!memory) return nullptr;
    FontCache* cache = new (memory) FontCache{};
    cache->destroy = obj_DestroyThunk<FontCache, &font_ReleaseCache>;
    cache->fonts = list_Create();
    if (!cache->fonts) {
        cache->~FontCache();
        mem_Free(cache);
        return nullptr;
    }
    return cache;
}

// The count is lowered without a test for 0, so a cache nobody retained goes from 0 to -1 and is
// destroyed. A positive result is the number of holders left.
int font_ReleaseCache(FontCache* cache) {
    if (!cache) return -1;
    --cache->refCount;
    if (cache->refCount > 0) return cache->refCount;
    if (cache->fonts) {
        // Gives up only the cache's own reference, so a font that is also held elsewhere outlives
        // the cache.
        while (ListNode* node = cache->fonts->head) {
            auto* font = static_cast<Font*>(node->item);
            list_Remove(font, cache->fonts);
            font_Release(font);
        }
        list_Free(cache->fonts);
    }
    cache->~FontCache();
    mem_Free(cache);
    return 0;
}

// The count rises only when the append succeeded, which keeps it in step with the single release
// per listed font in font_ReleaseCache.
int font_AddToCache(FontCache* cache, Font* font) {
    if (!cache || !font) return 0;
    if (list_Append(font, cache->fonts)) ++font->refCount;
    return 0;
}

int font_RemoveFromCache(FontCache* cache, Font* font) {
    if (cache && font) list_Remove(font, cache->fonts);
    return 0;
}

Font* font_FindByName(FontCache* cache, const char* name) {
    return firstMatch(cache, name, false);
}

Font* font_FindByAlias(FontCache* cache, const char* name) {
    return firstMatch(cache, name, true);
}

int font_HasAlias(const Font* font, const char* name) {
    if (!font || !name || !font->aliases) return 0;
    for (const ListNode* node = font->aliases->head; node; node = node->next)
        if (str_Compare(static_cast<const char*>(node->item), name) == 0) return 1;
    return 0;
}

// Answers a borrowed pointer; a caller that keeps the font must count itself. Asking an empty
// cache for "helv" creates "Helvetica" with the alias "helv", and the next request for "helv"
// stops at the alias search.
Font* font_Find(FontCache* cache, const char* name) {
    if (!cache || !name) return nullptr;
    if (Font* font = font_FindByName(cache, name)) return font;
    if (Font* font = font_FindByAlias(cache, name)) return font;
    Font* font = font_Create(name);
    if (!font) return nullptr;
    // A name that is not itself canonical is kept as an alias, so that asking for it again
    // finds this font instead of making another.
    if (str_Compare(font->canonicalName, name) != 0) {
        // Failing to store the alias is not fatal: the font is still usable.
        char* alias = str_Dup(name);
        if (alias && !list_Append(alias, font->aliases)) str_Free(alias);
    }
    font_AddToCache(cache, font);
    return font;
}

int font_GetMetrics(const Font* font, std::int32_t* top, std::int32_t* cap, std::int32_t* mid,
                    std::int32_t* base, std::int32_t* bottom, std::int32_t* left,
                    std::int32_t* centre, std::int32_t* right) {
    if (!font) return 0;
    // This order has to match cellMetrics. A null pointer skips that value.
    std::int32_t* out[] = {top, cap, mid, base, bottom, left, centre, right};
    for (int i = 0; i < 8; ++i)
        if (out[i]) *out[i] = font->cellMetrics[i];
    return 0;
}

const char* font_GetName(const Font* font) {
    return font ? font->canonicalName : nullptr;
}

int font_HasFilledGlyphs(const Font* font) {
    return font ? font->filledGlyphs : 0;
}

int font_MeasuresByGlyphs(const Font* font) {
    return font ? font->measureGlyphs : 0;
}

int font_SetFontDir(Font* font, const char* folder) {
    if (!font) return 0;
    if (folder && font->fontFolder && str_Compare(folder, font->fontFolder) == 0) return 0;
    // The copy is made before the old folder is freed, so a failed allocation leaves the font as
    // it was.
    char* copy = str_Dup(folder);
    if (folder && !copy) return 0;
    str_Free(font->fontFolder);
    font->fontFolder = copy;
    // The loaded glyphs came from the old folder; dropping them makes the next stroke rendering
    // load again.
    font_UnloadGlyphs(font);
    return 0;
}

int font_SetNoDeviceFont(Font* font, int flag) {
    if (font) font->deviceFontFlag = flag;
    return 0;
}

int font_SetDrawHook(Font* font, FontDrawHook hook, void* context) {
    if (!font) return 0;
    font->drawHook = hook;
    font->drawHookContext = context;
    return 0;
}

int font_HasDrawHook(const Font* font) {
    return font && font->drawHook && font->fontKind != FONT_NATIVE ? 1 : 0;
}

int font_IsNative(const Font* font) {
    return font && font->fontKind == FONT_NATIVE ? 1 : 0;
}

int font_LoadGlyphs(Font* font) {
    if (!font) return 0;
    if (font->fontKind == FONT_STROKE) return hershey_LoadStyle(font);
    if (font->fontKind == FONT_OUTLINE) return outl_LoadFontFile(font);
    return 0;
}

// Lowers the use counts of the shared stroke sets without freeing their glyphs, but destroys the
// map and the outline font, which are this font's own. The null upperSet left behind is what tells
// font_RenderStrokeChar to load again.
int font_UnloadGlyphs(Font* font) {
    if (!font) return 0;
    for (StrokeGlyphSet** set : {&font->upperSet, &font->lowerSet, &font->numeralSet}) {
        if (*set && (*set)->refCount != 0) --(*set)->refCount;
        *set = nullptr;
    }
    mem_Free(font->punctuationMap);
    font->punctuationMap = nullptr;
    font->punctuationCount = 0;
    outl_DestroyFont(font->outlineFont);
    font->outlineFont = nullptr;
    return 0;
}
