// The TIFF library on our streams: a handle opened with read, seek and size procedures over a
// Stream (closing the handle leaves the stream open), the library's messages sent to the log,
// and the one pointer the program keeps in each handle.
#pragma once

#include <cstdint>

#include <tiffio.h>

struct G4Decoder;
struct Stream;

// What the program keeps in a handle: the stream and its own read position (handles on one
// stream do not disturb each other), a block read ahead from the stream for the library's small
// reads, and the Group 4 decoder of the strip being read on demand.
struct TiffClient {
    Stream* stream = nullptr;
    std::int64_t position = 0;
    std::uint8_t* ahead = nullptr;  // TIFFGLUE_READ_AHEAD bytes once a small read needs it
    std::int64_t aheadStart = 0;    // the stream offset of ahead[0]
    std::int64_t aheadLength = 0;   // how many bytes of it the stream gave
    G4Decoder* decoder = nullptr;
    int decoderStrip = -1;
};

// Reads shorter than this (tags, and the strips of files written in many small strips) are
// served from one block read ahead, so that a file of thousands of strips is not read with a
// seek and a read for each of them.
constexpr std::int64_t TIFFGLUE_READ_AHEAD = 64 * 1024;

// The largest single allocation the library may make for one handle.
constexpr std::int64_t TIFFGLUE_MAX_ALLOC = 256LL * 1024 * 1024;

// A handle on the stream, named "TIFF File" and opened "rb"; null when the stream does not hold
// a TIFF file or memory runs out.
TIFF* tiffglue_Open(Stream* stream);
// Closes the handle and frees the program's part (its decoder too); the stream stays open.
int tiffglue_Close(TIFF* tif);
TiffClient* tiffglue_Client(TIFF* tif);
