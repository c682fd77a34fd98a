/*
 * Scales, quarter-turns, flips, dithers and shears canvases into newly created ones. The entry
 * points either hand a canvas with a row source to another scaler or call the method in one of the
 * canvas's scale slots. Each method here checks the depth, then has canvas_PrepareScale clamp the
 * region and build a plan: a row table, a column table in the form the method asks for, and a
 * mapping from table positions to output pixels. The pixel loops walk table entries i and j, read
 * the source at the sampled offsets and write where the mapping points, so turning and flipping
 * need no code of their own there. The plan owns its tables and is freed on the way out, also when
 * no result could be created. Shearing stands apart and uses no plan.
 */
#include "kernel/raster/scale.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernel/raster/color_cube.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/row_source.h"
#include "kernel/services/memory.h"
#include "kernel/services/numeric.h"

namespace {

// The cap canvas creation puts on every buffer: 32-bit offsets stay valid.
constexpr std::size_t kMaxBytes = 0x7FFFFFFF;

// Returns null for a negative count, which would otherwise turn into a huge size_t. The caller
// owns the array and releases it with mem_Free.
template <class T>
T* allocEntries(std::int64_t count) {
    if (count < 0) return nullptr;
    return static_cast<T*>(mem_AllocArray(static_cast<std::size_t>(count), sizeof(T), kMaxBytes));
}

// The factor and limit a table is built with: a factor of 0.0 means count over length, no limit.
struct TableRule {
    double factor;
    double limit;
};

TableRule tableRule(int sourceLength, int count, double factor, int limit) {
    if (factor == 0.0) {
        return {static_cast<double>(count) / static_cast<double>(sourceLength),
                static_cast<double>(CANVAS_NO_LIMIT)};
    }
    return {factor, static_cast<double>(limit)};
}

// trunc(i / factor), or -1 once it reaches the limit (tested before it can overflow an int).
int sampleOrStop(int i, const TableRule& rule) {
    // The comparison is made in double and negated, so a NaN stops the table too. With factor 0.5
    // and limit 50, i = 24 gives 48, while i = 25 gives 50 and answers -1.
    double v = std::trunc(static_cast<double>(i) / rule.factor);
    if (!(v < rule.limit)) return -1;
    return static_cast<int>(v);
}

// trunc(i / factor) clamped to the limit - 1.
int sampleClamped(int i, const TableRule& rule) {
    double v = std::trunc(static_cast<double>(i) / rule.factor);
    // Unlike sampleOrStop this never ends a table: with factor 0.5 and limit 50, every i from 25
    // up gives 49. The limit has to be at least 1 for the result to be a valid offset.
    if (!(v < rule.limit - 1)) v = rule.limit - 1;
    return static_cast<int>(v);
}

// The leftmost pixel of a byte is its most significant bit: column 10 becomes byte 1 with mask
// 0x20.
CanvasBitColumn bitColumn(std::int64_t column) {
    CanvasBitColumn c;
    c.byte = static_cast<std::int32_t>(column / 8);
    c.mask = static_cast<std::uint8_t>(0x80 >> (column % 8));
    return c;
}

// Keeps every sampled offset inside the canvas, whatever rounding the division did.
void clampEntries(std::int32_t* table, int count, int extent) {
    // Only the upper end needs a check, because offsets come from i >= 0 and a positive factor.
    // The entry after the last, table[count], is left alone.
    for (int i = 0; i < count; ++i) {
        if (table[i] > extent - 1) table[i] = extent - 1;
    }
}

// i runs along the source's columns and j along its rows, whatever the angle. At 90 degrees source
// column 0 lands on the bottom output row, a counterclockwise turn; at 270 source row 0 lands on
// the right-hand output column, a clockwise one. At each angle flip mirrors the turned picture top
// to bottom, replacing Y by outH - 1 - Y. outW and outH must be the final output size, after any
// shortening of the tables, or the reversed axes would start at the wrong pixel.
CanvasMapping mappingFor(int angle, int flip, int outW, int outH) {
    CanvasMapping m;
    switch (angle) {
        case 0:
            m = flip ? CanvasMapping{0, 1, 0, outH - 1, 0, -1} : CanvasMapping{0, 1, 0, 0, 0, 1};
            break;
        case 90:
            m = flip ? CanvasMapping{0, 0, 1, 0, 1, 0} : CanvasMapping{0, 0, 1, outH - 1, -1, 0};
            break;
        case 180:
            m = flip ? CanvasMapping{outW - 1, -1, 0, 0, 0, 1}
                     : CanvasMapping{outW - 1, -1, 0, outH - 1, 0, -1};
            break;
        default:  // 270
            m = flip ? CanvasMapping{outW - 1, 0, -1, outH - 1, -1, 0}
                     : CanvasMapping{outW - 1, 0, -1, 0, 1, 0};
            break;
    }
    return m;
}

inline int mapX(const CanvasMapping& m, int i, int j) {
    return m.x0 + m.xi * i + m.xj * j;
}
inline int mapY(const CanvasMapping& m, int i, int j) {
    return m.y0 + m.yi * i + m.yj * j;
}

// Both factors are widened before multiplying, so the offset is not computed in int.
inline std::uint8_t* rowOf(const Canvas* canvas, std::int64_t y) {
    return canvas->bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas->stride);
}

// Only sets bits and never clears any, so the 1-bit scalers depend on a new canvas starting out as
// all zeros.
inline void setBit(Canvas* out, int x, int y) {
    rowOf(out, y)[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
}

// Every depth other than these four is treated by the caller as 4 bytes a pixel, 24 included, and
// its result is created with 32 bits.
bool wordPixels(int depth) {
    return depth != 0 && depth != 1 && depth != 8 && depth != 16;
}

// A new canvas for a plan's result, with the source's attributes.
Canvas* makeResult(const Canvas* source, const CanvasScalePlan& plan, int depth) {
    Canvas* out = depth == 1 ? canvas_CreateMono(plan.outWidth, plan.outHeight)
                             : canvas_CreateAligned(plan.outWidth, plan.outHeight, depth, 32);
    if (out) canvas_CopyAttributes(source, out);
    return out;
}

// Nearest pixel of 1 or 4 bytes.
Canvas* scaleNearestBytes(Canvas* canvas, int x, int y, int w, int h, int outW, int outH, int angle,
                          int flip, int bytesPerPixel) {
    CanvasScalePlan plan;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip, CANVAS_COLUMNS_INDEX,
                             &plan)) {
        return nullptr;
    }
    Canvas* out = makeResult(canvas, plan, bytesPerPixel == 1 ? 8 : 32);
    if (out) {
        const CanvasMapping& m = plan.mapping;
        const std::uint8_t* src = rowOf(canvas, plan.y);
        int previous = 0;
        for (int j = 0; j < plan.rows; ++j) {
            // src already stands at the region's top row, so it moves by the difference between
            // row entries. Entries never decrease; a repeated one moves it by 0 and reads the same
            // row again.
            src += static_cast<std::ptrdiff_t>(plan.rowTable[j] - previous) * canvas->stride;
            previous = plan.rowTable[j];
            for (int i = 0; i < plan.columns; ++i) {
                // Table offsets count from the region's left edge, so plan.x is added here. The
                // row part is already in src.
                std::size_t from = static_cast<std::size_t>(plan.x + plan.columnTable[i]) *
                                   static_cast<std::size_t>(bytesPerPixel);
                std::uint8_t* to = rowOf(out, mapY(m, i, j)) +
                                   static_cast<std::size_t>(mapX(m, i, j)) * bytesPerPixel;
                std::memcpy(to, src + from, static_cast<std::size_t>(bytesPerPixel));
            }
        }
    }
    canvas_FreeScalePlan(&plan);
    return out;
}

// Per output column of the OR-reducer: the first and last unit (byte or word) of its block and
// the masks of those ends, already in the order the units are loaded in.
struct BlockColumn {
    std::int32_t first = 0;
    std::int32_t last = 0;
    std::uint32_t firstMask = 0;
    std::uint32_t lastMask = 0;
    bool empty = true;
};

inline std::uint32_t loadUnit(const std::uint8_t* row, std::int32_t index, bool words) {
    if (!words) return row[index];
    std::uint32_t v;
    std::memcpy(&v, row + static_cast<std::size_t>(index) * 4, 4);
    return v;
}

// A block within one unit must satisfy both masks at once. Otherwise the end units are masked and
// the units between them, which belong wholly to the block, are tested unmasked.
bool blockHasBit(const std::uint8_t* row, const BlockColumn& c, bool words) {
    if (c.first == c.last) return (loadUnit(row, c.first, words) & c.firstMask & c.lastMask) != 0;
    if (loadUnit(row, c.first, words) & c.firstMask) return true;
    for (std::int32_t u = c.first + 1; u < c.last; ++u) {
        if (loadUnit(row, u, words)) return true;
    }
    return (loadUnit(row, c.last, words) & c.lastMask) != 0;
}

Canvas* scaleReduce(Canvas* canvas, int x, int y, int w, int h, int outW, int outH, int angle,
                    int flip, bool words) {
    if (!canvas || !canvas->bits || canvas->depth != 1) return nullptr;
    // With a stride that is a multiple of 4, the word holding a row's last pixel still lies inside
    // that row, so whole-word loads do not run past it.
    if (words && canvas->stride % 4 != 0) return nullptr;
    CanvasScalePlan plan;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip, CANVAS_COLUMNS_BOUNDS,
                             &plan)) {
        return nullptr;
    }
    Canvas* out = nullptr;
    BlockColumn* blocks = allocEntries<BlockColumn>(plan.columns);
    if (blocks) out = makeResult(canvas, plan, 1);
    if (out) {
        int unitBits = words ? 32 : 8;
        std::uint32_t full = words ? 0xFFFFFFFFu : 0xFFu;
        // Masks are built with the leftmost pixel in the top bit, but a little-endian host loads a
        // row's first byte into the lowest one. Swapping the masks once per column avoids swapping
        // each loaded word.
        auto order = mem_HostIsBigEndian() ? canvas_KeepWordBytes : canvas_SwapWordBytes;
        for (int i = 0; i < plan.columns; ++i) {
            BlockColumn c;
            std::int64_t c0 = static_cast<std::int64_t>(plan.x) + plan.columnTable[i];
            std::int64_t c1 = static_cast<std::int64_t>(plan.x) + plan.columnTable[i + 1] - 1;
            // Two equal neighbouring bounds enclose no source column, as happens when enlarging.
            // Such an output pixel stays 0.
            c.empty = c1 < c0;
            if (!c.empty) {
                c.first = static_cast<std::int32_t>(c0 / unitBits);
                c.last = static_cast<std::int32_t>(c1 / unitBits);
                // For source columns 10 to 21 in bytes, first is 1 with mask 0x3F and last is 2
                // with mask 0xFC. In words both ends are word 0, and the masks 0x003FFFFF and
                // 0xFFFFFC00 meet in 0x003FFC00, which becomes 0x00FC3F00 after the swap: the same
                // two byte masks in memory order.
                c.firstMask = full >> (c0 % unitBits);
                c.lastMask = (full << (unitBits - 1 - c1 % unitBits)) & full;
                if (words) {
                    c.firstMask = order(c.firstMask);
                    c.lastMask = order(c.lastMask);
                }
            }
            blocks[i] = c;
        }
        const CanvasMapping& m = plan.mapping;
        for (int j = 0; j < plan.rows; ++j) {
            int r0 = plan.rowTable[j];
            // Reading entry j + 1 for the last row is valid because the bounds form stores the
            // region's height there. The block covers r0 up to, but not including, r1.
            int r1 = plan.rowTable[j + 1];
            for (int i = 0; i < plan.columns; ++i) {
                if (blocks[i].empty) continue;
                for (int r = r0; r < r1; ++r) {
                    if (blockHasBit(rowOf(canvas, static_cast<std::int64_t>(plan.y) + r), blocks[i],
                                    words)) {
                        setBit(out, mapX(m, i, j), mapY(m, i, j));
                        // One set bit decides the output pixel, so the remaining rows of the block
                        // are skipped.
                        break;
                    }
                }
            }
        }
    }
    mem_Free(blocks);
    canvas_FreeScalePlan(&plan);
    return out;
}

}  // namespace

// At 90 and 270 degrees the source's height runs along the output's width, hence the crossed
// pairs. A 100 by 200 region asked for at 100 by 100 and angle 0 gets 100 / 200 = 0.5. w and h
// must be at least 1, as the side picked is a divisor.
int canvas_FitFactor(int w, int h, int outW, int outH, int angle, double* factor) {
    double f = 0.0;
    if (angle == 0 || angle == 180) {
        f = h >= w ? static_cast<double>(outH) / h : static_cast<double>(outW) / w;
    } else if (angle == 90 || angle == 270) {
        f = h <= w ? static_cast<double>(outW) / h : static_cast<double>(outH) / w;
    }
    if (factor) *factor = f;
    return 0;
}

std::int32_t* canvas_BuildIndexTable(int sourceLength, int* count, double factor, int limit) {
    // On each null return *count keeps the caller's value; it changes only together with a table.
    if (!count || *count < 0) return nullptr;
    if (factor == 0.0 && sourceLength < 1) return nullptr;
    TableRule rule = tableRule(sourceLength, *count, factor, limit);
    // Written as a negation so that NaN is refused along with 0 and negative factors. It also
    // refuses a count of 0 when the factor is to be derived, since that factor would be 0.
    if (!(rule.factor > 0.0)) return nullptr;
    std::int32_t* table = allocEntries<std::int32_t>(static_cast<std::int64_t>(*count) + 1);
    if (!table) return nullptr;
    int n = *count;
    for (int i = 0; i < n; ++i) {
        int v = sampleOrStop(i, rule);
        // The array keeps the size of the original count, and the closing entry moves down to the
        // new end. With factor 0.5, limit 50 and *count 100, the count becomes 25 and table[25] is
        // 49.
        if (v < 0) {
            *count = i;
            break;
        }
        table[i] = v;
    }
    // Without a limit this is CANVAS_NO_LIMIT - 1, which is no usable source offset. A caller that
    // needs a real bound here has to overwrite it, as the bounds form does.
    table[*count] = static_cast<std::int32_t>(rule.limit) - 1;
    return table;
}

// A prepared plan fills just one of columnTable and bitColumns, so mem_Free is handed the other as
// null. Resetting the plan afterwards leaves no stale pointers behind.
void canvas_FreeScalePlan(CanvasScalePlan* plan) {
    if (!plan) return;
    mem_Free(plan->columnTable);
    mem_Free(plan->bitColumns);
    mem_Free(plan->rowTable);
    *plan = CanvasScalePlan{};
}

int canvas_PrepareScale(const Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                        int angle, int flip, int columnForm, CanvasScalePlan* plan) {
    // The plan is reset without freeing, so pass one that is new or already freed; tables it still
    // held would be lost.
    if (!plan) return 0;
    *plan = CanvasScalePlan{};
    if (!canvas || outW == 0 || outH == 0 || w < 1 || h < 1 || outW < 1 || outH < 1) return 0;
    if (canvas->width < 1 || canvas->height < 1 || !num_IsQuarterTurn(angle)) return 0;
    CanvasScalePlan p;
    // The start is pulled onto the canvas first, then the size is cut at the far edge. On a canvas
    // 100 wide, x = 95 with w = 20 leaves w = 5, and x = 300 leaves the last column alone. A
    // negative x becomes 0 without taking anything off w.
    p.x = x < 0 ? 0 : x > canvas->width - 1 ? canvas->width - 1 : x;
    p.y = y < 0 ? 0 : y > canvas->height - 1 ? canvas->height - 1 : y;
    p.w = static_cast<std::int64_t>(p.x) + w > canvas->width ? canvas->width - p.x : w;
    p.h = static_cast<std::int64_t>(p.y) + h > canvas->height ? canvas->height - p.y : h;
    p.angle = angle;
    p.flip = flip;
    // With the scale flag set, both axes share one factor and the tables may end early at the
    // canvas edge, so the output can be smaller than asked. A whole 100 by 200 canvas requested at
    // 100 by 100 gets factor 0.5; its columns stop at i = 50, and the result is 50 by 100.
    if (canvas->scaleFlag) {
        canvas_FitFactor(p.w, p.h, outW, outH, angle, &p.factor);
        p.limitX = canvas->width - p.x;
        p.limitY = canvas->height - p.y;
    }
    // At 90 and 270 degrees the output's rows follow the source's columns.
    p.columns = num_ExchangesAxes(angle) ? outH : outW;
    p.rows = num_ExchangesAxes(angle) ? outW : outH;

    p.rowTable = canvas_BuildIndexTable(p.h, &p.rows, p.factor, p.limitY);
    // Nothing else has been allocated yet, so a plain return leaks nothing.
    if (!p.rowTable) return 0;
    clampEntries(p.rowTable, p.rows, canvas->height - p.y);

    // Computed from the requested column count, before the switch can shorten p.columns, so the
    // derived factor stays that of the request.
    TableRule rule = tableRule(p.w, p.columns, p.factor, p.limitX);
    switch (columnForm) {
        case CANVAS_COLUMNS_INDEX:
            p.columnTable = canvas_BuildIndexTable(p.w, &p.columns, p.factor, p.limitX);
            if (p.columnTable) clampEntries(p.columnTable, p.columns, canvas->width - p.x);
            break;
        case CANVAS_COLUMNS_BITS:
        case CANVAS_COLUMNS_BITS_CLAMPED: {
            p.bitColumns = allocEntries<CanvasBitColumn>(p.columns);
            if (!p.bitColumns) break;
            int n = p.columns;
            for (int i = 0; i < n; ++i) {
                // The plain form ends the table at the limit, while the clamped form repeats the
                // last offset and keeps the full count.
                int v = columnForm == CANVAS_COLUMNS_BITS ? sampleOrStop(i, rule)
                                                          : sampleClamped(i, rule);
                if (v < 0) {
                    p.columns = i;
                    break;
                }
                if (v > canvas->width - p.x - 1) v = canvas->width - p.x - 1;
                p.bitColumns[i] = bitColumn(static_cast<std::int64_t>(p.x) + v);
            }
            break;
        }
        case CANVAS_COLUMNS_BOUNDS:
            p.columnTable = allocEntries<std::int32_t>(static_cast<std::int64_t>(p.columns) + 1);
            if (!p.columnTable) break;
            for (int i = 0; i < p.columns; ++i)
                p.columnTable[i] = sampleClamped(i, rule);
            clampEntries(p.columnTable, p.columns, canvas->width - p.x);
            // These closing entries turn offsets into block bounds: entry i + 1 is the exclusive
            // end of block i, and the last block ends at the region's edge. They replace the row
            // table's own closing value.
            p.columnTable[p.columns] = p.w;
            p.rowTable[p.rows] = p.h;
            break;
        default:
            break;
    }
    // An unknown column form ends up here too, as it builds neither column table. The row table
    // already exists, so it has to be freed before refusing.
    if ((!p.columnTable && !p.bitColumns) || p.columns < 1 || p.rows < 1) {
        canvas_FreeScalePlan(&p);
        return 0;
    }
    // Sizes come from the table counts, not from outW and outH, because the tables may have been
    // shortened. The mapping is built last since it depends on these sizes.
    p.outWidth = num_ExchangesAxes(angle) ? p.rows : p.columns;
    p.outHeight = num_ExchangesAxes(angle) ? p.columns : p.rows;
    p.mapping = mappingFor(angle, flip, p.outWidth, p.outHeight);
    *plan = p;
    // The caller's plan is filled only on success, and ownership of the tables passes to it here.
    return 1;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
std::uint32_t canvas_SwapWordBytes(std::uint32_t mask) {
    return (mask >> 24) | ((mask >> 8) & 0xFF00u) | ((mask << 8) & 0xFF0000u) | (mask << 24);
}

// Has the same signature as canvas_SwapWordBytes so that the reducer can choose either one through
// a single function pointer.
std::uint32_t canvas_KeepWordBytes(std::uint32_t mask) {
    return mask;
}

Canvas* canvas_ScaleNearestDepth8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                  int angle, int flip) {
    if (!canvas || !canvas->bits || canvas->depth != 8) return nullptr;
    return scaleNearestBytes(canvas, x, y, w, h, outW, outH, angle, flip, 1);
}

Canvas* canvas_ScaleNearestDepth32(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                   int angle, int flip) {
    if (!canvas || !canvas->bits || !wordPixels(canvas->depth)) return nullptr;
    return scaleNearestBytes(canvas, x, y, w, h, outW, outH, angle, flip, 4);
}

Canvas* canvas_ScaleRegionDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip) {
    if (!canvas || !canvas->bits || canvas->depth != 1) return nullptr;
    CanvasScalePlan plan;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip, CANVAS_COLUMNS_BITS,
                             &plan)) {
        return nullptr;
    }
    Canvas* out = makeResult(canvas, plan, 1);
    if (out) {
        const CanvasMapping& m = plan.mapping;
        const std::uint8_t* src = rowOf(canvas, plan.y);
        int previous = 0;
        for (int j = 0; j < plan.rows; ++j) {
            src += static_cast<std::ptrdiff_t>(plan.rowTable[j] - previous) * canvas->stride;
            previous = plan.rowTable[j];
            for (int i = 0; i < plan.columns; ++i) {
                // The byte index already includes plan.x, so src points at the start of the whole
                // row and not at the region's left edge.
                const CanvasBitColumn& c = plan.bitColumns[i];
                if (src[c.byte] & c.mask) setBit(out, mapX(m, i, j), mapY(m, i, j));
            }
        }
    }
    canvas_FreeScalePlan(&plan);
    return out;
}

Canvas* canvas_ScaleReduceDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip) {
    if (!canvas) return nullptr;
    // Only the stride decides between the two forms; the remaining checks are made in scaleReduce.
    if (canvas->stride % 4 == 0)
        return canvas_ScaleReduceWordsDepth1(canvas, x, y, w, h, outW, outH, angle, flip);
    return canvas_ScaleReduceBytesDepth1(canvas, x, y, w, h, outW, outH, angle, flip);
}

Canvas* canvas_ScaleReduceBytesDepth1(Canvas* canvas, int x, int y, int w, int h, int outW,
                                      int outH, int angle, int flip) {
    return scaleReduce(canvas, x, y, w, h, outW, outH, angle, flip, false);
}

Canvas* canvas_ScaleReduceWordsDepth1(Canvas* canvas, int x, int y, int w, int h, int outW,
                                      int outH, int angle, int flip) {
    return scaleReduce(canvas, x, y, w, h, outW, outH, angle, flip, true);
}

Canvas* canvas_ScaleSparseDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip) {
    if (!canvas || !canvas->bits || canvas->depth != 1) return nullptr;
    CanvasScalePlan plan;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip,
                             CANVAS_COLUMNS_BITS_CLAMPED, &plan)) {
        return nullptr;
    }
    Canvas* out = makeResult(canvas, plan, 1);
    if (out) {
        const CanvasMapping& m = plan.mapping;
        // Line l is taken from row entry l + 1.
        for (int line = 0; line + 1 < plan.rows; line += 2) {
            const std::uint8_t* src =
                rowOf(canvas, static_cast<std::int64_t>(plan.y) + plan.rowTable[line + 1]);
            for (int i = 0; i < plan.columns; i += 2) {
                const CanvasBitColumn& c = plan.bitColumns[i];
                if (src[c.byte] & c.mask) setBit(out, mapX(m, i, line), mapY(m, i, line));
            }
        }
    }
    canvas_FreeScalePlan(&plan);
    return out;
}

Canvas* canvas_ScaleSparseDepth8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip) {
    if (!canvas || !canvas->bits || canvas->depth != 8) return nullptr;
    CanvasScalePlan plan;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip, CANVAS_COLUMNS_INDEX,
                             &plan)) {
        return nullptr;
    }
    Canvas* out = makeResult(canvas, plan, 8);
    if (out) {
        const CanvasMapping& m = plan.mapping;
        // Here an even line reads its own row entry j, not the following one as the 1-bit form
        // does, so the last line of an odd count is filled as well.
        for (int j = 0; j < plan.rows; j += 2) {
            const std::uint8_t* src =
                rowOf(canvas, static_cast<std::int64_t>(plan.y) + plan.rowTable[j]);
            for (int i = 0; i < plan.columns; i += 2) {
                rowOf(out, mapY(m, i, j))[mapX(m, i, j)] = src[plan.x + plan.columnTable[i]];
            }
        }
    }
    canvas_FreeScalePlan(&plan);
    return out;
}

Canvas* canvas_ScaleRegionAuto(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                               int angle, int flip) {
    if (!canvas) return nullptr;
    if (canvas->fetchRow) return canvas_ScaleRowSource(canvas, x, y, w, h, outW, outH, angle, flip);
    if (w < 1) return nullptr;
    // The choice rests on the requested width alone, before clamping and without regard to height
    // or angle. For w = 100, an outW of 49 picks scaleReduce, 50 to 99 scaleShrink, and 100 or
    // more scaleRegion. Testing w first keeps the division from 0.
    double f = static_cast<double>(outW) / w;
    CanvasScaleFn slot = f < 0.5 ? canvas->scaleReduce
                         : f < 1 ? canvas->scaleShrink
                                 : canvas->scaleRegion;
    // scaleReduce stands in for an empty slot at any factor, enlargements included; null results
    // only if it is empty too.
    if (!slot) slot = canvas->scaleReduce;
    return slot ? slot(canvas, x, y, w, h, outW, outH, angle, flip) : nullptr;
}

Canvas* canvas_ScaleRegion(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                           int angle, int flip) {
    if (!canvas) return nullptr;
    if (canvas->fetchRow) return canvas_ScaleRowSource(canvas, x, y, w, h, outW, outH, angle, flip);
    if (!canvas->scaleRegion) return nullptr;
    return canvas->scaleRegion(canvas, x, y, w, h, outW, outH, angle, flip);
}

Canvas* canvas_ScaleRegionSparse(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                 int angle, int flip) {
    if (!canvas) return nullptr;
    if (canvas->fetchRow) return canvas_ScaleRowSource(canvas, x, y, w, h, outW, outH, angle, flip);
    if (!canvas->scaleSparse) return nullptr;
    return canvas->scaleSparse(canvas, x, y, w, h, outW, outH, angle, flip);
}

namespace {

// Where a dithering scaler reads its source rows: the bits of a 32-bit canvas, or the rows of
// an 8-bit one through a row pass (which also serves banded canvases).
struct DitherSource {
    Canvas* canvas = nullptr;
    const ColorTable* table = nullptr;  // 8 bits: the palette's colours
    bool pass = false;
    int fetched = -1;
    const std::uint8_t* row = nullptr;

    // Call before the first seek and pair with end(). A row pass is opened only for 8-bit canvases
    // that are banded or have a row source; for others both calls do nothing.
    void begin() {
        pass = canvas->depth == 8 && (canvas->banded || canvas->fetchRow);
        if (pass) canvas_BeginRowPass(canvas);
    }
    void end() {
        if (pass) canvas_EndRowPass(canvas);
    }
    // Rows are asked in increasing order, each once.
    void seek(int sourceRow) {
        // Enlarging repeats row entries; this test keeps a repeated row from being fetched again.
        // As entries never decrease, the fetches run forward only.
        if (sourceRow == fetched) return;
        fetched = sourceRow;
        row = canvas->depth == 8 ? canvas_RowAddressDepth8(canvas, 0, sourceRow)
                                 : rowOf(canvas, sourceRow);
    }
    // A missing row reads as value 0.
    void color(int column, std::int32_t* rgb) const {
        if (canvas->depth == 8) {
            clr_GetColor(table, row ? row[column] : 0, rgb);
            return;
        }
        const std::uint8_t* p = row + static_cast<std::size_t>(column) * 4;
        // The bytes lie in reverse order to rgb: the third byte goes to rgb[0] and the first to
        // rgb[2]. The fourth byte is not read.
        rgb[0] = p[2];
        rgb[1] = p[1];
        rgb[2] = p[0];
    }
};

// Error diffusion at angle 0: one output row after the other, into rows top to bottom (bottom
// to top when flipped). Leaves the rows 0 when the buffers cannot be had.
void diffuseRows(DitherSource& src, const CanvasScalePlan& plan, Canvas* out) {
    int width = plan.outWidth;
    // Three values a pixel, plus one extra triple past the end that each fill sets to 0.
    std::int64_t entries = (static_cast<std::int64_t>(width) + 1) * 3;
    std::int32_t* current = allocEntries<std::int32_t>(entries);
    std::int32_t* next = allocEntries<std::int32_t>(entries);
    if (current && next) {
        // Copies the row's colours out as integers, so the buffers stay usable after src moves to
        // another row. Indexing columnTable by output x works only at angle 0, where outWidth
        // equals the column count.
        auto fill = [&](std::int32_t* buffer, int q) {
            src.seek(plan.y + plan.rowTable[q]);
            for (int i = 0; i < width; ++i)
                src.color(plan.x + plan.columnTable[i], buffer + 3 * static_cast<std::int64_t>(i));
            std::int32_t* extra = buffer + 3 * static_cast<std::int64_t>(width);
            extra[0] = extra[1] = extra[2] = 0;
        };
        auto target = [&](int q) { return rowOf(out, plan.flip ? plan.outHeight - 1 - q : q); };
        fill(current, 0);
        for (int q = 0; q + 1 < plan.outHeight; ++q) {
            // next has to hold the colours of row q + 1 before row q is diffused, since the error
            // passed down is added to them. The swap then carries that sum into the next round
            // without a refill.
            fill(next, q + 1);
            clr_DiffuseRow(current, next, width, q, target(q));
            std::int32_t* t = current;
            current = next;
            next = t;
        }
        // The last row has no row below it to take its error, hence the null. This call also
        // handles a picture of a single row.
        clr_DiffuseRow(current, nullptr, width, plan.outHeight - 1, target(plan.outHeight - 1));
    }
    mem_Free(current);
    mem_Free(next);
}

Canvas* ditherRegion(Canvas* canvas, int x, int y, int w, int h, int outW, int outH, int angle,
                     int flip, int mode) {
    CanvasScalePlan plan;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip, CANVAS_COLUMNS_INDEX,
                             &plan)) {
        return nullptr;
    }
    Canvas* out = makeResult(canvas, plan, 8);
    // The indexes written below refer to this palette, so without it the result is released and
    // null is returned.
    if (out && clr_UseDitherPalette(canvas, out) != 0) {
        canvas_Release(out);
        out = nullptr;
    }
    if (out) {
        DitherSource src;
        src.canvas = canvas;
        src.table = clr_GetTable(canvas->palette);
        src.begin();
        // Any other mode, and diffusion at another angle, falls through to ordered dithering.
        if (mode == CLR_DITHER_DIFFUSE && angle == 0) {
            diffuseRows(src, plan, out);
        } else {
            const CanvasMapping& m = plan.mapping;
            for (int j = 0; j < plan.rows; ++j) {
                src.seek(plan.y + plan.rowTable[j]);
                for (int i = 0; i < plan.columns; ++i) {
                    std::int32_t rgb[3];
                    src.color(plan.x + plan.columnTable[i], rgb);
                    // The threshold follows the table positions i and j, not the output pixel, so
                    // the dither pattern turns and flips with the picture.
                    int index = clr_DitherIndex(rgb[0], rgb[1], rgb[2], clr_DitherThreshold(i, j));
                    rowOf(out, mapY(m, i, j))[mapX(m, i, j)] = static_cast<std::uint8_t>(index);
                }
            }
        }
        src.end();
    }
    canvas_FreeScalePlan(&plan);
    return out;
}

}  // namespace

Canvas* clr_DitherRegion8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH, int angle,
                          int flip, int mode) {
    // bits is not tested here, because rows may come from a row source instead of memory; the
    // 32-bit form reads bits directly and does test it.
    if (!canvas || canvas->depth != 8 || !canvas->palette) return nullptr;
    return ditherRegion(canvas, x, y, w, h, outW, outH, angle, flip, mode);
}

Canvas* clr_DitherRegion32(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                           int angle, int flip, int mode) {
    if (!canvas || canvas->depth != 32 || !canvas->bits) return nullptr;
    return ditherRegion(canvas, x, y, w, h, outW, outH, angle, flip, mode);
}

namespace {

// A shear rounded away from zero to whole pixels.
double awayFromZero(double v) {
    // 2.3 becomes 3 and -2.3 becomes -3, while 2.0 stays 2. A fraction below 0.0001 is dropped, so
    // rounding noise adds no extra pixel.
    return std::trunc(v > 0 ? v + 0.9999 : v - 0.9999);
}

}  // namespace

Canvas* canvas_Skew(const Canvas* canvas) {
    if (!canvas || canvas->width < 1 || canvas->height < 1) return nullptr;
    // A and B are the full shears in pixels. An xSkew of 0.25 on a canvas 40 wide gives A = 10, so
    // the result is 50 wide.
    double A = canvas->xSkew * canvas->width;
    double B = canvas->ySkew * canvas->height;
    // NaN and infinity have to be refused before the sizes are converted to int; the size test
    // further down guards the same conversion against large values.
    if (!std::isfinite(A) || !std::isfinite(B)) return nullptr;
    if (std::fabs(A) < 0.0002 && std::fabs(B) < 0.0002) return nullptr;
    double newWidth = canvas->width + std::fabs(awayFromZero(A));
    double newHeight = canvas->height + std::fabs(awayFromZero(B));
    if (newWidth > static_cast<double>(kMaxBytes) || newHeight > static_cast<double>(kMaxBytes))
        return nullptr;
    Canvas* out = canvas_CreateAligned(static_cast<int>(newWidth), static_cast<int>(newHeight),
                                       canvas->depth, canvas->alignBits);
    if (!out) return nullptr;
    canvas_CopyAttributes(canvas, out);
    // Cleared after the attribute copy, since the result already contains the shear and must not
    // ask for it again.
    out->xSkew = 0.0;
    out->ySkew = 0.0;
    // The shift per row and per column. It is kept positive, and the sign of A or B only chooses
    // which end stays put, so target coordinates never go below 0.
    double kx = std::fabs(A / canvas->height);
    double ky = std::fabs(B / canvas->width);
    // A 32-bit pixel's value answers only its palette index: such pixels move as whole words,
    // colours and index together.
    const bool words = canvas->depth == 32 && canvas->bits;
    for (int y = 0; y < canvas->height; ++y) {
        // For A >= 0 the bottom row stays in place and the top row moves furthest right. With A =
        // 10 and height 50, kx is 0.2: row 0 shifts by 49 * 0.2 = 9.8, putting its first pixel at
        // X = 9, and row 49 does not move.
        int yc = A >= 0 ? canvas->height - 1 - y : y;
        for (int x = 0; x < canvas->width; ++x) {
            int xc = B < 0 ? canvas->width - 1 - x : x;
            // Source pixels are pushed to their targets, so output pixels that none of them
            // reaches keep the value they were created with.
            int X = static_cast<int>(std::trunc(x + yc * kx));
            int Y = static_cast<int>(std::trunc(y + xc * ky));
            std::uint32_t value = static_cast<std::uint32_t>(canvas_GetPixel(canvas, x, y));
            if (words)
                std::memcpy(&value,
                            canvas->bits + static_cast<std::size_t>(y) * canvas->stride +
                                static_cast<std::size_t>(x) * 4,
                            4);
            canvas_SetPixel(out, X, Y, value);
        }
    }
    return out;
}
