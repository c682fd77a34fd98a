// The Windows bitmap document and its reader: 4- and 8-bit images with their colour table,
// 8-bit images with run-length rows, and 24-bit images reduced to 256 colours. Whole-file.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Stream;

struct BmpDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The file header and the information header as read, with the size of the colour table.
struct BmpHeader {
    std::uint16_t type = 0;
    std::uint32_t fileSize = 0;
    std::uint16_t reserved1 = 0;
    std::uint16_t reserved2 = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t infoSize = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t xResolution = 0;
    std::uint32_t yResolution = 0;
    std::uint32_t colorsUsed = 0;
    std::uint32_t colorsImportant = 0;
    // Entries the colour table has (0 when there is none); above BMP_MAX_COLORS it is not read.
    std::int32_t colorCount = 0;
};

constexpr std::uint16_t BMP_TYPE = 0x4D42;  // "BM"
constexpr std::uint32_t BMP_INFO_WINDOWS = 40;
constexpr std::uint32_t BMP_INFO_OS2 = 12;
constexpr std::uint32_t BMP_INFO_OS2_LONG = 64;
// The later Windows headers, which begin with the 40-byte layout.
constexpr std::uint32_t BMP_INFO_V4 = 108;
constexpr std::uint32_t BMP_INFO_V5 = 124;
constexpr std::uint32_t BMP_RLE8 = 1;
constexpr std::uint32_t BMP_RLE4 = 2;
// Widths and heights are 16-bit, and so is the colour-table counter (signed).
constexpr std::uint32_t BMP_MAX_SIZE = 65535;
constexpr std::int32_t BMP_MAX_COLORS = 32767;

// The factory of doc_Create; null when memory runs out.
Document* bmpdoc_Create();
int bmpdoc_Init(BmpDocument* doc);
int bmpdoc_SetSlots(BmpDocument* doc);
int bmpdoc_Destroy(BmpDocument* doc);

// Reads the file into doc->image: 0, 1 unsupported (an OS/2 header, a bit count or compression
// it does not read, a size above 65535 or a colour table above 32767 entries), -4 the stream
// failed while the header was read, -5 not a BMP, -7 no memory, -8 a corrupt run-length row.
// 0 without a canvas for an information header of another size. A canvas made before a
// failure stays in doc->image.
int bmprd_Load(BmpDocument* doc, Stream* stream);
// Reads both headers and, for the 40-byte header, the colour table; answers the file's
// palette (no references held) or null.
Palette* bmprd_ReadHeader(BmpHeader* header, Stream* stream);
// Decodes one run-length row into `buffer` of `size` bytes, of which the row holds size - 2:
// the bytes written, or -1 an unsupported compression or a delta escape, -2 a run that would
// pass the end of the row (also data that ends first), -3 no room at all.
int bmprd_DecodeRleRow(std::uint8_t* buffer, int width, int size, int compression, Stream* stream);
