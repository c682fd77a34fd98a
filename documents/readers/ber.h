// The BER-encoded document structure of tiled Group 4 files: a walker over nested elements
// (definite and indefinite lengths, at most 20 levels) and the two rule sets that pick the image
// size, the tile offsets and the tile types out of it.
#pragma once

#include <cstdint>

struct G4Document;

constexpr int ODA_RULES_A = 0;
constexpr int ODA_RULES_B = 1;
// The walk of an element of indefinite length, which ends at its end-of-contents mark.
constexpr std::int64_t ODA_NO_LIMIT = -1;

// Walks the elements at `depth` from the document's stream (position kept in doc->berPosition)
// with the rules of doc->berRules, for at most `limit` bytes. The bytes consumed, or -1 when the
// structure does not parse or passes a limit (depth, tile slots, tile count).
std::int64_t odard_Walk(G4Document* doc, int depth, std::int64_t limit);

// The kept content of the last primitive read as a big-endian unsigned number (saturating).
std::uint64_t odard_ContentNumber(const G4Document* doc);
