/*
 * Feeds rows one at a time from a decoding callback, or straight from the pixel bits when no
 * callback is set, and scales canvases of depth 1 and 8 from those rows. Opening a pass gives the
 * canvas a scratch buffer if its begin callback asks for one, row requests then go through
 * fetchedRow, and closing the pass frees the buffer. The scalers run inside such a pass and take
 * their geometry from a scale plan, whose row table never goes backwards. The band table kept on
 * the canvas tells a decoder where it can resume.
 */
#include "kernel/raster/row_source.h"

#include <cstdint>

#include "kernel/raster/scale.h"
#include "kernel/services/memory.h"

namespace {

// Room past the row's bytes that decoders may write into.
constexpr int kRowBufferSlack = 10;

// Checks the table as well as the index, so a band outside 0 .. bandCount - 1 turns a setter into
// a no-op and a query into "not recorded".
bool hasBand(const Canvas* canvas, int band) {
    return canvas && canvas->bandPositions && band >= 0 && band < canvas->bandCount;
}

// The row as the row source delivers it, or null. The pass's own buffer is handed to the fetch
// each time, so that a fetch that pointed the row elsewhere last time decodes into it again.
std::uint8_t* fetchedRow(Canvas* canvas, int y) {
    // Without a fetch callback the canvas is an ordinary one in memory and the row is found by
    // offset. The size_t casts keep y * stride from overflowing an int.
    if (!canvas->fetchRow) {
        if (!canvas->bits) return nullptr;
        return canvas->bits +
               static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas->stride);
    }
    if (canvas->rowBuffer) canvas->rowPointer = canvas->rowBuffer;
    // The callback may fill the buffer that rowPointer names or point rowPointer at memory of its
    // own, which is why the pointer goes in by address and is read back afterwards.
    canvas->fetchRow(canvas, canvas->rowContext, &canvas->rowPointer, y, 0);
    // Only the pass's buffer is the canvas's to free.
    canvas->ownsRowBuffer = canvas->rowBuffer && canvas->rowPointer == canvas->rowBuffer ? 1 : 0;
    return canvas->rowPointer;
}

bool insideRow(const Canvas* canvas, int x, int y) {
    return canvas && x >= 0 && y >= 0 && x < canvas->width && y < canvas->height;
}

}  // namespace

// The context stored here is handed to the begin, fetch and end callbacks alike, so replacing the
// fetch callback also changes what the other two receive.
int canvas_SetFetchRow(Canvas* canvas, CanvasFetchRowFn fetchRow, void* rowContext) {
    if (!canvas) return 0;
    canvas->fetchRow = fetchRow;
    canvas->rowContext = rowContext;
    return 0;
}

int canvas_SetBeginRows(Canvas* canvas, CanvasBeginRowsFn beginRows) {
    if (canvas) canvas->beginRows = beginRows;
    return 0;
}

int canvas_SetEndRows(Canvas* canvas, CanvasEndRowsFn endRows) {
    if (canvas) canvas->endRows = endRows;
    return 0;
}

int canvas_SetDestroyHook(Canvas* canvas, CanvasDestroyHookFn destroyHook) {
    if (canvas) canvas->destroyHook = destroyHook;
    return 0;
}

std::uint8_t** canvas_GetBandCheckpoints(const Canvas* canvas) {
    return canvas && canvas->banded ? canvas->bandCheckpoints : nullptr;
}

std::int32_t* canvas_GetBandPositions(const Canvas* canvas) {
    return canvas ? canvas->bandPositions : nullptr;
}

int canvas_SetBandPosition(Canvas* canvas, int band, int value) {
    if (hasBand(canvas, band)) canvas->bandPositions[band] = value;
    return 0;
}

int canvas_AreBandsReady(const Canvas* canvas) {
    return canvas ? canvas->bandsReady : 0;
}

// Answers the previous flag, so a caller can put it back. While the flag is nonzero,
// canvas_BeginRowPass stops wiping the band positions.
int canvas_SetBandsReady(Canvas* canvas, int flag) {
    if (!canvas) return 0;
    int previous = canvas->bandsReady;
    canvas->bandsReady = flag;
    return previous;
}

int canvas_IsBandRecorded(const Canvas* canvas, int band) {
    return hasBand(canvas, band) && canvas->bandPositions[band] >= 0 ? 1 : 0;
}

int canvas_FindRecordedBand(const Canvas* canvas, int band) {
    if (!canvas || !canvas->bandPositions) return -1;
    // A band past the end starts at the last one: with bandCount 4 and positions {0, 70, -1, -1},
    // band 9 becomes 3 and the walk back stops at 1. A negative band skips the loop and gives -1.
    if (band >= canvas->bandCount) band = canvas->bandCount - 1;
    for (; band >= 0; --band) {
        if (canvas->bandPositions[band] >= 0) return band;
    }
    return -1;
}

int canvas_BeginRowPass(Canvas* canvas) {
    if (!canvas || !canvas->banded) return 0;
    // Checkpoints are only ever restored once ready; until then none counts as recorded.
    if (!canvas->bandsReady && canvas->bandPositions) {
        for (int b = 0; b < canvas->bandCount; ++b)
            canvas->bandPositions[b] = -1;
    }
    canvas->rowPointer = nullptr;
    canvas->rowBuffer = nullptr;
    canvas->ownsRowBuffer = 0;
    // The begin callback runs with no buffer set, and can ask for one by answering 0 or by setting
    // ownsRowBuffer itself.
    if (canvas->beginRows && canvas->beginRows(canvas, canvas->rowContext, 0) == 0)
        canvas->ownsRowBuffer = 1;
    if (canvas->ownsRowBuffer) {
        std::size_t bytes = static_cast<std::size_t>(canvas->stride) + kRowBufferSlack;
        canvas->rowBuffer = static_cast<std::uint8_t*>(mem_Alloc(bytes));
        if (canvas->rowBuffer) mem_Zero(canvas->rowBuffer, bytes);
        canvas->rowPointer = canvas->rowBuffer;
        canvas->ownsRowBuffer = canvas->rowBuffer ? 1 : 0;
    }
    return 0;
}

std::uint8_t* canvas_RowAddressDepth1(Canvas* canvas, int x, int y) {
    if (!insideRow(canvas, x, y)) return nullptr;
    std::uint8_t* row = fetchedRow(canvas, y);
    return row ? row + x / 8 : nullptr;
}

std::uint8_t* canvas_RowAddressDepth8(Canvas* canvas, int x, int y) {
    if (!insideRow(canvas, x, y)) return nullptr;
    std::uint8_t* row = fetchedRow(canvas, y);
    return row ? row + x : nullptr;
}

int canvas_EndRowPass(Canvas* canvas) {
    if (!canvas || !canvas->banded) return 0;
    // The end callback runs first, while the row buffer still exists; freeing it earlier would
    // leave a callback that touches the row with a dangling pointer.
    if (canvas->endRows) canvas->endRows(canvas, canvas->rowContext);
    mem_Free(canvas->rowBuffer);
    canvas->rowBuffer = nullptr;
    canvas->ownsRowBuffer = 0;
    canvas->rowPointer = nullptr;
    return 0;
}

namespace {

// The nearest method over fetched rows; each distinct row is asked once, in increasing order.
Canvas* scaleFetched(Canvas* canvas, int x, int y, int w, int h, int outW, int outH, int angle,
                     int flip, int depth) {
    CanvasScalePlan plan;
    int form = depth == 1 ? CANVAS_COLUMNS_BITS : CANVAS_COLUMNS_INDEX;
    if (!canvas_PrepareScale(canvas, x, y, w, h, outW, outH, angle, flip, form, &plan))
        return nullptr;
    Canvas* out = depth == 1 ? canvas_CreateMono(plan.outWidth, plan.outHeight)
                             : canvas_CreateAligned(plan.outWidth, plan.outHeight, 8, 32);
    if (out) {
        canvas_CopyAttributes(canvas, out);
        // The pass opens only after the plan and the output exist, so an early failure leaves no
        // pass to close.
        canvas_BeginRowPass(canvas);
        const CanvasMapping& m = plan.mapping;
        const std::uint8_t* row = nullptr;
        int fetched = -1;
        for (int j = 0; j < plan.rows; ++j) {
            int sourceRow = plan.y + plan.rowTable[j];
            // Enlarging 2 rows to 4 gives the row table 0, 0, 1, 1, so the pointer from output row
            // 0 serves row 1 as well.
            if (sourceRow != fetched) {
                row = depth == 1 ? canvas_RowAddressDepth1(canvas, 0, sourceRow)
                                 : canvas_RowAddressDepth8(canvas, 0, sourceRow);
                fetched = sourceRow;
            }
            if (!row) continue;  // a blank row
            for (int i = 0; i < plan.columns; ++i) {
                int X = m.x0 + m.xi * i + m.xj * j;
                int Y = m.y0 + m.yi * i + m.yj * j;
                std::uint8_t* to =
                    out->bits + static_cast<std::size_t>(Y) * static_cast<std::size_t>(out->stride);
                if (depth == 1) {
                    const CanvasBitColumn& c = plan.bitColumns[i];
                    if (row[c.byte] & c.mask)
                        to[X / 8] |= static_cast<std::uint8_t>(0x80 >> (X % 8));
                } else {
                    // columnTable entries count from plan.x, while the depth 1 entries already
                    // include it.
                    to[X] = row[plan.x + plan.columnTable[i]];
                }
            }
        }
        canvas_EndRowPass(canvas);
    }
    canvas_FreeScalePlan(&plan);
    return out;
}

}  // namespace

Canvas* canvas_ScaleRowSource(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                              int angle, int flip) {
    if (!canvas) return nullptr;
    if (canvas->depth == 1)
        return canvas_ScaleRowSourceDepth1(canvas, x, y, w, h, outW, outH, angle, flip);
    if (canvas->depth == 8)
        return canvas_ScaleRowSourceDepth8(canvas, x, y, w, h, outW, outH, angle, flip);
    return nullptr;
}

Canvas* canvas_ScaleRowSourceDepth1(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                    int angle, int flip) {
    if (!canvas || canvas->depth != 1) return nullptr;
    return scaleFetched(canvas, x, y, w, h, outW, outH, angle, flip, 1);
}

Canvas* canvas_ScaleRowSourceDepth8(Canvas* canvas, int x, int y, int w, int h, int outW, int outH,
                                    int angle, int flip) {
    if (!canvas || canvas->depth != 8) return nullptr;
    return scaleFetched(canvas, x, y, w, h, outW, outH, angle, flip, 8);
}
