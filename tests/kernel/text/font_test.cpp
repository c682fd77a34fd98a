/*
 * Exercises the font layer from name lookup to glyph unloading. Requested names are mapped to
 * canonical names and numbers, fonts are created from them, and a cache hands the same font out
 * again under either name. Reference counts run through the cache, font and stroke set tests,
 * several of which set a count by hand to reach one branch. The folder tests write small glyph
 * files into temporary folders, load them by rendering or by font_LoadGlyphs, and then check what
 * a folder change or an unload leaves behind.
 */
#include "kernel/text/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "kernel/services/path.h"
#include "kernel/services/str.h"
#include "kernel/text/font_render.h"
#include "kernel/text/hershey.h"
#include "tests/kernel/text/font_files.h"
#include "tests/support/support.h"

namespace {

// Order matters: the entry at index i must have font number i + 1. HERSHEY:COMPLEX_ROMAN is at
// index 5, hence the number 6 expected in the creation test.
const char* const kStrokeNames[] = {
    "HERSHEY:CARTOGRAPHIC_ROMAN", "HERSHEY:CARTOGRAPHIC_GREEK", "HERSHEY:SIMPLEX_ROMAN",
    "HERSHEY:SIMPLEX_GREEK",      "HERSHEY:SIMPLEX_SCRIPT",     "HERSHEY:COMPLEX_ROMAN",
    "HERSHEY:COMPLEX_GREEK",      "HERSHEY:COMPLEX_SCRIPT",     "HERSHEY:COMPLEX_ITALIC",
    "HERSHEY:COMPLEX_CYRILLIC",   "HERSHEY:DUPLEX_ROMAN",       "HERSHEY:TRIPLEX_ROMAN",
    "HERSHEY:TRIPLEX_ITALIC",     "HERSHEY:GOTHIC_GERMAN",      "HERSHEY:GOTHIC_ENGLISH",
    "HERSHEY:GOTHIC_ITALIA",
};
// Order matters here too, with numbers starting at 50: Times Bold at index 9 is 59, and OCRB at
// index 17 is 67.
const char* const kOutlineNames[] = {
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

TEST(FontNames, TableNamesMapToTheirNumbers) {
    // The bound is written out, so it has to change together with the array; a name added without
    // it would go unchecked. The same holds for the 18 below.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(font_Number(kStrokeNames[i]), i + 1) << kStrokeNames[i];
        EXPECT_STREQ(font_CanonicalName(kStrokeNames[i]), kStrokeNames[i]);
    }
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(font_Number(kOutlineNames[i]), i + 50) << kOutlineNames[i];
        EXPECT_STREQ(font_CanonicalName(kOutlineNames[i]), kOutlineNames[i]);
    }
    // A null name gets 0, the same number as a name outside the tables, while its canonical name
    // stays null instead of becoming an empty string.
    EXPECT_EQ(font_Number(nullptr), 0);
    EXPECT_EQ(font_CanonicalName(nullptr), nullptr);
}

// One requested name with the canonical name and number it must lead to. A number of 0 means the
// name matched no table entry, and the name then comes back unchanged.
struct CanonicalCase {
    const char* requested;
    const char* canonical;
    int number;
};

// An exact table name wins before any style search, so "Courier Bold Italic" keeps 53 although it
// contains "bold". Otherwise the family is found whatever the letter case and a style is added if
// the family has it: "SymbolItalic" stays Symbol, 62. Stroke names get no such leniency:
// "HERSHEY:complex_roman" differs from a table name only in case and still ends with 0.
const CanonicalCase kCanonicalCases[] = {
    {"Helvetica-BoldOblique", "Helvetica Bold", 55},
    {"TIMES-ITALIC", "Times Italic", 60},
    {"Times-BItalic", "Times Bold Italic", 61},
    {"Arial", "Arial", 0},
    {"Courier Bold Italic", "Courier Bold Italic", 53},
    // "bold" is looked for first, so a name with both styles is bold only.
    {"courier bolditalic", "Courier Bold", 51},
    {"HERSHEY:complex_roman", "HERSHEY:complex_roman", 0},
    {"helvetica narrow", "Helvetica", 54},
    {"Franklin Gothic Heavy", "Franklin Bold", 64},
    {"SymbolItalic", "Symbol", 62},
    {"Times New Roman", "Times", 58},
    {"", "", 0},
};

class CanonicalName : public ::testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalName, FamilyHintAndStyle) {
    const CanonicalCase& c = GetParam();
    EXPECT_STREQ(font_CanonicalName(c.requested), c.canonical);
    // Creation must succeed for unknown names as well: "Arial" gives a usable object with number
    // 0, not null.
    Font* font = font_Create(c.requested);
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font_GetName(font), c.canonical);
    EXPECT_EQ(font->fontNumber, c.number);
    font_Release(font);
}

INSTANTIATE_TEST_SUITE_P(Table, CanonicalName, ::testing::ValuesIn(kCanonicalCases));

TEST(FontCreate, StrokeAndOutlineFonts) {
    // Must come before font_Create, which builds the font folder from this variable at creation
    // time.
    qvtest::ScopedEnv home("QVHOME", "/opt/qv");
    Font* stroke = font_Create("HERSHEY:COMPLEX_ROMAN");
    ASSERT_NE(stroke, nullptr);
    EXPECT_EQ(stroke->kind, OBJ_FONT);
    EXPECT_EQ(stroke->name, nullptr);
    EXPECT_NE(stroke->destroy, nullptr);
    EXPECT_EQ(stroke->fontNumber, 6);
    EXPECT_EQ(stroke->fontKind, FONT_STROKE);
    EXPECT_EQ(font_HasFilledGlyphs(stroke), 0);
    EXPECT_EQ(font_MeasuresByGlyphs(stroke), 0);
    EXPECT_EQ(stroke->outlineFileName, nullptr);
    // A new font starts at 0; it is font_Find that raises the count to 1 for the cache.
    EXPECT_EQ(stroke->refCount, 0);
    EXPECT_EQ(stroke->punctuationStyle, -1);
    // Creation loads no stroke glyphs; the set pointer is filled in later by font_LoadGlyphs.
    EXPECT_EQ(stroke->upperSet, nullptr);
    EXPECT_EQ(list_Count(stroke->aliases), 0);
    const std::string fonts =
        std::string("/opt/qv") + PATH_SEPARATOR + "data" + PATH_SEPARATOR + "fonts";
    EXPECT_STREQ(stroke->fontFolder, fonts.c_str());
    std::int32_t m[8];
    font_GetMetrics(stroke, &m[0], &m[1], &m[2], &m[3], &m[4], &m[5], &m[6], &m[7]);
    const std::int32_t expected[8] = {-16, -12, 0, 9, 16, -16, 0, 16};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m[i], expected[i]) << i;

    Font* outline = font_Create("Times Bold");
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->fontKind, FONT_OUTLINE);
    EXPECT_EQ(font_HasFilledGlyphs(outline), 1);
    EXPECT_EQ(font_MeasuresByGlyphs(outline), 1);
    ASSERT_NE(outline->outlineFileName, nullptr);
    // 59 is 50 plus the index of Times Bold in kOutlineNames.
    EXPECT_STREQ(outline->outlineFileName, font_LookupOutlineFile(59));

    // OCRB is an outline font without a file: it loads nothing and draws nothing.
    Font* ocrb = font_Create("OCRB");
    ASSERT_NE(ocrb, nullptr);
    EXPECT_EQ(ocrb->fontNumber, 67);
    EXPECT_EQ(ocrb->fontKind, FONT_OUTLINE);
    EXPECT_EQ(ocrb->outlineFileName, nullptr);
    // The starting values are ones the call would not produce here, so they show what was written:
    // the count must be set to 0, while both advances must be left as they were.
    std::int32_t count = -1;
    double advX = 7.0, advY = 8.0;
    EXPECT_EQ(font_RenderText(ocrb, 'A', &count, 0, 0, 0, 0, 0, 0, 32, &advX, &advY, 1), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(advX, 7.0);
    EXPECT_EQ(advY, 8.0);

    font_Release(stroke);
    font_Release(outline);
    font_Release(ocrb);
}

TEST(FontCreate, WithoutHomeFolderTheFontHasNoFolder) {
    qvtest::ScopedEnv home("QVHOME", nullptr);
    Font* font = font_Create("Courier");
    ASSERT_NE(font, nullptr);
    // Only the folder is missing; creating the font still succeeds.
    EXPECT_EQ(font->fontFolder, nullptr);
    font_Release(font);
}

TEST(FontOutlineFileName, SeventeenShortNames) {
    std::set<std::string> names;
    // These are the outline numbers that have a file, 50 to 66. OCRB, 67, is left out and is
    // checked for null below.
    for (int n = 50; n <= 66; ++n) {
        char* name = font_OutlineFileName(n, 0);
        ASSERT_NE(name, nullptr) << n;
        const char* dot = std::strchr(name, '.');
        ASSERT_NE(dot, nullptr) << name;
        // Names keep to the 8.3 form: at most eight characters before the first dot and exactly
        // three after it.
        EXPECT_LE(dot - name, 8) << name;
        EXPECT_EQ(std::strlen(dot + 1), 3u) << name;
        // The set copies the text, so the caller can free its own string right after.
        names.insert(name);
        str_Free(name);
    }
    // Two fonts sharing a file name would collapse into one entry and make this smaller than 17.
    EXPECT_EQ(names.size(), 17u);
    // Both ends of the stroke range, the gap just below 50, OCRB and the first number past the
    // table.
    for (int n : {0, 1, 16, 49, 67, 68})
        EXPECT_EQ(font_OutlineFileName(n, 0), nullptr) << n;
}

TEST(FontCache, FindReturnsTheCachedFont) {
    FontCache* cache = font_CreateCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->refCount, 0);
    Font* a = font_Find(cache, "HERSHEY:COMPLEX_ROMAN");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(font_Find(cache, "HERSHEY:COMPLEX_ROMAN"), a);
    // Still 1 after two lookups: the reference belongs to the cache, and font_Find does not add
    // one per caller. Code that keeps the font beyond the cache's life needs its own count.
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(list_Count(cache->fonts), 1);

    // A name that is not canonical is kept as the font's alias, so asking again finds it.
    Font* b = font_Find(cache, "Helvetica-BoldOblique");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(font_GetName(b), "Helvetica Bold");
    EXPECT_EQ(font_HasAlias(b, "Helvetica-BoldOblique"), 1);
    EXPECT_EQ(font_FindByAlias(cache, "Helvetica-BoldOblique"), b);
    EXPECT_EQ(font_Find(cache, "Helvetica-BoldOblique"), b);
    EXPECT_EQ(font_Find(cache, "Helvetica Bold"), b);
    // Three lookups under two spellings added one font, so with the stroke font there are two.
    EXPECT_EQ(list_Count(cache->fonts), 2);

    EXPECT_EQ(font_Find(nullptr, "Times"), nullptr);
    EXPECT_EQ(font_Find(cache, nullptr), nullptr);
    EXPECT_EQ(font_ReleaseCache(cache), 0);
}

TEST(FontCache, ReleaseCountsDownBeforeFreeing) {
    FontCache* cache = font_CreateCache();
    ASSERT_NE(cache, nullptr);
    // Stands for two holders of the cache. The first release returns 1 and leaves the font list
    // alone; the second returns 0, after which neither cache nor font may be touched.
    cache->refCount = 2;
    Font* font = font_Find(cache, "Times");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font_ReleaseCache(cache), 1);
    EXPECT_EQ(list_Count(cache->fonts), 1);
    EXPECT_EQ(font->refCount, 1);
    EXPECT_EQ(font_ReleaseCache(cache), 0);  // frees the cache and its font
    // Null gives -1, which keeps it apart from the 0 of a cache that was really freed.
    EXPECT_EQ(font_ReleaseCache(nullptr), -1);
}

TEST(FontCache, RemoveKeepsTheFontAndReleaseFreesAtZero) {
    FontCache* cache = font_CreateCache();
    Font* font = font_Find(cache, "Symbol");
    ASSERT_NE(font, nullptr);
    font->refCount = 2;  // held by the cache and by someone else
    // Removal only unlinks the font and does not lower its count. The count is still 2 here and
    // after the cache is gone, so the first font_Release below leaves 1 and the second frees the
    // font.
    font_RemoveFromCache(cache, font);
    EXPECT_EQ(list_Count(cache->fonts), 0);
    font_ReleaseCache(cache);
    font_Release(font);
    EXPECT_EQ(font->refCount, 1);
    font_Release(font);  // the last holder frees it
    EXPECT_EQ(font_Release(nullptr), 0);
}

TEST(FontCache, DestroySlotsReleaseThroughTheHeader) {
    FontCache* cache = font_CreateCache();
    // The font now belongs to the cache and goes with it, which is why the test does not release
    // it separately.
    font_AddToCache(cache, font_Create("Courier"));
    EXPECT_EQ(cache->destroy(cache), 0);
    Font* font = font_Create("Times");
    EXPECT_EQ(obj_Destroy(font), 0);
}

// Writes the character code through the context, which must therefore point to an int that
// outlives the hook's use.
int recordingHook(Font*, int ch, double, int, int, int, int, double, double, double, double* advX,
                  double*, void* context) {
    *static_cast<int*>(context) = ch;
    *advX = 5.0;
    return 0;
}

TEST(FontFlags, HookNativeAndDeviceFontFlag) {
    Font* font = font_Create("Times");
    EXPECT_EQ(font_HasDrawHook(font), 0);
    int seen = 0;
    font_SetDrawHook(font, recordingHook, &seen);
    EXPECT_EQ(font_HasDrawHook(font), 1);
    EXPECT_EQ(font_IsNative(font), 0);
    // Changing the kind alone flips both answers, so a font is not reported as hooked and native
    // at once.
    font->fontKind = FONT_NATIVE;
    EXPECT_EQ(font_HasDrawHook(font), 0);
    EXPECT_EQ(font_IsNative(font), 1);
    font->fontKind = FONT_OUTLINE;
    EXPECT_EQ(font->deviceFontFlag, 0);
    font_SetNoDeviceFont(font, 1);
    EXPECT_EQ(font->deviceFontFlag, 1);
    // These queries share one signature and must each answer 0 for a null font.
    for (int (*f)(const Font*) :
         {font_HasDrawHook, font_IsNative, font_HasFilledGlyphs, font_MeasuresByGlyphs})
        EXPECT_EQ(f(nullptr), 0);
    EXPECT_EQ(font_GetName(nullptr), nullptr);
    EXPECT_EQ(font_SetFontDir(nullptr, "/x"), 0);
    EXPECT_EQ(font_GetMetrics(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr),
              0);
    font_Release(font);
}

TEST(FontDir, SameFolderKeepsGlyphsAnotherReloads) {
    qvtest::TempDir first, second;
    fonttest::OutlineSpec shape;
    // Both folders get the same file name and the same shape; only the width differs, 500 against
    // 700, so the width tells which folder a glyph came from.
    shape.glyphs = {{'A', 500, {'m', 0, 0, 'd', 100, 0, 'd', 100, 100}}};
    qvtest::writeFile(first.file(font_LookupOutlineFile(54)), fonttest::outlineFile(shape));
    shape.glyphs[0].width = 700;
    qvtest::writeFile(second.file(font_LookupOutlineFile(54)), fonttest::outlineFile(shape));

    Font* font = font_Create("Helvetica");
    font_SetFontDir(font, first.path().c_str());
    double advX = 0, advY = 0;
    // Rendering is what loads the outline file; until then there is no outlineFont to inspect.
    font_RenderTextHooked(font, 'A', 0, 0, 0, 0, 0, 0, 1000, &advX, &advY, 1, 1);
    OutlineFont* loaded = font->outlineFont;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->glyphs[0].width, 500);

    // Setting the same path again must keep the loaded glyphs, so the pointer is compared and not
    // just the width.
    font_SetFontDir(font, first.path().c_str());
    EXPECT_EQ(font->outlineFont, loaded);

    // A different path drops the glyphs at once, so the pointer in loaded must not be used from
    // here on. The next rendering reads the new folder.
    font_SetFontDir(font, second.path().c_str());
    EXPECT_EQ(font->outlineFont, nullptr);
    EXPECT_STREQ(font->fontFolder, second.path().c_str());
    font_RenderTextHooked(font, 'A', 0, 0, 0, 0, 0, 0, 1000, &advX, &advY, 1, 1);
    ASSERT_NE(font->outlineFont, nullptr);
    EXPECT_EQ(font->outlineFont->glyphs[0].width, 700);

    font_SetFontDir(font, nullptr);
    EXPECT_EQ(font->fontFolder, nullptr);
    EXPECT_EQ(font->outlineFont, nullptr);
    font_Release(font);
}

class FontUnload : public fonttest::StrokeSetsTest {};

TEST_F(FontUnload, DropsSetReferencesNeverBelowZero) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir.file(HERSHEY_FILE_NAMES[HS_SIMPLEX_ROMAN_UPPER]),
                      fonttest::codedStrokeFile(26, 0));
    Font* a = font_Create("HERSHEY:SIMPLEX_ROMAN");
    Font* b = font_Create("HERSHEY:SIMPLEX_ROMAN");
    font_SetFontDir(a, dir.path().c_str());
    font_SetFontDir(b, dir.path().c_str());
    font_LoadGlyphs(a);
    font_LoadGlyphs(b);
    // The set is shared: both fonts point to this one object and each holds one reference, hence
    // the count of 2.
    StrokeGlyphSet* upper = hershey_GetSet(HS_SIMPLEX_ROMAN_UPPER);
    EXPECT_EQ(a->upperSet, upper);
    EXPECT_EQ(upper->refCount, 2);
    EXPECT_NE(a->punctuationMap, nullptr);
    font_UnloadGlyphs(a);
    EXPECT_EQ(upper->refCount, 1);
    EXPECT_EQ(a->upperSet, nullptr);
    EXPECT_EQ(a->punctuationMap, nullptr);
    EXPECT_EQ(a->punctuationCount, 0);
    // Forces the count to 0 while b still points to the set, so unloading b would reach -1 if the
    // decrement had no lower limit.
    upper->refCount = 0;
    font_UnloadGlyphs(b);
    EXPECT_EQ(upper->refCount, 0);
    font_Release(a);
    font_Release(b);
}

}  // namespace
