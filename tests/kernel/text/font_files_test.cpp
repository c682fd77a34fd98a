// The font files that the build makes (tools/), read back through the readers: every file
// loads, glyphs come out as they were drawn, and outline advances and extents match the
// Liberation fonts they were derived from, measured independently with FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/services/memory.h"
#include "kernel/text/font.h"
#include "kernel/text/font_render.h"
#include "kernel/text/hershey.h"
#include "kernel/text/outline_font.h"
#include "tests/kernel/text/font_files.h"
#include "tests/support/support.h"

namespace {

// The fonts under this folder must already have been built; nothing in these tests makes them.
const std::string kHome = QV_BUILD_HOME;

// Points QVHOME at the build folder for the length of a test, which makes font_Create pick the
// data/fonts folder below it, and owns the fonts a test makes.
class BuiltFonts : public fonttest::StrokeSetsTest {
  protected:
    // The base class empties the shared glyph sets first; sets still loaded from another test's
    // hand-made files would otherwise be seen in place of the built ones.
    void SetUp() override {
        StrokeSetsTest::SetUp();
        home_ = std::make_unique<qvtest::ScopedEnv>("QVHOME", kHome.c_str());
    }
    void TearDown() override {
        // Fonts hold pointers to the shared glyph sets, so they are released before the base class
        // frees those sets.
        for (Font* f : fonts_)
            font_Release(f);
        home_.reset();
        StrokeSetsTest::TearDown();
    }
    // The fixture keeps the font and releases it in TearDown, also when an ASSERT leaves the test
    // early, so a test must not release it itself.
    Font* font(const char* name) {
        Font* f = font_Create(name);
        fonts_.push_back(f);
        return f;
    }
    std::unique_ptr<qvtest::ScopedEnv> home_;
    std::vector<Font*> fonts_;
};

TEST_F(BuiltFonts, EveryStrokeFontLoadsItsSets) {
    const char* names[] = {
        "HERSHEY:CARTOGRAPHIC_ROMAN", "HERSHEY:CARTOGRAPHIC_GREEK", "HERSHEY:SIMPLEX_ROMAN",
        "HERSHEY:SIMPLEX_GREEK",      "HERSHEY:SIMPLEX_SCRIPT",     "HERSHEY:COMPLEX_ROMAN",
        "HERSHEY:COMPLEX_GREEK",      "HERSHEY:COMPLEX_SCRIPT",     "HERSHEY:COMPLEX_ITALIC",
        "HERSHEY:COMPLEX_CYRILLIC",   "HERSHEY:DUPLEX_ROMAN",       "HERSHEY:TRIPLEX_ROMAN",
        "HERSHEY:TRIPLEX_ITALIC",     "HERSHEY:GOTHIC_GERMAN",      "HERSHEY:GOTHIC_ENGLISH",
        "HERSHEY:GOTHIC_ITALIA",
    };
    for (const char* name : names) {
        Font* f = font(name);
        ASSERT_STREQ(f->fontFolder, (kHome + "/data/fonts").c_str());
        font_LoadGlyphs(f);
        ASSERT_EQ(hershey_IsSetLoaded(f->upperSet), 1) << name;
        EXPECT_EQ(f->upperSet->count, 26) << name;
        // Fonts numbered 1 and 2, the cartographic ones, have no lower case, so only higher
        // numbers have a lower set to check.
        if (f->fontNumber > 2) {
            ASSERT_EQ(hershey_IsSetLoaded(f->lowerSet), 1) << name;
            EXPECT_EQ(f->lowerSet->count, 26) << name;
        }
        ASSERT_EQ(hershey_IsSetLoaded(f->numeralSet), 1) << name;
        // The expected count follows the set in use: a style up to 1 has 35 glyphs, 2 or 3 has 77,
        // above that 29. A font whose numerals come from the fallback set counts as style 3,
        // whatever its own punctuationStyle, as that set has 77 glyphs.
        const int style = f->numeralSet == hershey_GetSet(HS_FALLBACK) ? 3 : f->punctuationStyle;
        const int expected = style <= 1 ? 35 : style <= 3 ? 77 : 29;
        EXPECT_EQ(f->numeralSet->count, expected) << name;
        // Every printable character but the space has a glyph, in every style.
        for (int ch = 33; ch < 127; ++ch) {
            if (f->fontNumber <= 2 && ch >= 'a' && ch <= 'z') continue;
            const StrokeGlyph* g = hershey_GlyphForChar(f, ch);
            ASSERT_NE(g, nullptr) << name << " " << static_cast<char>(ch);
            // An end pair at index 0 would be a glyph that is present but draws nothing, which the
            // null check alone would let through.
            EXPECT_FALSE(hershey_IsGlyphEnd(g, 0)) << name << " " << static_cast<char>(ch);
        }
    }
    EXPECT_EQ(hershey_GetSet(HS_FALLBACK)->count, 77);
}

// Takes over the point array: copies it in x, y, x, y order so that one comparison covers
// coordinates and markers, then frees it. The caller must not use points afterwards.
std::vector<double> flat(Point* points, std::int32_t count) {
    std::vector<double> v;
    for (std::int32_t i = 0; i < count; ++i)
        v.insert(v.end(), {points[i].x, points[i].y});
    mem_Free(points);
    return v;
}

TEST_F(BuiltFonts, StrokeGlyphsAsDrawn) {
    Font* simplex = font("HERSHEY:SIMPLEX_ROMAN");
    std::int32_t count;
    double advX, advY;
    // 'A' is drawn "-8,9 0,-12 8,9 | -5,2 5,2" with extents -10..10; at height 32 with
    // proportional spacing it lands 10 units right of the reference point and 16 up.
    Point* a = font_RenderText(simplex, 'A', &count, 0, 0, 0, 1, 0, 0, 32, &advX, &advY, 1);
    // The first pair (-8, 9) becomes (-8 + 10, 9 - 16) = (2, -7), and (0, -12) becomes (10, -28).
    // The pairs (-64, 0), pen up, and (-64, -64), end, are copied without the offset.
    EXPECT_EQ(flat(a, count),
              (std::vector<double>{2, -7, 10, -28, 18, -7, -64, 0, 5, -14, 15, -14, -64, -64}));
    EXPECT_EQ(advX, 20);

    // The complex roman face draws every stroke twice, one unit apart.
    Font* complex = font("HERSHEY:COMPLEX_ROMAN");
    Point* i = font_RenderText(complex, 'I', &count, 0, 0, 0, 1, 0, 0, 32, &advX, &advY, 1);
    EXPECT_EQ(flat(i, count),
              (std::vector<double>{4, -28, 4, -7, -64, 0, 5, -28, 5, -7, -64, -64}));
    EXPECT_EQ(advX, 8);

    // Proportional advances of "Hello": H -9..9, e -8..8, l -4..4 (widened), o -8..8.
    double w, h;
    font_LayoutString(simplex, "Hello", 0, 0, 0, 1, 0, 0, 32, &w, &h, 0, nullptr, 1);
    EXPECT_EQ(w, 18 + 16 + 8 + 8 + 16);
    // The fallback set's signs: the degree sign is a closed ring.
    const StrokeGlyph* degree = hershey_GlyphForChar(simplex, 176);
    ASSERT_NE(degree, nullptr);
    EXPECT_EQ(degree->strokes[0].x, 3);
    EXPECT_EQ(degree->strokes[0].y, -9);
}

// Reads a source font through FreeType so that the expected numbers do not come from the code
// under test. The constructor only records a failure and goes on, which can leave null handles, so
// the destructor checks for them.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(const std::string& file) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(
            FT_New_Face(library, (std::string(QV_LIBERATION_DIR) + "/" + file).c_str(), 0, &face),
            0);
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    // Advance and outline box of a character in font units.
    bool measure(unsigned long ch, long* advance, FT_BBox* box) {
        // Index 0 is the missing glyph; returning false for it keeps a character the font lacks
        // from being measured as a placeholder box.
        const FT_UInt index = FT_Get_Char_Index(face, ch);
        if (!index || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING))
            return false;
        *advance = face->glyph->metrics.horiAdvance;
        FT_Outline_Get_CBox(&face->glyph->outline, box);
        return true;
    }
};

TEST_F(BuiltFonts, OutlineFilesMatchTheirSources) {
    // ch is the code in the built font and unicode the character in the source; they differ only
    // for Symbol, where code 'a' holds alpha.
    const struct {
        const char* name;
        const char* source;
        int ch;
        unsigned long unicode;
    } cases[] = {
        {"Helvetica", "LiberationSans-Regular.ttf", 'H', 'H'},
        {"Helvetica Bold", "LiberationSans-Bold.ttf", 'W', 'W'},
        {"Times", "LiberationSerif-Regular.ttf", 'g', 'g'},
        {"Times Bold Italic", "LiberationSerif-BoldItalic.ttf", 0xE9, 0xE9},
        {"Courier", "LiberationMono-Regular.ttf", '1', '1'},
        {"Franklin Italic", "LiberationSans-Italic.ttf", '&', '&'},
        {"Symbol", "LiberationSerif-Regular.ttf", 'a', 0x3B1},  // alpha in the place of a
    };
    // At height 1 / (0.7 * 0.0025) a glyph keeps its layout size of 400 units per em.
    const double height = 1 / (0.7 * 0.0025);
    for (const auto& c : cases) {
        FreeTypeFace source(c.source);
        long advance;
        FT_BBox box;
        ASSERT_TRUE(source.measure(c.unicode, &advance, &box)) << c.name;
        const double scale = 400.0 / source.face->units_per_EM;

        Font* f = font(c.name);
        std::int32_t count = 0;
        double advX = 0, advY = 0;
        Point* points = font_RenderText(f, c.ch, &count, 0, 0, 0, 0, 0, 0, height, &advX, &advY, 1);
        ASSERT_NE(points, nullptr) << c.name;
        ASSERT_NE(f->outlineFont, nullptr);
        EXPECT_EQ(f->outlineFont->unitsPerEm, source.face->units_per_EM);
        EXPECT_NE(f->outlineFont->hinting, nullptr);
        // Advances are not rounded to whole units, so they must agree almost exactly, unlike the
        // points below.
        EXPECT_NEAR(advX, advance * scale, 1e-9) << c.name;
        EXPECT_NEAR(advY, 0, 1e-9);
        double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
        int markers = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            // Markers carry x = -64 and are no part of the shape; counted in, they would pull minX
            // down to -64.
            if (points[i].x == -64) {
                ++markers;
                continue;
            }
            minX = std::min(minX, points[i].x);
            maxX = std::max(maxX, points[i].x);
            minY = std::min(minY, points[i].y);
            maxY = std::max(maxY, points[i].y);
        }
        mem_Free(points);
        EXPECT_GE(markers, 2) << c.name;
        // Device points are whole units, y down; flattening and the
        // extremum placement move them a little.
        const double slack = 2;
        EXPECT_NEAR(minX, box.xMin * scale, slack) << c.name;
        EXPECT_NEAR(maxX, box.xMax * scale, slack) << c.name;
        // Source y runs up and device y down, so the top of the box, yMax, gives the smallest
        // device y.
        EXPECT_NEAR(minY, -box.yMax * scale, slack) << c.name;
        EXPECT_NEAR(maxY, -box.yMin * scale, slack) << c.name;
    }
}

TEST_F(BuiltFonts, OutlineKerningMatchesTheSource) {
    FreeTypeFace source("LiberationSerif-Regular.ttf");
    const double height = 1 / (0.7 * 0.0025);
    const double scale = 400.0 / source.face->units_per_EM;
    Font* times = font("Times");
    int kerned = 0;
    for (const char* pair : {"AV", "To", "Ty", "LT", "Yo", "AB"}) {
        long advance;
        FT_BBox box;
        ASSERT_TRUE(source.measure(static_cast<unsigned char>(pair[1]), &advance, &box));
        FT_Vector kern{0, 0};
        FT_Get_Kerning(source.face, FT_Get_Char_Index(source.face, pair[0]),
                       FT_Get_Char_Index(source.face, pair[1]), FT_KERNING_UNSCALED, &kern);
        // Counts the pairs that the source really kerns; if it gave zero for all of them, the
        // comparisons would prove nothing about kerning, and the check after the loop would fail.
        kerned += kern.x != 0;
        double w, h;
        double advances[2];
        font_LayoutString(times, pair, 0, 0, 0, 1, 0, 0, height, &w, &h, 0, advances, 1);
        // The pair's kerning goes into the advance of its second character, which is why only that
        // one is measured.
        EXPECT_NEAR(advances[1], (advance + kern.x) * scale, 1e-9) << pair;
    }
    EXPECT_GT(kerned, 0);
}

TEST_F(BuiltFonts, EveryOutlineFileOpensAndLaysOutEveryCode) {
    const std::string folder = kHome + "/data/fonts";
    // Opens the 17 files numbered 50 to 66 directly, without a Font, so each OutlineFont is
    // destroyed here by hand.
    for (std::int32_t n = 50; n <= 66; ++n) {
        OutlineFont* font = nullptr;
        ASSERT_EQ(outl_OpenFontFile(&font, font_LookupOutlineFile(n), folder.c_str()), 1) << n;
        ASSERT_NE(font, nullptr) << n;
        EXPECT_GE(font->header[OUTL_H_GLYPHS], 180) << n;
        EXPECT_EQ(font->glyphs[0].code, 0);
        // Codes are tried whether or not the font has a glyph for them. With angles 0, 90 and 30
        // that makes 768 layouts a file; the results are only freed, as the point is that each
        // call returns.
        for (int code = 0; code < 256; ++code)
            for (std::int32_t angle : {0, 90, 30}) {
                double advX, advY;
                std::int32_t count;
                mem_Free(outl_LayoutChar(font, 0, 0, code, 400, 1, angle, 0, 0, 1, 1, &advX, &advY,
                                         &count));
            }
        outl_DestroyFont(font);
    }
}

}  // namespace
