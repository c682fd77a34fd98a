// Text: logical fonts realised on the Liberation faces (found through fontconfig, read with
// FreeType, drawn with Cairo without antialiasing), TextOutA with alignment, escapement and
// orientation, and the measuring calls. Advances are whole device pixels per character, so
// measured extents are exact sums.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// The values index both kFamilyFiles and kFamilyNames, so the three lists must keep the same
// order.
enum Family { FAMILY_SERIF, FAMILY_SANS, FAMILY_MONO };

constexpr const char* kFamilyFiles[3] = {"Liberation Serif", "Liberation Sans", "Liberation Mono"};
constexpr const char* kFamilyNames[3] = {"Times New Roman", "Arial", "Courier New"};

// One face of the stand-in fonts, kept for the life of the process.
struct Face {
    Family family;
    bool bold;
    bool italic;
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
    int upem = 2048;
    // Font units, like the fields around it; both are positive distances from the baseline, the
    // descent counted downwards.
    int winAscent = 0;
    int winDescent = 0;
    int avgWidth = 0;
    int lineGap = 0;
    int maxAdvance = 0;
    int capHeight = 0;  // font units
    int xHeight = 0;
    unsigned glyph[256] = {};
    int advance[256] = {};  // font units
};

// The list lives on the heap and is not destroyed at exit, so Face pointers handed out stay valid
// even while other statics are torn down.
std::vector<Face*>& faces() {
    static std::vector<Face*>* list = new std::vector<Face*>;
    return *list;
}

// Runs FT_Init_FreeType on the first call only. A failure is remembered as null and not retried,
// so loadFace then has no face to give.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Looks the three-part key up in faces() and opens the font on a miss, so at most 3 x 2 x 2 = 12
// faces are ever held. A failure returns null and enters nothing, which lets the next call try
// again.
Face* loadFace(Family family, bool bold, bool italic) {
    for (Face* f : faces())
        if (f->family == family && f->bold == bold && f->italic == italic) return f;
    if (!library()) return nullptr;
    // Fontconfig keeps its configuration where leak checkers cannot see it; give it back when
    // this library goes.
    static const bool finished = std::atexit([] { FcFini(); }) == 0;
    (void)finished;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamilyFiles[family]));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // FcFontMatch expects a pattern that has been through both substitutions. It answers with the
    // closest font installed, which need not be the family asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    // `file` will point into `match`, so the match may be destroyed only after FT_New_Face has
    // used the path.
    FcChar8* file = nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face ft = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
        FT_New_Face(library(), reinterpret_cast<const char*>(file), index, &ft) != 0) {
        FcPatternDestroy(match);
        return nullptr;
    }
    FcPatternDestroy(match);
    Face* f = new (std::nothrow) Face;
    if (!f) {
        FT_Done_Face(ft);
        return nullptr;
    }
    // The key records what was asked for, not what the matched font is; otherwise the lookup above
    // would miss and load the same font again.
    f->family = family;
    f->bold = bold;
    f->italic = italic;
    f->ft = ft;
    // FreeType gives 0 units for fonts that do not scale; the fallback keeps later divisions by
    // upem valid.
    f->upem = ft->units_per_EM ? ft->units_per_EM : 2048;
    // Starting values for fonts without an OS/2 table. FreeType's descender is negative below the
    // baseline, hence the sign change. The line gap is what the line height adds: ascender 1800,
    // descender -400 and height 2300 leave 100.
    f->winAscent = ft->ascender;
    f->winDescent = -ft->descender;
    f->lineGap = ft->height - (ft->ascender - ft->descender);
    f->maxAdvance = ft->max_advance_width;
    f->avgWidth = f->upem / 2;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2))) {
        f->winAscent = os2->usWinAscent;
        f->winDescent = os2->usWinDescent;
        if (os2->xAvgCharWidth > 0) f->avgWidth = os2->xAvgCharWidth;
        // The two heights exist in the table only from version 2 on; for older ones they stay 0
        // and are measured below.
        if (os2->version >= 2) {
            f->capHeight = os2->sCapHeight;
            f->xHeight = os2->sxHeight;
        }
    }
    // Without the table's heights, the tops of H and x.
    for (auto [ch, height] : {std::pair<FT_ULong, int*>{'H', &f->capHeight}, {'x', &f->xHeight}}) {
        if (*height > 0) continue;
        // Loaded without scaling, the outline's box is in font units like the other metrics. If
        // the glyph cannot be loaded, the height stays 0.
        if (FT_Load_Glyph(ft, FT_Get_Char_Index(ft, ch), FT_LOAD_NO_SCALE) == 0) {
            FT_BBox box;
            FT_Outline_Get_CBox(&ft->glyph->outline, &box);
            *height = static_cast<int>(box.yMax);
        }
    }
    // Characters the font lacks map to glyph 0 and take the advance of that glyph; one that fails
    // to load keeps advance 0.
    for (int c = 0; c < 256; ++c) {
        // Bytes are Latin-1, which is the first block of Unicode.
        f->glyph[c] = FT_Get_Char_Index(ft, static_cast<FT_ULong>(c));
        if (FT_Load_Glyph(ft, f->glyph[c], FT_LOAD_NO_SCALE) == 0)
            f->advance[c] = static_cast<int>(ft->glyph->advance.x);
    }
    // The Cairo face refers to `ft` without owning it, so `ft` must stay open as long as the Cairo
    // face is used. It does, since entries of faces() are not freed.
    f->cairo = cairo_ft_font_face_create_for_ft_face(ft, 0);
    faces().push_back(f);
    return f;
}

// The cast to unsigned char matters: tolower is undefined for the negative values that bytes above
// 127 have where char is signed.
std::string lower(const char* s) {
    std::string out;
    for (; *s; ++s)
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*s))));
    return out;
}

// A logical font as realised for one DC, in device pixels.
struct RealFont {
    Face* face = nullptr;
    // The em size across and along the character's height; they differ only when the logical font
    // sets a width.
    double emX = 0, emY = 0;
    int ascent = 0, descent = 0;
    double escapement = 0, orientation = 0;  // radians, counter-clockwise
    double scaleX = 1, scaleY = 1;           // device pixels per logical unit
    // Points into the selected font's record, so a RealFont must not outlive the call that
    // realised it.
    const LOGFONTA* log = nullptr;

    // Rounding happens per character, before summing. With advance 1139, em 16 and 2048 units, 8.9
    // becomes 9, so ten such characters measure 90 and not 89. TextOutA moves its pen by the same
    // values, which keeps drawing and measuring in step.
    int Advance(unsigned char c) const {
        return static_cast<int>(std::lround(face->advance[c] * emX / face->upem));
    }
};

// Turns the DC's selected font into a face and device sizes. False means no font record or no
// face, and `rf` is then left untouched.
bool realize(const GdiDC* dc, RealFont* rf) {
    GdiFont* font = gdi_Font(dc->s.font);
    if (!font) return false;
    const LOGFONTA& lf = font->log;
    std::string name = lower(lf.lfFaceName);
    Family family;
    // A known name, matched anywhere in the face name and in any case, wins over the family and
    // pitch bits. Those decide for other names, and whatever is left becomes serif.
    if (name.find("courier") != std::string::npos)
        family = FAMILY_MONO;
    else if (name.find("times") != std::string::npos)
        family = FAMILY_SERIF;
    else if (name.find("arial") != std::string::npos || name.find("helvetica") != std::string::npos)
        family = FAMILY_SANS;
    else if ((lf.lfPitchAndFamily & 0xF0) == FF_MODERN || (lf.lfPitchAndFamily & 3) == FIXED_PITCH)
        family = FAMILY_MONO;
    else if ((lf.lfPitchAndFamily & 0xF0) == FF_SWISS)
        family = FAMILY_SANS;
    else
        family = FAMILY_SERIF;
    // Weight 600 and up selects the bold face, so 500 still draws regular. A name such as "Arial
    // Bold" asks for it as well.
    bool bold = lf.lfWeight >= FW_SEMIBOLD || name.find("bold") != std::string::npos;
    bool italic = lf.lfItalic || name.find("italic") != std::string::npos;
    Face* face = loadFace(family, bold, italic);
    if (!face) return false;
    rf->face = face;
    rf->log = &lf;
    rf->scaleX = gdi_ScaleX(dc);
    rf->scaleY = gdi_ScaleY(dc);
    // A positive height is the whole cell, a negative one the em, and 0 means 12 points (16 pixels
    // at 96 dpi). For a face with ascent 1854, descent 434 and 2048 units, height 20 gives an em
    // of 20 * 2048 / 2288 = 17.9, and the rounded ascent 16 and descent 4 add up to 20 again;
    // height -20 gives an em of 20.
    double height = std::fabs(static_cast<double>(lf.lfHeight)) * rf->scaleY;
    if (lf.lfHeight == 0)
        rf->emY = std::round(12.0 * GetDeviceCaps(static_cast<HDC>(dc->handle), LOGPIXELSY) / 72);
    else if (lf.lfHeight > 0)
        rf->emY = std::round(height) * face->upem / (face->winAscent + face->winDescent);
    else
        rf->emY = std::round(height);
    // Caps the em so that a huge height or scale cannot produce unbounded glyphs.
    rf->emY = std::min(rf->emY, 16384.0);
    // The width asked for is that of the average character, so the em is scaled until avgWidth
    // meets it: width 10 with an average of 1024 in 2048 units gives 20. The sign is ignored.
    if (lf.lfWidth != 0) {
        double width = std::round(std::fabs(static_cast<double>(lf.lfWidth)) * rf->scaleX);
        rf->emX = std::min(width * face->upem / face->avgWidth, 16384.0);
    } else {
        rf->emX = rf->emY;
    }
    rf->ascent = static_cast<int>(std::lround(face->winAscent * rf->emY / face->upem));
    rf->descent = static_cast<int>(std::lround(face->winDescent * rf->emY / face->upem));
    // Angles come in tenths of a degree: 900 becomes a quarter turn.
    constexpr double kTenthDegree = 3.14159265358979323846 / 1800;
    rf->escapement = lf.lfEscapement * kTenthDegree;
    rf->orientation = lf.lfOrientation * kTenthDegree;
    return true;
}

// Summed in 64 bits and clamped afterwards, so a very long string cannot overflow int.
int extentOf(const RealFont& rf, const char* s, int n) {
    long long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += rf.Advance(static_cast<unsigned char>(s[i]));
    return raster_Clamp(sum);
}

// A scale of 0 would divide by zero, so the device value is then returned as it is.
int toLogical(double device, double scale) {
    return static_cast<int>(std::lround(scale > 0 ? device / scale : device));
}

}  // namespace

// Both sizes are computed in device pixels and only then converted, so at two pixels per unit an
// extent of 90 is reported as 45. A count of 0 allows a null string and gives width 0 with the
// full cell height. On failure `lpsz` is not written.
BOOL WINAPI GetTextExtentPointA(HDC hdc, LPCSTR lpString, int c, LPSIZE lpsz) {
    try {
        if (GDI_FAILS("GetTextExtentPointA")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        RealFont rf;
        if (!dc || !lpsz || c < 0 || (c > 0 && !lpString) || !realize(dc, &rf)) return FALSE;
        lpsz->cx = toLogical(extentOf(rf, lpString, c), rf.scaleX);
        lpsz->cy = toLogical(rf.ascent + rf.descent, rf.scaleY);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    return GetTextExtentPointA(hdc, lpString, c, psizl);
}

UINT WINAPI GetOutlineTextMetricsA(HDC hdc, UINT cjCopy, LPOUTLINETEXTMETRICA potm) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        RealFont rf;
        if (!dc || !realize(dc, &rf)) return 0;
        // A null pointer asks for the size needed, whatever `cjCopy` says, so this test has to
        // come before the size check. The DC must have a usable font even for this.
        if (!potm) return sizeof(OUTLINETEXTMETRICA);
        if (cjCopy < sizeof(OUTLINETEXTMETRICA)) return 0;
        const Face& f = *rf.face;
        // Rounds to whole device pixels before going to logical units, as realize does, so
        // otmAscent equals tmAscent.
        auto scaled = [&](int units) {
            return toLogical(static_cast<int>(std::lround(units * rf.emY / f.upem)), rf.scaleY);
        };
        // Built in a local that starts at zero: fields not set below read as 0, and the caller's
        // buffer stays unchanged if GetTextMetricsA fails.
        OUTLINETEXTMETRICA otm{};
        otm.otmSize = sizeof(OUTLINETEXTMETRICA);
        if (!GetTextMetricsA(hdc, &otm.otmTextMetrics)) return 0;
        otm.otmEMSquare = static_cast<UINT>(f.upem);
        otm.otmAscent = scaled(f.winAscent);
        otm.otmDescent = -scaled(f.winDescent);
        // Clamped before the cast, since a negative value would turn into a huge unsigned one.
        otm.otmLineGap = static_cast<UINT>(std::max(0, scaled(f.lineGap)));
        otm.otmsCapEmHeight = static_cast<UINT>(std::max(0, scaled(f.capHeight)));
        otm.otmsXHeight = static_cast<UINT>(std::max(0, scaled(f.xHeight)));
        otm.otmsCharSlopeRise = 1;
        *potm = otm;
        return sizeof(OUTLINETEXTMETRICA);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        RealFont rf;
        if (!dc || !lptm || !realize(dc, &rf)) return FALSE;
        const Face& f = *rf.face;
        int height = rf.ascent + rf.descent;
        // The whole line is rounded once and the cell height taken from it below, so cell and
        // external leading together make up the rounded line spacing.
        int lineSpace = static_cast<int>(
            std::lround((f.winAscent + f.winDescent + std::max(f.lineGap, 0)) * rf.emY / f.upem));
        TEXTMETRICA tm{};
        tm.tmHeight = toLogical(height, rf.scaleY);
        tm.tmAscent = toLogical(rf.ascent, rf.scaleY);
        tm.tmDescent = toLogical(rf.descent, rf.scaleY);
        // What the cell has beyond the em: a cell of 20 with an em of 17.9, rounded to 18, leaves
        // 2.
        tm.tmInternalLeading = toLogical(height - std::lround(rf.emY), rf.scaleY);
        tm.tmExternalLeading = toLogical(std::max(0, lineSpace - height), rf.scaleY);
        tm.tmAveCharWidth = toLogical(std::lround(f.avgWidth * rf.emX / f.upem), rf.scaleX);
        tm.tmMaxCharWidth = toLogical(std::lround(f.maxAdvance * rf.emX / f.upem), rf.scaleX);
        // Reports the face chosen, not the weight asked for: a font of weight 600 reads FW_BOLD,
        // one of 500 FW_NORMAL.
        tm.tmWeight = f.bold ? FW_BOLD : FW_NORMAL;
        tm.tmDigitizedAspectX = GetDeviceCaps(hdc, LOGPIXELSX);
        tm.tmDigitizedAspectY = GetDeviceCaps(hdc, LOGPIXELSY);
        tm.tmFirstChar = 32;
        tm.tmLastChar = 255;
        tm.tmDefaultChar = 31;
        tm.tmBreakChar = 32;
        tm.tmItalic = f.italic ? 1 : 0;
        tm.tmUnderlined = rf.log->lfUnderline ? 1 : 0;
        tm.tmStruckOut = rf.log->lfStrikeOut ? 1 : 0;
        // The pitch bit is set for variable-pitch fonts.
        BYTE pitch = f.family == FAMILY_MONO ? 0 : TMPF_FIXED_PITCH;
        BYTE family = f.family == FAMILY_SERIF  ? FF_ROMAN
                      : f.family == FAMILY_SANS ? FF_SWISS
                                                : FF_MODERN;
        tm.tmPitchAndFamily = static_cast<BYTE>(pitch | TMPF_VECTOR | TMPF_TRUETYPE | family);
        tm.tmCharSet = ANSI_CHARSET;
        *lptm = tm;
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

int WINAPI GetTextFaceA(HDC hdc, int c, LPSTR lpName) {
    try {
        GdiDC* dc = gdi_GetDC(hdc);
        RealFont rf;
        if (!dc || !realize(dc, &rf)) return 0;
        std::string name = kFamilyNames[rf.face->family];
        if (rf.face->bold) name += " Bold";
        // The size query counts the terminator, the copy below does not: "Arial" answers 6 here
        // but 5 once copied. A buffer of 4 receives "Ari" and the call returns 3.
        if (!lpName) return static_cast<int>(name.size()) + 1;
        // Without this test, c - 1 could be negative and become an enormous size_t.
        if (c <= 0) return 0;
        size_t n = std::min(name.size(), static_cast<size_t>(c - 1));
        std::memcpy(lpName, name.data(), n);
        lpName[n] = 0;
        return static_cast<int>(n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Finds the baseline start from the reference point and alignment, moves the current position if
// asked, then fills the background cell and composes the glyphs over it. Both use R2_COPYPEN, so
// the DC's own raster operation does not affect text.
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    try {
        if (GDI_FAILS("TextOutA")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        RealFont rf;
        if (!dc || c < 0 || (c > 0 && !lpString) || !realize(dc, &rf)) return FALSE;
        UINT align = dc->s.textAlign;
        bool updateCp = (align & TA_UPDATECP) != 0;
        // With TA_UPDATECP the current position replaces x and y, which are then ignored.
        POINT ref = updateCp ? gdi_ToDevice(dc, dc->s.pos.x, dc->s.pos.y) : gdi_ToDevice(dc, x, y);
        int extent = extentOf(rf, lpString, c);
        // Along the baseline (u) and towards the bottom of the characters (n), in device pixels.
        double ux = std::cos(rf.escapement), uy = -std::sin(rf.escapement);
        // Device y grows downwards, hence the negated sine in u. At escapement 0, u is (1, 0) and
        // n is (0, 1); at 900, u is (0, -1) and n is (1, 0), so the text runs upwards with its
        // bottom to the right.
        double nx = std::sin(rf.escapement), ny = std::cos(rf.escapement);
        double shift = 0;
        // TA_CENTER contains the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the wider
        // value must be compared in full first.
        if ((align & TA_CENTER) == TA_CENTER)
            shift = -extent / 2.0;
        else if (align & TA_RIGHT)
            shift = -extent;
        double down = 0;
        if ((align & TA_BASELINE) == TA_BASELINE)
            down = 0;
        else if (align & TA_BOTTOM)
            down = -rf.descent;
        else
            down = rf.ascent;
        // The baseline start. Reference (100, 50), centred, top aligned, extent 90 and ascent 16
        // give (55, 66).
        double bx = ref.x + ux * shift + nx * down, by = ref.y + uy * shift + ny * down;
        if (updateCp) {
            // Taking `down` off again returns from the baseline to the reference line, so the next
            // call continues on the same line: from (100, 50), left and top aligned, extent 90
            // leads to (190, 50). Centred and right-aligned text leaves the position where it was.
            double ex = bx + ux * extent - nx * down, ey = by + uy * extent - ny * down;
            if ((align & TA_CENTER) == TA_CENTER || (align & TA_RIGHT)) {
                ex = ref.x;
                ey = ref.y;
            }
            dc->s.pos = gdi_ToLogical(dc, static_cast<int>(std::lround(ex)),
                                      static_cast<int>(std::lround(ey)));
        }
        // The position is updated before the early returns, so it advances even when there is no
        // surface to draw on. Both cases count as success.
        if (c == 0) return TRUE;
        GdiTarget t;
        if (!gdi_AcquireTarget(dc, &t)) return TRUE;
        std::vector<RECT> clip = gdi_EffectiveClip(dc, t);
        RECT bounds = gdi_ClipBounds(clip);
        // The cell: from the start to the end of the baseline, ascent above and descent below.
        double corners[4][2] = {
            {bx - nx * rf.ascent, by - ny * rf.ascent},
            {bx + ux * extent - nx * rf.ascent, by + uy * extent - ny * rf.ascent},
            {bx + ux * extent + nx * rf.descent, by + uy * extent + ny * rf.descent},
            {bx + nx * rf.descent, by + ny * rf.descent},
        };
        POINT cell[4];
        double minX = 1e18, minY = 1e18, maxX = -1e18, maxY = -1e18;
        for (int i = 0; i < 4; ++i) {
            // The polygon needs clamped integer corners, while the box below starts from the
            // unrounded extremes.
            cell[i] = {raster_Clamp(std::llround(corners[i][0])),
                       raster_Clamp(std::llround(corners[i][1]))};
            minX = std::min(minX, corners[i][0]);
            minY = std::min(minY, corners[i][1]);
            maxX = std::max(maxX, corners[i][0]);
            maxY = std::max(maxY, corners[i][1]);
        }
        // Glyphs may reach beyond their cell (overhangs, a differing orientation).
        double margin = std::max(rf.emX, rf.emY);
        // Right and bottom are exclusive, hence the added 1.
        RECT box = {raster_Clamp(std::llround(minX - margin)),
                    raster_Clamp(std::llround(minY - margin)),
                    raster_Clamp(std::llround(maxX + margin) + 1),
                    raster_Clamp(std::llround(maxY + margin) + 1)};
        // Limiting the box to the clip's bounds keeps the masks below no larger than the visible
        // area, however long the text is.
        box = gdi_Intersect(box, bounds);
        if (box.left < box.right && box.top < box.bottom) {
            if (dc->s.bkMode == OPAQUE) {
                // The cell is filled as a polygon because it is a slanted rectangle when the
                // escapement is not a multiple of 90 degrees.
                Coverage cellMask;
                if (cellMask.Init(box)) {
                    INT four[1] = {4};
                    raster_Polygons(cellMask, cell, four, 1, ALTERNATE);
                    GdiPaint bg;
                    bg.fg = gdi_ResolveColor(dc, dc->s.bkColor);
                    gdi_Compose(dc, t, clip, cellMask, bg, R2_COPYPEN);
                }
            }
            // Only the characters that can reach the box are handed to Cairo.
            std::vector<cairo_glyph_t> glyphs;
            double pen = 0;
            for (int i = 0; i < c; ++i) {
                unsigned char ch = static_cast<unsigned char>(lpString[i]);
                // Glyph positions are relative to the box, whose corner is the origin of the mask
                // surface.
                double gx = bx + ux * pen - box.left, gy = by + uy * pen - box.top;
                if (gx > -2 * margin && gy > -2 * margin &&
                    gx < box.right - box.left + 2 * margin &&
                    gy < box.bottom - box.top + 2 * margin)
                    glyphs.push_back({rf.face->glyph[ch], gx, gy});
                // Advances for skipped characters too, or the ones after them would shift.
                pen += rf.Advance(ch);
            }
            int w = box.right - box.left, h = box.bottom - box.top;
            // Cairo requires its own row stride, which may exceed the width, so rows of `mask` are
            // addressed by `stride` and not by `w`.
            int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, w);
            std::vector<unsigned char> mask(static_cast<size_t>(stride) * h, 0);
            cairo_surface_t* s =
                cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_A8, w, h, stride);
            cairo_t* cr = cairo_create(s);
            cairo_font_options_t* options = cairo_font_options_create();
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_set_font_options(cr, options);
            cairo_font_options_destroy(options);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_set_font_face(cr, rf.face->cairo);
            double co = std::cos(rf.orientation), so = std::sin(rf.orientation);
            cairo_matrix_t m;
            // Scales the em and turns each glyph by the orientation, independently of the
            // baseline's escapement. At orientation 0 this is a plain scale by emX and emY; at 900
            // the glyph's x axis points up the screen.
            cairo_matrix_init(&m, rf.emX * co, -rf.emX * so, rf.emY * so, rf.emY * co, 0, 0);
            cairo_set_font_matrix(cr, &m);
            cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
            cairo_destroy(cr);
            // Drawing may still be pending in the surface; flushing puts it into `mask` before the
            // bytes are read directly.
            cairo_surface_flush(s);
            cairo_surface_destroy(s);
            Coverage text;
            if (text.Init(box)) {
                for (int yy = 0; yy < h; ++yy)
                    for (int xx = 0; xx < w; ++xx)
                        if (mask[static_cast<size_t>(yy) * stride + xx] >= 128)
                            text.Set(box.left + xx, box.top + yy, COVER_FG);
                GdiPaint fg;
                fg.fg = gdi_ResolveColor(dc, dc->s.textColor);
                gdi_Compose(dc, t, clip, text, fg, R2_COPYPEN);
            }
        }
        // Reached also when the box was empty, so an acquired target is handed back in that case
        // too.
        gdi_ReleaseTarget(&t);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}
