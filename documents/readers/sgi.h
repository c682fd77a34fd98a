// The SGI image document and its reader: verbatim or run-length IRIS images of one byte per
// channel into an 8-bit canvas, grey with a grey ramp or colour with a palette of at most 256
// colours; a colour image of more colours into a 32-bit canvas with its true colours and the
// quantizer's indexed form. Whole-file.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Stream;

struct SgiDocument : Document {
    Canvas* image = nullptr;  // the reader's canvas until it is handed to a picture
};

// The 512-byte file header (big-endian); only the fields read.
struct SgiHeader {
    std::uint16_t magic = 0;
    std::uint8_t storage = 0;
    std::uint8_t bytesPerChannel = 0;
    std::uint16_t dimension = 0;
    std::uint16_t xsize = 0;
    std::uint16_t ysize = 0;
    std::uint16_t zsize = 0;
    std::uint32_t minimum = 0;
    std::uint32_t maximum = 0;
};

constexpr std::uint16_t SGI_MAGIC = 474;
constexpr std::uint8_t SGI_STORAGE_RLE = 1;
constexpr long SGI_HEADER_SIZE = 512;
// A pixel of the image buffer holds this many channels; further ones are not read.
constexpr int SGI_MAX_CHANNELS = 4;

// The factory of doc_Create; null when memory runs out.
Document* sgidoc_Create();
int sgidoc_Init(SgiDocument* doc);
int sgidoc_SetSlots(SgiDocument* doc);
int sgidoc_Destroy(SgiDocument* doc);

// Stores the canvas of the file (or null) in doc->image; 0.
int sgird_Load(SgiDocument* doc, Stream* stream);
// A new canvas of the file (8-bit, or 32-bit for more than 256 colours), or null when it
// cannot be read.
Canvas* LoadIRIS(Stream* stream);
// The image buffer: xsize x ysize pixels of 4 bytes, rows in file order, channel z in byte
// 3 - z; zero where the data does not reach. Null on a failure.
std::uint8_t* sgird_ReadChannels(Stream* stream, const SgiHeader* header);
// Reads bytes / 4 big-endian u32 into table: 0, or -1 when the data ends first.
int sgird_ReadTable(Stream* stream, std::uint32_t* table, std::int64_t bytes);
// Puts count bytes into byte 3 - channel of count consecutive pixels.
void sgird_InterleaveRow(std::uint8_t* pixelRow, const std::uint8_t* bytes, int channel, int count);
// Decodes one encoded row of `length` bytes into byte 3 - channel of at most `count` pixels;
// it stops at a zero count byte or at the end of the bytes, whichever comes first.
void sgird_ExpandRow(std::uint8_t* pixelRow, const std::uint8_t* encoded, int length, int channel,
                     int count);
