// The program's own CCITT Group 4 (T.6) decoder: one 1-bit row at a time from a memory block or
// a stream, in either bit order, a whole image with progress, and restarts from band checkpoints.
#pragma once

#include <cstdint>

#include "documents/document.h"

struct Canvas;
struct Stream;

// Changing elements one line can hold.
constexpr int G4_MAX_CHANGES = 10000;
// Changing elements are 16-bit columns.
constexpr int G4_MAX_WIDTH = 65535;

struct G4Decoder {
    std::uint16_t* runsA = nullptr;      // a line each, with room around it for the decoding's
    std::uint16_t* runsB = nullptr;      // sentinels; the two swap roles after every row
    std::uint16_t* current = nullptr;    // inside runsA or runsB
    std::uint16_t* reference = nullptr;  // the line above, in order
    int currentCount = 0;
    int referenceCount = 0;
    std::uint8_t* output = nullptr;  // the row being painted, or null
    const std::uint8_t* dataStart = nullptr;
    const std::uint8_t* dataPosition = nullptr;
    std::uint32_t bytesLeft = 0;
    Stream* stream = nullptr;  // stream mode, when no memory block is given
    int streamEnded = 0;       // a byte was asked past the stream's end
    int ownsData = 0;          // the block is freed with the decoder (mem_Free)
    int width = 0;
    int height = 0;
    int stride = 0;
    int a0 = 0;
    int colour = 0;  // 0 white, 1 black: the run that starts at a0
    int row = 0;
    int lastRow = -1;  // last row produced for a caller
    int bitOrder = 0;  // 1: least significant bit first
    std::uint8_t startMask = 128;
    std::uint8_t currentMask = 0;  // 0: the next bit is in the next byte
    int currentByte = 0;
    ProgressCallback progress = nullptr;
    void* progressContext = nullptr;
    int progressOn = 0;
    int rowsDecoded = 0;  // since creation
};

// Memory mode when `data` is given (`size` bytes; owned, see ownsData), stream mode otherwise.
// Null for a width outside 1..G4_MAX_WIDTH, a height below 1, a stride too short for the width,
// or when memory runs out (an owned block is then not freed: it stays the caller's).
G4Decoder* g4dec_Create(Stream* stream, const std::uint8_t* data, std::uint32_t size, int width,
                        int height, int stride, int bitOrder);
// Takes a new block (freeing an owned one; the new one is owned when the old one was), clears
// both lines to white and makes the row after `lastRow` the next one.
int g4dec_Reset(G4Decoder* decoder, const std::uint8_t* data, std::uint32_t size, int lastRow);
int g4dec_Destroy(G4Decoder* decoder);

// Decodes one row into `output` (stride bytes, black bits set; callers clear it first), painting
// only with `write` set. 0, or -1 when the row held an invalid code or too many changes.
int g4dec_DecodeRow(G4Decoder* decoder, std::uint8_t* output, int rowIndex, int widthLimit,
                    int write);

// Decodes `height` rows into `bits`, row r at bits + r * (usePitch ? pitch : stride), reporting
// progress for `image` when a callback is given. 0.
int g4dec_DecodeImage(Stream* stream, std::uint8_t* bits, int width, int height, int pitch,
                      int stride, const std::uint8_t* data, std::uint32_t size, int usePitch,
                      int bitOrder, ProgressCallback callback, void* context, void* image);

// Byte position of the data: from the block's start, or the stream's.
long g4dec_Tell(G4Decoder* decoder);
int g4dec_Seek(G4Decoder* decoder, long position);

// Band checkpoints in a banded canvas: the reference line (a u16 count, then the changes) and the
// bits consumed so far. Recording answers -1, leaving the band unrecorded, when the line does not
// fit the band's buffer or the position its 32-bit slot; restoring answers -1 for a band that
// was not recorded or does not hold a sound checkpoint (a line too long, out of order or past
// the width, or a position past the data).
int g4dec_RecordBand(G4Decoder* decoder, Canvas* canvas, int band);
int g4dec_RestoreBand(G4Decoder* decoder, Canvas* canvas, int band);

// Produces row r of a banded canvas into `output` (cleared first), decoding forward from the
// last row produced and restarting at the nearest recorded band when checkpoints are ready and
// r's band lies ahead (or r lies behind). Memory mode only. `firstRow` is the row the block
// starts with (a TIFF strip's first row); rows before it are not in it. Records unrecorded bands
// on the way. 0 or -1.
int g4dec_ProduceRow(G4Decoder* decoder, Canvas* canvas, int r, std::uint8_t* output, int firstRow);

// The rest of the stream in a new block (mem_Free it) with two zero bytes after its `size`
// bytes; at most 2^31 - 3 bytes are read. Null when memory runs out.
std::uint8_t* g4dec_ReadRest(Stream* stream, std::uint32_t* size);
