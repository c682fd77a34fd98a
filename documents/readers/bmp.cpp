#include "documents/readers/bmp.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "documents/document_type.h"
#include "kernel/raster/canvas.h"
#include "kernel/raster/quantizer.h"
#include "kernel/services/memory.h"
#include "kernel/services/stream.h"

namespace {

constexpr int kUnsupported = 1;
constexpr int kStreamFailed = -4;
constexpr int kNotBmp = -5;
constexpr int kNoMemory = -7;
constexpr int kBadRle = -8;

constexpr int kRleUnsupported = -1;
constexpr int kRleOverrun = -2;
constexpr int kRleNoRoom = -3;

constexpr int kHashedEntries = 1024;

// The Windows headers: the 40-byte one and the later ones that begin with it.
bool windowsInfo(std::uint32_t size) {
    return size == BMP_INFO_WINDOWS || size == BMP_INFO_V4 || size == BMP_INFO_V5;
}

// Bytes of uncompressed pixel data; a missing byte reads as 0xFF (every bit set), and once the
// data has ended the caller can fill the remaining rows at once.
class ByteReader {
  public:
    explicit ByteReader(Stream* stream) : stream_(stream) {}

    int next() {
        if (ended_) return 0xFF;
        int c = strm_GetChar(stream_);
        if (c < 0) {
            ended_ = true;
            return 0xFF;
        }
        return c;
    }

    // n bytes into `out`; those past the end of the data read as 0xFF.
    void read(std::uint8_t* out, std::size_t n) {
        long got = ended_ ? 0 : strm_Read(out, 1, n, stream_);
        if (got < 0) got = 0;
        if (std::size_t(got) < n) {
            ended_ = true;
            std::memset(out + got, 0xFF, n - std::size_t(got));
        }
    }

    void skip(int n) {
        for (int i = 0; i < n; ++i)
            next();
    }

    bool ended() const { return ended_; }

  private:
    Stream* stream_;
    bool ended_ = false;
};

// Rows after the data ended all read the same missing bytes: copy the first such row.
void copyRow(Canvas* canvas, int from, int to) {
    std::uint8_t* bits = canvas_GetBits(canvas);
    const std::size_t stride = std::size_t(canvas_GetStride(canvas));
    std::memcpy(bits + std::size_t(to) * stride, bits + std::size_t(from) * stride, stride);
}

// Runs one row reader per row, bottom row first, for the rows of an uncompressed file.
template <typename ReadRow>
void readRows(Canvas* canvas, ByteReader& reader, ReadRow readRow) {
    const int height = canvas_GetHeight(canvas);
    int missingRow = -1;
    for (int y = height - 1; y >= 0; --y) {
        if (missingRow >= 0) {
            copyRow(canvas, missingRow, y);
            continue;
        }
        const bool allMissing = reader.ended();
        readRow(y);
        if (allMissing) missingRow = y;
    }
}

void readRows4(Canvas* canvas, ByteReader& reader) {
    const int width = canvas_GetWidth(canvas);
    const int r = width % 8;
    const int padding = r ? (8 - r) / 2 : 0;
    readRows(canvas, reader, [&](int y) {
        int byte = 0;
        for (int x = 0; x < width; ++x) {
            if (x % 2 == 0) byte = reader.next();
            canvas_SetPixel(canvas, x, y, std::uint32_t(x % 2 == 0 ? byte >> 4 : byte & 0x0F));
        }
        reader.skip(padding);
    });
}

void readRows8(Canvas* canvas, ByteReader& reader) {
    const int width = canvas_GetWidth(canvas);
    const int padding = width % 4 ? 4 - width % 4 : 0;
    readRows(canvas, reader, [&](int y) {
        for (int x = 0; x < width; ++x)
            canvas_SetPixel(canvas, x, y, std::uint32_t(reader.next()));
        reader.skip(padding);
    });
}

// 24-bit pixels: true colours into a 32-bit canvas, or indexes of the hashed table into an
// 8-bit one. 1 when the new palette cannot be made.
int readRows24(Canvas* canvas, ByteReader& reader) {
    Palette* palette = clr_CreatePalette();
    ColorTable* table = palette ? clr_CreateHashedTable(kHashedEntries) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);
        return kUnsupported;
    }
    palette->table = table;
    canvas_DetachPalette(canvas);
    canvas_AttachPalette(canvas, palette);

    const int width = canvas_GetWidth(canvas);
    const int padding = 3 * width % 4 ? 4 - 3 * width % 4 : 0;
    const bool trueColour = canvas_GetDepth(canvas) == 32;
    if (trueColour) {
        // Each row's bytes go into the start of its canvas row, widened there to words.
        std::uint8_t* bits = canvas_GetBits(canvas);
        const std::size_t stride = std::size_t(canvas_GetStride(canvas));
        readRows(canvas, reader, [&](int y) {
            std::uint8_t* row = bits + std::size_t(y) * stride;
            reader.read(row, std::size_t(width) * 3);
            canvas_PutRgbRow(canvas, y, row, 3, 1, CANVAS_SAMPLES_BGR);
            reader.skip(padding);
        });
        clr_QuantizeCanvas(canvas);
        return 0;
    }
    readRows(canvas, reader, [&](int y) {
        for (int x = 0; x < width; ++x) {
            std::int32_t rgb[3];
            rgb[2] = reader.next();
            rgb[1] = reader.next();
            rgb[0] = reader.next();
            int index = clr_FindColor(table, rgb);
            if (index < 0) index = clr_AddColor(table, rgb);
            if (index < 0) index = clr_FindNearestColor(table, rgb);
            canvas_SetPixel(canvas, x, y, std::uint32_t(index < 0 ? 0 : index));
        }
        reader.skip(padding);
    });
    return 0;
}

// Run-length rows, 8 bits a byte or 4 bits two pixels to a byte; the row buffer is cleared
// before each row, so pixels a row does not set are 0.
int readRleRows(Canvas* canvas, std::uint8_t* buffer, int size, int compression, Stream* stream) {
    const int width = canvas_GetWidth(canvas);
    const bool nibbles = compression == int(BMP_RLE4);
    for (int y = canvas_GetHeight(canvas) - 1; y >= 0; --y) {
        std::memset(buffer, 0, std::size_t(size));
        if (bmprd_DecodeRleRow(buffer, width, size, compression, stream) < 0) return kBadRle;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t b = nibbles ? buffer[x / 2] : buffer[x];
            canvas_SetPixel(canvas, x, y, nibbles ? (x % 2 ? b & 0x0Fu : b >> 4u) : b);
        }
    }
    return 0;
}

// The colour table: `count` quadruples of blue, green, red and a reserved byte.
Palette* readColorTable(Stream* stream, int count) {
    Palette* palette = clr_CreatePalette();
    ColorTable* table = palette ? clr_CreateTable(count) : nullptr;
    if (!table) {
        clr_ReleasePalette(palette);
        return nullptr;
    }
    palette->table = table;
    ByteReader reader(stream);
    for (int i = 0; i < count; ++i) {
        std::int32_t rgb[3];
        rgb[2] = reader.next();
        rgb[1] = reader.next();
        rgb[0] = reader.next();
        reader.next();
        clr_SetColor(table, rgb, i);
    }
    return palette;
}

// Entries of the colour table: the colours-used field, else 1 << (planes x bit count) mod 32
// kept to 16 bits.
std::int32_t colorCountOf(const BmpHeader& h) {
    std::uint32_t used = h.colorsUsed & 0xFFFF;
    if (used != 0) return std::int32_t(used);
    unsigned shift = unsigned(std::uint64_t(h.planes) * h.bitCount % 32);
    return std::int32_t((std::uint64_t(1) << shift) & 0xFFFF);
}

int load(Document* document) {
    auto* doc = static_cast<BmpDocument*>(document);
    if (!doc) return -1;
    int result = bmprd_Load(doc, doc_GetStream(doc));
    if (result == 0) doc_HandOverCanvas(doc, &doc->image);
    doc_CloseStream(doc);
    return result;
}

}  // namespace

Palette* bmprd_ReadHeader(BmpHeader* header, Stream* stream) {
    if (!header) return nullptr;
    BmpHeader& h = *header;
    h = BmpHeader{};
    h.type = strm_ReadU16LE(stream);
    h.fileSize = strm_ReadU32LE(stream);
    h.reserved1 = strm_ReadU16LE(stream);
    h.reserved2 = strm_ReadU16LE(stream);
    h.dataOffset = strm_ReadU32LE(stream);
    h.infoSize = strm_ReadU32LE(stream);
    if (h.infoSize == BMP_INFO_OS2) {
        h.width = strm_ReadU16LE(stream);
        h.height = strm_ReadU16LE(stream);
        h.planes = strm_ReadU16LE(stream);
        h.bitCount = strm_ReadU16LE(stream);
        return nullptr;
    }
    if (!windowsInfo(h.infoSize) && h.infoSize != BMP_INFO_OS2_LONG) return nullptr;
    // The longer OS/2 header begins with the same fields.
    h.width = strm_ReadU32LE(stream);
    h.height = strm_ReadU32LE(stream);
    h.planes = strm_ReadU16LE(stream);
    h.bitCount = strm_ReadU16LE(stream);
    h.compression = strm_ReadU32LE(stream);
    h.imageSize = strm_ReadU32LE(stream);
    h.xResolution = strm_ReadU32LE(stream);
    h.yResolution = strm_ReadU32LE(stream);
    h.colorsUsed = strm_ReadU32LE(stream);
    h.colorsImportant = strm_ReadU32LE(stream);
    if (!windowsInfo(h.infoSize)) return nullptr;
    // The colour table follows the whole header.
    for (std::uint32_t i = BMP_INFO_WINDOWS; i < h.infoSize; ++i)
        strm_GetChar(stream);
    if (h.bitCount == 24 && h.colorsUsed == 0) return nullptr;
    h.colorCount = colorCountOf(h);
    // A table the 16-bit counter cannot count is refused by the load, not read.
    if (h.colorCount > BMP_MAX_COLORS) return nullptr;
    return readColorTable(stream, h.colorCount);
}

int bmprd_DecodeRleRow(std::uint8_t* buffer, int /*width*/, int size, int compression,
                       Stream* stream) {
    if (compression != int(BMP_RLE8) && compression != int(BMP_RLE4)) return kRleUnsupported;
    const int room = size - 2;
    if (!buffer || room <= 0) return kRleNoRoom;
    if (compression == int(BMP_RLE8)) {
        int written = 0;
        for (;;) {
            int count = strm_GetChar(stream);
            int value = strm_GetChar(stream);
            // The data ended before the row did.
            if (count < 0 || value < 0) return kRleOverrun;
            if (count != 0) {
                if (written + count > room) return kRleOverrun;
                std::memset(buffer + written, value, std::size_t(count));
                written += count;
                continue;
            }
            if (value == 0 || value == 1) return written;  // end of line, end of bitmap
            if (value == 2) return kRleUnsupported;        // delta
            if (written + value > room) return kRleOverrun;
            for (int i = 0; i < value; ++i) {
                int c = strm_GetChar(stream);
                buffer[written + i] = std::uint8_t(c < 0 ? 0xFF : c);
            }
            written += value;
            if (value % 2) strm_GetChar(stream);
        }
    }

    // 4-bit rows: pixels are packed two to a byte, high nibble first, and every run goes on
    // from the pixel where the last one stopped, also in the middle of a byte. Whole bytes
    // are counted; an odd last pixel sits in the high nibble of an uncounted byte.
    int pixels = 0;
    auto put = [&](int nibble) {
        std::uint8_t& byte = buffer[pixels / 2];
        byte = pixels % 2 ? std::uint8_t((byte & 0xF0) | nibble) : std::uint8_t(nibble << 4);
        ++pixels;
    };
    for (;;) {
        int count = strm_GetChar(stream);
        int value = strm_GetChar(stream);
        if (count < 0 || value < 0) return kRleOverrun;
        if (count != 0) {
            if ((pixels + count) / 2 > room) return kRleOverrun;
            for (int i = 0; i < count; ++i)
                put(i % 2 ? value & 0x0F : value >> 4);
            continue;
        }
        if (value == 0 || value == 1) return pixels / 2;
        if (value == 2) return kRleUnsupported;
        if ((pixels + value) / 2 > room) return kRleOverrun;
        const int bytes = (value + 1) / 2;
        for (int i = 0; i < bytes; ++i) {
            int c = strm_GetChar(stream);
            if (c < 0) c = 0xFF;
            put(c >> 4);
            if (2 * i + 1 < value) put(c & 0x0F);
        }
        if (bytes % 2) strm_GetChar(stream);
    }
}

int bmprd_Load(BmpDocument* doc, Stream* stream) {
    if (!doc) return -1;
    BmpHeader h;
    Palette* palette = bmprd_ReadHeader(&h, stream);
    // The palette has no holder until a canvas takes it.
    auto answer = [&palette](int result) {
        clr_ReleasePalette(palette);
        return result;
    };
    if (strm_IsError(stream)) return answer(kStreamFailed);
    if (h.type != BMP_TYPE) return answer(kNotBmp);
    strm_Seek(stream, long(h.dataOffset), 0);

    if (!windowsInfo(h.infoSize))
        return answer(h.infoSize == BMP_INFO_OS2 || h.infoSize == BMP_INFO_OS2_LONG ? kUnsupported
                                                                                    : 0);
    // Top-down files (a negative height) fall here too.
    if (h.width < 1 || h.width > BMP_MAX_SIZE || h.height < 1 || h.height > BMP_MAX_SIZE ||
        h.colorCount > BMP_MAX_COLORS)
        return answer(kUnsupported);
    const int width = int(h.width);
    const int height = int(h.height);
    const bool rle = h.compression == BMP_RLE8 || h.compression == BMP_RLE4;
    // Unencoded rows that the file, when its end is known, is too short to hold are refused
    // before anything is made for them.
    // A canvas over the budget cannot be made whatever the file holds.
    const std::int64_t rowBytes = (std::int64_t(width) * h.bitCount + 31) / 32 * 4;
    const long left = strm_BytesLeft(stream);
    const std::int64_t pixelBytes =
        std::int64_t(width) * height * (h.bitCount == 24 || h.bitCount == 32 ? 4 : 1);
    if (!rle && h.compression == 0 && left >= 0 && rowBytes * height > left &&
        pixelBytes <= CANVAS_PIXEL_BUDGET)
        return answer(kUnsupported);
    // A run-length row takes at least a two-byte run for every 255 pixels and its end: data
    // shorter than that for every row is bad before it is read.
    const std::int64_t leastRleRow = (std::int64_t(width) + 254) / 255 * 2 + 2;
    if (rle && left >= 0 && leastRleRow * height > left && pixelBytes <= CANVAS_PIXEL_BUDGET)
        return answer(kBadRle);

    // Run-length rows go through the row buffer, which holds the row's bytes with their
    // padding to 4 (writers run a row's last colour on into it); a run past that is corrupt.
    std::uint8_t* buffer = nullptr;
    int bufferSize = 0;
    const bool rleRows = (h.compression == BMP_RLE8 && h.bitCount == 8) ||
                         (h.compression == BMP_RLE4 && h.bitCount == 4);
    if (rleRows) {
        bufferSize = int(rowBytes) + 2;
        buffer = static_cast<std::uint8_t*>(mem_Alloc(std::size_t(bufferSize)));
        if (!buffer) return answer(kNoMemory);
    }
    auto finish = [&](int result) {
        mem_Free(buffer);
        return answer(result);
    };

    Canvas* canvas = nullptr;
    if (h.bitCount == 24 || h.bitCount == 32) canvas = canvas_Create(width, height, 32);
    if (!canvas) canvas = canvas_Create(width, height, 8);
    if (!canvas) return finish(kNoMemory);
    doc->image = canvas;
    if (palette) {
        canvas_AttachPalette(canvas, palette);
        palette = nullptr;  // the canvas holds it now
    }

    if (rle) {
        // A compression that does not match the bit count is not read.
        if (!rleRows) return finish(kUnsupported);
        return finish(readRleRows(canvas, buffer, bufferSize, int(h.compression), stream));
    }
    if (h.compression != 0) return finish(kUnsupported);
    ByteReader reader(stream);
    switch (h.bitCount) {
        case 4:
            readRows4(canvas, reader);
            return finish(0);
        case 8:
            readRows8(canvas, reader);
            return finish(0);
        case 24:
            if (readRows24(canvas, reader) != 0) {
                canvas_Release(canvas);
                doc->image = nullptr;
                return finish(kUnsupported);
            }
            return finish(0);
        default:
            return finish(kUnsupported);
    }
}

int bmpdoc_Init(BmpDocument* doc) {
    return doc_InitType<BmpDocument, OBJ_DOC_BMP, bmpdoc_Destroy>(doc);
}

int bmpdoc_SetSlots(BmpDocument* doc) {
    if (!doc) return -1;
    doc->typeCode = FT_BMP;
    doc->load = load;
    return 0;
}

int bmpdoc_Destroy(BmpDocument* doc) {
    return doc_DestroyType(doc, doc_ReleaseOwnCanvas<BmpDocument, &BmpDocument::image>);
}

Document* bmpdoc_Create() {
    return doc_CreateType<BmpDocument, bmpdoc_Init, bmpdoc_SetSlots>();
}
