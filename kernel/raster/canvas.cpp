/*
 * Builds and edits in-memory rasters of 1, 8 or 32 bits a pixel, and records for banded pictures
 * that carry decoder checkpoints instead of pixels. Creation computes the row geometry, checks it
 * against the size limits, fills a record, sets its per-depth function slots and then allocates
 * the pixels; a failure after the record exists goes through the release function. Sample rows and
 * columns are unpacked by shared walkers that hand each value to the slot chosen for the canvas's
 * depth, while RGB rows are written straight as words. Canvases and their palettes are reference
 * counted, and the last release frees everything the record owns. For 1-bit canvases the polarity
 * says which bit value is black, so bits, polarity and the first two palette entries have to
 * change together if the picture is to look the same.
 */
#include "kernel/raster/canvas.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>

#include "kernel/raster/scale.h"
#include "kernel/raster/vectors.h"
#include "kernel/services/memory.h"
#include "kernel/services/str.h"

namespace {

// Every buffer a canvas allocates stays addressable with 32-bit offsets.
constexpr std::int64_t kMaxBytes = CANVAS_MAX_BYTES;

// Checkpoint buffer of one band: room for a decoder's reference line.
constexpr std::int64_t kCheckpointSlack = 40;

// rowBytes counts the bytes that hold pixels, stride the distance from one row to the next
// including padding. Both are 64-bit so that the limits can be tested before they are narrowed
// into the record.
struct RowGeometry {
    std::int64_t rowBytes = 0;
    std::int64_t stride = 0;
};

// Tells whether pixels are 4-byte words. Any depth other than 0, 1, 8 and 16 counts, which matches
// the default case of canvas_InitSlots and the 4 bytes a pixel in rowGeometry.
bool usesWords(int depth) {
    return depth != 0 && depth != 1 && depth != 8 && depth != 16;
}

// Only 1-bit rows honour alignBits as a number: width 10 at 32 bits gives 2 row bytes and a stride
// of 4. At other depths 8 means no padding and any other value rounds up to 4 bytes, so 5 pixels
// of depth 8 take a stride of 5 or 8.
RowGeometry rowGeometry(int width, int depth, int alignBits) {
    RowGeometry g;
    if (depth == 1) {
        g.rowBytes = (static_cast<std::int64_t>(width) + 7) / 8;
        // An alignment below 8 bits would give a unit of 0 and a division by zero, so the unit is
        // at least one byte.
        std::int64_t unit = alignBits / 8;
        if (unit < 1) unit = 1;
        g.stride = (g.rowBytes + unit - 1) / unit * unit;
        return g;
    }
    // Depth 0 has no bytes per pixel, so its row and stride are 0 and the canvas is a record
    // without pixels.
    int bytesPerPixel = depth == 0 ? 0 : depth == 8 ? 1 : depth == 16 ? 2 : 4;
    g.rowBytes = static_cast<std::int64_t>(width) * bytesPerPixel;
    g.stride = alignBits == 8 ? g.rowBytes : (g.rowBytes + 3) / 4 * 4;
    return g;
}

// Bytes of pixels a canvas of that geometry holds (a 1-bit canvas has one spare row), or -1
// when the size is not acceptable.
std::int64_t pixelBytes(int width, int height, int depth, const RowGeometry& g) {
    // The stride is bounded before it is multiplied by the rows, which keeps the product within 64
    // bits and lets newRecord store the stride in 32.
    if (width < 1 || height < 1 || g.stride > kMaxBytes) return -1;
    std::int64_t rows = depth == 1 ? static_cast<std::int64_t>(height) + 1 : height;
    std::int64_t bytes = g.stride * rows;
    return bytes > CANVAS_PIXEL_BUDGET ? -1 : bytes;
}

// Both factors are widened before multiplying, so a tall canvas does not overflow int. For 1-bit
// pixels the callers pass x / 8 with one byte per pixel. Nothing is clipped here: x and y must not
// be negative.
std::size_t offsetOf(const Canvas* canvas, int x, int y, int bytesPerPixel) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas->stride) +
           static_cast<std::size_t>(x) * static_cast<std::size_t>(bytesPerPixel);
}

bool inside(const Canvas* canvas, int x, int y) {
    return x >= 0 && y >= 0 && x < canvas->width && y < canvas->height;
}

// Words lie in memory low byte first on every host: blue, green, red, then the palette index in
// byte 3. Going byte by byte also means p needs no alignment.
std::uint32_t loadWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The counterpart of loadWord. The values are passed in already combined, so a caller may store
// over the very bytes it has just read.
void storeWord(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Allocates one checkpoint buffer and one position for each 64 rows begun, plus one when the
// height is a multiple of 64: 63 rows give 1 band, 64 give 2, 200 give 4. Needs width and height
// already in the record. Answers 1 on failure and leaves what it got in the record, for
// canvas_Release to free.
int allocBands(Canvas* canvas) {
    int height = canvas->height < 0 ? 0 : canvas->height;
    int count = (height >> 6) + 1;
    std::int64_t each =
        static_cast<std::int64_t>(canvas->width < 0 ? 0 : canvas->width) * 4 + kCheckpointSlack;
    // The checkpoints of a tall picture are held at once: they keep to the pixel budget.
    if (each * count > CANVAS_PIXEL_BUDGET) return 1;
    canvas->bandCheckpoints = static_cast<std::uint8_t**>(
        mem_AllocArray(static_cast<std::size_t>(count), sizeof(std::uint8_t*), kMaxBytes));
    canvas->bandPositions = static_cast<std::int32_t*>(
        mem_AllocArray(static_cast<std::size_t>(count), sizeof(std::int32_t), kMaxBytes));
    if (!canvas->bandCheckpoints || !canvas->bandPositions) return 1;
    // The count is set only once both arrays exist, and the entries are cleared before the first
    // buffer is requested. If a later allocation fails, freeBands then finds null in the entries
    // not reached, not stray pointers.
    canvas->bandCount = count;
    mem_Zero(canvas->bandCheckpoints, count * sizeof(std::uint8_t*));
    mem_Zero(canvas->bandPositions, count * sizeof(std::int32_t));
    for (int i = 0; i < count; ++i) {
        canvas->bandCheckpoints[i] = static_cast<std::uint8_t*>(mem_Alloc(each));
        if (!canvas->bandCheckpoints[i]) return 1;
    }
    return 0;
}

// Copes with a half-built set: without a checkpoint array no entry is visited. The fields are
// reset so that nothing keeps pointing at freed memory.
void freeBands(Canvas* canvas) {
    if (canvas->bandCheckpoints) {
        for (int i = 0; i < canvas->bandCount; ++i)
            mem_Free(canvas->bandCheckpoints[i]);
    }
    mem_Free(canvas->bandCheckpoints);
    mem_Free(canvas->bandPositions);
    canvas->bandCheckpoints = nullptr;
    canvas->bandPositions = nullptr;
    canvas->bandCount = 0;
}

// Fills in the identity and geometry only; the reference count and slots come from
// canvas_InitSlots, which has to run next. The caller must have checked the stride, since it is
// narrowed to 32 bits here.
Canvas* newRecord(int width, int height, int depth, const RowGeometry& g) {
    Canvas* canvas = canvas_Alloc();
    if (!canvas) return nullptr;
    canvas->kind = OBJ_CANVAS;
    canvas->depth = depth;
    canvas->width = width;
    canvas->height = height;
    canvas->stride = static_cast<std::int32_t>(g.stride);
    return canvas;
}

// Walks `count` packed values of `srcDepth` bits, handing each one (translated through `map`)
// to put(i, value). Reads exactly the bytes that `count` values occupy.
template <class Put>
void walkIndexed(int count, int srcDepth, const std::uint8_t* src, const std::uint32_t* map,
                 Put put) {
    int i = 0;
    switch (srcDepth) {
        case 1:
        case 2:
        case 4: {
            int perByte = 8 / srcDepth;
            // Values are taken from the high bits down. With 2 bits a value the mask is 3, and the
            // byte 0xB4 (10 11 01 00) yields 2, 3, 1, 0.
            unsigned mask = (1u << srcDepth) - 1;
            for (; i < count; ++src) {
                // The inner loop also stops at count, so the unused low bits of the last byte are
                // skipped. For 10 one-bit values two bytes are read and 6 bits ignored.
                for (int k = 0; k < perByte && i < count; ++k, ++i) {
                    unsigned v = (*src >> (8 - srcDepth * (k + 1))) & mask;
                    // Bits are written as they stand; the map is for wider values.
                    put(i, srcDepth == 1 || !map ? v : map[v]);
                }
            }
            break;
        }
        case 8:
        case 16:
        case 24:
        case 32: {
            int group = srcDepth / 8;
            // Each value wider than a byte is represented by the second byte of its group; the
            // others are stepped over. The lookup value therefore never exceeds 255, and a map
            // needs at most 256 entries.
            int pick = group == 1 ? 0 : 1;
            for (; i < count; ++i, src += group) {
                unsigned v = src[pick];
                put(i, map ? map[v] : v);
            }
            break;
        }
        default:
            break;  // one byte per pixel consumed, nothing written
    }
}

// Stretches a component to 0..255 so that the largest value becomes 255: 3 * 85 for 2 bits, 15 *
// 17 for 4 bits. Wider components arrive as one byte already and pass unchanged.
int scaleComponent(unsigned raw, int bitsPerComponent) {
    switch (bitsPerComponent) {
        case 1:
            return raw ? 255 : 0;
        case 2:
            return static_cast<int>(raw * 85);
        case 4:
            return static_cast<int>(raw * 17);
        default:
            return static_cast<int>(raw);
    }
}

// Turns a colour into the value to store. One-bit components give 1 for black and 0 for anything
// else, without consulting the palette. Otherwise a palette with a table gives the colour's index,
// and the colour may be added to that table on the way. Without a table the weighted brightness
// decides: 1 when it is 0, else 0.
std::uint32_t directValue(Canvas* canvas, int bitsPerComponent, const std::int32_t* rgb) {
    if (bitsPerComponent == 1) return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0 ? 1 : 0;
    ColorTable* table = canvas->palette ? canvas->palette->table : nullptr;
    if (table) {
        int index = clr_FindOrAddColor(table, rgb);
        // A full table gives the nearest colour it has rather than an index it does not.
        if (index < 0) index = clr_FindNearestColor(table, rgb);
        return index < 0 ? 0 : static_cast<std::uint32_t>(index);
    }
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2] == 0 ? 1 : 0;
}

// Unpacks up to `count` pixels of red, green, blue components and hands each pixel's value to
// put(i, value). A pixel whose components do not all lie within `srcLength` bytes is not
// written.
template <class Put>
void walkDirect(Canvas* canvas, int count, int bitsPerComponent, const std::uint8_t* src,
                int srcLength, Put put) {
    int bpc = bitsPerComponent;
    bool packed = bpc == 1 || bpc == 2 || bpc == 4;
    bool whole = bpc == 8 || bpc == 16 || bpc == 24 || bpc == 32;
    if ((!packed && !whole) || srcLength <= 0) return;
    std::int64_t bitsPerPixel = 3 * static_cast<std::int64_t>(bpc);
    // Whole pixels that fit in the source: 5 bytes of 4-bit components are 40 bits, and 40 / 12
    // gives 3 pixels. Computed in 64 bits because srcLength * 8 can exceed int.
    std::int64_t available = static_cast<std::int64_t>(srcLength) * 8 / bitsPerPixel;
    if (available < count) count = static_cast<int>(available);
    for (int i = 0; i < count; ++i) {
        std::int32_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            // Components follow each other without padding between pixels. With 4 bits, green of
            // pixel 1 is component 4, at bit 16, the high half of byte 2. Packed widths divide 8,
            // so no component straddles two bytes; for wider ones the first byte is taken.
            std::int64_t bit = (3 * static_cast<std::int64_t>(i) + c) * bpc;
            const std::uint8_t byte = src[bit / 8];
            unsigned raw = packed ? (byte >> (8 - bpc - bit % 8)) & ((1u << bpc) - 1) : byte;
            rgb[c] = scaleComponent(raw, bpc);
        }
        put(i, directValue(canvas, bpc, rgb));
    }
}

#if QV_X86_VECTORS
// Packed 3-byte pixels widened four at a time by a byte shuffle, on processors that have one.
// The last pixel goes first, as below: each 16-byte load reads four pixels and four bytes past
// them, which lie before the words already written (or, for the last two pixels, past the
// samples, so those two go by bytes).
__attribute__((target("ssse3"))) void widenRgb24Ssse3(std::uint8_t* out, const std::uint8_t* src,
                                                      int count, bool blueFirst) {
    // Each -1 makes the shuffle write a zero, which becomes the index byte of the word. The other
    // entries put blue, green and red in the canvas's byte order, so blue-first samples are only
    // spread out and red-first ones are also reversed.
    const __m128i order = blueFirst
                              ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                              : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const int red = blueFirst ? 2 : 0;
    const auto bytePixel = [&](int i) {
        const std::uint8_t* p = src + 3 * i;
        storeWord(out + 4 * i, std::uint32_t(p[red]) << 16 | std::uint32_t(p[1]) << 8 | p[2 - red]);
    };
    int x = count;
    // With 10 pixels, 9 and 8 go by bytes, then blocks 4 to 7 and 0 to 3 are shuffled. The first
    // block load covers bytes 12 to 27 of the 30 there are.
    for (int tail = 0; tail < 2 && x > 0; ++tail)
        bytePixel(--x);
    for (; x >= 4; x -= 4) {
        const __m128i samples =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * (x - 4)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * (x - 4)),
                         _mm_shuffle_epi8(samples, order));
    }
    // Fewer than four pixels remain at the start of the row, too few for a block.
    while (x > 0)
        bytePixel(--x);
}

bool widenRgb24(std::uint8_t* out, const std::uint8_t* src, int count, bool blueFirst) {
    // The processor is asked once and the answer kept, since this runs for every row. On false
    // nothing has been written, and the caller must do the row itself.
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (!shuffles) return false;
    widenRgb24Ssse3(out, src, count, blueFirst);
    return true;
}
#else
// Without x86 vectors this refuses every row, so putRgbWords goes on to its portable loops.
bool widenRgb24(std::uint8_t*, const std::uint8_t*, int, bool) {
    return false;
}
#endif

// Words of `count` pixels of 8-bit samples, red at sample Red and blue at 2 - Red, Step bytes a
// pixel and one byte a sample (when Step is 0: `pixelStep` and `sampleStep` bytes); the index
// byte is 0. The last pixel goes first, so that samples of up to four bytes a pixel may lie at
// the start of `out` itself: a word never covers samples still to be read.
template <int Step, int Red>
void putRgbWords(std::uint8_t* out, const std::uint8_t* src, int count, int pixelStep = Step,
                 int sampleStep = 1) {
    const std::size_t pitch = Step ? Step : static_cast<std::size_t>(pixelStep);
    const std::size_t sample = Step ? 1 : static_cast<std::size_t>(sampleStep);
    std::size_t x = static_cast<std::size_t>(count);
    // The counter is unsigned: the decrement before the word loop would wrap round on an empty
    // row.
    if (x == 0) return;
    const auto bytePixel = [&](std::size_t i) {
        const std::uint8_t* p = src + i * pitch;
        storeWord(out + 4 * i, static_cast<std::uint32_t>(p[Red * sample]) << 16 |
                                   static_cast<std::uint32_t>(p[sample]) << 8 |
                                   p[(2 - Red) * sample]);
    };
    if constexpr (Step == 3) {
        if (widenRgb24(out, src, count, Red != 0)) return;
    }
    if constexpr (Step != 0 && std::endian::native == std::endian::little) {
        // Whole words in the host's order, which is the canvas's; the last pixel goes by bytes,
        // since its word would reach past the samples.
        bytePixel(--x);
        while (x-- > 0) {
            std::uint32_t v;
            // memcpy is used because a 3-byte pitch puts most samples at unaligned addresses. The
            // fourth byte read belongs to the next pixel or is filler, and the masks below drop
            // it.
            std::memcpy(&v, src + x * pitch, 4);
            // Blue-first samples already have the word's order and only lose the top byte.
            // Red-first ones swap ends: bytes 11 22 33 44 (hex) load as 0x44332211 and become
            // 0x112233.
            v = Red ? v & 0xFFFFFF : (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF);
            std::memcpy(out + 4 * x, &v, 4);
        }
        return;
    }
    while (x-- > 0)
        bytePixel(x);
}

}  // namespace

// The record is constructed in place over raw memory, so its fields start with their declared
// defaults. The destroy slot lets code that knows only the object header release a canvas. The
// count and the pixel slots still have to be set by canvas_InitSlots.
Canvas* canvas_Alloc() {
    void* memory = mem_Alloc(sizeof(Canvas));
    if (!memory) return nullptr;
    auto* canvas = new (memory) Canvas{};
    canvas->destroy = obj_DestroyThunk<Canvas, &canvas_Release>;
    return canvas;
}

// Resets the state of a new record and picks the functions for its depth. Pointers are
// overwritten, not freed, so it must not be run on a canvas that already owns a palette, bands or
// a row buffer. Answers 0, or 1 when the bands of a banded canvas could not be allocated.
int canvas_InitSlots(Canvas* canvas, int depth, int banded) {
    if (!canvas) return 0;
    canvas->polarity = depth == 1 ? CANVAS_POL_BLACK : CANVAS_POL_COLOR;
    canvas->depth = depth;
    canvas->scaleFlag = 1;
    canvas->xSkew = 0.0;
    canvas->ySkew = 0.0;
    canvas->refCount = 1;
    canvas->palette = nullptr;
    canvas->resolution = -1;
    canvas->fetchRow = nullptr;
    canvas->rowContext = nullptr;
    canvas->beginRows = nullptr;
    canvas->endRows = nullptr;
    canvas->bandCheckpoints = nullptr;
    canvas->bandCount = 0;
    canvas->bandPositions = nullptr;
    canvas->bandsReady = 0;
    canvas->rowPointer = nullptr;
    canvas->ownsRowBuffer = 0;
    canvas->destroyHook = nullptr;
    canvas->banded = banded ? 1 : 0;
    canvas->sourceIndex = -1;
    canvas->sourceBuffer = nullptr;
    canvas->ditherPalette = nullptr;
    canvas->setPixel = nullptr;
    canvas->getPixel = nullptr;
    canvas->setPixelUnclipped = nullptr;
    canvas->scaleReduce = nullptr;
    canvas->scaleRegion = nullptr;
    canvas->scaleShrink = nullptr;
    canvas->scaleSparse = nullptr;
    // A banded canvas leaves before the slots are chosen: it has no pixel buffer, so its pixel and
    // scaling functions stay null and canvas_SetPixel and canvas_GetPixel answer 0.
    if (banded) return allocBands(canvas);
    switch (depth) {
        // These depths get no pixel functions. Rows can still be copied into a 16-bit canvas by
        // canvas_PutIndexedRow when the source has the same depth and no map.
        case 0:
        case 16:
            break;
        case 1:
            canvas->setPixel = canvas_SetPixelDepth1;
            canvas->getPixel = canvas_GetPixelDepth1;
            canvas->setPixelUnclipped = canvas_SetPixelUnclippedDepth1;
            canvas->scaleReduce = canvas_ScaleReduceDepth1;
            canvas->scaleRegion = canvas_ScaleRegionDepth1;
            canvas->scaleShrink = canvas_ScaleReduceDepth1;
            canvas->scaleSparse = canvas_ScaleSparseDepth1;
            break;
        case 8:
            canvas->setPixel = canvas_SetPixelDepth8;
            canvas->getPixel = canvas_GetPixelDepth8;
            canvas->setPixelUnclipped = canvas_SetPixelUnclippedDepth8;
            canvas->scaleReduce = canvas_ScaleNearestDepth8;
            canvas->scaleRegion = canvas_ScaleNearestDepth8;
            canvas->scaleShrink = canvas_ScaleNearestDepth8;
            canvas->scaleSparse = canvas_ScaleSparseDepth8;
            break;
        default:
            canvas->setPixel = canvas_SetPixelDepth32;
            canvas->getPixel = canvas_GetPixelDepth32;
            canvas->setPixelUnclipped = canvas_SetPixelUnclippedDepth32;
            canvas->scaleReduce = canvas_ScaleNearestDepth32;
            canvas->scaleRegion = canvas_ScaleNearestDepth32;
            canvas->scaleShrink = canvas_ScaleNearestDepth32;
            canvas->scaleSparse = canvas_ScaleNearestDepth32;
            break;
    }
    return 0;
}

// Creates a canvas whose pixels start at zero, or answers null when the size is refused or memory
// runs out. Depth 1 is passed on because such canvases have a spare row and start white rather
// than zeroed.
Canvas* canvas_CreateAligned(int width, int height, int depth, int alignBits) {
    if (depth == 1) return canvas_CreateMonoAligned(width, height, alignBits);
    RowGeometry g = rowGeometry(width, depth, alignBits);
    std::int64_t bytes = pixelBytes(width, height, depth, g);
    if (bytes < 0) return nullptr;
    Canvas* canvas = newRecord(width, height, depth, g);
    if (!canvas) return nullptr;
    canvas_InitSlots(canvas, depth, 0);
    canvas->rowBytes = static_cast<std::int32_t>(g.rowBytes);
    mem_Compact();
    mem_Compact();
    // A depth 0 canvas keeps null bits, and the functions that test bits ignore it.
    if (depth != 0) {
        canvas->bits = static_cast<std::uint8_t*>(mem_AllocZeroed(static_cast<std::size_t>(bytes)));
        if (!canvas->bits) {
            canvas_Release(canvas);
            return nullptr;
        }
    }
    canvas->alignBits = alignBits;
    return canvas;
}

// Alignment 8 means rows follow each other without padding at every depth.
Canvas* canvas_Create(int width, int height, int depth) {
    return canvas_CreateAligned(width, height, depth, 8);
}

Canvas* canvas_CreateMonoAligned(int width, int height, int alignBits) {
    RowGeometry g = rowGeometry(width, 1, alignBits);
    std::int64_t bytes = pixelBytes(width, height, 1, g);
    if (bytes < 0) return nullptr;
    Canvas* canvas = newRecord(width, height, 1, g);
    if (!canvas) return nullptr;
    canvas_InitSlots(canvas, 1, 0);
    canvas->rowBytes = static_cast<std::int32_t>(g.rowBytes);
    mem_Compact();
    // This memory is not cleared on allocation; canvas_ClearToWhite below writes all of it, the
    // spare row included. It relies on the black polarity set by canvas_InitSlots, which makes
    // white a 0 bit.
    canvas->bits = static_cast<std::uint8_t*>(mem_Alloc(static_cast<std::size_t>(bytes)));
    if (!canvas->bits) {
        canvas_Release(canvas);
        return nullptr;
    }
    canvas->alignBits = alignBits;
    canvas_ClearToWhite(canvas);
    return canvas;
}

// Rows are padded to 32 bits here, unlike canvas_Create with depth 1: 10 pixels take 4 bytes a row
// instead of 2.
Canvas* canvas_CreateMono(int width, int height) {
    return canvas_CreateMonoAligned(width, height, 32);
}

Canvas* canvas_CreateBandedAligned(int width, int height, int depth, int alignBits) {
    RowGeometry g = rowGeometry(width, depth, alignBits);
    // The total pixel size is not tested because no pixels are allocated; only the stride has to
    // fit the record. The memory for checkpoints is limited in allocBands.
    if (width < 1 || height < 1 || g.stride > kMaxBytes) return nullptr;
    Canvas* canvas = newRecord(width, height, depth, g);
    if (!canvas) return nullptr;
    canvas->rowBytes = static_cast<std::int32_t>(g.rowBytes);
    // The record already holds width and height, from which the bands are sized. The reference
    // count is 1 even when this fails, so the release below frees the record together with the
    // bands obtained so far.
    if (canvas_InitSlots(canvas, depth, 1) != 0) {
        canvas_Release(canvas);
        return nullptr;
    }
    canvas->alignBits = alignBits;
    return canvas;
}

Canvas* canvas_CreateBanded(int width, int height, int depth) {
    return canvas_CreateBandedAligned(width, height, depth, 8);
}

// Fills every row including its padding, with the bit value that means white under the current
// polarity. A colour canvas is left as it is, because white there depends on the palette or the
// word.
int canvas_ClearToWhite(Canvas* canvas) {
    if (!canvas || !canvas->bits) return 0;
    int fill;
    if (canvas->polarity == CANVAS_POL_WHITE) {
        fill = 0xFF;
    } else if (canvas->polarity == CANVAS_POL_BLACK) {
        fill = 0;
    } else {
        return 0;
    }
    // Only 1-bit canvases hold the spare row.
    std::size_t rows = static_cast<std::size_t>(canvas->height) + (canvas->depth == 1 ? 1 : 0);
    mem_Set(canvas->bits, fill, static_cast<std::size_t>(canvas->stride) * rows);
    return 0;
}

void canvas_AddRef(Canvas* canvas) {
    if (canvas) ++canvas->refCount;
}

// Gives up one reference; the last one destroys the canvas. The answer is 0 either way, so it does
// not tell whether the canvas still exists.
int canvas_Release(Canvas* canvas) {
    if (!canvas) return 0;
    if (canvas->refCount > 1) {
        --canvas->refCount;
        return 0;
    }
    // The hook runs first, while the pixels, palette and bands are still there for it to use.
    if (canvas->destroyHook) canvas->destroyHook(canvas, canvas->rowContext);
    mem_Free(canvas->bits);
    canvas->bits = nullptr;
    mem_Compact();
    mem_Compact();
    canvas_DetachPalette(canvas);
    clr_ReleasePalette(canvas->ditherPalette);
    canvas->ditherPalette = nullptr;
    freeBands(canvas);
    // rowPointer may refer to memory that belongs to someone else, so it is freed only when the
    // flag says the canvas owns it.
    if (canvas->ownsRowBuffer) mem_Free(canvas->rowPointer);
    str_Free(canvas->name);
    mem_Free(canvas);
    return 0;
}

// The clipped setters drop a pixel outside the canvas without an error. They test only the
// coordinates, so the canvas must not be null and must have pixels.
int canvas_SetPixelDepth1(Canvas* canvas, int x, int y, std::uint32_t value) {
    if (!inside(canvas, x, y)) return 0;
    return canvas_SetPixelUnclippedDepth1(canvas, x, y, value);
}

int canvas_SetPixelDepth8(Canvas* canvas, int x, int y, std::uint32_t value) {
    if (!inside(canvas, x, y)) return 0;
    return canvas_SetPixelUnclippedDepth8(canvas, x, y, value);
}

int canvas_SetPixelDepth32(Canvas* canvas, int x, int y, std::uint32_t value) {
    if (!inside(canvas, x, y)) return 0;
    return canvas_SetPixelUnclippedDepth32(canvas, x, y, value);
}

int canvas_GetPixelDepth1(const Canvas* canvas, int x, int y) {
    if (!inside(canvas, x, y)) return 0;
    std::uint8_t byte = canvas->bits[offsetOf(canvas, x / 8, y, 1)];
    // The leftmost pixel is the highest bit: x = 10 is byte 1, mask 0x20. The result is the raw
    // bit, whose colour depends on the polarity, and 0 also stands for a point outside.
    return (byte & (0x80 >> (x % 8))) ? 1 : 0;
}

int canvas_GetPixelDepth8(const Canvas* canvas, int x, int y) {
    if (!inside(canvas, x, y)) return 0;
    return canvas->bits[offsetOf(canvas, x, y, 1)];
}

int canvas_GetPixelDepth32(const Canvas* canvas, int x, int y) {
    if (!inside(canvas, x, y)) return 0;
    // Answers the palette index in the top byte of the word, not the colour; canvas_GetRgb32 reads
    // the colour.
    return canvas->bits[offsetOf(canvas, x, y, 4) + 3];
}

// The unclipped setters write wherever the coordinates lead, so callers must have checked the
// range first, as the row and column functions do. Any value other than 0 sets the bit.
int canvas_SetPixelUnclippedDepth1(Canvas* canvas, int x, int y, std::uint32_t value) {
    std::uint8_t& byte = canvas->bits[offsetOf(canvas, x / 8, y, 1)];
    std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = value ? byte | mask : byte & ~mask;
    return 0;
}

int canvas_SetPixelUnclippedDepth8(Canvas* canvas, int x, int y, std::uint32_t value) {
    canvas->bits[offsetOf(canvas, x, y, 1)] = static_cast<std::uint8_t>(value);
    return 0;
}

int canvas_SetPixelUnclippedDepth32(Canvas* canvas, int x, int y, std::uint32_t value) {
    // Stores the whole word, colour and index together, whereas the matching getter returns just
    // the index.
    storeWord(canvas->bits + offsetOf(canvas, x, y, 4), value);
    return 0;
}

// Goes through the slot for the canvas's depth; a canvas without one, such as a banded canvas,
// ignores the call.
int canvas_SetPixel(Canvas* canvas, int x, int y, std::uint32_t value) {
    if (!canvas || !canvas->setPixel) return 0;
    return canvas->setPixel(canvas, x, y, value);
}

int canvas_GetPixel(const Canvas* canvas, int x, int y) {
    if (!canvas || !canvas->getPixel) return 0;
    return canvas->getPixel(canvas, x, y);
}

CanvasSetPixelFn canvas_GetSetPixelUnclipped(const Canvas* canvas) {
    return canvas ? canvas->setPixelUnclipped : nullptr;
}

// Writes colour and index of one pixel without clipping, so x and y must lie inside. The parts are
// joined with OR, so each must be 0 to 255: index 5 with 255, 128, 0 gives 0x05FF8000. A null
// colour replaces the index and keeps the colour.
int canvas_SetPixel32(Canvas* canvas, int x, int y, const std::int32_t* rgb, int index) {
    if (!canvas || !canvas->bits || !usesWords(canvas->depth)) return 0;
    std::uint8_t* p = canvas->bits + offsetOf(canvas, x, y, 4);
    if (!rgb) {
        p[3] = static_cast<std::uint8_t>(index);
        return 0;
    }
    storeWord(p, static_cast<std::uint32_t>(index) << 24 |
                     static_cast<std::uint32_t>(rgb[0]) << 16 |
                     static_cast<std::uint32_t>(rgb[1]) << 8 | static_cast<std::uint32_t>(rgb[2]));
    return 0;
}

int canvas_GetRgb32(const Canvas* canvas, int x, int y, std::int32_t* rgbOut) {
    // When the canvas or its depth does not fit, rgbOut is left untouched and the answer is still
    // 0, so callers should set it beforehand.
    if (!canvas || !canvas->bits || !rgbOut || !usesWords(canvas->depth)) return 0;
    std::uint32_t word = loadWord(canvas->bits + offsetOf(canvas, x, y, 4));
    rgbOut[0] = static_cast<std::int32_t>((word >> 16) & 0xFF);
    rgbOut[1] = static_cast<std::int32_t>((word >> 8) & 0xFF);
    rgbOut[2] = static_cast<std::int32_t>(word & 0xFF);
    return 0;
}

int canvas_PutIndexedRow(Canvas* canvas, int y, int srcDepth, const std::uint8_t* src,
                         const std::uint32_t* map) {
    if (!canvas || !src || !canvas->bits || y < 0 || y >= canvas->height) return 0;
    // Equal depths without a map need no unpacking. This path also copies 32-bit words whole,
    // where the walker would take one byte of each. The source must hold rowBytes bytes: 2 for 10
    // one-bit pixels, even if the stride is 4.
    if (srcDepth == canvas->depth && !map) {
        // The source holds one row's pixels, not the padding of ours.
        mem_Copy(canvas->bits + offsetOf(canvas, 0, y, 1), src,
                 static_cast<std::size_t>(canvas->rowBytes));
        return 0;
    }
    // The unclipped setter is enough: y was checked above and the walker keeps x below the width.
    CanvasSetPixelFn set = canvas->setPixelUnclipped;
    if (!set) return 0;
    walkIndexed(canvas->width, srcDepth, src, map,
                [&](int x, std::uint32_t v) { set(canvas, x, y, v); });
    return 0;
}

// Takes one value per row, top to bottom. Unlike the row version it has no plain copy, since
// pixels of a column are a stride apart.
int canvas_PutIndexedColumn(Canvas* canvas, int x, int srcDepth, const std::uint8_t* src,
                            const std::uint32_t* map) {
    if (!canvas || !src || !canvas->bits || x < 0 || x >= canvas->width) return 0;
    CanvasSetPixelFn set = canvas->setPixelUnclipped;
    if (!set) return 0;
    walkIndexed(canvas->height, srcDepth, src, map,
                [&](int y, std::uint32_t v) { set(canvas, x, y, v); });
    return 0;
}

int canvas_PutDirectRow(Canvas* canvas, int y, int bitsPerComponent, const std::uint8_t* src,
                        int srcLength) {
    if (!canvas || !src) return 0;
    // The walker stops at the samples available, so a short source leaves the rest of the row as
    // it was. The clipped setter drops the pixels if y is outside.
    walkDirect(canvas, canvas->width, bitsPerComponent, src, srcLength,
               [&](int x, std::uint32_t v) { canvas_SetPixel(canvas, x, y, v); });
    return 0;
}

int canvas_PutDirectColumn(Canvas* canvas, int x, int bitsPerComponent, const std::uint8_t* src,
                           int srcLength) {
    if (!canvas || !src) return 0;
    // As for rows, but the source runs down the column and the height limits the count.
    walkDirect(canvas, canvas->height, bitsPerComponent, src, srcLength,
               [&](int y, std::uint32_t v) { canvas_SetPixel(canvas, x, y, v); });
    return 0;
}

// Writes a row of 8-bit samples as words with index 0. The source has no length, so it must hold
// width pixels. Larger steps pick one byte per sample: pixelStep 6 with sampleStep 2 reads bytes
// 0, 2 and 4. Any order other than CANVAS_SAMPLES_BGR is read as red first.
int canvas_PutRgbRow(Canvas* canvas, int y, const std::uint8_t* src, int pixelStep, int sampleStep,
                     int order) {
    if (!canvas || !src || !canvas->bits || !usesWords(canvas->depth) || sampleStep < 1 ||
        pixelStep < 3 * sampleStep || y < 0 || y >= canvas->height)
        return 0;
    std::uint8_t* out = canvas->bits + offsetOf(canvas, 0, y, 4);
    const int width = canvas->width;
    const bool bgr = order == CANVAS_SAMPLES_BGR;
    // The usual layouts get loops of their own, which the compiler can unroll and vectorise.
    if (sampleStep == 1 && pixelStep == 3)
        bgr ? putRgbWords<3, 2>(out, src, width) : putRgbWords<3, 0>(out, src, width);
    else if (sampleStep == 1 && pixelStep == 4)
        bgr ? putRgbWords<4, 2>(out, src, width) : putRgbWords<4, 0>(out, src, width);
    else if (bgr)
        putRgbWords<0, 2>(out, src, width, pixelStep, sampleStep);
    else
        putRgbWords<0, 0>(out, src, width, pixelStep, sampleStep);
    return 0;
}

int canvas_GetWidth(const Canvas* canvas) {
    return canvas ? canvas->width : 0;
}
int canvas_GetHeight(const Canvas* canvas) {
    return canvas ? canvas->height : 0;
}
int canvas_GetDepth(const Canvas* canvas) {
    return canvas ? canvas->depth : 0;
}
int canvas_GetStride(const Canvas* canvas) {
    return canvas ? canvas->stride : 0;
}
std::uint8_t* canvas_GetBits(const Canvas* canvas) {
    return canvas ? canvas->bits : nullptr;
}
// The palette is lent: no reference is added, so a caller that keeps it must add its own.
Palette* canvas_GetPalette(const Canvas* canvas) {
    return canvas ? canvas->palette : nullptr;
}
int canvas_GetPolarity(const Canvas* canvas) {
    return canvas ? canvas->polarity : 0;
}
// A new canvas has resolution -1, so 0 here comes from a null canvas or from a value set
// explicitly.
int canvas_GetResolution(const Canvas* canvas) {
    return canvas ? canvas->resolution : 0;
}
double canvas_GetSkewX(const Canvas* canvas) {
    return canvas ? canvas->xSkew : 0.0;
}
double canvas_GetSkewY(const Canvas* canvas) {
    return canvas ? canvas->ySkew : 0.0;
}
Palette* canvas_GetDitherPalette(const Canvas* canvas) {
    return canvas ? canvas->ditherPalette : nullptr;
}

int canvas_GetSize(const Canvas* canvas, int* width, int* height) {
    if (width) *width = canvas_GetWidth(canvas);
    if (height) *height = canvas_GetHeight(canvas);
    return 0;
}

namespace {

// Shared by the simple setters: stores the new value and returns the one it replaced, so a caller
// can restore it later. A null canvas gives zero.
template <class T>
T exchange(Canvas* canvas, T Canvas::*field, T value) {
    if (!canvas) return T{};
    T previous = canvas->*field;
    canvas->*field = value;
    return previous;
}

}  // namespace

// Changes the label only. The bits stay, so black and white trade places on a 1-bit canvas;
// canvas_SetMonoPolarity keeps the look.
int canvas_SetPolarity(Canvas* canvas, int value) {
    return exchange(canvas, &Canvas::polarity, value);
}

int canvas_SetResolution(Canvas* canvas, int dpi) {
    return exchange(canvas, &Canvas::resolution, dpi);
}

double canvas_SetSkewX(Canvas* canvas, double value) {
    return exchange(canvas, &Canvas::xSkew, value);
}

double canvas_SetSkewY(Canvas* canvas, double value) {
    return exchange(canvas, &Canvas::ySkew, value);
}

int canvas_SetScaleFlag(Canvas* canvas, int flag) {
    return exchange(canvas, &Canvas::scaleFlag, flag);
}

// Takes a reference of its own; the caller keeps the one it has. A palette attached earlier is not
// released here, so detach it first.
int canvas_AttachPalette(Canvas* canvas, Palette* palette) {
    if (!canvas) return 0;
    canvas->palette = palette;
    clr_AddRefPalette(palette);
    return 0;
}

int canvas_DetachPalette(Canvas* canvas) {
    if (!canvas) return 0;
    clr_ReleasePalette(canvas->palette);
    canvas->palette = nullptr;
    return 0;
}

// The palette is shared by reference, not duplicated, and a source without one leaves the target's
// in place. Resolution and dither palette are not carried over.
int canvas_CopyAttributes(const Canvas* source, Canvas* target) {
    if (!source || !target) return 0;
    target->polarity = source->polarity;
    target->xSkew = source->xSkew;
    target->ySkew = source->ySkew;
    target->scaleFlag = source->scaleFlag;
    if (source->palette) canvas_AttachPalette(target, source->palette);
    return 0;
}

Canvas* canvas_Clone(const Canvas* canvas) {
    // A canvas without pixels, banded or of depth 0, cannot be cloned.
    if (!canvas || !canvas->bits) return nullptr;
    Canvas* clone =
        canvas_CreateAligned(canvas->width, canvas->height, canvas->depth, canvas->alignBits);
    if (!clone) return nullptr;
    // The pixels are copied as one block with a single row length, which is right only if both
    // canvases have the same stride.
    if (clone->stride != canvas->stride) {
        canvas_Release(clone);
        return nullptr;
    }
    canvas_CopyAttributes(canvas, clone);
    mem_Copy(clone->bits, canvas->bits,
             static_cast<std::size_t>(canvas->stride) * static_cast<std::size_t>(canvas->height));
    return clone;
}

// Flips the meaning of the bits without touching them, so the picture turns into its negative.
// Answers 1 when it did, 0 for null or a colour canvas.
int canvas_TogglePolarity(Canvas* canvas) {
    if (!canvas) return 0;
    if (canvas->polarity == CANVAS_POL_WHITE) {
        canvas->polarity = CANVAS_POL_BLACK;
    } else if (canvas->polarity == CANVAS_POL_BLACK) {
        canvas->polarity = CANVAS_POL_WHITE;
    } else {
        return 0;
    }
    return 1;
}

namespace {

bool isMonoPolarity(int polarity) {
    return polarity == CANVAS_POL_WHITE || polarity == CANVAS_POL_BLACK;
}

}  // namespace

// Flips all bits of the rows, padding included, and leaves the polarity alone. Called by itself it
// gives the negative of the picture.
int canvas_InvertBits(Canvas* canvas) {
    if (!canvas || !canvas->bits || canvas->depth != 1 || !isMonoPolarity(canvas->polarity)) {
        return 0;
    }
    std::size_t n =
        static_cast<std::size_t>(canvas->stride) * static_cast<std::size_t>(canvas->height);
    for (std::size_t i = 0; i < n; ++i)
        canvas->bits[i] = static_cast<std::uint8_t>(~canvas->bits[i]);
    return 0;
}

// Changes the polarity while the picture keeps its look: under black polarity a black pixel is 1,
// and after the change to white it is 0. Does nothing for colour canvases or when the polarity is
// already the one asked for.
int canvas_SetMonoPolarity(Canvas* canvas, int polarity) {
    if (!canvas || canvas->depth != 1 || !isMonoPolarity(canvas->polarity) ||
        !isMonoPolarity(polarity) || canvas->polarity == polarity) {
        return 0;
    }
    canvas_InvertBits(canvas);
    canvas->polarity = polarity;
    ColorTable* table = clr_GetTable(canvas->palette);
    // Inverted bits index the other entry, so entries 0 and 1 trade places to keep each pixel's
    // colour. The test makes sure that both entries exist and are in use.
    if (table && table->lastUsed >= 1 && table->size >= 2) {
        ColorEntry first = table->entries[0];
        table->entries[0] = table->entries[1];
        table->entries[1] = first;
    }
    return 0;
}

// Ends with 1 bits as black and 0 bits as white. Canvases that are not 1-bit are left alone, and
// the answer is 0 in every case.
int canvas_MakeBlackOnWhite(Canvas* canvas) {
    canvas_SetMonoPolarity(canvas, CANVAS_POL_BLACK);
    return 0;
}
