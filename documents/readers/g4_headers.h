// The headers in front of Group 4 data: the short text header ("G4" or "g4"), the CALS raster
// header of 16 records and the binary GTX header. Each reader leaves the stream at the data.
#pragma once

#include <cstdint>

struct G4Document;
struct Stream;

constexpr int G4_HEADER_TEXT = 0;
constexpr int G4_HEADER_CALS = 1;
constexpr int G4_HEADER_GTX = 2;

constexpr int G4_CALS_RECORD = 128;
constexpr int G4_CALS_RECORDS = 16;
constexpr int G4_GTX_HEADER = 84;

// The header kind from the first bytes of the stream (read into doc->magic, as far as needed);
// -1 when they are not a Group 4 header.
int g4hdr_Probe(Stream* stream, G4Document* doc);

// After the probe. Each answers 0 with the width and height stored, or -1 when the header is
// refused or cut short.
int g4hdr_ReadText(Stream* stream, G4Document* doc);
// Stores the density (record 9) as the resolution and the raster type (record 6).
int g4hdr_ReadCals(Stream* stream, G4Document* doc, int* rasterType);
// Stores the bit order and the data offset and seeks to the data.
int g4hdr_ReadGtx(Stream* stream, G4Document* doc);

// The value of a CALS record (name, ": ", blanks, value, blanks) into `value` (capacity bytes,
// zero-terminated); 0, or -1 for a record without ": ".
int g4hdr_CalsValue(const std::uint8_t* record, char* value, int capacity);
// The decimal digits at the start of a text (after blanks); -1 when there are none or they pass
// `cap`.
std::int64_t g4hdr_ParseDecimal(const char* text, std::int64_t cap);
