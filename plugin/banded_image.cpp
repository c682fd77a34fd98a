/*
 * Draws a raster canvas onto up to two device contexts, turning its rows into Windows DIBs band by
 * band. gdi_DrawImageBands asks gdi_PlanBands how to cut the rows, has describe build one header
 * and colour table for the whole run, and walks the bands from the top of the image down. A band
 * goes first through a device bitmap; once a conversion fails, that band and the ones after it go
 * through StretchDIBits instead. The header and the repack buffer are reused, so a band must be
 * drawn before the next one is prepared.
 */
#include "plugin/banded_image.h"

#include <cmath>
#include <cstring>

#include "kernel/raster/canvas.h"
#include "kernel/raster/color_table.h"
#include "kernel/raster/palette.h"
#include "kernel/services/memory.h"
#include "kernel/services/message.h"
#include "kernel/services/numeric.h"

namespace {

constexpr std::size_t kMaxInfoBytes = 0x7FFFFFFF;

// Matters only when StretchDIBits has to drop rows or columns: WHITEONBLACK merges them with OR so
// that white marks survive, BLACKONWHITE merges with AND so that black ones do, and COLORONCOLOR
// simply discards them.
int stretchModeFor(int polarity) {
    switch (polarity) {
        case CANVAS_POL_WHITE:
            return WHITEONBLACK;
        case CANVAS_POL_BLACK:
            return BLACKONWHITE;
        default:
            return COLORONCOLOR;
    }
}

// The description block (header and colour table) in one zero-filled mem_ block; null when it
// cannot be made.
BITMAPINFO* describe(Canvas* canvas, int paletteIndexes, UINT* usage) {
    *usage = DIB_RGB_COLORS;
    Palette* palette = canvas->palette;
    std::int64_t n = 0;
    if (palette) {
        clr_SyncPalette(palette);
        n = palette->numColors > 0 ? palette->numColors : 0;
    }
    // With biClrUsed left at 0, GDI takes the table to hold 2^depth entries, so room for all of
    // them is reserved: at 8 bits, 4 << 8 = 1024 bytes. From 24 bits up there is no table.
    std::int64_t depthTable = canvas->depth < 24 ? std::int64_t{4} << canvas->depth : 0;
    std::int64_t written = 0;
    if (palette)
        written = paletteIndexes ? n * 2 : n * 4;
    else if (canvas->depth == 1)
        written = 8;
    // The palette may hold more colours than the depth can address: 300 RGB entries at 8 bits
    // write 1200 bytes, more than the 1024 reserved for the depth. The larger size keeps both the
    // loops below and GDI's reads inside the block.
    std::int64_t tableBytes = depthTable > written ? depthTable : written;
    auto bytes = static_cast<std::size_t>(sizeof(BITMAPINFOHEADER) + tableBytes);
    auto* block = static_cast<std::uint8_t*>(mem_AllocArray(1, bytes, kMaxInfoBytes));
    if (!block) return nullptr;
    mem_Zero(block, bytes);

    // Fields not set here stay 0 from the zero fill, which makes biCompression BI_RGB. biHeight is
    // also still 0; the caller sets it for each band.
    auto* info = reinterpret_cast<BITMAPINFO*>(block);
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = canvas->width;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(canvas->depth);
    std::uint8_t* table = block + sizeof(BITMAPINFOHEADER);
    if (palette && paletteIndexes) {
        header.biClrUsed = static_cast<DWORD>(n);
        // Entry i holds the 16-bit index i, so a pixel value selects the entry of the same number
        // in the DC's logical palette.
        for (std::int64_t i = 0; i < n; ++i) {
            auto index = static_cast<WORD>(i);
            std::memcpy(table + i * 2, &index, sizeof index);
        }
        *usage = DIB_PAL_COLORS;
    } else if (palette) {
        const ColorTable* colours = clr_GetTable(palette);
        for (std::int64_t i = 0; i < n; ++i) {
            std::int32_t rgb[3] = {0, 0, 0};
            clr_GetColor(colours, static_cast<int>(i), rgb);
            // An RGBQUAD stores blue first, so the three components are written in reverse order.
            RGBQUAD quad = {static_cast<BYTE>(rgb[2] & 0xFF), static_cast<BYTE>(rgb[1] & 0xFF),
                            static_cast<BYTE>(rgb[0] & 0xFF), 0};
            std::memcpy(table + i * 4, &quad, sizeof quad);
        }
    } else if (canvas->depth == 1) {
        const RGBQUAD white = {255, 255, 255, 0}, black = {0, 0, 0, 0};
        // With black polarity a 1 bit draws black and a 0 bit white; with any other polarity it is
        // the other way round.
        bool blackSet = canvas->polarity == CANVAS_POL_BLACK;
        std::memcpy(table, blackSet ? &white : &black, sizeof(RGBQUAD));
        std::memcpy(table + 4, blackSet ? &black : &white, sizeof(RGBQUAD));
    }
    return info;
}

// Converts one band into a device bitmap and copies it to both DCs; false when the conversion
// failed.
bool drawBandByBitmap(HDC windowDC, HDC memoryDC, HDC reference, const std::uint8_t* rows,
                      BITMAPINFO* info, UINT usage, int x, int y, int width, int rowCount) {
    // The bitmap takes the colour format of the reference DC, so the pixels are converted once and
    // the copies to that DC need no further conversion. SetDIBits must run before the bitmap is
    // selected into bandDC, because it requires a bitmap that is not selected into a DC.
    HBITMAP bitmap = ::CreateCompatibleBitmap(reference, width, rowCount);
    HDC bandDC = ::CreateCompatibleDC(reference);
    bool converted =
        bitmap && bandDC &&
        ::SetDIBits(reference, bitmap, 0, static_cast<UINT>(rowCount), rows, info, usage) != 0;
    if (converted) {
        HGDIOBJ previous = ::SelectObject(bandDC, bitmap);
        if (windowDC) ::BitBlt(windowDC, x, y, width, rowCount, bandDC, 0, 0, SRCCOPY);
        if (memoryDC) ::BitBlt(memoryDC, x, y, width, rowCount, bandDC, 0, 0, SRCCOPY);
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        if (previous) ::SelectObject(bandDC, previous);
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (bandDC) ::DeleteDC(bandDC);
    return converted;
}

// Draws a band straight from its DIB rows, scaled to the destination size. A failure is reported
// and not returned, so the remaining bands are still tried.
void drawBandStretched(HDC dc, const std::uint8_t* rows, BITMAPINFO* info, UINT usage, int x, int y,
                       int destWidth, int destHeight, int width, int rowCount) {
    if (!dc) return;
    int result = ::StretchDIBits(dc, x, y, destWidth, destHeight, 0, 0, width, rowCount, rows, info,
                                 usage, SRCCOPY);
    if (result == static_cast<int>(GDI_ERROR)) msg_ReportError("StretchDIBits", 1);
}

}  // namespace

// A stride of 3000 with 1000 rows gives 3,000,000 bytes, hence 3 bands of 333 rows and 1 leftover
// row. Sizes outside the 32-bit range yield the empty plan, as do zero and negative ones.
BandPlan gdi_PlanBands(std::int64_t stride, std::int64_t height) {
    BandPlan plan;
    if (stride <= 0 || height <= 0 || height > 0x7FFFFFFF || stride > 0x7FFFFFFF) return plan;
    std::int64_t bytes = stride * height;  // below 2^62: no overflow
    std::int64_t count = (bytes + GDI_BAND_BYTES - 1) / GDI_BAND_BYTES;
    // Keeps at least one row in each band when a single row exceeds the limit: a stride of
    // 2,500,000 with 2 rows asks for 5 bands and gets 2.
    if (count > height) count = height;
    plan.count = static_cast<std::int32_t>(count);
    plan.rows = static_cast<std::int32_t>(height / count);
    plan.leftover = static_cast<std::int32_t>(height % count);
    return plan;
}

int gdi_DrawImageBands(HDC windowDC, HDC memoryDC, Canvas* canvas, const double* position,
                       int paletteIndexes) {
    if (!canvas || !canvas->bits || !position || canvas->width <= 0 || canvas->depth <= 0 ||
        canvas->depth > 32)
        return 0;
    // Bitmaps are created and colours converted against this DC, the window's when there is one.
    HDC reference = windowDC ? windowDC : memoryDC;
    if (!reference) return 0;
    BandPlan plan = gdi_PlanBands(canvas->stride, canvas->height);
    if (plan.count == 0) return 0;
    // The system reads rows of the DIB's own length (a multiple of four bytes). Canvas rows of
    // another length are repacked one band at a time, which also keeps a shorter row from
    // being read past its end.
    const std::int64_t stride = canvas->stride;
    // Rounds the row up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which makes 8
    // words or 32 bytes.
    const std::int64_t dibRow =
        (static_cast<std::int64_t>(canvas->width) * canvas->depth + 31) / 32 * 4;
    std::uint8_t* repacked = nullptr;
    if (dibRow != stride) {
        // The leftover band can be the taller one: a stride of 600,000 with 5 rows gives 3 bands
        // of 1 row and 2 leftover rows.
        std::int64_t rows = plan.rows > plan.leftover ? plan.rows : plan.leftover;
        repacked = static_cast<std::uint8_t*>(mem_AllocArray(
            static_cast<std::size_t>(rows), static_cast<std::size_t>(dibRow), kMaxInfoBytes));
        if (!repacked) return 0;
        // Where canvas rows are shorter than DIB rows, the copying never touches the end of each
        // row, so this single clearing holds for all bands.
        mem_Zero(repacked, static_cast<std::size_t>(rows * dibRow));
    }
    auto bandRows = [&](std::int64_t firstRow, int rowCount) -> const std::uint8_t* {
        const std::uint8_t* source = canvas->bits + firstRow * stride;
        if (!repacked) return source;
        std::size_t kept = static_cast<std::size_t>(stride < dibRow ? stride : dibRow);
        for (int i = 0; i < rowCount; ++i)
            mem_Copy(repacked + i * dibRow, source + i * stride, kept);
        return repacked;
    };

    int x0 = num_TruncToInt(position[0]), y0 = num_TruncToInt(position[1]);
    // Both edges are truncated before subtracting: width 10 at 3.7 runs from 3 to 13. Only the
    // StretchDIBits path uses these sizes; the bitmap path copies at the canvas width.
    int destWidth = num_TruncToInt(canvas->width + position[0]) - x0;
    int destHeight = num_TruncToInt(canvas->height + position[1]) - y0;

    UINT usage = DIB_RGB_COLORS;
    BITMAPINFO* info = describe(canvas, paletteIndexes, &usage);
    if (!info) {
        mem_Free(repacked);
        return 0;
    }

    const int stretchMode = stretchModeFor(canvas->polarity);
    bool failed = false;
    int bands = plan.count + (plan.leftover ? 1 : 0);
    // With 1000 rows cut as 3 bands of 333 and 1 leftover, the bands start at canvas rows 667,
    // 334, 1 and 0, and at y0, y0 + 333, y0 + 666 and y0 + 999.
    for (int k = 0; k < bands; ++k) {
        bool last = k == plan.count;  // the band of leftover rows
        int rowCount = last ? plan.leftover : plan.rows;
        // Band k holds canvas rows from height - (k + 1) * R upward; the leftover band row 0.
        std::int64_t firstRow =
            last ? 0
                 : static_cast<std::int64_t>(canvas->height) - (k + std::int64_t{1}) * plan.rows;
        const std::uint8_t* rows = bandRows(firstRow, rowCount);
        std::int64_t bandY =
            static_cast<std::int64_t>(y0) + static_cast<std::int64_t>(k) * plan.rows;
        int y = bandY > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(bandY);
        // A positive height marks the DIB as bottom-up, so the first row in memory lands at the
        // bottom of the band. That matches the canvas order used for firstRow.
        info->bmiHeader.biHeight = rowCount;
        if (windowDC) ::SetStretchBltMode(windowDC, stretchMode);
        if (memoryDC) ::SetStretchBltMode(memoryDC, stretchMode);
        if (!failed)
            failed = !drawBandByBitmap(windowDC, memoryDC, reference, rows, info, usage, x0, y,
                                       canvas->width, rowCount);
        // Not an else branch: the band whose conversion has just failed is drawn here in the same
        // pass, so it leaves no gap.
        if (failed) {
            int height = last ? plan.leftover : destHeight / plan.count;
            drawBandStretched(windowDC, rows, info, usage, x0, y, destWidth, height, canvas->width,
                              rowCount);
            drawBandStretched(memoryDC, rows, info, usage, x0, y, destWidth, height, canvas->width,
                              rowCount);
        }
    }
    mem_Free(info);
    mem_Free(repacked);
    return 0;
}
