#include "documents/readers/sun.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "documents/document_type.h"
#include "kernel/raster/canvas.h"
#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

namespace {

// No buffer is made larger than a canvas may be.
constexpr std::uint64_t kMaxBytes = CANVAS_PIXEL_BUDGET;
constexpr std::uint32_t kHeaderBytes = 32;
// Sizes from the header grow a buffer only as far as the data actually reaches.
constexpr std::size_t kChunk = 64 * 1024;

// Opens a sequence in byte-encoded data, so a plain pixel byte of this value has to be written as
// a sequence too.
constexpr int kEscape = 0x80;

// Exactly n bytes of the stream in a new buffer; null when the data ends first, n passes the
// cap or memory runs out.
std::uint8_t* readExactly(Stream* stream, std::uint64_t n) {
    // A length of 0 counts as a failure here, so sunrd_ReadMapData tests for an empty map before
    // it calls.
    if (n == 0 || n > kMaxBytes) return nullptr;
    std::size_t capacity = n < kChunk ? std::size_t(n) : kChunk;
    auto* buffer = static_cast<std::uint8_t*>(mem_Alloc(capacity));
    std::size_t have = 0;
    // The buffer doubles only after it has been filled, so a false length costs little memory. For
    // n = 150000 the capacity goes 65536, 131072, 150000; it never passes n, so the last fill ends
    // exactly at n.
    while (buffer) {
        long got = strm_Read(buffer + have, 1, capacity - have, stream);
        if (got <= 0) break;
        have += std::size_t(got);
        if (have == n) return buffer;
        if (have < capacity) break;  // short read: the data ended
        std::size_t grown = capacity * 2 < n ? capacity * 2 : std::size_t(n);
        auto* bigger = static_cast<std::uint8_t*>(mem_Alloc(grown));
        if (bigger) mem_Copy(bigger, buffer, have);
        mem_Free(buffer);
        buffer = bigger;
        capacity = grown;
    }
    // Reached on a short read or a failed allocation; what was read so far is dropped.
    mem_Free(buffer);
    return nullptr;
}

// Reads n bytes and drops them: 0, or -1 when the data ends first.
int skipBytes(Stream* stream, std::uint64_t n) {
    std::uint8_t scratch[4096];
    // A short read that still brings bytes goes round again; only a read of nothing ends the loop
    // early. 5000 bytes take at least two reads, 4096 and 904.
    while (n > 0) {
        std::size_t want = n < sizeof scratch ? std::size_t(n) : sizeof scratch;
        long got = strm_Read(scratch, 1, want, stream);
        if (got <= 0) return -1;
        n -= std::uint64_t(got);
    }
    return 0;
}

std::uint64_t imageBytes(const SunImage* image) {
    return std::uint64_t(image->bytesPerRow) * std::uint64_t(image->height);
}

// Makes room for the first n bytes of the rows (at most all of them), zeroed; false when memory
// runs out.
bool reserve(SunImage* image, std::uint64_t n) {
    const std::uint64_t size = imageBytes(image);
    if (n > size) n = size;
    if (n <= std::uint64_t(image->capacity)) return true;
    std::uint64_t grown = std::uint64_t(image->capacity) * 2;
    if (grown < n) grown = n;
    if (grown > size) grown = size;
    auto* bigger = static_cast<std::uint8_t*>(mem_Alloc(std::size_t(grown)));
    if (!bigger) return false;
    mem_Copy(bigger, image->rows, std::size_t(image->capacity));
    mem_Zero(bigger + image->capacity, std::size_t(grown - std::uint64_t(image->capacity)));
    mem_Free(image->rows);
    image->rows = bigger;
    image->capacity = std::int64_t(grown);
    return true;
}

// Unencoded rows, read in pieces as large as what has arrived; false when the data ends first.
bool readRows(Stream* stream, SunImage* image) {
    const std::uint64_t size = imageBytes(image);
    while (std::uint64_t(image->filled) < size) {
        if (image->filled == image->capacity && !reserve(image, std::uint64_t(image->filled) + 1))
            return false;
        const std::size_t want = std::size_t(image->capacity - image->filled);
        const long got = strm_Read(image->rows + image->filled, 1, want, stream);
        if (got <= 0) return false;
        image->filled += got;
    }
    return true;
}

// Byte-encoded data: up to `length` input bytes decoded into the rows, output running on across
// rows; stops at the end of the input, when the rows are full, or at an escape cut short.
void decodeBytes(Stream* stream, std::uint64_t length, SunImage* image) {
    const std::uint64_t size = imageBytes(image);
    std::uint64_t out = 0;
    std::uint64_t left = length;
    auto next = [&]() -> int {
        if (left == 0) return -1;
        --left;
        int c = strm_GetChar(stream);
        if (c < 0) left = 0;
        return c;
    };
    // Each piece of output first gets its room: the rows grow only as far as the data reaches.
    auto put = [&](int value, std::uint64_t run) {
        if (run > size - out) run = size - out;
        if (!reserve(image, out + run)) return false;
        std::memset(image->rows + out, value, std::size_t(run));
        out += run;
        image->filled = std::int64_t(out);
        return true;
    };
    while (out < size) {
        int c = next();
        if (c < 0) return;
        if (c != kEscape) {
            if (!put(c, 1)) return;
            continue;
        }
        int n = next();
        if (n < 0) return;
        if (n == 0) {
            if (!put(kEscape, 1)) return;
            continue;
        }
        int value = next();
        if (value < 0 || !put(value, std::uint64_t(n) + 1)) return;
    }
}

}  // namespace

SunImage* sunrd_CreateImage(int width, int height, std::uint32_t depth) {
    if (width < 1 || height < 1) return nullptr;
    const std::uint64_t bytesPerRow = (std::uint64_t(depth) * std::uint64_t(width) + 15) / 16 * 2;
    if (bytesPerRow > kMaxBytes || bytesPerRow * std::uint64_t(height) > kMaxBytes) return nullptr;
    auto* image = static_cast<SunImage*>(mem_Alloc(sizeof(SunImage)));
    if (!image) return nullptr;
    new (image) SunImage{};
    image->width = width;
    image->height = height;
    image->depth = depth;
    image->bytesPerRow = std::int64_t(bytesPerRow);
    if (!reserve(image, kChunk)) {
        mem_Free(image);
        return nullptr;
    }
    return image;
}

void sunrd_FreeImage(SunImage* image) {
    if (!image) return;
    mem_Free(image->rows);
    mem_Free(image);
}

// The pointer list follows the order of the words in the file. A failure part way leaves the
// earlier words already stored in the document.
int sunrd_ReadHeaderWords(Stream* stream, SunDocument* doc) {
    if (!doc) return -1;
    std::uint32_t* words[] = {&doc->magic,  &doc->width, &doc->height,  &doc->depth,
                              &doc->length, &doc->type,  &doc->mapType, &doc->mapLength};
    for (std::uint32_t* word : words)
        if (strm_ReadU32BE(stream, word) != 0) return -1;
    return doc->magic == SUN_MAGIC ? 0 : -1;
}

// Unencoded pixels must fit in what the file holds after the header, when its end is known: a
// header claiming more is refused before anything is made for it.
bool dataCanFit(Stream* stream, const SunDocument* doc) {
    const long left = strm_BytesLeft(stream);
    if (left < 0) return true;
    if (doc->type != SUN_TYPE_OLD && doc->type != SUN_TYPE_STANDARD && doc->type != SUN_TYPE_RGB)
        return true;
    // The map bytes read before the pixels: an RGB map reads whole entries, a map of no known
    // kind nothing.
    std::uint64_t map = doc->mapType == SUN_MAP_NONE || doc->mapType == SUN_MAP_RAW ? doc->mapLength
                        : doc->mapType == SUN_MAP_RGB ? doc->mapLength / 3 * 3
                                                      : 0;
    const std::uint64_t row = (std::uint64_t(doc->depth) * doc->width + 15) / 16 * 2;
    return map + row * doc->height <= std::uint64_t(left);
}

Canvas* sunrd_ReadHeader(Stream* stream, SunDocument* doc) {
    if (sunrd_ReadHeaderWords(stream, doc) != 0) return nullptr;
    constexpr std::uint32_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (doc->width > kLargest || doc->height > kLargest) return nullptr;
    if (!dataCanFit(stream, doc)) return nullptr;
    const int width = int(doc->width);
    const int height = int(doc->height);
    if (doc->depth != 1) return canvas_Create(width, height, 8);
    Canvas* canvas = canvas_CreateMono(width, height);
    canvas_SetPolarity(canvas, CANVAS_POL_BLACK);  // a set bit is black
    return canvas;
}

int sunrd_ReadMapData(Stream* stream, SunDocument* doc) {
    if (!doc) return -1;
    // A map left from an earlier read is freed first, or its arrays would leak when the pointers
    // are overwritten.
    sundoc_FreeColorMap(doc);
    doc->colorMapType = doc->mapType;
    switch (doc->mapType) {
        case SUN_MAP_NONE:
            // The bytes are read past even though no map is kept, because the pixel data starts
            // after them.
            return skipBytes(stream, doc->mapLength);
        case SUN_MAP_RGB: {
            // The channels lie one after the other, each a third of the map: 768 bytes are 256
            // reds, 256 greens, 256 blues.
            const std::uint32_t length = doc->mapLength / 3;
            if (length == 0) return 0;
            doc->red = readExactly(stream, length);
            doc->green = doc->red ? readExactly(stream, length) : nullptr;
            doc->blue = doc->green ? readExactly(stream, length) : nullptr;
            // Each read runs only if the one before worked, so a set blue pointer means that all
            // three are there.
            if (!doc->blue) {
                sundoc_FreeColorMap(doc);
                return -1;
            }
            doc->colorMapLength = length;
            return 0;
        }
        case SUN_MAP_RAW: {
            if (doc->mapLength == 0) return 0;
            doc->red = readExactly(stream, doc->mapLength);
            if (!doc->red) return -1;
            // One array serves as all three channels, which makes every entry a grey.
            // sundoc_FreeColorMap relies on the equal pointers to free it once.
            doc->green = doc->blue = doc->red;
            doc->colorMapLength = doc->mapLength;
            return 0;
        }
        default:
            return 0;  // an unknown map: its bytes are not skipped
    }
}

void sunrd_ReadColorMap(Stream* stream, SunDocument* doc, Canvas* canvas) {
    // Without a usable map the canvas simply gets no palette from the file, and the load goes on.
    if (sunrd_ReadMapData(stream, doc) != 0 || !doc->red || doc->colorMapLength == 0) return;
    const std::uint32_t length = doc->colorMapLength;
    if (length > std::uint32_t(std::numeric_limits<std::int32_t>::max())) return;
    Palette* palette = clr_CreatePalette();
    ColorTable* table = palette ? clr_NewTable(int(length)) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);
        return;
    }
    palette->table = table;
    for (std::uint32_t i = 0; i < length; ++i) {
        // The colours go to the table by way of a local array, so the map arrays can be freed
        // after the palette is made.
        const std::int32_t rgb[3] = {doc->red[i], doc->green[i], doc->blue[i]};
        clr_SetColor(table, rgb, int(i));
    }
    clr_SyncPalette(palette);
    canvas_AttachPalette(canvas, palette);
}

SunImage* sunrd_ReadImageData(Stream* stream, SunDocument* doc) {
    constexpr std::uint32_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (!doc || doc->width > kLargest || doc->height > kLargest) return nullptr;
    SunImage* image = sunrd_CreateImage(int(doc->width), int(doc->height), doc->depth);
    if (!image) return nullptr;
    const std::uint64_t size = imageBytes(image);
    switch (doc->type) {
        case SUN_TYPE_OLD:
        case SUN_TYPE_STANDARD:
        case SUN_TYPE_RGB:
            if (!readRows(stream, image)) {
                sunrd_FreeImage(image);
                return nullptr;
            }
            return image;
        case SUN_TYPE_BYTE_ENCODED:
            decodeBytes(stream, doc->length != 0 ? doc->length : size, image);
            return image;
        default:
            return image;  // no pixel data is read
    }
}

int sunrd_ConvertPixels(const SunImage* image, const SunDocument* doc, Canvas* canvas) {
    if (!doc || (doc->depth != 1 && doc->depth != 8)) return 1;
    if (!image || !canvas) return 0;
    const int width =
        canvas_GetWidth(canvas) < image->width ? canvas_GetWidth(canvas) : image->width;
    // Rows the data never reached stay as the canvas was made.
    const std::int64_t reached = (image->filled + image->bytesPerRow - 1) / image->bytesPerRow;
    int height =
        canvas_GetHeight(canvas) < image->height ? canvas_GetHeight(canvas) : image->height;
    if (reached < height) height = int(reached);
    for (int y = 0; y < height; ++y) {
        const std::int64_t start = std::int64_t(y) * image->bytesPerRow;
        const std::uint8_t* row = image->rows + start;
        // The last row reached may hold only its first bytes.
        const std::int64_t held = image->filled - start;
        if (doc->depth == 1) {
            std::int64_t n = (width + 7) / 8;
            if (n > held) n = held;
            std::uint8_t* bits = canvas_GetBits(canvas);
            std::memcpy(bits + std::size_t(y) * std::size_t(canvas_GetStride(canvas)), row,
                        std::size_t(n));
        } else {
            const int n = held < width ? int(held) : width;
            for (int x = 0; x < n; ++x)
                canvas_SetPixel(canvas, x, y, row[x]);
        }
    }
    return 0;
}

int sunrd_ReadPixels(Stream* stream, SunDocument* doc, Canvas* canvas) {
    // Pixels of a depth that is refused are not worth reading (a bogus depth asks for a huge
    // image).
    const bool converted = doc && (doc->depth == 1 || doc->depth == 8);
    SunImage* image = converted ? sunrd_ReadImageData(stream, doc) : nullptr;
    int result = sunrd_ConvertPixels(image, doc, canvas);
    // The palette already holds the colours, so the map is no longer needed whether or not the
    // pixels could be converted.
    sundoc_FreeColorMap(doc);
    sunrd_FreeImage(image);
    return result;
}

int sunrd_Load(Document* document) {
    auto* doc = static_cast<SunDocument*>(document);
    if (!doc) return -1;
    Stream* stream = doc_GetStream(doc);
    if (!stream) return -1;
    Canvas* canvas = sunrd_ReadHeader(stream, doc);
    // This result stands when the header or the canvas fails.
    int result = 1;
    if (canvas) {
        sunrd_ReadColorMap(stream, doc, canvas);
        result = sunrd_ReadPixels(stream, doc, canvas);
        if (result == 0) doc_HandOverCanvas(doc, &canvas);
        canvas_Release(canvas);  // refused, or no picture could be made for it
    }
    sundoc_FreeColorMap(doc);
    doc_CloseStream(doc);
    return result;
}

int sundoc_Init(SunDocument* doc) {
    return doc_InitType<SunDocument, OBJ_DOC_SUN, sundoc_Destroy>(doc);
}

int sundoc_SetSlots(SunDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_SUN_RASTER;
    doc->load = sunrd_Load;
    return 0;
}

void sundoc_FreeColorMap(SunDocument* doc) {
    if (!doc) return;
    // Shared pointers are cleared before anything is freed. For a raw map green and then blue
    // become null, and the one array is freed through red.
    if (doc->green == doc->red) doc->green = nullptr;
    if (doc->blue == doc->red || doc->blue == doc->green) doc->blue = nullptr;
    mem_Free(doc->red);
    mem_Free(doc->green);
    mem_Free(doc->blue);
    doc->red = doc->green = doc->blue = nullptr;
    doc->colorMapType = 0;
    doc->colorMapLength = 0;
}

int sundoc_Destroy(SunDocument* doc) {
    return doc_DestroyType(doc, sundoc_FreeColorMap);
}

Document* sundoc_Create() {
    return doc_CreateType<SunDocument, sundoc_Init, sundoc_SetSlots>();
}
