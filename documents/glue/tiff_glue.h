// The TIFF library on our streams: a handle opened with read, seek and size procedures over a
// Stream (closing the handle leaves the stream open), the library's messages sent to the log,
// and the one pointer the program keeps in each handle.
#pragma once

#include <cstdint>

#include <tiffio.h>

struct G4Decoder;
struct Stream;

// What the program keeps in a handle: the stream and its own read position (handles on one
// stream do not disturb each other), and the Group 4 decoder of the strip being read on demand.
struct TiffClient {
    Stream* stream = nullptr;
    std::int64_t position = 0;
    G4Decoder* decoder = nullptr;
    int decoderStrip = -1;
};

// The largest single allocation the library may make for one handle.
constexpr std::int64_t TIFFGLUE_MAX_ALLOC = 256LL * 1024 * 1024;

// A handle on the stream, named "TIFF File" and opened "rb"; null when the stream does not hold
// a TIFF file or memory runs out.
TIFF* tiffglue_Open(Stream* stream);
// Closes the handle and frees the program's part (its decoder too); the stream stays open.
int tiffglue_Close(TIFF* tif);
TiffClient* tiffglue_Client(TIFF* tif);
