/*
 * Lays out text blocks in device pixels and draws them run by run. A text element refreshes its
 * block from the quad's corners; the block is then cloned into device units, aligned and, if
 * restricted, shrunk to its width. For each run the render state is filled and offered to the
 * string slot, then to the three text slots, and otherwise drawn character by character, through
 * the device text slot or as stroked glyphs. The running position is shared between runs, so they
 * must be drawn in order. Fonts must be prepared before anything is measured.
 */
#include "views/text_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/model/attributes.h"
#include "kernel/model/geometry.h"
#include "kernel/model/primitive.h"
#include "kernel/model/text_block.h"
#include "kernel/services/memory.h"
#include "kernel/services/numeric.h"
#include "kernel/services/str.h"
#include "kernel/text/font.h"
#include "kernel/text/font_render.h"
#include "views/device.h"
#include "views/driver_call.h"
#include "views/primitives.h"
#include "views/render_attrs.h"
#include "views/render_map.h"

namespace {

// Radians around a quarter turn, where the tangent grows without bound.
constexpr double kNoSlantTolerance = 0.0002;
// A limit on the tangent itself, not on an angle.
constexpr double kSquareSlant = 1e-9;
// An x of this value in a glyph's point list ends a stroke. It is compared exactly, so it must
// stay the value the font renderer writes.
constexpr double kMarker = -64.0;

// Both type fields must agree before the primitive is cast to PrimQuad.
bool isQuad(const Primitive* primitive) {
    return primitive && primitive->typeCode == PRIM_QUAD &&
           primitive->ObjectHeader::kind == PRIM_QUAD;
}

// Unlike rend_MapPoint this has no failure answer: a rotation that is not a quarter turn gives (0,
// 0).
Point devicePosition(const OutputDevice* device, const Point& p) {
    if (num_ExchangesAxes(device->rotation))
        return {rend_MapX(device, p.y), rend_MapY(device, p.x)};
    return {rend_MapX(device, p.x), rend_MapY(device, p.y)};
}

// Every run's font was accepted by a driver that draws characters itself: only then may its
// measuring hook lay the text out.
std::int32_t startHookFlag(const OutputDevice* device, const TextBlock* block) {
    // 0 lets the driver's measuring hook be used, 1 keeps it out. One run with an unaccepted font
    // is enough for 1, because the block is measured as a whole; a run without a font does not
    // count.
    if (!rend_HasSlot<DRV_DEVICE_TEXT>(device)) return 1;
    for (std::int32_t i = 0; i < block->runCount; ++i) {
        const Font* font = block->runs[i].font;
        if (font && !font->deviceFontFlag) return 1;
    }
    return 0;
}

// The alignment a device block keeps once its position is the start point.
void pathOwnAlignment(std::int32_t path, std::int32_t* horizontal, std::int32_t* vertical) {
    // The position has already been moved to the start of the text, so the alignment must name
    // that same point. Keeping the old one, such as centred, would let a reader of the block shift
    // the text a second time.
    switch (path) {
        case TEXTPATH_LEFT:
            *horizontal = HALIGN_RIGHT;
            *vertical = VALIGN_BASE;
            break;
        case TEXTPATH_UP:
            *horizontal = HALIGN_CENTRE;
            *vertical = VALIGN_BASE;
            break;
        case TEXTPATH_DOWN:
            *horizontal = HALIGN_CENTRE;
            *vertical = VALIGN_CAP;
            break;
        default:
            *horizontal = HALIGN_LEFT;
            *vertical = VALIGN_BASE;
            break;
    }
}

Point along(double angle, double length) {
    return {std::cos(angle) * length, std::sin(angle) * length};
}

void setTextColour(RenderState* state, const ColorSpec& colour) {
    state->textColour[0] = colour.red;
    state->textColour[1] = colour.green;
    state->textColour[2] = colour.blue;
}

// The state characters are stroked with: solid lines of the device's scaled width in the text
// colour, solid fills, nothing else.
RenderState strokeState(const OutputDevice* device, const RenderState& state) {
    // The copy holds no decorations, so it can be dropped at the end of a run without freeing
    // anything.
    RenderState s = rend_CopyState(state);
    s.lineType = 1;
    s.edgeType = 1;
    s.lineWidth = device->scaledSizeFactor;
    s.edgeWidth = device->scaledSizeFactor;
    // Line, edge and fill get the same colour, so a glyph looks alike whether its font is stroked
    // or filled.
    for (int i = 0; i < 3; ++i) {
        s.lineColour[i] = state.textColour[i];
        s.edgeColour[i] = state.textColour[i];
        s.fillColour[i] = state.textColour[i];
    }
    s.lineVisible = 1;
    s.edgeVisible = 1;
    s.interiorStyle = 1;
    s.transparency = 1;
    s.pattern = nullptr;
    return s;
}

void drawStroke(OutputDevice* device, const std::vector<Point>& stroke, bool filled,
                RenderState* state, View* view) {
    // A single point makes neither a line nor an area; this also swallows the empty stroke left
    // when a glyph ends with a marker.
    if (stroke.size() < 2) return;
    auto n = static_cast<std::int32_t>(stroke.size());
    if (!filled) {
        rend_Polyline(device, stroke.data(), n, state, view);
        return;
    }
    // useEdge makes the polygon take its line values from the edge, and the edge is hidden, so the
    // area is filled without an outline that would fatten the glyph. Working on a copy keeps these
    // flags out of the next stroke.
    RenderState outline = rend_CopyState(*state);
    outline.useEdge = 1;
    outline.edgeVisible = 0;
    rend_Polygon(device, stroke.data(), n, &outline, view);
}

int kerningOf(const Font* font) {
    return font_MeasuresByGlyphs(font);
}

// The CGM text slots: the first run starts the text, the others are appended to it.
void drawThroughTextSlots(OutputDevice* device, const TextBlock* dblock, std::int32_t run,
                          const Point& position, RenderState* state, View* view) {
    // With three runs the flag goes 0, 0, 1, telling the driver when the text is complete.
    int last = run == dblock->runCount - 1 ? 1 : 0;
    // Appended runs carry no position: they rely on run 0 having been sent first.
    if (run > 0) {
        rend_CallSlot<DRV_APPEND_TEXT>(view, device, 1, last, static_cast<int>(run));
        return;
    }
    int x = static_cast<int>(rend_Truncate(position.x));
    int y = static_cast<int>(rend_Truncate(position.y));
    if (dblock->restricted) {
        // This slot takes the position with its fractions, while the plain text slot below takes
        // whole pixels.
        rend_CallSlot<DRV_RESTRICTED_TEXT>(
            view, device, 1, &position, static_cast<int>(rend_Truncate(dblock->restrictedWidth)),
            static_cast<int>(rend_Truncate(dblock->restrictedHeight)), state->charHeight, last, 0);
    } else {
        rend_CallSlot<DRV_TEXT>(view, device, 1, x, y, last);
    }
}

// Fits restricted text into its width on a device that measures with its own fonts.
void fitRestricted(TextBlock* dblock, std::int32_t kerning, std::int32_t* hookFlag) {
    // At most two corrections, each followed by a new measurement, since width need not follow
    // height exactly. Text 200 wide in a box of 100 has its height cut from 20 to 10. Text that
    // already fits is not enlarged, and the negated comparisons also end the loop on a NaN width.
    for (int measured = 0; measured < 3; ++measured) {
        double width = 0.0, height = 0.0;
        text_MeasureBlock(dblock, &width, &height, kerning, nullptr, hookFlag);
        if (!(width > dblock->restrictedWidth) || !(width > 0.0) || measured == 2) break;
        dblock->restrictedHeight *= dblock->restrictedWidth / width;
    }
}

}  // namespace

int rend_PrepareFont(OutputDevice* device, Font* font, View* view) {
    if (!font) return 1;
    int answer = rend_CallSlot<DRV_PREPARE_FONT>(view, device, 1, font);
    // The mark is kept in the font, not per device, so preparing the font for another device
    // overwrites it. That is why rend_DrawText prepares the fonts on every call.
    font_SetNoDeviceFont(font, answer == 0 ? 1 : 0);
    return answer;
}

int rend_PrepareRunFonts(OutputDevice* device, const TextBlock* block, View* view) {
    if (!block) return 0;
    for (std::int32_t i = 0; i < block->runCount; ++i)
        rend_PrepareFont(device, block->runs[i].font, view);
    // The single answers are dropped; the outcome stays readable in the mark on each font.
    return 0;
}

// Returns a new block that the caller must release with tblk_Destroy; the source block is left as
// it was. Null when device or block is missing or the clone fails.
TextBlock* rend_MakeDeviceBlock(OutputDevice* device, const TextBlock* block, Font* fontOverride,
                                std::int32_t kerning, std::int32_t* hookFlag) {
    if (!device || !block) return nullptr;
    TextBlock* dblock = tblk_Clone(block);
    if (!dblock) return nullptr;
    Point position = devicePosition(device, block->position);
    // The vectors are mapped first because the path and alignment below are worked out from their
    // device angles, which include the turn and mirroring.
    rend_MapVector(device, &block->baseVector, &dblock->baseVector);
    rend_MapVector(device, &block->upVector, &dblock->upVector);
    double baseAngle = geom_VectorAngle(dblock->baseVector);
    double upAngle = geom_VectorAngle(dblock->upVector);
    std::int32_t path = block->textPath;
    std::int32_t horizontal = block->horizontalAlignment;
    std::int32_t vertical = block->verticalAlignment;
    double advanceAngle = 0.0, crossAngle = 0.0;
    // Path and alignments are passed by address and may come back changed, so the values used from
    // here on are the locals, not those of the source block.
    text_ApplyPath(&path, &horizontal, &vertical, baseAngle, upAngle, &advanceAngle, &crossAngle);
    dblock->textPath = path;
    dblock->restricted = block->restricted;
    dblock->restrictedWidth = rend_LengthX(device, block->restrictedWidth);
    dblock->restrictedHeight = rend_LengthY(device, block->restrictedHeight);
    // Fonts and heights must be in place before text_AlignPosition, which lays the block out in
    // device pixels; with picture units left in, the start point would be wrong.
    for (std::int32_t i = 0; i < dblock->runCount; ++i) {
        TextRun& run = dblock->runs[i];
        if (fontOverride) run.font = fontOverride;
        run.height = rend_LengthY(device, block->runs[i].height);
    }
    text_AlignPosition(dblock, path, horizontal, vertical, block->continuousHorizontalAlignment,
                       block->continuousVerticalAlignment, advanceAngle, crossAngle, &position,
                       kerning, hookFlag);
    dblock->position = position;
    pathOwnAlignment(path, &dblock->horizontalAlignment, &dblock->verticalAlignment);
    return dblock;
}

// Answers 0 in every case, also when the primitive or attributes are of another kind and nothing
// is drawn.
int rend_DrawTextElement(View* view, OutputDevice* device, VectorPicture*, Primitive* primitive,
                         ElementAttributes* attributes, const double*, RenderState* state) {
    if (!isQuad(primitive) || !attributes || attributes->kind != ELEM_TEXT || !state) return 0;
    TextBlock* block = static_cast<TextAttributes*>(attributes)->textBlock;
    if (!block) return 0;
    const Point* c = static_cast<const PrimQuad*>(primitive)->corners;
    // Directions and box size are written into the element's own block on each draw, so they
    // follow the quad after it has been moved, turned or resized.
    prim_GetQuadDirections(primitive, &block->baseVector, &block->upVector);
    if (block->restricted) {
        // Corner 0 to corner 3 is the width and corner 0 to corner 1 the height, both in picture
        // units; rend_MakeDeviceBlock converts them.
        block->restrictedWidth = geom_Distance(c[0], c[3]);
        block->restrictedHeight = geom_Distance(c[0], c[1]);
    }
    if (!state->keepColours) {
        rend_DrawText(device, block, state, view);
        return 0;
    }
    // Overlay layers draw every run in the layer's own colour.
    TextBlock* copy = tblk_Clone(block);
    if (!copy) return 0;
    copy->position = c[0];
    ColorSpec colour{CLR_DIRECT, state->fillColourIndex, state->fillColour[0], state->fillColour[1],
                     state->fillColour[2]};
    // The colour is set in the copy, so the element's runs keep their own colours for other
    // layers.
    for (std::int32_t i = 0; i < copy->runCount; ++i)
        copy->runs[i].color = colour;
    rend_DrawText(device, copy, state, view);
    tblk_Destroy(copy);
    return 0;
}

int rend_DrawText(OutputDevice* device, TextBlock* block, RenderState* state, View* view) {
    if (!device || !block || !state) return 1;
    // This must come before the hook flag and the layout, so that both work with fonts already
    // marked for this device.
    rend_PrepareRunFonts(device, block, view);
    std::int32_t hookFlag = startHookFlag(device, block);
    TextBlock* dblock = rend_MakeDeviceBlock(device, block, nullptr, 0, &hookFlag);
    if (!dblock) return 1;

    Point position = dblock->position;
    double upAngle = geom_VectorAngle(dblock->upVector);
    double baseAngle = geom_VectorAngle(dblock->baseVector);
    char* whole = tblk_GetText(dblock);
    std::int32_t lines = text_CountLines(whole);
    str_Free(whole);
    TextLine line;
    // The aligned position is that of the last line, while drawing starts at the first. Three
    // lines with a total height of 60 are 20 each, so the position moves 40 along the up
    // direction, and the two newlines bring it back by 40.
    line.lineHeight = tblk_GetTotalHeight(dblock) / lines;
    position.x += std::cos(upAngle) * (lines - 1) * line.lineHeight;
    position.y += std::sin(upAngle) * (lines - 1) * line.lineHeight;

    bool deviceText = rend_HasSlot<DRV_DEVICE_TEXT>(device);
    if (dblock->restricted) fitRestricted(dblock, 0, &hookFlag);

    state->baseAngle = baseAngle;
    state->upAngle = upAngle;
    state->textPath = static_cast<std::int16_t>(dblock->textPath);
    state->hAlign = static_cast<std::int16_t>(dblock->horizontalAlignment);
    state->vAlign = static_cast<std::int16_t>(dblock->verticalAlignment);
    // Run on local copies to obtain the advance angle, so the path and alignments just stored in
    // the state stay as they are.
    std::int32_t path = dblock->textPath;
    std::int32_t horizontal = dblock->horizontalAlignment;
    std::int32_t vertical = dblock->verticalAlignment;
    double crossAngle = 0.0;
    text_ApplyPath(&path, &horizontal, &vertical, baseAngle, upAngle, &line.advanceAngle,
                   &crossAngle);

    // All three slots are required: a driver that can start a text but not append to it would lose
    // the runs after the first.
    bool cgmSlots = rend_HasSlot<DRV_TEXT>(device) && rend_HasSlot<DRV_RESTRICTED_TEXT>(device) &&
                    rend_HasSlot<DRV_APPEND_TEXT>(device);
    for (std::int32_t i = 0; i < dblock->runCount; ++i) {
        const TextRun& run = dblock->runs[i];
        // Restricted text is drawn as it was fitted to its box: at the fitted height, with the
        // face's own proportions and no spacing, as the layout measures it.
        state->charHeight = dblock->restricted ? dblock->restrictedHeight : run.height;
        state->charExpansion = dblock->restricted ? 1.0 : run.expansion;
        state->charSpacing = dblock->restricted ? 0.0 : run.spacing;
        setTextColour(state, run.color);
        state->textFont = run.font;
        // The string slot has first call on each run and gets the whole block; a true result ends
        // the work on this run.
        if (rend_TrySlot<DRV_STRING>(view, device, nullptr, dblock)) continue;
        if (cgmSlots) {
            rend_ApplyTextAttrs(device, state, view);
            drawThroughTextSlots(device, dblock, i, position, state, view);
            continue;
        }
        // The position goes in by address and comes back at the end of the run, which is where the
        // next run starts.
        rend_DrawRunCharacters(device, run.text, &position, state, deviceText ? 1 : 0, run.advances,
                               view, line);
    }
    tblk_Destroy(dblock);
    return 0;
}

// Moves *position along the path as it draws. Where advances are given they are indexed by byte of
// text, so the array must be at least as long as the text. Missing arguments draw nothing and
// answer 0.
int rend_DrawRunCharacters(OutputDevice* device, const char* text, Point* position,
                           RenderState* state, int deviceTextAllowed, const double* advances,
                           View* view, const TextLine& line) {
    if (!device || !text || !position || !state) return 0;
    bool deviceText = deviceTextAllowed && rend_HasSlot<DRV_DEVICE_TEXT>(device) &&
                      font_HasDrawHook(state->textFont) && state->textFont->deviceFontFlag;
    RenderState stroke = strokeState(device, *state);
    // An answer of 0 means the driver has dealt with the whole run; no characters are drawn here
    // and the position is not advanced.
    if (rend_CallSlot<DRV_TEXT_BOX>(view, device, 1, text, position, &stroke) == 0) return 0;

    const Point start = *position;
    const double a = line.advanceAngle;
    const double h = state->charHeight;
    const bool vertical = state->textPath == TEXTPATH_UP || state->textPath == TEXTPATH_DOWN;
    // A vertical path's column is as wide as the run's widest character, as the layout
    // measures it: each character is centred on the column's middle line.
    double cellWidth = h * state->charExpansion;
    if (advances && deviceText && vertical) {
        cellWidth = 0.0;
        for (std::size_t i = 0; text[i]; ++i)
            cellWidth = std::max(cellWidth, advances[i]);
    }
    std::int32_t lineNumber = 0;
    for (std::size_t i = 0; text[i]; ++i) {
        auto ch = static_cast<unsigned char>(text[i]);
        if (ch == '\n') {
            ++lineNumber;
            // Lines are placed from the run's start and not from the last character, so advances
            // leave no trace. With a line height of 20 the second newline lands 40 below the
            // start, against the up direction.
            Point back = along(state->upAngle, lineNumber * line.lineHeight);
            *position = {start.x - back.x, start.y - back.y};
            continue;
        }
        // p is where the device glyph is placed, while *position stays on the path; shifting
        // *position itself would add the centring to all later characters.
        Point p = *position;
        if (advances && deviceText) {
            double w = advances[i];
            double d = (cellWidth - w) / 2.0;
            double ca = std::cos(a), sa = std::sin(a);
            switch (state->textPath) {
                case TEXTPATH_LEFT:
                    // The glyph is moved by its own width so that it ends at the path position:
                    // with an angle of pi, a position of 100 and a width of 10 it starts at 90.
                    p = {p.x + w * ca, p.y + w * sa};
                    break;
                case TEXTPATH_UP:
                    // In a column 12 wide a character 8 wide has d = 2, and at an angle of pi / 2
                    // that moves it 2 along x.
                    p = {p.x + d * sa, p.y + d * ca};
                    break;
                case TEXTPATH_DOWN:
                    // Downward text starts at the cap line, so the glyph's base lies one character
                    // height further along the path.
                    p = {p.x + h * ca + d * sa, p.y + h * sa + d * ca};
                    break;
                default:
                    break;
            }
        }
        double advance = 0.0;
        bool drawn = false;
        if (deviceText && h > device->minDeviceTextSize) {
            double advanceX = 0.0, advanceY = 0.0;
            // Preset to 1, so that a slot that is not called leaves the character to the stroke
            // glyph below.
            int answer = 1;
            rend_TrySlot<DRV_DEVICE_TEXT>(view, device, &answer, static_cast<int>(ch), &p,
                                          &advanceX, &advanceY, state);
            // The spacing widens each advance as it does in the layout and for stroke glyphs.
            if (answer == 0) {
                drawn = true;
                // An advance of 10 with a spacing of 0.2 becomes 12.
                advance = advanceX * (1.0 + state->charSpacing);
            }
        }
        if (!drawn) advance = rend_DrawStrokeGlyph(device, ch, position, h, &stroke, view);
        // Along a vertical path characters are one line height apart, whatever their width.
        Point step = along(a, vertical ? line.lineHeight : advance);
        position->x += step.x;
        position->y += step.y;
    }
    return 0;
}

// Draws one character and returns its advance in device pixels; moving the position is left to the
// caller.
double rend_DrawStrokeGlyph(OutputDevice* device, int character, const Point* position,
                            double height, RenderState* state, View* view) {
    if (!device || !position || !state) return 0.0;
    Font* font = state->textFont;
    const double base = state->baseAngle;
    const int kerning = kerningOf(font);
    double advanceX = 0.0, advanceY = 0.0;
    // Characters at or below the minimum size would be unreadable, so the glyph is only measured
    // and a line as long as its advance stands in for it.
    if (height <= device->minDeviceTextSize) {
        font_RenderTextHooked(font, character, 0.0, 0, 0, kerning, state->textPath, 0.0, height,
                              &advanceX, &advanceY, 1, state->charExpansion);
        Point step = along(base, advanceX);
        const Point line[2] = {*position, {position->x + step.x, position->y + step.y}};
        rend_Polyline(device, line, 2, state, view);
        return advanceX;
    }
    std::int32_t count = 0;
    // The array belongs to this method and is freed at the end. It may be null, in which case
    // nothing is drawn but the advance still counts.
    Point* points = font_RenderText(font, character, &count, 0.0, 0, 0, kerning, state->textPath,
                                    0.0, height, &advanceX, &advanceY, state->charExpansion);

    // Slant from the angle between the up and base directions. Square directions give a
    // factor of 0; the rounding left in tan near a half turn must not move a glyph's points.
    double t = geom_NormalizeAngle(geom_SweepClockwise(state->upAngle, base) - GEOM_PI / 2.0);
    // Here up and base lie on one line and the tangent would be huge, throwing the points far
    // away, so the slant is dropped.
    double slant = std::fabs(t - GEOM_PI / 2.0) < kNoSlantTolerance ? 0.0 : std::tan(t);
    if (std::fabs(slant) < kSquareSlant) slant = 0.0;
    // Chooses the side of the base line the glyph rises on. With base 0, the point (3, 10) stays
    // (3, 10) when true and becomes (3, -10) when false, which keeps glyphs upright in mirrored
    // directions.
    bool ccw = geom_IsCcwWithinHalfTurn(state->upAngle, base) == 1;
    double cb = std::cos(base), sb = std::sin(base);
    bool filled = font_HasFilledGlyphs(font) != 0;

    std::vector<Point> stroke;
    for (std::int32_t i = 0; points && i < count; ++i) {
        const Point& q = points[i];
        if (q.x == kMarker) {
            drawStroke(device, stroke, filled, state, view);
            stroke.clear();
            continue;
        }
        double x = q.x, y = q.y;
        // The slant is applied before the turn, while y is still the height above the base line:
        // at y = 10 a factor of 0.5 shifts x by 5.
        if (slant != 0.0) x = ccw ? x + slant * y : x - slant * y;
        double tx = ccw ? x * cb - y * sb : x * cb + y * sb;
        double ty = ccw ? x * sb + y * cb : x * sb - y * cb;
        // Position and offset are added before rounding to whole pixels, so the fraction of the
        // position is not lost.
        stroke.push_back({static_cast<double>(geom_Round(tx + position->x)),
                          static_cast<double>(geom_Round(ty + position->y))});
    }
    // The last stroke need not be closed by a marker, so what has been gathered is drawn here.
    drawStroke(device, stroke, filled, state, view);
    mem_Free(points);
    return advanceX * (1.0 + state->charSpacing);
}
