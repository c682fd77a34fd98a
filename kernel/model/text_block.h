// Text blocks: the text of one text element as runs of bytes with their own font, size, spacing
// and colour, and the layout that turns a block into a box, an alignment offset and extents.
#pragma once

#include <cstdint>

#include "kernel/model/attributes.h"
#include "kernel/model/point.h"

struct Font;
struct DisplayElement;

// Text paths (the CGM TEXT PATH values).
enum TextPath : std::int32_t {
    TEXTPATH_RIGHT = 0,
    TEXTPATH_LEFT = 1,
    TEXTPATH_UP = 2,
    TEXTPATH_DOWN = 3,
};

// Text alignments (the CGM TEXT ALIGNMENT values); 0 stands for the path's default.
enum HorizontalAlignment : std::int32_t {
    HALIGN_NORMAL = 0,
    HALIGN_LEFT = 1,
    HALIGN_CENTRE = 2,
    HALIGN_RIGHT = 3,
    HALIGN_CONTINUOUS = 4,
};

enum VerticalAlignment : std::int32_t {
    VALIGN_NORMAL = 0,
    VALIGN_TOP = 1,
    VALIGN_CAP = 2,
    VALIGN_HALF = 3,
    VALIGN_BASE = 4,
    VALIGN_BOTTOM = 5,
    VALIGN_CONTINUOUS = 6,
};

// The angles of the text layout use this value of pi.
constexpr double TEXT_PI = 3.1415926535892;

struct TextRun {
    Font* font = nullptr;  // not owned: fonts live in the document's font cache
    double expansion = 0.0;
    double spacing = 0.0;  // a fraction of the height
    ColorSpec color;
    double height = 0.0;         // in the units of the block's position
    char* text = nullptr;        // owned; bytes, Shift_JIS for Japanese runs
    double* advances = nullptr;  // owned, one per byte of text; null until measured
};

// runs[runCount] is the open run the setters write into; the assembler closes it by adding one
// to runCount.
struct TextBlock {
    Point position;  // where the alignment point of the text goes
    std::int32_t runCount = 0;
    Point baseVector;
    Point upVector;
    std::int32_t textPath = TEXTPATH_RIGHT;
    std::int32_t horizontalAlignment = HALIGN_NORMAL;
    std::int32_t verticalAlignment = VALIGN_NORMAL;
    double continuousHorizontalAlignment = 0.0;
    double continuousVerticalAlignment = 0.0;  // 0 at the bottom edge, 1 at the top
    double restrictedWidth = 0.0;              // along the base direction
    double restrictedHeight = 0.0;             // along the up direction
    std::int32_t restricted = 0;
    TextRun* runs = nullptr;  // owned
    std::int32_t runCapacity = 0;
};

// Blocks and runs. A null block is ignored and answers null, 0 or 0.0.
// runCount 0 with room for one run; null when out of memory.
TextBlock* tblk_Create();
// A copy of the header and the closed runs (texts and advances duplicated, fonts shared); the
// open run is left out. Null when out of memory.
TextBlock* tblk_Clone(const TextBlock* block);
int tblk_Destroy(TextBlock* block);
// Makes room for the open run; -1 when out of memory (nothing changes), else 0.
int tblk_GrowRuns(TextBlock* block);

// Setters of the open run; each makes room for it first and changes nothing (answering -1)
// when it cannot. Setting the text copies it and drops the old advances.
int tblk_SetRunText(TextBlock* block, const char* text);
int tblk_SetRunHeight(TextBlock* block, double value);
int tblk_SetRunSpacing(TextBlock* block, double value);
int tblk_SetRunExpansion(TextBlock* block, double value);
int tblk_SetRunFont(TextBlock* block, Font* font);
// Copies the five words; a null colour changes nothing.
int tblk_SetRunColor(TextBlock* block, const ColorSpec* color);

// Run i, 0 to runCount (the open run included); null or 0.0 beyond.
const char* tblk_GetRunText(const TextBlock* block, std::int32_t i);
const double* tblk_GetRunAdvances(const TextBlock* block, std::int32_t i);
Font* tblk_GetRunFont(const TextBlock* block, std::int32_t i);
const ColorSpec* tblk_GetRunColor(const TextBlock* block, std::int32_t i);
double tblk_GetRunHeight(const TextBlock* block, std::int32_t i);
double tblk_GetRunSpacing(const TextBlock* block, std::int32_t i);
double tblk_GetRunExpansion(const TextBlock* block, std::int32_t i);

// A new string (str_Free): the closed runs' texts joined; null without closed runs.
char* tblk_GetText(const TextBlock* block);
// restrictedHeight for restricted text, else the sum of the closed runs' heights.
double tblk_GetTotalHeight(const TextBlock* block);

// 1 + the number of newlines (1 for null or empty).
std::int32_t text_CountLines(const char* text);
// byLines: the longest line in characters, lines running on across runs; else all characters.
std::int32_t text_LongestLine(const TextBlock* block, int byLines);

// Layout. A box is four corners: c0 the start point (the origin when built), c1 the end of the
// cross side, c3 the end of the advance side, c2 = c1 + c3 - c0. hookFlag: pointing to 0 the
// font's draw hook measures and the flag becomes 1 when it refuses; pointing to 1 the kernel's
// glyphs measure; null asks the hook every time.
int text_DefaultAlignment(std::int32_t path, std::int32_t* horizontal, std::int32_t* vertical);
int text_ApplyPath(std::int32_t* path, std::int32_t* horizontal, std::int32_t* vertical,
                   double baseAngle, double upAngle, double* advanceAngle, double* crossAngle);
int text_GlyphBox(Point* box, TextBlock* block, std::int32_t path, double advanceAngle,
                  double crossAngle, std::int32_t kerning, std::int32_t* hookFlag);
// The box of restricted text: restrictedWidth by restrictedHeight, nothing measured.
int text_ExtentBox(Point* box, TextBlock* block, std::int32_t path, double advanceAngle,
                   double crossAngle, std::int32_t kerning, Font* font, std::int32_t* hookFlag);
// The alignment point's offset from c0.
int text_AlignmentOffset(const Point* box, Point* offset, std::int32_t horizontal,
                         std::int32_t vertical, double continuousHorizontal,
                         double continuousVertical, std::int32_t path);
// Moves position back by the alignment offset and writes the box's bounds there (min x, min y,
// max x, max y); the box is not changed.
int text_AlignedBounds(const Point* box, Point* position, double* bounds, std::int32_t path,
                       std::int32_t horizontal, std::int32_t vertical, double continuousHorizontal,
                       double continuousVertical);
int text_AlignPosition(TextBlock* block, std::int32_t path, std::int32_t horizontal,
                       std::int32_t vertical, double continuousHorizontal,
                       double continuousVertical, double advanceAngle, double crossAngle,
                       Point* position, std::int32_t kerning, std::int32_t* hookFlag);
// Width (runs' extents added, spacing ignored) and height (the largest) for fitting restricted
// text on a device; font, when given, replaces the runs' fonts.
int text_MeasureBlock(TextBlock* block, double* width, double* height, std::int32_t kerning,
                      Font* font, std::int32_t* hookFlag);

double geom_Cos(double x);
double geom_Sin(double x);
double geom_Sqrt(double x);

// Text attributes (defined with the other attribute records in attributes.cpp).
// ELEM_TEXT whose block holds the string as one closed run; no block for a null string.
TextAttributes* attr_NewText(const char* text);
// A new block of one closed run holding a copy of the string, taking its settings from the block
// it replaces; 0, -1 when out of memory (the old block is then kept).
int attr_SetText(TextAttributes* attributes, const char* text);
// The text's outline (four points, base vector from point 0 to 3, up vector from 0 to 1) and,
// when extent is given, its bounds (min x, min y, max x, max y), in picture units. Nothing is
// written for a block without closed runs. 0.
int attr_GetTextOutline(const TextAttributes* attributes, Point* corners, double* extent);

// Lays out a text element's block into its PRIM_QUAD and box (defined in element.cpp).
int elem_ComputeTextBox(DisplayElement* element);
