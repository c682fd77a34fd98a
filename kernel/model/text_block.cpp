/*
 * Stores a text element as an array of runs and turns that array into measured boxes, alignment
 * offsets and bounds. Setters fill the open run at runs[runCount], growing the array first when
 * needed, while measuring, joining and cloning look at the closed runs before it. Layout goes from
 * text_ApplyPath, which yields the advance and cross angles, to a four-corner box from
 * text_GlyphBox or text_ExtentBox, and then to text_AlignmentOffset, which finds the alignment
 * point on that box. Measuring is not read-only: it replaces the advances of the runs it visits.
 */
#include "kernel/model/text_block.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kernel/model/geometry.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"
#include "kernel/text/font.h"
#include "kernel/text/font_render.h"

namespace {

// Run arrays and advance arrays grow from file data (APPEND TEXT, long strings): bounded.
constexpr std::size_t kMaxArrayBytes = std::size_t{64} << 20;

// Runs that exist in the array and are closed; the array may lag behind runCount when growing
// failed, and nothing past it is ever read.
std::int32_t closedRuns(const TextBlock* block) {
    if (!block || !block->runs || block->runCount <= 0) return 0;
    // With runCount 3 but room for 2 this answers 2, so loops bounded by it stay inside the array.
    return block->runCount < block->runCapacity ? block->runCount : block->runCapacity;
}

// Run i for the getters: 0 to runCount, and only where the array has room.
const TextRun* runAt(const TextBlock* block, std::int32_t i) {
    // Closing a run does not grow the array. With one slot and runCount just raised to 1, index 1
    // is the open run but has no room yet, so the getters answer null or 0.0 until a setter makes
    // the slot.
    if (!block || !block->runs || i < 0 || i > block->runCount || i >= block->runCapacity)
        return nullptr;
    return &block->runs[i];
}

// The negative count must be refused here, because tblk_GrowRuns answers 0 for it and the index
// would then fall before the array. Use the returned pointer at once: the next growth moves the
// runs to another array.
TextRun* openRun(TextBlock* block) {
    if (!block || block->runCount < 0 || tblk_GrowRuns(block) != 0) return nullptr;
    return &block->runs[block->runCount];
}

TextRun* allocRuns(std::int32_t count) {
    if (count <= 0) return nullptr;
    void* memory = mem_AllocArray(static_cast<std::size_t>(count), sizeof(TextRun), kMaxArrayBytes);
    if (!memory) return nullptr;
    auto* runs = static_cast<TextRun*>(memory);
    // Slots not yet in use are constructed too, since tblk_Destroy walks the full capacity and
    // frees the pointers of each slot.
    for (std::int32_t i = 0; i < count; ++i)
        new (&runs[i]) TextRun{};
    return runs;
}

// Entries are counted per byte, so a two-byte character takes two of them. Length 0 still asks for
// one entry, which lets callers read a null result as a failed allocation and not as empty text.
double* allocAdvances(const char* text) {
    const std::size_t n = str_Len(text);
    return static_cast<double*>(mem_AllocArray(n ? n : 1, sizeof(double), kMaxArrayBytes));
}

// Clearing both pointers lets the same slot be filled again or freed a second time. Font, colour,
// height, spacing and expansion stay as they were.
void freeRun(TextRun* run) {
    str_Free(run->text);
    mem_Free(run->advances);
    run->text = nullptr;
    run->advances = nullptr;
}

struct RunExtent {
    double w = 0.0;
    double h = 0.0;
};

// Lays the run out with the given settings, rebuilding its advances; the hook flag decides
// whether the font's draw hook may measure in the kernel's place.
RunExtent measureRun(const TextBlock* block, TextRun* run, Font* font, double height,
                     double expansion, std::int32_t kerning, std::int32_t* hookFlag) {
    // The old advances go first because their size belongs to whatever text was measured before;
    // pointers handed out by tblk_GetRunAdvances end here.
    mem_Free(run->advances);
    run->advances = allocAdvances(run->text);
    const double angle = geom_VectorAngle(block->baseVector);
    // A null hookFlag counts as 0 but cannot remember a refusal, so each run then tries the hook
    // again.
    const int noHook = hookFlag ? *hookFlag : 0;
    RunExtent e;
    int answer = font_LayoutString(font, run->text, angle, 0, 0, kerning, block->textPath, 0.0,
                                   height, &e.w, &e.h, noHook, run->advances, expansion);
    // A non-zero answer while the hook was allowed leads to a second layout without it, which
    // writes the extent and advances again. The flag stays at 1, so the runs after this one go
    // straight to the kernel's glyphs, while runs already measured keep the hook's results.
    if (answer != 0 && noHook == 0) {
        if (hookFlag) *hookFlag = 1;
        font_LayoutString(font, run->text, angle, 0, 0, kerning, block->textPath, 0.0, height, &e.w,
                          &e.h, 1, run->advances, expansion);
    }
    return e;
}

// c0 at the origin, c1 across, c3 along the advance, c2 = c1 + c3.
void buildBox(Point* box, std::int32_t path, double advanceAngle, double crossAngle, double sum,
              double most) {
    // The summed widths lie along the base direction for every path, but on vertical paths the
    // base is the cross side, hence the swap. For sum 30 and most 10 with an unrotated base, the
    // right path gives c1 = (0,10) and c3 = (30,0); the up path gives c1 = (30,0) and c3 = (0,10).
    const bool vertical = path == TEXTPATH_UP || path == TEXTPATH_DOWN;
    const double a = vertical ? most : sum;
    const double c = vertical ? sum : most;
    box[0] = {0.0, 0.0};
    box[1] = {geom_Cos(crossAngle) * c, geom_Sin(crossAngle) * c};
    box[3] = {geom_Cos(advanceAngle) * a, geom_Sin(advanceAngle) * a};
    box[2] = {box[1].x + box[3].x, box[1].y + box[3].y};
}

Point mid(const Point& a, const Point& b) {
    return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

Point lerp(const Point& a, const Point& b, double f) {
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

// P on the edge the characters stand on and Q across from it, for left (1) and right (3).
void edgePoints(const Point* c, std::int32_t path, bool right, Point* p, Point* q) {
    // Corners are numbered by advance and cross, so the same visual edge has different corners on
    // each path. On the left path the advance runs from c0 towards the left, which makes c3 the
    // left end of the base edge and c0 the right end. On the down path c0 and c1 are at the top,
    // so P comes from c3 and c2.
    switch (path) {
        case TEXTPATH_LEFT:
            *p = right ? c[0] : c[3];
            *q = right ? c[1] : c[2];
            break;
        case TEXTPATH_UP:
            *p = right ? c[1] : c[0];
            *q = right ? c[2] : c[3];
            break;
        case TEXTPATH_DOWN:
            *p = right ? c[2] : c[3];
            *q = right ? c[1] : c[0];
            break;
        default:
            *p = right ? c[3] : c[0];
            *q = right ? c[2] : c[1];
            break;
    }
}

}  // namespace

double geom_Cos(double x) {
    return std::cos(x);
}

double geom_Sin(double x) {
    return std::sin(x);
}

double geom_Sqrt(double x) {
    return std::sqrt(x);
}

TextBlock* tblk_Create() {
    void* memory = mem_Alloc(sizeof(TextBlock));
    if (!memory) return nullptr;
    auto* block = new (memory) TextBlock{};
    // One slot from the start gives the first open run its place; runCapacity is raised only once
    // the array exists.
    block->runs = allocRuns(1);
    if (!block->runs) {
        block->~TextBlock();
        mem_Free(block);
        return nullptr;
    }
    block->runCapacity = 1;
    return block;
}

int tblk_Destroy(TextBlock* block) {
    if (!block) return 0;
    // The bound is runCapacity and not runCount, because the open run may own a text that was set
    // but never closed.
    for (std::int32_t i = 0; block->runs && i < block->runCapacity; ++i)
        freeRun(&block->runs[i]);
    mem_Free(block->runs);
    block->~TextBlock();
    mem_Free(block);
    return 0;
}

TextBlock* tblk_Clone(const TextBlock* block) {
    if (!block) return nullptr;
    void* memory = mem_Alloc(sizeof(TextBlock));
    if (!memory) return nullptr;
    // The copied header still points at the source's runs. That pointer has to be replaced before
    // any path reaches tblk_Destroy(copy), which would otherwise free the source's array.
    auto* copy = new (memory) TextBlock{*block};
    const std::int32_t closed = closedRuns(block);
    // The count is cut to the runs really copied, so a source whose array lags behind its runCount
    // yields a consistent clone. One extra slot holds a fresh, default open run.
    copy->runCount = closed;
    copy->runs = allocRuns(closed + 1);
    copy->runCapacity = copy->runs ? closed + 1 : 0;
    if (!copy->runs) {
        tblk_Destroy(copy);
        return nullptr;
    }
    for (std::int32_t i = 0; i < closed; ++i) {
        const TextRun& from = block->runs[i];
        TextRun& to = copy->runs[i];
        to = from;
        // The assignment above also copied the owned pointers. Both are cleared before the first
        // allocation that can fail, so that tblk_Destroy(copy) frees only what the clone owns.
        to.text = nullptr;
        to.advances = nullptr;
        if (from.text && !(to.text = str_Dup(from.text))) {
            tblk_Destroy(copy);
            return nullptr;
        }
        // Advances are sized by the text's bytes, so they are copied only when there is a text to
        // give the length.
        if (from.advances && from.text) {
            const std::size_t n = str_Len(from.text);
            to.advances = allocAdvances(from.text);
            if (!to.advances) {
                tblk_Destroy(copy);
                return nullptr;
            }
            if (n) mem_Copy(to.advances, from.advances, n * sizeof(double));
        }
    }
    return copy;
}

// Grows to exactly runCount + 1 slots: 4 closed runs in 4 slots become 5 slots. The new open run
// starts from the TextRun defaults and inherits no font, height or colour from the run before it.
int tblk_GrowRuns(TextBlock* block) {
    if (!block || block->runCount < 0) return 0;
    if (block->runs && block->runCapacity > block->runCount) return 0;
    // At this count, runCount + 1 would overflow the 32-bit integer.
    if (block->runCount == INT32_MAX) return -1;
    const std::int32_t wanted = block->runCount + 1;
    TextRun* runs = allocRuns(wanted);
    if (!runs) return -1;
    // When the array lags, only the slots that exist are carried over. With runCount 3 and
    // capacity 1, wanted is 4 and keep is 1; slots 1 to 3 hold defaults.
    const std::int32_t keep =
        block->runs ? (block->runCapacity < wanted ? block->runCapacity : wanted) : 0;
    for (std::int32_t i = 0; i < keep; ++i)
        runs[i] = block->runs[i];
    // The element copies took over the text and advance pointers, so only the old array itself is
    // freed. Calling freeRun on its slots would destroy data the new array now owns.
    mem_Free(block->runs);
    block->runs = runs;
    block->runCapacity = wanted;
    return 0;
}

int tblk_SetRunText(TextBlock* block, const char* text) {
    if (!block) return 0;
    TextRun* run = openRun(block);
    if (!run) return -1;
    char* copy = nullptr;
    // The copy is made before the old text is freed, so a failure leaves the run untouched and the
    // run's own text may be passed in. A null text clears the run's text.
    if (text && !(copy = str_Dup(text))) return -1;
    freeRun(run);
    run->text = copy;
    return 0;
}

// This setter, like those for spacing, expansion and font, leaves existing advances alone; they
// keep describing the earlier settings until the run is measured again.
int tblk_SetRunHeight(TextBlock* block, double value) {
    if (!block) return 0;
    TextRun* run = openRun(block);
    if (!run) return -1;
    run->height = value;
    return 0;
}

int tblk_SetRunSpacing(TextBlock* block, double value) {
    if (!block) return 0;
    TextRun* run = openRun(block);
    if (!run) return -1;
    run->spacing = value;
    return 0;
}

int tblk_SetRunExpansion(TextBlock* block, double value) {
    if (!block) return 0;
    TextRun* run = openRun(block);
    if (!run) return -1;
    run->expansion = value;
    return 0;
}

int tblk_SetRunFont(TextBlock* block, Font* font) {
    if (!block) return 0;
    TextRun* run = openRun(block);
    if (!run) return -1;
    run->font = font;
    return 0;
}

int tblk_SetRunColor(TextBlock* block, const ColorSpec* color) {
    // The null colour is turned away before openRun, so this case does not grow the array either.
    if (!block || !color) return 0;
    TextRun* run = openRun(block);
    if (!run) return -1;
    run->color = *color;
    return 0;
}

// The pointer belongs to the run. It survives growth, which hands the text over to the new array,
// but not a new text for that run or the end of the block.
const char* tblk_GetRunText(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? run->text : nullptr;
}

const double* tblk_GetRunAdvances(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? run->advances : nullptr;
}

Font* tblk_GetRunFont(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? run->font : nullptr;
}

// The address lies inside the run array itself, so it goes stale as soon as tblk_GrowRuns replaces
// that array. Copy the colour before calling a setter.
const ColorSpec* tblk_GetRunColor(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? &run->color : nullptr;
}

double tblk_GetRunHeight(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? run->height : 0.0;
}

double tblk_GetRunSpacing(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? run->spacing : 0.0;
}

double tblk_GetRunExpansion(const TextBlock* block, std::int32_t i) {
    const TextRun* run = runAt(block, i);
    return run ? run->expansion : 0.0;
}

// Sizes the result in one pass and fills it in a second, with no separator between runs: "AB" and
// "C" give total 3, an allocation of 4 bytes and "ABC".
char* tblk_GetText(const TextBlock* block) {
    const std::int32_t closed = closedRuns(block);
    if (closed == 0) return nullptr;
    std::size_t total = 0;
    for (std::int32_t i = 0; i < closed; ++i)
        total += str_Len(block->runs[i].text);
    // Equality is refused as well, because the terminator needs one more byte within the limit.
    if (total >= kMaxArrayBytes) return nullptr;
    auto* text = static_cast<char*>(mem_Alloc(total + 1));
    if (!text) return nullptr;
    std::size_t at = 0;
    for (std::int32_t i = 0; i < closed; ++i) {
        const std::size_t n = str_Len(block->runs[i].text);
        if (n) mem_Copy(text + at, block->runs[i].text, n);
        at += n;
    }
    text[at] = '\0';
    return text;
}

double tblk_GetTotalHeight(const TextBlock* block) {
    if (!block) return 0.0;
    if (block->restricted) return block->restrictedHeight;
    double total = 0.0;
    for (std::int32_t i = 0; i < closedRuns(block); ++i)
        total += block->runs[i].height;
    return total;
}

// Newlines separate lines, so a trailing one opens another line: "a\nb\n" counts 3. The result is
// at least 1, which text_MeasureBlock relies on when dividing by it.
std::int32_t text_CountLines(const char* text) {
    std::int32_t lines = 1;
    for (const char* p = text; p && *p; ++p)
        if (*p == '\n' && lines < INT32_MAX) ++lines;
    return lines;
}

// Counts bytes, so a two-byte character adds 2. The runs "ab" and "cd\ne" give 4 by lines, since
// line is not reset between runs, and 6 in total, the newline included.
std::int32_t text_LongestLine(const TextBlock* block, int byLines) {
    const std::int32_t closed = closedRuns(block);
    std::int64_t total = 0, line = 0, longest = 0;
    for (std::int32_t i = 0; i < closed; ++i) {
        for (const char* p = block->runs[i].text; p && *p; ++p) {
            ++total;
            if (*p == '\n') {
                line = 0;
            } else if (++line > longest) {
                longest = line;
            }
        }
    }
    // The counting is done in 64 bits and clamped here to fit the 32-bit result.
    const std::int64_t n = byLines ? longest : total;
    return n > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(n);
}

// Rewrites only values that are still NORMAL, and either pointer may be null. An unknown path
// leaves NORMAL in place; text_AlignmentOffset then treats it as left and base.
int text_DefaultAlignment(std::int32_t path, std::int32_t* horizontal, std::int32_t* vertical) {
    if (horizontal && *horizontal == HALIGN_NORMAL) {
        if (path == TEXTPATH_RIGHT) *horizontal = HALIGN_LEFT;
        if (path == TEXTPATH_LEFT) *horizontal = HALIGN_RIGHT;
        if (path == TEXTPATH_UP || path == TEXTPATH_DOWN) *horizontal = HALIGN_CENTRE;
    }
    if (vertical && *vertical == VALIGN_NORMAL) {
        if (path == TEXTPATH_RIGHT || path == TEXTPATH_LEFT || path == TEXTPATH_UP)
            *vertical = VALIGN_BASE;
        if (path == TEXTPATH_DOWN) *vertical = VALIGN_TOP;
    }
    return 0;
}

// Angles are radians and are not brought back into one turn. With base 0 and up pi/2, left gives
// advance pi and cross pi/2, up gives pi/2 and 0, and down gives 3pi/2 and 0. An unknown path
// behaves like right.
int text_ApplyPath(std::int32_t* path, std::int32_t* horizontal, std::int32_t* vertical,
                   double baseAngle, double upAngle, double* advanceAngle, double* crossAngle) {
    const std::int32_t p = path ? *path : TEXTPATH_RIGHT;
    text_DefaultAlignment(p, horizontal, vertical);
    double advance = baseAngle, cross = upAngle;
    switch (p) {
        case TEXTPATH_LEFT:
            advance = baseAngle + TEXT_PI;
            break;
        case TEXTPATH_UP:
            advance = upAngle;
            cross = baseAngle;
            break;
        case TEXTPATH_DOWN:
            advance = upAngle + TEXT_PI;
            cross = baseAngle;
            break;
        default:
            break;
    }
    if (advanceAngle) *advanceAngle = advance;
    if (crossAngle) *crossAngle = cross;
    return 0;
}

// Measures each closed run and adds the widths while keeping the largest height. Without closed
// runs both stay 0 and all four corners fall on the origin.
int text_GlyphBox(Point* box, TextBlock* block, std::int32_t path, double advanceAngle,
                  double crossAngle, std::int32_t kerning, std::int32_t* hookFlag) {
    if (!box || !block) return 0;
    double sum = 0.0, most = 0.0;
    for (std::int32_t i = 0; i < closedRuns(block); ++i) {
        TextRun* run = &block->runs[i];
        // Restricted text is measured at one common height with neutral expansion and no spacing,
        // whatever its runs say.
        const double height = block->restricted ? block->restrictedHeight : run->height;
        const double expansion = block->restricted ? 1.0 : run->expansion;
        const double spacing = block->restricted ? 0.0 : run->spacing;
        // Outline fonts are measured with kerning on, as they are drawn.
        const std::int32_t kern = kerning == 0 && run->font ? run->font->measureGlyphs : kerning;
        const RunExtent e = measureRun(block, run, run->font, height, expansion, kern, hookFlag);
        // Spacing widens the run in proportion to its measured width: width 50 with spacing 0.2
        // adds 60 to the sum.
        sum += (1.0 + spacing) * e.w;
        if (e.h > most) most = e.h;
    }
    buildBox(box, path, advanceAngle, crossAngle, sum, most);
    return 0;
}

// Fills the same corner layout as text_GlyphBox, so the alignment functions accept either box.
int text_ExtentBox(Point* box, TextBlock* block, std::int32_t path, double advanceAngle,
                   double crossAngle, std::int32_t kerning, Font* font, std::int32_t* hookFlag) {
    (void)kerning;
    (void)font;
    (void)hookFlag;
    if (!box || !block) return 0;
    buildBox(box, path, advanceAngle, crossAngle, block->restrictedWidth, block->restrictedHeight);
    return 0;
}

// Picks P on the base edge and Q opposite it from the horizontal alignment, then a point between
// them from the vertical one. For a 30 by 10 box on the right path, centre gives P = (15,0) and Q
// = (15,10), and half gives the offset (15,5).
int text_AlignmentOffset(const Point* box, Point* offset, std::int32_t horizontal,
                         std::int32_t vertical, double continuousHorizontal,
                         double continuousVertical, std::int32_t path) {
    if (!box || !offset) return 0;
    // The alignments are by-value parameters, so resolving the defaults here does not reach the
    // caller.
    text_DefaultAlignment(path, &horizontal, &vertical);
    const Point* c = box;
    Point p = c[0], q = c[1];
    switch (horizontal) {
        case HALIGN_CENTRE:
            // On vertical paths the base edge runs between c0 and c1 or between c3 and c2, so the
            // midpoints are taken across the box and not along the advance.
            if (path == TEXTPATH_UP) {
                p = mid(c[0], c[1]);
                q = mid(c[3], c[2]);
            } else if (path == TEXTPATH_DOWN) {
                p = mid(c[3], c[2]);
                q = mid(c[0], c[1]);
            } else {
                p = mid(c[0], c[3]);
                q = mid(c[1], c[2]);
            }
            break;
        case HALIGN_RIGHT:
            edgePoints(c, path, true, &p, &q);
            break;
        case HALIGN_CONTINUOUS: {
            Point pl, ql, pr, qr;
            edgePoints(c, path, false, &pl, &ql);
            edgePoints(c, path, true, &pr, &qr);
            // The continuous value is not clamped: 0 is the left edge, 1 the right, and values
            // outside that range land beyond the box.
            p = lerp(pl, pr, continuousHorizontal);
            q = lerp(ql, qr, continuousHorizontal);
            break;
        }
        default:  // left, and anything unknown
            edgePoints(c, path, false, &p, &q);
            break;
    }
    Point at = p;
    switch (vertical) {
        case VALIGN_TOP:
        case VALIGN_CAP:
            at = q;
            break;
        case VALIGN_HALF:
            at = mid(p, q);
            break;
        case VALIGN_CONTINUOUS:
            at = lerp(p, q, continuousVertical);
            break;
        default:  // base, bottom, and anything unknown
            break;
    }
    *offset = {at.x - c[0].x, at.y - c[0].y};
    return 0;
}

int text_AlignedBounds(const Point* box, Point* position, double* bounds, std::int32_t path,
                       std::int32_t horizontal, std::int32_t vertical, double continuousHorizontal,
                       double continuousVertical) {
    if (!box || !position) return 0;
    Point offset;
    text_AlignmentOffset(box, &offset, horizontal, vertical, continuousHorizontal,
                         continuousVertical, path);
    // From here on, position is where corner c0 lands. With offset (15,5), a position of (100,50)
    // becomes (85,45).
    position->x -= offset.x;
    position->y -= offset.y;
    if (!bounds) return 0;
    const double dx = position->x - box[0].x, dy = position->y - box[0].y;
    // Bounds start from corner c0 and widen over the other three, which keeps them right for
    // rotated boxes, where any corner may be the extreme one.
    bounds[0] = bounds[2] = box[0].x + dx;
    bounds[1] = bounds[3] = box[0].y + dy;
    for (int i = 1; i < 4; ++i) {
        const double x = box[i].x + dx, y = box[i].y + dy;
        if (x < bounds[0]) bounds[0] = x;
        if (y < bounds[1]) bounds[1] = y;
        if (x > bounds[2]) bounds[2] = x;
        if (y > bounds[3]) bounds[3] = y;
    }
    return 0;
}

// Measures the runs through text_GlyphBox and moves position from the alignment point to corner
// c0. The runs' advances are rebuilt on the way.
int text_AlignPosition(TextBlock* block, std::int32_t path, std::int32_t horizontal,
                       std::int32_t vertical, double continuousHorizontal,
                       double continuousVertical, double advanceAngle, double crossAngle,
                       Point* position, std::int32_t kerning, std::int32_t* hookFlag) {
    if (!block || !position) return 0;
    Point box[4];
    text_GlyphBox(box, block, path, advanceAngle, crossAngle, kerning, hookFlag);
    Point offset;
    text_AlignmentOffset(box, &offset, horizontal, vertical, continuousHorizontal,
                         continuousVertical, path);
    position->x -= offset.x;
    position->y -= offset.y;
    return 0;
}

int text_MeasureBlock(TextBlock* block, double* width, double* height, std::int32_t kerning,
                      Font* font, std::int32_t* hookFlag) {
    if (!block) return 0;
    char* whole = tblk_GetText(block);
    const std::int32_t lines = text_CountLines(whole);
    str_Free(whole);
    double w = 0.0, h = 0.0;
    for (std::int32_t i = 0; i < closedRuns(block); ++i) {
        TextRun* run = &block->runs[i];
        // Restricted height is shared among the lines: 12 over 3 lines measures each run at 4. The
        // run's own expansion is kept here, unlike in text_GlyphBox.
        const double runHeight = block->restricted ? block->restrictedHeight / lines : run->height;
        const RunExtent e = measureRun(block, run, font ? font : run->font, runHeight,
                                       run->expansion, kerning, hookFlag);
        w += e.w;
        if (e.h > h) h = e.h;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}
