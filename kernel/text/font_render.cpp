/*
 * Renders or measures one character at a time and adds up the advances of a string. Stroke glyphs
 * are shifted by a reference point and then scaled from the font's cell, while outline glyphs are
 * laid out at one fixed size and scaled afterwards. font_RenderText draws, font_RenderTextHooked
 * measures unless a device hook takes over, and font_LayoutString calls the latter for each
 * printing character. Both renderers load glyphs themselves, so callers need no preparation, and
 * returned point arrays belong to the caller.
 */
#include "kernel/text/font_render.h"

#include <cmath>
#include <new>

#include "kernel/services/memory.h"
#include "kernel/text/hershey.h"
#include "kernel/text/outline_font.h"

namespace {

// Outline glyphs are laid out at this size and scaled to the text afterwards.
constexpr std::int32_t kLayoutSize = 400;

// The letter an accent or slash of a Latin-1 character stands on, 0 for none.
int accentBase(int ch) {
    // The gaps in these ranges are deliberate: characters such as 198, 199, 230 and 231 are
    // complete glyphs in hershey.cpp and need no letter beneath them.
    if (ch >= 224 && ch <= 229) return 'a';
    if (ch >= 232 && ch <= 235) return 'e';
    if (ch >= 236 && ch <= 239) return 'i';
    if ((ch >= 242 && ch <= 246) || ch == 248) return 'o';
    if (ch >= 249 && ch <= 252) return 'u';
    if (ch == 253 || ch == 255) return 'y';
    if (ch >= 192 && ch <= 197) return 'A';
    if (ch >= 200 && ch <= 203) return 'E';
    if (ch >= 204 && ch <= 207) return 'I';
    if ((ch >= 210 && ch <= 214) || ch == 216) return 'O';
    if (ch >= 217 && ch <= 220) return 'U';
    if (ch == 221) return 'Y';
    if (ch == 209) return 'N';
    if (ch == 241) return 'n';
    return 0;
}

// Converts a glyph's pairs up to and including its end pair; answers the points written.
std::int32_t convertPairs(const StrokeGlyph* glyph, Point* out, double refX, double refY,
                          double scaleX, double scaleY) {
    std::int32_t n = 0;
    for (std::int32_t i = 0; glyph->strokes && i < glyph->pairCount; ++i) {
        const StrokePair p = glyph->strokes[i];
        // Marks are control values and must stay unscaled, or readers of the list could no longer
        // recognise them.
        if (p.x == HERSHEY_MARK)
            out[n++] = Point{static_cast<double>(p.x), static_cast<double>(p.y)};
        else
            out[n++] = Point{(refX + p.x) * scaleX, (refY + p.y) * scaleY};
        // Tested after the pair is stored, so that the end mark is copied too.
        if (hershey_IsGlyphEnd(glyph, i)) break;
    }
    return n;
}

std::int32_t angleDegrees(double angle) {
    const double degrees = angle * 57.295779513093144;
    // Converting NaN to an integer is undefined, so it counts as no rotation.
    if (std::isnan(degrees)) return 0;
    // Whole turns are all the same to the layout; keep the value in range of the cast.
    const double reduced = std::fmod(degrees, 360.0 * 1000000.0);
    // The limit of 360 million is a multiple of 360 and fits in 32 bits. The cast drops the
    // fraction: 1 radian becomes 57.
    return static_cast<std::int32_t>(reduced);
}

}  // namespace

// Answers null both for a missing glyph and when draw is 0, but sets the advance in either case.
// advY is left untouched, so callers should initialise it.
Point* font_RenderStrokeChar(Font* font, int ch, std::int32_t* count, double /*angle*/, int /*p4*/,
                             int /*p5*/, int kerning, int path, double width, double height,
                             double* advX, double* /*advY*/, double expansion, int draw,
                             int /*noRotation*/) {
    if (count) *count = 0;
    if (!font) return nullptr;
    // A null upperSet means the font has no glyph sets attached yet; it does not tell whether
    // their files could be read.
    if (!font->upperSet) font_LoadGlyphs(font);

    const double factor = kerning ? 1.0 : 0.7;
    const std::int16_t* m = font->cellMetrics;
    const double top = m[0], bottom = m[4], left = m[5], right = m[7];
    const double cellWidth = right - left;
    const double cellHeight = bottom - top;
    const double scaleY = height / cellHeight;
    // A width of 0 means that the width follows from the height. With the default 32 by 32 cell,
    // height 64, expansion 1 and no kerning, scaleY is 2 and scaleX is 1.4.
    const double scaleX = width != 0.0 ? width / cellWidth : factor * scaleY * expansion;

    // The reference is in glyph units and is added before scaling. With the default cell, y -12
    // becomes -28 for a path to the right and 4 for a path down.
    double refX, refY;
    switch (path) {
        case FONT_PATH_LEFT:
            refX = -right;
            refY = top;
            break;
        case FONT_PATH_UP:
            refX = std::trunc(cellWidth * factor * 0.5);
            refY = top;
            break;
        case FONT_PATH_DOWN:
            refX = std::trunc(cellWidth * factor * 0.5);
            refY = -top;
            break;
        default:
            refX = right;
            refY = top;
            break;
    }

    const StrokeGlyph* glyph = hershey_GlyphForChar(font, ch);
    if (!glyph) {
        // A character without a glyph still takes a full cell. The space relies on this, as no
        // table holds a glyph for it.
        if (advX) *advX = cellWidth * scaleX;
        return nullptr;
    }
    // Kerning replaces the cell edge with the glyph's own. For edges -10 and 10 a path to the
    // right puts the glyph at 0 to 20, a path to the left at -20 to 0.
    if (kerning) {
        if (path == FONT_PATH_RIGHT) refX = glyph->right;
        if (path == FONT_PATH_LEFT) refX = glyph->left;
    }
    int glyphLeft = glyph->left, glyphRight = glyph->right;
    const StrokeGlyph* base = nullptr;
    // For accented letters the glyph found above is only the mark. 233 gives the acute there and
    // 'e' here, and the advance then covers the wider extent of the two.
    if (ch >= 192 && ch <= 255) {
        if (const int letter = accentBase(ch)) base = hershey_GlyphForChar(font, letter);
    }
    if (base) {
        if (base->left < glyphLeft) glyphLeft = base->left;
        if (base->right > glyphRight) glyphRight = base->right;
    }

    Point* points = nullptr;
    std::int32_t n = 0;
    if (draw) {
        // Room for the glyph, a pen-up and the base letter, never less than 200.
        std::int32_t room = glyph->pairCount + 1 + (base ? base->pairCount : 0);
        if (room < 200) room = 200;
        void* memory = mem_AllocArray(static_cast<std::size_t>(room), sizeof(Point),
                                      static_cast<std::size_t>(room) * sizeof(Point));
        if (memory) {
            points = static_cast<Point*>(memory);
            for (std::int32_t i = 0; i < room; ++i)
                new (&points[i]) Point{};
            n = convertPairs(glyph, points, refX, refY, scaleX, scaleY);
            if (base) {
                // The mark's end pair is turned into a pen-up so that readers go on to the letter.
                // A glyph that used all its pairs without an end gets an extra pen-up, which is
                // the 1 added to the room.
                if (n > 0 && points[n - 1].x == HERSHEY_MARK && points[n - 1].y == HERSHEY_MARK)
                    points[n - 1].y = 0;
                else
                    points[n++] = Point{HERSHEY_MARK, 0};
                n += convertPairs(base, points + n, refX, refY, scaleX, scaleY);
            }
            // A glyph without strokes gives null rather than an empty array.
            if (n == 0) {
                mem_Free(points);
                points = nullptr;
            }
        }
    }
    if (count) *count = n;
    // Worked out even when nothing is drawn, so measuring and drawing agree. With kerning the
    // glyph edges count, otherwise 0.7 of a given width or the whole scaled cell.
    if (advX) {
        if (kerning)
            *advX = (glyphRight - glyphLeft) * scaleX;
        else if (width != 0.0)
            *advX = 0.7 * width;
        else
            *advX = cellWidth * scaleX;
    }
    return points;
}

Point* font_RenderOutlineChar(Font* font, int ch, std::int32_t* count, double angle, int p4, int p5,
                              int kerning, int path, double width, double height, double* advX,
                              double* advY, double expansion, int draw, int noRotation) {
    if (count) *count = 0;
    if (!font) return nullptr;
    const std::int32_t degrees = noRotation ? 0 : angleDegrees(angle);
    font_LoadGlyphs(font);
    if (!font->outlineFont) return nullptr;

    const double h = 0.7 * height;
    const double w = 0.7 * width;
    // 0.0025 is 1 / 400, the inverse of kLayoutSize. A height of 100 gives 70 for h and a scale of
    // 0.175, so 400 layout units become 70.
    const double scaleY = h * 0.0025;
    const double scaleX = w != 0.0 ? w * 0.0025 : expansion * scaleY;
    double ax = 0.0, ay = 0.0;
    std::int32_t n = 0;
    Point* points = outl_LayoutChar(font->outlineFont, 0, 0, ch, kLayoutSize, expansion, degrees,
                                    p4, p5, kerning, draw, &ax, &ay, &n);
    // The offsets are in layout units, before scaling. A path to the left moves the character back
    // by its own advance, so that it ends at the origin.
    const double offX = path == FONT_PATH_LEFT ? -ax : 0.0;
    const double offY = path == FONT_PATH_DOWN ? kLayoutSize : 0.0;
    if (advX) *advX = ax * scaleX;
    if (advY) *advY = ay * scaleY;
    for (std::int32_t i = 0; points && i < n; ++i) {
        // Markers keep their values, as in convertPairs.
        if (std::trunc(points[i].x) == OUTL_MARK) continue;
        points[i].x = (points[i].x + offX) * scaleX;
        points[i].y = (points[i].y + offY) * scaleY;
    }
    if (count) *count = points ? n : 0;
    return points;
}

// A native font has no kernel glyphs, so it gives null with a count of 0.
Point* font_RenderText(Font* font, int ch, std::int32_t* count, double angle, int p4, int p5,
                       int kerning, int path, double width, double height, double* advX,
                       double* advY, double expansion) {
    if (count) *count = 0;
    if (!font) return nullptr;
    if (font->fontKind == FONT_STROKE)
        return font_RenderStrokeChar(font, ch, count, angle, p4, p5, kerning, path, width, height,
                                     advX, advY, expansion, 1, 0);
    if (font->fontKind == FONT_OUTLINE)
        return font_RenderOutlineChar(font, ch, count, angle, p4, p5, kerning, path, width, height,
                                      advX, advY, expansion, 1, 0);
    return nullptr;
}

int font_RenderTextHooked(Font* font, int ch, double angle, int p4, int p5, int kerning, int path,
                          double width, double height, double* advX, double* advY, int noHook,
                          double expansion) {
    if (!font) return 0;
    // The hook's answer is passed straight on, and font_LayoutString stops at any value but 0.
    if (font_HasDrawHook(font) && !noHook)
        return font->drawHook(font, ch, angle, p4, p5, kerning, path, width, height, expansion,
                              advX, advY, font->drawHookContext);
    Point* points = nullptr;
    std::int32_t count = 0;
    if (font->fontKind == FONT_STROKE)
        points = font_RenderStrokeChar(font, ch, &count, angle, p4, p5, kerning, path, width,
                                       height, advX, advY, expansion, 0, 1);
    else if (font->fontKind == FONT_OUTLINE)
        points = font_RenderOutlineChar(font, ch, &count, angle, p4, p5, kerning, path, width,
                                        height, advX, advY, expansion, 0, 1);
    // Only the advances are wanted here, so any points made along the way are released.
    mem_Free(points);
    return 0;
}

// Along a horizontal path the width is that of the longest line: advances 10 and 12, a newline and
// then 7 give 22. Along a vertical path the width is the widest advance and the height grows by
// one character height per byte, so three bytes of height 5 give 15.
int font_LayoutString(Font* font, const char* text, double angle, int p4, int p5, int kerning,
                      int path, double width, double height, double* extentW, double* extentH,
                      int noHook, double* advances, double expansion) {
    const bool vertical = path == FONT_PATH_UP || path == FONT_PATH_DOWN;
    const double startH = vertical ? 0.0 : height;
    if (extentW) *extentW = 0.0;
    if (extentH) *extentH = startH;
    if (!text) return 0;
    double w = 0.0, h = startH, line = 0.0;
    for (std::size_t i = 0; text[i]; ++i) {
        // Without the unsigned cast, Latin-1 bytes above 127 could turn negative and would find no
        // glyph.
        const int ch = static_cast<unsigned char>(text[i]);
        double advance = 0.0;
        if (ch == '\n') {
            if (line > w) w = line;
            line = 0.0;
        } else if (ch != 13 && ch != 8) {
            double ax = 0.0, ay = 0.0;
            const int answer = font_RenderTextHooked(font, ch, angle, p4, p5, kerning, path, width,
                                                     height, &ax, &ay, noHook, expansion);
            // The extents keep the starting values set above, while advances already stored
            // remain.
            if (answer != 0) return answer;
            advance = ax;
        }
        // The array needs one element per byte of text. Newlines, carriage returns and backspaces
        // get 0, so the indexes stay aligned with the text.
        if (advances) advances[i] = advance;
        if (vertical) {
            if (advance > w) w = advance;
            h += height;
        } else {
            line += advance;
        }
    }
    if (line > w) w = line;
    if (extentW) *extentW = w;
    if (extentH) *extentH = h;
    return 0;
}
