// Pixel transfers: BitBlt and PatBlt between device contexts, and device-independent bitmaps
// (SetDIBits, GetDIBits, StretchDIBits) of 1, 4, 8, 16, 24 and 32 bits per pixel, bottom-up or
// top-down, with RGB or palette-index colour tables.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "platform/win32/gdi_records.h"
#include "platform/win32/internal.h"

namespace {

// Moves pixels in two ways: raster operations onto a device context, and conversion between packed
// DIB rows and a bitmap's 32-bit pixels. BitBlt and StretchDIBits first copy the usable part of
// their source into a temporary buffer, with colours already resolved for the destination; PatBlt
// has no source, and all three then hand over to gdi_RopPixels, which clips, scales, mirrors and
// combines. SetDIBits and GetDIBits work on the bitmap's surface directly, through viewBitmap with
// readRow or writeRow. The DIB entry points depend on parseDib having accepted the header before
// they use its stride, row order or colour table. Targets must be acquired before pixels are
// touched and released afterwards.
constexpr long long kMaxPixels = 1LL << 28;

// a + b, kept inside the device range (callers may pass any int).
int add(int a, int b) {
    // Widening `a` before the sum makes the addition itself 64-bit; converting the finished sum
    // would come after an int overflow.
    return raster_Clamp(static_cast<long long>(a) + b);
}

// The third byte of a raster operation code is its truth table: SRCCOPY, 0x00CC0020, gives 0xCC.
// Bit k of the table is the result for the inputs k = P*4 + S*2 + D.
unsigned ropTable(DWORD rop) {
    return (rop >> 16) & 0xFF;
}
bool usesSource(DWORD rop) {
    unsigned t = ropTable(rop);
    // The source matters if flipping S changes some result. Bits 0, 1, 4 and 5 are the cases with
    // S = 0, and each is compared with the bit two places up, where S = 1. For 0xCC the masked
    // difference is 0x33, so the source is used; for 0xF0 it is 0.
    return (((t >> 2) ^ t) & 0x33) != 0;
}
bool usesPattern(DWORD rop) {
    unsigned t = ropTable(rop);
    // The same test for P: bits 0 to 3 have P = 0 and are compared with bits 4 to 7, where P = 1.
    return (((t >> 4) ^ t) & 0x0F) != 0;
}

// Applies the truth table to all 32 bit positions at once. The three plain copies return early;
// the others are built as the OR of one AND term for each set table bit. For 0x88, bits 3 and 7
// give (~P & S & D) | (P & S & D), which is S & D. The inverted terms also set bits above the
// colour, so callers mask the result to 24 bits, or to 8 when they pass indexes.
std::uint32_t rop3(unsigned table, std::uint32_t P, std::uint32_t S, std::uint32_t D) {
    switch (table) {
        case 0xCC:
            return S;
        case 0xF0:
            return P;
        case 0xAA:
            return D;
        default:
            break;
    }
    std::uint32_t r = 0;
    for (unsigned k = 0; k < 8; ++k) {
        if (!((table >> k) & 1)) continue;
        r |= ((k & 4) ? P : ~P) & ((k & 2) ? S : ~S) & ((k & 1) ? D : ~D);
    }
    return r;
}

// The standard 16 colours of 4-bit DIBs that GetDIBits writes.
constexpr std::uint32_t kVga[16] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Linear search by squared RGB distance. The largest possible distance is 3 * 255 * 255 = 195075,
// well below the starting value, so the first entry is always taken. The strict comparison keeps
// the lowest index among equal distances or duplicate colours, and an empty table gives 0.
int nearestIn(const std::uint32_t* table, int n, std::uint32_t pixel) {
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < n; ++i) {
        int dr = int((table[i] >> 16) & 0xFF) - int((pixel >> 16) & 0xFF);
        int dg = int((table[i] >> 8) & 0xFF) - int((pixel >> 8) & 0xFF);
        int db = int(table[i] & 0xFF) - int(pixel & 0xFF);
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// The 256 colours an 8-bit DIB is given when it is read from a bitmap on a true-colour display:
// the 20 static colours in their places, a 6 x 6 x 6 cube and 20 greys between them, so that
// every colour has an entry near it.
const std::vector<std::uint32_t>& spanningTable() {
    // Built once, on first use, and shared from then on. The order is part of the contract:
    // spanningNearest returns positions in this vector and GetDIBits writes the same vector out as
    // the colour table.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t;
        for (int i = 0; i < 10; ++i)
            t.push_back(gdi_SystemColor(i));
        // The cube takes places 10 to 225 and the greys 226 to 245, so the last ten system colours
        // land on their own indexes, 246 to 255. Changing the size of either group would shift
        // them.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.push_back(std::uint32_t(r * 51) << 16 | std::uint32_t(g * 51) << 8 |
                                std::uint32_t(b * 51));
        for (int k = 1; k <= 20; ++k) {
            // Greys are spread evenly between black and white, rounded to nearest: k = 1 gives 265
            // / 21 = 12 and k = 20 gives 5110 / 21 = 243. Black and white themselves are left out,
            // as the cube has both.
            const std::uint32_t v = std::uint32_t((k * 255 + 10) / 21);
            t.push_back(v << 16 | v << 8 | v);
        }
        for (int i = 246; i < 256; ++i)
            t.push_back(gdi_SystemColor(i));
        return t;
    }();
    return table;
}

// The nearest entry of the spanning table, remembered for the colours met before.
int spanningNearest(std::uint32_t pixel) {
    // A direct-mapped cache: each colour has exactly one slot, and a colour that hashes to an
    // occupied slot replaces what was there. An index of -1 marks a slot as empty; without it the
    // zeroed keys of a static object would pass for a remembered black.
    struct Cache {
        std::uint32_t key[4096];
        std::int16_t index[4096];
        Cache() { std::fill(std::begin(index), std::end(index), std::int16_t(-1)); }
    };
    static Cache cache;
    // The 32-bit product wraps, and its top 12 bits choose one of the 4096 slots. The shift and
    // the array sizes must change together.
    const unsigned slot = (pixel * 2654435761u) >> 20;
    if (cache.index[slot] >= 0 && cache.key[slot] == pixel) return cache.index[slot];
    const std::vector<std::uint32_t>& t = spanningTable();
    const int best = nearestIn(t.data(), static_cast<int>(t.size()), pixel);
    cache.key[slot] = pixel;
    cache.index[slot] = static_cast<std::int16_t>(best);
    return best;
}

// A parsed device-independent bitmap description.
struct Dib {
    // `stride` is in bytes and includes the row padding. `colors` stays 0 above 8 bits per pixel.
    // `table` points into the caller's BITMAPINFO, so it is usable only while that structure
    // exists, and it has no alignment guarantee for 16-bit reads.
    int width = 0;
    int height = 0;  // rows, positive
    bool topDown = false;
    int bpp = 0;
    size_t stride = 0;
    int colors = 0;  // table entries
    const BYTE* table = nullptr;
};

// Checks the header and fills `out`; when it returns false, `out` may be partly written and must
// not be used. The bits themselves are not looked at, so the caller has to supply rows of `stride`
// bytes.
bool parseDib(const BITMAPINFO* bmi, UINT usage, Dib* out) {
    if (!bmi) return false;
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biCompression != BI_RGB) return false;
    if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS) return false;
    if (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 &&
        h.biBitCount != 24 && h.biBitCount != 32)
        return false;
    // INT32_MIN is refused because the height is negated below and its positive value does not fit
    // in an int.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
    out->width = h.biWidth;
    out->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out->topDown = h.biHeight < 0;
    // The product is taken in 64 bits, since two valid int dimensions can overflow 32.
    if (static_cast<long long>(out->width) * out->height > kMaxPixels) return false;
    out->bpp = h.biBitCount;
    // Rows are padded to a multiple of 4 bytes. Three pixels of 24 bits are 72 bits: (72 + 31) /
    // 32 = 3 words, so 12 bytes for 9 bytes of colour.
    out->stride = ((static_cast<size_t>(out->width) * out->bpp + 31) / 32) * 4;
    if (out->bpp <= 8) {
        int full = 1 << out->bpp;
        // Zero colours used means a full table. Larger counts are cut to 2^bpp, which keeps
        // dibColors within its lookup table.
        out->colors = h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, full)) : full;
    }
    // The header's own size is the offset, not sizeof(BITMAPINFOHEADER), because longer headers
    // are accepted too and their table follows the extra fields.
    out->table = reinterpret_cast<const BYTE*>(bmi) + h.biSize;
    return true;
}

// The colours of a DIB's table, resolved for `dc` (palette-index tables through its palette).
std::vector<std::uint32_t> dibColors(const GdiDC* dc, bool palette, const Dib& dib, UINT usage) {
    // The lookup table has all 2^bpp entries even if the DIB supplies fewer, and the rest are
    // black. A 4-bit pixel of 12 in a DIB with 10 colours therefore still reads a valid entry.
    // Above 8 bits the table is empty and the loop does nothing.
    std::vector<std::uint32_t> lut(dib.bpp <= 8 ? (1u << dib.bpp) : 0, gdi_ResolveRgb(palette, 0));
    for (int i = 0; i < dib.colors; ++i) {
        if (usage == DIB_PAL_COLORS) {
            WORD index;
            // Palette-index tables hold 16-bit indexes, not 4-byte colours; they are copied out
            // bytewise so that an unaligned table can be read.
            std::memcpy(&index, dib.table + 2 * i, 2);
            lut[static_cast<size_t>(i)] =
                dc ? gdi_ResolveEntry(dc, index) : gdi_ResolveRgb(palette, 0);
        } else {
            const BYTE* q = dib.table + 4 * i;
            lut[static_cast<size_t>(i)] = gdi_ResolveRgb(
                palette, (std::uint32_t(q[2]) << 16) | (std::uint32_t(q[1]) << 8) | q[0]);
        }
    }
    return lut;
}

// Decodes `count` pixels from column `x0` of one DIB row.
void readRow(const Dib& dib, const BYTE* row, int x0, int count,
             const std::vector<std::uint32_t>& lut, bool palette, std::uint32_t* out) {
    for (int i = 0; i < count; ++i) {
        // Positions are counted from the start of the row, not from x0, as the bit or nibble to
        // read depends on the absolute column.
        int x = x0 + i;
        std::uint32_t p;
        switch (dib.bpp) {
            case 1:
                // The leftmost pixel is the highest bit: column 10 is in byte 1, at bit 7 - 2 = 5.
                p = lut[(row[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                // Even columns are in the high nibble, odd ones in the low nibble.
                p = lut[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
                break;
            case 8:
                p = lut[row[x]];
                break;
            case 16: {
                unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                // 16-bit pixels are 5-5-5 with the top bit ignored. Repeating the upper three bits
                // of a channel at the bottom stretches 0..31 to the full 0..255: 31 becomes 248 |
                // 7 = 255 and 16 becomes 128 | 4 = 132.
                unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                p = gdi_ResolveRgb(palette, (((r << 3) | (r >> 2)) << 16) |
                                                (((g << 3) | (g >> 2)) << 8) |
                                                ((b << 3) | (b >> 2)));
                break;
            }
            case 24:
                p = gdi_ResolveRgb(palette, (std::uint32_t(row[3 * x + 2]) << 16) |
                                                (std::uint32_t(row[3 * x + 1]) << 8) | row[3 * x]);
                break;
            default:
                p = gdi_ResolveRgb(palette, (std::uint32_t(row[4 * x + 2]) << 16) |
                                                (std::uint32_t(row[4 * x + 1]) << 8) | row[4 * x]);
                break;
        }
        out[i] = p;
    }
}

// Encodes one bitmap row into a DIB row; `table` holds the colours of the indexes written.
// How the indexes of a row of 8 bits or fewer are found.
enum class IndexSource { Table, System, Spanning };

// Writes only the `count` pixels given: row padding and columns past them keep what the buffer
// held. `source` must match `table`, because the System and Spanning searches don't look at
// `table` and return indexes into their own colours.
void writeRow(int bpp, const std::uint32_t* in, int count, const std::vector<std::uint32_t>& table,
              IndexSource source, BYTE* row) {
    for (int x = 0; x < count; ++x) {
        std::uint32_t p = in[x] & 0xFFFFFF;
        if (bpp <= 8) {
            int index = source == IndexSource::System     ? gdi_SystemNearest(p)
                        : source == IndexSource::Spanning ? spanningNearest(p)
                                                          : nearestIn(table.data(),
                                                                      static_cast<int>(table.size()),
                                                                      p);
            if (bpp == 1) {
                BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
                // Eight pixels share a byte, so only this pixel's bit is changed; the remaining
                // bits may be neighbours already written or bytes of the caller past the last
                // pixel.
                row[x >> 3] = static_cast<BYTE>(index ? row[x >> 3] | bit : row[x >> 3] & ~bit);
            } else if (bpp == 4) {
                BYTE& b = row[x >> 1];
                // Each half is merged into the byte separately, so an odd count leaves the last
                // low nibble as it was.
                b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | index)
                            : static_cast<BYTE>((b & 0x0F) | (index << 4));
            } else {
                row[x] = static_cast<BYTE>(index);
            }
        } else if (bpp == 16) {
            // Each channel loses its low three bits, without rounding. 0xFF8040 becomes 31, 16, 8,
            // or 0x7E08, stored low byte first as 08 7E; readRow would expand it to 255, 132, 66.
            unsigned v = (((p >> 19) & 31) << 10) | (((p >> 11) & 31) << 5) | ((p >> 3) & 31);
            row[2 * x] = static_cast<BYTE>(v);
            row[2 * x + 1] = static_cast<BYTE>(v >> 8);
        } else if (bpp == 24) {
            row[3 * x] = static_cast<BYTE>(p);
            row[3 * x + 1] = static_cast<BYTE>(p >> 8);
            row[3 * x + 2] = static_cast<BYTE>(p >> 16);
        } else {
            row[4 * x] = static_cast<BYTE>(p);
            row[4 * x + 1] = static_cast<BYTE>(p >> 8);
            row[4 * x + 2] = static_cast<BYTE>(p >> 16);
            row[4 * x + 3] = 0;
        }
    }
}

// Without a device context the display's depth decides.
bool bitmapUsesPalette(const GdiDC* dc) {
    return dc ? gdi_UsesPalette(dc) : gdi_DisplayDepth() == 8;
}

// `stride` here is in pixels, unlike the byte stride of Dib, so it can be added directly to
// `pixels`.
struct SurfaceView {
    std::uint32_t* pixels;
    int width, height, stride;
};

SurfaceView viewBitmap(GdiBitmap* b) {
    // Pending cairo drawing must reach memory before the pixels are accessed directly. Code that
    // writes through the view must also call cairo_surface_mark_dirty afterwards, as SetDIBits
    // does.
    cairo_surface_flush(b->surface);
    return {reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(b->surface)), b->width,
            b->height, cairo_image_surface_get_stride(b->surface) / 4};
}

}  // namespace

// Works in device coordinates on a target the caller has acquired and will release. A negative dw
// or dh mirrors that axis. `src` may be null when the operation doesn't use a source. Source
// pixels must already be resolved for the target, since they are not converted here.
void gdi_RopPixels(GdiDC* dc, GdiTarget& t, int dx, int dy, int dw, int dh, const GdiSource* src,
                   DWORD rop) {
    if (dw == 0 || dh == 0) return;
    unsigned table = ropTable(rop);
    bool needS = usesSource(rop), needP = usesPattern(rop);
    if (needS && (!src || src->width <= 0 || src->height <= 0)) return;
    GdiPaint brush = gdi_BrushPaint(dc);
    if (needP && brush.none) return;
    bool mirrorX = dw < 0, mirrorY = dh < 0;
    // Sizes are widened before negation because the lowest int has no positive counterpart.
    long long aw = mirrorX ? -static_cast<long long>(dw) : dw;
    long long ah = mirrorY ? -static_cast<long long>(dh) : dh;
    // The rectangle is normalised and the mirroring kept apart: dx = 100 with dw = -20 covers
    // columns 80 to 99, and column 80 then reads step 19 of 20.
    RECT dest = {raster_Clamp(mirrorX ? static_cast<long long>(dx) + dw : dx),
                 raster_Clamp(mirrorY ? static_cast<long long>(dy) + dh : dy), 0, 0};
    dest.right = raster_Clamp(dest.left + aw);
    dest.bottom = raster_Clamp(dest.top + ah);
    int mode = dc->s.stretchMode;
    // Only these two stretch modes merge the source pixels that fall on one destination pixel; in
    // the others the first one stands for the group.
    bool combine = needS && (mode == BLACKONWHITE || mode == WHITEONBLACK);
    // Source columns [from, to) for destination step i of n over a source extent of `size`,
    // limited to what the buffer holds.
    auto span = [&](long long i, long long n, long long size, int offset, int held, long long* from,
                    long long* to) {
        *from = i * size / n;
        *to = combine ? std::max(*from + 1, (i + 1) * size / n) : *from + 1;
        *from = std::max<long long>(*from, offset);
        *to = std::min<long long>(*to, static_cast<long long>(offset) + held);
    };
    for (const RECT& clip : gdi_EffectiveClip(dc, t)) {
        RECT r = gdi_Intersect(clip, dest);
        for (int y = r.top; y < r.bottom; ++y) {
            long long j = y - dest.top;
            if (mirrorY) j = ah - 1 - j;
            long long sy0 = 0, sy1 = 0;
            if (needS) span(j, ah, src->height, src->y, src->rows, &sy0, &sy1);
            std::uint32_t* out = t.pixels + static_cast<size_t>(y) * t.stride;
            for (int x = r.left; x < r.right; ++x) {
                std::uint32_t S = 0;
                if (needS) {
                    long long i = x - dest.left;
                    if (mirrorX) i = aw - 1 - i;
                    long long sx0, sx1;
                    span(i, aw, src->width, src->x, src->columns, &sx0, &sx1);
                    // Destination pixels with no source pixel behind them keep their colour; they
                    // are not filled with black.
                    if (sx0 >= sx1 || sy0 >= sy1) continue;  // outside the source
                    auto at = [&](long long sx, long long sy) {
                        return src->pixels[static_cast<size_t>(sy - src->y) * src->stride +
                                           static_cast<size_t>(sx - src->x)];
                    };
                    S = at(sx0, sy0);
                    if (combine) {
                        for (long long yy = sy0; yy < sy1; ++yy)
                            for (long long xx = sx0; xx < sx1; ++xx)
                                S = mode == BLACKONWHITE ? (S & at(xx, yy)) : (S | at(xx, yy));
                    }
                }
                std::uint32_t P = 0;
                if (needP) {
                    // A negative hatch means the whole brush is foreground. Hatches are taken
                    // relative to the brush origin, not the rectangle, so neighbouring fills join
                    // without a seam.
                    bool fg = brush.hatch < 0 ||
                              raster_HatchBit(brush.hatch, x - brush.org.x, y - brush.org.y);
                    P = fg ? brush.fg : brush.bg;
                }
                // The top byte of an RGB24 pixel carries no colour, so it is dropped before any
                // comparison or arithmetic.
                std::uint32_t D = out[x] & 0xFFFFFF;
                // Plain source and pattern copies skip the index route because they combine
                // nothing. Elsewhere the result depends on palette positions: inverting a
                // destination with index 0 gives index 255, and the pixel gets that entry's
                // colour.
                if (t.palette && table != 0xCC && table != 0xF0) {
                    // Bitwise operations work on the indexes of an 8-bit display.
                    std::uint32_t r8 = rop3(table, static_cast<std::uint32_t>(gdi_SystemNearest(P)),
                                            static_cast<std::uint32_t>(gdi_SystemNearest(S)),
                                            static_cast<std::uint32_t>(gdi_SystemNearest(D)));
                    out[x] = gdi_SystemColor(static_cast<int>(r8 & 0xFF));
                } else {
                    out[x] = rop3(table, P, S, D) & 0xFFFFFF;
                }
            }
        }
    }
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    try {
        if (GDI_FAILS("BitBlt")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        if (!dc) return FALSE;
        GdiDC* sdc = nullptr;
        // The source handle is looked up only if the operation reads a source, so callers may pass
        // null for fills such as PATCOPY.
        if (usesSource(rop) && !(sdc = gdi_GetDC(hdcSrc))) return FALSE;
        // Both corners are converted, rather than a corner and a size, so that the context's
        // mapping applies to the extent as well. The minimum and absolute values taken later
        // discard direction: BitBlt does not mirror.
        POINT d0 = gdi_ToDevice(dc, x, y), d1 = gdi_ToDevice(dc, add(x, cx), add(y, cy));
        GdiTarget t;
        // A context with nothing to draw on counts as success, with no pixels changed.
        if (!gdi_AcquireTarget(dc, &t)) return TRUE;
        std::vector<std::uint32_t> buffer;
        GdiSource source;
        if (sdc) {
            POINT s0 = gdi_ToDevice(sdc, x1, y1), s1 = gdi_ToDevice(sdc, add(x1, cx), add(y1, cy));
            source.width = std::abs(s1.x - s0.x);
            source.height = std::abs(s1.y - s0.y);
            int sx = std::min(s0.x, s1.x), sy = std::min(s0.y, s1.y);
            GdiTarget st;
            // When source and destination are the same context, the target already acquired is
            // read instead of acquiring it twice; it is then released once, at the end.
            bool same = sdc == dc;
            if (source.width == 0 || source.height == 0 ||
                (!same && !gdi_AcquireTarget(sdc, &st))) {
                gdi_ReleaseTarget(&t);
                return TRUE;
            }
            const GdiTarget& from = same ? t : st;
            // The part of the source inside its surface is copied first, so overlapping copies
            // within one surface work.
            RECT held = gdi_Intersect({sx, sy, sx + source.width, sy + source.height},
                                      {0, 0, from.width, from.height});
            if (held.left < held.right && held.top < held.bottom) {
                // Records where the copied part lies within the requested rectangle. A source
                // starting at column -5 and 20 wide has x = 5 and at most 15 columns, so the first
                // five destination columns are left untouched at scale 1.
                source.x = held.left - sx;
                source.y = held.top - sy;
                source.columns = held.right - held.left;
                source.rows = held.bottom - held.top;
                source.stride = source.columns;
                buffer.resize(static_cast<size_t>(source.columns) * source.rows);
                for (int j = 0; j < source.rows; ++j)
                    for (int i = 0; i < source.columns; ++i) {
                        std::uint32_t p =
                            from.pixels[static_cast<size_t>(held.top + j) * from.stride +
                                        held.left + i] &
                            0xFFFFFF;
                        // Colours are resolved for the destination's palette mode, not the
                        // source's, as that is where they will be stored.
                        buffer[static_cast<size_t>(j) * source.columns + i] =
                            gdi_ResolveRgb(t.palette, p);
                    }
                source.pixels = buffer.data();
            }
            if (!same) gdi_ReleaseTarget(&st);
        }
        gdi_RopPixels(dc, t, std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::abs(d1.x - d0.x),
                      std::abs(d1.y - d0.y), sdc ? &source : nullptr, rop);
        gdi_ReleaseTarget(&t);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
    try {
        if (GDI_FAILS("PatBlt")) return FALSE;
        GdiDC* dc = gdi_GetDC(hdc);
        // There is no source to read here, so SRCCOPY and other operations that need one are
        // refused.
        if (!dc || usesSource(rop)) return FALSE;
        POINT d0 = gdi_ToDevice(dc, x, y), d1 = gdi_ToDevice(dc, add(x, w), add(y, h));
        GdiTarget t;
        if (!gdi_AcquireTarget(dc, &t)) return TRUE;
        gdi_RopPixels(dc, t, std::min(d0.x, d1.x), std::min(d0.y, d1.y), std::abs(d1.x - d0.x),
                      std::abs(d1.y - d0.y), nullptr, rop);
        gdi_ReleaseTarget(&t);
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                     const BITMAPINFO* lpbmi, UINT ColorUse) {
    try {
        if (GDI_FAILS("SetDIBits")) return 0;
        GdiBitmap* bitmap = gdi_Bitmap(hbm);
        GdiDC* dc = hdc ? gdi_GetDC(hdc) : nullptr;
        Dib dib;
        if (!bitmap || !lpBits || !parseDib(lpbmi, ColorUse, &dib)) return 0;
        // Palette indexes have a meaning only through a context's palette; RGB tables can be used
        // without a context.
        if (ColorUse == DIB_PAL_COLORS && !dc) return 0;
        if (start >= static_cast<UINT>(dib.height)) return 0;
        UINT lines = std::min<UINT>(cLines, static_cast<UINT>(dib.height) - start);
        bool palette = bitmapUsesPalette(dc);
        std::vector<std::uint32_t> lut = dibColors(dc, palette, dib, ColorUse);
        SurfaceView v = viewBitmap(bitmap);
        int count = std::min(dib.width, v.width);
        const BYTE* bits = static_cast<const BYTE*>(lpBits);
        for (UINT k = 0; k < lines; ++k) {
            int m = static_cast<int>(start + k);
            // `start` counts rows in DIB order, and lpBits points at row `start`, not at row 0. In
            // a bottom-up DIB of 100 rows, start = 10 writes image row 89 first. The DIB's top row
            // falls on the bitmap's top row even when their heights differ.
            int y = dib.topDown ? m : dib.height - 1 - m;
            if (y < 0 || y >= v.height) continue;
            readRow(dib, bits + k * dib.stride, 0, count, lut, palette,
                    v.pixels + static_cast<size_t>(y) * v.stride);
        }
        cairo_surface_mark_dirty(bitmap->surface);
        // Rows below the bitmap's edge were skipped but are still counted, unlike in GetDIBits.
        return static_cast<int>(lines);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits,
                     LPBITMAPINFO lpbmi, UINT usage) {
    try {
        if (GDI_FAILS("GetDIBits")) return 0;
        GdiBitmap* bitmap = gdi_Bitmap(hbm);
        GdiDC* dc = hdc ? gdi_GetDC(hdc) : nullptr;
        if (!bitmap || !lpbmi || lpbmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
        BITMAPINFOHEADER& h = lpbmi->bmiHeader;
        // With no buffer and a zero bit count the caller asks for the bitmap's own description.
        // This comes before parseDib, which would refuse the zero bit count. The positive height
        // describes a bottom-up DIB.
        if (!lpvBits && h.biBitCount == 0) {
            h.biWidth = bitmap->width;
            h.biHeight = bitmap->height;
            h.biPlanes = 1;
            h.biBitCount = 32;
            h.biCompression = BI_RGB;
            h.biSizeImage = static_cast<DWORD>(bitmap->width) * 4 * bitmap->height;
            h.biClrUsed = 0;
            h.biClrImportant = 0;
            return bitmap->height;
        }
        Dib dib;
        if (!parseDib(lpbmi, usage, &dib)) return 0;
        // The palette is dereferenced below without another check, so it must exist here.
        if (usage == DIB_PAL_COLORS && !(dc && gdi_Palette(dc->s.palette))) return 0;
        h.biSizeImage = static_cast<DWORD>(dib.stride * dib.height);
        // The colour table of the indexes written.
        std::vector<std::uint32_t> table;
        IndexSource source = IndexSource::Table;
        if (dib.bpp <= 8) {
            int n = 1 << dib.bpp;
            // Zero declares a full table, whatever the caller had set. The memory after the header
            // must therefore have room for 2^bpp entries: at 8 bits, 1024 bytes of colours or 512
            // bytes of indexes.
            h.biClrUsed = 0;
            if (usage == DIB_PAL_COLORS) {
                GdiPalette* p = gdi_Palette(dc->s.palette);
                int used = std::min<int>(n, static_cast<int>(p->entries.size()));
                for (int i = 0; i < used; ++i) {
                    const PALETTEENTRY& e = p->entries[static_cast<size_t>(i)];
                    table.push_back((std::uint32_t(e.peRed) << 16) |
                                    (std::uint32_t(e.peGreen) << 8) | e.peBlue);
                }
                auto* indexes = reinterpret_cast<BYTE*>(lpbmi) + h.biSize;
                for (int i = 0; i < n; ++i) {
                    // Indexes past the end of the palette are written as 0. With 16 palette
                    // entries and an 8-bit DIB, the table is 0 to 15 followed by 240 zeros, and
                    // the pixels use 0 to 15 only, as the search sees just those colours.
                    WORD w = static_cast<WORD>(i < used ? i : 0);
                    std::memcpy(indexes + 2 * i, &w, 2);
                }
            } else {
                if (dib.bpp == 1)
                    table = {0x000000, 0xFFFFFF};
                else if (dib.bpp == 4)
                    table.assign(std::begin(kVga), std::end(kVga));
                else if (gdi_DisplayDepth() == 8) {
                    // The system palette's colours, as an 8-bit display has them.
                    for (int i = 0; i < 256; ++i)
                        table.push_back(gdi_SystemColor(i));
                    // The faster searches fit only because `table` has just been filled in the
                    // same order as the colours they search.
                    source = IndexSource::System;
                } else {
                    table = spanningTable();
                    source = IndexSource::Spanning;
                }
                auto* quads = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(lpbmi) + h.biSize);
                for (int i = 0; i < n; ++i)
                    quads[i] = {BYTE(table[i]), BYTE(table[i] >> 8), BYTE(table[i] >> 16), 0};
            }
        }
        // Without a buffer the call ends here, with the image size and colour table already filled
        // in.
        if (!lpvBits) return dib.height;
        if (start >= static_cast<UINT>(dib.height)) return 0;
        UINT lines = std::min<UINT>(cLines, static_cast<UINT>(dib.height) - start);
        SurfaceView v = viewBitmap(bitmap);
        int count = std::min(dib.width, v.width);
        BYTE* bits = static_cast<BYTE*>(lpvBits);
        UINT copied = 0;
        for (UINT k = 0; k < lines; ++k) {
            int m = static_cast<int>(start + k);
            int y = dib.topDown ? m : dib.height - 1 - m;
            // Rows the bitmap doesn't have are neither written nor counted, so their part of the
            // buffer keeps its old contents.
            if (y < 0 || y >= v.height) continue;
            writeRow(dib.bpp, v.pixels + static_cast<size_t>(y) * v.stride, count, table, source,
                     bits + k * dib.stride);
            ++copied;
        }
        return static_cast<int>(copied);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc,
                         int ySrc, int SrcWidth, int SrcHeight, const void* lpBits,
                         const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    try {
        constexpr int kError = static_cast<int>(GDI_ERROR);
        if (GDI_FAILS("StretchDIBits")) return kError;
        GdiDC* dc = gdi_GetDC(hdc);
        Dib dib;
        if (!dc || !parseDib(lpbmi, iUsage, &dib)) return kError;
        bool needS = usesSource(rop);
        if (needS && !lpBits) return kError;
        // A negative source size mirrors as a negative destination size does.
        xSrc = raster_Clamp(xSrc);
        ySrc = raster_Clamp(ySrc);
        SrcWidth = raster_Clamp(SrcWidth);
        SrcHeight = raster_Clamp(SrcHeight);
        DestWidth = raster_Clamp(DestWidth);
        DestHeight = raster_Clamp(DestHeight);
        // Moves the sign from source to destination: xSrc = 10 with width -4 becomes 6 with width
        // 4, and the destination width is negated. If both were negative, the signs cancel and
        // nothing is mirrored.
        if (SrcWidth < 0) {
            xSrc += SrcWidth;
            SrcWidth = -SrcWidth;
            DestWidth = -DestWidth;
        }
        if (SrcHeight < 0) {
            ySrc += SrcHeight;
            SrcHeight = -SrcHeight;
            DestHeight = -DestHeight;
        }
        if (SrcWidth == 0 || SrcHeight == 0) return kError;
        GdiTarget t;
        if (!gdi_AcquireTarget(dc, &t)) return SrcHeight;
        std::vector<std::uint32_t> buffer;
        GdiSource source;
        source.width = SrcWidth;
        source.height = SrcHeight;
        if (needS) {
            // Only the part of the source rectangle inside the DIB is decoded. Source rows count
            // from the bottom of a bottom-up DIB and from the top of a top-down one.
            int top = dib.topDown ? ySrc : dib.height - ySrc - SrcHeight;  // image row of row 0
            RECT held = gdi_Intersect({xSrc, top, xSrc + SrcWidth, top + SrcHeight},
                                      {0, 0, dib.width, dib.height});
            if (held.left < held.right && held.top < held.bottom) {
                std::vector<std::uint32_t> lut = dibColors(dc, t.palette, dib, iUsage);
                source.x = held.left - xSrc;
                source.y = held.top - top;
                source.columns = held.right - held.left;
                source.rows = held.bottom - held.top;
                source.stride = source.columns;
                buffer.resize(static_cast<size_t>(source.columns) * source.rows);
                const BYTE* bits = static_cast<const BYTE*>(lpBits);
                for (int j = 0; j < source.rows; ++j) {
                    int y = held.top + j;  // image row, top-down
                    // Converts the image row back to its place in memory, where a bottom-up DIB
                    // stores the lowest row first. lpBits is taken to start at row 0 of the whole
                    // DIB.
                    int m = dib.topDown ? y : dib.height - 1 - y;
                    readRow(dib, bits + static_cast<size_t>(m) * dib.stride, held.left,
                            source.columns, lut, t.palette,
                            buffer.data() + static_cast<size_t>(j) * source.columns);
                }
                source.pixels = buffer.data();
            }
        }
        POINT d0 = gdi_ToDevice(dc, xDest, yDest);
        POINT d1 = gdi_ToDevice(dc, add(xDest, DestWidth), add(yDest, DestHeight));
        // Signed sizes are passed on, unlike in BitBlt, so a negative size or a mapping that
        // reverses an axis makes gdi_RopPixels mirror the image.
        gdi_RopPixels(dc, t, d0.x, d0.y, d1.x - d0.x, d1.y - d0.y, &source, rop);
        gdi_ReleaseTarget(&t);
        return SrcHeight;
    } catch (const std::bad_alloc&) {
        return static_cast<int>(GDI_ERROR);
    }
}
