/*
 * Parses nested BER elements recursively and collects the image size, tile offsets and tile types
 * into the document. For each element the walk reads tag and length, keeps short primitive
 * content, and applies the rules of the chosen set. The rules match the path of tags from the
 * outermost level down and use the element's place among its siblings as the tile index.
 * Everything is shared through the document: the byte position, the tags and counts per depth, and
 * the last content.
 */
#include "documents/readers/ber.h"

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "documents/readers/g4.h"
#include "kernel/services/stream.h"

namespace {

constexpr int kClassApplication = 0x40;
constexpr int kConstructed = 0x20;
constexpr int kLongTag = 31;
constexpr int kMaxTagBytes = 4;     // 28 bits of tag number
constexpr int kMaxLengthBytes = 8;  // lengths stay within 63 bits
constexpr int kFailed = -1;
constexpr int kSkipChunk = 4096;

// Every byte taken must be counted, since limits and tile offsets are worked out from berPosition.
int nextByte(G4Document* doc) {
    int c = strm_GetChar(doc_GetStream(doc));
    if (c >= 0) ++doc->berPosition;
    return c;
}

// Reads `length` content bytes, keeping those of an element shorter than the kept maximum.
void readContent(G4Document* doc, std::uint64_t length) {
    Stream* stream = doc_GetStream(doc);
    doc->berContentLength = -1;
    // The strict comparison leaves an index below the maximum for the closing 0.
    if (length < TG4_BER_CONTENT) {
        long n = strm_Read(doc->berContent, 1, static_cast<std::size_t>(length), stream);
        if (n < 0) n = 0;
        doc->berPosition += n;
        doc->berContent[n] = 0;
        doc->berContentLength = static_cast<int>(n);
        return;
    }
    std::uint8_t scratch[kSkipChunk];
    while (length > 0) {
        std::size_t want = length < kSkipChunk ? static_cast<std::size_t>(length) : kSkipChunk;
        long n = strm_Read(scratch, 1, want, stream);
        if (n <= 0) return;  // the data ends inside the element
        doc->berPosition += n;
        length -= static_cast<std::uint64_t>(n);
    }
}

// A tag of -1 in the path matches anything. Callers check the depth first, because entries deeper
// than the current element are left over from earlier ones.
bool tagsAre(const G4Document* doc, std::initializer_list<int> path) {
    int i = 0;
    for (int tag : path) {
        if (tag >= 0 && doc->berTags[i] != tag) return false;
        ++i;
    }
    return true;
}

// A tile at the element's index; false for a slot beyond the table.
bool recordTile(G4Document* doc, int index, std::uint64_t length) {
    if (index >= TG4_MAX_TILES || doc->tilesRecorded >= TG4_MAX_TILES) return false;
    ++doc->tilesRecorded;
    // A primitive's content has been read by now, so its start lies `length` bytes back: position
    // 1500 and length 500 give 1000.
    const std::int64_t offset = doc->berPosition - static_cast<std::int64_t>(length);
    doc->tileOffsets[index] = offset < 0            ? 0
                              : offset > UINT32_MAX ? UINT32_MAX
                                                    : static_cast<std::uint32_t>(offset);
    return true;
}

bool recordType(G4Document* doc, int index) {
    if (index >= TG4_MAX_TILES) return false;
    const std::uint64_t v = odard_ContentNumber(doc);
    doc->tileTypes[index] = v > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(v);
    return true;
}

int sizeOf(const G4Document* doc) {
    const std::uint64_t v = odard_ContentNumber(doc);
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The rules for the element just read; false when it names a tile slot beyond the table.
bool applyRules(G4Document* doc, int depth, int cls, std::uint64_t length) {
    if (cls == kClassApplication) return true;
    // The count goes up only after the rules have run, so this is the zero-based place among the
    // siblings.
    const int index = doc->berCounts[depth];
    if (doc->berRules == ODA_RULES_A) {
        if (depth >= 2 && tagsAre(doc, {3, 16, 4})) return recordTile(doc, index, length);
        if (depth == 3 && tagsAre(doc, {3, 17, 2, 0})) doc->width = sizeOf(doc);
        if (depth == 3 && tagsAre(doc, {3, 17, 2, 1})) doc->height = sizeOf(doc);
        if (depth == 4 && tagsAre(doc, {3, 17, 2, 9})) return recordType(doc, index);
        return true;
    }
    // This set accepts any second tag, where the other wants 16 or 17, and finds the tile type
    // under 7 instead of 9.
    if (depth >= 2 && tagsAre(doc, {3, -1, 4})) return recordTile(doc, index, length);
    if (depth >= 3 && tagsAre(doc, {3, -1, 2, 0})) doc->width = sizeOf(doc);
    if (depth >= 3 && tagsAre(doc, {3, -1, 2, 1})) doc->height = sizeOf(doc);
    if (depth == 4 && tagsAre(doc, {3, -1, 2, 7})) return recordType(doc, index);
    return true;
}

}  // namespace

std::uint64_t odard_ContentNumber(const G4Document* doc) {
    if (!doc || doc->berContentLength < 0) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < doc->berContentLength; ++i) {
        // Checked before the shift, which would push the top byte out. Bytes 0x01 0x2C give 1,
        // then 300.
        if (v > (UINT64_MAX >> 8)) return UINT64_MAX;
        v = v << 8 | doc->berContent[i];
    }
    return v;
}

std::int64_t odard_Walk(G4Document* doc, int depth, std::int64_t limit) {
    if (!doc || depth < 0 || depth >= TG4_BER_DEPTHS) return kFailed;
    const std::int64_t start = doc->berPosition;
    doc->berCounts[depth] = 0;
    for (;;) {
        const int identifier = nextByte(doc);
        // Data ending between two elements is a normal end; ending inside a tag or length is a
        // failure.
        if (identifier < 0) return doc->berPosition - start;
        if (identifier == 0x00) {
            // An end-of-contents mark.
            return nextByte(doc) == 0x00 ? doc->berPosition - start : kFailed;
        }
        int tag = identifier & 0x1F;
        if (tag == kLongTag) {
            tag = 0;
            int b = 0x80;
            // Seven bits per byte, with the high bit set while more follow: 0x81 0x05 gives 1 << 7
            // | 5, which is 133. A fifth byte fails.
            for (int n = 0; b & 0x80; ++n) {
                b = nextByte(doc);
                if (b < 0 || n == kMaxTagBytes) return kFailed;
                tag = tag << 7 | (b & 0x7F);
            }
        }
        doc->berTags[depth] = tag;

        const int first = nextByte(doc);
        if (first < 0) return kFailed;
        std::uint64_t length = 0;
        if (first == 0x80) {
            // The children are walked at once, up to their end mark. Length stays 0, so the walk
            // further down does not run a second time.
            if (odard_Walk(doc, depth + 1, ODA_NO_LIMIT) < 0) return kFailed;
        } else if (first < 0x80) {
            length = static_cast<std::uint64_t>(first);
        } else {
            const int bytes = first & 0x7F;
            if (bytes > kMaxLengthBytes) return kFailed;
            for (int i = 0; i < bytes; ++i) {
                const int b = nextByte(doc);
                if (b < 0) return kFailed;
                length = length << 8 | static_cast<std::uint64_t>(b);
            }
            // A larger value would turn negative as a limit, and a negative limit means none.
            if (length > static_cast<std::uint64_t>(INT64_MAX)) return kFailed;
        }

        const bool constructed = identifier & kConstructed;
        if (constructed)
            doc->berContentLength = -1;
        else
            readContent(doc, length);
        if (!applyRules(doc, depth, identifier & 0xC0, length)) return kFailed;
        // An empty element must be skipped: the walk tests its limit only after a whole element,
        // so it would swallow the next sibling.
        if (constructed && length > 0 &&
            odard_Walk(doc, depth + 1, static_cast<std::int64_t>(length)) < 0)
            return kFailed;
        ++doc->berCounts[depth];
        // The last element may run past the limit; that is not an error, and the true number of
        // bytes is answered.
        if (limit >= 0 && doc->berPosition - start >= limit) return doc->berPosition - start;
    }
}
